// A label printer on a loopback TCP port for the tests of label jobs: a
// listener that serves its connections one at a time, and the printer that
// keeps what they bring.
#pragma once

#include "support/VelTestHttpServer.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include <poll.h>
#include <unistd.h>

// A listening socket on 127.0.0.1 whose connections, one at a time, are
// handed to OnConnection on a thread of its own.
class LoopbackListener {
public:
  explicit LoopbackListener(std::function<void(int)> OnConnection)
      : FOnConnection(std::move(OnConnection)), FSocket(escutarTeste(Port)) {
    FThread = std::thread([this] { loop(); });
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  ~LoopbackListener() {
    FStop = true;
    FThread.join();
    ::close(FSocket);
  }

  quint16 Port = 0;

private:
  void loop() {
    while (!FStop) {
      pollfd wait{FSocket, POLLIN, 0};
      if (::poll(&wait, 1, 50) <= 0)
        continue;
      const int connection = ::accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0)
        continue;
      FOnConnection(connection);
      ::close(connection);
    }
  }

  std::function<void(int)> FOnConnection;
  const int FSocket;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// Reads what arrives on Descriptor (a socket or a pipe) until Enough says
// so, the peer closes or nothing arrives for IdleMs (two seconds).
inline QByteArray readUntil(int Descriptor, const std::function<bool(const QByteArray&)>& Enough,
                            int IdleMs = 2000) {
  QByteArray bytes;
  while (!Enough(bytes)) {
    pollfd wait{Descriptor, POLLIN, 0};
    if (::poll(&wait, 1, IdleMs) <= 0)
      break;
    char block[4096];
    const ssize_t count = ::read(Descriptor, block, sizeof block);
    if (count <= 0)
      break;
    bytes.append(block, count);
  }
  return bytes;
}

// A label printer on a TCP port: keeps every byte of every connection, in
// order, and counts the connections it has served; a connection on which
// nothing arrives for IdleMs is closed. Its first ClosedUnread connections
// it takes and closes without reading a byte (a printer switched off, reset,
// or a serial-to-network box that drops the link).
class TcpPrinter {
public:
  explicit TcpPrinter(int IdleMs = 2000, int ClosedUnread = 0)
      : FIdleMs(IdleMs), FClosedUnread(ClosedUnread) {}

  // The label port text that reaches it.
  QString PortText() const { return QStringLiteral("TCP:127.0.0.1:%1").arg(Port()); }

  // The connections served and their bytes, once Count connections have
  // ended or ten seconds have passed.
  std::pair<int, QByteArray> ReceivedOver(int Count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (FConnections < Count && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::lock_guard<std::mutex> guard(FMutex);
    return {FConnections, FBytes};
  }

  // Waits until Count bytes have arrived, at most a few seconds.
  QByteArray Received(qsizetype Count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      {
        const std::lock_guard<std::mutex> guard(FMutex);
        if (FBytes.size() >= Count)
          return FBytes;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::lock_guard<std::mutex> guard(FMutex);
    return FBytes;
  }

  quint16 Port() const { return FListener.Port; }

private:
  void take(int Socket) {
    QByteArray bytes;
    if (FConnections >= FClosedUnread)
      bytes = readUntil(Socket, [](const QByteArray&) { return false; }, FIdleMs);
    const std::lock_guard<std::mutex> guard(FMutex);
    FBytes += bytes;
    ++FConnections;
  }

  const int FIdleMs;
  const int FClosedUnread;
  std::atomic<int> FConnections{0};
  mutable std::mutex FMutex;
  QByteArray FBytes;
  LoopbackListener FListener{[this](int Socket) { take(Socket); }};
};
