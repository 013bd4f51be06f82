// The PPLA writer, byte for byte: settings commands, start and end blocks,
// texts, barcodes, QR codes, lines, boxes, stored images, image downloads
// and erases, with their range checks, and element data that never carries
// control bytes.
#include "VelETQ.h"
#include "VelETQPpla.h"
#include "VelImage.h"
#include "VelUtilCompatibilidade.h"
#include "VelUtilStrings.h"
#include "support/VelTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Reads a file from the fixtures folder beside this source. An unreadable file yields "<missing>",
// so comparisons fail instead of the test crashing.
QByteArray fixture(const char* Name) {
  QFile file(QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/fixtures/" + Name);
  if (!file.open(QIODevice::ReadOnly))
    return "<missing>";
  return file.readAll();
}

// A text as the label component hands it over: the printer's bytes widened
// as ANSI text.
QString printerText(const QByteArray& Bytes) { return AnsiBytesToString(Bytes, false); }

// Shorthands for the default orientation and barcode text setting used by the helpers.
const TVelETQOrientacao N = TVelETQOrientacao::orNormal;
const TVelETQBarraExibeCodigo Padrao = TVelETQBarraExibeCodigo::becPadrao;

class PplaTest : public ::testing::Test {
protected:
  // Positions in tenths of a millimetre, as the component passes them by
  // default.
  PplaTest() { ppla.SetUnidade(TVelETQUnidade::etqDecimoDeMilimetros); }

  // Converts the text to the ANSI code page before the writer sees it, as the label component
  // does, and moves orientation to the first argument.
  QByteArray texto(TVelETQOrientacao Orientacao, const QString& Fonte, int MultH, int MultV, int Vertical,
                   int Horizontal, const QString& Texto, int SubFonte = 0, bool Reverso = false) {
    return ppla.ComandoImprimirTexto(Orientacao, Fonte, MultH, MultV, Vertical, Horizontal,
                                     TextToCodePage(Texto, CP_ACP), SubFonte, Reverso);
  }

  // Passes the barcode text as a QString, unconverted, with the code shown by default and normal
  // orientation.
  QByteArray barras(const QString& Tipo, int Larga, int Fina, int Vertical, int Horizontal, const QString& Texto,
                    int Altura, TVelETQBarraExibeCodigo Exibe = Padrao,
                    TVelETQOrientacao Orientacao = N) {
    return ppla.ComandoImprimirBarras(Orientacao, Tipo, Larga, Fina, Vertical, Horizontal, Texto, Altura, Exibe);
  }

  TVelETQ etq;
  // Bound to etq, which must be declared first so it exists when the writer is built.
  TVelETQPpla ppla{&etq};
};

} // namespace

// ---- Settings, start and end blocks ----

TEST(TVelETQPpla, StartsInMillimetresWithItsOwnLimits) {
  TVelETQ etq;
  TVelETQPpla ppla(&etq);
  EXPECT_EQ(ppla.ModeloStr(), QStringLiteral("PPLA"));
  // The writer's own default unit is millimetres; the fixture above switches to tenths.
  EXPECT_EQ(ppla.Unidade(), TVelETQUnidade::etqMilimetros);
  // The copy count always takes four digits, so 9999 is the largest that fits.
  EXPECT_EQ(ppla.ComandoCopias(9999), "Q9999");
  EXPECT_EQ(MessageOf([&] { ppla.ComandoCopias(10000); }), QStringLiteral("NumCopias deve ser de 1 a 9999"));
  // Defaults in order: opening, cutter off (V0), metric, memory clear, temperature 10 and
  // resolution D11, joined by CR LF.
  EXPECT_EQ(ppla.ComandosIniciarEtiqueta(), "\x02L\r\n\x02V0\r\n\x02m\r\n\x02Q\r\nH10\r\nD11");
}

TEST_F(PplaTest, SettingsCommands) {
  struct Case {
    const char* name;
    std::function<void()> set;
    std::function<QByteArray()> command;
    QByteArray bytes;
  };
  TVelETQPpla& w = ppla;
  // Each factory returns a closure holding the value by copy and the writer by reference, so the
  // setting happens only when the case runs.
  auto temperatura = [&](int t) { return [&w, t] { w.SetTemperatura(t); }; };
  auto velocidade = [&](int v) { return [&w, v] { w.SetVelocidade(v); }; };
  auto pagina = [&](TVelETQPaginaCodigo p) { return [&w, p] { w.SetPaginaDeCodigo(p); }; };
  auto unidade = [&](TVelETQUnidade u) { return [&w, u] { w.SetUnidade(u); }; };
  const auto cmdTemperatura = [&] { return w.ComandoTemperatura(); };
  const auto cmdVelocidade = [&] { return w.ComandoVelocidade(); };
  const auto cmdPagina = [&] { return w.ComandoPaginaDeCodigo(); };
  const auto cmdMedida = [&] { return w.ComandoSistemaMedida(); };
  // Temperature 0 and speeds below 1 send nothing. Temperatures are two digits, and speeds 1 to 4
  // map to PA to PD. Code page 437 gives <0, every other listed page gives <2, and only inches
  // gives n.
  const std::vector<Case> cases = {
      {"temperature 0", temperatura(0), cmdTemperatura, ""},
      {"temperature 5", temperatura(5), cmdTemperatura, "H05"},
      {"temperature 15", temperatura(15), cmdTemperatura, "H15"},
      {"temperature 20", temperatura(20), cmdTemperatura, "H20"},
      {"speed -1", velocidade(-1), cmdVelocidade, ""},
      {"speed 0", velocidade(0), cmdVelocidade, ""},
      {"speed 1", velocidade(1), cmdVelocidade, "PA"},
      {"speed 2", velocidade(2), cmdVelocidade, "PB"},
      {"speed 3", velocidade(3), cmdVelocidade, "PC"},
      {"speed 4", velocidade(4), cmdVelocidade, "PD"},
      {"pceNone", pagina(TVelETQPaginaCodigo::pceNone), cmdPagina, ""},
      {"pce437", pagina(TVelETQPaginaCodigo::pce437), cmdPagina, "\x02KI<0"},
      {"pce850", pagina(TVelETQPaginaCodigo::pce850), cmdPagina, "\x02KI<2"},
      {"pce852", pagina(TVelETQPaginaCodigo::pce852), cmdPagina, "\x02KI<2"},
      {"pce860", pagina(TVelETQPaginaCodigo::pce860), cmdPagina, "\x02KI<2"},
      {"pce1250", pagina(TVelETQPaginaCodigo::pce1250), cmdPagina, "\x02KI<2"},
      {"pce1252", pagina(TVelETQPaginaCodigo::pce1252), cmdPagina, "\x02KI<2"},
      {"inches", unidade(TVelETQUnidade::etqPolegadas), cmdMedida, "\x02n"},
      {"millimetres", unidade(TVelETQUnidade::etqMilimetros), cmdMedida, "\x02m"},
      {"dots", unidade(TVelETQUnidade::etqDots), cmdMedida, "\x02m"},
      {"tenths", unidade(TVelETQUnidade::etqDecimoDeMilimetros), cmdMedida, "\x02m"},
      {"cutter on", [&] { w.SetGuilhotina(true); }, [&] { return w.ComandoGuilhotina(); }, "\x02V1"},
      {"cutter off", [&] { w.SetGuilhotina(false); }, [&] { return w.ComandoGuilhotina(); }, "\x02V0"},
      {"opening", [] {}, [&] { return w.ComandoAbertura(); }, "\x02L"},
      {"resolution", [] {}, [&] { return w.ComandoDensidadePontos(); }, "D11"},
      {"memory", [] {}, [&] { return w.ComandoLimparMemoria(); }, "\x02Q"},
      {"print", [] {}, [&] { return w.ComandoImprimir(); }, "E"},
      {"copies", [] {}, [&] { return w.ComandoCopias(1); }, "Q0001"},
      {"advance 0", [] {}, [&] { return w.ComandoAvancarEtiqueta(0); }, ""},
      {"advance 5", [] {}, [&] { return w.ComandoAvancarEtiqueta(5); }, "\x02" "f005"},
      {"no back-feed", [&] { w.SetBackFeed(TVelETQBackFeed::bfOn); }, [&] { return w.ComandoBackFeed(); }, ""},
      {"no sensor", [] {}, [&] { return w.ComandoSensorMidia(); }, ""},
      {"no size", [&] { w.Dimensoes().SetLargura(800); }, [&] { return w.ComandoTamanhoEtiqueta(); }, ""},
      {"no origin", [&] { w.SetOrigem(TVelETQOrigem::ogTop); }, [&] { return w.ComandoOrigemCoordenadas(); }, ""},
  };
  // All cases run in order on one writer, so a case sees what earlier setters left, which the
  // command under test ignores.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set();
    EXPECT_EQ(c.command(), c.bytes);
  }
}

// Both the single command and the whole start block refuse temperatures outside 0 to 20.
TEST_F(PplaTest, SettingsOutOfRangeAreRefused) {
  for (int t : {21, -1}) {
    ppla.SetTemperatura(t);
    EXPECT_EQ(MessageOf([&] { ppla.ComandoTemperatura(); }), QStringLiteral("Temperatura deve ser de 0 a 20"));
    EXPECT_EQ(MessageOf([&] { ppla.ComandosIniciarEtiqueta(); }), QStringLiteral("Temperatura deve ser de 0 a 20"));
  }
  ppla.SetTemperatura(10);
  ppla.SetVelocidade(5);
  EXPECT_EQ(MessageOf([&] { ppla.ComandoVelocidade(); }), QStringLiteral("Velocidade deve ser de 1 a 4 "));
}

TEST_F(PplaTest, StartBlockWithEverySetting) {
  ppla.SetGuilhotina(true);
  ppla.SetUnidade(TVelETQUnidade::etqPolegadas);
  ppla.SetTemperatura(15);
  ppla.SetVelocidade(3);
  ppla.SetPaginaDeCodigo(TVelETQPaginaCodigo::pce437);
  EXPECT_EQ(ppla.ComandosIniciarEtiqueta(),
            "\x02L\r\n\x02V1\r\n\x02n\r\n\x02Q\r\nH15\r\nD11\r\nPC\r\n\x02KI<0");
  // Not clearing memory drops Q. Temperature 0, speed -1 and no code page drop their lines,
  // leaving only opening, cutter, unit and resolution.
  ppla.SetLimparMemoria(false);
  ppla.SetTemperatura(0);
  ppla.SetVelocidade(-1);
  ppla.SetPaginaDeCodigo(TVelETQPaginaCodigo::pceNone);
  EXPECT_EQ(ppla.ComandosIniciarEtiqueta(), "\x02L\r\n\x02V1\r\n\x02n\r\nD11");
}

// The f value is the advance plus 220: 600 gives 820 and 779 gives 999. So 779 is the largest
// advance that fits three digits. Copy counts of 0 or -2 go out as Q0001.
TEST_F(PplaTest, EndBlockAddsThePrintersAdvanceOffset) {
  ppla.SetAvanco(500); // never used by PPLA
  struct Case {
    int copias, avanco;
    QByteArray bytes;
  };
  const std::vector<Case> cases = {
      {1, 600, "Q0001\r\nE\r\n\x02" "f820"}, {1, 0, "Q0001\r\nE\r\n\x02" "f220"},
      {1, 779, "Q0001\r\nE\r\n\x02" "f999"}, {0, 0, "Q0001\r\nE\r\n\x02" "f220"},
      {-2, 10, "Q0001\r\nE\r\n\x02" "f230"}, {9999, 1, "Q9999\r\nE\r\n\x02" "f221"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.copias << " copies, advance " << c.avanco);
    EXPECT_EQ(ppla.ComandosFinalizarEtiqueta(c.copias, c.avanco), c.bytes);
  }
  for (int avanco : {780, -1})
    EXPECT_EQ(MessageOf([&] { ppla.ComandosFinalizarEtiqueta(1, avanco); }),
              QStringLiteral("Avanço de Etiquetas deve ser de 0 a 779"));
  EXPECT_EQ(MessageOf([&] { ppla.ComandosFinalizarEtiqueta(10000, 0); }),
            QStringLiteral("NumCopias deve ser de 1 a 9999"));
}

TEST_F(PplaTest, JobOfTheRequestServiceEndsEveryLineWithCR) {
  // As the label component assembles it: start block, elements, end block
  // for one copy and advance 600, memory clearing, each item and CR LF.
  ppla.SetTemperatura(15);
  // Items are listed in the order the component sends them, ending with a second memory clear
  // after printing.
  const QList<QByteArray> items = {
      ppla.ComandosIniciarEtiqueta(),
      texto(N, "2", 1, 1, 150, 45, "ABC"),
      barras("E", 2, 2, 80, 45, "123", 60),
      ppla.ComandosFinalizarEtiqueta(1, 600),
      ppla.ComandoLimparMemoria(),
  };
  QByteArray job;
  // Each item gets CR LF here; TratarComandoAntesDeEnviar must then reduce every line end to a
  // single CR.
  for (const QByteArray& item : items)
    job += item + "\r\n";
  EXPECT_EQ(ppla.TratarComandoAntesDeEnviar(job),
            "\x02L\r\x02V0\r\x02m\r\x02Q\rH15\rD11\r"
            "1211000" "0150" "0045" "ABC\r"
            "1E220600080" "0045123\r"
            "Q0001\rE\r\x02" "f820\r\x02Q\r");
  // LF, CR LF and CR each become one CR.
  EXPECT_EQ(ppla.TratarComandoAntesDeEnviar("a\nb\r\nc\rd"), "a\rb\rc\rd");
  // A job of only blanks and a line feed comes back unchanged.
  EXPECT_EQ(ppla.TratarComandoAntesDeEnviar("  \n"), "  \n");
}

// ---- Texts ----

TEST_F(PplaTest, TextRecordInEveryRotationAndFont) {
  struct Case {
    TVelETQOrientacao orientacao;
    QString fonte;
    int multH, multV, subFonte;
    QByteArray bytes;
  };
  // Orientation digits run 1 for normal, 2 for 270, 3 for 180 and 4 for 90. Only font 9 keeps its
  // subfont; other fonts send 000. An empty font becomes 0, only the first character of "12"
  // counts, and multipliers above 9 become letters (10 is A, 23 is N). Negative multipliers become
  // 0.
  std::vector<Case> cases = {
      {N, "1", 1, 1, 0, "1111000" "0150" "0045" "ABC"}, // the worked example
      {TVelETQOrientacao::or270, "1", 1, 1, 0, "2111000" "0150" "0045" "ABC"},
      {TVelETQOrientacao::or180, "1", 1, 1, 0, "3111000" "0150" "0045" "ABC"},
      {TVelETQOrientacao::or90, "1", 1, 1, 0, "4111000" "0150" "0045" "ABC"},
      {N, "12", 2, 3, 7, "1123000" "0150" "0045" "ABC"},
      {N, "", 1, 1, 0, "1011000" "0150" "0045" "ABC"},
      {N, "9", 9, 10, 12, "199A012" "0150" "0045" "ABC"},
      {N, "9", 23, 0, 999, "19N0999" "0150" "0045" "ABC"},
      {N, "9", -1, 1, 0, "1901000" "0150" "0045" "ABC"},
  };
  // Fonts 0 to 8 with subfont 12 all send 000 for the subfont.
  for (char f = '0'; f <= '8'; ++f)
    cases.push_back({N, QString(QChar(f)), 1, 1, 12, "1" + QByteArray(1, f) + "11000" "0150" "0045" "ABC"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.toStdString());
    EXPECT_EQ(texto(c.orientacao, c.fonte, c.multH, c.multV, 150, 45, "ABC", c.subFonte), c.bytes);
  }
}

TEST_F(PplaTest, TextRefusals) {
  // 256 characters, one over the limit.
  const QString longo(256, u'x');
  const std::vector<std::pair<std::function<void()>, QString>> cases = {
      {[&] { texto(N, "1", 1, 1, 0, 0, longo); }, "Tamanho máximo para o texto 255 caracteres"},
      {[&] { texto(N, "A", 1, 1, 0, 0, "x"); }, "Fonte deve ser de 0 a 9"},
      {[&] { texto(N, "1", 1, 1, 0, 0, "x", 1000); }, "Subfonte deve ser de 0 a 999"},
      {[&] { texto(N, "9", 1, 1, 0, 0, "x", -1); }, "Subfonte deve ser de 0 a 999"},
      {[&] { texto(N, "1", 24, 1, 0, 0, "x"); }, "Informe um valor entre 0 e 24"},
      {[&] { texto(N, "1", 1, 24, 0, 0, "x"); }, "Informe um valor entre 0 e 24"},
      {[&] { texto(N, "1", 1, 1, 10000, 0, "x"); }, "Vertical deve ser de 0 a 9999"},
      {[&] { texto(N, "1", 1, 1, 10000, -1, "x"); }, "Vertical deve ser de 0 a 9999"},
      {[&] { texto(N, "1", 1, 1, 0, -1, "x"); }, "Horizontal deve ser de 0 a 9999"},
      {[&] { texto(N, "1", 1, 1, 0, 10000, "x"); }, "Horizontal deve ser de 0 a 9999"},
  };
  for (const auto& [action, message] : cases) {
    SCOPED_TRACE(message.toStdString());
    EXPECT_EQ(MessageOf(action), message);
  }
  const QString cheio(255, u'x');
  // 255 characters pass untouched.
  EXPECT_EQ(texto(N, "1", 1, 1, 0, 0, cheio), "1111000" "0000" "0000" "" + cheio.toLatin1());
}

TEST_F(PplaTest, ReversePrintingIsSwitchedOnlyWhereItChanges) {
  // The writer remembers the last mode: A5 goes out only when reverse starts and A1 only when it
  // stops, each before the record.
  EXPECT_EQ(texto(N, "1", 1, 1, 10, 20, "a", 0, false), "1111000" "0010" "0020" "a");
  EXPECT_EQ(texto(N, "1", 1, 1, 10, 20, "b", 0, true), "A5\r\n1111000" "0010" "0020" "b");
  EXPECT_EQ(texto(N, "1", 1, 1, 10, 20, "c", 0, true), "1111000" "0010" "0020" "c");
  EXPECT_EQ(texto(N, "1", 1, 1, 10, 20, "d", 0, false), "A1\r\n1111000" "0010" "0020" "d");
  // A refused element sends nothing, so the printer's state is unchanged.
  EXPECT_THROW(texto(N, "1", 1, 1, 10000, 20, "e", 0, true), Exception);
  // The refused reverse element did not update the remembered mode, so f still gets A5.
  EXPECT_EQ(texto(N, "1", 1, 1, 10, 20, "f", 0, true), "A5\r\n1111000" "0010" "0020" "f");
}

TEST_F(PplaTest, PositionsAreBroughtToThePrintersUnit) {
  struct Case {
    TVelETQUnidade unidade;
    TVelETQDPI dpi;
    int vertical, horizontal;
    QByteArray posicao;
  };
  // Millimetres and inches are sent in tenths and hundredths: 15 mm is 0150 and 2 in is 0200. Dots
  // come out as whole millimetres: at 203 dpi, 80 dots (10.01 mm) give 0100 and 12 dots (1.50 mm)
  // give 0020. At 300 dpi, 80 dots give 0070.
  const std::vector<Case> cases = {
      {TVelETQUnidade::etqMilimetros, TVelETQDPI::dpi203, 15, 4, "01500040"},
      {TVelETQUnidade::etqPolegadas, TVelETQDPI::dpi203, 2, 1, "02000100"},
      {TVelETQUnidade::etqDots, TVelETQDPI::dpi203, 80, 12, "01000020"}, // 10.01 and 1.50 mm
      {TVelETQUnidade::etqDots, TVelETQDPI::dpi300, 80, 24, "00700020"},
      {TVelETQUnidade::etqDecimoDeMilimetros, TVelETQDPI::dpi203, 150, 9999, "01509999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.posicao.toStdString());
    ppla.SetUnidade(c.unidade);
    ppla.SetDPI(c.dpi);
    EXPECT_EQ(texto(N, "1", 1, 1, c.vertical, c.horizontal, "T"), "1111000" + c.posicao + "T");
    // Sizes are sent as given, whatever the unit.
    EXPECT_EQ(ppla.ComandoImprimirLinha(c.vertical, c.horizontal, 300, 5), "1X11000" + c.posicao + "L300005");
  }
  // 1000 mm becomes 10000 tenths, past four digits, so the limit applies after conversion. Even
  // the largest int is refused rather than wrapping.
  ppla.SetUnidade(TVelETQUnidade::etqMilimetros);
  EXPECT_EQ(MessageOf([&] { texto(N, "1", 1, 1, 1000, 0, "x"); }), QStringLiteral("Vertical deve ser de 0 a 9999"));
  EXPECT_EQ(MessageOf([&] { texto(N, "1", 1, 1, 0, 1000, "x"); }), QStringLiteral("Horizontal deve ser de 0 a 9999"));
  EXPECT_EQ(MessageOf([&] { texto(N, "1", 1, 1, 0x7FFFFFFF, 0, "x"); }),
            QStringLiteral("Vertical deve ser de 0 a 9999"));
}

TEST_F(PplaTest, ElementDataNeverCarriesControlBytes) {
  // STX, CR, LF and DEL each become one space, so CR LF leaves two spaces.
  EXPECT_EQ(texto(N, "1", 1, 1, 0, 0, "A\x02" "B\r\nC\x7F" "D"), "1111000" "0000" "0000" "A B  C D");
  EXPECT_EQ(barras("E", 2, 2, 0, 0, "12\n34\x1B", 60), "1E220600000" "0000" "12 34 ");
  EXPECT_EQ(ppla.ComandoImprimirQRCode(0, 0, "a\rb\x03", 4, 0, 2), "1W1D44000" "0000" "0000" "2,LA,a b ");
  // Texts in the printer's code page: plain ASCII by default, code page 850
  // bytes when the component converted to it.
  EXPECT_EQ(texto(N, "1", 1, 1, 0, 0, "Acao"), "1111000" "0000" "0000" "Acao");
  // Code page 850 bytes pass as they are, since only control bytes are replaced.
  EXPECT_EQ(texto(N, "1", 1, 1, 0, 0, printerText(TextToCodePage(QStringLiteral("Ação"), 850))),
            "1111000" "0000" "0000" "A\x87\xC6o");
  // A barcode text goes out one byte per character, Ç as 0xC7.
  EXPECT_EQ(barras("E", 2, 2, 0, 0, QStringLiteral("Ç1"), 60), "1E220600000" "0000" "\xC7" "1");
}

// ---- Barcodes and QR codes ----

TEST_F(PplaTest, BarcodeLetterOfEveryKind) {
  // STANDARD and CODE11 have no PPLA letter; the record is checked only for kinds that have one.
  const std::vector<std::pair<TVelTipoCodBarra, QString>> letters = {
      {TVelTipoCodBarra::barEAN13, "F"},      {TVelTipoCodBarra::barEAN8, "G"},
      {TVelTipoCodBarra::barSTANDARD, ""},    {TVelTipoCodBarra::barINTERLEAVED, "D"},
      {TVelTipoCodBarra::barCODE128, "E"},    {TVelTipoCodBarra::barCODE39, "A"},
      {TVelTipoCodBarra::barCODE93, "O"},     {TVelTipoCodBarra::barUPCA, "B"},
      {TVelTipoCodBarra::barCODABAR, "I"},    {TVelTipoCodBarra::barMSI, "K"},
      {TVelTipoCodBarra::barCODE11, ""},
  };
  for (const auto& [tipo, letter] : letters) {
    SCOPED_TRACE(enumName(tipo).toStdString());
    EXPECT_EQ(ppla.ConverterTipoBarras(tipo), letter);
    if (!letter.isEmpty()) {
      // Wide 3, narrow 1 and height 100 give 31100 after the letter.
      EXPECT_EQ(barras(letter, 3, 1, 80, 45, "0123", 100), "1" + letter.toLatin1() + "31100" "0080" "0045" "0123");
    }
  }
}

TEST_F(PplaTest, BarcodeRecord) {
  // The worked example: type F, widths 2 and 2, height 60, at 80, 45.
  EXPECT_EQ(barras("F", 2, 2, 80, 45, "7891234567895", 60), "1F2206000800045" "7891234567895");

  struct Case {
    QString tipo;
    TVelETQBarraExibeCodigo exibe;
    TVelETQOrientacao orientacao;
    int larga, fina;
    QByteArray inicio;
  };
  // The type is upper-cased when the code is shown and lower-cased when it is hidden. An empty
  // type becomes A, only the first letter of "Ean" counts, widths above 9 become letters (10 is A,
  // 23 is N), and a negative width becomes 0.
  const std::vector<Case> cases = {
      {"f", Padrao, N, 2, 2, "1F22"},
      {"F", TVelETQBarraExibeCodigo::becNAO, N, 2, 2, "1f22"},
      {"f", TVelETQBarraExibeCodigo::becSIM, N, 2, 2, "1F22"},
      {"t", Padrao, TVelETQOrientacao::or270, 10, 23, "2TAN"},
      {"", Padrao, TVelETQOrientacao::or180, 9, 0, "3A90"},
      {"", TVelETQBarraExibeCodigo::becNAO, TVelETQOrientacao::or90, 1, 1, "4a11"},
      {"Ean", Padrao, N, -3, 1, "1E01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inicio.toStdString());
    EXPECT_EQ(barras(c.tipo, c.larga, c.fina, 80, 45, "1", 60, c.exibe, c.orientacao),
              c.inicio + "060" "0080" "0045" "1");
  }

  // In millimetres the barcode height is converted too: 6 becomes 060, while line sizes stay as
  // given.
  ppla.SetUnidade(TVelETQUnidade::etqMilimetros);
  EXPECT_EQ(barras("E", 2, 2, 8, 4, "1", 6), "1E22060" "0080" "0040" "1");
  ppla.SetUnidade(TVelETQUnidade::etqDecimoDeMilimetros);

  const QString longo(300, u'7');
  // Barcode data longer than 255 characters is cut to 255.
  EXPECT_EQ(barras("E", 2, 2, 0, 0, longo, 60), "1E220600000" "0000" + QByteArray(255, '7'));
}

TEST_F(PplaTest, BarcodeRefusals) {
  const std::vector<std::pair<std::function<void()>, QString>> cases = {
      {[&] { barras("U", 2, 2, 0, 0, "1", 60); }, "Tipo Cod.Barras deve ser de \"A\" a \"T\""},
      {[&] { barras("1", 2, 2, 0, 0, "1", 60); }, "Tipo Cod.Barras deve ser de \"A\" a \"T\""},
      {[&] { barras("É", 2, 2, 0, 0, "1", 60); }, "Tipo Cod.Barras deve ser de \"A\" a \"T\""},
      {[&] { barras("E", 2, 2, 0, 0, "1", 1000); }, "Altura Barras deve ser de 0 a 999"},
      {[&] { barras("E", 2, 2, 0, 0, "1", -1); }, "Altura Barras deve ser de 0 a 999"},
      {[&] { barras("E", 24, 2, 0, 0, "1", 60); }, "Informe um valor entre 0 e 24"},
      {[&] { barras("E", 2, 24, 0, 0, "1", 60); }, "Informe um valor entre 0 e 24"},
      {[&] { barras("E", 2, 2, 10000, 0, "1", 60); }, "Vertical deve ser de 0 a 9999"},
  };
  for (const auto& [action, message] : cases) {
    SCOPED_TRACE(message.toStdString());
    EXPECT_EQ(MessageOf(action), message);
  }
  ppla.SetUnidade(TVelETQUnidade::etqMilimetros);
  // 100 mm becomes 1000 tenths, past three digits.
  EXPECT_EQ(MessageOf([&] { barras("E", 2, 2, 0, 0, "1", 100); }), QStringLiteral("Altura Barras deve ser de 0 a 999"));
}

TEST_F(PplaTest, QRCodeRecord) {
  const QString url = QStringLiteral("https://velorim.example/q?p=1|2");
  struct Case {
    int modulo, nivel, tipo;
    QByteArray bytes;
  };
  // The module size is written twice, with 10 as A and 23 as N. Levels 0 to 3 map to L, M, Q and
  // H, and 7 falls back to L. The model number leads the data.
  const std::vector<Case> cases = {
      {4, 0, 2, "1W1D44000" "0150" "0045" "2,LA," + url.toLatin1()},
      {1, 1, 1, "1W1D11000" "0150" "0045" "1,MA," + url.toLatin1()},
      {10, 2, 2, "1W1DAA000" "0150" "0045" "2,QA," + url.toLatin1()},
      {23, 3, 2, "1W1DNN000" "0150" "0045" "2,HA," + url.toLatin1()},
      {4, 7, 2, "1W1D44000" "0150" "0045" "2,LA," + url.toLatin1()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.toStdString());
    EXPECT_EQ(ppla.ComandoImprimirQRCode(150, 45, url, c.modulo, c.nivel, c.tipo), c.bytes);
  }
  const QString longo(400, u'9');
  // QR data is not cut, unlike texts and barcodes.
  EXPECT_EQ(ppla.ComandoImprimirQRCode(0, 0, longo, 4, 0, 2), "1W1D44000" "0000" "0000" "2,LA," + longo.toLatin1());
  EXPECT_EQ(MessageOf([&] { ppla.ComandoImprimirQRCode(0, 0, "x", 24, 0, 2); }),
            QStringLiteral("Informe um valor entre 0 e 24"));
  EXPECT_EQ(MessageOf([&] { ppla.ComandoImprimirQRCode(0, -5, "x", 4, 0, 2); }),
            QStringLiteral("Horizontal deve ser de 0 a 9999"));
}

// ---- Lines, boxes and stored images ----

TEST_F(PplaTest, LinesAndBoxes) {
  // Line record: fixed X prefix, the position, then L with width and height in three digits each.
  EXPECT_EQ(ppla.ComandoImprimirLinha(10, 20, 300, 5), "1X11000" "0010" "0020" "L300005");
  EXPECT_EQ(ppla.ComandoImprimirLinha(0, 0, 0, 999), "1X11000" "0000" "0000" "L000999");
  // In a box the sixth argument is written before the fifth, and the seventh does not appear: (3,
  // 4, 7) gives 004003.
  EXPECT_EQ(ppla.ComandoImprimirCaixa(10, 20, 300, 200, 3, 4, 7), "1X11000" "0010" "0020" "B300200004003");
  EXPECT_EQ(ppla.ComandoImprimirCaixa(10, 20, 999, 0, 999, 0, 0), "1X11000" "0010" "0020" "B999000000999");

  const std::vector<std::pair<std::function<void()>, QString>> cases = {
      {[&] { ppla.ComandoImprimirLinha(0, 0, 1000, 5); }, "Largura deve ser de 0 a 999"},
      {[&] { ppla.ComandoImprimirLinha(0, 0, 1000, -1); }, "Largura deve ser de 0 a 999"},
      {[&] { ppla.ComandoImprimirLinha(0, 0, 5, -1); }, "Altura deve ser de 0 a 999"},
      {[&] { ppla.ComandoImprimirLinha(-1, 0, 5, 5); }, "Vertical deve ser de 0 a 9999"},
      {[&] { ppla.ComandoImprimirCaixa(0, 0, -1, 5, 1, 1, 0); }, "Largura deve ser de 0 a 999"},
      {[&] { ppla.ComandoImprimirCaixa(0, 0, 5, 1000, 1, 1, 0); }, "Altura deve ser de 0 a 999"},
      {[&] { ppla.ComandoImprimirCaixa(0, 0, 5, 5, 1000, 1000, 0); }, "Espessura Horizontal deve ser de 0 a 999"},
      {[&] { ppla.ComandoImprimirCaixa(0, 0, 5, 5, -1, 1, 0); }, "Espessura Vertical deve ser de 0 a 999"},
      {[&] { ppla.ComandoImprimirCaixa(0, 10000, 5, 5, 1, 1, 0); }, "Horizontal deve ser de 0 a 9999"},
  };
  for (const auto& [action, message] : cases) {
    SCOPED_TRACE(message.toStdString());
    EXPECT_EQ(MessageOf(action), message);
  }
}

TEST_F(PplaTest, StoredImage) {
  struct Case {
    int mult;
    QString nome;
    QByteArray bytes;
  };
  // Names are upper-cased, keep only ASCII letters and digits (Ação 2 becomes AO2) and are cut to
  // 16 characters. Multipliers 0 and -4 go out as 01.
  const std::vector<Case> cases = {
      {0, "logo", "1Y01000" "0010" "0020" "LOGO"},
      {1, "logo-01.bmp", "1Y01000" "0010" "0020" "LOGO01BMP"},
      {-4, "Ação 2", "1Y01000" "0010" "0020" "AO2"},
      {2, "abcdefghijklmnopqrstu", "1Y02000" "0010" "0020" "ABCDEFGHIJKLMNOP"},
      {99, "x", "1Y99000" "0010" "0020" "X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.toStdString());
    EXPECT_EQ(ppla.ComandoImprimirImagem(c.mult, 10, 20, c.nome), c.bytes);
  }
  EXPECT_EQ(MessageOf([&] { ppla.ComandoImprimirImagem(100, 10, 20, "x"); }),
            QStringLiteral("Multiplicador Imagem deve ser de 0 a 99"));
}

// ---- Image downloads and erases ----

TEST_F(PplaTest, BMP2HEXListsTheRowsFromTheBottomUp) {
  QBuffer bmp;
  bmp.setData(fixture("mono10x3.bmp"));
  bmp.open(QIODevice::ReadOnly);
  // Raster rows top first: C0 7F, 81 BF, FF FF (padding bits 1).
  EXPECT_EQ(ppla.BMP2HEX(bmp, true), QStringLiteral("8002FFFF\r800281BF\r8002C07F\rFFFF\r"));
  // The second call reads the same buffer and lists the same rows, so the method does not rely on
  // the stream position. With false, every bit is inverted and the padding ends as 0: C07F becomes
  // 3F80.
  EXPECT_EQ(ppla.BMP2HEX(bmp, false), QStringLiteral("80020000\r80027E40\r80023F80\rFFFF\r"));
}

TEST_F(PplaTest, ImageDownloads) {
  const QByteArray bmp = fixture("mono10x3.bmp");
  const QByteArray pcx = fixture("mono16x2.pcx");
  const QByteArray hexBmp = "80020000\r80027E40\r80023F80\rFFFF\r";
  const QByteArray hexBmpFlipped = "8002FFFF\r800281BF\r8002C07F\rFFFF\r";
  const QByteArray raw = "any bytes \x02\r\n\xFF";
  struct Case {
    const char* name;
    QByteArray file;
    QString tipo;
    bool flipped;
    QByteArray bytes; // after STX "IA", the format letter, the name and CR
  };
  // BMP is always converted to hex rows and sent as F. PCX and IMG go raw, upper-case when
  // flipped. HEX goes raw as F either way.
  const std::vector<Case> cases = {
      {"empty type is BMP", bmp, "", false, "F" "LOGO1\r" + hexBmp},
      {".bmp", bmp, ".bmp", false, "F" "LOGO1\r" + hexBmp},
      {"BMP flipped", bmp, "BMP", true, "F" "LOGO1\r" + hexBmpFlipped},
      {".pcx", pcx, ".pcx", false, "p" "LOGO1\r" + pcx},
      {"PCX flipped", pcx, "pcx", true, "P" "LOGO1\r" + pcx},
      {"IMG", raw, ".img", false, "i" "LOGO1\r" + raw},
      {"IMG flipped", raw, "IMG", true, "I" "LOGO1\r" + raw},
      {"HEX", raw, ".Hex", false, "F" "LOGO1\r" + raw},
      {"HEX flipped", raw, "hex", true, "F" "LOGO1\r" + raw},
      // The type is the last three characters, whatever stands before them.
      {"type ending in bmp", bmp, "xbmp", false, "F" "LOGO1\r" + hexBmp},
      {"file name as type", bmp, "logo.bmp", false, "F" "LOGO1\r" + hexBmp},
      {"file name ending in pcx", pcx, "a.b.PCX", false, "p" "LOGO1\r" + pcx},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QBuffer stream;
    stream.setData(c.file);
    stream.open(QIODevice::ReadOnly);
    // Started seven bytes in, yet the expected output holds the whole file, so the writer reads
    // from the start.
    stream.seek(7);
    QString nome = QStringLiteral("logo-1");
    EXPECT_EQ(ppla.ComandoCarregarImagem(stream, nome, c.flipped, c.tipo), "\x02IA" + c.bytes);
    // Non-alphanumerics are dropped from the name and it is upper-cased.
    EXPECT_EQ(nome, QStringLiteral("LOGO1"));
  }
}

TEST_F(PplaTest, ImageDownloadRefusals) {
  const QByteArray bmp = fixture("mono10x3.bmp");
  const QByteArray pcx = fixture("mono16x2.pcx");
  QByteArray pcx8 = pcx;
  // Byte 3 of a PCX header holds the bits per pixel, so 8 turns the fixture into a non-monochrome
  // image.
  pcx8[3] = 8;
  struct Case {
    const char* name;
    QByteArray file;
    QString tipo;
    QString message;
  };
  const QString formato = QStringLiteral("Formato de Imagem deve ser: BMP, PCX, IMG ou HEX, e Monocromática");
  // Only the last three characters pick the format, so the contents must match it. bmpx and mp
  // fall to the generic refusal, and a read past the end reports a stream error.
  const std::vector<Case> cases = {
      {"PCX named BMP", pcx, "bmp", "Imagem não é BMP Monocromática"},
      {"BMP named PCX", bmp, ".pcx", "Imagem não é PCX Monocromática"},
      {"8-bit PCX", pcx8, "PCX", "Imagem não é PCX Monocromática"},
      {"truncated BMP", bmp.left(bmp.size() - 1), "BMP", "Stream read error"},
      {"JPG", bmp, ".jpg", formato},
      {"BMP before the last three", bmp, "bmpx", formato},
      {"shorter than three", bmp, "mp", formato},
      {"PCX named logo.bmp", pcx, "logo.bmp", "Imagem não é BMP Monocromática"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QBuffer stream;
    stream.setData(c.file);
    stream.open(QIODevice::ReadOnly);
    QString nome = QStringLiteral("logo");
    EXPECT_EQ(MessageOf([&] { ppla.ComandoCarregarImagem(stream, nome, false, c.tipo); }), c.message);
  }
}

TEST_F(PplaTest, ImageErase) {
  // "*" erases all images. A name is cleaned as for stored images, kept to 16 characters and
  // closed by CR.
  EXPECT_EQ(ppla.ComandoApagarImagem("*"), QStringLiteral("\x02qA"));
  EXPECT_EQ(ppla.ComandoApagarImagem("logo.pcx"), QStringLiteral("\x02xAGLOGOPCX\r"));
  EXPECT_EQ(ppla.ComandoApagarImagem("a-very-long-image-name"), QStringLiteral("\x02xAGAVERYLONGIMAGENA\r"));
}

TEST_F(PplaTest, OperationsPPLALacksStayRefused) {
  // RFID is refused by name, unlike the ESC writer, which returns empty commands.
  EXPECT_EQ(MessageOf([&] { ppla.ComandoGravaRFIDASCII("A"); }),
            QStringLiteral("Metodo: ComandoGravaRFIDASCII não implementada em: PPLA"));
  EXPECT_EQ(MessageOf([&] { ppla.ComandoGravaRFIDHexaDecimal("0A"); }),
            QStringLiteral("Metodo: ComandoGravaRFIDHexaDecimal não implementada em: PPLA"));
}
