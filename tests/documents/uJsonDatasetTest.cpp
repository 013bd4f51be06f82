/*
 * Checks JsonToDataset, which turns a JSON array of objects into a TVelDataSet. The first object's
 * keys, matched without regard to letter case, fix the fields and their order. Each object becomes
 * a row whose values read as text, an empty array gives a closed table, and malformed text raises
 * "JSON inválido". The tables open on their first row and are walked with First, Next and Eof. The
 * typed readers follow the installed format settings. While a table lives inside a
 * TVelMemoryScope, its memory is charged to that scope's TVelMemoryBudget; the charge moves with
 * the table and is released on Close.
 */
#include "uJsonDataset.h"

#include "VelBase.h"
#include "VelMemoryBudget.h"
#include "VelUtilDateTime.h"
#include "support/VelTestSupport.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Message expected from any read on a table that is closed, whether it was emptied, closed or
// moved from.
const QString FechadaMsg = QStringLiteral("Cannot perform this operation on a closed dataset");

// Every row of the table as "value|value|...", walking it as a layout does.
QStringList linhas(TVelDataSet& Tabela) {
  // Fields come in FieldNames order, and a field a row lacks gives an empty part: a row holding
  // only Alfa and Zeta of the fields Zeta, Alfa, Meio reads "a|b|". First raises on a closed
  // table, so this helper is only used on open ones.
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

  // Later objects add no fields, so "Extra" is dropped and FieldByName on it raises.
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
  // "ID" matches "Id", so its value 2 overwrites 1 in the first field, which keeps the first
  // spelling.
  EXPECT_EQ(tabela.FieldNames(), QStringList({"Id", "Nome"}));
  EXPECT_EQ(linhas(tabela), QStringList({"2|a", "3|b"}));
  tabela.First();
  EXPECT_EQ(tabela.FieldByName(QStringLiteral("NOME")), QStringLiteral("a"));
}

// A field is found by any spelling the platform's case-insensitive
// comparison calls equal to its name (accented and non-Latin letters, and
// letters beyond the first 65,536 characters, included), and by no other.
TEST(JsonToDataset, AFieldIsFoundByItsNameInAnyLetterCase) {
  // Letters outside the first 65,536 characters, held in QString as surrogate pairs.
  const QString deseretMaiuscula = QString::fromUcs4(U"\U00010400");
  const QString deseretMinuscula = QString::fromUcs4(U"\U00010428");
  TVelDataSet tabela = JsonToDataset(
      QStringLiteral(R"([{"Ação":"1","ΣΟΦΊΑ":"2","Straße":"3","%1x":"4","Nome":"5"}])")
          .arg(deseretMaiuscula));
  struct TCaso {
    QString Nome;
    int Indice;
  };
  // -1 marks a spelling that must not be found: "acao" drops the accents, "ΣΟΦΙΑ" drops the tonos,
  // "STRASSE" writes ß as two letters, and "NOME " has a trailing blank.
  const std::vector<TCaso> casos = {
      {"AÇÃO", 0},          {"ação", 0},       {"acao", -1},   {"σοφία", 1},
      {"ΣΟΦΙΑ", -1},        {"STRASSE", -1},   {"STRAßE", 2},  {deseretMinuscula + "X", 3},
      {"nome", 4},          {"NOME ", -1},     {"Nom", -1},    {"", -1},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome.toStdString());
    EXPECT_EQ(tabela.FieldIndex(caso.Nome), caso.Indice);
    // The expected index is computed independently with QString::compare, so FieldIndex must agree
    // with the platform comparison for every case.
    const auto igual = [&](const QString& Campo) {
      return Campo.compare(caso.Nome, Qt::CaseInsensitive) == 0;
    };
    const QStringList& campos = tabela.FieldNames();
    // find_if yields the end iterator when nothing matches, so a -1 case expects campos.size() as
    // the distance.
    EXPECT_EQ(std::find_if(campos.begin(), campos.end(), igual) - campos.begin(),
              caso.Indice < 0 ? campos.size() : caso.Indice);
    if (caso.Indice >= 0)
      EXPECT_EQ(tabela.FieldByName(caso.Nome), QString::number(caso.Indice + 1));
    else
      EXPECT_EQ(MessageOf([&] { tabela.FieldByName(caso.Nome); }),
                QStringLiteral("Field '%1' not found").arg(caso.Nome));
  }
}

// A name given twice in the first object, in any letter case, keeps its
// first place; later objects write their value there.
TEST(JsonToDataset, ANameGivenTwiceInAnyCaseKeepsItsFirstPlace) {
  TVelDataSet tabela = JsonToDataset(
      QStringLiteral(R"([{"Ação":"1","b":"2","AÇÃO":"3","B":"4"},{"aÇão":"5","b":"6"}])"));
  // "AÇÃO" and "B" fold onto the first two fields: the first row reads 3|4 and the second row's
  // aÇão writes 5 into Ação.
  EXPECT_EQ(tabela.FieldNames(), QStringList({"Ação", "b"}));
  EXPECT_EQ(tabela.FieldIndex(QStringLiteral("AÇÃO")), 0);
  EXPECT_EQ(tabela.FieldIndex(QStringLiteral("B")), 1);
  EXPECT_EQ(linhas(tabela), QStringList({"3|4", "5|6"}));
}

// The index of names moves with the table: the table moved to finds its
// fields, the one moved from and a closed one find none, and a table
// assigned over an open one finds only its own.
TEST(JsonToDataset, TheIndexOfNamesMovesWithTheTableAndGoesWhenItCloses) {
  TVelDataSet origem = JsonToDataset(QStringLiteral(R"([{"Codigo":"7","Nome":"a"}])"));
  TVelDataSet destino = std::move(origem);
  // The moved-from table behaves as closed: FieldIndex gives -1 and FieldByName raises FechadaMsg.
  EXPECT_EQ(origem.FieldIndex(QStringLiteral("codigo")), -1);
  EXPECT_EQ(MessageOf([&] { origem.FieldByName(QStringLiteral("codigo")); }), FechadaMsg);
  EXPECT_EQ(destino.FieldByName(QStringLiteral("CODIGO")), "7");

  // Assigning a new table replaces the old field index, so "Codigo" is gone.
  destino = JsonToDataset(QStringLiteral(R"([{"Preco":"9"}])"));
  EXPECT_EQ(destino.FieldIndex(QStringLiteral("Codigo")), -1);
  EXPECT_EQ(destino.FieldIndex(QStringLiteral("preco")), 0);
  EXPECT_EQ(destino.FieldByName(QStringLiteral("PRECO")), "9");

  destino.Close();
  EXPECT_EQ(destino.FieldIndex(QStringLiteral("Preco")), -1);
  EXPECT_EQ(MessageOf([&] { destino.FieldByName(QStringLiteral("Preco")); }), FechadaMsg);
}

TEST(JsonToDataset, ValuesBecomeText) {
  struct Caso {
    QString Json;
    QString Texto;
  };
  // Strings are unescaped, including the surrogate pair that forms one emoji. Numbers keep their
  // literal text ("-0.5e+3" is not normalised), true and false stay words, and null becomes empty.
  // Arrays and objects keep their source text with its spacing.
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
  // A null QString, a bare "[]" and "[]" with blanks and a line break all give the same closed
  // table.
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
  // Each text breaks the array-of-objects form or JSON syntax. The cases cover trailing commas or
  // text, unclosed brackets, missing colons, unquoted keys, single quotes, leading zeros, "1.",
  // bad escapes, a raw line break inside a string and truncated literals. The last case nests 300
  // arrays, which is refused as well.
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
    // The message is computed a second time only so a failure shows what was actually raised.
    EXPECT_TRUE(
        MessageOf([&] { JsonToDataset(texto); }).startsWith(QStringLiteral("JSON inválido: ")))
        << MessageOf([&] { JsonToDataset(texto); }).toStdString();
  }
}

TEST(TVelDataSet, NextStopsOnTheLastRowAndFirstStartsAgain) {
  TVelDataSet tabela = JsonToDataset(QStringLiteral(R"([{"n":"1"},{"n":"2"}])"));
  // Next past the last row sets Eof but leaves the cursor on that row, so "n" still reads 2 until
  // First.
  tabela.Next();
  EXPECT_FALSE(tabela.Eof());
  EXPECT_EQ(tabela.FieldByName(QStringLiteral("n")), QStringLiteral("2"));
  tabela.Next();
  EXPECT_TRUE(tabela.Eof());
  EXPECT_EQ(tabela.FieldByName(QStringLiteral("n")), QStringLiteral("2"));
  tabela.First();
  EXPECT_FALSE(tabela.Eof());
  EXPECT_EQ(tabela.FieldByName(QStringLiteral("n")), QStringLiteral("1"));

  // Close drops the rows: RecordCount goes to 0 and reads raise FechadaMsg.
  tabela.Close();
  EXPECT_FALSE(tabela.Active());
  EXPECT_EQ(tabela.RecordCount(), 0);
  EXPECT_EQ(MessageOf([&] { tabela.FieldByName(QStringLiteral("n")); }), FechadaMsg);
}

class TVelDataSetConversoes : public ::testing::Test {
protected:
  // Each test starts from default TFormatSettings, where comma is the decimal mark and dates read
  // as day/month/year, as the expected values show. Guarda is a member, so it is constructed
  // before SetUp changes anything.
  void SetUp() override { SetFormatSettings(TFormatSettings()); }
  FormatSettingsGuard Guarda;
};

TEST_F(TVelDataSetConversoes, ReadIntegersAmountsDatesAndTimesWithTheLocale) {
  TVelDataSet tabela = JsonToDataset(
      QStringLiteral(R"([{"Coluna":" 3 ","Negativo":"-12","Valor":"1234,56","Zero":"0,00",)"
                     R"("Data":"11/12/2026","Hora":"14:05","DataHora":"11/12/2026 14:05:30"}])"));

  // Blanks around an integer are accepted: " 3 " reads 3.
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
  // A thousands separator ("1.234,56"), empty text, a comma in an integer and an ISO date all
  // raise. A missing field raises the same message as FieldByName.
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
  // An empty or unreadable text falls back to the default, but a field that does not exist still
  // raises.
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
  // With '.' as the decimal mark, "12.5" reads and "12,5" raises.
  SetFormatSettings(ponto);
  TVelDataSet tabela = JsonToDataset(QStringLiteral(R"([{"A":"12.5","B":"12,5"}])"));
  EXPECT_DOUBLE_EQ(tabela.AsFloat(QStringLiteral("A")), 12.5);
  EXPECT_EQ(MessageOf([&] { tabela.AsFloat(QStringLiteral("B")); }),
            QStringLiteral("'12,5' is not a valid floating point value"));
}

// ---- Memory: what a table holds, and who pays for it ----

// The issue's shape: one object of Chaves keys, then Vazios empty objects.
QString umObjetoEVazios(int Chaves, int Vazios) {
  // For example, Chaves 2 and Vazios 1 give [{"k0":"v0","k1":"v1"},{}].
  QString json = QStringLiteral("[{");
  for (int k = 0; k < Chaves; ++k)
    json += QStringLiteral("%1\"k%2\":\"v%2\"").arg(k ? "," : "").arg(k);
  json += u'}';
  for (int k = 0; k < Vazios; ++k)
    json += QStringLiteral(",{}");
  return json + u']';
}

// The bytes a table read inside a request of a budget of its own holds.
qint64 cargaDe(const QString& Json) {
  // The table is still alive when Held is read, since it lasts until the function returns, so the
  // charge includes it.
  TVelMemoryBudget orcamento;
  const TVelMemoryScope pedido(orcamento, "cliente");
  const TVelDataSet tabela = JsonToDataset(Json);
  return orcamento.Held("cliente");
}

// A row holds what its object brings: an empty object after one of a
// hundred keys costs a few bytes, not a hundred fields' room; a field a row
// lacks still reads as the empty text.
TEST(JsonToDataset, RowsHoldOnlyWhatTheirObjectsBring) {
  TVelDataSet tabela = JsonToDataset(umObjetoEVazios(100, 3));
  ASSERT_EQ(tabela.RecordCount(), 4);
  EXPECT_EQ(tabela.FieldNames().size(), 100);
  tabela.First();
  EXPECT_EQ(tabela.FieldByName(QStringLiteral("k99")), "v99");
  tabela.Next();
  EXPECT_EQ(tabela.FieldByName(QStringLiteral("k99")), "");
  EXPECT_EQ(tabela.Value(0, 42), "v42");
  EXPECT_EQ(tabela.Value(3, 42), "");
  EXPECT_EQ(tabela.Value(4, 0), "");
  EXPECT_EQ(tabela.Value(0, 100), "");
  EXPECT_EQ(tabela.FieldIndex(QStringLiteral("K7")), 7);
  EXPECT_EQ(tabela.FieldIndex(QStringLiteral("k100")), -1);

  // Ten thousand empty rows more cost at most 16 bytes each (a row's start
  // and its share of its container), whatever the fields.
  const qint64 poucas = cargaDe(umObjetoEVazios(100, 10));
  const qint64 muitas = cargaDe(umObjetoEVazios(100, 10010));
  EXPECT_GT(muitas, poucas);
  EXPECT_LE(muitas - poucas, 16 * 10000);
  // Values and fields are charged by their texts, with their containers.
  EXPECT_GT(poucas, 100 * (2 * 4 + 35));
  // The second value is 999 UTF-16 characters longer, at two bytes each, so at least 1,998 bytes
  // more must be charged.
  EXPECT_GE(cargaDe(QStringLiteral(R"([{"a":"x"},{"a":")") + QString(1000, u'y') + "\"}]") -
                cargaDe(QStringLiteral(R"([{"a":"x"},{"a":"y"}])")),
            2 * 999);
}

// The table's charge lives as long as the table, moves with it and goes
// back when it is closed or let go; outside a request nothing is charged.
TEST(JsonToDataset, ATableHoldsItsChargeWhileItLivesAndMovesWithIt) {
  TVelMemoryBudget orcamento;
  TVelDataSet guardada;
  {
    const TVelMemoryScope pedido(orcamento, "cliente");
    TVelDataSet tabela = JsonToDataset(QStringLiteral(R"([{"a":"1","b":"2"},{"a":"3"}])"));
    const qint64 carga = orcamento.Held("cliente");
    EXPECT_GT(carga, 0);
    // Moving the table keeps its charge on the same budget, neither doubled nor released.
    guardada = std::move(tabela);
    EXPECT_FALSE(tabela.Active());
    EXPECT_EQ(MessageOf([&] { tabela.First(); }), FechadaMsg);
    EXPECT_EQ(orcamento.Held("cliente"), carga);
  }
  // The charge outlives the scope that made it, because the table that holds it still lives.
  EXPECT_GT(orcamento.Held("cliente"), 0);
  guardada.First();
  EXPECT_EQ(guardada.FieldByName(QStringLiteral("b")), "2");
  guardada.Close();
  // Held() with no name is the whole budget's total, so zero means Close gave back everything.
  EXPECT_EQ(orcamento.Held(), 0);

  // A table read outside any TVelMemoryScope charges nothing.
  const TVelDataSet fora = JsonToDataset(QStringLiteral(R"([{"a":"1"}])"));
  EXPECT_EQ(orcamento.Held(), 0);
}

// A table past its request's share is refused with the caller's prefix and
// the budget's reason; nothing of it stays charged.
TEST(JsonToDataset, ATablePastItsRequestsShareIsRefusedWithTheCallersPrefix) {
  // The second limit, 64 × 1024 = 65536 bytes, is the per-request share quoted in the message. A
  // table of 10,000 rows of 100 fields exceeds it.
  TVelMemoryBudget orcamento(qint64(1) << 30, 64 * 1024);
  const TVelMemoryScope pedido(orcamento, "cliente");
  const QString grande = umObjetoEVazios(100, 10000);
  const QString motivo = u"memória de pedidos e downloads acima do limite de 65536 bytes por endereço"_qs;
  // The default prefix is "Documento recusado: ". The optional second argument replaces it, and
  // the budget's reason follows unchanged.
  EXPECT_EQ(MessageOf([&] { JsonToDataset(grande); }), u"Documento recusado: "_qs + motivo);
  EXPECT_EQ(MessageOf([&] { JsonToDataset(grande, QStringLiteral("Download recusado: ")); }),
            u"Download recusado: "_qs + motivo);
  EXPECT_THROW(JsonToDataset(grande), EVelMemoryRefused);
  // Nothing stays charged after the refusals, and a small table is still accepted afterwards.
  EXPECT_EQ(orcamento.Held(), 0);
  EXPECT_TRUE(JsonToDataset(umObjetoEVazios(100, 10)).Active());
}

} // namespace
