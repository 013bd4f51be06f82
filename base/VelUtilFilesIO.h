// Paths, file lists, run-time library loading, file version texts, appending
// to text and log files, and loading an INI from a file or from INI text.
#pragma once

#include "VelBase.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class TMemIniFile;

// The program's folder, ending in "/": $VELORIM_PRINTER_HOME when set, else
// ~/.local/share/Velorim/Printer/. Daily logs and the files that replace the
// built-in tables live there. The folder is not created here.
QString ProgramFolder();

// The trimmed path ending in the path delimiter ("/" is appended when it does
// not already end in one); an empty or blank path gives an empty text.
QString WithTrailingBackslash(const QString& Path);

// Sort keys of FindFilesList.
inline constexpr int fsNone = 0;
inline constexpr int fsDate = 1;
inline constexpr int fsName = 2;
inline constexpr int foDescending = 2;

// Fills Target with the entries (files and folders, without "." and "..")
// that match Mask ("folder/*.txt"), with the mask's folder in front when
// WithFolder. SortBy fsDate sorts by modification time, any other non-zero
// value by name (case-insensitive); Order foDescending reverses the order.
void FindFilesList(const QString& Mask, QStringList& Target, bool WithFolder = true,
                   int SortBy = fsNone, int Order = 1);

// True when Mask matches at least one entry other than "." and "..".
bool AnyFileMatches(const QString& Mask);

// Loads a shared library (each call adds one load) and looks a function up;
// false, with Address nullptr, when either step fails.
bool GetLibraryFunction(const QString& LibraryName, const QString& FunctionName, void*& Address);

// Releases one load of a library that is loaded; true when that succeeded, or
// when the name is empty or the library is not loaded.
bool UnloadLibraryByName(const QString& LibraryName);

// The error of a file that exists but cannot be opened or read, with the
// system's reason: Exception "Cannot open file "<name>". <reason>".
Exception FileOpenError(const QString& FileName, const QString& Reason);

// The error code as 8 upper-case hexadecimal digits; 0 means the calling
// thread's last error (errno).
QString ErrorCodeHex(int ErrorCode = 0);

// Marker in front of the file version that a program built by this project
// carries in its file ("VELORIM-FILE-VERSION:1.0.0.1").
inline constexpr char FileVersionMarker[] = "VELORIM-FILE-VERSION:";

// The four numbers "major.minor.release.build" of the version a program file
// carries; empty when the file carries none or cannot be read.
QString FileVersionText(const QString& FileName);

// The error of a file that could not be written: Message() is "Erro ao
// gravar o arquivo: <name> (<reason>)", Reason() the system's text alone
// ("No space left on device", "File too large"), for callers that tell the
// failure in words of their own.
class EFileWriteError : public Exception {
public:
  EFileWriteError(const QString& FileName, const QString& Reason);
  const QString& FileName() const noexcept { return FFileName; }
  const QString& Reason() const noexcept { return FReason; }

private:
  QString FFileName;
  QString FReason;
};

// Writes the bytes (and CR LF when AddLineBreak) at the end of the file when
// Append and the file exists, else into a new or emptied file. Nothing for an
// empty file name, nor for empty bytes when the file exists. CreateFolders
// creates the missing folders of a new file. Writers of one file take turns.
// Raises Exception when the folder or file cannot be written; bytes that were
// only partly written (a full disk) are then taken back, so that a regular
// file ends as it did before the call (an emptied file stays empty).
void AppendToTextFile(const QString& FileName, const QByteArray& Bytes, bool Append = true,
                      bool AddLineBreak = true, bool CreateFolders = false);

// Replaces the file with Bytes whole, or leaves it exactly as it was. The
// bytes go to a new file beside it (its name followed by "." and a random
// suffix), every write checked, flushed to the disk and closed, and that
// file is then renamed over FileName: a reader finds the old bytes or the
// new ones, never part of them, and a full disk, a file-size limit or an
// I/O error never leaves an empty or cut file. A symbolic link keeps
// pointing where it did, its target is replaced. The new file has the
// permission bits of the one it replaces, a new one 0666 less the umask; a
// file the caller may not write is not replaced. The folder must exist. Raises EFileWriteError with the system's reason
// when a step fails; the temporary file is removed then.
void ReplaceFileWhole(const QString& FileName, const QByteArray& Bytes);

// ReplaceFileWhole, after creating the missing folders when CreateFolders
// (Exception "Erro ao criar o diretório: <folder>" when they cannot be).
// Nothing for an empty file name, nor for empty bytes when the file exists.
void WriteToFile(const QString& FileName, const QByteArray& Bytes, bool CreateFolders = false);

// Appends the line with CR LF (through TranslateControlChars when Translate);
// nothing for an empty file name; never raises (the line is lost when the
// file cannot be written).
void WriteLogLine(const QString& FileName, const QByteArray& Line, bool Translate = true);

// Readable text of a byte string: control bytes as "[STX]", "[CR]", ...,
// 20-7E as themselves, any other byte as "[" + its decimal value + "]".
QString TranslateControlChars(const QByteArray& Bytes);

// True when the text holds "[", "]" and "=".
bool LooksLikeIniText(const QString& Text);

// True when the text holds "<" and ">".
bool ContainsAngleBrackets(const QString& Text);

// Non-empty, no angle brackets, not INI text and shorter than 255 characters.
bool LooksLikeFileName(const QString& Text);

// Loads Ini from INI text (with "\xHH" escapes turned into bytes) or from the
// file of that name. Raises Exception "String INI informada não é válida."
// for a text that is neither, and "Arquivo: NAME não encontrado." for a
// missing file; Ini is then unchanged.
void IniFromFileOrText(const QString& FileNameOrIniText, TMemIniFile& Ini);
