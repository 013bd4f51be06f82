// The service-order receipt and warranty term: each fill's job rendered to
// PDF and read back by the poppler tools and zbarimg (texts in band order,
// paper, the QR picture downloaded from a local server), the computed texts,
// the growing services band, and the data that stops a fill.
#include "uDocumentosOS.h"

#include "VelBase.h"
#include "uDownload.h"
#include "support/VelFileSizeLimit.h"
#include "support/VelGuiTestSupport.h"
#include "support/VelPdfTools.h"
#include "support/VelServiceOrderData.h"
#include "support/VelServiceTestSupport.h"
#include "support/VelTestHttpServer.h"
#include "support/VelTestSupport.h"

#include <QFile>

namespace {

const QByteArray UrlAcompanhamento = "https://os.exemplo.com.br/acompanhar/4711";

// Fixture shared by every test here. Each test gets a local HTTP server, a document context whose
// picture download writes into Log, and helpers that fill a receipt or a term from the default
// service-order data and render it to PDF bytes.
class uDocumentosOSTest : public ServiceFoldersTest {
protected:
  // The base SetUp runs first. Then every picture download goes through SalvarImagem with a logger
  // that appends each line to Log, so a test can assert the exact message a failed save wrote.
  void SetUp() override {
    ServiceFoldersTest::SetUp();
    Contexto.BaixarImagem = [this](const QString& CaminhoWeb, const QString& NomeArq) {
      return SalvarImagem(CaminhoWeb, NomeArq, [this](const QString& Linha) { Log << Linha; });
    };
  }

  // The web path given to the data for the QR picture. With the default picture name the receipt
  // test expects a single request for /qr/qr4711.png, so the fill asks for this path followed by
  // the picture name.
  QString caminhoWeb() const { return Servidor.Url(QStringLiteral("/qr/")); }

  // Builds a receipt from the default data, with Trocas replacing or adding keys. Acessorios is
  // the JSON array of accessory rows: "[]" prints the no-accessories notice, and text that is not
  // JSON stops the fill.
  std::unique_ptr<TVelDocumento> comprovante(const QVariantMap& Trocas = {},
                                             const QString& Acessorios = QStringLiteral("[]")) {
    return PreencherOSComprovante(JsonUmObjeto(DadosComprovanteOS(caminhoWeb(), Trocas)),
                                  Acessorios, Contexto);
  }
  // Builds a warranty term the same way. An empty Servicos string prints "..." under the caption,
  // while "[]" stops the fill with a closed-dataset message, as the tests below show.
  std::unique_ptr<TVelDocumento> termo(const QVariantMap& Trocas = {},
                                       const QString& Servicos = QString()) {
    return PreencherOSTermoGarantia(JsonUmObjeto(DadosTermoGarantiaOS(caminhoWeb(), Trocas)),
                                    Servicos, Contexto);
  }

  // Prepares the report and renders the prepared pages to PDF bytes, which PdfFile then reads back
  // for text, size, images and positions.
  static QByteArray pdf(TVelDocumento& Documento) {
    return VelReportToPdfBytes(Documento.Relatorio->Prepare());
  }

  FormatSettingsGuard Settings;
  TVelContextoDocumento Contexto;
  // The lines the picture's download wrote.
  QStringList Log;
  // Only /qr/qr4711.png gets 200 with a PNG encoding UrlAcompanhamento. Any other target gets 404
  // with an empty body, which is how the tests make a picture the server does not have.
  TServidorTeste Servidor{[](const QByteArray& Pedido) {
    return alvo(Pedido) == "/qr/qr4711.png" ? resposta("200 OK", QrPng(UrlAcompanhamento))
                                            : resposta("404 Not Found", "");
  }};
};

} // namespace

TEST_F(uDocumentosOSTest, ReceiptPrintsItsDataInBandOrderOnA76mmPageWithTheQrPicture) {
  // JsonLinhas builds the rows with only Acessorio_Nome. The replace inserts "Quantidade":"1"
  // after every opening brace, so each row carries a quantity and prints as "1 Carregador".
  const auto documento = comprovante(
      {}, JsonLinhas(QStringLiteral("Acessorio_Nome"), {QStringLiteral("Carregador")}).replace(
              "{", "{\"Quantidade\":\"1\","));
  ASSERT_EQ(documento->TipoImpressao, "OSComprovante");
  EXPECT_TRUE(documento->Relatorio->ShowPrintDialog);
  const PdfFile arquivo(pdf(*documento));

  const QString texto = arquivo.Text();
  // Passes only when ForaDeOrdem returns an empty string, that is, when every listed text is found
  // in this order. On failure the whole extracted text is streamed so the wrong order can be seen.
  EXPECT_EQ(ForaDeOrdem(texto, {"Oficina Bom Conserto", "Bom Conserto Reparos Ltda",
                                "Rua das Flores, 120", "Campinas - SP", "COMPROVANTE DE", "ORDEM DE SERVIÇO",
                                "Número", "4711", "Acompanhe On-Line",
                                "FAVOR GUARDAR EM UM LOCAL SEGURO", "11/12/2026 14:30", "joana",
                                "Emissão:", "10/12/2026 09:15", "Cliente:", "Maria Souza",
                                "Telefone:", "(19) 99876-5432", "Aparelho:", "Celular",
                                "Modelo:", "X200", "Marca:", "Fonix", "Número de Série:",
                                "SN778899", "Atendente:", "Carlos Lima", "Situação do Aparelho:",
                                "Tela trincada no canto", "Defeito Reclamado",
                                "Não carrega a bateria", "Valor 150,00",
                                "Previsão do Orçamento: 15/12/2026 às 16:45 horas",
                                "Técnico: Pedro Alves", "Aparelhos não retirados",
                                "Cliente sem capa", "Acessórios que acompanha o aparelho:",
                                "1 Carregador"}).toStdString(),
            "")
      << texto.toStdString();

  // Converting millimetres to points (divide by 25.4, times 72): 76.2 mm gives 216 points wide and
  // 297 mm about 841.9 points tall, each within 1 point, all on a single page.
  const QSizeF pagina = arquivo.PageSize();
  EXPECT_NEAR(pagina.width(), 76.2 / 25.4 * 72, 1.0);
  EXPECT_NEAR(pagina.height(), 297 / 25.4 * 72, 1.0);
  EXPECT_EQ(arquivo.Info("Pages"), "1");

  // Exactly one image in the PDF; it is then extracted and decoded, and must read back as the
  // tracking address.
  ASSERT_EQ(arquivo.Images().size(), 1) << arquivo.Images().join('\n').toStdString();
  const QString imagem = PrimeiraImagem(arquivo);
  ASSERT_FALSE(imagem.isEmpty());
  EXPECT_EQ(LerCodigos(imagem), QString::fromUtf8(UrlAcompanhamento));
  // The picture was saved under Imagens/ of the program's folder.
  EXPECT_TRUE(QFile::exists(Home.path() + "/Imagens/qr4711.png"));
  // One fill makes exactly one request, to the picture's full path.
  ASSERT_EQ(Servidor.Pedidos().size(), 1u);
  EXPECT_EQ(alvo(Servidor.Pedidos()[0]), "/qr/qr4711.png");
}

// The picture arrived whole but its file cannot be kept (here a file-size
// limit below it): the receipt shows it all the same, from the bytes that
// came, and the log says why the file is missing.
TEST_F(uDocumentosOSTest, APictureItsFileCannotKeepStillShowsOnTheReceipt) {
  std::unique_ptr<TVelDocumento> documento;
  {
    // The limit lives only inside this block, so the fill and its save run under it while the PDF
    // below is written after it ends.
    const FileSizeLimit limite(64);
    documento = comprovante();
  }
  const QString arquivo = Home.path() + "/Imagens/qr4711.png";
  // Exactly one log line, naming the target path and the system's reason. No file is left behind,
  // yet the printed picture still decodes to the address.
  EXPECT_EQ(Log, QStringList{"Erro ao gravar o arquivo: " + arquivo + " (File too large)"});
  EXPECT_FALSE(QFile::exists(arquivo));
  const PdfFile impresso(pdf(*documento));
  const QString imagem = PrimeiraImagem(impresso);
  ASSERT_FALSE(imagem.isEmpty());
  EXPECT_EQ(LerCodigos(imagem), QString::fromUtf8(UrlAcompanhamento));
}

TEST_F(uDocumentosOSTest, ReceiptValueForecastAndAccessoriesTexts) {
  struct Caso {
    const char* nome;
    QVariantMap trocas;
    QString acessorios;
    QStringList esperados;
    QStringList ausentes;
  };
  // The notice printed when the accessory array has no rows.
  const QString semAcessorios = u"Obs.: Este aparelho não acompanha acessórios."_qs;
  const QString doisAcessorios =
      R"([{"Quantidade":"1","Acessorio_Nome":"Carregador"},{"Quantidade":"2","Acessorio_Nome":"Capa"}])";
  // Traces: an empty Valor prints the not-yet-defined sentence and no "Valor " line, while "0,00"
  // still prints as "Valor 0,00". Date "5/1/2027" with time "05/01/2027 08:05:59" prints as
  // 05/01/2027 at 08:05: the time field adds only hours and minutes and drops the seconds. A row
  // with empty fields still counts as a row, so the caption prints instead of the notice.
  const Caso casos[] = {
      {"no value yet", {{"Valor", ""}}, "[]",
       {u"O valor do orçamento ainda não foi definido."_qs, semAcessorios},
       {"Valor ", u"Acessórios que"_qs}},
      {"zero is a value on the receipt", {{"Valor", "0,00"}}, doisAcessorios,
       {"Valor 0,00", u"Acessórios que acompanha o aparelho:"_qs, "1 Carregador", "2 Capa"},
       {semAcessorios}},
      {"forecast as date and time texts",
       {{"DataPrevisaoOrcamento", "5/1/2027"}, {"HoraPrevisaoOrcamento", "05/01/2027 08:05:59"}},
       "[]", {u"Previsão do Orçamento: 05/01/2027 às 08:05 horas"_qs}, {}},
      {"an empty accessory row", {}, R"([{"Quantidade":"","Acessorio_Nome":""}])",
       {u"Acessórios que acompanha o aparelho:"_qs}, {semAcessorios}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const auto documento = comprovante(caso.trocas, caso.acessorios);
    const QString texto = PdfFile(pdf(*documento)).Text();
    EXPECT_EQ(ForaDeOrdem(texto, caso.esperados).toStdString(), "") << texto.toStdString();
    // Each text in ausentes must not appear anywhere in the extracted text.
    for (const QString& ausente : caso.ausentes)
      EXPECT_FALSE(texto.contains(ausente)) << ausente.toStdString();
  }
}

// Both receipts are filled before either is rendered. Each must still print only its own accessory
// rows, and the second shows its own number 4712.
TEST_F(uDocumentosOSTest, TwoReceiptsInARowEachShowOnlyTheirOwnAccessories) {
  const auto primeiro =
      comprovante({}, R"([{"Quantidade":"1","Acessorio_Nome":"Carregador"}])");
  const auto segundo = comprovante({{"NumeroOS", "4712"}},
                                   R"([{"Quantidade":"3","Acessorio_Nome":"Chip"}])");
  const QString textoPrimeiro = PdfFile(pdf(*primeiro)).Text();
  const QString textoSegundo = PdfFile(pdf(*segundo)).Text();
  EXPECT_TRUE(textoPrimeiro.contains("1 Carregador"));
  EXPECT_FALSE(textoPrimeiro.contains("3 Chip"));
  EXPECT_TRUE(textoSegundo.contains("3 Chip"));
  EXPECT_FALSE(textoSegundo.contains("Carregador"));
  EXPECT_TRUE(textoSegundo.contains("4712"));
}

TEST_F(uDocumentosOSTest, WarrantyTermPrintsItsDataInBandOrder) {
  // Two service rows, both expected under the SERVIÇO EXECUTADO caption in the order below.
  const auto documento = termo({}, JsonLinhas(QStringLiteral("Servico_Descricao"),
                                              {"Troca de tela", "Limpeza interna"}));
  ASSERT_EQ(documento->TipoImpressao, "OSTermoGarantia");
  const PdfFile arquivo(pdf(*documento));
  const QString texto = arquivo.Text();
  // The warranty date 13/03/2027 must appear twice: once beside "Garantia:" and once inside the
  // sentence near the bottom.
  EXPECT_EQ(ForaDeOrdem(texto, {"Oficina Bom Conserto", "Bom Conserto Reparos Ltda",
                                "Rua das Flores, 120", "Campinas - SP", "TERMO DE GARANTIA",
                                "Número", "4711", "Acompanhe On-Line",
                                "FAVOR GUARDAR EM UM LOCAL SEGURO", "11/12/2026 14:30", "joana",
                                "Emissão:", "10/12/2026", "Conserto:", "12/12/2026",
                                "Entrega:", "13/12/2026", "Garantia:", "13/03/2027",
                                "Cliente:", "Maria Souza", "Aparelho:", "Celular", "Modelo:",
                                "X200", "Marca:", "Fonix", "Número de Série:", "SN778899",
                                "Tec. Resp.:", "Pedro Alves", "O Valor de 150,00",
                                "SERVIÇO EXECUTADO", "Troca de tela", "Limpeza interna",
                                "O Aparelho descrito acima tem garantia até 13/03/2027 do",
                                "serviço prestado.", "A violação da etiqueta"}).toStdString(),
            "")
      << texto.toStdString();
  EXPECT_NEAR(arquivo.PageSize().width(), 76.2 / 25.4 * 72, 1.0);
  const QString imagem = PrimeiraImagem(arquivo);
  ASSERT_FALSE(imagem.isEmpty());
  EXPECT_EQ(LerCodigos(imagem), QString::fromUtf8(UrlAcompanhamento));
}

TEST_F(uDocumentosOSTest, WarrantyTermValueAndWarrantySentences) {
  struct Caso {
    const char* nome;
    QVariantMap trocas;
    QString esperado;
  };
  // Traces: both "0,00" and an empty Valor print "Valor não informado.", but "0" prints "O Valor
  // de 0". In these cases only the exact text "0,00" and the empty one count as no value. An empty
  // warranty date switches to the no-warranty sentence.
  const Caso casos[] = {
      {"zero means no value", {{"Valor", "0,00"}}, u"Valor não informado."_qs},
      {"empty means no value", {{"Valor", ""}}, u"Valor não informado."_qs},
      {"other zeros are values", {{"Valor", "0"}}, "O Valor de 0"},
      {"no warranty date", {{"DataVencimentoGarantia", ""}},
       u"O Aparelho descrito acima não possui garantia do serviço prestado"_qs},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const QString texto = PdfFile(pdf(*termo(caso.trocas))).Text();
    // simplified() joins wrapped lines into single spaces, so a sentence split across lines still
    // matches.
    EXPECT_TRUE(texto.simplified().contains(caso.esperado)) << texto.toStdString();
  }
  // The no-warranty sentence has no final period, so "serviço prestado." with the period must be
  // absent.
  const QString semGarantia = PdfFile(pdf(*termo({{"DataVencimentoGarantia", ""}}))).Text();
  EXPECT_FALSE(semGarantia.simplified().contains(u"serviço prestado."_qs));
}

TEST_F(uDocumentosOSTest, TheServicesBandGrowsATenthOfAnInchPerService) {
  // Where the sentence kept at the band's bottom lands, in points.
  const auto fundo = [this](const QString& Servicos) {
    const PdfFile arquivo(pdf(*termo({}, Servicos)));
    // Top of the first "violação" word in points. The differences below are positive, so larger
    // values lie further down the page.
    return arquivo.Find(u"violação"_qs).yMin;
  };
  const QString tres =
      JsonLinhas(QStringLiteral("Servico_Descricao"), {"Troca de tela", "Bateria", "Limpeza"});
  const QString um = JsonLinhas(QStringLiteral("Servico_Descricao"), {"Bateria"});
  const double semServicos = fundo(QString());
  const double comTres = fundo(tres);
  const double comUm = fundo(um);
  // A positive position shows the word was found at all.
  ASSERT_GT(semServicos, 0);
  // Growth of 2.54 mm (0.1 inch) per service: three services move the sentence 0.3 × 72 = 21.6
  // points down and one moves it 7.2 points, each within half a point.
  EXPECT_NEAR(comTres - semServicos, 0.3 * 72, 0.5);
  EXPECT_NEAR(comUm - semServicos, 0.1 * 72, 0.5);

  // A description longer than a line still shows whole: what is under it
  // moves further down.
  const QString longo = JsonLinhas(
      QStringLiteral("Servico_Descricao"),
      {"Troca do conector de carga, da bateria, do alto-falante e do microfone, com limpeza "
       "da placa, teste de todas as funções e atualização do sistema"});
  // The wrapping description pushes the sentence more than 5 points further down than one short
  // service does.
  EXPECT_GT(fundo(longo) - comUm, 5.0);
  EXPECT_TRUE(PdfFile(pdf(*termo({}, longo))).Text().simplified().contains(u"atualização do sistema"_qs));

  // The next term starts again from the design.
  const auto depois = termo({}, um);
  // The memo is looked up by its design name in a term filled after the long one.
  auto& memo = Componente<TVelReportMemo>(*depois->Relatorio, "ppTgServicoExecutado");
  // The band is 66.4 + 2.54 and the memo 4.0 + 2.54: the design heights plus one service's growth.
  // So the height reached by the long description is not carried into the next fill.
  EXPECT_NEAR(memo.Band().Height, 66.4 + 2.54, 1e-9);
  EXPECT_NEAR(memo.Height, 4.0 + 2.54, 1e-9);
}

TEST_F(uDocumentosOSTest, NoServicesPrintsThreeDotsUnderTheCaption) {
  const QStringList linhas = PdfFile(pdf(*termo())).Lines();
  const qsizetype legenda = linhas.indexOf(u"SERVIÇO EXECUTADO"_qs);
  // The caption must be found, and the line right after it must be exactly "...".
  ASSERT_GE(legenda, 0) << linhas.join('\n').toStdString();
  EXPECT_EQ(linhas.value(legenda + 1), "...");
}

TEST_F(uDocumentosOSTest, DataThatStopsAFill) {
  struct Caso {
    const char* nome;
    std::function<void()> preencher;
    QString erro;
  };
  // principal is valid main data, reused to isolate the accessories case; semValor is the same
  // data without the Valor key.
  const QString principal = JsonUmObjeto(DadosComprovanteOS(caminhoWeb()));
  QVariantMap semValor = DadosComprovanteOS(caminhoWeb());
  semValor.remove("Valor");
  const Caso casos[] = {
      {"services given as an empty array",
       [&] { termo({}, "[]"); }, "Cannot perform this operation on a closed dataset"},
      {"a forecast date the locale cannot read",
       [&] { comprovante({{"DataPrevisaoOrcamento", "2026-12-15"}}); },
       "'2026-12-15' is not a valid date"},
      {"a forecast time the locale cannot read",
       [&] { comprovante({{"HoraPrevisaoOrcamento", "16h45"}}); },
       "'16h45' is not a valid date and time"},
      {"empty main data",
       [&] { PreencherOSComprovante(QString(), "[]", Contexto); },
       "Cannot perform this operation on a closed dataset"},
      {"empty main data of the term",
       [&] { PreencherOSTermoGarantia(QString(), QString(), Contexto); },
       "Cannot perform this operation on a closed dataset"},
      {"a missing key",
       [&] { PreencherOSComprovante(JsonUmObjeto(semValor), "[]", Contexto); },
       "Field 'Valor' not found"},
      {"accessories that are not JSON",
       [&] { PreencherOSComprovante(principal, "Carregador", Contexto); },
       u"JSON inválido"_qs},
      {"a QR picture the server does not have",
       [&] { comprovante({{"NomeImagemQrCode", "outra.png"}}); },
       u"Imagem inválida: "_qs + Home.path() + "/Imagens/outra.png"},
      {"a QR picture name that is a path",
       [&] { termo({{"NomeImagemQrCode", "../qr4711.png"}}); },
       u"Nome de imagem inválido: ../qr4711.png"_qs},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // The message MessageOf reports for the call must start with the expected text. Prefix
    // matching lets the date cases ignore what follows the quoted value.
    EXPECT_TRUE(MessageOf(caso.preencher).startsWith(caso.erro)) << MessageOf(caso.preencher).toStdString();
  }
}

TEST_F(uDocumentosOSTest, MainDataWithTwoObjectsUsesTheFirst) {
  // A JSON array of two main objects, the second with a different client name.
  QJsonArray dados{QJsonObject::fromVariantMap(DadosComprovanteOS(caminhoWeb())),
                   QJsonObject::fromVariantMap(
                       DadosComprovanteOS(caminhoWeb(), {{"Cliente_Nome", "Outro Cliente"}}))};
  const auto documento = PreencherOSComprovante(
      QString::fromUtf8(QJsonDocument(dados).toJson()), "[]", Contexto);
  const QString texto = PdfFile(pdf(*documento)).Text();
  // Only the first object's client prints; the second is ignored.
  EXPECT_TRUE(texto.contains("Maria Souza"));
  EXPECT_FALSE(texto.contains("Outro Cliente"));
}

TEST_F(uDocumentosOSTest, TheQrPictureIsMeasuredBeforeItIsDecodedAndChargedWithItsDocument) {
  // The blank PNG must encode at all, or the size check below would test nothing.
  const QByteArray png = PngEmBranco(5600, 5600);
  ASSERT_FALSE(png.isEmpty());
  const QByteArray qr = QrPng(UrlAcompanhamento);
  // A separate server: grande.png gets the big PNG, and any other name gets the QR PNG.
  TServidorTeste servidor{[&](const QByteArray& Pedido) {
    return resposta("200 OK", alvo(Pedido) == "/qr/grande.png" ? png : qr);
  }};
  const auto preencher = [&](const QString& Nome) {
    return PreencherOSComprovante(
        JsonUmObjeto(DadosComprovanteOS(servidor.Url(QStringLiteral("/qr/")), {{"NomeImagemQrCode", Nome}})),
        "[]", Contexto);
  };

  // 5600 x 5600 pixels would take 125 MB decoded: the picture's error.
  EXPECT_EQ(MessageOf([&] { preencher(QStringLiteral("grande.png")); }),
            u"Imagem inválida: "_qs + Home.path() + "/Imagens/grande.png");

  // The picture's pixels go with the document, charged to its request.
  TVelMemoryBudget orcamento;
  {
    // Inside the scope the fill charges the picture's pixels to orcamento under "cliente".
    const TVelMemoryScope escopo(orcamento, "cliente");
    auto documento = preencher(QStringLiteral("qr.png"));
    const auto& imagem = Componente<TVelReportPicture>(*documento->Relatorio, QStringLiteral("ppImageQrCode"));
    ASSERT_FALSE(imagem.Picture.isNull());
    // The charge is VelPictureChargeFactor × 4 × width × height of the decoded picture, and it is
    // tied to this budget.
    EXPECT_EQ(imagem.Carga.Bytes(), VelPictureChargeFactor * 4 * imagem.Picture.width() * imagem.Picture.height());
    EXPECT_EQ(imagem.Carga.Budget(), &orcamento);
    EXPECT_GE(orcamento.Held(), imagem.Carga.Bytes());
    // Destroying the document releases its charge, leaving the budget at zero.
    documento.reset();
    EXPECT_EQ(orcamento.Held(), 0);
  }

  // A request whose share cannot hold the picture is refused.
  TVelMemoryBudget pequeno(0, 64 * 1024);
  // A budget built with 0 and 64 × 1024 = 65536.
  const TVelMemoryScope escopo(pequeno, "cliente");
  EXPECT_TRUE(MessageOf([&] { preencher(QStringLiteral("qr.png")); })
                  .startsWith(u"Documento recusado: "_qs));
  // The refused fill leaves nothing held on the budget.
  EXPECT_EQ(pequeno.Held(), 0);
}
