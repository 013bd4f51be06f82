// An HTTPS server for tests: `openssl s_server` serving the files of a folder
// of its own, behind a loopback relay that can hold the server's first bytes
// back, so that its TLS handshake takes as long as a test needs; and the
// trust of the test process's own certificate through the system's store.
#pragma once

#include "support/VelTestHttpServer.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <sched.h>
#include <sys/mount.h>
#include <thread>

namespace VelTls {

// A key and a self-signed certificate for 127.0.0.1 in Pasta ("chave.pem",
// "certificado.pem"); false when openssl cannot make them.
inline bool gerarCertificado(const QString& Pasta) {
  QProcess gerador;
  gerador.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                 QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                 QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                 QStringLiteral("-keyout"), Pasta + QStringLiteral("/chave.pem"),
                 QStringLiteral("-out"), Pasta + QStringLiteral("/certificado.pem"),
                 QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                 QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                 QStringLiteral("subjectAltName=IP:127.0.0.1")});
  return gerador.waitForFinished() && gerador.exitStatus() == QProcess::NormalExit &&
         gerador.exitCode() == 0;
}

// The certificate of the test process, made once; the string is empty when
// it could not be made.
inline const QString& pastaDoProcesso() {
  static QTemporaryDir pasta;
  static const QString caminho = pasta.isValid() && gerarCertificado(pasta.path())
                                     ? pasta.path()
                                     : QString();
  return caminho;
}

} // namespace VelTls

// Makes the test process's own certificate (the one of a TServidorTlsTeste
// made Confiavel) trusted by the system's store, for this process only: in
// a mount namespace of its own, whose mounts never reach the machine's, the
// store's bundle is replaced by one that adds the certificate. The calling
// thread and the threads it starts afterwards see it; so call it before the
// test starts threads that download. Needs root. Returns the reason it
// could not, or an empty string.
inline QString ConfiarNoCertificadoDeTeste() {
  static std::once_flag feito;
  static QString erro;
  std::call_once(feito, [] {
    const curl_version_info_data* versao = curl_version_info(CURLVERSION_NOW);
    const QString loja = versao && versao->cainfo ? QString::fromUtf8(versao->cainfo) : QString();
    const QString pasta = VelTls::pastaDoProcesso();
    QFile lojaOriginal(loja);
    QFile certificado(pasta + QStringLiteral("/certificado.pem"));
    if (loja.isEmpty() || pasta.isEmpty() || !lojaOriginal.open(QIODevice::ReadOnly) ||
        !certificado.open(QIODevice::ReadOnly)) {
      erro = QStringLiteral("no certificate or no system store");
      return;
    }
    const QString copia = pasta + QStringLiteral("/loja.pem");
    QFile novaLoja(copia);
    if (!novaLoja.open(QIODevice::WriteOnly) ||
        novaLoja.write(lojaOriginal.readAll() + '\n' + certificado.readAll()) < 0) {
      erro = QStringLiteral("cannot write the bundle");
      return;
    }
    novaLoja.close();
    if (::unshare(CLONE_NEWNS) != 0) {
      erro = QStringLiteral("no mount namespace of our own (needs root)");
      return;
    }
    // Nothing mounted here may propagate to the machine's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(QFile::encodeName(copia).constData(), QFile::encodeName(loja).constData(), nullptr,
                MS_BIND, nullptr) != 0)
      erro = QStringLiteral("cannot mount the bundle over ") + loja;
  });
  return erro;
}

// An HTTPS server on 127.0.0.1 that serves the files Publicar puts in its
// folder ("GET /name"), one connection at a time, with an answer of
// HTTP/1.0 that ends with the connection. Its first bytes on each
// connection are held back Atraso, so the client's TLS handshake lasts that
// much longer. A Confiavel server uses the test process's own certificate
// (ConfiarNoCertificadoDeTeste); another one makes its own, which no store
// trusts.
class TServidorTlsTeste {
public:
  explicit TServidorTlsTeste(std::chrono::milliseconds Atraso = {}, bool Confiavel = false)
      : FAtraso(Atraso) {
    const QString certificados = Confiavel ? VelTls::pastaDoProcesso() : FPasta.path();
    if (!FPasta.isValid() || certificados.isEmpty() ||
        (!Confiavel && !VelTls::gerarCertificado(certificados)))
      return;
    const QString saida = FPasta.filePath(QStringLiteral("saida.txt"));
    FArquivos = FPasta.filePath(QStringLiteral("www"));
    QDir().mkpath(FArquivos);
    FProcesso.setWorkingDirectory(FArquivos);
    FProcesso.setStandardOutputFile(saida);
    FProcesso.setStandardErrorFile(QProcess::nullDevice());
    FProcesso.start(QStringLiteral("openssl"),
                    {QStringLiteral("s_server"), QStringLiteral("-accept"),
                     QStringLiteral("127.0.0.1:0"), QStringLiteral("-cert"),
                     certificados + QStringLiteral("/certificado.pem"), QStringLiteral("-key"),
                     certificados + QStringLiteral("/chave.pem"), QStringLiteral("-WWW")});
    if (!FProcesso.waitForStarted())
      return;
    // It names the port it took on a line "ACCEPT 127.0.0.1:port".
    for (int tentativa = 0; tentativa < 200 && FPortaServidor == 0; ++tentativa) {
      QFile arquivo(saida);
      if (arquivo.open(QIODevice::ReadOnly))
        for (const QByteArray& linha : arquivo.readAll().split('\n'))
          if (linha.startsWith("ACCEPT "))
            FPortaServidor =
                static_cast<quint16>(linha.mid(linha.lastIndexOf(':') + 1).trimmed().toUInt());
      if (FPortaServidor == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (FPortaServidor == 0)
      return;
    FRetransmissor = std::make_unique<TServidorFluxo>(
        [this](const TServidorFluxo::TConexao& Conexao) { retransmitir(Conexao); });
  }

  ~TServidorTlsTeste() {
    FRetransmissor.reset();
    FProcesso.kill();
    FProcesso.waitForFinished();
  }

  bool Pronto() const { return FRetransmissor != nullptr; }

  QString Url(const QString& Caminho) const {
    return QStringLiteral("https://127.0.0.1:%1%2").arg(FRetransmissor->Porta()).arg(Caminho);
  }

  // Serves Bytes as "/" + Nome.
  void Publicar(const QString& Nome, const QByteArray& Bytes) {
    QFile arquivo(FArquivos + u'/' + Nome);
    if (!arquivo.open(QIODevice::WriteOnly) || arquivo.write(Bytes) != Bytes.size())
      throw std::runtime_error("cannot publish the test file");
  }

private:
  // Relays one connection to the server, holding back what the server sends
  // until Atraso has passed since the connection came.
  void retransmitir(const TServidorFluxo::TConexao& Conexao) const {
    const int servidor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    endereco.sin_port = htons(FPortaServidor);
    if (::connect(servidor, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0) {
      ::close(servidor);
      return;
    }
    const auto liberado = std::chrono::steady_clock::now() + FAtraso;
    char buffer[16384];
    for (;;) {
      const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(
                             liberado - std::chrono::steady_clock::now())
                             .count();
      const bool segurando = falta > 0;
      pollfd fds[2] = {{Conexao.Socket(), POLLIN, 0},
                       {servidor, static_cast<short>(segurando ? 0 : POLLIN), 0}};
      // The server's stop also ends the wait: the client's socket is then
      // read as closed below.
      if (!Conexao.Esperar(0))
        break;
      const int prontos = ::poll(fds, 2, segurando ? static_cast<int>(falta) : 200);
      if (prontos < 0)
        break;
      bool fim = false;
      for (int i = 0; i < 2 && !fim; ++i) {
        if (fds[i].revents == 0)
          continue;
        const ssize_t lidos = ::read(fds[i].fd, buffer, sizeof buffer);
        fim = lidos <= 0 ||
              ::send(fds[1 - i].fd, buffer, static_cast<size_t>(lidos), MSG_NOSIGNAL) != lidos;
      }
      if (fim)
        break;
    }
    ::close(servidor);
  }

  std::chrono::milliseconds FAtraso;
  QTemporaryDir FPasta;
  QString FArquivos;
  QProcess FProcesso;
  quint16 FPortaServidor = 0;
  std::unique_ptr<TServidorFluxo> FRetransmissor;
};
