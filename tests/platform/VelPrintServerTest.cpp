// The print server layer against a private CUPS server that the test starts
// in its own folder, listening on its own socket. Its queues hand each job to
// a small backend of the test, which stores the job's bytes and title.
#include "VelBase.h"
#include "VelPrintServer.h"
#include "support/VelPrivateCups.h"
#include "support/VelTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

class VelPrintServerTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    FServidor = new PrivateCupsServer({{QStringLiteral("Outra"), false, true},
                                       {QStringLiteral("TestRaw"), true, true},
                                       {QStringLiteral("Parada"), false, false}});
  }
  static void TearDownTestSuite() {
    delete FServidor;
    FServidor = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(FServidor->Pronto()) << FServidor->Log().toStdString(); }

  static PrivateCupsServer* FServidor;
};

PrivateCupsServer* VelPrintServerTest::FServidor = nullptr;

TEST_F(VelPrintServerTest, ListsTheQueuesAndTheDefault) {
  EXPECT_EQ(VelImpressorasInstaladas(),
            QStringList({QStringLiteral("Outra"), QStringLiteral("Parada"), QStringLiteral("TestRaw")}));
  EXPECT_EQ(VelImpressoraPadrao(), QStringLiteral("TestRaw"));
  EXPECT_TRUE(VelImpressoraExiste(QStringLiteral("testraw")));
  EXPECT_FALSE(VelImpressoraExiste(QStringLiteral("Test")));
  EXPECT_FALSE(VelImpressoraExiste(QString()));
}

TEST_F(VelPrintServerTest, EachSendIsOneRawJobWithExactlyItsBytesAndTitle) {
  QByteArray todos;
  for (int i = 0; i < 256; ++i)
    todos += static_cast<char>(i);
  const QByteArray etiqueta = "\x02L\r\nD11\r\n121100000200020Ação\r\nE\r\n";

  const int primeiro = VelEnviarTrabalhoRaw(QStringLiteral("TestRaw"), todos, QStringLiteral("Etiqueta 1"));
  // Empty data makes no job: the next job takes the next id.
  EXPECT_EQ(VelEnviarTrabalhoRaw(QStringLiteral("TestRaw"), QByteArray(), QStringLiteral("vazio")), 0);
  const int segundo = VelEnviarTrabalhoRaw(QStringLiteral("testraw"), etiqueta, QStringLiteral("TVelDevice"));
  EXPECT_GT(primeiro, 0);
  EXPECT_EQ(segundo, primeiro + 1);
  EXPECT_EQ(FServidor->BytesDoTrabalho(primeiro), todos);
  EXPECT_EQ(FServidor->TituloDoTrabalho(primeiro), "Etiqueta 1");
  EXPECT_EQ(FServidor->BytesDoTrabalho(segundo), etiqueta);
  EXPECT_EQ(FServidor->TituloDoTrabalho(segundo), "TVelDevice");
}

TEST_F(VelPrintServerTest, UnknownAndRefusingQueuesRaise) {
  const QStringList antes = FServidor->Trabalhos();
  EXPECT_EQ(MessageOf([] { VelEnviarTrabalhoRaw(QStringLiteral("Nope"), "x", QStringLiteral("t")); }),
            QStringLiteral("Impressora não encontrada [Nope]"));
  EXPECT_EQ(MessageOf([] { VelEnviarTrabalhoRaw(QString(), "x", QStringLiteral("t")); }),
            QStringLiteral("Impressora não encontrada []"));
  EXPECT_TRUE(MessageOf([] { VelEnviarTrabalhoRaw(QStringLiteral("Parada"), "x", QStringLiteral("t")); })
                  .startsWith(QStringLiteral("Trabalho recusado pela impressora [Parada]: ")));
  EXPECT_EQ(FServidor->Trabalhos(), antes);
}

// The chosen default is saved as the user's own and read back; the
// server's default comes back once the user's choice is moved again.
TEST_F(VelPrintServerTest, TheUsersDefaultCanBeChanged) {
  VelDefinirImpressoraPadrao(QStringLiteral("outra"));
  EXPECT_EQ(VelImpressoraPadrao(), QStringLiteral("Outra"));
  EXPECT_EQ(MessageOf([] { VelDefinirImpressoraPadrao(QStringLiteral("Nope")); }),
            QStringLiteral("Impressora não encontrada [Nope]"));
  EXPECT_EQ(VelImpressoraPadrao(), QStringLiteral("Outra"));
  VelDefinirImpressoraPadrao(QStringLiteral("TestRaw"));
  EXPECT_EQ(VelImpressoraPadrao(), QStringLiteral("TestRaw"));
}

// A server that cannot be reached has no queues. The library keeps its
// server per thread, so a thread of its own reads the other address.
TEST_F(VelPrintServerTest, AnUnreachableServerHasNoQueues) {
  const QByteArray servidor = qgetenv("CUPS_SERVER");
  qputenv("CUPS_SERVER", QDir::tempPath().toUtf8() + "/velorim-no-such-cups.sock");
  QStringList filas{QStringLiteral("<not asked>")};
  QString padrao = QStringLiteral("<not asked>");
  QString erro;
  std::thread([&] {
    filas = VelImpressorasInstaladas();
    padrao = VelImpressoraPadrao();
    erro = MessageOf([] { VelEnviarTrabalhoRaw(QStringLiteral("TestRaw"), "x", QStringLiteral("t")); });
  }).join();
  qputenv("CUPS_SERVER", servidor);
  EXPECT_TRUE(filas.isEmpty());
  EXPECT_TRUE(padrao.isEmpty());
  EXPECT_EQ(erro, QStringLiteral("Impressora não encontrada [TestRaw]"));
}

} // namespace
