/*
 * Tests the reader TNFeR, which fills a TNFe from text handed to its Leitor() through SetArquivo
 * and then parsed by LerXml. Each test builds or loads an invoice document, reads it through the
 * helper ler or through its own reader, and compares the filled fields with the expected values.
 * The documents are small fixtures written for these tests, published NFC-e samples in layouts
 * 4.00, 3.10 and 2.00, broken documents for the error messages, and very long generated lists. A
 * reader is bound to one TNFe when it is built and keeps writing into that object across readings.
 * Several tests therefore reuse one reader to check what a second LerXml clears, what it keeps and
 * what text the reader holds afterwards.
 */
#include "fisNFeR.h"

#include "VelBase.h"
#include "VelUtilDateTime.h"
#include "support/VelTestSupport.h"

#include <QFileInfo>

#include <functional>

#include <gtest/gtest.h>

// Readable values in failure messages.
void PrintTo(const QString& Texto, std::ostream* Saida) { *Saida << '"' << Texto.toStdString() << '"'; }
// Currency prints as its double value, so a failed comparison of amounts shows a number.
// googletest uses these PrintTo overloads whenever it prints a value of one of these types.
void PrintTo(Currency Valor, std::ostream* Saida) { *Saida << Valor.ToDouble(); }

namespace {

// Fixtures are found from this source file's own path through __FILE__, so the tests find them
// from any working directory as long as __FILE__ is a full path. A relative one is resolved by
// absolutePath against the current directory.
QString pastaDosTestes() { return QFileInfo(QString::fromUtf8(__FILE__)).absolutePath(); }

// One of the small invoices written for these tests.
QString nossaNota(const char* Nome) {
  // The bytes are decoded as UTF-8, so accented names in the fixtures compare equal to the
  // QStringLiteral expectations. Unlike notaPublicada, this helper does not check whether the read
  // produced real content.
  return QString::fromUtf8(ReadFileBytes(pastaDosTestes() + QStringLiteral("/fixtures/") + QLatin1String(Nome)));
}

// One of the published sample NFC-e (fixtures/nfce, see its README).
QString notaPublicada(const char* Nome) {
  // Published samples live in a subfolder of the test fixtures.
  const QString caminho = pastaDosTestes() + QStringLiteral("/fixtures/nfce/") + QLatin1String(Nome);
  const QByteArray bytes = ReadFileBytes(caminho);
  // Fails the current test, naming the path, when the bytes equal the marker text compared here.
  // The text is still returned, so the caller goes on and its own checks fail as well.
  EXPECT_NE(bytes, QByteArray("<missing>")) << caminho.toStdString();
  return QString::fromUtf8(bytes);
}

// Reads Texto into a fresh TNFe through a reader bound to it and returns the filled object by
// value.
TNFe ler(const QString& Texto) {
  TNFe nfe;
  TNFeR leitor(nfe);
  // The reader works on the text held by its Leitor(), so that text must be set before LerXml
  // runs.
  leitor.Leitor().SetArquivo(Texto);
  // LerXml's result is only expected, not asserted, so a failed read still returns whatever was
  // filled before it stopped. An exception from LerXml leaves this helper and reaches the calling
  // test.
  EXPECT_TRUE(leitor.LerXml());
  return nfe;
}

// Builds expected amounts from decimal literals. Tests use Currency::FromRaw instead where an
// exact stored quantity must match.
Currency moeda(double Valor) { return Currency::FromDouble(Valor); }

// Builds the local date-time the reader is expected to produce. The time parts default to midnight
// for fields that hold only a date, such as dDi or dVenc.
TDateTime dataHora(int Ano, int Mes, int Dia, int Hora = 0, int Minuto = 0, int Segundo = 0) {
  return EncodeDateTime(Ano, Mes, Dia, Hora, Minuto, Segundo);
}

// The minimal NFC-e wrapped as an authorised nfeProc: signed, with the
// version of the wrapper before the invoice's and the protocol after it.
QString comoNfeProc(QString Nota) {
  // The declaration is dropped from the inner invoice, so the wrapped text carries only the
  // declaration in front of nfeProc. remove changes nothing if the fixture's declaration line
  // differs from this exact text.
  Nota.remove(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
  // Inserts the signature between infNFeSupl and the closing NFe tag. The replacement needs that
  // exact text with a single line feed between the tags; without a match no signature is added and
  // the signature checks of the nfeProc test fail.
  Nota.replace(QStringLiteral("</infNFeSupl>\n</NFe>"),
               QStringLiteral("</infNFeSupl>\n<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"
                              "<SignedInfo><Reference URI=\"#NFe35240612345678000195650010000004561123456780\">"
                              "<DigestValue>q1w2e3r4t5y6u7i8o9p0asdfghj=</DigestValue></Reference></SignedInfo>"
                              "<SignatureValue>c2lnbmF0dXJl</SignatureValue>"
                              "<KeyInfo><X509Data><X509Certificate>Y2VydA==</X509Certificate></X509Data></KeyInfo>"
                              "</Signature>\n</NFe>"));
  // The wrapper's versao comes before the invoice and the protNFe versao after it. infNFe's own
  // versao must still decide the layout, which confereNFCe400 checks as 4.0.
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">\n") +
         Nota +
         QStringLiteral("<protNFe versao=\"4.00\"><infProt Id=\"ID135240000000777\">"
                        "<tpAmb>2</tpAmb><verAplic>SP_NFCE_PL009_V4</verAplic>"
                        "<chNFe>35240612345678000195650010000004561123456780</chNFe>"
                        "<dhRecbto>2024-06-15T14:31:02-03:00</dhRecbto><nProt>135240000000777</nProt>"
                        "<digVal>q1w2e3r4t5y6u7i8o9p0asdfghj=</digVal><cStat>100</cStat>"
                        "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>\n</nfeProc>\n");
}

// What the minimal NFC-e holds, whether read alone or inside nfeProc.
void confereNFCe400(const TNFe& nfe) {
  // Shared by the plain reading and the wrapped reading, so every field the nfeProc wrapper could
  // disturb, from the Id to the totals, is checked in both.
  EXPECT_EQ(nfe.infNFe.ID, QStringLiteral("NFe35240612345678000195650010000004561123456780"));
  // Versao() is compared as a double, so the text 4.00 must read as 4.0.
  EXPECT_DOUBLE_EQ(nfe.infNFe.Versao(), 4.0);

  const TIde& ide = nfe.Ide;
  EXPECT_EQ(ide.cUF, 35);
  EXPECT_EQ(ide.cNF, 12345678);
  EXPECT_EQ(ide.natOp, QStringLiteral("VENDA AO CONSUMIDOR"));
  EXPECT_EQ(ide.indPag, ipNenhum);  // absent: the empty code
  EXPECT_EQ(ide.modelo, 65);
  EXPECT_EQ(ide.serie, 1);
  EXPECT_EQ(ide.nNF, 456);
  // dEmi is compared with a plain local date-time built by EncodeDateTime, with no offset applied.
  EXPECT_DOUBLE_EQ(ide.dEmi, dataHora(2024, 6, 15, 14, 30, 45));
  EXPECT_EQ(ide.tpNF, tnSaida);
  EXPECT_EQ(ide.idDest, doInterna);
  EXPECT_EQ(ide.cMunFG, 3550308);
  EXPECT_EQ(ide.tpImp, tiNFCe);
  EXPECT_EQ(ide.tpEmis, teNormal);
  EXPECT_EQ(ide.tpAmb, taHomologacao);
  EXPECT_EQ(ide.finNFe, fnNormal);
  EXPECT_EQ(ide.indFinal, cfConsumidorFinal);
  EXPECT_EQ(ide.indPres, pcPresencial);
  EXPECT_EQ(ide.indIntermed, iiOperacaoSemIntermediador);
  EXPECT_EQ(ide.verProc, QStringLiteral("Velorim 1.0"));
  EXPECT_EQ(ide.NFref.Count(), 0);

  // The issuer's CNPJ is kept as text with all its digits.
  EXPECT_EQ(nfe.Emit.CNPJCPF, QStringLiteral("12345678000195"));
  EXPECT_EQ(nfe.Emit.xNome, QStringLiteral("Padaria P&B Ltda"));
  EXPECT_EQ(nfe.Emit.xFant, QStringLiteral("Padaria Pão & Bolo"));
  EXPECT_EQ(nfe.Emit.IE, QStringLiteral("123456789012"));
  EXPECT_EQ(nfe.Emit.CRT, crtRegimeNormal);
  const TenderEmit& endereco = nfe.Emit.EnderEmit;
  EXPECT_EQ(endereco.xLgr, QStringLiteral("Rua das Acácias"));
  EXPECT_EQ(endereco.nro, QStringLiteral("42"));
  EXPECT_EQ(endereco.xMun, QStringLiteral("São Paulo"));
  EXPECT_EQ(endereco.CEP, 4101000);
  EXPECT_EQ(endereco.cPais, 1058);
  EXPECT_EQ(endereco.xPais, QStringLiteral("BRASIL"));

  // No recipient: a consumer who is no taxpayer, address still in Brazil.
  EXPECT_EQ(nfe.Dest.CNPJCPF, QString());
  EXPECT_EQ(nfe.Dest.indIEDest, inNaoContribuinte);
  EXPECT_EQ(nfe.Dest.EnderDest.cPais, 1058);
  EXPECT_EQ(nfe.Dest.EnderDest.xPais, QStringLiteral("BRASIL"));

  // ASSERT returns only from this void helper, and the calling test then goes on with its own
  // checks. It also keeps Items(0) and Items(1) below from indexing past a shorter list.
  ASSERT_EQ(nfe.Det.Count(), 2);
  // Items returns a pointer; it is dereferenced into a reference only after the count check above.
  const TDetCollectionItem& pao = *nfe.Det.Items(0);
  EXPECT_EQ(pao.Prod.nItem, 1);
  EXPECT_EQ(pao.Prod.cProd, QStringLiteral("7891"));
  EXPECT_EQ(pao.Prod.cEAN, QStringLiteral("7891234567895"));
  EXPECT_EQ(pao.Prod.xProd, QStringLiteral("Pão francês kg"));
  EXPECT_EQ(pao.Prod.NCM, QStringLiteral("19052090"));
  EXPECT_EQ(pao.Prod.CEST, QStringLiteral("1706200"));
  EXPECT_EQ(pao.Prod.indEscala, ieRelevante);
  EXPECT_EQ(pao.Prod.CFOP, QStringLiteral("5102"));
  EXPECT_EQ(pao.Prod.uCom, QStringLiteral("KG"));
  // Quantities are compared by their raw stored value, which pins the exact scaled count instead
  // of a rounded double.
  EXPECT_EQ(pao.Prod.qCom, Currency::FromRaw(7350));
  // Unit prices are compared as doubles and keep all seven decimals of 12.3456789.
  EXPECT_DOUBLE_EQ(pao.Prod.vUnCom, 12.3456789);
  EXPECT_EQ(pao.Prod.vProd, moeda(9.07));
  EXPECT_EQ(pao.Prod.qTrib, Currency::FromRaw(7350));
  EXPECT_DOUBLE_EQ(pao.Prod.vUnTrib, 12.3456789);
  EXPECT_EQ(pao.Prod.vDesc, moeda(0.07));
  EXPECT_EQ(pao.Prod.IndTot, itSomaTotalNFe);
  EXPECT_EQ(pao.infAdProd, QStringLiteral("Assado no dia"));
  EXPECT_EQ(pao.Imposto.vTotTrib, moeda(1.23));
  EXPECT_EQ(pao.Imposto.ICMS.orig, oeNacional);
  EXPECT_EQ(pao.Imposto.ICMS.CST, cst00);
  EXPECT_EQ(pao.Imposto.ICMS.CSOSN, csosnVazio);
  EXPECT_EQ(pao.Imposto.ICMS.modBC, dbiValorOperacao);
  // Worked check: a base of 9 at 18 percent gives 9 × 0.18 = 1.62, the vICMS two lines below.
  EXPECT_EQ(pao.Imposto.ICMS.vBC, moeda(9));
  EXPECT_EQ(pao.Imposto.ICMS.pICMS, moeda(18));
  EXPECT_EQ(pao.Imposto.ICMS.vICMS, moeda(1.62));
  EXPECT_EQ(pao.Imposto.PIS.CST, pis01);
  EXPECT_EQ(pao.Imposto.PIS.pPIS, moeda(1.65));
  EXPECT_EQ(pao.Imposto.PIS.vPIS, moeda(0.15));
  EXPECT_EQ(pao.Imposto.COFINS.CST, cof01);
  EXPECT_EQ(pao.Imposto.COFINS.vCOFINS, moeda(0.68));
  EXPECT_EQ(pao.Imposto.IPI.CST, ipi00);

  const TDetCollectionItem& cafe = *nfe.Det.Items(1);
  EXPECT_EQ(cafe.Prod.nItem, 2);
  EXPECT_EQ(cafe.Prod.xProd, QStringLiteral("Café expresso"));
  // The text SEM GTIN is kept verbatim as the barcode rather than being emptied.
  EXPECT_EQ(cafe.Prod.cEAN, QStringLiteral("SEM GTIN"));
  EXPECT_EQ(cafe.Prod.indEscala, ieNenhum);
  EXPECT_EQ(cafe.Prod.qCom, moeda(2));
  EXPECT_DOUBLE_EQ(cafe.Prod.vUnCom, 4.5);
  EXPECT_EQ(cafe.Imposto.ICMS.CST, cst40);
  EXPECT_EQ(cafe.Imposto.PIS.CST, pis07);
  EXPECT_EQ(cafe.Imposto.COFINS.CST, cof07);
  EXPECT_EQ(cafe.infAdProd, QString());

  // Worked totals: vProd 18.07 is the bread's 9.07 plus the coffee's 2 × 4.5 = 9. vNF 18 is that
  // sum less the 0.07 discount.
  const TICMSTot& total = nfe.Total.ICMSTot;
  EXPECT_EQ(total.vBC, moeda(9));
  EXPECT_EQ(total.vICMS, moeda(1.62));
  EXPECT_EQ(total.vProd, moeda(18.07));
  EXPECT_EQ(total.vDesc, moeda(0.07));
  EXPECT_EQ(total.vPIS, moeda(0.15));
  EXPECT_EQ(total.vCOFINS, moeda(0.68));
  EXPECT_EQ(total.vNF, moeda(18));
  EXPECT_EQ(total.vTotTrib, moeda(3.33));
  EXPECT_EQ(nfe.Transp.modFrete, mfSemFrete);

  // Payments and change share one collection: the items are the payments, and vTroco is a field of
  // the collection itself.
  ASSERT_EQ(nfe.pag.Count(), 2);
  EXPECT_EQ(nfe.pag.vTroco, moeda(2));
  // The card payment fills the integration, acquirer, card-brand and authorisation fields.
  const TpagCollectionItem& cartao = *nfe.pag.Items(0);
  EXPECT_EQ(cartao.indPag, ipVista);
  EXPECT_EQ(cartao.tPag, fpCartaoCredito);
  EXPECT_EQ(cartao.vPag, moeda(10));
  EXPECT_EQ(cartao.tpIntegra, tiPagNaoIntegrado);
  EXPECT_EQ(cartao.CNPJ, QStringLiteral("01027058000191"));
  EXPECT_EQ(cartao.tBand, bcMasterCard);
  EXPECT_EQ(cartao.cAut, QStringLiteral("A1B2C3"));
  const TpagCollectionItem& dinheiro = *nfe.pag.Items(1);
  // The cash payment's card fields are expected at values different from the card payment's, so
  // nothing from Items(0) may carry over into Items(1).
  EXPECT_EQ(dinheiro.indPag, ipNenhum);
  EXPECT_EQ(dinheiro.tPag, fpDinheiro);
  EXPECT_EQ(dinheiro.tBand, BandeiraCartaoNaoInformada);
  EXPECT_EQ(dinheiro.tpIntegra, tiNaoInformado);

  EXPECT_EQ(nfe.InfAdic.infCpl, QStringLiteral("Obrigado pela preferência"));
  // The two obsCont entries keep document order, each with its attribute xCampo and its child
  // xTexto.
  ASSERT_EQ(nfe.InfAdic.obsCont.Count(), 2);
  EXPECT_EQ(nfe.InfAdic.obsCont.Items(0)->xCampo, QStringLiteral("Pedido"));
  EXPECT_EQ(nfe.InfAdic.obsCont.Items(0)->xTexto, QStringLiteral("P-1001"));
  EXPECT_EQ(nfe.InfAdic.obsCont.Items(1)->xCampo, QStringLiteral("Mesa"));
  EXPECT_EQ(nfe.InfAdic.obsCont.Items(1)->xTexto, QStringLiteral("7"));
  EXPECT_EQ(nfe.infRespTec.CNPJ, QStringLiteral("99888777000166"));
  EXPECT_EQ(nfe.infRespTec.xContato, QStringLiteral("Suporte Velorim"));
  EXPECT_EQ(nfe.infRespTec.email, QStringLiteral("suporte@exemplo.com.br"));

  // The QR code is compared whole, with its pipe-separated parameters, so the reader must keep the
  // element's text unchanged.
  EXPECT_EQ(nfe.infNFeSupl.qrCode,
            QStringLiteral("https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p="
                           "35240612345678000195650010000004561123456780|2|2|1|0A1B2C3D&x=1"));
  // urlChave is a separate element of infNFeSupl and is read into its own field.
  EXPECT_EQ(nfe.infNFeSupl.urlChave, QStringLiteral("https://www.homologacao.nfce.fazenda.sp.gov.br/consulta"));
}

}  // namespace

// ---- Layout 4.00 ----

TEST(TNFeR, MinimalNFCe400) {
  // Read from the bare NFe, with no signature or protocol around it, so those groups keep their
  // default empty values.
  const TNFe nfe = ler(nossaNota("nfce400.xml"));
  confereNFCe400(nfe);
  // Unsigned and not authorised.
  EXPECT_EQ(nfe.signature.URI, QString());
  EXPECT_EQ(nfe.signature.DigestValue, QString());
  EXPECT_EQ(nfe.procNFe.nProt, QString());
  EXPECT_EQ(nfe.procNFe.cStat, 0);
  EXPECT_EQ(nfe.procNFe.dhRecbto, 0.0);
}

TEST(TNFeR, SameNFCeInsideNfeProcAddsSignatureAndProtocol) {
  // The same fixture wrapped by comoNfeProc must read to the same invoice, plus the signature and
  // protocol fields taken from the added text.
  const TNFe nfe = ler(comoNfeProc(nossaNota("nfce400.xml")));
  confereNFCe400(nfe);
  // The signature's URI is the reference attribute, the invoice Id with a leading #.
  EXPECT_EQ(nfe.signature.URI, QStringLiteral("#NFe35240612345678000195650010000004561123456780"));
  EXPECT_EQ(nfe.signature.DigestValue, QStringLiteral("q1w2e3r4t5y6u7i8o9p0asdfghj="));
  EXPECT_EQ(nfe.signature.SignatureValue, QStringLiteral("c2lnbmF0dXJl"));
  EXPECT_EQ(nfe.signature.X509Certificate, QStringLiteral("Y2VydA=="));
  const TProcNFe& prot = nfe.procNFe;
  EXPECT_EQ(prot.tpAmb, taHomologacao);
  EXPECT_EQ(prot.verAplic, QStringLiteral("SP_NFCE_PL009_V4"));
  EXPECT_EQ(prot.chNFe, QStringLiteral("35240612345678000195650010000004561123456780"));
  // Expected at the text's clock time 14:31:02; the -03:00 offset in dhRecbto is not applied.
  EXPECT_DOUBLE_EQ(prot.dhRecbto, dataHora(2024, 6, 15, 14, 31, 2));
  EXPECT_EQ(prot.nProt, QStringLiteral("135240000000777"));
  EXPECT_EQ(prot.digVal, QStringLiteral("q1w2e3r4t5y6u7i8o9p0asdfghj="));
  // cStat is stored as a number, so the text 100 compares with an int.
  EXPECT_EQ(prot.cStat, 100);
  EXPECT_EQ(prot.xMotivo, QStringLiteral("Autorizado o uso da NF-e"));
}

TEST(TNFeR, ItemsWithEveryTaxVariantAndProductGroup) {
  // A return invoice whose seven items each cover a different tax situation or product group.
  const TNFe nfe = ler(nossaNota("itens400.xml"));
  // finNFe, indIntermed and indPres all take values here other than the ones in the minimal NFC-e,
  // so each enum is read from the text and not left at a default.
  EXPECT_EQ(nfe.Ide.finNFe, fnDevolucao);
  EXPECT_EQ(nfe.Ide.indIntermed, iiOperacaoComIntermediador);
  EXPECT_EQ(nfe.Ide.indPres, pcOutros);
  ASSERT_EQ(nfe.pag.Count(), 1);
  EXPECT_EQ(nfe.pag.Items(0)->tPag, fpSemPagamento);

  // Numbered by their attribute, in document order, CR LF line breaks and
  // an extra attribute on the first notwithstanding.
  ASSERT_EQ(nfe.Det.Count(), 7);
  // Item numbers come from the nItem attribute, not from the position: the first item is 5 and the
  // list then jumps to 9.
  const std::vector<int> numeros = {5, 9, 10, 11, 12, 13, 14};
  for (int i = 0; i < nfe.Det.Count(); ++i)
    EXPECT_EQ(nfe.Det.Items(i)->Prod.nItem, numeros[static_cast<size_t>(i)]);

  const TDetCollectionItem& partilha = *nfe.Det.Items(0);
  EXPECT_EQ(partilha.Prod.IndTot, itNaoSomaTotalNFe);
  const TICMS& icmsPart = partilha.Imposto.ICMS;
  // The partition CST also fills the ST base, the margin, pBCOp and UFST in the same ICMS group.
  EXPECT_EQ(icmsPart.CST, cstPart90);
  EXPECT_EQ(icmsPart.orig, oeEstrangeiraAdquiridaBrasil);
  EXPECT_EQ(icmsPart.modBC, dbiMargemValorAgregado);
  EXPECT_EQ(icmsPart.modBCST, dbisMargemValorAgregado);
  EXPECT_EQ(icmsPart.pMVAST, moeda(40));
  EXPECT_EQ(icmsPart.vBCST, moeda(140));
  EXPECT_EQ(icmsPart.vICMSST, moeda(13.2));
  EXPECT_EQ(icmsPart.pBCOp, moeda(100));
  EXPECT_EQ(icmsPart.UFST, QStringLiteral("SC"));
  // ICMSUFDest is a group beside ICMS in Imposto, read for the same item.
  const TICMSUFDest& uf = partilha.Imposto.ICMSUFDest;
  EXPECT_EQ(uf.vBCUFDest, moeda(100));
  EXPECT_EQ(uf.pFCPUFDest, moeda(2));
  EXPECT_EQ(uf.pICMSInterPart, moeda(100));
  EXPECT_EQ(uf.vICMSUFDest, moeda(5));

  const TDetCollectionItem& repasse = *nfe.Det.Items(1);
  EXPECT_EQ(repasse.Imposto.ICMS.CST, cstRep60);
  EXPECT_EQ(repasse.Imposto.ICMS.vBCSTRet, moeda(45));
  EXPECT_EQ(repasse.Imposto.ICMS.vICMSSTRet, moeda(8.1));
  EXPECT_EQ(repasse.Imposto.ICMS.vICMSSTDest, moeda(9));
  // PISST is not taken for PIS.
  EXPECT_EQ(repasse.Imposto.PIS.CST, pis01);
  EXPECT_EQ(repasse.Imposto.PIS.vPIS, Currency());
  EXPECT_EQ(repasse.Imposto.PISST.vBc, moeda(50));
  EXPECT_EQ(repasse.Imposto.PISST.pPis, moeda(0.65));
  // Worked check: a PISST base of 50 at 0.65 percent is 0.325, written as 0.33.
  EXPECT_EQ(repasse.Imposto.PISST.vPIS, moeda(0.33));
  EXPECT_EQ(repasse.Imposto.PISST.indSomaPISST, ispPISSTCompoe);
  EXPECT_EQ(repasse.Imposto.COFINSST.vCOFINS, moeda(1.5));
  EXPECT_EQ(repasse.Imposto.COFINSST.indSomaCOFINSST, iscCOFINSSTNaoCompoe);

  const TDetCollectionItem& substituido = *nfe.Det.Items(2);
  EXPECT_EQ(substituido.Imposto.ICMS.CST, cst60);
  EXPECT_EQ(substituido.Imposto.ICMS.pST, moeda(18));
  EXPECT_EQ(substituido.Imposto.ICMS.vICMSSubstituto, moeda(1.2));
  // An IPI group without IPITrib nor IPINT on an outbound invoice.
  EXPECT_EQ(substituido.Imposto.IPI.CST, ipi03);
  EXPECT_EQ(substituido.Imposto.IPI.cEnq, QStringLiteral("999"));

  const TDetCollectionItem& simples = *nfe.Det.Items(3);
  EXPECT_EQ(simples.Imposto.ICMS.CSOSN, csosn102);
  // An item with a CSOSN leaves CST at cstVazio, and item 4 below shows the reverse with
  // csosnVazio.
  EXPECT_EQ(simples.Imposto.ICMS.CST, cstVazio);
  EXPECT_EQ(simples.Imposto.IPI.CST, ipi52);

  const TDetCollectionItem& semIPI = *nfe.Det.Items(4);
  EXPECT_EQ(semIPI.Imposto.IPI.CST, ipi00);
  // This item carries the exemption amount and its reason together with CST 41.
  EXPECT_EQ(semIPI.Imposto.ICMS.CST, cst41);
  EXPECT_EQ(semIPI.Imposto.ICMS.CSOSN, csosnVazio);
  EXPECT_EQ(semIPI.Imposto.ICMS.vICMSDeson, moeda(3.6));
  EXPECT_EQ(semIPI.Imposto.ICMS.motDesICMS, mdiSuframa);
  // ISSQN is read into its own group even though the same item also has an ICMS CST.
  const TISSQN& iss = semIPI.Imposto.ISSQN;
  EXPECT_EQ(iss.vBC, moeda(30));
  EXPECT_EQ(iss.vAliq, moeda(5));
  // Worked check: a base of 30 at 5 percent gives 1.5, the vISSQN.
  EXPECT_EQ(iss.vISSQN, moeda(1.5));
  EXPECT_EQ(iss.cMunFG, 4106902);
  EXPECT_EQ(iss.cListServ, QStringLiteral("14.01"));
  EXPECT_EQ(iss.indISS, iiExigivel);
  EXPECT_EQ(iss.indIncentivo, iiNao);

  const TDetCollectionItem& gasolina = *nfe.Det.Items(5);
  // FromRaw pins the exact stored fuel quantity; the unit price 5.899 is compared as a double.
  EXPECT_EQ(gasolina.Prod.qCom, Currency::FromRaw(401230));
  EXPECT_DOUBLE_EQ(gasolina.Prod.vUnCom, 5.899);
  const TComb& comb = gasolina.Prod.comb;
  EXPECT_EQ(comb.cProdANP, 320102001);
  EXPECT_EQ(comb.descANP, QStringLiteral("GASOLINA C COMUM"));
  EXPECT_EQ(comb.pGLP, moeda(10.5));
  EXPECT_EQ(comb.pGNn, moeda(20.25));
  EXPECT_EQ(comb.pGNi, moeda(30.125));
  EXPECT_EQ(comb.vPart, moeda(12.34));
  EXPECT_EQ(comb.CODIF, QStringLiteral("123456789"));
  EXPECT_EQ(comb.qTemp, moeda(40));
  // The first UFCons of the fuel group, then the one inside ICMSCons.
  EXPECT_EQ(comb.UFcons, QStringLiteral("PR"));
  EXPECT_EQ(comb.ICMSCons.UFcons, QStringLiteral("SC"));
  EXPECT_EQ(comb.ICMSCons.vBCICMSSTCons, moeda(236.69));
  EXPECT_EQ(comb.ICMSCons.vICMSSTCons, moeda(23.67));
  // Worked check: the closing meter 1040.248 minus the opening 1000.125 is 40.123, the CIDE base,
  // and 40.123 × 0.1 = 4.0123, which is kept as 4.01.
  EXPECT_EQ(comb.CIDE.qBCProd, moeda(40.123));
  EXPECT_EQ(comb.CIDE.vAliqProd, moeda(0.1));
  EXPECT_EQ(comb.CIDE.vCIDE, moeda(4.01));
  EXPECT_EQ(comb.encerrante.nBico, 3);
  EXPECT_EQ(comb.encerrante.nBomba, 1);
  EXPECT_EQ(comb.encerrante.nTanque, 2);
  EXPECT_EQ(comb.encerrante.vEncIni, moeda(1000.125));
  EXPECT_EQ(comb.encerrante.vEncFin, moeda(1040.248));

  const TDetCollectionItem& maquina = *nfe.Det.Items(6);
  // This item holds every repeatable product group at once, so each list must be read without
  // taking entries from another.
  const TProd& prod = maquina.Prod;
  ASSERT_EQ(prod.NVE.Count(), 2);
  // Only the second NVE is checked; its position shows that both occurrences were kept in order.
  EXPECT_EQ(prod.NVE.Items(1)->NVE, QStringLiteral("BB0002"));
  ASSERT_EQ(prod.DI.Count(), 1);
  const TDICollectionItem& di = *prod.DI.Items(0);
  EXPECT_EQ(di.nDi, QStringLiteral("2401234567"));
  EXPECT_DOUBLE_EQ(di.dDi, dataHora(2024, 5, 2));
  EXPECT_DOUBLE_EQ(di.dDesemb, dataHora(2024, 5, 10));
  EXPECT_EQ(di.xLocDesemb, QStringLiteral("Paranagua"));
  EXPECT_EQ(di.tpViaTransp, tvMaritima);  // "01" read as the number 1
  EXPECT_EQ(di.tpIntermedio, tiContaOrdem);
  EXPECT_EQ(di.vAFRMM, moeda(25));
  EXPECT_EQ(di.CNPJ, QStringLiteral("33444555000122"));
  EXPECT_EQ(di.cExportador, QStringLiteral("EXP-9"));
  // The additions nest inside the DI item, so their list belongs to di and not to the product.
  ASSERT_EQ(di.adi.Count(), 2);
  EXPECT_EQ(di.adi.Items(0)->cFabricante, QStringLiteral("FAB-A"));
  EXPECT_EQ(di.adi.Items(0)->vDescDI, moeda(10));
  EXPECT_EQ(di.adi.Items(1)->nSeqAdi, 2);
  EXPECT_EQ(di.adi.Items(1)->nDraw, QStringLiteral("20249999999"));
  ASSERT_EQ(prod.detExport.Count(), 1);
  EXPECT_EQ(prod.detExport.Items(0)->nDraw, QStringLiteral("20241111111"));
  EXPECT_EQ(prod.detExport.Items(0)->nRE, QStringLiteral("240000000001"));
  EXPECT_EQ(prod.detExport.Items(0)->qExport, moeda(3.5));
  ASSERT_EQ(prod.rastro.Count(), 1);
  EXPECT_EQ(prod.rastro.Items(0)->qLote, moeda(12.5));
  // The lot's validity date reads as a date at midnight.
  EXPECT_DOUBLE_EQ(prod.rastro.Items(0)->dVal, dataHora(2026, 1, 15));
  EXPECT_EQ(prod.veicProd.tpOP, toOutros);
  EXPECT_EQ(prod.veicProd.chassi, QStringLiteral("9BWZZZ377VT004251"));
  EXPECT_EQ(prod.veicProd.Cilin, QStringLiteral("1598"));
  EXPECT_EQ(prod.veicProd.CombDescricao(), QStringLiteral("02 - GASOLINA"));
  EXPECT_EQ(prod.veicProd.anoMod, 2024);
  EXPECT_EQ(prod.veicProd.lota, 5);
  ASSERT_EQ(prod.med.Count(), 1);
  EXPECT_EQ(prod.med.Items(0)->vPMC, moeda(99.9));
  ASSERT_EQ(prod.arma.Count(), 1);
  EXPECT_EQ(prod.arma.Items(0)->tpArma, taUsoRestrito);
  EXPECT_EQ(prod.arma.Items(0)->descr, QStringLiteral("Pistola de teste"));
  EXPECT_EQ(maquina.Imposto.II.vBc, moeda(900));
  EXPECT_EQ(maquina.Imposto.II.vII, moeda(90));
  // pDevol and vIPIDevol sit on the item itself rather than in Imposto, and so do the item's own
  // obsCont and obsFisco.
  EXPECT_EQ(maquina.pDevol, moeda(50));
  EXPECT_EQ(maquina.vIPIDevol, moeda(12.5));
  EXPECT_EQ(maquina.Imposto.IPI.CST, ipi00);
  EXPECT_EQ(maquina.infAdProd, QStringLiteral("Garantia de 12 meses"));
  EXPECT_EQ(maquina.obsCont.xCampo, QStringLiteral("Serie"));
  EXPECT_EQ(maquina.obsCont.xTexto, QStringLiteral("MX-1"));
  EXPECT_EQ(maquina.obsFisco.xCampo, QStringLiteral("Processo"));
  EXPECT_EQ(maquina.obsFisco.xTexto, QStringLiteral("PR-77"));

  EXPECT_EQ(nfe.Total.ICMSTot.vNF, moeda(1446.69));
}

TEST(TNFeR, AttributesInSingleQuotes) {
  // Reads the fixture named for single-quoted attributes. The Id, versao, nItem and xCampo
  // attribute values are all expected from it.
  const TNFe nfe = ler(nossaNota("aspas_simples.xml"));
  EXPECT_EQ(nfe.infNFe.ID, QStringLiteral("NFe35240612345678000195650010000007771000007770"));
  EXPECT_DOUBLE_EQ(nfe.infNFe.Versao(), 4.0);
  ASSERT_EQ(nfe.Det.Count(), 2);
  EXPECT_EQ(nfe.Det.Items(0)->Prod.xProd, QStringLiteral("Suco"));
  EXPECT_EQ(nfe.Det.Items(0)->Imposto.ICMS.CSOSN, csosn102);
  EXPECT_EQ(nfe.Det.Items(1)->Prod.nItem, 2);
  EXPECT_EQ(nfe.Det.Items(1)->Prod.vProd, moeda(8));
  ASSERT_EQ(nfe.InfAdic.obsCont.Count(), 1);
  EXPECT_EQ(nfe.InfAdic.obsCont.Items(0)->xCampo, QStringLiteral("Atendente"));
  EXPECT_EQ(nfe.Total.ICMSTot.vNF, moeda(14.5));
}

// ---- Layouts 3.10 and 2.00 ----

TEST(TNFeR, Layout310WithRepeatedPagElements) {
  // A 3.10 NFC-e with three pag groups, read into three payment items.
  const TNFe nfe = ler(nossaNota("nfce310_pag.xml"));
  // Versao() reads 3.10 as 3.1.
  EXPECT_DOUBLE_EQ(nfe.infNFe.Versao(), 3.1);
  EXPECT_EQ(nfe.infNFe.ID, QStringLiteral("NFe43170587654321000110650020000012341000043219"));
  const TIde& ide = nfe.Ide;
  EXPECT_EQ(ide.cNF, -2);
  EXPECT_DOUBLE_EQ(ide.dEmi, dataHora(2017, 5, 20, 9, 5, 7));
  // In 3.10 dSaiEnt carries a full date-time, unlike 2.00, where the time is kept apart in
  // hSaiEnt.
  EXPECT_DOUBLE_EQ(ide.dSaiEnt, dataHora(2017, 5, 20, 9, 30, 0));
  EXPECT_EQ(ide.idDest, doInterestadual);
  EXPECT_EQ(ide.tpEmis, teOffLine);
  EXPECT_EQ(ide.indPres, pcEntregaDomicilio);
  EXPECT_EQ(ide.indIntermed, iiSemOperacao);  // not a field of 3.10
  EXPECT_DOUBLE_EQ(ide.dhCont, dataHora(2017, 5, 20, 9, 0, 0));
  EXPECT_EQ(ide.xJust, QStringLiteral("Falha de comunicacao com a SEFAZ"));
  EXPECT_EQ(nfe.Emit.CRT, crtSimplesNacional);

  // The recipient's document number is the CPF-length text, stored in the same CNPJCPF field as a
  // CNPJ.
  EXPECT_EQ(nfe.Dest.CNPJCPF, QStringLiteral("12345678909"));
  EXPECT_EQ(nfe.Dest.xNome, QStringLiteral("Maria da Silva"));
  EXPECT_EQ(nfe.Dest.indIEDest, inNaoContribuinte);
  EXPECT_EQ(nfe.Dest.Email, QStringLiteral("maria@exemplo.com.br"));
  EXPECT_EQ(nfe.Dest.EnderDest.xMun, QStringLiteral("Florianópolis"));
  EXPECT_EQ(nfe.Dest.EnderDest.cPais, 1058);
  EXPECT_EQ(nfe.Dest.EnderDest.xPais, QStringLiteral("BRASIL"));
  // A pick-up place gets no country of its own.
  EXPECT_EQ(nfe.Retirada.CNPJCPF, QStringLiteral("87654321000110"));
  EXPECT_EQ(nfe.Retirada.xLgr, QStringLiteral("Rua do Depósito"));
  EXPECT_EQ(nfe.Retirada.cMun, 4314902);
  EXPECT_EQ(nfe.Retirada.cPais, 0);
  EXPECT_EQ(nfe.Retirada.xPais, QString());

  ASSERT_EQ(nfe.Det.Count(), 1);
  const TDetCollectionItem& item = *nfe.Det.Items(0);
  EXPECT_EQ(item.Prod.indEscala, ieNenhum);
  EXPECT_DOUBLE_EQ(item.Prod.vUnCom, 25.1666666667);
  EXPECT_EQ(item.Prod.qCom, moeda(3));
  EXPECT_EQ(item.Imposto.ICMS.CSOSN, csosn101);
  EXPECT_EQ(item.Imposto.ICMS.pCredSN, moeda(2.56));
  EXPECT_EQ(item.Imposto.ICMS.vCredICMSSN, moeda(1.93));

  EXPECT_DOUBLE_EQ(nfe.Total.ISSQNtot.dCompet, dataHora(2017, 5, 20));
  EXPECT_EQ(nfe.Total.ISSQNtot.cRegTrib, RTISSMEI);
  EXPECT_EQ(nfe.Transp.modFrete, mfContaDestinatario);

  // Three payment groups become three items in document order.
  ASSERT_EQ(nfe.pag.Count(), 3);
  // vTroco is expected at a default Currency for this document.
  EXPECT_EQ(nfe.pag.vTroco, Currency());
  EXPECT_EQ(nfe.pag.Items(0)->tPag, fpDinheiro);
  EXPECT_EQ(nfe.pag.Items(0)->vPag, moeda(50));
  EXPECT_EQ(nfe.pag.Items(0)->tBand, BandeiraCartaoNaoInformada);
  EXPECT_EQ(nfe.pag.Items(1)->tPag, fpCartaoCredito);
  EXPECT_EQ(nfe.pag.Items(1)->vPag, moeda(25.5));
  EXPECT_EQ(nfe.pag.Items(1)->tBand, bcVisa);
  EXPECT_EQ(nfe.pag.Items(1)->CNPJ, QStringLiteral("01425787000104"));
  EXPECT_EQ(nfe.pag.Items(1)->cAut, QStringLiteral("778899"));
  // An unknown payment form reads as "other", described by its xPag.
  EXPECT_EQ(nfe.pag.Items(2)->tPag, fpOutro);
  EXPECT_EQ(nfe.pag.Items(2)->xPag, QStringLiteral("Carteira digital"));

  ASSERT_EQ(nfe.InfAdic.obsFisco.Count(), 1);
  EXPECT_EQ(nfe.InfAdic.obsFisco.Items(0)->xCampo, QStringLiteral("Regime"));
  EXPECT_EQ(nfe.InfAdic.obsFisco.Items(0)->xTexto, QStringLiteral("Simples Nacional"));
  EXPECT_EQ(nfe.infNFeSupl.qrCode,
            QStringLiteral("https://www.sefaz.rs.gov.br/NFCE/NFCE-COM.aspx?chNFe="
                           "43170587654321000110650020000012341000043219&nVersao=100&tpAmb=1"));
  EXPECT_EQ(nfe.infNFeSupl.urlChave, QString());
  // This fixture carries its own protocol, which is read even though it is loaded with nossaNota
  // and not wrapped by comoNfeProc.
  EXPECT_DOUBLE_EQ(nfe.procNFe.dhRecbto, dataHora(2017, 5, 20, 9, 45, 12));
  EXPECT_EQ(nfe.procNFe.nProt, QStringLiteral("143170000123456"));
}

TEST(TNFeR, Layout200) {
  TNFe nfe;
  // The payment is seeded before the reader is built. The reader then binds to this same nfe, so
  // the seeded item is in the object it fills.
  TpagCollectionItem& anterior = *nfe.pag.New();
  anterior.vPag = moeda(1);
  TNFeR leitor(nfe);
  leitor.Leitor().SetArquivo(nossaNota("nfe200.xml"));
  // ASSERT here, since after a failed read every field check below would be misleading.
  ASSERT_TRUE(leitor.LerXml());

  // The 2.00 layout fills Ide.indPag, which the NFC-e tests leave at ipNenhum.
  EXPECT_DOUBLE_EQ(nfe.infNFe.Versao(), 2.0);
  const TIde& ide = nfe.Ide;
  EXPECT_EQ(ide.indPag, ipPrazo);
  EXPECT_EQ(ide.modelo, 55);
  EXPECT_DOUBLE_EQ(ide.dEmi, dataHora(2012, 3, 5));
  EXPECT_DOUBLE_EQ(ide.dSaiEnt, dataHora(2012, 3, 6));
  // dSaiEnt holds only the date at midnight and hSaiEnt the time of day built by EncodeTime.
  EXPECT_DOUBLE_EQ(ide.hSaiEnt, EncodeTime(14, 20, 30));
  EXPECT_EQ(ide.tpNF, tnEntrada);
  EXPECT_EQ(ide.indFinal, cfNao);  // not a field of 2.00
  EXPECT_EQ(ide.tpImp, tiRetrato);

  // Four references of different kinds, each item filling just one of refNFe, RefNF, RefNFP or
  // RefECF.
  ASSERT_EQ(ide.NFref.Count(), 4);
  EXPECT_EQ(ide.NFref.Items(0)->refNFe, QStringLiteral("31120211222333000181550010000000091000000095"));
  const TRefNF& refNF = ide.NFref.Items(1)->RefNF;
  EXPECT_EQ(refNF.cUF, 35);
  EXPECT_EQ(refNF.AAMM, QStringLiteral("1201"));
  EXPECT_EQ(refNF.CNPJ, QStringLiteral("44555666000177"));
  EXPECT_EQ(refNF.modelo, 1);
  EXPECT_EQ(refNF.serie, 3);
  EXPECT_EQ(refNF.nNF, 789);
  const TRefNFP& refNFP = ide.NFref.Items(2)->RefNFP;
  EXPECT_EQ(refNFP.CNPJCPF, QStringLiteral("11122233396"));
  EXPECT_EQ(refNFP.IE, QStringLiteral("ISENTO"));
  EXPECT_EQ(refNFP.modelo, QStringLiteral("4"));
  EXPECT_EQ(refNFP.nNF, 321);
  // The RefNF item leaves its RefNFP empty, so filling one kind of reference does not fill another
  // in the same item.
  EXPECT_EQ(ide.NFref.Items(1)->RefNFP.modelo, QString());
  const TRefECF& refECF = ide.NFref.Items(3)->RefECF;
  EXPECT_EQ(refECF.modelo, ECFModRef2D);
  EXPECT_EQ(refECF.nECF, QStringLiteral("002"));
  EXPECT_EQ(refECF.nCOO, QStringLiteral("004455"));

  EXPECT_EQ(nfe.Emit.IEST, QStringLiteral("123456"));
  EXPECT_EQ(nfe.Emit.xNome, QStringLiteral("Metalúrgica Horizonte S/A"));
  // idEstrangeiro, indIEDest and IM of the recipient are not read in 2.00.
  EXPECT_EQ(nfe.Dest.xNome, QStringLiteral("Aços <Paulista> Ltda"));
  EXPECT_EQ(nfe.Dest.idEstrangeiro, QString());
  EXPECT_EQ(nfe.Dest.IM, QString());
  EXPECT_EQ(nfe.Dest.indIEDest, inContribuinte);
  EXPECT_EQ(nfe.Dest.IE, QStringLiteral("110042490114"));
  EXPECT_EQ(nfe.Dest.EnderDest.fone, QStringLiteral("1132000000"));
  EXPECT_EQ(nfe.Entrega.CNPJCPF, QStringLiteral("44555666000258"));
  EXPECT_EQ(nfe.Entrega.nro, QStringLiteral("km 20"));
  EXPECT_EQ(nfe.Entrega.cPais, 1058);
  // The delivery place gets the country code 1058 but no country name, unlike the recipient
  // address of the 4.00 fixture.
  EXPECT_EQ(nfe.Entrega.xPais, QString());
  ASSERT_EQ(nfe.autXML.Count(), 2);
  EXPECT_EQ(nfe.autXML.Items(0)->CNPJCPF, QStringLiteral("55666777000188"));
  EXPECT_EQ(nfe.autXML.Items(1)->CNPJCPF, QStringLiteral("22233344405"));

  ASSERT_EQ(nfe.Det.Count(), 1);
  // The single item's taxes include II and IOF, groups of imported goods.
  const TImposto& imposto = nfe.Det.Items(0)->Imposto;
  EXPECT_EQ(nfe.Det.Items(0)->Prod.vFrete, moeda(150));
  EXPECT_EQ(imposto.ICMS.orig, oeEstrangeiraImportacaoDireta);
  EXPECT_EQ(imposto.ICMS.CST, cst20);
  EXPECT_EQ(imposto.ICMS.pRedBC, moeda(33.33));
  EXPECT_EQ(imposto.ICMS.vICMS, moeda(756));
  EXPECT_EQ(imposto.IPI.CST, ipi00);
  // Worked check: an IPI base of 6300 at 5 percent gives 315.
  EXPECT_EQ(imposto.IPI.vBC, moeda(6300));
  EXPECT_EQ(imposto.IPI.pIPI, moeda(5));
  EXPECT_EQ(imposto.IPI.vIPI, moeda(315));
  EXPECT_EQ(imposto.II.vBc, moeda(6000));
  EXPECT_EQ(imposto.II.vIOF, moeda(12.34));
  EXPECT_EQ(imposto.PIS.vPIS, moeda(103.95));
  EXPECT_EQ(imposto.COFINS.vCOFINS, moeda(478.8));

  EXPECT_EQ(nfe.Total.ICMSTot.vNF, moeda(6765));
  EXPECT_EQ(nfe.Total.ICMSTot.vII, moeda(600));
  EXPECT_EQ(nfe.Total.ISSQNtot.vServ, moeda(10));
  EXPECT_EQ(nfe.Total.ISSQNtot.dCompet, 0.0);  // from layout 3.00 on
  EXPECT_EQ(nfe.Total.retTrib.vRetPIS, moeda(1.11));
  EXPECT_EQ(nfe.Total.retTrib.vIRRF, moeda(2.22));

  // The transport group fills the carrier, the retained ICMS, the vehicle, one trailer and two
  // volumes.
  const TTransp& transp = nfe.Transp;
  EXPECT_EQ(transp.modFrete, mfContaEmitente);
  EXPECT_EQ(transp.Transporta.CNPJCPF, QStringLiteral("66777888000199"));
  EXPECT_EQ(transp.Transporta.xEnder, QStringLiteral("Anel Rodoviário, 500"));
  EXPECT_EQ(transp.retTransp.vICMSRet, moeda(18));
  EXPECT_EQ(transp.retTransp.CFOP, QStringLiteral("5352"));
  EXPECT_EQ(transp.retTransp.cMunFG, 3106200);
  EXPECT_EQ(transp.veicTransp.placa, QStringLiteral("ABC1D23"));
  ASSERT_EQ(transp.Reboque.Count(), 1);
  EXPECT_EQ(transp.Reboque.Items(0)->UF, QStringLiteral("SP"));
  ASSERT_EQ(transp.Vol.Count(), 2);
  EXPECT_EQ(transp.Vol.Items(0)->qVol, 2);
  EXPECT_EQ(transp.Vol.Items(0)->pesoB, moeda(1532.125));
  ASSERT_EQ(transp.Vol.Items(0)->Lacres.Count(), 2);
  // Seals nest inside each volume; the second volume has its own empty list.
  EXPECT_EQ(transp.Vol.Items(0)->Lacres.Items(1)->nLacre, QStringLiteral("L-02"));
  EXPECT_EQ(transp.Vol.Items(1)->esp, QStringLiteral("CAIXA"));
  EXPECT_EQ(transp.Vol.Items(1)->Lacres.Count(), 0);

  EXPECT_EQ(nfe.Cobr.Fat.nFat, QStringLiteral("F-15"));
  EXPECT_EQ(nfe.Cobr.Fat.vLiq, moeda(6700));
  ASSERT_EQ(nfe.Cobr.Dup.Count(), 2);
  // Duplicate due dates read as dates at midnight.
  EXPECT_DOUBLE_EQ(nfe.Cobr.Dup.Items(1)->dVenc, dataHora(2012, 5, 5));
  EXPECT_EQ(nfe.Cobr.Dup.Items(1)->vDup, moeda(3350));

  // Layout 2.00 has no payments: the list is left as it was.
  ASSERT_EQ(nfe.pag.Count(), 1);
  EXPECT_EQ(nfe.pag.Items(0)->vPag, moeda(1));

  EXPECT_EQ(nfe.InfAdic.infAdFisco, QStringLiteral("Base reduzida conforme RICMS"));
  ASSERT_EQ(nfe.InfAdic.procRef.Count(), 1);
  EXPECT_EQ(nfe.InfAdic.procRef.Items(0)->nProc, QStringLiteral("0012345"));
  EXPECT_EQ(nfe.InfAdic.procRef.Items(0)->indProc, ipJusticaFederal);
  EXPECT_EQ(nfe.InfAdic.procRef.Items(0)->tpAto, taNenhum);
  EXPECT_EQ(nfe.compra.xPed, QStringLiteral("PC-2012-015"));
}

// ---- The published samples ----

TEST(TNFeR, PublishedNFCeSamples) {
  // One row per published sample: its key, layout version, item count, vNF, emission type,
  // protocol environment, protocol number, payment forms in order and the start of its QR code.
  struct Caso {
    const char* arquivo;
    const char* chave;
    double versao;
    int itens;
    double vNF;
    TfisTipoEmissao tpEmis;
    TfisTipoAmbiente tpAmbProtocolo;
    const char* nProt;
    std::vector<TfisFormaPagamento> formas;
    const char* inicioQrCode;
  };
  // nfce111 and nfce112 share one key and one protocol number and differ in the payment form
  // expected.
  const std::vector<Caso> casos = {
      {"NFCeProd1.xml", "41170410422724000187650010000000071000012588", 4.0, 3, 9.90, teNormal,
       taProducao, "141170488039743", {fpDinheiro, fpCheque, fpCartaoCredito, fpCartaoDebito},
       "http://www.dfeportal.fazenda.pr.gov.br/dfe-portal/rest/servico/consultaNFCe?chNFe=4117041042"},
      {"NFCeProd2.xml", "41170310422724000187650010000000061000005858", 3.1, 1, 42.00, teNormal,
       taProducao, "141170361108204", {fpDinheiro}, "http://www.dfeportal.fazenda.pr.gov.br/"},
      {"NFCeHom2.xml", "41170410422724000187650010000005101000010235", 3.1, 1, 1500.00, teNormal,
       taHomologacao, "141170000192238", {fpDinheiro}, "http://www.dfeportal.fazenda.pr.gov.br/"},
      {"nfce111.xml", "41200323285089000185650010000013051817822496", 4.0, 4, 30.00, teOffLine,
       taHomologacao, "141200000160021", {fpCartaoDebito}, "http://www.fazenda.pr.gov.br/nfce/qrcode?p=4120"},
      {"nfce112.xml", "41200323285089000185650010000013051817822496", 4.0, 4, 30.00, teOffLine,
       taHomologacao, "141200000160021", {fpProgramaFidelidade}, "http://www.fazenda.pr.gov.br/nfce/qrcode?p=4120"},
      {"nfce_mod65.xml", "35250655555555000191650010000001231000000013", 4.0, 1, 20.00, teNormal,
       taHomologacao, "135250000000001", {fpDinheiro}, "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=3525"},
  };
  for (const Caso& caso : casos) {
    // SCOPED_TRACE names the sample in each failure. A failing ASSERT in this loop ends the whole
    // test, so the samples after it are not checked.
    SCOPED_TRACE(caso.arquivo);
    const TNFe nfe = ler(notaPublicada(caso.arquivo));
    // The infNFe Id is the key with the NFe prefix, while the protocol's chNFe below is the bare
    // key.
    EXPECT_EQ(nfe.infNFe.ID, QStringLiteral("NFe") + QLatin1String(caso.chave));
    EXPECT_DOUBLE_EQ(nfe.infNFe.Versao(), caso.versao);
    EXPECT_EQ(nfe.Ide.modelo, 65);
    EXPECT_EQ(nfe.Ide.tpEmis, caso.tpEmis);
    ASSERT_EQ(nfe.Det.Count(), caso.itens);
    for (int i = 0; i < nfe.Det.Count(); ++i)
      EXPECT_EQ(nfe.Det.Items(i)->Prod.nItem, i + 1);
    EXPECT_EQ(nfe.Total.ICMSTot.vNF, moeda(caso.vNF));
    EXPECT_EQ(nfe.procNFe.tpAmb, caso.tpAmbProtocolo);
    EXPECT_EQ(nfe.procNFe.chNFe, QLatin1String(caso.chave));
    EXPECT_EQ(nfe.procNFe.nProt, QLatin1String(caso.nProt));
    EXPECT_EQ(nfe.procNFe.cStat, 100);
    // The cast matches the int returned by Count() against the vector's size_t.
    ASSERT_EQ(nfe.pag.Count(), static_cast<int>(caso.formas.size()));
    for (int i = 0; i < nfe.pag.Count(); ++i)
      EXPECT_EQ(nfe.pag.Items(i)->tPag, caso.formas[static_cast<size_t>(i)]);
    EXPECT_TRUE(nfe.infNFeSupl.qrCode.startsWith(QLatin1String(caso.inicioQrCode))) << nfe.infNFeSupl.qrCode.toStdString();
    // The QR code must come back with no CDATA marker in it, so a CDATA section around it is
    // expected to be unwrapped.
    EXPECT_FALSE(nfe.infNFeSupl.qrCode.contains(QLatin1String("CDATA")));
    EXPECT_EQ(nfe.Emit.EnderEmit.cPais, 1058);
  }
}

TEST(TNFeR, PublishedSampleDetails) {
  // Details beyond the table above, one sample at a time; each file is read again through ler.
  const TNFe prod1 = ler(notaPublicada("NFCeProd1.xml"));
  EXPECT_EQ(prod1.Ide.cNF, 1258);
  EXPECT_DOUBLE_EQ(prod1.Ide.dEmi, dataHora(2017, 4, 27, 13, 25, 44));
  EXPECT_EQ(prod1.Emit.xNome, QStringLiteral("Lumer Informática Serviços Digitais LTDA"));
  EXPECT_EQ(prod1.Emit.EnderEmit.xMun, QStringLiteral("Santa Gertrudes do Assaí de Baixo"));
  EXPECT_EQ(prod1.Emit.EnderEmit.xPais, QStringLiteral("Brasil"));
  EXPECT_EQ(prod1.Emit.CRT, crtSimplesNacional);
  EXPECT_EQ(prod1.Dest.CNPJCPF, QStringLiteral("10422724000187"));
  EXPECT_EQ(prod1.Dest.IM, QStringLiteral("14058"));
  EXPECT_EQ(prod1.Dest.indIEDest, inContribuinte);  // absent: the table's first row
  EXPECT_EQ(prod1.Det.Items(2)->Prod.xProd,
            QStringLiteral("Cabo USB 1.8M AB vamos colocar um nome mais enorme para ver até onde esse cara vai"));
  EXPECT_EQ(prod1.Det.Items(0)->Imposto.ICMS.CSOSN, csosn102);
  EXPECT_EQ(prod1.Det.Items(0)->Imposto.PIS.CST, pis07);
  // The four payments sum to 53.76, well above vNF 9.90, so they are checked one by one rather
  // than against the total.
  const std::vector<double> valores = {0.94, 10.94, 20.94, 20.94};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(prod1.pag.Items(i)->vPag, moeda(valores[static_cast<size_t>(i)]));
  EXPECT_EQ(prod1.InfAdic.infCpl, QStringLiteral("Valor aproximado de tributos R$ 1,41 (14.24%) - Fonte IBPT"));
  // urlChave is kept as written, without a scheme.
  EXPECT_EQ(prod1.infNFeSupl.urlChave, QStringLiteral("www.notamspremiada.ms.gov.br/consulta"));
  EXPECT_TRUE(prod1.infNFeSupl.qrCode.endsWith(QLatin1String("&cHashQRCode=58AD28AB7ABF1E610486F4077B1D6064BF64BB39")));
  EXPECT_EQ(prod1.signature.URI, QStringLiteral("#NFe41170410422724000187650010000000071000012588"));
  EXPECT_EQ(prod1.signature.DigestValue, QStringLiteral("d+G8eKmX3NIGzIhbdGS5CLMisG4="));
  EXPECT_EQ(prod1.signature.X509Certificate, QStringLiteral("Y2VydGlmaWNhZG8gcmVtb3ZpZG8="));
  EXPECT_DOUBLE_EQ(prod1.procNFe.dhRecbto, dataHora(2017, 4, 27, 13, 25, 46));
  EXPECT_EQ(prod1.procNFe.cMsg, 200);
  EXPECT_EQ(prod1.procNFe.xMsg,
            QStringLiteral("NOTA MS PREMIADA | DEZENAS: ( 07 09 30 34 36 41 56 60 ) | www.notamspremiada.ms.gov.br"));

  const TNFe prod2 = ler(notaPublicada("NFCeProd2.xml"));
  EXPECT_EQ(prod2.Dest.CNPJCPF, QString());
  EXPECT_EQ(prod2.Dest.indIEDest, inNaoContribuinte);
  EXPECT_EQ(prod2.Det.Items(0)->Prod.xProd, QStringLiteral("Caixa de Caneta BIC"));
  EXPECT_EQ(prod2.pag.Items(0)->vPag, moeda(42));

  const TNFe nfce112 = ler(notaPublicada("nfce112.xml"));
  // The invoice's own tpAmb is read from Ide, separate from the protocol environment in the table
  // above.
  EXPECT_EQ(nfce112.Ide.tpAmb, taProducao);
  EXPECT_EQ(nfce112.Det.Items(0)->Imposto.ICMS.CSOSN, csosn500);
  EXPECT_EQ(nfce112.Det.Items(0)->Imposto.PIS.CST, pis49);
  EXPECT_EQ(nfce112.Det.Items(3)->Prod.xProd, QStringLiteral("Agua Mineral 510 ml"));
  EXPECT_DOUBLE_EQ(nfce112.Det.Items(3)->Prod.vUnCom, 3.0);
  EXPECT_EQ(nfce112.InfAdic.infCpl,
            QStringLiteral("DOCUMENTO EMITIDO; POR EMPRESA OPTANTE; PELO SIMPLES; NACIONAL NOTA FISCAL;"
                           "EMITIDA EM AMBIENTE DE HOMOLOGACAO;SEM VALOR FISCAL"));
  // The cancellation event after the protocol does not replace it.
  EXPECT_EQ(nfce112.procNFe.xMotivo, QStringLiteral("Autorizado o uso da NF-e"));

  const TNFe mod65 = ler(notaPublicada("nfce_mod65.xml"));
  EXPECT_EQ(mod65.Emit.EnderEmit.cPais, 1058);
  EXPECT_EQ(mod65.Emit.EnderEmit.xPais, QStringLiteral("BRASIL"));
  EXPECT_EQ(mod65.Emit.EnderEmit.CEP, 1001000);
  EXPECT_EQ(mod65.pag.vTroco, Currency());
  EXPECT_EQ(mod65.Det.Items(0)->Prod.qCom, moeda(2));
  // This sample's signature DigestValue is expected empty while the protocol's digVal still reads.
  EXPECT_EQ(mod65.signature.DigestValue, QString());
  EXPECT_EQ(mod65.procNFe.digVal, QStringLiteral("abc"));
}

// ---- Errors and rereading ----

TEST(TNFeR, ErrorsOfTheDocument) {
  // A case either expects an EConvertError whose message contains ruim, when mensagem is empty, or
  // another Exception whose message equals mensagem.
  struct Caso {
    const char* nome;
    QString texto;
    QString mensagem;  // empty: a conversion error naming ruim
    const char* ruim;
  };
  // Template for each case: %1 is the infNFe attributes, %2 the dhEmi text and %3 extra groups
  // placed before the empty total.
  const QString nfe = QStringLiteral("<NFe><infNFe %1><ide><dhEmi>%2</dhEmi></ide>%3<total/></infNFe></NFe>");
  const QString semId = QStringLiteral("Não encontrei o atributo: Id");
  const QString semVersao = QStringLiteral("Não encontrei o atributo: versao");
  const QString id = QStringLiteral("Id=\"NFe1\" versao=\"4.00\"");
  const QString data = QStringLiteral("2024-01-02T03:04:05");
  const std::vector<Caso> casos = {
      {"no Id", nfe.arg(QStringLiteral("versao=\"4.00\""), data, QString()), semId, ""},
      {"Id without digits", nfe.arg(QStringLiteral("Id=\"NFe\" versao=\"4.00\""), data, QString()), semId, ""},
      {"Id with a blank", nfe.arg(QStringLiteral("Id =\"NFe1\" versao=\"4.00\""), data, QString()), semId, ""},
      {"no versao", nfe.arg(QStringLiteral("Id=\"NFe1\""), data, QString()), semVersao, ""},
      {"versao not a number", nfe.arg(QStringLiteral("Id=\"NFe1\" versao=\"x\""), data, QString()), semVersao, ""},
      {"bad date", nfe.arg(id, QStringLiteral("2024-13-02T03:04:05"), QString()), QString(), "2024-13-02T03:04:05"},
      {"bad nItem", nfe.arg(id, data, QStringLiteral("<det nItem=\"1x\"><prod/></det>")), QString(), "1x"},
      {"retTransp without cMunFG",
       nfe.arg(id, data, QStringLiteral("<transp><retTransp><CFOP>5352</CFOP></retTransp></transp>")).replace(
           QStringLiteral("<total/>"), QString()),
       QString(), "''"},
      {"forDia dia not a number",
       nfe.arg(id, data, QStringLiteral("<cana><forDia dia=\"a1\"><qtde>1</qtde></forDia></cana>")), QString(), "a1"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // A fresh TNFe and reader for each case, so nothing read in one case affects the next.
    TNFe modelo;
    TNFeR leitor(modelo);
    leitor.Leitor().SetArquivo(caso.texto);
    try {
      // Reaching the next line means LerXml returned without throwing, which counts as a failure
      // whatever it returned.
      leitor.LerXml();
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_TRUE(caso.mensagem.isEmpty()) << e.what();
      EXPECT_TRUE(e.Message().contains(QLatin1String(caso.ruim))) << e.what();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), caso.mensagem);
    }
  }
}

TEST(TNFeR, VersionOfInfNFeOrTheNextOne) {
  // infNFe has no versao, so the version must come from the next versao attribute after it,
  // protNFe's 3.10, not nfeProc's 9.99 before it.
  const QString proc = QStringLiteral(
      "<nfeProc versao=\"9.99\"><NFe><infNFe Id=\"NFe123\"><ide><dhEmi>2020-01-01T00:00:00</dhEmi></ide>"
      "</infNFe></NFe><protNFe versao=\"3.10\"><infProt><cStat>100</cStat></infProt></protNFe></nfeProc>");
  // Through ler, LerXml is expected to succeed here, unlike the no versao case of
  // ErrorsOfTheDocument, where no later versao follows.
  const TNFe nfe = ler(proc);
  EXPECT_DOUBLE_EQ(nfe.infNFe.Versao(), 3.1);
  EXPECT_DOUBLE_EQ(nfe.Ide.dEmi, dataHora(2020, 1, 1));
  EXPECT_EQ(nfe.procNFe.cStat, 100);
}

TEST(TNFeR, ItemErrorKeepsTheItemsReadAndTheCurrentItem) {
  TNFe nfe;
  TNFeR leitor(nfe);
  // The second item's nItem is not a number, so the reading stops on it.
  leitor.Leitor().SetArquivo(QStringLiteral(
      "<NFe><infNFe Id=\"NFe1\" versao=\"4.00\"><det nItem=\"1\"><prod><cProd>A</cProd></prod></det>"
      "<det nItem=\"dois\"><prod><cProd>B</cProd></prod></det><total/></infNFe></NFe>"));
  EXPECT_THROW(leitor.LerXml(), EConvertError);
  // The first item stays in the list and the failing one is not added.
  ASSERT_EQ(nfe.Det.Count(), 1);
  EXPECT_EQ(nfe.Det.Items(0)->Prod.cProd, QStringLiteral("A"));
  // After the error, the reader's text starts at the failing det element, which shows where the
  // reading stopped.
  EXPECT_TRUE(leitor.Leitor().Arquivo().startsWith(QLatin1String("<det nItem=\"dois\">")));
}

// The item past the layout's limit is refused before it is made, and the
// additional information past its limit before it is kept.
TEST(TNFeR, TheItemPastTheLimitIsNeverMade) {
  QString itens;
  // Builds MaximoItens + 1 items numbered from 1. The message and the checks below tie MaximoItens
  // to 990.
  for (int k = 1; k <= TNFeR::MaximoItens + 1; ++k)
    itens += QStringLiteral("<det nItem=\"%1\"><prod><cProd>%1</cProd></prod></det>").arg(k);
  TNFe nfe;
  TNFeR leitor(nfe);
  leitor.Leitor().SetArquivo(QStringLiteral("<NFe><infNFe Id=\"NFe1\" versao=\"4.00\">") + itens +
                             QStringLiteral("<total/><infAdic><infCpl>x</infCpl></infAdic></infNFe></NFe>"));
  EXPECT_EQ(MessageOf([&] { leitor.LerXml(); }), QStringLiteral("NF-e com mais de 990 itens"));
  // Exactly MaximoItens items are kept, the last being item 990, so item 991 is refused before it
  // is added.
  ASSERT_EQ(nfe.Det.Count(), TNFeR::MaximoItens);
  EXPECT_EQ(nfe.Det.Items(TNFeR::MaximoItens - 1)->Prod.cProd, QStringLiteral("990"));
  // The reading stops before infAdic, so infCpl stays empty.
  EXPECT_EQ(nfe.InfAdic.infCpl, QString());

  // The same reader and TNFe read a second text whose infAdFisco is one character over
  // MaximoInfAdFisco, with an infCpl after it.
  leitor.Leitor().SetArquivo(QStringLiteral("<NFe><infNFe Id=\"NFe1\" versao=\"4.00\"><infAdic><infAdFisco>") +
                             QString(TNFeR::MaximoInfAdFisco + 1, u'f') +
                             QStringLiteral("</infAdFisco><infCpl>x</infCpl></infAdic></infNFe></NFe>"));
  EXPECT_THROW(leitor.LerXml(), ELimiteNFe);
  EXPECT_EQ(nfe.InfAdic.infAdFisco, QString());
  EXPECT_EQ(nfe.InfAdic.infCpl, QString());
}

TEST(TNFeR, SecondReadingClearsListsAndKeepsAbsentGroups) {
  TNFe nfe;
  TNFeR leitor(nfe);
  // Reads the 4.00 fixture and then the 3.10 one into the same TNFe through the same reader.
  leitor.Leitor().SetArquivo(nossaNota("nfce400.xml"));
  ASSERT_TRUE(leitor.LerXml());
  leitor.Leitor().SetArquivo(nossaNota("nfce310_pag.xml"));
  ASSERT_TRUE(leitor.LerXml());
  EXPECT_EQ(nfe.Emit.CNPJCPF, QStringLiteral("87654321000110"));
  // Items, payments and observations hold only the second document's entries: 1, 3 and none.
  EXPECT_EQ(nfe.Det.Count(), 1);
  EXPECT_EQ(nfe.pag.Count(), 3);
  EXPECT_EQ(nfe.InfAdic.obsCont.Count(), 0);
  // Groups the second document lacks keep the first one's values.
  EXPECT_EQ(nfe.infRespTec.CNPJ, QStringLiteral("99888777000166"));
  // So do fields a 3.10 document does not carry.
  EXPECT_EQ(nfe.Ide.indIntermed, iiOperacaoSemIntermediador);
  // A group present without an element empties that field.
  EXPECT_EQ(nfe.infNFeSupl.urlChave, QString());
  // After a successful reading the reader still holds the whole second document, unlike the error
  // case above.
  EXPECT_EQ(leitor.Leitor().Arquivo(), nossaNota("nfce310_pag.xml"));
}

TEST(TNFeR, DocumentWithoutItems) {
  // ler still expects LerXml to return true for this document that has no total.
  const TNFe nfe = ler(QStringLiteral(
      "<NFe><infNFe Id=\"NFe1\" versao=\"4.00\"><det nItem=\"1\">x</det></infNFe></NFe>"));
  // Items stand before the totals; without them none is seen.
  EXPECT_EQ(nfe.Det.Count(), 0);
}

// Repeated elements are found from the one before, so that a long list reads
// in time proportional to it, item for item as a short list reads.
TEST(TNFeR, LongListsReadItemForItemAsShortOnes) {
  struct Caso {
    const char* Lista;
    // The document's body around the repeated element, in which "%i" is
    // the element's number.
    QString Antes;
    QString Elemento;
    QString Depois;
    // What item i of the list holds after the reading; null past its end.
    std::function<QString(const TNFe&, int)> Valor;
  };
  // Three repeated elements in different places: autXML at the top level, obsCont inside infAdic
  // with its number in both an attribute and a child, and lacres inside the single volume.
  const std::vector<Caso> casos = {
      {"autXML", "", "<autXML><CPF>%i</CPF></autXML>", "",
       [](const TNFe& Nfe, int i) { return i < Nfe.autXML.Count() ? Nfe.autXML.Items(i)->CNPJCPF : QString(); }},
      {"obsCont", "<infAdic>", "<obsCont xCampo=\"%i\"><xTexto>%i</xTexto></obsCont>", "</infAdic>",
       [](const TNFe& Nfe, int i) {
         const TobsContCollection& obs = Nfe.InfAdic.obsCont;
         // An entry counts only when its attribute and its child text agree, so a mix-up between
         // the two shows as a wrong value.
         return i < obs.Count() && obs.Items(i)->xCampo == obs.Items(i)->xTexto ? obs.Items(i)->xTexto : QString();
       }},
      {"lacres", "<transp><vol><qVol>1</qVol>", "<lacres><nLacre>%i</nLacre></lacres>", "</vol></transp>",
       [](const TNFe& Nfe, int i) {
         const TLacresCollection& lacres = Nfe.Transp.Vol.Items(0)->Lacres;
         return i < lacres.Count() ? lacres.Items(i)->nLacre : QString();
       }},
  };
  for (const Caso& caso : casos) {
    // Each list is read with 3 and with 200000 elements; the long case finishes in reasonable time
    // only if each element is found from the previous one.
    for (const int itens : {3, 200000}) {
      SCOPED_TRACE(std::string(caso.Lista) + " x " + std::to_string(itens));
      QString texto = QStringLiteral("<NFe><infNFe Id=\"NFe1\" versao=\"4.00\">") + caso.Antes;
      for (int i = 0; i < itens; ++i)
        texto += QString(caso.Elemento).replace(QLatin1String("%i"), QString::number(i));
      const TNFe nfe = ler(texto + caso.Depois + QStringLiteral("</infNFe></NFe>"));
      for (int i = 0; i < itens; ++i)
        if (caso.Valor(nfe, i) != QString::number(i))
          FAIL() << "item " << i << ": " << caso.Valor(nfe, i).toStdString();
      // The position one past the end must give a null string, so no extra entry was read.
      EXPECT_TRUE(caso.Valor(nfe, itens).isNull());
    }
  }
}

// The character references of a value are decoded in one pass: a name of
// many distinct references reads as each reference alone.
TEST(TNFeR, NameWithManyDistinctReferences) {
  constexpr int referencias = 200000;
  QString nome;
  QString esperado;
  // Code points start at 0x100 and skip the surrogate range, which holds no characters a reference
  // can name. With 200000 of them the run passes 0xFFFF, so surrogate pairs appear in the expected
  // text.
  for (char32_t codigo = 0x100, n = 0; n < referencias; ++codigo) {
    if (codigo >= 0xD800 && codigo <= 0xDFFF)
      continue;
    // Each reference is written in lowercase hex, as arg with base 16 gives; 0x100 becomes
    // &#x100;.
    nome += QStringLiteral("&#x%1;").arg(static_cast<uint>(codigo), 0, 16);
    esperado += QString::fromUcs4(&codigo, 1);
    ++n;
  }
  // The references fill a single xProd, so the whole value is decoded at once.
  const TNFe nfe = ler(QStringLiteral("<NFe><infNFe Id=\"NFe1\" versao=\"4.00\"><det nItem=\"1\"><prod><xProd>") +
                       nome + QStringLiteral("</xProd></prod></det><total/></infNFe></NFe>"));
  ASSERT_EQ(nfe.Det.Count(), 1);
  // EXPECT_TRUE on == keeps googletest from printing two strings of 200000 characters through
  // PrintTo when they differ.
  EXPECT_TRUE(nfe.Det.Items(0)->Prod.xProd == esperado);
}
