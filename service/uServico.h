// The request service: the HTTP listener, its reconnect timer, the
// dispatcher that hands each print request to the routine of its document,
// and what those routines share (settings, daily log, operator). It is no
// widget: the window (uPrincipal.h) only shows it.
//
// TVelServicoImpressao holds the listener and its events, the reconnect
// timer, the dispatcher, the print routines, the queue of business
// documents and the flag of an invoice print in progress; TVelLogDiario
// writes the daily log (GravarLog) and offers its lines to the log pane
// (msglog); TVelOperador asks and tells the operator; the settings file
// (CarregaDados, GravaDados, Caminho, NomeArquivo) is TVelConfiguracaoArquivo's
// (uConfiguracao.h).
#pragma once

#include "VelUtilCompatibilidade.h"
#include "VelUtilDateTime.h"
#include "uConfiguracao.h"
#include "uDocumento.h"
#include "uInterfaces.h"
#include "uNFCe.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

class QTimer;
class TVelHttpServer;
struct TVelHttpRequest;
struct TVelHttpResponse;

// The program's stop (TVelServicoImpressao::IniciarParada): how long the
// work already accepted may run, how long the last answers then have, and
// how long the listener then waits for its handlers before the process
// ends regardless. Together under a minute: a stop ends within 60 seconds
// of its signal whatever the printers and the print server do.
inline constexpr std::chrono::seconds PrazoTrabalhoParada{50};
inline constexpr std::chrono::seconds FolgaRespostasParada{5};
inline constexpr std::chrono::seconds EsperaFinalParada{3};

// The daily log file for the moment Agora with the locale Settings: the
// program's folder + "Log/" + year + "/" + short month name + "/Log" + short
// date text (with "/" made "_") + ".txt".
QString ArquivoLogDiario(TDateTime Agora, const TFormatSettings& Settings);

// Writes Msg to the daily log file of now, creating its folders. Raises
// Exception when the file cannot be written; a folder that cannot be made
// drops Msg. On a thread that serves a request, the bytes written count
// against the request's share of the log (TVelMemoryScope::LogWritten).
void GravarLogDiario(const QString& Msg);

// The daily log of the service. The lines msglog writes are also offered to
// the log pane through MensagemPainel, emitted on the writer's thread.
class TVelLogDiario : public QObject, public IVelLogDiario {
  Q_OBJECT
public:
  using QObject::QObject;

  // GravarLogDiario.
  void GravarLog(const QString& Msg) override;
  // GravarLog, then MensagemPainel(Msg); an error writing the file is
  // dropped.
  void msglog(const QString& Msg) noexcept override;

signals:
  void MensagemPainel(const QString& Msg);
};

// The operator through the message helpers and the choice dialog, each run
// on the GUI thread.
class TVelOperador : public IVelOperador {
public:
  bool Escolher(const QString& Titulo, const QStringList& Opcoes, int& Escolha) override;
  void Informar(const QString& Msg) override;
  void MostrarErro(const QString& Msg) override;
};

// The service. Made on the GUI thread, which runs its reconnect timer; the
// listener's events and the print routines run on the connection threads.
//
// The print routines are virtual so that a test can stand in for them.
class TVelServicoImpressao : public QObject {
  Q_OBJECT
public:
  // Binds Port (0: a free port the system picks); the settings in force are
  // the design values until the window reads the file (CarregaDados).
  // Requests wait in the listen queue until Iniciar. Raises Exception when
  // the port cannot be bound.
  explicit TVelServicoImpressao(quint16 Port, QObject* AParent = nullptr);
  ~TVelServicoImpressao() override;

  // Serves the requests from now on. Raises Exception when the listener
  // cannot start.
  void Iniciar();
  // Begins the program's stop (the window closed, SIGTERM, SIGINT, SIGHUP,
  // SIGQUIT, the display lost), on the GUI thread: the listener takes no
  // more connections and the reconnect timer stops
  // (TVelHttpServer::Encerrar); the requests in progress run to their end
  // and are answered; the documents waiting, and those their fills still
  // hand over, print one after another; no dialog shows (VelMostrarModal;
  // errors go to the daily log). The work has until PrazoTrabalho from now
  // (VelIniciarParada): past it every wait gives up, a request still
  // running ends with status 503 and its line, so does one whose body is
  // still arriving (TVelHttpServer::AnswerUnfinishedBodies), a fill that
  // ends is refused, and each document still waiting, or whose print
  // failed during the stop, is named in the log ("Documento não impresso")
  // and dropped. Emits ParadaConcluida once nothing is left, or
  // FolgaRespostas after that deadline whatever is left, so that the
  // program can end. Later calls do nothing.
  // Emits ParadaIniciada first. The deadline of a stop begun before
  // (VelIniciarParada, at a signal) stays.
  void IniciarParada(std::chrono::milliseconds PrazoTrabalho = PrazoTrabalhoParada,
                     std::chrono::milliseconds FolgaRespostas = FolgaRespostasParada);
  // The whole stop on the calling thread, the GUI thread, for when its
  // message loop can run no more (the display is lost and the process is
  // ending beneath): IniciarParada, then what the loop would do until the
  // stop ends: the documents waiting print one after another, the calls the
  // connection threads queued for the GUI thread run (a dialog they ask for
  // finds the stop begun and is not shown), and the stop's watch runs. A
  // document whose print the loss interrupted (its preview open beneath)
  // is named in the log. Timers and window events are left alone. Without
  // Imprimir, for an end already under way whose libraries may be torn
  // down, nothing prints: every document waiting, or handed over meanwhile,
  // is named at once.
  void PararSemLaco(bool Imprimir = true,
                    std::chrono::milliseconds PrazoTrabalho = PrazoTrabalhoParada,
                    std::chrono::milliseconds FolgaRespostas = FolgaRespostasParada);
  // Stops the listener, waiting at most Deadline for the requests being
  // handled. False when some are still running: the process is about to end
  // and the service must then be left alone.
  bool Parar(std::chrono::milliseconds Deadline);

  // The stop's end of the print server's cancels, once the stop has begun:
  // the cancels of failed prints still pending have until
  // FatiaCancelamentosParada past the stop's deadline (and no longer than
  // that from now); those left are kept in the program's folder
  // (ArquivoCancelamentosPendentes), sent again at the next start, and
  // each is named in the log as a document that may still print.
  void GuardarCancelamentos();

  // The first step of the stop, which any thread may take: the listener
  // takes no more connections (TVelHttpServer::Encerrar). Later calls do
  // nothing.
  void PararDeAceitar();

  // The port the listener serves.
  quint16 Porta() const;
  // True while the listener serves.
  bool Ativo() const;
  // True while the reconnect timer runs.
  bool Timer1Ativo() const;

  // An invoice request is printing its copies: requests are dropped.
  std::atomic<bool> ImpressaoEmAndamento{false};

  TVelConfiguracaoArquivo& Configuracoes() { return FConfiguracoes; }
  TVelLogDiario& Log() { return FLog; }
  IVelOperador& Operador() { return FOperador; }
  // The invoice requests' components and their lock.
  TVelImpressaoNFCe& NFCe() { return *FNFCe; }

  // Listener events, on the listener's threads.
  void svsConnect();
  void svsDisconnect();
  void svsDoneWithPostStream(const TVelHttpRequest& ARequestInfo);
  // A request whose body is over the listener's limit was refused (413):
  // one line in the log. TamanhoDeclarado is its Content-Length, -1 when
  // it declared none.
  void svsBodyTooLarge(qint64 TamanhoDeclarado);
  // A request whose body would pass the memory budget of the bodies and
  // downloads was refused (503): one line in the log, "Pedido recusado: "
  // + Motivo (which bound it passed).
  void svsOverBudget(const QString& Motivo);
  // A connection was closed because its request's body had not come whole
  // Prazo after its head: one line in the log.
  void svsBodyTimeout(std::chrono::seconds Prazo);
  void svsStatus(const QString& AStatusText);
  void svsCommandGet(const TVelHttpRequest& ARequestInfo, TVelHttpResponse& AResponseInfo);
  // The reconnect timer's event, on the GUI thread.
  void Timer1Timer();

  // The print routines of the requests, on the request's connection thread.
  virtual void ImprimirNFCe(const QString& XML, const QString& SistemaVersao,
                            const QString& Usuario, const QString& Tipo,
                            const QString& QtdImpressao);
  virtual void OSComprovante(const QString& DadosPrincipais, const QString& DadosAcessorios);
  virtual void OSTermoGarantia(const QString& DadosPrincipais, const QString& DadosServicos);
  virtual void OSEtiquetaArgox(const QString& DadosPrincipais);
  virtual void ImprimirEtiquetaArgoxEan13(const QString& Link);
  virtual void ImprimirEtiquetaArgoxEan13_Modelo2(const QString& Link);
  virtual void ImprimirEtiquetaElginL42DTSemCodigoBarras(const QString& Link);
  virtual void ImprimirEtiquetaElginL42DTComQRCodeLVT(const QString& Link);
  // Link is the whole data URL, the request's fields appended.
  virtual void ImprimirEtiquetaDinamica(const QString& Link);
  virtual void VendaOrcamento(const QString& DadosRecebidos, const QString& DadosProdutos,
                              const QString& DadosNegociacao);
  virtual void Carne(const QString& DadosRecebidos, const QString& DadosProdutos,
                     const QString& DadosReceber);
  virtual void EspelhoFaturamento(const QString& DadosRecebidos, const QString& DadosProdutos,
                                  bool Condicional);
  virtual void ImprimirRecibo(const QString& DadosPrincipais);

  // Hands a finished business document to the GUI thread, which prints it
  // after the documents handed over before it. May be called from any
  // thread; the fills call it as their last step. Raises Exception when
  // MaxDocumentosAguardando documents are waiting already (see
  // TVelFilaDocumentos::Acrescentar): the document is dropped and the
  // request's error goes to the log.
  void Enfileirar(std::unique_ptr<TVelDocumento> Documento);
  // The print timers' events, on the GUI thread: each prints the first
  // document waiting, unless one is being printed (its preview or error box
  // open); the next one is started when that one is done.
  void timOSTimer();
  void timVendaTimer();
  // What the document fills read besides their JSON: the logo of the
  // settings in force and the QR picture download, whose file errors go to
  // the daily log.
  TVelContextoDocumento ContextoDocumento();
  // The number of business documents waiting to print.
  std::size_t DocumentosPendentes() const { return FFila.Tamanho(); }

signals:
  // IniciarParada began the program's stop.
  void ParadaIniciada();
  // The stop that IniciarParada began has ended: every request answered
  // and every document printed or named, or the time is up.
  void ParadaConcluida();

private:
  void despachar(const TVelHttpRequest& ARequestInfo);
  void armarTimer1(bool Armar);

  TVelLogDiario FLog;
  TVelOperador FOperador;
  TVelConfiguracaoArquivo FConfiguracoes;
  std::unique_ptr<TVelImpressaoNFCe> FNFCe;
  // Restarts the listener every second from the moment any connection
  // closes until the next one opens, whether or not other connections are
  // still open (svsDisconnect arms it, svsConnect disarms it); a restart
  // cuts none of them (TVelHttpServer::Restart).
  QTimer* Timer1 = nullptr;
  // Whether the reconnect timer should run: set with the timer's queued
  // start or stop, so that a restart never follows a connection that opened
  // after the timer was armed.
  std::mutex FTimer1Lock;
  std::atomic<bool> FTimer1Armado{false};
  std::unique_ptr<TVelHttpServer> svs;
  // The print timers of the service-order and of the sales documents: 10 ms,
  // single shot, started for each document handed over.
  QTimer* timOS = nullptr;
  QTimer* timVenda = nullptr;
  TVelFilaDocumentos FFila;
  // A document is printing (GUI thread only): the timers that fire in the
  // nested event loop of its preview or error box leave the queue alone.
  bool FImprimindoDocumento = false;
  void armarTimerDocumento(const QString& TipoImpressao);
  void imprimirProximoDocumento();
  // The stop's watch, on the GUI thread (IniciarParada).
  void acompanharParada();
  // One step of the watch; true once the stop has ended.
  bool passoParada();
  // The document being printed (GUI thread only), while FImprimindoDocumento.
  const TVelDocumento* FDocumentoImprimindo = nullptr;
  // TalvezImpresso: its print failed while the print server may have
  // taken it, which may still print it.
  void naoImpresso(const TVelDocumento& Documento, bool TalvezImpresso = false);
  // The start's send of the cancels the last run kept, before serving.
  void retomarCancelamentos();
  QTimer* FParada = nullptr;
  // When the stop ends whatever is left.
  std::chrono::steady_clock::time_point FFimParada;
};
