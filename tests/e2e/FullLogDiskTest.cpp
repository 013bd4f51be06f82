// The agent with its daily log on a disk that fills up: the folder "Log" of
// its program folder is a 48 KiB file system of the test's own (tmpfs, in a
// mount namespace of the test process, which the agent shares; the
// machine's mounts never see it). A burst of label requests to a TCP
// printer, with receipts for a queue of a private print server among them,
// fills it: every request answered 200 prints, once; a request whose first
// line cannot be written is answered 500 with the error's text; every line
// in the log is whole, and once room is made lines are written again.
// Mounting takes root: without it the test is skipped.
#include "support/VelAgentProcess.h"
#include "support/VelLabelLoad.h"
#include "support/VelPdfTools.h"
#include "support/VelPrivateCups.h"
#include "support/VelSalesData.h"
#include "support/VelServiceTestSupport.h"
#include "support/VelTcpPrinter.h"
#include "support/VelTestHttpServer.h"
#include "support/VelTestSupport.h"
#include "support/VelTinyDisk.h"

#include <QByteArray>
#include <QDirIterator>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

constexpr int LabelRequests = 48;
constexpr int ReceiptRequests = 8;
constexpr int Hosts = 16;
// What each label's data carries besides its one label, so that its line in
// the log is long and the disk fills within the burst.
constexpr int PaddingBytes = 1500;
// A file beside the log that is removed to make room again.
constexpr qint64 ReserveBytes = 8 * 1024;

// Request I's mark, on its label or in its receipt's customer name.
QByteArray mark(int I) { return "PEDIDO-" + QByteArray::number(I).rightJustified(3, '0'); }

// The label data at Path: for "/e/<I>" (the product label without barcode)
// or "/d/<I>" (the element-described label), one label, alone on its row,
// that shows request I's mark.
QByteArray labelData(const QByteArray& Path) {
  const QList<QByteArray> parts = Path.split('?').value(0).split('/');
  const int i = parts.value(2).toInt();
  const QByteArray padding(PaddingBytes, 'x');
  if (parts.value(1) == "e")
    return R"([{"Empresa": "Loja", "NomeProduto1": ")" + mark(i) +
           R"(", "NomeProduto2": "", "Referencia": "R", "Codigo": "1", "Valor": "1,00", )"
           R"("Observacao": ")" + padding + R"("}])";
  return R"([{"Modelo": "PPLA", "QtdColunas": "1", "Linha": "1", "Tipo": "Texto", )"
         R"("Orientacao": "", "Fonte": "2", "MultiplicadorH": "", "MultiplicadorV": "", )"
         R"("Vertical": "10", "Horizontal": "10", "ConteudoAntes": "", "Conteudo": ")" +
         mark(i) +
         R"(", "ConteudoDepois": "", "TipoBarras": "", "LarguraBarraLarga": "", )"
         R"("LarguraBarraFina": "", "AlturaCodigoBarras": "", "TamanhoQRCode": "", )"
         R"("Observacao": ")" + padding + R"("}])";
}

class FullLogDiskTest : public ::testing::Test {
protected:
  void SetUp() override {
    disk = std::make_unique<TinyDisk>(logFolder(), 48 * 1024);
    if (!disk->Error().isEmpty())
      GTEST_SKIP() << disk->Error().toStdString();
  }

  void TearDown() override { disk.reset(); }

  QString logFolder() const { return agent.Home.path() + "/Log"; }

  // The bytes of the daily log files.
  QByteArray logBytes() const {
    QByteArray bytes;
    QDirIterator it(logFolder(), {"Log*.txt"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
      bytes += ReadFileBytes(it.next());
    return bytes;
  }

  // The lines of the log that do not begin as a line of the log does (a
  // stamp and a blank, or the blanks under a stamp) or do not end in CR LF,
  // one a line; empty when there are none.
  std::string brokenLines() const {
    static const QRegularExpression start(
        QStringLiteral(R"(^(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d| {19}) )"));
    QStringList broken;
    const QByteArray bytes = logBytes();
    if (!bytes.isEmpty() && !bytes.endsWith("\r\n"))
      broken << "(the log ends in: " + QString::fromLatin1(bytes.right(40)) + ")";
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
      if (!lines[i].endsWith('\r') || !start.match(QString::fromLatin1(lines[i])).hasMatch())
        broken << QString::fromLatin1(lines[i].left(80));
    return broken.join(u'\n').toStdString();
  }

  // The form of a label request whose data is at Path of the data server.
  QByteArray labelForm(const QByteArray& Path) const {
    const QByteArray type = Path.startsWith("/e/") ? "EtiquetaElginL42DTSemCodigoBarras"
                                                   : "EtiquetaDinamica";
    return "TipoImpressao=" + type +
           "&Link=" + QUrl::toPercentEncoding(data.Url(QString::fromLatin1(Path)));
  }

  std::unique_ptr<TinyDisk> disk;
  PrivateCupsServer cups{{{QStringLiteral("documentos"), true, true}}};
  TcpPrinter printer;
  TServidorTeste data{[](const QByteArray& Request) {
    return resposta("200 OK", labelData(alvo(Request)),
                    "Content-Type: application/json; charset=utf-8\r\n");
  }};
  Agent agent;
};

} // namespace

TEST_F(FullLogDiskTest, EveryRequestAnswered200PrintsAndTheLogKeepsWholeLines) {
  ASSERT_TRUE(cups.Pronto()) << cups.Log().toStdString();
  const QByteArray labelPort = printer.PortText().toLatin1();
  WriteFileBytes(agent.Config.path() + "/cfg.dat",
                 CfgDatBytes("2", "2", "documentos", labelPort.constData(), ""));
  WriteFileBytes(logFolder() + "/reserva.bin", QByteArray(ReserveBytes, 'r'));
  ASSERT_TRUE(agent.startAndWait());

  // The burst: label requests of both layouts with the receipts among them,
  // each with its own mark, from sixteen hosts.
  std::vector<TLoadRequest> burst;
  std::vector<bool> isReceipt;
  for (int i = 0; i < LabelRequests + ReceiptRequests; ++i) {
    const bool receipt = i % 7 == 3;
    QByteArray form;
    if (receipt)
      form = "TipoImpressao=Recibo40&DadosPrincipais=" +
             QUrl::toPercentEncoding(DadosRecibo({{"Cliente_Nome", QString::fromLatin1(mark(i))}}));
    else
      form = labelForm((i % 2 == 0 ? "/e/" : "/d/") + QByteArray::number(i) + "?a=1");
    burst.push_back({LoadHost(i % Hosts), form});
    isReceipt.push_back(receipt);
  }
  ASSERT_EQ(std::count(isReceipt.begin(), isReceipt.end(), true), ReceiptRequests);
  const TLoadOutcome outcome = PostAtOnce(agent.Port, burst, 60s, [] { return true; });
  RecordProperty("Burst", outcome.summary().toStdString());

  // Every request answered 200 printed once, the others not at all. The
  // receipts print one after another once answered; a stray one would have
  // come by the time the labels and the expected receipts are in.
  int labelsAnswered = 0;
  int receiptsAnswered = 0;
  for (size_t i = 0; i < burst.size(); ++i)
    if (outcome.Answers[i].Status == 200)
      ++(isReceipt[i] ? receiptsAnswered : labelsAnswered);
  const QByteArray labels = printer.ReceivedOver(labelsAnswered).second;
  cups.Trabalhos(receiptsAnswered);
  std::this_thread::sleep_for(500ms);
  QList<QByteArray> receipts;
  for (const QString& job : cups.Trabalhos())
    receipts << PdfFile(cups.BytesDoTrabalho(job.mid(4).chopped(4).toInt())).Text().toLatin1();
  EXPECT_EQ(receipts.size(), receiptsAnswered);
  const QByteArray log = logBytes();
  int printedWithoutTheirData = 0;
  for (size_t i = 0; i < burst.size(); ++i) {
    const QByteArray own = mark(static_cast<int>(i));
    SCOPED_TRACE(own.toStdString());
    const long status = outcome.Answers[i].Status;
    EXPECT_TRUE(status == 200 || status == 500) << outcome.summary().toStdString();
    const int printed =
        isReceipt[i] ? static_cast<int>(std::count_if(receipts.begin(), receipts.end(),
                                                      [&](const QByteArray& Text) {
                                                        return Text.contains(own);
                                                      }))
                     : static_cast<int>(labels.count(own));
    EXPECT_EQ(printed, status == 200 ? 1 : 0);
    // A label's data reaches the log as a line of its own.
    if (status == 200 && !isReceipt[i] && !log.contains(own))
      ++printedWithoutTheirData;
  }
  // The disk filled during the burst: requests lost lines and printed.
  EXPECT_GT(printedWithoutTheirData, 0) << outcome.summary().toStdString();
  EXPECT_EQ(brokenLines(), "");

  // With the disk full, a request whose first line cannot be written is
  // answered 500 with the error's text; those before it take what room is
  // left.
  TAnswer refused;
  for (int i = 0; i < 1000 && refused.Status != 500; ++i)
    refused = send(agent.Port, "");
  EXPECT_EQ(refused.Status, 500);
  EXPECT_TRUE(refused.Body.startsWith("Erro ao gravar o arquivo: ")) << refused.Body.toStdString();
  EXPECT_EQ(brokenLines(), "");

  // Room again: the next request prints and its lines are written, whole.
  ASSERT_TRUE(QFile::remove(logFolder() + "/reserva.bin"));
  const int next = static_cast<int>(burst.size());
  const QByteArray nextForm = labelForm("/e/" + QByteArray::number(next) + "?a=1");
  EXPECT_EQ(send(agent.Port, "", &nextForm, "application/x-www-form-urlencoded", 20000).Status,
            200);
  EXPECT_EQ(printer.Received(labels.size() + 1).count(mark(next)), 1);
  EXPECT_TRUE(agent.waitForLogStartingWith("LINK Elgin L42 DT:" +
                                           data.Url(QStringLiteral("/e/%1?a=1").arg(next))));
  EXPECT_TRUE(logBytes().contains(mark(next)));
  EXPECT_EQ(brokenLines(), "");
  agent.stop();
}
