// The ZPL II writer: the command language of ZPL II thermal label printers.
//
// ZPL II works in dots: positions, bar heights, line and box sizes and
// thicknesses are brought there from Unidade; bar widths, the QR
// magnification, text multipliers and the corner rounding are sent as given.
// Element data go out as field data ("^FD" ... "^FS"): backslash, "^", "~"
// and every byte outside 20..7F hex are written as a backslash and two
// hexadecimal digits under the field-hexadecimal command "^FH\", so that data
// can never end its field or start a command. The job's line end is CR LF.
//
// Stored images live on the drive "R:" (printer memory) when LimparMemoria is
// on, else on "E:" (flash), under the name of their base name's first 8 ASCII
// letters and digits in upper case, a point and their type (a BMP is stored
// as the printer's graphic type GRF).
#pragma once

#include "VelETQClass.h"

class TVelETQZplII : public TVelETQClass {
public:
  // Model text "ZPLII", copies limit 999; the unit stays the base's.
  explicit TVelETQZplII(TVelETQ* AOwner);

  // "^XA".
  QByteArray ComandoAbertura() override;
  // "~JSA" for bfOn, "~JSO" for bfOff, empty for bfNone.
  QByteArray ComandoBackFeed() override;
  // "^MMC" with the cutter, else "^MMT".
  QByteArray ComandoGuilhotina() override;
  // Empty: ZPL II has no unit command.
  QByteArray ComandoSistemaMedida() override;
  // "~SD" + Temperatura in two digits; raises "Temperatura deve ser de 0 a 30"
  // outside 0..30.
  QByteArray ComandoTemperatura() override;
  // "^CI" + NumeroPaginaDeCodigo of PaginaDeCodigo; empty when it has none.
  QByteArray ComandoPaginaDeCodigo() override;
  // Empty: the resolution is the printer's own.
  QByteArray ComandoDensidadePontos() override;
  // "^POI" for ogBottom; "^PON" for ogTop and ogNone.
  QByteArray ComandoOrigemCoordenadas() override;
  // Empty for 0 or less; "^PR" + Velocidade, 1 sent as 2; raises "Velocidade
  // deve ser de 2 a 12 " above 12.
  QByteArray ComandoVelocidade() override;
  // Every line break of the job made CR LF.
  QByteArray TratarComandoAntesDeEnviar(const QByteArray& aCmd) override;
  // "^MCY".
  QByteArray ComandoLimparMemoria() override;
  // Checks the copies (1..999), then "^PQ" + copies.
  QByteArray ComandoCopias(int NumCopias) override;
  // "^XZ".
  QByteArray ComandoImprimir() override;
  // "^PH" when the advance is above 0 (the printer feeds to its own tear-off
  // position: the value is not sent), else empty.
  QByteArray ComandoAvancarEtiqueta(int aAvancoEtq) override;

  // Position, font, reverse, colour and field data. Raises "Tamanho máximo
  // para o texto 255 caracteres" for a longer text. The sub-font is unused.
  QByteArray ComandoImprimirTexto(TVelETQOrientacao aOrientacao, const QString& aFonte,
                                  int aMultHorizontal, int aMultVertical, int aVertical,
                                  int aHorizontal, const QByteArray& aTexto, int aSubFonte,
                                  bool aImprimirReverso) override;
  // The ZPL II barcode letter of the kind (every kind has one).
  QString ConverterTipoBarras(TVelTipoCodBarra TipoBarras) override;
  // Position, colour, "^BY" bar width, "^B" barcode kind and field data.
  QByteArray ComandoImprimirBarras(TVelETQOrientacao aOrientacao, const QString& aTipoBarras,
                                   int aBarraLarga, int aBarraFina, int aVertical, int aHorizontal,
                                   const QString& aTexto, int aAlturaBarras,
                                   TVelETQBarraExibeCodigo aExibeCodigo) override;
  // Position, colour, "^BQN," model "," magnification "," and field data of
  // the error letter, "A," (automatic input mode) and the text.
  QByteArray ComandoImprimirQRCode(int aVertical, int aHorizontal, const QString& aTexto,
                                   int aLarguraModulo, int aErrorLevel, int aTipo) override;
  // A graphic box as thick as the smaller of width and height.
  QByteArray ComandoImprimirLinha(int aVertical, int aHorizontal, int aLargura, int aAltura) override;
  // A graphic box as thick as the larger thickness, corners rounded by aCanto
  // (0..8), ended by two field separators.
  QByteArray ComandoImprimirCaixa(int aVertical, int aHorizontal, int aLargura, int aAltura,
                                  int aEspVertical, int aEspHorizontal, int aCanto) override;
  // "^XG" of a stored image at the position, magnified aMultImagem times in
  // both directions (below 2 gives 1); raises "Multiplicador Imagem deve ser
  // de 1 a 10" above 10.
  QByteArray ComandoImprimirImagem(int aMultImagem, int aVertical, int aHorizontal,
                                   const QString& aNomeImagem) override;
  // Deletes the old copy, then downloads the image: a monochrome BMP as a
  // "~DG" graphic, a monochrome PNG as "~DY" Base64 with its CRC, a
  // monochrome PCX as "~DY" binary. The type comes from aNomeImagem's
  // extension, else from aTipo (with or without its leading point; GRF when
  // both are empty); aNomeImagem returns the stored name. aFlipped is
  // ignored. Raises "Formato de Imagem deve ser: PNG, BMP, GRF ou PCX e
  // Monocromática" for another type, and the image checks' messages for a
  // picture that is not a monochrome one of its type.
  QByteArray ComandoCarregarImagem(QIODevice& aStream, QString& aNomeImagem, bool aFlipped,
                                   const QString& aTipo) override;
  // "^ID" of the image (GRF when its name has no type), or of "*.*" for "*";
  // enclosed in "^XA" ... "^XZ" when the label component has no label open.
  QString ComandoApagarImagem(const QString& NomeImagem) override;
  // "^RFW,H^FD" + value + "^FS".
  QByteArray ComandoGravaRFIDHexaDecimal(const QString& aValue) override;
  // "^RFW,A^FD" + value + "^FS".
  QByteArray ComandoGravaRFIDASCII(const QString& aValue) override;

  // ---- Operations of ZPL II that its descendants may replace ----

  // The "^CI" number of a code page: "0" for 437; "13" for 850, 852 and 860;
  // "27" for 1250 and 1252; empty for pceNone.
  virtual QString NumeroPaginaDeCodigo(TVelETQPaginaCodigo aPaginaDeCodigo);
  // "^BY" + narrow bar + ",," + height, both as given; the wide bar is unused.
  virtual QByteArray ComandoLarguraBarras(int aBarraFina, int aBarraLarga, int aAlturaBarras);
  // "^FO" x,y in dots. Raises "Vertical deve estar entre 0 e 32000" or
  // "Horizontal deve estar entre 0 e 32000" for a value (in Unidade) outside
  // 0..32000, the vertical first.
  virtual QByteArray ComandoCoordenadas(int aVertical, int aHorizontal);
  // "^FR" when reversed, else empty.
  virtual QByteArray ComandoReverso(bool aImprimirReverso);
  // "^A" + font + orientation letter + "," + vertical + "," + horizontal
  // multiplier (each below 2 sent as 1). The font is the text's first
  // character, A for an empty text, and must be 0 to 9 or A to Z; a
  // multiplier above 32000 raises.
  virtual QByteArray ComandoFonte(const QString& aFonte, int aMultVertical, int aMultHorizontal,
                                  TVelETQOrientacao aOrientacao);
  // Empty: ZPL II prints in black.
  virtual QByteArray ComandoCor();
  // "^B" + type + orientation letter + "," + height in dots + "," + Y or N
  // (human-readable text) + ",N". Code 39 ("3"), Codabar ("K"), MSI ("M")
  // and Code 11 ("1") take their check-digit parameter "N" right after the
  // orientation. The type's first character must be 0 to 9 or A to Z.
  virtual QByteArray ComandoTipoBarras(const QString& aTipoBarras, TVelETQOrientacao aOrientacao,
                                       int aAlturaBarras, TVelETQBarraExibeCodigo aExibeCodigo);
  // "^GB" width,height,thickness (at least 1 dot),"B",rounding (0..8) "^FS",
  // sizes in dots.
  virtual QByteArray ComandoGrafico(int aAltura, int aLargura, int aEspessura, int aArredondamento);
  // The CRC-16/XMODEM of the bytes as 4 upper-case hexadecimal digits
  // ("123456789" gives "31C3").
  virtual QString CRC16Hexa(const QByteArray& aDados);

  // A monochrome BMP as a "~DG" graphic download under aNomeImagem: its raster
  // (inverted with Inverter, so that colour index 0 prints) as hexadecimal.
  QByteArray ComandoBMP2GRF(QIODevice& aStream, const QString& aNomeImagem, bool Inverter);

protected:
  // The drive of stored images: "R:" with LimparMemoria, else "E:".
  QByteArray drive() const;

  // The stored name of an image for the name aNome and the type aTipo, and in
  // Tipo the type it is stored as (see ComandoCarregarImagem).
  static QString nomeImagem(const QString& aNome, const QString& aTipo, QString& Tipo);

  // "^FD" + escaped data + "^FS", with "^FH\" in front when anything was
  // escaped.
  static QByteArray dadosDoCampo(const QString& aTexto);
  static QByteArray dadosDoCampo(const QByteArray& aBytes);

  // A position or size in dots.
  int emDots(int aValue);
};
