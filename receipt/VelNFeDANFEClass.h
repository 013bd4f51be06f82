// The consumer-receipt (NFC-e) printer options: roll width, item lines, QR
// code and logo position, payment description, and the payment line text.
#pragma once

#include "VelDFeDANFeReport.h"

#include <QFlags>

struct TpagCollectionItem;

enum TDescricaoPagamento { icaTipo = 1, icaBandeira = 2, icaAutorizacao = 4 };
Q_DECLARE_FLAGS(TDescricaoPagamentos, TDescricaoPagamento)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDescricaoPagamentos)

class TVelNFeDANFCEClass : public TVelDFeDANFeReport {
  Q_OBJECT
public:
  explicit TVelNFeDANFCEClass(QObject* AOwner = nullptr);

  // Printable roll width in pixels at 96 per inch.
  int LarguraBobina = 302;
  bool ImprimeDescAcrescItem = true;
  // False prints the summary receipt without items.
  bool ImprimeItens = true;
  bool ImprimeQRCodeLateral = false;
  bool ImprimeLogoLateral = false;
  // Blank space at the end of the 80 mm receipt, in pixels.
  int EspacoFinal = 38;
  TDescricaoPagamentos DescricaoPagamentos = icaTipo | icaBandeira;

  // Change given, printed when the invoice carries none.
  Currency vTroco;
  // Prints the consumer's copy.
  bool ViaConsumidor = false;

  bool ImprimeEmUmaLinha() const { return FImprimeEmUmaLinha; }
  // True also clears ImprimeEmDuasLinhas.
  void SetImprimeEmUmaLinha(bool Value);
  bool ImprimeEmDuasLinhas() const { return FImprimeEmDuasLinhas; }
  // True also clears ImprimeEmUmaLinha.
  void SetImprimeEmDuasLinhas(bool Value);

  // The payment line: the form's description and a blank (icaTipo), the
  // card brand and a blank (icaBandeira), "- Aut: " and the authorisation
  // code (icaAutorizacao); brand and authorisation only for an integrated
  // or authorised credit or debit card payment.
  virtual QString ManterDescricaoPagamentos(const TpagCollectionItem& aPagto) const;

private:
  bool FImprimeEmUmaLinha = false;
  bool FImprimeEmDuasLinhas = false;
};
