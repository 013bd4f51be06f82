/*
 * Supplies fixed sample data for the program's document and label layouts. Each Amostra function
 * turns one or more embedded JSON arrays into QStrings and returns them, either alone or packed in
 * a struct whose members run from header record to item rows to further rows. The sample headers
 * carry QR code image references. ContextoAmostras replaces a document context's image downloader
 * with one that returns a picture compiled into the Qt resource system, which ImagemQrCodeAmostras
 * registers before reading. The only shared state is that once-flag and the lazily built list of
 * element-described label options.
 */
#include "uAmostras.h"

#include <QFile>

#include <mutex>

// The picture lives in a static library: its resource must be registered by
// name, at global scope, before the first lookup.
static void registrarImagemAmostras() {
  // The flag is a function-local static, so it lives for the whole program and is shared by every
  // caller of registrarImagemAmostras.
  static std::once_flag registrada;
  // call_once runs the registration exactly once, even if several threads ask for the image at the
  // same moment. Later calls return at once, so calling this before every lookup costs little.
  std::call_once(registrada, [] { Q_INIT_RESOURCE(Amostras); });
}

namespace {

// Products of the sales quote, the booklet and the billing mirror.
const char* const ProdutosVenda = R"json([
{"Produto_Nome":"Furadeira de Impacto 650W","Produto_Codigo":"FER-0101","Quantidade":"1","ValorUnitario":"1.289,90","ValorDesconto":"89,90","ValorTotal":"1.200,00"},
{"Produto_Nome":"Jogo de Brocas 15 Pecas","Produto_Codigo":"FER-0245","Quantidade":"2","ValorUnitario":"64,50","ValorDesconto":"0,00","ValorTotal":"129,00"},
{"Produto_Nome":"Trena Emborrachada 5m","Produto_Codigo":"FER-0388","Quantidade":"3","ValorUnitario":"23,70","ValorDesconto":"1,10","ValorTotal":"70,00"}
])json";

// Header of the sales quote: a one-element array whose values are all strings in Brazilian format,
// with a point for thousands and a comma for decimals. Its totals agree with ProdutosVenda:
// 1.289,90 + 129,00 + 71,10 gives 1.490,00 gross. Less 91,00 discount, that leaves 1.399,00 net.
// 91 / 1490 is about 6.107 percent, shown as 6,11, and the item quantities 1 + 2 + 3 give
// TotalQtdItens 6.
const char* const OrcamentoCabecalho = R"json([
{"RazaoSocial":"Ferragens Modelo Exemplo Ltda","CNPJ":"27.461.839/0001-83","TipoDocumento":"ORCAMENTO","Venda_Numero":"20481","DataEmissao":"07/12/2026","DataVencimentoOrcamento":"22/12/2026","Cliente_Nome":"Renata Vilela Quintana","Vendedor_Nome":"Otavio Prates","Obs":"Orcamento valido por 15 dias. Entrega em horario comercial.","TotalQtdItens":"6","ValorTotalBruto":"1.490,00","ValorTotalDesconto":"91,00","PercentualTotalDesconto":"6,11","ValorTotalLiquido":"1.399,00","Usuario_Nome":"Livia Andrade","EntregaLogradouro_Nome":"Rua das Acacias Ficticias","EntregaEndereco_Numero":"1450","EntregaBairro_Nome":"Jardim Exemplo","EntregaTelefone":"(11) 5555-0142","EntregaEndereco_Complemento":"Bloco B, apto 12","CaminhoWebImagemQrCode":"http://example.com/qr/","NomeImagemQrCode":"qr-amostra.png"}
])json";

// The payment rows split the quote's net total: 199,00 + 1.000,00 + 200,00 = 1.399,00. Editing a
// value here or in the header makes the sample stop adding up.
const char* const OrcamentoNegociacao = R"json([
{"FormaCobranca_Descricao":"Dinheiro","Valor":"199,00"},
{"FormaCobranca_Descricao":"Cartao de Credito 3x","Valor":"1.000,00"},
{"FormaCobranca_Descricao":"PIX","Valor":"200,00"}
])json";

// Header of the service-order receipt, again a one-element array of string values. Its QR code
// path and file name are the same as in the other headers. When the context comes from
// ContextoAmostras, the downloader ignores them anyway.
const char* const ComprovanteOSCabecalho = R"json([
{"NomeFantasia":"Oficina Conserta Exemplo","RazaoSocial":"Conserta Exemplo Assistencia Tecnica Ltda","Endereco":"Avenida dos Testes, 300","Cidade":"Cidade Exemplo - SP","TipoDocumento":"OS","NumeroOS":"3175","DataEmissao":"07/12/2026","Cliente_Nome":"Heitor Fontana Ribas","Telefone":"(11) 5555-0178","Aparelho_Nome":"Notebook","Aparelho_Modelo":"NB-14 Pro","Aparelho_Marca":"Marca Exemplo","Aparelho_NumeroSerie":"SN-00X7741","Atendente_Nome":"Camila Torres","Aparelho_Situacao":"Carcaca riscada na tampa","DefeitoReclamado":"Nao liga apos queda de energia","Valor":"1.150,00","DataPrevisaoOrcamento":"10/12/2026","HoraPrevisaoOrcamento":"17:30","Tecnico_Nome":"Bruno Salles","Aviso":"Aparelhos nao retirados em 90 dias serao descartados","Usuario_Nome":"Camila Torres","CaminhoWebImagemQrCode":"http://example.com/qr/","NomeImagemQrCode":"qr-amostra.png","Obs":"Cliente trouxe a fonte original"}
])json";

// Accessory rows that go with the service-order header. Quantities are strings, like every other
// value in these samples.
const char* const ComprovanteOSAcessorios = R"json([
{"Acessorio_Nome":"Fonte de alimentacao","Quantidade":"1"},
{"Acessorio_Nome":"Bolsa de transporte","Quantidade":"1"}
])json";

// Warranty header for the same order number as ComprovanteOSCabecalho (3175), so the two samples
// describe one repair from intake to delivery.
const char* const TermoGarantiaCabecalho = R"json([
{"NomeFantasia":"Oficina Conserta Exemplo","RazaoSocial":"Conserta Exemplo Assistencia Tecnica Ltda","Endereco":"Avenida dos Testes, 300","Cidade":"Cidade Exemplo - SP","TipoDocumento":"GARANTIA","NumeroOS":"3175","DataEmissao":"12/12/2026","DataConserto":"11/12/2026","DataEntrega":"12/12/2026","DataVencimentoGarantia":"12/03/2027","Cliente_Nome":"Heitor Fontana Ribas","Aparelho_Nome":"Notebook","Aparelho_Modelo":"NB-14 Pro","Aparelho_Marca":"Marca Exemplo","Aparelho_NumeroSerie":"SN-00X7741","TecnicoResponsavel_Nome":"Bruno Salles","Valor":"1.150,00","Usuario_Nome":"Camila Torres","CaminhoWebImagemQrCode":"http://example.com/qr/","NomeImagemQrCode":"qr-amostra.png"}
])json";

// One row per service performed; each row has a single description field.
const char* const TermoGarantiaServicos = R"json([
{"Servico_Descricao":"Troca da placa de alimentacao"},
{"Servico_Descricao":"Limpeza interna e troca de pasta termica"},
{"Servico_Descricao":"Teste de bateria e carga"}
])json";

// Booklet header with the same totals as the quote header, under a different sale number. It is
// paired with the shared ProdutosVenda rows.
const char* const CarneCabecalho = R"json([
{"RazaoSocial":"Ferragens Modelo Exemplo Ltda","CNPJ":"27.461.839/0001-83","TipoDocumento":"CARNE","Venda_Numero":"20482","DataEmissao":"07/12/2026","Cliente_Nome":"Renata Vilela Quintana","Vendedor_Nome":"Otavio Prates","TotalQtdItens":"6","ValorTotalBruto":"1.490,00","ValorTotalDesconto":"91,00","PercentualTotalDesconto":"6,11","ValorTotalLiquido":"1.399,00","Usuario_Nome":"Livia Andrade","CaminhoWebImagemQrCode":"http://example.com/qr/","NomeImagemQrCode":"qr-amostra.png"}
])json";

// Instalment rows of the booklet. Etapa reads as n of total, and the values add up to the net
// total: 466,34 + 466,33 + 466,33 = 1.399,00, with the extra cent on the first instalment.
const char* const CarneParcelas = R"json([
{"Id":"7701","Etapa":"1/3","FormaCobranca":"Carne","DataVencimento":"07/01/2027","Valor":"466,34"},
{"Id":"7702","Etapa":"2/3","FormaCobranca":"Carne","DataVencimento":"07/02/2027","Valor":"466,33"},
{"Id":"7703","Etapa":"3/3","FormaCobranca":"Carne","DataVencimento":"07/03/2027","Valor":"466,33"}
])json";

// Receipt sample, returned on its own as one string. QuantiaExtenso is Valor 1.466,34 written out
// in words. DataEmissao holds a place-and-date phrase rather than a bare date.
const char* const Recibo = R"json([
{"Empresa_NomeFantasia":"Ferragens Modelo Exemplo","Empresa_RazaoSocial":"Ferragens Modelo Exemplo Ltda","Empresa_CNPJ":"27.461.839/0001-83","Usuario_Nome":"Livia Andrade","DataHoraImpressao":"12/12/2026 10:45","TipoDocumento":"RECIBO","NumeroRecibo":"912","DataEmissao":"Cidade Exemplo, 12 de dezembro de 2026","Cliente_Nome":"Renata Vilela Quintana","Cliente_CPFCNPJ":"318.574.926-09","Referente":"Referente a parcela 1/3 da venda 20482","Valor":"1.466,34","QuantiaExtenso":"mil, quatrocentos e sessenta e seis reais e trinta e quatro centavos"}
])json";

// Billing mirror header. Natureza and TipoDocumento are separate fields, and the totals match
// ProdutosVenda as in the quote header.
const char* const EspelhoCabecalho = R"json([
{"Natureza":"PEDIDO","NomeFantasia":"Ferragens Modelo Exemplo","RazaoSocial":"Ferragens Modelo Exemplo Ltda","CNPJ":"27.461.839/0001-83","TipoDocumento":"ESPELHO","NumeroPedido":"5520","DataEmissao":"07/12/2026","Cliente_Nome":"Renata Vilela Quintana","Obs":"Mercadoria separada para conferencia","TotalQtdItens":"6","ValorTotalBruto":"1.490,00","ValorTotalDesconto":"91,00","PercentualTotalDesconto":"6,11","ValorTotalLiquido":"1.399,00","Usuario_Nome":"Livia Andrade","EntregaLogradouro_Nome":"Rua das Acacias Ficticias","EntregaEndereco_Numero":"1450","EntregaBairro_Nome":"Jardim Exemplo","EntregaTelefone":"(11) 5555-0142","EntregaEndereco_Complemento":"Bloco B, apto 12","CaminhoWebImagemQrCode":"http://example.com/qr/","NomeImagemQrCode":"qr-amostra.png"}
])json";

// Header of the draft order. It names the customer and seller by full and usual names and carries
// the store's own address and contact, fields the other headers do not have.
const char* const PedidoDraftCabecalho = R"json([
{"RazaoSocial":"Ferragens Modelo Exemplo Ltda","NomeFantasia":"Ferragens Modelo Exemplo","Logradouro_Nome":"Rua dos Exemplos","Endereco_Numero":"88","Bairro_Nome":"Centro Ficticio","Cidade_UF":"Cidade Exemplo - SP","Telefone":"(11) 5555-0100","Email":"vendas@example.com","CNPJ":"27.461.839/0001-83","Usuario_Nome":"Livia Andrade","TipoDocumento":"PEDIDO","Venda_Numero":"20483","DataEmissao":"07/12/2026","DataVencimentoOrcamento":"22/12/2026","Cliente_NomeCompleto":"Renata Vilela Quintana","Cliente_NomeUsual":"Renata","Vendedor_NomeUsual":"Otavio","Obs":"Conferir as pecas na entrega","TotalQtdItens":"6","ValorTotalBruto":"1.490,00","ValorTotalDesconto":"91,00","PercentualTotalDesconto":"6,11","ValorTotalLiquido":"1.399,00","EntregaLogradouro_Nome":"Rua das Acacias Ficticias","EntregaEndereco_Numero":"1450","EntregaBairro_Nome":"Jardim Exemplo","EntregaTelefone":"(11) 5555-0142","EntregaEndereco_Complemento":"Bloco B, apto 12","CaminhoWebImagemQrCode":"http://example.com/qr/","NomeImagemQrCode":"qr-amostra.png"}
])json";

// The draft order reads its item, negotiation and instalment amounts as
// numbers, which take no thousands point.
const char* const PedidoDraftProdutos = R"json([
{"Produto_Nome":"Furadeira de Impacto 650W","Complemento_Item":"Com maleta","UnidadeMedida":"UN","Referencia":"FI-650","Marca_Nome":"Marca Exemplo","Produto_Codigo":"FER-0101","Quantidade":"1","ValorUnitario":"1289,90","ValorTotalBruto":"1289,90","ValorTotalDesconto":"89,90","ValorTotalLiquido":"1200,00"},
{"Produto_Nome":"Jogo de Brocas 15 Pecas","Complemento_Item":"Aco rapido","UnidadeMedida":"JG","Referencia":"JB-15","Marca_Nome":"Marca Exemplo","Produto_Codigo":"FER-0245","Quantidade":"2","ValorUnitario":"64,50","ValorTotalBruto":"129,00","ValorTotalDesconto":"0,00","ValorTotalLiquido":"129,00"},
{"Produto_Nome":"Trena Emborrachada 5m","Complemento_Item":"","UnidadeMedida":"UN","Referencia":"TR-5","Marca_Nome":"Outra Marca Exemplo","Produto_Codigo":"FER-0388","Quantidade":"3","ValorUnitario":"23,70","ValorTotalBruto":"71,10","ValorTotalDesconto":"1,10","ValorTotalLiquido":"70,00"}
])json";

// Negotiation rows of the draft order: 199,00 in cash plus 1200,00 on the second plan gives the
// net 1399,00.
const char* const PedidoDraftNegociacao = R"json([
{"FormaCobranca_Descricao":"Dinheiro","PlanoCobranca_Descricao":"A vista","ValorCobranca":"199,00"},
{"FormaCobranca_Descricao":"Boleto","PlanoCobranca_Descricao":"4 parcelas mensais","ValorCobranca":"1200,00"}
])json";

// Financial account rows: the 199,00 first stage plus four stages of 300,00 gives 1399,00. The
// four 300,00 rows together equal the 1200,00 negotiation row.
const char* const PedidoDraftContaFinanceira = R"json([
{"Etapa":"1/5","NumeroDocumento":"20483-1","DataVencimento":"07/12/2026","Valor":"199,00"},
{"Etapa":"2/5","NumeroDocumento":"20483-2","DataVencimento":"07/01/2027","Valor":"300,00"},
{"Etapa":"3/5","NumeroDocumento":"20483-3","DataVencimento":"07/02/2027","Valor":"300,00"},
{"Etapa":"4/5","NumeroDocumento":"20483-4","DataVencimento":"07/03/2027","Valor":"300,00"},
{"Etapa":"5/5","NumeroDocumento":"20483-5","DataVencimento":"07/04/2027","Valor":"300,00"}
])json";

// A single delivery record; its address fields repeat the delivery address in the draft header.
const char* const PedidoDraftEntrega = R"json([
{"Recebedor":"Renata Vilela Quintana","Contato":"(11) 5555-0142","DataEntrega":"09/12/2026","HoraEntrega":"14:00","Logradouro_Nome":"Rua das Acacias Ficticias","NumeroEndereco":"1450","ComplementoEndereco":"Bloco B, apto 12","Bairro_Nome":"Jardim Exemplo","Cidade_UF":"Cidade Exemplo - SP"}
])json";

// A single service-order label record; ColunaNaBobina and QuantidadeEtiquetas are numbers carried
// as strings.
const char* const EtiquetaOS = R"json([
{"Empresa_NomeFantasia":"Oficina Conserta Exemplo","ColunaNaBobina":"2","QuantidadeEtiquetas":"2","Id":"3175","Cliente_Nome":"Heitor Fontana Ribas","Cliente_Telefone":"(11) 5555-0178"}
])json";

// Six product labels with 13-digit codes. ProdutoValor is ready-made text with the currency sign
// and, for the larger prices, a thousands point, unlike the bare Valor of the label samples below.
const char* const EtiquetaArgoxEan13 = R"json([
{"EmpresaNome":"Loja Modelo Exemplo","ProdutoCodigo":"2000001000014","ProdutoDescricao":"Camiseta Algodao","ProdutoCodigoReferencia":"CAM-210","ProdutoTamanho":"P","ProdutoValor":"R$ 89,90"},
{"EmpresaNome":"Loja Modelo Exemplo","ProdutoCodigo":"2000001000021","ProdutoDescricao":"Camiseta Algodao","ProdutoCodigoReferencia":"CAM-211","ProdutoTamanho":"M","ProdutoValor":"R$ 89,90"},
{"EmpresaNome":"Loja Modelo Exemplo","ProdutoCodigo":"2000001000038","ProdutoDescricao":"Camiseta Algodao","ProdutoCodigoReferencia":"CAM-212","ProdutoTamanho":"G","ProdutoValor":"R$ 94,90"},
{"EmpresaNome":"Loja Modelo Exemplo","ProdutoCodigo":"2000001000045","ProdutoDescricao":"Calca Jeans Reta","ProdutoCodigoReferencia":"CAL-330","ProdutoTamanho":"40","ProdutoValor":"R$ 1.149,00"},
{"EmpresaNome":"Loja Modelo Exemplo","ProdutoCodigo":"2000001000052","ProdutoDescricao":"Calca Jeans Reta","ProdutoCodigoReferencia":"CAL-331","ProdutoTamanho":"42","ProdutoValor":"R$ 1.149,00"},
{"EmpresaNome":"Loja Modelo Exemplo","ProdutoCodigo":"2000001000069","ProdutoDescricao":"Bermuda Sarja","ProdutoCodigoReferencia":"BER-120","ProdutoTamanho":"44","ProdutoValor":"R$ 119,90"}
])json";

// Valor is read as an amount, without thousands points.
const char* const EtiquetaElginL42DTSemCodigoBarras = R"json([
{"Empresa":"Loja Modelo Exemplo","NomeProduto1":"Camiseta Algodao","NomeProduto2":"Gola Careca Azul","Referencia":"CAM-210","Codigo":"100245","Valor":"89,90"}
])json";

// Single record whose Link field holds the URL for the QR code; unlike the sample above it has no
// Valor, Referencia or second name line.
const char* const EtiquetaElginL42DTComQRCodeLVT = R"json([
{"Empresa":"Loja Modelo Exemplo","NomeProduto1":"Camiseta Algodao","Codigo":"100245","Link":"http://example.com/p/100245"}
])json";

// The options of the element-described label test: the dialog's text, the
// information shown before printing, the elements.
struct TOpcaoDinamica {
  // A UTF-16 literal, since the option text contains accented letters; AmostrasEtiquetaDinamica
  // turns it into a QString with fromUtf16.
  const char16_t* Opcao;
  // Text to show before the test print, also UTF-16; two of the five options leave it empty.
  const char16_t* Aviso;
  // UTF-8 JSON array of element rows. Each row gives the printer language, the column count and
  // line, the field and its kind (text, bars or QR code), and the font and its multipliers. It
  // also holds the Vertical and Horizontal position, the content with text placed before and after
  // it, and the barcode or QR code sizes.
  const char* Elementos;
};
// Five options, kept in this order by AmostrasEtiquetaDinamica. In the three-column options each
// column repeats the same rows with Horizontal shifted by 350: 55 and 405 when two columns are
// filled, 45, 395 and 745 for three. Positions and counts are JSON numbers, while font,
// multipliers and sizes are strings.
const TOpcaoDinamica OpcoesDinamica[] = {
    {u"PPLB - Elgin L42 térmica 1 coluna sem código de barras",
     u"",
     R"json([
{"Modelo":"PPLB","QtdColunas":1,"Linha":1,"Campo":"Empresa","Tipo":"Texto","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"2","Vertical":1,"Horizontal":380,"ConteudoAntes":"","Conteudo":"Loja Modelo Exemplo","ConteudoDepois":"","TipoBarras":"","LarguraBarraLarga":"","LarguraBarraFina":"","AlturaCodigoBarras":"","TamanhoQRCode":""},
{"Modelo":"PPLB","QtdColunas":1,"Linha":2,"Campo":"NomeProduto1","Tipo":"Texto","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"1","Vertical":60,"Horizontal":380,"ConteudoAntes":"","Conteudo":"Camiseta Algodao","ConteudoDepois":"","TipoBarras":"","LarguraBarraLarga":"","LarguraBarraFina":"","AlturaCodigoBarras":"","TamanhoQRCode":""},
{"Modelo":"PPLB","QtdColunas":1,"Linha":3,"Campo":"NomeProduto2","Tipo":"Texto","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"1","Vertical":90,"Horizontal":380,"ConteudoAntes":"","Conteudo":"Gola Careca Azul","ConteudoDepois":"","TipoBarras":"","LarguraBarraLarga":"","LarguraBarraFina":"","AlturaCodigoBarras":"","TamanhoQRCode":""},
{"Modelo":"PPLB","QtdColunas":1,"Linha":4,"Campo":"Referencia","Tipo":"Texto","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"1","Vertical":130,"Horizontal":380,"ConteudoAntes":"","Conteudo":"REF.: CAM-210","ConteudoDepois":"","TipoBarras":"","LarguraBarraLarga":"","LarguraBarraFina":"","AlturaCodigoBarras":"","TamanhoQRCode":""},
{"Modelo":"PPLB","QtdColunas":1,"Linha":5,"Campo":"Codigo","Tipo":"Texto","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"1","Vertical":165,"Horizontal":380,"ConteudoAntes":"","Conteudo":"ID: 100245","ConteudoDepois":"","TipoBarras":"","LarguraBarraLarga":"","LarguraBarraFina":"","AlturaCodigoBarras":"","TamanhoQRCode":""},
{"Modelo":"PPLB","QtdColunas":1,"Linha":6,"Campo":"Valor","Tipo":"Texto","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"3","Vertical":200,"Horizontal":380,"ConteudoAntes":"R$ ","Conteudo":"89,90","ConteudoDepois":"","TipoBarras":"","LarguraBarraLarga":"","LarguraBarraFina":"","AlturaCodigoBarras":"","TamanhoQRCode":""}
])json"},
    {u"PPLA - Argox 3 colunas com código de barras",
     u"O sistema vai testar a impressão com 3 etiquetas.",
     R"json([
{"Modelo":"PPLA","QtdColunas":3,"Linha":1,"Campo":"Empresa","Tipo":"Texto","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"1","Vertical":170,"Horizontal":55,"ConteudoAntes":"","Conteudo":"LOJA MODELO EXEMPLO","ConteudoDepois":"","TipoBarras":"","LarguraBarraLarga":"","LarguraBarraFina":"","AlturaCodigoBarras":"","TamanhoQRCode":""},
{"Modelo":"PPLB","QtdColunas":3,"Linha":2,"Campo":"Codigo","Tipo":"Barras","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"1","Vertical":80,"Horizontal":55,"ConteudoAntes":"","Conteudo":"2000001000014","ConteudoDepois":"","TipoBarras":"F","LarguraBarraLarga":"2","LarguraBarraFina":"2","AlturaCodigoBarras":"60","TamanhoQRCode":""},
{"Modelo":"PPLB","QtdColunas":3,"Linha":3,"Campo":"Valor","Tipo":"Texto","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"2","Vertical":20,"Horizontal":55,"ConteudoAntes":"  R$ ","Conteudo":"49,90","ConteudoDepois":"","TipoBarras":"","LarguraBarraLarga":"","LarguraBarraFina":"","AlturaCodigoBarras":"","TamanhoQRCode":""},
{"Modelo":"PPLB","QtdColunas":3,"Linha":1,"Campo":"Empresa","Tipo":"Texto","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"1","Vertical":170,"Horizontal":405,"ConteudoAntes":"","Conteudo":"LOJA MODELO EXEMPLO","ConteudoDepois":"","TipoBarras":"","LarguraBarraLarga":"","LarguraBarraFina":"","AlturaCodigoBarras":"","TamanhoQRCode":""},
{"Modelo":"PPLB","QtdColunas":3,"Linha":2,"Campo":"Codigo","Tipo":"Barras","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"1","Vertical":80,"Horizontal":405,"ConteudoAntes":"","Conteudo":"2000001000021","ConteudoDepois":"","TipoBarras":"F","LarguraBarraLarga":"2","LarguraBarraFina":"2","AlturaCodigoBarras":"60","TamanhoQRCode":""},
{"Modelo":"PPLB","QtdColunas":3,"Linha":3,"Campo":"Valor","Tipo":"Texto","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"2","Vertical":20,"Horizontal":405,"ConteudoAntes":"  R$ ","Conteudo":"1.299,00","ConteudoDepois":"","TipoBarras":"","LarguraBarraLarga":"","LarguraBarraFina":"","AlturaCodigoBarras":"","TamanhoQRCode":""}
])json"},
    {u"PPLA - Argox 3 colunas com QRCode",
     u"O sistema vai testar a impressão com 1 etiqueta com QRCode.",
     R"json([
{"Modelo":"PPLA","QtdColunas":3,"Linha":1,"Campo":"Empresa","Tipo":"Texto","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"1","Vertical":170,"Horizontal":55,"ConteudoAntes":"","Conteudo":"LOJA MODELO EXEMPLO","ConteudoDepois":"","TipoBarras":"","LarguraBarraLarga":"","LarguraBarraFina":"","AlturaCodigoBarras":"","TamanhoQRCode":""},
{"Modelo":"PPLA","QtdColunas":3,"Linha":2,"Campo":"Link","Tipo":"QRCode","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"1","Vertical":30,"Horizontal":55,"ConteudoAntes":"","Conteudo":"http://example.com/produto/100245","ConteudoDepois":"","TipoBarras":"","LarguraBarraLarga":"","LarguraBarraFina":"","AlturaCodigoBarras":"","TamanhoQRCode":"4"}
])json"},
    {u"PPLB - Zebra 3 colunas com preço cortante",
     u"",
     R"json([
{"Modelo":"PPLB","QtdColunas":3,"Linha":1,"Campo":"Empresa","Tipo":"Texto","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"2","Vertical":40,"Horizontal":45,"ConteudoAntes":"","Conteudo":"LOJA MODELO EXEMPLO","ConteudoDepois":"","TipoBarras":"","LarguraBarraLarga":"","LarguraBarraFina":"","AlturaCodigoBarras":"","TamanhoQRCode":""},
{"Modelo":"PPLB","QtdColunas":3,"Linha":2,"Campo":"Referencia","Tipo":"Texto","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"1","Vertical":85,"Horizontal":45,"ConteudoAntes":"REF: ","Conteudo":"CAM-210","ConteudoDepois":"","TipoBarras":"","LarguraBarraLarga":"","LarguraBarraFina":"","AlturaCodigoBarras":"","TamanhoQRCode":""},
{"Modelo":"PPLB","QtdColunas":3,"Linha":3,"Campo":"Tamanho","Tipo":"Texto","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"1","Vertical":115,"Horizontal":45,"ConteudoAntes":"TAM: ","Conteudo":"P","ConteudoDepois":"","TipoBarras":"","LarguraBarraLarga":"","LarguraBarraFina":"","AlturaCodigoBarras":"","TamanhoQRCode":""},
{"Modelo":"PPLB","QtdColunas":3,"Linha":4,"Campo":"Codigo","Tipo":"Barras","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"1","Vertical":145,"Horizontal":45,"ConteudoAntes":"","Conteudo":"100245","ConteudoDepois":"","TipoBarras":"CODE93","LarguraBarraLarga":"2","LarguraBarraFina":"2","AlturaCodigoBarras":"60","TamanhoQRCode":""},
{"Modelo":"PPLB","QtdColunas":3,"Linha":5,"Campo":"Valor","Tipo":"Texto","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"2","Vertical":270,"Horizontal":45,"ConteudoAntes":"  R$ ","Conteudo":"89,90","ConteudoDepois":"","TipoBarras":"","LarguraBarraLarga":"","LarguraBarraFina":"","AlturaCodigoBarras":"","TamanhoQRCode":""},
{"Modelo":"PPLB","QtdColunas":3,"Linha":1,"Campo":"Empresa","Tipo":"Texto","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"2","Vertical":40,"Horizontal":395,"ConteudoAntes":"","Conteudo":"LOJA MODELO EXEMPLO","ConteudoDepois":"","TipoBarras":"","LarguraBarraLarga":"","LarguraBarraFina":"","AlturaCodigoBarras":"","TamanhoQRCode":""},
{"Modelo":"PPLB","QtdColunas":3,"Linha":2,"Campo":"Referencia","Tipo":"Texto","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"1","Vertical":85,"Horizontal":395,"ConteudoAntes":"REF: ","Conteudo":"CAM-211","ConteudoDepois":"","TipoBarras":"","LarguraBarraLarga":"","LarguraBarraFina":"","AlturaCodigoBarras":"","TamanhoQRCode":""},
{"Modelo":"PPLB","QtdColunas":3,"Linha":3,"Campo":"Tamanho","Tipo":"Texto","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"1","Vertical":115,"Horizontal":395,"ConteudoAntes":"TAM: ","Conteudo":"M","ConteudoDepois":"","TipoBarras":"","LarguraBarraLarga":"","LarguraBarraFina":"","AlturaCodigoBarras":"","TamanhoQRCode":""},
{"Modelo":"PPLB","QtdColunas":3,"Linha":4,"Campo":"Codigo","Tipo":"Barras","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"1","Vertical":145,"Horizontal":395,"ConteudoAntes":"","Conteudo":"100246","ConteudoDepois":"","TipoBarras":"CODE93","LarguraBarraLarga":"2","LarguraBarraFina":"2","AlturaCodigoBarras":"60","TamanhoQRCode":""},
{"Modelo":"PPLB","QtdColunas":3,"Linha":5,"Campo":"Valor","Tipo":"Texto","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"2","Vertical":270,"Horizontal":395,"ConteudoAntes":"  R$ ","Conteudo":"89,90","ConteudoDepois":"","TipoBarras":"","LarguraBarraLarga":"","LarguraBarraFina":"","AlturaCodigoBarras":"","TamanhoQRCode":""},
{"Modelo":"PPLB","QtdColunas":3,"Linha":1,"Campo":"Empresa","Tipo":"Texto","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"2","Vertical":40,"Horizontal":745,"ConteudoAntes":"","Conteudo":"LOJA MODELO EXEMPLO","ConteudoDepois":"","TipoBarras":"","LarguraBarraLarga":"","LarguraBarraFina":"","AlturaCodigoBarras":"","TamanhoQRCode":""},
{"Modelo":"PPLB","QtdColunas":3,"Linha":2,"Campo":"Referencia","Tipo":"Texto","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"1","Vertical":85,"Horizontal":745,"ConteudoAntes":"REF: ","Conteudo":"CAL-330","ConteudoDepois":"","TipoBarras":"","LarguraBarraLarga":"","LarguraBarraFina":"","AlturaCodigoBarras":"","TamanhoQRCode":""},
{"Modelo":"PPLB","QtdColunas":3,"Linha":3,"Campo":"Tamanho","Tipo":"Texto","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"1","Vertical":115,"Horizontal":745,"ConteudoAntes":"TAM: ","Conteudo":"42","ConteudoDepois":"","TipoBarras":"","LarguraBarraLarga":"","LarguraBarraFina":"","AlturaCodigoBarras":"","TamanhoQRCode":""},
{"Modelo":"PPLB","QtdColunas":3,"Linha":4,"Campo":"Codigo","Tipo":"Barras","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"1","Vertical":145,"Horizontal":745,"ConteudoAntes":"","Conteudo":"100310","ConteudoDepois":"","TipoBarras":"CODE93","LarguraBarraLarga":"2","LarguraBarraFina":"2","AlturaCodigoBarras":"60","TamanhoQRCode":""},
{"Modelo":"PPLB","QtdColunas":3,"Linha":5,"Campo":"Valor","Tipo":"Texto","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"2","Vertical":270,"Horizontal":745,"ConteudoAntes":"  R$ ","Conteudo":"1.149,00","ConteudoDepois":"","TipoBarras":"","LarguraBarraLarga":"","LarguraBarraFina":"","AlturaCodigoBarras":"","TamanhoQRCode":""}
])json"},
    {u"PPLB - Elgin L42 térmica 1 coluna com QRCode LVT",
     u"",
     R"json([
{"Modelo":"PPLB","QtdColunas":1,"Linha":1,"Campo":"Empresa","Tipo":"Texto","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"2","Vertical":1,"Horizontal":380,"ConteudoAntes":"","Conteudo":"Loja Modelo Exemplo","ConteudoDepois":"","TipoBarras":"","LarguraBarraLarga":"","LarguraBarraFina":"","AlturaCodigoBarras":"","TamanhoQRCode":""},
{"Modelo":"PPLB","QtdColunas":1,"Linha":2,"Campo":"Codigo","Tipo":"Texto","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"1","Vertical":60,"Horizontal":380,"ConteudoAntes":"","Conteudo":"ID: 100245","ConteudoDepois":"","TipoBarras":"","LarguraBarraLarga":"","LarguraBarraFina":"","AlturaCodigoBarras":"","TamanhoQRCode":""},
{"Modelo":"PPLB","QtdColunas":1,"Linha":3,"Campo":"Link","Tipo":"QRCode","Orientacao":"Normal","Fonte":"2","MultiplicadorH":"1","MultiplicadorV":"1","Vertical":90,"Horizontal":440,"ConteudoAntes":"","Conteudo":"http://example.com/p/100245","ConteudoDepois":"","TipoBarras":"","LarguraBarraLarga":"","LarguraBarraFina":"","AlturaCodigoBarras":"","TamanhoQRCode":"5"}
])json"},
};

} // namespace

// Members are filled by position, so the order header, products, negotiation must match the
// declaration of TAmostraOrcamentoVenda.
TAmostraOrcamentoVenda AmostraOrcamentoVenda() {
  // fromUtf8 builds a new QString from each literal on every call, so callers may change the
  // returned strings freely.
  return {QString::fromUtf8(OrcamentoCabecalho),
          QString::fromUtf8(ProdutosVenda), QString::fromUtf8(OrcamentoNegociacao)};
}

// Service-order receipt: header plus accessory rows.
TAmostraComprovanteOS AmostraComprovanteOS() {
  // Two members, in declaration order: header first, then accessories.
  return {QString::fromUtf8(ComprovanteOSCabecalho),
          QString::fromUtf8(ComprovanteOSAcessorios)};
}

// Warranty sample: header plus the services done on the same order.
TAmostraTermoGarantia AmostraTermoGarantia() {
  // Header first, then the service rows, matching TAmostraTermoGarantia's member order.
  return {QString::fromUtf8(TermoGarantiaCabecalho),
          QString::fromUtf8(TermoGarantiaServicos)};
}

// The booklet reuses ProdutosVenda, so any change to those product rows also reaches the quote and
// billing mirror samples. The header totals of all three then need to follow.
TAmostraCarne AmostraCarne() {
  // Order is header, products, instalments.
  return {QString::fromUtf8(CarneCabecalho), QString::fromUtf8(ProdutosVenda),
          QString::fromUtf8(CarneParcelas)};
}

// Returned as a bare string, since the receipt has only one JSON array.
QString AmostraRecibo() {
  return QString::fromUtf8(Recibo);
}

// Billing mirror: header plus the shared sale products, with no payment rows.
TAmostraEspelhoFaturamento AmostraEspelhoFaturamento() {
  // Header first, then products.
  return {QString::fromUtf8(EspelhoCabecalho),
          QString::fromUtf8(ProdutosVenda)};
}

// Five arrays, passed in the member order of TAmostraPedidoVendaDraft: header, products,
// negotiation, financial account, delivery.
TAmostraPedidoVendaDraft AmostraPedidoVendaDraft() {
  // Unlike ProdutosVenda, these amounts have no thousands point, as the comment on
  // PedidoDraftProdutos requires.
  return {QString::fromUtf8(PedidoDraftCabecalho),
          QString::fromUtf8(PedidoDraftProdutos), QString::fromUtf8(PedidoDraftNegociacao),
          QString::fromUtf8(PedidoDraftContaFinanceira), QString::fromUtf8(PedidoDraftEntrega)};
}

// Label samples with a single array are returned as plain strings, with no struct around them.
QString AmostraEtiquetaOS() {
  return QString::fromUtf8(EtiquetaOS);
}

// Each call builds a new QString from the six-row product label array.
QString AmostraEtiquetaArgoxEan13() {
  return QString::fromUtf8(EtiquetaArgoxEan13);
}

// Single-record label sample whose Valor has no currency sign.
QString AmostraEtiquetaElginL42DTSemCodigoBarras() {
  return QString::fromUtf8(EtiquetaElginL42DTSemCodigoBarras);
}

// Single-record label sample carrying the QR code link.
QString AmostraEtiquetaElginL42DTComQRCodeLVT() {
  return QString::fromUtf8(EtiquetaElginL42DTComQRCodeLVT);
}

// Returns a reference to one list built on the first call and kept for the life of the program.
// The reference stays valid after return, and every caller sees the same list.
const std::vector<TAmostraEtiquetaDinamica>& AmostrasEtiquetaDinamica() {
  // A function-local static set by an immediately invoked lambda; since C++11 that setup runs once
  // and is synchronised between threads.
  static const std::vector<TAmostraEtiquetaDinamica> amostras = [] {
    std::vector<TAmostraEtiquetaDinamica> lista;
    // Walks OpcoesDinamica in declaration order, so the list keeps the table's order and its count
    // of five. Each entry converts the two UTF-16 texts and the UTF-8 JSON.
    for (const TOpcaoDinamica& opcao : OpcoesDinamica)
      lista.push_back({QString::fromUtf16(opcao.Opcao), QString::fromUtf16(opcao.Aviso),
                       QString::fromUtf8(opcao.Elementos)});
    return lista;
  }();
  // Later calls skip the lambda and return the same vector.
  return amostras;
}

// Builds the resource path from a fixed prefix and NomeImagemQrCodeAmostras, then reads that
// file's bytes.
TImagemBaixada ImagemQrCodeAmostras() {
  // Must run before QFile opens the path, because a resource in a static library cannot be found
  // until it is registered.
  registrarImagemAmostras();
  // Only Arquivo is set here; the other members start value-initialised, and Dados is filled
  // below.
  TImagemBaixada imagem{QStringLiteral(":/amostras/") + QString::fromUtf16(NomeImagemQrCodeAmostras),
                        {}, {}};
  QFile arquivo(imagem.Arquivo);
  // If the resource cannot be opened, Dados stays empty and the path is still returned. Callers
  // get an image with no bytes rather than an error.
  if (arquivo.open(QIODevice::ReadOnly))
    imagem.Dados = arquivo.readAll();
  return imagem;
}

// Takes the context by value and returns the changed copy, leaving the caller's context as it was;
// only BaixarImagem is replaced.
TVelContextoDocumento ContextoAmostras(TVelContextoDocumento Contexto) {
  // The lambda ignores both string arguments. Whatever path and file name a layout asks for, such
  // as the sample headers' web path with qr-amostra.png, the answer is the bundled picture, and
  // nothing is fetched.
  Contexto.BaixarImagem = [](const QString&, const QString&) { return ImagemQrCodeAmostras(); };
  return Contexto;
}
