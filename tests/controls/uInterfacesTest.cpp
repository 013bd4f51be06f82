// A sender's text as the daily log takes it: cut by the bytes the log file
// writes for it (a line break costs the stamp of the line it starts), to
// the line's cap and, in a request, to what is left of its share.
#include "uInterfaces.h"

#include "EuLogFile.h"
#include "VelMemoryBudget.h"
#include "support/VelTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <vector>

namespace {

QString nota(qsizetype Total) {
  return QStringLiteral(" [cortado: %1 caracteres no total]").arg(Total);
}

class TextoParaLogTest : public ::testing::Test {
protected:
  // What the log file grows by for Msg.
  qint64 escrito(const QString& Msg) {
    const QString name = QDir(Folder.path()).filePath("log.txt");
    QFile::remove(name);
    TEuLogFile::ClassWrite(name, Msg);
    return ReadFileBytes(name).size();
  }

  FormatSettingsGuard Settings;
  QTemporaryDir Folder;
};

} // namespace

TEST_F(TextoParaLogTest, CutsByTheBytesTheLogWritesNeverInsideACharacter) {
  const qint64 quebra = LogLineBreakBytes();
  const QString emoji = QString::fromUtf16(u"😀");
  struct TCaso {
    const char* Nome;
    QString Inicio;
    qsizetype Total;
    qint64 Limite;
    QString Esperado;
  };
  const std::vector<TCaso> casos = {
      {"plain text that fits", "abcdef", 6, 6, "abcdef"},
      {"plain text one byte over", "abcdefg", 7, 6, "abcdef" + nota(7)},
      {"no room at all", "abc", 3, 0, nota(3)},
      {"a line break costs its stamp", "a\nb\nc", 5, 1 + quebra + 1, "a\nb" + nota(5)},
      {"a line break that does not fit is left out", "a\nb", 3, quebra, "a" + nota(3)},
      {"CR LF is one stamp and a byte", "a\r\nb", 4, 1 + quebra + 1 + 1, "a\r\nb"},
      {"CR LF one byte short", "a\r\nb", 4, 1 + quebra + 1, "a\r\n" + nota(4)},
      {"letters beyond ASCII write a byte each", u"ação€"_qs, 5, 5, u"ação€"_qs},
      {"letters beyond ASCII, cut", u"ação€"_qs, 5, 3, u"açã"_qs + nota(5)},
      {"a surrogate pair writes one byte", "a" + emoji + "b", 4, 3, "a" + emoji + "b"},
      {"a surrogate pair is never split", "a" + emoji + "b", 4, 2, "a" + emoji + nota(4)},
      {"a surrogate pair that does not fit", "a" + emoji, 3, 1, "a" + nota(3)},
      {"the beginning of a longer text", "abc", 10, 6, "abc" + nota(10)},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    EXPECT_EQ(CortarTextoLog(caso.Inicio, caso.Total, caso.Limite), caso.Esperado);
  }
}

// Outside a request only the line's cap holds: 64 KiB of the file, which
// a text of single-byte characters of that many characters fits whole.
TEST_F(TextoParaLogTest, ALineTakesASendersTextUpToItsCapInBytesOfTheFile) {
  const QString emoji = QString::fromUtf16(u"😀");
  const QString cheio(MaxTextoLog, u'd');
  EXPECT_EQ(TextoParaLog(cheio), cheio);
  EXPECT_EQ(TextoParaLog(cheio + "e"), cheio + nota(MaxTextoLog + 1));
  // Two units, one byte each.
  const QString emojis = emoji.repeated(MaxTextoLog);
  EXPECT_EQ(TextoParaLog(emojis), emojis);
  EXPECT_EQ(TextoParaLog(emojis + "e"), emojis + nota(2 * MaxTextoLog + 1));

  // Many short lines: what the file grows by for the text stays within the
  // cap, stamps included, and the cut keeps as much as fits.
  const QString linhas = QStringLiteral("ab\n").repeated(32768);
  const QString cortado = TextoParaLog(linhas);
  ASSERT_TRUE(cortado.endsWith(nota(linhas.size())));
  const QString mantido = cortado.chopped(nota(linhas.size()).size());
  EXPECT_TRUE(linhas.startsWith(mantido));
  const qint64 semTexto = escrito("Link: ");
  const qint64 comTexto = escrito("Link: " + mantido);
  EXPECT_LE(comTexto - semTexto, MaxTextoLog);
  EXPECT_GT(comTexto - semTexto, MaxTextoLog - LogLineBreakBytes() - 2);
}

// In a request, what the log may still take of it bounds each text, less
// the room kept for the program's own lines; a new request starts afresh.
TEST_F(TextoParaLogTest, InARequestATextTakesWhatIsLeftOfItsShareOfTheLog) {
  TVelMemoryBudget budget;
  const QString longo(MaxTextoLog, u'x');
  EXPECT_EQ(TVelMemoryScope::LogLeft(), -1);
  for (int pedido = 0; pedido < 2; ++pedido) {
    SCOPED_TRACE(pedido);
    const TVelMemoryScope scope(budget, "cliente", 100);
    const qint64 parte = VelLogBound.Ceiling(100);
    EXPECT_EQ(parte, 16 * 100 + 1024 * 1024);
    EXPECT_EQ(TVelMemoryScope::LogLeft(), parte);
    EXPECT_EQ(TextoParaLog(longo), longo);

    // The request's lines have written all but 70,000 bytes of its share.
    TVelMemoryScope::LogWritten(parte - 70000);
    EXPECT_EQ(TVelMemoryScope::LogLeft(), 70000);
    const qint64 cabe = 70000 - ReservaLinhasDoPrograma;
    EXPECT_EQ(TextoParaLog(longo), longo.left(cabe) + nota(longo.size()));
    TVelMemoryScope::LogWritten(70000);
    EXPECT_EQ(TVelMemoryScope::LogLeft(), 0);
    EXPECT_EQ(TextoParaLog(longo), nota(longo.size()));
    EXPECT_EQ(TextoParaLog("x"), nota(1));
  }
  EXPECT_EQ(TVelMemoryScope::LogLeft(), -1);
  EXPECT_EQ(TextoParaLog(longo), longo);
}
