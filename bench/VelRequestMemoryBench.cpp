// The peak resident memory of the running agent for one request, from the
// request's body to its printed job, beyond the resting agent. Each case
// starts a fresh velorim-printer (a process's peak only grows) with folders
// of its own, a private print server and a local HTTP server for its
// downloads, posts one request whose body (the download of an invoice or
// label link, or the form of a business document) is 1, 4 or 16 MiB in one
// of nine shapes, and waits until the job has reached the printer, or, for a
// request the agent refuses, until the request's answer and its reason are
// in. Every wait has a deadline; the agent and the print server are ended
// with the case.
#include "VelBenchNFCe.h"
#include "support/VelAgentProcess.h"
#include "support/VelLabelFrames.h"
#include "support/VelPrivateCups.h"
#include "support/VelSalesData.h"
#include "support/VelServiceTestSupport.h"
#include "support/VelTestHttpServer.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace {

constexpr qint64 MiB = qint64(1) << 20;
// Each body stays this far under its size, so that the largest stays under
// the 16 MiB limit of a request body and of a download.
constexpr qint64 FolgaDoCorpo = 4096;
// The longest a case may take from the post to its end. A refused invoice
// is tried 51 times, 500 ms apart, each time downloaded and read again.
constexpr std::chrono::seconds PrazoDoCaso(300);
// How often the agent's peak and the printer are looked at.
constexpr std::chrono::milliseconds Intervalo(100);
// The resting agent settles this long after it first serves.
constexpr std::chrono::milliseconds Assentar(1000);

// The queue of the private print server that the settings name.
const QString Fila = QStringLiteral("recibos");
// The path the local HTTP server serves the download body on.
const QByteArray CaminhoDoCorpo = "/corpo";

[[noreturn]] void falhar(const std::string& Mensagem) {
  std::cerr << "bench: " << Mensagem << '\n';
  std::exit(1);
}

// ---- Bodies ----

// Antes, then as many units Unidade(0), Unidade(1), ... as fit, then Depois:
// a body of at most Bytes bytes.
template <typename TUnidade>
QByteArray preencher(const QByteArray& Antes, const QByteArray& Depois, qint64 Bytes,
                     const TUnidade& Unidade) {
  QByteArray corpo;
  corpo.reserve(Bytes);
  corpo += Antes;
  for (qint64 n = 0;; ++n) {
    const QByteArray unidade = Unidade(n);
    if (corpo.size() + unidade.size() + Depois.size() > Bytes)
      break;
    corpo += unidade;
  }
  corpo += Depois;
  return corpo;
}

// The published NFC-e of the receipt benchmarks with one item: a valid
// invoice that the agent prints as it stands.
const QByteArray& notaBase() {
  static const QByteArray nota = VelBenchNFCe(1);
  return nota;
}

// The position of Marca in the base invoice (its last one with Ultima).
qsizetype posicao(const QByteArray& Marca, bool Ultima = false) {
  const qsizetype at = Ultima ? notaBase().lastIndexOf(Marca) : notaBase().indexOf(Marca);
  if (at < 0)
    falhar("no " + Marca.toStdString() + " in the published NFC-e");
  return at;
}

// The base invoice with units inserted at Posicao, Abre before them and
// Fecha after them, up to Bytes.
template <typename TUnidade>
QByteArray notaCom(qsizetype Posicao, const QByteArray& Abre, const QByteArray& Fecha, qint64 Bytes,
                   const TUnidade& Unidade) {
  return preencher(notaBase().left(Posicao) + Abre, Fecha + notaBase().mid(Posicao), Bytes, Unidade);
}

// The base invoice with its empty additional information replaced by an
// infCpl made of units.
template <typename TUnidade> QByteArray notaComInfCpl(qint64 Bytes, const TUnidade& Unidade) {
  const QByteArray vazia = "<infAdic/>";
  const qsizetype at = posicao(vazia);
  return preencher(notaBase().left(at) + "<infAdic><infCpl>",
                   "</infCpl></infAdic>" + notaBase().mid(at + vazia.size()), Bytes, Unidade);
}

QByteArray corpoMenorEmInfCpl(qint64 Bytes) {
  return notaComInfCpl(Bytes, [](qint64) { return QByteArray("<a<a<a<a<a<a<a<a"); });
}

QByteArray corpoNotasVazias(qint64 Bytes) {
  return preencher(notaBase(), {}, Bytes, [](qint64 n) {
    return "<NFe><infNFe Id=\"NFe" + QByteArray::number(n).rightJustified(44, '0') +
           "\" versao=\"4.00\"></infNFe></NFe>";
  });
}

QByteArray corpoItensVazios(qint64 Bytes) {
  return notaCom(posicao("</det>", true) + 6, {}, {}, Bytes,
                 [](qint64) { return QByteArray("<det nItem=\"1\"></det>"); });
}

QByteArray corpoAutXML(qint64 Bytes) {
  return notaCom(posicao("<det nItem="), {}, {}, Bytes, [](qint64 n) {
    return "<autXML><CNPJ>" + QByteArray::number(10000000000000 + n) + "</CNPJ></autXML>";
  });
}

QByteArray corpoLacres(qint64 Bytes) {
  const qsizetype transporte = posicao("<transp>");
  const QByteArray modalidade = "</modFrete>";
  const qsizetype at = notaBase().indexOf(modalidade, transporte);
  if (at < 0)
    falhar("no modFrete in the published NFC-e's transp");
  return notaCom(at + modalidade.size(), "<vol><qVol>1</qVol>", "</vol>", Bytes, [](qint64 n) {
    return "<lacres><nLacre>L" + QByteArray::number(n) + "</nLacre></lacres>";
  });
}

// The item's name made of references to distinct texts: the code points of
// planes 1 to 16 with five hexadecimal digits, then with six.
QByteArray corpoReferencias(qint64 Bytes) {
  const QByteArray abre = "<xProd>";
  const qsizetype nome = posicao(abre) + abre.size();
  const qsizetype fim = notaBase().indexOf("</xProd>", nome);
  return preencher(notaBase().left(nome), notaBase().mid(fim), Bytes, [](qint64 n) {
    const int largura = n < 0x100000 ? 5 : 6;
    return "&#x" + QByteArray::number(0x10000 + n % 0x100000, 16).rightJustified(largura, '0') + ';';
  });
}

// The item's name made of words: the whole of it prints on the roll.
QByteArray corpoXProdLongo(qint64 Bytes) {
  const QByteArray abre = "<xProd>";
  const qsizetype nome = posicao(abre) + abre.size();
  const qsizetype fim = notaBase().indexOf("</xProd>", nome);
  return preencher(notaBase().left(nome), notaBase().mid(fim), Bytes,
                   [](qint64) { return QByteArray("Parafuso sextavado zincado "); });
}

QByteArray corpoInfCplLongo(qint64 Bytes) {
  return notaComInfCpl(Bytes, [](qint64) { return QByteArray("Obrigado pela preferencia volte sempre "); });
}

// The form of a receipt whose Referente is made of words, percent-encoded
// as a browser posts it; the words fill the form up to Bytes.
QByteArray corpoRecibo(qint64 Bytes) {
  const auto formulario = [](const QString& Referente) {
    return "TipoImpressao=Recibo40&DadosPrincipais=" +
           QUrl::toPercentEncoding(DadosRecibo({{QStringLiteral("Referente"), Referente}}));
  };
  const QString palavras = QStringLiteral("referente a parcela da venda ");
  const qint64 porPalavras = QUrl::toPercentEncoding(palavras).size();
  const qint64 vezes = (Bytes - formulario(QString()).size()) / porPalavras;
  return formulario(palavras.repeated(vezes));
}

// A label described element by element (PPLA): the first element carries
// every key the layout reads, the others only their own; their numbers
// grow, so that all of them are one label, sent after one pause.
QByteArray corpoEtiquetaDinamica(qint64 Bytes) {
  const QByteArray primeiro =
      R"({"Modelo": "PPLA", "QtdColunas": "1", "Linha": "1", "Tipo": "Texto", "Orientacao": "NORMAL",
          "Fonte": "2", "MultiplicadorH": "1", "MultiplicadorV": "1", "Vertical": "170",
          "Horizontal": "55", "ConteudoAntes": "", "Conteudo": "LOJA SAO JOAO", "ConteudoDepois": "",
          "TipoBarras": "EAN13", "LarguraBarraLarga": "2", "LarguraBarraFina": "2",
          "AlturaCodigoBarras": "60", "TamanhoQRCode": "3"})";
  return preencher("[" + primeiro, "]", Bytes, [](qint64 n) {
    const QByteArray linha = QByteArray::number(n + 2);
    return R"(,{"QtdColunas": "1", "Linha": ")" + linha + R"(", "Tipo": "Texto", "Vertical": ")" +
           QByteArray::number(n % 1000) + R"(", "Horizontal": ")" + QByteArray::number(n * 7 % 800) +
           R"(", "Conteudo": "Produto )" + linha + R"("})";
  });
}

// ---- Shapes ----

// How a request reaches its printer, and when its answer comes.
enum class TCaminho {
  // An invoice link: the answer comes once the receipt is handed to the
  // print server, or once every attempt has failed.
  NFCe,
  // A business document: the answer comes once it is filled and queued; it
  // prints afterwards.
  Documento,
  // A label link: the answer comes once the label has been written to the
  // label port, or once every attempt has failed.
  Etiqueta,
};

struct TForma {
  const char* Nome;
  TCaminho Caminho;
  // The body of Bytes at most: what the link serves, or the document's form.
  QByteArray (*Corpo)(qint64 Bytes);
};

const TForma Formas[] = {
    {"nfce_a_em_infCpl", TCaminho::NFCe, corpoMenorEmInfCpl},
    {"notas_vazias", TCaminho::NFCe, corpoNotasVazias},
    {"itens_vazios", TCaminho::NFCe, corpoItensVazios},
    {"autXML", TCaminho::NFCe, corpoAutXML},
    {"lacres", TCaminho::NFCe, corpoLacres},
    {"referencias_xProd", TCaminho::NFCe, corpoReferencias},
    {"xProd_longo", TCaminho::NFCe, corpoXProdLongo},
    {"infCpl_longo", TCaminho::NFCe, corpoInfCplLongo},
    {"recibo_referente", TCaminho::Documento, corpoRecibo},
    {"etiqueta_dinamica", TCaminho::Etiqueta, corpoEtiquetaDinamica},
};

constexpr int TamanhosMiB[] = {1, 4, 16};

// The request that makes the agent fetch or read the body.
QByteArray formularioDoPedido(const TForma& Forma, const QByteArray& Corpo, const QString& Url) {
  switch (Forma.Caminho) {
  case TCaminho::NFCe:
    return "XML=" + QUrl::toPercentEncoding(Url) + "&SistemaVersao=" +
           QUrl::toPercentEncoding(QStringLiteral("PDV Bench 1.0")) + "&QtdImpressao=1";
  case TCaminho::Documento:
    return Corpo;
  case TCaminho::Etiqueta:
    // The agent appends its own fields to this link.
    return "TipoImpressao=EtiquetaDinamica&Link=" +
           QUrl::toPercentEncoding(Url + QStringLiteral("?loja=1"));
  }
  return {};
}

// ---- The agent's memory ----

// A value of /proc/<Pid>/status in bytes ("VmHWM", "VmRSS"); -1 when it
// cannot be read (the process is gone).
qint64 memoriaDoProcesso(qint64 Pid, const char* Campo) {
  QFile estado(QStringLiteral("/proc/%1/status").arg(Pid));
  if (!estado.open(QIODevice::ReadOnly))
    return -1;
  const QByteArray chave = QByteArray(Campo) + ':';
  for (const QByteArray& linha : estado.readAll().split('\n'))
    if (linha.startsWith(chave))
      return linha.mid(chave.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
  return -1;
}

// Sets the peak of the process back to its present resident memory.
bool reiniciarPico(qint64 Pid) {
  QFile limpar(QStringLiteral("/proc/%1/clear_refs").arg(Pid));
  return limpar.open(QIODevice::WriteOnly) && limpar.write("5") == 1;
}

// ---- One case ----

struct TFim {
  bool Impresso = false;
  QString Motivo;
};

// The last line the dispatcher wrote, cut to a readable length.
QString ultimaLinha(const Agent& AAgent) {
  const QStringList linhas = dispatcherLines(AAgent.logLines());
  const QString linha = linhas.isEmpty() ? QStringLiteral("<no log line>") : linhas.last();
  return linha.size() > 100 ? linha.left(100) + QStringLiteral("...") : linha;
}

// Whether the dispatcher wrote a line after the request's document data: the
// fill's refusal, or the print's error.
bool documentoTerminouSemTrabalho(const QStringList& Linhas) {
  const QStringList linhas = dispatcherLines(Linhas);
  for (qsizetype i = linhas.size() - 1; i >= 0; --i)
    if (linhas[i].startsWith(QLatin1String("DadosPrincipais:")))
      return i + 1 < linhas.size();
  return false;
}

class TCaso {
public:
  TCaso(const TForma& Forma, int TamanhoMiB)
      : FForma(Forma), FCorpo(Forma.Corpo(TamanhoMiB * MiB - FolgaDoCorpo)) {}

  void Medir(benchmark::State& State) {
    if (!FCups.Pronto()) {
      State.SkipWithError("the private print server did not start");
      return;
    }
    WriteFileBytes(FAgent.Config.path() + QStringLiteral("/cfg.dat"),
                   CfgDatBytes("2", "2", Fila.toLatin1().constData(),
                               ("FILE:" + portaDeEtiquetas()).toLatin1().constData(), ""));
    if (!FAgent.startAndWait()) {
      State.SkipWithError("the agent did not start");
      return;
    }
    const qint64 pid = FAgent.Main.processId();
    std::this_thread::sleep_for(Assentar);
    if (!reiniciarPico(pid)) {
      State.SkipWithError("the agent's peak memory cannot be reset");
      return;
    }
    const qint64 repouso = memoriaDoProcesso(pid, "VmHWM");
    if (repouso <= 0) {
      State.SkipWithError("the agent's peak memory cannot be read");
      return;
    }

    const QByteArray formulario =
        formularioDoPedido(FForma, FCorpo, FServidor.Url(QString::fromLatin1(CaminhoDoCorpo)));
    const qint64 prazoMs = std::chrono::milliseconds(PrazoDoCaso).count();
    // The answer's status (0 without one), set before the answer counts as come.
    std::atomic<long> situacao = 0;
    std::atomic<bool> respondido = false;
    QElapsedTimer relogio;
    relogio.start();
    std::thread pedido([&] {
      situacao = send(FAgent.Port, "", &formulario, "application/x-www-form-urlencoded", prazoMs).Status;
      respondido = true;
    });

    qint64 pico = repouso;
    const TFim fim = aguardarFim(pid, respondido, pico);
    const double segundos = static_cast<double>(relogio.nsecsElapsed()) / 1e9;
    pico = std::max(pico, memoriaDoProcesso(pid, "VmHWM"));
    // The agent goes first, so that a request still waiting ends at once.
    FAgent.Main.kill();
    FAgent.Main.waitForFinished(5000);
    pedido.join();

    State.SetIterationTime(segundos);
    const auto corpo = static_cast<double>(FCorpo.size());
    const auto alem = static_cast<double>(pico - repouso);
    State.counters["CorpoMiB"] = corpo / MiB;
    State.counters["RepousoMiB"] = static_cast<double>(repouso) / MiB;
    State.counters["AlemDoRepousoMiB"] = alem / MiB;
    State.counters["Multiplo"] = alem / corpo;
    const QString resultado = situacao != 0 ? QStringLiteral("answer %1").arg(situacao.load())
                                           : QStringLiteral("no answer");
    State.SetLabel((fim.Impresso ? QStringLiteral("printed")
                                 : QStringLiteral("no job (%1): %2").arg(resultado, fim.Motivo))
                       .toStdString());
  }

private:
  QString portaDeEtiquetas() const { return FEtiquetas.filePath(QStringLiteral("etiquetas.prn")); }

  // Whether the job has wholly reached its printer. The print server's
  // backend gives a job its final name only once it holds all of it (the
  // server itself is not asked: the print library keeps its connection to
  // the first server a process asked, and each case has its own server).
  bool trabalhoImpresso() const {
    if (FForma.Caminho == TCaminho::Etiqueta)
      return ReadFileBytes(portaDeEtiquetas()).endsWith(FimPpla);
    return !QDir(FCups.Saida()).entryList({QStringLiteral("*.prn")}, QDir::Files).isEmpty();
  }

  // Whether the request has ended without a job, once it is answered.
  bool terminouSemTrabalho(const QStringList& Linhas) const {
    switch (FForma.Caminho) {
    case TCaminho::NFCe:
      return Linhas.filter(QStringLiteral("QtdImpressao: ")).isEmpty();
    case TCaminho::Documento:
      return documentoTerminouSemTrabalho(Linhas);
    case TCaminho::Etiqueta:
      return true;
    }
    return true;
  }

  // Follows the agent's peak into Pico until the request's job has reached
  // the printer, the request has ended without one, the agent has ended, or
  // the deadline has passed.
  TFim aguardarFim(qint64 Pid, const std::atomic<bool>& Respondido, qint64& Pico) const {
    const QDeadlineTimer prazo(PrazoDoCaso);
    for (int volta = 0;; ++volta) {
      const qint64 agora = memoriaDoProcesso(Pid, "VmHWM");
      if (agora < 0 || FAgent.Main.state() != QProcess::Running)
        return {false, QStringLiteral("the agent ended")};
      Pico = std::max(Pico, agora);
      const bool respondido = Respondido;
      if (respondido && trabalhoImpresso())
        return {true, {}};
      // The log is read once the answer is in, and now and then before it:
      // a print error the agent shows to the operator holds the answer.
      if (respondido || volta % 10 == 0) {
        const QStringList linhas = FAgent.logLines();
        if (!linhas.filter(QStringLiteral("Ocorreu o seguinte erro")).isEmpty() ||
            (respondido && terminouSemTrabalho(linhas)))
          return {false, ultimaLinha(FAgent)};
      }
      if (prazo.hasExpired())
        return {false, QStringLiteral("no end within %1 s").arg(PrazoDoCaso.count())};
      std::this_thread::sleep_for(Intervalo);
    }
  }

  const TForma& FForma;
  const QByteArray FCorpo;
  // The print server comes first: the agent takes its place from the
  // environment.
  PrivateCupsServer FCups{{{Fila, false, true}}};
  TServidorTeste FServidor{[this](const QByteArray& Pedido) {
    return alvo(Pedido).split('?').value(0) == CaminhoDoCorpo ? resposta("200 OK", FCorpo)
                                                              : resposta("404 Not Found", {});
  }};
  QTemporaryDir FEtiquetas;
  Agent FAgent;
};

void BM_PicoDoPedido(benchmark::State& State, const TForma& Forma, int TamanhoMiB) {
  static const bool curlPronto = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!curlPronto) {
    State.SkipWithError("libcurl did not start");
    return;
  }
  for (auto _ : State) {
    TCaso caso(Forma, TamanhoMiB);
    caso.Medir(State);
  }
}

// One benchmark a shape and size: BM_PicoDoPedido/<shape>/<MiB>.
[[maybe_unused]] const bool registrados = [] {
  for (const TForma& forma : Formas)
    for (const int tamanho : TamanhosMiB)
      benchmark::RegisterBenchmark(
          ("BM_PicoDoPedido/" + std::string(forma.Nome) + '/' + std::to_string(tamanho)).c_str(),
          [&forma, tamanho](benchmark::State& State) { BM_PicoDoPedido(State, forma, tamanho); })
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kSecond);
  return true;
}();

} // namespace
