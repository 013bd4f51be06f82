// The TCP driver against listeners of the test's own on the loopback
// interface: bytes delivered unchanged over one connection per job, chunks,
// pauses and the bandwidth limit, reads, refused and timed-out connections,
// the port text's host and port, writes to a closed connection, and a send
// that ends only once the printer has taken its bytes.
#include "VelBase.h"
#include "VelDevice.h"
#include "VelDeviceTCP.h"
#include "VelParada.h"
#include "VelUtilDateTime.h"
#include "support/VelStopDuringWait.h"
#include "support/VelTestSupport.h"

#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <tuple>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Answers a connection's input so far with bytes to send back (none: empty).
using Resposta = std::function<QByteArray(const QByteArray& ARecebido)>;

// A listening socket on a loopback address with a thread that serves one
// connection at a time: it keeps what each connection sent until it closed,
// and may answer through a Resposta. Stops when destroyed.
class Ouvinte {
public:
  explicit Ouvinte(Resposta AResposta = {}, bool AIPv6 = false) : FResposta(std::move(AResposta)) {
    FEscuta = ::socket(AIPv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage endereco{};
    socklen_t tamanho;
    if (AIPv6) {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&endereco);
      v6->sin6_family = AF_INET6;
      v6->sin6_addr = in6addr_loopback;
      tamanho = sizeof(sockaddr_in6);
    } else {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&endereco);
      v4->sin_family = AF_INET;
      v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      tamanho = sizeof(sockaddr_in);
    }
    FPronto = FEscuta >= 0 && ::bind(FEscuta, reinterpret_cast<sockaddr*>(&endereco), tamanho) == 0 &&
              ::listen(FEscuta, 8) == 0 &&
              ::getsockname(FEscuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho) == 0 && ::pipe(FParar) == 0;
    if (!FPronto)
      return;
    FPorta = ntohs(AIPv6 ? reinterpret_cast<sockaddr_in6*>(&endereco)->sin6_port
                         : reinterpret_cast<sockaddr_in*>(&endereco)->sin_port);
    FThread = std::thread([this] { servir(); });
  }

  ~Ouvinte() {
    if (FThread.joinable()) {
      (void)!::write(FParar[1], "x", 1);
      FThread.join();
    }
    for (int fd : {FEscuta, FParar[0], FParar[1]})
      if (fd >= 0)
        ::close(fd);
  }

  bool Pronto() const { return FPronto; }
  int Porta() const { return FPorta; }

  // What each of the first ACount connections sent, once they have closed;
  // fewer when they do not close within a generous wait.
  std::vector<QByteArray> Conexoes(size_t ACount) {
    std::unique_lock<std::mutex> lock(FMutex);
    FMudou.wait_for(lock, std::chrono::seconds(20), [&] { return FConexoes.size() >= ACount; });
    return FConexoes;
  }

private:
  // Waits for fd to be readable; false when the listener is asked to stop.
  bool esperar(int fd) {
    pollfd pfds[2] = {{fd, POLLIN, 0}, {FParar[0], POLLIN, 0}};
    while (::poll(pfds, 2, -1) < 0)
      if (errno != EINTR)
        return false;
    return (pfds[1].revents & POLLIN) == 0;
  }

  void servir() {
    while (esperar(FEscuta)) {
      const int conexao = ::accept4(FEscuta, nullptr, nullptr, SOCK_CLOEXEC);
      if (conexao < 0)
        continue;
      QByteArray recebido;
      char buffer[4096];
      bool parar = false;
      for (;;) {
        if (!esperar(conexao)) {
          parar = true;
          break;
        }
        const ssize_t lidos = ::recv(conexao, buffer, sizeof(buffer), 0);
        if (lidos <= 0)
          break;
        recebido.append(buffer, lidos);
        const QByteArray resposta = FResposta ? FResposta(recebido) : QByteArray();
        if (!resposta.isEmpty())
          (void)!::send(conexao, resposta.constData(), static_cast<size_t>(resposta.size()), MSG_NOSIGNAL);
      }
      ::close(conexao);
      {
        const std::lock_guard<std::mutex> lock(FMutex);
        FConexoes.push_back(recebido);
      }
      FMudou.notify_all();
      if (parar)
        return;
    }
  }

  Resposta FResposta;
  int FEscuta = -1;
  int FParar[2] = {-1, -1};
  int FPorta = 0;
  bool FPronto = false;
  std::thread FThread;
  std::mutex FMutex;
  std::condition_variable FMudou;
  std::vector<QByteArray> FConexoes;
};

// A loopback port on which nothing listens.
int portaFechada() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t tamanho = sizeof(endereco);
  ::bind(s, reinterpret_cast<sockaddr*>(&endereco), tamanho);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&endereco), &tamanho);
  ::close(s);
  return ntohs(endereco.sin_port);
}

// The error code of the ESocketError that Action raises, 0 when it raises none.
int socketErrorOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const ESocketError& e) {
    return e.ErrorCode();
  }
  return 0;
}

QByteArray todosOsBytes(int ARepeticoes) {
  QByteArray result;
  for (int r = 0; r < ARepeticoes; ++r)
    for (int b = 0; b < 256; ++b)
      result.append(static_cast<char>(b));
  return result;
}

class VelDeviceTCPTest : public ::testing::Test {
protected:
  void SetUp() override { device.SetArqLOG(dir.filePath(QStringLiteral("device.log"))); }

  void usar(const Ouvinte& AOuvinte) {
    ASSERT_TRUE(AOuvinte.Pronto());
    device.SetPorta(QStringLiteral("TCP:127.0.0.1:%1").arg(AOuvinte.Porta()));
    ASSERT_EQ(device.DeviceType(), TVelDeviceType::dtTCP);
  }

  TVelDeviceTCP& driver() { return *static_cast<TVelDeviceTCP*>(device.DeviceAtivo()); }
  QByteArray log() const { return ReadFileBytes(device.ArqLOG()); }

  QTemporaryDir dir;
  TVelDevice device;
};

TEST_F(VelDeviceTCPTest, TheSendsOfOneJobGoOverOneConnectionUnchanged) {
  Ouvinte ouvinte;
  usar(ouvinte);
  QFile::remove(device.ArqLOG());
  SetClock([] { return EncodeDateTime(2024, 3, 5, 14, 7, 9, 45); });
  const QByteArray binario = todosOsBytes(4);
  device.Ativar();
  device.EnviaString("^XA^FO50,50^FDEtiqueta\r\n^XZ");
  device.EnviaString(binario);
  device.EnviaByte(0);
  device.Desativar();
  SetClock({});

  std::vector<QByteArray> conexoes = ouvinte.Conexoes(1);
  ASSERT_EQ(conexoes.size(), 1u);
  EXPECT_EQ(conexoes[0], "^XA^FO50,50^FDEtiqueta\r\n^XZ" + binario + QByteArray(1, '\0'));

  const QByteArray t = "-- 05/03 14:07:09:045 ";
  const QByteArray porta = QByteArray::number(ouvinte.Porta());
  EXPECT_TRUE(log().startsWith(t + "Ativar - Porta TCP: TCP:127.0.0.1:" + porta + "\r\n" + t +
                               "   TVelDeviceTCP.Conectar(TCP:127.0.0.1:" + porta + ", 3000)\r\n" + t +
                               "   TVelDeviceTCP.Desconectar(True)\r\n" + t + "  IP:127.0.0.1, Porta:" + porta +
                               ")\r\n" + t + "EnviaString^XA^FO50,50^FDEtiqueta[CR][LF]^XZ)\r\n" + t +
                               "  TVelDeviceTCP.EnviaString\r\n" + t + "  BytesToSend:27\r\n"))
      << log().left(600).toStdString();

  // Opening again makes a new connection to the same host and port.
  device.Ativar();
  device.EnviaString("segunda");
  device.Desativar();
  conexoes = ouvinte.Conexoes(2);
  ASSERT_EQ(conexoes.size(), 2u);
  EXPECT_EQ(conexoes[1], "segunda");
}

TEST_F(VelDeviceTCPTest, ChunksPausesAndTheBandwidthLimitStillDeliverEveryByte) {
  struct Caso {
    int count;
    int interval;
    int bandwidth;
    QByteArray logado;
  };
  const std::vector<Caso> casos = {
      {1024, 0, 0, "  BytesToSend:1024\r\n  BytesToSend:1024\r\n  BytesToSend:1024\r\n"},
      {2000, 5, 0, "  BytesToSend:2000\r\n  Sleep(5)\r\n  BytesToSend:2000\r\n  Sleep(5)\r\n"},
      {0, 0, 60000, "  BytesToSend:3000\r\n"},
      {700, 1, 30000,
       "  BytesToSend:700\r\n  Sleep(1)\r\n  BytesToSend:700\r\n  Sleep(1)\r\n  BytesToSend:700\r\n  Sleep(1)\r\n"
       "  BytesToSend:700\r\n  Sleep(1)\r\n  BytesToSend:700\r\n  Sleep(1)\r\n"},
  };
  const QByteArray trabalho = todosOsBytes(12).left(3000);
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.count);
    Ouvinte ouvinte;
    usar(ouvinte);
    QFile::remove(device.ArqLOG());
    device.SetSendBytesCount(caso.count);
    device.SetSendBytesInterval(caso.interval);
    device.SetMaxBandwidth(caso.bandwidth);
    EXPECT_EQ(device.MaxBandwidth(), caso.bandwidth);
    device.Ativar();
    device.EnviaString(trabalho);
    device.Desativar();
    const std::vector<QByteArray> conexoes = ouvinte.Conexoes(1);
    ASSERT_EQ(conexoes.size(), 1u);
    EXPECT_EQ(conexoes[0], trabalho);

    QByteArray envio;
    for (const QByteArray& linha : log().split('\n'))
      if (linha.contains("  BytesToSend:") || linha.contains("  Sleep("))
        envio += linha.mid(22) + '\n';
    EXPECT_EQ(envio, caso.logado);
    device.SetPorta(QStringLiteral("NULL"));
  }
}

TEST_F(VelDeviceTCPTest, ReadsByCountTerminatorAndPacket) {
  Ouvinte ouvinte([](const QByteArray& ARecebido) {
    return ARecebido.endsWith("~HS") ? QByteArray("\x02" "030,0,0\x03\r\nOK\r\nFIM") : QByteArray();
  });
  usar(ouvinte);
  device.Ativar();
  EXPECT_EQ(device.BytesParaLer(), 0);
  device.EnviaString("~HS");
  EXPECT_EQ(device.LeString(5000, 1), "\x02");
  EXPECT_EQ(device.LeString(5000, 0, "\x03\r\n"), "030,0,0");
  EXPECT_EQ(device.LeString(5000, 0, "\r\n"), "OK");
  EXPECT_EQ(device.LeByte(5000), 'F');
  EXPECT_EQ(device.LeString(5000), "IM");

  // Nothing more comes: a read waits its time-out and raises.
  EXPECT_EQ(socketErrorOf([&] { device.LeString(50, 3); }), ETIMEDOUT);
  EXPECT_EQ(socketErrorOf([&] { device.LeString(50); }), ETIMEDOUT);

  // Pending input can be counted and discarded.
  device.EnviaString("~HS");
  EXPECT_EQ(device.LeString(5000, 1), "\x02");
  for (int i = 0; i < 500 && device.BytesParaLer() < 17; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(device.BytesParaLer(), 17);
  device.Limpar();
  EXPECT_EQ(device.BytesParaLer(), 0);
  EXPECT_TRUE(device.EmLinha(0));
  device.Desativar();
}

TEST_F(VelDeviceTCPTest, ARefusedConnectionRaisesTheSocketErrorAndLeavesTheDeviceClosed) {
  const int porta = portaFechada();
  device.SetPorta(QStringLiteral("TCP:127.0.0.1:%1").arg(porta));
  EXPECT_EQ(MessageOf([&] { device.Ativar(); }),
            QStringLiteral("Erro de socket 111 (Connection refused) em 127.0.0.1:%1").arg(porta));
  EXPECT_EQ(socketErrorOf([&] { device.Ativar(); }), ECONNREFUSED);
  EXPECT_FALSE(device.Ativo());
  EXPECT_TRUE(log().contains("ESocketError: Erro de socket 111 (Connection refused)"));
  EXPECT_EQ(MessageOf([&] { device.EnviaString("x"); }), QStringLiteral("Porta não definida"));

  // A host that cannot be resolved is the resolver's error (a name part
  // longer than 63 characters is refused without asking any server).
  device.SetPorta(QStringLiteral("TCP:") + QString(70, u'x') + QStringLiteral(".invalid:9100"));
  EXPECT_NE(socketErrorOf([&] { device.Ativar(); }), 0);
  EXPECT_FALSE(device.Ativo());
}

TEST_F(VelDeviceTCPTest, AConnectionThatIsNeverAnsweredTimesOut) {
  // A listener whose backlog is full drops the next connection's handshake.
  const int escuta = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t tamanho = sizeof(endereco);
  ASSERT_EQ(::bind(escuta, reinterpret_cast<sockaddr*>(&endereco), tamanho), 0);
  ASSERT_EQ(::listen(escuta, 0), 0);
  ASSERT_EQ(::getsockname(escuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho), 0);
  const QString host = QStringLiteral("127.0.0.1");
  const QString porta = QString::number(ntohs(endereco.sin_port));
  TVelTCPBlockSocket ocupante;
  ocupante.SetConnectionTimeout(5000);
  ocupante.Connect(host, porta);

  device.SetPorta(QStringLiteral("TCP:127.0.0.1:") + porta);
  device.SetTimeOutMilissegundos(300);
  EXPECT_EQ(MessageOf([&] { device.Ativar(); }),
            QStringLiteral("Erro de socket 110 (Connection timed out) em 127.0.0.1:") + porta);
  EXPECT_FALSE(device.Ativo());
  EXPECT_TRUE(log().contains("TVelDeviceTCP.Conectar(TCP:127.0.0.1:" + porta.toLatin1() + ", 300)"));
  ::close(escuta);
}

TEST_F(VelDeviceTCPTest, ThePortTextGivesHostAndPort) {
  struct Caso {
    QString porta;
    QString ip;
    QString numero;
  };
  const int fechada = portaFechada();
  const std::vector<Caso> casos = {
      {QStringLiteral("TCP:127.0.0.1"), QStringLiteral("127.0.0.1"), QStringLiteral("9100")},
      {QStringLiteral("tcp:127.0.0.1:%1").arg(fechada), QStringLiteral("127.0.0.1"), QString::number(fechada)},
      {QStringLiteral("TCP:LocalHost:123456"), QStringLiteral("LocalHost"), QStringLiteral("12345")},
      {QStringLiteral("TCP:"), QString(), QStringLiteral("9100")},
      {QStringLiteral("TCP:127.0.0.1:"), QStringLiteral("127.0.0.1"), QStringLiteral("9100")},
      {QStringLiteral("TCP:[::1]:%1").arg(fechada), QStringLiteral("::1"), QString::number(fechada)},
      {QStringLiteral("TCP:[::1]"), QStringLiteral("::1"), QStringLiteral("9100")},
      {QStringLiteral("TCP:") + QString(300, u'h'), QString(255, u'h'), QStringLiteral("9100")},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.porta.toStdString());
    device.SetPorta(caso.porta);
    device.SetTimeOutMilissegundos(1000);
    // Only the parsing matters here: whether anything answers does not.
    MessageOf([&] { device.Ativar(); });
    device.Desativar();
    EXPECT_EQ(driver().IP(), caso.ip);
    EXPECT_EQ(driver().PortaTCP(), caso.numero);
  }
  device.SetPorta(QStringLiteral("TCP:"));
  EXPECT_NE(socketErrorOf([&] { device.Ativar(); }), 0);
}

TEST_F(VelDeviceTCPTest, AnIPv6AddressInBracketsConnects) {
  Ouvinte ouvinte({}, true);
  if (!ouvinte.Pronto())
    GTEST_SKIP() << "no IPv6 loopback here";
  device.SetPorta(QStringLiteral("TCP:[::1]:%1").arg(ouvinte.Porta()));
  device.Ativar();
  device.EnviaString("v6");
  device.Desativar();
  const std::vector<QByteArray> conexoes = ouvinte.Conexoes(1);
  ASSERT_EQ(conexoes.size(), 1u);
  EXPECT_EQ(conexoes[0], "v6");
}

TEST_F(VelDeviceTCPTest, WritingToAClosedConnectionRaisesInsteadOfEndingTheProcess) {
  {
    Ouvinte ouvinte;
    usar(ouvinte);
    device.Ativar();
    device.EnviaString("a");
  }
  // The listener and its connection are gone; the other side answers
  // with a reset, and later writes fail.
  const QByteArray bloco(65536, 'x');
  int erro = 0;
  for (int i = 0; i < 100 && erro == 0; ++i)
    erro = socketErrorOf([&] { device.EnviaString(bloco); });
  EXPECT_TRUE(erro == EPIPE || erro == ECONNRESET) << erro;
  device.Desativar();
  EXPECT_FALSE(device.Ativo());
}

TEST_F(VelDeviceTCPTest, APrinterThatStopsReadingFailsTheSendAfterTheTimeOut) {
  // A printer that takes the connection and then reads nothing: the system
  // completes the connection from the listen queue, and once both buffers
  // are full the other side takes nothing more.
  const int escuta = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(escuta, 0);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t tamanho = sizeof endereco;
  ASSERT_EQ(::bind(escuta, reinterpret_cast<sockaddr*>(&endereco), tamanho), 0);
  ASSERT_EQ(::listen(escuta, 1), 0);
  ASSERT_EQ(::getsockname(escuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho), 0);
  device.SetPorta(QStringLiteral("TCP:127.0.0.1:%1").arg(ntohs(endereco.sin_port)));
  device.SetTimeOutMilissegundos(300);
  driver().Socket()->SetPausaMaxima(std::chrono::milliseconds(300));
  device.Ativar();

  const QByteArray bloco(1 << 20, 'x');
  int erro = 0;
  for (int i = 0; i < 256 && erro == 0; ++i)
    erro = socketErrorOf([&] { device.EnviaString(bloco); });
  EXPECT_EQ(erro, ETIMEDOUT);
  device.Desativar();
  ::close(escuta);
}

TEST_F(VelDeviceTCPTest, TheSocketWithoutRaiseExceptReportsThroughLastError) {
  TVelTCPBlockSocket socket;
  socket.SetRaiseExcept(false);
  socket.Connect(QStringLiteral("127.0.0.1"), QString::number(portaFechada()));
  EXPECT_EQ(socket.LastError(), ECONNREFUSED);
  EXPECT_FALSE(socket.Conectado());
  EXPECT_EQ(socket.RecvPacket(10), QByteArray());
  EXPECT_EQ(socket.LastError(), ENOTCONN);
  socket.SendString("x");
  EXPECT_EQ(socket.LastError(), ENOTCONN);
  socket.CloseSocket();
  EXPECT_EQ(socket.LastError(), 0);
}

// ---- A send ends once the printer has taken its bytes ----

using Relogio = std::chrono::steady_clock;

// A listening socket on 127.0.0.1 whose connections the test takes itself.
// With a receive buffer (ARecepcao above 0; 1 for the system's least), each
// connection is given that buffer, so that a side that does not read soon
// stops acknowledging.
class Escuta {
public:
  explicit Escuta(int ARecepcao = 0) {
    FEscuta = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    FPronta = FEscuta >= 0 &&
              (ARecepcao <= 0 || ::setsockopt(FEscuta, SOL_SOCKET, SO_RCVBUF, &ARecepcao, sizeof ARecepcao) == 0) &&
              ::bind(FEscuta, reinterpret_cast<sockaddr*>(&endereco), tamanho) == 0 && ::listen(FEscuta, 4) == 0 &&
              ::getsockname(FEscuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho) == 0;
    FPorta = ntohs(endereco.sin_port);
  }
  Escuta(const Escuta&) = delete;
  Escuta& operator=(const Escuta&) = delete;
  ~Escuta() {
    if (FEscuta >= 0)
      ::close(FEscuta);
  }

  bool Pronta() const { return FPronta; }
  QString Porta() const { return QStringLiteral("TCP:127.0.0.1:%1").arg(FPorta); }

  // The next connection, within ten seconds; -1 when none came.
  int Aceitar() const {
    pollfd espera{FEscuta, POLLIN, 0};
    if (::poll(&espera, 1, 10000) <= 0)
      return -1;
    return ::accept4(FEscuta, nullptr, nullptr, SOCK_CLOEXEC);
  }

private:
  int FEscuta = -1;
  int FPorta = 0;
  bool FPronta = false;
};

// Opens ADevice on AImpressora's port with a time-out of ATimeOut ms; the
// connection as the printer's side took it, -1 when none came.
int conectar(TVelDevice& ADevice, const Escuta& AImpressora, int ATimeOut) {
  ADevice.SetPorta(AImpressora.Porta());
  ADevice.SetTimeOutMilissegundos(ATimeOut);
  ADevice.Ativar();
  return AImpressora.Aceitar();
}

// Reads exactly ATotal bytes from AConexao, in pieces of at most APedaco with
// APausa after each, giving up after twenty seconds.
QByteArray lerDe(int AConexao, qsizetype ATotal, qsizetype APedaco = 65536,
                 std::chrono::milliseconds APausa = std::chrono::milliseconds(0)) {
  QByteArray lido;
  const auto limite = Relogio::now() + std::chrono::seconds(20);
  while (lido.size() < ATotal && Relogio::now() < limite) {
    pollfd espera{AConexao, POLLIN, 0};
    if (::poll(&espera, 1, 100) <= 0)
      continue;
    QByteArray pedaco(std::min(APedaco, ATotal - lido.size()), '\0');
    const ssize_t n = ::recv(AConexao, pedaco.data(), static_cast<size_t>(pedaco.size()), 0);
    if (n <= 0)
      break;
    lido.append(pedaco.constData(), n);
    std::this_thread::sleep_for(APausa);
  }
  return lido;
}

// The error code and message of the ESocketError that AAcao raises; 0 and
// empty when it raises none.
std::pair<int, QString> falhaDe(const std::function<void()>& AAcao) {
  try {
    AAcao();
  } catch (const ESocketError& e) {
    return {e.ErrorCode(), e.Message()};
  }
  return {0, QString()};
}

// A printer that takes the connection and closes it without reading fails
// its job, and so does one that reads two labels of three and then closes:
// the third label is the job's error, not a success that printed nothing.
TEST_F(VelDeviceTCPTest, APrinterThatClosesWithoutReadingFailsTheJob) {
  const QByteArray etiqueta = "^XA^FDetiqueta^FS^XZ";
  struct Caso {
    const char* nome;
    int lidas;
  };
  for (const Caso& caso : {Caso{"closes at once", 0}, Caso{"reads two labels of three, then closes", 2}}) {
    SCOPED_TRACE(caso.nome);
    Escuta impressora;
    ASSERT_TRUE(impressora.Pronta());
    device.SetPorta(impressora.Porta());
    QFile::remove(device.ArqLOG());
    device.Ativar();
    const int conexao = impressora.Aceitar();
    ASSERT_GE(conexao, 0);
    for (int i = 0; i < caso.lidas; ++i) {
      device.EnviaString(etiqueta);
      EXPECT_EQ(lerDe(conexao, etiqueta.size()), etiqueta);
    }
    ::close(conexao);
    const auto [erro, mensagem] = falhaDe([&] { device.EnviaString(etiqueta); });
    EXPECT_TRUE(erro == EPIPE || erro == ECONNRESET) << erro;
    EXPECT_EQ(mensagem, QStringLiteral("Erro gravando em: %1 ").arg(impressora.Porta()));
    EXPECT_TRUE(log().contains("ESocketError: Erro de socket " + QByteArray::number(erro)));
    EXPECT_TRUE(log().contains("ESocketError: Erro gravando em: " + impressora.Porta().toLatin1() + " \r\n"));
    device.Desativar();
  }
}

// A printer that acknowledged the bytes into its buffer and then reset the
// connection without reading them (switched off, reset): the count of bytes
// waiting is 0, and the reset is what tells.
TEST_F(VelDeviceTCPTest, AResetAfterEveryByteWasAcknowledgedFailsTheWait) {
  Escuta impressora;
  ASSERT_TRUE(impressora.Pronta());
  TVelTCPBlockSocket socket;
  socket.SetConnectionTimeout(20000);
  socket.Connect(QStringLiteral("127.0.0.1"), impressora.Porta().section(u':', 2));
  const int conexao = impressora.Aceitar();
  ASSERT_GE(conexao, 0);
  socket.SendString("^XA^FDetiqueta^FS^XZ");
  pollfd chegou{conexao, POLLIN, 0};
  ASSERT_EQ(::poll(&chegou, 1, 10000), 1);
  // Closed with unread bytes: the system answers with a reset.
  ::close(conexao);
  int erro = 0;
  const auto limite = Relogio::now() + std::chrono::seconds(5);
  while (erro == 0 && Relogio::now() < limite) {
    erro = socketErrorOf([&] { socket.AguardarEntrega(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(erro, ECONNRESET);
}

// A printer that takes every byte and keeps its side of the connection open
// is no failure, and costs no wait: each send ends long before the 20 s
// time-out.
TEST_F(VelDeviceTCPTest, APrinterThatTakesEverythingAndKeepsTheConnectionOpenIsNoFailure) {
  Escuta impressora;
  ASSERT_TRUE(impressora.Pronta());
  const int conexao = conectar(device, impressora, 20000);
  ASSERT_GE(conexao, 0);
  const QByteArray etiqueta = "^XA^FDetiqueta^FS^XZ";
  QByteArray recebido;
  std::thread leitor([&] { recebido = lerDe(conexao, 3 * etiqueta.size()); });
  const auto inicio = Relogio::now();
  for (int i = 0; i < 3; ++i)
    device.EnviaString(etiqueta);
  const auto duracao = Relogio::now() - inicio;
  leitor.join();
  device.Desativar();
  ::close(conexao);
  EXPECT_LT(duracao, std::chrono::seconds(10));
  EXPECT_EQ(recebido, etiqueta.repeated(3));
}

// A printer that reads slowly but never stops is waited for: its time-out
// (500 ms) starts again with every byte it takes, though the whole job takes
// some seconds.
TEST_F(VelDeviceTCPTest, APrinterThatKeepsTakingBytesIsWaitedForBeyondTheTimeOut) {
  Escuta impressora(4096);
  ASSERT_TRUE(impressora.Pronta());
  const int conexao = conectar(device, impressora, 500);
  ASSERT_GE(conexao, 0);
  const QByteArray trabalho = todosOsBytes(512);
  QByteArray recebido;
  // 1 KiB every 20 ms: some 50 KiB a second.
  std::thread leitor([&] { recebido = lerDe(conexao, trabalho.size(), 1024, std::chrono::milliseconds(20)); });
  const auto inicio = Relogio::now();
  const auto [erro, mensagem] = falhaDe([&] { device.EnviaString(trabalho); });
  const auto duracao = Relogio::now() - inicio;
  leitor.join();
  device.Desativar();
  ::close(conexao);
  EXPECT_EQ(erro, 0) << mensagem.toStdString();
  EXPECT_GT(duracao, std::chrono::milliseconds(500));
  EXPECT_EQ(recebido.size(), trabalho.size());
  EXPECT_EQ(recebido, trabalho);
}

// A printer that takes part of a label and then nothing fails the job once
// its time-out passes, whether the port still had bytes to write or only
// waited for their acknowledgement; the connection is then reset rather
// than closed, so that what the printer had not taken never reaches it after
// the failure (a job tried again would print it twice).
TEST_F(VelDeviceTCPTest, APrinterThatStopsTakingFailsTheJobAndGetsNothingLater) {
  struct Caso {
    const char* nome;
    // More than the printer's buffer takes; less than the port's own, or
    // far more.
    QByteArray trabalho;
    QString mensagem;
  };
  for (const Caso& caso : {Caso{"waiting for the acknowledgement", todosOsBytes(32), "Erro gravando em: "},
                           Caso{"writing", QByteArray(8 << 20, 'x'), "Erro de socket 110 (Connection timed out)"}}) {
    SCOPED_TRACE(caso.nome);
    Escuta impressora(1);
    ASSERT_TRUE(impressora.Pronta());
    QFile::remove(device.ArqLOG());
    const int conexao = conectar(device, impressora, 300);
    ASSERT_GE(conexao, 0);
    // The longest pause of a printer, shortened for the test.
    driver().Socket()->SetPausaMaxima(std::chrono::milliseconds(300));
    const auto [erro, mensagem] = falhaDe([&] { device.EnviaString(caso.trabalho); });
    EXPECT_EQ(erro, ETIMEDOUT);
    EXPECT_TRUE(mensagem.startsWith(caso.mensagem)) << mensagem.toStdString();
    EXPECT_TRUE(log().contains("ESocketError: Erro de socket 110 (Connection timed out)"));
    device.Desativar();

    // The printer reads again: what its buffer held, then the reset.
    QByteArray recebido;
    int fim = 0;
    char bloco[4096];
    for (;;) {
      pollfd espera{conexao, POLLIN, 0};
      if (::poll(&espera, 1, 10000) <= 0)
        break;
      const ssize_t n = ::recv(conexao, bloco, sizeof bloco, 0);
      if (n <= 0) {
        fim = n < 0 ? errno : 0;
        break;
      }
      recebido.append(bloco, n);
    }
    ::close(conexao);
    EXPECT_EQ(fim, ECONNRESET);
    EXPECT_LT(recebido.size(), caso.trabalho.size());
    EXPECT_EQ(recebido, caso.trabalho.left(recebido.size()));
  }
}

// Once the program's stop has begun, the port's waits end by its deadline
// whatever the device's time-out: a printer that stops taking fails its job
// soon after the deadline, in the wait for its acknowledgement and in a
// write, and a read gives up too. (A stop is the process's: this case runs
// in its own process.)
TEST_F(VelDeviceTCPTest, TheStopsDeadlineCutsThePortsWaits) {
  Escuta impressora(1);
  ASSERT_TRUE(impressora.Pronta());
  const int conexao = conectar(device, impressora, 20000);
  ASSERT_GE(conexao, 0);
  const auto inicio = Relogio::now();
  VelIniciarParada(inicio + std::chrono::milliseconds(300));
  const auto [erro, mensagem] = falhaDe([&] { device.EnviaString(todosOsBytes(32)); });
  EXPECT_EQ(erro, ETIMEDOUT);
  EXPECT_EQ(mensagem, QStringLiteral("Erro gravando em: %1 ").arg(impressora.Porta()));
  EXPECT_GE(Relogio::now() - inicio, std::chrono::milliseconds(300));
  EXPECT_LT(Relogio::now() - inicio, std::chrono::seconds(10));

  // Past the deadline, a write that must wait and a read fail at once.
  const auto depois = Relogio::now();
  EXPECT_EQ(socketErrorOf([&] { device.EnviaString(QByteArray(8 << 20, 'x')); }), ETIMEDOUT);
  EXPECT_EQ(socketErrorOf([&] { device.LeString(20000, 1); }), ETIMEDOUT);
  EXPECT_LT(Relogio::now() - depois, std::chrono::seconds(10));
  device.Desativar();
  ::close(conexao);
}

// A stop that begins while the port waits ends the wait by the stop's
// deadline, bytes moving or not: a label waiting for a printer that stopped
// reading to acknowledge it (10 KB through a 1 KiB window), a longer label
// still being written to it, and a read of an answer that never comes, all
// begun before the stop, fail soon after its deadline, well before their
// own limits (5 s here); the pause between two chunks of a label ends by it
// too. (A stop is the process's: this case runs in its own process.)
TEST_F(VelDeviceTCPTest, AStopThatBeginsWhileThePortWaitsEndsTheWaitByItsDeadline) {
  struct Caso {
    QString nome;
    std::function<void(TVelDevice&)> espera;
    int erro;
  };
  const auto pausa = [](TVelDevice& d) {
    d.SetSendBytesCount(4);
    d.SetSendBytesInterval(5000);
    d.EnviaString("^XA^XZ^X");
  };
  const Caso casos[] = {
      {QStringLiteral("acknowledgement"), [](TVelDevice& d) { d.EnviaString(todosOsBytes(40)); }, ETIMEDOUT},
      {QStringLiteral("write"), [](TVelDevice& d) { d.EnviaString(QByteArray(8 << 20, 'x')); }, ETIMEDOUT},
      {QStringLiteral("read"), [](TVelDevice& d) { d.LeString(5000, 1); }, ETIMEDOUT},
      // The printer's system took both chunks.
      {QStringLiteral("pause"), pausa, 0},
  };
  constexpr int kCasos = std::size(casos);
  std::vector<std::unique_ptr<Escuta>> impressoras;
  std::vector<std::unique_ptr<TVelDevice>> devices;
  std::vector<int> conexoes;
  for (const Caso& caso : casos) {
    impressoras.push_back(std::make_unique<Escuta>(1024));
    ASSERT_TRUE(impressoras.back()->Pronta());
    devices.push_back(std::make_unique<TVelDevice>());
    devices.back()->SetArqLOG(dir.filePath(caso.nome + QStringLiteral(".log")));
    conexoes.push_back(conectar(*devices.back(), *impressoras.back(), 5000));
    ASSERT_GE(conexoes.back(), 0);
    static_cast<TVelDeviceTCP*>(devices.back()->DeviceAtivo())->Socket()->SetPausaMaxima(std::chrono::seconds(5));
  }
  std::vector<int> erros(kCasos, -1);
  std::vector<std::function<void()>> esperas;
  for (int i = 0; i < kCasos; ++i)
    esperas.push_back([&, i] { erros[i] = falhaDe([&] { casos[i].espera(*devices[i]); }).first; });
  const auto duracoes = DuracoesAposParada(esperas);
  for (int i = 0; i < kCasos; ++i) {
    SCOPED_TRACE(casos[i].nome.toStdString());
    EXPECT_EQ(erros[i], casos[i].erro);
    EsperaTerminouPelaParada(duracoes[i]);
    devices[i]->Desativar();
    ::close(conexoes[i]);
  }
}

// A printer that still reads when the stop's deadline passes takes no more
// of the job: the job fails as on a time-out by the deadline instead of
// running to its end (here some ten seconds). (A stop is the process's:
// this case runs in its own process.)
TEST_F(VelDeviceTCPTest, PastTheStopsDeadlineAPrinterThatStillReadsTakesNoMore) {
  Escuta impressora(4096);
  ASSERT_TRUE(impressora.Pronta());
  TVelDevice device;
  device.SetArqLOG(dir.filePath(QStringLiteral("lendo.log")));
  const int conexao = conectar(device, impressora, 5000);
  ASSERT_GE(conexao, 0);
  const QByteArray trabalho(8 << 20, 'x');
  QByteArray recebido;
  std::thread leitor([&] { recebido = lerDe(conexao, trabalho.size(), 4096, std::chrono::milliseconds(5)); });
  int erro = -1;
  const auto duracoes = DuracoesAposParada({[&] { erro = falhaDe([&] { device.EnviaString(trabalho); }).first; }});
  // The reset connection ends the printer's reading.
  device.Desativar();
  leitor.join();
  EXPECT_EQ(erro, ETIMEDOUT);
  EsperaTerminouPelaParada(duracoes.at(0));
  EXPECT_GT(recebido.size(), 0);
  EXPECT_LT(recebido.size(), trabalho.size());
  ::close(conexao);
}

// ---- A printer that reads slowly or pauses while it prints ----

// A label of some 10 KB, every byte value in turn.
QByteArray etiquetaDe(qsizetype ATamanho) { return todosOsBytes(static_cast<int>(ATamanho / 256 + 1)).left(ATamanho); }

// What a printer whose connection AConexao the test holds sends the agent's
// device: runs ALeitura on its side while the device sends ATrabalho with the
// real longest pause and a 3 s time-out; the bytes read, then the device's
// failure (0 and empty when none) and anything that came after the bytes
// read (the connection then closes).
struct Entrega {
  QByteArray recebido;
  int erro = 0;
  QString mensagem;
  QByteArray depois;
};

Entrega entregar(TVelDevice& ADevice, int AConexao, const QByteArray& ATrabalho,
                 const std::function<QByteArray(int)>& ALeitura) {
  Entrega result;
  std::thread leitor([&] { result.recebido = ALeitura(AConexao); });
  std::tie(result.erro, result.mensagem) = falhaDe([&] { ADevice.EnviaString(ATrabalho); });
  leitor.join();
  ADevice.Desativar();
  result.depois = lerDe(AConexao, 1);
  ::close(AConexao);
  return result;
}

// A printer that reads 1,000 bytes a second through a 4 KiB buffer leaves
// the count of bytes it has not acknowledged unchanged for seconds at a time
// (its window opens again only once enough of it is free, and the probes
// back off meanwhile), longer than the device's 3 s time-out: the job is
// still waited for, and the label arrives once, whole.
TEST_F(VelDeviceTCPTest, APrinterThatReadsSlowlyThroughASmallWindowGetsItsLabelOnce) {
  Escuta impressora(4096);
  ASSERT_TRUE(impressora.Pronta());
  const int conexao = conectar(device, impressora, 3000);
  ASSERT_GE(conexao, 0);
  EXPECT_GE(driver().Socket()->PausaMaxima(), std::chrono::seconds(60));
  const QByteArray etiqueta = etiquetaDe(10000);
  const Entrega entrega = entregar(device, conexao, etiqueta, [&](int AConexao) {
    return lerDe(AConexao, etiqueta.size(), 100, std::chrono::milliseconds(100));
  });
  EXPECT_EQ(entrega.erro, 0) << entrega.mensagem.toStdString();
  EXPECT_EQ(entrega.recebido, etiqueta);
  EXPECT_EQ(entrega.depois, QByteArray());
  EXPECT_FALSE(log().contains("Erro")) << log().toStdString();
}

// A printer that takes some 2 KB and then reads nothing while it prints
// (8 s here: longer than the device's 3 s time-out, shorter than the longest
// pause) gets its label once: whether the port had written every byte and
// only waited for their acknowledgement, or still had bytes to write with
// the system's buffer full.
TEST_F(VelDeviceTCPTest, APrinterThatPausesWhileItPrintsGetsItsLabelOnce) {
  struct Caso {
    const char* nome;
    QByteArray trabalho;
  };
  for (const Caso& caso : {Caso{"waiting for the acknowledgement", etiquetaDe(10000)},
                           Caso{"writing", etiquetaDe(8 << 20)}}) {
    SCOPED_TRACE(caso.nome);
    Escuta impressora(4096);
    ASSERT_TRUE(impressora.Pronta());
    QFile::remove(device.ArqLOG());
    const int conexao = conectar(device, impressora, 3000);
    ASSERT_GE(conexao, 0);
    const Entrega entrega = entregar(device, conexao, caso.trabalho, [&](int AConexao) {
      QByteArray lido = lerDe(AConexao, 2048, 2048);
      std::this_thread::sleep_for(std::chrono::seconds(8));
      return lido + lerDe(AConexao, caso.trabalho.size() - lido.size());
    });
    EXPECT_EQ(entrega.erro, 0) << entrega.mensagem.toStdString();
    EXPECT_EQ(entrega.recebido.size(), caso.trabalho.size());
    EXPECT_TRUE(entrega.recebido == caso.trabalho);
    EXPECT_EQ(entrega.depois, QByteArray());
    EXPECT_FALSE(log().contains("Erro")) << log().toStdString();
  }
}

// A printer that closes its connection with bytes still unread (switched
// off while the port waits) fails the job at once, not after the longest
// pause, and the log keeps the socket's reason.
TEST_F(VelDeviceTCPTest, APrinterThatClosesWhileThePortWaitsFailsTheJobAtOnce) {
  Escuta impressora(1);
  ASSERT_TRUE(impressora.Pronta());
  const int conexao = conectar(device, impressora, 3000);
  ASSERT_GE(conexao, 0);
  std::thread impressoraDesligada([&] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ::close(conexao);
  });
  const auto inicio = Relogio::now();
  const auto [erro, mensagem] = falhaDe([&] { device.EnviaString(etiquetaDe(10000)); });
  const auto duracao = Relogio::now() - inicio;
  impressoraDesligada.join();
  device.Desativar();
  EXPECT_TRUE(erro == ECONNRESET || erro == EPIPE) << erro << " " << mensagem.toStdString();
  EXPECT_EQ(mensagem, QStringLiteral("Erro gravando em: %1 ").arg(impressora.Porta()));
  EXPECT_TRUE(log().contains("ESocketError: Erro de socket " + QByteArray::number(erro)));
  EXPECT_LT(duracao, std::chrono::seconds(30));
}

} // namespace
