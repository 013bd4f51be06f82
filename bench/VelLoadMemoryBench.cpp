// The running agent's memory under a load of label requests posted all at
// once, each on a connection of its own: its peak beyond the resting agent
// while they are served, and what it still holds 20 s after the last
// answer. Each case starts a fresh velorim-printer (a process's peak only
// grows) with folders of its own and the label port NULL, lets it rest,
// sets its peak back to its resident memory, posts the requests from their
// local addresses (127.0.0.10 on), for product label data that a local
// HTTP server serves to every connection at once, and waits for every
// answer. Every wait has a deadline, and the agent a ceiling of memory.
#include "support/VelAgentProcess.h"
#include "support/VelLabelLoad.h"
#include "support/VelProcessFigures.h"
#include "support/VelTestHttpServer.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace {

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;
// The resting agent settles this long after it first serves.
constexpr std::chrono::seconds Assentar(1);
// How long after the last answer what the agent holds is read.
constexpr std::chrono::seconds AposAsRespostas(20);
// The longest the answers may take: a request of 1 MiB of labels that
// print takes some 15 minutes (5,200 labels, a row of three every half
// second).
constexpr std::chrono::minutes PrazoDasRespostas(30);
// The most the agent may reach: past it the case ends, so that a run stays
// well inside the machine's memory.
constexpr qint64 TetoDoAgente = qint64(8) << 30;

struct TCarga {
  const char* Nome;
  // The label data of each request, and whether its labels have prices
  // (they print) or not (every attempt fails on the first label).
  qint64 Bytes;
  bool ComPreco;
  int Pedidos;
  int Enderecos;
};

const TCarga Cargas[] = {
    {"com_preco_1MiB/64_de_1_endereco", 1024 * KiB, true, 64, 1},
    {"sem_preco_900KiB/128_de_16_enderecos", 900 * KiB, false, 128, 16},
    {"sem_preco_900KiB/8_de_2_enderecos", 900 * KiB, false, 8, 2},
};

double emMiB(qint64 Bytes) { return static_cast<double>(Bytes) / MiB; }

void BM_CargaDeEtiquetas(benchmark::State& State, const TCarga& Carga) {
  static const bool curlPronto = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!curlPronto) {
    State.SkipWithError("libcurl did not start");
    return;
  }
  for (auto _ : State) {
    TServidorDeCorpo dados(ProductLabelData(Carga.Bytes, Carga.ComPreco));
    Agent agente;
    QFile configuracao(agente.Config.path() + QStringLiteral("/cfg.dat"));
    if (!configuracao.open(QIODevice::WriteOnly) ||
        configuracao.write("<cfg.dat>\r\n  <CaminhoLPT>NULL</CaminhoLPT>\r\n</cfg.dat>\r\n") < 0) {
      State.SkipWithError("the settings file cannot be written");
      return;
    }
    configuracao.close();
    if (!agente.startAndWait()) {
      State.SkipWithError("the agent did not start");
      return;
    }
    const qint64 pid = agente.Main.processId();
    const qint64 repouso = VelRestingMemory(pid, Assentar);
    const qint64 vmSizeRepouso = VelProcessMemory(pid, "VmSize");
    if (repouso <= 0 || vmSizeRepouso <= 0) {
      State.SkipWithError("the agent's resting memory cannot be read");
      return;
    }

    // The agent is looked at about once a second while the answers come,
    // and its peak kept from each look.
    QString fim;
    qint64 pico = repouso;
    const auto vivo = [&] {
      agente.Main.waitForFinished(0);
      const qint64 agora = VelProcessMemory(pid, "VmHWM");
      pico = std::max(pico, agora);
      if (agente.Main.state() != QProcess::Running || agora < 0)
        fim = QStringLiteral("the agent ended");
      else if (agora > TetoDoAgente)
        fim = QStringLiteral("past %1 MiB, ended by the benchmark").arg(TetoDoAgente / MiB);
      return fim.isEmpty();
    };
    QElapsedTimer relogio;
    relogio.start();
    const TLoadOutcome respostas =
        PostAtOnce(agente.Port,
                   LoadRequests(ProductLabelForm(dados.Url(QStringLiteral("/produtos"))),
                                Carga.Pedidos, Carga.Enderecos),
                   PrazoDasRespostas, vivo);
    State.SetIterationTime(static_cast<double>(relogio.nsecsElapsed()) / 1e9);
    vivo();
    const qint64 picoDasRespostas = pico;
    if (fim.isEmpty()) {
      const QDeadlineTimer espera(AposAsRespostas);
      while (!espera.hasExpired() && vivo())
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const qint64 rss = VelProcessMemory(pid, "VmRSS");
    const qint64 vmSize = VelProcessMemory(pid, "VmSize");
    agente.Main.kill();
    agente.Main.waitForFinished(5000);

    State.counters["RepousoMiB"] = emMiB(repouso);
    State.counters["PicoAlemDoRepousoMiB"] = emMiB(picoDasRespostas - repouso);
    State.counters["VmSizeRepousoMiB"] = emMiB(vmSizeRepouso);
    // What the agent holds 20 s after the last answer, when it lived.
    if (fim.isEmpty() && rss > 0 && vmSize > 0) {
      State.counters["RssAlemDoRepousoApos20sMiB"] = emMiB(rss - repouso);
      State.counters["VmSizeApos20sMiB"] = emMiB(vmSize);
    }
    State.counters["Respostas200"] = respostas.count(200);
    State.counters["Respostas503"] = respostas.count(503);
    State.counters["SemResposta"] = respostas.count(0);
    State.counters["Downloads"] = dados.Respostas();
    State.SetLabel(((fim.isEmpty() ? QString() : fim + QStringLiteral("; ")) + respostas.summary())
                       .toStdString());
  }
}

[[maybe_unused]] const bool registrados = [] {
  for (const TCarga& carga : Cargas)
    benchmark::RegisterBenchmark(
        ("BM_CargaDeEtiquetas/" + std::string(carga.Nome)).c_str(),
        [&carga](benchmark::State& State) { BM_CargaDeEtiquetas(State, carga); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
  return true;
}();

} // namespace
