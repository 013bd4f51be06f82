// The request fields: the form-encoded body and the query of the target are
// counted, charged and decoded as the listener does it, then looked up by
// name.
//
// The fields are made as a request's are: inside a memory scope, over a
// budget of its own, with a bound far tighter than the program's, so that
// their charge refuses at fuzz sizes and the heap check proves it honest. A
// decoding whose live heap, with the fields still held, passes 16 times the
// input plus a small allowance is a finding.
//
// Input: the Content-Type line, a newline, the request target, a newline,
// and the body (missing parts are empty).
#include "FuzzSupport.h"

#include "VelHttpServer.h"
#include "VelMemoryBudget.h"

#include <algorithm>
#include <cstdlib>

namespace {

// What the decoding may hold beyond 16 times the input: the charges'
// allowance, the piece being decoded and the budget's own record.
constexpr long long Folga = 512 * 1024;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The heap is counted from here on.
  static const TFuzzPicoMemoria contar;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QByteArray bytes = FuzzBytes(Data, Size);
  TVelHttpRequest pedido;
  pedido.Method = "POST";
  const qsizetype fimTipo = bytes.indexOf('\n');
  pedido.ContentType = fimTipo < 0 ? bytes : bytes.left(fimTipo);
  if (fimTipo >= 0) {
    const qsizetype fimAlvo = bytes.indexOf('\n', fimTipo + 1);
    pedido.Uri = bytes.mid(fimTipo + 1, fimAlvo < 0 ? -1 : fimAlvo - fimTipo - 1);
    if (fimAlvo >= 0)
      pedido.Body = bytes.mid(fimAlvo + 1);
  }

  // The request as the listener holds it once it is whole: from here on
  // the heap counts.
  const TFuzzPicoMemoria pico;
  TFuzzPedido trabalho(pedido.Body.size() + pedido.Query().size());
  TVelMemoryCharge carga(&trabalho.Orcamento(), TFuzzPedido::Conta());
  if (VelDecodeRequestFields(pedido, carga) == TVelMemoryBudget::TResult::Taken) {
    // The dispatcher's lookups, and each decoded name looked up again (the
    // first fields only: a lookup goes through them all).
    for (const char* nome : {"XML", "TipoImpressao", "Link", "Usuario"})
      (void)pedido.Field(QString::fromLatin1(nome));
    for (qsizetype i = 0; i < std::min<qsizetype>(pedido.Fields.size(), 64); ++i)
      (void)pedido.Field(pedido.Fields[i].Name);
  } else if (!pedido.Fields.isEmpty()) {
    // A refused request has no fields.
    std::abort();
  }
  // With the fields still held.
  pico.Exigir(Size, Folga);
  return 0;
}
