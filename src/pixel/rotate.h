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
// Every destination pixel interpolated between four source pixels. With keepOut, source
// pixels equal to the background stay out of the interpolation: such a centre writes the
// background, such a neighbour counts as the centre's colour.
void RotateSmoothPixels(const SurfaceDesc* dst, const SurfaceDesc* src, Rotation r, RGBColour background,
                        bool keepOut);
// The same, channel by channel: the reference the optimized form is compared with.
void ReferenceRotateSmoothPixels(const SurfaceDesc* dst, const SurfaceDesc* src, Rotation r, RGBColour background,
                                 bool keepOut);

}  // namespace korvo::pixel
