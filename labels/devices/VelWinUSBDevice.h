// USB printers: which are attached, what each one is, and direct access to one.
//
// The USB-ID table tells a device's maker, model, kind of equipment and
// protocol from its vendor and product identifiers. Discovery reads the
// system's device tree (udev, platform/VelUsbTree.h) through TVelUSBDeviceTree, so that another tree
// can stand in for it. On this system the device classes searched are, in
// this order:
//   "usbmisc" the USB printer nodes /dev/usb/lpN,
//   "tty"     the serial ports of USB adapters (/dev/ttyUSBN, /dev/ttyACMN),
//   "usb"     the USB devices themselves (/dev/bus/usb/BBB/DDD), of which only
//             known ones are kept (FindUSBKnownDevices).
// A serial port's friendly name carries its port text in parentheses, as in
// "USB-Serial Controller (\\.\ttyUSB0)"; "\\.\ttyUSB0" is the serial port
// /dev/ttyUSB0 for the device component.
//
// A printer that the kernel's printer driver holds is written to through its
// node /dev/usb/lpN. One that no driver holds is listed with its USB device's
// node /dev/bus/usb/BBB/DDD, which takes no writes: such a device is opened
// by its bus and address through TVelUSBPrinterBus (libusb,
// platform/VelUsbBulk.h), which claims its printer interface until Close.
#pragma once

#include "VelBase.h"
#include "VelIniFile.h"
#include "VelUsbBulk.h"
#include "VelUsbTree.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

// The kind of a USB device, as the USB-ID table knows it.
enum class TVelUSBHardwareType : quint8 { htUnknown, htPOSPrinter, htLabelPrinter, htFiscal };

// ---- The USB-ID table ----

// The USB-ID table: INI text with the section [Vendors] (vendor identifier =
// vendor name) and one section per vendor identifier (product identifier =
// "model;kind;protocol", missing parts reading as 0). The built-in copy is
// compiled into the program; a file of the same content replaces it whole.
class TVelUSBIDDataBase {
public:
  // An empty file name takes ProgramFolder() + "VelUSBID.ini", an empty
  // resource name "VelUSBID". Nothing is loaded yet.
  explicit TVelUSBIDDataBase(const QString& ADataBaseFileName = QString(),
                             const QString& AResourceName = QString());

  // Empties the table; the next lookup loads it again.
  void Clear();
  // Loads the file when it exists, else the built-in table of ResourceName
  // (any case). Raises Exception when neither can be read.
  bool Load();

  const QString& FileName() const { return FFileName; }
  // The same name changes nothing; a name of a file that does not exist
  // raises "Arquivo: <name> não encontrado"; else stores it and loads.
  void SetFileName(const QString& Value);
  const QString& ResourceName() const { return FResourceName; }
  bool Loaded() const { return FLoaded; }

  // Looks the two identifiers up (loading the table first when needed). The
  // product text is split at ";" into model, kind and protocol (a piece that
  // is not a number reads as 0). True when the vendor name or the model is
  // not empty; the outputs are empty, 0 and htUnknown for what is not found.
  // Raises "VendorID inválido [x]" or "ProductID inválido [x]" for an
  // identifier that is not hexadecimal text.
  bool FindDeviceByID(const QString& AVendorID, const QString& AProductID, QString& AVendorName,
                      QString& AProductModel, int& AVelProtocol, TVelUSBHardwareType& ADeviceKind);

private:
  TMemIniFile FIni;
  QString FFileName;
  QString FResourceName;
  bool FLoaded = false;
};

// ---- Discovered devices ----

class TVelUSBWinDeviceList;

// One discovered device with its identifiers and descriptions.
class TVelUSBWinDevice {
public:
  explicit TVelUSBWinDevice(TVelUSBWinDeviceList* AOwner);

  // All texts empty, protocol 0, kind htUnknown, descriptions to be looked up.
  void Clear();

  // The table's protocol once the descriptions were looked up (DeviceKind,
  // VendorName, ProductModel or DeviceVelName read); 0 before.
  int VelProtocol() const { return FVelProtocol; }
  void SetVelProtocol(int Value) { FVelProtocol = Value; }
  // The device class searched when the device was found ("usbmisc", "tty",
  // "usb"), in lower case.
  const QString& ClassGUID() const { return FClassGUID; }
  void SetClassGUID(const QString& Value) { FClassGUID = Value.toLower(); }
  // The kind from the USB-ID table.
  TVelUSBHardwareType DeviceKind() const;
  const QString& FrendlyName() const { return FFrendlyName; }
  void SetFrendlyName(const QString& Value) { FFrendlyName = Value; }
  // What tells one physical device from another: the USB device's path in the
  // device tree, in lower case; every node of one device shares it.
  const QString& GUID() const { return FGUID; }
  void SetGUID(const QString& Value) { FGUID = Value.toLower(); }
  const QString& HardwareID() const { return FHardwareID; }
  void SetHardwareID(const QString& Value) { FHardwareID = Value; }
  // The path to open ("/dev/usb/lp0").
  const QString& DeviceInterface() const { return FDeviceInterface; }
  void SetDeviceInterface(const QString& Value) { FDeviceInterface = Value; }
  const QString& ProductID() const { return FProductID; }
  // Raises "ProductID inválido [x]" for text that is not hexadecimal; stores
  // it in lower case.
  void SetProductID(const QString& Value);
  // The model from the USB-ID table.
  QString ProductModel() const;
  // Where the device is plugged in ("1-1.2").
  const QString& USBPort() const { return FUSBPort; }
  void SetUSBPort(const QString& Value) { FUSBPort = Value; }
  const QString& VendorID() const { return FVendorID; }
  // Raises "VendorID inválido [x]" for text that is not hexadecimal; stores
  // it in lower case.
  void SetVendorID(const QString& Value);
  // The vendor name from the USB-ID table.
  QString VendorName() const;

  // FrendlyName when it is not empty, else DeviceVelName.
  QString DeviceName() const;
  // The vendor name (left out when the model holds a ","), ", " and the
  // model; "VendorID, ProductID" when the table knows neither.
  QString DeviceVelName() const;

private:
  void loadDescriptions() const;

  mutable int FVelProtocol = 0;
  QString FClassGUID;
  mutable TVelUSBHardwareType FDeviceKind = TVelUSBHardwareType::htUnknown;
  QString FFrendlyName;
  QString FGUID;
  QString FHardwareID;
  TVelUSBWinDeviceList* FOwner;
  QString FDeviceInterface;
  QString FProductID;
  mutable QString FProductModel;
  QString FUSBPort;
  QString FVendorID;
  mutable QString FVendorName;
  mutable bool FDescriptionsLoaded = false;
};

// The serial port that a device name carries in parentheses: from the "C" of
// the first "(COM", or the first "\" of the first "(\\.\", to the next ")";
// empty when there is none.
QString SerialPortOfName(const QString& ADeviceName);
// The name with every occurrence of its serial port replaced by "VCOM":
// "USB Serial (COM3)" and "USB Serial (COM7)" both give "USB Serial (VCOM)".
QString NormalizeSerialPortName(const QString& ADeviceName);

// The owning list of discovered devices, with the USB-ID table.
class TVelUSBWinDeviceList : public TVelObjectList<TVelUSBWinDevice> {
public:
  // The table reads ADataBaseFileName (empty: the default file beside the
  // program) or the built-in copy.
  explicit TVelUSBWinDeviceList(const QString& ADataBaseFileName = QString());

  TVelUSBIDDataBase* Database() const { return FDataBase.get(); }

  // Appends a new device with these identifiers; raises (adding nothing) when
  // one is not hexadecimal text.
  TVelUSBWinDevice* New(const QString& AVendorID, const QString& AProductID);
  // Index of the first device whose GUID is AGUID (any case); -1 for a blank
  // AGUID or when none.
  int FindDeviceByGUID(const QString& AGUID) const;
  // Index of the first device whose name, serial ports normalised, begins
  // with ADeviceName (normalised too), ignoring case; 0 for an empty
  // ADeviceName; -1 when none or the list is empty.
  int FindDeviceByDescription(const QString& ADeviceName) const;

private:
  std::unique_ptr<TVelUSBIDDataBase> FDataBase;
};

// ---- Reading packets ----

// Reads the next packet of a device: the bytes of the first read that brings
// some before ADeadline, empty when none came in time.
using TVelLerPacote = std::function<QByteArray(const QDeadlineTimer& ADeadline)>;

// The bytes kept in ABuffer when there are any (taken out), else the next
// packet. Bytes that a counted or terminated read left are thus never
// skipped.
QByteArray TakePacket(QByteArray& ABuffer, const QDeadlineTimer& ADeadline, const TVelLerPacote& ALerPacote);
// Up to ANumBytes bytes from the start of ABuffer (which keeps the rest),
// after reading packets into it until it holds that many, a read brings
// nothing or ADeadline passes. Empty for ANumBytes below 1.
QByteArray TakeNumBytes(QByteArray& ABuffer, int ANumBytes, const QDeadlineTimer& ADeadline,
                        const TVelLerPacote& ALerPacote);
// The bytes of ABuffer before ATerminator, taken out with the terminator,
// after reading packets into it until it holds the terminator, a read brings
// nothing or ADeadline passes. Empty (ABuffer kept) when the terminator did
// not come, and for an empty terminator.
QByteArray TakeTerminated(QByteArray& ABuffer, const QByteArray& ATerminator, const QDeadlineTimer& ADeadline,
                          const TVelLerPacote& ALerPacote);

// ---- Access ----

// Discovery, selection of a device, and reading and writing its node.
class TVelUSBWinDeviceAPI {
public:
  // An empty list reading the default table file, no device selected or
  // open, TimeOut 1000 ms, HardwareType htUnknown, the system's device tree.
  TVelUSBWinDeviceAPI();
  // Closes the node, or the printer interface's device, when open, ignoring
  // errors.
  ~TVelUSBWinDeviceAPI();
  TVelUSBWinDeviceAPI(const TVelUSBWinDeviceAPI&) = delete;
  TVelUSBWinDeviceAPI& operator=(const TVelUSBWinDeviceAPI&) = delete;

  // Replaces the device tree that discovery reads.
  void SetDeviceTree(std::shared_ptr<const TVelUSBDeviceTree> ATree) { FDeviceTree = std::move(ATree); }
  // Replaces the bus through which devices without a printer node are
  // opened; takes effect at the next Connect.
  void SetPrinterBus(std::shared_ptr<TVelUSBPrinterBus> ABus) { FPrinterBus = std::move(ABus); }

  // Empties the list (ADeviceList, or the own list when null) and finds the
  // printers: printer nodes, then serial ports, then FindUSBKnownDevices.
  // Returns the number of devices found.
  int FindUSBPrinters(TVelUSBWinDeviceList* ADeviceList = nullptr);
  // Appends the USB devices of the tree and keeps only those whose kind
  // fits HardwareType (any kind when htUnknown), whose vendor the table knows
  // and that no earlier device of the list is (same GUID). Returns the number
  // kept.
  int FindUSBKnownDevices(TVelUSBWinDeviceList* ADeviceList = nullptr);
  // Appends the nodes of one device class (AGUID: "usbmisc", "tty", "usb")
  // to the list and returns their number. An identifier that is not
  // hexadecimal raises and ends the discovery.
  int FindUSBDevicesByGUID(const QString& AGUID, TVelUSBWinDeviceList* ADeviceList = nullptr);

  int DeviceIndex() const { return FDeviceIndex; }
  // The same value changes nothing; at or beyond the list's end raises
  // "Dispositivo USB num: N não existe"; else closes an open node and
  // selects the device (negative: none).
  void SetDeviceIndex(int Value);

  // Opens a device: "USB" (or an empty name) the first device found, "USB:"
  // + name the first whose name begins with it, a path ("/dev/usb/lp0",
  // also after "USB:") that path. Discovers first when the list is empty.
  // A USB device's node ("/dev/bus/usb/001/004") opens that device's printer
  // interface and holds it until Close. Raises "Erro, dispositivo [x] não
  // encontrado", "Nenhum dispositivo USB encontrado" or "Erro <code> ao abrir
  // o Porta USB <x>" (the code an errno value). Device files are never
  // created.
  void Connect(const QString& AInterfaceName);
  // Closes the node, or releases the printer interface and closes its
  // device (one that has gone counts as closed); a failure raises "Erro
  // <code> ao fechar a Porta USB <x>" (closed all the same).
  void Close();

  // Writes every byte, waiting up to ATimeout ms (0: TimeOut) each time the
  // device accepts nothing; returns the count written. Every wait ends by
  // the program's stop's deadline (VelParada.h), and past it nothing more is
  // written. Raises "Dispositivo USB não está aberto", "Erro TimeOut, ao
  // enviar N bytes para USB" when the device accepts nothing for that long
  // or the stop's deadline has passed, or "Erro <code>, ao enviar N bytes
  // para USB" on a write error (ENODEV, 00000013, for a device that has
  // gone).
  int SendData(const QByteArray& AData, int ATimeout = 0);
  // What the device sends within ATimeOut ms (0: TimeOut), or by the stop's
  // deadline when that comes first: the bytes that earlier reads kept, else
  // the first read that brings bytes; empty when none came. Each read logs "  ReadFile: Err: " + the error of asking for
  // it (0, or EAGAIN while a node has nothing yet and is waited on).
  QByteArray ReceivePacket(int ATimeOut = 0);
  // Up to BytesToRead bytes, reading packets until that many came or the
  // time is up; bytes beyond them are kept for the next read.
  QByteArray ReceiveNumBytes(int BytesToRead, int ATimeout = 0);
  // The bytes before ATerminator (which is dropped), reading packets until it
  // came or the time is up; empty when it did not come (what came is kept).
  QByteArray ReceiveTerminated(const QByteArray& ATerminator, int ATimeOut = 0);

  // One log line: offered to OnLog first, then, when not taken over,
  // appended to LogFile ("-- dd/mm hh:nn:ss:zzz - " + the message with
  // AddTimeStamp), control characters named when Translate.
  void DoLog(const QByteArray& AMessage, bool Translate = false, bool AddTimeStamp = true);

  TVelUSBWinDeviceList* DeviceList() const { return FDeviceList.get(); }
  TVelUSBIDDataBase* DataBase() const { return FDeviceList->Database(); }
  // The open node, -1 when closed or when the device was opened through its
  // printer interface.
  int USBHandle() const { return FUSBHandle; }
  bool Active() const { return FUSBHandle != -1 || FPrinterLink != nullptr; }
  const QString& InterfaceName() const { return FInterfaceName; }
  int TimeOut() const { return FTimeOut; }
  void SetTimeOut(int Value) { FTimeOut = Value; }
  const QString& LogFile() const { return FLogFile; }
  void SetLogFile(const QString& Value) { FLogFile = Value; }
  const TVelGravarLog& OnLog() const { return FOnLog; }
  void SetOnLog(TVelGravarLog Value) { FOnLog = std::move(Value); }
  TVelUSBHardwareType HardwareType() const { return FHardwareType; }
  void SetHardwareType(TVelUSBHardwareType Value) { FHardwareType = Value; }

private:
  TVelUSBWinDeviceList* listOr(TVelUSBWinDeviceList* AList) const;
  void checkOpen() const;
  int timeOutOr(int ATimeOut) const { return ATimeOut == 0 ? FTimeOut : ATimeOut; }
  // Hands the device what it takes of ASize bytes, waiting until ALimite,
  // or the program's stop's deadline when that comes first (VelParada.h),
  // for it to take some: 0 with AWritten above 0, or an errno value
  // (ETIMEDOUT when it took nothing in time; AWritten may be above 0 then).
  int writeSome(const char* AData, qsizetype ASize, std::chrono::steady_clock::time_point ALimite,
                qsizetype& AWritten);
  // One read of up to ASize bytes: from a node without waiting (EAGAIN when
  // nothing is there), from the bulk IN endpoint until ALimite or the stop's
  // deadline. 0 or an errno value.
  int readOnce(char* ABuffer, int ASize, std::chrono::steady_clock::time_point ALimite, int& ARead);
  // The first read of up to 1024 bytes that brings bytes before ADeadline;
  // empty on time-out, end of data or a read error (logged).
  QByteArray readPacket(const QDeadlineTimer& ADeadline);

  std::unique_ptr<TVelUSBWinDeviceList> FDeviceList;
  int FUSBHandle = -1;
  QString FInterfaceName;
  int FDeviceIndex = -1;
  int FTimeOut = 1000;
  QByteArray FInternalBuffer;
  QString FLogFile;
  TVelGravarLog FOnLog;
  TVelUSBHardwareType FHardwareType = TVelUSBHardwareType::htUnknown;
  std::shared_ptr<const TVelUSBDeviceTree> FDeviceTree;
  std::shared_ptr<TVelUSBPrinterBus> FPrinterBus;
  // The claimed printer interface of a device opened by bus and address.
  std::unique_ptr<TVelUSBPrinterLink> FPrinterLink;
};
