// Every download by link ends, and a slow link that works still works: the
// label fetch, the invoice fetch and the QR picture, with the bounds the
// program uses, against a link that never answers, one that trickles, one
// whose TLS handshake is slow, one whose name takes seconds to look up, one
// that sends a large body slowly and steadily, and one whose TCP connect
// never completes. Each case is its own test, so that the cases (up to a
// minute each) run side by side. The bound no case waits out, a whole
// attempt's 10 minutes, is given short to the settings each download uses.
#include "uDownload.h"
#include "uEtiquetas.h"
#include "uNFCe.h"
#include "support/VelGuiTestSupport.h"
#include "support/VelLabelFrames.h"
#include "support/VelServiceTestSupport.h"
#include "support/VelTestHttpServer.h"
#include "support/VelTestNameLookup.h"
#include "support/VelTestSupport.h"
#include "support/VelTestTlsServer.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include <gtest/gtest.h>

namespace {

using TRelogio = std::chrono::steady_clock;

// The program sets the download library up in main(); the tests do it here.
const CURLcode bibliotecaPronta = curl_global_init(CURL_GLOBAL_DEFAULT);

enum class TRota { Etiqueta, NFCe, Imagem };
enum class TLink {
  NuncaResponde,
  Gotejando,
  HandshakeLento,
  NomeLento,
  LentoEConstante,
  ConexaoPresa
};

// What the program does with each link: whether the first attempt
// succeeds, its error ("*" for any text), and when it ends.
struct TCaso {
  TRota Rota;
  TLink Link;
  bool Sucesso;
  const char* Erro;
  int MinimoMs;
  int MaximoMs;
};

const char* const DemasiadoLento =
    "Operation too slow. Less than 1024 bytes/sec transferred the last 20 seconds";
const char* const ConexaoEsgotada = "Tempo esgotado ao conectar a 127.0.0.1:* (2000 ms)";

// Label link, invoice link, QR picture, each against every kind of link. A
// QR picture is plain HTTP only: an https link fails at once. A name lookup
// of 3 s is within its own bound, not the TCP connect's 2 s.
const TCaso Casos[] = {
    {TRota::Etiqueta, TLink::NuncaResponde, false, DemasiadoLento, 18000, 40000},
    {TRota::Etiqueta, TLink::Gotejando, false, DemasiadoLento, 18000, 40000},
    {TRota::Etiqueta, TLink::HandshakeLento, true, "", 2900, 15000},
    {TRota::Etiqueta, TLink::NomeLento, true, "", 2900, 15000},
    {TRota::Etiqueta, TLink::LentoEConstante, true, "", 45000, 100000},
    {TRota::Etiqueta, TLink::ConexaoPresa, false, ConexaoEsgotada, 1900, 5000},
    {TRota::NFCe, TLink::NuncaResponde, false, DemasiadoLento, 18000, 40000},
    {TRota::NFCe, TLink::Gotejando, false, DemasiadoLento, 18000, 40000},
    {TRota::NFCe, TLink::HandshakeLento, true, "", 2900, 15000},
    {TRota::NFCe, TLink::NomeLento, true, "", 2900, 15000},
    {TRota::NFCe, TLink::LentoEConstante, true, "", 45000, 100000},
    {TRota::NFCe, TLink::ConexaoPresa, false, ConexaoEsgotada, 1900, 5000},
    {TRota::Imagem, TLink::NuncaResponde, false, DemasiadoLento, 18000, 40000},
    {TRota::Imagem, TLink::Gotejando, false, DemasiadoLento, 18000, 40000},
    {TRota::Imagem, TLink::HandshakeLento, false, "Protocolo não permitido: https", 0, 1000},
    {TRota::Imagem, TLink::NomeLento, true, "", 2900, 15000},
    {TRota::Imagem, TLink::LentoEConstante, true, "", 45000, 100000},
    {TRota::Imagem, TLink::ConexaoPresa, false, ConexaoEsgotada, 1900, 5000},
};

std::string nomeDe(const TCaso& Caso) {
  static const char* const rotas[] = {"Etiqueta", "NFCe", "Imagem"};
  static const char* const links[] = {"NuncaResponde", "Gotejando",       "HandshakeLento",
                                      "NomeLento",     "LentoEConstante", "ConexaoPresa"};
  return std::string(rotas[static_cast<int>(Caso.Rota)]) + '_' +
         links[static_cast<int>(Caso.Link)];
}

std::string nomeDoCaso(const ::testing::TestParamInfo<TCaso>& Info) { return nomeDe(Info.param); }

void PrintTo(const TCaso& Caso, std::ostream* Saida) { *Saida << nomeDe(Caso); }

// The settings the label routine reads: its port is a file.
class TConfiguracaoFixa : public IVelConfiguracao {
public:
  explicit TConfiguracaoFixa(TConfiguracao Valores) : FValores(std::move(Valores)) {}
  TConfiguracao Configuracao() const override { return FValores; }

private:
  TConfiguracao FValores;
};

// The daily log, each line with the moment it came; the first line that
// starts with Prefixo (the routine's error prefix) runs AoFalhar.
class TLogCronometrado : public IVelLogDiario {
public:
  TLogCronometrado(QString Prefixo, std::function<void()> AoFalhar)
      : FPrefixo(std::move(Prefixo)), FAoFalhar(std::move(AoFalhar)) {}
  void GravarLog(const QString& Msg) override {
    std::lock_guard<std::mutex> trava(FLock);
    FLinhas.push_back({TRelogio::now(), Msg});
    if (Msg.startsWith(FPrefixo) && FAoFalhar)
      std::exchange(FAoFalhar, {})();
  }
  void msglog(const QString& Msg) noexcept override { GravarLogSemFalha(Msg); }
  // The moment and text of the first line that starts with Inicio.
  std::pair<TRelogio::time_point, QString> Primeira(const QString& Inicio) const {
    std::lock_guard<std::mutex> trava(FLock);
    for (const auto& linha : FLinhas)
      if (linha.second.startsWith(Inicio))
        return linha;
    return {};
  }

private:
  mutable std::mutex FLock;
  QString FPrefixo;
  std::function<void()> FAoFalhar;
  std::vector<std::pair<TRelogio::time_point, QString>> FLinhas;
};

// No dialog comes up: the invoice request names its calling system and asks
// for no copy.
class TOperadorAusente : public IVelOperador {
public:
  bool Escolher(const QString& Titulo, const QStringList&, int&) override {
    ADD_FAILURE() << "unexpected choice dialog " << Titulo.toStdString();
    return false;
  }
  void Informar(const QString& Msg) override { ADD_FAILURE() << Msg.toStdString(); }
  void MostrarErro(const QString& Msg) override { ADD_FAILURE() << Msg.toStdString(); }
};

// The body each route takes as good: the label data of one product, an
// NFC-e, a picture's bytes.
QByteArray corpoDa(TRota Rota) {
  switch (Rota) {
  case TRota::Etiqueta:
    return ReadFileBytes(QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
                         QStringLiteral("/fixtures/etiquetas/ean13-um.json"));
  case TRota::NFCe:
    return NFCeFixtureBytes("nfce111.xml");
  case TRota::Imagem:
    break;
  }
  // A PNG of one grey pixel.
  return QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000010000000108000000003a7e9b55"
                             "0000000a49444154789c636000000002000148afa4710000000049454e44ae426082");
}

// The bytes of an answer before its body.
QByteArray cabecaDe(const QByteArray& Corpo) {
  return resposta("200 OK", Corpo).chopped(Corpo.size());
}

class uDownloadPrazos : public ServiceFoldersTest, public ::testing::WithParamInterface<TCaso> {
protected:
  // Serves Corpo as the case's kind of link, at any path of url().
  void servir(const TCaso& Caso, const QByteArray& Corpo) {
    switch (Caso.Link) {
    case TLink::NuncaResponde:
      FFluxo = std::make_unique<TServidorFluxo>(
          [](const TServidorFluxo::TConexao& Conexao) {
            Conexao.LerPedido();
            Conexao.Segurar();
          },
          1);
      break;
    case TLink::Gotejando:
      // A byte every half second; the whole body would take a minute.
      FFluxo = std::make_unique<TServidorFluxo>(
          [Corpo](const TServidorFluxo::TConexao& Conexao) {
            Conexao.LerPedido();
            const QByteArray gotas = Corpo.leftJustified(120, ' ', true);
            if (Conexao.Enviar(cabecaDe(gotas)))
              Conexao.EnviarNoRitmo(gotas, 2, 500);
          },
          1);
      break;
    case TLink::NomeLento:
      // The server answers at once; its name takes 3 s to look up.
      FFluxo = std::make_unique<TServidorFluxo>(
          [Corpo](const TServidorFluxo::TConexao& Conexao) {
            Conexao.LerPedido();
            Conexao.Enviar(resposta("200 OK", Corpo));
          },
          1);
      FNome = QStringLiteral("lento-3000.test");
      break;
    case TLink::LentoEConstante:
      FFluxo = std::make_unique<TServidorFluxo>(
          [Corpo](const TServidorFluxo::TConexao& Conexao) {
            Conexao.LerPedido();
            Conexao.EnviarNoRitmo(resposta("200 OK", Corpo), 200000);
          },
          1);
      break;
    case TLink::HandshakeLento:
      // Trusting the test's certificate takes a mount namespace (root); a
      // machine that gives none cannot run the case.
      if (const QString erro = ConfiarNoCertificadoDeTeste(); !erro.isEmpty())
        GTEST_SKIP() << erro.toStdString();
      FTls = std::make_unique<TServidorTlsTeste>(std::chrono::seconds(3), true);
      ASSERT_TRUE(FTls->Pronto()) << "openssl s_server did not start";
      FTls->Publicar(QStringLiteral("dados"), Corpo);
      break;
    case TLink::ConexaoPresa:
      FCheio = std::make_unique<TOuvinteCheio>();
      break;
    }
  }

  QString url(const QString& Caminho) const {
    if (FFluxo && !FNome.isEmpty())
      return QStringLiteral("http://%1:%2%3").arg(FNome).arg(FFluxo->Porta()).arg(Caminho);
    if (FFluxo)
      return FFluxo->Url(Caminho);
    if (FTls)
      return FTls->Url(Caminho);
    return FCheio->Url(Caminho);
  }

  // Once the first attempt has failed, the link refuses every connection, so
  // that the retries end at once.
  void recusar() {
    if (FCheio)
      FCheio->Fechar();
  }

  // Stops serving: whatever still waits on the link ends.
  void parar() {
    FFluxo.reset();
    FTls.reset();
    FCheio.reset();
  }

  std::unique_ptr<TServidorFluxo> FFluxo;
  std::unique_ptr<TServidorTlsTeste> FTls;
  std::unique_ptr<TOuvinteCheio> FCheio;
  // The name the link is reached by, when not its address.
  QString FNome;
};

TEST_P(uDownloadPrazos, EachAttemptEndsAndASlowWorkingLinkWorks) {
  ASSERT_EQ(bibliotecaPronta, CURLE_OK);
  const TCaso caso = GetParam();
  // The slow and steady link sends 10 MB at 200 KB a second: the body, then
  // blanks that no reader minds.
  QByteArray corpo = corpoDa(caso.Rota);
  if (caso.Link == TLink::LentoEConstante)
    corpo = corpo.leftJustified(10000000, ' ');
  servir(caso, corpo);
  if (HasFatalFailure() || IsSkipped())
    return;

  const QString prefixo = QString::fromUtf16(
      caso.Rota == TRota::NFCe ? PrefixoErroNFCe : PrefixoErroEtiqueta);
  TLogCronometrado log(prefixo, [this] { recusar(); });
  const QString saida = Home.filePath(QStringLiteral("etiquetas.prn"));
  TConfiguracao valores;
  valores.CaminhoLPT = QStringLiteral("FILE:") + saida;
  const TConfiguracaoFixa configuracao(valores);
  TOperadorAusente operador;
  std::atomic<bool> emAndamento = false;
  const auto nfce = std::make_unique<TVelImpressaoNFCe>(configuracao, log, operador, emAndamento);

  // The routine runs on a thread of its own, so that a routine that never
  // ends fails the test instead of holding it.
  TImagemBaixada imagem;
  QString erroImagem;
  TRelogio::time_point fim;
  std::mutex trava;
  std::condition_variable terminou;
  bool pronto = false;
  const TRelogio::time_point inicio = TRelogio::now();
  std::thread rotina([&] {
    switch (caso.Rota) {
    case TRota::Etiqueta:
      ImprimirEtiquetaArgoxEan13(url(QStringLiteral("/dados")), configuracao, log,
                                 TEsperasEtiqueta{0, 0, 0});
      break;
    case TRota::NFCe:
      nfce->ImprimirNFCe(url(QStringLiteral("/dados")), QStringLiteral("PDV 1.0"),
                         QStringLiteral("ana"), QStringLiteral("t"), QStringLiteral("0"),
                         TTentativasNFCe{TentativasDownload, 0});
      break;
    case TRota::Imagem:
      erroImagem = MessageOf([&] {
        imagem = SalvarImagem(url(QStringLiteral("/qr/")), QStringLiteral("qr.png"),
                              [&log](const QString& Linha) { log.GravarLog(Linha); });
      });
      break;
    }
    std::lock_guard<std::mutex> guarda(trava);
    fim = TRelogio::now();
    pronto = true;
    terminou.notify_all();
  });
  {
    std::unique_lock<std::mutex> espera(trava);
    const bool aTempo = terminou.wait_for(espera, std::chrono::milliseconds(caso.MaximoMs + 30000),
                                          [&] { return pronto; });
    EXPECT_TRUE(aTempo) << "the routine did not end";
  }
  parar();
  rotina.join();

  // The first attempt: its end and its outcome.
  const auto [momentoErro, linhaErro] = log.Primeira(prefixo);
  const bool falhou = caso.Rota == TRota::Imagem ? erroImagem != QStringLiteral("<no exception>")
                                                 : !linhaErro.isEmpty();
  const QString erro = caso.Rota == TRota::Imagem ? erroImagem : linhaErro.mid(prefixo.size());
  const TRelogio::time_point fimDaPrimeira =
      caso.Rota != TRota::Imagem && falhou ? momentoErro : fim;
  const auto duracao =
      std::chrono::duration_cast<std::chrono::milliseconds>(fimDaPrimeira - inicio).count();
  std::printf("first attempt ended after %lld ms, %s\n", static_cast<long long>(duracao),
              falhou ? erro.toStdString().c_str() : "whole");
  EXPECT_EQ(!falhou, caso.Sucesso) << erro.toStdString();
  if (falhou) {
    EXPECT_TRUE(QRegularExpression::fromWildcard(QString::fromUtf8(caso.Erro), Qt::CaseSensitive)
                    .match(erro)
                    .hasMatch())
        << erro.toStdString();
  }
  EXPECT_GE(duracao, caso.MinimoMs);
  EXPECT_LE(duracao, caso.MaximoMs);
  // The retries after a failed attempt find the link refusing: they end at
  // once.
  EXPECT_LE(fim - fimDaPrimeira, std::chrono::seconds(10));

  // What a whole attempt brought is what the route makes of it.
  if (!caso.Sucesso)
    return;
  switch (caso.Rota) {
  case TRota::Etiqueta:
    EXPECT_EQ(ReadFileBytes(saida), JobEan13Um);
    break;
  case TRota::NFCe:
    EXPECT_EQ(log.Primeira(QStringLiteral("QtdImpressao: ")).second,
              QStringLiteral("QtdImpressao: 0"));
    break;
  case TRota::Imagem:
    EXPECT_TRUE(imagem.Dados == corpo) << imagem.Dados.size();
    EXPECT_TRUE(ReadFileBytes(imagem.Arquivo) == corpo);
    break;
  }
}

INSTANTIATE_TEST_SUITE_P(Links, uDownloadPrazos, ::testing::ValuesIn(Casos), nomeDoCaso);

// A whole attempt has a bound of its own, whatever the others: a body that
// comes fast enough for the low-speed bound but would take 40 minutes fails
// its attempt at that bound, given short here (the program's is 10
// minutes), on the fetch of labels and invoices and on the QR picture. The
// link gives up after 10 s, so that an attempt without the bound ends too.
TEST(uDownloadPrazosDuracao, AnAttemptThatNeverEndsFailsAtTheWholeAttemptsBound) {
  ASSERT_EQ(bibliotecaPronta, CURLE_OK);
  constexpr int Duracao = 2000;
  const struct {
    const char* Nome;
    TVelHttpOpcoes Opcoes;
  } casos[] = {
      {"the fetch", OpcoesBusca(TimeOutConexaoDownload, TimeOutLeituraDownload, Duracao)},
      {"a QR picture", OpcoesImagem(Duracao)},
  };
  // 4 KiB a second, four times the low-speed bound, of 10 MB.
  constexpr qint64 Ritmo = 4096;
  TServidorFluxo link([](const TServidorFluxo::TConexao& Conexao) {
    Conexao.LerPedido();
    const QByteArray inteira = resposta("200 OK", QByteArray(10000000, 'x'));
    Conexao.EnviarNoRitmo(inteira.first(inteira.indexOf("\r\n\r\n") + 4 + 10 * Ritmo), Ritmo);
  });
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    const TRelogio::time_point inicio = TRelogio::now();
    QString erro;
    try {
      VelHttpGet(link.Url(QStringLiteral("/qr.png")), caso.Opcoes);
    } catch (const EVelHttpError& e) {
      erro = e.Message();
    }
    const auto duracao =
        std::chrono::duration_cast<std::chrono::milliseconds>(TRelogio::now() - inicio).count();
    std::printf("%s ended after %lld ms: %s\n", caso.Nome, static_cast<long long>(duracao),
                qPrintable(erro));
    EXPECT_TRUE(erro.startsWith(QStringLiteral("Operation timed out after "))) << qPrintable(erro);
    EXPECT_GE(duracao, Duracao - 100);
    EXPECT_LE(duracao, Duracao + 2000);
  }
}

} // namespace
