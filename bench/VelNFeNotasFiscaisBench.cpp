// Loading a downloaded text of N small invoices into the invoice list: the
// cut of the text into invoices and the reading of each one, for N up to the
// most one text may hold (TNotasFiscais::MaximoNotas; the list refuses
// more). The cost should grow with N, not with N squared.
#include "VelNFe.h"
#include "VelNFeNotasFiscais.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <map>

namespace {

// A small NFC-e of about 1 KB, numbered Numero, bare or in an nfeProc
// envelope with its protocol, followed by a line break or a comment.
QString notaPequena(int Numero, bool Envelope) {
  const QString chave = QStringLiteral("3524061234567800019565001") +
                        QStringLiteral("%1").arg(Numero, 9, 10, QLatin1Char('0')) + QStringLiteral("1000007770");
  const QString nfe =
      QStringLiteral(
          "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe%1\" versao=\"4.00\">"
          "<ide><cUF>35</cUF><cNF>00000777</cNF><natOp>VENDA</natOp><mod>65</mod><serie>1</serie>"
          "<nNF>%2</nNF><dhEmi>2024-06-20T20:15:00-03:00</dhEmi><tpNF>1</tpNF>"
          "<tpAmb>2</tpAmb></ide><emit><CNPJ>12345678000195</CNPJ><xNome>Lanchonete Teste</xNome>"
          "<enderEmit><xLgr>Rua A</xLgr><nro>10</nro><xMun>SAO PAULO</xMun><UF>SP</UF></enderEmit>"
          "<CRT>1</CRT></emit><det nItem=\"1\"><prod><cProd>1</cProd><xProd>Suco de laranja</xProd>"
          "<qCom>1.0000</qCom><vUnCom>6.50</vUnCom><vProd>6.50</vProd></prod><imposto><ICMS><ICMSSN102>"
          "<orig>0</orig><CSOSN>102</CSOSN></ICMSSN102></ICMS></imposto></det><total><ICMSTot>"
          "<vProd>6.50</vProd><vNF>6.50</vNF></ICMSTot></total><transp><modFrete>9</modFrete></transp>"
          "<pag><detPag><tPag>01</tPag><vPag>6.50</vPag></detPag></pag></infNFe></NFe>")
          .arg(chave, QString::number(Numero));
  if (!Envelope)
    return nfe + QStringLiteral("\r\n<!-- nota -->\r\n");
  return QStringLiteral("<nfeProc versao=\"4.00\">") + nfe +
         QStringLiteral(
             "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><chNFe>%1</chNFe>"
             "<nProt>135240000000%2</nProt><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo>"
             "</infProt></protNFe></nfeProc>\r\n")
             .arg(chave, QString::number(Numero));
}

// Notas invoices: the first half in envelopes, the rest bare.
const QString& textoDe(int Notas) {
  static std::map<int, QString> textos;
  QString& texto = textos[Notas];
  if (texto.isEmpty())
    for (int n = 1; n <= Notas; ++n)
      texto += notaPequena(n, n <= Notas / 2);
  return texto;
}

void BM_LoadFromStringNotasPequenas(benchmark::State& state) {
  const int notas = static_cast<int>(state.range(0));
  const QString& texto = textoDe(notas);
  TVelNFe velNFe;
  TNotasFiscais& lista = *velNFe.NotasFiscais();
  // One load beforehand, so that the first timed one does not pay for the
  // memory the process has yet to take from the system.
  lista.LoadFromString(texto);
  for (auto _ : state) {
    state.PauseTiming();
    lista.Clear();
    state.ResumeTiming();
    lista.LoadFromString(texto);
    if (lista.Count() != notas)
      state.SkipWithError("invoices not cut");
    benchmark::DoNotOptimize(lista.Items(lista.Count() - 1)->NFe().Ide.nNF);
  }
  state.SetComplexityN(notas);
  state.SetBytesProcessed(state.iterations() * texto.size());
}
BENCHMARK(BM_LoadFromStringNotasPequenas)
    ->Arg(5)
    ->Arg(10)
    ->Arg(25)
    ->Arg(TNotasFiscais::MaximoNotas)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
