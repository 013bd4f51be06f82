/*
 * Unit tests, using GoogleTest, for the fiscal-document helpers: state codes, calendar and
 * daylight-saving dates, UTC offsets per state, building, parsing and checking access keys,
 * document and code validators, XML text decoding and cleanup, and a digest. Most tests are
 * table-driven: they loop over a vector of cases and use SCOPED_TRACE, so a failure names its
 * input. Three pieces change state that lives beyond one test: the shared time zone setting, the
 * TZ environment variable and the clock. A fixture's TearDown or a destructor puts each one back,
 * so later tests start from tzSistema, the original zone and the real clock.
 */
#include "VelDFeUtil.h"

#include "VelBase.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <time.h>

namespace {

// ---- States and dates ----

TEST(Estados, CodigosELetras) {
  // State codes 90 and 91 both map to DF, like 53. Codes 99 and 0 map to an empty text, so callers
  // must check for empty rather than expect a fallback state.
  EXPECT_EQ(UFDoCodigo(35), "SP");
  EXPECT_EQ(UFDoCodigo(53), "DF");
  EXPECT_EQ(UFDoCodigo(91), "DF");
  EXPECT_EQ(UFDoCodigo(90), "DF");
  EXPECT_EQ(UFDoCodigo(99), "");
  EXPECT_EQ(UFDoCodigo(0), "");

  // The reverse lookup is case-sensitive and gives 0 for anything it does not know, including
  // "EX", which UFValida below still accepts.
  EXPECT_EQ(CodigoDaUF("SP"), 35);
  EXPECT_EQ(CodigoDaUF("DF"), 53);
  EXPECT_EQ(CodigoDaUF("TO"), 17);
  EXPECT_EQ(CodigoDaUF("EX"), 0);
  EXPECT_EQ(CodigoDaUF("sp"), 0);
  EXPECT_EQ(CodigoDaUF(""), 0);

  // Code 91 counts as valid although it is not a state's own code, and 10 falls in the gap below
  // the first code, 11.
  EXPECT_TRUE(CodigoUFValido(11));
  EXPECT_TRUE(CodigoUFValido(91));
  EXPECT_FALSE(CodigoUFValido(10));
  EXPECT_TRUE(UFValida("AC"));
  EXPECT_TRUE(UFValida("EX"));
  EXPECT_FALSE(UFValida("ac"));
  EXPECT_FALSE(UFValida("XX"));
}

TEST(Datas, DataHoraISOEZeros) {
  // Milliseconds are dropped, not rounded, so 999 ms stays at second 07. Years below 1000 are
  // zero-padded to four digits, and a moment past MaxDateTime gives an empty text instead of a
  // date.
  EXPECT_EQ(DataHoraISO(EncodeDateTime(2017, 4, 12, 17, 14, 7, 999)), "2017-04-12T17:14:07");
  EXPECT_EQ(DataHoraISO(EncodeDateTime(987, 1, 2, 3, 4, 5)), "0987-01-02T03:04:05");
  EXPECT_EQ(DataHoraISO(MaxDateTime + 10), "");

  // The number is cut to its rightmost digits when it is longer than the width, so 1234567 in
  // width 6 loses its leading 1. Width 0 gives an empty text.
  EXPECT_EQ(ZerosAEsquerda(5, 6), "000005");
  EXPECT_EQ(ZerosAEsquerda(1234567, 6), "234567");
  EXPECT_EQ(ZerosAEsquerda(0, 1), "0");
  EXPECT_EQ(ZerosAEsquerda(12, 0), "");
}

TEST(Datas, Pascoa) {
  struct Caso {
    int Ano, Mes, Dia;
  };
  // Dates of the Gregorian calendar, including the years in which the short
  // formula valid for 1900-2099 needs its two corrections (1954, 1981, 2049,
  // 2076) and years outside that range.
  const std::vector<Caso> casos = {
      {2019, 4, 21}, {2024, 3, 31}, {2025, 4, 20}, {2038, 4, 25}, {1818, 3, 22},
      {2285, 3, 22}, {1954, 4, 18}, {1981, 4, 19}, {2049, 4, 18}, {2076, 4, 19},
      {1890, 4, 6},  {2000, 4, 23},
  };
  // Carnival is checked as Easter minus 47 days for every year. For 2019, Easter is 21 April; 21
  // days back reach 31 March and 26 more reach 5 March, the date asserted after the loop.
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.Ano);
    EXPECT_EQ(DataDaPascoa(caso.Ano), EncodeDate(caso.Ano, caso.Mes, caso.Dia));
    EXPECT_EQ(DataDoCarnaval(caso.Ano), EncodeDate(caso.Ano, caso.Mes, caso.Dia) - 47);
  }
  EXPECT_EQ(DataDoCarnaval(2019), EncodeDate(2019, 3, 5));
  // Years 0 and 10000 fall outside the supported range and return 0, the same value the other date
  // functions use for "no date".
  EXPECT_EQ(DataDaPascoa(0), 0);
  EXPECT_EQ(DataDaPascoa(10000), 0);
}

TEST(Datas, Domingos) {
  EXPECT_EQ(PrimeiroDomingo(2017, 10), EncodeDate(2017, 10, 1));  // the 1st is a Sunday
  EXPECT_EQ(PrimeiroDomingo(2018, 11), EncodeDate(2018, 11, 4));
  EXPECT_EQ(PrimeiroDomingo(1899, 12), EncodeDate(1899, 12, 3));
  // The third Sunday is two weeks after the first. In October 2017 the 1st is a Sunday, so the
  // third Sunday is the 15th.
  EXPECT_EQ(TerceiroDomingo(2019, 2), EncodeDate(2019, 2, 17));
  EXPECT_EQ(TerceiroDomingo(2017, 10), EncodeDate(2017, 10, 15));
  // An invalid month, 13 or 0, gives 0 instead of throwing.
  EXPECT_EQ(PrimeiroDomingo(2019, 13), 0);
  EXPECT_EQ(TerceiroDomingo(2019, 0), 0);
}

TEST(Datas, LimitesDoHorarioDeVerao) {
  // The 2017 season starts on the third Sunday of October and the 2018 season on the first Sunday
  // of November. 2019 has no start, and 0 tells callers that no season begins that year.
  EXPECT_EQ(InicioHorarioDeVerao(2017), EncodeDate(2017, 10, 15));
  EXPECT_EQ(InicioHorarioDeVerao(2018), EncodeDate(2018, 11, 4));
  EXPECT_EQ(InicioHorarioDeVerao(2019), 0);
  // An end date in year Y closes the season that began in Y-1: 2019 still has one, 2020 has none.
  EXPECT_EQ(FimHorarioDeVerao(2019), EncodeDate(2019, 2, 17));
  EXPECT_EQ(FimHorarioDeVerao(2018), EncodeDate(2018, 2, 18));
  EXPECT_EQ(FimHorarioDeVerao(2020), 0);
  // The third Sunday of February is the Sunday of carnival: a week later.
  EXPECT_EQ(FimHorarioDeVerao(2012), EncodeDate(2012, 2, 26));
  // In 2015 the third Sunday of February, the 15th, was the carnival Sunday, two days before
  // carnival on the 17th, so the end moves to the 22nd.
  EXPECT_EQ(FimHorarioDeVerao(2015), EncodeDate(2015, 2, 22));
  EXPECT_EQ(FimHorarioDeVerao(1890), EncodeDate(1890, 2, 23));
  EXPECT_EQ(FimHorarioDeVerao(1863), EncodeDate(1863, 2, 22));
}

// Each test runs with the shared setting in the mode it needs, and gives the
// default back.
class FusoHorario : public ::testing::Test {
protected:
  // The per-state table is consulted only in tzUF mode; in tzSistema the state is ignored, as the
  // tests further down show.
  void SetUp() override { ConfiguracaoFusoHorario().SetModoDeteccao(tzUF); }
  // The shared setting outlives each test, so it must be put back. The thread test asserts that
  // tzSistema is the mode it finds.
  void TearDown() override { ConfiguracaoFusoHorario().SetModoDeteccao(tzSistema); }
};

TEST_F(FusoHorario, PorEstadoComHorarioDeVerao) {
  struct Caso {
    const char* UF;
    TDateTime Momento;
    const char* Esperado;
  };
  // Outside a season each state keeps its standard offset, and SP in December 2018 is inside one,
  // hence -02:00. Unknown or lowercase states fall back to -03:00, while an empty text and the
  // codes 90 and 91 are treated as DF.
  const std::vector<Caso> casos = {
      {"MS", EncodeDate(2018, 12, 1), "-03:00"},
      {"MS", EncodeDate(2019, 12, 1), "-04:00"},
      {"AC", EncodeDate(2018, 12, 1), "-05:00"},
      {"AC", EncodeDate(2019, 6, 1), "-05:00"},
      {"AM", EncodeDate(2018, 12, 1), "-04:00"},
      {"BA", EncodeDate(2018, 12, 1), "-03:00"},
      {"SP", EncodeDate(2018, 12, 1), "-02:00"},
      {"XX", EncodeDate(2018, 12, 1), "-03:00"},
      {"sp", EncodeDate(2018, 12, 1), "-03:00"},
      // The Federal District also by its codes and for an empty state.
      {"", EncodeDate(2018, 12, 1), "-02:00"},
      {"90", EncodeDate(2018, 12, 1), "-02:00"},
      {"91", EncodeDate(2018, 12, 1), "-02:00"},
      // 2017/18 season: 15 October 2017 00:00 to 18 February 2018 00:00.
      {"SP", EncodeDateTime(2017, 10, 14, 23, 59, 59), "-03:00"},
      {"SP", EncodeDate(2017, 10, 15), "-02:00"},
      {"SP", EncodeDateTime(2018, 2, 17, 23, 59, 59), "-02:00"},
      {"SP", EncodeDate(2018, 2, 18), "-02:00"},
      {"SP", EncodeDateTime(2018, 2, 18, 0, 0, 1), "-03:00"},
      {"MT", EncodeDate(2018, 1, 10), "-03:00"},
      // 2018/19 season: 4 November 2018 to 17 February 2019, the last one.
      {"RS", EncodeDateTime(2018, 11, 3, 12, 0, 0), "-03:00"},
      {"RS", EncodeDateTime(2018, 11, 4, 12, 0, 0), "-02:00"},
      {"RS", EncodeDateTime(2019, 2, 17, 12, 0, 0), "-03:00"},
      {"RS", EncodeDate(2019, 11, 10), "-03:00"},
      {"RS", EncodeDate(2025, 1, 10), "-03:00"},
      // The end moved a week by carnival.
      {"PR", EncodeDateTime(2015, 2, 15, 12, 0, 0), "-02:00"},
      {"PR", EncodeDateTime(2015, 2, 22, 12, 0, 0), "-03:00"},
      {"PR", EncodeDateTime(2012, 2, 20, 12, 0, 0), "-02:00"},
      {"PR", EncodeDateTime(1890, 2, 20, 12, 0, 0), "-02:00"},
      // Before 1899-12-30 the time of day still counts forwards.
      {"SP", EncodeDateTime(1890, 2, 23, 0, 0, 0), "-02:00"},
      {"SP", EncodeDateTime(1890, 2, 23, 6, 0, 0), "-03:00"},
      {"SP", EncodeDateTime(1889, 10, 20, 6, 0, 0), "-02:00"},
      {"SP", EncodeDateTime(1889, 10, 19, 23, 0, 0), "-03:00"},
  };
  // The trace shows the state and the moment, so a failing row can be found. The boundary rows put
  // midnight of the start date and midnight of the end date both inside the season; one second
  // after that end midnight is already outside it.
  for (const Caso& caso : casos) {
    SCOPED_TRACE(std::string(caso.UF) + " " + DataHoraISO(caso.Momento).toStdString());
    EXPECT_EQ(FusoHorarioDaUF(caso.UF, caso.Momento), caso.Esperado);
  }
  // A moment past MaxDateTime is never in a season, even for a state that has seasons.
  EXPECT_TRUE(EmHorarioDeVerao("GO", EncodeDate(2016, 1, 1)));
  EXPECT_FALSE(EmHorarioDeVerao("BA", EncodeDate(2016, 1, 1)));
  EXPECT_FALSE(EmHorarioDeVerao("GO", MaxDateTime + 1));
}

// Sets the process's time zone (a POSIX TZ text, so no zone database is
// needed) for the life of the object and gives the previous one back.
class FusoDoProcesso {
public:
  // Both the previous value and whether TZ existed at all are saved. An unset TZ and an empty TZ
  // differ to the C library, so the destructor needs both to restore the zone exactly.
  explicit FusoDoProcesso(const char* TZ)
      : FAnterior(qgetenv("TZ")), FTinha(qEnvironmentVariableIsSet("TZ")) {
    // tzset makes the C library read TZ again; without it, local-time calls could keep using the
    // previous zone.
    qputenv("TZ", TZ);
    ::tzset();
  }
  // Copying is deleted so that only one object restores the saved value, and only once.
  FusoDoProcesso(const FusoDoProcesso&) = delete;
  FusoDoProcesso& operator=(const FusoDoProcesso&) = delete;
  ~FusoDoProcesso() {
    // Puts back the saved value or removes the variable, then calls tzset again so later tests see
    // the original zone.
    if (FTinha)
      qputenv("TZ", FAnterior);
    else
      qunsetenv("TZ");
    ::tzset();
  }

private:
  QByteArray FAnterior;
  bool FTinha;
};

// POSIX TZ offsets count hours west of UTC, so "<+0530>-5:30" is five and a half hours east and
// must read +05:30. The cases cover zero, half-hour offsets and the extremes -09:30 and +14:00.
TEST_F(FusoHorario, ModoSistemaDaODeslocamentoDoFusoDoComputador) {
  const struct {
    const char* TZ;
    const char* Esperado;
  } casos[] = {
      {"<-03>3", "-03:00"},
      {"<+0530>-5:30", "+05:30"},
      {"UTC0", "+00:00"},
      {"<-0930>9:30", "-09:30"},
      {"<+14>-14", "+14:00"},
  };
  TTimeZoneConf& conf = ConfiguracaoFusoHorario();
  conf.SetModoDeteccao(tzSistema);
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.TZ);
    // Each iteration installs its zone only for that iteration; the object is destroyed before the
    // next one starts.
    const FusoDoProcesso fuso(caso.TZ);
    EXPECT_EQ(FusoHorarioDoSistema(), caso.Esperado);
    // In tzSistema mode the state is ignored: AC, whose own offset is -05:00, gives the computer's
    // offset.
    EXPECT_EQ(FusoHorarioDaUF("AC", EncodeDate(2018, 12, 1)), caso.Esperado);
  }
}

TEST_F(FusoHorario, ModoSistemaEManual) {
  const FusoDoProcesso fuso("<+0530>-5:30");
  // The system offset is read once and reused as the expected value in every later step.
  const QString sistema = FusoHorarioDoSistema();
  EXPECT_EQ(sistema, "+05:30");

  TTimeZoneConf& conf = ConfiguracaoFusoHorario();
  conf.SetModoDeteccao(tzSistema);
  EXPECT_EQ(FusoHorarioDaUF("AC", EncodeDate(2018, 12, 1)), sistema);

  // Switching to tzManual copies the current system offset into the text, so the manual mode
  // starts from a usable value.
  conf.SetModoDeteccao(tzManual);
  EXPECT_EQ(conf.TimeZoneStr(), sistema);  // filled on entering the mode
  conf.SetTimeZoneStr("-03:30");
  EXPECT_EQ(FusoHorarioDaUF("AC", EncodeDate(2018, 12, 1)), "-03:30");
  // A blank text is not stored; the text falls back to the system offset.
  conf.SetTimeZoneStr("   ");
  EXPECT_EQ(conf.TimeZoneStr(), sistema);

  // Leaving the manual mode clears the text; outside it a text is ignored.
  conf.SetModoDeteccao(tzUF);
  EXPECT_EQ(conf.TimeZoneStr(), "");
  // Outside tzManual, a set call raises no error but has no effect.
  conf.SetTimeZoneStr("-03:30");
  EXPECT_EQ(conf.TimeZoneStr(), "");
}

TEST_F(FusoHorario, TextoManualInvalido) {
  TTimeZoneConf& conf = ConfiguracaoFusoHorario();
  conf.SetModoDeteccao(tzManual);
  // A known valid value is set first, so each failing case can check that a rejected text leaves
  // it unchanged.
  conf.SetTimeZoneStr("+05:45");

  struct Caso {
    QString Texto;
    QString Mensagem;
  };
  // Checks run in a fixed order (length, sign, colon, hour, minute), and the message of the first
  // failure is raised. " -03:00" has seven characters, so it fails on length before the sign is
  // looked at, and a non-numeric hour is reported as out of range.
  const std::vector<Caso> casos = {
      {"-0300", "Tamanho de TimeZone deve ser 6. Ex: -03:00"},
      {" -03:00", "Tamanho de TimeZone deve ser 6. Ex: -03:00"},
      {"03:00 ", "Primeiro caractere deve ser \"+,-\". Ex: -03:00"},
      {"-03-00", "Quarto caractere deve ser \":\". Ex: -03:00"},
      {"+15:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
      {"-ab:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
      {"-03:60", "Minuto deve estar entre 0 a 59. Ex: -03:00"},
      {"-03:x0", "Minuto deve estar entre 0 a 59. Ex: -03:00"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.Texto.toStdString());
    try {
      conf.SetTimeZoneStr(caso.Texto);
      // This line is reached only when SetTimeZoneStr returns normally, which counts as a failure
      // here.
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), caso.Mensagem);
    }
    EXPECT_EQ(conf.TimeZoneStr(), "+05:45");
  }
  // +14:00 sits at the top of the hour range and is accepted, unlike +15:00 above.
  conf.SetTimeZoneStr("+14:00");
  EXPECT_EQ(conf.TimeZoneStr(), "+14:00");
}

TEST(ConfiguracaoDeFuso, AssignEAcessoEntreThreads) {
  TTimeZoneConf origem;
  origem.SetModoDeteccao(tzManual);
  origem.SetTimeZoneStr("-02:00");
  TTimeZoneConf destino;
  // Assign copies both the mode and the text, and assigning an object to itself must keep its
  // value.
  destino.Assign(origem);
  EXPECT_EQ(destino.ModoDeteccao(), tzManual);
  EXPECT_EQ(destino.TimeZoneStr(), "-02:00");
  destino.Assign(destino);
  EXPECT_EQ(destino.TimeZoneStr(), "-02:00");

  // The shared setting is one object, created once, used from many threads.
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, so the vector needs no lock, and the join below orders
  // those writes before the reads.
  std::vector<TTimeZoneConf*> vistos(8, nullptr);
  for (size_t t = 0; t < vistos.size(); ++t) {
    threads.emplace_back([t, &vistos] {
      vistos[t] = &ConfiguracaoFusoHorario();
      // Repeated lookups from all threads at once exercise concurrent reads of the shared setting.
      for (int i = 0; i < 100; ++i)
        FusoHorarioDaUF("SP", EncodeDate(2018, 12, 1));
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  for (TTimeZoneConf* visto : vistos)
    EXPECT_EQ(visto, &ConfiguracaoFusoHorario());
  // The mode is tzSistema because the fixtures put it back after each test, and this test changes
  // only its own local objects.
  EXPECT_EQ(ConfiguracaoFusoHorario().ModoDeteccao(), tzSistema);
}

// ---- Access key ----

// Real keys of NFC-e invoices (the last digit is the check digit).
const char* const chavesReais[] = {
    "35250655555555000191650010000001231000000013",
    "41170310422724000187650010000000061000005858",
    "41170410422724000187650010000000071000012588",
    "41170410422724000187650010000005101000010235",
    "41200323285089000185650010000013051817822496",
};

// The key layout, which the Partes test confirms on the fourth key, is: state at offsets 0-1, year
// and month at 2-5, CNPJ at 6-19, model at 20-21, series at 22-24, number at 25-33, emission type
// at 34, numeric code at 35-42 and check digit at 43.
TEST(ChaveDeAcesso, DigitoEValidadeDeChavesReais) {
  for (const char* chave : chavesReais) {
    SCOPED_TRACE(chave);
    const QString texto = QString::fromLatin1(chave);
    int digito = -1;
    EXPECT_TRUE(DigitoDaChave(digito, texto.left(43)));
    EXPECT_EQ(digito, texto.right(1).toInt());
    EXPECT_TRUE(ChaveValida(texto));
    // Validation ignores a prefix and spaces: the key split into blocks, with NFe in front, still
    // passes.
    EXPECT_TRUE(ChaveValida("NFe" + ChaveAcessoEmBlocos(texto)));

    // Any other check digit makes the key invalid.
    const QString outra = texto.left(43) + QString::number((digito + 1) % 10);
    // (digito + 1) % 10 always differs from the correct digit; for example, 5 becomes 6 and 9
    // becomes 0.
    EXPECT_FALSE(ChaveValida(outra));
  }
}

TEST(ChaveDeAcesso, DigitoExigeQuarentaETresDigitos) {
  const QString chave = QString::fromLatin1(chavesReais[3]);
  int digito = -1;
  // With 42 digits the call fails and sets the output to 0, overwriting the previous -1.
  EXPECT_FALSE(DigitoDaChave(digito, chave.left(42)));
  EXPECT_EQ(digito, 0);
  // A full 44-digit key is also rejected: the input must hold exactly the 43 digits that come
  // before the check digit.
  EXPECT_FALSE(DigitoDaChave(digito, chave));
  // Non-digit characters are skipped, so the prefix and the space do not count toward the 43
  // digits.
  EXPECT_TRUE(DigitoDaChave(digito, "NFe " + chave.left(43)));
  EXPECT_EQ(digito, 5);
  // A single 0 digit gives check digit 0.
  EXPECT_EQ(DigitoModulo11("0"), 0);
}

TEST(ChaveDeAcesso, Partes) {
  const QString chave = QString::fromLatin1(chavesReais[3]);
  // Parts of the fourth real key: series "001" reads as 1, and code "00001023" reads as 1023.
  EXPECT_EQ(UFDaChave(chave), 41);
  EXPECT_EQ(ModeloDaChave(chave), "65");
  EXPECT_EQ(SerieDaChave(chave), 1);
  EXPECT_EQ(CodigoNumericoDaChave(chave), 1023);
  EXPECT_EQ(TipoEmissaoDaChave(chave), 1);
  EXPECT_EQ(DigitoFinalDaChave(chave), 5);
  EXPECT_EQ(DocumentoDaChave(chave), "10422724000187");
  // Texts too short to hold a part give 0 or an empty text rather than failing.
  EXPECT_EQ(UFDaChave("XX"), 0);
  EXPECT_EQ(TipoEmissaoDaChave(""), 0);
  EXPECT_EQ(DigitoFinalDaChave(""), 0);

  // Model 59: nine-digit series from 23, six-digit code from 38, no emission
  // type.
  const QString sat = "35170600000000000001591234567890123456789012";
  // The model decides how the rest of the key is cut, so a wrongly read model would make every
  // later assertion meaningless; ASSERT ends the test at that point.
  ASSERT_EQ(ModeloDaChave(sat), "59");
  EXPECT_EQ(SerieDaChave(sat), 123456789);
  EXPECT_EQ(CodigoNumericoDaChave(sat), 678901);
  EXPECT_EQ(TipoEmissaoDaChave(sat), 0);
}

TEST(ChaveDeAcesso, Blocos) {
  const QString chave = QString::fromLatin1(chavesReais[3]);
  const QString blocos = ChaveAcessoEmBlocos(chave);
  // Groups of four digits are joined by single spaces: 44 digits make 11 groups and 10 spaces, 54
  // characters in all.
  EXPECT_EQ(blocos, "4117 0410 4227 2400 0187 6500 1000 0005 1010 0001 0235");
  EXPECT_EQ(blocos.size(), 54);
  // A 45th digit starts a twelfth group holding one digit.
  const QString maior = ChaveAcessoEmBlocos(chave + "7");
  EXPECT_EQ(maior.split(' ').size(), 12);
  EXPECT_TRUE(maior.endsWith(" 7"));
  // Non-digits are removed before grouping: "12.345" becomes 12345, which splits into 1234 and 5.
  EXPECT_EQ(ChaveAcessoEmBlocos("12.345"), "1234 5");
  EXPECT_EQ(ChaveAcessoEmBlocos(""), "");
}

TEST(ChaveDeAcesso, Montagem) {
  const TDateTime abril2017 = EncodeDate(2017, 4, 12);
  // The arguments are state, date, document, series, number, emission type, numeric code and
  // model. The CNPJ's punctuation is dropped, and the result equals the fourth real key, check
  // digit included.
  EXPECT_EQ(MontarChaveAcesso(41, abril2017, "10.422.724/0001-87", 1, 510, 1, 1023, 65),
            QString::fromLatin1(chavesReais[3]));

  // A negative code such as -5 is written as eight zeros instead of a generated code, and the key
  // still validates.
  const QString semCodigo = MontarChaveAcesso(35, abril2017, "10422724000187", 1, 7, 1, -5, 55);
  EXPECT_EQ(semCodigo.mid(35, 8), "00000000");
  EXPECT_TRUE(ChaveValida(semCodigo));

  // Codes 0 and -1 make the function generate a code instead, and that code must pass
  // CodigoNumericoValido for the key's number, 7.
  for (int codigo : {0, -1}) {
    SCOPED_TRACE(codigo);
    const QString chave = MontarChaveAcesso(35, abril2017, "10422724000187", 1, 7, 1, codigo, 55);
    ASSERT_EQ(chave.size(), 44);
    EXPECT_TRUE(ChaveValida(chave));
    EXPECT_TRUE(CodigoNumericoValido(CodigoNumericoDaChave(chave), 7));
  }
  // A date past MaxDateTime yields an empty key.
  EXPECT_EQ(MontarChaveAcesso(35, MaxDateTime + 1, "1", 1, 1, 1, 1, 55), "");
}

TEST(ChaveDeAcesso, ValidadeDasPartes) {
  const TDateTime data = EncodeDate(2020, 3, 1);
  // A state code outside the list.
  EXPECT_FALSE(ChaveValida(MontarChaveAcesso(99, data, "10422724000187", 1, 1, 1, 5, 65)));
  // A month 13 with a correct check digit.
  QString mes13 = QString::fromLatin1(chavesReais[3]).left(43);
  // Offsets 4-5 hold the month, so this turns 1704 into 1713.
  mes13.replace(4, 2, "13");
  int digito = 0;
  // The check digit is recomputed so that the month is the only fault in the key.
  ASSERT_TRUE(DigitoDaChave(digito, mes13));
  EXPECT_FALSE(ChaveValida(mes13 + QString::number(digito)));
  // A CNPJ with a wrong check digit.
  EXPECT_FALSE(ChaveValida(MontarChaveAcesso(41, data, "10422724000188", 1, 1, 1, 5, 65)));
  // Series 920 of models 55 and 65 belongs to an issuer with a CPF.
  const QString cpf = MontarChaveAcesso(35, data, "12345678909", 920, 1, 1, 5, 55);
  // With series 920, the document field is read as an 11-digit CPF; the same CPF with series 1
  // fails validation.
  EXPECT_EQ(DocumentoDaChave(cpf), "12345678909");
  EXPECT_TRUE(ChaveValida(cpf));
  EXPECT_FALSE(ChaveValida(MontarChaveAcesso(35, data, "12345678909", 1, 1, 1, 5, 55)));
  // Model 58 reads a CPF only for series 920 to 969.
  const QString mod58 = MontarChaveAcesso(35, data, "12345678909", 930, 1, 1, 5, 58);
  EXPECT_EQ(DocumentoDaChave(mod58), "12345678909");
  // Series 970 lies outside 920-969, so model 58 reads the field as a 14-digit CNPJ.
  const QString mod58Cnpj = MontarChaveAcesso(35, data, "10422724000187", 970, 1, 1, 5, 58);
  EXPECT_EQ(DocumentoDaChave(mod58Cnpj), "10422724000187");
  EXPECT_FALSE(ChaveValida("abc"));
}

TEST(ChaveDeAcesso, CodigoNumerico) {
  // The list includes the seven-digit 1234567, which the key writes as 01234567 in its eight-digit
  // field.
  for (int proibido : {0, 11111111, 99999999, 12345678, 90123456, 1234567}) {
    SCOPED_TRACE(proibido);
    EXPECT_FALSE(CodigoNumericoValido(proibido, 1));
  }
  // A code equal to the invoice number, here 510, is rejected.
  EXPECT_FALSE(CodigoNumericoValido(510, 510));
  EXPECT_TRUE(CodigoNumericoValido(1023, 510));
  // Generation is random, so 100 draws check that it never yields a forbidden code or the number
  // 42, and that it stays below 99999999.
  for (int i = 0; i < 100; ++i) {
    const int codigo = GerarCodigoNumerico(42);
    EXPECT_TRUE(CodigoNumericoValido(codigo, 42));
    EXPECT_GE(codigo, 0);
    EXPECT_LT(codigo, 99999999);
  }
}

TEST(Documentos, CPFECNPJ) {
  // Punctuation is ignored; a wrong check digit or all zeros fail, and 13 digits are too few.
  EXPECT_TRUE(CNPJValido("10422724000187"));
  EXPECT_TRUE(CNPJValido("10.422.724/0001-87"));
  EXPECT_FALSE(CNPJValido("10422724000188"));
  EXPECT_FALSE(CNPJValido("00000000000000"));
  EXPECT_FALSE(CNPJValido("1042272400018"));
  EXPECT_TRUE(CPFValido("123.456.789-09"));
  EXPECT_FALSE(CPFValido("12345678900"));
  EXPECT_FALSE(CPFValido("11111111111"));
  // The text is year and month as YYMM: the month must be 01-12, and all four characters must be
  // digits.
  EXPECT_TRUE(AnoMesValido("1704"));
  EXPECT_FALSE(AnoMesValido("1713"));
  EXPECT_FALSE(AnoMesValido("1700"));
  EXPECT_FALSE(AnoMesValido("17a4"));
  EXPECT_FALSE(AnoMesValido("170"));
}

// ---- Text ----

TEST(TextoXML, Decodificacao) {
  struct Caso {
    QString Texto;
    QString Esperado;
  };
  // The cases show the decoding order. Surrounding whitespace is trimmed, and an outer CDATA
  // wrapper returns its content unchanged. &amp; is decoded once before the other entities, so
  // "&amp;lt;" ends as "<" while "&amp;amp;" stops at "&amp;". A hex reference gives its
  // character, even above 16 bits, and a final reference may lack its ";". An invalid or surrogate
  // value drops the "&#x" prefix and keeps the rest of its text.
  const std::vector<Caso> casos = {
      {"&amp;lt;", "<"},
      {"&#x41;", "A"},
      {"&amp;amp;", "&amp;"},
      {"a &lt;b&gt; &quot;c&quot; &#39;d&#39;", "a <b> \"c\" 'd'"},
      {"&amp;#x41;", "A"},
      {"&#x41;&#x42;&#x41;", "ABA"},
      {"caf&#xE9;", "café"},
      {"&#xe9;", "é"},
      {"&#x2022; item", "• item"},
      {"&#x1F600;", QString::fromUtf8("\xF0\x9F\x98\x80")},
      {"x&#x41", "xA"},
      {"&#xZZ;", "ZZ"},
      {"&#x;", ""},
      {"&#xD800;", "D800"},
      {"  texto \n", "texto"},
      {"<![CDATA[a &amp; b &#x41;]]>", "a &amp; b &#x41;"},
      {" <![CDATA[ http://x?p=1&q=2 ]]> ", "http://x?p=1&q=2"},
      {"<![CDATA[a]]>]]>", "a]]>"},
      // A reference runs to the ";" of the text with its entities decoded.
      {"&#x41&lt;b;", "41<b"},
      {"&amp;#39;", "'"},
      // What a reference gives is not read again.
      {"&#x26;#x41;", "&#x41;"},
      {"&#x&#x41;", "&#x41"},
      {"&#x26;amp;", "&amp;"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.Texto.toStdString());
    EXPECT_EQ(DecodificarTextoXML(caso.Texto), caso.Esperado);
  }
}

TEST(TextoXML, PosAPartirDe) {
  // Positions are 1-based and 0 means not found. A start of 0 counts as 1, while a start past the
  // end or an empty pattern gives 0.
  EXPECT_EQ(PosAPartirDe("b", "abcb", 1), 2);
  EXPECT_EQ(PosAPartirDe("b", "abcb", 3), 4);
  EXPECT_EQ(PosAPartirDe("b", "abcb", 4), 4);
  EXPECT_EQ(PosAPartirDe("b", "abcb", 5), 0);
  EXPECT_EQ(PosAPartirDe("bc", "abc", 3), 0);
  EXPECT_EQ(PosAPartirDe("x", "abc", 1), 0);
  EXPECT_EQ(PosAPartirDe("", "abc", 1), 0);
  EXPECT_EQ(PosAPartirDe("a", "abc", 0), 1);
}

TEST(TextoXML, LimparTextoXML) {
  struct Caso {
    bool RetirarEspacos;
    QString Texto;
    bool RetirarAcentos, TrocarQuebras;
    QString Esperado;
  };
  // The first flag trims and collapses runs of spaces, the second strips accents, and the third
  // turns CRLF, CR and LF each into the given separator. The five special characters are escaped
  // in every case.
  const std::vector<Caso> casos = {
      {false, "Pão & \"Cia\" <'1'>", false, false,
       "Pão &amp; &quot;Cia&quot; &lt;&#39;1&#39;&gt;"},
      {false, "Ação  Café", true, false, "Acao  Cafe"},
      {true, "  a    b  c ", false, false, "a b c"},
      {false, "linha 1\r\nlinha 2\rlinha 3\n", false, true, "linha 1;linha 2;linha 3;"},
      {false, "linha 1\r\nlinha 2", false, false, "linha 1\r\nlinha 2"},
      // Entities are written once: an existing entity keeps its "&" escaped.
      {false, "&amp;", false, false, "&amp;amp;"},
      {true, " ", true, true, ""},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.Texto.toStdString());
    EXPECT_EQ(LimparTextoXML(caso.RetirarEspacos, caso.Texto, caso.RetirarAcentos,
                             caso.TrocarQuebras, ";"),
              caso.Esperado);
  }
}

TEST(TextoXML, EscolherValorEAssinatura) {
  // EscolherValor is generic and is used here with both texts and ints.
  EXPECT_EQ(EscolherValor(true, QStringLiteral("sim"), QStringLiteral("não")), "sim");
  EXPECT_EQ(EscolherValor(false, 1, 2), 2);

  // The check looks for a Signature or SignatureValue element in any letter case; the bare word
  // inside text content does not count.
  EXPECT_TRUE(XmlEstaAssinado("<NFe><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"));
  EXPECT_TRUE(XmlEstaAssinado("<a><SIGNATURE/></a>"));
  EXPECT_TRUE(XmlEstaAssinado("<a><signatureValue/></a>"));
  EXPECT_FALSE(XmlEstaAssinado("<a>signature</a>"));
  EXPECT_FALSE(XmlEstaAssinado(""));
}

TEST(TextoXML, ExtrairGrupoXML) {
  const QString ns = QStringLiteral("http://www.portalfiscal.inf.br/nfe");
  const QString declaracao = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  struct Caso {
    const char* Nome;
    QString XML;
    QString Esperado;
  };
  // The group is found by name in any letter case, even behind a prefix. Its opening tag loses the
  // prefix and gets the given namespace when it has none, while inner elements keep theirs. An XML
  // declaration in the input is put back in front, and an absent group gives an empty text.
  const std::vector<Caso> casos = {
      {"element with its namespace",
       declaracao + "<nfeProc><NFe xmlns=\"" + ns + "\"><infNFe/></NFe><protNFe/></nfeProc>",
       declaracao + "<NFe xmlns=\"" + ns + "\"><infNFe/></NFe>"},
      {"no declaration",
       "<nfeProc><NFe xmlns=\"x\"><a/></NFe></nfeProc>", "<NFe xmlns=\"x\"><a/></NFe>"},
      {"prefixed element gets the namespace",
       declaracao + "<n:nfeProc><n:NFe><n:infNFe/></n:NFe></n:nfeProc>",
       declaracao + "<NFe xmlns=\"" + ns + "\"><n:infNFe/></NFe>"},
      {"letter case ignored", "<nfe><x/></nfe>", "<NFe xmlns=\"" + ns + "\"><x/></NFe>"},
      {"absent", declaracao + "<CTe><a/></CTe>", ""},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    EXPECT_EQ(ExtrairGrupoXML(caso.XML, "NFe", ns), caso.Esperado);
  }
}

TEST(TextoXML, HashCSRT) {
  // Reference values from the openssl command line over the same bytes
  // (the second in Windows-1252).
  EXPECT_EQ(HashCSRT("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO",
                     "41180678393592000146558900000006041028190697"),
            "aWv6LeEM4X6u4+qBI2OYZ8grigw=");
  // The é is hashed as its Windows-1252 byte, as the reference value assumes, not as UTF-8.
  EXPECT_EQ(HashCSRT("CSRTé", "123"), "XKILoUSUmfPW/iQCgkmUKX6gj6I=");
  // Empty inputs still give a fixed, non-empty digest.
  EXPECT_EQ(HashCSRT("", ""), "2jmj7l5rSw0yVb/vlWAYkK/YBwk=");
}

// ---- Codes of the XML writer ----

TEST(Codigos, PaisValido) {
  // Return values: 0 for a code in the table with a correct check digit, -1 for a code in the
  // table whose digit fails, and 1 for a code not in the table, including 0 and negatives.
  EXPECT_EQ(PaisValido(1058), 0);   // Brasil
  EXPECT_EQ(PaisValido(9946), 0);   // first of the table
  EXPECT_EQ(PaisValido(132), 0);    // 0132, read as four digits
  EXPECT_EQ(PaisValido(8958), 0);   // last of the table
  EXPECT_EQ(PaisValido(1504), -1);  // in the table, check digit would be 3
  EXPECT_EQ(PaisValido(7370), -1);
  EXPECT_EQ(PaisValido(1910), 0);   // added at the end of the table
  EXPECT_EQ(PaisValido(7600), -1);
  EXPECT_EQ(PaisValido(1059), 1);
  EXPECT_EQ(PaisValido(0), 1);
  EXPECT_EQ(PaisValido(-1058), 1);
}

TEST(Codigos, ItemListaServicoEMunicipio) {
  // Items are checked against a fixed list; near neighbours of valid items, such as 100 and 110,
  // are not in it.
  for (const int item : {101, 102, 103, 109, 1105, 1412, 2505, 4001})
    EXPECT_TRUE(ItemListaServicoValido(item)) << item;
  for (const int item : {0, 100, 110, 301, 714, 1301, 1707, 4002, 4101})
    EXPECT_FALSE(ItemListaServicoValido(item)) << item;

  struct Caso {
    int Codigo;
    bool Valido;
  };
  // The cases use seven-digit codes and accept 9999999. 2201919 and 5203962 pass while 2201910 and
  // 5203960 fail; six digits, negatives and 3500000 also fail.
  const std::vector<Caso> municipios = {
      {3550308, true},  {3550309, false}, {5300108, true},  {1100015, true},
      {9999999, true},  {2201919, true},  {2201910, false}, {5203962, true},
      {5203960, false}, {3500000, false}, {9900008, false}, {355030, false},
      {-3550308, false},
  };
  for (const Caso& caso : municipios)
    EXPECT_EQ(MunicipioValido(caso.Codigo), caso.Valido) << caso.Codigo;
}

TEST(Codigos, DocumentosEGTIN) {
  // Either document type is accepted, but nine digits are neither.
  EXPECT_TRUE(CNPJouCPFValido("11.222.333/0001-81"));
  EXPECT_TRUE(CNPJouCPFValido("123.456.789-09"));
  EXPECT_FALSE(CNPJouCPFValido("123456789"));
  EXPECT_TRUE(GTINValido("7891000315507"));
  EXPECT_FALSE(GTINValido("7891000315508"));
  // PrefixoGTINValido rejects the code that starts with 200.
  EXPECT_TRUE(PrefixoGTINValido("7891000315507"));
  EXPECT_FALSE(PrefixoGTINValido("2001234567893"));
  // The same registration is valid for SP and not for RJ, so the state chooses the rule.
  EXPECT_TRUE(IEValida("110.042.490.114", "SP"));
  EXPECT_FALSE(IEValida("110.042.490.114", "RJ"));
}

TEST(Codigos, FormatosSimples) {
  // Model 2 is accepted only from version 4.00, and model 3 is refused in both versions.
  EXPECT_TRUE(ModeloRefNFValido(1, 3.10));
  EXPECT_FALSE(ModeloRefNFValido(2, 3.10));
  EXPECT_TRUE(ModeloRefNFValido(2, 4.00));
  EXPECT_FALSE(ModeloRefNFValido(3, 4.00));

  EXPECT_TRUE(SomenteDigitosValido("0123"));
  EXPECT_FALSE(SomenteDigitosValido(""));
  EXPECT_FALSE(SomenteDigitosValido("12 3"));

  // Items are separated by "|". A value matches any item that begins with it, so "1" matches "10",
  // but "010" matches nothing.
  EXPECT_TRUE(CodigoEmListaValido("01", "00|01|02"));
  EXPECT_TRUE(CodigoEmListaValido("1", "00|10"));  // the item begins with the value
  EXPECT_FALSE(CodigoEmListaValido("03", "00|01|02"));
  EXPECT_FALSE(CodigoEmListaValido("010", "00|01"));

  // The text must be exactly two ASCII letters, in either case, followed by four digits. An
  // accented letter or a digit in the letter part fails.
  EXPECT_TRUE(NVEValido("AB1234"));
  EXPECT_TRUE(NVEValido("ab1234"));
  EXPECT_FALSE(NVEValido("A11234"));
  EXPECT_FALSE(NVEValido("AB123"));
  EXPECT_FALSE(NVEValido("ÁB1234"));
  EXPECT_FALSE(NVEValido("AB12345"));
}

TEST(Codigos, SUFRAMA) {
  // The ninth digit takes part in its own sum: for 10012345 only 9 fits.
  EXPECT_TRUE(SUFRAMAValido("100123459"));
  EXPECT_TRUE(SUFRAMAValido("10.0123.45-9"));  // punctuation is not a digit
  EXPECT_TRUE(SUFRAMAValido("1001234590"));    // only the first nine count
  // Every other ninth digit fails, including 0.
  for (const char* outro : {"100123450", "100123457", "100123458"})
    EXPECT_FALSE(SUFRAMAValido(outro)) << outro;
  EXPECT_FALSE(SUFRAMAValido("10012345"));
  EXPECT_FALSE(SUFRAMAValido(""));
}

TEST(Codigos, RecopiValido) {
  // Twenty digits whose last two are check digits; 19 digits or a letter fail.
  EXPECT_TRUE(RecopiValido("20260101120000000196"));
  EXPECT_FALSE(RecopiValido("20260101120000000186"));  // first check digit changed
  EXPECT_FALSE(RecopiValido("20260101120000000197"));  // second check digit changed
  EXPECT_FALSE(RecopiValido("2026010112000000019"));
  EXPECT_FALSE(RecopiValido("2026010112000000019A"));
}

// The export registration and the drawback act carry a year close to the
// current one: the clock is fixed for them.
class RegistrosComAno : public ::testing::Test {
protected:
  // Fixing the clock at 10 May 2026 makes the accepted years (25, 26 and 27) deterministic.
  void SetUp() override {
    SetClock([] { return EncodeDateTime(2026, 5, 10, 12, 0, 0, 0); });
  }
  // An empty function restores the real clock for the tests that follow.
  void TearDown() override { SetClock({}); }
};

TEST_F(RegistrosComAno, RegistroExportacao) {
  struct Caso {
    QString Texto;
    bool Valido;
  };
  // A 12-digit registration whose two-digit year must lie within one year of the clock's, and
  // whose trailing sequence may not be 0. An empty text and all zeros are accepted.
  const std::vector<Caso> casos = {
      {"", true},
      {"000000000000", true},
      {"260000000001", true},
      {"251234567999", true},
      {"270000000001", true},
      {"280000000001", false},   // two years ahead
      {"240000000001", false},
      {"260000000000", false},   // sequence 0
      {"26000000001", false},
      {"26000000000A", false},
  };
  for (const Caso& caso : casos)
    EXPECT_EQ(RegistroExportacaoValido(caso.Texto), caso.Valido) << caso.Texto.toStdString();
}

TEST_F(RegistrosComAno, Drawback) {
  struct Caso {
    QString Texto;
    bool Valido;
  };
  // Nine digits: a two-digit year, six digits and a check digit. Punctuation is skipped, and 11
  // digits lose their leading two, so 20261234560 reads as 261234560.
  const std::vector<Caso> casos = {
      {"261234560", true},
      {"26.123456-0", true},
      {"20261234560", true},     // 11 digits lose the first two
      {"261234561", false},      // check digit changed
      {"291234569", false},      // three years ahead
      {"26123456", false},
      {"2612345600", false},
  };
  for (const Caso& caso : casos)
    EXPECT_EQ(DrawbackValido(caso.Texto), caso.Valido) << caso.Texto.toStdString();
}

TEST(Codigos, AnosProximosContamAVoltaDoSeculo) {
  // On the last day of 2099, year 00 is read as 2100, one year ahead, and accepted.
  SetClock([] { return EncodeDateTime(2099, 12, 31, 0, 0, 0, 0); });
  // The result is stored first so the clock can be reset before the assertion, and no later test
  // sees the fixed clock.
  const bool proximo = RegistroExportacaoValido("000000000001");
  SetClock({});
  EXPECT_TRUE(proximo);
}

}  // namespace
