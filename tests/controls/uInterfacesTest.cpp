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

// One message takes a sender's text up to 64 Ki characters, however many
// lines it makes: a pretty-printed invoice is logged whole, as it always
// was. Outside a request only this cap holds.
TEST_F(TextoParaLogTest, AMessageTakesASendersTextUpToItsCapInCharacters) {
  const QString emoji = QString::fromUtf16(u"😀");
  const QString cheio(MaxTextoLog, u'd');
  EXPECT_EQ(TextoParaLog(cheio), cheio);
  EXPECT_EQ(TextoParaLog(cheio + "e"), cheio + nota(MaxTextoLog + 1));
  // Two units each, never split.
  const QString emojis = emoji.repeated(MaxTextoLog / 2);
  EXPECT_EQ(TextoParaLog(emojis), emojis);
  EXPECT_EQ(TextoParaLog("e" + emojis), "e" + emoji.repeated(MaxTextoLog / 2 - 1) +
                                            nota(MaxTextoLog + 1));

  // Short lines: 64 Ki characters of them are logged whole, their stamps
  // beside them.
  const QString linhas = QStringLiteral("ab\n").repeated(MaxTextoLog / 3);
  EXPECT_EQ(TextoParaLog(linhas), linhas);
  const qint64 semTexto = escrito("Link: ");
  const qint64 todas = (MaxTextoLog / 3) * (2 + LogLineBreakBytes());
  EXPECT_GT(escrito("Link: " + linhas) - semTexto, todas - LogLineBreakBytes());
  EXPECT_LE(escrito("Link: " + linhas) - semTexto, todas);
  const QString mais = linhas + "ab\n";
  EXPECT_EQ(TextoParaLog(mais), mais.left(MaxTextoLog) + nota(mais.size()));

  // The table's texts within a cap of characters.
  EXPECT_EQ(CortarTextoLog("abcdef", 6, 100, 6), "abcdef");
  EXPECT_EQ(CortarTextoLog("abcdefg", 7, 100, 6), "abcdef" + nota(7));
  EXPECT_EQ(CortarTextoLog("a\r\nb", 4, 100, 2), "a" + nota(4));
  EXPECT_EQ(CortarTextoLog("a" + emoji, 3, 100, 2), "a" + nota(3));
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
