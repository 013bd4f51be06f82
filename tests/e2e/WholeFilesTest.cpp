// The agent's files on a disk that cannot take them. Its settings folder
// with no free block: the settings file keeps its bytes through a start and
// a stop, and the next start has the same settings. Its program folder with
// 32 KiB left (room for the log, not for a 43 KB QR picture): service-order
// receipts print with their pictures. Under a file-size limit of 30,000
// bytes: the daily log reaches it and the agent goes on, answering every
// request and printing every one answered 200. The small disks are file
// systems of the test's own (tmpfs in a mount namespace of the test, which
// the agent shares); mounting takes root, without it those cases skip.
#include "support/VelAgentProcess.h"
#include "support/VelLabelLoad.h"
#include "support/VelPdfTools.h"
#include "support/VelPrivateCups.h"
#include "support/VelServiceOrderData.h"
#include "support/VelServiceTestSupport.h"
#include "support/VelTcpPrinter.h"
#include "support/VelTestHttpServer.h"
#include "support/VelTestSupport.h"
#include "support/VelTinyDisk.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QUrl>

#include <chrono>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Request I's mark, on its label.
QByteArray mark(int I) { return "PEDIDO-" + QByteArray::number(I).rightJustified(3, '0'); }

// The data of the product label at "/e/<I>": one label that shows request
// I's mark, and Padding bytes of a field the label does not show, which the
// log takes all the same.
QByteArray labelData(const QByteArray& Path, int Padding) {
  const int i = Path.split('/').value(2).toInt();
  return R"([{"Empresa": "Loja", "NomeProduto1": ")" + mark(i) +
         R"(", "NomeProduto2": "", "Referencia": "R", "Codigo": "1", "Valor": "1,00", )"
         R"("Observacao": ")" + QByteArray(Padding, 'x') + R"("}])";
}

// The form of request I's product label, whose data is on Server.
QByteArray labelForm(const TServidorTeste& Server, int I) {
  return "TipoImpressao=EtiquetaElginL42DTSemCodigoBarras&Link=" +
         QUrl::toPercentEncoding(Server.Url(QStringLiteral("/e/%1").arg(I)));
}

// A QR picture of Text of about 43 KB: the code of QrPng in the middle of
// a white square of 207 pixels, stored without compression.
QByteArray largeQrPng(const QByteArray& Text) {
  QImage code;
  EXPECT_TRUE(code.loadFromData(QrPng(Text), "PNG"));
  QImage picture(207, 207, QImage::Format_Grayscale8);
  picture.fill(255);
  QPainter painter(&picture);
  painter.drawImage((picture.width() - code.width()) / 2, (picture.height() - code.height()) / 2,
                    code);
  painter.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "PNG");
  writer.setQuality(100);
  EXPECT_TRUE(writer.write(picture));
  return png;
}

class WholeFilesTest : public ::testing::Test {
protected:
  // Posts a form with the fields, percent-encoded; the answer's status.
  long post(const std::vector<std::pair<QByteArray, QString>>& Fields) {
    QByteArray body;
    for (const auto& [name, value] : Fields)
      body += (body.isEmpty() ? "" : "&") + name + "=" + QUrl::toPercentEncoding(value);
    return send(agent.Port, "", &body, "application/x-www-form-urlencoded", 20000).Status;
  }

  // Posts request I's label; the answer's status.
  long postLabel(int I) {
    const QByteArray form = labelForm(data, I);
    return send(agent.Port, "", &form, "application/x-www-form-urlencoded", 20000).Status;
  }

  TcpPrinter printer;
  int padding = 0;
  TServidorTeste data{
      [this](const QByteArray& Request) {
        return resposta("200 OK", labelData(alvo(Request), padding),
                        "Content-Type: application/json; charset=utf-8\r\n");
      },
      true};
  Agent agent;
};

} // namespace

TEST_F(WholeFilesTest, TheSettingsFileKeepsItsBytesOnADiskWithNoFreeBlock) {
  TinyDisk disk(agent.Config.path(), 32 * 1024);
  if (!disk.Error().isEmpty())
    GTEST_SKIP() << disk.Error().toStdString();
  // Values other than the design ones: each start writes the file again.
  const QString file = agent.Config.path() + "/cfg.dat";
  const QByteArray settings =
      CfgDatBytes("3", "2", "", printer.PortText().toLatin1().constData(), "");
  WriteFileBytes(file, settings);
  ASSERT_TRUE(disk.LeaveFree(0));

  ASSERT_TRUE(agent.startAndWait());
  EXPECT_TRUE(agent.waitForLog("Não foi possível gravar o arquivo " + file +
                               ": No space left on device"))
      << agent.logLines().join('\n').toStdString();
  EXPECT_EQ(postLabel(1), 200);
  EXPECT_EQ(printer.ReceivedOver(1).second.count(mark(1)), 1);
  agent.stop();
  EXPECT_EQ(ReadFileBytes(file), settings);

  // The next start has the label port all the same.
  ASSERT_TRUE(agent.startAndWait());
  EXPECT_EQ(postLabel(2), 200);
  EXPECT_EQ(printer.ReceivedOver(2).second.count(mark(2)), 1);
  agent.stop();
  EXPECT_EQ(ReadFileBytes(file), settings);
}

TEST_F(WholeFilesTest, UnderAFileSizeLimitTheAgentAnswersEveryRequestAndPrintsThoseAnswered200) {
  constexpr int Bursts = 3;
  constexpr int PerBurst = 30;
  constexpr int Hosts = 6;
  // Each request writes some 700 bytes to the log: it reaches the limit in
  // the second burst.
  padding = 300;
  WriteFileBytes(agent.Config.path() + "/cfg.dat",
                 CfgDatBytes("2", "2", "", printer.PortText().toLatin1().constData(), ""));
  agent.Wrapper = {"prlimit", "--fsize=30000"};
  ASSERT_TRUE(agent.startAndWait());

  std::vector<long> statuses;
  for (int burst = 0; burst < Bursts; ++burst) {
    std::vector<TLoadRequest> requests;
    for (int i = 0; i < PerBurst; ++i) {
      const int number = burst * PerBurst + i;
      requests.push_back({LoadHost(i % Hosts), labelForm(data, number)});
    }
    const TLoadOutcome outcome = PostAtOnce(agent.Port, requests, 60s, [] { return true; });
    RecordProperty("Burst" + std::to_string(burst + 1), outcome.summary().toStdString());
    for (const TLoadAnswer& answer : outcome.Answers)
      statuses.push_back(answer.Status);
    // The wait for its end is what looks at the process.
    ASSERT_FALSE(agent.Main.waitForFinished(0))
        << "the agent ended (" << agent.Main.exitCode() << "): " << outcome.summary().toStdString();
  }

  // Every request was answered: 200 while the log took its first line, 500
  // once it could not; each one answered 200 printed, once, the others not.
  const auto answered = [&](long Status) {
    return static_cast<int>(std::count(statuses.begin(), statuses.end(), Status));
  };
  EXPECT_EQ(answered(200) + answered(500), Bursts * PerBurst);
  EXPECT_GT(answered(200), 0);
  EXPECT_GT(answered(500), 0);
  const QByteArray labels = printer.ReceivedOver(answered(200)).second;
  for (int i = 0; i < Bursts * PerBurst; ++i) {
    SCOPED_TRACE(mark(i).toStdString());
    EXPECT_EQ(labels.count(mark(i)), statuses[i] == 200 ? 1 : 0) << statuses[i];
  }
  QDirIterator it(agent.Home.path() + "/Log", {"Log*.txt"}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext())
    EXPECT_LE(QFileInfo(it.next()).size(), 30000);
  agent.stop();

  // A start under the same limit, its log full from the first line, serves:
  // a request is answered 500 with the log's error.
  agent.start(agent.Main, agent.Port = freePort());
  ASSERT_TRUE(agent.Main.waitForStarted());
  TAnswer refused;
  const QDeadlineTimer deadline(AgentStartDeadlineMs);
  while (refused.Status == 0 && !deadline.hasExpired() && !agent.Main.waitForFinished(100))
    refused = send(agent.Port, "");
  EXPECT_EQ(refused.Status, 500);
  EXPECT_TRUE(refused.Body.startsWith("Erro ao gravar o arquivo: ")) << refused.Body.toStdString();
  EXPECT_TRUE(refused.Body.contains("(File too large)")) << refused.Body.toStdString();
  agent.stop();
}

TEST_F(WholeFilesTest, ReceiptsPrintTheirPictureWhenTheDiskCannotKeepIt) {
  TinyDisk disk(agent.Home.path(), 256 * 1024);
  if (!disk.Error().isEmpty())
    GTEST_SKIP() << disk.Error().toStdString();
  const QByteArray url = "https://os.exemplo.com.br/acompanhar/4711";
  const QByteArray picture = largeQrPng(url);
  ASSERT_GT(picture.size(), 42 * 1000);
  ASSERT_LT(picture.size(), 44 * 1000);
  const TServidorTeste pictures([&](const QByteArray& Request) {
    return alvo(Request) == "/qr/qr4711.png" ? resposta("200 OK", picture)
                                             : resposta("404 Not Found", "");
  });
  const PrivateCupsServer cups{{{QStringLiteral("documentos"), true, true}}};
  ASSERT_TRUE(cups.Pronto()) << cups.Log().toStdString();
  WriteFileBytes(agent.Config.path() + "/cfg.dat", CfgDatBytes("2", "2", "documentos", "", ""));
  ASSERT_TRUE(disk.LeaveFree(32 * 1024));
  ASSERT_TRUE(agent.startAndWait());

  const QString file = agent.Home.path() + "/Imagens/qr4711.png";
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    const QVariantMap main = DadosComprovanteOS(pictures.Url(QStringLiteral("/qr/")),
                                                {{"Cliente_Nome", QString::fromLatin1(mark(i))}});
    EXPECT_EQ(post({{"TipoImpressao", "OSComprovante"},
                    {"DadosPrincipais", JsonUmObjeto(main)},
                    {"DadosAcessorios", "[]"}}),
              200);
    ASSERT_EQ(cups.Trabalhos(i).size(), i) << agent.logLines().join('\n').toStdString();
    const PdfFile pdf(cups.BytesDoTrabalho(i));
    EXPECT_TRUE(pdf.Text().contains(QString::fromLatin1(mark(i))));
    EXPECT_EQ(CodigosDasImagens(pdf), QStringList{QString::fromLatin1(url)});
  }
  EXPECT_TRUE(agent.waitForLog("Erro ao gravar o arquivo: " + file + " (No space left on device)",
                               3))
      << agent.logLines().join('\n').toStdString();
  // No picture file, whole or cut, was left.
  EXPECT_EQ(QDir(agent.Home.path() + "/Imagens").entryList(QDir::Files | QDir::Hidden),
            QStringList());
  agent.stop();
}
