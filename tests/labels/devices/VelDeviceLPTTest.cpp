// The parallel port and file driver through the device component: file ports
// and plain paths, devices and regular files under /dev, chunks, the stream
// and thread modes, a printer that stops taking data, and a pipe whose
// reader reads slowly or not at all.
#include "VelBase.h"
#include "VelDevice.h"
#include "VelDeviceLPT.h"
#include "VelParada.h"
#include "support/VelFailingAllocation.h"
#include "support/VelStopDuringWait.h"
#include "support/VelTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

class VelDeviceLPTTest : public ::testing::Test {
protected:
  // A port name that no rule takes before the printer list would ask the
  // machine's print server: point it at one that does not exist.
  static void SetUpTestSuite() { qputenv("CUPS_SERVER", "/nonexistent/velorim-cups.sock"); }

  void SetUp() override { device.SetArqLOG(dir.filePath(QStringLiteral("device.log"))); }
  void TearDown() override { device.Desativar(); }

  QString caminho(const QString& ANome) const { return dir.filePath(ANome); }
  // A pipe ANome in the test's folder and its reader's end, held for reading
  // and writing (it never sees the end of the data between the jobs'
  // openings) and not blocking; -1 when it cannot be made.
  int pipeComLeitor(const QString& ANome) const {
    const QByteArray fifo = QFile::encodeName(caminho(ANome));
    if (::mkfifo(fifo.constData(), 0600) != 0)
      return -1;
    return ::open(fifo.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  }
  QByteArray log() const { return ReadFileBytes(device.ArqLOG()); }
  TVelDeviceLPT& driver() const { return dynamic_cast<TVelDeviceLPT&>(*device.DeviceAtivo()); }

  QTemporaryDir dir;
  TVelDevice device;
};

// The message of the exception an action raises, and whether it was of class E.
template <class E>
QString mensagemDe(const std::function<void()>& AAcao) {
  try {
    AAcao();
  } catch (const E& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return QStringLiteral("<other exception> ") + QString::fromUtf8(e.what());
  }
  return QStringLiteral("<no exception>");
}

TEST_F(VelDeviceLPTTest, AFilePortStartsEmptyAtEachActivationAndAppendsEachJob) {
  for (const QString& prefixo : {QStringLiteral("FILE:"), QStringLiteral("file:"), QString()}) {
    SCOPED_TRACE(prefixo.toStdString());
    const QString arquivo = caminho(QStringLiteral("saida.prn"));
    WriteFileBytes(arquivo, "conteudo antigo");
    device.SetPorta(prefixo + arquivo);
    ASSERT_EQ(device.DeviceType(), TVelDeviceType::dtFile);

    device.Ativar();
    EXPECT_EQ(ReadFileBytes(arquivo), QByteArray());
    device.EnviaString("\x02L\r\nE\r\n");
    device.EnviaString(QByteArray("\x00\xFF\r", 3));
    EXPECT_EQ(ReadFileBytes(arquivo), QByteArray("\x02L\r\nE\r\n\x00\xFF\r", 10));
    device.Desativar();

    device.Ativar();
    device.EnviaString("segunda");
    device.Desativar();
    EXPECT_EQ(ReadFileBytes(arquivo), "segunda");
  }
}

TEST_F(VelDeviceLPTTest, ChunksArePausedAndLogged) {
  const QString arquivo = caminho(QStringLiteral("etq.txt"));
  device.SetPorta(arquivo);
  device.SetSendBytesCount(100);
  device.SetSendBytesInterval(5);
  device.Ativar();
  QByteArray job;
  for (int i = 0; i < 250; ++i)
    job += static_cast<char>('a' + i % 26);
  device.EnviaString(job);
  device.EnviaString(QByteArray());

  EXPECT_EQ(ReadFileBytes(arquivo), job);
  const QByteArray texto = log();
  EXPECT_EQ(texto.count("  BytesToSend:100\r\n"), 3);
  EXPECT_EQ(texto.count("  Sleep(5)\r\n"), 3);
  EXPECT_EQ(texto.count("  TVelDeviceLPT.EnviaString \r\n"), 2);
  EXPECT_TRUE(texto.contains("  NomeArq: " + arquivo.toUtf8() + "\r\n"));
  EXPECT_FALSE(texto.contains("  DeleteFile("));
}

TEST_F(VelDeviceLPTTest, AParallelKindPortIsWrittenFromTheStartByEveryJob) {
  const QString arquivo = caminho(QStringLiteral("paralela.prn"));
  device.SetPorta(arquivo);
  device.SetDeviceType(TVelDeviceType::dtParallel);
  device.Ativar();
  device.EnviaString("ABC");
  device.EnviaString("D");
  EXPECT_EQ(ReadFileBytes(arquivo), "D");
}

TEST_F(VelDeviceLPTTest, OpenAndWriteFailuresRaiseAndDevicesAreNeverCreated) {
  struct Caso {
    QString porta;
    QString comeco;
  };
  const std::vector<Caso> casos = {
      {caminho(QStringLiteral("falta/x.prn")), QStringLiteral("EInOutError: Erro de E/S 2 (No such file or directory) em ")},
      {QStringLiteral("/dev/velorim-no-such-device"), QStringLiteral("EInOutError: Erro de E/S 2 ")},
      {QStringLiteral("FILE:/dev/velorim-no-such-device.prn"), QStringLiteral("EInOutError: Erro de E/S 2 ")},
      {QStringLiteral("LPT9"), QStringLiteral("EInOutError: Erro de E/S 2 (No such file or directory) em /dev/lp8")},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.porta.toStdString());
    device.SetPorta(caso.porta);
    const QString mensagem = mensagemDe<Exception>([&] { device.Ativar(); });
    EXPECT_TRUE(mensagem.startsWith(caso.comeco)) << mensagem.toStdString();
    EXPECT_FALSE(device.Ativo());
  }
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/dev/velorim-no-such-device")));
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/dev/velorim-no-such-device.prn")));
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/dev/lp8")));

  // /dev/full opens, is neither deleted nor replaced, and refuses every write.
  device.SetPorta(QStringLiteral("/dev/full"));
  device.Ativar();
  EXPECT_EQ(mensagemDe<EInOutError>([&] { device.EnviaString("x"); }),
            QStringLiteral("Erro de E/S 28 (No space left on device) em /dev/full"));
  device.Desativar();
  struct stat info {};
  ASSERT_EQ(::stat("/dev/full", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST_F(VelDeviceLPTTest, StreamModeNamesAParallelPortThatCannotBeOpened) {
  device.SetPorta(QStringLiteral("/dev/velorim-no-such-lp"));
  device.SetDeviceType(TVelDeviceType::dtParallel);
  driver().SetUsarStream(true);
  EXPECT_EQ(mensagemDe<EStreamError>([&] { device.Ativar(); }),
            QStringLiteral("Porta /dev/velorim-no-such-lp não acessível"));

  // A file port names the system's reason instead.
  device.SetDeviceType(TVelDeviceType::dtFile);
  driver().SetUsarStream(true);
  device.SetPorta(caminho(QStringLiteral("falta/y.prn")));
  EXPECT_TRUE(mensagemDe<EStreamError>([&] { device.Ativar(); }).startsWith(QStringLiteral("Erro de E/S 2 ")));

  // A port that opens works as in the plain mode.
  const QString arquivo = caminho(QStringLiteral("stream.prn"));
  device.SetPorta(arquivo);
  device.Ativar();
  device.EnviaString("AB");
  device.EnviaString("CD");
  EXPECT_EQ(ReadFileBytes(arquivo), "ABCD");
}

TEST_F(VelDeviceLPTTest, ThreadModeSendsInPiecesAndReportsFailures) {
  const QString arquivo = caminho(QStringLiteral("thread.prn"));
  device.SetPorta(arquivo);
  driver().SetUsarThread(true);
  device.Ativar();
  QByteArray job;
  for (int i = 0; i < 600; ++i)
    job += static_cast<char>(i);
  device.EnviaString(job);
  EXPECT_EQ(ReadFileBytes(arquivo), job);
  EXPECT_EQ(log().count("  TVelDeviceLPT.EnviaString  - UsarThread\r\n"), 1);
  EXPECT_EQ(log().count("  BytesToSend:256\r\n"), 2);
  EXPECT_EQ(log().count("  BytesToSend:88\r\n"), 1);
  device.Desativar();

  device.SetPorta(QStringLiteral("/dev/full"));
  device.Ativar();
  EXPECT_EQ(mensagemDe<EInOutError>([&] { device.EnviaString("x"); }),
            QStringLiteral("Erro de E/S 28 (No space left on device) em /dev/full"));
}

// A port that takes nothing (a pipe nobody reads yet) makes the waiting caller
// give up; the piece in progress is finished before the call returns.
TEST_F(VelDeviceLPTTest, ThreadModeGivesUpWhenThePortMakesNoProgress) {
  const QString arquivo = caminho(QStringLiteral("fifo.prn"));
  device.SetPorta(arquivo);
  driver().SetUsarThread(true);
  device.Ativar();
  ASSERT_TRUE(QFile::remove(arquivo));
  ASSERT_EQ(::mkfifo(QFile::encodeName(arquivo).constData(), 0600), 0);

  QByteArray lido;
  std::thread leitor([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // Opened without waiting for a writer, and read with a deadline: a sender
    // that gave up before opening its end must not hold the reader for good.
    const int fd = ::open(QFile::encodeName(arquivo).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
      return;
    const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buffer[512];
    for (;;) {
      const auto falta =
          std::chrono::duration_cast<std::chrono::milliseconds>(prazo - std::chrono::steady_clock::now()).count();
      pollfd espera{fd, POLLIN, 0};
      if (falta <= 0 || ::poll(&espera, 1, static_cast<int>(falta)) <= 0)
        break;
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0)
        lido.append(buffer, n);
      else if (n == 0 || errno != EAGAIN)
        break;
    }
    ::close(fd);
  });
  const QString mensagem = mensagemDe<Exception>([&] { device.EnviaString(QByteArray(600, 'z')); });
  leitor.join();
  EXPECT_EQ(mensagem, QStringLiteral("Erro gravando em: %1 ").arg(arquivo));
  EXPECT_EQ(lido, QByteArray(256, 'z'));
}

using Relogio = std::chrono::steady_clock;

// A printer on a pseudo-terminal: the port is its /dev/pts side, in raw mode
// so that bytes pass unchanged; it takes data only while the test reads the
// other side, and once the terminal's buffers are full a write waits. The
// test holds the port open too, so that the port's side never looks closed
// (reading the other side would fail) between the jobs' own openings.
class ImpressoraPty {
public:
  ImpressoraPty() {
    FMestre = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FMestre < 0 || ::grantpt(FMestre) != 0 || ::unlockpt(FMestre) != 0)
      return;
    const QString porta = QString::fromLocal8Bit(::ptsname(FMestre));
    FEscravo = ::open(QFile::encodeName(porta).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios modo{};
    if (FEscravo < 0 || ::tcgetattr(FEscravo, &modo) != 0)
      return;
    ::cfmakeraw(&modo);
    if (::tcsetattr(FEscravo, TCSANOW, &modo) == 0)
      FPorta = porta;
  }
  ImpressoraPty(const ImpressoraPty&) = delete;
  ImpressoraPty& operator=(const ImpressoraPty&) = delete;
  ~ImpressoraPty() {
    Desligar();
    if (FEscravo >= 0)
      ::close(FEscravo);
  }

  bool Pronta() const { return !FPorta.isEmpty(); }
  const QString& Porta() const { return FPorta; }

  // Reads what the port received until it ends with AFim or ALimite passes.
  QByteArray LerAte(const QByteArray& AFim, Relogio::time_point ALimite) {
    QByteArray lido;
    char buffer[4096];
    while (!lido.endsWith(AFim)) {
      const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(ALimite - Relogio::now()).count();
      pollfd espera{FMestre, POLLIN, 0};
      if (falta <= 0 || ::poll(&espera, 1, static_cast<int>(falta)) <= 0)
        break;
      const ssize_t n = ::read(FMestre, buffer, sizeof buffer);
      if (n <= 0)
        break;
      lido.append(buffer, n);
    }
    return lido;
  }

  // Closes the test's side: every write to the port, one that waits
  // included, fails from then on.
  void Desligar() {
    if (FMestre >= 0)
      ::close(FMestre);
    FMestre = -1;
  }

private:
  int FMestre = -1;
  int FEscravo = -1;
  QString FPorta;
};

// Reads from the pipe's end AArquivo (not blocking) until ATotal bytes came
// or ALimite passed, in pieces of at most APedaco with APausa after each.
QByteArray lerPipe(int AArquivo, qsizetype ATotal, Relogio::time_point ALimite, qsizetype APedaco = 65536,
                   std::chrono::milliseconds APausa = std::chrono::milliseconds(0)) {
  QByteArray lido;
  while (lido.size() < ATotal && Relogio::now() < ALimite) {
    pollfd espera{AArquivo, POLLIN, 0};
    if (::poll(&espera, 1, 100) <= 0)
      continue;
    QByteArray pedaco(std::min(APedaco, ATotal - lido.size()), '\0');
    const ssize_t n = ::read(AArquivo, pedaco.data(), static_cast<size_t>(pedaco.size()));
    if (n > 0)
      lido.append(pedaco.constData(), n);
    std::this_thread::sleep_for(APausa);
  }
  return lido;
}

// A job on a thread of its own, so that the test can give up waiting for it.
// The thread goes on by itself after that: the job must own what it uses.
class Trabalho {
public:
  explicit Trabalho(std::function<void()> AAcao) : FEstado(std::make_shared<Estado>()) {
    std::thread([estado = FEstado, acao = std::move(AAcao)] {
      const QString mensagem = MessageOf(acao);
      const std::lock_guard<std::mutex> trava(estado->mutex);
      estado->mensagem = mensagem;
      estado->fim.notify_all();
    }).detach();
  }

  // The message of the Exception the job raised ("<no exception>" when it
  // raised none) once it has ended; nothing when it has not by ALimite.
  std::optional<QString> Fim(Relogio::time_point ALimite) {
    std::unique_lock<std::mutex> trava(FEstado->mutex);
    FEstado->fim.wait_until(trava, ALimite, [&] { return FEstado->mensagem.has_value(); });
    return FEstado->mensagem;
  }

private:
  struct Estado {
    std::mutex mutex;
    std::condition_variable fim;
    std::optional<QString> mensagem;
  };
  std::shared_ptr<Estado> FEstado;
};

// A label job as the label component runs it: open, send, close (also when
// the send raised).
void imprimir(TVelDevice& ADevice, const QByteArray& ADados) {
  ADevice.Ativar();
  try {
    ADevice.EnviaString(ADados);
  } catch (...) {
    ADevice.Desativar();
    throw;
  }
  ADevice.Desativar();
}

// A printer that stops taking data fails its job within the device's
// time-out, in both modes, and holds neither the job nor the port: the next
// job to the same port prints once the printer reads again, and nothing of
// the failed job comes after it.
TEST_F(VelDeviceLPTTest, AStuckPrinterFailsItsJobWithinTheTimeOutAndFreesThePort) {
  constexpr int kTimeOut = 300;
  // Generous: the test asserts that the job ends, not how fast.
  constexpr std::chrono::seconds kMargem(10);
  for (const bool comThread : {false, true}) {
    SCOPED_TRACE(comThread ? "UsarThread" : "plain");
    const auto impressora = std::make_shared<ImpressoraPty>();
    ASSERT_TRUE(impressora->Pronta());
    const QString porta = impressora->Porta();
    const QString arqLog = caminho(comThread ? QStringLiteral("thread.log") : QStringLiteral("plain.log"));

    const auto travado = std::make_shared<TVelDevice>();
    travado->SetArqLOG(arqLog);
    travado->SetPorta(porta);
    ASSERT_EQ(travado->DeviceType(), TVelDeviceType::dtFile);
    travado->SetTimeOutMilissegundos(kTimeOut);
    dynamic_cast<TVelDeviceLPT&>(*travado->DeviceAtivo()).SetUsarThread(comThread);
    // Far more than the terminal's buffers hold.
    Trabalho primeiro([travado, impressora] { imprimir(*travado, QByteArray(1 << 20, 'x')); });
    std::optional<QString> falha = primeiro.Fim(Relogio::now() + std::chrono::milliseconds(kTimeOut) + kMargem);
    if (!falha) {
      // The fault: release the write that still waits, then report it.
      impressora->Desligar();
      primeiro.Fim(Relogio::now() + kMargem);
      ADD_FAILURE() << "the job to a stuck printer did not end within its time-out";
      continue;
    }
    const QString erro = QStringLiteral("Erro gravando em: %1 ").arg(porta);
    EXPECT_EQ(*falha, erro);
    EXPECT_TRUE(ReadFileBytes(arqLog).contains("Exception: " + erro.toUtf8() + "\r\n"));

    // The printer reads again; what the failed job left in the terminal
    // comes first.
    const QByteArray etiqueta = "^XA^FDproximo^FS^XZ";
    const auto proximo = std::make_shared<TVelDevice>();
    proximo->SetPorta(porta);
    proximo->SetTimeOutMilissegundos(static_cast<int>(std::chrono::milliseconds(kMargem).count()));
    Trabalho segundo([proximo, etiqueta] { imprimir(*proximo, etiqueta); });
    const auto limite = Relogio::now() + kMargem;
    const QByteArray recebido = impressora->LerAte(etiqueta, limite);
    const std::optional<QString> fim = segundo.Fim(limite);
    impressora->Desligar();
    EXPECT_TRUE(recebido.endsWith(etiqueta));
    ASSERT_TRUE(fim.has_value()) << "the next job to the port did not end";
    EXPECT_EQ(*fim, QStringLiteral("<no exception>"));
  }
}

// A pipe waits for its reader within the device's time-out only: with no
// reader the job fails as an open does, the port is given back, and the next
// job to it prints once a reader is there.
TEST_F(VelDeviceLPTTest, APipeWithNoReaderFailsItsJobWithinTheTimeOutAndFreesThePort) {
  constexpr int kTimeOut = 300;
  // Generous: the test asserts that the job ends, not how fast.
  constexpr std::chrono::seconds kMargem(10);
  const QString fifo = caminho(QStringLiteral("impressora.fifo"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString porta = QStringLiteral("FILE:") + fifo;

  const auto semLeitor = std::make_shared<TVelDevice>();
  semLeitor->SetPorta(porta);
  semLeitor->SetTimeOutMilissegundos(kTimeOut);
  const auto inicio = Relogio::now();
  Trabalho primeiro([semLeitor] { imprimir(*semLeitor, "primeiro"); });
  const std::optional<QString> falha = primeiro.Fim(inicio + std::chrono::milliseconds(kTimeOut) + kMargem);
  // Held for reading and writing: it never sees the end of the data between
  // the job's openings.
  const int leitor = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(leitor, 0);
  if (!falha) {
    // The fault: the reader released the open that still waits.
    primeiro.Fim(Relogio::now() + kMargem);
    ::close(leitor);
    FAIL() << "the job to a pipe with no reader did not end within its time-out";
  }
  EXPECT_GE(Relogio::now() - inicio, std::chrono::milliseconds(kTimeOut));
  EXPECT_EQ(*falha, QStringLiteral("EInOutError: Erro de E/S 6 (No such device or address) em %1").arg(fifo));

  const auto proximo = std::make_shared<TVelDevice>();
  proximo->SetPorta(porta);
  proximo->SetTimeOutMilissegundos(kTimeOut);
  Trabalho segundo([proximo] { imprimir(*proximo, "segundo"); });
  // The job ends once the reader has read it.
  const QByteArray recebido = lerPipe(leitor, 7, Relogio::now() + kMargem);
  const std::optional<QString> fim = segundo.Fim(Relogio::now() + kMargem);
  ::close(leitor);
  ASSERT_TRUE(fim.has_value()) << "the next job to the port did not end";
  EXPECT_EQ(*fim, QStringLiteral("<no exception>"));
  EXPECT_EQ(recebido, "segundo");
}

// A pipe whose reader holds it open and never reads took the labels into the
// pipe's buffer: the job fails once the reader has read nothing for the
// longest pause of a printer, as a write that takes nothing does, and gives
// the port back.
TEST_F(VelDeviceLPTTest, APipeWhoseReaderNeverReadsFailsItsJob) {
  const QString fifo = caminho(QStringLiteral("impressora.fifo"));
  const int leitor = pipeComLeitor(QStringLiteral("impressora.fifo"));
  ASSERT_GE(leitor, 0);
  const QString porta = QStringLiteral("FILE:") + fifo;
  device.SetPorta(porta);
  device.SetTimeOutMilissegundos(300);
  // The longest pause of a reader, shortened for the test.
  driver().SetPausaMaxima(std::chrono::milliseconds(300));
  device.Ativar();
  const QString erro = QStringLiteral("Erro gravando em: %1 ").arg(porta);
  EXPECT_EQ(mensagemDe<Exception>([&] { device.EnviaString("^XA^FDetiqueta^FS^XZ"); }), erro);
  EXPECT_TRUE(log().contains("Exception: " + erro.toUtf8() + "\r\n"));
  device.Desativar();
  // The next activation writes nothing, and waits for nothing.
  device.Ativar();
  device.Desativar();
  // What the failed job wrote stays in the pipe for its reader.
  EXPECT_EQ(lerPipe(leitor, 20, Relogio::now() + std::chrono::seconds(10)), "^XA^FDetiqueta^FS^XZ");

  // In thread mode the sending thread, which waits for the reader, gives up
  // with its caller, long before the device's 20 s time-out.
  driver().SetUsarThread(true);
  device.SetTimeOutMilissegundos(20000);
  device.Ativar();
  const auto inicio = Relogio::now();
  EXPECT_EQ(mensagemDe<Exception>([&] { device.EnviaString("^XA^XZ"); }), erro);
  EXPECT_LT(Relogio::now() - inicio, std::chrono::seconds(10));
  device.Desativar();
  ::close(leitor);
}

// A reader that reads slowly but never stops is waited for: the time-out
// (300 ms) starts again with every byte it reads, though the whole job takes
// seconds, much of it after the last byte went into the pipe.
TEST_F(VelDeviceLPTTest, APipeReaderThatKeepsReadingIsWaitedForBeyondTheTimeOut) {
  const QString fifo = caminho(QStringLiteral("impressora.fifo"));
  const int leitor = pipeComLeitor(QStringLiteral("impressora.fifo"));
  ASSERT_GE(leitor, 0);
  device.SetPorta(QStringLiteral("FILE:") + fifo);
  device.SetTimeOutMilissegundos(300);
  device.Ativar();
  QByteArray trabalho;
  for (int i = 0; i < 256 * 1024; ++i)
    trabalho += static_cast<char>(i % 251);
  QByteArray recebido;
  // 2 KiB every 20 ms: some 100 KiB a second; the pipe holds 64 KiB.
  std::thread leitura([&] {
    recebido = lerPipe(leitor, trabalho.size(), Relogio::now() + std::chrono::seconds(30), 2048,
                       std::chrono::milliseconds(20));
  });
  const auto inicio = Relogio::now();
  const QString mensagem = mensagemDe<Exception>([&] { device.EnviaString(trabalho); });
  const auto duracao = Relogio::now() - inicio;
  leitura.join();
  ::close(leitor);
  EXPECT_EQ(mensagem, QStringLiteral("<no exception>"));
  EXPECT_GT(duracao, std::chrono::milliseconds(300));
  EXPECT_EQ(recebido.size(), trabalho.size());
  EXPECT_EQ(recebido, trabalho);
}

// A pipe's reader that takes part of a label and then reads nothing while
// it prints (8 s: longer than the device's 3 s time-out, shorter than the
// longest pause) gets the label once, whether the pipe held the rest and
// the port only waited for it to be read, or the port still had to write it.
TEST_F(VelDeviceLPTTest, APipeWhoseReaderPausesGetsItsLabelOnce) {
  const QString fifo = caminho(QStringLiteral("impressora.fifo"));
  const int leitor = pipeComLeitor(QStringLiteral("impressora.fifo"));
  ASSERT_GE(leitor, 0);
  device.SetPorta(QStringLiteral("FILE:") + fifo);
  device.SetTimeOutMilissegundos(3000);
  EXPECT_GE(driver().PausaMaxima(), std::chrono::seconds(60));
  device.Ativar();
  for (const qsizetype tamanho : {qsizetype{10000}, qsizetype{256 * 1024}}) {
    SCOPED_TRACE(tamanho);
    QByteArray etiqueta;
    for (qsizetype i = 0; i < tamanho; ++i)
      etiqueta += static_cast<char>(i % 251);
    QByteArray recebido;
    std::thread leitura([&] {
      recebido = lerPipe(leitor, 2048, Relogio::now() + std::chrono::seconds(10), 2048);
      std::this_thread::sleep_for(std::chrono::seconds(8));
      recebido += lerPipe(leitor, tamanho - recebido.size(), Relogio::now() + std::chrono::seconds(20));
    });
    const QString mensagem = mensagemDe<Exception>([&] { device.EnviaString(etiqueta); });
    leitura.join();
    EXPECT_EQ(mensagem, QStringLiteral("<no exception>"));
    EXPECT_EQ(recebido.size(), etiqueta.size());
    EXPECT_TRUE(recebido == etiqueta);
    EXPECT_EQ(lerPipe(leitor, 1, Relogio::now() + std::chrono::milliseconds(200)), QByteArray());
  }
  EXPECT_FALSE(log().contains("Erro")) << log().toStdString();
  device.Desativar();
  ::close(leitor);
}

// A reader that closes the pipe with bytes of the label unread (the program
// that forwards it has ended) fails the job at once, not after the longest
// pause, and the log keeps the system's reason.
TEST_F(VelDeviceLPTTest, APipeWhoseReaderLeavesWithBytesUnreadFailsAtOnce) {
  const QString fifo = caminho(QStringLiteral("impressora.fifo"));
  const QByteArray nome = QFile::encodeName(fifo);
  ASSERT_EQ(::mkfifo(nome.constData(), 0600), 0);
  const int leitor = ::open(nome.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(leitor, 0);
  const QString porta = QStringLiteral("FILE:") + fifo;
  device.SetPorta(porta);
  device.SetTimeOutMilissegundos(3000);
  device.Ativar();
  std::thread saida([&] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ::close(leitor);
  });
  const auto inicio = Relogio::now();
  const QString mensagem = mensagemDe<Exception>([&] { device.EnviaString(QByteArray(10000, 'x')); });
  const auto duracao = Relogio::now() - inicio;
  saida.join();
  EXPECT_EQ(mensagem, QStringLiteral("Erro gravando em: %1 ").arg(porta));
  EXPECT_TRUE(log().contains("Erro de E/S 32 (Broken pipe) em " + nome)) << log().toStdString();
  EXPECT_LT(duracao, std::chrono::seconds(30));
  device.Desativar();
}

// A regular file is a file port wherever it lies, /dev/shm included: it
// starts empty at each activation, takes each job after the last, and is made
// again when whatever forwards it took it away. A link under /dev is left as
// the system made it.
TEST_F(VelDeviceLPTTest, ARegularFileUnderDevIsAFileLikeAnyOther) {
  QTemporaryDir memoria(QStringLiteral("/dev/shm/velorim-XXXXXX"));
  if (!memoria.isValid())
    GTEST_SKIP() << "no /dev/shm to write in here";
  const QString arquivo = memoria.filePath(QStringLiteral("etiquetas.prn"));
  WriteFileBytes(arquivo, "trabalho antigo");
  device.SetPorta(QStringLiteral("FILE:") + arquivo);
  ASSERT_EQ(device.DeviceType(), TVelDeviceType::dtFile);

  device.Ativar();
  EXPECT_EQ(ReadFileBytes(arquivo), QByteArray());
  EXPECT_TRUE(log().contains("  DeleteFile(" + arquivo.toUtf8() + ")\r\n"));
  device.EnviaString("um");
  device.EnviaString("dois");
  EXPECT_EQ(ReadFileBytes(arquivo), "umdois");
  ASSERT_TRUE(QFile::remove(arquivo));
  device.EnviaString("tres");
  EXPECT_EQ(ReadFileBytes(arquivo), "tres");
  device.Desativar();

  device.Ativar();
  device.EnviaString("quatro");
  device.Desativar();
  EXPECT_EQ(ReadFileBytes(arquivo), "quatro");

  // As a parallel port, a regular file there is written from the start.
  device.SetPorta(arquivo);
  device.SetDeviceType(TVelDeviceType::dtParallel);
  device.Ativar();
  device.EnviaString("cinco");
  device.Desativar();
  EXPECT_EQ(ReadFileBytes(arquivo), "cinco");

  // A link under /dev is the system's (/dev/stdout): it is neither deleted
  // nor is what it leads to emptied.
  const QString alvo = caminho(QStringLiteral("alvo.prn"));
  WriteFileBytes(alvo, "antigo");
  const QString ligacao = memoria.filePath(QStringLiteral("ligacao.prn"));
  ASSERT_TRUE(QFile::link(alvo, ligacao));
  for (const TVelDeviceType tipo : {TVelDeviceType::dtFile, TVelDeviceType::dtParallel}) {
    device.SetPorta(ligacao);
    device.SetDeviceType(tipo);
    device.Ativar();
    device.EnviaString("+");
    device.Desativar();
  }
  EXPECT_TRUE(QFileInfo(ligacao).isSymLink());
  EXPECT_EQ(ReadFileBytes(alvo), "+ntigo+");
}

// Only a pipe is opened without waiting in open; a device or a regular file
// is opened as the system opens it, so that a driver's own checks on
// opening apply. Each descriptor is the file the path names.
TEST_F(VelDeviceLPTTest, OnlyAPipeIsOpenedWithoutWaiting) {
  const QString arquivo = caminho(QStringLiteral("etiquetas.prn"));
  WriteFileBytes(arquivo, "antes");
  const QString fifo = caminho(QStringLiteral("impressora.fifo"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString ligacao = caminho(QStringLiteral("ligacao.fifo"));
  ASSERT_TRUE(QFile::link(fifo, ligacao));
  // The pipe's reader, there before the port opens.
  const int leitor = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(leitor, 0);

  struct Caso {
    const char* nome;
    QString caminho;
    int flags;
    bool semEspera;
  };
  const int escrita = O_WRONLY | O_CLOEXEC | O_NOCTTY;
  const std::vector<Caso> casos = {
      {"a regular file", arquivo, escrita | O_CREAT | O_TRUNC, false},
      {"a new regular file", caminho(QStringLiteral("nova.prn")), escrita | O_CREAT | O_TRUNC, false},
      {"a character device", QStringLiteral("/dev/null"), escrita, false},
      {"a pipe", fifo, escrita, true},
      {"a link to a pipe", ligacao, escrita, true},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const int descritor = AbrirArquivoDaPorta(caso.caminho, caso.flags, 1000);
    ASSERT_GE(descritor, 0) << std::strerror(errno);
    const int estado = ::fcntl(descritor, F_GETFL);
    struct stat aberto {};
    struct stat nomeado {};
    EXPECT_EQ(::fstat(descritor, &aberto), 0);
    ::close(descritor);
    EXPECT_EQ((estado & O_NONBLOCK) != 0, caso.semEspera);
    EXPECT_EQ(estado & O_ACCMODE, O_WRONLY);
    ASSERT_EQ(::stat(QFile::encodeName(caso.caminho).constData(), &nomeado), 0);
    EXPECT_EQ(aberto.st_ino, nomeado.st_ino);
    EXPECT_EQ(aberto.st_dev, nomeado.st_dev);
  }
  ::close(leitor);
  // The regular file was emptied as the flags asked.
  EXPECT_EQ(ReadFileBytes(arquivo), QByteArray());
}

// While it lasts, every thread starts with a stack of a size no thread had
// before, which the system makes anew, with the records of the thread it
// allocates, instead of taking one an ended thread left behind.
class TPilhasNovas {
public:
  TPilhasNovas() {
    ::pthread_getattr_default_np(&FAnterior);
    pthread_attr_t novo;
    ::pthread_getattr_default_np(&novo);
    std::size_t tamanho = 0;
    ::pthread_attr_getstacksize(&novo, &tamanho);
    ::pthread_attr_setstacksize(&novo, 2 * tamanho + 65536);
    ::pthread_setattr_default_np(&novo);
    ::pthread_attr_destroy(&novo);
  }
  ~TPilhasNovas() {
    ::pthread_setattr_default_np(&FAnterior);
    ::pthread_attr_destroy(&FAnterior);
  }

private:
  pthread_attr_t FAnterior;
};

// The descriptors the process holds open.
int descritoresAbertos() {
  DIR* pasta = ::opendir("/proc/self/fd");
  if (!pasta)
    return -1;
  int abertos = 0;
  while (::readdir(pasta))
    ++abertos;
  ::closedir(pasta);
  return abertos;
}

// A job in thread mode with each allocation of its start failing in turn
// (its texts, the sending thread's record, the system's for the thread):
// each fails, prints nothing and leaves no descriptor open, the sending
// thread's wake-up descriptor included; a thread the system cannot start
// fails it with the system's reason.
TEST_F(VelDeviceLPTTest, AJobWhoseSendingThreadCannotStartFailsAndLeavesNoDescriptorOpen) {
  const QString arquivo = caminho(QStringLiteral("thread.prn"));
  device.SetPorta(arquivo);
  driver().SetUsarThread(true);
  device.Ativar();
  // The log's own lines are left out: one that cannot be written costs no job.
  device.SetArqLOG(QString());
  const TPilhasNovas pilhasNovas;
  QStringList erros;
  for (long n = 1; n <= 1000; ++n) {
    SCOPED_TRACE(n);
    const int antes = descritoresAbertos();
    QString erro;
    const bool falhou = VelWithNthAllocationFailing(n, TVelAllocationThreads::Calling, [&] {
      erro = mensagemDe<Exception>([&] { device.EnviaString("x"); });
    });
    EXPECT_EQ(descritoresAbertos(), antes);
    if (!falhou) {
      EXPECT_EQ(erro, QStringLiteral("<no exception>"));
      break;
    }
    EXPECT_NE(erro, QStringLiteral("<no exception>"));
    erros << erro;
  }
  std::printf("%s\n", qPrintable(erros.join(u'\n')));
  // Only the last job, whose thread started, printed.
  EXPECT_EQ(ReadFileBytes(arquivo), "x");
  EXPECT_TRUE(erros.contains(QStringLiteral("<other exception> std::bad_alloc")));
  const QString razaoDoSistema =
      QStringLiteral("Erro de E/S %1 (%2) em %3").arg(EAGAIN).arg(strerrordesc_np(EAGAIN), arquivo);
  EXPECT_TRUE(erros.contains(razaoDoSistema)) << "no thread start failed in the system";
}

TEST_F(VelDeviceLPTTest, TheSendingThreadBelongsToThisDriverOnly) {
  EXPECT_EQ(mensagemDe<Exception>([&] { TVelThreadEnviaLPT envio(device.DeviceAtivo(), "x"); }),
            QStringLiteral("Uso Inválido da TVelThreadEnviaLPT"));
}

// Once the program's stop has begun, the port's waits end by its deadline
// whatever the device's time-out: a pipe whose reader never reads; past the
// deadline no job starts on a port, whether it would wait (a pipe with no
// reader) or not (a file). (A stop is the process's: this case runs in its
// own process.)
TEST_F(VelDeviceLPTTest, TheStopsDeadlineCutsThePortsWaits) {
  const QString fifo = caminho(QStringLiteral("impressora.fifo"));
  const int leitor = pipeComLeitor(QStringLiteral("impressora.fifo"));
  ASSERT_GE(leitor, 0);
  const QString porta = QStringLiteral("FILE:") + fifo;
  device.SetPorta(porta);
  device.SetTimeOutMilissegundos(20000);
  device.Ativar();
  const auto inicio = Relogio::now();
  VelIniciarParada(inicio + std::chrono::milliseconds(300));
  EXPECT_EQ(mensagemDe<Exception>([&] { device.EnviaString("^XA^XZ"); }),
            QStringLiteral("Erro gravando em: %1 ").arg(porta));
  EXPECT_GE(Relogio::now() - inicio, std::chrono::milliseconds(300));
  EXPECT_LT(Relogio::now() - inicio, std::chrono::seconds(10));
  device.Desativar();
  ::close(leitor);

  const auto depois = Relogio::now();
  const QString parada = QString::fromUtf16(VelMensagemParada);
  EXPECT_EQ(mensagemDe<EVelParada>([&] { device.Ativar(); }), parada);
  const QString arquivo = caminho(QStringLiteral("pausas.prn"));
  device.SetPorta(arquivo);
  EXPECT_EQ(mensagemDe<EVelParada>([&] { device.Ativar(); }), parada);
  EXPECT_FALSE(device.Ativo());
  EXPECT_FALSE(QFile::exists(arquivo));
  EXPECT_LT(Relogio::now() - depois, std::chrono::seconds(10));
}

// A stop that begins while the port waits ends the wait by the stop's
// deadline, bytes moving or not, well before the wait's own limit (5 s
// here): a pipe whose reader never reads, with a label it holds whole or
// one longer than it holds; the open of a pipe with no reader; the pause
// after a chunk. (A stop is the process's:
// this case runs in its own process.)
TEST_F(VelDeviceLPTTest, AStopThatBeginsWhileThePortWaitsEndsTheWaitByItsDeadline) {
  struct Caso {
    QString nome;
    bool leitor;       // a reader holds the pipe and never reads
    QByteArray label;  // the label sent once the port is open
    QString mensagem;  // the job's failure (%1: the path); "<no exception>" when none
  };
  const QByteArray etiqueta(10000, 'e');
  const Caso casos[] = {
      {QStringLiteral("fila.acknowledgement"), true, etiqueta, QStringLiteral("Erro gravando em: FILE:%1 ")},
      {QStringLiteral("fila.write"), true, QByteArray(256 << 10, 'e'), QStringLiteral("Erro gravando em: FILE:%1 ")},
      {QStringLiteral("fila.open"), false, etiqueta,
       QStringLiteral("EInOutError: Erro de E/S 6 (No such device or address) em %1")},
      {QStringLiteral("pausas.prn"), false, "abc", QStringLiteral("<no exception>")},
  };
  constexpr int kCasos = std::size(casos);
  std::vector<std::unique_ptr<TVelDevice>> devices;
  std::vector<int> leitores;
  for (const Caso& caso : casos) {
    const QString arquivo = caminho(caso.nome);
    if (caso.nome.startsWith(QStringLiteral("fila"))) {
      const int leitor = pipeComLeitor(caso.nome);
      ASSERT_GE(leitor, 0);
      if (caso.leitor)
        leitores.push_back(leitor);
      else
        ::close(leitor);
    }
    auto& d = *devices.emplace_back(std::make_unique<TVelDevice>());
    d.SetArqLOG(caminho(caso.nome + QStringLiteral(".log")));
    d.SetPorta(QStringLiteral("FILE:") + arquivo);
    d.SetTimeOutMilissegundos(5000);
    auto& lpt = dynamic_cast<TVelDeviceLPT&>(*d.DeviceAtivo());
    lpt.SetPausaMaxima(std::chrono::seconds(5));
    if (caso.nome.endsWith(QStringLiteral(".prn"))) {
      d.SetSendBytesCount(1);
      d.SetSendBytesInterval(20000);
    }
  }
  std::vector<QString> mensagens(kCasos);
  std::vector<std::function<void()>> esperas;
  for (int i = 0; i < kCasos; ++i)
    esperas.push_back([&, i] {
      mensagens[i] = mensagemDe<Exception>([&] {
        devices[i]->Ativar();
        devices[i]->EnviaString(casos[i].label);
      });
    });
  const auto duracoes = DuracoesAposParada(esperas);
  for (int i = 0; i < kCasos; ++i) {
    SCOPED_TRACE(casos[i].nome.toStdString());
    const QString& mensagem = casos[i].mensagem;
    EXPECT_EQ(mensagens[i], mensagem.contains(u'%') ? mensagem.arg(caminho(casos[i].nome)) : mensagem);
    EsperaTerminouPelaParada(duracoes[i]);
    devices[i]->Desativar();
  }
  EXPECT_EQ(ReadFileBytes(caminho(QStringLiteral("pausas.prn"))), "abc");
  for (const int leitor : leitores)
    ::close(leitor);
}

} // namespace
