#include "VelTcpSocket.h"

#include "VelParada.h"

#include <algorithm>
#include <climits>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kTamanhoLeitura = 65536;

// poll on one descriptor until ALimite (once, without waiting, for a limit
// already past), or the program's stop's deadline when that comes first,
// even should the stop begin meanwhile; restarted when a signal interrupts
// it. The revents, 0 on time-out, -1 with errno on failure.
int esperar(int ASocket, short AEventos, std::chrono::steady_clock::time_point ALimite) {
  return VelEsperarPorta(ALimite, [&](int AMilissegundos) {
    for (;;) {
      pollfd pfd{ASocket, AEventos, 0};
      const int r = ::poll(&pfd, 1, AMilissegundos);
      if (r < 0 && errno == EINTR)
        continue;
      return r <= 0 ? r : pfd.revents;
    }
  });
}

} // namespace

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
  const Relogio::time_point limite = prazoDeEspera();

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
      const int eventos = esperar(s, POLLOUT, ALimite);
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

TVelTCPBlockSocket::Relogio::time_point TVelTCPBlockSocket::prazoDeEspera() const {
  return FConnectionTimeout > 0 ? VelPrazoAte(std::chrono::milliseconds(FConnectionTimeout))
                                : VelPrazoAte(Relogio::duration::max());
}

void TVelTCPBlockSocket::falhaPorTempo() {
  // Closing now discards what waits instead of delivering it after the
  // failure: a job tried again must not find its first attempt printed.
  const linger abortar{1, 0};
  ::setsockopt(FSocket, SOL_SOCKET, SO_LINGER, &abortar, sizeof abortar);
  falhaDoSistema(ETIMEDOUT);
}

bool TVelTCPBlockSocket::gravar(const char* ADados, qsizetype ATamanho) {
  while (ATamanho > 0) {
    const ssize_t enviados =
        ::send(FSocket, ADados, static_cast<size_t>(ATamanho), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (enviados > 0) {
      ADados += enviados;
      ATamanho -= enviados;
      continue;
    }
    if (enviados < 0 && errno == EINTR)
      continue;
    if (enviados == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      falhaDoSistema(enviados < 0 ? errno : EIO);
      return false;
    }
    // The system's buffer is full: the printer's window is closed while it
    // reads slowly or prints what it holds. It is waited for as long as it
    // acknowledges bytes; one that stops reading (out of paper, jammed)
    // would otherwise hold the job, and its port, for good.
    const int erro = aguardarEntrega(
        [this](int& AQuantos) {
          // Room for more is the end of this wait; the next send tells of a
          // reset.
          if (esperar(FSocket, POLLOUT, Relogio::time_point{}) != 0)
            return (AQuantos = 0);
          return ::ioctl(FSocket, SIOCOUTQ, &AQuantos) < 0 ? errno : 0;
        },
        [this](Relogio::duration AEspera) { return esperarAte(POLLOUT, AEspera) < 0 ? errno : 0; },
        [this] { return prazoDeEntrega(FConnectionTimeout); });
    if (erro == ETIMEDOUT) {
      falhaPorTempo();
      return false;
    }
    if (erro != 0) {
      falhaDoSistema(erro);
      return false;
    }
  }
  return true;
}

int TVelTCPBlockSocket::esperarAte(short AEventos, Relogio::duration AEspera) const {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(AEspera).count();
  const timespec espera{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  for (;;) {
    pollfd pfd{FSocket, AEventos, 0};
    const int r = ::ppoll(&pfd, 1, &espera, nullptr);
    if (r < 0 && errno == EINTR)
      continue;
    return r <= 0 ? r : pfd.revents;
  }
}

void TVelTCPBlockSocket::AguardarEntrega() {
  if (!exigirAberto())
    return;
  const int erro = aguardarEntrega(
      [this](int& AQuantos) {
        if (::ioctl(FSocket, SIOCOUTQ, &AQuantos) < 0)
          return errno;
        // Looked at after the count, so that a reset that came meanwhile is
        // seen: a count of 0 may be the bytes the other side dropped.
        return erroDaConexao();
      },
      // Woken at once by a reset: the next look tells it.
      [this](Relogio::duration AEspera) { return esperarAte(0, AEspera) < 0 ? errno : 0; },
      [this] { return prazoDeEntrega(FConnectionTimeout); });
  if (erro == ETIMEDOUT)
    falhaPorTempo();
  else if (erro != 0)
    falhaDoSistema(erro);
}

int TVelTCPBlockSocket::erroDaConexao() {
  int erro = 0;
  socklen_t tamanho = sizeof erro;
  return ::getsockopt(FSocket, SOL_SOCKET, SO_ERROR, &erro, &tamanho) < 0 ? errno : erro;
}

bool TVelTCPBlockSocket::receber(Relogio::time_point ALimite) {
  const int eventos = esperar(FSocket, POLLIN, ALimite);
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
