/*
 * Builds the main window in code, loads the service's settings into it, writes them back as the
 * operator edits them, lays the controls out on each resize and runs the test actions that feed
 * built-in samples to the print routines. Creation runs criarComponentes, which makes every widget
 * and wires the signals, then FormCreate, which loads the settings, prepares FDraft and fills the
 * edits. Every event handler runs its work through evento, which turns an exception into text with
 * erroDe, logs it as asked and shows it through the service's operator. FSemTela stops any widget
 * from being touched once the display is gone.
 */
#include "uPrincipal.h"

#include "EuRadioDlg.h"
#include "EuStdCtrls.h"
#include "VelBase.h"
#include "VelPrintServer.h"
#include "VelUtilFilesIO.h"
#include "VelVersion.h"
#include "uAmostras.h"
#include "uConfiguracao.h"
#include "uDocumentosOS.h"
#include "uDocumentosVenda.h"
#include "uEtiquetas.h"
#include "uImpressaoDraft.h"
#include "uServico.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>

#include <initializer_list>
#include <optional>

namespace {

// Lines of the log pane kept; older ones scroll away.
constexpr int MaxLinhasLog = 5000;
// The log pane's height in pixels; posicionarControles keeps it at the bottom of the window.
constexpr int AlturaLog = 111;
// The margins of the controls aligned to the top of the window: Label1 and
// the printer and logo edits, one under the other, as wide as the window.
constexpr int MargemAlinhada = 15;
// The height of each of the five settings edits.
constexpr int AlturaEdit = 21;
// The label path edit keeps this distance to the window's right edge.
constexpr int DistanciaDireitaCaminhoEtiqueta = 331;
// The window's height, frame included, once the log pane shows.
constexpr int AlturaComLog = 500;
// The window's size, frame included, once the test buttons show.
constexpr int LarguraComBotoes = 801;
constexpr int AlturaComBotoes = 660;

// The information shown by the label path's button, one text per line.
const char16_t* const MensagemCaminhoEtiqueta[] = {
    u"O sistema gera três arquivos temporários na pasta C:\\",
    u"Etiqueta.txt ",
    u"Use_usb.bat ",
    u"Printlbl.bat ",
    u"Esses arquivos de configurações poderão ser removidos manualmente, pois o sistema "
    u"criará novos arquivos quando enviar uma nova impressão.",
};

} // namespace

// Missing parts stay 0 and parts past the fourth are ignored; toUShort gives 0 for a part that is
// not a number or exceeds 65535. For example "2.5.1" gives 2, 5, 1, 0.
TVersaoArquivo LerVersaoPrograma() {
  const QStringList partes = ProgramVersionText().split(u'.');
  quint16 numeros[4] = {0, 0, 0, 0};
  for (qsizetype i = 0; i < partes.size() && i < 4; ++i)
    numeros[i] = partes[i].toUShort();
  return {numeros[0], numeros[1], numeros[2], numeros[3]};
}

QString FormatarVersao(const TVersaoArquivo& Versao) {
  return QStringLiteral("%1.%2.%3.%4")
      .arg(Versao.Major)
      .arg(Versao.Minor)
      .arg(Versao.Release)
      .arg(Versao.Build);
}

// ---------------------------------------------------------------------------
// Creation

TFDPrincipal::TFDPrincipal(TVelServicoImpressao& Servico, QWidget* AParent)
    : QWidget(AParent), FServico(Servico),
      FDraft(std::make_unique<TVelImpressaoDraft>(Servico.Log(), Servico.Configuracoes())) {
  // The widgets must exist before FormCreate, because mostrarConfiguracao writes the loaded values
  // into the edits.
  criarComponentes();
  FormCreate();
}

// Defined here rather than in the header, where TVelImpressaoDraft is only declared, because
// unique_ptr needs the complete type to delete it.
TFDPrincipal::~TFDPrincipal() = default;

void TFDPrincipal::criarComponentes() {
  setWindowTitle(QStringLiteral("VelorimPrinter - Integrações de impressão"));
  setObjectName(QStringLiteral("FDPrincipal"));
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  // This is the design size; the window is then centred on the primary screen's available area.
  // Without a primary screen it stays where the window system puts it.
  resize(771, 530);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  Label1 = new QLabel(
      QStringLiteral("Software de integração de impressão com os aplicativos web da Velorim "
                     "Sistemas"),
      this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setWordWrap(true);
  // A right click on Label1 is the only way to open the menu pp (connected below).
  Label1->setContextMenuPolicy(Qt::CustomContextMenu);

  // The edits: where each stands and its caption.
  struct TEdicao {
    TEuEdit* Edit;
    const char* Nome;
    const char16_t* Caption;
    QRect Geometria;
  };
  edtImpressoraDefinida = new TEuComboEdit(this);
  // The printer is chosen only through the edit's button, never typed.
  edtImpressoraDefinida->SetReadOnly(true);
  edtImpressoraDefinida->SetAutoSelect(false);
  edtCaminhoLogotipo = new TEuComboEdit(this);
  edtMargemDireita = new TEuEdit(this);
  edtMargemEsquerda = new TEuEdit(this);
  edtCaminhoUsbImpressoraEtiqueta = new TEuComboEdit(this);
  // The margins accept whole numbers only.
  for (TEuEdit* margem : {edtMargemDireita, edtMargemEsquerda})
    margem->SetDataType(dtInteger);
  // The printer and logo edits are placed by their alignment
  // (posicionarControles).
  const TEdicao edicoes[] = {
      {edtImpressoraDefinida, "edtImpressoraDefinida", u"Impressora padrão NFC-e",
       {0, 0, 0, AlturaEdit}},
      {edtCaminhoLogotipo, "edtCaminhoLogotipo", u"Caminho LogoMarca da Empresa ",
       {0, 0, 0, AlturaEdit}},
      {edtMargemDireita, "edtMargemDireita", u"Margem direita", {135, 160, 100, AlturaEdit}},
      {edtMargemEsquerda, "edtMargemEsquerda", u"Margem esquerda", {15, 160, 100, AlturaEdit}},
      {edtCaminhoUsbImpressoraEtiqueta, "edtCaminhoUsbImpressoraEtiqueta",
       u"Caminho para LPT1 (\\\\nome_do_computador\\nome_do_mapeamento_impressora)",
       {15, 211, 425, AlturaEdit}},
  };
  // The first two edits get zero width here; posicionarControles gives them their real width and
  // position.
  for (const TEdicao& edicao : edicoes) {
    edicao.Edit->setObjectName(QLatin1String(edicao.Nome));
    edicao.Edit->SetLabelCaption(QString::fromUtf16(edicao.Caption));
    edicao.Edit->setGeometry(edicao.Geometria);
    edicao.Edit->SetLabelPos(poTopLeft);
  }
  edtImpressoraDefinida->OnButtonClick = [this](QObject*) { edtImpressoraDefinidaButtonClick(); };
  edtCaminhoLogotipo->OnButtonClick = [this](QObject*) { edtCaminhoLogotipoButtonClick(); };
  edtCaminhoUsbImpressoraEtiqueta->OnButtonClick = [this](QObject*) {
    edtCaminhoUsbImpressoraEtiquetaButtonClick();
  };

  // The hint stands under the label printer's path, within the window
  // whatever the width of the font that draws it.
  EuLabel2 = new TEuLabel(QStringLiteral("Somente se a impressora estiver conectada na porta USB"),
                          this);
  EuLabel2->setObjectName(QStringLiteral("EuLabel2"));
  QFont dica(QStringLiteral("MS Sans Serif"), 8);
  dica.setBold(true);
  EuLabel2->setFont(dica);
  EuLabel2->setStyleSheet(QStringLiteral("color: red"));
  EuLabel2->adjustSize();
  // The path edit sits at y 211 with height 21, so its bottom is 231 and the hint stands at y 234,
  // after adjustSize has fitted it to its text.
  EuLabel2->move(edtCaminhoUsbImpressoraEtiqueta->x(),
                 edtCaminhoUsbImpressoraEtiqueta->geometry().bottom() + 3);

  // Test buttons: name, caption, whether it shows at start and its action.
  struct TBotao {
    QPushButton** Campo;
    const char* Nome;
    const char16_t* Caption;
    bool Visivel;
    void (TFDPrincipal::*Acao)();
  };
  const TBotao botoes[] = {
      {&btnOv, "btnOv", u"Imprimir Orçamento de Venda", true, &TFDPrincipal::btnOvClick},
      {&Button3, "Button3", u"Imprimir Pedido Venda modo drafit", true,
       &TFDPrincipal::Button3Click},
      {&btnImprimir, "btnImprimir", u"Imprimir Comprovante OS", false,
       &TFDPrincipal::btnImprimirClick},
      {&Button1, "Button1", u"Imprimir Termo de Garantia", false, &TFDPrincipal::Button1Click},
      {&btnCarnet, "btnCarnet", u"Imprimir Carnê de Pagamento", false,
       &TFDPrincipal::btnCarnetClick},
      {&Button2, "Button2", u"Imprimir recibo", false, &TFDPrincipal::Button2Click},
      {&btnEspelhoFaturamento, "btnEspelhoFaturamento", u"Imprimir Espelho Faturamento", false,
       &TFDPrincipal::btnEspelhoFaturamentoClick},
      {&btnOsEtiquetaArgox, "btnOsEtiquetaArgox", u"Imprimir OS Etiqueta Argox", false,
       &TFDPrincipal::btnOsEtiquetaArgoxClick},
      {&btnEtiquetaArgoxEan13, "btnEtiquetaArgoxEan13", u"Imprimir Etiqueta Argox Ean13", false,
       &TFDPrincipal::btnEtiquetaArgoxEan13Click},
      {&btnImpEtiqElginL42DT, "btnImpEtiqElginL42DT",
       u"Imprimir Etiqueta Elgin L42 DT sem Código Barras", false,
       &TFDPrincipal::btnImpEtiqElginL42DTClick},
      {&Button4, "Button4", u"Imprimir Etiqueta Elgin L42 DT com QRCode LVT", false,
       &TFDPrincipal::Button4Click},
      {&btnEtiquetaDinamica, "btnEtiquetaDinamica", u"Imprimir Etiqueta Dinâmica", false,
       &TFDPrincipal::btnEtiquetaDinamicaClick},
  };
  int indice = 0;
  for (const TBotao& botao : botoes) {
    auto* button = new QPushButton(QString::fromUtf16(botao.Caption), this);
    button->setObjectName(QLatin1String(botao.Nome));
    // Three buttons per row, 250 pixels apart, with rows 40 pixels apart from y 260. Index 4 lands
    // in column 1, row 1, at (265, 300), and index 11 at (515, 380), so the twelve buttons fill
    // four rows.
    button->setGeometry(15 + (indice % 3) * 250, 260 + (indice / 3) * 40, 240, 32);
    button->setVisible(botao.Visivel);
    // The member pointer is captured by value, so each button calls its own action on this window.
    connect(button, &QPushButton::clicked, this, [this, Acao = botao.Acao] { (this->*Acao)(); });
    *botao.Campo = button;
    ++indice;
  }

  log = new QPlainTextEdit(this);
  log->setObjectName(QStringLiteral("log"));
  log->setReadOnly(true);
  log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  log->setMaximumBlockCount(MaxLinhasLog);
  // The pane stays hidden until Mostrarlog1Click; mostrarNoPainel drops lines while it is hidden
  // rather than buffering them.
  log->setVisible(false);

  pp = new QMenu(this);
  pp->setObjectName(QStringLiteral("pp"));
  Mostrarlog1 = pp->addAction(QStringLiteral("Mostrar log"));
  Mostrarlog1->setObjectName(QStringLiteral("Mostrarlog1"));
  Imprimirteste1 = pp->addAction(QStringLiteral("Imprimir teste"));
  Imprimirteste1->setObjectName(QStringLiteral("Imprimirteste1"));
  Mostrarbotes1 = pp->addAction(QStringLiteral("Mostrar botões"));
  Mostrarbotes1->setObjectName(QStringLiteral("Mostrarbotes1"));
  // The menu pops up at the click, mapped from Label1's coordinates to the screen's.
  connect(Label1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& Pos) { pp->popup(Label1->mapToGlobal(Pos)); });
  connect(Mostrarlog1, &QAction::triggered, this, [this] { Mostrarlog1Click(); });
  connect(Imprimirteste1, &QAction::triggered, this, [this] { Imprimirteste1Click(); });
  connect(Mostrarbotes1, &QAction::triggered, this, [this] { Mostrarbotes1Click(); });

  // Lines of the service's msglog, queued here from the connection threads.
  connect(&FServico.Log(), &TVelLogDiario::MensagemPainel, this,
          [this](const QString& Msg) { mostrarNoPainel(Msg); });
  // Gives the first layout before any resize event arrives. It needs every widget created above.
  posicionarControles();
}

void TFDPrincipal::FormCreate() {
  // A settings file that cannot be read leaves the design values in force
  // and the file as it is. Its error shows, like that of any window event,
  // once the window and the listener run: the box must not hold the start.
  // One that cannot be written again (a full disk) keeps its bytes and the
  // values read are in force: the start goes on, the daily log says why.
  const std::optional<QString> erroConfiguracao = erroDe([this] {
    try {
      FServico.Configuracoes().CarregaDados();
    } catch (const EConfiguracaoNaoGravada& erro) {
      FServico.Log().GravarLogSemFalha(TextoParaLog(erro.Message()));
    }
  });
  // Prepared after the settings load and before the window shows, so it is ready before any test
  // action or menu item can reach FDraft.
  FDraft->IniciarCDS();
  // Shows the loaded values, or the design values when the load failed.
  mostrarConfiguracao(FServico.Configuracoes().Configuracao());
  setWindowTitle(windowTitle() + QStringLiteral(" | Versão ") +
                 FormatarVersao(LerVersaoPrograma()));
  // The lambda holds its own copy of the text, so it can still run after FormCreate has returned.
  if (erroConfiguracao)
    QMetaObject::invokeMethod(
        this,
        [this, erro = *erroConfiguracao] { mostrarErro(erro, &IVelLogDiario::GravarLogSemFalha); },
        Qt::QueuedConnection);
}

// The service's stop begins first, even when there is no display. With FSemTela set, no widget or
// dialog is touched.
void TFDPrincipal::Encerrar() {
  FServico.IniciarParada();
  if (FSemTela)
    return;
  // A dialog that a print or a request waits on would hold the stop: each
  // is closed as if cancelled, and none shows from now on (VelMostrarModal).
  for (QWidget* janela : QApplication::topLevelWidgets())
    if (auto* dialogo = qobject_cast<QDialog*>(janela); dialogo && dialogo->isVisible())
      dialogo->reject();
  hide();
}

void TFDPrincipal::closeEvent(QCloseEvent* Event) {
  Encerrar();
  // Accepting is harmless because Encerrar has already hidden the window; the program's end waits
  // on the service, not on this event.
  Event->accept();
}

void TFDPrincipal::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  posicionarControles();
}

// At a width of 771, each aligned control is 741 wide. Label1 stands at y 15 with height h, the
// printer edit at h + 45 and the logo edit at h + 96. The label path edit becomes 771 − 15 − 331 =
// 425 wide, which is its design width.
void TFDPrincipal::posicionarControles() {
  const int largura = width();
  const int larguraAlinhada = largura - 2 * MargemAlinhada;
  int topo = 0;
  for (QWidget* controle :
       std::initializer_list<QWidget*>{Label1, edtImpressoraDefinida, edtCaminhoLogotipo}) {
    const int altura =
        controle == Label1 ? Label1->heightForWidth(larguraAlinhada) : controle->height();
    controle->setGeometry(MargemAlinhada, topo + MargemAlinhada, larguraAlinhada, altura);
    topo += altura + 2 * MargemAlinhada;
  }
  const QRect caminho = edtCaminhoUsbImpressoraEtiqueta->geometry();
  // Only the width changes; the x, y and height set in criarComponentes stay as they are.
  edtCaminhoUsbImpressoraEtiqueta->setGeometry(
      caminho.x(), caminho.y(), largura - caminho.x() - DistanciaDireitaCaminhoEtiqueta,
      caminho.height());
  log->setGeometry(0, height() - AlturaLog, largura, AlturaLog);
}

// Only errors of type Exception or std::exception are caught and turned into text; an error of any
// other type passes through.
std::optional<QString> TFDPrincipal::erroDe(const std::function<void()>& Trabalho) {
  try {
    Trabalho();
  } catch (const Exception& error) {
    return error.Message();
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  }
  return std::nullopt;
}

void TFDPrincipal::mostrarErro(const QString& Erro, TRegistroErro Registrar) {
  // A null Registrar logs nothing, so the error shows only in the box.
  if (Registrar)
    (FServico.Log().*Registrar)(TextoParaLog(Erro));
  FServico.Operador().MostrarErro(Erro);
}

void TFDPrincipal::evento(const std::function<void()>& Trabalho, TRegistroErro Registrar) {
  // When Trabalho raises nothing, nothing is logged or shown.
  if (const std::optional<QString> erro = erroDe(Trabalho))
    mostrarErro(*erro, Registrar);
}

void TFDPrincipal::acaoDeTeste(const std::function<void()>& Trabalho) {
  // A test action's error goes to the daily log only, not to the pane.
  evento(Trabalho, &IVelLogDiario::GravarLogSemFalha);
}

// ---------------------------------------------------------------------------
// Settings

void TFDPrincipal::mostrarConfiguracao(const TConfiguracao& Valores) {
  // The pairs map each edit to the TConfiguracao field it shows.
  const std::pair<TEuEdit*, const QString*> valores[] = {
      {edtMargemEsquerda, &Valores.MargemEsquerda},
      {edtMargemDireita, &Valores.MargemDireita},
      {edtImpressoraDefinida, &Valores.ImpressoraPadrao},
      {edtCaminhoLogotipo, &Valores.CaminhoLogotipo},
      {edtCaminhoUsbImpressoraEtiqueta, &Valores.CaminhoLPT},
  };
  // The edits show the values in force; only the operator's changes write
  // the file.
  for (const auto& [edit, valor] : valores) {
    // The handler is removed while the text is set and restored afterwards; otherwise showing a
    // value would call edtConfiguracaoChange and rewrite the file.
    edit->OnChange = nullptr;
    edit->setText(*valor);
    edit->OnChange = [this](QObject*) { edtConfiguracaoChange(); };
  }
}

// Builds the five values from what the edits show now.
TConfiguracao TFDPrincipal::lerEdits() const {
  TConfiguracao atual;
  atual.MargemEsquerda = edtMargemEsquerda->text();
  atual.MargemDireita = edtMargemDireita->text();
  atual.ImpressoraPadrao = edtImpressoraDefinida->text();
  atual.CaminhoLPT = edtCaminhoUsbImpressoraEtiqueta->text();
  atual.CaminhoLogotipo = edtCaminhoLogotipo->text();
  return atual;
}

void TFDPrincipal::edtConfiguracaoChange() {
  // Any edit's change sends all five values to Alterar. An error there shows in the box but is
  // logged nowhere, because evento is called without a Registrar.
  evento([this] { FServico.Configuracoes().Alterar(lerEdits()); });
}

void TFDPrincipal::edtImpressoraDefinidaButtonClick() {
  evento([this] {
    int escolha = 0;
    // A false return means the operator cancelled, and nothing changes.
    if (!FServico.Operador().Escolher(QStringLiteral("Escolha impressora para imprimir direto"),
                                      {QStringLiteral("Definir uma impressora"),
                                       QStringLiteral("Não definir impressora")},
                                      escolha))
      return;
    // Index 1 is "Não definir impressora". Clearing the edit fires its OnChange, which saves an
    // empty printer to the settings.
    if (escolha == 1) {
      edtImpressoraDefinida->setText(QString());
      return;
    }
    // The first use starts from the system's default printer.
    if (FImpressoraSelecionada.isEmpty())
      FImpressoraSelecionada = VelImpressoraPadrao();
    QString impressora = FImpressoraSelecionada;
    // A confirmed choice also becomes the user's default printer.
    if (TEuRadioDlg::ClassExecute(QStringLiteral("Imprimir"), VelImpressorasInstaladas(),
                                  impressora)) {
      VelDefinirImpressoraPadrao(impressora);
      FImpressoraSelecionada = impressora;
    }
    // Even when the radio dialog is cancelled, the edit receives FImpressoraSelecionada. On a
    // first use that is the system default, which is then saved through OnChange.
    edtImpressoraDefinida->setText(FImpressoraSelecionada);
  });
}

void TFDPrincipal::edtCaminhoLogotipoButtonClick() {
  const QString arquivo = QFileDialog::getOpenFileName(
      this, QStringLiteral("Selecione o Logo"), ProgramFolder(),
      QStringLiteral("Arquivos BMP (*.bmp);;Todos os Arquivos (*.*)"));
  // A cancelled dialog returns an empty name and leaves the edit unchanged. A chosen file fires
  // OnChange and is saved.
  if (!arquivo.isEmpty())
    edtCaminhoLogotipo->setText(arquivo);
}

void TFDPrincipal::edtCaminhoUsbImpressoraEtiquetaButtonClick() {
  QStringList linhas;
  for (const char16_t* linha : MensagemCaminhoEtiqueta)
    linhas << QString::fromUtf16(linha);
  // The lines are joined with line breaks into a single information box.
  FServico.Operador().Informar(linhas.join(u'\n'));
}

// ---------------------------------------------------------------------------
// Log pane

void TFDPrincipal::mostrarNoPainel(const QString& Msg) {
  // FSemTela is checked first, so no widget is touched after the display is lost.
  if (!FSemTela && !log->isHidden())
    log->appendPlainText(Msg);
}

void TFDPrincipal::Mostrarlog1Click() {
  // The height asked for is the window's outer one: the frame the window
  // system draws around the client area is taken from it.
  const int moldura = frameGeometry().height() - geometry().height();
  // With a frame that adds 30 pixels, for example, the client area becomes 470 high.
  resize(width(), AlturaComLog - moldura);
  log->setVisible(true);
  // Pending events are handled now, so the new size and the pane take effect before this returns.
  QCoreApplication::processEvents();
}

// ---------------------------------------------------------------------------
// Test actions

void TFDPrincipal::Mostrarbotes1Click() {
  // btnOv is already visible. The three label buttons not listed here stay hidden.
  for (QPushButton* button : {btnImprimir, Button2, Button1, btnOv, btnCarnet, btnOsEtiquetaArgox,
                              btnEtiquetaArgoxEan13, btnEspelhoFaturamento})
    button->setVisible(true);
  // The size asked for is the window's outer one, as for the log pane.
  const QSize moldura = frameGeometry().size() - geometry().size();
  // With a frame of 16 × 39 pixels, for example, the client area becomes 785 × 621.
  resize(LarguraComBotoes - moldura.width(), AlturaComBotoes - moldura.height());
}

QString TFDPrincipal::portaEtiqueta() const {
  // The label jobs use the settings in force, not the edit's text.
  return FServico.Configuracoes().Configuracao().CaminhoLPT;
}

void TFDPrincipal::Imprimirteste1Click() {
  // The cheque test writes through msglog: its error shows in the pane too.
  evento([this] { FDraft->ImprimirTesteCheque(); }, &IVelLogDiario::msglog);
}

// Unlike the other test actions, this runs on FDraft directly rather than through the service.
void TFDPrincipal::Button3Click() {
  acaoDeTeste([this] {
    const TAmostraPedidoVendaDraft amostra = AmostraPedidoVendaDraft();
    FDraft->VendaOrcamentoModoDraft(amostra.Cabecalho, amostra.Produtos, amostra.Negociacao,
                                    amostra.ContaFinanceira, amostra.Entrega);
  });
}

void TFDPrincipal::btnOvClick() {
  acaoDeTeste([this] {
    const TAmostraOrcamentoVenda amostra = AmostraOrcamentoVenda();
    // ContextoAmostras takes the service's context and replaces only its QR picture download.
    FServico.Enfileirar(VendaOrcamento(ContextoAmostras(FServico.ContextoDocumento()),
                                       amostra.Cabecalho, amostra.Produtos, amostra.Negociacao));
  });
}

void TFDPrincipal::btnImprimirClick() {
  acaoDeTeste([this] {
    const TAmostraComprovanteOS amostra = AmostraComprovanteOS();
    FServico.Enfileirar(PreencherOSComprovante(amostra.Cabecalho, amostra.Acessorios,
                                               ContextoAmostras(FServico.ContextoDocumento())));
  });
}

void TFDPrincipal::Button1Click() {
  acaoDeTeste([this] {
    const TAmostraTermoGarantia amostra = AmostraTermoGarantia();
    FServico.Enfileirar(PreencherOSTermoGarantia(amostra.Cabecalho, amostra.Servicos,
                                                 ContextoAmostras(FServico.ContextoDocumento())));
  });
}

void TFDPrincipal::btnCarnetClick() {
  acaoDeTeste([this] {
    const TAmostraCarne amostra = AmostraCarne();
    // The booklet goes to the service's own routine rather than to Enfileirar.
    FServico.Carne(amostra.Cabecalho, amostra.Produtos, amostra.Parcelas);
  });
}

void TFDPrincipal::Button2Click() {
  acaoDeTeste([this] { FServico.ImprimirRecibo(AmostraRecibo()); });
}

void TFDPrincipal::btnEspelhoFaturamentoClick() {
  acaoDeTeste([this] {
    const TAmostraEspelhoFaturamento amostra = AmostraEspelhoFaturamento();
    FServico.EspelhoFaturamento(amostra.Cabecalho, amostra.Produtos, true);
  });
}

void TFDPrincipal::btnOsEtiquetaArgoxClick() {
  acaoDeTeste([this] {
    const QString amostra = AmostraEtiquetaOS();
    FServico.OSEtiquetaArgox(amostra);
    FServico.OSEtiquetaArgox(amostra);
  });
}

void TFDPrincipal::btnEtiquetaArgoxEan13Click() {
  // The label jobs write straight to portaEtiqueta, not through the service.
  acaoDeTeste([this] { EtiquetaArgoxEan13(AmostraEtiquetaArgoxEan13(), portaEtiqueta()); });
}

void TFDPrincipal::btnImpEtiqElginL42DTClick() {
  acaoDeTeste([this] {
    EtiquetaElginL42DTSemCodigoBarras(AmostraEtiquetaElginL42DTSemCodigoBarras(), portaEtiqueta());
  });
}

void TFDPrincipal::Button4Click() {
  acaoDeTeste([this] {
    EtiquetaElginL42DTComQRCodeLVT(AmostraEtiquetaElginL42DTComQRCodeLVT(), portaEtiqueta());
  });
}

void TFDPrincipal::btnEtiquetaDinamicaClick() {
  acaoDeTeste([this] {
    const std::vector<TAmostraEtiquetaDinamica>& amostras = AmostrasEtiquetaDinamica();
    QStringList opcoes;
    for (const TAmostraEtiquetaDinamica& amostra : amostras)
      opcoes << amostra.Opcao;
    int escolha = 0;
    // A cancelled choice prints nothing and shows no information.
    if (!FServico.Operador().Escolher(QStringLiteral("Opções"), opcoes, escolha))
      return;
    // at throws std::out_of_range for an index outside the five samples; erroDe catches it as a
    // std::exception, so it ends up in the error box and the daily log.
    const TAmostraEtiquetaDinamica& amostra = amostras.at(static_cast<std::size_t>(escolha));
    // An empty Aviso means the label prints with no information shown first.
    if (!amostra.Aviso.isEmpty())
      FServico.Operador().Informar(amostra.Aviso);
    EtiquetaDinamica(amostra.Elementos, portaEtiqueta());
  });
}
