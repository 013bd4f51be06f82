// The main window of the agent: its settings, log pane and test buttons, the
// HTTP listener it owns, and the dispatcher that hands each print request to
// the routine of its document.
#pragma once

#include "VelUtilCompatibilidade.h"
#include "VelUtilDateTime.h"
#include "uConfiguracao.h"

#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class TEuComboEdit;
class TEuEdit;
class TEuLabel;
class TVelHttpServer;
struct TVelHttpRequest;
struct TVelHttpResponse;

// A program file version: major, minor, release, build.
struct TVersaoArquivo {
  quint16 Major = 0;
  quint16 Minor = 0;
  quint16 Release = 0;
  quint16 Build = 0;
};

// The version this program was built as.
TVersaoArquivo LerVersaoPrograma();

// "major.minor.release.build" in decimal.
QString FormatarVersao(const TVersaoArquivo& Versao);

// The daily log file for the moment Agora with the locale Settings: the
// program's folder + "Log/" + year + "/" + short month name + "/Log" + short
// date text (with "/" made "_") + ".txt".
QString ArquivoLogDiario(TDateTime Agora, const TFormatSettings& Settings);

// Writes Msg to the daily log file of now, creating its folders. Raises
// Exception when the file cannot be written; a folder that cannot be made
// drops Msg.
void GravarLogDiario(const QString& Msg);

// The longest request field, URL or downloaded text written whole to the
// daily log, in characters (64 Ki).
inline constexpr qsizetype MaxTextoLog = 64 * 1024;

// Texto as the daily log takes it: whole up to MaxTextoLog characters;
// longer, its first MaxTextoLog characters (never half a character)
// followed by " [cortado: N caracteres no total]".
QString TextoParaLog(const QString& Texto);

// The print routines the dispatcher hands requests to, one per action of
// the request contract; each is called on the request's connection thread
// with the request's fields. A routine that is not set ends its request
// after the request's log lines.
struct TRotinasImpressao {
  using TUmTexto = std::function<void(const QString&)>;
  using TDoisTextos = std::function<void(const QString&, const QString&)>;
  using TTresTextos = std::function<void(const QString&, const QString&, const QString&)>;

  // XML, SistemaVersao, Usuario, Tipo, QtdImpressao.
  std::function<void(const QString&, const QString&, const QString&, const QString&,
                     const QString&)>
      ImprimirNFCe;
  TDoisTextos OSComprovante;    // DadosPrincipais, DadosAcessorios
  TDoisTextos OSTermoGarantia;  // DadosPrincipais, DadosServicos
  TUmTexto OSEtiquetaArgox;     // DadosPrincipais
  TUmTexto ImprimirEtiquetaArgoxEan13;                 // Link
  TUmTexto ImprimirEtiquetaArgoxEan13_Modelo2;         // Link
  TUmTexto ImprimirEtiquetaElginL42DTSemCodigoBarras;  // Link
  TUmTexto ImprimirEtiquetaElginL42DTComQRCodeLVT;     // Link
  TUmTexto ImprimirEtiquetaDinamica;                   // the data URL
  TTresTextos VendaOrcamento;   // DadosRecebidos, DadosProdutos, DadosNegociacao
  TTresTextos Carne;            // DadosRecebidos, DadosProdutos, DadosReceber
  // DadosRecebidos, DadosProdutos, Condicional.
  std::function<void(const QString&, const QString&, bool)> EspelhoFaturamento;
  TUmTexto ImprimirRecibo;      // DadosPrincipais
};

// The main window. It binds its listener's port while it is built (a port
// that cannot be bound raises Exception and no window is made), reads the
// settings, runs the caller's preparation (which sets the print routines),
// and only then serves requests, so that no request sees the window half
// made.
class TFDPrincipal : public QWidget {
  Q_OBJECT
public:
  // The window with its listener on Port (0: a free port the system picks).
  // Preparar, when set, runs once the settings are read and before the
  // first request is served.
  explicit TFDPrincipal(quint16 Port, const std::function<void(TFDPrincipal&)>& Preparar = {},
                        QWidget* AParent = nullptr);
  ~TFDPrincipal() override;

  // Settings folder and file name.
  QString Caminho;
  QString NomeArquivo;
  // An invoice request is printing its copies: requests are dropped.
  std::atomic<bool> ImpressaoEmAndamento{false};

  QLabel* Label1 = nullptr;
  TEuLabel* EuLabel2 = nullptr;
  QPlainTextEdit* log = nullptr;
  TEuComboEdit* edtImpressoraDefinida = nullptr;
  TEuComboEdit* edtCaminhoLogotipo = nullptr;
  TEuEdit* edtMargemDireita = nullptr;
  TEuEdit* edtMargemEsquerda = nullptr;
  TEuComboEdit* edtCaminhoUsbImpressoraEtiqueta = nullptr;
  QPushButton* btnImprimir = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* btnOv = nullptr;
  QPushButton* btnCarnet = nullptr;
  QPushButton* btnOsEtiquetaArgox = nullptr;
  QPushButton* btnEtiquetaArgoxEan13 = nullptr;
  QPushButton* btnEspelhoFaturamento = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button3 = nullptr;
  QPushButton* btnImpEtiqElginL42DT = nullptr;
  QPushButton* Button4 = nullptr;
  QPushButton* btnEtiquetaDinamica = nullptr;
  std::unique_ptr<TVelHttpServer> svs;
  QMenu* pp = nullptr;
  QAction* Mostrarlog1 = nullptr;
  QAction* Imprimirteste1 = nullptr;
  QAction* Mostrarbotes1 = nullptr;
  // Restarts the listener every second while no client is connected.
  QTimer* Timer1 = nullptr;
  // The print timers of the pending business document (10 ms, one shot).
  QTimer* timOS = nullptr;
  QTimer* timVenda = nullptr;

  // The port the listener serves.
  quint16 Porta() const;

  // The five settings as the edits hold them; may be called from any thread.
  TConfiguracao Configuracao() const;

  // Sets the print routines of the dispatcher; may be called at any time.
  void SetRotinasImpressao(const TRotinasImpressao& Rotinas);
  // The print routines the dispatcher calls now, so that a caller can set
  // some of them and keep the others.
  TRotinasImpressao RotinasImpressao() const;

  // Writes the settings file from the five edits. Raises Exception.
  void GravaDados();
  // Reads the settings file, when there is one, into the five edits.
  void CarregaDados();

  // GravarLogDiario.
  void GravarLog(const QString& Msg);
  // GravarLog, and Msg at the end of the log pane while the pane is shown;
  // from any thread, never raises.
  void msglog(const QString& Msg) noexcept;
  // Shows the log pane.
  void Mostrarlog1Click();

  // Listener events, on the listener's threads.
  void svsConnect();
  void svsDisconnect();
  void svsDoneWithPostStream(const TVelHttpRequest& ARequestInfo);
  // A request whose body is over the listener's limit was refused (413):
  // one line in the log. TamanhoDeclarado is its Content-Length, -1 when
  // it declared none.
  void svsBodyTooLarge(qint64 TamanhoDeclarado);
  void svsCommandGet(const TVelHttpRequest& ARequestInfo, TVelHttpResponse& AResponseInfo);
  // The reconnect timer's event.
  void Timer1Timer();

  // The buttons of the settings edits.
  void edtImpressoraDefinidaButtonClick();
  void edtCaminhoLogotipoButtonClick();
  void edtCaminhoUsbImpressoraEtiquetaButtonClick();

protected:
  void resizeEvent(QResizeEvent* Event) override;

private:
  void criarComponentes();
  void FormCreate();
  TConfiguracao lerEdits() const;
  void edtConfiguracaoChange();
  void despachar(const TVelHttpRequest& ARequestInfo);
  void armarTimer1(bool Armar);

  mutable std::mutex FConfiguracaoLock;
  TConfiguracao FConfiguracao;
  mutable std::mutex FRotinasLock;
  TRotinasImpressao FRotinas;
  // Whether the reconnect timer should run: set with the timer's queued
  // start or stop, so that a restart never follows a connection that opened
  // after the timer was armed.
  std::mutex FTimer1Lock;
  std::atomic<bool> FTimer1Armado{false};
  // The printer the printer choice selected last; the user's default
  // destination until the first choice.
  QString FImpressoraSelecionada;
};
