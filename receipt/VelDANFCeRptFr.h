// The NFC-e consumer receipt on an 80 mm roll (or any roll whose printable
// width LarguraBobina gives): the sale receipt, detailed or summary, and the
// cancellation receipt, on the band report engine.
//
// Each print creates the layout form TVelNFeDANFCeRptFr with both reports,
// fills it from the current invoice, then previews, prints or writes PDF and
// frees the form. Everything runs on the caller's thread; the preview and
// the print dialog run on the GUI thread while the caller waits. Writing PDF
// (to a file or a stream) needs neither the GUI thread nor a printer.
#pragma once

#include "VelNFeDANFEClass.h"
#include "VelReport.h"

#include <QString>

#include <memory>

class QIODevice;
class TNFe;
class TVelNFeDANFCeRpt;

enum TVelNFeDANFCeFiltro { fiNenhum, fiPDF, fiHTML };

// The report engine's printer: the queue and copy count that every receipt
// print starts from. Process-wide; each print keeps what it set for the
// next one (callers serialise their prints).
TVelPrintSettings& VelReceiptEnginePrinter();

// The factor a receipt's layout form is scaled by: NovaEscala over the
// screen's logical pixels per inch (96 without a screen) when
// AlterarEscalaPadrao is set and NovaEscala is above 0, else 1.
double VelReceiptLayoutScale(const TVelDFeReport& AConfig);

// The layout form of one print: the sale report and the cancellation
// report, with the handlers that fill their bands from the owner's current
// invoice.
class TVelNFeDANFCeRptFr {
public:
  explicit TVelNFeDANFCeRptFr(TVelNFeDANFCeRpt& AOwner);
  ~TVelNFeDANFCeRptFr();
  TVelNFeDANFCeRptFr(const TVelNFeDANFCeRptFr&) = delete;
  TVelNFeDANFCeRptFr& operator=(const TVelNFeDANFCeRptFr&) = delete;

  TVelReport& relatorioVenda();
  TVelReport& relatorioCancelamento();

  // Indexes (from 0) of the item and the payment being printed.
  int fNumItem = 0;
  int fNumPagto = 0;
  bool fResumido = false;
  TVelNFeDANFCeFiltro fFiltro = fiNenhum;

private:
  struct TLayout;
  std::unique_ptr<TLayout> F;
};

class TVelNFeDANFCeRpt : public TVelNFeDANFCEClass {
  Q_OBJECT
public:
  explicit TVelNFeDANFCeRpt(QObject* AOwner = nullptr);
  ~TVelNFeDANFCeRpt() override;

  // Logo box, in pixels.
  int TamanhoLogoHeight = 50;
  int TamanhoLogoWidth = 77;
  // Font of the item bands: Lucida Console, 7 points.
  TVelReportFont FonteLinhaItem;

  // Sale receipt; with ImprimeItens False, the summary.
  void ImprimirDANFE(const TNFe* ANFe = nullptr) override;
  void ImprimirDANFEResumido(const TNFe* ANFe = nullptr) override;
  // Sale receipt as PDF: into PathPDF + the job title (ArquivoPDF then
  // names it), or into the stream (ArquivoPDF unchanged). The file is
  // replaced whole or left as it was (ReplaceFileWhole); a disk that cannot
  // take it raises "Erro ao gerar PDF. Arquivo: <file> (<the system's
  // reason>)".
  void ImprimirDANFEPDF(const TNFe* ANFe = nullptr) override;
  void ImprimirDANFEPDF(QIODevice& AStream, const TNFe* ANFe = nullptr) override;
  void ImprimirDANFEResumidoPDF(const TNFe* ANFe = nullptr) override;
  void ImprimirDANFEResumidoPDF(QIODevice& AStream, const TNFe* ANFe = nullptr) override;
  // Cancellation receipt; the cancelled mark follows Cancelada as the
  // caller set it.
  void ImprimirDANFECancelado(const TNFe* ANFe = nullptr) override;
  void ImprimirEVENTO(const TNFe* ANFe = nullptr) override;
  void ImprimirEVENTOPDF(const TNFe* ANFe = nullptr) override;
  void ImprimirEVENTOPDF(QIODevice& AStream, const TNFe* ANFe = nullptr) override;

  // The invoice of the current print (not owned); null before the first.
  const TNFe* NFe() const { return FpNFe; }

protected:
  // The current invoice becomes ANFe, or the first invoice of the linked
  // invoice component (its list's index error when the list is empty).
  // Raises Exception "Componente VelNFe não atribuído" with neither.
  void DefinirNFe(const TNFe* ANFe);
  // Builds the form, sets up report and printer, and previews, prints or
  // writes PDF (into AStream when given). Errors pass through after the
  // form is freed; a PDF file that could not be written whole is left as it
  // was.
  void ImprimirRelatorio(bool Cancelado, bool Resumido, TVelNFeDANFCeFiltro Filtro,
                         QIODevice* AStream = nullptr);

private:
  const TNFe* FpNFe = nullptr;
};

// The paper width in millimetres of a roll ALarguraBobina pixels wide (96
// per inch), rounded to whole millimetres with halves to even: 302 gives
// 80, 300 gives 79.
int LarguraPapelMM(int ALarguraBobina);
