#pragma once
// Coverage mixing of one candidate pixel over one destination pixel, per depth. The source
// weighs a / 256 and the destination (256 - a) / 256, computed on two channel pairs at once:
// the outer channels under 0x00FF00FF and the middle one under 0x0000FF00. Coverage 0 and 255
// never reach these: the callers skip or copy such pixels without arithmetic.
//
// Internal linkage: the optimized paths compile these for their own instruction sets, and the
// linker must never hand one path's copy to another.
#include <cstdint>

#include "korvos/surfaces/backend_fields.h"
#include "korvos/surfaces/palette.h"
#include "pixel/palette_match.h"
#include "pixel/pixel_format.h"

namespace korvo::pixel {
namespace {

// (r * a + d * (256 - a)) >> 8 per byte of 0x00RRGGBB-style words (the fourth byte is 0).
inline uint32_t MixChannels(uint32_t r, uint32_t d, uint32_t a) {
  const uint32_t na = 256 - a;
  const uint32_t outer = (((r & 0x00FF00FFu) * a + (d & 0x00FF00FFu) * na) >> 8) & 0x00FF00FFu;
  const uint32_t middle = (((r & 0x0000FF00u) * a + (d & 0x0000FF00u) * na) >> 8) & 0x0000FF00u;
  return outer | middle;
}

// The packed 32-bit form: each colour byte becomes d + ((s - d) * w >> 7) with w = a >> 1 and
// a flooring shift; the fourth byte keeps the destination's value.
inline uint32_t MixPacked32(uint32_t s, uint32_t d, uint32_t a) {
  const int32_t w = static_cast<int32_t>(a >> 1);
  uint32_t out = d & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const int32_t sc = static_cast<int32_t>((s >> shift) & 0xFF), dc = static_cast<int32_t>((d >> shift) & 0xFF);
    const int32_t v = dc + (((sc - dc) * w) >> 7);
    out |= static_cast<uint32_t>(v & 0xFF) << shift;
  }
  return out;
}

// The palette index of a mixed colour through the destination palette's colour cache; an
// empty cell is filled by searching the destination's own entries, so the cache only ever
// holds indices that are valid for the palette it belongs to.
inline uint32_t MixedIndex(SharedPalette* palette, RGBColour colour) {
  if ((colour & 0xFFFFFF) == 0 || palette == nullptr) return 0;
  if (palette->colourCache == nullptr)
    return static_cast<uint32_t>(NearestPaletteIndex(palette->entries, 256, colour));
  uint8_t& cell = palette->colourCache[PaletteCacheCell(RGBRed(colour), RGBGreen(colour), RGBBlue(colour))];
  if (cell == 0) cell = static_cast<uint8_t>(NearestPaletteIndex(palette->entries, 256, colour));
  return cell;
}

// Mixes native candidate r over native destination d with coverage a (1..254). 8-bit pixels
// are mixed as the source palette's colours; 32-bit results get a fourth byte of 0 unless the
// packed form is asked for.
template <class D>
inline uint32_t MixNative(const SurfaceDesc* dst, const PaletteEntry* srcEntries, uint32_t r, uint32_t d,
                          uint32_t a, bool packed32) {
  if constexpr (D::kClass == 0) {
    const RGBColour rc = EntryColour(srcEntries[r & 0xFF]), dc = EntryColour(srcEntries[d & 0xFF]);
    return MixedIndex(dst->palette, MixChannels(rc, dc, a));
  } else if constexpr (D::kClass == 1 || D::kClass == 2) {
    return D::Pack(MixChannels(D::Unpack(r), D::Unpack(d), a));
  } else if constexpr (D::kClass == 3) {
    return MixChannels(r & 0xFFFFFF, d & 0xFFFFFF, a);
  } else {
    return packed32 ? MixPacked32(r, d, a) : MixChannels(r & 0xFFFFFF, d & 0xFFFFFF, a);
  }
}

// The processor's packed-arithmetic bit as the destination carries it.
inline bool PackedArithmetic(const SurfaceDesc* dst) { return (dst->flags & SFLAG_MMX) != 0; }

}  // namespace
}  // namespace korvo::pixel
