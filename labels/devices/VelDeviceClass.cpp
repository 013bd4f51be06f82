/*
 * Gives every port driver its base behaviour: the defaults log and remember the port, discard
 * writes, read nothing and report a printer that answers. EnviaByte, LeByte and Limpar are built
 * on the virtual EnviaString and LeString, so they follow each driver's overrides. Logging always
 * goes through the owning TVelDevice.
 */
#include "VelDeviceClass.h"

#include "VelDevice.h"
#include "VelUtilCompatibilidade.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

// Names the dynamic type of E through the ABI demangler; if demangling fails, the raw mangled name
// is used. The buffer the demangler returns is freed by the unique_ptr.
QString ExceptionText(const Exception& E) {
  const char* mangled = typeid(E).name();
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  return QString::fromLatin1(status == 0 && name ? name.get() : mangled) + QStringLiteral(": ") + E.Message();
}

// qobject_cast gives null for a null owner or for one of another type, so a driver is never built
// without a TVelDevice to log to.
TVelDeviceClass::TVelDeviceClass(QObject* AOwner) : fpOwner(qobject_cast<TVelDevice*>(AOwner)) {
  if (fpOwner == nullptr)
    throw Exception(QStringLiteral("Dono de TVelDeviceClass deve ser TVelDevice"));
}

QString TVelDeviceClass::ClassName() const { return QStringLiteral("TVelDeviceClass"); }

int TVelDeviceClass::GetMaxSendBandwidth() { return 0; }

void TVelDeviceClass::SetMaxSendBandwidth(int Value) { Q_UNUSED(Value); }

int TVelDeviceClass::GetTimeOutMilissegundos() { return 100; }

void TVelDeviceClass::SetTimeOutMilissegundos(int Value) { Q_UNUSED(Value); }

void TVelDeviceClass::Conectar(const QString& APorta, int ATimeOutMilissegundos) {
  GravaLog("   " + AnsiBytes(ClassName()) + ".Conectar(" + AnsiBytes(APorta) +
           ", " + QByteArray::number(ATimeOutMilissegundos) + ")");
  fpPorta = APorta;
}

void TVelDeviceClass::Desconectar(bool IgnorarErros) {
  GravaLog("   " + AnsiBytes(ClassName()) + ".Desconectar(" +
           (IgnorarErros ? "True" : "False") + ")");
}

bool TVelDeviceClass::EmLinha(int ATimeOutMilissegundos) {
  Q_UNUSED(ATimeOutMilissegundos);
  return true;
}

int TVelDeviceClass::BytesParaLer() { return 0; }

void TVelDeviceClass::EnviaString(const QByteArray& AString) { Q_UNUSED(AString); }

// Goes through the virtual EnviaString, so each driver sends the byte its own way.
void TVelDeviceClass::EnviaByte(quint8 AByte) { EnviaString(QByteArray(1, static_cast<char>(AByte))); }

QByteArray TVelDeviceClass::LeString(int ATimeOutMilissegundos, int NumBytes, const QByteArray& Terminador) {
  Q_UNUSED(ATimeOutMilissegundos);
  Q_UNUSED(NumBytes);
  Q_UNUSED(Terminador);
  return QByteArray();
}

quint8 TVelDeviceClass::LeByte(int ATimeOutMilissegundos) {
  const QByteArray lido = LeString(ATimeOutMilissegundos, 1, QByteArray());
  // A real zero byte and no data at all both give 0.
  return lido.isEmpty() ? 0 : static_cast<quint8>(lido.at(0));
}

void TVelDeviceClass::Limpar() {
  // Each pass reads one packet with a 100 ms time-out; the loop ends only when a read comes back
  // empty.
  while (!LeString(100, 0, QByteArray()).isEmpty()) {
  }
}

void TVelDeviceClass::GravaLog(const QByteArray& AString, bool Traduz) const {
  fpOwner->GravaLog(AString, Traduz);
}

void TVelDeviceClass::GravaLogExcecao(const Exception& AException) const {
  GravaLog(AnsiBytes(ExceptionText(AException)));
}
