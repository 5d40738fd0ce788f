/*
 * Tests backends that show pixels held in somebody else's memory: packed bitmaps through
 * cDIBSurface and bank entries through cImageSurface. The helpers build such blocks as byte
 * vectors, and the views point into them, so a vector must outlive its view and keep its size. A
 * constructor reports bad input by leaving depth or width at 0 rather than by failing, so even a
 * rejected view has to be deleted. Entries that hold run-encoded pixels can be read and copied,
 * but calls that would write or scan them as plain rows are refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "korvos/display/app_context.h"
#include "korvos/files/bank_records.h"
#include "korvos/surfaces/memory.h"
#include "korvos/surfaces/startup.h"

namespace korvo {
namespace {

// A packed bitmap: header, optional masks or colour table, pixel rows.
std::vector<uint8_t> Bitmap(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                            std::vector<uint32_t> masks = {}) {
  // A negative height marks rows stored top to bottom, so the size must be computed from its
  // absolute value.
  const int32_t rows = height < 0 ? -height : height;
  // Up to 8 bits a full colour table of four-byte entries follows the header, 4 << 8 = 1024 bytes
  // at 8 bits. Deeper formats have only the masks there.
  const size_t table = bits <= 8 ? 4u << bits : 4 * masks.size();
  std::vector<uint8_t> b(40 + table + size_t(DibRowBytes(width, bits)) * rows);
  BitmapInfoHeader h{};
  h.size = 40;
  h.width = width;
  h.height = height;
  h.planes = 1;
  h.bitCount = bits;
  h.compression = compression;
  std::memcpy(b.data(), &h, 40);
  if (!masks.empty()) std::memcpy(b.data() + 40, masks.data(), 4 * masks.size());
  return b;
}

cSurfaceImplementation* View(std::vector<uint8_t>& b, int32_t withPalette = 1) {
  // The view keeps pointers into b instead of taking the vector over. The null second argument
  // passes no separate pixel address, so the rows are expected right behind the table or masks.
  return new cDIBSurface(reinterpret_cast<BitmapInfoHeader*>(b.data()), nullptr, withPalette);
}

TEST(DibView, AcceptedFormatsAndRowOrder) {
  // A depth of 0 means refused. The same bit count can give different results: 16 bits is taken as
  // 15 without masks, as 16 with a six-bit green mask, and not at all when the blue mask overlaps
  // green. At 32 bits only the order with red in the high byte is accepted.
  const struct {
    uint16_t bits;
    uint32_t compression;
    std::vector<uint32_t> masks;
    int32_t depth;
  } cases[] = {
      {16, 3, {0xF800, 0x07E0, 0x001F}, 16}, {16, 3, {0x7C00, 0x03E0, 0x001F}, 15},
      {16, 3, {0xF800, 0x07E0, 0x003F}, 0},  {16, 0, {}, 15},
      {32, 3, {0xFF0000, 0xFF00, 0xFF}, 32}, {32, 3, {0xFF, 0xFF00, 0xFF0000}, 0},
      {24, 0, {}, 24},                       {8, 0, {}, 8},
      {24, 1, {}, 0},                        {4, 0, {}, 0},
  };
  for (const auto& c : cases) {
    auto b = Bitmap(5, 3, c.bits, c.compression, c.masks);
    cSurfaceImplementation* v = View(b);
    EXPECT_EQ(v->depth, c.depth) << c.bits << "/" << c.compression;
    if (c.depth != 0) {
      EXPECT_EQ(v->stride, DibRowBytes(5, c.bits));
      EXPECT_EQ(v->pitch, -v->stride);  // bottom-up
      // Bottom-up storage puts the top row last. At 24 bits the stride is 16, so with three rows
      // the first one starts 32 bytes into the buffer and the pitch of -16 leads back.
      EXPECT_EQ(v->firstRow, v->buffer + 2 * v->stride);
      EXPECT_EQ(v->buffer, b.data() + 40 + (c.bits == 8 ? 1024 : 4 * c.masks.size()));
    }
    v->Delete();
  }
  // A negative height turns the order round: the view reports 3 rows, and the pitch is positive
  // from the start of the buffer.
  auto b = Bitmap(5, -3, 24, 0);
  cSurfaceImplementation* v = View(b);
  EXPECT_EQ(v->height, 3);
  EXPECT_GT(v->pitch, 0);
  EXPECT_EQ(v->firstRow, v->buffer);
  EXPECT_EQ(v->CreateSimilar(2, 2), nullptr);
  EXPECT_EQ(v->SetFormat(32), 0);
  v->Delete();
}

TEST(DibView, PaletteFromTheColourTable) {
  auto b = Bitmap(2, 1, 8, 0);
  uint8_t* table = b.data() + 40;
  // Entry 3 begins 12 bytes into the table. Its bytes run blue, green, red, the reverse of
  // MakeRGB's arguments.
  table[4 * 3 + 0] = 10;  // blue
  table[4 * 3 + 1] = 20;
  table[4 * 3 + 2] = 30;  // red
  cSurfaceImplementation* v = View(b);
  ASSERT_NE(v->palette, nullptr);
  EXPECT_EQ(v->IndexToColour(3), MakeRGB(30, 20, 10));
  v->Delete();
  cSurfaceImplementation* bare = View(b, 0);
  EXPECT_EQ(bare->palette, nullptr);
  EXPECT_EQ(bare->depth, 8);
  bare->Delete();
}

TEST(DibView, AlphaPlaneOnlyWhenSomePixelIsNotOpaque) {
  auto b = Bitmap(2, 2, 32, 0);
  uint8_t* px = b.data() + 40;
  // The fourth byte of a pixel is its alpha. While all of them are 255 a plane would add nothing,
  // so the view leaves it out.
  for (int i = 0; i < 4; ++i) px[4 * i + 3] = 255;
  cSurfaceImplementation* v = View(b);
  EXPECT_EQ(v->alphaFirstRow, nullptr);
  v->Delete();
  px[4 * 1 + 3] = 254;  // bottom row (stored first), second pixel
  v = View(b);
  ASSERT_NE(v->alphaFirstRow, nullptr);
  // Stored pixel 1 is in the first stored row, which is the bottom one, so it appears at (1, 1).
  // AlphaAddress therefore has to follow the same row order as the pixels.
  EXPECT_EQ(*v->AlphaAddress(1, 1), 254);
  EXPECT_EQ(*v->AlphaAddress(0, 1), 255);
  EXPECT_EQ(*v->AlphaAddress(1, 0), 255);
  v->Delete();
}

struct Image {
  std::vector<uint8_t> bytes;
  ImageEntry* entry() { return reinterpret_cast<ImageEntry*>(bytes.data()); }
};

Image MakeImage(int32_t w, int32_t h, int32_t depth, int32_t flags, uint32_t dataSize) {
  Image img;
  // The block is zero-filled, header included, so fields not set below read as 0. dataSize is the
  // amount the entry claims and also the amount it really has, which lets a test make an entry one
  // byte too short.
  img.bytes.assign(56 + dataSize, 0);
  ImageEntry* e = img.entry();
  e->entry.headerSize = 56;
  e->entry.dataSize = dataSize;
  e->image.width = w;
  e->image.height = h;
  e->image.displayFormat = DisplayFormatOfDepth(depth);
  e->image.flags = flags;
  return img;
}

TEST(ImageView, StridesFollowTheBankLayout) {
  // Bank rows do not use the four-byte padding of bitmaps. Five pixels take 6 bytes at 8 bits, not
  // 8, and 18 at 24 bits, not 16.
  const struct { int32_t depth; int32_t stride; } cases[] = {{8, 6}, {15, 10}, {16, 10}, {24, 18}, {32, 20}};
  for (const auto& c : cases) {
    AppContext app{};
    app.displayMode = static_cast<uint16_t>(DisplayFormatOfDepth(c.depth));
    app.palette = PaletteGetDefault();
    // Two pixel rows are followed by two alpha rows. The alpha rows are padded separately, from 5
    // bytes to 8, whatever the pixel depth.
    Image img = MakeImage(5, 2, c.depth, IMAGE_HAS_ALPHA, uint32_t(c.stride * 2 + 8 * 2));
    auto* v = new cImageSurface(&app, img.entry());
    EXPECT_EQ(v->depth, c.depth);
    EXPECT_EQ(v->stride, c.stride) << c.depth;
    EXPECT_EQ(v->firstRow, img.entry()->Data());
    ASSERT_NE(v->alphaFirstRow, nullptr);
    EXPECT_EQ(v->alphaFirstRow, img.entry()->Data() + c.stride * 2);
    EXPECT_EQ(v->alphaPitch, 8);
    // No flag is set, so the view does not claim to own the alpha plane that lies inside the
    // entry.
    EXPECT_EQ(v->flags, 0);
    EXPECT_EQ(v->IsEncoded(), 0);
    v->Delete();
    PaletteRelease(app.palette);
  }
}

TEST(ImageView, EntriesSmallerThanTheirHeaderClaimGiveEmptyViews) {
  AppContext app{};
  app.displayMode = DF_32BIT;
  // Sixteen pixels of four bytes need 64 bytes and the entry has 63. The view must come out empty,
  // because its last row would reach past the block.
  Image shortPixels = MakeImage(4, 4, 32, 0, 4 * 4 * 4 - 1);
  auto* v = new cImageSurface(&app, shortPixels.entry());
  EXPECT_EQ(v->width, 0);
  EXPECT_EQ(v->firstRow, nullptr);
  v->Delete();
  // The pixels fit, but with 16 alpha bytes 80 are needed and only 79 are present.
  Image shortAlpha = MakeImage(4, 4, 32, IMAGE_HAS_ALPHA, 4 * 4 * 4 + 15);
  v = new cImageSurface(&app, shortAlpha.entry());
  EXPECT_EQ(v->width, 0);
  v->Delete();
  // A run block claiming more bytes than the entry holds.
  Image runs = MakeImage(4, 4, 32, IMAGE_RUNS, 64);
  // The first four bytes of a run block state its size. That number is data, so it is checked
  // against the 64 bytes of the entry before the runs are used.
  const uint32_t claimed = 65;
  std::memcpy(runs.entry()->Data(), &claimed, 4);
  v = new cImageSurface(&app, runs.entry());
  EXPECT_EQ(v->width, 0);
  v->Delete();
}

TEST(ImageView, SimilarSurfaceHoldsPlainPixelsAndViewDepthReinterprets) {
  AppContext app{};
  app.displayMode = DF_16BIT;
  Image img = MakeImage(3, 2, 16, 0, 12);
  uint16_t* px = reinterpret_cast<uint16_t*>(img.entry()->Data());
  px[0] = 0xF800;
  auto* v = new cImageSurface(&app, img.entry());
  cSurfaceImplementation* similar = v->CreateSimilar(7, 3);
  ASSERT_NE(similar, nullptr);
  // The new surface has memory of its own and uses bitmap padding: 7 pixels at 16 bits take 14
  // bytes and get 16.
  EXPECT_EQ(similar->stride, DibRowBytes(7, 16));
  EXPECT_EQ(similar->depth, 16);
  EXPECT_EQ(similar->IsEncoded(), 0);
  similar->Delete();
  RGBColour c = 0;
  ASSERT_EQ(v->GetPixel(0, 0, &c), 1);
  EXPECT_EQ(c, 0x000000F8u);
  // The stored bytes are not converted. The view merely starts to treat them as one-byte indices,
  // which is why it now needs a palette.
  v->SetViewDepth(8, PaletteGetDefault());
  EXPECT_EQ(v->bytesPerPixel, 1);
  ASSERT_NE(v->palette, nullptr);
  PaletteRelease(v->palette);  // the reference PaletteGetDefault gave; the view holds its own
  v->Delete();
}

}  // namespace
}  // namespace korvo

namespace korvo {
namespace {

// Operations that would treat a run block as pixel rows refuse encoded views and leave the
// block as it was.
TEST(ImageView, EncodedViewsRefuseRawPixelAccess) {
  AppContext app{};
  app.displayMode = DF_32BIT;
  const int32_t w = 8, h = 4;
  std::vector<uint32_t> raw(w * h, 0);
  for (int i = 0; i < w * h; i += 3) raw[i] = 0x00112233;
  const PixelKernelTable* kt = GetKernelTable(DC_32);
  RunSizes sizes{};
  // Measuring comes first because the entry is allocated with the returned size. The sizes are
  // then copied to the front of the block before EncodeRuns is called, which gets no other
  // argument carrying them.
  const uint32_t size = kt->MeasureRuns(&sizes, reinterpret_cast<uint8_t*>(raw.data()), w, h, w * 4, 0);
  ASSERT_GT(size, 4u);
  Image img = MakeImage(w, h, 32, IMAGE_RUNS, size);
  std::memcpy(img.entry()->Data(), &sizes, sizeof sizes);
  kt->EncodeRuns(img.entry()->Data(), reinterpret_cast<uint8_t*>(raw.data()), w, h, w * 4, 0);
  const std::vector<uint8_t> before = img.bytes;

  cGfxSurface s;
  // The surface owns the view and the view points into img. Since img is declared first it is
  // destroyed last, after the surface has released the view.
  cGfxSurface::SetImplementation(&s, new cImageSurface(&app, img.entry()));
  cSurfaceImplementation* v = cGfxSurface::GetImplementation(&s);
  ASSERT_EQ(v->IsEncoded(), 1);
  ASSERT_EQ(s.GetWidth(), w);
  EXPECT_EQ(s.FillRaw(0, 0, w, h, 0xFF), 0);
  EXPECT_EQ(s.FillAll(0x00FFFFFF), 0);
  EXPECT_EQ(s.ReplaceColour(1, 0x00112233), 0);
  EXPECT_EQ(s.MoveRect(0, 0, 1, 1, 2, 2), 0);
  EXPECT_EQ(s.FlipHorizontalAll(), 0);
  EXPECT_EQ(s.FlipVerticalAll(), 0);
  // Here 0 means only that the scan was refused; it does not say that some pixel is visible.
  EXPECT_EQ(s.IsFullyTransparent(), 0);
  Rect r{};
  EXPECT_EQ(s.GetContentBounds(&r), 0);
  s.SetPixelRaw(0, 0, 0xFF);
  s.SetPixel(0, 0, 0x00FFFFFF);
  s.SetPixelFast(1, 0, 0x00FFFFFF);
  EXPECT_EQ(img.bytes, before);
  // Reads decode the runs.
  EXPECT_EQ(s.GetPixelFast(0, 0), 0x00332211u);  // native 0x00112233 read as RGB
  EXPECT_EQ(s.GetPixelFast(1, 0), 0u);
  // A plain copy decodes it.
  cGfxSurface copy;
  // The copy is a plain surface. Pixel 3 is set and pixel 4 is not, matching the pattern of every
  // third pixel in raw.
  ASSERT_EQ(copy.CreateExactCopy(&s), 1);
  EXPECT_EQ(cGfxSurface::GetImplementation(&copy)->IsEncoded(), 0);
  EXPECT_EQ(copy.GetPixelFast(3, 0), 0x00332211u);
  EXPECT_EQ(copy.GetPixelFast(4, 0), 0u);
}

}  // namespace
}  // namespace korvo
