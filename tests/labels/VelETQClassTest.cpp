// The label writer base: its settings, the start and end blocks it builds
// from the commands of a language, its refusals, the unit conversions with
// their rounding, the colour and label size objects, and the image check.
#include "VelETQ.h"
#include "VelETQClass.h"
#include "VelUtilStrings.h"
#include "support/VelTestSupport.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// A language whose every command is its own name, so that the blocks show
// which commands they join and in what order; it also opens the base's
// helpers to the tests.
class NamedCommands : public TVelETQClass {
public:
  using TVelETQClass::TVelETQClass;
  using TVelETQClass::dadosSemControle;
  using TVelETQClass::VerificarImagemMonocromatica;

  QByteArray ComandoAbertura() override { return "Abertura"; }
  QByteArray ComandoBackFeed() override { return "BackFeed"; }
  QByteArray ComandoSensorMidia() override { return "SensorMidia"; }
  QByteArray ComandoGuilhotina() override { return "Guilhotina"; }
  // The size command is empty here, and the expected start blocks hold no blank entry for it.
  QByteArray ComandoTamanhoEtiqueta() override { return ""; }
  QByteArray ComandoSistemaMedida() override { return "SistemaMedida"; }
  QByteArray ComandoTemperatura() override { return "Temperatura"; }
  QByteArray ComandoPaginaDeCodigo() override { return "PaginaDeCodigo"; }
  QByteArray ComandoDensidadePontos() override { return "DensidadePontos"; }
  QByteArray ComandoOrigemCoordenadas() override { return "OrigemCoordenadas"; }
  QByteArray ComandoVelocidade() override { return "Velocidade"; }
  QByteArray ComandoLimparMemoria() override { return "LimparMemoria"; }
  QByteArray ComandoCopias(int NumCopias) override {
    // The base call runs first so that its 1 to 999 range check still throws before a name is
    // built; this class therefore refuses the same counts as the base.
    TVelETQClass::ComandoCopias(NumCopias);
    return "Copias" + QByteArray::number(NumCopias);
  }
  QByteArray ComandoImprimir() override { return "Imprimir"; }
  // The advance is echoed in the command, letting the end block show whether Avanco or the given
  // advance was used.
  QByteArray ComandoAvancarEtiqueta(int aAvancoEtq) override {
    return "Avancar" + QByteArray::number(aAvancoEtq);
  }
};

// Every test gets a fresh TVelETQ to own its writers, so settings changed in one test never reach
// another.
class ETQClassTest : public ::testing::Test {
protected:
  TVelETQ etq;
};

} // namespace

TEST_F(ETQClassTest, RefusesAnOwnerThatIsNotALabelComponent) {
  // A null owner is refused in the constructor; MessageOf turns the thrown exception into its
  // message text.
  EXPECT_EQ(MessageOf([] { TVelETQClass writer(nullptr); }),
            QStringLiteral("Essa Classe deve ser instanciada por TVelETQ"));
}

TEST_F(ETQClassTest, StartsWithTheInitialSettings) {
  TVelETQClass w(&etq);
  EXPECT_EQ(w.ModeloStr(), QStringLiteral("Não Definida"));
  EXPECT_TRUE(w.LimparMemoria());
  EXPECT_EQ(w.Origem(), TVelETQOrigem::ogNone);
  EXPECT_EQ(w.DeteccaoEtiqueta(), TVelETQDeteccaoEtiqueta::mdeGap);
  EXPECT_EQ(w.BackFeed(), TVelETQBackFeed::bfNone);
  EXPECT_FALSE(w.Guilhotina());
  EXPECT_EQ(w.PaginaDeCodigo(), TVelETQPaginaCodigo::pceNone);
  EXPECT_EQ(w.Unidade(), TVelETQUnidade::etqDecimoDeMilimetros);
  EXPECT_EQ(w.Temperatura(), 10);
  // Speed and every dimension start at -1, the same value Clear gives dimensions to mean "not
  // set".
  EXPECT_EQ(w.Velocidade(), -1);
  EXPECT_EQ(w.DPI(), TVelETQDPI::dpi203);
  EXPECT_EQ(w.Avanco(), 0);
  // The front colour starts black with opacity 255 and the background white with opacity 0.
  EXPECT_EQ(w.CorFrente().Color(), 0x000000u);
  EXPECT_EQ(w.CorFrente().Opacidade(), 255);
  EXPECT_EQ(w.CorFundo().Color(), 0xFFFFFFu);
  EXPECT_EQ(w.CorFundo().Opacidade(), 0);
  EXPECT_EQ(w.Dimensoes().Largura(), -1);
  EXPECT_EQ(w.Dimensoes().Altura(), -1);
  EXPECT_EQ(w.Dimensoes().EspacoEntreEtiquetas(), -1);
  EXPECT_EQ(w.Dimensoes().EspacoEsquerda(), -1);
}

// The base joins no commands, yet its end block still sends the copy count through ComandoCopias:
// 999 passes and 1000 throws.
TEST_F(ETQClassTest, BaseBlocksAreEmptyAndStillCheckTheCopies) {
  TVelETQClass w(&etq);
  EXPECT_EQ(w.ComandosIniciarEtiqueta(), QByteArray());
  w.SetPaginaDeCodigo(TVelETQPaginaCodigo::pce850);
  EXPECT_EQ(w.ComandosIniciarEtiqueta(), QByteArray());
  // A count of 0 passes here but not in ComandoCopias, because the end block first turns counts
  // below 1 into 1.
  EXPECT_EQ(w.ComandosFinalizarEtiqueta(0, 0), QByteArray());
  EXPECT_EQ(w.ComandosFinalizarEtiqueta(999, 5), QByteArray());
  for (int copias : {1000, 0, -1}) {
    SCOPED_TRACE(copias);
    EXPECT_EQ(MessageOf([&] { w.ComandoCopias(copias); }), QStringLiteral("NumCopias deve ser de 1 a 999"));
  }
  EXPECT_EQ(MessageOf([&] { w.ComandosFinalizarEtiqueta(1000, 0); }),
            QStringLiteral("NumCopias deve ser de 1 a 999"));
}

TEST_F(ETQClassTest, StartBlockJoinsTheCommandsInOrder) {
  NamedCommands w(&etq);
  // The commands are joined by CR LF with none after the last; PaginaDeCodigo is absent because
  // the page starts as pceNone.
  EXPECT_EQ(w.ComandosIniciarEtiqueta(),
            "BackFeed\r\nAbertura\r\nSensorMidia\r\nGuilhotina\r\nSistemaMedida\r\nLimparMemoria\r\n"
            "Temperatura\r\nDensidadePontos\r\nOrigemCoordenadas\r\nVelocidade");
  // Turning memory clearing off drops LimparMemoria, and setting a code page appends
  // PaginaDeCodigo after Velocidade at the very end.
  w.SetLimparMemoria(false);
  w.SetPaginaDeCodigo(TVelETQPaginaCodigo::pce437);
  EXPECT_EQ(w.ComandosIniciarEtiqueta(),
            "BackFeed\r\nAbertura\r\nSensorMidia\r\nGuilhotina\r\nSistemaMedida\r\n"
            "Temperatura\r\nDensidadePontos\r\nOrigemCoordenadas\r\nVelocidade\r\nPaginaDeCodigo");
}

TEST_F(ETQClassTest, EndBlockTakesAvancoForNoAdvanceAndOneCopyForNone) {
  NamedCommands w(&etq);
  // Avanco 35 is the fallback: an advance of 0 or below uses it, and any count below 1 is sent as
  // 1, as the second and third cases show.
  w.SetAvanco(35);
  struct Case {
    int copias, avanco;
    QByteArray block;
  };
  const std::vector<Case> cases = {
      {2, 10, "Copias2\r\nImprimir\r\nAvancar10"},
      {0, 0, "Copias1\r\nImprimir\r\nAvancar35"},
      {-3, -1, "Copias1\r\nImprimir\r\nAvancar35"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block.toStdString());
    // Each block is Copias, Imprimir and the advance, in that order, joined by CR LF.
    EXPECT_EQ(w.ComandosFinalizarEtiqueta(c.copias, c.avanco), c.block);
  }
}

TEST_F(ETQClassTest, RefusesEveryElementOperation) {
  TVelETQClass w(&etq);
  QBuffer stream;
  QString nome = QStringLiteral("logo");
  // Each element command of the base throws a message naming the method and ModeloStr, which is
  // "Não Definida" for the base.
  const std::vector<std::pair<QString, std::function<void()>>> cases = {
      {"ComandoImprimirTexto",
       [&] { w.ComandoImprimirTexto(TVelETQOrientacao::orNormal, "1", 1, 1, 0, 0, "A", 0, false); }},
      {"ComandoImprimirBarras",
       [&] {
         w.ComandoImprimirBarras(TVelETQOrientacao::orNormal, "E", 2, 2, 0, 0, "1", 50,
                                 TVelETQBarraExibeCodigo::becPadrao);
       }},
      {"ComandoImprimirQRCode", [&] { w.ComandoImprimirQRCode(0, 0, "x", 4, 0, 2); }},
      {"ComandoImprimirLinha", [&] { w.ComandoImprimirLinha(0, 0, 10, 10); }},
      {"ComandoImprimirCaixa", [&] { w.ComandoImprimirCaixa(0, 0, 10, 10, 1, 1, 0); }},
      {"ComandoImprimirImagem", [&] { w.ComandoImprimirImagem(1, 0, 0, "logo"); }},
      {"ComandoCarregarImagem", [&] { w.ComandoCarregarImagem(stream, nome, false, "BMP"); }},
      {"ComandoApagarImagem", [&] { w.ComandoApagarImagem("*"); }},
      {"ComandoGravaRFIDHexaDecimal", [&] { w.ComandoGravaRFIDHexaDecimal("0A"); }},
      {"ComandoGravaRFIDASCII", [&] { w.ComandoGravaRFIDASCII("A"); }},
  };
  for (const auto& [name, action] : cases) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(MessageOf(action), "Metodo: " + name + " não implementada em: Não Definida");
  }
  // The name passed by reference to ComandoCarregarImagem is left as it was when the call throws.
  EXPECT_EQ(nome, QStringLiteral("logo"));
}

TEST_F(ETQClassTest, SmallAnswersOfTheBase) {
  TVelETQClass w(&etq);
  // The base maps a barcode kind to its enum integer written as text, for 0 through 10.
  for (int i = 0; i <= 10; ++i)
    EXPECT_EQ(w.ConverterTipoBarras(static_cast<TVelTipoCodBarra>(i)), QString::number(i));

  // Levels 1, 2 and 3 give M, Q and H; 0 and anything outside, such as -1 or 4, give L.
  const std::vector<std::pair<int, QString>> letras = {{0, "L"}, {-1, "L"}, {4, "L"},
                                                       {1, "M"}, {2, "Q"},  {3, "H"}};
  for (const auto& [nivel, letra] : letras)
    EXPECT_EQ(w.LetraCorrecaoQRCode(nivel), letra) << nivel;

  // CR LF, a lone CR and a lone LF each become one LF, so "A\r\nB\rC\nD\r\n" turns into four
  // LF-ended lines.
  EXPECT_EQ(w.TratarComandoAntesDeEnviar("A\r\nB\rC\nD\r\n"), "A\nB\nC\nD\n");
  // Other control bytes and bytes above 0x7F pass through untouched; only line ends change.
  EXPECT_EQ(w.TratarComandoAntesDeEnviar("\x02L\r\n\xE9\x81\xFF"), "\x02L\n\xE9\x81\xFF");
  // Text made of nothing but spaces and line ends comes back exactly as given.
  EXPECT_EQ(w.TratarComandoAntesDeEnviar(" \r\n\r "), " \r\n\r ");

  EXPECT_EQ(enumName(TVelETQOrientacao::or90), QStringLiteral("or90"));
  EXPECT_EQ(enumName(TVelETQBarraExibeCodigo::becNAO), QStringLiteral("becNAO"));
  EXPECT_EQ(enumName(TVelTipoCodBarra::barEAN13), QStringLiteral("barEAN13"));
  EXPECT_EQ(enumName(TVelTipoCodBarra::barCODE11), QStringLiteral("barCODE11"));
}

TEST_F(ETQClassTest, ElementDataNeverCarriesControlBytes) {
  QString texto = QStringLiteral("a\x01\tb\r\nc\x1F\x7F d é€");
  // Every byte below 0x20 and 0x7F becomes a space, so CR LF becomes two spaces, while é and €
  // become the single bytes E9 and 80.
  EXPECT_EQ(NamedCommands::dadosSemControle(texto), QByteArray("a  b  c   d \xE9\x80"));
  // A text already in the printer's code page, widened as ANSI text, comes
  // back byte for byte.
  QByteArray bytes;
  QByteArray expected;
  // All 256 byte values are fed through; only the 33 control values, 0 to 31 and 127, are expected
  // as spaces, and the rest unchanged.
  for (int b = 0; b < 256; ++b) {
    bytes += static_cast<char>(b);
    expected += (b < 0x20 || b == 0x7F) ? ' ' : static_cast<char>(b);
  }
  // The bytes, widened to text by AnsiBytesToString, must narrow back to themselves.
  EXPECT_EQ(NamedCommands::dadosSemControle(AnsiBytesToString(bytes, false)), expected);
}

// ---- Unit conversions ----

TEST_F(ETQClassTest, ConverterParaUnidadeRoundsHalvesToEven) {
  using U = TVelETQUnidade;
  struct Case {
    U from, to;
    TVelETQDPI dpi;
    int value, result;
  };
  // Results round half to even: 150 tenths at 203 dpi are 15 mm times 203/25.4, about 119.88, so
  // 120; 750 dots at 300 dpi are 2.5 inches and give 2, while 1050 dots are 3.5 and give 4; 25 and
  // 35 tenths give 2 and 4 millimetres.
  const std::vector<Case> cases = {
      {U::etqDecimoDeMilimetros, U::etqDots, TVelETQDPI::dpi203, 150, 120}, // 119.88
      {U::etqDecimoDeMilimetros, U::etqDots, TVelETQDPI::dpi203, 45, 36},
      {U::etqDecimoDeMilimetros, U::etqDots, TVelETQDPI::dpi203, 600, 480},
      {U::etqDecimoDeMilimetros, U::etqDots, TVelETQDPI::dpi300, 150, 177},
      {U::etqDecimoDeMilimetros, U::etqDots, TVelETQDPI::dpi600, 150, 354},
      {U::etqDots, U::etqPolegadas, TVelETQDPI::dpi300, 750, 2},  // 2.5
      {U::etqDots, U::etqPolegadas, TVelETQDPI::dpi300, 1050, 4}, // 3.5
      {U::etqDots, U::etqPolegadas, TVelETQDPI::dpi300, 450, 2},  // 1.5
      {U::etqDots, U::etqPolegadas, TVelETQDPI::dpi600, 1500, 2}, // 2.5
      {U::etqDecimoDeMilimetros, U::etqMilimetros, TVelETQDPI::dpi203, 25, 2},
      {U::etqDecimoDeMilimetros, U::etqMilimetros, TVelETQDPI::dpi203, 35, 4},
      {U::etqDecimoDeMilimetros, U::etqMilimetros, TVelETQDPI::dpi203, -25, -2},
      {U::etqDecimoDeMilimetros, U::etqMilimetros, TVelETQDPI::dpi203, -35, -4},
      {U::etqDots, U::etqMilimetros, TVelETQDPI::dpi203, 80, 10},
      {U::etqMilimetros, U::etqDots, TVelETQDPI::dpi203, 10, 80},
      {U::etqPolegadas, U::etqDots, TVelETQDPI::dpi203, 2, 406},
      {U::etqPolegadas, U::etqMilimetros, TVelETQDPI::dpi203, 2, 51},
      {U::etqMilimetros, U::etqPolegadas, TVelETQDPI::dpi203, 127, 5},
      {U::etqMilimetros, U::etqDecimoDeMilimetros, TVelETQDPI::dpi203, 7, 70},
      {U::etqDots, U::etqDots, TVelETQDPI::dpi600, 12345, 12345},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.from) << "->" << int(c.to) << " dpi " << int(c.dpi)
                                      << " value " << c.value);
    // A new writer per case keeps one case's unit and DPI from reaching the next.
    TVelETQClass w(&etq);
    w.SetUnidade(c.from);
    w.SetDPI(c.dpi);
    EXPECT_EQ(w.ConverterParaUnidade(c.to, c.value), c.result);
  }
}

TEST_F(ETQClassTest, ConverterParaUnidadeRefusesResultsBeyondTheIntegerRange) {
  TVelETQClass w(&etq);
  w.SetUnidade(TVelETQUnidade::etqPolegadas);
  w.SetDPI(TVelETQDPI::dpi600);
  // 3,000,000 inches at 600 dpi are 1,800,000,000 dots, still under the int maximum of
  // 2,147,483,647; 4,000,000 inches would be 2,400,000,000 and throw, in either sign.
  EXPECT_EQ(w.ConverterParaUnidade(TVelETQUnidade::etqDots, 3000000), 1800000000);
  EXPECT_THROW(w.ConverterParaUnidade(TVelETQUnidade::etqDots, 4000000), Exception);
  EXPECT_THROW(w.ConverterParaUnidade(TVelETQUnidade::etqDots, -4000000), Exception);
}

TEST(ConverterUnidade, FollowsTheConversionTable) {
  using U = TVelETQUnidade;
  // D203 is dots per millimetre at 203 dpi: 203 / 25.4 is about 7.992.
  const double D203 = 203 / 2.54 / 10;
  struct Case {
    U from, to;
    TVelETQDPI dpi;
    double value, result;
  };
  // Unlike ConverterParaUnidade this returns an unrounded double, so 10 mm at 203 dpi is 79.92
  // dots, not 80.
  const std::vector<Case> cases = {
      {U::etqMilimetros, U::etqMilimetros, TVelETQDPI::dpi203, 3.3, 3.3},
      {U::etqMilimetros, U::etqPolegadas, TVelETQDPI::dpi203, 50.8, 2},
      {U::etqMilimetros, U::etqDots, TVelETQDPI::dpi203, 10, 10 * D203},
      {U::etqMilimetros, U::etqDots, TVelETQDPI::dpi300, 25.4, 300},
      {U::etqPolegadas, U::etqMilimetros, TVelETQDPI::dpi203, 2, 50.8},
      {U::etqPolegadas, U::etqDots, TVelETQDPI::dpi203, 2, 406},
      {U::etqPolegadas, U::etqDots, TVelETQDPI::dpi600, 0.5, 300},
      {U::etqDots, U::etqMilimetros, TVelETQDPI::dpi203, 203, 25.4},
      {U::etqDots, U::etqPolegadas, TVelETQDPI::dpi300, 150, 0.5},
      {U::etqDecimoDeMilimetros, U::etqMilimetros, TVelETQDPI::dpi203, 25, 2.5},
      {U::etqDecimoDeMilimetros, U::etqPolegadas, TVelETQDPI::dpi203, 254, 1},
      {U::etqDecimoDeMilimetros, U::etqDots, TVelETQDPI::dpi203, 150, 15 * D203},
      {U::etqMilimetros, U::etqDecimoDeMilimetros, TVelETQDPI::dpi203, 2.5, 25},
      {U::etqPolegadas, U::etqDecimoDeMilimetros, TVelETQDPI::dpi203, 1, 254},
      {U::etqDots, U::etqDecimoDeMilimetros, TVelETQDPI::dpi300, 300, 254},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.from) << "->" << int(c.to) << " value " << c.value);
    EXPECT_NEAR(ConverterUnidade(c.from, c.to, c.dpi, c.value), c.result, 1e-9);
  }
  EXPECT_NEAR(D203, 7.99, 0.005);
}

// ---- Colour and label size ----

TEST(TVelETQCor, KeepsTheComponentsAndTheColourInStep) {
  TVelETQCor cor;
  // A lone TVelETQCor starts at colour 0 and opacity 0, unlike the writer's front colour, which
  // starts at opacity 255.
  EXPECT_EQ(cor.Color(), 0u);
  EXPECT_EQ(cor.Opacidade(), 0);
  // R is the low byte, G the next and B the third: 0x00332211 splits into 0x11, 0x22 and 0x33.
  cor.SetColor(0x00332211);
  EXPECT_EQ(cor.R(), 0x11);
  EXPECT_EQ(cor.G(), 0x22);
  EXPECT_EQ(cor.B(), 0x33);
  // Writing one component rebuilds Color from all three: R 0x44 gives 0x00332244.
  cor.SetR(0x44);
  EXPECT_EQ(cor.Color(), 0x00332244u);
  cor.SetG(0x55);
  cor.SetB(0x66);
  EXPECT_EQ(cor.Color(), 0x00665544u);

  // The top byte stays in Color until a component is written.
  cor.SetColor(0x7F0000FF);
  EXPECT_EQ(cor.Color(), 0x7F0000FFu);
  EXPECT_EQ(cor.R(), 0xFF);
  EXPECT_EQ(cor.B(), 0x00);
  // Writing G rebuilds Color from R 0xFF, G 0x01 and B 0x00, giving 0x000001FF, so the 0x7F byte
  // is gone.
  cor.SetG(1);
  EXPECT_EQ(cor.Color(), 0x000001FFu);

  cor.SetOpacidade(200);
  // Clear resets the colour, each component and the opacity set just before.
  cor.Clear();
  EXPECT_EQ(cor.Color(), 0u);
  EXPECT_EQ(cor.R(), 0);
  EXPECT_EQ(cor.Opacidade(), 0);
}

TEST(TVelETQDimensoes, ClearMeansNotSet) {
  TVelETQDimensoes d;
  d.SetLargura(800);
  d.SetAltura(300);
  d.SetEspacoEntreEtiquetas(30);
  d.SetEspacoEsquerda(5);
  EXPECT_EQ(d.Largura(), 800);
  EXPECT_EQ(d.EspacoEsquerda(), 5);
  d.Clear();
  EXPECT_EQ(d.Largura(), -1);
  EXPECT_EQ(d.Altura(), -1);
  EXPECT_EQ(d.EspacoEntreEtiquetas(), -1);
  EXPECT_EQ(d.EspacoEsquerda(), -1);
}

// ---- Image check ----

TEST(VerificarImagemMonocromatica, ChecksTheThreeKindsItKnows) {
  // A 128-byte PCX header with the 0x0A marker and both the bit depth at offset 3 and the plane
  // count at offset 65 set to 1.
  const QByteArray pcxMono = [] {
    QByteArray f(128, '\0');
    f[0] = '\x0A';
    f[3] = 1;
    f[65] = 1;
    return f;
  }();
  // A BMP starting "BM" with 24 (0x18) in the bits-per-pixel field at offset 28.
  QByteArray bmp24("BM");
  bmp24 += QByteArray(26, '\0');
  bmp24 += QByteArray("\x18\x00", 2);
  struct Case {
    QString tipo;
    QByteArray file;
    QString message;
  };
  // Only "PCX", "PNG" and "BMP" are checked, and letter case matters: "GRF" and lowercase "bmp"
  // pass unchecked.
  const std::vector<Case> cases = {
      {"PCX", pcxMono, "<no exception>"},
      {"PCX", bmp24, "Imagem não é PCX Monocromática"},
      {"PNG", pcxMono, "Imagem não é PNG Monocromático"},
      {"BMP", bmp24, "Imagem não é BMP Monocromática"},
      {"GRF", bmp24, "<no exception>"},
      {"bmp", bmp24, "<no exception>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tipo.toStdString());
    QBuffer buffer;
    buffer.setData(c.file);
    buffer.open(QIODevice::ReadOnly);
    // The check starts at position 3 and must leave the stream there, so the caller's position
    // survives the reading.
    buffer.seek(3);
    EXPECT_EQ(MessageOf([&] { NamedCommands::VerificarImagemMonocromatica(buffer, c.tipo); }), c.message);
    EXPECT_EQ(buffer.pos(), 3);
  }
}
