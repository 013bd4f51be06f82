#include "EuLogFile.h"

#include "VelUtilCompatibilidade.h"
#include "VelUtilDateTime.h"
#include "VelUtilFilesIO.h"
#include "VelUtilStrings.h"

#include <QFile>

#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Removes blanks and control characters at both ends.
QString trimControls(const QString& Text) {
  qsizetype first = 0;
  qsizetype last = Text.size();
  while (first < last && Text[first].unicode() <= u' ')
    ++first;
  while (last > first && Text[last - 1].unicode() <= u' ')
    --last;
  return Text.mid(first, last - first);
}

void addLine(const QString& Line, QStringList& List) {
  const QString trimmed = trimControls(Line);
  if (!trimmed.isEmpty())
    List << trimmed;
}

// The writers of this process take turns from the look at a file's end to
// the end of their append, so that none finds the end another is about to
// change (a reader may see a write in progress in part). Writers in other
// processes take turns only for the append itself.
std::mutex AppendTurn;

// What ends the last line of the file FileName when a message was cut in it
// and could not be taken back (the disk failed, or the file may only be
// appended to): CR LF, or LF after a CR. Empty when the file ends with a
// whole line, is empty, missing, or no regular file, or cannot be read.
QByteArray missingLineEnd(const QString& FileName) {
  const QByteArray name = QFile::encodeName(FileName);
  struct stat status {};
  if (::stat(name.constData(), &status) != 0 || !S_ISREG(status.st_mode))
    return {};
  const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return {};
  char last = '\n';
  if (::fstat(fd, &status) == 0 && status.st_size > 0)
    (void)::pread(fd, &last, 1, status.st_size - 1);
  ::close(fd);
  if (last == '\n')
    return {};
  return last == '\r' ? QByteArrayLiteral("\n") : QByteArrayLiteral("\r\n");
}

} // namespace

TEuLogFile::TEuLogFile(QObject* AOwner) : QObject(AOwner) {}

qint64 TEuLogFile::Write(const QString& Msg) {
  QStringList lines;
  SplitMessageLines(Msg, lines);

  const TFormatSettings settings = FormatSettings();
  QString stamp = FormatDateTime(QString::fromLatin1(LogTimeStampFormat), Now(), settings);
  QString text;
  for (const QString& line : lines) {
    text += stamp + u' ' + line + QStringLiteral("\r\n");
    stamp = StringOfBlanks(static_cast<int>(stamp.size()));
  }
  QByteArray bytes = TextToCodePage(text, CP_ACP);
  const std::lock_guard<std::mutex> turn(AppendTurn);
  if (!bytes.isEmpty())
    bytes.prepend(missingLineEnd(FFileName));
  AppendToTextFile(FFileName, bytes, true, false, false);
  return bytes.size();
}

qint64 TEuLogFile::ClassWrite(const QString& FileName, const QString& Msg) {
  const auto log = std::make_unique<TEuLogFile>();
  log->SetFileName(FileName);
  return log->Write(Msg);
}

void SplitMessageLines(const QString& Text, QStringList& List) {
  qsizetype start = 0;
  for (qsizetype i = 0; i < Text.size(); ++i) {
    if (Text[i] == u'\r' || Text[i] == u'\n') {
      addLine(Text.mid(start, i - start), List);
      start = i + 1;
    }
  }
  addLine(Text.mid(start), List);
}

qint64 LogLineBreakBytes() {
  const QString stamp =
      FormatDateTime(QString::fromLatin1(LogTimeStampFormat), Now(), FormatSettings());
  return TextToCodePage(stamp, CP_ACP).size() + 3;
}

QString StringOfBlanks(int Count) {
  return Blanks(Count);
}
