// The TCP driver: ports "TCP:" + host + an optional ":" + port number (9100
// when none is given), for network label printers that take raw commands on
// a TCP port. The host is a name, an IPv4 address or an IPv6 address in
// brackets ("TCP:[::1]:9100"). One connection lasts from Conectar to
// Desconectar and carries every send between them. The socket itself is
// platform/VelTcpSocket.h.
#pragma once

#include "VelDeviceClass.h"
#include "VelTcpSocket.h"

#include <QByteArray>
#include <QString>

class TVelDeviceTCP : public TVelDeviceClass {
public:
  explicit TVelDeviceTCP(QObject* AOwner);

  QString ClassName() const override;

  int GetMaxSendBandwidth() override;
  void SetMaxSendBandwidth(int Value) override;
  // The connection time-out of the socket.
  int GetTimeOutMilissegundos() override;
  void SetTimeOutMilissegundos(int Value) override;

  // Takes host and port from APorta (the text after "TCP:", at most 255
  // characters; the port at most 5 characters, 9100 when empty), closes any
  // open connection, connects within ATimeOutMilissegundos and discards
  // whatever the printer sent on connection. A failure raises the socket's
  // ESocketError.
  void Conectar(const QString& APorta, int ATimeOutMilissegundos) override;
  // Closes the connection; its errors raise only when IgnorarErros is false.
  void Desconectar(bool IgnorarErros = false) override;
  int BytesParaLer() override;
  // Writes the bytes in chunks of the device's SendBytesCount (all at once
  // when 0), pausing SendBytesInterval milliseconds after each chunk when it
  // is above 0, then waits until the printer has acknowledged every byte
  // (TVelTCPBlockSocket::AguardarEntrega): only then is the send done. Both
  // waits last while the printer goes on acknowledging bytes, however
  // slowly; a pause of the socket's PausaMaxima (60 s; the time-out when
  // longer) without a byte acknowledged fails them. Every byte is taken or
  // ESocketError is raised: while bytes are still written, with the
  // socket's own message ("Erro de socket 110 (Connection timed out) em
  // <host>:<port>", "Erro de socket 104 (Connection reset by peer) ...");
  // once all were written, a printer that took nothing for that pause, or
  // that reset or closed the connection, raises it with the message "Erro
  // gravando em: <port> " and the socket's error code, after a log line with
  // the socket's reason.
  void EnviaString(const QByteArray& AString) override;
  void EnviaByte(quint8 AByte) override;
  // NumBytes of 1 or more reads that many bytes; else a non-empty Terminador
  // reads up to it; else one packet. A time-out raises ESocketError.
  QByteArray LeString(int ATimeOutMilissegundos, int NumBytes, const QByteArray& Terminador) override;
  quint8 LeByte(int ATimeOutMilissegundos) override;
  void Limpar() override;

  TVelTCPBlockSocket* Socket() { return &fsSocket; }
  // Host and port of the last Conectar.
  const QString& IP() const { return fsIP; }
  const QString& PortaTCP() const { return fsPorta; }

private:
  void aguardarEntrega();

  TVelTCPBlockSocket fsSocket;
  QString fsIP;
  QString fsPorta;
};
