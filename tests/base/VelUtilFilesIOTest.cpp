/*
 * Tests for the file helpers: program and folder paths, wildcard listings sorted by date or name,
 * function lookup in shared libraries, error codes as hex, a version read from a binary, appending
 * and replacing files, log lines, and INI data loaded from a file or from INI text. Most tests
 * work in a fresh QTemporaryDir through the TempFolder fixture. To reach failure paths the file
 * defines its own fsync and close, which fail once when an atomic flag holds an error and
 * otherwise forward to the C library through dlsym. A test sets a flag, calls the writer, then
 * clears the flag. FileSizeLimit and TinyDisk supply the too-large and no-space cases.
 */
#include "VelBase.h"
#include "support/VelFileSizeLimit.h"
#include "support/VelTestSupport.h"
#include "support/VelTinyDisk.h"
#include "VelIniFile.h"
#include "VelUtilFilesIO.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <iostream>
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
  // Access and modification times are both set to When, truncated to whole seconds; an ASSERT in a
  // void helper ends only the helper, not the calling test.
  utimbuf times{};
  times.actime = static_cast<time_t>(When.toSecsSinceEpoch());
  times.modtime = times.actime;
  ASSERT_EQ(::utime(QFile::encodeName(Name).constData(), &times), 0);
}

// Gives each test its own temporary folder, removed with the fixture; path builds names inside it.
class TempFolder : public ::testing::Test {
protected:
  // Without a valid folder the test stops before writing anywhere.
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString path(const QString& Name) const { return dir.filePath(Name); }
  QTemporaryDir dir;
};

// ---------------------------------------------------------------------------
// Paths

TEST(ProgramFolder, ComesFromTheEnvironmentElseTheUserDataFolder) {
  const QByteArray saved = qgetenv("VELORIM_PRINTER_HOME");
  // Both the value and whether the variable was set are saved, since an empty value and an unset
  // variable differ; the end restores the earlier state.
  const bool wasSet = qEnvironmentVariableIsSet("VELORIM_PRINTER_HOME");

  qputenv("VELORIM_PRINTER_HOME", "/tmp/velorim-home");
  // A trailing slash is added when missing and not doubled when present.
  EXPECT_EQ(ProgramFolder(), "/tmp/velorim-home/");
  qputenv("VELORIM_PRINTER_HOME", "/tmp/velorim-home/");
  EXPECT_EQ(ProgramFolder(), "/tmp/velorim-home/");
  qunsetenv("VELORIM_PRINTER_HOME");
  // With the variable unset, the folder falls back to a path under the user's home data folder.
  EXPECT_EQ(ProgramFolder(), QDir::homePath() + "/.local/share/Velorim/Printer/");

  if (wasSet)
    qputenv("VELORIM_PRINTER_HOME", saved);
}

TEST(WithTrailingBackslash, TrimsAndEndsInTheDelimiter) {
  // Surrounding spaces are trimmed first, and empty or all-space input stays empty instead of
  // becoming a lone slash.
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
    // .e.log is hidden and d.log is a folder; both must still appear in the listings.
    ASSERT_TRUE(QDir(dir.path()).mkdir("d.log"));
    // Ages in hours: c.txt 0, B.log 1, d.log 2, a.log 3, .e.log 4, so newest first the .log
    // entries run B, d, a, .e.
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
  // The stale entry shows that the list is cleared first, not appended to.
  QStringList list{"stale"};
  FindFilesList(mask, list, false);
  list.sort();
  // QStringList::sort is case-sensitive, so '.' and the upper-case B sort before the lower-case a.
  EXPECT_EQ(list, QStringList({".e.log", "B.log", "a.log", "d.log"}));

  // With the folder flag each name carries the mask's folder, slash included.
  FindFilesList(mask, list, true);
  list.sort();
  EXPECT_EQ(list, QStringList({folder + ".e.log", folder + "B.log", folder + "a.log",
                               folder + "d.log"}));
}

TEST_F(FindFilesListTest, SortsByDateOrByNameInEitherOrder) {
  // The literal 1 gives the opposite of foDescending. Sorting by name ignores case, placing B.log
  // between a.log and d.log, unlike QStringList::sort above.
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
  // The newest entry comes first and still carries the folder prefix after the date sort.
  EXPECT_EQ(list.first(), folder + "B.log");
}

TEST_F(FindFilesListTest, NoMatchClearsTheList) {
  QStringList list{"stale"};
  // A mask with no match, a mask in a missing folder, and a bare folder path all leave the list
  // empty.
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
  // d.* matches only the folder d.log, so folders count as matches; a plain name with no wildcard
  // matches itself.
  EXPECT_TRUE(AnyFileMatches(dir.path() + "/d.*"));
  EXPECT_TRUE(AnyFileMatches(dir.path() + "/c.txt"));
  EXPECT_FALSE(AnyFileMatches(dir.path() + "/*.none"));
  EXPECT_FALSE(AnyFileMatches(dir.path() + "/missing/*"));
}

// ---------------------------------------------------------------------------
// Libraries and errors

using TBzVersion = const char* (*)();

TEST(GetLibraryFunction, FindsAFunctionOfALibrary) {
  // The address starts non-null so the test can see that it was written.
  void* address = reinterpret_cast<void*>(1);
  ASSERT_TRUE(GetLibraryFunction("libm.so.6", "cos", address));
  ASSERT_NE(address, nullptr);
  // Calling through the pointer shows it is the real cos, since cos(0) is exactly 1.
  EXPECT_EQ(reinterpret_cast<double (*)(double)>(address)(0.0), 1.0);
}

TEST(GetLibraryFunction, FailsWithANullAddress) {
  // A missing library, a missing symbol and empty names each return false and reset the address to
  // null.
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
  // RTLD_NOLOAD only reports a library that is already loaded and never loads it; the handle it
  // returns adds a reference, so it is closed at once to keep the count unchanged.
  const auto isLoaded = [&] {
    void* handle = ::dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
      ::dlclose(handle);
    return handle != nullptr;
  };
  // The library must not be loaded beforehand, or the load counts below would be off.
  ASSERT_FALSE(isLoaded());

  void* address = nullptr;
  // Two successful lookups leave the library loaded twice.
  ASSERT_TRUE(GetLibraryFunction(library, "BZ2_bzlibVersion", address));
  ASSERT_TRUE(GetLibraryFunction(library, "BZ2_bzlibVersion", address));
  EXPECT_NE(QByteArray(reinterpret_cast<TBzVersion>(address)()), QByteArray());

  // The first unload drops one of the two loads, so the library stays; the second removes it; a
  // third, with nothing loaded, still returns true.
  EXPECT_TRUE(UnloadLibraryByName(library));
  EXPECT_TRUE(isLoaded());
  EXPECT_TRUE(UnloadLibraryByName(library));
  EXPECT_FALSE(isLoaded());
  EXPECT_TRUE(UnloadLibraryByName(library));
}

TEST(UnloadLibraryByName, EmptyOrMissingNameIsTrue) {
  // Empty or unknown names report success.
  EXPECT_TRUE(UnloadLibraryByName(""));
  EXPECT_TRUE(UnloadLibraryByName("libvelorim-missing.so.1"));
}

TEST(ErrorCodeHex, EightUpperCaseDigits) {
  EXPECT_EQ(ErrorCodeHex(0x1F), "0000001F");
  // A negative int shows its full 32-bit pattern in eight upper-case digits.
  EXPECT_EQ(ErrorCodeHex(static_cast<int>(0xDEADBEEF)), "DEADBEEF");
  errno = ENOENT;
  // With no argument, or with 0, errno is used: ENOENT is 2 and EACCES is 13, which is 0D, on
  // Linux.
  EXPECT_EQ(ErrorCodeHex(), "00000002");
  errno = EACCES;
  EXPECT_EQ(ErrorCodeHex(0), "0000000D");
}

// ---------------------------------------------------------------------------
// File version text

class FileVersionTextTest : public TempFolder {
protected:
  // Each call overwrites the same file, so every case reads only its own bytes.
  QString fileWith(const QByteArray& Bytes) {
    const QString name = path("program");
    WriteFileBytes(name, Bytes);
    return name;
  }
  // The library's marker, copied so that cases can be built around it.
  const QByteArray marker{FileVersionMarker};
};

TEST_F(FileVersionTextTest, FirstMarkerFollowedByFourNumbers) {
  // The marker must be followed by four dot-separated numbers, each at most 65535. Leading zeros
  // are dropped, and any non-digit may end the fourth number. A marker with no valid version after
  // it is skipped, and the search goes on to the next. A six-digit number, no digits, no marker or
  // an empty file give empty text.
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
  // Starts run from the whole version ending one byte before the boundary to starting one byte
  // after it, so every split of marker and digits across two reads is tried.
  for (qsizetype start = boundary - version.size() - 1; start <= boundary + 1; ++start) {
    SCOPED_TRACE(start);
    QByteArray bytes(start, 'x');
    bytes += version;
    bytes += QByteArray(100, 'y');
    EXPECT_EQ(FileVersionText(fileWith(bytes)), "7.8.9.10");
  }
  // A marker more than three chunks in, after zero bytes, checks that later chunks are searched
  // and that NUL bytes do not end the search.
  QByteArray far(3 * boundary + 17, '\0');
  far += version;
  EXPECT_EQ(FileVersionText(fileWith(far)), "7.8.9.10");
}

TEST_F(FileVersionTextTest, UnreadableFileGivesEmpty) {
  // A missing file, a folder and an empty name all give empty text instead of raising.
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
  // The inode is matched at the end of major:minor:inode with its colon, so inode 12 does not
  // match 312.
  const QByteArray inode = ':' + QByteArray::number(static_cast<quint64>(info.st_ino));
  for (const QByteArray& line : ReadFileBytes("/proc/locks").split('\n')) {
    // simplified collapses the column padding so that split gives one field per column; the "->"
    // field marks a blocked request.
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() >= 7 && fields[1] == "->" && fields[2] == "FLOCK" && fields[5] == pid &&
        fields[6].endsWith(inode))
      return true;
  }
  return false;
}

TEST_F(AppendToTextFileTest, CreatesAppendsAndReplaces) {
  const QString name = path("out.txt");
  // By default the text is appended and followed by CRLF.
  AppendToTextFile(name, "one");
  EXPECT_EQ(ReadFileBytes(name), "one\r\n");
  AppendToTextFile(name, "two");
  EXPECT_EQ(ReadFileBytes(name), "one\r\ntwo\r\n");
  // A false fourth argument leaves out the CRLF; a false third argument, below, replaces the file
  // instead of appending.
  AppendToTextFile(name, "three", true, false);
  EXPECT_EQ(ReadFileBytes(name), "one\r\ntwo\r\nthree");
  AppendToTextFile(name, "new", false);
  EXPECT_EQ(ReadFileBytes(name), "new\r\n");
  // WriteToFile replaces the file with the bytes alone, with no line ending.
  WriteToFile(name, "whole");
  EXPECT_EQ(ReadFileBytes(name), "whole");
}

TEST_F(AppendToTextFileTest, EmptyBytesNeverEmptyAnExistingFile) {
  const QString name = path("out.txt");
  WriteFileBytes(name, "kept");
  // Replacing with empty text and no line ending must not truncate; neither must WriteToFile with
  // no bytes.
  AppendToTextFile(name, "", false, true);
  WriteToFile(name, "");
  EXPECT_EQ(ReadFileBytes(name), "kept");

  const QString fresh = path("fresh.txt");
  // In a new file the default still writes the CRLF, so empty text makes an empty line.
  AppendToTextFile(fresh, "");
  EXPECT_EQ(ReadFileBytes(fresh), "\r\n");
  // An empty file name is ignored without raising.
  EXPECT_NO_THROW(AppendToTextFile("", "x"));
}

TEST_F(AppendToTextFileTest, CreatesMissingFoldersOnlyWhenAsked) {
  const QString name = path("a/b/c/out.txt");
  try {
    // Without the fifth argument a missing folder is an error, and nothing is created.
    AppendToTextFile(name, "x");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().startsWith("Erro ao abrir o arquivo: " + name)) << e.what();
  }
  EXPECT_FALSE(QDir(path("a")).exists());

  // With the fifth argument true, the whole folder chain is created.
  AppendToTextFile(name, "x", true, true, true);
  EXPECT_EQ(ReadFileBytes(name), "x\r\n");
}

TEST_F(AppendToTextFileTest, FolderThatCannotBeCreatedRaises) {
  // A regular file in the path makes the folder impossible to create; the message names the folder
  // that could not be made.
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
    // /dev/full accepts the open but fails every write for lack of space, so only the write step
    // fails.
    AppendToTextFile("/dev/full", "x");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().startsWith("Erro ao gravar o arquivo: /dev/full (")) << e.what();
  }
}

TEST_F(AppendToTextFileTest, ConcurrentWritersLoseNoLine) {
  const QString name = path("shared.log");
  const int linesPerWriter = 200;
  // Each line is 40 copies of a letter followed by its index, so a torn or interleaved write shows
  // up as a line that fails the prefix or order checks.
  const auto writer = [&](char letter) {
    for (int i = 0; i < linesPerWriter; ++i)
      AppendToTextFile(name, QByteArray(40, letter) + QByteArray::number(i));
  };
  std::thread first(writer, 'a');
  std::thread second(writer, 'b');
  first.join();
  second.join();

  const QList<QByteArray> lines = ReadFileBytes(name).split('\n');
  // Splitting on LF gives one entry per line plus an empty tail after the last CRLF.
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
    // Each writer's lines must appear in the order it wrote them, so the running count for its
    // letter must equal the index in the line.
    EXPECT_EQ(line.mid(40).chopped(1).toInt(), counts[letter - 'a']++);
  }
  EXPECT_EQ(counts[0], linesPerWriter);
  EXPECT_EQ(counts[1], linesPerWriter);
}

TEST_F(AppendToTextFileTest, WaitsForAnotherWriterInsteadOfFailing) {
  const QString name = path("locked.log");
  WriteFileBytes(name, "first\r\n");
  // A second descriptor takes an exclusive flock first, so the writer finds the file locked.
  const int other = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);

  // appending only shows that the thread has started; the loop below waits until /proc/locks lists
  // the writer's request as blocked, which shows it is waiting in the kernel.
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
  // The ten-second deadline bounds both waits, so a writer that misbehaves fails the test instead
  // of hanging it.
  while (!appending && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  bool waiting = false;
  while (!waiting && !finished && std::chrono::steady_clock::now() < deadline) {
    waiting = waitsForFlock(name);
    if (!waiting)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(waiting) << "the writer did not wait for the lock";
  // While blocked, the writer has not finished and the file is unchanged.
  EXPECT_FALSE(finished);
  EXPECT_EQ(ReadFileBytes(name), "first\r\n");
  ::close(other);
  // Closing the other descriptor released its lock, so the writer can now append and end.
  writer.join();
  EXPECT_FALSE(failed);
  EXPECT_EQ(ReadFileBytes(name), "first\r\nsecond\r\n");
}

// ---------------------------------------------------------------------------
// Replacing whole files

// The flush to the disk fails with this error once, as a disk that took the
// writes into its cache and then could not store them (0: flushes work).
// The program's own flush is this one: it takes the C library's place.
std::atomic<int> failingFlush = 0;
// The next close fails with this error once, after the descriptor is closed,
// as one on a network or FUSE file system tells a write that the server
// could not store (0: closes work). It takes the C library's place too.
std::atomic<int> failingClose = 0;

} // namespace

extern "C" int fsync(int Fd) {
  // exchange reads and clears the flag in one step, so exactly one call fails per setting, even
  // across threads.
  if (const int error = failingFlush.exchange(0)) {
    errno = error;
    return -1;
  }
  using TFsync = int (*)(int);
  // RTLD_NEXT finds the C library's fsync behind this definition; the static lookup runs only on
  // the first call.
  static const auto real = reinterpret_cast<TFsync>(::dlsym(RTLD_NEXT, "fsync"));
  return real(Fd);
}

extern "C" int close(int Fd) {
  using TClose = int (*)(int);
  static const auto real = reinterpret_cast<TClose>(::dlsym(RTLD_NEXT, "close"));
  // The real close runs first, so the descriptor is already released when the error is reported.
  const int result = real(Fd);
  if (const int error = failingClose.exchange(0)) {
    errno = error;
    return -1;
  }
  return result;
}

namespace {

using ReplaceFileWholeTest = TempFolder;

// The names in Folder, hidden ones too: no temporary file may stay.
QStringList filesIn(const QString& Folder) {
  // Hidden and System bring in dot files and special entries, so a leftover temporary file with a
  // leading dot would be caught.
  return QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

mode_t permissionsOf(const QString& Name) {
  struct stat info {};
  EXPECT_EQ(::stat(QFile::encodeName(Name).constData(), &info), 0);
  // Only the permission bits are kept; the file-type bits are masked off.
  return info.st_mode & 07777;
}

TEST_F(ReplaceFileWholeTest, ReplacesTheBytesKeepingPermissionsAndLinks) {
  const QString name = path("a.dat");
  ReplaceFileWhole(name, "first, longer content");
  EXPECT_EQ(ReadFileBytes(name), "first, longer content");
  // The umask can be read only by setting it, so it is set to 0 and put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // A new file gets 0666 less the umask.
  EXPECT_EQ(permissionsOf(name), 0666 & ~mask);

  // After chmod the replacement must keep 0640 rather than fall back to the default mode.
  ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), 0640), 0);
  ReplaceFileWhole(name, "second");
  EXPECT_EQ(ReadFileBytes(name), "second");
  EXPECT_EQ(permissionsOf(name), 0640u);
  // Replacing with no bytes leaves an empty file that still exists.
  ReplaceFileWhole(name, "");
  EXPECT_EQ(ReadFileBytes(name), "");
  EXPECT_TRUE(QFileInfo::exists(name));

  // A link stays a link; what it leads to is replaced, made when missing.
  ASSERT_TRUE(QFile::link(name, path("link")));
  ReplaceFileWhole(path("link"), "through the link");
  EXPECT_TRUE(QFileInfo(path("link")).isSymLink());
  EXPECT_EQ(ReadFileBytes(name), "through the link");
  // The link's target does not exist yet; the replacement creates it through the link.
  ASSERT_TRUE(QFile::link(path("later.dat"), path("dangling")));
  ReplaceFileWhole(path("dangling"), "made");
  EXPECT_TRUE(QFileInfo(path("dangling")).isSymLink());
  EXPECT_EQ(ReadFileBytes(path("later.dat")), "made");
  // No temporary file remains beside the four names.
  EXPECT_EQ(filesIn(dir.path()), QStringList({"a.dat", "dangling", "later.dat", "link"}));
}

// Every step of a replacement that fails leaves the file as it was and no
// temporary file, and says why with the system's words.
TEST_F(ReplaceFileWholeTest, AStepThatFailsLeavesTheFileAsItWas) {
  const QString name = path("a.dat");
  WriteFileBytes(name, "old bytes");
  struct TCase {
    const char* Step;
    std::function<void()> Prepare;
    QString Target;
    QString Reason;
  };
  // Each case triggers one failure and expects an EFileWriteError that names the target and gives
  // the system's text for the error.
  std::vector<TCase> cases = {
      {"the flush to the disk", [] { failingFlush = EIO; }, name, "Input/output error"},
      {"the close", [] { failingClose = EIO; }, name, "Input/output error"},
      {"a folder that is missing", [] {}, path("missing/a.dat"), "No such file or directory"},
      {"a folder in the file's place",
       [this] { ASSERT_TRUE(QDir().mkpath(path("folder/inside"))); }, path("folder"),
       "Is a directory"},
  };
  // Root may write any file.
  if (::geteuid() != 0)
    cases.push_back({"a file the caller may not write",
                     [&] { ASSERT_TRUE(QFile::setPermissions(name, QFile::ReadOwner)); }, name,
                     "Permission denied"});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Step);
    c.Prepare();
    try {
      ReplaceFileWhole(c.Target, "new bytes");
      ADD_FAILURE() << "no exception";
    } catch (const EFileWriteError& e) {
      EXPECT_EQ(e.Reason(), c.Reason);
      EXPECT_EQ(e.FileName(), c.Target);
      EXPECT_EQ(e.Message(), "Erro ao gravar o arquivo: " + c.Target + " (" + c.Reason + ")");
    }
    // Both flags are cleared after every case, because a replacement that fails before reaching
    // fsync or close would otherwise leave its flag set for the next case.
    failingFlush = 0;
    failingClose = 0;
    EXPECT_EQ(ReadFileBytes(name), "old bytes");
    EXPECT_EQ(filesIn(dir.path()), QStringList{"a.dat"});
    // Only the folder-in-the-file's-place case creates "folder", and it must leave no file there;
    // for the other cases the folder does not exist and the list is empty.
    EXPECT_TRUE(filesIn(path("folder")).isEmpty());
  }
}

// A disk with no free block, or a file-size limit below the new bytes: the
// file keeps its old bytes (a new one is not made) and the error tells the
// system's reason, whichever writer replaces it.
TEST_F(ReplaceFileWholeTest, AWriteTheDiskCannotTakeKeepsTheOldBytes) {
  struct TWriter {
    const char* Name;
    std::function<void(const QString&, const QByteArray&)> Write;
  };
  // Three writers share the same expectations: plain replacement, WriteToFile, and an INI saved
  // through UpdateFile.
  const TWriter writers[] = {
      {"ReplaceFileWhole", ReplaceFileWhole},
      {"WriteToFile", [](const QString& File, const QByteArray& Bytes) { WriteToFile(File, Bytes); }},
      {"TMemIniFile::UpdateFile",
       [](const QString& File, const QByteArray& Bytes) {
         TMemIniFile ini(File);
         // fromLatin1 maps each byte to one character, so the INI value is as long as the bytes.
         ini.WriteString("S", "Valor", QString::fromLatin1(Bytes));
         ini.UpdateFile();
       }},
  };
  const QByteArray old = "[S]\r\nValor=old\r\n";
  // 8192 bytes exceed both the 4096-byte size limit and the free space left on the full disk.
  const QByteArray longer = QByteArray(8192, 'n');

  for (const TWriter& writer : writers) {
    SCOPED_TRACE(writer.Name);
    const QString folder = path(writer.Name);
    const QString file = folder + "/kept.ini";
    const QString fresh = folder + "/fresh.ini";
    // Each write must raise an EFileWriteError whose message carries the file name and the
    // system's reason.
    const auto expectRefused = [&](const QString& File, const QString& Reason) {
      try {
        writer.Write(File, longer);
        ADD_FAILURE() << "no exception for " << File.toStdString();
      } catch (const EFileWriteError& e) {
        EXPECT_EQ(e.Message(), "Erro ao gravar o arquivo: " + File + " (" + Reason + ")");
      }
    };

    {
      SCOPED_TRACE("file-size limit");
      ASSERT_TRUE(QDir().mkpath(folder));
      WriteFileBytes(file, old);
      {
        // The limit is scoped to this block so the writes and reads after it are not capped.
        const FileSizeLimit limit(4096);
        expectRefused(file, "File too large");
        expectRefused(fresh, "File too large");
      }
      EXPECT_EQ(ReadFileBytes(file), old);
      EXPECT_EQ(filesIn(folder), QStringList{"kept.ini"});
    }

    SCOPED_TRACE("disk with no free block");
    // A 64 KiB disk for this writer's folder; if it cannot be set up the case is skipped with a
    // note, not failed.
    TinyDisk disk(folder, 64 * 1024);
    if (!disk.Error().isEmpty()) {
      std::cerr << "Skipped the full disk: " << disk.Error().toStdString() << std::endl;
      continue;
    }
    WriteFileBytes(file, old);
    // LeaveFree(0) fills the disk; the filler shows up as the "enchimento" entry listed below.
    ASSERT_TRUE(disk.LeaveFree(0));
    expectRefused(file, "No space left on device");
    expectRefused(fresh, "No space left on device");
    EXPECT_EQ(ReadFileBytes(file), old);
    EXPECT_EQ(filesIn(folder), QStringList({"enchimento", "kept.ini"}));
  }
}

TEST_F(ReplaceFileWholeTest, WriteToFileMakesFoldersOnlyWhenAskedAndKeepsAFileForNoBytes) {
  const QString name = path("a/b/out.txt");
  try {
    WriteToFile(name, "x");
    FAIL() << "no exception";
  } catch (const EFileWriteError& e) {
    // The missing folder raises an EFileWriteError that carries the system's reason.
    EXPECT_EQ(e.Reason(), "No such file or directory");
  }
  EXPECT_FALSE(QDir(path("a")).exists());
  WriteToFile(name, "x", true);
  EXPECT_EQ(ReadFileBytes(name), "x");
  // Empty bytes leave the existing content.
  WriteToFile(name, "");
  EXPECT_EQ(ReadFileBytes(name), "x");
  EXPECT_NO_THROW(WriteToFile("", "x"));
}

// ---------------------------------------------------------------------------
// Log lines

TEST(TranslateControlChars, NamesControlBytes) {
  // Named control bytes print as a bracketed name; other control bytes, and bytes from 127 up,
  // print their decimal value; printable ASCII is copied. The second row gives its length because
  // it starts with NUL.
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
  // The default translates control bytes, while false writes them raw; both lines end with CRLF.
  WriteLogLine(name, "\x02" "A\x0D");
  WriteLogLine(name, "raw\x01", false);
  EXPECT_EQ(ReadFileBytes(name), "[STX]A[CR]\r\nraw\x01\r\n");
}

TEST_F(WriteLogLineTest, NeverRaises) {
  // Logging failures are swallowed: an empty name, a missing folder (which is not created) and a
  // full device.
  EXPECT_NO_THROW(WriteLogLine("", "x"));
  EXPECT_NO_THROW(WriteLogLine(path("missing/log.txt"), "x"));
  EXPECT_FALSE(QDir(path("missing")).exists());
  EXPECT_NO_THROW(WriteLogLine("/dev/full", "x"));
}

// ---------------------------------------------------------------------------
// INI from a file or from INI text

TEST(IniTextTests, ClassifyTexts) {
  const QString longName(255, u'a');
  // Text with '=' and bracket characters counts as INI text in any order, while "[S]" alone reads
  // as a file name. A '<' or '>' anywhere is flagged. A file name must be non-empty and shorter
  // than 255 characters, so 254 passes and 255 does not.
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
  // The raw string keeps \x0D, \x0A and \xE9 as escape text that the reader turns into line breaks
  // and é, and the real CR and LF that follow also break lines. Section and key lookups ignore
  // case, and spaces around '=' are trimmed.
  IniFromFileOrText(R"([Geral]\x0D\x0ANome=Caf\xE9\x0AOutro = 2)" "\r[Fim]\nX=1", ini);
  EXPECT_EQ(ini.ReadString("geral", "nome", ""), QString::fromUtf8("Café"));
  EXPECT_EQ(ini.ReadInteger("GERAL", "Outro", 0), 2);
  EXPECT_EQ(ini.ReadString("Fim", "X", ""), "1");
}

TEST_F(IniFromFileOrTextTest, ReadsAFileInUtf8WithBomOrWindows1252) {
  const QString utf8 = path("utf8.ini");
  // The same text saved as UTF-8 with a byte-order mark and as single-byte Windows-1252 must read
  // as the same value.
  WriteFileBytes(utf8, "\xEF\xBB\xBF[S]\r\nK=A\xC3\xA7\xC3\xA3o\r\n");
  const QString ansi = path("ansi.ini");
  WriteFileBytes(ansi, "[S]\r\nK=A\xE7\xE3o\r\n");
  for (const QString& name : {utf8, ansi}) {
    SCOPED_TRACE(name.toStdString());
    TMemIniFile ini;
    IniFromFileOrText(name, ini);
    EXPECT_EQ(ini.ReadString("S", "K", ""), QString::fromUtf8("Ação"));
    // Loading from a file copies its content only and does not tie the INI to that file name.
    EXPECT_EQ(ini.FileName(), "");
  }
}

TEST_F(IniFromFileOrTextTest, RefusesWithTheSystemMessagesAndKeepsTheIni) {
  const QString missing = path("missing.ini");
  // Each refusal raises, and the value written beforehand survives, so a failed load leaves the
  // INI as it was. Angle brackets, empty text and a 255-character name are refused as invalid INI
  // text, while a missing file or a folder is reported as not found.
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
