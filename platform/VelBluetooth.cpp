/*
 * Implements the platform's Bluetooth services on Linux through BlueZ. The adapter's power switch
 * and the paired devices come from BlueZ's object manager over D-Bus, and are read afresh on every
 * call. Client sockets are kernel RFCOMM sockets. Connecting one first opens an L2CAP link to the
 * device's service discovery and sends ServiceSearchAttributeRequest PDUs until an answer carries
 * no continuation state; it then searches the joined attribute lists for the RFCOMM channel and
 * connects to that channel. Every socket wait goes through esperar, so each one ends by the
 * program's stop's deadline as well as by its own time-out.
 */
#include "VelBluetooth.h"

#include "VelBase.h"
#include "VelBlockStream.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMap>
#include <QUuid>
#include <QVariantMap>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cstring>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// ---- Bluetooth sockets of the kernel ----

// The kernel's Bluetooth socket ABI (address family AF_BLUETOOTH).
constexpr int kProtocoloL2CAP = 0;
constexpr int kProtocoloRFCOMM = 3;
constexpr int kOpcaoSeguranca = 4;       // BT_SECURITY at level SOL_BLUETOOTH
constexpr quint8 kSegurancaMedia = 2;    // authenticated and encrypted
constexpr quint16 kPSMDescobertaServicos = 1;

// Six bytes with no padding, so both socket address structs keep the kernel's layout.
struct EnderecoBluetooth {
  quint8 b[6];
} __attribute__((packed));

struct SockaddrRFCOMM {
  sa_family_t rc_family;
  EnderecoBluetooth rc_bdaddr;
  quint8 rc_channel;
};

struct SockaddrL2CAP {
  sa_family_t l2_family;
  quint16 l2_psm;
  EnderecoBluetooth l2_bdaddr;
  quint16 l2_cid;
  quint8 l2_bdaddr_type;
};

struct SegurancaBluetooth {
  quint8 level;
  quint8 key_size;
};

// connect is given sizeof of these structs, so their sizes must match the kernel's sockaddr_rc and
// sockaddr_l2. Alignment padding after the one-byte fields makes them 10 and 14 bytes.
static_assert(sizeof(SockaddrRFCOMM) == 10 && sizeof(SockaddrL2CAP) == 14);

// "00:11:22:33:44:55" in the kernel's order (last byte first).
std::optional<EnderecoBluetooth> enderecoDe(const QString& ATexto) {
  const QStringList partes = ATexto.split(u':');
  if (partes.size() != 6)
    return std::nullopt;
  EnderecoBluetooth endereco{};
  // Each part must be exactly two hex digits. For example, "00:11:22:33:44:55" gives b[0] = 0x55
  // and b[5] = 0x00.
  for (int i = 0; i < 6; ++i) {
    bool ok = false;
    const uint valor = partes[i].toUInt(&ok, 16);
    if (!ok || partes[i].size() != 2)
      return std::nullopt;
    endereco.b[5 - i] = static_cast<quint8>(valor);
  }
  return endereco;
}

QString erroDeEntradaSaida(int ACodigo) {
  return QStringLiteral("BlueTooth IOException: %1 (%2)").arg(QString::fromUtf8(strerrordesc_np(ACodigo))).arg(ACodigo);
}

// Waits up to ATimeOut ms (one look for 0, no limit of its own below 0) for
// AEventos on the socket, or until the program's stop's deadline when that
// comes first, even should the stop begin meanwhile; 0 when they came, else
// the error (ETIMEDOUT when the time ran out).
int esperar(int ASocket, short AEventos, int ATimeOut) {
  using Relogio = std::chrono::steady_clock;
  int erro = ETIMEDOUT;
  // A negative time-out gives no limit of its own, so only the events or the stop's deadline end
  // the wait.
  VelEsperarPorta(ATimeOut < 0 ? Relogio::time_point::max() : Relogio::now() + std::chrono::milliseconds(ATimeOut),
                  [&](int AMilissegundos) {
                    for (;;) {
                      pollfd espera{ASocket, AEventos, 0};
                      const int pronto = ::poll(&espera, 1, AMilissegundos);
                      // An interrupted poll is repeated with the same turn's milliseconds rather
                      // than reported.
                      if (pronto < 0 && errno == EINTR)
                        continue;
                      // The last poll decides the result: a poll that found nothing becomes
                      // ETIMEDOUT, which is what remains when VelEsperarPorta's final look also
                      // finds nothing.
                      erro = pronto < 0 ? errno : pronto == 0 ? ETIMEDOUT : 0;
                      return pronto;
                    }
                  });
  return erro;
}

// A non-blocking Bluetooth socket connected to AEndereco within ATimeOut ms;
// -1 with AErro set on failure.
template <class Endereco>
int conectar(int AProtocolo, int ATipo, const Endereco& AEndereco, int ATimeOut, bool ASeguro, int& AErro) {
  // The socket is non-blocking, so connect returns at once and the wait below can honour both the
  // time-out and the stop.
  const int socket = ::socket(AF_BLUETOOTH, ATipo | SOCK_NONBLOCK | SOCK_CLOEXEC, AProtocolo);
  if (socket < 0) {
    AErro = errno;
    return -1;
  }
  const SegurancaBluetooth seguranca{kSegurancaMedia, 0};
  // The security level is set before connect so that the link is made authenticated and encrypted;
  // a failure closes the socket.
  if (ASeguro && ::setsockopt(socket, SOL_BLUETOOTH, kOpcaoSeguranca, &seguranca, sizeof seguranca) != 0) {
    AErro = errno;
    ::close(socket);
    return -1;
  }
  AErro = 0;
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&AEndereco), sizeof AEndereco) != 0) {
    // EINPROGRESS is the normal answer of a non-blocking connect. Writability then marks its
    // completion, and SO_ERROR gives its outcome (0 when connected).
    AErro = errno == EINPROGRESS ? esperar(socket, POLLOUT, ATimeOut) : errno;
    socklen_t tamanho = sizeof AErro;
    if (AErro == 0 && ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &AErro, &tamanho) != 0)
      AErro = errno;
  }
  // Every failure path closes the socket, so the caller only ever owns a descriptor that was
  // returned.
  if (AErro != 0) {
    ::close(socket);
    return -1;
  }
  return socket;
}

// ---- Service discovery ----

constexpr quint8 kPedidoBuscaAtributos = 0x06;
constexpr quint8 kRespostaBuscaAtributos = 0x07;
constexpr quint16 kAtributoListaProtocolos = 0x0004;
constexpr quint16 kUUIDRFCOMM = 0x0003;
constexpr int kMaximoContinuacoes = 32;

// These are the values of the high five bits of an element's header byte, as lerElemento splits
// it.
enum TipoElemento { teNulo = 0, teInteiroSemSinal = 1, teUUID = 3, teSequencia = 6, teAlternativa = 7 };

// One data element: its type and where its value lies.
struct Elemento {
  int tipo = teNulo;
  qsizetype inicio = 0;
  qsizetype tamanho = 0;
};

// Example: bytes 01 02 with ATamanho 2 give 0x0102, that is 258. Callers check the bounds first,
// and ATamanho stays at 4 or below.
quint32 inteiroBigEndian(const QByteArray& ADados, qsizetype AInicio, int ATamanho) {
  quint32 valor = 0;
  for (int i = 0; i < ATamanho; ++i)
    valor = (valor << 8) | static_cast<quint8>(ADados[AInicio + i]);
  return valor;
}

// Reads the element at APosicao (advanced past it); false when it does not
// fit before AFim.
bool lerElemento(const QByteArray& ADados, qsizetype& APosicao, qsizetype AFim, Elemento& AElemento) {
  // Index 0 to 4 gives the value's size directly; index 5 to 7 gives how many length bytes follow
  // the header.
  static constexpr int kTamanhos[] = {1, 2, 4, 8, 16};
  static constexpr int kTamanhosDoTamanho[] = {1, 2, 4};
  if (APosicao >= AFim)
    return false;
  const quint8 cabecalho = static_cast<quint8>(ADados[APosicao++]);
  // Example: header 0x08 gives type 1 (unsigned integer) and index 0, so a one-byte value. Index 5
  // would instead read one length byte after the header.
  AElemento.tipo = cabecalho >> 3;
  const int indice = cabecalho & 7;
  // A nil element has no value, whatever its index.
  if (AElemento.tipo == teNulo) {
    AElemento.tamanho = 0;
  } else if (indice < 5) {
    AElemento.tamanho = kTamanhos[indice];
  } else {
    const int bytes = kTamanhosDoTamanho[indice - 5];
    if (AFim - APosicao < bytes)
      return false;
    AElemento.tamanho = inteiroBigEndian(ADados, APosicao, bytes);
    APosicao += bytes;
  }
  // The value must fit before AFim, so a declared length never reads past the data or out of its
  // enclosing sequence.
  if (AFim - APosicao < AElemento.tamanho)
    return false;
  AElemento.inicio = APosicao;
  APosicao += AElemento.tamanho;
  return true;
}

// The 128 bits of the Bluetooth base UUID, with the 32-bit value zero.
const QByteArray kUUIDBase = QByteArray::fromHex("0000000000001000800000805F9B34FB");

// The 32-bit value of a UUID of the Bluetooth base, in any of its sizes.
std::optional<quint32> valorUUID(const QByteArray& ADados, const Elemento& AElemento) {
  // 16- and 32-bit UUIDs are read as they stand.
  if (AElemento.tamanho == 2 || AElemento.tamanho == 4)
    return inteiroBigEndian(ADados, AElemento.inicio, static_cast<int>(AElemento.tamanho));
  // A 128-bit UUID counts only when its last twelve bytes equal the base's; its value is then its
  // first four bytes.
  if (AElemento.tamanho == 16 && ADados.mid(AElemento.inicio + 4, 12) == kUUIDBase.mid(4))
    return inteiroBigEndian(ADados, AElemento.inicio, 4);
  return std::nullopt;
}

// Searches the elements between AInicio and AFim for a sequence that begins
// with the RFCOMM UUID and an 8-bit channel; -1 when none, -2 when malformed.
int procurarCanal(const QByteArray& ADados, qsizetype AInicio, qsizetype AFim, int AProfundidade) {
  // Nesting deeper than 16 levels is treated as malformed, which bounds the recursion.
  if (AProfundidade > 16)
    return -2;
  std::vector<Elemento> elementos;
  qsizetype posicao = AInicio;
  // The whole level is parsed first, so one malformed element fails the level with -2 even where a
  // channel would have been found.
  while (posicao < AFim) {
    Elemento elemento;
    if (!lerElemento(ADados, posicao, AFim, elemento))
      return -2;
    elementos.push_back(elemento);
  }
  // This level matches when its first element is the RFCOMM UUID and its second a one-byte
  // unsigned integer, whose value is the channel. A nullopt from valorUUID never equals
  // kUUIDRFCOMM.
  if (elementos.size() >= 2 && elementos[0].tipo == teUUID &&
      valorUUID(ADados, elementos[0]) == kUUIDRFCOMM && elementos[1].tipo == teInteiroSemSinal &&
      elementos[1].tamanho == 1)
    return static_cast<quint8>(ADados[elementos[1].inicio]);
  // Otherwise each sequence or alternative is searched in order, and the first result other than
  // -1 (a channel, or -2) ends the search.
  for (const Elemento& elemento : elementos) {
    if (elemento.tipo != teSequencia && elemento.tipo != teAlternativa)
      continue;
    const int canal = procurarCanal(ADados, elemento.inicio, elemento.inicio + elemento.tamanho, AProfundidade + 1);
    if (canal != -1)
      return canal;
  }
  return -1;
}

// Most significant byte first, as the SDP fields are big-endian.
void acrescentarBigEndian16(QByteArray& ADestino, quint16 AValor) {
  ADestino.append(static_cast<char>(AValor >> 8));
  ADestino.append(static_cast<char>(AValor & 0xFF));
}

// Asks the device's service discovery for the RFCOMM channel of AUUID; -1
// with AErro set when it cannot be had.
int descobrirCanal(const EnderecoBluetooth& AEndereco, const QString& AUUID, int ATimeOut, QString& AErro) {
  SockaddrL2CAP endereco{};
  endereco.l2_family = AF_BLUETOOTH;
  // The PSM is stored in little-endian order in the address.
  endereco.l2_psm = qToLittleEndian(kPSMDescobertaServicos);
  endereco.l2_bdaddr = AEndereco;
  int erro = 0;
  // The discovery link uses sequenced packets and no security option, so each recv takes one whole
  // answer.
  const int socket = conectar(kProtocoloL2CAP, SOCK_SEQPACKET, endereco, ATimeOut, false, erro);
  if (socket < 0) {
    AErro = erroDeEntradaSaida(erro);
    return -1;
  }

  QByteArray listas;
  QByteArray continuacao;
  bool completo = false;
  // Transaction numbers count from 1, one per request. After kMaximoContinuacoes requests, an
  // answer that still carries a continuation state leaves completo false.
  for (quint16 transacao = 1; transacao <= kMaximoContinuacoes && !completo; ++transacao) {
    const QByteArray pedido = VelSDPServiceSearchAttributeRequest(transacao, AUUID, continuacao);
    if (::send(socket, pedido.constData(), static_cast<size_t>(pedido.size()), MSG_NOSIGNAL) != pedido.size()) {
      erro = errno;
      break;
    }
    // ATimeOut bounds each wait for an answer separately, not the discovery as a whole.
    if ((erro = esperar(socket, POLLIN, ATimeOut)) != 0)
      break;
    QByteArray resposta(65536, '\0');
    const ssize_t lidos = ::recv(socket, resposta.data(), static_cast<size_t>(resposta.size()), 0);
    if (lidos < 0) {
      erro = errno;
      break;
    }
    resposta.truncate(lidos);
    // PDU id, transaction, parameter length, list byte count, lists,
    // continuation length and state.
    if (resposta.size() < 7 || static_cast<quint8>(resposta[0]) != kRespostaBuscaAtributos ||
        inteiroBigEndian(resposta, 1, 2) != transacao)
      break;
    // Example: a count of 10 needs at least 18 bytes, with the lists at 7 to 16, the continuation
    // length at 17 and its state from 18.
    const qsizetype contagem = inteiroBigEndian(resposta, 5, 2);
    if (resposta.size() < 7 + contagem + 1)
      break;
    listas += resposta.mid(7, contagem);
    const qsizetype tamanhoContinuacao = static_cast<quint8>(resposta[7 + contagem]);
    // A state longer than 16 bytes, or one cut short, ends the loop with erro still 0, which gives
    // the invalid-answer message.
    if (tamanhoContinuacao > 16 || resposta.size() < 8 + contagem + tamanhoContinuacao)
      break;
    continuacao = resposta.mid(8 + contagem, tamanhoContinuacao);
    // An empty state marks the last answer; any other state is sent back unchanged with the next
    // request.
    completo = continuacao.isEmpty();
  }
  ::close(socket);
  if (!completo) {
    // An errno message is used when a socket call failed; otherwise the invalid-answer message is
    // used, which also covers running out of requests.
    AErro = erro != 0 ? erroDeEntradaSaida(erro) : QStringLiteral("Resposta inválida da descoberta de serviços");
    return -1;
  }
  // The lists are parsed only once all answers are joined, because one attribute list may be split
  // across answers.
  const int canal = VelSDPRFCOMMChannel(listas);
  if (canal < 0)
    AErro = QStringLiteral("Serviço %1 não oferecido pelo dispositivo").arg(AUUID);
  return canal;
}

// ---- RFCOMM client socket ----

class TVelSocketRFCOMM : public TVelBluetoothSocket {
public:
  TVelSocketRFCOMM(const QString& AEndereco, const QString& AUUID, bool ASeguro, int ATimeOut)
      : FEndereco(AEndereco), FUUID(AUUID), FSeguro(ASeguro), FTimeOut(ATimeOut) {}
  // One already connected on ASocket.
  TVelSocketRFCOMM(int ASocket, int ATimeOut) : FSeguro(false), FTimeOut(ATimeOut), FSocket(ASocket) {}
  ~TVelSocketRFCOMM() override { Close(); }

  void Connect() override {
    // Any earlier socket is closed first, and discovery runs on every Connect, so the channel is
    // looked up anew each time.
    Close();
    const auto endereco = enderecoDe(FEndereco);
    if (!endereco) {
      FUltimoErro = QStringLiteral("Endereço BlueTooth inválido [%1]").arg(FEndereco);
      return;
    }
    // On failure, descobrirCanal writes its own message into FUltimoErro.
    const int canal = descobrirCanal(*endereco, FUUID, FTimeOut, FUltimoErro);
    if (canal < 0)
      return;
    SockaddrRFCOMM destino{};
    destino.rc_family = AF_BLUETOOTH;
    destino.rc_bdaddr = *endereco;
    destino.rc_channel = static_cast<quint8>(canal);
    int erro = 0;
    FSocket = conectar(kProtocoloRFCOMM, SOCK_STREAM, destino, FTimeOut, FSeguro, erro);
    // A success clears the previous message.
    FUltimoErro = FSocket < 0 ? erroDeEntradaSaida(erro) : QString();
  }

  bool Connected() const override { return FSocket >= 0; }
  QString LastError() const override { return FUltimoErro; }

  void Close() override {
    if (FSocket < 0)
      return;
    ::close(FSocket);
    FSocket = -1;
  }

  void SendData(const QByteArray& AData) override {
    if (FSocket < 0)
      throw Exception(erroDeEntradaSaida(ENOTCONN));
    qsizetype enviados = 0;
    while (enviados < AData.size()) {
      // Each chunk first waits for writability, with FTimeOut counted each time the link takes
      // nothing, so a slow link that keeps taking bytes does not time out.
      if (const int erro = esperar(FSocket, POLLOUT, FTimeOut); erro != 0)
        throw Exception(erroDeEntradaSaida(erro));
      const ssize_t escritos = ::send(FSocket, AData.constData() + enviados,
                                      static_cast<size_t>(AData.size() - enviados), MSG_NOSIGNAL);
      // EAGAIN can still follow a readiness report; the loop waits again. A send of 0 bytes counts
      // as EIO.
      if (escritos < 0 && (errno == EAGAIN || errno == EINTR))
        continue;
      if (escritos <= 0)
        throw Exception(erroDeEntradaSaida(escritos < 0 ? errno : EIO));
      enviados += escritos;
    }
  }

  QByteArray ReceiveData(int ATimeOut) override {
    if (FSocket < 0)
      return QByteArray();
    // A negative time-out becomes a single look rather than an endless wait. A time-out, including
    // one by the stop's deadline, gives an empty result, while other errors raise.
    if (const int erro = esperar(FSocket, POLLIN, std::max(ATimeOut, 0)); erro == ETIMEDOUT)
      return QByteArray();
    else if (erro != 0)
      throw Exception(erroDeEntradaSaida(erro));
    char dados[1024];
    // At most 1024 bytes are read per call; whatever remains comes on later calls.
    const ssize_t lidos = ::recv(FSocket, dados, sizeof dados, 0);
    if (lidos < 0 && (errno == EAGAIN || errno == EINTR))
      return QByteArray();
    // A recv of 0 means the other side closed, and is reported as ECONNRESET.
    if (lidos <= 0)
      throw Exception(erroDeEntradaSaida(lidos < 0 ? errno : ECONNRESET));
    return QByteArray(dados, lidos);
  }

private:
  QString FEndereco;
  QString FUUID;
  bool FSeguro;
  // The limit used for each wait of connecting, discovery and sending.
  int FTimeOut;
  int FSocket = -1;
  QString FUltimoErro;
};

// ---- BlueZ over D-Bus ----

const QString kServicoBlueZ = QStringLiteral("org.bluez");
const QString kInterfaceAdaptador = QStringLiteral("org.bluez.Adapter1");
const QString kInterfaceDispositivo = QStringLiteral("org.bluez.Device1");
constexpr int kTimeOutDBus = 5000;

// The interfaces of one object, with their properties.
using InterfacesDoObjeto = QMap<QString, QVariantMap>;

class TVelBlueZ : public TVelBluetooth {
public:
  explicit TVelBlueZ(const QString& AEnderecoBarramento) : FEnderecoBarramento(AEnderecoBarramento) {}

  // Each call asks BlueZ anew; the result is false when there is no bus or no adapter.
  bool Enabled() override {
    const auto adaptador = primeiroAdaptador();
    return adaptador && adaptador->second.value(QStringLiteral("Powered")).toBool();
  }

  void SetEnabled(bool Value) override {
    const auto adaptador = primeiroAdaptador();
    // Nothing is sent when there is no adapter or when it is already in the requested state.
    if (!adaptador || adaptador->second.value(QStringLiteral("Powered")).toBool() == Value)
      return;
    QDBusMessage pedido = QDBusMessage::createMethodCall(kServicoBlueZ, adaptador->first,
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("Set"));
    // Properties.Set takes the interface, the property and the value wrapped as a variant.
    pedido << kInterfaceAdaptador << QStringLiteral("Powered") << QVariant::fromValue(QDBusVariant(Value));
    const QDBusMessage resposta = barramento().call(pedido, QDBus::Block, kTimeOutDBus);
    if (resposta.type() != QDBusMessage::ErrorMessage)
      return;
    const QString nome = resposta.errorName();
    // Refusals are recognised by the ending of the D-Bus error name; any other error raises with
    // BlueZ's own message.
    if (nome.endsWith(QStringLiteral(".AccessDenied")) || nome.endsWith(QStringLiteral(".NotAuthorized")) ||
        nome.endsWith(QStringLiteral(".NotPermitted")))
      throw Exception(QStringLiteral("Sem Permissão para acesso a Dispositivos BlueTooth"));
    throw Exception(QStringLiteral("Erro ao ligar o BlueTooth: %1").arg(resposta.errorMessage()));
  }

  std::vector<TVelBluetoothDevice> PairedDevices() override {
    std::vector<TVelBluetoothDevice> result;
    // Only objects with Device1 and Paired set are listed. Alias is preferred, with Name used when
    // the alias is empty.
    for (const auto& [caminho, interfaces] : objetos()) {
      const auto dispositivo = interfaces.constFind(kInterfaceDispositivo);
      if (dispositivo == interfaces.constEnd() || !dispositivo->value(QStringLiteral("Paired")).toBool())
        continue;
      TVelBluetoothDevice item;
      item.Name = dispositivo->value(QStringLiteral("Alias")).toString();
      if (item.Name.isEmpty())
        item.Name = dispositivo->value(QStringLiteral("Name")).toString();
      item.Address = dispositivo->value(QStringLiteral("Address")).toString();
      item.ClassOfDevice = dispositivo->value(QStringLiteral("Class")).toUInt();
      result.push_back(item);
    }
    return result;
  }

  bool HasManager() override { return primeiroAdaptador().has_value(); }
  int SocketTimeout() override { return FTimeOutSocket; }
  void SetSocketTimeout(int Value) override { FTimeOutSocket = Value; }

  std::unique_ptr<TVelBluetoothSocket> CreateClientSocket(const TVelBluetoothDevice& ADevice, const QString& AUUID,
                                                          bool ASecure) override {
    // The socket takes the time-out as it stands now, so a later SetSocketTimeout does not reach
    // sockets already made.
    return std::make_unique<TVelSocketRFCOMM>(ADevice.Address, AUUID, ASecure, FTimeOutSocket);
  }

private:
  QDBusConnection barramento() const {
    if (FEnderecoBarramento.isEmpty())
      return QDBusConnection::systemBus();
    // The connection is named after the address, so repeated calls ask Qt for the same named
    // connection rather than a differently named one.
    return QDBusConnection::connectToBus(FEnderecoBarramento, QStringLiteral("velorim-bluez:") + FEnderecoBarramento);
  }

  // BlueZ's objects by path, in path order; none when BlueZ cannot be asked.
  std::vector<std::pair<QString, InterfacesDoObjeto>> objetos() const {
    std::vector<std::pair<QString, InterfacesDoObjeto>> result;
    const QDBusConnection conexao = barramento();
    if (!conexao.isConnected())
      return result;
    const QDBusMessage pedido =
        QDBusMessage::createMethodCall(kServicoBlueZ, QStringLiteral("/"),
                                       QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                       QStringLiteral("GetManagedObjects"));
    const QDBusMessage resposta = conexao.call(pedido, QDBus::Block, kTimeOutDBus);
    if (resposta.type() != QDBusMessage::ReplyMessage || resposta.arguments().isEmpty())
      return result;
    // The reply must be a map from object paths to maps of interface names to property maps; any
    // other shape gives no objects.
    const QDBusArgument lista = resposta.arguments().constFirst().value<QDBusArgument>();
    if (lista.currentType() != QDBusArgument::MapType)
      return result;
    lista.beginMap();
    while (!lista.atEnd()) {
      QDBusObjectPath caminho;
      InterfacesDoObjeto interfaces;
      lista.beginMapEntry();
      lista >> caminho;
      lista.beginMap();
      while (!lista.atEnd()) {
        QString nome;
        QVariantMap propriedades;
        lista.beginMapEntry();
        lista >> nome >> propriedades;
        lista.endMapEntry();
        interfaces.insert(nome, propriedades);
      }
      lista.endMap();
      lista.endMapEntry();
      result.emplace_back(caminho.path(), interfaces);
    }
    lista.endMap();
    // Sorting makes the first adapter the one with the lowest path, whatever order the bus replied
    // in.
    std::sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return result;
  }

  // The path and properties of the first adapter.
  std::optional<std::pair<QString, QVariantMap>> primeiroAdaptador() const {
    for (const auto& [caminho, interfaces] : objetos()) {
      const auto adaptador = interfaces.constFind(kInterfaceAdaptador);
      if (adaptador != interfaces.constEnd())
        return std::make_pair(caminho, *adaptador);
    }
    return std::nullopt;
  }

  QString FEnderecoBarramento;
  int FTimeOutSocket = kVelBluetoothTimeOutPadrao;
};

} // namespace

std::unique_ptr<TVelBluetooth> VelBlueZBluetooth(const QString& ABusAddress) {
  return std::make_unique<TVelBlueZ>(ABusAddress);
}

std::unique_ptr<TVelBluetoothSocket> VelBluetoothSocketOn(int ADescriptor, int ATimeOut) {
  return std::make_unique<TVelSocketRFCOMM>(ADescriptor, ATimeOut);
}

// ---- Service discovery ----

QByteArray VelSDPServiceSearchAttributeRequest(quint16 ATransaction, const QString& AUUID,
                                               const QByteArray& AContinuation) {
  // toRfc4122 gives the UUID's 16 bytes in big-endian order.
  const QByteArray uuid = QUuid::fromString(AUUID).toRfc4122();
  QByteArray elementoUUID;
  // A UUID of the base whose first two bytes are zero fits in 16 bits, so only its bytes 2 and 3
  // are sent; any other UUID is sent in full.
  if (uuid.mid(4) == kUUIDBase.mid(4) && uuid.startsWith(QByteArray(2, '\0'))) {
    elementoUUID = QByteArray(1, '\x19') + uuid.mid(2, 2);
  } else {
    elementoUUID = QByteArray(1, '\x1C') + uuid;
  }

  QByteArray parametros;
  // The search pattern is a sequence holding the single UUID element, with its length taken from
  // elementoUUID.
  parametros.append('\x35');
  parametros.append(static_cast<char>(elementoUUID.size()));
  parametros += elementoUUID;
  // This is the largest attribute byte count the answer may carry.
  acrescentarBigEndian16(parametros, 0xFFFF);
  // This begins the attribute ID list, whose one entry is kAtributoListaProtocolos.
  parametros += QByteArray::fromHex("350309");
  acrescentarBigEndian16(parametros, kAtributoListaProtocolos);
  // The continuation is a length byte followed by the state; the length is zero on the first
  // request.
  parametros.append(static_cast<char>(AContinuation.size()));
  parametros += AContinuation;

  // The header holds the PDU id, the transaction and the length of the parameters that follow.
  QByteArray pdu(1, static_cast<char>(kPedidoBuscaAtributos));
  acrescentarBigEndian16(pdu, ATransaction);
  acrescentarBigEndian16(pdu, static_cast<quint16>(parametros.size()));
  return pdu + parametros;
}

int VelSDPRFCOMMChannel(const QByteArray& AAttributeLists) {
  // The -2 of malformed lists is folded into -1.
  return std::max(procurarCanal(AAttributeLists, 0, AAttributeLists.size(), 0), -1);
}
