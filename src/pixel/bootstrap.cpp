// Interim scalar routines so the surface layer links before the kernel engine is merged.
#include <cstring>

#include "korvos/pixel/conversions.h"
#include "korvos/pixel/kernels.h"
#include "pixel/palette_match.h"
#include "surfaces/pixel_bridge.h"

namespace korvo {

// Plain loops move blocks, scan for transparency, remap indices and match palettes straight on the
// descriptors passed in, keeping no state between calls. The table lookup answers null for every
// depth. BuildRemapTable fills the kind of byte table that RemapIndices applies.
const PixelKernelTable* GetKernelTable(int32_t) { return nullptr; }

void MoveBlock(const SurfaceDesc* d, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t w, int32_t h) {
  const size_t bytes = static_cast<size_t>(w) * d->bytesPerPixel;
  // Row order keeps overlapping source rows unread-over: moving down by one row with h = 3 writes
  // the last row first. memmove covers overlap within a row.
  if (sy > dy || (sy == dy && sx >= dx)) {
    for (int32_t r = 0; r < h; ++r) std::memmove(d->PixelAddress(dx, dy + r), d->PixelAddress(sx, sy + r), bytes);
  } else {
    for (int32_t r = h - 1; r >= 0; --r) std::memmove(d->PixelAddress(dx, dy + r), d->PixelAddress(sx, sy + r), bytes);
  }
}

static uint32_t Native(const SurfaceDesc* d, int32_t x, int32_t y) {
  // Zeroed because the copy fills only bytesPerPixel bytes; the rest must compare as 0.
  uint32_t v = 0;
  std::memcpy(&v, d->PixelAddress(x, y), d->bytesPerPixel);
  return v;
}

int32_t AllPixelsTransparent(const SurfaceDesc* d) {
  // With no pixels the loops never run, so this and NoPixelTransparent both return 1.
  for (int32_t y = 0; y < d->height; ++y)
    for (int32_t x = 0; x < d->width; ++x)
      if (Native(d, x, y) != static_cast<uint32_t>(d->transparentNative)) return 0;
  return 1;
}

int32_t NoPixelTransparent(const SurfaceDesc* d) {
  for (int32_t y = 0; y < d->height; ++y)
    for (int32_t x = 0; x < d->width; ++x)
      if (Native(d, x, y) == static_cast<uint32_t>(d->transparentNative)) return 0;
  return 1;
}

void RemapIndices(const SurfaceDesc* d, int32_t pitch, int32_t w, int32_t h, const uint8_t* table) {
  if (table == nullptr) return;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = d->firstRow + static_cast<ptrdiff_t>(y) * pitch;
    for (int32_t x = 0; x < w; ++x) row[x] = table[row[x]];
  }
}

void CopyPaletteEntries(const SharedPalette* p, PaletteEntry* dst, int32_t first, int32_t count) {
  if (p == nullptr) return;
  // Slots whose index falls outside 0..255 keep their old contents: first = -2 leaves dst[0] and
  // dst[1] alone.
  for (int32_t i = 0; i < count; ++i)
    if (first + i >= 0 && first + i < 256) dst[i] = p->entries[first + i];
}

int32_t BuildRemapTable(uint8_t* table, const SharedPalette* target, const SharedPalette* source, int32_t keepZero) {
  if (target->count == 256 && source->count == 256) {
    bool same = true;
    for (int i = 0; i < 256 && same; ++i)
      same = target->entries[i].red == source->entries[i].red && target->entries[i].green == source->entries[i].green &&
             target->entries[i].blue == source->entries[i].blue;
    // On 0 the table is left unwritten, so callers must check the result before using it.
    if (same) return 0;
  }
  for (int i = 0; i < source->count; ++i) {
    const PaletteEntry& e = source->entries[i];
    RGBColour c = MakeRGB(e.red, e.green, e.blue);
    // Only the low 16 bits of keepZero count. Searching from entry 1 and adding 1 back keeps
    // nonzero indices off 0: a match at offset 4 gives 5.
    if ((keepZero & 0xFFFF) && i != 0)
      table[i] = static_cast<uint8_t>(1 + NearestPaletteIndex(target->entries + 1, target->count - 1, c));
    else
      table[i] = static_cast<uint8_t>(NearestPaletteIndex(target->entries, target->count, c));
  }
  return 1;
}

}  // namespace korvo
