// JsonToDataset over any text, then every field of every row read back the
// ways the label layouts read them.
#include "FuzzSupport.h"

#include "VelBase.h"
#include "uJsonDataset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QString texto = QString::fromUtf8(FuzzBytes(Data, Size));
  try {
    TVelDataSet tabela = JsonToDataset(texto);
    if (!tabela.Active())
      return 0;
    for (tabela.First(); !tabela.Eof(); tabela.Next()) {
      for (const QString& campo : tabela.FieldNames()) {
        (void)tabela.FieldByName(campo);
        (void)tabela.AsIntegerDef(campo, 0);
        // Conversions that fail raise EConvertError, which is an answer.
        try {
          (void)tabela.AsFloat(campo);
        } catch (const EConvertError&) {
        }
        try {
          (void)tabela.AsDateTime(campo);
        } catch (const EConvertError&) {
        }
      }
    }
    tabela.Close();
  } catch (const Exception&) {
  }
  return 0;
}
