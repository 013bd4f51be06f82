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
#include <optional>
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
                                       {QStringLiteral("Parada"), false, false},
                                       {QStringLiteral("SemCancelar"), false, true, true},
                                       {QStringLiteral("Lenta"), false, true, false, true}});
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
            QStringList({QStringLiteral("Lenta"), QStringLiteral("Outra"), QStringLiteral("Parada"),
                         QStringLiteral("SemCancelar"), QStringLiteral("TestRaw")}));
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
      if (avisos.contains(confirmado) || prazo.hasExpired())
        break;
    }
    std::this_thread::sleep_for(20ms);
  }
  {
    const std::lock_guard trava(avisosTrava);
    EXPECT_EQ(avisos.filter(QStringLiteral(" trabalho %1 ").arg(atrasado)), QStringList{confirmado});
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

// In a process of its own, through the relay ARelay of the test's process
// to the server of that process (the environment names its process): the
// relay stops the server once the document is on its way, and a stop cuts
// the print at its deadline. When
// AVolta is set, the server answers again that long past the deadline.
// The cancel then still has its share of the stop's time: it is kept in
// the file AArquivo only when the server stays stopped, and
// VelGuardarCancelamentos returns once the cancel is done, or once its
// share has passed. 0, or 1 with what failed on stderr.
int aStopKeepsTheCancelsItCouldNotSend(const QString& ARelay, const QString& AArquivo,
                                       std::optional<std::chrono::milliseconds> AVolta) {
  const pid_t cupsd = static_cast<pid_t>(qEnvironmentVariableIntValue("VELORIM_TESTE_CUPSD"));
  constexpr auto PrazoParada = 1500ms;
  VelIniciarParada(TVelRelogioParada::now() + PrazoParada);
  std::thread volta;
  if (AVolta)
    volta = std::thread([cupsd, AVolta] {
      std::this_thread::sleep_until(VelPrazoParada() + *AVolta);
      ::kill(cupsd, SIGCONT);
    });
  std::string falha;
  QString mensagem;
  std::thread([&] {
    cupsSetServer(ARelay.toUtf8().constData());
    mensagem = MessageOf([] { VelEnviarTrabalhoRaw(QStringLiteral("TestRaw"), "parada", QStringLiteral("parada")); });
  }).join();
  if (!mensagem.contains(u"(parada do programa): o documento pode ainda ser impresso"_qs))
    falha = "print: " + mensagem.toStdString();
  const auto inicio = TVelRelogioParada::now();
  const QStringList linhas = VelGuardarCancelamentos(AArquivo, VelPrazoParada() + FatiaCancelamentosParada);
  const auto espera = TVelRelogioParada::now() - inicio;
  if (volta.joinable())
    volta.join();
  const qsizetype guardados = AVolta ? 0 : 1;
  if (!falha.empty()) {
  } else if (linhas.size() != guardados) {
    falha = "kept: " + linhas.join(u'|').toStdString();
  } else if (guardados > 0 && !linhas.first().startsWith(u"Cancelamento do trabalho "_qs)) {
    falha = "line: " + linhas.first().toStdString();
  } else if (QFileInfo::exists(AArquivo) != (guardados > 0)) {
    falha = "file";
  } else if (guardados > 0 ? espera < FatiaCancelamentosParada - 1s : espera > FatiaCancelamentosParada - 1s) {
    falha = "waited " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(espera).count()) + " ms";
  }
  std::fprintf(stderr, "%s\n", falha.c_str());
  return falha.empty() ? 0 : 1;
}

// A stop that cuts a print while the server does not answer: the cancel of
// its job goes on past the stop's deadline. A server that answers again
// within that share has the job cancelled then, and nothing is kept; one
// that does not has the cancel kept in the program's folder, and the next
// start sends it before anything else: the job, which has its document by
// then, ends cancelled and the log says so.
TEST_F(VelPrintServerTest, CancelsPendingAtAStopHaveItsShareAndTheRestAreSentAtTheNextStart) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The process of each case runs this test again up to its case, with a
  // server of its own: what it uses of this process (the relays to this
  // process's server, which stop it when the document comes, the file)
  // comes through the environment, set here once.
  const QTemporaryDir pasta;
  std::optional<PrivateCupsRelay> relays[2];
  if (!qEnvironmentVariableIsSet("VELORIM_TESTE_CUPSD")) {
    qputenv("VELORIM_TESTE_CUPSD", QByteArray::number(FServidor->Pid()));
    qputenv("VELORIM_TESTE_CANCELAMENTOS",
            pasta.filePath(QString::fromLatin1(ArquivoCancelamentosPendentes)).toUtf8());
    for (int i = 0; i < 2; ++i) {
      // The second holds the cancels as a slow link would, until the
      // agent's process has ended.
      relays[i].emplace(FServidor->Socket(), IPP_OP_SEND_DOCUMENT, [] { FServidor->Parar(); },
                        i == 0 ? ipp_op_t(0) : IPP_OP_CANCEL_JOB, 600s);
      ASSERT_TRUE(relays[i]->Pronto());
      qputenv(QByteArray("VELORIM_TESTE_RELAY") + QByteArray::number(i), relays[i]->Socket().toUtf8());
    }
  }
  const QString arquivo = qEnvironmentVariable("VELORIM_TESTE_CANCELAMENTOS");
  const QString relayVolta = qEnvironmentVariable("VELORIM_TESTE_RELAY0");
  const QString relayParado = qEnvironmentVariable("VELORIM_TESTE_RELAY1");
  const QStringList antes = FServidor->Trabalhos();

  EXPECT_EXIT(
      {
        TearDownTestSuite();
        std::_Exit(aStopKeepsTheCancelsItCouldNotSend(relayVolta, arquivo, 1000ms));
      },
      ::testing::ExitedWithCode(0), "");
  FServidor->Continuar();
  EXPECT_FALSE(QFileInfo::exists(arquivo));

  EXPECT_EXIT(
      {
        TearDownTestSuite();
        std::_Exit(aStopKeepsTheCancelsItCouldNotSend(relayParado, arquivo, std::nullopt));
      },
      ::testing::ExitedWithCode(0), "");
  // The server, stopped since, has the job kept, still waiting.
  const QByteArray guardado = ReadFileBytes(arquivo);
  ASSERT_EQ(guardado.count('\n'), 1) << guardado.toStdString();
  const int id = guardado.left(guardado.indexOf('\t')).toInt();
  ASSERT_GT(id, 0);
  // No cancel reached the server: each asks for its job first, which the
  // stopped server never answered, and the process reset that with its end.
  EXPECT_EQ(relays[1]->Entregues(), 0);
  relays[1]->PararDeReter();
  FServidor->Continuar();
  EXPECT_EQ(FServidor->EstadoDoTrabalho(id), QStringLiteral("pending-held"));

  std::mutex avisosTrava;
  QStringList avisos;
  VelDefinirAvisoCancelamentos([&](const QString& ATexto) {
    const std::lock_guard trava(avisosTrava);
    avisos.append(ATexto);
  });
  VelRetomarCancelamentos(arquivo, 10s);
  VelDefinirAvisoCancelamentos(nullptr);
  EXPECT_FALSE(QFileInfo::exists(arquivo));
  EXPECT_EQ(avisos.filter(QStringLiteral(" trabalho %1 ").arg(id)),
            QStringList{QStringLiteral("O servidor de impressão confirmou o cancelamento do trabalho %1 da "
                                       "impressora [TestRaw]: o documento não será impresso")
                            .arg(id)});
  EXPECT_EQ(FServidor->EstadoDoTrabalho(id), QStringLiteral("canceled"));
  EXPECT_EQ(FServidor->DocumentosNoSpool(), QStringList());
  EXPECT_EQ(FServidor->TrabalhosNovos(antes), QStringList());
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

// ---- Answers lost on the way, and jobs that are not the agent's ----

// The link drops after the server took a step of the job and before its
// answer came back: the agent asks the server, which shows the document
// taken, or the job closed, and the print is done: it printed once, was
// neither cancelled nor reported failed.
TEST_F(VelPrintServerTest, AStepWhoseAnswerWasLostIsAskedAboutAndThePrintIsDone) {
  for (const ipp_op_t operacao : {IPP_OP_SEND_DOCUMENT, IPP_OP_CLOSE_JOB}) {
    SCOPED_TRACE(ippOpString(operacao));
    const QStringList antes = FServidor->Trabalhos();
    PrivateCupsRelay relay(FServidor->Socket(), ipp_op_t(0), nullptr);
    relay.PerderResposta(operacao, 200ms);
    ASSERT_TRUE(relay.Pronto());
    int id = 0;
    const TFim fim = cronometrar(
        *FServidor,
        [&] { id = VelEnviarTrabalhoRaw(QStringLiteral("TestRaw"), "perdida", QStringLiteral("p"), Limite); }, Limite,
        relay.Socket());
    EXPECT_EQ(relay.Perdidas(), 1);
    EXPECT_EQ(fim.Mensagem, QStringLiteral("<no exception>"));
    ASSERT_GT(id, 0);
    EXPECT_EQ(FServidor->TrabalhosNovos(antes, 1), QStringList{QStringLiteral("job-%1.prn").arg(id)});
    EXPECT_EQ(FServidor->BytesDoTrabalho(id), "perdida");
    EXPECT_EQ(FServidor->EstadoDoTrabalho(id, QStringLiteral("completed")), QStringLiteral("completed"));
  }
}

// The link drops the answer to the job's close, and the server cannot then
// show the job as the agent's: it forgot its jobs (a crash that lost them),
// or it no longer answers. The print is never reported done: a job the
// server no longer has fails as the step's refusal saying so; one the
// server cannot be asked about may still print.
TEST_F(VelPrintServerTest, ALostAnswerIsNeverTakenAsDoneWithoutTheAgentsOwnJob) {
  const struct {
    const char* caso;
    std::function<void()> aoPerder;
    // How long after the answer came the relay ends the agent's connection
    // (aoPerder has run by then), and the bound of each exchange.
    std::chrono::milliseconds depois;
    std::chrono::milliseconds limite;
    QString fim;
  } casos[] = {
      {"the server forgot its jobs", [] { ASSERT_TRUE(FServidor->Esquecer()); }, 5s, 10s,
       QStringLiteral("; o servidor de impressão não tem mais o trabalho %1")},
      {"the server no longer answers", [] { FServidor->Parar(); }, 300ms, 2s,
       QStringLiteral("; Tempo esgotado no servidor de impressão ao consultar o trabalho [TestRaw] (2000 ms): o "
                      "documento pode ainda ser impresso, até que o servidor de impressão confirme o cancelamento "
                      "do trabalho %1")},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    const int anterior = VelEnviarTrabalhoRaw(QStringLiteral("TestRaw"), "antes", QStringLiteral("antes"));
    PrivateCupsRelay relay(FServidor->Socket(), ipp_op_t(0), nullptr);
    relay.PerderResposta(IPP_OP_CLOSE_JOB, caso.depois);
    ASSERT_TRUE(relay.Pronto());
    std::thread aoPerder([&] {
      const QDeadlineTimer prazo(10000);
      while (relay.Perdidas() < 1 && !prazo.hasExpired())
        std::this_thread::sleep_for(10ms);
      caso.aoPerder();
    });
    const TFim fim = cronometrar(
        *FServidor,
        [&] { VelEnviarTrabalhoRaw(QStringLiteral("TestRaw"), "perdida", QStringLiteral("p"), caso.limite); },
        caso.limite + 5s, relay.Socket());
    aoPerder.join();
    FServidor->Continuar();
    EXPECT_EQ(relay.Perdidas(), 1);
    EXPECT_EQ(fim.Mensagem, QStringLiteral("Trabalho recusado pela impressora [TestRaw]: conexão encerrada antes da "
                                           "resposta do servidor de impressão") +
                                caso.fim.arg(anterior + 1))
        << fim.Mensagem.toStdString();
  }
}

// The link drops the answer to the job's close, and the job, which its
// printer had begun to print, is cancelled meanwhile: the agent asks the
// server, and the print fails as one that may have printed, never as one
// that will not print.
TEST_F(VelPrintServerTest, AJobCancelledAfterItBeganPrintingMayHavePrinted) {
  const int anterior = VelEnviarTrabalhoRaw(QStringLiteral("TestRaw"), "antes", QStringLiteral("antes"));
  PrivateCupsRelay relay(FServidor->Socket(), ipp_op_t(0), nullptr);
  relay.PerderResposta(IPP_OP_CLOSE_JOB, 1500ms);
  ASSERT_TRUE(relay.Pronto());
  const int id = anterior + 1;
  std::thread cancelamento([&] {
    const QDeadlineTimer prazo(10000);
    while (relay.Perdidas() < 1 && !prazo.hasExpired())
      std::this_thread::sleep_for(10ms);
    FServidor->EstadoDoTrabalho(id, QStringLiteral("processing"));
    FServidor->CancelarTrabalho(id);
  });
  const TFim fim = cronometrar(
      *FServidor, [] { VelEnviarTrabalhoRaw(QStringLiteral("Lenta"), "cancelado", QStringLiteral("c"), 5s); }, 5s,
      relay.Socket());
  cancelamento.join();
  EXPECT_EQ(fim.Mensagem,
            QStringLiteral("Trabalho recusado pela impressora [Lenta]: conexão encerrada antes da resposta do "
                           "servidor de impressão: o servidor de impressão cancelou o trabalho %1 depois de começar "
                           "a imprimi-lo: o documento pode ter sido impresso")
                .arg(id))
      << fim.Mensagem.toStdString();
  EXPECT_EQ(FServidor->EstadoDoTrabalho(id), QStringLiteral("canceled"));
}

// The link drops the job's close on its way: the agent asks the server,
// which shows the job still open, and the print fails with the step's
// refusal; the job is cancelled and prints nothing.
TEST_F(VelPrintServerTest, ACloseTheServerNeverHadIsARefusalAndItsJobIsCancelled) {
  const QStringList antes = FServidor->Trabalhos();
  const int anterior = VelEnviarTrabalhoRaw(QStringLiteral("TestRaw"), "antes", QStringLiteral("antes"));
  PrivateCupsRelay relay(FServidor->Socket(), ipp_op_t(0), nullptr);
  relay.PerderPedido(IPP_OP_CLOSE_JOB);
  ASSERT_TRUE(relay.Pronto());
  const TFim fim = cronometrar(
      *FServidor, [] { VelEnviarTrabalhoRaw(QStringLiteral("TestRaw"), "nunca", QStringLiteral("nunca"), Limite); },
      Limite, relay.Socket());
  EXPECT_EQ(relay.Perdidas(), 1);
  EXPECT_TRUE(fim.Mensagem.startsWith(u"Trabalho recusado pela impressora [TestRaw]: "_qs))
      << fim.Mensagem.toStdString();
  EXPECT_EQ(FServidor->EstadoDoTrabalho(anterior + 1, QStringLiteral("canceled")), QStringLiteral("canceled"));
  EXPECT_EQ(FServidor->TrabalhosNovos(antes, 1), QStringList{QStringLiteral("job-%1.prn").arg(anterior)});
}

// The answer that would tell what identifies a new job is lost: the job,
// which nothing could later show to be the agent's, is given no document,
// so it prints nothing, and the print fails.
TEST_F(VelPrintServerTest, AJobWhoseIdentityCannotBeReadIsGivenNoDocument) {
  const QStringList antes = FServidor->Trabalhos();
  const int anterior = VelEnviarTrabalhoRaw(QStringLiteral("TestRaw"), "antes", QStringLiteral("antes"));
  PrivateCupsRelay relay(FServidor->Socket(), ipp_op_t(0), nullptr);
  relay.PerderResposta(IPP_OP_GET_JOB_ATTRIBUTES, 100ms);
  ASSERT_TRUE(relay.Pronto());
  const TFim fim = cronometrar(
      *FServidor, [] { VelEnviarTrabalhoRaw(QStringLiteral("TestRaw"), "sem", QStringLiteral("sem"), Limite); }, Limite,
      relay.Socket());
  EXPECT_TRUE(fim.Mensagem.startsWith(u"Trabalho recusado pela impressora [TestRaw]: "_qs))
      << fim.Mensagem.toStdString();
  const int id = anterior + 1;
  EXPECT_EQ(FServidor->EstadoDoTrabalho(id), QStringLiteral("pending-held"));
  EXPECT_EQ(FServidor->AtributoDoTrabalho(id, "number-of-documents"), QStringLiteral("0"));
  FServidor->CancelarTrabalho(id);
  EXPECT_EQ(FServidor->TrabalhosNovos(antes, 1), QStringList{QStringLiteral("job-%1.prn").arg(anterior)});
}

// A job of the test's own, created open (it holds no document), and what
// identifies it on the server.
struct TTrabalhoAberto {
  int Id = 0;
  QByteArray Uuid;
  int Criacao = 0;
  QByteArray Nome;
  QByteArray Usuario;
};

TTrabalhoAberto criarTrabalhoAberto(const QString& AFila, const QByteArray& ANome) {
  const QByteArray uri = "ipp://localhost/printers/" + AFila.toUtf8();
  const QByteArray recurso = "/printers/" + AFila.toUtf8();
  ipp_t* pedido = ippNewRequest(IPP_OP_CREATE_JOB);
  ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
  ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, ANome.constData());
  ipp_t* resposta = cupsDoRequest(CUPS_HTTP_DEFAULT, pedido, recurso.constData());
  TTrabalhoAberto job;
  job.Id = ippGetInteger(ippFindAttribute(resposta, "job-id", IPP_TAG_INTEGER), 0);
  ippDelete(resposta);
  pedido = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
  ippAddInteger(pedido, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job.Id);
  resposta = cupsDoRequest(CUPS_HTTP_DEFAULT, pedido, recurso.constData());
  job.Uuid = ippGetString(ippFindAttribute(resposta, "job-uuid", IPP_TAG_URI), 0, nullptr);
  job.Criacao = ippGetInteger(ippFindAttribute(resposta, "time-at-creation", IPP_TAG_INTEGER), 0);
  job.Nome = ippGetString(ippFindAttribute(resposta, "job-name", IPP_TAG_NAME), 0, nullptr);
  job.Usuario = ippGetString(ippFindAttribute(resposta, "job-originating-user-name", IPP_TAG_NAME), 0, nullptr);
  ippDelete(resposta);
  EXPECT_GT(job.Id, 0);
  EXPECT_TRUE(job.Uuid.startsWith("urn:uuid:")) << job.Uuid.toStdString();
  return job;
}

// Gives job AJob of queue AFila its document, so that it prints and ends.
void terminarTrabalho(const QString& AFila, int AJob) {
  const QByteArray uri = "ipp://localhost/printers/" + AFila.toUtf8();
  ipp_t* pedido = ippNewRequest(IPP_OP_SEND_DOCUMENT);
  ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
  ippAddInteger(pedido, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", AJob);
  ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, CUPS_FORMAT_RAW);
  ippAddBoolean(pedido, IPP_TAG_OPERATION, "last-document", 1);
  const QByteArray recurso = "/printers/" + AFila.toUtf8();
  QTemporaryDir pasta;
  const QString documento = pasta.filePath(QStringLiteral("d"));
  WriteFileBytes(documento, "fim");
  ippDelete(cupsDoFileRequest(CUPS_HTTP_DEFAULT, pedido, recurso.constData(), documento.toUtf8().constData()));
}

// A line of the kept cancels' file for job AJob of queue AFila on the suite's
// server, with the identity given (none: a line of the form kept before
// jobs had one).
QByteArray linhaGuardada(const QString& AServidor, const QString& AFila, int AJob,
                         const std::optional<TTrabalhoAberto>& AIdentidade) {
  QByteArray linha = QByteArray::number(AJob) + '\t' + AServidor.toUtf8() + '\t' + QByteArray::number(ippPort()) +
                     '\t' + QByteArray::number(static_cast<int>(cupsEncryption())) + '\t' + cupsUser() + '\t' +
                     "ipp://localhost/printers/" + AFila.toUtf8() + "\t/printers/" + AFila.toUtf8() + '\t' +
                     AFila.toUtf8();
  if (AIdentidade)
    linha += '\t' + AIdentidade->Uuid.toPercentEncoding() + '\t' + QByteArray::number(AIdentidade->Criacao) + '\t' +
             AIdentidade->Nome.toPercentEncoding() + '\t' + AIdentidade->Usuario.toPercentEncoding();
  return linha + '\n';
}

// What the cancels told the log while ARotina ran.
QStringList avisosDe(const std::function<void()>& ARotina) {
  auto avisos = std::make_shared<std::pair<std::mutex, QStringList>>();
  VelDefinirAvisoCancelamentos([avisos](const QString& ATexto) {
    const std::lock_guard trava(avisos->first);
    avisos->second.append(ATexto);
  });
  ARotina();
  VelDefinirAvisoCancelamentos(nullptr);
  const std::lock_guard trava(avisos->first);
  return avisos->second;
}

// Kept cancels of jobs whose numbers now belong to other jobs (the server
// forgot the agent's ones): the job whose uuid differs is left alone and
// the line says the server no longer has the agent's job; a line kept
// without an identity cannot show that its job is the agent's, and leaves
// it alone too. A kept cancel of a job that is the agent's cancels it, and
// the start waits for it with no bound of its own (no overflow of its
// deadline).
TEST_F(VelPrintServerTest, AKeptCancelCancelsOnlyAJobTheServerShowsIsTheAgents) {
  // The longest wait the clock can count from its start: from now, past its
  // end.
  constexpr auto SemLimite = std::chrono::duration_cast<std::chrono::milliseconds>(TVelRelogioParada::duration::max());
  const TTrabalhoAberto outro = criarTrabalhoAberto(QStringLiteral("TestRaw"), "Contrato de aluguel");
  const TTrabalhoAberto semIdentidade = criarTrabalhoAberto(QStringLiteral("TestRaw"), "Etiqueta");
  const TTrabalhoAberto nosso = criarTrabalhoAberto(QStringLiteral("TestRaw"), "Etiqueta");
  TTrabalhoAberto esquecido = outro;
  esquecido.Uuid = "urn:uuid:00000000-0000-3000-8000-000000000000";
  const QTemporaryDir pasta;
  const QString arquivo = pasta.filePath(QString::fromLatin1(ArquivoCancelamentosPendentes));
  WriteFileBytes(arquivo, linhaGuardada(FServidor->Socket(), QStringLiteral("TestRaw"), outro.Id, esquecido) +
                              linhaGuardada(FServidor->Socket(), QStringLiteral("TestRaw"), semIdentidade.Id,
                                            std::nullopt) +
                              linhaGuardada(FServidor->Socket(), QStringLiteral("TestRaw"), nosso.Id, nosso));
  const QStringList avisos =
      avisosDe([&] { VelRetomarCancelamentos(arquivo, SemLimite); });
  EXPECT_FALSE(QFileInfo::exists(arquivo));
  EXPECT_EQ(avisos.filter(QStringLiteral(" trabalho %1 ").arg(outro.Id)),
            QStringList{QStringLiteral("O servidor de impressão não tem mais o trabalho %1 da impressora [TestRaw]: "
                                       "o documento não será impresso por esse trabalho; o trabalho que tiver hoje "
                                       "esse número não é deste programa e fica como está")
                            .arg(outro.Id)});
  EXPECT_EQ(avisos.filter(QStringLiteral(" trabalho %1 ").arg(semIdentidade.Id)),
            QStringList{QStringLiteral("Cancelamento do trabalho %1 da impressora [TestRaw] não enviado: guardado sem "
                                       "a identidade do trabalho, o servidor de impressão não pode mostrar que o "
                                       "trabalho com esse número é o deste programa, e ele fica como está; o "
                                       "documento pode ainda ser impresso")
                            .arg(semIdentidade.Id)});
  EXPECT_EQ(FServidor->EstadoDoTrabalho(outro.Id), QStringLiteral("pending-held"));
  EXPECT_EQ(FServidor->EstadoDoTrabalho(semIdentidade.Id), QStringLiteral("pending-held"));
  EXPECT_EQ(FServidor->EstadoDoTrabalho(nosso.Id), QStringLiteral("canceled"));
  FServidor->CancelarTrabalho(outro.Id);
  FServidor->CancelarTrabalho(semIdentidade.Id);
}

// A cancel the server refuses ends with its line, not tried again for the
// whole run: the start's wait for it ends with it.
TEST_F(VelPrintServerTest, ACancelTheServerRefusesEndsWithItsLine) {
  const TTrabalhoAberto job = criarTrabalhoAberto(QStringLiteral("SemCancelar"), "Etiqueta");
  const QTemporaryDir pasta;
  const QString arquivo = pasta.filePath(QString::fromLatin1(ArquivoCancelamentosPendentes));
  WriteFileBytes(arquivo, linhaGuardada(FServidor->Socket(), QStringLiteral("SemCancelar"), job.Id, job));
  const auto inicio = std::chrono::steady_clock::now();
  const QStringList avisos = avisosDe([&] { VelRetomarCancelamentos(arquivo, 5s); });
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 3s);
  EXPECT_FALSE(QFileInfo::exists(arquivo));
  const QStringList linhas = avisos.filter(QStringLiteral(" trabalho %1 ").arg(job.Id));
  ASSERT_EQ(linhas.size(), 1) << avisos.join(u'\n').toStdString() << FServidor->Log().toStdString();
  EXPECT_TRUE(linhas.first().startsWith(
      QStringLiteral("O servidor de impressão recusou o cancelamento do trabalho %1 da impressora [SemCancelar]: ")
          .arg(job.Id)))
      << linhas.first().toStdString();
  EXPECT_TRUE(linhas.first().endsWith(u"; o documento pode ainda ser impresso"_qs));
  EXPECT_EQ(FServidor->EstadoDoTrabalho(job.Id), QStringLiteral("pending-held"));
  terminarTrabalho(QStringLiteral("SemCancelar"), job.Id);
  EXPECT_EQ(FServidor->EstadoDoTrabalho(job.Id, QStringLiteral("completed")), QStringLiteral("completed"));
}

// A print whose document is on its way as over a slow link when the step
// gives up, to a queue whose server refuses the cancel: the entry ends with
// the refusal and closes the connection it watched, which is reset, so the
// document still on its way never reaches the server.
TEST_F(VelPrintServerTest, AnEntryThatEndsClosesTheConnectionsItWatched) {
  PrivateCupsRelay relay(FServidor->Socket(), ipp_op_t(0), nullptr, IPP_OP_SEND_DOCUMENT, 3000ms);
  ASSERT_TRUE(relay.Pronto());
  const QStringList avisos = avisosDe([&] {
    const TFim fim = cronometrar(
        *FServidor,
        [] { VelEnviarTrabalhoRaw(QStringLiteral("SemCancelar"), "atrasado", QStringLiteral("atrasado"), Limite); },
        Limite, relay.Socket());
    EXPECT_TRUE(fim.Mensagem.contains(u"o documento pode ainda ser impresso"_qs)) << fim.Mensagem.toStdString();
    const QDeadlineTimer prazo(10000);
    while (relay.Entregues() + relay.Descartados() < 1 && !prazo.hasExpired())
      std::this_thread::sleep_for(20ms);
  });
  EXPECT_EQ(relay.Descartados(), 1);
  EXPECT_EQ(relay.Entregues(), 0);
  EXPECT_EQ(avisos.filter(u"recusou o cancelamento"_qs).size(), 1) << avisos.join(u'\n').toStdString();
  for (const QString& linha : avisos.filter(u"recusou o cancelamento"_qs)) {
    const int id = linha.section(u' ', 9, 9).toInt();
    EXPECT_EQ(FServidor->AtributoDoTrabalho(id, "number-of-documents"), QStringLiteral("0"));
    terminarTrabalho(QStringLiteral("SemCancelar"), id);
    EXPECT_EQ(FServidor->EstadoDoTrabalho(id, QStringLiteral("completed")), QStringLiteral("completed"));
  }
}

// A cancel that the server answered is not done until the server shows the
// job ended: a job its printer is still printing ends cancelled once the
// printer is done, and what the printer took may have printed, which the
// line says (never that it will not print).
TEST_F(VelPrintServerTest, ACancelIsDoneOnlyOnceTheServerShowsTheJobEnded) {
  const QStringList antes = FServidor->Trabalhos();
  const int id = VelEnviarTrabalhoRaw(QStringLiteral("Lenta"), "imprimindo", QStringLiteral("Etiqueta"));
  ASSERT_EQ(FServidor->EstadoDoTrabalho(id, QStringLiteral("processing")), QStringLiteral("processing"));
  TTrabalhoAberto job;
  job.Uuid = FServidor->AtributoDoTrabalho(id, "job-uuid").toUtf8();
  const QTemporaryDir pasta;
  const QString arquivo = pasta.filePath(QString::fromLatin1(ArquivoCancelamentosPendentes));
  WriteFileBytes(arquivo, linhaGuardada(FServidor->Socket(), QStringLiteral("Lenta"), id, job));
  const QStringList avisos = avisosDe([&] { VelRetomarCancelamentos(arquivo, 10s); });
  EXPECT_FALSE(QFileInfo::exists(arquivo));
  EXPECT_EQ(avisos.filter(QStringLiteral(" trabalho %1 ").arg(id)),
            QStringList{QStringLiteral("O servidor de impressão cancelou o trabalho %1 da impressora [Lenta] depois "
                                       "de começar a imprimi-lo: o documento pode ter sido impresso")
                            .arg(id)});
  EXPECT_EQ(FServidor->EstadoDoTrabalho(id), QStringLiteral("canceled"));
}

// A kept cancel whose server refuses connections does not hold the start:
// it goes on in the background and stays in the file.
TEST_F(VelPrintServerTest, AStartDoesNotWaitForAServerThatRefusesConnections) {
  const QTemporaryDir pasta;
  const QString arquivo = pasta.filePath(QString::fromLatin1(ArquivoCancelamentosPendentes));
  TTrabalhoAberto job;
  job.Uuid = "urn:uuid:00000000-0000-3000-8000-000000000001";
  const QByteArray linha =
      linhaGuardada(pasta.filePath(QStringLiteral("sem-servidor.sock")), QStringLiteral("TestRaw"), 7, job);
  WriteFileBytes(arquivo, linha);
  const auto inicio = std::chrono::steady_clock::now();
  VelRetomarCancelamentos(arquivo, 10s);
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 2s);
  EXPECT_EQ(ReadFileBytes(arquivo), linha);
}

// In a process of its own, as a user who cannot read the file AArquivo of
// kept cancels: the start says so, and the stop leaves the file as it is.
// 0, or 1 with what failed on stderr.
int aFileOfKeptCancelsThatCannotBeReadIsLeftAsItIs(const QString& AArquivo) {
  constexpr uid_t Unprivileged = 65534;
  if (::setresuid(Unprivileged, Unprivileged, Unprivileged) != 0) {
    std::fprintf(stderr, "the user could not be set\n");
    return 1;
  }
  const QString inicio = MessageOf([&] { VelRetomarCancelamentos(AArquivo, 1s); });
  const QStringList fim = VelGuardarCancelamentos(AArquivo, TVelRelogioParada::now());
  std::string falha;
  const QString naoLido = QStringLiteral("Não foi possível ler o arquivo %1: ").arg(AArquivo);
  if (!inicio.startsWith(naoLido))
    falha = "start: " + inicio.toStdString();
  else if (fim.size() != 1 || !fim.first().startsWith(naoLido))
    falha = "stop: " + fim.join(u'|').toStdString();
  else if (!QFileInfo::exists(AArquivo))
    falha = "file removed";
  std::fprintf(stderr, "%s\n", falha.c_str());
  return falha.empty() ? 0 : 1;
}

TEST_F(VelPrintServerTest, AFileOfKeptCancelsThatCannotBeReadIsLeftAsItIs) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "a file the agent cannot read is made as root";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const QString pasta = qEnvironmentVariable("VELORIM_TESTE_PASTA_ILEGIVEL");
  std::optional<QTemporaryDir> propria;
  if (pasta.isEmpty()) {
    // Where the other user can reach it.
    propria.emplace(QStringLiteral("/tmp/velorim-ilegivel-XXXXXX"));
    QFile::setPermissions(propria->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                               QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
    qputenv("VELORIM_TESTE_PASTA_ILEGIVEL", propria->path().toUtf8());
  }
  const QString arquivo =
      (pasta.isEmpty() ? propria->path() : pasta) + u'/' + QString::fromLatin1(ArquivoCancelamentosPendentes);
  const QByteArray bytes = linhaGuardada(FServidor->Socket(), QStringLiteral("TestRaw"), 7, std::nullopt);
  if (pasta.isEmpty()) {
    WriteFileBytes(arquivo, bytes);
    QFile::setPermissions(arquivo, QFile::ReadOwner | QFile::WriteOwner);
  }
  EXPECT_EXIT(
      {
        TearDownTestSuite();
        std::_Exit(aFileOfKeptCancelsThatCannotBeReadIsLeftAsItIs(arquivo));
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFileBytes(arquivo), bytes);
  qunsetenv("VELORIM_TESTE_PASTA_ILEGIVEL");
}

} // namespace
