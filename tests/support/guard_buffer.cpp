/*
 * Maps whole pages plus one inaccessible page and places the buffer flush against it, on the side
 * the caller picks.
 */
#include "support/guard_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace korvo::test {

GuardedBuffer::GuardedBuffer(size_t bytes, Guard guard) : size_(bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Rounded up to whole pages: with 4096-byte pages, 5000 bytes take two, and Guard::After starts
  // the data at 8192 - 5000 = 3192.
  const size_t dataPages = (bytes + page - 1) / page;
  mappingSize_ = (dataPages + 1) * page;
  void* m = mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) std::abort();
  mapping_ = static_cast<uint8_t*>(m);
  if (guard == Guard::After) {
    uint8_t* guardPage = mapping_ + dataPages * page;
    if (mprotect(guardPage, page, PROT_NONE) != 0) std::abort();
    data_ = guardPage - bytes;  // the last byte touches the guard page
  } else {
    if (mprotect(mapping_, page, PROT_NONE) != 0) std::abort();
    data_ = mapping_ + page;  // the first byte follows the guard page
  }
  std::memset(data_, 0, bytes);
}

GuardedBuffer::~GuardedBuffer() { munmap(mapping_, mappingSize_); }

}  // namespace korvo::test
