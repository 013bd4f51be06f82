// Reading a 100-item NFC-e into the model, against pugixml parsing the same
// text into its DOM as a reference for the cost of one pass over the XML;
// and reading large bodies of three shapes a sender can make as the agent
// reads a download, whose time per megabyte must stay flat, with the peak
// memory of the largest body the agent takes.
#include "VelNFe.h"
#include "VelNFeNotasFiscais.h"
#include "fisNFeR.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <malloc.h>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// The test fixture's NFC-e (UTF-8).
QByteArray notaDoTeste() {
  const QString caminho =
      QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + QStringLiteral("/../tests/invoice/fixtures/nfce400.xml");
  QFile arquivo(caminho);
  if (!arquivo.open(QIODevice::ReadOnly)) {
    std::cerr << "cannot read " << caminho.toStdString() << '\n';
    std::exit(1);
  }
  return arquivo.readAll();
}

// The test fixture's NFC-e with its first item repeated 100 times (numbered
// 1 to 100) in place of its items.
QString notaDeCemItens() {
  const QString nota = QString::fromUtf8(notaDoTeste());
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

// ---- Large bodies ----

// The shapes of a large body: the fixture with elements repeated until the
// body holds about Bytes bytes.
enum TForma { fAutXML, fReferencias, fMenor };
const char* const nomesDasFormas[] = {"autXML", "referencias", "<a"};

QByteArray corpoGrande(TForma Forma, qsizetype Bytes) {
  const QByteArray nota = notaDoTeste();
  QByteArray corpo;
  corpo.reserve(Bytes + nota.size() + 64);
  const auto repetir = [&](qsizetype Ate, const auto& Elemento) {
    for (qsizetype n = 0; corpo.size() < Ate; ++n)
      corpo += Elemento(n);
  };
  switch (Forma) {
  case fAutXML: {
    // Authorised downloaders before the items.
    const qsizetype item = nota.indexOf("<det nItem=");
    corpo += nota.left(item);
    repetir(Bytes, [](qsizetype n) {
      return "<autXML><CNPJ>" + QByteArray::number(10000000000000 + n) + "</CNPJ></autXML>";
    });
    corpo += nota.mid(item);
    break;
  }
  case fReferencias: {
    // The first item's name made of references to distinct texts: the code
    // points of planes 1 to 16 written with five digits, then with six.
    const QByteArray marca = "<xProd>";
    const qsizetype nome = nota.indexOf(marca) + marca.size();
    corpo += nota.left(nome);
    repetir(Bytes, [](qsizetype n) {
      const int largura = n < 0x100000 ? 5 : 6;
      return "&#x" + QByteArray::number(0x10000 + n % 0x100000, 16).rightJustified(largura, '0') + ';';
    });
    corpo += nota.mid(nota.indexOf("</xProd>", nome));
    break;
  }
  case fMenor: {
    // The head of the invoice, "<a" repeated, then the closing tag.
    const qsizetype fim = nota.lastIndexOf("</NFe>");
    corpo += nota.left(fim);
    repetir(Bytes, [](qsizetype) { return QByteArray("<a<a<a<a<a<a<a<a"); });
    corpo += nota.mid(fim);
    break;
  }
  }
  return corpo;
}

// The process's peak resident memory in bytes since it was last reset
// (Linux: VmHWM of /proc/self/status); 0 when it cannot be read.
qint64 picoDeMemoria() {
  std::ifstream estado("/proc/self/status");
  for (std::string linha; std::getline(estado, linha);)
    if (linha.rfind("VmHWM:", 0) == 0)
      return std::stoll(linha.substr(6)) * 1024;
  return 0;
}

// The peak memory of the agent's load of the largest body it takes (64 MiB
// of the "<a" shape), the body itself included: the counter PicoMiB. The
// peak is reset before the load, so the figure is the load's own.
void BM_PicoDeMemoriaCorpo64MiB(benchmark::State& state) {
  const QByteArray corpo = corpoGrande(fMenor, (qsizetype(64) << 20) - 8192);
  double pico = 0;
  for (auto _ : state) {
    TVelNFe velNFe;
    std::ofstream("/proc/self/clear_refs") << "5";
    velNFe.NotasFiscais()->LoadFromStream(corpo);
    if (velNFe.NotasFiscais()->Count() != 1)
      state.SkipWithError("invoice not read");
    pico = std::max(pico, static_cast<double>(picoDeMemoria()) / (1 << 20));
  }
  state.counters["PicoMiB"] = pico;
}
BENCHMARK(BM_PicoDeMemoriaCorpo64MiB)->Iterations(1)->Unit(benchmark::kMillisecond);

// The invoice list's load of a body of a shape (first argument) and size in
// MiB (second), as the agent loads a download.
void BM_LerCorpoGrande(benchmark::State& state) {
  const auto forma = static_cast<TForma>(state.range(0));
  const QByteArray corpo = corpoGrande(forma, state.range(1) << 20);
  // Freed blocks are kept for the next load, large ones too, and one load
  // runs beforehand: the figures are then the reading's own, not those of
  // the system handing fresh memory to the process page by page (costly on
  // a virtual machine), which would count for the large bodies only.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 1024 << 20);
  TVelNFe velNFe;
  TNotasFiscais& lista = *velNFe.NotasFiscais();
  lista.LoadFromStream(corpo);
  for (auto _ : state) {
    lista.Clear();
    lista.LoadFromStream(corpo);
    if (lista.Count() != 1)
      state.SkipWithError("invoice not read");
  }
  state.SetLabel(nomesDasFormas[forma]);
  state.SetBytesProcessed(state.iterations() * corpo.size());
}
BENCHMARK(BM_LerCorpoGrande)
    ->ArgsProduct({{fAutXML, fReferencias, fMenor}, {1, 4, 16}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
