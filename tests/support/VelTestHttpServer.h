// A loopback HTTP server for tests: a thread that answers each connection
// with what the test's responder returns for its request head.
#pragma once

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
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
    FEscuta = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    if (FEscuta < 0 || ::pipe2(FParar, O_CLOEXEC) != 0 ||
        ::bind(FEscuta, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 ||
        ::listen(FEscuta, 16) != 0 ||
        ::getsockname(FEscuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0)
      throw std::runtime_error("test server cannot listen");
    FPorta = ntohs(endereco.sin_port);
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
