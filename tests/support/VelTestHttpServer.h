// A loopback HTTP server for tests: a thread that answers each connection
// with what the test's responder returns for its request head.
#pragma once

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A TCP socket listening on Ip and Porta (0: a port the system picks) with
// Backlog; the port it took is left in Porta. Raises std::runtime_error
// when it cannot listen.
inline int escutarTeste(quint16& Porta, int Backlog = 16, const char* Ip = "127.0.0.1") {
  const int escuta = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_port = htons(Porta);
  socklen_t tamanho = sizeof endereco;
  if (escuta < 0 || ::inet_pton(AF_INET, Ip, &endereco.sin_addr) != 1 ||
      ::bind(escuta, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 ||
      ::listen(escuta, Backlog) != 0 ||
      ::getsockname(escuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) {
    if (escuta >= 0)
      ::close(escuta);
    throw std::runtime_error("test server cannot listen");
  }
  Porta = ntohs(endereco.sin_port);
  return escuta;
}

// A loopback HTTP server on a thread: each connection's request head is
// recorded and answered with what Responder returns for it; an empty answer
// holds the connection open, silent, until the client leaves or the server
// stops. Connections are served one after another, or, with Simultaneo, each
// on a thread of its own, so that answers overlap (Responder is then called
// from several threads at once, and one that waits must give up by itself).
class TServidorTeste {
public:
  using TResponder = std::function<QByteArray(const QByteArray& Pedido)>;

  explicit TServidorTeste(TResponder Responder, bool Simultaneo = false)
      : FResponder(std::move(Responder)), FSimultaneo(Simultaneo) {
    FEscuta = escutarTeste(FPorta);
    if (::pipe2(FParar, O_CLOEXEC) != 0)
      throw std::runtime_error("test server cannot listen");
    FThread = std::thread([this] { servir(); });
  }

  ~TServidorTeste() {
    [[maybe_unused]] const ssize_t escrito = ::write(FParar[1], "x", 1);
    FThread.join();
    for (std::thread& conexao : FConexoes)
      conexao.join();
    ::close(FEscuta);
    ::close(FParar[0]);
    ::close(FParar[1]);
  }

  quint16 Porta() const { return FPorta; }

  QString Url(const QString& Caminho) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(FPorta).arg(Caminho);
  }

  std::vector<QByteArray> Pedidos() const {
    std::lock_guard<std::mutex> guarda(FLock);
    return FPedidos;
  }

private:
  // True when Fd has something to read, false when the server is stopping.
  bool esperar(int Fd) const {
    pollfd fds[2] = {{Fd, POLLIN, 0}, {FParar[0], POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0) {
    }
    return (fds[1].revents & POLLIN) == 0;
  }

  void servir() {
    while (esperar(FEscuta)) {
      const int conexao = ::accept4(FEscuta, nullptr, nullptr, SOCK_CLOEXEC);
      if (conexao < 0)
        continue;
      if (FSimultaneo)
        FConexoes.emplace_back([this, conexao] { atender(conexao); });
      else
        atender(conexao);
    }
  }

  void atender(int Conexao) {
    QByteArray pedido;
    char buffer[4096];
    ssize_t lidos = 0;
    while (!pedido.contains("\r\n\r\n") && esperar(Conexao) &&
           (lidos = ::read(Conexao, buffer, sizeof buffer)) > 0)
      pedido.append(buffer, lidos);
    {
      std::lock_guard<std::mutex> guarda(FLock);
      FPedidos.push_back(pedido);
    }
    const QByteArray resposta = FResponder(pedido);
    if (resposta.isEmpty()) {
      while (esperar(Conexao) && ::read(Conexao, buffer, sizeof buffer) > 0) {
      }
    } else {
      ::send(Conexao, resposta.constData(), static_cast<size_t>(resposta.size()), MSG_NOSIGNAL);
    }
    ::close(Conexao);
  }

  TResponder FResponder;
  bool FSimultaneo = false;
  // The threads of the connections served with Simultaneo (server thread only).
  std::vector<std::thread> FConexoes;
  int FEscuta = -1;
  int FParar[2] = {-1, -1};
  quint16 FPorta = 0;
  std::thread FThread;
  mutable std::mutex FLock;
  std::vector<QByteArray> FPedidos;
};

// A whole answer with the status line's rest ("404 Not Found"), the body
// and extra header lines (each ended by CR LF).
inline QByteArray resposta(const QByteArray& Status, const QByteArray& Corpo,
                    const QByteArray& Cabecalhos = {}) {
  return "HTTP/1.1 " + Status + "\r\nContent-Length: " + QByteArray::number(Corpo.size()) +
         "\r\nConnection: close\r\n" + Cabecalhos + "\r\n" + Corpo;
}

// The request target of a request head ("/a?b").
inline QByteArray alvo(const QByteArray& Pedido) {
  return Pedido.left(Pedido.indexOf("\r\n")).split(' ').value(1);
}

// The value of a header of a request head, empty when it is missing.
inline QByteArray cabecalho(const QByteArray& Pedido, const QByteArray& Nome) {
  for (const QByteArray& linha : Pedido.split('\n')) {
    const qsizetype doisPontos = linha.indexOf(':');
    if (doisPontos > 0 && linha.left(doisPontos).trimmed().toLower() == Nome.toLower())
      return linha.mid(doisPontos + 1).trimmed();
  }
  return {};
}

// A loopback server whose connections are each handed, on a thread of their
// own, to a handler that paces what it sends (a server that trickles, that
// never answers, that sends a large body at a set rate). After
// MaxConexoes connections (-1: no limit) it stops listening, so that later
// connects are refused at once.
class TServidorFluxo {
public:
  // What a handler gets: its connection's socket, and waits that end early
  // once the server stops.
  class TConexao {
  public:
    TConexao(int Socket, int Parar) : FSocket(Socket), FParar(Parar) {}
    int Socket() const { return FSocket; }
    // Waits Ms milliseconds; false when the server stops meanwhile.
    bool Esperar(int Ms) const {
      pollfd parar{FParar, POLLIN, 0};
      return ::poll(&parar, 1, Ms) == 0;
    }
    // The request head, or what came of it before the client or the server
    // gave up.
    QByteArray LerPedido() const {
      QByteArray pedido;
      char buffer[4096];
      while (!pedido.contains("\r\n\r\n")) {
        pollfd fds[2] = {{FSocket, POLLIN, 0}, {FParar, POLLIN, 0}};
        if (::poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN) != 0)
          break;
        const ssize_t lidos = ::read(FSocket, buffer, sizeof buffer);
        if (lidos <= 0)
          break;
        pedido.append(buffer, lidos);
      }
      return pedido;
    }
    // Sends Bytes whole; false when the client has gone.
    bool Enviar(const QByteArray& Bytes) const {
      for (qsizetype enviados = 0; enviados < Bytes.size();) {
        const ssize_t n = ::send(FSocket, Bytes.constData() + enviados,
                                 static_cast<size_t>(Bytes.size() - enviados), MSG_NOSIGNAL);
        if (n <= 0)
          return false;
        enviados += n;
      }
      return true;
    }
    // Sends Bytes at BytesPorSegundo, what is due every PassoMs milliseconds
    // at once (the first step's share right away); false when the client has
    // gone or the server stops.
    bool EnviarNoRitmo(const QByteArray& Bytes, qint64 BytesPorSegundo, int PassoMs = 100) const {
      const auto inicio = std::chrono::steady_clock::now();
      qsizetype enviados = 0;
      for (qint64 passo = 1; enviados < Bytes.size(); ++passo) {
        const qsizetype devidos =
            std::min<qint64>(Bytes.size(), BytesPorSegundo * passo * PassoMs / 1000);
        if (!Enviar(Bytes.mid(enviados, devidos - enviados)))
          return false;
        enviados = devidos;
        const auto proximo = inicio + std::chrono::milliseconds(passo * PassoMs);
        const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(
            proximo - std::chrono::steady_clock::now());
        if (enviados < Bytes.size() && !Esperar(static_cast<int>(std::max<qint64>(falta.count(), 0))))
          return false;
      }
      return true;
    }
    // Holds the connection, silent, until the client leaves or the server
    // stops.
    void Segurar() const {
      char buffer[4096];
      for (;;) {
        pollfd fds[2] = {{FSocket, POLLIN, 0}, {FParar, POLLIN, 0}};
        if (::poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN) != 0 ||
            ::read(FSocket, buffer, sizeof buffer) <= 0)
          return;
      }
    }

  private:
    int FSocket;
    int FParar;
  };
  using TAtender = std::function<void(const TConexao& Conexao)>;

  explicit TServidorFluxo(TAtender Atender, int MaxConexoes = -1)
      : FAtender(std::move(Atender)), FMaxConexoes(MaxConexoes) {
    FEscuta = escutarTeste(FPorta);
    if (::pipe2(FParar, O_CLOEXEC) != 0)
      throw std::runtime_error("test server cannot listen");
    FThread = std::thread([this] { servir(); });
  }

  ~TServidorFluxo() {
    [[maybe_unused]] const ssize_t escrito = ::write(FParar[1], "x", 1);
    FThread.join();
    for (std::thread& conexao : FConexoes)
      conexao.join();
    ::close(FParar[0]);
    ::close(FParar[1]);
  }

  quint16 Porta() const { return FPorta; }

  QString Url(const QString& Caminho) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(FPorta).arg(Caminho);
  }

private:
  void servir() {
    for (int aceitas = 0; FMaxConexoes < 0 || aceitas < FMaxConexoes;) {
      pollfd fds[2] = {{FEscuta, POLLIN, 0}, {FParar[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0)
        continue;
      if ((fds[1].revents & POLLIN) != 0)
        break;
      const int conexao = ::accept4(FEscuta, nullptr, nullptr, SOCK_CLOEXEC);
      if (conexao < 0)
        continue;
      ++aceitas;
      FConexoes.emplace_back([this, conexao] {
        FAtender(TConexao(conexao, FParar[0]));
        ::close(conexao);
      });
    }
    ::close(FEscuta);
  }

  TAtender FAtender;
  int FMaxConexoes;
  // The connections' threads (server thread only until it is joined).
  std::vector<std::thread> FConexoes;
  int FEscuta = -1;
  int FParar[2] = {-1, -1};
  quint16 FPorta = 0;
  std::thread FThread;
};

// A loopback port where a TCP connect never completes: a listener on Ip
// and Porta (0: one the system picks) with a backlog of 0 that never
// accepts, its queue already filled, so that the system drops every new
// connection request. Fechar stops it listening: later connects are refused
// at once.
class TOuvinteCheio {
public:
  explicit TOuvinteCheio(const char* Ip = "127.0.0.1", quint16 Porta = 0) : FPorta(Porta) {
    FEscuta = escutarTeste(FPorta, 0, Ip);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_port = htons(FPorta);
    ::inet_pton(AF_INET, Ip, &endereco.sin_addr);
    // Connections are queued until one is left waiting.
    for (int i = 0; i < 8; ++i) {
      const int cliente = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      const int r = ::connect(cliente, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco);
      pollfd espera{cliente, POLLOUT, 0};
      if (r != 0 && ::poll(&espera, 1, 200) == 0) {
        ::close(cliente);
        return;
      }
      FFila.push_back(cliente);
    }
    throw std::runtime_error("test listener takes every connection");
  }

  ~TOuvinteCheio() {
    Fechar();
    for (int cliente : FFila)
      ::close(cliente);
  }

  void Fechar() {
    if (FEscuta >= 0)
      ::close(FEscuta);
    FEscuta = -1;
  }

  QString Url(const QString& Caminho) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(FPorta).arg(Caminho);
  }

private:
  int FEscuta = -1;
  quint16 FPorta = 0;
  std::vector<int> FFila;
};

// A loopback HTTP server that answers every request with one answer,
// however many connections come at once, from one thread: each connection
// is read up to the end of its request head, then sent the answer as fast
// as its client takes it, and closed, without waiting on any other. A head
// over 64 KiB, or a connection its client closes first, is dropped. It
// keeps no thread and no copy of the answer per connection, so that it
// serves hundreds at once at the cost of their sockets.
class TServidorDeCorpo {
public:
  explicit TServidorDeCorpo(const QByteArray& Corpo,
                            const QByteArray& Cabecalhos = "Content-Type: application/json; charset=utf-8\r\n")
      : FResposta(resposta("200 OK", Corpo, Cabecalhos)) {
    FEscuta = escutarTeste(FPorta, 1024);
    if (::fcntl(FEscuta, F_SETFL, O_NONBLOCK) != 0 || ::pipe2(FParar, O_CLOEXEC) != 0)
      throw std::runtime_error("test server cannot listen");
    FThread = std::thread([this] { servir(); });
  }

  ~TServidorDeCorpo() {
    [[maybe_unused]] const ssize_t escrito = ::write(FParar[1], "x", 1);
    FThread.join();
    ::close(FEscuta);
    ::close(FParar[0]);
    ::close(FParar[1]);
  }

  TServidorDeCorpo(const TServidorDeCorpo&) = delete;
  TServidorDeCorpo& operator=(const TServidorDeCorpo&) = delete;

  QString Url(const QString& Caminho) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(FPorta).arg(Caminho);
  }

  // How many answers have been sent whole so far.
  int Respostas() const { return FRespostas; }

private:
  static constexpr qsizetype MaiorCabecalho = 64 * 1024;

  struct TConexao {
    int Fd;
    QByteArray Pedido;
    // Bytes of the answer sent; -1 while the head comes in.
    qsizetype Enviados = -1;
  };

  // Reads what Conexao's client sent, or sends it what it takes of the
  // answer; false when the connection is done with.
  bool atender(TConexao& Conexao) {
    if (Conexao.Enviados < 0) {
      char buffer[4096];
      const ssize_t lidos = ::recv(Conexao.Fd, buffer, sizeof buffer, 0);
      if (lidos < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
      if (lidos <= 0)
        return false;
      Conexao.Pedido.append(buffer, lidos);
      if (Conexao.Pedido.contains("\r\n\r\n"))
        Conexao.Enviados = 0;
      return Conexao.Pedido.size() <= MaiorCabecalho;
    }
    const ssize_t enviados = ::send(Conexao.Fd, FResposta.constData() + Conexao.Enviados,
                                    static_cast<size_t>(FResposta.size() - Conexao.Enviados),
                                    MSG_NOSIGNAL);
    if (enviados < 0)
      return errno == EAGAIN || errno == EINTR;
    Conexao.Enviados += enviados;
    if (Conexao.Enviados < FResposta.size())
      return true;
    ++FRespostas;
    return false;
  }

  void servir() {
    std::vector<TConexao> conexoes;
    std::vector<pollfd> fds;
    for (;;) {
      fds.assign({{FParar[0], POLLIN, 0}, {FEscuta, POLLIN, 0}});
      for (const TConexao& conexao : conexoes)
        fds.push_back({conexao.Fd, static_cast<short>(conexao.Enviados < 0 ? POLLIN : POLLOUT), 0});
      if (::poll(fds.data(), fds.size(), -1) < 0)
        continue;
      if ((fds[0].revents & POLLIN) != 0)
        break;
      for (size_t i = conexoes.size(); i-- > 0;)
        if (fds[i + 2].revents != 0 && !atender(conexoes[i])) {
          ::close(conexoes[i].Fd);
          conexoes.erase(conexoes.begin() + static_cast<std::ptrdiff_t>(i));
        }
      if ((fds[1].revents & POLLIN) != 0)
        for (int fd; (fd = ::accept4(FEscuta, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;)
          conexoes.push_back({fd, {}});
    }
    for (const TConexao& conexao : conexoes)
      ::close(conexao.Fd);
  }

  const QByteArray FResposta;
  int FEscuta = -1;
  int FParar[2] = {-1, -1};
  quint16 FPorta = 0;
  std::atomic<int> FRespostas = 0;
  std::thread FThread;
};
