// Collision masks: their sizes and header checks, and the optimized builder behind every
// backend's CreateMask. The builder packs 64 pixels into one word per step (SSE2 compares
// for 1, 2 and 4 bytes per pixel), fills copy runs of encoded images a word at a time, and
// applies the top-edge budget to whole words of columns with bit-sliced counters.
#include <emmintrin.h>

#include <climits>
#include <cstring>

#include "display/collision_bits.h"
#include "display/collision_build.h"
#include "korvos/display/collision.h"
#include "korvos/surfaces/format.h"

namespace korvo {

namespace {

// Turns surface pixels into rows of one bit per pixel, set where the pixel is solid, behind a
// fixed header. A backend's request is sized first, then the surface is locked, one source of
// solidity is chosen (copy runs, alpha plane or transparent colour), and the builder checks
// everything before it writes. Rows are rounded up to 2-byte multiples, and size queries, the
// header check and the builder share that one formula, so they must change together. Trimming to
// the top edge is a last pass over finished rows.
int64_t LineBytes64(int64_t width) { return ((width + 15) >> 4) * 2; }

// A negative side gives 0, which callers treat as failure, while a zero side still gives the
// header's size. The sum is taken in 64 bits, so no pair of 32-bit sides can overflow it before
// the caller compares it with INT32_MAX.
int64_t MaskBytes64(int64_t width, int64_t height) {
  if (width < 0 || height < 0) return 0;
  return kMaskHeaderBytes + height * LineBytes64(width);
}

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

int32_t MaskLineBytes(int32_t width) { return width < 0 ? 0 : static_cast<int32_t>(LineBytes64(width)); }

int32_t CollisionMaskBytes(int32_t width, int32_t height) {
  const int64_t size = MaskBytes64(width, height);
  return size > INT32_MAX ? 0 : static_cast<int32_t>(size);
}

// Like CollisionMaskBytes, but with the row bytes rounded up to a multiple of 8. A 17 x 3 mask has
// 4-byte rows, 12 bytes in all, and gets room for 16.
int32_t CollisionMaskStorageBytes(int32_t width, int32_t height) {
  if (CollisionMaskBytes(width, height) == 0) return 0;
  const int64_t rows = (int64_t{height} * LineBytes64(width) + 7) & ~int64_t{7};
  const int64_t size = kMaskHeaderBytes + rows;
  return size > INT32_MAX ? 0 : static_cast<int32_t>(size);
}

// The room is compared with the header size before a field is read. The line length must be
// exactly what the width gives, because the row count times that length decides how far the rows
// reach.
int32_t CheckCollisionMask(const CollisionMask* mask, size_t heldBytes) {
  if (mask == nullptr || heldBytes < static_cast<size_t>(kMaskHeaderBytes)) return 0;
  if (mask->dataOffset != kMaskHeaderBytes || mask->width < 0 || mask->height < 0) return 0;
  if (mask->lineBytes != LineBytes64(mask->width)) return 0;
  const int64_t size = MaskBytes64(mask->width, mask->height);
  if (size > INT32_MAX || static_cast<uint64_t>(size) > heldBytes) return 0;
  return 1;
}

int32_t CreateSurfaceMask(cSurfaceImplementation* surface, CollisionMask* mask, int32_t flags, int32_t hotSpotX,
                          int32_t hotSpotY) {
  if (surface == nullptr) return 0;
  const int32_t size = surface->CreateMask(mask, flags);
  // The hot spot goes in after the build, since BuildMask clears the whole header. A null mask is
  // only a size query and leaves nothing to fill in.
  if (size != 0 && mask != nullptr) {
    mask->hotSpotX = hotSpotX;
    mask->hotSpotY = hotSpotY;
  }
  return size;
}

// The base CreateMask of every backend that keeps its pixels in memory.
int32_t MemoryCreateMask(cSurfaceImplementation* surface, CollisionMask* mask, int32_t flags) {
  if (surface == nullptr) return 0;
  const int32_t size = CollisionMaskBytes(surface->width, surface->height);
  if (size == 0) return 0;
  // A size query is answered without locking the surface.
  if (mask == nullptr) return size;
  if (!surface->Lock()) return 0;
  const bool built = collision::BuildMask(*surface, collision::SourceOf(surface), mask, flags);
  surface->Unlock();
  return built ? size : 0;
}

namespace collision {

MaskSource SourceOf(cSurfaceImplementation* surface) {
  // Encoded surfaces must be tested first: their firstRow leads to a run block, which the pixel
  // packers would misread. An alpha plane then takes precedence over the transparent colour.
  if (surface->IsEncoded()) return MaskSource::Runs;
  if (surface->alphaFirstRow != nullptr) return MaskSource::Alpha;
  return MaskSource::Pixels;
}

bool RunBlockValid(const uint8_t* block, int32_t width, int32_t height, size_t heldBytes) {
  if (block == nullptr || width < 0 || height < 0 || heldBytes < 4) return false;
  uint64_t total = ReadU32(block);
  if (total > heldBytes) return false;
  // The size word and an 8-byte table entry per row must fit before the table is read; height 2
  // needs at least 20 bytes.
  if (uint64_t{4} + uint64_t{8} * static_cast<uint64_t>(height) > total) return false;
  for (int32_t y = 0; y < height; ++y) {
    // Row offsets count from byte 4, just after the size word. Adding in 64 bits keeps a huge
    // offset from wrapping back into the block.
    uint64_t at = uint64_t{4} + ReadU32(block + 4 + int64_t{8} * y);
    for (int64_t x = 0; x < width; at += 2) {
      if (at + 2 > total) return false;
      // A pair is a skip count and a copy count. A pair of two zeros does not advance x, but the
      // position still moves on by 2, so the loop ends at the block's end at the latest.
      x += int64_t{block[at]} + block[at + 1];
    }
  }
  return true;
}

namespace {

// Solid bits of n (< 64) pixels, scalar; the tail of a row.
template <int Bpp>
uint64_t PackTail(const uint8_t* p, int64_t n, uint32_t key) {
  // Bits from n upward stay 0 and become the row's padding. With n equal to 0 no pixel is read.
  uint64_t bits = 0;
  for (int64_t i = 0; i < n; ++i, p += Bpp) {
    uint32_t v;
    if constexpr (Bpp == 1) v = p[0];
    if constexpr (Bpp == 2) v = static_cast<uint32_t>(p[0] | (p[1] << 8));
    if constexpr (Bpp == 3) v = static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
    if constexpr (Bpp == 4) v = ReadU32(p);
    bits |= static_cast<uint64_t>(v != key) << i;
  }
  return bits;
}

// Solid bits of 64 pixels.
template <int Bpp>
uint64_t Pack64(const uint8_t* p, uint32_t key) {
  // Matches with the key are gathered as set bits, pixel i in bit i, and inverted at the end to
  // give the solid ones.
  uint64_t transparent = 0;
  if constexpr (Bpp == 1) {
    const __m128i k = _mm_set1_epi8(static_cast<char>(key));
    for (int q = 0; q < 4; ++q) {
      const __m128i e = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * q)), k);
      transparent |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(e))) << (16 * q);
    }
  } else if constexpr (Bpp == 2) {
    const __m128i k = _mm_set1_epi16(static_cast<short>(key));
    for (int q = 0; q < 4; ++q) {
      const __m128i* s = reinterpret_cast<const __m128i*>(p + 32 * q);
      const __m128i e0 = _mm_cmpeq_epi16(_mm_loadu_si128(s), k);
      const __m128i e1 = _mm_cmpeq_epi16(_mm_loadu_si128(s + 1), k);
      // Each 16-bit compare result is 0 or -1, which signed saturation narrows to 0 or -1 in a
      // byte, in pixel order. The byte mask therefore has one bit per pixel.
      const int m = _mm_movemask_epi8(_mm_packs_epi16(e0, e1));
      transparent |= static_cast<uint64_t>(static_cast<uint32_t>(m)) << (16 * q);
    }
  } else if constexpr (Bpp == 4) {
    const __m128i k = _mm_set1_epi32(static_cast<int>(key));
    for (int q = 0; q < 4; ++q) {
      const __m128i* s = reinterpret_cast<const __m128i*>(p + 64 * q);
      const __m128i e0 = _mm_cmpeq_epi32(_mm_loadu_si128(s), k);
      const __m128i e1 = _mm_cmpeq_epi32(_mm_loadu_si128(s + 1), k);
      const __m128i e2 = _mm_cmpeq_epi32(_mm_loadu_si128(s + 2), k);
      const __m128i e3 = _mm_cmpeq_epi32(_mm_loadu_si128(s + 3), k);
      // Two narrowing steps, 32 to 16 and 16 to 8 bits, bring 16 compare results into one register
      // in pixel order.
      const __m128i b = _mm_packs_epi16(_mm_packs_epi32(e0, e1), _mm_packs_epi32(e2, e3));
      transparent |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(b))) << (16 * q);
    }
  } else {
    // Three bytes per pixel: four-byte loads for all but the last pixel, whose fourth byte
    // may lie past the row.
    for (int i = 0; i < 63; ++i)
      transparent |= static_cast<uint64_t>((ReadU32(p + 3 * i) & 0xFFFFFF) == key) << i;
    // The loop leaves bit 63 clear, which would invert to solid, so that bit is removed and
    // replaced by the last pixel's own result, read byte by byte.
    return (~transparent & ~(uint64_t{1} << 63)) | (PackTail<3>(p + 3 * 63, 1, key) << 63);
  }
  return ~transparent;
}

// Whole words are stored first, then one partial word. Width 70 has 10-byte rows: 8 bytes come
// from Pack64, and the last 6 pixels fill the other 2 bytes, whose top 10 bits are 0.
template <int Bpp>
void PackRows(const uint8_t* row0, ptrdiff_t pitch, int64_t width, int64_t height, uint32_t key, uint8_t* out,
              int64_t lineBytes) {
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* p = row0 + y * pitch;
    uint8_t* o = out + y * lineBytes;
    int64_t x = 0;
    for (; x + 64 <= width; x += 64) Store64(o + (x >> 3), Pack64<Bpp>(p + x * Bpp, key));
    // The tail word also writes the zero padding up to lineBytes (at most 8 bytes remain).
    if (x < lineBytes * 8) StorePartial(o + (x >> 3), lineBytes - (x >> 3), PackTail<Bpp>(p + x * Bpp, width - x, key));
  }
}

// Follows the pairs without bounds checks, so RunBlockValid must have accepted the block for the
// same size. Rows are cleared first because only copy runs set bits.
void RunRows(const uint8_t* block, int64_t width, int64_t height, uint8_t* out, int64_t lineBytes) {
  std::memset(out, 0, static_cast<size_t>(lineBytes * height));
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* pair = block + 4 + ReadU32(block + 4 + 8 * y);
    uint8_t* o = out + y * lineBytes;
    for (int64_t x = 0; x < width; pair += 2) {
      x += pair[0];
      // A run may pass the row's end: at width 10, skip 6 and copy 8 sets only 4 bits. A skip
      // beyond the width makes n negative and sets none.
      const int64_t n = x + pair[1] > width ? width - x : int64_t{pair[1]};
      if (n > 0) FillBits(o, x, n, true);
      x += pair[1];
    }
  }
}

}  // namespace

void KeepTopEdge(uint8_t* rows, int32_t lineBytes, int32_t width, int32_t height) {
  // Per column a saturating count of the solid pixels kept so far, bit-sliced over the 64
  // columns of a word: c2 c1 c0, at most 6 (binary 110).
  for (int64_t byte = 0; byte * 8 < width; byte += 8) {
    uint64_t c0 = 0, c1 = 0, c2 = 0;
    const int64_t available = lineBytes - byte;
    for (int64_t y = 0; y < height; ++y) {
      uint8_t* p = rows + y * lineBytes + byte;
      const uint64_t solid = LoadPartial(p, available);
      // Columns whose count has reached 6 keep nothing more. The lines below add 1 to the other
      // solid columns by rippling a carry: a count of 3 (011) becomes 4 (100). Empty pixels leave
      // the count alone, so gaps do not restart it.
      const uint64_t kept = solid & ~(c2 & c1);
      const uint64_t carry0 = c0 & kept;
      c0 ^= kept;
      const uint64_t carry1 = c1 & carry0;
      c1 ^= carry0;
      c2 |= carry1;
      if (kept != solid) StorePartial(p, available, kept);
    }
  }
}

bool BuildMask(const SurfaceDesc& d, MaskSource source, CollisionMask* mask, int32_t flags) {
  if (mask == nullptr || d.firstRow == nullptr || d.width < 0 || d.height < 0) return false;
  if (CollisionMaskBytes(d.width, d.height) == 0) return false;
  const int64_t width = d.width, height = d.height, lineBytes = LineBytes64(width);
  if (source == MaskSource::Runs) {
    // The descriptor carries no block size, so the block's own size word is the only bound.
    if (!RunBlockValid(d.firstRow, d.width, d.height, SIZE_MAX)) return false;
  } else if (source == MaskSource::Alpha) {
    if (d.alphaFirstRow == nullptr) return false;
  } else if (d.depth != 8 && d.depth != 15 && d.depth != 16 && d.depth != 24 && d.depth != 32) {
    return false;
  }

  std::memset(mask, 0, sizeof(CollisionMask));
  mask->dataOffset = kMaskHeaderBytes;
  mask->width = d.width;
  mask->height = d.height;
  mask->lineBytes = static_cast<int32_t>(lineBytes);
  uint8_t* out = mask->Rows();

  if (source == MaskSource::Runs) {
    RunRows(d.firstRow, width, height, out, lineBytes);
  } else if (source == MaskSource::Alpha) {
    PackRows<1>(d.alphaFirstRow, d.alphaPitch, width, height, 0, out, lineBytes);
  } else {
    const uint32_t native = static_cast<uint32_t>(d.transparentNative);
    const uint32_t colour = static_cast<uint32_t>(d.transparentColour);
    switch (d.depth) {
      // The key is cut to the pixel's width, as PackTail compares it with a value of 0 to 255 that
      // could never equal a wider key.
      case 8: PackRows<1>(d.firstRow, d.pitch, width, height, native & 0xFF, out, lineBytes); break;
      case 15:
      case 16: PackRows<2>(d.firstRow, d.pitch, width, height, native & 0xFFFF, out, lineBytes); break;
      case 24: {
        // Memory order blue, green, red against the colour's blue, green and red.
        const uint32_t key = RGBBlue(colour) | (RGBGreen(colour) << 8) | (RGBRed(colour) << 16);
        // Red 0x11, green 0x22, blue 0x33 is the colour word 0x332211 and gives the key 0x112233,
        // matching three bytes read low byte first.
        PackRows<3>(d.firstRow, d.pitch, width, height, key, out, lineBytes);
        break;
      }
      // All 32 bits are compared, so a pixel that differs from the key only in its top byte counts
      // as solid.
      default: PackRows<4>(d.firstRow, d.pitch, width, height, native, out, lineBytes); break;
    }
  }
  if (flags & MASK_TOP_EDGE) KeepTopEdge(out, mask->lineBytes, d.width, d.height);
  return true;
}

}  // namespace collision
}  // namespace korvo
