/*
 * Turns an RGB colour into a palette index, trying the cheapest answers first. ColourToIndex
 * settles black and a null palette as 0, then tests the entry named by the colour's low byte, then
 * the palette's cache, and only then runs the full search. Search results are written back to the
 * cache, so a lookup can modify the palette.
 */
#include "pixel/palette_match.h"

#include "korvos/pixel/conversions.h"

namespace korvo {

int32_t NearestPaletteIndex(const PaletteEntry* entries, int32_t count, RGBColour colour) {
  int32_t first = 0;
  if (count == 256) {
    if ((colour & 0xFFFFFF) == 0) return 0;
    first = 1;
  }
  const int32_t r = RGBRed(colour), g = RGBGreen(colour), b = RGBBlue(colour);
  int32_t best = first;
  int32_t bestDistance = INT32_MAX;
  for (int32_t i = first; i < count; ++i) {
    const int32_t dr = entries[i].red - r, dg = entries[i].green - g, db = entries[i].blue - b;
    const int32_t distance = dr * dr + dg * dg + db * db;
    if (distance == 0) return i;
    if (distance <= bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

int32_t ColourToIndex(SharedPalette* palette, RGBColour colour) {
  if ((colour & 0xFFFFFF) == 0) return 0;
  if (palette == nullptr) return 0;
  const PaletteEntry& quick = palette->entries[colour & 0xFF];
  if (MakeRGB(quick.red, quick.green, quick.blue) == colour) return static_cast<int32_t>(colour & 0xFF);
  if (palette->colourCache == nullptr) return NearestPaletteIndex(palette->entries, palette->count, colour);
  uint8_t& cell = palette->colourCache[PaletteCacheCell(RGBRed(colour), RGBGreen(colour), RGBBlue(colour))];
  // Zero marks an empty cell, so a search that ends at index 0 is not remembered and runs again
  // next time.
  if (cell != 0) return cell;
  int32_t index = NearestPaletteIndex(palette->entries, palette->count, colour);
  cell = static_cast<uint8_t>(index);
  return index;
}

}  // namespace korvo
