// The EPL2 writer (also used for PPLB printers): the start and end blocks
// with their settings, texts in every rotation and font, barcodes of every
// kind with their bar-width rules, QR codes, lines, boxes, stored images,
// image downloads and erases, the quoting of element data and the job's line
// end, byte for byte.
#include "VelETQEpl2.h"

#include "VelLabelWriterTestSupport.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using O = TVelETQOrientacao;
using Exibe = TVelETQBarraExibeCodigo;

class Epl2Test : public ::testing::Test {
protected:
  // The label component the writer belongs to.
  TVelETQ etq;
  // Declared after etq so that the owner already exists when the writer's constructor checks it.
  TVelETQEpl2 w{&etq};

  // Sends the fifth and sixth arguments as 10 and 20; EPL2 writes the sixth first, so every
  // expected text command starts "A20,10". The text is turned into bytes of the ANSI code page
  // before the call.
  QByteArray texto(const QString& Texto, const QString& Fonte = QStringLiteral("2"),
                   O Orientacao = O::orNormal, int MultH = 1, int MultV = 1, bool Reverso = false) {
    return w.ComandoImprimirTexto(Orientacao, Fonte, MultH, MultV, 10, 20, TextToCodePage(Texto, CP_ACP), 0,
                                  Reverso);
  }

  // Takes the narrow width first but passes the wide one first, matching ComandoImprimirBarras;
  // the command then prints the narrow width before the wide one.
  QByteArray barras(const QString& Tipo, int Fina, int Larga, const QString& Dados = QStringLiteral("123"),
                    Exibe Exibe = Exibe::becPadrao, O Orientacao = O::orNormal) {
    return w.ComandoImprimirBarras(Orientacao, Tipo, Larga, Fina, 10, 20, Dados, 50, Exibe);
  }

  QByteArray carregar(const QByteArray& Arquivo, QString& Nome, const QString& Tipo) {
    QBuffer buffer;
    buffer.setData(Arquivo);
    buffer.open(QIODevice::ReadOnly);
    // The buffer starts at position 7, yet the download still sends the whole file, as
    // DownloadsAMonochromePcx expects.
    buffer.seek(7);
    return w.ComandoCarregarImagem(buffer, Nome, false, Tipo);
  }
};

TEST_F(Epl2Test, IsAWriterInDotsForUpTo65535Copies) {
  EXPECT_EQ(w.ModeloStr(), QStringLiteral("EPL2"));
  EXPECT_EQ(w.Unidade(), TVelETQUnidade::etqDots);
  // Each copy count is sent as "P" plus the number, accepted from 1 to 65535.
  EXPECT_EQ(w.ComandoCopias(65535), QByteArray("P65535"));
  for (const int copias : {0, -1, 65536})
    EXPECT_EQ(MessageOf([&] { w.ComandoCopias(copias); }),
              QStringLiteral("NumCopias deve ser de 1 a 65535"));
}

TEST_F(Epl2Test, StartBlockFollowsTheSettings) {
  // The default block is R0,0, O, N, D10 and ZB. Back-feed puts JF or JB first, the cutter turns O
  // into OC, memory clearing off drops N, the temperature fills D, origin top gives ZT while none
  // and bottom give ZB; speed and code page add S and I8 lines only once set.
  const std::vector<StartBlockCase<TVelETQEpl2>> cases = {
      {"defaults", [](TVelETQEpl2&) {}, "R0,0\r\nO\r\nN\r\nD10\r\nZB"},
      {"back-feed on", [](TVelETQEpl2& e) { e.SetBackFeed(TVelETQBackFeed::bfOn); },
       "JF\r\nR0,0\r\nO\r\nN\r\nD10\r\nZB"},
      {"back-feed off", [](TVelETQEpl2& e) { e.SetBackFeed(TVelETQBackFeed::bfOff); },
       "JB\r\nR0,0\r\nO\r\nN\r\nD10\r\nZB"},
      {"cutter", [](TVelETQEpl2& e) { e.SetGuilhotina(true); }, "R0,0\r\nOC\r\nN\r\nD10\r\nZB"},
      {"no memory clearing", [](TVelETQEpl2& e) { e.SetLimparMemoria(false); },
       "R0,0\r\nO\r\nD10\r\nZB"},
      {"temperature 0", [](TVelETQEpl2& e) { e.SetTemperatura(0); }, "R0,0\r\nO\r\nN\r\nD0\r\nZB"},
      {"temperature 15", [](TVelETQEpl2& e) { e.SetTemperatura(15); },
       "R0,0\r\nO\r\nN\r\nD15\r\nZB"},
      {"origin top", [](TVelETQEpl2& e) { e.SetOrigem(TVelETQOrigem::ogTop); },
       "R0,0\r\nO\r\nN\r\nD10\r\nZT"},
      {"origin bottom", [](TVelETQEpl2& e) { e.SetOrigem(TVelETQOrigem::ogBottom); },
       "R0,0\r\nO\r\nN\r\nD10\r\nZB"},
      {"speed 0", [](TVelETQEpl2& e) { e.SetVelocidade(0); }, "R0,0\r\nO\r\nN\r\nD10\r\nZB\r\nS0"},
      {"speed 6", [](TVelETQEpl2& e) { e.SetVelocidade(6); }, "R0,0\r\nO\r\nN\r\nD10\r\nZB\r\nS6"},
      {"code page 437", [](TVelETQEpl2& e) { e.SetPaginaDeCodigo(TVelETQPaginaCodigo::pce437); },
       "R0,0\r\nO\r\nN\r\nD10\r\nZB\r\nI8,0,001"},
      {"code page 850", [](TVelETQEpl2& e) { e.SetPaginaDeCodigo(TVelETQPaginaCodigo::pce850); },
       "R0,0\r\nO\r\nN\r\nD10\r\nZB\r\nI8,1,001"},
      {"code page 852", [](TVelETQEpl2& e) { e.SetPaginaDeCodigo(TVelETQPaginaCodigo::pce852); },
       "R0,0\r\nO\r\nN\r\nD10\r\nZB\r\nI8,2,001"},
      {"code page 860", [](TVelETQEpl2& e) { e.SetPaginaDeCodigo(TVelETQPaginaCodigo::pce860); },
       "R0,0\r\nO\r\nN\r\nD10\r\nZB\r\nI8,3,001"},
      {"code page 1250", [](TVelETQEpl2& e) { e.SetPaginaDeCodigo(TVelETQPaginaCodigo::pce1250); },
       "R0,0\r\nO\r\nN\r\nD10\r\nZB\r\nI8,B,001"},
      {"code page 1252", [](TVelETQEpl2& e) { e.SetPaginaDeCodigo(TVelETQPaginaCodigo::pce1252); },
       "R0,0\r\nO\r\nN\r\nD10\r\nZB\r\nI8,A,001"},
      {"everything",
       [](TVelETQEpl2& e) {
         e.SetBackFeed(TVelETQBackFeed::bfOn);
         e.SetGuilhotina(true);
         e.SetTemperatura(15);
         e.SetOrigem(TVelETQOrigem::ogTop);
         e.SetVelocidade(3);
         e.SetPaginaDeCodigo(TVelETQPaginaCodigo::pce850);
         // Settings EPL2 has no command for.
         e.SetDPI(TVelETQDPI::dpi300);
         e.SetDeteccaoEtiqueta(TVelETQDeteccaoEtiqueta::mdeBlackMark);
         e.Dimensoes().SetLargura(800);
       },
       "JF\r\nR0,0\r\nOC\r\nN\r\nD15\r\nZT\r\nS3\r\nI8,1,001"},
  };
  expectStartBlocks(etq, cases);
}

TEST_F(Epl2Test, StartBlockRefusesTemperatureAndSpeedOutOfRange) {
  // Out-of-range values are stored without complaint; the throw comes only when the start block is
  // built.
  for (const int temperatura : {-1, 16}) {
    w.SetTemperatura(temperatura);
    EXPECT_EQ(MessageOf([&] { w.ComandosIniciarEtiqueta(); }),
              QStringLiteral("Temperatura deve ser de 0 a 15"));
  }
  // Putting the temperature back in range lets the speed check be reached.
  w.SetTemperatura(10);
  w.SetVelocidade(7);
  EXPECT_EQ(MessageOf([&] { w.ComandosIniciarEtiqueta(); }),
            QStringLiteral("Velocidade deve ser de 0 a 6"));
}

TEST_F(Epl2Test, EndBlockIsTheCopiesLineWhateverTheAdvance) {
  w.SetAvanco(300);
  // The end block is only the P line: the advance never appears, and a count of 0 becomes P1.
  EXPECT_EQ(w.ComandosFinalizarEtiqueta(1, 0), QByteArray("P1"));
  EXPECT_EQ(w.ComandosFinalizarEtiqueta(0, 600), QByteArray("P1"));
  EXPECT_EQ(w.ComandosFinalizarEtiqueta(3, 600), QByteArray("P3"));
  // 65536 throws here too, through the same 1 to 65535 check.
  EXPECT_EQ(MessageOf([&] { w.ComandosFinalizarEtiqueta(65536, 0); }),
            QStringLiteral("NumCopias deve ser de 1 a 65535"));
}

TEST_F(Epl2Test, JobLineEndIsLineFeed) {
  // Every CR LF, lone CR and lone LF becomes a single LF.
  EXPECT_EQ(w.TratarComandoAntesDeEnviar("R0,0\r\nN\rA1\nP1\r\n"), QByteArray("R0,0\nN\nA1\nP1\n"));
}

TEST_F(Epl2Test, TextsInEveryRotationFontAndStyle) {
  struct Case {
    const char* name;
    O orientacao;
    const char* fonte;
    int multH, multV;
    bool reverso;
    QString texto;
    const char* expected;
  };
  // Rotations normal, 90, 180 and 270 become 0, 1, 2 and 3; font "0" or empty is sent as 3 and
  // only a font's first character is used; reverse prints R in place of N.
  const std::vector<Case> cases = {
      {"normal", O::orNormal, "1", 1, 1, false, "ABC", "A20,10,0,1,1,1,N,\"ABC\""},
      {"270", O::or270, "2", 1, 1, false, "ABC", "A20,10,3,2,1,1,N,\"ABC\""},
      {"180", O::or180, "3", 1, 1, false, "ABC", "A20,10,2,3,1,1,N,\"ABC\""},
      {"90", O::or90, "4", 1, 1, false, "ABC", "A20,10,1,4,1,1,N,\"ABC\""},
      {"font 0 is sent as 3", O::orNormal, "0", 1, 1, false, "x", "A20,10,0,3,1,1,N,\"x\""},
      {"empty font is 3", O::orNormal, "", 1, 1, false, "x", "A20,10,0,3,1,1,N,\"x\""},
      {"first character of the font", O::orNormal, "4x", 1, 1, false, "x",
       "A20,10,0,4,1,1,N,\"x\""},
      {"font 5 prints upper case", O::orNormal, "5", 1, 1, false, "abc \u00e7",
       "A20,10,0,5,1,1,N,\"ABC \xE7\""},
      {"multipliers and reverse", O::orNormal, "2", 24, 3, true, "ABC",
       "A20,10,0,2,24,3,R,\"ABC\""},
      {"empty text", O::orNormal, "2", 1, 1, false, "", "A20,10,0,2,1,1,N,\"\""},
      {"code-page bytes pass", O::orNormal, "2", 1, 1, false, "A\u00e7\u00e3o",
       "A20,10,0,2,1,1,N,\"A\xE7\xE3o\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Font 5 upper-cases ASCII letters only: "abc ç" is sent as "ABC" followed by a space and ç,
    // still the byte E7.
    EXPECT_EQ(texto(c.texto, QString::fromUtf8(c.fonte), c.orientacao, c.multH, c.multV, c.reverso),
              QByteArray(c.expected));
  }
}

TEST_F(Epl2Test, TextExampleInTenthsOfAMillimetre) {
  w.SetUnidade(TVelETQUnidade::etqDecimoDeMilimetros);
  // 150 and 45 tenths become 120 and 36 dots, written with the 45 first.
  EXPECT_EQ(w.ComandoImprimirTexto(O::orNormal, QStringLiteral("1"), 1, 1, 150, 45,
                                   QByteArray("ABC"), 0, false),
            QByteArray("A36,120,0,1,1,1,N,\"ABC\""));
}

TEST_F(Epl2Test, TextRefusesFontsAndMultipliersOutOfRange) {
  // The font's first character must be one of "0" to "5"; letters and other characters throw.
  for (const char* fonte : {"6", "A", "a", "-"}) {
    SCOPED_TRACE(fonte);
    EXPECT_EQ(MessageOf([&] { texto(QStringLiteral("x"), QString::fromLatin1(fonte)); }),
              QStringLiteral("Fonte deve ser de \"0\" a \"5\""));
  }
  for (const auto& [multH, multV] : std::vector<std::pair<int, int>>{{0, 1}, {25, 1}, {1, 0}, {1, 25}}) {
    SCOPED_TRACE(multH * 100 + multV);
    EXPECT_EQ(MessageOf([&] { texto(QStringLiteral("x"), QStringLiteral("1"), O::orNormal, multH, multV); }),
              QStringLiteral("Multiplicador deve ser de 1 a 24"));
  }
}

// Element data are quoted, with backslash and double quote escaped; data can
// hold no control byte, so they can never end their line and start a command.
TEST_F(Epl2Test, ElementDataAreQuotedAndCarryNoControlBytes) {
  struct Case {
    const char* name;
    QString dados;
    const char* quoted;
  };
  // Backslash and double quote get a backslash in front and every control byte, CR LF included,
  // becomes a space, so "\"P9\"\nN" is sent as \"P9\" N inside one pair of quotes.
  const std::vector<Case> cases = {
      {"quote and backslash", QString::fromLatin1("a\"b\\c"), "\"a\\\"b\\\\c\""},
      {"path", QStringLiteral("C:\\x"), "\"C:\\\\x\""},
      {"starts with a quote", QStringLiteral("\"P9\"\nN"), "\"\\\"P9\\\" N\""},
      {"control bytes", QString::fromLatin1("a\tb\x7F\r\nP9\x01"), "\"a b   P9 \""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(texto(c.dados), "A20,10,0,2,1,1,N," + QByteArray(c.quoted));
    // The same quoting applies to barcode and QR code data; with the default display the barcode
    // prints N.
    EXPECT_EQ(barras(QStringLiteral("1"), 2, 4, c.dados), "B20,10,0,1,2,4,50,N," + QByteArray(c.quoted));
    EXPECT_EQ(w.ComandoImprimirQRCode(10, 20, c.dados, 3, 0, 2),
              "b20,10,Q,m2,s3,eL,iA," + QByteArray(c.quoted));
  }
}

TEST_F(Epl2Test, BarcodeKinds) {
  using B = TVelTipoCodBarra;
  // STANDARD and CODE11 have no EPL2 code and map to empty text.
  const std::vector<std::pair<B, const char*>> codes = {
      {B::barEAN13, "E30"}, {B::barEAN8, "E80"},     {B::barSTANDARD, ""}, {B::barINTERLEAVED, "2"},
      {B::barCODE128, "1"}, {B::barCODE39, "3"},     {B::barCODE93, "9"},  {B::barUPCA, "UA0"},
      {B::barCODABAR, "K"}, {B::barMSI, "L"},        {B::barCODE11, ""},
  };
  for (const auto& [tipo, code] : codes) {
    SCOPED_TRACE(code);
    EXPECT_EQ(w.ConverterTipoBarras(tipo), QString::fromLatin1(code));
  }
}

TEST_F(Epl2Test, BarcodeCommands) {
  struct Case {
    const char* name;
    const char* tipo;
    int fina, larga;
    Exibe exibe;
    O orientacao;
    const char* dados;
    const char* expected;
  };
  // becSIM prints B while becNAO and becPadrao print N; the height 50 passes through, and printer
  // codes not in the kind table, such as "2G" or "1A", are sent as given.
  const std::vector<Case> cases = {
      {"EAN-13 with text", "E30", 2, 4, Exibe::becSIM, O::orNormal, "789012345678",
       "B20,10,0,E30,2,4,50,B,\"789012345678\""},
      {"EAN-8 hidden", "E80", 3, 3, Exibe::becNAO, O::or270, "1234567",
       "B20,10,3,E80,3,3,50,N,\"1234567\""},
      {"interleaved default hides", "2", 4, 10, Exibe::becPadrao, O::or180, "1234",
       "B20,10,2,2,4,10,50,N,\"1234\""},
      {"code 128 narrow 1", "1", 1, 2, Exibe::becSIM, O::or90, "AB-12",
       "B20,10,1,1,1,2,50,B,\"AB-12\""},
      {"code 39", "3", 2, 5, Exibe::becSIM, O::orNormal, "ABC", "B20,10,0,3,2,5,50,B,\"ABC\""},
      {"code 93", "9", 10, 30, Exibe::becSIM, O::orNormal, "X", "B20,10,0,9,10,30,50,B,\"X\""},
      {"UPC-A", "UA0", 2, 2, Exibe::becSIM, O::orNormal, "01234567890",
       "B20,10,0,UA0,2,2,50,B,\"01234567890\""},
      {"codabar", "K", 1, 3, Exibe::becSIM, O::orNormal, "A123B", "B20,10,0,K,1,3,50,B,\"A123B\""},
      {"MSI", "L", 1, 3, Exibe::becSIM, O::orNormal, "123", "B20,10,0,L,1,3,50,B,\"123\""},
      {"2G narrow 3", "2G", 3, 4, Exibe::becSIM, O::orNormal, "12", "B20,10,0,2G,3,4,50,B,\"12\""},
      {"printer code not in the table", "1A", 1, 2, Exibe::becSIM, O::orNormal, "x",
       "B20,10,0,1A,1,2,50,B,\"x\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(barras(QString::fromLatin1(c.tipo), c.fina, c.larga, QString::fromLatin1(c.dados),
                     c.exibe, c.orientacao),
              QByteArray(c.expected));
  }
}

TEST_F(Epl2Test, BarcodeHeightIsConvertedIntoDots) {
  w.SetUnidade(TVelETQUnidade::etqDecimoDeMilimetros);
  // In tenths of a millimetre the height is converted too: 60 tenths are about 47.95 dots, so 48,
  // and 80 tenths become 64.
  EXPECT_EQ(w.ComandoImprimirBarras(O::orNormal, QStringLiteral("1"), 4, 2, 80, 45,
                                    QStringLiteral("12"), 60, Exibe::becPadrao),
            QByteArray("B36,64,0,1,2,4,48,N,\"12\""));
}

TEST_F(Epl2Test, BarcodeRefusesBarWidthsOutOfRange) {
  struct Case {
    const char* tipo;
    int fina, larga;
    const char* message;
  };
  // E30, 3, 2 and UE5 allow narrow bars of 2 to 4 and 2G of 3 to 4; any other code, even an empty
  // one, allows 1 to 10. The wide bar must lie in 2 to 30 and be no narrower than the narrow one.
  const std::vector<Case> cases = {
      {"E30", 1, 4, "Barra Fina para o Cod.Barras E30 deve ser de 2 a 4"},
      {"E30", 5, 6, "Barra Fina para o Cod.Barras E30 deve ser de 2 a 4"},
      {"3", 1, 4, "Barra Fina para o Cod.Barras 3 deve ser de 2 a 4"},
      {"2", 1, 4, "Barra Fina para o Cod.Barras 2 deve ser de 2 a 4"},
      {"UE5", 1, 4, "Barra Fina para o Cod.Barras UE5 deve ser de 2 a 4"},
      {"2G", 2, 4, "Barra Fina para o Cod.Barras 2G deve ser de 3 a 4"},
      {"1", 0, 4, "Barra Fina para o Cod.Barras 1 deve ser de 1 a 10"},
      {"1", 11, 12, "Barra Fina para o Cod.Barras 1 deve ser de 1 a 10"},
      {"", 0, 4, "Barra Fina para o Cod.Barras  deve ser de 1 a 10"},
      {"1", 1, 1, "Barra Larga deve ser de 2 a 30"},
      {"1", 1, 31, "Barra Larga deve ser de 2 a 30"},
      {"1", 3, 2, "Barra Fina deve ser inferior ou Igual a Barra Larga"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tipo) + " " + std::to_string(c.fina) + "/" + std::to_string(c.larga));
    EXPECT_EQ(MessageOf([&] { barras(QString::fromLatin1(c.tipo), c.fina, c.larga); }),
              QString::fromUtf8(c.message));
  }
}

TEST_F(Epl2Test, QRCodes) {
  struct Case {
    int modulo, erro, tipo;
    const char* expected;
  };
  // The module size becomes s, the error level goes through LetraCorrecaoQRCode so that 4 falls
  // back to L, the last argument becomes m, and iA is the same in every case.
  const std::vector<Case> cases = {
      {1, 0, 1, "b20,10,Q,m1,s1,eL,iA,\"https://x.y/?a=1&b=2\""},
      {4, 1, 2, "b20,10,Q,m2,s4,eM,iA,\"https://x.y/?a=1&b=2\""},
      {4, 2, 2, "b20,10,Q,m2,s4,eQ,iA,\"https://x.y/?a=1&b=2\""},
      {9, 3, 2, "b20,10,Q,m2,s9,eH,iA,\"https://x.y/?a=1&b=2\""},
      {4, 4, 2, "b20,10,Q,m2,s4,eL,iA,\"https://x.y/?a=1&b=2\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(w.ComandoImprimirQRCode(10, 20, QStringLiteral("https://x.y/?a=1&b=2"), c.modulo, c.erro,
                                      c.tipo),
              QByteArray(c.expected));
  }
  // Positions are converted; the module width is sent as given.
  w.SetUnidade(TVelETQUnidade::etqDecimoDeMilimetros);
  EXPECT_EQ(w.ComandoImprimirQRCode(150, 45, QStringLiteral("x"), 5, 0, 2),
            QByteArray("b36,120,Q,m2,s5,eL,iA,\"x\""));
}

TEST_F(Epl2Test, LinesAndBoxes) {
  // A line is LO followed by the second and first arguments, then length and thickness as given.
  EXPECT_EQ(w.ComandoImprimirLinha(10, 20, 100, 3), QByteArray("LO20,10,100,3"));
  // A box ends at second plus third and first plus fourth: 20 + 100 = 120 and 10 + 50 = 60. The
  // expected thickness is the larger of the fifth and sixth arguments, and 1 when both are 0.
  EXPECT_EQ(w.ComandoImprimirCaixa(10, 20, 100, 50, 2, 3, 5), QByteArray("X20,10,3,120,60"));
  EXPECT_EQ(w.ComandoImprimirCaixa(10, 20, 100, 50, 4, 1, 0), QByteArray("X20,10,4,120,60"));
  EXPECT_EQ(w.ComandoImprimirCaixa(0, 0, 10, 10, 0, 0, 0), QByteArray("X0,0,1,10,10"));

  // In tenths of a millimetre the end corner is the converted sum: 45 + 150
  // tenths are 156 dots, not 36 + 120.
  w.SetUnidade(TVelETQUnidade::etqDecimoDeMilimetros);
  // 1000 tenths are 799.2 dots, so 799, and 5 tenths are about 3.99, so 4.
  EXPECT_EQ(w.ComandoImprimirLinha(150, 45, 1000, 5), QByteArray("LO36,120,799,4"));
  // 150 + 100 = 250 tenths become 200 dots; the thickness of 5 tenths becomes 4.
  EXPECT_EQ(w.ComandoImprimirCaixa(150, 45, 150, 100, 5, 1, 0), QByteArray("X36,120,4,156,200"));
  EXPECT_EQ(w.ComandoImprimirCaixa(150, 45, 150, 100, 0, 0, 0), QByteArray("X36,120,1,156,200"));
}

TEST_F(Epl2Test, StoredImageIsPrintedByItsPrinterName) {
  // The print name is upper-cased, keeps letters and digits only and stops at eight characters, so
  // "my-logo_01.pcx" becomes MYLOGO01; the first argument does not appear.
  EXPECT_EQ(w.ComandoImprimirImagem(3, 10, 20, QStringLiteral("logo")), QByteArray("GG20,10,\"LOGO\""));
  EXPECT_EQ(w.ComandoImprimirImagem(1, 10, 20, QStringLiteral("my-logo_01.pcx")),
            QByteArray("GG20,10,\"MYLOGO01\""));
  // Quotes, line feeds, commas and ç are dropped, so the name cannot break out of its quotes.
  EXPECT_EQ(w.ComandoImprimirImagem(1, 10, 20, QStringLiteral("\"x\"\n,GK\u00e7")),
            QByteArray("GG20,10,\"XGK\""));
}

TEST_F(Epl2Test, DownloadsAMonochromePcx) {
  const QByteArray pcx = makePcx();
  const QByteArray size = QByteArray::number(pcx.size());
  // The kind may be empty or end in pcx in any letter case.
  for (const char* tipo : {"", ".pcx", "pcx", "PCX", "image.PcX"}) {
    SCOPED_TRACE(tipo);
    QString nome = QStringLiteral("Logo Empresa 2024");
    EXPECT_EQ(carregar(pcx, nome, QString::fromLatin1(tipo)),
              "GK\"LOGOEMPR\"\nGK\"LOGOEMPR\"\nGM\"LOGOEMPR\"" + size + "\n" + pcx);
    // The normalised name is written back into the caller's string.
    EXPECT_EQ(nome, QStringLiteral("LOGOEMPR"));
  }
}

TEST_F(Epl2Test, DownloadRefusesAnythingButAMonochromePcx) {
  struct Case {
    const char* name;
    QByteArray arquivo;
    const char* tipo;
  };
  // A non-PCX kind, a PNG, an 8-bit or three-plane PCX and a BMP are all refused with the same PCX
  // message.
  const std::vector<Case> cases = {
      {"BMP type", makePcx(), ".bmp"},
      {"PNG file", makePng(1), ".png"},
      {"8-bit PCX", makePcx(8, 1), ".pcx"},
      {"three planes", makePcx(1, 3), ".pcx"},
      {"not a PCX", makeBmp(8, {QByteArray(1, '\0')}), ".pcx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString nome = QStringLiteral("logo");
    EXPECT_EQ(MessageOf([&] { carregar(c.arquivo, nome, QString::fromLatin1(c.tipo)); }),
              QStringLiteral("Imagem não é PCX Monocromática"));
    // A refused download leaves the caller's name unchanged.
    EXPECT_EQ(nome, QStringLiteral("logo"));
  }
}

TEST_F(Epl2Test, ErasesStoredImages) {
  // The wildcard * goes out as one GK line, while a real name is normalised, logo.pcx becoming
  // LOGOPCX, and erased twice.
  EXPECT_EQ(w.ComandoApagarImagem(QStringLiteral("*")), QStringLiteral("GK\"*\"\n"));
  EXPECT_EQ(w.ComandoApagarImagem(QStringLiteral("logo.pcx")),
            QStringLiteral("GK\"LOGOPCX\"\nGK\"LOGOPCX\"\n"));
}

TEST_F(Epl2Test, RefusesRfid) {
  // RFID writing is refused, with EPL2 named as the model.
  EXPECT_EQ(MessageOf([&] { w.ComandoGravaRFIDHexaDecimal(QStringLiteral("0A")); }),
            QStringLiteral("Metodo: ComandoGravaRFIDHexaDecimal não implementada em: EPL2"));
  EXPECT_EQ(MessageOf([&] { w.ComandoGravaRFIDASCII(QStringLiteral("A")); }),
            QStringLiteral("Metodo: ComandoGravaRFIDASCII não implementada em: EPL2"));
}

} // namespace
