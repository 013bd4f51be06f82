#include "VelMemoryBudget.h"

#include <algorithm>
#include <limits>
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

QString TVelMemoryBudget::RefusalText(TResult Result, const TVelRequestBound& Bound) const {
  const QString text = QStringLiteral("memória de pedidos e downloads acima do limite de %1 bytes %2");
  switch (Result) {
  case TResult::OverAddress:
    return text.arg(FPerAddress).arg(QStringLiteral("por endereço"));
  case TResult::OverTotal:
    return text.arg(FTotal).arg(QStringLiteral("no total"));
  case TResult::OverRequest:
    return QStringLiteral("memória do pedido acima de %1 vezes os bytes que ele trouxe, mais %2")
        .arg(Bound.Factor)
        .arg(Bound.Allowance);
  case TResult::Taken:
    break;
  }
  return {};
}

QString TVelMemoryBudget::RefusalText(TResult Result) const {
  const TVelMemoryScope* scope = CurrentScope;
  return RefusalText(Result, scope ? scope->FBound : TVelRequestBound{});
}

qint64 TVelRequestBound::Ceiling(qint64 Brought) const {
  constexpr qint64 Most = std::numeric_limits<qint64>::max();
  const qint64 brought = std::max<qint64>(Brought, 0);
  if (Factor > 0 && brought > (Most - Allowance) / Factor)
    return Most;
  return Factor * brought + Allowance;
}

// ---------------------------------------------------------------------------

TVelMemoryCharge::TVelMemoryCharge(TVelMemoryBudget* Budget, QByteArray Account)
    : FBudget(Budget), FAccount(std::move(Account)) {}

TVelMemoryCharge::~TVelMemoryCharge() {
  Clear();
}

TVelMemoryCharge::TVelMemoryCharge(TVelMemoryCharge&& Other) noexcept
    : FBudget(std::exchange(Other.FBudget, nullptr)), FAccount(std::move(Other.FAccount)),
      FBytes(std::exchange(Other.FBytes, 0)) {}

TVelMemoryCharge& TVelMemoryCharge::operator=(TVelMemoryCharge&& Other) noexcept {
  if (this != &Other) {
    Clear();
    FBudget = std::exchange(Other.FBudget, nullptr);
    FAccount = std::move(Other.FAccount);
    FBytes = std::exchange(Other.FBytes, 0);
  }
  return *this;
}

TVelMemoryBudget::TResult TVelMemoryCharge::Add(qint64 Bytes) {
  if (!FBudget)
    return TVelMemoryBudget::TResult::Taken;
  Bytes = std::max<qint64>(Bytes, 0);
  // The request served on this thread, when this charge is of its account.
  TVelMemoryScope* scope = CurrentScope;
  if (scope && (&scope->FBudget != FBudget || scope->FAccount != FAccount))
    scope = nullptr;
  if (scope && Bytes > scope->Ceiling() - scope->FTaken)
    return TVelMemoryBudget::TResult::OverRequest;
  const TVelMemoryBudget::TResult result = FBudget->Reserve(FAccount, Bytes);
  if (result == TVelMemoryBudget::TResult::Taken) {
    FBytes += Bytes;
    if (scope)
      scope->FTaken += Bytes;
  }
  return result;
}

void TVelMemoryCharge::Take(qint64 Bytes, const QString& Refusal) {
  const TVelMemoryBudget::TResult result = Add(Bytes);
  if (result != TVelMemoryBudget::TResult::Taken)
    throw EVelMemoryRefused(Refusal + FBudget->RefusalText(result));
}

TVelMemoryBudget::TResult TVelMemoryCharge::Fits(qint64 Bytes) const {
  return FBudget ? FBudget->Fits(FAccount, Bytes) : TVelMemoryBudget::TResult::Taken;
}

void TVelMemoryCharge::Join(TVelMemoryCharge&& Other) {
  if (&Other == this || !Other.FBudget)
    return;
  if (!FBudget) {
    *this = std::move(Other);
    return;
  }
  if (Other.FBudget != FBudget || Other.FAccount != FAccount)
    throw Exception(QStringLiteral("Cargas de memória de contas diferentes"));
  FBytes += std::exchange(Other.FBytes, 0);
  Other.FBudget = nullptr;
}

void TVelMemoryCharge::Clear() {
  if (FBudget)
    FBudget->Release(FAccount, FBytes);
  FBytes = 0;
}

TVelMemoryCharge TVelMemoryCharge::OfThisThread() {
  if (!CurrentScope)
    return TVelMemoryCharge();
  return TVelMemoryCharge(&CurrentScope->FBudget, CurrentScope->FAccount);
}

// ---------------------------------------------------------------------------

TVelMemoryScope::TVelMemoryScope(TVelMemoryBudget& Budget, QByteArray Account, qint64 Brought,
                                 TVelRequestBound Bound)
    : FBudget(Budget), FAccount(std::move(Account)), FBound(Bound), FOuter(CurrentScope),
      FBrought(std::max<qint64>(Brought, 0)) {
  CurrentScope = this;
}

TVelMemoryScope::~TVelMemoryScope() {
  CurrentScope = FOuter;
}

void TVelMemoryScope::AddBrought(qint64 Bytes) {
  if (CurrentScope)
    CurrentScope->FBrought += std::max<qint64>(Bytes, 0);
}
