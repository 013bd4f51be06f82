#include "VelHttpClient.h"

#include "VelMemoryBudget.h"

#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>

EVelHttpError::EVelHttpError(QString Message, int Status)
    : Exception(std::move(Message)), FStatus(Status) {}

namespace {

struct TColeta {
  CURL* Handle = nullptr;
  QByteArray Corpo;
  QByteArray LinhaStatus;
  qint64 MaxCorpo = 0;
  bool Excedeu = false;
  // What the body holds of the budget of the request being served, if any.
  TVelMemoryCharge Carga = TVelMemoryCharge::OfThisThread();
  TVelMemoryBudget::TResult Orcamento = TVelMemoryBudget::TResult::Taken;
};

QString textoLimite(qint64 MaxCorpo) {
  return QStringLiteral("Resposta acima do limite de %1 bytes").arg(MaxCorpo);
}

size_t coletarCorpo(char* Dados, size_t Tamanho, size_t Quantos, void* Contexto) {
  auto* coleta = static_cast<TColeta*>(Contexto);
  const size_t total = Tamanho * Quantos;
  // A body without a declared length is counted as it arrives; returning
  // short ends the transfer.
  if (static_cast<qint64>(total) > coleta->MaxCorpo - coleta->Corpo.size()) {
    coleta->Excedeu = true;
    coleta->Corpo = QByteArray();
    return 0;
  }
  // The body is what the request brought from elsewhere: it raises the
  // request's bound as it charges it.
  TVelMemoryScope::AddBrought(static_cast<qint64>(total));
  coleta->Orcamento = coleta->Carga.Add(static_cast<qint64>(total));
  if (coleta->Orcamento != TVelMemoryBudget::TResult::Taken) {
    coleta->Corpo = QByteArray();
    coleta->Carga.Clear();
    return 0;
  }
  // No exception may cross the library's C frames: a body that does not fit
  // in memory ends the transfer as a write error.
  try {
    // A declared length gives the body its room at once, so that it is
    // never copied, and so never held twice, while it grows.
    curl_off_t declarado = -1;
    if (coleta->Corpo.capacity() == 0 &&
        curl_easy_getinfo(coleta->Handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declarado) ==
            CURLE_OK &&
        declarado > 0 && declarado <= coleta->MaxCorpo)
      coleta->Corpo.reserve(static_cast<qsizetype>(declarado));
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

// Sets one option of Handle; raises EVelHttpError naming the option when the
// library refuses it (an older library that lacks it, a value out of range).
template <typename T> void definirOpcao(CURL* Handle, CURLoption Opcao, T Valor) {
  const CURLcode codigo = curl_easy_setopt(Handle, Opcao, Valor);
  if (codigo == CURLE_OK)
    return;
  const curl_easyoption* opcao = curl_easy_option_by_id(Opcao);
  throw EVelHttpError(QStringLiteral("Falha ao configurar o cliente HTTP: CURLOPT_%1: %2")
                          .arg(QString::fromLatin1(opcao ? opcao->name : "?"),
                               QString::fromUtf8(curl_easy_strerror(codigo))));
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
  coleta.MaxCorpo = std::max<qint64>(Opcoes.MaxCorpo, 0);
  char erro[CURL_ERROR_SIZE] = {};
  CURL* h = curl.get();
  coleta.Handle = h;
  // Every setting counts (the protocol limit on redirects above all): one
  // the library does not take fails the GET instead of being dropped.
  const auto definir = [h](CURLoption Opcao, auto Valor) { definirOpcao(h, Opcao, Valor); };
  definir(CURLOPT_URL, url.constData());
  definir(CURLOPT_HTTPGET, 1L);
  definir(CURLOPT_NOSIGNAL, 1L);
  definir(CURLOPT_ERRORBUFFER, erro);
  definir(CURLOPT_PROTOCOLS_STR, protocolos.constData());
  definir(CURLOPT_REDIR_PROTOCOLS_STR, protocolos.constData());
  definir(CURLOPT_FOLLOWLOCATION, Opcoes.SeguirRedirecionamentos ? 1L : 0L);
  definir(CURLOPT_MAXREDIRS, static_cast<long>(Opcoes.MaxRedirecionamentos));
  // The agent talks to the server directly, whatever proxy the environment
  // names.
  definir(CURLOPT_PROXY, "");
  definir(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  definir(CURLOPT_SSL_VERIFYPEER, 1L);
  definir(CURLOPT_SSL_VERIFYHOST, 2L);
  // A declared length over the limit fails before the body is read.
  definir(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(coleta.MaxCorpo));
  if (!agente.isEmpty())
    definir(CURLOPT_USERAGENT, agente.constData());
  if (cabecalhos)
    definir(CURLOPT_HTTPHEADER, cabecalhos.get());
  if (Opcoes.TimeOutConexaoMs > 0)
    definir(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(Opcoes.TimeOutConexaoMs));
  if (Opcoes.TimeOutLeituraMs > 0) {
    // Below one byte a second for the whole period counts as no data.
    definir(CURLOPT_LOW_SPEED_LIMIT, 1L);
    definir(CURLOPT_LOW_SPEED_TIME, segundosArredondados(Opcoes.TimeOutLeituraMs));
  }
  definir(CURLOPT_WRITEFUNCTION, coletarCorpo);
  definir(CURLOPT_WRITEDATA, &coleta);
  definir(CURLOPT_HEADERFUNCTION, coletarCabecalho);
  definir(CURLOPT_HEADERDATA, &coleta);

  const CURLcode resultado = curl_easy_perform(h);
  if (coleta.Excedeu || resultado == CURLE_FILESIZE_EXCEEDED)
    throw EVelHttpError(textoLimite(coleta.MaxCorpo));
  if (coleta.Orcamento != TVelMemoryBudget::TResult::Taken)
    throw EVelHttpError(QString::fromUtf16(VelRecusaDownload) +
                        coleta.Carga.Budget()->RefusalText(coleta.Orcamento));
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
  resposta.Carga = std::move(coleta.Carga);
  return resposta;
}

TVelHttpResposta VelHttpGetOk(const QString& Url, const TVelHttpOpcoes& Opcoes) {
  TVelHttpResposta resposta = VelHttpGet(Url, Opcoes);
  if (resposta.Status < 200 || resposta.Status > 299) {
    const QString texto = resposta.LinhaStatus.isEmpty()
                              ? QStringLiteral("HTTP %1").arg(resposta.Status)
                              : resposta.LinhaStatus;
    throw EVelHttpError(texto, resposta.Status);
  }
  return resposta;
}
