// The service discovery of the Bluetooth services: the request for a
// service's protocol list, and the RFCOMM channel read from the answer; the
// waits of a client socket, on a socket pair standing in for the link.
#include "VelBase.h"
#include "VelBluetooth.h"
#include "support/VelStopDuringWait.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

TEST(VelSDPTest, TheRequestAsksForTheProtocolListOfTheService) {
  EXPECT_EQ(VelSDPServiceSearchAttributeRequest(1, QStringLiteral("{00001101-0000-1000-8000-00805F9B34FB}"), QByteArray()).toHex(' '),
            QByteArray("06 00 01 00 0d 35 03 19 11 01 ff ff 35 03 09 00 04 00"));
  // A service outside the Bluetooth base goes as 128 bits, and the
  // continuation state of the last answer goes along.
  EXPECT_EQ(VelSDPServiceSearchAttributeRequest(0x0102, QStringLiteral("{12345678-9abc-def0-1234-56789abcdef0}"),
                                                QByteArray::fromHex("0a0b"))
                .toHex(' '),
            QByteArray("06 01 02 00 1d 35 11 1c 12 34 56 78 9a bc de f0 12 34 56 78 9a bc de f0 ff ff 35 03 09 00 04 02 "
                       "0a 0b"));
}

TEST(VelSDPTest, TheChannelIsTheParameterOfTheRFCOMMProtocol) {
  struct Caso {
    const char* nome;
    QByteArray listas;
    int canal;
  };
  const std::vector<Caso> casos = {
      {"one record", QByteArray::fromHex("3513" "3511" "090004" "350c" "3503190100" "35051900030801"), 1},
      {"two-byte lengths, a second record, RFCOMM as a 128-bit UUID",
       QByteArray::fromHex("360029" "3503090001" "360021" "090004" "36001b" "3503190100" "360013"
                           "1c00000003" "00001000800000805f9b34fb" "0805"),
       5},
      {"RFCOMM as a 32-bit UUID", QByteArray::fromHex("3513" "090004" "350e" "3503190100" "3507" "1a00000003" "080c"),
       12},
      {"no RFCOMM", QByteArray::fromHex("350f" "350d" "090004" "3508" "3506" "190100" "090001"), -1},
      {"cut short", QByteArray::fromHex("3513" "3511" "090004" "350c" "3503190100" "350519000308"), -1},
      {"empty", QByteArray(), -1},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    EXPECT_EQ(VelSDPRFCOMMChannel(caso.listas), caso.canal);
  }
}

// A stop that begins while the socket waits for the link ends the wait by
// the stop's deadline, well before its own limit (5 s here): a send to a
// printer that stopped reading fails as a time-out, a read of an answer that
// never comes brings nothing. (A stop is the process's: this case runs in
// its own process.)
TEST(VelBluetoothSocketTest, AStopThatBeginsWhileTheSocketWaitsEndsTheWaitByItsDeadline) {
  struct Caso {
    const char* nome;
    std::function<QString(TVelBluetoothSocket&)> espera;
    QString resultado;
  };
  const Caso casos[] = {
      {"send",
       [](TVelBluetoothSocket& ASocket) {
         try {
           ASocket.SendData(QByteArray(8 << 20, 'x'));
         } catch (const Exception& e) {
           return e.Message();
         }
         return QString();
       },
       QStringLiteral("BlueTooth IOException: Connection timed out (110)")},
      {"read", [](TVelBluetoothSocket& ASocket) { return QString::fromLatin1(ASocket.ReceiveData(5000)); }, QString()},
  };
  constexpr int kCasos = std::size(casos);
  // The printer's ends stay open and never read nor write.
  std::vector<int> impressoras;
  std::vector<std::unique_ptr<TVelBluetoothSocket>> sockets;
  for (int i = 0; i < kCasos; ++i) {
    int par[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, par), 0);
    impressoras.push_back(par[1]);
    sockets.push_back(VelBluetoothSocketOn(par[0], 5000));
  }
  std::vector<QString> resultados(kCasos);
  std::vector<std::function<void()>> esperas;
  for (int i = 0; i < kCasos; ++i)
    esperas.push_back([&, i] { resultados[i] = casos[i].espera(*sockets[i]); });
  const auto duracoes = DuracoesAposParada(esperas);
  for (int i = 0; i < kCasos; ++i) {
    SCOPED_TRACE(casos[i].nome);
    EXPECT_EQ(resultados[i], casos[i].resultado);
    EsperaTerminouPelaParada(duracoes[i]);
    ::close(impressoras[i]);
  }
}

}  // namespace
