// The collision planes of a window: their extent and placement, clearing, filling,
// stamping, top-edge stamping, scrolling, clip and origin, and what they refuse.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "display/collision_fixtures.h"
#include "korvos/display/collision.h"
#include "support/guard_buffer.h"

namespace korvo {
namespace {

using test::TestWindow;
using test::TextMask;
using Bits = std::vector<std::string>;

// Columns come in groups of 16: the left edge is rounded down, the right edge is rounded up, and
// 16 spare columns follow on the right. For width 640 with margin 5, -5 becomes -16 and 645
// becomes 656, so the last column is 656 + 16 - 1 = 671 and a row takes 688 / 8 = 86 bytes. Rows
// are not rounded: margin 3 gives -3 to 480 + 3 - 1 = 482.
TEST(CollisionPlanes, ExtentFromDisplaySizeAndMargins) {
  const struct { int32_t width, height, mx, my, left, right, top, bottom, lineBytes; } cases[] = {
      {640, 480, 0, 0, 0, 655, 0, 479, 82},
      {640, 480, 5, 3, -16, 671, -3, 482, 86},
      {100, 50, 16, 0, -16, 143, 0, 49, 20},
      {1, 1, 0, 0, 0, 31, 0, 0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " margins " << c.mx << "," << c.my);
    TestWindow w(c.width, c.height);
    // Non-zero origins are planted first, so the zero checks at the end of the loop show that
    // creation resets them.
    w->maskOriginX = 5;
    w->maskOriginY = 6;
    ASSERT_EQ(CreateCollisionPlanes(w.get(), c.mx, c.my, PLANE_FULL), 1);
    EXPECT_EQ(w->maskLeft, c.left);
    EXPECT_EQ(w->maskRight, c.right);
    EXPECT_EQ(w->maskTop, c.top);
    EXPECT_EQ(w->maskBottom, c.bottom);
    EXPECT_EQ(w->maskLineBytes, c.lineBytes);
    // The size of one plane, not of the buffer. Bottom is inclusive, hence the + 1: the second
    // case has 482 + 3 + 1 = 486 rows of 86 bytes, 41796 in all.
    EXPECT_EQ(w->planeBytes, c.lineBytes * (c.bottom - c.top + 1));
    // A new clip equals the whole extent, so nothing inside the planes is cut until a caller
    // narrows it.
    EXPECT_EQ(w->maskClip.left, c.left);
    EXPECT_EQ(w->maskClip.top, c.top);
    EXPECT_EQ(w->maskClip.right, c.right);
    EXPECT_EQ(w->maskClip.bottom, c.bottom);
    EXPECT_EQ(w->maskOriginX, 0);
    EXPECT_EQ(w->maskOriginY, 0);
    EXPECT_TRUE(w.SetBits(PLANE_FULL).empty());
  }
}

// The requested right and bottom are exclusive and are stretched to at least the display size,
// while left and top are not pulled back to 0. A request ending at 700, 500 rounds 700 up to 704
// and gives last column 703 and last row 499. No spare columns are added here, so a 640 wide
// display ends at 639 rather than 655. Left edges do not simply round down: -16 gives -32, and 1
// gives 16.
TEST(CollisionPlanes, ExtentFromRectangle) {
  const struct { int32_t l, t, r, b, left, right, top, bottom; } cases[] = {
      {-1, 0, 10, 10, -16, 639, 0, 479},
      {-16, -5, 10, 10, -32, 639, -5, 479},
      {1, 0, 10, 10, 16, 639, 0, 479},
      {0, 0, 700, 500, 0, 703, 0, 499},
      {-100, 20, 641, 481, -128, 655, 20, 480},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.l << "," << c.t << "," << c.r << "," << c.b);
    TestWindow w(640, 480);
    ASSERT_EQ(CreateCollisionPlanesRect(w.get(), c.l, c.t, c.r, c.b, PLANE_FULL | PLANE_TOP), 1);
    EXPECT_EQ(w->maskLeft, c.left);
    EXPECT_EQ(w->maskRight, c.right);
    EXPECT_EQ(w->maskTop, c.top);
    EXPECT_EQ(w->maskBottom, c.bottom);
    // Both edges are inclusive and the width is a multiple of 16, so the division is exact:
    // columns 0 to 703 take 88 bytes.
    EXPECT_EQ(w->maskLineBytes, (c.right - c.left + 1) / 8);
    EXPECT_EQ(w->maskClip.right, c.right);
  }
}

// An offset of -1 marks a plane that does not exist. With both flags the top plane follows the
// full one, at planeBytes. With PLANE_FULL alone both offsets are 0, so the two planes share
// memory, but PLANE_TOP alone gives no full plane. The table writes -2 for planeBytes because that
// value is only known once the planes exist.
TEST(CollisionPlanes, PlacementByFlags) {
  const struct { int32_t flags, full, top; bool buffer; } cases[] = {
      {PLANE_FULL, 0, 0, true},
      {PLANE_FULL | PLANE_TOP, 0, -2 /* planeBytes */, true},
      {PLANE_TOP, -1, 0, true},
      {0, -1, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    TestWindow w(64, 8);
    // Two planes are created first so that the second call has a buffer and offsets to replace.
    // With flags 0 it must leave no buffer and both offsets at -1.
    ASSERT_EQ(CreateCollisionPlanes(w.get(), 0, 0, PLANE_FULL | PLANE_TOP), 1);  // replaced below
    ASSERT_EQ(CreateCollisionPlanes(w.get(), 0, 0, c.flags), 1);
    EXPECT_EQ(w->maskBuffer != nullptr, c.buffer);
    EXPECT_EQ(w->planeFullOffset, c.full);
    EXPECT_EQ(w->planeTopOffset, c.top == -2 ? w->planeBytes : c.top);
    if (c.buffer) {
      // The comparison covers both planes and the spare bytes at the end: a new buffer is zero
      // throughout.
      EXPECT_EQ(w.Buffer(), std::vector<uint8_t>(w.BufferBytes(), 0));
    }
  }
}

// Each size breaks one limit. A vertical margin of -6 on 10 rows puts the top at 6 and the bottom
// at 3. A width of 600000 needs 600016 / 8 = 75002 bytes per row. At 500000 x 40000 a row takes
// 62502 bytes, which is allowed, but a single plane comes to 2500080000 bytes, more than a signed
// 32-bit size can hold.
TEST(CollisionPlanes, ExtentsThatCannotAddressAPlaneAreRefused) {
  const struct { const char* what; int32_t width, height, mx, my; } cases[] = {
      {"no rows", 0, 0, 0, 0},
      {"negative rows", 100, 10, 0, -6},
      {"row wider than 65535 bytes", 600000, 10, 0, 0},
      {"margins beyond 32 bits", 100, 100, INT_MAX, INT_MAX},
      {"buffer beyond 31 bits", 500000, 40000, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestWindow w(32, 4);
    // Good planes exist before the size is spoiled, so the null buffer and -1 offsets checked
    // below show that a refused call also drops the earlier planes.
    ASSERT_EQ(CreateCollisionPlanes(w.get(), 0, 0, PLANE_FULL), 1);
    w->displayWidth = c.width;
    w->displayHeight = c.height;
    EXPECT_EQ(CreateCollisionPlanes(w.get(), c.mx, c.my, PLANE_FULL | PLANE_TOP), 0);
    EXPECT_EQ(w->maskBuffer, nullptr);
    EXPECT_EQ(w->planeFullOffset, -1);
    EXPECT_EQ(w->planeTopOffset, -1);
    // Without planes every operation is quiet.
    EXPECT_EQ(FillCollisionRect(w.get(), 0, 0, 10, 10, 3), 0);
    TextMask m({"#"});
    StampMask(w.get(), m.get(), 0, 0, 3, 3);
    Rect a, b;
    EXPECT_EQ(ScrollCollisionPlanes(w.get(), -8, 1, &a, &b), 0);
  }
  TestWindow w(64, 8);
  // The bottom is stretched to the display's 8 rows, giving a last row of 7, which is still above
  // top row 10. The extent therefore stays empty.
  EXPECT_EQ(CreateCollisionPlanesRect(w.get(), 0, 10, 10, 5, PLANE_FULL), 0);  // bottom above top
  // Rounding these edges up to a multiple of 16 would reach 2147483648, one more than a 32-bit
  // coordinate can hold.
  EXPECT_EQ(CreateCollisionPlanesRect(w.get(), INT_MAX - 3, 0, INT_MAX, 5, PLANE_FULL), 0);
  EXPECT_EQ(w->maskBuffer, nullptr);
}

// The functions without a result are checked by surviving the call; the others must also return 0,
// the same answer they give when a window has no planes.
TEST(CollisionPlanes, NullWindowIsIgnored) {
  TextMask m({"#"});
  Rect r{1, 2, 3, 4};
  EXPECT_EQ(CreateCollisionPlanes(nullptr, 0, 0, 3), 0);
  EXPECT_EQ(CreateCollisionPlanesRect(nullptr, 0, 0, 1, 1, 3), 0);
  FreeCollisionPlanes(nullptr);
  ClearCollisionPlanes(nullptr, 3);
  EXPECT_EQ(FillCollisionRect(nullptr, 0, 0, 1, 1, 3), 0);
  StampMask(nullptr, m.get(), 0, 0, 3, 3);
  StampMaskTopEdge(nullptr, m.get(), 0, 0);
  EXPECT_EQ(ScrollCollisionPlanes(nullptr, 1, 1, &r, &r), 0);
  SetCollisionClip(nullptr, &r);
  SetCollisionOrigin(nullptr, 1, 1);
}

// Bit 1 of the values argument gives the full plane's fill and bit 2 the top plane's, with a set
// bit written as 0xFF bytes. In the table, a fullByte of -1 means there is no full plane to look
// at.
TEST(CollisionPlanes, ClearWritesEachPlaneToItsValue) {
  const struct { int32_t flags, values; int fullByte, topByte; } cases[] = {
      {PLANE_FULL | PLANE_TOP, 1, 0xFF, 0x00},
      {PLANE_FULL | PLANE_TOP, 2, 0x00, 0xFF},
      {PLANE_FULL | PLANE_TOP, 3, 0xFF, 0xFF},
      {PLANE_TOP, 2, -1, 0xFF},
      {PLANE_FULL, 1, 0xFF, 0xFF},  // one plane: the full plane's value
      {PLANE_FULL, 2, 0x00, 0x00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << " " << c.values);
    TestWindow w(32, 4);
    ASSERT_EQ(CreateCollisionPlanes(w.get(), 0, 0, c.flags), 1);
    // A new buffer is already zero, so without this first fill the cases that expect 0x00 would
    // pass even if the second call wrote nothing.
    ClearCollisionPlanes(w.get(), 0xFF);  // start from something else
    ClearCollisionPlanes(w.get(), c.values);
    const std::vector<uint8_t> buffer = w.Buffer();
    for (int32_t i = 0; i < w->planeBytes; ++i) {
      // The full plane's offset is -1 in the PLANE_TOP case, and indexing with it would read in
      // front of the copied buffer.
      if (c.fullByte >= 0) {
        EXPECT_EQ(buffer[w->planeFullOffset + i], c.fullByte) << i;
      }
      // With PLANE_FULL alone this offset is also 0, so the loop reads the same bytes a second
      // time. That is why the one-plane cases expect equal values in both columns.
      EXPECT_EQ(buffer[w->planeTopOffset + i], c.topByte) << i;
    }
    // The 4 spare bytes are never written.
    EXPECT_EQ(std::vector<uint8_t>(buffer.end() - 4, buffer.end()), std::vector<uint8_t>(4, 0));
  }
}

// A 32 x 4 display with one plane: columns 0..47, rows 0..3.
TEST(CollisionPlanes, FillIsCutToTheExtentAndTheClip) {
  // Rectangles are inclusive at both ends, and the result is 1 only if some pixel was left to
  // write after cutting. A reversed rectangle, such as x 5 to 4, writes nothing and returns 0
  // instead of being swapped. Expected bits are listed as "x,y", row by row.
  const struct {
    const char* what;
    Rect clip;  // extent when right < left
    int32_t x1, y1, x2, y2;
    int32_t result;
    Bits bits;
  } cases[] = {
      {"inside", {0, 0, -1, 0}, 1, 1, 2, 2, 1, {"1,1", "2,1", "1,2", "2,2"}},
      {"single pixel", {0, 0, -1, 0}, 47, 3, 47, 3, 1, {"47,3"}},
      {"past the left and top", {0, 0, -1, 0}, -5, -5, 0, 0, 1, {"0,0"}},
      {"past the right and bottom", {0, 0, -1, 0}, 46, 3, 100, 100, 1, {"46,3", "47,3"}},
      {"outside", {0, 0, -1, 0}, 48, 0, 60, 3, 0, {}},
      {"reversed", {0, 0, -1, 0}, 5, 1, 4, 1, 0, {}},
      {"clip cuts", {3, 1, 4, 1}, 0, 0, 47, 3, 1, {"3,1", "4,1"}},
      {"clip beyond the extent", {-100, 2, 200, 200}, -1000, -1000, 1000, 1000, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestWindow w(32, 4);
    ASSERT_EQ(CreateCollisionPlanes(w.get(), 0, 0, PLANE_FULL), 1);
    // The default {0, 0, -1, 0} has right < left, so those cases keep the clip that creation set.
    if (c.clip.right >= c.clip.left) SetCollisionClip(w.get(), &c.clip);
    EXPECT_EQ(FillCollisionRect(w.get(), c.x1, c.y1, c.x2, c.y2, PLANE_FULL), c.result);
    // This case would need 96 listed pixels, so its table entry is left empty and only the count
    // is compared. The clip reaches past the planes on three sides, but the extent still limits
    // the fill to 48 columns.
    if (std::string(c.what) == "clip beyond the extent") {
      EXPECT_EQ(w.SetBits(PLANE_FULL).size(), 48u * 2);  // rows 2 and 3, every column
    } else {
      EXPECT_EQ(w.SetBits(PLANE_FULL), c.bits);
    }
    // Clearing the same rectangle brings the plane back to empty.
    FillCollisionRect(w.get(), c.x1, c.y1, c.x2, c.y2, 0);
    EXPECT_TRUE(w.SetBits(PLANE_FULL).empty());
  }
}

TEST(CollisionPlanes, FillGoesThroughTheOrigin) {
  TestWindow w(32, 4);
  ASSERT_EQ(CreateCollisionPlanes(w.get(), 0, 0, PLANE_FULL | PLANE_TOP), 1);
  // The origin is added to the caller's coordinates: x 0 to 1 becomes 10 to 11, and y 1 becomes 0.
  SetCollisionOrigin(w.get(), 10, -1);
  EXPECT_EQ(FillCollisionRect(w.get(), 0, 1, 1, 1, PLANE_TOP), 1);
  EXPECT_EQ(w.SetBits(PLANE_TOP), (Bits{"10,0", "11,0"}));
  // A fill writes both planes, each with its own value bit. The full plane's bit is 0 here, so
  // that plane stays empty.
  EXPECT_TRUE(w.SetBits(PLANE_FULL).empty());
}

TEST(CollisionPlanes, StampOrsOrClearsTheMask) {
  TextMask m({"##.#", ".#.."});
  TestWindow w(32, 4);
  ASSERT_EQ(CreateCollisionPlanes(w.get(), 0, 0, PLANE_FULL | PLANE_TOP), 1);
  FillCollisionRect(w.get(), 0, 0, 47, 3, PLANE_TOP);
  // The fifth argument selects the planes and the sixth gives their values. Solid mask pixels are
  // set in the full plane and cleared in the top plane, while empty mask pixels leave both alone.
  // Placing the mask at x 13 makes its four columns cross from column 15 to 16, so a row is spread
  // over more than one byte.
  StampMask(w.get(), m.get(), 13, 1, PLANE_FULL | PLANE_TOP, PLANE_FULL);
  EXPECT_EQ(w.SetBits(PLANE_FULL), (Bits{"13,1", "14,1", "16,1", "14,2"}));
  // The top plane lost exactly the mask's solid pixels.
  EXPECT_EQ(w.SetBits(PLANE_TOP).size(), 48u * 4 - 4);
  // Column 16 is the mask's last solid pixel in that row; column 15 is the hole before it and must
  // keep its bit.
  EXPECT_FALSE(w.Bit(PLANE_TOP, 16, 1));
  EXPECT_TRUE(w.Bit(PLANE_TOP, 15, 1));
  // Plane select: only the top plane is touched.
  StampMask(w.get(), m.get(), 0, 0, PLANE_TOP, PLANE_TOP | PLANE_FULL);
  // The values named both planes, but the selection held only the top one, so the full plane's
  // value bit is ignored.
  EXPECT_EQ(w.SetBits(PLANE_FULL), (Bits{"13,1", "14,1", "16,1", "14,2"}));
}

// A 4-wide mask at every position across the clip's edges; the mask's padding bits are set
// and must never reach the plane.
TEST(CollisionPlanes, StampIsCutAtEveryEdge) {
  // A row of 4 pixels leaves unused bits after it in its storage. The second argument sets them,
  // so a stamp that forgets to mask them off would draw extra columns to the right of the mask.
  TextMask m({"####", "####"}, 0xFF);
  // Clips are given as left, top, right, bottom, all inclusive. At x 17 the mask ends exactly on
  // clip column 20 and nothing is lost; at x 18 one column goes, and starting on row 3 also drops
  // the second mask row. The last case uses the extreme coordinates, where adding the mask's
  // height to y would overflow 32 bits.
  const struct { const char* what; Rect clip; int32_t x, y; Bits bits; } cases[] = {
      {"right end on the clip's right edge", {0, 0, 20, 3}, 17, 0, {"17,0", "18,0", "19,0", "20,0", "17,1", "18,1", "19,1", "20,1"}},
      {"one past the clip's right edge", {0, 0, 20, 3}, 18, 3, {"18,3", "19,3", "20,3"}},
      {"past the clip's left edge", {5, 0, 47, 3}, 3, 0, {"5,0", "6,0", "5,1", "6,1"}},
      {"past the extent's left edge", {0, 0, 47, 3}, -3, 2, {"0,2", "0,3"}},
      {"past the extent's right edge", {0, 0, 47, 3}, 46, 0, {"46,0", "47,0", "46,1", "47,1"}},
      {"above the top", {0, 0, 47, 3}, 8, -1, {"8,0", "9,0", "10,0", "11,0"}},
      {"below the clip's bottom", {0, 0, 47, 2}, 8, 2, {"8,2", "9,2", "10,2", "11,2"}},
      {"outside", {0, 0, 47, 3}, 48, 0, {}},
      {"far outside", {0, 0, 47, 3}, INT_MIN, INT_MAX, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestWindow w(32, 4);
    ASSERT_EQ(CreateCollisionPlanes(w.get(), 0, 0, PLANE_FULL), 1);
    SetCollisionClip(w.get(), &c.clip);
    StampMask(w.get(), m.get(), c.x, c.y, PLANE_FULL, PLANE_FULL);
    EXPECT_EQ(w.SetBits(PLANE_FULL), c.bits);
  }
}

TEST(CollisionPlanes, TopEdgeStampCopiesSixRowsFromEachColumnsFirstSolidPixel) {
  // Column 0: solid rows 0, 1, 5..9 (so rows 0..5 are copied: 0, 1, 5 solid, 2..4 empty).
  // Column 1: first solid at row 3; rows 3..8. Column 2: first solid at row 8, and the mask
  // ends 3 rows later.
  TextMask m({"#..", "#..", "...", ".#.", ".#.", "##.", "##.", "##.", "###", "#..", "..."});
  TestWindow w(32, 16);
  ASSERT_EQ(CreateCollisionPlanes(w.get(), 0, 0, PLANE_FULL | PLANE_TOP), 1);
  // The top plane begins full of ones, so copied empty pixels show up as cleared bits. A stamp
  // that only set bits would leave no trace here.
  FillCollisionRect(w.get(), 0, 0, 47, 15, PLANE_TOP);
  StampMaskTopEdge(w.get(), m.get(), 2, 1);
  for (int32_t y = 0; y < 16; ++y) {
    SCOPED_TRACE(y);
    // The mask is placed at 2, 1, so plane row y holds mask row y - 1 and mask columns 0 to 2 land
    // on plane columns 2 to 4.
    const int32_t row = y - 1;
    const bool col0Written = row >= 0 && row <= 5, col1Written = row >= 3 && row <= 8;
    const bool col2Written = row >= 8 && row <= 10;
    // Within the six copied rows the plane takes the mask's pixel, solid or empty. Column 0 clears
    // mask rows 2 to 4 and sets rows 0, 1 and 5. Outside them the old 1 must remain, even where
    // the mask has further pixels.
    EXPECT_EQ(w.Bit(PLANE_TOP, 2, y), col0Written ? (row <= 1 || row == 5) : true);
    EXPECT_EQ(w.Bit(PLANE_TOP, 3, y), col1Written ? (row >= 3 && row <= 8) : true);
    EXPECT_EQ(w.Bit(PLANE_TOP, 4, y), col2Written ? row == 8 : true);
    // Column 5 lies just past the 3-wide mask and must not be touched.
    EXPECT_TRUE(w.Bit(PLANE_TOP, 5, y));
  }
  EXPECT_TRUE(w.SetBits(PLANE_FULL).empty());
  // Rows above the clip count against the 6: with the clip from row 4, column 0 is written
  // only at rows 4..6 (mask rows 3..5).
  ClearCollisionPlanes(w.get(), PLANE_TOP);
  // The clip starts at plane row 4, which is mask row 3. Column 0's first solid pixel, mask row 0,
  // now lies above it, but the six rows are still counted from there.
  Rect clip{0, 4, 47, 15};
  SetCollisionClip(w.get(), &clip);
  StampMaskTopEdge(w.get(), m.get(), 2, 1);
  std::vector<int32_t> cleared;
  for (int32_t y = 0; y < 16; ++y)
    if (!w.Bit(PLANE_TOP, 2, y)) cleared.push_back(y);
  // Plane rows 4 and 5 receive the empty mask rows 3 and 4. Row 6 is written too, but from solid
  // mask row 5, so its bit stays set and it is not in this list.
  EXPECT_EQ(cleared, (std::vector<int32_t>{4, 5}));
}

TEST(CollisionPlanes, WithOnlyTheFullPlaneTheTopPlaneIsTheSameMemory) {
  TextMask m({"##", "##"});
  TestWindow w(32, 4);
  ASSERT_EQ(CreateCollisionPlanes(w.get(), 0, 0, PLANE_FULL), 1);
  // With one plane both offsets are 0, so the top-edge stamp lands in the full plane's memory.
  StampMaskTopEdge(w.get(), m.get(), 0, 0);
  EXPECT_EQ(w.SetBits(PLANE_FULL), (Bits{"0,0", "1,0", "0,1", "1,1"}));
  // Writing both planes with different values writes the one plane once, as the full one.
  ClearCollisionPlanes(w.get(), 0);
  // The top plane's value is 0 here. Writing the shared memory a second time with that value would
  // wipe out the pixels just set.
  StampMask(w.get(), m.get(), 4, 0, PLANE_FULL | PLANE_TOP, PLANE_FULL);
  EXPECT_EQ(w.SetBits(PLANE_FULL), (Bits{"4,0", "5,0", "4,1", "5,1"}));
  EXPECT_EQ(FillCollisionRect(w.get(), 10, 0, 10, 0, PLANE_FULL), 1);
  EXPECT_TRUE(w.Bit(PLANE_FULL, 10, 0));
  // Selecting the top plane alone writes it with its own value.
  StampMask(w.get(), m.get(), 4, 0, PLANE_TOP, 0);
  // Only the four stamped pixels are cleared; the filled pixel at 10,0 lies outside the mask and
  // remains.
  EXPECT_EQ(w.SetBits(PLANE_FULL), (Bits{"10,0"}));
}

TEST(CollisionPlanes, TopEdgeStampNeedsATopPlane) {
  TextMask m({"#"});
  TestWindow w(32, 4);
  ASSERT_EQ(CreateCollisionPlanesRect(w.get(), 0, 0, 32, 4, PLANE_FULL | PLANE_TOP), 1);
  // Creating with PLANE_FULL alone would make the top plane share the full one, so the state with
  // no top plane has to be set by hand.
  w->planeTopOffset = -1;  // as if only the full plane existed, without sharing
  StampMaskTopEdge(w.get(), m.get(), 0, 0);
  EXPECT_TRUE(w.SetBits(PLANE_FULL).empty());
}

// Masks whose header does not describe the block are ignored by every reader; each one sits
// at the very end of readable memory, so a reader that trusted it would fault.
TEST(CollisionPlanes, HostileMaskHeadersAreRefused) {
  // A sound header here has its rows at byte 44 and rounds each row up to whole 16-bit units: 2
  // bytes for 8 pixels. The last case has the right row length for its width, 268435456 bytes, so
  // it is the total size that must be caught.
  const struct { const char* what; int32_t dataOffset, width, height, lineBytes; } cases[] = {
      {"rows elsewhere", 0, 8, 1, 2},
      {"rows far away", 1 << 20, 8, 1, 2},
      {"more bytes per row than the width needs", 44, 8, 1, 4096},
      {"fewer bytes per row than the width needs", 44, 40, 1, 2},
      {"negative width", 44, -8, 1, 0},
      {"negative height", 44, 8, -1, 2},
      {"negative line bytes", 44, 8, 1, -2},
      {"size beyond 31 bits", 44, INT_MAX, 1 << 20, 268435456},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::GuardedBuffer memory(44 + 4);
    auto* mask = reinterpret_cast<CollisionMask*>(memory.data());
    // Filling the block with ones makes its pixel data solid, so a stamp that was not refused
    // would leave bits in the planes.
    std::memset(memory.data(), 0xFF, 48);
    mask->dataOffset = c.dataOffset;
    mask->width = c.width;
    mask->height = c.height;
    mask->lineBytes = c.lineBytes;
    // SIZE_MAX lifts the limit on the holder's size, so the refusal has to come from the header
    // alone. The stamps below get no size at all and rely on the same kind of check.
    EXPECT_EQ(CheckCollisionMask(mask, SIZE_MAX), 0);
    TestWindow w(32, 4);
    ASSERT_EQ(CreateCollisionPlanes(w.get(), 0, 0, PLANE_FULL | PLANE_TOP), 1);
    StampMask(w.get(), mask, 0, 0, 3, 3);
    StampMaskTopEdge(w.get(), mask, 0, 0);
    EXPECT_EQ(w.Buffer(), std::vector<uint8_t>(w.BufferBytes(), 0));
  }
  // A header that claims more rows than the holder knows it holds.
  TextMask m({"#", "#"});
  EXPECT_EQ(CheckCollisionMask(m.get(), m.size()), 1);
  // One pixel per row still takes 2 bytes, so a third row would need 2 bytes more than the block
  // has. The size of 43 tried next is one byte short of where the rows begin.
  m.get()->height = 3;
  EXPECT_EQ(CheckCollisionMask(m.get(), m.size()), 0);
  EXPECT_EQ(CheckCollisionMask(m.get(), 43), 0);
  EXPECT_EQ(CheckCollisionMask(nullptr, SIZE_MAX), 0);
  // An empty mask is sound and writes nothing.
  TextMask empty({});
  EXPECT_EQ(CheckCollisionMask(empty.get(), empty.size()), 1);
}

// Plane rows as strings of bytes, for following whole-byte moves.
std::vector<uint8_t> PlaneBytes(const TestWindow& w, int32_t offset) {
  // The offset must belong to an existing plane, not be -1. The copy stops at planeBytes and so
  // leaves out the spare bytes at the end of the buffer.
  return std::vector<uint8_t>(w.w.maskBuffer + offset, w.w.maskBuffer + offset + w.w.planeBytes);
}

void FillPattern(TestWindow& w, int32_t offset, uint8_t seed) {
  // Steps of 7, cut to a byte, repeat only after 256 bytes. Neighbouring bytes differ, and so do
  // bytes one 82-byte row apart (by 574 - 512 = 62), so a move that is off by a byte or a row
  // shows up.
  for (int32_t i = 0; i < w->planeBytes; ++i) w->maskBuffer[offset + i] = static_cast<uint8_t>(seed + i * 7);
}

// The expected plane after moving by k bytes and dy rows: moved bytes at their new places,
// the others as they were.
std::vector<uint8_t> Moved(const std::vector<uint8_t>& before, int32_t lineBytes, int32_t rows, int32_t k, int32_t dy) {
  std::vector<uint8_t> after = before;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t b = 0; b < lineBytes; ++b) {
      // Positive k moves the contents left and positive dy moves them down. With k 1 and dy 2, the
      // first byte of row 2 comes from the second byte of row 0. Reading from the untouched copy
      // means overlapping moves need no special order.
      const int32_t fromR = r - dy, fromB = b + k;
      if (fromR >= 0 && fromR < rows && fromB >= 0 && fromB < lineBytes)
        after[r * lineBytes + b] = before[fromR * lineBytes + fromB];
    }
  return after;
}

TEST(CollisionPlanes, ScrollMovesWholeBytesAndKeepsTheRemainderInTheOrigin) {
  // The new offset is origin - dx, divided by 8 rounding down: k is the number of bytes moved left
  // and the remainder, 0 to 7, stays in the origin. Origin 3 with dx -6 gives 9, so k 1 and
  // remainder 1; dx 1 gives -1, so k -1 and remainder 7. For INT_MIN the difference is 2147483648,
  // which does not fit in 32 bits. The returned strips cover the stale bytes and may be wider: k 1
  // leaves only columns 648 to 655 stale, but the strip starts at 640.
  const struct {
    int32_t origin, dx, dy;
    int32_t result, originAfter, k;
    Rect columns, rows;  // 640 x 8 display, margin 0: extent 0..655 x 0..7
  } cases[] = {
      {0, -3, 0, 0, 3, 0, {}, {}},
      {0, -8, 0, 1, 0, 1, {640, 0, 655, 7}, {0, 0, 655, 7}},
      {3, -6, 0, 1, 1, 1, {640, 0, 655, 7}, {0, 0, 655, 7}},
      {0, 8, 0, 1, 0, -1, {0, 0, 31, 7}, {0, 0, 655, 7}},
      {0, 1, 0, 1, 7, -1, {0, 0, 31, 7}, {0, 0, 655, 7}},
      {0, -16, 2, 1, 0, 2, {632, 0, 655, 7}, {0, 0, 655, 1}},
      {0, 0, -3, 1, 0, 0, {0, 0, 15, 7}, {0, 4, 655, 7}},
      {0, -800, 0, 1, 0, 100, {0, 0, 655, 7}, {0, 0, 655, 7}},     // more than a row: all stale
      {0, 0, 9, 1, 0, 0, {0, 0, 15, 7}, {0, 0, 655, 7}},
      {0, INT_MIN, 0, 1, 0, 268435456, {0, 0, 655, 7}, {0, 0, 655, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "origin " << c.origin << " by " << c.dx << "," << c.dy);
    // Both layouts are tried because the shared plane must be moved once. Moving it for each
    // offset in turn would shift it twice and fail the comparison below.
    for (int32_t flags : {PLANE_FULL | PLANE_TOP, PLANE_FULL}) {
      SCOPED_TRACE(flags);
      TestWindow w(640, 8);
      ASSERT_EQ(CreateCollisionPlanes(w.get(), 0, 0, flags), 1);
      w->maskOriginX = c.origin;
      FillPattern(w, w->planeFullOffset, 1);
      // When the offsets are equal, a second pattern would only overwrite the first.
      if (w->planeTopOffset != w->planeFullOffset) FillPattern(w, w->planeTopOffset, 100);
      const std::vector<uint8_t> full = PlaneBytes(w, w->planeFullOffset);
      const std::vector<uint8_t> top = PlaneBytes(w, w->planeTopOffset);
      Rect columns{-1, -1, -1, -1}, rows{-1, -1, -1, -1};
      EXPECT_EQ(ScrollCollisionPlanes(w.get(), c.dx, c.dy, &columns, &rows), c.result);
      EXPECT_EQ(w->maskOriginX, c.originAfter);
      // A result of 0 means the bytes stayed put and only the origin took up the shift, so the
      // expected plane is the unchanged one.
      const int32_t k = c.result ? c.k : 0, dy = c.result ? c.dy : 0;
      EXPECT_EQ(PlaneBytes(w, w->planeFullOffset), Moved(full, 82, 8, k, dy));
      EXPECT_EQ(PlaneBytes(w, w->planeTopOffset), Moved(top, 82, 8, k, dy));
      if (c.result) {
        EXPECT_EQ(std::vector<int32_t>({columns.left, columns.top, columns.right, columns.bottom}),
                  std::vector<int32_t>({c.columns.left, c.columns.top, c.columns.right, c.columns.bottom}));
        EXPECT_EQ(std::vector<int32_t>({rows.left, rows.top, rows.right, rows.bottom}),
                  std::vector<int32_t>({c.rows.left, c.rows.top, c.rows.right, c.rows.bottom}));
      }
    }
  }
}

TEST(CollisionPlanes, ScrollWithoutStripsOnlySetsTheOrigins) {
  TestWindow w(32, 4);
  ASSERT_EQ(CreateCollisionPlanes(w.get(), 0, 0, PLANE_FULL), 1);
  FillPattern(w, 0, 9);
  const std::vector<uint8_t> before = w.Buffer();
  // With no strip to report into, the caller could not learn which parts went stale. The call
  // therefore moves nothing, returns 0 and keeps the whole shift in the origins, even though -20
  // is more than a byte's worth of pixels.
  EXPECT_EQ(ScrollCollisionPlanes(w.get(), -20, 3, nullptr, nullptr), 0);
  EXPECT_EQ(w->maskOriginX, -20);
  EXPECT_EQ(w->maskOriginY, 3);
  EXPECT_EQ(w.Buffer(), before);
  // One strip is enough to scroll.
  Rect columns;
  EXPECT_EQ(ScrollCollisionPlanes(w.get(), 4, 0, &columns, nullptr), 1);
  EXPECT_EQ(w->maskOriginX, 0);  // -20 - 4 = -24: three bytes to the right, remainder 0
  // The last 4 bytes of the saved buffer are spare and not part of the plane, which has 4 rows of
  // 6 bytes.
  EXPECT_EQ(PlaneBytes(w, 0), Moved(std::vector<uint8_t>(before.begin(), before.end() - 4), 6, 4, -3, 0));
}

TEST(CollisionPlanes, ClipAndOriginNeedABufferAndNullResetsTheClip) {
  TestWindow w(32, 4);
  const Rect clip{1, 1, 2, 2};
  // No planes exist yet, so both setters must do nothing; the zeros checked below show that the
  // values were not stored for later.
  SetCollisionClip(w.get(), &clip);
  SetCollisionOrigin(w.get(), 4, 5);
  EXPECT_EQ(w->maskClip.right, 0);
  EXPECT_EQ(w->maskOriginX, 0);
  ASSERT_EQ(CreateCollisionPlanes(w.get(), 0, 0, PLANE_FULL), 1);
  SetCollisionClip(w.get(), &clip);
  SetCollisionOrigin(w.get(), 4, 5);
  EXPECT_EQ(w->maskClip.left, 1);
  EXPECT_EQ(w->maskClip.bottom, 2);
  EXPECT_EQ(w->maskOriginX, 4);
  EXPECT_EQ(w->maskOriginY, 5);
  // A null clip brings back the whole extent, 0 to 47 by 0 to 3, not an unlimited one.
  SetCollisionClip(w.get(), nullptr);
  EXPECT_EQ(std::vector<int32_t>({w->maskClip.left, w->maskClip.top, w->maskClip.right, w->maskClip.bottom}),
            std::vector<int32_t>({0, 0, 47, 3}));
  FreeCollisionPlanes(w.get());
  EXPECT_EQ(w->maskBuffer, nullptr);
  EXPECT_EQ(w->planeFullOffset, -1);
  EXPECT_EQ(w->planeTopOffset, -1);
}

// A window record whose plane fields were overwritten is not written through.
TEST(CollisionPlanes, InconsistentPlaneFieldsAreNotWrittenThrough) {
  TextMask m({"#"});
  // Each plane really takes 4 rows of 6 bytes. The cases claim 104 rows, 200 bytes per row, a top
  // plane starting 3 bytes into the full one, and a full plane far past the end.
  const struct { const char* what; void (*spoil)(WindowContext*); } cases[] = {
      {"more rows than the buffer", [](WindowContext* w) { w->maskBottom += 100; }},
      {"wider rows than the buffer", [](WindowContext* w) { w->maskLineBytes = 200; }},
      {"offset inside the buffer", [](WindowContext* w) { w->planeTopOffset = 3; }},
      {"offset past the buffer", [](WindowContext* w) { w->planeFullOffset = 1 << 20; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestWindow w(32, 4);
    ASSERT_EQ(CreateCollisionPlanes(w.get(), 0, 0, PLANE_FULL | PLANE_TOP), 1);
    // The size is read while the fields are still sound, because the final comparison must cover
    // the real buffer and not what the spoiled fields suggest.
    const size_t bytes = w.BufferBytes();
    c.spoil(w.get());
    Rect a, b;
    EXPECT_EQ(FillCollisionRect(w.get(), -100, -100, 1000, 1000, 3), 0);
    StampMask(w.get(), m.get(), 0, 0, 3, 3);
    StampMaskTopEdge(w.get(), m.get(), 0, 0);
    ClearCollisionPlanes(w.get(), 3);
    EXPECT_EQ(ScrollCollisionPlanes(w.get(), -8, 1, &a, &b), 0);
    // Some cases leave one plane's own offset correct, yet nothing may be written there either:
    // one bad field makes the operations refuse the whole window.
    EXPECT_EQ(std::vector<uint8_t>(w->maskBuffer, w->maskBuffer + bytes), std::vector<uint8_t>(bytes, 0));
  }
}

}  // namespace
}  // namespace korvo
