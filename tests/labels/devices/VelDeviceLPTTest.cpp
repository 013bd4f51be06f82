// The parallel port and file driver through the device component: file ports
// and plain paths, devices under /dev, chunks, the stream and thread modes.
#include "VelBase.h"
#include "VelDevice.h"
#include "VelDeviceLPT.h"
#include "support/VelTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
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

TEST_F(VelDeviceLPTTest, TheSendingThreadBelongsToThisDriverOnly) {
  EXPECT_EQ(mensagemDe<Exception>([&] { TVelThreadEnviaLPT envio(device.DeviceAtivo(), "x"); }),
            QStringLiteral("Uso Inválido da TVelThreadEnviaLPT"));
}

} // namespace
