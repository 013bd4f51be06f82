#include "VelReportPictureBytes.h"

#include <cstring>

namespace {

const char AssinaturaPng[] = "\x89PNG\r\n\x1a\n";
constexpr qsizetype TamanhoAssinaturaPng = 8;

quint32 be32(const uchar* AAt) {
  return quint32(AAt[0]) << 24 | quint32(AAt[1]) << 16 | quint32(AAt[2]) << 8 | AAt[3];
}

// The chunks a PNG decoder draws with: the critical ones, and the
// ancillary ones of a fixed, small size that change the pixels it gives
// (transparency, gamma, chromaticities, rendering intent, pixel density,
// significant bits).
bool pedacoQueDesenha(const uchar* ATipo) {
  static const char* const tipos[] = {"IHDR", "PLTE", "IDAT", "IEND", "tRNS",
                                      "gAMA", "cHRM", "sRGB", "pHYs", "sBIT"};
  for (const char* tipo : tipos)
    if (std::memcmp(ATipo, tipo, 4) == 0)
      return true;
  return false;
}

// Each chunk is its length (4 bytes, big-endian, at most 2^31 - 1), its
// type (4), its data and its CRC (4); the file ends with IEND. The CRCs are
// the decoder's to check.
std::optional<QByteArray> pngQueDesenha(const QByteArray& ABytes) {
  const auto* dados = reinterpret_cast<const uchar*>(ABytes.constData());
  const qsizetype tamanho = ABytes.size();
  QByteArray saida;
  saida.reserve(tamanho);
  saida.append(ABytes.constData(), TamanhoAssinaturaPng);
  qsizetype pos = TamanhoAssinaturaPng;
  for (;;) {
    if (tamanho - pos < 12)
      return std::nullopt;
    const quint32 comprimento = be32(dados + pos);
    if (comprimento > 0x7FFFFFFFu || qsizetype(comprimento) > tamanho - pos - 12)
      return std::nullopt;
    const uchar* tipo = dados + pos + 4;
    const qsizetype pedaco = 12 + qsizetype(comprimento);
    if (pedacoQueDesenha(tipo))
      saida.append(ABytes.constData() + pos, pedaco);
    pos += pedaco;
    if (std::memcmp(tipo, "IEND", 4) == 0)
      return saida;
  }
}

// The segments that tell nothing of how a JPEG draws: comments (COM) and
// application segments (metadata, colour profiles, thumbnails), except
// APP0 (JFIF) and APP14 (Adobe, which tells whether the colours are
// transformed).
bool segmentoDescartado(uchar AMarcador) {
  return AMarcador == 0xFE || (AMarcador >= 0xE1 && AMarcador <= 0xED) || AMarcador == 0xEF;
}

// Markers (0xFF, any number of 0xFF fill bytes, the marker's code), each
// but the standalone ones followed by its segment of a 2-byte big-endian
// length that counts itself. A scan's segment (SOS) is followed by its
// entropy-coded data, in which a 0xFF byte is followed by 0x00 (a data
// byte) or by a restart marker (RST0..RST7); any other marker ends it.
// Bytes between segments that are no marker are skipped, as decoders skip
// them; a file that ends before its EOI keeps what it holds, which a
// decoder draws as far as it goes.
std::optional<QByteArray> jpegQueDesenha(const QByteArray& ABytes) {
  const auto* dados = reinterpret_cast<const uchar*>(ABytes.constData());
  const qsizetype tamanho = ABytes.size();
  QByteArray saida;
  saida.reserve(tamanho);
  saida.append(ABytes.constData(), 2);
  qsizetype pos = 2;
  int varreduras = 0;
  for (;;) {
    const void* proximo = pos < tamanho ? std::memchr(dados + pos, 0xFF, size_t(tamanho - pos)) : nullptr;
    if (proximo == nullptr)
      return saida;
    pos = static_cast<const uchar*>(proximo) - dados;
    while (pos < tamanho && dados[pos] == 0xFF)
      ++pos;
    if (pos >= tamanho)
      return saida;
    const uchar marcador = dados[pos++];
    if (marcador == 0x00)
      continue;
    if (marcador == 0xD9) {
      saida.append("\xFF\xD9", 2);
      return saida;
    }
    if (marcador == 0xD8)
      return std::nullopt;
    if (marcador == 0x01 || (marcador >= 0xD0 && marcador <= 0xD7)) {
      saida.append(char(0xFF)).append(char(marcador));
      continue;
    }
    if (tamanho - pos < 2)
      return std::nullopt;
    const qsizetype comprimento = qsizetype(dados[pos]) << 8 | dados[pos + 1];
    if (comprimento < 2 || comprimento > tamanho - pos)
      return std::nullopt;
    if (!segmentoDescartado(marcador))
      saida.append(char(0xFF)).append(char(marcador)).append(ABytes.constData() + pos, comprimento);
    pos += comprimento;
    if (marcador != 0xDA)
      continue;
    if (++varreduras > VelMaxJpegScans)
      return std::nullopt;
    const qsizetype inicio = pos;
    while (pos < tamanho) {
      const void* ff = std::memchr(dados + pos, 0xFF, size_t(tamanho - pos));
      if (ff == nullptr) {
        pos = tamanho;
        break;
      }
      pos = static_cast<const uchar*>(ff) - dados;
      if (pos + 1 >= tamanho)
        break;
      const uchar seguinte = dados[pos + 1];
      if (seguinte != 0x00 && (seguinte < 0xD0 || seguinte > 0xD7))
        break;
      pos += 2;
    }
    saida.append(ABytes.constData() + inicio, pos - inicio);
  }
}

} // namespace

std::optional<QByteArray> VelPictureBytesThatDraw(const QByteArray& ABytes) {
  if (ABytes.startsWith(QByteArrayView(AssinaturaPng, TamanhoAssinaturaPng)))
    return pngQueDesenha(ABytes);
  if (ABytes.size() >= 2 && uchar(ABytes[0]) == 0xFF && uchar(ABytes[1]) == 0xD8)
    return jpegQueDesenha(ABytes);
  return ABytes;
}
