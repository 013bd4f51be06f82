/*
 * Tests TLeitor, a reader that finds XML elements by plain text searches. rCampo locates a tag in
 * the current group and converts its content by field kind; rExtrai and Extrai cut nested groups
 * into numbered levels, each searched inside the one above; rAtributo reads attribute values.
 * Randomized tests compare the reader's tag-index searches and its SSE2 paths against plain
 * QString searches and loops. A walk test checks that each extraction, after any earlier ones,
 * reads what a fresh reader would. The Leitor helper makes one text both the document and the
 * current group, so most field tests need no extraction first.
 */
#include "fisLeitor.h"
#include "fisLeitorInterno.h"

#include "VelBase.h"
#include "support/VelTestSupport.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

// Readable QString values in failure messages.
void PrintTo(const QString& Texto, std::ostream* Saida) { *Saida << '"' << Texto.toStdString() << '"'; }

namespace {

// A reader whose current group is the whole text.
struct Leitor {
  // Sets the document and then the group to the same text, so rCampo searches the whole text.
  explicit Leitor(const QString& Texto) {
    l.SetArquivo(Texto);
    l.SetGrupo(Texto);
  }
  TLeitor l;
};

// Reads a tag as a plain string field.
QString texto(const TLeitor& L, const TNomeTag& Tag) { return L.rCampo(tcStr, Tag).AsString(); }

// The time parts default to zero, so a date alone encodes midnight.
TDateTime dataHora(int Ano, int Mes, int Dia, int Hora = 0, int Minuto = 0, int Segundo = 0) {
  return EncodeDateTime(Ano, Mes, Dia, Hora, Minuto, Segundo);
}

}  // namespace

// ---- rCampo: finding the element ----

TEST(TLeitorCampo, TagNamesIgnoreCaseButNeverMatchLongerNames) {
  // Tag names match without regard to case, and spaces around the name are ignored. "vbc" still
  // does not match "<vBCST>", and "xNom" does not match "<xNome>".
  Leitor r(QStringLiteral("<ICMS><vBCST>5.00</vBCST><vBC>12.50</vBC><xNome>a</xNome></ICMS>"));
  EXPECT_DOUBLE_EQ(r.l.rCampo(tcDe2, u"vbc").AsFloat(), 12.5);
  EXPECT_DOUBLE_EQ(r.l.rCampo(tcDe2, u"VBCST").AsFloat(), 5.0);
  EXPECT_EQ(texto(r.l, u" XNOME "), QStringLiteral("a"));
  EXPECT_EQ(texto(r.l, u"xNom"), QString());
}

TEST(TLeitorCampo, TheFirstMatchWinsAndAbsentOrShortElementsReadEmpty) {
  // The first "v" in document order wins, even when it is nested in "b". A self-closing element
  // and a whitespace-only one both read empty, and a missing element gives the zero of its kind
  // instead of throwing.
  Leitor r(QStringLiteral("<a><b><v>1</v></b><c><v>2</v></c><cEAN/><w>  </w></a>"));
  EXPECT_EQ(r.l.rCampo(tcInt, u"v").AsInteger(), 1);
  EXPECT_EQ(texto(r.l, u"cEAN"), QString());
  EXPECT_EQ(texto(r.l, u"w"), QString());
  EXPECT_EQ(r.l.rCampo(tcInt, u"nada").AsInteger(), 0);
  EXPECT_DOUBLE_EQ(r.l.rCampo(tcDe2, u"nada").AsFloat(), 0.0);
  EXPECT_EQ(r.l.rCampo(tcDat, u"nada").AsDateTime(), 0.0);
}

TEST(TLeitorCampo, ElementWithAttributesReadsItsContent) {
  Leitor r(QStringLiteral("<obsCont xCampo=\"a\"><xTexto>b</xTexto></obsCont><forDia dia=\"3\">7.5</forDia>"));
  EXPECT_EQ(texto(r.l, u"xTexto"), QStringLiteral("b"));
  EXPECT_EQ(r.l.rAtributo(u"xCampo").AsString(), QStringLiteral("a"));
  // The start tag carries attributes: the content starts after its ">".
  EXPECT_DOUBLE_EQ(r.l.rCampo(tcDe10, u"forDia").AsFloat(), 7.5);
}

TEST(TLeitorCampo, StopTagBeforeTheElementMakesItEmpty) {
  // The third argument is a stop tag. "c" comes before "a" and empties the result. "b" lies inside
  // "a" and "z" is absent, so neither stops it. tcEsp returns the raw inner markup.
  Leitor r(QStringLiteral("<r><c>0</c><a>x<b>y</b></a><d/></r>"));
  EXPECT_EQ(r.l.rCampo(tcEsp, u"a").AsString(), QStringLiteral("x<b>y</b>"));
  EXPECT_EQ(r.l.rCampo(tcEsp, u"a", u"c").AsString(), QString());
  EXPECT_EQ(r.l.rCampo(tcEsp, u"a", u"b").AsString(), QStringLiteral("x<b>y</b>"));
  EXPECT_EQ(r.l.rCampo(tcEsp, u"a", u"z").AsString(), QStringLiteral("x<b>y</b>"));
}

TEST(TLeitorCampo, TextIsDecodedAndTrimmedWhileSpecialTextIsNot) {
  // tcStr decodes entities, trims the content and unwraps CDATA. tcEsp trims but keeps the
  // entities as written.
  Leitor r(QStringLiteral("<x>  P&amp;B &lt;1&gt; </x><q><![CDATA[https://a?b=1&c=2]]></q>"));
  EXPECT_EQ(texto(r.l, u"x"), QStringLiteral("P&B <1>"));
  EXPECT_EQ(r.l.rCampo(tcEsp, u"x").AsString(), QStringLiteral("P&amp;B &lt;1&gt;"));
  EXPECT_EQ(texto(r.l, u"q"), QStringLiteral("https://a?b=1&c=2"));
}

TEST(TLeitorCampo, TagsAreFoundWhereverTheTextHoldsThem) {
  // Searches are plain text searches: markup inside a CDATA section counts,
  // and end tags may carry a namespace suffix.
  Leitor r(QStringLiteral("<a><![CDATA[<b>x</b>]]></a><c:d>y</c:d>"));
  EXPECT_EQ(texto(r.l, u"b"), QStringLiteral("x"));
  EXPECT_EQ(r.l.rCampo(tcEsp, u"a").AsString(), QStringLiteral("<![CDATA[<b>x</b>]]>"));
  EXPECT_EQ(texto(r.l, u"a"), QStringLiteral("<b>x</b>"));
  TLeitor l;
  l.SetArquivo(QStringLiteral("<r><nfe:vol>1</nfe:vol></r>"));
  // A colon may follow the name in both tags. The group then ends right after the matched
  // "</nfe:", not at the end tag's ">".
  EXPECT_EQ(l.rExtrai(1, u"nfe", u"nfe"), QStringLiteral("<nfe:vol>1</nfe:"));
  // A piece of a text is read like a text of its own.
  l.SetArquivo(QStringLiteral("<x><a>1</a></x><a>2</a>"), 3, 15);
  EXPECT_EQ(l.Arquivo(), QStringLiteral("<a>1</a></x>"));
  EXPECT_TRUE(l.Extrai(1, u"a"));
  EXPECT_EQ(texto(l, u"a"), QStringLiteral("1"));
  EXPECT_FALSE(l.Extrai(1, u"a", u"", 2));
}

// ---- Searches through the tag index ----

namespace {

// The first Padrao wholly inside [Inicio, Fim) of Texto by a plain search.
qsizetype procurarSimples(const QString& Texto, qsizetype Inicio, qsizetype Fim, const QString& Padrao) {
  // indexOf is case-sensitive here, so PosTag and PosTexto must be too. A match counts only if it
  // ends at or before Fim.
  const qsizetype p = Texto.indexOf(Padrao, Inicio);
  return p >= 0 && p + Padrao.size() <= Fim ? p : -1;
}

// The element's content as the reader defines it, by plain searches in the
// upper-cased text.
QString conteudoSimples(const QString& Grupo, const QString& Tag) {
  // Folds only a to z, as the reader does. A general upper-casing would also fold characters such
  // as those in "ação" and break the agreement with the reader.
  const auto maiusculas = [](QString Texto) {
    for (QChar& c : Texto)
      if (c >= u'a' && c <= u'z')
        c = QChar(c.unicode() - 32);
    return Texto;
  };
  const QString g = maiusculas(Grupo);
  const QString tag = maiusculas(Tag);
  // Positions found in the folded text are used on Grupo, which is valid because the folding never
  // changes the length.
  const qsizetype b = g.indexOf(u'<' + tag + u'>');
  const qsizetype d = g.indexOf(QStringLiteral("</") + tag + u'>');
  // With no end tag, or an end tag before the exact start tag, the content is empty.
  if (d < 0 || d < b)
    return QString();
  qsizetype f = 0;
  if (b >= 0)
    f = b + tag.size() + 2;
  else
    f = Grupo.lastIndexOf(u'>', d - 1) + 1;
  return d > f ? Grupo.mid(f, d - f).trimmed() : QString();
}

}  // namespace

TEST(TLeitorIndice, SearchesAgreeWithPlainTextSearches) {
  // Names that share a hash (same length, first and last four characters),
  // differ only in case, run past eight or sixteen characters, hold wide
  // characters, or are cut short by a namespace, plus the other texts the
  // index keeps: "=" and CR LF.
  const QStringList nomes = {
      QStringLiteral("vBC"),        QStringLiteral("vbc"),          QStringLiteral("vBCST"),
      QStringLiteral("abcdXwxyz"),  QStringLiteral("abcdYwxyz"),    QStringLiteral("ABCDXWXYZ"),
      QStringLiteral("a"),          QStringLiteral("A"),            QStringLiteral("det"),
      QStringLiteral("nome8car"),   QStringLiteral("nomeCom16Caract"), QStringLiteral("nomeCom16Caracte"),
      QStringLiteral("umNomeBemMaisLongoQueDezesseis"), QString::fromUtf8("ação"),
      QStringLiteral("x") + QChar(0x0100) + QStringLiteral("y"), QStringLiteral("z") + QChar(0x8001),
      QStringLiteral("nfe:vol"),    QStringLiteral("Reference"),
  };
  // The tails that follow a name: a plain close, attributes, a namespace suffix, self-closing,
  // text, CR LF and a lone CR.
  const QStringList resto = {QStringLiteral(">"), QStringLiteral(" a=\"1\">"), QStringLiteral(":x>"),
                             QStringLiteral("/>"), QStringLiteral(">texto"), QStringLiteral(">\r\n"),
                             QStringLiteral("> URI=\"#n\">"), QStringLiteral(">\r")};
  // A fixed seed makes every failure repeat with the same text and ranges.
  std::mt19937 sorteio(20240615);
  const auto escolher = [&sorteio](const QStringList& Lista) {
    return Lista[static_cast<qsizetype>(sorteio() % static_cast<unsigned>(Lista.size()))];
  };
  QString texto;
  // Builds 3000 random start or end tags. About one time in seven it adds a piece that looks like
  // markup but is no tag, with a wide character in it.
  for (int i = 0; i < 3000; ++i) {
    texto += (sorteio() % 2 ? QStringLiteral("<") : QStringLiteral("</")) + escolher(nomes) + escolher(resto);
    if (sorteio() % 7 == 0)
      texto += QStringLiteral("< <> a=b ") + QChar(0x3C3C);
  }

  TLeitor l;
  l.SetArquivo(texto);
  const QStringList padroes = {QStringLiteral("\r\n"), QStringLiteral("a="), QStringLiteral("URI="),
                               QStringLiteral("="), QStringLiteral("<det"), QStringLiteral("Reference URI=")};
  // Ranges in no order, so that the index's places of earlier searches are
  // both ahead of and behind each search.
  for (int i = 0; i < 4000; ++i) {
    // Ranges reach up to 3000 characters and are clipped at the end of the text, so b is never
    // below a.
    const qsizetype a = static_cast<qsizetype>(sorteio() % static_cast<unsigned>(texto.size()));
    const qsizetype b = std::min(texto.size(), a + static_cast<qsizetype>(sorteio() % 3000));
    const QString nome = escolher(nomes);
    const bool final = sorteio() % 2;
    const QChar seguinte = QStringLiteral("> :")[static_cast<qsizetype>(sorteio() % 3)];
    SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4 %5").arg(nome).arg(a).arg(b).arg(final).arg(seguinte).toStdString());
    // PosTag must find exactly "<" or "</", then the name with its case, then the given following
    // character, all wholly inside [a, b).
    const QString tag = (final ? QStringLiteral("</") : QStringLiteral("<")) + nome + seguinte;
    ASSERT_EQ(l.PosTag(texto, a, b, TNomeTag(nome), final, seguinte), procurarSimples(texto, a, b, tag));
    const QString padrao = escolher(padroes);
    ASSERT_EQ(l.PosTexto(texto, a, b, padrao), procurarSimples(texto, a, b, padrao)) << padrao.toStdString();
  }

  // Fields of pieces of the text, names compared without regard to case.
  for (int i = 0; i < 300; ++i) {
    // Groups of up to 400 characters start at random places, so they often cut tags in half.
    // rCampo must still equal conteudoSimples for every name.
    const qsizetype a = static_cast<qsizetype>(sorteio() % static_cast<unsigned>(texto.size()));
    const QString grupo = texto.mid(a, static_cast<qsizetype>(sorteio() % 400));
    l.SetGrupo(grupo);
    for (const QString& nome : nomes) {
      SCOPED_TRACE(nome.toStdString());
      ASSERT_EQ(l.rCampo(tcEsp, TNomeTag(nome)).AsString(), conteudoSimples(grupo, nome));
    }
  }
}

// The SSE2 search and tag-name length against their plain loops on the same
// inputs: bytes, characters above FF and above 7FFF (which the byte path
// folds), letters in either case, and ranges of every length around the
// sixteen- and eight-character steps.
TEST(TLeitorIndice, VectorPathsAgreeWithThePlainLoops) {
  // Mixes ASCII letters in both cases, markup characters, whitespace and characters just below and
  // above the byte, FF, 7FFF and 8000 limits.
  const QString alfabeto = QStringLiteral("aAbBzZ<>/:=\"' \r\n\t09") + QChar(0xE7) + QChar(0xFF) + QChar(0x100) +
                           QChar(0x1FF) + QChar(0x7FFF) + QChar(0x8000) + QChar(0xFFFF) + QChar(0x3C3C);
  std::mt19937 sorteio(20261213);
  const auto caractere = [&] { return alfabeto[static_cast<qsizetype>(sorteio() % alfabeto.size())]; };
  QString texto;
  for (int i = 0; i < 4000; ++i)
    texto += caractere();
  for (int i = 0; i < 20000; ++i) {
    const qsizetype inicio = static_cast<qsizetype>(sorteio() % texto.size());
    // Ranges of up to 69 characters cover whole 16- and 8-character steps and every length of
    // leftover tail.
    const qsizetype fim = std::min(texto.size(), inicio + static_cast<qsizetype>(sorteio() % 70));
    // A pattern taken from the text, so that it is found, with its case
    // sometimes changed, or made up of random characters.
    QString padrao;
    const qsizetype tamanho = 1 + static_cast<qsizetype>(sorteio() % 6);
    if (sorteio() % 2 != 0) {
      // Subtracting tamanho keeps the slice inside the text.
      padrao = texto.mid(static_cast<qsizetype>(sorteio() % (texto.size() - tamanho)), tamanho);
      if (sorteio() % 2 != 0)
        padrao = padrao.toUpper();
    } else {
      for (qsizetype k = 0; k < tamanho; ++k)
        padrao += caractere();
    }
    const bool ignorarCaixa = sorteio() % 2 != 0;
    // The last argument selects the vector path (true) or the plain loop (false). Both must give
    // the same result for the same range, pattern and case setting.
    ASSERT_EQ(fisLeitorTeste::ProcurarTexto(texto, inicio, fim, padrao, ignorarCaixa, false),
              fisLeitorTeste::ProcurarTexto(texto, inicio, fim, padrao, ignorarCaixa, true))
        << inicio << " " << fim << " " << ignorarCaixa;
    const QStringView nome = QStringView(texto).mid(inicio, fim - inicio);
    ASSERT_EQ(fisLeitorTeste::TamanhoDoNome(nome, false), fisLeitorTeste::TamanhoDoNome(nome, true)) << inicio;
  }
  // A long name with nothing that ends it runs the whole vector path.
  const QString longo(100, u'n');
  EXPECT_EQ(fisLeitorTeste::TamanhoDoNome(longo, false), 100);
  // "nab" with case ignored starts on the last of the hundred n's at 99. The vector path must
  // therefore carry a match over into the tail.
  EXPECT_EQ(fisLeitorTeste::ProcurarTexto(longo + QStringLiteral("Ab"), 0, 102, QStringLiteral("nab"), true, false), 99);
}

// ---- rCampo: value kinds ----

TEST(TLeitorCampo, IntegerKindsKeepOnlyDigits) {
  struct Caso {
    const char* conteudo;
    int esperado;
  };
  // tcInt keeps only the digits: "12a4" gives 124, "-5" gives 5 without its sign, and "1.5" gives
  // 15. No digits gives 0, and a digit run too long for an int gives 0 as well.
  const std::vector<Caso> casos = {
      {"0012345", 12345}, {"12a4", 124}, {"-5", 5}, {"1.5", 15}, {"abc", 0}, {"99999999999", 0},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.conteudo);
    Leitor r(QStringLiteral("<n>%1</n>").arg(QLatin1String(caso.conteudo)));
    EXPECT_EQ(r.l.rCampo(tcInt, u"n").AsInteger(), caso.esperado);
  }
  // tcInt64 takes 19 digits, while 20 digits give 0.
  Leitor grande(QStringLiteral("<n>4117041042272400018</n><m>41170410422724000187</m>"));
  EXPECT_EQ(grande.l.rCampo(tcInt64, u"n").AsInt64(), Q_INT64_C(4117041042272400018));
  EXPECT_EQ(grande.l.rCampo(tcInt64, u"m").AsInt64(), 0);
}

TEST(TLeitorCampo, DecimalKindsAcceptEitherMark) {
  struct Caso {
    TfisTipoCampo tipo;
    const char* conteudo;
    bool inteiros;
    double esperado;
  };
  // Either "." or "," is the decimal mark, and in "1.234,56" the dot is read as grouping. With
  // SetFloatIsIntString(true) the content is an integer scaled by the kind's decimals: "1234" as
  // tcDe2 gives 12.34, and "1500" as tcDe3 gives 1.5.
  const std::vector<Caso> casos = {
      {tcDe2, "12.34", false, 12.34},         {tcDe2, "12,34", false, 12.34},
      {tcDe2, "1.234,56", false, 1234.56},    {tcDe10, "12.3456789", false, 12.3456789},
      {tcDe2, "abc", false, 0},               {tcDe2, "1234", true, 12.34},
      {tcDe3, "1500", true, 1.5},             {tcDe10, "12345678901", true, 1.2345678901},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.conteudo);
    Leitor r(QStringLiteral("<v>%1</v>").arg(QLatin1String(caso.conteudo)));
    r.l.SetFloatIsIntString(caso.inteiros);
    EXPECT_DOUBLE_EQ(r.l.rCampo(caso.tipo, u"v").AsFloat(), caso.esperado);
  }
}

TEST(TLeitorCampo, TypedReadersAgreeWithRCampo) {
  const std::vector<const char*> conteudos = {
      "  P&amp;B ", "<![CDATA[x&y]]>", "0012,50", "1.234,56", "abc", "12a4", " 60 ", "S&#x41;O",
  };
  for (const char* conteudo : conteudos) {
    SCOPED_TRACE(conteudo);
    Leitor r(QStringLiteral("<g><v>%1</v></g>").arg(QString::fromUtf8(conteudo)));
    // The typed readers must match rCampo both for present content and for the missing tag "nada".
    for (const TNomeTag& tag : {TNomeTag(u"v"), TNomeTag(u"nada")}) {
      EXPECT_EQ(r.l.rCampoTexto(tcStr, tag), r.l.rCampo(tcStr, tag).AsString());
      EXPECT_EQ(r.l.rCampoTexto(tcEsp, tag), r.l.rCampo(tcEsp, tag).AsString());
      QString apoio;
      EXPECT_EQ(r.l.rCampoVista(tag, apoio).toString(), r.l.rCampo(tcStr, tag).AsString());
      EXPECT_EQ(r.l.rCampoInteiro(tag), r.l.rCampo(tcInt, tag).AsInteger());
      EXPECT_EQ(r.l.rCampoReal(tcDe10, tag), r.l.rCampo(tcDe10, tag).AsFloat());
    }
  }
}

TEST(TLeitorCampo, DecimalsAreTheNearestDouble) {
  // Short and long forms, on both sides of 2^53 and of nineteen characters.
  const std::vector<const char*> conteudos = {
      "0.735",          "12.3456789",          "0.1",      "9007199254740992",  "9007199254740993",
      "1234567890.123456789", "999999999999999999", "0.0000000000000000001", "123,45",  "7",
  };
  for (const char* conteudo : conteudos) {
    SCOPED_TRACE(conteudo);
    Leitor r(QStringLiteral("<v>%1</v>").arg(QLatin1String(conteudo)));
    const double esperado = QString::fromLatin1(conteudo).replace(u',', u'.').toDouble();
    EXPECT_EQ(r.l.rCampoReal(tcDe2, u"v"), esperado);
    EXPECT_EQ(r.l.rCampo(tcDe10, u"v").AsFloat(), esperado);
  }
}

TEST(TLeitorCampo, DateAndTimeKinds) {
  struct Caso {
    TfisTipoCampo tipo;
    const char* conteudo;
    TDateTime esperado;
  };
  // The offset "-03:00" is dropped, so the local time is kept. Missing or non-numeric seconds read
  // as 0. Day-first dates accept a space, a "T" or nothing before the time.
  const std::vector<Caso> casos = {
      {tcDat, "2022-05-12", dataHora(2022, 5, 12)},
      {tcDatHor, "2022-05-12T10:11:12-03:00", dataHora(2022, 5, 12, 10, 11, 12)},
      {tcDatHor, "2022-05-12T10:11", dataHora(2022, 5, 12, 10, 11, 0)},
      {tcDatHor, "2022-05-12T10:11:xx", dataHora(2022, 5, 12, 10, 11, 0)},
      {tcDatHor, "12/05/2022 10:11:12", dataHora(2022, 5, 12, 10, 11, 12)},
      {tcDatHor, "12/05/2022T10:11:12", dataHora(2022, 5, 12, 10, 11, 12)},
      {tcDatHor, "12/05/202210:11:12", dataHora(2022, 5, 12, 10, 11, 12)},
      {tcHor, "14:20:30", EncodeTime(14, 20, 30)},
      {tcDatCFe, "20220512", dataHora(2022, 5, 12)},
      {tcHorCFe, "142030", EncodeTime(14, 20, 30)},
      {tcDatVcto, "12/05/2022", dataHora(2022, 5, 12)},
      {tcDatHorCFe, "20220512142030", dataHora(2022, 5, 12, 14, 20, 30)},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.conteudo);
    Leitor r(QStringLiteral("<d>%1</d>").arg(QLatin1String(caso.conteudo)));
    EXPECT_DOUBLE_EQ(r.l.rCampo(caso.tipo, u"d").AsDateTime(), caso.esperado);
  }
}

TEST(TLeitorCampo, MalformedDatesRaiseNamingTheText) {
  struct Caso {
    TfisTipoCampo tipo;
    const char* conteudo;
  };
  // Each text is malformed: an impossible day, a one-digit month, tcDatHor without a time, hour
  // 25, a wrong separator, or month 13. EConvertError must quote the text.
  const std::vector<Caso> casos = {
      {tcDat, "2022-02-30"}, {tcDat, "2022-5-12"}, {tcDatHor, "2022-05-12"},
      {tcDatHor, "2022-05-12T25:00:00"}, {tcHor, "10h11"}, {tcDatVcto, "31/13/2022"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.conteudo);
    Leitor r(QStringLiteral("<d>%1</d>").arg(QLatin1String(caso.conteudo)));
    try {
      r.l.rCampo(caso.tipo, u"d");
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_TRUE(e.Message().contains(QLatin1String(caso.conteudo))) << e.what();
    }
  }
}

TEST(TLeitorCampo, UnsupportedKindsRaiseTheInvalidContentMessage) {
  Leitor r(QStringLiteral("<ind>S</ind>"));
  // Kinds rCampo does not read raise an Exception naming the upper-cased tag, followed by the
  // content.
  for (const TfisTipoCampo tipo : {tcBoolStr, tcStrOrig, tcNumStr}) {
    try {
      r.l.rCampo(tipo, u"ind");
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Tag <IND> com conteúdo inválido. S"));
    }
  }
}

TEST(TLeitorCampo, CnpjOrCpf) {
  // The CNPJ is taken when it is not empty, otherwise the CPF. A blank CNPJ counts as empty.
  Leitor cnpj(QStringLiteral("<emit><CNPJ>12345678000195</CNPJ><CPF>1</CPF></emit>"));
  EXPECT_EQ(cnpj.l.rCampoCNPJCPF(), QStringLiteral("12345678000195"));
  Leitor cpf(QStringLiteral("<dest><CNPJ> </CNPJ><CPF>12345678909</CPF></dest>"));
  EXPECT_EQ(cpf.l.rCampoCNPJCPF(), QStringLiteral("12345678909"));
}

// ---- TValorCampo ----

TEST(TValorCampo, Conversions) {
  // Real(1.0) prints without decimals. Texto accepts a leading space and a comma mark, and
  // Real(2.5) gives 2.
  EXPECT_EQ(TValorCampo::Real(1.0).AsString(), QStringLiteral("1"));
  EXPECT_EQ(TValorCampo::Inteiro(42).AsString(), QStringLiteral("42"));
  EXPECT_EQ(TValorCampo::Texto(QStringLiteral(" 12")).AsInteger(), 12);
  EXPECT_EQ(TValorCampo::Real(2.5).AsInteger(), 2);
  EXPECT_DOUBLE_EQ(TValorCampo::Texto(QStringLiteral("3,25")).AsFloat(), 3.25);
  // AsInteger is strict where rCampo is not. Empty text, trailing letters, a decimal point and
  // overflow each raise EConvertError quoting the text in single quotes.
  for (const char* ruim : {"", "12a", "1.5", "99999999999"}) {
    SCOPED_TRACE(ruim);
    try {
      TValorCampo::Texto(QString::fromLatin1(ruim)).AsInteger();
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_TRUE(e.Message().contains(QStringLiteral("'%1'").arg(QLatin1String(ruim)))) << e.what();
    }
  }
}

// ---- rExtrai ----

TEST(TLeitorExtrai, CutsNestedGroupsByLevel) {
  TLeitor l;
  l.SetArquivo(QStringLiteral("<NFe><emit><xNome>E</xNome><ender><xMun>M</xMun></ender></emit>"
                              "<dest><xNome>D</xNome><ender><xMun>N</xMun></ender></dest></NFe>"));
  // The result holds the element's own tags and also becomes Grupo. Level 2 searches inside level
  // 1, so "xMun" reads the one in "dest". After Extrai(1, "emit"), level 2 finds the "ender" of
  // "emit".
  EXPECT_EQ(l.rExtrai(1, u"dest"), QStringLiteral("<dest><xNome>D</xNome><ender><xMun>N</xMun></ender></dest>"));
  EXPECT_EQ(l.Grupo(), l.rExtrai(1, u"dest"));
  EXPECT_EQ(l.rExtrai(2, u"ender"), QStringLiteral("<ender><xMun>N</xMun></ender>"));
  EXPECT_EQ(texto(l, u"xMun"), QStringLiteral("N"));
  EXPECT_TRUE(l.Extrai(1, u"emit"));
  EXPECT_EQ(texto(l, u"xNome"), QStringLiteral("E"));
  EXPECT_TRUE(l.Extrai(2, u"ender"));
  EXPECT_EQ(texto(l, u"xMun"), QStringLiteral("M"));
}

TEST(TLeitorExtrai, StartTagsMatchExactlyAndWithCase) {
  TLeitor l;
  l.SetArquivo(QStringLiteral("<imposto><IPITrib><CST>50</CST></IPITrib><icms>x</icms>"
                              "<PISST><vPIS>1</vPIS></PISST></imposto>"));
  // Start tags are found exactly and with case, unlike rCampo: "IPI" misses "<IPITrib>", "ICMS"
  // misses "<icms>" and "PIS" misses "<PISST>".
  EXPECT_EQ(l.rExtrai(1, u"IPI"), QString());
  EXPECT_EQ(l.rExtrai(1, u"ICMS"), QString());
  EXPECT_EQ(l.rExtrai(1, u"PIS"), QString());
  EXPECT_EQ(l.rExtrai(1, u"IPITrib"), QStringLiteral("<IPITrib><CST>50</CST></IPITrib>"));
  EXPECT_EQ(l.rExtrai(1, u"icms"), QStringLiteral("<icms>x</icms>"));
}

TEST(TLeitorExtrai, RepeatedElementsByItem) {
  TLeitor l;
  l.SetArquivo(QStringLiteral("<transp><vol><q>1</q></vol>\r\n<vol a=\"b\"><q>2</q></vol></transp>"));
  ASSERT_TRUE(l.Extrai(1, u"transp"));
  // Items count from 1, and the start tag with attributes is found by its name. An absent item 3
  // gives the empty text.
  EXPECT_EQ(l.rExtrai(2, u"vol", u"", 1), QStringLiteral("<vol><q>1</q></vol>"));
  EXPECT_EQ(l.rExtrai(2, u"vol", u"", 2), QStringLiteral("<vol a=\"b\"><q>2</q></vol>"));
  EXPECT_EQ(l.rExtrai(2, u"vol", u"", 3), QString());
  // A start tag given with the beginning of its attributes is found only
  // before the first end tag searched.
  EXPECT_EQ(l.rExtrai(2, u"vol a=\"b\"", u"vol", 1), QString());
  EXPECT_EQ(l.rExtrai(2, u"vol a=\"b\"", u"vol", 2), QStringLiteral("<vol a=\"b\"><q>2</q></vol>"));
}

TEST(TLeitorExtrai, FailedExtractionClearsItsLevelAndTheDeeperOnes) {
  TLeitor l;
  l.SetArquivo(QStringLiteral("<a><b><c>1</c></b></a>"));
  ASSERT_TRUE(l.Extrai(1, u"a"));
  ASSERT_TRUE(l.Extrai(2, u"b"));
  ASSERT_TRUE(l.Extrai(3, u"c"));
  // A failed Extrai at level 1 empties Grupo and every deeper level, so "c" can no longer be read.
  EXPECT_FALSE(l.Extrai(1, u"x"));
  EXPECT_EQ(l.Grupo(), QString());
  EXPECT_EQ(texto(l, u"c"), QString());
  // Level 1 holds nothing now: no deeper group finds the old element.
  EXPECT_FALSE(l.Extrai(2, u"b"));
  EXPECT_FALSE(l.Extrai(4, u"c"));
}

TEST(TLeitorExtrai, LevelOutsideTheListRaises) {
  TLeitor l;
  l.SetArquivo(QStringLiteral("<a><b>1</b></a>"));
  // Levels 0 and 12 raise EListError. A miss at level 11 returns empty, but a successful
  // extraction there raises.
  EXPECT_THROW(l.rExtrai(0, u"a"), EListError);
  EXPECT_THROW(l.rExtrai(12, u"a"), EListError);
  EXPECT_EQ(l.rExtrai(11, u"z"), QString());
  for (int nivel = 1; nivel <= 10; ++nivel)
    ASSERT_TRUE(l.Extrai(nivel, u"a"));
  EXPECT_THROW(l.rExtrai(11, u"a"), EListError);
}

// ---- rExtrai: the forward walk ----

namespace {

// One step of a walk over documents: a new document (the piece [Inicio,
// Fim) of Texto when Fim is not negative, else Texto), or the extraction of
// item Item of the element Tag at level Nivel.
struct Passo {
  // Level 0 marks a new document. Extractions use levels from 1 up.
  int Nivel;  // 0 for a new document
  QString Texto;
  // Item number of the element, counted from 1.
  int Item = 0;
  qsizetype Inicio = 0;
  // A negative Fim means the whole text is the document.
  qsizetype Fim = -1;
};

Passo documento(const QString& Texto, qsizetype Inicio = 0, qsizetype Fim = -1) {
  return {0, Texto, 0, Inicio, Fim};
}
Passo documento(const char* Texto) { return documento(QString::fromLatin1(Texto)); }
// Inicio and Fim keep their defaults, since only documents use them.
Passo extrair(int Nivel, const char* Tag, int Item) { return {Nivel, QLatin1String(Tag), Item}; }

// The element read from scratch: a new reader whose document is the group
// the extraction searches.
QString lidoDoZero(const QString& Pai, const QString& Tag, int Item) {
  // A fresh reader whose document is the parent group gives the reference result, free of any
  // state left by earlier reads.
  TLeitor novo;
  novo.SetArquivo(Pai);
  return novo.rExtrai(1, TNomeTag(Tag), u"", Item);
}

}  // namespace

// One reader walks each case as the NF-e reader walks a document; every
// extraction must read what a new reader reads from the group it searches,
// as if nothing had been read before. The groups are followed as the reader
// keeps them: a successful extraction sets its level, a failed one empties
// its level and the deeper ones, and a new document changes level 0 only.
TEST(TLeitorExtrai, EachItemReadsAsFromScratch) {
  // The pieces share this text, as the items of a document share theirs.
  const QString base = QStringLiteral("<a>1</a>XXXXXXXX<a>2</a><a>3</a>");
  // The cases read items out of order and again, go past the end (item 5), interleave names where
  // one is a prefix of another ("a" and "ab"), and nest elements of one name. They also give one
  // reader a second document of the same length, or different pieces of one text, whose earlier
  // positions must not be reused.
  const std::vector<std::pair<const char*, std::vector<Passo>>> casos = {
      {"items read out of order",
       {documento("<g><a>1</a><a>2</a><a>3</a><a>4</a></g>"), extrair(1, "g", 1), extrair(2, "a", 3),
        extrair(2, "a", 1), extrair(2, "a", 4), extrair(2, "a", 2), extrair(2, "a", 2), extrair(2, "a", 5),
        extrair(2, "a", 4)}},
      {"two lists whose names interleave",
       {documento("<g><a>1</a><b>x</b><a>2</a><b>y</b><ab>p</ab><a>3</a><b>z</b></g>"), extrair(1, "g", 1),
        extrair(2, "a", 1), extrair(2, "b", 1), extrair(2, "a", 2), extrair(2, "b", 2), extrair(2, "ab", 1),
        extrair(2, "a", 3), extrair(2, "b", 3), extrair(2, "b", 3), extrair(2, "a", 3)}},
      {"the same name in two groups",
       {documento("<r><g><a>1</a><a>2</a><a>3</a></g><g><a>4</a><a>5</a><a>6</a></g></r>"),
        extrair(1, "g", 1), extrair(2, "a", 2), extrair(1, "g", 2), extrair(2, "a", 2), extrair(2, "a", 3),
        extrair(1, "g", 1), extrair(2, "a", 3)}},
      {"elements inside elements of the same name",
       {documento("<a><a>x</a><a>y</a></a><a><a>z</a></a><a>w</a>"), extrair(1, "a", 1), extrair(2, "a", 1),
        extrair(2, "a", 2), extrair(1, "a", 2), extrair(2, "a", 2), extrair(1, "a", 3), extrair(2, "a", 1),
        extrair(3, "a", 1), extrair(3, "a", 2)}},
      {"one reader for two documents of one length",
       {documento("<a>1</a><a>2</a><a>3</a>"), extrair(1, "a", 2), documento("<a>444444444</a><a>5</a>"),
        extrair(1, "a", 2), extrair(2, "a", 1)}},
      {"one reader for pieces of one text",
       {documento(base, 0, 10), extrair(1, "a", 3), documento(base, 0, 32), extrair(1, "a", 3),
        extrair(1, "a", 2), documento(base, 16, 32), extrair(1, "a", 2), documento(base, 16, 24),
        extrair(1, "a", 1), extrair(1, "a", 2)}},
  };
  for (const auto& [nome, passos] : casos) {
    SCOPED_TRACE(nome);
    TLeitor l;
    // Mirrors the reader's groups: index 0 holds the document, and each later index holds the
    // group of that level.
    std::array<QString, 11> niveis;
    for (size_t k = 0; k < passos.size(); ++k) {
      const Passo& passo = passos[k];
      if (passo.Nivel == 0) {
        const QString texto = passo.Texto;
        if (passo.Fim >= 0)
          l.SetArquivo(texto, passo.Inicio, passo.Fim);
        else
          l.SetArquivo(texto);
        // A new document replaces only index 0. Deeper groups are left as they were, as in the
        // reader.
        niveis[0] = passo.Fim >= 0 ? texto.mid(passo.Inicio, passo.Fim - passo.Inicio) : texto;
        continue;
      }
      // The expected result is the item read by a fresh reader from the group one level up.
      const QString esperado = lidoDoZero(niveis[static_cast<size_t>(passo.Nivel - 1)], passo.Texto, passo.Item);
      ASSERT_EQ(l.rExtrai(passo.Nivel, TNomeTag(passo.Texto), u"", passo.Item), esperado)
          << "step " << k << ": level " << passo.Nivel << ", " << passo.Texto.toStdString() << " item "
          << passo.Item;
      if (esperado.isEmpty())
        std::fill(niveis.begin() + passo.Nivel, niveis.end(), QString());
      else
        niveis[static_cast<size_t>(passo.Nivel)] = esperado;
    }
  }
}

// ---- rAtributo ----

TEST(TLeitorAtributo, QuotesTagAndNameForms) {
  struct Caso {
    const char* grupo;
    const char16_t* atributo;
    const char16_t* tag;
    const char* esperado;
  };
  // With a tag given, only attributes after that tag count, so an enclosing element's "versao" is
  // ignored or yields empty. Spaces before "=" are accepted when the name is given without "=",
  // but "Id=" does not find "Id =". Entities are decoded, an empty value reads empty, and the
  // other quote character may appear inside a value.
  const std::vector<Caso> casos = {
      {"<infNFe Id=\"NFe123\" versao=\"4.00\">", u"Id=", u"infNFe", "NFe123"},
      {"<infNFe Id='NFe123' versao='4.00'>", u"versao=", u"infNFe", "4.00"},
      // The version of an enclosing element comes before the tag.
      {"<nfeProc versao=\"3.10\"><infNFe versao=\"4.00\">", u"versao=", u"infNFe", "4.00"},
      {"<nfeProc versao=\"3.10\"><infNFe Id=\"x\">", u"versao=", u"infNFe", ""},
      {"<obsCont xCampo = \"a &amp; b\">", u"xCampo", u"", "a & b"},
      {"<infNFe Id =\"NFe1\">", u"Id=", u"", ""},
      {"<x a=\"\">", u"a", u"", ""},
      {"<x a='it\"s'>", u"a", u"", "it\"s"},
      // Each value is read with the quote it opens with.
      {"<det nItem='1'><infNFe versao=\"4.00\">", u"versao=", u"infNFe", "4.00"},
      {"<x a=\"1\" b='2' c=\"3\">", u"b", u"", "2"},
      {"<x a=\"1\" b='2' c=\"3\">", u"c", u"", "3"},
      {"<x b=\"1\">", u"a", u"", ""},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.grupo);
    Leitor r(QString::fromUtf8(caso.grupo));
    EXPECT_EQ(r.l.rAtributo(caso.atributo, caso.tag).AsString(), QString::fromUtf8(caso.esperado));
  }
}

// ---- Other operations ----

TEST(TLeitor, PosLastAndGroupStack) {
  // PosLast gives the 1-based start of the last occurrence: "aa" in "aaaa" gives 3. A missing or
  // empty pattern gives 0.
  EXPECT_EQ(TLeitor::PosLast(QStringLiteral("aa"), QStringLiteral("aaaa")), 3);
  EXPECT_EQ(TLeitor::PosLast(QStringLiteral("b"), QStringLiteral("aaaa")), 0);
  EXPECT_EQ(TLeitor::PosLast(QString(), QStringLiteral("aaaa")), 0);

  TLeitor l;
  l.SetArquivo(QStringLiteral("<a><b>1</b></a>"));
  // With nothing saved, GroupRestore makes the whole document the group.
  l.GroupRestore(true);
  EXPECT_EQ(l.Grupo(), l.Arquivo());
  ASSERT_TRUE(l.Extrai(1, u"b"));
  l.GroupStore();
  l.SetGrupo(QStringLiteral("<b>2</b>"));
  // GroupRestore(false) restores the saved group and keeps it saved. The later GroupRestore(true)
  // restores it again and removes it, so the next one falls back to the document.
  l.GroupRestore(false);
  EXPECT_EQ(texto(l, u"b"), QStringLiteral("1"));
  l.SetGrupo(QString());
  l.GroupRestore(true);
  EXPECT_EQ(l.Grupo(), QStringLiteral("<b>1</b>"));
  l.GroupRestore(true);
  EXPECT_EQ(l.Grupo(), l.Arquivo());
}

TEST(TLeitor, CarregarArquivoJoinsLinesWithCrLf) {
  QTemporaryDir pasta;
  ASSERT_TRUE(pasta.isValid());
  struct Caso {
    const char* nome;
    QByteArray bytes;
    QString esperado;
  };
  // Lines are joined with CR LF and a final CR LF is added, and a lone CR also ends a line. A
  // UTF-8 BOM is dropped, bytes that are not UTF-8 read as Latin-1, and UTF-16 with a BOM is
  // decoded. An empty file gives the empty text with no CR LF.
  const std::vector<Caso> casos = {
      {"lf.xml", "<a>\n<b>1</b>\r\n</a>", QStringLiteral("<a>\r\n<b>1</b>\r\n</a>\r\n")},
      {"bom.xml", "\xEF\xBB\xBF<x>S\xC3\xA3o</x>\r", QStringLiteral("<x>São</x>\r\n")},
      {"ansi.xml", "<x>S\xE3o</x>", QStringLiteral("<x>São</x>\r\n")},
      {"utf16.xml", QByteArray("\xFF\xFE<\0x\0>\0", 8), QStringLiteral("<x>\r\n")},
      {"vazio.xml", "", QString()},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const QString nome = pasta.filePath(QString::fromLatin1(caso.nome));
    WriteFileBytes(nome, caso.bytes);
    TLeitor l;
    EXPECT_TRUE(l.CarregarArquivo(nome));
    EXPECT_EQ(l.Arquivo(), caso.esperado);
  }
  TLeitor l;
  // A missing file raises Exception instead of returning false.
  EXPECT_THROW(l.CarregarArquivo(pasta.filePath(QStringLiteral("falta.xml"))), Exception);

  QByteArray bytes("<x>\xE7</x>");
  QBuffer stream(&bytes);
  ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
  // The stream has already moved two bytes, yet the whole buffer is read, and with no CR LF
  // appended.
  stream.read(2);
  EXPECT_TRUE(l.CarregarArquivo(stream));
  EXPECT_EQ(l.Arquivo(), QStringLiteral("<x>ç</x>"));
}
