// The print server driver through the device component, against a private
// CUPS server that the test starts in its own folder, listening on its own
// socket; its queues hand each job to a backend that stores the job's bytes
// and title. The server has no default destination of its own: the tests
// choose the user's default themselves.
#include "VelBase.h"
#include "VelDevice.h"
#include "VelDeviceRaw.h"
#include "VelPrintServer.h"
#include "VelUtilStrings.h"
#include "support/VelPrivateCups.h"
#include "support/VelTestSupport.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <thread>
#include <vector>

#include <cups/cups.h>

#include <gtest/gtest.h>

namespace {

using enum TVelDeviceType;

// One job that reached the backend.
struct Trabalho {
  QString fila;
  QByteArray titulo;
  QByteArray bytes;

  bool operator==(const Trabalho&) const = default;
};

void PrintTo(const Trabalho& ATrabalho, std::ostream* AOut) {
  *AOut << ATrabalho.fila.toStdString() << " \"" << ATrabalho.titulo.toStdString() << "\" "
        << ATrabalho.bytes.size() << " bytes";
}

class VelDeviceRawTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    FServidor = new PrivateCupsServer({{QStringLiteral("Zeta"), false, true},
                                       {QStringLiteral("Alfa"), false, true},
                                       {QStringLiteral("Etiquetas"), false, true},
                                       {QStringLiteral("Parada"), false, false}});
  }
  static void TearDownTestSuite() {
    delete FServidor;
    FServidor = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(FServidor->Pronto()) << FServidor->Log().toStdString();
    esquecerPadraoDoUsuario();
    const QStringList antes = FServidor->Trabalhos();
    FAntes = QSet<QString>(antes.begin(), antes.end());
    device.SetArqLOG(dir.filePath(QStringLiteral("device.log")));
  }
  void TearDown() override { esquecerPadraoDoUsuario(); }

  // The user's default destination lives in the user's lpoptions file.
  static void esquecerPadraoDoUsuario() {
    QFile::remove(QString::fromLocal8Bit(qgetenv("HOME")) + QStringLiteral("/.cups/lpoptions"));
  }

  // The jobs that reached the backend since the test began (or since the
  // last call), in the order of their ids, once at least ACount are there.
  std::vector<Trabalho> novosTrabalhos(int ACount) {
    const QStringList todos = FServidor->Trabalhos(static_cast<int>(FAntes.size()) + ACount);
    std::vector<int> ids;
    for (const QString& nome : todos)
      if (!FAntes.contains(nome)) {
        ids.push_back(nome.mid(4, nome.size() - 8).toInt());
        FAntes.insert(nome);
      }
    std::sort(ids.begin(), ids.end());
    std::vector<Trabalho> result;
    for (int id : ids)
      result.push_back({filaDoTrabalho(id), FServidor->TituloDoTrabalho(id), FServidor->BytesDoTrabalho(id)});
    return result;
  }

  static QString filaDoTrabalho(int AId) {
    cups_job_t* trabalhos = nullptr;
    const int total = cupsGetJobs2(CUPS_HTTP_DEFAULT, &trabalhos, nullptr, 0, CUPS_WHICHJOBS_ALL);
    QString fila;
    for (int i = 0; i < total; ++i)
      if (trabalhos[i].id == AId)
        fila = QString::fromUtf8(trabalhos[i].dest);
    cupsFreeJobs(total, trabalhos);
    return fila;
  }

  QByteArray log() const { return ReadFileBytes(device.ArqLOG()); }

  static PrivateCupsServer* FServidor;
  QSet<QString> FAntes;
  QTemporaryDir dir;
  TVelDevice device;
};

PrivateCupsServer* VelDeviceRawTest::FServidor = nullptr;

QByteArray todosOsBytes() {
  QByteArray result;
  for (int i = 0; i < 256; ++i)
    result += static_cast<char>(i);
  return result;
}

TEST_F(VelDeviceRawTest, EachSendIsOneJobWithItsBytesTitledByTheDocumentName) {
  struct Caso {
    QString porta;
    QString nomeDocumento;
    QString fila;
    QByteArray titulo;
  };
  const std::vector<Caso> casos = {
      {QStringLiteral("RAW:Etiquetas"), QStringLiteral("  Etiqueta da OS 12 "), QStringLiteral("Etiquetas"),
       "Etiqueta da OS 12"},
      {QStringLiteral("raw:etiquetas"), QString(), QStringLiteral("Etiquetas"), "TVelDevice"},
      {QStringLiteral("Zeta"), QStringLiteral("Preço"), QStringLiteral("Zeta"), "Preço"},
      // No default destination: the first printer of the list.
      {QStringLiteral("*"), QStringLiteral("Padrão"), QStringLiteral("Alfa"), "Padrão"},
      {QStringLiteral("RAW:*"), QString(), QStringLiteral("Alfa"), "TVelDevice"},
  };
  const QByteArray etiqueta = "\x02L\r\nD11\r\n121100000200020A\xE7\xE3o\r\nE\r\n";
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.porta.toStdString());
    TVelDevice dispositivo;
    dispositivo.SetPorta(caso.porta);
    ASSERT_EQ(dispositivo.DeviceType(), dtRawPrinter);
    if (!caso.nomeDocumento.isNull())
      dispositivo.SetNomeDocumento(caso.nomeDocumento);
    dispositivo.Ativar();
    dispositivo.EnviaString(todosOsBytes());
    dispositivo.EnviaString(etiqueta);
    dispositivo.Desativar();
    EXPECT_EQ(novosTrabalhos(2), (std::vector<Trabalho>{{caso.fila, caso.titulo, todosOsBytes()},
                                                         {caso.fila, caso.titulo, etiqueta}}));
  }
}

TEST_F(VelDeviceRawTest, TheStarPortFollowsTheUsersDefaultDestination) {
  device.SetPorta(QStringLiteral("*"));
  device.Ativar();
  VelDefinirImpressoraPadrao(QStringLiteral("Zeta"));
  device.EnviaString("para a Zeta");
  VelDefinirImpressoraPadrao(QStringLiteral("Etiquetas"));
  device.EnviaString("para Etiquetas");
  device.Desativar();
  EXPECT_EQ(novosTrabalhos(2), (std::vector<Trabalho>{{QStringLiteral("Zeta"), "TVelDevice", "para a Zeta"},
                                                       {QStringLiteral("Etiquetas"), "TVelDevice", "para Etiquetas"}}));

  // The list is Alfa, Etiquetas, Parada, Zeta: without a default the first
  // printer at the opening, then the fourth and the second.
  const QByteArray registro = log();
  EXPECT_TRUE(registro.contains("   TVelDeviceRaw.Conectar(*, 3000)\r\n"));
  EXPECT_TRUE(registro.contains("GetPrinterIndex\r\n"));
  EXPECT_TRUE(registro.contains(" TVelDeviceRaw.EnviaStringWindows\r\n"));
  EXPECT_TRUE(registro.contains("  0\r\n"));
  EXPECT_TRUE(registro.contains("  3\r\n"));
  EXPECT_TRUE(registro.contains("  1\r\n"));
}

TEST_F(VelDeviceRawTest, EmptyDataMakesNoJob) {
  device.SetPorta(QStringLiteral("RAW:Etiquetas"));
  device.Ativar();
  device.EnviaString(QByteArray());
  device.EnviaString("depois");
  device.Desativar();
  EXPECT_EQ(novosTrabalhos(1), (std::vector<Trabalho>{{QStringLiteral("Etiquetas"), "TVelDevice", "depois"}}));
}

TEST_F(VelDeviceRawTest, PrintersThatCannotBeReachedRaise) {
  struct Caso {
    QString porta;
    QString mensagem;
  };
  const std::vector<Caso> casos = {
      {QStringLiteral("RAW:Nenhuma"), QStringLiteral("Impressora não encontrada [Nenhuma]")},
      {QStringLiteral("RAW:"), QStringLiteral("Impressora não encontrada []")},
      {QStringLiteral("RAW:Etiqueta"), QStringLiteral("Impressora não encontrada [Etiqueta]")},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.porta.toStdString());
    device.SetPorta(caso.porta);
    EXPECT_EQ(MessageOf([&] { device.Ativar(); }), caso.mensagem);
    EXPECT_FALSE(device.Ativo());
    EXPECT_TRUE(log().contains("Exception: " + TextToCodePage(caso.mensagem, CP_ACP) + "\r\n"));
  }

  // A queue that refuses jobs: the job is cancelled, the send raises.
  device.SetPorta(QStringLiteral("RAW:Parada"));
  device.Ativar();
  EXPECT_TRUE(MessageOf([&] { device.EnviaString("recusado"); })
                  .startsWith(QStringLiteral("Trabalho recusado pela impressora [Parada]: ")));
  device.Desativar();

  // With no printer at all, the star port has no printer to take. The
  // library keeps its server per thread: a thread of its own reads the
  // other address.
  const QByteArray servidor = qgetenv("CUPS_SERVER");
  qputenv("CUPS_SERVER", QDir::tempPath().toUtf8() + "/velorim-no-such-cups.sock");
  QString erro;
  std::thread([&] {
    TVelDevice semImpressoras;
    semImpressoras.SetPorta(QStringLiteral("*"));
    erro = MessageOf([&] { semImpressoras.Ativar(); });
  }).join();
  qputenv("CUPS_SERVER", servidor);
  EXPECT_EQ(erro, QStringLiteral("Erro Nenhuma impressora Padrão foi detectada"));

  EXPECT_TRUE(novosTrabalhos(0).empty());
}

TEST_F(VelDeviceRawTest, TheDriverListsThePrintersAsRawPorts) {
  TVelDeviceRaw raw(&device);
  QStringList portas{QStringLiteral("COM1")};
  raw.AcharPortasRAW(portas);
  EXPECT_EQ(portas, QStringList({QStringLiteral("COM1"), QStringLiteral("RAW:Alfa"), QStringLiteral("RAW:Etiquetas"),
                                 QStringLiteral("RAW:Parada"), QStringLiteral("RAW:Zeta")}));
  EXPECT_EQ(raw.GetLabelPrinterIndex(QStringLiteral("etiquetas")), 1);
  EXPECT_EQ(raw.GetLabelPrinterIndex(QStringLiteral("Zeta")), 3);
  EXPECT_EQ(raw.GetLabelPrinterIndex(QStringLiteral("Zet")), -1);
  EXPECT_EQ(raw.GetLabelPrinterIndex(QString()), -1);
}

// Network printers listed as "\\server\name" are found by their name when
// no printer has that name itself.
TEST(AcharImpressora, MatchesNamesThenShareNamesWithoutRegardToCase) {
  const QStringList lista = {QStringLiteral("\\\\SERVIDOR\\Zebra"), QStringLiteral("Zebra"),
                             QStringLiteral("\\\\SERVIDOR\\Etiquetas"), QStringLiteral("\\\\SOZINHO"),
                             QStringLiteral("\\\\OUTRO\\Etiquetas")};
  struct Caso {
    QString nome;
    int indice;
  };
  const std::vector<Caso> casos = {
      {QStringLiteral("zebra"), 1},     {QStringLiteral("etiquetas"), 2},
      {QStringLiteral("ETIQUETAS"), 2}, {QStringLiteral("sozinho"), 3},
      {QStringLiteral("SERVIDOR"), -1}, {QStringLiteral("\\\\servidor\\etiquetas"), 2},
      {QStringLiteral("Nenhuma"), -1},  {QString(), -1},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome.toStdString());
    EXPECT_EQ(AcharImpressora(lista, caso.nome), caso.indice);
  }
}

} // namespace
