// Document number masks and checks: each routine against a table of inputs
// and the written forms or verdicts expected.
#include "VelValidador.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// One masking case: a label for the trace, the call to run and the exact text it must return.
struct CasoMascara {
  const char* Rotina;
  // The call is wrapped in a lambda so it runs inside verificar, after the case's SCOPED_TRACE is
  // in place, and a failure is tagged with that case.
  std::function<QString()> Aplicar;
  QString Esperado;
};

// Runs every case and keeps going after a mismatch, because EXPECT_EQ does not abort, so one run
// reports all the failing rows of a table.
void verificar(const std::vector<CasoMascara>& Casos) {
  for (const CasoMascara& caso : Casos) {
    // Joins the label and the expected text so a failure message names the row, for example "exact
    // -> 12-345".
    SCOPED_TRACE(std::string(caso.Rotina) + " -> " + caso.Esperado.toStdString());
    EXPECT_EQ(caso.Aplicar(), caso.Esperado);
  }
}

// Each '*' in the mask is a cell taken from the trimmed value counted from the right, and other
// mask characters are copied as they are. For example "45" against "**-***" has five cells, so it
// is padded to "00045" and gives "00-045". With "9912345" the two extra leading characters are
// dropped. A mask with no cells comes back unchanged.
TEST(VelValidador, AplicarMascaraFillsCellsFromTheRight) {
  verificar({
      {"exact", [] { return AplicarMascara("12345", "**-***"); }, "12-345"},
      {"short value gets zeros", [] { return AplicarMascara("45", "**-***"); }, "00-045"},
      {"long value drops its head", [] { return AplicarMascara("9912345", "**-***"); }, "12-345"},
      {"value is trimmed", [] { return AplicarMascara("  12 ", "(**)"); }, "(12)"},
      {"empty mask", [] { return AplicarMascara("123", ""); }, ""},
      {"mask without cells", [] { return AplicarMascara("123", "--"); }, "--"},
      {"empty value", [] { return AplicarMascara("", "*.*"); }, "0.0"},
  });
}

// Each document mask pads short input with leading zeros. Input that is too long keeps its first
// digits here, for example a 13-digit CPF keeps "12345678909", which is the opposite of
// AplicarMascara dropping the head. MascararCNPJouCPF picks the form by the number of digits: 14
// or more is a CNPJ, fewer is masked as a CPF, and no digits gives "". Cheque and Placa trim
// spaces but keep letters, so "AB1234C" becomes "AB1234-C". Placa also upper-cases and does not
// pad "ab". Suframa returns its input untouched.
TEST(VelValidador, DocumentNumbers) {
  verificar({
      {"CPF of 123", [] { return MascararCPF("123"); }, "000.000.001-23"},
      {"CPF punctuated", [] { return MascararCPF("123.456.789-09"); }, "123.456.789-09"},
      {"CPF longer keeps first 11", [] { return MascararCPF("1234567890999"); }, "123.456.789-09"},
      {"CNPJ punctuated", [] { return MascararCNPJ("11.222.333/0001-81"); }, "11.222.333/0001-81"},
      {"CNPJ digits", [] { return MascararCNPJ("11222333000181"); }, "11.222.333/0001-81"},
      {"CNPJ short", [] { return MascararCNPJ("181"); }, "00.000.000/0001-81"},
      {"CNPJouCPF empty", [] { return MascararCNPJouCPF(""); }, ""},
      {"CNPJouCPF no digits", [] { return MascararCNPJouCPF("abc"); }, ""},
      {"CNPJouCPF 14", [] { return MascararCNPJouCPF("11222333000181"); }, "11.222.333/0001-81"},
      {"CNPJouCPF 13 is a CPF of the first 11",
       [] { return MascararCNPJouCPF("1234567890912"); }, "123.456.789-09"},
      {"CNPJouCPF 11", [] { return MascararCNPJouCPF("12345678909"); }, "123.456.789-09"},
      {"CAEPF", [] { return MascararCAEPF("12345678901234"); }, "123.456.789/012-34"},
      {"Cheque", [] { return MascararCheque(" 12345 "); }, "001234-5"},
      {"Cheque not filtered", [] { return MascararCheque("AB1234C"); }, "AB1234-C"},
      {"PIS", [] { return MascararPIS("12345678901"); }, "12.34567.890.1"},
      {"PIS short", [] { return MascararPIS("1"); }, "00.00000.000.1"},
      {"Placa", [] { return MascararPlaca(" abc1234 "); }, "ABC-1234"},
      {"Placa short", [] { return MascararPlaca("ab"); }, "AB-"},
      {"Suframa unchanged", [] { return MascararSuframa(" 12.3 "); }, " 12.3 "},
  });
}

// Postcode padding depends on the length. With five or fewer digits the left part is zero-padded
// to five and "000" is appended, so "123" gives "00123-000". Six to seven digits gain leading
// zeros, so "1310100" gives "01310-100". More than eight digits keep the first eight. The numeric
// overload covers a CEP stored as an integer that lost its leading zero.
TEST(VelValidador, Postcodes) {
  verificar({
      {"five digits gain 000", [] { return MascararCEP("01310"); }, "01310-000"},
      {"seven digits gain a leading 0", [] { return MascararCEP("1310100"); }, "01310-100"},
      {"eight punctuated", [] { return MascararCEP("01310-100"); }, "01310-100"},
      {"fewer than five", [] { return MascararCEP("123"); }, "00123-000"},
      {"more than eight keep first 8", [] { return MascararCEP("0131010099"); }, "01310-100"},
      {"number lost its zero", [] { return MascararCEPNumero(1310100); }, "01310-100"},
      {"number of eight", [] { return MascararCEPNumero(76801000); }, "76801-000"},
  });
}

// The digits are grouped by their count after the punctuation is stripped. A leading "0800" keeps
// the toll-free form, a trunk zero before an area code is dropped, and 12 to 14 digits carry
// country code 55 printed as "+55". A separate DDD argument is used only for 8 or 9 digit numbers,
// and only its first two characters count; a blank DDD is ignored. Inputs that are only zeros or
// have no digits give "". Short numbers are zero-padded to 8.
TEST(VelValidador, Phones) {
  verificar({
      {"0800 with its zero", [] { return MascararFone("08001234567"); }, "0800-123-4567"},
      {"0800 punctuated", [] { return MascararFone("0800 123 4567"); }, "0800-123-4567"},
      {"ten digits with area code", [] { return MascararFone("1134567890"); }, "(11)3456-7890"},
      {"trunk zero before area code", [] { return MascararFone("01134567890"); }, "(11)3456-7890"},
      {"eight digits with DDD", [] { return MascararFone("34567890", "11"); }, "(11)3456-7890"},
      {"eight digits without DDD", [] { return MascararFone("3456-7890"); }, "3456-7890"},
      {"nine digits without DDD", [] { return MascararFone("987654321"); }, "98765-4321"},
      {"nine digits with DDD", [] { return MascararFone("987654321", "11"); }, "(11)98765-4321"},
      {"blank DDD is ignored", [] { return MascararFone("34567890", "  "); }, "3456-7890"},
      {"DDD keeps its first two", [] { return MascararFone("34567890", "119"); }, "(11)3456-7890"},
      {"eleven digits", [] { return MascararFone("(11) 98765-4321"); }, "(11)98765-4321"},
      {"twelve digits", [] { return MascararFone("551134567890"); }, "+55(11)3456-7890"},
      {"thirteen with country code", [] { return MascararFone("+55 11 98765-4321"); },
       "+55(11)98765-4321"},
      {"fourteen with trunk zero", [] { return MascararFone("55 011 98765-4321"); },
       "+55(11)98765-4321"},
      {"short number", [] { return MascararFone("1234"); }, "0000-1234"},
      {"the text 0", [] { return MascararFone("0"); }, ""},
      {"only zeros", [] { return MascararFone("000"); }, ""},
      {"no digits", [] { return MascararFone("abc", "11"); }, ""},
  });
}

// The registration mask depends on the state, which is read case-insensitively. "ISENTO" in any
// case and spacing is returned exactly as given. São Paulo has a rural form that keeps its leading
// 'P'. Some states have two lengths, and the digit count picks the mask, for example PE with 9
// digits against 14. An unknown state gets a mask of all cells with as many cells as the input has
// characters.
TEST(VelValidador, StateRegistrations) {
  verificar({
      {"ISENTO unchanged", [] { return MascararIE("  isento ", "SP"); }, "  isento "},
      {"SP", [] { return MascararIE("110042490114", "SP"); }, "110.042.490.114"},
      {"SP lower-case state", [] { return MascararIE("110042490114", "sp"); }, "110.042.490.114"},
      {"SP rural producer keeps the letter",
       [] { return MascararIE("P011004243002", "SP"); }, "P-01100424.3/002"},
      {"AC", [] { return MascararIE("0100482300112", "AC"); }, "01.004.823/001-12"},
      {"MG punctuated", [] { return MascararIE("062.307.904/0081", "MG"); }, "062.307.904/0081"},
      {"RS", [] { return MascararIE("2243658792", "RS"); }, "224/3658792"},
      {"PE short", [] { return MascararIE("032141840", "PE"); }, "0321418-40"},
      {"PE long", [] { return MascararIE("18100100000049", "PE"); }, "18.1.001.0000004-9"},
      {"RN short", [] { return MascararIE("200400401", "RN"); }, "20.040.040-1"},
      {"RN long", [] { return MascararIE("2000400400", "RN"); }, "20.0.040.040-0"},
      {"RO short", [] { return MascararIE("101625213", "RO"); }, "101.62521-3"},
      {"RO long", [] { return MascararIE("00000000625213", "RO"); }, "0000000062521-3"},
      {"TO eleven", [] { return MascararIE("29010227836", "TO"); }, "29.01.022783-6"},
      {"TO nine", [] { return MascararIE("290227836", "TO"); }, "29.022.783-6"},
      {"AL", [] { return MascararIE("240000048", "AL"); }, "240000048"},
      {"BA", [] { return MascararIE("123456-63", "BA"); }, "0123456-63"},
      {"DF", [] { return MascararIE("0730000100109", "DF"); }, "07300001001-09"},
      {"PA", [] { return MascararIE("159999995", "PA"); }, "15-999999-5"},
      {"PR", [] { return MascararIE("1234567850", "PR"); }, "123.45678-50"},
      {"RJ", [] { return MascararIE("99999993", "RJ"); }, "99.999.99-3"},
      {"SC", [] { return MascararIE("251040852", "SC"); }, "251.040.852"},
      {"unknown state keeps the length", [] { return MascararIE("12-34", "XX"); }, "01234"},
  });
  // MascaraIE returns the mask rather than the masked text. For an unknown state the cells are
  // counted from the raw input, dot included, so "12.34" gives five cells.
  EXPECT_EQ(MascaraIE("12.34", "ZZ"), "*****");
  // A 'P' followed by at least one more character selects the rural mask, while a lone "P" falls
  // back to the ordinary 12-cell SP mask.
  EXPECT_EQ(MascaraIE("P0", "SP"), "*-********.*/***");
  EXPECT_EQ(MascaraIE("P", "SP"), "***.***.***.***");
}

}  // namespace

// ---- Document checks ----

struct CasoDocumento {
  // Raw input is passed as written, punctuation included, because the validators are expected to
  // strip it themselves.
  QString Numero;
  bool Valido;
};

// Each validator returns an empty string for a valid number and an error message otherwise, so
// validity is tested with isEmpty().
void verificarDocumentos(QString (*Validar)(const QString&),
                         const std::vector<CasoDocumento>& Casos) {
  for (const CasoDocumento& caso : Casos) {
    SCOPED_TRACE(caso.Numero.toStdString());
    EXPECT_EQ(Validar(caso.Numero).isEmpty(), caso.Valido);
  }
}

// The CPF rows change each check digit in turn, and also cover a number made of one repeated
// digit, which is rejected even though its digit sums could match. They cover a wrong length and
// empty input too. ValidarCNPJouCPF chooses the CPF rule or the CNPJ rule by digit count, and 12
// digits fits neither.
TEST(VelValidador, CPFAndCNPJ) {
  verificarDocumentos(ValidarCPF, {
      {"123.456.789-09", true},
      {"52998224725", true},
      {"52998224735", false},  // first check digit changed
      {"52998224726", false},  // second check digit changed
      {"11111111111", false},  // one repeated digit
      {"1234567890", false},
      {"", false},
  });
  verificarDocumentos(ValidarCNPJ, {
      {"11.222.333/0001-81", true},
      {"11222333000191", false},
      {"11222333000182", false},
      {"00000000000000", false},
      {"1122233300018", false},
  });
  verificarDocumentos(ValidarCNPJouCPF, {
      {"11.222.333/0001-81", true},
      {"529.982.247-25", true},
      {"11222333000182", false},
      {"52998224726", false},
      {"529982247250", false},  // 12 digits are neither
  });
  // The exact error texts are checked because callers show them to the user.
  EXPECT_EQ(ValidarCPF("52998224726"), "CPF inválido");
  EXPECT_EQ(ValidarCNPJ("11222333000182"), "CNPJ inválido");
}

// The arguments after the digits are the first weight and the last weight before the weights start
// again at the first. For "112223330001" the weights from the right are 2 to 9 and then 2 to 5.
// The sum is 102, 102 mod 11 is 3, and 11 - 3 gives 8. For "529982247" the weights run 2 to 10,
// the sum is 295, the remainder is 9, and the digit is 2.
TEST(VelValidador, DigitoModulo11Pesos) {
  // 2,3,...,9 from the right and again from 2: the CNPJ's first check digit.
  EXPECT_EQ(DigitoModulo11Pesos("112223330001", 2, 9), 8);
  // Without a cycle the CPF weights 2 to 10 apply.
  EXPECT_EQ(DigitoModulo11Pesos("529982247", 2, 11), 2);
  // Remainders 0 and 1 give 0.
  EXPECT_EQ(DigitoModulo11Pesos("0", 2, 9), 0);
  // With both weights set to 1 every digit is multiplied by 1. For "5" the sum is 5, and 11 - 5
  // gives 6.
  EXPECT_EQ(DigitoModulo11Pesos("5", 1, 1), 6);
}

// The length picks the GTIN-8, 12, 13 or 14 rule. A value must be all digits with no surrounding
// spaces, so "789100031550A" and " 7891000315507" both fail.
TEST(VelValidador, GTINCheckDigitAndPrefix) {
  verificarDocumentos(ValidarGTIN, {
      {"96385074", true},         // GTIN-8
      {"96385075", false},
      {"036000291452", true},     // GTIN-12
      {"036000291453", false},
      {"7891000315507", true},    // GTIN-13
      {"7891000315508", false},
      {"17891000315504", true},   // GTIN-14
      {"17891000315505", false},
      {"789100031550", false},    // GTIN-13 without its check digit is a bad GTIN-12
      {"1234567", false},
      {"789100031550A", false},
      {" 7891000315507", false},
      {"", false},
  });
  // The prefix check looks at the leading digits. For GTIN-14 the indicator digit is skipped
  // first, and a 12-digit UPC is read with a leading zero, so "036000291452" is looked up as 003.
  // Restricted, refund and unassigned ranges are rejected, as is a length that is not a GTIN.
  verificarDocumentos(ValidarPrefixoGTIN, {
      {"7891000315507", true},    // 789 Brazil
      {"17891000315504", true},   // indicator digit left out
      {"036000291452", true},     // UPC: 003
      {"9781234567897", true},    // books
      {"96385074", true},         // GTIN-8 of GS1 UK
      {"2001234567893", false},   // restricted circulation
      {"9801234567892", false},   // refund receipt
      {"01234565", false},        // restricted GTIN-8
      {"1501234567890", false},   // not assigned
      {"12345", false},
  });
  EXPECT_EQ(ValidarGTIN("96385075"), "GTIN inválido");
  EXPECT_EQ(ValidarPrefixoGTIN("2001234567893"), "Prefixo do GTIN inválido");
}

// Each row names the state, the registration as written and whether it should be accepted. The
// comments on individual rows record the state rules the pairs exercise, such as BA's first digit
// choosing modulo 10 or modulo 11, and AP's digit sequence that gives the remainders 1 and 0.
TEST(VelValidador, StateRegistrationOfEveryState) {
  struct Caso {
    const char* UF;
    QString IE;
    bool Valida;
  };
  // For each state a published example and the same number with one digit
  // changed; both forms where a state has two.
  const std::vector<Caso> casos = {
      {"AC", "01.004.823/001-12", true},   {"AC", "01.004.823/001-13", false},
      {"AL", "24000004-8", true},          {"AL", "24000004-9", false},
      {"AP", "03.012.345-9", true},        {"AP", "03.012.345-8", false},
      {"AP", "030170071", true},           {"AP", "030190290", true},   // 11 gives 1, 0
      {"AP", "030180009", true},           {"AP", "030180000", false},
      {"AM", "04.210.018-6", true},        {"AM", "04.210.018-7", false},
      {"BA", "123456-63", true},           {"BA", "123456-64", false},
      {"BA", "612345-57", true},           {"BA", "612345-58", false},
      {"BA", "1000003-06", true},          {"BA", "1000003-07", false},
      {"BA", "812345-34", true},           {"BA", "812345-64", false},  // 8: modulo 10
      {"BA", "1612345-00", true},          {"BA", "1612345-80", false}, // 6 second: modulo 11
      {"CE", "06000001-5", true},          {"CE", "06000001-6", false},
      {"DF", "07.300001.001-09", true},    {"DF", "07.300001.001-08", false},
      {"ES", "082.560.67-6", true},        {"ES", "082.560.67-5", false},
      {"GO", "10.987.654-7", true},        {"GO", "10.987.654-8", false},
      {"GO", "10.103.105-1", true},        {"GO", "10.103.105-0", false},
      {"GO", "10.000.007-0", true},        {"GO", "10.000.007-1", false},
      {"MA", "12000038-5", true},          {"MA", "12000038-6", false},
      {"MT", "0013000001-9", true},        {"MT", "0013000001-8", false},
      {"MS", "28000000-6", true},          {"MS", "28000000-7", false},
      {"MG", "062.307.904/0081", true},    {"MG", "062.307.904/0082", false},
      {"MG", "062.307.904/0091", false},
      {"PA", "15-999999-5", true},         {"PA", "15-999999-4", false},
      {"PB", "06000001-5", true},          {"PB", "06000001-4", false},
      {"PR", "123.45678-50", true},        {"PR", "123.45678-51", false},
      {"PE", "0321418-40", true},          {"PE", "0321418-41", false},
      {"PE", "18.1.001.0000004-9", true},  {"PE", "18.1.001.0000004-8", false},
      {"PI", "19.301.656-7", true},        {"PI", "19.301.656-8", false},
      {"RJ", "99.999.99-3", true},         {"RJ", "99.999.99-4", false},
      {"RN", "20.040.040-1", true},        {"RN", "20.040.040-2", false},
      {"RN", "20.0.040.040-0", true},      {"RN", "20.0.040.040-1", false},
      {"RS", "224/3658792", true},         {"RS", "224/3658793", false},
      {"RO", "101.62521-3", true},         {"RO", "101.62521-4", false},
      {"RO", "0000000062521-3", true},     {"RO", "0000000062521-4", false},
      {"RR", "24006628-1", true},          {"RR", "24006628-2", false},
      {"SC", "251.040.852", true},         {"SC", "251.040.853", false},
      {"SP", "110.042.490.114", true},     {"SP", "110.042.490.115", false},
      {"SP", "110.042.491.114", false},
      {"SP", "P-01100424.3/002", true},    {"SP", "P-01100424.4/002", false},
      {"SE", "27123456-3", true},          {"SE", "27123456-4", false},
      {"TO", "29.01.022783-6", true},      {"TO", "29.01.022783-7", false},
      {"TO", "29.04.022783-6", false},     // kind of registration 04 does not exist
      {"TO", "29.022.783-6", true},        {"TO", "29.022.783-7", false},
  };
  for (const Caso& caso : casos) {
    // The state and number are traced together because the same digits can be valid in one state
    // and invalid in another.
    SCOPED_TRACE(std::string(caso.UF) + " " + caso.IE.toStdString());
    EXPECT_EQ(ValidarIE(caso.IE, caso.UF).isEmpty(), caso.Valida);
  }
}

// Checks the full message, not just validity, to show which check rejects what. The state is
// checked even for "ISENTO", so an unknown or non-state code such as "EX" fails with the UF
// message. A number with an empty state fails in the same way. The state is read
// case-insensitively and the number is trimmed. A right check digit is not enough when the state's
// prefix or company type is wrong.
TEST(VelValidador, StateRegistrationForms) {
  struct Caso {
    QString IE;
    QString UF;
    QString Erro;
  };
  // The two messages separate a bad number from a bad state, and an empty string means the
  // registration was accepted.
  const QString invalida = QStringLiteral("Inscrição Estadual inválida");
  const QString ufInvalida = QStringLiteral("UF inválida");
  const std::vector<Caso> casos = {
      {"ISENTO", "SP", ""},
      {" isento ", "AC", ""},
      {"I SEN TO", "rj", ""},
      {"ISENTO", "XX", ufInvalida},
      {"ISENTO", "EX", ufInvalida},
      {"110042490114", "", ufInvalida},
      {"110042490114", "sp", ""},
      {" 110042490114 ", "SP", ""},
      {"", "SP", invalida},
      {"11004249011", "SP", invalida},         // one digit short
      {"11004249011A", "SP", invalida},        // a letter
      {"P0110042430002", "SP", invalida},      // rural form one digit long
      {"P011004243002", "RJ", invalida},       // the rural form is São Paulo's only
      {"13000038-8", "MA", invalida},          // check digit right, prefix wrong
      {"241000041", "AL", invalida},           // check digit right, company type 1 unknown
      {"29.022.783-6", "SP", invalida},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.UF.toStdString() + " " + caso.IE.toStdString());
    EXPECT_EQ(ValidarIE(caso.IE, caso.UF), caso.Erro);
  }
}
