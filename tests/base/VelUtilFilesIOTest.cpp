#include "VelBase.h"
#include "support/VelTestSupport.h"
#include "VelIniFile.h"
#include "VelUtilFilesIO.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

// Sets the modification time of an entry (file or folder).
void setModified(const QString& Name, const QDateTime& When) {
  utimbuf times{};
  times.actime = static_cast<time_t>(When.toSecsSinceEpoch());
  times.modtime = times.actime;
  ASSERT_EQ(::utime(QFile::encodeName(Name).constData(), &times), 0);
}

class TempFolder : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString path(const QString& Name) const { return dir.filePath(Name); }
  QTemporaryDir dir;
};

// ---------------------------------------------------------------------------
// Paths

TEST(ProgramFolder, ComesFromTheEnvironmentElseTheUserDataFolder) {
  const QByteArray saved = qgetenv("VELORIM_PRINTER_HOME");
  const bool wasSet = qEnvironmentVariableIsSet("VELORIM_PRINTER_HOME");

  qputenv("VELORIM_PRINTER_HOME", "/tmp/velorim-home");
  EXPECT_EQ(ProgramFolder(), "/tmp/velorim-home/");
  qputenv("VELORIM_PRINTER_HOME", "/tmp/velorim-home/");
  EXPECT_EQ(ProgramFolder(), "/tmp/velorim-home/");
  qunsetenv("VELORIM_PRINTER_HOME");
  EXPECT_EQ(ProgramFolder(), QDir::homePath() + "/.local/share/Velorim/Printer/");

  if (wasSet)
    qputenv("VELORIM_PRINTER_HOME", saved);
}

TEST(WithTrailingBackslash, TrimsAndEndsInTheDelimiter) {
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"  /tmp/a b  ", "/tmp/a b/"},
      {"/tmp/a/", "/tmp/a/"},
      {"/", "/"},
      {"relative", "relative/"},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(WithTrailingBackslash(c.path), c.expected);
  }
}

// ---------------------------------------------------------------------------
// File lists

class FindFilesListTest : public TempFolder {
protected:
  void SetUp() override {
    TempFolder::SetUp();
    // Names, with the age of each entry in hours (the newest is "B.log").
    const QDateTime now = QDateTime::currentDateTime();
    WriteFileBytes(path("a.log"), "a");
    WriteFileBytes(path("B.log"), "b");
    WriteFileBytes(path("c.txt"), "c");
    WriteFileBytes(path(".e.log"), "e");
    ASSERT_TRUE(QDir(dir.path()).mkdir("d.log"));
    setModified(path("a.log"), now.addSecs(-3 * 3600));
    setModified(path("B.log"), now.addSecs(-1 * 3600));
    setModified(path("c.txt"), now.addSecs(-0 * 3600));
    setModified(path(".e.log"), now.addSecs(-4 * 3600));
    setModified(path("d.log"), now.addSecs(-2 * 3600));
    mask = dir.path() + "/*.log";
    folder = dir.path() + "/";
  }

  QString mask;
  QString folder;
};

TEST_F(FindFilesListTest, ListsFilesAndFoldersThatMatchWithOrWithoutTheFolder) {
  QStringList list{"stale"};
  FindFilesList(mask, list, false);
  list.sort();
  EXPECT_EQ(list, QStringList({".e.log", "B.log", "a.log", "d.log"}));

  FindFilesList(mask, list, true);
  list.sort();
  EXPECT_EQ(list, QStringList({folder + ".e.log", folder + "B.log", folder + "a.log",
                               folder + "d.log"}));
}

TEST_F(FindFilesListTest, SortsByDateOrByNameInEitherOrder) {
  const struct {
    int sortBy;
    int order;
    QStringList expected;
  } cases[] = {
      {fsDate, foDescending, {"B.log", "d.log", "a.log", ".e.log"}},
      {fsDate, 1, {".e.log", "a.log", "d.log", "B.log"}},
      {fsName, 1, {".e.log", "a.log", "B.log", "d.log"}},
      {fsName, foDescending, {"d.log", "B.log", "a.log", ".e.log"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "SortBy " << c.sortBy << " Order " << c.order);
    QStringList list;
    FindFilesList(mask, list, false, c.sortBy, c.order);
    EXPECT_EQ(list, c.expected);
  }
}

TEST_F(FindFilesListTest, DateSortKeepsTheFolderPrefix) {
  QStringList list;
  FindFilesList(mask, list, true, fsDate, foDescending);
  ASSERT_EQ(list.size(), 4);
  EXPECT_EQ(list.first(), folder + "B.log");
}

TEST_F(FindFilesListTest, NoMatchClearsTheList) {
  QStringList list{"stale"};
  FindFilesList(dir.path() + "/*.none", list);
  EXPECT_TRUE(list.isEmpty());
  list = {"stale"};
  FindFilesList(dir.path() + "/missing/*.log", list);
  EXPECT_TRUE(list.isEmpty());
  list = {"stale"};
  FindFilesList(folder, list);
  EXPECT_TRUE(list.isEmpty());
}

TEST_F(FindFilesListTest, AnyFileMatchesCountsFolders) {
  EXPECT_TRUE(AnyFileMatches(dir.path() + "/*.log"));
  EXPECT_TRUE(AnyFileMatches(dir.path() + "/d.*"));
  EXPECT_TRUE(AnyFileMatches(dir.path() + "/c.txt"));
  EXPECT_FALSE(AnyFileMatches(dir.path() + "/*.none"));
  EXPECT_FALSE(AnyFileMatches(dir.path() + "/missing/*"));
}

// ---------------------------------------------------------------------------
// Libraries and errors

using TBzVersion = const char* (*)();

TEST(GetLibraryFunction, FindsAFunctionOfALibrary) {
  void* address = reinterpret_cast<void*>(1);
  ASSERT_TRUE(GetLibraryFunction("libm.so.6", "cos", address));
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(reinterpret_cast<double (*)(double)>(address)(0.0), 1.0);
}

TEST(GetLibraryFunction, FailsWithANullAddress) {
  const struct {
    const char* library;
    const char* function;
  } cases[] = {
      {"libvelorim-missing.so.1", "cos"},
      {"libm.so.6", "velorim_missing_function"},
      {"", "cos"},
      {"libm.so.6", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.library << " " << c.function);
    void* address = reinterpret_cast<void*>(1);
    EXPECT_FALSE(GetLibraryFunction(c.library, c.function, address));
    EXPECT_EQ(address, nullptr);
  }
}

// libbz2 is on every Debian system (dpkg needs it) and nothing in this test
// program links it, so its loads are those of the test alone.
TEST(UnloadLibraryByName, ReleasesOneLoadAtATime) {
  const char* library = "libbz2.so.1.0";
  const auto isLoaded = [&] {
    void* handle = ::dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
      ::dlclose(handle);
    return handle != nullptr;
  };
  ASSERT_FALSE(isLoaded());

  void* address = nullptr;
  ASSERT_TRUE(GetLibraryFunction(library, "BZ2_bzlibVersion", address));
  ASSERT_TRUE(GetLibraryFunction(library, "BZ2_bzlibVersion", address));
  EXPECT_NE(QByteArray(reinterpret_cast<TBzVersion>(address)()), QByteArray());

  EXPECT_TRUE(UnloadLibraryByName(library));
  EXPECT_TRUE(isLoaded());
  EXPECT_TRUE(UnloadLibraryByName(library));
  EXPECT_FALSE(isLoaded());
  EXPECT_TRUE(UnloadLibraryByName(library));
}

TEST(UnloadLibraryByName, EmptyOrMissingNameIsTrue) {
  EXPECT_TRUE(UnloadLibraryByName(""));
  EXPECT_TRUE(UnloadLibraryByName("libvelorim-missing.so.1"));
}

TEST(ErrorCodeHex, EightUpperCaseDigits) {
  EXPECT_EQ(ErrorCodeHex(0x1F), "0000001F");
  EXPECT_EQ(ErrorCodeHex(static_cast<int>(0xDEADBEEF)), "DEADBEEF");
  errno = ENOENT;
  EXPECT_EQ(ErrorCodeHex(), "00000002");
  errno = EACCES;
  EXPECT_EQ(ErrorCodeHex(0), "0000000D");
}

// ---------------------------------------------------------------------------
// File version text

class FileVersionTextTest : public TempFolder {
protected:
  QString fileWith(const QByteArray& Bytes) {
    const QString name = path("program");
    WriteFileBytes(name, Bytes);
    return name;
  }
  const QByteArray marker{FileVersionMarker};
};

TEST_F(FileVersionTextTest, FirstMarkerFollowedByFourNumbers) {
  const struct {
    const char* name;
    QByteArray bytes;
    const char* expected;
  } cases[] = {
      {"plain", "junk" + marker + "2.3.4.5" + QByteArray(1, '\0') + "more", "2.3.4.5"},
      {"at the end", marker + "10.20.30.65535", "10.20.30.65535"},
      {"leading zeros", marker + "01.002.0.0007;", "1.2.0.7"},
      {"marker alone first", marker + QByteArray(1, '\0') + marker + "1.0.0.1", "1.0.0.1"},
      {"three numbers first", marker + "1.2.3\n" + marker + "4.5.6.7", "4.5.6.7"},
      {"over 16 bits first", marker + "1.2.3.65536 " + marker + "4.5.6.7", "4.5.6.7"},
      {"six digits", marker + "1.2.3.123456", ""},
      {"no digit", marker + "a.b.c.d", ""},
      {"no marker", "1.2.3.4", ""},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileVersionText(fileWith(c.bytes)), c.expected);
  }
}

TEST_F(FileVersionTextTest, FindsAMarkerAcrossReadChunks) {
  // The file is read 64 KiB at a time: put the marker and its version at
  // every place around the first chunk boundary.
  const qsizetype boundary = 64 * 1024;
  const QByteArray version = marker + "7.8.9.10";
  for (qsizetype start = boundary - version.size() - 1; start <= boundary + 1; ++start) {
    SCOPED_TRACE(start);
    QByteArray bytes(start, 'x');
    bytes += version;
    bytes += QByteArray(100, 'y');
    EXPECT_EQ(FileVersionText(fileWith(bytes)), "7.8.9.10");
  }
  QByteArray far(3 * boundary + 17, '\0');
  far += version;
  EXPECT_EQ(FileVersionText(fileWith(far)), "7.8.9.10");
}

TEST_F(FileVersionTextTest, UnreadableFileGivesEmpty) {
  EXPECT_EQ(FileVersionText(path("missing")), "");
  EXPECT_EQ(FileVersionText(dir.path()), "");
  EXPECT_EQ(FileVersionText(""), "");
}

// ---------------------------------------------------------------------------
// Writing text files

using AppendToTextFileTest = TempFolder;

// True when this process has a lock request on the file FileName that waits
// for another lock: the kernel lists it in /proc/locks as
// "N: -> FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF".
bool waitsForFlock(const QString& FileName) {
  struct stat info {};
  if (::stat(QFile::encodeName(FileName).constData(), &info) != 0)
    return false;
  const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid()));
  const QByteArray inode = ':' + QByteArray::number(static_cast<quint64>(info.st_ino));
  for (const QByteArray& line : ReadFileBytes("/proc/locks").split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() >= 7 && fields[1] == "->" && fields[2] == "FLOCK" && fields[5] == pid &&
        fields[6].endsWith(inode))
      return true;
  }
  return false;
}

TEST_F(AppendToTextFileTest, CreatesAppendsAndReplaces) {
  const QString name = path("out.txt");
  AppendToTextFile(name, "one");
  EXPECT_EQ(ReadFileBytes(name), "one\r\n");
  AppendToTextFile(name, "two");
  EXPECT_EQ(ReadFileBytes(name), "one\r\ntwo\r\n");
  AppendToTextFile(name, "three", true, false);
  EXPECT_EQ(ReadFileBytes(name), "one\r\ntwo\r\nthree");
  AppendToTextFile(name, "new", false);
  EXPECT_EQ(ReadFileBytes(name), "new\r\n");
  WriteToFile(name, "whole");
  EXPECT_EQ(ReadFileBytes(name), "whole");
}

TEST_F(AppendToTextFileTest, EmptyBytesNeverEmptyAnExistingFile) {
  const QString name = path("out.txt");
  WriteFileBytes(name, "kept");
  AppendToTextFile(name, "", false, true);
  WriteToFile(name, "");
  EXPECT_EQ(ReadFileBytes(name), "kept");

  const QString fresh = path("fresh.txt");
  AppendToTextFile(fresh, "");
  EXPECT_EQ(ReadFileBytes(fresh), "\r\n");
  EXPECT_NO_THROW(AppendToTextFile("", "x"));
}

TEST_F(AppendToTextFileTest, CreatesMissingFoldersOnlyWhenAsked) {
  const QString name = path("a/b/c/out.txt");
  try {
    AppendToTextFile(name, "x");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().startsWith("Erro ao abrir o arquivo: " + name)) << e.what();
  }
  EXPECT_FALSE(QDir(path("a")).exists());

  AppendToTextFile(name, "x", true, true, true);
  EXPECT_EQ(ReadFileBytes(name), "x\r\n");
}

TEST_F(AppendToTextFileTest, FolderThatCannotBeCreatedRaises) {
  WriteFileBytes(path("plain"), "file, not folder");
  const QString name = path("plain/sub/out.txt");
  try {
    WriteToFile(name, "x", true);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Erro ao criar o diretório: " + path("plain/sub"));
  }
}

TEST(AppendToTextFile, WriteErrorRaisesWithTheFileName) {
  try {
    AppendToTextFile("/dev/full", "x");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().startsWith("Erro ao gravar o arquivo: /dev/full (")) << e.what();
  }
}

TEST_F(AppendToTextFileTest, ConcurrentWritersLoseNoLine) {
  const QString name = path("shared.log");
  const int linesPerWriter = 200;
  const auto writer = [&](char letter) {
    for (int i = 0; i < linesPerWriter; ++i)
      AppendToTextFile(name, QByteArray(40, letter) + QByteArray::number(i));
  };
  std::thread first(writer, 'a');
  std::thread second(writer, 'b');
  first.join();
  second.join();

  const QList<QByteArray> lines = ReadFileBytes(name).split('\n');
  ASSERT_EQ(lines.size(), 2 * linesPerWriter + 1);
  EXPECT_TRUE(lines.last().isEmpty());
  int counts[2] = {0, 0};
  for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
    const QByteArray& line = lines[i];
    SCOPED_TRACE(line.constData());
    ASSERT_TRUE(line.endsWith('\r'));
    const char letter = line[0];
    ASSERT_TRUE(letter == 'a' || letter == 'b');
    ASSERT_TRUE(line.startsWith(QByteArray(40, letter)));
    EXPECT_EQ(line.mid(40).chopped(1).toInt(), counts[letter - 'a']++);
  }
  EXPECT_EQ(counts[0], linesPerWriter);
  EXPECT_EQ(counts[1], linesPerWriter);
}

TEST_F(AppendToTextFileTest, WaitsForAnotherWriterInsteadOfFailing) {
  const QString name = path("locked.log");
  WriteFileBytes(name, "first\r\n");
  const int other = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);

  std::atomic<bool> appending = false;
  std::atomic<bool> finished = false;
  bool failed = false;
  std::thread writer([&] {
    appending = true;
    try {
      AppendToTextFile(name, "second");
    } catch (const Exception&) {
      failed = true;
    }
    finished = true;
  });
  // The writer is about to append; it must end up waiting for the lock in
  // the kernel, not finish.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!appending && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  bool waiting = false;
  while (!waiting && !finished && std::chrono::steady_clock::now() < deadline) {
    waiting = waitsForFlock(name);
    if (!waiting)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(waiting) << "the writer did not wait for the lock";
  EXPECT_FALSE(finished);
  EXPECT_EQ(ReadFileBytes(name), "first\r\n");
  ::close(other);
  writer.join();
  EXPECT_FALSE(failed);
  EXPECT_EQ(ReadFileBytes(name), "first\r\nsecond\r\n");
}

// ---------------------------------------------------------------------------
// Log lines

TEST(TranslateControlChars, NamesControlBytes) {
  const struct {
    QByteArray bytes;
    const char* expected;
  } cases[] = {
      {QByteArray("\x02\x41\x0D\x0A"), "[STX]A[CR][LF]"},
      {QByteArray("\x00\x01\x03\x05\x06\x08\x09\x0C", 8), "[NUL][SOH][ETX][ENQ][ACK][BS][TAB][FF]"},
      {QByteArray("\x11\x15\x1B\x1C\x1D"), "[WAK][NAK][ESC][FS][GS]"},
      {QByteArray("\x04\x7F\xC7\x1E\x80\xFF"), "[4][127][199][30][128][255]"},
      {QByteArray(" ~az09[]"), " ~az09[]"},
      {QByteArray(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(TranslateControlChars(c.bytes), c.expected);
  }
}

using WriteLogLineTest = TempFolder;

TEST_F(WriteLogLineTest, AppendsTranslatedOrRawLines) {
  const QString name = path("log.txt");
  WriteLogLine(name, "\x02" "A\x0D");
  WriteLogLine(name, "raw\x01", false);
  EXPECT_EQ(ReadFileBytes(name), "[STX]A[CR]\r\nraw\x01\r\n");
}

TEST_F(WriteLogLineTest, NeverRaises) {
  EXPECT_NO_THROW(WriteLogLine("", "x"));
  EXPECT_NO_THROW(WriteLogLine(path("missing/log.txt"), "x"));
  EXPECT_FALSE(QDir(path("missing")).exists());
  EXPECT_NO_THROW(WriteLogLine("/dev/full", "x"));
}

// ---------------------------------------------------------------------------
// INI from a file or from INI text

TEST(IniTextTests, ClassifyTexts) {
  const QString longName(255, u'a');
  const struct {
    QString text;
    bool iniText;
    bool angleBrackets;
    bool fileName;
  } cases[] = {
      {"[S]\nA=1", true, false, false},
      {"=]x[", true, false, false},
      {"[S]", false, false, true},
      {"<a>", false, true, false},
      {">a<", false, true, false},
      {"/tmp/a.ini", false, false, true},
      {"", false, false, false},
      {longName.left(254), false, false, true},
      {longName, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.left(20).toStdString());
    EXPECT_EQ(LooksLikeIniText(c.text), c.iniText);
    EXPECT_EQ(ContainsAngleBrackets(c.text), c.angleBrackets);
    EXPECT_EQ(LooksLikeFileName(c.text), c.fileName);
  }
}

using IniFromFileOrTextTest = TempFolder;

TEST_F(IniFromFileOrTextTest, ReadsIniTextWithEscapes) {
  TMemIniFile ini;
  IniFromFileOrText(R"([Geral]\x0D\x0ANome=Caf\xE9\x0AOutro = 2)" "\r[Fim]\nX=1", ini);
  EXPECT_EQ(ini.ReadString("geral", "nome", ""), QString::fromUtf8("Café"));
  EXPECT_EQ(ini.ReadInteger("GERAL", "Outro", 0), 2);
  EXPECT_EQ(ini.ReadString("Fim", "X", ""), "1");
}

TEST_F(IniFromFileOrTextTest, ReadsAFileInUtf8WithBomOrWindows1252) {
  const QString utf8 = path("utf8.ini");
  WriteFileBytes(utf8, "\xEF\xBB\xBF[S]\r\nK=A\xC3\xA7\xC3\xA3o\r\n");
  const QString ansi = path("ansi.ini");
  WriteFileBytes(ansi, "[S]\r\nK=A\xE7\xE3o\r\n");
  for (const QString& name : {utf8, ansi}) {
    SCOPED_TRACE(name.toStdString());
    TMemIniFile ini;
    IniFromFileOrText(name, ini);
    EXPECT_EQ(ini.ReadString("S", "K", ""), QString::fromUtf8("Ação"));
    EXPECT_EQ(ini.FileName(), "");
  }
}

TEST_F(IniFromFileOrTextTest, RefusesWithTheSystemMessagesAndKeepsTheIni) {
  const QString missing = path("missing.ini");
  const struct {
    QString text;
    QString message;
  } cases[] = {
      {"<xml/>", QString::fromUtf8("String INI informada não é válida.")},
      {"", QString::fromUtf8("String INI informada não é válida.")},
      {QString(255, u'a'), QString::fromUtf8("String INI informada não é válida.")},
      {missing, QString::fromUtf8("Arquivo: %1 não encontrado.").arg(missing)},
      {dir.path(), QString::fromUtf8("Arquivo: %1 não encontrado.").arg(dir.path())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.left(40).toStdString());
    TMemIniFile ini;
    ini.WriteString("Keep", "K", "V");
    try {
      IniFromFileOrText(c.text, ini);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(ini.ReadString("Keep", "K", ""), "V");
  }
}

} // namespace
