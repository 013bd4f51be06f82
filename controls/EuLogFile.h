// The log file component: appends messages to a text file, one line per line
// of the message, each under a time stamp.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Pattern of the time stamp; "/" and ":" are the locale's date and time
// separators.
inline constexpr char LogTimeStampFormat[] = "dd/mm/yyyy hh:nn:ss";

// Writes messages to the file FileName. Writers of one file take turns (in
// this process and across processes), so concurrent messages never mix.
class TEuLogFile : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
public:
  explicit TEuLogFile(QObject* AOwner = nullptr);

  // The file Write appends to; default empty.
  QString FileName() const { return FFileName; }
  void SetFileName(const QString& Value) { FFileName = Value; }

  // Appends Msg: its non-empty lines (SplitMessageLines), the first after
  // the current time stamp and a blank, each further one after as many
  // blanks as the stamp is long and a blank; Windows-1252, CR LF. The file
  // is created when missing, also when Msg holds no line. Returns the
  // bytes appended. Raises Exception when the file cannot be opened or
  // written; a message that could be written only in part (a full disk) is
  // taken back whole, so that the file holds whole lines only and the next
  // message, once there is room, starts a line of its own. Should the
  // take-back fail too (a failing disk, a file that may only be appended
  // to), the part written stays, and the next message is written after a
  // line break that ends it (counted in the bytes returned): the part
  // stands as a line of its own, and every message still starts a line.
  qint64 Write(const QString& Msg);

  // Write with a temporary component for FileName.
  static qint64 ClassWrite(const QString& FileName, const QString& Msg);

private:
  QString FFileName;
};

// Cuts Text into lines at every CR and LF, trims each line (blanks and
// control characters at both ends) and appends the non-empty ones to List.
void SplitMessageLines(const QString& Text, QStringList& List);

// The most a line break inside a message adds to the file: the end of its
// line (CR LF), then the blanks under the stamp of now and the blank after
// them. Every other character of a message writes one byte at most.
qint64 LogLineBreakBytes();

// A text of Count blanks; empty for 0 or less.
QString StringOfBlanks(int Count);
