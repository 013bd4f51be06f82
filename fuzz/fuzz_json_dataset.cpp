// JsonToDataset over any text, then the fields of the rows read back the
// ways the label layouts read them. A layout reads a few fields by name, so
// the reading stops at the first MaxLidos fields and rows: a lookup by name
// goes through the fields, and reading every field of a table of thousands
// would only measure that.
#include "FuzzSupport.h"

#include "VelBase.h"
#include "uJsonDataset.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int MaxLidos = 64;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QString texto = QString::fromUtf8(FuzzBytes(Data, Size));
  try {
    TVelDataSet tabela = JsonToDataset(texto);
    if (!tabela.Active())
      return 0;
    const QStringList& campos = tabela.FieldNames();
    const qsizetype lidos = std::min<qsizetype>(campos.size(), MaxLidos);
    // Keys that differ only in letter case are one field, so no two fields
    // may answer to the same name.
    for (qsizetype i = 0; i < lidos; ++i)
      for (qsizetype k = i + 1; k < lidos; ++k)
        if (campos[i].compare(campos[k], Qt::CaseInsensitive) == 0)
          std::abort();
    int linhas = 0;
    for (tabela.First(); !tabela.Eof() && linhas < MaxLidos; tabela.Next(), ++linhas) {
      for (qsizetype i = 0; i < lidos; ++i) {
        const QString& campo = campos[i];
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
