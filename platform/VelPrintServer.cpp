#include "VelPrintServer.h"

#include "VelBase.h"
#include "VelParada.h"
#include "VelUtilFilesIO.h"

#include <QFile>

#include <cups/cups.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

// Why every exchange runs on a thread that the caller can leave behind:
// libcups bounds the waits of a connection only through its time-out
// callback, which it asks after a fixed one-second wait for "100 Continue"
// on every request; some of its calls make further requests once one has
// given up (cupsGetDests2), or fall back to the thread's default connection,
// which has no bound at all (cupsCreateJob looks its queue up there). The
// caller waits for the thread until its deadline and no longer.
//
// What the thread then does: a job step's connection asks the callback every
// tenth of a second and gives up once its caller has left; the connection
// is then reset, or handed to the cancels while the server may still take
// its request (TConexao::Desistir). A destination
// list's connection has no callback: with one, libcups reads every answer a
// few bytes at a time, each read after a poll, which costs a list several
// milliseconds on every call; without one, each of its requests gives up on
// its own after a minute without an answer, so a list left behind ends
// within about two minutes: a caller that keeps asking a server that does
// not answer leaves about four behind at a time.

namespace {

using namespace std::chrono_literals;
using Relogio = TVelRelogioParada;

// How often a wait on the print server asks whether it may go on, and how
// often a caller waiting for an exchange reads the stop's deadline again.
constexpr double IntervaloConexaoSegundos = 0.1;
constexpr auto IntervaloEspera = 100ms;
// How long a caller that gives up on a step of a job waits for its thread
// to give the exchange up too.
constexpr auto EsperaDesistencia = 1s;
// The pause between two rounds of cancelling jobs on a server that did not
// answer.
constexpr auto PausaCancelamentos = 500ms;

// The print server the calling thread talks to (libcups keeps it per
// thread) and the user its jobs belong to, read once on the caller's thread
// and used by the threads of its exchanges.
struct TServidor {
  QByteArray Nome;
  int Porta = 0;
  http_encryption_t Cifra = HTTP_ENCRYPTION_IF_REQUESTED;
  QByteArray Usuario;
};

TServidor servidorDaThread() { return {cupsServer(), ippPort(), cupsEncryption(), cupsUser()}; }

// A queue: the URI and the resource its job requests go to.
struct TFila {
  QByteArray Uri;
  QByteArray Recurso;
};

// How long the waits of a connection may last: until Prazo, and not once
// its caller has left (Abandonada, set from the caller's thread).
struct TLimiteConexao {
  Relogio::time_point Prazo = Relogio::time_point::max();
  std::atomic<bool> Abandonada{false};
};

int podeEsperar(http_t*, void* ALimite) {
  const auto& limite = *static_cast<const TLimiteConexao*>(ALimite);
  return !limite.Abandonada && Relogio::now() < limite.Prazo ? 1 : 0;
}

// How a connection waits for the print server.
enum class TEsperas {
  // Every wait asks the connection's TLimiteConexao a few times a second.
  Limitadas,
  // The library's own: a request gives up after a minute without an
  // answer; reading a long answer costs no poll per read.
  DaBiblioteca,
};

// Makes the connection ASocket reset when it is closed, not closed
// normally: what the system has not yet sent of it is dropped.
void redefinirAoFechar(int ASocket) {
  const linger redefinir{1, 0};
  ::setsockopt(ASocket, SOL_SOCKET, SO_LINGER, &redefinir, sizeof redefinir);
}

// A connection of its own to the print server, whose waits are AEsperas
// (Limitadas: as ALimite says, which must outlive it); Http() is null when
// the server cannot be reached by APrazoConexao.
//
// A connection given up on (Desistir) is reset when it is closed, not
// closed normally: bytes of the request still in the system's buffers or on
// their way are dropped instead of reaching the server late.
class TConexao {
public:
  TConexao(const TServidor& AServidor, TLimiteConexao& ALimite, Relogio::time_point APrazoConexao,
           TEsperas AEsperas)
      : FLimite(&ALimite) {
    const auto restante = std::chrono::duration_cast<std::chrono::milliseconds>(APrazoConexao - Relogio::now());
    const int msConexao = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(restante.count(), 1, INT_MAX));
    FHttp = httpConnect2(AServidor.Nome.constData(), AServidor.Porta, nullptr, AF_UNSPEC, AServidor.Cifra, 1,
                         msConexao, nullptr);
    if (FHttp != nullptr && AEsperas == TEsperas::Limitadas) {
      httpSetTimeout(FHttp, IntervaloConexaoSegundos, podeEsperar, &ALimite);
      // An exchange of a job still under way when the process ends is
      // given up with it: the system resets the connection then.
      redefinirAoFechar(httpGetFd(FHttp));
    }
  }
  ~TConexao() { httpClose(FHttp); }
  TConexao(const TConexao&) = delete;
  TConexao& operator=(const TConexao&) = delete;

  http_t* Http() const { return FHttp; }

  // The step's whole request has been handed to the system: the server may
  // take it even once the agent has given up.
  void PedidoInteiro() const { FPedidoInteiro = true; }
  // The server's answer to the step has come: the exchange has ended there.
  void Respondida() const { FRespondida = true; }
  bool FoiRespondida() const { return FRespondida; }

  // From now on the connection's waits last until APrazo, whether its
  // caller is still there or not.
  void Limitar(Relogio::time_point APrazo) const {
    FProprio.Prazo = APrazo;
    FLimite = &FProprio;
    if (FHttp != nullptr)
      httpSetTimeout(FHttp, IntervaloConexaoSegundos, podeEsperar, FLimite);
  }

  // True once the connection may wait no more (its caller left, or its
  // deadline passed): a wait that ended then was cut, not answered.
  bool Esgotada() const { return podeEsperar(FHttp, FLimite) == 0; }

  // True when the step's whole request left the agent and no answer of the
  // server's could be read, though the wait was not cut by its bound: the
  // connection failed (reset, or closed by the other end) or the server
  // refused at the HTTP level. The server may have taken the request, and
  // only it can tell: asking it is harmless when it did refuse.
  bool RespostaPerdida() const { return FHttp != nullptr && FPedidoInteiro && !FRespondida && !Esgotada(); }

  // Gives the exchange up: the connection is reset when closed. Returns a
  // descriptor of the connection to watch (also reset when closed) while
  // the server may still take the request and answer it (the whole request
  // left the agent and no answer came), else -1: the exchange has ended at
  // the server or can never be taken whole there (part of the request had
  // not left the agent, and the reset drops it).
  int Desistir() const {
    if (FHttp == nullptr)
      return -1;
    const int fd = httpGetFd(FHttp);
    redefinirAoFechar(fd);
    // Bytes of the answer the library already read: the server answered.
    if (FRespondida || !FPedidoInteiro || httpGetReady(FHttp) > 0)
      return -1;
    // Bytes a TCP connection has not yet sent (not asked on a local socket,
    // where the server's side holds whatever was written).
    int naoEnviados = 0;
    if (::ioctl(fd, SIOCOUTQNSD, &naoEnviados) == 0 && naoEnviados > 0)
      return -1;
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  }

private:
  mutable TLimiteConexao* FLimite;
  mutable TLimiteConexao FProprio;
  http_t* FHttp = nullptr;
  mutable bool FPedidoInteiro = false;
  mutable bool FRespondida = false;
};

// The destinations of the print server, read on AConexao (none when the
// server cannot be reached), freed with the object.
class DestList {
public:
  explicit DestList(const TConexao& AConexao) {
    if (AConexao.Http() != nullptr)
      FCount = cupsGetDests2(AConexao.Http(), &FDests);
  }
  ~DestList() { cupsFreeDests(FCount, FDests); }
  DestList(const DestList&) = delete;
  DestList& operator=(const DestList&) = delete;

  const cups_dest_t* begin() const { return FDests; }
  const cups_dest_t* end() const { return FDests + FCount; }
  cups_dest_t* begin() { return FDests; }
  cups_dest_t* end() { return FDests + FCount; }

  // Writes the destinations back as the user's own (lpoptions); false when
  // the file cannot be written.
  bool Save(const TConexao& AConexao) {
    return AConexao.Http() != nullptr && cupsSetDests2(AConexao.Http(), FCount, FDests) == 0;
  }

private:
  cups_dest_t* FDests = nullptr;
  int FCount = 0;
};

[[noreturn]] void raiseNotFound(const QString& AImpressora) {
  throw Exception(QStringLiteral("Impressora não encontrada [%1]").arg(AImpressora));
}

// Raises with the server's reason for the failed step of a job.
[[noreturn]] void raiseRefused(const QString& AImpressora) {
  throw Exception(QStringLiteral("Trabalho recusado pela impressora [%1]: %2")
                      .arg(AImpressora, QString::fromUtf8(cupsLastErrorString())));
}

// ---- Jobs left on a server that did not answer ----

// What tells the job the agent created from any other job the server may
// later give the same number (a server that forgot its jobs hands their
// numbers out again): the job's job-uuid, and what the server gave the job
// at its creation (its time-at-creation, job-name and
// job-originating-user-name), read from the server right after it created
// the job. A job is the agent's only when the server shows the same uuid,
// or, where the server keeps none, the same creation time, name and user;
// an identity that holds neither proves nothing.
struct TIdentidade {
  QByteArray Uuid;
  int Criacao = 0;
  QByteArray Nome;
  QByteArray Usuario;

  bool Conhecida() const { return !Uuid.isEmpty() || Criacao > 0; }

  bool Mesma(const TIdentidade& AServidor) const {
    if (!Uuid.isEmpty())
      return Uuid == AServidor.Uuid;
    return Criacao > 0 && Criacao == AServidor.Criacao && Nome == AServidor.Nome && Usuario == AServidor.Usuario;
  }
};

// The attributes a job is asked for: its identity and its state.
constexpr const char* AtributosDoTrabalho[] = {
    "job-uuid",  "time-at-creation",  "job-name",           "job-originating-user-name",
    "job-state", "job-state-reasons", "time-at-processing", "number-of-documents",
};

TIdentidade identidadeDe(ipp_t* AResposta) {
  const auto texto = [&](const char* ANome) {
    return QByteArray(ippGetString(ippFindAttribute(AResposta, ANome, IPP_TAG_ZERO), 0, nullptr));
  };
  return {texto("job-uuid"), ippGetInteger(ippFindAttribute(AResposta, "time-at-creation", IPP_TAG_INTEGER), 0),
          texto("job-name"), texto("job-originating-user-name")};
}

// A job as the server showed it when asked.
struct TSituacao {
  // The server has a job of that number and it is the agent's.
  bool Nosso = false;
  ipp_jstate_t Estado = IPP_JSTATE_PENDING;
  // The job is still open: it waits for a document or for its close
  // (job-state-reasons "job-incoming").
  bool Aberto = false;
  // The documents the job holds.
  int Documentos = 0;
  // The job began printing once (time-at-processing set): what its
  // printer took of it may have printed, whatever the job's end.
  bool ComecouAImprimir = false;

  bool Terminado() const { return Estado >= IPP_JSTATE_CANCELED; }
};

// A job the agent created for a print that then failed: cancelled once its
// server answers, each try bounded by Limite. Incerto when the failure told
// that the document may still print (the log then says how it ended).
struct TTrabalhoPendente {
  TServidor Servidor;
  TFila Fila;
  QString Impressora;
  int Id = 0;
  std::chrono::milliseconds Limite{};
  bool Incerto = false;
  TIdentidade Identidade;

  bool MesmoTrabalho(const TTrabalhoPendente& AOutro) const {
    return Id == AOutro.Id && Servidor.Nome == AOutro.Servidor.Nome && Servidor.Porta == AOutro.Servidor.Porta;
  }
};

ipp_t* pedidoDeTrabalho(ipp_op_t AOperacao, const TServidor& AServidor, const TFila& AFila, int AJobId) {
  ipp_t* pedido = ippNewRequest(AOperacao);
  ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, AFila.Uri.constData());
  if (AJobId > 0)
    ippAddInteger(pedido, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", AJobId);
  ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               AServidor.Usuario.constData());
  return pedido;
}

// A Get-Job-Attributes request for job AJob's identity and state.
ipp_t* pedidoDeSituacao(const TServidor& AServidor, const TFila& AFila, int AJob) {
  ipp_t* pedido = pedidoDeTrabalho(IPP_OP_GET_JOB_ATTRIBUTES, AServidor, AFila, AJob);
  ippAddStrings(pedido, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(AtributosDoTrabalho)), nullptr, AtributosDoTrabalho);
  return pedido;
}

// Asks the server on AConexao for job AJob, whose identity is AIdentidade;
// none when it does not answer.
std::optional<TSituacao> situacao(const TConexao& AConexao, const TServidor& AServidor, const TFila& AFila,
                                  int AJob, const TIdentidade& AIdentidade) {
  if (AConexao.Http() == nullptr)
    return std::nullopt;
  ipp_t* resposta = cupsDoRequest(AConexao.Http(), pedidoDeSituacao(AServidor, AFila, AJob), AFila.Recurso.constData());
  if (resposta == nullptr)
    return std::nullopt;
  TSituacao lida;
  if (ippGetStatusCode(resposta) <= IPP_STATUS_OK_EVENTS_COMPLETE && AIdentidade.Mesma(identidadeDe(resposta))) {
    lida.Nosso = true;
    lida.Estado = static_cast<ipp_jstate_t>(ippGetInteger(ippFindAttribute(resposta, "job-state", IPP_TAG_ENUM), 0));
    lida.Aberto = ippContainsString(ippFindAttribute(resposta, "job-state-reasons", IPP_TAG_KEYWORD), "job-incoming");
    lida.Documentos = ippGetInteger(ippFindAttribute(resposta, "number-of-documents", IPP_TAG_INTEGER), 0);
    lida.ComecouAImprimir = ippGetInteger(ippFindAttribute(resposta, "time-at-processing", IPP_TAG_INTEGER), 0) > 0;
  }
  ippDelete(resposta);
  return lida;
}

// The time cancels have: no end while no stop has begun; once one has,
// FatiaCancelamentosParada past its deadline.
Relogio::time_point fimDosCancelamentos() {
  return VelParadaIniciada() ? VelPrazoParada() + FatiaCancelamentosParada : Relogio::time_point::max();
}

// How a try to cancel a job ended.
enum class TDesfecho {
  // The server could not be reached (it refuses connections): an answer of
  // its own, that nothing can be done there now.
  SemServidor,
  // The server did not answer the cancel, or its state of the job.
  SemResposta,
  // The server shows the job ended without printing (cancelled or aborted
  // before it began printing).
  Cancelado,
  // The server shows the job cancelled or aborted after it began printing:
  // what its printer took may have printed.
  TalvezImpresso,
  // The server shows the job completed: it printed.
  Impresso,
  // The server has no job of that number that is the agent's (it forgot
  // the job; the number may now be another's, which is left alone).
  Desconhecido,
  // The server refused the cancel (not authorized, not possible).
  Recusado,
  // The server shows the job still waiting or printing.
  Pendente,
};

struct TTentativa {
  TDesfecho Desfecho;
  // The server's reason when it refused.
  QString Motivo;
};

TDesfecho desfechoDe(const TSituacao& ASituacao) {
  if (!ASituacao.Nosso)
    return TDesfecho::Desconhecido;
  if (ASituacao.Estado == IPP_JSTATE_COMPLETED)
    return TDesfecho::Impresso;
  if (ASituacao.Terminado())
    return ASituacao.ComecouAImprimir ? TDesfecho::TalvezImpresso : TDesfecho::Cancelado;
  return TDesfecho::Pendente;
}

// A cancel the server refuses: not allowed to this user (also where it asks
// for credentials, which the agent has none to give), or not possible.
bool cancelamentoRecusado(ipp_status_t AStatus) {
  return AStatus == IPP_STATUS_ERROR_NOT_AUTHORIZED || AStatus == IPP_STATUS_ERROR_FORBIDDEN ||
         AStatus == IPP_STATUS_ERROR_NOT_AUTHENTICATED || AStatus == IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED ||
         AStatus == IPP_STATUS_ERROR_NOT_POSSIBLE;
}

// Cancels AJob when the server shows it is the agent's and still active,
// then asks the server for its state: a cancel is done only once the
// server shows the job ended, whatever its answer to the cancel said.
//
// The check and the cancel go on one connection, one right after the
// other: a server can only give the number to another job once it has
// forgotten this one, which takes it a restart (or its spool cleared under
// it), and a restart ends this connection, so the cancel then never goes.
// What remains is a server that reuses a number while it runs, which a
// print server does not do; the state read after the cancel is checked
// again all the same.
TTentativa cancelar(const TTrabalhoPendente& AJob) {
  TLimiteConexao limite;
  limite.Prazo = std::min(Relogio::now() + AJob.Limite, fimDosCancelamentos());
  const TConexao conexao(AJob.Servidor, limite, limite.Prazo, TEsperas::Limitadas);
  if (conexao.Http() == nullptr)
    return {TDesfecho::SemServidor, {}};
  const std::optional<TSituacao> antes = situacao(conexao, AJob.Servidor, AJob.Fila, AJob.Id, AJob.Identidade);
  if (!antes) {
    conexao.Desistir();
    return {TDesfecho::SemResposta, {}};
  }
  if (!antes->Nosso || antes->Terminado())
    return {desfechoDe(*antes), {}};
  ipp_t* resposta = cupsDoRequest(conexao.Http(), pedidoDeTrabalho(IPP_OP_CANCEL_JOB, AJob.Servidor, AJob.Fila, AJob.Id),
                                  AJob.Fila.Recurso.constData());
  // A refusal may come as an HTTP status, with no IPP answer.
  const ipp_status_t status = resposta != nullptr ? ippGetStatusCode(resposta) : cupsLastError();
  const QString motivo = QString::fromUtf8(cupsLastErrorString());
  ippDelete(resposta);
  if (resposta == nullptr && !cancelamentoRecusado(status)) {
    conexao.Desistir();
    return {TDesfecho::SemResposta, {}};
  }
  const TConexao* consulta = &conexao;
  // The server may end the connection with its refusal.
  std::optional<TConexao> outra;
  if (resposta == nullptr) {
    outra.emplace(AJob.Servidor, limite, limite.Prazo, TEsperas::Limitadas);
    consulta = &*outra;
  }
  const std::optional<TSituacao> depois = situacao(*consulta, AJob.Servidor, AJob.Fila, AJob.Id, AJob.Identidade);
  if (!depois) {
    consulta->Desistir();
    return {TDesfecho::SemResposta, {}};
  }
  const TDesfecho desfecho = desfechoDe(*depois);
  if (desfecho == TDesfecho::Pendente && cancelamentoRecusado(status))
    return {TDesfecho::Recusado, motivo};
  return {desfecho, {}};
}

// Where the outcome of a cancel that the log should hold goes.
std::mutex avisoTrava;
std::function<void(const QString&)> avisoCancelamentos;

void avisar(const QString& ATexto) {
  std::function<void(const QString&)> aviso;
  {
    const std::lock_guard trava(avisoTrava);
    aviso = avisoCancelamentos;
  }
  if (aviso)
    aviso(ATexto);
}

// The jobs waiting to be cancelled, worked through by one thread at a time,
// which runs while any is left, until the end of the time cancels have.
//
// A job is done once the server shows it ended and no exchange of its print
// is still open at the server: a document the server takes after a cancel
// brings the job back (held, with its document), so the job is cancelled
// again once each such exchange has ended there (its late answer came, or
// the server dropped the connection).
class TCancelamentos {
public:
  // Adds AJob, or to the job already there the connection AVigia (-1: none)
  // of an exchange of its print that is still open at the server; the
  // descriptor is then the cancels' to close.
  void Adicionar(TTrabalhoPendente AJob, int AVigia = -1) {
    const std::lock_guard trava(FTrava);
    auto entrada = std::find_if(FPendentes.begin(), FPendentes.end(),
                                [&](const TEntrada& AEntrada) { return AEntrada.Job.MesmoTrabalho(AJob); });
    if (entrada == FPendentes.end()) {
      FPendentes.push_back({std::move(AJob), {}, false, false});
      entrada = std::prev(FPendentes.end());
    } else {
      entrada->Job.Incerto = entrada->Job.Incerto || AJob.Incerto;
    }
    if (AVigia >= 0) {
      entrada->Vigias.push_back(AVigia);
      entrada->Confirmado = false;
    }
    iniciar();
  }

  // Starts the thread again when jobs wait and none runs (it could not be
  // started when they were added).
  void Retomar() {
    const std::lock_guard trava(FTrava);
    if (!FPendentes.empty())
      iniciar();
  }

  // Waits until no job is left (of AJobs, when given), the thread has
  // stopped, or APrazo; the jobs still left (of AJobs). ABastaSemServidor:
  // a job whose last try found its server refusing connections is not
  // waited for (a refusal is an answer: nothing can be done there now).
  std::vector<TTrabalhoPendente> Aguardar(Relogio::time_point APrazo,
                                          const std::vector<TTrabalhoPendente>* AJobs = nullptr,
                                          bool ABastaSemServidor = false) {
    std::unique_lock trava(FTrava);
    const auto restantes = [&] {
      std::vector<TTrabalhoPendente> jobs;
      for (const TEntrada& entrada : FPendentes)
        if (AJobs == nullptr || std::any_of(AJobs->begin(), AJobs->end(), [&](const TTrabalhoPendente& AJob) {
              return AJob.MesmoTrabalho(entrada.Job);
            }))
          jobs.push_back(entrada.Job);
      return jobs;
    };
    if (!FPendentes.empty())
      iniciar();
    const auto aguardados = [&] {
      return std::any_of(FPendentes.begin(), FPendentes.end(), [&](const TEntrada& AEntrada) {
        return !(ABastaSemServidor && AEntrada.SemServidor) &&
               (AJobs == nullptr || std::any_of(AJobs->begin(), AJobs->end(), [&](const TTrabalhoPendente& AJob) {
                  return AJob.MesmoTrabalho(AEntrada.Job);
                }));
      });
    };
    FMudou.wait_until(trava, APrazo, [&] { return !FRodando || !aguardados(); });
    return restantes();
  }

private:
  struct TEntrada {
    TTrabalhoPendente Job;
    // The connections of exchanges still open at the server.
    std::vector<int> Vigias;
    // The server has shown the job ended since the last of those ended.
    bool Confirmado = false;
    // The last try found the server refusing connections.
    bool SemServidor = false;
  };

  // With FTrava held. A thread that cannot be started leaves the jobs for
  // the next exchange to try again.
  void iniciar() {
    if (FRodando)
      return;
    try {
      std::thread([this] { executar(); }).detach();
      FRodando = true;
    } catch (const std::system_error&) {
    }
  }

  void executar() {
    for (;;) {
      std::vector<TTrabalhoPendente> rodada;
      std::vector<pollfd> vigias;
      {
        const std::lock_guard trava(FTrava);
        if (FPendentes.empty() || Relogio::now() >= fimDosCancelamentos()) {
          FRodando = false;
          FMudou.notify_all();
          return;
        }
        for (const TEntrada& entrada : FPendentes) {
          if (!entrada.Confirmado)
            rodada.push_back(entrada.Job);
          for (const int vigia : entrada.Vigias)
            vigias.push_back({vigia, POLLIN, 0});
        }
      }
      for (const TTrabalhoPendente& job : rodada)
        concluir(job, cancelar(job));

      // The pause, during which an exchange still open at the server may
      // end.
      const auto pausa = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::clamp<Relogio::duration>(fimDosCancelamentos() - Relogio::now(), Relogio::duration::zero(),
                                        PausaCancelamentos));
      if (vigias.empty())
        std::this_thread::sleep_for(pausa);
      else if (::poll(vigias.data(), vigias.size(), static_cast<int>(pausa.count())) > 0)
        for (const pollfd& vigia : vigias)
          if (vigia.revents != 0 && terminou(vigia.fd))
            encerrada(vigia.fd);
    }
  }

  // Takes the outcome of a try to cancel AJob. An entry that ends closes
  // the connections it watched, whatever the outcome.
  void concluir(const TTrabalhoPendente& AJob, const TTentativa& ATentativa) {
    const TDesfecho desfecho = ATentativa.Desfecho;
    QString aviso;
    {
      const std::lock_guard trava(FTrava);
      const auto entrada = std::find_if(FPendentes.begin(), FPendentes.end(),
                                        [&](const TEntrada& AEntrada) { return AEntrada.Job.MesmoTrabalho(AJob); });
      if (entrada == FPendentes.end())
        return;
      entrada->SemServidor = desfecho == TDesfecho::SemServidor;
      if (desfecho == TDesfecho::SemServidor || desfecho == TDesfecho::SemResposta ||
          desfecho == TDesfecho::Pendente) {
        FMudou.notify_all();
        return;
      }
      // A job that ended may still come back with a document an exchange
      // still open brings: it is asked again once those have ended.
      if ((desfecho == TDesfecho::Cancelado || desfecho == TDesfecho::TalvezImpresso) && !entrada->Vigias.empty()) {
        entrada->Confirmado = true;
        return;
      }
      const QString trabalho =
          QStringLiteral("o trabalho %1 da impressora [%2]").arg(AJob.Id).arg(AJob.Impressora);
      switch (desfecho) {
      case TDesfecho::Impresso:
        aviso = QStringLiteral("O servidor de impressão imprimiu %1, cuja impressão tinha falhado").arg(trabalho);
        break;
      case TDesfecho::TalvezImpresso:
        aviso = QStringLiteral("O servidor de impressão cancelou %1 depois de começar a imprimi-lo: o documento pode "
                               "ter sido impresso")
                    .arg(trabalho);
        break;
      case TDesfecho::Cancelado:
        if (entrada->Job.Incerto)
          aviso = QStringLiteral("O servidor de impressão confirmou o cancelamento d%1: o documento não será "
                                 "impresso")
                      .arg(trabalho);
        break;
      case TDesfecho::Desconhecido:
        aviso = entrada->Job.Identidade.Conhecida()
                    ? QStringLiteral("O servidor de impressão não tem mais %1: o documento não será impresso por "
                                     "esse trabalho; o trabalho que tiver hoje esse número não é deste programa e "
                                     "fica como está")
                          .arg(trabalho)
                    : QStringLiteral("Cancelamento d%1 não enviado: guardado sem a identidade do trabalho, o "
                                     "servidor de impressão não pode mostrar que o trabalho com esse número é o "
                                     "deste programa, e ele fica como está; o documento pode ainda ser impresso")
                          .arg(trabalho);
        break;
      case TDesfecho::Recusado:
        aviso = QStringLiteral("O servidor de impressão recusou o cancelamento d%1: %2; o documento pode ainda ser "
                               "impresso")
                    .arg(trabalho, ATentativa.Motivo);
        break;
      default:
        break;
      }
      for (const int vigia : entrada->Vigias)
        ::close(vigia);
      FPendentes.erase(entrada);
    }
    // Those waiting for the entry learn of its end once its line is told.
    if (!aviso.isEmpty())
      avisar(aviso);
    const std::lock_guard trava(FTrava);
    FMudou.notify_all();
  }

  // True once the exchange on AVigia, which has something to read, has
  // ended at the server: its answer has begun, the server closed the
  // connection, or the connection failed. An interim answer ("100
  // Continue", which the server sends once it has a request's head) is read
  // and the watch goes on.
  static bool terminou(int AVigia) {
    for (;;) {
      char dados[4096];
      const ssize_t lidos = ::recv(AVigia, dados, sizeof dados, MSG_PEEK | MSG_DONTWAIT);
      if (lidos < 0)
        return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
      const QByteArray inicio = QByteArray::fromRawData(dados, static_cast<qsizetype>(lidos));
      if (lidos == 0 || !inicio.startsWith("HTTP/1.") || inicio.size() < 10 || inicio.at(9) != '1')
        return true;
      const qsizetype fim = inicio.indexOf("\r\n\r\n");
      if (fim < 0)
        return false;
      ::recv(AVigia, dados, static_cast<size_t>(fim + 4), MSG_DONTWAIT);
    }
  }

  // The exchange whose connection is AVigia has ended at the server: its job
  // is cancelled again.
  void encerrada(int AVigia) {
    const std::lock_guard trava(FTrava);
    for (TEntrada& entrada : FPendentes)
      if (std::erase(entrada.Vigias, AVigia) > 0) {
        ::close(AVigia);
        entrada.Confirmado = false;
        return;
      }
  }

  std::mutex FTrava;
  std::condition_variable FMudou;
  std::vector<TEntrada> FPendentes;
  bool FRodando = false;
};

TCancelamentos& cancelamentos() {
  // Never destroyed: its thread may still run when the program ends.
  static TCancelamentos* const unico = new TCancelamentos;
  return *unico;
}

// Raised when an exchange passes its bound.
class ETempoEsgotado : public Exception {
public:
  using Exception::Exception;
};

// Raised, with the step's refusal, when a step's whole request left the
// agent and its answer was lost (TConexao::RespostaPerdida): the server
// may have taken it, and is asked before the step counts as failed.
class ERespostaPerdida : public Exception {
public:
  using Exception::Exception;
};

// A job the agent created: its number and what identifies it.
struct TCriado {
  int Id = 0;
  TIdentidade Identidade;
};

// ---- One exchange ----

// The threads that run the exchanges, each kept a while for the next one:
// libcups sets up per thread what a destination list needs, which costs a
// fresh thread a few milliseconds on every list.
class TTrabalhadores {
public:
  // A task runs the work and returns what tells its caller that it is done,
  // which runs once its thread counts as idle again: a caller that
  // starts its next exchange at once finds the thread it just used.
  using TTarefa = std::function<std::function<void()>()>;

  // Runs ATarefa on an idle thread, or on a new one when none is idle;
  // raises std::system_error when that cannot be started.
  void Executar(TTarefa ATarefa) {
    const std::lock_guard trava(FTrava);
    FTarefas.push_back(std::move(ATarefa));
    if (FTarefas.size() <= FOciosos) {
      FAviso.notify_one();
      return;
    }
    try {
      std::thread([this] { atender(); }).detach();
    } catch (...) {
      FTarefas.pop_back();
      throw;
    }
  }

private:
  void atender() {
    std::unique_lock trava(FTrava);
    ++FOciosos;
    for (;;) {
      const bool temTarefa = FAviso.wait_for(trava, TempoOcioso, [this] { return !FTarefas.empty(); });
      --FOciosos;
      if (!temTarefa)
        return;
      const TTarefa tarefa = std::move(FTarefas.front());
      FTarefas.pop_front();
      trava.unlock();
      const std::function<void()> aviso = tarefa();
      trava.lock();
      ++FOciosos;
      trava.unlock();
      aviso();
      trava.lock();
    }
  }

  static constexpr auto TempoOcioso = 60s;
  std::mutex FTrava;
  std::condition_variable FAviso;
  std::deque<TTarefa> FTarefas;
  size_t FOciosos = 0;
};

TTrabalhadores& trabalhadores() {
  // Never destroyed: its threads may still run when the program ends.
  static TTrabalhadores* const unico = new TTrabalhadores;
  return *unico;
}

// Runs APasso on a thread of the pool, with a connection of its own to the
// print server (AServidor) that waits as AEsperas, and waits for it until
// ALimite from now or the stop's deadline, whichever comes first (a stop
// that begins meanwhile counts). Past that, raises the time-out, naming the
// step (AOque); the thread is left to end by itself, and what APasso
// returns then goes to ASobra (a job created for a print that has failed by
// then). A thread that cannot be started raises with the system's reason.
//
// An exchange left without its answer (its caller gave up, its bound
// passed, the connection failed) is given up (TConexao::Desistir): what
// that gives goes to AAoDesistir when set, which then owns the descriptor.
// A list of queues counts as left when its caller gave up.
template <typename T>
T trocar(const TServidor& AServidor, const QString& AOque, std::chrono::milliseconds ALimite, TEsperas AEsperas,
         std::function<T(const TConexao&)> APasso, std::function<void(T)> ASobra = nullptr,
         std::function<void(int)> AAoDesistir = nullptr) {
  struct TEstado {
    TLimiteConexao Limite;
    std::mutex Trava;
    std::condition_variable Aviso;
    bool Pronta = false;
    // The thread is done with the exchange (also once its caller has left).
    bool Encerrada = false;
    std::optional<T> Valor;
    std::exception_ptr Erro;
  };
  cancelamentos().Retomar();
  const Relogio::time_point prazo = VelPrazoAte(ALimite);
  const auto estado = std::make_shared<TEstado>();
  const bool entregaDesistencia = static_cast<bool>(AAoDesistir);
  try {
    trabalhadores().Executar([estado, AServidor, prazo, AEsperas, APasso = std::move(APasso),
                              ASobra = std::move(ASobra),
                              AAoDesistir = std::move(AAoDesistir)]() -> std::function<void()> {
      std::optional<T> valor;
      std::exception_ptr erro;
      {
        const TConexao conexao(AServidor, estado->Limite, prazo, AEsperas);
        try {
          valor = APasso(conexao);
        } catch (...) {
          erro = std::current_exception();
        }
        if (AEsperas == TEsperas::Limitadas ? !conexao.FoiRespondida() : estado->Limite.Abandonada.load()) {
          const int vigia = conexao.Desistir();
          if (AAoDesistir)
            AAoDesistir(vigia);
          else if (vigia >= 0)
            ::close(vigia);
        }
      }
      return [estado, valor = std::move(valor), erro, ASobra] {
        std::unique_lock trava(estado->Trava);
        estado->Encerrada = true;
        estado->Aviso.notify_all();
        if (!estado->Limite.Abandonada) {
          estado->Valor = valor;
          estado->Erro = erro;
          estado->Pronta = true;
        } else if (valor && ASobra) {
          trava.unlock();
          ASobra(*valor);
        }
      };
    });
  } catch (const std::system_error& e) {
    throw Exception(QStringLiteral("Não foi possível falar com o servidor de impressão: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(e.code().value()))));
  }

  std::unique_lock trava(estado->Trava);
  while (!estado->Pronta) {
    const Relogio::time_point fim = std::min(prazo, VelPrazoParada());
    const Relogio::time_point agora = Relogio::now();
    if (agora >= fim)
      break;
    estado->Aviso.wait_until(trava, std::min(fim, agora + IntervaloEspera));
  }
  if (!estado->Pronta) {
    estado->Limite.Abandonada = true;
    // The thread gives the exchange up within a tenth of a second, and hands
    // it to the cancels before its caller does: a cancel confirmed meanwhile
    // would not yet know of an exchange still open at the server.
    if (entregaDesistencia)
      estado->Aviso.wait_until(trava, Relogio::now() + EsperaDesistencia, [&] { return estado->Encerrada; });
    trava.unlock();
    const QString porque = VelPrazoParada() <= prazo ? QStringLiteral("parada do programa")
                                                     : QStringLiteral("%1 ms").arg(ALimite.count());
    throw ETempoEsgotado(QStringLiteral("Tempo esgotado no servidor de impressão %1 (%2)").arg(AOque, porque));
  }
  if (estado->Erro)
    std::rethrow_exception(estado->Erro);
  return std::move(*estado->Valor);
}

// The queue named AImpressora (without regard to case), none when the
// server has no such queue or cannot be reached.
std::optional<TFila> acharFila(const TServidor& AServidor, const QString& AImpressora,
                               std::chrono::milliseconds ALimite) {
  return trocar<std::optional<TFila>>(
      AServidor, QStringLiteral("ao listar as impressoras"), ALimite, TEsperas::DaBiblioteca,
      [AImpressora](const TConexao& AConexao) -> std::optional<TFila> {
        const DestList dests(AConexao);
        for (const cups_dest_t& dest : dests) {
          if (dest.instance != nullptr ||
              QString::fromUtf8(dest.name).compare(AImpressora, Qt::CaseInsensitive) != 0)
            continue;
          TFila fila{cupsGetOption("printer-uri-supported", dest.num_options, dest.options), {}};
          if (fila.Uri.isEmpty()) {
            char uri[HTTP_MAX_URI];
            httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                             "/printers/%s", dest.name);
            fila.Uri = uri;
          }
          char esquema[HTTP_MAX_URI], usuario[HTTP_MAX_URI], host[HTTP_MAX_URI], recurso[HTTP_MAX_URI];
          int porta = 0;
          httpSeparateURI(HTTP_URI_CODING_ALL, fila.Uri.constData(), esquema, sizeof esquema, usuario,
                          sizeof usuario, host, sizeof host, &porta, recurso, sizeof recurso);
          fila.Recurso = recurso;
          return fila;
        }
        return std::nullopt;
      });
}

// The answer of a job step when the server took it; raises with the
// server's reason otherwise.
ipp_t* aceita(ipp_t* AResposta, const QString& AImpressora) {
  if (AResposta != nullptr && ippGetStatusCode(AResposta) <= IPP_STATUS_OK_EVENTS_COMPLETE)
    return AResposta;
  ippDelete(AResposta);
  raiseRefused(AImpressora);
}

// Raises ERespostaPerdida, with the server's reason, when the answer to the
// step's request on AConexao was lost; the exchange has ended then, and its
// connection is not watched.
void perdida(const TConexao& AConexao, const QString& AImpressora) {
  if (!AConexao.RespostaPerdida())
    return;
  AConexao.Respondida();
  // A connection the other end closed leaves the library no error of its
  // own to tell.
  const QString motivo = cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE
                             ? QString::fromUtf8(cupsLastErrorString())
                             : QStringLiteral("conexão encerrada antes da resposta do servidor de impressão");
  throw ERespostaPerdida(QStringLiteral("Trabalho recusado pela impressora [%1]: %2").arg(AImpressora, motivo));
}

// The answer to the request sent whole on AConexao (null when none could be
// read); raises as perdida() when it was lost.
ipp_t* receber(const TConexao& AConexao, const TFila& AFila, const QString& AImpressora) {
  ipp_t* resposta = cupsGetResponse(AConexao.Http(), AFila.Recurso.constData());
  if (resposta != nullptr)
    AConexao.Respondida();
  else
    perdida(AConexao, AImpressora);
  return resposta;
}

// Sends APedido (freed here) on AConexao; the answer when the server took
// it, else raises with its reason.
ipp_t* pedir(const TConexao& AConexao, ipp_t* APedido, const TFila& AFila, const QString& AImpressora) {
  if (AConexao.Http() == nullptr) {
    ippDelete(APedido);
    raiseRefused(AImpressora);
  }
  ipp_t* resposta = cupsDoRequest(AConexao.Http(), APedido, AFila.Recurso.constData());
  if (resposta != nullptr)
    AConexao.Respondida();
  return aceita(resposta, AImpressora);
}

} // namespace

QStringList VelImpressorasInstaladas(std::chrono::milliseconds ALimite) {
  return trocar<QStringList>(servidorDaThread(), QStringLiteral("ao listar as impressoras"), ALimite,
                             TEsperas::DaBiblioteca, [](const TConexao& AConexao) {
                               QStringList result;
                               const DestList dests(AConexao);
                               for (const cups_dest_t& dest : dests)
                                 if (dest.instance == nullptr)
                                   result.append(QString::fromUtf8(dest.name));
                               return result;
                             });
}

QString VelImpressoraPadrao(std::chrono::milliseconds ALimite) {
  return trocar<QString>(servidorDaThread(), QStringLiteral("ao ler a impressora padrão"), ALimite,
                         TEsperas::DaBiblioteca, [](const TConexao& AConexao) {
                           const DestList dests(AConexao);
                           for (const cups_dest_t& dest : dests)
                             if (dest.is_default)
                               return QString::fromUtf8(dest.name);
                           return QString();
                         });
}

void VelDefinirImpressoraPadrao(const QString& AImpressora, std::chrono::milliseconds ALimite) {
  trocar<bool>(
      servidorDaThread(), QStringLiteral("ao definir a impressora padrão [%1]").arg(AImpressora), ALimite,
      TEsperas::DaBiblioteca, [AImpressora](const TConexao& AConexao) {
        DestList dests(AConexao);
        bool found = false;
        for (cups_dest_t& dest : dests) {
          const bool chosen = dest.instance == nullptr && !found &&
                              QString::fromUtf8(dest.name).compare(AImpressora, Qt::CaseInsensitive) == 0;
          dest.is_default = chosen ? 1 : 0;
          found = found || chosen;
        }
        if (AImpressora.isEmpty() || !found)
          raiseNotFound(AImpressora);
        if (!dests.Save(AConexao))
          throw Exception(QStringLiteral("Não foi possível definir a impressora padrão [%1]: %2")
                              .arg(AImpressora, QString::fromUtf8(cupsLastErrorString())));
        return true;
      });
}

bool VelImpressoraExiste(const QString& AImpressora, std::chrono::milliseconds ALimite) {
  return !AImpressora.isEmpty() && acharFila(servidorDaThread(), AImpressora, ALimite).has_value();
}

int VelEnviarTrabalhoRaw(const QString& AImpressora, const QByteArray& ADados, const QString& ATitulo,
                         std::chrono::milliseconds ALimite) {
  return VelEnviarTrabalho(AImpressora, ADados, ATitulo, QStringLiteral(CUPS_FORMAT_RAW), 1, false, ALimite);
}

int VelEnviarTrabalho(const QString& AImpressora, const QByteArray& ADados, const QString& ATitulo,
                      const QString& AFormato, int ACopias, bool AUmLado, std::chrono::milliseconds ALimite) {
  // A zero-byte document is refused and leaves its job pending forever.
  if (ADados.isEmpty())
    return 0;
  const TServidor servidor = servidorDaThread();
  const std::optional<TFila> achada =
      AImpressora.isEmpty() ? std::nullopt : acharFila(servidor, AImpressora, ALimite);
  if (!achada)
    raiseNotFound(AImpressora);
  const TFila fila = *achada;
  const QByteArray title = ATitulo.toUtf8();
  const QByteArray format = AFormato.toUtf8();
  const auto cancelarDepois = [servidor, fila, AImpressora, ALimite](const TCriado& AJob, bool AIncerto = false,
                                                                     int AVigia = -1) {
    cancelamentos().Adicionar({servidor, fila, AImpressora, AJob.Id, ALimite, AIncerto, AJob.Identidade}, AVigia);
  };

  // The job is created open; it prints only once the last step closes it,
  // so that a job whose document the server took without answering can
  // still be cancelled before it prints. A job whose identity cannot be
  // read is given no document: it prints nothing, and nothing could show
  // later that the job of its number is still this one.
  const TCriado criado = trocar<TCriado>(
      servidor, QStringLiteral("ao criar o trabalho [%1]").arg(AImpressora), ALimite, TEsperas::Limitadas,
      [=](const TConexao& AConexao) {
        ipp_t* pedido = pedidoDeTrabalho(IPP_OP_CREATE_JOB, servidor, fila, 0);
        ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.constData());
        cups_option_t* options = nullptr;
        int optionCount = 0;
        if (ACopias > 1)
          optionCount = cupsAddOption("copies", QByteArray::number(ACopias).constData(), optionCount, &options);
        if (AUmLado)
          optionCount = cupsAddOption(CUPS_SIDES, CUPS_SIDES_ONE_SIDED, optionCount, &options);
        cupsEncodeOptions2(pedido, optionCount, options, IPP_TAG_JOB);
        cupsFreeOptions(optionCount, options);
        ipp_t* resposta = pedir(AConexao, pedido, fila, AImpressora);
        TCriado job{ippGetInteger(ippFindAttribute(resposta, "job-id", IPP_TAG_INTEGER), 0), identidadeDe(resposta)};
        ippDelete(resposta);
        if (job.Id <= 0)
          raiseRefused(AImpressora);
        // The answer of a creation holds no uuid: the job is asked for it,
        // also once the caller has left (the job is then cancelled).
        if (!job.Identidade.Conhecida()) {
          AConexao.Limitar(VelPrazoAte(ALimite));
          ipp_t* atributos =
              cupsDoRequest(AConexao.Http(), pedidoDeSituacao(servidor, fila, job.Id), fila.Recurso.constData());
          if (atributos != nullptr && ippGetStatusCode(atributos) <= IPP_STATUS_OK_EVENTS_COMPLETE)
            job.Identidade = identidadeDe(atributos);
          ippDelete(atributos);
          if (!job.Identidade.Conhecida())
            raiseRefused(AImpressora);
        }
        return job;
      },
      [cancelarDepois](TCriado AJob) { cancelarDepois(AJob); });
  const int jobId = criado.Id;

  // A step of the job given up on while the server may still take it: the
  // job is cancelled again once that exchange has ended at the server.
  const auto vigiar = [cancelarDepois, criado](int AVigia) { cancelarDepois(criado, AVigia >= 0, AVigia); };
  const auto talvez = [jobId](const QString& AMotivo) {
    return EVelTalvezImpresso(AMotivo + QStringLiteral(": o documento pode ainda ser impresso, até que o servidor de "
                                                       "impressão confirme o cancelamento do trabalho %1")
                                            .arg(jobId));
  };
  // A step whose answer was lost (ERespostaPerdida, which the server may
  // have taken all the same) is decided by what the server then shows of
  // the job: true when the print has gone to the printer, false when the
  // step counts as taken and the next one follows; raises the step's
  // refusal when the server shows it was not taken (the job is then
  // cancelled), the "may still print" failure when the server cannot be
  // asked.
  //
  // The document was taken when the job holds one (number-of-documents).
  // The job was closed when it no longer waits for one (no "job-incoming"
  // among its job-state-reasons): pending, held or stopped, it waits only
  // for its printer. Printing or printed, it has gone to the printer either
  // way. A job that ended cancelled or aborted after it began printing
  // (time-at-processing) may have printed: it is named so, never as one
  // that will not print, and is not sent again.
  const auto decidir = [&](const ERespostaPerdida& AErro, bool AFechamento) -> bool {
    std::optional<TSituacao> lida;
    try {
      lida = trocar<std::optional<TSituacao>>(
          servidor, QStringLiteral("ao consultar o trabalho [%1]").arg(AImpressora), ALimite, TEsperas::Limitadas,
          [=](const TConexao& AConexao) { return situacao(AConexao, servidor, fila, jobId, criado.Identidade); });
    } catch (const ETempoEsgotado& e) {
      cancelarDepois(criado, true);
      throw talvez(AErro.Message() + QStringLiteral("; ") + e.Message());
    }
    if (!lida) {
      cancelarDepois(criado, true);
      throw talvez(AErro.Message());
    }
    if (!lida->Nosso)
      throw Exception(AErro.Message() +
                      QStringLiteral("; o servidor de impressão não tem mais o trabalho %1").arg(jobId));
    if (lida->Estado == IPP_JSTATE_PROCESSING || lida->Estado == IPP_JSTATE_COMPLETED)
      return true;
    if (lida->Terminado()) {
      if (lida->ComecouAImprimir)
        throw EVelTalvezImpresso(AErro.Message() +
                                 QStringLiteral(": o servidor de impressão cancelou o trabalho %1 depois de começar "
                                                "a imprimi-lo: o documento pode ter sido impresso")
                                     .arg(jobId));
      throw AErro;
    }
    if (AFechamento ? lida->Aberto : lida->Documentos < 1)
      throw AErro;
    return AFechamento;
  };
  try {
    const auto enviarDocumento = [&] {
      return trocar<bool>(
          servidor, QStringLiteral("ao enviar o documento [%1]").arg(AImpressora), ALimite, TEsperas::Limitadas,
          [=](const TConexao& AConexao) {
            if (AConexao.Http() == nullptr)
              raiseRefused(AImpressora);
            ipp_t* pedido = pedidoDeTrabalho(IPP_OP_SEND_DOCUMENT, servidor, fila, jobId);
            ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_NAME, "document-name", nullptr, title.constData());
            ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                         format.constData());
            ippAddBoolean(pedido, IPP_TAG_OPERATION, "last-document", 0);
            // The request's length is known, so that once its bytes are
            // written the whole request has left the agent.
            const http_status_t inicio =
                cupsSendRequest(AConexao.Http(), pedido, fila.Recurso.constData(),
                                ippLength(pedido) + static_cast<size_t>(ADados.size()));
            const bool enviado =
                inicio == HTTP_STATUS_CONTINUE &&
                cupsWriteRequestData(AConexao.Http(), ADados.constData(), static_cast<size_t>(ADados.size())) ==
                    HTTP_STATUS_CONTINUE &&
                httpFlushWrite(AConexao.Http()) >= 0;
            ippDelete(pedido);
            if (inicio != HTTP_STATUS_CONTINUE && inicio != HTTP_STATUS_ERROR)
              AConexao.Respondida();
            if (!enviado)
              raiseRefused(AImpressora);
            AConexao.PedidoInteiro();
            ippDelete(aceita(receber(AConexao, fila, AImpressora), AImpressora));
            return false;
          },
          nullptr, vigiar);
    };
    const auto fechar = [&] {
      return trocar<bool>(
          servidor, QStringLiteral("ao fechar o trabalho [%1]").arg(AImpressora), ALimite, TEsperas::Limitadas,
          [=](const TConexao& AConexao) {
            if (AConexao.Http() == nullptr)
              raiseRefused(AImpressora);
            // A request this short leaves whole once it is written at all.
            AConexao.PedidoInteiro();
            ipp_t* pedido = pedidoDeTrabalho(IPP_OP_CLOSE_JOB, servidor, fila, jobId);
            const http_status_t inicio =
                cupsSendRequest(AConexao.Http(), pedido, fila.Recurso.constData(), ippLength(pedido));
            ippDelete(pedido);
            if (inicio != HTTP_STATUS_CONTINUE || httpFlushWrite(AConexao.Http()) < 0) {
              if (inicio != HTTP_STATUS_CONTINUE && inicio != HTTP_STATUS_ERROR)
                AConexao.Respondida();
              perdida(AConexao, AImpressora);
              raiseRefused(AImpressora);
            }
            ippDelete(aceita(receber(AConexao, fila, AImpressora), AImpressora));
            return true;
          },
          nullptr, vigiar);
    };
    bool impresso = false;
    try {
      impresso = enviarDocumento();
    } catch (const ERespostaPerdida& e) {
      impresso = decidir(e, false);
    }
    if (!impresso) {
      try {
        fechar();
      } catch (const ERespostaPerdida& e) {
        decidir(e, true);
      }
    }
  } catch (const ETempoEsgotado& e) {
    // The server may have the document, or the closed job, and not have
    // answered yet.
    cancelarDepois(criado, true);
    throw talvez(e.Message());
  } catch (const EVelTalvezImpresso&) {
    throw;
  } catch (...) {
    cancelarDepois(criado);
    throw;
  }
  return jobId;
}

// ---- Cancels kept from one run to the next ----

namespace {

// One line a job, its fields separated by tabs: the job's id, the print
// server's name (a host or a socket's path), its port, whether it is asked
// for encryption (the library's value), the user, the queue's URI, the
// queue's resource, the queue's name as the print was given it, then the
// job's identity: its uuid, its creation time, and its name and user as the
// server keeps them (these two percent-encoded, as a title may hold a tab).
//
// A line of the eight first fields alone (written before the identity was
// kept) is read with no identity: nothing can show that the job of its
// number is still the one it was, so it is never cancelled; its entry ends
// with a line that says so.
QByteArray linhaDoTrabalho(const TTrabalhoPendente& AJob) {
  const TIdentidade& identidade = AJob.Identidade;
  return QByteArray::number(AJob.Id) + '\t' + AJob.Servidor.Nome + '\t' + QByteArray::number(AJob.Servidor.Porta) +
         '\t' + QByteArray::number(static_cast<int>(AJob.Servidor.Cifra)) + '\t' + AJob.Servidor.Usuario + '\t' +
         AJob.Fila.Uri + '\t' + AJob.Fila.Recurso + '\t' + AJob.Impressora.toUtf8() + '\t' +
         identidade.Uuid.toPercentEncoding() + '\t' + QByteArray::number(identidade.Criacao) + '\t' +
         identidade.Nome.toPercentEncoding() + '\t' + identidade.Usuario.toPercentEncoding() + '\n';
}

constexpr qsizetype CamposSemIdentidade = 8;
constexpr qsizetype CamposComIdentidade = 12;

std::optional<TTrabalhoPendente> trabalhoDaLinha(const QByteArray& ALinha) {
  const QList<QByteArray> campos = ALinha.split('\t');
  if (campos.size() != CamposSemIdentidade && campos.size() != CamposComIdentidade)
    return std::nullopt;
  bool idOk = false;
  bool portaOk = false;
  bool cifraOk = false;
  bool criacaoOk = true;
  TTrabalhoPendente job;
  job.Id = campos[0].toInt(&idOk);
  job.Servidor.Nome = campos[1];
  job.Servidor.Porta = campos[2].toInt(&portaOk);
  job.Servidor.Cifra = static_cast<http_encryption_t>(campos[3].toInt(&cifraOk));
  job.Servidor.Usuario = campos[4];
  job.Fila.Uri = campos[5];
  job.Fila.Recurso = campos[6];
  job.Impressora = QString::fromUtf8(campos[7]);
  job.Limite = TimeOutServidorImpressao;
  job.Incerto = true;
  if (campos.size() == CamposComIdentidade)
    job.Identidade = {QByteArray::fromPercentEncoding(campos[8]), campos[9].toInt(&criacaoOk),
                      QByteArray::fromPercentEncoding(campos[10]), QByteArray::fromPercentEncoding(campos[11])};
  if (!idOk || !portaOk || !cifraOk || !criacaoOk || job.Id <= 0 || job.Servidor.Nome.isEmpty() ||
      job.Fila.Recurso.isEmpty())
    return std::nullopt;
  return job;
}

// The message of a file of kept cancels that cannot be read.
QString naoLido(const QString& AArquivo, const QString& AMotivo) {
  return QStringLiteral("Não foi possível ler o arquivo %1: %2; os cancelamentos guardados nele não serão "
                        "enviados, e o arquivo fica como está")
      .arg(AArquivo, AMotivo);
}

// Why AArquivo, which exists, cannot be read; empty when it can.
QString motivoIlegivel(const QString& AArquivo) {
  QFile arquivo(AArquivo);
  if (!arquivo.exists() || arquivo.open(QIODevice::ReadOnly))
    return {};
  return arquivo.errorString();
}

// Writes AJobs to AArquivo, whole; removes it when there are none.
void gravarCancelamentos(const QString& AArquivo, const std::vector<TTrabalhoPendente>& AJobs) {
  if (AJobs.empty()) {
    QFile arquivo(AArquivo);
    if (arquivo.exists() && !arquivo.remove())
      throw EFileWriteError(AArquivo, arquivo.errorString());
    return;
  }
  QByteArray bytes;
  for (const TTrabalhoPendente& job : AJobs)
    bytes += linhaDoTrabalho(job);
  ReplaceFileWhole(AArquivo, bytes);
}

QString naoCancelado(const TTrabalhoPendente& AJob) {
  return QStringLiteral("Cancelamento do trabalho %1 da impressora [%2] não confirmado pelo servidor de impressão "
                        "antes do encerramento: o documento pode ainda ser impresso; o cancelamento será enviado "
                        "de novo no próximo início do programa")
      .arg(AJob.Id)
      .arg(AJob.Impressora);
}

QString naoGuardado(const TTrabalhoPendente& AJob, const QString& AArquivo) {
  return QStringLiteral("Cancelamento do trabalho %1 da impressora [%2] não confirmado pelo servidor de impressão "
                        "antes do encerramento: o documento pode ainda ser impresso; o cancelamento não foi "
                        "guardado, pois o arquivo %3 não pode ser lido")
      .arg(AJob.Id)
      .arg(AJob.Impressora, AArquivo);
}

} // namespace

void VelDefinirAvisoCancelamentos(std::function<void(const QString&)> AAviso) {
  const std::lock_guard trava(avisoTrava);
  avisoCancelamentos = std::move(AAviso);
}

QStringList VelGuardarCancelamentos(const QString& AArquivo, TVelRelogioParada::time_point APrazo) {
  const std::vector<TTrabalhoPendente> restantes = cancelamentos().Aguardar(APrazo);
  QStringList linhas;
  // A file that cannot be read holds cancels this run never read: it is
  // neither replaced nor removed.
  const QString ilegivel = motivoIlegivel(AArquivo);
  if (!ilegivel.isEmpty()) {
    for (const TTrabalhoPendente& job : restantes)
      linhas.append(naoGuardado(job, AArquivo));
    linhas.append(naoLido(AArquivo, ilegivel));
    return linhas;
  }
  gravarCancelamentos(AArquivo, restantes);
  for (const TTrabalhoPendente& job : restantes)
    linhas.append(naoCancelado(job));
  return linhas;
}

void VelRetomarCancelamentos(const QString& AArquivo, std::chrono::milliseconds ALimite) {
  if (!QFile::exists(AArquivo))
    return;
  const Relogio::time_point prazo = VelPrazoAte(ALimite);
  QFile arquivo(AArquivo);
  if (!arquivo.open(QIODevice::ReadOnly))
    throw Exception(naoLido(AArquivo, arquivo.errorString()));
  const QList<QByteArray> linhas = arquivo.readAll().split('\n');
  arquivo.close();
  std::vector<TTrabalhoPendente> jobs;
  for (const QByteArray& linha : linhas)
    if (const std::optional<TTrabalhoPendente> job = trabalhoDaLinha(linha)) {
      jobs.push_back(*job);
      cancelamentos().Adicionar(*job);
    }
  // The start waits for a server that answers slowly, never for one that
  // refuses connections: those cancels go on in the background and stay in
  // the file until their server answers about them.
  gravarCancelamentos(AArquivo, cancelamentos().Aguardar(prazo, &jobs, true));
}
