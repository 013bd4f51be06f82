// Sample data of the sales and payment documents for the tests: the main
// data of a sale, its items, payment terms and instalments, and the data of
// a payment receipt, as the web applications post them.
#pragma once

#include "support/VelServiceOrderData.h"

#include <QString>
#include <QVariantMap>

// The main data of a quote, booklet or mirror whose QR picture is
// CaminhoWeb + "qr4711.png"; Trocas replaces or adds keys.
inline QString DadosVenda(const QString& CaminhoWeb, const QVariantMap& Trocas = {}) {
  QVariantMap dados{
      {"NomeImagemQrCode", "qr4711.png"},
      {"CaminhoWebImagemQrCode", CaminhoWeb},
      {"RazaoSocial", "Ferragens Silva LTDA"},
      {"NomeFantasia", "Casa do Parafuso"},
      {"CNPJ", "12.345.678/0001-90"},
      {"Natureza", "PEDIDO"},
      {"Venda_Numero", "4711"},
      {"NumeroPedido", "8802"},
      {"DataEmissao", "05/12/2026"},
      {"DataVencimentoOrcamento", "20/12/2026"},
      {"Cliente_Nome", "JOAO DA SILVA"},
      {"Vendedor_Nome", "PAULA SOUZA"},
      {"Obs", "Entregar pela manha"},
      {"Usuario_Nome", "MARIA"},
      {"TotalQtdItens", "3"},
      {"ValorTotalBruto", "165,00"},
      {"ValorTotalDesconto", "15,00"},
      {"PercentualTotalDesconto", "9,09"},
      {"ValorTotalLiquido", "150,00"},
      {"EntregaLogradouro_Nome", "Rua das Flores"},
      {"EntregaEndereco_Numero", "120"},
      {"EntregaBairro_Nome", "Centro"},
      {"EntregaTelefone", "(11) 5555-1234"},
      {"EntregaEndereco_Complemento", "Fundos"},
  };
  for (auto it = Trocas.begin(); it != Trocas.end(); ++it)
    dados[it.key()] = it.value();
  return JsonUmObjeto(dados);
}

// Two items, two payment terms, two instalments.
inline const QString ProdutosVenda = QStringLiteral(
    R"([{"Produto_Nome":"Parafuso sextavado","Produto_Codigo":"P-001","Quantidade":"2","ValorUnitario":"50,00","ValorTotal":"100,00"},)"
    R"({"Produto_Nome":"Martelo de unha","Produto_Codigo":"M-777","Quantidade":"1","ValorUnitario":"65,00","ValorTotal":"65,00"}])");
inline const QString NegociacaoVenda = QStringLiteral(
    R"([{"FormaCobranca_Descricao":"Dinheiro","Valor":"50,00"},{"FormaCobranca_Descricao":"Cartao 2x","Valor":"100,00"}])");
inline const QString ReceberCarne = QStringLiteral(
    R"([{"Id":"901","Etapa":"1/2","FormaCobranca":"Boleto","DataVencimento":"05/01/2027","Valor":"75,00"},)"
    R"({"Id":"902","Etapa":"2/2","FormaCobranca":"Boleto","DataVencimento":"05/02/2027","Valor":"75,00"}])");

// The data of a payment receipt of 150,00; Trocas replaces or adds keys.
inline QString DadosRecibo(const QVariantMap& Trocas = {}) {
  QVariantMap dados{
      {"Cliente_Nome", "JOAO DA SILVA"},
      {"Cliente_CPFCNPJ", "123.456.789-00"},
      {"Empresa_CNPJ", "12.345.678/0001-90"},
      {"Empresa_RazaoSocial", "Ferragens Silva LTDA"},
      {"Empresa_NomeFantasia", "Casa do Parafuso"},
      {"Valor", "150,00"},
      {"QuantiaExtenso", "cento e cinquenta reais"},
      {"Referente", "Referente a parcela 1/2 da venda 4711"},
      {"DataHoraImpressao", "11/12/2026 14:30"},
      {"Usuario_Nome", "MARIA"},
      {"DataEmissao", "Sao Paulo, 11 de dezembro de 2026"},
  };
  for (auto it = Trocas.begin(); it != Trocas.end(); ++it)
    dados[it.key()] = it.value();
  return JsonUmObjeto(dados);
}
