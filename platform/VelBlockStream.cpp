/*
 * Port waits that a program stop can cut short, plus the error, bandwidth and receive-buffer logic
 * of TVelBlockStream. Every wait ends at the earlier of its own limit and VelPrazoParada(), and it
 * sleeps in slices no longer than VelVoltaDaEsperaDePorta, so a stop that begins mid-wait is seen
 * within one slice. Received bytes gather in FEntrada; the Recv methods take from it first and
 * call receber only for what is still missing. Failures are recorded in FLastError and
 * FLastErrorDesc, and raise only when FRaiseExcept is set.
 */
#include "VelBlockStream.h"

#include "VelParada.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>

namespace {

// Pieces of a bandwidth-limited write: a twentieth of a second's worth.
constexpr int kFatiasPorSegundo = 20;
// Nothing tells when the other side takes bytes: while some are on their
// way, their count is looked at again after a pause that starts this short
// (most printers have taken them by then) and doubles up to the longest.
constexpr std::chrono::microseconds kPrimeiraEsperaEntrega{50};
constexpr std::chrono::milliseconds kMaiorEsperaEntrega = VelVoltaDaEsperaDePorta;

} // namespace

std::chrono::steady_clock::time_point VelFimDaEsperaDePorta(std::chrono::steady_clock::time_point ALimite) {
  return std::min(ALimite, VelPrazoParada());
}

// Milliseconds to sleep next, rounded up and capped at one slice; 0 once the end has passed.
int VelSonoDaEsperaDePorta(std::chrono::steady_clock::time_point ALimite) {
  using Duracao = std::chrono::steady_clock::duration;
  const Duracao falta = VelFimDaEsperaDePorta(ALimite) - std::chrono::steady_clock::now();
  if (falta <= Duracao::zero())
    return 0;
  const Duracao sono = std::min<Duracao>(falta, VelVoltaDaEsperaDePorta);
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(sono).count());
}

// AEsperar is called once more with 0 after the end, as a last poll; its first non-zero result
// ends the loop and is returned.
int VelEsperarPorta(std::chrono::steady_clock::time_point ALimite,
                    const std::function<int(int AMilissegundos)>& AEsperar) {
  for (;;) {
    const int sono = VelSonoDaEsperaDePorta(ALimite);
    if (const int r = AEsperar(sono); r != 0 || sono == 0)
      return r;
  }
}

void VelPausarPorta(std::chrono::milliseconds APausa) {
  VelEsperarPorta(std::chrono::steady_clock::now() + APausa, [](int AMilissegundos) {
    std::this_thread::sleep_for(std::chrono::milliseconds(AMilissegundos));
    return 0;
  });
}

// ---- TVelBlockStream ----

TVelBlockStream::Relogio::time_point TVelBlockStream::limiteDe(int AMilissegundos) {
  // A negative time-out counts as 0, so the limit is already due.
  return Relogio::now() + std::chrono::milliseconds(std::max(AMilissegundos, 0));
}

// -1 stands for no limit; otherwise whole milliseconds left, rounded up and clamped to 0..INT_MAX.
int TVelBlockStream::restante(Relogio::time_point ALimite) {
  if (ALimite == Relogio::time_point::max())
    return -1;
  const auto falta = std::chrono::ceil<std::chrono::milliseconds>(ALimite - Relogio::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(falta.count(), 0, INT_MAX));
}

TVelBlockStream::Relogio::time_point TVelBlockStream::prazoDeEntrega(int ATimeOut) const {
  // A time-out of 0 or less waits without limit; a positive one is never shorter than
  // FPausaMaxima.
  if (ATimeOut <= 0)
    return VelPrazoAte(Relogio::duration::max());
  return VelPrazoAte(std::max<Relogio::duration>(FPausaMaxima, std::chrono::milliseconds(ATimeOut)));
}

// Returns 0 once Pendentes reports no bytes left, its error or Esperar's, or ETIMEDOUT. The
// deadline restarts only when the count falls below the lowest seen so far, so a peer that keeps
// reading is never cut off. Pauses grow 50, 100, 200 µs and so on, up to kMaiorEsperaEntrega.
int TVelBlockStream::aguardarEntrega(const std::function<int(int& AQuantos)>& Pendentes,
                                     const std::function<int(Relogio::duration AEspera)>& Esperar,
                                     const std::function<Relogio::time_point()>& APrazo) {
  int menor = INT_MAX;
  Relogio::time_point limite{};
  Relogio::duration espera = kPrimeiraEsperaEntrega;
  for (;;) {
    int quantos = 0;
    if (const int erro = Pendentes(quantos); erro != 0)
      return erro;
    if (quantos <= 0)
      return 0;
    // A byte taken since the lowest count: the other side still reads.
    if (quantos < menor) {
      menor = quantos;
      limite = APrazo();
    }
    // The stop's deadline is read anew: a stop may have begun meanwhile.
    const Relogio::time_point fim = VelFimDaEsperaDePorta(limite);
    const Relogio::time_point agora = Relogio::now();
    if (fim <= agora)
      return ETIMEDOUT;
    if (const int erro = Esperar(std::min<Relogio::duration>(espera, fim - agora)); erro != 0)
      return erro;
    espera = std::min<Relogio::duration>(espera * 2, kMaiorEsperaEntrega);
  }
}

void TVelBlockStream::limparErro() {
  FLastError = 0;
  FLastErrorDesc.clear();
}

// Records an errno value and its text without raising.
void TVelBlockStream::anotar(int ACodigo) {
  FLastError = ACodigo;
  FLastErrorDesc = QString::fromUtf8(strerrordesc_np(ACodigo));
}

void TVelBlockStream::falha(int ACodigo, const QString& ADescricao) {
  FLastError = ACodigo;
  FLastErrorDesc = ADescricao;
  if (FRaiseExcept)
    lancar(ACodigo, ADescricao);
}

void TVelBlockStream::falhaDoSistema(int ACodigo) { falha(ACodigo, QString::fromUtf8(strerrordesc_np(ACodigo))); }

qsizetype TVelBlockStream::fatiaDeEnvio(qsizetype ATamanho) const {
  // At 9600 bytes/s a piece is 9600 / 20 = 480 bytes; at least 1 byte, never more than ATamanho.
  return FMaxSendBandwidth > 0 ? std::min<qsizetype>(ATamanho, std::max(1, FMaxSendBandwidth / kFatiasPorSegundo))
                               : ATamanho;
}

void TVelBlockStream::limitarBanda(qsizetype ABytes) {
  if (FMaxSendBandwidth <= 0)
    return;
  const Relogio::time_point agora = Relogio::now();
  if (FProximoEnvio > agora)
    std::this_thread::sleep_until(FProximoEnvio);
  // Starting from the later of now and the previous slot means idle time earns no burst. 480 bytes
  // at 9600 bytes/s move the next send 50 ms on.
  FProximoEnvio = std::max(FProximoEnvio, agora) +
                  std::chrono::duration_cast<Relogio::duration>(std::chrono::nanoseconds(
                      static_cast<qint64>(ABytes) * 1000000000LL / FMaxSendBandwidth));
}

QByteArray TVelBlockStream::RecvBufferStr(int ACount, int ATimeOut) {
  if (!exigirAberto() || ACount <= 0)
    return QByteArray();
  const Relogio::time_point limite = limiteDe(ATimeOut);
  // When receber fails, empty is returned and what came stays in FEntrada for the next call.
  while (FEntrada.size() < ACount)
    if (!receber(limite))
      return QByteArray();
  const QByteArray result = FEntrada.left(ACount);
  FEntrada.remove(0, ACount);
  return result;
}

QByteArray TVelBlockStream::RecvTerminated(int ATimeOut, const QByteArray& ATerminator) {
  // An empty terminator makes this a plain packet read.
  if (ATerminator.isEmpty())
    return RecvPacket(ATimeOut);
  if (!exigirAberto())
    return QByteArray();
  const Relogio::time_point limite = limiteDe(ATimeOut);
  qsizetype fim;
  while ((fim = FEntrada.indexOf(ATerminator)) < 0)
    if (!receber(limite))
      return QByteArray();
  const QByteArray result = FEntrada.left(fim);
  // The terminator is removed as well, though it is not returned.
  FEntrada.remove(0, fim + ATerminator.size());
  return result;
}

QByteArray TVelBlockStream::RecvPacket(int ATimeOut) {
  if (!exigirAberto())
    return QByteArray();
  // Buffered bytes are returned before any new read is made.
  if (FEntrada.isEmpty() && !receber(limiteDe(ATimeOut)))
    return QByteArray();
  QByteArray result;
  result.swap(FEntrada);
  return result;
}

quint8 TVelBlockStream::RecvByte(int ATimeOut) {
  const QByteArray lido = RecvBufferStr(1, ATimeOut);
  // A time-out also gives 0, the same as a received zero byte.
  return lido.isEmpty() ? 0 : static_cast<quint8>(lido.at(0));
}
