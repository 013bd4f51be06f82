#include "VelDeviceSerial.h"

#include "VelDevice.h"
#include "VelUtilCompatibilidade.h"
#include "VelUtilStrings.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

// The kernel's own terminal structure (termios2) sets any speed; glibc's
// <termios.h> cannot be included beside it.
#include <asm/termbits.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

QByteArray ansi(const QString& Text) { return TextToCodePage(Text, CP_ACP); }

const char* const kNomesParity[] = {"pNone", "pOdd", "pEven", "pMark", "pSpace"};
const char* const kNomesStop[] = {"s1", "s1eMeio", "s2"};
const char* const kNomesHandShake[] = {"hsNenhum", "hsXON_XOFF", "hsRTS_CTS", "hsDTR_DSR"};

// The parity character the port takes for each TVelSerialParity.
const char kCaracteresParity[] = {'N', 'O', 'E', 'M', 'S'};
// The stop-bits code the port takes for each TVelSerialStop, and its text.
const int kCodigosStop[] = {0, 1, 2};
const char* const kTextosStop[] = {"1", "1,5", "2"};
// How the parameter text names each TVelHandShake.
const char* const kTextosHandShake[] = {"", "XON/XOFF", "RTS/CTS", "DTR/DSR"};

constexpr int kBaudPadrao = 9600;
constexpr int kDataPadrao = 8;
constexpr int kBaudMinimo = 50;
constexpr int kBaudMaximo = 4000000;
constexpr int kDataMinimo = 5;
constexpr int kDataMaximo = 8;
constexpr int kMaxFalhas = 10;
constexpr int kIntervaloEmLinha = 10;
constexpr int kTamanhoLeitura = 4096;
// How far after its key a value of the parameter text is looked for.
constexpr int kMaxValorParametro = 200;

// The speeds with a code of their own; any other speed goes as BOTHER.
struct Velocidade {
  int baud;
  unsigned codigo;
};
const Velocidade kVelocidades[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

// The parity flags for each parity character.
struct Paridade {
  char caractere;
  unsigned flags;
};
const Paridade kParidades[] = {
    {'N', 0},
    {'O', PARENB | PARODD},
    {'E', PARENB},
    {'M', PARENB | PARODD | CMSPAR},
    {'S', PARENB | CMSPAR},
};

const unsigned kTamanhosPalavra[] = {CS5, CS6, CS7, CS8};

// Raw mode: bytes pass unchanged both ways, no echo, no line editing, no
// signals; a read returns as soon as one byte has come.
void modoCru(termios2& AModo) {
  AModo.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
  AModo.c_oflag &= ~OPOST;
  AModo.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  AModo.c_cflag |= CREAD | CLOCAL;
  AModo.c_cc[VMIN] = 1;
  AModo.c_cc[VTIME] = 0;
}

// Errors of a port search that mean "no port here": missing, without
// hardware, not allowed, and in use.
bool semPorta(int AErro) { return AErro == ENOENT || AErro == EIO || AErro == EACCES || AErro == EBUSY; }

} // namespace

QString enumName(TVelSerialParity Value) { return QString::fromLatin1(kNomesParity[static_cast<int>(Value)]); }

QString enumName(TVelSerialStop Value) { return QString::fromLatin1(kNomesStop[static_cast<int>(Value)]); }

QString enumName(TVelHandShake Value) { return QString::fromLatin1(kNomesHandShake[static_cast<int>(Value)]); }

// ---- TVelSerialSistema ----

int TVelSerialSistema::Abrir(const QByteArray& ACaminho) {
  return ::open(ACaminho.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

int TVelSerialSistema::Fechar(int AArquivo) { return ::close(AArquivo); }

int TVelSerialSistema::Exclusivo(int AArquivo) { return ::ioctl(AArquivo, TIOCEXCL); }

int TVelSerialSistema::Travar(int AArquivo) { return ::flock(AArquivo, LOCK_EX | LOCK_NB); }

int TVelSerialSistema::LerModo(int AArquivo, termios2& AModo) { return ::ioctl(AArquivo, TCGETS2, &AModo); }

int TVelSerialSistema::GravarModo(int AArquivo, const termios2& AModo) { return ::ioctl(AArquivo, TCSETS2, &AModo); }

int TVelSerialSistema::LigarLinhas(int AArquivo, int ALinhas) { return ::ioctl(AArquivo, TIOCMBIS, &ALinhas); }

int TVelSerialSistema::LerLinhas(int AArquivo, int& ALinhas) { return ::ioctl(AArquivo, TIOCMGET, &ALinhas); }

int TVelSerialSistema::Esperar(int AArquivo, short AEventos, int AMilissegundos) {
  for (;;) {
    pollfd pfd{AArquivo, AEventos, 0};
    const int r = ::poll(&pfd, 1, AMilissegundos);
    if (r < 0 && errno == EINTR)
      continue;
    return r <= 0 ? r : pfd.revents;
  }
}

ssize_t TVelSerialSistema::Gravar(int AArquivo, const char* ADados, size_t ATamanho) {
  return ::write(AArquivo, ADados, ATamanho);
}

ssize_t TVelSerialSistema::Ler(int AArquivo, char* ADados, size_t ATamanho) {
  return ::read(AArquivo, ADados, ATamanho);
}

int TVelSerialSistema::Pendentes(int AArquivo, int& AQuantidade) { return ::ioctl(AArquivo, FIONREAD, &AQuantidade); }

int TVelSerialSistema::Descartar(int AArquivo) { return ::ioctl(AArquivo, TCFLSH, TCIOFLUSH); }

// ---- TVelBlockSerial ----

TVelBlockSerial::TVelBlockSerial(std::shared_ptr<TVelSerialSistema> ASistema) {
  SetSistema(std::move(ASistema));
}

TVelBlockSerial::~TVelBlockSerial() {
  if (FArquivo >= 0)
    FSistema->Fechar(FArquivo);
}

void TVelBlockSerial::SetSistema(std::shared_ptr<TVelSerialSistema> ASistema) {
  FSistema = ASistema ? std::move(ASistema) : std::make_shared<TVelSerialSistema>();
}

void TVelBlockSerial::lancar(int ACodigo, const QString& ADescricao) const {
  throw ESerialError(ACodigo, QStringLiteral("Erro serial %1 (%2) em %3").arg(ACodigo).arg(ADescricao, FCaminho));
}

bool TVelBlockSerial::exigirAberto() {
  limparErro();
  if (FArquivo >= 0)
    return true;
  falhaDoSistema(EBADF);
  return false;
}

void TVelBlockSerial::status(TVelSerialStatus AReason, const QString& AValue) {
  if (FOnStatus)
    FOnStatus(this, AReason, AValue);
}

void TVelBlockSerial::Connect(const QString& ACaminho) {
  CloseSocket();
  FCaminho = ACaminho;
  const int arquivo = FSistema->Abrir(QFile::encodeName(ACaminho));
  if (arquivo < 0) {
    falhaDoSistema(errno);
    return;
  }
  // TIOCEXCL keeps other programs out, but not the superuser; the lock
  // keeps out everyone who asks for it, this program included.
  int erro = 0;
  termios2 modo{};
  if (FSistema->Exclusivo(arquivo) < 0 || FSistema->LerModo(arquivo, modo) < 0)
    erro = errno;
  else if (FSistema->Travar(arquivo) < 0)
    erro = errno == EWOULDBLOCK ? EBUSY : errno;
  else {
    modoCru(modo);
    if (FSistema->GravarModo(arquivo, modo) < 0)
      erro = errno;
  }
  if (erro != 0) {
    FSistema->Fechar(arquivo);
    falhaDoSistema(erro);
    return;
  }
  FArquivo = arquivo;
  FEntrada.clear();
  reiniciarBanda();
  status(TVelSerialStatus::ssConectado, FCaminho);
}

void TVelBlockSerial::CloseSocket() {
  limparErro();
  FEntrada.clear();
  if (FArquivo < 0)
    return;
  const int r = FSistema->Fechar(FArquivo);
  const int erro = errno;
  FArquivo = -1;
  status(TVelSerialStatus::ssFechado, FCaminho);
  if (r < 0 && erro != EINTR)
    falhaDoSistema(erro);
}

void TVelBlockSerial::Config(int ABaud, int AData, char AParity, int AStop, bool ASoftFlow, bool AHardFlow) {
  if (!exigirAberto())
    return;
  const auto paridade = std::find_if(std::begin(kParidades), std::end(kParidades),
                                     [&](const Paridade& p) { return p.caractere == AParity; });
  if (ABaud <= 0 || AData < kDataMinimo || AData > kDataMaximo || paridade == std::end(kParidades) || AStop < 0 ||
      AStop > 2) {
    falhaDoSistema(EINVAL);
    return;
  }
  termios2 modo{};
  if (FSistema->LerModo(FArquivo, modo) < 0) {
    falhaDoSistema(errno);
    return;
  }
  modoCru(modo);
  modo.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD | CIBAUD);
  modo.c_cflag |= kTamanhosPalavra[AData - kDataMinimo] | paridade->flags;
  if (paridade->flags != 0)
    modo.c_iflag |= INPCK;
  if (AStop != 0)
    modo.c_cflag |= CSTOPB;
  if (ASoftFlow)
    modo.c_iflag |= IXON | IXOFF;
  if (AHardFlow)
    modo.c_cflag |= CRTSCTS;
  const auto velocidade = std::find_if(std::begin(kVelocidades), std::end(kVelocidades),
                                       [&](const Velocidade& v) { return v.baud == ABaud; });
  modo.c_cflag |= velocidade != std::end(kVelocidades) ? velocidade->codigo : BOTHER;
  modo.c_ispeed = static_cast<speed_t>(ABaud);
  modo.c_ospeed = static_cast<speed_t>(ABaud);
  if (FSistema->GravarModo(FArquivo, modo) < 0)
    falhaDoSistema(errno);
}

void TVelBlockSerial::LigarRTS() {
  if (exigirAberto() && FSistema->LigarLinhas(FArquivo, TIOCM_RTS) < 0)
    falhaDoSistema(errno);
}

void TVelBlockSerial::LigarDTR() {
  if (exigirAberto() && FSistema->LigarLinhas(FArquivo, TIOCM_DTR) < 0)
    falhaDoSistema(errno);
}

bool TVelBlockSerial::CTS() { return linha(TIOCM_CTS); }

bool TVelBlockSerial::DSR() { return linha(TIOCM_DSR); }

bool TVelBlockSerial::linha(int ALinha) {
  int linhas = 0;
  if (!exigirAberto())
    return false;
  if (FSistema->LerLinhas(FArquivo, linhas) < 0) {
    falhaDoSistema(errno);
    return false;
  }
  return (linhas & ALinha) != 0;
}

int TVelBlockSerial::SendBuffer(const char* ABuffer, int ALength) {
  if (!exigirAberto() || ALength <= 0)
    return 0;
  const qsizetype tamanho = fatiaDeEnvio(ALength);
  limitarBanda(tamanho);
  const int eventos = FSistema->Esperar(FArquivo, POLLOUT, FDeadlockTimeout);
  if (eventos < 0) {
    falhaDoSistema(errno);
    return 0;
  }
  ssize_t gravados = 0;
  if (eventos != 0) {
    gravados = FSistema->Gravar(FArquivo, ABuffer, static_cast<size_t>(tamanho));
    if (gravados < 0 && errno != EAGAIN && errno != EINTR) {
      falhaDoSistema(errno);
      return 0;
    }
  }
  // The port took nothing in time: not an error of its own, the caller
  // decides how often to try again.
  if (gravados <= 0) {
    anotar(ETIMEDOUT);
    return 0;
  }
  status(TVelSerialStatus::ssGravados, QString::number(gravados));
  return static_cast<int>(gravados);
}

void TVelBlockSerial::SendByte(quint8 AByte) {
  const char byte = static_cast<char>(AByte);
  if (SendBuffer(&byte, 1) == 0 && LastError() == ETIMEDOUT)
    falhaDoSistema(ETIMEDOUT);
}

bool TVelBlockSerial::receber(Relogio::time_point ALimite) {
  for (;;) {
    const int eventos = FSistema->Esperar(FArquivo, POLLIN, restante(ALimite));
    if (eventos <= 0) {
      falhaDoSistema(eventos == 0 ? ETIMEDOUT : errno);
      return false;
    }
    char buffer[kTamanhoLeitura];
    const ssize_t lidos = FSistema->Ler(FArquivo, buffer, sizeof(buffer));
    if (lidos < 0 && (errno == EAGAIN || errno == EINTR))
      continue;
    // Nothing read from a readable terminal: it has hung up.
    if (lidos <= 0) {
      falhaDoSistema(lidos < 0 ? errno : EIO);
      return false;
    }
    FEntrada.append(buffer, lidos);
    status(TVelSerialStatus::ssLidos, QString::number(lidos));
    return true;
  }
}

void TVelBlockSerial::Purge() {
  if (!exigirAberto())
    return;
  FEntrada.clear();
  if (FSistema->Descartar(FArquivo) < 0)
    falhaDoSistema(errno);
}

int TVelBlockSerial::WaitingDataEx() {
  int pendentes = 0;
  if (!exigirAberto())
    return 0;
  if (FSistema->Pendentes(FArquivo, pendentes) < 0) {
    falhaDoSistema(errno);
    return 0;
  }
  return static_cast<int>(std::min<qsizetype>(FEntrada.size() + pendentes, INT_MAX));
}

// ---- TVelDeviceSerial ----

TVelDeviceSerial::TVelDeviceSerial(QObject* AOwner) : TVelDeviceClass(AOwner) {}

QString TVelDeviceSerial::ClassName() const { return QStringLiteral("TVelDeviceSerial"); }

int TVelDeviceSerial::GetMaxSendBandwidth() { return fsSerial.MaxSendBandwidth(); }

void TVelDeviceSerial::SetMaxSendBandwidth(int Value) { fsSerial.SetMaxSendBandwidth(Value); }

int TVelDeviceSerial::GetTimeOutMilissegundos() { return fsSerial.DeadlockTimeout(); }

void TVelDeviceSerial::SetTimeOutMilissegundos(int Value) { fsSerial.SetDeadlockTimeout(Value); }

void TVelDeviceSerial::Conectar(const QString& APorta, int ATimeOutMilissegundos) {
  TVelDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
  try {
    Desconectar(true);
    fsSerial.SetDeadlockTimeout(ATimeOutMilissegundos);
    fsSerial.Connect(ResolverAlvoPorta(APorta, TVelDeviceType::dtSerial).Arquivo);
    ConfigurarSerial();
    Limpar();
  } catch (const ESerialError& e) {
    const QString mensagem =
        fsSerial.LastError() == ENOENT ? QStringLiteral("Porta %1 não encontrada").arg(APorta) : e.Message();
    Desconectar(true);
    DoException(Exception(mensagem));
  } catch (const Exception& e) {
    DoException(Exception(ExceptionText(e)));
  }
}

void TVelDeviceSerial::Desconectar(bool IgnorarErros) {
  TVelDeviceClass::Desconectar(IgnorarErros);
  if (!fsSerial.InstanceActive())
    return;
  fsSerial.SetRaiseExcept(!IgnorarErros);
  try {
    RepassarFalha<ESerialError>(*this, [&] { fsSerial.CloseSocket(); });
  } catch (...) {
    fsSerial.SetRaiseExcept(true);
    throw;
  }
  fsSerial.SetRaiseExcept(true);
}

bool TVelDeviceSerial::EmLinha(int ATimeOutMilissegundos) {
  if (!fsSerial.InstanceActive())
    return false;
  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeOutMilissegundos);
  return RepassarFalha<ESerialError>(*this, [&] {
    for (;;) {
      switch (fsHandShake) {
      case TVelHandShake::hsRTS_CTS:
        if (fsSerial.CTS())
          return true;
        break;
      case TVelHandShake::hsDTR_DSR:
        if (fsSerial.DSR())
          return true;
        break;
      default:
        return true;
      }
      if (std::chrono::steady_clock::now() >= limite)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(kIntervaloEmLinha));
    }
  });
}

int TVelDeviceSerial::BytesParaLer() {
  return RepassarFalha<ESerialError>(*this, [&] { return fsSerial.WaitingDataEx(); });
}

void TVelDeviceSerial::EnviaString(const QByteArray& AString) {
  GravaLog("  TVelDeviceSerial.EnviaString");
  const qsizetype tamanho = AString.size();
  qsizetype posicao = 0;
  int falhas = 0;
  while (posicao < tamanho && falhas < kMaxFalhas) {
    const qsizetype pedaco = Owner()->SendBytesCount() > 0 ? Owner()->SendBytesCount() : tamanho;
    GravaLog("  BytesToSend:" + QByteArray::number(pedaco));
    const int parte = static_cast<int>(std::min<qsizetype>({pedaco, tamanho - posicao, INT_MAX}));
    const int enviados =
        RepassarFalha<ESerialError>(*this, [&] { return fsSerial.SendBuffer(AString.constData() + posicao, parte); });
    if (enviados > 0) {
      falhas = 0;
    } else {
      ++falhas;
      GravaLog("  FailCount:" + QByteArray::number(falhas));
    }
    const int intervalo = Owner()->SendBytesInterval();
    if (intervalo > 0) {
      GravaLog("  Sleep(" + QByteArray::number(intervalo) + ")");
      std::this_thread::sleep_for(std::chrono::milliseconds(intervalo));
    }
    posicao += enviados;
  }
  if (falhas >= kMaxFalhas)
    DoException(Exception(QStringLiteral("Erro ao enviar dados para a porta: %1").arg(Porta())));
}

void TVelDeviceSerial::EnviaByte(quint8 AByte) {
  RepassarFalha<ESerialError>(*this, [&] { fsSerial.SendByte(AByte); });
}

QByteArray TVelDeviceSerial::LeString(int ATimeOutMilissegundos, int NumBytes, const QByteArray& Terminador) {
  return RepassarFalha<ESerialError>(*this, [&] {
    if (NumBytes >= 1)
      return fsSerial.RecvBufferStr(NumBytes, ATimeOutMilissegundos);
    return fsSerial.RecvTerminated(ATimeOutMilissegundos, Terminador);
  });
}

quint8 TVelDeviceSerial::LeByte(int ATimeOutMilissegundos) {
  return RepassarFalha<ESerialError>(*this, [&] { return fsSerial.RecvByte(ATimeOutMilissegundos); });
}

void TVelDeviceSerial::Limpar() {
  RepassarFalha<ESerialError>(*this, [&] { fsSerial.Purge(); });
}

void TVelDeviceSerial::ValoresPadroes() {
  fsHardFlow = false;
  fsSoftFlow = false;
  fsHandShake = TVelHandShake::hsNenhum;
  fsParity = kCaracteresParity[static_cast<int>(TVelSerialParity::pNone)];
  fsData = kDataPadrao;
  fsBaud = kBaudPadrao;
  fsStop = kCodigosStop[static_cast<int>(TVelSerialStop::s1)];
}

void TVelDeviceSerial::ConfigurarSerial() {
  if (!fsSerial.InstanceActive())
    return;
  GravaLog("  ConfigurarSerial");
  RepassarFalha<ESerialError>(*this, [&] {
    fsSerial.Config(fsBaud, fsData, fsParity, fsStop, fsSoftFlow, fsHardFlow);
    if (fsHandShake == TVelHandShake::hsRTS_CTS) {
      GravaLog("  Serial.RTS");
      fsSerial.LigarRTS();
    } else if (fsHandShake == TVelHandShake::hsDTR_DSR) {
      GravaLog("  Serial.DTR");
      fsSerial.LigarDTR();
    }
  });
}

QString TVelDeviceSerial::ParametrosSerial(bool ApenasExcecoes) {
  const bool todos = !ApenasExcecoes;
  QString result;
  if (todos || fsBaud != kBaudPadrao)
    result += QStringLiteral(" BAUD=") + QString::number(fsBaud);
  if (todos || fsData != kDataPadrao)
    result += QStringLiteral(" DATA=") + QString::number(fsData);
  if (todos || Parity() != TVelSerialParity::pNone)
    result += QStringLiteral(" PARITY=") + QChar::fromLatin1(fsParity);
  if (todos || Stop() != TVelSerialStop::s1)
    result += QStringLiteral(" STOP=") + QString::fromLatin1(kTextosStop[static_cast<int>(Stop())]);
  if (todos || fsHandShake != TVelHandShake::hsNenhum)
    result += QStringLiteral(" HANDSHAKE=") + QString::fromLatin1(kTextosHandShake[static_cast<int>(fsHandShake)]);
  if (fsHardFlow)
    result += QStringLiteral(" HARDFLOW");
  if (fsSoftFlow)
    result += QStringLiteral(" SOFTFLOW");
  const int maxBandwidth = Owner()->MaxBandwidth();
  if (todos || maxBandwidth > 0)
    result += QStringLiteral(" MAXBANDWIDTH=") + QString::number(maxBandwidth);
  if (todos || Owner()->SendBytesCount() > 0)
    result += QStringLiteral(" SENDBYTESCOUNT=") + QString::number(Owner()->SendBytesCount());
  if (todos || Owner()->SendBytesInterval() > 0)
    result += QStringLiteral(" SENDBYTESINTERVAL=") + QString::number(Owner()->SendBytesInterval());
  result = result.trimmed();
  GravaLog("  DeviceToString: " + ansi(result));
  return result;
}

void TVelDeviceSerial::SetParamsString(const QString& Value) {
  GravaLog("SetParamsString(" + ansi(Value) + ")");
  ValoresPadroes();
  const QString texto = UpperCaseSameLength(Value).trimmed();

  // The value after the first occurrence of AChave: "KEY=v", "KEY v" and
  // "KEYv" all give v; empty when the key is missing.
  const auto valor = [&](const QString& AChave) {
    const qsizetype p = texto.indexOf(AChave);
    if (p < 0)
      return QString();
    QString resto = texto.mid(p + AChave.size(), kMaxValorParametro).trimmed();
    if (resto.startsWith(u'='))
      resto = resto.mid(1).trimmed();
    return resto.left(resto.indexOf(u' ')).trimmed();
  };
  const auto inteiro = [&](const QString& AChave, int APadrao) {
    bool ok = false;
    const int numero = valor(AChave).toInt(&ok);
    return ok ? numero : APadrao;
  };

  SetBaud(inteiro(QStringLiteral("BAUD"), fsBaud));
  const QString parity = valor(QStringLiteral("PARITY"));
  if (!parity.isEmpty() && QStringLiteral("EMNOS").contains(parity.at(0)))
    fsParity = parity.at(0).toLatin1();
  SetData(inteiro(QStringLiteral("DATA"), fsData));
  const QString stop = valor(QStringLiteral("STOP"));
  for (int s = 0; s < static_cast<int>(std::size(kTextosStop)); ++s)
    if (stop == QLatin1String(kTextosStop[s]))
      SetStop(static_cast<TVelSerialStop>(s));
  SetHardFlow(texto.contains(QStringLiteral("HARDFLOW")));
  SetSoftFlow(texto.contains(QStringLiteral("SOFTFLOW")));
  const QString handShake = valor(QStringLiteral("HANDSHAKE"));
  for (int h = 1; h < static_cast<int>(std::size(kTextosHandShake)); ++h)
    if (handShake == QLatin1String(kTextosHandShake[h]))
      SetHandShake(static_cast<TVelHandShake>(h));
  Owner()->SetMaxBandwidth(inteiro(QStringLiteral("MAXBANDWIDTH"), Owner()->MaxBandwidth()));
  Owner()->SetSendBytesCount(inteiro(QStringLiteral("SENDBYTESCOUNT"), Owner()->SendBytesCount()));
  Owner()->SetSendBytesInterval(inteiro(QStringLiteral("SENDBYTESINTERVAL"), Owner()->SendBytesInterval()));
}

void TVelDeviceSerial::AcharPortasSeriais(QStringList& AStringList, int UltimaPorta) {
  GravaLog("AcharPortasSeriais(" + QByteArray::number(UltimaPorta) + ")");
  TVelBlockSerial porta(fsSerial.Sistema());
  porta.SetRaiseExcept(false);
  for (int n = 1; n <= UltimaPorta; ++n) {
    const QString nome = QStringLiteral("COM%1").arg(n);
    try {
      porta.Connect(ResolverAlvoPorta(nome, TVelDeviceType::dtSerial).Arquivo);
      if (!semPorta(porta.LastError()))
        AStringList.append(nome);
      porta.CloseSocket();
    } catch (const std::exception&) {
      // A port that fails in any other way is simply not listed.
    }
  }
}

void TVelDeviceSerial::SetBaud(int Value) {
  if (Value == fsBaud)
    return;
  GravaLog("SetBaud(" + QByteArray::number(Value) + ")");
  if (Value < kBaudMinimo || Value > kBaudMaximo)
    DoException(Exception(QStringLiteral("Valor deve estar na faixa de 50 a 4000000.\n"
                                         "Normalmente os equipamentos Seriais utilizam: 9600")));
  fsBaud = Value;
  ConfigurarSerial();
}

void TVelDeviceSerial::SetData(int Value) {
  if (Value == fsData)
    return;
  GravaLog("SetData(" + QByteArray::number(Value) + ")");
  if (Value < kDataMinimo || Value > kDataMaximo)
    DoException(Exception(QStringLiteral("Valor deve estar na faixa de 5 a 8.\n"
                                         "Normalmente os equipamentos Seriais utilizam: 7 ou 8")));
  fsData = Value;
  ConfigurarSerial();
}

TVelSerialParity TVelDeviceSerial::Parity() const {
  const char* fim = std::end(kCaracteresParity);
  const char* achado = std::find(std::begin(kCaracteresParity), fim, fsParity);
  return achado == fim ? TVelSerialParity::pNone
                       : static_cast<TVelSerialParity>(achado - std::begin(kCaracteresParity));
}

void TVelDeviceSerial::SetParity(TVelSerialParity Value) {
  if (Value == Parity())
    return;
  GravaLog("SetParity(" + ansi(enumName(Value)) + ")");
  fsParity = kCaracteresParity[static_cast<int>(Value)];
  ConfigurarSerial();
}

TVelSerialStop TVelDeviceSerial::Stop() const {
  return fsStop == 1 ? TVelSerialStop::s1eMeio : fsStop == 2 ? TVelSerialStop::s2 : TVelSerialStop::s1;
}

void TVelDeviceSerial::SetStop(TVelSerialStop Value) {
  if (Value == Stop())
    return;
  GravaLog("SetStop(" + ansi(enumName(Value)) + ")");
  fsStop = kCodigosStop[static_cast<int>(Value)];
  ConfigurarSerial();
}

void TVelDeviceSerial::SetHandShake(TVelHandShake Value) {
  GravaLog("SetHandShake(" + ansi(enumName(Value)) + ")");
  fsHardFlow = Value == TVelHandShake::hsRTS_CTS;
  fsSoftFlow = Value == TVelHandShake::hsXON_XOFF;
  fsHandShake = Value;
  ConfigurarSerial();
}

void TVelDeviceSerial::SetHardFlow(bool Value) {
  GravaLog(QByteArray("SetHardFlow(") + (Value ? "True" : "False") + ")");
  if (Value)
    SetHandShake(TVelHandShake::hsRTS_CTS);
  else if (fsHandShake == TVelHandShake::hsRTS_CTS)
    SetHandShake(TVelHandShake::hsNenhum);
}

void TVelDeviceSerial::SetSoftFlow(bool Value) {
  GravaLog(QByteArray("SetSoftFlow(") + (Value ? "True" : "False") + ")");
  if (Value)
    SetHandShake(TVelHandShake::hsXON_XOFF);
  else if (fsHandShake == TVelHandShake::hsXON_XOFF)
    SetHandShake(TVelHandShake::hsNenhum);
}
