// MeasureRuns and EncodeRuns for every depth, and the check that a block from outside can be
// walked safely. The optimized encoders find run ends a register at a time (1, 2 and 4 bytes
// per pixel); the references test one pixel at a time.
#include "pixel/run_block.h"
#include "pixel/simd_kernels.h"
#include "pixel/vec_sse2.h"

namespace korvo::pixel {
namespace {

// Writes one run and returns the position after it. The 0 after each 255 stands for an empty run
// of the other kind, so the transparent/visible alternation holds. A run of 600 becomes 255, 0,
// 255, 0, 90; a run of 255 stays a single byte. The byte count has to agree with RunCountBytes,
// which Measure uses to size the block.
uint8_t* PutCount(uint8_t* c, uint32_t n) {
  while (n >= 256) {
    *c++ = 255;
    *c++ = 0;
    n -= 255;
  }
  *c++ = static_cast<uint8_t>(n);
  return c;
}

// End of the run of pixels that are (kTransparent) or are not the key, starting at i.
template <int Bytes, bool kFast, bool kTransparent>
inline uint32_t RunEnd(const uint8_t* row, uint32_t i, uint32_t width, uint32_t key) {
  if constexpr (kFast) {
    // The search starts at pixel i, so its result is relative and i is added back.
    return i + static_cast<uint32_t>(FindFirst<Sse2, Bytes, !kTransparent>(row + size_t{i} * Bytes, width - i, key));
  } else {
    while (i < width && (PixelIO<Bytes>::Load(row + size_t{i} * Bytes) == key) == kTransparent) ++i;
    return i;
  }
}

// Sizes the block without writing it, using the same run split as Encode. For one 8-bit row of 5
// pixels, K K A B K with key K, the pairs are (2,2) and (1,0): 4 count bytes and 2 pixel bytes, so
// the total is 4 + 8 + 4 + 2 = 18 and the sizes are {18, 8, 12}.
template <int Bytes, bool kFast>
uint32_t Measure(RunSizes* sizes, const uint8_t* row0, int32_t width, int32_t height, int32_t rowStep,
                 uint32_t key) {
  key &= PixelIO<Bytes>::kMask;
  const uint32_t w = static_cast<uint32_t>(width);
  uint64_t counts = 0, pixels = 0;
  const uint8_t* row = row0;
  for (int32_t y = 0; y < height; ++y, row += rowStep) {
    uint32_t x = 0;
    while (x < w) {
      const uint32_t skipEnd = RunEnd<Bytes, kFast, true>(row, x, w, key);
      const uint32_t copyEnd = RunEnd<Bytes, kFast, false>(row, skipEnd, w, key);
      // An empty run still costs one count byte, as when a row starts with a visible pixel or ends
      // in a transparent one.
      counts += RunCountBytes(skipEnd - x) + RunCountBytes(copyEnd - skipEnd);
      pixels += uint64_t{copyEnd - skipEnd} * Bytes;
      x = copyEnd;
    }
  }
  const uint64_t table = uint64_t{8} * static_cast<uint32_t>(height);
  const uint64_t total = 4 + table + counts + pixels;
  // The sums are 64-bit, so an oversized image is caught here before the casts below could
  // truncate.
  if (total > kMaxRunBlockSize) {
    *sizes = RunSizes{0, 0, 0};
    return 0;
  }
  *sizes = RunSizes{static_cast<uint32_t>(total), static_cast<uint32_t>(table), static_cast<uint32_t>(table + counts)};
  return static_cast<uint32_t>(total);
}

// Needs the first row's two offsets already in the block, and room as measured for the same pixels
// and key. The size word in bytes 0 to 3 is left untouched.
template <int Bytes, bool kFast>
void Encode(uint8_t* block, const uint8_t* row0, int32_t width, int32_t height, int32_t rowStep, uint32_t key) {
  key &= PixelIO<Bytes>::kMask;
  const uint32_t w = static_cast<uint32_t>(width);
  uint8_t* const base = block + 4;
  uint8_t* entry = base;
  // Read before the loop, whose first pass stores these same two values back. Counts and pixels
  // then grow as two separate streams across all rows.
  uint8_t* counts = base + LoadLE32(block + 4);
  uint8_t* pixels = base + LoadLE32(block + 8);
  const uint8_t* row = row0;
  for (int32_t y = 0; y < height; ++y, row += rowStep) {
    StoreLE32(entry, static_cast<uint32_t>(counts - base));
    StoreLE32(entry + 4, static_cast<uint32_t>(pixels - base));
    entry += 8;
    uint32_t x = 0;
    while (x < w) {
      const uint32_t skipEnd = RunEnd<Bytes, kFast, true>(row, x, w, key);
      counts = PutCount(counts, skipEnd - x);
      const uint32_t copyEnd = RunEnd<Bytes, kFast, false>(row, skipEnd, w, key);
      const size_t bytes = size_t{copyEnd - skipEnd} * Bytes;
      std::memcpy(pixels, row + size_t{skipEnd} * Bytes, bytes);
      pixels += bytes;
      counts = PutCount(counts, copyEnd - skipEnd);
      x = copyEnd;
    }
  }
}

template <int Bytes, bool kFast>
void InstallOne(PixelKernelTable& t) {
  t.MeasureRuns = Measure<Bytes, kFast>;
  t.EncodeRuns = Encode<Bytes, kFast>;
}

template <bool kFast>
void InstallAll(PixelKernelTable* tables) {
  InstallOne<1, kFast>(tables[0]);
  // Both tables hold two-byte pixels, and finding runs only compares whole values, so they share
  // one instantiation.
  InstallOne<2, kFast>(tables[1]);
  InstallOne<2, kFast>(tables[2]);
  InstallOne<3, kFast>(tables[3]);
  InstallOne<4, kFast>(tables[4]);
}

}  // namespace

void InstallRunEncoders(PixelKernelTable* tables, bool reference) {
  if (reference)
    InstallAll<false>(tables);
  else
    InstallAll<true>(tables);
}

bool RunBlockValid(const uint8_t* block, size_t size, int32_t width, int32_t height, int32_t bytesPerPixel,
                   uint32_t* used) {
  if (block == nullptr || width <= 0 || height <= 0 || bytesPerPixel < 1 || bytesPerPixel > 4 || size < 4)
    return false;
  const uint64_t total = LoadLE32(block);
  const uint64_t table = uint64_t{8} * static_cast<uint32_t>(height);
  // Guarantees that the whole row table lies inside the block before any entry is read.
  if (total > size || total < 4 + table) return false;
  // Offsets are counted from byte 4; everything must end inside the first `total` bytes.
  const uint64_t area = total - 4;
  const uint8_t* base = block + 4;
  for (int32_t y = 0; y < height; ++y) {
    // Held in 64 bits so that adding to a huge stored offset cannot wrap past the bounds checks.
    uint64_t c = LoadLE32(base + 8 * static_cast<size_t>(y));
    uint64_t p = LoadLE32(base + 8 * static_cast<size_t>(y) + 4);
    uint64_t x = 0;
    while (x < static_cast<uint32_t>(width)) {
      if (c + 2 > area) return false;
      const uint32_t skip = base[c], copy = base[c + 1];
      c += 2;
      // The encoder never writes an empty pair; refusing them bounds every row's walk by
      // its width.
      if (skip + copy == 0) return false;
      x += skip + copy;
      p += uint64_t{copy} * static_cast<uint32_t>(bytesPerPixel);
      // Tested after every pair, so an overlong row fails at once; pixels may end exactly at the
      // block's end.
      if (x > static_cast<uint32_t>(width) || p > area) return false;
    }
  }
  if (used != nullptr) *used = static_cast<uint32_t>(total);
  return true;
}

}  // namespace korvo::pixel
