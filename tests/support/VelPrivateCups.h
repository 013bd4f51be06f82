// A private CUPS server for tests: a cupsd of the test's own, in a
// temporary folder, listening on its own socket, whose queues hand each job
// to a small backend of the test that stores the job's bytes and title.
// The machine's own print settings never leak in: the library is pointed at
// this server through the environment. The routines that ask the server
// about its jobs need libcups (the platform library brings it).
#pragma once

#include "support/VelTestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <cups/cups.h>
#include <poll.h>
#include <signal.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// A connection to the Unix socket ACaminho, or -1.
inline int ConectarSocketLocal(const QString& ACaminho) {
  sockaddr_un endereco{};
  endereco.sun_family = AF_UNIX;
  const QByteArray caminho = ACaminho.toUtf8();
  std::memcpy(endereco.sun_path, caminho.constData(), static_cast<size_t>(caminho.size()));
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s >= 0 && ::connect(s, reinterpret_cast<const sockaddr*>(&endereco), sizeof endereco) == 0)
    return s;
  if (s >= 0)
    ::close(s);
  return -1;
}

// A cupsd of the test's own, with the queues given: each row is a queue
// name, whether it is the server's default and whether it accepts jobs.
// Jobs land in Saida() as job-<id>.prn with their title in job-<id>.title.
class PrivateCupsServer {
public:
  struct Fila {
    QString nome;
    bool padrao;
    bool aceita;
    // Refuses every cancel (its policy denies them).
    bool recusaCancelamento = false;
    // Its printer takes 2 s to print each job, and goes on when cancelled.
    bool lenta = false;
  };

  explicit PrivateCupsServer(const std::vector<Fila>& AFilas) {
    const QString raiz = FDir.path();
    for (const char* pasta : {"etc", "spool/tmp", "cache", "state", "log", "bin/backend", "bin/daemon", "out"})
      QDir().mkpath(raiz + u'/' + QLatin1String(pasta));
    FSocket = raiz + QStringLiteral("/cups.sock");

    escrever(QStringLiteral("etc/cupsd.conf"),
             "LogLevel warn\nListen " + FSocket.toUtf8() +
                 "\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                 // A job left open with a document prints at this time-out
                 // (15 minutes by default): tests that look for it wait
                 // less. Finished jobs keep no document in the spool, so
                 // that one found there is still waiting.
                 "MultipleOperationTimeout 60\nPreserveJobFiles No\n"
                 "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                 "<Policy default>\n<Limit All>\nOrder allow,deny\nAllow all\n</Limit>\n</Policy>\n"
                 "<Policy semcancelar>\n<Limit Cancel-Job Cancel-Jobs Cancel-My-Jobs Purge-Jobs>\n"
                 "AuthType Default\nRequire user nadie\n</Limit>\n<Limit All>\nOrder allow,deny\nAllow all\n</Limit>\n"
                 "</Policy>\n");
    const QByteArray r = raiz.toUtf8();
    escrever(QStringLiteral("etc/cups-files.conf"),
             "ServerRoot " + r + "/etc\nServerBin " + r + "/bin\nRequestRoot " + r +
                 "/spool\nTempDir " + r + "/spool/tmp\nCacheDir " + r + "/cache\nStateDir " + r +
                 "/state\nErrorLog " + r + "/log/error_log\nAccessLog " + r +
                 "/log/access_log\nPageLog " + r + "/log/page_log\n");
    QByteArray impressoras;
    for (const Fila& fila : AFilas)
      impressoras += (fila.padrao ? "<DefaultPrinter " : "<Printer ") + fila.nome.toUtf8() +
                     ">\nDeviceURI " + (fila.lenta ? "velsinklento:" : "velsink:") + Saida().toUtf8() + "\nState " +
                     (fila.aceita ? "Idle" : "Stopped") + "\nAccepting " + (fila.aceita ? "Yes" : "No") +
                     (fila.recusaCancelamento ? "\nOpPolicy semcancelar" : "") + "\n</" +
                     (fila.padrao ? "DefaultPrinter" : "Printer") + ">\n";
    escrever(QStringLiteral("etc/printers.conf"), impressoras);

    // The backend: a job's bytes, then its title; the bytes file appears
    // under its final name only when complete.
    escrever(QStringLiteral("bin/backend/velsink"),
             "#!/bin/sh\n"
             "[ $# -eq 0 ] && exit 0\n"
             "out=\"${DEVICE_URI#velsink:}\"\n"
             "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \"$out/job-$1.tmp\" || exit 1\n"
             "printf '%s' \"$3\" > \"$out/job-$1.title\"\n"
             "mv \"$out/job-$1.tmp\" \"$out/job-$1.prn\"\n");
    // A printer that has taken the job's bytes, then takes 2 s to print and
    // does not stop for SIGTERM: a job cancelled while it prints still
    // prints, and reads "canceled".
    escrever(QStringLiteral("bin/backend/velsinklento"),
             "#!/bin/sh\n"
             "[ $# -eq 0 ] && exit 0\n"
             "trap '' TERM\n"
             "out=\"${DEVICE_URI#velsinklento:}\"\n"
             "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \"$out/job-$1.tmp\" || exit 1\n"
             "sleep 2\n"
             "printf '%s' \"$3\" > \"$out/job-$1.title\"\n"
             "mv \"$out/job-$1.tmp\" \"$out/job-$1.prn\"\n");
    for (const char* backend : {"velsink", "velsinklento"})
      QFile::setPermissions(raiz + QStringLiteral("/bin/backend/") + QLatin1String(backend),
                            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::link(QStringLiteral("/usr/lib/cups/daemon/cups-exec"), raiz + QStringLiteral("/bin/daemon/cups-exec"));

    // The library reads where the server is, and the user's defaults, from
    // the environment: none of the machine's own settings may leak in.
    qputenv("CUPS_SERVER", FSocket.toUtf8());
    qputenv("CUPS_SERVERROOT", (raiz + QStringLiteral("/etc")).toUtf8());
    qputenv("HOME", raiz.toUtf8());
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");

    FCupsd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FPronto = iniciar();
  }

  // Ends the server at once (SIGKILL, as a crash) and starts a fresh one on
  // the same folders and socket with its job list and spool cleared, as a
  // server that forgot its jobs: it hands their numbers out again. False
  // when the new server does not come up.
  bool Esquecer() {
    Matar();
    const QString raiz = FDir.path();
    QFile::remove(raiz + QStringLiteral("/cache/job.cache"));
    QDir spool(raiz + QStringLiteral("/spool"));
    for (const QString& arquivo : spool.entryList({QStringLiteral("c*"), QStringLiteral("d*")}, QDir::Files))
      spool.remove(arquivo);
    FPronto = iniciar();
    return FPronto;
  }

  // Ends the server at once (SIGKILL): its socket then refuses connections.
  void Matar() {
    if (FCupsd.processId() <= 0)
      return;
    ::kill(static_cast<pid_t>(FCupsd.processId()), SIGKILL);
    FCupsd.waitForFinished(10000);
  }

  ~PrivateCupsServer() {
    Continuar();
    FCupsd.terminate();
    if (!FCupsd.waitForFinished(10000))
      FCupsd.kill();
    FCupsd.waitForFinished();
  }

  bool Pronto() const { return FPronto; }
  QString Socket() const { return FSocket; }
  qint64 Pid() const { return FCupsd.processId(); }

  // Stops the server (SIGSTOP), as a print server that stops answering: the
  // system still queues connections to its socket and their bytes, and it
  // answers nothing until Continuar.
  void Parar() { ::kill(static_cast<pid_t>(FCupsd.processId()), SIGSTOP); }
  void Continuar() {
    if (FCupsd.processId() > 0)
      ::kill(static_cast<pid_t>(FCupsd.processId()), SIGCONT);
  }
  QString Saida() const { return FDir.path() + QStringLiteral("/out"); }
  QString Log() const { return QString::fromUtf8(ReadFileBytes(FDir.path() + QStringLiteral("/log/error_log"))); }

  // The bytes of job AJob once its backend has finished, "<missing>" after
  // ten seconds.
  QByteArray BytesDoTrabalho(int AJob) const {
    const QString nome = Saida() + QStringLiteral("/job-%1.prn").arg(AJob);
    for (int i = 0; i < 200 && !QFileInfo::exists(nome); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return ReadFileBytes(nome);
  }

  QByteArray TituloDoTrabalho(int AJob) const {
    return ReadFileBytes(Saida() + QStringLiteral("/job-%1.title").arg(AJob));
  }

  // The jobs that reached the backend, waiting up to ten seconds until
  // there are at least ACount of them.
  QStringList Trabalhos(int ACount = 0) const {
    QStringList trabalhos;
    for (int i = 0; i < 200; ++i) {
      trabalhos = QDir(Saida()).entryList({QStringLiteral("*.prn")}, QDir::Files, QDir::Name);
      if (trabalhos.size() >= ACount)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return trabalhos;
  }

  // True when the server holds no job that is still waiting or printing
  // (pending, held, processing or stopped): every job it took has been
  // through the backend or has ended. Asks once; false when it cannot ask.
  bool SemTrabalhoPendente() const {
    cups_job_t* trabalhos = nullptr;
    const int total = cupsGetJobs2(CUPS_HTTP_DEFAULT, &trabalhos, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(total, trabalhos);
    return total == 0;
  }

  // The jobs that reached the backend and are not in AAntes (a list of
  // Trabalhos() taken before): waits up to ten seconds for AEsperados of
  // them (for a print that reaches the server later, from another thread),
  // then until the server holds no job still waiting or printing: a print
  // returns when the server has the document and the backend writes it
  // later. When nothing was sent the server says so at once; a job still
  // there after ten seconds fails the test, and what is there is given.
  // The jobs' file names do not sort by id.
  QStringList TrabalhosNovos(const QStringList& AAntes, int AEsperados = 0) const {
    Trabalhos(static_cast<int>(AAntes.size()) + AEsperados);
    const QDeadlineTimer prazo(10000);
    while (!SemTrabalhoPendente()) {
      if (prazo.hasExpired()) {
        ADD_FAILURE() << "jobs still pending on the private print server after ten seconds";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    QStringList novos = QDir(Saida()).entryList({QStringLiteral("*.prn")}, QDir::Files, QDir::Name);
    for (const QString& antigo : AAntes)
      novos.removeAll(antigo);
    return novos;
  }

  // The id of the job whose bytes are the file ANome ("job-<id>.prn").
  static int IdDoTrabalho(const QString& ANome) { return ANome.mid(4).chopped(4).toInt(); }

  // The id of the one job that came after the jobs AAntes, waiting as
  // TrabalhosNovos does; a test failure and 0 when there is not exactly one.
  int NovoTrabalho(const QStringList& AAntes) const {
    const QStringList novos = TrabalhosNovos(AAntes);
    EXPECT_EQ(novos.size(), 1) << "new jobs: " << novos.join(u' ').toStdString();
    return novos.size() == 1 ? IdDoTrabalho(novos.first()) : 0;
  }

  // The value, as text, of the attribute ANome ("sides", "copies", ...) that
  // the server keeps for job AJob, also once it has printed; empty when the
  // job has no such attribute, and a test failure when the server cannot
  // tell (no such job).
  QString AtributoDoTrabalho(int AJob, const char* ANome) const {
    ipp_t* pedido = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const QByteArray uri = "ipp://localhost/jobs/" + QByteArray::number(AJob);
    ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
    ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, ANome);
    ipp_t* resposta = cupsDoRequest(CUPS_HTTP_DEFAULT, pedido, "/");
    if (cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
      ADD_FAILURE() << "job " << AJob << ": " << cupsLastErrorString();
    QString valor;
    if (ipp_attribute_t* atributo = ippFindAttribute(resposta, ANome, IPP_TAG_ZERO)) {
      char texto[1024];
      ippAttributeString(atributo, texto, sizeof texto);
      valor = QString::fromUtf8(texto);
    }
    ippDelete(resposta);
    return valor;
  }

  // The state of job AJob as the server keeps it ("pending-held",
  // "canceled", "completed", ...), waiting up to ten seconds for AEsperado
  // when given; what it is then.
  QString EstadoDoTrabalho(int AJob, const QString& AEsperado = QString()) const {
    QString estado = AtributoDoTrabalho(AJob, "job-state");
    for (int i = 0; i < 200 && !AEsperado.isEmpty() && estado != AEsperado; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      estado = AtributoDoTrabalho(AJob, "job-state");
    }
    return estado;
  }

  // The documents the server keeps in its spool (d<job>-<n>): those of jobs
  // still waiting, held or printing, as finished jobs keep none.
  QStringList DocumentosNoSpool() const {
    return QDir(FDir.path() + QStringLiteral("/spool")).entryList({QStringLiteral("d*")}, QDir::Files, QDir::Name);
  }

  // Cancels job AJob; false when the server refuses.
  bool CancelarTrabalho(int AJob) const {
    return cupsCancelJob2(CUPS_HTTP_DEFAULT, nullptr, AJob, 0) <= IPP_STATUS_OK_EVENTS_COMPLETE;
  }

private:
  void escrever(const QString& ANome, const QByteArray& ABytes) {
    WriteFileBytes(FDir.path() + u'/' + ANome, ABytes);
  }

  bool iniciar() {
    const QString raiz = FDir.path();
    FCupsd.start(QStringLiteral("/usr/sbin/cupsd"),
                 {QStringLiteral("-f"), QStringLiteral("-c"), raiz + QStringLiteral("/etc/cupsd.conf"),
                  QStringLiteral("-s"), raiz + QStringLiteral("/etc/cups-files.conf")});
    return FCupsd.waitForStarted() && aguardarSocket();
  }

  bool aguardarSocket() const {
    for (int i = 0; i < 200; ++i) {
      const int s = ConectarSocketLocal(FSocket);
      if (s >= 0) {
        ::close(s);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  QTemporaryDir FDir;
  QString FSocket;
  QProcess FCupsd;
  bool FPronto = false;
};

// A relay in front of a private server, for a server that stops answering at
// a chosen moment, or a slow link to it: each connection to Socket() (a TCP
// address on the loopback, "127.0.0.1:<port>", which the library takes as
// a server name) is handed on to the server's socket AServidor, both ways,
// and the first time a request of the operation AOperacao comes through,
// AParar runs (the test stops the server) before the server is handed that
// request's bytes. Every request of the operation ARetida (when given, and
// those Reter adds) reaches the server ARetencao late, as over a slow link:
// bytes the client then closed normally still arrive, bytes of a connection
// the client reset meanwhile never do (the relay then drops the connection
// to the server). The answer to the first requests of the operation
// PerderResposta names is read from the server and never handed on: the
// relay ends the client's connection some time after it came, as a link
// that drops does.
class PrivateCupsRelay {
public:
  // APorta: the loopback port to listen on (that of a relay ended before,
  // as the same server's address); any free one when 0.
  PrivateCupsRelay(const QString& AServidor, ipp_op_t AOperacao, std::function<void()> AParar,
                   ipp_op_t ARetida = ipp_op_t(0), std::chrono::milliseconds ARetencao = {},
                   std::uint16_t APorta = 0)
      : FServidor(AServidor), FOperacao(AOperacao), FParar(std::move(AParar)) {
    if (ARetida != ipp_op_t(0))
      FRetidas.push_back({ARetida, ARetencao});
    FEscuta = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int sim = 1;
    ::setsockopt(FEscuta, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    endereco.sin_port = htons(APorta);
    socklen_t tamanho = sizeof endereco;
    FPronto = FEscuta >= 0 && FFim >= 0 &&
              ::bind(FEscuta, reinterpret_cast<const sockaddr*>(&endereco), sizeof endereco) == 0 &&
              ::listen(FEscuta, 64) == 0 &&
              ::getsockname(FEscuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho) == 0;
    FPorta = ntohs(endereco.sin_port);
    FSocket = QStringLiteral("127.0.0.1:%1").arg(FPorta);
    if (FPronto)
      FAceitar = std::thread([this] { aceitar(); });
  }

  ~PrivateCupsRelay() {
    const std::uint64_t um = 1;
    (void)!::write(FFim, &um, sizeof um);
    if (FAceitar.joinable())
      FAceitar.join();
    {
      const std::lock_guard trava(FTrava);
      for (const int s : FAbertos)
        ::shutdown(s, SHUT_RDWR);
    }
    for (std::thread& conexao : FConexoes)
      conexao.join();
    for (const int s : FAbertos)
      ::close(s);
    ::close(FEscuta);
    ::close(FFim);
  }

  // Every request of the operation AOperacao from now on reaches the server
  // ARetencao late. Before the first connection only.
  void Reter(ipp_op_t AOperacao, std::chrono::milliseconds ARetencao) { FRetidas.push_back({AOperacao, ARetencao}); }

  // The answers to the first AVezes requests of the operation AOperacao are
  // lost: each is read from the server, and ADepois after it came the
  // client's connection is ended (a normal close, which the client reads as
  // the end of the connection) without it. Before the first connection only.
  void PerderResposta(ipp_op_t AOperacao, std::chrono::milliseconds ADepois, int AVezes = 1) {
    FPerdida = {AOperacao, ADepois};
    FVezesPerdida = AVezes;
  }
  // The answers, and the request, lost so far.
  int Perdidas() const { return FPerdidas; }

  // The first request of the operation AOperacao is lost on its way: the
  // relay ends both connections when it comes, and the server never has it
  // whole. Before the first connection only.
  void PerderPedido(ipp_op_t AOperacao) { FPedidoPerdido = AOperacao; }

  // Requests from now on are no longer held.
  void PararDeReter() { FSemRetencao = true; }

  bool Pronto() const { return FPronto; }
  QString Socket() const { return FSocket; }
  std::uint16_t Porta() const { return FPorta; }
  // True once the operation came through and AParar ran.
  bool Parou() const { return FParou; }
  // The requests held so far that reached the server, and those dropped
  // because their client reset its connection meanwhile.
  int Entregues() const { return FEntregues; }
  // The requests whose hold has begun.
  int Retidos() const { return FRetidos; }
  int Descartados() const { return FDescartados; }

private:
  struct TRetida {
    ipp_op_t Operacao;
    std::chrono::milliseconds Retencao;
  };

  void aceitar() {
    pollfd fds[2] = {{FEscuta, POLLIN, 0}, {FFim, POLLIN, 0}};
    while (::poll(fds, 2, -1) >= 0 && fds[1].revents == 0) {
      const int cliente = ::accept4(FEscuta, nullptr, nullptr, SOCK_CLOEXEC);
      if (cliente < 0)
        continue;
      const int servidor = ConectarSocketLocal(FServidor);
      const std::lock_guard trava(FTrava);
      FAbertos.push_back(cliente);
      if (servidor >= 0)
        FAbertos.push_back(servidor);
      FConexoes.emplace_back([this, cliente, servidor] { repassar(cliente, servidor); });
    }
  }

  // Hands bytes on both ways until the server closes. A client that leaves
  // first leaves its request with the server, as a connection straight to
  // the server would when the server has it in its buffers: the server
  // reads it whole and ends the connection itself.
  void repassar(int ACliente, int AServidor) {
    QByteArray janela;
    bool clienteAberto = true;
    pollfd fds[3] = {{ACliente, POLLIN, 0}, {AServidor, POLLIN, 0}, {FFim, POLLIN, 0}};
    char dados[65536];
    int ultimaOperacao = 0;
    while (AServidor >= 0 && ::poll(fds, 3, -1) >= 0 && fds[2].revents == 0) {
      const bool doCliente = fds[0].revents != 0;
      const int de = doCliente ? ACliente : AServidor;
      const ssize_t lidos = ::read(de, dados, sizeof dados);
      if (lidos <= 0 && doCliente) {
        clienteAberto = false;
        fds[0].fd = -1;
        ::shutdown(AServidor, SHUT_WR);
        continue;
      }
      if (lidos <= 0)
        break;
      QByteArray bytes(dados, static_cast<int>(lidos));
      // A final answer (not "100 Continue") to a request whose answer is to
      // be lost.
      if (!doCliente && ultimaOperacao != 0 && ultimaOperacao == FPerdida.Operacao && respostaFinal(bytes) &&
          FPerdidas < FVezesPerdida) {
        ++FPerdidas;
        pollfd fim{FFim, POLLIN, 0};
        ::poll(&fim, 1, static_cast<int>(FPerdida.Retencao.count()));
        break;
      }
      if (doCliente) {
        janela = janela.right(64) + bytes;
        const int operacao = operacaoNaJanela(janela);
        if (operacao != 0)
          ultimaOperacao = operacao;
        if (operacao != 0 && operacao == FPedidoPerdido && !FPedidoJaPerdido.exchange(true)) {
          ++FPerdidas;
          break;
        }
        if (operacao != 0 && operacao == FOperacao && !FParou) {
          FParou = true;
          FParar();
        }
        for (const TRetida& retida : FRetidas)
          if (operacao != 0 && operacao == retida.Operacao && !FSemRetencao) {
            janela.clear();
            ++FRetidos;
            switch (reter(ACliente, retida.Retencao, bytes)) {
            case TFimRetencao::Aberta:
              break;
            case TFimRetencao::Fechada:
              clienteAberto = false;
              fds[0].fd = -1;
              break;
            case TFimRetencao::Redefinida:
              ++FDescartados;
              ::shutdown(ACliente, SHUT_RDWR);
              ::shutdown(AServidor, SHUT_RDWR);
              return;
            }
            ++FEntregues;
            break;
          }
      }
      if (doCliente ? !escreverTudo(AServidor, bytes.constData(), static_cast<size_t>(bytes.size()))
                    : clienteAberto && !escreverTudo(ACliente, bytes.constData(), static_cast<size_t>(bytes.size())))
        break;
      if (doCliente && !clienteAberto)
        ::shutdown(AServidor, SHUT_WR);
    }
    // Each peer learns that the other has gone; the descriptors are closed
    // when the relay ends, so that the destructor never shuts down a number
    // that another connection has been given since.
    ::shutdown(ACliente, SHUT_RDWR);
    if (AServidor >= 0)
      ::shutdown(AServidor, SHUT_RDWR);
  }

  enum class TFimRetencao { Aberta, Fechada, Redefinida };

  // Holds ABytes ARetencao, adding what the client sends meanwhile: how the
  // client's connection stands at the end.
  TFimRetencao reter(int ACliente, std::chrono::milliseconds ARetencao, QByteArray& ABytes) {
    const auto fim = std::chrono::steady_clock::now() + ARetencao;
    bool fechada = false;
    char dados[65536];
    for (;;) {
      const auto resta =
          std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now()).count();
      if (resta <= 0)
        return fechada ? TFimRetencao::Fechada : TFimRetencao::Aberta;
      pollfd fds[2] = {{fechada ? -1 : ACliente, POLLIN, 0}, {FFim, POLLIN, 0}};
      if (::poll(fds, 2, static_cast<int>(resta)) < 0 || fds[1].revents != 0)
        return TFimRetencao::Redefinida;
      if (fds[0].revents == 0)
        continue;
      const ssize_t lidos = ::read(ACliente, dados, sizeof dados);
      if (lidos > 0)
        ABytes.append(dados, static_cast<int>(lidos));
      else if (lidos == 0)
        fechada = true;
      else
        return TFimRetencao::Redefinida;
    }
  }

  // Whether the server's bytes hold a final answer: past the interim ones
  // ("100 Continue") that a slow client may get in the same read.
  static bool respostaFinal(const QByteArray& ABytes) {
    qsizetype inicio = 0;
    while (QByteArrayView(ABytes).sliced(inicio).startsWith("HTTP/1.1 1")) {
      const qsizetype fim = ABytes.indexOf("\r\n\r\n", inicio);
      if (fim < 0)
        return false;
      inicio = fim + 4;
    }
    return inicio < ABytes.size();
  }

  // The operation of the IPP request whose head is in AJanela, or 0: an IPP
  // request starts with its version, its operation, its request id and the
  // operation attributes, of which attributes-charset comes first.
  static int operacaoNaJanela(const QByteArray& AJanela) {
    static const QByteArray inicio("\x01\x47\x00\x12" "attributes-charset", 22);
    const qsizetype em = AJanela.indexOf(inicio);
    if (em < 8)
      return 0;
    return (static_cast<unsigned char>(AJanela.at(em - 6)) << 8) | static_cast<unsigned char>(AJanela.at(em - 5));
  }

  static bool escreverTudo(int ASocket, const char* ADados, size_t ATamanho) {
    while (ATamanho > 0) {
      const ssize_t escritos = ::send(ASocket, ADados, ATamanho, MSG_NOSIGNAL);
      if (escritos <= 0)
        return false;
      ADados += escritos;
      ATamanho -= static_cast<size_t>(escritos);
    }
    return true;
  }

  QString FServidor;
  QString FSocket;
  std::uint16_t FPorta = 0;
  const int FOperacao;
  const std::function<void()> FParar;
  std::vector<TRetida> FRetidas;
  TRetida FPerdida{ipp_op_t(0), {}};
  int FVezesPerdida = 0;
  std::atomic<int> FPerdidas{0};
  int FPedidoPerdido = 0;
  std::atomic<bool> FPedidoJaPerdido{false};
  int FEscuta = -1;
  const int FFim = ::eventfd(0, EFD_CLOEXEC);
  bool FPronto = false;
  std::atomic<bool> FParou{false};
  std::atomic<bool> FSemRetencao{false};
  std::atomic<int> FRetidos{0};
  std::atomic<int> FEntregues{0};
  std::atomic<int> FDescartados{0};
  std::mutex FTrava;
  std::vector<int> FAbertos;
  std::vector<std::thread> FConexoes;
  std::thread FAceitar;
};
