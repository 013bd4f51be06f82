// JsonToDataset over any text, then the fields of the rows read back the
// ways the label layouts read them. A layout reads a few fields of every
// row by name: every row is read by the names of the last MaxPorLinha
// fields (those a search through the names would reach last), and the
// first MaxLidos rows through every conversion of their first MaxLidos
// fields. Reading every field of every row of a table of thousands would
// measure the reading of fields times rows, which no layout does.
//
// The table is read as a request's work is: inside a memory scope, over a
// budget of its own, with a bound far tighter than the program's, so that
// the table's charges refuse at fuzz sizes and the heap check proves them
// honest. A read whose live heap, with the table still held, passes 16
// times the input plus a small allowance is a finding.
#include "FuzzSupport.h"

#include "VelBase.h"
#include "VelMemoryBudget.h"
#include "uJsonDataset.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int MaxLidos = 64;
constexpr int MaxPorLinha = 16;

// What a read may hold beyond 16 times its bytes: the charges' allowance
// and the reader's index of field names.
constexpr long long Folga = 1024 * 1024;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The heap is counted from here on.
  static const TFuzzPicoMemoria contar;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const TFuzzPedido trabalho(static_cast<qint64>(Size));
  const TFuzzPicoMemoria pico;
  const QString texto = QString::fromUtf8(FuzzBytes(Data, Size));
  try {
    TVelDataSet tabela = JsonToDataset(texto);
    // With the table still held.
    pico.Exigir(Size, Folga);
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
    const qsizetype ultimos = std::min<qsizetype>(campos.size(), MaxPorLinha);
    for (tabela.First(); !tabela.Eof(); tabela.Next())
      for (qsizetype i = campos.size() - ultimos; i < campos.size(); ++i)
        (void)tabela.FieldByName(campos[i]);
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
  pico.Exigir(Size, Folga);
  return 0;
}
