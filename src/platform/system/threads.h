#pragma once
// Thread and process identities and the library's recursive lock.
#include <cstdint>
#include <mutex>

namespace korvo::platform {

uint32_t CurrentProcessId();
uint32_t CurrentThreadId();

// A lock the owning thread may enter again, as the library's critical sections are.
using RecursiveLock = std::recursive_mutex;

}  // namespace korvo::platform
