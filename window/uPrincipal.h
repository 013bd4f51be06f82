// The main window of the agent: it shows the service's settings in five
// edits, the log pane, the menu and the test buttons. The listener, the
// dispatcher and what the print routines share are the service's
// (uServico.h); the window only shows them and keeps its widgets to itself.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class IVelLogDiario;
class TEuComboEdit;
class TEuEdit;
class TEuLabel;
class TVelImpressaoDraft;
class TVelServicoImpressao;
struct TConfiguracao;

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

// The main window. Its widgets carry the names of the design as object
// names (edtMargemEsquerda, btnOv, Mostrarlog1, ...).
class TFDPrincipal : public QWidget {
  Q_OBJECT
public:
  // The window of Servico: reads the settings file into the settings in
  // force and shows them. An error reading it (the design values then stay
  // in force and the file is left alone until a setting changes) shows in
  // the error box and the daily log once the message loop runs. Servico
  // must outlive the window.
  explicit TFDPrincipal(TVelServicoImpressao& Servico, QWidget* AParent = nullptr);
  ~TFDPrincipal() override;

  // Shows the log pane and makes the window, frame included, 500 pixels
  // high.
  void Mostrarlog1Click();
  // Shows the hidden test buttons but the last three and makes the window,
  // frame included, 801 x 660 pixels. Choosing it again changes nothing.
  void Mostrarbotes1Click();
  // The cheque test of the menu item "Imprimir teste", in draft mode. An
  // error shows in the window's error box, the daily log and the log pane.
  void Imprimirteste1Click();

  // The test actions: each hands its built-in sample to the routine that
  // serves the request of its document, on the GUI thread. A business
  // document then prints through the service's queue, like a request's; the
  // quote and the two service-order documents show the QR picture that ships
  // with the program instead of downloading one, so that every action prints
  // without a network. A label job writes to the label path of the settings.
  // An error shows in the window's error box and goes to the daily log (not
  // to the log pane).
  void btnOvClick();
  void btnImprimirClick();
  void Button1Click();
  void btnCarnetClick();
  void Button2Click();
  void btnEspelhoFaturamentoClick();
  // Prints the service-order labels twice: the request's job, then the same
  // job again.
  void btnOsEtiquetaArgoxClick();
  void btnEtiquetaArgoxEan13Click();
  void btnImpEtiqElginL42DTClick();
  void Button4Click();
  // Lets the operator choose one of the element-described samples and
  // prints it; Cancel prints nothing.
  void btnEtiquetaDinamicaClick();
  // The draft-mode sales order with its built-in sample.
  void Button3Click();

  // Begins the program's stop (TVelServicoImpressao::IniciarParada): every
  // dialog open is closed, as if cancelled, and the window hides; the
  // program ends once the service's stop has ended. The close button and
  // the signals SIGTERM and SIGINT end the program this way.
  void Encerrar();

  // The display is lost: from now on the window never reaches it again
  // (Encerrar only begins the service's stop, the log pane shows nothing).
  void TelaPerdida() { FSemTela = true; }

  // The buttons of the settings edits.
  void edtImpressoraDefinidaButtonClick();
  void edtCaminhoLogotipoButtonClick();
  void edtCaminhoUsbImpressoraEtiquetaButtonClick();

protected:
  void resizeEvent(QResizeEvent* Event) override;
  // Encerrar.
  void closeEvent(QCloseEvent* Event) override;

private:
  // How an error of a window event is logged before its error box shows:
  // not at all (null), in the daily log only, or also in the log pane.
  using TRegistroErro = void (IVelLogDiario::*)(const QString&) noexcept;

  void criarComponentes();
  void FormCreate();
  // Label1 and the printer and logo edits are aligned to the top of the
  // window with margins of 15 pixels, as wide as the window; the label path
  // edit stretches with the window's width; the log pane stands at its
  // bottom.
  void posicionarControles();
  void mostrarConfiguracao(const TConfiguracao& Valores);
  TConfiguracao lerEdits() const;
  void edtConfiguracaoChange();
  QString portaEtiqueta() const;
  void mostrarNoPainel(const QString& Msg);
  // The text of the error Trabalho raises; none when it raises none.
  static std::optional<QString> erroDe(const std::function<void()>& Trabalho);
  // Logs Erro with Registrar, when given, and shows it in the error box.
  void mostrarErro(const QString& Erro, TRegistroErro Registrar);
  // Runs a window event; an error it raises is shown by mostrarErro.
  void evento(const std::function<void()>& Trabalho, TRegistroErro Registrar = nullptr);
  // evento for a test action: its error goes to the daily log, like a
  // request's.
  void acaoDeTeste(const std::function<void()>& Trabalho);

  TVelServicoImpressao& FServico;
  // The draft-mode prints and their cheque tables.
  std::unique_ptr<TVelImpressaoDraft> FDraft;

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
  QMenu* pp = nullptr;
  QAction* Mostrarlog1 = nullptr;
  QAction* Imprimirteste1 = nullptr;
  QAction* Mostrarbotes1 = nullptr;
  // The printer the printer choice selected last; the user's default
  // destination until the first choice.
  QString FImpressoraSelecionada;
  // TelaPerdida.
  bool FSemTela = false;
};
