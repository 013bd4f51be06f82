#include "uConfiguracao.h"

#include "VelBase.h"
#include "support/VelTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <vector>

TEST(uConfiguracao, ConteudoTagTakesTheTextBetweenTheFirstTagsFoundFromTheStart) {
  struct TCase {
    QString Texto;
    QString Esperado;
  };
  const std::vector<TCase> cases = {
      {"<A>valor</A>", "valor"},
      {"x<A> com blanks </A>y", " com blanks "},
      {"<A></A>", ""},
      {"<A>a<b&c</A>", "a<b&c"},
      {"<A>1</A><A>2</A>", "1"},
      {"<A>sem fim", ""},
      {"sem inicio</A>", ""},
      {"</A><A>depois</A>", ""},  // the first closing tag comes before the opening one
      {"<a>caixa</a>", ""},       // case-sensitive
      {"<AB>x</AB><A>y</A>", "y"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Texto.toStdString());
    EXPECT_EQ(ConteudoTag(c.Texto, "A"), c.Esperado);
  }
}

TEST(uConfiguracao, TheFileTextIsSevenWindows1252LinesWithCrLf) {
  TConfiguracao config;
  config.MargemEsquerda = "";
  config.MargemDireita = "5";
  config.ImpressoraPadrao = u"Balcão"_qs;
  config.CaminhoLPT = "";
  config.CaminhoLogotipo = "/a<b>&c.bmp";
  EXPECT_EQ(TextoConfiguracao("cfg.dat", config),
            "<cfg.dat>\r\n"
            "  <MargemEsquerda>2</MargemEsquerda>\r\n"
            "  <MargemDireita>5</MargemDireita>\r\n"
            "  <ImpressoraPadrao>Balc\xE3o</ImpressoraPadrao>\r\n"
            "  <CaminhoLPT></CaminhoLPT>\r\n"
            "  <CaminhoLogotipo>/a<b>&c.bmp</CaminhoLogotipo>\r\n"
            "</cfg.dat>\r\n");
  EXPECT_EQ(TextoConfiguracao("cfg.dat", TConfiguracao()),
            "<cfg.dat>\r\n"
            "  <MargemEsquerda>2</MargemEsquerda>\r\n"
            "  <MargemDireita>2</MargemDireita>\r\n"
            "  <ImpressoraPadrao></ImpressoraPadrao>\r\n"
            "  <CaminhoLPT>\\\\localhost\\l42</CaminhoLPT>\r\n"
            "  <CaminhoLogotipo></CaminhoLogotipo>\r\n"
            "</cfg.dat>\r\n");
}

TEST(uConfiguracao, WritingCreatesTheFoldersAndReplacesTheFileWhole) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString arquivo = folder.path() + "/a/b/cfg.dat";
  GravarArquivoConfiguracao(arquivo, "primeiro conteúdo, mais longo");
  GravarArquivoConfiguracao(arquivo, "segundo");
  EXPECT_EQ(ReadFileBytes(arquivo), "segundo");
  EXPECT_EQ(QDir(folder.path() + "/a/b").entryList(QDir::Files | QDir::Hidden),
            QStringList{"cfg.dat"});
}

TEST(uConfiguracao, AFolderThatCannotBeMadeRaises) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  WriteFileBytes(folder.path() + "/arquivo", "x");
  EXPECT_THROW(GravarArquivoConfiguracao(folder.path() + "/arquivo/cfg.dat", "y"), Exception);
}

TEST(uConfiguracao, TheFolderComesFromTheEnvironmentOrTheUsersConfig) {
  const QByteArray antes = qgetenv("VELORIM_PRINTER_CONFIG");
  qputenv("VELORIM_PRINTER_CONFIG", "/x/y");
  EXPECT_EQ(PastaConfiguracao(), "/x/y/");
  qputenv("VELORIM_PRINTER_CONFIG", "/x/y/");
  EXPECT_EQ(PastaConfiguracao(), "/x/y/");
  qunsetenv("VELORIM_PRINTER_CONFIG");
  EXPECT_EQ(PastaConfiguracao(), QDir::homePath() + "/.config/Velorim/Printer/");
  if (!antes.isEmpty())
    qputenv("VELORIM_PRINTER_CONFIG", antes);
}
