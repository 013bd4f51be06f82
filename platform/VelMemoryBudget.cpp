#include "VelMemoryBudget.h"

#include <algorithm>
#include <utility>

namespace {

// The scope of the request the thread is serving, if any.
thread_local TVelMemoryScope* CurrentScope = nullptr;

// Whether Bytes more fit beside Held under Bound (0 or less: no bound).
bool within(qint64 Held, qint64 Bytes, qint64 Bound) {
  return Bound <= 0 || Bytes <= Bound - Held;
}

} // namespace

QByteArray VelMemoryAccount(const QByteArray& AddressBytes) {
  if (AddressBytes.size() != 16)
    return AddressBytes;
  static const char MappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '\xff', '\xff'};
  if (AddressBytes.startsWith(QByteArray::fromRawData(MappedPrefix, sizeof MappedPrefix)))
    return AddressBytes.right(4);
  return AddressBytes.left(8);
}

TVelMemoryBudget::TVelMemoryBudget(qint64 Total, qint64 PerAddress)
    : FTotal(Total), FPerAddress(PerAddress) {}

TVelMemoryBudget::TResult TVelMemoryBudget::check(const QByteArray& Address, qint64 Bytes) const {
  const auto found = FByAddress.find(Address);
  const qint64 held = found == FByAddress.end() ? 0 : found->second;
  if (!within(held, Bytes, FPerAddress))
    return TResult::OverAddress;
  if (!within(FHeld, Bytes, FTotal))
    return TResult::OverTotal;
  return TResult::Taken;
}

TVelMemoryBudget::TResult TVelMemoryBudget::Reserve(const QByteArray& Address, qint64 Bytes) {
  Bytes = std::max<qint64>(Bytes, 0);
  std::lock_guard<std::mutex> guard(FLock);
  const TResult result = check(Address, Bytes);
  if (result == TResult::Taken && Bytes > 0) {
    FByAddress[Address] += Bytes;
    FHeld += Bytes;
  }
  return result;
}

TVelMemoryBudget::TResult TVelMemoryBudget::Fits(const QByteArray& Address, qint64 Bytes) const {
  std::lock_guard<std::mutex> guard(FLock);
  return check(Address, std::max<qint64>(Bytes, 0));
}

void TVelMemoryBudget::Release(const QByteArray& Address, qint64 Bytes) {
  if (Bytes <= 0)
    return;
  std::lock_guard<std::mutex> guard(FLock);
  const auto found = FByAddress.find(Address);
  if (found == FByAddress.end())
    return;
  const qint64 released = std::min(Bytes, found->second);
  found->second -= released;
  FHeld -= released;
  if (found->second == 0)
    FByAddress.erase(found);
}

qint64 TVelMemoryBudget::Held() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FHeld;
}

qint64 TVelMemoryBudget::Held(const QByteArray& Address) const {
  std::lock_guard<std::mutex> guard(FLock);
  const auto found = FByAddress.find(Address);
  return found == FByAddress.end() ? 0 : found->second;
}

QString TVelMemoryBudget::RefusalText(TResult Result) const {
  const QString text = QStringLiteral("memória de pedidos e downloads acima do limite de %1 bytes %2");
  switch (Result) {
  case TResult::OverAddress:
    return text.arg(FPerAddress).arg(QStringLiteral("por endereço"));
  case TResult::OverTotal:
    return text.arg(FTotal).arg(QStringLiteral("no total"));
  case TResult::Taken:
    break;
  }
  return {};
}

// ---------------------------------------------------------------------------

TVelMemoryCharge::TVelMemoryCharge(TVelMemoryBudget* Budget, QByteArray Address)
    : FBudget(Budget), FAddress(std::move(Address)) {}

TVelMemoryCharge::~TVelMemoryCharge() {
  Clear();
}

TVelMemoryCharge::TVelMemoryCharge(TVelMemoryCharge&& Other) noexcept
    : FBudget(std::exchange(Other.FBudget, nullptr)), FAddress(std::move(Other.FAddress)),
      FBytes(std::exchange(Other.FBytes, 0)) {}

TVelMemoryCharge& TVelMemoryCharge::operator=(TVelMemoryCharge&& Other) noexcept {
  if (this != &Other) {
    Clear();
    FBudget = std::exchange(Other.FBudget, nullptr);
    FAddress = std::move(Other.FAddress);
    FBytes = std::exchange(Other.FBytes, 0);
  }
  return *this;
}

TVelMemoryBudget::TResult TVelMemoryCharge::Add(qint64 Bytes) {
  if (!FBudget)
    return TVelMemoryBudget::TResult::Taken;
  const TVelMemoryBudget::TResult result = FBudget->Reserve(FAddress, Bytes);
  if (result == TVelMemoryBudget::TResult::Taken)
    FBytes += std::max<qint64>(Bytes, 0);
  return result;
}

TVelMemoryBudget::TResult TVelMemoryCharge::Fits(qint64 Bytes) const {
  return FBudget ? FBudget->Fits(FAddress, Bytes) : TVelMemoryBudget::TResult::Taken;
}

void TVelMemoryCharge::Clear() {
  if (FBudget)
    FBudget->Release(FAddress, FBytes);
  FBytes = 0;
}

TVelMemoryCharge TVelMemoryCharge::OfThisThread() {
  if (!CurrentScope)
    return TVelMemoryCharge();
  return TVelMemoryCharge(&CurrentScope->FBudget, CurrentScope->FAddress);
}

// ---------------------------------------------------------------------------

TVelMemoryScope::TVelMemoryScope(TVelMemoryBudget& Budget, QByteArray Address)
    : FBudget(Budget), FAddress(std::move(Address)), FOuter(CurrentScope) {
  CurrentScope = this;
}

TVelMemoryScope::~TVelMemoryScope() {
  FBudget.Release(FAddress, FKept);
  CurrentScope = FOuter;
}

void TVelMemoryScope::KeepUntilEnd(TVelMemoryCharge&& Charge) {
  TVelMemoryScope* scope = CurrentScope;
  if (!scope || Charge.FBudget != &scope->FBudget || Charge.FAddress != scope->FAddress) {
    Charge.Clear();
    return;
  }
  scope->FKept += std::exchange(Charge.FBytes, 0);
  Charge.FBudget = nullptr;
}
