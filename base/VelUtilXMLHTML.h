// XML text routines: entities, the UTF-8 declaration, the content of one
// element and the removal of markup. They work on text, never on a parsed
// tree, because the invoice layer cuts documents exactly as they were sent.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

// Decode: the bytes as text (UTF-8 when IsUTF8, else Windows-1252) with the
// known named entities, "&#39;" and "&apos;" replaced, "&amp;" first.
// Encode (Decode false): the bytes as Windows-1252 text with "&", "<", ">",
// the double quote and "'" written as entities ("'" as "&#39;").
QString ParseHtmlEntities(const QByteArray& Text, bool Decode = true, bool IsUTF8 = false);

// Text.contains(Markup, Qt::CaseInsensitive), found faster for a Markup that
// starts with "<" (which no other character stands for, whatever the case):
// only the places of "<" are compared. False for any other Markup.
bool ContainsMarkupIgnoringCase(QStringView Text, QStringView Markup);

// True when the first 50 characters, lower-cased, hold "encoding" with the
// first "utf-8" after it.
bool DeclaresUtf8(const QString& Xml);

// The text unchanged when it declares UTF-8; otherwise the UTF-8 declaration
// followed by the text's UTF-8 bytes, one character per byte (each byte
// widened through Windows-1252, as DecodeUtf8Xml narrows it back).
QString ConvertXmlToUtf8(const QString& Xml);

// From the first "<?" through the first "?>" after it; empty when either is
// missing.
QString XmlDeclaration(const QString& Xml);

// The text without its declaration: the first occurrence, or every identical
// occurrence when AllOccurrences.
QString RemoveXmlDeclaration(const QString& Xml, bool AllOccurrences = false);

// Declaration + text when the declaration is well formed ("<?" ... "?>") and
// the text has none; otherwise the text.
QString InsertXmlDeclarationIfMissing(const QString& Xml,
                                      const QString& Declaration = QStringLiteral(
                                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

// For a text that declares UTF-8: its characters narrowed to Windows-1252
// bytes, decoded as UTF-8, and the first declaration removed. Other texts are
// returned unchanged.
QString DecodeUtf8Xml(const QString& Xml);

// The content of the first element Tag ("<Tag" followed by a blank or ">"),
// up to the first "</Tag>" of the whole text. KeepTags returns the whole
// element with its tags. AllowPrefix retries with the namespace prefix found
// before ":Tag". IgnoreCase compares upper-cased copies. Empty when not found.
QString ExtractXmlTagContent(const QString& Xml, const QString& Tag, bool KeepTags = false,
                             bool AllowPrefix = true, bool IgnoreCase = false);

// The first non-empty trimmed ExtractXmlTagContent over Tags, in order.
QString FirstXmlTagContent(const QStringList& Tags, const QString& Xml, bool KeepTags = false,
                           bool AllowPrefix = true, bool IgnoreCase = false);

// The text (through Windows-1252) with every span from "<" to ">" removed.
QString StripMarkup(const QString& Text);
