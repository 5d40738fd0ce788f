// Views over memory the surface does not own: packed bitmaps and bank images.
#include <cstdlib>
#include <cstring>
#include <new>

#include "korvos/display/app_context.h"
#include "korvos/files/bank_records.h"
#include "korvos/files/memory.h"
#include "korvos/pixel/conversions.h"
#include "korvos/surfaces/memory.h"
#include "surfaces/run_tables.h"

namespace korvo {
namespace {

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  // Copying the bytes avoids an aligned read, which the address may not allow.
  std::memcpy(&v, p, 4);
  return v;
}

void SetTransparentAsStored(cSurfaceImplementation* s, RGBColour colour) {
  // Without a palette an 8-bit view keeps no transparent index.
  if (s->depthClass == DC_8 && s->palette == nullptr) {
    // The colour is still recorded as given, but the native value is set to 0 directly, since
    // there is no palette to look the colour up in.
    s->transparentColour = static_cast<int32_t>(colour);
    s->transparentNative = 0;
    return;
  }
  s->SetTransparentColour(colour);
}

}  // namespace

// cDIBSurface

cDIBSurface::cDIBSurface(const BitmapInfoHeader* h, uint8_t* pixels, int32_t withPalette) {
  // INT32_MIN has no positive counterpart, so negating it for the height below would overflow.
  // Each early return in this constructor leaves an empty view.
  if (h == nullptr || h->width <= 0 || h->height == 0 || h->height == INT32_MIN) return;
  const auto* base = reinterpret_cast<const uint8_t*>(h);
  int32_t bits = h->bitCount;
  const uint8_t* after = base + 40;
  // With compression 3 the three channel masks follow the 40-byte header, and they, not the bit
  // count alone, decide the layout.
  if (h->compression == 3) {
    const uint32_t r = ReadU32(base + 40), g = ReadU32(base + 44), b = ReadU32(base + 48);
    // Only layouts that the surface depths can express are accepted. A 16-bit pixel with five bits
    // per channel is depth 15, and one with six green bits is depth 16.
    if (bits == 16 && r == 0x7C00 && g == 0x03E0 && b == 0x001F) bits = 15;
    else if (bits == 16 && r == 0xF800 && g == 0x07E0 && b == 0x001F) bits = 16;
    else if (bits == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) bits = 32;
    else return;
    // The pixels start after the three 4-byte masks: 40 + 12 = 52.
    after = base + 52;
  } else if (h->compression == 0) {
    // Rows that pack several pixels into a byte are not addressable by the kernels.
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return;
    // An uncompressed 16-bit bitmap has five bits per channel, which is depth 15 here.
    if (bits == 16) bits = 15;
  } else {
    return;
  }
  width = h->width;
  height = h->height < 0 ? -h->height : h->height;
  clipRight = width;
  clipBottom = height;
  stride = DibRowBytes(width, bits);
  if (stride == 0) {
    // The size was already stored above, so it has to be taken back for the view to count as
    // empty.
    width = height = clipRight = clipBottom = 0;
    return;
  }
  // A positive height means that the bottom row is stored first. The pitch is then negative, so
  // moving down the picture moves back in memory.
  bottomUp = h->height > 0;
  pitch = bottomUp ? -stride : stride;
  if (bits == 8) {
    // A count of 0 stands for the full table, and an 8-bit index cannot reach more than 256
    // colours.
    uint32_t colours = h->clrUsed != 0 ? h->clrUsed : 256;
    if (colours > 256) colours = 256;
    if (withPalette) {
      LogPalette lp{};
      lp.version = kPaletteVersion;
      lp.count = static_cast<uint16_t>(colours);
      for (uint32_t i = 0; i < colours; ++i) {
        const uint8_t* q = base + 40 + 4 * i;  // blue, green, red, reserved
        // The file stores blue first and the palette entry red first, so the bytes are swapped;
        // the reserved byte is dropped.
        lp.entries[i] = {q[2], q[1], q[0], 0};
      }
      palette = PaletteCreate(&lp);
      after = base + 40 + 4 * static_cast<size_t>(colours);
    } else {
      after = base + 40 + 4 * 256;
    }
  }
  SetDepth(bits);
  // Pixels passed separately win over those that follow the header. Either way the memory stays
  // the caller's and must outlive the view.
  buffer = pixels != nullptr ? pixels : const_cast<uint8_t*>(after);
  // With 3 rows and a stride of 8, a bottom-up view has its top row at buffer + 16 and reaches the
  // next at buffer + 8.
  firstRow = bottomUp ? buffer + static_cast<ptrdiff_t>(height - 1) * stride : buffer;

  if (bits == 32) {
    CreateAlphaPlane();
    // Without memory for the plane the view remains usable, just without alpha.
    if (alphaFirstRow == nullptr) return;
    bool opaque = true;
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* row = PixelAddress(0, y);
      uint8_t* alpha = AlphaAddress(0, y);
      for (int32_t x = 0; x < width; ++x) {
        // The fourth byte of each pixel is copied into a separate plane, so later changes to that
        // byte in the bitmap do not show up there.
        alpha[x] = row[4 * x + 3];
        opaque = opaque && alpha[x] == 255;
      }
    }
    // A plane that is 255 throughout says nothing, so it is dropped and the view counts as one
    // without alpha.
    if (opaque) FreeAlphaPlane();
  }
}

cSurfaceImplementation* cDIBSurface::Destroy(int32_t destroyFlags) {
  BaseCleanup();
  // The pointers are only cleared, because the pixels belong to the caller.
  buffer = firstRow = nullptr;
  if (destroyFlags & 1) delete this;
  return this;
}

// A bitmap view cannot make a sibling, so callers must be ready for null.
cSurfaceImplementation* cDIBSurface::CreateSimilar(int32_t, int32_t) { return nullptr; }
int32_t cDIBSurface::SetFormat(int32_t) { return 0; }

// cImageSurface

cImageSurface::cImageSurface(const AppContext* app, const ImageEntry* image) {
  if (app == nullptr) return;
  // The depth must be set before ShowImage, which works out the row size from it and gives up when
  // it is 0.
  SetDepth(AppDepth(app));
  if (depthClass == DC_8) palette = PaletteAddRef(app->palette);
  ShowImage(image);
}

cImageSurface::cImageSurface(const AppContext* app, int32_t w, int32_t h, RGBColour transparent, uint8_t* pixels,
                             uint8_t* alpha) {
  if (app == nullptr) return;
  SetDepth(AppDepth(app));
  if (depthClass == DC_8) palette = PaletteAddRef(app->palette);
  flags = 0;
  if (pixels == nullptr || w <= 0 || h <= 0) return;
  const int64_t rowBytes = ImageRowBytes(w, depth);
  // The row size is computed in 64 bits so that a too wide image is caught here, before it is
  // narrowed to the 32-bit stride.
  if (rowBytes == 0 || rowBytes > INT32_MAX) return;
  width = w;
  height = h;
  clipRight = w;
  clipBottom = h;
  stride = pitch = static_cast<int32_t>(rowBytes);
  buffer = firstRow = pixels;
  if (alpha != nullptr) {
    alphaBuffer = alphaFirstRow = alpha;
    alphaStride = alphaPitch = static_cast<int32_t>(AlphaRowBytes(w));
  }
  SetTransparentAsStored(this, transparent);
}

void cImageSurface::ShowImage(const ImageEntry* image) {
  // All view state is cleared before the image is examined, so a refused image leaves an empty
  // view and not the previous picture. The plain kernel table is restored as well, in case the
  // last image was encoded.
  flags = 0;
  width = height = clipLeft = clipTop = clipRight = clipBottom = 0;
  stride = pitch = 0;
  buffer = firstRow = nullptr;
  alphaBuffer = alphaFirstRow = nullptr;
  alphaStride = alphaPitch = 0;
  kernels = GetKernelTable(depthClass);
  if (image == nullptr || depth == 0) return;
  const ImageHeader& ih = image->image;
  const bool encoded = (ih.flags & IMAGE_RUNS) != 0;
  const int64_t rowBytes = ImageRowBytes(ih.width, depth);
  const int64_t alphaBytes = AlphaRowBytes(ih.width) * (ih.height < 0 ? 0 : ih.height);
  // The size of an encoded image does not follow from its dimensions; its own size word is checked
  // further down.
  const int64_t pixelBytes = encoded ? 0 : rowBytes * ih.height;
  const int64_t dataSize = image->entry.dataSize;
  // The entry must hold what its header claims; otherwise the view stays empty.
  if (ih.width <= 0 || ih.height <= 0 || rowBytes == 0 || rowBytes > INT32_MAX) return;
  if (pixelBytes > dataSize || ((ih.flags & IMAGE_HAS_ALPHA) && pixelBytes + alphaBytes > dataSize)) return;
  if (encoded) {
    // A run block starts with its own total size, which must fit in what the entry holds.
    const int64_t room = dataSize - ((ih.flags & IMAGE_HAS_ALPHA) ? alphaBytes : 0);
    if (room < 4) return;
    uint32_t blockSize;
    std::memcpy(&blockSize, image->Data(), sizeof blockSize);
    // The block size includes its own 4 bytes, so a smaller value cannot be right.
    if (blockSize < 4 || blockSize > room) return;
  }
  width = ih.width;
  height = ih.height;
  clipRight = width;
  clipBottom = height;
  stride = pitch = static_cast<int32_t>(rowBytes);
  buffer = firstRow = const_cast<uint8_t*>(image->Data());
  if (ih.flags & IMAGE_HAS_ALPHA) {
    // The alpha plane is found from the end of the data, not from the end of the pixels: with 100
    // data bytes and 20 of alpha it starts at 80. This also works for encoded images, whose blocks
    // vary in length.
    alphaBuffer = alphaFirstRow = buffer + (dataSize - alphaBytes);
    alphaStride = alphaPitch = static_cast<int32_t>(AlphaRowBytes(width));
  }
  SetTransparentAsStored(this, ih.transparentColour);
  // The kernel table is the only record that the image is encoded; IsEncoded reads it back.
  if (encoded) kernels = GetRunKernelTable(depthClass);
}

cSurfaceImplementation* cImageSurface::Destroy(int32_t destroyFlags) {
  // Views of bank images do not own their pixels; only surfaces made by CreateSimilar do, and
  // theirs are freed here.
  if (ownsBuffer) MemFreeBlock(buffer);
  ownsBuffer = 0;
  buffer = firstRow = nullptr;
  BaseCleanup();
  if (destroyFlags & 1) delete this;
  return this;
}

cSurfaceImplementation* cImageSurface::CreateSimilar(int32_t w, int32_t h) {
  if (w <= 0 || h <= 0 || depth == 0) return nullptr;
  const int32_t rowBytes = DibRowBytes(w, depth);
  // The product is taken in 64 bits, since MemAlloc receives a 32-bit size and a wrapped value
  // would give too small a buffer.
  if (rowBytes == 0 || int64_t{rowBytes} * h > UINT32_MAX) return nullptr;
  auto* s = new (std::nothrow) cImageSurface();
  if (s == nullptr) return nullptr;
  InitFromPrototype(s, this, w, h, rowBytes);
  // A similar surface always holds plain pixels: blitting an encoded image into it decodes it.
  s->kernels = GetKernelTable(depthClass);
  s->bottomUp = 0;
  // Rows of the new surface run top-down without gaps, whatever the prototype's direction, so
  // bottomUp and pitch are set again after the copy.
  s->pitch = rowBytes;
  if (!MemAlloc(static_cast<uint32_t>(int64_t{rowBytes} * h), &s->buffer)) {
    s->Destroy(1);
    return nullptr;
  }
  s->firstRow = s->buffer;
  // Ownership is noted only once the allocation has succeeded, as Destroy frees the buffer on the
  // strength of this flag.
  s->ownsBuffer = 1;
  return s;
}

int32_t cImageSurface::SetFormat(int32_t) { return 0; }

int32_t cImageSurface::IsEncoded() { return kernels != GetKernelTable(depthClass) ? 1 : 0; }

void cImageSurface::SetImage(const ImageEntry* image) {
  // A null image keeps the current picture, whereas ShowImage itself would empty the view.
  if (image == nullptr) return;
  // An owned buffer has to be freed first, because ShowImage overwrites the only pointer to it.
  if (ownsBuffer) MemFreeBlock(buffer);
  ownsBuffer = 0;
  ShowImage(image);
}

void cImageSurface::SetViewDepth(int32_t bits, SharedPalette* newPalette) {
  SharedPalette* old = palette;
  // Only the format changes here. Stride and kernels keep their old values until ShowImage works
  // them out for the new depth.
  depth = bits;
  depthClass = DepthClassOf(bits);
  bytesPerPixel = BytesPerPixelOf(bits);
  // The new palette gains its reference before the old one loses its own, so passing the palette
  // already in use cannot drop its count to zero in between.
  palette = bits <= 8 ? PaletteAddRef(newPalette) : nullptr;
  PaletteRelease(old);
  bottomUp = 0;
}

}  // namespace korvo
