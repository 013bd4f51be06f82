// The NFC-e receipts of any bytes: the invoice list loads them as it loads a
// download, then the 80 mm receipt (detailed, as a request prints it) and
// the A4 receipt of the first invoice read are laid out and written as PDF
// into memory, as the receipt components write them for a stream. A load or
// a print may fail with the system's own exception; anything else (a crash,
// a sanitizer report, another exception) is a finding, and so is an input
// whose live heap passes 16 times its size plus a small allowance once it is
// read, or plus the allowance and the PDF engine's fixed cost once it is
// printed.
//
// The work runs as a request's does: inside a memory scope, over a budget of
// its own, with a bound far tighter than the program's, so that the charges
// refuse at fuzz sizes and the heap check proves them honest.
#include "FuzzSupport.h"

#include "VelBase.h"
#include "VelDANFCeRptFr.h"
#include "VelDANFCeRptFrA4.h"
#include "VelMemoryBudget.h"
#include "VelNFe.h"
#include "VelNFeNotasFiscais.h"

#include <QBuffer>
#include <QGuiApplication>

#include <memory>

namespace {

// What an input may hold beyond 16 times its bytes: the charges' allowance
// and what every print makes whatever its invoice (the pages' design, the
// QR picture, the PDF's fonts).
constexpr long long Folga = qint64(4) * 1024 * 1024;
// What a print may hold beyond that when its texts take Qt's PDF engine
// (a character the receipt's font lacks, a control character): the engine
// takes two blocks of 16 MiB while it writes a document, whatever the
// document holds, and gives them back at its end. It is a fixed cost of
// one print at a time (the invoice prints are serialised), not one that
// grows with the invoice; the reading is checked without it.
constexpr long long FolgaMotorPdf = qint64(36) * 1024 * 1024;

// The invoice component and the two receipt components, set as the request
// service sets them.
struct TComponentes {
  TVelNFe VelNFe;
  TVelNFeDANFCeRpt Rolo;
  TVelNFeDANFCeRptA4 A4;

  TComponentes() {
    Rolo.LarguraBobina = 300;
    Rolo.MargemInferior = Rolo.MargemSuperior = 0.8;
    Rolo.MargemEsquerda = Rolo.MargemDireita = 2;
    Rolo.FonteLinhaItem.Name = QStringLiteral("Lucida Console");
    Rolo.FonteLinhaItem.Size = 9;
    Rolo.SetTipoDANFE(tiNFCe);
    Rolo.ViaConsumidor = true;
    Rolo.ImprimeNomeFantasia = true;
    Rolo.ImprimeQRCodeLateral = true;
    Rolo.ImprimeItens = true;
    Rolo.ImprimeCodigoEan = true;
    Rolo.FonteTributos = QStringLiteral("IBPT");
    Rolo.SetImprimeEmUmaLinha(false);

    A4.MargemInferior = A4.MargemSuperior = 10;
    A4.MargemEsquerda = A4.MargemDireita = 2;
    A4.SetTipoDANFE(tiNFCe);
    A4.ViaConsumidor = true;
    A4.ImprimeDescAcrescItem = true;
  }

  // Loads Bytes into the emptied list and writes both receipts of its first
  // invoice into memory, each linked to the invoice component for its print
  // (the component links one receipt printer at a time).
  void Imprimir(const QByteArray& Bytes, const TFuzzPicoMemoria* Pico = nullptr) {
    VelNFe.NotasFiscais()->Clear();
    const bool lidas = VelNFe.NotasFiscais()->LoadFromStream(Bytes);
    // The reading alone, with the invoices still held.
    if (Pico)
      Pico->Exigir(static_cast<size_t>(Bytes.size()), Folga);
    if (!lidas)
      return;
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    Rolo.SetVelNFe(&VelNFe);
    Rolo.ImprimirDANFEPDF(pdf);
    pdf.close();
    pdf.setData(QByteArray());
    pdf.open(QIODevice::WriteOnly);
    A4.SetVelNFe(&VelNFe);
    A4.ImprimirDANFEPDF(pdf);
  }
};

TComponentes* Componentes = nullptr;

} // namespace

// Fontconfig's patterns that Qt's font database keeps for the life of the
// process are no leak of the receipts.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication aplicacao(*argc, *argv);
  static TComponentes componentes;
  Componentes = &componentes;
  // One print first, so that what Qt makes once (the font database, the
  // fonts of the receipts) is not counted as an input's.
  componentes.Imprimir(
      "<NFe><infNFe Id=\"NFe35240612345678000195650010000000011000000010\" versao=\"4.00\">"
      "<ide><cUF>35</cUF><mod>65</mod><nNF>1</nNF><dhEmi>2024-06-20T20:15:00-03:00</dhEmi>"
      "<tpAmb>2</tpAmb></ide><emit><CNPJ>12345678000195</CNPJ><xNome>Loja</xNome>"
      "<enderEmit><xMun>SAO PAULO</xMun><UF>SP</UF></enderEmit></emit>"
      "<det nItem=\"1\"><prod><cProd>1</cProd><xProd>Item</xProd><qCom>1</qCom>"
      "<vUnCom>1.00</vUnCom><vProd>1.00</vProd></prod></det><total><ICMSTot><vProd>1.00</vProd>"
      "<vNF>1.00</vNF></ICMSTot></total><pag><detPag><tPag>01</tPag><vPag>1.00</vPag></detPag></pag></infNFe></NFe>");
  Componentes->VelNFe.NotasFiscais()->Clear();
  static const TFuzzPicoMemoria contar;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const TFuzzPedido trabalho(static_cast<qint64>(Size));
  const TFuzzPicoMemoria pico;
  {
    const QByteArray bytes = FuzzBytes(Data, Size);
    try {
      Componentes->Imprimir(bytes, &pico);
    } catch (const Exception&) {
    }
    // With what was read still held.
    pico.Exigir(Size, Folga + FolgaMotorPdf);
  }
  Componentes->VelNFe.NotasFiscais()->Clear();
  return 0;
}
