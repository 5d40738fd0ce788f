/*
 * Gets process and thread numbers from the kernel, caching the thread's in thread-local storage.
 */
#include "platform/system/threads.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace korvo::platform {

uint32_t CurrentProcessId() { return static_cast<uint32_t>(getpid()); }

uint32_t CurrentThreadId() {
  thread_local uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
  return id;
}

}  // namespace korvo::platform
