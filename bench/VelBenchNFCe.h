// The NFC-e invoices that the receipt benchmarks render, ours and the
// outside generator's alike (bench/compare-receipts.sh writes them to files
// with bench_nfce_fixtures).
#pragma once

#include <QByteArray>

// A published NFC-e (model 65, layout 4.00, nfeProc with its protocol and
// the consumer QR code) with AItems items in place of its four: the four are
// repeated in turn, numbered 1 to AItems, each with its own code and a
// description that names its number (every seventh one long enough to
// wrap); the product total, the invoice total and the payment are the sum
// of the items. The result is UTF-8. Exits the program with a message when
// the published file cannot be read or AItems is below 1.
QByteArray VelBenchNFCe(int AItems);

// The item counts the benchmarks measure: the largest is the most items
// one invoice may hold (the reader refuses more, TNFeR::MaximoItens).
inline constexpr int kVelBenchItemCounts[] = {1, 100, 990};
