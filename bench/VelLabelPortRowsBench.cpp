// Labels one a row, through the label job the agent runs for them (product
// labels without barcode, PPLB, one per row), to a file port, to a TCP
// printer that reads at once and to a pipe (FIFO) whose reader reads at once.
// The job ends each row once the port has taken it: these figures show what
// that wait costs a row beside a file port, which waits for nothing.
//
// BM_EtiquetasUmaPorLinha/<port>: 30 labels with the program's own pause
// before each row (100 ms); the goal is at most 3 % over the file port.
// BM_LinhaSemPausa/<port>: the same job without the pauses, the port's own
// cost per row.
#include "uEtiquetas.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

namespace {

constexpr int kEtiquetas = 30;

enum Porta : int { pArquivo, pTcp, pFifo };

// Reads whatever comes on ADescritor until AParar, at once.
void lerTudo(int ADescritor, const std::atomic<bool>& AParar) {
  char bloco[65536];
  while (!AParar) {
    pollfd espera{ADescritor, POLLIN, 0};
    if (::poll(&espera, 1, 50) <= 0)
      continue;
    if (::read(ADescritor, bloco, sizeof bloco) <= 0)
      return;
  }
}

// A printer that reads at once on the port of APorta's kind: the port text
// the job gets.
class Impressora {
public:
  explicit Impressora(Porta APorta) {
    if (!FPasta.isValid())
      throw std::runtime_error("no temporary folder");
    switch (APorta) {
    case pArquivo:
      FTexto = FPasta.filePath(QStringLiteral("etiquetas.prn"));
      break;
    case pFifo: {
      const QString caminho = FPasta.filePath(QStringLiteral("impressora.fifo"));
      const QByteArray nome = QFile::encodeName(caminho);
      // Held for reading and writing: the reader never sees the end of the
      // data between the jobs.
      if (::mkfifo(nome.constData(), 0600) != 0 ||
          (FDescritor = ::open(nome.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) < 0)
        throw std::runtime_error("no pipe");
      FTexto = QStringLiteral("FILE:") + caminho;
      FThread = std::thread([this] { lerTudo(FDescritor, FParar); });
      break;
    }
    case pTcp: {
      FDescritor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in endereco{};
      endereco.sin_family = AF_INET;
      endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t tamanho = sizeof endereco;
      if (FDescritor < 0 || ::bind(FDescritor, reinterpret_cast<sockaddr*>(&endereco), tamanho) != 0 ||
          ::listen(FDescritor, 4) != 0 ||
          ::getsockname(FDescritor, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0)
        throw std::runtime_error("no listener");
      FTexto = QStringLiteral("TCP:127.0.0.1:%1").arg(ntohs(endereco.sin_port));
      FThread = std::thread([this] {
        while (!FParar) {
          pollfd espera{FDescritor, POLLIN, 0};
          if (::poll(&espera, 1, 50) <= 0)
            continue;
          const int conexao = ::accept4(FDescritor, nullptr, nullptr, SOCK_CLOEXEC);
          if (conexao < 0)
            continue;
          lerTudo(conexao, FParar);
          ::close(conexao);
        }
      });
      break;
    }
    }
  }
  Impressora(const Impressora&) = delete;
  Impressora& operator=(const Impressora&) = delete;
  ~Impressora() {
    FParar = true;
    if (FThread.joinable())
      FThread.join();
    if (FDescritor >= 0)
      ::close(FDescritor);
  }

  const QString& Texto() const { return FTexto; }

private:
  QTemporaryDir FPasta;
  QString FTexto;
  int FDescritor = -1;
  std::atomic<bool> FParar{false};
  std::thread FThread;
};

QString etiquetas() {
  QString json = QStringLiteral("[");
  for (int i = 0; i < kEtiquetas; ++i)
    json += QStringLiteral(R"(%1{"Empresa": "Loja", "NomeProduto1": "Produto %2", "NomeProduto2": "Cor azul",
                               "Referencia": "R%2", "Codigo": "%2", "Valor": "9,90"})")
                .arg(i > 0 ? QStringLiteral(",") : QString())
                .arg(i);
  return json + u']';
}

void imprimir(benchmark::State& AState, const TEsperasEtiqueta& AEsperas) {
  static int argc = 1;
  static char nome[] = "bench_VelLabelPortRows";
  static char* argv[] = {nome, nullptr};
  static QCoreApplication app(argc, argv);
  const Impressora impressora(static_cast<Porta>(AState.range(0)));
  const QString json = etiquetas();
  for (auto _ : AState)
    EtiquetaElginL42DTSemCodigoBarras(json, impressora.Texto(), AEsperas);
  AState.counters["por_linha"] = benchmark::Counter(static_cast<double>(AState.iterations()) * kEtiquetas,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EtiquetasUmaPorLinha(benchmark::State& AState) { imprimir(AState, TEsperasEtiqueta{}); }

void BM_LinhaSemPausa(benchmark::State& AState) { imprimir(AState, TEsperasEtiqueta{0, 0, 0}); }

void portas(benchmark::internal::Benchmark* ABenchmark) {
  ABenchmark->ArgName("porta")->Arg(pArquivo)->Arg(pTcp)->Arg(pFifo)->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(BM_EtiquetasUmaPorLinha)->Apply(portas);
BENCHMARK(BM_LinhaSemPausa)->Apply(portas);
