#pragma once
// Status and error codes shared across the library: the stream codes, and the codes that
// surface objects keep in their last-error word.
#include <cstdint>

namespace korvo {

enum StatusCode : int32_t {
  KS_OK = 0,
  KS_OUT_OF_MEMORY = 0x40000000,   // also: a backend could not be created
  KS_READ_ERROR = 0x40000001,
  KS_END_OF_FILE = 0x40000002,
  KS_WRITE_ERROR = 0x40000003,
  KS_DISK_FULL = 0x40000004,
  KS_OPEN_FAILED = 0x40000005,     // the file to read could not be opened
  KS_CREATE_FAILED = 0x40000006,   // the file to write could not be created
  KS_STREAM_FULL = 0x40000007,     // a fixed-size memory output stream is full
  KS_NO_BUFFER = 0x40000009,       // the stream was never opened; also a compression error
  KS_NOT_POSSIBLE = 0x40010000,    // not possible for this surface's format or backend
  KS_FAILED = 0x40010002,          // the operation failed
};

}  // namespace korvo
