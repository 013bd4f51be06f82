/*
 * Draws pages of a draft print job as images and shows them in a modal dialog that pages through
 * them and either prints or closes. RDprintImagemPagina lays each page out in 1/120 inch units, as
 * RDprintEscP does, and scales it by the zoom. TRDprintPreview keeps its own copy of the pages,
 * format and options, and atualizar renders the current page whenever MostrarPagina changes it.
 * RDprintMostrarPreview builds the dialog through VelExecutarNaThreadDaTela and reports whether
 * the operator chose Imprimir.
 */
#include "RDprintPreview.h"

#include "VelGuiThread.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Width of each sprocket strip, in 1/120 inch (half an inch).
constexpr int LarguraRemalina = 60;

int alturaLinha(TTamanhoQteLPP ALPP) {
  // A line is 15 units at 8 lines per inch and 20 units at 6.
  return RDprintUnidadesPorPolegada / (ALPP == TTamanhoQteLPP::Oito ? 8 : 6);
}

} // namespace

QImage RDprintImagemPagina(const TRDprintPagina& APagina, const TRDprintFormato& AFormato,
                           int AColunas, const TRDprintOpcoesPreview& AOpcoes, int AZoom) {
  // The zoom is held to 10 to 800 per cent; all drawing below is in 1/120 inch units under this
  // scale.
  const double escala = std::clamp(AZoom, 10, 800) / 100.0;
  const int altura = alturaLinha(AFormato.LPP);
  // The page is at least the configured columns wide and the form's length high, and grows to fit
  // texts that reach past either.
  int largura = std::max(1, AColunas) * RDprintGradeBase;
  int linhas = std::max(1, AFormato.Linhas);
  for (const TRDprintTexto& texto : APagina.Textos) {
    largura = std::max(largura, texto.Fim());
    linhas = std::max(linhas, texto.Linha);
  }
  const int margem = AOpcoes.Remalina ? LarguraRemalina : 0;

  QImage imagem(qRound((largura + 2 * margem) * escala), qRound(linhas * altura * escala),
                QImage::Format_RGB32);
  imagem.fill(Qt::white);
  QPainter p(&imagem);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(escala, escala);

  if (AOpcoes.PaginaZebrada)
    for (int linha = 1; linha <= linhas; linha += 2)
      p.fillRect(QRectF(margem, (linha - 1) * altura, largura, altura), QColor(0xE4, 0xF2, 0xE4));
  if (AOpcoes.Remalina) {
    p.setPen(QColor(0xB0, 0xB0, 0xB0));
    p.drawLine(QPointF(margem, 0), QPointF(margem, linhas * altura));
    p.drawLine(QPointF(margem + largura, 0), QPointF(margem + largura, linhas * altura));
    p.setBrush(QColor(0xD8, 0xD8, 0xD8));
    const double raio = LarguraRemalina / 6.0;
    // Holes are drawn every half inch from a quarter inch down, centred in each strip, with a
    // radius of 10 units.
    for (int y = RDprintUnidadesPorPolegada / 4; y < linhas * altura; y += RDprintUnidadesPorPolegada / 2)
      for (const double x : {margem / 2.0, margem * 1.5 + largura})
        p.drawEllipse(QPointF(x, y), raio, raio);
    p.setBrush(Qt::NoBrush);
  }

  p.setPen(Qt::black);
  QFont fonte(QStringLiteral("DejaVu Sans Mono"));
  fonte.setStyleHint(QFont::Monospace);
  // Glyphs are 70% of the line height: 14 units at 6 lines per inch.
  fonte.setPixelSize(std::max(1, altura * 7 / 10));
  for (const TRDprintTexto& texto : APagina.Textos) {
    fonte.setBold(texto.Estilo.testFlag(negrito));
    p.setFont(fonte);
    // Each character in its own cell, squeezed or stretched to the pitch.
    const int passo = RDprintLarguraCaractere(texto.Estilo);
    // The width of M stands for the font's cell, so the horizontal factor maps it onto the pitch;
    // with a zero width no stretching is done.
    const double natural = QFontMetricsF(fonte).horizontalAdvance(u'M');
    const double fator = natural > 0 ? passo / natural : 1.0;
    const double y = texto.Linha * altura - altura * 0.25;
    for (qsizetype i = 0; i < texto.Texto.size(); ++i) {
      p.save();
      p.translate(margem + texto.Inicio() + i * passo, y);
      p.scale(fator, 1.0);
      // Each character is drawn at its own pitch position, so a double-width or condensed text
      // lines up as the printer would place it.
      p.drawText(QPointF(0, 0), QString(texto.Texto[i]));
      p.restore();
    }
  }
  return imagem;
}

TRDprintPreview::TRDprintPreview(const std::vector<TRDprintPagina>& APaginas,
                                 const TRDprintFormato& AFormato, int AColunas,
                                 const TRDprintOpcoesPreview& AOpcoes, QWidget* AParent)
    : QDialog(AParent), FPaginas(APaginas), FFormato(AFormato), FColunas(AColunas), FOpcoes(AOpcoes) {
  setWindowTitle(AOpcoes.CaptionPreview.isEmpty() ? QStringLiteral("Visualização da impressão")
                                                  : AOpcoes.CaptionPreview);
  setModal(true);

  auto* imprimir = new QPushButton(QStringLiteral("Imprimir"), this);
  FAnterior = new QPushButton(QStringLiteral("<"), this);
  FProxima = new QPushButton(QStringLiteral(">"), this);
  FTextoPagina = new QLabel(this);
  auto* fechar = new QPushButton(QStringLiteral("Fechar"), this);

  auto* barra = new QHBoxLayout;
  barra->addWidget(imprimir);
  barra->addWidget(FAnterior);
  barra->addWidget(FTextoPagina);
  barra->addWidget(FProxima);
  barra->addStretch();
  barra->addWidget(fechar);

  FVista = new QLabel;
  FVista->setAlignment(Qt::AlignCenter);
  auto* rolagem = new QScrollArea(this);
  rolagem->setWidget(FVista);
  rolagem->setWidgetResizable(true);
  rolagem->setBackgroundRole(QPalette::Dark);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(barra);
  layout->addWidget(rolagem, 1);
  resize(1000, 800);

  // Imprimir accepts the dialog and Fechar rejects it; RDprintMostrarPreview prints only on
  // accept.
  connect(imprimir, &QPushButton::clicked, this, &QDialog::accept);
  connect(fechar, &QPushButton::clicked, this, &QDialog::reject);
  connect(FAnterior, &QPushButton::clicked, this, [this] { MostrarPagina(FPagina - 1); });
  connect(FProxima, &QPushButton::clicked, this, [this] { MostrarPagina(FPagina + 1); });
  atualizar();
}

void TRDprintPreview::MostrarPagina(int AIndice) {
  const int total = static_cast<int>(FPaginas.size());
  // Out-of-range indices are clamped to the first or last page; with no pages this is 0.
  FPagina = std::clamp(AIndice, 0, std::max(0, total - 1));
  atualizar();
}

void TRDprintPreview::atualizar() {
  const int total = static_cast<int>(FPaginas.size());
  // With no pages, the label reads page 0 of 0 and the view gets a null image.
  FTextoPagina->setText(QStringLiteral("Página %1 de %2").arg(total == 0 ? 0 : FPagina + 1).arg(total));
  FAnterior->setEnabled(FPagina > 0);
  FProxima->setEnabled(FPagina + 1 < total);
  FImagem = total == 0 ? QImage()
                       : RDprintImagemPagina(FPaginas[static_cast<size_t>(FPagina)], FFormato, FColunas,
                                             FOpcoes, FOpcoes.PreviewZoom);
  FVista->setPixmap(QPixmap::fromImage(FImagem));
}

bool RDprintMostrarPreview(const std::vector<TRDprintPagina>& APaginas, const TRDprintFormato& AFormato,
                           int AColunas, const TRDprintOpcoesPreview& AOpcoes) {
  // Stays false unless the dialog ends accepted, so closing the window counts as not printing.
  bool imprimir = false;
  VelExecutarNaThreadDaTela(
      [&] {
        TRDprintPreview preview(APaginas, AFormato, AColunas, AOpcoes);
        VelMostrarModal([&] { imprimir = preview.exec() == QDialog::Accepted; });
      },
      QStringLiteral("Visualização de impressão indisponível: o programa não tem janelas"));
  return imprimir;
}
