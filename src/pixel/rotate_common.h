#pragma once
// What the rotation routines share: the first source point, the four taps of a bilinear
// sample, and the per-depth reading, comparing and packing of colours. Internal linkage: the
// optimized rotations are built from the same pieces in their own translation units.
#include <cstdint>

#include "korvos/pixel/conversions.h"
#include "pixel/pixel_format.h"
#include "pixel/rotate.h"

// The bytes of a rotation are defined by products and sums that round separately: the build
// never contracts a * b + c into a fused multiply-add (-ffp-contract=off), whatever the target,
// and the comparisons of every optimized form with the references would show it if it did.

namespace korvo::pixel {
namespace {

struct RowStart {
  float x, y;
};

// The source point of destination pixel (0, 0), the two centres mapped onto each other.
inline RowStart FirstRowStart(const SurfaceDesc* src, const SurfaceDesc* dst, Rotation r) {
  const float sw = static_cast<float>(src->width), sh = static_cast<float>(src->height);
  const float dw = static_cast<float>(dst->width), dh = static_cast<float>(dst->height);
  return RowStart{sw * 0.5f - dw * 0.5f * r.c + dh * 0.5f * r.s, sh * 0.5f - dw * 0.5f * r.s - dh * 0.5f * r.c};
}

// Centre, right, lower and diagonal neighbour; a neighbour outside the source is the centre.
struct Taps {
  int32_t x[4], y[4];
  float w[4];
};

inline bool FindTaps(const SurfaceDesc* src, float px, float py, Taps* t) {
  if (!(px >= 0.0f) || !(py >= 0.0f)) return false;
  if (px >= static_cast<float>(src->width) || py >= static_cast<float>(src->height)) return false;
  const int32_t ix = static_cast<int32_t>(px), iy = static_cast<int32_t>(py);
  if (ix >= src->width || iy >= src->height) return false;
  const float fx = px - static_cast<float>(ix), fy = py - static_cast<float>(iy);
  const int32_t rx = ix + 1 < src->width ? ix + 1 : ix, ly = iy + 1 < src->height ? iy + 1 : iy;
  const bool right = rx != ix, lower = ly != iy;
  t->x[0] = ix, t->y[0] = iy;
  t->x[1] = rx, t->y[1] = iy;
  t->x[2] = ix, t->y[2] = ly;
  t->x[3] = right && lower ? rx : ix, t->y[3] = right && lower ? ly : iy;
  t->w[0] = (1.0f - fx) * (1.0f - fy);
  t->w[1] = fx * (1.0f - fy);
  t->w[2] = (1.0f - fx) * fy;
  t->w[3] = fx * fy;
  return true;
}

// The background as written into the destination.
template <class D>
inline uint32_t BackgroundNative(const SurfaceDesc* src, RGBColour background) {
  if constexpr (D::kClass == 0) return static_cast<uint32_t>(ColourToIndex(src->palette, background & 0xFFFFFF));
  else return D::Pack(background);
}

// What a source pixel is compared with to keep it out of the interpolation: the RGB colour
// for 8, 15 and 16 bits, the native value (32-bit with a fourth byte of 0) for 24 and 32.
template <class D>
inline uint32_t BackgroundKey(RGBColour background) {
  if constexpr (D::kClass >= 3) return D::Pack(background);
  else return background & 0xFFFFFF;
}

template <class D>
inline bool SameAsKey(const SurfaceDesc* src, uint32_t p, uint32_t key) {
  if constexpr (D::kClass == 0) return EntryColour(PaletteEntriesOf(src->palette)[p & 0xFF]) == key;
  else if constexpr (D::kClass <= 2) return D::Unpack(p) == key;
  else if constexpr (D::kClass == 3) return (p & 0xFFFFFF) == key;
  else return p == key;
}

// The three channels of a pixel: memory order (blue, green, red) for 24 and 32 bits, red,
// green, blue for the others; StoreSmooth takes them back in the same order.
template <class D>
inline void Channels(const SurfaceDesc* src, uint32_t p, float ch[3]) {
  RGBColour c;
  if constexpr (D::kClass == 0) c = EntryColour(PaletteEntriesOf(src->palette)[p & 0xFF]);
  else if constexpr (D::kClass <= 2) c = D::Unpack(p);
  else c = p;  // bytes 0, 1, 2 of the native word
  ch[0] = static_cast<float>(c & 0xFF);
  ch[1] = static_cast<float>((c >> 8) & 0xFF);
  ch[2] = static_cast<float>((c >> 16) & 0xFF);
}

template <class D>
inline void StoreSmooth(const SurfaceDesc* src, uint8_t* out, const uint32_t v[3]) {
  if constexpr (D::kClass == 0) {
    *out = static_cast<uint8_t>(ColourToIndex(src->palette, MakeRGB(v[0], v[1], v[2])));
  } else if constexpr (D::kClass <= 2) {
    D::IO::Store(out, D::Pack(MakeRGB(v[0], v[1], v[2])));
  } else {
    // 32-bit destinations keep their fourth byte.
    out[0] = static_cast<uint8_t>(v[0]);
    out[1] = static_cast<uint8_t>(v[1]);
    out[2] = static_cast<uint8_t>(v[2]);
  }
}

}  // namespace
}  // namespace korvo::pixel
