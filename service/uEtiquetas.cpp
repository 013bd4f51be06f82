#include "uEtiquetas.h"

#include "EuFmt.h"
#include "EuString.h"
#include "VelETQ.h"
#include "VelMemoryBudget.h"
#include "VelUtilStrings.h"
#include "uJsonDataset.h"

#include <chrono>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

namespace {

using enum TVelETQOrientacao;

// Settings every label job shares.
constexpr int Temperatura = 15;
// The advance of the layouts that set one, and of their Imprimir calls.
constexpr int Avanco = 600;

// The pause before a row of labels is sent.
void esperar(int Ms) {
  if (Ms > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
}

// Upper case for a to z only: every other character stays as it is.
QString maiusculasAZ(QString Texto) {
  for (QChar& c : Texto)
    if (c >= u'a' && c <= u'z')
      c = QChar(c.unicode() - u'a' + u'A');
  return Texto;
}

// ---- What a job builds, charged ----
//
// A job charges what it builds from its data to one account, before it is
// built: each element by what it takes to lay out and print, measured on
// the writers (the live heap of an element held in the command list, then
// joined into the job, given the printer's line breaks and handed to the
// port, with the allocator's own bytes):
//
//   what                                  measured                charged
//   an element with no text               195 (PPLA) to 247       256
//                                         (ZPL II) bytes
//   a label's start and end commands      322 (PPLB, EPL2) to     512
//                                         467 (ZPL II) bytes
//   a byte the writer makes of an         7.8 to 8.1 bytes        8
//   element's text (bytesNoComando)
//
// Every element and label a job will place is charged as soon as the data
// has been read and before the first is placed, so that data no real label
// job holds (a hundred thousand empty objects, a label count in the
// billions) is refused before anything is sent; each element's text is
// charged just before the element is placed. What was charged stays charged
// until the job's account lets it go (the download attempt, the request).
constexpr qint64 CustoElemento = 256;
constexpr qint64 CustoEtiqueta = 512;
constexpr qint64 CustoByteDeTexto = 8;

// The most bytes the writer of Modelo makes of Texto in an element's
// command: a byte a character, and for EPL2 (also PPLB) a backslash before
// a quote or a backslash, for ZPL II "\HH" for a byte below 0x20 or above
// 0x7F and for "\", "^" and "~" (a character beyond Windows-1252 counted as
// one such byte).
qint64 bytesNoComando(TVelETQModelo Modelo, const QString& Texto) {
  qint64 bytes = Texto.size();
  for (const QChar c : Texto) {
    const char16_t u = c.unicode();
    if (Modelo == TVelETQModelo::etqPplb || Modelo == TVelETQModelo::etqEpl2)
      bytes += u == u'"' || u == u'\\' ? 1 : 0;
    else if (Modelo == TVelETQModelo::etqZPLII)
      bytes += u < 0x20 || u >= 0x80 || u == u'\\' || u == u'^' || u == u'~' ? 2 : 0;
  }
  return bytes;
}

// A * B, or the largest value when it does not fit: a charge that large is
// refused anyway.
qint64 vezes(qint64 A, qint64 B) {
  qint64 produto = 0;
  return __builtin_mul_overflow(A, B, &produto) ? std::numeric_limits<qint64>::max() : produto;
}

// The account a job charges and the words of its refusal: the download's
// answer and "Download recusado: " inside a download attempt, the request
// the thread serves and "Pedido recusado: " otherwise.
struct TContaEtiqueta {
  TVelMemoryCharge& Carga;
  QString Recusa;

  // Takes Bytes or raises EVelMemoryRefused(Recusa + the reason).
  void Tomar(qint64 Bytes) const { Carga.Take(Bytes, Recusa); }

  // Quantidade labels of Elementos elements each, sent in Linhas rows of
  // labels.
  void Etiquetas(qint64 Quantidade, qint64 Elementos, qint64 Linhas) const {
    Tomar(vezes(vezes(Quantidade, Elementos), CustoElemento) + vezes(Linhas, CustoEtiqueta));
  }

  // Vezes elements of Texto that the writer of Modelo is about to place.
  void Texto(TVelETQModelo Modelo, const QString& Texto, qint64 Vezes = 1) const {
    Tomar(vezes(vezes(bytesNoComando(Modelo, Texto), CustoByteDeTexto), Vezes));
  }
};

// Runs one job on a component made for it. The component is deactivated
// whether the job succeeds or fails, so that its port is given back; the
// job's own error is the one that continues to the caller.
void executarTrabalho(const std::function<void(TVelETQ&)>& Trabalho) {
  TVelETQ etq;
  try {
    Trabalho(etq);
  } catch (...) {
    try {
      etq.Desativar();
    } catch (...) {
      // The job's error says what went wrong; a closing error would hide it.
    }
    throw;
  }
  etq.Desativar();
}

// The settings of every job, the model first: changing the model resets the
// writer's other settings.
void configurar(TVelETQ& Etq, TVelETQModelo Modelo, const QString& Porta,
                std::optional<int> AvancoEtq) {
  Etq.SetModelo(Modelo);
  Etq.SetPorta(Porta);
  if (AvancoEtq)
    Etq.SetAvanco(*AvancoEtq);
  Etq.SetTemperatura(Temperatura);
  Etq.SetLimparMemoria(true);
  Etq.SetBackFeed(TVelETQBackFeed::bfOn);
}

// ---- Fixed layouts ----

// One template line: literal text with at most one "[Key]", and the element
// it places at the label's horizontal offset X.
struct TLinhaModelo {
  const char16_t* Modelo;
  void (*Colocar)(TVelETQ& Etq, int X, const QString& Texto);
};

struct TLayoutFixo {
  TVelETQModelo Modelo;
  std::optional<int> AvancoEtq;
  // The horizontal offset of each label of a row; one entry for one label
  // per row.
  std::vector<int> Colunas;
  // The pause before each row is sent.
  int TEsperasEtiqueta::*Pausa;
  // The advance of the Imprimir call that sends a row.
  int AvancoImpressao;
  // Whether the key "Valor" is read as an amount.
  bool ValorComoQuantia;
  std::vector<TLinhaModelo> Linhas;
};

const TLayoutFixo& layoutArgoxEan13() {
  static const TLayoutFixo layout{
      TVelETQModelo::etqPpla, Avanco, {55, 405, 745}, &TEsperasEtiqueta::TresPorLinhaMs, Avanco,
      false,
      {
          {u"[EmpresaNome]",
           [](TVelETQ& e, int x, const QString& t) {
             e.ImprimirTexto(orNormal, 2, 1, 1, 170, x, maiusculasAZ(RemoveAccents(t)));
           }},
          // "F" is EAN-13 in PPLA; the barcode sits 10 units left of the texts.
          {u"[ProdutoCodigo]",
           [](TVelETQ& e, int x, const QString& t) {
             e.ImprimirBarras(orNormal, QStringLiteral("F"), QStringLiteral("2"),
                              QStringLiteral("2"), 80, x - 10, t, 60,
                              TVelETQBarraExibeCodigo::becPadrao);
           }},
          {u"[ProdutoDescricao]",
           [](TVelETQ& e, int x, const QString& t) { e.ImprimirTexto(orNormal, 1, 1, 1, 60, x, t); }},
          {u"[ProdutoCodigoReferencia]",
           [](TVelETQ& e, int x, const QString& t) {
             e.ImprimirTexto(orNormal, 1, 1, 1, 45, x, QStringLiteral("REF ") + t);
           }},
          {u"[ProdutoTamanho]",
           [](TVelETQ& e, int x, const QString& t) {
             e.ImprimirTexto(orNormal, 1, 1, 1, 45, x + 155, QStringLiteral("TAM ") + t);
           }},
          {u"[ProdutoValor]",
           [](TVelETQ& e, int x, const QString& t) { e.ImprimirTexto(orNormal, 2, 1, 1, 15, x, t); }},
      }};
  return layout;
}

const TLayoutFixo& layoutArgoxEan13Modelo2() {
  static const TLayoutFixo layout{
      TVelETQModelo::etqPpla, Avanco, {55, 405, 750}, &TEsperasEtiqueta::TresPorLinhaMs, Avanco,
      false,
      {
          {u"[EmpresaNome]",
           [](TVelETQ& e, int x, const QString& t) {
             e.ImprimirTexto(orNormal, 4, 1, 1, 165, x, UpperCaseSameLength(RemoveAccents(t)));
           }},
          {u"[ProdutoDescricao]",
           [](TVelETQ& e, int x, const QString& t) { e.ImprimirTexto(orNormal, 2, 1, 1, 100, x, t); }},
          {u"[ProdutoCodigoReferencia]",
           [](TVelETQ& e, int x, const QString& t) {
             e.ImprimirTexto(orNormal, 2, 1, 1, 45, x, QStringLiteral("REF ") + t);
           }},
      }};
  return layout;
}

const TLayoutFixo& layoutElginSemCodigoBarras() {
  static const TLayoutFixo layout{
      TVelETQModelo::etqPplb, std::nullopt, {380}, &TEsperasEtiqueta::UmaPorLinhaMs, 0, true,
      {
          {u"[Empresa]",
           [](TVelETQ& e, int x, const QString& t) { e.ImprimirTexto(orNormal, 2, 1, 2, 1, x, t); }},
          {u"[NomeProduto1]",
           [](TVelETQ& e, int x, const QString& t) { e.ImprimirTexto(orNormal, 2, 1, 1, 60, x, t); }},
          {u"[NomeProduto2]",
           [](TVelETQ& e, int x, const QString& t) { e.ImprimirTexto(orNormal, 2, 1, 1, 90, x, t); }},
          {u"REF.: [Referencia]",
           [](TVelETQ& e, int x, const QString& t) { e.ImprimirTexto(orNormal, 2, 1, 1, 130, x, t); }},
          {u"ID: [Codigo]",
           [](TVelETQ& e, int x, const QString& t) { e.ImprimirTexto(orNormal, 2, 1, 1, 165, x, t); }},
          {u"[Valor]",
           [](TVelETQ& e, int x, const QString& t) { e.ImprimirTexto(orNormal, 2, 1, 3, 200, x, t); }},
      }};
  return layout;
}

const TLayoutFixo& layoutElginComQRCode() {
  static const TLayoutFixo layout{
      TVelETQModelo::etqPplb, std::nullopt, {380}, &TEsperasEtiqueta::UmaPorLinhaMs, 0, true,
      {
          {u"[Empresa]",
           [](TVelETQ& e, int x, const QString& t) { e.ImprimirTexto(orNormal, 2, 1, 2, 1, x, t); }},
          {u"ID: [Codigo]",
           [](TVelETQ& e, int x, const QString& t) { e.ImprimirTexto(orNormal, 2, 1, 1, 60, x, t); }},
          {u"[Link]", [](TVelETQ& e, int, const QString& t) { e.ImprimirQRCode(90, 440, t, 5, 0, 2); }},
      }};
  return layout;
}

// The value a template key takes in the current row: the field's text
// trimmed, except that "Valor", where it is an amount, becomes " R$ " and the
// amount (empty for 0 or less).
QString valorDaChave(const TVelDataSet& Tabela, const QString& Chave, bool ValorComoQuantia) {
  if (ValorComoQuantia && Chave == QLatin1String("Valor")) {
    const double quantia = Tabela.AsFloat(Chave);
    if (quantia <= 0)
      return {};
    return QStringLiteral(" R$ ") + TrimBlanks(FormatMoney(quantia));
  }
  return TrimBlanks(Tabela.FieldByName(Chave));
}

// The template line with its "[Key]", brackets included, replaced by the
// key's value.
QString preencherLinha(const QString& Modelo, const TVelDataSet& Tabela, bool ValorComoQuantia) {
  const qsizetype abre = Modelo.indexOf(u'[');
  const qsizetype fecha = abre < 0 ? -1 : Modelo.indexOf(u']', abre + 1);
  if (fecha < 0)
    return Modelo;
  const QString chave = Modelo.mid(abre + 1, fecha - abre - 1);
  return Modelo.left(abre) + valorDaChave(Tabela, chave, ValorComoQuantia) + Modelo.mid(fecha + 1);
}

// The rows of labels of a fixed layout: one label per table row, placed at
// the next column's offset; a full row of labels is sent after the layout's
// pause, and so is a partly filled last row.
void imprimirLayoutFixo(const TLayoutFixo& Layout, const QString& aJSON, const QString& Porta,
                        const TEsperasEtiqueta& Esperas, const TContaEtiqueta& Conta) {
  executarTrabalho([&](TVelETQ& etq) {
    configurar(etq, Layout.Modelo, Porta, Layout.AvancoEtq);
    etq.Ativar();
    TVelDataSet tabela = JsonToDataset(aJSON, Conta.Recusa);
    const auto colunas = static_cast<int>(Layout.Colunas.size());
    // One label a row of the table, a row of labels for each Colunas of them.
    const qint64 etiquetas = tabela.RecordCount();
    Conta.Etiquetas(etiquetas, static_cast<qint64>(Layout.Linhas.size()),
                    (etiquetas + colunas - 1) / colunas);
    // Empty data has no fields: the job fails here.
    tabela.First();
    int coluna = 1;
    while (!tabela.Eof()) {
      const int x = Layout.Colunas[static_cast<size_t>(coluna - 1)];
      for (const TLinhaModelo& linha : Layout.Linhas) {
        const QString texto =
            preencherLinha(QString::fromUtf16(linha.Modelo), tabela, Layout.ValorComoQuantia);
        Conta.Texto(etq.Modelo(), texto);
        linha.Colocar(etq, x, texto);
      }
      if (++coluna > colunas) {
        esperar(Esperas.*Layout.Pausa);
        etq.Imprimir(1, Layout.AvancoImpressao);
        coluna = 1;
      }
      tabela.Next();
    }
    if (coluna > 1) {
      esperar(Esperas.*Layout.Pausa);
      etq.Imprimir(1, Layout.AvancoImpressao);
    }
  });
}

// ---- Service-order labels ----

// The elements of a service-order label, in order: font, multipliers,
// vertical position and the offset from the column's X.
struct TLinhaOS {
  int Fonte;
  int MultiplicadorH;
  int MultiplicadorV;
  int Vertical;
  int DeslocamentoX;
};

constexpr TLinhaOS LinhasOS[] = {
    {2, 1, 1, 170, 0},  // company name
    {1, 1, 1, 150, 0},  // "OS Interna"
    {3, 1, 1, 100, 40}, // order number
    {2, 1, 1, 55, 0},   // customer name, 18 characters
    {2, 1, 1, 15, 0},   // customer telephone
};

constexpr int ColunasOS[] = {45, 405, 745};

// The customer name always takes 18 characters on the label.
constexpr int LarguraNomeCliente = 18;

// ---- Element-described labels ----

template <typename T>
struct TNomeValor {
  const char* Nome;
  T Valor;
};

const TNomeValor<TVelETQModelo> ModelosDinamicos[] = {
    {"PPLA", TVelETQModelo::etqPpla},
    {"PPLB", TVelETQModelo::etqPplb},
    {"ZPLII", TVelETQModelo::etqZPLII},
    {"EPL2", TVelETQModelo::etqEpl2},
};

const TNomeValor<TVelETQOrientacao> OrientacoesDinamicas[] = {
    {"NORMAL", orNormal},
    {"270", or270},
    {"180", or180},
    {"90", or90},
};

const TNomeValor<TVelTipoCodBarra> TiposBarrasDinamicos[] = {
    {"EAN13", TVelTipoCodBarra::barEAN13},
    {"EAN8", TVelTipoCodBarra::barEAN8},
    {"STANDARD", TVelTipoCodBarra::barSTANDARD},
    {"INTERLEAVED", TVelTipoCodBarra::barINTERLEAVED},
    {"CODE128", TVelTipoCodBarra::barCODE128},
    {"CODE39", TVelTipoCodBarra::barCODE39},
    {"CODE93", TVelTipoCodBarra::barCODE93},
    {"UPCA", TVelTipoCodBarra::barUPCA},
    {"CODABAR", TVelTipoCodBarra::barCODABAR},
    {"MSI", TVelTipoCodBarra::barMSI},
    {"CODE11", TVelTipoCodBarra::barCODE11},
};

// The value named exactly (case-sensitive) by Texto, else Atual.
template <typename T, size_t N>
T procurar(const TNomeValor<T> (&Tabela)[N], const QString& Texto, T Atual) {
  for (const TNomeValor<T>& linha : Tabela)
    if (Texto == QLatin1String(linha.Nome))
      return linha.Valor;
  return Atual;
}

// Places the elements of the table, one per row, sending a row of labels
// whenever QtdColunas labels are complete and the rest at the end.
void MontarEtiquetaDinamica(TVelETQ& Etq, TVelDataSet& Tabela, const TEsperasEtiqueta& Esperas,
                            const TContaEtiqueta& Conta) {
  int coluna = 1;
  int elementos = 0;
  TVelETQOrientacao orientacao = orNormal;
  TVelTipoCodBarra tipoBarras = TVelTipoCodBarra::barEAN13;
  Tabela.First();
  while (!Tabela.Eof()) {
    const int qtdColunas = Tabela.AsInteger(QStringLiteral("QtdColunas"));
    const int linha = Tabela.AsInteger(QStringLiteral("Linha"));
    // An element numbered below the elements counted so far opens a new label.
    if (linha < elementos) {
      esperar(Esperas.UmaPorLinhaMs);
      if (++coluna > qtdColunas) {
        Etq.Imprimir(1, Avanco);
        coluna = 1;
      }
      elementos = 1;
    }
    orientacao = procurar(OrientacoesDinamicas, Tabela.FieldByName(QStringLiteral("Orientacao")),
                          orientacao);
    const auto numero = [&Tabela](const char* Nome, int Padrao) {
      return Tabela.AsIntegerDef(QString::fromLatin1(Nome), Padrao);
    };
    const int fonte = numero("Fonte", 0);
    const int multiplicadorH = numero("MultiplicadorH", 1);
    const int multiplicadorV = numero("MultiplicadorV", 1);
    const int vertical = numero("Vertical", 1);
    const int horizontal = numero("Horizontal", 1);
    const int larguraBarraLarga = numero("LarguraBarraLarga", 1);
    const int larguraBarraFina = numero("LarguraBarraFina", 1);
    const int alturaCodigoBarras = numero("AlturaCodigoBarras", 60);
    const int tamanhoQRCode = numero("TamanhoQRCode", 3);
    tipoBarras = procurar(TiposBarrasDinamicos, Tabela.FieldByName(QStringLiteral("TipoBarras")),
                          tipoBarras);

    const QString tipo = Tabela.FieldByName(QStringLiteral("Tipo"));
    const QString conteudo = Tabela.FieldByName(QStringLiteral("Conteudo"));
    if (tipo == QLatin1String("Texto")) {
      const QString texto = Tabela.FieldByName(QStringLiteral("ConteudoAntes")) + conteudo +
                            Tabela.FieldByName(QStringLiteral("ConteudoDepois"));
      Conta.Texto(Etq.Modelo(), texto);
      Etq.ImprimirTexto(orientacao, fonte, multiplicadorH, multiplicadorV, vertical, horizontal,
                        texto);
    } else if (tipo == QLatin1String("Barras")) {
      Conta.Texto(Etq.Modelo(), conteudo);
      // Barcodes print in normal orientation whatever the element says.
      Etq.ImprimirBarras(orNormal, tipoBarras, larguraBarraLarga, larguraBarraFina, vertical,
                         horizontal, conteudo, alturaCodigoBarras,
                         TVelETQBarraExibeCodigo::becPadrao);
    } else if (tipo == QLatin1String("QRCode")) {
      Conta.Texto(Etq.Modelo(), conteudo);
      Etq.ImprimirQRCode(vertical, horizontal, conteudo, tamanhoQRCode, 0, 2);
    }
    ++elementos;
    Tabela.Next();
  }
  esperar(Esperas.UmaPorLinhaMs);
  Etq.Imprimir(1, Avanco);
  Tabela.Close();
}

// A job on its data, charging what it builds to Conta.
using TTrabalho = void (*)(const QString& aJSON, const QString& Porta,
                           const TEsperasEtiqueta& Esperas, const TContaEtiqueta& Conta);

template <const TLayoutFixo& (*Layout)()>
void trabalhoFixo(const QString& aJSON, const QString& Porta, const TEsperasEtiqueta& Esperas,
                  const TContaEtiqueta& Conta) {
  imprimirLayoutFixo(Layout(), aJSON, Porta, Esperas, Conta);
}

void trabalhoDinamico(const QString& aJSON, const QString& Porta, const TEsperasEtiqueta& Esperas,
                      const TContaEtiqueta& Conta) {
  TVelDataSet tabela = JsonToDataset(aJSON, Conta.Recusa);
  if (tabela.RecordCount() == 0)
    return;
  // Each row is one element, and any of them may open a label of its own.
  Conta.Etiquetas(tabela.RecordCount(), 1, tabela.RecordCount());
  executarTrabalho([&](TVelETQ& etq) {
    tabela.First();
    // A model the table does not name leaves the component's own, whose
    // element operations fail.
    const TVelETQModelo modelo = procurar(
        ModelosDinamicos, tabela.FieldByName(QStringLiteral("Modelo")), etq.Modelo());
    configurar(etq, modelo, Porta, Avanco);
    etq.Ativar();
    MontarEtiquetaDinamica(etq, tabela, Esperas, Conta);
  });
}

// Trabalho on the account of the request the calling thread serves (none
// outside a request).
void naContaDoPedido(TTrabalho Trabalho, const QString& aJSON, const QString& Porta,
                     const TEsperasEtiqueta& Esperas) {
  TVelMemoryCharge carga = TVelMemoryCharge::OfThisThread();
  Trabalho(aJSON, Porta, Esperas, {carga, QString::fromUtf16(VelRecusaPedido)});
}

// The fetch of a layout's data, printing the body with Trabalho in each
// attempt on the label path of that moment, on the account of the
// attempt's answer.
void baixarEImprimir(const QString& Link, const IVelConfiguracao& Configuracao,
                     IVelLogDiario& Log, const TEsperasEtiqueta& Esperas, TTrabalho Trabalho) {
  BaixarComTentativas(
      Link, TimeOutConexaoDownload, TimeOutLeituraDownload,
      QString::fromUtf16(PrefixoErroEtiqueta),
      [&](TVelHttpResposta& Resposta) {
        const TContaEtiqueta conta{Resposta.Carga, QString::fromUtf16(VelRecusaDownload)};
        // The text form waits for the port beside the body: both stay on
        // the request's account until the attempt ends.
        conta.Tomar(2 * Resposta.Corpo.size());
        Trabalho(CorpoComoTexto(Resposta.Corpo), Configuracao.Configuracao().CaminhoLPT, Esperas,
                 conta);
      },
      [&Log](const QString& Linha) { Log.GravarLog(Linha); }, Esperas.EntreTentativasMs);
}

} // namespace

// ---- Label jobs ----

void EtiquetaArgoxEan13(const QString& aJSON, const QString& Porta,
                        const TEsperasEtiqueta& Esperas) {
  naContaDoPedido(trabalhoFixo<layoutArgoxEan13>, aJSON, Porta, Esperas);
}

void EtiquetaArgoxEan13_Modelo2(const QString& aJSON, const QString& Porta,
                                const TEsperasEtiqueta& Esperas) {
  naContaDoPedido(trabalhoFixo<layoutArgoxEan13Modelo2>, aJSON, Porta, Esperas);
}

void EtiquetaElginL42DTSemCodigoBarras(const QString& aJSON, const QString& Porta,
                                       const TEsperasEtiqueta& Esperas) {
  naContaDoPedido(trabalhoFixo<layoutElginSemCodigoBarras>, aJSON, Porta, Esperas);
}

void EtiquetaElginL42DTComQRCodeLVT(const QString& aJSON, const QString& Porta,
                                    const TEsperasEtiqueta& Esperas) {
  naContaDoPedido(trabalhoFixo<layoutElginComQRCode>, aJSON, Porta, Esperas);
}

void OSEtiquetaArgox(const QString& DadosPrincipais, const QString& Porta,
                     const TEsperasEtiqueta& Esperas) {
  TVelMemoryCharge carga = TVelMemoryCharge::OfThisThread();
  const TContaEtiqueta conta{carga, QString::fromUtf16(VelRecusaPedido)};
  executarTrabalho([&](TVelETQ& etq) {
    configurar(etq, TVelETQModelo::etqPpla, Porta, Avanco);
    etq.Ativar();
    TVelDataSet tabela = JsonToDataset(DadosPrincipais, conta.Recusa);
    tabela.First();
    int coluna = tabela.AsInteger(QStringLiteral("ColunaNaBobina"));
    const int quantidade = tabela.AsInteger(QStringLiteral("QuantidadeEtiquetas"));
    const QString textos[] = {
        UpperCaseSameLength(RemoveAccents(tabela.FieldByName(QStringLiteral("Empresa_NomeFantasia")))),
        QStringLiteral("OS Interna"),
        TrimBlanks(tabela.FieldByName(QStringLiteral("Id"))),
        PadRight(tabela.FieldByName(QStringLiteral("Cliente_Nome")), LarguraNomeCliente),
        TrimBlanks(tabela.FieldByName(QStringLiteral("Cliente_Telefone"))),
    };
    static_assert(std::size(textos) == std::size(LinhasOS));
    // Every label places the same texts; the first row may hold a single
    // label, the others three.
    const qint64 etiquetas = std::max(quantidade, 0);
    conta.Etiquetas(etiquetas, static_cast<qint64>(std::size(LinhasOS)), (etiquetas + 2) / 3 + 1);
    for (const QString& texto : textos)
      conta.Texto(etq.Modelo(), texto, etiquetas);

    for (int i = 0; i < quantidade; ++i) {
      // A column outside 1..3 leaves its slot empty.
      if (coluna >= 1 && coluna <= 3) {
        const int x = ColunasOS[coluna - 1];
        for (size_t l = 0; l < std::size(LinhasOS); ++l) {
          const TLinhaOS& linha = LinhasOS[l];
          etq.ImprimirTexto(orNormal, linha.Fonte, linha.MultiplicadorH, linha.MultiplicadorV,
                            linha.Vertical, x + linha.DeslocamentoX, textos[l]);
        }
      }
      // The column after the third (or after any column past it) starts a
      // new row; compared before it is counted on, so that no column read
      // from the request overflows.
      if (coluna >= 3) {
        esperar(Esperas.TresPorLinhaMs);
        etq.Imprimir(1, Avanco);
        coluna = 1;
      } else {
        ++coluna;
      }
    }
    if (coluna > 1) {
      esperar(Esperas.TresPorLinhaMs);
      etq.Imprimir(1, Avanco);
    }
  });
}

void EtiquetaDinamica(const QString& aJSON, const QString& Porta,
                      const TEsperasEtiqueta& Esperas) {
  naContaDoPedido(trabalhoDinamico, aJSON, Porta, Esperas);
}

// ---- Download and print ----

void ImprimirEtiquetaArgoxEan13(const QString& Link, const IVelConfiguracao& Configuracao,
                                IVelLogDiario& Log, const TEsperasEtiqueta& Esperas) {
  baixarEImprimir(Link, Configuracao, Log, Esperas, trabalhoFixo<layoutArgoxEan13>);
}

void ImprimirEtiquetaArgoxEan13_Modelo2(const QString& Link, const IVelConfiguracao& Configuracao,
                                        IVelLogDiario& Log, const TEsperasEtiqueta& Esperas) {
  baixarEImprimir(Link, Configuracao, Log, Esperas, trabalhoFixo<layoutArgoxEan13Modelo2>);
}

void ImprimirEtiquetaElginL42DTSemCodigoBarras(const QString& Link,
                                               const IVelConfiguracao& Configuracao,
                                               IVelLogDiario& Log,
                                               const TEsperasEtiqueta& Esperas) {
  baixarEImprimir(Link, Configuracao, Log, Esperas, trabalhoFixo<layoutElginSemCodigoBarras>);
}

void ImprimirEtiquetaElginL42DTComQRCodeLVT(const QString& Link,
                                            const IVelConfiguracao& Configuracao,
                                            IVelLogDiario& Log, const TEsperasEtiqueta& Esperas) {
  baixarEImprimir(Link, Configuracao, Log, Esperas, trabalhoFixo<layoutElginComQRCode>);
}

void ImprimirEtiquetaDinamica(const QString& Link, const IVelConfiguracao& Configuracao,
                              IVelLogDiario& Log, const TEsperasEtiqueta& Esperas) {
  baixarEImprimir(Link, Configuracao, Log, Esperas, trabalhoDinamico);
}
