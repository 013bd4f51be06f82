// Memory that runs out at one chosen allocation, for tests of what a unit does
// when an allocation fails at any point of its work. A test program that uses
// it links support/VelFailingAllocation.cpp, which replaces the C library's
// malloc, calloc and realloc and every form of the global operator new and
// delete for the whole program (the sanitizers' own allocator underneath when
// the program is built with them): Qt's containers allocate with malloc, the
// C++ library with operator new, the system's thread start with calloc, and
// each call counts as one allocation, but for those the C library makes for
// itself, which never fail (the address sanitizer has it allocate as each
// thread starts, and cannot do without). While nothing is armed they
// allocate as the C library does.
#pragma once

#include <functional>

// Which threads' allocations are counted.
enum class TVelAllocationThreads {
  // The thread that arms the failure.
  Calling,
  // Every thread but that one (the threads of a listener, say).
  Others
};

// From now on, the Nth allocation (counting from 1) made on Threads fails:
// malloc, calloc and realloc return null with errno ENOMEM, operator new
// raises std::bad_alloc and its nothrow forms return null. Only that one
// fails. Replaces what was armed before.
void VelArmAllocationFailure(long Nth, TVelAllocationThreads Threads);

// Every allocation works again; true when the armed one has failed.
bool VelDisarmAllocationFailure();

// Runs Action with the Nth allocation it makes on Threads failing, and
// disarms however Action ends; true when that allocation came and failed,
// false when Action made fewer than Nth. So a loop over Nth from 1 until
// it returns false fails each allocation along Action once.
bool VelWithNthAllocationFailing(long Nth, TVelAllocationThreads Threads,
                                 const std::function<void()>& Action);
