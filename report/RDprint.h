// Draft (text-mode) printing on dot-matrix printers that speak ESC/P: a job
// is a list of pages on a character grid, each page a list of texts placed at
// a line and a column in a style; closing the job shows the pages in a
// preview and sends them to the printer as one raw job of ESC/P bytes.
//
// Lines and columns count from 1. A line is 1/6 or 1/8 inch high
// (TamanhoQteLPP). Columns count in the page's base grid of 10 characters per
// inch (pica), whatever the style of the text placed there: a condensed text
// at column 55 starts 5.4 inches from the left margin, as a plain one does.
// Only impDir counts in the text's own pitch (see there). Horizontal
// positions are kept in 1/120 inch, the unit in which every pitch of an ESC/P
// printer is a whole number: pica 12, elite (12 cpi) 10, condensed (17.14
// cpi) 7, each doubled in double width.
#pragma once

#include <QByteArray>
#include <QFlags>
#include <QString>

#include <vector>

// One style of a text; a text takes any set of them. comp12 and comp17 both
// given print condensed at 17 characters per inch.
enum TRDprintEstilo : unsigned {
  negrito = 0x1,   // bold (emphasized)
  expandido = 0x2, // double width
  comp12 = 0x4,    // elite, 12 characters per inch
  comp17 = 0x8,    // condensed, 17 characters per inch
};
Q_DECLARE_FLAGS(TRDprintEstilos, TRDprintEstilo)
Q_DECLARE_OPERATORS_FOR_FLAGS(TRDprintEstilos)

// Lines per inch.
enum class TTamanhoQteLPP { Seis, Oito };

// The printer model. Epson speaks ESC/P and is reset with ESC @; a
// Personalizada printer speaks ESC/P too but is reset with the bytes of
// ImpressoraPersonalizada.Reset (nothing when they are empty).
enum class TModeloImpressora { Epson, Personalizada };

// Horizontal unit of the grid: 1/120 inch.
inline constexpr int RDprintUnidadesPorPolegada = 120;
// Width of a character of the base grid (pica, 10 per inch), in 1/120 inch.
inline constexpr int RDprintGradeBase = 12;

// Width of one character printed in AEstilo, in 1/120 inch: 12, 10 (comp12)
// or 7 (comp17), doubled by expandido.
int RDprintLarguraCaractere(TRDprintEstilos AEstilo);

// A text placed on a page. Its first character starts (Coluna - 1) * Grade
// units of 1/120 inch right of the left margin: Grade is RDprintGradeBase for
// texts placed by ImpF and ImpC, and the width of the text's own characters
// for those placed by impDir.
struct TRDprintTexto {
  int Linha = 1;
  int Coluna = 1;
  int Grade = RDprintGradeBase;
  QString Texto;
  TRDprintEstilos Estilo;

  // Start and end (one past the last character) in 1/120 inch.
  int Inicio() const { return (Coluna - 1) * Grade; }
  int Fim() const { return Inicio() + static_cast<int>(Texto.size()) * RDprintLarguraCaractere(Estilo); }
  bool operator==(const TRDprintTexto&) const = default;
};

// A page: its texts in the order they were placed.
struct TRDprintPagina {
  std::vector<TRDprintTexto> Textos;
};

// How the pages go to the printer.
struct TRDprintFormato {
  TTamanhoQteLPP LPP = TTamanhoQteLPP::Seis;
  // Page length in lines, 1 to 127 (what ESC C takes).
  int Linhas = 66;
  // The reset at the start of the job: ESC @, or these bytes when
  // ResetPersonalizado is set.
  bool ResetPersonalizado = false;
  QByteArray Reset;
  // Code page of the printer's character table (850: PC Multilingual).
  int PaginaCodigo = 850;
};

// The ESC/P bytes of APaginas:
// - once: the reset, the line spacing (ESC 2 for 1/6 inch, ESC 0 for 1/8
//   inch) and the page length in lines (ESC C n);
// - each page from its first line: every line up to the last one that holds
//   a text, its texts left to right, lines ended by CR LF; then the styles
//   back to plain and a form feed (CR FF), so that every page, the last one
//   too, ends at the top of the next form. A page without texts is a bare FF.
// - a text: the head is brought to its start with blanks of its grid's pitch
//   (plain for the base grid), continuing from the end of the text before it
//   when that lies on the same grid at or before the start, else from the
//   left margin after a CR (texts may thus overprint one another, as on
//   paper); then the style changes (ESC E / ESC F bold, ESC W 1 / ESC W 0
//   double width, ESC M / ESC P elite, SI / DC2 condensed, each sent only
//   when it changes) and the characters in the code page AFormato.PaginaCodigo
//   (a character the code page lacks becomes its base letter or "?"; control
//   characters become blanks, so that no text can carry printer commands or
//   move the head).
// Raises Exception when the page length is outside 1 to 127.
QByteArray RDprintEscP(const std::vector<TRDprintPagina>& APaginas, const TRDprintFormato& AFormato);

// What the preview shows and how (RDprintPreview.h).
struct TRDprintOpcoesPreview {
  // Show the preview at Fechar, and print only from it.
  bool Preview = false;
  // Draw the continuous form's sprocket strips beside the page.
  bool Remalina = false;
  // The preview's window title.
  QString CaptionPreview;
  // Zoom in per cent.
  int PreviewZoom = 100;
  // Shade every other line, like zebra-striped continuous forms.
  bool PaginaZebrada = false;
};

// The draft-printing component: one job from Abrir to Fechar. Placing texts
// may happen on any thread; one object is not for several threads at once.
class TRDprint {
public:
  // Page settings. Defaults: 6 lines per inch, 80 columns and 66 lines (an
  // 11-inch continuous form of a 80-column printer), model Epson.
  TTamanhoQteLPP TamanhoQteLPP = TTamanhoQteLPP::Seis;
  int TamanhoQteColunas = 80;
  int TamanhoQteLinhas = 66;
  TModeloImpressora Impressora = TModeloImpressora::Epson;
  struct {
    QByteArray Reset;
  } ImpressoraPersonalizada;
  // Kept for the callers; no progress window is shown.
  bool MostrarProgresso = false;
  // The job's title at the print server; empty: the preview's caption.
  QString TitulodoRelatorio;
  TRDprintOpcoesPreview OpcoesPreview;
  // The print server queue; empty: the user's default destination.
  QString NomeImpressora;
  // Code page of the printer's character table.
  int PaginaCodigo = 850;

  // Starts a job on a first, empty page. False when a job is already open
  // (it stays as it is).
  bool Abrir();

  // Ends the job: with OpcoesPreview.Preview the preview is shown and the
  // pages are printed only when the operator prints from it; without, they
  // are printed at once. Returns true when the pages went to the printer.
  // The pages stay readable (Paginas) until the next Abrir. Raises
  // Exception when no printer queue can be found ("Nenhuma impressora
  // definida para a impressão"), or as VelEnviarTrabalhoRaw and
  // RDprintMostrarPreview do; the job is closed all the same. Nothing
  // happens when no job is open.
  bool Fechar();

  // Ends the job without printing.
  void Descartar();

  bool Aberto() const { return FAberto; }

  // Starts a new page; the texts placed from now on go there.
  void Novapagina();
  // The number of the current page, from 1.
  int UltimaPagina() const { return static_cast<int>(FPaginas.size()); }

  // Places ATexto with its first character at ALinha, AColuna of the base
  // grid.
  void ImpF(int ALinha, int AColuna, const QString& ATexto, TRDprintEstilos AEstilo = {});
  // Places ATexto centred on AColuna of the base grid: it starts half its
  // width (in base columns, rounded down) before AColuna, at column 1 at
  // the least.
  void ImpC(int ALinha, int AColuna, const QString& ATexto, TRDprintEstilos AEstilo = {});
  // Places ATexto so that its last character is at column ALargura of the
  // grid of its own characters (in condensed 17, column 136 ends 136/17
  // inch from the margin); a text longer than ALargura starts at column 1.
  void impDir(int ALinha, int ALargura, const QString& ATexto, TRDprintEstilos AEstilo = {});

  // The pages of the job.
  const std::vector<TRDprintPagina>& Paginas() const { return FPaginas; }
  // The format the pages are encoded with, from the settings above.
  TRDprintFormato Formato() const;

private:
  void colocar(int ALinha, int AColuna, int AGrade, const QString& ATexto, TRDprintEstilos AEstilo);

  bool FAberto = false;
  std::vector<TRDprintPagina> FPaginas;
};
