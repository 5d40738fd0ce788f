// Plain references of the mask builder and of the plane writes: one pixel at a time, in the
// most direct form of each contract. The randomized tests hold the optimized code to them.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "display/collision_bits.h"
#include "display/collision_build.h"
#include "display/collision_planes.h"

namespace korvo::collision {

namespace {

// Depth 24 is compared byte by byte, blue first, with transparentColour. The other depths use
// transparentNative, and depth 32 includes the fourth byte.
bool SolidPixel(const SurfaceDesc& d, MaskSource source, int64_t x, int64_t y) {
  if (source == MaskSource::Alpha) return *d.AlphaAddress(static_cast<int32_t>(x), static_cast<int32_t>(y)) != 0;
  const uint8_t* p = d.PixelAddress(static_cast<int32_t>(x), static_cast<int32_t>(y));
  const uint32_t native = static_cast<uint32_t>(d.transparentNative);
  const uint32_t colour = static_cast<uint32_t>(d.transparentColour);
  switch (d.depth) {
    case 8: return p[0] != (native & 0xFF);
    case 15:
    case 16: return (p[0] | (p[1] << 8)) != static_cast<int>(native & 0xFFFF);
    case 24: return p[0] != RGBBlue(colour) || p[1] != RGBGreen(colour) || p[2] != RGBRed(colour);
    default: return (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24) != native;
  }
}

// The solid pixels of row y of a run block, read pair by pair.
std::vector<bool> RunRow(const uint8_t* block, int64_t width, int64_t y) {
  // After its first 4 bytes the block has an 8-byte entry per row, whose leading 4 bytes give the
  // offset of the row's pairs, counted from block + 4.
  std::vector<bool> solid(static_cast<size_t>(width), false);
  uint32_t offset;
  std::memcpy(&offset, block + 4 + 8 * y, 4);
  const uint8_t* pair = block + 4 + offset;
  int64_t x = 0;
  // A pair is a gap and a solid count: 3, 5 makes columns 3 to 7 solid. The loop stops on width
  // alone, so the block must have passed RunBlockValid first.
  while (x < width) {
    x += pair[0];
    for (int i = 0; i < pair[1]; ++i, ++x)
      if (x < width) solid[static_cast<size_t>(x)] = true;
    pair += 2;
  }
  return solid;
}

}  // namespace

bool BuildMaskReference(const SurfaceDesc& d, MaskSource source, CollisionMask* mask, int32_t flags) {
  // All refusals come before the first write, so a failed build leaves the mask as it was.
  if (mask == nullptr || d.firstRow == nullptr || CollisionMaskBytes(d.width, d.height) == 0) return false;
  if (source == MaskSource::Runs && !RunBlockValid(d.firstRow, d.width, d.height, SIZE_MAX)) return false;
  if (source == MaskSource::Alpha && d.alphaFirstRow == nullptr) return false;
  if (source == MaskSource::Pixels && d.depth != 8 && d.depth != 15 && d.depth != 16 && d.depth != 24 &&
      d.depth != 32)
    return false;
  const int64_t lineBytes = MaskLineBytes(d.width);
  std::memset(mask, 0, sizeof(CollisionMask));
  mask->dataOffset = kMaskHeaderBytes;
  mask->width = d.width;
  mask->height = d.height;
  mask->lineBytes = static_cast<int32_t>(lineBytes);
  std::memset(mask->Rows(), 0, static_cast<size_t>(lineBytes * d.height));
  // Under MASK_TOP_EDGE each column keeps its first kTopEdgeRows solid pixels, however many clear
  // rows lie between them, so rows must be visited from the top. StampMaskTopEdge instead counts
  // rows from the first solid pixel, clear ones included.
  std::vector<int> budget(static_cast<size_t>(d.width), kTopEdgeRows);
  for (int64_t y = 0; y < d.height; ++y) {
    std::vector<bool> runs;
    if (source == MaskSource::Runs) runs = RunRow(d.firstRow, d.width, y);
    for (int64_t x = 0; x < d.width; ++x) {
      bool solid = source == MaskSource::Runs ? bool(runs[static_cast<size_t>(x)]) : SolidPixel(d, source, x, y);
      if (solid && (flags & MASK_TOP_EDGE)) {
        int& left = budget[static_cast<size_t>(x)];
        solid = left > 0;
        if (solid) --left;
      }
      // The rows were zeroed above, so only solid pixels need writing.
      if (solid) PutBit(mask->Rows() + y * lineBytes, x, true);
    }
  }
  return true;
}

namespace {

// The plane column and row of caller point (x, y) when the clip and the extent let it be
// written.
bool WritablePixel(const WindowContext* w, const Planes& p, int64_t x, int64_t y, int64_t* column, int64_t* row) {
  // The clip and the extent are tested one after the other, without WritableBox, so this result
  // does not depend on that function. The outputs are set only on success.
  const int64_t px = x + w->maskOriginX, py = y + w->maskOriginY;
  if (px < w->maskClip.left || px > w->maskClip.right || py < w->maskClip.top || py > w->maskClip.bottom) return false;
  if (px < p.left || px > p.right || py < p.top || py > p.bottom) return false;
  *column = px - p.left;
  *row = py - p.top;
  return true;
}

bool MaskBit(const CollisionMask* m, int64_t x, int64_t y) { return GetBit(m->Rows() + y * m->lineBytes, x); }

}  // namespace

void StampMaskReference(WindowContext* w, const CollisionMask* mask, int32_t x, int32_t y, int32_t select,
                        int32_t values) {
  Planes p;
  if (!GetPlanes(w, &p) || !CheckCollisionMask(mask, SIZE_MAX)) return;
  PlaneWrite writes[2];
  const int n = PlaneWrites(p, select, values, writes);
  for (int i = 0; i < n; ++i)
    for (int64_t my = 0; my < mask->height; ++my)
      for (int64_t mx = 0; mx < mask->width; ++mx) {
        int64_t c, r;
        // A clear mask pixel leaves the plane bit alone, whichever value is being written.
        if (MaskBit(mask, mx, my) && WritablePixel(w, p, x + mx, y + my, &c, &r))
          PutBit(writes[i].bits + r * p.lineBytes, c, writes[i].solid);
      }
}

void StampMaskTopEdgeReference(WindowContext* w, const CollisionMask* mask, int32_t x, int32_t y) {
  Planes p;
  if (!GetPlanes(w, &p) || p.topBits == nullptr || !CheckCollisionMask(mask, SIZE_MAX)) return;
  for (int64_t mx = 0; mx < mask->width; ++mx) {
    // An empty column ends with first equal to the height, so the loop below writes nothing. With
    // solid pixels only in rows 2, 3 and 5 of a tall enough mask, rows 2 to 7 are written and 4, 6
    // and 7 are cleared.
    int64_t first = 0;
    while (first < mask->height && !MaskBit(mask, mx, first)) ++first;
    for (int64_t my = first; my < std::min<int64_t>(first + kTopEdgeRows, mask->height); ++my) {
      int64_t c, r;
      if (WritablePixel(w, p, x + mx, y + my, &c, &r)) PutBit(p.topBits + r * p.lineBytes, c, MaskBit(mask, mx, my));
    }
  }
}

int32_t FillCollisionRectReference(WindowContext* w, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                   int32_t values) {
  Planes p;
  if (!GetPlanes(w, &p)) return 0;
  PlaneWrite writes[2];
  const int n = PlaneWrites(p, PLANE_FULL | PLANE_TOP, values, writes);
  int32_t written = 0;
  // Only the part of the rectangle inside the extent can be written; walk that part.
  const int64_t xFrom = std::max<int64_t>(x1, p.left - w->maskOriginX);
  // Taking the origin off the extent gives the caller coordinates that can land in it, so a huge
  // rectangle costs no more steps than the planes have pixels.
  const int64_t xTo = std::min<int64_t>(x2, p.right - w->maskOriginX);
  const int64_t yFrom = std::max<int64_t>(y1, p.top - w->maskOriginY);
  const int64_t yTo = std::min<int64_t>(y2, p.bottom - w->maskOriginY);
  for (int64_t y = yFrom; y <= yTo; ++y)
    for (int64_t x = xFrom; x <= xTo; ++x) {
      int64_t c, r;
      if (!WritablePixel(w, p, x, y, &c, &r)) continue;
      // Set once a pixel is writable, even if the window has neither plane, which matches
      // FillCollisionRect.
      written = 1;
      for (int i = 0; i < n; ++i) PutBit(writes[i].bits + r * p.lineBytes, c, writes[i].solid);
    }
  return written;
}

}  // namespace korvo::collision
