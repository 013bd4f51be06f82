// A payment receipt whose text runs for megabytes, through the whole agent:
// its sheet is cut by the paper, so the job that reaches the print server is
// the receipt of a text just past one sheet, word for word and page for
// page, and its PDF is as small.
#include "support/VelAgentProcess.h"
#include "support/VelPdfTools.h"
#include "support/VelPrivateCups.h"
#include "support/VelSalesData.h"
#include "support/VelServiceTestSupport.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

// "p1 p2 ... pN": numbered words, at least ABytes of them.
QString numberedWords(qsizetype ABytes) {
  QString words;
  for (int i = 1; words.size() < ABytes; ++i)
    words += QStringLiteral("p%1 ").arg(i);
  words.chop(1);
  return words;
}

// The numbered words of a printed text, in print order.
QStringList numberedWordsIn(const PdfFile& APdf) {
  static const QRegularExpression numbered(QStringLiteral("^p\\d+$"));
  QStringList words;
  for (const PdfFile::Word& word : APdf.Words())
    if (numbered.match(word.text).hasMatch())
      words << word.text;
  return words;
}

class LongText : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FCups.Pronto()) << FCups.Log().toStdString();
    WriteFileBytes(FAgent.Config.path() + QStringLiteral("/cfg.dat"), CfgDatBytes("0", "0", "vendas", "", ""));
    ASSERT_TRUE(FAgent.startAndWait());
  }
  void TearDown() override { FAgent.stop(); }

  // Posts a payment receipt whose Referente is AReferente and returns the
  // PDF that reached the queue; empty when none did.
  QByteArray printReceipt(const QString& AReferente) {
    const QStringList before = FCups.Trabalhos();
    const QByteArray body = "TipoImpressao=Recibo40&DadosPrincipais=" +
                            QUrl::toPercentEncoding(DadosRecibo({{"Referente", AReferente}}));
    EXPECT_LT(body.size(), 16 * 1024 * 1024);
    EXPECT_EQ(send(FAgent.Port, "", &body, "application/x-www-form-urlencoded", 60000).Status, 200);
    QStringList jobs = FCups.Trabalhos(static_cast<int>(before.size()) + 1);
    for (const QString& old : before)
      jobs.removeAll(old);
    EXPECT_EQ(jobs.size(), 1) << FAgent.logLines().join('\n').toStdString();
    return jobs.size() == 1 ? FCups.BytesDoTrabalho(PrivateCupsServer::IdDoTrabalho(jobs.front())) : QByteArray();
  }

  // The private server comes first: the agent takes its place from the
  // environment.
  PrivateCupsServer FCups{{{QStringLiteral("vendas"), false, true}}};
  Agent FAgent;
};

TEST_F(LongText, AReceiptOfMegabytesPrintsWhatItsSheetShows) {
  // A text that runs a little past the sheet, and one of 4 MiB that starts
  // alike.
  const QString past = numberedWords(20 * 1024);
  const QString megabytes = numberedWords(4 * 1024 * 1024);
  const qsizetype total = megabytes.count(QLatin1Char(' ')) + 1;
  const QByteArray pastPdf = printReceipt(past);
  const QByteArray longPdf = printReceipt(megabytes);
  ASSERT_TRUE(pastPdf.startsWith("%PDF")) << FAgent.logLines().join('\n').toStdString();
  ASSERT_TRUE(longPdf.startsWith("%PDF")) << FAgent.logLines().join('\n').toStdString();

  const PdfFile pastSheet(pastPdf);
  const PdfFile longSheet(longPdf);
  EXPECT_EQ(longSheet.Info(QStringLiteral("Pages")), pastSheet.Info(QStringLiteral("Pages")));
  const QString text = longSheet.Text();
  for (const char* fixed : {"Casa do Parafuso", "RECIBO", "Recebi de", "JOAO DA SILVA", "cento e cinquenta reais"})
    EXPECT_TRUE(text.contains(QLatin1String(fixed))) << fixed;

  // The words run on from the first, none missing, and stop where the paper
  // ends: where the text just past the sheet stops too, far from the end.
  const QStringList words = numberedWordsIn(longSheet);
  ASSERT_GT(words.size(), 100);
  for (qsizetype i = 0; i < words.size(); ++i)
    ASSERT_EQ(words[i], QStringLiteral("p%1").arg(i + 1));
  EXPECT_EQ(words, numberedWordsIn(pastSheet));
  EXPECT_LT(words.size(), total / 100) << "of " << total;

  // The document is that of the one sheet, not of the text.
  EXPECT_LT(longPdf.size(), pastPdf.size() + 4096) << longPdf.size() << " bytes against " << pastPdf.size();
}

} // namespace
