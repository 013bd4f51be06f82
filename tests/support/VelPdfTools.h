// The poppler tools as outside readers of the PDFs the tests make: each is
// run as a process with a deadline, so that a stuck tool fails the test
// instead of holding it.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

#include <gtest/gtest.h>

// Runs the program with the arguments; its standard output, or
// "<failed: ...>" when it does not start, does not end within 30 seconds,
// or ends with an error.
inline QByteArray RunTool(const QString& AProgram, const QStringList& AArguments) {
  QProcess process;
  process.start(AProgram, AArguments);
  if (!process.waitForStarted(10000))
    return "<failed: " + AProgram.toUtf8() + " did not start>";
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
    return "<failed: " + AProgram.toUtf8() + " timed out>";
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return "<failed: " + process.readAllStandardError() + ">";
  return process.readAllStandardOutput();
}

// A PDF written into a temporary folder, read back by the poppler tools.
class PdfFile {
public:
  explicit PdfFile(const QByteArray& APdf) {
    FName = FDir.path() + QStringLiteral("/doc.pdf");
    QFile file(FName);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(APdf);
  }
  const QString& Name() const { return FName; }
  QString Dir() const { return FDir.path(); }

  // pdfinfo's value of a key ("Pages", "Page size", "Title").
  QString Info(const QString& AKey, int APage = 0) const {
    QStringList args;
    if (APage > 0)
      args << QStringLiteral("-f") << QString::number(APage) << QStringLiteral("-l") << QString::number(APage);
    args << FName;
    const QString out = QString::fromUtf8(RunTool(QStringLiteral("pdfinfo"), args));
    for (const QString& line : out.split(QLatin1Char('\n'))) {
      const QString key = APage > 0 && AKey.startsWith(QLatin1String("Page "))
                              ? QStringLiteral("Page %1 %2").arg(APage, 4).arg(AKey.mid(5))
                              : AKey;
      if (line.startsWith(key + QLatin1Char(':')))
        return line.mid(key.size() + 1).trimmed();
    }
    return QStringLiteral("<no %1>").arg(AKey);
  }

  // pdftotext -layout of the whole document, or of one page.
  QString Text(int APage = 0) const {
    QStringList args{QStringLiteral("-layout")};
    if (APage > 0)
      args << QStringLiteral("-f") << QString::number(APage) << QStringLiteral("-l") << QString::number(APage);
    args << FName << QStringLiteral("-");
    return QString::fromUtf8(RunTool(QStringLiteral("pdftotext"), args));
  }

  // The non-empty lines of the text, trimmed.
  QStringList Lines(int APage = 0) const {
    QStringList lines;
    for (const QString& line : Text(APage).split(QLatin1Char('\n')))
      if (!line.trimmed().isEmpty())
        lines << line.trimmed();
    return lines;
  }

  struct Word {
    QString text;
    int page;
    double xMin, yMin, xMax, yMax;
  };
  // Every word with its box in points (pdftotext -bbox).
  std::vector<Word> Words() const {
    const QString out = QString::fromUtf8(
        RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), FName, QStringLiteral("-")}));
    std::vector<Word> words;
    static const QRegularExpression pageRe(QStringLiteral("<page "));
    static const QRegularExpression wordRe(QStringLiteral(
        R"re(<word xMin="(-?[\d.]+)" yMin="(-?[\d.]+)" xMax="(-?[\d.]+)" yMax="(-?[\d.]+)">([^<]*)</word>)re"));
    int page = 0;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
      if (line.contains(pageRe))
        ++page;
      const QRegularExpressionMatch m = wordRe.match(line);
      if (m.hasMatch())
        words.push_back({m.captured(5), page, m.captured(1).toDouble(), m.captured(2).toDouble(),
                         m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return words;
  }
  // The first word with that text; a word of text "<missing>" when none.
  Word Find(const QString& AText) const {
    for (const Word& w : Words())
      if (w.text == AText)
        return w;
    return {QStringLiteral("<missing>"), 0, -1, -1, -1, -1};
  }

  // Width and height in points of a page's media box (pdfinfo -box);
  // {-1, -1} when pdfinfo gives none.
  QSizeF PageSize(int APage = 1) const {
    const QString out = QString::fromUtf8(RunTool(
        QStringLiteral("pdfinfo"), {QStringLiteral("-box"), QStringLiteral("-f"), QString::number(APage),
                                    QStringLiteral("-l"), QString::number(APage), FName}));
    for (const QString& line : out.split(QLatin1Char('\n')))
      if (line.contains(QLatin1String("MediaBox:"))) {
        const QStringList v = line.mid(line.indexOf(QLatin1String("MediaBox:")) + 9).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (v.size() == 4)
          return QSizeF(v[2].toDouble() - v[0].toDouble(), v[3].toDouble() - v[1].toDouble());
      }
    return QSizeF(-1, -1);
  }

  // pdfimages -list rows (after the two heading lines).
  QStringList Images() const {
    const QString out = QString::fromUtf8(RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), FName}));
    QStringList rows = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return rows.mid(2);
  }

private:
  QTemporaryDir FDir;
  QString FName;
};
