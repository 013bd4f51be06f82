/*
 * Runs the print service's main window. It builds the settings fields, test buttons, log pane and
 * reconnect timer, binds an HTTP listener on the given port, and turns each POST it receives into
 * a call of a print routine. Edits to the fields are copied under a lock into a snapshot that
 * connection threads read, and each edit rewrites the settings file. A request with an XML field
 * goes to the invoice print; any other is matched by its TipoImpressao against a fixed table
 * naming the log lines, the required fields and the routine to call. Log lines go to a per-day
 * file, and also to the pane while it is shown.
 */
#include "uPrincipal.h"

#include "EuDialogs.h"
#include "EuLogFile.h"
#include "EuRadioDlg.h"
#include "EuStdCtrls.h"
#include "VelBase.h"
#include "VelHttpServer.h"
#include "VelIniFile.h"
#include "VelPrintServer.h"
#include "VelUtilDateTime.h"
#include "VelUtilFilesIO.h"
#include "VelVersion.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

#include <vector>

namespace {

// Lines of the log pane kept; older ones scroll away.
constexpr int MaxLinhasLog = 5000;
// Height in pixels of the log pane, which resizeEvent keeps along the bottom edge at the window's
// full width.
constexpr int AlturaLog = 111;

// Calls a print routine when it is set.
template <typename TRotina, typename... TArgs>
void chamar(const TRotina& Rotina, TArgs&&... Args) {
  // A routine that was never set (an empty std::function) makes the request do nothing instead of
  // throwing std::bad_function_call.
  if (Rotina)
    Rotina(std::forward<TArgs>(Args)...);
}

// One row of the request contract: the document type, the log lines written
// after "TipoImpressao: ", the fields that must not be empty, and the action.
struct TLinhaLog {
  // Texto is the label written before the value; Campo names the request field whose value follows
  // it.
  const char16_t* Texto;
  const char* Campo;
};

struct TDocumento {
  const char* TipoImpressao;
  std::vector<TLinhaLog> Log;
  std::vector<const char*> Obrigatorios;
  // Acao reads its own fields from the request. The Log and Obrigatorios lists are separate from
  // what Acao passes, so a row may log one field and require or pass others.
  void (*Acao)(const TRotinasImpressao& R, const TVelHttpRequest& Q);
};

QString campo(const TVelHttpRequest& Q, const char* Nome) {
  return Q.Field(QString::fromLatin1(Nome));
}

// A function-local static, so C++ builds it once on first use, safely across threads. After that
// it is only read, so connection threads can scan it at the same time.
const std::vector<TDocumento>& documentos() {
  using R = const TRotinasImpressao&;
  using Q = const TVelHttpRequest&;
  static const std::vector<TDocumento> tabela = {
      {"OSComprovante",
       {{u"DadosPrincipais:", "DadosPrincipais"}, {u"DadosAcessórios:", "DadosAcessorios"}},
       {"DadosPrincipais", "DadosAcessorios"},
       [](R r, Q q) {
         chamar(r.OSComprovante, campo(q, "DadosPrincipais"), campo(q, "DadosAcessorios"));
       }},
      {"OSTermoGarantia",
       {{u"DadosPrincipais:", "DadosPrincipais"}, {u"Dados serviços:", "DadosServicos"}},
       {"DadosPrincipais"},
       [](R r, Q q) {
         chamar(r.OSTermoGarantia, campo(q, "DadosPrincipais"), campo(q, "DadosServicos"));
       }},
      {"OSEtiquetaArgox",
       {{u"DadosPrincipais:", "DadosPrincipais"}},
       {"DadosPrincipais"},
       [](R r, Q q) { chamar(r.OSEtiquetaArgox, campo(q, "DadosPrincipais")); }},
      {"EtiquetaArgoxEan13",
       {{u"LINK ARGOX 13:", "Link"}},
       {"Link"},
       [](R r, Q q) { chamar(r.ImprimirEtiquetaArgoxEan13, campo(q, "Link")); }},
      {"EtiquetaArgoxEan13_Modelo2",
       {{u"LINK ARGOX 13:", "Link"}},
       {"Link"},
       [](R r, Q q) { chamar(r.ImprimirEtiquetaArgoxEan13_Modelo2, campo(q, "Link")); }},
      {"EtiquetaElginL42DTSemCodigoBarras",
       {{u"LINK Elgin L42 DT:", "Link"}},
       {"Link"},
       [](R r, Q q) { chamar(r.ImprimirEtiquetaElginL42DTSemCodigoBarras, campo(q, "Link")); }},
      {"EtiquetaElginL42DTComQRCodeLVT",
       {{u"LINK Elgin L42 DT QRCode LVT", "Link"}},
       {"Link"},
       [](R r, Q q) { chamar(r.ImprimirEtiquetaElginL42DTComQRCodeLVT, campo(q, "Link")); }},
      {"EtiquetaDinamica",
       {{u"LINK etiqueta dinamica", "Link"}},
       {"Link"},
       [](R r, Q q) {
         // Appended as they stand, without percent-encoding.
         chamar(r.ImprimirEtiquetaDinamica, campo(q, "Link") + QStringLiteral("&pcugenerico=") +
                                                campo(q, "pcugenerico") +
                                                QStringLiteral("&TipoImpressao=EtiquetaDinamica"));
       }},
      {"VendaOrcamento",
       {{u"DadosRecebidos:", "DadosRecebidos"}},
       {"DadosRecebidos", "DadosProdutos"},
       [](R r, Q q) {
         chamar(r.VendaOrcamento, campo(q, "DadosRecebidos"), campo(q, "DadosProdutos"),
                campo(q, "DadosNegociacao"));
       }},
      {"VendaCarnePagamento",
       {{u"DadosPrincipais:", "DadosPrincipais"}},
       {"DadosRecebidos", "DadosProdutos", "DadosReceber"},
       [](R r, Q q) {
         chamar(r.Carne, campo(q, "DadosRecebidos"), campo(q, "DadosProdutos"),
                campo(q, "DadosReceber"));
       }},
      {"EspelhoFaturamento",
       {{u"DadosPrincipais:", "DadosPrincipais"}},
       {"DadosRecebidos", "DadosProdutos"},
       [](R r, Q q) {
         // EspelhoFaturamento and Condicional call the same routine with the same fields; only the
         // last argument differs, false here and true for Condicional.
         chamar(r.EspelhoFaturamento, campo(q, "DadosRecebidos"), campo(q, "DadosProdutos"),
                false);
       }},
      {"Condicional",
       {{u"DadosPrincipais:", "DadosPrincipais"}},
       {"DadosRecebidos", "DadosProdutos"},
       [](R r, Q q) {
         chamar(r.EspelhoFaturamento, campo(q, "DadosRecebidos"), campo(q, "DadosProdutos"),
                true);
       }},
      {"Recibo40",
       {{u"DadosPrincipais:", "DadosPrincipais"}},
       {"DadosPrincipais"},
       [](R r, Q q) { chamar(r.ImprimirRecibo, campo(q, "DadosPrincipais")); }},
  };
  return tabela;
}

// The information shown by the label path's button, one text per line.
const char16_t* const MensagemCaminhoEtiqueta[] = {
    u"O sistema gera três arquivos temporários na pasta C:\\",
    u"Etiqueta.txt ",
    u"Use_usb.bat ",
    u"Printlbl.bat ",
    u"Esses arquivos de configurações poderão ser removidos manualmente, pois o sistema "
    u"criará novos arquivos quando enviar uma nova impressão.",
};

// Runs a window event; an error it raises is shown in an error box and the
// window goes on.
void evento(const std::function<void()>& Trabalho) {
  // Exception is caught first, so its Message() is shown instead of the what() text.
  try {
    Trabalho();
  } catch (const Exception& error) {
    ShowErrorMessage(error.Message());
  } catch (const std::exception& error) {
    ShowErrorMessage(QString::fromUtf8(error.what()));
  }
}

} // namespace

TVersaoArquivo LerVersaoPrograma() {
  const QStringList partes = ProgramVersionText().split(u'.');
  quint16 numeros[4] = {0, 0, 0, 0};
  // Parts past the fourth are ignored and missing parts stay 0. toUShort also gives 0 for a part
  // that is not a number or is above 65535, so "3.2.x" yields 3.2.0.0.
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

QString ArquivoLogDiario(TDateTime Agora, const TFormatSettings& Settings) {
  int ano, mes, dia, hora, minuto, segundo, milissegundo;
  DecodeDateTime(Agora, ano, mes, dia, hora, minuto, segundo, milissegundo);
  // The year folder holds one folder per month, named by the settings' short month name (month 1
  // reads ShortMonthNames[0]). An index out of range gives an empty name through value().
  const QString pasta = ProgramFolder() + QStringLiteral("Log/") + QString::number(ano) + u'/' +
                        Settings.ShortMonthNames.value(mes - 1);
  // Each '/' of the short date becomes '_', so a dd/mm/yyyy format names the file
  // Logdd_mm_yyyy.txt, which gives one file per day.
  QString data = FormatDateTime(Settings.ShortDateFormat, Agora, Settings);
  data.replace(u'/', u'_');
  return pasta + QStringLiteral("/Log") + data + QStringLiteral(".txt");
}

// ---------------------------------------------------------------------------
// Creation

TFDPrincipal::TFDPrincipal(quint16 Port, const std::function<void(TFDPrincipal&)>& Preparar,
                           QWidget* AParent)
    : QWidget(AParent) {
  // The widgets exist before any handler is installed, because the handlers reach msglog, the log
  // pane and the settings.
  criarComponentes();
  // The port is bound while the window is made, so that a port in use ends
  // the start-up; requests wait in the listen queue until the settings are
  // read.
  svs = std::make_unique<TVelHttpServer>(Port);
  svs->OnConnect = [this] { svsConnect(); };
  svs->OnDisconnect = [this] { svsDisconnect(); };
  svs->OnDoneWithPostStream = [this](const TVelHttpRequest& Q) { svsDoneWithPostStream(Q); };
  svs->OnBodyTooLarge = [this](qint64 Declarado) { svsBodyTooLarge(Declarado); };
  svs->OnCommandGet = [this](const TVelHttpRequest& Q, TVelHttpResponse& A) {
    svsCommandGet(Q, A);
  };
  // Listen only binds. Start, at the end, begins serving, so the settings and the caller's hook
  // are in place before the first queued request is handled.
  svs->Listen();
  FormCreate();
  // The caller's hook runs after the settings file is loaded and before Start, with the window
  // fully built.
  if (Preparar)
    Preparar(*this);
  svs->Start();
}

// Resetting here, in the body, stops the server before any other member is destroyed, whatever
// order the members are declared in.
TFDPrincipal::~TFDPrincipal() {
  // Every handler ends before the window's parts they reach go away.
  svs.reset();
}

void TFDPrincipal::criarComponentes() {
  setWindowTitle(QStringLiteral("VelorimPrinter - Integrações de impressão"));
  setObjectName(QStringLiteral("FDPrincipal"));
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  resize(771, 530);
  // Centres the window on the primary screen's usable area. With no screen it keeps the default
  // position.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  Label1 = new QLabel(
      QStringLiteral("Software de integração de impressão com os aplicativos web da Velorim "
                     "Sistemas"),
      this);
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setWordWrap(true);
  Label1->setContextMenuPolicy(Qt::CustomContextMenu);

  edtImpressoraDefinida = new TEuComboEdit(this);
  edtImpressoraDefinida->SetReadOnly(true);
  edtImpressoraDefinida->SetLabelCaption(QStringLiteral("Impressora padrão NFC-e"));
  edtImpressoraDefinida->setGeometry(20, 85, 350, 21);

  edtCaminhoLogotipo = new TEuComboEdit(this);
  edtCaminhoLogotipo->SetLabelCaption(QStringLiteral("Caminho LogoMarca da Empresa "));
  edtCaminhoLogotipo->setGeometry(400, 85, 350, 21);

  edtMargemDireita = new TEuEdit(this);
  edtMargemDireita->SetDataType(dtInteger);
  edtMargemDireita->setText(QStringLiteral("2"));
  edtMargemDireita->SetLabelCaption(QStringLiteral("Margem direita"));
  edtMargemDireita->setGeometry(140, 140, 100, 21);

  edtMargemEsquerda = new TEuEdit(this);
  edtMargemEsquerda->SetDataType(dtInteger);
  edtMargemEsquerda->setText(QStringLiteral("2"));
  edtMargemEsquerda->SetLabelCaption(QStringLiteral("Margem esquerda"));
  edtMargemEsquerda->setGeometry(20, 140, 100, 21);

  edtCaminhoUsbImpressoraEtiqueta = new TEuComboEdit(this);
  edtCaminhoUsbImpressoraEtiqueta->setText(QStringLiteral("\\\\localhost\\l42"));
  edtCaminhoUsbImpressoraEtiqueta->SetLabelCaption(
      QStringLiteral("Caminho para LPT1 (\\\\nome_do_computador\\nome_do_mapeamento_impressora)"));
  edtCaminhoUsbImpressoraEtiqueta->setGeometry(20, 195, 420, 21);

  // Each change of a setting rewrites the file; the edits hold their
  // starting values by now.
  for (TEuEdit* edit : {static_cast<TEuEdit*>(edtImpressoraDefinida),
                        static_cast<TEuEdit*>(edtCaminhoLogotipo), edtMargemDireita,
                        edtMargemEsquerda,
                        static_cast<TEuEdit*>(edtCaminhoUsbImpressoraEtiqueta)}) {
    edit->SetLabelPos(poTopLeft);
    // All five fields share one change handler, so any edit refreshes the whole snapshot and
    // rewrites the whole file.
    edit->OnChange = [this](QObject*) { edtConfiguracaoChange(); };
  }
  edtImpressoraDefinida->OnButtonClick = [this](QObject*) { edtImpressoraDefinidaButtonClick(); };
  edtCaminhoLogotipo->OnButtonClick = [this](QObject*) { edtCaminhoLogotipoButtonClick(); };
  edtCaminhoUsbImpressoraEtiqueta->OnButtonClick = [this](QObject*) {
    edtCaminhoUsbImpressoraEtiquetaButtonClick();
  };

  EuLabel2 = new TEuLabel(QStringLiteral("Somente se a impressora estiver conectada na porta USB"),
                          this);
  QFont dica(QStringLiteral("MS Sans Serif"), 8);
  dica.setBold(true);
  EuLabel2->setFont(dica);
  EuLabel2->setStyleSheet(QStringLiteral("color: red"));
  EuLabel2->adjustSize();
  EuLabel2->move(450, 198);

  // Test buttons: caption, and whether it shows at start.
  struct TBotao {
    QPushButton** Campo;
    const char16_t* Caption;
    bool Visivel;
  };
  const TBotao botoes[] = {
      {&btnOv, u"Imprimir Orçamento de Venda", true},
      {&Button3, u"Imprimir Pedido Venda modo drafit", true},
      {&btnImprimir, u"Imprimir Comprovante OS", false},
      {&Button1, u"Imprimir Termo de Garantia", false},
      {&btnCarnet, u"Imprimir Carnê de Pagamento", false},
      {&Button2, u"Imprimir recibo", false},
      {&btnEspelhoFaturamento, u"Imprimir Espelho Faturamento", false},
      {&btnOsEtiquetaArgox, u"Imprimir OS Etiqueta Argox", false},
      {&btnEtiquetaArgoxEan13, u"Imprimir Etiqueta Argox Ean13", false},
      {&btnImpEtiqElginL42DT, u"Imprimir Etiqueta Elgin L42 DT sem Código Barras", false},
      {&Button4, u"Imprimir Etiqueta Elgin L42 DT com QRCode LVT", false},
      {&btnEtiquetaDinamica, u"Imprimir Etiqueta Dinâmica", false},
  };
  int indice = 0;
  for (const TBotao& botao : botoes) {
    auto* button = new QPushButton(QString::fromUtf16(botao.Caption), this);
    // Three buttons per row, 250 px apart, with rows 40 px apart from y 240. For example, the
    // fifth button (indice 4) lands at x 270, y 280.
    button->setGeometry(20 + (indice % 3) * 250, 240 + (indice / 3) * 40, 240, 32);
    button->setVisible(botao.Visivel);
    *botao.Campo = button;
    ++indice;
  }

  log = new QPlainTextEdit(this);
  log->setReadOnly(true);
  log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The pane keeps the last MaxLinhasLog lines and starts hidden. msglog appends only while it is
  // shown, so earlier lines appear only in the file.
  log->setMaximumBlockCount(MaxLinhasLog);
  log->setVisible(false);

  pp = new QMenu(this);
  Mostrarlog1 = pp->addAction(QStringLiteral("Mostrar log"));
  Imprimirteste1 = pp->addAction(QStringLiteral("Imprimir teste"));
  Mostrarbotes1 = pp->addAction(QStringLiteral("Mostrar botões"));
  connect(Label1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& Pos) { pp->popup(Label1->mapToGlobal(Pos)); });
  connect(Mostrarlog1, &QAction::triggered, this, [this] { Mostrarlog1Click(); });

  // While a disconnect has armed it, Timer1 ticks once a second and tries to restart the listener.
  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  timOS = new QTimer(this);
  timVenda = new QTimer(this);
  for (QTimer* timer : {timOS, timVenda}) {
    timer->setInterval(10);
    timer->setSingleShot(true);
  }
}

void TFDPrincipal::FormCreate() {
  Caminho = PastaConfiguracao();
  NomeArquivo = QString::fromLatin1(NomeArquivoConfiguracao);
  CarregaDados();
  setWindowTitle(windowTitle() + QStringLiteral(" | Versão ") +
                 FormatarVersao(LerVersaoPrograma()));
  // Cleared once the settings are loaded. The request handlers read it to drop requests while
  // invoice copies print.
  ImpressaoEmAndamento = false;
}

void TFDPrincipal::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  const int largura = Event->size().width();
  // The label spans the width less 15 px on each side; its height is what its word-wrapped text
  // needs at that width.
  Label1->setGeometry(15, 15, largura - 30, Label1->heightForWidth(largura - 30));
  log->setGeometry(0, Event->size().height() - AlturaLog, largura, AlturaLog);
}

quint16 TFDPrincipal::Porta() const {
  return svs->Port();
}

// ---------------------------------------------------------------------------
// Settings

TConfiguracao TFDPrincipal::Configuracao() const {
  // Returns a copy taken under the lock, so a print thread gets all five values from one edit and
  // never a value half-assigned by the GUI thread.
  std::lock_guard<std::mutex> guard(FConfiguracaoLock);
  return FConfiguracao;
}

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
  {
    std::lock_guard<std::mutex> guard(FConfiguracaoLock);
    // The snapshot changes under the lock. The file is written after the lock is released, so a
    // slow disk never holds up print threads reading the settings. A failed write shows an error
    // box while the snapshot keeps the new values.
    FConfiguracao = lerEdits();
  }
  evento([this] { GravaDados(); });
}

void TFDPrincipal::GravaDados() {
  // Reads the fields again instead of the snapshot. Both are read on the GUI thread from the same
  // fields, so they match.
  GravarArquivoConfiguracao(Caminho + NomeArquivo, TextoConfiguracao(NomeArquivo, lerEdits()));
}

void TFDPrincipal::CarregaDados() {
  const QString arquivo = Caminho + NomeArquivo;
  // With no file, the fields keep the starting text set in criarComponentes, and no change handler
  // runs.
  if (!QFileInfo::exists(arquivo))
    return;
  const QString texto = TMemIniFile::LoadFileText(arquivo);
  // Each change rewrites the file; the text was read before, so later
  // values are not affected.
  edtMargemEsquerda->setText(ConteudoTag(texto, QStringLiteral("MargemEsquerda")));
  edtMargemDireita->setText(ConteudoTag(texto, QStringLiteral("MargemDireita")));
  // An empty or missing margin tag falls back to 2, the fields' starting value, and that change is
  // written back to the file as well.
  if (edtMargemEsquerda->text().isEmpty())
    edtMargemEsquerda->setText(QStringLiteral("2"));
  if (edtMargemDireita->text().isEmpty())
    edtMargemDireita->setText(QStringLiteral("2"));
  edtImpressoraDefinida->setText(ConteudoTag(texto, QStringLiteral("ImpressoraPadrao")));
  edtCaminhoLogotipo->setText(ConteudoTag(texto, QStringLiteral("CaminhoLogotipo")));
  edtCaminhoUsbImpressoraEtiqueta->setText(ConteudoTag(texto, QStringLiteral("CaminhoLPT")));
}

void TFDPrincipal::edtImpressoraDefinidaButtonClick() {
  evento([this] {
    int escolha = 0;
    if (!TEuRadioDlg::ClassExecute(QStringLiteral("Escolha impressora para imprimir direto"),
                                   {QStringLiteral("Definir uma impressora"),
                                    QStringLiteral("Não definir impressora")},
                                   escolha))
      return;
    // Choice 1, "Não definir impressora", clears the field, so the NFC-e print names no printer.
    if (escolha == 1) {
      edtImpressoraDefinida->setText(QString());
      return;
    }
    // On the first use, the system's default printer is preselected in the list.
    if (FImpressoraSelecionada.isEmpty())
      FImpressoraSelecionada = VelImpressoraPadrao();
    QString impressora = FImpressoraSelecionada;
    // A confirmed choice also becomes the user's default printer.
    if (TEuRadioDlg::ClassExecute(QStringLiteral("Imprimir"), VelImpressorasInstaladas(),
                                  impressora)) {
      // Only a confirmed choice changes the system default and the remembered printer. On cancel,
      // the previously remembered printer is written into the field again.
      VelDefinirImpressoraPadrao(impressora);
      FImpressoraSelecionada = impressora;
    }
    edtImpressoraDefinida->setText(FImpressoraSelecionada);
  });
}

void TFDPrincipal::edtCaminhoLogotipoButtonClick() {
  const QString arquivo = QFileDialog::getOpenFileName(
      this, QStringLiteral("Selecione o Logo"), ProgramFolder(),
      QStringLiteral("Arquivos BMP (*.bmp);;Todos os Arquivos (*.*)"));
  // A cancelled dialog returns an empty path, which leaves the field unchanged.
  if (!arquivo.isEmpty())
    edtCaminhoLogotipo->setText(arquivo);
}

void TFDPrincipal::edtCaminhoUsbImpressoraEtiquetaButtonClick() {
  QStringList linhas;
  for (const char16_t* linha : MensagemCaminhoEtiqueta)
    linhas << QString::fromUtf16(linha);
  ShowInfoMessage(linhas.join(u'\n'));
}

// ---------------------------------------------------------------------------
// Daily log

void GravarLogDiario(const QString& Msg) {
  const QString arquivo = ArquivoLogDiario(Now(), FormatSettings());
  // The year and month folders are made on demand. If that fails, the line is dropped without an
  // error.
  if (!QDir().mkpath(QFileInfo(arquivo).path()))
    return;
  TEuLogFile::ClassWrite(arquivo, Msg);
}

QString TextoParaLog(const QString& Texto) {
  if (Texto.size() <= MaxTextoLog)
    return Texto;
  qsizetype corte = MaxTextoLog;
  // If the cut would fall inside a surrogate pair, its high half is dropped too, so the kept text
  // never ends in half a character. The suffix reports the original length.
  if (Texto[corte - 1].isHighSurrogate())
    --corte;
  return Texto.left(corte) +
         QStringLiteral(" [cortado: %1 caracteres no total]").arg(Texto.size());
}

void TFDPrincipal::GravarLog(const QString& Msg) {
  GravarLogDiario(Msg);
}

void TFDPrincipal::msglog(const QString& Msg) noexcept {
  // noexcept, with file errors swallowed here, so handlers on any thread can log without their own
  // try blocks.
  try {
    GravarLog(Msg);
  } catch (...) {
    // The pane still shows the line; the file simply misses it.
  }
  // Queued when called from a connection thread: the pane lives on the
  // window's thread.
  QMetaObject::invokeMethod(
      this,
      [this, Msg] {
        // Runs on the window's thread, where it is safe to test whether the pane is hidden and to
        // append to it.
        if (!log->isHidden())
          log->appendPlainText(Msg);
      },
      Qt::AutoConnection);
}

void TFDPrincipal::Mostrarlog1Click() {
  resize(width(), 500);
  log->setVisible(true);
  // Processes pending events so the resize and the newly shown pane are painted at once.
  QCoreApplication::processEvents();
}

// ---------------------------------------------------------------------------
// Listener and dispatcher

void TFDPrincipal::SetRotinasImpressao(const TRotinasImpressao& Rotinas) {
  // The routines are replaced as a whole under the lock. A request already being dispatched keeps
  // the copy it took.
  std::lock_guard<std::mutex> guard(FRotinasLock);
  FRotinas = Rotinas;
}

TRotinasImpressao TFDPrincipal::RotinasImpressao() const {
  std::lock_guard<std::mutex> guard(FRotinasLock);
  return FRotinas;
}

void TFDPrincipal::armarTimer1(bool Armar) {
  std::lock_guard<std::mutex> guard(FTimer1Lock);
  FTimer1Armado = Armar;
  // The flag changes at once under the lock. The timer itself is started or stopped by a queued
  // call on its own thread. If a connect follows a disconnect before the queued start runs, the
  // cleared flag makes Timer1Timer stop the timer at its next tick.
  QMetaObject::invokeMethod(
      Timer1, [this, Armar] { Armar ? Timer1->start() : Timer1->stop(); }, Qt::QueuedConnection);
}

void TFDPrincipal::svsConnect() {
  msglog(QStringLiteral("Connectado..."));
  armarTimer1(false);
}

void TFDPrincipal::svsDisconnect() {
  msglog(QStringLiteral("Desconectado..."));
  armarTimer1(true);
}

void TFDPrincipal::svsDoneWithPostStream(const TVelHttpRequest&) {
  GravarLog(QStringLiteral("Done post stream"));
}

void TFDPrincipal::svsBodyTooLarge(qint64 TamanhoDeclarado) {
  const QString limite = QString::number(VelHttpMaxBody);
  // A negative declared size gets the message without a byte count.
  msglog(TamanhoDeclarado >= 0
             ? QStringLiteral("Pedido recusado: corpo de %1 bytes acima do limite de %2 bytes")
                   .arg(QString::number(TamanhoDeclarado), limite)
             : QStringLiteral("Pedido recusado: corpo acima do limite de %1 bytes").arg(limite));
}

void TFDPrincipal::Timer1Timer() {
  if (!FTimer1Armado) {
    Timer1->stop();
    return;
  }
  msglog(QStringLiteral("Tentando reconectar..."));
  try {
    // A failed restart is logged and the timer keeps ticking, so the next second tries again.
    svs->Restart();
  } catch (...) {
    msglog(QStringLiteral("ERRO AO RECONECTAR"));
  }
}

void TFDPrincipal::svsCommandGet(const TVelHttpRequest& ARequestInfo, TVelHttpResponse&) {
  // An error writing the first line leaves the handler: the listener answers
  // 500 with its text.
  GravarLog(QStringLiteral("Recebendo comando..."));
  // While copies print, the request is dropped and the answer is left as the listener makes it.
  if (ImpressaoEmAndamento) {
    GravarLog(QStringLiteral("Impressão em andamento... "));
    return;
  }
  // A connection thread owns no window, so there are no window messages of
  // its own to process here.
  // Errors from here on are discarded, after a line in the log.
  QString erro;
  try {
    // Every error of the dispatch is caught here and only logged, so the client's answer never
    // reports a failed print.
    despachar(ARequestInfo);
  } catch (const Exception& error) {
    erro = error.Message();
  } catch (const std::exception& error) {
    erro = QString::fromUtf8(error.what());
  }
  if (erro.isEmpty())
    return;
  // A second try block, because writing the error line can fail the same way the first line's
  // write could.
  try {
    GravarLog(TextoParaLog(erro));
  } catch (const std::exception&) {
    // The log file cannot take the line either; the answer stays 200.
  }
}

void TFDPrincipal::despachar(const TVelHttpRequest& Q) {
  // Only POST requests reach a routine; any other method ends after the first log line.
  if (Q.Method != "POST")
    return;
  GravarLog(QStringLiteral("Recebendo comando (POST)"));
  // The routines are copied under the lock and called without it, so SetRotinasImpressao never
  // waits for a print.
  TRotinasImpressao rotinas;
  {
    std::lock_guard<std::mutex> guard(FRotinasLock);
    rotinas = FRotinas;
  }

  // A non-empty XML field makes this an invoice request, whatever TipoImpressao holds.
  const QString xml = Q.Field(QStringLiteral("XML"));
  if (!xml.isEmpty()) {
    // Checked again because another connection may have started printing copies after
    // svsCommandGet's check.
    if (ImpressaoEmAndamento)
      return;
    GravarLog(QStringLiteral("XML..."));
    chamar(rotinas.ImprimirNFCe, xml, Q.Field(QStringLiteral("SistemaVersao")),
           Q.Field(QStringLiteral("Usuario")), Q.Field(QStringLiteral("Tipo")),
           Q.Field(QStringLiteral("QtdImpressao")));
    return;
  }

  const QString tipo = Q.Field(QStringLiteral("TipoImpressao"));
  GravarLog(QStringLiteral("TipoImpressao: ") + TextoParaLog(tipo));
  if (tipo.isEmpty())
    return;
  // The first row whose name matches exactly, case included, is used. An unknown type leaves only
  // the TipoImpressao line.
  for (const TDocumento& documento : documentos()) {
    if (tipo != QLatin1String(documento.TipoImpressao))
      continue;
    for (const TLinhaLog& linha : documento.Log)
      GravarLog(QString::fromUtf16(linha.Texto) + TextoParaLog(campo(Q, linha.Campo)));
    // The log lines come first, so a request missing a required field still has its values logged
    // before it ends without a call.
    for (const char* obrigatorio : documento.Obrigatorios)
      if (campo(Q, obrigatorio).isEmpty())
        return;
    // The action gets the copy of the routines taken above, not the live ones.
    documento.Acao(rotinas, Q);
    return;
  }
}
