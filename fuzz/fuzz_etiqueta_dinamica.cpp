// The label writers, fed through the layout described element by element:
// the bytes are the downloaded data, read as a body is read, and printed on
// the "NULL" port, which takes and discards the jobs. The pauses between
// rows are set to nothing.
#include "FuzzSupport.h"

#include "VelBase.h"
#include "uDownload.h"
#include "uEtiquetas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const TEsperasEtiqueta semEsperas{0, 0, 0};
  try {
    EtiquetaDinamica(CorpoComoTexto(FuzzBytes(Data, Size)), QStringLiteral("NULL"), semEsperas);
  } catch (const Exception&) {
  }
  return 0;
}
