// The invoice list's load of a downloaded body: the tag reader and the NF-e
// readers over any bytes. A load may fail with the system's own exception (a
// reader error, a limit of the national layout, a memory refusal); anything
// else (a crash, a sanitizer report, another exception) is a finding, and so
// is a load whose live heap passes 16 times the input plus a small
// allowance.
//
// The load runs as a request's work does: inside a memory scope, over a
// budget of its own, with a bound far tighter than the program's, so that
// the reader's charges refuse at fuzz sizes and the heap check proves them
// honest (what is built stays within a small multiple of what was charged).
#include "FuzzSupport.h"

#include "VelBase.h"
#include "VelMemoryBudget.h"
#include "VelNFe.h"
#include "VelNFeNotasFiscais.h"

namespace {

// What a load may hold beyond 16 times its bytes: the charges' allowance and
// what every load makes whatever its size (the component's notes, the
// reader's tables).
constexpr long long Folga = 1024 * 1024;

TVelNFe* Componente = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The heap is counted from here on; the component is made once.
  static const TFuzzPicoMemoria contar;
  static TVelNFe componente;
  Componente = &componente;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TNotasFiscais& lista = *Componente->NotasFiscais();
  const TFuzzPedido trabalho(static_cast<qint64>(Size));
  const TFuzzPicoMemoria pico;
  {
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
    // With what was read still held.
    pico.Exigir(Size, Folga);
  }
  lista.Clear();
  return 0;
}
