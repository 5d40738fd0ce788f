#pragma once
// Palette objects of the drawing service: what a device context selects and realises.
#include <cstdint>

#include "korvos/surfaces/palette.h"
#include "korvos/types.h"

namespace korvo {

struct PlatformPalette {
  uint16_t count;
  PaletteEntry entries[256];
};

namespace platform {

// A palette holding the first count (at most 256) entries; null when out of memory.
PaletteHandle CreatePalette(const LogPalette* palette);
void DeletePalette(PaletteHandle palette);
// Copies up to count entries from first; returns how many were copied.
int32_t GetPaletteEntries(PaletteHandle palette, int32_t first, int32_t count, PaletteEntry* out);

}  // namespace platform
}  // namespace korvo
