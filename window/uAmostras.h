// The sample data built into the program, which the window's test actions
// print so that printers, report designs and label layouts can be tried
// without a web application posting requests.
//
// Every sample is in the form of the request fields it stands for: a JSON
// array of flat objects whose values are texts (a few numbers of the
// element-described labels are JSON numbers), amounts with a decimal comma
// and a thousands point, dates as dd/mm/yyyy and times as hh:nn. Names,
// addresses, telephones and tax numbers are fictitious; web addresses lie
// under the reserved domain example.com.
#pragma once

#include "uDocumento.h"

#include <QString>

#include <vector>

// The name of the samples' QR picture (NomeImagemQrCode). Their web folder
// (CaminhoWebImagemQrCode) is "http://example.com/qr/", which serves no
// picture: the test actions show the one that ships with the program.
inline constexpr char16_t NomeImagemQrCodeAmostras[] = u"qr-amostra.png";
// The text that picture encodes.
inline constexpr char TextoQrCodeAmostras[] = "VelorimPrinter - QR Code de teste";

// The samples' QR picture, built into the program: a PNG of a QR code of
// TextoQrCodeAmostras. Arquivo is its resource path.
TImagemBaixada ImagemQrCodeAmostras();

// Contexto with ImagemQrCodeAmostras() in place of the QR picture download,
// whatever the data name: the context of the test actions' documents, which
// therefore print on a computer without a network.
TVelContextoDocumento ContextoAmostras(TVelContextoDocumento Contexto);

// Sales quote: header (1 object), products (3), payment forms (3).
struct TAmostraOrcamentoVenda {
  QString Cabecalho;
  QString Produtos;
  QString Negociacao;
};
TAmostraOrcamentoVenda AmostraOrcamentoVenda();

// Service-order receipt: header (1), accessories (2).
struct TAmostraComprovanteOS {
  QString Cabecalho;
  QString Acessorios;
};
TAmostraComprovanteOS AmostraComprovanteOS();

// Warranty term: header (1), services (3).
struct TAmostraTermoGarantia {
  QString Cabecalho;
  QString Servicos;
};
TAmostraTermoGarantia AmostraTermoGarantia();

// Payment booklet: header (1), products (3), instalments (3).
struct TAmostraCarne {
  QString Cabecalho;
  QString Produtos;
  QString Parcelas;
};
TAmostraCarne AmostraCarne();

// Payment receipt: one array of one object.
QString AmostraRecibo();

// Billing mirror: header (1), products (3).
struct TAmostraEspelhoFaturamento {
  QString Cabecalho;
  QString Produtos;
};
TAmostraEspelhoFaturamento AmostraEspelhoFaturamento();

// Draft-mode sales order, its five arrays in the order they are passed:
// header (1), products (3), negotiation (2), financial account (5),
// delivery (1).
struct TAmostraPedidoVendaDraft {
  QString Cabecalho;
  QString Produtos;
  QString Negociacao;
  QString ContaFinanceira;
  QString Entrega;
};
TAmostraPedidoVendaDraft AmostraPedidoVendaDraft();

// Service-order labels: one object, two labels from column 2.
QString AmostraEtiquetaOS();
// EAN-13 product labels: six objects.
QString AmostraEtiquetaArgoxEan13();
// Product label without barcode: one object.
QString AmostraEtiquetaElginL42DTSemCodigoBarras();
// Product label with QR code: one object.
QString AmostraEtiquetaElginL42DTComQRCodeLVT();

// One option of the element-described label test: the text the choice
// dialog shows, the information shown before printing (empty: none) and
// the elements.
struct TAmostraEtiquetaDinamica {
  QString Opcao;
  QString Aviso;
  QString Elementos;
};
// The five options, in the order the choice dialog lists them.
const std::vector<TAmostraEtiquetaDinamica>& AmostrasEtiquetaDinamica();
