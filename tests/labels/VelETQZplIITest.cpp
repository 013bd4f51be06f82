// The ZPL II writer: the start and end blocks with their settings, texts in
// every rotation and font, barcodes of every kind, QR codes, lines, boxes,
// stored images, image downloads and erases, the field data escaping and the
// job's line end, byte for byte; then whole labels rendered by an outside ZPL
// renderer (zpl-renderer-js) and read back by zbar.
#include "VelETQZplII.h"

#include "VelLabelWriterTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <qrencode.h>
#include <zbar.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

using O = TVelETQOrientacao;
using Exibe = TVelETQBarraExibeCodigo;
using B = TVelTipoCodBarra;

// The writer is created directly on a component, without going through SetModelo, so its commands
// can be called and checked one at a time.
class ZplIITest : public ::testing::Test {
protected:
  // The label component the writer belongs to.
  TVelETQ etq;
  TVelETQZplII w{&etq};

  // With dots as the unit, positions reach the commands unconverted, which keeps the expected
  // strings readable.
  void SetUp() override { w.SetUnidade(TVelETQUnidade::etqDots); }

  // The text helper places its text at vertical 10 and horizontal 20, which appear as "^FO20,10":
  // horizontal comes first in the field origin.
  QByteArray texto(const QString& Texto, const QString& Fonte = QStringLiteral("0"),
                   O Orientacao = O::orNormal, int MultH = 30, int MultV = 20, bool Reverso = false) {
    return w.ComandoImprimirTexto(Orientacao, Fonte, MultH, MultV, 10, 20, TextToCodePage(Texto, CP_ACP), 0,
                                  Reverso);
  }

  // The buffer is left at offset 5 on purpose. The expected downloads hold the whole file, which
  // shows the writer reads the image from its start, not from the current position.
  QByteArray carregar(const QByteArray& Arquivo, QString& Nome, const QString& Tipo) {
    QBuffer buffer;
    buffer.setData(Arquivo);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(5);
    return w.ComandoCarregarImagem(buffer, Nome, false, Tipo);
  }
};

// A 10 x 2 bitmap: top row F0 40, bottom row 0F C0 (colour index 1 white).
// Inverted into the raster, with the six padding bits of each row cleared:
// 0F 80, then F0 00.
const QByteArray DezPorDois = makeBmp(10, {QByteArray("\xF0\x40", 2), QByteArray("\x0F\xC0", 2)});

// A writer reports ZPLII and tenths of a millimetre on its own; the fixture switches its shared
// writer to dots.
TEST_F(ZplIITest, IsAWriterForUpTo999Copies) {
  TVelETQZplII novo(&etq);
  EXPECT_EQ(novo.ModeloStr(), QStringLiteral("ZPLII"));
  EXPECT_EQ(novo.Unidade(), TVelETQUnidade::etqDecimoDeMilimetros);
  EXPECT_EQ(w.ComandoCopias(999), QByteArray("^PQ999"));
  // Both 0 and 1000 are refused with the same range message.
  for (const int copias : {0, 1000})
    EXPECT_EQ(MessageOf([&] { w.ComandoCopias(copias); }),
              QStringLiteral("NumCopias deve ser de 1 a 999"));
}

TEST_F(ZplIITest, StartBlockFollowsTheSettings) {
  using P = TVelETQPaginaCodigo;
  // The default start block: print mode T, memory clearing Y, temperature 10 and origin N, with no
  // speed or code page line.
  const char* const padrao = "^XA\r\n^MMT\r\n^MCY\r\n~SD10\r\n^PON";
  // Each setting changes one part of the block: back-feed adds a line before ^XA, the cutter turns
  // ^MMT into ^MMC, turning off memory clearing drops ^MCY, and a speed above 0 or a code page
  // adds a line at the end. Several code pages share one ^CI value.
  const std::vector<StartBlockCase<TVelETQZplII>> cases = {
      {"defaults", [](TVelETQZplII&) {}, padrao},
      {"back-feed on", [](TVelETQZplII& e) { e.SetBackFeed(TVelETQBackFeed::bfOn); },
       "~JSA\r\n^XA\r\n^MMT\r\n^MCY\r\n~SD10\r\n^PON"},
      {"back-feed off", [](TVelETQZplII& e) { e.SetBackFeed(TVelETQBackFeed::bfOff); },
       "~JSO\r\n^XA\r\n^MMT\r\n^MCY\r\n~SD10\r\n^PON"},
      {"cutter", [](TVelETQZplII& e) { e.SetGuilhotina(true); },
       "^XA\r\n^MMC\r\n^MCY\r\n~SD10\r\n^PON"},
      {"no memory clearing", [](TVelETQZplII& e) { e.SetLimparMemoria(false); },
       "^XA\r\n^MMT\r\n~SD10\r\n^PON"},
      {"temperature 0", [](TVelETQZplII& e) { e.SetTemperatura(0); },
       "^XA\r\n^MMT\r\n^MCY\r\n~SD00\r\n^PON"},
      {"temperature 30", [](TVelETQZplII& e) { e.SetTemperatura(30); },
       "^XA\r\n^MMT\r\n^MCY\r\n~SD30\r\n^PON"},
      {"origin bottom", [](TVelETQZplII& e) { e.SetOrigem(TVelETQOrigem::ogBottom); },
       "^XA\r\n^MMT\r\n^MCY\r\n~SD10\r\n^POI"},
      {"origin top", [](TVelETQZplII& e) { e.SetOrigem(TVelETQOrigem::ogTop); }, padrao},
      {"speed 0", [](TVelETQZplII& e) { e.SetVelocidade(0); }, padrao},
      {"speed 1 is sent as 2", [](TVelETQZplII& e) { e.SetVelocidade(1); },
       "^XA\r\n^MMT\r\n^MCY\r\n~SD10\r\n^PON\r\n^PR2"},
      {"speed 12", [](TVelETQZplII& e) { e.SetVelocidade(12); },
       "^XA\r\n^MMT\r\n^MCY\r\n~SD10\r\n^PON\r\n^PR12"},
      {"code page 437", [](TVelETQZplII& e) { e.SetPaginaDeCodigo(P::pce437); },
       "^XA\r\n^MMT\r\n^MCY\r\n~SD10\r\n^PON\r\n^CI0"},
      {"code page 850", [](TVelETQZplII& e) { e.SetPaginaDeCodigo(P::pce850); },
       "^XA\r\n^MMT\r\n^MCY\r\n~SD10\r\n^PON\r\n^CI13"},
      {"code page 852", [](TVelETQZplII& e) { e.SetPaginaDeCodigo(P::pce852); },
       "^XA\r\n^MMT\r\n^MCY\r\n~SD10\r\n^PON\r\n^CI13"},
      {"code page 860", [](TVelETQZplII& e) { e.SetPaginaDeCodigo(P::pce860); },
       "^XA\r\n^MMT\r\n^MCY\r\n~SD10\r\n^PON\r\n^CI13"},
      {"code page 1250", [](TVelETQZplII& e) { e.SetPaginaDeCodigo(P::pce1250); },
       "^XA\r\n^MMT\r\n^MCY\r\n~SD10\r\n^PON\r\n^CI27"},
      {"code page 1252", [](TVelETQZplII& e) { e.SetPaginaDeCodigo(P::pce1252); },
       "^XA\r\n^MMT\r\n^MCY\r\n~SD10\r\n^PON\r\n^CI27"},
      {"settings without a command",
       [](TVelETQZplII& e) {
         // These settings have no start-block command, so the block stays at padrao.
         e.SetDPI(TVelETQDPI::dpi600);
         e.SetDeteccaoEtiqueta(TVelETQDeteccaoEtiqueta::mdeBlackMark);
         e.Dimensoes().SetLargura(800);
         e.CorFrente().SetColor(0xFF);
       },
       padrao},
  };
  expectStartBlocks(etq, cases);
}

TEST_F(ZplIITest, StartBlockRefusesTemperatureAndSpeedOutOfRange) {
  for (const int temperatura : {-1, 31}) {
    // -1 and 31 fall just outside the 0 to 30 range.
    w.SetTemperatura(temperatura);
    EXPECT_EQ(MessageOf([&] { w.ComandosIniciarEtiqueta(); }),
              QStringLiteral("Temperatura deve ser de 0 a 30"));
  }
  w.SetTemperatura(10);
  // 13 is refused; the message ends with a space, as the writer builds it. Speed 1 is accepted and
  // sent as 2, as the start-block table shows.
  w.SetVelocidade(13);
  EXPECT_EQ(MessageOf([&] { w.ComandosIniciarEtiqueta(); }),
            QStringLiteral("Velocidade deve ser de 2 a 12 "));
}

TEST_F(ZplIITest, EndBlockAsksForTheTearOffPositionOnlyWithAnAdvance) {
  EXPECT_EQ(w.ComandosFinalizarEtiqueta(1, 0), QByteArray("^PQ1\r\n^XZ"));
  // 0 copies is sent as 1, and a negative advance asks for no tear-off position.
  EXPECT_EQ(w.ComandosFinalizarEtiqueta(0, -5), QByteArray("^PQ1\r\n^XZ"));
  EXPECT_EQ(w.ComandosFinalizarEtiqueta(2, 600), QByteArray("^PQ2\r\n^XZ\r\n^PH"));
  w.SetAvanco(100);
  // The writer's own advance setting also adds ^PH when the argument is 0.
  EXPECT_EQ(w.ComandosFinalizarEtiqueta(1, 0), QByteArray("^PQ1\r\n^XZ\r\n^PH"));
  EXPECT_EQ(MessageOf([&] { w.ComandosFinalizarEtiqueta(1000, 0); }),
            QStringLiteral("NumCopias deve ser de 1 a 999"));
}

TEST_F(ZplIITest, JobLineEndIsCarriageReturnLineFeed) {
  // A lone LF and a lone CR each become CRLF, while an existing CRLF is kept as it is rather than
  // doubled.
  EXPECT_EQ(w.TratarComandoAntesDeEnviar("^XA\n^FO1,1\r^XZ\r\n"),
            QByteArray("^XA\r\n^FO1,1\r\n^XZ\r\n"));
}

TEST_F(ZplIITest, TextsInEveryRotationAndFont) {
  struct Case {
    const char* name;
    O orientacao;
    const char* fonte;
    int multH, multV;
    bool reverso;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"normal", O::orNormal, "0", 30, 20, false, "^FO20,10^A0N,20,30^FDABC^FS"},
      {"270", O::or270, "0", 30, 20, false, "^FO20,10^A0B,20,30^FDABC^FS"},
      {"180", O::or180, "0", 30, 20, false, "^FO20,10^A0I,20,30^FDABC^FS"},
      {"90", O::or90, "0", 30, 20, false, "^FO20,10^A0R,20,30^FDABC^FS"},
      {"font 9", O::orNormal, "9", 30, 20, false, "^FO20,10^A9N,20,30^FDABC^FS"},
      {"font A", O::orNormal, "A", 30, 20, false, "^FO20,10^AAN,20,30^FDABC^FS"},
      {"font Z", O::orNormal, "Z", 30, 20, false, "^FO20,10^AZN,20,30^FDABC^FS"},
      {"empty font is A", O::orNormal, "", 30, 20, false, "^FO20,10^AAN,20,30^FDABC^FS"},
      {"first character of the font", O::orNormal, "D2", 30, 20, false,
       "^FO20,10^ADN,20,30^FDABC^FS"},
      {"small multipliers are 1", O::orNormal, "0", 1, -7, false, "^FO20,10^A0N,1,1^FDABC^FS"},
      {"largest multipliers", O::orNormal, "0", 32000, 32000, false,
       "^FO20,10^A0N,32000,32000^FDABC^FS"},
      {"reverse", O::orNormal, "0", 30, 20, true, "^FO20,10^A0N,20,30^FR^FDABC^FS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(texto(QStringLiteral("ABC"), QString::fromLatin1(c.fonte), c.orientacao, c.multH,
                    c.multV, c.reverso),
              QByteArray(c.expected));
  }
}

TEST_F(ZplIITest, TextRefusesFontsMultipliersAndLength) {
  struct Case {
    const char* name;
    std::function<QByteArray()> action;
    const char* message;
  };
  // The checks run in a fixed order, shown by cases that break two rules at once: length and
  // multipliers are checked before the font ("a" passes unnoticed), and the vertical multiplier
  // before the horizontal one. The vertical 5 in the horizontal case is accepted.
  const std::vector<Case> cases = {
      {"lower-case font", [&] { return texto(QStringLiteral("x"), QStringLiteral("a")); },
       "Fonte deve \"0\" a \"9\" e \"A\" a \"Z\""},
      {"symbol font", [&] { return texto(QStringLiteral("x"), QStringLiteral("^")); },
       "Fonte deve \"0\" a \"9\" e \"A\" a \"Z\""},
      {"vertical multiplier",
       [&] { return texto(QStringLiteral("x"), QStringLiteral("0"), O::orNormal, 32001, 32001); },
       "Multiplicador Vertical deve estar entre 10 e 32000"},
      {"horizontal multiplier",
       [&] { return texto(QStringLiteral("x"), QStringLiteral("a"), O::orNormal, 32001, 5); },
       "Multiplicador Horizontal deve estar entre 10 e 32000"},
      {"256 characters", [&] { return texto(QString(256, u'x'), QStringLiteral("a")); },
       "Tamanho máximo para o texto 255 caracteres"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MessageOf([&] { c.action(); }), QString::fromUtf8(c.message));
  }
  // 255 characters are the most a text may have.
  EXPECT_EQ(texto(QString(255, u'x')), "^FO20,10^A0N,20,30^FD" + QByteArray(255, 'x') + "^FS");
}

TEST_F(ZplIITest, PositionsAreCheckedInTheCallersUnitAndSentInDots) {
  w.SetUnidade(TVelETQUnidade::etqDecimoDeMilimetros);
  // The range is checked on the caller's value, 32000, before it is converted; with these settings
  // it is sent as 25575 dots. Vertical is the first argument but goes second in ^FO.
  EXPECT_EQ(w.ComandoCoordenadas(32000, 0), QByteArray("^FO0,25575"));
  // 150 and 45 tenths of a millimetre become 120 and 36 dots.
  EXPECT_EQ(w.ComandoCoordenadas(150, 45), QByteArray("^FO36,120"));
  // When both coordinates are out of range, the vertical one is reported.
  EXPECT_EQ(MessageOf([&] { w.ComandoCoordenadas(32001, 32001); }),
            QStringLiteral("Vertical deve estar entre 0 e 32000"));
  EXPECT_EQ(MessageOf([&] { w.ComandoCoordenadas(-1, 0); }),
            QStringLiteral("Vertical deve estar entre 0 e 32000"));
  EXPECT_EQ(MessageOf([&] { w.ComandoCoordenadas(0, 32001); }),
            QStringLiteral("Horizontal deve estar entre 0 e 32000"));
  // A text command runs the same position check, so a horizontal of -1 raises there as well.
  EXPECT_EQ(MessageOf([&] { w.ComandoImprimirTexto(O::orNormal, QStringLiteral("0"), 1, 1, 0, -1,
                                                   QByteArray("x"), 0, false); }),
            QStringLiteral("Horizontal deve estar entre 0 e 32000"));
}

// Backslash, "^", "~" and bytes outside 20..7F hex become a backslash and
// two hexadecimal digits under "^FH\"; data can never end the field.
TEST_F(ZplIITest, FieldDataEscaping) {
  struct Case {
    const char* name;
    QString dados;
    const char* campo;
  };
  // ^FH is added only when some byte is escaped, so plain and empty data keep a bare ^FD. A 7F
  // byte passes through raw.
  const std::vector<Case> cases = {
      {"plain", QStringLiteral("Velorim 123"), "^FDVelorim 123^FS"},
      {"tilde", QStringLiteral("50~"), "^FH\\^FD50\\7E^FS"},
      {"caret", QStringLiteral("A^B"), "^FH\\^FDA\\5EB^FS"},
      {"backslash", QStringLiteral("C:\\x5E"), "^FH\\^FDC:\\5Cx5E^FS"},
      {"field end in the data", QStringLiteral("a^FS^XZ~JR"), "^FH\\^FDa\\5EFS\\5EXZ\\7EJR^FS"},
      {"Western European byte", QStringLiteral("a\u00e7\u00e3o"), "^FH\\^FDa\\E7\\E3o^FS"},
      {"control bytes", QString::fromLatin1("a\r\nb\t\x7F"), "^FH\\^FDa\\0D\\0Ab\\09\x7F^FS"},
      {"empty", QString(), "^FD^FS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(texto(c.dados), "^FO20,10^A0N,20,30" + QByteArray(c.campo));
  }
}

TEST_F(ZplIITest, BarcodeLetters) {
  const std::vector<std::pair<B, const char*>> letters = {
      {B::barEAN13, "E"},   {B::barEAN8, "8"},  {B::barSTANDARD, "J"}, {B::barINTERLEAVED, "2"},
      {B::barCODE128, "C"}, {B::barCODE39, "3"}, {B::barCODE93, "A"}, {B::barUPCA, "U"},
      {B::barCODABAR, "K"}, {B::barMSI, "M"},    {B::barCODE11, "1"},
  };
  // Each barcode type maps to a single printer letter or digit, as listed in the table above.
  for (const auto& [tipo, letter] : letters) {
    SCOPED_TRACE(letter);
    EXPECT_EQ(w.ConverterTipoBarras(tipo), QString::fromLatin1(letter));
  }
}

TEST_F(ZplIITest, BarcodeFieldsOfEveryKind) {
  struct Case {
    const char* tipo;
    O orientacao;
    Exibe exibe;
    const char* expected;
  };
  // ^BY carries the narrow width and the height; the wide width of 5 does not appear at all.
  // becPadrao gives N, just as becNAO does.
  const std::vector<Case> cases = {
      {"E", O::orNormal, Exibe::becPadrao, "^FO20,10^BY2,,50^BEN,50,N,N^FD123^FS"},
      {"8", O::or270, Exibe::becSIM, "^FO20,10^BY2,,50^B8B,50,Y,N^FD123^FS"},
      {"J", O::or180, Exibe::becNAO, "^FO20,10^BY2,,50^BJI,50,N,N^FD123^FS"},
      {"2", O::or90, Exibe::becSIM, "^FO20,10^BY2,,50^B2R,50,Y,N^FD123^FS"},
      {"C", O::orNormal, Exibe::becSIM, "^FO20,10^BY2,,50^BCN,50,Y,N^FD123^FS"},
      {"A", O::orNormal, Exibe::becSIM, "^FO20,10^BY2,,50^BAN,50,Y,N^FD123^FS"},
      {"U", O::orNormal, Exibe::becSIM, "^FO20,10^BY2,,50^BUN,50,Y,N^FD123^FS"},
      // The check digit comes right after the orientation for these four.
      {"3", O::orNormal, Exibe::becSIM, "^FO20,10^BY2,,50^B3N,N,50,Y,N^FD123^FS"},
      {"K", O::or90, Exibe::becPadrao, "^FO20,10^BY2,,50^BKR,N,50,N,N^FD123^FS"},
      {"M", O::orNormal, Exibe::becSIM, "^FO20,10^BY2,,50^BMN,N,50,Y,N^FD123^FS"},
      {"1", O::orNormal, Exibe::becNAO, "^FO20,10^BY2,,50^B1N,N,50,N,N^FD123^FS"},
      // A printer code of the caller's goes out whole.
      {"Q7", O::orNormal, Exibe::becSIM, "^FO20,10^BY2,,50^BQ7N,50,Y,N^FD123^FS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tipo);
    EXPECT_EQ(w.ComandoImprimirBarras(c.orientacao, QString::fromLatin1(c.tipo), 5, 2, 10, 20,
                                      QStringLiteral("123"), 50, c.exibe),
              QByteArray(c.expected));
  }
}

// In tenths of a millimetre, ^BY keeps the raw height of 60 while the ^BE height is converted to
// 48 dots. The position 80, 45 becomes 64, 36, and the narrow width of 2 stays as it is.
TEST_F(ZplIITest, BarcodeExampleInTenthsOfAMillimetre) {
  w.SetUnidade(TVelETQUnidade::etqDecimoDeMilimetros);
  EXPECT_EQ(w.ComandoImprimirBarras(O::orNormal, w.ConverterTipoBarras(B::barEAN13), 4, 2, 80, 45,
                                    QStringLiteral("789012345678"), 60, Exibe::becPadrao),
            QByteArray("^FO36,64^BY2,,60^BEN,48,N,N^FD789012345678^FS"));
}

TEST_F(ZplIITest, BarcodeRefusesATypeThatIsNotALetterOrDigit) {
  // The first character must be a digit or an upper-case letter; "Q7" above is accepted as a
  // whole.
  for (const char* tipo : {"", "e", "^C", " C"}) {
    SCOPED_TRACE(tipo);
    EXPECT_EQ(MessageOf([&] {
                w.ComandoImprimirBarras(O::orNormal, QString::fromLatin1(tipo), 4, 2, 10, 20,
                                        QStringLiteral("1"), 50, Exibe::becSIM);
              }),
              QStringLiteral("Tipo Cod.Barras deve estar \"0\" a \"9\" ou \"A\" a \"Z\""));
  }
}

TEST_F(ZplIITest, QRCodeFields) {
  struct Case {
    int modulo, erro, tipo;
    QString dados;
    const char* expected;
  };
  // ^BQN takes the type and then the module. Error levels 0 to 3 give the L, M, Q and H prefixes
  // before "A,", and the data after that prefix is escaped like any field.
  const std::vector<Case> cases = {
      {4, 0, 2, QStringLiteral("https://x.y/?a=1&b=2"), "^FO20,10^BQN,2,4,^FDLA,https://x.y/?a=1&b=2^FS"},
      {1, 1, 1, QStringLiteral("x"), "^FO20,10^BQN,1,1,^FDMA,x^FS"},
      {6, 2, 2, QStringLiteral("x"), "^FO20,10^BQN,2,6,^FDQA,x^FS"},
      {10, 3, 2, QStringLiteral("x"), "^FO20,10^BQN,2,10,^FDHA,x^FS"},
      {4, 0, 2, QStringLiteral("a^b~"), "^FO20,10^BQN,2,4,^FH\\^FDLA,a\\5Eb\\7E^FS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(w.ComandoImprimirQRCode(10, 20, c.dados, c.modulo, c.erro, c.tipo), QByteArray(c.expected));
  }
}

TEST_F(ZplIITest, LinesAndBoxes) {
  // The line's thickness is the smaller of width and height, at least 1: 100 by 3 gives 3, 2 by 80
  // gives 2, and 100 by 0 gives 1 while keeping the 0 height.
  EXPECT_EQ(w.ComandoImprimirLinha(10, 20, 100, 3), QByteArray("^FO20,10^GB100,3,3,B,0^FS"));
  EXPECT_EQ(w.ComandoImprimirLinha(10, 20, 2, 80), QByteArray("^FO20,10^GB2,80,2,B,0^FS"));
  EXPECT_EQ(w.ComandoImprimirLinha(10, 20, 100, 0), QByteArray("^FO20,10^GB100,0,1,B,0^FS"));
  // For boxes, the larger of the two thickness arguments is used, at least 1. The rounding is kept
  // from 0 to 8 (12 becomes 8, -3 becomes 0). The doubled ^FS is what the writer emits.
  EXPECT_EQ(w.ComandoImprimirCaixa(10, 20, 100, 50, 2, 5, 3),
            QByteArray("^FO20,10^GB100,50,5,B,3^FS^FS"));
  EXPECT_EQ(w.ComandoImprimirCaixa(10, 20, 100, 50, 4, 1, 12),
            QByteArray("^FO20,10^GB100,50,4,B,8^FS^FS"));
  EXPECT_EQ(w.ComandoImprimirCaixa(10, 20, 100, 50, 0, 0, -3),
            QByteArray("^FO20,10^GB100,50,1,B,0^FS^FS"));

  w.SetUnidade(TVelETQUnidade::etqDecimoDeMilimetros);
  // In tenths, 1000 by 500 becomes 799 by 400 dots, and the thickness max(5, 10) = 10 becomes 8.
  EXPECT_EQ(w.ComandoImprimirCaixa(150, 45, 1000, 500, 5, 10, 2),
            QByteArray("^FO36,120^GB799,400,8,B,2^FS^FS"));
}

TEST_F(ZplIITest, StoredImagesArePrintedFromTheirDrive) {
  // The name is upper-cased and given the .GRF extension when it has none or has .bmp. A
  // multiplier of 0 is sent as 1.
  EXPECT_EQ(w.ComandoImprimirImagem(0, 10, 20, QStringLiteral("logo")),
            QByteArray("^FO20,10^XGR:LOGO.GRF,1,1^FS"));
  EXPECT_EQ(w.ComandoImprimirImagem(2, 10, 20, QStringLiteral("logo.bmp")),
            QByteArray("^FO20,10^XGR:LOGO.GRF,2,2^FS"));
  // Characters other than letters and digits are dropped and the name is cut to eight: "MYLOGO20".
  // The .png extension is kept.
  EXPECT_EQ(w.ComandoImprimirImagem(10, 10, 20, QStringLiteral("my-logo_2024.png")),
            QByteArray("^FO20,10^XGR:MYLOGO20.PNG,10,10^FS"));
  EXPECT_EQ(MessageOf([&] { w.ComandoImprimirImagem(11, 10, 20, QStringLiteral("logo")); }),
            QStringLiteral("Multiplicador Imagem deve ser de 1 a 10"));
  // With memory clearing off, images are read from drive E: instead of R:.
  w.SetLimparMemoria(false);
  EXPECT_EQ(w.ComandoImprimirImagem(1, 10, 20, QStringLiteral("logo.pcx")),
            QByteArray("^FO20,10^XGE:LOGO.PCX,1,1^FS"));
}

TEST_F(ZplIITest, DownloadsABitmapAsAGraphic) {
  for (const auto& [nomeDado, tipo] :
       std::vector<std::pair<const char*, const char*>>{{"logo.bmp", ""},
                                                       {"logo", ".bmp"},
                                                       {"logo", "BMP"},
                                                       {"logo", ""},
                                                       {"logo.grf", ".png"}}) {
    SCOPED_TRACE(std::string(nomeDado) + " " + tipo);
    QString nome = QString::fromLatin1(nomeDado);
    // Every combination of name and type stores LOGO.GRF, even "logo.grf" with type ".png". The
    // download first erases any graphic of that name, then sends 4 bytes in total, 2 per row.
    EXPECT_EQ(carregar(DezPorDois, nome, QString::fromLatin1(tipo)),
              QByteArray("^IDR:LOGO.GRF^FS~DGR:LOGO.GRF,4,2,0F80F000"));
    EXPECT_EQ(nome, QStringLiteral("LOGO.GRF"));
  }
  QBuffer buffer;
  buffer.setData(DezPorDois);
  buffer.open(QIODevice::ReadOnly);
  // Called directly with false, the same bitmap comes out as F07F0FFF rather than the 0F80F000 of
  // the download, with no erase and the name used as given.
  EXPECT_EQ(w.ComandoBMP2GRF(buffer, QStringLiteral("X.GRF"), false),
            QByteArray("~DGR:X.GRF,4,2,F07F0FFF"));
}

TEST_F(ZplIITest, DownloadsPngAsBase64WithItsCrc) {
  const QByteArray png = makePng(1, 1000);
  const QByteArray base64 = png.toBase64();
  QString nome = QStringLiteral("Logo.png");
  // A PNG goes as base64 between ":B64:" and a colon, followed by the CRC of the base64 text.
  EXPECT_EQ(carregar(png, nome, QString()),
            "^IDR:LOGO.PNG^FS~DYR:LOGO.PNG,P,P,1006,0,:B64:" + base64 + ":" +
                w.CRC16Hexa(base64).toLatin1());
  EXPECT_EQ(nome, QStringLiteral("LOGO.PNG"));
}

TEST_F(ZplIITest, DownloadsPcxAsBinary) {
  const QByteArray pcx = makePcx();
  w.SetLimparMemoria(false);
  QString nome = QStringLiteral("marca");
  // A PCX goes as raw bytes after its size in decimal, on drive E: because memory clearing is off.
  EXPECT_EQ(carregar(pcx, nome, QStringLiteral(".pcx")),
            "^IDE:MARCA.PCX^FS~DYE:MARCA.PCX,B,X," + QByteArray::number(pcx.size()) + ",0," + pcx);
  EXPECT_EQ(nome, QStringLiteral("MARCA.PCX"));
}

TEST_F(ZplIITest, DownloadRefusesOtherFormatsAndColourPictures) {
  struct Case {
    const char* name;
    QByteArray arquivo;
    const char* nome;
    const char* tipo;
    const char* message;
  };
  const char* const formato = "Formato de Imagem deve ser: PNG, BMP, GRF ou PCX e Monocromática";
  // The type or name picks the format, then the content must match it: a PCX named .bmp fails the
  // BMP check, and "CX" counts only as a whole extension, not a partial match.
  const std::vector<Case> cases = {
      {"JPEG type", makePng(1), "foto", ".jpg", formato},
      {"JPEG name", makePng(1), "foto.jpeg", "", formato},
      {"part of the list", makePcx(), "foto", "CX", formato},
      {"8-bit PNG", makePng(8), "foto.png", "", "Imagem não é PNG Monocromático"},
      {"colour PCX", makePcx(8, 3), "foto.pcx", "", "Imagem não é PCX Monocromática"},
      {"24-bit BMP", makeBmp(1, {QByteArray(3, '\0')}, 24), "foto.bmp", "",
       "Imagem não é BMP Monocromática"},
      {"PCX named BMP", makePcx(), "foto.bmp", "", "Imagem não é BMP Monocromática"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString nome = QString::fromLatin1(c.nome);
    EXPECT_EQ(MessageOf([&] { carregar(c.arquivo, nome, QString::fromLatin1(c.tipo)); }),
              QString::fromUtf8(c.message));
  }
}

TEST_F(ZplIITest, ErasesImagesInAFormatOfItsOwnUnlessALabelIsOpen) {
  // Outside a label, an erase is a format of its own between ^XA and ^XZ. "*" erases everything,
  // and a name without an extension means .GRF.
  EXPECT_EQ(w.ComandoApagarImagem(QStringLiteral("*")), QStringLiteral("^XA^IDR:*.*^FS^XZ"));
  EXPECT_EQ(w.ComandoApagarImagem(QStringLiteral("logo.bmp")),
            QStringLiteral("^XA^IDR:LOGO.GRF^FS^XZ"));
  EXPECT_EQ(w.ComandoApagarImagem(QStringLiteral("logo")), QStringLiteral("^XA^IDR:LOGO.GRF^FS^XZ"));

  // The component's own writer, with a label open and then closed.
  etq.SetPorta(QString());
  etq.SetModelo(TVelETQModelo::etqZPLII);
  etq.SetLimparMemoria(false);
  auto* escritor = dynamic_cast<TVelETQZplII*>(etq.ETQ());
  ASSERT_NE(escritor, nullptr);
  etq.IniciarEtiqueta();
  ASSERT_TRUE(etq.EtqInicializada());
  // While a label is open, the erase is a bare ^ID command so it can go inside that label. Drive
  // E: is used because memory clearing is off.
  EXPECT_EQ(escritor->ComandoApagarImagem(QStringLiteral("*")), QStringLiteral("^IDE:*.*^FS"));
  EXPECT_EQ(escritor->ComandoApagarImagem(QStringLiteral("logo.png")),
            QStringLiteral("^IDE:LOGO.PNG^FS"));
  etq.FinalizarEtiqueta(1, 0);
  ASSERT_FALSE(etq.EtqInicializada());
  // Once the label is closed, the wrapping in ^XA and ^XZ comes back.
  EXPECT_EQ(escritor->ComandoApagarImagem(QStringLiteral("logo.png")),
            QStringLiteral("^XA^IDE:LOGO.PNG^FS^XZ"));
}

TEST_F(ZplIITest, RfidWrites) {
  // Hexadecimal and ASCII RFID data go under W,H and W,A, with no escaping needed for these
  // values.
  EXPECT_EQ(w.ComandoGravaRFIDHexaDecimal(QStringLiteral("0A1B")), QByteArray("^RFW,H^FD0A1B^FS"));
  EXPECT_EQ(w.ComandoGravaRFIDASCII(QStringLiteral("LOTE 7")), QByteArray("^RFW,A^FDLOTE 7^FS"));
}

TEST_F(ZplIITest, Crc16Hexa) {
  EXPECT_EQ(w.CRC16Hexa("123456789"), QStringLiteral("31C3"));
  EXPECT_EQ(w.CRC16Hexa("A"), QStringLiteral("58E5"));
  EXPECT_EQ(w.CRC16Hexa("D"), QStringLiteral("0840"));
  // The result is always four upper-case hex digits, zero-padded ("0840"), and "0000" for empty
  // input.
  EXPECT_EQ(w.CRC16Hexa(QByteArray()), QStringLiteral("0000"));
  EXPECT_EQ(w.CRC16Hexa("iVBORw0KGgo="), QStringLiteral("F660"));
}

// ---- Rendered labels, read back by zbar ----

struct Simbolo {
  std::string tipo;
  QByteArray dados;
  bool operator==(const Simbolo&) const = default;
};

// Lets gtest print a symbol as type:data when a comparison fails.
void PrintTo(const Simbolo& S, std::ostream* Out) { *Out << S.tipo << ":" << S.dados.toStdString(); }

// Every symbol zbar finds in the picture, in the order it reports them.
std::vector<Simbolo> lerSimbolos(const QImage& Imagem) {
  using namespace zbar; // zbar.h declares its C interface in this namespace for C++
  // Rows are copied one at a time, width bytes each, because QImage pads every scanline and zbar's
  // Y800 format expects tightly packed rows.
  const QImage cinza = Imagem.convertToFormat(QImage::Format_Grayscale8);
  QByteArray pixels;
  for (int y = 0; y < cinza.height(); ++y)
    pixels.append(reinterpret_cast<const char*>(cinza.constScanLine(y)), cinza.width());

  std::unique_ptr<zbar_image_scanner_t, decltype(&zbar_image_scanner_destroy)> scanner(
      zbar_image_scanner_create(), zbar_image_scanner_destroy);
  // Enables every symbology, so any code the renderer draws can be found, not only the expected
  // kind.
  zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
  std::unique_ptr<zbar_image_t, decltype(&zbar_image_destroy)> image(zbar_image_create(),
                                                                       zbar_image_destroy);
  zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(image.get(), static_cast<unsigned>(cinza.width()),
                      static_cast<unsigned>(cinza.height()));
  // No cleanup handler is passed: pixels is declared before image, so the bytes outlive the zbar
  // image that points at them.
  zbar_image_set_data(image.get(), pixels.constData(), static_cast<unsigned long>(pixels.size()),
                      nullptr);
  zbar_scan_image(scanner.get(), image.get());

  std::vector<Simbolo> result;
  for (const zbar_symbol_t* s = zbar_image_first_symbol(image.get()); s; s = zbar_symbol_next(s))
    result.push_back({zbar_get_symbol_name(zbar_symbol_get_type(s)),
                      QByteArray(zbar_symbol_get_data(s),
                                 static_cast<qsizetype>(zbar_symbol_get_data_length(s)))});
  return result;
}

// A 1-bit BMP of the QR code of the text, 4 pixels per module, with a quiet
// zone of 4 modules; dark modules have colour index 0.
QByteArray bmpDoQRCode(const QByteArray& Texto) {
  // Version 0 lets libqrencode pick the smallest symbol that fits, at error level M.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> qr(
      QRcode_encodeData(static_cast<int>(Texto.size()),
                        reinterpret_cast<const unsigned char*>(Texto.constData()), 0, QR_ECLEVEL_M),
      QRcode_free);
  const int escala = 4;
  // Four modules of quiet zone on each side: a 21-module symbol gives (21 + 8) * 4 = 116 pixels a
  // side.
  const int lado = (qr->width + 8) * escala;
  QImage imagem(lado, lado, QImage::Format_Mono);
  imagem.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  // Index 1 is white, so the picture starts all white and only dark modules are painted with index
  // 0.
  imagem.fill(1);
  for (int y = 0; y < qr->width; ++y)
    for (int x = 0; x < qr->width; ++x)
      if (qr->data[y * qr->width + x] & 1)
        for (int dy = 0; dy < escala; ++dy)
          for (int dx = 0; dx < escala; ++dx)
            imagem.setPixel((x + 4) * escala + dx, (y + 4) * escala + dy, 0);
  QByteArray bmp;
  QBuffer buffer(&bmp);
  buffer.open(QIODevice::WriteOnly);
  imagem.save(&buffer, "BMP");
  return bmp;
}

// Renders jobs of the writer with zpl-renderer-js, which the setup script
// installs into the folder that VELORIM_NODE_TOOLS names.
class ZplIIRenderTest : public ::testing::Test {
protected:
  void SetUp() override {
    ferramentas = qEnvironmentVariable("VELORIM_NODE_TOOLS");
    ASSERT_FALSE(ferramentas.isEmpty())
        << "VELORIM_NODE_TOOLS is not set. Install the ZPL renderer with "
           "'bash scripts/setup-node-tools.sh build/node-tools' and set VELORIM_NODE_TOOLS to "
           "that folder (scripts/test.sh does both).";
    ASSERT_TRUE(QFileInfo::exists(ferramentas + "/node_modules/zpl-renderer-js/package.json"))
        << "VELORIM_NODE_TOOLS (" << ferramentas.toStdString()
        << ") holds no zpl-renderer-js: run 'bash scripts/setup-node-tools.sh "
        << ferramentas.toStdString() << "'.";
    ASSERT_TRUE(pasta.isValid());
    w.SetUnidade(TVelETQUnidade::etqDots);
  }

  // The job of one label holding the elements, as the label component sends
  // it.
  QByteArray etiqueta(const QByteArray& Elementos) {
    // The job matches what the component sends: start block, elements, end block and memory
    // clearing, each followed by CRLF, then passed through the line-end conversion.
    return w.TratarComandoAntesDeEnviar(w.ComandosIniciarEtiqueta() + "\r\n" + Elementos + "\r\n" +
                                        w.ComandosFinalizarEtiqueta(1, 0) + "\r\n" +
                                        w.ComandoLimparMemoria() + "\r\n");
  }

  QImage renderizar(const QByteArray& Job) {
    const QString job = pasta.filePath(QStringLiteral("job.zpl"));
    const QString png = pasta.filePath(QStringLiteral("job.png"));
    // An old picture is removed first, so a failed render cannot leave a previous picture to be
    // read.
    QFile::remove(png);
    WriteFileBytesOrFail(job, Job);
    QProcess node;
    node.start(QStringLiteral("node"),
               {QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + QStringLiteral("/render-zpl.js"),
                ferramentas, job, png});
    // A timeout, a crash or a non-zero exit all fail the test, with stderr attached, and return a
    // null image.
    if (!node.waitForFinished(120000) || node.exitStatus() != QProcess::NormalExit ||
        node.exitCode() != 0) {
      ADD_FAILURE() << "render-zpl.js failed: " << node.readAllStandardError().toStdString()
                    << node.errorString().toStdString();
      return {};
    }
    QImage imagem(png);
    EXPECT_FALSE(imagem.isNull()) << "no picture in " << png.toStdString();
    return imagem;
  }

  // ASSERT_* can only be used in functions that return void, hence a separate helper rather than
  // an inline check.
  static void WriteFileBytesOrFail(const QString& Name, const QByteArray& Bytes) {
    QFile file(Name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(Bytes), Bytes.size());
  }

  // The label component the writer belongs to.
  TVelETQ etq;
  TVelETQZplII w{&etq};
  QString ferramentas;
  QTemporaryDir pasta;
};

TEST_F(ZplIIRenderTest, BarcodesAndQRCodesReadBackExactly) {
  struct Case {
    const char* name;
    std::function<QByteArray(TVelETQZplII&)> elemento;
    Simbolo esperado;
  };
  // The wide bar is three times the narrow one, the code is placed at 60, 60 with a height of 120,
  // and the text is shown.
  auto barras = [](B Tipo, const char* Dados, O Orientacao = O::orNormal, int Fina = 2) {
    return [=](TVelETQZplII& e) {
      return e.ComandoImprimirBarras(Orientacao, e.ConverterTipoBarras(Tipo), 3 * Fina, Fina, 60, 60,
                                     QString::fromLatin1(Dados), 120, Exibe::becSIM);
    };
  };
  // QR codes use module 5 and type 2, placed at 60, 60.
  auto qr = [](const char* Dados, int Erro) {
    return [=](TVelETQZplII& e) {
      return e.ComandoImprimirQRCode(60, 60, QString::fromLatin1(Dados), 5, Erro, 2);
    };
  };
  const std::vector<Case> cases = {
      {"Code 128", barras(B::barCODE128, "VEL-2024/abc"), {"CODE-128", "VEL-2024/abc"}},
      {"Code 128 with escaped bytes", barras(B::barCODE128, "A^B~C\\D"), {"CODE-128", "A^B~C\\D"}},
      {"Code 128 at 90", barras(B::barCODE128, "ROT90", O::or90), {"CODE-128", "ROT90"}},
      {"Code 128 at 180", barras(B::barCODE128, "ROT180", O::or180), {"CODE-128", "ROT180"}},
      {"Code 128 at 270", barras(B::barCODE128, "ROT270", O::or270), {"CODE-128", "ROT270"}},
      {"EAN-13", barras(B::barEAN13, "7891234567895"), {"EAN-13", "7891234567895"}},
      {"Code 39", barras(B::barCODE39, "ABC-123 $"), {"CODE-39", "ABC-123 $"}},
      {"Interleaved 2 of 5", barras(B::barINTERLEAVED, "12345678"), {"I2/5", "12345678"}},
      {"QR code", qr("https://velorim.example/q?id=42&x=1", 1),
       {"QR-Code", "https://velorim.example/q?id=42&x=1"}},
      {"QR code with escaped bytes", qr("A^B~C\\D", 0), {"QR-Code", "A^B~C\\D"}},
      {"QR code at level H", qr("NIVEL H", 3), {"QR-Code", "NIVEL H"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage imagem = renderizar(etiqueta(c.elemento(w)));
    ASSERT_FALSE(imagem.isNull());
    // Exactly one symbol must be found, with the original data, so escaped bytes have to come back
    // unescaped through ^FH.
    EXPECT_EQ(lerSimbolos(imagem), std::vector<Simbolo>{c.esperado});
  }
}

TEST_F(ZplIIRenderTest, LabelInTenthsOfAMillimetreWithSeveralElements) {
  w.SetUnidade(TVelETQUnidade::etqDecimoDeMilimetros);
  QByteArray elementos;
  elementos += w.ComandoImprimirTexto(O::orNormal, QStringLiteral("0"), 30, 30, 30, 30,
                                      QByteArray("Velorim ~ ^ \\"), 0, false) + "\r\n";
  elementos += w.ComandoImprimirCaixa(10, 10, 950, 1200, 5, 5, 0) + "\r\n";
  elementos += w.ComandoImprimirBarras(O::orNormal, w.ConverterTipoBarras(B::barCODE128), 6, 3,
                                       100, 60, QStringLiteral("PEDIDO 1234"), 150, Exibe::becSIM) +
               "\r\n";
  elementos += w.ComandoImprimirLinha(330, 30, 900, 5) + "\r\n";
  elementos += w.ComandoImprimirQRCode(400, 400, QStringLiteral("https://velorim.example/p/1234"), 6,
                                       1, 2);
  const QImage imagem = renderizar(etiqueta(elementos));
  ASSERT_FALSE(imagem.isNull());

  std::vector<Simbolo> simbolos = lerSimbolos(imagem);
  // The symbols are sorted by type so the check does not depend on the order zbar reports them.
  std::sort(simbolos.begin(), simbolos.end(),
            [](const Simbolo& a, const Simbolo& b) { return a.tipo < b.tipo; });
  EXPECT_EQ(simbolos, (std::vector<Simbolo>{{"CODE-128", "PEDIDO 1234"},
                                            {"QR-Code", "https://velorim.example/p/1234"}}));
}

// A bitmap whose top-left quarter alone is black prints that quarter, and
// nothing else, where the image is placed: the rows are neither upside down
// nor inverted, and the padding stays white.
TEST_F(ZplIIRenderTest, DownloadedBitmapKeepsItsOrientationAndColours) {
  const QByteArray preto("\x00\xFF", 2);
  const QByteArray branco("\xFF\xFF", 2);
  // The image is 13 pixels wide: the first eight are black in the top four rows, and everything
  // else, including the bits past 13 in each two-byte row, is white.
  QByteArray bmp = makeBmp(13, {preto, preto, preto, preto, branco, branco, branco, branco});
  QBuffer buffer(&bmp);
  buffer.open(QIODevice::ReadOnly);
  QString nome = QStringLiteral("canto");
  const QByteArray download = w.ComandoCarregarImagem(buffer, nome, false, QStringLiteral(".bmp"));

  // The download goes before the label, and the image is placed at 40, 40 with multiplier 0, which
  // is sent as 1.
  const QImage imagem = renderizar(download + "\r\n" + etiqueta(w.ComandoImprimirImagem(0, 40, 40, nome)));
  ASSERT_FALSE(imagem.isNull());
  auto escuro = [&](int x, int y) { return qGray(imagem.pixel(x, y)) < 128; };
  // The scan starts 4 pixels left of the image and runs past its 13-pixel width into the padding,
  // so black may appear only in x 40 to 47 and y 40 to 43.
  for (int y = 40; y < 40 + 8; ++y)
    for (int x = 36; x < 40 + 20; ++x) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      EXPECT_EQ(escuro(x, y), x >= 40 && x < 48 && y < 44);
    }
}

TEST_F(ZplIIRenderTest, DownloadedBitmapPrintsUpright) {
  QByteArray bmp = bmpDoQRCode("GRAFICO BAIXADO 77");
  QBuffer buffer(&bmp);
  buffer.open(QIODevice::ReadOnly);
  QString nome = QStringLiteral("qrcode.bmp");
  const QByteArray download = w.ComandoCarregarImagem(buffer, nome, false, QString());
  // The .bmp name is stored as a GRF graphic, and that stored name is what ComandoImprimirImagem
  // must be given.
  ASSERT_EQ(nome, QStringLiteral("QRCODE.GRF"));

  // Multiplier 2 doubles each module to 8 pixels, and zbar must still read the upright symbol.
  const QImage imagem =
      renderizar(download + "\r\n" + etiqueta(w.ComandoImprimirImagem(2, 40, 40, nome)));
  ASSERT_FALSE(imagem.isNull());
  EXPECT_EQ(lerSimbolos(imagem), (std::vector<Simbolo>{{"QR-Code", "GRAFICO BAIXADO 77"}}));
}

} // namespace
