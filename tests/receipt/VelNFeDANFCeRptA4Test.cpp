/*
 * Prints NFC-e receipts on A4 pages into in-memory PDFs and checks them by reading the PDFs back
 * through the support tools. PdfFile supplies the page size, title, page count and page text, and
 * pdftoppm with zbarimg reads the bytes of the QR code. A global environment sets one temporary
 * program folder for the whole run through the printer-home environment variable before any test
 * starts. Published invoices are loaded from fixture XML files through TVelNFe and printed from
 * it. Edge-case models are built in code from notaPequena and passed to the printer directly,
 * through a fixture that turns the preview off.
 */
#include "VelNFeDANFCeRptA4.h"

#include "VelDFeUtil.h"
#include "VelNFe.h"
#include "VelNFeConfiguracoes.h"
#include "VelNFeNotasFiscais.h"
#include "VelUtilDateTime.h"
#include "VelUtilMath.h"
#include "VelUtilStrings.h"
#include "fisNFe.h"
#include "fisNFeR.h"
#include "support/VelGuiTestSupport.h"
#include "support/VelPdfTools.h"
#include "support/VelPrivateCups.h"
#include "support/VelTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

// Defined outside the anonymous namespace so that googletest finds it for QString arguments, so
// failed comparisons show the text in quotes.
void PrintTo(const QString& Texto, std::ostream* Saida) { *Saida << '"' << Texto.toStdString() << '"'; }

namespace {

// The program's folder (PDF folder, services table) of every test here.
class PastaDoPrograma : public ::testing::Environment {
public:
  // Runs once before the first test. The temporary folder lives as long as the environment object,
  // which googletest owns once it is registered. Caminho reads the variable back rather than
  // keeping a copy.
  void SetUp() override { qputenv("VELORIM_PRINTER_HOME", FPasta.path().toUtf8()); }
  static QString Caminho() { return qEnvironmentVariable("VELORIM_PRINTER_HOME"); }

private:
  QTemporaryDir FPasta;
};
// Registering at static initialisation is what installs the environment; the pointer exists only
// to make that call happen.
const ::testing::Environment* const pastaDoPrograma =
    ::testing::AddGlobalTestEnvironment(new PastaDoPrograma);

// The QR-code texts carry the state's UTC offset; the process-wide setting
// follows the states' rule while a test needs it.
class FusoPorUF {
public:
  // The constructor switches the process-wide setting to the per-state rule, and the destructor
  // sets it to the system rule, so a test that leaves early on a failed assertion still resets it.
  FusoPorUF() { ConfiguracaoFusoHorario().SetModoDeteccao(tzUF); }
  ~FusoPorUF() { ConfiguracaoFusoHorario().SetModoDeteccao(tzSistema); }
};

// Paths are built from this source file's own folder through __FILE__, so the fixtures are found
// from any working directory as long as the source tree sits where it was compiled.
QString fixture(const QString& Relativo) {
  return QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + QStringLiteral("/../invoice/fixtures/") +
         Relativo;
}

// The same key goes into the note's ID, after the "NFe" prefix, and into its stored QR text.
const QString kChave = QStringLiteral("35240612345678000195650010000004569123456785");

Currency reais(double AValor) { return Currency::FromDouble(AValor); }

// A small production NFC-e, authorised, with one item, one cash payment
// and a named CPF recipient; the tests change what they look at.
TNFe notaPequena() {
  // The amounts agree everywhere: qCom 2 times vUnCom 5 gives vProd 10, which is also the total,
  // vNF and the single cash payment, so every band prints the same 10,00.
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
  // The buffer writes into a byte array that outlives it, and it is opened before printing because
  // ImprimirDANFEPDF writes into the device it is given.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  A4.ImprimirDANFEPDF(buffer, &ANota);
  return bytes;
}

// Whether the texts come in this order in the document's text.
::testing::AssertionResult emOrdem(const QString& ATexto, const QStringList& AEsperados) {
  // Each search starts just past the end of the previous match, so the texts must appear in the
  // given order without overlapping. For example, {"A", "B"} fails on the text "BA", because "B"
  // is looked for only after the "A". A failure reports the missing text, the position searched
  // from and the whole text.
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
  // Only runs of two or more spaces are folded, and single spaces and line breaks stay, so
  // expected strings can be written with single spaces whatever the column layout was.
  return APdf.Lines(APagina).join(u'\n').replace(QRegularExpression(QStringLiteral(" {2,}")), QStringLiteral(" "));
}

// The QR codes that zbarimg finds on page APagina rendered by pdftoppm, as
// raw bytes (the byte-order mark kept).
QByteArray qrDaPagina(const PdfFile& APdf, int APagina = 1) {
  // Renders only page APagina, at 300 dpi, into one PNG next to the PDF; -singlefile leaves the
  // page number out of the file name. A render failure comes back as RunTool's text starting with
  // "<failed", so the caller's comparison prints it.
  const QString prefixo = APdf.Dir() + QStringLiteral("/pagina");
  const QByteArray ppm = RunTool(QStringLiteral("pdftoppm"),
                                 {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                  QStringLiteral("-singlefile"), QStringLiteral("-f"), QString::number(APagina),
                                  QStringLiteral("-l"), QString::number(APagina), APdf.Name(), prefixo});
  if (ppm.startsWith("<failed"))
    return ppm;
  // Every symbology is disabled except QR, and binary output returns the stored bytes unconverted.
  // --raw drops the type prefix and -q silences the summary, so only the data and one trailing
  // newline remain, and the newline is chopped off.
  QByteArray lido = RunTool(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), QStringLiteral("-Sdisable"),
                                                        QStringLiteral("-Sqrcode.enable"), QStringLiteral("-Sbinary"),
                                                        prefixo + QStringLiteral(".png")});
  if (lido.endsWith('\n'))
    lido.chop(1);
  return lido;
}

// The bytes expected from a receipt's QR code: the UTF-8 byte-order mark followed by the text in
// UTF-8.
QByteArray comBOM(const QString& ATexto) { return QByteArray("\xEF\xBB\xBF") + ATexto.toUtf8(); }

// ---- The published invoices ----

// Each published NFC-e on an A4 page: the fixed texts and its values in
// band order, and its stored QR text in the code.
TEST(VelNFeDANFCeRptA4Publicadas, ImprimemEmA4ComOQRCodeGuardado) {
  // SCOPED_TRACE names the fixture in any failure. NFeAtual must point at the loaded note, and the
  // PDF title must be the digits of its ID plus "-nfe.xml".
  for (const char* arquivo : {"nfce/NFCeHom2.xml", "nfce/NFCeProd1.xml", "nfce/NFCeProd2.xml", "nfce/nfce111.xml",
                              "nfce/nfce112.xml", "nfce/nfce_mod65.xml", "nfce400.xml", "itens400.xml"}) {
    SCOPED_TRACE(arquivo);
    TVelNFe nfe;
    ASSERT_TRUE(nfe.NotasFiscais()->LoadFromFile(fixture(QLatin1String(arquivo))));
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
    EXPECT_TRUE(emOrdem(texto, {QStringLiteral("DANFE NFC-e - Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica"),
                                QStringLiteral("Não permite aproveitamento de crédito de ICMS"),
                                QStringLiteral("Produto Descrição do Produto Quantidade Vlr.Unitário"),
                                QStringLiteral("Quantidade Total de Itens: ") + QString::number(nota.Det.Count()),
                                QStringLiteral("VALOR TOTAL : R$ ") +
                                    FormatDecimalComma(nota.Total.ICMSTot.vNF.ToDouble(), QStringLiteral(",0.00")),
                                QStringLiteral("Forma de Pagamento Valor Pago"), QStringLiteral("CHAVE DE ACESSO"),
                                ChaveAcessoEmBlocos(KeepDigits(nota.infNFe.ID)), QStringLiteral("CONSUMIDOR"),
                                QStringLiteral("Consulta via leitor de QR Code"),
                                QStringLiteral("Protocolo de Autorização: ") + nota.procNFe.nProt}));
    // The QR code is read from the last page, and only when the note carries a non-blank stored QR
    // text.
    const int paginas = pdf.Info(QStringLiteral("Pages")).toInt();
    if (!nota.infNFeSupl.qrCode.trimmed().isEmpty()) {
      EXPECT_EQ(qrDaPagina(pdf, paginas), comBOM(nota.infNFeSupl.qrCode));
    }
  }
}

// Without a stored QR text the code is the one built from the services
// table, the token and the security code (computed apart from this system,
// see the fixture's README).
TEST(VelNFeDANFCeRptA4Publicadas, SemQRCodeGuardadoOMontaPelaTabelaDeServicos) {
  // The time-zone guard comes first so that the state's UTC offset is already in force when the QR
  // text is built during printing. The CSC id, the CSC and QR version veqr200 are set before the
  // note is loaded, and the assertion that the stored text is empty ensures that the building path
  // is the one tested.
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
  const QString texto = textoCorrido(pdf);
  EXPECT_TRUE(emOrdem(texto, {QStringLiteral("EMITIDA EM CONTINGÊNCIA - AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL"),
                              QStringLiteral("Consulte pela Chave de Acesso em https://www.homologacao.nfce.fazenda.sp.gov.br")}))
      << texto.toStdString();
}

// ---- Models made for the edge cases ----

class VelNFeDANFCeRptA4Modelos : public ::testing::Test {
protected:
  // MostraPreview starts true, and each model test turns it off before printing to the stream.
  void SetUp() override { FA4.MostraPreview = false; }

  QString texto(const TNFe& ANota) { return textoCorrido(PdfFile(pdfDe(FA4, ANota))); }

  TVelNFeDANFCeRptA4 FA4;
};

// The ';' in infAdProd splits the extra text: the first part follows the description on the item
// line ("Pao frances - lote 7"), and the rest is printed further down on its own. The expected
// texts also show the derived formats: nNF 1234 gets a thousands dot, serie 1 is padded to "001",
// the CNPJ is masked, and the integer CEP is padded to eight digits before its hyphen.
TEST_F(VelNFeDANFCeRptA4Modelos, BandasNaOrdemComOsValoresDaNota) {
  TNFe nota = notaPequena();
  nota.Det.Items(0)->infAdProd = QStringLiteral("lote 7;validade 12/2024");
  const PdfFile pdf(pdfDe(FA4, nota));
  const QStringList linhas = pdf.Lines();
  const QString texto = textoCorrido(pdf);
  EXPECT_TRUE(emOrdem(
      texto,
      {QStringLiteral("RECEBEMOS DE Padaria Exemplo Ltda OS PRODUTOS / SERVIÇOS CONSTANTES DA NOTA FISCAL INDICADO AO LADO"),
       QStringLiteral("NFC-e"),
       QStringLiteral("EMISSÃO: 10/06/2024 - DEST. / REM.: Maria Cliente - VALOR TOTAL: R$ 10,00"),
       QStringLiteral("Nº 1.234"), QStringLiteral("DATA DE RECEBIMENTO IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR"),
       QStringLiteral("Série 001"), QStringLiteral("Padaria Exemplo Ltda"), QStringLiteral("CNPJ: 12.345.678/0001-95"),
       QStringLiteral("Inscrição Estadual: 111222333444"),
       QStringLiteral("Rua das Flores, 10 - Centro - Sao Paulo - SP - 01310-100 - TEL: (11)3333-4444"),
       QStringLiteral("Produto Descrição do Produto Quantidade Vlr.Unitário Desconto Acrésc/Frete Valor Total"),
       QStringLiteral("P001 Pao frances - lote 7 2,00 UN R$ 5,00 0,00 0,00 R$ 10,00"), QStringLiteral("validade 12/2024"),
       QStringLiteral("Quantidade Total de Itens: 1"), QStringLiteral("Subtotal : R$ 10,00"),
       QStringLiteral("VALOR TOTAL : R$ 10,00"), QStringLiteral("Forma de Pagamento Valor Pago"),
       QStringLiteral("Dinheiro R$ 10,00")}))
      << texto.toStdString();
}

}  // namespace
