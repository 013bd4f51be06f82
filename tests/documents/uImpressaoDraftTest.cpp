// The draft-mode prints: the cheque test's grid and the exact bytes the raw
// queue receives for it, the cheques of a table with their log lines, and
// the draft sales order's pages (page breaks with the full header,
// instalments two to a line, the optional blocks, a zero gross total).
#include "uAmostras.h"
#include "uImpressaoDraft.h"

#include "EuString.h"
#include "RDprint.h"
#include "RDprintPreview.h"
#include "support/VelGuiTestSupport.h"
#include "support/VelPrivateCups.h"
#include "support/VelServiceTestSupport.h"
#include "support/VelTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

#include <gtest/gtest.h>

namespace {

// Configuration the draft printer reads. Configuracao() returns Valores by value, so SetUp can set
// ImpressoraPadrao before any print and every later read sees the test queue.
class TConfiguracaoTeste : public IVelConfiguracao {
public:
  TConfiguracao Configuracao() const override { return Valores; }
  TConfiguracao Valores;
};

class TLogTeste : public IVelLogDiario {
public:
  // GravarLog lines get a "file: " prefix and msglog lines are kept bare, so expectations show
  // which channel wrote each line. The cheque lines in the tests carry no prefix.
  void GravarLog(const QString& Msg) override { Linhas << QStringLiteral("file: ") + Msg; }
  void msglog(const QString& Msg) noexcept override { Linhas << Msg; }
  QStringList Linhas;
};

// A text of a page as (line, column, text, style) without its grid, for
// comparing with the layout's tables; impDir texts show the column of their
// own pitch.
struct TItem {
  int linha;
  int coluna;
  QString texto;
  TRDprintEstilos estilo;
  // The defaulted equality compares all four members, so a wrong style fails a comparison just as
  // a wrong column does.
  bool operator==(const TItem&) const = default;
};
// gtest uses this to print a TItem in failure messages; the style is shown as its toInt() value.
void PrintTo(const TItem& AItem, std::ostream* AOut) {
  *AOut << "(" << AItem.linha << ", " << AItem.coluna << ", \"" << AItem.texto.toStdString() << "\", "
        << AItem.estilo.toInt() << ")";
}

std::vector<TItem> itens(const TRDprintPagina& APagina) {
  // Items keep the order of APagina.Textos, so the expected vectors must list texts in the order
  // the layout wrote them, not sorted by column.
  std::vector<TItem> lista;
  for (const TRDprintTexto& t : APagina.Textos)
    lista.push_back({t.Linha, t.Coluna, t.Texto, t.Estilo});
  return lista;
}

// The texts of APagina on ALinha.
std::vector<TItem> naLinha(const TRDprintPagina& APagina, int ALinha) {
  std::vector<TItem> lista;
  for (const TItem& item : itens(APagina))
    if (item.linha == ALinha)
      lista.push_back(item);
  return lista;
}

// The text of the AIndice-th item on ALinha, "<none>" when there is none.
QString textoEm(const TRDprintPagina& APagina, int ALinha, size_t AIndice) {
  const std::vector<TItem> linha = naLinha(APagina, ALinha);
  return AIndice < linha.size() ? linha[AIndice].texto : QStringLiteral("<none>");
}

// The first text of APagina that starts with AInicio.
std::optional<TItem> achar(const TRDprintPagina& APagina, const QString& AInicio) {
  // The search goes in Textos order. The tests also use the empty optional to assert that a block
  // is absent.
  for (const TItem& item : itens(APagina))
    if (item.texto.startsWith(AInicio))
      return item;
  return std::nullopt;
}

QString json(const QJsonArray& AArray) {
  // Compact JSON text is the form VendaOrcamentoModoDraft takes. The header is passed as a
  // one-object array built by the caller.
  return QString::fromUtf8(QJsonDocument(AArray).toJson(QJsonDocument::Compact));
}

// The five arrays of a draft sales order.
struct TPedido {
  // Obs is empty, so the observations block stays off unless a test sets it.
  QJsonObject cabecalho{
      {"RazaoSocial", "Ferragens Exemplo LTDA"}, {"NomeFantasia", "Casa do Parafuso"},
      {"Logradouro_Nome", "Rua das Flores"},     {"Endereco_Numero", "120"},
      {"Bairro_Nome", "Centro"},                 {"Cidade_UF", "Cidade Exemplo/SP"},
      {"Telefone", "(11) 5555-1234"},            {"Email", "contato@example.com"},
      {"CNPJ", "00.000.000/0001-00"},            {"Usuario_Nome", "MARIA"},
      {"TipoDocumento", "PEDIDO"},               {"Venda_Numero", "4711"},
      {"DataEmissao", "05/12/2026"},             {"DataVencimentoOrcamento", "20/12/2026"},
      {"Cliente_NomeCompleto", "JOAO DA SILVA"}, {"Cliente_NomeUsual", "JOAO"},
      {"Vendedor_NomeUsual", "PAULA"},           {"Obs", ""},
  };
  QJsonArray produtos;
  // The single default record makes the NEGOCIAÇÃO heading and one line. Tests that check the
  // instalment layout clear it so the instalments start right after the totals.
  QJsonArray negociacao{QJsonObject{{"FormaCobranca_Descricao", "BOLETO"},
                                    {"PlanoCobranca_Descricao", "30/60/90"},
                                    {"ValorCobranca", "150,00"}}};
  QJsonArray conta;
  QJsonArray entrega;

  void produto(const QString& ANome, const QString& ABruto, const QString& ADesconto,
               const QString& AComplemento = QString()) {
    // Quantity 2,5, unit price 20,00 and net 45,00 are fixed; only name, gross, discount and
    // complement vary. With 47 products, for example, the net is 47 × 45,00 = 2.115,00.
    produtos.append(QJsonObject{{"Produto_Nome", ANome},        {"Complemento_Item", AComplemento},
                                {"UnidadeMedida", "UN"},        {"Referencia", "R1"},
                                {"Marca_Nome", "MARCA"},        {"Produto_Codigo", "77"},
                                {"Quantidade", "2,5"},          {"ValorUnitario", "20,00"},
                                {"ValorTotalBruto", ABruto},    {"ValorTotalDesconto", ADesconto},
                                {"ValorTotalLiquido", "45,00"}});
  }
  void parcelas(int AQuantas) {
    // Instalment i of N is "i/N", document "4711-i", due "0i/01/2027" and value 50,00. The day is
    // built as "0" followed by i.
    for (int i = 1; i <= AQuantas; ++i)
      conta.append(QJsonObject{{"Etapa", QStringLiteral("%1/%2").arg(i).arg(AQuantas)},
                               {"NumeroDocumento", QStringLiteral("4711-%1").arg(i)},
                               {"DataVencimento", QStringLiteral("0%1/01/2027").arg(i)},
                               {"Valor", "50,00"}});
  }
  void comEntrega() {
    // One delivery record, whose recipient, address and date fill the DADOS DA ENTREGA lines.
    entrega.append(QJsonObject{{"Recebedor", "ANA"}, {"Contato", "(11) 5555-0000"},
                               {"DataEntrega", "07/12/2026"}, {"HoraEntrega", "09:30"},
                               {"Logradouro_Nome", "Rua B"}, {"NumeroEndereco", "9"},
                               {"ComplementoEndereco", "casa 2"}, {"Bairro_Nome", "Vila"},
                               {"Cidade_UF", "Cidade Exemplo/SP"}});
  }
};

class uImpressaoDraftTest : public ServiceFoldersTest {
protected:
  // The raw queue's name; SetUp makes it the default printer for every print.
  static constexpr char Fila[] = "matricial";
  // One print server for the whole program (the print library keeps the
  // first server it talks to).
  static void SetUpTestSuite() { FCups = new PrivateCupsServer({{QString::fromLatin1(Fila), true, true}}); }
  static void TearDownTestSuite() {
    // The server is deleted once, after the last test of the suite.
    delete FCups;
    FCups = nullptr;
  }
  void SetUp() override {
    ServiceFoldersTest::SetUp();
    // The test stops here, with the server's log, if the queue never became ready. The printer is
    // only set after that check.
    ASSERT_TRUE(FCups->Pronto()) << FCups->Log().toStdString();
    Configuracao.Valores.ImpressoraPadrao = QString::fromLatin1(Fila);
  }

  // Runs APrint, answers its preview with the button ABotao and gives the
  // pages the preview showed, with its caption in ACaption.
  std::vector<TRDprintPagina> paginasDaPreview(const std::function<void()>& APrint, const QString& ABotao,
                                               QString* ACaption = nullptr) {
    std::vector<TRDprintPagina> paginas;
    {
      // The modal handler is set up before APrint runs, because the preview opens as a modal
      // dialog while APrint is still running. The pages and caption are copied before the button
      // closes it, and the inner braces end answer's life right after APrint returns.
      const auto answer = WhenModal([&](QWidget* AModal) {
        auto* preview = qobject_cast<TRDprintPreview*>(AModal);
        ASSERT_NE(preview, nullptr);
        paginas = preview->Paginas();
        if (ACaption)
          *ACaption = preview->windowTitle();
        ButtonWithText(AModal, ABotao)->click();
      });
      APrint();
    }
    return paginas;
  }

  std::vector<TRDprintPagina> pedido(const TPedido& APedido, QString* ACaption = nullptr) {
    return paginasDaPreview(
        [&] {
          // All five arrays go in as JSON text, and the preview is answered with "Fechar".
          Draft.VendaOrcamentoModoDraft(json({APedido.cabecalho}), json(APedido.produtos),
                                        json(APedido.negociacao), json(APedido.conta), json(APedido.entrega));
        },
        QStringLiteral("Fechar"), ACaption);
  }

  // A single server is shared by all tests, since the print library keeps the first server it
  // talks to.
  static PrivateCupsServer* FCups;
  FormatSettingsGuard Settings;
  TConfiguracaoTeste Configuracao;
  TLogTeste Log;
  // Members are built in declaration order, so Log and Configuracao exist before Draft takes them.
  TVelImpressaoDraft Draft{Log, Configuracao};
};
PrivateCupsServer* uImpressaoDraftTest::FCups = nullptr;

TEST_F(uImpressaoDraftTest, ChequeTestGridAndTheBytesTheRawQueueReceives) {
  // The job list is taken before printing, so NovoTrabalho can pick out the job this print adds.
  const QStringList antes = FCups->Trabalhos();
  QString caption;
  const std::vector<TRDprintPagina> paginas =
      paginasDaPreview([&] { Draft.ImprimirTesteCheque(); }, QStringLiteral("Imprimir"), &caption);
  EXPECT_EQ(caption, "Impressão de cheques");
  ASSERT_EQ(paginas.size(), 1u);

  const QString extenso1 = PadRight(QStringLiteral("#CEM REAIS "), 54);
  const QString extenso2(63, u'#');
  const std::vector<TItem> esperado{
      {1, 51, "##100,00##", negrito},
      {3, 12, extenso1, negrito},
      {5, 3, extenso2, negrito},
      {7, 3, "Fornecedor Exemplo Ltda", negrito},
      {10, 31, "Cidade Exemplo,", negrito},
      {10, 47, "11", negrito},
      {10, 53, "dezembro", negrito},
      {10, 63, "2026", negrito},
      {17, 17, "1", negrito},
  };
  EXPECT_EQ(itens(paginas[0]), esperado);

  // Reset, 1/8 inch, 24 lines; bold from the first text to the end of the
  // page; columns reached with blanks from the end of the text before.
  const auto b = [](int N) { return QByteArray(N, ' '); };
  // Columns are reached with blanks after the previous text. "Cidade Exemplo," spans columns 31 to
  // 45, so one blank brings "11" to 47. "11" ends at 48, so four blanks bring "dezembro" to 53.
  // "dezembro" ends at 60, so two blanks bring "2026" to 63. The literal is split after "\x1B" so
  // the following letter is not read as part of the hex escape.
  const QByteArray linhas[] = {
      b(50) + "\x1B" "E##100,00##",
      "",
      b(11) + extenso1.toLatin1(),
      "",
      b(2) + extenso2.toLatin1(),
      "",
      b(2) + "Fornecedor Exemplo Ltda",
      "",
      "",
      b(30) + "Cidade Exemplo," + b(1) + "11" + b(4) + "dezembro" + b(2) + "2026",
      "", "", "", "", "", "",
      b(16) + "1",
  };
  QByteArray esperados = QByteArray("\x1B@\x1B" "0\x1B" "C\x18");
  for (const QByteArray& linha : linhas)
    esperados += linha + "\r\n";
  esperados.chop(2);
  esperados += "\x1B" "F\r\x0C";

  // A positive id means a new job reached the queue.
  const int id = FCups->NovoTrabalho(antes);
  ASSERT_GT(id, 0);
  EXPECT_EQ(FCups->BytesDoTrabalho(id), esperados);
  // The job carries the same title as the preview caption.
  EXPECT_EQ(FCups->TituloDoTrabalho(id), "Impressão de cheques");
}

TEST_F(uImpressaoDraftTest, ChequesOfATableOnePerPageWithTheirLogLines) {
  TVelChequeImpressao cheque;
  cheque.Linha_Valor = 2;
  cheque.Coluna_Valor = 60;
  cheque.Linha_ValorExtenso = 4;
  cheque.Coluna_ValorExtenso = 10;
  cheque.Linha_ValorExtensoSegLin = 6;
  cheque.Coluna_ValorExtensoSegLin = 2;
  cheque.Linha_ProdutorNome = 8;
  cheque.Coluna_ProdutorNome = 4;
  cheque.Linha_EmitenteCidade = 11;
  cheque.Coluna_EmitenteCidade = 30;
  cheque.Linha_Dia = 11;
  cheque.Coluna_Dia = 46;
  cheque.Linha_Mes = 11;
  cheque.Coluna_Mes = 52;
  cheque.Linha_Ano = 11;
  cheque.Coluna_Ano = 64;
  cheque.Linha_NumeroCheque = 18;
  cheque.Coluna_NumeroCheque = 18;
  cheque.ProdutorNome = "Produtor Exemplo";
  cheque.EmitenteCidade = "Cidade Exemplo";
  cheque.ChequeDia = "3";
  cheque.ChequeMes = "março";
  cheque.ChequeAno = "2027";
  cheque.ChequeNumero = 850;
  // Words longer than one line: the rest goes on the second.
  cheque.ChequeValor = static_cast<TCurrency>(123456789) * 100; // 1.234.567,89
  TVelChequeImpressao segundo = cheque;
  segundo.ChequeNumero = 851;
  segundo.ChequeValor = 1 * 10000;

  // IniciarCDS leaves the cheque table empty before the test fills it.
  Draft.IniciarCDS();
  EXPECT_TRUE(Draft.cdsImpressao.empty());
  Draft.cdsImpressao = {cheque, segundo};
  const QStringList antesDosCheques = FCups->Trabalhos();
  const std::vector<TRDprintPagina> paginas =
      paginasDaPreview([&] { Draft.ImprimirCheque(Draft.cdsImpressao); }, QStringLiteral("Imprimir"));
  // Each cheque logs three empty lines and then its number, in the order of the table.
  EXPECT_EQ(Log.Linhas, QStringList({"", "", "", "imprimindo cheque... Número: 850", "", "", "",
                                     "imprimindo cheque... Número: 851"}));
  // A new page follows every cheque, the last one too: the job ends with an
  // empty page, a bare form feed.
  ASSERT_EQ(paginas.size(), 3u);
  EXPECT_TRUE(paginas[2].Textos.empty());
  const int id = FCups->NovoTrabalho(antesDosCheques);
  ASSERT_GT(id, 0);
  const QByteArray trabalho = FCups->BytesDoTrabalho(id);
  // One form feed per page: two cheques and the trailing empty page.
  EXPECT_EQ(trabalho.count('\x0C'), 3);
  EXPECT_TRUE(trabalho.endsWith("\r\x0C\x0C")) << trabalho.right(20).toHex().toStdString();
  const std::vector<TItem> primeiro{
      {2, 60, "##1.234.567,89##", {}},
      // The words break at the last blank within 54 characters.
      {4, 10, PadRight("#UM MILHÃO, DUZENTOS E TRINTA E QUATRO MIL E ", 54), {}},
      {6, 2, PadRight("QUINHENTOS E SESSENTA E SETE REAIS, OITENTA E NOVE CENTAVOS#", 63, u'#'), {}},
      {8, 4, "Produtor Exemplo", {}},
      {11, 30, "Cidade Exemplo,", {}},
      {11, 46, "3", {}},
      {11, 52, "março", {}},
      {11, 64, "2027", {}},
      {18, 18, "850", {}},
  };
  EXPECT_EQ(itens(paginas[0]), primeiro);
  EXPECT_EQ(naLinha(paginas[1], 4), (std::vector<TItem>{{4, 10, PadRight("#UM REAL ", 54), {}}}));
  EXPECT_EQ(naLinha(paginas[1], 18), (std::vector<TItem>{{18, 18, "851", {}}}));

  // A cheque without positions ends the run: no preview, nothing printed,
  // the error in the log.
  const QStringList antes = FCups->Trabalhos();
  Log.Linhas.clear();
  Draft.ImprimirCheque({cheque, TVelChequeImpressao{}});
  EXPECT_EQ(Log.Linhas.size(), 9);
  EXPECT_EQ(Log.Linhas.value(8), "Erro ao imprimir cheques: Posição de impressão inválida: linha 0, coluna 0");
  EXPECT_EQ(FCups->TrabalhosNovos(antes), QStringList());
}

TEST_F(uImpressaoDraftTest, OrderPagesCarryTheFullHeaderAndTheProductLines) {
  TPedido p;
  // 46 products fill lines 15 to 60 of page 1; the 47th starts page 2.
  for (int i = 1; i <= 47; ++i)
    p.produto(QStringLiteral("PRODUTO %1").arg(i), "50,00", "5,00", i == 47 ? "cor azul" : "");
  QString caption;
  const std::vector<TRDprintPagina> paginas = pedido(p, &caption);
  EXPECT_EQ(caption, "Visualização da Impressão");
  ASSERT_EQ(paginas.size(), 2u);

  for (int n = 0; n < 2; ++n) {
    const TRDprintPagina& pagina = paginas[static_cast<size_t>(n)];
    const QString numero = QString::number(n + 1);
    EXPECT_EQ(naLinha(pagina, 1), (std::vector<TItem>{{1, 32, "Casa do Parafuso", negrito},
                                                      {1, 80 - 9 + 1, "Pagina: " + numero, {}}}));
    EXPECT_EQ(naLinha(pagina, 2), (std::vector<TItem>{{2, 29, "Ferragens Exemplo LTDA", {}}}));
    EXPECT_EQ(naLinha(pagina, 5),
              (std::vector<TItem>{{5, 1, QString(56, u'=') + "www.example.com/vendas==", {}}}));
    EXPECT_EQ(naLinha(pagina, 6), (std::vector<TItem>{{6, 2, "Orçamento de Venda #SEM VALOR FISCAL#", negrito},
                                                      {6, 62, "11/12/2026 14:30:05", {}}}));
    const QString linha8 = "Número 4711 Emissão: 05/12/2026   Usuário(a): MARIA";
    // The line is centred on column 40. linha8 has 51 characters, and 51 / 2 truncates to 25, so
    // it starts at column 15.
    EXPECT_EQ(naLinha(pagina, 8), (std::vector<TItem>{{8, 40 - static_cast<int>(linha8.size()) / 2, linha8, {}}}));
    EXPECT_EQ(naLinha(pagina, 9), (std::vector<TItem>{{9, 1, " Cliente: JOAO DA SILVA(JOAO)", negrito}}));
    EXPECT_EQ(naLinha(pagina, 11).size(), 2u);
    EXPECT_EQ(naLinha(pagina, 13).size(), 1u);
    EXPECT_EQ(naLinha(pagina, 14), (std::vector<TItem>{{14, 1, QString(80, u'-'), {}}}));
  }
  // Product lines are 136 condensed characters: the whole width of the form.
  const QString produto1 = "    2,5 UN      77 PRODUTO 1" + QString(35, u' ') + " MARCA" + QString(12, u' ') +
                           "         20,00        50,00         5,00          45,00";
  EXPECT_EQ(naLinha(paginas[0], 15), (std::vector<TItem>{{15, 1, produto1, comp17}}));
  EXPECT_EQ(produto1.size(), 136);
  ASSERT_EQ(naLinha(paginas[0], 60).size(), 1u);
  EXPECT_TRUE(textoEm(paginas[0], 60, 0).contains("PRODUTO 46 "));
  EXPECT_TRUE(naLinha(paginas[0], 61).empty());
  ASSERT_EQ(naLinha(paginas[1], 15).size(), 1u);
  EXPECT_TRUE(textoEm(paginas[1], 15, 0).contains("PRODUTO 47 "));
  // A product's complement goes on the line below it, at column 12, in the same pitch.
  EXPECT_EQ(naLinha(paginas[1], 16), (std::vector<TItem>{{16, 12, "cor azul", comp17}}));

  // Totals below the last product: 47 × 50,00 gross, 47 × 5,00 discount.
  EXPECT_EQ(naLinha(paginas[1], 17), (std::vector<TItem>{{17, 1, QString(80, u'-'), {}}}));
  // The totals start right after the dashes that close the products: 47 × 50,00 = 2.350,00 gross
  // and 47 × 5,00 = 235,00 discount. The percentage is 235 / 2350 = 10,00%, and the net is
  // 2.115,00.
  EXPECT_EQ(naLinha(paginas[1], 18), (std::vector<TItem>{{18, 40, "Total Bruto --> ", comp17},
                                                         {18, 57, "    2.350,00", comp17}}));
  EXPECT_EQ(naLinha(paginas[1], 19), (std::vector<TItem>{{19, 40, "Total Descontos --> ", comp17},
                                                         {19, 57, "   10,00%", comp17},
                                                         {19, 65, "      235,00", comp17}}));
  EXPECT_EQ(naLinha(paginas[1], 20), (std::vector<TItem>{{20, 40, "Total Liquido --> ", comp17},
                                                         {20, 74, "    2.115,00", comp17}}));
  EXPECT_EQ(naLinha(paginas[1], 22), (std::vector<TItem>{{22, 12, "***  EXIJA CUPOM FISCAL  ***", expandido}}));
  // Negotiation: its heading, one line per record with the amount at the right.
  EXPECT_EQ(naLinha(paginas[1], 24), (std::vector<TItem>{{24, 1, "NEGOCIAÇÃO", negrito}}));
  EXPECT_EQ(naLinha(paginas[1], 25), (std::vector<TItem>{{25, 1, "BOLETO (30/60/90)", {}},
                                                         {25, 69, "      150,00", {}}}));
}

TEST_F(uImpressaoDraftTest, OrderBlocksFollowWhatTheOrderHolds) {
  const struct {
    const char* caso;
    int parcelas;
    bool entrega;
    QString obs;
    const char* bruto;
    const char* desconto;
  } casos[] = {
      {"odd instalments, delivery, observations", 3, true,
       QString(60, u'a') + " " + QString(50, u'b'), "50,00", "5,00"},
      {"even instalments, nothing else, gross 0", 2, false, "", "0,00", "0,00"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    TPedido p;
    p.produto("PARAFUSO", c.bruto, c.desconto);
    p.negociacao = {};
    p.parcelas(c.parcelas);
    if (c.entrega)
      p.comEntrega();
    p.cabecalho["Obs"] = c.obs;
    const std::vector<TRDprintPagina> paginas = pedido(p);
    ASSERT_EQ(paginas.size(), 1u);
    const TRDprintPagina& pagina = paginas[0];

    // One product at 15, totals 16 to 22; instalments from 23.
    const std::optional<TItem> percentual = achar(pagina, "Total Descontos");
    ASSERT_TRUE(percentual);
    EXPECT_EQ(textoEm(pagina, 18, 1), c.bruto == QStringLiteral("0,00") ? "    0,00%" : "   10,00%");
    EXPECT_FALSE(achar(pagina, "NEGOCIAÇÃO"));

    // Two instalment columns share the heading, each 53 characters: 10 + 1 + 15 + 12 + 15,
    // matching parcela below.
    const QString titulo = "     Etapa       Documento Vencimento           Valor" + QString(21, u' ') +
                           "      Etapa       Documento Vencimento           Valor";
    EXPECT_EQ(naLinha(pagina, 23), (std::vector<TItem>{{23, 1, titulo, negrito | comp17}}));
    const auto parcela = [](int N, int Total) {
      return QStringLiteral("%1/%2").arg(N).arg(Total).rightJustified(10) + " " +
             QStringLiteral("4711-%1").arg(N).rightJustified(15) + QStringLiteral(" 0%1/01/2027 ").arg(N) +
             QStringLiteral("50,00").rightJustified(15);
    };
    // Instalments go two to a line, the second at column 45.
    EXPECT_EQ(naLinha(pagina, 24), (std::vector<TItem>{{24, 1, parcela(1, c.parcelas), comp17},
                                                       {24, 45, parcela(2, c.parcelas), comp17}}));
    // proxima tracks the first line after the instalments' closing dashes. An odd count adds the
    // line holding the last instalment alone.
    int proxima = 25;
    if (c.parcelas == 3) {
      // The third instalment alone at column 1; the dashes on the next line.
      EXPECT_EQ(naLinha(pagina, 25), (std::vector<TItem>{{25, 1, parcela(3, 3), comp17}}));
      proxima = 26;
    }
    EXPECT_EQ(naLinha(pagina, proxima), (std::vector<TItem>{{proxima, 1, QString(80, u'-'), {}}}));
    ++proxima;

    if (c.entrega) {
      EXPECT_EQ(naLinha(pagina, proxima), (std::vector<TItem>{{proxima, 1, "DADOS DA ENTREGA", negrito}}));
      EXPECT_EQ(naLinha(pagina, proxima + 1),
                (std::vector<TItem>{{proxima + 1, 1, "Endereço: Rua B, 9 casa 2", comp17}}));
      EXPECT_EQ(naLinha(pagina, proxima + 2),
                (std::vector<TItem>{{proxima + 2, 1, "Bairro: Vila Cidade: Cidade Exemplo/SP", comp17}}));
      const QString data = "Data Entrega: 07/12/2026 Hora Entrega: 09:30";
      EXPECT_EQ(naLinha(pagina, proxima + 3),
                (std::vector<TItem>{
                    {proxima + 3, 1, "Recebedor: " + PadRight("ANA", 25) + " Contato: (11) 5555-0000 ", comp17},
                    {proxima + 3, 136 - static_cast<int>(data.size()) + 1, data, negrito | comp17}}));
      // The delivery block takes five lines from its heading, so the observations start after it.
      proxima += 5;
    } else {
      EXPECT_FALSE(achar(pagina, "DADOS DA ENTREGA"));
    }

    if (c.obs.isEmpty()) {
      EXPECT_FALSE(achar(pagina, "OBSERVAÇÕES"));
      EXPECT_TRUE(naLinha(pagina, proxima).empty());
    } else {
      EXPECT_EQ(naLinha(pagina, proxima), (std::vector<TItem>{{proxima, 1, "OBSERVAÇÕES", negrito}}));
      // Observations wrap at the blank between words, in comp12: 60 'a's on one line and 50 'b's
      // on the next.
      EXPECT_EQ(naLinha(pagina, proxima + 1), (std::vector<TItem>{{proxima + 1, 1, QString(60, u'a'), comp12}}));
      EXPECT_EQ(naLinha(pagina, proxima + 2), (std::vector<TItem>{{proxima + 2, 1, QString(50, u'b'), comp12}}));
    }
  }
}

TEST_F(uImpressaoDraftTest, LongObservationsGoOnAPageWithoutHeaderAndBadDataRaises) {
  TPedido p;
  for (int i = 1; i <= 40; ++i)
    p.produto(QStringLiteral("ITEM %1").arg(i), "10,00", "0,00");
  // Products 15..54, totals 55..61, negotiation 62..64, heading 65.
  QString obs;
  for (int i = 1; i <= 3; ++i)
    obs += QString(90, QChar(u'a' + i)) + u' ';
  p.cabecalho["Obs"] = obs;
  const std::vector<TRDprintPagina> paginas = pedido(p);
  ASSERT_EQ(paginas.size(), 2u);
  EXPECT_EQ(naLinha(paginas[0], 65), (std::vector<TItem>{{65, 1, "OBSERVAÇÕES", negrito}}));
  EXPECT_EQ(itens(paginas[1]), (std::vector<TItem>{{1, 1, QString(90, u'b'), comp12},
                                                   {2, 1, QString(90, u'c'), comp12},
                                                   {3, 1, QString(90, u'd'), comp12}}));

  // A header that is not JSON, and an amount that does not read, raise;
  // the second only after its job was closed (its preview answered).
  EXPECT_TRUE(MessageOf([&] { Draft.VendaOrcamentoModoDraft("{", "[]", "[]", "[]", "[]"); })
                  .startsWith("JSON inválido"));
  TPedido ruim;
  ruim.produto("X", "abc", "0,00");
  // The bad amount only raises after the preview is answered with "Fechar". It carries the same
  // message that the table's AsFloat raises.
  const QString erro = MessageOf([&] {
    const auto answer = WhenModal([](QWidget* AModal) { ButtonWithText(AModal, "Fechar")->click(); });
    Draft.VendaOrcamentoModoDraft(json({ruim.cabecalho}), json(ruim.produtos), "[]", "[]", "[]");
  });
  EXPECT_EQ(erro, "'abc' is not a valid floating point value");
}

TEST_F(uImpressaoDraftTest, TheButtonsSampleReadsAndPrintsOnOnePage) {
  const TAmostraPedidoVendaDraft a = AmostraPedidoVendaDraft();
  const std::vector<TRDprintPagina> paginas = paginasDaPreview(
      [&] {
        Draft.VendaOrcamentoModoDraft(a.Cabecalho, a.Produtos, a.Negociacao, a.ContaFinanceira,
                                      a.Entrega);
      },
      QStringLiteral("Fechar"));
  ASSERT_EQ(paginas.size(), 1u);
  const TRDprintPagina& pagina = paginas[0];
  // Products 15 to 19 (two with their complement); totals 20..26;
  // negotiation 27..30; instalments 31..35 (the fifth alone on 34);
  // delivery 36..40; observations 41, 42.
  EXPECT_EQ(naLinha(pagina, 16), (std::vector<TItem>{{16, 12, "Com maleta", comp17}}));
  EXPECT_EQ(naLinha(pagina, 18), (std::vector<TItem>{{18, 12, "Aco rapido", comp17}}));
  EXPECT_EQ(textoEm(pagina, 27, 0), "NEGOCIAÇÃO");
  EXPECT_EQ(textoEm(pagina, 29, 1).trimmed(), "1.200,00");
  EXPECT_EQ(naLinha(pagina, 34).size(), 1u);
  // "5/5" right-justified to width 10 leaves 7 leading blanks.
  EXPECT_TRUE(textoEm(pagina, 34, 0).startsWith("       5/5"));
  EXPECT_EQ(textoEm(pagina, 35, 0), QString(80, u'-'));
  EXPECT_EQ(textoEm(pagina, 36, 0), "DADOS DA ENTREGA");
  EXPECT_EQ(textoEm(pagina, 41, 0), "OBSERVAÇÕES");
  EXPECT_EQ(textoEm(pagina, 42, 0), "Conferir as pecas na entrega");
}

} // namespace
