// The built-in samples: each is a JSON array of flat objects with the keys
// its document reads, its tax numbers pass their checks, its web addresses
// lie under example.com, and its dates and amounts are in the request form;
// the QR picture that ships for them is the QR code of its text.
#include "uAmostras.h"

#include "VelDFeUtil.h"
#include "VelUtilStrings.h"
#include "support/VelServiceOrderData.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// One array of a sample: its text, how many objects it holds and the keys
// every object carries, as the documents read them.
struct TArray {
  // The name SCOPED_TRACE shows for this array; the date and amount test also matches on it, since
  // "receipt" and names starting with "draft " change the forms that test expects.
  const char* Nome;
  QString Texto;
  // The exact number of objects the array must hold; a different count ends the first test through
  // its ASSERT, so no later array is checked in that run.
  int Objetos;
  // Compared with each object's keys after both are sorted, so order does not matter, but a
  // missing, extra or repeated name does.
  QStringList Chaves;
};

// Shared by the quote, booklet and billing product arrays; the draft products have a longer list
// of their own below.
const QStringList ChavesProdutos = {"Produto_Nome", "Produto_Codigo", "Quantidade",
                                    "ValorUnitario", "ValorDesconto", "ValorTotal"};

// Each call builds the samples again from the uAmostras functions, and the tests walk the returned
// list in this order.
std::vector<TArray> arrays() {
  // A sample with several arrays is built once here, and its members are spread over several
  // entries below.
  const TAmostraOrcamentoVenda orcamento = AmostraOrcamentoVenda();
  const TAmostraComprovanteOS comprovante = AmostraComprovanteOS();
  const TAmostraTermoGarantia garantia = AmostraTermoGarantia();
  const TAmostraCarne carne = AmostraCarne();
  const TAmostraEspelhoFaturamento espelho = AmostraEspelhoFaturamento();
  const TAmostraPedidoVendaDraft draft = AmostraPedidoVendaDraft();
  return {
      {"quote header", orcamento.Cabecalho, 1,
       {"RazaoSocial", "CNPJ", "TipoDocumento", "Venda_Numero", "DataEmissao",
        "DataVencimentoOrcamento", "Cliente_Nome", "Vendedor_Nome", "Obs", "TotalQtdItens",
        "ValorTotalBruto", "ValorTotalDesconto", "PercentualTotalDesconto", "ValorTotalLiquido",
        "Usuario_Nome", "EntregaLogradouro_Nome", "EntregaEndereco_Numero", "EntregaBairro_Nome",
        "EntregaTelefone", "EntregaEndereco_Complemento", "CaminhoWebImagemQrCode",
        "NomeImagemQrCode"}},
      {"quote products", orcamento.Produtos, 3, ChavesProdutos},
      {"quote payment forms", orcamento.Negociacao, 3, {"FormaCobranca_Descricao", "Valor"}},
      {"service order header", comprovante.Cabecalho, 1,
       {"NomeFantasia", "RazaoSocial", "Endereco", "Cidade", "TipoDocumento", "NumeroOS",
        "DataEmissao", "Cliente_Nome", "Telefone", "Aparelho_Nome", "Aparelho_Modelo",
        "Aparelho_Marca", "Aparelho_NumeroSerie", "Atendente_Nome", "Aparelho_Situacao",
        "DefeitoReclamado", "Valor", "DataPrevisaoOrcamento", "HoraPrevisaoOrcamento",
        "Tecnico_Nome", "Aviso", "Usuario_Nome", "CaminhoWebImagemQrCode", "NomeImagemQrCode",
        "Obs"}},
      {"service order accessories", comprovante.Acessorios, 2, {"Acessorio_Nome", "Quantidade"}},
      {"warranty header", garantia.Cabecalho, 1,
       {"NomeFantasia", "RazaoSocial", "Endereco", "Cidade", "TipoDocumento", "NumeroOS",
        "DataEmissao", "DataConserto", "DataEntrega", "DataVencimentoGarantia", "Cliente_Nome",
        "Aparelho_Nome", "Aparelho_Modelo", "Aparelho_Marca", "Aparelho_NumeroSerie",
        "TecnicoResponsavel_Nome", "Valor", "Usuario_Nome", "CaminhoWebImagemQrCode",
        "NomeImagemQrCode"}},
      {"warranty services", garantia.Servicos, 3, {"Servico_Descricao"}},
      {"booklet header", carne.Cabecalho, 1,
       {"RazaoSocial", "CNPJ", "TipoDocumento", "Venda_Numero", "DataEmissao", "Cliente_Nome",
        "Vendedor_Nome", "TotalQtdItens", "ValorTotalBruto", "ValorTotalDesconto",
        "PercentualTotalDesconto", "ValorTotalLiquido", "Usuario_Nome", "CaminhoWebImagemQrCode",
        "NomeImagemQrCode"}},
      {"booklet products", carne.Produtos, 3, ChavesProdutos},
      {"booklet instalments", carne.Parcelas, 3,
       {"Id", "Etapa", "FormaCobranca", "DataVencimento", "Valor"}},
      {"receipt", AmostraRecibo(), 1,
       {"Empresa_NomeFantasia", "Empresa_RazaoSocial", "Empresa_CNPJ", "Usuario_Nome",
        "DataHoraImpressao", "TipoDocumento", "NumeroRecibo", "DataEmissao", "Cliente_Nome",
        "Cliente_CPFCNPJ", "Referente", "Valor", "QuantiaExtenso"}},
      {"billing header", espelho.Cabecalho, 1,
       {"Natureza", "NomeFantasia", "RazaoSocial", "CNPJ", "TipoDocumento", "NumeroPedido",
        "DataEmissao", "Cliente_Nome", "Obs", "TotalQtdItens", "ValorTotalBruto",
        "ValorTotalDesconto", "PercentualTotalDesconto", "ValorTotalLiquido", "Usuario_Nome",
        "EntregaLogradouro_Nome", "EntregaEndereco_Numero", "EntregaBairro_Nome",
        "EntregaTelefone", "EntregaEndereco_Complemento", "CaminhoWebImagemQrCode",
        "NomeImagemQrCode"}},
      {"billing products", espelho.Produtos, 3, ChavesProdutos},
      {"draft header", draft.Cabecalho, 1,
       {"RazaoSocial", "NomeFantasia", "Logradouro_Nome", "Endereco_Numero", "Bairro_Nome",
        "Cidade_UF", "Telefone", "Email", "CNPJ", "Usuario_Nome", "TipoDocumento", "Venda_Numero",
        "DataEmissao", "DataVencimentoOrcamento", "Cliente_NomeCompleto", "Cliente_NomeUsual",
        "Vendedor_NomeUsual", "Obs", "TotalQtdItens", "ValorTotalBruto", "ValorTotalDesconto",
        "PercentualTotalDesconto", "ValorTotalLiquido", "EntregaLogradouro_Nome",
        "EntregaEndereco_Numero", "EntregaBairro_Nome", "EntregaTelefone",
        "EntregaEndereco_Complemento", "CaminhoWebImagemQrCode", "NomeImagemQrCode"}},
      {"draft products", draft.Produtos, 3,
       {"Produto_Nome", "Complemento_Item", "UnidadeMedida", "Referencia", "Marca_Nome",
        "Produto_Codigo", "Quantidade", "ValorUnitario", "ValorTotalBruto", "ValorTotalDesconto",
        "ValorTotalLiquido"}},
      {"draft negotiation", draft.Negociacao, 2,
       {"FormaCobranca_Descricao", "PlanoCobranca_Descricao", "ValorCobranca"}},
      {"draft financial account", draft.ContaFinanceira, 5,
       {"Etapa", "NumeroDocumento", "DataVencimento", "Valor"}},
      {"draft delivery", draft.Entrega, 1,
       {"Recebedor", "Contato", "DataEntrega", "HoraEntrega", "Logradouro_Nome", "NumeroEndereco",
        "ComplementoEndereco", "Bairro_Nome", "Cidade_UF"}},
      {"service-order labels", AmostraEtiquetaOS(), 1,
       {"Empresa_NomeFantasia", "ColunaNaBobina", "QuantidadeEtiquetas", "Id", "Cliente_Nome",
        "Cliente_Telefone"}},
      {"EAN-13 labels", AmostraEtiquetaArgoxEan13(), 6,
       {"EmpresaNome", "ProdutoCodigo", "ProdutoDescricao", "ProdutoCodigoReferencia",
        "ProdutoTamanho", "ProdutoValor"}},
      {"label without barcode", AmostraEtiquetaElginL42DTSemCodigoBarras(), 1,
       {"Empresa", "NomeProduto1", "NomeProduto2", "Referencia", "Codigo", "Valor"}},
      {"label with QR code", AmostraEtiquetaElginL42DTComQRCodeLVT(), 1,
       {"Empresa", "NomeProduto1", "Codigo", "Link"}},
  };
}

// The nineteen keys that each element of a dynamic-label sample must carry, in any order, as
// ordenadas compares them.
const QStringList ChavesElemento = {
    "Modelo",  "QtdColunas",    "Campo",          "Linha",           "ConteudoAntes",
    "Conteudo", "ConteudoDepois", "Tipo",          "Orientacao",      "Fonte",
    "MultiplicadorH", "MultiplicadorV", "Vertical", "Horizontal",     "TipoBarras",
    "LarguraBarraLarga", "LarguraBarraFina", "AlturaCodigoBarras", "TamanhoQRCode"};

// The objects of a JSON array text; a failure when it is not one.
std::vector<QJsonObject> objetos(const QString& Texto) {
  // Parse failures are EXPECTs, not ASSERTs: a bad text records a failure and the function goes
  // on. Text that is no array yields an empty list through array(), so the caller's count check
  // fails as well.
  QJsonParseError erro{};
  const QJsonDocument documento = QJsonDocument::fromJson(Texto.toUtf8(), &erro);
  EXPECT_EQ(erro.error, QJsonParseError::NoError) << erro.errorString().toStdString();
  EXPECT_TRUE(documento.isArray());
  std::vector<QJsonObject> lista;
  for (const QJsonValue& valor : documento.array()) {
    // A value that is not an object is still pushed, as the empty object toObject gives, so the
    // list keeps the count of the array's elements.
    EXPECT_TRUE(valor.isObject());
    lista.push_back(valor.toObject());
  }
  return lista;
}

// Takes its argument by value so the caller's list stays unsorted; sorting both sides makes a key
// comparison ignore order.
QStringList ordenadas(QStringList Chaves) {
  Chaves.sort();
  return Chaves;
}

} // namespace

TEST(uAmostrasTest, EverySampleIsAnArrayOfTextObjectsWithItsDocumentsKeys) {
  for (const TArray& array : arrays()) {
    SCOPED_TRACE(array.Nome);
    const std::vector<QJsonObject> lista = objetos(array.Texto);
    // ASSERT ends the whole test at the first array with a wrong count, which also keeps the key
    // loop off a list of the wrong size.
    ASSERT_EQ(static_cast<int>(lista.size()), array.Objetos);
    for (const QJsonObject& objeto : lista) {
      EXPECT_EQ(ordenadas(objeto.keys()), ordenadas(array.Chaves));
      // Quantities and amounts included: a quantity written as the JSON number 3 instead of "3"
      // fails here.
      for (const QJsonValue& valor : objeto)
        EXPECT_TRUE(valor.isString());
    }
  }
}

TEST(uAmostrasTest, TheElementDescribedSamplesListTheFiveOptionsWithTheirElements) {
  struct TEsperado {
    const char16_t* Opcao;
    const char16_t* Aviso;
    int Elementos;
    const char* Modelo;
  };
  // The five options in the order AmostrasEtiquetaDinamica must give them. Elementos is the object
  // count of that option's element array, and an empty Aviso means no notice text is expected.
  const TEsperado esperados[] = {
      {u"PPLB - Elgin L42 térmica 1 coluna sem código de barras", u"", 6, "PPLB"},
      {u"PPLA - Argox 3 colunas com código de barras",
       u"O sistema vai testar a impressão com 3 etiquetas.", 6, "PPLA"},
      {u"PPLA - Argox 3 colunas com QRCode",
       u"O sistema vai testar a impressão com 1 etiqueta com QRCode.", 2, "PPLA"},
      {u"PPLB - Zebra 3 colunas com preço cortante", u"", 15, "PPLB"},
      {u"PPLB - Elgin L42 térmica 1 coluna com QRCode LVT", u"", 3, "PPLB"},
  };
  const std::vector<TAmostraEtiquetaDinamica>& amostras = AmostrasEtiquetaDinamica();
  // Checking the size first keeps the loop's indexing into esperados within bounds.
  ASSERT_EQ(amostras.size(), std::size(esperados));
  for (std::size_t i = 0; i < amostras.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(amostras[i].Opcao, QString::fromUtf16(esperados[i].Opcao));
    EXPECT_EQ(amostras[i].Aviso, QString::fromUtf16(esperados[i].Aviso));
    const std::vector<QJsonObject> elementos = objetos(amostras[i].Elementos);
    ASSERT_EQ(static_cast<int>(elementos.size()), esperados[i].Elementos);
    // Only the first element's Modelo is compared with the option's printer language; the other
    // elements only need the key.
    EXPECT_EQ(elementos.front().value("Modelo").toString(), esperados[i].Modelo);
    for (const QJsonObject& elemento : elementos) {
      EXPECT_EQ(ordenadas(elemento.keys()), ordenadas(ChavesElemento));
      // Every element of every option must have Orientacao "Normal".
      EXPECT_EQ(elemento.value("Orientacao").toString(), "Normal");
    }
  }
}

TEST(uAmostrasTest, TaxNumbersPassTheirChecksAndWebAddressesLieUnderExampleCom) {
  // These counters let the totals at the end catch a sample that lost or renamed a field, which
  // the per-field checks alone would pass without a word.
  int cnpjs = 0;
  int cpfs = 0;
  int enderecos = 0;
  auto conferir = [&](const QString& Texto) {
    for (const QJsonObject& objeto : objetos(Texto)) {
      for (auto it = objeto.begin(); it != objeto.end(); ++it) {
        const QString chave = it.key();
        // toVariant().toString() turns a number into text as well, so a CNPJ stored as a JSON
        // number is still checked.
        const QString valor = it.value().toVariant().toString();
        SCOPED_TRACE((chave + ": " + valor).toStdString());
        // Keys such as CNPJ and Empresa_CNPJ count here. Cliente_CPFCNPJ also ends in CNPJ, but
        // the CPF test keeps it out, and it is handled below.
        if (chave.endsWith("CNPJ") && !chave.contains("CPF")) {
          EXPECT_TRUE(CNPJValido(valor));
          ++cnpjs;
        }
        if (chave == "Cliente_CPFCNPJ") {
          // The digit count picks the check: "123.456.789-09" keeps eleven digits and goes to
          // CPFValido, while any other length goes to CNPJValido.
          EXPECT_TRUE(KeepDigits(valor).size() == 11 ? CPFValido(valor) : CNPJValido(valor));
          ++cpfs;
        }
        if (valor.contains("://")) {
          EXPECT_EQ(QUrl(valor).host(), "example.com");
          ++enderecos;
        }
        // Every value containing an @ must end in @example.com; these values are not counted.
        if (valor.contains('@')) {
          EXPECT_TRUE(valor.endsWith("@example.com"));
        }
      }
    }
  };
  // The document arrays and the dynamic-label elements feed the same counters, so the totals span
  // both.
  for (const TArray& array : arrays())
    conferir(array.Texto);
  for (const TAmostraEtiquetaDinamica& amostra : AmostrasEtiquetaDinamica())
    conferir(amostra.Elementos);
  // Exact totals over all samples: five company CNPJ fields and one client CPF or CNPJ.
  EXPECT_EQ(cnpjs, 5);
  EXPECT_EQ(cpfs, 1);
  // Six web folders, the QR label's link and the two QR elements.
  EXPECT_EQ(enderecos, 9);
}

TEST(uAmostrasTest, DatesTimesAndAmountsAreInTheRequestForm) {
  // Dates as dd/mm/yyyy, for example 22/12/2026. The pattern checks only the form, not whether the
  // day exists.
  const QRegularExpression data(QStringLiteral("^\\d{2}/\\d{2}/\\d{4}$"));
  // Times as hh:mm with two digits each, for example 09:30; a value like 9:30 fails.
  const QRegularExpression hora(QStringLiteral("^\\d{2}:\\d{2}$"));
  // Amounts with thousands points and two decimals after a comma: 1.399,00 matches, but 1399,00
  // and 1.399 do not.
  const QRegularExpression valor(QStringLiteral("^\\d{1,3}(\\.\\d{3})*,\\d{2}$"));
  // The draft order reads its item, negotiation and instalment amounts as
  // numbers: they carry no thousands point.
  const QRegularExpression numero(QStringLiteral("^\\d+,\\d{2}$"));
  for (const TArray& array : arrays()) {
    for (const QJsonObject& objeto : objetos(array.Texto)) {
      for (auto it = objeto.begin(); it != objeto.end(); ++it) {
        const QString chave = it.key();
        const QString texto = it.value().toString();
        SCOPED_TRACE((QLatin1String(array.Nome) + " " + chave + ": " + texto).toStdString());
        // The receipt's date is the text the sender wants printed.
        if (chave.startsWith("Data") && chave != "DataHoraImpressao" &&
            !(array.Nome == std::string_view("receipt") && chave == "DataEmissao")) {
          // Every other key starting with Data, such as DataVencimento or DataEntrega, must hold a
          // bare date; DataHoraImpressao is excluded above.
          EXPECT_TRUE(data.match(texto).hasMatch());
        }
        // Keys starting with Hora, such as HoraEntrega, must hold a bare hh:mm time.
        if (chave.startsWith("Hora")) {
          EXPECT_TRUE(hora.match(texto).hasMatch());
        }
        // Each draft array except its header reads amounts as plain numbers, so 1399,00 must match
        // numero there and 1.399,00 fails.
        const bool lidoComoNumero = QLatin1String(array.Nome).startsWith(u"draft ") &&
                                    QLatin1String(array.Nome) != u"draft header";
        // PercentualTotalDesconto must follow the same amount form, for example 10,00.
        if (chave.startsWith("Valor") || chave == "PercentualTotalDesconto") {
          EXPECT_TRUE((lidoComoNumero ? numero : valor).match(texto).hasMatch());
        }
      }
    }
  }
}

TEST(uAmostrasTest, TheTestActionsContextBringsTheShippedQrCodeOfItsText) {
  // The picture comes from the program's resources, so the test needs no file or network for it.
  const TImagemBaixada imagem = ImagemQrCodeAmostras();
  EXPECT_EQ(imagem.Arquivo, ":/amostras/qr-amostra.png");
  // libqrencode's symbol of the text: level M, 4 pixels per module, a quiet
  // zone of 4 modules.
  const QImage figura = QImage::fromData(imagem.Dados, "PNG");
  // The shipped bytes must decode as PNG; without this, a null image would make the comparison
  // below meaningless.
  ASSERT_FALSE(figura.isNull());
  // Both pictures are compared after conversion to 8-bit gray, so size, that format and every
  // pixel count, but the format the PNG was stored in does not.
  EXPECT_EQ(figura.convertToFormat(QImage::Format_Grayscale8),
            QImage::fromData(QrPng(TextoQrCodeAmostras), "PNG"));

  // The samples name that picture; their context brings it, whatever the
  // folder, and keeps the rest of the context it is given.
  const auto cabecalhos = {AmostraOrcamentoVenda().Cabecalho, AmostraComprovanteOS().Cabecalho,
                           AmostraTermoGarantia().Cabecalho};
  // Each of the three headers that carry NomeImagemQrCode must name the same shipped picture.
  for (const QString& cabecalho : cabecalhos) {
    const std::vector<QJsonObject> lista = objetos(cabecalho);
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista.front().value("NomeImagemQrCode").toString(),
              QString::fromUtf16(NomeImagemQrCodeAmostras));
  }
  TVelContextoDocumento pedido;
  pedido.CaminhoLogotipo = QStringLiteral("/logos/loja.png");
  // This download records a failure if it is ever called: the samples' context must answer the QR
  // picture itself rather than pass the request on.
  pedido.BaixarImagem = [](const QString& CaminhoWeb, const QString&) -> TImagemBaixada {
    ADD_FAILURE() << "downloaded from " << CaminhoWeb.toStdString();
    return {};
  };
  // The logo path set above checks that the rest of the given context passes through unchanged.
  const TVelContextoDocumento amostras = ContextoAmostras(pedido);
  EXPECT_EQ(amostras.CaminhoLogotipo, pedido.CaminhoLogotipo);
  // Only the picture's name takes part here; the folder is an example.com address, like the ones
  // the samples carry.
  const TImagemBaixada trazida = amostras.BaixarImagem(QStringLiteral("http://example.com/qr/"),
                                                       QString::fromUtf16(NomeImagemQrCodeAmostras));
  // Both the resource name and the bytes must equal those ImagemQrCodeAmostras gave, so the
  // context returns that very picture.
  EXPECT_EQ(trazida.Arquivo, imagem.Arquivo);
  EXPECT_EQ(trazida.Dados, imagem.Dados);
}
