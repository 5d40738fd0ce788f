#pragma once
// Rotation of whole surfaces: exact quarter turns of native pixels, and rotation by any angle
// by inverse mapping, nearest or bilinear. A positive angle turns the image counter-clockwise
// on the screen; the centres of source and destination map onto each other, and every
// destination pixel whose source point falls outside the source gets the background colour.
// Source points advance by single-precision additions, so results depend only on the
// single-precision sine and cosine.
#include <cstdint>

#include "korvos/surfaces/backend_fields.h"
#include "korvos/types.h"

namespace korvo::pixel {

struct Rotation {
  float c;  // cosine
  float s;  // sine
};
// Exact for 90 and 270 degrees; otherwise from the double-precision functions, rounded.
Rotation RotationFor(float angleDegrees);

// Both surfaces have the same bytes per pixel (1 to 4). Clockwise: source (x, y) lands at
// (dst width - 1 - y, x); otherwise at (y, dst height - 1 - x). The destination is at least
// source height x source width.
void RotateQuarterPixels(const SurfaceDesc* dst, const SurfaceDesc* src, bool clockwise);
// Every destination pixel from the nearest source pixel (halves to even), native values.
void RotateNearestPixels(const SurfaceDesc* dst, const SurfaceDesc* src, Rotation r, RGBColour background);
// The same, a row at a time: the reference the optimized forms are compared with.
void ReferenceRotateNearestPixels(const SurfaceDesc* dst, const SurfaceDesc* src, Rotation r,
                                  RGBColour background);
// Every destination pixel interpolated between four source pixels. With keepOut, source
// pixels equal to the background stay out of the interpolation: such a centre writes the
// background, such a neighbour counts as the centre's colour.
void RotateSmoothPixels(const SurfaceDesc* dst, const SurfaceDesc* src, Rotation r, RGBColour background,
                        bool keepOut);
// The same, channel by channel: the reference the optimized form is compared with.
void ReferenceRotateSmoothPixels(const SurfaceDesc* dst, const SurfaceDesc* src, Rotation r, RGBColour background,
                                 bool keepOut);

// The optimized forms put several destination rows in the lanes of a register: four with
// SSE2 (Baseline), eight with AVX2 (Wide, only on processors that have it). They return false,
// drawing nothing, for what they do not take (depths or sources too large for 32-bit lane
// offsets); the calls above then use the reference.
bool BaselineRotateNearest(const SurfaceDesc* dst, const SurfaceDesc* src, Rotation r, RGBColour background);
bool BaselineRotateSmooth(const SurfaceDesc* dst, const SurfaceDesc* src, Rotation r, RGBColour background,
                          bool keepOut);
bool WideRotateNearest(const SurfaceDesc* dst, const SurfaceDesc* src, Rotation r, RGBColour background);
bool WideRotateSmooth(const SurfaceDesc* dst, const SurfaceDesc* src, Rotation r, RGBColour background,
                      bool keepOut);
// Whether the calls above use the AVX2 forms: on processors that have them, unless a test
// turned them off (not thread-safe; call it while no rotation runs).
bool WideRotation();
void UseWideRotation(bool on);

}  // namespace korvo::pixel
