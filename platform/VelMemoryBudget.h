// The memory clients may make the agent hold: the request bodies being
// received, the fields decoded from them, the downloads those requests make
// and the business documents they leave waiting to print, counted in bytes
// as they are taken, in all and for each client's account
// (VelMemoryAccount), and what the agent builds from them, charged by what
// it really costs before or while it is built. A body, a download, a
// picture, a table or a document that would pass a bound is refused
// instead of kept.
#pragma once

#include "VelBase.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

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

// The most one request's work may hold at once, beyond what its body holds:
// its decoded fields, its downloads and all it builds from them (tables,
// rows, pictures, layouts), counted in the bytes charged while it is served
// and not yet given back. A request brings Brought bytes (its body, query
// and downloads); what it holds may reach Factor times them plus Allowance,
// which pays for what every request holds whatever its size (a picture, a
// page's layout).
struct TVelRequestBound {
  qint64 Factor = 16;
  qint64 Allowance = qint64(16) * 1024 * 1024;
  // Factor * Brought + Allowance, without overflow.
  qint64 Ceiling(qint64 Brought) const;
};

// Thread-safe.
class TVelMemoryBudget {
public:
  // OverRequest: the charge fits in the budget but passes the bound of the
  // request the calling thread serves (TVelMemoryScope).
  enum class TResult { Taken, OverAddress, OverTotal, OverRequest };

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

  // Why a charge was refused, in the words of the log:
  // "memória de pedidos e downloads acima do limite de N bytes por endereço"
  // (or "... de N bytes no total", or for OverRequest "memória do pedido
  // acima de 16 vezes os bytes que ele trouxe, mais 16777216"); empty for
  // Taken.
  // Bound is that of the request refused.
  QString RefusalText(TResult Result, const TVelRequestBound& Bound) const;
  QString RefusalText(TResult Result) const;

private:
  TResult check(const QByteArray& Address, qint64 Bytes) const;

  const qint64 FTotal;
  const qint64 FPerAddress;
  mutable std::mutex FLock;
  qint64 FHeld = 0;
  std::map<QByteArray, qint64> FByAddress;
};

// A charge refused: its message is the caller's prefix and the reason
// ("Documento recusado: memória de pedidos e downloads acima do limite de
// 67108864 bytes por endereço").
class EVelMemoryRefused : public Exception {
public:
  using Exception::Exception;
};

// The words a refusal begins with, by what was refused: a request (answered
// 503, or refused in its handler), a download (its attempt fails) or a
// business document (it never waits to print).
inline constexpr char16_t VelRecusaPedido[] = u"Pedido recusado: ";
inline constexpr char16_t VelRecusaDownload[] = u"Download recusado: ";
inline constexpr char16_t VelRecusaDocumento[] = u"Documento recusado: ";

// What one request body, one download, one picture, one table or one
// waiting document holds of a budget, charged to one account as its bytes
// are taken; all of it goes back when the charge ends (or at Clear). A
// charge moves with what it pays for: the one moved from is left empty and
// without a budget. A charge without a budget takes and refuses nothing.
// The budget must outlive its charges.
//
// A charge names its account when it is made: OfThisThread on the thread
// that serves a request (TVelMemoryScope), the constructor with the budget
// and account elsewhere. On a thread that serves no request (the window's
// test actions, a tool) OfThisThread charges nothing: work that runs for a
// request outside its handler's thread must name the account itself.
//
// What a charge counted against a request's bound it gives back to that
// bound as well as to the budget, on whatever thread it ends and also after
// the request's scope has ended.
class TVelRequestTally;

class TVelMemoryCharge {
public:
  TVelMemoryCharge() = default;
  TVelMemoryCharge(TVelMemoryBudget* Budget, QByteArray Account);
  ~TVelMemoryCharge();
  TVelMemoryCharge(const TVelMemoryCharge&) = delete;
  TVelMemoryCharge& operator=(const TVelMemoryCharge&) = delete;
  TVelMemoryCharge(TVelMemoryCharge&& Other) noexcept;
  // Gives back what this charge held, then takes Other's over.
  TVelMemoryCharge& operator=(TVelMemoryCharge&& Other) noexcept;

  // Charges Bytes more; on a refusal nothing more is charged. Made on the
  // thread of the request whose account it charges, it also counts against
  // that request's bound (TVelRequestBound), which refuses with OverRequest.
  TVelMemoryBudget::TResult Add(qint64 Bytes);
  // The one "take or refuse" of the program: Add(Bytes), raising
  // EVelMemoryRefused(Refusal + the reason) when it is refused.
  void Take(qint64 Bytes, const QString& Refusal);
  // What Add(Bytes) would say now of the budget, charging nothing.
  TVelMemoryBudget::TResult Fits(qint64 Bytes) const;
  // Takes over what Other holds, which must be of the same budget and
  // account (or of none); Other is left empty, and what either counted
  // against a request's bound goes back to that bound when this one ends.
  // Raises Exception when the two charge different accounts, leaving both
  // as they were.
  void Join(TVelMemoryCharge&& Other);
  // Gives everything charged back.
  void Clear();
  qint64 Bytes() const { return FBytes; }
  // The budget charged; null for a charge without one.
  const TVelMemoryBudget* Budget() const { return FBudget; }
  const QByteArray& Account() const { return FAccount; }

  // A charge to the budget and account of the request the calling thread
  // is serving (TVelMemoryScope); outside a request, one without a budget.
  static TVelMemoryCharge OfThisThread();

private:
  TVelMemoryBudget* FBudget = nullptr;
  QByteArray FAccount;
  qint64 FBytes = 0;
  // The part of FBytes counted against each request's bound, by the tally
  // of that request: one entry as a rule, more after a Join.
  std::vector<std::pair<std::shared_ptr<TVelRequestTally>, qint64>> FCounted;
};

// What one request's lines may write to the daily log in all: 16 times the
// bytes it brought plus 1 MiB.
inline constexpr TVelRequestBound VelLogBound{16, qint64(1) * 1024 * 1024};

// While it lives, names the budget and the account that the work of the
// calling thread is charged to, and bounds what that work holds at once:
// the listener sets it around a request's handlers, so that the fields, the
// downloads and everything the request builds count against its client's
// share and its own bound (TVelRequestBound). A charge given back (at any
// time, on any thread) is given back to the bound too, so work that builds
// and drops in turn (the copies of a document) needs what one turn needs.
// Scopes nest; the innermost counts.
class TVelMemoryScope {
public:
  // Brought: the bytes the request brought with it (body and query).
  TVelMemoryScope(TVelMemoryBudget& Budget, QByteArray Account, qint64 Brought = 0,
                  TVelRequestBound Bound = {});
  ~TVelMemoryScope();
  TVelMemoryScope(const TVelMemoryScope&) = delete;
  TVelMemoryScope& operator=(const TVelMemoryScope&) = delete;

  // Counts Bytes more brought by the request the calling thread serves (a
  // download's body as it arrives); outside a request, nothing.
  static void AddBrought(qint64 Bytes);

  // What the request holds now (charged to its account on its thread while
  // the scope lives, and not given back yet), the most it has held at once
  // so far, what it brought and the most it may hold.
  qint64 Held() const;
  qint64 Taken() const { return FPeak; }
  qint64 Brought() const { return FBrought; }
  qint64 Ceiling() const { return FBound.Ceiling(FBrought); }

  // The daily log's share of the request the calling thread serves: all
  // its lines, every attempt counted, may write VelLogBound's ceiling of
  // what it brought. LogLeft is what they may still write (-1 outside a
  // request); LogWritten counts Bytes they wrote (outside a request,
  // nothing).
  static qint64 LogLeft();
  static void LogWritten(qint64 Bytes);

private:
  friend class TVelMemoryCharge;
  friend class TVelMemoryBudget;
  friend class TVelBroughtAttempts;
  TVelMemoryBudget& FBudget;
  const QByteArray FAccount;
  const TVelRequestBound FBound;
  TVelMemoryScope* const FOuter;
  qint64 FBrought;
  // What the request holds, shared with the charges counted under it, which
  // may outlive the scope and end on another thread. Only the scope's
  // thread adds to it; any thread takes off.
  const std::shared_ptr<TVelRequestTally> FTally;
  qint64 FPeak = 0;
  // The bytes the request's lines wrote to the daily log.
  qint64 FLogWritten = 0;
};

// The attempts a request makes at one thing it retries (a download and what
// is built from it): what an attempt brought is replaced by what the next
// one brings instead of added to it, and the last attempt's bytes stay
// brought until the request ends. Made and used on the thread that serves
// the request, within its scope; outside a request it does nothing.
class TVelBroughtAttempts {
public:
  TVelBroughtAttempts();
  TVelBroughtAttempts(const TVelBroughtAttempts&) = delete;
  TVelBroughtAttempts& operator=(const TVelBroughtAttempts&) = delete;

  // Starts an attempt: what the request brought since the first began is
  // taken off what it brought.
  void Next();

private:
  TVelMemoryScope* const FScope;
  const qint64 FBefore;
};
