/*
 * Allocates one zeroed pixel block and fills in a public descriptor whose buffer pointers borrow
 * it. The destructor frees the block, so no copy of the descriptor may be used after the object is
 * gone. Copying the object is disabled because two destructors would free the same memory.
 */
#pragma once
// A top-down SurfaceDesc over an aligned buffer, shaped so that peers (pixman wants rows of
// whole 32-bit words, SDL any pitch) can work on exactly the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "korvos/surfaces/backend_fields.h"
#include "korvos/surfaces/palette.h"

namespace korvo::bench {

class BenchSurface {
 public:
  BenchSurface(int32_t depth, int32_t width, int32_t height, SharedPalette* palette = nullptr) {
    static_assert(sizeof(SurfaceDesc) > 0);
    const int32_t bpp = (depth + 7) / 8;
    // Rounds the row up to a multiple of 4: width 5 at 24 bits needs 15 bytes, and (15 + 3) & ~3
    // gives 16.
    const int32_t stride = (width * bpp + 3) & ~3;
    size_ = static_cast<size_t>(stride) * static_cast<size_t>(height);
    bytes_ = static_cast<uint8_t*>(std::aligned_alloc(64, (size_ + 63) & ~static_cast<size_t>(63)));
    std::memset(bytes_, 0, size_);
    desc.width = width;
    desc.height = height;
    desc.clipRight = width;
    desc.clipBottom = height;
    desc.depth = depth;
    desc.depthClass = depth <= 8 ? 0 : depth <= 15 ? 1 : depth == 16 ? 2 : depth <= 24 ? 3 : 4;
    desc.palette = palette;
    desc.buffer = bytes_;
    desc.firstRow = bytes_;
    desc.stride = stride;
    desc.pitch = stride;
    desc.bytesPerPixel = bpp;
  }
  ~BenchSurface() { std::free(bytes_); }
  BenchSurface(const BenchSurface&) = delete;
  BenchSurface& operator=(const BenchSurface&) = delete;

  uint8_t* bytes() const { return bytes_; }
  size_t size() const { return size_; }
  // Leaves out the row padding: 15 in the example above, where the stride is 16.
  int32_t rowBytes() const { return desc.width * desc.bytesPerPixel; }

  SurfaceDesc desc{};

 private:
  uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
};

inline std::string SizeName(int32_t w, int32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

}  // namespace korvo::bench
