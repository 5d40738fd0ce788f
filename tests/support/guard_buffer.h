#pragma once
// A byte buffer placed against an inaccessible page, so that a kernel reading or writing one
// byte past its end (or before its start) faults at once instead of passing unnoticed.
#include <cstddef>
#include <cstdint>

namespace korvo::test {

class GuardedBuffer {
 public:
  enum class Guard { After, Before };
  GuardedBuffer(size_t bytes, Guard guard = Guard::After);
  ~GuardedBuffer();
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* mapping_ = nullptr;
  size_t mappingSize_ = 0;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace korvo::test
