// A blocking TCP client socket with a connection time-out, over the
// system's sockets, for the printers that take raw commands on a TCP port.
// Once the program's stop has begun (VelParada.h), every wait of the socket
// also ends by the stop's deadline, failing as its time-out does.
#pragma once

#include "VelBase.h"
#include "VelBlockStream.h"

#include <QByteArray>
#include <QString>

// A socket failure: ErrorCode is the system's error number (ETIMEDOUT for a
// time-out, ECONNRESET for a connection the other side closed), or for a host
// that cannot be resolved the resolver's negative code.
class ESocketError : public Exception {
public:
  ESocketError(int AErrorCode, const QString& AMessage) : Exception(AMessage), FErrorCode(AErrorCode) {}
  int ErrorCode() const { return FErrorCode; }

private:
  int FErrorCode;
};

// A blocking TCP client socket with a connection time-out. Its failures are
// ESocketError. Writes never raise SIGPIPE.
class TVelTCPBlockSocket : public TVelBlockStream {
public:
  TVelTCPBlockSocket() = default;
  // Closes the connection.
  ~TVelTCPBlockSocket() override;

  // Connects to AHost (a name or an address) on APort (a number or a service
  // name), trying each address the resolver gives until one answers, all
  // within ConnectionTimeout milliseconds (0 or less: the system's own
  // limit). An open connection is closed first.
  void Connect(const QString& AHost, const QString& APort);
  // Closes the connection; nothing when none is open. Pending input is lost.
  void CloseSocket();
  // True while a connection is open.
  bool Conectado() const { return FSocket >= 0; }

  // Writes every byte, waiting while the other side does not read, and keeps
  // the rate at or below MaxSendBandwidth bytes per second when it is above 0.
  // While the system's buffer is full the write waits for as long as the
  // other side goes on acknowledging bytes, however slowly: a pause of
  // PausaMaxima (or ConnectionTimeout when longer; no limit when
  // ConnectionTimeout is 0 or less) in which it acknowledges nothing fails
  // the write with ETIMEDOUT; the connection is then aborted when it is
  // closed, so that nothing of it reaches the other side later. A written
  // byte may still be in the system's buffers: AguardarEntrega tells when
  // the other side has it.
  void SendString(const QByteArray& AData);
  void SendByte(quint8 AByte);
  // Waits until the other side has acknowledged every byte written, for as
  // long as it goes on acknowledging them, however slowly: a pause of
  // PausaMaxima (or ConnectionTimeout when longer; no limit when
  // ConnectionTimeout is 0 or less) in which it acknowledges nothing fails
  // with ETIMEDOUT. A connection the other side has reset fails at once with
  // its error (ECONNRESET, EPIPE), even when every byte had been
  // acknowledged: the other side took them into its buffer and dropped
  // them. A reset that
  // comes after this returns cannot be seen, nor can a printer that keeps
  // what it acknowledged in a buffer of its own and never prints it. Looks
  // before it waits, so that a side that has taken everything costs no wait;
  // a side that keeps its connection open after taking everything is no
  // failure. After a time-out the connection is aborted when it is closed,
  // so that nothing of it reaches the other side later.
  void AguardarEntrega();
  // Discards the input that has arrived, without waiting.
  void Purge();
  // Count of input bytes that can be read without waiting.
  int WaitingDataEx();

  int ConnectionTimeout() const { return FConnectionTimeout; }
  void SetConnectionTimeout(int Value) { FConnectionTimeout = Value; }

protected:
  bool exigirAberto() override;
  bool receber(Relogio::time_point ALimite) override;
  [[noreturn]] void lancar(int ACodigo, const QString& ADescricao) const override;

private:
  bool conectarEndereco(const struct addrinfo& AEndereco, Relogio::time_point ALimite, int& AErro);
  bool gravar(const char* ADados, qsizetype ATamanho);
  // poll of the socket for AEventos (0: only its end, a reset or a close)
  // for up to AEspera; the events, 0 when the time passed, -1 with errno.
  int esperarAte(short AEventos, Relogio::duration AEspera) const;
  // The deadline of one wait of ConnectionTimeout from now (none when it is
  // 0 or less), the stop's deadline when that comes first.
  Relogio::time_point prazoDeEspera() const;
  // The error that ended the connection (a reset) and that no write or read
  // has reported yet; 0 while it stands.
  int erroDaConexao();
  // Fails with ETIMEDOUT, after making the close discard what the other
  // side has not taken (a reset instead of a late delivery).
  void falhaPorTempo();

  int FSocket = -1;
  QString FDestino;
  int FConnectionTimeout = 0;
};
