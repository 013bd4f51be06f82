// The program: one copy per desktop session, the request service, one
// window, the message loop.
#include "uPrincipal.h"

#include "VelBase.h"
#include "VelParada.h"
#include "VelSingleInstance.h"
#include "VelUtilCompatibilidade.h"
#include "fisConversaoNFe.h"
#include "uServico.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <curl/curl.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <mutex>
#include <unistd.h>

namespace {

constexpr quint16 PortaPadrao = 80;
constexpr char NomeMutex[] = "ZO.DUROVU";
// The latest a stop ends the process, from its start, whatever still runs:
// the stop's own deadlines end it earlier (PrazoTrabalhoParada,
// FolgaRespostasParada, EsperaFinalParada), so this only guards against
// something they do not reach. Its line has up to VelEsperaLinhaFimForcado
// more: the process is gone a minute after the stop began.
constexpr std::chrono::seconds FimForcadoParada{59};
// The exit status of a process whose display was lost (the display library
// asked for 1).
constexpr int SaidaTelaPerdida = 1;
// How long a copy started while another stops waits for it to end: the
// other has ended a minute after its stop began (FimForcadoParada and its
// line's wait), and the copy started after that.
constexpr std::chrono::seconds EsperaCopiaParando = FimForcadoParada + VelEsperaLinhaFimForcado;
// Blocks from this size on (a request's body, its texts, its print job)
// come straight from the system and go back to it once freed. By default
// the C library raises that size to the largest block freed so far, after
// which such blocks stay in the heap: one request's peak would then stay
// on as the heap the next request grows from.
constexpr int BlocoDoSistema = 1024 * 1024;
// The most arenas the C library's allocator keeps. By default a thread that
// finds the arenas busy makes one of its own, up to eight a core; each
// reserves 64 MiB of address space for as long as the process lives and
// keeps what its threads freed, so that a burst of connection threads would
// leave gigabytes of address space behind, enough to keep a listener from
// starting under an address-space limit.
constexpr int ArenasDoAlocador = 2;
// How often the pages the arenas hold free go back to the system: what a
// burst of requests freed does not stay resident.
constexpr std::chrono::seconds DevolucaoDeMemoria{5};
// What the display library says before it ends the process when the
// connection to the display breaks.
constexpr char TelaPerdidaQt[] = "The X11 connection broke";

void erro(const QString& Texto) {
  std::fprintf(stderr, "velorim-printer: %s\n", Texto.toLocal8Bit().constData());
}

// The port from "--port N" (or "--port=N"), else $VELORIM_PRINTER_PORT, else
// 80. False, with a message on stderr, for a value that is not a port.
bool lerPorta(int argc, char** argv, quint16& Porta) {
  QString texto = qEnvironmentVariable("VELORIM_PRINTER_PORT");
  for (int i = 1; i < argc; ++i) {
    const QString argumento = QString::fromLocal8Bit(argv[i]);
    if (argumento == QLatin1String("--port")) {
      if (i + 1 >= argc) {
        erro(QStringLiteral("falta o número da porta depois de --port"));
        return false;
      }
      texto = QString::fromLocal8Bit(argv[++i]);
    } else if (argumento.startsWith(QLatin1String("--port="))) {
      texto = argumento.mid(7);
    }
  }
  if (texto.isEmpty()) {
    Porta = PortaPadrao;
    return true;
  }
  bool ok = false;
  const uint valor = texto.toUInt(&ok);
  if (!ok || valor < 1 || valor > 65535) {
    erro(QStringLiteral("porta inválida: %1").arg(texto));
    return false;
  }
  Porta = static_cast<quint16>(valor);
  return true;
}

// Ends the process FimForcadoParada after the stop began, should it still
// run then, with a line in the daily log when the log takes it. Without a
// thread for it the stop's own deadlines still hold.
void limitarParada() {
  VelLimitarParada(FimForcadoParada, [] {
    GravarLogDiario(QStringLiteral("Programa encerrado à força: o encerramento passou de %1 "
                                   "segundos")
                        .arg(FimForcadoParada.count()));
  });
}

// The program's one-copy lock, which a stop lets go for a copy started
// meanwhile (TVelSingleInstance::BeginStop).
TVelSingleInstance* instanciaDoPrograma = nullptr;

void liberarInstancia() {
  if (instanciaDoPrograma)
    instanciaDoPrograma->BeginStop();
}

// The signal watcher reaches the service and the window through these,
// which main clears before it destroys them.
std::mutex alvoDoSinalLock;
TVelServicoImpressao* servicoDoSinal = nullptr;
TFDPrincipal* janelaDoSinal = nullptr;

// What a signal starts at once, on the thread that watches for it: the
// listener takes no more connections and the process's end is bounded,
// even while the GUI thread waits (on the print server); the rest of the
// stop is the window's, once its thread is free.
void pararAoSinal() {
  std::lock_guard<std::mutex> guard(alvoDoSinalLock);
  if (!servicoDoSinal)
    return;
  servicoDoSinal->PararDeAceitar();
  limitarParada();
  liberarInstancia();
  QMetaObject::invokeMethod(
      janelaDoSinal, [janela = janelaDoSinal] { janela->Encerrar(); }, Qt::QueuedConnection);
}

// Watches for the stop signals on a thread of its own; without one, on the
// GUI thread.
void encerrarAoSinal(int SinalLido, TVelServicoImpressao& Servico, TFDPrincipal& Janela) {
  {
    std::lock_guard<std::mutex> guard(alvoDoSinalLock);
    servicoDoSinal = &Servico;
    janelaDoSinal = &Janela;
  }
  if (!VelVigiarSinalEmThread(SinalLido, [] { pararAoSinal(); }))
    VelVigiarSinalNoLaco(SinalLido, [] { pararAoSinal(); }, &Janela);
}

// The service and the window are about to go: a signal from now on finds
// nothing to stop.
void esquecerAlvoDoSinal() {
  std::lock_guard<std::mutex> guard(alvoDoSinalLock);
  servicoDoSinal = nullptr;
  janelaDoSinal = nullptr;
}

// The lost display's stop reaches the service and the window through these
// (GUI thread only); set while the message loop may run.
TVelServicoImpressao* servicoDaTela = nullptr;
TFDPrincipal* janelaDaTela = nullptr;
// main has left its message loop: the process ends as main says.
std::atomic<bool> fimDoLaco{false};

// The display is lost and the display library is ending the process (or
// a library ends it without a word, TFimPelaBiblioteca), on the GUI thread,
// beneath the message loop: main's objects still exist but the loop never
// runs again. The stop runs here to its end, as a signal's
// would, without touching the display: the documents answered print (off
// screen, as always) or are named, the requests in progress are answered;
// the cancels of failed prints still pending are kept for the next start;
// then the process ends with SaidaTelaPerdida. Imprimir as
// TVelServicoImpressao::PararSemLaco; Linha is the log's line of the end.
void pararSemTela(bool Imprimir, const QString& Linha) {
  static bool parando = false;
  if (parando || fimDoLaco || !servicoDaTela || !QCoreApplication::instance() ||
      QThread::currentThread() != QCoreApplication::instance()->thread())
    return;
  parando = true;
  janelaDaTela->TelaPerdida();
  servicoDaTela->Log().GravarLogSemFalha(Linha);
  servicoDaTela->PararDeAceitar();
  liberarInstancia();
  servicoDaTela->PararSemLaco(Imprimir);
  servicoDaTela->GuardarCancelamentos();
  servicoDaTela->Parar(EsperaFinalParada);
  std::_Exit(SaidaTelaPerdida);
}

QtMessageHandler mensagensAntes = nullptr;

// Qt's messages go where they went; the one that announces the end of the
// display's connection begins the stop before the library ends the process.
void aoMensagemQt(QtMsgType Tipo, const QMessageLogContext& Contexto, const QString& Texto) {
  if (mensagensAntes)
    mensagensAntes(Tipo, Contexto, Texto);
  else
    std::fprintf(stderr, "%s\n", Texto.toLocal8Bit().constData());
  if (Texto.startsWith(QLatin1String(TelaPerdidaQt)))
    pararSemTela(true, QStringLiteral("Conexão com a tela perdida: o programa encerra"));
}

// Stops the program when its GUI thread calls exit from the message loop:
// a library that ends the process without saying why (the display library
// with its warnings silenced, or one whose end this program does not know)
// stops it too. The documents waiting are named, not printed: the library
// that ends the process may have left what printing goes through half torn
// down; the requests in progress are answered.
//
// It is a thread_local object of the GUI thread, made once the service and
// the window exist, and not a function registered with atexit: exit
// destroys the calling thread's thread_local objects first, before any
// object of static storage is destroyed and before any atexit function
// runs (the order the C++ standard gives std::exit, and glibc's). An atexit
// function runs only after every static object made after its
// registration has been destroyed, a function's static or a library's
// global made on first use by a connection thread (the label ports in use,
// Qt's globals) among them, while the connection threads still dispatch
// and use them: the process then crashed. From here the stop runs with
// everything the process set up still there, and ends the process itself
// (_Exit), so nothing is destroyed beneath the connection threads. Once
// main has left its message loop it does nothing.
struct TFimPelaBiblioteca {
  TFimPelaBiblioteca() = default;
  TFimPelaBiblioteca(const TFimPelaBiblioteca&) = delete;
  TFimPelaBiblioteca& operator=(const TFimPelaBiblioteca&) = delete;
  ~TFimPelaBiblioteca() {
    pararSemTela(false,
                 QStringLiteral("Fim do processo pedido por uma biblioteca: o programa encerra"));
  }
};

} // namespace

int main(int argc, char** argv) {
  ::mallopt(M_MMAP_THRESHOLD, BlocoDoSistema);
  ::mallopt(M_ARENA_MAX, ArenasDoAlocador);
  // The download clients share the library's global state: set up once,
  // before any thread exists.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);  // past a file-size limit a write fails, the agent goes on
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");

  TVelSingleInstance instancia(QString::fromLatin1(NomeMutex));
  if (instancia.AlreadyExists())
    return 0;
  // A copy that was stopping let the lock go: this one serves once that
  // one has ended.
  instancia.WaitForStoppingCopy(EsperaCopiaParando);
  instanciaDoPrograma = &instancia;

  quint16 porta = PortaPadrao;
  if (!lerPorta(argc, argv, porta))
    return 2;

  // The stop signals are caught from the start; one that arrives while the
  // window is being made waits in the pipe until it is watched.
  const int sinalLido = VelCaptarSinaisParada(PrazoTrabalhoParada);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("VelorimPrinter - Integrações"));
  TakeStartupFormatSettings();
  // The invoice layer knows the NF-e event codes from here on.
  RegistrarConversorEventoNFe();

  // The service binds its port and the window reads the settings; requests
  // are served only once the window shows them.
  std::unique_ptr<TVelServicoImpressao> servico;
  std::unique_ptr<TFDPrincipal> janela;
  try {
    servico = std::make_unique<TVelServicoImpressao>(porta);
    janela = std::make_unique<TFDPrincipal>(*servico);
    servico->Iniciar();
  } catch (const Exception& error) {
    erro(error.Message());
    try {
      GravarLogDiario(error.Message());
    } catch (const Exception&) {
      // stderr has the message already.
    }
    return 1;
  }
  // The window closed is the program's stop, which quits the message loop
  // once it has ended.
  QApplication::setQuitOnLastWindowClosed(false);
  QObject::connect(servico.get(), &TVelServicoImpressao::ParadaIniciada, [] {
    limitarParada();
    liberarInstancia();
  });
  QObject::connect(servico.get(), &TVelServicoImpressao::ParadaConcluida,
                   [] { QCoreApplication::quit(); });
  if (sinalLido >= 0)
    encerrarAoSinal(sinalLido, *servico, *janela);
  QTimer devolverMemoria;
  QObject::connect(&devolverMemoria, &QTimer::timeout, [] { ::malloc_trim(0); });
  devolverMemoria.start(DevolucaoDeMemoria);
  servicoDaTela = servico.get();
  janelaDaTela = janela.get();
  mensagensAntes = qInstallMessageHandler(aoMensagemQt);
  thread_local TFimPelaBiblioteca fimPelaBiblioteca;
  janela->show();
  const int resultado = QApplication::exec();
  fimDoLaco = true;
  esquecerAlvoDoSinal();
  servico->GuardarCancelamentos();

  // What the stop's deadlines left running is cut: a handler that does not
  // end in time is left behind.
  if (!servico->Parar(EsperaFinalParada)) {
    std::fflush(nullptr);
    std::_Exit(resultado);
  }
  curl_global_cleanup();
  return resultado;
}
