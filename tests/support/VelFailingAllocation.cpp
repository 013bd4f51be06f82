// The program's allocation functions for the tests that make one allocation
// fail (VelFailingAllocation.h). Everything ends in the C library's allocator,
// or in the sanitizers' when the program is built with them, so that memory
// taken by any of these functions may be given back by any other, as the
// sanitizers expect of malloc and free.
#include "support/VelFailingAllocation.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <gnu/libc-version.h>
#include <link.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEL_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VEL_ADDRESS_SANITIZER 1
#endif

// The allocator underneath: the sanitizer's own entry points, or the C
// library's.
extern "C" {
#ifdef VEL_ADDRESS_SANITIZER
void* __interceptor_malloc(std::size_t Size);
void* __interceptor_calloc(std::size_t Count, std::size_t Size);
void* __interceptor_realloc(void* Block, std::size_t Size);
#define VEL_REAL(name) __interceptor_##name
#else
void* __libc_malloc(std::size_t Size);
void* __libc_calloc(std::size_t Count, std::size_t Size);
void* __libc_realloc(void* Block, std::size_t Size);
#define VEL_REAL(name) __libc_##name
#endif
}

// malloc, calloc and realloc are called before the sanitizers' runtime has
// set itself up (it allocates while it does so), when no instrumented code
// may run: they are left uninstrumented, and so is what they do while
// nothing is armed, which reads the state with the compiler's atomic
// built-ins (std::atomic's members would be instrumented calls).
#define VEL_UNINSTRUMENTED __attribute__((no_sanitize("address", "undefined")))

namespace {

// 0 while nothing is armed, else 1 + the TVelAllocationThreads armed.
int Armed = 0;
// Allocations still to come on the armed threads up to the one that fails.
long Left = 0;
bool Failed = false;
// The arming thread, told by the address of its ThreadMark.
const void* ArmingThread = nullptr;
// Its address tells one living thread from another, and taking it
// allocates nothing.
thread_local char ThreadMark;

// The addresses of the C library's code. What it allocates for itself
// never fails: the address sanitizer asks it for the stack bounds of each
// thread that starts (pthread_getattr_np, which allocates) and cannot do
// without them.
struct TCodeRange {
  std::uintptr_t Begin = 0;
  std::uintptr_t End = 0;
  bool Holds(const void* Address) const {
    const auto address = reinterpret_cast<std::uintptr_t>(Address);
    return address >= Begin && address < End;
  }
};

// The span of the loaded segments of the module that holds Code.
TCodeRange moduleOf(const void* Code) {
  struct TSearch {
    const void* Code;
    TCodeRange Found;
  } search{Code, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* Module, std::size_t, void* Data) {
        auto& search = *static_cast<TSearch*>(Data);
        TCodeRange span{UINTPTR_MAX, 0};
        for (int i = 0; i < Module->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = Module->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD)
            continue;
          span.Begin = std::min<std::uintptr_t>(span.Begin, Module->dlpi_addr + segment.p_vaddr);
          span.End = std::max<std::uintptr_t>(
              span.End, Module->dlpi_addr + segment.p_vaddr + segment.p_memsz);
        }
        if (!span.Holds(search.Code))
          return 0;
        search.Found = span;
        return 1;
      },
      &search);
  return search.Found;
}

const TCodeRange CLibrary = moduleOf(reinterpret_cast<const void*>(&gnu_get_libc_version));

// Whether the allocation being made now for Caller is the one to fail;
// counts it when it is made on the armed threads.
VEL_UNINSTRUMENTED bool failsNow(const void* Caller) {
  const int armed = __atomic_load_n(&Armed, __ATOMIC_ACQUIRE);
  if (armed == 0)
    return false;
  const bool calling = __atomic_load_n(&ArmingThread, __ATOMIC_RELAXED) == &ThreadMark;
  if (calling != (armed == 1 + static_cast<int>(TVelAllocationThreads::Calling)) ||
      CLibrary.Holds(Caller))
    return false;
  if (__atomic_fetch_sub(&Left, 1, __ATOMIC_RELAXED) != 1)
    return false;
  __atomic_store_n(&Failed, true, __ATOMIC_RELAXED);
  errno = ENOMEM;
  return true;
}

void* allocateAligned(std::size_t Size, std::align_val_t Alignment) {
  if (failsNow(__builtin_return_address(0)))
    return nullptr;
  void* block = nullptr;
  const std::size_t alignment = std::max(static_cast<std::size_t>(Alignment), sizeof(void*));
  return ::posix_memalign(&block, alignment, Size ? Size : 1) == 0 ? block : nullptr;
}

void* orBadAlloc(void* Block) {
  if (!Block)
    throw std::bad_alloc();
  return Block;
}

} // namespace

void VelArmAllocationFailure(long Nth, TVelAllocationThreads Threads) {
  __atomic_store_n(&Armed, 0, __ATOMIC_RELEASE);
  __atomic_store_n(&Left, Nth, __ATOMIC_RELAXED);
  __atomic_store_n(&Failed, false, __ATOMIC_RELAXED);
  __atomic_store_n(&ArmingThread, &ThreadMark, __ATOMIC_RELAXED);
  __atomic_store_n(&Armed, 1 + static_cast<int>(Threads), __ATOMIC_RELEASE);
}

bool VelDisarmAllocationFailure() {
  __atomic_store_n(&Armed, 0, __ATOMIC_RELEASE);
  return __atomic_load_n(&Failed, __ATOMIC_RELAXED);
}

bool VelWithNthAllocationFailing(long Nth, TVelAllocationThreads Threads,
                                 const std::function<void()>& Action) {
  struct TDisarm {
    ~TDisarm() { VelDisarmAllocationFailure(); }
  } disarm;
  VelArmAllocationFailure(Nth, Threads);
  Action();
  return VelDisarmAllocationFailure();
}

extern "C" {

VEL_UNINSTRUMENTED void* malloc(std::size_t Size) noexcept {
  return failsNow(__builtin_return_address(0)) ? nullptr : VEL_REAL(malloc)(Size);
}

VEL_UNINSTRUMENTED void* calloc(std::size_t Count, std::size_t Size) noexcept {
  return failsNow(__builtin_return_address(0)) ? nullptr : VEL_REAL(calloc)(Count, Size);
}

VEL_UNINSTRUMENTED void* realloc(void* Block, std::size_t Size) noexcept {
  return failsNow(__builtin_return_address(0)) ? nullptr : VEL_REAL(realloc)(Block, Size);
}

} // extern "C"

void* operator new(std::size_t Size) { return orBadAlloc(std::malloc(Size ? Size : 1)); }
void* operator new[](std::size_t Size) { return orBadAlloc(std::malloc(Size ? Size : 1)); }
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept {
  return std::malloc(Size ? Size : 1);
}
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept {
  return std::malloc(Size ? Size : 1);
}
void* operator new(std::size_t Size, std::align_val_t Alignment) {
  return orBadAlloc(allocateAligned(Size, Alignment));
}
void* operator new[](std::size_t Size, std::align_val_t Alignment) {
  return orBadAlloc(allocateAligned(Size, Alignment));
}
void* operator new(std::size_t Size, std::align_val_t Alignment, const std::nothrow_t&) noexcept {
  return allocateAligned(Size, Alignment);
}
void* operator new[](std::size_t Size, std::align_val_t Alignment,
                     const std::nothrow_t&) noexcept {
  return allocateAligned(Size, Alignment);
}

void operator delete(void* Block) noexcept { std::free(Block); }
void operator delete[](void* Block) noexcept { std::free(Block); }
void operator delete(void* Block, std::size_t) noexcept { std::free(Block); }
void operator delete[](void* Block, std::size_t) noexcept { std::free(Block); }
void operator delete(void* Block, const std::nothrow_t&) noexcept { std::free(Block); }
void operator delete[](void* Block, const std::nothrow_t&) noexcept { std::free(Block); }
void operator delete(void* Block, std::align_val_t) noexcept { std::free(Block); }
void operator delete[](void* Block, std::align_val_t) noexcept { std::free(Block); }
void operator delete(void* Block, std::size_t, std::align_val_t) noexcept { std::free(Block); }
void operator delete[](void* Block, std::size_t, std::align_val_t) noexcept { std::free(Block); }
void operator delete(void* Block, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(Block);
}
void operator delete[](void* Block, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(Block);
}
