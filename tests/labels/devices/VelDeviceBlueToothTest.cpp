// The Bluetooth driver on Bluetooth services that the test makes up: listing
// paired devices, connecting by name, sending (with reconnections after link
// failures), reading, time-outs; and the system's services when there is no
// bus to ask, or a BlueZ of the test's own on a private bus.
#include "VelBase.h"
#include "VelDevice.h"
#include "VelDeviceBlueTooth.h"
#include "VelUtilDateTime.h"
#include "support/VelStopDuringWait.h"
#include "support/VelTestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

using enum TVelDeviceType;

// What the made-up services hold and what was asked of them.
struct Estado {
  // Bluetooth's on/off state, read by Enabled and written by SetEnabled. It starts off, so the
  // first listing or activation has to switch it on and leaves the single "enabled 1" event.
  bool ligado = false;
  // HasManager's answer. TheTimeOutIsTheManagers clears it to show that the driver then stops
  // writing its time-out to timeOut.
  bool temGerenciador = true;
  // SocketTimeout's value. 5000 is also what the driver's getter reports once there is no manager.
  int timeOut = 5000;
  // Returned whole by PairedDevices; SetUp fills it with four devices.
  std::vector<TVelBluetoothDevice> pareados;
  // When set, CreateClientSocket returns nullptr instead of a socket, after still recording its
  // "socket" event.
  bool semSocket = false;
  // Copied into a socket's connected flag on each Connect. Changing it after a connection only
  // affects later reconnections.
  bool conectaOk = true;
  // Messages that SendData throws, one per call, front first. A send succeeds only once the list
  // is empty.
  QStringList falhasEnvio;
  // Packets that ReceiveData hands out one per call, each whole, whatever the time-out.
  QList<QByteArray> pacotes;

  // Every call to the fakes in order. Tests compare it with exact lists or count entries in it.
  QStringList eventos;
  // Bytes of every send that did not throw, appended in order.
  QByteArray enviados;
};

// Holds Estado through a shared_ptr, so what a socket recorded stays readable after the driver has
// destroyed it.
class SocketFalso : public TVelBluetoothSocket {
public:
  SocketFalso(std::shared_ptr<Estado> AEstado, QString ANome) : FEstado(std::move(AEstado)), FNome(std::move(ANome)) {}

  void Connect() override {
    // Named after the device it was made for, so the event shows which paired device matched, not
    // the port text.
    FEstado->eventos << QStringLiteral("connect ") + FNome;
    FConectado = FEstado->conectaOk;
  }
  bool Connected() const override { return FConectado; }
  // Fixed text. OpeningFailuresRaiseAndLeaveTheDeviceClosed expects it in the log as the reason a
  // connection failed.
  QString LastError() const override { return QStringLiteral("sem resposta"); }
  void Close() override {
    FEstado->eventos << QStringLiteral("close");
    FConectado = false;
  }
  void SendData(const QByteArray& AData) override {
    FEstado->eventos << QStringLiteral("send");
    // The throw comes before the append, so a failed send adds no bytes to enviados.
    if (!FEstado->falhasEnvio.isEmpty())
      throw Exception(FEstado->falhasEnvio.takeFirst());
    FEstado->enviados += AData;
  }
  // With no packet left, waits a little of the time it is given.
  QByteArray ReceiveData(int ATimeOut) override {
    FEstado->eventos << QStringLiteral("receive");
    if (!FEstado->pacotes.isEmpty())
      return FEstado->pacotes.takeFirst();
    // The wait is clamped to 0..10 ms, so a 5000 ms read costs at most 10 ms per empty call. For
    // example, 30 gives 10 and a negative time-out gives 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(ATimeOut, 0, 10)));
    return QByteArray();
  }

private:
  std::shared_ptr<Estado> FEstado;
  QString FNome;
  bool FConectado = false;
};

class BluetoothFalso : public TVelBluetooth {
public:
  explicit BluetoothFalso(std::shared_ptr<Estado> AEstado) : FEstado(std::move(AEstado)) {}

  bool Enabled() override { return FEstado->ligado; }
  void SetEnabled(bool Value) override {
    // The expected lists show true written as 1.
    FEstado->eventos << QStringLiteral("enabled %1").arg(Value);
    FEstado->ligado = Value;
  }
  std::vector<TVelBluetoothDevice> PairedDevices() override { return FEstado->pareados; }
  bool HasManager() override { return FEstado->temGerenciador; }
  int SocketTimeout() override { return FEstado->timeOut; }
  void SetSocketTimeout(int Value) override { FEstado->timeOut = Value; }
  std::unique_ptr<TVelBluetoothSocket> CreateClientSocket(const TVelBluetoothDevice& ADevice, const QString& AUUID,
                                                          bool ASecure) override {
    // Records address, UUID and the secure flag; the expected lists show an insecure request as 0.
    FEstado->eventos << QStringLiteral("socket %1 %2 %3").arg(ADevice.Address, AUUID).arg(ASecure);
    if (FEstado->semSocket)
      return nullptr;
    // Built with the device's Name, which is what the later "connect" event prints.
    return std::make_unique<SocketFalso>(FEstado, ADevice.Name);
  }

private:
  std::shared_ptr<Estado> FEstado;
};

// The UUID the driver must pass to CreateClientSocket, braces included, as the expected event
// lists check.
const QString kSPP = QStringLiteral("{00001101-0000-1000-8000-00805F9B34FB}");

class VelDeviceBlueToothTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The order matters because the first name that matches wins. "PRINTER-01" and "Printer-02"
    // differ in case, so "BTH: printer " and "BTH:PRINTER" reach PRINTER-01 while "bth:printer-02"
    // reaches Printer-02.
    estado->pareados = {{QStringLiteral("Celular"), QStringLiteral("00:11:22:33:44:01"), 0x5A020C},
                        {QStringLiteral("PRINTER-01"), QStringLiteral("00:11:22:33:44:02"), 0x040680},
                        {QStringLiteral("Balança"), QStringLiteral("00:11:22:33:44:03"), 0x000400},
                        {QStringLiteral("Printer-02"), QStringLiteral("00:11:22:33:44:04"), 0x000600}};
    // Keeps the log in the temporary directory, where log() reads it back.
    device.SetArqLOG(dir.filePath(QStringLiteral("device.log")));
    // This standalone driver and the device's own driver get separate fakes on the same Estado, so
    // either one's calls land in the same event list.
    driver.SetBlueTooth(std::make_unique<BluetoothFalso>(estado));
  }

  // The device's own Bluetooth driver, on the made-up services.
  TVelDeviceBlueTooth* driverDoDevice(const QString& APorta) {
    // Setting a BTH port makes the device create its active Bluetooth driver. That driver then
    // gets its own fake, so Ativar goes through it.
    device.SetPorta(APorta);
    auto* result = dynamic_cast<TVelDeviceBlueTooth*>(device.DeviceAtivo());
    result->SetBlueTooth(std::make_unique<BluetoothFalso>(estado));
    return result;
  }

  // Reads the whole log file each time, so checks see every line written so far.
  QByteArray log() const { return ReadFileBytes(device.ArqLOG()); }

  QTemporaryDir dir;
  std::shared_ptr<Estado> estado = std::make_shared<Estado>();
  TVelDevice device;
  // Declared after device, so it is built after the device it points to and destroyed before it.
  TVelDeviceBlueTooth driver{&device};
};

TEST_F(VelDeviceBlueToothTest, ThePortListNamesPairedPrintersOrEveryPairedDevice) {
  TVelDeviceBlueTooth* proprio = driverDoDevice(QStringLiteral("BTH:x"));
  // The device hands out its active driver's Bluetooth object rather than one of its own.
  EXPECT_EQ(device.BlueTooth(), proprio->BlueTooth());
  QStringList portas;
  // false lists only PRINTER-01 and Printer-02; true lists all four paired devices in their paired
  // order.
  device.AcharPortasBlueTooth(portas, false);
  EXPECT_EQ(portas, QStringList({QStringLiteral("BTH:PRINTER-01"), QStringLiteral("BTH:Printer-02")}));
  // Bluetooth was switched on first, once.
  EXPECT_EQ(estado->eventos, QStringList({QStringLiteral("enabled 1")}));

  portas.clear();
  device.AcharPortasBlueTooth(portas, true);
  EXPECT_EQ(portas, QStringList({QStringLiteral("BTH:Celular"), QStringLiteral("BTH:PRINTER-01"),
                                 QStringLiteral("BTH:Balança"), QStringLiteral("BTH:Printer-02")}));
  // The second listing asks nothing more, since ligado is already true.
  EXPECT_EQ(estado->eventos.size(), 1);
  EXPECT_TRUE(log().contains("AcharPortasBlueTooth\r\n"));
}

TEST_F(VelDeviceBlueToothTest, APortConnectsToTheFirstPairedDeviceWhoseNameBeginsWithIt) {
  // The port is trimmed and matched case-insensitively as a prefix of "PRINTER-01". The log line
  // shows "BTH: printer", keeping the inner space.
  TVelDeviceBlueTooth* bt = driverDoDevice(QStringLiteral("BTH: printer "));
  EXPECT_EQ(device.DeviceType(), dtBlueTooth);
  // Fixes the clock so every log line carries the same stamp t.
  SetClock([] { return EncodeDateTime(2024, 3, 5, 14, 7, 9, 45); });
  device.Ativar();
  ASSERT_TRUE(bt->BlueToothDevice().has_value());
  EXPECT_EQ(bt->BlueToothDevice()->Name, QStringLiteral("PRINTER-01"));
  EXPECT_TRUE(bt->BlueToothSocket()->Connected());
  // The device's time-out became the manager's socket time-out.
  EXPECT_EQ(estado->timeOut, 3000);
  EXPECT_EQ(device.DeviceAtivo()->TimeOutMilissegundos(), 3000);

  // The length is given as 10 so the NUL byte is kept. The log then spells the bytes out as [STX],
  // [CR], [LF], [NUL], [231] and [255].
  const QByteArray dados("\x02L\r\nH10\x00\xE7\xFF", 10);
  device.EnviaString(dados);
  device.Desativar();
  // An empty function puts the real clock back for later tests.
  SetClock({});

  EXPECT_TRUE(estado->enviados == dados);
  // Desativar closes the socket and then releases it.
  EXPECT_EQ(bt->BlueToothSocket(), nullptr);
  // The socket is asked for insecurely (0) with the UUID, then connected, used for one send and
  // closed.
  EXPECT_EQ(estado->eventos,
            QStringList({QStringLiteral("enabled 1"),
                         QStringLiteral("socket 00:11:22:33:44:02 %1 0").arg(kSPP),
                         QStringLiteral("connect PRINTER-01"), QStringLiteral("send"), QStringLiteral("close")}));
  // The closing writes no line of its own.
  const QByteArray t = "-- 05/03 14:07:09:045 ";
  // On failure the whole log is printed to show which line differs.
  EXPECT_TRUE(log().endsWith(t + "   TVelDeviceBlueTooth.Conectar(BTH: printer, 3000)\r\n" + t +
                             "EnviaString[STX]L[CR][LF]H10[NUL][231][255])\r\n" + t +
                             "  TVelDeviceBlueTooth.EnviaString\r\n" + t + "Desativar\r\n"))
      << log().toStdString();
}

TEST_F(VelDeviceBlueToothTest, OpeningFailuresRaiseAndLeaveTheDeviceClosed) {
  struct Caso {
    QString porta;
    bool semSocket;
    bool conectaOk;
    QString mensagem;
  };
  // The three cases are: no paired name begins with "Impressora", so the message names the port;
  // no socket; and a refused connection. The last two name the matched device.
  const std::vector<Caso> casos = {
      {QStringLiteral("BTH:Impressora"), false, true,
       QStringLiteral("Dispositivo [BTH:Impressora] não encontrado ou não pareado")},
      {QStringLiteral("bth:printer-02"), true, true, QStringLiteral("Erro ao conectar com Dispositivo [Printer-02]")},
      {QStringLiteral("BTH:PRINTER"), false, false, QStringLiteral("Erro ao conectar com Dispositivo [PRINTER-01]")},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.porta.toStdString());
    TVelDeviceBlueTooth* bt = driverDoDevice(caso.porta);
    // The fakes are set after the port change but before Ativar, which is what reads them.
    estado->semSocket = caso.semSocket;
    estado->conectaOk = caso.conectaOk;
    EXPECT_EQ(MessageOf([&] { device.Ativar(); }), caso.mensagem);
    EXPECT_FALSE(device.Ativo());
    EXPECT_EQ(bt->BlueToothSocket(), nullptr);
  }
  // Why the connection failed is logged before the message.
  EXPECT_TRUE(log().contains("  sem resposta\r\n"));
}

TEST_F(VelDeviceBlueToothTest, ASendWithoutAConnectionRaises) {
  // Fails both before any Conectar and after Desconectar(false).
  EXPECT_EQ(MessageOf([&] { driver.EnviaString("x"); }), QStringLiteral("Dispositivo BlueTooth não está conectado"));
  driver.Conectar(QStringLiteral("BTH:Printer-02"), 1000);
  driver.Desconectar(false);
  EXPECT_EQ(MessageOf([&] { driver.EnviaString("x"); }), QStringLiteral("Dispositivo BlueTooth não está conectado"));
  EXPECT_TRUE(estado->enviados.isEmpty());
}

TEST_F(VelDeviceBlueToothTest, LinkFailuresReconnectAndSendAgainAtMostFiveTimes) {
  struct Caso {
    QString nome;
    QStringList falhas;
    QString mensagem;
    int envios;
  };
  const QString io = QStringLiteral("java.io.IOException: Broken pipe");
  // Traces: two failures give three sends, the third one succeeding. Five failures give six. With
  // six, the sixth send also fails and its message is raised. "socket iOexCePtion" counts, so the
  // match ignores case.
  const std::vector<Caso> casos = {
      {QStringLiteral("two link failures"), {io, QStringLiteral("socket iOexCePtion")},
       QStringLiteral("<no exception>"), 3},
      {QStringLiteral("five link failures"), QStringList(5, io), QStringLiteral("<no exception>"), 6},
      {QStringLiteral("six link failures"), QStringList(6, io), io, 6},
      // Only a message holding it after its first character counts.
      {QStringLiteral("message beginning with it"), {QStringLiteral("IOException: reset")},
       QStringLiteral("IOException: reset"), 1},
      {QStringLiteral("another failure"), {QStringLiteral("Outra falha")}, QStringLiteral("Outra falha"), 1},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome.toStdString());
    // Each case starts from clean records; falhasEnvio is fully consumed in every case.
    estado->eventos.clear();
    estado->enviados.clear();
    estado->falhasEnvio = caso.falhas;
    // The initial Conectar is counted as one "connect" event, so connects equal sends.
    driver.Conectar(QStringLiteral("BTH:PRINTER"), 1000);
    EXPECT_EQ(MessageOf([&] { driver.EnviaString("ETIQUETA"); }), caso.mensagem);
    EXPECT_EQ(estado->eventos.count(QStringLiteral("send")), caso.envios);
    // One reconnection before every send but the first.
    EXPECT_EQ(estado->eventos.count(QStringLiteral("connect PRINTER-01")), caso.envios);
    // A send either delivers all of "ETIQUETA" or nothing.
    EXPECT_EQ(estado->enviados, caso.mensagem == QStringLiteral("<no exception>") ? "ETIQUETA" : "");
    // Drops the socket so the next case connects afresh.
    driver.Desconectar(true);
  }

  // A reconnection that fails ends the send.
  estado->falhasEnvio = {io};
  driver.Conectar(QStringLiteral("BTH:PRINTER"), 1000);
  // Only the reconnection after the link failure sees the refusal; the first Conectar has already
  // succeeded.
  estado->conectaOk = false;
  EXPECT_EQ(MessageOf([&] { driver.EnviaString("ETIQUETA"); }),
            QStringLiteral("Erro ao conectar com Dispositivo [PRINTER-01]"));
  // The failed reconnection leaves no socket behind.
  EXPECT_EQ(driver.BlueToothSocket(), nullptr);
}

// A stop that begins while the driver waits for an answer, or waits after a
// send (10 s for 96,000 bytes), ends the wait by the stop's deadline, well
// before its own limit; past the deadline a link failure is not tried
// again. (A stop is the process's: this case runs in its own process.)
TEST_F(VelDeviceBlueToothTest, AStopThatBeginsWhileTheDriverWaitsEndsTheWaitByItsDeadline) {
  driver.Conectar(QStringLiteral("BTH:PRINTER"), 1000);
  // A second driver with its own Estado, so the read and the long send share no packets or
  // records.
  auto outroEstado = std::make_shared<Estado>();
  outroEstado->pareados = estado->pareados;
  TVelDevice outroDevice;
  outroDevice.SetArqLOG(dir.filePath(QStringLiteral("outro.log")));
  TVelDeviceBlueTooth outro{&outroDevice};
  outro.SetBlueTooth(std::make_unique<BluetoothFalso>(outroEstado));
  outro.Conectar(QStringLiteral("BTH:PRINTER"), 1000);
  // Starts non-empty, so an empty result proves the read returned.
  QByteArray lido = "x";
  // One duration comes back for each of the two waits, and each is checked against the stop's
  // deadline.
  for (const auto duracao : DuracoesAposParada({[&] { lido = driver.LeString(5000, 0, QByteArray()); },
                                                [&] { outro.EnviaString(QByteArray(96000, 'x')); }}))
    EsperaTerminouPelaParada(duracao);
  EXPECT_EQ(lido, QByteArray());
  // All 96,000 bytes were sent before the cut. At 9,600 bytes per second the wait would have been
  // 10,000 ms.
  EXPECT_EQ(outroEstado->enviados.size(), 96000);

  const QString io = QStringLiteral("java.io.IOException: Broken pipe");
  estado->eventos.clear();
  estado->falhasEnvio = {io};
  EXPECT_EQ(MessageOf([&] { driver.EnviaString("ETIQUETA"); }), io);
  // A single send event and no connect show that no reconnection was tried after the stop.
  EXPECT_EQ(estado->eventos, QStringList({QStringLiteral("send")}));
}

TEST(VelDeviceBlueToothWaitTest, ASendWaitsAsLongAsTheBytesTakeAt9600BytesPerSecond) {
  struct Caso {
    qsizetype tamanho;
    int espera;
  };
  // Bytes at 9,600 per second, with a floor of 100 ms. For example: 19200 gives 2000; 960 gives
  // exactly 100; 10 and 0 are raised to 100; 1000 gives 104.17 ms, which comes out as 104.
  for (const Caso& caso : std::vector<Caso>{{19200, 2000}, {10, 100}, {0, 100}, {960, 100}, {1000, 104}}) {
    SCOPED_TRACE(caso.tamanho);
    EXPECT_EQ(TVelDeviceBlueTooth::EsperaAposEnvio(caso.tamanho), caso.espera);
  }
}

TEST_F(VelDeviceBlueToothTest, TheTimeOutIsTheManagers) {
  driver.SetTimeOutMilissegundos(1234);
  EXPECT_EQ(estado->timeOut, 1234);
  EXPECT_EQ(driver.GetTimeOutMilissegundos(), 1234);
  // Without a manager, the setter leaves timeOut at 1234 and the getter no longer reports it.
  estado->temGerenciador = false;
  driver.SetTimeOutMilissegundos(99);
  EXPECT_EQ(estado->timeOut, 1234);
  EXPECT_EQ(driver.GetTimeOutMilissegundos(), 5000);
}

TEST_F(VelDeviceBlueToothTest, ReadsTakePacketsCountsAndTerminatedAnswers) {
  estado->pacotes = {"AB", "CD\r\nEF"};
  // Not connected: returns empty without ever calling ReceiveData.
  EXPECT_EQ(driver.LeString(100, 0, QByteArray()), QByteArray());
  EXPECT_TRUE(estado->eventos.filter(QStringLiteral("receive")).isEmpty());

  driver.Conectar(QStringLiteral("BTH:PRINTER"), 1000);
  // With terminator "\r\n", "AB" and "CD\r\nEF" are joined. The answer stops before the terminator
  // and leaves it out, and "EF" is kept for the next read.
  EXPECT_EQ(driver.LeString(100, 0, "\r\n"), QByteArray("ABCD"));
  // A count of 1 takes "E" from the kept bytes and leaves "F".
  EXPECT_EQ(driver.LeString(100, 1, QByteArray()), QByteArray("E"));
  // Kept bytes come first.
  EXPECT_EQ(driver.LeString(100, 0, QByteArray()), QByteArray("F"));
  // Nothing is queued and no terminator arrives, so the read gives up empty after its time-out.
  EXPECT_EQ(driver.LeString(30, 0, "\r"), QByteArray());
  estado->pacotes = {"G", "HI"};
  // A count of 3 is reached across two packets.
  EXPECT_EQ(driver.LeString(100, 3, QByteArray()), QByteArray("GHI"));
  // With nothing to read, LeByte gives 0.
  EXPECT_EQ(driver.LeByte(30), 0);
}

// ---- The system's services ----

TEST_F(VelDeviceBlueToothTest, WithoutABusThereIsNoManagerAndNoPairedDevice) {
  // A socket path in the temporary directory that nothing listens on, so reaching the bus fails.
  const QString semBarramento = QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("nada"));
  auto bluez = VelBlueZBluetooth(semBarramento);
  EXPECT_FALSE(bluez->HasManager());
  EXPECT_FALSE(bluez->Enabled());
  EXPECT_TRUE(bluez->PairedDevices().empty());

  // The driver on this manager keeps the 5000 default and finds no paired device.
  driver.SetBlueTooth(VelBlueZBluetooth(semBarramento));
  EXPECT_EQ(driver.GetTimeOutMilissegundos(), 5000);
  EXPECT_EQ(MessageOf([&] { driver.Conectar(QStringLiteral("BTH:PRINTER"), 1000); }),
            QStringLiteral("Dispositivo [BTH:PRINTER] não encontrado ou não pareado"));

  // A socket to an address that is none does not connect.
  auto socket = bluez->CreateClientSocket({QStringLiteral("X"), QStringLiteral("00:11:22"), 0}, kSPP, false);
  socket->Connect();
  EXPECT_FALSE(socket->Connected());
  EXPECT_EQ(socket->LastError(), QStringLiteral("Endereço BlueTooth inválido [00:11:22]"));
  // The exact text is not fixed; only "IOException" is checked.
  EXPECT_EQ(MessageOf([&] { socket->SendData("x"); }).contains(QStringLiteral("IOException")), true);
  EXPECT_TRUE(socket->ReceiveData(10).isEmpty());
}

// ---- BlueZ over D-Bus ----

using Interfaces = QMap<QString, QVariantMap>;
using ObjetosGerenciados = QMap<QDBusObjectPath, Interfaces>;

// BlueZ as the test makes it up: its object list and the adapter's Powered
// property, answered from a thread of its own.
class BlueZFalso : public QDBusVirtualObject {
public:
  // Gives no introspection data; callers reach the object only through handleMessage.
  QString introspect(const QString&) const override { return QString(); }

  // Answers only GetManagedObjects and Set on the adapter path. For any other message it returns
  // false, so it does not answer it.
  bool handleMessage(const QDBusMessage& AMensagem, const QDBusConnection& AConexao) override {
    if (AMensagem.member() == QStringLiteral("GetManagedObjects")) {
      ObjetosGerenciados objetos;
      objetos[QDBusObjectPath(QStringLiteral("/org/bluez"))][QStringLiteral("org.bluez.AgentManager1")] = {};
      // Powered is read from the atomic at each call, so the result of a successful Set shows up
      // in the next listing.
      objetos[QDBusObjectPath(QStringLiteral("/org/bluez/hci0"))][QStringLiteral("org.bluez.Adapter1")] = {
          {QStringLiteral("Powered"), ligado.load()}, {QStringLiteral("Address"), QStringLiteral("AA:BB:CC:DD:EE:FF")}};
      const auto dispositivo = [&](const char* ACaminho, const QVariantMap& APropriedades) {
        objetos[QDBusObjectPath(QString::fromLatin1(ACaminho))][QStringLiteral("org.bluez.Device1")] = APropriedades;
      };
      // Has both Alias and Name. The expected listing shows "PRINTER-01", so the alias is used
      // over "Nome interno".
      dispositivo("/org/bluez/hci0/dev_00_11_22_33_44_02",
                  {{QStringLiteral("Address"), QStringLiteral("00:11:22:33:44:02")},
                   {QStringLiteral("Alias"), QStringLiteral("PRINTER-01")},
                   {QStringLiteral("Name"), QStringLiteral("Nome interno")},
                   {QStringLiteral("Class"), QVariant::fromValue(quint32(0x040680))},
                   {QStringLiteral("Paired"), true},
                   {QStringLiteral("UUIDs"), QStringList({QStringLiteral("00001101-0000-1000-8000-00805f9b34fb")})}});
      // Has no Alias, so its Name "Celular" is what gets listed.
      dispositivo("/org/bluez/hci0/dev_00_11_22_33_44_01",
                  {{QStringLiteral("Address"), QStringLiteral("00:11:22:33:44:01")},
                   {QStringLiteral("Name"), QStringLiteral("Celular")},
                   {QStringLiteral("Class"), QVariant::fromValue(quint32(0x5A020C))},
                   {QStringLiteral("Paired"), true}});
      // Unpaired, so it is missing from PairedDevices and GetBluetoothDevice cannot find it.
      dispositivo("/org/bluez/hci0/dev_00_11_22_33_44_09",
                  {{QStringLiteral("Address"), QStringLiteral("00:11:22:33:44:09")},
                   {QStringLiteral("Alias"), QStringLiteral("Vizinho")},
                   {QStringLiteral("Paired"), false}});
      // Marshalling the nested maps needs the two types registered in SetUp.
      AConexao.send(AMensagem.createReply(QVariant::fromValue(objetos)));
      return true;
    }
    if (AMensagem.member() == QStringLiteral("Set") && AMensagem.path() == QStringLiteral("/org/bluez/hci0")) {
      // Counted before the refusal check, so refused requests are counted too.
      pedidosLigar += 1;
      if (negar) {
        // The driver reports this error as "Sem Permissão para acesso a Dispositivos BlueTooth".
        AConexao.send(AMensagem.createErrorReply(QStringLiteral("org.bluez.Error.NotAuthorized"), QStringLiteral("no")));
        return true;
      }
      // The value is the third argument of Properties.Set, wrapped in a QDBusVariant.
      ligado = AMensagem.arguments().at(2).value<QDBusVariant>().variant().toBool();
      AConexao.send(AMensagem.createReply());
      return true;
    }
    return false;
  }

  // Atomic because the service thread writes these while the test thread reads them.
  std::atomic<bool> ligado{false};
  std::atomic<bool> negar{false};
  std::atomic<int> pedidosLigar{0};
};

// A private message bus with the made-up BlueZ on it.
class VelBlueZTest : public ::testing::Test {
protected:
  // The service's thread runs an event loop, which needs an application.
  static void SetUpTestSuite() {
    // Static because QCoreApplication keeps references to argc and argv, which must outlive it.
    static int argc = 1;
    static char nome[] = "test_VelDeviceBlueTooth";
    static char* argv[] = {nome, nullptr};
    // Creates an application only when none exists yet, so a running one is reused.
    if (QCoreApplication::instance() == nullptr)
      aplicacao = new QCoreApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete aplicacao;
    aplicacao = nullptr;
  }

  void SetUp() override {
    // Lets QtDBus marshal the nested maps the fake BlueZ replies with.
    qDBusRegisterMetaType<Interfaces>();
    qDBusRegisterMetaType<ObjetosGerenciados>();
    const QString soquete = dir.filePath(QStringLiteral("bus"));
    // A private bus on a socket in the temporary directory. --nofork keeps the daemon as this
    // QProcess, and --print-address writes output once the bus is ready.
    barramento.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--address=unix:path=") + soquete,
                      QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    ASSERT_TRUE(barramento.waitForReadyRead(10000)) << "dbus-daemon did not start";
    endereco = QStringLiteral("unix:path=") + soquete;

    // A named connection of its own, which TearDown closes by that name.
    QDBusConnection conexao = QDBusConnection::connectToBus(endereco, QStringLiteral("bluez-falso"));
    ASSERT_TRUE(conexao.registerService(QStringLiteral("org.bluez")));
    // SubPath sends every object path under "/" to handleMessage, including the adapter's and the
    // devices'.
    ASSERT_TRUE(conexao.registerVirtualObject(QStringLiteral("/"), &servico, QDBusConnection::SubPath));
    // Moved before the thread starts, so messages are answered in linha while the test thread
    // blocks on its calls.
    servico.moveToThread(&linha);
    linha.start();
  }

  void TearDown() override {
    QDBusConnection::disconnectFromBus(QStringLiteral("bluez-falso"));
    // Also closes the connection to this bus under the name built from endereco, since each test's
    // bus lives in a fresh temporary directory.
    QDBusConnection::disconnectFromBus(QStringLiteral("velorim-bluez:") + endereco);
    // The service thread is stopped before the bus it serves.
    linha.quit();
    linha.wait();
    barramento.terminate();
    barramento.waitForFinished();
  }

  QTemporaryDir dir;
  QProcess barramento;
  QString endereco;
  BlueZFalso servico;
  QThread linha;
  static QCoreApplication* aplicacao;
};

QCoreApplication* VelBlueZTest::aplicacao = nullptr;

TEST_F(VelBlueZTest, PairedDevicesAndTheAdapterComeFromBlueZ) {
  auto bluez = VelBlueZBluetooth(endereco);
  EXPECT_TRUE(bluez->HasManager());
  EXPECT_FALSE(bluez->Enabled());
  bluez->SetEnabled(true);
  EXPECT_TRUE(bluez->Enabled());
  // Switching on what is on asks nothing.
  bluez->SetEnabled(true);
  // The second SetEnabled(true) sent no Set, since the adapter already reported Powered.
  EXPECT_EQ(servico.pedidosLigar, 1);

  QStringList pareados;
  // The class is printed in hex without leading zeros, so 0x040680 appears as 40680.
  for (const TVelBluetoothDevice& d : bluez->PairedDevices())
    pareados << QStringLiteral("%1 %2 %3").arg(d.Name, d.Address).arg(d.ClassOfDevice, 0, 16);
  // Vizinho is left out as unpaired. The order matches the sorted object paths, where dev_..._01
  // comes before dev_..._02.
  EXPECT_EQ(pareados, QStringList({QStringLiteral("Celular 00:11:22:33:44:01 5a020c"),
                                   QStringLiteral("PRINTER-01 00:11:22:33:44:02 40680")}));

  bluez->SetSocketTimeout(1500);
  EXPECT_EQ(bluez->SocketTimeout(), 1500);

  // Powered is switched off first so that SetEnabled really sends a Set, which the service then
  // refuses.
  servico.ligado = false;
  servico.negar = true;
  EXPECT_EQ(MessageOf([&] { bluez->SetEnabled(true); }),
            QStringLiteral("Sem Permissão para acesso a Dispositivos BlueTooth"));
}

TEST_F(VelBlueZTest, TheDriverListsAndFindsDevicesThroughBlueZ) {
  TVelDevice device;
  TVelDeviceBlueTooth driver(&device);
  driver.SetBlueTooth(VelBlueZBluetooth(endereco));
  QStringList portas;
  // Celular is left out of the printer-only listing.
  driver.AcharPortasBlueTooth(portas, false);
  EXPECT_EQ(portas, QStringList({QStringLiteral("BTH:PRINTER-01")}));
  // Listing switched the adapter on through BlueZ.
  EXPECT_TRUE(servico.ligado);
  // The lower-case prefix still finds PRINTER-01.
  EXPECT_EQ(driver.GetBluetoothDevice(QStringLiteral("printer"))->Address, QStringLiteral("00:11:22:33:44:02"));
  EXPECT_FALSE(driver.GetBluetoothDevice(QStringLiteral("vizinho")).has_value());
}

} // namespace
