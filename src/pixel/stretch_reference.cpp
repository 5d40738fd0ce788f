// The stretch rules written out literally, one destination pixel at a time: which source
// pixel each destination column takes and which source row each destination row shows. The
// optimized drivers in stretch.cpp must write exactly what this writes.
#include <vector>

#include "pixel/pixel_format.h"
#include "pixel/stretch.h"

namespace korvo::pixel {

void StretchSourceMap(int32_t n, int32_t m, bool rows, int32_t* map) {
  if (n <= 0 || m <= 0) return;
  const uint32_t step = StretchStep(n, m);
  int32_t written = 0;
  if (!rows) {
    uint32_t a = step;
    if (step >= 0x10000) {
      for (int32_t k = 0; k < m; ++k) {
        for (uint32_t c = a >> 16; c > 0 && written < n; --c) map[written++] = k;
        a = (a & 0xFFFF) + step;
      }
    } else {
      int32_t groupFirst = 0;
      bool open = false;
      for (int32_t k = 0; k < m; ++k) {
        if (!open) groupFirst = k;
        open = true;
        if (a >= 0x10000) {
          if (written < n) map[written++] = groupFirst;
          open = false;
          a -= 0x10000;
        }
        a += step;
      }
      if (written < n) map[written++] = open ? groupFirst : m - 1;
    }
  } else {
    uint32_t b = step;
    for (int32_t k = 0; k < m; ++k) {
      while (b >= 0x10000) {
        if (written < n) map[written++] = k;
        b -= 0x10000;
      }
      b += step;
    }
    if (written < n) {
      map[written] = written == 0 ? m - 1 : map[written - 1];
      ++written;
    }
  }
  // Sizes beyond what 16.16 steps can count leave more than one position over: they repeat
  // the last one.
  for (; written < n; ++written) map[written] = written == 0 ? m - 1 : map[written - 1];
}

void ReferenceStretchRectClipped(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src,
                                 int32_t sx, int32_t sy, int32_t dw, int32_t dh, int32_t sw, int32_t sh) {
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  const int32_t bytes = src->bytesPerPixel;
  if (bytes < 1 || bytes > 4 || dst->bytesPerPixel != bytes) return;
  std::vector<int32_t> columns(static_cast<size_t>(dw)), rows(static_cast<size_t>(dh));
  StretchSourceMap(dw, sw, false, columns.data());
  StretchSourceMap(dh, sh, true, rows.data());
  for (int32_t j = 0; j < dh; ++j) {
    const int64_t y = int64_t{dy} + j;
    if (y < dst->clipTop || y >= dst->clipBottom) continue;
    for (int32_t i = 0; i < dw; ++i) {
      const int64_t x = int64_t{dx} + i;
      if (x < dst->clipLeft || x >= dst->clipRight) continue;
      const uint8_t* from = src->PixelAddress(sx + columns[i], sy + rows[j]);
      uint8_t* to = dst->firstRow + static_cast<ptrdiff_t>(y) * dst->pitch + static_cast<ptrdiff_t>(x) * bytes;
      for (int32_t b = 0; b < bytes; ++b) to[b] = from[b];
    }
  }
}

}  // namespace korvo::pixel
