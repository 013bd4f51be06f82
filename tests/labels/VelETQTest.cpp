// The label printer component: model switching, the label state machine and
// the command list, text conversion, logging, and whole PPLA jobs written to
// file ports.
#include "VelBase.h"
#include "VelDevice.h"
#include "VelDeviceLPT.h"
#include "VelETQ.h"
#include "VelUtilDateTime.h"
#include "support/VelFakeUsbTree.h"
#include "support/VelTestSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>
#include <functional>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using enum TVelETQOrientacao;

// The start block of a PPLA label with temperature 15 and memory clearing.
const QByteArray kInicio = "\x02L\r\x02V0\r\x02m\r\x02Q\rH15\rD11\r";
// The text element for the "Ação" calls below: with no code page chosen, the accents are flattened
// to "Acao", as TextIsConvertedByCodePage checks.
const QByteArray kTexto = "121100001500045Acao\r";
// The EAN-13 element that elementos() adds after the text, carrying the twelve digits exactly as
// they were passed.
const QByteArray kBarras = "1F2206000800045789123456789\r";

// Builds a label's end block from its copies and advance, zero-padded. For example, fim(1, 600)
// gives "Q0001\rE\r\x02f820\r", because 600 + 220 = 820, and the log check in
// AJobClosedIntoItsBytesReachesThePortOnlyWhenSent shows the same bytes.
QByteArray fim(int Copias, int Avanco) {
  return "Q" + QByteArray::number(Copias).rightJustified(4, '0') + "\rE\r\x02" + "f" +
         QByteArray::number(Avanco + 220).rightJustified(3, '0') + "\r";
}

// Each test gets a fresh temporary folder, a captured log and its own component, so nothing
// written by one test is seen by another.
class VelETQTest : public ::testing::Test {
protected:
  // Plain paths reach the print server's queue list before they are taken
  // as files: keep the machine's own print server out of the test.
  static void SetUpTestSuite() { qputenv("CUPS_SERVER", "/nonexistent/velorim-cups.sock"); }

  // The handler sets Tratado, which keeps the component from writing these lines to its log file,
  // as TheLogGoesToTheHandlerOrToTheFile checks.
  void SetUp() override {
    etq.SetOnGravarLog([this](const QString& ALinha, bool& Tratado) {
      linhas.append(ALinha);
      Tratado = true;
    });
  }

  // The model and settings the label request service uses.
  void configurarPpla(const QString& APorta) {
    etq.SetModelo(TVelETQModelo::etqPpla);
    etq.SetPorta(APorta);
    etq.SetAvanco(600);
    etq.SetTemperatura(15);
    etq.SetLimparMemoria(true);
    etq.SetBackFeed(TVelETQBackFeed::bfOn);
  }

  // One text and one EAN-13 barcode, which become kTexto and kBarras in that order in the command
  // list.
  void elementos() {
    etq.ImprimirTexto(orNormal, 2, 1, 1, 150, 45, QStringLiteral("Ação"));
    etq.ImprimirBarras(orNormal, TVelTipoCodBarra::barEAN13, 2, 2, 80, 45, QStringLiteral("789123456789"), 60);
  }

  // Holds every port file and log file the tests create, and is removed with the fixture.
  QTemporaryDir dir;
  // Before the component: its destruction still logs to the handler.
  QStringList linhas;
  TVelETQ etq;
};

// Each pass writes the same job through a port given with the "FILE:" prefix and as a bare path,
// so both spellings must end up writing to the file itself.
TEST_F(VelETQTest, APplaJobReachesFilePortsWithExactlyItsBytes) {
  for (const QString& prefixo : {QStringLiteral("FILE:"), QString()}) {
    SCOPED_TRACE(prefixo.toStdString());
    const QString arquivo = dir.filePath(QStringLiteral("etiqueta.prn"));
    // The file is given old content first, so the check after Imprimir shows that Ativar empties
    // the file rather than appending to it.
    WriteFileBytes(arquivo, "antigo");
    configurarPpla(prefixo + arquivo);
    etq.Ativar();
    elementos();
    etq.Imprimir(1, 600);
    // The trailing "\x02Q\r" appears once per job, not once per label:
    // LabelsOfOneJobFollowEachOtherWithTheirOwnEndCommands has two labels and only one of these.
    const QByteArray job = kInicio + kTexto + kBarras + fim(1, 600) + "\x02Q\r";
    EXPECT_EQ(ReadFileBytes(arquivo), job);

    // A second job of the same opening is appended; a new opening starts an
    // empty file.
    etq.ImprimirTexto(orNormal, 2, 1, 1, 150, 45, QStringLiteral("Ação"));
    // No IniciarEtiqueta is called, yet the job still starts with kInicio: Imprimir opens the
    // label itself when none is open.
    etq.Imprimir(1, 600);
    EXPECT_EQ(ReadFileBytes(arquivo), job + kInicio + kTexto + fim(1, 600) + "\x02Q\r");
    etq.Desativar();
    EXPECT_FALSE(etq.Device()->Ativo());

    etq.Ativar();
    // Even an empty label gets its start and end blocks; an advance of 0 gives f220 in the end
    // block.
    etq.Imprimir(1, 0);
    EXPECT_EQ(ReadFileBytes(arquivo), kInicio + fim(1, 0) + "\x02Q\r");
    etq.Desativar();
  }
}

TEST_F(VelETQTest, LabelsOfOneJobFollowEachOtherWithTheirOwnEndCommands) {
  const QString arquivo = dir.filePath(QStringLiteral("duas.prn"));
  // The component is never activated here, and Imprimir still writes to the file.
  configurarPpla(arquivo);
  etq.IniciarEtiqueta();
  etq.ImprimirTexto(orNormal, 2, 1, 1, 150, 45, QStringLiteral("Ação"));
  // Closes the first label with 2 copies, so the next IniciarEtiqueta begins a second label in the
  // same command list, and the whole list is sent only by Imprimir.
  etq.FinalizarEtiqueta(2, 0);
  etq.IniciarEtiqueta();
  etq.ImprimirBarras(orNormal, TVelTipoCodBarra::barEAN13, 2, 2, 80, 45, QStringLiteral("789123456789"), 60);
  etq.Imprimir(1, 0);
  EXPECT_EQ(ReadFileBytes(arquivo), kInicio + kTexto + fim(2, 0) + kInicio + kBarras + fim(1, 0) + "\x02Q\r");

  // Imprimir after a closed label keeps its copies unless more are asked,
  // and takes a positive advance.
  etq.ImprimirTexto(orNormal, 2, 1, 1, 150, 45, QStringLiteral("Ação"));
  etq.FinalizarEtiqueta(3, 100);
  etq.Imprimir(1, 600);
  // fim(3, 600): the 3 copies from FinalizarEtiqueta are kept, while the advance of 600 from
  // Imprimir replaces the 100.
  EXPECT_TRUE(ReadFileBytes(arquivo).endsWith(kInicio + kTexto + fim(3, 600) + "\x02Q\r"));

  // Closing twice adds one more, empty, label.
  etq.FinalizarEtiqueta(1, 0);
  etq.FinalizarEtiqueta(1, 0);
  etq.Imprimir(1, 0);
  EXPECT_TRUE(ReadFileBytes(arquivo).endsWith(kInicio + fim(1, 0) + kInicio + fim(1, 0) + "\x02Q\r"));
}

TEST_F(VelETQTest, AFailedJobIsLostAndTheNextStartsClean) {
  const QString arquivo = dir.filePath(QStringLiteral("falha.prn"));
  configurarPpla(arquivo);
  elementos();
  // 780 is one past the top of the accepted range. The refusal throws, and the component still
  // drops the queued text and barcode.
  EXPECT_EQ(MessageOf([&] { etq.Imprimir(1, 780); }), QStringLiteral("Avanço de Etiquetas deve ser de 0 a 779"));
  EXPECT_TRUE(etq.ListaCmd().isEmpty());
  EXPECT_FALSE(etq.EtqInicializada());
  EXPECT_FALSE(etq.EtqFinalizada());
  etq.Imprimir(1, 600);
  // Only the second job's empty label reaches the file, which shows the elements of the refused
  // job were not kept for the next one.
  EXPECT_EQ(ReadFileBytes(arquivo), kInicio + fim(1, 600) + "\x02Q\r");
}

// Imprimir's two steps apart: closing the job gives the bytes Imprimir
// sends, logged and with the label state reset, and sends nothing; the
// port gets them when they are sent. A closing refused leaves nothing
// behind either.
TEST_F(VelETQTest, AJobClosedIntoItsBytesReachesThePortOnlyWhenSent) {
  const QString arquivo = dir.filePath(QStringLiteral("fechado.prn"));
  WriteFileBytes(arquivo, "antigo");
  configurarPpla(arquivo);
  etq.Ativar();
  elementos();
  // FecharTrabalho returns the bytes that would be sent and writes nothing to the port.
  const QByteArray job = etq.FecharTrabalho(1, 600);
  EXPECT_EQ(job, kInicio + kTexto + kBarras + fim(1, 600) + "\x02Q\r");
  // The file is empty rather than "antigo": Ativar emptied it, and closing the job added nothing.
  EXPECT_EQ(ReadFileBytes(arquivo), "");
  EXPECT_TRUE(etq.ListaCmd().isEmpty());
  EXPECT_FALSE(etq.EtqInicializada());
  EXPECT_FALSE(etq.EtqFinalizada());
  // Closing the job logs the same Imprimir line that Imprimir itself logs.
  EXPECT_TRUE(linhas.contains(QStringLiteral("- Imprimir. Copias:1, AvancoEtq:600")));
  // The logged job spells control bytes as [STX] and [CR], so the log stays readable text.
  EXPECT_TRUE(linhas.contains(QStringLiteral("[STX]L[CR][STX]V0[CR][STX]m[CR][STX]Q[CR]H15[CR]D11[CR]"
                                             "121100001500045Acao[CR]1F2206000800045789123456789[CR]"
                                             "Q0001[CR]E[CR][STX]f820[CR][STX]Q[CR]")))
      << linhas.join(u'\n').toStdString();

  // Sending the job writes exactly the bytes that were returned, with nothing added.
  etq.EnviarTrabalho(job);
  EXPECT_EQ(ReadFileBytes(arquivo), job);

  elementos();
  // A refused closing empties the command list the same way a refused Imprimir does, and leaves
  // the port file as it was.
  EXPECT_EQ(MessageOf([&] { etq.FecharTrabalho(1, 780); }),
            QStringLiteral("Avanço de Etiquetas deve ser de 0 a 779"));
  EXPECT_TRUE(etq.ListaCmd().isEmpty());
  EXPECT_EQ(ReadFileBytes(arquivo), job);
  etq.Desativar();
}

TEST_F(VelETQTest, PortsThatCannotTakeTheJobRaise) {
  // No port: the component opens, the job is refused, not discarded.
  configurarPpla(QString());
  // With no port, Ativar still succeeds; the missing port is only reported when a job is sent.
  etq.Ativar();
  EXPECT_TRUE(etq.Ativo());
  elementos();
  EXPECT_EQ(MessageOf([&] { etq.Imprimir(1, 600); }), QStringLiteral("Porta não definida"));
  EXPECT_TRUE(etq.ListaCmd().isEmpty());
  etq.Desativar();

  etq.SetPorta(dir.filePath(QStringLiteral("sem-pasta/x.prn")));
  // A port inside a folder that does not exist makes Ativar raise EInOutError, and the component
  // stays inactive.
  EXPECT_TRUE(MessageOf([&] { etq.Ativar(); }).startsWith(QStringLiteral("EInOutError: Erro de E/S 2 ")));
  EXPECT_FALSE(etq.Ativo());

  // /dev/full opens without error but refuses every write, so the failure comes from Imprimir,
  // which also clears the command list.
  etq.SetPorta(QStringLiteral("/dev/full"));
  etq.Ativar();
  elementos();
  EXPECT_THROW(etq.Imprimir(1, 600), EInOutError);
  EXPECT_TRUE(etq.ListaCmd().isEmpty());
}

TEST_F(VelETQTest, OnAUSBPortTheJobGoesToTheLabelPrinterNotToAReceiptPrinter) {
  // A receipt printer listed first and a label printer, both known to the
  // built-in USB-ID table, each behind a file standing in for its node.
  const QByteArray homeAntes = qgetenv("VELORIM_PRINTER_HOME");
  // The old value is saved here and put back once the job is done, so other tests see the
  // environment unchanged.
  qputenv("VELORIM_PRINTER_HOME", QFile::encodeName(dir.path()));
  const QString recibos = dir.filePath(QStringLiteral("recibos"));
  const QString etiquetas = dir.filePath(QStringLiteral("etiquetas"));
  WriteFileBytes(recibos, "");
  WriteFileBytes(etiquetas, "");
  // Two USB records are given in this order, the receipt printer first, each pointing at one of
  // the files above.
  auto arvore = std::make_shared<ArvoreFalsa>();
  arvore->classes[QStringLiteral("usb")] = {
      registro(recibos, QStringLiteral("04b8"), QStringLiteral("0e03"), QStringLiteral("/d/1")),
      registro(etiquetas, QStringLiteral("0a5f"), QStringLiteral("00d3"), QStringLiteral("/d/2"))};
  // The fake tree is installed on the component's device before Ativar, so opening the "USB" port
  // searches this tree.
  etq.Device()->WinUSB()->SetDeviceTree(arvore);

  configurarPpla(QStringLiteral("USB"));
  etq.Ativar();
  elementos();
  etq.Imprimir(1, 600);
  etq.Desativar();
  qputenv("VELORIM_PRINTER_HOME", homeAntes);

  // The receipt printer's file stays empty even though it is listed first; only the label
  // printer's file gets the job.
  EXPECT_EQ(ReadFileBytes(recibos), QByteArray());
  EXPECT_EQ(ReadFileBytes(etiquetas), kInicio + kTexto + kBarras + fim(1, 600) + "\x02Q\r");
}

// Only a file that is not there (or a folder) is "not found"; one that is
// there and cannot be opened says why. A socket exists and cannot be opened,
// whoever runs the test, root included.
TEST_F(VelETQTest, AnImageFileIsNotFoundOnlyWhenItIsNotThere) {
  const QString porta = dir.filePath(QStringLiteral("imagem.prn"));
  configurarPpla(porta);
  // The fixture bitmap lives next to this source file and is found through __FILE__.
  const QByteArray bmp = ReadFileBytes(QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
                                       QStringLiteral("/fixtures/mono10x3.bmp"));
  const QString logo = dir.filePath(QStringLiteral("logo.bmp"));
  WriteFileBytes(logo, bmp);
  QString nome = QStringLiteral("logo-1");
  // The name "logo-1" comes back upper-cased without the hyphen. CarregarImagem sends its bytes
  // straight to the port, with no Imprimir needed.
  etq.CarregarImagem(logo, nome, false);
  EXPECT_EQ(nome, QStringLiteral("LOGO1"));
  EXPECT_EQ(ReadFileBytes(porta), "\x02IAFLOGO1\r80020000\r80027E40\r80023F80\rFFFF\r");

  const QString falta = dir.filePath(QStringLiteral("falta.bmp"));
  // Both a missing path and a folder give the same "not found" message.
  EXPECT_EQ(MessageOf([&] { etq.CarregarImagem(falta, nome); }),
            QStringLiteral("Arquivo %1 não encontrado").arg(falta));
  EXPECT_EQ(MessageOf([&] { etq.CarregarImagem(dir.path(), nome); }),
            QStringLiteral("Arquivo %1 não encontrado").arg(dir.path()));

  const QString soquete = dir.filePath(QStringLiteral("imagem.sock"));
  {
    // The socket exists only while local is in scope, so the failed open below meets a path that
    // is really there.
    const TSocketLocal local(soquete);
    EXPECT_EQ(MessageOf([&] { etq.CarregarImagem(soquete, nome); }),
              QStringLiteral("Cannot open file \"%1\". No such device or address").arg(soquete));
  }
  // Neither failed load added anything to the port file.
  EXPECT_EQ(ReadFileBytes(porta), "\x02IAFLOGO1\r80020000\r80027E40\r80023F80\rFFFF\r");
}

TEST_F(VelETQTest, TheModelChoosesTheWriterAndCarriesSomeSettings) {
  struct Caso {
    TVelETQModelo modelo;
    QString modeloStr;
  };
  const std::vector<Caso> casos = {
      {TVelETQModelo::etqPpla, QStringLiteral("PPLA")},      {TVelETQModelo::etqPplb, QStringLiteral("EPL2")},
      {TVelETQModelo::etqZPLII, QStringLiteral("ZPLII")},    {TVelETQModelo::etqEpl2, QStringLiteral("EPL2")},
      {TVelETQModelo::etqEscLabel, QStringLiteral("EscLabel")}, {TVelETQModelo::etqNenhum, QStringLiteral("Não Definida")},
  };
  // The defaults before any model is chosen: no model, port LPT1, and a device named VelDevice.
  EXPECT_EQ(etq.ModeloStr(), QStringLiteral("Não Definida"));
  EXPECT_EQ(etq.Porta(), QStringLiteral("LPT1"));
  EXPECT_EQ(etq.Device()->objectName(), QStringLiteral("VelDevice"));
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.modeloStr.toStdString());
    etq.SetTemperatura(12);
    etq.SetAvanco(300);
    etq.SetVelocidade(3);
    etq.SetDPI(TVelETQDPI::dpi300);
    etq.SetLimparMemoria(false);
    etq.SetBackFeed(TVelETQBackFeed::bfOn);
    etq.SetGuilhotina(true);
    // Every setting is made before the model changes. Temperature, advance, speed and DPI survive
    // the switch, while back-feed and cutter come back at bfNone and false. The unit is tenths of
    // a millimetre for every model, and etqPplb reports itself as EPL2.
    etq.SetModelo(caso.modelo);
    EXPECT_EQ(etq.ModeloStr(), caso.modeloStr);
    EXPECT_EQ(etq.Unidade(), TVelETQUnidade::etqDecimoDeMilimetros);
    EXPECT_EQ(etq.Temperatura(), 12);
    EXPECT_EQ(etq.Avanco(), 300);
    EXPECT_EQ(etq.Velocidade(), 3);
    EXPECT_EQ(etq.DPI(), TVelETQDPI::dpi300);
    EXPECT_FALSE(etq.LimparMemoria());
    EXPECT_EQ(etq.BackFeed(), TVelETQBackFeed::bfNone);
    EXPECT_FALSE(etq.Guilhotina());
  }

  // The same model again keeps the writer and its settings, but logs.
  linhas.clear();
  etq.SetModelo(TVelETQModelo::etqZPLII);
  TVelETQClass* const writer = etq.ETQ();
  etq.SetBackFeed(TVelETQBackFeed::bfOn);
  // Choosing the same model again keeps the same writer object and its back-feed setting, but each
  // call still logs, which makes two identical lines.
  etq.SetModelo(TVelETQModelo::etqZPLII);
  EXPECT_EQ(etq.ETQ(), writer);
  EXPECT_EQ(etq.BackFeed(), TVelETQBackFeed::bfOn);
  EXPECT_EQ(linhas, QStringList(2, QStringLiteral("- SetModelo. etqZPLII")));

  etq.SetPorta(QStringLiteral("NULL"));
  etq.Ativar();
  // While the component is active, changing the model raises, and both the writer and the model
  // stay as they were.
  EXPECT_EQ(MessageOf([&] { etq.SetModelo(TVelETQModelo::etqPpla); }),
            QStringLiteral("Não é possível mudar o Modelo com VelETQ Ativo"));
  EXPECT_EQ(etq.ETQ(), writer);
  EXPECT_EQ(etq.Modelo(), TVelETQModelo::etqZPLII);
}

TEST_F(VelETQTest, TextIsConvertedByCodePage) {
  etq.SetModelo(TVelETQModelo::etqPpla);
  struct Caso {
    TVelETQPaginaCodigo pagina;
    QByteArray bytes;
  };
  const std::vector<Caso> casos = {
      {TVelETQPaginaCodigo::pceNone, "Acao"},
      {TVelETQPaginaCodigo::pce850, "A\x87\xC6o"},
      {TVelETQPaginaCodigo::pce437, "A\x87" "ao"},
      {TVelETQPaginaCodigo::pce1252, "A\xE7\xE3o"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(static_cast<int>(caso.pagina));
    // The same "Ação" gives different bytes for each code page: pce437 keeps the c-cedilla but
    // drops the accent on the a.
    etq.SetPaginaDeCodigo(caso.pagina);
    EXPECT_EQ(etq.ConverterTextoImpressora(QStringLiteral("Ação")), caso.bytes);
  }
  etq.SetPaginaDeCodigo(TVelETQPaginaCodigo::pceNone);
  // With no code page, the euro sign and the tab both become spaces.
  EXPECT_EQ(etq.ConverterTextoImpressora(QStringLiteral("€ ok\t")), "  ok ");

  // The converted bytes reach the writer one character per byte.
  etq.SetPaginaDeCodigo(TVelETQPaginaCodigo::pce850);
  etq.ImprimirTexto(orNormal, 2, 1, 1, 150, 45, QStringLiteral("Ação"));
  // The last command holds the pce850 bytes unchanged, after the 14-digit field prefix.
  EXPECT_EQ(etq.ListaCmd().last(), QByteArray("12110000150004") + "5A\x87\xC6o");
}

TEST_F(VelETQTest, ElementArgumentsAreMappedAndLoggedAsPassed) {
  etq.SetModelo(TVelETQModelo::etqPpla);
  // The margin is added to each horizontal position: 45 + 20 gives the 65 seen in the commands
  // below.
  etq.SetMargemEsquerda(20);
  // Font 10 is logged as "A" before PPLA refuses it (the Fonte:A log line below), and the refused
  // call queues nothing.
  EXPECT_EQ(MessageOf([&] { etq.ImprimirTexto(orNormal, 10, 1, 1, 150, 45, QStringLiteral("X")); }),
            QStringLiteral("Fonte deve ser de 0 a 9"));
  etq.ImprimirTexto(orNormal, 3, 1, 1, 150, 45, QStringLiteral("X"));
  // The string overload of ImprimirBarras: a narrow width of "B" is logged as 11, and in the next
  // call an empty wide width is logged as 10.
  etq.ImprimirBarras(orNormal, QStringLiteral("F"), QStringLiteral("3"), QStringLiteral("B"), 80, 45,
                     QStringLiteral("123"), 60);
  etq.ImprimirBarras(orNormal, QStringLiteral("F"), QString(), QStringLiteral("2"), 80, 45, QStringLiteral("123"),
                     60);
  // The arguments are adjusted before logging: module -5 is logged as 1 and type 0 as 1, while in
  // the next call type 7 is logged as 2.
  etq.ImprimirQRCode(10, 45, QStringLiteral("https://x"), -5, 0, 0);
  etq.ImprimirQRCode(10, 45, QStringLiteral("https://x"), 4, 1, 7);

  EXPECT_TRUE(linhas.contains(QStringLiteral("- ImprimirTexto:  Orientacao:orNormal, Fonte:A, MultiplicadorH:1, "
                                             "MultiplicadorV:1, Vertical:150, Horizontal:45, Texto:X, SubFonte:0, "
                                             "ImprimirReverso:False")));
  EXPECT_TRUE(linhas.contains(QStringLiteral("- ImprimirBarras:  Orientacao:orNormal, TipoBarras:F, "
                                             "LarguraBarraLarga:3, LarguraBarraFina:11, Vertical:80, "
                                             "Horizontal:45, Texto:123, AlturaCodBarras:60, ExibeCodigo:becPadrao")));
  EXPECT_TRUE(linhas.contains(QStringLiteral("- ImprimirBarras:  Orientacao:orNormal, TipoBarras:F, "
                                             "LarguraBarraLarga:10, LarguraBarraFina:2, Vertical:80, "
                                             "Horizontal:45, Texto:123, AlturaCodBarras:60, ExibeCodigo:becPadrao")));
  EXPECT_TRUE(linhas.contains(QStringLiteral("- ImprimirQRCode:  Vertical:10, Horizontal:45, Texto:https://x, "
                                             "LarguraModulo:1, ErrorLevel:0, Tipo:1")));
  EXPECT_TRUE(linhas.contains(QStringLiteral("- ImprimirQRCode:  Vertical:10, Horizontal:45, Texto:https://x, "
                                             "LarguraModulo:4, ErrorLevel:1, Tipo:2")));

  // The writer received the horizontal position with the margin: 65. The
  // font text A is refused by PPLA, so the first element added nothing.
  EXPECT_EQ(etq.ListaCmd().size(), 5);
  EXPECT_EQ(etq.ListaCmd().at(0), "131100001500065X");
  EXPECT_EQ(etq.ListaCmd().at(1), "1F3B06000800065123");
  EXPECT_EQ(etq.ListaCmd().at(3), "1W1D11000001000651,LA,https://x");
}

TEST_F(VelETQTest, RefusedElementsAddNothing) {
  // With no model chosen, every element is refused as not implemented, and the model is named as
  // "Não Definida".
  EXPECT_EQ(MessageOf([&] { etq.ImprimirTexto(orNormal, 1, 1, 1, 10, 10, QStringLiteral("x")); }),
            QStringLiteral("Metodo: ComandoImprimirTexto não implementada em: Não Definida"));
  etq.SetModelo(TVelETQModelo::etqPpla);
  etq.ImprimirLinha(10, 10, 100, 5);
  EXPECT_EQ(MessageOf([&] {
              // PPLA has no CODE11. The message has no space after the type name, exactly as the
              // component builds it.
              etq.ImprimirBarras(orNormal, TVelTipoCodBarra::barCODE11, 2, 2, 10, 10, QStringLiteral("1"), 60);
            }),
            QStringLiteral("Código barCODE11não suportado por: PPLA"));
  // Only the line was queued; the refused barcode added nothing.
  EXPECT_EQ(etq.ListaCmd().size(), 1);
}

TEST_F(VelETQTest, TheLogGoesToTheHandlerOrToTheFile) {
  // With a handler that takes the lines, the file stays untouched.
  etq.SetArqLOG(dir.filePath(QStringLiteral("etq.log")));
  etq.SetPorta(QStringLiteral("NULL"));
  etq.Ativar();
  // Activating twice logs the ATIVAR banner only once.
  etq.Ativar();
  // The handler took every line, so the log file was never created.
  EXPECT_FALSE(QFileInfo::exists(etq.ArqLOG()));
  EXPECT_EQ(linhas.filter(QStringLiteral("ATIVAR - ")).size(), 1);
  // The banner carries the device's serial parameters, whatever the port.
  const QString parametros = QStringLiteral(
      "BAUD=9600 DATA=8 PARITY=N STOP=1 HANDSHAKE= MAXBANDWIDTH=0 SENDBYTESCOUNT=0 SENDBYTESINTERVAL=0");
  EXPECT_TRUE(linhas.last().contains(
      QStringLiteral(" - Modelo: Não Definida - Porta: NULL - Device: ") + parametros + QStringLiteral("\r\n")))
      << linhas.last().toStdString();
  etq.Desativar();

  // Without one, lines go to the file with their time.
  SetClock([] { return EncodeDateTime(2024, 3, 5, 14, 7, 9, 45); });
  // Clearing the handler sends the lines to ArqLOG from here on.
  etq.SetOnGravarLog({});
  etq.SetModelo(TVelETQModelo::etqPpla);
  etq.ImprimirTexto(orNormal, 2, 1, 1, 150, 45, QStringLiteral("Ação"));
  // The port is still NULL from above. Imprimir activates the component again, which is why an
  // ATIVAR line with Modelo PPLA appears in the file.
  etq.Imprimir(1, 600);
  SetClock({});
  const QByteArray log = ReadFileBytes(etq.ArqLOG());
  // Ordinary lines carry the day, month and time to the millisecond, end with CRLF, and start with
  // "--".
  EXPECT_TRUE(log.startsWith("-- 05/03 14:07:09:045 - SetModelo. etqPpla\r\n")) << log.toStdString();
  // In the file the text keeps its accents, written as one byte each.
  EXPECT_TRUE(log.contains("-- 05/03 14:07:09:045 - ImprimirTexto:  Orientacao:orNormal, Fonte:2, "
                           "MultiplicadorH:1, MultiplicadorV:1, Vertical:150, Horizontal:45, Texto:A\xE7\xE3o, "
                           "SubFonte:0, ImprimirReverso:False\r\n"));
  // The ATIVAR banner adds the two-digit year to its time stamp, unlike the ordinary lines.
  EXPECT_TRUE(log.contains("ATIVAR - 05/03/24 14:07:09:045 - Modelo: PPLA - Porta: NULL - Device: " +
                           parametros.toLatin1() + "\r\n"))
      << log.toStdString();
  EXPECT_TRUE(log.contains("-- 05/03 14:07:09:045 [STX]L[CR][STX]V0[CR]"));

  // With neither, nothing is written anywhere.
  TVelETQ mudo;
  mudo.SetPorta(QStringLiteral("NULL"));
  mudo.Ativar();
  mudo.Desativar();
}

} // namespace
