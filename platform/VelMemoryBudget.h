// The memory clients may make the agent hold: the request bodies being
// received, the fields decoded from them, the downloads those requests make
// and the business documents they leave waiting to print, counted in bytes
// as they are taken, in all and for each client's account
// (VelMemoryAccount). A body, a download or a document that would pass
// either bound is refused instead of kept.
#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <mutex>

// The program's bounds: 256 MiB in all, a quarter of it for one client.
inline constexpr qint64 VelMemoryBudgetTotal = qint64(256) * 1024 * 1024;
inline constexpr qint64 VelMemoryBudgetPerAddress = VelMemoryBudgetTotal / 4;

// The account a client address is charged to, from the address's bytes in
// network order: an IPv4 address (4 bytes) is its own account, and so is
// an IPv4-mapped IPv6 address (::ffff:a.b.c.d), which counts as the IPv4
// address it carries; any other IPv6 address (16 bytes) counts by its /64
// prefix, since one host may hold a whole /64 and take as many accounts as
// it likes otherwise. Other lengths are taken as they are.
QByteArray VelMemoryAccount(const QByteArray& AddressBytes);

// Thread-safe.
class TVelMemoryBudget {
public:
  enum class TResult { Taken, OverAddress, OverTotal };

  // Total bounds the bytes held in all, PerAddress those held for one
  // address; 0 (or less): no bound.
  explicit TVelMemoryBudget(qint64 Total = VelMemoryBudgetTotal,
                            qint64 PerAddress = VelMemoryBudgetPerAddress);
  TVelMemoryBudget(const TVelMemoryBudget&) = delete;
  TVelMemoryBudget& operator=(const TVelMemoryBudget&) = delete;

  // Takes Bytes (at least 0) for Address when both bounds allow it;
  // otherwise takes nothing and says which bound refused, the address's
  // first.
  TResult Reserve(const QByteArray& Address, qint64 Bytes);
  // What Reserve would say now, taking nothing.
  TResult Fits(const QByteArray& Address, qint64 Bytes) const;
  // Gives back Bytes that Reserve took for Address.
  void Release(const QByteArray& Address, qint64 Bytes);

  // The bytes held in all, and for Address.
  qint64 Held() const;
  qint64 Held(const QByteArray& Address) const;

  // Why Reserve refused, in the words of the log:
  // "memória de pedidos e downloads acima do limite de N bytes por endereço"
  // (or "... de N bytes no total"); empty for Taken.
  QString RefusalText(TResult Result) const;

private:
  TResult check(const QByteArray& Address, qint64 Bytes) const;

  const qint64 FTotal;
  const qint64 FPerAddress;
  mutable std::mutex FLock;
  qint64 FHeld = 0;
  std::map<QByteArray, qint64> FByAddress;
};

// What one request body, one download or one waiting document holds of a
// budget, charged to one address as its bytes are taken; all of it goes
// back when the charge ends (or at Clear). A charge moves with what it pays
// for: the one moved from is left empty and without a budget. A charge
// without a budget takes and refuses nothing. The budget must outlive its
// charges.
class TVelMemoryCharge {
public:
  TVelMemoryCharge() = default;
  TVelMemoryCharge(TVelMemoryBudget* Budget, QByteArray Address);
  ~TVelMemoryCharge();
  TVelMemoryCharge(const TVelMemoryCharge&) = delete;
  TVelMemoryCharge& operator=(const TVelMemoryCharge&) = delete;
  TVelMemoryCharge(TVelMemoryCharge&& Other) noexcept;
  // Gives back what this charge held, then takes Other's over.
  TVelMemoryCharge& operator=(TVelMemoryCharge&& Other) noexcept;

  // Charges Bytes more; on a refusal nothing more is charged.
  TVelMemoryBudget::TResult Add(qint64 Bytes);
  // What Add(Bytes) would say now, charging nothing.
  TVelMemoryBudget::TResult Fits(qint64 Bytes) const;
  // Gives everything charged back.
  void Clear();
  qint64 Bytes() const { return FBytes; }
  // The budget charged; null for a charge without one.
  const TVelMemoryBudget* Budget() const { return FBudget; }

  // A charge to the budget and address of the request the calling thread
  // is serving (TVelMemoryScope); outside a request, one without a budget.
  static TVelMemoryCharge OfThisThread();

private:
  friend class TVelMemoryScope;
  TVelMemoryBudget* FBudget = nullptr;
  QByteArray FAddress;
  qint64 FBytes = 0;
};

// While it lives, names the budget and the client address that the work of
// the calling thread is charged to: the listener sets it around a request's
// handler, so that the downloads a request makes and the documents it
// leaves waiting count against its client's share. Scopes nest; the
// innermost counts.
class TVelMemoryScope {
public:
  TVelMemoryScope(TVelMemoryBudget& Budget, QByteArray Address);
  // Gives back what was kept until the end (KeepUntilEnd).
  ~TVelMemoryScope();
  TVelMemoryScope(const TVelMemoryScope&) = delete;
  TVelMemoryScope& operator=(const TVelMemoryScope&) = delete;

  // Keeps Charge until the calling thread's innermost scope ends, for what
  // the request's work holds from then on under no charge of its own (a
  // download's bytes copied into what the request builds). Charge must
  // have come from OfThisThread in that scope; outside a scope, or for a
  // charge without a budget, it is given back at once.
  static void KeepUntilEnd(TVelMemoryCharge&& Charge);

private:
  friend class TVelMemoryCharge;
  TVelMemoryBudget& FBudget;
  const QByteArray FAddress;
  TVelMemoryScope* const FOuter;
  // What KeepUntilEnd handed over, in bytes of FBudget for FAddress.
  qint64 FKept = 0;
};
