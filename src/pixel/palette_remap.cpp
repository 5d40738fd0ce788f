// Palette copies and index remapping between palettes.
#include <cstdint>

#include "korvos/pixel/conversions.h"
#include "pixel/direct.h"
#include "pixel/palette_match.h"

namespace korvo {

namespace {
// A record built by a host may claim more entries than it has slots for.
int32_t EntryCount(const SharedPalette* p) { return p->count > 256 ? 256 : p->count; }
}  // namespace

// Slot k stands for palette index first + k, even when that index is out of range. With first = -2
// and count = 4, destination[0] and [1] keep their contents and [2] and [3] receive entries 0 and
// 1. The 64-bit sum can't overflow.
void CopyPaletteEntries(const SharedPalette* palette, PaletteEntry* destination, int32_t first, int32_t count) {
  if (palette == nullptr || destination == nullptr || count <= 0) return;
  for (int32_t k = 0; k < count; ++k) {
    const int64_t index = static_cast<int64_t>(first) + k;
    if (index < 0) continue;
    if (index > 255) break;
    destination[k] = palette->entries[index];
  }
}

// Returns 1 when the table was filled and 0 when it was left untouched, so the table may be used
// only after a 1. Cells beyond the source's entry count are not written.
int32_t BuildRemapTable(uint8_t* table, const SharedPalette* target, const SharedPalette* source,
                        int32_t keepZero) {
  // Without both palettes there is nothing to map between: no table.
  if (table == nullptr || target == nullptr || source == nullptr) return 0;
  if (source->count == 256 && target->count == 256) {
    bool same = true;
    for (int i = 0; i < 256 && same; ++i) {
      const PaletteEntry& a = source->entries[i];
      const PaletteEntry& b = target->entries[i];
      same = a.red == b.red && a.green == b.green && a.blue == b.blue;
    }
    if (same) return 0;
  }
  const int32_t targetCount = EntryCount(target);
  // Only the low 16 bits switch this on: 0x10000 counts as off.
  const bool keep = (keepZero & 0xFFFF) != 0;
  for (int32_t i = 0; i < EntryCount(source); ++i) {
    const PaletteEntry& e = source->entries[i];
    const RGBColour colour = MakeRGB(e.red, e.green, e.blue);
    int32_t index;
    if (keep && i != 0) {
      // Only source entry 0 may reach target index 0.
      index = 1 + NearestPaletteIndex(target->entries + 1, targetCount - 1, colour);
    } else {
      index = NearestPaletteIndex(target->entries, targetCount, colour);
    }
    table[i] = static_cast<uint8_t>(index);
  }
  return 1;
}

// Rewrites the pixels in place, so a second call would map them again. The table needs a cell for
// every index that occurs in the block.
void RemapIndices(const SurfaceDesc* d, int32_t pitch, int32_t width, int32_t height, const uint8_t* table) {
  if (table == nullptr) return;
  for (int32_t j = 0; j < height; ++j) {
    uint8_t* row = d->firstRow + static_cast<ptrdiff_t>(j) * pitch;
    int32_t i = 0;
    for (; i + 4 <= width; i += 4) {
      // All four cells are looked up before any is stored. A width of 7 takes one such group, and
      // the loop below does the last 3.
      const uint8_t a = table[row[i]], b = table[row[i + 1]], c = table[row[i + 2]], e = table[row[i + 3]];
      row[i] = a;
      row[i + 1] = b;
      row[i + 2] = c;
      row[i + 3] = e;
    }
    for (; i < width; ++i) row[i] = table[row[i]];
  }
}

}  // namespace korvo
