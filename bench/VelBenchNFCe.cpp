/*
 * Builds a benchmark NFC-e from a published invoice file, which is read only once. The file is cut
 * into three parts: the text before the first item, one template per published item, and the text
 * after the last item. The templates are repeated in turn with new numbers, codes and
 * descriptions, and the item amounts are summed in cents. That sum is then written into the first
 * vProd, vNF and vPag of the trailing text. Every failure prints a message and exits the program.
 */
#include "VelBenchNFCe.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <iostream>

namespace {

// Never returns, so callers can use results after calling it without checking again.
[[noreturn]] void fail(const QString& AMessage) {
  std::cerr << "bench: " << AMessage.toStdString() << '\n';
  std::exit(1);
}

QString readPublished() {
  QFile file(QStringLiteral(VELORIM_BENCH_NFCE));
  if (!file.open(QIODevice::ReadOnly))
    fail(QStringLiteral("cannot read %1").arg(file.fileName()));
  return QString::fromUtf8(file.readAll());
}

// The text of the first element ATag inside AText, or an error.
QString elementText(const QString& AText, const QString& ATag) {
  // Matches only an element with no attributes and no markup inside it; the tag is put into the
  // pattern as it stands.
  const QRegularExpression pattern(QStringLiteral("<%1>([^<]*)</%1>").arg(ATag));
  const QRegularExpressionMatch match = pattern.match(AText);
  if (!match.hasMatch())
    fail(QStringLiteral("no <%1> in the published NFC-e").arg(ATag));
  return match.captured(1);
}

// AText with the text of its first element ATag replaced by AValue.
QString withElement(QString AText, const QString& ATag, const QString& AValue) {
  const QString open = QStringLiteral("<%1>").arg(ATag);
  const qsizetype start = AText.indexOf(open);
  const qsizetype end = AText.indexOf(QStringLiteral("</%1>").arg(ATag), start);
  if (start < 0 || end < 0)
    fail(QStringLiteral("no <%1> in the published NFC-e").arg(ATag));
  // Only the text between the tags is replaced; the tags themselves are kept.
  return AText.replace(start + open.size(), end - start - open.size(), AValue);
}

// Cents as the layout writes money: "1234.50".
QString money(qint64 ACents) {
  // The remainder is zero-padded to two digits: 123405 gives "1234.05".
  return QStringLiteral("%1.%2").arg(ACents / 100).arg(ACents % 100, 2, 10, QLatin1Char('0'));
}

qint64 cents(const QString& AMoney) {
  bool ok = false;
  const double value = AMoney.toDouble(&ok);
  if (!ok)
    fail(QStringLiteral("'%1' is not an amount").arg(AMoney));
  // Adding 0.5 before truncating rounds to the nearest cent, so "9.90" gives 990 even when the
  // double is slightly below 9.9.
  return static_cast<qint64>(value * 100 + 0.5);
}

} // namespace

QByteArray VelBenchNFCe(int AItems) {
  if (AItems < 1)
    fail(QStringLiteral("an invoice needs at least one item"));
  // Static, so the file is read on the first call and reused by later ones.
  static const QString published = readPublished();

  // The published items, and the text before and after them.
  const qsizetype first = published.indexOf(QLatin1String("<det nItem="));
  const qsizetype afterLast = published.lastIndexOf(QLatin1String("</det>"));
  if (first < 0 || afterLast < 0)
    fail(QStringLiteral("no items in the published NFC-e"));
  const QString head = published.left(first);
  // The 6 is the length of "</det>".
  const QString tail = published.mid(afterLast + 6);
  QStringList templates;
  for (qsizetype at = first; at >= 0 && at <= afterLast; at = published.indexOf(QLatin1String("<det nItem="), at + 1)) {
    const qsizetype end = published.indexOf(QLatin1String("</det>"), at) + 6;
    templates.append(published.mid(at, end - at));
  }

  QString items;
  qint64 total = 0;
  for (int n = 1; n <= AItems; ++n) {
    // Templates are taken in turn: with four templates, item 5 reuses the first one.
    QString item = templates[(n - 1) % templates.size()];
    // The "^" anchor limits the renumbering to the item's own opening tag.
    item.replace(QRegularExpression(QStringLiteral("^<det nItem=\"\\d+\"")), QStringLiteral("<det nItem=\"%1\"").arg(n));
    item = withElement(item, QStringLiteral("cProd"), QString::number(7890000 + n));
    const QString description = elementText(item, QStringLiteral("xProd"));
    item = withElement(item, QStringLiteral("xProd"),
                       n % 7 == 0 ? QStringLiteral("%1 TAMANHO FAMILIA SABORES SORTIDOS EMBALAGEM PROMOCIONAL %2")
                                        .arg(description.left(40).trimmed())
                                        .arg(n)
                                  : QStringLiteral("%1 %2").arg(description.left(40).trimmed()).arg(n));
    // Reads the item's first vProd after the other rewrites, so the total matches what is emitted.
    total += cents(elementText(item, QStringLiteral("vProd")));
    items += item;
    items += QLatin1Char('\n');
  }

  // Totals and the one payment follow the items.
  QString rest = withElement(tail, QStringLiteral("vProd"), money(total));
  rest = withElement(rest, QStringLiteral("vNF"), money(total));
  rest = withElement(rest, QStringLiteral("vPag"), money(total));
  return (head + items + rest).toUtf8();
}
