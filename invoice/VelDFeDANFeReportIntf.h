// The receipt printer as the invoice layer sees it: the operations that the
// invoice component, its invoice list and the request service call, and the
// printer's half of the two-way link with the invoice component. The receipt
// printer classes (TVelDFeDANFeReport and its descendants) derive from it
// beside their component base, so that the invoice layer never depends on
// the receipt layer.
#pragma once

#include "fisConversao.h"

#include <QString>

class QIODevice;
class TNFe;
class TVelNFe;

class IVelDFeDANFeReport {
public:
  IVelDFeDANFeReport(const IVelDFeDANFeReport&) = delete;
  IVelDFeDANFeReport& operator=(const IVelDFeDANFeReport&) = delete;

  // Unlinks the invoice component, so that it never refers to a printer
  // that is gone.
  virtual ~IVelDFeDANFeReport();

  // The linked invoice component (not owned); null when none.
  TVelNFe* VelNFe() const { return FVelNFe; }
  // Links an invoice component both ways: its DANFE becomes this printer,
  // and a component linked before is unlinked (its DANFE becomes null). Null
  // unlinks. Setting the component already linked changes nothing.
  void SetVelNFe(TVelNFe* Value);

  // The kind of receipt; the invoice list presets new invoices with it.
  virtual TfisTipoImpressao TipoDANFE() const = 0;
  // Full name of the last PDF written.
  virtual QString ArquivoPDF() const = 0;

  // The print entry points. With ANFe null the printer takes the invoices
  // of the linked component. A printer that does not implement one raises
  // EVelNFeException naming the operation and its class.
  virtual void ImprimirDANFE(const TNFe* ANFe = nullptr) = 0;
  virtual void ImprimirDANFECancelado(const TNFe* ANFe = nullptr) = 0;
  virtual void ImprimirDANFEResumido(const TNFe* ANFe = nullptr) = 0;
  virtual void ImprimirDANFEPDF(const TNFe* ANFe = nullptr) = 0;
  virtual void ImprimirDANFEPDF(QIODevice& AStream, const TNFe* ANFe = nullptr) = 0;
  virtual void ImprimirDANFEResumidoPDF(const TNFe* ANFe = nullptr) = 0;
  virtual void ImprimirDANFEResumidoPDF(QIODevice& AStream, const TNFe* ANFe = nullptr) = 0;
  virtual void ImprimirEVENTO(const TNFe* ANFe = nullptr) = 0;
  virtual void ImprimirEVENTOPDF(const TNFe* ANFe = nullptr) = 0;
  virtual void ImprimirEVENTOPDF(QIODevice& AStream, const TNFe* ANFe = nullptr) = 0;
  virtual void ImprimirINUTILIZACAO(const TNFe* ANFe = nullptr) = 0;
  virtual void ImprimirINUTILIZACAOPDF(const TNFe* ANFe = nullptr) = 0;
  virtual void ImprimirINUTILIZACAOPDF(QIODevice& AStream, const TNFe* ANFe = nullptr) = 0;

protected:
  IVelDFeDANFeReport() = default;

private:
  TVelNFe* FVelNFe = nullptr;
};
