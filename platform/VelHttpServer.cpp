#include "VelHttpServer.h"

#include "VelBase.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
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
QByteArray percentDecode(const QByteArray& Text) {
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
  TVelHttpRequest Request;
  bool Started = false;
};

} // namespace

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

void VelDecodeFormFields(const QByteArray& Text, QList<TVelHttpRequest::TField>& Fields) {
  for (const QByteArray& piece : Text.split('&')) {
    if (piece.isEmpty())
      continue;
    const qsizetype equals = piece.indexOf('=');
    const QByteArray name = equals < 0 ? piece : piece.left(equals);
    const QByteArray value = equals < 0 ? QByteArray() : piece.mid(equals + 1);
    Fields.append({QString::fromUtf8(percentDecode(name)), QString::fromUtf8(percentDecode(value))});
  }
}

// ---------------------------------------------------------------------------

struct TVelHttpServer::TPrivate {
  explicit TPrivate(TVelHttpServer* AOwner, quint16 APort) : Owner(AOwner), Port(APort) {}

  // A background stop of a listener that handed its socket over.
  struct TStopper {
    std::thread Thread;
    std::shared_ptr<std::atomic<bool>> Done;
  };

  MHD_Daemon* startDaemon(int Fd);
  void stopInBackground(MHD_Daemon* Old);
  void joinFinishedStoppers();

  static void* uriLog(void* Cls, const char* Uri, MHD_Connection* Connection);
  static void requestCompleted(void* Cls, MHD_Connection* Connection, void** ConCls,
                               MHD_RequestTerminationCode Code);
  static void connectionNotify(void* Cls, MHD_Connection* Connection, void** SocketContext,
                               MHD_ConnectionNotificationCode Code);
  static MHD_Result accessHandler(void* Cls, MHD_Connection* Connection, const char* Url,
                                  const char* Method, const char* Version,
                                  const char* UploadData, size_t* UploadDataSize, void** ConCls);

  void serve(TRequestState& State, TVelHttpResponse& Response);
  void reportStatus(const QString& Text) const;

  TVelHttpServer* Owner;
  quint16 Port;
  mutable std::mutex Lock;
  MHD_Daemon* Daemon = nullptr;
  // The listening socket while no daemon holds it; a running daemon owns it.
  int ListenFd = -1;
  bool IPv6 = false;
  std::vector<TStopper> Stoppers;
  // Set when Stop gave up waiting: the handlers still run, so nothing the
  // callbacks reach may be freed.
  bool Abandoned = false;
};

MHD_Daemon* TVelHttpServer::TPrivate::startDaemon(int Fd) {
  const unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD |
                         MHD_USE_POLL | MHD_USE_ITC | (IPv6 ? MHD_USE_IPv6 : 0);
  return MHD_start_daemon(flags, 0, nullptr, nullptr, &accessHandler, this,
                          MHD_OPTION_LISTEN_SOCKET, Fd,
                          MHD_OPTION_URI_LOG_CALLBACK, &uriLog, this,
                          MHD_OPTION_NOTIFY_COMPLETED, &requestCompleted, this,
                          MHD_OPTION_NOTIFY_CONNECTION, &connectionNotify, this,
                          MHD_OPTION_END);
}

void TVelHttpServer::TPrivate::stopInBackground(MHD_Daemon* Old) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  Stoppers.push_back({std::thread([Old, done] {
                        MHD_stop_daemon(Old);
                        done->store(true);
                      }),
                      done});
}

void TVelHttpServer::TPrivate::joinFinishedStoppers() {
  for (auto it = Stoppers.begin(); it != Stoppers.end();) {
    if (it->Done->load()) {
      it->Thread.join();
      it = Stoppers.erase(it);
    } else {
      ++it;
    }
  }
}

void* TVelHttpServer::TPrivate::uriLog(void*, const char* Uri, MHD_Connection*) {
  auto* state = new TRequestState;
  state->Request.Uri = Uri;
  return state;
}

void TVelHttpServer::TPrivate::requestCompleted(void*, MHD_Connection*, void** ConCls,
                                                MHD_RequestTerminationCode) {
  delete static_cast<TRequestState*>(*ConCls);
  *ConCls = nullptr;
}

void TVelHttpServer::TPrivate::connectionNotify(void* Cls, MHD_Connection*, void**,
                                                MHD_ConnectionNotificationCode Code) {
  auto* self = static_cast<TPrivate*>(Cls);
  const TConnectionHandler& handler =
      Code == MHD_CONNECTION_NOTIFY_STARTED ? self->Owner->OnConnect : self->Owner->OnDisconnect;
  if (!handler)
    return;
  try {
    handler();
  } catch (...) {
    // The connection events have nobody to report to; the listener goes on.
  }
}

MHD_Result TVelHttpServer::TPrivate::accessHandler(void* Cls, MHD_Connection* Connection,
                                                   const char*, const char* Method, const char*,
                                                   const char* UploadData,
                                                   size_t* UploadDataSize, void** ConCls) {
  auto* self = static_cast<TPrivate*>(Cls);
  auto* state = static_cast<TRequestState*>(*ConCls);
  if (!state) {
    state = new TRequestState;
    *ConCls = state;
  }
  if (!state->Started) {
    state->Started = true;
    state->Request.Method = Method;
    state->Request.ContentType =
        MHD_lookup_connection_value(Connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE);
    return MHD_YES;
  }
  if (*UploadDataSize != 0) {
    state->Request.Body.append(UploadData, static_cast<qsizetype>(*UploadDataSize));
    *UploadDataSize = 0;
    return MHD_YES;
  }

  TVelHttpResponse answer;
  self->serve(*state, answer);
  MHD_Response* response = MHD_create_response_from_buffer(
      static_cast<size_t>(answer.Body.size()), const_cast<char*>(answer.Body.constData()),
      MHD_RESPMEM_MUST_COPY);
  if (!response)
    return MHD_NO;
  const MHD_Result result = MHD_queue_response(Connection, answer.Status, response);
  MHD_destroy_response(response);
  return result;
}

void TVelHttpServer::TPrivate::reportStatus(const QString& Text) const {
  if (!Owner->OnStatus)
    return;
  try {
    Owner->OnStatus(Text);
  } catch (...) {
    // The status has nobody else to report to; the listener goes on.
  }
}

void TVelHttpServer::TPrivate::serve(TRequestState& State, TVelHttpResponse& Response) {
  TVelHttpRequest& request = State.Request;
  const bool formBody = request.IsFormEncoded() && !request.Body.isEmpty();
  if (request.IsFormEncoded())
    VelDecodeFormFields(request.Body, request.Fields);
  const qsizetype question = request.Uri.indexOf('?');
  if (question >= 0)
    VelDecodeFormFields(request.Uri.mid(question + 1), request.Fields);

  const QByteArray& method = request.Method;
  if (method != "GET" && method != "POST" && method != "HEAD") {
    Response.Status = MHD_HTTP_NOT_IMPLEMENTED;
    return;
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
}

// ---------------------------------------------------------------------------

TVelHttpServer::TVelHttpServer(quint16 Port) : d(std::make_unique<TPrivate>(this, Port)) {}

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
  d->IPv6 = ipv6;
  d->Port = boundPort(fd);
}

void TVelHttpServer::Start() {
  Listen();
  quint16 port;
  {
    std::lock_guard<std::mutex> guard(d->Lock);
    if (d->Daemon)
      return;
    d->Daemon = d->startDaemon(d->ListenFd);
    // Whether a listener that failed to start closed the socket is not told:
    // forget it rather than risk closing a number that is reused meanwhile.
    d->ListenFd = -1;
    port = d->Port;
    if (!d->Daemon)
      throw Exception(QStringLiteral("Não foi possível iniciar o servidor HTTP na porta %1")
                          .arg(port));
  }
  d->reportStatus(QStringLiteral("Escutando na porta %1").arg(port));
}

void TVelHttpServer::Restart() {
  bool stopping = false;
  {
    std::lock_guard<std::mutex> guard(d->Lock);
    d->joinFinishedStoppers();
    if (d->Daemon) {
      const MHD_socket fd = MHD_quiesce_daemon(d->Daemon);
      d->stopInBackground(d->Daemon);
      d->Daemon = nullptr;
      d->ListenFd = fd == MHD_INVALID_SOCKET ? -1 : fd;
      stopping = true;
    }
  }
  if (stopping)
    d->reportStatus(QStringLiteral("Parando"));
  Start();
}

bool TVelHttpServer::Stop(std::chrono::milliseconds Deadline) {
  MHD_Daemon* daemon = nullptr;
  std::vector<TPrivate::TStopper> stoppers;
  {
    std::lock_guard<std::mutex> guard(d->Lock);
    if (d->Abandoned)
      return false;
    daemon = d->Daemon;
    d->Daemon = nullptr;
    closeQuietly(d->ListenFd);
    d->ListenFd = -1;
    stoppers.swap(d->Stoppers);
  }
  if (daemon)
    d->reportStatus(QStringLiteral("Parando"));
  auto stopAll = [daemon, stoppers = std::move(stoppers)]() mutable {
    if (daemon)
      MHD_stop_daemon(daemon);
    for (TPrivate::TStopper& stopper : stoppers)
      stopper.Thread.join();
  };
  if (Deadline == std::chrono::milliseconds::max()) {
    stopAll();
    if (daemon)
      d->reportStatus(QStringLiteral("Parado"));
    return true;
  }
  std::packaged_task<void()> task(std::move(stopAll));
  std::future<void> finished = task.get_future();
  std::thread worker(std::move(task));
  if (finished.wait_for(Deadline) == std::future_status::ready) {
    worker.join();
    if (daemon)
      d->reportStatus(QStringLiteral("Parado"));
    return true;
  }
  worker.detach();
  std::lock_guard<std::mutex> guard(d->Lock);
  d->Abandoned = true;
  return false;
}

bool TVelHttpServer::Active() const {
  std::lock_guard<std::mutex> guard(d->Lock);
  return d->Daemon != nullptr;
}

quint16 TVelHttpServer::Port() const {
  std::lock_guard<std::mutex> guard(d->Lock);
  return d->Port;
}
