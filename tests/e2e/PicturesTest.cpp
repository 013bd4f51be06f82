// Pictures through the whole agent. The shop's logo (the settings'
// CaminhoLogotipo) prints on receipts and sales documents whatever its size
// and format; a sender's QR picture whose bytes would make the decoder work
// far past them (compressed text, a small file of a large picture, a JPEG of
// thousands of scans) is refused or printed within its request's bound,
// while another host's quote prints.
#include "support/VelAgentProcess.h"
#include "support/VelPdfTools.h"
#include "support/VelPictureFixtures.h"
#include "support/VelPrivateCups.h"
#include "support/VelProcessFigures.h"
#include "support/VelRawHttp.h"
#include "support/VelSalesData.h"
#include "support/VelServiceTestSupport.h"
#include "support/VelTestHttpServer.h"
#include "support/VelTestSupport.h"

#include <QPainter>
#include <QUrl>

#include <map>
#include <thread>

#include <gtest/gtest.h>

namespace {

constexpr qint64 MiB = 1024 * 1024;

// The sizes (width x height) of the pictures pdfimages lists in a PDF.
QList<QSize> tamanhosDasImagens(const PdfFile& APdf) {
  QList<QSize> tamanhos;
  for (const QString& linha : APdf.Images()) {
    const QStringList colunas = linha.simplified().split(u' ');
    tamanhos << QSize(colunas.value(3).toInt(), colunas.value(4).toInt());
  }
  return tamanhos;
}

QByteArray bytesDe(const QImage& AImage, const char* AFormat) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  AImage.save(&buffer, AFormat);
  return bytes;
}

// An icon file whose one entry holds APng, its directory telling 0 x 0
// (256 pixels or more).
QByteArray iconeCom(const QByteArray& APng) {
  const auto le = [](quint32 AValor, int ABytes) {
    QByteArray bytes;
    for (int i = 0; i < ABytes; ++i)
      bytes += char((AValor >> (8 * i)) & 0xFF);
    return bytes;
  };
  return le(0, 2) + le(1, 2) + le(1, 2) + QByteArray::fromHex("00000000") + le(1, 2) + le(32, 2) +
         le(static_cast<quint32>(APng.size()), 4) + le(22, 4) + APng;
}

// A logo of two colours, Largura x Altura.
QImage logotipo(int Largura, int Altura) {
  QImage imagem(Largura, Altura, QImage::Format_RGB32);
  imagem.fill(qRgb(20, 90, 200));
  QPainter(&imagem).fillRect(QRect(0, 0, Largura / 2, Altura), qRgb(230, 120, 0));
  return imagem;
}

class PicturesTest : public ::testing::Test {
protected:
  // Starts the agent with the queue of the private server as its printer
  // and the file Logo as the shop's logo (none when empty).
  bool iniciar(const QString& Logo = {}) {
    if (!cups.Pronto()) {
      ADD_FAILURE() << cups.Log().toStdString();
      return false;
    }
    WriteFileBytes(agent.Config.path() + "/cfg.dat",
                   CfgDatBytes("2", "2", "impressora", "", Logo.toUtf8().constData()));
    return agent.startAndWait();
  }

  // The form of a quote whose QR picture is Nome in the server's folder
  // /Pasta/, for the customer Cliente.
  QByteArray orcamento(const QString& Pasta, const QString& Nome, const QString& Cliente) const {
    QByteArray corpo;
    const std::pair<const char*, QString> campos[] = {
        {"TipoImpressao", "VendaOrcamento"},
        {"DadosRecebidos",
         DadosVenda(servidor.Url(u'/' + Pasta + u'/'), {{"NomeImagemQrCode", Nome}, {"Cliente_Nome", Cliente}})},
        {"DadosProdutos", ProdutosVenda},
        {"DadosNegociacao", NegociacaoVenda}};
    for (const auto& [nome, valor] : campos)
      corpo += (corpo.isEmpty() ? "" : "&") + QByteArray(nome) + "=" + QUrl::toPercentEncoding(valor);
    return corpo;
  }

  QString log() const { return agent.logLines().join('\n'); }

  // The agent started with the file Arquivo of Bytes as the shop's logo:
  // two copies of a receipt, then a quote, print, each with its QR picture
  // and the logo, of Impresso pixels in the PDF; nothing is refused.
  void imprimeComLogo(const char* Arquivo, const QByteArray& Bytes, QSize Impresso) {
    const QString logo = agent.Home.path() + u'/' + QLatin1String(Arquivo);
    WriteFileBytes(logo, Bytes);
    ASSERT_TRUE(iniciar(logo));
    const QByteArray nota = "XML=" + QUrl::toPercentEncoding(servidor.Url("/nfce/111.xml")) +
                            "&SistemaVersao=PDV&QtdImpressao=2";
    EXPECT_EQ(send(agent.Port, "", &nota, "application/x-www-form-urlencoded", 60000).Status, 200);
    ASSERT_EQ(cups.Trabalhos(2).size(), 2) << log().toStdString();
    const QByteArray venda = orcamento("qr", "qr4711.png", "JOAO DA SILVA");
    EXPECT_EQ(send(agent.Port, "", &venda, "application/x-www-form-urlencoded", 60000).Status, 200);
    ASSERT_EQ(cups.Trabalhos(3).size(), 3) << log().toStdString();
    for (int trabalho = 1; trabalho <= 3; ++trabalho) {
      SCOPED_TRACE(trabalho);
      const PdfFile pdf(cups.BytesDoTrabalho(trabalho));
      const QList<QSize> imagens = tamanhosDasImagens(pdf);
      EXPECT_EQ(imagens.size(), 2) << pdf.Images().join('\n').toStdString();
      EXPECT_TRUE(imagens.contains(Impresso)) << pdf.Images().join('\n').toStdString();
    }
    EXPECT_TRUE(pdfTextOf(3).contains("JOAO DA SILVA"));
    EXPECT_TRUE(agent.logLines().filter(QStringLiteral("recusado")).isEmpty()) << log().toStdString();
    agent.stop();
  }

  // A quote for Cliente, posted to the agent once it is started, prints as
  // the private server's only job with the shop's logo of Logo pixels.
  void orcamentoImprimeComLogo(const char* Cliente, QSize Logo) {
    const QByteArray venda = orcamento("qr", "qr4711.png", QLatin1String(Cliente));
    EXPECT_EQ(send(agent.Port, "", &venda, "application/x-www-form-urlencoded", 60000).Status, 200);
    ASSERT_EQ(cups.Trabalhos(1).size(), 1) << log().toStdString();
    const PdfFile pdf(cups.BytesDoTrabalho(1));
    EXPECT_TRUE(pdf.Text().contains(QLatin1String(Cliente)));
    EXPECT_TRUE(tamanhosDasImagens(pdf).contains(Logo)) << pdf.Images().join('\n').toStdString();
  }

  QString pdfTextOf(int Trabalho) const { return PdfFile(cups.BytesDoTrabalho(Trabalho)).Text(); }

  // The private server comes first: the agent takes its place from the
  // environment.
  PrivateCupsServer cups{{{QStringLiteral("impressora"), true, true}}};
  // /nfce/111.xml, the QR picture /qr/<any>.png, and the sender's pictures
  // of Remetidas by name under /remetida/.
  std::map<QByteArray, QByteArray> Remetidas;
  TServidorTeste servidor{[this](const QByteArray& Pedido) {
                            const QByteArray caminho = alvo(Pedido);
                            if (caminho == "/nfce/111.xml")
                              return resposta("200 OK", NFCeFixtureBytes("nfce111.xml"));
                            if (caminho.startsWith("/qr/"))
                              return resposta("200 OK", QrPng("https://loja.example/acompanhe/4711"));
                            // A web server's page in place of the picture, and
                            // a picture whose connection closed halfway with no
                            // length told, which the client takes as whole.
                            if (caminho.startsWith("/pagina/"))
                              return resposta("200 OK", "<html><body>Não encontrada</body></html>\n",
                                              "Content-Type: text/html\r\n");
                            if (caminho.startsWith("/metade/")) {
                              const QByteArray png = QrPng("https://loja.example/acompanhe/4711");
                              return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" +
                                     png.left(png.size() / 2);
                            }
                            const auto remetida = Remetidas.find(caminho.mid(10));
                            if (caminho.startsWith("/remetida/") && remetida != Remetidas.end())
                              return resposta("200 OK", remetida->second);
                            return resposta("404 Not Found", "");
                          },
                          true};
  Agent agent;
};

} // namespace

// A logo past the picture cap (3000 x 3000, 36 MB decoded) prints scaled to
// 2048 x 2048.
TEST_F(PicturesTest, ALogoPastThePictureCapPrintsScaledOnReceiptsAndQuotes) {
  imprimeComLogo("logo.png", bytesDe(logotipo(3000, 3000), "PNG"), {2048, 2048});
}

// An icon file, whose directory tells no size of its entry, prints as it is.
TEST_F(PicturesTest, AnIconLogoPrintsOnReceiptsAndQuotes) {
  imprimeComLogo("logo.ico", iconeCom(bytesDe(logotipo(300, 120), "PNG")), {300, 120});
}

// Each shape a sender may send as a quote's QR picture, with another
// host's quote posted at the same time: the shape is refused (with the
// log's line) or prints, and the agent's peak rises by less than the
// shape's request may take (16 times its bytes plus 16 MiB) over its
// resident memory before the two, a quote printed before them.
TEST_F(PicturesTest, QuotesWhosePictureWouldStretchTheDecoderStayWithinTheirBound) {
  struct Caso {
    const char* nome;
    QByteArray bytes;
    // Empty: it prints.
    QString recusa;
  };
  QImage pequena(64, 64, QImage::Format_Mono);
  pequena.fill(1);
  const Caso casos[] = {
      // 24 compressed text chunks of 7.9 MB each in 180 KB: 190 MB inflated.
      {"texto.png", PngWithCompressedText(pequena, 24, 7900000), {}},
      // 2048 x 2048 pixels in 8 KB: 16 MiB decoded, four times that printed.
      {"grande.png", PngEmBranco(2048, 2048), u"Documento recusado: "_qs},
      // 10,000 empty refinement scans of a 2048 x 2048 picture.
      {"varreduras.jpg", JpegWithRepeatedScans(2048, 2048, 10000),
       u"Imagem inválida: "_qs + agent.Home.path() + "/Imagens/varreduras.jpg"},
  };
  for (const Caso& caso : casos)
    Remetidas[caso.nome] = caso.bytes;
  ASSERT_TRUE(iniciar());
  // A quote printed first: what every quote takes is in the baseline.
  const QByteArray primeiro = orcamento("qr", "qr4711.png", "CLIENTE ZERO");
  ASSERT_EQ(send(agent.Port, "", &primeiro, "application/x-www-form-urlencoded", 60000).Status, 200);
  ASSERT_EQ(cups.Trabalhos(1).size(), 1) << log().toStdString();
  const qint64 pid = agent.Main.processId();

  int trabalhos = 1;
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const QByteArray remetido = orcamento("remetida", caso.nome, "CLIENTE REMETENTE");
    const QByteArray outro = orcamento("qr", "qr4711.png", "CLIENTE OUTRO HOST");
    ASSERT_TRUE(VelResetProcessPeak(pid));
    const qint64 repouso = VelProcessMemory(pid, "VmRSS") / 1024;
    ASSERT_GT(repouso, 0);
    long status = 0;
    QByteArray outroHost;
    std::thread primeiroHost(
        [&] { status = send(agent.Port, "", &remetido, "application/x-www-form-urlencoded", 60000).Status; });
    std::thread segundoHost([&] {
      outroHost = postAnnounced(connectFrom(agent.Port, "127.0.0.2"), outro, "application/x-www-form-urlencoded");
    });
    primeiroHost.join();
    segundoHost.join();
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(outroHost.startsWith("HTTP/1.1 200 ")) << outroHost.toStdString();
    trabalhos += caso.recusa.isEmpty() ? 2 : 1;
    if (!caso.recusa.isEmpty())
      EXPECT_TRUE(agent.waitForLogStartingWith(caso.recusa)) << log().toStdString();
    const QStringList impressos = cups.Trabalhos(trabalhos);
    ASSERT_EQ(impressos.size(), trabalhos) << log().toStdString();
    bool outroImpresso = false;
    for (int trabalho = trabalhos - (caso.recusa.isEmpty() ? 1 : 0); trabalho <= trabalhos; ++trabalho)
      outroImpresso = outroImpresso || pdfTextOf(trabalho).contains("CLIENTE OUTRO HOST");
    EXPECT_TRUE(outroImpresso);
    const qint64 limiteKiB = (16 * (remetido.size() + caso.bytes.size()) + 16 * MiB) / 1024;
    const qint64 pico = VelProcessMemory(pid, "VmHWM") / 1024;
    EXPECT_LT(pico - repouso, limiteKiB) << "repouso " << repouso << " KiB, pico " << pico << " KiB";
  }
  agent.stop();
}

// A logo path outside Windows-1252 ("Łódź"), in a UTF-8 settings file of
// another form, which a start writes again in its normal form: the file
// keeps every letter through a start and a stop, and after the next start
// a quote prints with the logo.
TEST_F(PicturesTest, ALogoPathOutsideWindows1252SurvivesAStartAndAStopAndPrints) {
  ASSERT_TRUE(cups.Pronto()) << cups.Log().toStdString();
  const QString pasta = agent.Home.path() + u"/Łódź"_qs;
  ASSERT_TRUE(QDir().mkpath(pasta));
  const QString logo = pasta + u"/logo.png"_qs;
  WriteFileBytes(logo, bytesDe(logotipo(300, 120), "PNG"));
  const QString arquivo = agent.Config.path() + "/cfg.dat";
  WriteFileBytes(arquivo, "\xEF\xBB\xBF<cfg.dat>\n<ImpressoraPadrao>impressora</ImpressoraPadrao>\n"
                          "<CaminhoLogotipo>" + logo.toUtf8() + "</CaminhoLogotipo>\n</cfg.dat>\n");
  const QByteArray normal =
      "\xEF\xBB\xBF" + CfgDatBytes("2", "2", "impressora", "", logo.toUtf8().constData());

  ASSERT_TRUE(agent.startAndWait());
  agent.stop();
  EXPECT_EQ(ReadFileBytes(arquivo), normal);

  ASSERT_TRUE(agent.startAndWait());
  orcamentoImprimeComLogo("CLIENTE DE LODZ", QSize(300, 120));
  agent.stop();
  EXPECT_EQ(ReadFileBytes(arquivo), normal);
}

// A QR picture kept in Imagens/ by an earlier quote stays byte for byte
// when a later quote names it and its server answers 404, or answers 200
// with a web page or with half the picture (no length told): none of those
// quotes prints, its fill finding no picture (as any error answer of the
// picture's server makes it), and the kept file is neither emptied nor
// replaced.
TEST_F(PicturesTest, AKeptQrPictureStaysWhenALaterDownloadOfItsNameBringsNoWholePicture) {
  ASSERT_TRUE(iniciar());
  const QString guardada = agent.Home.path() + "/Imagens/qr4711.png";
  const QByteArray primeira = orcamento("qr", "qr4711.png", "CLIENTE COM IMAGEM");
  EXPECT_EQ(send(agent.Port, "", &primeira, "application/x-www-form-urlencoded", 60000).Status,
            200);
  ASSERT_EQ(cups.Trabalhos(1).size(), 1) << log().toStdString();
  const QByteArray imagem = ReadFileBytes(guardada);
  ASSERT_TRUE(imagem.startsWith("\x89PNG")) << imagem.left(16).toHex().toStdString();

  const char* const pastas[] = {"sem", "pagina", "metade"};
  int falhas = 0;
  for (const char* pasta : pastas) {
    SCOPED_TRACE(pasta);
    const QByteArray segunda = orcamento(QLatin1String(pasta), "qr4711.png", "CLIENTE SEM IMAGEM");
    EXPECT_EQ(send(agent.Port, "", &segunda, "application/x-www-form-urlencoded", 60000).Status,
              200);
    EXPECT_TRUE(agent.waitForLog(u"Imagem inválida: "_qs + guardada, ++falhas))
        << log().toStdString();
    EXPECT_EQ(ReadFileBytes(guardada), imagem);
  }
  agent.stop();
  EXPECT_EQ(cups.Trabalhos().size(), 1);
  EXPECT_FALSE(pdfTextOf(1).contains("CLIENTE SEM IMAGEM"));
}

// A settings file saved by a Linux text editor (UTF-8, no byte-order mark)
// naming a logo in "Logótipo da Loja/": the path keeps its letter, and a
// quote prints with the logo.
TEST_F(PicturesTest, AUtf8SettingsFileWithoutAMarkNamesALogoThatPrints) {
  ASSERT_TRUE(cups.Pronto()) << cups.Log().toStdString();
  const QString pasta = agent.Home.path() + u"/Logótipo da Loja"_qs;
  ASSERT_TRUE(QDir().mkpath(pasta));
  const QString logo = pasta + u"/logo.png"_qs;
  WriteFileBytes(logo, bytesDe(logotipo(280, 110), "PNG"));
  WriteFileBytes(agent.Config.path() + "/cfg.dat",
                 "<cfg.dat>\n<ImpressoraPadrao>impressora</ImpressoraPadrao>\n"
                 "<CaminhoLogotipo>" + logo.toUtf8() + "</CaminhoLogotipo>\n</cfg.dat>\n");

  ASSERT_TRUE(agent.startAndWait());
  orcamentoImprimeComLogo("CLIENTE DA LOJA", QSize(280, 110));
  agent.stop();
}
