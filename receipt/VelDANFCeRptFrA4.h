// The NFC-e consumer receipt on an A4 page: the component that prints it
// (TVelNFeDANFCeRptA4) and its layout form (TfrmVelDANFCeRptFrA4, report
// reportA4), which the component creates for each print and frees after.
//
// The page holds, from the top: the receipt stub and the cut line (page 1,
// only when the recipient has a name), the issuer with its logo, the
// document title, the item columns, the totals, the payments, and the tax
// block (tax sentences, taxpayer and fiscal areas, consumer, and the footer
// with the consumer QR code). Everything runs on the caller's thread; the
// PDF entry points need no printer and no GUI thread.
#pragma once

#include "VelNFeDANFEClass.h"
#include "VelReport.h"

#include <QString>

#include <memory>

class TNFe;
class QIODevice;

// What a print does with the prepared pages: print or preview them, or
// write them as PDF.
enum class TVelNFeDANFCeRptA4Filtro { fiNenhum, fiPDF };

class TVelNFeDANFCeRptA4;

// The layout form: the report reportA4 with its bands, filled by its band
// handlers from the component's current invoice and settings.
class TfrmVelDANFCeRptFrA4 {
public:
  // Builds the design: the report's margins become the component's, and
  // the stub template is taken from the stub label's caption.
  explicit TfrmVelDANFCeRptFrA4(TVelNFeDANFCeRptA4& AOwner);
  ~TfrmVelDANFCeRptFrA4();
  TfrmVelDANFCeRptFrA4(const TfrmVelDANFCeRptFrA4&) = delete;
  TfrmVelDANFCeRptFrA4& operator=(const TfrmVelDANFCeRptFrA4&) = delete;

  TVelReport& reportA4() { return FReport; }

  // Multiplies every band height, component box and font size (sub-reports
  // included) by AFator.
  void Escalar(double AFator);

  bool FResumido = false;
  TVelNFeDANFCeRptA4Filtro FFiltro = TVelNFeDANFCeRptA4Filtro::fiNenhum;
  // "RECEBEMOS DE %s OS PRODUTOS / ..." as the design's stub label holds it.
  QString FTemplateCanhoto;

private:
  struct TControles;

  void criarCanhoto();
  void criarEmitente();
  void criarItens();
  void criarTotais();
  void criarPagamentos();
  void criarTributos();

  void iniciarRelatorio();
  const TNFe& nfe() const;

  TVelNFeDANFCeRptA4& FOwner;
  TVelReport FReport;
  std::unique_ptr<TControles> FControles;
  // The index of the item and of the payment being printed.
  int FNumItem = 0;
  int FNumPagto = 0;
  // The layout's scale (Escalar), for the places the handlers compute.
  double FEscala = 1;
};

// The A4 receipt printer. Adds no setting of its own; the A4 page does not
// read the roll, item-line, lateral QR code and logo, payment description,
// final space, continuous form, logo expansion and consumer-copy settings.
class TVelNFeDANFCeRptA4 : public TVelNFeDANFCEClass {
  Q_OBJECT
public:
  explicit TVelNFeDANFCeRptA4(QObject* AOwner = nullptr);

  // Each entry point prints the receipt of ANFe, or, when it is null, of the
  // first invoice of the linked invoice component. Without either it raises
  // Exception "Componente VelNFe não atribuí\u00ADdo" (with its soft
  // hyphen); with an empty invoice list, the list's EListError. The
  // summary entry points print the same page. Nothing is printed or
  // written when an error stops the print.
  void ImprimirDANFE(const TNFe* ANFe = nullptr) override;
  void ImprimirDANFEResumido(const TNFe* ANFe = nullptr) override;
  // Into PathPDF, named after the job title with the extension ".pdf";
  // ArquivoPDF receives the name. The file is replaced whole or left as it
  // was (ReplaceFileWhole); a disk that cannot take it raises "Erro ao gerar
  // PDF. Arquivo: <file> (<the system's reason>)".
  void ImprimirDANFEPDF(const TNFe* ANFe = nullptr) override;
  // Into AStream, open for writing; ArquivoPDF is left as it was.
  void ImprimirDANFEPDF(QIODevice& AStream, const TNFe* ANFe = nullptr) override;
  void ImprimirDANFEResumidoPDF(const TNFe* ANFe = nullptr) override;
  void ImprimirDANFEResumidoPDF(QIODevice& AStream, const TNFe* ANFe = nullptr) override;

  // The invoice of the print in progress (or of the last print); null
  // before the first print.
  const TNFe* NFeAtual() const { return FpNFe; }

  // The texts below are those of the current invoice (NFeAtual). Before the
  // first print they are empty, but for a title that NomeDocumento gives.

  // The print title: NomeDocumento, or the digits of the access key, then
  // "-cancelado" when Cancelada, then "-nfe.xml".
  QString TituloDoTrabalho() const;

  // The text of the consumer QR code: the invoice's stored text when it is
  // not blank, else the one the linked invoice component builds.
  QString TextoQRCode() const;
  // The consultation address: the invoice's urlChave when not empty, else
  // the linked invoice component's.
  QString URLConsulta() const;

protected:
  // Sets the current invoice (see the entry points).
  void DefinirNFe(const TNFe* ANFe);
  // Creates the form, configures the report and the engine's printer
  // (VelReceiptEnginePrinter, which keeps what each print sets), then
  // previews, prints or writes it; the form is freed in every case.
  void ImprimirRelatorio(bool AResumido, TVelNFeDANFCeRptA4Filtro AFiltro, QIODevice* AStream);

private:
  friend class TfrmVelDANFCeRptFrA4;
  const TNFe* FpNFe = nullptr;
};
