// The parallel port and file driver: ports "LPTn" (/dev/lp{n-1}) and file
// ports (names ending in ".TXT", "FILE:" + name, paths such as
// "/dev/usb/lp0" or "/tmp/etiqueta.prn"). Every send opens the port or file,
// writes and closes it again. Opening a file port whose path is a regular
// file (wherever it lies, /dev/shm included) empties the file, and each send
// within one opening is appended to it; a device is written from the start.
// Writes are unbuffered and their errors raise; devices, and the system's
// links under /dev (/dev/stdout), are never deleted, and a path under /dev
// that names nothing is never created (a device that is not there fails its
// job).
//
// A shared printer path "\\host\queue" sends each job as one raw print job to
// the print server's queue "queue", titled with the device's NomeDocumento.
//
// Every write to a device ends within the device's TimeOutMilissegundos (0
// or less: no limit), counted from the last byte the port took: a printer
// that stops taking data (out of paper, jammed) fails its job with "Erro
// gravando em: <port> " instead of holding the job, and its port, for good.
// A pipe (FIFO) waits for its reader to open it within that time-out only;
// with no reader by then, the opening fails with the system's reason ("No
// such device or address"), as any other open failure does. A send to a
// pipe ends once the reader has read every byte of it, for as long as it
// goes on reading, however slowly: a reader that reads nothing for the
// longest pause of a printer (PausaMaxima, 60 s; the time-out when longer),
// while the port writes or after, fails the job with "Erro gravando em:
// <port> " (what it left in the pipe stays there), and so does at once one
// that closes the pipe with bytes unread. Looking costs a reader that has
// read everything no wait. Once the
// program's stop has begun (VelParada.h), every wait also ends by the stop's
// deadline, failing as its time-out does. A device or a regular file is
// opened as the system opens it, so that a driver's own checks on opening
// still apply (a parallel port out of paper refuses it); only its writes
// never wait in the system.
//
// Two modes, both off at creation: UsarStream opens the port for reading and
// writing and names an unreachable parallel port in its error; UsarThread
// writes on a thread of its own in pieces of 256 bytes while the caller
// waits, and gives up when a poll finds no progress.
#pragma once

#include "VelBlockStream.h"
#include "VelDeviceClass.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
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

// Opens the file port ACaminho with AFlags (those of open(2)). A pipe (FIFO)
// is opened without waiting in open, and tried again until its reader comes
// or ATimeOutMilissegundos pass (no limit for 0 or less); anything else, a
// device or a regular file, as open(2) opens it, waiting as its driver
// decides. The kind is that of the file opened: the path is held first
// without being opened, so that a pipe put in its place meanwhile is never
// opened waiting. A file that AFlags create and that did not exist is made
// here. The descriptor as open(2) left it (O_NONBLOCK for a pipe only), or
// -1 with errno.
int AbrirArquivoDaPorta(const QString& ACaminho, int AFlags, int ATimeOutMilissegundos);

class TVelDeviceLPT : public TVelDeviceClass {
public:
  explicit TVelDeviceLPT(QObject* AOwner);
  // Closes whatever is still open.
  ~TVelDeviceLPT() override;

  QString ClassName() const override;

  // Checks that the port can be reached: a file port's file is emptied when
  // the path is a regular file (a device is left alone) and the port opened
  // and closed once; a queue must exist ("Impressora não encontrada
  // [queue]"). An open failure raises Exception with ExceptionText of the
  // system error; in stream mode a parallel port that cannot be opened
  // raises "Porta <port> não acessível" (EStreamError). The time-out is not
  // used.
  void Conectar(const QString& APorta, int ATimeOutMilissegundos) override;
  // Closes whatever is still open; errors are ignored.
  void Desconectar(bool IgnorarErros = false) override;
  // Sends the bytes, on the sending thread when UsarThread.
  void EnviaString(const QByteArray& AString) override;

  // Opens the port, writes the bytes in chunks of the device's
  // SendBytesCount (all at once when 0) with its SendBytesInterval pause
  // after each chunk, waits for a pipe's reader to read them, and closes the
  // port, also when a write raised (EInOutError, or Exception "Erro gravando
  // em: <port> " when the port took nothing for the device's
  // TimeOutMilissegundos). An empty string opens and closes the port only;
  // to a queue it sends no job.
  void EnviarStringNormal(const QByteArray& AString);

  bool UsarStream() const { return fsUsarStream; }
  void SetUsarStream(bool Value) { fsUsarStream = Value; }
  bool UsarThread() const { return fsUsarThread; }
  void SetUsarThread(bool Value) { fsUsarThread = Value; }
  // The longest a pipe's reader may read nothing while bytes wait for it,
  // when longer than the device's time-out: VelPausaMaximaDoReceptor by
  // default.
  std::chrono::milliseconds PausaMaxima() const { return fsPausaMaxima; }
  void SetPausaMaxima(std::chrono::milliseconds Value) { fsPausaMaxima = Value; }

private:
  friend class TVelThreadEnviaLPT;

  void abrir();
  // Writes all the bytes, waiting for the port when it takes nothing; raises
  // "Erro gravando em: <port> " when it took nothing for the device's
  // time-out, EInOutError on a failure or when the sending thread is asked
  // to stop while the write waits.
  void gravar(const char* ADados, qint64 ATamanho);
  // Waits until ALimite for the port to take data, or only a short pause
  // when APausaCurta; true when the port said it can. Raises as gravar once
  // ALimite has passed and the port cannot take data at once.
  bool aguardarPorta(std::chrono::steady_clock::time_point ALimite, bool APausaCurta);
  // Waits until the pipe's reader has read every byte the pipe holds, for
  // as long as it goes on reading (TVelBlockStream::aguardarEntrega); raises
  // "Erro gravando em: <port> " once it read nothing for the longest pause
  // (limiteDeEspera) or at once when it has closed the pipe with bytes
  // unread, EInOutError when the sending thread is asked to stop meanwhile.
  void aguardarLeitor();
  // The deadline of a wait for the port to take data, from now: the device's
  // time-out (0 or less: none); for a pipe, whose reader may pause while it
  // prints, PausaMaxima when that is longer. The stop's deadline when that
  // comes first.
  std::chrono::steady_clock::time_point limiteDeEspera() const;
  void fechar();
  void enviarComThread(const QByteArray& AString);

  bool fsUsarStream = false;
  bool fsUsarThread = false;
  std::chrono::milliseconds fsPausaMaxima = VelPausaMaximaDoReceptor;
  // The port or file while a send holds it open, -1 otherwise; it never
  // blocks a write.
  int fsArquivo = -1;
  // The open port is a pipe (FIFO).
  bool fsPipe = false;
  // The port's path named a regular file when the port was opened: it is
  // emptied then, and made again when missing, wherever it lies.
  bool fsArquivoComum = false;
  // While the sending thread sends: the descriptor that becomes readable
  // when the thread is asked to stop, so that a write waiting for the port
  // or a pause gives up at once. -1 otherwise.
  int fsAviso = -1;
  QString fsArqPrn;
  QString fsFila;
};

// The sending thread of the thread mode: from its creation on, it sends the
// data through its driver's EnviarStringNormal in pieces of 256 bytes, each
// counted in BytesSent, until all is sent, a piece fails or it is asked to
// stop. It is stopped and joined when it is destroyed. One thread at a time
// per driver.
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
  // Asks the thread to stop before its next piece; a write that waits for
  // the port fails at once, and a pause between chunks ends.
  void Terminate();
  // Waits until the thread has stopped: after Terminate, no longer than it
  // takes to open the port (a pipe: its device's time-out at most).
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
  // Readable once Terminate was called (an eventfd).
  int fsAviso = -1;
  std::exception_ptr fsFalha;
  std::thread fsThread;
};
