// The HTTP client of the downloads: one GET per call, each on its own
// connection, safe to call from several threads at once once the program has
// called curl_global_init.
#pragma once

#include "VelBase.h"
#include "VelMemoryBudget.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The largest body a GET takes unless its settings say otherwise (16 MiB).
inline constexpr qint64 VelHttpMaxCorpo = qint64(16) * 1024 * 1024;

// Settings of one GET.
struct TVelHttpOpcoes {
  // The request's headers, "Name: value" each (for example "Accept: */*").
  QStringList Cabecalhos;
  QString UserAgent;
  // The schemes the URL (and every redirect) may use: "http", "https".
  QStringList Protocolos = {QStringLiteral("http"), QStringLiteral("https")};
  // Follow redirects (at most MaxRedirecionamentos) or take the redirect
  // answer itself as the answer.
  bool SeguirRedirecionamentos = true;
  int MaxRedirecionamentos = 15;
  // Each phase of a connection has its own bound, so that a slow phase
  // within its bound is never cut by another's: the TCP connect to one
  // address is quick or the address is dead, while a name lookup may wait
  // out a DNS server that is down and a TLS handshake a busy server.
  // Milliseconds for the TCP connect to each of the server's addresses (the
  // next address is then tried); 0: the system's own limit.
  int TimeOutConexaoMs = 0;
  // Milliseconds for the name lookup of the server, and of each host a
  // redirect leads to; 0: the library's own limit.
  int TimeOutResolucaoMs = 0;
  // Milliseconds for the TLS handshake of an https connection, from its TCP
  // connect on; 0: the library's own limit.
  int TimeOutHandshakeMs = 0;
  // Once the request is sent, the GET fails when fewer than
  // VelocidadeMinima bytes a second arrive over TimeOutLeituraMs (counted
  // in whole seconds, rounded up); with VelocidadeMinima 1, when no data
  // arrives for that long. TimeOutLeituraMs 0: no limit.
  int TimeOutLeituraMs = 0;
  int VelocidadeMinima = 1;
  // Milliseconds for the whole GET, from the name lookup to the body's last
  // byte; 0: no limit.
  int TimeOutTotalMs = 0;
  // The largest body taken, in bytes: a longer one (declared or counted as
  // it arrives) fails the GET before more of it is kept.
  qint64 MaxCorpo = VelHttpMaxCorpo;
};

// The answer to a GET.
struct TVelHttpResposta {
  int Status = 0;
  // The final answer's status line without its line break ("HTTP/1.1 200 OK").
  QString LinhaStatus;
  QByteArray Corpo;
  // What Corpo holds of the memory budget of the request the calling
  // thread serves (TVelMemoryScope, which also counts the body as bytes the
  // request brought); it goes back when the answer (or whoever the charge
  // is moved to) lets go.
  TVelMemoryCharge Carga;
};

// An HTTP download that failed. Status is the answer's status for an answer
// that is an error, 0 when no answer came (connection, time-out, TLS, scheme).
class EVelHttpError : public Exception {
public:
  EVelHttpError(QString Message, int Status = 0);
  int Status() const noexcept { return FStatus; }

private:
  int FStatus;
};

// GETs Url. Characters a URL may not hold (blanks, letters beyond ASCII, a
// "%" that starts no escape) are percent-encoded first; escapes already in
// it are sent as they are. TLS is 1.2 or newer and the server's certificate
// and name are checked against the system's store. Raises EVelHttpError when
// no answer is had: a scheme outside Opcoes.Protocolos ("Protocolo não
// permitido: <scheme>", also for a redirect, where the library's own text
// says so), a malformed URL, no connection, a time-out or a TLS failure,
// with the library's description, or with ours where one of Opcoes' bounds
// ended it ("Tempo esgotado ao conectar a <address>:<port> (N ms)",
// "Falha ao conectar a <address>:<port>: <reason>", "Tempo esgotado na
// resolução do nome (N ms)", "Tempo esgotado no handshake TLS (N ms)");
// a body longer than Opcoes.MaxCorpo
// ("Resposta acima do limite de N bytes"); a body that would pass the
// memory budget of the request the calling thread serves (TVelMemoryScope,
// VelMemoryBudget.h), charged as it arrives and kept in the answer's Carga
// ("Download recusado: " + the budget's reason); and a setting the
// library refuses ("Falha ao configurar o cliente HTTP: ..."), so that no
// limit is silently dropped. Any status is returned as it came: see
// VelHttpGetOk.
TVelHttpResposta VelHttpGet(const QString& Url, const TVelHttpOpcoes& Opcoes);

// VelHttpGet, and the answer only when the status is 2xx; any other status
// raises EVelHttpError with the status line as its text
// ("HTTP/1.1 404 Not Found") and the status. The answer carries its body's
// charge (Carga): the body stays on the request's account for as long as
// the caller keeps the answer, or moves the charge on with what it builds.
TVelHttpResposta VelHttpGetOk(const QString& Url, const TVelHttpOpcoes& Opcoes);
