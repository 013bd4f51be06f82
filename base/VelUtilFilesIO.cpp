#include "VelUtilFilesIO.h"

#include "VelBase.h"
#include "VelIniFile.h"
#include "VelUtilBase.h"
#include "VelUtilCompatibilidade.h"
#include "VelUtilDateTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cerrno>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------------------
// File lists

// Splits a mask into its folder part (with the trailing "/", empty when the
// mask has none) and its file part (the wildcard pattern).
void splitMask(const QString& Mask, QString& Folder, QString& Pattern) {
  const qsizetype slash = Mask.lastIndexOf(u'/');
  Folder = Mask.left(slash + 1);
  Pattern = Mask.mid(slash + 1);
}

// The entries (files and folders, hidden ones too, without "." and "..")
// that match the mask, in the order the file system lists them.
QFileInfoList matchingEntries(const QString& Mask) {
  QString folder;
  QString pattern;
  splitMask(Mask, folder, pattern);
  if (pattern.isEmpty())
    return {};
  QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
  dir.setNameFilters({pattern});
  dir.setFilter(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  dir.setSorting(QDir::Unsorted);
  return dir.entryInfoList();
}

// ---------------------------------------------------------------------------
// Errors of file writes

// Raises "Action: Name (reason)"; without an error code, "Action: Name".
[[noreturn]] void raiseFileError(const QString& Action, const QString& Name, int Error = 0) {
  if (Error == 0)
    throw Exception(QStringLiteral("%1: %2").arg(Action, Name));
  throw Exception(QStringLiteral("%1: %2 (%3)").arg(Action, Name, qt_error_string(Error)));
}

// Raises EFileWriteError with the reason of the system's error code.
[[noreturn]] void raiseWriteError(const QString& Name, int Error) {
  throw EFileWriteError(Name, qt_error_string(Error));
}

// Writes every byte, resuming after interruptions and partial writes.
void writeAll(int Fd, const QByteArray& Bytes, const QString& FileName) {
  const char* data = Bytes.constData();
  qsizetype left = Bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(Fd, data, static_cast<size_t>(left));
    if (written < 0) {
      if (errno == EINTR)
        continue;
      raiseWriteError(FileName, errno);
    }
    data += written;
    left -= written;
  }
}

// Creates the missing folders of the file Info names.
void createFoldersOf(const QFileInfo& Info) {
  const QString folder = Info.path();
  if (!folder.isEmpty() && !QDir(folder).exists() && !QDir().mkpath(folder))
    raiseFileError(QStringLiteral("Erro ao criar o diretório"), folder);
}

// Closes the descriptor on every path out of AppendToTextFile; the lock
// taken on it goes with it.
class TFileDescriptor {
public:
  explicit TFileDescriptor(int Fd) : FFd(Fd) {}
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  ~TFileDescriptor() {
    if (FFd >= 0)
      ::close(FFd);
  }

  int Get() const { return FFd; }

  // Takes Fd in place of the descriptor held, which is closed.
  void Reset(int Fd) {
    if (FFd >= 0)
      ::close(FFd);
    FFd = Fd;
  }

  // Closes now and reports the result (a delayed write error shows here).
  int Close() {
    const int result = ::close(FFd);
    FFd = -1;
    return result;
  }

private:
  int FFd;
};

// ---------------------------------------------------------------------------
// Whole-file replacement

// How many links a replaced file's name is followed through to the file.
constexpr int MaxLinksFollowed = 128;
// How many names a temporary file tries before its creation fails.
constexpr int TemporaryNameAttempts = 100;

// The file a replacement writes: Name, or what its symbolic links lead to
// (a link whose target is missing leads to that name); Name itself when the
// links go round in a loop.
QString fileBehindLinks(const QString& Name) {
  QFileInfo file(Name);
  for (int followed = 0; followed < MaxLinksFollowed; ++followed) {
    if (!file.isSymLink())
      return file.filePath();
    file.setFile(file.symLinkTarget());
  }
  return Name;
}

// Creates a new file of the name FinalName + "." + a random suffix, with
// Mode (less the umask), and puts its name into TemporaryName; raises
// EFileWriteError for Name when no such file can be made.
int createTemporaryFile(const QByteArray& FinalName, mode_t Mode, const QString& Name,
                        QByteArray& TemporaryName) {
  for (int attempt = 1;; ++attempt) {
    TemporaryName =
        FinalName + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
    const int fd =
        ::open(TemporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Mode);
    if (fd >= 0)
      return fd;
    if (errno != EEXIST || attempt == TemporaryNameAttempts)
      raiseWriteError(Name, errno);
  }
}

// ---------------------------------------------------------------------------
// Readable names of control bytes

struct TControlCharName {
  quint8 Byte;
  const char* Name;
};

constexpr TControlCharName ControlCharNames[] = {
    {0x00, "[NUL]"}, {0x01, "[SOH]"}, {0x02, "[STX]"}, {0x03, "[ETX]"},
    {0x05, "[ENQ]"}, {0x06, "[ACK]"}, {0x08, "[BS]"},  {0x09, "[TAB]"},
    {0x0A, "[LF]"},  {0x0C, "[FF]"},  {0x0D, "[CR]"},  {0x11, "[WAK]"},
    {0x15, "[NAK]"}, {0x1B, "[ESC]"}, {0x1C, "[FS]"},  {0x1D, "[GS]"},
};

// The named bytes of the table above, indexed by byte value (nullptr for a
// byte without a name).
constexpr std::array<const char*, 256> ControlCharNameByByte = [] {
  std::array<const char*, 256> names{};
  for (const TControlCharName& entry : ControlCharNames)
    names[entry.Byte] = entry.Name;
  return names;
}();

// ---------------------------------------------------------------------------
// File version text

// The longest version text behind the marker: four numbers of at most five
// digits (each a 16-bit value), three dots, and the byte that ends it.
constexpr qsizetype MaxVersionDigits = 5;
constexpr qsizetype MaxVersionTail = 4 * MaxVersionDigits + 3 + 1;
constexpr qsizetype VersionChunkSize = 64 * 1024;

// Reads "N.N.N.N" at the start of Data: four runs of 1 to 5 digits, each at
// most 65535, the last one ended by a non-digit or the end of Data. Returns
// the numbers without leading zeros, empty when Data does not start so.
QString parseVersionNumbers(QByteArrayView Data) {
  QStringList numbers;
  qsizetype pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= Data.size() || Data[pos] != '.')
        return {};
      ++pos;
    }
    const qsizetype start = pos;
    uint value = 0;
    while (pos < Data.size() && Data[pos] >= '0' && Data[pos] <= '9' &&
           pos - start < MaxVersionDigits) {
      value = value * 10 + static_cast<uint>(Data[pos] - '0');
      ++pos;
    }
    const bool moreDigits = pos < Data.size() && Data[pos] >= '0' && Data[pos] <= '9';
    if (pos == start || moreDigits || value > 0xFFFF)
      return {};
    numbers.append(QString::number(value));
  }
  return numbers.join(u'.');
}

} // namespace

QString ProgramFolder() {
  const QString home = qEnvironmentVariable("VELORIM_PRINTER_HOME");
  if (!home.isEmpty())
    return home.endsWith(u'/') ? home : home + u'/';
  return QDir::homePath() + QStringLiteral("/.local/share/Velorim/Printer/");
}

QString WithTrailingBackslash(const QString& Path) {
  const QString path = Path.trimmed();
  if (path.isEmpty() || path.endsWith(u'/'))
    return path;
  return path + u'/';
}

void FindFilesList(const QString& Mask, QStringList& Target, bool WithFolder, int SortBy,
                   int Order) {
  Target.clear();
  QString folder;
  QString pattern;
  splitMask(Mask, folder, pattern);
  const QString prefix = WithFolder ? folder : QString();

  QStringList entries;
  for (const QFileInfo& info : matchingEntries(Mask)) {
    QString entry = prefix + info.fileName();
    if (SortBy == fsDate)
      entry = DateTimeToCompactText(QDateTimeToDateTime(info.lastModified())) + u'|' + entry;
    entries.append(entry);
  }

  if (SortBy == fsNone) {
    Target = entries;
    return;
  }

  std::stable_sort(entries.begin(), entries.end(), [](const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
  });
  for (QString entry : entries) {
    if (SortBy == fsDate)
      entry = entry.mid(entry.indexOf(u'|') + 1);
    if (Order == foDescending)
      Target.prepend(entry);
    else
      Target.append(entry);
  }
}

bool AnyFileMatches(const QString& Mask) {
  return !matchingEntries(Mask).isEmpty();
}

bool GetLibraryFunction(const QString& LibraryName, const QString& FunctionName, void*& Address) {
  Address = nullptr;
  // An empty name would make dlopen return the program itself.
  if (LibraryName.isEmpty() || FunctionName.isEmpty())
    return false;

  void* handle = ::dlopen(QFile::encodeName(LibraryName).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle)
    return false;
  Address = ::dlsym(handle, FunctionName.toUtf8().constData());
  return Address != nullptr;
}

bool UnloadLibraryByName(const QString& LibraryName) {
  if (LibraryName.isEmpty())
    return true;

  const QByteArray name = QFile::encodeName(LibraryName);
  void* handle = ::dlopen(name.constData(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle)
    return true;
  // Asking whether it is loaded took a load of its own: give that back, then
  // release the load the caller asked for.
  ::dlclose(handle);
  return ::dlclose(handle) == 0;
}

Exception FileOpenError(const QString& FileName, const QString& Reason) {
  return Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, Reason));
}

QString ErrorCodeHex(int ErrorCode) {
  const int code = ErrorCode == 0 ? errno : ErrorCode;
  return QStringLiteral("%1").arg(static_cast<quint32>(code), 8, 16, QLatin1Char('0')).toUpper();
}

QString FileVersionText(const QString& FileName) {
  QFile file(FileName);
  if (FileName.isEmpty() || !file.open(QIODevice::ReadOnly))
    return {};

  const QByteArrayView marker(FileVersionMarker);
  const qsizetype window = marker.size() + MaxVersionTail;
  QByteArray buffer;
  bool atEnd = false;
  while (!atEnd) {
    const QByteArray chunk = file.read(VersionChunkSize);
    if (chunk.isEmpty() && !file.atEnd())
      return {};
    atEnd = file.atEnd() || chunk.isEmpty();
    buffer += chunk;

    // A marker whose version text may run past the buffer waits for the next
    // chunk, unless the file ends here.
    qsizetype pos = buffer.indexOf(marker);
    while (pos >= 0 && (atEnd || pos + window <= buffer.size())) {
      const QByteArrayView tail = QByteArrayView(buffer).sliced(pos + marker.size());
      const QString version = parseVersionNumbers(tail);
      if (!version.isEmpty())
        return version;
      pos = buffer.indexOf(marker, pos + 1);
    }
    // Keep the bytes that may still hold the start of an unchecked marker.
    buffer = buffer.right(window - 1);
  }
  return {};
}

void AppendToTextFile(const QString& FileName, const QByteArray& Bytes, bool Append,
                      bool AddLineBreak, bool CreateFolders) {
  if (FileName.isEmpty())
    return;
  const QFileInfo info(FileName);
  const bool exists = info.exists();
  if (exists && Bytes.isEmpty())
    return;

  if (!exists && CreateFolders)
    createFoldersOf(info);

  // Appending to a file that is not there yet is the same as creating it, so
  // an append never truncates: two writers that both find the file missing
  // cannot wipe each other's lines.
  const QByteArray name = QFile::encodeName(FileName);
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (Append ? O_APPEND : 0);
  TFileDescriptor fd(::open(name.constData(), flags, 0666));
  if (fd.Get() < 0)
    raiseFileError(QStringLiteral("Erro ao abrir o arquivo"), FileName, errno);

  // Other writers wait for their turn rather than fail, so no line is lost;
  // readers are not held up.
  while (::flock(fd.Get(), LOCK_EX) != 0) {
    if (errno != EINTR)
      raiseFileError(QStringLiteral("Erro ao bloquear o arquivo"), FileName, errno);
  }

  struct stat status {};
  if (::fstat(fd.Get(), &status) != 0)
    raiseFileError(QStringLiteral("Erro ao abrir o arquivo"), FileName, errno);
  const bool regular = S_ISREG(status.st_mode);
  if (!Append && regular && ::ftruncate(fd.Get(), 0) != 0)
    raiseWriteError(FileName, errno);

  QByteArray data = Bytes;
  if (AddLineBreak)
    data += "\r\n";
  try {
    writeAll(fd.Get(), data, FileName);
  } catch (...) {
    // A write cut short (a full disk) is taken back while the turn is ours,
    // so that the file ends where the last whole write ended and the next
    // one never continues a fragment. Should that fail too, the write's
    // own error is the one to tell.
    if (regular)
      (void)::ftruncate(fd.Get(), Append ? status.st_size : 0);
    throw;
  }
  if (fd.Close() != 0)
    raiseWriteError(FileName, errno);
}

EFileWriteError::EFileWriteError(const QString& FileName, const QString& Reason)
    : Exception(QStringLiteral("Erro ao gravar o arquivo: %1 (%2)").arg(FileName, Reason)),
      FFileName(FileName), FReason(Reason) {}

void ReplaceFileWhole(const QString& FileName, const QByteArray& Bytes) {
  const QByteArray finalName = QFile::encodeName(fileBehindLinks(FileName));

  // A file the caller may not write is not replaced either, though its
  // folder would let the rename through.
  struct stat current {};
  const bool replaces = ::stat(finalName.constData(), &current) == 0;
  if (replaces && ::access(finalName.constData(), W_OK) != 0)
    raiseWriteError(FileName, errno);

  // The new file that takes an existing one's place is readable by no one
  // else while it is written, and gets that file's permission bits before
  // the rename.
  QByteArray temporaryName;
  TFileDescriptor fd(
      createTemporaryFile(finalName, replaces ? 0600 : 0666, FileName, temporaryName));
  try {
    if (replaces && ::fchmod(fd.Get(), current.st_mode & 0777) != 0)
      raiseWriteError(FileName, errno);
    // The bytes must be on the disk before the name points at them: a disk
    // that cannot take them fails here, at the latest at the flush or the
    // close, while the old file still stands.
    writeAll(fd.Get(), Bytes, FileName);
    if (::fsync(fd.Get()) != 0)
      raiseWriteError(FileName, errno);
    if (fd.Close() != 0)
      raiseWriteError(FileName, errno);
    if (::rename(temporaryName.constData(), finalName.constData()) != 0)
      raiseWriteError(FileName, errno);
  } catch (...) {
    fd.Reset(-1);
    ::unlink(temporaryName.constData());
    throw;
  }
}

void WriteToFile(const QString& FileName, const QByteArray& Bytes, bool CreateFolders) {
  if (FileName.isEmpty())
    return;
  const QFileInfo info(FileName);
  if (info.exists()) {
    if (Bytes.isEmpty())
      return;
  } else if (CreateFolders) {
    createFoldersOf(info);
  }
  ReplaceFileWhole(FileName, Bytes);
}

void WriteLogLine(const QString& FileName, const QByteArray& Line, bool Translate) {
  if (FileName.isEmpty())
    return;
  try {
    const QByteArray bytes = Translate ? TranslateControlChars(Line).toLatin1() : Line;
    AppendToTextFile(FileName, bytes, true, true, false);
  } catch (...) {
    // A log line that cannot be written is dropped; logging never fails.
  }
}

QString TranslateControlChars(const QByteArray& Bytes) {
  QString result;
  result.reserve(Bytes.size());
  for (const char c : Bytes) {
    const auto byte = static_cast<quint8>(c);
    if (const char* name = ControlCharNameByByte[byte])
      result += QLatin1StringView(name);
    else if (byte >= 0x20 && byte <= 0x7E)
      result += QLatin1Char(c);
    else
      result += QStringLiteral("[%1]").arg(byte);
  }
  return result;
}

bool LooksLikeIniText(const QString& Text) {
  return Text.contains(u'[') && Text.contains(u']') && Text.contains(u'=');
}

bool ContainsAngleBrackets(const QString& Text) {
  return Text.contains(u'<') && Text.contains(u'>');
}

bool LooksLikeFileName(const QString& Text) {
  return !Text.isEmpty() && !ContainsAngleBrackets(Text) && !LooksLikeIniText(Text) &&
         Text.size() < 255;
}

void IniFromFileOrText(const QString& FileNameOrIniText, TMemIniFile& Ini) {
  if (LooksLikeIniText(FileNameOrIniText)) {
    Ini.SetText(CodePageToText(EscapedTextToBytes(FileNameOrIniText), CP_WINDOWS1252));
    return;
  }
  if (!LooksLikeFileName(FileNameOrIniText))
    throw Exception(QStringLiteral("String INI informada não é válida."));
  if (!QFileInfo(FileNameOrIniText).isFile())
    throw Exception(QStringLiteral("Arquivo: %1 não encontrado.").arg(FileNameOrIniText));
  Ini.SetText(TMemIniFile::LoadFileText(FileNameOrIniText));
}
