// A PDF writer of our own for prepared pages: the same document as
// VelReportToPdf, written straight from the display list instead of through
// QPdfWriter. Fonts are the TrueType files Qt resolves for the design fonts,
// embedded as subsets (glyph ids kept) with their widths and a map back to
// the characters drawn; each line of text is one text object.
//
// Works on any thread once the application object exists. The parsed font
// tables are kept for the life of the process.
#pragma once

#include "VelReportPages.h"

#include <QByteArray>

class QIODevice;

// True when the writer can draw every text of the report as Qt would: each
// face its texts use is a TrueType face with outlines (glyf/loca), and each
// character of each text has a glyph in its face. Otherwise Qt's writer,
// which substitutes other fonts for missing characters, must write it.
bool VelPdfDirectCanWrite(const TVelPreparedReport& AReport);

// Writes the pages as one PDF document (each page with its own paper size,
// pictures stored losslessly, titled with the report's title) into ADevice,
// which must be open for writing. Raises Exception when the report has no
// pages, a font cannot be read, or the device refuses the bytes.
void VelReportToPdfDirect(const TVelPreparedReport& AReport, QIODevice& ADevice);
// The PDF document as bytes.
QByteArray VelReportToPdfDirectBytes(const TVelPreparedReport& AReport);
