// Nearest-neighbour stretch: per-depth row routines driven by 16.16 accumulators, and the
// rectangle drivers that stretch a source row only when it starts a new destination row and
// copy the row above for repeats. No multiplication or division per pixel.
#include "pixel/stretch.h"

#include <algorithm>
#include <cstring>

#include <emmintrin.h>

#include "pixel/pixel_format.h"

namespace korvo::pixel {
namespace {

constexpr uint32_t kOne = 0x10000;

// Walks one row's pixel decisions, calling emit(sourceIndex, count) for each run of
// destination pixels in order; the counts add up to exactly dw.
template <class Emit>
inline void WalkRow(int32_t dw, int32_t sw, uint32_t step, Emit&& emit) {
  int32_t left = dw;
  uint32_t a = step;
  if (step >= kOne) {
    for (int32_t k = 0; k < sw && left > 0; ++k) {
      const int32_t n = std::min<int32_t>(static_cast<int32_t>(a >> 16), left);
      if (n > 0) emit(k, n);
      left -= n;
      a = (a & 0xFFFF) + step;
    }
    // What the truncated step left over repeats the last source pixel.
    if (left > 0) emit(sw - 1, left);
    return;
  }
  int32_t first = -1;  // first pixel of the open group, -1 when none is open
  for (int32_t k = 0; k < sw && left > 0; ++k) {
    if (first < 0) first = k;
    if (a >= kOne) {
      emit(first, 1);
      --left;
      first = -1;
      a &= 0xFFFF;
    }
    a += step;
  }
  // A group closed exactly at the end of the row has no next pixel: repeat the last one.
  if (left > 0) emit(first >= 0 ? first : sw - 1, left);
}

template <int Bytes>
inline void FillPixels(uint8_t* out, uint32_t v, int32_t n) {
  if constexpr (Bytes == 1) {
    std::memset(out, static_cast<int>(v), static_cast<size_t>(n));
  } else {
    for (int32_t i = 0; i < n; ++i) PixelIO<Bytes>::Store(out + i * Bytes, v);
  }
}

template <int Bytes>
void StretchRowT(const uint8_t* source, uint8_t* destination, int32_t dw, int32_t sw, uint32_t step) {
  uint8_t* out = destination;
  if (step >= kOne) {
    WalkRow(dw, sw, step, [&](int32_t k, int32_t n) {
      FillPixels<Bytes>(out, PixelIO<Bytes>::Load(source + k * Bytes), n);
      out += n * Bytes;
    });
  } else {
    WalkRow(dw, sw, step, [&](int32_t k, int32_t n) {
      const uint32_t v = PixelIO<Bytes>::Load(source + k * Bytes);
      if (n == 1) PixelIO<Bytes>::Store(out, v);
      else FillPixels<Bytes>(out, v, n);
      out += n * Bytes;
    });
  }
}

template <int Bytes>
void StretchRowClippedT(const uint8_t* source, uint8_t* destination, int32_t dw, int32_t sw, uint32_t step,
                        int32_t x, int32_t clipLeft, int32_t clipRight) {
  int64_t pos = x;  // destination column of the next pixel
  WalkRow(dw, sw, step, [&](int32_t k, int32_t n) {
    const int64_t from = std::max<int64_t>(pos, clipLeft), to = std::min<int64_t>(pos + n, clipRight);
    pos += n;
    if (to <= from) return;
    FillPixels<Bytes>(destination + from * Bytes, PixelIO<Bytes>::Load(source + k * Bytes),
                      static_cast<int32_t>(to - from));
  });
}

// Rows of up to this many destination pixels are stretched by a column map built once per
// call (the horizontal decisions are the same for every row), kept on the stack.
constexpr int32_t kMapPixels = 4096;

template <int Bytes>
void GatherRow(const uint8_t* source, uint8_t* destination, const int32_t* map, int32_t count) {
  if constexpr (Bytes == 4) {
    uint8_t* out = destination;
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
      uint32_t a, b, c, d;
      std::memcpy(&a, source + 4 * map[i], 4);
      std::memcpy(&b, source + 4 * map[i + 1], 4);
      std::memcpy(&c, source + 4 * map[i + 2], 4);
      std::memcpy(&d, source + 4 * map[i + 3], 4);
      std::memcpy(out + 4 * i, &a, 4);
      std::memcpy(out + 4 * i + 4, &b, 4);
      std::memcpy(out + 4 * i + 8, &c, 4);
      std::memcpy(out + 4 * i + 12, &d, 4);
    }
    for (; i < count; ++i) std::memcpy(out + 4 * i, source + 4 * map[i], 4);
  } else {
    for (int32_t i = 0; i < count; ++i)
      PixelIO<Bytes>::Store(destination + i * Bytes, PixelIO<Bytes>::Load(source + map[i] * Bytes));
  }
}

// 32-bit rows whose column map is a 2:1 reduction (every second source pixel) or a 1:2
// enlargement (every source pixel twice), the scales games use most, four source pixels a
// vector; any other map is gathered pixel by pixel.
enum class RowShape { kGather, kHalve, kDouble };

// The shape of the n-column map; a halving row reads the odd pixel after each pixel it keeps,
// so it is only taken when those lie inside the sourceColumns the row may read.
RowShape ShapeOf(const int32_t* map, int32_t n, int32_t bytes, int64_t sourceColumns) {
  if (bytes != 4 || n < 8) return RowShape::kGather;
  const int32_t first = map[0];
  bool halve = int64_t{first} + 2 * int64_t{n} <= sourceColumns, twice = true;
  for (int32_t i = 0; i < n && (halve || twice); ++i) {
    halve = halve && map[i] == first + 2 * i;
    twice = twice && map[i] == first + i / 2;
  }
  return halve ? RowShape::kHalve : twice ? RowShape::kDouble : RowShape::kGather;
}

void HalveRow32(const uint8_t* source, uint8_t* destination, int32_t count) {
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(source + 8 * i));
    const __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(source + 8 * i + 16));
    _mm_storeu_ps(reinterpret_cast<float*>(destination + 4 * i), _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
  }
  for (; i < count; ++i) std::memcpy(destination + 4 * i, source + 8 * i, 4);
}

void DoubleRow32(const uint8_t* source, uint8_t* destination, int32_t count) {
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 2 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4 * i), _mm_unpacklo_epi32(v, v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4 * i + 16), _mm_unpackhi_epi32(v, v));
  }
  for (; i < count; ++i) std::memcpy(destination + 4 * i, source + 4 * (i / 2), 4);
}

using GatherFn = void (*)(const uint8_t*, uint8_t*, const int32_t*, int32_t);
constexpr GatherFn kGathers[4] = {GatherRow<1>, GatherRow<2>, GatherRow<3>, GatherRow<4>};

// One mapped row: source addresses the row's pixel 0, map the n columns to write.
void MappedRow(RowShape shape, const uint8_t* source, uint8_t* destination, const int32_t* map, int32_t n,
               int32_t bytes) {
  switch (shape) {
    case RowShape::kHalve: return HalveRow32(source + 4 * map[0], destination, n);
    case RowShape::kDouble: return DoubleRow32(source + 4 * map[0], destination, n);
    case RowShape::kGather: return kGathers[bytes - 1](source, destination, map, n);
  }
}

// The source column of each of the dw destination pixels.
void ColumnMap(int32_t dw, int32_t sw, uint32_t step, int32_t* map) {
  int32_t j = 0;
  WalkRow(dw, sw, step, [&](int32_t k, int32_t n) {
    while (n-- > 0) map[j++] = k;
  });
}

constexpr StretchRowFn kRows[4] = {StretchRowT<1>, StretchRowT<2>, StretchRowT<3>, StretchRowT<4>};
constexpr StretchRowClippedFn kClippedRows[4] = {StretchRowClippedT<1>, StretchRowClippedT<2>,
                                                  StretchRowClippedT<3>, StretchRowClippedT<4>};

// Walks the rows' decisions: row(sourceRow) for a destination row that is stretched from a
// source row, repeat(sourceRow) for one that repeats the row above (sourceRow being the row
// that row came from). Exactly dh calls in destination order.
template <class Row, class Repeat>
inline void WalkRows(int32_t dh, int32_t sh, uint32_t step, Row&& row, Repeat&& repeat) {
  int32_t left = dh;
  uint32_t b = step;
  int32_t last = -1;  // source row of the last destination row written
  for (int32_t k = 0; k < sh && left > 0; ++k) {
    if (b >= kOne) {
      row(k);
      last = k;
      --left;
      b -= kOne;
      while (b >= kOne && left > 0) {
        repeat(k);
        --left;
        b -= kOne;
      }
    }
    b += step;
  }
  if (left > 0) {
    if (last < 0) {
      row(sh - 1);
      last = sh - 1;
      --left;
    }
    while (left-- > 0) repeat(last);
  }
}

bool Usable(const SurfaceDesc* dst, const SurfaceDesc* src, int32_t dw, int32_t dh, int32_t sw, int32_t sh) {
  return dw > 0 && dh > 0 && sw > 0 && sh > 0 && src->bytesPerPixel >= 1 && src->bytesPerPixel <= 4 &&
         dst->bytesPerPixel == src->bytesPerPixel;
}

}  // namespace

StretchRowFn GetStretchRow(int32_t bytes) { return bytes >= 1 && bytes <= 4 ? kRows[bytes - 1] : nullptr; }
StretchRowClippedFn GetStretchRowClipped(int32_t bytes) {
  return bytes >= 1 && bytes <= 4 ? kClippedRows[bytes - 1] : nullptr;
}

uint32_t StretchStep(int32_t destinationSize, int32_t sourceSize) {
  if (sourceSize <= 0) return 0;
  return static_cast<uint32_t>((static_cast<uint64_t>(static_cast<uint32_t>(destinationSize)) << 16) /
                               static_cast<uint32_t>(sourceSize));
}

void StretchRect(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx, int32_t sy,
                 int32_t dw, int32_t dh, int32_t sw, int32_t sh) {
  if (!Usable(dst, src, dw, dh, sw, sh)) return;
  const StretchRowFn stretchRow = kRows[src->bytesPerPixel - 1];
  const uint32_t hstep = StretchStep(dw, sw), vstep = StretchStep(dh, sh);
  const size_t rowBytes = static_cast<size_t>(dw) * static_cast<size_t>(dst->bytesPerPixel);
  int32_t columns[kMapPixels];
  const bool mapped = dw <= kMapPixels;
  if (mapped) ColumnMap(dw, sw, hstep, columns);
  const RowShape shape = mapped ? ShapeOf(columns, dw, src->bytesPerPixel, sw) : RowShape::kGather;
  int32_t y = dy;
  WalkRows(
      dh, sh, vstep,
      [&](int32_t k) {
        if (mapped)
          MappedRow(shape, src->PixelAddress(sx, sy + k), dst->PixelAddress(dx, y++), columns, dw, src->bytesPerPixel);
        else stretchRow(src->PixelAddress(sx, sy + k), dst->PixelAddress(dx, y++), dw, sw, hstep);
      },
      [&](int32_t) {
        std::memcpy(dst->PixelAddress(dx, y), dst->PixelAddress(dx, y - 1), rowBytes);
        ++y;
      });
}

void StretchRectClipped(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx,
                        int32_t sy, int32_t dw, int32_t dh, int32_t sw, int32_t sh) {
  if (!Usable(dst, src, dw, dh, sw, sh)) return;
  const StretchRowClippedFn stretchRow = kClippedRows[src->bytesPerPixel - 1];
  const uint32_t hstep = StretchStep(dw, sw), vstep = StretchStep(dh, sh);
  const int32_t bytes = dst->bytesPerPixel;
  const int64_t spanLeft = std::max<int64_t>(dx, dst->clipLeft);
  const int64_t spanRight = std::min<int64_t>(int64_t{dx} + dw, dst->clipRight);
  if (spanRight <= spanLeft) return;
  const size_t spanBytes = static_cast<size_t>(spanRight - spanLeft) * bytes;
  int64_t y = dy;
  bool aboveWritten = false;  // whether the previous destination row lies inside the clip
  auto inside = [&](int64_t row) { return row >= dst->clipTop && row < dst->clipBottom; };
  auto rowStart = [&](int64_t row) { return dst->firstRow + static_cast<ptrdiff_t>(row) * dst->pitch; };
  // The clipped span's source columns, when the span is short enough to map.
  const int64_t spanPixels = spanRight - spanLeft;
  int32_t columns[kMapPixels];
  const bool mapped = dw <= kMapPixels;
  if (mapped) ColumnMap(dw, sw, hstep, columns);
  const int32_t* spanColumns = columns + (spanLeft - dx);
  const RowShape shape =
      mapped ? ShapeOf(spanColumns, static_cast<int32_t>(spanPixels), bytes, sw) : RowShape::kGather;
  auto stretch = [&](int32_t k) {
    if (mapped)
      MappedRow(shape, src->PixelAddress(sx, sy + k), rowStart(y) + spanLeft * bytes, spanColumns,
                static_cast<int32_t>(spanPixels), bytes);
    else
      stretchRow(src->PixelAddress(sx, sy + k), rowStart(y), dw, sw, hstep, dx, dst->clipLeft, dst->clipRight);
  };
  WalkRows(
      dh, sh, vstep,
      [&](int32_t k) {
        aboveWritten = inside(y);
        if (aboveWritten) stretch(k);
        ++y;
      },
      [&](int32_t k) {
        const bool here = inside(y);
        if (here) {
          if (aboveWritten)
            std::memcpy(rowStart(y) + spanLeft * bytes, rowStart(y - 1) + spanLeft * bytes, spanBytes);
          else
            stretch(k);
        }
        aboveWritten = here;
        ++y;
      });
}

}  // namespace korvo::pixel
