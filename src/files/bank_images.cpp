// Images of the bank (table 0): adding them from any supported source format, converted once
// into the application's format (optionally run-encoded), and the image records.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "files/bank_image_util.h"
#include "files/bank_index.h"
#include "korvos/pixel/conversions.h"
#include "korvos/surfaces/blit.h"
#include "korvos/surfaces/packed_rows.h"
#include "pixel/run_block.h"
#include "surfaces/run_tables.h"

namespace korvo {
namespace {

// Lies 255 below the largest 32-bit signed value. Sizes are worked out in 64 bits and compared
// with this before they are narrowed to 32.
constexpr int64_t kMaxImageData = 0x7FFFFF00;

// The colour a transparent colour becomes in the application's format.
RGBColour Representable(const AppContext* app, RGBColour c) {
  c &= 0xFFFFFF;
  // Black stays black and is not sent through the palette search, which could turn it into a
  // neighbouring colour.
  if (c == 0) return 0;
  switch (AppDepth(app)) {
    case 8: {
      if (app->palette == nullptr) return c;
      const PaletteEntry& e = app->palette->entries[ColourToIndex(app->palette, c) & 0xFF];
      return MakeRGB(e.red, e.green, e.blue);
    }
    // Drops the bits the format cannot hold, so the stored colour can equal a converted pixel:
    // 0x123456 becomes 0x103050 at 15 bits and 0x103450 at 16, where green keeps six bits.
    case 15: return c & 0xF8F8F8;
    case 16: return c & 0xF8FCF8;
    default: return c;
  }
}

// Two pixels to a byte, rounded up to four pixels: a width of 5 counts as 8 and takes 4 bytes.
int64_t Row16Packed(int32_t w) { return ((int64_t{w} + 3) & ~int64_t{3}) / 2; }
// Four planes, rounded up to 16 pixels: a width of 17 counts as 32 and takes 16 bytes, which is
// four times the 4 bytes PlaneRow gives.
int64_t Row16Planar(int32_t w) { return ((int64_t{w} + 15) & ~int64_t{15}) / 2; }
int64_t PlaneRow(int32_t w) { return (int64_t{w} + 15) / 16 * 2; }

// Bytes of the source pixels (masks included) in a source format; 0 when the format is not
// accepted.
int64_t SourceSize(int32_t format, int32_t w, int32_t h, uint32_t flags) {
  const bool mask = (flags & AI_MASK) != 0;
  switch (format) {
    // A packed mask has the same layout as the pixels and so doubles the size, while a planar mask
    // adds one plane.
    case DF_4BIT: return Row16Packed(w) * h * (mask ? 2 : 1);
    case DF_4BIT_B: return Row16Planar(w) * h + (mask ? PlaneRow(w) * h : 0);
    default: return ImageRowBytes(w, DisplayFormatBits(format)) * h;
  }
}

// 16-colour pixels into 8-bit rows: values 0-7 keep their index, 8-15 move to 248-255 (the
// system colours at both ends of a 256-entry palette); a set mask bit makes the pixel
// transparent (0) and an opaque value 0 takes the substitute index.
void Decode16(const uint8_t* src, int32_t format, int32_t w, int32_t h, bool mask, uint8_t substitute,
              uint8_t* out) {
  const int64_t outRow = ImageRowBytes(w, 8);
  const bool packed = format == DF_4BIT;
  const int64_t row = packed ? Row16Packed(w) : Row16Planar(w), plane = PlaneRow(w);
  // The mask follows the last pixel row as a block of its own; it is not interleaved with the
  // rows.
  const uint8_t* maskBase = src + row * h;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* r = src + row * y;
    for (int32_t x = 0; x < w; ++x) {
      uint32_t v, m = 0;
      const int bit = 7 - (x & 7);
      if (packed) {
        const int shift = (x & 1) ? 0 : 4;
        v = (r[x >> 1] >> shift) & 0xF;
        // In the packed form the mask has a nibble for each pixel, of which just the top bit
        // counts.
        if (mask) m = (maskBase[row * y + (x >> 1)] >> shift) & 0x8;
      } else {
        v = 0;
        // The four planes of a row lie one after another within that row, and plane p supplies bit
        // p of the value. The leftmost pixel is the highest bit of its byte.
        for (int p = 0; p < 4; ++p) v |= ((r[plane * p + (x >> 3)] >> bit) & 1u) << p;
        if (mask) m = (maskBase[plane * y + (x >> 3)] >> bit) & 1u;
      }
      out[outRow * y + x] = static_cast<uint8_t>(m ? 0 : v == 0 ? substitute : v < 8 ? v : v + 0xF0);
    }
  }
}

// A zeroed image entry; its identifier, 0 on failure.
int32_t NewImageEntry(AppContext* app, int32_t w, int32_t h, int64_t dataSize, int32_t imageFlags,
                      RGBColour transparent) {
  // Has to come before the narrowing below, where a larger size would wrap into a small
  // allocation.
  if (dataSize > kMaxImageData) return 0;
  const int32_t id = BankAddEntry(app, BANK_IMAGES, sizeof(ImageEntry), static_cast<uint32_t>(dataSize), BANK_ZERO,
                                  nullptr);
  if (id == 0) return 0;
  auto* e = reinterpret_cast<ImageEntry*>(BankGetEntry(app, BANK_IMAGES, id));
  e->image.width = w;
  e->image.height = h;
  // The entry is tied to the format in force now; ImageEntryValid refuses it once the
  // application's format differs.
  e->image.displayFormat = AppFormat(app);
  e->image.flags = imageFlags;
  e->image.transparentColour = transparent;
  return id;
}

// Points, checksum and sharing: the last step of every added image.
int32_t FinishImage(AppContext* app, int32_t id, int32_t hx, int32_t hy, int32_t ax, int32_t ay, bool share) {
  auto* e = reinterpret_cast<ImageEntry*>(BankGetEntry(app, BANK_IMAGES, id));
  e->image.hotSpotX = static_cast<int16_t>(hx);
  e->image.hotSpotY = static_cast<int16_t>(hy);
  e->image.actionX = static_cast<int16_t>(ax);
  e->image.actionY = static_cast<int16_t>(ay);
  // The pixels must be complete and the points written by now, since the checksum is taken over
  // the entry as it stands.
  e->entry.checksum = BankChecksum(&e->entry, BANK_IMAGES);
  if (share) {
    const int32_t other = BankFindDuplicate(app, BANK_IMAGES, &e->entry);
    if (other != 0) {
      // The caller's reference moves to the older image. The new entry goes through plain
      // BankRelease, as no texture or masks have been made for it here.
      BankAddRef(app, BANK_IMAGES, other);
      BankRelease(app, BANK_IMAGES, id);
      return other;
    }
  }
  // Reached only by an entry that stays in the bank, so FindStoredTwin is not led to one that was
  // just released.
  BankIndexRecord(app, BANK_IMAGES, id);
  return id;
}

// An image already stored with exactly this header and data, found through the content
// index without building an entry; 0 when there is none.
int32_t FindStoredTwin(AppContext* app, const ImageHeader& header, const uint8_t* data, int64_t dataSize) {
  const uint64_t hash = BankContentHash(&header, sizeof header, data, static_cast<size_t>(dataSize));
  // An equal hash merely nominates a candidate; header and data are then compared byte for byte.
  // The header passed in must therefore start zeroed and be filled just as a stored one is.
  return BankIndexFind(app, BANK_IMAGES, hash, [&](int32_t id) {
    const auto* e = reinterpret_cast<const ImageEntry*>(BankGetEntry(app, BANK_IMAGES, id));
    return e != nullptr && e->entry.headerSize == sizeof(ImageEntry) && int64_t{e->entry.dataSize} == dataSize &&
           std::memcmp(&e->image, &header, sizeof header) == 0 &&
           std::memcmp(e->Data(), data, static_cast<size_t>(dataSize)) == 0;
  });
}

// Replaces the raw pixels of an image by their run encoding, under the same identifier.
// False when out of memory (the raw image is then still stored).
bool EncodeImage(AppContext* app, int32_t id) {
  auto* e = reinterpret_cast<ImageEntry*>(BankGetEntry(app, BANK_IMAGES, id));
  const PixelKernelTable* kt = GetKernelTable(DepthClassOf(AppDepth(app)));
  BackendPtr view(NewImageView(app, e));
  if (view.p == nullptr || view.p->firstRow == nullptr) return false;
  RunSizes sizes{};
  // A first pass measures the encoding, so that the block can be allocated at its exact size
  // before the second pass writes it.
  const uint32_t total = kt->MeasureRuns(&sizes, view.p->firstRow, view.p->width, view.p->height, view.p->pitch,
                                         static_cast<uint32_t>(view.p->transparentNative));
  if (total == 0) return true;  // too large to encode: stays raw
  Buffer block(static_cast<uint8_t*>(std::malloc(sizeof(ImageEntry) + size_t{total})));
  if (!block) return false;
  auto* encoded = reinterpret_cast<ImageEntry*>(block.get());
  *encoded = *e;
  // The block has room for the header and runs but not for an alpha plane, so that flag is
  // cleared. AddImage does not ask for runs when there is alpha.
  encoded->image.flags = (e->image.flags & ~IMAGE_HAS_ALPHA) | IMAGE_RUNS;
  uint8_t* runs = block.get() + sizeof(ImageEntry);
  // The measured sizes form the head of the run block and are in place before EncodeRuns receives
  // the same buffer.
  std::memcpy(runs, &sizes, sizeof sizes);
  kt->EncodeRuns(runs, view.p->firstRow, view.p->width, view.p->height, view.p->pitch,
                 static_cast<uint32_t>(view.p->transparentNative));
  // The view points into the entry that BankSetEntry is about to replace, so it has to go first.
  // Clearing the pointer keeps the destructor from deleting it a second time.
  view.p->Delete();
  view.p = nullptr;
  return BankSetEntry(app, BANK_IMAGES, id, sizeof(ImageEntry), total, 0, block.get()) == id;
}

// Truncation toward zero of a product that may be out of range (or not a number) for any
// caller's scale or angle: such results are clamped rather than undefined.
int32_t Truncate(float v) {
  // A NaN is the one value that differs from itself.
  if (!(v == v)) return 0;
  // This is the largest float below 2^31; the next one no longer fits an int32_t, and converting
  // it would be undefined.
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Returns a reference the caller must release. For an 8-bit target the source takes the
// application's palette and AddImage applies the given one after the blit. Otherwise the given
// palette is used if its version and count of 256 match, with the application's as fallback.
SharedPalette* SourcePalette(AppContext* app, const LogPalette* given, bool toEightBit) {
  if (!toEightBit && given != nullptr && given->version == kPaletteVersion && given->count == 256)
    return PaletteCreate(given);
  return PaletteAddRef(app->palette);
}

}  // namespace

// Validation is repeated at each lookup because the answer depends on the application's current
// format as well as on the entry.
ImageEntry* ShowableImage(AppContext* app, int32_t id) {
  BankEntryHeader* e = BankGetEntry(app, BANK_IMAGES, id);
  if (e == nullptr || !ImageEntryValid(app, e)) return nullptr;
  return reinterpret_cast<ImageEntry*>(e);
}

cImageSurface* NewImageView(AppContext* app, ImageEntry* image) {
  return new (std::nothrow) cImageSurface(app, image);
}

bool ImageEntryValid(const AppContext* app, const BankEntryHeader* entry) {
  if (app == nullptr || entry == nullptr || entry->headerSize != sizeof(ImageEntry)) return false;
  const ImageHeader& ih = reinterpret_cast<const ImageEntry*>(entry)->image;
  const int32_t depth = AppDepth(app);
  if (depth == 0 || ih.displayFormat != AppFormat(app)) return false;
  // With both sides at most 65535, the 64-bit products below cannot overflow, although they may
  // well exceed 32 bits.
  if (ih.width <= 0 || ih.width > 0xFFFF || ih.height <= 0 || ih.height > 0xFFFF) return false;
  const int64_t alpha = (ih.flags & IMAGE_HAS_ALPHA) ? AlphaRowBytes(ih.width) * ih.height : 0;
  int64_t pixels;
  if (ih.flags & IMAGE_RUNS) {
    uint32_t used = 0;
    const auto* data = reinterpret_cast<const uint8_t*>(entry) + entry->headerSize;
    // The length of a run block cannot be derived from its dimensions, so the check walks the data
    // and reports the bytes used; the alpha plane is counted on top of that.
    if (!pixel::RunBlockValid(data, entry->dataSize, ih.width, ih.height, BytesPerPixelOf(depth), &used)) return false;
    pixels = used;
  } else {
    pixels = ImageRowBytes(ih.width, depth) * ih.height;
  }
  return pixels + alpha <= int64_t{entry->dataSize};
}

int32_t AddImage(AppContext* app, int32_t width, int32_t height, int32_t hotSpotX, int32_t hotSpotY, int32_t actionX,
                 int32_t actionY, RGBColour transparent, uint32_t flags, const void* data, size_t dataBytes,
                 const LogPalette* palette) {
  if (app == nullptr) return 0;
  // Only the low 16 bits count: 65536 becomes 0 and is refused, while -1 becomes 65535.
  const int32_t w = width & 0xFFFF, h = height & 0xFFFF;
  const int32_t depth = AppDepth(app), appFormat = AppFormat(app);
  if (w == 0 || h == 0 || depth == 0) return 0;
  transparent = Representable(app, transparent);
  const int64_t dstSize = ImageRowBytes(w, depth) * h;
  const int64_t alphaSize = (flags & AI_ALPHA) ? AlphaRowBytes(w) * h : 0;
  const int32_t alphaFlag = (flags & AI_ALPHA) ? IMAGE_HAS_ALPHA : 0;
  const bool share = (flags & AI_SHARE) != 0;
  if (dstSize + alphaSize > kMaxImageData) return 0;

  // Without source data the result is a zeroed raw image. A request for runs has no effect on this
  // path, but sharing still applies.
  if (data == nullptr) {
    const int32_t id = NewImageEntry(app, w, h, dstSize + alphaSize, alphaFlag, transparent);
    return id != 0 ? FinishImage(app, id, hotSpotX, hotSpotY, actionX, actionY, share) : 0;
  }

  int32_t format = static_cast<int32_t>(flags & AI_FORMAT);
  if (format == 0) format = appFormat;
  const bool runBlock = (flags & AI_RUNBLOCK) != 0;
  // Runs and alpha exclude each other, and alpha wins: such an image is stored raw.
  const bool wantRuns = (flags & AI_RUNS) != 0 && alphaSize == 0;
  const bool sixteen = format == DF_4BIT || format == DF_4BIT_B;
  int64_t srcSize = SourceSize(format, w, h, flags);
  if (srcSize == 0 || srcSize > kMaxImageData || (runBlock && sixteen)) return 0;

  // The source as plain bytes: unpacked when packed, and checked against what it claims.
  const auto* src = static_cast<const uint8_t*>(data);
  size_t srcBytes = dataBytes;
  Buffer unpacked;
  if (flags & AI_PACKED) {
    const int32_t elements = static_cast<int32_t>((flags >> 8) & 7);
    if (runBlock) {
      // Only the pixel area of a block is packed; the bytes before it are as they are.
      if (dataBytes < 12) return 0;
      // The first word is the block's total size, and the third, plus 4, the offset of its pixels:
      // a value of 60 puts them at byte 64. The sum is made in 64 bits so that it cannot wrap, and
      // it must lie within both the claimed total and the bytes supplied before anything is
      // copied.
      const uint64_t total = pixel::LoadLE32(src), pixelStart = 4 + uint64_t{pixel::LoadLE32(src + 8)};
      if (total > uint64_t{kMaxImageData} || pixelStart > total || pixelStart > dataBytes) return 0;
      unpacked.reset(static_cast<uint8_t*>(std::calloc(1, total + alphaSize + 32)));
      if (!unpacked) return 0;
      std::memcpy(unpacked.get(), src, pixelStart);
      // The capacity includes the alpha plane, which is packed together with the pixels. The count
      // returned is what later decides whether enough data arrived.
      const size_t n = UnpackRows(unpacked.get() + pixelStart, total + alphaSize - pixelStart, src + pixelStart,
                                  dataBytes - pixelStart, elements);
      srcBytes = pixelStart + n;
    } else {
      const size_t need = static_cast<size_t>(srcSize + alphaSize);
      unpacked.reset(static_cast<uint8_t*>(std::calloc(1, need + 32)));
      if (!unpacked) return 0;
      srcBytes = UnpackRows(unpacked.get(), need, src, dataBytes, elements);
    }
    src = unpacked.get();
  }
  if (runBlock) {
    uint32_t used = 0;
    // The block must prove consistent before kernels follow its contents. Its real length then
    // replaces the raw size computed above, and the alpha plane is looked for behind it.
    if (!pixel::RunBlockValid(src, srcBytes, w, h, BytesPerPixelOf(DisplayFormatBits(format)), &used)) return 0;
    srcSize = used;
  }
  // Catches sources shorter than their format demands, including packed ones that unpacked to too
  // little.
  if (int64_t(srcBytes) < srcSize + alphaSize) return 0;
  // Fixed here because the 16-colour step below redirects src and srcSize to its own buffer. It
  // may point into unpacked, which therefore has to live until the plane is copied.
  const uint8_t* alphaSrc = alphaSize != 0 ? src + srcSize : nullptr;

  // 16-colour sources become 8-bit pixels first.
  Buffer decoded;
  if (sixteen) {
    const int64_t size8 = ImageRowBytes(w, 8) * h;
    decoded.reset(static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(size8))));
    if (!decoded) return 0;
    // Index 0 stands for transparency in the result, so opaque black is given the application's
    // darkest index instead.
    Decode16(src, format, w, h, (flags & AI_MASK) != 0, static_cast<uint8_t>(app->darkestIndex), decoded.get());
    src = decoded.get();
    format = DF_8BIT;
    srcSize = size8;
  }

  int32_t id = 0;
  // A given palette rules out the plain copy because the indices may need mapping. When runBlock
  // equals wantRuns and is set, there is no alpha, so the run length alone is the full size.
  if (format == appFormat && runBlock == wantRuns && palette == nullptr) {
    // Already in the stored form: copied as it is.
    const int64_t size = runBlock ? srcSize : dstSize + alphaSize;
    // The entry would hold these bytes as they are when the alpha plane (if any) directly
    // follows the pixels in the source (a decoded 16-colour source keeps its plane elsewhere).
    const bool contiguous = (runBlock || srcSize == dstSize) && (alphaSrc == nullptr || alphaSrc == src + srcSize);
    if (share && contiguous) {
      // A stored twin of those bytes is shared without building a copy.
      ImageHeader header{};
      // These fields must match what NewImageEntry and FinishImage write; one difference and the
      // byte comparison would find no twin.
      header.width = w;
      header.height = h;
      header.displayFormat = appFormat;
      header.flags = (runBlock ? IMAGE_RUNS : 0) | alphaFlag;
      header.hotSpotX = static_cast<int16_t>(hotSpotX);
      header.hotSpotY = static_cast<int16_t>(hotSpotY);
      header.actionX = static_cast<int16_t>(actionX);
      header.actionY = static_cast<int16_t>(actionY);
      header.transparentColour = transparent;
      if (const int32_t twin = FindStoredTwin(app, header, src, size)) {
        BankAddRef(app, BANK_IMAGES, twin);
        return twin;
      }
    }
    id = NewImageEntry(app, w, h, size, (runBlock ? IMAGE_RUNS : 0) | alphaFlag, transparent);
    if (id == 0) return 0;
    auto* e = reinterpret_cast<ImageEntry*>(BankGetEntry(app, BANK_IMAGES, id));
    std::memcpy(e->Data(), src, static_cast<size_t>(srcSize));
    if (alphaSrc != nullptr) std::memcpy(e->Data() + dstSize, alphaSrc, static_cast<size_t>(alphaSize));
    return FinishImage(app, id, hotSpotX, hotSpotY, actionX, actionY, share);
  }

  // Created raw even when runs are wanted: the blit needs plain rows to write to, and EncodeImage
  // swaps the contents at the end under the same identifier.
  id = NewImageEntry(app, w, h, dstSize + alphaSize, alphaFlag, transparent);
  if (id == 0) return 0;
  // From here on a failure must also remove the half-filled entry.
  auto fail = [&] {
    DeleteImage(app, id);
    return 0;
  };
  auto* e = reinterpret_cast<ImageEntry*>(BankGetEntry(app, BANK_IMAGES, id));
  // Alpha is independent of the colour format, so it is copied unchanged behind the converted
  // pixels.
  if (alphaSrc != nullptr) std::memcpy(e->Data() + dstSize, alphaSrc, static_cast<size_t>(alphaSize));
  {
    const int32_t srcDepth = DisplayFormatBits(format);
    SharedPalette* srcPalette = nullptr;
    if (srcDepth == 8) {
      srcPalette = SourcePalette(app, palette, depth == 8);
      // A null palette is an error only if the caller supplied one; the application itself may
      // have none.
      if (palette != nullptr && srcPalette == nullptr) return fail();
    }
    // A temporary context lets the source be viewed in its own format. Declared before the views,
    // it outlives them.
    AppContext srcApp{};
    srcApp.displayMode = static_cast<uint16_t>(format);
    srcApp.palette = srcPalette;
    BackendPtr srcView(new (std::nothrow) cImageSurface(&srcApp, w, h, transparent, const_cast<uint8_t*>(src),
                                                        nullptr));
    // Released ahead of the checks so that the failing returns below need not do it.
    PaletteRelease(srcPalette);
    BackendPtr dstView(NewImageView(app, e));
    if (srcView.p == nullptr || dstView.p == nullptr || srcView.p->firstRow == nullptr ||
        dstView.p->firstRow == nullptr)
      return fail();
    // The source rows are runs rather than plain pixels, so the blit needs the kernels that read
    // them.
    if (runBlock) srcView.p->kernels = GetRunKernelTable(srcView.p->depthClass);
    if (srcView.p->Blit(dstView.p, 0, 0, 0, 0, w, h, BLIT_OPAQUE, 0, 0, 0) == 0) return fail();
    // In the 8-bit to 8-bit case both views used the application's palette, so the given one has
    // had no influence yet and the stored indices are remapped now.
    if (srcDepth == 8 && depth == 8 && palette != nullptr) {
      SharedPalette* given = PaletteCreate(palette);
      if (given == nullptr) return fail();
      dstView.p->RemapFromPalette(given);
      PaletteRelease(given);
    }
  }
  // Runs outside the block above so that both views are gone before the entry they point into is
  // replaced.
  if (wantRuns && !EncodeImage(app, id)) return fail();
  return FinishImage(app, id, hotSpotX, hotSpotY, actionX, actionY, share);
}

int32_t GetImageInfo(AppContext* app, int32_t id, ImageInfo* info) {
  const BankEntryHeader* h = BankGetEntry(app, BANK_IMAGES, id);
  if (h == nullptr || info == nullptr || h->headerSize < sizeof(ImageEntry)) return 0;
  const ImageHeader& ih = reinterpret_cast<const ImageEntry*>(h)->image;
  *info = ImageInfo{};
  info->checksum = h->checksum;
  info->references = h->references;
  info->dataSize = h->dataSize;
  // The record has 16-bit fields, so a width of 40000 appears as -25536 unless it is read as
  // unsigned.
  info->width = static_cast<int16_t>(ih.width);
  info->height = static_cast<int16_t>(ih.height);
  info->displayFormat = static_cast<uint8_t>(ih.displayFormat);
  info->flags = static_cast<uint8_t>(ih.flags);
  info->hotSpotX = static_cast<int16_t>(ih.hotSpotX);
  info->hotSpotY = static_cast<int16_t>(ih.hotSpotY);
  info->actionX = static_cast<int16_t>(ih.actionX);
  info->actionY = static_cast<int16_t>(ih.actionY);
  info->transparentColour = ih.transparentColour;
  return 1;
}

int32_t GetTransformedImageInfo(AppContext* app, int32_t id, float angle, float scaleX, float scaleY,
                                ImageInfo* info) {
  // Also vouches for the identifier and for info, so the entry can be read again below without a
  // test. The fields not overwritten later keep the values of the stored image.
  if (!GetImageInfo(app, id, info)) return 0;
  const ImageHeader& ih = reinterpret_cast<const ImageEntry*>(BankGetEntry(app, BANK_IMAGES, id))->image;
  int32_t w = ih.width, h = ih.height, hx = ih.hotSpotX, hy = ih.hotSpotY, ax = ih.actionX, ay = ih.actionY;
  if (scaleX != 1.0f) {
    // Fractions are cut, not rounded: 33 at a scale of 0.5 gives 16.
    w = Truncate(static_cast<float>(w) * scaleX);
    hx = Truncate(static_cast<float>(hx) * scaleX);
    ax = Truncate(static_cast<float>(ax) * scaleX);
  }
  if (scaleY != 1.0f) {
    h = Truncate(static_cast<float>(h) * scaleY);
    hy = Truncate(static_cast<float>(hy) * scaleY);
    ay = Truncate(static_cast<float>(ay) * scaleY);
  }
  if (angle != 0.0f) {
    // The rotated bounding box of (0, 0, w, h) about the hot spot, in single precision.
    float s, c;
    // Right angles use exact values. The tiny error of a computed sine or cosine could push a
    // whole number just below itself, and truncation would then lose a pixel.
    if (angle == 90.0f) { s = 1; c = 0; }
    else if (angle == 180.0f) { s = 0; c = -1; }
    else if (angle == 270.0f) { s = -1; c = 0; }
    else {
      const double r = static_cast<double>(angle) * 3.141592653589 / 180;
      s = static_cast<float>(std::sin(r));
      c = static_cast<float>(std::cos(r));
    }
    // Corners are taken relative to the hot spot. For a 10 by 4 image with hot spot (0, 0) at 90
    // degrees, (10, 0) goes to (0, -10) and (10, 4) to (4, -10), so the box becomes 4 by 10 with
    // its hot spot at (0, 10).
    auto mx = [&](float x, float y) { return Truncate(x * c + y * s); };
    auto my = [&](float x, float y) { return Truncate(y * c - x * s); };
    const float x0 = -static_cast<float>(hx), x1 = static_cast<float>(int64_t{w} - hx);
    const float y0 = -static_cast<float>(hy), y1 = static_cast<float>(int64_t{h} - hy);
    const int32_t ax00 = mx(x0, y0), ay00 = my(x0, y0), ax10 = mx(x1, y0), ay10 = my(x1, y0);
    const int32_t ax11 = mx(x1, y1), ay11 = my(x1, y1);
    // The fourth corner follows from the other three as in a parallelogram, not from a rotation of
    // its own, so its rounding agrees with theirs. The sum is made in 64 bits because the terms
    // may have been clamped.
    const int32_t ax01 = static_cast<int32_t>(int64_t{ax00} + ax11 - ax10);
    const int32_t ay01 = static_cast<int32_t>(int64_t{ay00} + ay11 - ay10);
    const int32_t minX = std::min({ax00, ax10, ax11, ax01}), maxX = std::max({ax00, ax10, ax11, ax01});
    const int32_t minY = std::min({ay00, ay10, ay11, ay01}), maxY = std::max({ay00, ay10, ay11, ay01});
    const float px = static_cast<float>(int64_t{ax} - hx), py = static_cast<float>(int64_t{ay} - hy);
    w = static_cast<int32_t>(int64_t{maxX} - minX);
    h = static_cast<int32_t>(int64_t{maxY} - minY);
    // The action point is rotated about the hot spot too, then shifted so that the box starts at
    // zero. In the example, (10, 0) ends at (0, 0).
    ax = static_cast<int32_t>(int64_t{Truncate(py * s + px * c)} - minX);
    ay = static_cast<int32_t>(int64_t{Truncate(py * c - px * s)} - minY);
    // The hot spot is the centre of the rotation and stays at the origin, so its place in the box
    // is just the distance to the minimum.
    hx = static_cast<int32_t>(-int64_t{minX});
    hy = static_cast<int32_t>(-int64_t{minY});
  }
  // Both describe the stored data, which does not exist for the transformed image.
  info->checksum = 0;
  info->dataSize = 0;
  info->width = static_cast<int16_t>(w);
  info->height = static_cast<int16_t>(h);
  info->hotSpotX = static_cast<int16_t>(hx);
  info->hotSpotY = static_cast<int16_t>(hy);
  info->actionX = static_cast<int16_t>(ax);
  info->actionY = static_cast<int16_t>(ay);
  return 1;
}

int32_t ReleaseImageTexture(AppContext* app, int32_t id) {
  // The texture object goes with its entry (BankRelease frees both at the last reference),
  // but a texture is owned by the cache alone: release it now whatever the count.
  if (auto* t = reinterpret_cast<TextureEntry*>(BankGetEntry(app, BANK_TEXTURES, id))) {
    if (t->entry.headerSize >= sizeof(TextureEntry) && t->texture != nullptr) {
      t->texture->Delete();
      // Cleared so that BankRelease, when it frees the entry, does not delete the texture again.
      t->texture = nullptr;
    }
  }
  return BankRelease(app, BANK_TEXTURES, id);
}

int32_t ReleaseImageMasks(AppContext* app, int32_t id) {
  // The result of this release is dropped; callers see that of the ordinary masks.
  BankRelease(app, BANK_TOP_MASKS, id);
  return BankRelease(app, BANK_MASKS, id);
}

int32_t DeleteImage(AppContext* app, int32_t id) {
  const int32_t left = BankRelease(app, BANK_IMAGES, id);
  // While references remain, the texture and masks stay usable. They are filed under the image's
  // own identifier, so they go with the last reference and cannot be found there afterwards.
  if (left != 0) return left;
  ReleaseImageTexture(app, id);
  ReleaseImageMasks(app, id);
  return 0;
}

int32_t AddRefImage(AppContext* app, int32_t id) { return BankAddRef(app, BANK_IMAGES, id); }

int32_t GetImageDataSize(int32_t width, int32_t height, uint32_t flags) {
  if (height < 0) return 0;
  // There is no application here, so a format of 0 is not replaced by a current one as in
  // AddImage. Masks are not counted, and the dimensions are not cut to 16 bits.
  const int64_t size = ImageRowBytes(width, DisplayFormatBits(static_cast<int32_t>(flags & AI_FORMAT))) * height +
                       ((flags & AI_ALPHA) ? AlphaRowBytes(width) * height : 0);
  // A size beyond 32 signed bits is reported as 0 rather than wrapped.
  return size > 0x7FFFFFFF ? 0 : static_cast<int32_t>(size);
}

}  // namespace korvo
