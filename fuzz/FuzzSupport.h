// What every fuzz target shares: the input as a byte string, the memory
// scope one input's work runs in, and the count of the live heap while one
// input is read and built.
#pragma once

#include "VelMemoryBudget.h"

#include <QByteArray>

#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The fuzzer's bytes, copied: a QByteArray of them owns its own storage, so
// a reader that keeps a piece of the text cannot point into the fuzzer's
// buffer.
inline QByteArray FuzzBytes(const uint8_t* Data, size_t Size) {
  return QByteArray(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
}

// What one input's work may charge: four times its bytes plus 256 KiB, far
// tighter than the program's bound, so that the charges refuse at fuzz
// sizes and the heap check (TFuzzPicoMemoria) then proves them honest: what
// is really held stays within a small multiple of what was charged.
inline constexpr TVelRequestBound FuzzLimitePedido{4, qint64(256) * 1024};

// One input's work as a request's: a budget of its own and, while this
// lives, a memory scope of its account (Conta) bounded by FuzzLimitePedido
// for Trazidos bytes brought. Whatever holds a charge must let it go
// before this ends.
class TFuzzPedido {
public:
  explicit TFuzzPedido(qint64 Trazidos)
      : FEscopo(FOrcamento, Conta(), Trazidos, FuzzLimitePedido) {}
  TFuzzPedido(const TFuzzPedido&) = delete;
  TFuzzPedido& operator=(const TFuzzPedido&) = delete;

  TVelMemoryBudget& Orcamento() { return FOrcamento; }
  const TVelMemoryBudget& Orcamento() const { return FOrcamento; }
  static QByteArray Conta() { return QByteArrayLiteral("fuzz"); }

private:
  TVelMemoryBudget FOrcamento;
  TVelMemoryScope FEscopo;
};

// How many times its bytes one input may make the agent hold, beyond a
// fixed allowance of the target's.
inline constexpr long long FuzzFatorMemoria = 16;

namespace fuzz_heap {

// The bytes allocated and not yet freed, by every thread, and the most they
// reached since the last TFuzzPicoMemoria began.
inline std::atomic<long long> Vivos{0};
inline std::atomic<long long> Pico{0};

inline void aoAlocar(const volatile void*, size_t Tamanho) {
  const long long vivos = Vivos.fetch_add(static_cast<long long>(Tamanho)) +
                          static_cast<long long>(Tamanho);
  long long pico = Pico.load(std::memory_order_relaxed);
  while (vivos > pico && !Pico.compare_exchange_weak(pico, vivos))
    ;
}

inline void aoLiberar(const volatile void* Ponteiro) {
  // The block is still the allocator's when the hook runs.
  Vivos.fetch_sub(static_cast<long long>(
      __sanitizer_get_allocated_size(const_cast<const void*>(Ponteiro))));
}

inline void instalar() {
  static const bool instalado = [] {
    __sanitizer_install_malloc_and_free_hooks(&aoAlocar, &aoLiberar);
    return true;
  }();
  (void)instalado;
}

} // namespace fuzz_heap

// The peak of the live heap from its making on, over what was live then:
// what one input made the program hold at its most. The sanitizer's
// allocator tells every malloc and free (new and delete included) through
// its hooks, installed on first use; blocks made before that are not
// counted, so a target makes one before the program's first allocations it
// wants counted (LLVMFuzzerInitialize).
class TFuzzPicoMemoria {
public:
  TFuzzPicoMemoria() {
    fuzz_heap::instalar();
    FBase = fuzz_heap::Vivos.load();
    fuzz_heap::Pico.store(FBase);
  }

  long long Pico() const { return fuzz_heap::Pico.load() - FBase; }

  // A finding (abort, with the figures on stderr) when the peak passed
  // FuzzFatorMemoria times Entrada bytes plus Folga.
  void Exigir(size_t Entrada, long long Folga) const {
    const long long limite = FuzzFatorMemoria * static_cast<long long>(Entrada) + Folga;
    const long long pico = Pico();
    if (pico <= limite)
      return;
    std::fprintf(stderr,
                 "==MEMORIA== pico de %lld bytes para uma entrada de %zu bytes "
                 "(limite %lld = %lld x %zu + %lld)\n",
                 pico, Entrada, limite, FuzzFatorMemoria, Entrada, Folga);
    std::abort();
  }

private:
  long long FBase = 0;
};
