// The invoice list's load of a downloaded body: the tag reader and the NF-e
// readers over any bytes. A load may fail with the system's own exception;
// anything else (a crash, a sanitizer report, another exception) is a
// finding.
#include "FuzzSupport.h"

#include "VelBase.h"
#include "VelNFe.h"
#include "VelNFeNotasFiscais.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static TVelNFe componente;
  TNotasFiscais& lista = *componente.NotasFiscais();
  const QByteArray bytes = FuzzBytes(Data, Size);
  // Odd lengths go the way of a caller that hands over a text already
  // decoded; one way per input keeps the rate up.
  try {
    if (Size % 2 == 0)
      lista.LoadFromStream(bytes);
    else
      lista.LoadFromString(QString::fromUtf8(bytes));
  } catch (const Exception&) {
  }
  lista.Clear();
  return 0;
}
