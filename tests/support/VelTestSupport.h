// Small helpers shared by the unit tests.
#pragma once

#include "VelBase.h"
#include "VelUtilCompatibilidade.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstring>
#include <functional>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

// The whole content of a file, or "<missing>" when it cannot be read.
inline QByteArray ReadFileBytes(const QString& Name) {
  QFile file(Name);
  if (!file.open(QIODevice::ReadOnly))
    return "<missing>";
  return file.readAll();
}

// The message of the Exception that Action raises, "<no exception>" when it
// raises none.
inline QString MessageOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const Exception& e) {
    return e.Message();
  }
  return QStringLiteral("<no exception>");
}

// The bytes of a published sample NFC-e of tests/invoice/fixtures/nfce/.
inline QByteArray NFCeFixtureBytes(const char* Name) {
  return ReadFileBytes(QString::fromUtf8(__FILE__).section(u'/', 0, -2) +
                       QStringLiteral("/../invoice/fixtures/nfce/") + QLatin1String(Name));
}

// Creates or replaces a file with the bytes; fails the test when it cannot.
inline void WriteFileBytes(const QString& Name, const QByteArray& Bytes) {
  QFile file(Name);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << Name.toStdString();
  ASSERT_EQ(file.write(Bytes), Bytes.size()) << Name.toStdString();
}

// Makes Settings the start-up snapshot, leaving the current settings as
// they are.
inline void UseStartupFormatSettings(const TFormatSettings& Settings) {
  const TFormatSettings current = FormatSettings();
  SetFormatSettings(Settings);
  TakeStartupFormatSettings();
  SetFormatSettings(current);
}

// Keeps the current and start-up format settings of the process while it
// lives, and puts them back when it goes, so that a test may change both.
class FormatSettingsGuard {
public:
  FormatSettingsGuard() : FCurrent(FormatSettings()), FStartup(StartupFormatSettings()) {}
  FormatSettingsGuard(const FormatSettingsGuard&) = delete;
  FormatSettingsGuard& operator=(const FormatSettingsGuard&) = delete;
  ~FormatSettingsGuard() {
    UseStartupFormatSettings(FStartup);
    SetFormatSettings(FCurrent);
  }

private:
  TFormatSettings FCurrent;
  TFormatSettings FStartup;
};

// A bound local socket at Path, closed with the object: a name that exists
// but that no one can open, not even root.
class TSocketLocal {
public:
  explicit TSocketLocal(const QString& Path)
      : FDescritor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un endereco{};
    endereco.sun_family = AF_UNIX;
    const QByteArray nome = QFile::encodeName(Path);
    EXPECT_LT(static_cast<std::size_t>(nome.size()), sizeof endereco.sun_path);
    std::memcpy(endereco.sun_path, nome.constData(),
                std::min<std::size_t>(nome.size(), sizeof endereco.sun_path - 1));
    EXPECT_EQ(::bind(FDescritor, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
  }
  ~TSocketLocal() { ::close(FDescritor); }
  TSocketLocal(const TSocketLocal&) = delete;
  TSocketLocal& operator=(const TSocketLocal&) = delete;

private:
  int FDescritor;
};
