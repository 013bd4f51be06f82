// The print server driver: ports "RAW:" + queue, "*" (the user's default
// destination) and the bare name of an installed print queue. Each send is
// one raw print job, titled with the device's NomeDocumento, that reaches the
// printer with its bytes unchanged; empty data makes no job. Nothing is held
// open between sends.
#pragma once

#include "VelDeviceClass.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The position (from 0) in AImpressoras of the printer that ANome names: the
// first entry equal to it without regard to case, else the first network
// printer "\\server\name" whose name after the server is ANome (without
// regard to case); -1 when there is none.
int AcharImpressora(const QStringList& AImpressoras, const QString& ANome);

class TVelDeviceRaw : public TVelDeviceClass {
public:
  explicit TVelDeviceRaw(QObject* AOwner);

  QString ClassName() const override;

  // Finds the printer of the port, so that a port naming no printer fails
  // when the device opens: "Impressora não encontrada [name]", or "Erro
  // Nenhuma impressora Padrão foi detectada" for "*" (or "RAW:*") when the
  // server has no printer at all. Without a default destination "*" takes
  // the first printer.
  void Conectar(const QString& APorta, int ATimeOutMilissegundos) override;
  // Sends the bytes as one raw job to the printer of the port (found again
  // for every send). Empty data makes no job. A job that the server refuses
  // is cancelled and raises with the server's reason.
  void EnviaString(const QByteArray& AString) override;

  // Appends "RAW:" + name for every installed printer, in the server's order.
  void AcharPortasRAW(QStringList& AStringList);
  // The position (from 0) of the printer named APrinterName (without regard
  // to case) in the list of installed printers; -1 when it is not there.
  int GetLabelPrinterIndex(const QString& APrinterName);

private:
  int GetPrinterIndex(const QStringList& AImpressoras);
};
