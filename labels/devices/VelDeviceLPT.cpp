#include "VelDeviceLPT.h"

#include "VelDevice.h"
#include "VelPrintServer.h"
#include "VelUtilCompatibilidade.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <thread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Device files live under /dev: they are never created nor deleted.
bool dentroDeDev(const QString& AArquivo) {
  return QDir::cleanPath(QFileInfo(AArquivo).absoluteFilePath()).startsWith(QStringLiteral("/dev/"));
}

// The system's reason for the error code, with the path.
QString erroDoSistema(int ACodigo, const QString& AArquivo) {
  return QStringLiteral("Erro de E/S %1 (%2) em %3")
      .arg(ACodigo)
      .arg(QString::fromUtf8(strerrordesc_np(ACodigo)), AArquivo);
}

void pausa(int AMilissegundos) { std::this_thread::sleep_for(std::chrono::milliseconds(AMilissegundos)); }

constexpr int kTamanhoPedaco = 256;
constexpr int kIntervaloEspera = 200;

} // namespace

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
  if (Owner()->IsTXTFilePort() && QFileInfo(fsArqPrn).isFile() && !dentroDeDev(fsArqPrn)) {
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
        pausa(intervalo);
      }
    }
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
  // Only a plain file outside /dev is created or emptied; a device is written
  // from the start, and a missing device is an error.
  if (!acrescentar && !dentroDeDev(fsArqPrn) && (!existe || info.isFile()))
    flags |= O_CREAT | O_TRUNC;
  const QByteArray caminho = QFile::encodeName(fsArqPrn);
  const int arquivo = ::open(caminho.constData(), flags, 0666);
  if (arquivo < 0) {
    const QString mensagem = erroDoSistema(errno, fsArqPrn);
    if (fsUsarStream)
      throw EFOpenError(mensagem);
    throw EInOutError(mensagem);
  }
  fsArquivo = arquivo;
  if (acrescentar && ::lseek(fsArquivo, 0, SEEK_END) < 0 && errno != ESPIPE) {
    const QString mensagem = erroDoSistema(errno, fsArqPrn);
    fechar();
    throw EInOutError(mensagem);
  }
}

void TVelDeviceLPT::gravar(const char* ADados, qint64 ATamanho) {
  while (ATamanho > 0) {
    const ssize_t escritos = ::write(fsArquivo, ADados, static_cast<size_t>(ATamanho));
    if (escritos < 0 && errno == EINTR)
      continue;
    if (escritos <= 0)
      throw EInOutError(erroDoSistema(escritos < 0 ? errno : EIO, fsArqPrn));
    ADados += escritos;
    ATamanho -= escritos;
  }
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
      limite = Relogio::now() + std::chrono::milliseconds(TimeOutMilissegundos());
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
  fsThread = std::thread([this] { executar(); });
}

TVelThreadEnviaLPT::~TVelThreadEnviaLPT() {
  Terminate();
  WaitFor();
}

void TVelThreadEnviaLPT::WaitFor() {
  if (fsThread.joinable())
    fsThread.join();
}

void TVelThreadEnviaLPT::executar() {
  try {
    fsBytesSent = 0;
    for (qsizetype posicao = 0; posicao < fsTextoAEnviar.size() && !fsTerminar; posicao += kTamanhoPedaco) {
      fsOwner->EnviarStringNormal(fsTextoAEnviar.mid(posicao, kTamanhoPedaco));
      fsBytesSent += kTamanhoPedaco;
    }
  } catch (...) {
    fsFalha = std::current_exception();
  }
  fsParou = true;
}
