/*
 * Drives a Linux serial terminal as a blocking port. TVelSerialSistema passes each call straight
 * to the kernel (open, ioctl, poll, read, write), and TVelBlockSerial does all its I/O through a
 * shared instance of it, which SetSistema can replace. Connect opens and claims the device and
 * puts it in raw mode; Config then sets speed and framing through termios2. Each later operation
 * begins with exigirAberto, which clears the last error and reports EBADF while no port is open.
 * Sends wait within FDeadlockTimeout for the port to accept data, reads append to FEntrada, and
 * each step is reported to FOnStatus.
 */
#include "VelSerialPort.h"

#include "VelParada.h"

#include <QFile>

#include <algorithm>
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

// Word sizes run from 5 to 8 bits; Config indexes kTamanhosPalavra with AData - kDataMinimo, so 7
// picks CS7.
constexpr int kDataMinimo = 5;
constexpr int kDataMaximo = 8;
// At most this many bytes are taken from the kernel by one read in receber.
constexpr int kTamanhoLeitura = 4096;

// The speeds with a code of their own; any other speed goes as BOTHER.
struct Velocidade {
  int baud;
  unsigned codigo;
};
// Looked up by exact baud: 9600 gives B9600, while 250000 is not listed, so Config sends BOTHER
// and the kernel uses the number in c_ispeed and c_ospeed.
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
// Mark and space use CMSPAR: with PARODD the parity bit is always 1 ('M'), without it always 0
// ('S').
const Paridade kParidades[] = {
    {'N', 0},
    {'O', PARENB | PARODD},
    {'E', PARENB},
    {'M', PARENB | PARODD | CMSPAR},
    {'S', PARENB | CMSPAR},
};

// Kept in word-size order 5 to 8, because Config indexes it by AData - kDataMinimo.
const unsigned kTamanhosPalavra[] = {CS5, CS6, CS7, CS8};

// Raw mode: bytes pass unchanged both ways, no echo, no line editing, no
// signals; a read returns as soon as one byte has come.
void modoCru(termios2& AModo) {
  // INPCK is cleared here; Config sets it again only when a parity is chosen.
  AModo.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
  AModo.c_oflag &= ~OPOST;
  AModo.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  AModo.c_cflag |= CREAD | CLOCAL;
  AModo.c_cc[VMIN] = 1;
  AModo.c_cc[VTIME] = 0;
}

} // namespace

// ---- TVelSerialSistema ----

int TVelSerialSistema::Abrir(const QByteArray& ACaminho) {
  // O_NONBLOCK makes the open not wait for a carrier and keeps reads and writes from blocking, so
  // every wait goes through Esperar with a bound; O_NOCTTY keeps the port from becoming the
  // controlling terminal.
  return ::open(ACaminho.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

int TVelSerialSistema::Fechar(int AArquivo) { return ::close(AArquivo); }

int TVelSerialSistema::Exclusivo(int AArquivo) { return ::ioctl(AArquivo, TIOCEXCL); }

int TVelSerialSistema::Travar(int AArquivo) { return ::flock(AArquivo, LOCK_EX | LOCK_NB); }

int TVelSerialSistema::LerModo(int AArquivo, termios2& AModo) { return ::ioctl(AArquivo, TCGETS2, &AModo); }

int TVelSerialSistema::GravarModo(int AArquivo, const termios2& AModo) { return ::ioctl(AArquivo, TCSETS2, &AModo); }

int TVelSerialSistema::LigarLinhas(int AArquivo, int ALinhas) { return ::ioctl(AArquivo, TIOCMBIS, &ALinhas); }

int TVelSerialSistema::LerLinhas(int AArquivo, int& ALinhas) { return ::ioctl(AArquivo, TIOCMGET, &ALinhas); }

// An interrupted poll is restarted with the full time-out again. The result is 0 on time-out,
// negative with errno set on failure, and otherwise the returned events.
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

int TVelSerialSistema::PendentesSaida(int AArquivo, int& AQuantidade) {
  return ::ioctl(AArquivo, TIOCOUTQ, &AQuantidade);
}

// TCIOFLUSH discards both the unread input and the output not yet sent.
int TVelSerialSistema::Descartar(int AArquivo) { return ::ioctl(AArquivo, TCFLSH, TCIOFLUSH); }

// ---- TVelBlockSerial ----

TVelBlockSerial::TVelBlockSerial(std::shared_ptr<TVelSerialSistema> ASistema) {
  SetSistema(std::move(ASistema));
}

TVelBlockSerial::~TVelBlockSerial() {
  // The descriptor is closed through the same system object that opened it; a failure here is not
  // reported.
  if (FArquivo >= 0)
    FSistema->Fechar(FArquivo);
}

void TVelBlockSerial::SetSistema(std::shared_ptr<TVelSerialSistema> ASistema) {
  // A null argument falls back to the real kernel calls.
  FSistema = ASistema ? std::move(ASistema) : std::make_shared<TVelSerialSistema>();
}

void TVelBlockSerial::lancar(int ACodigo, const QString& ADescricao) const {
  // For code 16, description D and path P the message reads "Erro serial 16 (D) em P".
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
  // Any open port is closed first, with its ssFechado report. FCaminho is set before the open, so
  // a failure names the new path.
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
  // A taken lock (EWOULDBLOCK) is reported as EBUSY. A second Connect to the same device from this
  // program therefore fails with EBUSY.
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
    // On any failure the new descriptor is closed and FArquivo stays -1, since CloseSocket already
    // cleared it.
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
  // errno is saved at once, because the status callback below may change it.
  const int r = FSistema->Fechar(FArquivo);
  const int erro = errno;
  // FArquivo is cleared before the report, so a descriptor whose close failed is never closed a
  // second time; EINTR is not reported as a failure.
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
  // AStop must be 0 to 2. Both 1 and 2 set CSTOPB below, and 0 gives one stop bit.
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
  // Raw mode is applied again, so flow control and parity checking left by an earlier Config are
  // turned off unless the arguments ask for them again.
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
  // 115200 gives B115200; a speed not in the table gives BOTHER, and the kernel then uses c_ispeed
  // and c_ospeed as given.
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

// False both when the line is off and when it cannot be read; only LastError tells the two apart.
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
  // The slice may be shorter than ALength, so the return value tells the caller how many bytes the
  // port took.
  const qsizetype tamanho = fatiaDeEnvio(ALength);
  limitarBanda(tamanho);
  // A time-out of 0 takes only what the port takes at once.
  const int eventos = esperarPorta(POLLOUT, FDeadlockTimeout == 0 ? Relogio::time_point{} : prazoDeEspera());
  if (eventos < 0) {
    falhaDoSistema(errno);
    return 0;
  }
  ssize_t gravados = 0;
  if (eventos != 0) {
    gravados = FSistema->Gravar(FArquivo, ABuffer, static_cast<size_t>(tamanho));
    // EAGAIN and EINTR count as nothing written and fall through to the time-out below.
    if (gravados < 0 && errno != EAGAIN && errno != EINTR) {
      falhaDoSistema(errno);
      return 0;
    }
  }
  // The port took nothing in time: not an error of its own, the caller
  // decides how often to try again.
  if (gravados <= 0) {
    // Recorded as the last error without the failure path, so SendByte can check LastError for
    // ETIMEDOUT.
    anotar(ETIMEDOUT);
    return 0;
  }
  status(TVelSerialStatus::ssGravados, QString::number(gravados));
  return static_cast<int>(gravados);
}

void TVelBlockSerial::SendByte(quint8 AByte) {
  const char byte = static_cast<char>(AByte);
  // One byte cannot be partly sent, so here a time-out becomes a failure; other errors were
  // already reported inside SendBuffer.
  if (SendBuffer(&byte, 1) == 0 && LastError() == ETIMEDOUT)
    falhaDoSistema(ETIMEDOUT);
}

void TVelBlockSerial::AguardarEntrega() {
  if (!exigirAberto())
    return;
  // A line's end shows as a failure to count (EIO once it has hung up).
  const int erro = aguardarEntrega(
      [this](int& AQuantos) { return FSistema->PendentesSaida(FArquivo, AQuantos) < 0 ? errno : 0; },
      [](Relogio::duration AEspera) {
        // Sleeps for the step that aguardarEntrega asks for between counts of the output queue; 0
        // means the sleep itself did not fail.
        std::this_thread::sleep_for(AEspera);
        return 0;
      },
      [this] { return prazoDeEntrega(FDeadlockTimeout); });
  if (erro == 0)
    return;
  // What the port holds would otherwise still go out, and hold the close.
  if (erro == ETIMEDOUT)
    FSistema->Descartar(FArquivo);
  falhaDoSistema(erro);
}

TVelBlockSerial::Relogio::time_point TVelBlockSerial::prazoDeEspera() const {
  // A positive FDeadlockTimeout bounds the wait to that many milliseconds from now; a negative one
  // waits without end, while SendBuffer handles 0 before calling here.
  return FDeadlockTimeout > 0 ? VelPrazoAte(std::chrono::milliseconds(FDeadlockTimeout))
                              : VelPrazoAte(Relogio::duration::max());
}

int TVelBlockSerial::esperarPorta(short AEventos, Relogio::time_point ALimite) {
  return VelEsperarPorta(ALimite,
                         [&](int AMilissegundos) { return FSistema->Esperar(FArquivo, AEventos, AMilissegundos); });
}

bool TVelBlockSerial::receber(Relogio::time_point ALimite) {
  for (;;) {
    const int eventos = esperarPorta(POLLIN, ALimite);
    if (eventos <= 0) {
      // A wait that ends with no events becomes ETIMEDOUT; a negative result keeps the errno of
      // the failed poll.
      falhaDoSistema(eventos == 0 ? ETIMEDOUT : errno);
      return false;
    }
    char buffer[kTamanhoLeitura];
    const ssize_t lidos = FSistema->Ler(FArquivo, buffer, sizeof(buffer));
    // Readiness that yields nothing is retried, waiting again against the same ALimite.
    if (lidos < 0 && (errno == EAGAIN || errno == EINTR))
      continue;
    // Nothing read from a readable terminal: it has hung up.
    if (lidos <= 0) {
      falhaDoSistema(lidos < 0 ? errno : EIO);
      return false;
    }
    // True after a single successful read, however few bytes it brought.
    FEntrada.append(buffer, lidos);
    status(TVelSerialStatus::ssLidos, QString::number(lidos));
    return true;
  }
}

void TVelBlockSerial::Purge() {
  if (!exigirAberto())
    return;
  // The bytes already buffered in FEntrada are dropped along with the kernel's queues.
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
  // FEntrada's buffered bytes plus the kernel's, capped at INT_MAX; 10 buffered and 20 pending
  // give 30.
  return static_cast<int>(std::min<qsizetype>(FEntrada.size() + pendentes, INT_MAX));
}
