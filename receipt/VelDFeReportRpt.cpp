#include "VelDFeReportRpt.h"

#include "VelReportFonts.h"
#include "VelUtilCompatibilidade.h"
#include "VelUtilFilesIO.h"
#include "VelUtilStrings.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// Font sizes: the designs give pixels at 96 per inch, the shrinking counts
// in points as desktop fonts do.
int pixelsToPoints(int APixels) { return static_cast<int>(std::lround(APixels * 72.0 / 96.0)); }

} // namespace

void TDFeReportRpt::AjustarReport(TVelReport& FReport, const TVelDFeReport& AConfig) {
  FReport.ShowPrintDialog = AConfig.MostraSetup && !AConfig.MostraPreview;
  if (AConfig.NumCopias() <= 0)
    return;
  if (!AConfig.Impressora.isEmpty() && AConfig.Impressora != FReport.PrinterSetup.PrinterName)
    FReport.PrinterSetup.PrinterName = AConfig.Impressora;
  FReport.PrinterSetup.Copies = AConfig.NumCopias();
}

void TDFeReportRpt::AjustarMargem(TVelReport& FReport, const TVelDFeReport& AConfig) {
  FReport.MarginTopMM = AConfig.MargemSuperior;
  FReport.MarginBottomMM = AConfig.MargemInferior;
  FReport.MarginLeftMM = AConfig.MargemEsquerda;
  FReport.MarginRightMM = AConfig.MargemDireita;
}

void TDFeReportRpt::AjustarFiltroPDF(TVelReportPdfFilter& PDFFilter, const TVelDFeReport&,
                                     const QString& AFile) {
  QString file = TrimDFe(AFile);
  if (file.isEmpty())
    throw Exception(QStringLiteral("Erro ao gerar PDF. Arquivo não informado"));
  const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) {
    file = ProgramFolder() + file;
  } else {
    const QString folder = file.left(slash + 1);
    if (!QDir().mkpath(folder))
      throw Exception(QStringLiteral("Erro ao gerar PDF. Diretório: %1 não pode ser criado").arg(folder));
  }
  PDFFilter.FileName = file;
}

bool TDFeReportRpt::CarregarLogo(TVelReportPicture& ALogoImage, const QString& ALogo) {
  ALogoImage.Clear();
  if (TrimDFe(ALogo).isEmpty())
    return false;
  if (QFileInfo(ALogo).isFile())
    return ALogoImage.LoadFromFile(ALogo);
  return ALogoImage.LoadFromBytes(TextToCodePage(ALogo, CP_ACP), "BMP");
}

void TDFeReportRpt::DiminuirFonteSeNecessario(TVelReportMemo& AMemo, int TamanhoMinimo) {
  const int minimo = TamanhoMinimo <= 0 ? 1 : TamanhoMinimo;
  TVelReportFont canvas = AMemo.Font;
  QString text = AMemo.Lines;
  text.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
  int points = pixelsToPoints(canvas.Size);
  while (points > minimo && AMemo.Width < VelTextWidth(VelReportQFont(canvas), text)) {
    --points;
    canvas.Size = VelPointsToPixels(points);
  }
  AMemo.Font.Size = canvas.Size;
}

QString TDFeReportRpt::EspacejarTextoGrafico(const QString& AText, int AWidth, const TVelReportFont& AFonte) {
  const TVelFontMeasure medida(AFonte);
  // The answer is the text justified to one character less than the first
  // length, from one past the text's own, that measures AWidth or more.
  // Every step adds a character of at least a blank's width, so the width
  // is reached; the bound only guards against a font without width.
  const qsizetype limite = AText.size() + 4 * static_cast<qsizetype>(std::max(AWidth, 0)) + 1;
  const auto largura = [&](qsizetype n) { return medida.Width(JustifyAtSeparator(AText, static_cast<int>(n))); };
  // Past the text's own length each step only widens a separator (or the
  // right end) by one blank, the other characters staying as they are: the
  // width never shrinks as the length grows. So the first length that
  // reaches AWidth is bracketed, not walked to: every length up to `curto`
  // measures less, `longo` reaches it (the bound counts as reaching it).
  qsizetype curto = AText.size();
  qsizetype longo = limite;
  const auto medir = [&](qsizetype n) {
    const double w = n < limite ? largura(n) : AWidth;
    (w < AWidth ? curto : longo) = n;
    return w;
  };
  const double primeira = medir(curto + 1);
  // Most texts end a few blanks further: the guess from the blank's width,
  // and its neighbour, usually close the bracket.
  const double branco = medida.Width(QStringLiteral(" "));
  if (longo - curto > 1 && branco > 0) {
    const double faltam = std::ceil((AWidth - primeira) / branco);
    const qsizetype palpite =
        std::clamp<qsizetype>(curto + static_cast<qsizetype>(std::min<double>(faltam, double(limite))),
                              curto + 1, longo - 1);
    medir(palpite);
    if (longo == palpite && palpite - 1 > curto)
      medir(palpite - 1);
    else if (curto == palpite && palpite + 1 < longo)
      medir(palpite + 1);
  }
  while (longo - curto > 1)
    medir(curto + (longo - curto) / 2);
  return JustifyAtSeparator(AText, static_cast<int>(longo - 1));
}

void TDFeReportRpt::AjustarLogo(TVelReportPicture& ALogoImage,
                                const TExpandeLogoMarcaConfig& APropExpandeLogoMarca) {
  ALogoImage.Proportional = APropExpandeLogoMarca.Dimensionar;
  ALogoImage.Stretch = APropExpandeLogoMarca.Esticar;
  if (APropExpandeLogoMarca.Altura > 0 || APropExpandeLogoMarca.Esquerda > 0 ||
      APropExpandeLogoMarca.Topo > 0 || APropExpandeLogoMarca.Largura > 0) {
    ALogoImage.Top = APropExpandeLogoMarca.Topo;
    ALogoImage.Left = APropExpandeLogoMarca.Esquerda;
    ALogoImage.Height = APropExpandeLogoMarca.Altura;
    ALogoImage.Width = APropExpandeLogoMarca.Largura;
  }
}
