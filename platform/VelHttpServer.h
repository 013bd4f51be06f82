// The HTTP listener of the agent: one thread per client connection, every
// local address (IPv4 and, where the system has it, IPv6), keep-alive, no
// sessions. Requests are handed to a handler on their connection's thread;
// the answer is sent when the handler returns.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// One request as the handler sees it.
struct TVelHttpRequest {
  // The method as sent ("GET", "POST", "HEAD", ...).
  QByteArray Method;
  // The request target as sent, query included, not decoded.
  QByteArray Uri;
  // The Content-Type header as sent, parameters included.
  QByteArray ContentType;
  // The body as received.
  QByteArray Body;

  struct TField {
    QString Name;
    QString Value;
  };
  // The request fields: for a form-encoded body the body's fields followed
  // by the query's, otherwise the query's alone; names and values
  // percent-decoded ("+" is a blank) and read as UTF-8.
  QList<TField> Fields;

  // The value of the first field named Name (compared without regard to
  // case); empty when there is none.
  QString Field(const QString& Name) const;

  // True when the body is of the type "application/x-www-form-urlencoded"
  // (compared without its parameters and without regard to case).
  bool IsFormEncoded() const;
};

// The answer of a handler: status 200 and no body unless it says otherwise.
struct TVelHttpResponse {
  unsigned Status = 200;
  QByteArray Body;
};

// Splits a form-encoded text ("a=1&b=x+y%21") into fields, appending them to
// Fields in order. Empty pieces are skipped; a piece without "=" is a name
// with an empty value.
void VelDecodeFormFields(const QByteArray& Text, QList<TVelHttpRequest::TField>& Fields);

class TVelHttpServer {
public:
  // Runs on the connection's thread for every HEAD, GET and POST request.
  // An exception that leaves it answers status 500 with its message.
  using TCommandHandler = std::function<void(const TVelHttpRequest& Request,
                                             TVelHttpResponse& Response)>;
  // Connection opened or closed; opened runs on the listener's thread,
  // closed on the connection's.
  using TConnectionHandler = std::function<void()>;
  // A form-encoded body has been read, before the command handler runs.
  using TPostStreamHandler = std::function<void(const TVelHttpRequest& Request)>;
  // The listener's state changed; StatusText says to what: "Escutando na
  // porta N" once it serves, "Parando" when it starts to stop (also for the
  // hand-over of a restart), "Parado" once a stop has ended. Runs on the
  // thread that changes the state. An exception that leaves it is dropped.
  using TStatusHandler = std::function<void(const QString& StatusText)>;

  // A listener for Port (0: a free port the system picks). Nothing is bound
  // yet. The handlers must be set before Listen and must not change while
  // it serves.
  explicit TVelHttpServer(quint16 Port);
  ~TVelHttpServer();
  TVelHttpServer(const TVelHttpServer&) = delete;
  TVelHttpServer& operator=(const TVelHttpServer&) = delete;

  TCommandHandler OnCommandGet;
  TConnectionHandler OnConnect;
  TConnectionHandler OnDisconnect;
  TPostStreamHandler OnDoneWithPostStream;
  TStatusHandler OnStatus;

  // Binds the port on every local address (address reuse on) and listens
  // with a queue of 15. Connections wait in the queue until Start. Raises
  // Exception "Não foi possível abrir a porta N: reason" when the port
  // cannot be bound (in use, no permission). Nothing when already bound.
  void Listen();

  // Listen when needed, then serve connections. Raises Exception when the
  // port cannot be bound or the listener cannot start.
  void Start();

  // Hands the listening socket over to a fresh listener and stops the old
  // one on a background thread, closing the connections it served. The
  // caller never waits for a running handler. Raises Exception when the new
  // listener cannot start; the next call binds the port anew.
  void Restart();

  // Stops serving: closes the listening socket and every connection and
  // waits for their handlers, at most Deadline. True when everything ended
  // in time; on false, handlers are still running and the listener must be
  // left alone (the process is about to end).
  bool Stop(std::chrono::milliseconds Deadline = std::chrono::milliseconds::max());

  // True while connections are served.
  bool Active() const;

  // The port asked for, or once bound the port actually bound.
  quint16 Port() const;

private:
  struct TPrivate;
  std::unique_ptr<TPrivate> d;
};
