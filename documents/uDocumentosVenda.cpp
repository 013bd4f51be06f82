/*
 * Builds the four sales printouts (quote, payment booklet, billing mirror and receipt) on a 96.52
 * × 297 mm page, and fills each one from the request's JSON. Each design function adds bands and
 * components to a fresh TVelReport and names every component the fill will write. Each fill wraps
 * a new design in a new document, reads the main JSON into a dataset and writes its keys into
 * those named components through the CamposPrincipais or CamposRecibo table. Item, payment and
 * receivable rows come from separate JSON, which ligarDetalhe turns into a detail table for the
 * report or a subreport and its named DB texts. Bands whose texts can grow get crescerComOsTextos
 * last, so their rows are laid out again and their height is raised at print time.
 */
#include "uDocumentosVenda.h"

#include "EuDateTime.h"
#include "VelBase.h"
#include "uJsonDataset.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <vector>

namespace {

// ---- Design helpers ----

// Paper and margins of the four designs, in millimetres, and the width the
// components use: the paper less the design's side margins.
constexpr double PapelLargura = 96.52;
constexpr double PapelAltura = 297;
constexpr double Margem = 6.35;
// The paper less both side margins: 96.52 − 2 × 6.35 = 83.82, kept as 83.8. Full-width components,
// memos and rules all use this width, and right-hand columns are placed as Largura less an offset.
constexpr double Largura = 83.8;

constexpr char16_t Arial[] = u"Arial";
constexpr char16_t ArialNarrow[] = u"Arial Narrow";
constexpr char16_t CourierNew[] = u"Courier New";

// Sizes are given in points and stored through VelPointsToPixels. A call with only a size gives
// regular Arial.
TVelReportFont fonte(double Pontos, bool Negrito = false, const char16_t* Nome = Arial) {
  TVelReportFont resultado;
  resultado.Name = QString::fromUtf16(Nome);
  resultado.Size = VelPointsToPixels(Pontos);
  resultado.Bold = Negrito;
  return resultado;
}

// Every design starts here, with the same paper, four equal margins, millimetre units and an
// 8-point Arial default font. The subreports copy this font but not the paper.
std::unique_ptr<TVelReport> novoRelatorio(const QString& Nome) {
  auto relatorio = std::make_unique<TVelReport>();
  relatorio->Title = Nome;
  relatorio->PaperWidthMM = PapelLargura;
  relatorio->PaperHeightMM = PapelAltura;
  relatorio->MarginLeftMM = Margem;
  relatorio->MarginTopMM = Margem;
  relatorio->MarginRightMM = Margem;
  relatorio->MarginBottomMM = Margem;
  relatorio->Units = TVelReportUnits::Millimetres;
  relatorio->Font = fonte(8);
  return relatorio;
}

// Text components: a caption printed as it stands (no name), or a component
// the fill writes (named).
template <typename T>
T* texto(TVelReportBand* Banda, const QString& Nome, double Esquerda, double Topo, double LarguraMM,
         double Altura, const TVelReportFont& Fonte,
         TVelTextAlign Alinhamento = TVelTextAlign::Left) {
  // Adds the component at the given position and size in the band's units (millimetres here), then
  // sets the name, font and alignment that all the text helpers share.
  T* componente = Banda->Add<T>(Esquerda, Topo, LarguraMM, Altura);
  componente->Name = Nome;
  componente->Font = Fonte;
  componente->Alignment = Alinhamento;
  return componente;
}

TVelReportLabel* rotulo(TVelReportBand* Banda, const QString& Legenda, double Esquerda, double Topo,
                        double LarguraMM, double Altura, const TVelReportFont& Fonte,
                        TVelTextAlign Alinhamento = TVelTextAlign::Left) {
  // The name is left empty, so escrever and Componente are not meant to reach this caption. Only
  // the caption text set here is printed.
  auto* componente =
      texto<TVelReportLabel>(Banda, QString(), Esquerda, Topo, LarguraMM, Altura, Fonte, Alinhamento);
  componente->Caption = Legenda;
  return componente;
}

// The component gets a name and no caption. Its text arrives later, when the fill calls escrever
// with the same name.
TVelReportLabel* campo(TVelReportBand* Banda, const QString& Nome, double Esquerda, double Topo,
                       double LarguraMM, double Altura, const TVelReportFont& Fonte,
                       TVelTextAlign Alinhamento = TVelTextAlign::Left) {
  return texto<TVelReportLabel>(Banda, Nome, Esquerda, Topo, LarguraMM, Altura, Fonte, Alinhamento);
}

// A memo whose box grows downwards with its lines.
TVelReportMemo* memo(TVelReportBand* Banda, const QString& Nome, double Topo, double Altura,
                     const TVelReportFont& Fonte, TVelTextAlign Alinhamento) {
  // Memos always start at the left edge and span the full Largura. Only their top, height, font
  // and alignment vary.
  auto* componente = texto<TVelReportMemo>(Banda, Nome, 0, Topo, Largura, Altura, Fonte, Alinhamento);
  componente->Stretch = true;
  return componente;
}

// DataField names the column of the detail JSON this text prints. ligarDetalhe later reads it back
// from the named component to tell TabelaDetalhe which columns are printed.
TVelReportDBText* textoBD(TVelReportBand* Banda, const QString& Nome, const QString& Campo,
                          double Esquerda, double Topo, double LarguraMM, double Altura,
                          const TVelReportFont& Fonte,
                          TVelTextAlign Alinhamento = TVelTextAlign::Left) {
  auto* componente =
      texto<TVelReportDBText>(Banda, Nome, Esquerda, Topo, LarguraMM, Altura, Fonte, Alinhamento);
  componente->DataField = Campo;
  return componente;
}

// A rule across the box's top edge.
TVelReportLine* regua(TVelReportBand* Banda, double Topo, double Esquerda = 0,
                      double LarguraMM = Largura) {
  // Rules are boxes 0.5 mm tall drawn with a 0.25 pen. The next row of text is placed 0.5 mm
  // lower, just under the box.
  auto* linha = Banda->Add<TVelReportLine>(Esquerda, Topo, LarguraMM, 0.5);
  linha->PenWidth = 0.25;
  return linha;
}

TVelReportPicture* imagem(TVelReportBand* Banda, const QString& Nome, double Esquerda, double Topo,
                          double LarguraMM, double Altura) {
  // Pictures are named so that CarregarImagem can fill them at fill time. Stretch is set on each
  // of them.
  auto* figura = Banda->Add<TVelReportPicture>(Esquerda, Topo, LarguraMM, Altura);
  figura->Name = Nome;
  figura->Stretch = true;
  return figura;
}

// Lays the band's rows (its components grouped by their design tops) out as
// EmpilharLinhas does, and grows the band by as much as its rows were pushed
// down, so that the components kept at its bottom stay below the rows that
// grew. Call once the band's components are all added.
void crescerComOsTextos(TVelReportBand* Banda) {
  // Keyed by the exact design top, so two components share a row only when their tops are equal.
  // The map hands the rows to EmpilharLinhas in order from the top down.
  std::map<double, std::vector<TVelReportComponent*>> porTopo;
  std::vector<std::pair<TVelReportComponent*, double>> lugares;
  for (const auto& componente : Banda->Components()) {
    porTopo[componente->Top].push_back(componente.get());
    // Each component's design top is recorded here, so the print handler can measure how far it
    // was moved.
    lugares.emplace_back(componente.get(), componente->Top);
  }
  std::vector<std::vector<TVelReportComponent*>> linhas;
  for (auto& [topo, componentes] : porTopo)
    linhas.push_back(std::move(componentes));
  EmpilharLinhas(*Banda, std::move(linhas));
  // The handler that EmpilharLinhas leaves on the band is moved into the new one and runs first.
  // The rows are therefore placed before the push is measured. A handler added to the band after
  // this call would replace both.
  auto empilhar = std::move(Banda->BeforePrint);
  // The design height is captured once. Each print starts from it again, so growth never builds up
  // across pages. Example: a 9.3 band whose name wraps to a second line pushes the row at 4.8 down
  // to 8.8, so descida is 4 and the band prints 13.3 tall.
  const double altura = Banda->Height;
  Banda->BeforePrint = [empilhar = std::move(empilhar), lugares = std::move(lugares),
                        altura](TVelReportBand& ABanda) {
    empilhar(ABanda);
    // descida starts at 0, so a component that moved up never makes the band shorter than its
    // design.
    double descida = 0;
    for (const auto& [componente, topo] : lugares)
      descida = std::max(descida, componente->Top - topo);
    ABanda.Height = altura + descida;
  };
}

// ---- Pieces the designs share ----

// The names of the sales header's components.
struct TNomesCabecalho {
  const char* RazaoSocial;
  const char* CNPJ;
  const char* Numero;
  const char* Emissao;
  const char* Impressao;
  const char* Usuario;
  const char* Cliente;
  const char* Vendedor;
};

// Company, "VENDA" with number and date, stamp and user, a rule, customer
// and seller: the header of the quote and the booklet. Returns the top of
// what follows.
double cabecalhoVenda(TVelReportBand* Banda, const TNomesCabecalho& Nomes,
                      const QString& LegendaVendedor) {
  // Rows sit at 0.5, 4.5, 9, 14.5, 19.5 and 24. The rule at 19 separates the stamp row from the
  // customer rows.
  campo(Banda, QString::fromLatin1(Nomes.RazaoSocial), 0, 0.5, Largura, 4, fonte(8, true));
  campo(Banda, QString::fromLatin1(Nomes.CNPJ), 0, 4.5, Largura, 4, fonte(8));
  const TVelReportFont numero = fonte(10, true, CourierNew);
  // "VENDA", the number and the date share one 5 mm row in 10-point bold Courier New, over the
  // columns 0–20, 20–50 and 50–83.8.
  rotulo(Banda, QStringLiteral("VENDA"), 0, 9, 20, 5, numero, TVelTextAlign::Center);
  campo(Banda, QString::fromLatin1(Nomes.Numero), 20, 9, 30, 5, numero, TVelTextAlign::Center);
  campo(Banda, QString::fromLatin1(Nomes.Emissao), 50, 9, Largura - 50, 5, numero,
        TVelTextAlign::Center);
  const TVelReportFont carimbo = fonte(8, false, CourierNew);
  campo(Banda, QString::fromLatin1(Nomes.Impressao), 0, 14.5, 42, 4, carimbo);
  campo(Banda, QString::fromLatin1(Nomes.Usuario), 42, 14.5, Largura - 42, 4, carimbo,
        TVelTextAlign::Right);
  regua(Banda, 19);
  rotulo(Banda, QStringLiteral("Cliente:"), 0, 19.5, 18, 4, fonte(8));
  campo(Banda, QString::fromLatin1(Nomes.Cliente), 18, 19.5, Largura - 18, 4, fonte(8, true));
  rotulo(Banda, LegendaVendedor, 0, 24, 18, 4, fonte(8));
  campo(Banda, QString::fromLatin1(Nomes.Vendedor), 18, 24, Largura - 18, 4, fonte(8, true));
  // The seller row starts at 24 and is 4 tall, so it ends at 28. The 0.5 gap gives 28.5, where the
  // quote places its payment subreport and the booklet its column captions.
  return 28.5;
}

// The column captions of the item list between two rules, from Topo; the
// last caption's size in points differs from one design to another.
void titulosColunas(TVelReportBand* Banda, double Topo, double PontosTotal) {
  // The captions sit between a rule at Topo and a rule at Topo + 6.5. Their left edges (0, 35, 49,
  // 66) match the item rows, so each caption stands over its figures.
  regua(Banda, Topo);
  const double linha = Topo + 0.5;
  rotulo(Banda, QStringLiteral("Descrição do Produto"), 0, linha, 35, 5.5, fonte(8));
  // Only "Qtd" uses 12-point bold, and "Total" takes its size from PontosTotal: 10 for the quote
  // and the mirror, 8 for the booklet.
  rotulo(Banda, QStringLiteral("Qtd"), 35, linha, 14, 5.5, fonte(12, true), TVelTextAlign::Right);
  rotulo(Banda, QStringLiteral("Vlr Unitário"), 49, linha, 17, 5.5, fonte(8), TVelTextAlign::Right);
  rotulo(Banda, QStringLiteral("Total"), 66, linha, Largura - 66, 5.5, fonte(PontosTotal, true),
         TVelTextAlign::Right);
  regua(Banda, linha + 6);
}

// The names of the item detail of the quote and the mirror.
struct TNomesItem {
  const char* Nome;
  const char* Quantidade;
  const char* ValorUnitario;
  const char* ValorTotal;
};

// One item: its name (growing with the text), then, right-aligned under it,
// the code (which follows the report's pipeline), quantity, unit price and
// total.
void detalheItem(TVelReport& Relatorio, const TNomesItem& Nomes) {
  // The band is 9.3 tall, with the name row at 0.3 and the figures row at 4.8. Growth comes from
  // crescerComOsTextos at the end.
  TVelReportBand* banda = Relatorio.AddBand(TVelBandKind::Detail, 9.3);
  auto* nome = textoBD(banda, QString::fromLatin1(Nomes.Nome), QStringLiteral("Produto_Nome"), 0,
                       0.3, Largura, 4, fonte(8, true));
  // Wrapping and Stretch let a long name take several lines. The figures row, which has a
  // different top, is then pushed down below it.
  nome->WordWrap = true;
  nome->Stretch = true;
  // The code's DB text has no name, so ligarDetalhe cannot list it and does not pass
  // Produto_Codigo to TabelaDetalhe as a printed column.
  textoBD(banda, QString(), QStringLiteral("Produto_Codigo"), 0, 4.8, 35, 3.5, fonte(7),
          TVelTextAlign::Right);
  textoBD(banda, QString::fromLatin1(Nomes.Quantidade), QStringLiteral("Quantidade"), 35, 4.8, 14,
          3.5, fonte(6, true), TVelTextAlign::Right);
  textoBD(banda, QString::fromLatin1(Nomes.ValorUnitario), QStringLiteral("ValorUnitario"), 49, 4.8,
          17, 3.5, fonte(6), TVelTextAlign::Right);
  textoBD(banda, QString::fromLatin1(Nomes.ValorTotal), QStringLiteral("ValorTotal"), 66, 4.8,
          Largura - 66, 3.5, fonte(6, true), TVelTextAlign::Right);
  // Called after all five texts are added, since it groups only the components already in the
  // band.
  crescerComOsTextos(banda);
}

// The names of the totals of the sales summaries.
struct TNomesTotais {
  const char* Bruto;
  const char* Percentual;
  const char* Desconto;
  const char* Liquido;
  const char* Itens;
};

// Gross, discounts (percentage and amount), net, a rule, the item count, a
// rule and "NÃO É DOCUMENTO FISCAL". Returns the top of what follows.
double totaisVenda(TVelReportBand* Banda, const TNomesTotais& Nomes) {
  // Rows sit at 1, 5 and 9, with labels in 0–40 and amounts right-aligned after 40. The discount
  // row splits into a percentage (40–58) and an amount (58–83.8).
  rotulo(Banda, QStringLiteral("Total Bruto"), 0, 1, 40, 4, fonte(8));
  campo(Banda, QString::fromLatin1(Nomes.Bruto), 40, 1, Largura - 40, 4, fonte(8, true),
        TVelTextAlign::Right);
  rotulo(Banda, QStringLiteral("Total Descontos:"), 0, 5, 40, 4, fonte(8));
  campo(Banda, QString::fromLatin1(Nomes.Percentual), 40, 5, 18, 4, fonte(8, true),
        TVelTextAlign::Right);
  campo(Banda, QString::fromLatin1(Nomes.Desconto), 58, 5, Largura - 58, 4, fonte(8, true),
        TVelTextAlign::Right);
  rotulo(Banda, QStringLiteral("Total Liquido:"), 0, 9, 40, 4, fonte(8));
  campo(Banda, QString::fromLatin1(Nomes.Liquido), 40, 9, Largura - 40, 4, fonte(8, true),
        TVelTextAlign::Right);
  regua(Banda, 13.5);
  campo(Banda, QString::fromLatin1(Nomes.Itens), 0, 14.5, Largura, 4, fonte(8));
  regua(Banda, 19);
  rotulo(Banda, QStringLiteral("NÃO É DOCUMENTO FISCAL"), 0, 19.5, Largura, 5, fonte(10),
         TVelTextAlign::Center);
  // The last caption starts at 19.5 and is 5 tall, so it ends at 24.5. The gap gives 25, which
  // itensEResumo passes to finalVenda as the top of the observation memo.
  return 25;
}

// The names of the end of the quote's and the mirror's summary.
struct TNomesEntrega {
  const char* Obs;
  const char* Vencimento; // null: no due-date line
  const char* Logradouro;
  const char* Numero;
  const char* Bairro;
  const char* Telefone;
  const char* Complemento;
};

// The observation memo from Topo, then, kept at the bottom of the band: the
// signature, the due date, the delivery address, and "NÃO É VALIDO COMO
// RECIBO" between rules.
void finalVenda(TVelReportBand* Banda, double Topo, const TNomesEntrega& Nomes) {
  // The observation memo is the only part of this block that is not kept at the bottom. It is
  // justified, 10-point bold, and grows with its lines.
  memo(Banda, QString::fromLatin1(Nomes.Obs), Topo, 5, fonte(10, true), TVelTextAlign::Justify);
  std::vector<TVelReportComponent*> fundo;
  // The bottom block starts 12 below the memo's design top. The signature rule is indented 12 on
  // each side, a width of 83.8 − 24 = 59.8.
  double y = Topo + 12;
  fundo.push_back(regua(Banda, y, 12, Largura - 24));
  fundo.push_back(rotulo(Banda, QStringLiteral("Assinatura"), 0, y + 0.5, Largura, 4, fonte(8, true),
                         TVelTextAlign::Center));
  y += 5;
  // The mirror passes null and the quote passes a name, so the mirror's block is 4.5 shorter. For
  // the quote, Topo 25 gives y 37, 42 (due date), 46.5, 51, 55.5 and a last rule at 60 + 8.5 =
  // 68.5, which ends at 69 in its 70.4 band. The mirror's last rule is at 64.
  if (Nomes.Vencimento != nullptr) {
    fundo.push_back(campo(Banda, QString::fromLatin1(Nomes.Vencimento), 0, y, Largura, 4,
                          fonte(8, true), TVelTextAlign::Center));
    y += 4.5;
  }
  fundo.push_back(rotulo(Banda, QStringLiteral("Endereço:"), 0, y, 15, 4, fonte(8)));
  fundo.push_back(campo(Banda, QString::fromLatin1(Nomes.Logradouro), 15, y, 50, 4, fonte(8)));
  fundo.push_back(campo(Banda, QString::fromLatin1(Nomes.Numero), 65, y, Largura - 65, 4, fonte(8)));
  y += 4.5;
  fundo.push_back(rotulo(Banda, QStringLiteral("Bairro:"), 0, y, 12, 4, fonte(8)));
  fundo.push_back(campo(Banda, QString::fromLatin1(Nomes.Bairro), 12, y, 45, 4, fonte(8)));
  fundo.push_back(campo(Banda, QString::fromLatin1(Nomes.Telefone), 57, y, Largura - 57, 4, fonte(8)));
  y += 4.5;
  fundo.push_back(
      campo(Banda, QString::fromLatin1(Nomes.Complemento), 0, y, Largura, 4, fonte(8)));
  y += 4.5;
  fundo.push_back(regua(Banda, y));
  fundo.push_back(rotulo(Banda, QStringLiteral("NÃO É VALIDO COMO RECIBO"), 0, y + 0.5, Largura, 4,
                         fonte(8, true), TVelTextAlign::Center));
  // The leading space in this caption is part of the printed text.
  fundo.push_back(rotulo(Banda, QStringLiteral(" NÃO COMPROVA PAGAMENTO"), 0, y + 4, Largura, 4,
                         fonte(8, true), TVelTextAlign::Center));
  fundo.push_back(regua(Banda, y + 8.5));
  // Every bottom component is flagged only after all have been added. crescerComOsTextos then runs
  // last, so the memo's growth raises the band and this block stays below the memo.
  for (TVelReportComponent* componente : fundo)
    componente->KeepAtBottom = true;
  crescerComOsTextos(Banda);
}

// The item detail and the summary of the quote and the mirror.
void itensEResumo(TVelReport& Relatorio, const TNomesItem& Item, double AlturaResumo,
                  const TNomesTotais& Totais, const TNomesEntrega& Final) {
  // The detail band is added before the summary, and the summary gets its totals and then the
  // closing block.
  detalheItem(Relatorio, Item);
  TVelReportBand* resumo = Relatorio.AddBand(TVelBandKind::Summary, AlturaResumo);
  finalVenda(resumo, totaisVenda(resumo, Totais), Final);
}

// ---- Fill helpers ----

// Writes a label's caption or a memo's text.
void escrever(TVelReport& Relatorio, const QString& Nome, const QString& Texto) {
  // The component is looked up by name. A label takes the text as its caption and a memo as its
  // lines. A null result also fails both dynamic_casts, so a name that is not found ends up in
  // ComponenteNaoEncontrado. A picture or DB text with that name ends up there too.
  TVelReportComponent* componente = ProcurarComponente(Relatorio, Nome);
  if (auto* rotuloAchado = dynamic_cast<TVelReportLabel*>(componente))
    rotuloAchado->Caption = Texto;
  else if (auto* memoAchado = dynamic_cast<TVelReportMemo*>(componente))
    memoAchado->Lines = Texto;
  else
    ComponenteNaoEncontrado(Nome);
}

// The settings' logo into the picture Nome, when one is set.
void carregarLogotipo(TVelReport& Relatorio, const QString& Nome,
                      const TVelContextoDocumento& Contexto) {
  // With no logo path set, the picture keeps its design state, and the component is not even
  // looked up.
  if (!Contexto.CaminhoLogotipo.isEmpty())
    CarregarImagem(Componente<TVelReportPicture>(Relatorio, Nome), Contexto.CaminhoLogotipo);
}

// Makes the detail table of JSON the records of Relatorio and of the named
// DB texts, whose fields are the ones its rows show.
void ligarDetalhe(TVelDocumento& Documento, TVelReport& Relatorio, const QString& JSON,
                  std::initializer_list<const char*> Nomes) {
  // Each name must be a DB text of Relatorio. Their DataFields are collected in the order given,
  // and that list is passed as the printed columns.
  std::vector<TVelReportDBText*> textos;
  QStringList impressos;
  for (const char* nome : Nomes) {
    textos.push_back(&Componente<TVelReportDBText>(Relatorio, QString::fromLatin1(nome)));
    impressos << textos.back()->DataField;
  }
  // The table is made from JSON on Documento, and its address is stored below in the report and in
  // each named text, so it must live as long as the report. Only the texts named here are given
  // the table directly.
  const TVelReportPipeline& tabela = TabelaDetalhe(Documento, JSON, impressos);
  Relatorio.Pipeline = &tabela;
  for (TVelReportDBText* texto : textos)
    texto->Pipeline = &tabela;
}

// How a key of the main data is printed.
enum class TForma {
  Texto,      // as sent
  CNPJ,       // "CNPJ: " + value
  Data,       // read as a date, printed dd/mm/yyyy
  Vencimento, // read as a date; "Data de Vencimento " + dd/mm/yyyy after 30/12/1899
  Itens,      // "Total de Itens " + value
  Percentual, // value + "%"
};

// A key of the main data and the component of each document that shows it
// (null: that document does not).
struct TCampoPrincipal {
  // Chave is the JSON key read from the main dataset. The three names after it are the components
  // of the quote, the booklet and the mirror, in the same order as TColuna.
  const char* Chave;
  const char* Orcamento;
  const char* Carne;
  const char* Espelho;
  TForma Forma;
};

// clang-format off
const TCampoPrincipal CamposPrincipais[] = {
  {"RazaoSocial",                 "ppOvRazaoSocial",                "ppCarnetRazaoSocial",             "ppEF_RazaoSocial",         TForma::Texto},
  {"NomeFantasia",                nullptr,                          nullptr,                           "ppEF_NomeFantasia",        TForma::Texto},
  {"CNPJ",                        "ppOvCNPJ",                       "ppCarnetCNPJ",                    "ppEF_CNPJ",                TForma::CNPJ},
  {"Natureza",                    nullptr,                          nullptr,                           "ppEF_Natureza",            TForma::Texto},
  {"Venda_Numero",                "ppOvVenda_Numero",               "ppCarnetVenda_Numero",            nullptr,                    TForma::Texto},
  {"NumeroPedido",                nullptr,                          nullptr,                           "ppEF_Numero",              TForma::Texto},
  {"DataEmissao",                 "ppOvDataEmissao",                "ppCarnetDataEmissao",             "ppEF_Emissao",             TForma::Data},
  {"DataVencimentoOrcamento",     "ppOvVencimentoOrcamento",        nullptr,                           nullptr,                    TForma::Vencimento},
  {"Cliente_Nome",                "ppOvCliente_Nome",               "ppCarnetCliente_Nome",            "ppEF_ClienteNome",         TForma::Texto},
  {"Vendedor_Nome",               "ppOvVendedor_Nome",              "ppCarnetVendedor_Nome",           nullptr,                    TForma::Texto},
  {"Obs",                         "ppOvObs",                        nullptr,                           "ppEF_Obs",                 TForma::Texto},
  {"Usuario_Nome",                "ppOvUsuario_Nome",               "ppCarnetUsuario_Nome",            "ppEF_UsuarioNome",         TForma::Texto},
  {"TotalQtdItens",               "ppOvTotalItens",                 "ppCarnetTotalItens",              "ppEF_TotalItens",          TForma::Itens},
  {"ValorTotalBruto",             "ppOvValorTotalBruto",            "ppCarnetValorTotalBruto",         "ppEF_TotalBruto",          TForma::Texto},
  {"ValorTotalDesconto",          "ppOvValorTotalDesconto",         "ppCarnetValorTotalDesconto",      "ppEF_TotalDesconto",       TForma::Texto},
  {"PercentualTotalDesconto",     "ppOvPercentualTotalDesconto",    "ppCarnetPercentualTotalDesconto", "ppEF_PercentualDesconto",  TForma::Percentual},
  {"ValorTotalLiquido",           "ppOvValorTotalLiquido",          "ppCarnetValorTotalLiquido",       "ppEF_TotalLiquido",        TForma::Texto},
  {"EntregaLogradouro_Nome",      "ppOvEntregaLogradouro_Nome",     nullptr,                           "ppEF_EntregaLogradouro",   TForma::Texto},
  {"EntregaEndereco_Numero",      "ppOvEntregaEndereco_Numero",     nullptr,                           "ppEF_EntregaNumero",       TForma::Texto},
  {"EntregaBairro_Nome",          "ppOvEntregaBairro_Nome",         nullptr,                           "ppEF_EntregaBairro",       TForma::Texto},
  {"EntregaTelefone",             "ppOvEntregaTelefone",            nullptr,                           "ppEF_EntregaTelefone",     TForma::Texto},
  {"EntregaEndereco_Complemento", "ppOvEntregaEnderecoComplemento", nullptr,                           "ppEF_EntregaComplemento",  TForma::Texto},
};

// The receipt: a key of DadosPrincipais, its component, whether it is shown
// as "##" + value + "#".
struct TCampoRecibo {
  const char* Chave;
  const char* Componente;
  bool Valor;
};

// The receipt reads every key as plain text, DataEmissao included, and does no date formatting.
// Only Valor is wrapped, so "150,00" prints as "##150,00#".
const TCampoRecibo CamposRecibo[] = {
  {"Cliente_Nome",         "ppRecibo_ClienteNome",         false},
  {"Cliente_CPFCNPJ",      "ppRecibo_ClienteCPFCNPJ",      false},
  {"Empresa_CNPJ",         "ppRecibo_EmpresaCNPJ",         false},
  {"Empresa_RazaoSocial",  "ppRecibo_EmpresaRazaoSocial",  false},
  {"Empresa_NomeFantasia", "ppRecibo_EmpresaNomeFantasia", false},
  {"Valor",                "ppRecibo_Valor",               true},
  {"QuantiaExtenso",       "ppRecibo_QuantiaExtenso",      false},
  {"Referente",            "ppRecibo_Referente",           false},
  {"DataHoraImpressao",    "ppRecibo_DataHoraImpressao",   false},
  {"Usuario_Nome",         "ppRecibo_UsuarioNome",         false},
  {"DataEmissao",          "ppRecibo_DataExtenso",         false},
};

// The declaration of goods taken on approval, piece by piece.
const char16_t* const PartesDeclaracao[] = {
  u" Declaro para os devidos fins que as ",
  u"mercadorias que estou recebendo em ",
  u"condicional estão em perfeito estado, pois ",
  u"as conferi em conjunto com a vendedora ",
  u"e se qualquer delas apresentar danos ",
  u"quando da devolução esses serão de ",
  u"minha e única inteira responsabilidade. ",
  u"Por isso, obrigo-me desde já a adquirí-la. ",
  u"As referidas mercadorias serão ",
  u"devolvidas no prazo máximo de 24 horas ",
  u"ou será formalizada a venda passando ",
  u"este documento de autorização de ",
  u"condicional por mim assinado a ter valor ",
  u"de título extrajudicial. ",
};
// clang-format on

enum class TColuna { Orcamento, Carne, Espelho };

// Texto, CNPJ, Itens and Percentual use the key's text as it stands. Data and Vencimento read it
// through AsDate and print it as dd/mm/yyyy.
QString textoPrincipal(const TVelDataSet& Dados, const TCampoPrincipal& Campo) {
  const QString chave = QString::fromLatin1(Campo.Chave);
  switch (Campo.Forma) {
  case TForma::Texto:
    return Dados.FieldByName(chave);
  case TForma::CNPJ:
    return QStringLiteral("CNPJ: ") + Dados.FieldByName(chave);
  case TForma::Data:
    return FormatDateDMY(Dados.AsDate(chave));
  case TForma::Vencimento: {
    const TDateTime vencimento = Dados.AsDate(chave);
    // A due date of 0 or earlier (30/12/1899 or before) gives an empty string. The due-date line
    // of the quote is then written blank rather than left with its design text.
    return vencimento > 0 ? QStringLiteral("Data de Vencimento ") + FormatDateDMY(vencimento)
                          : QString();
  }
  case TForma::Itens:
    return QStringLiteral("Total de Itens ") + Dados.FieldByName(chave);
  case TForma::Percentual:
    return Dados.FieldByName(chave) + QLatin1Char('%');
  }
  // Reached only by a TForma value outside its listed enumerators.
  return QString();
}

// Writes the main data of the document in Coluna, and the print stamp into
// Impressao.
void escreverPrincipais(TVelReport& Relatorio, const TVelDataSet& Dados, TColuna Coluna,
                        const char* Impressao) {
  // The column is chosen per document, and a null entry skips that key. The quote, for example,
  // writes neither NomeFantasia nor Natureza, and only the mirror writes NumeroPedido.
  for (const TCampoPrincipal& campoPrincipal : CamposPrincipais) {
    const char* nome = Coluna == TColuna::Orcamento ? campoPrincipal.Orcamento
                       : Coluna == TColuna::Carne   ? campoPrincipal.Carne
                                                    : campoPrincipal.Espelho;
    // Every non-null name in the chosen column must be a label or memo of the design. Otherwise
    // escrever passes it to ComponenteNaoEncontrado.
    if (nome != nullptr)
      escrever(Relatorio, QString::fromLatin1(nome), textoPrincipal(Dados, campoPrincipal));
  }
  // The print stamp is written after the data, into the component the caller names, and does not
  // come from the JSON.
  escrever(Relatorio, QString::fromLatin1(Impressao), CarimboImpressao());
}

// The document takes ownership of the design. The fills then work on it through a reference to
// documento->Relatorio.
std::unique_ptr<TVelDocumento> novoDocumento(std::unique_ptr<TVelReport> Relatorio) {
  auto documento = std::make_unique<TVelDocumento>();
  documento->Relatorio = std::move(Relatorio);
  return documento;
}

} // namespace

// ---- Designs ----

std::unique_ptr<TVelReport> ppOrcamentoVenda40() {
  // The quote's bands: a title with logo, title captions and QR code, a header with the sales
  // header and the payment terms, the column captions, the item detail and the summary.
  auto relatorio = novoRelatorio(QStringLiteral("ppOrcamentoVenda40"));

  TVelReportBand* titulo = relatorio->AddBand(TVelBandKind::Title, 47.1);
  // The title's captions are 64 wide, which leaves the right-hand 17.7 for the QR picture (at 83.8
  // − 17.7 = 66.1) and the "Acompanhe On-Line" caption under it. The rule at 46.6 ends the 47.1
  // band.
  titulo->HeightFollowsContent = true;
  imagem(titulo, QStringLiteral("ppOvImagemCabec"), 0, 0, 72.0, 26.2);
  rotulo(titulo, QStringLiteral("ORÇAMENTO DE"), 0, 27.5, 64, 6, fonte(14, true), TVelTextAlign::Center);
  rotulo(titulo, QStringLiteral("VENDA"), 0, 34, 64, 6, fonte(14, true), TVelTextAlign::Center);
  imagem(titulo, QStringLiteral("ppOvImageQrCode"), Largura - 17.7, 26.8, 17.7, 17.2);
  rotulo(titulo, QStringLiteral("Acompanhe On-Line"), Largura - 20, 44, 20, 2.6,
         fonte(6, false, ArialNarrow), TVelTextAlign::Center);
  regua(titulo, 46.6);

  TVelReportBand* cabecalho = relatorio->AddBand(TVelBandKind::Header, 36.8);
  cabecalho->HeightFollowsContent = true;
  const double abaixo = cabecalhoVenda(
      cabecalho,
      {"ppOvRazaoSocial", "ppOvCNPJ", "ppOvVenda_Numero", "ppOvDataEmissao", "ppOvImpressao",
       "ppOvUsuario_Nome", "ppOvCliente_Nome", "ppOvVendedor_Nome"},
      QStringLiteral("Vendedor(a):"));
  // The payment terms go in a subreport placed at 28.5, just under the seller row and 0 tall.
  // VendaOrcamento binds its rows to their own detail table.
  auto* negociacao = cabecalho->Add<TVelReportSubReport>(0, abaixo, Largura, 0);
  negociacao->Name = QStringLiteral("ppSR_Negociacao");
  // The subreport has its own report: its components are looked up there, not in the main report.
  // It sets the units and copies the main font.
  TVelReport& termos = negociacao->Report();
  termos.Units = TVelReportUnits::Millimetres;
  termos.Font = relatorio->Font;
  TVelReportBand* tituloTermos = termos.AddBand(TVelBandKind::Title, 6.5);
  rotulo(tituloTermos, QStringLiteral("NEGOCIAÇÃO"), 0, 0.5, Largura, 5, fonte(10, true));
  regua(tituloTermos, 6);
  TVelReportBand* termo = termos.AddBand(TVelBandKind::Detail, 5.0);
  textoBD(termo, QStringLiteral("ppOvFormaCobranca_Descricao"), QStringLiteral("FormaCobranca_Descricao"),
          0, 0.3, 55, 4.5, fonte(10, true));
  textoBD(termo, QStringLiteral("ppOvFormaCobranca_Valor"), QStringLiteral("Valor"), 55, 0.3,
          Largura - 55, 4.5, fonte(10, true), TVelTextAlign::Right);

  // The captions come after the payment terms, which print below the band
  // that holds them.
  TVelReportBand* colunas = relatorio->AddBand(TVelBandKind::ColumnHeader, 7);
  // The rules fall at 0.5 and 7.0 in a band of height 7, with "Total" in 10 points.
  titulosColunas(colunas, 0.5, 10);

  itensEResumo(*relatorio,
               {"ppOvProduto_Nome", "ppOvProdutoQuantidade", "ppOvProdutoValorUnitario",
                "ppOvProdutoValorTotal"},
               70.4,
               {"ppOvValorTotalBruto", "ppOvPercentualTotalDesconto", "ppOvValorTotalDesconto",
                "ppOvValorTotalLiquido", "ppOvTotalItens"},
               {"ppOvObs", "ppOvVencimentoOrcamento", "ppOvEntregaLogradouro_Nome",
                "ppOvEntregaEndereco_Numero", "ppOvEntregaBairro_Nome", "ppOvEntregaTelefone",
                "ppOvEntregaEnderecoComplemento"});
  return relatorio;
}

// The booklet: a centred logo and title, the sales header with the column captions, a fixed item
// row, then the totals, the installment captions and a subreport of receivables.
std::unique_ptr<TVelReport> ppCarnetPagamentos40() {
  auto relatorio = novoRelatorio(QStringLiteral("ppCarnetPagamentos40"));

  TVelReportBand* titulo = relatorio->AddBand(TVelBandKind::Title, 32.0);
  // The logo is centred: (83.8 − 72) / 2 = 5.9 from the left.
  imagem(titulo, QStringLiteral("ppCarnetImagemLogo"), (Largura - 72.0) / 2, 0, 72.0, 26.2);
  rotulo(titulo, QStringLiteral("CARNÊ DE PAGAMENTOS"), 0, 26.5, Largura, 5.5, fonte(14, true),
         TVelTextAlign::Center);

  TVelReportBand* cabecalho = relatorio->AddBand(TVelBandKind::Header, 36.2);
  cabecalho->HeightFollowsContent = true;
  const double abaixo = cabecalhoVenda(
      cabecalho,
      {"ppCarnetRazaoSocial", "ppCarnetCNPJ", "ppCarnetVenda_Numero", "ppCarnetDataEmissao",
       "ppCarnetImpressao", "ppCarnetUsuario_Nome", "ppCarnetCliente_Nome", "ppCarnetVendedor_Nome"},
      QStringLiteral("Vendedor:"));
  // The booklet puts the column captions in its own header, from 28.5, so the rules fall at 28.5
  // and 35.0.
  titulosColunas(cabecalho, abaixo, 8);

  // The booklet's item row has neither WordWrap nor crescerComOsTextos, so its name stays on one
  // 4-tall line. Its code is a named DB text after an "ID:" caption.
  TVelReportBand* item = relatorio->AddBand(TVelBandKind::Detail, 9.3);
  textoBD(item, QStringLiteral("ppCarnetProduto_Nome"), QStringLiteral("Produto_Nome"), 0, 0.3,
          Largura, 4, fonte(8, true));
  rotulo(item, QStringLiteral("ID:"), 0, 4.8, 5, 4, fonte(8));
  textoBD(item, QStringLiteral("ppCarnetProduto_Codigo"), QStringLiteral("Produto_Codigo"), 5, 4.8,
          25, 4, fonte(8));
  textoBD(item, QStringLiteral("ppCarnetProdutoQuantidade"), QStringLiteral("Quantidade"), 30, 4.3,
          19, 5, fonte(12, true), TVelTextAlign::Right);
  textoBD(item, QStringLiteral("ppCarnetProdutoValorUnitario"), QStringLiteral("ValorUnitario"), 49,
          5.3, 17, 3.5, fonte(6), TVelTextAlign::Right);
  textoBD(item, QStringLiteral("ppCarnetProdutoValorTotal"), QStringLiteral("ValorTotal"), 66, 5.3,
          Largura - 66, 3.5, fonte(6, true), TVelTextAlign::Right);

  TVelReportBand* resumo = relatorio->AddBand(TVelBandKind::Summary, 38.4);
  resumo->HeightFollowsContent = true;
  // The totals end at 25. The rule and "PARCELAMENTOS" follow there, and y becomes 31 for the
  // column captions.
  double y = totaisVenda(resumo, {"ppCarnetValorTotalBruto", "ppCarnetPercentualTotalDesconto",
                                  "ppCarnetValorTotalDesconto", "ppCarnetValorTotalLiquido",
                                  "ppCarnetTotalItens"});
  regua(resumo, y);
  rotulo(resumo, QStringLiteral("PARCELAMENTOS"), 0, y + 0.5, Largura, 5, fonte(10, true),
         TVelTextAlign::Center);
  y += 6;
  // Columns of the contasReceber: Id, Etapa, Cobrança, Vencimento, Valor and
  // the place to mark the payment.
  struct TColunaParcela {
    // Each column gives one caption in the summary and one DB text in the receivables row, with
    // the same left edge, width and alignment, so they line up.
    const char16_t* Legenda;
    const char* Nome;
    const char* Campo;
    double Esquerda;
    double LarguraMM;
    TVelTextAlign Alinhamento;
  };
  // Cobrança's DB text is left unnamed, so Carne does not list it among the texts it binds, and
  // FormaCobranca is not among the fields it passes as printed.
  const TColunaParcela parcelas[] = {
      {u"Id", "ppCarnetContasReceber_Id", "Id", 0, 8, TVelTextAlign::Left},
      {u"Etapa", "ppCarnetContasReceber_Etapa", "Etapa", 8, 10, TVelTextAlign::Left},
      {u"Cobrança", "", "FormaCobranca", 18, 24, TVelTextAlign::Left},
      {u"Vencimento", "ppCarnetContasReceber_Vencimento", "DataVencimento", 42, 14, TVelTextAlign::Left},
      {u"Valor", "ppCarnetContasReceber_Valor", "Valor", 56, 14, TVelTextAlign::Right},
  };
  // The subreport sits 3.5 below the captions, which are 3 tall at y = 31, so its rows start at
  // 34.5.
  auto* contasReceber = resumo->Add<TVelReportSubReport>(0, y + 3.5, Largura, 0);
  contasReceber->Name = QStringLiteral("ppContasReceberCarnet");
  TVelReport& contas = contasReceber->Report();
  contas.Units = TVelReportUnits::Millimetres;
  contas.Font = relatorio->Font;
  TVelReportBand* parcela = contas.AddBand(TVelBandKind::Detail, 7.7);
  for (const TColunaParcela& coluna : parcelas) {
    rotulo(resumo, QString::fromUtf16(coluna.Legenda), coluna.Esquerda, y, coluna.LarguraMM, 3,
           fonte(6), coluna.Alinhamento);
    textoBD(parcela, QString::fromLatin1(coluna.Nome), QString::fromLatin1(coluna.Campo),
            coluna.Esquerda, 1, coluna.LarguraMM, 3, fonte(6), coluna.Alinhamento);
  }
  // The mark column starts at 71, just past Valor (56 + 14 = 70), and runs to 83.8.
  rotulo(parcela, QStringLiteral("__________"), 71, 1, Largura - 71, 3, fonte(6),
         TVelTextAlign::Right);
  return relatorio;
}

// The billing mirror: a title with logo and company, a header with nature, number, date, stamp,
// customer and column captions, the item detail, and the summary without a due date.
std::unique_ptr<TVelReport> ppEF() {
  auto relatorio = novoRelatorio(QStringLiteral("ppEF"));

  TVelReportBand* titulo = relatorio->AddBand(TVelBandKind::Title, 35.7);
  // The logo is centred: (83.8 − 73.1) / 2 = 5.35.
  imagem(titulo, QStringLiteral("ppEF_Logotipo"), (Largura - 73.1) / 2, 0, 73.1, 19.5);
  // Only the trade name wraps and stretches. crescerComOsTextos then moves the company name, the
  // CNPJ and the rule below it, and grows the 35.7 band by the same amount.
  auto* fantasia = campo(titulo, QStringLiteral("ppEF_NomeFantasia"), 0, 20, Largura, 5.5,
                         fonte(12, true), TVelTextAlign::Center);
  fantasia->WordWrap = true;
  fantasia->Stretch = true;
  campo(titulo, QStringLiteral("ppEF_RazaoSocial"), 0, 26, Largura, 3.5, fonte(7, true));
  campo(titulo, QStringLiteral("ppEF_CNPJ"), 0, 29.5, Largura, 4, fonte(8));
  regua(titulo, 34.5);
  crescerComOsTextos(titulo);

  TVelReportBand* cabecalho = relatorio->AddBand(TVelBandKind::Header, 26.7);
  cabecalho->HeightFollowsContent = true;
  // Natureza is written from the main data, and EspelhoFaturamento writes "CONDICIONAL" over it
  // when Condicional is set.
  campo(cabecalho, QStringLiteral("ppEF_Natureza"), 0, 0.5, Largura, 5, fonte(11, true),
        TVelTextAlign::Center);
  const TVelReportFont numero = fonte(10, true, CourierNew);
  rotulo(cabecalho, QStringLiteral("Nº"), 0, 6, 8, 5, numero);
  campo(cabecalho, QStringLiteral("ppEF_Numero"), 8, 6, 35, 5, numero);
  campo(cabecalho, QStringLiteral("ppEF_Emissao"), 43, 6, Largura - 43, 5, numero,
        TVelTextAlign::Right);
  const TVelReportFont carimbo = fonte(8, false, CourierNew);
  campo(cabecalho, QStringLiteral("ppEF_Impressao"), 0, 11, 42, 4, carimbo);
  campo(cabecalho, QStringLiteral("ppEF_UsuarioNome"), 42, 11, Largura - 42, 4, carimbo,
        TVelTextAlign::Right);
  regua(cabecalho, 15);
  rotulo(cabecalho, QStringLiteral("Cliente:"), 0, 15.5, 14, 4, fonte(8));
  campo(cabecalho, QStringLiteral("ppEF_ClienteNome"), 14, 15.5, Largura - 14, 4, fonte(8, true));
  // The column captions start at 20, just under the customer row (15.5 + 4), so the rules fall at
  // 20 and 26.5.
  titulosColunas(cabecalho, 20, 10);

  itensEResumo(*relatorio,
               {"ppEF_ProdutoNome", "ppEF_ProdutoQuantidade", "ppEF_ProdutoValorUnitario",
                "ppEF_ProdutoValorTotal"},
               70.6,
               {"ppEF_TotalBruto", "ppEF_PercentualDesconto", "ppEF_TotalDesconto", "ppEF_TotalLiquido",
                "ppEF_TotalItens"},
               {"ppEF_Obs", nullptr, "ppEF_EntregaLogradouro", "ppEF_EntregaNumero", "ppEF_EntregaBairro",
                "ppEF_EntregaTelefone", "ppEF_EntregaComplemento"});
  return relatorio;
}

// The receipt: a title band with the company and a single header band that holds all the body. It
// has no detail or summary band.
std::unique_ptr<TVelReport> ppRecibo() {
  auto relatorio = novoRelatorio(QStringLiteral("ppRecibo"));

  TVelReportBand* titulo = relatorio->AddBand(TVelBandKind::Title, 17.5);
  titulo->HeightFollowsContent = true;
  auto* fantasia = campo(titulo, QStringLiteral("ppRecibo_EmpresaNomeFantasia"), 0, 0.5, Largura,
                         5.5, fonte(12, true), TVelTextAlign::Center);
  fantasia->WordWrap = true;
  fantasia->Stretch = true;
  campo(titulo, QStringLiteral("ppRecibo_EmpresaRazaoSocial"), 0, 6.5, Largura, 3.5, fonte(7, true));
  campo(titulo, QStringLiteral("ppRecibo_EmpresaCNPJ"), 0, 10, Largura, 4, fonte(8));
  regua(titulo, 14.5);
  // The same title layout as the mirror's, one millimetre higher. A wrapped trade name pushes the
  // company name, the CNPJ and the rule down.
  crescerComOsTextos(titulo);

  TVelReportBand* cabecalho = relatorio->AddBand(TVelBandKind::Header, 87.6);
  rotulo(cabecalho, QStringLiteral("RECIBO"), 0, 1, Largura, 5, fonte(11, true), TVelTextAlign::Center);
  const TVelReportFont carimbo = fonte(8, false, CourierNew);
  campo(cabecalho, QStringLiteral("ppRecibo_DataHoraImpressao"), 0, 7, 42, 4, carimbo);
  campo(cabecalho, QStringLiteral("ppRecibo_UsuarioNome"), 42, 7, Largura - 42, 4, carimbo,
        TVelTextAlign::Right);
  regua(cabecalho, 11.5);
  campo(cabecalho, QStringLiteral("ppRecibo_Valor"), 0, 12.5, Largura, 3.5, fonte(7, true),
        TVelTextAlign::Right);
  rotulo(cabecalho, QStringLiteral("Recebi de "), 0, 17, 18, 4.5, fonte(10));
  campo(cabecalho, QStringLiteral("ppRecibo_ClienteNome"), 18, 17, Largura - 18, 4.5, fonte(10));
  campo(cabecalho, QStringLiteral("ppRecibo_ClienteCPFCNPJ"), 0, 22, Largura, 4.5, fonte(10));
  // The amount in words gets CharWrap on top of the memo's Stretch. The three memos at 27, 33 and
  // 38 grow downwards.
  memo(cabecalho, QStringLiteral("ppRecibo_QuantiaExtenso"), 27, 5, fonte(10, true),
       TVelTextAlign::Left)
      ->CharWrap = true;
  memo(cabecalho, QStringLiteral("ppRecibo_Referente"), 33, 4, fonte(8), TVelTextAlign::Justify);
  memo(cabecalho, QStringLiteral("ppRecibo_DataExtenso"), 38, 4, fonte(8), TVelTextAlign::Right);
  // The signature, thanks and rules are kept at the bottom. crescerComOsTextos, called after all
  // of them, grows the 87.6 band by as much as the memos push their rows down.
  TVelReportComponent* const fundo[] = {
      regua(cabecalho, 66, 12, Largura - 24),
      rotulo(cabecalho, QStringLiteral("Assinatura"), 0, 66.5, Largura, 4, fonte(8, true),
             TVelTextAlign::Center),
      regua(cabecalho, 75),
      rotulo(cabecalho, QStringLiteral("Obrigado e volte sempre!"), 0, 75.5, Largura, 4,
             fonte(8, true), TVelTextAlign::Center),
      regua(cabecalho, 80),
  };
  for (TVelReportComponent* componente : fundo)
    componente->KeepAtBottom = true;
  crescerComOsTextos(cabecalho);
  return relatorio;
}

// ---- Fills ----

QString DeclaracaoCondicional() {
  // The pieces are joined with nothing between them. Each one ends with a space, so the words stay
  // apart, and the whole text starts and ends with a space.
  QString declaracao;
  for (const char16_t* parte : PartesDeclaracao)
    declaracao += QString::fromUtf16(parte);
  return declaracao;
}

std::unique_ptr<TVelDocumento> VendaOrcamento(const TVelContextoDocumento& Contexto,
                                              const QString& DadosRecebidos,
                                              const QString& DadosProdutos,
                                              const QString& DadosNegociacao) {
  auto documento = novoDocumento(ppOrcamentoVenda40());
  TVelReport& relatorio = *documento->Relatorio;
  {
    // The main dataset and the downloaded QR picture live only in this block. The detail tables
    // are built afterwards from their own JSON.
    const TVelDataSet dados = JsonToDataset(DadosRecebidos);
    // The QR picture is downloaded from the main data before any component is written.
    const TImagemBaixada qrCode = BaixarImagemQrCode(dados, Contexto);
    escreverPrincipais(relatorio, dados, TColuna::Orcamento, "ppOvImpressao");
    CarregarImagem(Componente<TVelReportPicture>(relatorio, QStringLiteral("ppOvImageQrCode")), qrCode);
    carregarLogotipo(relatorio, QStringLiteral("ppOvImagemCabec"), Contexto);
  }
  ligarDetalhe(*documento, relatorio, DadosProdutos,
               {"ppOvProduto_Nome", "ppOvProdutoQuantidade", "ppOvProdutoValorUnitario",
                "ppOvProdutoValorTotal"});
  // The payment terms are bound inside the subreport's own report, where
  // ppOvFormaCobranca_Descricao and ppOvFormaCobranca_Valor are looked up, to a second table made
  // from DadosNegociacao.
  ligarDetalhe(*documento,
               Componente<TVelReportSubReport>(relatorio, QStringLiteral("ppSR_Negociacao")).Report(),
               DadosNegociacao, {"ppOvFormaCobranca_Descricao", "ppOvFormaCobranca_Valor"});
  // The output options are set only after every text is written and every table is bound. Each
  // fill then tags the document with its own TipoImpressao.
  DefinirOpcoesSaida(relatorio);
  documento->TipoImpressao = QStringLiteral("VendaOrcamento");
  return documento;
}

// Unlike the quote, the booklet downloads no QR picture. Its item table also lists the code as a
// printed column.
std::unique_ptr<TVelDocumento> Carne(const TVelContextoDocumento& Contexto,
                                     const QString& DadosRecebidos, const QString& DadosProdutos,
                                     const QString& DadosReceber) {
  auto documento = novoDocumento(ppCarnetPagamentos40());
  TVelReport& relatorio = *documento->Relatorio;
  {
    const TVelDataSet dados = JsonToDataset(DadosRecebidos);
    escreverPrincipais(relatorio, dados, TColuna::Carne, "ppCarnetImpressao");
    carregarLogotipo(relatorio, QStringLiteral("ppCarnetImagemLogo"), Contexto);
  }
  ligarDetalhe(*documento, relatorio, DadosProdutos,
               {"ppCarnetProduto_Nome", "ppCarnetProduto_Codigo", "ppCarnetProdutoQuantidade",
                "ppCarnetProdutoValorUnitario", "ppCarnetProdutoValorTotal"});
  // The receivables are bound inside the ppContasReceberCarnet subreport, to a table made from
  // DadosReceber. Four of its five DB texts are listed.
  ligarDetalhe(*documento,
               Componente<TVelReportSubReport>(relatorio, QStringLiteral("ppContasReceberCarnet"))
                   .Report(),
               DadosReceber,
               {"ppCarnetContasReceber_Id", "ppCarnetContasReceber_Etapa",
                "ppCarnetContasReceber_Vencimento", "ppCarnetContasReceber_Valor"});
  DefinirOpcoesSaida(relatorio);
  documento->TipoImpressao = QStringLiteral("Carne");
  return documento;
}

// With Condicional false, the mirror prints the main data as sent, including its Natureza and
// observation.
std::unique_ptr<TVelDocumento> EspelhoFaturamento(const TVelContextoDocumento& Contexto,
                                                  const QString& DadosRecebidos,
                                                  const QString& DadosProdutos, bool Condicional) {
  auto documento = novoDocumento(ppEF());
  TVelReport& relatorio = *documento->Relatorio;
  {
    const TVelDataSet dados = JsonToDataset(DadosRecebidos);
    escreverPrincipais(relatorio, dados, TColuna::Espelho, "ppEF_Impressao");
    // This must follow escreverPrincipais: "CONDICIONAL" replaces the written Natureza, and the
    // declaration is appended to the observation that was just written.
    if (Condicional) {
      escrever(relatorio, QStringLiteral("ppEF_Natureza"), QStringLiteral("CONDICIONAL"));
      // The observation, an empty line, then the declaration; without an
      // observation the declaration alone.
      auto& obs = Componente<TVelReportMemo>(relatorio, QStringLiteral("ppEF_Obs"));
      // Example: an observation "Entregar à tarde" becomes "Entregar à tarde", an empty line, then
      // the declaration. An empty observation becomes the declaration alone.
      if (!obs.Lines.isEmpty())
        obs.Lines += QStringLiteral("\n\n");
      obs.Lines += DeclaracaoCondicional();
    }
    carregarLogotipo(relatorio, QStringLiteral("ppEF_Logotipo"), Contexto);
  }
  ligarDetalhe(*documento, relatorio, DadosProdutos,
               {"ppEF_ProdutoNome", "ppEF_ProdutoQuantidade", "ppEF_ProdutoValorUnitario",
                "ppEF_ProdutoValorTotal"});
  DefinirOpcoesSaida(relatorio);
  documento->TipoImpressao = QStringLiteral("EspelhoFaturamento");
  return documento;
}

// The receipt takes no context, so it loads no logo or QR picture and binds no detail table. Every
// CamposRecibo key is written from the single main dataset.
std::unique_ptr<TVelDocumento> ImprimirRecibo(const QString& DadosRecebidos) {
  auto documento = novoDocumento(ppRecibo());
  TVelReport& relatorio = *documento->Relatorio;
  {
    const TVelDataSet dados = JsonToDataset(DadosRecebidos);
    // Each key's text goes to its component, wrapped in "##…#" only when Valor is set. The
    // components are labels or memos, so escrever can write them.
    for (const TCampoRecibo& campoRecibo : CamposRecibo) {
      const QString valor = dados.FieldByName(QString::fromLatin1(campoRecibo.Chave));
      escrever(relatorio, QString::fromLatin1(campoRecibo.Componente),
               campoRecibo.Valor ? QStringLiteral("##") + valor + QLatin1Char('#') : valor);
    }
  }
  DefinirOpcoesSaida(relatorio);
  documento->TipoImpressao = QStringLiteral("Recibo");
  return documento;
}
