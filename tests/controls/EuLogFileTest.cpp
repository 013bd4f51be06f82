#include "EuLogFile.h"

#include "VelBase.h"
#include "VelUtilDateTime.h"
#include "support/VelFileSizeLimit.h"
#include "support/VelTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <thread>
#include <vector>

namespace {

class EuLogFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Folder.isValid());
    SetClock([] { return EncodeDateTime(2026, 12, 11, 9, 5, 7); });
  }
  void TearDown() override { SetClock({}); }

  QString file(const char* Name) const { return QDir(Folder.path()).filePath(Name); }

  FormatSettingsGuard Settings;
  QTemporaryDir Folder;
};

} // namespace

TEST(EuLogFileSplit, CutsAtEveryLineBreakAndDropsBlankLines) {
  struct TCase {
    QString Text;
    QStringList Lines;
  };
  const std::vector<TCase> cases = {
      {"  palavra \r\n\r\n segunda  ", {"palavra", "segunda"}},
      {"um\rdois", {"um", "dois"}},
      {"um\ndois\n", {"um", "dois"}},
      {"\t um \x01\r\n \r \n", {"um"}},
      {"   \r\n  \n", {}},
      {"", {}},
      {u"ação  x"_qs, {u"ação  x"_qs}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    QStringList lines{"antes"};
    SplitMessageLines(c.Text, lines);
    EXPECT_EQ(lines, QStringList{"antes"} + c.Lines);
  }
  EXPECT_EQ(StringOfBlanks(3), "   ");
  EXPECT_EQ(StringOfBlanks(0), "");
}

TEST_F(EuLogFileTest, StampsTheFirstLineAndIndentsTheOthersToItsWidth) {
  const QString name = file("a.txt");
  TEuLogFile::ClassWrite(name, "um\rdois");
  TEuLogFile::ClassWrite(name, u"Impressão em andamento... "_qs);
  EXPECT_EQ(ReadFileBytes(name), "11/12/2026 09:05:07 um\r\n"
                                 "                    dois\r\n"
                                 "11/12/2026 09:05:07 Impress\xE3o em andamento...\r\n");
}

TEST_F(EuLogFileTest, TheStampUsesTheLocaleSeparators) {
  TFormatSettings settings = FormatSettings();
  settings.DateSeparator = u'-';
  settings.TimeSeparator = u'.';
  SetFormatSettings(settings);
  TEuLogFile log;
  log.SetFileName(file("b.txt"));
  log.Write("x\ny");
  EXPECT_EQ(ReadFileBytes(log.FileName()), "11-12-2026 09.05.07 x\r\n"
                                           "                    y\r\n");
}

TEST_F(EuLogFileTest, AMessageWithoutLinesOnlyCreatesTheFile) {
  const QString name = file("c.txt");
  TEuLogFile::ClassWrite(name, " \r\n\t\n");
  EXPECT_EQ(ReadFileBytes(name), "");
  TEuLogFile::ClassWrite(name, "a");
  TEuLogFile::ClassWrite(name, "  ");
  EXPECT_EQ(ReadFileBytes(name), "11/12/2026 09:05:07 a\r\n");
}

// Write tells what it appended, and a line break adds LogLineBreakBytes.
TEST_F(EuLogFileTest, WriteTellsItsBytesAndALineBreakAddsItsLineEndAndStamp) {
  const QString name = file("f.txt");
  const qint64 one = TEuLogFile::ClassWrite(name, "ab");
  EXPECT_EQ(one, ReadFileBytes(name).size());
  const qint64 two = TEuLogFile::ClassWrite(name, "ab\ncd");
  EXPECT_EQ(one + two, ReadFileBytes(name).size());
  EXPECT_EQ(two - one, LogLineBreakBytes() + 2);
  EXPECT_EQ(LogLineBreakBytes(), 22);
}

TEST_F(EuLogFileTest, AFileThatCannotBeOpenedRaises) {
  EXPECT_THROW(TEuLogFile::ClassWrite(file("missing/folder/d.txt"), "x"), Exception);
}

// The disk fills up in the middle of a message: the part written is taken
// back, so that the file holds whole lines only, and the next message, once
// there is room again, starts a line of its own.
TEST_F(EuLogFileTest, AMessageCutByAFullDiskIsTakenBackAndTheNextStartsItsOwnLine) {
  const QString name = file("g.txt");
  TEuLogFile::ClassWrite(name, "antes");
  const QByteArray before = ReadFileBytes(name);
  ASSERT_EQ(before, "11/12/2026 09:05:07 antes\r\n");
  for (const qint64 room : {qint64(0), qint64(1), qint64(14), qint64(25)}) {
    SCOPED_TRACE(room);
    QString error;
    {
      const FileSizeLimit full(before.size() + room);
      error = MessageOf([&] { TEuLogFile::ClassWrite(name, "cortada\rno meio"); });
    }
    EXPECT_TRUE(error.startsWith("Erro ao gravar o arquivo: " + name + " (")) << error.toStdString();
    EXPECT_EQ(ReadFileBytes(name), before);
  }
  TEuLogFile::ClassWrite(name, "depois");
  EXPECT_EQ(ReadFileBytes(name), before + "11/12/2026 09:05:07 depois\r\n");
}

// Writers of one file take turns: every message stays whole.
TEST_F(EuLogFileTest, ConcurrentMessagesNeverMix) {
  const QString name = file("e.txt");
  constexpr int Threads = 4;
  constexpr int Messages = 50;
  std::vector<std::thread> writers;
  for (int t = 0; t < Threads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < Messages; ++i)
        TEuLogFile::ClassWrite(name, QStringLiteral("t%1\rm%2").arg(t).arg(i));
    });
  for (std::thread& writer : writers)
    writer.join();

  const QList<QByteArray> lines = ReadFileBytes(name).split('\n');
  ASSERT_EQ(lines.size(), Threads * Messages * 2 + 1);
  for (int i = 0; i + 1 < lines.size(); i += 2) {
    ASSERT_TRUE(lines[i].startsWith("11/12/2026 09:05:07 t")) << lines[i].constData();
    ASSERT_TRUE(lines[i + 1].startsWith(QByteArray(20, ' ') + "m")) << lines[i + 1].constData();
  }
}
