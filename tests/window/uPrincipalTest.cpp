// The main window: the version in its caption, what shows at start, the
// settings edits and their buttons, the log pane, the test actions and the
// actions that are not built yet.
#include "uPrincipal.h"

#include "EuStdCtrls.h"
#include "VelBase.h"
#include "VelUtilCompatibilidade.h"
#include "VelUtilDateTime.h"
#include "VelHttpServer.h"
#include "VelParada.h"
#include "VelVersion.h"
#include "uAmostras.h"
#include "uServico.h"
#include "support/VelGuiTestSupport.h"
#include "support/VelLabelFrames.h"
#include "support/VelPdfTools.h"
#include "support/VelPrivateCups.h"
#include "support/VelServiceOrderData.h"
#include "support/VelServiceTestSupport.h"
#include "support/VelTestSupport.h"
#include "support/VelTinyDisk.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

// Folders, clock and locale of one test, and the service the window shows;
// the window is made by the test.
class uPrincipalTest : public ServiceFoldersTest {
protected:
  void TearDown() override {
    Window.reset();
    Servico.reset();
    ServiceFoldersTest::TearDown();
  }

  TFDPrincipal& window() {
    if (!Window) {
      Servico = std::make_unique<TVelServicoImpressao>(0);
      Window = std::make_unique<TFDPrincipal>(*Servico);
    }
    return *Window;
  }

  // The window's widget of the design named Name.
  template <typename T>
  T* widget(const char* Name) {
    T* found = window().findChild<T*>(QLatin1String(Name));
    EXPECT_NE(found, nullptr) << Name;
    return found;
  }
  TEuEdit* edit(const char* Name) { return widget<TEuEdit>(Name); }

  QString cfgFile() const { return Config.path() + "/cfg.dat"; }
  QString logFile() const { return Home.path() + "/Log/2026/dez/Log11_12_2026.txt"; }

  // The lines of the day's log without their stamps.
  QStringList logLines() const {
    QStringList lines;
    for (const QByteArray& line : ReadFileBytes(logFile()).split('\n'))
      if (!line.isEmpty())
        lines << QString::fromLatin1(line.mid(20)).chopped(1);
    return lines;
  }

  FormatSettingsGuard Settings;
  std::unique_ptr<TVelServicoImpressao> Servico;
  std::unique_ptr<TFDPrincipal> Window;
};

// Answers the next modal dialog with Answer, again and again until it is
// closed (see TModalAnswer): an answer given before the dialog can take it
// is not lost, and a dialog still open after the deadline fails the test
// and is closed.
[[nodiscard]] TModalAnswer onNextDialog(std::function<void(QDialog*)> Answer) {
  return WhenModal([Answer](QWidget* Modal) {
    auto* dialog = qobject_cast<QDialog*>(Modal);
    ASSERT_NE(dialog, nullptr) << "the modal window is not a dialog";
    Answer(dialog);
  });
}

// Answers the next choice dialog with the option Option, or cancels it when
// Option is empty. Before, when given, first sees the dialog.
[[nodiscard]] TModalAnswer answerNextDialog(const QString& Option,
                                            std::function<void(QDialog*)> Before = {}) {
  return onNextDialog([Option, Before](QDialog* Dialog) {
    if (Before)
      Before(Dialog);
    if (Option.isEmpty()) {
      Dialog->reject();
      return;
    }
    for (QRadioButton* radio : Dialog->findChildren<QRadioButton*>())
      if (radio->text() == Option)
        radio->setChecked(true);
    Dialog->accept();
  });
}

// The text of the next message box, which is then closed.
[[nodiscard]] TModalAnswer readNextMessage(QString& Text) {
  return onNextDialog([&Text](QDialog* Dialog) {
    auto* box = qobject_cast<QMessageBox*>(Dialog);
    ASSERT_NE(box, nullptr);
    Text = box->text();
    box->accept();
  });
}

} // namespace

TEST_F(uPrincipalTest, TheCaptionEndsInTheBuildsFourNumbers) {
  EXPECT_EQ(FormatarVersao({1, 20, 300, 65535}), "1.20.300.65535");
  EXPECT_EQ(FormatarVersao({}), "0.0.0.0");
  EXPECT_EQ(FormatarVersao(LerVersaoPrograma()), ProgramVersionText());
  EXPECT_EQ(window().windowTitle(),
            u"VelorimPrinter - Integrações de impressão | Versão "_qs + ProgramVersionText());
}

TEST_F(uPrincipalTest, AtStartOnlyTwoTestButtonsShowAndTheLogPaneIsHidden) {
  QStringList shown;
  for (const QPushButton* button : window().findChildren<QPushButton*>())
    if (!button->isHidden() && button->parent() == &window())
      shown << button->objectName();
  EXPECT_EQ(shown, QStringList({"btnOv", "Button3"}));
  EXPECT_TRUE(widget<QPlainTextEdit>("log")->isHidden());
  EXPECT_EQ(widget<QWidget>("Label1")->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST_F(uPrincipalTest, TheHintStandsUnderTheLabelPathWithinTheWindow) {
  window().show();
  const QWidget* hint = widget<QWidget>("EuLabel2");
  const QWidget* path = edit("edtCaminhoUsbImpressoraEtiqueta");
  EXPECT_GE(hint->y(), path->geometry().bottom());
  EXPECT_LE(hint->geometry().right(), window().width());
  for (const QPushButton* button : window().findChildren<QPushButton*>()) {
    if (!button->isHidden() && button->parent() == &window()) {
      EXPECT_FALSE(hint->geometry().intersects(button->geometry()))
          << button->objectName().toStdString();
    }
  }
}

TEST_F(uPrincipalTest, ThePrinterAndLogoEditsSpanTheWindowAndTheLabelPathWidensWithIt) {
  TFDPrincipal& w = window();
  w.show();
  const QWidget* heading = widget<QWidget>("Label1");
  const QWidget* printer = edit("edtImpressoraDefinida");
  const QWidget* logo = edit("edtCaminhoLogotipo");
  const QWidget* path = edit("edtCaminhoUsbImpressoraEtiqueta");
  const int pathRightGap = w.width() - path->geometry().right();
  // The window as it starts, after "Mostrar botões" and at a width of the
  // operator's.
  const std::vector<std::function<void()>> sizes = {
      [] {},
      [&] { widget<QAction>("Mostrarbotes1")->trigger(); },
      [&] { w.resize(1000, w.height()); },
  };
  int width = 0;
  for (const auto& size : sizes) {
    size();
    QCoreApplication::processEvents();
    SCOPED_TRACE(w.width());
    EXPECT_GT(w.width(), width);
    width = w.width();
    // Aligned to the top, one under the other, 15 pixels around each.
    EXPECT_EQ(heading->geometry(), QRect(15, 15, width - 30, heading->height()));
    EXPECT_EQ(printer->geometry(),
              QRect(15, heading->geometry().bottom() + 31, width - 30, printer->height()));
    EXPECT_EQ(logo->geometry(),
              QRect(15, printer->geometry().bottom() + 31, width - 30, logo->height()));
    // Anchored left, top and right.
    EXPECT_EQ(path->x(), 15);
    EXPECT_EQ(w.width() - path->geometry().right(), pathRightGap);
    // Nothing overlaps: the edits, their captions and the controls below.
    std::vector<const QWidget*> shown;
    for (const QWidget* child : w.findChildren<QWidget*>())
      if (child->parent() == &w && !child->isHidden())
        shown.push_back(child);
    for (std::size_t i = 0; i < shown.size(); ++i) {
      EXPECT_TRUE(w.rect().contains(shown[i]->geometry())) << shown[i]->objectName().toStdString();
      for (std::size_t j = i + 1; j < shown.size(); ++j)
        EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
            << shown[i]->objectName().toStdString() << " " << shown[j]->objectName().toStdString();
    }
  }
}

TEST_F(uPrincipalTest, ThePrinterEditLeavesItsTextUnselectedOnItsButtonAndOnFocus) {
  WriteFileBytes(cfgFile(), CfgDatBytes("2", "2", "P1", "x", "/l.bmp"));
  TFDPrincipal& w = window();
  w.show();
  QApplication::setActiveWindow(&w);
  auto* printer = qobject_cast<TEuComboEdit*>(edit("edtImpressoraDefinida"));
  auto* logo = qobject_cast<TEuComboEdit*>(edit("edtCaminhoLogotipo"));
  ASSERT_TRUE(printer && logo);
  EXPECT_FALSE(printer->AutoSelect());
  {
    const auto cancel = answerNextDialog("");
    printer->ButtonClick();
  }
  EXPECT_EQ(w.focusWidget(), printer);
  EXPECT_EQ(printer->selectedText(), "");
  // The keyboard's focus: the logo edit selects its text, the printer edit
  // does not.
  QApplication::setActiveWindow(&w);
  logo->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  EXPECT_EQ(logo->selectedText(), "/l.bmp");
  printer->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  ASSERT_TRUE(printer->hasFocus());
  EXPECT_EQ(printer->selectedText(), "");
}

TEST_F(uPrincipalTest, ASettingsFileThatCannotBeReadShowsItsErrorOnceTheWindowRuns) {
  // A pipe without a writer: the read must neither wait nor succeed.
  ASSERT_EQ(::mkfifo(QFile::encodeName(cfgFile()).constData(), 0600), 0);
  TFDPrincipal& w = window();
  const auto isPipe = [this] {
    const QFileInfo info(cfgFile());
    return info.exists() && !info.isFile() && !info.isDir();
  };
  // The window is made without a box; the box comes with the message loop,
  // here while the log pane shows.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  QString text;
  {
    const auto answer = readNextMessage(text);
    w.show();
    widget<QAction>("Mostrarlog1")->trigger();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !text.isEmpty(); }));
  }
  EXPECT_TRUE(text.startsWith("Cannot open file \"" + cfgFile() + "\". ")) << text.toStdString();
  // The daily log holds it, the log pane does not.
  EXPECT_EQ(logLines(), QStringList{text});
  EXPECT_EQ(widget<QPlainTextEdit>("log")->toPlainText(), "");
  // The design values stand, and nothing writes over the file...
  EXPECT_EQ(Servico->Configuracoes().Configuracao(), TConfiguracao());
  EXPECT_EQ(edit("edtCaminhoUsbImpressoraEtiqueta")->text(), "\\\\localhost\\l42");
  EXPECT_EQ(edit("edtMargemEsquerda")->text(), "2");
  EXPECT_TRUE(isPipe());
  // ...until the operator changes a setting.
  edit("edtMargemEsquerda")->setText("5");
  EXPECT_EQ(ReadFileBytes(cfgFile()), CfgDatBytes("5", "2", "", "\\\\localhost\\l42", ""));
}

// The settings' disk has no free block. The start, which writes the file
// again in its normal form, goes on with the values it read, without a box,
// the daily log saying why; the file keeps its bytes. The operator's change
// shows its error in the box and is in force all the same.
TEST_F(uPrincipalTest, ASettingsFileTheDiskCannotTakeKeepsItsBytes) {
  TinyDisk disk(Config.path(), 32 * 1024);
  if (!disk.Error().isEmpty())
    GTEST_SKIP() << disk.Error().toStdString();
  const QByteArray old = "<cfg.dat><MargemEsquerda>3</MargemEsquerda>"
                         "<ImpressoraPadrao>P1</ImpressoraPadrao><CaminhoLPT>x</CaminhoLPT></cfg.dat>";
  WriteFileBytes(cfgFile(), old);
  ASSERT_TRUE(disk.LeaveFree(0));
  const QString error = "Não foi possível gravar o arquivo " + cfgFile() + ": No space left on device";

  TFDPrincipal& w = window();
  w.show();
  const QDeadlineTimer settle(300);
  while (!settle.hasExpired()) {
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeModalWidget(), nullptr);
  }
  EXPECT_EQ(edit("edtMargemEsquerda")->text(), "3");
  EXPECT_EQ(edit("edtImpressoraDefinida")->text(), "P1");
  EXPECT_EQ(edit("edtCaminhoUsbImpressoraEtiqueta")->text(), "x");
  EXPECT_EQ(ReadFileBytes(cfgFile()), old);
  EXPECT_EQ(logLines(), QStringList{error});

  QString text;
  {
    const auto answer = readNextMessage(text);
    edit("edtMargemEsquerda")->setText("7");
  }
  EXPECT_EQ(text, error);
  EXPECT_EQ(Servico->Configuracoes().Configuracao().MargemEsquerda, "7");
  EXPECT_EQ(ReadFileBytes(cfgFile()), old);
}

TEST_F(uPrincipalTest, TheEditsShowTheSettingsInForceAndEachChangeRewritesTheFile) {
  WriteFileBytes(cfgFile(), CfgDatBytes("3", "2", "P1", "x", ""));
  EXPECT_EQ(edit("edtMargemEsquerda")->text(), "3");
  EXPECT_EQ(edit("edtImpressoraDefinida")->text(), "P1");
  EXPECT_EQ(edit("edtCaminhoUsbImpressoraEtiqueta")->text(), "x");
  EXPECT_EQ(edit("edtMargemDireita")->DataType(), dtInteger);
  EXPECT_TRUE(edit("edtImpressoraDefinida")->ReadOnly());

  edit("edtMargemEsquerda")->setText("7");
  EXPECT_EQ(ReadFileBytes(cfgFile()), CfgDatBytes("7", "2", "P1", "x", ""));

  edit("edtMargemDireita")->setText("");
  edit("edtCaminhoUsbImpressoraEtiqueta")->setText("/dev/usb/lp0");
  edit("edtCaminhoLogotipo")->setText(u"/logos/ação<&>.bmp"_qs);
  const QByteArray saved = CfgDatBytes("7", "2", "P1", "/dev/usb/lp0", "/logos/a\xE7\xE3o<&>.bmp");
  EXPECT_EQ(ReadFileBytes(cfgFile()), saved);

  TConfiguracao expected;
  expected.MargemEsquerda = "7";
  expected.MargemDireita = "";
  expected.ImpressoraPadrao = "P1";
  expected.CaminhoLPT = "/dev/usb/lp0";
  expected.CaminhoLogotipo = u"/logos/ação<&>.bmp"_qs;
  EXPECT_EQ(Servico->Configuracoes().Configuracao(), expected);

  Window.reset();
  Servico.reset();
  expected.MargemDireita = "2";
  EXPECT_EQ(edit("edtMargemDireita")->text(), "2");
  EXPECT_EQ(Servico->Configuracoes().Configuracao(), expected);
  EXPECT_EQ(ReadFileBytes(cfgFile()), saved);
}

TEST_F(uPrincipalTest, ChoosingNoPrinterEmptiesThePrinterSetting) {
  WriteFileBytes(cfgFile(), CfgDatBytes("2", "2", "P1", "x", ""));
  TFDPrincipal& w = window();
  {
    const auto cancel = answerNextDialog("");
    w.edtImpressoraDefinidaButtonClick();
  }
  EXPECT_EQ(edit("edtImpressoraDefinida")->text(), "P1");

  {
    const auto none = answerNextDialog(u"Não definir impressora"_qs);
    w.edtImpressoraDefinidaButtonClick();
  }
  EXPECT_EQ(edit("edtImpressoraDefinida")->text(), "");
  EXPECT_EQ(ReadFileBytes(cfgFile()), CfgDatBytes("2", "2", "", "x", ""));
}

TEST_F(uPrincipalTest, TheLogoButtonTakesTheChosenFilesFullName) {
  TFDPrincipal& w = window();
  const QString logo = Home.path() + "/logo.bmp";
  WriteFileBytes(logo, "BM");
  const auto choose = onNextDialog([&](QDialog* Dialog) {
    auto* files = qobject_cast<QFileDialog*>(Dialog);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->windowTitle(), "Selecione o Logo");
    EXPECT_EQ(files->directory().absolutePath(), QDir(Home.path()).absolutePath());
    files->selectFile(logo);
    Dialog->accept();
  });
  w.edtCaminhoLogotipoButtonClick();
  EXPECT_EQ(edit("edtCaminhoLogotipo")->text(), logo);
  EXPECT_EQ(Servico->Configuracoes().Configuracao().CaminhoLogotipo, logo);

  const auto cancel = onNextDialog([](QDialog* Dialog) { Dialog->reject(); });
  w.edtCaminhoLogotipoButtonClick();
  EXPECT_EQ(edit("edtCaminhoLogotipo")->text(), logo);
}

TEST_F(uPrincipalTest, TheLabelPathButtonOnlyInforms) {
  QString text;
  const auto answer = readNextMessage(text);
  qobject_cast<TEuComboEdit*>(edit("edtCaminhoUsbImpressoraEtiqueta"))->ButtonClick();
  EXPECT_EQ(text, u"O sistema gera três arquivos temporários na pasta C:\\\n"
                  u"Etiqueta.txt \nUse_usb.bat \nPrintlbl.bat \n"
                  u"Esses arquivos de configurações poderão ser removidos manualmente, pois o "
                  u"sistema criará novos arquivos quando enviar uma nova impressão."_qs);
  EXPECT_EQ(edit("edtCaminhoUsbImpressoraEtiqueta")->text(), "\\\\localhost\\l42");
  EXPECT_FALSE(QFile::exists(cfgFile()));
}

TEST_F(uPrincipalTest, ShowButtonsShowsTheSevenHiddenOnesAndSizesTheWindowOnce) {
  TFDPrincipal& w = window();
  w.show();
  auto shownButtons = [&w] {
    QStringList shown;
    for (const QPushButton* button : w.findChildren<QPushButton*>())
      if (!button->isHidden() && button->parent() == &w)
        shown << button->objectName();
    shown.sort();
    return shown;
  };
  QStringList expected = {"btnOv", "Button3", "btnImprimir", "Button2", "Button1", "btnCarnet",
                          "btnOsEtiquetaArgox", "btnEtiquetaArgoxEan13", "btnEspelhoFaturamento"};
  expected.sort();
  auto* item = widget<QAction>("Mostrarbotes1");
  EXPECT_EQ(item->text(), u"Mostrar botões"_qs);
  for (int vez = 1; vez <= 2; ++vez) {
    SCOPED_TRACE(vez);
    item->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(shownButtons(), expected);
    // The size is the window's outer one, frame included.
    EXPECT_EQ(w.frameGeometry().size(), QSize(801, 660));
  }
  for (const char* name : {"btnImpEtiqElginL42DT", "Button4", "btnEtiquetaDinamica"})
    EXPECT_TRUE(widget<QPushButton>(name)->isHidden()) << name;
  // The buttons stand within the window.
  for (const QPushButton* button : w.findChildren<QPushButton*>()) {
    if (!button->isHidden() && button->parent() == &w) {
      EXPECT_TRUE(w.rect().contains(button->geometry())) << button->objectName().toStdString();
    }
  }
}

TEST_F(uPrincipalTest, TheLogPaneShowsLinesOnlyOnceItIsShown) {
  TFDPrincipal& w = window();
  auto* pane = widget<QPlainTextEdit>("log");
  Servico->Log().msglog("antes");
  QCoreApplication::processEvents();
  EXPECT_EQ(pane->toPlainText(), "");

  w.show();
  widget<QAction>("Mostrarlog1")->trigger();
  EXPECT_FALSE(pane->isHidden());
  // The height is the window's outer one, frame included.
  EXPECT_EQ(w.frameGeometry().height(), 500);
  EXPECT_EQ(pane->geometry().bottom(), w.height() - 1);
  Servico->Log().msglog("depois");
  std::thread([this] { Servico->Log().msglog("de outra thread"); }).join();
  QCoreApplication::processEvents();
  EXPECT_EQ(pane->toPlainText(), "depois\nde outra thread");
  EXPECT_EQ(logLines(), QStringList({"antes", "depois", "de outra thread"}));
}

// ---------------------------------------------------------------------------
// Test actions: the documents reach a queue of a private print server as
// PDF, the labels a raw queue of the same server, one job per row sent. No
// HTTP server runs: the actions need no network.

namespace {

class uPrincipalAcoesTest : public uPrincipalTest {
protected:
  // One print server for every test of the program: the print library keeps
  // the server it first reached.
  static void SetUpTestSuite() {
    Cups = new PrivateCupsServer({{QStringLiteral("documentos"), true, true},
                                  {QStringLiteral("etiquetas"), false, true}});
  }
  static void TearDownTestSuite() {
    delete Cups;
    Cups = nullptr;
  }

  void SetUp() override {
    uPrincipalTest::SetUp();
    ASSERT_TRUE(Cups->Pronto()) << Cups->Log().toStdString();
    FirstJob = static_cast<int>(Cups->Trabalhos().size()) + 1;
    WriteFileBytes(cfgFile(), CfgDatBytes("2", "2", "documentos", "RAW:etiquetas", ""));
  }

  // Presses the button named Name, hidden or not, and waits until the
  // documents it handed over have printed.
  void press(const char* Name) {
    widget<QPushButton>(Name)->click();
    EXPECT_TRUE(ProcessEventsUntil([this] { return Servico->DocumentosPendentes() == 0; }))
        << Name;
  }

  // The bytes of the jobs of this test, waiting for Count of them.
  std::vector<QByteArray> jobs(int Count) {
    const int total = FirstJob - 1 + Count;
    EXPECT_EQ(Cups->Trabalhos(total).size(), total) << logLines().join('\n').toStdString();
    std::vector<QByteArray> all;
    for (int job = FirstJob; job <= total; ++job)
      all.push_back(Cups->BytesDoTrabalho(job));
    return all;
  }
  // The number of jobs of this test the server holds now.
  int jobCount() const { return static_cast<int>(Cups->Trabalhos().size()) - (FirstJob - 1); }

  // The folder the QR pictures of requests are saved in; no action makes it.
  QString imagesFolder() const { return Home.path() + "/Imagens"; }

  static PrivateCupsServer* Cups;
  int FirstJob = 1;
};

PrivateCupsServer* uPrincipalAcoesTest::Cups = nullptr;

// The first of Commands not found in Job after the one before it; empty
// when each is there in that order.
QString missingCommand(const QByteArray& Job, const std::vector<QByteArray>& Commands) {
  QStringList commands;
  for (const QByteArray& command : Commands)
    commands << QString::fromLatin1(command);
  return ForaDeOrdem(QString::fromLatin1(Job), commands);
}

} // namespace

TEST_F(uPrincipalAcoesTest, EachDocumentButtonPrintsItsSampleThroughTheQueueOfTheSettings) {
  struct TCaso {
    const char* Botao;
    QStringList Textos;
    // The document shows the QR picture that ships with the program.
    bool Qr;
  };
  const std::vector<TCaso> casos = {
      {"btnOv",
       {u"ORÇAMENTO DE"_qs, "Ferragens Modelo Exemplo Ltda", "CNPJ: 27.461.839/0001-83", "20481",
        "Renata Vilela Quintana", "Otavio Prates", "Cartao de Credito 3x",
        "Furadeira de Impacto 650W", "1.200,00", "Trena Emborrachada 5m", "1.399,00",
        "Data de Vencimento 22/12/2026", "Rua das Acacias Ficticias"},
       true},
      {"btnImprimir",
       {"Oficina Conserta Exemplo", u"ORDEM DE SERVIÇO"_qs, "3175", "Heitor Fontana Ribas",
        "Valor 1.150,00", "Fonte de alimentacao", "Bolsa de transporte"},
       true},
      {"Button1",
       {"Oficina Conserta Exemplo", "TERMO DE GARANTIA", "3175", "Heitor Fontana Ribas",
        "Troca da placa de alimentacao", "Teste de bateria e carga"},
       true},
      {"btnCarnet",
       {u"CARNÊ DE PAGAMENTOS"_qs, "20482", "Renata Vilela Quintana", "Jogo de Brocas 15 Pecas",
        "PARCELAMENTOS", "7701", "1/3", "07/01/2027", "466,34", "7703", "3/3"},
       false},
      {"Button2",
       {"Ferragens Modelo Exemplo", "RECIBO", "##1.466,34#", "Renata Vilela Quintana",
        "318.574.926-09", "mil, quatrocentos e sessenta e seis reais",
        "Referente a parcela 1/3 da venda 20482"},
       false},
      {"btnEspelhoFaturamento",
       {"CONDICIONAL", "5520", "Renata Vilela Quintana", "Furadeira de Impacto 650W",
        "Mercadoria separada para conferencia", "Declaro para os devidos fins"},
       false},
  };
  for (std::size_t i = 0; i < casos.size(); ++i) {
    SCOPED_TRACE(casos[i].Botao);
    press(casos[i].Botao);
    const std::vector<QByteArray> all = jobs(static_cast<int>(i) + 1);
    ASSERT_EQ(all.size(), i + 1);
    ASSERT_TRUE(all.back().startsWith("%PDF")) << all.back().left(40).toStdString();
    const PdfFile pdf(all.back());
    const QString texto = pdf.Text();
    EXPECT_EQ(ForaDeOrdem(texto, casos[i].Textos).toStdString(), "") << texto.toStdString();
    EXPECT_EQ(CodigosDasImagens(pdf), casos[i].Qr ? QStringList{QString::fromLatin1(TextoQrCodeAmostras)}
                                                  : QStringList());
  }
  // Nothing was downloaded.
  EXPECT_FALSE(QFileInfo::exists(imagesFolder()));
}

TEST_F(uPrincipalAcoesTest, EachLabelButtonSendsItsSampleToTheLabelPath) {
  struct TCaso {
    const char* Botao;
    // The characteristic commands of each job, in order.
    std::vector<std::vector<QByteArray>> Trabalhos;
  };
  const std::vector<TCaso> casos = {
      // Six products, three across: two full rows.
      {"btnEtiquetaArgoxEan13",
       {{InicioPpla, "121100001700055LOJA MODELO EXEMPLO\r", "1F22060008000452000001000014\r",
         "111100000450210TAM P\r", "1F22060008007352000001000038\r", FimPpla},
        {InicioPpla, "1F22060008000452000001000045\r", "121100000150405R$ 1.149,00\r",
         "1F22060008007352000001000069\r", FimPpla}}},
      {"btnImpEtiqElginL42DT",
       {{InicioPplb, "A304,1,0,2,1,2,N,\"Loja Modelo Exemplo\"\n", "\"REF.: CAM-210\"",
         "\"ID: 100245\"", "A304,160,0,2,1,3,N,\" R$ 89,90\"\n", FimPplb}}},
      {"Button4",
       {{InicioPplb, "A304,1,0,2,1,2,N,\"Loja Modelo Exemplo\"\n",
         "A304,48,0,2,1,1,N,\"ID: 100245\"\n",
         "b352,72,Q,m2,s5,eL,iA,\"http://example.com/p/100245\"\n", FimPplb}}},
      // Two labels from column 2, then the same job again: two rows of
      // columns 2 and 3.
      {"btnOsEtiquetaArgox",
       {{InicioPpla, "121100001700405OFICINA CONSERTA EXEMPLO\r", "1311000010004453175\r",
         "121100000550405Heitor Fontana Rib\r", "121100000150745(11) 5555-0178\r", FimPpla},
        {InicioPpla, "121100001700405OFICINA CONSERTA EXEMPLO\r", "1311000010004453175\r",
         "121100000550405Heitor Fontana Rib\r", "121100000150745(11) 5555-0178\r", FimPpla}}},
  };
  std::size_t antes = 0;
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Botao);
    press(caso.Botao);
    const std::vector<QByteArray> all = jobs(static_cast<int>(antes + caso.Trabalhos.size()));
    ASSERT_EQ(all.size(), antes + caso.Trabalhos.size());
    for (std::size_t j = 0; j < caso.Trabalhos.size(); ++j) {
      EXPECT_EQ(missingCommand(all[antes + j], caso.Trabalhos[j]).toStdString(), "")
          << all[antes + j].toStdString();
    }
    antes = all.size();
  }
  // The service-order jobs place nothing in column 1.
  const std::vector<QByteArray> all = jobs(6);
  ASSERT_EQ(all.size(), 6u);
  for (std::size_t j : {4u, 5u})
    EXPECT_FALSE(all[j].contains("0045OFICINA"));
}

TEST_F(uPrincipalAcoesTest, CancellingTheDynamicLabelChoicePrintsNothingAndFreesTheDialog) {
  QStringList options;
  QPointer<QDialog> seen;
  {
    const auto cancel = answerNextDialog(QString(), [&](QDialog* Dialog) {
      seen = Dialog;
      for (QRadioButton* radio : Dialog->findChildren<QRadioButton*>())
        options << radio->text();
    });
    press("btnEtiquetaDinamica");
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(seen.isNull());
  QStringList expected;
  for (const TAmostraEtiquetaDinamica& amostra : AmostrasEtiquetaDinamica())
    expected << amostra.Opcao;
  EXPECT_EQ(options, expected);
  // The next job of the server is the label printed after it.
  press("btnImpEtiqElginL42DT");
  const std::vector<QByteArray> all = jobs(1);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_TRUE(all.front().contains("Loja Modelo Exemplo"));
  EXPECT_EQ(jobCount(), 1);
}

TEST_F(uPrincipalAcoesTest, EachDynamicLabelOptionReachesTheLabelPath) {
  struct TCaso {
    int Opcao;
    const char16_t* Aviso;
    std::vector<QByteArray> Comandos;
  };
  const std::vector<TCaso> casos = {
      {0, u"",
       {InicioPplb, "A304,1,0,2,1,2,N,\"Loja Modelo Exemplo\"\n",
        "A304,48,0,2,1,1,N,\"Camiseta Algodao\"\n", "A304,160,0,2,1,3,N,\"R$ 89,90\"\n",
        FimPplb}},
      {1, u"O sistema vai testar a impressão com 3 etiquetas.",
       {InicioPpla, "121100001700055LOJA MODELO EXEMPLO\r", "1F22060008000552000001000014\r",
        "121200000200055  R$ 49,90\r", "1F22060008004052000001000021\r",
        "121200000200405  R$ 1.299,00\r", FimPpla}},
      {2, u"O sistema vai testar a impressão com 1 etiqueta com QRCode.",
       {InicioPpla, "121100001700055LOJA MODELO EXEMPLO\r",
        "1W1D44000003000552,LA,http://example.com/produto/100245\r", FimPpla}},
      {3, u"",
       {InicioPplb, "A36,32,0,2,1,2,N,\"LOJA MODELO EXEMPLO\"\n", "\"REF: CAM-210\"",
        "\"TAM: P\"", "B36,116,0,9,2,2,48,N,\"100245\"\n", "A36,216,0,2,1,2,N,\"  R$ 89,90\"\n",
        "A316,32,0,2,1,2,N,\"LOJA MODELO EXEMPLO\"\n", "A595,216,0,2,1,2,N,\"  R$ 1.149,00\"\n",
        FimPplb}},
      {4, u"",
       {InicioPplb, "A304,1,0,2,1,2,N,\"Loja Modelo Exemplo\"\n",
        "b352,72,Q,m2,s5,eL,iA,\"http://example.com/p/100245\"\n", FimPplb}},
  };
  const std::vector<TAmostraEtiquetaDinamica>& amostras = AmostrasEtiquetaDinamica();
  for (std::size_t i = 0; i < casos.size(); ++i) {
    const TCaso& caso = casos[i];
    SCOPED_TRACE(caso.Opcao);
    QString info;
    {
      // The information box, when there is one, comes after the choice.
      std::optional<TModalAnswer> infoAnswer;
      const QString aviso = QString::fromUtf16(caso.Aviso);
      const auto choose = answerNextDialog(
          amostras[static_cast<std::size_t>(caso.Opcao)].Opcao, [&](QDialog*) {
            if (!aviso.isEmpty() && !infoAnswer)
              infoAnswer.emplace(readNextMessage(info));
          });
      press("btnEtiquetaDinamica");
      EXPECT_EQ(info, aviso);
    }
    const std::vector<QByteArray> all = jobs(static_cast<int>(i) + 1);
    ASSERT_EQ(all.size(), i + 1);
    EXPECT_EQ(missingCommand(all.back(), caso.Comandos).toStdString(), "")
        << all.back().toStdString();
  }
}

TEST_F(uPrincipalAcoesTest, ADocumentActionWhoseFillFailsPrintsNothingAndSaysWhy) {
  // A logo file of the settings that is no picture stops the quote's fill.
  const QString logo = Home.path() + "/logo.png";
  WriteFileBytes(logo, "no picture");
  edit("edtCaminhoLogotipo")->setText(logo);
  widget<QAction>("Mostrarlog1")->trigger();
  QString text;
  {
    const auto answer = readNextMessage(text);
    press("btnOv");
  }
  EXPECT_EQ(text, u"Imagem inválida: "_qs + logo);
  // The daily log holds the error; the log pane is not its place.
  EXPECT_TRUE(logLines().contains(text)) << logLines().join('\n').toStdString();
  EXPECT_EQ(widget<QPlainTextEdit>("log")->toPlainText(), "");

  // The next job of the server is the quote printed after it.
  edit("edtCaminhoLogotipo")->setText("");
  press("btnOv");
  const std::vector<QByteArray> all = jobs(1);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_TRUE(PdfFile(all.front()).Text().contains(u"ORÇAMENTO DE"_qs));
  EXPECT_EQ(jobCount(), 1);
}

TEST_F(uPrincipalAcoesTest, PrintErrorsAndRefusedRequestsReachTheDailyLogButNotThePane) {
  widget<QAction>("Mostrarlog1")->trigger();
  edit("edtImpressoraDefinida")->setText("fila-que-nao-existe");
  QString text;
  {
    const auto answer = readNextMessage(text);
    press("btnOv");
  }
  EXPECT_EQ(text, u"Impressora não encontrada [fila-que-nao-existe]"_qs);
  Servico->svsBodyTooLarge(123);
  const QString refused =
      QStringLiteral("Pedido recusado: corpo de 123 bytes acima do limite de %1 bytes")
          .arg(VelHttpMaxBody);
  QCoreApplication::processEvents();
  EXPECT_TRUE(logLines().contains(text)) << logLines().join('\n').toStdString();
  EXPECT_TRUE(logLines().contains(refused)) << logLines().join('\n').toStdString();
  EXPECT_EQ(widget<QPlainTextEdit>("log")->toPlainText(), "");
  EXPECT_EQ(jobCount(), 0);
}

TEST_F(uPrincipalAcoesTest, EveryTestActionPrintsWithoutANetwork) {
  // An error box of an action fails the test and is closed, so that the
  // next action runs.
  QTimer errorBoxes;
  QObject::connect(&errorBoxes, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      ADD_FAILURE() << "error box: " << box->text().toStdString();
      CloseWindow(box);
    }
  });
  errorBoxes.start(20);
  // Answers the draft-mode preview by printing from it.
  const auto printFromPreview = [] {
    return WhenModal([](QWidget* Preview) { ButtonWithText(Preview, "Imprimir")->click(); });
  };
  struct TAcao {
    const char* Nome;
    std::function<void()> Disparar;
    int Trabalhos;
  };
  const auto button = [this](const char* Name) { return [this, Name] { press(Name); }; };
  const std::vector<TAcao> acoes = {
      {"btnOv", button("btnOv"), 1},
      {"Button3",
       [&] {
         const auto answer = printFromPreview();
         widget<QPushButton>("Button3")->click();
       },
       1},
      {"btnImprimir", button("btnImprimir"), 1},
      {"Button1", button("Button1"), 1},
      {"btnCarnet", button("btnCarnet"), 1},
      {"Button2", button("Button2"), 1},
      {"btnEspelhoFaturamento", button("btnEspelhoFaturamento"), 1},
      {"btnOsEtiquetaArgox", button("btnOsEtiquetaArgox"), 2},
      {"btnEtiquetaArgoxEan13", button("btnEtiquetaArgoxEan13"), 2},
      {"btnImpEtiqElginL42DT", button("btnImpEtiqElginL42DT"), 1},
      {"Button4", button("Button4"), 1},
      {"btnEtiquetaDinamica",
       [&] {
         const auto choose = answerNextDialog(AmostrasEtiquetaDinamica().front().Opcao);
         press("btnEtiquetaDinamica");
       },
       1},
      {"Imprimirteste1",
       [&] {
         const auto answer = printFromPreview();
         widget<QAction>("Imprimirteste1")->trigger();
       },
       1},
  };
  int esperados = 0;
  for (const TAcao& acao : acoes) {
    SCOPED_TRACE(acao.Nome);
    acao.Disparar();
    esperados += acao.Trabalhos;
    const std::vector<QByteArray> all = jobs(esperados);
    ASSERT_EQ(all.size(), static_cast<std::size_t>(esperados));
    EXPECT_EQ(jobCount(), esperados);
    for (std::size_t j = all.size() - static_cast<std::size_t>(acao.Trabalhos); j < all.size(); ++j)
      EXPECT_FALSE(all[j].isEmpty());
  }
  EXPECT_FALSE(QFileInfo::exists(imagesFolder()));
}

TEST_F(uPrincipalAcoesTest, TheDraftModeActionsPreviewAndSendTheirPagesRawToTheQueue) {
  struct TCaso {
    std::function<void()> Acao;
    QString Caption;
    std::vector<QByteArray> Trechos;
  };
  const std::vector<TCaso> casos = {
      {[this] { widget<QPushButton>("Button3")->click(); }, u"Visualização da Impressão"_qs,
       {"\x1b@", TextToCodePage(u"Orçamento de Venda #SEM VALOR FISCAL#"_qs, 850),
        "Furadeira de Impacto 650W", "DADOS DA ENTREGA", "\x0c"}},
      {[this] { widget<QAction>("Imprimirteste1")->trigger(); }, u"Impressão de cheques"_qs,
       {"\x1b@", "##100,00##", "#CEM REAIS", QByteArray(63, '#'), "\x0c"}},
  };
  int esperados = 0;
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Caption.toStdString());
    // Closing the preview prints nothing; printing from it sends one job.
    for (const char* botao : {"Fechar", "Imprimir"}) {
      QString caption;
      {
        const auto answer = WhenModal([&caption, botao](QWidget* AModal) {
          caption = AModal->windowTitle();
          ButtonWithText(AModal, QString::fromLatin1(botao))->click();
        });
        caso.Acao();
      }
      EXPECT_EQ(caption, caso.Caption);
      if (QByteArray(botao) == "Imprimir")
        jobs(++esperados);  // waits for the job
      EXPECT_EQ(jobCount(), esperados) << logLines().join('\n').toStdString();
    }
    const QByteArray trabalho = jobs(esperados).back();
    for (const QByteArray& trecho : caso.Trechos)
      EXPECT_TRUE(trabalho.contains(trecho)) << trecho.toStdString();
  }
}


// Closing the window is the program's stop: a dialog open (here a choice a
// request waits on) closes as if cancelled, the work that asked for it ends
// as not done, the window hides and the service's stop ends.
TEST_F(uPrincipalTest, ClosingTheWindowClosesEveryDialogAndStopsTheService) {
  window().show();
  Servico->Iniciar();
  bool concluida = false;
  QObject::connect(Servico.get(), &TVelServicoImpressao::ParadaConcluida,
                   [&] { concluida = true; });
  std::atomic<bool> paradaNaEscolha{false};
  std::thread pedido([&] {
    int escolha = 0;
    try {
      Servico->Operador().Escolher(QStringLiteral("Escolha"), {"A", "B"}, escolha);
    } catch (const EVelParada&) {
      paradaNaEscolha = true;
    }
  });
  // The window is closed from the choice's own event loop, as the close
  // button or a signal would be while the choice shows.
  bool escolhaAberta = false;
  QTimer fechar;
  QObject::connect(&fechar, &QTimer::timeout, [&] {
    if (!QApplication::activeModalWidget())
      return;
    escolhaAberta = true;
    fechar.stop();
    window().close();
  });
  fechar.start(50);
  // A dialog the stop leaves open fails the test and is closed, so that the
  // test ends.
  bool dialogoFicou = false;
  QTimer::singleShot(std::chrono::seconds(5), &window(), [&] {
    while (QWidget* modal = QApplication::activeModalWidget()) {
      dialogoFicou = true;
      modal->close();
    }
  });
  const auto ate = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((!concluida || !paradaNaEscolha) && std::chrono::steady_clock::now() < ate)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_FALSE(dialogoFicou) << "a dialog outlived the stop";
  pedido.join();
  EXPECT_TRUE(escolhaAberta) << "the choice never showed";
  EXPECT_TRUE(paradaNaEscolha);
  EXPECT_TRUE(concluida);
  EXPECT_FALSE(window().isVisible());
  EXPECT_FALSE(Servico->Ativo());
}
