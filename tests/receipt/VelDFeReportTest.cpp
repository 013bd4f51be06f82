/*
 * Tests the report base class TVelDFeReport: its default property values, how its setters clamp or
 * ignore bad numbers, how quantities and unit prices are formatted with comma decimals and dot
 * thousands, and how the PDF folder and the document name pass a folder or a file name between
 * each other. The formatting tests change the CasasDecimais child object in place and expect the
 * next format call to use the change. The path tests run under a fixture that points the
 * printer-home environment variable at a temporary directory, so the folder that an unset path
 * falls back to is known in advance.
 */
#include "VelDFeReport.h"

#include "VelUtilFilesIO.h"
#include "support/VelTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Both configuration children are checked by objectName and by parent, so a renamed child or one
// detached from the report fails here. A Qt parent also deletes its children, which ties their
// lifetime to the report.
TEST(VelDFeReport, StartsWithTheDeclaredDefaults) {
  TVelDFeReport report;
  EXPECT_TRUE(report.Impressora.isEmpty());
  EXPECT_TRUE(report.NomeDocumento().isEmpty());
  EXPECT_EQ(report.NumCopias(), 1);
  EXPECT_TRUE(report.MostraPreview);
  EXPECT_FALSE(report.MostraSetup);
  EXPECT_TRUE(report.MostraStatus);
  EXPECT_FALSE(report.UsaSeparadorPathPDF);
  EXPECT_TRUE(report.ArquivoPDF().isEmpty());
  EXPECT_FALSE(report.Sistema.isEmpty());
  EXPECT_EQ(report.MargemInferior, 8);
  EXPECT_EQ(report.MargemSuperior, 8);
  EXPECT_EQ(report.MargemEsquerda, 6);
  EXPECT_EQ(report.MargemDireita, 5.1);
  EXPECT_FALSE(report.ExpandeLogoMarca);
  EXPECT_FALSE(report.AlterarEscalaPadrao);
  EXPECT_EQ(report.NovaEscala, 96);
  EXPECT_FALSE(report.FormularioContinuo);

  const TCasasDecimais& casas = report.CasasDecimais();
  EXPECT_EQ(casas.objectName(), QStringLiteral("CasasDecimais"));
  EXPECT_EQ(casas.parent(), &report);
  EXPECT_EQ(casas.Formato, tdetInteger);
  EXPECT_EQ(casas.qCom(), 2);
  EXPECT_EQ(casas.vUnCom(), 2);
  EXPECT_EQ(casas.MaskqCom, QStringLiteral(",0.00"));
  EXPECT_EQ(casas.MaskvUnCom, QStringLiteral(",0.00"));

  const TExpandeLogoMarcaConfig& logo = report.ExpandeLogoMarcaConfig();
  EXPECT_EQ(logo.objectName(), QStringLiteral("ExpandeLogoMarcaConfig"));
  EXPECT_EQ(logo.parent(), &report);
  EXPECT_EQ(logo.Altura + logo.Esquerda + logo.Topo + logo.Largura, 0);
  EXPECT_FALSE(logo.Dimensionar);
  EXPECT_TRUE(logo.Esticar);
}

// qCom is clamped to 0..4 and vUnCom to at most 10: 7 becomes 4, -1 becomes 0 and 12 becomes 10.
// NumCopias ignores a negative write and keeps its 1, but it accepts 0.
TEST(VelDFeReport, SettersClampOrIgnoreOutOfRangeValues) {
  TVelDFeReport report;
  report.CasasDecimais().SetqCom(7);
  EXPECT_EQ(report.CasasDecimais().qCom(), 4);
  report.CasasDecimais().SetqCom(-1);
  EXPECT_EQ(report.CasasDecimais().qCom(), 0);
  report.CasasDecimais().SetvUnCom(12);
  EXPECT_EQ(report.CasasDecimais().vUnCom(), 10);
  report.SetNumCopias(-1);
  EXPECT_EQ(report.NumCopias(), 1);
  report.SetNumCopias(0);
  EXPECT_EQ(report.NumCopias(), 0);
}

// In integer format with force off, a whole quantity drops its decimals (3 gives "3") while a
// fraction keeps two (2.5 gives "2,50"). With force on, a whole quantity shows them too (3 gives
// "3,00"). Unit prices always show their places.
TEST(VelDFeReport, FormatsQuantitiesAndUnitValues) {
  TVelDFeReport report;
  struct Case {
    double value;
    bool force;
    const char* expected;
  };
  const Case quantities[] = {
      {3, false, "3"}, {3, true, "3,00"}, {2.5, false, "2,50"}, {1234.5, true, "1.234,50"}, {0, false, "0"},
  };
  for (const Case& c : quantities)
    EXPECT_EQ(report.FormatarQuantidade(c.value, c.force), QLatin1String(c.expected)) << c.value;
  EXPECT_EQ(report.FormatarValorUnitario(1234.5), QStringLiteral("1.234,50"));
  EXPECT_EQ(report.FormatarValorUnitario(3), QStringLiteral("3,00"));

  // With zero quantity places 1234.5 rounds up to "1235", and with four price places 1234.5 pads
  // to "1.234,5000".
  report.CasasDecimais().SetqCom(0);
  EXPECT_EQ(report.FormatarQuantidade(1234.5, true), QStringLiteral("1235"));
  report.CasasDecimais().SetvUnCom(4);
  EXPECT_EQ(report.FormatarValorUnitario(1234.5), QStringLiteral("1.234,5000"));

  // In mask mode the masks set the places instead of the counts: ",0.000" groups thousands and
  // shows three places, so 1.5 gives "1,500". A whole 3 with force off still prints "3", and "0.0"
  // rounds 2.25 to "2,3".
  report.CasasDecimais().Formato = tdetMascara;
  report.CasasDecimais().MaskqCom = QStringLiteral(",0.000");
  report.CasasDecimais().MaskvUnCom = QStringLiteral("0.0");
  EXPECT_EQ(report.FormatarQuantidade(1.5), QStringLiteral("1,500"));
  EXPECT_EQ(report.FormatarQuantidade(3, false), QStringLiteral("3"));
  EXPECT_EQ(report.FormatarValorUnitario(2.25), QStringLiteral("2,3"));
}

// SetUp saves the current value of the variable and points it at "home/" inside a fresh temporary
// directory. TearDown writes the saved value back so that later tests see it again.
class VelDFeReportPaths : public ::testing::Test {
protected:
  void SetUp() override {
    FHome = qgetenv("VELORIM_PRINTER_HOME");
    qputenv("VELORIM_PRINTER_HOME", (FDir.path() + QStringLiteral("/home/")).toUtf8());
  }
  void TearDown() override { qputenv("VELORIM_PRINTER_HOME", FHome); }
  QTemporaryDir FDir;
  QByteArray FHome;
};

// An unset path, or one of blanks only, reads as the home folder plus "pdf/" with the trailing
// separator, whatever UsaSeparadorPathPDF says.
TEST_F(VelDFeReportPaths, PathNeverSetReadsAsTheProgramFoldersPdfFolder) {
  TVelDFeReport report;
  EXPECT_EQ(report.PathPDF(), FDir.path() + QStringLiteral("/home/pdf/"));
  report.SetPathPDF(QStringLiteral("   "));
  EXPECT_EQ(report.PathPDF(), FDir.path() + QStringLiteral("/home/pdf/"));
  report.UsaSeparadorPathPDF = true;
  EXPECT_EQ(report.PathPDF(), FDir.path() + QStringLiteral("/home/pdf/"));
}

// SetNomeDocumento trims the name, moves its folder into PathPDF and appends ".pdf" when there is
// no extension ("recibo-123" becomes "recibo-123.pdf"). An empty or blank name keeps the previous
// one. A name with another extension keeps it, and a name without a folder leaves the path alone.
TEST_F(VelDFeReportPaths, DocumentNameWithAFolderMovesTheFolderToThePath) {
  TVelDFeReport report;
  report.SetNomeDocumento(QStringLiteral(" /srv/notas/recibo-123 "));
  EXPECT_EQ(report.NomeDocumento(), QStringLiteral("recibo-123.pdf"));
  EXPECT_EQ(report.PathPDF(), QStringLiteral("/srv/notas/"));
  report.SetNomeDocumento(QString());
  EXPECT_EQ(report.NomeDocumento(), QStringLiteral("recibo-123.pdf"));
  report.SetNomeDocumento(QStringLiteral("   "));
  EXPECT_EQ(report.NomeDocumento(), QStringLiteral("recibo-123.pdf"));
  report.SetNomeDocumento(QStringLiteral("123-nfe.xml"));
  EXPECT_EQ(report.NomeDocumento(), QStringLiteral("123-nfe.xml"));
  EXPECT_EQ(report.PathPDF(), QStringLiteral("/srv/notas/"));
}

// SetPathPDF works the other way: a trailing file name goes to the document, and a bare folder is
// trimmed and given a trailing slash. A lone file name moves entirely to the document, after which
// the path falls back to the home pdf folder.
TEST_F(VelDFeReportPaths, PathWithAFileNameHandsTheNameToTheDocument) {
  TVelDFeReport report;
  report.SetPathPDF(QStringLiteral("/srv/pdfs/saida.pdf"));
  EXPECT_EQ(report.PathPDF(), QStringLiteral("/srv/pdfs/"));
  EXPECT_EQ(report.NomeDocumento(), QStringLiteral("saida.pdf"));
  report.SetPathPDF(QStringLiteral(" /srv/outra "));
  EXPECT_EQ(report.PathPDF(), QStringLiteral("/srv/outra/"));
  EXPECT_EQ(report.NomeDocumento(), QStringLiteral("saida.pdf"));
  report.SetPathPDF(QStringLiteral("sozinho.pdf"));
  EXPECT_EQ(report.NomeDocumento(), QStringLiteral("sozinho.pdf"));
  EXPECT_EQ(report.PathPDF(), FDir.path() + QStringLiteral("/home/pdf/"));
}

} // namespace
