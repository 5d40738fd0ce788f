#pragma once
// The optimized kernels, written once over a vector policy V (16-byte SSE2 or 32-byte AVX2
// registers) and a depth-traits type. Everything here has internal linkage: the wide
// translation unit compiles it for AVX2, the baseline ones for SSE2, and the two copies must
// never be merged by the linker.
//
// A policy provides: type R; kBytes; Load(p), Store(p, r) (unaligned), StoreAligned(p, r),
// Set1(uint32_t), CmpEq<Bytes>(a, b) (all-ones per equal element), Select(mask, a, b) (a
// where mask is set, else b), Mask(r) (the top bit of every byte) and kFullMask.
#include <cstddef>
#include <cstdint>

#include "korvos/pixel/kernels.h"
#include "pixel/alpha_simd.h"
#include "pixel/kernel_sets.h"
#include "pixel/pixel_format.h"

namespace korvo::pixel {
namespace {

// The 4-byte pattern word as seen from a position offset bytes into its period.
inline uint32_t RotatePattern(uint32_t w, size_t offset) {
  const unsigned r = static_cast<unsigned>(offset & 3) * 8;
  return r != 0 ? (w >> r) | (w << (32 - r)) : w;
}

// Fills n bytes with the 4-byte periodic pattern w (byte k of the row is byte k % 4 of w).
template <class V>
inline void FillRow4(uint8_t* p, size_t n, uint32_t w) {
  if (n < V::kBytes) {
    size_t i = 0;
    const uint64_t w8 = w | (static_cast<uint64_t>(w) << 32);
    for (; i + 8 <= n; i += 8) std::memcpy(p + i, &w8, 8);
    if (i + 4 <= n) {
      std::memcpy(p + i, &w, 4);
      i += 4;
    }
    for (uint32_t k = 0; i < n; ++i, ++k) p[i] = static_cast<uint8_t>(w >> (8 * k));
    return;
  }
  uint8_t* const end = p + n;
  V::Store(p, V::Set1(w));
  uint8_t* a = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + V::kBytes) &
                                          ~static_cast<uintptr_t>(V::kBytes - 1));
  const typename V::R v = V::Set1(RotatePattern(w, static_cast<size_t>(a - p)));
  for (; a + 4 * V::kBytes <= end; a += 4 * V::kBytes) {
    V::StoreAligned(a, v);
    V::StoreAligned(a + V::kBytes, v);
    V::StoreAligned(a + 2 * V::kBytes, v);
    V::StoreAligned(a + 3 * V::kBytes, v);
  }
  for (; a + V::kBytes <= end; a += V::kBytes) V::StoreAligned(a, v);
  // The last register may overlap bytes already written with the same values.
  if (a < end) V::Store(end - V::kBytes, V::Set1(RotatePattern(w, n - V::kBytes)));
}

// Fills n bytes (a multiple of 3) with the 3-byte pattern of native 24-bit value c.
template <class V>
inline void FillRow3(uint8_t* p, size_t n, uint32_t c) {
  constexpr size_t kPeriod = 3 * V::kBytes;  // a whole number of pixels in whole registers
  if (n < kPeriod) {
    for (size_t i = 0; i < n; i += 3) PixelIO<3>::Store(p + i, c);
    return;
  }
  alignas(32) uint8_t pattern[kPeriod];
  for (size_t i = 0; i < kPeriod; i += 3) PixelIO<3>::Store(pattern + i, c);
  const typename V::R v0 = V::Load(pattern), v1 = V::Load(pattern + V::kBytes),
                      v2 = V::Load(pattern + 2 * V::kBytes);
  size_t i = 0;
  for (; i + kPeriod <= n; i += kPeriod) {
    V::Store(p + i, v0);
    V::Store(p + i + V::kBytes, v1);
    V::Store(p + i + 2 * V::kBytes, v2);
  }
  if (i < n) {
    uint8_t* q = p + n - kPeriod;  // n - kPeriod is a multiple of 3: same phase
    V::Store(q, v0);
    V::Store(q + V::kBytes, v1);
    V::Store(q + 2 * V::kBytes, v2);
  }
}

// Copies the n pixels of src that differ from key into dst (1, 2 or 4 bytes per pixel).
// Applying the step twice to a pixel gives the same result, so the last register may overlap.
template <class V, int Bytes>
inline void KeyRow(uint8_t* dst, const uint8_t* src, size_t n, uint32_t key) {
  using IO = PixelIO<Bytes>;
  const size_t bytes = n * Bytes;
  if (bytes < V::kBytes) {
    for (size_t i = 0; i < bytes; i += Bytes) {
      const uint32_t s = IO::Load(src + i);
      if (s != key) IO::Store(dst + i, s);
    }
    return;
  }
  const typename V::R k = V::Set1(Bytes == 1 ? key * 0x01010101u : Bytes == 2 ? key * 0x00010001u : key);
  size_t i = 0;
  for (; i + V::kBytes <= bytes; i += V::kBytes) {
    const typename V::R s = V::Load(src + i);
    const typename V::R m = V::template CmpEq<Bytes>(s, k);
    const uint32_t mask = V::Mask(m);
    if (mask == 0) {
      V::Store(dst + i, s);  // no transparent pixel in this register
    } else if (mask != V::kFullMask) {
      V::Store(dst + i, V::Select(m, V::Load(dst + i), s));
    }  // all transparent: the destination is not touched
  }
  if (i < bytes) {
    const size_t t = bytes - V::kBytes;
    const typename V::R s = V::Load(src + t);
    V::Store(dst + t, V::Select(V::template CmpEq<Bytes>(s, k), V::Load(dst + t), s));
  }
}

// Every pixel equal to from becomes to (1, 2 or 4 bytes per pixel).
template <class V, int Bytes>
inline void ReplaceRow(uint8_t* row, size_t n, uint32_t from, uint32_t to) {
  using IO = PixelIO<Bytes>;
  const size_t bytes = n * Bytes;
  if (bytes < V::kBytes) {
    for (size_t i = 0; i < bytes; i += Bytes)
      if (IO::Load(row + i) == from) IO::Store(row + i, to);
    return;
  }
  constexpr uint32_t kSpread = Bytes == 1 ? 0x01010101u : Bytes == 2 ? 0x00010001u : 1u;
  const typename V::R f = V::Set1(from * kSpread), t = V::Set1(to * kSpread);
  size_t i = 0;
  for (; i + V::kBytes <= bytes; i += V::kBytes) {
    const typename V::R p = V::Load(row + i);
    const typename V::R m = V::template CmpEq<Bytes>(p, f);
    if (V::Mask(m) != 0) V::Store(row + i, V::Select(m, t, p));
  }
  if (i < bytes) {
    const size_t e = bytes - V::kBytes;
    const typename V::R p = V::Load(row + e);
    V::Store(row + e, V::Select(V::template CmpEq<Bytes>(p, f), t, p));
  }
}

// Index of the first of n pixels that differs from (kEqual false) or equals (kEqual true)
// key; n when there is none.
template <class V, int Bytes, bool kEqual>
inline size_t FindFirst(const uint8_t* row, size_t n, uint32_t key) {
  using IO = PixelIO<Bytes>;
  const size_t bytes = n * Bytes;
  size_t i = 0;
  if constexpr (Bytes != 3) {
    constexpr uint32_t kSpread = Bytes == 1 ? 0x01010101u : Bytes == 2 ? 0x00010001u : 1u;
    const typename V::R k = V::Set1(key * kSpread);
    for (; i + V::kBytes <= bytes; i += V::kBytes) {
      const uint32_t eq = V::Mask(V::template CmpEq<Bytes>(V::Load(row + i), k));
      if (kEqual ? eq != 0 : eq != V::kFullMask) {
        for (size_t b = i; b < i + V::kBytes; b += Bytes) {
          if ((IO::Load(row + b) == key) == kEqual) return b / Bytes;
        }
      }
    }
  }
  for (; i < bytes; i += Bytes)
    if ((IO::Load(row + i) == key) == kEqual) return i / Bytes;
  return n;
}

// Index of the last of n pixels that differs from key; n when there is none.
template <class V, int Bytes>
inline size_t FindLastDifferent(const uint8_t* row, size_t n, uint32_t key) {
  using IO = PixelIO<Bytes>;
  size_t bytes = n * Bytes;
  if constexpr (Bytes != 3) {
    constexpr uint32_t kSpread = Bytes == 1 ? 0x01010101u : Bytes == 2 ? 0x00010001u : 1u;
    const typename V::R k = V::Set1(key * kSpread);
    // Whole registers from the end; bytes below the first whole register are done singly.
    while (bytes >= V::kBytes) {
      const size_t start = bytes - V::kBytes;
      if (V::Mask(V::template CmpEq<Bytes>(V::Load(row + start), k)) != V::kFullMask) {
        for (size_t b = bytes; b > start;) {
          b -= Bytes;
          if (IO::Load(row + b) != key) return b / Bytes;
        }
      }
      bytes = start;
    }
  }
  while (bytes > 0) {
    bytes -= Bytes;
    if (IO::Load(row + bytes) != key) return bytes / Bytes;
  }
  return n;
}

// ---------------------------------------------------------------------------------------
// Kernels

// Rows that follow each other without a gap (pitch = row length, or its negative for
// bottom-up memory) form one long row starting at the lowest address; handling them as one
// saves the per-row start and end work of the many-row case.
inline bool Contiguous(ptrdiff_t pitch, size_t rowBytes) {
  return pitch == static_cast<ptrdiff_t>(rowBytes) || pitch == -static_cast<ptrdiff_t>(rowBytes);
}
inline uint8_t* LowestRow(uint8_t* row0, ptrdiff_t pitch, int32_t height) {
  return pitch < 0 ? row0 + pitch * static_cast<ptrdiff_t>(height - 1) : row0;
}

template <class V, class D>
void FillBlockT(const SurfaceDesc* d, int32_t x, int32_t y, int32_t pitch, int32_t width, int32_t height,
                uint32_t colour) {
  uint8_t* row = RowAddress(d, x, y, pitch, D::kBytes);
  size_t bytes = static_cast<size_t>(width) * D::kBytes;
  if (height > 1 && Contiguous(pitch, bytes)) {
    row = LowestRow(row, pitch, height);
    bytes *= static_cast<size_t>(height);
    height = 1;
  }
  if constexpr (D::kClass == 3) {
    const uint32_t native = D::Pack(colour);
    for (int32_t j = 0; j < height; ++j, row += pitch) FillRow3<V>(row, bytes, native);
  } else {
    uint32_t pattern;
    if constexpr (D::kClass == 0) pattern = (colour & 0xFF) * 0x01010101u;
    else if constexpr (D::kBytes == 2) pattern = D::Pack(colour) * 0x00010001u;
    else pattern = D::Pack(colour);
    for (int32_t j = 0; j < height; ++j, row += pitch) FillRow4<V>(row, bytes, pattern);
  }
}

inline void KeyRow24(uint8_t* out, const uint8_t* in, size_t n, uint32_t key) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint32_t s[4];
    Unpack4x24(in + 3 * i, s);
    for (int k = 0; k < 4; ++k)
      if (s[k] != key) PixelIO<3>::Store(out + 3 * (i + k), s[k]);
  }
  for (; i < n; ++i) {
    const uint32_t s = PixelIO<3>::Load(in + 3 * i);
    if (s != key) PixelIO<3>::Store(out + 3 * i, s);
  }
}

template <class V, class D>
void BlitTransparentT(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx,
                      int32_t sy, int32_t width, int32_t height) {
  if (src->alphaFirstRow != nullptr) return BlitTransparentAlphaSimd<V, D>(dst, dx, dy, src, sx, sy, width, height);
  const uint32_t key = TransparentOf<D::kBytes>(src);
  uint8_t* out = dst->PixelAddress(dx, dy);
  const uint8_t* in = src->PixelAddress(sx, sy);
  size_t count = static_cast<size_t>(width);
  if (height > 1 && dst->pitch == src->pitch && Contiguous(src->pitch, count * D::kBytes)) {
    out = LowestRow(out, dst->pitch, height);
    in = LowestRow(const_cast<uint8_t*>(in), src->pitch, height);
    count *= static_cast<size_t>(height);
    height = 1;
  }
  for (int32_t j = 0; j < height; ++j, out += dst->pitch, in += src->pitch) {
    if constexpr (D::kBytes == 3) KeyRow24(out, in, count, key);
    else KeyRow<V, D::kBytes>(out, in, count, key);
  }
}

// Copies n bytes with whole registers, the last one overlapping what was already copied.
template <class V>
inline void CopyRow(uint8_t* out, const uint8_t* in, size_t n) {
  if (n < V::kBytes) {
    std::memcpy(out, in, n);
    return;
  }
  size_t i = 0;
  for (; i + 4 * V::kBytes <= n; i += 4 * V::kBytes) {
    const typename V::R a = V::Load(in + i), b = V::Load(in + i + V::kBytes), c = V::Load(in + i + 2 * V::kBytes),
                        d = V::Load(in + i + 3 * V::kBytes);
    V::Store(out + i, a);
    V::Store(out + i + V::kBytes, b);
    V::Store(out + i + 2 * V::kBytes, c);
    V::Store(out + i + 3 * V::kBytes, d);
  }
  for (; i + V::kBytes <= n; i += V::kBytes) V::Store(out + i, V::Load(in + i));
  if (i < n) V::Store(out + n - V::kBytes, V::Load(in + n - V::kBytes));
}

template <class V>
void BlitOpaqueRegisters(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx,
                         int32_t sy, int32_t width, int32_t height) {
  size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(src->bytesPerPixel);
  uint8_t* out = dst->PixelAddress(dx, dy);
  const uint8_t* in = src->PixelAddress(sx, sy);
  if (height > 1 && dst->pitch == src->pitch && Contiguous(src->pitch, bytes)) {
    out = LowestRow(out, dst->pitch, height);
    in = LowestRow(const_cast<uint8_t*>(in), src->pitch, height);
    bytes *= static_cast<size_t>(height);
    height = 1;
  }
  for (int32_t j = 0; j < height; ++j, out += dst->pitch, in += src->pitch) CopyRow<V>(out, in, bytes);
}

// One routine for every depth: rows are copied as bytes.
inline void BlitOpaqueRows(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx,
                           int32_t sy, int32_t width, int32_t height) {
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(src->bytesPerPixel);
  uint8_t* out = dst->PixelAddress(dx, dy);
  const uint8_t* in = src->PixelAddress(sx, sy);
  for (int32_t j = 0; j < height; ++j, out += dst->pitch, in += src->pitch) std::memcpy(out, in, bytes);
}

template <class V, class D>
void ReplaceColourT(const SurfaceDesc* d, int32_t x, int32_t y, int32_t width, int32_t height, int32_t,
                    uint32_t newValue, uint32_t oldValue) {
  uint32_t to, from;
  if constexpr (D::kClass == 0) {
    to = newValue & 0xFF;
    from = oldValue & 0xFF;
  } else {
    to = D::Pack(newValue);
    from = D::Pack(oldValue);
  }
  uint8_t* row = d->PixelAddress(x, y);
  for (int32_t j = 0; j < height; ++j, row += d->pitch) {
    if constexpr (D::kBytes == 3) {
      int32_t i = 0;
      for (; i + 4 <= width; i += 4) {
        uint32_t p[4];
        Unpack4x24(row + 3 * i, p);
        for (int k = 0; k < 4; ++k)
          if (p[k] == from) PixelIO<3>::Store(row + 3 * (i + k), to);
      }
      for (; i < width; ++i)
        if (PixelIO<3>::Load(row + 3 * i) == from) PixelIO<3>::Store(row + 3 * i, to);
    } else {
      ReplaceRow<V, D::kBytes>(row, static_cast<size_t>(width), from, to);
    }
  }
}

template <class D>
void MirrorRowsT(const SurfaceDesc* d, int32_t x, int32_t y, int32_t pitch, int32_t width, int32_t height) {
  using IO = typename D::IO;
  uint8_t* row = RowAddress(d, x, y, pitch, D::kBytes);
  for (int32_t j = 0; j < height; ++j, row += pitch) {
    uint8_t* a = row;
    uint8_t* b = row + static_cast<ptrdiff_t>(width - 1) * D::kBytes;
    for (; a < b; a += D::kBytes, b -= D::kBytes) {
      const uint32_t va = IO::Load(a), vb = IO::Load(b);
      IO::Store(a, vb);
      IO::Store(b, va);
    }
  }
}

template <class V>
void SwapBytes(uint8_t* a, uint8_t* b, size_t n) {
  size_t i = 0;
  for (; i + V::kBytes <= n; i += V::kBytes) {
    const typename V::R va = V::Load(a + i), vb = V::Load(b + i);
    V::Store(a + i, vb);
    V::Store(b + i, va);
  }
  for (; i < n; ++i) {
    const uint8_t t = a[i];
    a[i] = b[i];
    b[i] = t;
  }
}

template <class V, int Bytes>
void FlipRowsT(const SurfaceDesc* d, int32_t x, int32_t y, int32_t pitch, int32_t, int32_t height,
               int32_t rowBytes) {
  if (rowBytes <= 0) return;
  for (int32_t i = 0; i < height / 2; ++i)
    SwapBytes<V>(RowAddress(d, x, y + i, pitch, Bytes), RowAddress(d, x, y + height - 1 - i, pitch, Bytes),
                 static_cast<size_t>(rowBytes));
}

// Rows are moved whole (memmove handles overlap inside a row); the row order follows the
// direction of the move so that rows not yet read are never overwritten.
template <int Bytes>
void MoveBlockT(const SurfaceDesc* d, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t width,
                int32_t height) {
  const size_t bytes = static_cast<size_t>(width) * Bytes;
  if (sy >= dy) {
    for (int32_t j = 0; j < height; ++j) std::memmove(d->PixelAddress(dx, dy + j), d->PixelAddress(sx, sy + j), bytes);
  } else {
    for (int32_t j = height - 1; j >= 0; --j)
      std::memmove(d->PixelAddress(dx, dy + j), d->PixelAddress(sx, sy + j), bytes);
  }
}

template <class V, int Bytes>
int32_t AllPixelsTransparentT(const SurfaceDesc* d) {
  const uint32_t key = TransparentOf<Bytes>(d);
  const size_t n = d->width > 0 ? static_cast<size_t>(d->width) : 0;
  for (int32_t y = 0; y < d->height; ++y)
    if (FindFirst<V, Bytes, false>(d->PixelAddress(0, y), n, key) < n) return 0;
  return 1;
}

template <class V, int Bytes>
int32_t NoPixelTransparentT(const SurfaceDesc* d) {
  const uint32_t key = TransparentOf<Bytes>(d);
  const size_t n = d->width > 0 ? static_cast<size_t>(d->width) : 0;
  for (int32_t y = 0; y < d->height; ++y)
    if (FindFirst<V, Bytes, true>(d->PixelAddress(0, y), n, key) < n) return 0;
  return 1;
}

template <class V, int Bytes>
int32_t OpaqueBoundsT(const SurfaceDesc* d, Rect* bounds) {
  if (d->width < 1 || d->height < 1) return 0;
  const uint32_t key = TransparentOf<Bytes>(d);
  const size_t n = static_cast<size_t>(d->width);
  int32_t left = d->width - 1, top = d->height - 1, right = 0, bottom = 0;
  for (int32_t y = 0; y < d->height; ++y) {
    const uint8_t* row = d->PixelAddress(0, y);
    const size_t first = FindFirst<V, Bytes, false>(row, n, key);
    if (first == n) continue;
    const size_t last = FindLastDifferent<V, Bytes>(row, n, key);
    if (static_cast<int32_t>(first) < left) left = static_cast<int32_t>(first);
    if (static_cast<int32_t>(last) > right) right = static_cast<int32_t>(last);
    if (y < top) top = y;
    bottom = y;
  }
  *bounds = Rect{left, top, right + 1, bottom + 1};
  return 1;
}

template <class V, class D>
void InstallSimdOne(PixelKernelTable& t) {
  t.FillBlock = FillBlockT<V, D>;
  t.BlitTransparent = BlitTransparentT<V, D>;
  t.BlitOpaque = BlitOpaqueRows;
  t.MirrorRows = MirrorRowsT<D>;
  t.ReplaceColourPixels = ReplaceColourT<V, D>;
}

template <class V, int Bytes>
void InstallSimdDirect(DirectRoutines& r) {
  r.FlipRows = FlipRowsT<V, Bytes>;
  r.MoveBlock = MoveBlockT<Bytes>;
  // Three-byte pixels have no whole-register compare: their scans read pixels singly.
  r.AllPixelsTransparent = AllPixelsTransparentT<V, Bytes>;
  r.NoPixelTransparent = NoPixelTransparentT<V, Bytes>;
  r.OpaqueBounds = OpaqueBoundsT<V, Bytes>;
}

template <class V>
void InstallSimd(PixelKernelTable* tables, DirectRoutines* sets) {
  InstallSimdOne<V, Depth8>(tables[0]);
  InstallSimdOne<V, Depth15>(tables[1]);
  InstallSimdOne<V, Depth16>(tables[2]);
  InstallSimdOne<V, Depth24>(tables[3]);
  InstallSimdOne<V, Depth32>(tables[4]);
  InstallSimdDirect<V, 1>(sets[0]);
  InstallSimdDirect<V, 2>(sets[1]);
  InstallSimdDirect<V, 3>(sets[2]);
  InstallSimdDirect<V, 4>(sets[3]);
}

}  // namespace
}  // namespace korvo::pixel
