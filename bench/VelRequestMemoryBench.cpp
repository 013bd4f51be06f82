// The peak resident memory of the running agent for one request, from the
// request's body to its printed job, beyond the resting agent. Each case
// starts a fresh velorim-printer (a process's peak only grows) with folders
// of its own, a private print server and a local HTTP server for its
// downloads, posts one request whose body (the download of an invoice or
// label link, or the form of a business document or of no document) is 1, 4
// or 16 MiB in one of thirteen shapes, or eight service-order receipts at
// once whose QR picture is a PNG of 5600 x 5600 pixels, or a sales quote
// whose QR picture would stretch its decoder (a PNG of compressed text, a
// small PNG of a large picture, a progressive JPEG of thousands of empty
// scans, the last at about 0.2, 1 and 4 MiB), and waits until the
// jobs have reached the printer (for a label of many rows, its first row),
// or, for a request the agent refuses, until the request's answer and its
// reason are in. Every wait has a deadline, and the agent a ceiling of
// memory; the agent and the print server are ended with the case. Besides
// the peak, each case reports the CPU seconds the agent spent on it.
#include "VelBenchNFCe.h"
#include "support/VelAgentProcess.h"
#include "support/VelLabelFrames.h"
#include "support/VelPictureFixtures.h"
#include "support/VelPrivateCups.h"
#include "support/VelProcessFigures.h"
#include "support/VelSalesData.h"
#include "support/VelServiceTestSupport.h"
#include "support/VelTestHttpServer.h"

#include <QBuffer>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantMap>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

constexpr qint64 MiB = qint64(1) << 20;
// Each body stays this far under its size, so that the largest stays under
// the 16 MiB limit of a request body and of a download.
constexpr qint64 FolgaDoCorpo = 4096;
// The longest a case may take from the post to its end. A refused invoice
// is tried 51 times, 500 ms apart, each time downloaded and read again.
constexpr std::chrono::seconds PrazoDoCaso(300);
// How often the agent's peak and the printer are looked at.
constexpr std::chrono::milliseconds Intervalo(100);
// The resting agent settles this long after it first serves.
constexpr std::chrono::milliseconds Assentar(1000);

// The queue of the private print server that the settings name.
const QString Fila = QStringLiteral("recibos");
// The path the local HTTP server serves the download body on.
const QByteArray CaminhoDoCorpo = "/corpo";

[[noreturn]] void falhar(const std::string& Mensagem) {
  std::cerr << "bench: " << Mensagem << '\n';
  std::exit(1);
}

// ---- Bodies ----

// Antes, then as many units Unidade(0), Unidade(1), ... as fit, then Depois:
// a body of at most Bytes bytes.
template <typename TUnidade>
QByteArray preencher(const QByteArray& Antes, const QByteArray& Depois, qint64 Bytes,
                     const TUnidade& Unidade) {
  QByteArray corpo;
  corpo.reserve(Bytes);
  corpo += Antes;
  for (qint64 n = 0;; ++n) {
    const QByteArray unidade = Unidade(n);
    if (corpo.size() + unidade.size() + Depois.size() > Bytes)
      break;
    corpo += unidade;
  }
  corpo += Depois;
  return corpo;
}

// The published NFC-e of the receipt benchmarks with one item: a valid
// invoice that the agent prints as it stands.
const QByteArray& notaBase() {
  static const QByteArray nota = VelBenchNFCe(1);
  return nota;
}

// The position of Marca in the base invoice (its last one with Ultima).
qsizetype posicao(const QByteArray& Marca, bool Ultima = false) {
  const qsizetype at = Ultima ? notaBase().lastIndexOf(Marca) : notaBase().indexOf(Marca);
  if (at < 0)
    falhar("no " + Marca.toStdString() + " in the published NFC-e");
  return at;
}

// The base invoice with units inserted at Posicao, Abre before them and
// Fecha after them, up to Bytes.
template <typename TUnidade>
QByteArray notaCom(qsizetype Posicao, const QByteArray& Abre, const QByteArray& Fecha, qint64 Bytes,
                   const TUnidade& Unidade) {
  return preencher(notaBase().left(Posicao) + Abre, Fecha + notaBase().mid(Posicao), Bytes, Unidade);
}

// The base invoice with its empty additional information replaced by an
// infCpl made of units.
template <typename TUnidade> QByteArray notaComInfCpl(qint64 Bytes, const TUnidade& Unidade) {
  const QByteArray vazia = "<infAdic/>";
  const qsizetype at = posicao(vazia);
  return preencher(notaBase().left(at) + "<infAdic><infCpl>",
                   "</infCpl></infAdic>" + notaBase().mid(at + vazia.size()), Bytes, Unidade);
}

QByteArray corpoMenorEmInfCpl(qint64 Bytes, const QString&) {
  return notaComInfCpl(Bytes, [](qint64) { return QByteArray("<a<a<a<a<a<a<a<a"); });
}

QByteArray corpoNotasVazias(qint64 Bytes, const QString&) {
  return preencher(notaBase(), {}, Bytes, [](qint64 n) {
    return "<NFe><infNFe Id=\"NFe" + QByteArray::number(n).rightJustified(44, '0') +
           "\" versao=\"4.00\"></infNFe></NFe>";
  });
}

QByteArray corpoItensVazios(qint64 Bytes, const QString&) {
  return notaCom(posicao("</det>", true) + 6, {}, {}, Bytes,
                 [](qint64) { return QByteArray("<det nItem=\"1\"></det>"); });
}

QByteArray corpoAutXML(qint64 Bytes, const QString&) {
  return notaCom(posicao("<det nItem="), {}, {}, Bytes, [](qint64 n) {
    return "<autXML><CNPJ>" + QByteArray::number(10000000000000 + n) + "</CNPJ></autXML>";
  });
}

QByteArray corpoLacres(qint64 Bytes, const QString&) {
  const qsizetype transporte = posicao("<transp>");
  const QByteArray modalidade = "</modFrete>";
  const qsizetype at = notaBase().indexOf(modalidade, transporte);
  if (at < 0)
    falhar("no modFrete in the published NFC-e's transp");
  return notaCom(at + modalidade.size(), "<vol><qVol>1</qVol>", "</vol>", Bytes, [](qint64 n) {
    return "<lacres><nLacre>L" + QByteArray::number(n) + "</nLacre></lacres>";
  });
}

// The item's name made of references to distinct texts: the code points of
// planes 1 to 16 with five hexadecimal digits, then with six.
QByteArray corpoReferencias(qint64 Bytes, const QString&) {
  const QByteArray abre = "<xProd>";
  const qsizetype nome = posicao(abre) + abre.size();
  const qsizetype fim = notaBase().indexOf("</xProd>", nome);
  return preencher(notaBase().left(nome), notaBase().mid(fim), Bytes, [](qint64 n) {
    const int largura = n < 0x100000 ? 5 : 6;
    return "&#x" + QByteArray::number(0x10000 + n % 0x100000, 16).rightJustified(largura, '0') + ';';
  });
}

// The item's name made of words: the whole of it prints on the roll.
QByteArray corpoXProdLongo(qint64 Bytes, const QString&) {
  const QByteArray abre = "<xProd>";
  const qsizetype nome = posicao(abre) + abre.size();
  const qsizetype fim = notaBase().indexOf("</xProd>", nome);
  return preencher(notaBase().left(nome), notaBase().mid(fim), Bytes,
                   [](qint64) { return QByteArray("Parafuso sextavado zincado "); });
}

QByteArray corpoInfCplLongo(qint64 Bytes, const QString&) {
  return notaComInfCpl(Bytes, [](qint64) { return QByteArray("Obrigado pela preferencia volte sempre "); });
}

// The form of a receipt whose Referente is made of words, percent-encoded
// as a browser posts it; the words fill the form up to Bytes.
QByteArray corpoRecibo(qint64 Bytes, const QString&) {
  const auto formulario = [](const QString& Referente) {
    return "TipoImpressao=Recibo40&DadosPrincipais=" +
           QUrl::toPercentEncoding(DadosRecibo({{QStringLiteral("Referente"), Referente}}));
  };
  const QString palavras = QStringLiteral("referente a parcela da venda ");
  const qint64 porPalavras = QUrl::toPercentEncoding(palavras).size();
  const qint64 vezes = (Bytes - formulario(QString()).size()) / porPalavras;
  return formulario(palavras.repeated(vezes));
}

// A label described element by element (PPLA): the first element carries
// every key the layout reads, the others only their own; their numbers
// grow, so that all of them are one label, sent after one pause.
QByteArray corpoEtiquetaDinamica(qint64 Bytes, const QString&) {
  const QByteArray primeiro =
      R"({"Modelo": "PPLA", "QtdColunas": "1", "Linha": "1", "Tipo": "Texto", "Orientacao": "NORMAL",
          "Fonte": "2", "MultiplicadorH": "1", "MultiplicadorV": "1", "Vertical": "170",
          "Horizontal": "55", "ConteudoAntes": "", "Conteudo": "LOJA SAO JOAO", "ConteudoDepois": "",
          "TipoBarras": "EAN13", "LarguraBarraLarga": "2", "LarguraBarraFina": "2",
          "AlturaCodigoBarras": "60", "TamanhoQRCode": "3"})";
  return preencher("[" + primeiro, "]", Bytes, [](qint64 n) {
    const QByteArray linha = QByteArray::number(n + 2);
    return R"(,{"QtdColunas": "1", "Linha": ")" + linha + R"(", "Tipo": "Texto", "Vertical": ")" +
           QByteArray::number(n % 1000) + R"(", "Horizontal": ")" + QByteArray::number(n * 7 % 800) +
           R"(", "Conteudo": "Produto )" + linha + R"("})";
  });
}

// A label described element by element (PPLA) whose first object holds,
// before the keys the layout reads, a key of no use for every 45 bytes of
// the body (20,000 at 0.9 MiB), and whose other elements, as many as fit,
// bring only their column count, their number and a type that places
// nothing: one label with nothing on it, whose cost is the reading of the
// fifteen fields each element is read by; KiB of it, less the body's room.
template <qint64 KiB> QByteArray corpoEtiquetaDeMuitasChaves(qint64, const QString&) {
  constexpr qint64 Bytes = KiB * 1024 - FolgaDoCorpo;
  QByteArray primeiro = "[{";
  for (qint64 n = 0; n < Bytes / 45; ++n)
    primeiro += "\"Sem uso " + QByteArray::number(n).rightJustified(5, '0') + "\":\"\",";
  primeiro += R"("Modelo":"PPLA","QtdColunas":"1","Linha":"1","Tipo":"-","Orientacao":"","Fonte":"",)"
              R"("MultiplicadorH":"","MultiplicadorV":"","Vertical":"","Horizontal":"",)"
              R"("LarguraBarraLarga":"","LarguraBarraFina":"","AlturaCodigoBarras":"",)"
              R"("TamanhoQRCode":"","TipoBarras":"","Conteudo":""})";
  return preencher(primeiro, "]", Bytes, [](qint64 n) {
    return R"(,{"QtdColunas":"1","Linha":")" + QByteArray::number(n + 2) + R"(","Tipo":"-"})";
  });
}

// One object of 100 keys: Reais, then keys of its own up to 100 ("Campo<n>",
// n from the count of Reais plus one, each with a short value), as compact
// JSON.
QByteArray objetoDeCemChaves(const QVariantMap& Reais) {
  QJsonObject objeto = QJsonObject::fromVariantMap(Reais);
  for (int n = static_cast<int>(objeto.size()) + 1; objeto.size() < 100; ++n)
    objeto.insert(QStringLiteral("Campo%1").arg(n, 3, 10, QLatin1Char('0')), QString::number(n));
  return QJsonDocument(objeto).toJson(QJsonDocument::Compact);
}

// A JSON table of one object of 100 keys (Reais among them), then empty
// objects up to Bytes with Antes before it and Depois after it, its JSON
// punctuation as it stands (a form reader takes "{", "}", "," and quotes
// unencoded): three bytes a row.
QByteArray tabelaDeObjetosVazios(const QByteArray& Antes, const QVariantMap& Reais,
                                 const QByteArray& Depois, qint64 Bytes) {
  const QByteArray primeiro = QUrl::toPercentEncoding(QString::fromUtf8(objetoDeCemChaves(Reais)),
                                                      "{}[],:\"");
  return preencher(Antes + '[' + primeiro, ']' + Depois, Bytes,
                   [](qint64) { return QByteArray(",{}"); });
}

// The folder under which the local HTTP server serves the documents' QR
// pictures, from its root.
const QString PastaDasImagens = QStringLiteral("/img/");

// The small real QR picture that the sales quote downloads.
const QByteArray& qrPequeno() {
  static const QByteArray png = QrPng("https://loja.example/acompanhe/4711");
  return png;
}

// The form of a sales quote whose DadosProdutos is one product of 100 keys,
// then empty products up to Bytes. Its QR picture is a small real one from
// the local HTTP server at Servidor.
QByteArray corpoOrcamentoVazios(qint64 Bytes, const QString& Servidor) {
  const QVariantMap produto{{"Produto_Nome", "Parafuso sextavado"}, {"Produto_Codigo", "P-001"},
                            {"Quantidade", "2"}, {"ValorUnitario", "50,00"}, {"ValorTotal", "100,00"}};
  const QByteArray antes = "TipoImpressao=VendaOrcamento&DadosRecebidos=" +
                           QUrl::toPercentEncoding(DadosVenda(Servidor + PastaDasImagens)) +
                           "&DadosNegociacao=" + QUrl::toPercentEncoding(NegociacaoVenda) +
                           "&DadosProdutos=";
  return tabelaDeObjetosVazios(antes, produto, {}, Bytes);
}

// The data of a product label link: one product of 100 keys, then empty
// products up to Bytes.
QByteArray corpoEtiquetaVazios(qint64 Bytes, const QString&) {
  const QVariantMap produto{{"EmpresaNome", " Loja São João "}, {"ProdutoCodigo", "7891234567895"},
                            {"ProdutoDescricao", "Camiseta Básica"}, {"ProdutoCodigoReferencia", "CM-01"},
                            {"ProdutoTamanho", "M"}, {"ProdutoValor", "R$ 49,90"}};
  return tabelaDeObjetosVazios({}, produto, {}, Bytes);
}

// A form of one-letter fields without values: "a&a&a...".
QByteArray corpoCamposDeUmaLetra(qint64 Bytes, const QString&) {
  return preencher("a", {}, Bytes, [](qint64) { return QByteArray("&a"); });
}

// The side of the large QR picture, in pixels.
constexpr int LadoDaImagemGrande = 5600;

// A PNG of 5600 x 5600 pixels of one colour with alpha (its decoded form takes
// 4 bytes a pixel, 125 MB), compressed at the most (quality 0 for Qt's PNG
// writer): some 133 KB. Made once; its size is its own.
QByteArray corpoImagemGrande(qint64, const QString&) {
  static const QByteArray png = [] {
    QImage imagem(LadoDaImagemGrande, LadoDaImagemGrande, QImage::Format_ARGB32);
    imagem.fill(qRgba(20, 90, 200, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!imagem.save(&buffer, "PNG", 0))
      falhar("the large PNG cannot be written");
    return bytes;
  }();
  return png;
}

// A quote's QR picture of 64 x 64 pixels carrying 24 compressed text
// chunks of 7.9 MB each (the most the PNG library inflates a chunk to):
// some 180 KB.
QByteArray corpoPngComTexto(qint64, const QString&) {
  static const QByteArray png = [] {
    QImage imagem(64, 64, QImage::Format_Mono);
    imagem.fill(1);
    return PngWithCompressedText(imagem, 24, 7900000);
  }();
  return png;
}

// A quote's QR picture of 2048 x 2048 pixels in some 8 KB of PNG: 16 MiB
// decoded.
QByteArray corpoPng2048(qint64, const QString&) {
  static const QByteArray png = PngEmBranco(2048, 2048);
  return png;
}

// A progressive JPEG of 2048 x 2048 pixels whose last scan, an empty
// refinement, is repeated up to about Bytes.
QByteArray jpegDeVarreduras(qint64 Bytes) {
  const QByteArray base = JpegWithRepeatedScans(2048, 2048, 0);
  const qint64 varredura = JpegWithRepeatedScans(2048, 2048, 1).size() - base.size();
  return JpegWithRepeatedScans(2048, 2048, static_cast<int>((Bytes - base.size()) / varredura));
}
template <qint64 KiB> QByteArray corpoJpegDeVarreduras(qint64, const QString&) {
  static const QByteArray jpeg = jpegDeVarreduras(KiB * 1024);
  return jpeg;
}

// ---- Shapes ----

// How a request reaches its printer, and when its answer comes.
enum class TCaminho {
  // An invoice link: the answer comes once the receipt is handed to the
  // print server, or once every attempt has failed.
  NFCe,
  // A business document: the answer comes once it is filled and queued; it
  // prints afterwards.
  Documento,
  // A label link: the answer comes once the label has been written to the
  // label port, or once every attempt has failed.
  Etiqueta,
  // A label link of product rows: the agent reads the whole table and
  // makes the whole job, then sends a row of three labels every 500 ms and
  // answers after the last one, hours later for a large table. The case
  // ends once the first row is wholly on the label port: by then the table
  // is built and every row closed into the bytes it sends.
  EtiquetaEmLinhas,
  // A form that names nothing to print: its answer is its end.
  Formulario,
};

struct TForma {
  const char* Nome;
  TCaminho Caminho;
  // The body, Bytes at most: what the link serves, or the document's form.
  // Servidor is the root of the local HTTP server ("http://127.0.0.1:<port>"),
  // for a document that downloads its QR picture.
  QByteArray (*Corpo)(qint64 Bytes, const QString& Servidor);
  // The form of request Indice, which makes the agent fetch the body at Url;
  // none when the body is the form itself.
  QByteArray (*Pedido)(const QString& Url, int Indice) = nullptr;
  // How many requests are posted at once, each on a connection of its own.
  int Pedidos = 1;
  // Whether the body has a size of its own: one case, not one a size.
  bool TamanhoProprio = false;
};

QByteArray pedidoNFCe(const QString& Url, int) {
  return "XML=" + QUrl::toPercentEncoding(Url) + "&SistemaVersao=" +
         QUrl::toPercentEncoding(QStringLiteral("PDV Bench 1.0")) + "&QtdImpressao=1";
}

// The agent appends its own fields to this link.
QByteArray pedidoEtiquetaDinamica(const QString& Url, int) {
  return "TipoImpressao=EtiquetaDinamica&Link=" + QUrl::toPercentEncoding(Url + QStringLiteral("?loja=1"));
}

QByteArray pedidoEtiquetaArgoxEan13(const QString& Url, int) {
  return "TipoImpressao=EtiquetaArgoxEan13&Link=" + QUrl::toPercentEncoding(Url);
}

// The form of service-order receipt Indice, percent-encoded as a browser
// posts it: its own customer, and its QR picture "qr<Indice>.png" in the
// folder Url.
QByteArray pedidoComprovanteOS(const QString& Url, int Indice) {
  const QVariantMap proprios{{"Cliente_Nome", QStringLiteral("CLIENTE OS-%1").arg(Indice)},
                             {"NomeImagemQrCode", QStringLiteral("qr%1.png").arg(Indice)}};
  return "TipoImpressao=OSComprovante&DadosPrincipais=" +
         QUrl::toPercentEncoding(JsonUmObjeto(DadosComprovanteOS(Url + u'/', proprios))) +
         "&DadosAcessorios=" +
         QUrl::toPercentEncoding(QStringLiteral(R"([{"Quantidade":"1","Acessorio_Nome":"Carregador"}])"));
}

// The form of a sales quote whose QR picture is the body, at Url.
QByteArray pedidoOrcamentoQr(const QString& Url, int) {
  return "TipoImpressao=VendaOrcamento&DadosRecebidos=" +
         QUrl::toPercentEncoding(DadosVenda(Url + u'/', {{"NomeImagemQrCode", "qr.png"}})) +
         "&DadosProdutos=" + QUrl::toPercentEncoding(ProdutosVenda) +
         "&DadosNegociacao=" + QUrl::toPercentEncoding(NegociacaoVenda);
}

const TForma Formas[] = {
    {"nfce_a_em_infCpl", TCaminho::NFCe, corpoMenorEmInfCpl, pedidoNFCe},
    {"notas_vazias", TCaminho::NFCe, corpoNotasVazias, pedidoNFCe},
    {"itens_vazios", TCaminho::NFCe, corpoItensVazios, pedidoNFCe},
    {"autXML", TCaminho::NFCe, corpoAutXML, pedidoNFCe},
    {"lacres", TCaminho::NFCe, corpoLacres, pedidoNFCe},
    {"referencias_xProd", TCaminho::NFCe, corpoReferencias, pedidoNFCe},
    {"xProd_longo", TCaminho::NFCe, corpoXProdLongo, pedidoNFCe},
    {"infCpl_longo", TCaminho::NFCe, corpoInfCplLongo, pedidoNFCe},
    {"recibo_referente", TCaminho::Documento, corpoRecibo},
    {"etiqueta_dinamica", TCaminho::Etiqueta, corpoEtiquetaDinamica, pedidoEtiquetaDinamica},
    {"orcamento_objetos_vazios", TCaminho::Documento, corpoOrcamentoVazios},
    {"etiqueta_ean13_objetos_vazios", TCaminho::EtiquetaEmLinhas, corpoEtiquetaVazios,
     pedidoEtiquetaArgoxEan13},
    {"campos_de_uma_letra", TCaminho::Formulario, corpoCamposDeUmaLetra},
    {"etiqueta_dinamica_muitas_chaves_0.2MiB", TCaminho::Etiqueta, corpoEtiquetaDeMuitasChaves<205>,
     pedidoEtiquetaDinamica, 1, true},
    {"etiqueta_dinamica_muitas_chaves_1MiB", TCaminho::Etiqueta, corpoEtiquetaDeMuitasChaves<1024>,
     pedidoEtiquetaDinamica, 1, true},
    {"etiqueta_dinamica_muitas_chaves_4MiB", TCaminho::Etiqueta, corpoEtiquetaDeMuitasChaves<4096>,
     pedidoEtiquetaDinamica, 1, true},
    {"oito_comprovantes_os_qr_5600px", TCaminho::Documento, corpoImagemGrande, pedidoComprovanteOS,
     8, true},
    {"orcamento_qr_png_ztxt", TCaminho::Documento, corpoPngComTexto, pedidoOrcamentoQr, 1, true},
    {"orcamento_qr_png_2048px_8kb", TCaminho::Documento, corpoPng2048, pedidoOrcamentoQr, 1, true},
    {"orcamento_qr_jpeg_varreduras_0.2MiB", TCaminho::Documento, corpoJpegDeVarreduras<205>,
     pedidoOrcamentoQr, 1, true},
    {"orcamento_qr_jpeg_varreduras_1MiB", TCaminho::Documento, corpoJpegDeVarreduras<1024>,
     pedidoOrcamentoQr, 1, true},
    {"orcamento_qr_jpeg_varreduras_4MiB", TCaminho::Documento, corpoJpegDeVarreduras<4096>,
     pedidoOrcamentoQr, 1, true},
};

constexpr int TamanhosMiB[] = {1, 4, 16};

// ---- The agent's memory ----

// ---- One case ----

// The most the agent may reach: past it the case ends, so that a whole run
// stays well inside the machine's memory.
constexpr qint64 TetoDoAgente = qint64(8) << 30;

// The beginnings of the lines a business document's request writes on its
// way to its fill (the log is Windows-1252 text: "DadosAcess" stands for
// "DadosAcessórios:"), and of the line of a request refused before it is
// read, which its answer (503) tells. Any other line of the dispatcher ends
// one document without a job: its fill's refusal or error, or its print's
// error.
const QLatin1String LinhasDoDocumento[] = {
    QLatin1String("Recebendo comando"), QLatin1String("TipoImpressao: "),
    QLatin1String("DadosPrincipais:"),  QLatin1String("DadosAcess"),
    QLatin1String("DadosRecebidos:"),   QLatin1String("Done post stream"),
    QLatin1String("Pedido recusado: "),
};

// How many documents answered 200 have ended without a job, by the
// dispatcher's lines.
int documentosSemTrabalho(const QStringList& Linhas) {
  int fins = 0;
  for (const QString& linha : dispatcherLines(Linhas))
    if (std::none_of(std::begin(LinhasDoDocumento), std::end(LinhasDoDocumento),
                     [&linha](QLatin1String Inicio) { return linha.startsWith(Inicio); }))
      ++fins;
  return fins;
}

struct TFim {
  // How many of the requests' jobs have reached their printer.
  int Impressos = 0;
  // Why the others have none, when some have none.
  QString Motivo;
};

// The last line the dispatcher wrote, cut to a readable length.
QString ultimaLinha(const Agent& AAgent) {
  const QStringList linhas = dispatcherLines(AAgent.logLines());
  const QString linha = linhas.isEmpty() ? QStringLiteral("<no log line>") : linhas.last();
  return linha.size() > 100 ? linha.left(100) + QStringLiteral("...") : linha;
}

// The answers' statuses, as the label tells them: "answer 200", "answers
// 200 200 503", "no answer" for a request the agent never answered.
QString respostas(const std::vector<std::atomic<long>>& Situacoes) {
  QStringList textos;
  for (const std::atomic<long>& situacao : Situacoes)
    textos << (situacao != 0 ? QString::number(situacao.load()) : QStringLiteral("none"));
  if (Situacoes.size() == 1)
    return Situacoes.front() != 0 ? QStringLiteral("answer ") + textos.front() : QStringLiteral("no answer");
  return QStringLiteral("answers ") + textos.join(u' ');
}

class TCaso {
public:
  TCaso(const TForma& Forma, int TamanhoMiB)
      : FForma(Forma),
        FCorpo(Forma.Corpo(Forma.TamanhoProprio ? 0 : TamanhoMiB * MiB - FolgaDoCorpo, FServidor.Url({}))) {}

  void Medir(benchmark::State& State) {
    if (!FCups.Pronto()) {
      State.SkipWithError("the private print server did not start");
      return;
    }
    WriteFileBytes(FAgent.Config.path() + QStringLiteral("/cfg.dat"),
                   CfgDatBytes("2", "2", Fila.toLatin1().constData(),
                               ("FILE:" + portaDeEtiquetas()).toLatin1().constData(), ""));
    if (!FAgent.startAndWait()) {
      State.SkipWithError("the agent did not start");
      return;
    }
    const qint64 pid = FAgent.Main.processId();
    const qint64 repouso = VelRestingMemory(pid, Assentar);
    if (repouso <= 0) {
      State.SkipWithError("the agent's peak memory cannot be reset or read");
      return;
    }

    // What the requests bring: their forms, and the body once a request
    // when the forms name it.
    std::vector<QByteArray> formularios;
    const QString url = FServidor.Url(QString::fromLatin1(CaminhoDoCorpo));
    qint64 trazido = 0;
    for (int i = 0; i < FForma.Pedidos; ++i) {
      formularios.push_back(FForma.Pedido ? FForma.Pedido(url, i) : FCorpo);
      trazido += formularios.back().size() + (FForma.Pedido ? FCorpo.size() : 0);
    }
    const qint64 prazoMs = std::chrono::milliseconds(PrazoDoCaso).count();
    // Each answer's status (0 without one), set before its answer counts as come.
    std::vector<std::atomic<long>> situacoes(formularios.size());
    std::atomic<int> respondidos = 0;
    QElapsedTimer relogio;
    relogio.start();
    std::vector<std::thread> pedidos;
    for (size_t i = 0; i < formularios.size(); ++i)
      pedidos.emplace_back([&, i] {
        situacoes[i] = send(FAgent.Port, "", &formularios[i], "application/x-www-form-urlencoded", prazoMs).Status;
        ++respondidos;
      });

    qint64 pico = repouso;
    const double cpuAntes = VelProcessCpuSeconds(pid);
    const TFim fim = aguardarFim(pid, respondidos, situacoes, pico);
    const double segundos = static_cast<double>(relogio.nsecsElapsed()) / 1e9;
    pico = std::max(pico, VelProcessMemory(pid, "VmHWM"));
    const double cpu = VelProcessCpuSeconds(pid) - cpuAntes;
    // The agent goes first, so that a request still waiting ends at once.
    FAgent.Main.kill();
    FAgent.Main.waitForFinished(5000);
    for (std::thread& pedido : pedidos)
      pedido.join();

    State.SetIterationTime(segundos);
    const auto corpo = static_cast<double>(trazido);
    const auto alem = static_cast<double>(pico - repouso);
    State.counters["CorpoMiB"] = corpo / MiB;
    State.counters["RepousoMiB"] = static_cast<double>(repouso) / MiB;
    State.counters["AlemDoRepousoMiB"] = alem / MiB;
    State.counters["Multiplo"] = alem / corpo;
    State.counters["CpuS"] = cpu;
    State.counters["Downloads"] = FDownloads.load();
    State.SetLabel(rotulo(fim, respostas(situacoes)).toStdString());
  }

private:
  QString portaDeEtiquetas() const { return FEtiquetas.filePath(QStringLiteral("etiquetas.prn")); }

  // How the case ended: "printed" (for several requests "8 of 8 printed"),
  // "first label row printed", or "no job", the answers and why.
  QString rotulo(const TFim& Fim, const QString& Respostas) const {
    const int pedidos = FForma.Pedidos;
    if (Fim.Impressos == pedidos) {
      if (FForma.Caminho == TCaminho::EtiquetaEmLinhas)
        return QStringLiteral("first label row printed");
      return pedidos == 1 ? QStringLiteral("printed") : QStringLiteral("%1 of %1 printed").arg(pedidos);
    }
    const QString impressos =
        pedidos == 1 ? QStringLiteral("no job") : QStringLiteral("%1 of %2 printed").arg(Fim.Impressos).arg(pedidos);
    return QStringLiteral("%1 (%2): %3").arg(impressos, Respostas, Fim.Motivo);
  }

  // How many of the requests' jobs have wholly reached their printer. The
  // print server's backend gives a job its final name only once it holds
  // all of it (the server itself is not asked: the print library keeps its
  // connection to the first server a process asked, and each case has its
  // own server).
  int trabalhosImpressos() const {
    switch (FForma.Caminho) {
    case TCaminho::NFCe:
    case TCaminho::Documento:
      return static_cast<int>(QDir(FCups.Saida()).entryList({QStringLiteral("*.prn")}, QDir::Files).size());
    case TCaminho::Etiqueta:
      return ReadFileBytes(portaDeEtiquetas()).endsWith(FimPpla) ? 1 : 0;
    case TCaminho::EtiquetaEmLinhas:
      return ReadFileBytes(portaDeEtiquetas()).contains(FimPpla) ? 1 : 0;
    case TCaminho::Formulario:
      return 0;
    }
    return 0;
  }

  // How many requests have ended without a job, once every one is
  // answered: those refused or not answered, and those whose daily log
  // tells so.
  int semTrabalho(const QStringList& Linhas, const std::vector<std::atomic<long>>& Situacoes) const {
    const auto recusados = static_cast<int>(std::count_if(
        Situacoes.begin(), Situacoes.end(), [](const std::atomic<long>& Situacao) { return Situacao != 200; }));
    switch (FForma.Caminho) {
    case TCaminho::NFCe:
      return std::max(recusados, Linhas.filter(QStringLiteral("QtdImpressao: ")).isEmpty() ? 1 : 0);
    case TCaminho::Documento:
      return recusados + documentosSemTrabalho(Linhas);
    case TCaminho::Etiqueta:
    case TCaminho::EtiquetaEmLinhas:
    case TCaminho::Formulario:
      return FForma.Pedidos;
    }
    return FForma.Pedidos;
  }

  // Follows the agent's peak into Pico until every request's job has
  // reached the printer or the request has ended without one, the agent has
  // ended or passed TetoDoAgente, or the deadline has passed.
  TFim aguardarFim(qint64 Pid, const std::atomic<int>& Respondidos,
                   const std::vector<std::atomic<long>>& Situacoes, qint64& Pico) const {
    const QDeadlineTimer prazo(PrazoDoCaso);
    const int pedidos = FForma.Pedidos;
    // Only a label of rows is printed before its answer comes.
    const bool impressoAntesDaResposta = FForma.Caminho == TCaminho::EtiquetaEmLinhas;
    int impressos = 0;
    for (int volta = 0;; ++volta) {
      const qint64 agora = VelProcessMemory(Pid, "VmHWM");
      if (agora < 0 || FAgent.Main.state() != QProcess::Running)
        return {impressos, QStringLiteral("the agent ended")};
      Pico = std::max(Pico, agora);
      if (agora > TetoDoAgente)
        return {impressos, QStringLiteral("past %1 MiB, ended by the benchmark").arg(TetoDoAgente / MiB)};
      const bool respondidos = Respondidos == pedidos;
      if (respondidos || impressoAntesDaResposta)
        impressos = trabalhosImpressos();
      if (impressos == pedidos)
        return {impressos, {}};
      // The log is read once the answers are in, and now and then before:
      // a print error the agent shows to the operator holds the answer.
      if (respondidos || volta % 10 == 0) {
        const QStringList linhas = FAgent.logLines();
        if (!linhas.filter(QStringLiteral("Ocorreu o seguinte erro")).isEmpty() ||
            (respondidos && impressos + semTrabalho(linhas, Situacoes) >= pedidos))
          return {impressos, ultimaLinha(FAgent)};
      }
      if (prazo.hasExpired())
        return {impressos, QStringLiteral("no end within %1 s").arg(PrazoDoCaso.count())};
      std::this_thread::sleep_for(Intervalo);
    }
  }

  const TForma& FForma;
  // The print server comes first: the agent takes its place from the
  // environment.
  PrivateCupsServer FCups{{{Fila, false, true}}};
  // How many times the local HTTP server has served the body.
  std::atomic<int> FDownloads = 0;
  // Serves the body at CaminhoDoCorpo (and, for the documents that name a
  // picture there, under it), and a small real QR picture under
  // PastaDasImagens; several connections at once.
  TServidorTeste FServidor{[this](const QByteArray& Pedido) {
                             const QByteArray caminho = alvo(Pedido).split('?').value(0);
                             if (caminho == CaminhoDoCorpo || caminho.startsWith(CaminhoDoCorpo + '/')) {
                               ++FDownloads;
                               return resposta("200 OK", FCorpo);
                             }
                             if (caminho.startsWith(PastaDasImagens.toLatin1()))
                               return resposta("200 OK", qrPequeno(), "Content-Type: image/png\r\n");
                             return resposta("404 Not Found", {});
                           },
                           true};
  // Made once the local HTTP server has its port; nothing asks for it before.
  const QByteArray FCorpo;
  QTemporaryDir FEtiquetas;
  Agent FAgent;
};

void BM_PicoDoPedido(benchmark::State& State, const TForma& Forma, int TamanhoMiB) {
  static const bool curlPronto = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!curlPronto) {
    State.SkipWithError("libcurl did not start");
    return;
  }
  for (auto _ : State) {
    TCaso caso(Forma, TamanhoMiB);
    caso.Medir(State);
  }
}

// One benchmark a shape and size, BM_PicoDoPedido/<shape>/<MiB>, or one a
// shape whose body has its own size, BM_PicoDoPedido/<shape>.
[[maybe_unused]] const bool registrados = [] {
  const auto registrar = [](const TForma& Forma, int TamanhoMiB, const std::string& Nome) {
    benchmark::RegisterBenchmark(Nome.c_str(), [&Forma, TamanhoMiB](benchmark::State& State) {
      BM_PicoDoPedido(State, Forma, TamanhoMiB);
    })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
  };
  for (const TForma& forma : Formas) {
    const std::string nome = "BM_PicoDoPedido/" + std::string(forma.Nome);
    if (forma.TamanhoProprio)
      registrar(forma, 0, nome);
    else
      for (const int tamanho : TamanhosMiB)
        registrar(forma, tamanho, nome + '/' + std::to_string(tamanho));
  }
  return true;
}();

} // namespace
