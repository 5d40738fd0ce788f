// Quarter turns, the reference nearest and bilinear rotations, and the choice between them
// and the optimized forms.
#include "pixel/rotate.h"

#include <cmath>

#include "korvos/pixel/conversions.h"
#include "pixel/pixel_format.h"
#include "pixel/rotate_common.h"
#include "platform/system/cpu.h"

namespace korvo::pixel {
namespace {

// The AVX2 forms, when the processor has them; tests may turn them off.
bool g_wide = platform::ReadProcessor().avx2;

// Rounds to the nearest integer, halves to even, as the default rounding mode does: adding
// and removing 1.5 x 2^23 leaves no fraction bits below the units. Exact for |x| < 2^22;
// larger values go through the library function.
inline float RoundEven(float x) {
  constexpr float kShift = 12582912.0f;
  // The test is written as a negation so that a NaN also takes the library path. It comes back as
  // NaN, fails every bounds comparison in ReferenceNearestT, and the pixel gets the background.
  if (!(x > -4194304.0f && x < 4194304.0f)) return std::nearbyint(x);
  // Between 2^23 and 2^24 floats are whole numbers, so the addition itself rounds: 2.5 gives
  // 12582914 and then 2, 3.5 gives 12582916 and then 4, and -0.5 gives 0, which still counts as
  // column 0.
  return (x + kShift) - kShift;  // floating-point additions are never reassociated here
}

// Walks the source and scatters each pixel to its turned place, so the two surfaces must not share
// pixels. In a larger destination, a clockwise turn sits against the right edge, the other against
// the bottom edge, and the rest is left untouched.
template <int Bytes>
void QuarterT(const SurfaceDesc* dst, const SurfaceDesc* src, bool clockwise) {
  using IO = PixelIO<Bytes>;
  for (int32_t y = 0; y < src->height; ++y) {
    const uint8_t* in = src->PixelAddress(0, y);
    for (int32_t x = 0; x < src->width; ++x) {
      // For a 3 x 2 source and a 2 x 3 destination, source (2, 1) lands at (0, 2) clockwise and at
      // (1, 0) otherwise.
      const int32_t tx = clockwise ? dst->width - 1 - y : y;
      const int32_t ty = clockwise ? x : dst->height - 1 - x;
      IO::Store(dst->PixelAddress(tx, ty), IO::Load(in + x * Bytes));
    }
  }
}

template <class D>
void ReferenceNearestT(const SurfaceDesc* dst, const SurfaceDesc* src, Rotation r, RGBColour background) {
  using IO = typename D::IO;
  // At 8 bits this is an index into the source's palette, so the destination has to be read with
  // the same colours.
  const uint32_t fill = BackgroundNative<D>(src, background);
  const float sw = static_cast<float>(src->width), sh = static_cast<float>(src->height);
  // The source comes first here, unlike in the surrounding functions; swapping the two would
  // exchange the centres.
  RowStart start = FirstRowStart(src, dst, r);
  for (int32_t y = 0; y < dst->height; ++y) {
    uint8_t* out = dst->PixelAddress(0, y);
    float px = start.x, py = start.y;
    for (int32_t x = 0; x < dst->width; ++x, px += r.c, py += r.s) {
      const float ix = RoundEven(px), iy = RoundEven(py);
      // The bounds are tested on floats before the casts, because converting a NaN or an
      // out-of-range float to an integer is undefined.
      if (ix >= 0.0f && ix < sw && iy >= 0.0f && iy < sh)
        IO::Store(out + x * D::kBytes,
                  IO::Load(src->PixelAddress(static_cast<int32_t>(ix), static_cast<int32_t>(iy))));
      else
        IO::Store(out + x * D::kBytes, fill);
    }
    // One row down is the column step (c, s) turned by a right angle, (-s, c). It stays a running
    // sum: computing y * r.s instead would round differently and no longer match the lane forms
    // byte for byte.
    start.x -= r.s;
    start.y += r.c;
  }
}

template <class D>
void ReferenceSmoothT(const SurfaceDesc* dst, const SurfaceDesc* src, Rotation r, RGBColour background,
                      bool keepOut) {
  using IO = typename D::IO;
  const uint32_t fill = BackgroundNative<D>(src, background);
  const uint32_t key = BackgroundKey<D>(background);
  RowStart start = FirstRowStart(src, dst, r);
  for (int32_t y = 0; y < dst->height; ++y) {
    uint8_t* out = dst->PixelAddress(0, y);
    float px = start.x, py = start.y;
    for (int32_t x = 0; x < dst->width; ++x, px += r.c, py += r.s) {
      Taps t;
      if (!FindTaps(src, px, py, &t)) {
        IO::Store(out + x * D::kBytes, fill);
        continue;
      }
      uint32_t p[4];
      for (int k = 0; k < 4; ++k) p[k] = IO::Load(src->PixelAddress(t.x[k], t.y[k]));
      // The centre is tested first because it replaces any neighbour equal to the key; a centre
      // equal to the key would bring the excluded colour back.
      if (keepOut) {
        if (SameAsKey<D>(src, p[0], key)) {
          IO::Store(out + x * D::kBytes, fill);
          continue;
        }
        for (int k = 1; k < 4; ++k)
          if (SameAsKey<D>(src, p[k], key)) p[k] = p[0];
      }
      float ch[4][3];
      for (int k = 0; k < 4; ++k) Channels<D>(src, p[k], ch[k]);
      uint32_t v[3];
      for (int c = 0; c < 3; ++c) {
        // The half turns the later truncation into rounding. With four weights of 0.25, channels
        // 10, 20, 30 and 42 sum to 3, 8, 15.5 and 26, giving 26 for a mean of 25.5. The order of
        // additions is part of the result, as SmoothLanes repeats it.
        float sum = ch[0][c] * t.w[0] + 0.5f;
        sum += ch[1][c] * t.w[1];
        sum += ch[2][c] * t.w[2];
        sum += ch[3][c] * t.w[3];
        const int32_t n = static_cast<int32_t>(sum);
        v[c] = static_cast<uint32_t>(n < 0 ? 0 : n > 255 ? 255 : n);
      }
      StoreSmooth<D>(src, out + x * D::kBytes, v);
    }
    start.x -= r.s;
    start.y += r.c;
  }
}

}  // namespace

Rotation RotationFor(float angle) {
  // Only these exact values are caught: -90 goes through the library and keeps a cosine of about
  // 4e-13 instead of 0.
  if (angle == 90.0f) return Rotation{0.0f, 1.0f};
  if (angle == 270.0f) return Rotation{0.0f, -1.0f};
  const double radians = static_cast<double>(angle) * 3.141592653589 / 180.0;
  return Rotation{static_cast<float>(std::cos(radians)), static_cast<float>(std::sin(radians))};
}

void RotateQuarterPixels(const SurfaceDesc* dst, const SurfaceDesc* src, bool clockwise) {
  switch (src->bytesPerPixel) {
    case 1: return QuarterT<1>(dst, src, clockwise);
    case 2: return QuarterT<2>(dst, src, clockwise);
    case 3: return QuarterT<3>(dst, src, clockwise);
    case 4: return QuarterT<4>(dst, src, clockwise);
    default: return;
  }
}

void ReferenceRotateNearestPixels(const SurfaceDesc* dst, const SurfaceDesc* src, Rotation r,
                                  RGBColour background) {
  switch (src->depthClass) {
    case 0: return ReferenceNearestT<Depth8>(dst, src, r, background);
    case 1: return ReferenceNearestT<Depth15>(dst, src, r, background);
    case 2: return ReferenceNearestT<Depth16>(dst, src, r, background);
    case 3: return ReferenceNearestT<Depth24>(dst, src, r, background);
    case 4: return ReferenceNearestT<Depth32>(dst, src, r, background);
    default: return;
  }
}

void RotateNearestPixels(const SurfaceDesc* dst, const SurfaceDesc* src, Rotation r, RGBColour background) {
  // Falling through is sound only because a form returning false has drawn nothing.
  if (g_wide ? WideRotateNearest(dst, src, r, background) : BaselineRotateNearest(dst, src, r, background)) return;
  ReferenceRotateNearestPixels(dst, src, r, background);
}

void RotateSmoothPixels(const SurfaceDesc* dst, const SurfaceDesc* src, Rotation r, RGBColour background,
                        bool keepOut) {
  if (g_wide ? WideRotateSmooth(dst, src, r, background, keepOut)
             : BaselineRotateSmooth(dst, src, r, background, keepOut))
    return;
  ReferenceRotateSmoothPixels(dst, src, r, background, keepOut);
}

bool WideRotation() { return g_wide; }
// The processor is asked again, so passing true restores the AVX2 forms after a test but cannot
// enable them where they are lacking.
void UseWideRotation(bool on) { g_wide = on && platform::ReadProcessor().avx2; }

void ReferenceRotateSmoothPixels(const SurfaceDesc* dst, const SurfaceDesc* src, Rotation r, RGBColour background,
                                 bool keepOut) {
  // The source's depth class selects the pixel format for both surfaces, so they must agree; an
  // unknown class leaves the destination unchanged.
  switch (src->depthClass) {
    case 0: return ReferenceSmoothT<Depth8>(dst, src, r, background, keepOut);
    case 1: return ReferenceSmoothT<Depth15>(dst, src, r, background, keepOut);
    case 2: return ReferenceSmoothT<Depth16>(dst, src, r, background, keepOut);
    case 3: return ReferenceSmoothT<Depth24>(dst, src, r, background, keepOut);
    case 4: return ReferenceSmoothT<Depth32>(dst, src, r, background, keepOut);
    default: return;
  }
}

}  // namespace korvo::pixel
