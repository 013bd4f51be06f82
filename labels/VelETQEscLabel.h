// The ESC label writer: ZPL II with printer settings of its own ("^S(" media
// sensor, label size, resolution and speed commands) and with colour: every
// text, barcode, QR code, line and box field carries the "^F(C" colour
// command of CorFrente and CorFundo. Everything else (start and end blocks,
// elements, field data escaping, line end CR LF) is ZPL II's.
#pragma once

#include "VelETQZplII.h"

class TVelETQEscLabel : public TVelETQZplII {
public:
  // Model text "EscLabel", copies limit 99999999.
  explicit TVelETQEscLabel(TVelETQ* AOwner);

  // "^S(CLM,D," + N (no detection), W (gap) or M (black mark); always sent.
  QByteArray ComandoSensorMidia() override;
  // One "^S(CLS," line for each dimension above 0, in dots: P width, L
  // height, C gap between labels, G left space; empty when none is set.
  QByteArray ComandoTamanhoEtiqueta() override;
  // Empty: the temperature is never sent.
  QByteArray ComandoTemperatura() override;
  // "^S(CLR,R,", "^S(CLR,P," and "^S(CLR,Z," with the resolution (200, 300
  // or 600).
  QByteArray ComandoDensidadePontos() override;
  // Empty for 0 or less; "^S(CMP,S," + Velocidade; raises "Velocidade deve
  // ser de 1 a 14" above 14.
  QByteArray ComandoVelocidade() override;
  // "31" for pce1250; the other code pages as in ZPL II.
  QString NumeroPaginaDeCodigo(TVelETQPaginaCodigo aPaginaDeCodigo) override;
  // "^F(C" foreground R,G,B,opacity ",D," background R,G,B,opacity ",D".
  QByteArray ComandoCor() override;
  // A PNG of any bit depth is stored as it is, always on "R:"; other images
  // as in ZPL II. Raises "Imagem não é PNG" for a PNG type whose stream is no
  // PNG file.
  QByteArray ComandoCarregarImagem(QIODevice& aStream, QString& aNomeImagem, bool aFlipped,
                                   const QString& aTipo) override;
  // Empty: ESC label printers take no RFID commands (and this is no error).
  QByteArray ComandoGravaRFIDHexaDecimal(const QString& aValue) override;
  QByteArray ComandoGravaRFIDASCII(const QString& aValue) override;
};
