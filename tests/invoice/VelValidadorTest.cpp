// Document number masks: each routine against a table of inputs and the
// written forms the receipts print.
#include "VelValidador.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

struct CasoMascara {
  const char* Rotina;
  std::function<QString()> Aplicar;
  QString Esperado;
};

void verificar(const std::vector<CasoMascara>& Casos) {
  for (const CasoMascara& caso : Casos) {
    SCOPED_TRACE(std::string(caso.Rotina) + " -> " + caso.Esperado.toStdString());
    EXPECT_EQ(caso.Aplicar(), caso.Esperado);
  }
}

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
  EXPECT_EQ(MascaraIE("12.34", "ZZ"), "*****");
  EXPECT_EQ(MascaraIE("P0", "SP"), "*-********.*/***");
  EXPECT_EQ(MascaraIE("P", "SP"), "***.***.***.***");
}

}  // namespace
