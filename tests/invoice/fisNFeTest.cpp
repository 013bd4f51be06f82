/*
 * Exercises the invoice model through its public calls: Currency's fixed-point conversions, the
 * values a fresh TNFe and its list items start with, the index checks on the lists, the deep
 * copies made by Assign, clearing a signature, the fuel description of a vehicle, and reading an
 * invoice from XML bytes. Each test builds its own objects, so no state passes from one test to
 * another.
 */
#include "fisNFe.h"

#include "VelBase.h"
#include "support/VelTestSupport.h"

#include <gtest/gtest.h>

// Readable values in failure messages.
void PrintTo(const QString& Texto, std::ostream* Saida) { *Saida << '"' << Texto.toStdString() << '"'; }
void PrintTo(Currency Valor, std::ostream* Saida) { *Saida << Valor.ToDouble(); }

// Raw holds the value in ten-thousandths: 12.3456789 scales to 123456.789 and rounds to 123457,
// 0.00005 is expected to become 1 and -0.00005 to become -1, while 0.000049 falls to 0.
TEST(Currency, RoundsToTenThousandthsHalvesAwayFromZero) {
  struct Caso {
    double valor;
    qint64 esperado;
  };
  const std::vector<Caso> casos = {
      {9.9, 99000},    {0.07, 700},        {12.3456789, 123457}, {-12.3456789, -123457},
      {0.00005, 1},    {-0.00005, -1},     {0.000049, 0},        {900000000000000.0, 9000000000000000000},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.valor);
    EXPECT_EQ(Currency::FromDouble(caso.valor).Raw(), caso.esperado);
  }
  // 1e15 scales to 1e19, above the qint64 maximum of about 9.22e18, so it throws, while 9e14
  // scales to 9e18 and still fits.
  EXPECT_THROW(Currency::FromDouble(1e15), EConvertError);
  EXPECT_THROW(Currency::FromDouble(std::numeric_limits<double>::quiet_NaN()), EConvertError);
  EXPECT_DOUBLE_EQ(Currency::FromRaw(123456).ToDouble(), 12.3456);
  // Addition works on the raw counts: 15000 plus 2500 gives 17500, the same raw value as 1.75.
  EXPECT_EQ(Currency::FromDouble(1.5) + Currency::FromDouble(0.25), Currency::FromDouble(1.75));
}

TEST(TNFe, NewModelDefaults) {
  TNFe nfe;
  EXPECT_DOUBLE_EQ(nfe.infNFe.Versao(), 2.0);
  EXPECT_EQ(nfe.infNFe.VersaoStr(), QStringLiteral("versao=\"2.00\""));
  // VersaoStr always prints two decimals, so 4 becomes "4.00" and 3.1 becomes "3.10".
  nfe.infNFe.SetVersao(4);
  EXPECT_EQ(nfe.infNFe.VersaoStr(), QStringLiteral("versao=\"4.00\""));
  nfe.infNFe.SetVersao(3.1);
  EXPECT_EQ(nfe.infNFe.VersaoStr(), QStringLiteral("versao=\"3.10\""));

  // Emitter and recipient addresses come preset with code 1058 and BRASIL, while the Retirada and
  // Entrega addresses stay at 0 and empty.
  EXPECT_EQ(nfe.Emit.EnderEmit.cPais, 1058);
  EXPECT_EQ(nfe.Emit.EnderEmit.xPais, QStringLiteral("BRASIL"));
  EXPECT_EQ(nfe.Dest.EnderDest.cPais, 1058);
  EXPECT_EQ(nfe.Dest.EnderDest.xPais, QStringLiteral("BRASIL"));
  EXPECT_EQ(nfe.Retirada.cPais, 0);
  EXPECT_EQ(nfe.Entrega.xPais, QString());
  EXPECT_EQ(nfe.Emit.CRT, crtRegimeNormal);
  EXPECT_EQ(nfe.pag.vTroco, Currency());

  const TpagCollectionItem& pagamento = *nfe.pag.New();
  EXPECT_EQ(pagamento.indPag, ipNenhum);
  // A new payment's tBand is 255, a value greater than bcOutros.
  EXPECT_EQ(static_cast<int>(pagamento.tBand), 255);
  EXPECT_GT(static_cast<int>(pagamento.tBand), static_cast<int>(bcOutros));

  // Add appends an item to the list, and the count shows it.
  const TDetCollectionItem& item = *nfe.Det.Add();
  EXPECT_EQ(nfe.Det.Count(), 1);
  EXPECT_EQ(item.Prod.indEscala, ieNenhum);
  EXPECT_EQ(item.Imposto.ICMS.orig, oeNacional);
  EXPECT_EQ(item.Imposto.ICMS.CST, cst00);
  EXPECT_EQ(item.Imposto.ICMS.CSOSN, csosnVazio);
  EXPECT_EQ(item.Imposto.IPI.CST, ipi00);
}

// Items and GetItem accept only 0 to Count()-1: with one item, 1 and -1 throw, and the empty
// payment list refuses even 0.
TEST(TNFe, ItemsOutsideTheListRaise) {
  TNFe nfe;
  nfe.Det.New();
  EXPECT_THROW(nfe.Det.Items(1), EListError);
  EXPECT_THROW(nfe.Det.GetItem(-1), EListError);
  EXPECT_THROW(nfe.pag.Items(0), EListError);
}

TEST(TNFe, CopiesHoldTheirOwnItems) {
  TNFe origem;
  origem.infNFe.ID = QStringLiteral("NFe123");
  origem.infNFe.SetVersao(4);
  origem.pag.vTroco = Currency::FromDouble(3);
  // vPag is 10 plus the enum's integer and cAut is "A" followed by that integer, so each of the
  // three payments differs.
  for (const TfisFormaPagamento forma : {fpDinheiro, fpCartaoCredito, fpPagamentoInstantaneo}) {
    TpagCollectionItem& pagamento = *origem.pag.New();
    pagamento.tPag = forma;
    pagamento.vPag = Currency::FromDouble(10 + forma);
    pagamento.tBand = bcElo;
    pagamento.cAut = QStringLiteral("A%1").arg(forma);
  }
  TDetCollectionItem& item = *origem.Det.New();
  item.Prod.xProd = QStringLiteral("Gás");
  item.Prod.comb.pGLP = Currency::FromDouble(60);
  item.Prod.comb.pGNn = Currency::FromDouble(25);
  item.Prod.comb.pGNi = Currency::FromDouble(15);
  item.Prod.comb.vPart = Currency::FromDouble(1.5);
  // Nested lists two levels deep, DI holding adi and Vol holding Lacres, check that Assign copies
  // below the first level too.
  item.Prod.DI.New()->adi.New()->cFabricante = QStringLiteral("F1");
  origem.Transp.Vol.New()->Lacres.New()->nLacre = QStringLiteral("L1");

  TNFe copia;
  copia.Assign(origem);
  EXPECT_EQ(copia.infNFe.ID, QStringLiteral("NFe123"));
  EXPECT_DOUBLE_EQ(copia.infNFe.Versao(), 4.0);
  ASSERT_EQ(copia.pag.Count(), 3);
  EXPECT_EQ(copia.pag.vTroco, Currency::FromDouble(3));
  for (int i = 0; i < 3; ++i) {
    // Distinct pointers show that the copy holds items of its own rather than the source's.
    EXPECT_NE(copia.pag.Items(i), origem.pag.Items(i));
    EXPECT_EQ(copia.pag.Items(i)->tPag, origem.pag.Items(i)->tPag);
    EXPECT_EQ(copia.pag.Items(i)->vPag, origem.pag.Items(i)->vPag);
    EXPECT_EQ(copia.pag.Items(i)->tBand, bcElo);
    EXPECT_EQ(copia.pag.Items(i)->cAut, origem.pag.Items(i)->cAut);
  }
  ASSERT_EQ(copia.Det.Count(), 1);
  EXPECT_NE(copia.Det.Items(0), origem.Det.Items(0));
  const TComb& comb = copia.Det.Items(0)->Prod.comb;
  EXPECT_EQ(comb.pGLP, Currency::FromDouble(60));
  EXPECT_EQ(comb.pGNn, Currency::FromDouble(25));
  EXPECT_EQ(comb.pGNi, Currency::FromDouble(15));
  EXPECT_EQ(comb.vPart, Currency::FromDouble(1.5));
  EXPECT_EQ(copia.Det.Items(0)->Prod.DI.Items(0)->adi.Items(0)->cFabricante, QStringLiteral("F1"));

  // Changing or freeing the source leaves the copy alone.
  origem.Det.Items(0)->Prod.DI.Items(0)->adi.Items(0)->cFabricante = QStringLiteral("F2");
  // Clearing the source's volume and payment lists must leave the copy's items readable and its
  // counts unchanged.
  origem.Transp.Vol.Clear();
  origem.pag.Clear();
  EXPECT_EQ(copia.Det.Items(0)->Prod.DI.Items(0)->adi.Items(0)->cFabricante, QStringLiteral("F1"));
  ASSERT_EQ(copia.Transp.Vol.Count(), 1);
  EXPECT_EQ(copia.Transp.Vol.Items(0)->Lacres.Items(0)->nLacre, QStringLiteral("L1"));
  EXPECT_EQ(copia.pag.Count(), 3);

  // A source whose version was never set copies as 2.
  TInfNFe semVersao;
  // The destination's version 4 is overwritten, not kept, when the source never had a version set.
  TInfNFe destino;
  destino.SetVersao(4);
  destino.Assign(semVersao);
  EXPECT_DOUBLE_EQ(destino.Versao(), 2.0);
  EXPECT_EQ(destino.VersaoStr(), QStringLiteral("versao=\"2.00\""));
}

TEST(TNFe, SignatureClear) {
  // Aggregate initialisation fills URI, DigestValue, SignatureValue and X509Certificate in that
  // order; Clear must empty all four.
  TSignature assinatura{QStringLiteral("#NFe1"), QStringLiteral("d"), QStringLiteral("s"), QStringLiteral("c")};
  assinatura.Clear();
  EXPECT_EQ(assinatura.URI, QString());
  EXPECT_EQ(assinatura.DigestValue, QString());
  EXPECT_EQ(assinatura.SignatureValue, QString());
  EXPECT_EQ(assinatura.X509Certificate, QString());
}

// The code is read as a number: "2" and "02" both give "02 - GASOLINA", codes missing from the
// table such as 19, 99 or 0 come back as typed, and so do plain text and the empty string.
TEST(TveicProd, CombDescricao) {
  struct Caso {
    const char* tpComb;
    const char* esperado;
  };
  const std::vector<Caso> casos = {
      {"02", "02 - GASOLINA"},
      {"2", "02 - GASOLINA"},
      {"1", "01 - ALCOOL"},
      {"11", "11 - VIDE/CAMPO/OBSERVACAO"},
      {"18", "18 - GASOLINA/ELETRICO"},
      {"19", "19"},
      {"99", "99"},
      {"0", "0"},
      {"gasolina", "gasolina"},
      {"", ""},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.tpComb);
    TveicProd veiculo;
    veiculo.tpComb = QString::fromLatin1(caso.tpComb);
    EXPECT_EQ(veiculo.CombDescricao(), QString::fromLatin1(caso.esperado));
  }
}

// The name's E3 bytes are read as ã, a single-byte code page rather than UTF-8, in which a lone E3
// followed by a letter would be invalid.
TEST(TNFe, SetXMLStringReadsWindows1252Text) {
  TNFe nfe;
  nfe.SetXMLString(QByteArray("<NFe><infNFe Id=\"NFe99\" versao=\"4.00\"><emit><xNome>Padaria S\xE3o Jo\xE3o</xNome>"
                              "</emit></infNFe></NFe>"));
  EXPECT_EQ(nfe.infNFe.ID, QStringLiteral("NFe99"));
  EXPECT_EQ(nfe.Emit.xNome, QStringLiteral("Padaria São João"));

  TNFe semId;
  try {
    // Without an Id attribute the read throws an Exception naming the missing attribute.
    semId.SetXMLString(QByteArray("<NFe><infNFe versao=\"4.00\"></infNFe></NFe>"));
    // Reached only when no exception was thrown.
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Não encontrei o atributo: Id"));
  }
}
