#include "VelDeviceLPT.h"

#include "VelBlockStream.h"
#include "VelDevice.h"
#include "VelParada.h"
#include "VelPrintServer.h"
#include "VelUtilCompatibilidade.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <thread>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Device files live under /dev: a path there that names nothing is never
// created, since a device that is not there (a printer unplugged) must fail
// its job rather than fill a file nobody prints.
bool dentroDeDev(const QString& AArquivo) {
  return QDir::cleanPath(QFileInfo(AArquivo).absoluteFilePath()).startsWith(QStringLiteral("/dev/"));
}

// Whether the path AInfo names is a regular file, which a port may empty and
// make again: a regular file, or a link to one, wherever it lies; but a link
// under /dev is the system's (/dev/stdout, /dev/fd/N): it is written as what
// it leads to, never deleted nor emptied.
bool arquivoComum(const QFileInfo& AInfo) {
  return AInfo.isFile() && !(AInfo.isSymLink() && dentroDeDev(AInfo.filePath()));
}

// The system's reason for the error code, with the path.
QString erroDoSistema(int ACodigo, const QString& AArquivo) {
  return QStringLiteral("Erro de E/S %1 (%2) em %3")
      .arg(ACodigo)
      .arg(QString::fromUtf8(strerrordesc_np(ACodigo)), AArquivo);
}

void pausa(int AMilissegundos) { std::this_thread::sleep_for(std::chrono::milliseconds(AMilissegundos)); }

using Relogio = std::chrono::steady_clock;

// Whether a wait of the port that ends at ALimite is over: ALimite, or the
// program's stop's deadline, has passed.
bool esgotou(Relogio::time_point ALimite) { return VelSonoDaEsperaDePorta(ALimite) == 0; }

constexpr int kPortaPronta = 1;
constexpr int kAvisoRecebido = 2;

// Waits until ALimite, or the program's stop's deadline when that comes
// first (even should the stop begin meanwhile), for the port AArquivo to be
// able to take data (or to have failed) or for AAviso to be readable; either
// may be -1, not waited for (both -1: a pause). kPortaPronta and
// kAvisoRecebido for what happened, 0 when the time is up, -1 with errno
// when the wait failed.
int esperar(int AArquivo, int AAviso, Relogio::time_point ALimite) {
  return VelEsperarPorta(ALimite, [&](int AMilissegundos) {
    for (;;) {
      pollfd descritores[2] = {{AArquivo, POLLOUT, 0}, {AAviso, POLLIN, 0}};
      const int r = ::poll(descritores, 2, AMilissegundos);
      if (r < 0 && errno == EINTR)
        continue;
      if (r <= 0)
        return r;
      return (descritores[0].revents != 0 ? kPortaPronta : 0) | (descritores[1].revents != 0 ? kAvisoRecebido : 0);
    }
  });
}

// The end of a pause of AMilissegundos from now, or the program's stop's
// deadline when that comes first.
Relogio::time_point daquiA(int AMilissegundos) { return VelPrazoAte(std::chrono::milliseconds(AMilissegundos)); }

// The limit of a wait of the device's time-out from now: none for 0 or less,
// as the TCP and serial ports do; the stop's deadline when that comes first.
Relogio::time_point limiteDoPrazo(int AMilissegundos) {
  return AMilissegundos > 0 ? daquiA(AMilissegundos) : VelPrazoAte(Relogio::duration::max());
}

// A pipe (FIFO) with no reader yet is looked at again after this pause.
constexpr int kPausaEsperaLeitor = 20;

bool ehPipe(const QByteArray& ACaminho) {
  struct stat estado {};
  return ::stat(ACaminho.constData(), &estado) == 0 && S_ISFIFO(estado.st_mode);
}

// Opens ACaminho with AFlags, never waiting in open itself: a pipe with no
// reader yet (ENXIO) is tried again every kPausaEsperaLeitor ms until ALimite,
// so that it waits for its reader, but not for good. The descriptor, or -1
// with errno.
int abrirSemPrender(const QByteArray& ACaminho, int AFlags, Relogio::time_point ALimite) {
  for (;;) {
    const int arquivo = ::open(ACaminho.constData(), AFlags | O_NONBLOCK, 0666);
    if (arquivo >= 0)
      return arquivo;
    const int erro = errno;
    if (erro == EINTR)
      continue;
    if (erro != ENXIO || esgotou(ALimite) || !ehPipe(ACaminho)) {
      errno = erro;
      return -1;
    }
    esperar(-1, -1, std::min(ALimite, daquiA(kPausaEsperaLeitor)));
  }
}

// Opens the file that AFlags would create at ACaminho, which did not exist:
// made here (O_EXCL), never opened in place of another. Something made there
// meanwhile, or a link to a file that does not exist yet, is opened without
// waiting, as a pipe is. The descriptor, or -1 with errno.
int abrirNovo(const QByteArray& ACaminho, int AFlags, Relogio::time_point ALimite) {
  for (;;) {
    const int arquivo = ::open(ACaminho.constData(), AFlags | O_EXCL, 0666);
    if (arquivo >= 0)
      return arquivo;
    if (errno == EEXIST)
      return abrirSemPrender(ACaminho, AFlags, ALimite);
    if (errno != EINTR)
      return -1;
  }
}

// open(2) of ACaminho with AFlags, tried again when a signal interrupts it.
int abrirEsperando(const QByteArray& ACaminho, int AFlags) {
  for (;;) {
    const int arquivo = ::open(ACaminho.constData(), AFlags, 0666);
    if (arquivo >= 0 || errno != EINTR)
      return arquivo;
  }
}

constexpr int kTamanhoPedaco = 256;
constexpr int kIntervaloEspera = 200;
// A port that says it can take data and then takes nothing (a parallel port,
// whose driver has no readiness reports) is asked again after this pause
// rather than in a tight loop.
constexpr int kPausaPortaSemProntidao = 10;

} // namespace

int AbrirArquivoDaPorta(const QString& ACaminho, int AFlags, int ATimeOutMilissegundos) {
  const QByteArray caminho = QFile::encodeName(ACaminho);
  const Relogio::time_point limite = limiteDoPrazo(ATimeOutMilissegundos);
  // The file as it is now, held without being opened (no driver runs, no
  // pipe waits); its kind decides how it is opened.
  const int lugar = ::open(caminho.constData(), O_PATH | O_CLOEXEC);
  if (lugar < 0)
    return errno == ENOENT && (AFlags & O_CREAT) != 0 ? abrirNovo(caminho, AFlags, limite) : -1;
  struct stat estado {};
  const bool pipe = ::fstat(lugar, &estado) == 0 && S_ISFIFO(estado.st_mode);
  // Opened through the file held, which nothing can put another file in
  // place of; by its path when the system shows no such files (/proc).
  QByteArray proprio = "/proc/self/fd/" + QByteArray::number(lugar);
  if (::access(proprio.constData(), F_OK) != 0)
    proprio = caminho;
  const int arquivo = pipe ? abrirSemPrender(proprio, AFlags, limite) : abrirEsperando(proprio, AFlags);
  const int erro = errno;
  ::close(lugar);
  errno = erro;
  return arquivo;
}

TVelDeviceLPT::TVelDeviceLPT(QObject* AOwner) : TVelDeviceClass(AOwner) {}

TVelDeviceLPT::~TVelDeviceLPT() { fechar(); }

QString TVelDeviceLPT::ClassName() const { return QStringLiteral("TVelDeviceLPT"); }

void TVelDeviceLPT::Conectar(const QString& APorta, int ATimeOutMilissegundos) {
  TVelDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
  const TVelAlvoPorta alvo = ResolverAlvoPorta(APorta, Owner()->DeviceType());
  fsArqPrn = alvo.Arquivo;
  fsFila = alvo.Fila;

  if (!fsFila.isEmpty()) {
    GravaLog("  Fila: " + AnsiBytes(fsFila));
    if (!VelImpressoraExiste(fsFila))
      DoException(Exception(QStringLiteral("Impressora não encontrada [%1]").arg(fsFila)));
    return;
  }

  GravaLog("  NomeArq: " + AnsiBytes(fsArqPrn));
  // What the path is decides, not where it lies: a regular file in /dev/shm
  // is a file like any other.
  fsArquivoComum = arquivoComum(QFileInfo(fsArqPrn));
  if (Owner()->IsTXTFilePort() && fsArquivoComum) {
    GravaLog("  DeleteFile(" + AnsiBytes(fsArqPrn) + ")");
    QFile::remove(fsArqPrn);
  }

  try {
    EnviarStringNormal(QByteArray());
  } catch (const EFOpenError& e) {
    const QString mensagem = Owner()->IsTXTFilePort()
                                 ? e.Message()
                                 : QStringLiteral("Porta %1 não acessível").arg(APorta);
    if (fsUsarStream)
      DoException(EStreamError(mensagem));
    DoException(Exception(mensagem));
  } catch (const Exception& e) {
    DoException(Exception(ExceptionText(e)));
  }
}

void TVelDeviceLPT::Desconectar(bool IgnorarErros) {
  TVelDeviceClass::Desconectar(IgnorarErros);
  fechar();
}

void TVelDeviceLPT::EnviaString(const QByteArray& AString) {
  const bool comThread = fsUsarThread && fsFila.isEmpty();
  GravaLog(QByteArray("  TVelDeviceLPT.EnviaString ") + (comThread ? " - UsarThread" : ""));
  if (comThread)
    enviarComThread(AString);
  else
    EnviarStringNormal(AString);
}

void TVelDeviceLPT::EnviarStringNormal(const QByteArray& AString) {
  // A print job is one document whatever the chunk size.
  if (!fsFila.isEmpty()) {
    VelEnviarTrabalhoRaw(fsFila, AString, Owner()->NomeDocumento());
    return;
  }

  const qint64 tamanho = AString.size();
  const qint64 pedaco = Owner()->SendBytesCount() > 0 ? Owner()->SendBytesCount() : tamanho;
  const int intervalo = Owner()->SendBytesInterval();
  abrir();
  try {
    for (qint64 posicao = 0; posicao < tamanho; posicao += pedaco) {
      GravaLog("  BytesToSend:" + QByteArray::number(pedaco));
      gravar(AString.constData() + posicao, std::min(pedaco, tamanho - posicao));
      if (intervalo > 0) {
        GravaLog("  Sleep(" + QByteArray::number(intervalo) + ")");
        // Cut short when the sending thread is asked to stop.
        esperar(-1, fsAviso, daquiA(intervalo));
      }
    }
    if (fsPipe && tamanho > 0)
      aguardarLeitor();
  } catch (...) {
    fechar();
    throw;
  }
  fechar();
}

void TVelDeviceLPT::abrir() {
  fechar();
  const QFileInfo info(fsArqPrn);
  const bool existe = info.exists();
  int flags = (fsUsarStream ? O_RDWR : O_WRONLY) | O_CLOEXEC | O_NOCTTY;
  const bool acrescentar = Owner()->IsTXTFilePort() && existe;
  // Only a regular file is created or emptied, wherever it lies: the port's
  // own (a file when the port was opened), or a path that names nothing
  // outside /dev. A device is written from the start, and a missing device
  // is an error.
  if (!acrescentar && (existe ? arquivoComum(info) : fsArquivoComum || !dentroDeDev(fsArqPrn)))
    flags |= O_CREAT | O_TRUNC;
  // A pipe waits for its reader within the time-out; a device opens as its
  // driver decides.
  const int arquivo = AbrirArquivoDaPorta(fsArqPrn, flags, Owner()->TimeOutMilissegundos());
  if (arquivo < 0) {
    const QString mensagem = erroDoSistema(errno, fsArqPrn);
    if (fsUsarStream)
      throw EFOpenError(mensagem);
    throw EInOutError(mensagem);
  }
  fsArquivo = arquivo;
  struct stat aberto {};
  fsPipe = ::fstat(fsArquivo, &aberto) == 0 && S_ISFIFO(aberto.st_mode);
  // Writes never wait in the system: gravar waits for the port itself,
  // within the time-out.
  const int estado = ::fcntl(fsArquivo, F_GETFL);
  if (estado < 0 || ::fcntl(fsArquivo, F_SETFL, estado | O_NONBLOCK) < 0 ||
      (acrescentar && ::lseek(fsArquivo, 0, SEEK_END) < 0 && errno != ESPIPE)) {
    const QString mensagem = erroDoSistema(errno, fsArqPrn);
    fechar();
    throw EInOutError(mensagem);
  }
}

void TVelDeviceLPT::gravar(const char* ADados, qint64 ATamanho) {
  Relogio::time_point limite = limiteDeEspera();
  bool prontaSemEspaco = false;
  while (ATamanho > 0) {
    const ssize_t escritos = ::write(fsArquivo, ADados, static_cast<size_t>(ATamanho));
    if (escritos > 0) {
      ADados += escritos;
      ATamanho -= escritos;
      limite = limiteDeEspera();
      prontaSemEspaco = false;
      continue;
    }
    if (escritos < 0 && errno == EINTR)
      continue;
    if (escritos == 0 || errno != EAGAIN)
      throw EInOutError(erroDoSistema(escritos < 0 ? errno : EIO, fsArqPrn));
    prontaSemEspaco = aguardarPorta(limite, prontaSemEspaco);
  }
  // A USB printer's driver drops, when its port is closed, the data it has
  // not handed to the printer yet.
  while (!aguardarPorta(limite, false)) {
  }
}

Relogio::time_point TVelDeviceLPT::limiteDeEspera() const {
  const int prazo = Owner()->TimeOutMilissegundos();
  // A pipe's reader is a printer's: it may pause while it prints.
  if (!fsPipe || prazo <= 0)
    return limiteDoPrazo(prazo);
  return VelPrazoAte(std::max<Relogio::duration>(fsPausaMaxima, std::chrono::milliseconds(prazo)));
}

void TVelDeviceLPT::aguardarLeitor() {
  // Nothing tells a pipe's writer when its reader reads: the count of bytes
  // left in the pipe is looked at, at once and then after growing pauses,
  // which its reader's going (POLLERR) or a stop of the sending thread cut
  // short.
  const int erro = TVelBlockStream::aguardarEntrega(
      [this](int& AQuantos) { return ::ioctl(fsArquivo, FIONREAD, &AQuantos) < 0 ? errno : 0; },
      [this](Relogio::duration AEspera) {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(AEspera).count();
        const timespec espera{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        pollfd descritores[2] = {{fsArquivo, 0, 0}, {fsAviso, POLLIN, 0}};
        int r;
        while ((r = ::ppoll(descritores, 2, &espera, nullptr)) < 0 && errno == EINTR) {
        }
        if (r < 0)
          return errno;
        if (descritores[1].revents != 0)
          return ECANCELED;
        // No reader left: what it did not read will never be.
        return (descritores[0].revents & POLLERR) != 0 ? EPIPE : 0;
      },
      [this] { return limiteDeEspera(); });
  if (erro == 0)
    return;
  if (erro != ETIMEDOUT && erro != EPIPE)
    throw EInOutError(erroDoSistema(erro, fsArqPrn));
  if (erro == EPIPE)
    GravaLogExcecao(EInOutError(erroDoSistema(erro, fsArqPrn)));
  DoException(Exception(QStringLiteral("Erro gravando em: %1 ").arg(Porta())));
}

bool TVelDeviceLPT::aguardarPorta(std::chrono::steady_clock::time_point ALimite, bool APausaCurta) {
  const QString esgotado = QStringLiteral("Erro gravando em: %1 ").arg(Porta());
  if (APausaCurta && esgotou(ALimite))
    DoException(Exception(esgotado));
  // A port that can take data at once still does when the time is up (the
  // stop's deadline past): only one that cannot fails.
  const int eventos = APausaCurta ? esperar(-1, fsAviso, std::min(ALimite, daquiA(kPausaPortaSemProntidao)))
                                  : esperar(fsArquivo, fsAviso, ALimite);
  if (eventos < 0)
    throw EInOutError(erroDoSistema(errno, fsArqPrn));
  if ((eventos & kAvisoRecebido) != 0)
    throw EInOutError(erroDoSistema(ECANCELED, fsArqPrn));
  if ((eventos & kPortaPronta) != 0)
    return true;
  if (esgotou(ALimite))
    DoException(Exception(esgotado));
  return false;
}

void TVelDeviceLPT::fechar() {
  if (fsArquivo < 0)
    return;
  ::close(fsArquivo);
  fsArquivo = -1;
}

void TVelDeviceLPT::enviarComThread(const QByteArray& AString) {
  TVelThreadEnviaLPT envio(this, AString);
  using Relogio = std::chrono::steady_clock;
  int ultimo = -1;
  Relogio::time_point limite = Relogio::time_point::max();
  bool esgotado = false;
  while (!envio.Parou()) {
    if (envio.BytesSent() != ultimo) {
      limite = daquiA(TimeOutMilissegundos());
      ultimo = envio.BytesSent();
    }
    if (Owner()->ProcessMessages() && QCoreApplication::instance() != nullptr)
      QCoreApplication::processEvents();
    if (Relogio::now() > limite) {
      esgotado = true;
      break;
    }
    pausa(kIntervaloEspera);
  }
  // A write still waiting for the port gives up at once: the thread is not
  // waited for while the printer holds it.
  envio.Terminate();
  envio.WaitFor();
  if (esgotado)
    DoException(Exception(QStringLiteral("Erro gravando em: %1 ").arg(Porta())));
  if (envio.Falha())
    std::rethrow_exception(envio.Falha());
}

// ---- TVelThreadEnviaLPT ----

TVelThreadEnviaLPT::TVelThreadEnviaLPT(TVelDeviceClass* AOwner, const QByteArray& AString)
    : fsTextoAEnviar(AString), fsOwner(dynamic_cast<TVelDeviceLPT*>(AOwner)) {
  if (fsOwner == nullptr)
    throw Exception(QStringLiteral("Uso Inválido da TVelThreadEnviaLPT"));
  fsAviso = ::eventfd(0, EFD_CLOEXEC);
  if (fsAviso < 0)
    throw Exception(erroDoSistema(errno, QStringLiteral("eventfd")));
  try {
    fsThread = std::thread([this] { executar(); });
  } catch (const std::system_error& erro) {
    // No thread to be had: this job fails with the system's reason.
    ::close(fsAviso);
    throw EInOutError(erroDoSistema(erro.code().value(), fsOwner->Porta()));
  } catch (...) {
    ::close(fsAviso);
    throw;
  }
}

TVelThreadEnviaLPT::~TVelThreadEnviaLPT() {
  Terminate();
  WaitFor();
  ::close(fsAviso);
}

void TVelThreadEnviaLPT::Terminate() {
  fsTerminar = true;
  const std::uint64_t um = 1;
  // Cannot fail short of the counter's overflow: it only ever grows by one
  // per call.
  [[maybe_unused]] const ssize_t escrito = ::write(fsAviso, &um, sizeof um);
}

void TVelThreadEnviaLPT::WaitFor() {
  if (fsThread.joinable())
    fsThread.join();
}

void TVelThreadEnviaLPT::executar() {
  // The driver's caller only waits meanwhile, and looks at the driver again
  // after WaitFor.
  fsOwner->fsAviso = fsAviso;
  try {
    fsBytesSent = 0;
    for (qsizetype posicao = 0; posicao < fsTextoAEnviar.size() && !fsTerminar; posicao += kTamanhoPedaco) {
      fsOwner->EnviarStringNormal(fsTextoAEnviar.mid(posicao, kTamanhoPedaco));
      fsBytesSent += kTamanhoPedaco;
    }
  } catch (...) {
    fsFalha = std::current_exception();
  }
  fsOwner->fsAviso = -1;
  fsParou = true;
}
