#include "VelDANFCeRptFrA4.h"

#include "VelDFeUtil.h"
#include "VelNFe.h"
#include "VelNFeConfiguracoes.h"
#include "VelDANFCeRptFr.h"
#include "VelNFeNotasFiscais.h"
#include "VelReportPreview.h"
#include "VelUtilDateTime.h"
#include "VelUtilMath.h"
#include "VelUtilStrings.h"
#include "fisNFe.h"
#include "fisNFeR.h"
#include "receipt/VelReceiptWordBoxes.h"
#include "support/VelGuiTestSupport.h"
#include "support/VelPdfTools.h"
#include "support/VelPrivateCups.h"
#include "support/VelInvoiceTestSupport.h"
#include "support/VelFileSizeLimit.h"
#include "support/VelTestSupport.h"
#include "support/VelTinyDisk.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

void PrintTo(const QString& Texto, std::ostream* Saida) { *Saida << '"' << Texto.toStdString() << '"'; }

namespace {

// The program's folder (PDF folder, services table) of every test here.
const ::testing::Environment* const pastaDoPrograma =
    ::testing::AddGlobalTestEnvironment(new PastaDoProgramaTemporaria);

QString fixture(const QString& Relativo) {
  return QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + QStringLiteral("/../invoice/fixtures/") +
         Relativo;
}

const QString kChave = QStringLiteral("35240612345678000195650010000004569123456785");

// The screen density that the scale test expects, when set.
constexpr char kVariavelPPI[] = "VELORIM_TESTE_PPI";

Currency reais(double AValor) { return Currency::FromDouble(AValor); }

// A small production NFC-e, authorised, with one item, one cash payment
// and a named CPF recipient; the tests change what they look at.
TNFe notaPequena() {
  TNFe n;
  n.infNFe.ID = QStringLiteral("NFe") + kChave;
  n.infNFe.SetVersao(4.0);
  n.Ide.cUF = 35;
  n.Ide.modelo = 65;
  n.Ide.serie = 1;
  n.Ide.nNF = 1234;
  n.Ide.dEmi = EncodeDateTime(2024, 6, 10, 14, 30, 5);
  n.Ide.tpAmb = taProducao;
  n.Ide.tpEmis = teNormal;
  n.Emit.CNPJCPF = QStringLiteral("12345678000195");
  n.Emit.xNome = QStringLiteral("Padaria Exemplo Ltda");
  n.Emit.xFant = QStringLiteral("Padaria do Bairro");
  n.Emit.IE = QStringLiteral("111222333444");
  n.Emit.EnderEmit.xLgr = QStringLiteral("Rua das Flores");
  n.Emit.EnderEmit.nro = QStringLiteral("10");
  n.Emit.EnderEmit.xBairro = QStringLiteral("Centro");
  n.Emit.EnderEmit.xMun = QStringLiteral("Sao Paulo");
  n.Emit.EnderEmit.UF = QStringLiteral("SP");
  n.Emit.EnderEmit.CEP = 1310100;
  n.Emit.EnderEmit.fone = QStringLiteral("1133334444");
  n.Dest.CNPJCPF = QStringLiteral("12345678909");
  n.Dest.xNome = QStringLiteral("Maria Cliente");
  n.Dest.EnderDest.xLgr = QStringLiteral("Av. Brasil");
  n.Dest.EnderDest.nro = QStringLiteral("500");
  n.Dest.EnderDest.xBairro = QStringLiteral("Jardim");
  n.Dest.EnderDest.xMun = QStringLiteral("Campinas");
  TDetCollectionItem* item = n.Det.New();
  item->Prod.nItem = 1;
  item->Prod.cProd = QStringLiteral("P001");
  item->Prod.xProd = QStringLiteral("Pao frances");
  item->Prod.uCom = QStringLiteral("UN");
  item->Prod.qCom = reais(2);
  item->Prod.vUnCom = 5;
  item->Prod.vProd = reais(10);
  n.Total.ICMSTot.vProd = reais(10);
  n.Total.ICMSTot.vNF = reais(10);
  TpagCollectionItem* pag = n.pag.New();
  pag->tPag = fpDinheiro;
  pag->vPag = reais(10);
  n.infNFeSupl.qrCode = QStringLiteral("https://exemplo.fazenda.sp.gov.br/qrcode?p=") + kChave + QStringLiteral("|2|1|1|ABC");
  n.infNFeSupl.urlChave = QStringLiteral("https://exemplo.fazenda.sp.gov.br/consulta");
  n.procNFe.cStat = 100;
  n.procNFe.nProt = QStringLiteral("135240000012345");
  n.procNFe.dhRecbto = EncodeDateTime(2024, 6, 10, 14, 31, 0);
  n.signature.DigestValue = QStringLiteral("q1w2e3r4t5y6u7i8o9p0asdfghj=");
  return n;
}

// The receipt of a model as PDF bytes, written to a stream.
QByteArray pdfDe(TVelNFeDANFCeRptA4& A4, const TNFe& ANota) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  A4.ImprimirDANFEPDF(buffer, &ANota);
  return bytes;
}

// Whether the texts come in this order in the document's text.
::testing::AssertionResult emOrdem(const QString& ATexto, const QStringList& AEsperados) {
  qsizetype de = 0;
  for (const QString& esperado : AEsperados) {
    const qsizetype em = ATexto.indexOf(esperado, de);
    if (em < 0)
      return ::testing::AssertionFailure() << "\"" << esperado.toStdString() << "\" missing after position " << de
                                           << " in:\n"
                                           << ATexto.toStdString();
    de = em + esperado.size();
  }
  return ::testing::AssertionSuccess();
}

// The page's text with the runs of blanks of the layout folded to one.
QString textoCorrido(const PdfFile& APdf, int APagina = 0) {
  return APdf.Lines(APagina).join(u'\n').replace(QRegularExpression(QStringLiteral(" {2,}")), QStringLiteral(" "));
}

// The QR codes that zbarimg finds on page APagina rendered by pdftoppm, as
// raw bytes (the byte-order mark kept).
QByteArray qrDaPagina(const PdfFile& APdf, int APagina = 1) {
  const QString prefixo = APdf.Dir() + QStringLiteral("/pagina");
  const QByteArray ppm = RunTool(QStringLiteral("pdftoppm"),
                                 {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                  QStringLiteral("-singlefile"), QStringLiteral("-f"), QString::number(APagina),
                                  QStringLiteral("-l"), QString::number(APagina), APdf.Name(), prefixo});
  if (ppm.startsWith("<failed"))
    return ppm;
  QByteArray lido = RunTool(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), QStringLiteral("-Sdisable"),
                                                        QStringLiteral("-Sqrcode.enable"), QStringLiteral("-Sbinary"),
                                                        prefixo + QStringLiteral(".png")});
  if (lido.endsWith('\n'))
    lido.chop(1);
  return lido;
}

QByteArray comBOM(const QString& ATexto) { return QByteArray("\xEF\xBB\xBF") + ATexto.toUtf8(); }

// ---- The published invoices ----

// Each published NFC-e on an A4 page: the fixed texts and its values in
// band order, the fiscal title its environment and emission call for, and
// its stored QR text in the code.
struct TPublicada {
  const char* Arquivo;
  const char* TituloFiscal;
  bool SemProtocolo;  // normal emission never sent: the key is replaced
};

void PrintTo(const TPublicada& ACaso, std::ostream* Saida) { *Saida << ACaso.Arquivo; }

class VelDANFCeRptFrA4Publicada : public ::testing::TestWithParam<TPublicada> {};

INSTANTIATE_TEST_SUITE_P(
    Fixtures, VelDANFCeRptFrA4Publicada,
    ::testing::Values(TPublicada{"nfce/NFCeHom2.xml", "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL", false},
                      TPublicada{"nfce/NFCeProd1.xml", "ÁREA DE MENSAGEM FISCAL", false},
                      TPublicada{"nfce/NFCeProd2.xml", "ÁREA DE MENSAGEM FISCAL", false},
                      TPublicada{"nfce/nfce111.xml", "EMITIDA EM CONTINGÊNCIA", false},
                      TPublicada{"nfce/nfce112.xml", "EMITIDA EM CONTINGÊNCIA", false},
                      TPublicada{"nfce/nfce_mod65.xml", "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL", false},
                      TPublicada{"nfce400.xml", "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL", true},
                      TPublicada{"itens400.xml", "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL", true}));

TEST_P(VelDANFCeRptFrA4Publicada, ImprimeEmA4ComOQRCodeGuardado) {
  const TPublicada& caso = GetParam();
  const QString homologacao = QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL");
  TVelNFe nfe;
  ASSERT_TRUE(nfe.NotasFiscais()->LoadFromFile(fixture(QLatin1String(caso.Arquivo))));
  TVelNFeDANFCeRptA4 a4;
  a4.SetVelNFe(&nfe);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  a4.ImprimirDANFEPDF(buffer);
  const TNFe& nota = nfe.NotasFiscais()->Items(0)->NFe();
  ASSERT_EQ(a4.NFeAtual(), &nota);

  const PdfFile pdf(bytes);
  EXPECT_TRUE(pdf.Info(QStringLiteral("Page size")).contains(QLatin1String("(A4)")))
      << pdf.Info(QStringLiteral("Page size")).toStdString();
  EXPECT_EQ(pdf.Info(QStringLiteral("Title")), KeepDigits(nota.infNFe.ID) + QStringLiteral("-nfe.xml"));
  const QString texto = textoCorrido(pdf);
  EXPECT_TRUE(emOrdem(
      texto, {QStringLiteral("DANFE NFC-e - Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica"),
              QStringLiteral("Não permite aproveitamento de crédito de ICMS"),
              QStringLiteral("Produto Descrição do Produto Quantidade Vlr.Unitário"),
              QStringLiteral("Quantidade Total de Itens: ") + QString::number(nota.Det.Count()),
              QStringLiteral("VALOR TOTAL : R$ ") +
                  FormatDecimalComma(nota.Total.ICMSTot.vNF.ToDouble(), QStringLiteral(",0.00")),
              QStringLiteral("Forma de Pagamento Valor Pago"), QString::fromUtf8(caso.TituloFiscal),
              QStringLiteral("Número ") + FormatDecimalComma(nota.Ide.nNF, QStringLiteral(",0")),
              QStringLiteral("CHAVE DE ACESSO"),
              caso.SemProtocolo ? QStringLiteral("NFC-E NÃO ENVIADA PARA SEFAZ")
                                : ChaveAcessoEmBlocos(KeepDigits(nota.infNFe.ID)),
              QStringLiteral("CONSUMIDOR"), QStringLiteral("Consulta via leitor de QR Code"),
              QStringLiteral("Protocolo de Autorização:"), QStringLiteral("Projeto Velorim")}));
  EXPECT_EQ(texto.contains(homologacao), nota.Ide.tpAmb == taHomologacao);
  const int paginas = pdf.Info(QStringLiteral("Pages")).toInt();
  // An invoice without a stored text (the NF-e of itens400.xml) gets the
  // one the invoice component builds, whose parts another test checks.
  const QString qr = nota.infNFeSupl.qrCode.trimmed().isEmpty() ? a4.TextoQRCode() : nota.infNFeSupl.qrCode;
  EXPECT_TRUE(qr.startsWith(QLatin1String("http"))) << qr.toStdString();
  EXPECT_EQ(qrDaPagina(pdf, paginas), comBOM(qr));
}

// Without a stored QR text the code is the one built from the services
// table, the token and the security code (computed apart from this system,
// see the fixture's README).
TEST(VelDANFCeRptFrA4Publicadas, SemQRCodeGuardadoOMontaPelaTabelaDeServicos) {
  FusoPorUF fuso;
  TVelNFe nfe;
  TGeralConfNFe& geral = nfe.Configuracoes()->Geral();
  geral.SetIdCSC(QStringLiteral("1"));
  geral.SetCSC(QStringLiteral("VELORIMTESTE0000CSC0HOMOLOG0000001"));
  geral.SetVersaoQRCode(veqr200);
  ASSERT_TRUE(nfe.NotasFiscais()->LoadFromFile(fixture(QStringLiteral("qrcode/nfce_contingencia_sp.xml"))));
  ASSERT_TRUE(nfe.NotasFiscais()->Items(0)->NFe().infNFeSupl.qrCode.isEmpty());
  TVelNFeDANFCeRptA4 a4;
  a4.SetVelNFe(&nfe);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  a4.ImprimirDANFEPDF(buffer);
  const PdfFile pdf(bytes);
  EXPECT_EQ(qrDaPagina(pdf), comBOM(QStringLiteral("https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p="
                                                   "35240612345678000195650010000004569123456785|2|2|10|1234.50|"
                                                   "713177326533723474357936753769386f3970306173646667686a3d|1|"
                                                   "CFEEC585AA9906771DC02BD4BE483F83C86D6700")));
  EXPECT_TRUE(emOrdem(textoCorrido(pdf),
                      {QStringLiteral("EMITIDA EM CONTINGÊNCIA - AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL"),
                       QStringLiteral("Consulte pela Chave de Acesso em https://www.homologacao.nfce.fazenda.sp.gov.br"),
                       QStringLiteral("CNPJ/CPF/ID Estrangeiro -123.456.789-09")}));
}

// ---- Models made for the edge cases ----

class VelDANFCeRptFrA4Modelos : public ::testing::Test {
protected:
  void SetUp() override { FA4.MostraPreview = false; }

  QString texto(const TNFe& ANota) { return textoCorrido(PdfFile(pdfDe(FA4, ANota))); }

  TVelNFeDANFCeRptA4 FA4;
};

TEST_F(VelDANFCeRptFrA4Modelos, BandasNaOrdemComOsValoresDaNota) {
  TNFe nota = notaPequena();
  nota.Det.Items(0)->infAdProd = QStringLiteral("lote 7;validade 12/2024");
  const PdfFile pdf(pdfDe(FA4, nota));
  EXPECT_EQ(pdf.Info(QStringLiteral("Pages")), QStringLiteral("1"));
  EXPECT_TRUE(emOrdem(
      textoCorrido(pdf),
      {QStringLiteral("RECEBEMOS DE Padaria Exemplo Ltda OS PRODUTOS / SERVIÇOS CONSTANTES DA NOTA FISCAL INDICADO AO LADO"),
       QStringLiteral("EMISSÃO: 10/06/2024 - DEST. / REM.: Maria Cliente - VALOR TOTAL: R$ 10,00"),
       QStringLiteral("NFC-e"), QStringLiteral("DATA DE RECEBIMENTO"),
       QStringLiteral("IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR"), QStringLiteral("Nº 1.234"),
       QStringLiteral("Série 001"), QStringLiteral("Padaria Exemplo Ltda"), QStringLiteral("CNPJ: 12.345.678/0001-95"),
       QStringLiteral("Inscrição Estadual: 111222333444"),
       // The postcode lost its leading zero as a number and gets it back.
       QStringLiteral("Rua das Flores, 10 - Centro - Sao Paulo - SP - 01310-100 - TEL: (11)3333-4444"),
       QStringLiteral("Produto Descrição do Produto Quantidade Vlr.Unitário Desconto Acrésc/Frete Valor Total"),
       QStringLiteral("P001 Pao frances - lote 7 2,00 UN R$ 5,00 0,00 0,00 R$ 10,00"),
       QStringLiteral("validade 12/2024"), QStringLiteral("Quantidade Total de Itens: 1"),
       QStringLiteral("Subtotal : R$ 10,00"), QStringLiteral("VALOR TOTAL : R$ 10,00"),
       QStringLiteral("Forma de Pagamento Valor Pago"), QStringLiteral("Dinheiro R$ 10,00"),
       QStringLiteral("ÁREA DE MENSAGEM FISCAL"),
       QStringLiteral("Número 1.234 Série 001 Emissão 10/06/2024 14:30:05"),
       QStringLiteral("Consulte pela Chave de Acesso em https://exemplo.fazenda.sp.gov.br/consulta"),
       QStringLiteral("CHAVE DE ACESSO"), QStringLiteral("3524 0612 3456 7800 0195 6500 1000 0004 5691 2345 6785"),
       QStringLiteral("CONSUMIDOR"), QStringLiteral("CNPJ/CPF/ID Estrangeiro -123.456.789-09 Maria Cliente"),
       QStringLiteral("Av. Brasil 500 Jardim Campinas"), QStringLiteral("Consulta via leitor de QR Code"),
       QStringLiteral("Protocolo de Autorização: 135240000012345 10/06/2024 14:31:00"),
       QStringLiteral("Projeto Velorim")}));
  // The stored QR text is printed as it stands.
  EXPECT_EQ(qrDaPagina(pdf), comBOM(nota.infNFeSupl.qrCode));
}

// A recipient without a name: no stub and no cut line; with a name, the
// stub prints on page 1 only, while the column titles repeat on each page.
TEST_F(VelDANFCeRptFrA4Modelos, CanhotoSoNaPrimeiraPaginaEComDestinatarioNomeado) {
  TNFe nota = notaPequena();
  for (int i = 2; i <= 80; ++i) {
    TDetCollectionItem* item = nota.Det.New();
    item->Prod.cProd = QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'));
    item->Prod.xProd = QStringLiteral("Produto numero %1").arg(i);
    item->Prod.uCom = QStringLiteral("UN");
    item->Prod.qCom = reais(1);
    item->Prod.vUnCom = 1;
    item->Prod.vProd = reais(1);
  }
  const PdfFile pdf(pdfDe(FA4, nota));
  ASSERT_EQ(pdf.Info(QStringLiteral("Pages")), QStringLiteral("2"));
  const QString pagina1 = textoCorrido(pdf, 1);
  const QString pagina2 = textoCorrido(pdf, 2);
  EXPECT_TRUE(emOrdem(pagina1, {QStringLiteral("RECEBEMOS DE"), QStringLiteral("DANFE NFC-e"),
                                QStringLiteral("Produto Descrição do Produto")}));
  EXPECT_FALSE(pagina2.contains(QLatin1String("RECEBEMOS DE")));
  EXPECT_TRUE(emOrdem(pagina2, {QStringLiteral("Produto Descrição do Produto"), QStringLiteral("P080 Produto numero 80"),
                                QStringLiteral("Quantidade Total de Itens: 80")}));
  EXPECT_FALSE(pagina2.contains(QLatin1String("DANFE NFC-e")));

  nota.Dest.xNome = QStringLiteral("   ");
  const PdfFile semNome(pdfDe(FA4, nota));
  EXPECT_FALSE(textoCorrido(semNome).contains(QLatin1String("RECEBEMOS DE")));
  EXPECT_FALSE(textoCorrido(semNome).contains(QLatin1String("DATA DE RECEBIMENTO")));
  // The page starts with the issuer: no cut line above it either. Its
  // first line of text is the issuer's name.
  EXPECT_EQ(semNome.Lines(1).value(0), QStringLiteral("Padaria Exemplo Ltda"));
}

// The item count, as every number of the page with ",0", takes the
// system's separators.
TEST_F(VelDANFCeRptFrA4Modelos, ContagemDeItensNosSeparadoresDoSistema) {
  TNFe nota = notaPequena();
  for (int i = 2; i <= 1000; ++i)
    *nota.Det.New() = *nota.Det.Items(0);
  TFormatSettings formato;
  formato.ThousandSeparator = u',';
  formato.DecimalSeparator = u'.';
  SetFormatSettings(formato);
  const PdfFile pdf(pdfDe(FA4, nota));
  SetFormatSettings(TFormatSettings());
  const QString ultima = textoCorrido(pdf, pdf.Info(QStringLiteral("Pages")).toInt());
  EXPECT_TRUE(emOrdem(ultima, {QStringLiteral("Quantidade Total de Itens: 1,000"),
                               QStringLiteral("Número 1,234 Série 001")}));
}

// The tax heading and detail rows for each way of printing the taxes.
TEST_F(VelDANFCeRptFrA4Modelos, FrasesDosTributos) {
  struct Caso {
    TfisTributos Modo;
    double Federal, Estadual, Municipal;
    QStringList Presentes;
    QStringList Ausentes;
  };
  const std::vector<Caso> casos = {
      {trbNormal, 1, 0, 0, {QStringLiteral("Tributos aproxidamente R$: 1,00 Federal e\n")}, {QStringLiteral("Tributos Federais")}},
      // Exact amounts: halves of a cent round up.
      {trbNormal, 1.005, 0, 0, {QStringLiteral("Tributos aproxidamente R$: 1,01 Federal e\n")}, {}},
      {trbNormal, 1, 2, 0, {QStringLiteral("Tributos aproxidamente R$: 1,00 Federal e 2,00 Estadual\n")}, {}},
      {trbNormal, 1, 2, 3, {QStringLiteral("Tributos aproxidamente R$: 1,00 Federal, 2,00 Estadual e 3,00 municipal")}, {}},
      {trbNormal, 0, 0, 0, {}, {QStringLiteral("Tributos aproxidamente")}},
      {trbSeparadamente, 1, 2, 3,
       {QStringLiteral("Você pagou aproximadamente :"), QStringLiteral("Tributos Federais : R$ 1,00"),
        QStringLiteral("Tributos Estaduais : R$ 2,00"), QStringLiteral("Tributos Municipais : R$ 3,00"),
        QStringLiteral("pelos produtos/serviços : R$ 4,00")},
       {QStringLiteral("Tributos aproxidamente")}},
      {trbSeparadamente, 1, 0, 2, {QStringLiteral("pelos serviços : R$ 7,00")}, {}},
      {trbSeparadamente, 1, 2, 0, {QStringLiteral("pelos produtos : R$ 7,00")}, {}},
      {trbSeparadamente, 1.005, 0, 0,
       {QStringLiteral("Tributos Federais : R$ 1,01"), QStringLiteral("pelos produtos/serviços : R$ 9,00")}, {}},
      {trbSeparadamente, 0, 0, 0, {QStringLiteral("pelos produtos/serviços : R$ 10,00")}, {}},
      {trbNenhum, 1, 2, 3, {}, {QStringLiteral("Tributos aproxidamente"), QStringLiteral("Você pagou"),
                                QStringLiteral("Tributos Federais")}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(::testing::Message() << caso.Modo << " " << caso.Federal << " " << caso.Estadual << " "
                                      << caso.Municipal);
    FA4.ImprimeTributos = caso.Modo;
    FA4.vTribFed = reais(caso.Federal);
    FA4.vTribEst = reais(caso.Estadual);
    FA4.vTribMun = reais(caso.Municipal);
    const QString t = texto(notaPequena());
    for (const QString& presente : caso.Presentes)
      EXPECT_TRUE(t.contains(presente)) << presente.toStdString() << "\n" << t.toStdString();
    for (const QString& ausente : caso.Ausentes)
      EXPECT_FALSE(t.contains(ausente)) << ausente.toStdString();
  }
}

// The total-tax line and the source of the estimate.
TEST_F(VelDANFCeRptFrA4Modelos, FonteDosTributos) {
  TNFe nota = notaPequena();
  nota.Total.ICMSTot.vTotTrib = reais(3.45);
  FA4.FonteTributos = QStringLiteral("IBPT");
  FA4.ChaveTributos = QStringLiteral("ABC123");
  EXPECT_TRUE(texto(nota).contains(
      QStringLiteral("Informação dos Tributos Totais (Lei Federal 12.741/2012 ) R$ 3,45Fonte : IBPT ABC123")));
  nota.Total.ICMSTot.vTotTrib = Currency();
  FA4.FonteTributos = QStringLiteral("  ");
  const QString semNada = texto(nota);
  EXPECT_FALSE(semNada.contains(QLatin1String("Informação dos Tributos")));
  EXPECT_FALSE(semNada.contains(QLatin1String("Fonte :")));
}

// Totals: discount, other charges (opened by freight too) and freight.
TEST_F(VelDANFCeRptFrA4Modelos, LinhasDosTotais) {
  TNFe nota = notaPequena();
  nota.Total.ICMSTot.vFrete = reais(5);
  nota.Total.ICMSTot.vNF = reais(15);
  const QString soFrete = texto(nota);
  EXPECT_TRUE(emOrdem(soFrete, {QStringLiteral("Subtotal : R$ 10,00"), QStringLiteral("Valor Acréscimo : R$ 0,00"),
                                QStringLiteral("Valor Frete : R$ 5,00"), QStringLiteral("VALOR TOTAL : R$ 15,00")}));
  EXPECT_FALSE(soFrete.contains(QLatin1String("Valor Desconto")));

  nota.Total.ICMSTot.vFrete = Currency();
  nota.Total.ICMSTot.vDesc = reais(1.5);
  nota.Total.ICMSTot.vOutro = reais(2);
  nota.Total.ICMSTot.vSeg = reais(0.25);
  nota.Total.ICMSTot.vProd = reais(1234.5);
  const QString outros = texto(nota);
  EXPECT_TRUE(emOrdem(outros, {QStringLiteral("Subtotal : R$ 1.234,50"), QStringLiteral("Valor Desconto : R$ 1,50"),
                               QStringLiteral("Valor Acréscimo : R$ 2,25")}));
  EXPECT_FALSE(outros.contains(QLatin1String("Valor Frete")));
}

// Item columns: discount and other charges only with ImprimeDescAcrescItem.
TEST_F(VelDANFCeRptFrA4Modelos, ColunasDeDescontoEAcrescimo) {
  TNFe nota = notaPequena();
  TProd& prod = nota.Det.Items(0)->Prod;
  prod.vDesc = reais(0.5);
  prod.vFrete = reais(1);
  prod.vSeg = reais(0.25);
  prod.vOutro = reais(0.25);
  prod.qCom = reais(1234.5);
  prod.vUnCom = 0.125;
  EXPECT_TRUE(texto(nota).contains(QStringLiteral(
      "Produto Descrição do Produto Quantidade Vlr.Unitário Desconto Acrésc/Frete Valor Total\n"
      "P001 Pao frances 1.234,50 UN R$ 0,13 0,50 1,50 R$ 10,00")));
  FA4.ImprimeDescAcrescItem = false;
  EXPECT_TRUE(texto(nota).contains(QStringLiteral(
      "Produto Descrição do Produto Quantidade Vlr.Unitário Valor Total\n"
      "P001 Pao frances 1.234,50 UN R$ 0,13 R$ 10,00")));
}

// Payments with their descriptions and the change, the invoice's first.
TEST_F(VelDANFCeRptFrA4Modelos, PagamentosETroco) {
  TNFe nota = notaPequena();
  TpagCollectionItem* outro = nota.pag.New();
  outro->tPag = fpOutro;
  outro->xPag = QStringLiteral("Vale da casa");
  outro->vPag = reais(2.5);
  TpagCollectionItem* cartao = nota.pag.New();
  cartao->tPag = fpCartaoCredito;
  cartao->vPag = reais(1000);
  FA4.vTroco = reais(1.005);
  nota.pag.vTroco = reais(2.5);
  EXPECT_TRUE(emOrdem(texto(nota), {QStringLiteral("Forma de Pagamento Valor Pago"), QStringLiteral("Dinheiro R$ 10,00"),
                                    QStringLiteral("Vale da casa R$ 2,50"),
                                    QStringLiteral("Cartão de Crédito R$ 1.000,00"),
                                    QStringLiteral("Troco : R$ 2,50"), QStringLiteral("ÁREA DE MENSAGEM FISCAL")}));
  nota.pag.vTroco = Currency();
  EXPECT_TRUE(texto(nota).contains(QStringLiteral("Troco : R$ 1,01")));
  FA4.vTroco = Currency();
  EXPECT_FALSE(texto(nota).contains(QLatin1String("Troco")));
}

// The fiscal title for each environment and emission, and the marks of the
// fiscal area.
TEST_F(VelDANFCeRptFrA4Modelos, AreaFiscal) {
  struct Caso {
    TfisTipoAmbiente Ambiente;
    TfisTipoEmissao Emissao;
    const char* Titulo;
  };
  const std::vector<Caso> casos = {
      {taHomologacao, teOffLine, "EMITIDA EM CONTINGÊNCIA - AMBIENTE DE HOMOLOGAÇÃO -  SEM VALOR FISCAL"},
      {taHomologacao, teNormal, "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL"},
      {taProducao, teOffLine, "EMITIDA EM CONTINGÊNCIA"},
      {taProducao, teNormal, "ÁREA DE MENSAGEM FISCAL"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.Titulo);
    TNFe nota = notaPequena();
    nota.Ide.tpAmb = caso.Ambiente;
    nota.Ide.tpEmis = caso.Emissao;
    // The text read back folds runs of blanks (the first title has two
    // before "SEM").
    const QString titulo = QString::fromUtf8(caso.Titulo).replace(QStringLiteral("  "), QStringLiteral(" "));
    EXPECT_TRUE(emOrdem(texto(nota), {QStringLiteral("Forma de Pagamento"), titulo, QStringLiteral("Número 1.234")}));
  }

  TNFe nota = notaPequena();
  nota.procNFe.cStat = 0;
  nota.procNFe.xMsg = QStringLiteral("Mensagem da SEFAZ ao contribuinte");
  FA4.Cancelada = true;
  EXPECT_TRUE(emOrdem(texto(nota), {QStringLiteral("CHAVE DE ACESSO"), QStringLiteral("NFC-E NÃO ENVIADA PARA SEFAZ"),
                                    QStringLiteral("NF-e CANCELADA"),
                                    QStringLiteral("Mensagem da SEFAZ ao contribuinte"), QStringLiteral("CONSUMIDOR")}));
  EXPECT_EQ(FA4.TituloDoTrabalho(), kChave + QStringLiteral("-cancelado-nfe.xml"));
  FA4.Cancelada = false;
  EXPECT_FALSE(texto(nota).contains(QLatin1String("CANCELADA")));
}

TEST_F(VelDANFCeRptFrA4Modelos, Consumidor) {
  struct Caso {
    const char* Documento;
    const char* IdEstrangeiro;
    const char* Linha;
  };
  const std::vector<Caso> casos = {
      {"", "", "CONSUMIDOR NÃO IDENTIFICADO"},
      {" 12345678909 ", "", "CNPJ/CPF/ID Estrangeiro -123.456.789-09 Maria Cliente"},
      {"12345678000195", "", "CNPJ/CPF/ID Estrangeiro -12.345.678/0001-95 Maria Cliente"},
      {"", "AB1234567", "CNPJ/CPF/ID Estrangeiro -AB1234567 Maria Cliente"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.Linha);
    TNFe nota = notaPequena();
    nota.Dest.CNPJCPF = QString::fromUtf8(caso.Documento);
    nota.Dest.idEstrangeiro = QString::fromUtf8(caso.IdEstrangeiro);
    EXPECT_TRUE(emOrdem(texto(nota), {QStringLiteral("CONSUMIDOR\n") + QString::fromUtf8(caso.Linha),
                                      QStringLiteral("Av. Brasil 500 Jardim Campinas")}));
  }
}

// The taxpayer area prints only with a complementary text; observations
// first, with ImprimeInfContr.
TEST_F(VelDANFCeRptFrA4Modelos, AreaDoContribuinte) {
  TNFe nota = notaPequena();
  TobsContCollectionItem* obs = nota.InfAdic.obsCont.New();
  obs->xCampo = QStringLiteral("Vendedor");
  obs->xTexto = QStringLiteral("Ana;caixa 2");
  EXPECT_FALSE(texto(nota).contains(QLatin1String("ÁREA DE MENSAGEM DE INTERESSE DO CONTRIBUINTE")));
  nota.InfAdic.infCpl = QStringLiteral("Obrigado;Volte sempre");
  EXPECT_TRUE(emOrdem(texto(nota), {QStringLiteral("ÁREA DE MENSAGEM DE INTERESSE DO CONTRIBUINTE\n"
                                                   "Vendedor: Ana\ncaixa 2\nObrigado\nVolte sempre\n"),
                                    QStringLiteral("ÁREA DE MENSAGEM FISCAL")}));
  FA4.ImprimeInfContr = false;
  EXPECT_TRUE(texto(nota).contains(QStringLiteral("ÁREA DE MENSAGEM DE INTERESSE DO CONTRIBUINTE\nObrigado\n")));
}

// Issuer options: the trade name with ImprimeNomeFantasia, the registrations
// only when given; the system name of the footer.
TEST_F(VelDANFCeRptFrA4Modelos, EmitenteERodape) {
  TNFe nota = notaPequena();
  nota.Emit.IM = QStringLiteral("98765");
  nota.Emit.IE = QStringLiteral(" ");
  nota.Emit.EnderEmit.CEP = 12345;
  FA4.ImprimeNomeFantasia = true;
  FA4.Sistema = QStringLiteral("Sistema da Loja");
  const QString t = texto(nota);
  EXPECT_TRUE(emOrdem(t, {QStringLiteral("Padaria do Bairro\nPadaria Exemplo Ltda\nCNPJ: 12.345.678/0001-95\n"
                                         "Inscrição Municipal: 98765\nRua das Flores"),
                          // Eight digits with the leading zeros, cut five-dash-three.
                          QStringLiteral("SP - 00012-345 - TEL"),
                          QStringLiteral("Sistema da Loja")}));
  EXPECT_FALSE(t.contains(QLatin1String("Inscrição Estadual")));
  EXPECT_FALSE(t.contains(QLatin1String("Projeto Velorim")));
  FA4.ImprimeNomeFantasia = false;
  FA4.Sistema = QStringLiteral("  ");
  const QString padrao = texto(nota);
  EXPECT_FALSE(padrao.contains(QLatin1String("Padaria do Bairro")));
  EXPECT_TRUE(padrao.contains(QLatin1String("Projeto Velorim")));
}

// ---- Texts of the invoice in boxes of fixed width ----

// The stub's first line of the published nfce111.xml (a long issuer name)
// is wider than its box at the design's size: it shrinks until its last
// word ends inside the box. A line that fits keeps the design's size, that
// of the stub's other captions.
TEST_F(VelDANFCeRptFrA4Modelos, PrimeiraLinhaDoCanhotoCabeNaSuaCaixa) {
  TVelNFe nfe;
  ASSERT_TRUE(nfe.NotasFiscais()->LoadFromFile(fixture(QStringLiteral("nfce/nfce111.xml"))));
  const PdfFile publicada(pdfDe(FA4, nfe.NotasFiscais()->Items(0)->NFe()));
  EXPECT_TRUE(PalavrasNasCaixas(publicada, QStringLiteral("RECEBEMOS"), FA4.MargemEsquerda, {{0, 602}, {602, 718}}));
  EXPECT_TRUE(textoCorrido(publicada).contains(
      QStringLiteral("RECEBEMOS DE ANA F. ZCHROTKE MARTIN SORVETERIA OS PRODUTOS / SERVIÇOS CONSTANTES DA NOTA "
                     "FISCAL INDICADO AO LADO")));

  const auto altura = [](const PdfFile& APdf, const QString& APalavra) {
    const PdfFile::Word w = APdf.Find(APalavra);
    return w.yMax - w.yMin;
  };
  const QString outraLegenda = QStringLiteral("ASSINATURA");
  EXPECT_LT(altura(publicada, QStringLiteral("RECEBEMOS")), altura(publicada, outraLegenda) - 0.5);
  const PdfFile curta(pdfDe(FA4, notaPequena()));
  EXPECT_NEAR(altura(curta, QStringLiteral("RECEBEMOS")), altura(curta, outraLegenda), 0.01);
}

// Long names, codes, quantities, amounts and payment descriptions (as long
// as the invoice's layout lets them be) keep every word inside the boxes of
// their line: names and codes break into lines, quantities and amounts
// shrink, a payment description takes the room on its left.
TEST_F(VelDANFCeRptFrA4Modelos, TextosLongosCabemNasSuasCaixas) {
  struct Caso {
    const char* Texto;
    std::function<void(TNFe&)> Mudar;
    QString Ancora;
    TCaixas Caixas;
  };
  const QString nome = QStringLiteral("SUPERMERCADOS E PANIFICADORA MODELO COMERCIO DE ALIMENTOS LT");
  const TCaixas itens{{0, 106}, {112, 314}, {320, 411}, {417, 489}, {497, 560}, {569, 639}, {648, 718}};
  const std::vector<Caso> casos = {
      {"recipient in the stub", [&](TNFe& n) { n.Dest.xNome = nome; }, QStringLiteral("REM.:"),
       {{0, 602}, {602, 718}}},
      {"trade name",
       [&](TNFe& n) {
         n.Emit.xFant = nome;
         n.Dest.xNome.clear();
       },
       QStringLiteral("SUPERMERCADOS"), {{80, 716}}},
      // Wide capitals: the widest a legal name of 60 characters gets.
      {"legal name",
       [](TNFe& n) {
         n.Emit.xNome = QStringLiteral("WMWMWMWMWM ").repeated(6).trimmed();
         n.Dest.xNome.clear();
       },
       QStringLiteral("WMWMWMWMWM"), {{80, 716}}},
      {"item code", [](TNFe& n) { n.Det.Items(0)->Prod.cProd = QStringLiteral("78912345678901234567"); },
       QStringLiteral("frances"), itens},
      {"item quantity and amounts",
       [](TNFe& n) {
         TProd& p = n.Det.Items(0)->Prod;
         p.qCom = reais(12345.6789);
         p.uCom = QStringLiteral("UNIDAD");
         p.vUnCom = 123456.78;
         p.vDesc = reais(12345.67);
         p.vFrete = reais(12345.67);
         p.vProd = reais(199999.99);
       },
       QStringLiteral("frances"), itens},
      {"payment description",
       [](TNFe& n) {
         TpagCollectionItem* pag = n.pag.New();
         pag->tPag = fpOutro;
         pag->xPag = QStringLiteral("Vale presente da loja parceira resgatado no balcao de trocas");
         pag->vPag = reais(1);
       },
       QStringLiteral("presente"), {{0, 555}, {559, 714}}},
  };
  FA4.ImprimeNomeFantasia = true;
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.Texto);
    TNFe nota = notaPequena();
    caso.Mudar(nota);
    EXPECT_TRUE(PalavrasNasCaixas(PdfFile(pdfDe(FA4, nota)), caso.Ancora, FA4.MargemEsquerda, caso.Caixas));
  }
}

// The summary entry point prints the same page.
TEST_F(VelDANFCeRptFrA4Modelos, ResumidoImprimeAMesmaPagina) {
  const TNFe nota = notaPequena();
  QByteArray resumido;
  QBuffer buffer(&resumido);
  buffer.open(QIODevice::WriteOnly);
  FA4.ImprimirDANFEResumidoPDF(buffer, &nota);
  EXPECT_EQ(PdfFile(resumido).Text(), PdfFile(pdfDe(FA4, nota)).Text());
}

// AlterarEscalaPadrao scales the whole layout by NovaEscala over the
// screen's pixels per inch: texts half as high at half the screen's, as
// designed at the screen's own.
TEST_F(VelDANFCeRptFrA4Modelos, EscalaDoLeiaute) {
  const int ppi = static_cast<int>(std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInch()));
  // Run again on a screen of another density (the test below).
  if (const int esperado = qEnvironmentVariableIntValue(kVariavelPPI); esperado > 0)
    ASSERT_EQ(ppi, esperado);
  const TNFe nota = notaPequena();
  const auto altura = [&](const PdfFile& APdf) {
    const PdfFile::Word w = APdf.Find(QStringLiteral("ACESSO"));
    return w.yMax - w.yMin;
  };
  const PdfFile normal(pdfDe(FA4, nota));
  FA4.AlterarEscalaPadrao = true;
  FA4.NovaEscala = ppi;
  EXPECT_NEAR(altura(PdfFile(pdfDe(FA4, nota))), altura(normal), 0.01);
  FA4.NovaEscala = ppi / 2;
  const PdfFile metade(pdfDe(FA4, nota));
  EXPECT_NEAR(altura(metade) / altura(normal), 0.5, 0.08);
  EXPECT_LT(metade.Find(QStringLiteral("ACESSO")).yMin, normal.Find(QStringLiteral("ACESSO")).yMin / 1.5);
  EXPECT_TRUE(textoCorrido(metade).contains(QLatin1String("CHAVE DE ACESSO")));
}

// The test above, in this program run again on an offscreen screen of 120
// pixels per inch, where a scale taken over 96 would differ.
TEST(VelDANFCeRptFrA4Tela, EscalaNumaTelaDe120PixelsPorPolegada) {
  QTemporaryDir pasta;
  const QString configuracao = pasta.path() + QStringLiteral("/tela.json");
  WriteFileBytes(configuracao, R"({"screens": [{"name": "tela", "x": 0, "y": 0, "width": 1920, "height": 1080,
                                   "logicalDpi": 120, "logicalBaseDpi": 120, "dpr": 1}]})");
  QProcess programa;
  QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
  ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + configuracao);
  ambiente.insert(QString::fromLatin1(kVariavelPPI), QStringLiteral("120"));
  programa.setProcessEnvironment(ambiente);
  programa.setProcessChannelMode(QProcess::MergedChannels);
  programa.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=VelDANFCeRptFrA4Modelos.EscalaDoLeiaute")});
  ASSERT_TRUE(programa.waitForFinished(30000)) << programa.errorString().toStdString();
  const QByteArray saida = programa.readAll();
  EXPECT_EQ(programa.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(programa.exitCode(), 0) << saida.toStdString();
  EXPECT_TRUE(saida.contains("[  PASSED  ] 1 test")) << saida.toStdString();
}

// A logo from a picture file, or from the bytes of a bitmap in the text.
TEST_F(VelDANFCeRptFrA4Modelos, Logotipo) {
  QTemporaryDir pasta;
  QImage imagem(40, 30, QImage::Format_RGB32);
  imagem.fill(Qt::blue);
  const QString arquivo = pasta.path() + QStringLiteral("/logo.png");
  ASSERT_TRUE(imagem.save(arquivo));
  const TNFe nota = notaPequena();
  FA4.Logo = arquivo;
  EXPECT_EQ(PdfFile(pdfDe(FA4, nota)).Images().size(), 2);  // the logo and the QR code

  QByteArray bmp;
  QBuffer saida(&bmp);
  saida.open(QIODevice::WriteOnly);
  ASSERT_TRUE(imagem.save(&saida, "BMP"));
  FA4.Logo = QString::fromLatin1(bmp);  // the bytes as Windows-1252 text
  EXPECT_EQ(PdfFile(pdfDe(FA4, nota)).Images().size(), 2);
}

// ---- Errors: nothing printed, nothing written ----

TEST(VelDANFCeRptFrA4Erros, SemComponenteSemListaOuComLogoInvalido) {
  QTemporaryDir pasta;
  TVelNFeDANFCeRptA4 a4;
  a4.MostraPreview = false;
  a4.SetPathPDF(pasta.path() + QStringLiteral("/pdf"));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);

  // Before the first print there is no invoice to read the texts from.
  EXPECT_EQ(a4.TextoQRCode(), QString());
  EXPECT_EQ(a4.URLConsulta(), QString());
  EXPECT_EQ(a4.TituloDoTrabalho(), QString());

  // No invoice and no invoice component: the text with its soft hyphen.
  const QString semComponente = QString::fromUtf8("Componente VelNFe n\xC3\xA3o atribu\xC3\xAD\xC2\xAD" "do");
  EXPECT_EQ(MessageOf([&] { a4.ImprimirDANFEPDF(); }), semComponente);
  EXPECT_EQ(MessageOf([&] { a4.ImprimirDANFEPDF(buffer); }), semComponente);
  EXPECT_EQ(MessageOf([&] { a4.ImprimirDANFEResumido(); }), semComponente);

  // An empty invoice list: its index error.
  TVelNFe nfe;
  a4.SetVelNFe(&nfe);
  const auto erroDaLista = ::testing::ThrowsMessage<EListError>(::testing::StrEq("List index out of bounds (0)"));
  EXPECT_THAT([&] { a4.ImprimirDANFEPDF(); }, erroDaLista);
  EXPECT_THAT([&] { a4.ImprimirDANFEResumidoPDF(buffer); }, erroDaLista);

  // A logo that is neither a file nor a bitmap.
  const TNFe nota = notaPequena();
  a4.Logo = QStringLiteral("logo-que-nao-existe.bmp");
  EXPECT_EQ(MessageOf([&] { a4.ImprimirDANFEPDF(&nota); }), QStringLiteral("Bitmap image is not valid"));
  EXPECT_EQ(MessageOf([&] { a4.ImprimirDANFEPDF(buffer, &nota); }), QStringLiteral("Bitmap image is not valid"));
  const QString texto = pasta.path() + QStringLiteral("/logo.txt");
  WriteFileBytes(texto, "not a picture");
  a4.Logo = texto;
  EXPECT_EQ(MessageOf([&] { a4.ImprimirDANFEPDF(&nota); }), QStringLiteral("Bitmap image is not valid: ") + texto);

  EXPECT_TRUE(bytes.isEmpty());
  EXPECT_TRUE(a4.ArquivoPDF().isEmpty());
  EXPECT_TRUE(QDir(pasta.path() + QStringLiteral("/pdf")).entryList(QDir::Files).isEmpty());
}

// ---- PDF into the PDF folder ----

TEST(VelDANFCeRptFrA4Arquivo, PDFNaPastaComONomeDoTrabalho) {
  QTemporaryDir pasta;
  TVelNFe nfe;
  ASSERT_TRUE(nfe.NotasFiscais()->LoadFromFile(fixture(QStringLiteral("nfce/NFCeProd2.xml"))));
  const QString chave = KeepDigits(nfe.NotasFiscais()->Items(0)->NFe().infNFe.ID);
  TVelNFeDANFCeRptA4 a4;
  a4.SetVelNFe(&nfe);
  a4.SetPathPDF(pasta.path() + QStringLiteral("/saida/nfce"));
  a4.ImprimirDANFEPDF();
  const QString esperado = pasta.path() + QStringLiteral("/saida/nfce/") + chave + QStringLiteral("-nfe.pdf");
  EXPECT_EQ(a4.ArquivoPDF(), esperado);
  const PdfFile pdf(ReadFileBytes(esperado));
  EXPECT_EQ(pdf.Info(QStringLiteral("Title")), chave + QStringLiteral("-nfe.xml"));
  EXPECT_TRUE(textoCorrido(pdf).contains(QLatin1String("DANFE NFC-e")));

  // NomeDocumento names the file; a stream leaves ArquivoPDF alone.
  a4.SetNomeDocumento(QStringLiteral("recibo-a4"));
  a4.ImprimirDANFEResumidoPDF();
  EXPECT_EQ(a4.ArquivoPDF(), pasta.path() + QStringLiteral("/saida/nfce/recibo-a4.pdf"));
  EXPECT_TRUE(QFileInfo::exists(a4.ArquivoPDF()));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  a4.ImprimirDANFEPDF(buffer);
  EXPECT_EQ(a4.ArquivoPDF(), pasta.path() + QStringLiteral("/saida/nfce/recibo-a4.pdf"));
  EXPECT_TRUE(bytes.startsWith("%PDF-"));
}

// The PDF in memory needs no GUI thread and no printer.
TEST(VelDANFCeRptFrA4Arquivo, PDFEmMemoriaEmOutraThread) {
  TVelNFe nfe;
  ASSERT_TRUE(nfe.NotasFiscais()->LoadFromFile(fixture(QStringLiteral("nfce/nfce111.xml"))));
  QByteArray bytes;
  std::thread outra([&] {
    TVelNFeDANFCeRptA4 a4;
    a4.SetVelNFe(&nfe);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    a4.ImprimirDANFEPDF(buffer);
  });
  outra.join();
  const PdfFile pdf(bytes);
  EXPECT_TRUE(pdf.Info(QStringLiteral("Page size")).contains(QLatin1String("(A4)")));
  EXPECT_EQ(qrDaPagina(pdf), comBOM(nfe.NotasFiscais()->Items(0)->NFe().infNFeSupl.qrCode));
}

// ---- Printing on the print server ----

class VelDANFCeRptFrA4Impressao : public ::testing::Test {
protected:
  static void SetUpTestSuite() { FCups = new PrivateCupsServer({{QStringLiteral("recibos"), false, true}}); }
  static void TearDownTestSuite() {
    delete FCups;
    FCups = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(FCups->Pronto()) << FCups->Log().toStdString();
    FAntes = FCups->Trabalhos();
  }
  // The jobs that reached the queue since the test began, once AEsperados
  // of them have arrived and the print server has no job left.
  QStringList NovosTrabalhos(int AEsperados) const { return FCups->TrabalhosNovos(FAntes, AEsperados); }

  static PrivateCupsServer* FCups;
  QStringList FAntes;
};
PrivateCupsServer* VelDANFCeRptFrA4Impressao::FCups = nullptr;

TEST_F(VelDANFCeRptFrA4Impressao, UmTrabalhoComSeuTituloNaFilaEscolhida) {
  TVelNFe nfe;
  ASSERT_TRUE(nfe.NotasFiscais()->LoadFromFile(fixture(QStringLiteral("nfce/NFCeHom2.xml"))));
  const QString chave = KeepDigits(nfe.NotasFiscais()->Items(0)->NFe().infNFe.ID);
  TVelNFeDANFCeRptA4 a4;
  a4.SetVelNFe(&nfe);
  a4.MostraPreview = false;
  a4.Impressora = QStringLiteral("recibos");
  a4.SetNumCopias(2);
  a4.ImprimirDANFE();
  const QStringList novos = NovosTrabalhos(1);
  ASSERT_EQ(novos.size(), 1);
  const int trabalho = novos.first().mid(4).chopped(4).toInt();
  EXPECT_EQ(FCups->TituloDoTrabalho(trabalho), (chave + QStringLiteral("-nfe.xml")).toUtf8());
  const PdfFile pdf(FCups->BytesDoTrabalho(trabalho));
  EXPECT_TRUE(pdf.Info(QStringLiteral("Page size")).contains(QLatin1String("(A4)")));
  EXPECT_TRUE(textoCorrido(pdf).contains(QLatin1String("DANFE NFC-e")));

  // The engine keeps the copies and the queue for the next print: copies 0
  // and no printer change nothing.
  EXPECT_EQ(VelReceiptEnginePrinter().Copies, 2);
  a4.SetNumCopias(0);
  a4.Impressora.clear();
  a4.ImprimirDANFEResumido();
  EXPECT_EQ(NovosTrabalhos(2).size(), 2);
  EXPECT_EQ(VelReceiptEnginePrinter().PrinterName, QStringLiteral("recibos"));
  EXPECT_EQ(VelReceiptEnginePrinter().Copies, 2);

  // A bad logo stops the print before a job is made.
  a4.Logo = QStringLiteral("sem-logo");
  EXPECT_EQ(MessageOf([&] { a4.ImprimirDANFE(); }), QStringLiteral("Bitmap image is not valid"));
  EXPECT_EQ(NovosTrabalhos(0).size(), 2);
}

// With MostraPreview the receipt opens in the preview, which prints nothing
// when closed.
TEST_F(VelDANFCeRptFrA4Impressao, PreviewAntesDeImprimir) {
  const TNFe nota = notaPequena();
  TVelNFeDANFCeRptA4 a4;
  a4.Impressora = QStringLiteral("recibos");
  bool visto = false;
  const auto resposta = WhenModal([&](QWidget* AJanela) {
    ASSERT_NE(qobject_cast<TVelReportPreview*>(AJanela), nullptr);
    visto = true;
    static_cast<QDialog*>(AJanela)->reject();
  });
  a4.ImprimirDANFE(&nota);
  EXPECT_TRUE(visto);
  EXPECT_TRUE(NovosTrabalhos(0).isEmpty());
}

// A PDF the disk cannot take (a file-size limit, no free block) leaves the
// file of that name as it was and says why; ArquivoPDF keeps its value.
TEST(VelDANFCeRptFrA4Arquivo, UmPDFQueODiscoNaoCabeDeixaOArquivoComoEstava) {
  QTemporaryDir pasta;
  TVelNFe nfe;
  ASSERT_TRUE(nfe.NotasFiscais()->LoadFromFile(fixture(QStringLiteral("nfce/NFCeProd2.xml"))));
  TVelNFeDANFCeRptA4 a4;
  a4.SetVelNFe(&nfe);
  a4.SetPathPDF(pasta.path());
  a4.SetNomeDocumento(QStringLiteral("recibo-a4"));
  const QString arquivo = pasta.path() + QStringLiteral("/recibo-a4.pdf");
  const auto verificar = [&](const QString& Motivo) {
    WriteFileBytes(arquivo, "PDF anterior");
    EXPECT_EQ(MessageOf([&] { a4.ImprimirDANFEPDF(); }),
              QStringLiteral("Erro ao gerar PDF. Arquivo: %1 (%2)").arg(arquivo, Motivo));
    EXPECT_EQ(ReadFileBytes(arquivo), "PDF anterior");
    EXPECT_TRUE(a4.ArquivoPDF().isEmpty());
    EXPECT_EQ(QDir(pasta.path()).entryList({QStringLiteral("recibo*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("recibo-a4.pdf")});
  };
  {
    SCOPED_TRACE("file-size limit");
    const FileSizeLimit limite(1024);
    verificar(QStringLiteral("File too large"));
  }
  SCOPED_TRACE("disk with no free block");
  TinyDisk disco(pasta.path(), 64 * 1024);
  if (!disco.Error().isEmpty())
    GTEST_SKIP() << disco.Error().toStdString();
  WriteFileBytes(arquivo, "PDF anterior");
  ASSERT_TRUE(disco.LeaveFree(0));
  verificar(QStringLiteral("No space left on device"));
}

}  // namespace
