// The preview of draft pages: a modal window of the GUI thread that shows
// each page as the printer will lay it out on its character grid.
#pragma once

#include "RDprint.h"

#include <QDialog>
#include <QImage>

#include <vector>

class QLabel;
class QPushButton;

// The picture of APagina as the preview shows it, at AZoom per cent (100:
// one pixel per 1/120 inch): a white form at least AColunas base columns
// wide and AFormato.Linhas lines high (more when texts lie beyond), every
// character in its cell of its own pitch, bold texts in bold; with
// AOpcoes.PaginaZebrada every other line shaded, with AOpcoes.Remalina the
// sprocket strips drawn at both sides.
QImage RDprintImagemPagina(const TRDprintPagina& APagina, const TRDprintFormato& AFormato,
                           int AColunas, const TRDprintOpcoesPreview& AOpcoes, int AZoom);

// The modal preview: one page at a time, the buttons "<" and ">" between
// pages, "Imprimir" (accepts) and "Fechar" (rejects). Its title is the
// caption of the options, else "Visualização da impressão".
class TRDprintPreview : public QDialog {
  Q_OBJECT
public:
  // APaginas must outlive the dialog.
  TRDprintPreview(const std::vector<TRDprintPagina>& APaginas, const TRDprintFormato& AFormato,
                  int AColunas, const TRDprintOpcoesPreview& AOpcoes, QWidget* AParent = nullptr);

  // The pages shown.
  const std::vector<TRDprintPagina>& Paginas() const { return FPaginas; }
  // The page on view, from 0, and its picture.
  int Pagina() const { return FPagina; }
  QImage Imagem() const { return FImagem; }
  void MostrarPagina(int AIndice);

private:
  void atualizar();

  const std::vector<TRDprintPagina>& FPaginas;
  TRDprintFormato FFormato;
  int FColunas;
  TRDprintOpcoesPreview FOpcoes;
  int FPagina = 0;
  QImage FImagem;
  QLabel* FVista = nullptr;
  QLabel* FTextoPagina = nullptr;
  QPushButton* FAnterior = nullptr;
  QPushButton* FProxima = nullptr;
};

// Shows the preview of APaginas and returns true when the operator chose
// "Imprimir". Runs on the GUI thread: called from another thread, it waits
// there for the operator. Raises Exception when the program has no windows.
bool RDprintMostrarPreview(const std::vector<TRDprintPagina>& APaginas, const TRDprintFormato& AFormato,
                           int AColunas, const TRDprintOpcoesPreview& AOpcoes);
