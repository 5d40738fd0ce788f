#pragma once
// Colour to palette-index conversions shared by surfaces, kernels and hosts.
#include <cstdint>

#include "korvos/surfaces/palette.h"
#include "korvos/types.h"

namespace korvo {

// The palette index of an RGB colour: 0 for black, the quick red-byte check, then the colour
// cache (filled on demand) or a full search when the palette has no cache.
KORVO_API int32_t ColourToIndex(SharedPalette* palette, RGBColour colour);
// Copies count entries starting at first; nothing for a null palette. Entries outside 0..255
// are not copied.
KORVO_API void CopyPaletteEntries(const SharedPalette* palette, PaletteEntry* destination, int32_t first,
                                  int32_t count);
// Writes the source-to-target index table; 0 (table untouched) when the two palettes hold the
// same 256 colours.
KORVO_API int32_t BuildRemapTable(uint8_t* table, const SharedPalette* target, const SharedPalette* source,
                                  int32_t keepZero);

}  // namespace korvo
