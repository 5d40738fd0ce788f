/*
 * Creates, reads and frees heap-allocated palette objects; the caller owns what CreatePalette
 * returns until it passes it to DeletePalette.
 */
#include "platform/gdi/palette.h"

#include <algorithm>
#include <new>

namespace korvo::platform {

PaletteHandle CreatePalette(const LogPalette* palette) {
  if (palette == nullptr) return nullptr;
  auto* object = new (std::nothrow) PlatformPalette{};
  if (object == nullptr) return nullptr;
  object->count = std::min<uint16_t>(palette->count, 256);
  std::copy_n(palette->entries, object->count, object->entries);
  return object;
}

void DeletePalette(PaletteHandle palette) { delete palette; }

int32_t GetPaletteEntries(PaletteHandle palette, int32_t first, int32_t count, PaletteEntry* out) {
  if (palette == nullptr || out == nullptr || first < 0 || count <= 0 || first >= palette->count) return 0;
  // The check above guarantees first < count, so n is at least 1: asking for 10 from entry 250 of
  // 256 gives 6.
  int32_t n = std::min<int32_t>(count, palette->count - first);
  std::copy_n(palette->entries + first, n, out);
  return n;
}

}  // namespace korvo::platform
