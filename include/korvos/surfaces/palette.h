#pragma once
// Reference-counted 256-entry palettes shared per thread.
#include <cstdint>

#include "korvos/types.h"

namespace korvo {

struct PaletteEntry {
  uint8_t red, green, blue, flags;
};
static_assert(sizeof(PaletteEntry) == 4);

constexpr uint16_t kPaletteVersion = 0x300;
constexpr int kPaletteCacheSize = 32768;

// A palette header (version 0x300, entry count) followed by 256 entries.
struct LogPalette {
  uint16_t version;
  uint16_t count;
  PaletteEntry entries[256];
};
static_assert(sizeof(LogPalette) == 4 + 256 * 4);

// The shared record that 8-bit surfaces refer to. Kernels and hosts read its fields, so the
// layout is fixed. Invariants: entry 0 is the only entry that may be black (entries 1..255
// that would be black hold (8,0,0)) and every flags byte is 0.
struct SharedPalette {
  uint16_t version;
  uint16_t count;
  PaletteEntry entries[256];
  // 32768 bytes, one per 15-bit colour cell ((R>>3)<<10 | (G>>3)<<5 | (B>>3)); 0 = not computed.
  uint8_t* colourCache;
  PaletteHandle gdiPalette;
  // 1 + the index, among entries 1..count-1, of the entry nearest to black.
  int32_t darkestIndex;
  int32_t references;
};

constexpr uint32_t PaletteCacheCell(uint32_t r, uint32_t g, uint32_t b) {
  return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
}

// Returns the calling thread's record with these colours (one more reference), creating it
// when needed; null when out of memory or when the thread owns no palette list.
KORVO_API SharedPalette* PaletteCreate(const LogPalette* palette);
// The calling thread's first palette with one more reference, or null.
KORVO_API SharedPalette* PaletteGetDefault();
KORVO_API SharedPalette* PaletteAddRef(SharedPalette* palette);
KORVO_API void PaletteRelease(SharedPalette* palette);
// 1 when the colour cache exists or was made; 0 for null or when memory ran out.
KORVO_API int32_t PaletteBuildCache(SharedPalette* palette);
// The palette index of a colour through the cache (which must exist), filling an empty cell
// with the nearest-colour search.
KORVO_API int32_t PaletteLookup(SharedPalette* palette, RGBColour colour);
// The platform palette made from the entries, created on the first call and kept.
KORVO_API PaletteHandle PaletteGetHandle(SharedPalette* palette);

// The library's two system palettes and its built-in 256-colour defaults.
KORVO_API const LogPalette* SystemPalette16();   // header then 16 entries (the rest unused)
KORVO_API const LogPalette* SystemPalette256();
KORVO_API const PaletteEntry* DefaultPaletteEntries();  // 256 entries

}  // namespace korvo
