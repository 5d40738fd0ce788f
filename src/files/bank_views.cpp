// Bank images as surfaces and packed bitmaps: views, export, bitmap descriptions, and images
// made from packed bitmaps.
#include <algorithm>
#include <cstring>
#include <new>

#include "files/bank_image_util.h"
#include "korvos/surfaces/blit.h"
#include "korvos/surfaces/packed_rows.h"
#include "pixel/run_block.h"

namespace korvo {
namespace {

// A plain copy of a run-encoded view in the bank's row layout (so exports read the same
// bytes as from a raw image); null when out of memory.
cImageSurface* DecodedCopy(AppContext* app, cSurfaceImplementation* view, Buffer& pixels) {
  const int64_t rowBytes = ImageRowBytes(view->width, view->depth);
  // The surface draws into this buffer without owning it, so the caller must keep pixels alive
  // longer than the surface.
  pixels.reset(static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(rowBytes * view->height))));
  if (!pixels) return nullptr;
  auto* plain = new (std::nothrow) cImageSurface(app, view->width, view->height,
                                                 static_cast<RGBColour>(view->transparentColour), pixels.get(),
                                                 nullptr);
  if (plain == nullptr) return nullptr;
  view->Blit(plain, 0, 0, 0, 0, view->width, view->height, BLIT_OPAQUE, 0, 0, 0);
  return plain;
}

// Filled by ReadDib and meaningful only when that returns true.
struct DibLayout {
  BitmapInfoHeader header;
  int32_t bits;        // 8, 15, 16, 24 or 32 as the view reads it
  size_t pixelOffset;  // from the start of the bitmap
  size_t pixelBytes;
};

// Checks a packed bitmap from outside against its length: header, masks or colour table and
// every pixel row must lie inside it. colourTable256: 8-bit pixels follow 256 colour slots.
bool ReadDib(const void* dib, size_t bytes, bool colourTable256, DibLayout& out) {
  if (dib == nullptr || bytes < sizeof(BitmapInfoHeader)) return false;
  // Works on a copy, so the bitmap needs no particular alignment here.
  std::memcpy(&out.header, dib, sizeof out.header);
  const BitmapInfoHeader& h = out.header;
  // A negative height marks rows stored from the top down. The limits also make the negation and
  // the size product below fit their types.
  if (h.width <= 0 || h.width > 0xFFFF || h.height == 0 || h.height < -0xFFFF || h.height > 0xFFFF) return false;
  size_t offset = 40;
  out.bits = h.bitCount;
  if (h.compression == 3) {
    if (h.bitCount != 16 && h.bitCount != 32) return false;
    // Three 4-byte colour masks follow the 40-byte header: 40 + 12 = 52.
    offset = 52;
  } else if (h.compression == 0) {
    if (h.bitCount != 8 && h.bitCount != 16 && h.bitCount != 24 && h.bitCount != 32) return false;
    // Without masks, 16-bit pixels hold five bits per colour, hence 15.
    if (h.bitCount == 16) out.bits = 15;
    if (h.bitCount == 8) {
      if (h.clrUsed > 256) return false;
      // With clrUsed 16 the pixels start at 40 + 64 = 104; with clrUsed 0 or colourTable256 they
      // start at 40 + 1024 = 1064.
      offset = 40 + 4 * size_t{colourTable256 || h.clrUsed == 0 ? 256 : h.clrUsed};
    }
  } else {
    return false;
  }
  const int32_t height = h.height < 0 ? -h.height : h.height;
  out.pixelOffset = offset;
  out.pixelBytes = static_cast<size_t>(DibRowBytes(h.width, h.bitCount)) * static_cast<size_t>(height);
  // Testing the offset first keeps the subtraction from wrapping, and no sum of the two sizes is
  // formed that could overflow.
  return offset <= bytes && out.pixelBytes <= bytes - offset;
}

const PaletteEntry kMonochrome[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};

}  // namespace

int32_t GetImageSurface(AppContext* app, int32_t id, cGfxSurface* surface, int32_t mode) {
  if (app == nullptr || surface == nullptr) return 0;
  // Driver textures are served by the display-driver texture cache, which this build lacks.
  if (mode == 2 && (app->displayMode & APP_DRIVER)) return 0;
  ImageEntry* image = ShowableImage(app, id);
  if (image == nullptr) return 0;
  // The old content goes before the view is built, so a failure after this point does not bring it
  // back.
  surface->ReleaseImplementation();
  BackendPtr view(NewImageView(app, image));
  if (view.p == nullptr) return 0;
  // Mode 1 asks for plain pixels: a run-encoded image is decoded into a new surface, while an
  // image that is already plain falls through to the ordinary view.
  if (mode == 1 && view.p->IsEncoded()) {
    BackendPtr plain(view.p->CreateSimilar(view.p->width, view.p->height));
    if (plain.p == nullptr) return 0;
    view.p->Blit(plain.p, 0, 0, 0, 0, view.p->width, view.p->height, BLIT_OPAQUE, 0, 0, BF_CARRY_ALPHA);
    cGfxSurface::SetImplementation(surface, plain.release());
    return 1;
  }
  cGfxSurface::SetImplementation(surface, view.release());
  return 1;
}

int32_t ReleaseImageSurface(cGfxSurface* surface) {
  if (surface == nullptr) return 0;
  surface->ReleaseImplementation();
  return 1;
}

// With a null destination it returns the size needed and writes nothing, so a caller asks first
// and then passes a buffer of that size.
size_t ExportImage(AppContext* app, int32_t id, int32_t packing, uint8_t* destination) {
  ImageEntry* image = ShowableImage(app, id);
  if (image == nullptr) return 0;
  BackendPtr view(NewImageView(app, image));
  if (view.p == nullptr || view.p->firstRow == nullptr) return 0;
  // Declared before decoded so that it is destroyed after the surface that points into it.
  Buffer decodedPixels;
  BackendPtr decoded;
  cSurfaceImplementation* from = view.p;
  if (view.p->IsEncoded()) {
    decoded.p = DecodedCopy(app, view.p, decodedPixels);
    if (decoded.p == nullptr) return 0;
    from = decoded.p;
  }
  const size_t pixelBytes = static_cast<size_t>(ImageRowBytes(from->width, from->depth) * from->height);
  const size_t alphaBytes =
      from->alphaFirstRow != nullptr ? static_cast<size_t>(AlphaRowBytes(from->width) * from->height) : 0;
  // Only the low three bits select the packing, so 8 counts as 0, a plain copy.
  const int32_t k = packing & 7;
  // An image with an alpha plane is exported unpacked whatever packing asks for: the pixel rows
  // first, the alpha rows straight after them.
  if (k == 0 || alphaBytes != 0) {
    if (destination != nullptr) {
      std::memcpy(destination, from->firstRow, pixelBytes);
      if (alphaBytes != 0) std::memcpy(destination + pixelBytes, from->alphaFirstRow, alphaBytes);
    }
    return pixelBytes + alphaBytes;
  }
  if (destination == nullptr) return PackedSize(from->firstRow, pixelBytes, k);
  return PackRows(destination, from->firstRow, pixelBytes, k);
}

int32_t IsImageTransparent(AppContext* app, int32_t id) {
  ImageEntry* image = ShowableImage(app, id);
  if (image == nullptr) return 0;
  if ((image->image.flags & IMAGE_RUNS) && !(image->image.flags & IMAGE_HAS_ALPHA)) {
    // Every pixel is transparent exactly when the block stores no visible pixel.
    const uint8_t* block = image->Data();
    // A first word of 104 with 100 at offset 8 gives 1, without decoding a pixel.
    return pixel::LoadLE32(block) == 4 + pixel::LoadLE32(block + 8) ? 1 : 0;
  }
  // Other images need a real surface to be scanned.
  cGfxSurface surface;
  if (!GetImageSurface(app, id, &surface, 0)) return 0;
  const int32_t result = surface.IsFullyTransparent();
  ReleaseImageSurface(&surface);
  return result;
}

int32_t DescribeDIB(AppContext* app, int32_t format, int32_t width, int32_t height, BitmapInfoHeader* out) {
  // The 15, 16 and 32-bit formats are described as 24-bit, so their bitmaps need no masks.
  if (format == DF_15BIT || format == DF_16BIT || format == DF_32BIT) format = DF_24BIT;
  const int32_t bits = DisplayFormatBits(format);
  if (bits == 0 || width < 0 || height < 0) return 0;
  // Rows are padded to whole 4-byte words: 5 pixels of 24 bits are 120 bits, which take 4 words or
  // 16 bytes. Three such rows make 48 bytes.
  const int64_t imageSize = (int64_t{width} * bits + 31) / 32 * 4 * height;
  // The 2048 leaves room for the header and the largest colour table, 40 + 1024 bytes, so the
  // result fits an int32_t.
  if (imageSize > 0x7FFFFFFF - 2048) return 0;
  if (out != nullptr) {
    std::memset(out, 0, sizeof *out);
    out->size = 40;
    out->width = width;
    out->height = height;
    out->planes = 1;
    out->bitCount = static_cast<uint16_t>(bits);
    out->sizeImage = static_cast<uint32_t>(imageSize);
    // The colour table lies behind the header, so out must have room for it: 1024 bytes at 8 bits,
    // 64 at 4 and 8 at 1.
    if (bits <= 8) {
      const PaletteEntry* entries;
      int32_t count;
      if (format == DF_8BIT) {
        entries = app != nullptr && app->palette != nullptr ? app->palette->entries : DefaultPaletteEntries();
        count = app != nullptr && app->palette != nullptr ? std::min<int32_t>(app->palette->count, 256) : 256;
      } else if (bits == 4) {
        entries = SystemPalette16()->entries;
        count = 16;
      } else {
        entries = kMonochrome;
        count = 2;
      }
      auto* table = reinterpret_cast<uint8_t*>(out) + 40;
      for (int32_t i = 0; i < count; ++i) {
        // Bitmap colour tables store blue first, so the palette entries cannot be copied as
        // blocks.
        table[4 * i] = entries[i].blue;
        table[4 * i + 1] = entries[i].green;
        table[4 * i + 2] = entries[i].red;
        table[4 * i + 3] = 0;
      }
    }
  }
  // The last term is the colour table's size: 4 << 8 is 1024, while 4 << 24 has no bits in the low
  // 16 and adds 0. A 5 by 3 bitmap gives 40 + 48 = 88 at 24 bits and 40 + 24 + 1024 = 1088 at 8.
  return static_cast<int32_t>(40 + imageSize + ((int64_t{4} << bits) & 0xFFFF));
}

int32_t GetImageDIB(AppContext* app, int32_t id, int32_t format, BitmapInfoHeader* out) {
  ImageEntry* image = ShowableImage(app, id);
  if (image == nullptr) return 0;
  const int32_t stored = image->image.displayFormat;
  // Format 0 picks one from the stored format: 8-bit stays 8-bit, the deeper ones become 24-bit,
  // and anything else fails.
  if (format == 0) {
    if (stored == DF_8BIT) format = DF_8BIT;
    else if (stored == DF_24BIT || stored == DF_15BIT || stored == DF_16BIT || stored == DF_32BIT) format = DF_24BIT;
    else return 0;
  }
  const int32_t bits = DisplayFormatBits(format == DF_15BIT || format == DF_16BIT || format == DF_32BIT ? DF_24BIT
                                                                                                          : format);
  if (bits == 0) return 0;
  const int32_t w = image->image.width, h = image->image.height;
  // A null out is a size query; nothing is drawn.
  if (out == nullptr) return DibImageSize(w, h, bits);
  if (DescribeDIB(app, format, w, h, out) == 0) return 0;
  // The surface is built from the header that DescribeDIB has just written, so this order matters.
  BackendPtr dib(new (std::nothrow) cDIBSurface(out, DibBits(out), 1));
  BackendPtr view(NewImageView(app, image));
  if (dib.p == nullptr || view.p == nullptr || dib.p->depth == 0) return 0;
  return view.p->Blit(dib.p, 0, 0, 0, 0, w, h, BLIT_OPAQUE, 0, 0, 0);
}

void FillDIB(void* dib, size_t dibBytes, RGBColour colour) {
  DibLayout layout;
  // Bitmaps with colour masks are left untouched. For 8-bit ones the pixels are taken to follow
  // 256 colour slots, whatever clrUsed says.
  if (!ReadDib(dib, dibBytes, true, layout) || layout.header.compression != 0) return;
  auto* base = static_cast<uint8_t*>(dib);
  BackendPtr view(new (std::nothrow) cDIBSurface(static_cast<BitmapInfoHeader*>(dib), base + layout.pixelOffset, 1));
  if (view.p == nullptr || view.p->depth == 0) return;
  view.p->FillRect(0, 0, view.p->width, view.p->height, colour);
}

void RemapDIBToApp(void* dib, size_t dibBytes, AppContext* app, const uint8_t* table) {
  DibLayout layout;
  if (app == nullptr || app->palette == nullptr || !ReadDib(dib, dibBytes, true, layout) ||
      layout.header.bitCount != 8 || layout.header.compression != 0)
    return;
  auto* base = static_cast<uint8_t*>(dib);
  BackendPtr view(new (std::nothrow) cDIBSurface(static_cast<BitmapInfoHeader*>(dib), base + layout.pixelOffset,
                                                 table == nullptr ? 1 : 0));
  if (view.p == nullptr || view.p->depth == 0) return;
  if (table != nullptr) {
    view.p->ApplyRemapTable(table);
  } else {
    // The view takes its own reference to the application's palette. The old palette is still
    // needed for the remap, so it is released after that.
    SharedPalette* from = view.p->palette;
    view.p->palette = PaletteAddRef(app->palette);
    view.p->RemapFromPalette(from);
    PaletteRelease(from);
  }
  // The pixels now index the application's palette, so the colour table is rewritten to match.
  // ReadDib has checked that all 256 slots lie inside the bitmap.
  uint8_t* colours = base + 40;
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry& e = app->palette->entries[i];
    colours[4 * i] = e.blue;
    colours[4 * i + 1] = e.green;
    colours[4 * i + 2] = e.red;
    colours[4 * i + 3] = 0;
  }
}

int32_t AddImageFromDIB(AppContext* app, const ImagePoints* points, const void* dib, size_t dibBytes,
                        RGBColour transparent, uint32_t flags) {
  DibLayout layout;
  // Here the colour table has the length clrUsed states, so the pixels may start before offset
  // 1064.
  if (app == nullptr || points == nullptr || !ReadDib(dib, dibBytes, false, layout)) return 0;
  const BitmapInfoHeader& h = layout.header;
  const int32_t w = h.width, height = h.height < 0 ? -h.height : h.height;
  // The alpha plane follows the bitmap (a 16-bit bitmap without masks counts as 15 bits).
  const uint8_t* alpha = nullptr;
  if (flags & AI_ALPHA) {
    const int32_t sizeBits = h.bitCount == 16 && h.compression != 3 ? 15 : h.bitCount;
    const uint64_t offset = static_cast<uint32_t>(DibImageSize(w, height, sizeBits));
    const uint64_t alphaBytes = static_cast<uint64_t>(AlphaRowBytes(w)) * height;
    // The sum is done in 64 bits, and an alpha plane that would run past the bitmap's length
    // refuses the whole image.
    if (offset == 0 || offset + alphaBytes > dibBytes) return 0;
    alpha = static_cast<const uint8_t*>(dib) + offset;
  }
  // The bitmap is only read; the view needs writable pointers by its interface.
  auto* header = static_cast<BitmapInfoHeader*>(const_cast<void*>(dib));
  BackendPtr source(new (std::nothrow) cDIBSurface(header, reinterpret_cast<uint8_t*>(header) + layout.pixelOffset, 1));
  if (source.p == nullptr || source.p->depth == 0) return 0;

  // No pixels are passed in; they are drawn through a view of the new entry below.
  const int32_t id = AddImage(app, w, height, points->hotSpotX, points->hotSpotY, points->actionX, points->actionY,
                              transparent, (flags & AI_ALPHA) | static_cast<uint32_t>(AppFormat(app)), nullptr, 0,
                              nullptr);
  if (id == 0) return 0;
  auto* image = reinterpret_cast<ImageEntry*>(BankGetEntry(app, BANK_IMAGES, id));
  {
    // The inner block ends the view before the entry can be released as a duplicate.
    BackendPtr view(NewImageView(app, image));
    if (view.p == nullptr || view.p->firstRow == nullptr ||
        source.p->Blit(view.p, 0, 0, 0, 0, w, height, BLIT_OPAQUE, 0, 0, 0) == 0) {
      // Without its pixels the new image is of no use, so its identifier is given up again.
      DeleteImage(app, id);
      return 0;
    }
    // The remap works on indices already in the view, so it has to follow the blit.
    if (source.p->depth == 8 && view.p->depth == 8) view.p->RemapFromPalette(source.p->palette);
    if (alpha != nullptr && view.p->alphaFirstRow != nullptr)
      std::memcpy(view.p->alphaFirstRow, alpha, static_cast<size_t>(AlphaRowBytes(w)) * height);
  }
  // The pixels were written after the entry was added, so the checksum is computed now, before the
  // duplicate search that compares it.
  image->entry.checksum = BankChecksum(&image->entry, BANK_IMAGES);
  if (flags & AI_SHARE) {
    const int32_t other = BankFindDuplicate(app, BANK_IMAGES, &image->entry);
    if (other != 0) {
      // The twin gains a reference and the new image gives up its own. If 7 was just added and
      // equals 3, the caller gets 3.
      BankAddRef(app, BANK_IMAGES, other);
      BankRelease(app, BANK_IMAGES, id);
      return other;
    }
  }
  return id;
}

int32_t AddImageFromDIBShared(AppContext* app, const ImagePoints* points, const void* dib, size_t dibBytes) {
  // Without AI_ALPHA any bytes behind the bitmap are ignored, and the transparent colour is 0.
  return AddImageFromDIB(app, points, dib, dibBytes, 0, AI_SHARE);
}

}  // namespace korvo
