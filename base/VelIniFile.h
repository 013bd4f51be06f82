// An INI file held in memory: sections of "Name=Value" lines, looked up
// without regard to case. Loaded from lines or a file, written back on
// request (Windows-1252, CR LF).
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class TMemIniFile {
public:
  TMemIniFile() = default;

  // Loads the file when it exists (in the encoding its byte-order mark
  // names, otherwise Windows-1252); UpdateFile writes back to it.
  explicit TMemIniFile(const QString& FileName);

  const QString& FileName() const { return FFileName; }

  // Replaces the content with these lines. Lines are trimmed; "[Name]" opens
  // a section (a name seen before continues that section); a line starting
  // with ";", a blank line, a line without "=" and a line before the first
  // section are skipped. Name and value are trimmed around the first "=".
  // When a name stands twice in a section, reads see the first.
  void SetStrings(const QStringList& Lines);

  // SetStrings of the lines of a text, split at CR LF, LF or CR.
  void SetText(const QString& Text);

  // TextOfBytes of the file's bytes. Raises Exception when the file cannot
  // be read.
  static QString LoadFileText(const QString& FileName);

  // The text of the bytes of an INI or tag file: UTF-8, UTF-16 LE or UTF-16
  // BE when they start with that byte-order mark (which is dropped),
  // otherwise Windows-1252. UpdateFile writes Windows-1252, without a mark.
  static QString TextOfBytes(const QByteArray& Bytes);

  // The content as lines: "[Section]", then its "Name=Value" lines, a blank
  // line between sections.
  QStringList GetStrings() const;

  void Clear();

  bool SectionExists(const QString& Section) const;
  bool ValueExists(const QString& Section, const QString& Name) const;

  QString ReadString(const QString& Section, const QString& Name, const QString& Default) const;
  // Decimal, or hexadecimal with "0x" or "$"; Default when not a number.
  int ReadInteger(const QString& Section, const QString& Name, int Default) const;
  // A number other than 0 is true; Default when not a number.
  bool ReadBool(const QString& Section, const QString& Name, bool Default) const;
  // ParseDecimal of the value; Default when it is not a number.
  double ReadFloat(const QString& Section, const QString& Name, double Default) const;

  void WriteString(const QString& Section, const QString& Name, const QString& Value);
  void WriteInteger(const QString& Section, const QString& Name, int Value);
  void WriteBool(const QString& Section, const QString& Name, bool Value);
  // Written with "." as the decimal separator, in the shortest form that
  // reads back the same value, without an exponent.
  void WriteFloat(const QString& Section, const QString& Name, double Value);

  // Section names in file order.
  QStringList ReadSections() const;
  // Names of one section, in order.
  QStringList ReadSection(const QString& Section) const;
  // "Name=Value" lines of one section, in order.
  QStringList ReadSectionValues(const QString& Section) const;

  void EraseSection(const QString& Section);
  void DeleteKey(const QString& Section, const QString& Name);

  // Replaces FileName with the content (Windows-1252, CR LF), whole or not at
  // all (ReplaceFileWhole). Raises EFileWriteError with the system's reason
  // when the file cannot be written, and leaves it as it was; nothing when
  // there is no file name.
  void UpdateFile() const;

private:
  struct TValue {
    QString Name;
    QString Value;
  };
  struct TSection {
    QString Name;
    std::vector<TValue> Values;
  };

  const TSection* findSection(const QString& Section) const;
  TSection* findSection(const QString& Section);
  TSection& sectionFor(const QString& Section);
  const TValue* findValue(const QString& Section, const QString& Name) const;

  QString FFileName;
  std::vector<TSection> FSections;
};
