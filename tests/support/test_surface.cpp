/*
 * Builds palettes and pixel buffers for tests, then compares and hashes what was drawn on them.
 * The TestSurface constructor allocates one block, guarded or plain, and derives desc from it, so
 * desc and the raw byte pointer view the same memory. Get and Set reach a pixel through desc,
 * while FillRandom, CopyFrom and SameBuffer walk the block in memory order, row padding included.
 */
#include "support/test_surface.h"

#include <cstring>
#include <sstream>

#include "support/png_writer.h"

namespace korvo::test {

TestPalette::TestPalette(bool withCache) {
  record_.version = kPaletteVersion;
  record_.count = 256;
  record_.references = 1;
  if (withCache) {
    cache_.assign(kPaletteCacheSize, 0);
    // Points into this object's own vector, which is not resized afterwards; without a cache the
    // pointer stays null and SeedCache does nothing.
    record_.colourCache = cache_.data();
  }
}

void TestPalette::Set(int index, uint8_t r, uint8_t g, uint8_t b) { record_.entries[index] = PaletteEntry{r, g, b, 0}; }

void TestPalette::Randomize(Prng& rng) {
  Set(0, 0, 0, 0);
  for (int i = 1; i < 256; ++i) {
    uint32_t c = rng.Next32() & 0xFFFFFF;
    // Entry 0 alone may be black, so a drawn zero becomes red 8.
    if (c == 0) c = 8;
    Set(i, static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16));
  }
}

void TestPalette::SeedCache() {
  if (record_.colourCache == nullptr) return;
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry& e = record_.entries[i];
    // Set does not update the cache, so seeding has to follow the last palette change.
    record_.colourCache[PaletteCacheCell(e.red, e.green, e.blue)] = static_cast<uint8_t>(i);
  }
}

TestSurface::TestSurface(const SurfaceShape& s, SharedPalette* palette) {
  static constexpr int32_t kDepths[5] = {8, 15, 16, 24, 32};
  // Rounds up to whole bytes: 15 bits give 22 / 8 = 2, 24 bits give 31 / 8 = 3.
  const int32_t bpp = (kDepths[s.depthClass] + 7) / 8;
  // No rounding to a multiple of 4: width 3 at 24 bits with padding 1 gives a stride of 10.
  const int32_t stride = s.width * bpp + s.padding;
  size_ = static_cast<size_t>(stride) * static_cast<size_t>(s.height);
  if (s.guarded) {
    guarded_ = std::make_unique<GuardedBuffer>(size_, s.guardBefore ? GuardedBuffer::Guard::Before
                                                                     : GuardedBuffer::Guard::After);
    bytes_ = guarded_->data();
  } else {
    plain_.assign(size_, 0);
    bytes_ = plain_.data();
  }
  desc.width = s.width;
  desc.height = s.height;
  desc.clipRight = s.width;
  desc.clipBottom = s.height;
  desc.depth = kDepths[s.depthClass];
  desc.depthClass = s.depthClass;
  desc.palette = palette;
  desc.buffer = bytes_;
  desc.stride = stride;
  desc.bottomUp = s.bottomUp ? 1 : 0;
  desc.pitch = s.bottomUp ? -stride : stride;
  // Row 0 of a bottom-up surface lies last in memory. With stride 10 and height 3 it starts at
  // byte 20, and the pitch of -10 leads to row 2 at byte 0.
  desc.firstRow = s.bottomUp ? bytes_ + static_cast<size_t>(stride) * (s.height - 1) : bytes_;
  desc.bytesPerPixel = bpp;
}

void TestSurface::FillRandom(Prng& rng) {
  for (size_t i = 0; i < size_; ++i) bytes_[i] = static_cast<uint8_t>(rng.Next32());
}

void TestSurface::FillRandomWith(Prng& rng, uint32_t value, uint32_t percent) {
  FillRandom(rng);
  for (int32_t y = 0; y < desc.height; ++y)
    for (int32_t x = 0; x < desc.width; ++x)
      if (rng.Chance(percent)) Set(x, y, value);
}

void TestSurface::CopyFrom(const TestSurface& other) {
  if (other.size_ == size_) std::memcpy(bytes_, other.bytes_, size_);
}

uint32_t TestSurface::Get(int32_t x, int32_t y) const {
  // The copy fills just bytesPerPixel bytes, so the upper ones must already be zero.
  uint32_t v = 0;
  std::memcpy(&v, desc.PixelAddress(x, y), static_cast<size_t>(desc.bytesPerPixel));
  return v;
}

void TestSurface::Set(int32_t x, int32_t y, uint32_t native) {
  std::memcpy(desc.PixelAddress(x, y), &native, static_cast<size_t>(desc.bytesPerPixel));
}

std::string TestSurface::Describe() const {
  std::ostringstream s;
  s << desc.width << "x" << desc.height << " depth " << desc.depth << (desc.bottomUp ? " bottom-up" : " top-down")
    << " stride " << desc.stride;
  return s.str();
}

::testing::AssertionResult SameBuffer(const TestSurface& actual, const TestSurface& expected) {
  if (actual.size() != expected.size()) return ::testing::AssertionFailure() << "buffers differ in size";
  for (size_t i = 0; i < actual.size(); ++i) {
    if (actual.bytes()[i] == expected.bytes()[i]) continue;
    const SurfaceDesc& d = actual.desc;
    // With stride 10 and three rows of three 24-bit pixels stored bottom-up, byte 25 is memory row
    // 2, column 5: y 0, pixel 1, byte 2. Column 9 would be padding byte 0.
    const size_t memoryRow = i / static_cast<size_t>(d.stride);
    const size_t column = i % static_cast<size_t>(d.stride);
    const int32_t y = d.bottomUp ? d.height - 1 - static_cast<int32_t>(memoryRow) : static_cast<int32_t>(memoryRow);
    std::ostringstream where;
    if (column >= static_cast<size_t>(d.width * d.bytesPerPixel)) {
      where << "padding byte " << column - static_cast<size_t>(d.width * d.bytesPerPixel) << " after row " << y;
    } else {
      where << "pixel (" << column / static_cast<size_t>(d.bytesPerPixel) << ", " << y << ") byte "
            << column % static_cast<size_t>(d.bytesPerPixel);
    }
    where << " of " << actual.Describe() << ": actual 0x" << std::hex << int(actual.bytes()[i]) << ", expected 0x"
          << int(expected.bytes()[i]);
    auto failure = ::testing::AssertionFailure();
    failure << "first difference at " << where.str();
    const std::string paths = WriteMismatchImages(actual.desc, expected.desc);
    if (!paths.empty()) failure << "; images: " << paths;
    return failure;
  }
  return ::testing::AssertionSuccess();
}

uint64_t PixelHash(const SurfaceDesc& d) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (int32_t y = 0; y < d.height; ++y) {
    const uint8_t* row = d.PixelAddress(0, y);
    for (int32_t i = 0; i < d.width * d.bytesPerPixel; ++i) h = (h ^ row[i]) * 0x100000001B3ull;
  }
  return h;
}

}  // namespace korvo::test
