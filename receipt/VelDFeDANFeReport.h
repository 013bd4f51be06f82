// The invoice receipt printer base: the link to the invoice component, the
// receipt options, the print entry points (which this base only answers
// with an error) and the text helpers that layouts call to turn model
// fields into printed text.
#pragma once

#include "VelDFeDANFeReportIntf.h"
#include "VelDFeReport.h"
#include "fisConversao.h"
#include "fisNFe.h"

#include <QString>

class TVelNFe;

// An amount with a money mask of two decimals (",0.00", "R$ ,0.00;R$ -,0.00"
// and the like), formatted by FormatDecimalComma after rounding its exact
// fixed-point value to the cent, halves away from zero: 1.005 gives "1,01".
QString FormatarValorMonetario(Currency AValor, const QString& AMascara = QStringLiteral(",0.00"));

enum TfisTributos : uint8_t { trbNenhum, trbNormal, trbSeparadamente };
enum TinfAdcProd : uint8_t { infNenhum, infDescricao, infSeparadamente };

class TVelDFeDANFeReport : public TVelDFeReport, public IVelDFeDANFeReport {
  Q_OBJECT
public:
  explicit TVelDFeDANFeReport(QObject* AOwner = nullptr);

  bool QuebraLinhaEmDetalhamentos = true;
  bool ImprimeTotalLiquido = true;
  TfisTributos ImprimeTributos = trbNormal;
  bool ExibeICMSDesoneradoComoDesconto = false;
  bool ExibeTotalTributosItem = false;
  TinfAdcProd ExibeInforAdicProduto = infDescricao;
  bool ImprimeCodigoEan = false;
  bool ImprimeInfContr = true;
  bool ImprimeNomeFantasia = false;

  QString Protocolo;
  // Prints the cancelled mark.
  bool Cancelada = false;
  // Approximate federal, state and municipal taxes of the receipts' tax
  // lines, and the source and key of that estimate.
  Currency vTribFed;
  Currency vTribEst;
  Currency vTribMun;
  QString FonteTributos;
  QString ChaveTributos;

  // Links the invoice component both ways (see IVelDFeDANFeReport). A
  // component that is not a TVelNFe raises EVelNFeException
  // "VelDANFE.NFE deve ser do tipo TVelNFe" and leaves the link unchanged.
  using IVelDFeDANFeReport::SetVelNFe;
  void SetVelNFe(QObject* Value);

  TfisTipoImpressao TipoDANFE() const override { return FTipoDANFE; }
  virtual void SetTipoDANFE(TfisTipoImpressao Value);
  QString ArquivoPDF() const override { return TVelDFeReport::ArquivoPDF(); }

  // With an invoice component that holds invoices: the folder its file
  // settings build for the first invoice; otherwise APath unchanged.
  QString AjustarPathPDF(const QString& APath) const override;

  // Print entry points: each raises EVelNFeException "<operation> não
  // implementado em: <class>" here. ImprimirDANFECancelado sets Cancelada
  // around ImprimirDANFE.
  void ImprimirDANFE(const TNFe* ANFe = nullptr) override;
  void ImprimirDANFECancelado(const TNFe* ANFe = nullptr) override;
  void ImprimirDANFEResumido(const TNFe* ANFe = nullptr) override;
  void ImprimirDANFEPDF(const TNFe* ANFe = nullptr) override;
  void ImprimirDANFEPDF(QIODevice& AStream, const TNFe* ANFe = nullptr) override;
  void ImprimirDANFEResumidoPDF(const TNFe* ANFe = nullptr) override;
  void ImprimirDANFEResumidoPDF(QIODevice& AStream, const TNFe* ANFe = nullptr) override;
  void ImprimirEVENTO(const TNFe* ANFe = nullptr) override;
  void ImprimirEVENTOPDF(const TNFe* ANFe = nullptr) override;
  void ImprimirEVENTOPDF(QIODevice& AStream, const TNFe* ANFe = nullptr) override;
  void ImprimirINUTILIZACAO(const TNFe* ANFe = nullptr) override;
  void ImprimirINUTILIZACAOPDF(const TNFe* ANFe = nullptr) override;
  void ImprimirINUTILIZACAOPDF(QIODevice& AStream, const TNFe* ANFe = nullptr) override;

  // ---- Text helpers (trimming removes blanks and control characters) ----

  // "\r\n" with QuebraLinhaEmDetalhamentos, else " - ".
  virtual QString SeparadorDetalhamentos() const;
  // The trimmed GTIN with ImprimeCodigoEan when it is neither empty nor
  // "SEM GTIN"; otherwise the trimmed product code.
  virtual QString ManterCodigo(const QString& scEAN, const QString& scProd) const;
  // The trade name with ImprimeNomeFantasia when not empty, else the name.
  virtual QString ManterNomeImpresso(const QString& sXNome, const QString& sXFant) const;
  virtual QString ManterUnidades(const QString& sUCom, const QString& sUTrib) const;
  virtual QString ManterQuantidades(double dQCom, double dQTrib = 0) const;
  virtual QString ManterValoresUnitarios(double dVCom, double dVTrib = 0) const;
  virtual QString ManterInfAdFisco(const TNFe& ANFe) const;
  // " CNPJ: " (14 characters) or " CPF: " and the masked document; empty
  // for an empty document.
  virtual QString TrataDocumento(const QString& sCNPJCPF) const;
  virtual QString ManterinfAdProd(const TNFe& aNFE, int inItem) const;
  virtual QString ManterInfCompl(const TNFe& ANFe) const;
  virtual QString ManterInfContr(const TNFe& ANFe) const;
  virtual QString ManterObsFisco(const TNFe& ANFe) const;
  virtual QString ManterProcreferenciado(const TNFe& ANFe) const;
  virtual QString ManterVprod(double dVProd, double dvDesc) const;
  virtual QString ManterCst(TfisCRT dCRT, TfisCSOSNIcms dCSOSN, TfisCSTIcms dCST) const;
  virtual QString ManterdvTotTrib(double dvTotTrib) const;
  // The item's xProd followed by ManterinfAdProd; empty for an index
  // outside the items.
  QString ManterXProd(const TNFe& aNFE, int inItem) const;

protected:
  // Raises the "não implementado em" error of an entry point.
  [[noreturn]] void naoImplementado(const char* AOperacao) const;

private:
  TfisTipoImpressao FTipoDANFE = tiRetrato;
};
