// Byte strings as hexadecimal and escaped text, the keyed byte scrambler and
// the CRC-16 of the ZPL II writer.
#pragma once

#include <QByteArray>
#include <QString>

// Two upper-case hexadecimal digits per byte ("ABC" gives "414243").
QString BytesToHex(const QByteArray& Bytes);

// Each pair of characters of the trimmed text as one byte; a lone last
// character is ignored. Raises EConvertError for a pair that is not
// hexadecimal (blanks inside included).
QByteArray HexToBytes(const QString& Text);

// HexToBytes that returns false instead of raising; Output is emptied first
// and set only on success.
bool TryHexToBytes(const QString& Text, QByteArray& Output);

// HexToBytes, or Default when it fails.
QByteArray HexToBytesDef(const QString& Text, const QByteArray& Default);

// The bytes as a big-endian number; 0 for none. Four bytes from 80000000 hex
// up give a negative number; a value that needs more than 32 bits raises
// EConvertError.
qint32 BytesToInteger(const QByteArray& Bytes);

// Bytes below 20 hex or from 80 hex up written as "\x" and two upper-case
// hexadecimal digits; the others as their character.
QString BytesToEscapedText(const QByteArray& Bytes);

// The text as Windows-1252 bytes with every "\xHH" escape turned into its
// byte; an incomplete or non-hexadecimal escape stays as it is.
QByteArray EscapedTextToBytes(const QString& Text);

// Each data byte XOR the key byte at the same place (the key repeats), except
// that a data byte equal to its key byte is kept. Empty data or key gives the
// data unchanged.
QByteArray XorScramble(const QByteArray& Data, const QByteArray& Key);

// CRC over the bytes, most significant bit first, without reflection or final
// XOR. Start 0 and polynomial 0x1021 is CRC-16/XMODEM.
quint16 Crc16(const QByteArray& Bytes, quint16 Start = 0, quint16 Polynomial = 0x1021);
