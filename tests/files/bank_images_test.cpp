// Images in the bank: conversion into the application's format, the stored layouts, run
// encoding, sharing, packed and run-block sources, 16-colour sources, hostile sources, image
// records, bitmaps and the image views.
#include <gtest/gtest.h>

#include "bank_fixture.h"
#include "korvos/pixel/conversions.h"
#include "korvos/pixel/kernels.h"
#include "korvos/surfaces/packed_rows.h"
#include "support/prng.h"

namespace korvo::test {
namespace {

// The formats an application can have in these tests. The 16-colour formats occur as sources and
// have a test of their own.
constexpr int32_t kFormats[] = {DF_8BIT, DF_15BIT, DF_16BIT, DF_24BIT, DF_32BIT};

// Builds pixels in the bank's row layout for one format, with stretches of clear and visible
// pixels so that run encoding has something to work on. The same generator state gives the same
// image.
std::vector<uint8_t> RandomSprite(Prng& rng, int32_t format, int32_t w, int32_t h, uint32_t transparentPercent) {
  const int32_t bits = DisplayFormatBits(format);
  const int64_t row = ImageRowBytes(w, bits);
  const int32_t bpp = BytesPerPixelOf(bits);
  // Zeroed first, so the padding at the row ends has known bytes when whole images are compared.
  std::vector<uint8_t> pixels(static_cast<size_t>(row * h), 0);
  for (int32_t y = 0; y < h; ++y) {
    bool clear = rng.Chance(50);
    for (int32_t x = 0; x < w; ++x) {
      // The state changes hands at about one pixel in seven at most, otherwise the pixel continues
      // the stretch before it. The 50 above decides how a row starts, transparentPercent the later
      // draws.
      if (rng.Chance(15)) clear = rng.Chance(transparentPercent);
      for (int32_t b = 0; b < bpp; ++b) {
        // Clear pixels are all zero bytes. Setting the lowest bit keeps each byte of a visible
        // pixel above zero, so it cannot pass for a clear one.
        uint8_t v = clear ? 0 : static_cast<uint8_t>(rng.Next32() | 1);
        // A 15-bit pixel leaves its top bit unused, and a 32-bit pixel its fourth byte. Both are
        // kept at zero so that pixels compare equal after a trip through another format.
        if (bits == 15 && b == 1) v &= 0x7F;
        if (bits == 32 && b == 3) v = 0;
        pixels[static_cast<size_t>(row * y + x * bpp + b)] = v;
      }
    }
  }
  return pixels;
}

// Adds an image with both points at (0, 0). With no format in the flags the data is taken to be in
// the application's own format.
int32_t Add(TestApp& app, int32_t w, int32_t h, uint32_t flags, const std::vector<uint8_t>& data,
            RGBColour transparent = 0, const LogPalette* palette = nullptr) {
  return AddImage(app.get(), w, h, 0, 0, 0, 0, transparent, flags, data.data(), data.size(), palette);
}

TEST(BankImages, SameFormatIsStoredByteForByteInTheBankLayout) {
  Prng rng(5);
  for (int32_t format : kFormats) {
    SCOPED_TRACE(::testing::Message() << "format " << format);
    TestApp app(format);
    const std::vector<uint8_t> pixels = RandomSprite(rng, format, 3, 2, 30);
    const int32_t id = Add(app, 3, 2, 0, pixels);
    ASSERT_NE(id, 0);
    EXPECT_EQ(app.Data(id), pixels);
    EXPECT_EQ(app.Image(id)->image.displayFormat, format);
    // Without a destination ExportImage returns the number of bytes needed, which sizes the buffer
    // for the second call.
    std::vector<uint8_t> exported(ExportImage(app.get(), id, 0, nullptr));
    EXPECT_EQ(ExportImage(app.get(), id, 0, exported.data()), pixels.size());
    EXPECT_EQ(exported, pixels);
  }
  // A 24-bit image of width 3 keeps rows of 12 bytes; 8 bits of width 5 rows of 6.
  EXPECT_EQ(ImageRowBytes(3, 24), 12);
  // The 8-bit and 24-bit rows are rounded up to an even number of pixels: 4 x 3 = 12 bytes, and 6
  // bytes for width 5.
  EXPECT_EQ(GetImageDataSize(3, 2, DF_24BIT), 24);
  EXPECT_EQ(GetImageDataSize(5, 1, DF_8BIT), 6);
  // The 32-bit rows need no rounding, 2 x 20 = 40 bytes. The alpha plane behind them rounds its
  // rows to a multiple of four: 2 x 8 = 16.
  EXPECT_EQ(GetImageDataSize(5, 2, DF_32BIT | AI_ALPHA), 40 + 16);
  // 16-colour data is accepted as a source but is not a stored format, so it has no data size.
  EXPECT_EQ(GetImageDataSize(5, 2, DF_4BIT), 0);
}

TEST(BankImages, OtherFormatsAreConvertedOnce) {
  // One visible pixel of a known colour in every source format, read back from each
  // application format as the colour that format keeps of it.
  const RGBColour colour = MakeRGB(0xC8, 0x64, 0x30);
  for (int32_t from : kFormats) {
    for (int32_t to : kFormats) {
      // An 8-bit source depends on a palette and is tested separately; equal formats involve no
      // conversion.
      if (from == DF_8BIT || from == to) continue;
      SCOPED_TRACE(::testing::Message() << "format " << from << " into " << to);
      TestApp app(to);
      cGfxSurface* proto = nullptr;
      GetPrototype(&proto, DisplayFormatBits(from), ST_MEMORY, DK_NONE);
      cGfxSurface one;
      ASSERT_NE(one.Create(1, 1, proto), nullptr);
      one.SetPixel(0, 0, colour);
      RGBColour expected = 0;
      // The source format may already have rounded the colour, so the later comparison starts from
      // what it really holds and not from the colour asked for.
      one.GetPixel(0, 0, &expected);  // what the source format holds of the colour
      std::vector<uint8_t> data(static_cast<size_t>(ImageRowBytes(1, DisplayFormatBits(from))), 0);
      // Takes the bytes of the single pixel from the surface. The rest of the row is padding and
      // stays zero.
      std::memcpy(data.data(), one.LockBits(), static_cast<size_t>(BytesPerPixelOf(DisplayFormatBits(from))));
      one.UnlockBits();
      const int32_t id = Add(app, 1, 1, static_cast<uint32_t>(from), data);
      ASSERT_NE(id, 0);
      cGfxSurface view;
      ASSERT_EQ(GetImageSurface(app.get(), id, &view, 0), 1);
      RGBColour got = 0;
      ASSERT_EQ(view.GetPixel(0, 0, &got), 1);
      // The bits each target keeps per channel: five for all in 15 bits, six for green in 16 bits,
      // and all eight otherwise. Going from 24 to 15 bits, for example, green 0x64 comes back as
      // 0x60.
      const RGBColour keep = to == DF_15BIT ? 0xF8F8F8 : to == DF_16BIT ? 0xF8FCF8 : 0xFFFFFF;
      if (to == DF_8BIT) {
        // An 8-bit target can show just its palette colours, so the expected result is the
        // palette's own match for the source colour.
        EXPECT_EQ(got, view.IndexToColour(view.PaletteIndexOf(expected)));
      } else {
        EXPECT_EQ(got, expected & keep);
      }
    }
  }
}

TEST(BankImages, EightBitSourcesUseTheGivenPalette) {
  LogPalette lp{};
  lp.version = kPaletteVersion;
  lp.count = 256;
  for (int i = 0; i < 256; ++i) lp.entries[i] = PaletteEntry{static_cast<uint8_t>(i), 0, 0, 0};
  // Replaces the plain red ramp at the index used by the pixel, so that three different channel
  // values show their order in the result.
  lp.entries[3] = PaletteEntry{0x20, 0x40, 0x80, 0};
  const std::vector<uint8_t> pixels = {3, 0};  // width 1 rounded up to even
  {
    TestApp app(DF_24BIT);
    const int32_t id = Add(app, 1, 1, DF_8BIT, pixels, 0, &lp);
    // The pixel is stored as blue, green, red. The three zeros after it are the pixel that pads
    // the row to an even width.
    EXPECT_EQ(app.Data(id), (std::vector<uint8_t>{0x80, 0x40, 0x20, 0, 0, 0}));
  }
  {
    // Into an 8-bit application the pixel is remapped to the application palette's colour.
    TestApp app(DF_8BIT);
    const int32_t id = Add(app, 1, 1, DF_8BIT, pixels, 0, &lp);
    EXPECT_EQ(app.Data(id)[0], ColourToIndex(app->palette, MakeRGB(0x20, 0x40, 0x80)));
  }
}

TEST(BankImages, TransparentColoursBecomeRepresentable) {
  const struct {
    int32_t format;
    RGBColour stored;
  } cases[] = {{DF_16BIT, 0x103450}, {DF_15BIT, 0x103050}, {DF_24BIT, 0x123456}, {DF_32BIT, 0x123456}};
  for (const auto& c : cases) {
    TestApp app(c.format);
    // An image may be added without data, which is enough here because just its header is read.
    // The colour is cut to the format's precision: in 16 bits 0x12, 0x34, 0x56 become 0x10, 0x34,
    // 0x50, and in 15 bits the middle value drops to 0x30.
    const int32_t id = AddImage(app.get(), 1, 1, 0, 0, 0, 0, 0x123456, 0, nullptr, 0, nullptr);
    EXPECT_EQ(app.Image(id)->image.transparentColour, c.stored) << c.format;
  }
  TestApp app(DF_8BIT);
  const int32_t id = AddImage(app.get(), 1, 1, 0, 0, 0, 0, 0x123456, 0, nullptr, 0, nullptr);
  // In 8 bits the colour is replaced by that of the palette entry it maps to, so that comparing it
  // with a pixel's colour can succeed.
  const PaletteEntry& e = app->palette->entries[ColourToIndex(app->palette, 0x123456)];
  EXPECT_EQ(app.Image(id)->image.transparentColour, MakeRGB(e.red, e.green, e.blue));
}

TEST(BankImages, RunEncodedImagesShowAndExportAsTheRawOnes) {
  Prng rng(77);
  for (int32_t format : kFormats) {
    SCOPED_TRACE(::testing::Message() << "format " << format);
    TestApp app(format);
    const int32_t w = 37, h = 5;
    // At 60 percent the rows have long clear stretches, which lets the encoded form come out
    // smaller than the raw one, as checked below.
    const std::vector<uint8_t> pixels = RandomSprite(rng, format, w, h, 60);
    const int32_t raw = Add(app, w, h, 0, pixels);
    const int32_t runs = Add(app, w, h, AI_RUNS, pixels);
    ASSERT_NE(runs, 0);
    EXPECT_EQ(app.Image(runs)->image.flags, IMAGE_RUNS);
    EXPECT_LT(app.Image(runs)->entry.dataSize, pixels.size());

    cGfxSurface view, plain;
    // The last argument chooses the kind of view: 0 gives a surface that reads the runs as stored,
    // 1 a decoded surface with ordinary pixels. Both must show the same raw values at each
    // position.
    ASSERT_EQ(GetImageSurface(app.get(), runs, &view, 0), 1);
    EXPECT_EQ(cGfxSurface::GetImplementation(&view)->IsEncoded(), 1);
    ASSERT_EQ(GetImageSurface(app.get(), runs, &plain, 1), 1);
    EXPECT_EQ(cGfxSurface::GetImplementation(&plain)->IsEncoded(), 0);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint32_t a = 0, b = 0;
        view.GetPixelRaw(x, y, &a);
        plain.GetPixelRaw(x, y, &b);
        ASSERT_EQ(a, b) << x << ", " << y;
      }
    // Drawing into an encoded view never touches the block.
    const std::vector<uint8_t> block = app.Data(runs);
    view.FillAll(0x808080);
    view.SetPixel(1, 1, 0x404040);
    EXPECT_EQ(app.Data(runs), block);
    // Both views are released before the image is exported, whichever kind they are.
    ReleaseImageSurface(&view);
    ReleaseImageSurface(&plain);

    for (int32_t packing : {0, 1, 2, 4}) {
      const size_t n = ExportImage(app.get(), raw, packing, nullptr);
      std::vector<uint8_t> a(n), b(n);
      ASSERT_EQ(ExportImage(app.get(), raw, packing, a.data()), n);
      // The size query must agree with the raw image too, because a caller allocates from it
      // before asking for the bytes.
      ASSERT_EQ(ExportImage(app.get(), runs, packing, nullptr), n) << "packing " << packing;
      ExportImage(app.get(), runs, packing, b.data());
      EXPECT_EQ(a, b) << "packing " << packing;
    }
  }
}

TEST(BankImages, RunsAreNotKeptWithAnAlphaPlane) {
  TestApp app(DF_32BIT);
  // One row of four 32-bit pixels takes 16 bytes and its alpha plane 4, so data[16] is the alpha
  // value of the first pixel.
  std::vector<uint8_t> data(4 * 4 + 4, 0);
  data[16] = 200;
  const int32_t id = Add(app, 4, 1, AI_RUNS | AI_ALPHA, data);
  ASSERT_NE(id, 0);
  // The add succeeds, but the request for runs is dropped: the alpha flag is the one flag set, and
  // the data stays byte for byte what was passed in.
  EXPECT_EQ(app.Image(id)->image.flags, IMAGE_HAS_ALPHA);
  EXPECT_EQ(app.Data(id), data);
  // With an alpha plane the export is unpacked whatever the packing.
  EXPECT_EQ(ExportImage(app.get(), id, 2, nullptr), data.size());
}

TEST(BankImages, SharingReturnsTheEqualImage) {
  Prng rng(3);
  TestApp app(DF_16BIT);
  const std::vector<uint8_t> a = RandomSprite(rng, DF_16BIT, 8, 8, 20), b = RandomSprite(rng, DF_16BIT, 8, 8, 20);
  const int32_t first = Add(app, 8, 8, AI_SHARE, a);
  EXPECT_EQ(Add(app, 8, 8, AI_SHARE, a), first);
  EXPECT_EQ(app.Image(first)->entry.references, 2u);
  // Same size and format but other pixels, so sharing must not join them.
  EXPECT_NE(Add(app, 8, 8, AI_SHARE, b), first);
  EXPECT_NE(Add(app, 8, 8, 0, a), first) << "without AI_SHARE an equal image is stored again";
  // One of the two references remains, so the call returns 1 and the data can still be read.
  EXPECT_EQ(DeleteImage(app.get(), first), 1);
  EXPECT_EQ(app.Data(first), a);
  // The checksum covers the image header and the data.
  ImageEntry* e = app.Image(first);
  // The header and data lie one after the other in memory, so one call covers both. Changing a
  // header field therefore changes the checksum as well.
  EXPECT_EQ(e->entry.checksum, Checksum16(&e->image, sizeof(ImageHeader) + e->entry.dataSize));
}

// Shared adds find their twin through the content index; the index follows deletions and
// never matches an entry whose bytes changed after it was stored.
TEST(BankImages, SharingFollowsDeletionsAndChangedEntries) {
  Prng rng(8);
  TestApp app(DF_32BIT);
  const std::vector<uint8_t> a = RandomSprite(rng, DF_32BIT, 6, 5, 30), b = RandomSprite(rng, DF_32BIT, 6, 5, 30);
  const int32_t first = Add(app, 6, 5, 0, a);  // stored without sharing, still found later
  ASSERT_NE(first, 0);
  EXPECT_EQ(Add(app, 6, 5, AI_SHARE, a), first);
  // Appends an opaque alpha plane to the same pixels. Width 6 is rounded up to 8 for the plane, so
  // five rows take 40 bytes.
  EXPECT_EQ(Add(app, 6, 5, AI_SHARE | AI_ALPHA, [&] {
              std::vector<uint8_t> withAlpha = a;
              withAlpha.resize(a.size() + 8 * 5, 255);
              return withAlpha;
            }()),
            first + 1);  // an alpha plane makes another image
  EXPECT_EQ(app.Image(first)->entry.references, 2u);
  // Different points make a different image.
  const int32_t pointed = AddImage(app.get(), 6, 5, 1, 0, 0, 0, 0, AI_SHARE, a.data(), a.size(), nullptr);
  // The hot spot is part of the image header, so equal pixels with another hot spot are not
  // shared.
  EXPECT_NE(pointed, first);

  // Gone entries are not found; the next shared add stores the image again.
  EXPECT_EQ(DeleteImage(app.get(), first), 1);  // references left
  // This drops the last reference and removes the entry, so looking up its id gives null from here
  // on.
  EXPECT_EQ(DeleteImage(app.get(), first), 0);
  EXPECT_EQ(app.Image(first), nullptr);
  const int32_t again = Add(app, 6, 5, AI_SHARE, a);
  // No particular id is expected, just a valid one. The count of 1 below shows that a new entry
  // was made and the removed one was not revived.
  ASSERT_NE(again, 0);
  EXPECT_EQ(app.Data(again), a);
  EXPECT_EQ(app.Image(again)->entry.references, 1u);

  // An entry whose pixels were changed in place no longer matches the old bytes.
  app.Image(again)->Data()[0] ^= 0xFF;
  // The checksum kept for the changed entry still describes the old bytes, so a match has to be
  // confirmed against the data itself. A new entry is stored instead.
  const int32_t fresh = Add(app, 6, 5, AI_SHARE, a);
  EXPECT_NE(fresh, again);
  EXPECT_EQ(app.Data(fresh), a);
  EXPECT_NE(Add(app, 6, 5, AI_SHARE, b), fresh);
}

TEST(BankImages, PackedAndRunBlockSources) {
  Prng rng(41);
  for (int32_t format : kFormats) {
    SCOPED_TRACE(::testing::Message() << "format " << format);
    TestApp app(format);
    const int32_t w = 19, h = 4, bits = DisplayFormatBits(format);
    const std::vector<uint8_t> pixels = RandomSprite(rng, format, w, h, 50);
    const int32_t raw = Add(app, w, h, 0, pixels);
    // The packing unit follows the pixel size for 24 and 8 bits. The other formats, 32 bits
    // included, are packed in units of two bytes.
    const uint32_t element = bits == 24 ? PACK_3BYTE : bits == 8 ? PACK_1BYTE : PACK_2BYTE;
    std::vector<uint8_t> packed(PackedSize(pixels.data(), pixels.size(), static_cast<int32_t>(element)));
    PackRows(packed.data(), pixels.data(), pixels.size(), static_cast<int32_t>(element));
    // The packing kind goes into the flags above the low byte, which holds the source format; 0
    // there stands for the application's format.
    const int32_t fromPacked = Add(app, w, h, element << 8, packed);
    EXPECT_EQ(app.Data(fromPacked), pixels);

    const int32_t encoded = Add(app, w, h, AI_RUNS, pixels);
    const std::vector<uint8_t> block = app.Data(encoded);
    // With both flags the block is checked and kept as it is. With AI_RUNBLOCK alone, as in the
    // next add, it is decoded and stored as raw pixels.
    const int32_t sameBlock = Add(app, w, h, AI_RUNBLOCK | AI_RUNS, block);
    EXPECT_EQ(app.Data(sameBlock), block);
    EXPECT_EQ(app.Image(sameBlock)->image.flags, IMAGE_RUNS);
    const int32_t decoded = Add(app, w, h, AI_RUNBLOCK, block);
    EXPECT_EQ(app.Data(decoded), pixels) << "a block stored raw";
    EXPECT_EQ(app.Data(raw), pixels);

    // A block whose pixel area is packed: the bytes before it as they are.
    const uint32_t pixelStart = 4 + static_cast<uint32_t>(block[8] | block[9] << 8 | block[10] << 16 | block[11] << 24);
    // Just the pixel area from pixelStart on is packed. What comes before it is copied unchanged,
    // because the reader needs it to find and unpack the rest.
    std::vector<uint8_t> packedBlock(block.begin(), block.begin() + pixelStart);
    std::vector<uint8_t> area(PackedSize(block.data() + pixelStart, block.size() - pixelStart, PACK_1BYTE));
    PackRows(area.data(), block.data() + pixelStart, block.size() - pixelStart, PACK_1BYTE);
    packedBlock.insert(packedBlock.end(), area.begin(), area.end());
    // After unpacking, the stored bytes must equal the original block, so the unpacked route and
    // the packed route end in the same entry.
    const int32_t fromPackedBlock = Add(app, w, h, AI_RUNBLOCK | AI_RUNS | (PACK_1BYTE << 8), packedBlock);
    EXPECT_EQ(app.Data(fromPackedBlock), block);
  }
}

TEST(BankImages, SixteenColourSources) {
  // 4 x 1: values 0, 3, 9, 15; the mask hides the second pixel. Packed: two per byte, high
  // nibble first, rows of ((4 + 3) & ~3) / 2 = 2 bytes; the mask block has the same layout.
  const std::vector<uint8_t> packed = {0x03, 0x9F, 0x08, 0x00};
  // Planar: rows of 8 bytes, four planes of 2 bytes, most significant bit first; mask rows of
  // one plane row.
  std::vector<uint8_t> planar(8 + 2, 0);
  // The same four values as in the packed source. Bit p of a value goes into plane p, at the bit
  // for x counted from the left, so both sources describe one image.
  const uint8_t values[4] = {0, 3, 9, 15};
  for (int x = 0; x < 4; ++x)
    for (int p = 0; p < 4; ++p)
      if (values[x] >> p & 1) planar[2 * p] |= static_cast<uint8_t>(0x80 >> x);
  // Bit 0x40 is the second pixel from the left, the one hidden in the packed mask too.
  planar[8] = 0x40;
  for (const auto& [format, data] : {std::pair{DF_4BIT, packed}, std::pair{DF_4BIT_B, planar}}) {
    SCOPED_TRACE(::testing::Message() << "format " << format);
    TestApp app(DF_8BIT);
    // Index 0 means transparent in the stored image, so a visible 0 has to become another dark
    // index. An unusual value such as 17 shows that the application's setting is used.
    app->darkestIndex = 17;
    const int32_t id = Add(app, 4, 1, static_cast<uint32_t>(format) | AI_MASK, data);
    ASSERT_NE(id, 0);
    // The visible 0 becomes 17 and the masked pixel 0. The values 9 and 15 move to the top end of
    // the palette, 249 and 255, while without a mask the 3 keeps its index.
    EXPECT_EQ(app.Data(id), (std::vector<uint8_t>{17, 0, 9 + 0xF0, 15 + 0xF0}));
    const int32_t unmasked = Add(app, 4, 1, static_cast<uint32_t>(format), data);
    EXPECT_EQ(app.Data(unmasked), (std::vector<uint8_t>{17, 3, 9 + 0xF0, 15 + 0xF0}));
  }
}

TEST(BankImages, BadSourcesFailAndChangeNothing) {
  TestApp app(DF_16BIT);
  Prng rng(8);
  const std::vector<uint8_t> good = RandomSprite(rng, DF_16BIT, 4, 2, 40);
  ASSERT_NE(Add(app, 4, 2, AI_RUNS, good), 0);
  // The one image added so far has id 1. Its stored block is a valid source, which the cases below
  // then spoil in different ways.
  const std::vector<uint8_t> block = app.Data(1);
  std::vector<uint8_t> damagedBlock = block;
  damagedBlock[16 + 1] = 200;  // a row's runs no longer add up to the width
  const std::vector<uint8_t> truncatedPacked = {0x7F, 0x11};
  // Each case breaks one thing: the number of bytes, the packing, the block's contents or its
  // size, the format, or a dimension. The height 0x10000 is above zero as an int32 but becomes 0
  // in the 16 bits kept.
  const struct {
    const char* what;
    int32_t w, h;
    uint32_t flags;
    std::vector<uint8_t> data;
  } cases[] = {
      {"too few bytes", 4, 2, 0, std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"alpha plane missing", 4, 2, AI_ALPHA, good},
      {"packed data ends early", 4, 2, PACK_2BYTE << 8, truncatedPacked},
      {"damaged run block", 4, 2, AI_RUNBLOCK | AI_RUNS, damagedBlock},
      {"run block of another size", 5, 2, AI_RUNBLOCK | AI_RUNS, block},
      {"run block cut short", 4, 2, AI_RUNBLOCK, std::vector<uint8_t>(block.begin(), block.end() - 1)},
      {"1-bit source", 4, 2, DF_1BIT, good},
      {"16-colour run block", 4, 2, DF_4BIT | AI_RUNBLOCK, good},
      {"width 0", 0, 2, 0, good},
      {"height 0 in the low 16 bits", 4, 0x10000, 0, good},
  };
  // Taken after the valid image was added, so a refused call shows up whether it adds an entry or
  // alters the stored one.
  const auto before = app.Snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AddImage(app.get(), c.w, c.h, 0, 0, 0, 0, 0, c.flags, c.data.data(), c.data.size(), nullptr), 0);
    EXPECT_EQ(app.Snapshot(), before);
  }
  EXPECT_EQ(AddImage(nullptr, 4, 2, 0, 0, 0, 0, 0, 0, good.data(), good.size(), nullptr), 0);
}

TEST(BankImages, ImageRecords) {
  TestApp app(DF_24BIT);
  // The four numbers after the size are the hot spot and the action point. 0x12345 does not fit 16
  // bits and keeps its low part, 0x2345.
  const int32_t id = AddImage(app.get(), 10, 4, -3, 2, 0x12345, 1, 0x00FF00, 0, nullptr, 0, nullptr);
  ImageInfo info{};
  ASSERT_EQ(GetImageInfo(app.get(), id, &info), 1);
  EXPECT_EQ(info.width, 10);
  EXPECT_EQ(info.height, 4);
  EXPECT_EQ(info.hotSpotX, -3);
  EXPECT_EQ(info.actionX, 0x2345) << "points are int16";
  EXPECT_EQ(info.displayFormat, DF_24BIT);
  EXPECT_EQ(info.references, 1u);
  // Ten pixels of three bytes make rows of 30 with no padding, as the width is already even.
  EXPECT_EQ(info.dataSize, 4u * 30);
  EXPECT_EQ(info.transparentColour, 0x00FF00u);
  EXPECT_EQ(GetImageInfo(app.get(), 99, &info), 0);

  const int32_t plain = AddImage(app.get(), 10, 4, 0, 0, 2, 1, 0, 0, nullptr, 0, nullptr);
  // Scales the width by 2 and the height by 0.5. The action point (2, 1) becomes (4, 0.5), and the
  // half is cut to 0.
  ASSERT_EQ(GetTransformedImageInfo(app.get(), plain, 0, 2.0f, 0.5f, &info), 1);
  EXPECT_EQ(info.width, 20);
  EXPECT_EQ(info.height, 2);
  EXPECT_EQ(info.actionX, 4);
  EXPECT_EQ(info.actionY, 0);
  // The transformed image is described but not stored, so there are no bytes to count or to sum.
  EXPECT_EQ(info.checksum, 0u);
  EXPECT_EQ(info.dataSize, 0u);
  // A quarter turn about the hot spot (0, 0): the box is 4 x 10, the hot spot moves to the
  // bottom-left corner and the action point (2, 1) to (1, 8).
  ASSERT_EQ(GetTransformedImageInfo(app.get(), plain, 90.0f, 1.0f, 1.0f, &info), 1);
  EXPECT_EQ(info.width, 4);
  EXPECT_EQ(info.height, 10);
  EXPECT_EQ(info.hotSpotX, 0);
  EXPECT_EQ(info.hotSpotY, 10);
  // Measured from the hot spot, the old x of 2 now runs upwards, 10 - 2 = 8, and the old y of 1
  // runs to the right.
  EXPECT_EQ(info.actionX, 1);
  EXPECT_EQ(info.actionY, 8);
}

TEST(BankImages, Bitmaps) {
  TestApp app(DF_8BIT);
  // The size is the 40-byte header, two rows of 10 bytes each padded to 12, and 256 colours of
  // four bytes.
  EXPECT_EQ(DescribeDIB(app.get(), DF_8BIT, 10, 2, nullptr), 40 + 24 + 1024);
  // Formats other than 8-bit are described as 24-bit bitmaps, so a row is 30 bytes padded to 32,
  // not 40, and there is no colour table.
  EXPECT_EQ(DescribeDIB(app.get(), DF_32BIT, 10, 2, nullptr), 40 + 32 * 2);
  std::vector<uint8_t> info(DescribeDIB(app.get(), DF_8BIT, 10, 2, nullptr));
  DescribeDIB(app.get(), DF_8BIT, 10, 2, reinterpret_cast<BitmapInfoHeader*>(info.data()));
  // The colour table starts right after the header, and each entry holds blue, green, red and a
  // spare byte.
  EXPECT_EQ(info[40 + 4 * 5 + 2], app->palette->entries[5].red);
  EXPECT_EQ(info[40 + 4 * 5], app->palette->entries[5].blue);

  Prng rng(12);
  for (int32_t format : kFormats) {
    SCOPED_TRACE(::testing::Message() << "format " << format);
    TestApp a(format);
    const std::vector<uint8_t> pixels = RandomSprite(rng, format, 5, 3, 30);
    const int32_t id = Add(a, 5, 3, 0, pixels);
    // Without a destination the result is the size in bytes; with one, as below, it is 1 for
    // success.
    const int32_t size = GetImageDIB(a.get(), id, 0, nullptr);
    ASSERT_GT(size, 40);
    std::vector<uint8_t> dib(static_cast<size_t>(size));
    ASSERT_EQ(GetImageDIB(a.get(), id, 0, reinterpret_cast<BitmapInfoHeader*>(dib.data())), 1);
    EXPECT_EQ(reinterpret_cast<BitmapInfoHeader*>(dib.data())->bitCount, format == DF_8BIT ? 8 : 24);
    // The bitmap loads back into the same pixels (24 bits hold every format's colours).
    ImagePoints points{};
    const int32_t back = AddImageFromDIB(a.get(), &points, dib.data(), dib.size(), 0, 0);
    ASSERT_NE(back, 0);
    EXPECT_EQ(a.Data(back), pixels);
    // The image loaded back just before is a second equal entry, yet the shared add returns the
    // first one.
    EXPECT_EQ(AddImageFromDIBShared(a.get(), &points, dib.data(), dib.size()), id);
  }
  EXPECT_EQ(GetImageDIB(app.get(), 42, 0, nullptr), 0);
}

TEST(BankImages, HostileBitmapHeadersAreRefused) {
  TestApp app(DF_32BIT);
  std::vector<uint8_t> dib(40 + 8 * 2 * 4, 0);
  BitmapInfoHeader h{40, 8, 2, 1, 32, 0, 0, 0, 0, 0, 0};
  std::memcpy(dib.data(), &h, sizeof h);
  ImagePoints points{};
  // The unchanged bitmap must load first. This shows that each later refusal comes from the one
  // thing its case changes.
  ASSERT_NE(AddImageFromDIB(app.get(), &points, dib.data(), dib.size(), 0, 0), 0);
  const auto before = app.Snapshot();
  // Each call starts from the valid header and a fresh copy of the bytes, so the changes of
  // different cases cannot add up.
  auto with = [&](auto change) {
    BitmapInfoHeader b = h;
    change(b);
    std::vector<uint8_t> bad = dib;
    std::memcpy(bad.data(), &b, sizeof b);
    return bad;
  };
  // The sizes are set to fail narrowly where possible: 39 bytes for a 40-byte header, one byte
  // short of the last row, one row too many. INT32_MIN is the height whose sign cannot be turned
  // within 32 bits.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t flags;
  } cases[] = {
      {"shorter than its header", std::vector<uint8_t>(dib.begin(), dib.begin() + 39), 0},
      {"rows beyond the data", std::vector<uint8_t>(dib.begin(), dib.end() - 1), 0},
      {"taller than the data", with([](BitmapInfoHeader& b) { b.height = 3; }), 0},
      {"width 0", with([](BitmapInfoHeader& b) { b.width = 0; }), 0},
      {"negative width", with([](BitmapInfoHeader& b) { b.width = -8; }), 0},
      {"huge height", with([](BitmapInfoHeader& b) { b.height = INT32_MIN; }), 0},
      {"4 bits", with([](BitmapInfoHeader& b) { b.bitCount = 4; }), 0},
      {"compressed", with([](BitmapInfoHeader& b) { b.compression = 1; }), 0},
      {"masks of a 24-bit bitmap", with([](BitmapInfoHeader& b) { b.compression = 3, b.bitCount = 24; }), 0},
      {"too many colours", with([](BitmapInfoHeader& b) { b.bitCount = 8, b.clrUsed = 300; }), 0},
      {"alpha plane beyond the data", dib, AI_ALPHA},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AddImageFromDIB(app.get(), &points, c.bytes.data(), c.bytes.size(), 0, c.flags), 0);
    // The images array and the other tables are compared after each case, so a half-finished add
    // is caught at the case that caused it.
    EXPECT_EQ(app.Snapshot(), before);
  }
}

TEST(BankImages, TransparencyOfStoredImages) {
  for (int32_t format : kFormats) {
    SCOPED_TRACE(::testing::Message() << "format " << format);
    TestApp app(format);
    std::vector<uint8_t> clear(static_cast<size_t>(ImageRowBytes(6, DisplayFormatBits(format)) * 2), 0);
    std::vector<uint8_t> dot = clear;
    // Marks the first byte of the third pixel in the second row. One byte above zero anywhere in
    // the pixels is enough to make the image count as not transparent.
    dot[static_cast<size_t>(ImageRowBytes(6, DisplayFormatBits(format)) + 2 * BytesPerPixelOf(DisplayFormatBits(format)))] = 9;
    // Raw and run-encoded storage must give the same answer, although the encoded form is examined
    // through its runs.
    for (uint32_t flags : {0u, static_cast<uint32_t>(AI_RUNS)}) {
      EXPECT_EQ(IsImageTransparent(app.get(), Add(app, 6, 2, flags, clear)), 1) << flags;
      EXPECT_EQ(IsImageTransparent(app.get(), Add(app, 6, 2, flags, dot)), 0) << flags;
    }
    // An unknown id counts as not transparent.
    EXPECT_EQ(IsImageTransparent(app.get(), 1000), 0);
  }
}

TEST(BankImages, FillAndRemapBitmaps) {
  TestApp app(DF_8BIT);
  // Two pixels of three bytes are padded to 8 per row. The fill value 0x11 makes the padding
  // recognisable, so the check below can show that FillDIB leaves it alone.
  std::vector<uint8_t> dib24(40 + 8 * 2, 0x11);
  const BitmapInfoHeader h24{40, 2, 2, 1, 24, 0, 0, 0, 0, 0, 0};
  std::memcpy(dib24.data(), &h24, sizeof h24);
  FillDIB(dib24.data(), dib24.size(), MakeRGB(1, 2, 3));
  for (int row = 0; row < 2; ++row) {
    const uint8_t* p = dib24.data() + 40 + 8 * row;
    EXPECT_EQ((std::vector<uint8_t>(p, p + 8)), (std::vector<uint8_t>{3, 2, 1, 3, 2, 1, 0x11, 0x11})) << row;
  }
  FillDIB(dib24.data(), dib24.size() - 1, 0);  // too short: untouched
  EXPECT_EQ(dib24[40], 3);

  // 8 bits: a colour table with index 4 = (0x10, 0x20, 0x30); remapped to the application
  // palette, whose colours then replace the table.
  std::vector<uint8_t> dib8(40 + 1024 + 4 * 1, 0);
  const BitmapInfoHeader h8{40, 2, 1, 1, 8, 0, 0, 0, 0, 0, 0};
  std::memcpy(dib8.data(), &h8, sizeof h8);
  // Entry 4 starts 16 bytes into the colour table and is written as blue, green, red.
  dib8[40 + 16] = 0x30;
  dib8[40 + 17] = 0x20;
  dib8[40 + 18] = 0x10;
  dib8[40 + 1024] = 4;
  // Copied before the remap, because the call changes both the pixels and the colour table in
  // place.
  std::vector<uint8_t> copy = dib8;
  // With no index table the pixel is matched by colour: index 4 is looked up in the bitmap's own
  // table and that colour in the application palette.
  RemapDIBToApp(dib8.data(), dib8.size(), app.get(), nullptr);
  EXPECT_EQ(dib8[40 + 1024], ColourToIndex(app->palette, MakeRGB(0x10, 0x20, 0x30)));
  EXPECT_EQ(dib8[40 + 4 * 7 + 2], app->palette->entries[7].red);
  uint8_t table[256];
  // A reversed table, so a pixel of 4 must become 255 - 4 = 251. Given a table, the colours play
  // no part in choosing the index.
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(255 - i);
  RemapDIBToApp(copy.data(), copy.size(), app.get(), table);
  EXPECT_EQ(copy[40 + 1024], 251);
  TestApp noPalette(DF_8BIT);
  PaletteRelease(noPalette->palette);
  // Cleared after the release so that the fixture's destructor does not release the same palette
  // again.
  noPalette->palette = nullptr;
  std::vector<uint8_t> untouched = copy;
  // Without an application palette there are no colours to write, so nothing is changed, even
  // though an index table is given.
  RemapDIBToApp(untouched.data(), untouched.size(), noPalette.get(), table);
  EXPECT_EQ(untouched, copy);
}

}  // namespace
}  // namespace korvo::test
