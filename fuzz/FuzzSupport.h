// What every fuzz target shares: the input as a byte string.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// The fuzzer's bytes, copied: a QByteArray of them owns its own storage, so
// a reader that keeps a piece of the text cannot point into the fuzzer's
// buffer.
inline QByteArray FuzzBytes(const uint8_t* Data, size_t Size) {
  return QByteArray(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
}
