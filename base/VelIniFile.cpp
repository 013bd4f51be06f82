/*
 * Implements the in-memory INI store: sections are kept in a vector in file order, each with a
 * vector of name/value pairs, and every lookup is a linear, case-insensitive scan through
 * findNamed. Text comes in through LoadFileText and TextOfBytes, is split into lines by SetText
 * and parsed by SetStrings. The typed reads all go through ReadString, and the typed writes
 * through WriteString, which creates the section and the key when they are missing. UpdateFile
 * writes the lines of GetStrings back out.
 */
#include "VelIniFile.h"

#include "VelBase.h"
#include "VelUtilCompatibilidade.h"
#include "VelUtilFilesIO.h"
#include "VelUtilMath.h"
#include "VelUtilStrings.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

namespace {

bool sameName(const QString& A, const QString& B) {
  return QString::compare(A, B, Qt::CaseInsensitive) == 0;
}

// The first entry of Values named Name, or Values.end().
template <typename Values>
auto findNamed(Values& Entries, const QString& Name) {
  // Returns the first match, so with a duplicated name every read and DeleteKey sees the earlier
  // entry; works on const and non-const vectors alike.
  return std::find_if(Entries.begin(), Entries.end(),
                      [&](const auto& entry) { return sameName(entry.Name, Name); });
}

// Reads an integer as the INI files of the platform do: optional sign, then
// decimal digits, or hexadecimal digits after "$" or "0x" (at most 8, taken
// as a 32-bit pattern, so "$FFFFFFFF" is -1). False when the text is not one.
bool parseIniInteger(const QString& Text, int& Value) {
  const QString text = Text.trimmed();
  qsizetype pos = 0;
  // The sign comes before any prefix: "-$10" reads as -16, while "$-10" fails because from_chars
  // takes no sign.
  const bool negative = text.startsWith(u'-');
  if (negative || text.startsWith(u'+'))
    ++pos;

  int base = 10;
  if (pos < text.size() && text[pos] == u'$') {
    base = 16;
    pos += 1;
  } else if (text.mid(pos, 2).compare(u"0x", Qt::CaseInsensitive) == 0) {
    base = 16;
    pos += 2;
  }
  const QByteArray digits = text.sliced(pos).toLatin1();
  // The limit counts digits, not value: "$000000001" is refused although it is small.
  if (digits.isEmpty() || (base == 16 && digits.size() > 8))
    return false;
  quint64 magnitude = 0;
  const auto [end, error] =
      std::from_chars(digits.constBegin(), digits.constEnd(), magnitude, base);
  if (error != std::errc() || end != digits.constEnd() || magnitude > 0xFFFFFFFFu)
    return false;

  if (base == 16) {
    const auto pattern = static_cast<quint32>(magnitude);
    // Negating the 32-bit pattern wraps: "-$1" gives -1, and "-$FFFFFFFF" gives 0 - FFFFFFFF = 1.
    Value = static_cast<qint32>(negative ? 0u - pattern : pattern);
    return true;
  }
  // Decimal values are checked in 64 bits: "2147483648" is refused and "-2147483648" is accepted.
  const qint64 value = negative ? -static_cast<qint64>(magnitude) : static_cast<qint64>(magnitude);
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
    return false;
  Value = static_cast<int>(value);
  return true;
}

} // namespace

TMemIniFile::TMemIniFile(const QString& FileName) : FFileName(FileName) {
  // A missing path or a directory leaves the store empty but keeps the name for UpdateFile.
  if (QFileInfo(FileName).isFile())
    SetText(LoadFileText(FileName));
}

QString TMemIniFile::LoadFileText(const QString& FileName) {
  QFile file(FileName);
  QByteArray bytes;
  if (file.open(QIODevice::ReadOnly))
    bytes = file.readAll();
  // A failed open leaves the file closed, so this raises with the system's reason; a read error
  // after a good open raises too.
  if (!file.isOpen() || file.error() != QFileDevice::NoError)
    throw Exception(
        QStringLiteral("Erro ao ler o arquivo: %1 (%2)").arg(FileName, file.errorString()));

  return TextOfBytes(bytes);
}

QString TMemIniFile::TextOfBytes(const QByteArray& Bytes) {
  static const struct {
    QByteArrayView Mark;
    QStringConverter::Encoding Encoding;
  } marks[] = {
      {"\xEF\xBB\xBF", QStringConverter::Utf8},
      {"\xFF\xFE", QStringConverter::Utf16LE},
      {"\xFE\xFF", QStringConverter::Utf16BE},
  };
  for (const auto& mark : marks) {
    if (!Bytes.startsWith(mark.Mark))
      continue;
    // Only the first mark is dropped: a second one stays part of the text.
    QStringDecoder decoder(mark.Encoding, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(Bytes).sliced(mark.Mark.size()));
  }
  // A UTF-8 file without a mark is therefore read byte by byte as Windows-1252.
  return CodePageToText(Bytes, CP_WINDOWS1252);
}

void TMemIniFile::SetStrings(const QStringList& Lines) {
  // The content is replaced, not merged.
  Clear();
  TSection* section = nullptr;
  for (const QString& line : Lines) {
    const QString text = line.trimmed();
    // A ";" counts only at the start of a line: "a=1 ;x" keeps "1 ;x" as the value.
    if (text.isEmpty() || text.startsWith(u';'))
      continue;
    if (text.startsWith(u'[') && text.endsWith(u']')) {
      // "[]" opens a section with an empty name. Holding this pointer is sound only because
      // FSections grows nowhere else in the loop, and the pointer is taken again from each new
      // sectionFor call.
      section = &sectionFor(text.mid(1, text.size() - 2).trimmed());
      continue;
    }
    const qsizetype equals = text.indexOf(u'=');
    if (!section || equals < 0)
      continue;
    // Split at the first "=", so "a=b=c" gives name "a" and value "b=c".
    section->Values.push_back({text.left(equals).trimmed(), text.mid(equals + 1).trimmed()});
  }
}

void TMemIniFile::SetText(const QString& Text) {
  SetStrings(NormalizeLineBreaks(Text).split(u'\n'));
}

QStringList TMemIniFile::GetStrings() const {
  QStringList lines;
  for (const TSection& section : FSections) {
    // The blank line goes only between sections, never before the first one; an empty section
    // still writes its header.
    if (!lines.isEmpty())
      lines.append(QString());
    lines.append(u'[' + section.Name + u']');
    for (const TValue& value : section.Values)
      lines.append(value.Name + u'=' + value.Value);
  }
  return lines;
}

void TMemIniFile::Clear() {
  FSections.clear();
}

bool TMemIniFile::SectionExists(const QString& Section) const {
  return findSection(Section) != nullptr;
}

bool TMemIniFile::ValueExists(const QString& Section, const QString& Name) const {
  return findValue(Section, Name) != nullptr;
}

QString TMemIniFile::ReadString(const QString& Section, const QString& Name,
                                const QString& Default) const {
  const TValue* value = findValue(Section, Name);
  return value ? value->Value : Default;
}

int TMemIniFile::ReadInteger(const QString& Section, const QString& Name, int Default) const {
  int result = 0;
  // A missing key gives an empty string, which fails to parse, so a missing key and a non-numeric
  // value such as "abc" both return Default.
  return parseIniInteger(ReadString(Section, Name, QString()), result) ? result : Default;
}

bool TMemIniFile::ReadBool(const QString& Section, const QString& Name, bool Default) const {
  // "true" is not a number and yields Default; "2" is true and "$0" is false.
  return ReadInteger(Section, Name, Default ? 1 : 0) != 0;
}

double TMemIniFile::ReadFloat(const QString& Section, const QString& Name, double Default) const {
  return ParseDecimalDef(ReadString(Section, Name, QString()), Default);
}

void TMemIniFile::WriteString(const QString& Section, const QString& Name, const QString& Value) {
  TSection& section = sectionFor(Section);
  // An existing key keeps its place and its first spelling: writing "PORTA" over "Porta" changes
  // only the value.
  const auto it = findNamed(section.Values, Name);
  if (it != section.Values.end())
    it->Value = Value;
  else
    section.Values.push_back({Name, Value});
}

void TMemIniFile::WriteInteger(const QString& Section, const QString& Name, int Value) {
  WriteString(Section, Name, QString::number(Value));
}

void TMemIniFile::WriteBool(const QString& Section, const QString& Name, bool Value) {
  // Written as "1" and "0" so that ReadBool reads them back through ReadInteger.
  WriteString(Section, Name, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TMemIniFile::WriteFloat(const QString& Section, const QString& Name, double Value) {
  // Fixed notation, never an exponent, so that ParseDecimal reads it back.
  char buffer[400];
  // Without a precision, to_chars gives the shortest digits that read back the same value, with
  // "." whatever the locale: 0.1 gives "0.1" and 1e20 gives "100000000000000000000". The largest
  // double needs about 310 characters in fixed form, which fits the buffer.
  const auto result =
      std::to_chars(buffer, buffer + sizeof(buffer), Value, std::chars_format::fixed);
  WriteString(Section, Name, QString::fromLatin1(buffer, result.ptr - buffer));
}

QStringList TMemIniFile::ReadSections() const {
  QStringList names;
  for (const TSection& section : FSections)
    names.append(section.Name);
  return names;
}

QStringList TMemIniFile::ReadSection(const QString& Section) const {
  QStringList names;
  if (const TSection* section = findSection(Section))
    for (const TValue& value : section->Values)
      names.append(value.Name);
  return names;
}

QStringList TMemIniFile::ReadSectionValues(const QString& Section) const {
  QStringList lines;
  if (const TSection* section = findSection(Section))
    for (const TValue& value : section->Values)
      lines.append(value.Name + u'=' + value.Value);
  return lines;
}

void TMemIniFile::EraseSection(const QString& Section) {
  // sectionFor never makes two sections whose names differ only in case, so at most one section
  // goes.
  std::erase_if(FSections,
                [&](const TSection& section) { return sameName(section.Name, Section); });
}

void TMemIniFile::DeleteKey(const QString& Section, const QString& Name) {
  TSection* found = findSection(Section);
  if (!found)
    return;
  const auto it = findNamed(found->Values, Name);
  // Only the first of duplicated names is removed; the next one then becomes what reads see.
  if (it != found->Values.end())
    found->Values.erase(it);
}

void TMemIniFile::UpdateFile() const {
  // A store made by the default constructor has no name, so this does nothing.
  if (FFileName.isEmpty())
    return;
  QByteArray bytes;
  for (const QString& line : GetStrings())
    bytes += TextToCodePage(line, CP_WINDOWS1252) + "\r\n";

  ReplaceFileWhole(FFileName, bytes);
}

const TMemIniFile::TSection* TMemIniFile::findSection(const QString& Section) const {
  const auto it = findNamed(FSections, Section);
  return it == FSections.end() ? nullptr : &*it;
}

TMemIniFile::TSection* TMemIniFile::findSection(const QString& Section) {
  // The const_cast is sound because this overload is only reached through a non-const object.
  return const_cast<TSection*>(std::as_const(*this).findSection(Section));
}

TMemIniFile::TSection& TMemIniFile::sectionFor(const QString& Section) {
  if (TSection* found = findSection(Section))
    return *found;
  // New sections go at the end with the name spelled as given; the push_back may move the vector,
  // so a reference from an earlier sectionFor call must not be kept.
  FSections.push_back({Section, {}});
  return FSections.back();
}

const TMemIniFile::TValue* TMemIniFile::findValue(const QString& Section,
                                                  const QString& Name) const {
  const TSection* section = findSection(Section);
  if (!section)
    return nullptr;
  const auto it = findNamed(section->Values, Name);
  return it == section->Values.end() ? nullptr : &*it;
}
