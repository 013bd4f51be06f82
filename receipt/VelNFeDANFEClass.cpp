/*
 * Keeps the one-line and two-line item layouts of the NFC-e receipt from both being on, and builds
 * a payment's printed text from the flags in DescricaoPagamentos.
 */
#include "VelNFeDANFEClass.h"

#include "fisNFe.h"

TVelNFeDANFCEClass::TVelNFeDANFCEClass(QObject* AOwner) : TVelDFeDANFeReport(AOwner) {}

void TVelNFeDANFCEClass::SetImprimeEmUmaLinha(bool Value) {
  FImprimeEmUmaLinha = Value;
  if (Value)
    FImprimeEmDuasLinhas = false;
}

void TVelNFeDANFCEClass::SetImprimeEmDuasLinhas(bool Value) {
  FImprimeEmDuasLinhas = Value;
  if (Value)
    FImprimeEmUmaLinha = false;
}

QString TVelNFeDANFCEClass::ManterDescricaoPagamentos(const TpagCollectionItem& aPagto) const {
  QString bandeira;
  QString autorizacao;
  const bool cartao = aPagto.tPag == fpCartaoCredito || aPagto.tPag == fpCartaoDebito;
  // For any other payment, brand and authorisation stay empty, so icaBandeira still adds a lone
  // blank.
  if (cartao && (aPagto.tpIntegra == tiPagIntegrado || !aPagto.cAut.isEmpty())) {
    bandeira = DescricaoBandeiraCartao(aPagto.tBand);
    autorizacao = QStringLiteral("- Aut: ") + aPagto.cAut;
  }
  QString result;
  // The parts always follow the order type, brand, authorisation; a non-card payment with the
  // default flags gives its description and two blanks.
  if (DescricaoPagamentos.testFlag(icaTipo))
    result += DescricaoFormaPagamento(aPagto.tPag, aPagto.xPag) + QLatin1Char(' ');
  if (DescricaoPagamentos.testFlag(icaBandeira))
    result += bandeira + QLatin1Char(' ');
  if (DescricaoPagamentos.testFlag(icaAutorizacao))
    result += autorizacao;
  return result;
}
