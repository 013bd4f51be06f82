// The port driver base: the "no device" driver and the defaults every driver
// inherits.
#include "VelBase.h"
#include "VelDevice.h"
#include "VelDeviceClass.h"
#include "VelUtilDateTime.h"
#include "support/VelTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A driver that answers reads from a script and records what it is asked.
class DriverGravador : public TVelDeviceClass {
public:
  using TVelDeviceClass::TVelDeviceClass;

  // Logs each request as "timeout,count,terminator" and returns the next scripted answer, or an
  // empty array once the script runs out; that empty read is what stops Limpar.
  QByteArray LeString(int ATimeOutMilissegundos, int NumBytes, const QByteArray& Terminador) override {
    leituras.push_back(QStringLiteral("%1,%2,%3").arg(ATimeOutMilissegundos).arg(NumBytes).arg(
        QString::fromLatin1(Terminador)));
    return respostas.isEmpty() ? QByteArray() : respostas.takeFirst();
  }
  // Keeps every array sent, so the test can check what EnviaByte passes down.
  void EnviaString(const QByteArray& AString) override { enviados.push_back(AString); }

  QList<QByteArray> respostas;
  QStringList leituras;
  QList<QByteArray> enviados;
};

TEST(VelDeviceClassTest, TheNoDeviceDriverOpensAcceptsAndReadsNothing) {
  const QTemporaryDir dir;
  // A fixed clock makes the log timestamps exact ("05/03 14:07:09:045"); it is cleared below so
  // later tests get the real time again.
  SetClock([] { return EncodeDateTime(2024, 3, 5, 14, 7, 9, 45); });
  TVelDevice device;
  device.SetArqLOG(dir.filePath(QStringLiteral("device.log")));
  TVelDeviceClass driver(&device);

  driver.Conectar(QStringLiteral("NULL"), 3000);
  driver.EnviaString("abc");
  driver.EnviaByte(7);
  EXPECT_EQ(driver.LeString(100, 5, "\r"), QByteArray());
  EXPECT_EQ(driver.LeByte(100), 0);
  driver.Limpar();
  EXPECT_TRUE(driver.EmLinha(1000));
  EXPECT_EQ(driver.BytesParaLer(), 0);
  // On the base driver these setters have no effect: the getters below still return 100 and 0.
  driver.SetTimeOutMilissegundos(5000);
  driver.SetMaxSendBandwidth(300);
  EXPECT_EQ(driver.TimeOutMilissegundos(), 100);
  EXPECT_EQ(driver.MaxSendBandwidth(), 0);
  driver.Desconectar(true);
  SetClock({});

  // Only Conectar and Desconectar write log lines; the sends, reads and Limpar in between add
  // none.
  EXPECT_EQ(ReadFileBytes(device.ArqLOG()), "-- 05/03 14:07:09:045    TVelDeviceClass.Conectar(NULL, 3000)\r\n"
                                            "-- 05/03 14:07:09:045    TVelDeviceClass.Desconectar(True)\r\n");
}

TEST(VelDeviceClassTest, OnlyADeviceCanOwnADriver) {
  QObject outro;
  // Both an object that is not a device and a null owner must throw the same message.
  for (QObject* dono : {&outro, static_cast<QObject*>(nullptr)}) {
    try {
      TVelDeviceClass driver(dono);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Dono de TVelDeviceClass deve ser TVelDevice"));
    }
  }
}

TEST(VelDeviceClassTest, ByteAndClearingOperationsGoThroughTheStringOperations) {
  TVelDevice device;
  DriverGravador driver(&device);

  driver.EnviaByte(0x1B);
  EXPECT_EQ(driver.enviados, QList<QByteArray>({QByteArray("\x1B")}));

  driver.respostas = {"\xF0rest"};
  // LeByte asks for exactly one byte with no terminator, and the byte comes back as 240 rather
  // than a negative char.
  EXPECT_EQ(driver.LeByte(250), 0xF0);
  EXPECT_EQ(driver.leituras, QStringList({QStringLiteral("250,1,")}));

  // Limpar reads until a read returns nothing.
  driver.leituras.clear();
  driver.respostas = {"a", "bc", "d"};
  driver.Limpar();
  // Three non-empty answers and then one empty read give four reads, each with 100 ms and count 0.
  EXPECT_EQ(driver.leituras, QStringList(4, QStringLiteral("100,0,")));
}

TEST(VelDeviceClassTest, DoExceptionLogsTheClassAndMessageThenRaises) {
  const QTemporaryDir dir;
  TVelDevice device;
  device.SetArqLOG(dir.filePath(QStringLiteral("device.log")));
  TVelDeviceClass driver(&device);
  EXPECT_THROW(driver.DoException(EConvertError(QStringLiteral("Valor inválido"))), EConvertError);
  // The message is logged in Latin-1, so the accented letter appears as byte 0xE1.
  EXPECT_TRUE(ReadFileBytes(device.ArqLOG()).endsWith(" EConvertError: Valor inv\xE1lido\r\n"))
      << ReadFileBytes(device.ArqLOG()).toStdString();
}

} // namespace
