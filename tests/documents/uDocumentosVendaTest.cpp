/*
 * Fills the sales documents (quote, payment booklet, billing mirror or conditional, and receipt)
 * from the JSON in the support data, renders each to PDF and checks the texts in order, the page
 * width, the pictures and the decoded QR code. The fixture writes a logo PNG into the home folder
 * and points the context at it. It serves the QR PNG from a local server at /imagens/qr4711.png,
 * downloaded through SalvarImagem with its log lines dropped. Further tests check that empty
 * detail arrays, unreadable dates and bad pictures stop a fill, and that each design has its paper
 * size, margins and named components.
 */
#include "uDocumentosVenda.h"

#include "VelBase.h"
#include "VelUtilFilesIO.h"
#include "uDownload.h"

#include "support/VelGuiTestSupport.h"
#include "support/VelPdfTools.h"
#include "support/VelSalesData.h"
#include "support/VelServiceTestSupport.h"
#include "support/VelTestHttpServer.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The text the served QR PNG encodes; every decoded code must equal it.
const QByteArray kQrText = "https://loja.example/venda/4711";

// Prepares the document's report and parses the rendered PDF bytes.
PdfFile pdfDe(const TVelDocumento& Documento) {
  return PdfFile(VelReportToPdfBytes(Documento.Relatorio->Prepare()));
}

// 96.52 mm in points.
constexpr double kLarguraPt = 96.52 / 25.4 * 72;

// Each test gets a logo file, a local picture server and a context that downloads through
// SalvarImagem.
class DocumentosVendaTest : public ServiceFoldersTest {
protected:
  void SetUp() override {
    ServiceFoldersTest::SetUp();
    // A 240×80 white image with a 200×40 red block starting at (20,20), saved as PNG. The ASSERT
    // stops the test if the file cannot be written.
    Logo = Home.path() + QStringLiteral("/logo.png");
    QImage logo(240, 80, QImage::Format_RGB32);
    logo.fill(Qt::white);
    for (int x = 20; x < 220; ++x)
      for (int y = 20; y < 60; ++y)
        logo.setPixel(x, y, qRgb(200, 30, 30));
    ASSERT_TRUE(logo.save(Logo, "PNG"));
    Contexto.CaminhoLogotipo = Logo;
    // Download log lines are discarded here; only the saved file and the thrown errors matter.
    Contexto.BaixarImagem = [](const QString& CaminhoWeb, const QString& NomeArq) {
      return SalvarImagem(CaminhoWeb, NomeArq, [](const QString&) {});
    };
  }

  QString caminhoWeb() const { return Servidor.Url(QStringLiteral("/imagens/")); }

  // Declared before Servidor, so it is built first and the server's lambda can read it. The size
  // check in the quote test compares against it.
  QByteArray Qr = QrPng(kQrText);
  // Only /imagens/qr4711.png gets 200 with an image/png type; every other target gets 404 with an
  // empty body.
  TServidorTeste Servidor{[this](const QByteArray& Pedido) {
    return alvo(Pedido) == "/imagens/qr4711.png" ? resposta("200 OK", Qr, "Content-Type: image/png\r\n")
                                                  : resposta("404 Not Found", {});
  }};
  QString Logo;
  TVelContextoDocumento Contexto;
};

// ---- Sales quote ----

TEST_F(DocumentosVendaTest, QuotePrintsEveryFieldInBandOrderWithLogoAndQr) {
  const auto documento = VendaOrcamento(Contexto, DadosVenda(caminhoWeb()), ProdutosVenda, NegociacaoVenda);
  EXPECT_EQ(documento->TipoImpressao, QStringLiteral("VendaOrcamento"));
  // Two tables for the quote; the booklet also has two, the mirror one and the receipt none.
  EXPECT_EQ(documento->Tabelas.size(), 2u);
  EXPECT_TRUE(documento->Relatorio->ShowPrintDialog);
  // The filled quote has no left or right margin, although its design has 6.35 mm on every side
  // (see the last test).
  EXPECT_EQ(documento->Relatorio->MarginLeftMM, 0);
  EXPECT_EQ(documento->Relatorio->MarginRightMM, 0);
  // The downloaded file in the pictures folder has the byte size of the served PNG.
  EXPECT_EQ(QFile(PastaImagens() + QStringLiteral("qr4711.png")).size(), Qr.size());

  const PdfFile pdf = pdfDe(*documento);
  // 96.52 mm / 25.4 × 72 = 273.6 points, within half a point.
  EXPECT_NEAR(pdf.PageSize().width(), kLarguraPt, 0.5);
  EXPECT_EQ(pdf.Info(QStringLiteral("Pages")), QStringLiteral("1"));
  const QString texto = pdf.Text();
  // "VENDA" is listed twice, once in the title and once as the label before the number. Totals
  // trace as 2 × 50,00 + 65,00 = 165,00 gross, 15,00 off is 9,09%, leaving 150,00 net, and 2 + 1
  // gives 3 items.
  EXPECT_EQ(ForaDeOrdem(texto,
                                {"ORÇAMENTO DE", "VENDA", "Acompanhe On-Line", "Ferragens Silva LTDA",
                                 "CNPJ: 12.345.678/0001-90", "VENDA", "4711", "05/12/2026",
                                 "11/12/2026 14:30", "MARIA", "Cliente:", "JOAO DA SILVA",
                                 "Vendedor(a):", "PAULA SOUZA", "NEGOCIAÇÃO", "Dinheiro", "50,00",
                                 "Cartao 2x", "100,00", "Descrição do Produto", "Qtd", "Vlr Unitário",
                                 "Total", "Parafuso sextavado", "P-001", "2", "50,00", "100,00",
                                 "Martelo de unha", "M-777", "1", "65,00", "65,00", "Total Bruto",
                                 "165,00", "Total Descontos:", "9,09%", "15,00", "Total Liquido:",
                                 "150,00", "Total de Itens 3", "NÃO É DOCUMENTO FISCAL",
                                 "Entregar pela manha", "Assinatura", "Data de Vencimento 20/12/2026",
                                 "Endereço:", "Rua das Flores", "120", "Bairro:", "Centro",
                                 "(11) 5555-1234", "Fundos", "NÃO É VALIDO COMO RECIBO",
                                 "NÃO COMPROVA PAGAMENTO"}),
            QString())
      << texto.toStdString();
  // Two pictures, the logo and the QR; only one decodes, and it decodes to kQrText.
  EXPECT_EQ(pdf.Images().size(), 2) << pdf.Images().join('\n').toStdString();
  EXPECT_EQ(CodigosDasImagens(pdf), QStringList{QString::fromUtf8(kQrText)});
}

TEST_F(DocumentosVendaTest, QuoteDueDateLineOnlyAfterTheDayZero) {
  // With 30/12/1899 as the due date the caption stays empty and no "Vencimento" prints; the next
  // day, 31/12/1899, already fills the line.
  const auto zero = VendaOrcamento(
      Contexto, DadosVenda(caminhoWeb(), {{"DataVencimentoOrcamento", "30/12/1899"}}), ProdutosVenda, NegociacaoVenda);
  EXPECT_EQ(Componente<TVelReportLabel>(*zero->Relatorio, QStringLiteral("ppOvVencimentoOrcamento")).Caption,
            QString());
  EXPECT_FALSE(pdfDe(*zero).Text().contains(QStringLiteral("Vencimento")));

  const auto diaSeguinte = VendaOrcamento(
      Contexto, DadosVenda(caminhoWeb(), {{"DataVencimentoOrcamento", "31/12/1899"}}), ProdutosVenda, NegociacaoVenda);
  EXPECT_EQ(Componente<TVelReportLabel>(*diaSeguinte->Relatorio, QStringLiteral("ppOvVencimentoOrcamento"))
                .Caption,
            QStringLiteral("Data de Vencimento 31/12/1899"));
}

TEST_F(DocumentosVendaTest, QuoteWithoutLogoSettingShowsOnlyTheQrPicture) {
  // No logo path leaves the QR as the only picture.
  Contexto.CaminhoLogotipo.clear();
  const auto documento = VendaOrcamento(Contexto, DadosVenda(caminhoWeb()), ProdutosVenda, NegociacaoVenda);
  const PdfFile pdf = pdfDe(*documento);
  EXPECT_EQ(pdf.Images().size(), 1);
  EXPECT_EQ(CodigosDasImagens(pdf), QStringList{QString::fromUtf8(kQrText)});
}

TEST_F(DocumentosVendaTest, QuotePictureFailuresStopTheFill) {
  // A name that leaves the pictures folder, a picture the server does not
  // have (an empty file), a logo file that is not a picture.
  EXPECT_THROW(VendaOrcamento(Contexto, DadosVenda(caminhoWeb(), {{"NomeImagemQrCode", "../qr4711.png"}}),
                              ProdutosVenda, NegociacaoVenda),
               Exception);
  // Failing on the "../" name leaves no qr4711.png in the program folder.
  EXPECT_FALSE(QFileInfo::exists(ProgramFolder() + QStringLiteral("qr4711.png")));
  // 404 with an empty body; the fill throws rather than print a blank picture.
  EXPECT_THROW(VendaOrcamento(Contexto, DadosVenda(caminhoWeb(), {{"NomeImagemQrCode", "falta.png"}}),
                               ProdutosVenda, NegociacaoVenda),
               Exception);
  // A logo path with no file behind it also stops the fill.
  Contexto.CaminhoLogotipo = Home.path() + QStringLiteral("/nao-existe.png");
  EXPECT_THROW(VendaOrcamento(Contexto, DadosVenda(caminhoWeb()), ProdutosVenda, NegociacaoVenda), Exception);
}

// ---- Payment booklet ----

TEST_F(DocumentosVendaTest, BookletListsItemsAndInstalments) {
  const auto documento = Carne(Contexto, DadosVenda(caminhoWeb()), ProdutosVenda, ReceberCarne);
  EXPECT_EQ(documento->TipoImpressao, QStringLiteral("Carne"));
  EXPECT_EQ(documento->Tabelas.size(), 2u);
  const PdfFile pdf = pdfDe(*documento);
  EXPECT_NEAR(pdf.PageSize().width(), kLarguraPt, 0.5);
  const QString texto = pdf.Text();
  // Two instalments of 75,00, which sum to the 150,00 net total, each with a signature line.
  EXPECT_EQ(ForaDeOrdem(texto,
                                {"CARNÊ DE PAGAMENTOS", "Ferragens Silva LTDA", "CNPJ: 12.345.678/0001-90",
                                 "VENDA", "4711", "05/12/2026", "11/12/2026 14:30", "MARIA", "Cliente:",
                                 "JOAO DA SILVA", "Vendedor:", "PAULA SOUZA", "Descrição do Produto",
                                 "Parafuso sextavado", "ID:", "P-001", "2", "50,00", "100,00",
                                 "Martelo de unha", "ID:", "M-777", "Total Bruto", "165,00",
                                 "9,09%", "15,00", "150,00", "Total de Itens 3", "NÃO É DOCUMENTO FISCAL",
                                 "PARCELAMENTOS", "Id", "Etapa", "Cobrança", "Vencimento", "Valor",
                                 "901", "1/2", "Boleto", "05/01/2027", "75,00", "__________", "902",
                                 "2/2", "Boleto", "05/02/2027", "75,00", "__________"}),
            QString())
      << texto.toStdString();
  // The booklet prints no delivery address, and it has only one picture, against the quote's two.
  EXPECT_FALSE(texto.contains(QStringLiteral("Rua das Flores")));
  EXPECT_EQ(pdf.Images().size(), 1);
}

// ---- Billing mirror and conditional ----

TEST_F(DocumentosVendaTest, MirrorPrintsItsFieldsWithoutDueDateOrDeclaration) {
  const auto documento = EspelhoFaturamento(Contexto, DadosVenda(caminhoWeb()), ProdutosVenda, false);
  EXPECT_EQ(documento->TipoImpressao, QStringLiteral("EspelhoFaturamento"));
  // One table, for the item rows.
  EXPECT_EQ(documento->Tabelas.size(), 1u);
  const PdfFile pdf = pdfDe(*documento);
  EXPECT_NEAR(pdf.PageSize().width(), kLarguraPt, 0.5);
  const QString texto = pdf.Text();
  EXPECT_EQ(ForaDeOrdem(texto,
                                {"Casa do Parafuso", "Ferragens Silva LTDA", "CNPJ: 12.345.678/0001-90",
                                 "PEDIDO", "Nº", "8802", "05/12/2026", "11/12/2026 14:30", "MARIA",
                                 "Cliente:", "JOAO DA SILVA", "Descrição do Produto", "Parafuso sextavado",
                                 "P-001", "Martelo de unha", "Total Bruto", "165,00", "9,09%",
                                 "Total de Itens 3", "NÃO É DOCUMENTO FISCAL", "Entregar pela manha",
                                 "Assinatura", "Endereço:", "Rua das Flores", "Bairro:", "Centro", "Fundos",
                                 "NÃO É VALIDO COMO RECIBO"}),
            QString())
      << texto.toStdString();
  // The plain mirror prints no due date, no declaration and not the sale number 4711; it shows the
  // order number 8802 after "Nº".
  EXPECT_FALSE(texto.contains(QStringLiteral("Vencimento")));
  EXPECT_FALSE(texto.contains(QStringLiteral("Declaro")));
  EXPECT_FALSE(texto.contains(QStringLiteral("4711")));
  EXPECT_EQ(pdf.Images().size(), 1);
}

TEST_F(DocumentosVendaTest, ConditionalAppendsTheDeclarationToTheObservation) {
  // The declaration begins with a space. The checked words have accents, and U+FFFD must be
  // absent, so the text reaches the document without broken characters.
  const QString declaracao = DeclaracaoCondicional();
  EXPECT_TRUE(declaracao.startsWith(QStringLiteral(" Declaro para os devidos fins que as mercadorias")));
  for (const char* palavra : {"estão", "devolução", "serão", "única", "já", "adquirí-la", "máximo", "será",
                              "autorização", "título extrajudicial. "})
    EXPECT_TRUE(declaracao.contains(QString::fromUtf8(palavra))) << palavra;
  EXPECT_FALSE(declaracao.contains(QChar(0xFFFD)));

  // Traces: Obs "x" gives "x", a blank line, then the declaration; an empty Obs gives the
  // declaration alone, with no leading blank lines.
  const struct {
    const char* Obs;
    QString Memo;
  } casos[] = {
      {"x", QStringLiteral("x\n\n") + declaracao},
      {"", declaracao},
  };
  for (const auto& caso : casos) {
    const auto documento = EspelhoFaturamento(
        Contexto, DadosVenda(caminhoWeb(), {{"Obs", QString::fromUtf8(caso.Obs)}}), ProdutosVenda, true);
    EXPECT_EQ(documento->TipoImpressao, QStringLiteral("EspelhoFaturamento"));
    EXPECT_EQ(Componente<TVelReportMemo>(*documento->Relatorio, QStringLiteral("ppEF_Obs")).Lines,
              caso.Memo);
    const PdfFile pdf = pdfDe(*documento);
    const QString texto = pdf.Text();
    EXPECT_EQ(ForaDeOrdem(texto, {"CONDICIONAL", "NÃO É DOCUMENTO FISCAL", "Declaro para os devidos",
                                          "adquirí-la", "título extrajudicial.", "Assinatura"}),
              QString())
        << texto.toStdString();
    // The conditional replaces the PEDIDO heading.
    EXPECT_FALSE(texto.contains(QStringLiteral("PEDIDO")));
    // The declaration grows the memo over many lines; what is kept at the
    // bottom moves below it instead of printing over it.
    const auto fim = pdf.Find(QStringLiteral("extrajudicial."));
    const auto assinatura = pdf.Find(QStringLiteral("Assinatura"));
    // The signature's top lies below the bottom of the declaration's last word.
    EXPECT_GT(assinatura.yMin, fim.yMax) << caso.Obs;
  }
}

TEST_F(DocumentosVendaTest, MirrorAfterBookletHasOnlyItsOwnItems) {
  const QString outros = QStringLiteral(
      R"([{"Produto_Nome":"Serrote","Produto_Codigo":"S-300","Quantidade":"1","ValorUnitario":"80,00","ValorTotal":"80,00"}])");
  // The booklet is filled first, then a mirror with other items. Each must show only its own rows,
  // and the mirror none of the booklet's instalments ("Boleto").
  const auto carne = Carne(Contexto, DadosVenda(caminhoWeb()), ProdutosVenda, ReceberCarne);
  const auto espelho = EspelhoFaturamento(Contexto, DadosVenda(caminhoWeb()), outros, false);
  const QString textoEspelho = pdfDe(*espelho).Text();
  EXPECT_TRUE(textoEspelho.contains(QStringLiteral("Serrote")));
  EXPECT_FALSE(textoEspelho.contains(QStringLiteral("sextavado")));
  EXPECT_FALSE(textoEspelho.contains(QStringLiteral("Boleto")));
  const QString textoCarne = pdfDe(*carne).Text();
  EXPECT_TRUE(textoCarne.contains(QStringLiteral("Parafuso sextavado")));
  EXPECT_FALSE(textoCarne.contains(QStringLiteral("Serrote")));
}

// ---- Receipt ----

TEST_F(DocumentosVendaTest, ReceiptShowsTheAmountBetweenHashes) {
  // The receipt takes only its data, with no context, so it has no logo.
  const auto documento = ImprimirRecibo(DadosRecibo());
  EXPECT_EQ(documento->TipoImpressao, QStringLiteral("Recibo"));
  EXPECT_TRUE(documento->Tabelas.empty());
  const PdfFile pdf = pdfDe(*documento);
  EXPECT_NEAR(pdf.PageSize().width(), kLarguraPt, 0.5);
  const QString texto = pdf.Text();
  // The amount is printed between hashes and again in words, with the date written out in words
  // too.
  EXPECT_EQ(ForaDeOrdem(texto,
                                {"Casa do Parafuso", "Ferragens Silva LTDA", "12.345.678/0001-90", "RECIBO",
                                 "11/12/2026 14:30", "MARIA", "##150,00#", "Recebi de", "JOAO DA SILVA",
                                 "123.456.789-00", "cento e cinquenta reais", "Referente a parcela 1/2",
                                 "Sao Paulo, 11 de dezembro de 2026", "Assinatura",
                                 "Obrigado e volte sempre!"}),
            QString())
      << texto.toStdString();
  EXPECT_TRUE(pdf.Images().isEmpty());
}

// ---- Fills that stop ----

TEST_F(DocumentosVendaTest, EmptyDetailsAndUnreadableDatesStopTheFill) {
  // Every case must throw Exception. Both an empty string and "[]" stop the fill for detail data,
  // and so do dates that are impossible (31/02), not dates ("ontem") or in year-first order.
  const QString venda = DadosVenda(caminhoWeb());
  const struct {
    const char* Caso;
    std::function<void()> Preencher;
  } casos[] = {
      {"quote, no payment terms", [&] { VendaOrcamento(Contexto, venda, ProdutosVenda, QString()); }},
      {"quote, [] payment terms", [&] { VendaOrcamento(Contexto, venda, ProdutosVenda, QStringLiteral("[]")); }},
      {"quote, no items", [&] { VendaOrcamento(Contexto, venda, QString(), NegociacaoVenda); }},
      {"quote, [] items", [&] { VendaOrcamento(Contexto, venda, QStringLiteral("[]"), NegociacaoVenda); }},
      {"booklet, [] items", [&] { Carne(Contexto, venda, QStringLiteral("[]"), ReceberCarne); }},
      {"booklet, no instalments", [&] { Carne(Contexto, venda, ProdutosVenda, QString()); }},
      {"booklet, [] instalments", [&] { Carne(Contexto, venda, ProdutosVenda, QStringLiteral("[]")); }},
      {"mirror, no items", [&] { EspelhoFaturamento(Contexto, venda, QString(), false); }},
      {"conditional, [] items", [&] { EspelhoFaturamento(Contexto, venda, QStringLiteral("[]"), true); }},
      {"quote, empty due date",
       [&] {
         VendaOrcamento(Contexto, DadosVenda(caminhoWeb(), {{"DataVencimentoOrcamento", ""}}), ProdutosVenda,
                        NegociacaoVenda);
       }},
      {"quote, impossible issue date",
       [&] {
         VendaOrcamento(Contexto, DadosVenda(caminhoWeb(), {{"DataEmissao", "31/02/2026"}}), ProdutosVenda,
                        NegociacaoVenda);
       }},
      {"booklet, issue date not a date",
       [&] { Carne(Contexto, DadosVenda(caminhoWeb(), {{"DataEmissao", "ontem"}}), ProdutosVenda, ReceberCarne); }},
      {"mirror, issue date in another order",
       [&] {
         EspelhoFaturamento(Contexto, DadosVenda(caminhoWeb(), {{"DataEmissao", "2026-12-05"}}), ProdutosVenda,
                            false);
       }},
      {"mirror, no main data", [&] { EspelhoFaturamento(Contexto, QStringLiteral("[]"), ProdutosVenda, false); }},
      {"receipt, a key missing", [&] { ImprimirRecibo(JsonUmObjeto({{"Cliente_Nome", "JOAO"}})); }},
      {"receipt, not an array", [&] { ImprimirRecibo(QStringLiteral(R"({"Valor":"1,00"})")); }},
  };
  for (const auto& caso : casos)
    EXPECT_THROW(caso.Preencher(), Exception) << caso.Caso;
}

// The designs are checked straight from their factory functions, without a fill: 96.52 × 297 mm,
// not a roll, and 6.35 mm (a quarter inch) on every margin.
TEST(DocumentosVendaDesigns, PaperMarginsAndNamedComponents) {
  const struct {
    std::unique_ptr<TVelReport> Relatorio;
    std::vector<const char*> Nomes;
  } casos[] = {
      {ppOrcamentoVenda40(),
       {"ppOvImagemCabec", "ppOvImageQrCode", "ppSR_Negociacao", "ppOvFormaCobranca_Descricao", "ppOvObs",
        "ppOvVencimentoOrcamento", "ppOvEntregaEnderecoComplemento", "ppOvProdutoValorTotal"}},
      {ppCarnetPagamentos40(),
       {"ppCarnetImagemLogo", "ppContasReceberCarnet", "ppCarnetContasReceber_Valor", "ppCarnetProduto_Codigo"}},
      {ppEF(), {"ppEF_Logotipo", "ppEF_Obs", "ppEF_Natureza", "ppEF_ProdutoNome"}},
      {ppRecibo(), {"ppRecibo_QuantiaExtenso", "ppRecibo_Referente", "ppRecibo_DataExtenso"}},
  };
  for (const auto& caso : casos) {
    TVelReport& relatorio = *caso.Relatorio;
    EXPECT_EQ(relatorio.PaperWidthMM, 96.52);
    EXPECT_EQ(relatorio.PaperHeightMM, 297);
    EXPECT_FALSE(relatorio.Roll);
    for (double margem : {relatorio.MarginLeftMM, relatorio.MarginTopMM, relatorio.MarginRightMM,
                          relatorio.MarginBottomMM})
      EXPECT_EQ(margem, 6.35) << relatorio.Title.toStdString();
    // Each listed component must be found by name without ProcurarComponente throwing.
    for (const char* nome : caso.Nomes)
      EXPECT_NO_THROW(ProcurarComponente(relatorio, QString::fromLatin1(nome))) << nome;
  }
}

} // namespace
