// The serial driver: bytes, speed, stop bits and flow control over a
// pseudo-terminal pair; exclusive opening; the parameter text; and, through
// a stand-in for the system calls, what a pseudo-terminal cannot show:
// parity and data bits, odd speeds, modem lines, partial and refused writes,
// an output queue that the port sends slowly or not at all.
#include "VelBase.h"
#include "VelDevice.h"
#include "VelDeviceSerial.h"
#include "VelParada.h"
#include "support/VelStopDuringWait.h"
#include "support/VelTestSupport.h"

#include <QTemporaryDir>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <thread>
#include <vector>

// The kernel's terminal structure; glibc's <termios.h> cannot be beside it.
#include <asm/termbits.h>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using enum TVelSerialParity;
using enum TVelSerialStop;
using enum TVelHandShake;

// A pseudo-terminal pair: the test keeps the master side, the device opens
// the slave side by its path.
class ParPty {
public:
  ParPty() {
    FMestre = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FMestre >= 0 && ::grantpt(FMestre) == 0 && ::unlockpt(FMestre) == 0)
      FEscravo = QString::fromLocal8Bit(::ptsname(FMestre));
  }
  ~ParPty() {
    if (FMestre >= 0)
      ::close(FMestre);
  }

  bool Pronto() const { return !FEscravo.isEmpty(); }
  // The slave's path, "/dev/pts/N", and the port text that reaches it.
  const QString& Escravo() const { return FEscravo; }
  QString Porta() const { return QStringLiteral("\\\\.\\") + FEscravo.mid(5); }

  // What the device wrote, once ACount bytes have come (fewer when they do
  // not come within a generous wait).
  QByteArray Ler(qsizetype ACount) {
    QByteArray lido;
    char buffer[4096];
    while (lido.size() < ACount) {
      pollfd pfd{FMestre, POLLIN, 0};
      if (::poll(&pfd, 1, 10000) <= 0)
        break;
      const ssize_t n = ::read(FMestre, buffer, sizeof(buffer));
      if (n <= 0)
        break;
      lido.append(buffer, n);
    }
    return lido;
  }
  void Escrever(const QByteArray& ADados) {
    ASSERT_EQ(::write(FMestre, ADados.constData(), static_cast<size_t>(ADados.size())), ADados.size());
  }
  // The bytes written to the slave that the master has not read.
  int NaoLidos() const {
    int quantos = -1;
    ::ioctl(FMestre, FIONREAD, &quantos);
    return quantos;
  }
  // The slave's terminal settings, as the master sees them.
  termios2 Modo() const {
    termios2 modo{};
    ::ioctl(FMestre, TCGETS2, &modo);
    return modo;
  }

private:
  int FMestre = -1;
  QString FEscravo;
};

// Stands in for the system calls: records the terminal settings and modem
// lines it is given and takes writes as a script says.
class SistemaFalso : public TVelSerialSistema {
public:
  int Abrir(const QByteArray& ACaminho) override {
    const auto erro = errosAbrir.find(ACaminho);
    if (erro != errosAbrir.end()) {
      errno = erro->second;
      return -1;
    }
    return kArquivo;
  }
  int Fechar(int) override { return 0; }
  int Exclusivo(int) override { return 0; }
  int Travar(int) override { return 0; }
  int LerModo(int, termios2& AModo) override {
    AModo = modo;
    return 0;
  }
  int GravarModo(int, const termios2& AModo) override {
    modo = AModo;
    ++configuracoes;
    return 0;
  }
  int LigarLinhas(int, int ALinhas) override {
    ligadas.push_back(ALinhas);
    return 0;
  }
  int LerLinhas(int, int& ALinhas) override {
    ALinhas = linhas;
    return 0;
  }
  // Ready to write unless cheia, then waiting the whole time it is given
  // (kept in esperas); nothing ever comes to read.
  int Esperar(int, short AEventos, int AMilissegundos) override {
    if (!cheia)
      return AEventos & POLLOUT;
    esperas.push_back(AMilissegundos);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(AMilissegundos, 0)));
    return 0;
  }
  // Takes what the next entry of aceitar says (all when none is left); a
  // negative entry fails with that error number.
  ssize_t Gravar(int, const char* ADados, size_t ATamanho) override {
    qsizetype quantos = static_cast<qsizetype>(ATamanho);
    if (!aceitar.empty()) {
      quantos = aceitar.front();
      aceitar.pop_front();
    }
    if (quantos < 0) {
      errno = static_cast<int>(-quantos);
      return -1;
    }
    quantos = std::min<qsizetype>(quantos, static_cast<qsizetype>(ATamanho));
    recebido.append(ADados, quantos);
    return quantos;
  }
  ssize_t Ler(int, char*, size_t) override {
    errno = EAGAIN;
    return -1;
  }
  int Pendentes(int, int& AQuantidade) override {
    AQuantidade = 0;
    return 0;
  }
  // The next entry of naFila, the last one repeating (0 when there is none).
  int PendentesSaida(int, int& AQuantidade) override {
    AQuantidade = naFila.empty() ? 0 : naFila.front();
    if (naFila.size() > 1)
      naFila.pop_front();
    return 0;
  }
  int Descartar(int) override {
    ++descartes;
    return 0;
  }

  static constexpr int kArquivo = 100;
  std::map<QByteArray, int> errosAbrir;
  termios2 modo{};
  int configuracoes = 0;
  std::vector<int> ligadas;
  int linhas = 0;
  std::deque<qsizetype> aceitar;
  QByteArray recebido;
  bool cheia = false;
  std::vector<int> esperas;
  std::deque<int> naFila;
  int descartes = 0;
};

QByteArray todosOsBytes() {
  QByteArray result;
  for (int b = 0; b < 256; ++b)
    result.append(static_cast<char>(b));
  return result;
}

class VelDeviceSerialTest : public ::testing::Test {
protected:
  void SetUp() override { device.SetArqLOG(dir.filePath(QStringLiteral("device.log"))); }

  // The device on a port that the stand-in serves.
  void usarFalso() {
    device.Serial()->SetSistema(falso);
    device.SetPorta(QStringLiteral("COM7"));
  }

  TVelDeviceSerial& driver() { return *static_cast<TVelDeviceSerial*>(device.DeviceAtivo()); }
  QByteArray log() const { return ReadFileBytes(device.ArqLOG()); }
  // The log lines that hold ATexto, without their time stamps.
  QByteArray linhasCom(const QByteArray& ATexto) const {
    QByteArray result;
    for (const QByteArray& linha : log().split('\n'))
      if (linha.contains(ATexto))
        result += linha.mid(22).trimmed() + '\n';
    return result;
  }

  QTemporaryDir dir;
  TVelDevice device;
  std::shared_ptr<SistemaFalso> falso = std::make_shared<SistemaFalso>();
};

TEST_F(VelDeviceSerialTest, BytesReachThePseudoTerminalUnchangedAtTheChosenSpeed) {
  ParPty pty;
  ASSERT_TRUE(pty.Pronto());
  device.SetPorta(pty.Porta());
  ASSERT_EQ(device.DeviceType(), TVelDeviceType::dtSerial);
  device.SetBaud(19200);
  device.SetStop(s2);
  device.Ativar();

  termios2 modo = pty.Modo();
  EXPECT_EQ(modo.c_cflag & CBAUD, static_cast<unsigned>(B19200));
  EXPECT_EQ(modo.c_ospeed, 19200u);
  EXPECT_NE(modo.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(modo.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(modo.c_oflag & OPOST, 0u);
  EXPECT_EQ(modo.c_iflag & (ICRNL | IXON), 0u);

  // Raw mode: line feeds and every other byte go out as they are.
  const QByteArray binario = todosOsBytes() + "\r\n\n" + todosOsBytes();
  device.EnviaString(binario);
  device.EnviaByte(0x0A);
  EXPECT_EQ(pty.Ler(binario.size() + 1), binario + '\n');

  // A parameter changed on the open port reconfigures it at once.
  device.SetBaud(14400);
  device.SetStop(s1);
  device.SetSoftFlow(true);
  modo = pty.Modo();
  EXPECT_EQ(modo.c_cflag & CBAUD, static_cast<unsigned>(BOTHER));
  EXPECT_EQ(modo.c_ospeed, 14400u);
  EXPECT_EQ(modo.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(modo.c_iflag & (IXON | IXOFF), static_cast<unsigned>(IXON | IXOFF));
  EXPECT_TRUE(device.EmLinha(0));

  device.Desativar();
  EXPECT_FALSE(device.EmLinha(0));
  EXPECT_EQ(linhasCom("TVelDeviceSerial.") + linhasCom("ConfigurarSerial"),
            "TVelDeviceSerial.Conectar(" + pty.Porta().toLatin1() +
                ", 3000)\nTVelDeviceSerial.Desconectar(True)\nTVelDeviceSerial.EnviaString\n"
                "TVelDeviceSerial.Desconectar(True)\nConfigurarSerial\nConfigurarSerial\nConfigurarSerial\n"
                "ConfigurarSerial\n");
}

TEST_F(VelDeviceSerialTest, ReadsByCountTerminatorAndPacketWithoutTranslation) {
  ParPty pty;
  ASSERT_TRUE(pty.Pronto());
  device.SetPorta(pty.Porta());
  device.Ativar();
  EXPECT_EQ(device.BytesParaLer(), 0);
  pty.Escrever("\x02" "OK\r\nAB\rC");
  EXPECT_EQ(device.LeString(5000, 1), "\x02");
  EXPECT_EQ(device.LeString(5000, 0, "\r\n"), "OK");
  EXPECT_EQ(device.LeByte(5000), 'A');
  EXPECT_EQ(device.LeString(5000, 2), "B\r");
  EXPECT_EQ(device.LeString(5000), "C");

  try {
    device.LeString(50, 3);
    ADD_FAILURE() << "a read with nothing to read returned";
  } catch (const ESerialError& e) {
    EXPECT_EQ(e.ErrorCode(), ETIMEDOUT);
  }

  pty.Escrever("resto");
  for (int i = 0; i < 500 && device.BytesParaLer() < 5; ++i)
    ::usleep(10000);
  EXPECT_EQ(device.BytesParaLer(), 5);
  device.Limpar();
  EXPECT_EQ(device.BytesParaLer(), 0);
  device.Desativar();
}

TEST_F(VelDeviceSerialTest, AnOpenPortIsHeldExclusively) {
  ParPty pty;
  ASSERT_TRUE(pty.Pronto());
  device.SetPorta(pty.Porta());
  device.Ativar();

  // Another port object of this program, and another program asking for
  // the lock, are refused.
  TVelBlockSerial outra;
  try {
    outra.Connect(pty.Escravo());
    ADD_FAILURE() << "a second opening succeeded";
  } catch (const ESerialError& e) {
    EXPECT_EQ(e.ErrorCode(), EBUSY);
  }
  EXPECT_FALSE(outra.InstanceActive());
  const int arquivo = ::open(pty.Escravo().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (arquivo >= 0) {
    EXPECT_EQ(::flock(arquivo, LOCK_EX | LOCK_NB), -1);
    ::close(arquivo);
  }

  device.Desativar();
  outra.Connect(pty.Escravo());
  EXPECT_TRUE(outra.InstanceActive());
}

TEST_F(VelDeviceSerialTest, PortsThatCannotBeOpenedRaiseAndStayClosed) {
  struct Caso {
    QString porta;
    QString mensagem;
  };
  const QString arquivo = dir.filePath(QStringLiteral("nao-e-terminal"));
  WriteFileBytes(arquivo, "x");
  const std::vector<Caso> casos = {
      {QStringLiteral("\\\\.\\velorim-sem-porta"), QStringLiteral("Porta \\\\.\\velorim-sem-porta não encontrada")},
      {arquivo, QStringLiteral("Erro serial 25 (Inappropriate ioctl for device) em ") + arquivo},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.porta.toStdString());
    device.SetPorta(caso.porta);
    device.SetDeviceType(TVelDeviceType::dtSerial);
    EXPECT_EQ(MessageOf([&] { device.Ativar(); }), caso.mensagem);
    EXPECT_FALSE(device.Ativo());
    EXPECT_FALSE(device.Serial()->InstanceActive());
    EXPECT_TRUE(log().contains("Exception: " + caso.mensagem.toLatin1()));
  }
}

TEST_F(VelDeviceSerialTest, EachParameterReachesTheTerminalSettings) {
  struct Caso {
    QString parametros;
    unsigned cflag;     // the bits of kMascara that must be set
    unsigned iflag;     // the bits of IXON, IXOFF, INPCK that must be set
    unsigned ospeed;
    std::vector<int> linhas;
  };
  const unsigned kMascara = CBAUD | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
  const std::vector<Caso> casos = {
      {QString(), B9600 | CS8, 0, 9600, {}},
      {QStringLiteral("PARITY=E DATA=7"), B9600 | CS7 | PARENB, INPCK, 9600, {}},
      {QStringLiteral("PARITY=O DATA=5 STOP=1,5"), B9600 | CS5 | PARENB | PARODD | CSTOPB, INPCK, 9600, {}},
      {QStringLiteral("PARITY=M DATA=6"), B9600 | CS6 | PARENB | PARODD | CMSPAR, INPCK, 9600, {}},
      {QStringLiteral("PARITY=S STOP=2"), B9600 | CS8 | PARENB | CMSPAR | CSTOPB, INPCK, 9600, {}},
      {QStringLiteral("BAUD=115200 HANDSHAKE=RTS/CTS"), B115200 | CS8 | CRTSCTS, 0, 115200, {TIOCM_RTS}},
      {QStringLiteral("BAUD=4000000 HANDSHAKE=DTR/DSR"), B4000000 | CS8, 0, 4000000, {TIOCM_DTR}},
      {QStringLiteral("BAUD=31250 SOFTFLOW"), BOTHER | CS8, IXON | IXOFF, 31250, {}},
      {QStringLiteral("BAUD=50"), B50 | CS8, 0, 50, {}},
  };
  usarFalso();
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.parametros.toStdString());
    device.SetParamsString(caso.parametros);
    falso->ligadas.clear();
    device.Ativar();
    EXPECT_EQ(falso->modo.c_cflag & kMascara, caso.cflag);
    EXPECT_EQ(falso->modo.c_cflag & (CREAD | CLOCAL), static_cast<unsigned>(CREAD | CLOCAL));
    EXPECT_EQ(falso->modo.c_iflag & (IXON | IXOFF | INPCK), caso.iflag);
    EXPECT_EQ(falso->modo.c_ospeed, caso.ospeed);
    EXPECT_EQ(falso->modo.c_ispeed, caso.ospeed);
    EXPECT_EQ(falso->ligadas, caso.linhas);
    device.Desativar();
  }
}

TEST_F(VelDeviceSerialTest, OnlineFollowsTheHandshakeLine) {
  struct Caso {
    TVelHandShake handShake;
    int linhas;
    bool emLinha;
  };
  const std::vector<Caso> casos = {
      {hsNenhum, 0, true},           {hsXON_XOFF, 0, true},        {hsRTS_CTS, TIOCM_CTS, true},
      {hsRTS_CTS, TIOCM_DSR, false}, {hsDTR_DSR, TIOCM_DSR, true}, {hsDTR_DSR, TIOCM_CTS, false},
  };
  usarFalso();
  EXPECT_FALSE(driver().EmLinha(20));
  device.Ativar();
  for (const Caso& caso : casos) {
    SCOPED_TRACE(static_cast<int>(caso.handShake) * 100 + caso.linhas);
    device.SetHandShake(caso.handShake);
    falso->linhas = caso.linhas;
    EXPECT_EQ(driver().EmLinha(30), caso.emLinha);
  }
  device.Desativar();
}

TEST_F(VelDeviceSerialTest, PartialWritesContinueAndTenEmptyOnesInARowFail) {
  usarFalso();
  device.Ativar();
  QFile::remove(device.ArqLOG());

  // A port that takes 4 of 10 bytes per write.
  falso->aceitar = {4, 4, 4};
  device.EnviaString("0123456789");
  EXPECT_EQ(falso->recebido, "0123456789");
  EXPECT_EQ(linhasCom("BytesToSend") + linhasCom("FailCount"), "BytesToSend:10\nBytesToSend:10\nBytesToSend:10\n");

  // Writes that take nothing count up; one that takes something starts the
  // count again.
  QFile::remove(device.ArqLOG());
  falso->recebido.clear();
  falso->aceitar = {0, 0, 3, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
  device.SetSendBytesCount(5);
  device.EnviaString("ABCDEFGHIJ");
  EXPECT_EQ(falso->recebido, "ABCDEFGHIJ");
  EXPECT_EQ(linhasCom("FailCount"), "FailCount:1\nFailCount:2\nFailCount:1\nFailCount:1\nFailCount:2\n"
                                    "FailCount:3\nFailCount:4\nFailCount:5\nFailCount:6\nFailCount:7\n"
                                    "FailCount:8\nFailCount:9\n");

  // The tenth empty write in a row gives up.
  falso->recebido.clear();
  falso->aceitar = std::deque<qsizetype>(10, 0);
  falso->aceitar.push_front(1);
  EXPECT_EQ(MessageOf([&] { device.EnviaString("XYZ"); }), QStringLiteral("Erro ao enviar dados para a porta: COM7"));
  EXPECT_EQ(falso->recebido, "X");
  EXPECT_TRUE(linhasCom("FailCount").endsWith("FailCount:10\n"));

  // A failing write is the port's error.
  falso->aceitar = {-EIO};
  try {
    device.EnviaString("Z");
    ADD_FAILURE() << "a failing write returned";
  } catch (const ESerialError& e) {
    EXPECT_EQ(e.ErrorCode(), EIO);
  }
  device.Desativar();
}

TEST_F(VelDeviceSerialTest, ChunksAndPausesAreLogged) {
  usarFalso();
  device.SetSendBytesCount(400);
  device.SetSendBytesInterval(1);
  device.SetMaxBandwidth(200000);
  EXPECT_EQ(device.MaxBandwidth(), 200000);
  device.Ativar();
  QFile::remove(device.ArqLOG());
  const QByteArray trabalho = (todosOsBytes() + todosOsBytes() + todosOsBytes() + todosOsBytes()).left(1000);
  device.EnviaString(trabalho);
  EXPECT_EQ(falso->recebido, trabalho);
  EXPECT_EQ(linhasCom("BytesToSend") + linhasCom("Sleep"),
            "BytesToSend:400\nBytesToSend:400\nBytesToSend:400\nSleep(1)\nSleep(1)\nSleep(1)\n");
  device.Desativar();

  // Without chunks, one write of the whole job.
  falso->recebido.clear();
  device.SetSendBytesCount(0);
  device.SetSendBytesInterval(0);
  device.SetMaxBandwidth(0);
  device.Ativar();
  QFile::remove(device.ArqLOG());
  device.EnviaString(trabalho);
  EXPECT_EQ(falso->recebido, trabalho);
  EXPECT_EQ(linhasCom("BytesToSend"), "BytesToSend:1000\n");
  device.Desativar();
}

TEST_F(VelDeviceSerialTest, TheParameterTextRoundTrips) {
  device.SetPorta(QStringLiteral("COM1"));
  EXPECT_EQ(device.ParamsString(), QString());
  EXPECT_EQ(device.DeviceToString(false),
            QStringLiteral("BAUD=9600 DATA=8 PARITY=N STOP=1 HANDSHAKE= MAXBANDWIDTH=0 SENDBYTESCOUNT=0 "
                           "SENDBYTESINTERVAL=0"));

  device.SetParamsString(QStringLiteral("baud=19200 data=7 parity=e stop=2 handshake=rts/cts"));
  EXPECT_EQ(device.Baud(), 19200);
  EXPECT_EQ(device.Data(), 7);
  EXPECT_EQ(device.Parity(), pEven);
  EXPECT_EQ(device.Stop(), s2);
  EXPECT_EQ(device.HandShake(), hsRTS_CTS);
  EXPECT_TRUE(device.HardFlow());
  EXPECT_FALSE(device.SoftFlow());
  EXPECT_EQ(device.ParamsString(), QStringLiteral("BAUD=19200 DATA=7 PARITY=E STOP=2 HANDSHAKE=RTS/CTS HARDFLOW"));
  EXPECT_TRUE(log().contains("  DeviceToString: BAUD=19200 DATA=7 PARITY=E STOP=2 HANDSHAKE=RTS/CTS HARDFLOW"));

  struct Caso {
    QString entrada;
    QString lido;
  };
  const std::vector<Caso> casos = {
      {QStringLiteral("BAUD 4800"), QStringLiteral("BAUD=4800")},
      {QStringLiteral("  baud4800   stop = 1,5 "), QStringLiteral("BAUD=4800 STOP=1,5")},
      {QStringLiteral("SOFTFLOW PARITY=Odd"), QStringLiteral("PARITY=O HANDSHAKE=XON/XOFF SOFTFLOW")},
      {QStringLiteral("HANDSHAKE=DTR/DSR STOP=3 PARITY=X DATA=oito"), QStringLiteral("HANDSHAKE=DTR/DSR")},
      // The first occurrence of a key counts, even inside another value.
      {QStringLiteral("PARITY=BAUD BAUD=19200"), QString()},
      {QStringLiteral("SENDBYTESCOUNT=64 SENDBYTESINTERVAL=5 MAXBANDWIDTH=1000"),
       QStringLiteral("MAXBANDWIDTH=1000 SENDBYTESCOUNT=64 SENDBYTESINTERVAL=5")},
      // An empty text resets the serial parameters and keeps the sending ones.
      {QString(), QStringLiteral("MAXBANDWIDTH=1000 SENDBYTESCOUNT=64 SENDBYTESINTERVAL=5")},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.entrada.toStdString());
    device.SetParamsString(caso.entrada);
    EXPECT_EQ(device.ParamsString(), caso.lido);
  }

  // Out-of-range values are refused: the value before (here the reset one) stays.
  device.SetParamsString(QStringLiteral("BAUD=1200"));
  EXPECT_EQ(MessageOf([&] { device.SetParamsString(QStringLiteral("BAUD=10")); }),
            QStringLiteral("Valor deve estar na faixa de 50 a 4000000.\nNormalmente os equipamentos Seriais utilizam: 9600"));
  EXPECT_EQ(device.Baud(), 9600);
  EXPECT_EQ(MessageOf([&] { device.SetData(9); }),
            QStringLiteral("Valor deve estar na faixa de 5 a 8.\nNormalmente os equipamentos Seriais utilizam: 7 ou 8"));
  EXPECT_EQ(MessageOf([&] { device.SetBaud(4000001); }), MessageOf([&] { device.SetBaud(49); }));
  EXPECT_EQ(device.Data(), 8);
}

TEST_F(VelDeviceSerialTest, SettersLogAndReconfigureAsTheirRulesSay) {
  usarFalso();
  device.Ativar();
  QFile::remove(device.ArqLOG());
  const int antes = falso->configuracoes;

  device.SetBaud(9600);
  device.SetParity(pNone);
  device.SetStop(s1);
  device.SetHardFlow(false);
  device.SetSoftFlow(false);
  EXPECT_EQ(falso->configuracoes, antes);
  device.SetHandShake(hsNenhum);
  device.SetHandShake(hsNenhum);
  EXPECT_EQ(falso->configuracoes, antes + 2);
  device.SetBaud(38400);
  device.SetData(7);
  device.SetParity(pMark);
  device.SetStop(s1eMeio);
  device.SetHardFlow(true);
  device.SetSoftFlow(false);
  device.SetHardFlow(false);
  EXPECT_EQ(device.HandShake(), hsNenhum);
  device.Desativar();

  EXPECT_EQ(linhasCom("Set"), "SetHardFlow(False)\nSetSoftFlow(False)\nSetHandShake(hsNenhum)\n"
                              "SetHandShake(hsNenhum)\nSetBaud(38400)\nSetData(7)\nSetParity(pMark)\n"
                              "SetStop(s1eMeio)\nSetHardFlow(True)\nSetHandShake(hsRTS_CTS)\nSetSoftFlow(False)\n"
                              "SetHardFlow(False)\nSetHandShake(hsNenhum)\n");
  EXPECT_EQ(linhasCom("Serial.RTS"), "Serial.RTS\n");
}

TEST_F(VelDeviceSerialTest, AssignCopiesTheSerialParametersAndSetDefaultValuesResetsThem) {
  int eventos = 0;
  device.SetPorta(QStringLiteral("COM2"));
  device.SetParamsString(QStringLiteral("BAUD=57600 DATA=7 PARITY=E STOP=2 SOFTFLOW SENDBYTESCOUNT=10"));
  device.SetOnStatus([&](TVelBlockSerial*, TVelSerialStatus, const QString&) { ++eventos; });

  TVelDevice copia;
  copia.SetPorta(QStringLiteral("COM3"));
  copia.Assign(device);
  EXPECT_EQ(copia.ParamsString(),
            QStringLiteral("BAUD=57600 DATA=7 PARITY=E STOP=2 HANDSHAKE=XON/XOFF SOFTFLOW SENDBYTESCOUNT=10"));
  ASSERT_TRUE(copia.OnStatus());
  copia.OnStatus()(nullptr, TVelSerialStatus::ssConectado, QString());
  EXPECT_EQ(eventos, 1);

  copia.SetDefaultValues();
  EXPECT_EQ(copia.ParamsString(), QStringLiteral("SENDBYTESCOUNT=10"));
}

TEST_F(VelDeviceSerialTest, TheStatusEventFollowsThePort) {
  ParPty pty;
  ASSERT_TRUE(pty.Pronto());
  QStringList eventos;
  device.SetOnStatus([&](TVelBlockSerial* Sender, TVelSerialStatus Reason, const QString& Value) {
    EXPECT_EQ(Sender, device.Serial());
    eventos.append(QString::number(static_cast<int>(Reason)) + u':' + Value);
  });
  device.SetPorta(pty.Porta());
  device.Ativar();
  device.EnviaString("abc");
  pty.Escrever("z");
  EXPECT_EQ(device.LeByte(5000), 'z');
  device.Desativar();
  EXPECT_EQ(eventos, QStringList({QStringLiteral("0:") + pty.Escravo(), QStringLiteral("3:3"),
                                  QStringLiteral("2:1"), QStringLiteral("1:") + pty.Escravo()}));
}

TEST_F(VelDeviceSerialTest, ThePortSearchListsThePortsThatOpen) {
  falso->errosAbrir = {{"/dev/ttyS0", ENOENT}, {"/dev/ttyS2", EBUSY}, {"/dev/ttyS3", EIO},
                       {"/dev/ttyS4", EACCES}, {"/dev/ttyS6", ENXIO}};
  device.Serial()->SetSistema(falso);
  QStringList portas = {QStringLiteral("antes")};
  device.AcharPortasSeriais(portas, 7);
  EXPECT_EQ(portas, QStringList({QStringLiteral("antes"), QStringLiteral("COM2"), QStringLiteral("COM6"),
                                 QStringLiteral("COM7")}));
  EXPECT_TRUE(log().contains("AcharPortasSeriais(7)"));
}

// After its last byte a send waits for the port to send what it queued, for
// as long as the port keeps sending: one that sends nothing for the time-out
// fails its job as a write that takes nothing does, and what it held is
// dropped, so that closing the port does not wait for it.
TEST_F(VelDeviceSerialTest, ASendEndsOnceThePortHasSentItsBytes) {
  // Sixty looks at the queue, one byte fewer each: some 600 ms in all once
  // the looks are 10 ms or more apart, longer than the time-out and the
  // pause (shortened for the test), but never 100 ms without progress.
  std::deque<int> devagar;
  for (int n = 60; n >= 0; --n)
    devagar.push_back(n);
  struct Caso {
    const char* nome;
    std::deque<int> naFila;
    QString erro;
  };
  const std::vector<Caso> casos = {
      {"sent at once", {0}, QStringLiteral("<no exception>")},
      {"sent slowly but steadily", devagar, QStringLiteral("<no exception>")},
      {"held (the printer keeps its handshake line down)", {300, 200, 200},
       QStringLiteral("Erro gravando em: COM7 ")},
  };
  usarFalso();
  device.SetTimeOutMilissegundos(100);
  device.Serial()->SetPausaMaxima(std::chrono::milliseconds(100));
  device.Ativar();
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    falso->naFila = caso.naFila;
    falso->descartes = 0;
    falso->recebido.clear();
    QFile::remove(device.ArqLOG());
    EXPECT_EQ(MessageOf([&] { device.EnviaString("^XA^XZ"); }), caso.erro);
    EXPECT_EQ(falso->recebido, "^XA^XZ");
    const bool falhou = caso.erro != QStringLiteral("<no exception>");
    EXPECT_EQ(falso->descartes, falhou ? 1 : 0);
    if (falhou) {
      EXPECT_TRUE(log().contains("ESerialError: Erro serial 110 (Connection timed out) em /dev/ttyS6\r\n"))
          << log().toStdString();
      EXPECT_TRUE(log().contains("ESerialError: Erro gravando em: COM7 \r\n"));
      try {
        falso->naFila = {5};
        device.EnviaByte(0);
        ADD_FAILURE() << "a byte the port never sent was taken";
      } catch (const ESerialError& e) {
        EXPECT_EQ(e.ErrorCode(), ETIMEDOUT);
      }
    }
  }
  device.Desativar();
}

// A printer busy printing what it holds sends the port nothing back for a
// while (its handshake line down): a pause longer than the device's time-out
// (100 ms) but shorter than a printer's longest pause is waited for, and
// the send ends once the queue has emptied.
TEST_F(VelDeviceSerialTest, APrinterThatPausesLongerThanTheTimeOutIsWaitedFor) {
  usarFalso();
  device.SetTimeOutMilissegundos(100);
  EXPECT_GE(device.Serial()->PausaMaxima(), std::chrono::seconds(60));
  device.Ativar();
  falso->descartes = 0;
  // Two hundred looks at a queue that does not move: seconds in all.
  falso->naFila = std::deque<int>(200, 300);
  falso->naFila.push_back(0);
  const auto inicio = std::chrono::steady_clock::now();
  EXPECT_EQ(MessageOf([&] { device.EnviaString("^XA^XZ"); }), QStringLiteral("<no exception>"));
  EXPECT_GT(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(100));
  EXPECT_EQ(falso->naFila, std::deque<int>{0});
  EXPECT_EQ(falso->descartes, 0);
  device.Desativar();
}

// A time-out of 0 takes what the port takes at once: a port that takes
// nothing fails after its ten tries, none of which waits.
TEST_F(VelDeviceSerialTest, ATimeOutOfZeroNeverWaitsForThePort) {
  usarFalso();
  device.SetTimeOutMilissegundos(0);
  device.Ativar();
  falso->cheia = true;
  EXPECT_EQ(MessageOf([&] { device.EnviaString("^XA^XZ"); }), QStringLiteral("Erro ao enviar dados para a porta: COM7"));
  EXPECT_EQ(falso->esperas, std::vector<int>(10, 0));
  device.Desativar();
}

// On a pseudo-terminal the queue the port reports is always empty: the bytes
// its other side has not read wait in that side's buffer, which the port's
// own count leaves out, unlike a serial port's driver. A send whose other
// side never reads still ends at once there, and the bytes wait for a reader.
TEST_F(VelDeviceSerialTest, APseudoTerminalCountsNoOutputQueue) {
  ParPty pty;
  ASSERT_TRUE(pty.Pronto());
  device.SetPorta(pty.Porta());
  device.SetTimeOutMilissegundos(20000);
  device.Ativar();
  const QByteArray etiqueta = "^XA^FDetiqueta^FS^XZ";
  const auto inicio = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i)
    device.EnviaString(etiqueta);
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(10));
  device.Desativar();

  // The port's side, as the system reports it, while the labels wait unread
  // (handed over to the other side's buffer by the system on its own time).
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (pty.NaoLidos() < 5 * etiqueta.size() && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  TVelSerialSistema sistema;
  const int escravo = sistema.Abrir(QFile::encodeName(pty.Escravo()));
  ASSERT_GE(escravo, 0);
  int naFila = -1;
  EXPECT_EQ(sistema.PendentesSaida(escravo, naFila), 0);
  sistema.Fechar(escravo);
  EXPECT_EQ(naFila, 0);
  EXPECT_EQ(pty.NaoLidos(), 5 * etiqueta.size());
  EXPECT_EQ(pty.Ler(5 * etiqueta.size()), etiqueta.repeated(5));
}

// Once the program's stop has begun, the port's waits end by its deadline
// whatever the device's time-out: a port that takes nothing fails its job
// soon after the deadline, and so does one that takes the bytes and never
// sends them. (A stop is the process's: this case runs in its own process.)
TEST_F(VelDeviceSerialTest, TheStopsDeadlineCutsThePortsWaits) {
  usarFalso();
  device.SetTimeOutMilissegundos(20000);
  device.Ativar();
  const auto inicio = std::chrono::steady_clock::now();
  VelIniciarParada(inicio + std::chrono::milliseconds(300));
  // Ten writes that take nothing, each waiting its 20 s but for the stop.
  falso->cheia = true;
  EXPECT_EQ(MessageOf([&] { device.EnviaString("^XA^XZ"); }), QStringLiteral("Erro ao enviar dados para a porta: COM7"));
  EXPECT_GE(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(300));
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(10));
  // Taken, then never sent.
  falso->cheia = false;
  falso->naFila = {6};
  const auto envio = std::chrono::steady_clock::now();
  EXPECT_EQ(MessageOf([&] { device.EnviaString("^XA^XZ"); }), QStringLiteral("Erro gravando em: COM7 "));
  EXPECT_LT(std::chrono::steady_clock::now() - envio, std::chrono::seconds(10));
  device.Desativar();
}

// A stop that begins while the port takes nothing ends the wait by the
// stop's deadline, well before the device's time-out (5 s here), and the
// job fails. (A stop is the process's: this case runs in its own process.)
TEST_F(VelDeviceSerialTest, AStopThatBeginsWhileThePortWaitsEndsTheWaitByItsDeadline) {
  usarFalso();
  device.SetTimeOutMilissegundos(5000);
  device.Ativar();
  falso->cheia = true;
  QString mensagem;
  std::chrono::steady_clock::time_point fim;
  std::thread envio([&] {
    mensagem = MessageOf([&] { device.EnviaString("^XA^XZ"); });
    fim = std::chrono::steady_clock::now();
  });
  // The write waits for the port.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto inicio = std::chrono::steady_clock::now();
  VelIniciarParada(inicio + std::chrono::milliseconds(300));
  envio.join();
  EXPECT_EQ(mensagem, QStringLiteral("Erro ao enviar dados para a porta: COM7"));
  EXPECT_GE(fim - inicio, std::chrono::milliseconds(300));
  EXPECT_LT(fim - inicio, std::chrono::seconds(2));
  device.Desativar();
}

// A stop that begins while the driver waits for the handshake line, or
// pauses between two chunks, ends the wait by the stop's deadline, well
// before its own limit (5 s here): the line reads as off. (A stop is the
// process's: this case runs in its own process.)
TEST_F(VelDeviceSerialTest, AStopThatBeginsWhileTheLineOrAPauseIsAwaitedEndsItByItsDeadline) {
  usarFalso();
  device.SetHandShake(hsRTS_CTS);
  device.Ativar();
  TVelDevice pausado;
  pausado.Serial()->SetSistema(std::make_shared<SistemaFalso>());
  pausado.SetPorta(QStringLiteral("COM8"));
  pausado.SetSendBytesCount(3);
  pausado.SetSendBytesInterval(5000);
  pausado.Ativar();
  bool emLinha = true;
  for (const auto duracao : DuracoesAposParada({[&] { emLinha = driver().EmLinha(5000); },
                                                [&] { pausado.EnviaString("^XA^XZ"); }}))
    EsperaTerminouPelaParada(duracao);
  EXPECT_FALSE(emLinha);
  pausado.Desativar();
  device.Desativar();
}

} // namespace
