// The label jobs over any data: the bytes are the downloaded data, read as a
// body is read, and printed with the layout described element by element
// and with the fixed layouts of each writer and kind of element (PPLA
// texts and EAN-13, PPLB texts and amounts, PPLB QR code, the service-order
// labels and their label count) on the "NULL" port, which takes and
// discards the jobs. The pauses between rows are set to nothing. A job may
// fail with the system's own exception (bad JSON, a missing key, a value a
// writer refuses, a memory refusal); anything else is a finding.
//
// Each job runs as a request's work does: inside a memory scope, over a
// budget of its own, with a bound far tighter than the program's, so that
// the table's and the labels' charges refuse at fuzz sizes and the heap
// check proves them honest. A job whose live heap, from the text's making
// to the job's end, passes 16 times the input plus a small allowance is a
// finding.
#include "FuzzSupport.h"

#include "VelBase.h"
#include "VelMemoryBudget.h"
#include "uDownload.h"
#include "uEtiquetas.h"

namespace {

using TLayout = void (*)(const QString&, const QString&, const TEsperasEtiqueta&);

constexpr TLayout Layouts[] = {
    EtiquetaDinamica,
    EtiquetaArgoxEan13,
    EtiquetaElginL42DTSemCodigoBarras,
    EtiquetaElginL42DTComQRCodeLVT,
    OSEtiquetaArgox,
};

// What a job may hold beyond 16 times its bytes: the charges' allowance
// and what every job holds whatever its data (the component, its writer
// and device, the table's index of field names).
constexpr long long Folga = 1024 * 1024;

constexpr TEsperasEtiqueta SemEsperas{0, 0, 0};

void imprimir(TLayout Layout, const QByteArray& Dados) {
  try {
    Layout(CorpoComoTexto(Dados), QStringLiteral("NULL"), SemEsperas);
  } catch (const Exception&) {
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The one-time allocations of the writers and the device (tables, the
  // text codecs) are made before the heap is counted.
  const QByteArray amostra =
      R"([{"Modelo": "ZPLII", "QtdColunas": "1", "Linha": "1", "Tipo": "QRCode",
           "Orientacao": "", "Conteudo": "x\u00e7", "ConteudoAntes": "", "ConteudoDepois": ""}])";
  for (const TLayout layout : Layouts)
    imprimir(layout, amostra);
  static const TFuzzPicoMemoria contar;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QByteArray dados = FuzzBytes(Data, Size);
  for (const TLayout layout : Layouts) {
    const TFuzzPedido trabalho(static_cast<qint64>(Size));
    const TFuzzPicoMemoria pico;
    imprimir(layout, dados);
    pico.Exigir(Size, Folga);
  }
  return 0;
}
