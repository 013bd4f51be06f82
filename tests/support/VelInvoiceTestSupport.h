// Shared settings of the tests that build invoice QR codes and read the
// services table: a program folder of their own and the time-zone rule.
#pragma once

#include "VelDFeUtil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// A program folder of the test program's own (a temporary folder named by
// VELORIM_PRINTER_HOME), so that no services table or PDF folder of the
// machine's program folder is used. Register it once per test program:
//   const ::testing::Environment* const pasta =
//       ::testing::AddGlobalTestEnvironment(new PastaDoProgramaTemporaria);
class PastaDoProgramaTemporaria : public ::testing::Environment {
public:
  void SetUp() override { qputenv("VELORIM_PRINTER_HOME", FPasta.path().toUtf8()); }

private:
  QTemporaryDir FPasta;
};

// The QR-code texts carry the state's UTC offset; the process-wide setting
// follows the states' rule while an object of this class lives.
class FusoPorUF {
public:
  FusoPorUF() { ConfiguracaoFusoHorario().SetModoDeteccao(tzUF); }
  ~FusoPorUF() { ConfiguracaoFusoHorario().SetModoDeteccao(tzSistema); }
  FusoPorUF(const FusoPorUF&) = delete;
  FusoPorUF& operator=(const FusoPorUF&) = delete;
};
