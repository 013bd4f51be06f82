// The main window: the version in its caption, what shows at start, the
// settings edits and their buttons, the log pane, and the actions that are
// not built yet.
#include "uPrincipal.h"

#include "EuStdCtrls.h"
#include "VelBase.h"
#include "VelUtilDateTime.h"
#include "VelVersion.h"
#include "uServico.h"
#include "support/VelGuiTestSupport.h"
#include "support/VelServiceTestSupport.h"
#include "support/VelTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <memory>
#include <thread>
#include <vector>

namespace {

// Folders, clock and locale of one test, and the service the window shows;
// the window is made by the test.
class uPrincipalTest : public ServiceFoldersTest {
protected:
  // The window was made from the service, so it is destroyed first, and both go before the base
  // class tears down the folders they used.
  void TearDown() override {
    Window.reset();
    Servico.reset();
    ServiceFoldersTest::TearDown();
  }

  // Both are made on first use, with port 0 for the service, so a test can write cfg.dat before
  // its first call and the new window shows that file; after both are reset, the next call builds
  // them again and they read the file afresh.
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
    // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
    // void; the name is streamed so the failure tells which widget was not found.
    T* found = window().findChild<T*>(QLatin1String(Name));
    EXPECT_NE(found, nullptr) << Name;
    return found;
  }
  TEuEdit* edit(const char* Name) { return widget<TEuEdit>(Name); }

  QString cfgFile() const { return Config.path() + "/cfg.dat"; }
  // The fixture's clock stands on 11 Dec 2026, so the day's log is this one file, under the year
  // and the locale's short month name.
  QString logFile() const { return Home.path() + "/Log/2026/dez/Log11_12_2026.txt"; }

  // The lines of the day's log without their stamps.
  QStringList logLines() const {
    QStringList lines;
    // mid(20) drops the 20-byte stamp "dd/mm/yyyy hh:mm:ss " and chopped(1) drops the '\r' left by
    // splitting on '\n'; for example "11/12/2026 14:30:05 antes\r" gives "antes".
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
  // The ASSERT returns from the lambda alone, so a modal that is not a dialog fails the test and
  // is never handed to Answer.
  return WhenModal([Answer](QWidget* Modal) {
    auto* dialog = qobject_cast<QDialog*>(Modal);
    ASSERT_NE(dialog, nullptr) << "the modal window is not a dialog";
    Answer(dialog);
  });
}

// Answers the next choice dialog with the option Option, or cancels it when
// Option is empty.
[[nodiscard]] TModalAnswer answerNextDialog(const QString& Option) {
  return onNextDialog([Option](QDialog* Dialog) {
    // An empty option rejects the dialog, which leaves the setting as it was.
    if (Option.isEmpty()) {
      Dialog->reject();
      return;
    }
    // Every radio button whose text equals Option is checked; if none matches, the dialog is still
    // accepted with whatever choice it already had.
    for (QRadioButton* radio : Dialog->findChildren<QRadioButton*>())
      if (radio->text() == Option)
        radio->setChecked(true);
    Dialog->accept();
  });
}

// The text of the next message box, which is then closed.
[[nodiscard]] TModalAnswer readNextMessage(QString& Text) {
  // Text is captured by reference, so the caller's string must outlive the returned answer; the
  // tests declare it first.
  return onNextDialog([&Text](QDialog* Dialog) {
    auto* box = qobject_cast<QMessageBox*>(Dialog);
    ASSERT_NE(box, nullptr);
    Text = box->text();
    box->accept();
  });
}

} // namespace

TEST_F(uPrincipalTest, TheCaptionEndsInTheBuildsFourNumbers) {
  // The four parts are joined with dots, and an empty version gives four zeros.
  EXPECT_EQ(FormatarVersao({1, 20, 300, 65535}), "1.20.300.65535");
  EXPECT_EQ(FormatarVersao({}), "0.0.0.0");
  EXPECT_EQ(FormatarVersao(LerVersaoPrograma()), ProgramVersionText());
  EXPECT_EQ(window().windowTitle(),
            u"VelorimPrinter - Integrações de impressão | Versão "_qs + ProgramVersionText());
}

TEST_F(uPrincipalTest, AtStartOnlyTwoTestButtonsShowAndTheLogPaneIsHidden) {
  QStringList shown;
  // Only buttons whose parent is the window count, so buttons held inside other widgets are left
  // out.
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

TEST_F(uPrincipalTest, TheEditsShowTheSettingsInForceAndEachChangeRewritesTheFile) {
  // The file is written before the first window() call, so the service and window made there start
  // from it.
  WriteFileBytes(cfgFile(), CfgDatBytes("3", "2", "P1", "x", ""));
  EXPECT_EQ(edit("edtMargemEsquerda")->text(), "3");
  EXPECT_EQ(edit("edtImpressoraDefinida")->text(), "P1");
  EXPECT_EQ(edit("edtCaminhoUsbImpressoraEtiqueta")->text(), "x");
  EXPECT_EQ(edit("edtMargemDireita")->DataType(), dtInteger);
  EXPECT_TRUE(edit("edtImpressoraDefinida")->ReadOnly());

  // Each setText saves the file at once, with every setting, not only the one edited.
  edit("edtMargemEsquerda")->setText("7");
  EXPECT_EQ(ReadFileBytes(cfgFile()), CfgDatBytes("7", "2", "P1", "x", ""));

  edit("edtMargemDireita")->setText("");
  edit("edtCaminhoUsbImpressoraEtiqueta")->setText("/dev/usb/lp0");
  edit("edtCaminhoLogotipo")->setText(u"/logos/ação<&>.bmp"_qs);
  // The accented letters of the logo path are saved as one Latin-1 byte each, while <&> are passed
  // to CfgDatBytes as they are.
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
  // The right margin emptied above was in force, yet the file kept "2", as saved shows; so the
  // rebuilt service and window read "2" back, and the file is not rewritten.
  expected.MargemDireita = "2";
  EXPECT_EQ(edit("edtMargemDireita")->text(), "2");
  EXPECT_EQ(Servico->Configuracoes().Configuracao(), expected);
  EXPECT_EQ(ReadFileBytes(cfgFile()), saved);
}

TEST_F(uPrincipalTest, ChoosingNoPrinterEmptiesThePrinterSetting) {
  WriteFileBytes(cfgFile(), CfgDatBytes("2", "2", "P1", "x", ""));
  TFDPrincipal& w = window();
  {
    // Each answer ends at its closing brace, so it can only take the dialog opened by the click
    // inside the same block.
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
    // The file dialog opens in the test's home folder.
    EXPECT_EQ(files->directory().absolutePath(), QDir(Home.path()).absolutePath());
    files->selectFile(logo);
    Dialog->accept();
  });
  w.edtCaminhoLogotipoButtonClick();
  EXPECT_EQ(edit("edtCaminhoLogotipo")->text(), logo);
  EXPECT_EQ(Servico->Configuracoes().Configuracao().CaminhoLogotipo, logo);

  // A cancelled file dialog leaves the chosen logo in the edit.
  const auto cancel = onNextDialog([](QDialog* Dialog) { Dialog->reject(); });
  w.edtCaminhoLogotipoButtonClick();
  EXPECT_EQ(edit("edtCaminhoLogotipo")->text(), logo);
}

TEST_F(uPrincipalTest, TheLabelPathButtonOnlyInforms) {
  QString text;
  const auto answer = readNextMessage(text);
  // The cast reaches the combo edit's ButtonClick, which here only opens the message box.
  qobject_cast<TEuComboEdit*>(edit("edtCaminhoUsbImpressoraEtiqueta"))->ButtonClick();
  EXPECT_EQ(text, u"O sistema gera três arquivos temporários na pasta C:\\\n"
                  u"Etiqueta.txt \nUse_usb.bat \nPrintlbl.bat \n"
                  u"Esses arquivos de configurações poderão ser removidos manualmente, pois o "
                  u"sistema criará novos arquivos quando enviar uma nova impressão."_qs);
  // With no cfg.dat, the edit keeps its design value, and the click writes no file.
  EXPECT_EQ(edit("edtCaminhoUsbImpressoraEtiqueta")->text(), "\\\\localhost\\l42");
  EXPECT_FALSE(QFile::exists(cfgFile()));
}

TEST_F(uPrincipalTest, TheActionsNotBuiltYetSaySo) {
  // MensagemFuncaoIndisponivel is a UTF-16 text, so it is read with fromUtf16.
  const QString expected = QString::fromUtf16(MensagemFuncaoIndisponivel);
  for (const char* name : {"btnOv", "Button3"}) {
    SCOPED_TRACE(name);
    QString text;
    const auto answer = readNextMessage(text);
    widget<QPushButton>(name)->click();
    EXPECT_EQ(text, expected);
  }
  for (const char* name : {"Imprimirteste1", "Mostrarbotes1"}) {
    SCOPED_TRACE(name);
    QString text;
    const auto answer = readNextMessage(text);
    widget<QAction>(name)->trigger();
    EXPECT_EQ(text, expected);
  }
  EXPECT_EQ(widget<QAction>("Mostrarlog1")->text(), "Mostrar log");
}

TEST_F(uPrincipalTest, TheLogPaneShowsLinesOnlyOnceItIsShown) {
  TFDPrincipal& w = window();
  auto* pane = widget<QPlainTextEdit>("log");
  // processEvents lets any queued line reach the pane; the hidden pane still takes none.
  Servico->Log().msglog("antes");
  QCoreApplication::processEvents();
  EXPECT_EQ(pane->toPlainText(), "");

  w.show();
  widget<QAction>("Mostrarlog1")->trigger();
  EXPECT_FALSE(pane->isHidden());
  // The height is the window's outer one, frame included.
  EXPECT_EQ(w.frameGeometry().height(), 500);
  // bottom() is y plus height minus 1, so this puts the pane's last row on the window's last row.
  EXPECT_EQ(pane->geometry().bottom(), w.height() - 1);
  Servico->Log().msglog("depois");
  // The line written from another thread reaches the pane only after processEvents, after
  // "depois", while the file holds all three lines, including the one written while the pane was
  // hidden.
  std::thread([this] { Servico->Log().msglog("de outra thread"); }).join();
  QCoreApplication::processEvents();
  EXPECT_EQ(pane->toPlainText(), "depois\nde outra thread");
  EXPECT_EQ(logLines(), QStringList({"antes", "depois", "de outra thread"}));
}
