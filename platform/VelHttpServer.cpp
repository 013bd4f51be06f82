#include "VelHttpServer.h"

#include "VelBase.h"

#include <microhttpd.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <linux/tcp.h>
#include <map>
#include <mutex>
#include <new>
#include <netinet/in.h>
#include <optional>
#include <set>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int ListenQueue = 15;
constexpr char FormContentType[] = "application/x-www-form-urlencoded";

int hexValue(char C) {
  if (C >= '0' && C <= '9')
    return C - '0';
  if (C >= 'a' && C <= 'f')
    return C - 'a' + 10;
  if (C >= 'A' && C <= 'F')
    return C - 'A' + 10;
  return -1;
}

// Percent-decodes one name or value of a form text; "+" is a blank and a "%"
// that is not followed by two hexadecimal digits stays as it is.
QByteArray percentDecode(QByteArrayView Text) {
  QByteArray result;
  result.reserve(Text.size());
  for (qsizetype i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c == '+') {
      result += ' ';
    } else if (c == '%' && i + 2 < Text.size() && hexValue(Text[i + 1]) >= 0 &&
               hexValue(Text[i + 2]) >= 0) {
      result += static_cast<char>(hexValue(Text[i + 1]) * 16 + hexValue(Text[i + 2]));
      i += 2;
    } else {
      result += c;
    }
  }
  return result;
}

// Calls Each with every non-empty "&"-separated piece of Text, in order,
// copying nothing.
template <typename TEach> void forEachFormPiece(QByteArrayView Text, const TEach& Each) {
  qsizetype start = 0;
  while (start <= Text.size()) {
    qsizetype end = Text.indexOf('&', start);
    if (end < 0)
      end = Text.size();
    if (end > start)
      Each(Text.sliced(start, end - start));
    start = end + 1;
  }
}

[[noreturn]] void raiseBindError(quint16 Port, int Error) {
  throw Exception(QStringLiteral("Não foi possível abrir a porta %1: %2")
                      .arg(Port)
                      .arg(QString::fromLocal8Bit(std::strerror(Error))));
}

void closeQuietly(int Fd) {
  if (Fd >= 0)
    ::close(Fd);
}

// A socket of the family bound to every local address at Port, listening;
// -1 with errno set when any step fails.
int bindAnyAddress(int Family, quint16 Port) {
  const int fd = ::socket(Family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  const int on = 1;
  const int off = 0;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  int result;
  if (Family == AF_INET6) {
    // One socket for both families: IPv4 clients arrive as mapped addresses.
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    address.sin6_port = htons(Port);
    result = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } else {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(Port);
    result = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  }
  if (result != 0 || ::listen(fd, ListenQueue) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// The bytes of a client's address, which tell one host from another; a
// listener serves one socket family, so a host always has the same bytes.
QByteArray addressBytes(const sockaddr* Address) {
  if (!Address)
    return {};
  if (Address->sa_family == AF_INET6) {
    const in6_addr& address = reinterpret_cast<const sockaddr_in6*>(Address)->sin6_addr;
    return QByteArray(reinterpret_cast<const char*>(&address), sizeof address);
  }
  if (Address->sa_family == AF_INET) {
    const in_addr& address = reinterpret_cast<const sockaddr_in*>(Address)->sin_addr;
    return QByteArray(reinterpret_cast<const char*>(&address), sizeof address);
  }
  return {};
}

// The bytes a connection's socket has received so far, as the kernel counts
// them (whatever the listener has read of them); -1 when it cannot tell.
qint64 bytesReceived(int Fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (::getsockopt(Fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
      length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
    return -1;
  return static_cast<qint64>(info.tcpi_bytes_received);
}

// The inode of the socket Fd, which no other open socket shares; 0 when Fd
// is not open.
ino_t socketInode(int Fd) {
  struct stat status {};
  return ::fstat(Fd, &status) == 0 && S_ISSOCK(status.st_mode) ? status.st_ino : 0;
}

quint16 boundPort(int Fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(Fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return 0;
  if (address.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
  return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

// What the listener keeps of one request between the calls of its handler.
struct TRequestState {
  TRequestState(TVelMemoryBudget& Budget, const QByteArray& Address)
      : ClientAddress(Address), Charge(&Budget, Address) {}

  TVelHttpRequest Request;
  bool Started = false;
  // The client's account in the budget (VelMemoryAccount).
  QByteArray ClientAddress;
  // What the body holds of the memory budget; given back with the state.
  TVelMemoryCharge Charge;
  // The answer of a refused request (413, 503): nothing more of its body is
  // kept.
  std::optional<TVelHttpResponse> Refusal;
  // The room the body takes when its first piece arrives: its declared
  // length, else the largest body taken.
  qint64 BodyRoom = VelHttpMaxBody;
};

// How often the watch looks at the connections, for a time of Timeout: a
// tenth of it, from a tenth of a second to a second.
std::chrono::milliseconds watchStep(std::chrono::seconds Timeout) {
  return std::clamp<std::chrono::milliseconds>(Timeout / 10, std::chrono::milliseconds(100),
                                               std::chrono::milliseconds(1000));
}

// The watch's step for both times of Limits (those of 0 or less are off).
std::chrono::milliseconds watchStep(const TVelHttpLimits& Limits) {
  std::chrono::milliseconds step(1000);
  for (const std::chrono::seconds timeout : {Limits.HeadTimeout, Limits.BodyTimeout})
    if (timeout.count() > 0)
      step = std::min(step, watchStep(timeout));
  return step;
}

// The most connections a listener holds at once, for a total of Wanted
// (VelHttpConnectionsFor), under the process's descriptor limit. The soft
// limit is raised first, towards the hard one, to what Wanted needs at
// most; it is never lowered.
unsigned connectionTotal(unsigned Wanted) {
  rlimit limits{};
  if (::getrlimit(RLIMIT_NOFILE, &limits) != 0)
    return std::max(Wanted, 1u);
  const rlim_t needed = Wanted == 0 ? limits.rlim_max
                                    : rlim_t(Wanted) * VelHttpDescriptorsPerConnection +
                                          VelHttpClosingFor(Wanted) + VelHttpReservedDescriptors;
  if (limits.rlim_cur < needed) {
    rlimit raised = limits;
    raised.rlim_cur = std::min(needed, limits.rlim_max);
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
      limits = raised;
  }
  const quint64 descriptors = limits.rlim_cur == RLIM_INFINITY
                                  ? std::numeric_limits<quint64>::max()
                                  : static_cast<quint64>(limits.rlim_cur);
  return VelHttpConnectionsFor(Wanted, descriptors);
}

// How long a connection of a listener that handed its socket over may stay
// silent once its request is answered, for the listener to serve a request
// it has read already behind it (awaitHead).
constexpr unsigned HandedOverIdleSeconds = 1;

// How long a listener that handed its socket over must have had no
// connection before it is stopped: a connection it accepted just before the
// hand-over is announced a moment after it.
constexpr std::chrono::milliseconds HandOverSettle{200};

QByteArray tooLargeText() {
  return QStringLiteral("Corpo do pedido acima do limite de %1 bytes")
      .arg(VelHttpMaxBody)
      .toUtf8();
}

} // namespace

// The connections of a total for each one that may be closing beside them.
constexpr quint64 ConnectionsPerClosing = VelHttpMaxConnections / VelHttpClosingConnections;

// The rest of the program keeps one descriptor of every this many of the
// limit for itself (VelHttpReservedDescriptors).
constexpr quint64 DescriptorsPerReserved = 32;

unsigned VelHttpClosingFor(unsigned Total) {
  return static_cast<unsigned>((quint64(Total) + ConnectionsPerClosing - 1) / ConnectionsPerClosing);
}

unsigned VelHttpConnectionsFor(unsigned Wanted, quint64 Descriptors) {
  const quint64 kept = std::clamp<quint64>(Descriptors / DescriptorsPerReserved,
                                           VelHttpRestingDescriptors, VelHttpReservedDescriptors);
  // No total an unsigned holds needs more room than this; the product
  // below then never overflows.
  const quint64 room = std::min<quint64>(Descriptors > kept ? Descriptors - kept : 0,
                                         quint64(std::numeric_limits<unsigned>::max()) *
                                             (VelHttpDescriptorsPerConnection + 1));
  // Each connection takes its own descriptors and a share of one closing:
  // the most n with n x 12 + ceil(n / 16) <= room is room x 16 / 193.
  const quint64 fits = room * ConnectionsPerClosing /
                       (VelHttpDescriptorsPerConnection * ConnectionsPerClosing + 1);
  const quint64 most = Wanted == 0 ? std::numeric_limits<unsigned>::max() : Wanted;
  return static_cast<unsigned>(std::max<quint64>(std::min(fits, most), 1));
}

unsigned VelHttpShareFor(unsigned Share, unsigned Wanted, unsigned Total) {
  if (Share == 0 || Wanted == 0 || Total >= Wanted)
    return Share;
  const quint64 least = std::min<quint64>({Share, VelHttpLeastShare, std::max(Total, 1u)});
  return static_cast<unsigned>(std::max<quint64>(quint64(Share) * Total / Wanted, least));
}

QString TVelHttpRequest::Field(const QString& Name) const {
  for (const TField& field : Fields)
    if (field.Name.compare(Name, Qt::CaseInsensitive) == 0)
      return field.Value;
  return {};
}

bool TVelHttpRequest::IsFormEncoded() const {
  const qsizetype semicolon = ContentType.indexOf(';');
  const QByteArray type = (semicolon < 0 ? ContentType : ContentType.left(semicolon)).trimmed();
  return type.compare(FormContentType, Qt::CaseInsensitive) == 0;
}

QByteArrayView TVelHttpRequest::Query() const {
  const qsizetype question = Uri.indexOf('?');
  return question < 0 ? QByteArrayView() : QByteArrayView(Uri).sliced(question + 1);
}

void VelDecodeFormFields(QByteArrayView Text, QList<TVelHttpRequest::TField>& Fields) {
  Fields.reserve(Fields.size() + VelFormFieldCount(Text));
  forEachFormPiece(Text, [&Fields](QByteArrayView Piece) {
    const qsizetype equals = Piece.indexOf('=');
    const QByteArrayView name = equals < 0 ? Piece : Piece.first(equals);
    const QByteArrayView value = equals < 0 ? QByteArrayView() : Piece.sliced(equals + 1);
    Fields.append(
        {QString::fromUtf8(percentDecode(name)), QString::fromUtf8(percentDecode(value))});
  });
}

qsizetype VelFormFieldCount(QByteArrayView Text) {
  qsizetype count = 0;
  forEachFormPiece(Text, [&count](QByteArrayView) { ++count; });
  return count;
}

qint64 VelFormFieldsCost(QByteArrayView Text) {
  return VelFormFieldCount(Text) * VelHttpFieldCost + 2 * static_cast<qint64>(Text.size());
}

TVelMemoryBudget::TResult VelDecodeRequestFields(TVelHttpRequest& Request,
                                                 TVelMemoryCharge& Charge) {
  const QByteArrayView form =
      Request.IsFormEncoded() ? QByteArrayView(Request.Body) : QByteArrayView();
  const QByteArrayView query = Request.Query();
  const TVelMemoryBudget::TResult charged =
      Charge.Add(VelFormFieldsCost(form) + VelFormFieldsCost(query));
  if (charged != TVelMemoryBudget::TResult::Taken)
    return charged;
  // Room for the body's and the query's fields at once.
  Request.Fields.reserve(Request.Fields.size() + VelFormFieldCount(form) +
                         VelFormFieldCount(query));
  VelDecodeFormFields(form, Request.Fields);
  VelDecodeFormFields(query, Request.Fields);
  return charged;
}

// ---------------------------------------------------------------------------

struct TVelHttpServer::TPrivate {
  TPrivate(TVelHttpServer* AOwner, quint16 APort, const TVelHttpLimits& ALimits)
      : Owner(AOwner), Port(APort), Limits(ALimits),
        IdleSeconds(static_cast<unsigned>(
            std::max<std::chrono::seconds::rep>(ALimits.IdleTimeout.count(), 0))),
        ConnectionTotal(connectionTotal(ALimits.Connections)),
        ConnectionShare(VelHttpShareFor(ALimits.ConnectionsPerAddress, ALimits.Connections,
                                        ConnectionTotal)),
        LibraryConnectionLimit(static_cast<unsigned>(
            std::min<quint64>(quint64(ConnectionTotal) + VelHttpClosingFor(ConnectionTotal),
                              std::numeric_limits<unsigned>::max()))),
        Budget(ALimits.MemoryTotal, ALimits.MemoryPerAddress) {}

  // One running libmicrohttpd listener and what its callbacks reach; it
  // lives until the listener has been stopped.
  struct TDaemon {
    explicit TDaemon(TPrivate* AOwner) : Owner(AOwner) {}
    TPrivate* Owner;
    MHD_Daemon* Handle = nullptr;
    // The listener's own descriptor of the listening socket. A listener
    // stopped while it serves closes it itself; one that handed the port
    // over leaves it to whoever stops it.
    int ListenFd = -1;
    std::mutex Lock;
    std::condition_variable Changed;
    // Connections open now.
    int Open = 0;
    // Stop at once, closing what is still open (the whole server stops).
    bool StopNow = false;
    std::atomic<bool> Stopped{false};
    // The listener handed the port over: each of its connections ends once
    // its request in progress is answered. Set under ConnectionsLock.
    std::atomic<bool> HandedOver{false};
  };

  // A listener that handed the port over, and the thread that stops it
  // once its connections have ended. The thread is not joinable while none
  // could be had for it: the listener then stays, its threads running after
  // its connections have ended, until the next restart starts a thread for
  // it, or the server's stop stops it itself, on the thread that runs the
  // stop (TShutdown::Run).
  struct TStopper {
    std::unique_ptr<TDaemon> Daemon;
    std::thread Thread;
  };

  // What the server's stop closes and waits for; shared with the thread
  // that waits for it, so that nothing is freed while the listeners still
  // run, however the wait ends.
  struct TShutdown {
    std::unique_ptr<TDaemon> Daemon;
    std::vector<TStopper> Stoppers;
    std::mutex Lock;
    std::condition_variable Ended;
    bool Done = false;
    void Run();
  };

  // One open connection of any of the listeners, as the head watch and the
  // count by account see it. It lives from the connection's opened
  // notification to its closed one, and so does its socket.
  struct TConnection {
    MHD_socket Fd;
    // The listener that took it.
    const TDaemon* Daemon = nullptr;
    // The client's account (VelMemoryAccount).
    QByteArray Account;
    // No request head has come whole since the connection opened or its
    // last request ended.
    bool AwaitingHead = true;
    // When the wait for the head began: the connection opened, or its last
    // request ended.
    std::chrono::steady_clock::time_point AwaitingSince;
    // The bytes the listener had read when the wait for the head began: the
    // head's first byte is the first one past them.
    qint64 ReceivedBefore = 0;
    // When the head watch first saw a byte of the head.
    std::optional<std::chrono::steady_clock::time_point> HeadStarted;
    // When the body of the request whose head came must be whole; none
    // while no body is awaited.
    std::optional<std::chrono::steady_clock::time_point> BodyDue;
    // The request's head has come and its body has not come whole yet.
    bool BodyArriving = false;
    // Shut down by the watch or to make room; its thread is closing it, and
    // it no longer counts.
    bool Cut = false;
  };

  std::unique_ptr<TDaemon> startDaemon();
  void handOver();
  void endKeptAlive(TDaemon& Daemon);
  static void startStopper(TStopper& Stopper);
  void tendStoppers();
  void quiesce(TShutdown& Shutdown);
  static void waitForIdleAndStop(TDaemon& Daemon);

  static MHD_Result acceptPolicy(void* Cls, const sockaddr* Address, socklen_t AddressLength);
  bool admit(const QByteArray& Account);
  static bool awaitsUnbegunHead(const TConnection& Connection);
  TConnection* idleToClose(unsigned NewcomerHolds);
  void cut(TConnection* Connection);
  static TConnection* connectionOf(MHD_Connection* Connection);
  void connectionOpened(const TDaemon& Daemon, MHD_Connection* Connection, void** SocketContext);
  void connectionClosed(TConnection* Connection);
  void headArrived(MHD_Connection* Connection);
  bool bodyArrived(MHD_Connection* Connection);
  void answeredEarly(MHD_Connection* Connection);
  void awaitHead(const TDaemon& Daemon, MHD_Connection* Connection);
  bool startHeadWatch();
  void stopHeadWatch();
  void watchHeads();

  static void* uriLog(void* Cls, const char* Uri, MHD_Connection* Connection);
  static void requestCompleted(void* Cls, MHD_Connection* Connection, void** ConCls,
                               MHD_RequestTerminationCode Code);
  static void connectionNotify(void* Cls, MHD_Connection* Connection, void** SocketContext,
                               MHD_ConnectionNotificationCode Code);
  static MHD_Result accessHandler(void* Cls, MHD_Connection* Connection, const char* Url,
                                  const char* Method, const char* Version,
                                  const char* UploadData, size_t* UploadDataSize, void** ConCls);

  static TRequestState* newRequestState(void* Cls, MHD_Connection* Connection);
  MHD_Result access(const TDaemon& Daemon, MHD_Connection* Connection, TRequestState& State,
                    const char* Method, const char* UploadData, size_t* UploadDataSize);
  void refuseTooLarge(TRequestState& State, qint64 DeclaredLength);
  void refuseOverBudget(TRequestState& State, TVelMemoryBudget::TResult Result);
  static MHD_Result answer(const TDaemon& Daemon, MHD_Connection* Connection,
                           const TVelHttpResponse& Answer);
  bool serve(TRequestState& State, TVelHttpResponse& Response);
  // Tells Text unless it is the status told last.
  void reportStatus(const QString& Text);

  TVelHttpServer* Owner;
  quint16 Port;
  const TVelHttpLimits Limits;
  const unsigned IdleSeconds;
  // The most connections open at once, of every listener a restart leaves.
  const unsigned ConnectionTotal;
  // How many of them one account may hold (0: no limit).
  const unsigned ConnectionShare;
  // The library's own limit for each listener: the total and the
  // connections that may be closing beside it, so that it never refuses
  // first.
  const unsigned LibraryConnectionLimit;
  // Shared by every listener a restart leaves, like the connections' count.
  TVelMemoryBudget Budget;
  mutable std::mutex Lock;
  // The status told last.
  QString Status = QStringLiteral("Parado");
  std::unique_ptr<TDaemon> Daemon;
  // The listening socket, from Listen to Stop; each listener serves it
  // through a descriptor of its own, so that a restart starts the new one
  // while the old one still serves.
  int ListenFd = -1;
  // The inode of the listening socket, which tells it from another socket
  // given the same number.
  ino_t ListenInode = 0;
  bool IPv6 = false;
  std::vector<TStopper> Stoppers;
  // Encerrar was called: no listener starts again.
  bool Closing = false;
  // Set when Stop gave up waiting: the handlers still run, so nothing the
  // callbacks reach may be freed.
  bool Abandoned = false;
  // The listeners a stop left running when no thread could be had to wait
  // for them; kept, like the rest, for as long as the process lives.
  std::shared_ptr<TShutdown> LeftRunning;

  // The open connections of every listener, the number of those not cut in
  // all and by account, and the head watch's thread; ConnectionsLock guards
  // them all.
  std::mutex ConnectionsLock;
  std::set<TConnection*> Connections;
  unsigned Counted = 0;
  std::map<QByteArray, unsigned> ByAccount;
  std::condition_variable HeadWatchChanged;
  bool HeadWatchEnds = false;
  std::thread HeadWatch;
};

std::unique_ptr<TVelHttpServer::TPrivate::TDaemon> TVelHttpServer::TPrivate::startDaemon() {
  const int fd = ::fcntl(ListenFd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0)
    return nullptr;
  std::unique_ptr<TDaemon> daemon(new (std::nothrow) TDaemon(this));
  if (!daemon) {
    ::close(fd);
    return nullptr;
  }
  daemon->ListenFd = fd;
  const unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD |
                         MHD_USE_POLL | MHD_USE_ITC | (IPv6 ? MHD_USE_IPv6 : 0);
  daemon->Handle = MHD_start_daemon(flags, 0, &acceptPolicy, daemon.get(), &accessHandler,
                                    daemon.get(),
                                    MHD_OPTION_LISTEN_SOCKET, fd,
                                    MHD_OPTION_CONNECTION_TIMEOUT, IdleSeconds,
                                    MHD_OPTION_CONNECTION_LIMIT, LibraryConnectionLimit,
                                    MHD_OPTION_URI_LOG_CALLBACK, &uriLog, daemon.get(),
                                    MHD_OPTION_NOTIFY_COMPLETED, &requestCompleted, daemon.get(),
                                    MHD_OPTION_NOTIFY_CONNECTION, &connectionNotify, daemon.get(),
                                    MHD_OPTION_END);
  if (!daemon->Handle) {
    // A listener whose thread could not start has closed the descriptor it
    // was given; on its other failures the descriptor is still ours. Its
    // number may be another socket's already: only a descriptor of the
    // listening socket is closed.
    if (socketInode(fd) == ListenInode)
      ::close(fd);
    return nullptr;
  }
  return daemon;
}

// Starts a new listener beside the one serving and hands it the port: the
// old one stops taking connections only once the new one runs, and then
// stops on a thread of its own when its connections have ended. Raises,
// with the old listener serving as before, when the new one cannot start.
// Lock is held.
void TVelHttpServer::TPrivate::handOver() {
  // Room for the old listener among those stopping, made before anything
  // changes hands.
  Stoppers.reserve(Stoppers.size() + 1);
  std::unique_ptr<TDaemon> fresh = startDaemon();
  if (!fresh)
    throw Exception(
        QStringLiteral("Não foi possível iniciar o servidor HTTP na porta %1").arg(Port));
  // Both listeners take connections until the old one has seen this.
  MHD_quiesce_daemon(Daemon->Handle);
  endKeptAlive(*Daemon);
  Stoppers.push_back({std::move(Daemon), std::thread()});
  Daemon = std::move(fresh);
  startStopper(Stoppers.back());
}

// Daemon has handed the port over: from now on each of its connections ends
// once its request in progress is answered (answer, awaitHead), so that the
// listener lives only as long as its requests; those awaiting a request
// with no byte of it received are shut down now, and their threads close
// them. A connection whose request head has begun is served.
void TVelHttpServer::TPrivate::endKeptAlive(TDaemon& Daemon) {
  std::lock_guard<std::mutex> guard(ConnectionsLock);
  Daemon.HandedOver = true;
  for (TConnection* connection : Connections)
    if (connection->Daemon == &Daemon && awaitsUnbegunHead(*connection) &&
        bytesReceived(connection->Fd) == connection->ReceivedBefore)
      cut(connection);
}

void TVelHttpServer::TPrivate::waitForIdleAndStop(TDaemon& Daemon) {
  {
    std::unique_lock<std::mutex> guard(Daemon.Lock);
    for (;;) {
      Daemon.Changed.wait(guard, [&] { return Daemon.Open == 0 || Daemon.StopNow; });
      if (Daemon.StopNow)
        break;
      if (!Daemon.Changed.wait_for(guard, HandOverSettle,
                                   [&] { return Daemon.Open > 0 || Daemon.StopNow; }))
        break;
    }
  }
  // Closes what is still open only when the whole server stops; otherwise
  // nothing is open and this merely ends the listener's thread. The library
  // leaves the descriptor of the listening socket of a listener that handed
  // it over open: it is closed here.
  MHD_stop_daemon(Daemon.Handle);
  ::close(Daemon.ListenFd);
  Daemon.Stopped = true;
}

// Starts the thread that stops Stopper's listener, unless it has one. When
// none can be had, the listener is left as it is, holding its connections.
void TVelHttpServer::TPrivate::startStopper(TStopper& Stopper) {
  if (Stopper.Thread.joinable())
    return;
  TDaemon* daemon = Stopper.Daemon.get();
  try {
    Stopper.Thread = std::thread([daemon] { waitForIdleAndStop(*daemon); });
  } catch (const std::exception&) {
    // Out of threads or memory: the next restart tries again.
  }
}

// Joins the threads of the listeners that have stopped and forgets them;
// starts those that could not be had before. Lock is held.
void TVelHttpServer::TPrivate::tendStoppers() {
  for (auto it = Stoppers.begin(); it != Stoppers.end();) {
    if (it->Daemon->Stopped) {
      it->Thread.join();
      it = Stoppers.erase(it);
    } else {
      startStopper(*it);
      ++it;
    }
  }
}

void TVelHttpServer::TPrivate::TShutdown::Run() {
  if (Daemon)
    MHD_stop_daemon(Daemon->Handle);
  for (TStopper& stopper : Stoppers) {
    if (stopper.Thread.joinable())
      stopper.Thread.join();
    else
      waitForIdleAndStop(*stopper.Daemon);
  }
  std::lock_guard<std::mutex> guard(Lock);
  Done = true;
  Ended.notify_all();
}

// What a stop that has no thread to wait with does on its own: the listener
// serving takes no more connections and the listening socket is shut down,
// so that the port refuses them; every connection of every listener is shut
// down, as the library's stop does, and ends once its handler has returned.
// The listeners' own threads are left running.
void TVelHttpServer::TPrivate::quiesce(TShutdown& Shutdown) {
  if (Shutdown.Daemon) {
    MHD_quiesce_daemon(Shutdown.Daemon->Handle);
    ::shutdown(Shutdown.Daemon->ListenFd, SHUT_RDWR);
  }
  std::lock_guard<std::mutex> guard(ConnectionsLock);
  for (TConnection* connection : Connections)
    if (!connection->Cut)
      cut(connection);
}

// Takes a connection or closes it as it is taken (TVelHttpServer's
// constructor tells which). The count is the server's, not the listener's:
// the listeners left by a restart still hold their connections.
MHD_Result TVelHttpServer::TPrivate::acceptPolicy(void* Cls, const sockaddr* Address,
                                                  socklen_t) {
  TPrivate* self = static_cast<TDaemon*>(Cls)->Owner;
  // No exception may cross the listener's C frames: a connection whose
  // account cannot be told for want of memory is closed as it is taken.
  try {
    return self->admit(VelMemoryAccount(addressBytes(Address))) ? MHD_YES : MHD_NO;
  } catch (const std::exception&) {
    return MHD_NO;
  }
}

// Whether a new connection from Account may be taken, having closed an idle
// one to make room when the total is full.
bool TVelHttpServer::TPrivate::admit(const QByteArray& Account) {
  std::lock_guard<std::mutex> guard(ConnectionsLock);
  const auto found = ByAccount.find(Account);
  const unsigned holds = found == ByAccount.end() ? 0 : found->second;
  const unsigned share = ConnectionShare;
  if (share != 0 && holds >= share)
    return false;
  if (Counted < ConnectionTotal)
    return true;
  TConnection* idle = idleToClose(holds);
  if (!idle)
    return false;
  cut(idle);
  return true;
}

// Whether Connection awaits its next request head with no byte of it seen by
// the head watch; whether a byte came since the wait began is asked of the
// kernel apart (bytesReceived against ReceivedBefore). ConnectionsLock is
// held.
bool TVelHttpServer::TPrivate::awaitsUnbegunHead(const TConnection& Connection) {
  return !Connection.Cut && Connection.AwaitingHead && !Connection.HeadStarted;
}

// The connection to close for a newcomer whose account holds NewcomerHolds:
// of the connections awaiting their request head with no byte of it
// received, those of the accounts holding the most connections (idle or
// not) among them, provided that is at least two more than the newcomer;
// of those, the one that has waited longest. An account whose connections
// are all busy is passed over for the next largest. None when no account
// qualifies. ConnectionsLock is held.
TVelHttpServer::TPrivate::TConnection*
TVelHttpServer::TPrivate::idleToClose(unsigned NewcomerHolds) {
  TConnection* chosen = nullptr;
  unsigned chosenHolds = NewcomerHolds + 1;
  for (TConnection* connection : Connections) {
    if (!awaitsUnbegunHead(*connection))
      continue;
    const auto account = ByAccount.find(connection->Account);
    const unsigned holds = account == ByAccount.end() ? 0 : account->second;
    const bool better =
        holds > chosenHolds ||
        (chosen && holds == chosenHolds && connection->AwaitingSince < chosen->AwaitingSince);
    // Asked of the kernel only for a connection that would be chosen.
    if (better && bytesReceived(connection->Fd) == connection->ReceivedBefore) {
      chosen = connection;
      chosenHolds = holds;
    }
  }
  return chosen;
}

// Shuts Connection's socket down and counts it off; its thread sees the end
// and closes it. ConnectionsLock is held.
void TVelHttpServer::TPrivate::cut(TConnection* Connection) {
  ::shutdown(Connection->Fd, SHUT_RDWR);
  Connection->Cut = true;
  --Counted;
  const auto found = ByAccount.find(Connection->Account);
  if (--found->second == 0)
    ByAccount.erase(found);
}

TVelHttpServer::TPrivate::TConnection*
TVelHttpServer::TPrivate::connectionOf(MHD_Connection* Connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(Connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info ? static_cast<TConnection*>(info->socket_context) : nullptr;
}

void TVelHttpServer::TPrivate::connectionOpened(const TDaemon& Daemon, MHD_Connection* Connection,
                                                void** SocketContext) {
  const MHD_ConnectionInfo* socket =
      MHD_get_connection_info(Connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  const MHD_ConnectionInfo* client =
      MHD_get_connection_info(Connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!socket)
    return;
  // Without memory for its record the connection is served unwatched and
  // uncounted; no exception may cross the listener's C frames.
  std::unique_ptr<TConnection> connection(new (std::nothrow) TConnection);
  if (!connection)
    return;
  try {
    connection->Fd = socket->connect_fd;
    connection->Daemon = &Daemon;
    connection->Account = VelMemoryAccount(addressBytes(client ? client->client_addr : nullptr));
    connection->AwaitingSince = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> guard(ConnectionsLock);
    const auto listed = Connections.insert(connection.get()).first;
    try {
      ++ByAccount[connection->Account];
    } catch (const std::exception&) {
      Connections.erase(listed);
      throw;
    }
    ++Counted;
  } catch (const std::exception&) {
    return;
  }
  *SocketContext = connection.release();
}

void TVelHttpServer::TPrivate::connectionClosed(TConnection* Connection) {
  if (!Connection)
    return;
  {
    std::lock_guard<std::mutex> guard(ConnectionsLock);
    Connections.erase(Connection);
    if (!Connection->Cut) {
      --Counted;
      const auto found = ByAccount.find(Connection->Account);
      if (--found->second == 0)
        ByAccount.erase(found);
    }
  }
  delete Connection;
}

void TVelHttpServer::TPrivate::headArrived(MHD_Connection* Connection) {
  TConnection* connection = connectionOf(Connection);
  if (!connection)
    return;
  std::lock_guard<std::mutex> guard(ConnectionsLock);
  connection->AwaitingHead = false;
  connection->BodyArriving = true;
  if (Limits.BodyTimeout.count() > 0)
    connection->BodyDue = std::chrono::steady_clock::now() + Limits.BodyTimeout;
}

// The request is answered at its head, its body left unread: no other
// answer may be written beside the listener's (AnswerUnfinishedBodies).
void TVelHttpServer::TPrivate::answeredEarly(MHD_Connection* Connection) {
  TConnection* connection = connectionOf(Connection);
  if (!connection)
    return;
  std::lock_guard<std::mutex> guard(ConnectionsLock);
  connection->BodyArriving = false;
}

// The request is whole: its body's time stops. False when the watch has
// cut the connection already; the request must then not be served.
bool TVelHttpServer::TPrivate::bodyArrived(MHD_Connection* Connection) {
  TConnection* connection = connectionOf(Connection);
  if (!connection)
    return true;
  std::lock_guard<std::mutex> guard(ConnectionsLock);
  connection->BodyDue.reset();
  connection->BodyArriving = false;
  return !connection->Cut;
}

// The request has been answered (or given up): the next head on a
// kept-alive connection starts with the first byte received that the
// listener has not read (it reads nothing while it ends a request, so the
// bytes waiting in the kernel now are the next head's).
//
// On a listener that handed the port over the connection is to end. An
// answer that said "Connection: close" ends it once sent: a request the
// client sent behind it is not served (the close tells the client to send
// it again). An answer begun before the hand-over said nothing of a close,
// and the listener may hold, read already, a request the client sent right
// behind it, which the kernel no longer shows: the connection is given a
// short idle time instead of being shut down, so that the listener serves
// what it holds (its answer then says the close) and otherwise ends the
// connection within that time. A request whose first bytes wait in the
// kernel keeps the usual times.
void TVelHttpServer::TPrivate::awaitHead(const TDaemon& Daemon, MHD_Connection* Connection) {
  TConnection* connection = connectionOf(Connection);
  if (!connection)
    return;
  const qint64 received = bytesReceived(connection->Fd);
  int waiting = 0;
  const bool waitingKnown = ::ioctl(connection->Fd, FIONREAD, &waiting) == 0;
  bool ending;
  {
    std::lock_guard<std::mutex> guard(ConnectionsLock);
    ending = Daemon.HandedOver && waitingKnown && waiting == 0;
    connection->AwaitingHead = true;
    connection->AwaitingSince = std::chrono::steady_clock::now();
    connection->ReceivedBefore = std::max<qint64>(received - waiting, 0);
    connection->HeadStarted.reset();
    connection->BodyDue.reset();
    connection->BodyArriving = false;
  }
  // A hand-over from now on finds the connection awaiting its request, and
  // shuts it down itself unless a byte of it has come (endKeptAlive).
  if (ending)
    MHD_set_connection_option(Connection, MHD_CONNECTION_OPTION_TIMEOUT, HandedOverIdleSeconds);
}

// Starts the watch unless it runs (or has nothing to watch); false when no
// thread can be had for it.
bool TVelHttpServer::TPrivate::startHeadWatch() {
  if (Limits.HeadTimeout.count() <= 0 && Limits.BodyTimeout.count() <= 0)
    return true;
  std::lock_guard<std::mutex> guard(ConnectionsLock);
  if (HeadWatch.joinable())
    return true;
  HeadWatchEnds = false;
  try {
    HeadWatch = std::thread([this] { watchHeads(); });
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void TVelHttpServer::TPrivate::stopHeadWatch() {
  std::thread watch;
  {
    std::lock_guard<std::mutex> guard(ConnectionsLock);
    HeadWatchEnds = true;
    HeadWatchChanged.notify_all();
    watch = std::move(HeadWatch);
  }
  if (watch.joinable())
    watch.join();
}

// Notes when the head of each waiting connection begins (the first step
// that finds more bytes received than when the wait began) and shuts down
// the socket of one whose head has taken longer than the head time since,
// or whose body is not whole when it is due: the connection's own thread
// then sees its end and closes it.
void TVelHttpServer::TPrivate::watchHeads() {
  const std::chrono::milliseconds step = watchStep(Limits);
  const bool headsWatched = Limits.HeadTimeout.count() > 0;
  std::unique_lock<std::mutex> guard(ConnectionsLock);
  while (!HeadWatchChanged.wait_for(guard, step, [this] { return HeadWatchEnds; })) {
    const auto now = std::chrono::steady_clock::now();
    int bodiesCut = 0;
    for (TConnection* connection : Connections) {
      if (connection->Cut)
        continue;
      if (connection->BodyDue && now >= *connection->BodyDue) {
        cut(connection);
        ++bodiesCut;
        continue;
      }
      if (!connection->AwaitingHead || !headsWatched)
        continue;
      if (!connection->HeadStarted) {
        // A kernel that does not count the bytes leaves the wait's own
        // start as the head's.
        const qint64 received = bytesReceived(connection->Fd);
        if (received < 0 || received > connection->ReceivedBefore)
          connection->HeadStarted = now;
      } else if (now - *connection->HeadStarted >= Limits.HeadTimeout) {
        cut(connection);
      }
    }
    if (bodiesCut > 0 && Owner->OnBodyTimeout) {
      // Told without the lock: the handler may take as long as it likes,
      // and the connections go on meanwhile.
      guard.unlock();
      for (int i = 0; i < bodiesCut; ++i) {
        try {
          Owner->OnBodyTimeout(Limits.BodyTimeout);
        } catch (...) {
          // The cut stands whether or not it could be told.
        }
      }
      guard.lock();
    }
  }
}

TRequestState* TVelHttpServer::TPrivate::newRequestState(void* Cls, MHD_Connection* Connection) {
  const MHD_ConnectionInfo* client =
      MHD_get_connection_info(Connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  return new TRequestState(static_cast<TDaemon*>(Cls)->Owner->Budget,
                           VelMemoryAccount(addressBytes(client ? client->client_addr : nullptr)));
}

// Makes the request's state as its request line arrives; none when there
// is no memory for it, and the request is then refused (accessHandler).
void* TVelHttpServer::TPrivate::uriLog(void* Cls, const char* Uri, MHD_Connection* Connection) {
  try {
    std::unique_ptr<TRequestState> state(newRequestState(Cls, Connection));
    state->Request.Uri = Uri;
    return state.release();
  } catch (const std::exception&) {
    return nullptr;
  }
}

void TVelHttpServer::TPrivate::requestCompleted(void* Cls, MHD_Connection* Connection,
                                                void** ConCls, MHD_RequestTerminationCode) {
  delete static_cast<TRequestState*>(*ConCls);
  *ConCls = nullptr;
  const auto* daemon = static_cast<TDaemon*>(Cls);
  daemon->Owner->awaitHead(*daemon, Connection);
}

void TVelHttpServer::TPrivate::connectionNotify(void* Cls, MHD_Connection* Connection,
                                                void** SocketContext,
                                                MHD_ConnectionNotificationCode Code) {
  auto* daemon = static_cast<TDaemon*>(Cls);
  const bool opened = Code == MHD_CONNECTION_NOTIFY_STARTED;
  if (opened) {
    daemon->Owner->connectionOpened(*daemon, Connection, SocketContext);
    std::lock_guard<std::mutex> guard(daemon->Lock);
    ++daemon->Open;
  } else {
    // The address's share is free again before anyone hears of the close.
    daemon->Owner->connectionClosed(static_cast<TConnection*>(*SocketContext));
    *SocketContext = nullptr;
  }
  const TVelHttpServer* owner = daemon->Owner->Owner;
  const TConnectionHandler& handler = opened ? owner->OnConnect : owner->OnDisconnect;
  if (handler) {
    try {
      handler();
    } catch (...) {
      // The connection events have nobody to report to; the listener goes on.
    }
  }
  if (!opened) {
    std::lock_guard<std::mutex> guard(daemon->Lock);
    --daemon->Open;
    daemon->Changed.notify_all();
  }
}

MHD_Result TVelHttpServer::TPrivate::answer(const TDaemon& Daemon, MHD_Connection* Connection,
                                            const TVelHttpResponse& Answer) {
  MHD_Response* response = MHD_create_response_from_buffer(
      static_cast<size_t>(Answer.Body.size()), const_cast<char*>(Answer.Body.constData()),
      MHD_RESPMEM_MUST_COPY);
  if (!response)
    return MHD_NO;
  // A listener that handed the port over tells the client it closes the
  // connection after this answer, and the library closes it once sent; a
  // header that cannot be added for want of memory leaves the close to the
  // short idle time that follows the request (awaitHead).
  if (Daemon.HandedOver)
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  const MHD_Result result = MHD_queue_response(Connection, Answer.Status, response);
  MHD_destroy_response(response);
  return result;
}

namespace {

// Keeps the answer of a refused request and drops its body; Note tells the
// owner's handler, whose errors change nothing.
template <typename TNote>
void refuse(TRequestState& State, TVelHttpResponse Answer, const TNote& Note) {
  State.Refusal = std::move(Answer);
  State.Request.Body = QByteArray();
  State.Charge.Clear();
  try {
    Note();
  } catch (...) {
    // The refusal stands whether or not it could be noted.
  }
}

} // namespace

void TVelHttpServer::TPrivate::refuseTooLarge(TRequestState& State, qint64 DeclaredLength) {
  refuse(State, {MHD_HTTP_CONTENT_TOO_LARGE, tooLargeText()}, [&] {
    if (Owner->OnBodyTooLarge)
      Owner->OnBodyTooLarge(DeclaredLength);
  });
}

void TVelHttpServer::TPrivate::refuseOverBudget(TRequestState& State,
                                                TVelMemoryBudget::TResult Result) {
  const QString reason = Budget.RefusalText(Result);
  const QByteArray text = (QString::fromUtf16(VelRecusaPedido) + reason).toUtf8();
  refuse(State, {MHD_HTTP_SERVICE_UNAVAILABLE, text}, [&] {
    if (Owner->OnOverBudget)
      Owner->OnOverBudget(reason);
  });
}

MHD_Result TVelHttpServer::TPrivate::accessHandler(void* Cls, MHD_Connection* Connection,
                                                   const char*, const char* Method, const char*,
                                                   const char* UploadData,
                                                   size_t* UploadDataSize, void** ConCls) {
  auto* state = static_cast<TRequestState*>(*ConCls);
  // A request whose state could not be made, or whose work runs out of
  // memory outside its handler, closes its connection: no exception may
  // cross the listener's C frames, and the rest of the listener goes on.
  if (!state)
    return MHD_NO;
  try {
    const auto* daemon = static_cast<TDaemon*>(Cls);
    return daemon->Owner->access(*daemon, Connection, *state, Method, UploadData,
                                 UploadDataSize);
  } catch (const std::exception&) {
    return MHD_NO;
  }
}

// One call of the listener for a request (accessHandler): its head, a
// piece of its body, or its end.
MHD_Result TVelHttpServer::TPrivate::access(const TDaemon& Daemon, MHD_Connection* Connection,
                                            TRequestState& State, const char* Method,
                                            const char* UploadData, size_t* UploadDataSize) {
  if (!State.Started) {
    State.Started = true;
    headArrived(Connection);
    State.Request.Method = Method;
    State.Request.ContentType =
        MHD_lookup_connection_value(Connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE);
    // A declared length over the limit is refused before any of the body is
    // read; the listener has already refused a length that is no number.
    if (const char* length = MHD_lookup_connection_value(Connection, MHD_HEADER_KIND,
                                                         MHD_HTTP_HEADER_CONTENT_LENGTH)) {
      bool number = false;
      const qint64 declared = QByteArray(length).trimmed().toLongLong(&number);
      // Answered at once: the listener then closes the connection without
      // reading the body.
      if (!number || declared > VelHttpMaxBody) {
        refuseTooLarge(State, number ? declared : -1);
        answeredEarly(Connection);
        return answer(Daemon, Connection, *State.Refusal);
      }
      // So is one that does not fit in what the budget has free now; the
      // body is still charged as it comes, since others take their share
      // meanwhile.
      const TVelMemoryBudget::TResult fits = State.Charge.Fits(declared);
      if (fits != TVelMemoryBudget::TResult::Taken) {
        refuseOverBudget(State, fits);
        answeredEarly(Connection);
        return answer(Daemon, Connection, *State.Refusal);
      }
      State.BodyRoom = declared;
    }
    return MHD_YES;
  }
  if (*UploadDataSize != 0) {
    // A body without a declared length (chunked) is counted as it comes,
    // and every body is charged to the budget as it comes; once refused the
    // rest is read and dropped, since the listener takes an answer only
    // when the body has ended.
    const auto size = static_cast<qint64>(*UploadDataSize);
    *UploadDataSize = 0;
    if (State.Refusal)
      return MHD_YES;
    if (State.Request.Body.size() + size > VelHttpMaxBody) {
      refuseTooLarge(State, -1);
      return MHD_YES;
    }
    const TVelMemoryBudget::TResult charged = State.Charge.Add(size);
    if (charged != TVelMemoryBudget::TResult::Taken) {
      refuseOverBudget(State, charged);
      return MHD_YES;
    }
    // Room for the whole body at once (for a body of unknown length, room
    // for the largest one taken): only what arrives takes memory, and the
    // body is never copied, and so never held twice, while it grows. A body
    // that does not fit ends the connection (accessHandler).
    if (State.Request.Body.capacity() == 0)
      State.Request.Body.reserve(static_cast<qsizetype>(State.BodyRoom));
    State.Request.Body.append(UploadData, static_cast<qsizetype>(size));
    return MHD_YES;
  }
  if (!bodyArrived(Connection))
    return MHD_NO;
  if (State.Refusal)
    return answer(Daemon, Connection, *State.Refusal);

  // The request is whole: no idle time counts while the handler runs (an
  // invoice request may wait for the operator); it counts anew from the
  // answer on.
  MHD_set_connection_option(Connection, MHD_CONNECTION_OPTION_TIMEOUT, 0u);
  TVelHttpResponse response;
  if (!serve(State, response))
    return answer(Daemon, Connection, *State.Refusal);
  if (IdleSeconds != 0)
    MHD_set_connection_option(Connection, MHD_CONNECTION_OPTION_TIMEOUT, IdleSeconds);
  return answer(Daemon, Connection, response);
}

void TVelHttpServer::TPrivate::reportStatus(const QString& Text) {
  {
    std::lock_guard<std::mutex> guard(Lock);
    if (Text == Status)
      return;
    Status = Text;
  }
  if (!Owner->OnStatus)
    return;
  try {
    Owner->OnStatus(Text);
  } catch (...) {
    // The status has nobody else to report to; the listener goes on.
  }
}

// Decodes the request's fields and runs the handlers; false when the
// fields do not fit in the budget or in the request's bound
// (State.Refusal then holds the answer).
bool TVelHttpServer::TPrivate::serve(TRequestState& State, TVelHttpResponse& Response) {
  TVelHttpRequest& request = State.Request;
  const bool formBody = request.IsFormEncoded() && !request.Body.isEmpty();
  // From here on, what the request takes counts against its own bound as
  // well as its client's share: its fields first, then its handlers' work.
  const TVelMemoryScope scope(Budget, State.ClientAddress,
                              request.Body.size() + request.Query().size());
  // A refusal is told while the scope lives, whose bound it names.
  const TVelMemoryBudget::TResult charged = VelDecodeRequestFields(request, State.Charge);
  if (charged != TVelMemoryBudget::TResult::Taken) {
    refuseOverBudget(State, charged);
    return false;
  }

  const QByteArray& method = request.Method;
  if (method != "GET" && method != "POST" && method != "HEAD") {
    Response.Status = MHD_HTTP_NOT_IMPLEMENTED;
    return true;
  }
  try {
    if (formBody && Owner->OnDoneWithPostStream)
      Owner->OnDoneWithPostStream(request);
    if (Owner->OnCommandGet)
      Owner->OnCommandGet(request, Response);
  } catch (const Exception& error) {
    Response.Status = MHD_HTTP_INTERNAL_SERVER_ERROR;
    Response.Body = error.Message().toUtf8();
  } catch (const std::exception& error) {
    Response.Status = MHD_HTTP_INTERNAL_SERVER_ERROR;
    Response.Body = error.what();
  }
  return true;
}

// ---------------------------------------------------------------------------

TVelHttpServer::TVelHttpServer(quint16 Port, const TVelHttpLimits& Limits)
    : d(std::make_unique<TPrivate>(this, Port, Limits)) {}

TVelHttpServer::~TVelHttpServer() {
  if (d->Abandoned) {
    // Handlers still run and reach the private part: it must outlive them.
    (void)d.release();
    return;
  }
  Stop();
}

void TVelHttpServer::Listen() {
  std::lock_guard<std::mutex> guard(d->Lock);
  if (d->ListenFd >= 0 || d->Daemon)
    return;
  int fd = bindAnyAddress(AF_INET6, d->Port);
  bool ipv6 = fd >= 0;
  // A system without IPv6 refuses the family or its wildcard address: serve
  // IPv4 alone there. Any other refusal (port in use, no permission) counts.
  if (fd < 0 && (errno == EAFNOSUPPORT || errno == EADDRNOTAVAIL || errno == EPROTONOSUPPORT)) {
    fd = bindAnyAddress(AF_INET, d->Port);
    ipv6 = false;
  }
  if (fd < 0)
    raiseBindError(d->Port, errno);
  d->ListenFd = fd;
  d->ListenInode = socketInode(fd);
  d->IPv6 = ipv6;
  d->Port = boundPort(fd);
}

void TVelHttpServer::Start() {
  quint16 port;
  try {
    Listen();
    // No listener serves unwatched.
    const bool watched = d->startHeadWatch();
    std::lock_guard<std::mutex> guard(d->Lock);
    if (d->Daemon || d->Closing)
      return;
    port = d->Port;
    if (watched)
      d->Daemon = d->startDaemon();
    if (!d->Daemon)
      throw Exception(QStringLiteral("Não foi possível iniciar o servidor HTTP na porta %1")
                          .arg(port));
  } catch (const Exception&) {
    d->reportStatus(QStringLiteral("Parado"));
    throw;
  }
  d->reportStatus(QStringLiteral("Escutando na porta %1").arg(port));
}

void TVelHttpServer::Restart() {
  {
    std::lock_guard<std::mutex> guard(d->Lock);
    if (d->Closing)
      return;
    d->tendStoppers();
    if (d->Daemon) {
      d->handOver();
      return;
    }
  }
  Start();
}

void TVelHttpServer::Encerrar() {
  bool serving = false;
  {
    std::lock_guard<std::mutex> guard(d->Lock);
    if (d->Closing)
      return;
    // Room for the serving listener among those stopping, made before
    // anything changes hands.
    d->Stoppers.reserve(d->Stoppers.size() + 1);
    d->Closing = true;
    if (d->Daemon) {
      serving = true;
      // Quiesced before the socket is shut down, or its polling thread
      // would spin on the socket.
      MHD_quiesce_daemon(d->Daemon->Handle);
      d->endKeptAlive(*d->Daemon);
      d->Stoppers.push_back({std::move(d->Daemon), std::thread()});
    }
    if (d->ListenFd >= 0)
      ::shutdown(d->ListenFd, SHUT_RDWR);
    d->tendStoppers();
  }
  if (serving)
    d->reportStatus(QStringLiteral("Parando"));
}

bool TVelHttpServer::Encerrado() const {
  std::lock_guard<std::mutex> guard(d->Lock);
  if (!d->Closing || d->Daemon)
    return false;
  // A listener whose stopping thread could not be had gets one now.
  d->tendStoppers();
  return std::all_of(d->Stoppers.begin(), d->Stoppers.end(),
                     [](const TPrivate::TStopper& Stopper) { return Stopper.Daemon->Stopped.load(); });
}

int TVelHttpServer::AnswerUnfinishedBodies(const QByteArray& Text) {
  const QByteArray answer = "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\n"
                            "Content-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                            QByteArray::number(Text.size()) + "\r\n\r\n" + Text;
  int answered = 0;
  std::lock_guard<std::mutex> guard(d->ConnectionsLock);
  for (TPrivate::TConnection* connection : d->Connections) {
    // The listener only reads from a connection whose body is arriving and
    // writes nothing to it: the answer, a few hundred bytes, goes whole into
    // the socket's empty buffer beside it, before the connection is shut
    // down. A body that has come whole (bodyArrived, under the same lock)
    // is served instead.
    if (connection->Cut || !connection->BodyArriving)
      continue;
    ::send(connection->Fd, answer.constData(), static_cast<size_t>(answer.size()),
           MSG_NOSIGNAL | MSG_DONTWAIT);
    d->cut(connection);
    ++answered;
  }
  return answered;
}

bool TVelHttpServer::Stop(std::chrono::milliseconds Deadline) {
  // Made first: once the listeners are taken out of the server, nothing
  // may fail before they are in the hands of what stops them.
  std::shared_ptr<TPrivate::TShutdown> shutdown;
  try {
    shutdown = std::make_shared<TPrivate::TShutdown>();
  } catch (const std::bad_alloc&) {
    std::lock_guard<std::mutex> guard(d->Lock);
    d->Abandoned = true;
    return false;
  }
  bool serving = false;
  {
    std::lock_guard<std::mutex> guard(d->Lock);
    if (d->Abandoned)
      return false;
    shutdown->Daemon = std::move(d->Daemon);
    closeQuietly(d->ListenFd);
    d->ListenFd = -1;
    shutdown->Stoppers.swap(d->Stoppers);
    // A listener that Encerrar began to stop still ends with "Parado".
    serving = shutdown->Daemon != nullptr || (d->Closing && d->Status != QStringLiteral("Parado"));
  }
  d->stopHeadWatch();
  if (serving)
    d->reportStatus(QStringLiteral("Parando"));
  // Listeners still waiting for their connections to end close them now.
  for (TPrivate::TStopper& stopper : shutdown->Stoppers) {
    std::lock_guard<std::mutex> guard(stopper.Daemon->Lock);
    stopper.Daemon->StopNow = true;
    stopper.Daemon->Changed.notify_all();
  }
  bool ended = true;
  if (Deadline == std::chrono::milliseconds::max()) {
    shutdown->Run();
  } else {
    try {
      std::thread([shutdown] { shutdown->Run(); }).detach();
      std::unique_lock<std::mutex> guard(shutdown->Lock);
      ended = shutdown->Ended.wait_for(guard, Deadline, [&] { return shutdown->Done; });
    } catch (const std::exception&) {
      // No thread to wait with: the listeners are left running, having
      // stopped what they can without one.
      ended = false;
      d->quiesce(*shutdown);
      std::lock_guard<std::mutex> guard(d->Lock);
      d->LeftRunning = shutdown;
    }
  }
  if (!ended) {
    std::lock_guard<std::mutex> guard(d->Lock);
    d->Abandoned = true;
    return false;
  }
  if (serving)
    d->reportStatus(QStringLiteral("Parado"));
  return true;
}

bool TVelHttpServer::Active() const {
  std::lock_guard<std::mutex> guard(d->Lock);
  return d->Daemon != nullptr;
}

quint16 TVelHttpServer::Port() const {
  std::lock_guard<std::mutex> guard(d->Lock);
  return d->Port;
}
