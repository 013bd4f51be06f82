// Requests written by hand on a connected socket, for the listener's memory
// budget: a body that is begun and never ended, and a POST that announces
// its body and sends it only once the listener asks for it, so that a
// refusal answered from the head alone is read whole (a body the listener
// never reads would make its close reset the connection and cut the
// answer), and so that a head can be tried without sending the body.
#pragma once

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// A connection to Port on 127.0.0.1, from the local address From when one
// is given (the whole of 127/8 is local: another host, as far as the
// listener can tell); -1 when it cannot be made.
inline int connectFrom(quint16 Port, const char* From = nullptr) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  sockaddr_in source{};
  source.sin_family = AF_INET;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(Port);
  if ((From && (::inet_pton(AF_INET, From, &source.sin_addr) != 1 ||
                ::bind(fd, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0)) ||
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends all of Bytes on Fd; whether it could.
inline bool sendAll(int Fd, const QByteArray& Bytes) {
  qsizetype sent = 0;
  while (sent < Bytes.size()) {
    const ssize_t got = ::send(Fd, Bytes.constData() + sent,
                               static_cast<size_t>(Bytes.size() - sent), MSG_NOSIGNAL);
    if (got <= 0)
      return false;
    sent += got;
  }
  return true;
}

// Appends what arrives on Fd to Answer until Enough(Answer) holds, or the
// peer closes Fd or sends nothing for 60 seconds.
template <typename TEnough> void receive(int Fd, QByteArray& Answer, const TEnough& Enough) {
  char buffer[4096];
  while (!Enough(Answer)) {
    pollfd ready{Fd, POLLIN, 0};
    if (::poll(&ready, 1, 60000) <= 0)
      return;
    const ssize_t got = ::recv(Fd, buffer, sizeof buffer, 0);
    if (got <= 0)
      return;
    Answer.append(buffer, got);
  }
}

// Answer and what arrives on Fd until the peer closes it; Fd is closed.
inline QByteArray readUntilClosed(int Fd, QByteArray Answer = {}) {
  receive(Fd, Answer, [](const QByteArray&) { return false; });
  ::close(Fd);
  return Answer;
}

// Begins a POST on Fd that declares Declared bytes of body and sends Sent
// of them (of the letter "h"), then leaves it open; whether all was sent.
inline bool holdBody(int Fd, qint64 Declared, qint64 Sent) {
  if (Fd < 0)
    return false;
  return sendAll(Fd, "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                         QByteArray::number(Declared) + "\r\n\r\n") &&
         sendAll(Fd, QByteArray(Sent, 'h'));
}

// Sends on Fd the head of a POST of Size bytes to Target with
// "Expect: 100-continue" and "Connection: close", and returns the
// listener's first answer: "100 Continue" (its head; Fd stays open for the
// body) or a final answer to the head alone (whole; Fd is closed). Fd is
// closed and "<no connection>" returned when Fd is not open or no answer
// comes.
inline QByteArray announce(int Fd, qint64 Size,
                           const QByteArray& ContentType = "application/octet-stream",
                           const QByteArray& Target = "/") {
  if (Fd < 0)
    return "<no connection>";
  QByteArray first;
  if (sendAll(Fd, "POST " + Target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                  "Expect: 100-continue\r\nContent-Type: " + ContentType +
                  "\r\nContent-Length: " + QByteArray::number(Size) + "\r\n\r\n"))
    receive(Fd, first, [](const QByteArray& Answer) { return Answer.contains("\r\n\r\n"); });
  if (first.startsWith("HTTP/1.1 100 "))
    return first;
  const QByteArray answer = readUntilClosed(Fd, first);
  return answer.isEmpty() ? QByteArray("<no connection>") : answer;
}

// The listener's answer to the head of a POST of Size bytes, announced as
// announce does; the body is never sent, so that a head it takes costs it
// nothing. Fd is closed.
inline QByteArray answerToHead(int Fd, qint64 Size) {
  const QByteArray answer = announce(Fd, Size);
  if (answer.startsWith("HTTP/1.1 100 "))
    ::close(Fd);
  return answer;
}

// POSTs Body to Target on Fd as announce does, sends the body once the
// listener answers "100 Continue", and returns the final answer whole; Fd
// is closed.
inline QByteArray postAnnounced(int Fd, const QByteArray& Body,
                                const QByteArray& ContentType = "application/octet-stream",
                                const QByteArray& Target = "/") {
  const QByteArray first = announce(Fd, Body.size(), ContentType, Target);
  if (!first.startsWith("HTTP/1.1 100 "))
    return first;
  if (!sendAll(Fd, Body)) {
    ::close(Fd);
    return "<body not sent>";
  }
  return readUntilClosed(Fd, first.mid(first.indexOf("\r\n\r\n") + 4));
}
