// The settings file through the whole agent: a "cfg.dat" saved by an editor
// with a byte-order mark keeps its settings, so a label request prints on
// the port it names, and the file is written back in its normal form; a
// folder of that name is no file; a file that cannot be read leaves the
// design values in force and the file alone, the agent serving; an empty or
// missing margin rewrites the file, other files of the values in force keep
// their bytes.
#include "support/VelAgentProcess.h"
#include "support/VelLabelFrames.h"
#include "support/VelTestSupport.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QStringEncoder>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// A service-order label request: its data comes in the request, so it
// prints at once on the label path in force.
const QByteArray EtiquetaOS =
    "TipoImpressao=OSEtiquetaArgox&DadosPrincipais=" +
    QUrl::toPercentEncoding(R"([{"Empresa_NomeFantasia": "Oficina", "ColunaNaBobina": "2",
      "QuantidadeEtiquetas": "1", "Id": "7", "Cliente_Nome": "Ana", "Cliente_Telefone": "123"}])");

// The settings file's normal form with these values.
QString settingsText(const QString& Margins, const QString& Printer, const QString& LabelPath,
                     const QString& Logo) {
  return "<cfg.dat>\r\n"
         "  <MargemEsquerda>" + Margins + "</MargemEsquerda>\r\n"
         "  <MargemDireita>" + Margins + "</MargemDireita>\r\n"
         "  <ImpressoraPadrao>" + Printer + "</ImpressoraPadrao>\r\n"
         "  <CaminhoLPT>" + LabelPath + "</CaminhoLPT>\r\n"
         "  <CaminhoLogotipo>" + Logo + "</CaminhoLogotipo>\r\n"
         "</cfg.dat>\r\n";
}

TEST(SettingsFile, AFileWithAByteOrderMarkKeepsItsSettingsAndIsWrittenBackWithoutIt) {
  const QByteArray job = InicioPpla +
                         "121100001700405OFICINA\r111100001500405OS Interna\r131100001000445"
                         "7\r121100000550405Ana               \r121100000150405123\r" +
                         FimPpla;

  for (const auto encoding :
       {QStringConverter::Utf8, QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
    SCOPED_TRACE(QStringConverter::nameForEncoding(encoding));
    Agent agent;
    QTemporaryDir labels;
    ASSERT_TRUE(labels.isValid());
    const QString output = labels.filePath(u"sa\u00EDda.prn"_qs);
    const QString labelPath = "FILE:" + output;
    const QString printer = u"Caixa \u00E7"_qs;
    const QString logo = u"/logos/a\u00E7\u00FAcar.bmp"_qs;
    const QString settingsFile = agent.Config.path() + "/cfg.dat";
    WriteFileBytes(settingsFile,
                   QStringEncoder(encoding, QStringConverter::Flag::WriteBom)(
                       settingsText("3", printer, labelPath, logo)));

    ASSERT_TRUE(agent.startAndWait());
    const TAnswer answer =
        send(agent.Port, "", &EtiquetaOS, "application/x-www-form-urlencoded", 20000);
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(ReadFileBytes(output), job);
    agent.stop();

    // Read values that differ from the design values rewrite the file:
    // Windows-1252 (the same bytes as Latin-1 for these letters), CR LF, no
    // mark, every setting kept.
    EXPECT_EQ(ReadFileBytes(settingsFile), settingsText("3", printer, labelPath, logo).toLatin1());
  }
}

TEST(SettingsFile, AFolderNamedLikeTheFileIsNoFile) {
  Agent agent;
  const QString settingsFile = agent.Config.path() + "/cfg.dat";
  ASSERT_TRUE(QDir(agent.Config.path()).mkdir("cfg.dat"));
  ASSERT_TRUE(agent.startAndWait());
  agent.stop();
  EXPECT_TRUE(agent.logLines().filter("cfg.dat").isEmpty())
      << agent.logLines().join('\n').toStdString();
  EXPECT_TRUE(QFileInfo(settingsFile).isDir());
}

TEST(SettingsFile, AFileThatCannotBeReadShowsItsErrorAndTheDesignValuesServe) {
  // Neither can be read, by root either; the pipe has no writer, and
  // waiting for one would hold the start for ever.
  struct TCase {
    const char* Name;
    std::function<void(const QString&)> Make;
  };
  std::unique_ptr<QLocalServer> socket;
  const std::vector<TCase> cases = {
      {"socket",
       [&](const QString& Path) {
         socket = std::make_unique<QLocalServer>();
         ASSERT_TRUE(socket->listen(Path)) << socket->errorString().toStdString();
       }},
      {"pipe",
       [](const QString& Path) {
         ASSERT_EQ(::mkfifo(QFile::encodeName(Path).constData(), 0600), 0);
       }},
  };
  for (const TCase& each : cases) {
    SCOPED_TRACE(each.Name);
    Agent agent;
    // No print server: a label for a print queue names the queue it missed.
    agent.Extra.insert("CUPS_SERVER", agent.Home.path() + "/no-cups.sock");
    const QString settingsFile = agent.Config.path() + "/cfg.dat";
    each.Make(settingsFile);
    ASSERT_TRUE(agent.startAndWait());
    EXPECT_TRUE(agent.waitForLogStartingWith("Cannot open file \"" + settingsFile + "\". "))
        << agent.logLines().join('\n').toStdString();
    // The design's label path "\\localhost\l42" is in force.
    EXPECT_EQ(send(agent.Port, "", &EtiquetaOS, "application/x-www-form-urlencoded", 20000).Status,
              200);
    EXPECT_TRUE(agent.waitForLog(u"Impressora não encontrada [l42]"_qs))
        << agent.logLines().join('\n').toStdString();
    agent.stop();
    const QFileInfo info(settingsFile);
    EXPECT_TRUE(info.exists() && !info.isFile() && !info.isDir());
    socket.reset();
  }
}

TEST(SettingsFile, AnEmptyOrMissingMarginRewritesTheFileAndOtherFilesOfTheValuesInForceStay) {
  const QByteArray normal = settingsText("2", "", "\\\\localhost\\l42", "").toLatin1();
  struct TCase {
    QByteArray Bytes;
    bool Rewritten;
  };
  const std::vector<TCase> cases = {
      {"<cfg.dat><MargemEsquerda></MargemEsquerda><MargemDireita>2</MargemDireita>"
       "<CaminhoLPT>\\\\localhost\\l42</CaminhoLPT></cfg.dat>",
       true},
      {"<cfg.dat><MargemEsquerda>2</MargemEsquerda>"
       "<CaminhoLPT>\\\\localhost\\l42</CaminhoLPT></cfg.dat>",
       true},
      {"<cfg.dat>\n<MargemDireita>2</MargemDireita><MargemEsquerda>2</MargemEsquerda>"
       "<CaminhoLPT>\\\\localhost\\l42</CaminhoLPT></cfg.dat>\n",
       false},
  };
  for (const TCase& each : cases) {
    SCOPED_TRACE(each.Bytes.toStdString());
    Agent agent;
    const QString settingsFile = agent.Config.path() + "/cfg.dat";
    WriteFileBytes(settingsFile, each.Bytes);
    ASSERT_TRUE(agent.startAndWait());
    agent.stop();
    EXPECT_EQ(ReadFileBytes(settingsFile), each.Rewritten ? normal : each.Bytes);
  }
}

} // namespace
