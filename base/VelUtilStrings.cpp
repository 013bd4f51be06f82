#include "VelUtilStrings.h"

#include "VelBase.h"

#include <QList>
#include <QStringView>

#include <algorithm>
#include <utility>

namespace {

// True for the characters that trimming removes: blanks and control
// characters (U+0000 to U+0020).
bool isBlankOrControl(QChar C) {
  return C.unicode() <= 0x20;
}

// The text without leading and trailing blanks and control characters.
QString trimBlanks(const QString& Text) {
  qsizetype first = 0;
  qsizetype last = Text.size();
  while (first < last && isBlankOrControl(Text.at(first)))
    ++first;
  while (last > first && isBlankOrControl(Text.at(last - 1)))
    --last;
  return Text.mid(first, last - first);
}

// The first Width characters of the text; empty for Width 0 or less.
QString cutText(const QString& Text, int Width) {
  return Width <= 0 ? QString() : Text.left(Width);
}

// FillRight for text and byte strings alike: Fill up to Width, a longer
// string cut to its first Width characters, empty for Width 0 or less.
template <typename String, typename Char>
String fillRightOf(const String& Text, int Width, Char Fill) {
  if (Width <= 0)
    return {};
  if (Text.size() >= Width)
    return Text.left(Width);
  return Text + String(Width - Text.size(), Fill);
}

// The characters of the text for which Keep is true.
QString keepOnly(const QString& Text, bool (*Keep)(QChar)) {
  QString out;
  out.reserve(Text.size());
  for (const QChar c : Text)
    if (Keep(c))
      out.append(c);
  return out;
}

// Latin-1 letters C0 to FF folded to plain ASCII, one entry per byte.
constexpr char plainAsciiFoldTable[64] = {
    'A', 'A', 'A', 'A', 'A', 'A', 'A', 'C', 'E', 'E', 'E', 'E', 'I', 'I', 'I', 'I',  // C0-CF
    'D', 'N', 'O', 'O', 'O', 'O', 'O', 'x', '0', 'U', 'U', 'U', 'U', 'Y', 'b', 'B',  // D0-DF
    'a', 'a', 'a', 'a', 'a', 'a', 'a', 'c', 'e', 'e', 'e', 'e', 'i', 'i', 'i', 'i',  // E0-EF
    'o', 'n', 'o', 'o', 'o', 'o', 'o', '/', '0', 'u', 'u', 'u', 'u', 'y', 'b', 'y',  // F0-FF
};

}  // namespace

// ---- Conversions between text and byte strings ----

QString AsNativeString(const QString& Text) {
  return Text;
}

QString AnsiBytesToString(const QByteArray& Bytes, bool IsUTF8) {
  return IsUTF8 ? Utf8BytesToString(Bytes) : CodePageToText(Bytes, CP_ACP);
}

QString Utf8BytesToString(const QByteArray& Bytes) {
  const QString text = QString::fromUtf8(Bytes);
  if (text.isEmpty() && !Bytes.isEmpty())
    return CodePageToText(Bytes, CP_ACP);
  return text;
}

QByteArray StringToUtf8Bytes(const QString& Text) {
  return Text.toUtf8();
}

QString RoundTripAnsi(const QString& Text) {
  return CodePageToText(TextToCodePage(Text, CP_ACP), CP_ACP);
}

QByteArray ConvertCodePage(const QByteArray& Bytes, int DestCodePage, int SourceCodePage) {
  return TextToCodePage(CodePageToText(Bytes, SourceCodePage), DestCodePage);
}

QChar ByteToChar(quint8 Value) {
  return QChar(static_cast<char16_t>(Value));
}

// ---- Padding, cutting and filling ----

QString FillRight(const QString& Text, int Width, QChar Fill) {
  return fillRightOf(Text, Width, Fill);
}

QString FillLeft(const QString& Text, int Width, QChar Fill) {
  if (Width <= 0)
    return {};
  if (Text.size() >= Width)
    return Text.left(Width);
  return QString(Width - Text.size(), Fill) + Text;
}


QString ZeroFillText(const QString& Text, int Width) {
  return FillLeft(trimBlanks(Text), Width, u'0');
}

QString ZeroFillInt(qint64 Value, int Width) {
  return ZeroFillText(QString::number(Value), Width);
}

QString Blanks(int Count) {
  return Count <= 0 ? QString() : QString(Count, u' ');
}

QString StripLeadingZeros(const QString& Text) {
  qsizetype first = 0;
  while (first < Text.size() - 1 && Text.at(first) == u'0')
    ++first;
  return Text.mid(first);
}

QString DefaultIfBlank(const QString& Text, const QString& Default, bool TrimFirst) {
  const bool empty = TrimFirst ? trimBlanks(Text).isEmpty() : Text.isEmpty();
  return empty ? Default : Text;
}

QString JustifyAtSeparator(const QString& Text, int Width, QChar Separator, QChar Fill,
                           bool TrimFirst) {
  // 1. Cut to the width.
  QString text = cutText(Text, Width);

  // 2. A separator equal to the fill character would be indistinguishable
  //    from the fill once widened: work with U+00FF instead.
  QChar separator = Separator;
  if (Separator == Fill) {
    separator = QChar(0x00FF);
    text.replace(Separator, separator);
  }

  // 3. Without separators the text is only filled on the right.
  const int n = static_cast<int>(text.count(separator));
  if (n == 0)
    return FillRight(text, Width, Fill);

  // 4. Trimming comes after the count, before the fill is computed.
  if (TrimFirst)
    text = trimBlanks(text);

  // 5. Fill per separator, and the characters left over.
  const int length = static_cast<int>(text.size());
  const int per = (Width - (length - n)) / n;
  const int leftover = Width - ((length - n) + per * n);

  // 6. Widen the separators left to right; the last `leftover` ones get one
  //    more fill character.
  QString result;
  result.reserve(Width);
  int k = n;
  for (const QChar c : std::as_const(text)) {
    if (c != separator) {
      result.append(c);
      continue;
    }
    result.append(QString(per + (k <= leftover ? 1 : 0), Fill));
    --k;
  }
  return result;
}

// ---- Searching and replacing ----

QString AsciiUpperCase(const QString& Text) {
  QString result = Text;
  for (QChar& c : result)
    c = QChar(AsciiUpperChar(c.unicode()));
  return result;
}

QByteArray AsciiUpperCase(const QByteArray& Bytes) {
  QByteArray result = Bytes;
  for (char& c : result)
    c = AsciiUpperByte(c);
  return result;
}

QString UpperCaseSameLength(const QString& Text) {
  QString out(Text);
  QChar* data = out.data();
  const qsizetype size = out.size();
  for (qsizetype i = 0; i < size; ++i) {
    const QChar c = data[i];
    if (c.isHighSurrogate() && i + 1 < size && data[i + 1].isLowSurrogate()) {
      const char32_t upper = QChar::toUpper(QChar::surrogateToUcs4(c, data[i + 1]));
      if (QChar::requiresSurrogates(upper)) {
        data[i] = QChar(QChar::highSurrogate(upper));
        data[i + 1] = QChar(QChar::lowSurrogate(upper));
      }
      ++i;
    } else {
      data[i] = c.toUpper();
    }
  }
  return out;
}


QString TextBetween(const QString& Text, const QString& StartMarker, const QString& EndMarker,
                    bool IncludeMarkers) {
  if (StartMarker.isEmpty() || EndMarker.isEmpty())
    return {};
  const qsizetype start = Text.indexOf(StartMarker);
  if (start < 0)
    return {};
  const qsizetype inner = start + StartMarker.size();
  const qsizetype end = Text.indexOf(EndMarker, inner);
  if (end < 0)
    return {};
  if (IncludeMarkers)
    return Text.mid(start, end + EndMarker.size() - start);
  return Text.mid(inner, end - inner);
}

int LastPos(const QString& SubText, const QString& Text) {
  if (SubText.isEmpty())
    return 0;
  return static_cast<int>(Text.lastIndexOf(SubText)) + 1;
}

int CountOccurrences(const QString& Text, const QString& SubText) {
  if (SubText.isEmpty())
    return 0;
  int count = 0;
  for (qsizetype at = Text.indexOf(SubText); at >= 0; at = Text.indexOf(SubText, at + 1))
    ++count;
  return count;
}

int PosAnsiFrom(const QByteArray& SubText, const QByteArray& Bytes, int StartPos) {
  if (SubText.isEmpty())
    return 0;
  const qsizetype from = StartPos < 1 ? 0 : StartPos - 1;
  if (from >= Bytes.size())
    return 0;
  return static_cast<int>(Bytes.indexOf(SubText, from)) + 1;
}

QString RemoveAll(const QString& SubText, const QString& Text) {
  if (SubText.isEmpty())
    return Text;
  return QString(Text).remove(SubText);
}

QString ReplaceAllFast(const QString& Text, const QString& OldPattern, const QString& NewPattern,
                       int Flags) {
  if (Text.isEmpty())
    return {};
  if (OldPattern.isEmpty())
    return Text;

  // The search runs on per-character upper-cased copies when case is
  // ignored, so that positions found apply to the unchanged text.
  QString searchText = Text;
  QString searchPattern = OldPattern;
  if ((Flags & rfIgnoreCase) != 0 && OldPattern.toUpper() != OldPattern.toLower()) {
    searchText = UpperCaseSameLength(Text);
    searchPattern = UpperCaseSameLength(OldPattern);
  }

  // Match positions from left to right, without overlap.
  QList<qsizetype> positions;
  positions.reserve(32);
  const qsizetype patternSize = searchPattern.size();
  for (qsizetype at = searchText.indexOf(searchPattern); at >= 0;
       at = searchText.indexOf(searchPattern, at + patternSize)) {
    positions.append(at);
    if ((Flags & rfReplaceAll) == 0)
      break;
  }
  if (positions.isEmpty())
    return Text;

  if (NewPattern.size() == patternSize) {
    QString result = Text;
    for (const qsizetype at : std::as_const(positions))
      result.replace(at, patternSize, NewPattern);
    return result;
  }

  QString result;
  result.reserve(Text.size() + positions.size() * (NewPattern.size() - patternSize));
  qsizetype copied = 0;
  for (const qsizetype at : std::as_const(positions)) {
    result.append(QStringView(Text).mid(copied, at - copied));
    result.append(NewPattern);
    copied = at + patternSize;
  }
  result.append(QStringView(Text).mid(copied));
  return result;
}

// ---- Character classes ----

bool IsAsciiLetter(QChar C) {
  const char16_t u = C.unicode();
  return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

bool IsDigitChar(QChar C) {
  const char16_t u = C.unicode();
  return u >= u'0' && u <= u'9';
}

bool IsHexChar(QChar C) {
  const char16_t u = C.unicode();
  return IsDigitChar(C) || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f');
}

bool IsBase64Char(QChar C) {
  return IsLetterOrDigit(C) || C == u'+' || C == u'/';
}

bool IsLetterOrDigit(QChar C) {
  return IsAsciiLetter(C) || IsDigitChar(C);
}

// ---- Whole-text tests and filters ----

bool IsBlank(const QString& Text) {
  return Text.isEmpty();
}

bool IsNotBlank(const QString& Text) {
  return !IsBlank(Text);
}

bool IsDigitText(const QString& Text) {
  return !Text.isEmpty() && std::all_of(Text.begin(), Text.end(), IsDigitChar);
}

bool IsAlphaNumericText(const QString& Text) {
  return std::all_of(Text.begin(), Text.end(), IsLetterOrDigit);
}

bool IsHexText(const QString& Text) {
  return std::all_of(Text.begin(), Text.end(), IsHexChar);
}

bool IsBase64Text(const QString& Text) {
  if (Text.isEmpty() || Text.size() % 4 != 0)
    return false;
  qsizetype end = Text.size();
  for (int padding = 0; padding < 2 && Text.at(end - 1) == u'='; ++padding)
    --end;
  return std::all_of(Text.begin(), Text.begin() + end, IsBase64Char);
}

QString KeepDigits(const QString& Text) {
  return keepOnly(Text, IsDigitChar);
}

QString KeepLettersAndDigits(const QString& Text) {
  return keepOnly(Text, IsLetterOrDigit);
}

QString ToPlainAscii(const QString& Text) { return QString::fromLatin1(PlainAsciiBytes(TextToCodePage(Text, CP_ACP))); }

QByteArray PlainAsciiBytes(const QByteArray& AnsiBytes) {
  QByteArray bytes = AnsiBytes;
  for (char& ch : bytes) {
    quint8 b = static_cast<quint8>(ch);
    if (b >= 0xC0)
      b = static_cast<quint8>(plainAsciiFoldTable[b - 0xC0]);
    const bool kept = b == 0x08 || b == 0x0A || b == 0x0D || (b >= 0x20 && b <= 0x7E);
    ch = kept ? static_cast<char>(b) : ' ';
  }
  return bytes;
}

// ---- Lines and lists ----

QString NormalizeLineBreaks(const QString& Text, const QString& NewLineBreak) {
  if (trimBlanks(Text).isEmpty())
    return Text;
  QString result = Text;
  result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  result.replace(u'\r', u'\n');
  if (NewLineBreak != QStringLiteral("\n"))
    result.replace(u'\n', NewLineBreak);
  return result;
}

QByteArray WrapLines(const QByteArray& Text, int Columns, int MaxLines, bool PadLines) {
  // Without at least one column no line could ever consume the text.
  if (Columns < 1)
    throw Exception(QStringLiteral("Número de colunas inválido: %1").arg(Columns));

  QByteArray text = Text;
  text.replace("\r\n", "\n");

  // The text still to wrap starts at `start`. Positions p below count from 1
  // within it, as in the algorithm this follows; `at(p)` reads the byte at
  // such a position, NUL outside the text.
  qsizetype start = 0;
  const auto at = [&text, &start](qsizetype p) {
    return p >= 1 && start + p <= text.size() ? text.at(start + p - 1) : '\0';
  };

  QByteArray result;
  int lines = 0;
  while (start < text.size() && (MaxLines == 0 || lines < MaxLines)) {
    const qsizetype remaining = text.size() - start;
    const qsizetype lineFeed = text.indexOf('\n', start);
    qsizetype p = lineFeed < 0 ? 0 : lineFeed - start + 1;
    if (p > Columns + 1)
      p = Columns + 1;
    if (lineFeed < 0)
      p = std::min<qsizetype>(remaining, Columns) + 1;
    if (at(p - 1) == '<' || (at(p - 2) == '<' && at(p - 1) == '/'))
      p += 2;

    const QByteArray line = text.mid(start, std::min(p - 1, remaining));
    result.append(PadLines ? fillRightOf(line, Columns, ' ') : line);
    result.append('\n');
    ++lines;

    start += at(p) == '\n' ? p : p - 1;
  }

  if (lines == 0)
    result = (PadLines ? QByteArray(Columns, ' ') : QByteArray()) + '\n';
  return result;
}

QChar DetectDelimiter(const QString& Text, const QString& Candidates) {
  const QString candidates = Candidates.isEmpty() ? QStringLiteral(";,|") : Candidates;
  for (const QChar c : candidates)
    if (Text.contains(c))
      return c;
  return u' ';
}

int AddDelimitedText(const QString& Text, QChar Delimiter, QStringList& Target, QChar Quote) {
  if (Text.isEmpty())
    return 0;

  int pieces = 0;
  qsizetype i = 0;
  const qsizetype size = Text.size();
  while (true) {
    QString piece;
    if (Text.at(i) == Quote) {
      // Quoted piece: a doubled quote stands for one; the delimiter may
      // occur inside; an unclosed quote runs to the end.
      ++i;
      while (i < size) {
        if (Text.at(i) == Quote) {
          if (i + 1 < size && Text.at(i + 1) == Quote) {
            piece.append(Quote);
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        piece.append(Text.at(i++));
      }
    }
    // Plain piece, or what follows a closing quote: up to the delimiter.
    const qsizetype next = Text.indexOf(Delimiter, i);
    const qsizetype stop = next < 0 ? size : next;
    piece.append(QStringView(Text).mid(i, stop - i));
    Target.append(piece);
    ++pieces;
    if (next < 0)
      break;
    i = next + 1;
    if (i == size) {
      // A delimiter at the very end closes one more, empty piece.
      Target.append(QString());
      ++pieces;
      break;
    }
  }
  return pieces;
}
