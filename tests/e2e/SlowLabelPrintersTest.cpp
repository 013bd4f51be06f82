// A label job through the whole agent to a network printer with a small
// buffer (4 KiB) that is slow to take it: one that reads 1,000 bytes a
// second and one that takes 2 KB and then prints for 20 s before it reads
// the rest each get a label of some 10 KB once, answered 200 with no error
// line; one that never reads fails the attempt with "Erro gravando em" in the
// daily log, after the longest pause of a printer (60 s) and well within two
// minutes, and the attempt that follows prints the label once. A stop that
// begins while such a printer holds a label ends its wait, and the wait of
// the label queued behind it, by the stop's deadline.
#include "support/VelAgentProcess.h"
#include "support/VelTestHttpServer.h"
#include "support/VelTestSupport.h"

#include <QElapsedTimer>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using Relogio = std::chrono::steady_clock;

// How the printer takes connection number AIndice (from 0): what it read.
using Leitura = std::function<QByteArray(int AConexao, int AIndice)>;

// A label printer on 127.0.0.1 with a receive buffer of ABuffer bytes (set
// before it listens, so that every connection has it), serving one
// connection at a time as ALeitura says, and closing each once ALeitura
// returns.
class ImpressoraLenta {
public:
  explicit ImpressoraLenta(Leitura ALeitura, int ABuffer = 4096) : FLeitura(std::move(ALeitura)) {
    FEscuta = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int buffer = ABuffer;
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    if (FEscuta < 0 || ::setsockopt(FEscuta, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer) != 0 ||
        ::bind(FEscuta, reinterpret_cast<sockaddr*>(&endereco), tamanho) != 0 || ::listen(FEscuta, 4) != 0 ||
        ::getsockname(FEscuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0)
      throw std::runtime_error("test printer cannot listen");
    FPorta = ntohs(endereco.sin_port);
    FThread = std::thread([this] { servir(); });
  }
  ImpressoraLenta(const ImpressoraLenta&) = delete;
  ImpressoraLenta& operator=(const ImpressoraLenta&) = delete;
  ~ImpressoraLenta() {
    FParar = true;
    FThread.join();
    ::close(FEscuta);
  }

  QString PortText() const { return QStringLiteral("TCP:127.0.0.1:%1").arg(FPorta); }
  // What each connection ended so far brought.
  std::vector<QByteArray> Conexoes() const {
    const std::lock_guard<std::mutex> guard(FMutex);
    return FConexoes;
  }
  // What each connection brought, once ACount have ended (the printer reads
  // what it acknowledged at its own pace) or a minute has passed.
  std::vector<QByteArray> Conexoes(size_t ACount) const {
    const auto limite = Relogio::now() + std::chrono::seconds(60);
    while (Conexoes().size() < ACount && Relogio::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return Conexoes();
  }

private:
  void servir() {
    while (!FParar) {
      pollfd espera{FEscuta, POLLIN, 0};
      if (::poll(&espera, 1, 50) <= 0)
        continue;
      const int conexao = ::accept4(FEscuta, nullptr, nullptr, SOCK_CLOEXEC);
      if (conexao < 0)
        continue;
      const QByteArray lido = FLeitura(conexao, static_cast<int>(Conexoes().size()));
      ::close(conexao);
      const std::lock_guard<std::mutex> guard(FMutex);
      FConexoes.push_back(lido);
    }
  }

  Leitura FLeitura;
  int FEscuta = -1;
  quint16 FPorta = 0;
  std::atomic<bool> FParar{false};
  mutable std::mutex FMutex;
  std::vector<QByteArray> FConexoes;
  std::thread FThread;
};

// Reads from AConexao in pieces of at most APedaco with APausa after each,
// until the agent closes the connection, nothing comes for 30 s, or ATotal
// bytes (when above 0) have come.
QByteArray lerAte(int AConexao, qsizetype APedaco, std::chrono::milliseconds APausa, qsizetype ATotal = 0) {
  QByteArray lido;
  while (ATotal <= 0 || lido.size() < ATotal) {
    pollfd espera{AConexao, POLLIN, 0};
    if (::poll(&espera, 1, 30000) <= 0)
      break;
    char bloco[65536];
    const qsizetype pedaco = ATotal > 0 ? std::min(APedaco, ATotal - lido.size()) : APedaco;
    const ssize_t n = ::recv(AConexao, bloco, static_cast<size_t>(std::min<qsizetype>(pedaco, sizeof bloco)), 0);
    if (n <= 0)
      break;
    lido.append(bloco, n);
    std::this_thread::sleep_for(APausa);
  }
  return lido;
}

// An element-described label of 60 text elements (numbered 1 to 60: one
// label) in one row, some 10 KB of printer commands; each element's text is
// "ELEMENTO <n> " and a long tail.
QByteArray sessentaElementos() {
  QByteArray json = "[";
  for (int i = 0; i < 60; ++i)
    json += QByteArray(i > 0 ? "," : "") +
            R"({"Modelo": "PPLA", "QtdColunas": "1", "Linha": ")" + QByteArray::number(i + 1) +
            R"(", "Tipo": "Texto", "Orientacao": "0", "Fonte": "2", "MultiplicadorH": "1",
                "MultiplicadorV": "1", "Vertical": ")" +
            QByteArray::number(10 + 4 * i) +
            R"(", "Horizontal": "20", "ConteudoAntes": "", "ConteudoDepois": "", "TipoBarras": "",
                "LarguraBarraLarga": "", "LarguraBarraFina": "", "AlturaCodigoBarras": "", "TamanhoQRCode": "",
                "Conteudo": "ELEMENTO )" +
            QByteArray::number(i) + " " + QByteArray(140, 'x') + R"("})";
  return json + "]";
}

// The label's data server and the agent with the printer's port as its
// label path.
struct Loja {
  explicit Loja(const QString& APorta)
      : dados([](const QByteArray&) {
          return resposta("200 OK", sessentaElementos(), "Content-Type: application/json; charset=utf-8\r\n");
        }) {
    WriteFileBytes(agent.Config.path() + "/cfg.dat",
                   "<cfg.dat><CaminhoLPT>" + APorta.toLatin1() + "</CaminhoLPT></cfg.dat>");
  }

  // Posts the label's request; the answer's status (0: no answer, or an
  // empty reply) once the job has ended.
  long imprimir(long ATimeOutMs) const {
    const QByteArray corpo =
        "TipoImpressao=EtiquetaDinamica&Link=" + QUrl::toPercentEncoding(dados.Url(QStringLiteral("/etiqueta")));
    return send(agent.Port, "", &corpo, "application/x-www-form-urlencoded", ATimeOutMs).Status;
  }

  TServidorTeste dados;
  Agent agent;
};

// Each element's text once and nothing twice: the label arrived once, whole.
void umaVezInteira(const QByteArray& ARecebido) {
  for (int i = 0; i < 60; ++i)
    EXPECT_EQ(ARecebido.count("ELEMENTO " + QByteArray::number(i) + " " + QByteArray(140, 'x')), 1) << i;
  EXPECT_GT(ARecebido.size(), 9000);
}

TEST(SlowLabelPrinters, ASlowOrPausingPrinterGetsItsLabelOnceWithNoErrorLine) {
  struct Caso {
    const char* nome;
    Leitura leitura;
  };
  const std::vector<Caso> casos = {
      {"reads 1,000 bytes a second",
       [](int AConexao, int) { return lerAte(AConexao, 100, std::chrono::milliseconds(100)); }},
      {"takes 2 KB, prints for 20 s, then reads the rest",
       [](int AConexao, int) {
         QByteArray lido = lerAte(AConexao, 2048, std::chrono::milliseconds(0), 2048);
         std::this_thread::sleep_for(std::chrono::seconds(20));
         return lido + lerAte(AConexao, 65536, std::chrono::milliseconds(0));
       }},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    ImpressoraLenta impressora(caso.leitura);
    Loja loja(impressora.PortText());
    ASSERT_TRUE(loja.agent.startAndWait());
    EXPECT_EQ(loja.imprimir(120000), 200);
    loja.agent.stop();
    const std::vector<QByteArray> conexoes = impressora.Conexoes(1);
    ASSERT_EQ(conexoes.size(), 1u);
    umaVezInteira(conexoes[0]);
    const QStringList linhas = loja.agent.logLines();
    EXPECT_EQ(linhas.filter(QStringLiteral("Erro")), QStringList());
  }
}

// A printer that takes the connection and never reads: the attempt fails
// with "Erro gravando em" once the printer has taken nothing for a printer's
// longest pause (60 s, never sooner), well within two minutes; the request's
// next attempt, which the printer reads, prints the label once.
TEST(SlowLabelPrinters, APrinterThatNeverReadsFailsTheAttemptWithTheWriteErrorWithinTwoMinutes) {
  std::promise<void> falhou;
  std::shared_future<void> falha = falhou.get_future().share();
  ImpressoraLenta impressora([falha](int AConexao, int AIndice) {
    if (AIndice == 0) {
      // Holds the connection unread until the agent has given up on it.
      falha.wait_for(std::chrono::seconds(150));
      return QByteArray();
    }
    return lerAte(AConexao, 65536, std::chrono::milliseconds(0));
  });
  Loja loja(impressora.PortText());
  ASSERT_TRUE(loja.agent.startAndWait());
  const auto inicio = Relogio::now();
  auto resposta = std::async(std::launch::async, [&] { return loja.imprimir(170000); });
  const QString erro = QStringLiteral("Erro ao consultar: Erro gravando em: %1").arg(impressora.PortText());
  bool viu = false;
  while (!viu && Relogio::now() - inicio < std::chrono::seconds(150)) {
    viu = loja.agent.logLines().contains(erro);
    if (!viu)
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  const auto ate = Relogio::now() - inicio;
  falhou.set_value();
  EXPECT_TRUE(viu) << loja.agent.logLines().filter(QStringLiteral("Erro")).join('\n').toStdString();
  EXPECT_GE(ate, std::chrono::seconds(60));
  EXPECT_LT(ate, std::chrono::seconds(120));
  EXPECT_EQ(resposta.get(), 200);
  loja.agent.stop();
  const std::vector<QByteArray> conexoes = impressora.Conexoes(2);
  ASSERT_EQ(conexoes.size(), 2u);
  EXPECT_EQ(conexoes[0], QByteArray());
  umaVezInteira(conexoes[1]);
  EXPECT_EQ(loja.agent.logLines().count(erro), 1);
}

// A printer that stopped reading (1 KiB buffer) holds a label of some 10 KB
// while a second label waits for the same port; SIGTERM 3 s into the first:
// the agent ends within the stop's minute, both senders are answered (never
// an empty reply, never 200 for a label that did not print), a line after
// "Status: Parando" names the port's failure, and the waiting label reaches
// the printer whole once (answered 200) or not at all.
TEST(SlowLabelPrinters, AStopWhileAPrinterHoldsALabelAnswersBothSendersWithinTheStopsMinute) {
  std::promise<void> fim;
  std::shared_future<void> fimDoTeste = fim.get_future().share();
  std::atomic<bool> primeira{false};
  ImpressoraLenta impressora(
      [fimDoTeste, &primeira](int AConexao, int AIndice) {
        if (AIndice == 0) {
          primeira = true;
          // Jammed: takes the connection and never reads.
          fimDoTeste.wait_for(std::chrono::seconds(150));
          return QByteArray();
        }
        return lerAte(AConexao, 65536, std::chrono::milliseconds(0));
      },
      1024);
  Loja loja(impressora.PortText());
  ASSERT_TRUE(loja.agent.startAndWait());
  const long espera = StopDeadlineMs + 10000;
  auto respostaPrimeira = std::async(std::launch::async, [&] { return loja.imprimir(espera); });
  const auto limite = Relogio::now() + std::chrono::seconds(30);
  while (!primeira && Relogio::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(primeira);
  const auto inicio = Relogio::now();
  auto respostaSegunda = std::async(std::launch::async, [&] { return loja.imprimir(espera); });
  // The second label's data is in: it waits for the port.
  EXPECT_TRUE(loja.agent.waitForLogStartingWith(QStringLiteral("Resposta..."), 2));
  std::this_thread::sleep_until(inicio + std::chrono::seconds(3));

  QElapsedTimer parada;
  parada.start();
  loja.agent.Main.terminate();
  const bool terminou = loja.agent.Main.waitForFinished(StopDeadlineMs);
  const qint64 levou = parada.elapsed();
  if (!terminou) {
    loja.agent.Main.kill();
    loja.agent.Main.waitForFinished(5000);
  }
  const long primeiraStatus = respostaPrimeira.get();
  const long segundaStatus = respostaSegunda.get();
  fim.set_value();
  EXPECT_TRUE(terminou);
  EXPECT_LT(levou, 60000);
  const QStringList linhas = loja.agent.logLines();
  const QString todas = linhas.join('\n');
  EXPECT_EQ(primeiraStatus, 503) << todas.toStdString();
  const qsizetype parando = linhas.indexOf(QStringLiteral("Status: Parando"));
  ASSERT_GE(parando, 0) << todas.toStdString();
  const QString falha = QStringLiteral("Erro ao consultar: Erro gravando em: %1").arg(impressora.PortText());
  EXPECT_GT(linhas.indexOf(falha, parando), parando) << todas.toStdString();
  const std::vector<QByteArray> conexoes = impressora.Conexoes(1);
  ASSERT_GE(conexoes.size(), 1u);
  EXPECT_EQ(conexoes[0], QByteArray());
  if (segundaStatus == 200) {
    ASSERT_EQ(conexoes.size(), 2u);
    umaVezInteira(conexoes[1]);
  } else {
    EXPECT_EQ(segundaStatus, 503) << todas.toStdString();
    EXPECT_EQ(impressora.Conexoes().size(), 1u);
  }
}

} // namespace
