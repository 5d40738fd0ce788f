// The collision planes of a window: creation, clearing, filling, stamping masks, scrolling,
// clip and origin. Rows are written through the word-wide bit-row routines; every write is
// cut to the clip intersected with the planes' extent before any byte is touched.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "display/collision_bits.h"
#include "display/collision_planes.h"
#include "korvos/display/collision.h"

namespace korvo {

using collision::Box;
using collision::Planes;
using collision::PlaneWrite;

namespace collision {

// Leaves *p untouched on failure. The sums run in 64 bits because the edges can span the whole
// 32-bit range.
bool GetPlanes(const WindowContext* w, Planes* p) {
  if (w == nullptr || w->maskBuffer == nullptr) return false;
  const int64_t lineBytes = w->maskLineBytes;
  const int64_t rows = int64_t{w->maskBottom} - w->maskTop + 1;
  if (lineBytes <= 0 || rows <= 0) return false;
  if (int64_t{w->maskRight} - w->maskLeft + 1 != lineBytes * 8) return false;
  if (int64_t{w->planeBytes} != lineBytes * rows) return false;
  // An offset of -1 succeeds and leaves the pointer null, which is how an absent plane is
  // reported.
  auto place = [&](int32_t offset, uint8_t** bits) {
    if (offset == -1) return true;
    if (offset != 0 && offset != w->planeBytes) return false;
    *bits = w->maskBuffer + offset;
    return true;
  };
  Planes planes;
  if (!place(w->planeFullOffset, &planes.fullBits) || !place(w->planeTopOffset, &planes.topBits)) return false;
  planes.lineBytes = lineBytes;
  planes.rows = rows;
  planes.left = w->maskLeft;
  planes.top = w->maskTop;
  planes.right = w->maskRight;
  planes.bottom = w->maskBottom;
  *p = planes;
  return true;
}

// The clip is inclusive and in plane coordinates; subtracting the first column or row makes it an
// index, so with left -16 a clip edge at 0 becomes column 16.
Box WritableBox(const WindowContext* w, const Planes& p) {
  Box b;
  b.c0 = std::max<int64_t>(w->maskClip.left, p.left) - p.left;
  b.c1 = std::min<int64_t>(w->maskClip.right, p.right) - p.left;
  b.r0 = std::max<int64_t>(w->maskClip.top, p.top) - p.top;
  b.r1 = std::min<int64_t>(w->maskClip.bottom, p.bottom) - p.top;
  return b;
}

int PlaneWrites(const Planes& p, int32_t select, int32_t values, PlaneWrite out[2]) {
  int n = 0;
  if ((select & PLANE_FULL) && p.fullBits != nullptr) out[n++] = PlaneWrite{p.fullBits, (values & PLANE_FULL) != 0};
  // Shared memory is skipped only when the full plane is already listed. With PLANE_TOP alone
  // selected n is still 0, so the shared memory takes the top value.
  if ((select & PLANE_TOP) && p.topBits != nullptr && !(n == 1 && p.topBits == p.fullBits))
    out[n++] = PlaneWrite{p.topBits, (values & PLANE_TOP) != 0};
  return n;
}

}  // namespace collision

namespace {

// Refuses an extent that would not address a plane: no rows, fewer than 16 columns, a row
// of more than 65535 bytes, edges outside 32 bits or a buffer past 31 bits.
int32_t SetUpPlanes(WindowContext* w, int64_t left, int64_t top, int64_t right, int64_t bottom, int32_t planeFlags) {
  // Marked absent before any check, so a refused extent or a failed allocation leaves no plane to
  // address.
  w->planeFullOffset = -1;
  w->planeTopOffset = -1;
  const int64_t columns = right - left + 1;
  const int64_t rows = bottom - top + 1;
  const int distinct = (planeFlags & PLANE_FULL ? 1 : 0) + (planeFlags & PLANE_TOP ? 1 : 0);
  // maskLineBytes is stored in 16 bits, hence the 0xFFFF limit. The size test counts at least one
  // plane plus 4 spare bytes, even when no plane was asked for.
  const bool valid = columns >= 16 && columns % 16 == 0 && columns / 8 <= 0xFFFF && rows >= 1 && left >= INT32_MIN &&
                     right <= INT32_MAX && top >= INT32_MIN && bottom <= INT32_MAX &&
                     (columns / 8) * rows * std::max(distinct, 1) + 4 <= INT32_MAX;
  // Asking for no planes succeeds even with an unusable extent; the geometry fields then keep
  // their previous values.
  if (!valid) return distinct == 0 ? 1 : 0;
  w->maskLeft = static_cast<int32_t>(left);
  w->maskRight = static_cast<int32_t>(right);
  w->maskTop = static_cast<int32_t>(top);
  w->maskBottom = static_cast<int32_t>(bottom);
  w->maskLineBytes = static_cast<uint16_t>(columns / 8);
  w->planeBytes = static_cast<int32_t>(columns / 8 * rows);
  w->maskClip = Rect{w->maskLeft, w->maskTop, w->maskRight, w->maskBottom};
  w->maskOriginX = 0;
  w->maskOriginY = 0;
  if (distinct == 0) return 1;
  const size_t size = static_cast<size_t>(w->planeBytes) * distinct + 4;
  w->maskBuffer = static_cast<uint8_t*>(std::calloc(size, 1));
  if (w->maskBuffer == nullptr) return 0;
  // A full plane alone also serves as the top plane, with both offsets 0. With both flags the top
  // plane follows at planeBytes; with PLANE_TOP alone the full plane stays absent.
  if (planeFlags & PLANE_FULL) {
    w->planeFullOffset = 0;
    w->planeTopOffset = planeFlags & PLANE_TOP ? w->planeBytes : 0;
  } else {
    w->planeTopOffset = 0;
  }
  return 1;
}

}  // namespace

int32_t CreateCollisionPlanes(WindowContext* w, int32_t marginX, int32_t marginY, int32_t planeFlags) {
  if (w == nullptr) return 0;
  FreeCollisionPlanes(w);
  const int64_t mx = marginX, my = marginY;
  // Adding 31 rounds up to 16 columns and adds 16 more. A width of 640 with margin 32 gives 703,
  // cut to 688, so right is 687; left is -32 and a row has 720 columns.
  const int64_t right = ((w->displayWidth + mx + 31) & ~int64_t{15}) - 1;
  const int64_t left = -((mx + 15) & ~int64_t{15});
  return SetUpPlanes(w, left, -my, right, w->displayHeight + my - 1, planeFlags);
}

int32_t CreateCollisionPlanesRect(WindowContext* w, int32_t l, int32_t t, int32_t r, int32_t b, int32_t planeFlags) {
  if (w == nullptr) return 0;
  FreeCollisionPlanes(w);
  // Both edges end on 16-column boundaries, as SetUpPlanes requires. A left of 20 becomes 32 and
  // -20 becomes -48.
  const int64_t left = (l < 0 ? int64_t{l} - 15 : int64_t{l} + 15) & ~int64_t{15};
  // r and b are exclusive and are raised to the display size. With r 650 and a width of 640, right
  // becomes 655.
  const int64_t right = ((std::max<int64_t>(r, w->displayWidth) + 15) & ~int64_t{15}) - 1;
  const int64_t bottom = std::max<int64_t>(b, w->displayHeight) - 1;
  return SetUpPlanes(w, left, t, right, bottom, planeFlags);
}

// The extent, clip and origin fields stay as they are; the null buffer is what makes GetPlanes
// refuse the window afterwards.
void FreeCollisionPlanes(WindowContext* w) {
  if (w == nullptr) return;
  std::free(w->maskBuffer);
  w->maskBuffer = nullptr;
  w->planeFullOffset = -1;
  w->planeTopOffset = -1;
}

// Covers the whole extent and ignores the clip. When the planes share memory, the PLANE_FULL bit
// decides.
void ClearCollisionPlanes(WindowContext* w, int32_t values) {
  Planes p;
  if (!collision::GetPlanes(w, &p)) return;
  PlaneWrite writes[2];
  const int n = collision::PlaneWrites(p, PLANE_FULL | PLANE_TOP, values, writes);
  for (int i = 0; i < n; ++i)
    std::memset(writes[i].bits, writes[i].solid ? 0xFF : 0x00, static_cast<size_t>(p.lineBytes * p.rows));
}

// x2 and y2 are inclusive, and adding the origin in 64 bits keeps large corners from wrapping.
// Returns 0 when clipping leaves nothing, which includes reversed corners.
int32_t FillCollisionRect(WindowContext* w, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t values) {
  Planes p;
  if (!collision::GetPlanes(w, &p)) return 0;
  Box b = collision::WritableBox(w, p);
  b.c0 = std::max(b.c0, int64_t{x1} + w->maskOriginX - p.left);
  b.c1 = std::min(b.c1, int64_t{x2} + w->maskOriginX - p.left);
  b.r0 = std::max(b.r0, int64_t{y1} + w->maskOriginY - p.top);
  b.r1 = std::min(b.r1, int64_t{y2} + w->maskOriginY - p.top);
  if (b.Empty()) return 0;
  PlaneWrite writes[2];
  const int n = collision::PlaneWrites(p, PLANE_FULL | PLANE_TOP, values, writes);
  for (int i = 0; i < n; ++i)
    for (int64_t r = b.r0; r <= b.r1; ++r)
      collision::FillBits(writes[i].bits + r * p.lineBytes, b.c0, b.c1 - b.c0 + 1, writes[i].solid);
  return 1;
}

void StampMask(WindowContext* w, const CollisionMask* mask, int32_t x, int32_t y, int32_t select, int32_t values) {
  Planes p;
  if (!collision::GetPlanes(w, &p) || !CheckCollisionMask(mask, SIZE_MAX)) return;
  PlaneWrite writes[2];
  const int n = collision::PlaneWrites(p, select, values, writes);
  if (n == 0) return;
  const Box b = collision::WritableBox(w, p);
  // c and r are the plane indices of the mask's first pixel and may be negative. m0..m1 and n0..n1
  // are the mask pixels that land in the box: with c at -5 and the box starting at column 0, m0 is
  // 5.
  const int64_t c = int64_t{x} + w->maskOriginX - p.left;
  const int64_t r = int64_t{y} + w->maskOriginY - p.top;
  const int64_t m0 = std::max<int64_t>(0, b.c0 - c), m1 = std::min<int64_t>(mask->width - 1, b.c1 - c);
  const int64_t n0 = std::max<int64_t>(0, b.r0 - r), n1 = std::min<int64_t>(mask->height - 1, b.r1 - r);
  if (m0 > m1 || n0 > n1) return;
  const int64_t lineBytes = mask->lineBytes;
  for (int i = 0; i < n; ++i) {
    // Only plane bits under solid mask pixels change: Or sets them and AndNot clears them.
    const collision::BitOp op = writes[i].solid ? collision::BitOp::Or : collision::BitOp::AndNot;
    for (int64_t my = n0; my <= n1; ++my)
      collision::ApplyBits(writes[i].bits + (r + my) * p.lineBytes, p.lineBytes, c + m0,
                           mask->Rows() + my * lineBytes, lineBytes, m0, m1 - m0 + 1, op);
  }
}

void StampMaskTopEdge(WindowContext* w, const CollisionMask* mask, int32_t x, int32_t y) {
  Planes p;
  if (!collision::GetPlanes(w, &p) || p.topBits == nullptr || !CheckCollisionMask(mask, SIZE_MAX)) return;
  const Box b = collision::WritableBox(w, p);
  const int64_t c = int64_t{x} + w->maskOriginX - p.left;
  const int64_t r = int64_t{y} + w->maskOriginY - p.top;
  const int64_t m0 = std::max<int64_t>(0, b.c0 - c), m1 = std::min<int64_t>(mask->width - 1, b.c1 - c);
  // Rows above the box are not written but must still be read, since they decide where each
  // column's first solid pixel is. The row loop therefore starts at 0.
  const int64_t firstWritten = std::max<int64_t>(0, b.r0 - r);
  const int64_t last = std::min<int64_t>(mask->height - 1, b.r1 - r);
  if (m0 > m1 || last < firstWritten) return;
  const int64_t lineBytes = mask->lineBytes;
  // 64 columns at a time: `seen` has the columns whose first solid pixel lies at or above
  // the current row; a column is written while that pixel lies less than 6 rows up.
  for (int64_t s = m0; s <= m1; s += 64) {
    const uint64_t columns = collision::LowBits(std::min<int64_t>(64, m1 - s + 1));
    uint64_t seen = 0;
    uint64_t history[kTopEdgeRows] = {};  // seen, as it was 6 rows up
    for (int64_t my = 0; my <= last; ++my) {
      const uint64_t solid = collision::LoadBits(mask->Rows() + my * lineBytes, lineBytes, s) & columns;
      uint64_t& sixUp = history[my % kTopEdgeRows];
      if (sixUp == columns) break;
      seen |= solid;
      // A column whose first solid pixel is in row 2 enters seen there and reaches sixUp in row 8,
      // so it is written in rows 2 to 7. The history is updated before the skip below, so that
      // unwritten rows count too.
      const uint64_t window = seen & ~sixUp;
      sixUp = seen;
      if (my < firstWritten || window == 0) continue;
      uint8_t* row = p.topBits + (r + my) * p.lineBytes;
      const int64_t bit = c + s;
      const unsigned shift = static_cast<unsigned>(bit & 7);
      // window picks the plane bits to replace and solid supplies their values, so a clear mask
      // pixel inside the window clears the plane.
      collision::MergeAligned(row, p.lineBytes, bit >> 3, window << shift, solid << shift);
      // Unaligned columns spill into the next 8 bytes: with shift 5, the last 5 of 64 land there.
      // The test also avoids an undefined shift by 64.
      if (shift) collision::MergeAligned(row, p.lineBytes, (bit >> 3) + 8, window >> (64 - shift), solid >> (64 - shift));
    }
  }
}

int32_t ScrollCollisionPlanes(WindowContext* w, int32_t dx, int32_t dy, Rect* columnStrip, Rect* rowStrip) {
  Planes p;
  if (!collision::GetPlanes(w, &p)) return 0;
  // Without strips to report, dx and dy are taken as the new origin itself and no bits move.
  if (columnStrip == nullptr && rowStrip == nullptr) {
    w->maskOriginX = dx;
    w->maskOriginY = dy;
    return 0;
  }
  // Bits move by whole bytes and the origin keeps the remaining 0 to 7 columns. From origin 3 with
  // dx 10, a is -7 and k is -1: rows move 8 columns right and the origin becomes 1, together a
  // shift of 10.
  const int64_t a = int64_t{w->maskOriginX} - dx;
  const int64_t k = a >= 0 ? a / 8 : -((-a + 7) / 8);  // floor(a / 8)
  w->maskOriginX = static_cast<int32_t>(a - 8 * k);
  if (k == 0 && dy == 0) return 0;

  // The stale strips, cut to the extent.
  auto clampX = [&](int64_t v) { return static_cast<int32_t>(std::clamp(v, p.left, p.right)); };
  auto clampY = [&](int64_t v) { return static_cast<int32_t>(std::clamp(v, p.top, p.bottom)); };
  const Rect extent{static_cast<int32_t>(p.left), static_cast<int32_t>(p.top), static_cast<int32_t>(p.right),
                    static_cast<int32_t>(p.bottom)};
  Rect columns = extent, rows = extent;
  // Before clamping, the strip is at least 8 columns wider than the bytes vacated: k of 1 reports
  // 16 columns and k of -1 reports 32.
  if (k > 0) {
    columns.left = clampX(p.right - 8 * k - 7);
  } else {
    columns.right = clampX(p.left + ((1 - k) & ~int64_t{1}) * 8 + 15);
  }
  // With dy of 0 the row strip stays the full extent.
  if (dy < 0) rows.top = clampY(p.bottom + dy);
  if (dy > 0) rows.bottom = clampY(p.top + dy - 1);
  if (columnStrip != nullptr) *columnStrip = columns;
  if (rowStrip != nullptr) *rowStrip = rows;

  // Each distinct plane moves its block of (lineBytes - |k|) bytes by (rows - |dy|) rows; a
  // move of a whole row or more leaves nothing to carry over.
  const int64_t moveBytes = p.lineBytes - (k < 0 ? -k : k);
  const int64_t moveRows = p.rows - (dy < 0 ? -int64_t{dy} : int64_t{dy});
  // Vacated bytes keep their old bits, so the caller has to redraw the strips.
  if (moveBytes > 0 && moveRows > 0) {
    const int64_t fromColumn = k > 0 ? k : 0, toColumn = k > 0 ? 0 : -k;
    const int64_t fromRow = dy < 0 ? -int64_t{dy} : 0, toRow = dy > 0 ? dy : 0;
    // Shared memory is listed once, as a second pass would move it twice.
    uint8_t* planes[2] = {p.fullBits, p.topBits != p.fullBits ? p.topBits : nullptr};
    for (uint8_t* plane : planes) {
      if (plane == nullptr) continue;
      auto move = [&](int64_t i) {
        std::memmove(plane + (toRow + i) * p.lineBytes + toColumn, plane + (fromRow + i) * p.lineBytes + fromColumn,
                     static_cast<size_t>(moveBytes));
      };
      // Rows moving down are copied from the bottom up: with dy 2, row 0 lands on row 2, which
      // must already have gone to row 4. memmove handles overlap within a row.
      if (toRow > fromRow) {
        for (int64_t i = moveRows - 1; i >= 0; --i) move(i);
      } else {
        for (int64_t i = 0; i < moveRows; ++i) move(i);
      }
    }
  }
  return 1;
}

// The clip is stored as given, in plane coordinates, and cut to the extent at each write. Null
// restores the whole extent.
void SetCollisionClip(WindowContext* w, const Rect* clip) {
  if (w == nullptr || w->maskBuffer == nullptr) return;
  w->maskClip = clip != nullptr ? *clip : Rect{w->maskLeft, w->maskTop, w->maskRight, w->maskBottom};
}

void SetCollisionOrigin(WindowContext* w, int32_t originX, int32_t originY) {
  if (w == nullptr || w->maskBuffer == nullptr) return;
  w->maskOriginX = originX;
  w->maskOriginY = originY;
}

}  // namespace korvo
