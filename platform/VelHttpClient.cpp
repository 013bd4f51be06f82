#include "VelHttpClient.h"

#include "VelMemoryBudget.h"
#include "VelParada.h"

#include <QUrl>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <system_error>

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

using TRelogio = std::chrono::steady_clock;

// The bounds of each phase of the GET's connections (TVelHttpOpcoes), kept
// by the library's callbacks: the TCP connect is ours, bounded per address;
// the name lookup and the TLS handshake are timed as they run.
struct TPrazos {
  enum class TFase { Resolucao, Conexao, Handshake, Pedido };

  CURL* Handle = nullptr;
  const TVelHttpOpcoes* Opcoes = nullptr;
  TRelogio::time_point Inicio;
  TFase Fase = TFase::Resolucao;
  TRelogio::time_point InicioFase;
  // Redirects followed when the last request went out: one more starts a
  // new connection, with a name lookup of its own.
  long Redirecionamentos = 0;
  // The address of the socket being opened.
  sockaddr_storage Endereco{};
  socklen_t TamanhoEndereco = 0;
  // Why a bound of ours ended the GET, or why the last address could not be
  // connected to; empty once an address connects.
  QString Erro;
};

// "127.0.0.1:80", "[::1]:80".
QString textoEndereco(const sockaddr_storage& Endereco) {
  char texto[INET6_ADDRSTRLEN] = {};
  if (Endereco.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(Endereco);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, texto, sizeof texto);
    return QStringLiteral("[%1]:%2").arg(QLatin1String(texto)).arg(ntohs(v6.sin6_port));
  }
  const auto& v4 = reinterpret_cast<const sockaddr_in&>(Endereco);
  ::inet_ntop(AF_INET, &v4.sin_addr, texto, sizeof texto);
  return QStringLiteral("%1:%2").arg(QLatin1String(texto)).arg(ntohs(v4.sin_port));
}

// Milliseconds left of a bound of Limite ms started at Inicio (at least 1),
// or -1 for no bound.
int restanteMs(int Limite, TRelogio::time_point Inicio) {
  if (Limite <= 0)
    return -1;
  const auto passados =
      std::chrono::duration_cast<std::chrono::milliseconds>(TRelogio::now() - Inicio).count();
  return static_cast<int>(std::max<qint64>(Limite - passados, 1));
}

// Connects Socket to Endereco within PrazoMs (-1: the system's own limit);
// 0 or the error number (ETIMEDOUT past the bound).
int conectarAte(int Socket, const sockaddr_storage& Endereco, socklen_t Tamanho, int PrazoMs) {
  const int flags = ::fcntl(Socket, F_GETFL);
  if (flags < 0 || ::fcntl(Socket, F_SETFL, flags | O_NONBLOCK) != 0)
    return errno;
  if (::connect(Socket, reinterpret_cast<const sockaddr*>(&Endereco), Tamanho) == 0)
    return 0;
  if (errno != EINPROGRESS)
    return errno;
  const TRelogio::time_point inicio = TRelogio::now();
  pollfd espera{Socket, POLLOUT, 0};
  for (;;) {
    const int resto = PrazoMs < 0 ? -1 : restanteMs(PrazoMs, inicio);
    const int prontos = ::poll(&espera, 1, resto);
    if (prontos > 0)
      break;
    if (prontos == 0 && TRelogio::now() - inicio >= std::chrono::milliseconds(PrazoMs))
      return ETIMEDOUT;
    if (prontos < 0 && errno != EINTR)
      return errno;
  }
  int erro = 0;
  socklen_t tamanho = sizeof erro;
  if (::getsockopt(Socket, SOL_SOCKET, SO_ERROR, &erro, &tamanho) != 0)
    return errno;
  return erro;
}

// No exception may cross the library's C frames: each callback below
// catches what the text of its error may throw and fails its step instead.

curl_socket_t abrirSocket(void* Contexto, curlsocktype Finalidade, curl_sockaddr* Endereco) {
  auto* prazos = static_cast<TPrazos*>(Contexto);
  if (Finalidade != CURLSOCKTYPE_IPCXN || Endereco->addrlen > sizeof prazos->Endereco)
    return CURL_SOCKET_BAD;
  std::memcpy(&prazos->Endereco, &Endereco->addr, Endereco->addrlen);
  prazos->TamanhoEndereco = Endereco->addrlen;
  prazos->Fase = TPrazos::TFase::Conexao;
  return ::socket(Endereco->family, Endereco->socktype | SOCK_CLOEXEC, Endereco->protocol);
}

// The TCP connect of one address, within the smaller of its own bound and
// what is left of the whole GET's; the library then takes the socket as
// connected, or tries the next address.
int conectarSocket(void* Contexto, curl_socket_t Socket, curlsocktype Finalidade) {
  auto* prazos = static_cast<TPrazos*>(Contexto);
  if (Finalidade != CURLSOCKTYPE_IPCXN)
    return CURL_SOCKOPT_OK;
  const TVelHttpOpcoes& opcoes = *prazos->Opcoes;
  int prazo = restanteMs(opcoes.TimeOutTotalMs, prazos->Inicio);
  if (opcoes.TimeOutConexaoMs > 0 && (prazo < 0 || opcoes.TimeOutConexaoMs < prazo))
    prazo = opcoes.TimeOutConexaoMs;
  const int erro = conectarAte(Socket, prazos->Endereco, prazos->TamanhoEndereco, prazo);
  try {
    if (erro == 0) {
      prazos->Erro.clear();
      prazos->Fase = TPrazos::TFase::Handshake;
      prazos->InicioFase = TRelogio::now();
      return CURL_SOCKOPT_ALREADY_CONNECTED;
    }
    const QString endereco = textoEndereco(prazos->Endereco);
    prazos->Erro =
        erro == ETIMEDOUT
            ? QStringLiteral("Tempo esgotado ao conectar a %1 (%2 ms)").arg(endereco).arg(prazo)
            : QStringLiteral("Falha ao conectar a %1: %2")
                  .arg(endereco, QString::fromStdString(
                                     std::error_code(erro, std::generic_category()).message()));
  } catch (...) {
  }
  return CURL_SOCKOPT_ERROR;
}

// Called once a connection is ready (its TLS handshake done) or reused,
// before each request goes out.
int pedidoPronto(void* Contexto, char*, char*, int, int) {
  auto* prazos = static_cast<TPrazos*>(Contexto);
  prazos->Fase = TPrazos::TFase::Pedido;
  curl_easy_getinfo(prazos->Handle, CURLINFO_REDIRECT_COUNT, &prazos->Redirecionamentos);
  return CURL_PREREQFUNC_OK;
}

// Called while the GET runs (during a name lookup and a TLS handshake too,
// at least once a second): ends it when the phase under way has passed its
// bound.
int acompanharFase(void* Contexto, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* prazos = static_cast<TPrazos*>(Contexto);
  const TRelogio::time_point agora = TRelogio::now();
  // The program's stop has no more time for downloads.
  if (agora >= VelPrazoParada()) {
    try {
      prazos->Erro = QString::fromUtf16(VelMensagemParada);
    } catch (...) {
    }
    return 1;
  }
  if (prazos->Fase == TPrazos::TFase::Pedido) {
    long redirecionamentos = 0;
    curl_easy_getinfo(prazos->Handle, CURLINFO_REDIRECT_COUNT, &redirecionamentos);
    if (redirecionamentos == prazos->Redirecionamentos)
      return 0;
    prazos->Redirecionamentos = redirecionamentos;
    prazos->Fase = TPrazos::TFase::Resolucao;
    prazos->InicioFase = agora;
  }
  const bool resolvendo = prazos->Fase == TPrazos::TFase::Resolucao;
  if (!resolvendo && prazos->Fase != TPrazos::TFase::Handshake)
    return 0;
  const int limite =
      resolvendo ? prazos->Opcoes->TimeOutResolucaoMs : prazos->Opcoes->TimeOutHandshakeMs;
  if (limite <= 0 || agora - prazos->InicioFase < std::chrono::milliseconds(limite))
    return 0;
  try {
    prazos->Erro = (resolvendo ? QStringLiteral("Tempo esgotado na resolução do nome (%1 ms)")
                               : QStringLiteral("Tempo esgotado no handshake TLS (%1 ms)"))
                       .arg(limite);
  } catch (...) {
  }
  return 1;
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
  // The library's own connect time-out would cover the name lookup, the TCP
  // connect and the TLS handshake together: each has its bound here
  // instead, so it is left at the library's default, which is longer.
  TPrazos prazos;
  prazos.Handle = h;
  prazos.Opcoes = &Opcoes;
  definir(CURLOPT_OPENSOCKETFUNCTION, abrirSocket);
  definir(CURLOPT_OPENSOCKETDATA, &prazos);
  definir(CURLOPT_SOCKOPTFUNCTION, conectarSocket);
  definir(CURLOPT_SOCKOPTDATA, &prazos);
  definir(CURLOPT_PREREQFUNCTION, pedidoPronto);
  definir(CURLOPT_PREREQDATA, &prazos);
  definir(CURLOPT_XFERINFOFUNCTION, acompanharFase);
  definir(CURLOPT_XFERINFODATA, &prazos);
  definir(CURLOPT_NOPROGRESS, 0L);
  // A name lookup given up on is left to end in the background instead of
  // holding the GET until the system's resolver gives up too.
  definir(CURLOPT_QUICK_EXIT, 1L);
  if (Opcoes.TimeOutLeituraMs > 0) {
    definir(CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(std::max(Opcoes.VelocidadeMinima, 1)));
    definir(CURLOPT_LOW_SPEED_TIME, segundosArredondados(Opcoes.TimeOutLeituraMs));
  }
  if (Opcoes.TimeOutTotalMs > 0)
    definir(CURLOPT_TIMEOUT_MS, static_cast<long>(Opcoes.TimeOutTotalMs));
  definir(CURLOPT_WRITEFUNCTION, coletarCorpo);
  definir(CURLOPT_WRITEDATA, &coleta);
  definir(CURLOPT_HEADERFUNCTION, coletarCabecalho);
  definir(CURLOPT_HEADERDATA, &coleta);

  prazos.Inicio = TRelogio::now();
  prazos.InicioFase = prazos.Inicio;
  const CURLcode resultado = curl_easy_perform(h);
  if (coleta.Excedeu || resultado == CURLE_FILESIZE_EXCEEDED)
    throw EVelHttpError(textoLimite(coleta.MaxCorpo));
  if (coleta.Orcamento != TVelMemoryBudget::TResult::Taken)
    throw EVelHttpError(QString::fromUtf16(VelRecusaDownload) +
                        coleta.Carga.Budget()->RefusalText(coleta.Orcamento));
  if (resultado != CURLE_OK) {
    // Ours when one of our bounds ended it or no address could be
    // connected to, else the library's.
    if (!prazos.Erro.isEmpty())
      throw EVelHttpError(prazos.Erro);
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
