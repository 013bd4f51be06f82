// The parallel port and file driver: ports "LPTn" (/dev/lp{n-1}) and file
// ports (names ending in ".TXT", "FILE:" + name, paths such as
// "/dev/usb/lp0" or "/tmp/etiqueta.prn"). Every send opens the port or file,
// writes and closes it again. Opening a file port empties the file, and each
// send within one opening is appended to it; a device is written from the
// start. Writes are unbuffered and their errors raise; device files (anything
// under /dev) are never created or deleted.
//
// A shared printer path "\\host\queue" sends each job as one raw print job to
// the print server's queue "queue", titled with the device's NomeDocumento.
//
// Two modes, both off at creation: UsarStream opens the port for reading and
// writing and names an unreachable parallel port in its error; UsarThread
// writes on a thread of its own in pieces of 256 bytes while the caller
// waits, and gives up when a poll finds no progress.
#pragma once

#include "VelDeviceClass.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <exception>
#include <thread>

// A file or device that cannot be opened or written; the message names the
// system's reason and the path.
class EInOutError : public Exception {
public:
  using Exception::Exception;
};

// Errors of the stream mode.
class EStreamError : public Exception {
public:
  using Exception::Exception;
};

// A stream mode file or device that cannot be opened.
class EFOpenError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

class TVelDeviceLPT : public TVelDeviceClass {
public:
  explicit TVelDeviceLPT(QObject* AOwner);
  // Closes whatever is still open.
  ~TVelDeviceLPT() override;

  QString ClassName() const override;

  // Checks that the port can be reached: a file port's file is emptied (a
  // device under /dev is left alone) and the port opened and closed once; a
  // queue must exist ("Impressora não encontrada [queue]"). An open failure
  // raises Exception with ExceptionText of the system error; in stream mode
  // a parallel port that cannot be opened raises "Porta <port> não
  // acessível" (EStreamError). The time-out is not used.
  void Conectar(const QString& APorta, int ATimeOutMilissegundos) override;
  // Closes whatever is still open; errors are ignored.
  void Desconectar(bool IgnorarErros = false) override;
  // Sends the bytes, on the sending thread when UsarThread.
  void EnviaString(const QByteArray& AString) override;

  // Opens the port, writes the bytes in chunks of the device's
  // SendBytesCount (all at once when 0) with its SendBytesInterval pause
  // after each chunk, and closes the port, also when a write raised
  // (EInOutError). An empty string opens and closes the port only; to a
  // queue it sends no job.
  void EnviarStringNormal(const QByteArray& AString);

  bool UsarStream() const { return fsUsarStream; }
  void SetUsarStream(bool Value) { fsUsarStream = Value; }
  bool UsarThread() const { return fsUsarThread; }
  void SetUsarThread(bool Value) { fsUsarThread = Value; }

private:
  void abrir();
  void gravar(const char* ADados, qint64 ATamanho);
  void fechar();
  void enviarComThread(const QByteArray& AString);

  bool fsUsarStream = false;
  bool fsUsarThread = false;
  // The port or file while a send holds it open, -1 otherwise.
  int fsArquivo = -1;
  QString fsArqPrn;
  QString fsFila;
};

// The sending thread of the thread mode: from its creation on, it sends the
// data through its driver's EnviarStringNormal in pieces of 256 bytes, each
// counted in BytesSent, until all is sent, a piece fails or it is asked to
// stop. It is joined when it is destroyed.
class TVelThreadEnviaLPT {
public:
  // Raises Exception "Uso Inválido da TVelThreadEnviaLPT" when AOwner is not
  // a TVelDeviceLPT; else starts at once.
  TVelThreadEnviaLPT(TVelDeviceClass* AOwner, const QByteArray& AString);
  TVelThreadEnviaLPT(const TVelThreadEnviaLPT&) = delete;
  TVelThreadEnviaLPT& operator=(const TVelThreadEnviaLPT&) = delete;
  ~TVelThreadEnviaLPT();

  int BytesSent() const { return fsBytesSent; }
  // The thread has stopped (sent everything, failed, or was asked to stop).
  bool Parou() const { return fsParou; }
  // Asks the thread to stop before its next piece.
  void Terminate() { fsTerminar = true; }
  // Waits until the thread has stopped.
  void WaitFor();
  // The failure that stopped the thread, null when none.
  std::exception_ptr Falha() const { return fsFalha; }

private:
  void executar();

  QByteArray fsTextoAEnviar;
  std::atomic<int> fsBytesSent{0};
  TVelDeviceLPT* fsOwner;
  std::atomic<bool> fsTerminar{false};
  std::atomic<bool> fsParou{false};
  std::exception_ptr fsFalha;
  std::thread fsThread;
};
