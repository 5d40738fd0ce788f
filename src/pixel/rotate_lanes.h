#pragma once
// Rotation with several destination rows in the lanes of one register. Along a row the
// source point is a chain of dependent float additions, which bounds a row-by-row loop by
// the latency of one addition per pixel; the rows of a tile are independent chains, so a
// register holds one source point per row and each step adds the cosine and sine to all of
// them. Every lane sees exactly its own row's serial sums, so the results are those of the
// row-by-row reference, byte for byte. Nearest rounding, the bounds tests and the bilinear
// arithmetic are the reference's, operation for operation in single precision; nothing here
// may be fused or reordered (products and sums are separate roundings).
//
// Written once over a lane policy P (4 lanes with SSE2, 8 with AVX2) and included by one
// translation unit per policy; internal linkage, like the policies themselves. P provides:
//   F, I, kLanes, kGather           float and integer registers, lanes, whether loads gather
//   LoadF StoreF SetF Add Sub Mul   float lanes
//   Ge Lt (float compares to masks), Trunc, ToFloat
//   SetI AddI And Or AndNot Eq Gt Select Slli Srli Srai MulLo Clamp255 Mask
//   StoreI FromWords LoadU StoreU Gather32 Transpose
#include <cstddef>
#include <cstdint>

#include "pixel/pixel_format.h"
#include "pixel/rotate.h"
#include "pixel/rotate_common.h"

namespace korvo::pixel {
namespace {

// Lanes of P that hold rows of the current group, with the row addresses.
template <class P>
struct LaneRows {
  uint8_t* row[P::kLanes];
  int32_t count;  // 1..kLanes
};

// Visits the destination in tiles (row chunks by column bands) for locality in the source,
// each tile in groups of kLanes rows: run(rows, x0, count, px, py) handles count pixels from
// column x0 of every row of the group, px and py holding the rows' source points, which it
// must advance past the run. Every row's source point still takes the serial additions of a
// plain row-by-row walk.
template <class P, class Run>
inline void WalkLaneTiles(const SurfaceDesc* src, const SurfaceDesc* dst, Rotation r, Run&& run) {
  constexpr int32_t kRows = 64, kBand = 64;
  static_assert(kRows % P::kLanes == 0);
  alignas(32) float xs[kRows], ys[kRows];
  RowStart start = FirstRowStart(src, dst, r);
  for (int32_t y0 = 0; y0 < dst->height; y0 += kRows) {
    const int32_t rows = dst->height - y0 < kRows ? dst->height - y0 : kRows;
    for (int32_t j = 0; j < kRows; ++j) {
      // Lanes past the last row compute what they like and store nothing.
      xs[j] = start.x;
      ys[j] = start.y;
      if (j < rows) {
        start.x -= r.s;
        start.y += r.c;
      }
    }
    for (int32_t x0 = 0; x0 < dst->width; x0 += kBand) {
      const int32_t count = dst->width - x0 < kBand ? dst->width - x0 : kBand;
      for (int32_t g = 0; g < rows; g += P::kLanes) {
        LaneRows<P> lanes;
        lanes.count = rows - g < P::kLanes ? rows - g : P::kLanes;
        for (int32_t j = 0; j < lanes.count; ++j) lanes.row[j] = dst->PixelAddress(0, y0 + g + j);
        typename P::F px = P::LoadF(xs + g), py = P::LoadF(ys + g);
        run(lanes, x0, count, px, py);
        P::StoreF(xs + g, px);
        P::StoreF(ys + g, py);
      }
    }
  }
}

// Whether a source suits the lanes: its byte offsets fit 32-bit lanes, and its sides are
// below 2^22, where the rounding by 1.5 x 2^23 is exact (larger sides go to the reference).
inline bool LanesFit(const SurfaceDesc* src) {
  if (src->width < 1 || src->height < 1 || src->width >= (1 << 22) || src->height >= (1 << 22)) return false;
  const int64_t pitch = src->pitch < 0 ? -static_cast<int64_t>(src->pitch) : src->pitch;
  const int64_t reach = pitch * src->height + static_cast<int64_t>(src->width) * 4 + 8;
  return reach < (int64_t{1} << 31);
}

template <class P, int Bytes>
inline typename P::I TimesBytes(typename P::I v) {
  if constexpr (Bytes == 1) return v;
  else if constexpr (Bytes == 2) return P::template Slli<1>(v);
  else if constexpr (Bytes == 3) return P::AddI(v, P::template Slli<1>(v));
  else return P::template Slli<2>(v);
}

// Native pixels at byte offsets from base where mask is set, fill elsewhere. Offsets of
// lanes outside the mask are never read.
template <class P, int Bytes>
inline typename P::I LoadPixels(const uint8_t* base, typename P::I off, typename P::I mask, typename P::I fill) {
  if constexpr (Bytes == 4 && P::kGather) {
    return P::Gather32(base, off, mask, fill);
  } else {
    alignas(32) int32_t o[P::kLanes];
    alignas(32) uint32_t v[P::kLanes];
    P::StoreI(o, P::And(off, mask));  // lane offsets outside the mask read pixel (0, 0)
    for (int k = 0; k < P::kLanes; ++k) v[k] = PixelIO<Bytes>::Load(base + o[k]);
    return P::Select(mask, P::FromWords(v), fill);
  }
}

// One column of a group, lane j to row j.
template <class P, int Bytes>
inline void StoreColumn(const LaneRows<P>& lanes, int32_t x, typename P::I v) {
  alignas(32) uint32_t w[P::kLanes];
  P::StoreI(reinterpret_cast<int32_t*>(w), v);
  for (int32_t j = 0; j < lanes.count; ++j) PixelIO<Bytes>::Store(lanes.row[j] + static_cast<ptrdiff_t>(x) * Bytes, w[j]);
}

// ---- nearest ----

template <class P>
struct NearestLanes {
  using F = typename P::F;
  using I = typename P::I;
  F width, height, zero, shift;
  I fill;
  int32_t pitch;
  const uint8_t* first;

  NearestLanes(const SurfaceDesc* src, uint32_t fillNative)
      : width(P::SetF(static_cast<float>(src->width))),
        height(P::SetF(static_cast<float>(src->height))),
        zero(P::SetF(0.0f)),
        shift(P::SetF(12582912.0f)),
        fill(P::SetI(static_cast<int32_t>(fillNative))),
        pitch(static_cast<int32_t>(src->pitch)),
        first(src->firstRow) {}

  // Rounds halves to even by adding and removing 1.5 x 2^23, as the reference does for
  // |x| < 2^22; beyond, the verdict "outside" is the same for sources the lanes take.
  F Round(F v) const { return P::Sub(P::Add(v, shift), shift); }

  // The byte offsets of the nearest source pixels, and which lanes have one.
  template <int Bytes>
  I Offsets(F px, F py, I* inside) const {
    const F rx = Round(px), ry = Round(py);
    *inside = P::And(P::And(P::Ge(rx, zero), P::Lt(rx, width)), P::And(P::Ge(ry, zero), P::Lt(ry, height)));
    return P::AddI(P::MulLo(P::Trunc(ry), pitch), TimesBytes<P, Bytes>(P::Trunc(rx)));
  }

  template <int Bytes>
  I Pixels(F px, F py) const {
    I inside;
    const I off = Offsets<Bytes>(px, py, &inside);
    if (P::Mask(inside) == 0) return fill;
    return LoadPixels<P, Bytes>(first, off, inside, fill);
  }
};

template <class P, class D>
void LanesNearestT(const SurfaceDesc* dst, const SurfaceDesc* src, Rotation r, RGBColour background) {
  using F = typename P::F;
  using I = typename P::I;
  constexpr int L = P::kLanes;
  const NearestLanes<P> k(src, BackgroundNative<D>(src, background));
  const F c = P::SetF(r.c), s = P::SetF(r.s);
  WalkLaneTiles<P>(src, dst, r, [&](const LaneRows<P>& lanes, int32_t x0, int32_t count, F& px, F& py) {
    int32_t x = x0;
    const int32_t end = x0 + count;
    if constexpr (D::kBytes == 4) {
      // Blocks of kLanes columns, turned so that every row gets one whole register.
      for (; x + L <= end; x += L) {
        I block[L];
        for (int i = 0; i < L; ++i, px = P::Add(px, c), py = P::Add(py, s)) block[i] = k.template Pixels<4>(px, py);
        P::Transpose(block);
        for (int32_t j = 0; j < lanes.count; ++j) P::StoreU(lanes.row[j] + static_cast<ptrdiff_t>(x) * 4, block[j]);
      }
    }
    for (; x < end; ++x, px = P::Add(px, c), py = P::Add(py, s))
      StoreColumn<P, D::kBytes>(lanes, x, k.template Pixels<D::kBytes>(px, py));
  });
}

// ---- bilinear, 24 and 32 bits ----

template <class P, class D>
struct SmoothLanes {
  using F = typename P::F;
  using I = typename P::I;
  static_assert(D::kClass >= 3);
  F width, height, zero, one, half;
  I widthI, heightI, bytes, pitchI, pitchBytes, fill, key, flag;
  int32_t pitch;
  const uint8_t* first;
  bool keepOut;

  SmoothLanes(const SurfaceDesc* src, RGBColour background, bool keep)
      : width(P::SetF(static_cast<float>(src->width))),
        height(P::SetF(static_cast<float>(src->height))),
        zero(P::SetF(0.0f)),
        one(P::SetF(1.0f)),
        half(P::SetF(0.5f)),
        widthI(P::SetI(src->width)),
        heightI(P::SetI(src->height)),
        bytes(P::SetI(D::kBytes)),
        pitchI(P::SetI(static_cast<int32_t>(src->pitch))),
        pitchBytes(P::SetI(static_cast<int32_t>(src->pitch) + D::kBytes)),
        fill(P::SetI(static_cast<int32_t>(BackgroundNative<D>(src, background)))),
        key(P::SetI(static_cast<int32_t>(BackgroundKey<D>(background)))),
        flag(P::SetI(static_cast<int32_t>(0xFF000000u))),
        pitch(static_cast<int32_t>(src->pitch)),
        first(src->firstRow),
        keepOut(keep) {}

  static F Channel(I p, int shift) {
    const I byte = P::SetI(0xFF);
    if (shift == 0) return P::ToFloat(P::And(p, byte));
    if (shift == 8) return P::ToFloat(P::And(P::template Srli<8>(p), byte));
    return P::ToFloat(P::And(P::template Srli<16>(p), byte));
  }

  // The interpolated colours of one column (bytes 0..2 of the native word), the fourth byte
  // set as a mark, or the fill without it where the background is written.
  I Pixels(F px, F py) const {
    const I inside = P::And(P::And(P::Ge(px, zero), P::Ge(py, zero)), P::And(P::Lt(px, width), P::Lt(py, height)));
    if (P::Mask(inside) == 0) return fill;
    // Lanes outside sample pixel (0, 0) and its neighbours, which always exist.
    const I ix = P::And(P::Trunc(px), inside), iy = P::And(P::Trunc(py), inside);
    const F fx = P::Sub(px, P::ToFloat(ix)), fy = P::Sub(py, P::ToFloat(iy));
    const I right = P::Gt(widthI, P::AddI(ix, P::SetI(1)));
    const I lower = P::Gt(heightI, P::AddI(iy, P::SetI(1)));
    const I off = P::AddI(P::MulLo(iy, pitch), TimesBytes<P, D::kBytes>(ix));
    I p0 = LoadPixels<P, D::kBytes>(first, off, inside, fill);
    I p1 = LoadPixels<P, D::kBytes>(first, P::AddI(off, P::And(right, bytes)), inside, fill);
    I p2 = LoadPixels<P, D::kBytes>(first, P::AddI(off, P::And(lower, pitchI)), inside, fill);
    I p3 = LoadPixels<P, D::kBytes>(first, P::AddI(off, P::And(P::And(right, lower), pitchBytes)), inside, fill);
    I write = inside;
    if (keepOut) {
      write = P::AndNot(P::Eq(p0, key), inside);
      p1 = P::Select(P::Eq(p1, key), p0, p1);
      p2 = P::Select(P::Eq(p2, key), p0, p2);
      p3 = P::Select(P::Eq(p3, key), p0, p3);
      if (P::Mask(write) == 0) return fill;
    }
    const F gx = P::Sub(one, fx), gy = P::Sub(one, fy);
    const F w0 = P::Mul(gx, gy), w1 = P::Mul(fx, gy), w2 = P::Mul(gx, fy), w3 = P::Mul(fx, fy);
    I result = flag;
    for (int shift = 0; shift < 24; shift += 8) {
      F sum = P::Add(P::Mul(Channel(p0, shift), w0), half);
      sum = P::Add(sum, P::Mul(Channel(p1, shift), w1));
      sum = P::Add(sum, P::Mul(Channel(p2, shift), w2));
      sum = P::Add(sum, P::Mul(Channel(p3, shift), w3));
      const I v = P::Clamp255(P::Trunc(sum));
      result = P::Or(result, shift == 0 ? v : shift == 8 ? P::template Slli<8>(v) : P::template Slli<16>(v));
    }
    return P::Select(write, result, fill);
  }
};

template <class P, class D>
void LanesSmoothT(const SurfaceDesc* dst, const SurfaceDesc* src, Rotation r, RGBColour background, bool keepOut) {
  using F = typename P::F;
  using I = typename P::I;
  constexpr int L = P::kLanes;
  const SmoothLanes<P, D> k(src, background, keepOut);
  const F c = P::SetF(r.c), s = P::SetF(r.s);
  const I colour = P::SetI(0xFFFFFF);
  WalkLaneTiles<P>(src, dst, r, [&](const LaneRows<P>& lanes, int32_t x0, int32_t count, F& px, F& py) {
    int32_t x = x0;
    const int32_t end = x0 + count;
    if constexpr (D::kBytes == 4) {
      // Interpolated pixels keep the destination's fourth byte; the fill replaces the word.
      for (; x + L <= end; x += L) {
        I block[L];
        for (int i = 0; i < L; ++i, px = P::Add(px, c), py = P::Add(py, s)) block[i] = k.Pixels(px, py);
        P::Transpose(block);
        for (int32_t j = 0; j < lanes.count; ++j) {
          uint8_t* o = lanes.row[j] + static_cast<ptrdiff_t>(x) * 4;
          const I keep = P::And(P::template Srai<31>(block[j]), k.flag);
          P::StoreU(o, P::Or(P::And(block[j], colour), P::And(P::LoadU(o), keep)));
        }
      }
      for (; x < end; ++x, px = P::Add(px, c), py = P::Add(py, s)) {
        alignas(32) uint32_t w[L];
        P::StoreI(reinterpret_cast<int32_t*>(w), k.Pixels(px, py));
        for (int32_t j = 0; j < lanes.count; ++j) {
          uint8_t* o = lanes.row[j] + static_cast<ptrdiff_t>(x) * 4;
          const uint32_t kept = (w[j] & 0xFF000000u) != 0 ? PixelIO<4>::Load(o) & 0xFF000000u : 0;
          PixelIO<4>::Store(o, (w[j] & 0xFFFFFFu) | kept);
        }
      }
    } else {
      // 24-bit: the interpolated colour and the fill are both three bytes.
      for (; x < end; ++x, px = P::Add(px, c), py = P::Add(py, s))
        StoreColumn<P, 3>(lanes, x, P::And(k.Pixels(px, py), colour));
    }
  });
}

// The lane forms of policy P by depth: nearest at every depth, bilinear at 24 and 32 bits.
// False, drawing nothing, for what they do not take.
template <class P>
bool LanesRotateNearest(const SurfaceDesc* dst, const SurfaceDesc* src, Rotation r, RGBColour background) {
  if (!LanesFit(src)) return false;
  switch (src->depthClass) {
    case 0: LanesNearestT<P, Depth8>(dst, src, r, background); return true;
    case 1: LanesNearestT<P, Depth15>(dst, src, r, background); return true;
    case 2: LanesNearestT<P, Depth16>(dst, src, r, background); return true;
    case 3: LanesNearestT<P, Depth24>(dst, src, r, background); return true;
    case 4: LanesNearestT<P, Depth32>(dst, src, r, background); return true;
    default: return false;
  }
}

template <class P>
bool LanesRotateSmooth(const SurfaceDesc* dst, const SurfaceDesc* src, Rotation r, RGBColour background,
                       bool keepOut) {
  if (!LanesFit(src)) return false;
  switch (src->depthClass) {
    case 3: LanesSmoothT<P, Depth24>(dst, src, r, background, keepOut); return true;
    case 4: LanesSmoothT<P, Depth32>(dst, src, r, background, keepOut); return true;
    default: return false;
  }
}

}  // namespace
}  // namespace korvo::pixel
