// Building collision masks: the block layout, what counts as solid at each depth and in
// alpha planes and run-encoded images, the top-edge kind, and refusals.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "korvos/display/app_context.h"
#include "korvos/display/collision.h"
#include "korvos/files/bank_records.h"
#include "korvos/surfaces/memory.h"
#include "korvos/surfaces/startup.h"
#include "support/prototypes.h"

namespace korvo {
namespace {

using test::Proto;

// Writes a native pixel value through the surface's row layout.
void Put(cGfxSurface& s, int32_t x, int32_t y, uint32_t native) {
  cSurfaceImplementation* d = cGfxSurface::GetImplementation(&s);
  uint8_t* p = d->PixelAddress(x, y);
  // The low byte goes first, and only as many bytes as the depth has: 0x332211 at 24 bits is
  // stored as 11 22 33.
  for (int32_t i = 0; i < d->bytesPerPixel; ++i) p[i] = static_cast<uint8_t>(native >> (8 * i));
}

std::vector<uint8_t> Build(cGfxSurface& s, int32_t flags) {
  // A null mask asks for the size only; the second call fills the block and must report the same
  // size. The 0xEE filling makes bytes that were never written stand out in exact comparisons.
  const int32_t size = s.CreateMask(nullptr, flags);
  std::vector<uint8_t> block(static_cast<size_t>(size), 0xEE);
  EXPECT_EQ(s.CreateMask(reinterpret_cast<CollisionMask*>(block.data()), flags), size);
  return block;
}

const CollisionMask& Header(const std::vector<uint8_t>& block) {
  // The reference points into the block, so it is valid only as long as the vector is neither
  // destroyed nor resized.
  return *reinterpret_cast<const CollisionMask*>(block.data());
}

bool MaskBit(const std::vector<uint8_t>& block, int32_t x, int32_t y) {
  const CollisionMask& m = Header(block);
  // The leftmost pixel is the lowest bit of its byte: x = 18 is bit 2 of byte 2.
  return (m.Rows()[y * m.lineBytes + (x >> 3)] >> (x & 7)) & 1;
}

TEST(CollisionMask, SizesAndLineBytes) {
  // A line holds one bit per pixel, rounded up to 2 bytes: 17 pixels need 3 bytes and get 4. The
  // size adds the 44-byte header, and the expected storage sizes round the rows up to 8 bytes: 33
  // x 5 has 6 * 5 = 30 bytes of rows, giving 74, or 44 + 32 = 76 stored. An empty image still has
  // a header, so a size of 0 means refusal.
  const struct { int32_t width, height, lineBytes, size, storage; } cases[] = {
      {1, 1, 2, 46, 52},
      {17, 1, 4, 48, 52},
      {3, 2, 2, 48, 52},
      {16, 3, 2, 50, 52},
      {33, 5, 6, 74, 76},
      {0, 5, 0, 44, 44},
      {5, 0, 2, 44, 44},
      {INT_MAX, 1, 268435456, 268435500, 268435500},
      {INT_MAX, 8, 268435456, 0, 0},  // does not fit in 31 bits
      {-1, 1, 0, 0, 0},
      {4, -1, 2, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    EXPECT_EQ(MaskLineBytes(c.width), c.lineBytes);
    EXPECT_EQ(CollisionMaskBytes(c.width, c.height), c.size);
    EXPECT_EQ(CollisionMaskStorageBytes(c.width, c.height), c.storage);
  }
  cGfxSurface s;
  ASSERT_NE(s.Create(3, 2, Proto(32)), nullptr);
  // Both kinds need 44 + 2 * 2 bytes, so one buffer size serves either flag.
  EXPECT_EQ(s.CreateMask(nullptr, 0), 48);
  EXPECT_EQ(s.CreateMask(nullptr, MASK_TOP_EDGE), 48);
}

// Solid pixels (0,0) (7,0) (8,0) (18,0) / (1,1) (15,1) (16,1) / (2,2) of a 19 x 3 image, at
// every depth: the bytes of the whole block are fixed.
TEST(CollisionMask, BlockIsByteExactAtEveryDepth) {
  const int32_t solid[][2] = {{0, 0}, {7, 0}, {8, 0}, {18, 0}, {1, 1}, {15, 1}, {16, 1}, {2, 2}};
  // In row 0, pixels 0 and 7 give 0x81, pixel 8 gives 0x01 and pixel 18 gives 0x04. The fourth
  // byte is padding, since 19 bits fill 3 bytes and lines have an even length.
  const uint8_t rows[3][4] = {{0x81, 0x01, 0x04, 0x00}, {0x02, 0x80, 0x01, 0x00}, {0x04, 0x00, 0x00, 0x00}};
  for (int32_t depth : {8, 15, 16, 24, 32}) {
    SCOPED_TRACE(depth);
    cGfxSurface s;
    ASSERT_NE(s.Create(19, 3, Proto(depth)), nullptr);
    s.SetTransparent(static_cast<int32_t>(MakeRGB(0x40, 0x80, 0xC0)));
    // The native key differs from depth to depth, so it is read back from the surface instead of
    // being written into the test.
    const uint32_t key = s.GetTransparentNative();
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 19; ++x) Put(s, x, y, key);
    // Flipping the lowest bit gives the smallest possible difference from the key, which must
    // already count as solid.
    for (const auto& p : solid) Put(s, p[0], p[1], key ^ 1);
    const std::vector<uint8_t> block = Build(s, 0);
    ASSERT_EQ(block.size(), 44u + 3 * 4);
    // The header is eleven 32-bit values: data offset, width, height and line bytes, then zeros,
    // among them the hot spot.
    const int32_t header[11] = {44, 19, 3, 4, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(block.data(), header, 44), 0);
    EXPECT_EQ(std::memcmp(block.data() + 44, rows, 12), 0);
  }
}

// What the comparison takes in: every bit of a 15-, 16- or 32-bit pixel, only the three
// colour bytes at 24 bits, the index at 8 bits.
TEST(CollisionMask, SolidMeansDifferentInEveryStoredBit) {
  // The colours have red in the low byte, while the native values have it on top: 0x112233 becomes
  // 0x332211. Likewise a red of 0xF8 becomes 0xF800 at 16 bits and 0x7C00 at 15.
  const struct {
    int32_t depth;
    RGBColour transparent;
    uint32_t pixel;  // native value
    bool solid;
  } cases[] = {
      {32, 0x112233, 0x00332211, false},
      {32, 0x112233, 0xFF332211, true},   // same colour bytes, different top byte
      {32, 0x112233, 0x00332210, true},
      {24, 0x112233, 0x332211, false},     // memory 11 22 33 = blue, green, red
      {24, 0x112233, 0x332212, true},
      {24, 0x112233, 0x342211, true},
      {16, 0x0000F8, 0xF800, false},
      {16, 0x0000F8, 0xF801, true},
      {15, 0x0000F8, 0x7C00, false},
      {15, 0x0000F8, 0xFC00, true},        // the unused top bit counts too
      {32, 0, 0, false},
      {32, 0, 0x01000000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.depth << " " << std::hex << c.pixel);
    cGfxSurface s;
    ASSERT_NE(s.Create(3, 1, Proto(c.depth)), nullptr);
    s.SetTransparent(static_cast<int32_t>(c.transparent));
    const uint32_t key = s.GetTransparentNative();
    // The tested pixel sits between two key pixels, so a result that leaks into a neighbouring bit
    // is noticed.
    Put(s, 0, 0, key);
    Put(s, 1, 0, c.pixel);
    Put(s, 2, 0, key);
    const std::vector<uint8_t> block = Build(s, 0);
    EXPECT_EQ(MaskBit(block, 1, 0), c.solid);
    EXPECT_FALSE(MaskBit(block, 0, 0));
    EXPECT_FALSE(MaskBit(block, 2, 0));
  }
  // 8 bits: the surface's transparent index, whatever colours the indices stand for.
  cGfxSurface s;
  ASSERT_NE(s.Create(3, 1, Proto(8)), nullptr);
  // The index is set directly, so no colour lookup in the palette can influence the outcome.
  cGfxSurface::GetImplementation(&s)->transparentNative = 7;
  Put(s, 0, 0, 7);
  Put(s, 1, 0, 0);
  Put(s, 2, 0, 8);
  const std::vector<uint8_t> block = Build(s, 0);
  EXPECT_FALSE(MaskBit(block, 0, 0));
  EXPECT_TRUE(MaskBit(block, 1, 0));
  EXPECT_TRUE(MaskBit(block, 2, 0));
}

TEST(CollisionMask, AlphaPlaneDecidesWhereThereIsOne) {
  // Colour and alpha are made to disagree on purpose, so that a mask built from the colour key
  // would fail.
  cGfxSurface s;
  ASSERT_NE(s.Create(5, 2, Proto(32)), nullptr);
  s.SetTransparent(0);
  s.CreateAlpha();
  ASSERT_TRUE(s.HasAlpha());
  uint8_t* alpha = s.GetAlphaBits();
  const int32_t pitch = s.GetAlphaPitch();
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 5; ++x) {
      Put(s, x, y, (x + y) % 2 ? 0x00FFFFFF : 0);  // the colour key would say every other pixel
      alpha[y * pitch + x] = 0;
    }
  // An alpha of 1 is enough: anything other than 0 counts as solid.
  alpha[0 * pitch + 0] = 1;    // transparent colour, but visible by alpha
  alpha[1 * pitch + 4] = 255;
  const std::vector<uint8_t> block = Build(s, 0);
  // By colour, pixels such as (1, 0) would be solid too; by alpha only the two set above are.
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 5; ++x)
      EXPECT_EQ(MaskBit(block, x, y), (x == 0 && y == 0) || (x == 4 && y == 1)) << x << "," << y;
}

TEST(CollisionMask, TopEdgeKeepsTheFirstSixSolidPixelsOfEachColumn) {
  // Column 0: solid rows 0, 1, 5-9. Column 1: solid everywhere. Column 2: never solid.
  // Column 3: solid rows 4-11, with more solid pixels after a gap.
  cGfxSurface s;
  ASSERT_NE(s.Create(4, 14, Proto(16)), nullptr);
  s.SetTransparent(0);
  // The shapes cover a gap before the sixth solid pixel, a full column, an empty one and a late
  // start.
  auto solidAt = [](int32_t x, int32_t y) {
    switch (x) {
      case 0: return y <= 1 || (y >= 5 && y <= 9);
      case 1: return true;
      case 2: return false;
      default: return (y >= 4 && y <= 11) || y == 13;
    }
  };
  for (int32_t y = 0; y < 14; ++y)
    for (int32_t x = 0; x < 4; ++x) Put(s, x, y, solidAt(x, y) ? 0x1234 : 0);
  const std::vector<uint8_t> full = Build(s, 0);
  const std::vector<uint8_t> top = Build(s, MASK_TOP_EDGE);
  auto rowsOf = [](const std::vector<uint8_t>& block, int32_t x) {
    std::vector<int32_t> rows;
    for (int32_t y = 0; y < 14; ++y)
      if (MaskBit(block, x, y)) rows.push_back(y);
    return rows;
  };
  EXPECT_EQ(rowsOf(full, 0), (std::vector<int32_t>{0, 1, 5, 6, 7, 8, 9}));
  // The limit counts solid pixels, not rows. The gap at rows 2 to 4 is passed over, and row 9, the
  // seventh solid one, is dropped.
  EXPECT_EQ(rowsOf(top, 0), (std::vector<int32_t>{0, 1, 5, 6, 7, 8}));
  EXPECT_EQ(rowsOf(top, 1), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(rowsOf(top, 2), std::vector<int32_t>{});
  // Six pixels are reached at row 9, so rows 10, 11 and 13 are left out.
  EXPECT_EQ(rowsOf(top, 3), (std::vector<int32_t>{4, 5, 6, 7, 8, 9}));
}

// A run-encoded bank image shown through an image surface view, in a 32-bit application.
class RunImage {
 public:
  // With alpha, a zero alpha plane follows the block.
  RunImage(int32_t width, int32_t height, const std::vector<uint8_t>& block, bool alpha = false) {
    // The mode must be set before the view is made, because the view's constructor takes its depth
    // from the application.
    app_.displayMode = DF_32BIT;
    const size_t alphaBytes = alpha ? static_cast<size_t>(AlphaRowBytes(width) * height) : 0;
    bytes_.assign(sizeof(ImageEntry) + block.size() + alphaBytes, 0);
    auto* e = reinterpret_cast<ImageEntry*>(bytes_.data());
    e->entry.headerSize = sizeof(ImageEntry);
    // The alpha bytes are part of the data size, as the view locates the plane by counting back
    // from the end of the data.
    e->entry.dataSize = static_cast<uint32_t>(block.size() + alphaBytes);
    e->image.width = width;
    e->image.height = height;
    e->image.displayFormat = DF_32BIT;
    e->image.flags = IMAGE_RUNS | (alpha ? IMAGE_HAS_ALPHA : 0);
    std::memcpy(e->Data(), block.data(), block.size());
    // The view points into bytes_, which therefore must not be resized afterwards.
    view_ = new cImageSurface(&app_, e);
  }
  // The view is destroyed in the destructor body, while the application record and the bytes it
  // refers to still exist.
  ~RunImage() { view_->Destroy(1); }
  cSurfaceImplementation* view() { return view_; }

 private:
  AppContext app_{};
  std::vector<uint8_t> bytes_;
  cImageSurface* view_;
};

// The offset need not be a multiple of 4, so the value is copied bytewise.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// A block with the given counts per row (pixel area left empty: masks do not read it).
std::vector<uint8_t> RunBlock(const std::vector<std::vector<uint8_t>>& counts) {
  const size_t h = counts.size();
  size_t countBytes = 0;
  for (const auto& row : counts) countBytes += row.size();
  // The layout is a size word, two offsets per row, then the counts. For {1, 2} and {0, 3} that
  // makes 4 + 16 + 4 = 24 bytes.
  std::vector<uint8_t> b(4 + 8 * h + countBytes, 0);
  PutU32(b, 0, static_cast<uint32_t>(b.size()));
  // Offsets are measured from the end of the size word. In the 24-byte example the rows' counts
  // lie at 16 and 18, and both pixel offsets are 20, the end of the block.
  size_t at = 8 * h;
  for (size_t y = 0; y < h; ++y) {
    PutU32(b, 4 + 8 * y, static_cast<uint32_t>(at));
    PutU32(b, 8 + 8 * y, static_cast<uint32_t>(8 * h + countBytes));
    std::memcpy(b.data() + 4 + at, counts[y].data(), counts[y].size());
    at += counts[y].size();
  }
  return b;
}

TEST(CollisionMask, RunEncodedImagesGiveTheirCopyRuns) {
  // The runs decide even where an alpha plane (here all 0) comes with the image.
  for (bool alpha : {false, true}) {
    SCOPED_TRACE(alpha);
    // Counts alternate between skipped and copied pixels: skip 1, copy 1, skip 1, copy 0. Only
    // pixel 1 is solid, hence the 0x02 below.
    RunImage image(3, 1, RunBlock({{1, 1, 1, 0}}), alpha);
    ASSERT_TRUE(image.view()->IsEncoded());
    ASSERT_EQ(image.view()->HasAlphaPlane(), alpha);
    std::vector<uint8_t> block(46, 0xEE);
    ASSERT_EQ(image.view()->CreateMask(reinterpret_cast<CollisionMask*>(block.data()), 0), 46);
    EXPECT_EQ(block[44], 0x02);
    EXPECT_EQ(block[45], 0x00);
  }
  // 300 transparent then 2 visible (255, 0, 45, 2); a full row split at 255; a run past the
  // width is cut at the width.
  std::vector<std::vector<uint8_t>> counts = {{255, 0, 45, 2}, {0, 255, 0, 47}, {250, 60}};
  RunImage runs(302, 3, RunBlock(counts));
  const int32_t size = runs.view()->CreateMask(nullptr, 0);
  // 302 pixels need 38 bytes per line, which is already an even number.
  ASSERT_EQ(size, 44 + 3 * 38);
  std::vector<uint8_t> block(static_cast<size_t>(size), 0xEE);
  ASSERT_EQ(runs.view()->CreateMask(reinterpret_cast<CollisionMask*>(block.data()), 0), size);
  // The loop runs to 304, two bits past the width, so the padding bits are checked to be clear. In
  // the last row the run would end at 310 and must stop at 302.
  for (int32_t x = 0; x < 38 * 8; ++x) {
    EXPECT_EQ(MaskBit(block, x, 0), x == 300 || x == 301) << x;
    EXPECT_EQ(MaskBit(block, x, 1), x < 302) << x;
    EXPECT_EQ(MaskBit(block, x, 2), x >= 250 && x < 302) << x;
  }
}

TEST(CollisionMask, MalformedRunBlocksAreRefusedAndTheMaskLeftAlone) {
  const std::vector<uint8_t> good = RunBlock({{1, 2}, {0, 3}});
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
  };
  std::vector<Case> cases;
  {
    Case c{"row offset past the block", good};
    // Position 12 is 4 + 8 * 1, the count offset of the second row.
    PutU32(c.block, 12, 0x7FFFFFF0);
    cases.push_back(c);
  }
  {
    // The second row's pair covers only 1 of its 3 pixels, so a reader has to look for another
    // pair where the block has already ended.
    Case c{"pairs run past the block", RunBlock({{1, 2}, {0, 1}})};
    cases.push_back(c);
  }
  {
    Case c{"size word smaller than the row table", good};
    // Two rows need 4 + 16 = 20 bytes for the size word and the table. A size of 12 still passes
    // the view's own check, so the refusal has to come from the mask builder.
    PutU32(c.block, 0, 12);
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunImage image(3, 2, c.block);
    std::vector<uint8_t> block(48, 0xEE);
    EXPECT_EQ(image.view()->CreateMask(reinterpret_cast<CollisionMask*>(block.data()), 0), 0);
    // The 0xEE bytes must survive in full, header included, so the block has to be validated
    // before anything is written.
    EXPECT_EQ(block, std::vector<uint8_t>(48, 0xEE));
  }
}

// A backend whose pixels cannot be reached.
class UnlockableSurface final : public cSurfaceImplementation {
 public:
  UnlockableSurface() {
    width = 9;
    height = 2;
    SetDepth(32);
  }
  int32_t Lock() override {
    // Counting the calls lets the test tell a size query from an attempt to reach the pixels.
    ++locks;
    return 0;
  }
  int locks = 0;
};

TEST(CollisionMask, SizeWithoutTouchingTheSurfaceAndFailureWhenItCannotBeLocked) {
  UnlockableSurface s;
  // The size follows from the dimensions alone: 9 pixels take 2 bytes per line, and there are 2
  // lines. No lock is needed for that.
  EXPECT_EQ(s.CreateMask(nullptr, 0), 44 + 2 * 2);
  EXPECT_EQ(s.locks, 0);
  std::vector<uint8_t> block(48, 0xEE);
  EXPECT_EQ(s.CreateMask(reinterpret_cast<CollisionMask*>(block.data()), 0), 0);
  EXPECT_EQ(s.locks, 1);
  EXPECT_EQ(block, std::vector<uint8_t>(48, 0xEE));
  // The hot spot must not be written either when the mask itself could not be built.
  EXPECT_EQ(CreateSurfaceMask(&s, reinterpret_cast<CollisionMask*>(block.data()), 0, 3, 4), 0);
  EXPECT_EQ(block, std::vector<uint8_t>(48, 0xEE));

  cGfxSurface empty;
  // A surface that was never created reports 0, not the 44 bytes of an empty mask.
  EXPECT_EQ(empty.CreateMask(nullptr, 0), 0);
  EXPECT_EQ(CreateSurfaceMask(nullptr, nullptr, 0, 0, 0), 0);
}

TEST(CollisionMask, SurfaceMaskCarriesTheHotSpot) {
  cGfxSurface s;
  ASSERT_NE(s.Create(2, 2, Proto(24)), nullptr);
  s.SetTransparent(0);
  // Only the diagonal is solid, so each row has a different single bit.
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 2; ++x) Put(s, x, y, x == y ? 0x010203 : 0);
  std::vector<uint8_t> block(48, 0xEE);
  auto* mask = reinterpret_cast<CollisionMask*>(block.data());
  // A hot spot may lie outside the image; the negative one is kept, and the block still passes the
  // check below.
  ASSERT_EQ(CreateSurfaceMask(cGfxSurface::GetImplementation(&s), mask, 0, -3, 7), 48);
  EXPECT_EQ(mask->hotSpotX, -3);
  EXPECT_EQ(mask->hotSpotY, 7);
  EXPECT_EQ(CheckCollisionMask(mask, block.size()), 1);
  EXPECT_EQ(block[44], 0x01);
  // Lines are 2 bytes long, so the second row starts at 46, and its pixel 1 is 0x02.
  EXPECT_EQ(block[46], 0x02);
}

}  // namespace
}  // namespace korvo
