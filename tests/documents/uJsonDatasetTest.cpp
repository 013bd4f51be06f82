#include "uJsonDataset.h"

#include "VelBase.h"
#include "VelUtilDateTime.h"
#include "support/VelTestSupport.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

const QString FechadaMsg = QStringLiteral("Cannot perform this operation on a closed dataset");

// Every row of the table as "value|value|...", walking it as a layout does.
QStringList linhas(TVelDataSet& Tabela) {
  QStringList resultado;
  for (Tabela.First(); !Tabela.Eof(); Tabela.Next()) {
    QStringList valores;
    for (const QString& campo : Tabela.FieldNames())
      valores << Tabela.FieldByName(campo);
    resultado << valores.join(u'|');
  }
  return resultado;
}

TEST(JsonToDataset, FieldsFollowTheFirstObjectsKeyOrderAndRowsTheArray) {
  TVelDataSet tabela =
      JsonToDataset(QStringLiteral(R"([{"Zeta":"1","Alfa":"2","Meio":"3"},)"
                                   R"( {"Alfa":"b","Extra":"ignorada","Zeta":"a"},)"
                                   R"( {"Meio":"z"}])"));

  EXPECT_TRUE(tabela.Active());
  EXPECT_EQ(tabela.FieldNames(), QStringList({"Zeta", "Alfa", "Meio"}));
  EXPECT_EQ(tabela.RecordCount(), 3);
  // Opened on its first row.
  EXPECT_EQ(tabela.FieldByName(QStringLiteral("Alfa")), QStringLiteral("2"));
  EXPECT_EQ(linhas(tabela), QStringList({"1|2|3", "a|b|", "||z"}));
  EXPECT_EQ(MessageOf([&] { tabela.FieldByName(QStringLiteral("Extra")); }),
            QStringLiteral("Field 'Extra' not found"));
}

TEST(JsonToDataset, NamesIgnoreLetterCaseAndARepeatedKeyKeepsItsPlace) {
  TVelDataSet tabela =
      JsonToDataset(QStringLiteral(R"([{"Id":"1","Nome":"a","ID":"2"},{"nome":"b","id":"3"}])"));
  EXPECT_EQ(tabela.FieldNames(), QStringList({"Id", "Nome"}));
  EXPECT_EQ(linhas(tabela), QStringList({"2|a", "3|b"}));
  tabela.First();
  EXPECT_EQ(tabela.FieldByName(QStringLiteral("NOME")), QStringLiteral("a"));
}

TEST(JsonToDataset, ValuesBecomeText) {
  struct Caso {
    QString Json;
    QString Texto;
  };
  const std::vector<Caso> casos = {
      {R"("R$ 1.234,50")", "R$ 1.234,50"},
      {R"("a\"b\\c\/d\u00e7\u00C3\ud83d\ude00\n\t")", QString::fromUtf16(u"a\"b\\c/dçÃ😀\n\t")},
      {R"(12.50)", "12.50"},
      {R"(-0.5e+3)", "-0.5e+3"},
      {R"(true)", "true"},
      {R"(false)", "false"},
      {R"(null)", ""},
      {R"([1, {"x": "y"}])", R"([1, {"x": "y"}])"},
      {R"({"a":[]})", R"({"a":[]})"},
      {'"' + QString(300, u'x') + '"', QString(300, u'x')},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.Json.toStdString());
    TVelDataSet tabela =
        JsonToDataset(QStringLiteral("[{\"v\": ") + caso.Json + QStringLiteral("}]"));
    EXPECT_EQ(tabela.FieldByName(QStringLiteral("v")), caso.Texto);
  }
}

TEST(JsonToDataset, EmptyTextAndEmptyArrayGiveAClosedTable) {
  for (const QString& json : {QString(), QStringLiteral("[]"), QStringLiteral(" [ ] \r\n")}) {
    SCOPED_TRACE(json.toStdString());
    TVelDataSet tabela = JsonToDataset(json);
    EXPECT_FALSE(tabela.Active());
    EXPECT_TRUE(tabela.FieldNames().isEmpty());
    EXPECT_EQ(tabela.RecordCount(), 0);
    EXPECT_TRUE(tabela.Eof());
    EXPECT_EQ(MessageOf([&] { tabela.FieldByName(QStringLiteral("Empresa")); }), FechadaMsg);
    EXPECT_EQ(MessageOf([&] { tabela.First(); }), FechadaMsg);
    EXPECT_EQ(MessageOf([&] { tabela.Next(); }), FechadaMsg);
  }
}

TEST(JsonToDataset, TextThatIsNotAnArrayOfObjectsIsAnError) {
  const QStringList textos = {
      QStringLiteral(" "),
      QStringLiteral(R"({"a":"1"})"),
      QStringLiteral(R"("texto")"),
      QStringLiteral(R"(["a"])"),
      QStringLiteral(R"([{"a":"1"}, 2])"),
      QStringLiteral(R"([{"a":"1"},])"),
      QStringLiteral(R"([{"a":"1"}] x)"),
      QStringLiteral(R"([{"a":"1"})"),
      QStringLiteral(R"([{"a" "1"}])"),
      QStringLiteral(R"([{a:"1"}])"),
      QStringLiteral(R"([{"a":'1'}])"),
      QStringLiteral(R"([{"a":01}])"),
      QStringLiteral(R"([{"a":1.}])"),
      QStringLiteral(R"([{"a":"\x"}])"),
      QStringLiteral(R"([{"a":"\u12G4"}])"),
      QStringLiteral(R"([{"a":"\u 12a"}])"),
      QStringLiteral("[{\"a\":\"linha\nquebrada\"}]"),
      QStringLiteral(R"([{"a":nul}])"),
      QStringLiteral(R"([{"a":tru}])"),
      QStringLiteral("[{\"a\":") + QString(300, u'[') + QString(300, u']') + QStringLiteral("}]"),
  };
  for (const QString& texto : textos) {
    SCOPED_TRACE(texto.left(60).toStdString());
    EXPECT_TRUE(
        MessageOf([&] { JsonToDataset(texto); }).startsWith(QStringLiteral("JSON inválido: ")))
        << MessageOf([&] { JsonToDataset(texto); }).toStdString();
  }
}

TEST(TVelDataSet, NextStopsOnTheLastRowAndFirstStartsAgain) {
  TVelDataSet tabela = JsonToDataset(QStringLiteral(R"([{"n":"1"},{"n":"2"}])"));
  tabela.Next();
  EXPECT_FALSE(tabela.Eof());
  EXPECT_EQ(tabela.FieldByName(QStringLiteral("n")), QStringLiteral("2"));
  tabela.Next();
  EXPECT_TRUE(tabela.Eof());
  EXPECT_EQ(tabela.FieldByName(QStringLiteral("n")), QStringLiteral("2"));
  tabela.First();
  EXPECT_FALSE(tabela.Eof());
  EXPECT_EQ(tabela.FieldByName(QStringLiteral("n")), QStringLiteral("1"));

  tabela.Close();
  EXPECT_FALSE(tabela.Active());
  EXPECT_EQ(tabela.RecordCount(), 0);
  EXPECT_EQ(MessageOf([&] { tabela.FieldByName(QStringLiteral("n")); }), FechadaMsg);
}

class TVelDataSetConversoes : public ::testing::Test {
protected:
  void SetUp() override { SetFormatSettings(TFormatSettings()); }
  FormatSettingsGuard Guarda;
};

TEST_F(TVelDataSetConversoes, ReadIntegersAmountsDatesAndTimesWithTheLocale) {
  TVelDataSet tabela = JsonToDataset(
      QStringLiteral(R"([{"Coluna":" 3 ","Negativo":"-12","Valor":"1234,56","Zero":"0,00",)"
                     R"("Data":"11/12/2026","Hora":"14:05","DataHora":"11/12/2026 14:05:30"}])"));

  EXPECT_EQ(tabela.AsInteger(QStringLiteral("Coluna")), 3);
  EXPECT_EQ(tabela.AsInteger(QStringLiteral("Negativo")), -12);
  EXPECT_DOUBLE_EQ(tabela.AsFloat(QStringLiteral("Valor")), 1234.56);
  EXPECT_DOUBLE_EQ(tabela.AsFloat(QStringLiteral("Zero")), 0.0);
  EXPECT_DOUBLE_EQ(tabela.AsDate(QStringLiteral("Data")), EncodeDate(2026, 12, 11));
  EXPECT_NEAR(tabela.AsDateTime(QStringLiteral("Hora")), EncodeTime(14, 5, 0), 1e-9);
  EXPECT_NEAR(tabela.AsDateTime(QStringLiteral("DataHora")),
              EncodeDateTime(2026, 12, 11, 14, 5, 30), 1e-9);
}

TEST_F(TVelDataSetConversoes, TextsThatDoNotConvertRaise) {
  TVelDataSet tabela = JsonToDataset(QStringLiteral(
      R"([{"Valor":"abc","Ponto":"1.234,56","Vazio":"","Inteiro":"2,5","Data":"2026-12-11"}])"));
  struct Caso {
    std::function<void()> Leitura;
    QString Mensagem;
  };
  const std::vector<Caso> casos = {
      {[&] { tabela.AsFloat(QStringLiteral("Valor")); },
       QStringLiteral("'abc' is not a valid floating point value")},
      {[&] { tabela.AsFloat(QStringLiteral("Ponto")); },
       QStringLiteral("'1.234,56' is not a valid floating point value")},
      {[&] { tabela.AsFloat(QStringLiteral("Vazio")); },
       QStringLiteral("'' is not a valid floating point value")},
      {[&] { tabela.AsInteger(QStringLiteral("Inteiro")); },
       QStringLiteral("'2,5' is not a valid integer value")},
      {[&] { tabela.AsInteger(QStringLiteral("Vazio")); },
       QStringLiteral("'' is not a valid integer value")},
      {[&] { tabela.AsDate(QStringLiteral("Data")); },
       QStringLiteral("'2026-12-11' is not a valid date")},
      {[&] { tabela.AsDateTime(QStringLiteral("Valor")); },
       QStringLiteral("'abc' is not a valid date and time")},
      {[&] { tabela.AsInteger(QStringLiteral("Falta")); },
       QStringLiteral("Field 'Falta' not found")},
  };
  for (size_t k = 0; k < casos.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(MessageOf(casos[k].Leitura), casos[k].Mensagem);
  }
}

TEST_F(TVelDataSetConversoes, IntegerWithDefaultStillNeedsTheField) {
  TVelDataSet tabela =
      JsonToDataset(QStringLiteral(R"([{"Fonte":"","Vertical":"x","Horizontal":"45"}])"));
  EXPECT_EQ(tabela.AsIntegerDef(QStringLiteral("Fonte"), 0), 0);
  EXPECT_EQ(tabela.AsIntegerDef(QStringLiteral("Vertical"), 1), 1);
  EXPECT_EQ(tabela.AsIntegerDef(QStringLiteral("Horizontal"), 1), 45);
  EXPECT_EQ(MessageOf([&] { tabela.AsIntegerDef(QStringLiteral("TamanhoQRCode"), 3); }),
            QStringLiteral("Field 'TamanhoQRCode' not found"));
}

TEST_F(TVelDataSetConversoes, AmountsFollowTheDecimalSeparatorOfTheSettings) {
  TFormatSettings ponto;
  ponto.DecimalSeparator = u'.';
  ponto.ThousandSeparator = u',';
  SetFormatSettings(ponto);
  TVelDataSet tabela = JsonToDataset(QStringLiteral(R"([{"A":"12.5","B":"12,5"}])"));
  EXPECT_DOUBLE_EQ(tabela.AsFloat(QStringLiteral("A")), 12.5);
  EXPECT_EQ(MessageOf([&] { tabela.AsFloat(QStringLiteral("B")); }),
            QStringLiteral("'12,5' is not a valid floating point value"));
}

} // namespace
