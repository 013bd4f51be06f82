/*
 * Tests the NFC-e receipt printer by printing invoices to PDF, to files and to a private print
 * server, then reading back what came out. Each PDF's words come out as text and are checked for
 * content and order. The first page is rendered to read its QR symbol and to look for red ink, and
 * word boxes are measured against margins and columns. The ReciboTest fixture ties one printer to
 * one invoice component. Invoices come from fixtures loaded into the component's list or are built
 * in code from notaBase and passed in directly. ReciboImpressoTest adds a print server shared by
 * the whole suite.
 */
#include "VelDANFCeRptFr.h"

#include "VelDFeUtil.h"
#include "VelNFe.h"
#include "VelNFeConfiguracoes.h"
#include "VelNFeNotasFiscais.h"
#include "VelUtilCompatibilidade.h"
#include "VelUtilFilesIO.h"
#include "VelUtilStrings.h"
#include "fisNFe.h"
#include "receipt/VelReceiptWordBoxes.h"
#include "support/VelGuiTestSupport.h"
#include "support/VelPdfTools.h"
#include "support/VelPrivateCups.h"
#include "support/VelFileSizeLimit.h"
#include "support/VelTestSupport.h"
#include "support/VelTinyDisk.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QPrintDialog>
#include <QTemporaryDir>

#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// Fixtures are found from this source file's own folder, so the tests run from any working
// directory.
QString fixture(const QString& ANome) {
  return QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + QStringLiteral("/../invoice/fixtures/") + ANome;
}

// The time zone of the invoice's state dates the QR texts built here.
class FusoPorUF {
public:
  // For the object's lifetime, time zones follow the invoice's state; the destructor puts back the
  // system time zone so later tests are not affected.
  FusoPorUF() { ConfiguracaoFusoHorario().SetModoDeteccao(tzUF); }
  ~FusoPorUF() { ConfiguracaoFusoHorario().SetModoDeteccao(tzSistema); }
};

// The fragments must appear in the text in this order; the first one that
// does not (after the one before it) is returned, empty when all do.
QString foraDeOrdem(const QString& ATexto, const QStringList& AFragmentos) {
  // de is where the next search starts. Repeated fragments therefore need repeated occurrences:
  // "10,00" listed twice must appear twice.
  qsizetype de = 0;
  for (const QString& fragmento : AFragmentos) {
    // Example: in "a b a", searching {"b", "a"} finds b at 2, moves de to 3, then finds the second
    // a at 4, and the result is empty.
    const qsizetype em = ATexto.indexOf(fragmento, de);
    if (em < 0)
      return fragmento;
    de = em + fragmento.size();
  }
  return QString();
}

// The text a QR reader finds on the first page rendered at 300 pixels per
// inch: the raw bytes of the symbol.
QByteArray qrDaPagina(const PdfFile& APdf) {
  // pdftoppm adds a page suffix to this prefix, which is why the image is found by listing
  // "pagina*.png" below.
  const QString imagem = APdf.Dir() + QStringLiteral("/pagina");
  const QByteArray saida = RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"),
                                                                QStringLiteral("-png"), QStringLiteral("-f"),
                                                                QStringLiteral("1"), QStringLiteral("-l"),
                                                                QStringLiteral("1"), APdf.Name(), imagem});
  // A tool failure comes back as text starting with "<failed". It is returned as is, so the
  // failing comparison shows why.
  if (saida.startsWith("<failed"))
    return saida;
  QStringList paginas = QDir(APdf.Dir()).entryList({QStringLiteral("pagina*.png")});
  if (paginas.isEmpty())
    return "<no page image>";
  // --raw with -Sbinary makes zbarimg print the symbol's bytes without a type prefix or text
  // conversion. -q drops its summary line.
  QByteArray lido = RunTool(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"),
                                                        QStringLiteral("-Sbinary"),
                                                        APdf.Dir() + u'/' + paginas.first()});
  // zbarimg ends its output with a newline, which is not part of the symbol.
  if (lido.endsWith('\n'))
    lido.chop(1);
  return lido;
}

// Whether the first page, rendered, has pure red ink somewhere.
bool temTintaVermelha(const PdfFile& APdf) {
  // -singlefile makes pdftoppm write exactly cor.png, with no page suffix.
  const QString imagem = APdf.Dir() + QStringLiteral("/cor");
  RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"),
                                       QStringLiteral("-singlefile"), APdf.Name(), imagem});
  const QImage pagina(imagem + QStringLiteral(".png"));
  for (int y = 0; y < pagina.height(); ++y)
    for (int x = 0; x < pagina.width(); ++x) {
      const QColor c = pagina.pixelColor(x, y);
      // Only strong red with little green and blue counts, so black text and grey shades never
      // match.
      if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
        return true;
    }
  return false;
}

// What printing from an empty invoice list raises: the list's index error.
const auto kErroDaListaVazia =
    ::testing::ThrowsMessage<EListError>(::testing::StrEq("List index out of bounds (0)"));

// The QR text expected when the receipt builds it from the services table. It depends on the CSC
// id, CSC and QR version set in SetUp and on the contingency fixture.
const QString kQRContingencia = QStringLiteral(
    "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?chNFe="
    "35240612345678000195650010000004569123456785&nVersao=100&tpAmb=2&cDest=12345678909"
    "&dhEmi=323032342d30362d31305431343a33303a30352d30333a3030&vNF=1234.50&vICMS=12.34"
    "&digVal=713177326533723474357936753769386f3970306173646667686a3d&cIdToken=000001"
    "&cHashQRCode=E964E2BD2DD7B1A669FE56A1F27A64683D0D1151");

// A receipt printer linked to an invoice component, with the invoices of
// a fixture loaded; PDFs go to a private folder.
class ReciboTest : public ::testing::Test {
protected:
  // Each test starts from default format settings. The CSC id, CSC and QR version 1.00 are the
  // inputs used to build a QR text for an invoice that has none stored.
  void SetUp() override {
    SetFormatSettings(TFormatSettings());
    // The printer reads invoices and settings through this component. FDanfe is declared after
    // FNFe, so it is destroyed first and never outlives it.
    FDanfe.SetVelNFe(&FNFe);
    FDanfe.SetPathPDF(FPasta.path());
    FNFe.Configuracoes()->Geral().SetIdCSC(QStringLiteral("1"));
    FNFe.Configuracoes()->Geral().SetCSC(QStringLiteral("VELORIMTESTE0000CSC0HOMOLOG0000001"));
    FNFe.Configuracoes()->Geral().SetVersaoQRCode(veqr100);
  }

  // Clearing first makes Items(0) the fixture just loaded. The returned reference points into the
  // list and lasts only until the next Clear or load.
  const TNFe& carregar(const QString& AFixture) {
    FNFe.NotasFiscais()->Clear();
    EXPECT_TRUE(FNFe.NotasFiscais()->LoadFromFile(fixture(AFixture))) << AFixture.toStdString();
    return FNFe.NotasFiscais()->Items(0)->NFe();
  }

  // The PDF of an entry point that writes into a stream.
  QByteArray pdf(const std::function<void(QIODevice&)>& AImprimir) {
    // The PDF goes to memory. The header check catches an entry point that wrote nothing or wrote
    // something other than a PDF.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    AImprimir(buffer);
    EXPECT_TRUE(buffer.data().startsWith("%PDF-"));
    return buffer.data();
  }
  // A null invoice makes the printer use the component's list. With an empty list that gives the
  // index error in kErroDaListaVazia.
  QByteArray venda(const TNFe* ANFe = nullptr) {
    return pdf([&](QIODevice& s) { FDanfe.ImprimirDANFEPDF(s, ANFe); });
  }

  // Declared first, so the state's time zone is in place before anything else in the fixture is
  // built, and restored only after all of it is gone.
  FusoPorUF FFuso;
  QTemporaryDir FPasta;
  TVelNFe FNFe;
  TVelNFeDANFCeRpt FDanfe;
};

// ---- The sale receipt of the published fixtures ----

TEST_F(ReciboTest, SaleReceiptPrintsEveryBandInOrder) {
  // The published fixture is an unsent homologation sale with two items, a discount, two payments
  // and change.
  carregar(QStringLiteral("nfce400.xml"));
  const PdfFile doc(venda());
  // Blanks collapsed: long lines wrap on the roll.
  const QString texto = doc.Text().simplified();
  // The two "10,00" fragments match the two payment values. The homologation notice appears twice:
  // once under the title and once after the document line.
  EXPECT_EQ(foraDeOrdem(texto, {
                                   QStringLiteral("CNPJ: 12.345.678/0001-95 Padaria P&B Ltda"),
                                   QStringLiteral("Rua das Acácias, 42 Vila Mariana - São Paulo - SP 04101-000"),
                                   QStringLiteral("DOCUMENTO AUXILIAR DA NOTA FISCAL DE CONSUMIDOR ELETRÔNICA"),
                                   QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO"),
                                   QStringLiteral("SEM VALOR FISCAL"),
                                   QStringLiteral("Descrição"),
                                   QStringLiteral("001 7891 Pão francês kg"),
                                   QStringLiteral("Assado no dia"),
                                   QStringLiteral("9,07"),
                                   QStringLiteral("Desconto"),
                                   QStringLiteral("-0,07"),
                                   QStringLiteral("Valor Líquido"),
                                   QStringLiteral("9,00"),
                                   QStringLiteral("002 555 Café expresso"),
                                   QStringLiteral("QTD. TOTAL DE ITENS"),
                                   QStringLiteral("002"),
                                   QStringLiteral("VALOR TOTAL R$"),
                                   QStringLiteral("18,07"),
                                   QStringLiteral("Descontos R$"),
                                   QStringLiteral("-0,07"),
                                   QStringLiteral("VALOR A PAGAR R$"),
                                   QStringLiteral("18,00"),
                                   QStringLiteral("FORMA DE PAGAMENTO"),
                                   QStringLiteral("Valor Pago"),
                                   QStringLiteral("10,00"),
                                   QStringLiteral("10,00"),
                                   QStringLiteral("Troco R$"),
                                   QStringLiteral("2,00"),
                                   QStringLiteral("Consulte pela Chave de Acesso em"),
                                   QStringLiteral("https://www.homologacao.nfce.fazenda.sp.gov.br/consulta"),
                                   QStringLiteral("NFC-E NÃO ENVIADA PARA SEFAZ"),
                                   QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO"),
                                   QStringLiteral("NFC-e nº 000000456 Série 001 15/06/2024 14:30:45 Via Empresa"),
                                   QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO"),
                                   QStringLiteral("SEM VALOR FISCAL"),
                                   QStringLiteral("Pedido: P-1001"),
                                   QStringLiteral("Mesa: 7"),
                                   QStringLiteral("Obrigado pela preferência"),
                                   QStringLiteral("Tributos Totais Incidentes(Lei Federal 12.741/12): R$ 3,33"),
                                   QStringLiteral("Projeto Velorim"),
                               }),
            QString())
      << texto.toStdString();
  // An invoice never sent has the red notice in place of its key.
  EXPECT_FALSE(texto.contains(QStringLiteral("3524 0612")));
  // The red ink is the "not sent" notice, printed where the access key would otherwise go.
  EXPECT_TRUE(temTintaVermelha(doc));
  EXPECT_FALSE(texto.contains(QStringLiteral("NFC-e CANCELADA")));
}

TEST_F(ReciboTest, StoredQRTextIsTheSymbolAndThePaperIsTheRollWidth) {
  // The stored QR text is printed as it is; the second test below covers the case where it has to
  // be built.
  const TNFe& nota = carregar(QStringLiteral("nfce400.xml"));
  const PdfFile doc(venda());
  // The stored text, with the byte-order mark the receipts put first.
  EXPECT_EQ(qrDaPagina(doc), "\xEF\xBB\xBF" + nota.infNFeSupl.qrCode.toUtf8());
  EXPECT_EQ(nota.infNFeSupl.qrCode.right(4), QStringLiteral("&x=1"));
  // The default roll is 80 mm wide: 80 / 25.4 * 72 ≈ 226.8 points.
  EXPECT_NEAR(doc.PageSize().width(), 80 / 25.4 * 72, 0.5);

  // LarguraBobina is in pixels. At 96 per inch, 300 pixels is 79.4 mm, printed as 79 mm (≈ 223.9
  // points).
  FDanfe.LarguraBobina = 300;
  EXPECT_NEAR(PdfFile(venda()).PageSize().width(), 79 / 25.4 * 72, 0.5);
  // Each pair matches pixels at 96 per inch rounded to whole millimetres. For example, 302 gives
  // 79.9 and so 80, and 178 gives 47.1 and so 47.
  for (const auto& [pixels, mm] : std::vector<std::pair<int, int>>{{302, 80}, {300, 79}, {189, 50}, {178, 47}})
    EXPECT_EQ(LarguraPapelMM(pixels), mm) << pixels;
}

TEST_F(ReciboTest, QRTextWithoutStoredOneIsBuiltFromTheServicesTable) {
  carregar(QStringLiteral("qrcode/nfce_contingencia_sp.xml"));
  // The fixture has no stored QR text, so the printer must build one.
  EXPECT_TRUE(FNFe.NotasFiscais()->Items(0)->NFe().infNFeSupl.qrCode.isEmpty());
  // One pass for each layout. ViaConsumidor follows the same flag, so both via texts are covered
  // in two passes.
  for (const bool lateral : {false, true}) {
    SCOPED_TRACE(lateral);
    FDanfe.ImprimeQRCodeLateral = lateral;
    FDanfe.ViaConsumidor = lateral;
    const PdfFile doc(venda());
    EXPECT_EQ(qrDaPagina(doc), "\xEF\xBB\xBF" + kQRContingencia.toUtf8());
    // Contingency without protocol: the pending notice and the via.
    const QString texto = doc.Text().simplified();
    EXPECT_TRUE(texto.contains(QStringLiteral("EMITIDA EM CONTINGÊNCIA"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("Pendente de Autorização")));
    EXPECT_TRUE(texto.contains(QStringLiteral("CONSUMIDOR CPF: 123.456.789-09")));
    EXPECT_TRUE(texto.contains(lateral ? QStringLiteral("Via Consumidor") : QStringLiteral("Via Empresa")));
    // Not sent, but in contingency: the key prints.
    EXPECT_TRUE(texto.contains(QStringLiteral("3524 0612 3456 7800 0195 6500 1000 0004 5691 2345 6785")));
  }
}

TEST_F(ReciboTest, AuthorisedInvoiceShowsKeyAndProtocol) {
  const TNFe& nota = carregar(QStringLiteral("nfce/NFCeProd2.xml"));
  const QString texto = PdfFile(venda()).Text();
  // The key, protocol and authorisation date must appear in this order.
  EXPECT_EQ(foraDeOrdem(texto, {QStringLiteral("4117 0310 4227 2400 0187 6500 1000 0000 0610 0000 5858"),
                                QStringLiteral("Protocolo de Autorização: 141170361108204"),
                                QStringLiteral("Data de Autorização 28/03/2017 18:17:32")}),
            QString())
      << texto.toStdString();
  // The printed groups are these 44 digits, taken from the invoice ID without its non-digit
  // characters.
  EXPECT_EQ(KeepDigits(nota.infNFe.ID), QStringLiteral("41170310422724000187650010000000061000005858"));
  EXPECT_FALSE(texto.contains(QStringLiteral("NÃO ENVIADA")));
  // A protocol: no via text.
  EXPECT_FALSE(texto.contains(QStringLiteral(" Via ")));
}

// The full receipt is printed first, to show the item texts exist before checking that the summary
// forms drop them.
TEST_F(ReciboTest, SummaryHasNoItemsButEveryOtherBand) {
  const TNFe& nota = carregar(QStringLiteral("itens400.xml"));
  const QString completo = PdfFile(venda()).Text();
  EXPECT_TRUE(completo.contains(QStringLiteral("Descrição")));
  // An item line starts with its number zero-filled to three digits and its code; item 1 with code
  // A1 gives "001 A1 ".
  const QString primeiroItem =
      ZeroFillInt(nota.Det.Items(0)->Prod.nItem, 3) + u' ' + nota.Det.Items(0)->Prod.cProd + u' ';
  EXPECT_TRUE(completo.contains(primeiroItem)) << completo.toStdString();

  // Checks one print for the absence of both the column header and the first item, and for the
  // presence of the other bands in order. "007" is the item count of this fixture.
  const auto semItens = [&primeiroItem](const QString& ATexto) {
    EXPECT_FALSE(ATexto.contains(QStringLiteral("Descrição"))) << ATexto.toStdString();
    EXPECT_FALSE(ATexto.contains(primeiroItem)) << ATexto.toStdString();
    EXPECT_EQ(foraDeOrdem(ATexto, {QStringLiteral("QTD. TOTAL DE ITENS"), QStringLiteral("007"),
                                   QStringLiteral("FORMA DE PAGAMENTO"), QStringLiteral("Consulte pela Chave"),
                                   QStringLiteral("CONSUMIDOR"), QStringLiteral("Projeto Velorim")}),
              QString());
  };
  // The summary entry point and the ImprimeItens flag are both expected to give the same item-less
  // receipt.
  semItens(PdfFile(pdf([&](QIODevice& s) { FDanfe.ImprimirDANFEResumidoPDF(s); })).Text());
  FDanfe.ImprimeItens = false;
  semItens(PdfFile(venda()).Text());
}

// ---- Cases built in code ----

// A small authorised NFC-e of Sao Paulo with a stored QR text.
TNFe notaBase() {
  // An authorised invoice: cStat 100 with a protocol number. It has one item of 3 × 2.50 = 7.50
  // and a payment of 10.
  TNFe n;
  // 44 digits after "NFe". The cancellation receipt prints them in groups of four.
  n.infNFe.ID = QStringLiteral("NFe35240612345678000195650010000000011000000019");
  n.infNFe.SetVersao(4.0);
  n.Ide.cUF = 35;
  n.Ide.modelo = 65;
  n.Ide.serie = 2;
  n.Ide.nNF = 77;
  n.Ide.dEmi = EncodeDateTime(2024, 6, 1, 9, 5, 0);
  n.Emit.CNPJCPF = QStringLiteral("12345678000195");
  n.Emit.xNome = QStringLiteral("Loja Teste");
  n.Emit.xFant = QStringLiteral("Loja Fantasia");
  n.Emit.EnderEmit.xLgr = QStringLiteral("Rua Um");
  n.Emit.EnderEmit.UF = QStringLiteral("SP");
  TDetCollectionItem* item = n.Det.New();
  item->Prod.nItem = 1;
  item->Prod.cProd = QStringLiteral("A1");
  item->Prod.xProd = QStringLiteral("Caneta azul");
  item->Prod.uCom = QStringLiteral("UN");
  item->Prod.qCom = Currency::FromDouble(3);
  item->Prod.vUnCom = 2.5;
  item->Prod.vProd = Currency::FromDouble(7.5);
  n.Total.ICMSTot.vProd = Currency::FromDouble(7.5);
  n.Total.ICMSTot.vNF = Currency::FromDouble(7.5);
  TpagCollectionItem* pagamento = n.pag.New();
  pagamento->tPag = fpDinheiro;
  pagamento->vPag = Currency::FromDouble(10);
  // Being stored, this QR text is printed as is. The tests read it back from the symbol.
  n.infNFeSupl.qrCode = QStringLiteral("https://exemplo.gov.br/qrcode?p=123");
  n.infNFeSupl.urlChave = QStringLiteral("https://exemplo.gov.br/consulta");
  n.procNFe.nProt = QStringLiteral("135240000000001");
  n.procNFe.cStat = 100;
  return n;
}

TEST_F(ReciboTest, ConsumerLines) {
  // esperado is the consumer line. comNome says whether the name must follow it, and whether the
  // name may appear at all.
  struct Caso {
    QString CNPJCPF, idEstrangeiro, xNome, esperado;
    bool comNome;
  };
  const std::vector<Caso> casos = {
      {{}, {}, QStringLiteral("Fulano"), QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO"), false},
      {QStringLiteral("12345678909"), {}, QStringLiteral("Fulano"), QStringLiteral("CONSUMIDOR CPF: 123.456.789-09"), true},
      {QStringLiteral("11222333000181"), {}, QStringLiteral("Empresa X"),
       QStringLiteral("CONSUMIDOR CNPJ: 11.222.333/0001-81"), true},
      {{}, QStringLiteral("AB12345"), QStringLiteral("John"), QStringLiteral("CONSUMIDOR Id. Estrangeiro: AB12345"), true},
  };
  // Each case starts from a fresh invoice, so fields set by one case never carry over to the next.
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.esperado.toStdString());
    TNFe n = notaBase();
    n.Dest.CNPJCPF = caso.CNPJCPF;
    n.Dest.idEstrangeiro = caso.idEstrangeiro;
    n.Dest.xNome = caso.xNome;
    n.Dest.EnderDest.xLgr = QStringLiteral("Av Dois");
    n.Dest.EnderDest.nro = QStringLiteral("10");
    const QString texto = PdfFile(venda(&n)).Text();
    QStringList ordem{caso.esperado};
    if (caso.comNome)
      ordem << caso.xNome;
    // The address follows the consumer texts in every case.
    ordem << QStringLiteral("Av Dois 10");
    EXPECT_EQ(foraDeOrdem(texto, ordem), QString())
        << texto.toStdString();
    EXPECT_EQ(texto.contains(caso.xNome), caso.comNome);
  }
}

TEST_F(ReciboTest, ItemLineForms) {
  TNFe n = notaBase();
  // The description is made longer, so the one-line and two-line forms must cut it to fit.
  n.Det.Items(0)->Prod.xProd = QStringLiteral("Caneta azul esferografica");
  // Default: code, description, then the spread second line.
  QString texto = PdfFile(venda(&n)).Text();
  // "3" is the quantity. "UN X 2,50" is unit and unit price, and "7,50" is 3 × 2.50.
  EXPECT_EQ(foraDeOrdem(texto, {QStringLiteral("001 A1 Caneta azul esferografica"), QStringLiteral("3"),
                                QStringLiteral("UN X 2,50"), QStringLiteral("7,50")}),
            QString())
      << texto.toStdString();

  // One line: the description is cut to fit and the values follow it.
  FDanfe.SetImprimeEmUmaLinha(true);
  texto = PdfFile(venda(&n)).Text();
  // The item's own line is found, so the check sees only that one line.
  const QStringList linhas = texto.split(u'\n');
  const auto linhaDoItem = std::find_if(linhas.begin(), linhas.end(),
                                        [](const QString& l) { return l.contains(QStringLiteral("001 A1")); });
  ASSERT_NE(linhaDoItem, linhas.end()) << texto.toStdString();
  EXPECT_TRUE(linhaDoItem->contains(QStringLiteral("UN X 2,50 7,50"))) << linhaDoItem->toStdString();
  EXPECT_TRUE(linhaDoItem->contains(QStringLiteral("Caneta"))) << linhaDoItem->toStdString();

  // Two lines: fitted description on the first, values on the second.
  FDanfe.SetImprimeEmDuasLinhas(true);
  texto = PdfFile(venda(&n)).Text();
  EXPECT_EQ(foraDeOrdem(texto, {QStringLiteral("001 A1 Caneta"), QStringLiteral("UN X 2,50")}), QString())
      << texto.toStdString();
}

TEST_F(ReciboTest, ItemExtrasAndTotals) {
  TNFe n = notaBase();
  TProd& p = n.Det.Items(0)->Prod;
  // A discount of 1 on 7.50 leaves 6.50 as the item's net value.
  p.vDesc = Currency::FromDouble(1);
  // Discount alone: its band shows the net value.
  QString texto = PdfFile(venda(&n)).Text();
  EXPECT_EQ(foraDeOrdem(texto, {QStringLiteral("Desconto"), QStringLiteral("-1,00"), QStringLiteral("Valor Líquido"),
                                QStringLiteral("6,50")}),
            QString())
      << texto.toStdString();

  // With freight: the discount band has one row, the freight band the net
  // value after freight and discount.
  p.vFrete = Currency::FromDouble(2);
  n.Total.ICMSTot.vFrete = Currency::FromDouble(2);
  n.Total.ICMSTot.vDesc = Currency::FromDouble(1);
  n.Total.ICMSTot.vNF = Currency::FromDouble(8.5);
  texto = PdfFile(venda(&n)).Text();
  // Only one "Valor Líquido" row: discount and freight share a single net value.
  EXPECT_EQ(texto.count(QStringLiteral("Valor Líquido")), 1) << texto.toStdString();
  EXPECT_EQ(foraDeOrdem(texto, {QStringLiteral("Desconto"), QStringLiteral("-1,00"), QStringLiteral("Frete"),
                                QStringLiteral("+2,00"), QStringLiteral("Valor Líquido"), QStringLiteral("8,50"),
                                QStringLiteral("Descontos R$"), QStringLiteral("-1,00"), QStringLiteral("Frete R$"),
                                QStringLiteral("+2,00"), QStringLiteral("VALOR A PAGAR R$"), QStringLiteral("8,50")}),
            QString())
      << texto.toStdString();

  // Without ImprimeDescAcrescItem no item extras print.
  FDanfe.ImprimeDescAcrescItem = false;
  texto = PdfFile(venda(&n)).Text();
  EXPECT_FALSE(texto.contains(QStringLiteral("Valor Líquido")));
  EXPECT_TRUE(texto.contains(QStringLiteral("Descontos R$")));
}

TEST_F(ReciboTest, ChangeComesFromTheInvoiceElseTheComponent) {
  TNFe n = notaBase();
  // The component's amount is used only when the invoice has no change of its own.
  FDanfe.vTroco = Currency::FromDouble(1.005);
  n.pag.vTroco = Currency::FromDouble(2.5);
  // The invoice's 2.50 wins over the component's 1.005.
  QString texto = PdfFile(venda(&n)).Text();
  EXPECT_EQ(foraDeOrdem(texto, {QStringLiteral("Troco R$"), QStringLiteral("2,50")}), QString()) << texto.toStdString();
  n.pag.vTroco = Currency();
  // The invoice amount is now zero, so the component's 1.005 prints, rounded half up to 1,01.
  texto = PdfFile(venda(&n)).Text();
  // The exact amount rounds up to the cent.
  EXPECT_EQ(foraDeOrdem(texto, {QStringLiteral("Troco R$"), QStringLiteral("1,01")}), QString()) << texto.toStdString();
  FDanfe.vTroco = Currency();
  // With both amounts zero, no change line prints.
  EXPECT_FALSE(PdfFile(venda(&n)).Text().contains(QStringLiteral("Troco")));
}

TEST_F(ReciboTest, FooterTaxLineAndSystemName) {
  TNFe n = notaBase();
  n.Total.ICMSTot.vTotTrib = Currency::FromDouble(1.25);
  // An empty Sistema prints the design caption in its place.
  FDanfe.Sistema = QString();
  const PdfFile semSistema(venda(&n));
  QString texto = semSistema.Text();
  EXPECT_TRUE(texto.contains(QStringLiteral("Tributos Totais Incidentes(Lei Federal 12.741/12): R$ 1,25")));
  EXPECT_TRUE(texto.contains(QStringLiteral("Projeto Velorim")));
  // The sale layout's design caption ends in two blanks, short of the
  // right margin.
  EXPECT_LT(semSistema.Find(QStringLiteral("Velorim")).xMax, (80 - FDanfe.MargemDireita) / 25.4 * 72 - 3);

  FDanfe.Sistema = QStringLiteral("Meu Sistema");
  FDanfe.ImprimeTributos = trbSeparadamente;
  // Separate taxes come from the component: 1.005 + 2 + 0.5 = 3.505, printed as 3,51, with the
  // federal part as 1,01.
  FDanfe.vTribFed = Currency::FromDouble(1.005);
  FDanfe.vTribEst = Currency::FromDouble(2);
  FDanfe.vTribMun = Currency::FromDouble(0.5);
  texto = PdfFile(venda(&n)).Text().simplified();
  EXPECT_TRUE(texto.contains(QStringLiteral("Tributos Incidentes Lei Federal 12.741/12 - Total R$ 3,51 Federal R$ "
                                            "1,01 Estadual R$ 2,00 Municipal R$ 0,50")))
      << texto.toStdString();
  EXPECT_TRUE(texto.contains(QStringLiteral("Meu Sistema")));
  EXPECT_FALSE(texto.contains(QStringLiteral("Projeto Velorim")));

  // trbNenhum drops every tax line.
  FDanfe.ImprimeTributos = trbNenhum;
  EXPECT_FALSE(PdfFile(venda(&n)).Text().contains(QStringLiteral("Tributos")));
}

TEST_F(ReciboTest, LateralBlockCarriesTheConsumerAndDocumentTexts) {
  TNFe n = notaBase();
  // Homologation with a message from the tax service puts both texts into the column beside the
  // symbol.
  n.Ide.tpAmb = taHomologacao;
  n.procNFe.xMsg = QStringLiteral("Mensagem da SEFAZ");
  FDanfe.ImprimeQRCodeLateral = true;
  const PdfFile doc(venda(&n));
  // The narrow column beside the symbol wraps its texts.
  const QString texto = doc.Text().simplified();
  EXPECT_EQ(qrDaPagina(doc), "\xEF\xBB\xBF" + n.infNFeSupl.qrCode.toUtf8());
  // The lateral texts start new lines after the number, series and date.
  EXPECT_EQ(foraDeOrdem(texto, {QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO"), QStringLiteral("NFC-e nº 000000077"),
                                QStringLiteral("Série 002"), QStringLiteral("01/06/2024 09:05:00"),
                                QStringLiteral("Protocolo de Autorização: 135240000000001"),
                                QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO"), QStringLiteral("Mensagem da SEFAZ")}),
            QString())
      << texto.toStdString();
  // Lines() keeps the layout's line breaks. Number, series and date must each end up as a line of
  // their own in the narrow column.
  const QStringList linhas = doc.Lines();
  EXPECT_TRUE(linhas.contains(QStringLiteral("Série 002"))) << linhas.join(u'\n').toStdString();
  EXPECT_TRUE(linhas.contains(QStringLiteral("01/06/2024 09:05:00")));
}

TEST_F(ReciboTest, LogoAboveOrBesideTheIssuerTexts) {
  TNFe n = notaBase();
  // A real picture file, so the logo draws.
  QImage logo(40, 30, QImage::Format_RGB32);
  logo.fill(Qt::blue);
  const QString arquivo = FPasta.path() + QStringLiteral("/logo.png");
  ASSERT_TRUE(logo.save(arquivo));
  FDanfe.Logo = arquivo;
  // Points from the paper's corner: the margins and the logo box.
  const double margemEsquerda = 6 / 25.4 * 72;
  const double margemSuperior = 8 / 25.4 * 72;
  const double pixel = 0.75;

  PdfFile acima(venda(&n));
  // Two embedded images with a logo, against one without it below.
  EXPECT_EQ(acima.Images().size(), 2) << acima.Images().join(u'\n').toStdString();
  const PdfFile::Word cnpj = acima.Find(QStringLiteral("CNPJ:"));
  // Logo above: the issuer texts start below the logo box, with 1 point of tolerance.
  EXPECT_GT(cnpj.yMin, margemSuperior + FDanfe.TamanhoLogoHeight * pixel - 1);

  FDanfe.ImprimeLogoLateral = true;
  PdfFile ao_lado(venda(&n));
  const PdfFile::Word cnpjLateral = ao_lado.Find(QStringLiteral("CNPJ:"));
  // Logo beside: the issuer texts start right of the logo box but still within its height.
  EXPECT_GT(cnpjLateral.xMin, margemEsquerda + FDanfe.TamanhoLogoWidth * pixel - 1);
  EXPECT_LT(cnpjLateral.yMin, margemSuperior + FDanfe.TamanhoLogoHeight * pixel);

  // Text that is no bitmap prints no picture; beside the logo's place the
  // issuer texts are still left-aligned.
  FDanfe.Logo = QStringLiteral("nao e um bitmap");
  const PdfFile semLogo(venda(&n));
  EXPECT_EQ(semLogo.Images().size(), 1);
  EXPECT_NEAR(semLogo.Find(QStringLiteral("CNPJ:")).xMin, margemEsquerda, 1);

  // A file that holds no picture stops the print with the picture error.
  const QString texto = FPasta.path() + QStringLiteral("/logo.txt");
  // An existing file whose bytes are not a picture is an error, not a missing logo.
  WriteFileBytes(texto, "not a picture");
  FDanfe.Logo = texto;
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  EXPECT_EQ(MessageOf([&] { FDanfe.ImprimirDANFEPDF(buffer, &n); }),
            QStringLiteral("Bitmap image is not valid: ") + texto);
  // The error is raised before anything is written to the stream.
  EXPECT_TRUE(buffer.data().isEmpty());
}

// In homologation the protocol's message is the fiscal block's last line,
// blank or not: what follows the block keeps its place.
TEST_F(ReciboTest, HomologationFiscalBlockEndsWithTheProtocolMessageLine) {
  TNFe n = notaBase();
  n.Ide.tpAmb = taHomologacao;
  const auto topoDoSistema = [&] { return PdfFile(venda(&n)).Find(QStringLiteral("Velorim")).yMin; };
  const double semMensagem = topoDoSistema();
  n.procNFe.xMsg = QStringLiteral("Mensagem");
  EXPECT_NEAR(topoDoSistema(), semMensagem, 0.5);
}

TEST_F(ReciboTest, EndlessRollIsAsLongAsItsContent) {
  TNFe n = notaBase();
  // A sheet receipt is 400 mm tall (≈ 1133.9 points), whatever its content.
  EXPECT_NEAR(PdfFile(venda(&n)).PageSize().height(), 400 / 25.4 * 72, 0.5);
  FDanfe.FormularioContinuo = true;
  const PdfFile rolo(venda(&n));
  // A continuous form fits its content on one page, well under 200 mm for this one-item invoice.
  EXPECT_LT(rolo.PageSize().height(), 200 / 25.4 * 72);
  EXPECT_EQ(rolo.Info(QStringLiteral("Pages")), QStringLiteral("1"));
  // The final blank space lengthens it.
  FDanfe.EspacoFinal = 138;
  // EspacoFinal 138 is expected to add about 75 points (100 × 0.75), within 1.5 points.
  EXPECT_NEAR(PdfFile(venda(&n)).PageSize().height() - rolo.PageSize().height(), 100 * 0.75, 1.5);
}

TEST_F(ReciboTest, NewScaleEnlargesTheLayout) {
  TNFe n = notaBase();
  FDanfe.FormularioContinuo = true;
  const PdfFile normal(venda(&n));
  FDanfe.AlterarEscalaPadrao = true;
  // NovaEscala is twice the screen's logical dots per inch, so text heights should double.
  FDanfe.NovaEscala = static_cast<int>(std::lround(2 * QGuiApplication::primaryScreen()->logicalDotsPerInch()));
  const PdfFile dobro(venda(&n));
  const auto altura = [](const PdfFile::Word& APalavra) { return APalavra.yMax - APalavra.yMin; };
  EXPECT_NEAR(altura(dobro.Find(QStringLiteral("Caneta"))), 2 * altura(normal.Find(QStringLiteral("Caneta"))), 1);
  EXPECT_NEAR(altura(dobro.Find(QStringLiteral("CONSUMIDOR"))), 2 * altura(normal.Find(QStringLiteral("CONSUMIDOR"))), 1);
  // The height is only required to grow by more than 1.6 times, since not everything on the page
  // scales.
  EXPECT_GT(dobro.PageSize().height(), 1.6 * normal.PageSize().height());
  // The paper keeps the roll's width.
  EXPECT_NEAR(dobro.PageSize().width(), normal.PageSize().width(), 0.1);
  // The enlarged symbol must still read back as the stored text.
  EXPECT_EQ(qrDaPagina(dobro), "\xEF\xBB\xBF" + n.infNFeSupl.qrCode.toUtf8());
}

// ---- The cancellation receipt ----

TEST_F(ReciboTest, CancellationReceipt) {
  TNFe n = notaBase();
  // The semicolon splits the taxpayer message into two printed lines.
  n.InfAdic.infCpl = QStringLiteral("Linha um;Linha dois");
  n.procNFe.dhRecbto = EncodeDateTime(2024, 6, 1, 9, 6, 0);
  n.Dest.CNPJCPF = QStringLiteral("12345678909");
  n.Dest.xNome = QStringLiteral("Fulano");
  // Cancelada adds the "NFC-e CANCELADA" mark and the taxpayer message band. The title "DOCUMENTO
  // CANCELADO" prints either way.
  FDanfe.Cancelada = true;
  const PdfFile doc(pdf([&](QIODevice& s) { FDanfe.ImprimirEVENTOPDF(s, &n); }));
  const QString texto = doc.Text();
  EXPECT_EQ(foraDeOrdem(texto, {QStringLiteral("Loja Fantasia"), QStringLiteral("Loja Teste"),
                                QStringLiteral("CNPJ:12345678000195"), QStringLiteral("Rua Um - SP"),
                                QStringLiteral("DANFE NFC-e - Documento Auxiliar"),
                                QStringLiteral("da Nota Fiscal Eletrônica para Consumidor Final"),
                                QStringLiteral("DOCUMENTO CANCELADO"),
                                QStringLiteral("AREA DE MENSAGEM DE INTERESSE DO CONTRIBUINTE"),
                                QStringLiteral("Linha um"), QStringLiteral("Linha dois"), QStringLiteral("CONSUMIDOR"),
                                QStringLiteral("CONSUMIDOR CPF: 123.456.789-09 Fulano"),
                                QStringLiteral("Número 000000077 - Série 002"),
                                QStringLiteral("Emissão 01/06/2024 09:05:00 - Via Estabelecimento"),
                                QStringLiteral("Consulte pela Chave de Acesso em"), QStringLiteral("CHAVE DE ACESSO"),
                                QStringLiteral("3524 0612 3456 7800 0195 6500 1000 0000 0110 0000 0019"),
                                QStringLiteral("NFC-e CANCELADA"), QStringLiteral("Consulta via leitor de QR Code"),
                                QStringLiteral("Protocolo de Autorização: 135240000000001 01/06/2024 09:06:00"),
                                QStringLiteral("Projeto Velorim")}),
            QString())
      << texto.toStdString();
  EXPECT_EQ(qrDaPagina(doc), "\xEF\xBB\xBF" + n.infNFeSupl.qrCode.toUtf8());
  // The cancellation receipt has no payment band.
  EXPECT_FALSE(texto.contains(QStringLiteral("FORMA DE PAGAMENTO")));

  // Not flagged cancelled: the title stays, the mark goes; an unsent
  // invoice in contingency has the red notice; no taxpayer message band.
  // Without Sistema the design caption ends at the right margin.
  FDanfe.Cancelada = false;
  FDanfe.Sistema.clear();
  n.InfAdic.infCpl.clear();
  // cStat 0 with contingency emission makes the invoice unsent, which brings back the red notice.
  n.procNFe.cStat = 0;
  n.Ide.tpEmis = teContingencia;
  const PdfFile outro(pdf([&](QIODevice& s) { FDanfe.ImprimirEVENTOPDF(s, &n); }));
  const QString texto2 = outro.Text();
  EXPECT_TRUE(texto2.contains(QStringLiteral("DOCUMENTO CANCELADO")));
  EXPECT_FALSE(texto2.contains(QStringLiteral("NFC-e CANCELADA")));
  EXPECT_FALSE(texto2.contains(QStringLiteral("AREA DE MENSAGEM")));
  EXPECT_TRUE(texto2.contains(QStringLiteral("EMITIDA EM CONTINGÊNCIA")));
  EXPECT_TRUE(texto2.contains(QStringLiteral("NFC-E NÃO ENVIADA PARA SEFAZ")));
  EXPECT_TRUE(temTintaVermelha(outro));
  // Without Sistema, this layout's caption ends at the right margin, within 1 point.
  EXPECT_NEAR(outro.Find(QStringLiteral("Velorim")).xMax, (80 - FDanfe.MargemDireita) / 25.4 * 72, 1);
}

// ---- Texts of the invoice in boxes of fixed width ----

// Long names and payment descriptions keep every word inside their line's
// boxes: the trade name of the published nfce111.xml, too wide for one line
// of the cancellation receipt, breaks into lines as the sale receipt's
// names do; a payment description shrinks beside its value.
TEST_F(ReciboTest, LongTextsKeepEveryWordInsideTheirBoxes) {
  // The printable width of the roll, in pixels.
  const double largura = (80 - FDanfe.MargemEsquerda - FDanfe.MargemDireita) / 25.4 * 96;
  const double coluna = 44;

  carregar(QStringLiteral("nfce/nfce111.xml"));
  const PdfFile cancelamento(pdf([&](QIODevice& s) { FDanfe.ImprimirEVENTOPDF(s); }));
  // Each word of the long trade name must stay within the full printable width.
  EXPECT_TRUE(PalavrasNasCaixas(cancelamento, QStringLiteral("TUTTINUTTI"), FDanfe.MargemEsquerda, {{0, largura}}));

  TNFe n = notaBase();
  n.Emit.xFant = QStringLiteral("SUPERMERCADO E PANIFICADORA MODELO UNIDADE CENTRO COMERCIAL");
  TpagCollectionItem* vale = n.pag.New();
  vale->tPag = fpOutro;
  vale->xPag = QStringLiteral("Vale presente da loja parceira resgatado no balcao de trocas");
  vale->vPag = Currency::FromDouble(1);
  FDanfe.ImprimeNomeFantasia = true;
  // The local PdfFile named venda hides the fixture's method, so the call goes through this.
  const PdfFile venda(this->venda(&n));
  EXPECT_TRUE(PalavrasNasCaixas(venda, QStringLiteral("SUPERMERCADO"), FDanfe.MargemEsquerda, {{0, largura}}));
  // A payment description must stay left of the value column, and its value inside that column.
  EXPECT_TRUE(PalavrasNasCaixas(venda, QStringLiteral("presente"), FDanfe.MargemEsquerda,
                                {{0, largura - coluna}, {largura - coluna, largura}}));
}

// ---- PDF files, errors and threads ----

TEST_F(ReciboTest, PdfFileIsNamedByTheJobTitle) {
  carregar(QStringLiteral("nfce400.xml"));
  // With no stream given, the PDF goes to PathPDF, named after the invoice's key.
  FDanfe.ImprimirDANFEPDF();
  const QString esperado = FPasta.path() + QStringLiteral("/35240612345678000195650010000004561123456780-nfe.pdf");
  EXPECT_EQ(FDanfe.ArquivoPDF(), esperado);
  ASSERT_TRUE(QFileInfo::exists(esperado));
  EXPECT_TRUE(PdfFile(ReadFileBytes(esperado)).Text().contains(QStringLiteral("Padaria P&B Ltda")));

  // The cancellation receipt takes the same key with "-cancelado" before the suffix.
  FDanfe.ImprimirEVENTOPDF();
  EXPECT_EQ(FDanfe.ArquivoPDF(),
            FPasta.path() + QStringLiteral("/35240612345678000195650010000004561123456780-cancelado-nfe.pdf"));
  EXPECT_TRUE(QFileInfo::exists(FDanfe.ArquivoPDF()));

  // A stream leaves ArquivoPDF as it was.
  const QString antes = FDanfe.ArquivoPDF();
  // Printing to a stream sets no file name.
  venda();
  EXPECT_EQ(FDanfe.ArquivoPDF(), antes);

  // A document name, once set, replaces the key in the file name.
  FDanfe.SetNomeDocumento(QStringLiteral("recibo"));
  FDanfe.ImprimirDANFEPDF();
  EXPECT_EQ(FDanfe.ArquivoPDF(), FPasta.path() + QStringLiteral("/recibo.pdf"));
}

// A PDF the disk cannot take (a file-size limit, no free block) leaves the
// file of that name as it was and says why; ArquivoPDF keeps its value.
TEST_F(ReciboTest, APdfTheDiskCannotTakeLeavesTheFileAsItWas) {
  carregar(QStringLiteral("nfce400.xml"));
  FDanfe.SetNomeDocumento(QStringLiteral("recibo"));
  const QString arquivo = FPasta.path() + QStringLiteral("/recibo.pdf");
  const auto verificar = [&](const QString& Motivo) {
    // The old bytes are written again before each attempt, so a partial write would show up as
    // changed content.
    WriteFileBytes(arquivo, "PDF anterior");
    const QString antes = FDanfe.ArquivoPDF();
    EXPECT_EQ(MessageOf([&] { FDanfe.ImprimirDANFEPDF(); }),
              QStringLiteral("Erro ao gerar PDF. Arquivo: %1 (%2)").arg(arquivo, Motivo));
    EXPECT_EQ(ReadFileBytes(arquivo), "PDF anterior");
    EXPECT_EQ(FDanfe.ArquivoPDF(), antes);
    // Only the old file may remain: no temporary or hidden file named after it.
    EXPECT_EQ(QDir(FPasta.path()).entryList({QStringLiteral("recibo*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("recibo.pdf")});
  };
  {
    SCOPED_TRACE("file-size limit");
    // Limits file size only inside this scope, to 1024 bytes, which is below the size of this PDF.
    const FileSizeLimit limite(1024);
    verificar(QStringLiteral("File too large"));
  }
  SCOPED_TRACE("disk with no free block");
  // A 64 KiB disk over the folder. Where it cannot be set up, the test is skipped rather than
  // failed.
  TinyDisk disco(FPasta.path(), 64 * 1024);
  if (!disco.Error().isEmpty())
    GTEST_SKIP() << disco.Error().toStdString();
  // The file gets its bytes before LeaveFree(0) takes the last free block.
  WriteFileBytes(arquivo, "PDF anterior");
  ASSERT_TRUE(disco.LeaveFree(0));
  verificar(QStringLiteral("No space left on device"));
}

TEST_F(ReciboTest, ErrorsLeaveNoPdfBehind) {
  // A printer with no component gives the same error for file and stream output.
  TVelNFeDANFCeRpt solto;
  solto.SetPathPDF(FPasta.path());
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  EXPECT_EQ(MessageOf([&] { solto.ImprimirDANFEPDF(); }), QStringLiteral("Componente VelNFe não atribuído"));
  EXPECT_EQ(MessageOf([&] { solto.ImprimirDANFEPDF(buffer); }), QStringLiteral("Componente VelNFe não atribuído"));

  // An empty list: the list's index error.
  FNFe.NotasFiscais()->Clear();
  // The component is attached but its list is empty.
  EXPECT_THAT([&] { FDanfe.ImprimirDANFEPDF(); }, kErroDaListaVazia);

  // A given invoice without stored QR text and no component to build it.
  TNFe n = notaBase();
  n.infNFeSupl.qrCode.clear();
  EXPECT_EQ(MessageOf([&] { solto.ImprimirDANFEPDF(&n); }), QStringLiteral("Componente VelNFe não atribuído"));
  EXPECT_EQ(MessageOf([&] { solto.ImprimirDANFEPDF(buffer, &n); }), QStringLiteral("Componente VelNFe não atribuído"));

  // None of the failures above left a file in the folder or bytes in the buffer.
  EXPECT_TRUE(QDir(FPasta.path()).entryList(QDir::Files).isEmpty());
  EXPECT_TRUE(buffer.data().isEmpty());
}

TEST_F(ReciboTest, PdfStreamNeedsNoGuiThread) {
  carregar(QStringLiteral("nfce400.xml"));
  QByteArray bytes;
  // The stream entry point is run on a plain thread, away from the GUI thread.
  std::thread outro([&] {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    FDanfe.ImprimirDANFEPDF(buffer);
    bytes = buffer.data();
  });
  outro.join();
  EXPECT_TRUE(PdfFile(bytes).Text().contains(QStringLiteral("DOCUMENTO AUXILIAR")));
}

// ---- Printing ----

class ReciboImpressoTest : public ReciboTest {
protected:
  // One print server for the whole suite, with a single queue named "recibos". It is deleted after
  // the suite's last test.
  static void SetUpTestSuite() { FCups = new PrivateCupsServer({{QStringLiteral("recibos"), false, true}}); }
  static void TearDownTestSuite() {
    delete FCups;
    FCups = nullptr;
  }
  void SetUp() override {
    ReciboTest::SetUp();
    // A server that failed to start shows its log instead of letting every test time out.
    ASSERT_TRUE(FCups->Pronto()) << FCups->Log().toStdString();
    // Jobs already on the server are recorded, so each test sees only its own jobs.
    FAntes = FCups->Trabalhos();
    carregar(QStringLiteral("nfce400.xml"));
    // No preview and a named queue, so printing goes straight to the server without any dialog.
    FDanfe.MostraPreview = false;
    FDanfe.Impressora = QStringLiteral("recibos");
  }
  // The jobs that arrived since FAntes was taken, once AEsperados of them
  // have arrived and the print server has no job left.
  QStringList novos(int AEsperados) const { return FCups->TrabalhosNovos(FAntes, AEsperados); }
  // Drops four characters at each end of the job's name and reads the rest as the job number.
  QByteArray titulo(const QString& AJob) const { return FCups->TituloDoTrabalho(AJob.mid(4).chopped(4).toInt()); }

  static PrivateCupsServer* FCups;
  QStringList FAntes;
};

PrivateCupsServer* ReciboImpressoTest::FCups = nullptr;

TEST_F(ReciboImpressoTest, ArrivesAsOneJobTitledByTheKey) {
  FDanfe.ImprimirDANFE();
  QStringList jobs = novos(1);
  ASSERT_EQ(jobs.size(), 1);
  // The job title is the key with "-nfe.xml", even though the job's content is a PDF.
  EXPECT_EQ(titulo(jobs[0]), QByteArray("35240612345678000195650010000004561123456780-nfe.xml"));
  const QByteArray bytes = FCups->BytesDoTrabalho(jobs[0].mid(4).chopped(4).toInt());
  EXPECT_TRUE(PdfFile(bytes).Text().contains(QStringLiteral("Padaria P&B Ltda")));

  // The cancellation print leaves Cancelada as the caller set it.
  FAntes = FCups->Trabalhos();
  FDanfe.ImprimirEVENTO();
  jobs = novos(1);
  ASSERT_EQ(jobs.size(), 1);
  EXPECT_EQ(titulo(jobs[0]), QByteArray("35240612345678000195650010000004561123456780-cancelado-nfe.xml"));
  const QString cancelamento = PdfFile(FCups->BytesDoTrabalho(jobs[0].mid(4).chopped(4).toInt())).Text();
  EXPECT_TRUE(cancelamento.contains(QStringLiteral("DOCUMENTO CANCELADO")));
  EXPECT_FALSE(cancelamento.contains(QStringLiteral("NFC-e CANCELADA")));
  // Printing the event receipt must not leave the flag set on the component.
  EXPECT_FALSE(FDanfe.Cancelada);
}

TEST_F(ReciboImpressoTest, CopiesStayOnTheEnginePrinter) {
  FDanfe.SetNumCopias(2);
  FDanfe.ImprimirDANFE();
  // The copies are set on the shared engine printer.
  EXPECT_EQ(VelReceiptEnginePrinter().Copies, 2);
  EXPECT_EQ(VelReceiptEnginePrinter().PrinterName, QStringLiteral("recibos"));
  FDanfe.SetNumCopias(0);
  // Zero copies leaves the engine's previous count, 2, in place.
  FDanfe.ImprimirDANFE();
  EXPECT_EQ(VelReceiptEnginePrinter().Copies, 2);
  EXPECT_EQ(novos(2).size(), 2);
  // The shared printer goes back to one copy, so later tests do not inherit 2.
  VelReceiptEnginePrinter().Copies = 1;
}

TEST_F(ReciboImpressoTest, ErrorsLeaveNoJob) {
  TVelNFeDANFCeRpt solto;
  solto.MostraPreview = false;
  solto.Impressora = QStringLiteral("recibos");
  EXPECT_EQ(MessageOf([&] { solto.ImprimirDANFE(); }), QStringLiteral("Componente VelNFe não atribuído"));
  FNFe.NotasFiscais()->Clear();
  EXPECT_THAT([&] { FDanfe.ImprimirDANFE(); }, kErroDaListaVazia);
  FDanfe.Impressora = QStringLiteral("inexistente");
  carregar(QStringLiteral("nfce400.xml"));
  // An unknown queue name is an error naming the queue.
  EXPECT_EQ(MessageOf([&] { FDanfe.ImprimirDANFE(); }), QStringLiteral("Impressora não encontrada [inexistente]"));
  // Clears the name the failed print may have left on the shared printer, so later tests start
  // without it.
  VelReceiptEnginePrinter().PrinterName.clear();
  // Zero expected: this only waits for the server to finish, then requires that no job arrived.
  EXPECT_TRUE(novos(0).isEmpty());
}

TEST_F(ReciboImpressoTest, WithoutPrinterNameThePrintDialogAsks) {
  FDanfe.Impressora.clear();
  VelReceiptEnginePrinter().PrinterName.clear();
  // Handles the next modal window: it must be the print dialog, and it is rejected, which is a
  // cancel.
  const auto resposta = WhenModal([](QWidget* ADialogo) {
    ASSERT_NE(qobject_cast<QPrintDialog*>(ADialogo), nullptr);
    static_cast<QDialog*>(ADialogo)->reject();
  });
  FDanfe.ImprimirDANFE();
  EXPECT_TRUE(novos(0).isEmpty());
}

TEST_F(ReciboImpressoTest, PreviewShowsTheReceipt) {
  FDanfe.MostraPreview = true;
  bool vista = false;
  const auto resposta = WhenModal([&](QWidget* AJanela) {
    // The preview must show widgets, not an empty window.
    vista = !AJanela->findChildren<QWidget*>().isEmpty();
    static_cast<QDialog*>(AJanela)->reject();
  });
  // Closing the preview without printing sends no job.
  FDanfe.ImprimirDANFE();
  EXPECT_TRUE(vista);
  EXPECT_TRUE(novos(0).isEmpty());
}

} // namespace
