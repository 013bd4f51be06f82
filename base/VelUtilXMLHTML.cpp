#include "VelUtilXMLHTML.h"

#include "VelUtilCompatibilidade.h"
#include "VelUtilStrings.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace {

const QString kUtf8Declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

// Entities that decoding replaces, with what each was replaced by when
// the text was rewritten once per entity in table order: "&amp;" first, so
// "&amp;lt;" ends as "<" while "&amp;amp;" ends as "&amp;".
struct EntityRow {
  const char* Entity;
  char16_t Character;
};

constexpr EntityRow kDecodedEntities[] = {
    {"&amp;", u'&'},    {"&lt;", u'<'},     {"&gt;", u'>'},     {"&quot;", u'"'},
    {"&#39;", u'\''},   {"&aacute;", u'á'}, {"&Aacute;", u'Á'}, {"&acirc;", u'â'},
    {"&Acirc;", u'Â'},  {"&atilde;", u'ã'}, {"&Atilde;", u'Ã'}, {"&agrave;", u'à'},
    {"&Agrave;", u'À'}, {"&eacute;", u'é'}, {"&Eacute;", u'É'}, {"&ecirc;", u'ê'},
    {"&Ecirc;", u'Ê'},  {"&iacute;", u'í'}, {"&Iacute;", u'Í'}, {"&oacute;", u'ó'},
    {"&Oacute;", u'Ó'}, {"&otilde;", u'õ'}, {"&Otilde;", u'Õ'}, {"&ocirc;", u'ô'},
    {"&Ocirc;", u'Ô'},  {"&uacute;", u'ú'}, {"&Uacute;", u'Ú'}, {"&uuml;", u'ü'},
    {"&Uuml;", u'Ü'},   {"&ccedil;", u'ç'}, {"&Ccedil;", u'Ç'}, {"&apos;", u'\''},
};

// Whether Text holds the Latin-1 Entity at At.
bool entityAt(const QChar* Text, qsizetype Size, qsizetype At, QLatin1StringView Entity) {
  return Size - At >= Entity.size() &&
         QStringView(Text + At, Entity.size()) == Entity;
}

// The text with its entities decoded in one pass, giving what rewriting it
// once per row of kDecodedEntities gave. The "&amp;" row ran first and
// left a "&" that the later rows could take as the start of their entity;
// none of the later rows' characters is part of any entity, so they could
// neither make nor break an entity for the rows after them. So: "&amp;"
// is read from the input, and every other entity is matched against what
// has been written, when its ";" is written.
QString decodeEntities(const QString& Text) {
  if (!Text.contains(u'&'))
    return Text;
  constexpr QLatin1StringView amp("&amp;");
  // The longest entity of the table ("&Aacute;").
  constexpr qsizetype kLongest = 8;
  const QChar* in = Text.constData();
  const qsizetype size = Text.size();
  QString result(size, Qt::Uninitialized);
  QChar* out = result.data();
  qsizetype written = 0;
  qsizetype lastAmpersand = -1;  // in what has been written
  for (qsizetype i = 0; i < size;) {
    const QChar c = in[i];
    if (c == u'&' && entityAt(in, size, i, amp))
      i += amp.size();
    else
      ++i;
    out[written] = c;
    if (c == u'&') {
      lastAmpersand = written;
    } else if (c == u';' && lastAmpersand >= 0 && written - lastAmpersand < kLongest) {
      const QStringView candidate(out + lastAmpersand, written - lastAmpersand + 1);
      for (const EntityRow& row : kDecodedEntities) {
        if (row.Character == u'&' || candidate != QLatin1StringView(row.Entity))
          continue;
        written = lastAmpersand;
        out[written] = QChar(row.Character);
        break;
      }
      lastAmpersand = -1;
    }
    ++written;
  }
  result.truncate(written);
  return result;
}

// Characters that encoding writes as entities.
constexpr EntityRow kEncodedEntities[] = {
    {"&amp;", u'&'}, {"&lt;", u'<'}, {"&gt;", u'>'}, {"&quot;", u'"'}, {"&#39;", u'\''},
};

// The text with the characters of kEncodedEntities written as their
// entities, in one pass ("&" stands for itself only in the text, never in
// an entity written here).
QString encodeEntities(const QString& Text) {
  QString result;
  result.reserve(Text.size() + Text.size() / 8);
  for (const QChar c : Text) {
    const auto row = std::find_if(std::begin(kEncodedEntities), std::end(kEncodedEntities),
                                  [c](const EntityRow& ARow) { return ARow.Character == c.unicode(); });
    if (row == std::end(kEncodedEntities))
      result += c;
    else
      result += QLatin1StringView(row->Entity);
  }
  return result;
}

// Index of the first "<Tag" followed by a blank or ">", -1 when none.
qsizetype findOpeningTag(const QString& Xml, const QString& Tag) {
  const QString opening = u'<' + Tag;
  qsizetype from = 0;
  while (true) {
    const qsizetype p = Xml.indexOf(opening, from);
    if (p < 0)
      return -1;
    const qsizetype after = p + opening.size();
    if (after < Xml.size() && (Xml[after] == u' ' || Xml[after] == u'>'))
      return p;
    from = p + 1;
  }
}

// The element or its content, searched without the namespace retry; nothing
// when the opening or closing tag is missing.
std::optional<QString> extractElement(const QString& Xml, const QString& Tag, bool KeepTags,
                                      bool IgnoreCase) {
  const QString searched = IgnoreCase ? UpperCaseSameLength(Xml) : Xml;
  const QString tag = IgnoreCase ? UpperCaseSameLength(Tag) : Tag;

  const qsizetype start = findOpeningTag(searched, tag);
  if (start < 0)
    return std::nullopt;
  // The closing tag is looked for from the beginning of the whole text.
  const QString closing = QStringLiteral("</") + tag + u'>';
  const qsizetype end = searched.indexOf(closing);
  if (end < 0)
    return std::nullopt;

  if (KeepTags) {
    const qsizetype stop = end + closing.size();
    return stop > start ? Xml.mid(start, stop - start) : QString();
  }
  const qsizetype contentStart = searched.indexOf(u'>', start) + 1;
  return end > contentStart ? Xml.mid(contentStart, end - contentStart) : QString();
}

}  // namespace

QString ParseHtmlEntities(const QByteArray& Text, bool Decode, bool IsUTF8) {
  if (Decode)
    return decodeEntities(AnsiBytesToString(Text, IsUTF8));
  return encodeEntities(CodePageToText(Text, CP_ACP));
}

bool ContainsMarkupIgnoringCase(QStringView Text, QStringView Markup) {
  if (Markup.isEmpty() || Markup.front() != u'<')
    return false;
  const QStringView rest = Markup.sliced(1);
  const qsizetype last = Text.size() - Markup.size();
  for (qsizetype at = Text.indexOf(u'<'); at >= 0 && at <= last; at = Text.indexOf(u'<', at + 1))
    if (Text.sliced(at + 1, rest.size()).compare(rest, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

bool DeclaresUtf8(const QString& Xml) {
  const QString head = Xml.left(50).toLower();
  const qsizetype encoding = head.indexOf(QLatin1String("encoding"));
  return encoding >= 0 && head.indexOf(QLatin1String("utf-8")) > encoding;
}

QString ConvertXmlToUtf8(const QString& Xml) {
  if (DeclaresUtf8(Xml))
    return Xml;
  // The UTF-8 bytes are made and widened a slice at a time, behind the
  // declaration, so that the whole UTF-8 form of a long text (made in room
  // for three bytes a character) and its widened copy are never held beside
  // the result. A slice never ends between the halves of a surrogate pair,
  // so each character is encoded as in the whole text.
  constexpr qsizetype Fatia = 64 * 1024;
  const QStringView texto(Xml);
  QString convertido;
  convertido.reserve(kUtf8Declaration.size() + texto.size());
  convertido += kUtf8Declaration;
  for (qsizetype inicio = 0; inicio < texto.size();) {
    qsizetype fim = std::min(inicio + Fatia, texto.size());
    if (fim < texto.size() && texto[fim - 1].isHighSurrogate())
      --fim;
    convertido += CodePageToText(texto.sliced(inicio, fim - inicio).toUtf8(), CP_ACP);
    inicio = fim;
  }
  convertido.squeeze();
  return convertido;
}

QString XmlDeclaration(const QString& Xml) {
  return TextBetween(Xml, QStringLiteral("<?"), QStringLiteral("?>"), true);
}

QString RemoveXmlDeclaration(const QString& Xml, bool AllOccurrences) {
  const QString declaration = XmlDeclaration(Xml);
  if (declaration.isEmpty())
    return Xml;
  QString result = Xml;
  if (AllOccurrences)
    return result.remove(declaration);
  return result.remove(result.indexOf(declaration), declaration.size());
}

QString InsertXmlDeclarationIfMissing(const QString& Xml, const QString& Declaration) {
  const bool wellFormed =
      Declaration.startsWith(QLatin1String("<?")) && Declaration.endsWith(QLatin1String("?>"));
  if (!wellFormed || !XmlDeclaration(Xml).isEmpty())
    return Xml;
  return Declaration + Xml;
}

QString DecodeUtf8Xml(const QString& Xml) {
  if (!DeclaresUtf8(Xml))
    return Xml;
  return RemoveXmlDeclaration(Utf8BytesToString(TextToCodePage(Xml, CP_ACP)));
}

QString ExtractXmlTagContent(const QString& Xml, const QString& Tag, bool KeepTags,
                             bool AllowPrefix, bool IgnoreCase) {
  if (Tag.isEmpty())
    return QString();

  if (const auto found = extractElement(Xml, Tag, KeepTags, IgnoreCase))
    return *found;
  if (!AllowPrefix)
    return QString();

  // The element may carry a namespace prefix ("<ns:Tag>"): take the prefix
  // of the first ":Tag" back to its "<" and search once more with it.
  const qsizetype colon = Xml.indexOf(u':' + Tag);
  if (colon < 1)
    return QString();
  const qsizetype lt = Xml.lastIndexOf(u'<', colon - 1);
  if (lt < 0)
    return QString();
  const QString prefixed = Xml.mid(lt + 1, colon - lt - 1) + u':' + Tag;
  return ExtractXmlTagContent(Xml, prefixed, KeepTags, false, IgnoreCase);
}

QString FirstXmlTagContent(const QStringList& Tags, const QString& Xml, bool KeepTags,
                           bool AllowPrefix, bool IgnoreCase) {
  for (const QString& tag : Tags) {
    const QString content =
        ExtractXmlTagContent(Xml, tag, KeepTags, AllowPrefix, IgnoreCase).trimmed();
    if (!content.isEmpty())
      return content;
  }
  return QString();
}

QString StripMarkup(const QString& Text) {
  QByteArray bytes = TextToCodePage(Text, CP_ACP);
  qsizetype from = 0;
  while (true) {
    const qsizetype lt = bytes.indexOf('<', from);
    if (lt < 0)
      break;
    const qsizetype gt = bytes.indexOf('>', lt);
    if (gt < 0)
      break;
    // The innermost "<" before the ">" starts the span, so that "a < b <i>"
    // loses only "<i>".
    const qsizetype spanStart = bytes.lastIndexOf('<', gt);
    bytes.remove(spanStart, gt - spanStart + 1);
    from = spanStart;
  }
  return CodePageToText(bytes, CP_ACP);
}
