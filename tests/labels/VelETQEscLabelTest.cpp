// The ESC label writer: its own media, size, resolution and speed commands
// in the start block, the colour command in every field, its code-page
// numbers, PNG downloads of any bit depth, and what it keeps of ZPL II.
#include "VelETQEscLabel.h"

#include "VelLabelWriterTestSupport.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using O = TVelETQOrientacao;

// Fixture shared by the ESC label tests: one label component and one writer bound to it, with the
// writer's unit switched to dots before each test.
class EscLabelTest : public ::testing::Test {
protected:
  // The label component the writer belongs to.
  TVelETQ etq;
  // The writer gets the address of etq, so etq must be declared first and outlive it.
  TVelETQEscLabel w{&etq};

  // With dots as the unit, positions reach the output unchanged. For example, vertical 10 and
  // horizontal 20 come out as ^FO20,10, horizontal first.
  void SetUp() override { w.SetUnidade(TVelETQUnidade::etqDots); }

  // Wraps the file bytes in a read-only buffer and passes true as the third argument. Nome is in
  // and out: the writer rewrites it to the stored name.
  QByteArray carregar(const QByteArray& Arquivo, QString& Nome, const QString& Tipo) {
    QBuffer buffer;
    buffer.setData(Arquivo);
    buffer.open(QIODevice::ReadOnly);
    // The buffer is left three bytes in, yet the expected downloads hold the whole file, so the
    // writer must read the image from its first byte.
    buffer.seek(3);
    return w.ComandoCarregarImagem(buffer, Nome, true, Tipo);
  }
};

// Colour command for the default colours: front black (0,0,0) at opacity 255, background white
// (255,255,255) at opacity 0.
const char* const CorPadrao = "^F(C0,0,0,255,D,255,255,255,0,D";

TEST_F(EscLabelTest, IsAWriterForUpTo99999999Copies) {
  EXPECT_EQ(w.ModeloStr(), QStringLiteral("EscLabel"));
  // With advance 0 the end block holds only the copy count and ^XZ; compare the ^PH that advance
  // 600 adds below.
  EXPECT_EQ(w.ComandosFinalizarEtiqueta(99999999, 0), QByteArray("^PQ99999999\r\n^XZ"));
  // One copy above the limit raises, with the message checked word for word.
  EXPECT_EQ(MessageOf([&] { w.ComandoCopias(100000000); }),
            QStringLiteral("NumCopias deve ser de 1 a 99999999"));
}

TEST_F(EscLabelTest, StartBlockFollowsTheSettings) {
  using P = TVelETQPaginaCodigo;
  // Each case has a name, a setter run on the writer, and the exact start block expected
  // afterwards.
  const std::vector<StartBlockCase<TVelETQEscLabel>> cases = {
      {"defaults", [](TVelETQEscLabel&) {},
       "^XA\r\n^S(CLM,D,W\r\n^MMT\r\n^MCY\r\n^S(CLR,R,200\r\n^S(CLR,P,200\r\n^S(CLR,Z,200\r\n^PON"},
      {"no detection, 300 dpi",
       [](TVelETQEscLabel& e) {
         // No detection turns the W in ^S(CLM,D,W into N. The DPI value is repeated in all three
         // ^S(CLR lines.
         e.SetDeteccaoEtiqueta(TVelETQDeteccaoEtiqueta::mdeNone);
         e.SetDPI(TVelETQDPI::dpi300);
       },
       "^XA\r\n^S(CLM,D,N\r\n^MMT\r\n^MCY\r\n^S(CLR,R,300\r\n^S(CLR,P,300\r\n^S(CLR,Z,300\r\n^PON"},
      {"black mark, 600 dpi, everything",
       [](TVelETQEscLabel& e) {
         // Black mark gives M. Back-feed off puts ~JSO before ^XA. The cutter turns ^MMT into
         // ^MMC. Not clearing memory drops ^MCY. Bottom origin gives ^POI. Speed and code page are
         // appended last.
         e.SetDeteccaoEtiqueta(TVelETQDeteccaoEtiqueta::mdeBlackMark);
         e.SetDPI(TVelETQDPI::dpi600);
         e.SetBackFeed(TVelETQBackFeed::bfOff);
         e.SetGuilhotina(true);
         e.SetLimparMemoria(false);
         e.SetOrigem(TVelETQOrigem::ogBottom);
         e.SetVelocidade(14);
         e.SetPaginaDeCodigo(P::pce850);
       },
       "~JSO\r\n^XA\r\n^S(CLM,D,M\r\n^MMC\r\n^S(CLR,R,600\r\n^S(CLR,P,600\r\n^S(CLR,Z,600\r\n^POI"
       "\r\n^S(CMP,S,14\r\n^CI13"},
      {"temperature is never sent", [](TVelETQEscLabel& e) { e.SetTemperatura(99); },
       "^XA\r\n^S(CLM,D,W\r\n^MMT\r\n^MCY\r\n^S(CLR,R,200\r\n^S(CLR,P,200\r\n^S(CLR,Z,200\r\n^PON"},
      {"speed 1", [](TVelETQEscLabel& e) { e.SetVelocidade(1); },
       "^XA\r\n^S(CLM,D,W\r\n^MMT\r\n^MCY\r\n^S(CLR,R,200\r\n^S(CLR,P,200\r\n^S(CLR,Z,200\r\n^PON"
       "\r\n^S(CMP,S,1"},
      {"code page 1250", [](TVelETQEscLabel& e) { e.SetPaginaDeCodigo(P::pce1250); },
       "^XA\r\n^S(CLM,D,W\r\n^MMT\r\n^MCY\r\n^S(CLR,R,200\r\n^S(CLR,P,200\r\n^S(CLR,Z,200\r\n^PON"
       "\r\n^CI31"},
      {"code page 1252", [](TVelETQEscLabel& e) { e.SetPaginaDeCodigo(P::pce1252); },
       "^XA\r\n^S(CLM,D,W\r\n^MMT\r\n^MCY\r\n^S(CLR,R,200\r\n^S(CLR,P,200\r\n^S(CLR,Z,200\r\n^PON"
       "\r\n^CI27"},
      {"code page 437", [](TVelETQEscLabel& e) { e.SetPaginaDeCodigo(P::pce437); },
       "^XA\r\n^S(CLM,D,W\r\n^MMT\r\n^MCY\r\n^S(CLR,R,200\r\n^S(CLR,P,200\r\n^S(CLR,Z,200\r\n^PON"
       "\r\n^CI0"},
  };
  expectStartBlocks(etq, cases);
}

// A fresh writer, not w, so no dimension has been set yet and the size command is empty.
TEST_F(EscLabelTest, LabelSizeLinesForTheDimensionsThatAreSet) {
  TVelETQEscLabel e(&etq);
  EXPECT_EQ(e.ComandoTamanhoEtiqueta(), QByteArray());
  e.Dimensoes().SetLargura(500);
  e.Dimensoes().SetAltura(300);
  // Width and height are both scaled by four fifths: 500 gives 400 and 300 gives 240. The gap 30
  // gives 24 and the left space 80 gives 64 the same way.
  EXPECT_EQ(e.ComandoTamanhoEtiqueta(), QByteArray("^S(CLS,P,400\r\n^S(CLS,L,240"));
  e.Dimensoes().SetEspacoEntreEtiquetas(30);
  // A left space of 0 sends no G line, so only the gap joins the size lines here.
  e.Dimensoes().SetEspacoEsquerda(0);
  // The size lines sit in the start block between ^MMT and ^MCY.
  EXPECT_EQ(e.ComandosIniciarEtiqueta(),
            QByteArray("^XA\r\n^S(CLM,D,W\r\n^MMT\r\n^S(CLS,P,400\r\n^S(CLS,L,240\r\n^S(CLS,C,24\r\n"
                       "^MCY\r\n^S(CLR,R,200\r\n^S(CLR,P,200\r\n^S(CLR,Z,200\r\n^PON"));
  // Width 0 and height -1 drop the P and L lines, while the gap and left space lines stay.
  e.Dimensoes().SetLargura(0);
  e.Dimensoes().SetAltura(-1);
  e.Dimensoes().SetEspacoEsquerda(80);
  EXPECT_EQ(e.ComandoTamanhoEtiqueta(), QByteArray("^S(CLS,C,24\r\n^S(CLS,G,64"));
}

TEST_F(EscLabelTest, RefusesSpeedAbove14) {
  // Setting the speed raises nothing; the range is checked only when the start block is built.
  w.SetVelocidade(15);
  EXPECT_EQ(MessageOf([&] { w.ComandosIniciarEtiqueta(); }),
            QStringLiteral("Velocidade deve ser de 1 a 14"));
}

TEST_F(EscLabelTest, EveryFieldCarriesTheColour) {
  const QByteArray cor(CorPadrao);
  // Reverse printing adds ^FR before the colour. ^FH lets the caret in the data go out as \5E, and
  // MultH 30 and MultV 20 appear as ^A0N,20,30.
  EXPECT_EQ(w.ComandoImprimirTexto(O::orNormal, QStringLiteral("0"), 30, 20, 10, 20,
                                   QByteArray("A^B"), 0, true),
            "^FO20,10^A0N,20,30^FR" + cor + "^FH\\^FDA\\5EB^FS");
  // Orientation 90 gives R, and only the narrow width 2 reaches ^BY. becSIM sets the Y that prints
  // the text under the bars.
  EXPECT_EQ(w.ComandoImprimirBarras(O::or90, QStringLiteral("3"), 5, 2, 10, 20, QStringLiteral("123"),
                                    50, TVelETQBarraExibeCodigo::becSIM),
            "^FO20,10" + cor + "^BY2,,50^B3R,N,50,Y,N^FD123^FS");
  EXPECT_EQ(w.ComandoImprimirQRCode(10, 20, QStringLiteral("x"), 4, 1, 2),
            "^FO20,10" + cor + "^BQN,2,4,^FDMA,x^FS");
  EXPECT_EQ(w.ComandoImprimirLinha(10, 20, 100, 3), "^FO20,10" + cor + "^GB100,3,3,B,0^FS");
  // The box thickness comes from the sixth argument (5), not the fifth (2), and 3 ends the ^GB
  // command.
  EXPECT_EQ(w.ComandoImprimirCaixa(10, 20, 100, 50, 2, 5, 3),
            "^FO20,10" + cor + "^GB100,50,5,B,3^FS^FS");
  // A stored image is no field of colour.
  EXPECT_EQ(w.ComandoImprimirImagem(1, 10, 20, QStringLiteral("logo")),
            QByteArray("^FO20,10^XGR:LOGO.GRF,1,1^FS"));
}

TEST_F(EscLabelTest, ColourCommandFollowsTheColours) {
  w.CorFrente().SetColor(0x00336699); // red 0x99, green 0x66, blue 0x33
  w.CorFrente().SetOpacidade(128);
  w.CorFundo().SetR(1);
  w.CorFundo().SetG(2);
  w.CorFundo().SetB(3);
  w.CorFundo().SetOpacidade(64);
  EXPECT_EQ(w.ComandoCor(), QByteArray("^F(C153,102,51,128,D,1,2,3,64,D"));
}

// PNG files of depth 1 and 8 must produce the same download shape.
TEST_F(EscLabelTest, StoresPngOfAnyDepthAsItIs) {
  for (const quint8 profundidade : {1, 8}) {
    SCOPED_TRACE(profundidade);
    const QByteArray png = makePng(profundidade, 300);
    w.SetLimparMemoria(false); // PNG images always go to R:
    QString nome = QStringLiteral("Logo Colorido.png");
    // The erase of the same name comes first. The download carries format P, the byte count 300
    // and the file bytes untouched.
    EXPECT_EQ(carregar(png, nome, QString()),
              "^IDR:LOGOCOLO.PNG^FS~DYR:LOGOCOLO.PNG,B,P,300,0," + png);
    // The name is upper-cased, its space dropped, cut to eight letters and given the .PNG suffix.
    EXPECT_EQ(nome, QStringLiteral("LOGOCOLO.PNG"));
  }
  QString nome = QStringLiteral("foto");
  // PCX bytes typed .png are refused, but the name has already been rewritten to FOTO.PNG by then.
  EXPECT_EQ(MessageOf([&] { carregar(makePcx(), nome, QStringLiteral(".png")); }),
            QStringLiteral("Imagem não é PNG"));
  EXPECT_EQ(nome, QStringLiteral("FOTO.PNG"));
}

TEST_F(EscLabelTest, OtherImagesGoThroughZplII) {
  const QByteArray bmp = makeBmp(10, {QByteArray("\xF0\x40", 2), QByteArray("\x0F\xC0", 2)});
  QString nome = QStringLiteral("logo");
  // A 10-pixel row needs 2 bytes, so two rows give a GRF of 4 bytes in total and 2 per row.
  EXPECT_EQ(carregar(bmp, nome, QStringLiteral(".bmp")),
            QByteArray("^IDR:LOGO.GRF^FS~DGR:LOGO.GRF,4,2,0F80F000"));
  EXPECT_EQ(nome, QStringLiteral("LOGO.GRF"));

  const QByteArray pcx = makePcx();
  nome = QStringLiteral("marca.pcx");
  // A PCX goes to ~DY with format X and its own byte count, unconverted.
  EXPECT_EQ(carregar(pcx, nome, QString()),
            "^IDR:MARCA.PCX^FS~DYR:MARCA.PCX,B,X," + QByteArray::number(pcx.size()) + ",0," + pcx);

  nome = QStringLiteral("foto.jpg");
  // The .jpg name alone picks the refusal, whatever the bytes are.
  EXPECT_EQ(MessageOf([&] { carregar(pcx, nome, QString()); }),
            QStringLiteral("Formato de Imagem deve ser: PNG, BMP, GRF ou PCX e Monocromática"));
}

TEST_F(EscLabelTest, RfidCommandsAreEmptyAndRaiseNothing) {
  EXPECT_EQ(w.ComandoGravaRFIDHexaDecimal(QStringLiteral("0A1B")), QByteArray());
  EXPECT_EQ(w.ComandoGravaRFIDASCII(QStringLiteral("LOTE")), QByteArray());
}

TEST_F(EscLabelTest, KeepsZplIIEndBlockLineEndAndErases) {
  // A non-zero advance adds ^PH after ^XZ. Lone line feeds become CR LF, and erasing "*" becomes
  // R:*.* wrapped in its own ^XA and ^XZ.
  EXPECT_EQ(w.ComandosFinalizarEtiqueta(1, 600), QByteArray("^PQ1\r\n^XZ\r\n^PH"));
  EXPECT_EQ(w.TratarComandoAntesDeEnviar("^XA\n^XZ"), QByteArray("^XA\r\n^XZ"));
  EXPECT_EQ(w.ComandoApagarImagem(QStringLiteral("*")), QStringLiteral("^XA^IDR:*.*^FS^XZ"));
}

} // namespace
