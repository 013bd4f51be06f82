// The draft-mode prints of the window's test actions, on a dot-matrix
// printer in text mode (RDprint.h): the sales order laid out in character
// lines and columns, the cheque test, and cheques from a table of positions
// and values. No request reaches them.
//
// Each print makes its own draft-printing component, shows its preview
// (captioned as below) and sends the pages to the printer queue of the
// settings, else to the user's default destination, when the operator
// prints from the preview. The routines may be called from the GUI thread
// or any other: the preview always runs on the GUI thread.
#pragma once

#include "EuTypes.h"
#include "uInterfaces.h"

#include <QString>

#include <vector>

class TRDprint;

// One cheque of cdsImpressao: where each piece goes (line and column of the
// base grid) and what is printed.
struct TVelChequeImpressao {
  int Linha_Valor = 0;
  int Coluna_Valor = 0;
  int Linha_ValorExtenso = 0;
  int Coluna_ValorExtenso = 0;
  int Linha_ValorExtensoSegLin = 0;
  int Coluna_ValorExtensoSegLin = 0;
  int Linha_ProdutorNome = 0;
  int Coluna_ProdutorNome = 0;
  int Linha_EmitenteCidade = 0;
  int Coluna_EmitenteCidade = 0;
  int Linha_Dia = 0;
  int Coluna_Dia = 0;
  int Linha_Mes = 0;
  int Coluna_Mes = 0;
  int Linha_Ano = 0;
  int Coluna_Ano = 0;
  int Linha_NumeroCheque = 0;
  int Coluna_NumeroCheque = 0;
  QString ProdutorNome;
  QString EmitenteNome;
  QString EmitenteCNPJ;
  QString EmitenteCidade;
  int ChequeNumero = 0;
  QString ChequeDia;
  QString ChequeMes;
  QString ChequeAno;
  QString BancoCodigo;
  QString ChequeValorExtenso;
  TCurrency ChequeValor = 0;
};

// One record of cdsOsDetalhada (integer fields; nothing reads the table).
struct TVelOsDetalhada {
  int Emissao = 0;
  int Cliente_Nome = 0;
  int Telefone = 0;
  int Aparelho_Nome = 0;
  int Aparelho_Modelo = 0;
  int Marca_Nome = 0;
  int Aparelho_NumeroSerie = 0;
  int Atendente_Nome = 0;
  int SituacaoAparelho = 0;
  int DefeitoReclamado = 0;
  int Valor = 0;
  int PrevisaoOrcamento = 0;
  int Tecnico_Nome = 0;
  int SomenteClienteRetiraAparelho = 0;
};

// The tables of the cheque prints: typed records in memory, in order.
using TVelCdsImpressao = std::vector<TVelChequeImpressao>;
using TVelCdsOsDetalhada = std::vector<TVelOsDetalhada>;

// The fixed sample texts of the prints.
inline constexpr char16_t ChequeFavorecidoTeste[] = u"Fornecedor Exemplo Ltda";
inline constexpr char16_t ChequeCidadeTeste[] = u"Cidade Exemplo";
inline constexpr char16_t EnderecoWebPedidoDraft[] = u"www.example.com/vendas";

// The draft prints of the window; the service owns one, with its log and
// settings.
class TVelImpressaoDraft {
public:
  // Log and Configuracoes must outlive the object.
  TVelImpressaoDraft(IVelLogDiario& Log, const IVelConfiguracao& Configuracoes);

  // The cheque tables, made empty by IniciarCDS.
  TVelCdsImpressao cdsImpressao;
  TVelCdsOsDetalhada cdsOsDetalhada;

  // Empties both tables (the window calls it once when it is created).
  void IniciarCDS();

  // The preview set-up of the cheque prints: no custom reset, model Epson,
  // sprocket strips, preview on with the caption "Impressão de cheques" at
  // 100 %, no zebra stripes, progress shown.
  static void PrepararVisualizacaoCheque(TRDprint& Rd);

  // The cheque test (the menu item "Imprimir teste"): 8 lines per inch, 85
  // columns, 24 lines; all in bold: "##100,00##" at line 1, column 51; the
  // words of 100 ("CEM REAIS") at line 3, column 12 and line 5, column 3;
  // the sample payee at line 7, column 3; the sample city, today's day, long
  // month name and year at line 10, columns 31, 47, 53 and 63; the cheque
  // number 1 at line 17, column 17. Errors are raised after the job has been
  // closed (previewed and, when the operator chooses, printed).
  void ImprimirTesteCheque();

  // The cheques of Cds, one per page, each at its own positions (see
  // TVelChequeImpressao) and followed by a new page, the last one too (so
  // the job ends with an empty page), with the log lines of each cheque:
  // three empty lines and "imprimindo cheque... Número: " + ChequeNumero.
  // An error ends the run: nothing is printed and the error goes to the
  // log, "Erro ao imprimir cheques: " + its message; it is not raised.
  void ImprimirCheque(const TVelCdsImpressao& Cds);

  // The sales order in draft mode from the JSON arrays of the order's
  // header (one object), products, negotiation, financial account
  // (instalments) and delivery (first object), previewed as "Visualização da
  // Impressão" at 140 % and titled "Orçamento de Venda - número " +
  // Venda_Numero. Every page holds products from line 15 to line 60 under
  // the full page header ("Pagina: " and its number at the right of line
  // 1); totals, negotiation, instalments two to a line, delivery and
  // observations follow the last product. Errors (a text that is not JSON,
  // a header without records, an amount or date that does not read) are
  // raised; a job being filled is closed first.
  void VendaOrcamentoModoDraft(const QString& DadosRecebidos, const QString& DadosProdutos,
                               const QString& DadosNegociacao, const QString& DadosContaFinanceira,
                               const QString& DadosEntrega);

private:
  // A component for one job, printing to the settings' queue.
  void prepararComponente(TRDprint& Rd) const;

  IVelLogDiario& FLog;
  const IVelConfiguracao& FConfiguracoes;
};
