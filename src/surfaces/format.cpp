/*
 * Computes the sizes and offsets of device-independent bitmaps: header with colour table or masks,
 * padded rows, and the start of the pixels. The size functions return 0 for negative dimensions or
 * results beyond 32 bits, which callers treat as failure.
 */
#include "korvos/surfaces/format.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace korvo {

namespace {
constexpr int32_t kFormatBits[kDisplayFormatCount] = {0, 1, 4, 8, 24, 4, 15, 16, 32};
constexpr int64_t kMaxSize = std::numeric_limits<int32_t>::max();

int64_t RowBytes64(int64_t width, int32_t bits) {
  // A 15-bit pixel occupies 16 bits. Rows are padded to 4 bytes: width 5 at 24 bits gives (120 +
  // 31) / 32 = 4 units, 16 bytes.
  int64_t b = bits == 15 ? 16 : bits;
  if (b < 0) b = 0;
  return ((width * b + 31) / 32) * 4;
}
}  // namespace

int32_t DisplayFormatBits(int32_t format) {
  return (format >= 0 && format < kDisplayFormatCount) ? kFormatBits[format] : 0;
}

int32_t DisplayFormatOfDepth(int32_t bits) {
  if (bits <= 8) return DF_8BIT;
  if (bits <= 15) return DF_15BIT;
  if (bits == 16) return DF_16BIT;
  if (bits <= 24) return DF_24BIT;
  return DF_32BIT;
}

int32_t DibHeaderSize(int32_t bits) {
  if (bits < 0) bits = 0;
  // Four bytes per colour: 8 bits gives 40 + 4 * 256 = 1064.
  if (bits <= 8) return 40 + 4 * (1 << bits);
  if (bits == 16) return 52;
  return 40;
}

int32_t DibRowBytes(int32_t width, int32_t bits) {
  if (width < 0) return 0;
  int64_t row = RowBytes64(width, bits);
  return row > kMaxSize ? 0 : static_cast<int32_t>(row);
}

int32_t DibImageSize(int32_t width, int32_t height, int32_t bits) {
  if (width < 0 || height < 0) return 0;
  int64_t size = DibHeaderSize(bits) + RowBytes64(width, bits) * height;
  return size > kMaxSize ? 0 : static_cast<int32_t>(size);
}

uint8_t* DibBits(const BitmapInfoHeader* header) {
  if (header == nullptr) return nullptr;
  auto* base = reinterpret_cast<uint8_t*>(const_cast<BitmapInfoHeader*>(header));
  if (header->bitCount <= 8) {
    // A zero clrUsed means the full table for the bit depth.
    uint32_t colours = header->clrUsed != 0 ? header->clrUsed : (1u << header->bitCount);
    return base + 40 + 4 * static_cast<size_t>(colours);
  }
  if (header->compression == 3) return base + 40 + 12;
  return base + 40;
}

}  // namespace korvo
