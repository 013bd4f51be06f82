// Begins the program's stop while waits of the test run, to see each end by
// the stop's deadline. A stop is the process's and cannot be undone: a test
// that uses this runs in a process of its own (CTest runs each case alone).
#pragma once

#include "VelParada.h"

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// How long after the stop begins its deadline comes.
inline constexpr std::chrono::milliseconds VelPrazoDaParadaDeTeste{300};

// Runs each of AEsperas on a thread of its own, begins the stop 300 ms later
// (the waits have begun by then) with its deadline VelPrazoDaParadaDeTeste
// on, and returns, once all have returned, how long after the stop began
// each ended.
inline std::vector<std::chrono::steady_clock::duration>
DuracoesAposParada(const std::vector<std::function<void()>>& AEsperas) {
  std::vector<std::chrono::steady_clock::time_point> fins(AEsperas.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < AEsperas.size(); ++i)
    threads.emplace_back([&, i] {
      AEsperas[i]();
      fins[i] = std::chrono::steady_clock::now();
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto inicio = std::chrono::steady_clock::now();
  VelIniciarParada(inicio + VelPrazoDaParadaDeTeste);
  for (std::thread& thread : threads)
    thread.join();
  std::vector<std::chrono::steady_clock::duration> result;
  for (const auto fim : fins)
    result.push_back(fim - inicio);
  return result;
}

// That a wait ended by the stop's deadline: not before it, and well before
// the limits of its own the tests give (5 s).
inline void EsperaTerminouPelaParada(std::chrono::steady_clock::duration ADuracao) {
  EXPECT_GE(ADuracao, VelPrazoDaParadaDeTeste);
  EXPECT_LT(ADuracao, std::chrono::seconds(2));
}
