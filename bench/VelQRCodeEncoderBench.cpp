#include "VelQRCodeEncoder.h"

#include <benchmark/benchmark.h>
#include <qrencode.h>

#include <QByteArray>
#include <QImage>
#include <QString>

namespace {

// A consumer QR-code text of the version 2 format: 144 bytes with the
// byte-order mark, a version 7 symbol at level L.
const QString kConsumerText = QStringLiteral(
    "https://www.sefaz.rs.gov.br/NFCE/NFCE-COM.aspx?p=43190812345678000190650010000001231000001239|2|1|12|"
    "1A2B3C4D5E6F708192A3B4C5D6E7F80912A3B4C5");

// A long text near version 22, to show how both grow with the symbol.
const QString kLongText = QString(1000, u'n');

QByteArray withByteOrderMark(const QString& Text) {
  return QByteArrayLiteral("\xEF\xBB\xBF") + Text.toUtf8();
}

// Our encoder, mask chosen by penalty, as the receipt layouts call it.
void BM_GenerateQRCode(benchmark::State& state, const QString& Text) {
  for (auto _ : state)
    benchmark::DoNotOptimize(GenerateQRCode(Text, qrUTF8NoBOM, 1));
}

// The reference encoder on the same bytes (byte mode, level L, its own mask
// choice).
void BM_QRcodeEncodeData(benchmark::State& state, const QString& Text) {
  const QByteArray bytes = withByteOrderMark(Text);
  for (auto _ : state) {
    QRcode* code = QRcode_encodeData(static_cast<int>(bytes.size()),
                                     reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                                     QR_ECLEVEL_L);
    benchmark::DoNotOptimize(code);
    QRcode_free(code);
  }
}

// The whole picture of a receipt.
void BM_PaintQRCode(benchmark::State& state) {
  QImage picture;
  for (auto _ : state) {
    PaintQRCode(kConsumerText, picture, qrUTF8NoBOM);
    benchmark::DoNotOptimize(picture.constBits());
  }
}

BENCHMARK_CAPTURE(BM_GenerateQRCode, ConsumerText, kConsumerText);
BENCHMARK_CAPTURE(BM_QRcodeEncodeData, ConsumerText, kConsumerText);
BENCHMARK_CAPTURE(BM_GenerateQRCode, LongText, kLongText);
BENCHMARK_CAPTURE(BM_QRcodeEncodeData, LongText, kLongText);
BENCHMARK(BM_PaintQRCode);

}  // namespace
