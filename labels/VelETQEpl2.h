// The EPL2 writer: the command language of EPL2 thermal label printers, also
// spoken by PPLB printers.
//
// EPL2 works in dots: every position, size, bar height and thickness is
// brought there from Unidade and written as plain decimal text, x before y.
// Every command is one line; the job's line end is LF. Element data (texts,
// barcode and QR data) go out quoted: control bytes become blanks, every
// backslash and double quote is escaped with a backslash, and the whole is
// enclosed in double quotes, so that data can never end its command.
#pragma once

#include "VelETQClass.h"

class TVelETQEpl2 : public TVelETQClass {
public:
  // Unit dots, model text "EPL2", copies limit 65535.
  explicit TVelETQEpl2(TVelETQ* AOwner);

  // "R0,0".
  QByteArray ComandoAbertura() override;
  // "JF" for bfOn, "JB" for bfOff, empty for bfNone.
  QByteArray ComandoBackFeed() override;
  // "OC" with the cutter, else "O".
  QByteArray ComandoGuilhotina() override;
  // "D" + Temperatura; raises "Temperatura deve ser de 0 a 15" outside 0..15.
  QByteArray ComandoTemperatura() override;
  // "I8," + the code page's parameters; empty for pceNone.
  QByteArray ComandoPaginaDeCodigo() override;
  // "ZT" for ogTop; "ZB" for ogBottom and ogNone.
  QByteArray ComandoOrigemCoordenadas() override;
  // Empty below 0; "S" + Velocidade for 0..6; raises "Velocidade deve ser de
  // 0 a 6" above 6.
  QByteArray ComandoVelocidade() override;
  // "N".
  QByteArray ComandoLimparMemoria() override;
  // Checks the copies (1..65535), then "P" + copies. EPL2 prints on it, so the
  // end block is this single line: no advance is ever sent.
  QByteArray ComandoCopias(int NumCopias) override;

  // "A" x,y,rotation,font,multipliers,N or R,quoted text. Fonts "0" to "5"
  // ("0" and an empty font are sent as 3; font 5 prints upper case only);
  // multipliers 1..24.
  QByteArray ComandoImprimirTexto(TVelETQOrientacao aOrientacao, const QString& aFonte,
                                  int aMultHorizontal, int aMultVertical, int aVertical,
                                  int aHorizontal, const QByteArray& aTexto, int aSubFonte,
                                  bool aImprimirReverso) override;
  // EPL2 barcode code of the kind; empty for barSTANDARD and barCODE11.
  QString ConverterTipoBarras(TVelTipoCodBarra TipoBarras) override;
  // "B" x,y,rotation,type,narrow,wide,height,B or N,quoted data. The narrow
  // bar is 2..4 for the EAN, UPC and 2 of 5 kinds and Code 39 (3..4 for
  // "2G"), 1..10 otherwise; the wide bar 2..30 and never below the narrow.
  QByteArray ComandoImprimirBarras(TVelETQOrientacao aOrientacao, const QString& aTipoBarras,
                                   int aBarraLarga, int aBarraFina, int aVertical, int aHorizontal,
                                   const QString& aTexto, int aAlturaBarras,
                                   TVelETQBarraExibeCodigo aExibeCodigo) override;
  // "b" x,y,"Q","m" model,"s" module width (as given),"e" error letter,"iA",
  // quoted data.
  QByteArray ComandoImprimirQRCode(int aVertical, int aHorizontal, const QString& aTexto,
                                   int aLarguraModulo, int aErrorLevel, int aTipo) override;
  // "LO" x,y,width,height.
  QByteArray ComandoImprimirLinha(int aVertical, int aHorizontal, int aLargura, int aAltura) override;
  // "X" x,y,thickness,end x,end y: the larger thickness (at least 1 dot); the
  // corner argument is ignored.
  QByteArray ComandoImprimirCaixa(int aVertical, int aHorizontal, int aLargura, int aAltura,
                                  int aEspVertical, int aEspHorizontal, int aCanto) override;
  // "GG" x,y,"NAME"; the multiplier is ignored.
  QByteArray ComandoImprimirImagem(int aMultImagem, int aVertical, int aHorizontal,
                                   const QString& aNomeImagem) override;
  // Stores a monochrome PCX (the only type EPL2 takes; an empty type counts as
  // PCX): deletes the old copy twice, then "GM" with the file's size, LF and
  // the file's bytes. aNomeImagem returns the printer's name of the image:
  // ASCII letters and digits only, 8 at most, upper case. aFlipped is
  // ignored. Raises "Imagem não é PCX Monocromática" for any other picture.
  QByteArray ComandoCarregarImagem(QIODevice& aStream, QString& aNomeImagem, bool aFlipped,
                                   const QString& aTipo) override;
  // "GK" with the name, LF, twice; for "*" (every image) once.
  QString ComandoApagarImagem(const QString& NomeImagem) override;

private:
  // A position or size in dots.
  int emDots(int aValue);
  // "x,y" in dots.
  QByteArray posicao(int aVertical, int aHorizontal);
};
