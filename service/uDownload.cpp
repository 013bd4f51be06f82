#include "uDownload.h"

#include "VelBase.h"
#include "VelHttpClient.h"
#include "VelMemoryBudget.h"
#include "VelParada.h"
#include "VelReport.h"
#include "VelReportPictureBytes.h"
#include "VelUtilCompatibilidade.h"
#include "VelUtilFilesIO.h"
#include "uInterfaces.h"

#include <QDir>
#include <QStringDecoder>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// The fetch client of every attempt.
constexpr char16_t AgenteBusca[] = u"Mozilla/3.0 (compatible; IndyLibrary)";
const char16_t* const CabecalhosBusca[] = {
    u"Accept: text/html, */*",
    u"Content-Type: application/x-www-form-urlencoded",
    u"Cache-Control: no-cache",
};

// The picture client.
constexpr char16_t AgenteImagem[] = u"Mozilla/3.0 (compatible; Indy Library)";
const char16_t* const CabecalhosImagem[] = {
    u"Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8",
};

template <size_t N> QStringList lista(const char16_t* const (&Textos)[N]) {
  QStringList resultado;
  for (const char16_t* texto : Textos)
    resultado << QString::fromUtf16(texto);
  return resultado;
}

QString textoDoErro(const std::exception& Erro) {
  if (const auto* erro = dynamic_cast<const Exception*>(&Erro))
    return erro->Message();
  return QString::fromUtf8(Erro.what());
}

bool nomeSimples(const QString& Nome) {
  return !Nome.isEmpty() && !Nome.startsWith(u'.') && !Nome.contains(u'/') &&
         !Nome.contains(u'\\') && !Nome.contains(QLatin1String(".."));
}

// The bounds every download by link has (uDownload.h), with the fetch's
// TCP connect and read bounds and the whole attempt's.
void limitarDownload(TVelHttpOpcoes& Opcoes, int TimeOutConexaoMs, int TimeOutLeituraMs,
                     int DuracaoMaximaMs) {
  Opcoes.TimeOutConexaoMs = TimeOutConexaoMs;
  Opcoes.TimeOutLeituraMs = TimeOutLeituraMs;
  Opcoes.VelocidadeMinima = VelocidadeMinimaDownload;
  Opcoes.TimeOutResolucaoMs = TimeOutResolucaoDownload;
  Opcoes.TimeOutHandshakeMs = TimeOutHandshakeDownload;
  Opcoes.TimeOutTotalMs = DuracaoMaximaMs;
}

// Writes Linha through Log; a line the log cannot take (a full disk) is
// lost, never the work it tells of.
void gravarSemFalha(const TGravarLinha& Log, const QString& Linha) {
  try {
    Log(Linha);
  } catch (...) {
    // The log is the only place the line could go.
  }
}

// Whether Bytes hold a whole picture that the fill can show: they load as
// the fill loads them (TVelReportPicture::LoadFromBytes, charged to the
// request being served before they are decoded, the charge given back once
// they are known), and a JPEG reaches its EOI: its decoder draws a file cut
// short as far as it goes, where a PNG cut short breaks its chunks and no
// longer loads. Raises what the load raises when the budget refuses it.
bool imagemInteira(const QByteArray& Bytes) {
  if (Bytes.startsWith("\xFF\xD8")) {
    const std::optional<QByteArray> desenho = VelPictureBytesThatDraw(Bytes);
    if (!desenho || !desenho->endsWith("\xFF\xD9"))
      return false;
  }
  TVelReportPicture imagem;
  return imagem.LoadFromBytes(Bytes);
}

} // namespace

TVelHttpOpcoes OpcoesBusca(int TimeOutConexaoMs, int TimeOutLeituraMs, int DuracaoMaximaMs) {
  TVelHttpOpcoes opcoes;
  opcoes.Cabecalhos = lista(CabecalhosBusca);
  opcoes.UserAgent = QString::fromUtf16(AgenteBusca);
  limitarDownload(opcoes, TimeOutConexaoMs, TimeOutLeituraMs, DuracaoMaximaMs);
  return opcoes;
}

TVelHttpOpcoes OpcoesImagem(int DuracaoMaximaMs) {
  TVelHttpOpcoes opcoes;
  opcoes.Cabecalhos = lista(CabecalhosImagem);
  opcoes.UserAgent = QString::fromUtf16(AgenteImagem);
  opcoes.Protocolos = {QStringLiteral("http")};
  opcoes.SeguirRedirecionamentos = false;
  limitarDownload(opcoes, TimeOutConexaoDownload, TimeOutLeituraDownload, DuracaoMaximaMs);
  return opcoes;
}

void BaixarComTentativas(const QString& URL, int TimeOutConexaoMs, int TimeOutLeituraMs,
                         const QString& PrefixoErro, const TPassoImpressao& Imprimir,
                         const TGravarLinha& Log, int EsperaMs, int Tentativas) {
  if (!Imprimir || !Log)
    throw Exception(
        QStringLiteral("BaixarComTentativas: passo de impressão e log são obrigatórios"));

  const TVelHttpOpcoes opcoes = OpcoesBusca(TimeOutConexaoMs, TimeOutLeituraMs);
  const std::chrono::milliseconds espera(std::max(EsperaMs, 0));
  // Each attempt downloads again what the previous one brought: the
  // request's bound counts the bytes of one attempt, not their sum.
  TVelBroughtAttempts trazidos;
  // A line the log cannot take (a full disk) is lost, never the attempt: a
  // download that arrived is printed, and a failed one is still tried again.
  const auto gravar = [&Log](const QString& Linha) { gravarSemFalha(Log, Linha); };

  for (int tentativa = 1; tentativa <= Tentativas; ++tentativa) {
    trazidos.Next();
    QString erro;
    try {
      gravar(QStringLiteral("Obtendo resposta link: ") + TextoParaLog(URL));
      // The body stays on the request's account until its attempt ends.
      TVelHttpResposta resposta = VelHttpGetOk(URL, opcoes);
      gravar(QStringLiteral("Resposta... "));
      gravar(CorpoParaLog(resposta.Corpo));
      Imprimir(resposta);
      return;
    } catch (const EVelParada& e) {
      // Work the program's stop ended (the operator cannot be asked, its
      // time is up) is not tried again.
      gravar(PrefixoErro + e.Message());
      throw;
    } catch (const std::exception& e) {
      erro = textoDoErro(e);
    }
    gravar(PrefixoErro + TextoParaLog(erro));
    // Once the program's stop has no more time, no attempt is made again:
    // the request ends as not printed.
    if (VelParadaVencida())
      throw EVelParada();
    std::this_thread::sleep_until(std::min(TVelRelogioParada::now() + espera, VelPrazoParada()));
    if (VelParadaVencida())
      throw EVelParada();
  }
}

QString CorpoComoTexto(const QByteArray& Corpo) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString texto = utf8(Corpo);
  if (!utf8.hasError())
    return texto;
  return CodePageToText(Corpo, 0);
}

QString CorpoParaLog(const QByteArray& Corpo) {
  // A character takes at most four bytes: a body this short is decoded
  // whole, a longer one holds more characters than the line shows.
  constexpr qsizetype Prefixo = 4 * (MaxTextoLog + 1);
  if (Corpo.size() <= Prefixo)
    return TextoParaLog(CorpoComoTexto(Corpo));
  // Windows-1252: one character a byte.
  if (!Corpo.isValidUtf8())
    return TextoParaLog(CodePageToText(Corpo.left(MaxTextoLog), 0), Corpo.size());
  // The decoder drops a leading byte-order mark; every other byte that
  // continues no sequence starts a character, and one of four bytes takes
  // two units.
  static constexpr char Bom[] = "\xEF\xBB\xBF";
  qsizetype tamanho = Corpo.startsWith(Bom) ? -1 : 0;
  for (const char c : Corpo) {
    const auto byte = static_cast<uchar>(c);
    tamanho += ((byte & 0xC0) != 0x80 ? 1 : 0) + (byte >= 0xF0 ? 1 : 0);
  }
  qsizetype fim = Prefixo;
  while ((static_cast<uchar>(Corpo[fim]) & 0xC0) == 0x80)
    --fim;
  return TextoParaLog(CorpoComoTexto(Corpo.left(fim)), tamanho);
}

QString PastaImagens() {
  return ProgramFolder() + QStringLiteral("Imagens/");
}

TImagemBaixada SalvarImagem(const QString& CaminhoWeb, const QString& NomeArq,
                            const TGravarLinha& Log) {
  if (!nomeSimples(NomeArq))
    throw Exception(QStringLiteral("Nome de imagem inválido: ") + NomeArq);
  if (!Log)
    throw Exception(QStringLiteral("SalvarImagem: o log é obrigatório"));

  const QString pasta = PastaImagens();
  TImagemBaixada imagem{pasta + NomeArq, {}, {}};
  TVelHttpResposta resposta = VelHttpGet(CaminhoWeb + NomeArq, OpcoesImagem());
  // An error answer brings no picture, and neither do bytes that are none
  // (a web server's page, a picture cut short): the one kept under that
  // name stays.
  if (resposta.Status < 200 || resposta.Status > 299 || !imagemInteira(resposta.Corpo))
    return imagem;
  // The picture's bytes go with it, and so does their charge.
  imagem.Carga = std::move(resposta.Carga);
  imagem.Dados = resposta.Corpo;

  // The fill shows the bytes, never the file: a file the disk cannot keep
  // costs a line in the log, not the print, and the file it would have
  // replaced stays whole.
  try {
    if (!QDir().mkpath(pasta))
      throw Exception(QStringLiteral("Erro ao criar o diretório: ") + pasta);
    ReplaceFileWhole(imagem.Arquivo, imagem.Dados);
  } catch (const Exception& erro) {
    gravarSemFalha(Log, TextoParaLog(erro.Message()));
  }
  return imagem;
}
