// The hook driver through the device component, with lambdas as the
// application's routines.
#include "VelBase.h"
#include "VelDevice.h"
#include "VelDeviceHook.h"
#include "support/VelTestSupport.h"

#include <QByteArrayList>
#include <QTemporaryDir>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using enum TVelDeviceType;

// No library of that name exists anywhere: the port opens all the same,
// since nothing is loaded for it.
const QString kPorta = QStringLiteral("DLL:/nada/libEtiquetas.so");

// An error of the application's own, to see that it arrives as it was thrown.
class ErroDaLoja : public Exception {
public:
  ErroDaLoja(QString AMensagem, int ACodigo) : Exception(std::move(AMensagem)), Codigo(ACodigo) {}
  int Codigo;
};

// The exception of kind E that Action raises; none when it raises nothing
// (another kind leaves the test).
template <class E>
std::optional<E> capturar(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const E& e) {
    return e;
  }
  return std::nullopt;
}

class VelDeviceHookTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    device.SetArqLOG(dir.filePath(QStringLiteral("device.log")));
    device.SetPorta(kPorta);
    ASSERT_EQ(device.DeviceType(), dtHook);
  }

  // Assigns the four routines: each call is recorded, sends keep their
  // bytes, reads take the next answer (nothing when none is left).
  void ligarRotinas(TVelDevice& ADevice) {
    ADevice.SetHookAtivar([this](const QString& APort, const QString& Params) {
      chamadas << "Ativar(" + APort.toUtf8() + "|" + Params.toUtf8() + ")";
    });
    ADevice.SetHookDesativar([this](const QString& APort) { chamadas << "Desativar(" + APort.toUtf8() + ")"; });
    ADevice.SetHookEnviaString([this](const QByteArray& cmd) {
      chamadas << "EnviaString";
      enviados.push_back(cmd);
    });
    ADevice.SetHookLeString([this](int NumBytes, int ATimeOut, QByteArray& Retorno) {
      chamadas << "LeString(" + QByteArray::number(NumBytes) + "," + QByteArray::number(ATimeOut) + ")";
      if (!respostas.empty()) {
        Retorno = respostas.front();
        respostas.pop_front();
      }
    });
  }

  QByteArray log() const { return ReadFileBytes(device.ArqLOG()); }

  QTemporaryDir dir;
  TVelDevice device;
  QByteArrayList chamadas;
  std::vector<QByteArray> enviados;
  std::deque<QByteArray> respostas;
};

TEST_F(VelDeviceHookTest, OpeningSendingAndClosingReachTheRoutines) {
  QByteArray todos;
  for (int i = 0; i < 256; ++i)
    todos += static_cast<char>(i);
  ligarRotinas(device);

  device.Ativar();
  device.EnviaString("^XA^FDetiqueta^FS^XZ");
  device.EnviaString(QByteArray());
  device.EnviaString(todos);
  device.EnviaByte(0);
  device.Desativar();

  const QByteArray porta = kPorta.toUtf8();
  EXPECT_EQ(chamadas, QByteArrayList({"Ativar(" + porta + "|" + device.DeviceToString(false).toUtf8() + ")",
                                      "EnviaString", "EnviaString", "EnviaString", "EnviaString",
                                      "Desativar(" + porta + ")"}));
  EXPECT_EQ(enviados,
            std::vector<QByteArray>({"^XA^FDetiqueta^FS^XZ", QByteArray(), todos, QByteArray(1, '\0')}));
  EXPECT_FALSE(device.Ativo());

  const QByteArray linhas = log();
  EXPECT_TRUE(linhas.contains("   TVelDeviceHook.Conectar(" + porta + ", 3000)\r\n"));
  EXPECT_EQ(linhas.count("  TVelDeviceHook.EnviaString\r\n"), 4);
  EXPECT_TRUE(linhas.contains("   TVelDeviceHook.Desconectar(True)\r\n"));

  // Closed, the device refuses to send and the routine is not called.
  chamadas.clear();
  EXPECT_EQ(MessageOf([&] { device.EnviaString("x"); }), QStringLiteral("Porta não definida"));
  EXPECT_TRUE(chamadas.isEmpty());
}

TEST_F(VelDeviceHookTest, ReadsCallTheRoutineUntilTheCountOrTheTerminator) {
  struct Caso {
    const char* nome;
    int numBytes;
    QByteArray terminador;
    std::deque<QByteArray> respostas;
    QByteArray lido;
    QByteArrayList chamadas;
  };
  const std::vector<Caso> casos = {
      {"a count gathers answers", 5, {}, {"ab", "cde", "fg"}, "abcde", {"LeString(5,200)", "LeString(5,200)"}},
      {"an answer beyond the count is kept whole", 3, {}, {"abcdef", "g"}, "abcdef", {"LeString(3,200)"}},
      {"the terminator ends the read before the count and is cut off",
       10,
       "\r\n",
       {"OK", "1\r\n", "extra"},
       "OK1",
       {"LeString(10,200)", "LeString(10,200)"}},
      {"an answer that is only the terminator ends with nothing", 10, "\r\n", {"\r\n", "x"}, "", {"LeString(10,200)"}},
      {"a terminator inside an answer does not end the read",
       8,
       "\r\n",
       {"a\r\nb", "cdefg"},
       "a\r\nbcdefg",
       {"LeString(8,200)", "LeString(8,200)"}},
      {"without a count the first answer ends a read for a terminator",
       0,
       "\r\n",
       {"OK", "1\r\n"},
       "OK",
       {"LeString(1,200)"}},
      {"without count nor terminator the first non-empty answer ends it",
       0,
       {},
       {"", "", "xyz", "w"},
       "xyz",
       {"LeString(1,200)", "LeString(1,200)", "LeString(1,200)"}},
  };
  ligarRotinas(device);
  device.Ativar();
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    chamadas.clear();
    respostas = caso.respostas;
    EXPECT_EQ(device.LeString(200, caso.numBytes, caso.terminador), caso.lido);
    EXPECT_EQ(chamadas, caso.chamadas);
  }

  // Limpar reads with 100 ms and no count until a read brings nothing.
  chamadas.clear();
  respostas = {"lixo", "mais"};
  device.Limpar();
  EXPECT_TRUE(respostas.empty());
  EXPECT_GE(chamadas.size(), 3);
  EXPECT_EQ(chamadas.count("LeString(1,100)"), chamadas.size());
}

TEST_F(VelDeviceHookTest, TheDeadlineEndsARead) {
  // A routine that waits longer than the read's time-out, as one does when
  // nothing comes: the first call is the only one, whatever it brought.
  const std::vector<QByteArray> trazidos = {"", "ab"};
  device.SetHookLeString([&](int NumBytes, int ATimeOut, QByteArray& Retorno) {
    chamadas << "LeString(" + QByteArray::number(NumBytes) + "," + QByteArray::number(ATimeOut) + ")";
    std::this_thread::sleep_for(std::chrono::milliseconds(ATimeOut + 20));
    Retorno = respostas.front();
  });
  device.Ativar();
  for (const QByteArray& trazido : trazidos) {
    SCOPED_TRACE(trazido.toStdString());
    chamadas.clear();
    respostas = {trazido};
    EXPECT_EQ(device.LeString(20, 5, "\r"), trazido);
    EXPECT_EQ(chamadas, QByteArrayList({"LeString(5,20)"}));
  }
}

TEST_F(VelDeviceHookTest, WhatARoutineRaisesArrivesUnchanged) {
  // A failing opening leaves the device closed and its port free.
  device.SetHookAtivar([](const QString&, const QString&) { throw ErroDaLoja(QStringLiteral("sem papel"), 7); });
  const std::optional<ErroDaLoja> naAbertura = capturar<ErroDaLoja>([&] { device.Ativar(); });
  ASSERT_TRUE(naAbertura.has_value());
  EXPECT_EQ(naAbertura->Message(), QStringLiteral("sem papel"));
  EXPECT_EQ(naAbertura->Codigo, 7);
  EXPECT_FALSE(device.Ativo());
  device.SetHookAtivar({});
  device.Ativar();
  ASSERT_TRUE(device.Ativo());

  // Any kind of exception, not only the system's own.
  device.SetHookEnviaString([](const QByteArray&) { throw std::runtime_error("cabo solto"); });
  const auto noEnvio = capturar<std::runtime_error>([&] { device.EnviaString("abc"); });
  ASSERT_TRUE(noEnvio.has_value());
  EXPECT_STREQ(noEnvio->what(), "cabo solto");
  device.SetHookLeString([](int, int, QByteArray&) { throw ErroDaLoja(QStringLiteral("leitura"), 3); });
  const std::optional<ErroDaLoja> naLeitura = capturar<ErroDaLoja>([&] { device.LeString(100, 1); });
  ASSERT_TRUE(naLeitura.has_value());
  EXPECT_EQ(naLeitura->Codigo, 3);

  // A failing closing leaves the device open; closing again can succeed.
  device.SetHookDesativar([](const QString&) { throw ErroDaLoja(QStringLiteral("ocupada"), 9); });
  EXPECT_EQ(MessageOf([&] { device.Desativar(); }), QStringLiteral("ocupada"));
  EXPECT_TRUE(device.Ativo());
  device.SetHookDesativar({});
  device.Desativar();
  EXPECT_FALSE(device.Ativo());

  // The driver neither logs nor wraps them.
  const QByteArray linhas = log();
  for (const char* mensagem : {"sem papel", "cabo solto", "leitura", "ocupada"})
    EXPECT_FALSE(linhas.contains(mensagem)) << mensagem;
}

TEST_F(VelDeviceHookTest, UnassignedRoutines) {
  // Without HookAtivar and HookDesativar the port opens and closes without a
  // call; without HookLeString reads bring nothing.
  device.Ativar();
  EXPECT_TRUE(device.Ativo());
  EXPECT_TRUE(device.LeString(50, 1).isEmpty());
  device.Limpar();

  // Without HookEnviaString a send is refused, not discarded, even an empty one.
  for (const QByteArray& dados : {QByteArray("^XA^XZ"), QByteArray()}) {
    SCOPED_TRACE(dados.toStdString());
    EXPECT_EQ(MessageOf([&] { device.EnviaString(dados); }), QStringLiteral("Porta DLL sem rotina de envio"));
  }
  EXPECT_EQ(MessageOf([&] { device.EnviaByte(65); }), QStringLiteral("Porta DLL sem rotina de envio"));
  EXPECT_TRUE(device.Ativo());
  device.Desativar();
  EXPECT_FALSE(device.Ativo());

  const QByteArray linhas = log();
  EXPECT_EQ(linhas.count("Exception: Porta DLL sem rotina de envio\r\n"), 3);
  EXPECT_FALSE(linhas.contains("  TVelDeviceHook.EnviaString"));
}

TEST_F(VelDeviceHookTest, AssignCopiesTheRoutines) {
  ligarRotinas(device);
  TVelDevice copia;
  copia.Assign(device);
  copia.SetPorta(QStringLiteral("dll:outra"));
  respostas = {"pronto"};

  copia.Ativar();
  copia.EnviaString("dados");
  EXPECT_EQ(copia.LeString(100, 6), "pronto");
  copia.Desativar();

  EXPECT_EQ(chamadas, QByteArrayList({"Ativar(dll:outra|" + copia.DeviceToString(false).toUtf8() + ")",
                                      "EnviaString", "LeString(6,100)", "Desativar(dll:outra)"}));
  EXPECT_EQ(enviados, std::vector<QByteArray>({"dados"}));
}

} // namespace
