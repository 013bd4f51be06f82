#include "uDownload.h"

#include "VelMemoryBudget.h"

#include "VelBase.h"
#include "support/VelFileSizeLimit.h"
#include "support/VelPictureFixtures.h"
#include "support/VelTestHttpServer.h"
#include "support/VelTestSupport.h"
#include "support/VelTinyDisk.h"
#include "VelHttpClient.h"
#include "uInterfaces.h"
#include "uJsonDataset.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QStringList>
#include <QtEndian>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <atomic>
#include <curl/curl.h>
#include <fcntl.h>
#include <functional>
#include <future>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The program sets the library up in main(); the tests do it here.
const CURLcode bibliotecaPronta = curl_global_init(CURL_GLOBAL_DEFAULT);

// A picture file of Tamanho bytes (at least 79) that draws one grey pixel:
// a 1 x 1 PNG carrying a private chunk, which the loader drops unread.
QByteArray figuraDeTamanho(qsizetype Tamanho) {
  static const QByteArray pixel = QByteArray::fromHex(
      "89504e470d0a1a0a0000000d49484452000000010000000108000000003a7e9b55"
      "0000000a49444154789c636000000002000148afa4710000000049454e44ae426082");
  const qsizetype dados = Tamanho - pixel.size() - 12;
  QByteArray pedaco(4, '\0');
  qToBigEndian(quint32(dados), pedaco.data());
  pedaco += "vlPd" + QByteArray(dados, 'f') + QByteArray(4, '\0');
  return pixel.left(pixel.size() - 12) + pedaco + pixel.right(12);
}

// A picture of 48 x 48 pixels of noise in Formato ("PNG", "JPG"): a few
// kilobytes, so that half of it ends inside its pixel data.
QByteArray figuraDeRuido(const char* Formato) {
  QImage imagem(48, 48, QImage::Format_RGB32);
  QRandomGenerator sorteio(4711);
  for (int y = 0; y < imagem.height(); ++y)
    for (int x = 0; x < imagem.width(); ++x)
      imagem.setPixel(x, y, sorteio.generate() | 0xFF000000u);
  return PictureFileBytes(imagem, Formato);
}

// An answer 200 with no length that ends where the server closes the
// connection: a body cut there looks whole to the client.
QByteArray respostaSemTamanho(const QByteArray& Corpo) {
  return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + Corpo;
}

// Sets the program's folder to a folder of the test's own, put back
// afterwards. The fetches run without a wait between attempts.
class Download : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(bibliotecaPronta, CURLE_OK);
    ASSERT_TRUE(FHome.isValid());
    FHomeAntes = qgetenv("VELORIM_PRINTER_HOME");
    qputenv("VELORIM_PRINTER_HOME", QFile::encodeName(FHome.path()));
  }

  void TearDown() override { restaurar("VELORIM_PRINTER_HOME", FHomeAntes); }

  static void restaurar(const char* Nome, const QByteArray& Valor) {
    if (Valor.isNull())
      qunsetenv(Nome);
    else
      qputenv(Nome, Valor);
  }

  // Runs the fetch with the label settings and collects its log lines.
  void baixar(const QString& Url, const TPassoImpressao& Passo,
              const QString& Prefixo = QString::fromUtf16(PrefixoErroEtiqueta)) {
    BaixarComTentativas(Url, TimeOutConexaoDownload, TimeOutLeituraDownload, Prefixo, Passo,
                        [this](const QString& Linha) { Log << Linha; }, SemEspera);
  }

  int linhasComecandoPor(const QString& Inicio) const {
    int total = 0;
    for (const QString& linha : Log)
      total += linha.startsWith(Inicio) ? 1 : 0;
    return total;
  }

  // SalvarImagem with its lines collected in LogImagem (from any thread).
  TImagemBaixada salvarImagem(const QString& CaminhoWeb, const QString& NomeArq) {
    return SalvarImagem(CaminhoWeb, NomeArq, [this](const QString& Linha) {
      std::lock_guard<std::mutex> trava(FTravaLogImagem);
      LogImagem << Linha;
    });
  }

  static constexpr int SemEspera = 0;
  QTemporaryDir FHome;
  QByteArray FHomeAntes;
  QStringList Log;
  std::mutex FTravaLogImagem;
  QStringList LogImagem;
};

TEST_F(Download, TwoNotFoundThenFoundLogsTwoErrorsAndPrintsOnce) {
  int pedidos = 0;
  TServidorTeste servidor([&](const QByteArray&) {
    return ++pedidos <= 2 ? resposta("404 Not Found", "nada")
                          : resposta("200 OK", "[{\"a\":\"1\"}]");
  });
  QList<QByteArray> impressos;
  const QString url = servidor.Url(QStringLiteral("/etiquetas?id=9"));

  baixar(url, [&](TVelHttpResposta& Resposta) {
    const QByteArray& Corpo = Resposta.Corpo; impressos << Corpo; });

  EXPECT_EQ(impressos, QList<QByteArray>({"[{\"a\":\"1\"}]"}));
  const QString obtendo = QStringLiteral("Obtendo resposta link: ") + url;
  EXPECT_EQ(Log, QStringList({obtendo, "Erro ao consultar: HTTP/1.1 404 Not Found", obtendo,
                              "Erro ao consultar: HTTP/1.1 404 Not Found", obtendo, "Resposta... ",
                              "[{\"a\":\"1\"}]"}));
  const auto pedidosVistos = servidor.Pedidos();
  ASSERT_EQ(pedidosVistos.size(), 3u);
  for (const QByteArray& pedido : pedidosVistos) {
    EXPECT_EQ(alvo(pedido), "/etiquetas?id=9");
    EXPECT_EQ(cabecalho(pedido, "Accept"), "text/html, */*");
    EXPECT_EQ(cabecalho(pedido, "User-Agent"), "Mozilla/3.0 (compatible; IndyLibrary)");
    EXPECT_EQ(cabecalho(pedido, "Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(cabecalho(pedido, "Cache-Control"), "no-cache");
  }
}

TEST_F(Download, APrintStepThatFailsDownloadsAndPrintsAgain) {
  TServidorTeste servidor([](const QByteArray& Pedido) {
    if (alvo(Pedido) == "/antigo")
      return resposta("301 Moved Permanently", "", "Location: /nota.xml\r\n");
    return resposta("200 OK", "<NFe/>");
  });
  int vezes = 0;
  baixar(
      servidor.Url(QStringLiteral("/antigo")),
      [&](TVelHttpResposta& Resposta) {
    const QByteArray& Corpo = Resposta.Corpo;
        EXPECT_EQ(Corpo, "<NFe/>");
        ++vezes;
        if (vezes == 1)
          throw Exception(QStringLiteral("Porta não definida"));
        if (vezes == 2)
          throw std::runtime_error("falha fora do padrão");
      },
      QString::fromUtf16(PrefixoErroNFCe));

  EXPECT_EQ(vezes, 3);
  EXPECT_EQ(servidor.Pedidos().size(), 6u); // each attempt follows the redirect anew
  EXPECT_EQ(linhasComecandoPor(QStringLiteral("Erro ao consultar nfce: ")), 2);
  EXPECT_TRUE(Log.contains(QStringLiteral("Erro ao consultar nfce: Porta não definida")));
  EXPECT_TRUE(Log.contains(QStringLiteral("Erro ao consultar nfce: falha fora do padrão")));
}

TEST_F(Download, GivesUpQuietlyAfterFiftyOneAttempts) {
  // The layout reads a key the data lacks: every attempt downloads again and
  // fails in the print step.
  TServidorTeste servidor(
      [](const QByteArray&) { return resposta("200 OK", R"([{"Outro":"x"}])"); });
  int impressos = 0;
  baixar(servidor.Url(QStringLiteral("/")), [&](TVelHttpResposta& Resposta) {
    const QByteArray& Corpo = Resposta.Corpo;
    JsonToDataset(CorpoComoTexto(Corpo)).FieldByName(QStringLiteral("EmpresaNome"));
    ++impressos;
  });

  EXPECT_EQ(impressos, 0);
  EXPECT_EQ(servidor.Pedidos().size(), 51u);
  EXPECT_EQ(linhasComecandoPor(QStringLiteral("Obtendo resposta link: ")), 51);
  EXPECT_EQ(Log.count(QStringLiteral("Erro ao consultar: Field 'EmpresaNome' not found")), 51);
}

TEST_F(Download, ALinkThatIsNotHttpFailsEveryAttempt) {
  int impressos = 0;
  baixar(QStringLiteral("file:///etc/passwd"), [&](TVelHttpResposta&) { ++impressos; });
  baixar(QStringLiteral("ftp://127.0.0.1/x"), [&](TVelHttpResposta&) { ++impressos; });
  EXPECT_EQ(impressos, 0);
  EXPECT_EQ(Log.count(QStringLiteral("Erro ao consultar: URL inválida: file:///etc/passwd")), 51);
  EXPECT_EQ(Log.count(QStringLiteral("Erro ao consultar: Protocolo não permitido: ftp")), 51);
}

// A log that cannot take a line (a full disk) loses that line only: an
// attempt fails for its own reasons alone, the download that arrives is
// printed once, and the routine never raises.
TEST_F(Download, LinesTheLogCannotTakeCostNoAttempt) {
  struct Caso {
    const char* Log;
    std::function<bool(const QString&)> Recusa;
  };
  const std::vector<Caso> casos = {
      {"refuses the error lines", [](const QString& Linha) { return Linha.startsWith("Erro"); }},
      {"refuses the answer's lines",
       [](const QString& Linha) { return Linha == "Resposta... " || Linha == "[]"; }},
      {"refuses every line", [](const QString&) { return true; }},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.Log);
    std::atomic<int> pedidos{0};
    TServidorTeste servidor([&](const QByteArray&) {
      return ++pedidos <= 2 ? resposta("404 Not Found", "") : resposta("200 OK", "[]");
    });
    QList<QByteArray> impressos;
    int tentativas = 0;
    const TGravarLinha logQueFalha = [&](const QString& Linha) {
      if (Linha.startsWith(QStringLiteral("Obtendo resposta link: ")))
        ++tentativas;
      if (caso.Recusa(Linha))
        throw Exception(QStringLiteral("disco cheio"));
    };

    EXPECT_NO_THROW(BaixarComTentativas(
        servidor.Url(QStringLiteral("/")), 0, 0, QStringLiteral("Erro: "),
        [&](TVelHttpResposta& Resposta) { impressos << Resposta.Corpo; }, logQueFalha,
        SemEspera));
    EXPECT_EQ(tentativas, 3);
    EXPECT_EQ(servidor.Pedidos().size(), 3u);
    EXPECT_EQ(impressos, QList<QByteArray>{"[]"});
  }
}

// A body over 16 MiB fails its attempt before it is kept; the next attempt
// downloads anew.
TEST_F(Download, ABodyOverTheLimitFailsItsAttempt) {
  std::atomic<int> pedidos{0};
  const QByteArray grande(VelHttpMaxCorpo + 1, 'x');
  TServidorTeste servidor([&](const QByteArray&) {
    return ++pedidos == 1 ? resposta("200 OK", grande) : resposta("200 OK", "[]");
  });
  QList<QByteArray> impressos;
  baixar(servidor.Url(QStringLiteral("/")), [&](TVelHttpResposta& Resposta) {
    const QByteArray& Corpo = Resposta.Corpo; impressos << Corpo; });

  EXPECT_EQ(impressos, QList<QByteArray>({"[]"}));
  EXPECT_EQ(
      Log.count(QStringLiteral("Erro ao consultar: Resposta acima do limite de 16777216 bytes")), 1);
  EXPECT_EQ(pedidos, 2);
}

// Within a request, an attempt's body stays on the request's account while
// its print step runs and goes back when the attempt ends, failed or not; a
// QR picture stays on it as long as the picture is kept; text charged for a
// print step that does not fit fails the attempt like a refused download.
TEST_F(Download, WhatADownloadHoldsStaysOnTheRequestsAccountWhileItIsKept) {
  const QByteArray corpo(1000, 'c');
  TServidorTeste servidor([&](const QByteArray& Pedido) {
    return resposta("200 OK", alvo(Pedido).startsWith("/qr/") ? figuraDeTamanho(1000) : corpo);
  });
  TVelMemoryBudget orcamento(100000, 3500);
  {
    const TVelMemoryScope pedido(orcamento, "cliente");
    std::vector<qint64> duranteImpressao;
    int vezes = 0;
    baixar(servidor.Url(QStringLiteral("/")), [&](TVelHttpResposta& Resposta) {
      duranteImpressao.push_back(orcamento.Held("cliente"));
      if (++vezes == 1)
        throw Exception(QStringLiteral("Porta não definida"));
      // The text form fits beside the body (1000 + 2000).
      Resposta.Carga.Take(2 * Resposta.Corpo.size(), QString::fromUtf16(VelRecusaDownload));
      EXPECT_EQ(orcamento.Held("cliente"), 3000);
    });
    EXPECT_EQ(duranteImpressao, std::vector<qint64>({1000, 1000}));
    EXPECT_EQ(orcamento.Held("cliente"), 0);

    TImagemBaixada imagem =
        salvarImagem(servidor.Url(QStringLiteral("/qr/")), QStringLiteral("a.png"));
    EXPECT_EQ(imagem.Carga.Bytes(), 1000);
    EXPECT_EQ(orcamento.Held("cliente"), 1000);
    // The picture, a body and its text form (1000 + 1000 + 2000) are past
    // the share: each attempt is refused.
    Log.clear();
    BaixarComTentativas(
        servidor.Url(QStringLiteral("/")), 0, 0, QString::fromUtf16(PrefixoErroEtiqueta),
        [&](TVelHttpResposta& Resposta) {
          Resposta.Carga.Take(2 * Resposta.Corpo.size(), QString::fromUtf16(VelRecusaDownload));
        },
        [this](const QString& Linha) { Log << Linha; }, SemEspera, 2);
    EXPECT_EQ(Log.filter(QStringLiteral("Erro ao consultar: ")),
              QStringList(2, QStringLiteral("Erro ao consultar: Download recusado: memória de pedidos "
                                            "e downloads acima do limite de 3500 bytes por endereço")));
    EXPECT_EQ(orcamento.Held("cliente"), 1000);
    imagem = TImagemBaixada();
    EXPECT_EQ(orcamento.Held("cliente"), 0);
  }
  EXPECT_EQ(orcamento.Held(), 0);
}

// Each attempt downloads the body again: what the request brought counts
// one attempt's body, not the sum of the attempts', during the print step
// and after the last attempt, and a picture the step downloads is one of
// the attempt's bytes too.
TEST_F(Download, AnAttemptsBytesReplaceThePreviousAttemptsInWhatTheRequestBrought) {
  const QByteArray corpo(1000, 'c');
  TServidorTeste servidor([&](const QByteArray& Pedido) {
    return resposta("200 OK", alvo(Pedido) == "/qr/a.png" ? figuraDeTamanho(300) : corpo);
  });
  TVelMemoryBudget orcamento;
  const TVelMemoryScope pedido(orcamento, "cliente", 50);
  std::vector<qint64> trazidos;
  int vezes = 0;
  baixar(servidor.Url(QStringLiteral("/")), [&](TVelHttpResposta&) {
    trazidos.push_back(pedido.Brought());
    const TImagemBaixada imagem =
        salvarImagem(servidor.Url(QStringLiteral("/qr/")), QStringLiteral("a.png"));
    trazidos.push_back(pedido.Brought());
    if (++vezes < 4)
      throw Exception(QStringLiteral("Porta não definida"));
  });
  EXPECT_EQ(vezes, 4);
  EXPECT_EQ(trazidos, std::vector<qint64>({1050, 1350, 1050, 1350, 1050, 1350, 1050, 1350}));
  EXPECT_EQ(pedido.Brought(), 1350);
  EXPECT_EQ(orcamento.Held(), 0);
}

// The link and the body are logged whole up to 64 KiB of the log (a
// character a byte, the emoji too); a longer one is cut, never inside a
// character, with a note of its full size.
TEST_F(Download, ALongLinkOrBodyIsLoggedCutWithItsFullSize) {
  const QString emoji = QString::fromUtf16(u"😀");
  const QString corpo = QString(MaxTextoLog - 1, u'a') + emoji + QString(100, u'b');
  TServidorTeste servidor([&](const QByteArray&) { return resposta("200 OK", corpo.toUtf8()); });
  const QString url = servidor.Url(QStringLiteral("/?q=") + QString(MaxTextoLog, u'c'));
  int impressos = 0;
  baixar(url, [&](TVelHttpResposta& Resposta) {
    const QByteArray& Corpo = Resposta.Corpo;
    EXPECT_EQ(Corpo, corpo.toUtf8());
    ++impressos;
  });

  EXPECT_EQ(impressos, 1);
  ASSERT_EQ(Log.size(), 3);
  EXPECT_EQ(Log[0], QStringLiteral("Obtendo resposta link: ") + url.left(MaxTextoLog) +
                        QStringLiteral(" [cortado: %1 caracteres no total]").arg(url.size()));
  // The pair of units across the cap is left out whole.
  EXPECT_EQ(Log[2], QString(MaxTextoLog - 1, u'a') +
                        QStringLiteral(" [cortado: %1 caracteres no total]").arg(corpo.size()));
  // Short texts stay whole.
  EXPECT_EQ(TextoParaLog(QString(MaxTextoLog, u'd')), QString(MaxTextoLog, u'd'));
}

// The log line of a body is the cut text of the whole body, however the
// body's characters fall around the cut.
TEST(CorpoParaLog, IsTheLogLineOfTheWholeText) {
  const qsizetype longo = 4 * (MaxTextoLog + 1) + 10;
  const QByteArray bom = "\xEF\xBB\xBF";
  const QByteArray emoji = "\xF0\x9F\x98\x80";   // two units
  const QByteArray cedilha = "\xC3\xA7";           // one unit, two bytes
  struct TCaso {
    const char* Nome;
    QByteArray Corpo;
  };
  const TCaso casos[] = {
      {"short", "[{\"a\":\"1\"}]"},
      {"long ASCII", QByteArray(longo, 'a')},
      {"byte-order mark and ASCII", bom + QByteArray(longo, 'a')},
      {"two-byte letters", cedilha.repeated(longo)},
      {"a pair of units across the cut", QByteArray(MaxTextoLog - 1, 'a') + emoji.repeated(longo)},
      {"four-byte characters only", emoji.repeated(longo)},
      {"three-byte characters", QByteArray("\xE2\x82\xAC").repeated(longo)},
      {"not UTF-8", QByteArray(longo, 'a') + "\xFF"},
      {"byte-order mark, not UTF-8", bom + QByteArray(longo, '\x81')},
      {"just past the whole decode", QByteArray(4 * (MaxTextoLog + 1) + 1, 'z')},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    EXPECT_EQ(CorpoParaLog(caso.Corpo), TextoParaLog(CorpoComoTexto(caso.Corpo)));
  }
}

TEST(CorpoComoTexto, ReadsUtf8ElseWindows1252) {
  struct Caso {
    QByteArray Bytes;
    QString Texto;
  };
  const std::vector<Caso> casos = {
      {"", ""},
      {"ASCII [1]", "ASCII [1]"},
      {"\xc3\xa7\xc3\xa3o", QString::fromUtf16(u"ção")},
      {"\xef\xbb\xbf{}", "{}"},
      {"\xe7\xe3o \x80", QString::fromUtf16(u"ção €")},
      {"\x81\x8d\x8f\x90\x9d", QString::fromUtf16(u"\u0081\u008d\u008f\u0090\u009d")},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.Bytes.toHex().toStdString());
    EXPECT_EQ(CorpoComoTexto(caso.Bytes), caso.Texto);
  }
}

TEST_F(Download, PictureIsSavedUnderImagensFromTheJoinedUrl) {
  QByteArray corpo = figuraDeTamanho(200);
  TServidorTeste servidor([&](const QByteArray&) { return resposta("200 OK", corpo); });

  const TImagemBaixada imagem =
      salvarImagem(servidor.Url(QStringLiteral("/qr/")), QStringLiteral("nota 1.png"));

  const QString caminho = FHome.path() + QStringLiteral("/Imagens/nota 1.png");
  EXPECT_EQ(imagem.Arquivo, caminho);
  EXPECT_EQ(imagem.Dados, corpo);
  EXPECT_EQ(PastaImagens(), FHome.path() + QStringLiteral("/Imagens/"));
  EXPECT_EQ(ReadFileBytes(caminho), corpo);
  ASSERT_EQ(servidor.Pedidos().size(), 1u);
  const QByteArray pedido = servidor.Pedidos().front();
  EXPECT_EQ(alvo(pedido), "/qr/nota%201.png");
  EXPECT_EQ(cabecalho(pedido, "Accept"),
            "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
  EXPECT_EQ(cabecalho(pedido, "User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");

  // A later picture of the same name replaces the file, also when shorter,
  // and so does a whole JPEG.
  for (const QByteArray& seguinte : {figuraDeTamanho(100), figuraDeRuido("JPG")}) {
    ASSERT_FALSE(seguinte.isEmpty());
    corpo = seguinte;
    const TImagemBaixada outra =
        salvarImagem(servidor.Url(QStringLiteral("/qr/")), QStringLiteral("nota 1.png"));
    EXPECT_EQ(outra.Dados, seguinte);
    EXPECT_EQ(ReadFileBytes(caminho), seguinte);
  }
  // Only the picture is left in the folder: no temporary file stays behind.
  EXPECT_EQ(QDir(PastaImagens()).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("nota 1.png")});
}

// A picture kept from an earlier request (81 bytes) stays byte for byte
// when a later download of its name brings no picture whole: an error
// answer (which brings no bytes, so the fill finds no picture), a redirect
// (not followed), a transfer cut short (which fails), or a 200 answer
// whose body is no whole picture (a web server's page, nothing, a PNG or a
// JPEG whose connection closed halfway with no length told), which brings
// no bytes either. Without a kept picture, no file is made.
TEST_F(Download, OnlyAPictureDownloadedWholeReplacesTheKeptOne) {
  const QByteArray png = figuraDeRuido("PNG");
  const QByteArray jpeg = figuraDeRuido("JPG");
  ASSERT_GT(png.size(), 2000);
  ASSERT_GT(jpeg.size(), 2000);
  TServidorTeste servidor([&](const QByteArray& Pedido) {
    const QByteArray caminho = alvo(Pedido);
    if (caminho.startsWith("/404/"))
      return resposta("404 Not Found", "sem imagem");
    if (caminho.startsWith("/500/"))
      return resposta("500 Internal Server Error", "");
    if (caminho.startsWith("/cortada/"))
      return resposta("200 OK", QByteArray(400, 'n')).chopped(300);
    if (caminho.startsWith("/pagina/"))
      return resposta("200 OK", "<html><body>Página não encontrada</body></html>\n",
                      "Content-Type: text/html\r\n");
    if (caminho.startsWith("/vazia/"))
      return resposta("200 OK", "");
    if (caminho.startsWith("/png-pela-metade/"))
      return respostaSemTamanho(png.left(png.size() / 2));
    if (caminho.startsWith("/jpeg-pela-metade/"))
      return respostaSemTamanho(jpeg.left(jpeg.size() / 2));
    return resposta("302 Found", "mudou", "Location: /404/qr.png\r\n");
  });
  const QByteArray guardada = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(73, 'k');
  ASSERT_EQ(guardada.size(), 81);
  const QString arquivo = PastaImagens() + QStringLiteral("qr.png");
  const QString nova = PastaImagens() + QStringLiteral("nova.png");
  struct Caso {
    const char* Pasta;
    bool Falha;  // the download raises, else it returns no bytes
  };
  const Caso casos[] = {{"/404/", false},    {"/500/", false},
                        {"/302/", false},    {"/cortada/", true},
                        {"/pagina/", false}, {"/vazia/", false},
                        {"/png-pela-metade/", false}, {"/jpeg-pela-metade/", false}};
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.Pasta);
    ASSERT_TRUE(QDir().mkpath(PastaImagens()));
    WriteFileBytes(arquivo, guardada);
    for (const QString& nome : {QStringLiteral("qr.png"), QStringLiteral("nova.png")}) {
      TImagemBaixada imagem{QString(), "?"};
      const QString erro =
          MessageOf([&] { imagem = salvarImagem(servidor.Url(caso.Pasta), nome); });
      EXPECT_EQ(erro == QStringLiteral("<no exception>"), !caso.Falha) << erro.toStdString();
      if (!caso.Falha) {
        EXPECT_EQ(imagem.Arquivo, PastaImagens() + nome);
        EXPECT_EQ(imagem.Dados, QByteArray());
      }
    }
    EXPECT_EQ(ReadFileBytes(arquivo), guardada);
    EXPECT_FALSE(QFile::exists(nova));
    EXPECT_EQ(QDir(PastaImagens()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("qr.png")});
  }
  // The redirect was not followed.
  EXPECT_EQ(servidor.Pedidos().size(), 2 * std::size(casos));
}

TEST_F(Download, PictureNamesMustBeBareFileNames) {
  TServidorTeste servidor([](const QByteArray&) { return resposta("200 OK", "x"); });
  const QStringList nomes = {
      QString(),
      QStringLiteral("pasta/qr.png"),
      QStringLiteral("/tmp/qr.png"),
      QStringLiteral("pasta\\qr.png"),
      QStringLiteral("../qr.png"),
      QStringLiteral(".."),
      QStringLiteral("a..b.png"),
      QStringLiteral(".oculto.png"),
  };
  for (const QString& nome : nomes) {
    SCOPED_TRACE(nome.toStdString());
    EXPECT_EQ(MessageOf([&] { salvarImagem(servidor.Url(QStringLiteral("/")), nome); }),
              QStringLiteral("Nome de imagem inválido: ") + nome);
  }
  EXPECT_TRUE(servidor.Pedidos().empty());
  EXPECT_FALSE(QDir(PastaImagens()).exists());
}

TEST_F(Download, PictureDownloadErrorsStopTheFill) {
  quint16 portaLivre = 0;
  {
    TServidorTeste servidor([](const QByteArray&) { return QByteArray(); });
    portaLivre = servidor.Porta();
  }
  struct Caso {
    QString CaminhoWeb;
    QString Mensagem; // empty: the library's own text
  };
  const std::vector<Caso> casos = {
      {QStringLiteral("https://127.0.0.1:%1/").arg(portaLivre),
       QStringLiteral("Protocolo não permitido: https")},
      {QStringLiteral("ftp://127.0.0.1/"), QStringLiteral("Protocolo não permitido: ftp")},
      {QStringLiteral("http://127.0.0.1:%1/").arg(portaLivre), QString()},
  };
  // A download that fails leaves the picture saved before it whole.
  ASSERT_TRUE(QDir().mkpath(PastaImagens()));
  WriteFileBytes(PastaImagens() + QStringLiteral("qr.png"), "imagem anterior");
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.CaminhoWeb.toStdString());
    const QString mensagem =
        MessageOf([&] { salvarImagem(caso.CaminhoWeb, QStringLiteral("qr.png")); });
    if (caso.Mensagem.isEmpty())
      EXPECT_NE(mensagem, QStringLiteral("<no exception>"));
    else
      EXPECT_EQ(mensagem, caso.Mensagem);
    EXPECT_EQ(ReadFileBytes(PastaImagens() + QStringLiteral("qr.png")), "imagem anterior");
  }
  EXPECT_EQ(QDir(PastaImagens()).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("qr.png")});
}

TEST_F(Download, OverlappingPicturesOfOneNameEachBringTheirOwnBytes) {
  const QByteArray primeiraImagem = figuraDeTamanho(150);
  const QByteArray segundaImagem = figuraDeTamanho(100);
  // Each answer waits until the test lets it go (or ten seconds pass), so
  // that both downloads are under way at once.
  std::promise<void> soltarPrimeira;
  std::promise<void> soltarSegunda;
  const std::shared_future<void> primeiraSolta = soltarPrimeira.get_future().share();
  const std::shared_future<void> segundaSolta = soltarSegunda.get_future().share();
  TServidorTeste servidor(
      [&](const QByteArray& Pedido) {
        const bool primeira = alvo(Pedido) == "/1/qr.png";
        (primeira ? primeiraSolta : segundaSolta).wait_for(std::chrono::seconds(10));
        return resposta("200 OK", primeira ? primeiraImagem : segundaImagem);
      },
      true);
  ASSERT_TRUE(QDir().mkpath(PastaImagens()));
  const QString arquivo = PastaImagens() + QStringLiteral("qr.png");
  WriteFileBytes(arquivo, "imagem anterior");

  TImagemBaixada primeira;
  TImagemBaixada segunda;
  QString erroPrimeira;
  QString erroSegunda;
  std::thread baixarPrimeira([&] {
    erroPrimeira = MessageOf(
        [&] { primeira = salvarImagem(servidor.Url(QStringLiteral("/1/")), QStringLiteral("qr.png")); });
  });
  std::thread baixarSegunda([&] {
    erroSegunda = MessageOf(
        [&] { segunda = salvarImagem(servidor.Url(QStringLiteral("/2/")), QStringLiteral("qr.png")); });
  });

  // Both requests reached the server; the file still holds the whole
  // picture saved before them.
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (servidor.Pedidos().size() < 2 && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(servidor.Pedidos().size(), 2u);
  EXPECT_EQ(ReadFileBytes(arquivo), "imagem anterior");

  // The second one ends first; the first one's picture is saved last.
  soltarSegunda.set_value();
  baixarSegunda.join();
  EXPECT_EQ(erroSegunda, QStringLiteral("<no exception>"));
  EXPECT_EQ(segunda.Dados, segundaImagem);
  EXPECT_EQ(ReadFileBytes(arquivo), segundaImagem);
  soltarPrimeira.set_value();
  baixarPrimeira.join();
  EXPECT_EQ(erroPrimeira, QStringLiteral("<no exception>"));
  EXPECT_EQ(primeira.Dados, primeiraImagem);
  EXPECT_EQ(segunda.Dados, segundaImagem);
  EXPECT_EQ(ReadFileBytes(arquivo), primeiraImagem);
  EXPECT_EQ(QDir(PastaImagens()).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("qr.png")});
}

// A picture that arrived whole is returned when its file cannot be kept (a
// disk with 12 KiB left for a picture of 43 KB, a file-size limit, a folder
// that cannot be made): the file it would replace stays whole, no other is
// left, and the log names the system's reason. A line the log cannot take
// costs nothing either.
TEST_F(Download, APictureItsFileCannotKeepIsReturnedWithItsErrorInTheLog) {
  const QByteArray figura = figuraDeTamanho(43 * 1000);
  TServidorTeste servidor([&](const QByteArray&) { return resposta("200 OK", figura); });
  const QString caminhoWeb = servidor.Url(QStringLiteral("/qr/"));
  const QString anterior = PastaImagens() + QStringLiteral("anterior.png");
  const QString nova = PastaImagens() + QStringLiteral("nova.png");
  const auto verificar = [&](const QString& Motivo) {
    for (const QString& arquivo : {anterior, nova}) {
      SCOPED_TRACE(arquivo.toStdString());
      LogImagem.clear();
      const TImagemBaixada imagem = salvarImagem(caminhoWeb, QFileInfo(arquivo).fileName());
      EXPECT_EQ(imagem.Dados, figura);
      EXPECT_EQ(imagem.Arquivo, arquivo);
      EXPECT_EQ(LogImagem, QStringList{QStringLiteral("Erro ao gravar o arquivo: %1 (%2)")
                                           .arg(arquivo, Motivo)});
    }
    EXPECT_EQ(ReadFileBytes(anterior), "imagem anterior");
    EXPECT_EQ(QDir(PastaImagens()).entryList({QStringLiteral("*.png*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("anterior.png")});
  };

  {
    SCOPED_TRACE("file-size limit");
    ASSERT_TRUE(QDir().mkpath(PastaImagens()));
    WriteFileBytes(anterior, "imagem anterior");
    const FileSizeLimit limite(12 * 1024);
    verificar(QStringLiteral("File too large"));
    const TImagemBaixada imagem = SalvarImagem(caminhoWeb, QStringLiteral("anterior.png"),
                                               [](const QString&) { throw Exception("cheio"); });
    EXPECT_EQ(imagem.Dados, figura);
  }
  {
    SCOPED_TRACE("a folder that cannot be made");
    QTemporaryDir outra;
    ASSERT_TRUE(outra.isValid());
    WriteFileBytes(outra.filePath(QStringLiteral("Imagens")), "um arquivo");
    qputenv("VELORIM_PRINTER_HOME", QFile::encodeName(outra.path()));
    LogImagem.clear();
    EXPECT_EQ(salvarImagem(caminhoWeb, QStringLiteral("qr.png")).Dados, figura);
    EXPECT_EQ(LogImagem,
              QStringList{QStringLiteral("Erro ao criar o diretório: ") + PastaImagens()});
    qputenv("VELORIM_PRINTER_HOME", QFile::encodeName(FHome.path()));
  }

  SCOPED_TRACE("disk with 12 KiB left");
  TinyDisk disco(PastaImagens(), 64 * 1024);
  if (!disco.Error().isEmpty())
    GTEST_SKIP() << disco.Error().toStdString();
  WriteFileBytes(anterior, "imagem anterior");
  ASSERT_TRUE(disco.LeaveFree(12 * 1024));
  verificar(QStringLiteral("No space left on device"));
  EXPECT_EQ(disco.FreeBytes(), 12 * 1024);
}

TEST(BaixarComTentativas, NeedsAPrintStepAndALog) {
  const TGravarLinha log = [](const QString&) {};
  const TPassoImpressao passo = [](TVelHttpResposta&) {};
  EXPECT_NE(MessageOf([&] { BaixarComTentativas(QStringLiteral("http://x/"), 0, 0, {}, {}, log); }),
            QStringLiteral("<no exception>"));
  EXPECT_NE(
      MessageOf([&] { BaixarComTentativas(QStringLiteral("http://x/"), 0, 0, {}, passo, {}); }),
      QStringLiteral("<no exception>"));
  EXPECT_EQ(MessageOf([] { SalvarImagem(QStringLiteral("http://x/"), QStringLiteral("qr.png"), {}); }),
            QStringLiteral("SalvarImagem: o log é obrigatório"));
}

} // namespace
