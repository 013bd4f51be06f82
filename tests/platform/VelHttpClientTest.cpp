/*
 * Runs VelHttpGet and VelHttpGetOk against local test servers and checks the headers they send,
 * the encoding of URLs, redirects, allowed schemes, body limits, memory budgets, the bound of each
 * phase, use from several threads, TLS trust and the stop's deadline. Most cases let a server
 * record each request it receives, then compare what the client sent and got back. The helper
 * mensagemDe turns an EVelHttpError into its message and status, so a failure is checked as one
 * string. The library is set up once, when the file's statics are built, before any case runs.
 */
#include "VelHttpClient.h"

#include "VelMemoryBudget.h"
#include "VelParada.h"

#include "support/VelTestHttpServer.h"
#include "support/VelTestNameLookup.h"
#include "support/VelTestTlsServer.h"

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The program sets the library up in main(); the tests do it here.
const CURLcode bibliotecaPronta = curl_global_init(CURL_GLOBAL_DEFAULT);

// Returns the message of the EVelHttpError that Acao throws and stores its status when asked; when
// nothing is thrown it returns "<no exception>", which every case can compare against.
QString mensagemDe(const std::function<void()>& Acao, int* Status = nullptr) {
  try {
    Acao();
  } catch (const EVelHttpError& e) {
    if (Status)
      *Status = e.Status();
    return e.Message();
  }
  return QStringLiteral("<no exception>");
}

TEST(VelHttpGet, SendsTheConfiguredHeadersAndReturnsTheBodyAsSent) {
  // Each later case depends on this setup having succeeded.
  ASSERT_EQ(bibliotecaPronta, CURLE_OK);
  // The length 10 is given explicitly so that the NUL, 0xff and CR LF stay in the body, which must
  // come back byte for byte.
  const QByteArray corpo("bin\0\xff\r\nfim", 10);
  TServidorTeste servidor([&](const QByteArray&) { return resposta("200 OK", corpo); });
  TVelHttpOpcoes opcoes;
  opcoes.UserAgent = QStringLiteral("Agente/1.0 (teste)");
  opcoes.Cabecalhos = {QStringLiteral("Accept: text/html, */*"),
                       QStringLiteral("Content-Type: application/x-www-form-urlencoded"),
                       QStringLiteral("Cache-Control: no-cache")};

  const TVelHttpResposta r = VelHttpGet(servidor.Url(QStringLiteral("/dados?id=7")), opcoes);

  EXPECT_EQ(r.Status, 200);
  EXPECT_EQ(r.LinhaStatus, QStringLiteral("HTTP/1.1 200 OK"));
  EXPECT_EQ(r.Corpo, corpo);
  // Only one request reaches the server: nothing is retried or sent twice.
  ASSERT_EQ(servidor.Pedidos().size(), 1u);
  const QByteArray pedido = servidor.Pedidos().front();
  EXPECT_TRUE(pedido.startsWith("GET /dados?id=7 HTTP/1.1\r\n")) << pedido.toStdString();
  EXPECT_EQ(cabecalho(pedido, "User-Agent"), "Agente/1.0 (teste)");
  EXPECT_EQ(cabecalho(pedido, "Accept"), "text/html, */*");
  EXPECT_EQ(cabecalho(pedido, "Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(cabecalho(pedido, "Cache-Control"), "no-cache");
}

TEST(VelHttpGet, EncodesWhatAUrlMayNotHoldAndKeepsWhatIsEncoded) {
  TServidorTeste servidor([](const QByteArray&) { return resposta("200 OK", "ok"); });
  // Expected here: a space becomes %20, ç and ã become their UTF-8 escapes, and the %2B and %41
  // already present are kept.
  VelHttpGet(servidor.Url(QStringLiteral("/a b/ção.png?x=1 2&y=%2B%41")), TVelHttpOpcoes());
  // A "%" that starts no escape is itself encoded, and the escapes around it
  // are not encoded a second time.
  VelHttpGet(servidor.Url(QStringLiteral("/e?Link=a%20b&pcugenerico=50%&z=%4")), TVelHttpOpcoes());
  ASSERT_EQ(servidor.Pedidos().size(), 2u);
  // The first URL, e.g. "x=1 2" becomes "x=1%202" while "%2B%41" is left as it is.
  EXPECT_EQ(alvo(servidor.Pedidos()[0]).toStdString(), "/a%20b/%C3%A7%C3%A3o.png?x=1%202&y=%2B%41");
  // In "50%&" the "%" is followed by no hex pair, so it becomes %25; "%4" at the end has only one
  // digit, so it becomes %254.
  EXPECT_EQ(alvo(servidor.Pedidos()[1]).toStdString(), "/e?Link=a%20b&pcugenerico=50%25&z=%254");
}

TEST(VelHttpGet, FollowsRedirectsOnlyWhenAsked) {
  TServidorTeste servidor([](const QByteArray& Pedido) {
    if (alvo(Pedido) == "/velho")
      return resposta("302 Found", "mudou", "Location: /novo\r\n");
    return resposta("200 OK", "chegou");
  });
  TVelHttpOpcoes opcoes;

  // With default options the 302 is followed to /novo, and only the final answer is returned.
  const TVelHttpResposta seguida = VelHttpGet(servidor.Url(QStringLiteral("/velho")), opcoes);
  EXPECT_EQ(seguida.Status, 200);
  EXPECT_EQ(seguida.LinhaStatus, QStringLiteral("HTTP/1.1 200 OK"));
  EXPECT_EQ(seguida.Corpo, "chegou");

  // With following turned off, VelHttpGet returns the 302 itself, and VelHttpGetOk throws on it.
  opcoes.SeguirRedirecionamentos = false;
  const TVelHttpResposta parada = VelHttpGet(servidor.Url(QStringLiteral("/velho")), opcoes);
  EXPECT_EQ(parada.Status, 302);
  EXPECT_EQ(parada.Corpo, "mudou");
  EXPECT_THROW(VelHttpGetOk(servidor.Url(QStringLiteral("/velho")), opcoes), EVelHttpError);

  const auto pedidos = servidor.Pedidos();
  // The four requests are /velho and /novo from the followed GET, then one /velho for each of the
  // two GETs that do not follow, so index 1 is the redirected target.
  ASSERT_EQ(pedidos.size(), 4u);
  EXPECT_EQ(alvo(pedidos[1]), "/novo");
}

TEST(VelHttpGet, RefusesSchemesOutsideTheAllowedOnes) {
  struct Caso {
    QString Url;
    QStringList Protocolos;
    QString Mensagem;
  };
  const QStringList ambos = {QStringLiteral("http"), QStringLiteral("https")};
  // A scheme the URL parser rejects is reported as an invalid URL, while an uppercase FILE scheme
  // is parsed and refused by its lowercase name; a URL with no scheme, or an empty one, is
  // invalid.
  const std::vector<Caso> casos = {
      {QStringLiteral("ftp://127.0.0.1/x"), ambos, QStringLiteral("Protocolo não permitido: ftp")},
      {QStringLiteral("file:///etc/passwd"), ambos,
       QStringLiteral("URL inválida: file:///etc/passwd")},
      {QStringLiteral("FILE://localhost/etc/passwd"), ambos,
       QStringLiteral("Protocolo não permitido: file")},
      {QStringLiteral("https://127.0.0.1/x"),
       {QStringLiteral("http")},
       QStringLiteral("Protocolo não permitido: https")},
      {QStringLiteral("127.0.0.1/x"), ambos, QStringLiteral("URL inválida: 127.0.0.1/x")},
      {QString(), ambos, QStringLiteral("URL inválida: ")},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.Url.toStdString());
    TVelHttpOpcoes opcoes;
    opcoes.Protocolos = caso.Protocolos;
    int status = -1;
    EXPECT_EQ(mensagemDe([&] { VelHttpGet(caso.Url, opcoes); }, &status), caso.Mensagem);
    // A refused URL never gets an HTTP answer, so its status stays 0.
    EXPECT_EQ(status, 0);
  }
}

TEST(VelHttpGet, RefusesARedirectToAnotherScheme) {
  TServidorTeste servidor([](const QByteArray&) {
    // The redirect leaves the allowed schemes, so the GET must throw a message that names the
    // scheme.
    return resposta("302 Found", "", "Location: file:///etc/passwd\r\n");
  });
  const QString mensagem =
      mensagemDe([&] { VelHttpGet(servidor.Url(QStringLiteral("/")), TVelHttpOpcoes()); });
  EXPECT_NE(mensagem, QStringLiteral("<no exception>"));
  EXPECT_TRUE(mensagem.contains(QStringLiteral("file"))) << mensagem.toStdString();
}

TEST(VelHttpGetOk, AnErrorStatusRaisesWithItsStatusLine) {
  TServidorTeste servidor([](const QByteArray& Pedido) {
    if (alvo(Pedido) == "/falta")
      return resposta("404 Not Found", "sem isso");
    if (alvo(Pedido) == "/erro")
      return resposta("500 Internal Server Error", "quebrou");
    // Every other path, /vazio included, gets a 204 with no body.
    return resposta("204 No Content", "");
  });
  int status = 0;
  EXPECT_EQ(mensagemDe([&] { VelHttpGetOk(servidor.Url(QStringLiteral("/falta")), {}); }, &status),
            QStringLiteral("HTTP/1.1 404 Not Found"));
  EXPECT_EQ(status, 404);
  EXPECT_EQ(mensagemDe([&] { VelHttpGetOk(servidor.Url(QStringLiteral("/erro")), {}); }, &status),
            QStringLiteral("HTTP/1.1 500 Internal Server Error"));
  EXPECT_EQ(status, 500);
  // Only VelHttpGetOk turns an error status into an exception; VelHttpGet returns the error page's
  // body.
  EXPECT_EQ(VelHttpGet(servidor.Url(QStringLiteral("/falta")), {}).Corpo, "sem isso");
  // A 204 counts as success and gives an empty body.
  EXPECT_EQ(VelHttpGetOk(servidor.Url(QStringLiteral("/vazio")), {}).Corpo, QByteArray());
}

// A body longer than the limit fails the GET, whether its length is
// declared or counted as it arrives; one of exactly the limit is taken.
TEST(VelHttpGet, ABodyOverTheLimitFailsBeforeItIsKept) {
  // Builds a chunked answer with no declared length, in chunks of at most 1000 bytes with hex
  // sizes: 5001 gives five chunks of "3e8" and one of "1", then the closing zero chunk.
  const auto emPedacos = [](qint64 Tamanho) {
    QByteArray texto = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    for (qint64 resta = Tamanho; resta > 0; resta -= 1000) {
      const qint64 pedaco = std::min<qint64>(resta, 1000);
      texto += QByteArray::number(pedaco, 16) + "\r\n" + QByteArray(pedaco, 'c') + "\r\n";
    }
    return texto + "0\r\n\r\n";
  };
  TServidorTeste servidor([&](const QByteArray& Pedido) {
    // The size is the last path segment: "/contado/5001" asks for 5001 bytes.
    const qint64 tamanho = alvo(Pedido).mid(alvo(Pedido).lastIndexOf('/') + 1).toLongLong();
    if (alvo(Pedido).startsWith("/declarado/"))
      return resposta("200 OK", QByteArray(tamanho, 'd'));
    return emPedacos(tamanho);
  });
  TVelHttpOpcoes opcoes;
  // With a limit of 5000, a body of exactly 5000 is taken and one of 5001 fails with status 0, in
  // both modes.
  opcoes.MaxCorpo = 5000;
  for (const char* modo : {"/declarado/", "/contado/"}) {
    SCOPED_TRACE(modo);
    const QString base = servidor.Url(QLatin1String(modo));
    EXPECT_EQ(VelHttpGet(base + QStringLiteral("5000"), opcoes).Corpo.size(), 5000);
    int status = -1;
    EXPECT_EQ(mensagemDe([&] { VelHttpGet(base + QStringLiteral("5001"), opcoes); }, &status),
              QStringLiteral("Resposta acima do limite de 5000 bytes"));
    EXPECT_EQ(status, 0);
  }
  // The default limit is 16 MiB.
  EXPECT_EQ(TVelHttpOpcoes().MaxCorpo, 16 * 1024 * 1024);
}

// Within a request's scope the body is charged to its budget as it
// arrives, declared or not: one that would pass it fails the GET, and the
// budget gets back every byte when the GET returns.
TEST(VelHttpGet, ABodyPastTheRequestsMemoryBudgetFailsAndIsGivenBack) {
  TServidorTeste servidor([](const QByteArray& Pedido) {
    const QByteArray corpo(alvo(Pedido).mid(1).toInt(), 'm');
    return alvo(Pedido).startsWith("/1")
               ? resposta("200 OK", corpo)
               : "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + corpo;
  });
  // The 6000 is the per-address limit that the refusal message quotes.
  TVelMemoryBudget orcamento(10000, 6000);
  // Another request of the same client holds 2000 bytes.
  TVelMemoryCharge outro(&orcamento, "cliente");
  // These 2000 bytes stay held for the whole case, so each GET below has 4000 of room.
  ASSERT_EQ(outro.Add(2000), TVelMemoryBudget::TResult::Taken);
  // While this scope lives, GETs on this thread charge their bodies to "cliente".
  const TVelMemoryScope pedido(orcamento, "cliente");
  // "/1…" declares its length; "/2…" and "/4…" end with the connection.
  // The body stays charged as long as its answer, or whoever took its
  // charge over, holds it.
  EXPECT_EQ(VelHttpGet(servidor.Url("/4000"), {}).Corpo.size(), 4000);
  EXPECT_EQ(orcamento.Held(), 2000);
  {
    // 2000 + 3000 = 5000 while this answer lives.
    const TVelHttpResposta resposta = VelHttpGet(servidor.Url("/3000"), {});
    EXPECT_EQ(orcamento.Held(), 5000);
    // 5000 + 1000 = 6000, exactly the limit, and the answer's charge reports its 1000 bytes.
    const TVelHttpResposta guardado = VelHttpGetOk(servidor.Url("/1000"), {});
    EXPECT_EQ(guardado.Corpo.size(), 1000);
    EXPECT_EQ(guardado.Carga.Bytes(), 1000);
    EXPECT_EQ(orcamento.Held(), 6000);
    // Even 11 more bytes would make 6011, past 6000, so the GET is refused.
    EXPECT_EQ(mensagemDe([&] { VelHttpGet(servidor.Url("/11"), {}); }),
              QStringLiteral("Download recusado: memória de pedidos e downloads acima do limite "
                             "de 6000 bytes por endereço"));
  }
  // Both answers left the block, so only the other request's 2000 remain.
  EXPECT_EQ(orcamento.Held(), 2000);
  // "/14001" declares more than the limit on its own; "/4001" declares nothing and reaches 2000 +
  // 4001 = 6001 only as it arrives. Both are refused and leave nothing charged.
  for (const char* grande : {"/14001", "/4001"}) {
    SCOPED_TRACE(grande);
    EXPECT_EQ(mensagemDe([&] { VelHttpGet(servidor.Url(QLatin1String(grande)), {}); }),
              QStringLiteral("Download recusado: memória de pedidos e downloads acima do limite "
                             "de 6000 bytes por endereço"));
    EXPECT_EQ(orcamento.Held(), 2000);
  }
  // Outside a request nothing is charged.
  std::thread([&] { EXPECT_EQ(VelHttpGet(servidor.Url("/24000"), {}).Corpo.size(), 24000); })
      .join();
}

// A downloaded body is bytes the request brought: as it arrives it raises
// the request's bound by the factor, so that a body past the allowance is
// taken and what is built from it fits too, declared or not.
TEST(VelHttpGet, ADownloadsBytesRaiseTheRequestsBound) {
  // Only /declarado sends its length; the other path ends its 4000 bytes by closing the
  // connection.
  TServidorTeste servidor([](const QByteArray& Pedido) {
    const QByteArray corpo(4000, 'd');
    return alvo(Pedido) == "/declarado" ? resposta("200 OK", corpo)
                                        : "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + corpo;
  });
  TVelMemoryBudget orcamento;
  for (const char* caminho : {"/declarado", "/ate-fechar"}) {
    SCOPED_TRACE(caminho);
    // The figures below match a bound of 1000 + 4 × 4000 = 17000 once the body has arrived: 4000 +
    // 8000 = 12000 fits, and 5001 more makes 17001, one past.
    const TVelMemoryScope pedido(orcamento, "cliente", 0, TVelRequestBound{4, 1000});
    TVelHttpResposta resposta = VelHttpGetOk(servidor.Url(QLatin1String(caminho)), {});
    EXPECT_EQ(resposta.Corpo.size(), 4000);
    // Brought counts the downloaded bytes, whether their length was declared or not.
    EXPECT_EQ(pedido.Brought(), 4000);
    // Twice the body built from it, beside the body.
    EXPECT_EQ(resposta.Carga.Add(8000), TVelMemoryBudget::TResult::Taken);
    EXPECT_EQ(resposta.Carga.Add(5001), TVelMemoryBudget::TResult::OverRequest);
  }
}

// A setting the library refuses fails the GET, naming the setting, instead
// of being dropped.
TEST(VelHttpGet, ASettingTheLibraryRefusesIsAnError) {
  TServidorTeste servidor([](const QByteArray&) { return resposta("200 OK", "x"); });
  TVelHttpOpcoes protocoloDesconhecido;
  // "nenhum" is a protocol name the library does not know.
  protocoloDesconhecido.Protocolos = {QStringLiteral("http"), QStringLiteral("nenhum")};
  TVelHttpOpcoes redirecionamentos;
  // A negative number of redirects is refused by the library.
  redirecionamentos.MaxRedirecionamentos = -5;
  for (const auto& [opcoes, nome] :
       {std::pair{protocoloDesconhecido, "CURLOPT_PROTOCOLS_STR"},
        std::pair{redirecionamentos, "CURLOPT_MAXREDIRS"}}) {
    SCOPED_TRACE(nome);
    const QString mensagem =
        mensagemDe([&] { VelHttpGet(servidor.Url(QStringLiteral("/")), opcoes); });
    EXPECT_TRUE(mensagem.startsWith(QStringLiteral("Falha ao configurar o cliente HTTP: ") +
                                    QLatin1String(nome) + u':'))
        << mensagem.toStdString();
  }
  // A setting that fails is caught before anything is sent.
  EXPECT_TRUE(servidor.Pedidos().empty());
}

TEST(VelHttpGet, NoConnectionAndASilentServerAreErrors) {
  // A port that was just free refuses the connection.
  quint16 portaLivre = 0;
  {
    TServidorTeste servidor([](const QByteArray&) { return resposta("200 OK", ""); });
    // The server is destroyed at the end of the block, so its port is free and nothing listens on
    // it.
    portaLivre = static_cast<quint16>(servidor.Url({}).section(u':', 2).toUInt());
  }
  int status = -1;
  EXPECT_NE(
      mensagemDe([&] { VelHttpGet(QStringLiteral("http://127.0.0.1:%1/").arg(portaLivre), {}); },
                 &status),
      QStringLiteral("<no exception>"));
  // A refused connection has no HTTP status.
  EXPECT_EQ(status, 0);

  // This server answers nothing, so only the 1000 ms read bound ends the GET.
  TServidorTeste mudo([](const QByteArray&) { return QByteArray(); });
  TVelHttpOpcoes opcoes;
  opcoes.TimeOutLeituraMs = 1000;
  EXPECT_NE(mensagemDe([&] { VelHttpGet(mudo.Url(QStringLiteral("/")), opcoes); }),
            QStringLiteral("<no exception>"));
}

// Each bound of TVelHttpOpcoes ends the GET in its own phase, and none cuts
// a phase that is slow within its own bound: the TCP connect's bound covers
// neither the name lookup nor the TLS handshake, and a trickle passes the
// bound of no data at all but not the minimum speed.
TEST(VelHttpGet, EachBoundEndsItsOwnPhaseOnly) {
  // Trusting the test's certificate takes a mount namespace (root); a
  // machine that gives none cannot run the case.
  if (const QString erro = ConfiarNoCertificadoDeTeste(); !erro.isEmpty())
    GTEST_SKIP() << erro.toStdString();
  using TRelogio = std::chrono::steady_clock;
  // A body of 100 bytes at 20 bytes a second, a byte at a time, after its
  // head; an answer of 40 KB at 10 KB a second.
  const QByteArray gotas(100, 'g');
  const QByteArray fluxo = resposta("200 OK", QByteArray(40000, 'f'));
  TServidorFluxo gotejando([&](const TServidorFluxo::TConexao& Conexao) {
    Conexao.LerPedido();
    // chopped removes the body from the full answer, so only the status line and headers go out
    // first.
    Conexao.Enviar(resposta("200 OK", gotas).chopped(gotas.size()));
    // 100 bytes at 20 a second take about 5 s.
    Conexao.EnviarNoRitmo(gotas, 20, 50);
  });
  TServidorFluxo constante([&](const TServidorFluxo::TConexao& Conexao) {
    Conexao.LerPedido();
    // 40000 bytes at 10000 a second take about 4 s.
    Conexao.EnviarNoRitmo(fluxo, 10000);
  });
  TServidorTlsTeste tlsLento(3s, true);
  ASSERT_TRUE(tlsLento.Pronto()) << "openssl s_server did not start";
  tlsLento.Publicar(QStringLiteral("x"), "seguro");
  TServidorTeste pronto([](const QByteArray&) { return resposta("200 OK", "pronto"); });
  // Per the case that uses it, a connect to this listener never completes.
  TOuvinteCheio semConexao;
  // 127.0.0.3 on the port of the server that answers never connects.
  TOuvinteCheio primeiroEndereco("127.0.0.3", pronto.Porta());

  // The arguments are the bounds for connect, name lookup, TLS handshake, read, minimum speed and
  // the whole GET, in that order; going by the cases, 0 leaves a bound unset.
  const auto opcoes = [](int Conexao, int Resolucao, int Handshake, int Leitura,
                         int Velocidade, int Total) {
    TVelHttpOpcoes o;
    o.TimeOutConexaoMs = Conexao;
    o.TimeOutResolucaoMs = Resolucao;
    o.TimeOutHandshakeMs = Handshake;
    o.TimeOutLeituraMs = Leitura;
    o.VelocidadeMinima = Velocidade;
    o.TimeOutTotalMs = Total;
    return o;
  };
  const QString porta = QString::number(pronto.Porta());
  struct TCaso {
    const char* Nome;
    QString Url;
    TVelHttpOpcoes Opcoes;
    // Also decides which of the two checks below applies.
    QByteArray Corpo;  // empty: the GET fails
    QString Erro;      // how its message starts
    int MinimoMs;
    int MaximoMs;
  };
  // Each case's time window shows which bound ended it: e.g. the trickle at 20 bytes a second,
  // under the 1024 minimum, is cut inside 1.5 to 4 s, but with a minimum of 1 it runs its full 5
  // s.
  const TCaso casos[] = {
      {"a trickle under 1 KiB a second over 2 s", gotejando.Url(QStringLiteral("/")),
       opcoes(0, 0, 0, 2000, 1024, 0), {}, QStringLiteral("Operation too slow"), 1500, 4000},
      {"a trickle, bound only by 2 s without any data", gotejando.Url(QStringLiteral("/")),
       opcoes(0, 0, 0, 2000, 1, 0), gotas, {}, 4000, 9000},
      {"a steady answer past the whole GET's 1.5 s", constante.Url(QStringLiteral("/")),
       opcoes(0, 0, 0, 2000, 1024, 1500), {}, QStringLiteral("Operation timed out after "),
       1400, 3000},
      {"a steady answer of 4 s without a whole bound", constante.Url(QStringLiteral("/")),
       opcoes(0, 0, 0, 2000, 1024, 0), QByteArray(40000, 'f'), {}, 3500, 9000},
      {"a 3 s TLS handshake within its bound, the TCP connect's 500 ms", tlsLento.Url(QStringLiteral("/x")),
       opcoes(500, 500, 5000, 2000, 1, 0), "seguro", {}, 2900, 6000},
      {"a 3 s TLS handshake past its bound of 1 s", tlsLento.Url(QStringLiteral("/x")),
       opcoes(5000, 5000, 1000, 0, 1, 0), {},
       QStringLiteral("Tempo esgotado no handshake TLS (1000 ms)"), 900, 2600},
      {"a TCP connect that never completes", semConexao.Url(QStringLiteral("/")),
       opcoes(500, 5000, 5000, 0, 1, 0), {},
       QStringLiteral("Tempo esgotado ao conectar a 127.0.0.1:"), 400, 1500},
      {"a 1.5 s name lookup within its bound, the TCP connect's 500 ms",
       "http://lento-1500.test:" + porta + "/", opcoes(500, 5000, 500, 0, 1, 0), "pronto", {},
       1400, 4000},
      {"a name lookup past its bound of 1 s", "http://lento-8000.test:" + porta + "/",
       opcoes(5000, 1000, 5000, 0, 1, 0), {},
       QStringLiteral("Tempo esgotado na resolução do nome (1000 ms)"), 900, 2500},
      {"a first address that never connects, then one that answers",
       "http://dois.test:" + porta + "/", opcoes(500, 5000, 5000, 0, 1, 0), "pronto", {}, 400,
       2000},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    QByteArray corpo;
    const TRelogio::time_point inicio = TRelogio::now();
    const QString erro =
        mensagemDe([&] { corpo = VelHttpGetOk(caso.Url, caso.Opcoes).Corpo; });
    const auto duracao =
        std::chrono::duration_cast<std::chrono::milliseconds>(TRelogio::now() - inicio).count();
    // An expected empty body means the GET must fail with a message that starts with Erro;
    // otherwise it must not throw at all.
    if (caso.Corpo.isEmpty())
      EXPECT_TRUE(erro.startsWith(caso.Erro)) << erro.toStdString();
    else
      EXPECT_EQ(erro.toStdString(), "<no exception>");
    EXPECT_EQ(corpo, caso.Corpo);
    // Both ends of the window are checked, so a bound that cuts too early fails the case as surely
    // as one that never cuts.
    EXPECT_GE(duracao, caso.MinimoMs);
    EXPECT_LE(duracao, caso.MaximoMs);
  }
}

TEST(VelHttpGet, ServesSeveralThreadsAtOnce) {
  // The server echoes each request's target, so every thread can tell its own answers apart.
  TServidorTeste servidor(
      [](const QByteArray& Pedido) { return resposta("200 OK", alvo(Pedido)); });
  constexpr int linhas = 6;
  constexpr int pedidosPorLinha = 5;
  // Each thread counts only in its own slot, so no count is written by two threads.
  std::vector<int> certos(linhas, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < linhas; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < pedidosPorLinha; ++k) {
        const QString caminho = QStringLiteral("/%1/%2").arg(t).arg(k);
        if (VelHttpGetOk(servidor.Url(caminho), {}).Corpo == caminho.toLatin1())
          ++certos[static_cast<size_t>(t)];
      }
    });
  for (std::thread& t : threads)
    t.join();
  for (int t = 0; t < linhas; ++t)
    EXPECT_EQ(certos[static_cast<size_t>(t)], pedidosPorLinha) << t;
}

TEST(VelHttpGet, AnHttpsServerNoStoreTrustsFails) {
  // The default certificate of this server is trusted by no store, so the TLS check must fail.
  TServidorTlsTeste servidor;
  ASSERT_TRUE(servidor.Pronto()) << "openssl s_server did not start";
  int status = -1;
  const QString mensagem =
      mensagemDe([&] { VelHttpGet(servidor.Url(QStringLiteral("/")), {}); }, &status);
  EXPECT_TRUE(mensagem.contains(QStringLiteral("certificate"), Qt::CaseInsensitive))
      << mensagem.toStdString();
  // A failed handshake gives no HTTP status.
  EXPECT_EQ(status, 0);
}

} // namespace

// Once the program's stop has no more time, a download that waits gives up
// with the stop's text, whatever its own bounds would allow.
TEST(VelHttpGet, TheStopsDeadlineEndsADownloadThatWaits) {
  TServidorTeste mudo([](const QByteArray&) { return QByteArray(); });
  TVelHttpOpcoes opcoes;
  // The read bound of 20 s is far beyond the stop's deadline, so only the stop can end this GET
  // within the window.
  opcoes.TimeOutLeituraMs = 20000;
  const auto inicio = std::chrono::steady_clock::now();
  // The stop belongs to the whole process, so it stays begun after this case.
  VelIniciarParada(inicio + 1s);
  // The GET gives up with the stop's own message, not a time-out message.
  EXPECT_EQ(mensagemDe([&] { VelHttpGet(mudo.Url(QStringLiteral("/")), opcoes); }),
            QString::fromUtf16(VelMensagemParada));
  // It gives up no earlier than the deadline, and well before its own 20 s bound.
  EXPECT_GE(std::chrono::steady_clock::now() - inicio, 1s);
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 10s);
}
