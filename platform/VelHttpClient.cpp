#include "VelHttpClient.h"

#include <QUrl>

#include <curl/curl.h>

#include <cstring>
#include <memory>

EVelHttpError::EVelHttpError(QString Message, int Status)
    : Exception(std::move(Message)), FStatus(Status) {}

namespace {

struct TColeta {
  QByteArray Corpo;
  QByteArray LinhaStatus;
};

size_t coletarCorpo(char* Dados, size_t Tamanho, size_t Quantos, void* Contexto) {
  auto* coleta = static_cast<TColeta*>(Contexto);
  const size_t total = Tamanho * Quantos;
  // No exception may cross the library's C frames: a body that does not fit
  // in memory ends the transfer as a write error.
  try {
    coleta->Corpo.append(Dados, static_cast<qsizetype>(total));
  } catch (...) {
    return 0;
  }
  return total;
}

// Every answer (a redirect, a "100 Continue") starts with its status line;
// the last one seen belongs to the answer whose body was kept.
size_t coletarCabecalho(char* Dados, size_t Tamanho, size_t Quantos, void* Contexto) {
  auto* coleta = static_cast<TColeta*>(Contexto);
  const size_t total = Tamanho * Quantos;
  const QByteArray linha(Dados, static_cast<qsizetype>(total));
  if (linha.startsWith("HTTP/"))
    coleta->LinhaStatus = linha.trimmed();
  return total;
}

struct TLiberaCurl {
  void operator()(CURL* Handle) const { curl_easy_cleanup(Handle); }
};
struct TLiberaLista {
  void operator()(curl_slist* Lista) const { curl_slist_free_all(Lista); }
};

bool ehHex(char C) {
  return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
}

// The URL as the wire carries it: blanks, control bytes, letters beyond
// ASCII, the characters a URL may not hold and "%" without two hex digits
// after it are percent-encoded byte by byte; everything else, what is
// already encoded too, goes as it was given.
QByteArray urlCodificada(const QString& Url, const QStringList& Protocolos) {
  static constexpr char proibidos[] = "\"<>\\^`{}";
  const QByteArray texto = Url.trimmed().toUtf8();
  QByteArray codificada;
  for (qsizetype i = 0; i < texto.size(); ++i) {
    const char c = texto[i];
    const auto byte = static_cast<unsigned char>(c);
    const bool escapeValido =
        c == '%' && i + 2 < texto.size() && ehHex(texto[i + 1]) && ehHex(texto[i + 2]);
    if (byte <= 0x20 || byte >= 0x7F || std::strchr(proibidos, c) || (c == '%' && !escapeValido))
      codificada += '%' + QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
    else
      codificada += c;
  }
  const QUrl url = QUrl::fromEncoded(codificada, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
    throw EVelHttpError(QStringLiteral("URL inválida: ") + Url);
  if (!Protocolos.contains(url.scheme(), Qt::CaseInsensitive))
    throw EVelHttpError(QStringLiteral("Protocolo não permitido: ") + url.scheme());
  return codificada;
}

long segundosArredondados(int Milissegundos) {
  return static_cast<long>((static_cast<qint64>(Milissegundos) + 999) / 1000);
}

} // namespace

TVelHttpResposta VelHttpGet(const QString& Url, const TVelHttpOpcoes& Opcoes) {
  const QByteArray url = urlCodificada(Url, Opcoes.Protocolos);
  const QByteArray protocolos = Opcoes.Protocolos.join(u',').toLower().toLatin1();
  const QByteArray agente = Opcoes.UserAgent.toUtf8();

  std::unique_ptr<CURL, TLiberaCurl> curl(curl_easy_init());
  if (!curl)
    throw EVelHttpError(QStringLiteral("Falha ao criar o cliente HTTP"));
  std::unique_ptr<curl_slist, TLiberaLista> cabecalhos;
  for (const QString& cabecalho : Opcoes.Cabecalhos) {
    // On failure the library leaves the list as it was.
    curl_slist* anterior = cabecalhos.release();
    curl_slist* lista = curl_slist_append(anterior, cabecalho.toUtf8().constData());
    cabecalhos.reset(lista ? lista : anterior);
    if (!lista)
      throw EVelHttpError(QStringLiteral("Falha ao criar o cliente HTTP"));
  }

  TColeta coleta;
  char erro[CURL_ERROR_SIZE] = {};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.constData());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, erro);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocolos.constData());
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocolos.constData());
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, Opcoes.SeguirRedirecionamentos ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(Opcoes.MaxRedirecionamentos));
  // The agent talks to the server directly, whatever proxy the environment
  // names.
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!agente.isEmpty())
    curl_easy_setopt(h, CURLOPT_USERAGENT, agente.constData());
  if (cabecalhos)
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, cabecalhos.get());
  if (Opcoes.TimeOutConexaoMs > 0)
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(Opcoes.TimeOutConexaoMs));
  if (Opcoes.TimeOutLeituraMs > 0) {
    // Below one byte a second for the whole period counts as no data.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, segundosArredondados(Opcoes.TimeOutLeituraMs));
  }
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, coletarCorpo);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &coleta);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, coletarCabecalho);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &coleta);

  const CURLcode resultado = curl_easy_perform(h);
  if (resultado != CURLE_OK) {
    const QString texto = erro[0] != '\0' ? QString::fromUtf8(erro)
                                          : QString::fromUtf8(curl_easy_strerror(resultado));
    throw EVelHttpError(texto);
  }

  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  TVelHttpResposta resposta;
  resposta.Status = static_cast<int>(status);
  resposta.LinhaStatus = QString::fromLatin1(coleta.LinhaStatus);
  resposta.Corpo = std::move(coleta.Corpo);
  return resposta;
}

QByteArray VelHttpGetOk(const QString& Url, const TVelHttpOpcoes& Opcoes) {
  TVelHttpResposta resposta = VelHttpGet(Url, Opcoes);
  if (resposta.Status < 200 || resposta.Status > 299) {
    const QString texto = resposta.LinhaStatus.isEmpty()
                              ? QStringLiteral("HTTP %1").arg(resposta.Status)
                              : resposta.LinhaStatus;
    throw EVelHttpError(texto, resposta.Status);
  }
  return std::move(resposta.Corpo);
}
