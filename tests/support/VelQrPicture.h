// QR pictures for the tests of documents that show one: a picture made by
// the reference encoder, and the texts that zbarimg reads from the pictures
// of a PDF.
#pragma once

#include "support/VelPdfTools.h"

#include <QBuffer>
#include <QDir>
#include <QImage>

#include <qrencode.h>

// A PNG of the QR code of Text, 4 pixels per module with a quiet zone of 4
// modules; empty when the encoder refuses the text.
inline QByteArray QrCodePng(const QByteArray& Text) {
  QRcode* code = QRcode_encodeString8bit(Text.constData(), 0, QR_ECLEVEL_M);
  if (code == nullptr)
    return {};
  const int modules = code->width;
  constexpr int scale = 4;
  constexpr int quiet = 4;
  QImage picture((modules + 2 * quiet) * scale, (modules + 2 * quiet) * scale, QImage::Format_Grayscale8);
  picture.fill(255);
  for (int y = 0; y < modules; ++y)
    for (int x = 0; x < modules; ++x)
      if ((code->data[y * modules + x] & 1) != 0)
        for (int dy = 0; dy < scale; ++dy)
          for (int dx = 0; dx < scale; ++dx)
            picture.setPixel((x + quiet) * scale + dx, (y + quiet) * scale + dy, qRgb(0, 0, 0));
  QRcode_free(code);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return png;
}

// The texts of every QR code that zbarimg finds in the pictures of the PDF
// (pdfimages -png, then zbarimg on each picture), in page order.
inline QStringList QrCodesOfPdf(const PdfFile& Pdf) {
  const QString folder = Pdf.Dir() + QStringLiteral("/pictures");
  QDir().mkpath(folder);
  RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-png"), Pdf.Name(), folder + QStringLiteral("/p")});
  QStringList texts;
  for (const QString& name : QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"),
                                           QStringLiteral("-Sdisable"), QStringLiteral("-Sqrcode.enable"),
                                           folder + QLatin1Char('/') + name});
    if (!zbar.waitForFinished(30000)) {
      zbar.kill();
      zbar.waitForFinished();
      continue;
    }
    for (const QByteArray& line : zbar.readAllStandardOutput().split('\n'))
      if (!line.isEmpty())
        texts << QString::fromUtf8(line);
  }
  return texts;
}
