/*
 * Tests TVelNFeDANFCEClass on its own, without printing: its default settings, the rule that the
 * one-line and two-line item layouts cannot both be on, the text built for each payment line from
 * the parts chosen in DescricaoPagamentos, and the message of the exception thrown by an entry
 * point it leaves unimplemented.
 */
#include "VelNFeDANFEClass.h"

#include "VelDFeException.h"
#include "fisNFe.h"
#include "support/VelTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(VelNFeDANFCEClass, StartsWithTheDeclaredDefaults) {
  TVelNFeDANFCEClass danfce;
  EXPECT_EQ(danfce.LarguraBobina, 302);
  EXPECT_TRUE(danfce.ImprimeDescAcrescItem);
  EXPECT_TRUE(danfce.ImprimeItens);
  EXPECT_FALSE(danfce.ImprimeQRCodeLateral);
  EXPECT_FALSE(danfce.ImprimeLogoLateral);
  EXPECT_EQ(danfce.EspacoFinal, 38);
  EXPECT_EQ(danfce.DescricaoPagamentos, icaTipo | icaBandeira);
  EXPECT_FALSE(danfce.ImprimeEmUmaLinha());
  EXPECT_FALSE(danfce.ImprimeEmDuasLinhas());
  EXPECT_FALSE(danfce.FormularioContinuo);
  EXPECT_EQ(danfce.vTroco, Currency());
  EXPECT_FALSE(danfce.ViaConsumidor);
  EXPECT_EQ(danfce.TipoDANFE(), tiRetrato);
}

// Turning one layout on turns the other off, while turning one off leaves the other unchanged.
// Traced: two lines on, then one line on, gives one line only; two lines off keeps one line; two
// lines on again clears one line; one line off keeps two lines.
TEST(VelNFeDANFCEClass, OneAndTwoLineItemsExcludeEachOther) {
  TVelNFeDANFCEClass danfce;
  danfce.SetImprimeEmDuasLinhas(true);
  danfce.SetImprimeEmUmaLinha(true);
  EXPECT_TRUE(danfce.ImprimeEmUmaLinha());
  EXPECT_FALSE(danfce.ImprimeEmDuasLinhas());
  danfce.SetImprimeEmDuasLinhas(false);
  EXPECT_TRUE(danfce.ImprimeEmUmaLinha());
  danfce.SetImprimeEmDuasLinhas(true);
  EXPECT_FALSE(danfce.ImprimeEmUmaLinha());
  danfce.SetImprimeEmUmaLinha(false);
  EXPECT_TRUE(danfce.ImprimeEmDuasLinhas());
}

// Each line is the type name (xPag for fpOutro), a space and the brand, then " - Aut: " and the
// code when icaAutorizacao is set. Cash gives "Dinheiro  ", with an empty brand between the two
// spaces, even when a brand and a code are present. A card that is neither integrated nor has a
// code loses its brand and its authorisation part. An integrated card without a code still gets "
// - Aut: ".
TEST(VelNFeDANFCEClass, DescribesPaymentLines) {
  struct Case {
    const char* name;
    TfisFormaPagamento tPag;
    TtpIntegra tpIntegra;
    TfisBandeiraCartao tBand;
    const char* cAut;
    const char* xPag;
    TDescricaoPagamentos parts;
    QString expected;
  };
  const TDescricaoPagamentos all = icaTipo | icaBandeira | icaAutorizacao;
  const TDescricaoPagamentos standard = icaTipo | icaBandeira;
  const Case cases[] = {
      {"credit card with authorisation", fpCartaoCredito, tiNaoInformado, bcVisa, "A1", "", standard,
       QStringLiteral("Cartão de Crédito Visa ")},
      {"cash", fpDinheiro, tiNaoInformado, BandeiraCartaoNaoInformada, "", "", standard, QStringLiteral("Dinheiro  ")},
      {"every part", fpCartaoDebito, tiNaoInformado, bcMasterCard, "778899", "", all,
       QStringLiteral("Cartão de Débito MasterCard - Aut: 778899")},
      {"card neither integrated nor authorised", fpCartaoCredito, tiPagNaoIntegrado, bcVisa, "", "", all,
       QStringLiteral("Cartão de Crédito  ")},
      {"integrated card without code", fpCartaoCredito, tiPagIntegrado, bcElo, "", "", all,
       QStringLiteral("Cartão de Crédito Elo - Aut: ")},
      {"brand of a cash payment ignored", fpDinheiro, tiPagIntegrado, bcVisa, "X", "", all,
       QStringLiteral("Dinheiro  ")},
      {"other form", fpOutro, tiNaoInformado, BandeiraCartaoNaoInformada, "", "Pix da loja", TDescricaoPagamentos(icaTipo),
       QStringLiteral("Pix da loja ")},
  };
  TVelNFeDANFCEClass danfce;
  for (const Case& c : cases) {
    TpagCollectionItem pagamento;
    pagamento.tPag = c.tPag;
    pagamento.tpIntegra = c.tpIntegra;
    pagamento.tBand = c.tBand;
    pagamento.cAut = QLatin1String(c.cAut);
    pagamento.xPag = QLatin1String(c.xPag);
    danfce.DescricaoPagamentos = c.parts;
    EXPECT_EQ(danfce.ManterDescricaoPagamentos(pagamento), c.expected) << c.name;
  }
}

// MessageOf runs the call and returns the message of the exception it throws. That message is
// "<method> não implementado em: " followed by the class name.
TEST(VelNFeDANFCEClass, EntryPointsNameTheClassInTheirError) {
  TVelNFeDANFCEClass danfce;
  EXPECT_EQ(MessageOf([&] { danfce.ImprimirDANFEResumido(); }),
            QStringLiteral("ImprimirDANFEResumido não implementado em: TVelNFeDANFCEClass"));
}

} // namespace
