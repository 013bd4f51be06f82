#include "VelDeviceTCP.h"

#include "VelDevice.h"
#include "VelUtilCompatibilidade.h"

#include <algorithm>
#include <climits>
#include <thread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QByteArray ansi(const QString& Text) { return TextToCodePage(Text, CP_ACP); }

constexpr int kPortaPadrao = 9100;
constexpr int kMaxTextoPorta = 255;
constexpr int kMaxNumeroPorta = 5;
// Pieces of a bandwidth-limited write: a twentieth of a second's worth.
constexpr int kFatiasPorSegundo = 20;
constexpr int kTamanhoLeitura = 65536;

// poll on one descriptor, restarted when a signal interrupts it; the revents,
// 0 on time-out, -1 with errno on failure.
int esperar(int ASocket, short AEventos, int AMilissegundos) {
  for (;;) {
    pollfd pfd{ASocket, AEventos, 0};
    const int r = ::poll(&pfd, 1, AMilissegundos);
    if (r < 0 && errno == EINTR)
      continue;
    return r <= 0 ? r : pfd.revents;
  }
}

} // namespace

// ---- TVelBlockStream ----

TVelBlockStream::Relogio::time_point TVelBlockStream::limiteDe(int AMilissegundos) {
  return Relogio::now() + std::chrono::milliseconds(std::max(AMilissegundos, 0));
}

int TVelBlockStream::restante(Relogio::time_point ALimite) {
  if (ALimite == Relogio::time_point::max())
    return -1;
  const auto falta = std::chrono::ceil<std::chrono::milliseconds>(ALimite - Relogio::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(falta.count(), 0, INT_MAX));
}

void TVelBlockStream::limparErro() {
  FLastError = 0;
  FLastErrorDesc.clear();
}

void TVelBlockStream::anotar(int ACodigo) {
  FLastError = ACodigo;
  FLastErrorDesc = QString::fromUtf8(strerrordesc_np(ACodigo));
}

void TVelBlockStream::falha(int ACodigo, const QString& ADescricao) {
  FLastError = ACodigo;
  FLastErrorDesc = ADescricao;
  if (FRaiseExcept)
    lancar(ACodigo, ADescricao);
}

void TVelBlockStream::falhaDoSistema(int ACodigo) { falha(ACodigo, QString::fromUtf8(strerrordesc_np(ACodigo))); }

qsizetype TVelBlockStream::fatiaDeEnvio(qsizetype ATamanho) const {
  return FMaxSendBandwidth > 0 ? std::min<qsizetype>(ATamanho, std::max(1, FMaxSendBandwidth / kFatiasPorSegundo))
                               : ATamanho;
}

void TVelBlockStream::limitarBanda(qsizetype ABytes) {
  if (FMaxSendBandwidth <= 0)
    return;
  const Relogio::time_point agora = Relogio::now();
  if (FProximoEnvio > agora)
    std::this_thread::sleep_until(FProximoEnvio);
  FProximoEnvio = std::max(FProximoEnvio, agora) +
                  std::chrono::duration_cast<Relogio::duration>(std::chrono::nanoseconds(
                      static_cast<qint64>(ABytes) * 1000000000LL / FMaxSendBandwidth));
}

QByteArray TVelBlockStream::RecvBufferStr(int ACount, int ATimeOut) {
  if (!exigirAberto() || ACount <= 0)
    return QByteArray();
  const Relogio::time_point limite = limiteDe(ATimeOut);
  while (FEntrada.size() < ACount)
    if (!receber(limite))
      return QByteArray();
  const QByteArray result = FEntrada.left(ACount);
  FEntrada.remove(0, ACount);
  return result;
}

QByteArray TVelBlockStream::RecvTerminated(int ATimeOut, const QByteArray& ATerminator) {
  if (ATerminator.isEmpty())
    return RecvPacket(ATimeOut);
  if (!exigirAberto())
    return QByteArray();
  const Relogio::time_point limite = limiteDe(ATimeOut);
  qsizetype fim;
  while ((fim = FEntrada.indexOf(ATerminator)) < 0)
    if (!receber(limite))
      return QByteArray();
  const QByteArray result = FEntrada.left(fim);
  FEntrada.remove(0, fim + ATerminator.size());
  return result;
}

QByteArray TVelBlockStream::RecvPacket(int ATimeOut) {
  if (!exigirAberto())
    return QByteArray();
  if (FEntrada.isEmpty() && !receber(limiteDe(ATimeOut)))
    return QByteArray();
  QByteArray result;
  result.swap(FEntrada);
  return result;
}

quint8 TVelBlockStream::RecvByte(int ATimeOut) {
  const QByteArray lido = RecvBufferStr(1, ATimeOut);
  return lido.isEmpty() ? 0 : static_cast<quint8>(lido.at(0));
}

// ---- TVelTCPBlockSocket ----

TVelTCPBlockSocket::~TVelTCPBlockSocket() {
  if (FSocket >= 0)
    ::close(FSocket);
}

void TVelTCPBlockSocket::lancar(int ACodigo, const QString& ADescricao) const {
  throw ESocketError(ACodigo, QStringLiteral("Erro de socket %1 (%2) em %3").arg(ACodigo).arg(ADescricao, FDestino));
}

bool TVelTCPBlockSocket::exigirAberto() {
  limparErro();
  if (FSocket >= 0)
    return true;
  falhaDoSistema(ENOTCONN);
  return false;
}

void TVelTCPBlockSocket::Connect(const QString& AHost, const QString& APort) {
  CloseSocket();
  FDestino = (AHost.contains(u':') ? u'[' + AHost + u']' : AHost) + u':' + APort;
  const Relogio::time_point limite =
      FConnectionTimeout > 0 ? limiteDe(FConnectionTimeout) : Relogio::time_point::max();

  addrinfo dicas{};
  dicas.ai_family = AF_UNSPEC;
  dicas.ai_socktype = SOCK_STREAM;
  addrinfo* enderecos = nullptr;
  const QByteArray host = AHost.toUtf8();
  const QByteArray porta = APort.toUtf8();
  const int resolucao = ::getaddrinfo(host.constData(), porta.constData(), &dicas, &enderecos);
  if (resolucao == EAI_SYSTEM) {
    falhaDoSistema(errno);
    return;
  }
  if (resolucao != 0) {
    falha(resolucao, QString::fromUtf8(gai_strerror(resolucao)));
    return;
  }

  int erro = ETIMEDOUT;
  bool conectado = false;
  for (const addrinfo* endereco = enderecos; endereco != nullptr && !conectado; endereco = endereco->ai_next) {
    conectado = conectarEndereco(*endereco, limite, erro);
    if (erro == ETIMEDOUT)
      break;
  }
  ::freeaddrinfo(enderecos);
  if (!conectado)
    falhaDoSistema(erro);
}

// Connects one address without blocking past ALimite; on failure AErro holds
// the reason and no socket is left open.
bool TVelTCPBlockSocket::conectarEndereco(const addrinfo& AEndereco, Relogio::time_point ALimite, int& AErro) {
  const int s = ::socket(AEndereco.ai_family, AEndereco.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                         AEndereco.ai_protocol);
  if (s < 0) {
    AErro = errno;
    return false;
  }
  AErro = 0;
  if (::connect(s, AEndereco.ai_addr, AEndereco.ai_addrlen) < 0) {
    if (errno != EINPROGRESS) {
      AErro = errno;
    } else {
      const int eventos = esperar(s, POLLOUT, restante(ALimite));
      socklen_t tamanho = sizeof(AErro);
      if (eventos == 0)
        AErro = ETIMEDOUT;
      else if (eventos < 0)
        AErro = errno;
      else if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &AErro, &tamanho) < 0)
        AErro = errno;
    }
  }
  // The connection is made: from now on writes block, and reads wait only
  // as long as their own time-outs allow.
  if (AErro == 0 && ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) & ~O_NONBLOCK) < 0)
    AErro = errno;
  if (AErro != 0) {
    ::close(s);
    return false;
  }
  FSocket = s;
  reiniciarBanda();
  return true;
}

void TVelTCPBlockSocket::CloseSocket() {
  limparErro();
  FEntrada.clear();
  if (FSocket < 0)
    return;
  const int r = ::close(FSocket);
  FSocket = -1;
  if (r < 0 && errno != EINTR)
    falhaDoSistema(errno);
}

void TVelTCPBlockSocket::SendString(const QByteArray& AData) {
  if (!exigirAberto())
    return;
  for (qsizetype posicao = 0; posicao < AData.size();) {
    const qsizetype tamanho = fatiaDeEnvio(AData.size() - posicao);
    limitarBanda(tamanho);
    if (!gravar(AData.constData() + posicao, tamanho))
      return;
    posicao += tamanho;
  }
}

void TVelTCPBlockSocket::SendByte(quint8 AByte) { SendString(QByteArray(1, static_cast<char>(AByte))); }

bool TVelTCPBlockSocket::gravar(const char* ADados, qsizetype ATamanho) {
  while (ATamanho > 0) {
    // A printer that stops reading (out of paper, jammed) would otherwise
    // hold the job, and its port, for good.
    if (FConnectionTimeout > 0) {
      const int eventos = esperar(FSocket, POLLOUT, FConnectionTimeout);
      if (eventos <= 0) {
        falhaDoSistema(eventos == 0 ? ETIMEDOUT : errno);
        return false;
      }
    }
    const ssize_t enviados =
        ::send(FSocket, ADados, static_cast<size_t>(ATamanho), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (enviados < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
      continue;
    if (enviados < 0) {
      falhaDoSistema(errno);
      return false;
    }
    ADados += enviados;
    ATamanho -= enviados;
  }
  return true;
}

bool TVelTCPBlockSocket::receber(Relogio::time_point ALimite) {
  const int eventos = esperar(FSocket, POLLIN, restante(ALimite));
  if (eventos <= 0) {
    falhaDoSistema(eventos == 0 ? ETIMEDOUT : errno);
    return false;
  }
  char buffer[kTamanhoLeitura];
  ssize_t lidos;
  do
    lidos = ::recv(FSocket, buffer, sizeof(buffer), MSG_DONTWAIT);
  while (lidos < 0 && errno == EINTR);
  // Nothing read from a readable socket: the other side has closed it.
  if (lidos <= 0) {
    falhaDoSistema(lidos < 0 ? errno : ECONNRESET);
    return false;
  }
  FEntrada.append(buffer, lidos);
  return true;
}

void TVelTCPBlockSocket::Purge() {
  if (!exigirAberto())
    return;
  FEntrada.clear();
  char buffer[kTamanhoLeitura];
  ssize_t lidos;
  do
    lidos = ::recv(FSocket, buffer, sizeof(buffer), MSG_DONTWAIT);
  while (lidos > 0 || (lidos < 0 && errno == EINTR));
}

int TVelTCPBlockSocket::WaitingDataEx() {
  if (!exigirAberto())
    return 0;
  int pendentes = 0;
  if (::ioctl(FSocket, FIONREAD, &pendentes) < 0) {
    falhaDoSistema(errno);
    return 0;
  }
  return static_cast<int>(std::min<qsizetype>(FEntrada.size() + pendentes, INT_MAX));
}

// ---- TVelDeviceTCP ----

TVelDeviceTCP::TVelDeviceTCP(QObject* AOwner) : TVelDeviceClass(AOwner) {}

QString TVelDeviceTCP::ClassName() const { return QStringLiteral("TVelDeviceTCP"); }

int TVelDeviceTCP::GetMaxSendBandwidth() { return fsSocket.MaxSendBandwidth(); }

void TVelDeviceTCP::SetMaxSendBandwidth(int Value) { fsSocket.SetMaxSendBandwidth(Value); }

int TVelDeviceTCP::GetTimeOutMilissegundos() { return fsSocket.ConnectionTimeout(); }

void TVelDeviceTCP::SetTimeOutMilissegundos(int Value) { fsSocket.SetConnectionTimeout(Value); }

void TVelDeviceTCP::Conectar(const QString& APorta, int ATimeOutMilissegundos) {
  TVelDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
  const QString resto = APorta.mid(4, kMaxTextoPorta);
  // An IPv6 address needs its brackets: its own colons would split it.
  const qsizetype fecha = resto.startsWith(u'[') ? resto.indexOf(u']') : -1;
  qsizetype separador = resto.indexOf(u':', std::max<qsizetype>(fecha, 0));
  if (separador < 0)
    separador = resto.size();
  fsPorta = resto.mid(separador + 1, kMaxNumeroPorta);
  if (fsPorta.isEmpty())
    fsPorta = QString::number(kPortaPadrao);
  fsIP = fecha > 0 && fecha + 1 == separador ? resto.mid(1, fecha - 1) : resto.left(separador);

  Desconectar(true);
  GravaLog("  IP:" + ansi(fsIP) + ", Porta:" + ansi(fsPorta) + ")");
  fsSocket.SetConnectionTimeout(ATimeOutMilissegundos);
  RepassarFalha<ESocketError>(*this, [&] { fsSocket.Connect(fsIP, fsPorta); });
  Limpar();
}

void TVelDeviceTCP::Desconectar(bool IgnorarErros) {
  TVelDeviceClass::Desconectar(IgnorarErros);
  fsSocket.SetRaiseExcept(!IgnorarErros);
  try {
    RepassarFalha<ESocketError>(*this, [&] { fsSocket.CloseSocket(); });
  } catch (...) {
    fsSocket.SetRaiseExcept(true);
    throw;
  }
  fsSocket.SetRaiseExcept(true);
}

int TVelDeviceTCP::BytesParaLer() {
  return RepassarFalha<ESocketError>(*this, [&] { return fsSocket.WaitingDataEx(); });
}

void TVelDeviceTCP::EnviaString(const QByteArray& AString) {
  GravaLog("  TVelDeviceTCP.EnviaString");
  const qsizetype tamanho = AString.size();
  const qsizetype pedaco = Owner()->SendBytesCount() > 0 ? Owner()->SendBytesCount() : tamanho;
  const int intervalo = Owner()->SendBytesInterval();
  for (qsizetype posicao = 0; posicao < tamanho; posicao += pedaco) {
    GravaLog("  BytesToSend:" + QByteArray::number(pedaco));
    RepassarFalha<ESocketError>(*this, [&] { fsSocket.SendString(AString.mid(posicao, pedaco)); });
    if (intervalo > 0) {
      GravaLog("  Sleep(" + QByteArray::number(intervalo) + ")");
      std::this_thread::sleep_for(std::chrono::milliseconds(intervalo));
    }
  }
}

void TVelDeviceTCP::EnviaByte(quint8 AByte) {
  RepassarFalha<ESocketError>(*this, [&] { fsSocket.SendByte(AByte); });
}

QByteArray TVelDeviceTCP::LeString(int ATimeOutMilissegundos, int NumBytes, const QByteArray& Terminador) {
  return RepassarFalha<ESocketError>(*this, [&] {
    if (NumBytes >= 1)
      return fsSocket.RecvBufferStr(NumBytes, ATimeOutMilissegundos);
    return fsSocket.RecvTerminated(ATimeOutMilissegundos, Terminador);
  });
}

quint8 TVelDeviceTCP::LeByte(int ATimeOutMilissegundos) {
  return RepassarFalha<ESocketError>(*this, [&] { return fsSocket.RecvByte(ATimeOutMilissegundos); });
}

void TVelDeviceTCP::Limpar() {
  RepassarFalha<ESocketError>(*this, [&] { fsSocket.Purge(); });
}
