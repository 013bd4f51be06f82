// The PPLA writer: the command language of PPLA thermal label printers.
//
// PPLA works in tenths of a millimetre (metric mode) or hundredths of an
// inch (inch mode). Positions and bar heights are brought there from
// Unidade; line and box sizes, thicknesses, module widths and multipliers
// are sent as given. Commands are bytes; STX is 02 hex, and the job's line
// end is CR.
#pragma once

#include "VelETQClass.h"

class TVelETQPpla : public TVelETQClass {
public:
  // Unit millimetres, model text "PPLA", copies limit 9999, reverse printing
  // off.
  explicit TVelETQPpla(TVelETQ* AOwner);

  QByteArray ComandoAbertura() override;
  QByteArray ComandoGuilhotina() override;
  QByteArray ComandoSistemaMedida() override;
  QByteArray ComandoTemperatura() override;
  QByteArray ComandoPaginaDeCodigo() override;
  QByteArray ComandoDensidadePontos() override;
  QByteArray ComandoVelocidade() override;
  QByteArray TratarComandoAntesDeEnviar(const QByteArray& aCmd) override;
  QByteArray ComandoLimparMemoria() override;
  QByteArray ComandoCopias(int NumCopias) override;
  QByteArray ComandoImprimir() override;
  QByteArray ComandoAvancarEtiqueta(int aAvancoEtq) override;

  // Refuses an advance outside 0..779; the printer's own offset of 220 is
  // added, so Avanco never takes part in a PPLA job.
  QByteArray ComandosFinalizarEtiqueta(int NumCopias, int aAvancoEtq) override;

  // Starts with "A5" or "A1" and CR LF where reverse printing changes; the
  // writer remembers the printer's state across elements and labels.
  QByteArray ComandoImprimirTexto(TVelETQOrientacao aOrientacao, const QString& aFonte,
                                  int aMultHorizontal, int aMultVertical, int aVertical,
                                  int aHorizontal, const QByteArray& aTexto, int aSubFonte,
                                  bool aImprimirReverso) override;
  QString ConverterTipoBarras(TVelTipoCodBarra TipoBarras) override;
  QByteArray ComandoImprimirBarras(TVelETQOrientacao aOrientacao, const QString& aTipoBarras,
                                   int aBarraLarga, int aBarraFina, int aVertical, int aHorizontal,
                                   const QString& aTexto, int aAlturaBarras,
                                   TVelETQBarraExibeCodigo aExibeCodigo) override;
  QByteArray ComandoImprimirQRCode(int aVertical, int aHorizontal, const QString& aTexto,
                                   int aLarguraModulo, int aErrorLevel, int aTipo) override;
  QByteArray ComandoImprimirLinha(int aVertical, int aHorizontal, int aLargura, int aAltura) override;
  // The corner argument is ignored.
  QByteArray ComandoImprimirCaixa(int aVertical, int aHorizontal, int aLargura, int aAltura,
                                  int aEspVertical, int aEspHorizontal, int aCanto) override;
  QByteArray ComandoImprimirImagem(int aMultImagem, int aVertical, int aHorizontal,
                                   const QString& aNomeImagem) override;

  // Types BMP (the default for an empty type; converted with BMP2HEX), PCX,
  // IMG and HEX (sent as they are), read from the last three characters of
  // aTipo ("logo.bmp" is BMP); aNomeImagem returns the printer's name of the
  // image (letters and digits, 16 at most, upper case).
  QByteArray ComandoCarregarImagem(QIODevice& aStream, QString& aNomeImagem, bool aFlipped,
                                   const QString& aTipo) override;
  QString ComandoApagarImagem(const QString& NomeImagem) override;

  // A monochrome BMP in PPLA's hexadecimal image format: one line per raster
  // row, "80", the bytes per row and the row in hexadecimal, each line ended
  // by CR, listed from the last raster row to the first, then "FFFF" CR. The
  // raster is inverted unless Inverter is true.
  QString BMP2HEX(QIODevice& aStream, bool Inverter);

private:
  // Position or bar height in the printer's unit (tenths of a millimetre or
  // hundredths of an inch).
  qint64 unidadeImpressora(int aValue);
  // Vertical then horizontal, each 4 digits.
  QString posicao(int aVertical, int aHorizontal);

  bool fImprimirReverso = false;
};
