/*
 * Drives a serial port through the TVelBlockSerial in fsSerial, and every call on it is wrapped in
 * RepassarFalha<ESerialError>. Conectar closes any earlier connection, resolves the port name to a
 * file, connects, applies the stored line settings and purges. Sends go out in chunks with
 * optional pauses and then wait for delivery. The line settings (baud, data bits, parity
 * character, stop code, handshake and flow flags) live in fields. Each setter reapplies them at
 * once when the port is open, so they can be set before or after connecting. SetParamsString and
 * ParametrosSerial turn these settings from and into a text such as "BAUD=9600 PARITY=E".
 */
#include "VelDeviceSerial.h"

#include "VelBlockStream.h"
#include "VelDevice.h"
#include "VelUtilCompatibilidade.h"
#include "VelUtilStrings.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

#include <cerrno>

namespace {

// These names are indexed by the enum value, so their order must follow each enum's declaration;
// they are used only for log text.
const char* const kNomesParity[] = {"pNone", "pOdd", "pEven", "pMark", "pSpace"};
const char* const kNomesStop[] = {"s1", "s1eMeio", "s2"};
const char* const kNomesHandShake[] = {"hsNenhum", "hsXON_XOFF", "hsRTS_CTS", "hsDTR_DSR"};

// The parity character the port takes for each TVelSerialParity.
const char kCaracteresParity[] = {'N', 'O', 'E', 'M', 'S'};
// The stop-bits code the port takes for each TVelSerialStop, and its text.
const int kCodigosStop[] = {0, 1, 2};
// The same texts are used to write STOP= and to read it back, so "1,5" (with a comma) is the only
// form accepted for one and a half stop bits.
const char* const kTextosStop[] = {"1", "1,5", "2"};
// How the parameter text names each TVelHandShake.
const char* const kTextosHandShake[] = {"", "XON/XOFF", "RTS/CTS", "DTR/DSR"};

constexpr int kBaudPadrao = 9600;
constexpr int kDataPadrao = 8;
constexpr int kBaudMinimo = 50;
constexpr int kBaudMaximo = 4000000;
constexpr int kDataMinimo = 5;
constexpr int kDataMaximo = 8;
// EnviaString gives up after this many sends in a row that took no byte.
constexpr int kMaxFalhas = 10;
// The longest sleep, in ms, between two looks at CTS or DSR in EmLinha.
constexpr int kIntervaloEmLinha = 10;
// How far after its key a value of the parameter text is looked for.
constexpr int kMaxValorParametro = 200;

// Errors of a port search that mean "no port here": missing, without
// hardware, not allowed, and in use.
bool semPorta(int AErro) { return AErro == ENOENT || AErro == EIO || AErro == EACCES || AErro == EBUSY; }

} // namespace

QString enumName(TVelSerialParity Value) { return QString::fromLatin1(kNomesParity[static_cast<int>(Value)]); }

QString enumName(TVelSerialStop Value) { return QString::fromLatin1(kNomesStop[static_cast<int>(Value)]); }

QString enumName(TVelHandShake Value) { return QString::fromLatin1(kNomesHandShake[static_cast<int>(Value)]); }

// ---- TVelDeviceSerial ----

TVelDeviceSerial::TVelDeviceSerial(QObject* AOwner) : TVelDeviceClass(AOwner) {}

QString TVelDeviceSerial::ClassName() const { return QStringLiteral("TVelDeviceSerial"); }

// The bandwidth limit and the time-out are kept in fsSerial, not in fields of this device.
int TVelDeviceSerial::GetMaxSendBandwidth() { return fsSerial.MaxSendBandwidth(); }

void TVelDeviceSerial::SetMaxSendBandwidth(int Value) { fsSerial.SetMaxSendBandwidth(Value); }

int TVelDeviceSerial::GetTimeOutMilissegundos() { return fsSerial.DeadlockTimeout(); }

void TVelDeviceSerial::SetTimeOutMilissegundos(int Value) { fsSerial.SetDeadlockTimeout(Value); }

void TVelDeviceSerial::Conectar(const QString& APorta, int ATimeOutMilissegundos) {
  TVelDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
  try {
    // Any earlier connection is closed first, with errors ignored, so Conectar can be called again
    // on a device that is already open.
    Desconectar(true);
    fsSerial.SetDeadlockTimeout(ATimeOutMilissegundos);
    fsSerial.Connect(ResolverAlvoPorta(APorta, TVelDeviceType::dtSerial).Arquivo);
    // The settings stored in the fields, possibly set before connecting, are applied only once
    // Connect has succeeded.
    ConfigurarSerial();
    Limpar();
  } catch (const ESerialError& e) {
    // A missing device (ENOENT) gets a message that names the port as given, such as "Porta COM3
    // não encontrada"; other serial errors keep their own message. In both cases the half-open
    // port is closed before the error is reported.
    const QString mensagem =
        fsSerial.LastError() == ENOENT ? QStringLiteral("Porta %1 não encontrada").arg(APorta) : e.Message();
    Desconectar(true);
    DoException(Exception(mensagem));
  } catch (const Exception& e) {
    DoException(Exception(ExceptionText(e)));
  }
}

void TVelDeviceSerial::Desconectar(bool IgnorarErros) {
  TVelDeviceClass::Desconectar(IgnorarErros);
  if (!fsSerial.InstanceActive())
    return;
  // Exceptions are turned off only for this close, when errors are to be ignored. They are turned
  // back on along every path, including when the close throws.
  fsSerial.SetRaiseExcept(!IgnorarErros);
  try {
    RepassarFalha<ESerialError>(*this, [&] { fsSerial.CloseSocket(); });
  } catch (...) {
    fsSerial.SetRaiseExcept(true);
    throw;
  }
  fsSerial.SetRaiseExcept(true);
}

bool TVelDeviceSerial::EmLinha(int ATimeOutMilissegundos) {
  if (!fsSerial.InstanceActive())
    return false;
  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeOutMilissegundos);
  return RepassarFalha<ESerialError>(*this, [&] {
    // The line is looked at once more when the time is up; the stop's
    // deadline is read on every turn.
    return VelEsperarPorta(limite, [&](int AMilissegundos) {
             // With no handshake or with XON/XOFF, the line counts as ready at once. With RTS/CTS
             // or DTR/DSR, it is ready only when CTS or DSR is up.
             switch (fsHandShake) {
             case TVelHandShake::hsRTS_CTS:
               if (fsSerial.CTS())
                 return 1;
               break;
             case TVelHandShake::hsDTR_DSR:
               if (fsSerial.DSR())
                 return 1;
               break;
             default:
               return 1;
             }
             // Sleeps for whichever is smaller, the time the wait offers or 10 ms, so a long wait
             // polls the line every 10 ms.
             std::this_thread::sleep_for(std::chrono::milliseconds(std::min(AMilissegundos, kIntervaloEmLinha)));
             return 0;
           }) != 0;
  });
}

int TVelDeviceSerial::BytesParaLer() {
  return RepassarFalha<ESerialError>(*this, [&] { return fsSerial.WaitingDataEx(); });
}

void TVelDeviceSerial::EnviaString(const QByteArray& AString) {
  GravaLog("  TVelDeviceSerial.EnviaString");
  const qsizetype tamanho = AString.size();
  qsizetype posicao = 0;
  int falhas = 0;
  while (posicao < tamanho && falhas < kMaxFalhas) {
    // The chunk is SendBytesCount, or the whole string when that is 0. For example, 1000 bytes
    // with SendBytesCount 300 go out as 300, 300, 300 and 100.
    const qsizetype pedaco = Owner()->SendBytesCount() > 0 ? Owner()->SendBytesCount() : tamanho;
    GravaLog("  BytesToSend:" + QByteArray::number(pedaco));
    // The chunk is capped at INT_MAX because SendBuffer takes an int length.
    const int parte = static_cast<int>(std::min<qsizetype>({pedaco, tamanho - posicao, INT_MAX}));
    const int enviados =
        RepassarFalha<ESerialError>(*this, [&] { return fsSerial.SendBuffer(AString.constData() + posicao, parte); });
    // A send that took at least one byte resets the count, so a slow port that takes bytes now and
    // then never reaches kMaxFalhas.
    if (enviados > 0) {
      falhas = 0;
    } else {
      ++falhas;
      GravaLog("  FailCount:" + QByteArray::number(falhas));
    }
    const int intervalo = Owner()->SendBytesInterval();
    // The pause follows every chunk, the last one and failed ones included.
    if (intervalo > 0) {
      GravaLog("  Sleep(" + QByteArray::number(intervalo) + ")");
      VelPausarPorta(std::chrono::milliseconds(intervalo));
    }
    posicao += enviados;
  }
  if (falhas >= kMaxFalhas)
    DoException(Exception(QStringLiteral("Erro ao enviar dados para a porta: %1").arg(Porta())));
  // Returns only after the port reports the bytes delivered; EnviaByte waits the same way.
  aguardarEntrega();
}

void TVelDeviceSerial::EnviaByte(quint8 AByte) {
  RepassarFalha<ESerialError>(*this, [&] { fsSerial.SendByte(AByte); });
  aguardarEntrega();
}

void TVelDeviceSerial::aguardarEntrega() {
  AguardarEntregaDaPorta<ESerialError>(*this, Porta(), [&] { fsSerial.AguardarEntrega(); });
}

QByteArray TVelDeviceSerial::LeString(int ATimeOutMilissegundos, int NumBytes, const QByteArray& Terminador) {
  return RepassarFalha<ESerialError>(*this, [&] {
    // With NumBytes of 1 or more it asks for that many bytes; with 0 or less it reads until
    // Terminador. Either way it waits within ATimeOutMilissegundos.
    if (NumBytes >= 1)
      return fsSerial.RecvBufferStr(NumBytes, ATimeOutMilissegundos);
    return fsSerial.RecvTerminated(ATimeOutMilissegundos, Terminador);
  });
}

quint8 TVelDeviceSerial::LeByte(int ATimeOutMilissegundos) {
  return RepassarFalha<ESerialError>(*this, [&] { return fsSerial.RecvByte(ATimeOutMilissegundos); });
}

void TVelDeviceSerial::Limpar() {
  RepassarFalha<ESerialError>(*this, [&] { fsSerial.Purge(); });
}

// Resets the fields only and does not reconfigure an open port: 9600 baud, 8 data bits, no parity,
// one stop bit, and no handshake or flow.
void TVelDeviceSerial::ValoresPadroes() {
  fsHardFlow = false;
  fsSoftFlow = false;
  fsHandShake = TVelHandShake::hsNenhum;
  fsParity = kCaracteresParity[static_cast<int>(TVelSerialParity::pNone)];
  fsData = kDataPadrao;
  fsBaud = kBaudPadrao;
  fsStop = kCodigosStop[static_cast<int>(TVelSerialStop::s1)];
}

void TVelDeviceSerial::ConfigurarSerial() {
  if (!fsSerial.InstanceActive())
    return;
  GravaLog("  ConfigurarSerial");
  RepassarFalha<ESerialError>(*this, [&] {
    fsSerial.Config(fsBaud, fsData, fsParity, fsStop, fsSoftFlow, fsHardFlow);
    if (fsHandShake == TVelHandShake::hsRTS_CTS) {
      GravaLog("  Serial.RTS");
      fsSerial.LigarRTS();
    } else if (fsHandShake == TVelHandShake::hsDTR_DSR) {
      GravaLog("  Serial.DTR");
      fsSerial.LigarDTR();
    }
  });
}

QString TVelDeviceSerial::ParametrosSerial(bool ApenasExcecoes) {
  const bool todos = !ApenasExcecoes;
  QString result;
  // Each item starts with a space, which trimmed removes at the end. With ApenasExcecoes only
  // non-default values appear: baud 19200 and even parity, with everything else default and the
  // owner's values at 0, give "BAUD=19200 PARITY=E".
  if (todos || fsBaud != kBaudPadrao)
    result += QStringLiteral(" BAUD=") + QString::number(fsBaud);
  if (todos || fsData != kDataPadrao)
    result += QStringLiteral(" DATA=") + QString::number(fsData);
  if (todos || Parity() != TVelSerialParity::pNone)
    result += QStringLiteral(" PARITY=") + QChar::fromLatin1(fsParity);
  if (todos || Stop() != TVelSerialStop::s1)
    result += QStringLiteral(" STOP=") + QString::fromLatin1(kTextosStop[static_cast<int>(Stop())]);
  // The text for hsNenhum is empty, so the full form writes "HANDSHAKE=" with nothing after it.
  // RTS/CTS also sets fsHardFlow, so it comes out as "HANDSHAKE=RTS/CTS HARDFLOW".
  if (todos || fsHandShake != TVelHandShake::hsNenhum)
    result += QStringLiteral(" HANDSHAKE=") + QString::fromLatin1(kTextosHandShake[static_cast<int>(fsHandShake)]);
  if (fsHardFlow)
    result += QStringLiteral(" HARDFLOW");
  if (fsSoftFlow)
    result += QStringLiteral(" SOFTFLOW");
  const int maxBandwidth = Owner()->MaxBandwidth();
  if (todos || maxBandwidth > 0)
    result += QStringLiteral(" MAXBANDWIDTH=") + QString::number(maxBandwidth);
  if (todos || Owner()->SendBytesCount() > 0)
    result += QStringLiteral(" SENDBYTESCOUNT=") + QString::number(Owner()->SendBytesCount());
  if (todos || Owner()->SendBytesInterval() > 0)
    result += QStringLiteral(" SENDBYTESINTERVAL=") + QString::number(Owner()->SendBytesInterval());
  result = result.trimmed();
  GravaLog("  DeviceToString: " + AnsiBytes(result));
  return result;
}

void TVelDeviceSerial::SetParamsString(const QString& Value) {
  GravaLog("SetParamsString(" + AnsiBytes(Value) + ")");
  // Starts from the defaults, so a key missing from the text reverts to its default instead of
  // keeping the earlier value. The owner's bandwidth and send values, by contrast, keep their
  // current ones.
  ValoresPadroes();
  const QString texto = UpperCaseSameLength(Value).trimmed();

  // The value after the first occurrence of AChave: "KEY=v", "KEY v" and
  // "KEYv" all give v; empty when the key is missing.
  const auto valor = [&](const QString& AChave) {
    const qsizetype p = texto.indexOf(AChave);
    if (p < 0)
      return QString();
    // For "BAUD = 19200 DATA=7", the rest is "= 19200 DATA=7", then "19200 DATA=7", and the value
    // is "19200". A last value with no space after it is taken whole, because left(-1) keeps the
    // entire string.
    QString resto = texto.mid(p + AChave.size(), kMaxValorParametro).trimmed();
    if (resto.startsWith(u'='))
      resto = resto.mid(1).trimmed();
    return resto.left(resto.indexOf(u' ')).trimmed();
  };
  const auto inteiro = [&](const QString& AChave, int APadrao) {
    bool ok = false;
    const int numero = valor(AChave).toInt(&ok);
    return ok ? numero : APadrao;
  };

  SetBaud(inteiro(QStringLiteral("BAUD"), fsBaud));
  const QString parity = valor(QStringLiteral("PARITY"));
  // Only the first letter counts, so "EVEN" gives 'E'; an unknown letter keeps 'N'. The field is
  // set directly, without reconfiguring the port.
  if (!parity.isEmpty() && QStringLiteral("EMNOS").contains(parity.at(0)))
    fsParity = parity.at(0).toLatin1();
  SetData(inteiro(QStringLiteral("DATA"), fsData));
  const QString stop = valor(QStringLiteral("STOP"));
  // STOP must equal "1", "1,5" or "2" exactly; anything else, "1.5" for instance, leaves one stop
  // bit.
  for (int s = 0; s < static_cast<int>(std::size(kTextosStop)); ++s)
    if (stop == QLatin1String(kTextosStop[s]))
      SetStop(static_cast<TVelSerialStop>(s));
  // Each flow word picks a handshake. With both words present, SOFTFLOW (XON/XOFF) wins because it
  // is applied second, and a HANDSHAKE value that matches overrides both.
  SetHardFlow(texto.contains(QStringLiteral("HARDFLOW")));
  SetSoftFlow(texto.contains(QStringLiteral("SOFTFLOW")));
  const QString handShake = valor(QStringLiteral("HANDSHAKE"));
  // Starts at 1 because the text of hsNenhum is empty and would otherwise match a missing key.
  for (int h = 1; h < static_cast<int>(std::size(kTextosHandShake)); ++h)
    if (handShake == QLatin1String(kTextosHandShake[h]))
      SetHandShake(static_cast<TVelHandShake>(h));
  Owner()->SetMaxBandwidth(inteiro(QStringLiteral("MAXBANDWIDTH"), Owner()->MaxBandwidth()));
  Owner()->SetSendBytesCount(inteiro(QStringLiteral("SENDBYTESCOUNT"), Owner()->SendBytesCount()));
  Owner()->SetSendBytesInterval(inteiro(QStringLiteral("SENDBYTESINTERVAL"), Owner()->SendBytesInterval()));
}

void TVelDeviceSerial::AcharPortasSeriais(QStringList& AStringList, int UltimaPorta) {
  GravaLog("AcharPortasSeriais(" + QByteArray::number(UltimaPorta) + ")");
  // Uses a separate port object with exceptions off, so the search never touches the device's own
  // connection.
  TVelBlockSerial porta(fsSerial.Sistema());
  porta.SetRaiseExcept(false);
  for (int n = 1; n <= UltimaPorta; ++n) {
    const QString nome = QStringLiteral("COM%1").arg(n);
    try {
      porta.Connect(ResolverAlvoPorta(nome, TVelDeviceType::dtSerial).Arquivo);
      // A name is listed unless the last error means there is no usable port there, so a port in
      // use (EBUSY) is left out, while one failing with any other error is still listed.
      if (!semPorta(porta.LastError()))
        AStringList.append(nome);
      porta.CloseSocket();
    } catch (const std::exception&) {
      // A port that fails in any other way is simply not listed.
    }
  }
}

void TVelDeviceSerial::SetBaud(int Value) {
  // An unchanged value returns before the range check, the log and the reconfiguration.
  if (Value == fsBaud)
    return;
  GravaLog("SetBaud(" + QByteArray::number(Value) + ")");
  // An out-of-range value is passed to DoException before the field is assigned.
  if (Value < kBaudMinimo || Value > kBaudMaximo)
    DoException(Exception(QStringLiteral("Valor deve estar na faixa de 50 a 4000000.\n"
                                         "Normalmente os equipamentos Seriais utilizam: 9600")));
  fsBaud = Value;
  ConfigurarSerial();
}

void TVelDeviceSerial::SetData(int Value) {
  if (Value == fsData)
    return;
  GravaLog("SetData(" + QByteArray::number(Value) + ")");
  if (Value < kDataMinimo || Value > kDataMaximo)
    DoException(Exception(QStringLiteral("Valor deve estar na faixa de 5 a 8.\n"
                                         "Normalmente os equipamentos Seriais utilizam: 7 ou 8")));
  fsData = Value;
  ConfigurarSerial();
}

TVelSerialParity TVelDeviceSerial::Parity() const {
  const char* fim = std::end(kCaracteresParity);
  // Maps the stored character back through its position in kCaracteresParity; a character that is
  // not in the table reads as pNone.
  const char* achado = std::find(std::begin(kCaracteresParity), fim, fsParity);
  return achado == fim ? TVelSerialParity::pNone
                       : static_cast<TVelSerialParity>(achado - std::begin(kCaracteresParity));
}

void TVelDeviceSerial::SetParity(TVelSerialParity Value) {
  if (Value == Parity())
    return;
  GravaLog("SetParity(" + AnsiBytes(enumName(Value)) + ")");
  fsParity = kCaracteresParity[static_cast<int>(Value)];
  ConfigurarSerial();
}

TVelSerialStop TVelDeviceSerial::Stop() const {
  // Code 1 means one and a half stop bits and code 2 means two; any other code reads as one.
  return fsStop == 1 ? TVelSerialStop::s1eMeio : fsStop == 2 ? TVelSerialStop::s2 : TVelSerialStop::s1;
}

void TVelDeviceSerial::SetStop(TVelSerialStop Value) {
  if (Value == Stop())
    return;
  GravaLog("SetStop(" + AnsiBytes(enumName(Value)) + ")");
  fsStop = kCodigosStop[static_cast<int>(Value)];
  ConfigurarSerial();
}

void TVelDeviceSerial::SetHandShake(TVelHandShake Value) {
  GravaLog("SetHandShake(" + AnsiBytes(enumName(Value)) + ")");
  // Unlike the other setters it always reconfigures, even for an unchanged value. It keeps the
  // flow flags in step: RTS/CTS sets hard flow, XON/XOFF sets soft flow, and the other handshakes
  // clear both.
  fsHardFlow = Value == TVelHandShake::hsRTS_CTS;
  fsSoftFlow = Value == TVelHandShake::hsXON_XOFF;
  fsHandShake = Value;
  ConfigurarSerial();
}

void TVelDeviceSerial::SetHardFlow(bool Value) {
  GravaLog(QByteArray("SetHardFlow(") + (Value ? "True" : "False") + ")");
  // Turning hard flow off drops the handshake only when it was RTS/CTS, so it never undoes
  // XON/XOFF; SetSoftFlow mirrors this.
  if (Value)
    SetHandShake(TVelHandShake::hsRTS_CTS);
  else if (fsHandShake == TVelHandShake::hsRTS_CTS)
    SetHandShake(TVelHandShake::hsNenhum);
}

void TVelDeviceSerial::SetSoftFlow(bool Value) {
  GravaLog(QByteArray("SetSoftFlow(") + (Value ? "True" : "False") + ")");
  if (Value)
    SetHandShake(TVelHandShake::hsXON_XOFF);
  else if (fsHandShake == TVelHandShake::hsXON_XOFF)
    SetHandShake(TVelHandShake::hsNenhum);
}
