#include "VelPrintServer.h"

#include "VelBase.h"
#include "VelParada.h"

#include <cups/cups.h>

#include <algorithm>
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
// tenth of a second and gives up once its caller has left. A destination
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

// A connection of its own to the print server, whose waits are AEsperas
// (Limitadas: as ALimite says, which must outlive it); Http() is null when
// the server cannot be reached by APrazoConexao.
class TConexao {
public:
  TConexao(const TServidor& AServidor, TLimiteConexao& ALimite, Relogio::time_point APrazoConexao,
           TEsperas AEsperas) {
    const auto restante = std::chrono::duration_cast<std::chrono::milliseconds>(APrazoConexao - Relogio::now());
    const int msConexao = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(restante.count(), 1, INT_MAX));
    FHttp = httpConnect2(AServidor.Nome.constData(), AServidor.Porta, nullptr, AF_UNSPEC, AServidor.Cifra, 1,
                         msConexao, nullptr);
    if (FHttp != nullptr && AEsperas == TEsperas::Limitadas)
      httpSetTimeout(FHttp, IntervaloConexaoSegundos, podeEsperar, &ALimite);
  }
  ~TConexao() { httpClose(FHttp); }
  TConexao(const TConexao&) = delete;
  TConexao& operator=(const TConexao&) = delete;

  http_t* Http() const { return FHttp; }

private:
  http_t* FHttp = nullptr;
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

// A job the agent created for a print that then failed: cancelled once its
// server answers, each try bounded by Limite.
struct TTrabalhoPendente {
  TServidor Servidor;
  TFila Fila;
  int Id = 0;
  std::chrono::milliseconds Limite{};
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

// True once the server has answered the cancel of AJob (also when the job
// had already ended): there is nothing more to do for it.
bool cancelar(const TTrabalhoPendente& AJob) {
  TLimiteConexao limite;
  limite.Prazo = VelPrazoAte(AJob.Limite);
  const TConexao conexao(AJob.Servidor, limite, limite.Prazo, TEsperas::Limitadas);
  if (conexao.Http() == nullptr)
    return false;
  ipp_t* resposta = cupsDoRequest(conexao.Http(), pedidoDeTrabalho(IPP_OP_CANCEL_JOB, AJob.Servidor, AJob.Fila, AJob.Id),
                                  AJob.Fila.Recurso.constData());
  const bool respondido = resposta != nullptr;
  ippDelete(resposta);
  return respondido;
}

// The jobs waiting to be cancelled, worked through by one thread at a time,
// which runs while any is left, until the stop's deadline.
class TCancelamentos {
public:
  void Adicionar(TTrabalhoPendente AJob) {
    const std::lock_guard trava(FTrava);
    FPendentes.push_back(std::move(AJob));
    iniciar();
  }

  // Starts the thread again when jobs wait and none runs (it could not be
  // started when they were added).
  void Retomar() {
    const std::lock_guard trava(FTrava);
    if (!FPendentes.empty())
      iniciar();
  }

private:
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
      {
        const std::lock_guard trava(FTrava);
        if (FPendentes.empty() || VelParadaVencida()) {
          FRodando = false;
          return;
        }
        rodada = FPendentes;
      }
      for (const TTrabalhoPendente& job : rodada)
        if (cancelar(job)) {
          const std::lock_guard trava(FTrava);
          std::erase_if(FPendentes, [&](const TTrabalhoPendente& outro) {
            return outro.Id == job.Id && outro.Servidor.Nome == job.Servidor.Nome &&
                   outro.Servidor.Porta == job.Servidor.Porta;
          });
        }
      std::this_thread::sleep_for(PausaCancelamentos);
    }
  }

  std::mutex FTrava;
  std::vector<TTrabalhoPendente> FPendentes;
  bool FRodando = false;
};

TCancelamentos& cancelamentos() {
  // Never destroyed: its thread may still run when the program ends.
  static TCancelamentos* const unico = new TCancelamentos;
  return *unico;
}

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
template <typename T>
T trocar(const TServidor& AServidor, const QString& AOque, std::chrono::milliseconds ALimite, TEsperas AEsperas,
         std::function<T(const TConexao&)> APasso, std::function<void(T)> ASobra = nullptr) {
  struct TEstado {
    TLimiteConexao Limite;
    std::mutex Trava;
    std::condition_variable Aviso;
    bool Pronta = false;
    std::optional<T> Valor;
    std::exception_ptr Erro;
  };
  cancelamentos().Retomar();
  const Relogio::time_point prazo = VelPrazoAte(ALimite);
  const auto estado = std::make_shared<TEstado>();
  try {
    trabalhadores().Executar([estado, AServidor, prazo, AEsperas, APasso = std::move(APasso),
                              ASobra = std::move(ASobra)]() -> std::function<void()> {
      std::optional<T> valor;
      std::exception_ptr erro;
      try {
        const TConexao conexao(AServidor, estado->Limite, prazo, AEsperas);
        valor = APasso(conexao);
      } catch (...) {
        erro = std::current_exception();
      }
      return [estado, valor = std::move(valor), erro, ASobra] {
        std::unique_lock trava(estado->Trava);
        if (!estado->Limite.Abandonada) {
          estado->Valor = valor;
          estado->Erro = erro;
          estado->Pronta = true;
          estado->Aviso.notify_all();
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
    trava.unlock();
    const QString porque = VelPrazoParada() <= prazo ? QStringLiteral("parada do programa")
                                                     : QStringLiteral("%1 ms").arg(ALimite.count());
    throw Exception(QStringLiteral("Tempo esgotado no servidor de impressão %1 (%2)").arg(AOque, porque));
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

// Sends APedido (freed here) on AConexao; the answer when the server took
// it, else raises with its reason.
ipp_t* pedir(const TConexao& AConexao, ipp_t* APedido, const TFila& AFila, const QString& AImpressora) {
  if (AConexao.Http() == nullptr) {
    ippDelete(APedido);
    raiseRefused(AImpressora);
  }
  return aceita(cupsDoRequest(AConexao.Http(), APedido, AFila.Recurso.constData()), AImpressora);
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
  const auto cancelarDepois = [servidor, fila, ALimite](int AJobId) {
    cancelamentos().Adicionar({servidor, fila, AJobId, ALimite});
  };

  // The job is created open; it prints only once the last step closes it,
  // so that a job whose document the server took without answering can
  // still be cancelled before it prints.
  const int jobId = trocar<int>(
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
        const int id = ippGetInteger(ippFindAttribute(resposta, "job-id", IPP_TAG_INTEGER), 0);
        ippDelete(resposta);
        if (id <= 0)
          raiseRefused(AImpressora);
        return id;
      },
      cancelarDepois);

  try {
    trocar<bool>(servidor, QStringLiteral("ao enviar o documento [%1]").arg(AImpressora), ALimite,
                 TEsperas::Limitadas, [=](const TConexao& AConexao) {
                   if (AConexao.Http() == nullptr)
                     raiseRefused(AImpressora);
                   ipp_t* pedido = pedidoDeTrabalho(IPP_OP_SEND_DOCUMENT, servidor, fila, jobId);
                   ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_NAME, "document-name", nullptr,
                                title.constData());
                   ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                                format.constData());
                   ippAddBoolean(pedido, IPP_TAG_OPERATION, "last-document", 0);
                   const bool enviado =
                       cupsSendRequest(AConexao.Http(), pedido, fila.Recurso.constData(), CUPS_LENGTH_VARIABLE) ==
                           HTTP_STATUS_CONTINUE &&
                       cupsWriteRequestData(AConexao.Http(), ADados.constData(),
                                            static_cast<size_t>(ADados.size())) == HTTP_STATUS_CONTINUE;
                   ippDelete(pedido);
                   if (!enviado)
                     raiseRefused(AImpressora);
                   ippDelete(aceita(cupsGetResponse(AConexao.Http(), fila.Recurso.constData()), AImpressora));
                   return true;
                 });
    trocar<bool>(servidor, QStringLiteral("ao fechar o trabalho [%1]").arg(AImpressora), ALimite,
                 TEsperas::Limitadas, [=](const TConexao& AConexao) {
                   ippDelete(pedir(AConexao, pedidoDeTrabalho(IPP_OP_CLOSE_JOB, servidor, fila, jobId), fila,
                                   AImpressora));
                   return true;
                 });
  } catch (...) {
    cancelarDepois(jobId);
    throw;
  }
  return jobId;
}
