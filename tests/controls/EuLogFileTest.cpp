#include "EuLogFile.h"

#include "VelBase.h"
#include "VelUtilDateTime.h"
#include "support/VelFileSizeLimit.h"
#include "support/VelTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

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

// Makes a file one that may only be appended to (as `chattr +a` does) while
// it lives: a write cut short there cannot be taken back.
class AppendOnly {
public:
  explicit AppendOnly(const QString& FileName)
      : FFd(::open(QFile::encodeName(FileName).constData(), O_RDONLY | O_CLOEXEC)) {
    int flags = 0;
    if (FFd >= 0 && ::ioctl(FFd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_APPEND_FL;
      FSet = ::ioctl(FFd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    FError = errno;
  }
  ~AppendOnly() {
    int flags = 0;
    if (FSet && ::ioctl(FFd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_APPEND_FL;
      EXPECT_EQ(::ioctl(FFd, FS_IOC_SETFLAGS, &flags), 0);
    }
    if (FFd >= 0)
      ::close(FFd);
  }
  AppendOnly(const AppendOnly&) = delete;
  AppendOnly& operator=(const AppendOnly&) = delete;

  // Why the file could not be made so (it takes root, and a file system
  // that keeps the flag), or empty.
  std::string Unavailable() const { return FSet ? "" : std::strerror(FError); }

private:
  int FFd;
  bool FSet = false;
  int FError = 0;
};

// The disk fills up in the middle of a message and the part written cannot
// be taken back: it stays, and the next message starts a line of its own
// after it, wherever the cut fell (in a line, between its CR and LF, after a
// whole line of the message, or before any byte of it).
TEST_F(EuLogFileTest, AMessageCutThatCannotBeTakenBackLeavesTheNextOnALineOfItsOwn) {
  const QString name = file("h.txt");
  TEuLogFile::ClassWrite(name, "antes");
  const AppendOnly appendOnly(name);
  if (!appendOnly.Unavailable().empty())
    GTEST_SKIP() << "the file cannot be made append-only here: " << appendOnly.Unavailable();
  const QByteArray message = "11/12/2026 09:05:07 cortada\r\n"
                             "                    no meio\r\n";
  const QByteArray next = "11/12/2026 09:05:07 depois\r\n";
  for (const qsizetype room : {qsizetype(0), qsizetype(14), qsizetype(28), qsizetype(29),
                               qsizetype(40)}) {
    SCOPED_TRACE(room);
    const QByteArray before = ReadFileBytes(name);
    {
      const FileSizeLimit full(before.size() + room);
      EXPECT_THROW(TEuLogFile::ClassWrite(name, "cortada\rno meio"), Exception);
    }
    const QByteArray part = message.left(room);
    ASSERT_EQ(ReadFileBytes(name), before + part);
    const QByteArray lineEnd = part.isEmpty() || part.endsWith('\n') ? ""
                               : part.endsWith('\r')                ? "\n"
                                                                   : "\r\n";
    EXPECT_EQ(TEuLogFile::ClassWrite(name, "depois"), lineEnd.size() + next.size());
    EXPECT_EQ(ReadFileBytes(name), before + part + lineEnd + next);
  }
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
