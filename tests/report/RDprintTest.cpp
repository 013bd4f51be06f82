#include "RDprint.h"

#include "RDprintPreview.h"
#include "VelBase.h"
#include "support/VelGuiTestSupport.h"
#include "support/VelPrivateCups.h"
#include "support/VelTestSupport.h"

#include <QThread>

#include <gtest/gtest.h>

namespace {

// The fixed start of a job of 66 lines at 6 per inch: reset, ESC 2, ESC C 66.
const QByteArray Inicio66{"\x1B@\x1B" "2\x1B" "C\x42"};

QByteArray bytes(const char* ATexto, int ATamanho) {
  return QByteArray(ATexto, ATamanho);
}

// The ESC/P of one page whose texts Place puts there, 66 lines at 6 lpi.
QByteArray escPDaPagina(const std::function<void(TRDprint&)>& APlace) {
  TRDprint rd;
  EXPECT_TRUE(rd.Abrir());
  APlace(rd);
  return RDprintEscP(rd.Paginas(), rd.Formato());
}

TEST(RDprintTest, PlacesTextsOnTheGridOfThePage) {
  TRDprint rd;
  EXPECT_EQ(MessageOf([&] { rd.ImpF(1, 1, "x"); }), "Nenhum trabalho de impressão aberto");
  ASSERT_TRUE(rd.Abrir());
  EXPECT_FALSE(rd.Abrir());
  EXPECT_EQ(rd.UltimaPagina(), 1);

  rd.ImpF(2, 5, "abc");
  rd.ImpC(1, 40, "ABCD", negrito);                            // 38..41
  rd.ImpC(1, 40, "ABCDE");                                    // 38..42
  rd.ImpC(3, 40, "***  EXIJA CUPOM FISCAL  ***", expandido);  // 28 double: 56 columns
  rd.ImpC(3, 4, "0123456789");                                // would start left of 1
  rd.impDir(1, 80, "Pagina: 2");
  rd.impDir(4, 136, "Hora", comp17 | negrito);                // condensed columns 133..136
  rd.impDir(4, 3, "longo");
  rd.ImpF(5, 1, "");                                          // nothing to place
  rd.Novapagina();
  rd.ImpF(1, 1, "segunda", comp12);
  EXPECT_EQ(rd.UltimaPagina(), 2);

  const std::vector<TRDprintTexto> primeira{
      {2, 5, 12, "abc", {}},
      {1, 38, 12, "ABCD", negrito},
      {1, 38, 12, "ABCDE", {}},
      {3, 12, 12, "***  EXIJA CUPOM FISCAL  ***", expandido},
      {3, 1, 12, "0123456789", {}},
      {1, 72, 12, "Pagina: 2", {}},
      {4, 133, 7, "Hora", comp17 | negrito},
      {4, 1, 12, "longo", {}},
  };
  ASSERT_EQ(rd.Paginas().size(), 2u);
  EXPECT_EQ(rd.Paginas()[0].Textos, primeira);
  EXPECT_EQ(rd.Paginas()[1].Textos, (std::vector<TRDprintTexto>{{1, 1, 12, "segunda", comp12}}));
  // The condensed text ends at the right edge of 136 condensed columns.
  EXPECT_EQ(rd.Paginas()[0].Textos[6].Fim(), 136 * 7);

  EXPECT_EQ(MessageOf([&] { rd.ImpF(0, 1, "x"); }), "Posição de impressão inválida: linha 0, coluna 1");
  EXPECT_EQ(MessageOf([&] { rd.ImpF(1, 0, "x"); }), "Posição de impressão inválida: linha 1, coluna 0");
}

TEST(RDprintTest, CharacterWidthOfEachStyle) {
  const struct {
    TRDprintEstilos estilo;
    int largura;
  } casos[] = {{{}, 12},         {negrito, 12},           {comp12, 10},
               {comp17, 7},      {comp12 | comp17, 7},    {expandido, 24},
               {expandido | comp12, 20}, {expandido | comp17 | negrito, 14}};
  for (const auto& c : casos)
    EXPECT_EQ(RDprintLarguraCaractere(c.estilo), c.largura) << c.estilo.toInt();
}

TEST(RDprintTest, EncodesTheJobStartAndTheFormFeeds) {
  TRDprintFormato formato;
  EXPECT_EQ(RDprintEscP({TRDprintPagina{}}, formato), Inicio66 + "\x0C");

  formato.LPP = TTamanhoQteLPP::Oito;
  formato.Linhas = 24;
  EXPECT_EQ(RDprintEscP({}, formato), QByteArray("\x1B@\x1B" "0\x1B" "C\x18"));
  formato.ResetPersonalizado = true;
  EXPECT_EQ(RDprintEscP({}, formato), QByteArray("\x1B" "0\x1B" "C\x18"));
  formato.Reset = "\x1B@\x1Bt\x01";
  EXPECT_EQ(RDprintEscP({}, formato), QByteArray("\x1B@\x1Bt\x01\x1B" "0\x1B" "C\x18"));

  for (const int linhas : {0, 128})
    EXPECT_EQ(MessageOf([&] {
                TRDprintFormato f;
                f.Linhas = linhas;
                RDprintEscP({}, f);
              }),
              QStringLiteral("Tamanho de página inválido: %1 linhas").arg(linhas));

  // Lines go down with CR LF; each page ends with CR FF, the last one too.
  const QByteArray duas = escPDaPagina([](TRDprint& rd) {
    rd.ImpF(1, 3, "AB");
    rd.ImpF(3, 1, "X");
    rd.Novapagina();
    rd.ImpF(2, 1, "Y");
  });
  EXPECT_EQ(duas, Inicio66 + "  AB\r\n\r\nX\r\x0C" + "\r\nY\r\x0C");
}

TEST(RDprintTest, EncodesEachStyleOnAndOff) {
  const struct {
    const char* caso;
    std::function<void(TRDprint&)> place;
    QByteArray pagina;
  } casos[] = {
      {"bold", [](TRDprint& rd) { rd.ImpF(1, 1, "a", negrito); rd.ImpF(2, 1, "b"); },
       "\x1B" "Ea\r\n\x1B" "Fb\r\x0C"},
      {"double width", [](TRDprint& rd) { rd.ImpF(1, 1, "a", expandido); rd.ImpF(2, 1, "b"); },
       bytes("\x1BW\x01" "a\r\n\x1BW\x00" "b\r\x0C", 12)},
      {"elite", [](TRDprint& rd) { rd.ImpF(1, 1, "a", comp12); rd.ImpF(2, 1, "b"); },
       "\x1BMa\r\n\x1BPb\r\x0C"},
      {"condensed", [](TRDprint& rd) { rd.ImpF(1, 1, "a", comp17); rd.ImpF(2, 1, "b"); },
       "\x0F" "a\r\n\x12" "b\r\x0C"},
      {"elite to condensed and back", [](TRDprint& rd) {
         rd.ImpF(1, 1, "a", comp12); rd.ImpF(2, 1, "b", comp17); rd.ImpF(3, 1, "c", comp12); },
       "\x1BMa\r\n\x1BP\x0F" "b\r\n\x12\x1BMc\x1BP\r\x0C"},
      {"all at once, back to plain before the form feed",
       [](TRDprint& rd) { rd.ImpF(1, 1, "a", negrito | expandido | comp17); },
       bytes("\x1B" "E\x1BW\x01\x0F" "a\x1B" "F\x1BW\x00\x12\r\x0C", 15)},
  };
  for (const auto& c : casos)
    EXPECT_EQ(escPDaPagina(c.place), Inicio66 + c.pagina) << c.caso;
}

TEST(RDprintTest, ReachesColumnsWithBlanksOfTheRightPitch) {
  const struct {
    const char* caso;
    std::function<void(TRDprint&)> place;
    QByteArray pagina;
  } casos[] = {
      // Plain texts: blanks from where the text before ended, in any order.
      {"plain", [](TRDprint& rd) { rd.ImpF(1, 5, "c"); rd.ImpF(1, 1, "ab"); },
       "ab  c\r\x0C"},
      // Bold stays on through the blanks between two bold texts.
      {"bold", [](TRDprint& rd) { rd.ImpF(1, 1, "A", negrito); rd.ImpF(1, 4, "B", negrito); },
       "\x1B" "EA  B\x1B" "F\r\x0C"},
      // 3 condensed characters end off the base grid: back to the margin.
      {"after condensed", [](TRDprint& rd) { rd.ImpF(1, 1, "abc", comp17); rd.ImpF(1, 5, "d"); },
       "\x0F" "abc\r\x12    d\r\x0C"},
      // Column 45 of the base grid is 4.4 inches in, whatever the style.
      {"condensed at a base column", [](TRDprint& rd) { rd.ImpF(1, 3, "x", comp17); },
       "  \x0Fx\x12\r\x0C"},
      // Right-aligned condensed text: condensed blanks from the margin.
      {"right-aligned condensed", [](TRDprint& rd) { rd.impDir(1, 10, "xyz", comp17); },
       "\x0F       xyz\x12\r\x0C"},
      // Overprinting: a text that starts left of the head returns to the margin.
      {"overprint", [](TRDprint& rd) { rd.ImpF(1, 1, "abc"); rd.ImpF(1, 2, "_"); },
       "abc\r _\r\x0C"},
      // Double-width text: each character takes two base columns.
      {"after double width", [](TRDprint& rd) { rd.ImpF(1, 1, "ab", expandido); rd.ImpF(1, 6, "c"); },
       bytes("\x1BW\x01" "ab\x1BW\x00" " c\r\x0C", 12)},
  };
  for (const auto& c : casos)
    EXPECT_EQ(escPDaPagina(c.place), Inicio66 + c.pagina) << c.caso;
}

TEST(RDprintTest, TextsGoInTheCodePageAndCarryNoControlBytes) {
  EXPECT_EQ(escPDaPagina([](TRDprint& rd) { rd.ImpF(1, 1, "ÇÃO"); }),
            Inicio66 + bytes("\x80\xC7O\r\x0C", 5));
  // An escape or a line break inside a text is printed as a blank (so the
  // "@" after the escape is a plain character) and moves nothing: the next
  // text still lands at its column.
  EXPECT_EQ(escPDaPagina([](TRDprint& rd) {
              rd.ImpF(1, 1, QStringLiteral("a\x1B@\r\nb"));
              rd.ImpF(1, 8, "c");
            }),
            Inicio66 + "a @  b c\r\x0C");
  // A character outside the code page prints as one "?", also when it takes
  // two UTF-16 units; the head is where the printer's is.
  EXPECT_EQ(escPDaPagina([](TRDprint& rd) {
              rd.ImpF(1, 1, QStringLiteral("a\U0001F600b"));
              rd.ImpF(1, 5, "c");
            }),
            Inicio66 + "a?b c\r\x0C");
  TRDprint rd;
  rd.PaginaCodigo = 437;
  ASSERT_TRUE(rd.Abrir());
  rd.ImpF(1, 1, "é");
  EXPECT_EQ(RDprintEscP(rd.Paginas(), rd.Formato()), Inicio66 + bytes("\x82\r\x0C", 3));
}

TEST(RDprintTest, PreviewPictureFollowsGridZoomAndOptions) {
  TRDprintPagina pagina;
  pagina.Textos.push_back({1, 1, 12, "MMMM", negrito});
  TRDprintFormato formato;
  TRDprintOpcoesPreview opcoes;
  QImage imagem = RDprintImagemPagina(pagina, formato, 80, opcoes, 100);
  EXPECT_EQ(imagem.size(), QSize(960, 66 * 20));
  // Ink in the cells of the text, none in the empty line below.
  const auto tinta = [&](const QImage& AImagem, QRect ARegiao) {
    int escuros = 0;
    for (int y = ARegiao.top(); y <= ARegiao.bottom(); ++y)
      for (int x = ARegiao.left(); x <= ARegiao.right(); ++x)
        escuros += qGray(AImagem.pixel(x, y)) < 128 ? 1 : 0;
    return escuros;
  };
  EXPECT_GT(tinta(imagem, QRect(0, 0, 48, 20)), 20);
  EXPECT_EQ(tinta(imagem, QRect(48, 0, 100, 60)), 0);

  formato.LPP = TTamanhoQteLPP::Oito;
  formato.Linhas = 24;
  opcoes.Remalina = true;
  opcoes.PaginaZebrada = true;
  imagem = RDprintImagemPagina(pagina, formato, 85, opcoes, 200);
  EXPECT_EQ(imagem.size(), QSize((85 * 12 + 120) * 2, 24 * 15 * 2));
  // Line 3 is shaded, line 2 is not; the left strip is outside the form.
  EXPECT_NE(imagem.pixel(400, 2 * 15 * 2 + 5), imagem.pixel(400, 15 * 2 + 5));
  EXPECT_EQ(imagem.pixel(400, 15 * 2 + 5), QColor(Qt::white).rgb());
}

// One private print server for the whole program (the print library keeps
// the first server it talks to), with one queue that is not the default:
// the user has no default destination.
class RDprintJobTest : public ::testing::Test {
protected:
  static constexpr char Fila[] = "matricial";
  static void SetUpTestSuite() { FCups = new PrivateCupsServer({{QString::fromLatin1(Fila), false, true}}); }
  static void TearDownTestSuite() {
    delete FCups;
    FCups = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(FCups->Pronto()) << FCups->Log().toStdString(); }

  // A job of two pages with a preview captioned "Prévia".
  static void preencher(TRDprint& ARd) {
    ARd.NomeImpressora = QString::fromLatin1(Fila);
    ARd.OpcoesPreview.Preview = true;
    ARd.OpcoesPreview.CaptionPreview = QStringLiteral("Prévia");
    ARd.TitulodoRelatorio = QStringLiteral("Pedido 12");
    ASSERT_TRUE(ARd.Abrir());
    ARd.ImpF(1, 1, "PRIMEIRA", negrito);
    ARd.Novapagina();
    ARd.impDir(2, 80, "SEGUNDA ÇÃO");
  }

  static PrivateCupsServer* FCups;
};
PrivateCupsServer* RDprintJobTest::FCups = nullptr;

TEST_F(RDprintJobTest, PrintedFromThePreviewTheRawQueueGetsTheBytes) {
  const QStringList antes = FCups->Trabalhos();
  TRDprint rd;
  preencher(rd);
  int paginas = 0;
  const auto answer = WhenModal([&](QWidget* AModal) {
    auto* preview = qobject_cast<TRDprintPreview*>(AModal);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->windowTitle(), "Prévia");
    paginas = static_cast<int>(preview->Paginas().size());
    EXPECT_FALSE(preview->Imagem().isNull());
    ButtonWithText(AModal, ">")->click();
    EXPECT_EQ(preview->Pagina(), 1);
    ButtonWithText(AModal, "Imprimir")->click();
  });
  EXPECT_TRUE(rd.Fechar());
  EXPECT_FALSE(rd.Aberto());
  EXPECT_EQ(paginas, 2);

  const int id = FCups->NovoTrabalho(antes);
  ASSERT_GT(id, 0);
  EXPECT_EQ(FCups->BytesDoTrabalho(id),
            Inicio66 + "\x1B" "EPRIMEIRA\x1B" "F\r\x0C" + "\r\n" + QByteArray(69, ' ') +
                bytes("SEGUNDA \x80\xC7O\r\x0C", 13));
  EXPECT_EQ(FCups->TituloDoTrabalho(id), "Pedido 12");
}

TEST_F(RDprintJobTest, ClosedPreviewPrintsNothingAlsoFromAnotherThread) {
  const QStringList antes = FCups->Trabalhos();
  TRDprint rd;
  preencher(rd);
  bool naTela = false;
  const auto answer = WhenModal([&](QWidget* AModal) {
    naTela = QThread::currentThread() == qApp->thread();
    ButtonWithText(AModal, "Fechar")->click();
  });
  bool impresso = true;
  RunOnOtherThread([&] { impresso = rd.Fechar(); });
  EXPECT_TRUE(naTela);
  EXPECT_FALSE(impresso);
  EXPECT_FALSE(rd.Aberto());
  // The pages stay for the caller; the next Abrir starts afresh.
  EXPECT_EQ(rd.Paginas().size(), 2u);
  ASSERT_TRUE(rd.Abrir());
  EXPECT_EQ(rd.Paginas().size(), 1u);
  EXPECT_TRUE(rd.Paginas()[0].Textos.empty());
  EXPECT_EQ(FCups->TrabalhosNovos(antes), QStringList());
}

TEST_F(RDprintJobTest, WithoutPreviewPrintsAtOnceAndWithoutQueueRaises) {
  const QStringList antes = FCups->Trabalhos();
  TRDprint rd;
  rd.NomeImpressora = QString::fromLatin1(Fila);
  ASSERT_TRUE(rd.Abrir());
  rd.ImpF(1, 1, "x");
  EXPECT_TRUE(rd.Fechar());
  const QStringList impresso = FCups->TrabalhosNovos(antes);
  ASSERT_EQ(impresso.size(), 1);
  EXPECT_FALSE(rd.Fechar()); // no job open

  // The server has no default destination here.
  TRDprint semFila;
  ASSERT_TRUE(semFila.Abrir());
  semFila.ImpF(1, 1, "x");
  EXPECT_EQ(MessageOf([&] { semFila.Fechar(); }), "Nenhuma impressora definida para a impressão");
  EXPECT_FALSE(semFila.Aberto());
  semFila.NomeImpressora = "inexistente";
  ASSERT_TRUE(semFila.Abrir());
  semFila.ImpF(1, 1, "x");
  EXPECT_EQ(MessageOf([&] { semFila.Fechar(); }), "Impressora não encontrada [inexistente]");
  EXPECT_EQ(FCups->TrabalhosNovos(antes), impresso);
}

} // namespace
