// The print server layer against a private CUPS server that the test starts
// in its own folder, listening on its own socket. Its queues hand each job to
// a small backend of the test, which stores the job's bytes and title.
#include "VelBase.h"
#include "VelParada.h"
#include "VelPrintServer.h"
#include "support/VelPrivateCups.h"
#include "support/VelTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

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

// ---- A print server that stops answering ----

// The bound the tests give an exchange.
constexpr std::chrono::milliseconds Limite = 1000ms;

QString tempoEsgotado(const QString& APasso, const QString& APorque = QStringLiteral("1000 ms")) {
  return QStringLiteral("Tempo esgotado no servidor de impressão %1 (%2)").arg(APasso, APorque);
}

// The time-out of a step after which the server may still have the job's
// document.
QString talvezImpresso(const QString& APasso, int AJob, const QString& APorque = QStringLiteral("1000 ms")) {
  return tempoEsgotado(APasso, APorque) +
         QStringLiteral(": o documento pode ainda ser impresso, até que o servidor de impressão confirme o "
                        "cancelamento do trabalho %1")
             .arg(AJob);
}

// What a routine ended with: its message (empty when it returned) and how
// long it took.
struct TFim {
  QString Mensagem;
  std::chrono::milliseconds Duracao;
};

// Runs ARotina on a thread of its own that talks to the server at
// AServidor (the environment's when empty), as a caller would. A routine
// still running five seconds past ALimite fails the test; the server is
// continued so that it ends.
TFim cronometrar(PrivateCupsServer& AServidorPrivado, const std::function<void()>& ARotina,
                 std::chrono::milliseconds ALimite = Limite, const QString& AServidor = QString()) {
  std::packaged_task<TFim()> tarefa([&] {
    if (!AServidor.isEmpty())
      cupsSetServer(AServidor.toUtf8().constData());
    const auto inicio = std::chrono::steady_clock::now();
    const QString mensagem = MessageOf(ARotina);
    return TFim{mensagem, std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - inicio)};
  });
  std::future<TFim> fim = tarefa.get_future();
  std::thread thread(std::move(tarefa));
  if (fim.wait_for(ALimite + 5s) != std::future_status::ready) {
    ADD_FAILURE() << "the routine still waits for the print server";
    AServidorPrivado.Continuar();
  }
  thread.join();
  return fim.get();
}

// Each exchange with a server that does not answer ends when its bound has
// passed, with the step's time-out; nothing those calls sent prints once
// the server answers again, the default stays, and the next job prints once.
// The jobs stand for a label request's attempts.
TEST_F(VelPrintServerTest, EveryExchangeWithAServerThatStopsAnsweringEndsWithinItsBound) {
  const struct {
    const char* rotina;
    std::function<void()> chamar;
    QString passo;
  } casos[] = {
      {"VelImpressorasInstaladas", [] { VelImpressorasInstaladas(Limite); }, QStringLiteral("ao listar as impressoras")},
      {"VelImpressoraPadrao", [] { VelImpressoraPadrao(Limite); }, QStringLiteral("ao ler a impressora padrão")},
      {"VelImpressoraExiste", [] { VelImpressoraExiste(QStringLiteral("TestRaw"), Limite); },
       QStringLiteral("ao listar as impressoras")},
      {"VelDefinirImpressoraPadrao", [] { VelDefinirImpressoraPadrao(QStringLiteral("Outra"), Limite); },
       QStringLiteral("ao definir a impressora padrão [Outra]")},
      {"VelEnviarTrabalhoRaw", [] { VelEnviarTrabalhoRaw(QStringLiteral("TestRaw"), "1", QStringLiteral("1"), Limite); },
       QStringLiteral("ao listar as impressoras")},
      {"VelEnviarTrabalhoRaw", [] { VelEnviarTrabalhoRaw(QStringLiteral("TestRaw"), "2", QStringLiteral("2"), Limite); },
       QStringLiteral("ao listar as impressoras")},
      {"VelEnviarTrabalho",
       [] { VelEnviarTrabalho(QStringLiteral("TestRaw"), "3", QStringLiteral("3"), QStringLiteral("application/pdf"), 2, true, Limite); },
       QStringLiteral("ao listar as impressoras")},
  };
  const QStringList antes = FServidor->Trabalhos();
  FServidor->Parar();
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.rotina);
    const TFim fim = cronometrar(*FServidor, caso.chamar);
    EXPECT_EQ(fim.Mensagem, tempoEsgotado(caso.passo));
    EXPECT_GE(fim.Duracao, Limite - 10ms);
    EXPECT_LT(fim.Duracao, Limite + 500ms);
  }
  FServidor->Continuar();

  EXPECT_EQ(VelImpressoraPadrao(), QStringLiteral("TestRaw"));
  const int id = VelEnviarTrabalhoRaw(QStringLiteral("TestRaw"), "depois", QStringLiteral("depois"));
  EXPECT_EQ(FServidor->TrabalhosNovos(antes, 1), QStringList{QStringLiteral("job-%1.prn").arg(id)});
  EXPECT_EQ(FServidor->BytesDoTrabalho(id), "depois");
}

// The server stops answering once the job exists and its document is on its
// way: the print fails at its bound, and the job, which the server takes
// with its document when it comes back, is cancelled then and never
// printed, also when the cancel reaches the server a second late; the next
// job prints once.
TEST_F(VelPrintServerTest, AJobLeftOnAServerThatStoppedAnsweringIsCancelledOnceItAnswers) {
  const QStringList antes = FServidor->Trabalhos();
  const int anterior = VelEnviarTrabalhoRaw(QStringLiteral("TestRaw"), "antes", QStringLiteral("antes"));
  PrivateCupsRelay relay(FServidor->Socket(), IPP_OP_SEND_DOCUMENT, [&] { FServidor->Parar(); },
                         IPP_OP_CANCEL_JOB, 1000ms);
  ASSERT_TRUE(relay.Pronto());
  const TFim fim = cronometrar(
      *FServidor, [] { VelEnviarTrabalhoRaw(QStringLiteral("TestRaw"), "nunca", QStringLiteral("nunca"), Limite); },
      Limite, relay.Socket());
  EXPECT_TRUE(relay.Parou());
  const int parado = anterior + 1;
  EXPECT_EQ(fim.Mensagem, talvezImpresso(QStringLiteral("ao enviar o documento [TestRaw]"), parado));
  EXPECT_LT(fim.Duracao, Limite + 500ms);
  FServidor->Continuar();

  EXPECT_EQ(FServidor->EstadoDoTrabalho(parado, QStringLiteral("canceled")), QStringLiteral("canceled"));
  const int depois = VelEnviarTrabalhoRaw(QStringLiteral("TestRaw"), "depois", QStringLiteral("depois"));
  EXPECT_EQ(depois, parado + 1);
  QStringList esperados{QStringLiteral("job-%1.prn").arg(anterior), QStringLiteral("job-%1.prn").arg(depois)};
  esperados.sort();
  EXPECT_EQ(FServidor->TrabalhosNovos(antes, 2), esperados);
  EXPECT_EQ(FServidor->BytesDoTrabalho(depois), "depois");
}

// The server takes the document a second after the agent gave up on it and
// cancelled the job, as over a slow link: the document brings the job back
// (held, with it), and the agent cancels it again once that late exchange has
// ended at the server. The print was reported as one that may still print;
// the log is told once the server shows the job cancelled; nothing prints and
// no document waits on the server.
TEST_F(VelPrintServerTest, ADocumentTheServerTakesAfterTheCancelIsCancelledAgain) {
  const QStringList antes = FServidor->Trabalhos();
  const int anterior = VelEnviarTrabalhoRaw(QStringLiteral("TestRaw"), "antes", QStringLiteral("antes"));
  std::mutex avisosTrava;
  QStringList avisos;
  VelDefinirAvisoCancelamentos([&](const QString& ATexto) {
    const std::lock_guard trava(avisosTrava);
    avisos.append(ATexto);
  });
  PrivateCupsRelay relay(FServidor->Socket(), ipp_op_t(0), nullptr, IPP_OP_SEND_DOCUMENT, Limite + 1000ms);
  ASSERT_TRUE(relay.Pronto());
  const TFim fim = cronometrar(
      *FServidor, [] { VelEnviarTrabalhoRaw(QStringLiteral("TestRaw"), "tarde", QStringLiteral("tarde"), Limite); },
      Limite, relay.Socket());
  const int atrasado = anterior + 1;
  EXPECT_EQ(fim.Mensagem, talvezImpresso(QStringLiteral("ao enviar o documento [TestRaw]"), atrasado));
  EXPECT_LT(fim.Duracao, Limite + 500ms);

  // The held document reaches the server, which answers it; the job is then
  // cancelled again.
  const QDeadlineTimer prazo(20000);
  while (relay.Entregues() < 1 && !prazo.hasExpired())
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(relay.Entregues(), 1);
  const QString confirmado = QStringLiteral("O servidor de impressão confirmou o cancelamento do trabalho %1 da "
                                            "impressora [TestRaw]: o documento não será impresso")
                                 .arg(atrasado);
  for (;;) {
    {
      const std::lock_guard trava(avisosTrava);
      if (!avisos.isEmpty() || prazo.hasExpired())
        break;
    }
    std::this_thread::sleep_for(20ms);
  }
  {
    const std::lock_guard trava(avisosTrava);
    EXPECT_EQ(avisos, QStringList{confirmado});
  }
  VelDefinirAvisoCancelamentos(nullptr);
  EXPECT_EQ(FServidor->EstadoDoTrabalho(atrasado), QStringLiteral("canceled"));
  EXPECT_EQ(FServidor->DocumentosNoSpool(), QStringList());
  EXPECT_EQ(FServidor->TrabalhosNovos(antes, 1), QStringList{QStringLiteral("job-%1.prn").arg(anterior)});
}

// The server stops answering once the job is asked for, and comes back only
// after the print has failed and its thread has given up: the agent never
// learns the job's number. Whatever the server makes of that request when it
// comes back prints nothing (a job it creates holds no document), and the
// next job prints once.
TEST_F(VelPrintServerTest, AJobWhoseCreationWasNeverAnsweredPrintsNothing) {
  const QStringList antes = FServidor->Trabalhos();
  const int anterior = VelEnviarTrabalhoRaw(QStringLiteral("TestRaw"), "antes", QStringLiteral("antes"));
  PrivateCupsRelay relay(FServidor->Socket(), IPP_OP_CREATE_JOB, [&] { FServidor->Parar(); });
  ASSERT_TRUE(relay.Pronto());
  const TFim fim = cronometrar(
      *FServidor, [] { VelEnviarTrabalhoRaw(QStringLiteral("TestRaw"), "nunca", QStringLiteral("nunca"), Limite); },
      Limite, relay.Socket());
  EXPECT_TRUE(relay.Parou());
  EXPECT_EQ(fim.Mensagem, tempoEsgotado(QStringLiteral("ao criar o trabalho [TestRaw]")));
  std::this_thread::sleep_for(1500ms);
  FServidor->Continuar();

  const int depois = VelEnviarTrabalhoRaw(QStringLiteral("TestRaw"), "depois", QStringLiteral("depois"));
  EXPECT_EQ(FServidor->BytesDoTrabalho(depois), "depois");
  // A job without a document waits on the server until its own time-out
  // ends it: it is cancelled here so that the server is left with nothing.
  for (int id = anterior + 1; id < depois; ++id) {
    EXPECT_EQ(FServidor->EstadoDoTrabalho(id), QStringLiteral("pending-held"));
    FServidor->CancelarTrabalho(id);
  }
  QStringList esperados{QStringLiteral("job-%1.prn").arg(anterior), QStringLiteral("job-%1.prn").arg(depois)};
  esperados.sort();
  EXPECT_EQ(FServidor->TrabalhosNovos(antes, 2), esperados);
}

// A job the server refuses once it exists is cancelled, not left waiting.
TEST_F(VelPrintServerTest, AJobRefusedAfterItsCreationIsCancelled) {
  const QStringList antes = FServidor->Trabalhos();
  const int anterior = VelEnviarTrabalhoRaw(QStringLiteral("TestRaw"), "antes", QStringLiteral("antes"));
  EXPECT_TRUE(MessageOf([] {
                VelEnviarTrabalho(QStringLiteral("TestRaw"), "x", QStringLiteral("t"),
                                  QStringLiteral("application/x-formato-que-nao-existe"), 1, false);
              }).startsWith(QStringLiteral("Trabalho recusado pela impressora [TestRaw]: ")));
  EXPECT_EQ(FServidor->EstadoDoTrabalho(anterior + 1, QStringLiteral("canceled")), QStringLiteral("canceled"));
  EXPECT_EQ(FServidor->TrabalhosNovos(antes, 1), QStringList{QStringLiteral("job-%1.prn").arg(anterior)});
}

// In a process of its own: a stop cannot be undone. A stop that begins
// while an exchange waits cuts it at the stop's deadline, and one whose
// deadline has passed ends the next exchange at once. 0, or 1 with what
// failed on stderr.
int aStopCutsTheExchanges(PrivateCupsServer& AServidor) {
  AServidor.Parar();
  std::thread parada([] {
    std::this_thread::sleep_for(300ms);
    VelIniciarParada(TVelRelogioParada::now() + 500ms);
  });
  const TFim cortada = cronometrar(AServidor, [] { VelImpressorasInstaladas(); }, 1s);
  parada.join();
  const TFim seguinte = cronometrar(AServidor, [] { VelImpressoraPadrao(); }, 1s);
  AServidor.Continuar();
  const QString porque = QStringLiteral("parada do programa");
  QString falha;
  if (cortada.Mensagem != tempoEsgotado(QStringLiteral("ao listar as impressoras"), porque))
    falha = QStringLiteral("cut: ") + cortada.Mensagem;
  else if (cortada.Duracao < 700ms || cortada.Duracao > 1500ms)
    falha = QStringLiteral("cut after %1 ms").arg(cortada.Duracao.count());
  else if (seguinte.Mensagem != tempoEsgotado(QStringLiteral("ao ler a impressora padrão"), porque))
    falha = QStringLiteral("next: ") + seguinte.Mensagem;
  else if (seguinte.Duracao > 200ms)
    falha = QStringLiteral("next after %1 ms").arg(seguinte.Duracao.count());
  std::fprintf(stderr, "%s\n", falha.toUtf8().constData());
  return falha.isEmpty() ? 0 : 1;
}

// In a process of its own, under a user whose thread limit is reached: an
// exchange that cannot have a thread fails with the system's reason.
int anExchangeWithNoThread() {
  constexpr uid_t Unprivileged = 65534;
  const rlimit none{0, 0};
  if (::setrlimit(RLIMIT_NPROC, &none) != 0 || ::setresuid(Unprivileged, Unprivileged, Unprivileged) != 0) {
    std::fprintf(stderr, "the thread limit could not be set\n");
    return 1;
  }
  const QString mensagem = MessageOf([] { VelImpressorasInstaladas(); });
  std::fprintf(stderr, "%s\n", mensagem.toUtf8().constData());
  return mensagem.startsWith(QStringLiteral("Não foi possível falar com o servidor de impressão: ")) ? 0 : 1;
}

// The private server of a case that runs in a process of its own ends
// before the process does, or it would hold the pipe that the test waits on.
TEST_F(VelPrintServerTest, AStopCutsAnExchangeThatWaits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const int codigo = aStopCutsTheExchanges(*FServidor);
        TearDownTestSuite();
        std::_Exit(codigo);
      },
      ::testing::ExitedWithCode(0), "");
}

// No server is needed: the exchange fails before it connects.
TEST_F(VelPrintServerTest, AnExchangeWithNoThreadFails) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "a user whose thread limit applies is taken as root";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TearDownTestSuite();
        std::_Exit(anExchangeWithNoThread());
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace
