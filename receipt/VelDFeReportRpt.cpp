#include "VelDFeReportRpt.h"

#include "VelUtilCompatibilidade.h"
#include "VelUtilFilesIO.h"
#include "VelUtilStrings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Font sizes: the designs give pixels at 96 per inch, the shrinking counts
// in points as desktop fonts do.
int pixelsToPoints(int APixels) { return static_cast<int>(std::lround(APixels * 72.0 / 96.0)); }

// Raises the open error (FileOpenError) of a file that cannot be opened for
// reading. The file is opened without waiting for anything (a pipe's
// writer) and closed again at once.
void exigirAbertura(const QString& AArquivo) {
  const int arquivo = ::open(QFile::encodeName(AArquivo).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (arquivo < 0) {
    const int erro = errno;
    throw FileOpenError(AArquivo, qt_error_string(erro));
  }
  ::close(arquivo);
}

} // namespace

void TDFeReportRpt::AjustarReport(TVelReport& FReport, const TVelDFeReport& AConfig) {
  FReport.ShowPrintDialog = AConfig.MostraSetup && !AConfig.MostraPreview;
  if (AConfig.NumCopias() <= 0)
    return;
  if (!AConfig.Impressora.isEmpty() && AConfig.Impressora != FReport.PrinterSetup.PrinterName)
    FReport.PrinterSetup.PrinterName = AConfig.Impressora;
  // A queue that cannot print on two sides takes the request as it is.
  FReport.PrinterSetup.Duplex = TVelDuplex::Off;
  FReport.PrinterSetup.Copies = AConfig.NumCopias();
}

void TDFeReportRpt::AjustarMargem(TVelReport& FReport, const TVelDFeReport& AConfig) {
  FReport.MarginTopMM = AConfig.MargemSuperior;
  FReport.MarginBottomMM = AConfig.MargemInferior;
  FReport.MarginLeftMM = AConfig.MargemEsquerda;
  FReport.MarginRightMM = AConfig.MargemDireita;
}

void TDFeReportRpt::AjustarFiltroPDF(TVelReportPdfFilter& PDFFilter, const TVelDFeReport& AConfig,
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
  AjustarFiltroStream(PDFFilter, AConfig);
  PDFFilter.FileName = file;
}

void TDFeReportRpt::AjustarFiltroStream(TVelReportPdfFilter& PDFFilter, const TVelDFeReport& AConfig) {
  PDFFilter.ShowProgress = AConfig.MostraStatus;
}

bool TDFeReportRpt::CarregarLogo(TVelReportPicture& ALogoImage, const QString& ALogo) {
  ALogoImage.Clear();
  if (TrimDFe(ALogo).isEmpty())
    return false;
  const QFileInfo arquivo(ALogo);
  if (arquivo.exists() && !arquivo.isDir())
    exigirAbertura(ALogo);
  if (arquivo.isFile()) {
    if (!ALogoImage.LoadLogoFromFile(ALogo))
      throw Exception(QStringLiteral("Bitmap image is not valid: %1").arg(ALogo));
    return true;
  }
  return ALogoImage.LoadLogoFromBytes(TextToCodePage(ALogo, CP_ACP), "BMP");
}

void TDFeReportRpt::DiminuirFonteSeNecessario(TVelReportText& AMemo, int TamanhoMinimo) {
  const int minimo = TamanhoMinimo <= 0 ? 1 : TamanhoMinimo;
  TVelReportFont canvas = AMemo.Font;
  QString text = AMemo.DisplayText();
  text.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
  int points = pixelsToPoints(canvas.Size);
  while (points > minimo && AMemo.Width < VelTextWidth(VelReportQFont(canvas), text)) {
    --points;
    canvas.Size = VelPointsToPixels(points);
  }
  AMemo.Font.Size = canvas.Size;
}

QString TDFeReportRpt::EspacejarTextoGrafico(const QString& AText, int AWidth, const TVelReportFont& AFonte) {
  return EspacejarTextoGrafico(AText, AWidth, TVelFontMeasure(AFonte));
}

QString TDFeReportRpt::EspacejarTextoGrafico(const QString& AText, int AWidth, const TVelFontMeasure& medida) {
  const auto largura = [&](qsizetype n) { return medida.Width(JustifyAtSeparator(AText, static_cast<int>(n))); };
  // The text widened to n characters, for the first n past its length whose
  // width reaches AWidth, less one; the bound only guards against a font
  // without width. Each character more is one blank more, so the width grows
  // with n: the first such n is guessed from a blank's width and then moved
  // until it is the first.
  const qsizetype primeiro = AText.size() + 1;
  const qsizetype limite = std::max(AText.size() + 4 * static_cast<qsizetype>(std::max(AWidth, 0)) + 1, primeiro);
  const double branco = medida.Width(QStringLiteral(" "));
  qsizetype n = primeiro;
  if (branco > 0) {
    const double falta = AWidth - largura(primeiro);
    if (falta > 0)
      n = std::min(limite, primeiro + static_cast<qsizetype>(std::ceil(falta / branco)));
  }
  while (n > primeiro && largura(n - 1) >= AWidth)
    --n;
  while (n < limite && largura(n) < AWidth)
    ++n;
  return JustifyAtSeparator(AText, static_cast<int>(n - 1));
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
