#include "uPrincipal.h"

#include "EuStdCtrls.h"
#include "VelBase.h"
#include "VelHttpServer.h"
#include "VelUtilDateTime.h"
#include "VelVersion.h"
#include "support/VelGuiTestSupport.h"
#include "support/VelTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <thread>
#include <vector>

namespace {

// One application object for every test of this program.
class ApplicationEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    App = std::make_unique<QApplication>(Argc, Argv);
  }
  void TearDown() override { App.reset(); }

private:
  int Argc = 1;
  char Name[16] = "test_uPrincipal";
  char* Argv[2] = {Name, nullptr};
  std::unique_ptr<QApplication> App;
};

const auto* const Environment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

// Folders, clock and locale of one test; the window is made by the test.
class uPrincipalTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Config.isValid() && Home.isValid());
    qputenv("VELORIM_PRINTER_CONFIG", QFile::encodeName(Config.path()));
    qputenv("VELORIM_PRINTER_HOME", QFile::encodeName(Home.path()));
    SetClock([] { return EncodeDateTime(2026, 12, 11, 14, 30, 5); });
  }
  void TearDown() override {
    Window.reset();
    SetClock({});
    qunsetenv("VELORIM_PRINTER_CONFIG");
    qunsetenv("VELORIM_PRINTER_HOME");
  }

  TFDPrincipal& window() {
    if (!Window)
      Window = std::make_unique<TFDPrincipal>(0);
    return *Window;
  }

  QString cfgFile() const { return Config.path() + "/cfg.dat"; }
  QString logFile() const { return Home.path() + "/Log/2026/dez/Log11_12_2026.txt"; }

  // The lines of the day's log without their stamps.
  QStringList logLines() const {
    QStringList lines;
    for (const QByteArray& line : ReadFileBytes(logFile()).split('\n')) {
      if (line.isEmpty())
        continue;
      EXPECT_TRUE(line.startsWith("11/12/2026 14:30:05 ")) << line.constData();
      lines << QString::fromLatin1(line.mid(20)).chopped(1);
    }
    return lines;
  }

  FormatSettingsGuard Settings;
  QTemporaryDir Config;
  QTemporaryDir Home;
  std::unique_ptr<TFDPrincipal> Window;
};

QByteArray cfgBytes(const char* Esquerda, const char* Direita, const char* Impressora,
                    const char* Lpt, const char* Logo) {
  return QByteArray("<cfg.dat>\r\n  <MargemEsquerda>") + Esquerda +
         "</MargemEsquerda>\r\n  <MargemDireita>" + Direita +
         "</MargemDireita>\r\n  <ImpressoraPadrao>" + Impressora +
         "</ImpressoraPadrao>\r\n  <CaminhoLPT>" + Lpt + "</CaminhoLPT>\r\n  <CaminhoLogotipo>" +
         Logo + "</CaminhoLogotipo>\r\n</cfg.dat>\r\n";
}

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
// Option is empty.
[[nodiscard]] TModalAnswer answerNextDialog(const QString& Option) {
  return onNextDialog([Option](QDialog* Dialog) {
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

TVelHttpRequest post(std::initializer_list<TVelHttpRequest::TField> Fields) {
  TVelHttpRequest request;
  request.Method = "POST";
  request.Fields = Fields;
  return request;
}

} // namespace

TEST(uPrincipalVersion, TheCaptionVersionIsTheBuildsFourNumbers) {
  EXPECT_EQ(FormatarVersao({1, 20, 300, 65535}), "1.20.300.65535");
  EXPECT_EQ(FormatarVersao({}), "0.0.0.0");
  EXPECT_EQ(FormatarVersao(LerVersaoPrograma()), ProgramVersionText());
}

TEST_F(uPrincipalTest, TheDailyLogFileIsNamedAfterTheDateInTheLocale) {
  TFormatSettings settings;
  const TDateTime day = EncodeDateTime(2026, 12, 11, 23, 59, 59);
  EXPECT_EQ(ArquivoLogDiario(day, settings), Home.path() + "/Log/2026/dez/Log11_12_2026.txt");
  settings.DateSeparator = u'-';
  settings.ShortMonthNames[0] = "Jan.";
  EXPECT_EQ(ArquivoLogDiario(EncodeDate(2027, 1, 2), settings),
            Home.path() + "/Log/2027/Jan./Log02-01-2027.txt");
}

TEST_F(uPrincipalTest, TheWindowShowsItsDesignAndVersion) {
  TFDPrincipal& w = window();
  EXPECT_EQ(w.windowTitle(),
            u"VelorimPrinter - Integrações de impressão | Versão "_qs + ProgramVersionText());
  EXPECT_EQ(w.size(), QSize(771, 530));
  EXPECT_EQ(w.Label1->text(),
            u"Software de integração de impressão com os aplicativos web da Velorim Sistemas"_qs);
  EXPECT_EQ(w.EuLabel2->text(), "Somente se a impressora estiver conectada na porta USB");
  EXPECT_TRUE(w.log->isHidden());
  EXPECT_TRUE(w.log->isReadOnly());
  EXPECT_NE(w.Porta(), 0);
  EXPECT_FALSE(w.ImpressaoEmAndamento);
  EXPECT_FALSE(w.Timer1->isActive());
  EXPECT_EQ(w.Timer1->interval(), 1000);

  struct TEdit {
    TEuEdit* Edit;
    QString Caption;
    QString Text;
  };
  const std::vector<TEdit> edits = {
      {w.edtImpressoraDefinida, u"Impressora padrão NFC-e"_qs, ""},
      {w.edtCaminhoLogotipo, "Caminho LogoMarca da Empresa ", ""},
      {w.edtMargemDireita, "Margem direita", "2"},
      {w.edtMargemEsquerda, "Margem esquerda", "2"},
      {w.edtCaminhoUsbImpressoraEtiqueta,
       "Caminho para LPT1 (\\\\nome_do_computador\\nome_do_mapeamento_impressora)",
       "\\\\localhost\\l42"},
  };
  for (const TEdit& e : edits) {
    SCOPED_TRACE(e.Caption.toStdString());
    EXPECT_EQ(e.Edit->LabelCaption(), e.Caption);
    EXPECT_EQ(e.Edit->text(), e.Text);
  }
  EXPECT_TRUE(w.edtImpressoraDefinida->ReadOnly());
  EXPECT_EQ(w.edtMargemEsquerda->DataType(), dtInteger);

  struct TButton {
    QPushButton* Button;
    QString Caption;
    bool Visible;
  };
  const std::vector<TButton> buttons = {
      {w.btnOv, u"Imprimir Orçamento de Venda"_qs, true},
      {w.Button3, "Imprimir Pedido Venda modo drafit", true},
      {w.btnImprimir, "Imprimir Comprovante OS", false},
      {w.Button1, "Imprimir Termo de Garantia", false},
      {w.btnCarnet, u"Imprimir Carnê de Pagamento"_qs, false},
      {w.Button2, "Imprimir recibo", false},
      {w.btnEspelhoFaturamento, "Imprimir Espelho Faturamento", false},
      {w.btnOsEtiquetaArgox, "Imprimir OS Etiqueta Argox", false},
      {w.btnEtiquetaArgoxEan13, "Imprimir Etiqueta Argox Ean13", false},
      {w.btnImpEtiqElginL42DT, u"Imprimir Etiqueta Elgin L42 DT sem Código Barras"_qs, false},
      {w.Button4, "Imprimir Etiqueta Elgin L42 DT com QRCode LVT", false},
      {w.btnEtiquetaDinamica, u"Imprimir Etiqueta Dinâmica"_qs, false},
  };
  for (const TButton& b : buttons) {
    SCOPED_TRACE(b.Caption.toStdString());
    EXPECT_EQ(b.Button->text(), b.Caption);
    EXPECT_EQ(!b.Button->isHidden(), b.Visible);
  }

  QStringList items;
  for (const QAction* action : w.pp->actions())
    items << action->text();
  EXPECT_EQ(items, QStringList({"Mostrar log", "Imprimir teste", u"Mostrar botões"_qs}));
  EXPECT_EQ(w.Label1->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST_F(uPrincipalTest, WithoutASettingsFileTheDesignValuesStayAndNothingIsWritten) {
  window();
  EXPECT_FALSE(QFile::exists(cfgFile()));
  EXPECT_EQ(window().Configuracao(), TConfiguracao());
}

TEST_F(uPrincipalTest, EveryChangeRewritesTheFileAndARestartReadsItBack) {
  TFDPrincipal& w = window();
  w.edtMargemEsquerda->setText("7");
  EXPECT_EQ(ReadFileBytes(cfgFile()), cfgBytes("7", "2", "", "\\\\localhost\\l42", ""));

  w.edtMargemDireita->setText("");
  w.edtCaminhoUsbImpressoraEtiqueta->setText("/dev/usb/lp0");
  w.edtCaminhoLogotipo->setText(u"/logos/ação<&>.bmp"_qs);
  w.edtImpressoraDefinida->setText("Balcao");
  const QByteArray saved =
      cfgBytes("7", "2", "Balcao", "/dev/usb/lp0", "/logos/a\xE7\xE3o<&>.bmp");
  EXPECT_EQ(ReadFileBytes(cfgFile()), saved);

  TConfiguracao expected;
  expected.MargemEsquerda = "7";
  expected.MargemDireita = "";
  expected.ImpressoraPadrao = "Balcao";
  expected.CaminhoLPT = "/dev/usb/lp0";
  expected.CaminhoLogotipo = u"/logos/ação<&>.bmp"_qs;
  EXPECT_EQ(w.Configuracao(), expected);

  Window.reset();
  TFDPrincipal& again = window();
  expected.MargemDireita = "2";
  EXPECT_EQ(again.Configuracao(), expected);
  EXPECT_EQ(again.edtCaminhoLogotipo->text(), u"/logos/ação<&>.bmp"_qs);
  EXPECT_EQ(ReadFileBytes(cfgFile()), saved);
}

TEST_F(uPrincipalTest, LoadingFillsMissingMarginsWithTwoAndEmptiesOtherMissingTags) {
  WriteFileBytes(cfgFile(), "<cfg.dat>\n<MargemEsquerda></MargemEsquerda>"
                            "<ImpressoraPadrao>P1</ImpressoraPadrao></cfg.dat>");
  TFDPrincipal& w = window();
  EXPECT_EQ(w.edtMargemEsquerda->text(), "2");
  EXPECT_EQ(w.edtMargemDireita->text(), "2");
  EXPECT_EQ(w.edtImpressoraDefinida->text(), "P1");
  EXPECT_EQ(w.edtCaminhoUsbImpressoraEtiqueta->text(), "");
  EXPECT_EQ(ReadFileBytes(cfgFile()), cfgBytes("2", "2", "P1", "", ""));
}

TEST_F(uPrincipalTest, AFileIsReadInTheEncodingItsByteOrderMarkNamesAndWrittenBackInItsNormalForm) {
  const QString texto = u"<cfg.dat>\n<MargemEsquerda>3</MargemEsquerda><MargemDireita>4"
                        u"</MargemDireita><ImpressoraPadrao>Caixa \u00E7</ImpressoraPadrao>"
                        u"<CaminhoLPT>FILE:/tmp/sa\u00EDda.prn</CaminhoLPT>"
                        u"<CaminhoLogotipo>/l/\u00E7.bmp</CaminhoLogotipo></cfg.dat>"_qs;
  for (const auto codificacao :
       {QStringConverter::Utf8, QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
    SCOPED_TRACE(QStringConverter::nameForEncoding(codificacao));
    Window.reset();
    WriteFileBytes(cfgFile(), QStringEncoder(codificacao, QStringConverter::Flag::WriteBom)(texto));
    TFDPrincipal& w = window();
    EXPECT_EQ(w.edtMargemEsquerda->text(), "3");
    EXPECT_EQ(w.edtMargemDireita->text(), "4");
    EXPECT_EQ(w.edtImpressoraDefinida->text(), u"Caixa \u00E7"_qs);
    EXPECT_EQ(w.edtCaminhoUsbImpressoraEtiqueta->text(), u"FILE:/tmp/sa\u00EDda.prn"_qs);
    EXPECT_EQ(w.edtCaminhoLogotipo->text(), u"/l/\u00E7.bmp"_qs);
    // The loaded values differ from the design values, so the file is
    // rewritten: Windows-1252, CR LF, no mark.
    EXPECT_EQ(ReadFileBytes(cfgFile()),
              cfgBytes("3", "4", "Caixa \xE7", "FILE:/tmp/sa\xED" "da.prn", "/l/\xE7.bmp"));
  }
}

TEST_F(uPrincipalTest, ChoosingNoPrinterEmptiesThePrinterSetting) {
  WriteFileBytes(cfgFile(), cfgBytes("2", "2", "P1", "x", ""));
  TFDPrincipal& w = window();
  const auto cancel = answerNextDialog("");
  w.edtImpressoraDefinida->ButtonClick();
  EXPECT_EQ(w.edtImpressoraDefinida->text(), "P1");

  const auto none = answerNextDialog(u"Não definir impressora"_qs);
  w.edtImpressoraDefinida->ButtonClick();
  EXPECT_EQ(w.edtImpressoraDefinida->text(), "");
  EXPECT_EQ(ReadFileBytes(cfgFile()), cfgBytes("2", "2", "", "x", ""));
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
  w.edtCaminhoLogotipo->ButtonClick();
  EXPECT_EQ(w.edtCaminhoLogotipo->text(), logo);
  EXPECT_EQ(w.Configuracao().CaminhoLogotipo, logo);

  const auto cancel = onNextDialog([](QDialog* Dialog) { Dialog->reject(); });
  w.edtCaminhoLogotipo->ButtonClick();
  EXPECT_EQ(w.edtCaminhoLogotipo->text(), logo);
}

TEST_F(uPrincipalTest, TheLabelPathButtonOnlyInforms) {
  TFDPrincipal& w = window();
  QString text;
  const auto answer = onNextDialog([&text](QDialog* Dialog) {
    auto* box = qobject_cast<QMessageBox*>(Dialog);
    ASSERT_NE(box, nullptr);
    text = box->text();
    box->accept();
  });
  w.edtCaminhoUsbImpressoraEtiqueta->ButtonClick();
  EXPECT_EQ(text, u"O sistema gera três arquivos temporários na pasta C:\\\n"
                  u"Etiqueta.txt \nUse_usb.bat \nPrintlbl.bat \n"
                  u"Esses arquivos de configurações poderão ser removidos manualmente, pois o "
                  u"sistema criará novos arquivos quando enviar uma nova impressão."_qs);
  EXPECT_EQ(w.edtCaminhoUsbImpressoraEtiqueta->text(), "\\\\localhost\\l42");
  EXPECT_FALSE(QFile::exists(cfgFile()));
}

TEST_F(uPrincipalTest, TheLogPaneShowsLinesOnlyOnceItIsShown) {
  TFDPrincipal& w = window();
  w.msglog("antes");
  QCoreApplication::processEvents();
  EXPECT_EQ(w.log->toPlainText(), "");

  w.Mostrarlog1Click();
  EXPECT_FALSE(w.log->isHidden());
  EXPECT_EQ(w.height(), 500);
  w.msglog("depois");
  std::thread([&w] { w.msglog("de outra thread"); }).join();
  QCoreApplication::processEvents();
  EXPECT_EQ(w.log->toPlainText(), "depois\nde outra thread");
  EXPECT_EQ(logLines(), QStringList({"antes", "depois", "de outra thread"}));
}

// The dispatcher's log lines and the routine each request reaches.
TEST_F(uPrincipalTest, TheDispatcherLogsEachRequestAndCallsItsRoutine) {
  QStringList calls;
  TRotinasImpressao rotinas;
  auto record = [&calls](const QString& Name) {
    return [&calls, Name](auto... Args) {
      QStringList parts{Name};
      ((parts << QVariant(Args).toString()), ...);
      calls << parts.join('|');
    };
  };
  rotinas.ImprimirNFCe = record("ImprimirNFCe");
  rotinas.OSComprovante = record("OSComprovante");
  rotinas.OSTermoGarantia = record("OSTermoGarantia");
  rotinas.OSEtiquetaArgox = record("OSEtiquetaArgox");
  rotinas.ImprimirEtiquetaArgoxEan13 = record("Ean13");
  rotinas.ImprimirEtiquetaArgoxEan13_Modelo2 = record("Ean13_Modelo2");
  rotinas.ImprimirEtiquetaElginL42DTSemCodigoBarras = record("ElginSem");
  rotinas.ImprimirEtiquetaElginL42DTComQRCodeLVT = record("ElginQR");
  rotinas.ImprimirEtiquetaDinamica = record("Dinamica");
  rotinas.VendaOrcamento = record("VendaOrcamento");
  rotinas.Carne = record("Carne");
  rotinas.EspelhoFaturamento = record("EspelhoFaturamento");
  rotinas.ImprimirRecibo = record("ImprimirRecibo");
  window().SetRotinasImpressao(rotinas);

  struct TCase {
    const char* Name;
    TVelHttpRequest Request;
    QStringList Log;  // after "Recebendo comando..."
    QStringList Calls;
  };
  TVelHttpRequest get;
  get.Method = "GET";
  get.Fields = {{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", "[]"}};
  const std::vector<TCase> cases = {
      {"GET", get, {}, {}},
      {"invoice",
       post({{"TipoImpressao", "Recibo40"}, {"XML", "http://h/n.xml"}, {"QtdImpressao", "2"},
             {"SistemaVersao", "S 1"}, {"Usuario", "ana"}, {"Tipo", "t"}}),
       {"Recebendo comando (POST)", "XML..."},
       {"ImprimirNFCe|http://h/n.xml|S 1|ana|t|2"}},
      {"service-order receipt",
       post({{"TipoImpressao", "OSComprovante"}, {"DadosPrincipais", "[1]"},
             {"DadosAcessorios", "[2]"}}),
       {"Recebendo comando (POST)", "TipoImpressao: OSComprovante", "DadosPrincipais:[1]",
        u"DadosAcessórios:[2]"_qs},
       {"OSComprovante|[1]|[2]"}},
      {"receipt without accessories",
       post({{"TipoImpressao", "OSComprovante"}, {"DadosPrincipais", "[1]"}}),
       {"Recebendo comando (POST)", "TipoImpressao: OSComprovante", "DadosPrincipais:[1]",
        u"DadosAcessórios:"_qs},
       {}},
      {"warranty with only its main data",
       post({{"TipoImpressao", "OSTermoGarantia"}, {"DadosPrincipais", "[1]"}}),
       {"Recebendo comando (POST)", "TipoImpressao: OSTermoGarantia", "DadosPrincipais:[1]",
        u"Dados serviços:"_qs},
       {"OSTermoGarantia|[1]|"}},
      {"service-order labels",
       post({{"TipoImpressao", "OSEtiquetaArgox"}, {"DadosPrincipais", "[1]"}}),
       {"Recebendo comando (POST)", "TipoImpressao: OSEtiquetaArgox", "DadosPrincipais:[1]"},
       {"OSEtiquetaArgox|[1]"}},
      {"EAN-13 labels", post({{"TipoImpressao", "EtiquetaArgoxEan13"}, {"Link", "http://l"}}),
       {"Recebendo comando (POST)", "TipoImpressao: EtiquetaArgoxEan13", "LINK ARGOX 13:http://l"},
       {"Ean13|http://l"}},
      {"EAN-13 labels, second model",
       post({{"TipoImpressao", "EtiquetaArgoxEan13_Modelo2"}, {"Link", "http://l"}}),
       {"Recebendo comando (POST)", "TipoImpressao: EtiquetaArgoxEan13_Modelo2",
        "LINK ARGOX 13:http://l"},
       {"Ean13_Modelo2|http://l"}},
      {"label without barcode",
       post({{"TipoImpressao", "EtiquetaElginL42DTSemCodigoBarras"}, {"Link", "http://l"}}),
       {"Recebendo comando (POST)", "TipoImpressao: EtiquetaElginL42DTSemCodigoBarras",
        "LINK Elgin L42 DT:http://l"},
       {"ElginSem|http://l"}},
      {"label with QR code",
       post({{"TipoImpressao", "EtiquetaElginL42DTComQRCodeLVT"}, {"Link", "http://l"}}),
       {"Recebendo comando (POST)", "TipoImpressao: EtiquetaElginL42DTComQRCodeLVT",
        "LINK Elgin L42 DT QRCode LVThttp://l"},
       {"ElginQR|http://l"}},
      {"dynamic label",
       post({{"TipoImpressao", "EtiquetaDinamica"}, {"Link", "http://l/d?x=1"},
             {"pcugenerico", "7"}}),
       {"Recebendo comando (POST)", "TipoImpressao: EtiquetaDinamica",
        "LINK etiqueta dinamicahttp://l/d?x=1"},
       {"Dinamica|http://l/d?x=1&pcugenerico=7&TipoImpressao=EtiquetaDinamica"}},
      {"dynamic label without pcugenerico",
       post({{"TipoImpressao", "EtiquetaDinamica"}, {"Link", "http://l/d"}}),
       {"Recebendo comando (POST)", "TipoImpressao: EtiquetaDinamica",
        "LINK etiqueta dinamicahttp://l/d"},
       {"Dinamica|http://l/d&pcugenerico=&TipoImpressao=EtiquetaDinamica"}},
      {"sales quote",
       post({{"TipoImpressao", "VendaOrcamento"}, {"DadosRecebidos", "[r]"},
             {"DadosProdutos", "[p]"}}),
       {"Recebendo comando (POST)", "TipoImpressao: VendaOrcamento", "DadosRecebidos:[r]"},
       {"VendaOrcamento|[r]|[p]|"}},
      {"sales quote without products",
       post({{"TipoImpressao", "VendaOrcamento"}, {"DadosRecebidos", "[r]"}}),
       {"Recebendo comando (POST)", "TipoImpressao: VendaOrcamento", "DadosRecebidos:[r]"},
       {}},
      {"booklet",
       post({{"TipoImpressao", "VendaCarnePagamento"}, {"DadosRecebidos", "[r]"},
             {"DadosProdutos", "[p]"}, {"DadosReceber", "[c]"}}),
       {"Recebendo comando (POST)", "TipoImpressao: VendaCarnePagamento", "DadosPrincipais:"},
       {"Carne|[r]|[p]|[c]"}},
      {"billing mirror",
       post({{"TipoImpressao", "EspelhoFaturamento"}, {"DadosRecebidos", "[r]"},
             {"DadosProdutos", "[p]"}, {"DadosPrincipais", "[m]"}}),
       {"Recebendo comando (POST)", "TipoImpressao: EspelhoFaturamento", "DadosPrincipais:[m]"},
       {"EspelhoFaturamento|[r]|[p]|false"}},
      {"conditional goods",
       post({{"TipoImpressao", "Condicional"}, {"DadosRecebidos", "[r]"},
             {"DadosProdutos", "[p]"}}),
       {"Recebendo comando (POST)", "TipoImpressao: Condicional", "DadosPrincipais:"},
       {"EspelhoFaturamento|[r]|[p]|true"}},
      {"receipt", post({{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", "[m]"}}),
       {"Recebendo comando (POST)", "TipoImpressao: Recibo40", "DadosPrincipais:[m]"},
       {"ImprimirRecibo|[m]"}},
      {"type in other letter case",
       post({{"TipoImpressao", "recibo40"}, {"DadosPrincipais", "[m]"}}),
       {"Recebendo comando (POST)", "TipoImpressao: recibo40"},
       {}},
      {"no type", post({{"DadosPrincipais", "[m]"}}),
       {"Recebendo comando (POST)", "TipoImpressao:"},  // each line is trimmed
       {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QFile::remove(logFile());
    calls.clear();
    TVelHttpResponse answer;
    window().svsCommandGet(c.Request, answer);
    EXPECT_EQ(logLines(), QStringList{"Recebendo comando..."} + c.Log);
    EXPECT_EQ(calls, c.Calls);
    EXPECT_EQ(answer.Status, 200u);
  }
}

TEST_F(uPrincipalTest, ARequestWhileAnInvoicePrintsIsDropped) {
  bool called = false;
  TRotinasImpressao rotinas;
  rotinas.ImprimirRecibo = [&](const QString&) { called = true; };
  window().SetRotinasImpressao(rotinas);
  window().ImpressaoEmAndamento = true;
  TVelHttpResponse answer;
  window().svsCommandGet(post({{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", "[m]"}}),
                         answer);
  EXPECT_EQ(logLines(),
            QStringList({"Recebendo comando...", u"Impressão em andamento..."_qs}));
  EXPECT_FALSE(called);
}

TEST_F(uPrincipalTest, RequestsWithoutARoutineEndAfterTheirLogLines) {
  TVelHttpResponse answer;
  window().svsCommandGet(post({{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", "[m]"}}),
                         answer);
  EXPECT_EQ(logLines(), QStringList({"Recebendo comando...", "Recebendo comando (POST)",
                                     "TipoImpressao: Recibo40", "DadosPrincipais:[m]"}));
  EXPECT_EQ(answer.Status, 200u);
}

TEST_F(uPrincipalTest, ARoutineErrorIsLoggedAndDiscarded) {
  TRotinasImpressao rotinas;
  rotinas.ImprimirRecibo = [](const QString&) { throw Exception(u"JSON inválido"_qs); };
  window().SetRotinasImpressao(rotinas);
  TVelHttpResponse answer;
  EXPECT_NO_THROW(window().svsCommandGet(
      post({{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", "x"}}), answer));
  EXPECT_EQ(logLines().last(), u"JSON inválido"_qs);
  EXPECT_EQ(answer.Status, 200u);
}

TEST_F(uPrincipalTest, AFirstLogLineThatCannotBeWrittenLeavesTheHandler) {
  window();
  ASSERT_TRUE(QDir().mkpath(logFile()));  // a folder where the file should be
  TVelHttpResponse answer;
  EXPECT_THROW(window().svsCommandGet(post({}), answer), Exception);
}

TEST_F(uPrincipalTest, ConnectionsDisarmAndDisconnectionsArmTheReconnectTimer) {
  TFDPrincipal& w = window();
  w.svsDisconnect();
  QCoreApplication::processEvents();
  EXPECT_TRUE(w.Timer1->isActive());
  w.svsConnect();
  QCoreApplication::processEvents();
  EXPECT_FALSE(w.Timer1->isActive());

  // A restart keeps the port and the listener answering.
  const quint16 port = w.Porta();
  w.svsDisconnect();
  QCoreApplication::processEvents();
  w.Timer1Timer();
  EXPECT_EQ(w.Porta(), port);
  EXPECT_TRUE(w.svs->Active());
  EXPECT_EQ(logLines(), QStringList({"Desconectado...", "Connectado...", "Desconectado...",
                                     "Tentando reconectar..."}));

  // A connection that opened after the timer was armed stops it unrestarted.
  w.svsConnect();
  w.Timer1Timer();
  EXPECT_EQ(logLines().last(), "Connectado...");
}

TEST_F(uPrincipalTest, APortInUseStopsTheWindowBeingMade) {
  const quint16 port = window().Porta();
  try {
    TFDPrincipal second(port);
    FAIL() << "a second window bound the same port";
  } catch (const Exception& error) {
    EXPECT_TRUE(error.Message().contains(QString::number(port))) << error.what();
  }
}
