/*
 * Prints the window's draft-mode jobs through a TRDprint text component: cheques laid out from
 * TVelChequeImpressao positions, and the sales order laid out by TPedidoDraft. Each public routine
 * builds its own TRDprint, names the settings' printer through prepararComponente, sets page and
 * preview options, then opens the job with Abrir and closes it with Fechar. ImprimirTesteCheque
 * and VendaOrcamentoModoDraft hand their filling to preencherEFechar, so the job is closed even
 * when the filling raises. Amounts arrive as TCurrency scaled by 10000 and are divided into reais
 * before printing. TPedidoDraft's sections share one line counter, L, so they must be called in a
 * fixed order.
 */
#include "uImpressaoDraft.h"

#include "EuDateTime.h"
#include "EuFmt.h"
#include "EuString.h"
#include "RDprint.h"
#include "VelUtilDateTime.h"
#include "VelUtilMath.h"
#include "uJsonDataset.h"

#include <exception>
#include <functional>

namespace {

// Runs AFill on an open job and closes the job (preview, then print)
// afterwards, also when AFill raises; AFill's error wins over one of the
// closing.
void preencherEFechar(TRDprint& ARd, const std::function<void()>& AFill) {
  try {
    AFill();
  } catch (...) {
    try {
      ARd.Fechar();
    } catch (...) {
    }
    throw;
  }
  ARd.Fechar();
}

// The amount as the cheques print it: "##" + the mask "###,###.00" + "##".
QString valorCheque(long double AValor) {
  // For a ChequeValor of 1000000 (100 reais) the header's test description shows this as
  // "##100,00##".
  return QStringLiteral("##") + FormatFloatMask(QStringLiteral("###,###.00"), AValor, FormatSettings()) +
         QStringLiteral("##");
}

// Prints one cheque of ACheque's positions and texts in AEstilo: the words
// of the amount fill the first line with blanks to 54 characters and the
// second with "#" to 63.
void imprimirUmCheque(TRDprint& ARd, const TVelChequeImpressao& ACheque, TRDprintEstilos AEstilo) {
  // ChequeValor is kept scaled by 10000, so 1000000 becomes 100 reais here.
  const long double valor = static_cast<long double>(ACheque.ChequeValor) / 10000;
  QString extenso = AmountInWords(static_cast<double>(valor), QStringLiteral("REAL"), QStringLiteral("REAIS"));
  ARd.ImpF(ACheque.Linha_Valor, ACheque.Coluna_Valor, valorCheque(valor), AEstilo);
  // The first line starts with '#' and takes up to 54 characters of the words, and PadRight fills
  // it with blanks to width 54; the second ExtractLine call on the same extenso gives what
  // follows.
  const QString primeira = u'#' + ExtractLine(extenso, 54) + u' ';
  ARd.ImpF(ACheque.Linha_ValorExtenso, ACheque.Coluna_ValorExtenso, PadRight(primeira, 54), AEstilo);
  const QString segunda = ExtractLine(extenso, 63) + u'#';
  // The rest of the words gets a closing '#' and is padded with '#' up to 63 characters, so the
  // second line has no blank room left after the words.
  ARd.ImpF(ACheque.Linha_ValorExtensoSegLin, ACheque.Coluna_ValorExtensoSegLin, PadRight(segunda, 63, u'#'),
           AEstilo);
  ARd.ImpF(ACheque.Linha_ProdutorNome, ACheque.Coluna_ProdutorNome, ACheque.ProdutorNome, AEstilo);
  ARd.ImpF(ACheque.Linha_EmitenteCidade, ACheque.Coluna_EmitenteCidade, ACheque.EmitenteCidade + u',', AEstilo);
  ARd.ImpF(ACheque.Linha_Dia, ACheque.Coluna_Dia, ACheque.ChequeDia, AEstilo);
  ARd.ImpF(ACheque.Linha_Mes, ACheque.Coluna_Mes, ACheque.ChequeMes, AEstilo);
  ARd.ImpF(ACheque.Linha_Ano, ACheque.Coluna_Ano, ACheque.ChequeAno, AEstilo);
  ARd.ImpF(ACheque.Linha_NumeroCheque, ACheque.Coluna_NumeroCheque, QString::number(ACheque.ChequeNumero),
           AEstilo);
}

// Page settings of the cheque prints: 8 lines per inch, 85 columns, 24 lines.
void paginaCheque(TRDprint& ARd) {
  ARd.TamanhoQteLPP = TTamanhoQteLPP::Oito;
  ARd.TamanhoQteColunas = 85;
  ARd.TamanhoQteLinhas = 24;
}

// TCurrency holds the value times 10000; for example, 1234500 gives 123.45 reais.
long double emReais(TCurrency AValor) {
  return static_cast<long double>(AValor) / 10000;
}

// The draft sales order being laid out: the five tables and the line
// counter.
class TPedidoDraft {
public:
  // Both the component and the header dataset are held by reference, so they must outlive the
  // object; VendaOrcamentoModoDraft keeps all three in one scope.
  TPedidoDraft(TRDprint& ARd, const TVelDataSet& ACabecalho) : FRd(ARd), FCab(ACabecalho) {}

  // The page header of page APagina, lines 1 to 14.
  void cabecalho(int APagina) {
    const auto campo = [this](const char* ANome) { return FCab.FieldByName(QString::fromLatin1(ANome)); };
    FRd.ImpC(1, 40, campo("NomeFantasia"), negrito);
    FRd.impDir(1, 80, QStringLiteral("Pagina: ") + QString::number(APagina));
    FRd.ImpC(2, 40, campo("RazaoSocial"));
    FRd.ImpC(3, 40, campo("Logradouro_Nome") + QStringLiteral(", ") + campo("Endereco_Numero") +
                        QStringLiteral(" - ") + campo("Bairro_Nome"));
    FRd.ImpC(4, 40, campo("Cidade_UF") + QStringLiteral(" - ") + campo("Telefone"));
    FRd.ImpF(5, 1, Replicate(u'=', 56) + QString::fromUtf16(EnderecoWebPedidoDraft) + QStringLiteral("=="));
    FRd.ImpF(6, 2, QStringLiteral("Orçamento de Venda #SEM VALOR FISCAL#"), negrito);
    FRd.impDir(6, 80, FormatDateTimeText(QString(), Now()));
    FRd.ImpF(7, 1, Replicate(u'-', 80));
    FRd.ImpC(8, 40, QStringLiteral("Número ") + campo("Venda_Numero") + QStringLiteral(" Emissão: ") +
                        FormatDateDMY(FCab.AsDate(QStringLiteral("DataEmissao"))) +
                        QStringLiteral("   Usuário(a): ") + campo("Usuario_Nome"));
    FRd.ImpF(9, 1, QStringLiteral(" Cliente: ") + campo("Cliente_NomeCompleto") + u'(' +
                       campo("Cliente_NomeUsual") + u')',
             negrito);
    FRd.ImpF(10, 1, Replicate(u'=', 80));
    FRd.ImpF(11, 1, QStringLiteral(" Vendedor: ") + campo("Vendedor_NomeUsual"), negrito);
    FRd.ImpF(11, 55, QStringLiteral("           Valor        Valor          Valor"), comp17);
    FRd.ImpF(12, 1, Replicate(u'-', 56));
    FRd.ImpF(12, 55, QStringLiteral("           Total        Total          Total"), comp17);
    FRd.ImpF(13, 1,
             QStringLiteral("    Qtd UND Codigo Descrição do Produto                         Marca     "
                            "             Unitário        Bruto     Desconto        Líquido"),
             comp17);
    FRd.ImpF(14, 1, Replicate(u'-', 80));
  }

  // The products, 15 to 60 a page, each page under its header.
  void produtos(TVelDataSet& AProdutos) {
    if (AProdutos.RecordCount() == 0)
      return;
    int pagina = 1;
    for (AProdutos.First(); !AProdutos.Eof(); AProdutos.Next()) {
      // L starts at 65, so the first record always opens page 1. After that, a page breaks when
      // the previous product has left L at 61 or more. Only pages after the first call Novapagina.
      if (L > 60) {
        if (pagina > 1)
          FRd.Novapagina();
        cabecalho(pagina);
        L = 15;
        ++pagina;
      }
      const auto campo = [&](const char* ANome) { return AProdutos.FieldByName(QString::fromLatin1(ANome)); };
      // Each amount is read from its text with TextToCurrency; a text that does not read raises
      // and ends the whole fill.
      const auto valor = [&](const char* ANome) { return TextToCurrency(campo(ANome)); };
      const TCurrency unitario = valor("ValorUnitario");
      const TCurrency bruto = valor("ValorTotalBruto");
      const TCurrency desconto = valor("ValorTotalDesconto");
      const TCurrency liquido = valor("ValorTotalLiquido");
      FRd.ImpF(L, 1,
               FormatQuantity(AProdutos.AsFloat(QStringLiteral("Quantidade")), 7) + u' ' +
                   PadRight(campo("UnidadeMedida"), 3) + u' ' + PadLeft(campo("Produto_Codigo"), 6) + u' ' +
                   PadRight(campo("Produto_Nome"), 44) + u' ' + PadRight(campo("Marca_Nome"), 17) + u' ' +
                   FormatMoney(emReais(unitario), 13) + u' ' + FormatMoney(emReais(bruto), 12) + u' ' +
                   FormatMoney(emReais(desconto), 12) + u' ' + FormatMoney(emReais(liquido), 14),
               comp17);
      // These running sums are what totais prints, so totais has to run after produtos.
      TotalBruto += bruto;
      TotalDesconto += desconto;
      TotalLiquido += liquido;
      const QString complemento = campo("Complemento_Item");
      if (!complemento.isEmpty()) {
        FRd.ImpF(L + 1, 12, complemento, comp17);
        L += 2;
      } else {
        L += 1;
      }
    }
  }

  // The totals, from L to L + 6.
  void totais() {
    // An order without a gross total has no discount to speak of: 0 %.
    const long double percentual =
        TotalBruto == 0 ? 0 : static_cast<long double>(TotalDesconto) * 100 / static_cast<long double>(TotalBruto);
    FRd.ImpF(L, 1, Replicate(u'-', 80));
    FRd.ImpF(L + 1, 40, QStringLiteral("Total Bruto --> "), comp17);
    FRd.ImpF(L + 1, 57, FormatMoney(emReais(TotalBruto), 12), comp17);
    FRd.ImpF(L + 2, 40, QStringLiteral("Total Descontos --> "), comp17);
    // With a gross total of 200.00 and discounts of 15.00 the percentage is 15 * 100 / 200 = 7.5;
    // the 10000 scale cancels in the division.
    FRd.ImpF(L + 2, 57, FormatPercent(percentual, 9), comp17);
    FRd.ImpF(L + 2, 65, FormatMoney(emReais(TotalDesconto), 12), comp17);
    FRd.ImpF(L + 3, 40, QStringLiteral("Total Liquido --> "), comp17);
    FRd.ImpF(L + 3, 74, FormatMoney(emReais(TotalLiquido), 12), comp17);
    FRd.ImpF(L + 4, 1, Replicate(u'=', 80));
    FRd.ImpC(L + 5, 40, QStringLiteral("***  EXIJA CUPOM FISCAL  ***"), expandido);
    FRd.ImpF(L + 6, 1, Replicate(u'=', 80));
    // The block uses seven lines, L to L + 6, so the next section starts just below the closing
    // rule.
    L += 7;
  }

  // The payment terms: a bold heading line, one line per term with its amount right-aligned at
  // column 80, then a rule. Nothing is printed when the table is empty.
  void negociacao(TVelDataSet& ANegociacao) {
    if (ANegociacao.RecordCount() == 0)
      return;
    FRd.ImpF(L++, 1, QStringLiteral("NEGOCIAÇÃO"), negrito);
    for (ANegociacao.First(); !ANegociacao.Eof(); ANegociacao.Next()) {
      FRd.ImpF(L, 1, ANegociacao.FieldByName(QStringLiteral("FormaCobranca_Descricao")) + QStringLiteral(" (") +
                         ANegociacao.FieldByName(QStringLiteral("PlanoCobranca_Descricao")) + u')');
      FRd.impDir(L, 80, FormatMoney(emReais(TextToCurrency(ANegociacao.FieldByName(QStringLiteral("ValorCobranca")))), 12));
      ++L;
    }
    FRd.ImpF(L++, 1, Replicate(u'-', 80));
  }

  // The instalments two to a line: odd ones at column 1, even ones at 45.
  void contaFinanceira(TVelDataSet& AConta) {
    if (AConta.RecordCount() == 0)
      return;
    FRd.ImpF(L++, 1,
             QStringLiteral("     Etapa       Documento Vencimento           Valor") + Space(21) +
                 QStringLiteral("      Etapa       Documento Vencimento           Valor"),
             negrito | comp17);
    int n = 0;
    for (AConta.First(); !AConta.Eof(); AConta.Next()) {
      ++n;
      const QString parcela =
          PadLeft(AConta.FieldByName(QStringLiteral("Etapa")), 10) + u' ' +
          PadLeft(AConta.FieldByName(QStringLiteral("NumeroDocumento")), 15) + u' ' +
          FormatDateDMY(AConta.AsDate(QStringLiteral("DataVencimento"))) + u' ' +
          FormatMoney(emReais(TextToCurrency(AConta.FieldByName(QStringLiteral("Valor")))), 15);
      // With three instalments, the first two fill columns 1 and 45 of line L and the third goes
      // to column 1 of L + 1.
      if (n % 2 == 1) {
        FRd.ImpF(L, 1, parcela, comp17);
      } else {
        FRd.ImpF(L, 45, parcela, comp17);
        ++L;
      }
    }
    // An odd count leaves the last line half filled; L moves past it so the rule below does not
    // print over it.
    if (n % 2 == 1)
      ++L;
    FRd.ImpF(L++, 1, Replicate(u'-', 80));
  }

  // Only the first delivery record is printed. It takes five lines, L to L + 4.
  void entrega(TVelDataSet& AEntrega) {
    if (AEntrega.RecordCount() == 0)
      return;
    AEntrega.First();
    const auto campo = [&](const char* ANome) { return AEntrega.FieldByName(QString::fromLatin1(ANome)); };
    FRd.ImpF(L, 1, QStringLiteral("DADOS DA ENTREGA"), negrito);
    FRd.ImpF(L + 1, 1, QStringLiteral("Endereço: ") + campo("Logradouro_Nome") + QStringLiteral(", ") +
                           campo("NumeroEndereco") + u' ' + campo("ComplementoEndereco"),
             comp17);
    FRd.ImpF(L + 2, 1, QStringLiteral("Bairro: ") + campo("Bairro_Nome") + QStringLiteral(" Cidade: ") +
                           campo("Cidade_UF"),
             comp17);
    FRd.ImpF(L + 3, 1, QStringLiteral("Recebedor: ") + PadRight(campo("Recebedor"), 25) +
                           QStringLiteral(" Contato: ") + PadRight(campo("Contato"), 15),
             comp17);
    FRd.impDir(L + 3, 136, QStringLiteral("Data Entrega: ") + FormatDateDMY(AEntrega.AsDate(QStringLiteral("DataEntrega"))) +
                               QStringLiteral(" Hora Entrega: ") +
                               FormatTimeHM(AEntrega.AsDateTime(QStringLiteral("HoraEntrega"))),
               negrito | comp17);
    FRd.ImpF(L + 4, 1, Replicate(u'-', 80));
    L += 5;
  }

  // The observations in lines of at most 96 characters, condensed 12; past
  // line 60 they go on at line 1 of a new page. The heading's line is taken
  // also when there is nothing to observe.
  void observacoes() {
    QString obs = FCab.FieldByName(QStringLiteral("Obs"));
    if (!obs.isEmpty())
      FRd.ImpF(L, 1, QStringLiteral("OBSERVAÇÕES"), negrito);
    ++L;
    // The loop ends only when obs becomes empty, so it relies on ExtractLine taking each printed
    // line out of obs.
    while (!obs.isEmpty()) {
      const QString linha = ExtractLine(obs, 96);
      if (linha.isEmpty() && obs.isEmpty())
        break;
      if (L > 60) {
        FRd.Novapagina();
        L = 1;
      }
      FRd.ImpF(L++, 1, linha, comp12);
    }
  }

  // The next free line.
  int L = 65;
  // The sums in TCurrency units: produtos adds to them and totais prints them.
  TCurrency TotalBruto = 0;
  TCurrency TotalDesconto = 0;
  TCurrency TotalLiquido = 0;

private:
  TRDprint& FRd;
  const TVelDataSet& FCab;
};

} // namespace

TVelImpressaoDraft::TVelImpressaoDraft(IVelLogDiario& Log, const IVelConfiguracao& Configuracoes)
    : FLog(Log), FConfiguracoes(Configuracoes) {}

void TVelImpressaoDraft::IniciarCDS() {
  cdsImpressao.clear();
  cdsOsDetalhada.clear();
}

void TVelImpressaoDraft::PrepararVisualizacaoCheque(TRDprint& Rd) {
  Rd.ImpressoraPersonalizada.Reset.clear();
  Rd.Impressora = TModeloImpressora::Epson;
  Rd.OpcoesPreview.Remalina = true;
  Rd.OpcoesPreview.Preview = true;
  Rd.OpcoesPreview.CaptionPreview = QStringLiteral("Impressão de cheques");
  Rd.OpcoesPreview.PreviewZoom = 100;
  Rd.OpcoesPreview.PaginaZebrada = false;
  Rd.MostrarProgresso = true;
}

void TVelImpressaoDraft::prepararComponente(TRDprint& Rd) const {
  // Only the printer name is set here; each routine sets its own page and preview options.
  Rd.NomeImpressora = FConfiguracoes.Configuracao().ImpressoraPadrao;
}

void TVelImpressaoDraft::ImprimirTesteCheque() {
  TRDprint rd;
  prepararComponente(rd);
  paginaCheque(rd);
  // When the job does not open, nothing is filled and there is nothing to close.
  if (!rd.Abrir())
    return;
  PrepararVisualizacaoCheque(rd);
  preencherEFechar(rd, [&] {
    const TDateTime hoje = Now();
    const TFormatSettings formato = FormatSettings();
    TVelChequeImpressao teste;
    teste.Linha_Valor = 1;
    teste.Coluna_Valor = 51;
    teste.Linha_ValorExtenso = 3;
    teste.Coluna_ValorExtenso = 12;
    teste.Linha_ValorExtensoSegLin = 5;
    teste.Coluna_ValorExtensoSegLin = 3;
    teste.Linha_ProdutorNome = 7;
    teste.Coluna_ProdutorNome = 3;
    teste.Linha_EmitenteCidade = 10;
    teste.Coluna_EmitenteCidade = 31;
    teste.Linha_Dia = 10;
    teste.Coluna_Dia = 47;
    teste.Linha_Mes = 10;
    teste.Coluna_Mes = 53;
    teste.Linha_Ano = 10;
    teste.Coluna_Ano = 63;
    teste.Linha_NumeroCheque = 17;
    teste.Coluna_NumeroCheque = 17;
    teste.ProdutorNome = QString::fromUtf16(ChequeFavorecidoTeste);
    teste.EmitenteCidade = QString::fromUtf16(ChequeCidadeTeste);
    teste.ChequeDia = FormatDateTime(QStringLiteral("dd"), hoje, formato);
    teste.ChequeMes = LongMonthNameOf(hoje);
    teste.ChequeAno = FormatDateTime(QStringLiteral("yyyy"), hoje, formato);
    teste.ChequeNumero = 1;
    // 100 reais in TCurrency's scale of 10000.
    teste.ChequeValor = 100 * 10000;
    imprimirUmCheque(rd, teste, negrito);
  });
}

void TVelImpressaoDraft::ImprimirCheque(const TVelCdsImpressao& Cds) {
  TRDprint rd;
  prepararComponente(rd);
  paginaCheque(rd);
  PrepararVisualizacaoCheque(rd);
  try {
    // If Abrir fails, the run ends quietly, with no log line.
    if (!rd.Abrir())
      return;
    // A new page follows every cheque, the last one too.
    for (const TVelChequeImpressao& cheque : Cds) {
      for (int i = 0; i < 3; ++i)
        FLog.msglog(QString());
      FLog.msglog(QStringLiteral("imprimindo cheque... Número: ") + QString::number(cheque.ChequeNumero));
      imprimirUmCheque(rd, cheque, {});
      rd.Novapagina();
    }
    rd.Fechar();
  } catch (const std::exception& e) {
    // Descartar drops the open job, so a failure partway through prints none of the cheques. Only
    // std::exception is caught here.
    rd.Descartar();
    FLog.msglog(QStringLiteral("Erro ao imprimir cheques: ") + QString::fromUtf8(e.what()));
  }
}

void TVelImpressaoDraft::VendaOrcamentoModoDraft(const QString& DadosRecebidos, const QString& DadosProdutos,
                                                 const QString& DadosNegociacao,
                                                 const QString& DadosContaFinanceira,
                                                 const QString& DadosEntrega) {
  // All five texts are parsed before the component is made, so a text that is not JSON raises
  // before any job opens.
  const TVelDataSet cabecalho = JsonToDataset(DadosRecebidos);
  TVelDataSet produtos = JsonToDataset(DadosProdutos);
  TVelDataSet negociacao = JsonToDataset(DadosNegociacao);
  TVelDataSet conta = JsonToDataset(DadosContaFinanceira);
  TVelDataSet entrega = JsonToDataset(DadosEntrega);

  TRDprint rd;
  prepararComponente(rd);
  rd.ImpressoraPersonalizada.Reset.clear();
  rd.OpcoesPreview.Preview = true;
  rd.OpcoesPreview.Remalina = true;
  rd.OpcoesPreview.CaptionPreview = QStringLiteral("Visualização da Impressão");
  rd.OpcoesPreview.PreviewZoom = 140;
  rd.TitulodoRelatorio = QStringLiteral("Orçamento de Venda - número ") +
                         cabecalho.FieldByName(QStringLiteral("Venda_Numero"));
  rd.MostrarProgresso = true;
  if (!rd.Abrir())
    return;
  // The sections share L and must keep this order: totais needs the sums that produtos builds, and
  // each later section starts at the line where the previous one stopped.
  preencherEFechar(rd, [&] {
    TPedidoDraft pedido(rd, cabecalho);
    pedido.produtos(produtos);
    pedido.totais();
    pedido.negociacao(negociacao);
    pedido.contaFinanceira(conta);
    pedido.entrega(entrega);
    pedido.observacoes();
  });
}
