// The bound of the business documents waiting to print, through the whole
// agent: with the print server stopped, receipts posted by four senders
// fill the queue; each one past it is refused with its line in the daily log
// and answered 503, never 200, and every receipt answered 200 prints once
// the server answers again.
#include "support/VelAgentProcess.h"
#include "support/VelPdfTools.h"
#include "support/VelPrivateCups.h"
#include "support/VelSalesData.h"
#include "support/VelServiceTestSupport.h"
#include "support/VelTestSupport.h"

#include <QDeadlineTimer>
#include <QUrl>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// How long the receipts answered 200 may take to print once the server
// answers again, on a busy machine.
constexpr int PrintDeadlineMs = 150000;

// The text that tells receipt Numero apart in its PDF.
QString referente(int Numero) {
  return QStringLiteral("Referente ao pedido %1 da loja").arg(Numero);
}

} // namespace

TEST(WaitingDocuments, ReceiptsPastTheBoundAreAnswered503AndEveryOneAnswered200Prints) {
  PrivateCupsServer cups({{QStringLiteral("documentos"), true, true}});
  ASSERT_TRUE(cups.Pronto()) << cups.Log().toStdString();
  Agent agent;
  WriteFileBytes(agent.Config.path() + "/cfg.dat", CfgDatBytes("2", "2", "documentos", "", ""));
  ASSERT_TRUE(agent.startAndWait());

  // The first receipt's print waits on the stopped server, the next 64
  // wait in the queue, the rest find no room. Four senders post them, so
  // that the server answers again well within the 30 s a print waits for it.
  cups.Parar();
  constexpr int Receipts = 72;
  constexpr int Senders = 4;
  std::mutex lock;
  std::set<int> accepted;
  int refused = 0;
  std::vector<std::thread> senders;
  for (int sender = 0; sender < Senders; ++sender)
    senders.emplace_back([&, sender] {
      for (int numero = sender + 1; numero <= Receipts; numero += Senders) {
        const QByteArray body =
            "TipoImpressao=Recibo40&DadosPrincipais=" +
            QUrl::toPercentEncoding(DadosRecibo({{"Referente", referente(numero)}}));
        const long status =
            send(agent.Port, "", &body, "application/x-www-form-urlencoded", 20000).Status;
        const std::lock_guard<std::mutex> guard(lock);
        if (status == 200)
          accepted.insert(numero);
        else {
          EXPECT_EQ(status, 503) << numero;
          ++refused;
        }
      }
    });
  for (std::thread& sender : senders)
    sender.join();
  cups.Continuar();
  const QString log = agent.logLines().join('\n');
  EXPECT_GE(refused, 1) << log.toStdString();
  EXPECT_GE(accepted.size(), 64u) << log.toStdString();
  EXPECT_EQ(agent.logLines().count(u"Documento recusado: 64 documentos aguardando impressão"_qs),
            refused)
      << log.toStdString();

  // Every receipt answered 200 prints, once; none refused does.
  const QDeadlineTimer deadline(PrintDeadlineMs);
  while (cups.Trabalhos().size() < static_cast<qsizetype>(accepted.size()) &&
         !deadline.hasExpired())
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // A refused receipt printed late would come after them.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const QStringList jobs = cups.Trabalhos();
  ASSERT_EQ(jobs.size(), static_cast<qsizetype>(accepted.size()))
      << agent.logLines().join('\n').toStdString();
  std::multiset<int> printed;
  for (const QString& job : jobs) {
    const QString text = PdfFile(cups.BytesDoTrabalho(PrivateCupsServer::IdDoTrabalho(job))).Text();
    for (int numero = 1; numero <= Receipts; ++numero)
      if (text.contains(referente(numero)))
        printed.insert(numero);
  }
  EXPECT_EQ(printed, std::multiset<int>(accepted.begin(), accepted.end()));
  agent.stop();
  EXPECT_FALSE(agent.logLines().join('\n').contains(u"Documento não impresso"_qs));
}
