#pragma once
// Helpers shared by the fuzz targets.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "korvos/types.h"

namespace korvo::fuzz {

// A regular file in memory holding the bytes, positioned at 0; -1 on failure.
inline FileHandle MemoryFile(const uint8_t* data, size_t size) {
  int fd = memfd_create("korvo-fuzz", MFD_CLOEXEC);
  if (fd < 0) return -1;
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) {
      close(fd);
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// Stops the run when an invariant the library promises does not hold.
#define KORVO_FUZZ_CHECK(condition)                                              \
  do {                                                                          \
    if (!(condition)) {                                                          \
      std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      std::abort();                                                             \
    }                                                                           \
  } while (0)

// Reads the fuzz input as a little program: bytes taken from the front.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint32_t Word() { return Byte() | (Byte() << 8); }
  uint32_t Dword() { return Word() | (Word() << 16); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace korvo::fuzz
