// The settings file through the whole agent: a "cfg.dat" saved by an editor
// with a byte-order mark keeps its settings, so a label request prints on
// the port it names, and the file is written back in its normal form.
#include "support/VelAgentProcess.h"
#include "support/VelLabelFrames.h"
#include "support/VelTestSupport.h"

#include <QStringEncoder>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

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
  const QByteArray dados = R"([{"Empresa_NomeFantasia": "Oficina", "ColunaNaBobina": "2",
      "QuantidadeEtiquetas": "1", "Id": "7", "Cliente_Nome": "Ana", "Cliente_Telefone": "123"}])";
  const QByteArray job = InicioPpla +
                         "121100001700405OFICINA\r111100001500405OS Interna\r131100001000445"
                         "7\r121100000550405Ana               \r121100000150405123\r" +
                         FimPpla;
  const QByteArray form = "TipoImpressao=OSEtiquetaArgox&DadosPrincipais=" +
                          QUrl::toPercentEncoding(QString::fromUtf8(dados));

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
        send(agent.Port, "", &form, "application/x-www-form-urlencoded", 20000);
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(ReadFileBytes(output), job);
    agent.stop();

    // Read values that differ from the design values rewrite the file:
    // Windows-1252 (the same bytes as Latin-1 for these letters), CR LF, no
    // mark, every setting kept.
    EXPECT_EQ(ReadFileBytes(settingsFile), settingsText("3", printer, labelPath, logo).toLatin1());
  }
}

} // namespace
