// The HTTP listener of the agent: one thread per client connection, every
// local address (IPv4 and, where the system has it, IPv6), keep-alive, no
// sessions. Requests are handed to a handler on their connection's thread;
// the answer is sent when the handler returns.
//
// Bounds: a request body larger than VelHttpMaxBody bytes is refused with
// status 413 before it is kept; a connection that sends nothing for the
// idle time while a request is being received (or awaited on a kept-alive
// connection) is closed, and so is one whose request head is not whole
// within the head time of its first byte, or whose body is not whole within
// the body time of its head. A client's account (VelMemoryAccount) holds a
// bounded share of the connections, and the listener a bounded total; when
// the total is full, a newcomer below its share closes the connection that
// has waited longest, idle, for its request of the largest account holding
// an idle one, provided it holds at least two more than the newcomer's: a
// few hosts cannot keep the others out by holding many connections, but
// many accounts of one or two connections each can fill the listener, and
// a newcomer is then refused until connections end (an idle one within the
// idle time, one being received within the head or body time). A request whose
// handler runs is never timed out nor closed. Request bodies, the fields
// decoded from them and what their handlers take on (downloads, documents
// left waiting) share one memory budget (VelMemoryBudget.h): a request that
// would pass it, or its own bound (TVelRequestBound), is refused with
// status 503.
#pragma once

#include "VelMemoryBudget.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// The largest request body the listener takes, in bytes (16 MiB): far above
// the largest real request, an authorized invoice or a document's JSON of
// about 1 MB.
inline constexpr qint64 VelHttpMaxBody = qint64(16) * 1024 * 1024;

// How long a connection may stay silent while its request is being received.
inline constexpr std::chrono::seconds VelHttpIdleTimeout{60};

// How long a request head (request line and header lines) may take to
// arrive whole, from its first byte: a client that trickles header lines is
// never silent, and would hold its connection for ever without it.
inline constexpr std::chrono::seconds VelHttpHeadTimeout{30};

// How long a request body may take to arrive whole, from the moment its
// head is whole: a client that trickles its body is never silent for the
// idle time, and would hold its connection and its share of the memory
// budget for ever without it.
inline constexpr std::chrono::seconds VelHttpBodyTimeout{120};

// How many connections one client's account (VelMemoryAccount: an IPv4
// address, an IPv6 /64) may hold open at once, so that one host cannot take
// every connection.
inline constexpr unsigned VelHttpMaxConnectionsPerAddress = 64;

// How many connections the listener holds open at once, those of the
// listeners a restart leaves included: sixteen accounts' shares (16 x 64 =
// 1,024), fewer where the descriptors do not allow it (VelHttpConnectionsFor).
// Seventeen accounts at their share (1,088) pass it, and then a newcomer
// below its share closes an idle connection of another account that holds
// at least two more instead of being refused. Connections that are not idle
// end within the head or body time, or when their answer is sent.
inline constexpr unsigned VelHttpMaxConnections = 1024;

// Connections the listener has closed to make room (or cut at a time-out or
// when its listener handed the port over) are counted off at once, while
// their threads still close them, holding one descriptor each: the library's
// own limit is this many above the program's total, and one for every
// sixteen connections (rounded up) above a total cut down
// (VelHttpClosingFor), so that it never refuses first.
inline constexpr unsigned VelHttpClosingConnections = 64;

// The connections allowed to be closing beside a total of Total
// (VelHttpClosingConnections for every VelHttpMaxConnections, rounded up):
// 64 for 1,024, 2 for 20, 1 for 4.
unsigned VelHttpClosingFor(unsigned Total);

// The file descriptors the program holds at rest beside the listener's
// connections, measured: the standard three, the one-copy lock, the wake-up
// descriptors of Qt and of the listener, the listening socket and the
// listener's own descriptor of it. What it keeps for itself is never less.
inline constexpr unsigned VelHttpRestingDescriptors = 12;

// The most file descriptors the rest of the program keeps for itself beside
// the listener's connections and their handlers: a 32nd of the descriptor
// limit, at least VelHttpRestingDescriptors and at most this many, so that
// a low limit still serves connections with the descriptors the process
// really has. What it keeps beyond those it holds at rest is the room of
// what it opens now and then: the new listener of a restart (its descriptor
// of the listening socket, its wake-up descriptor), the printing thread of
// the documents left waiting, the libraries' own. Under a limit of 384
// descriptors it keeps only what it holds at rest: those then take from the
// descriptors counted for the connections' handlers, and when these hold
// all they may, what cannot be had fails only the work it was for (a
// restart is tried again on the next tick).
inline constexpr unsigned VelHttpReservedDescriptors = 256;

// The file descriptors one connection may hold at once while its handler
// runs, counted as if everything it can open were open together: the
// connection (1); a download (7: its socket and the other address family's
// tried beside it, the name resolver's wake-up pair, the client's own
// wake-up pair, the certificate store being read); the daily log (1); a
// label port (1); a picture read or saved (1); the thread's connection to
// the print server (1).
inline constexpr unsigned VelHttpDescriptorsPerConnection = 12;

// The most connections a listener holds at once, for a total of Wanted (0:
// as many as the descriptors allow), under a limit of Descriptors open file
// descriptors: of what the limit leaves beside what the rest of the program
// keeps (a 32nd of it, from VelHttpRestingDescriptors to
// VelHttpReservedDescriptors), as many connections as fit at
// VelHttpDescriptorsPerConnection each with those that may be closing
// beside them (VelHttpClosingFor); at least one. So the descriptors never
// run out before the listener is full: 4 connections under 64 descriptors,
// 20 under 256, 82 under 1,024, and the program's 1,024 from 12,608 on.
unsigned VelHttpConnectionsFor(unsigned Wanted, quint64 Descriptors);

// The fewest connections a cut-down share leaves one account: a browser
// opens up to six at once to one host, and each must be served.
inline constexpr unsigned VelHttpLeastShare = 8;

// The share of one account (0: no limit) once the total is Total of the
// Wanted asked for: in the same proportion as the total, so that a total
// the descriptors cut down still holds as many accounts' shares, but never
// below the least of Share, VelHttpLeastShare and Total. So a share cut
// down may fall below Share, never below 8 while Share and Total allow 8
// (a total of 8 takes a descriptor limit of 109); under 64 descriptors an
// account may hold the whole total of 4.
unsigned VelHttpShareFor(unsigned Share, unsigned Wanted, unsigned Total);

// What one decoded request field costs beside its characters, in bytes:
// its place in the fields' list (a TVelHttpRequest::TField, two QStrings of
// 24 bytes, the list's room made at once) and, for its name and for its
// value unless empty, a heap block that holds beside the characters at
// most 40 bytes (Qt's 16-byte header, the 2-byte terminator, malloc's
// 8-byte size word and up to 14 of rounding to 16): 48 + 2 x 40. The
// characters are charged apart, two bytes a byte of the text. Measured
// with mallinfo2 (in use plus mapped) on a million fields, against what
// VelFormFieldsCost charges: "a&a&..." 80 bytes a field (charged 132),
// "a=b&..." 112 (charged 136), "abcd=efgh&...", whose blocks round up the
// most, 144 (charged 148).
inline constexpr qint64 VelHttpFieldCost = 128;

// The bounds a listener keeps; the defaults are the program's.
struct TVelHttpLimits {
  // Whole seconds, 0: none.
  std::chrono::seconds IdleTimeout = VelHttpIdleTimeout;
  // Whole seconds, 0: none.
  std::chrono::seconds HeadTimeout = VelHttpHeadTimeout;
  // Whole seconds, 0: none.
  std::chrono::seconds BodyTimeout = VelHttpBodyTimeout;
  // For one client's account (VelMemoryAccount). 0: no limit.
  unsigned ConnectionsPerAddress = VelHttpMaxConnectionsPerAddress;
  // In all, cut down to what the descriptors allow (VelHttpConnectionsFor),
  // and then ConnectionsPerAddress with it (VelHttpShareFor). 0: as many as
  // the descriptors allow. The listener raises the process's soft limit
  // (RLIMIT_NOFILE) towards its hard one to make room for the total (1,024
  // x 12 + 64 + 256 = 12,608) when it is made, and never lowers it.
  unsigned Connections = VelHttpMaxConnections;
  // The memory budget of the request bodies, their decoded fields and what
  // their handlers take on, in bytes: in all, and for one client's account
  // (VelMemoryAccount). 0: no limit.
  qint64 MemoryTotal = VelMemoryBudgetTotal;
  qint64 MemoryPerAddress = VelMemoryBudgetPerAddress;
};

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

  // The query of Uri: what follows its first "?", empty when there is none.
  // Points into Uri.
  QByteArrayView Query() const;
};

// The answer of a handler: status 200 and no body unless it says otherwise.
struct TVelHttpResponse {
  unsigned Status = 200;
  QByteArray Body;
};

// Splits a form-encoded text ("a=1&b=x+y%21") into fields, appending them to
// Fields in order, in one pass over Text; room for them all is made at once
// (VelFormFieldCount), so the list never holds its old and new blocks
// together while it grows. Empty pieces are skipped; a piece without "="
// is a name with an empty value.
void VelDecodeFormFields(QByteArrayView Text, QList<TVelHttpRequest::TField>& Fields);

// How many fields VelDecodeFormFields makes of Text (its non-empty
// "&"-separated pieces), counted without building anything.
qsizetype VelFormFieldCount(QByteArrayView Text);

// What the fields VelDecodeFormFields makes of Text take in memory at most,
// in bytes: VelHttpFieldCost a field and two bytes a byte of Text (a
// character decodes from one byte or more, and takes two). Counted in one
// pass without building anything, so that the fields are charged before
// they are made.
qint64 VelFormFieldsCost(QByteArrayView Text);

// Fills Request.Fields as the listener does before its handlers run: the
// fields of its body when it is form-encoded, then those of its query. What
// they cost (VelFormFieldsCost) is charged to Charge first, within the
// bound of the request the calling thread serves (TVelMemoryScope); when
// Charge refuses, no field is made. What Charge.Add said.
TVelMemoryBudget::TResult VelDecodeRequestFields(TVelHttpRequest& Request,
                                                 TVelMemoryCharge& Charge);

class TVelHttpServer {
public:
  // Runs on the connection's thread for every HEAD, GET and POST request.
  // An exception that leaves it answers status 500 with its message.
  using TCommandHandler = std::function<void(const TVelHttpRequest& Request,
                                             TVelHttpResponse& Response)>;
  // Connection opened or closed; opened runs on the listener's thread,
  // closed on the connection's (on the listener's when no thread could be
  // had for the connection, which is then closed at once).
  using TConnectionHandler = std::function<void()>;
  // A form-encoded body has been read, before the command handler runs.
  using TPostStreamHandler = std::function<void(const TVelHttpRequest& Request)>;
  // A request was refused because its body is larger than VelHttpMaxBody:
  // DeclaredLength is its Content-Length, or -1 when it sent none (a chunked
  // body, counted as it came). Runs on the connection's thread, once per
  // refused request, before the answer 413 is sent; no command handler runs
  // for the request.
  using TBodyTooLargeHandler = std::function<void(qint64 DeclaredLength)>;
  // A request was refused because its body would pass the memory budget:
  // Reason says which bound ("memória de pedidos e downloads acima do
  // limite de N bytes por endereço", or "... no total"). Runs on the
  // connection's thread, once per refused request, before the answer 503
  // is sent; no command handler runs for the request.
  using TOverBudgetHandler = std::function<void(const QString& Reason)>;
  // A connection was closed because the body of its request had not come
  // whole within Timeout of its head. Runs on the listener's watch thread,
  // once per connection cut, after its socket was shut down; no command
  // handler runs for the request, and its charge is given back as the
  // connection ends.
  using TBodyTimeoutHandler = std::function<void(std::chrono::seconds Timeout)>;
  // The listener's state changed; StatusText says to what: "Escutando na
  // porta N" once it serves, "Parando" when it starts to stop, "Parado"
  // once a stop has ended or a restart failed. Told only when the state
  // differs from the one told last: a restart that goes on serving the same
  // port tells nothing. A listener that never served counts as "Parado".
  // Runs on the thread that changes the state. An exception that leaves it
  // is dropped.
  using TStatusHandler = std::function<void(const QString& StatusText)>;

  // A listener for Port (0: a free port the system picks). Nothing is bound
  // yet. Limits.IdleTimeout closes a connection that sends nothing for that
  // long while its request is being received; the time stops while the
  // command handler runs and starts anew when it returns.
  // Limits.HeadTimeout closes a connection whose request head has not come
  // whole that long after its first byte (on a kept-alive connection, the
  // first byte after the previous answer); it is checked a few times a
  // second, so the close may come up to two tenths of the time (at most two
  // seconds) late, never early. Limits.BodyTimeout shuts down, within the
  // same watch, a connection whose request body has not come whole that
  // long after its head, and tells OnBodyTimeout; the time stops once the
  // body is whole.
  //
  // Connections are counted by the client's account (VelMemoryAccount),
  // those of listeners left by Restart included. Limits.ConnectionsPerAddress
  // closes, as soon as it is taken, a connection from an account that
  // already holds that many. When Limits.Connections are open, a connection
  // from an account holding fewer than its share closes another to make
  // room: of the connections waiting for their request head with no byte of
  // it received (a new connection, or a kept-alive one after its answer,
  // whose wait starts with the answer), one of the account holding the most
  // among them, the one that has waited longest, provided that account holds
  // at least two more than the newcomer (so that two accounts never take
  // turns closing each other's); its socket is shut down and its thread
  // closes it. When none can be closed, the newcomer is closed as it is
  // taken. The connection handlers never hear of a connection closed as it
  // is taken; one closed to make room is told like any other.
  //
  // Limits.MemoryTotal and Limits.MemoryPerAddress bound the bytes of the
  // bodies being received (of every listener left by Restart too), charged
  // to the client's account (VelMemoryAccount) as they arrive and given back
  // when the request ends, whatever its end; a body that would pass a bound
  // is refused with status 503 and the text "Pedido recusado: " + the
  // reason, before any of it is read when its declared length does not fit
  // in what is free at that moment, else as soon as it passes (the rest is
  // then read and dropped). Once the request is whole, its bound
  // (TVelRequestBound, of the bytes of its body and query) is set
  // (TVelMemoryScope), and the fields of the form body and the query are
  // charged by what they cost (VelFormFieldsCost), counted before any of
  // them is made: fields that pass the budget or the request's bound are
  // refused alike, and none is made. While the command handler runs, the
  // body and the fields stay charged, and the work it does on its thread is
  // charged to the same account and bound: its downloads (VelHttpGet), what
  // it builds and what it leaves behind to print later.
  //
  // The handlers must be set before Listen and must not change while it
  // serves.
  explicit TVelHttpServer(quint16 Port, const TVelHttpLimits& Limits = {});
  ~TVelHttpServer();
  TVelHttpServer(const TVelHttpServer&) = delete;
  TVelHttpServer& operator=(const TVelHttpServer&) = delete;

  TCommandHandler OnCommandGet;
  TConnectionHandler OnConnect;
  TConnectionHandler OnDisconnect;
  TPostStreamHandler OnDoneWithPostStream;
  TBodyTooLargeHandler OnBodyTooLarge;
  TOverBudgetHandler OnOverBudget;
  TBodyTimeoutHandler OnBodyTimeout;
  TStatusHandler OnStatus;

  // Binds the port on every local address (address reuse on) and listens
  // with a queue of 15. Connections wait in the queue until Start. Raises
  // Exception "Não foi possível abrir a porta N: reason" when the port
  // cannot be bound (in use, no permission). Nothing when already bound.
  void Listen();

  // Listen when needed, then serve connections. Raises Exception when the
  // port cannot be bound or the listener cannot start, and then tells
  // "Parado" if it served before.
  void Start();

  // Starts a fresh listener on the listening socket beside the one serving,
  // then hands it the port: it takes every new connection from then on. The
  // old listener cuts no request in progress: it ends each of its
  // connections once the request in progress on it is answered, the answer
  // saying "Connection: close" when it is begun after the hand-over, and
  // closes at once those awaiting their next request with no byte of it
  // received (one whose request head has begun is served first), so that
  // clients connect again to the new listener. It stops on a background
  // thread once the last of its connections has ended; when no thread can
  // be had for that, its own threads stay until the next call starts one,
  // or Stop stops it itself. The caller never waits for a connection or a
  // handler. The port is served throughout, so no status is told. Raises
  // when the new listener cannot start (no descriptor of the listening
  // socket for it, no thread or memory): the old one then goes on serving
  // as before, with no status told, and the next call tries again. With no
  // listener serving (Start failed, or the server stopped), it is Start.
  void Restart();

  // Stops taking connections, as the program's stop begins: the listening
  // socket is shut down, so that the port refuses them, and every listener
  // ends its connections as one that handed the port over does (Restart):
  // each once its request in progress is answered, the answer saying
  // "Connection: close", and those awaiting their next request with no byte
  // of it received at once. No request in progress is cut. Returns at once;
  // Encerrado tells when the last connection has ended, and Stop ends what
  // is left. Start and Restart do nothing from then on. Tells "Parando".
  // Raises, changing nothing, when no memory can be had for it.
  void Encerrar();

  // True once Encerrar was called and every connection of every listener
  // has ended. Starts the threads that stop the listeners, where none could
  // be had before, so that asking again and again lets the stop end.
  bool Encerrado() const;

  // Answers every request whose head has come and whose body is still
  // arriving with status 503 and Text ("Connection: close"), and shuts its
  // connection down: its handler never runs, and its thread closes it. For
  // the program's stop, whose end such a request would otherwise outlast.
  // How many were answered so.
  int AnswerUnfinishedBodies(const QByteArray& Text);

  // Stops serving: closes the listening socket and every connection, those
  // of listeners left by Restart included, and waits for their handlers, at
  // most Deadline. True when everything ended in time; on false, handlers
  // are still running and the listener must be left alone (the process is
  // about to end). With a Deadline, the wait runs on a thread of its own;
  // when none can be had, it does not wait: the listeners take no more
  // connections (the listening socket is shut down, so the port refuses
  // them) and every connection is shut down, to end once its handler
  // returns, and it returns false with the listeners' own threads left
  // running.
  bool Stop(std::chrono::milliseconds Deadline = std::chrono::milliseconds::max());

  // True while connections are served.
  bool Active() const;

  // The port asked for, or once bound the port actually bound.
  quint16 Port() const;

private:
  struct TPrivate;
  std::unique_ptr<TPrivate> d;
};
