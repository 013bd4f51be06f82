// A picture's load from any bytes, the way a business document loads the QR
// picture its request downloaded (TVelReportPicture::LoadFromBytes, the
// format told by the content). A load may answer "no picture" or be refused
// by the memory budget; anything else (a crash, a sanitizer report, another
// exception) is a finding, and so is a load whose live heap passes 16 times
// the input plus a small allowance.
//
// The load runs as a request's work does: inside a memory scope, over a
// budget of its own, with a bound far tighter than the program's, so that a
// picture's charge refuses at fuzz sizes and the heap check proves it
// honest (what is decoded stays within a small multiple of what was
// charged). Qt's image allocation limit is the program's: Qt's default.
#include "FuzzSupport.h"

#include "VelBase.h"
#include "VelMemoryBudget.h"
#include "VelReport.h"

#include <QBuffer>
#include <QImageWriter>

namespace {

// What a load may hold beyond 16 times its bytes: what every decoder makes
// whatever the picture's size (its state, a line or two of pixels, the
// inflater's window).
constexpr long long Folga = 1024 * 1024;

TVelReportPicture* Imagem = nullptr;

// One small picture in each format the program reads, loaded once before
// the heap is counted: the first load of a format finds and loads its
// decoder, once per process.
void aquecer() {
  QImage amostra(8, 8, QImage::Format_RGB32);
  amostra.fill(Qt::white);
  const QList<QByteArray> formatos = QImageWriter::supportedImageFormats();
  for (const QByteArray& formato : formatos) {
    QByteArray bytes;
    QBuffer saida(&bytes);
    saida.open(QIODevice::WriteOnly);
    if (QImageWriter(&saida, formato).write(amostra))
      Imagem->LoadFromBytes(bytes);
  }
  // GIF has no writer: its smallest picture, one white pixel.
  Imagem->LoadFromBytes(QByteArray::fromHex("474946383961010001008000000000ffffff21f90401000000002c000000"
                                            "00010001000002024401003b"));
  Imagem->Clear();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The decoders' complaints about broken pictures would fill the log.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  static TVelReport relatorio;
  Imagem = relatorio.AddBand(TVelBandKind::Detail, 10)->Add<TVelReportPicture>(0, 0, 10, 10);
  aquecer();
  // The heap is counted from here on.
  static const TFuzzPicoMemoria contar;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const TFuzzPedido trabalho(static_cast<qint64>(Size));
  const TFuzzPicoMemoria pico;
  {
    const QByteArray bytes = FuzzBytes(Data, Size);
    try {
      Imagem->LoadFromBytes(bytes);
    } catch (const Exception&) {
    }
    // With the picture still held.
    pico.Exigir(Size, Folga);
    // A picture's pixels and their conversions are within its charge, and
    // its charge is this load's.
    if (Imagem->Picture.sizeInBytes() * VelPictureChargeFactor > Imagem->Carga.Bytes() ||
        Imagem->Carga.Bytes() != trabalho.Orcamento().Held())
      std::abort();
  }
  Imagem->Clear();
  return 0;
}
