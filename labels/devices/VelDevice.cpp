/*
 * Turns a port text into a kind of port, picks the driver for that kind and forwards every device
 * operation to it. SetPorta trims the text and runs the ordered rule table kGramatica through
 * DeduzirTipoPorta. SetDeviceType checks the kind against the text and makes the active driver,
 * through kDriverDoTipo and the factories of kDrivers. Each driver is created once, on first need,
 * and file and parallel ports share the LPT driver. Ativar takes a process-wide lock on the port,
 * under a key from chavePorta, before connecting; Desativar, a failed connect or destruction gives
 * it back, waking the devices that wait in PortasEmUso.
 */
#include "VelDevice.h"

#include "VelDeviceBlueTooth.h"
#include "VelDeviceClass.h"
#include "VelDeviceHook.h"
#include "VelDeviceLPT.h"
#include "VelDeviceRaw.h"
#include "VelDeviceSerial.h"
#include "VelDeviceTCP.h"
#include "VelDeviceWinUSB.h"
#include "VelParada.h"
#include "VelPrintServer.h"
#include "VelUtilCompatibilidade.h"
#include "VelUtilDateTime.h"
#include "VelUtilFilesIO.h"
#include "VelUtilStrings.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

namespace {

using enum TVelDeviceType;

// The declared names of TVelDeviceType, in its order.
const char* const kDeviceTypeNames[] = {"dtNenhum",     "dtFile", "dtSerial", "dtParallel", "dtTCP",
                                        "dtRawPrinter", "dtHook", "dtUSB",    "dtBlueTooth"};

// Decimal text of a number for log lines.
QByteArray decimal(qint64 Value) { return QByteArray::number(Value); }

// ---- Port grammar ----

enum class Teste {
  Igual,               // the port text is exactly the rule's text
  Comeca,              // the upper-cased port text begins with it
  ComecaExato,         // the port text itself begins with it
  Termina,             // the upper-cased port text ends with it
  ImpressoraInstalada, // the port text names a queue of the print server
  ContemCaminho,       // the port text holds a "\" or a "/"
  // Matches any text; as the last rule it gives every port a kind.
  Sempre
};

// One grammar rule: the test, its text (empty for tests that use none) and the kind it gives.
struct Regra {
  Teste teste;
  const char16_t* texto;
  TVelDeviceType tipo;
};

// The first rule that matches decides.
const Regra kGramatica[] = {
    {Teste::Igual, u"*", dtRawPrinter},
    {Teste::Comeca, u"NULL", dtNenhum},
    {Teste::Comeca, u"TCP:", dtTCP},
    {Teste::Comeca, u"RAW:", dtRawPrinter},
    {Teste::Comeca, u"BTH:", dtBlueTooth},
    {Teste::Termina, u".TXT", dtFile},
    {Teste::Comeca, u"FILE:", dtFile},
    {Teste::Comeca, u"LPT", dtParallel},
    {Teste::Comeca, u"COM", dtSerial},
    {Teste::ComecaExato, u"\\\\.\\", dtSerial},
    {Teste::Comeca, u"DLL", dtHook},
    {Teste::Comeca, u"USB", dtUSB},
    {Teste::Comeca, u"\\\\?\\USB", dtUSB},
    {Teste::ImpressoraInstalada, u"", dtRawPrinter},
    {Teste::ContemCaminho, u"", dtFile},
    {Teste::Sempre, u"", dtNenhum},
};

// AMaiusculas is APorta upper-cased by the caller, so that "tcp:x" and "TCP:x" match the same rule
// while ComecaExato and Igual still see the text as typed.
bool aplica(const Regra& ARegra, const QString& APorta, const QString& AMaiusculas) {
  const QString texto = QString::fromUtf16(ARegra.texto);
  switch (ARegra.teste) {
  case Teste::Igual:
    return APorta == texto;
  case Teste::Comeca:
    return AMaiusculas.startsWith(texto);
  case Teste::ComecaExato:
    return APorta.startsWith(texto);
  case Teste::Termina:
    return AMaiusculas.endsWith(texto);
  case Teste::ImpressoraInstalada:
    // No queue's name holds a "/" (the print server keeps it for instances):
    // a path is never looked up, so that a file or device port asks the
    // print server nothing.
    return !APorta.isEmpty() && !APorta.contains(u'/') && VelImpressoraExiste(APorta);
  case Teste::ContemCaminho:
    return APorta.contains(u'\\') || APorta.contains(u'/');
  case Teste::Sempre:
    return true;
  }
  // Reached only for a value outside the enumerators.
  return false;
}

// ---- Drivers ----

// The drivers a device may own.
enum Driver { drvNenhum, drvSerial, drvTCP, drvLPT, drvHook, drvRaw, drvWinUSB, drvBlueTooth };

// The driver of each kind of port, in the order of TVelDeviceType.
const Driver kDriverDoTipo[] = {drvNenhum, drvLPT, drvSerial, drvLPT, drvTCP,
                                drvRaw,    drvHook, drvWinUSB, drvBlueTooth};

// One factory per driver class, returning it through the base class; kDrivers holds one
// instantiation for each Driver.
template <class T>
std::unique_ptr<TVelDeviceClass> criar(TVelDevice* AOwner) {
  return std::make_unique<T>(AOwner);
}

// Pairs a Driver value with the factory that makes it.
struct LinhaDriver {
  Driver driver;
  std::unique_ptr<TVelDeviceClass> (*criar)(TVelDevice*);
};

// driver() searches this table by value, so the order of its rows does not matter.
const LinhaDriver kDrivers[] = {
    {drvNenhum, criar<TVelDeviceClass>},
    {drvSerial, criar<TVelDeviceSerial>},
    {drvTCP, criar<TVelDeviceTCP>},
    {drvLPT, criar<TVelDeviceLPT>},
    {drvHook, criar<TVelDeviceHook>},
    {drvRaw, criar<TVelDeviceRaw>},
    {drvWinUSB, criar<TVelDeviceWinUSB>},
    {drvBlueTooth, criar<TVelDeviceBlueTooth>},
};

// ---- Port locks ----

// The ports held by open devices of the process, by lock key.
class PortasEmUso {
public:
  // Takes the port AChave once no other device holds it. False, with the
  // port not taken, once the program's stop's deadline has passed, whether
  // the port was held or free: no job starts on a port past it.
  bool ocupar(const QString& AChave) {
    std::unique_lock<std::mutex> lock(FMutex);
    // Each pass waits until a release wakes it or until the time VelFimDaEsperaDePorta gives, then
    // checks the deadline and the set again; the loop also absorbs spurious wakeups and releases
    // of other keys.
    for (;;) {
      // Checked before the set, so a passed deadline refuses even a free port.
      if (VelParadaVencida())
        return false;
      if (!FOcupadas.contains(AChave))
        break;
      // Woken in time to see a stop that begins meanwhile.
      FLiberada.wait_until(lock, VelFimDaEsperaDePorta(std::chrono::steady_clock::now() + VelVoltaDaEsperaDePorta));
    }
    FOcupadas.insert(AChave);
    return true;
  }

  // Erasing a key that is not held does nothing.
  void liberar(const QString& AChave) {
    {
      const std::lock_guard<std::mutex> lock(FMutex);
      FOcupadas.erase(AChave);
    }
    // Notified after the mutex is released, so woken waiters can take it at once; notify_all
    // because waiters may want different keys.
    FLiberada.notify_all();
  }

private:
  std::mutex FMutex;
  std::condition_variable FLiberada;
  // Keys of the ports now held; a key is in it from ocupar until liberar.
  std::set<QString> FOcupadas;
};

// A function-local static: made on first use and shared by every device of the process.
PortasEmUso& portasEmUso() {
  static PortasEmUso portas;
  return portas;
}

// One key per port whatever its spelling: a file's canonical path, a queue's
// name in lower case (the print server ignores case), else the kind and the
// upper-cased text.
QString chavePorta(const QString& APorta, TVelDeviceType ATipo) {
  // Only file, parallel and serial ports get a target. So "LPT1" (dtParallel) and "\\.\lp0"
  // (dtSerial) both reach /dev/lp0 and share the key "arquivo:/dev/lp0".
  const TVelAlvoPorta alvo = ResolverAlvoPorta(APorta, ATipo);
  if (!alvo.Arquivo.isEmpty()) {
    const QFileInfo info(alvo.Arquivo);
    // canonicalFilePath is empty for a path that does not exist, so the cleaned absolute path
    // stands in and still gives one key per spelling.
    const QString canonico = info.canonicalFilePath();
    return QStringLiteral("arquivo:") +
           (canonico.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonico);
  }
  if (!alvo.Fila.isEmpty())
    return QStringLiteral("fila:") + alvo.Fila.toLower();
  // For example "tcp:Host:9100" of kind dtTCP gives "dtTCP:TCP:HOST:9100".
  return enumName(ATipo) + u':' + UpperCaseSameLength(APorta);
}

// The number n of an upper-cased text APrefixo + n, 0 when the text has
// another form.
int numeroDaPorta(const QString& AMaiusculas, const QString& APrefixo) {
  // At most three digits: "LPT2" gives 2, while "COM1234", "COMX" and "LPT0" give 0, which
  // ResolverAlvoPorta treats as no port number.
  const QString resto = AMaiusculas.mid(APrefixo.size());
  if (!AMaiusculas.startsWith(APrefixo) || !IsDigitText(resto) || resto.size() > 3)
    return 0;
  return resto.toInt();
}

} // namespace

// Indexes the names by the enumerator's value, so kDeviceTypeNames must keep the enum's order.
QString enumName(TVelDeviceType Value) {
  return QString::fromLatin1(kDeviceTypeNames[static_cast<int>(Value)]);
}

TVelAlvoPorta ResolverAlvoPorta(const QString& APorta, TVelDeviceType ATipo) {
  TVelAlvoPorta alvo;
  // Other kinds keep both fields empty, and chavePorta then keys them by kind and text.
  if (ATipo != dtFile && ATipo != dtParallel && ATipo != dtSerial)
    return alvo;
  QString nome = APorta;
  // Five characters are the length of "FILE:"; only a file port loses the prefix.
  if (ATipo == dtFile && UpperCaseSameLength(nome).startsWith(QStringLiteral("FILE:")))
    nome = nome.mid(5);

  // "\\host\queue": two backslashes, a host, one backslash and the queue.
  const QStringList partes = nome.mid(2).split(u'\\');
  // "\\srv\Zebra" splits into "srv" and "Zebra" and reaches the queue "Zebra"; "\\srv\a\b" gives
  // three parts and falls through to be taken as a path.
  if (ATipo == dtFile && nome.startsWith(QStringLiteral("\\\\")) && partes.size() == 2 &&
      !partes[0].isEmpty() && !partes[1].isEmpty()) {
    alvo.Fila = partes[1];
    return alvo;
  }

  const QString maiusculas = UpperCaseSameLength(nome);
  const int paralela = numeroDaPorta(maiusculas, QStringLiteral("LPT"));
  const int serial = numeroDaPorta(maiusculas, QStringLiteral("COM"));
  // "\\.\" comes first, then LPTn, then COMn: "COM3" gives /dev/ttyS2 and "\\.\ttyUSB0" gives
  // /dev/ttyUSB0. "LPT1.txt" has no port number and stays a path.
  if (nome.startsWith(QStringLiteral("\\\\.\\")))
    alvo.Arquivo = QStringLiteral("/dev/") + nome.mid(4);
  else if (paralela > 0)
    alvo.Arquivo = QStringLiteral("/dev/lp%1").arg(paralela - 1);
  else if (serial > 0)
    alvo.Arquivo = QStringLiteral("/dev/ttyS%1").arg(serial - 1);
  else
    alvo.Arquivo = nome;
  return alvo;
}

// ---- TVelDevice ----

TVelDevice::TVelDevice(QObject* AOwner) : QObject(AOwner) {
  // The "no device" driver is made first, so fsDeviceAtivo is set before SetDefaultValues creates
  // the serial driver; it matches the initial kind dtNenhum.
  fsDeviceAtivo = driver(drvNenhum);
  SetDefaultValues();
}

TVelDeviceClass* TVelDevice::driver(int ADriver) const {
  // ADriver indexes the eight slots, one per Driver value; the array is mutable so that const
  // accessors can create drivers.
  std::unique_ptr<TVelDeviceClass>& slot = fsDrivers[ADriver];
  if (!slot) {
    // Once created, a slot is reused, so every later call returns the same driver.
    const auto linha = std::find_if(std::begin(kDrivers), std::end(kDrivers),
                                    [&](const LinhaDriver& l) { return l.driver == ADriver; });
    // Drivers see their device as their owner, to read its settings and log.
    slot = linha->criar(const_cast<TVelDevice*>(this));
  }
  return slot.get();
}

TVelDevice::~TVelDevice() {
  GravaLog("Destroy");
  fsDeviceAtivo = nullptr;
  // The drivers are freed before the lock is released, so a waiting device gets the port only
  // after this device's drivers have let it go.
  for (auto& feito : fsDrivers)
    feito.reset();
  liberarPorta();
}

void TVelDevice::SetDefaultValues() {
  GravaLog("SetDefaultValues");
  deviceSerial()->ValoresPadroes();
  fsPosImp = QPoint(0, 0);
}

// Goes through the setters, so the serial and hook values land in this device's own serial and
// hook drivers. MaxBandwidth is read from Source's active driver and written to this device's
// active one.
void TVelDevice::Assign(const TVelDevice& Source) {
  SetBaud(Source.Baud());
  SetData(Source.Data());
  SetParity(Source.Parity());
  SetStop(Source.Stop());
  SetMaxBandwidth(Source.MaxBandwidth());
  SetSendBytesCount(Source.SendBytesCount());
  SetSendBytesInterval(Source.SendBytesInterval());
  SetHandShake(Source.HandShake());
  SetSoftFlow(Source.SoftFlow());
  SetHardFlow(Source.HardFlow());
  SetProcessMessages(Source.ProcessMessages());
  SetOnStatus(Source.OnStatus());
  SetHookEnviaString(Source.HookEnviaString());
  SetHookLeString(Source.HookLeString());
  SetHookAtivar(Source.HookAtivar());
  SetHookDesativar(Source.HookDesativar());
}

// The first matching rule wins: "lpt1.txt" is upper-cased to "LPT1.TXT", fails the first five
// rules and is taken as dtFile by ".TXT" before the LPT rule is reached.
TVelDeviceType TVelDevice::DeduzirTipoPorta(const QString& APorta) {
  GravaLog("DeduzirTipoPorta(" + AnsiBytes(APorta) + ")");
  const QString maiusculas = UpperCaseSameLength(APorta);
  TVelDeviceType result = dtNenhum;
  // The last rule always matches, so some rule always sets the result.
  for (const Regra& regra : kGramatica)
    if (aplica(regra, APorta, maiusculas)) {
      result = regra.tipo;
      break;
    }
  GravaLog("  " + AnsiBytes(enumName(result)));
  return result;
}

void TVelDevice::Ativar() {
  if (fsAtivo)
    return;
  GravaLog("Ativar - Porta " + AnsiBytes(enumName(fsDeviceType).mid(2)) + ": " + AnsiBytes(fsPorta));
  // A dtNenhum port is accepted only when its text begins with "NULL".
  if (fsPorta.isEmpty() ||
      (fsDeviceType == dtNenhum && !UpperCaseSameLength(fsPorta).startsWith(QStringLiteral("NULL"))))
    DoException(Exception(QStringLiteral("Porta não definida")));

  // The "no device" port writes nothing anywhere: it needs no lock.
  if (fsDeviceType != dtNenhum) {
    // The key is stored only after ocupar succeeds, so liberarPorta never releases a key this
    // device did not take.
    const QString chave = chavePorta(fsPorta, fsDeviceType);
    if (!portasEmUso().ocupar(chave))
      DoException(EVelParada());
    fsChavePorta = chave;
  }
  // If the driver fails to connect, the lock is given back and the error propagates with fsAtivo
  // still false.
  try {
    fsDeviceAtivo->Conectar(fsPorta, fsTimeOutMilissegundos);
  } catch (...) {
    liberarPorta();
    throw;
  }
  fsAtivo = true;
}

void TVelDevice::Desativar() {
  if (!fsAtivo)
    return;
  GravaLog("Desativar");
  // fsAtivo is cleared and the lock released only after the driver has disconnected, so no other
  // device opens the port while it is still held.
  fsDeviceAtivo->Desconectar(true);
  fsAtivo = false;
  liberarPorta();
}

// Does nothing when no key is held, so Desativar, a failed Ativar and the destructor may all call
// it.
void TVelDevice::liberarPorta() {
  if (!fsChavePorta)
    return;
  portasEmUso().liberar(*fsChavePorta);
  fsChavePorta.reset();
}

void TVelDevice::EnviaString(const QByteArray& AString) {
  // Traduz makes the log name the control bytes of the data.
  GravaLog("EnviaString" + AString + ")", true);
  if (!fsAtivo)
    DoException(Exception(QStringLiteral("Porta não definida")));
  fsDeviceAtivo->EnviaString(AString);
}

void TVelDevice::EnviaByte(quint8 AByte) {
  GravaLog("EnviaByte(" + decimal(AByte) + ")");
  if (!fsAtivo)
    DoException(Exception(QStringLiteral("Porta não definida")));
  fsDeviceAtivo->EnviaByte(AByte);
}

QByteArray TVelDevice::LeString(int ATimeOutMilissegundos, int NumBytes, const QByteArray& Terminador) {
  // A time-out below 1 takes the device's own: LeString(0) or LeString(-5) with the default waits
  // 3000 ms.
  const int timeOut = ATimeOutMilissegundos < 1 ? fsTimeOutMilissegundos : ATimeOutMilissegundos;
  GravaLog("LeString(" + decimal(timeOut) + ", " + decimal(NumBytes) + ", " + Terminador + ")", true);
  const QByteArray result = fsDeviceAtivo->LeString(timeOut, NumBytes, Terminador);
  GravaLog("  " + result, true);
  return result;
}

quint8 TVelDevice::LeByte(int ATimeOutMilissegundos) {
  const int timeOut = ATimeOutMilissegundos < 1 ? fsTimeOutMilissegundos : ATimeOutMilissegundos;
  GravaLog("LeByte(" + decimal(timeOut) + ")");
  const quint8 result = fsDeviceAtivo->LeByte(timeOut);
  GravaLog("  " + decimal(result));
  return result;
}

void TVelDevice::Limpar() {
  GravaLog("Limpar");
  fsDeviceAtivo->Limpar();
}

int TVelDevice::BytesParaLer() {
  const int result = fsDeviceAtivo->BytesParaLer();
  GravaLog("BytesParaLer: " + decimal(result));
  return result;
}

bool TVelDevice::EmLinha(int ATimeOutSegundos) {
  GravaLog("EmLinha(" + decimal(ATimeOutSegundos) + ")");
  // EmLinha(0) waits 1000 ms and EmLinha(5) waits 5000 ms.
  const bool result = fsDeviceAtivo->EmLinha(std::max(ATimeOutSegundos, 1) * 1000);
  GravaLog(result ? "  True" : "  False");
  return result;
}

void TVelDevice::ImprimePos(int Linha, int Coluna, const QByteArray& AString) {
  if (AString.isEmpty() || Linha < 0 || Coluna < 0)
    return;
  QByteArray prefixo;
  if (Linha < fsPosImp.x())
    Eject();
  if (fsPosImp.x() < Linha) {
    prefixo = QByteArray(Linha - fsPosImp.x(), '\n');
    fsPosImp.setX(Linha);
  }
  if (Coluna < fsPosImp.y()) {
    prefixo += '\r';
    fsPosImp.setY(0);
  }
  if (fsPosImp.y() < Coluna) {
    prefixo += QByteArray(Coluna - fsPosImp.y(), ' ');
    fsPosImp.setY(Coluna);
  }
  EnviaString(prefixo + AString);
  fsPosImp.setY(fsPosImp.y() + static_cast<int>(AString.size()));
}

// Only the line is reset; the column stays as it was.
void TVelDevice::Eject() {
  EnviaString(QByteArray(1, '\x0C'));
  fsPosImp.setX(0);
}

QString TVelDevice::DeviceToString(bool OnlyException) {
  const QString result = deviceSerial()->ParametrosSerial(OnlyException);
  GravaLog("  DeviceToString: " + AnsiBytes(result));
  return result;
}

void TVelDevice::DetectarTipoEProtocoloDispositivoUSB(TVelUSBHardwareType& TipoHardware,
                                                      int& ProtocoloVel) {
  ProtocoloVel = 0;
  // For other kinds ProtocoloVel stays 0 and TipoHardware keeps the caller's value.
  if (fsDeviceType != dtSerial && fsDeviceType != dtUSB)
    return;
  // A copy: the driver may change the port while it looks.
  const QString porta = fsPorta;
  // The USB driver is created on demand, even when the active kind is serial.
  static_cast<TVelDeviceWinUSB*>(driver(drvWinUSB))
      ->DetectarTipoEProtocoloDispositivoUSB(porta, TipoHardware, ProtocoloVel);
}

// The discovery calls use their driver whatever the device's kind, creating it when needed.
void TVelDevice::AcharPortasRAW(QStringList& AStringList) {
  static_cast<TVelDeviceRaw*>(driver(drvRaw))->AcharPortasRAW(AStringList);
}

void TVelDevice::AcharPortasUSB(QStringList& AStringList) {
  static_cast<TVelDeviceWinUSB*>(driver(drvWinUSB))->AcharPortasUSB(AStringList);
}

void TVelDevice::AcharPortasBlueTooth(QStringList& AStringList, bool TodasPortas) {
  static_cast<TVelDeviceBlueTooth*>(driver(drvBlueTooth))->AcharPortasBlueTooth(AStringList, TodasPortas);
}

TVelUSBWinDeviceAPI* TVelDevice::WinUSB() const {
  return static_cast<TVelDeviceWinUSB*>(driver(drvWinUSB))->WinUSB();
}

TVelBluetooth* TVelDevice::BlueTooth() const {
  return static_cast<TVelDeviceBlueTooth*>(driver(drvBlueTooth))->BlueTooth();
}

// fsDrivers is checked directly because WinUSB() would create the USB driver just to give it the
// file.
void TVelDevice::SetArqLOG(const QString& Value) {
  if (Value == fsArqLOG)
    return;
  fsArqLOG = Value;
  // A USB driver made later takes the file when it is made.
  if (fsDrivers[drvWinUSB])
    WinUSB()->SetLogFile(Value);
}

void TVelDevice::GravaLog(const QByteArray& AString, bool Traduz) const {
  // Checked first, so no time text is formatted while logging is off.
  if (fsArqLOG.isEmpty())
    return;
  const QByteArray linha =
      "-- " + FormatDateTimeText(QStringLiteral("dd/mm hh:nn:ss:zzz"), Now()).toLatin1() + ' ' + AString;
  WriteLogLine(fsArqLOG, linha, Traduz);
}

void TVelDevice::logException(const Exception& AException) const {
  GravaLog(AnsiBytes(ExceptionText(AException)));
}

void TVelDevice::SetPorta(const QString& Value) {
  // Compared before trimming, so " COM1" after "COM1" runs again and still gives "COM1".
  if (Value == fsPorta)
    return;
  GravaLog("SetPorta(" + AnsiBytes(Value) + ")");
  if (fsAtivo)
    DoException(Exception(QStringLiteral("Não é possível mudar a Porta com o Dispositivo Ativo")));
  QString porta = Value.trimmed();
  const QString maiusculas = UpperCaseSameLength(porta);
  // Only LPT and COM ports are upper-cased; any other text keeps its case, as file paths need.
  if (maiusculas.startsWith(QStringLiteral("LPT")) || maiusculas.startsWith(QStringLiteral("COM")))
    porta = maiusculas;
  fsPorta = porta;
  // The deduced kind always matches its own port; when it equals the current kind, SetDeviceType
  // returns early and the active driver stays.
  SetDeviceType(DeduzirTipoPorta(fsPorta));
}

void TVelDevice::SetDeviceType(TVelDeviceType Value) {
  if (Value == fsDeviceType)
    return;
  GravaLog("SetDeviceType(" + AnsiBytes(enumName(Value)) + ")");
  // With the port "COM1" (dtSerial), dtFile and dtSerial are accepted, dtTCP raises, and dtNenhum
  // or dtParallel are accepted for any port.
  const TVelDeviceType deduzido = DeduzirTipoPorta(fsPorta);
  bool condiz = true;
  switch (Value) {
  case dtNenhum:
  case dtParallel:
    break;
  case dtFile:
  case dtSerial:
    condiz = deduzido == dtFile || deduzido == dtSerial;
    break;
  default:
    condiz = deduzido == Value;
    break;
  }
  if (!condiz)
    DoException(Exception(QStringLiteral("Tipo de dispositivo informado não condiz com o valor da Porta")));
  fsDeviceType = Value;
  // dtFile and dtParallel both select the LPT driver.
  fsDeviceAtivo = driver(kDriverDoTipo[static_cast<int>(Value)]);
}

void TVelDevice::SetAtivo(bool Value) {
  if (Value)
    Ativar();
  else
    Desativar();
}

// 2500 ms gives 2 seconds; 500 ms gives 1.
int TVelDevice::TimeOut() const { return std::max(1, fsTimeOutMilissegundos / 1000); }

void TVelDevice::SetTimeOut(int Value) {
  // SetTimeOut(0) stores 1000 ms; the comparison is made after the conversion.
  const int milissegundos = std::max(Value, 1) * 1000;
  if (milissegundos == fsTimeOutMilissegundos)
    return;
  GravaLog("SetTimeOut(" + decimal(Value) + ")");
  fsTimeOutMilissegundos = milissegundos;
  fsDeviceAtivo->SetTimeOutMilissegundos(milissegundos);
}

// Unlike SetTimeOut, the value is stored as given, with no lower bound.
void TVelDevice::SetTimeOutMilissegundos(int Value) {
  if (Value == fsTimeOutMilissegundos)
    return;
  GravaLog("SetTimeOutMilissegundos(" + decimal(Value) + ")");
  fsTimeOutMilissegundos = Value;
  fsDeviceAtivo->SetTimeOutMilissegundos(Value);
}

TVelTCPBlockSocket* TVelDevice::Socket() const {
  return static_cast<TVelDeviceTCP*>(driver(drvTCP))->Socket();
}

// The serial parameters live in the serial driver whatever the active kind; the constructor
// creates it through SetDefaultValues.
TVelDeviceSerial* TVelDevice::deviceSerial() const {
  return static_cast<TVelDeviceSerial*>(driver(drvSerial));
}

TVelBlockSerial* TVelDevice::Serial() const { return deviceSerial()->Serial(); }

void TVelDevice::AcharPortasSeriais(QStringList& AStringList, int UltimaPorta) {
  deviceSerial()->AcharPortasSeriais(AStringList, UltimaPorta);
}

int TVelDevice::Baud() const { return deviceSerial()->Baud(); }

void TVelDevice::SetBaud(int Value) { deviceSerial()->SetBaud(Value); }

int TVelDevice::Data() const { return deviceSerial()->Data(); }

void TVelDevice::SetData(int Value) { deviceSerial()->SetData(Value); }

TVelSerialParity TVelDevice::Parity() const { return deviceSerial()->Parity(); }

void TVelDevice::SetParity(TVelSerialParity Value) { deviceSerial()->SetParity(Value); }

TVelSerialStop TVelDevice::Stop() const { return deviceSerial()->Stop(); }

void TVelDevice::SetStop(TVelSerialStop Value) { deviceSerial()->SetStop(Value); }

TVelHandShake TVelDevice::HandShake() const { return deviceSerial()->HandShake(); }

void TVelDevice::SetHandShake(TVelHandShake Value) { deviceSerial()->SetHandShake(Value); }

bool TVelDevice::SoftFlow() const { return deviceSerial()->SoftFlow(); }

void TVelDevice::SetSoftFlow(bool Value) { deviceSerial()->SetSoftFlow(Value); }

bool TVelDevice::HardFlow() const { return deviceSerial()->HardFlow(); }

void TVelDevice::SetHardFlow(bool Value) { deviceSerial()->SetHardFlow(Value); }

QString TVelDevice::ParamsString() const { return deviceSerial()->ParamsString(); }

void TVelDevice::SetParamsString(const QString& Value) { deviceSerial()->SetParamsString(Value); }

const TVelSerialStatusEvent& TVelDevice::OnStatus() const { return deviceSerial()->OnStatus(); }

void TVelDevice::SetOnStatus(const TVelSerialStatusEvent& Value) { deviceSerial()->SetOnStatus(Value); }

// The hook routines are likewise kept by the hook driver whatever the active kind.
TVelDeviceHook* TVelDevice::deviceHook() const { return static_cast<TVelDeviceHook*>(driver(drvHook)); }

const TVelDeviceHookAtivar& TVelDevice::HookAtivar() const { return deviceHook()->HookAtivar(); }

void TVelDevice::SetHookAtivar(const TVelDeviceHookAtivar& Value) { deviceHook()->SetHookAtivar(Value); }

const TVelDeviceHookDesativar& TVelDevice::HookDesativar() const { return deviceHook()->HookDesativar(); }

void TVelDevice::SetHookDesativar(const TVelDeviceHookDesativar& Value) { deviceHook()->SetHookDesativar(Value); }

const TVelDeviceHookEnviaString& TVelDevice::HookEnviaString() const { return deviceHook()->HookEnviaString(); }

void TVelDevice::SetHookEnviaString(const TVelDeviceHookEnviaString& Value) {
  deviceHook()->SetHookEnviaString(Value);
}

const TVelDeviceHookLeString& TVelDevice::HookLeString() const { return deviceHook()->HookLeString(); }

void TVelDevice::SetHookLeString(const TVelDeviceHookLeString& Value) { deviceHook()->SetHookLeString(Value); }

// The limit belongs to the active driver, so a value set before a change of kind stays with the
// previous driver.
int TVelDevice::MaxBandwidth() const { return fsDeviceAtivo->GetMaxSendBandwidth(); }

void TVelDevice::SetMaxBandwidth(int Value) {
  GravaLog("SetMaxBandwidth(" + decimal(Value) + ")");
  fsDeviceAtivo->SetMaxSendBandwidth(Value);
}

QString TVelDevice::NomeDocumento() {
  // Filled in on first read; a whitespace-only name set later trims to empty and reads back as
  // "TVelDevice" again.
  if (fsNomeDocumento.isEmpty())
    fsNomeDocumento = QStringLiteral("TVelDevice");
  return fsNomeDocumento;
}

void TVelDevice::SetNomeDocumento(const QString& Value) {
  GravaLog("SetNomeDocumento(" + AnsiBytes(Value) + ")");
  fsNomeDocumento = Value.trimmed();
}
