// The service discovery of the Bluetooth services: the request for a
// service's protocol list, and the RFCOMM channel read from the answer.
#include "VelBluetooth.h"

#include <QByteArray>
#include <QString>

#include <vector>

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

}  // namespace
