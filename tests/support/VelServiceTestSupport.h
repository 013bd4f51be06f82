// Helpers shared by the tests of the request service and its window.
#pragma once

#include "VelUtilDateTime.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Folders and clock of one test: the agent's settings folder (Config) and
// program folder (Home) are temporary folders, and the clock stands at
// 11/12/2026 14:30:05. A test that makes a service or window frees it in its
// own TearDown before calling this one.
class ServiceFoldersTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Config.isValid() && Home.isValid());
    qputenv("VELORIM_PRINTER_CONFIG", QFile::encodeName(Config.path()));
    qputenv("VELORIM_PRINTER_HOME", QFile::encodeName(Home.path()));
    SetClock([] { return EncodeDateTime(2026, 12, 11, 14, 30, 5); });
  }
  void TearDown() override {
    SetClock({});
    qunsetenv("VELORIM_PRINTER_CONFIG");
    qunsetenv("VELORIM_PRINTER_HOME");
  }

  QTemporaryDir Config;
  QTemporaryDir Home;
};

// A "cfg.dat" in the agent's own form (Windows-1252 text, CR LF) with the
// five settings given.
inline QByteArray CfgDatBytes(const char* Esquerda, const char* Direita, const char* Impressora,
                              const char* Lpt, const char* Logo) {
  return QByteArray("<cfg.dat>\r\n  <MargemEsquerda>") + Esquerda +
         "</MargemEsquerda>\r\n  <MargemDireita>" + Direita +
         "</MargemDireita>\r\n  <ImpressoraPadrao>" + Impressora +
         "</ImpressoraPadrao>\r\n  <CaminhoLPT>" + Lpt + "</CaminhoLPT>\r\n  <CaminhoLogotipo>" +
         Logo + "</CaminhoLogotipo>\r\n</cfg.dat>\r\n";
}
