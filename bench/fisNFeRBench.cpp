// Reading a 100-item NFC-e into the model, against pugixml parsing the same
// text into its DOM as a reference for the cost of one pass over the XML.
#include "fisNFeR.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <iostream>

namespace {

// The test fixture's NFC-e with its first item repeated 100 times (numbered
// 1 to 100) in place of its items.
QString notaDeCemItens() {
  const QString caminho =
      QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + QStringLiteral("/../tests/invoice/fixtures/nfce400.xml");
  QFile arquivo(caminho);
  if (!arquivo.open(QIODevice::ReadOnly)) {
    std::cerr << "cannot read " << caminho.toStdString() << '\n';
    std::exit(1);
  }
  const QString nota = QString::fromUtf8(arquivo.readAll());
  const qsizetype inicio = nota.indexOf(QLatin1String("<det nItem="));
  const qsizetype fimPrimeiro = nota.indexOf(QLatin1String("</det>"), inicio) + 6;
  const qsizetype total = nota.indexOf(QLatin1String("<total>"));
  const QString item = nota.mid(inicio, fimPrimeiro - inicio);
  QString itens;
  for (int n = 1; n <= 100; ++n) {
    QString copia = item;
    copia.replace(QLatin1String("nItem=\"1\""), QStringLiteral("nItem=\"%1\"").arg(n));
    itens += copia + QStringLiteral("\n    ");
  }
  return nota.left(inicio) + itens + nota.mid(total);
}

const QString& texto() {
  static const QString nota = notaDeCemItens();
  return nota;
}

void BM_LerXmlNFCe100Itens(benchmark::State& state) {
  const QString& nota = texto();
  for (auto _ : state) {
    TNFe nfe;
    TNFeR leitor(nfe);
    leitor.Leitor().SetArquivo(nota);
    leitor.LerXml();
    if (nfe.Det.Count() != 100)
      state.SkipWithError("items not read");
    benchmark::DoNotOptimize(nfe.Det.Items(99)->Prod.vProd);
  }
  state.SetBytesProcessed(state.iterations() * nota.toUtf8().size());
}
BENCHMARK(BM_LerXmlNFCe100Itens)->Unit(benchmark::kMicrosecond);

void BM_PugixmlNFCe100Itens(benchmark::State& state) {
  const QByteArray bytes = texto().toUtf8();
  for (auto _ : state) {
    pugi::xml_document documento;
    const pugi::xml_parse_result resultado = documento.load_buffer(bytes.constData(), bytes.size());
    if (!resultado)
      state.SkipWithError("pugixml could not parse");
    benchmark::DoNotOptimize(documento.first_child());
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_PugixmlNFCe100Itens)->Unit(benchmark::kMicrosecond);

}  // namespace
