#include "uEtiquetas.h"

#include "EuFmt.h"
#include "EuString.h"
#include "VelETQ.h"
#include "VelMemoryBudget.h"
#include "VelUtilStrings.h"
#include "uJsonDataset.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

using enum TVelETQOrientacao;

// Settings every label job shares.
constexpr int Temperatura = 15;
// The advance of the layouts that set one, and of their Imprimir calls.
constexpr int Avanco = 600;

// The pause before a row of labels is sent.
void esperar(qint64 Ms) {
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

// ---- A job made before it is sent ----
//
// A job is made whole before any byte goes to its port: every row of labels
// is placed, its values checked by the writer, and closed into the bytes it
// will send (TVelETQ::FecharTrabalho); only then are the rows sent, each
// after its pause, with one write each (one raw job each on a print queue).
// A value refused, or a charge refused, fails the job with nothing sent, so
// that a download attempt tried again never prints twice what a failed one
// sent. Only a port failing while the rows are being written leaves some
// of them printed.
//
// What the job builds is charged, as it is built, to the request the
// calling thread serves (TVelMemoryCharge::OfThisThread; outside a request
// nothing is charged): the row being placed by what its elements take to
// lay out and print, measured on the writers (the live heap of an element
// held in the command list, then joined into the job, given the printer's
// line breaks and handed to the port, with the allocator's own bytes), and
// given back once the row's bytes are made; and the bytes of every row
// made, held until the job ends, those already sent included:
//
//   what                                  measured                charged
//   an element with no text               195 (PPLA) to 247       256
//                                         (ZPL II) bytes
//   a label's start and end commands      322 (PPLB, EPL2) to     512
//                                         467 (ZPL II) bytes
//   a byte the writer makes of an         7.8 to 8.1 bytes        8
//   element's text (bytesNoComando)
//   a row made, beyond its bytes'         26 to 93 bytes          128
//   capacity (its entry, the array's
//   header, the allocator's)
//
// So data that would make more than the request may hold is refused before
// anything is sent: at once when its rows of labels, counted before they
// are made, cannot fit even with every value empty (a label count in the
// billions, a megabyte of empty objects); otherwise once the rows made pass
// the bound, in time and memory in proportion to that bound.
constexpr qint64 CustoElemento = 256;
constexpr qint64 CustoEtiqueta = 512;
constexpr qint64 CustoByteDeTexto = 8;
constexpr qint64 CustoLinhaFeita = 128;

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

// The rows of labels of one job, made and then sent: every row's bytes, and
// their charge, are held until the job is dropped, a row sent included.
class TTrabalhoFeito {
public:
  // Recusa: the words a charge refused begins with.
  explicit TTrabalhoFeito(QString Recusa) : FRecusa(std::move(Recusa)) {}

  // Charges an element with Texto (empty for none) that the writer of
  // Modelo is about to place on the row.
  void Elemento(TVelETQModelo Modelo, const QString& Texto) {
    FColocando.Take(CustoElemento + CustoByteDeTexto * bytesNoComando(Modelo, Texto), FRecusa);
  }

  // Charges at once Bytes that the rows still to be made will take at the
  // least, so that data whose rows cannot fit is refused before they are
  // made; the rows made then take that room before they charge more.
  void Reservar(qint64 Bytes) {
    FFeito.Take(Bytes, FRecusa);
    FReservado += Bytes;
  }

  // Closes the row placed on Etq (Imprimir's copies 1 and AvancoEtq) into
  // the bytes that are sent after PausaMs.
  void FecharLinha(TVelETQ& Etq, qint64 PausaMs, int AvancoEtq) {
    FColocando.Take(CustoEtiqueta, FRecusa);
    QByteArray bytes = Etq.FecharTrabalho(1, AvancoEtq);
    const qint64 custo = bytes.capacity() + CustoLinhaFeita;
    const qint64 daReserva = std::min(custo, FReservado);
    FFeito.Take(custo - daReserva, FRecusa);
    FReservado -= daReserva;
    FColocando.Clear();
    FLinhas.push_back({PausaMs, std::move(bytes)});
  }

  // Sends the rows in order, each after its pause.
  void Enviar(TVelETQ& Etq) const {
    for (const TLinhaFeita& linha : FLinhas) {
      esperar(linha.PausaMs);
      Etq.EnviarTrabalho(linha.Bytes);
    }
  }

private:
  struct TLinhaFeita {
    qint64 PausaMs;
    QByteArray Bytes;
  };

  const QString FRecusa;
  // The elements of the row being placed.
  TVelMemoryCharge FColocando = TVelMemoryCharge::OfThisThread();
  // The rows made, and the room reserved for those to come.
  TVelMemoryCharge FFeito = TVelMemoryCharge::OfThisThread();
  qint64 FReservado = 0;
  std::vector<TLinhaFeita> FLinhas;
};

// What the rows of a job take at the least: Linhas rows as Amostra makes
// one on Etq (the elements it places, then the row closed with Imprimir's
// copies 1 and AvancoEtq), with the cost of a row made. 0 when there are
// none, or when the writer refuses the sample: the rows are then charged
// as they are made, as always.
qint64 linhasNoMinimo(TVelETQ& Etq, qint64 Linhas, int AvancoEtq,
                      const std::function<void(TVelETQ&)>& Amostra) {
  if (Linhas <= 0)
    return 0;
  qint64 bytes = 0;
  try {
    Amostra(Etq);
    bytes = Etq.FecharTrabalho(1, AvancoEtq).size() + CustoLinhaFeita;
  } catch (const std::exception&) {
    // A value the writer refuses fails the job when its row is placed;
    // what the sample placed goes with the row closed.
    try {
      Etq.FecharTrabalho(1, AvancoEtq);
    } catch (const std::exception&) {
      // Closing empties the commands whether it succeeds or not.
    }
    return 0;
  }
  return bytes > std::numeric_limits<qint64>::max() / Linhas ? std::numeric_limits<qint64>::max()
                                                             : bytes * Linhas;
}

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

// A template line with its "[Key]" taken out, as an empty value fills it
// (an amount read from an empty value is no amount, and prints nothing).
QString semValor(const QString& Modelo) {
  const qsizetype abre = Modelo.indexOf(u'[');
  const qsizetype fecha = abre < 0 ? -1 : Modelo.indexOf(u']', abre + 1);
  return fecha < 0 ? Modelo : Modelo.left(abre) + Modelo.mid(fecha + 1);
}

// The rows of labels of a fixed layout: one label per table row, placed at
// the next column's offset; a full row of labels is sent after the layout's
// pause, and so is a partly filled last row. The whole job is made before
// its first row is sent.
void imprimirLayoutFixo(const TLayoutFixo& Layout, const QString& aJSON, const QString& Porta,
                        const TEsperasEtiqueta& Esperas, const QString& Recusa) {
  executarTrabalho([&](TVelETQ& etq) {
    configurar(etq, Layout.Modelo, Porta, Layout.AvancoEtq);
    etq.Ativar();
    TVelDataSet tabela = JsonToDataset(aJSON, Recusa);
    const auto colunas = static_cast<int>(Layout.Colunas.size());
    const qint64 pausa = Esperas.*Layout.Pausa;
    TTrabalhoFeito trabalho(Recusa);
    // Every full row takes at least what a row of labels whose values are
    // all empty takes: a value only adds to the commands it is placed in.
    trabalho.Reservar(linhasNoMinimo(
        etq, tabela.RecordCount() / colunas, Layout.AvancoImpressao, [&](TVelETQ& Etq) {
          for (const int x : Layout.Colunas)
            for (const TLinhaModelo& linha : Layout.Linhas)
              linha.Colocar(Etq, x, semValor(QString::fromUtf16(linha.Modelo)));
        }));
    // Empty data has no fields: the job fails here.
    tabela.First();
    int coluna = 1;
    while (!tabela.Eof()) {
      const int x = Layout.Colunas[static_cast<size_t>(coluna - 1)];
      for (const TLinhaModelo& linha : Layout.Linhas) {
        const QString texto =
            preencherLinha(QString::fromUtf16(linha.Modelo), tabela, Layout.ValorComoQuantia);
        trabalho.Elemento(etq.Modelo(), texto);
        linha.Colocar(etq, x, texto);
      }
      if (++coluna > colunas) {
        trabalho.FecharLinha(etq, pausa, Layout.AvancoImpressao);
        coluna = 1;
      }
      tabela.Next();
    }
    if (coluna > 1)
      trabalho.FecharLinha(etq, pausa, Layout.AvancoImpressao);
    trabalho.Enviar(etq);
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

// Places the elements of the table, one per row, into Trabalho, closing a
// row of labels whenever QtdColunas labels are complete and the rest at the
// end. The pause before each new label accumulates into the pause before
// the next row is sent.
void MontarEtiquetaDinamica(TVelETQ& Etq, TVelDataSet& Tabela, const TEsperasEtiqueta& Esperas,
                            TTrabalhoFeito& Trabalho) {
  int coluna = 1;
  int elementos = 0;
  qint64 pausa = 0;
  TVelETQOrientacao orientacao = orNormal;
  TVelTipoCodBarra tipoBarras = TVelTipoCodBarra::barEAN13;
  Tabela.First();
  while (!Tabela.Eof()) {
    const int qtdColunas = Tabela.AsInteger(QStringLiteral("QtdColunas"));
    const int linha = Tabela.AsInteger(QStringLiteral("Linha"));
    // An element numbered below the elements counted so far opens a new label.
    if (linha < elementos) {
      pausa += Esperas.UmaPorLinhaMs;
      if (++coluna > qtdColunas) {
        Trabalho.FecharLinha(Etq, pausa, Avanco);
        pausa = 0;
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
      Trabalho.Elemento(Etq.Modelo(), texto);
      Etq.ImprimirTexto(orientacao, fonte, multiplicadorH, multiplicadorV, vertical, horizontal,
                        texto);
    } else if (tipo == QLatin1String("Barras")) {
      Trabalho.Elemento(Etq.Modelo(), conteudo);
      // Barcodes print in normal orientation whatever the element says.
      Etq.ImprimirBarras(orNormal, tipoBarras, larguraBarraLarga, larguraBarraFina, vertical,
                         horizontal, conteudo, alturaCodigoBarras,
                         TVelETQBarraExibeCodigo::becPadrao);
    } else if (tipo == QLatin1String("QRCode")) {
      Trabalho.Elemento(Etq.Modelo(), conteudo);
      Etq.ImprimirQRCode(vertical, horizontal, conteudo, tamanhoQRCode, 0, 2);
    }
    ++elementos;
    Tabela.Next();
  }
  Trabalho.FecharLinha(Etq, pausa + Esperas.UmaPorLinhaMs, Avanco);
  Tabela.Close();
}

// A job on its data; a charge refused begins with Recusa.
using TTrabalho = void (*)(const QString& aJSON, const QString& Porta,
                           const TEsperasEtiqueta& Esperas, const QString& Recusa);

template <const TLayoutFixo& (*Layout)()>
void trabalhoFixo(const QString& aJSON, const QString& Porta, const TEsperasEtiqueta& Esperas,
                  const QString& Recusa) {
  imprimirLayoutFixo(Layout(), aJSON, Porta, Esperas, Recusa);
}

void trabalhoDinamico(const QString& aJSON, const QString& Porta, const TEsperasEtiqueta& Esperas,
                      const QString& Recusa) {
  TVelDataSet tabela = JsonToDataset(aJSON, Recusa);
  if (tabela.RecordCount() == 0)
    return;
  executarTrabalho([&](TVelETQ& etq) {
    tabela.First();
    // A model the table does not name leaves the component's own, whose
    // element operations fail.
    const TVelETQModelo modelo = procurar(
        ModelosDinamicos, tabela.FieldByName(QStringLiteral("Modelo")), etq.Modelo());
    configurar(etq, modelo, Porta, Avanco);
    etq.Ativar();
    TTrabalhoFeito trabalho(Recusa);
    MontarEtiquetaDinamica(etq, tabela, Esperas, trabalho);
    trabalho.Enviar(etq);
  });
}

// The words a refused charge of a job begins with outside a download.
QString recusaDoPedido() { return QString::fromUtf16(VelRecusaPedido); }

// The fetch of a layout's data, printing the body with Trabalho in each
// attempt on the label path of that moment. The body's text form waits for
// the port beside the body: both stay on the attempt's answer until the
// attempt ends.
void baixarEImprimir(const QString& Link, const IVelConfiguracao& Configuracao,
                     IVelLogDiario& Log, const TEsperasEtiqueta& Esperas, TTrabalho Trabalho) {
  BaixarComTentativas(
      Link, TimeOutConexaoDownload, TimeOutLeituraDownload,
      QString::fromUtf16(PrefixoErroEtiqueta),
      [&](TVelHttpResposta& Resposta) {
        const QString recusa = QString::fromUtf16(VelRecusaDownload);
        Resposta.Carga.Take(2 * Resposta.Corpo.size(), recusa);
        Trabalho(CorpoComoTexto(Resposta.Corpo), Configuracao.Configuracao().CaminhoLPT, Esperas,
                 recusa);
      },
      [&Log](const QString& Linha) { Log.GravarLog(Linha); }, Esperas.EntreTentativasMs);
}

} // namespace

// ---- Label jobs ----

void EtiquetaArgoxEan13(const QString& aJSON, const QString& Porta,
                        const TEsperasEtiqueta& Esperas) {
  trabalhoFixo<layoutArgoxEan13>(aJSON, Porta, Esperas, recusaDoPedido());
}

void EtiquetaArgoxEan13_Modelo2(const QString& aJSON, const QString& Porta,
                                const TEsperasEtiqueta& Esperas) {
  trabalhoFixo<layoutArgoxEan13Modelo2>(aJSON, Porta, Esperas, recusaDoPedido());
}

void EtiquetaElginL42DTSemCodigoBarras(const QString& aJSON, const QString& Porta,
                                       const TEsperasEtiqueta& Esperas) {
  trabalhoFixo<layoutElginSemCodigoBarras>(aJSON, Porta, Esperas, recusaDoPedido());
}

void EtiquetaElginL42DTComQRCodeLVT(const QString& aJSON, const QString& Porta,
                                    const TEsperasEtiqueta& Esperas) {
  trabalhoFixo<layoutElginComQRCode>(aJSON, Porta, Esperas, recusaDoPedido());
}

void OSEtiquetaArgox(const QString& DadosPrincipais, const QString& Porta,
                     const TEsperasEtiqueta& Esperas) {
  const QString recusa = recusaDoPedido();
  executarTrabalho([&](TVelETQ& etq) {
    configurar(etq, TVelETQModelo::etqPpla, Porta, Avanco);
    etq.Ativar();
    TVelDataSet tabela = JsonToDataset(DadosPrincipais, recusa);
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
    TTrabalhoFeito trabalho(recusa);
    const auto colocar = [&](TVelETQ& Etq, int X) {
      for (size_t l = 0; l < std::size(LinhasOS); ++l) {
        const TLinhaOS& linha = LinhasOS[l];
        Etq.ImprimirTexto(orNormal, linha.Fonte, linha.MultiplicadorH, linha.MultiplicadorV,
                          linha.Vertical, X + linha.DeslocamentoX, textos[l]);
      }
    };
    // After the first row, every three labels make a full row of the same
    // texts.
    const qint64 linhasCheias = std::max<qint64>(qint64(quantidade) - 3, 0) / 3;
    trabalho.Reservar(linhasNoMinimo(etq, linhasCheias, Avanco, [&](TVelETQ& Etq) {
      for (const int x : ColunasOS)
        colocar(Etq, x);
    }));
    for (int i = 0; i < quantidade; ++i) {
      // The slots before the first column place nothing and close no row:
      // the count passes them at once, up to the first column.
      if (coluna < 1) {
        const auto vazias = static_cast<int>(
            std::min<qint64>(qint64(quantidade) - i, qint64(1) - coluna));
        i += vazias - 1;
        coluna += vazias;
        continue;
      }
      // A column past the third leaves its slot empty.
      if (coluna <= 3) {
        for (const QString& texto : textos)
          trabalho.Elemento(etq.Modelo(), texto);
        colocar(etq, ColunasOS[coluna - 1]);
      }
      // The column after the third (or after any column past it) starts a
      // new row; compared before it is counted on, so that no column read
      // from the request overflows.
      if (coluna >= 3) {
        trabalho.FecharLinha(etq, Esperas.TresPorLinhaMs, Avanco);
        coluna = 1;
      } else {
        ++coluna;
      }
    }
    if (coluna > 1)
      trabalho.FecharLinha(etq, Esperas.TresPorLinhaMs, Avanco);
    trabalho.Enviar(etq);
  });
}

void EtiquetaDinamica(const QString& aJSON, const QString& Porta,
                      const TEsperasEtiqueta& Esperas) {
  trabalhoDinamico(aJSON, Porta, Esperas, recusaDoPedido());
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
