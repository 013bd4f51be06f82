#include "uServico.h"

#include "EuDialogs.h"
#include "EuLogFile.h"
#include "EuRadioDlg.h"
#include "VelBase.h"
#include "VelHttpServer.h"
#include "VelMemoryBudget.h"
#include "VelParada.h"
#include "VelPrintServer.h"
#include "VelUtilFilesIO.h"
#include "uDocumentosOS.h"
#include "uDocumentosVenda.h"
#include "uDownload.h"
#include "uEtiquetas.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <thread>
#include <vector>

namespace {

// One row of the request contract: the document type, the log lines written
// after "TipoImpressao: ", the fields that must not be empty, and the print
// routine the request ends in.
struct TLinhaLog {
  const char16_t* Texto;
  const char* Campo;
};

using S = TVelServicoImpressao&;
using Q = const TVelHttpRequest&;

struct TDocumento {
  const char* TipoImpressao;
  std::vector<TLinhaLog> Log;
  std::vector<const char*> Obrigatorios;
  void (*Acao)(S s, Q q);
};

QString campo(Q q, const char* Nome) {
  return q.Field(QString::fromLatin1(Nome));
}

// The lines that name the request the calling thread serves, while its
// print routine runs (despachar); Enfileirar gives them to its document.
thread_local const QString* identificacaoDoPedido = nullptr;

class TIdentificacaoPedido {
public:
  explicit TIdentificacaoPedido(const QString& Linhas) { identificacaoDoPedido = &Linhas; }
  ~TIdentificacaoPedido() { identificacaoDoPedido = nullptr; }
  TIdentificacaoPedido(const TIdentificacaoPedido&) = delete;
  TIdentificacaoPedido& operator=(const TIdentificacaoPedido&) = delete;
};

const std::vector<TDocumento>& documentos() {
  static const std::vector<TDocumento> tabela = {
      {"OSComprovante",
       {{u"DadosPrincipais:", "DadosPrincipais"}, {u"DadosAcessórios:", "DadosAcessorios"}},
       {"DadosPrincipais", "DadosAcessorios"},
       [](S s, Q q) { s.OSComprovante(campo(q, "DadosPrincipais"), campo(q, "DadosAcessorios")); }},
      {"OSTermoGarantia",
       {{u"DadosPrincipais:", "DadosPrincipais"}, {u"Dados serviços:", "DadosServicos"}},
       {"DadosPrincipais"},
       [](S s, Q q) { s.OSTermoGarantia(campo(q, "DadosPrincipais"), campo(q, "DadosServicos")); }},
      {"OSEtiquetaArgox",
       {{u"DadosPrincipais:", "DadosPrincipais"}},
       {"DadosPrincipais"},
       [](S s, Q q) { s.OSEtiquetaArgox(campo(q, "DadosPrincipais")); }},
      {"EtiquetaArgoxEan13",
       {{u"LINK ARGOX 13:", "Link"}},
       {"Link"},
       [](S s, Q q) { s.ImprimirEtiquetaArgoxEan13(campo(q, "Link")); }},
      {"EtiquetaArgoxEan13_Modelo2",
       {{u"LINK ARGOX 13:", "Link"}},
       {"Link"},
       [](S s, Q q) { s.ImprimirEtiquetaArgoxEan13_Modelo2(campo(q, "Link")); }},
      {"EtiquetaElginL42DTSemCodigoBarras",
       {{u"LINK Elgin L42 DT:", "Link"}},
       {"Link"},
       [](S s, Q q) { s.ImprimirEtiquetaElginL42DTSemCodigoBarras(campo(q, "Link")); }},
      {"EtiquetaElginL42DTComQRCodeLVT",
       {{u"LINK Elgin L42 DT QRCode LVT", "Link"}},
       {"Link"},
       [](S s, Q q) { s.ImprimirEtiquetaElginL42DTComQRCodeLVT(campo(q, "Link")); }},
      {"EtiquetaDinamica",
       {{u"LINK etiqueta dinamica", "Link"}},
       {"Link"},
       [](S s, Q q) {
         // Appended as they stand, without percent-encoding.
         s.ImprimirEtiquetaDinamica(campo(q, "Link") + QStringLiteral("&pcugenerico=") +
                                    campo(q, "pcugenerico") +
                                    QStringLiteral("&TipoImpressao=EtiquetaDinamica"));
       }},
      {"VendaOrcamento",
       {{u"DadosRecebidos:", "DadosRecebidos"}},
       {"DadosRecebidos", "DadosProdutos"},
       [](S s, Q q) {
         s.VendaOrcamento(campo(q, "DadosRecebidos"), campo(q, "DadosProdutos"),
                          campo(q, "DadosNegociacao"));
       }},
      {"VendaCarnePagamento",
       {{u"DadosPrincipais:", "DadosPrincipais"}},
       {"DadosRecebidos", "DadosProdutos", "DadosReceber"},
       [](S s, Q q) {
         s.Carne(campo(q, "DadosRecebidos"), campo(q, "DadosProdutos"), campo(q, "DadosReceber"));
       }},
      {"EspelhoFaturamento",
       {{u"DadosPrincipais:", "DadosPrincipais"}},
       {"DadosRecebidos", "DadosProdutos"},
       [](S s, Q q) {
         s.EspelhoFaturamento(campo(q, "DadosRecebidos"), campo(q, "DadosProdutos"), false);
       }},
      {"Condicional",
       {{u"DadosPrincipais:", "DadosPrincipais"}},
       {"DadosRecebidos", "DadosProdutos"},
       [](S s, Q q) {
         s.EspelhoFaturamento(campo(q, "DadosRecebidos"), campo(q, "DadosProdutos"), true);
       }},
      {"Recibo40",
       {{u"DadosPrincipais:", "DadosPrincipais"}},
       {"DadosPrincipais"},
       [](S s, Q q) { s.ImprimirRecibo(campo(q, "DadosPrincipais")); }},
  };
  return tabela;
}

} // namespace

// ---------------------------------------------------------------------------
// Daily log

QString ArquivoLogDiario(TDateTime Agora, const TFormatSettings& Settings) {
  int ano, mes, dia, hora, minuto, segundo, milissegundo;
  DecodeDateTime(Agora, ano, mes, dia, hora, minuto, segundo, milissegundo);
  const QString pasta = ProgramFolder() + QStringLiteral("Log/") + QString::number(ano) + u'/' +
                        Settings.ShortMonthNames.value(mes - 1);
  QString data = FormatDateTime(Settings.ShortDateFormat, Agora, Settings);
  data.replace(u'/', u'_');
  return pasta + QStringLiteral("/Log") + data + QStringLiteral(".txt");
}

void GravarLogDiario(const QString& Msg) {
  const QString arquivo = ArquivoLogDiario(Now(), FormatSettings());
  if (!QDir().mkpath(QFileInfo(arquivo).path()))
    return;
  // A request's lines count against its share of the log, which cuts the
  // sender's texts that follow (TextoParaLog).
  TVelMemoryScope::LogWritten(TEuLogFile::ClassWrite(arquivo, Msg));
}

void TVelLogDiario::GravarLog(const QString& Msg) {
  GravarLogDiario(Msg);
}

void TVelLogDiario::msglog(const QString& Msg) noexcept {
  try {
    GravarLog(Msg);
  } catch (...) {
    // The pane still shows the line; the file simply misses it.
  }
  emit MensagemPainel(Msg);
}

// ---------------------------------------------------------------------------
// Operator

bool TVelOperador::Escolher(const QString& Titulo, const QStringList& Opcoes, int& Escolha) {
  return TEuRadioDlg::ClassExecute(Titulo, Opcoes, Escolha);
}

void TVelOperador::Informar(const QString& Msg) {
  ShowInfoMessage(Msg);
}

void TVelOperador::MostrarErro(const QString& Msg) {
  ShowErrorMessage(Msg);
}

// ---------------------------------------------------------------------------
// Creation

TVelServicoImpressao::TVelServicoImpressao(quint16 Port, QObject* AParent) : QObject(AParent) {
  FNFCe = std::make_unique<TVelImpressaoNFCe>(FConfiguracoes, FLog, FOperador,
                                              ImpressaoEmAndamento);
  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  timOS = new QTimer(this);
  timOS->setInterval(10);
  timOS->setSingleShot(true);
  connect(timOS, &QTimer::timeout, this, [this] { timOSTimer(); });
  timVenda = new QTimer(this);
  timVenda->setInterval(10);
  timVenda->setSingleShot(true);
  connect(timVenda, &QTimer::timeout, this, [this] { timVendaTimer(); });

  // The port is bound first, so that a port in use ends the start-up;
  // requests wait in the listen queue until the settings are read.
  svs = std::make_unique<TVelHttpServer>(Port);
  svs->OnConnect = [this] { svsConnect(); };
  svs->OnDisconnect = [this] { svsDisconnect(); };
  svs->OnDoneWithPostStream = [this](const TVelHttpRequest& Q) { svsDoneWithPostStream(Q); };
  svs->OnBodyTooLarge = [this](qint64 Declarado) { svsBodyTooLarge(Declarado); };
  svs->OnOverBudget = [this](const QString& Motivo) { svsOverBudget(Motivo); };
  svs->OnBodyTimeout = [this](std::chrono::seconds Prazo) { svsBodyTimeout(Prazo); };
  svs->OnCommandGet = [this](const TVelHttpRequest& Q, TVelHttpResponse& A) {
    svsCommandGet(Q, A);
  };
  svs->OnStatus = [this](const QString& Texto) { svsStatus(Texto); };
  svs->Listen();
  ImpressaoEmAndamento = false;
}

TVelServicoImpressao::~TVelServicoImpressao() {
  // Every handler ends before the parts of the service it reaches go away.
  svs->Stop();
}

void TVelServicoImpressao::Iniciar() {
  retomarCancelamentos();
  svs->Start();
}

namespace {

// How long the start waits for the cancels the last run kept.
constexpr std::chrono::seconds EsperaCancelamentosInicio{10};

QString arquivoCancelamentos() {
  return ProgramFolder() + QString::fromLatin1(ArquivoCancelamentosPendentes);
}

void gravarLogCancelamentos(const QString& Msg) {
  try {
    GravarLogDiario(Msg);
  } catch (...) {
    // A line the log cannot take is dropped.
  }
}

} // namespace

void TVelServicoImpressao::retomarCancelamentos() {
  VelDefinirAvisoCancelamentos(gravarLogCancelamentos);
  try {
    VelRetomarCancelamentos(arquivoCancelamentos(), EsperaCancelamentosInicio);
  } catch (const Exception& error) {
    FLog.GravarLogSemFalha(TextoParaLog(error.Message()));
  }
}

void TVelServicoImpressao::GuardarCancelamentos() {
  const auto agora = TVelRelogioParada::now();
  const auto prazo = std::min(agora, VelPrazoParada()) + FatiaCancelamentosParada;
  try {
    for (const QString& linha : VelGuardarCancelamentos(arquivoCancelamentos(), prazo))
      FLog.GravarLogSemFalha(linha);
  } catch (const Exception& error) {
    FLog.GravarLogSemFalha(TextoParaLog(error.Message()));
  }
}

void TVelServicoImpressao::IniciarParada(std::chrono::milliseconds PrazoTrabalho,
                                         std::chrono::milliseconds FolgaRespostas) {
  if (FParada)
    return;
  VelIniciarParada(std::chrono::steady_clock::now() + PrazoTrabalho);
  FFimParada = VelPrazoParada() + FolgaRespostas;
  {
    std::lock_guard<std::mutex> guard(FTimer1Lock);
    FTimer1Armado = false;
  }
  Timer1->stop();
  PararDeAceitar();
  FParada = new QTimer(this);
  FParada->setInterval(100);
  connect(FParada, &QTimer::timeout, this, [this] { acompanharParada(); });
  FParada->start();
  emit ParadaIniciada();
}

void TVelServicoImpressao::PararDeAceitar() {
  try {
    svs->Encerrar();
  } catch (const std::exception&) {
    // No memory to let the connections end one by one: the stop's end
    // closes them all (Parar).
  }
}

void TVelServicoImpressao::acompanharParada() {
  // A preview or error box of the document being printed runs its own event
  // loop: its print is left to end first.
  if (FImprimindoDocumento || !passoParada())
    return;
  FParada->stop();
  emit ParadaConcluida();
}

bool TVelServicoImpressao::passoParada() {
  // Tried again at each step: a listener that could not stop taking
  // connections (no memory) or get the thread that ends it (none to be
  // had) may yet, so that an idle stop ends at once.
  PararDeAceitar();
  if (VelParadaVencida()) {
    // A request whose body still arrives would only be cut at the end: it
    // is answered now.
    const int respondidos =
        svs->AnswerUnfinishedBodies(QString::fromUtf16(VelMensagemCorpoParada).toUtf8());
    for (int i = 0; i < respondidos; ++i)
      FLog.GravarLogSemFalha(QString::fromUtf16(VelRecusaPedido) +
                             QString::fromUtf16(VelMensagemCorpoParada));
    while (std::unique_ptr<TVelDocumento> documento = FFila.Retirar())
      naoImpresso(*documento);
  }
  const bool semTrabalho = svs->Encerrado() && FFila.Tamanho() == 0;
  return semTrabalho || std::chrono::steady_clock::now() >= FFimParada;
}

void TVelServicoImpressao::PararSemLaco(bool Imprimir, std::chrono::milliseconds PrazoTrabalho,
                                         std::chrono::milliseconds FolgaRespostas) {
  IniciarParada(PrazoTrabalho, FolgaRespostas);
  // Its ticks come from here now.
  FParada->stop();
  if (FImprimindoDocumento) {
    // The print beneath never goes on.
    if (FDocumentoImprimindo)
      naoImpresso(*FDocumentoImprimindo);
    FDocumentoImprimindo = nullptr;
    FImprimindoDocumento = false;
  }
  for (;;) {
    // Only the queued calls: the window's events would reach the display.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    if (!Imprimir)
      while (std::unique_ptr<TVelDocumento> documento = FFila.Retirar())
        naoImpresso(*documento);
    const bool imprimiu = FFila.Tamanho() > 0 && !VelParadaVencida();
    if (imprimiu)
      imprimirProximoDocumento();
    if (passoParada())
      break;
    if (!imprimiu)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  emit ParadaConcluida();
}

void TVelServicoImpressao::naoImpresso(const TVelDocumento& Documento, bool TalvezImpresso) {
  FLog.GravarLogSemFalha((TalvezImpresso ? QStringLiteral("Documento não impresso pelo programa, que o servidor de "
                                                          "impressão pode ainda imprimir: ")
                                         : QStringLiteral("Documento não impresso: ")) +
                         (Documento.Identificacao.isEmpty() ? QStringLiteral("TipoImpressao: ") +
                                                                  Documento.TipoImpressao
                                                            : Documento.Identificacao));
}

bool TVelServicoImpressao::Parar(std::chrono::milliseconds Deadline) {
  return svs->Stop(Deadline);
}

quint16 TVelServicoImpressao::Porta() const {
  return svs->Port();
}

bool TVelServicoImpressao::Ativo() const {
  return svs->Active();
}

bool TVelServicoImpressao::Timer1Ativo() const {
  return Timer1->isActive();
}

// ---------------------------------------------------------------------------
// Listener and reconnect timer

void TVelServicoImpressao::armarTimer1(bool Armar) {
  // A stopping listener is never restarted.
  if (VelParadaIniciada())
    Armar = false;
  std::lock_guard<std::mutex> guard(FTimer1Lock);
  FTimer1Armado = Armar;
  QMetaObject::invokeMethod(
      Timer1, [this, Armar] { Armar ? Timer1->start() : Timer1->stop(); }, Qt::QueuedConnection);
}

void TVelServicoImpressao::svsConnect() {
  FLog.msglog(QStringLiteral("Connectado..."));
  armarTimer1(false);
}

void TVelServicoImpressao::svsDisconnect() {
  FLog.msglog(QStringLiteral("Desconectado..."));
  armarTimer1(true);
}

void TVelServicoImpressao::svsDoneWithPostStream(const TVelHttpRequest&) {
  FLog.GravarLogSemFalha(QStringLiteral("Done post stream"));
}

void TVelServicoImpressao::svsBodyTooLarge(qint64 TamanhoDeclarado) {
  const QString limite = QString::number(VelHttpMaxBody);
  FLog.GravarLogSemFalha(
      QString::fromUtf16(VelRecusaPedido) +
      (TamanhoDeclarado >= 0
           ? QStringLiteral("corpo de %1 bytes acima do limite de %2 bytes")
                 .arg(QString::number(TamanhoDeclarado), limite)
           : QStringLiteral("corpo acima do limite de %1 bytes").arg(limite)));
}

void TVelServicoImpressao::svsOverBudget(const QString& Motivo) {
  FLog.GravarLogSemFalha(QString::fromUtf16(VelRecusaPedido) + Motivo);
}

void TVelServicoImpressao::svsBodyTimeout(std::chrono::seconds Prazo) {
  FLog.GravarLogSemFalha(
      QString::fromUtf16(VelRecusaPedido) +
      QStringLiteral("corpo incompleto %1 segundos após o cabeçalho; conexão encerrada")
          .arg(Prazo.count()));
}

void TVelServicoImpressao::svsStatus(const QString& AStatusText) {
  FLog.GravarLogSemFalha(QStringLiteral("Status: ") + AStatusText);
}

void TVelServicoImpressao::Timer1Timer() {
  if (!FTimer1Armado) {
    Timer1->stop();
    return;
  }
  FLog.msglog(QStringLiteral("Tentando reconectar..."));
  try {
    svs->Restart();
  } catch (...) {
    FLog.msglog(QStringLiteral("ERRO AO RECONECTAR"));
  }
}

// ---------------------------------------------------------------------------
// Dispatcher

void TVelServicoImpressao::svsCommandGet(const TVelHttpRequest& ARequestInfo,
                                         TVelHttpResponse& AResponseInfo) {
  // An error writing the first line leaves the handler: the listener answers
  // 500 with its text, so the sender learns that the log is failing. Every
  // later line the log cannot take is dropped and the request goes on: a
  // print never waits on the log.
  FLog.GravarLog(QStringLiteral("Recebendo comando..."));
  if (ImpressaoEmAndamento) {
    FLog.GravarLogSemFalha(QStringLiteral("Impressão em andamento... "));
    return;
  }
  // A connection thread owns no window, so there are no window messages of
  // its own to process here.
  // Errors from here on are discarded, after a line in the log when it has
  // room for one.
  QString erro;
  bool parada = false;
  bool semVaga = false;
  try {
    despachar(ARequestInfo);
  } catch (const EVelParada& error) {
    erro = error.Message();
    parada = true;
  } catch (const EVelFilaCheia& error) {
    erro = error.Message();
    semVaga = true;
  } catch (const Exception& error) {
    erro = error.Message();
  } catch (const std::exception& error) {
    erro = QString::fromUtf8(error.what());
  }
  if (erro.isEmpty())
    return;
  FLog.GravarLogSemFalha(TextoParaLog(erro));
  // Work the program's stop ended before it was done (it would have asked
  // the operator, or failed once the stop had no more time: its port's
  // write or its print cut short) did not print: the sender is told so, and
  // may send it again. So is a document refused while the queue is full.
  if (parada || semVaga || VelParadaVencida())
    AResponseInfo.Status = 503;
}

void TVelServicoImpressao::despachar(const TVelHttpRequest& Q) {
  if (Q.Method != "POST")
    return;
  FLog.GravarLogSemFalha(QStringLiteral("Recebendo comando (POST)"));

  const QString xml = Q.Field(QStringLiteral("XML"));
  if (!xml.isEmpty()) {
    if (ImpressaoEmAndamento)
      return;
    FLog.GravarLogSemFalha(QStringLiteral("XML..."));
    ImprimirNFCe(xml, Q.Field(QStringLiteral("SistemaVersao")), Q.Field(QStringLiteral("Usuario")),
                 Q.Field(QStringLiteral("Tipo")), Q.Field(QStringLiteral("QtdImpressao")));
    return;
  }

  const QString tipo = Q.Field(QStringLiteral("TipoImpressao"));
  const QString linhaTipo = QStringLiteral("TipoImpressao: ") + TextoParaLog(tipo);
  FLog.GravarLogSemFalha(linhaTipo);
  if (tipo.isEmpty())
    return;
  for (const TDocumento& documento : documentos()) {
    if (tipo != QLatin1String(documento.TipoImpressao))
      continue;
    // The same lines name a business document the program's stop leaves
    // unprinted (Enfileirar).
    QString identificacao = linhaTipo;
    for (const TLinhaLog& linha : documento.Log) {
      const QString texto = QString::fromUtf16(linha.Texto) + TextoParaLog(campo(Q, linha.Campo));
      FLog.GravarLogSemFalha(texto);
      identificacao += u'\n' + texto;
    }
    for (const char* obrigatorio : documento.Obrigatorios)
      if (campo(Q, obrigatorio).isEmpty())
        return;
    const TIdentificacaoPedido pedido(identificacao);
    documento.Acao(*this, Q);
    return;
  }
}

// ---------------------------------------------------------------------------
// Business documents

void TVelServicoImpressao::Enfileirar(std::unique_ptr<TVelDocumento> Documento) {
  if (!Documento)
    return;
  // Nothing is left to print it once the program's stop has no more time.
  if (VelParadaVencida())
    throw EVelParada();
  if (Documento->Identificacao.isEmpty() && identificacaoDoPedido)
    Documento->Identificacao = *identificacaoDoPedido;
  const QString tipo = Documento->TipoImpressao;
  FFila.Acrescentar(std::move(Documento));
  armarTimerDocumento(tipo);
}

void TVelServicoImpressao::armarTimerDocumento(const QString& TipoImpressao) {
  QTimer* timer = TipoImpressao.startsWith(QLatin1String("OS")) ? timOS : timVenda;
  // Queued even on the GUI thread: the timer is started by its own thread.
  QMetaObject::invokeMethod(timer, [timer] { timer->start(); }, Qt::QueuedConnection);
}

void TVelServicoImpressao::timOSTimer() {
  imprimirProximoDocumento();
}

void TVelServicoImpressao::timVendaTimer() {
  imprimirProximoDocumento();
}

void TVelServicoImpressao::imprimirProximoDocumento() {
  // A preview or an error box of the document being printed runs its own
  // event loop, in which the timers fire again: the next document waits
  // until this one is done.
  if (FImprimindoDocumento)
    return;
  std::unique_ptr<TVelDocumento> documento = FFila.Retirar();
  if (!documento)
    return;
  // Nothing prints once the program's stop has no more time.
  if (VelParadaVencida()) {
    naoImpresso(*documento);
    documento.reset();
    const QString proximo = FFila.TipoDoPrimeiro();
    if (!proximo.isEmpty())
      armarTimerDocumento(proximo);
    return;
  }
  FImprimindoDocumento = true;
  FDocumentoImprimindo = documento.get();
  QString erro;
  bool talvezImpresso = false;
  try {
    ImprimirDocumento(*documento, FConfiguracoes.Configuracao().ImpressoraPadrao);
  } catch (const EVelTalvezImpresso& error) {
    erro = error.Message();
    talvezImpresso = true;
  } catch (const Exception& error) {
    erro = error.Message();
  } catch (const std::exception& error) {
    erro = QString::fromUtf8(error.what());
  }
  if (!erro.isEmpty()) {
    FLog.GravarLogSemFalha(TextoParaLog(erro));
    // During the program's stop no box shows, and the document is named.
    if (VelParadaIniciada())
      naoImpresso(*documento, talvezImpresso);
    try {
      FOperador.MostrarErro(erro);
    } catch (...) {
      // No windows to show it in: the log holds the line.
    }
  }
  documento.reset();
  FDocumentoImprimindo = nullptr;
  FImprimindoDocumento = false;
  const QString proximo = FFila.TipoDoPrimeiro();
  if (!proximo.isEmpty())
    armarTimerDocumento(proximo);
}

// ---------------------------------------------------------------------------
// Print routines

void TVelServicoImpressao::OSEtiquetaArgox(const QString& DadosPrincipais) {
  ::OSEtiquetaArgox(DadosPrincipais, FConfiguracoes.Configuracao().CaminhoLPT);
}

void TVelServicoImpressao::ImprimirEtiquetaArgoxEan13(const QString& Link) {
  ::ImprimirEtiquetaArgoxEan13(Link, FConfiguracoes, FLog);
}

void TVelServicoImpressao::ImprimirEtiquetaArgoxEan13_Modelo2(const QString& Link) {
  ::ImprimirEtiquetaArgoxEan13_Modelo2(Link, FConfiguracoes, FLog);
}

void TVelServicoImpressao::ImprimirEtiquetaElginL42DTSemCodigoBarras(const QString& Link) {
  ::ImprimirEtiquetaElginL42DTSemCodigoBarras(Link, FConfiguracoes, FLog);
}

void TVelServicoImpressao::ImprimirEtiquetaElginL42DTComQRCodeLVT(const QString& Link) {
  ::ImprimirEtiquetaElginL42DTComQRCodeLVT(Link, FConfiguracoes, FLog);
}

void TVelServicoImpressao::ImprimirEtiquetaDinamica(const QString& Link) {
  ::ImprimirEtiquetaDinamica(Link, FConfiguracoes, FLog);
}

TVelContextoDocumento TVelServicoImpressao::ContextoDocumento() {
  TVelContextoDocumento contexto;
  contexto.CaminhoLogotipo = FConfiguracoes.Configuracao().CaminhoLogotipo;
  contexto.BaixarImagem = [this](const QString& CaminhoWeb, const QString& NomeArq) {
    return SalvarImagem(CaminhoWeb, NomeArq,
                        [this](const QString& Linha) { FLog.GravarLog(Linha); });
  };
  return contexto;
}

void TVelServicoImpressao::OSComprovante(const QString& DadosPrincipais,
                                         const QString& DadosAcessorios) {
  Enfileirar(PreencherOSComprovante(DadosPrincipais, DadosAcessorios, ContextoDocumento()));
}

void TVelServicoImpressao::OSTermoGarantia(const QString& DadosPrincipais,
                                           const QString& DadosServicos) {
  Enfileirar(PreencherOSTermoGarantia(DadosPrincipais, DadosServicos, ContextoDocumento()));
}

void TVelServicoImpressao::ImprimirNFCe(const QString& XML, const QString& SistemaVersao,
                                        const QString& Usuario, const QString& Tipo,
                                        const QString& QtdImpressao) {
  FNFCe->ImprimirNFCe(XML, SistemaVersao, Usuario, Tipo, QtdImpressao);
}

void TVelServicoImpressao::VendaOrcamento(const QString& DadosRecebidos, const QString& DadosProdutos,
                                          const QString& DadosNegociacao) {
  Enfileirar(::VendaOrcamento(ContextoDocumento(), DadosRecebidos, DadosProdutos, DadosNegociacao));
}

void TVelServicoImpressao::Carne(const QString& DadosRecebidos, const QString& DadosProdutos,
                                 const QString& DadosReceber) {
  Enfileirar(::Carne(ContextoDocumento(), DadosRecebidos, DadosProdutos, DadosReceber));
}

void TVelServicoImpressao::EspelhoFaturamento(const QString& DadosRecebidos,
                                              const QString& DadosProdutos, bool Condicional) {
  Enfileirar(::EspelhoFaturamento(ContextoDocumento(), DadosRecebidos, DadosProdutos, Condicional));
}

void TVelServicoImpressao::ImprimirRecibo(const QString& DadosPrincipais) {
  Enfileirar(::ImprimirRecibo(DadosPrincipais));
}
