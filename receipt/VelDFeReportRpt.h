// Helpers that the band report layouts of fiscal documents share: applying
// a receipt component's settings to a report or PDF export, loading a logo,
// shrinking a memo's font until its text fits, spreading a column text over
// a width, and sizing a logo picture. Text is measured in the report fonts
// at 96 pixels per inch on an off-screen canvas, on the caller's thread.
#pragma once

#include "VelDFeReport.h"
#include "VelReport.h"

class TDFeReportRpt {
public:
  TDFeReportRpt() = delete;

  // Print dialog only with MostraSetup and without MostraPreview; with
  // NumCopias above 0, the printer (when Impressora is set), one side of
  // the paper only, and the copies.
  static void AjustarReport(TVelReport& FReport, const TVelDFeReport& AConfig);
  // The report's margins become the component's (millimetres).
  static void AjustarMargem(TVelReport& FReport, const TVelDFeReport& AConfig);
  // The export's file: AFile trimmed, in the program's folder when it names
  // no folder; a folder is created with its parents. Raises Exception "Erro
  // ao gerar PDF. Arquivo não informado" for an empty name and "Erro ao
  // gerar PDF. Diretório: <folder> não pode ser criado". The progress
  // display follows MostraStatus.
  static void AjustarFiltroPDF(TVelReportPdfFilter& PDFFilter, const TVelDFeReport& AConfig,
                               const QString& AFile);
  // For an export into a stream: the progress display follows MostraStatus;
  // the file name is left alone.
  static void AjustarFiltroStream(TVelReportPdfFilter& PDFFilter, const TVelDFeReport& AConfig);
  // Clears the picture and loads ALogo into it: the file of that name when
  // it exists, else the text's bytes (Windows-1252) as a bitmap file. False,
  // with an empty picture, for a blank text or one that is neither. A file
  // that exists but cannot be opened raises the open error (FileOpenError,
  // with the system's reason); one that holds no picture Qt reads raises
  // Exception "Bitmap image is not valid: <file>". The logo is the shop's
  // own (TVelReportPicture::LoadLogoFromFile): charged to no request, and
  // scaled down to VelMaxPictureBytes when it decodes larger.
  static bool CarregarLogo(TVelReportPicture& ALogoImage, const QString& ALogo);
  // Lowers the font of a memo or label one point at a time until its whole
  // text fits its width, never below TamanhoMinimo points (at least 1).
  static void DiminuirFonteSeNecessario(TVelReportText& AMemo, int TamanhoMinimo);
  // AText ("|"-separated columns) justified at its separators to the most
  // characters that still measure less than AWidth pixels in AFonte (its
  // own length when it is already as wide).
  static QString EspacejarTextoGrafico(const QString& AText, int AWidth, const TVelReportFont& AFonte);
  // The same, measured through AMedida (a layout keeps the measures of its
  // fonts for the whole print).
  static QString EspacejarTextoGrafico(const QString& AText, int AWidth, const TVelFontMeasure& AMedida);
  // Proportional := Dimensionar, Stretch := Esticar; when any of the box
  // values is above 0, the picture's box becomes Topo, Esquerda, Altura,
  // Largura.
  static void AjustarLogo(TVelReportPicture& ALogoImage, const TExpandeLogoMarcaConfig& APropExpandeLogoMarca);
};
