#pragma once
// Packing and unpacking of RGB colours for every native pixel format, and the per-depth
// pixel readers and writers. Every kernel that computes in RGB goes through these, so the
// truncation and zero rules live in exactly one place.
//
// Native values are handled as uint32_t holding the pixel's bytes as a little-endian word:
// 8-bit an index, 15/16-bit the 16-bit word, 24-bit 0xRRGGBB (memory order blue, green,
// red), 32-bit the whole word 0xXXRRGGBB including the fourth byte.
#include <cstdint>
#include <cstring>

#include "korvos/surfaces/backend_fields.h"
#include "korvos/surfaces/palette.h"
#include "korvos/types.h"

namespace korvo::pixel {

// --- packing (always truncating) and unpacking (low bits zero, no replication) ---

constexpr uint32_t Pack15(RGBColour c) {
  return ((c & 0xF8) << 7) | ((c & 0xF800) >> 6) | ((c & 0xF80000) >> 19);
}
constexpr RGBColour Unpack15(uint32_t p) {
  return ((p & 0x7C00) >> 7) | ((p & 0x3E0) << 6) | ((p & 0x1F) << 19);
}
constexpr uint32_t Pack16(RGBColour c) {
  return ((c & 0xF8) << 8) | ((c & 0xFC00) >> 5) | ((c & 0xF80000) >> 19);
}
constexpr RGBColour Unpack16(uint32_t p) {
  return ((p & 0xF800) >> 8) | ((p & 0x7E0) << 5) | ((p & 0x1F) << 19);
}
// 24 and 32 bits: the native word holds the channels in the opposite order to RGB.
constexpr uint32_t SwapRedBlue(uint32_t c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// The zero rule of conversions into 15 and 16 bits: a visible colour that packs to 0 (the
// usual transparent value) becomes 1, the darkest non-zero value, so it stays visible.
constexpr uint32_t ZeroRule(uint32_t packed, bool black) { return (packed == 0 && !black) ? 1u : packed; }

// --- raw pixel access by bytes per pixel ---

template <int Bytes>
struct PixelIO;

template <>
struct PixelIO<1> {
  static uint32_t Load(const uint8_t* p) { return *p; }
  static void Store(uint8_t* p, uint32_t v) { *p = static_cast<uint8_t>(v); }
  static constexpr uint32_t kMask = 0xFF;
};
template <>
struct PixelIO<2> {
  static uint32_t Load(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  static void Store(uint8_t* p, uint32_t v) {
    const uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(p, &w, 2);
  }
  static constexpr uint32_t kMask = 0xFFFF;
};
template <>
struct PixelIO<3> {
  // Exactly three byte accesses: a 24-bit pixel may end its buffer.
  static uint32_t Load(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
  }
  static void Store(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
  }
  static constexpr uint32_t kMask = 0xFFFFFF;
};
template <>
struct PixelIO<4> {
  static uint32_t Load(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  static void Store(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
  static constexpr uint32_t kMask = 0xFFFFFFFF;
};

// --- depth traits: one type per depth class ---
//
// Pack: RGB to native by truncation (no zero rule). Unpack: native to RGB.
// PackConverted: the form used when a pixel of another depth is converted into this one
// (zero rule for 15/16 bits, fourth byte 0 for 32 bits).

struct Depth8 {
  static constexpr int kClass = 0;
  static constexpr int kBytes = 1;
  using IO = PixelIO<1>;
};
struct Depth15 {
  static constexpr int kClass = 1;
  static constexpr int kBytes = 2;
  using IO = PixelIO<2>;
  static constexpr uint32_t Pack(RGBColour c) { return Pack15(c); }
  static constexpr RGBColour Unpack(uint32_t p) { return Unpack15(p); }
  static constexpr uint32_t PackConverted(RGBColour c) { return ZeroRule(Pack15(c), (c & 0xFFFFFF) == 0); }
};
struct Depth16 {
  static constexpr int kClass = 2;
  static constexpr int kBytes = 2;
  using IO = PixelIO<2>;
  static constexpr uint32_t Pack(RGBColour c) { return Pack16(c); }
  static constexpr RGBColour Unpack(uint32_t p) { return Unpack16(p); }
  static constexpr uint32_t PackConverted(RGBColour c) { return ZeroRule(Pack16(c), (c & 0xFFFFFF) == 0); }
};
struct Depth24 {
  static constexpr int kClass = 3;
  static constexpr int kBytes = 3;
  using IO = PixelIO<3>;
  static constexpr uint32_t Pack(RGBColour c) { return SwapRedBlue(c & 0xFFFFFF); }
  static constexpr RGBColour Unpack(uint32_t p) { return SwapRedBlue(p & 0xFFFFFF); }
  static constexpr uint32_t PackConverted(RGBColour c) { return Pack(c); }
};
struct Depth32 {
  static constexpr int kClass = 4;
  static constexpr int kBytes = 4;
  using IO = PixelIO<4>;
  static constexpr uint32_t Pack(RGBColour c) { return SwapRedBlue(c & 0xFFFFFF); }
  static constexpr RGBColour Unpack(uint32_t p) { return SwapRedBlue(p & 0xFFFFFF); }
  static constexpr uint32_t PackConverted(RGBColour c) { return Pack(c); }
};

// The native transparent value of a surface, cut to the width of its pixels: a pixel equals
// it exactly when its bytes equal the value's low bytes.
template <int Bytes>
inline uint32_t TransparentOf(const SurfaceDesc* d) {
  return static_cast<uint32_t>(d->transparentNative) & PixelIO<Bytes>::kMask;
}

// An 8-bit surface without a palette (its creation may have run out of memory) reads as all
// black and maps every colour to index 0, as a null palette does for ColourToIndex.
const PaletteEntry* PaletteEntriesOf(const SharedPalette* palette);

inline RGBColour EntryColour(const PaletteEntry& e) { return MakeRGB(e.red, e.green, e.blue); }

// The RGB colour of a native pixel of depth D; 8-bit pixels are looked up in the palette.
template <class D>
inline RGBColour NativeRGB(const SharedPalette* palette, uint32_t native) {
  if constexpr (D::kClass == 0) {
    return EntryColour(PaletteEntriesOf(palette)[native & 0xFF]);
  } else {
    return D::Unpack(native);
  }
}

// 24-bit rows are read four pixels (three words) at a time, which never reads past the last
// pixel of a row; leftover pixels are read with exact three-byte accesses.
inline void Unpack4x24(const uint8_t* p, uint32_t out[4]) {
  uint32_t w0, w1, w2;
  std::memcpy(&w0, p, 4);
  std::memcpy(&w1, p + 4, 4);
  std::memcpy(&w2, p + 8, 4);
  out[0] = w0 & 0xFFFFFF;
  out[1] = ((w0 >> 24) | (w1 << 8)) & 0xFFFFFF;
  out[2] = ((w1 >> 16) | (w2 << 16)) & 0xFFFFFF;
  out[3] = w2 >> 8;
}

inline uint8_t* RowAddress(const SurfaceDesc* d, int32_t x, int32_t y, int32_t pitch, int32_t bytes) {
  return d->firstRow + static_cast<ptrdiff_t>(y) * pitch + static_cast<ptrdiff_t>(x) * bytes;
}

}  // namespace korvo::pixel
