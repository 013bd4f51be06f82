#include "VelMemoryBudget.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>

// The bytes a request holds at once.
class TVelRequestTally {
public:
  std::atomic<qint64> Held{0};
};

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
      FBytes(std::exchange(Other.FBytes, 0)), FCounted(std::exchange(Other.FCounted, {})) {}

TVelMemoryCharge& TVelMemoryCharge::operator=(TVelMemoryCharge&& Other) noexcept {
  if (this != &Other) {
    Clear();
    FBudget = std::exchange(Other.FBudget, nullptr);
    FAccount = std::move(Other.FAccount);
    FBytes = std::exchange(Other.FBytes, 0);
    FCounted = std::exchange(Other.FCounted, {});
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
  // Other threads only take off the tally, so what is read here is the
  // most the request can hold when the bytes are added. Nothing always fits,
  // also once a retried download has lowered the ceiling below what the
  // request holds.
  if (scope && Bytes > 0 && Bytes > scope->Ceiling() - scope->FTally->Held.load())
    return TVelMemoryBudget::TResult::OverRequest;
  const TVelMemoryBudget::TResult result = FBudget->Reserve(FAccount, Bytes);
  if (result != TVelMemoryBudget::TResult::Taken)
    return result;
  FBytes += Bytes;
  if (scope && Bytes > 0) {
    const auto counted = std::find_if(FCounted.begin(), FCounted.end(), [&](const auto& Entry) {
      return Entry.first == scope->FTally;
    });
    if (counted == FCounted.end())
      FCounted.emplace_back(scope->FTally, Bytes);
    else
      counted->second += Bytes;
    scope->FPeak = std::max(scope->FPeak, scope->FTally->Held.fetch_add(Bytes) + Bytes);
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
  // Room for Other's entries first, so that nothing is moved unless all is.
  FCounted.reserve(FCounted.size() + Other.FCounted.size());
  for (auto& entry : Other.FCounted) {
    const auto counted = std::find_if(FCounted.begin(), FCounted.end(),
                                      [&](const auto& Own) { return Own.first == entry.first; });
    if (counted == FCounted.end())
      FCounted.push_back(std::move(entry));
    else
      counted->second += entry.second;
  }
  Other.FCounted.clear();
  FBytes += std::exchange(Other.FBytes, 0);
  Other.FBudget = nullptr;
}

void TVelMemoryCharge::Clear() {
  if (FBudget)
    FBudget->Release(FAccount, FBytes);
  FBytes = 0;
  for (const auto& [tally, bytes] : FCounted)
    tally->Held.fetch_sub(bytes);
  FCounted.clear();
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
      FBrought(std::max<qint64>(Brought, 0)), FTally(std::make_shared<TVelRequestTally>()) {
  CurrentScope = this;
}

TVelMemoryScope::~TVelMemoryScope() {
  CurrentScope = FOuter;
}

void TVelMemoryScope::AddBrought(qint64 Bytes) {
  if (CurrentScope)
    CurrentScope->FBrought += std::max<qint64>(Bytes, 0);
}

qint64 TVelMemoryScope::LogLeft() {
  const TVelMemoryScope* scope = CurrentScope;
  if (!scope)
    return -1;
  return std::max<qint64>(VelLogBound.Ceiling(scope->FBrought) - scope->FLogWritten, 0);
}

void TVelMemoryScope::LogWritten(qint64 Bytes) {
  if (CurrentScope)
    CurrentScope->FLogWritten += std::max<qint64>(Bytes, 0);
}

qint64 TVelMemoryScope::Held() const {
  return FTally->Held.load();
}

// ---------------------------------------------------------------------------

TVelBroughtAttempts::TVelBroughtAttempts()
    : FScope(CurrentScope), FBefore(FScope ? FScope->FBrought : 0) {}

void TVelBroughtAttempts::Next() {
  // Only while the request's scope is the thread's innermost: a scope set
  // inside an attempt counts its own bytes, and one that has ended is gone.
  if (FScope && FScope == CurrentScope)
    FScope->FBrought = FBefore;
}
