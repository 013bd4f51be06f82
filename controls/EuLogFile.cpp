#include "EuLogFile.h"

#include "VelUtilCompatibilidade.h"
#include "VelUtilDateTime.h"
#include "VelUtilFilesIO.h"
#include "VelUtilStrings.h"

#include <memory>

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
  const QByteArray bytes = TextToCodePage(text, CP_ACP);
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
