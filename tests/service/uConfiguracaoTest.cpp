/*
 * These tests pin down how the printer settings file is built, found, written and loaded.
 * ConteudoTag pulls a value out of a tag. TextoConfiguracao renders a TConfiguracao as seven CR LF
 * lines: in Windows-1252, or in UTF-8 behind a byte-order mark when some character has no
 * Windows-1252 byte. GravarArquivoConfiguracao writes bytes and creates the folders they need, and
 * PastaConfiguracao picks the folder. TVelConfiguracaoArquivo joins these: CarregaDados reads
 * cfg.dat under Caminho, decoding by mark or by UTF-8 validity, and may rewrite it in normal form;
 * after Alterar the new values are in force even when the write throws.
 */
#include "uConfiguracao.h"

#include "VelBase.h"
#include "VelUtilCompatibilidade.h"
#include "uInterfaces.h"
#include "support/VelFileSizeLimit.h"
#include "support/VelServiceTestSupport.h"
#include "support/VelTestSupport.h"
#include "support/VelTinyDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Both tags are searched from the start of the text, and a value comes back only when the first
// closing tag follows the first opening one. For "</A><A>depois</A>" the first "</A>" comes before
// the first "<A>", so the result is empty. In "<AB>x</AB><A>y</A>" neither "<AB>" nor "</AB>"
// matches, so "y" is found.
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

// An empty MargemEsquerda is written as "2" while "5" stays. An empty CaminhoLPT stays empty. "ã"
// becomes the single byte 0xE3. The root tag is the name passed in.
TEST(uConfiguracao, TheFileTextIsSevenWindows1252LinesWithCrLf) {
  TConfiguracao config;
  config.MargemEsquerda = "";
  config.MargemDireita = "5";
  config.ImpressoraPadrao = u"Balcão"_qs;
  config.CaminhoLPT = "";
  // Markup characters inside a value are written unescaped; the ConteudoTag case "a<b&c" shows
  // such a value still reads back.
  config.CaminhoLogotipo = "/a<b>&c.bmp";
  EXPECT_EQ(TextoConfiguracao("cfg.dat", config),
            "<cfg.dat>\r\n"
            "  <MargemEsquerda>2</MargemEsquerda>\r\n"
            "  <MargemDireita>5</MargemDireita>\r\n"
            "  <ImpressoraPadrao>Balc\xE3o</ImpressoraPadrao>\r\n"
            "  <CaminhoLPT></CaminhoLPT>\r\n"
            "  <CaminhoLogotipo>/a<b>&c.bmp</CaminhoLogotipo>\r\n"
            "</cfg.dat>\r\n");
  // The design values: both margins 2, no printer, no logo, and CaminhoLPT \\localhost\l42
  // (doubled backslashes in the C++ literal).
  EXPECT_EQ(TextoConfiguracao("cfg.dat", TConfiguracao()),
            "<cfg.dat>\r\n"
            "  <MargemEsquerda>2</MargemEsquerda>\r\n"
            "  <MargemDireita>2</MargemDireita>\r\n"
            "  <ImpressoraPadrao></ImpressoraPadrao>\r\n"
            "  <CaminhoLPT>\\\\localhost\\l42</CaminhoLPT>\r\n"
            "  <CaminhoLogotipo></CaminhoLogotipo>\r\n"
            "</cfg.dat>\r\n");
}

// Where every character has its byte in Windows-1252 (the undefined bytes'
// control characters too) the file is written there, as it always was;
// where one has not, the whole file goes in UTF-8 behind its byte-order
// mark, so that no value turns into another ("?ódz", "o" for "ő").
TEST(uConfiguracao, AValueOutsideWindows1252WritesTheFileInUtf8WithItsMark) {
  struct TCaso {
    QString Logo;
    bool Utf8;
  };
  const std::vector<TCaso> casos = {
      {u"/logos/Balcão €.bmp"_qs, false},
      {u"/logos/\u0081\u009D.bmp"_qs, false},
      {u"/logos/Łódź.png"_qs, true},
      {u"/logos/ő.png"_qs, true},
      {u"/logos/\U0001F5A8.png"_qs, true},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Logo.toStdString());
    TConfiguracao config;
    config.ImpressoraPadrao = u"Balcão"_qs;
    config.CaminhoLogotipo = caso.Logo;
    const QString texto = u"<cfg.dat>\r\n"
                          u"  <MargemEsquerda>2</MargemEsquerda>\r\n"
                          u"  <MargemDireita>2</MargemDireita>\r\n"
                          u"  <ImpressoraPadrao>Balcão</ImpressoraPadrao>\r\n"
                          u"  <CaminhoLPT>\\\\localhost\\l42</CaminhoLPT>\r\n"
                          u"  <CaminhoLogotipo>"_qs +
                          caso.Logo + u"</CaminhoLogotipo>\r\n</cfg.dat>\r\n"_qs;
    // One character outside Windows-1252 in the logo alone switches the whole text to UTF-8, so
    // the "Balcão" line is UTF-8 too rather than the 0xE3 byte.
    EXPECT_EQ(TextoConfiguracao("cfg.dat", config),
              caso.Utf8 ? "\xEF\xBB\xBF" + texto.toUtf8() : TextToCodePage(texto, CP_ACP));
  }
}

// The second, shorter content must leave no tail of the first. Afterwards the folder holds only
// cfg.dat, hidden files counted, so no side file is left behind.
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
  // A plain file named "arquivo" stands where a folder is needed, so the folder cannot be made and
  // the write throws.
  WriteFileBytes(folder.path() + "/arquivo", "x");
  EXPECT_THROW(GravarArquivoConfiguracao(folder.path() + "/arquivo/cfg.dat", "y"), Exception);
}

// With or without a trailing slash in the variable, the result ends in exactly one slash. Without
// the variable, the folder falls back to the user's home configuration path.
TEST(uConfiguracao, TheFolderComesFromTheEnvironmentOrTheUsersConfig) {
  const QByteArray antes = qgetenv("VELORIM_PRINTER_CONFIG");
  qputenv("VELORIM_PRINTER_CONFIG", "/x/y");
  EXPECT_EQ(PastaConfiguracao(), "/x/y/");
  qputenv("VELORIM_PRINTER_CONFIG", "/x/y/");
  EXPECT_EQ(PastaConfiguracao(), "/x/y/");
  qunsetenv("VELORIM_PRINTER_CONFIG");
  EXPECT_EQ(PastaConfiguracao(), QDir::homePath() + "/.config/Velorim/Printer/");
  // A previous value is put back only when it was non-empty; an empty one is left unset.
  if (!antes.isEmpty())
    qputenv("VELORIM_PRINTER_CONFIG", antes);
}

namespace {

// The settings of a temporary folder.
class TVelConfiguracaoArquivoTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Folder.isValid());
    // Caminho ends in a slash, the same form PastaConfiguracao returns.
    Arquivo.Caminho = Folder.path() + "/";
  }
  QString cfgFile() const { return Folder.path() + "/cfg.dat"; }

  QTemporaryDir Folder;
  TVelConfiguracaoArquivo Arquivo;
};

} // namespace

// A missing cfg.dat is not an error and creates nothing. A folder with that name counts as missing
// too, and stays a folder.
TEST_F(TVelConfiguracaoArquivoTest, WithoutAFileTheDesignValuesStayAndNothingIsWritten) {
  EXPECT_EQ(Arquivo.NomeArquivo, "cfg.dat");
  Arquivo.CarregaDados();
  EXPECT_EQ(Arquivo.Configuracao(), TConfiguracao());
  EXPECT_FALSE(QFile::exists(cfgFile()));

  // A folder of that name is no file either.
  ASSERT_TRUE(QDir(Folder.path()).mkdir("cfg.dat"));
  Arquivo.CarregaDados();
  EXPECT_EQ(Arquivo.Configuracao(), TConfiguracao());
  EXPECT_TRUE(QFileInfo(cfgFile()).isDir());
}

TEST_F(TVelConfiguracaoArquivoTest, AFileThatCannotBeReadRaisesAndChangesNothing) {
  // Neither a socket nor a pipe can be read, by root either; a pipe without
  // a writer must not hold the start.
  struct TCaso {
    const char* Nome;
    std::function<void()> Criar;
    std::function<bool(const QFileInfo&)> Intacto;
  };
  std::unique_ptr<TSocketLocal> soquete;
  const QByteArray bytes = CfgDatBytes("5", "5", "P", "x", "");
  const auto especial = [](const QFileInfo& Info) {
    return Info.exists() && !Info.isFile() && !Info.isDir();
  };
  std::vector<TCaso> casos = {
      {"socket", [&] { soquete = std::make_unique<TSocketLocal>(cfgFile()); }, especial},
      {"pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(cfgFile()).constData(), 0600), 0); },
       especial},
  };
  // Root can open a file whatever its mode bits, so the permission case is added only for other
  // users.
  if (::geteuid() != 0) {
    casos.push_back({"no read permission",
                     [&] {
                       WriteFileBytes(cfgFile(), bytes);
                       QFile::setPermissions(cfgFile(), QFile::WriteOwner);
                     },
                     [&](const QFileInfo& Info) {
                       // Read permission is put back first, so the bytes can be compared and the
                       // file removed before the next case.
                       QFile::setPermissions(cfgFile(), QFile::ReadOwner | QFile::WriteOwner);
                       return Info.isFile() && ReadFileBytes(cfgFile()) == bytes;
                     }});
  }
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    // Each case starts from nothing at the path; otherwise mkfifo or the socket would find the
    // previous case's entry.
    QFile::remove(cfgFile());
    caso.Criar();
    try {
      Arquivo.CarregaDados();
      ADD_FAILURE() << "the file was read";
    } catch (const Exception& error) {
      EXPECT_TRUE(error.Message().startsWith("Cannot open file \"" + cfgFile() + "\". "))
          << error.what();
    }
    // A failed open leaves the design values in force, and the path keeps its kind (and, for a
    // file, its bytes).
    EXPECT_EQ(Arquivo.Configuracao(), TConfiguracao());
    EXPECT_TRUE(caso.Intacto(QFileInfo(cfgFile())));
    // Dropping the socket object here lets the next case reuse the path.
    soquete.reset();
  }
}

// The empty MargemEsquerda and the missing MargemDireita both become "2". The missing CaminhoLPT
// becomes "" rather than the design \\localhost\l42. The file is then rewritten in normal form.
TEST_F(TVelConfiguracaoArquivoTest, LoadingFillsMissingMarginsWithTwoAndEmptiesOtherMissingTags) {
  WriteFileBytes(cfgFile(), "<cfg.dat>\n<MargemEsquerda></MargemEsquerda>"
                            "<ImpressoraPadrao>P1</ImpressoraPadrao></cfg.dat>");
  Arquivo.CarregaDados();
  TConfiguracao esperada;
  esperada.ImpressoraPadrao = "P1";
  esperada.CaminhoLPT = "";
  EXPECT_EQ(Arquivo.Configuracao(), esperada);
  EXPECT_EQ(ReadFileBytes(cfgFile()), CfgDatBytes("2", "2", "P1", "", ""));
}

TEST_F(TVelConfiguracaoArquivoTest,
       AFileIsReadInTheEncodingItsByteOrderMarkNamesAndWrittenBackInItsNormalForm) {
  const QString texto = u"<cfg.dat>\n<MargemEsquerda>3</MargemEsquerda><MargemDireita>4"
                        u"</MargemDireita><ImpressoraPadrao>Caixa \u00E7</ImpressoraPadrao>"
                        u"<CaminhoLPT>FILE:/tmp/sa\u00EDda.prn</CaminhoLPT>"
                        u"<CaminhoLogotipo>/l/\u00E7.bmp</CaminhoLogotipo></cfg.dat>"_qs;
  // Each encoding gets a fresh object and a file written with that encoding's mark. Every
  // character fits Windows-1252, so each rewrite has the same bytes without a mark.
  for (const auto codificacao :
       {QStringConverter::Utf8, QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
    SCOPED_TRACE(QStringConverter::nameForEncoding(codificacao));
    TVelConfiguracaoArquivo arquivo;
    arquivo.Caminho = Folder.path() + "/";
    WriteFileBytes(cfgFile(), QStringEncoder(codificacao, QStringConverter::Flag::WriteBom)(texto));
    arquivo.CarregaDados();
    TConfiguracao esperada;
    esperada.MargemEsquerda = "3";
    esperada.MargemDireita = "4";
    esperada.ImpressoraPadrao = u"Caixa \u00E7"_qs;
    esperada.CaminhoLPT = u"FILE:/tmp/sa\u00EDda.prn"_qs;
    esperada.CaminhoLogotipo = u"/l/\u00E7.bmp"_qs;
    EXPECT_EQ(arquivo.Configuracao(), esperada);
    // The loaded values differ from the design values, so the file is
    // rewritten: Windows-1252, CR LF, no mark.
    EXPECT_EQ(ReadFileBytes(cfgFile()),
              CfgDatBytes("3", "4", "Caixa \xE7", "FILE:/tmp/sa\xED" "da.prn", "/l/\xE7.bmp"));
  }
}

// What the window saves, and what a start reads from a UTF-8 file and
// writes again, keeps every letter: a later start reads the same values

// A file without a mark: a Linux text editor's UTF-8 keeps its letters (the
// logo's folder read as "LogÃ³tipo" would not exist), and a Windows-1252
// file reads as it always has. The start writes the values back as the
// window would save them.
TEST_F(TVelConfiguracaoArquivoTest, AFileWithoutAMarkIsReadAsUtf8WhenItsBytesAreValidUtf8) {
  // The file has margins and a logo but no printer or LPT tags, so the expected rewrites leave
  // both of those empty.
  const auto arquivoCom = [](const QByteArray& Logo) {
    return "<cfg.dat>\n<MargemEsquerda>2</MargemEsquerda><MargemDireita>2</MargemDireita>\n"
           "<CaminhoLogotipo>" + Logo + "</CaminhoLogotipo>\n</cfg.dat>\n";
  };
  struct TCaso {
    const char* Nome;
    QByteArray Bytes;
    QString Logo;
    QByteArray Reescrito;
  };
  // UTF-8 "ó" read without a mark is rewritten as the Windows-1252 byte 0xF3. "Łódź" cannot be, so
  // its rewrite is UTF-8 behind a mark. The bytes 0xF3 and 0xE3 are not valid UTF-8, so that file
  // is read as Windows-1252.
  const std::vector<TCaso> casos = {
      {"UTF-8 without a mark", arquivoCom("/loja/Logótipo da Loja/logo.png"),
       u"/loja/Logótipo da Loja/logo.png"_qs,
       CfgDatBytes("2", "2", "", "", "/loja/Log\xF3tipo da Loja/logo.png")},
      {"UTF-8 without a mark, outside Windows-1252", arquivoCom("/loja/Łódź/logo.png"),
       u"/loja/Łódź/logo.png"_qs,
       "\xEF\xBB\xBF" + CfgDatBytes("2", "2", "", "", "/loja/Łódź/logo.png")},
      {"Windows-1252", arquivoCom("/loja/Log\xF3tipo da Loja/log\xE3o.png"),
       u"/loja/Logótipo da Loja/logão.png"_qs,
       CfgDatBytes("2", "2", "", "", "/loja/Log\xF3tipo da Loja/log\xE3o.png")},
      {"ASCII", arquivoCom("/loja/logo.png"), u"/loja/logo.png"_qs,
       CfgDatBytes("2", "2", "", "", "/loja/logo.png")},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + arquivoCom("/loja/Logótipo/logo.png"),
       u"/loja/Logótipo/logo.png"_qs, CfgDatBytes("2", "2", "", "", "/loja/Log\xF3tipo/logo.png")},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    TVelConfiguracaoArquivo arquivo;
    arquivo.Caminho = Folder.path() + "/";
    WriteFileBytes(cfgFile(), caso.Bytes);
    arquivo.CarregaDados();
    EXPECT_EQ(arquivo.Configuracao().CaminhoLogotipo, caso.Logo);
    EXPECT_EQ(ReadFileBytes(cfgFile()), caso.Reescrito);
  }
}
// and leaves the file as it is.
TEST_F(TVelConfiguracaoArquivoTest, ValuesOutsideWindows1252SurviveASaveAndEveryStart) {
  TConfiguracao valores;
  valores.ImpressoraPadrao = u"Caixa Łódź"_qs;
  valores.CaminhoLPT = u"FILE:/tmp/łódź.prn"_qs;
  valores.CaminhoLogotipo = u"/logos/Łódź/logo.png"_qs;
  const QByteArray normal =
      "\xEF\xBB\xBF" +
      CfgDatBytes("2", "2", "Caixa Łódź", "FILE:/tmp/łódź.prn", "/logos/Łódź/logo.png");

  {
    SCOPED_TRACE("saved from the window");
    // Alterar writes the marked UTF-8 form, and two later starts read the same values and leave
    // those bytes as they are.
    Arquivo.Alterar(valores);
    EXPECT_EQ(ReadFileBytes(cfgFile()), normal);
    for (int inicio = 1; inicio <= 2; ++inicio) {
      SCOPED_TRACE(inicio);
      TVelConfiguracaoArquivo arquivo;
      arquivo.Caminho = Folder.path() + "/";
      arquivo.CarregaDados();
      EXPECT_EQ(arquivo.Configuracao(), valores);
      EXPECT_EQ(ReadFileBytes(cfgFile()), normal);
    }
  }

  SCOPED_TRACE("a UTF-8 file in another form, rewritten by a start");
  // The tags here are out of order, there are no margins and no line breaks. The start reads the
  // values, fills both margins with 2 and writes the normal form, and a following start reads the
  // same values again.
  WriteFileBytes(cfgFile(), "\xEF\xBB\xBF<cfg.dat><CaminhoLogotipo>/logos/Łódź/logo.png"
                            "</CaminhoLogotipo><ImpressoraPadrao>Caixa Łódź</ImpressoraPadrao>"
                            "<CaminhoLPT>FILE:/tmp/łódź.prn</CaminhoLPT></cfg.dat>");
  TVelConfiguracaoArquivo arquivo;
  arquivo.Caminho = Folder.path() + "/";
  arquivo.CarregaDados();
  EXPECT_EQ(arquivo.Configuracao(), valores);
  EXPECT_EQ(ReadFileBytes(cfgFile()), normal);
  TVelConfiguracaoArquivo seguinte;
  seguinte.Caminho = Folder.path() + "/";
  seguinte.CarregaDados();
  EXPECT_EQ(seguinte.Configuracao(), valores);
}

// Values equal to the design values alone do not cause a rewrite: the first file, lacking the
// printer and logo tags and CR LF, keeps its bytes. An empty or missing margin does cause one, and
// the result is the normal form.
TEST_F(TVelConfiguracaoArquivoTest, OnlyAnEmptyOrMissingMarginRewritesAFileOfTheValuesInForce) {
  const QByteArray normal = CfgDatBytes("2", "2", "", "\\\\localhost\\l42", "");
  struct TCaso {
    QByteArray Bytes;
    bool Reescrito;
  };
  const std::vector<TCaso> casos = {
      {"<cfg.dat>\n<MargemEsquerda>2</MargemEsquerda><MargemDireita>2</MargemDireita>"
       "<CaminhoLPT>\\\\localhost\\l42</CaminhoLPT></cfg.dat>",
       false},
      {"<cfg.dat><MargemEsquerda></MargemEsquerda><MargemDireita>2</MargemDireita>"
       "<CaminhoLPT>\\\\localhost\\l42</CaminhoLPT></cfg.dat>",
       true},
      {"<cfg.dat><MargemEsquerda>2</MargemEsquerda>"
       "<CaminhoLPT>\\\\localhost\\l42</CaminhoLPT></cfg.dat>",
       true},
      {"<cfg.dat><CaminhoLPT>\\\\localhost\\l42</CaminhoLPT></cfg.dat>", true},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Bytes.toStdString());
    TVelConfiguracaoArquivo arquivo;
    arquivo.Caminho = Folder.path() + "/";
    WriteFileBytes(cfgFile(), caso.Bytes);
    arquivo.CarregaDados();
    EXPECT_EQ(arquivo.Configuracao(), TConfiguracao());
    EXPECT_EQ(ReadFileBytes(cfgFile()), caso.Reescrito ? normal : caso.Bytes);
  }
}

TEST_F(TVelConfiguracaoArquivoTest, AChangeIsInForceAlsoWhenTheFileCannotBeWritten) {
  TConfiguracao nova;
  nova.MargemDireita = "4";
  Arquivo.Alterar(nova);
  EXPECT_EQ(ReadFileBytes(cfgFile()), CfgDatBytes("2", "4", "", "\\\\localhost\\l42", ""));

  // Caminho now points under a regular file, so Alterar cannot make the folder and throws, yet
  // Configuracao returns the new values.
  Arquivo.Caminho = cfgFile() + "/";  // a file where the folder should be
  nova.MargemDireita = "5";
  EXPECT_THROW(Arquivo.Alterar(nova), Exception);
  EXPECT_EQ(Arquivo.Configuracao(), nova);
}

// A disk that cannot take the file (no free block, a file-size limit): the
// file keeps its bytes, the error names the system's reason, and the values
// are in force all the same; a start (CarregaDados) goes on with the values
// it read. The file is never left empty.
TEST_F(TVelConfiguracaoArquivoTest, AFileTheDiskCannotTakeKeepsItsBytesAndTheValuesAreInForce) {
  // A file in an old form: the start writes it again in the normal form.
  const QByteArray antigo = "<cfg.dat><MargemEsquerda>3</MargemEsquerda>"
                            "<ImpressoraPadrao>P1</ImpressoraPadrao>"
                            "<CaminhoLPT>TCP:10.0.0.9</CaminhoLPT></cfg.dat>";
  // What antigo reads as: the missing MargemDireita becomes "2" and the missing logo is empty.
  TConfiguracao lidos;
  lidos.MargemEsquerda = "3";
  lidos.ImpressoraPadrao = "P1";
  lidos.CaminhoLPT = "TCP:10.0.0.9";
  TConfiguracao alterados = lidos;
  // An 8000-character logo makes the text far larger than antigo, so neither limit below lets it
  // be written.
  alterados.CaminhoLogotipo = QString(8000, u'l');

  // CarregaDados must throw EConfiguracaoNaoGravada in particular, so its catch adds the type name
  // to the message before MessageOf reads it. The values read stay in force and the old bytes stay
  // on disk. Listing only names containing "cfg.dat" shows no side file was left next to it.
  const auto verificar = [&](const QString& Motivo) {
    const QString erro =
        QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(cfgFile(), Motivo);
    TVelConfiguracaoArquivo arquivo;
    arquivo.Caminho = Folder.path() + "/";
    EXPECT_EQ(MessageOf([&] {
                try {
                  arquivo.CarregaDados();
                } catch (const EConfiguracaoNaoGravada& e) {
                  throw Exception("EConfiguracaoNaoGravada: " + e.Message());
                }
              }),
              "EConfiguracaoNaoGravada: " + erro);
    EXPECT_EQ(arquivo.Configuracao(), lidos);
    EXPECT_EQ(ReadFileBytes(cfgFile()), antigo);
    EXPECT_EQ(MessageOf([&] { arquivo.Alterar(alterados); }), erro);
    EXPECT_EQ(arquivo.Configuracao(), alterados);
    EXPECT_EQ(ReadFileBytes(cfgFile()), antigo);
    EXPECT_EQ(QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden).filter("cfg.dat"),
              QStringList{"cfg.dat"});
  };

  {
    SCOPED_TRACE("file-size limit");
    WriteFileBytes(cfgFile(), antigo);
    // The limit is exactly antigo's size and lasts to the end of the block, so both the
    // normal-form rewrite at the start and the larger Alterar write are refused.
    const FileSizeLimit limite(antigo.size());
    verificar("File too large");
  }

  SCOPED_TRACE("disk with no free block");
  // A 32 KiB disk on the temporary folder; when it cannot be made the case is skipped rather than
  // failed.
  TinyDisk disco(Folder.path(), 32 * 1024);
  if (!disco.Error().isEmpty())
    GTEST_SKIP() << disco.Error().toStdString();
  WriteFileBytes(cfgFile(), antigo);
  // antigo is written first, and then no free block is left, so the later writes fail with "No
  // space left on device".
  ASSERT_TRUE(disco.LeaveFree(0));
  verificar("No space left on device");
}
