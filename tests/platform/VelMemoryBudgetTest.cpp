// The memory budget: both bounds, what a charge gives back, the charge of
// the thread's request, and many threads charging at once.
#include "VelMemoryBudget.h"

#include <arpa/inet.h>
#include <atomic>
#include <limits>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using TResult = TVelMemoryBudget::TResult;

const QByteArray A = "a";
const QByteArray B = "b";
const QByteArray C = "c";

TEST(VelMemoryBudget, EachAddressHasItsShareAndAllOfThemTheTotal) {
  TVelMemoryBudget budget(100, 60);
  struct TStep {
    const QByteArray& Address;
    qint64 Bytes;
    TResult Expected;
  };
  const TStep steps[] = {
      {A, 60, TResult::Taken},        // a's whole share
      {A, 1, TResult::OverAddress},   // one byte past it
      {B, 41, TResult::OverTotal},    // within b's share, past the total
      {B, 40, TResult::Taken},        // the total, to the byte
      {C, 0, TResult::Taken},         // nothing always fits
      {C, 1, TResult::OverTotal},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Address.toStdString() + " " + std::to_string(step.Bytes));
    EXPECT_EQ(budget.Fits(step.Address, step.Bytes), step.Expected);
    EXPECT_EQ(budget.Reserve(step.Address, step.Bytes), step.Expected);
  }
  EXPECT_EQ(budget.Held(), 100);
  EXPECT_EQ(budget.Held(A), 60);
  EXPECT_EQ(budget.Held(B), 40);
  EXPECT_EQ(budget.Held(C), 0);

  budget.Release(A, 30);
  EXPECT_EQ(budget.Reserve(C, 30), TResult::Taken);
  EXPECT_EQ(budget.Held(), 100);

  EXPECT_EQ(budget.RefusalText(TResult::OverAddress),
            u"memória de pedidos e downloads acima do limite de 60 bytes por endereço"_qs);
  EXPECT_EQ(budget.RefusalText(TResult::OverTotal),
            u"memória de pedidos e downloads acima do limite de 100 bytes no total"_qs);
  EXPECT_TRUE(budget.RefusalText(TResult::Taken).isEmpty());
}

TEST(VelMemoryBudget, NoBoundWhereTheBoundIsZero) {
  TVelMemoryBudget budget(0, 0);
  EXPECT_EQ(budget.Reserve(A, qint64(1) << 40), TResult::Taken);
  EXPECT_EQ(budget.Reserve(A, qint64(1) << 40), TResult::Taken);
  EXPECT_EQ(budget.Held(), qint64(2) << 40);
}

TEST(VelMemoryBudget, TheProgramsBoundsAre256MiBAndAQuarterOfItForOneAddress) {
  TVelMemoryBudget budget;
  constexpr qint64 MiB = 1024 * 1024;
  const QByteArray D = "d";
  for (const QByteArray& address : {A, B, C}) {
    EXPECT_EQ(budget.Reserve(address, 64 * MiB), TResult::Taken);
    EXPECT_EQ(budget.Reserve(address, 1), TResult::OverAddress);
  }
  EXPECT_EQ(budget.Reserve(D, 64 * MiB - 1), TResult::Taken);
  EXPECT_EQ(budget.Reserve("e", 2), TResult::OverTotal);
  EXPECT_EQ(budget.Reserve("e", 1), TResult::Taken);
  EXPECT_EQ(budget.Held(), 256 * MiB);
}

// One host has one account: its IPv4 address however it arrives, and the
// /64 an IPv6 host holds.
TEST(VelMemoryAccount, OneHostOneAccount) {
  const auto ip = [](const char* Text) {
    unsigned char bytes[16] = {};
    const int family = std::strchr(Text, ':') ? AF_INET6 : AF_INET;
    EXPECT_EQ(::inet_pton(family, Text, bytes), 1) << Text;
    return QByteArray(reinterpret_cast<const char*>(bytes), family == AF_INET6 ? 16 : 4);
  };
  struct TCase {
    const char* Left;
    const char* Right;
    bool SameAccount;
  };
  const TCase cases[] = {
      {"192.0.2.7", "::ffff:192.0.2.7", true},
      {"192.0.2.7", "192.0.2.8", false},
      {"::ffff:192.0.2.7", "::ffff:192.0.2.8", false},
      {"2001:db8:1:2::1", "2001:db8:1:2:ffff:ffff:ffff:ffff", true},
      {"2001:db8:1:2::1", "2001:db8:1:3::1", false},
      {"::1", "::2", true},
      // An address with the mapped prefix's first bytes but not its own.
      {"::192.0.2.7", "192.0.2.7", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Left) + " / " + c.Right);
    EXPECT_EQ(VelMemoryAccount(ip(c.Left)) == VelMemoryAccount(ip(c.Right)), c.SameAccount);
  }
  EXPECT_EQ(VelMemoryAccount(ip("::ffff:192.0.2.7")), ip("192.0.2.7"));
  EXPECT_EQ(VelMemoryAccount(QByteArray()), QByteArray());
}

TEST(VelMemoryCharge, GivesBackAllItTookWhenItEndsOrIsCleared) {
  TVelMemoryBudget budget(100, 50);
  {
    TVelMemoryCharge charge(&budget, A);
    EXPECT_EQ(charge.Add(30), TResult::Taken);
    EXPECT_EQ(charge.Add(20), TResult::Taken);
    EXPECT_EQ(charge.Fits(1), TResult::OverAddress);
    // A refused piece takes nothing.
    EXPECT_EQ(charge.Add(1), TResult::OverAddress);
    EXPECT_EQ(charge.Bytes(), 50);
    EXPECT_EQ(budget.Held(A), 50);
    charge.Clear();
    EXPECT_EQ(budget.Held(), 0);
    EXPECT_EQ(charge.Add(10), TResult::Taken);
  }
  EXPECT_EQ(budget.Held(), 0);

  TVelMemoryCharge none;
  EXPECT_EQ(none.Add(qint64(1) << 40), TResult::Taken);
  EXPECT_EQ(none.Budget(), nullptr);
}

// A charge moves with what it pays for: it is given back once, by the one
// that holds it last.
TEST(VelMemoryCharge, MovesWithWhatItPaysFor) {
  TVelMemoryBudget budget(100, 100);
  TVelMemoryCharge first(&budget, A);
  ASSERT_EQ(first.Add(30), TResult::Taken);
  TVelMemoryCharge second(std::move(first));
  EXPECT_EQ(first.Bytes(), 0);
  EXPECT_EQ(first.Budget(), nullptr);
  first.Clear();
  EXPECT_EQ(budget.Held(A), 30);

  TVelMemoryCharge third(&budget, B);
  ASSERT_EQ(third.Add(20), TResult::Taken);
  // Taking another charge over gives back what it held.
  third = std::move(second);
  EXPECT_EQ(budget.Held(B), 0);
  EXPECT_EQ(budget.Held(A), 30);
  EXPECT_EQ(third.Add(5), TResult::Taken);
  EXPECT_EQ(budget.Held(A), 35);
  third = TVelMemoryCharge();
  EXPECT_EQ(budget.Held(), 0);
}

// A request holds at most Factor times what it brought plus the allowance
// at once; bytes it brings later (downloads) raise the bound, and what goes
// back leaves room for more.
TEST(VelMemoryScope, BoundsWhatARequestHoldsAtOnceByWhatItBrought) {
  TVelMemoryBudget budget(10000, 10000);
  const TVelMemoryScope request(budget, A, 10, TVelRequestBound{4, 60});
  EXPECT_EQ(request.Ceiling(), 100);
  TVelMemoryCharge charge = TVelMemoryCharge::OfThisThread();
  EXPECT_EQ(charge.Add(70), TResult::Taken);
  EXPECT_EQ(charge.Add(31), TResult::OverRequest);
  EXPECT_EQ(budget.Held(A), 70);
  EXPECT_EQ(request.Held(), 70);
  charge.Clear();
  EXPECT_EQ(request.Held(), 0);
  EXPECT_EQ(charge.Add(100), TResult::Taken);
  EXPECT_EQ(charge.Add(1), TResult::OverRequest);
  TVelMemoryScope::AddBrought(10);
  EXPECT_EQ(request.Brought(), 20);
  EXPECT_EQ(request.Ceiling(), 140);
  EXPECT_EQ(charge.Add(40), TResult::Taken);
  EXPECT_EQ(request.Held(), 140);
  EXPECT_EQ(request.Taken(), 140);
  EXPECT_EQ(budget.RefusalText(TResult::OverRequest),
            u"memória do pedido acima de 4 vezes os bytes que ele trouxe, mais 60"_qs);
  // Another account's charge is the budget's business only.
  TVelMemoryCharge other(&budget, B);
  EXPECT_EQ(other.Add(500), TResult::Taken);
  EXPECT_EQ(request.Held(), 140);
}

// Work that builds and drops in turn (the copies of a document) needs what
// one turn needs, however many turns it takes.
TEST(VelMemoryScope, ManyTurnsOfTakeAndGiveBackFitTheBoundOfOne) {
  TVelMemoryBudget budget(10000, 10000);
  const TVelMemoryScope request(budget, A, 0, TVelRequestBound{1, 1000});
  for (int turn = 0; turn < 10000; ++turn) {
    TVelMemoryCharge copy = TVelMemoryCharge::OfThisThread();
    ASSERT_EQ(copy.Add(600), TResult::Taken) << turn;
    ASSERT_EQ(copy.Add(400), TResult::Taken) << turn;
    ASSERT_EQ(copy.Add(1), TResult::OverRequest) << turn;
  }
  EXPECT_EQ(request.Held(), 0);
  EXPECT_EQ(request.Taken(), 1000);
  EXPECT_EQ(budget.Held(), 0);
}

// A charge made under a request may end on another thread (a document
// printed by the window's thread) or after the request: it is given back to
// the request's bound as to the budget, and nothing is touched once the
// request is gone but the budget.
TEST(VelMemoryScope, AChargeGivenBackOnAnotherThreadOrAfterTheRequestIsSafe) {
  TVelMemoryBudget budget(10000, 10000);
  TVelMemoryCharge kept;
  {
    const TVelMemoryScope request(budget, A, 0, TVelRequestBound{1, 100});
    TVelMemoryCharge queued = TVelMemoryCharge::OfThisThread();
    ASSERT_EQ(queued.Add(80), TResult::Taken);
    std::thread([document = std::move(queued)]() mutable { document.Clear(); }).join();
    EXPECT_EQ(request.Held(), 0);
    EXPECT_EQ(budget.Held(), 0);

    // Charges of the request, given back by threads at once while the
    // request takes more.
    std::vector<TVelMemoryCharge> pieces;
    for (int i = 0; i < 8; ++i) {
      pieces.push_back(TVelMemoryCharge::OfThisThread());
      ASSERT_EQ(pieces.back().Add(10), TResult::Taken);
    }
    std::vector<std::thread> threads;
    for (TVelMemoryCharge& piece : pieces)
      threads.emplace_back([piece = std::move(piece)]() mutable { piece.Clear(); });
    for (int i = 0; i < 1000; ++i) {
      TVelMemoryCharge more = TVelMemoryCharge::OfThisThread();
      ASSERT_EQ(more.Add(20), TResult::Taken);
    }
    for (std::thread& thread : threads)
      thread.join();
    EXPECT_EQ(request.Held(), 0);
    EXPECT_LE(request.Taken(), 100);

    kept = TVelMemoryCharge::OfThisThread();
    ASSERT_EQ(kept.Add(50), TResult::Taken);
  }
  EXPECT_EQ(budget.Held(A), 50);
  std::thread([&kept] { kept.Clear(); }).join();
  EXPECT_EQ(budget.Held(), 0);
}

// A charge that carries what two requests counted (joined, or added to
// under each) gives each request back its own part.
TEST(VelMemoryScope, AJoinedChargeGivesEachRequestBackItsOwnPart) {
  TVelMemoryBudget budget(10000, 10000);
  const TVelMemoryScope first(budget, A, 0, TVelRequestBound{1, 100});
  TVelMemoryCharge document = TVelMemoryCharge::OfThisThread();
  ASSERT_EQ(document.Add(30), TResult::Taken);
  {
    const TVelMemoryScope second(budget, A, 0, TVelRequestBound{1, 100});
    TVelMemoryCharge picture = TVelMemoryCharge::OfThisThread();
    ASSERT_EQ(picture.Add(40), TResult::Taken);
    // Added to under the second request too.
    ASSERT_EQ(document.Add(5), TResult::Taken);
    TVelMemoryCharge rows = TVelMemoryCharge::OfThisThread();
    ASSERT_EQ(rows.Add(15), TResult::Taken);
    picture.Join(std::move(rows));
    document.Join(std::move(picture));
    EXPECT_EQ(document.Bytes(), 90);
    EXPECT_EQ(first.Held(), 30);
    EXPECT_EQ(second.Held(), 60);
  }
  // The first request's room is its own: 70 more fit it.
  EXPECT_EQ(document.Add(70), TResult::Taken);
  EXPECT_EQ(document.Add(1), TResult::OverRequest);
  TVelMemoryCharge moved;
  moved.Join(std::move(document));
  moved.Clear();
  EXPECT_EQ(first.Held(), 0);
  EXPECT_EQ(budget.Held(), 0);
}

// What one attempt at a download brought is replaced by what the next one
// brings; the last attempt's bytes stay brought.
TEST(VelMemoryScope, AnAttemptsBytesReplaceThePreviousAttempts) {
  TVelMemoryBudget budget(10000, 10000);
  {
    const TVelMemoryScope request(budget, A, 10, TVelRequestBound{1, 0});
    TVelBroughtAttempts attempts;
    for (const qint64 bytes : {300, 500, 200}) {
      attempts.Next();
      EXPECT_EQ(request.Brought(), 10);
      TVelMemoryScope::AddBrought(bytes);
      EXPECT_EQ(request.Brought(), 10 + bytes);
    }
    EXPECT_EQ(request.Brought(), 210);
    EXPECT_EQ(request.Ceiling(), 210);
  }
  // Outside a request nothing is counted.
  TVelBroughtAttempts none;
  none.Next();
  TVelMemoryScope::AddBrought(5);
}

TEST(VelRequestBound, TheProgramsBoundIsSixteenTimesPlusSixteenMiBAndNeverOverflows) {
  const TVelRequestBound bound;
  EXPECT_EQ(bound.Ceiling(0), qint64(16) << 20);
  EXPECT_EQ(bound.Ceiling(1 << 20), qint64(32) << 20);
  EXPECT_EQ(bound.Ceiling(std::numeric_limits<qint64>::max() / 2),
            std::numeric_limits<qint64>::max());
}

// The one "take or refuse": a refusal raises with the caller's prefix and
// the reason, and takes nothing.
TEST(VelMemoryCharge, TakeRaisesTheRefusalWithItsReason) {
  TVelMemoryBudget budget(100, 50);
  TVelMemoryCharge charge(&budget, A);
  charge.Take(40, QStringLiteral("Documento recusado: "));
  try {
    charge.Take(11, QStringLiteral("Documento recusado: "));
    ADD_FAILURE() << "no refusal";
  } catch (const EVelMemoryRefused& e) {
    EXPECT_EQ(e.Message(), u"Documento recusado: memória de pedidos e downloads acima do "
                           u"limite de 50 bytes por endereço"_qs);
  }
  EXPECT_EQ(charge.Bytes(), 40);
  EXPECT_EQ(budget.Held(A), 40);
  // A charge without a budget takes and refuses nothing.
  TVelMemoryCharge none;
  none.Take(qint64(1) << 40, QString());
  EXPECT_EQ(none.Bytes(), 0);
}

// A charge joins another of its account and carries both; charges of two
// accounts never mix.
TEST(VelMemoryCharge, JoinCarriesBothChargesOfOneAccount) {
  TVelMemoryBudget budget(100, 100);
  TVelMemoryCharge document;
  TVelMemoryCharge picture(&budget, A);
  ASSERT_EQ(picture.Add(30), TResult::Taken);
  document.Join(std::move(picture));
  EXPECT_EQ(document.Bytes(), 30);
  EXPECT_EQ(picture.Bytes(), 0);
  TVelMemoryCharge rows(&budget, A);
  ASSERT_EQ(rows.Add(20), TResult::Taken);
  document.Join(std::move(rows));
  EXPECT_EQ(document.Bytes(), 50);
  TVelMemoryCharge other(&budget, B);
  ASSERT_EQ(other.Add(5), TResult::Taken);
  EXPECT_THROW(document.Join(std::move(other)), Exception);
  EXPECT_EQ(other.Bytes(), 5);
  EXPECT_EQ(document.Bytes(), 50);
  document.Clear();
  other.Clear();
  EXPECT_EQ(budget.Held(), 0);
}

TEST(VelMemoryCharge, OfThisThreadChargesTheRequestTheThreadServes) {
  TVelMemoryBudget outer(100, 100);
  TVelMemoryBudget inner(100, 100);
  {
    TVelMemoryCharge outside = TVelMemoryCharge::OfThisThread();
    EXPECT_EQ(outside.Budget(), nullptr);
  }
  {
    const TVelMemoryScope request(outer, A);
    {
      const TVelMemoryScope nested(inner, B);
      TVelMemoryCharge charge = TVelMemoryCharge::OfThisThread();
      EXPECT_EQ(charge.Add(5), TResult::Taken);
      EXPECT_EQ(inner.Held(B), 5);
    }
    TVelMemoryCharge charge = TVelMemoryCharge::OfThisThread();
    EXPECT_EQ(charge.Add(7), TResult::Taken);
    EXPECT_EQ(outer.Held(A), 7);
    // Another thread serves no request.
    const TVelMemoryBudget* other = &outer;
    std::thread([&other] { other = TVelMemoryCharge::OfThisThread().Budget(); }).join();
    EXPECT_EQ(other, nullptr);
  }
  EXPECT_EQ(outer.Held(), 0);
  EXPECT_EQ(inner.Held(), 0);
  EXPECT_EQ(TVelMemoryCharge::OfThisThread().Budget(), nullptr);
}

// Threads charge and give back at once: the budget never holds more than its
// bounds, and is empty at the end.
TEST(VelMemoryBudget, ManyThreadsNeverPassTheBounds) {
  constexpr qint64 Total = 1000;
  constexpr qint64 Share = 600;
  TVelMemoryBudget budget(Total, Share);
  std::atomic<bool> over{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      const QByteArray address = t % 2 ? A : B;
      for (int i = 0; i < 2000; ++i) {
        TVelMemoryCharge charge(&budget, address);
        for (int piece = 0; piece < 4; ++piece)
          charge.Add(40);
        if (budget.Held() > Total || budget.Held(address) > Share)
          over = true;
      }
    });
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_FALSE(over);
  EXPECT_EQ(budget.Held(), 0);
}

} // namespace
