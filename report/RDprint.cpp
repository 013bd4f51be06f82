/*
 * Turns the texts placed on a TRDprint job into one stream of ESC/P bytes and sends it to a print
 * queue, optionally after a preview. TRDprint::colocar checks each text and appends it to the
 * current page. At Fechar, RDprintEscP groups each page's texts by line and codificarLinha writes
 * them left to right. A TModo tracks the printer's bold, double-width and pitch state across lines
 * and pages, so mudarModo sends only the commands that change it.
 */
#include "RDprint.h"

#include "RDprintPreview.h"
#include "VelBase.h"
#include "VelPrintServer.h"
#include "VelUtilCompatibilidade.h"

#include <algorithm>

namespace {

// ESC/P commands.
const QByteArray EscReset{"\x1B@"};
const QByteArray EscEspaco6{"\x1B" "2"};
const QByteArray EscEspaco8{"\x1B" "0"};
const QByteArray EscTamanhoPagina{"\x1B" "C"};
const QByteArray EscNegritoLiga{"\x1B" "E"};
const QByteArray EscNegritoDesliga{"\x1B" "F"};
const QByteArray EscExpandidoLiga{"\x1BW\x01", 3};
const QByteArray EscExpandidoDesliga{"\x1BW\x00", 3};
const QByteArray EscElite{"\x1B" "M"};
const QByteArray EscPica{"\x1B" "P"};
const QByteArray EscCondensadoLiga{"\x0F"};
const QByteArray EscCondensadoDesliga{"\x12"};
constexpr char CR = '\r';
constexpr char LF = '\n';
constexpr char FF = '\x0C';

enum class TPasso { Pica, Elite, Condensado };

// comp17 is tested first, so a style holding both comp12 and comp17 prints condensed.
TPasso passoDe(TRDprintEstilos AEstilo) {
  if (AEstilo.testFlag(comp17))
    return TPasso::Condensado;
  if (AEstilo.testFlag(comp12))
    return TPasso::Elite;
  return TPasso::Pica;
}

// The printer's character mode as the bytes sent so far left it.
struct TModo {
  bool Negrito = false;
  bool Expandido = false;
  TPasso Passo = TPasso::Pica;
};

// Appends to AOut the commands that take the printer from AModo to ANovo,
// one for each attribute that changes, and updates AModo.
void mudarModo(QByteArray& AOut, TModo& AModo, const TModo& ANovo) {
  if (AModo.Negrito != ANovo.Negrito)
    AOut += ANovo.Negrito ? EscNegritoLiga : EscNegritoDesliga;
  if (AModo.Expandido != ANovo.Expandido)
    AOut += ANovo.Expandido ? EscExpandidoLiga : EscExpandidoDesliga;
  if (AModo.Passo != ANovo.Passo) {
    // Elite and condensed together print 20 per inch: leave one before
    // taking the other.
    if (AModo.Passo == TPasso::Condensado)
      AOut += EscCondensadoDesliga;
    else if (AModo.Passo == TPasso::Elite)
      AOut += EscPica;
    if (ANovo.Passo == TPasso::Condensado)
      AOut += EscCondensadoLiga;
    else if (ANovo.Passo == TPasso::Elite)
      AOut += EscElite;
  }
  AModo = ANovo;
}

// The mode whose characters are AGrade units wide, bold as it stands (bold
// does not change the width): blanks in it move the head by AGrade.
TModo modoDaGrade(int AGrade, bool ANegrito) {
  TModo modo;
  modo.Negrito = ANegrito;
  // 24, 20 and 14 are the double widths of pica 12, elite 10 and condensed 7, so such a grid needs
  // double width and its halved width picks the pitch.
  modo.Expandido = AGrade == 24 || AGrade == 20 || AGrade == 14;
  const int largura = modo.Expandido ? AGrade / 2 : AGrade;
  // Any other width, such as the base grid 12, falls back to pica.
  modo.Passo = largura == 7 ? TPasso::Condensado : largura == 10 ? TPasso::Elite : TPasso::Pica;
  return modo;
}

TModo modoDoEstilo(TRDprintEstilos AEstilo) {
  return {AEstilo.testFlag(negrito), AEstilo.testFlag(expandido), passoDe(AEstilo)};
}

// The text's bytes in the printer's code page, control characters blanked.
QByteArray bytesDoTexto(const QString& ATexto, int APaginaCodigo) {
  QString texto = ATexto;
  for (QChar& c : texto)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() < 0xA0))
      c = u' ';
  return TextToCodePage(texto, APaginaCodigo);
}

// Appends one line's texts, left to right, leaving the head on that line.
void codificarLinha(QByteArray& AOut, TModo& AModo, std::vector<const TRDprintTexto*> ATextos,
                    int APaginaCodigo) {
  std::stable_sort(ATextos.begin(), ATextos.end(),
                   [](const TRDprintTexto* A, const TRDprintTexto* B) { return A->Inicio() < B->Inicio(); });
  int cabeca = 0;
  for (const TRDprintTexto* texto : ATextos) {
    const int inicio = texto->Inicio();
    // The head can only move right, and only by whole blanks of this text's grid. Otherwise it
    // returns to the margin, where the start (Coluna - 1) * Grade is always a whole number of
    // blanks. Example: plain "ABC" at column 1 leaves the head at 36; a condensed impDir text at
    // column 10 starts at 63, 27 is not a multiple of 7, so a CR is sent and then 9 condensed
    // blanks.
    if (inicio < cabeca || (inicio - cabeca) % texto->Grade != 0) {
      AOut += CR;
      cabeca = 0;
    }
    const int brancos = (inicio - cabeca) / texto->Grade;
    if (brancos > 0) {
      // The blanks take the grid's pitch but keep the current bold, which does not change their
      // width.
      mudarModo(AOut, AModo, modoDaGrade(texto->Grade, AModo.Negrito));
      AOut += QByteArray(brancos, ' ');
    }
    mudarModo(AOut, AModo, modoDoEstilo(texto->Estilo));
    // The head moves by the characters printed (a pair of surrogates is one).
    const QByteArray bytes = bytesDoTexto(texto->Texto, APaginaCodigo);
    AOut += bytes;
    cabeca = inicio + static_cast<int>(bytes.size()) * RDprintLarguraCaractere(texto->Estilo);
  }
}

} // namespace

int RDprintLarguraCaractere(TRDprintEstilos AEstilo) {
  // Every TPasso case overwrites this start value. Double width doubles it: comp17 with expandido
  // gives 14.
  int largura = RDprintGradeBase;
  switch (passoDe(AEstilo)) {
  case TPasso::Pica: largura = 12; break;
  case TPasso::Elite: largura = 10; break;
  case TPasso::Condensado: largura = 7; break;
  }
  return AEstilo.testFlag(expandido) ? 2 * largura : largura;
}

QByteArray RDprintEscP(const std::vector<TRDprintPagina>& APaginas, const TRDprintFormato& AFormato) {
  // ESC C takes the page length as a single byte, so only 1 to 127 is accepted.
  if (AFormato.Linhas < 1 || AFormato.Linhas > 127)
    throw Exception(QStringLiteral("Tamanho de página inválido: %1 linhas").arg(AFormato.Linhas));

  QByteArray out = AFormato.ResetPersonalizado ? AFormato.Reset : EscReset;
  out += AFormato.LPP == TTamanhoQteLPP::Oito ? EscEspaco8 : EscEspaco6;
  out += EscTamanhoPagina;
  out += static_cast<char>(AFormato.Linhas);

  // The mode is carried across pages, and each page's end sets it back to plain.
  TModo modo;
  for (const TRDprintPagina& pagina : APaginas) {
    int ultima = 0;
    for (const TRDprintTexto& texto : pagina.Textos)
      ultima = std::max(ultima, texto.Linha);
    // colocar accepts only lines from 1, so each text indexes line Linha - 1 of a vector sized to
    // the last line used. A page without texts gives an empty vector.
    std::vector<std::vector<const TRDprintTexto*>> linhas(static_cast<size_t>(ultima));
    for (const TRDprintTexto& texto : pagina.Textos)
      linhas[static_cast<size_t>(texto.Linha - 1)].push_back(&texto);
    for (int linha = 1; linha <= ultima; ++linha) {
      codificarLinha(out, modo, linhas[static_cast<size_t>(linha - 1)], AFormato.PaginaCodigo);
      // The last line gets no CR LF: the CR FF below ends it instead.
      if (linha < ultima) {
        out += CR;
        out += LF;
      }
    }
    mudarModo(out, modo, TModo{});
    if (ultima > 0)
      out += CR;
    out += FF;
  }
  return out;
}

bool TRDprint::Abrir() {
  if (FAberto)
    return false;
  // Any pages left from the previous job are dropped here.
  FPaginas.assign(1, TRDprintPagina{});
  FAberto = true;
  return true;
}

bool TRDprint::Fechar() {
  if (!FAberto)
    return false;
  // The job is closed before the preview and the printing, so it stays closed even when they
  // return false or raise.
  FAberto = false;
  if (OpcoesPreview.Preview &&
      !RDprintMostrarPreview(FPaginas, Formato(), TamanhoQteColunas, OpcoesPreview))
    return false;

  const QByteArray bytes = RDprintEscP(FPaginas, Formato());
  const QString fila = NomeImpressora.isEmpty() ? VelImpressoraPadrao() : NomeImpressora;
  // A queue is needed even though the bytes are already encoded; the error is raised after the job
  // was closed.
  if (fila.isEmpty())
    throw Exception(QStringLiteral("Nenhuma impressora definida para a impressão"));
  const QString titulo = TitulodoRelatorio.isEmpty() ? OpcoesPreview.CaptionPreview : TitulodoRelatorio;
  VelEnviarTrabalhoRaw(fila, bytes, titulo);
  return true;
}

void TRDprint::Descartar() {
  // The pages are kept, so Paginas still shows them until the next Abrir.
  FAberto = false;
}

void TRDprint::Novapagina() {
  if (!FAberto)
    throw Exception(QStringLiteral("Nenhum trabalho de impressão aberto"));
  FPaginas.emplace_back();
}

void TRDprint::ImpF(int ALinha, int AColuna, const QString& ATexto, TRDprintEstilos AEstilo) {
  colocar(ALinha, AColuna, RDprintGradeBase, ATexto, AEstilo);
}

void TRDprint::ImpC(int ALinha, int AColuna, const QString& ATexto, TRDprintEstilos AEstilo) {
  // Half the text's width, rounded down to base columns: 10 plain characters give 120 / 24 = 5,
  // and 10 condensed ones give 70 / 24 = 2.
  const int metade = static_cast<int>(ATexto.size()) * RDprintLarguraCaractere(AEstilo) / (2 * RDprintGradeBase);
  colocar(ALinha, std::max(1, AColuna - metade), RDprintGradeBase, ATexto, AEstilo);
}

void TRDprint::impDir(int ALinha, int ALargura, const QString& ATexto, TRDprintEstilos AEstilo) {
  // Counted in the text's own pitch, so the grid passed is its character width rather than
  // RDprintGradeBase. Five characters with ALargura 136 start at column 132.
  const int coluna = ALargura - static_cast<int>(ATexto.size()) + 1;
  colocar(ALinha, std::max(1, coluna), RDprintLarguraCaractere(AEstilo), ATexto, AEstilo);
}

TRDprintFormato TRDprint::Formato() const {
  TRDprintFormato formato;
  formato.LPP = TamanhoQteLPP;
  formato.Linhas = TamanhoQteLinhas;
  formato.ResetPersonalizado = Impressora == TModeloImpressora::Personalizada;
  // The custom bytes are copied even for Epson; ResetPersonalizado decides whether RDprintEscP
  // uses them.
  formato.Reset = ImpressoraPersonalizada.Reset;
  formato.PaginaCodigo = PaginaCodigo;
  return formato;
}

void TRDprint::colocar(int ALinha, int AColuna, int AGrade, const QString& ATexto,
                       TRDprintEstilos AEstilo) {
  if (!FAberto)
    throw Exception(QStringLiteral("Nenhum trabalho de impressão aberto"));
  if (ALinha < 1 || AColuna < 1)
    throw Exception(QStringLiteral("Posição de impressão inválida: linha %1, coluna %2").arg(ALinha).arg(AColuna));
  // Empty texts are never stored, so every stored text moves the head.
  if (ATexto.isEmpty())
    return;
  FPaginas.back().Textos.push_back({ALinha, AColuna, AGrade, ATexto, AEstilo});
}
