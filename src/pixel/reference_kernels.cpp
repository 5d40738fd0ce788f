// Scalar reference kernels: one pixel at a time, straight from the pixel rules, with no
// attempt at speed. The optimized kernels must produce exactly the same bytes; the
// randomized tests hold them to it.
#include <cstring>

#include "korvos/pixel/conversions.h"
#include "pixel/alpha.h"
#include "pixel/kernel_sets.h"
#include "pixel/pixel_format.h"

namespace korvo::pixel {
namespace {

template <class D>
using IO = typename D::IO;

// The colour is packed without the zero rule, so filling a 15-bit surface with 0x010101 stores 0.
// For 8 bits the low byte is taken as an index and no palette is consulted. At 32 bits the fourth
// byte becomes 0.
template <class D>
void RefFillBlock(const SurfaceDesc* d, int32_t x, int32_t y, int32_t pitch, int32_t width, int32_t height,
                  uint32_t colour) {
  uint32_t native;
  if constexpr (D::kClass == 0) {
    native = colour & 0xFF;
  } else {
    native = D::Pack(colour);
  }
  for (int32_t j = 0; j < height; ++j) {
    uint8_t* row = RowAddress(d, x, y + j, pitch, D::kBytes);
    for (int32_t i = 0; i < width; ++i) IO<D>::Store(row + i * D::kBytes, native);
  }
}

// Copies raw bytes with the source's pixel size, so both surfaces must have the same format. Rows
// and bytes go forward only; overlapping areas need RefMoveBlock, which picks its direction.
void RefBlitOpaque(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx,
                   int32_t sy, int32_t width, int32_t height) {
  const int32_t bytes = width * src->bytesPerPixel;
  for (int32_t j = 0; j < height; ++j) {
    uint8_t* out = dst->PixelAddress(dx, dy + j);
    const uint8_t* in = src->PixelAddress(sx, sy + j);
    for (int32_t b = 0; b < bytes; ++b) out[b] = in[b];
  }
}

template <class D>
void RefBlitTransparent(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx,
                        int32_t sy, int32_t width, int32_t height) {
  // A source with an alpha plane is handed over whole, and its transparent colour is not looked at
  // here.
  if (src->alphaFirstRow != nullptr) return BlitTransparentAlpha(dst, dx, dy, src, sx, sy, width, height);
  // The key comes from the source surface. At 32 bits the fourth byte takes part in the
  // comparison, so 0x01FF00FF is drawn when the key is 0x00FF00FF.
  const uint32_t key = TransparentOf<D::kBytes>(src);
  for (int32_t j = 0; j < height; ++j) {
    uint8_t* out = dst->PixelAddress(dx, dy + j);
    const uint8_t* in = src->PixelAddress(sx, sy + j);
    for (int32_t i = 0; i < width; ++i) {
      const uint32_t s = IO<D>::Load(in + i * D::kBytes);
      if (s != key) IO<D>::Store(out + i * D::kBytes, s);
    }
  }
}

// Swaps whole pixels from both ends inwards, which keeps the byte order inside each pixel. With
// width 5 it swaps 0 with 4 and 1 with 3, and pixel 2 stays.
template <class D>
void RefMirrorRows(const SurfaceDesc* d, int32_t x, int32_t y, int32_t pitch, int32_t width, int32_t height) {
  for (int32_t j = 0; j < height; ++j) {
    uint8_t* row = RowAddress(d, x, y + j, pitch, D::kBytes);
    for (int32_t i = 0; i < width / 2; ++i) {
      uint8_t* a = row + i * D::kBytes;
      uint8_t* b = row + (width - 1 - i) * D::kBytes;
      const uint32_t va = IO<D>::Load(a);
      IO<D>::Store(a, IO<D>::Load(b));
      IO<D>::Store(b, va);
    }
  }
}

template <class D>
void RefReplaceColour(const SurfaceDesc* d, int32_t x, int32_t y, int32_t width, int32_t height, int32_t,
                      uint32_t newValue, uint32_t oldValue) {
  uint32_t to, from;
  if constexpr (D::kClass == 0) {
    to = newValue & 0xFF;
    from = oldValue & 0xFF;
  } else {
    // Both colours are truncated like a fill. At 15 bits, red values 0 to 7 all pack to 0, so an
    // old value of 0x000007 also matches black pixels. At 32 bits the packed fourth byte is 0, so
    // a pixel with another fourth byte does not match.
    to = D::Pack(newValue);
    from = D::Pack(oldValue);
  }
  for (int32_t j = 0; j < height; ++j) {
    uint8_t* row = d->PixelAddress(x, y + j);
    for (int32_t i = 0; i < width; ++i) {
      if (IO<D>::Load(row + i * D::kBytes) == from) IO<D>::Store(row + i * D::kBytes, to);
    }
  }
}

// One pixel of source depth S converted into destination depth T.
template <class S, class T>
uint32_t RefConvertPixel(const SurfaceDesc* dst, const SurfaceDesc* src, uint32_t s) {
  if constexpr (S::kClass == T::kClass) {
    // For two 8-bit surfaces this copies the index even if their palettes differ; mapping between
    // palettes is the work of BuildRemapTable and RemapIndices.
    return s;  // same format: the pixel as it is
  } else if constexpr (T::kClass == 0) {
    // Native 0 is black in every RGB format, and ColourToIndex gives 0 for black, so this only
    // saves the lookup. A 32-bit black with a non-zero fourth byte reaches the same 0 through the
    // lookup.
    if (S::kClass != 0 && s == 0) return 0;
    return static_cast<uint32_t>(ColourToIndex(dst->palette, NativeRGB<S>(src->palette, s)));
  } else {
    // PackConverted applies the zero rule: 0x010101 would truncate to 0 at 15 bits and is stored
    // as 1, while true black stays 0.
    return T::PackConverted(NativeRGB<S>(src->palette, s));
  }
}

// The source and destination positions advance by their own pixel sizes, so the two areas must not
// overlap.
template <class S, class T>
void RefConvertRowsTo(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx,
                      int32_t sy, int32_t width, int32_t height) {
  for (int32_t j = 0; j < height; ++j) {
    uint8_t* out = dst->PixelAddress(dx, dy + j);
    const uint8_t* in = src->PixelAddress(sx, sy + j);
    for (int32_t i = 0; i < width; ++i) {
      const uint32_t s = IO<S>::Load(in + i * S::kBytes);
      IO<T>::Store(out + i * T::kBytes, RefConvertPixel<S, T>(dst, src, s));
    }
  }
}

// The source depth S is fixed by the table the kernel sits in, and the destination depth is chosen
// at run time. Callers must therefore take ConvertRows from the source's table. An unknown
// destination class draws nothing.
template <class S>
void RefConvertRows(const SurfaceDesc* dst, int32_t dx, int32_t dy, int32_t, const SurfaceDesc* src, int32_t sx,
                    int32_t sy, int32_t width, int32_t height) {
  switch (dst->depthClass) {
    case 0: return RefConvertRowsTo<S, Depth8>(dst, dx, dy, src, sx, sy, width, height);
    case 1: return RefConvertRowsTo<S, Depth15>(dst, dx, dy, src, sx, sy, width, height);
    case 2: return RefConvertRowsTo<S, Depth16>(dst, dx, dy, src, sx, sy, width, height);
    case 3: return RefConvertRowsTo<S, Depth24>(dst, dx, dy, src, sx, sy, width, height);
    case 4: return RefConvertRowsTo<S, Depth32>(dst, dx, dy, src, sx, sy, width, height);
    default: return;
  }
}

// Swaps the outermost rows first and works inwards; with height 5 row 2 stays. The extent of each
// row is rowBytes, counted from pixel x, and the width argument is ignored.
template <int Bytes>
void RefFlipRows(const SurfaceDesc* d, int32_t x, int32_t y, int32_t pitch, int32_t, int32_t height,
                 int32_t rowBytes) {
  for (int32_t i = 0; i < height / 2; ++i) {
    uint8_t* a = RowAddress(d, x, y + i, pitch, Bytes);
    uint8_t* b = RowAddress(d, x, y + height - 1 - i, pitch, Bytes);
    for (int32_t k = 0; k < rowBytes; ++k) {
      const uint8_t t = a[k];
      a[k] = b[k];
      b[k] = t;
    }
  }
}

template <int Bytes>
void RefMoveBlock(const SurfaceDesc* d, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t width,
                  int32_t height) {
  using P = PixelIO<Bytes>;
  // The direction ensures that each source pixel is read before it is overwritten. Moving three
  // pixels from x = 0 to x = 1 in one row runs backwards, 2 to 3 first; going forward would spread
  // pixel 0 over the whole run. When the source lies below, or level and to the right, forward is
  // the right order.
  if (sy > dy || (sy == dy && sx >= dx)) {
    for (int32_t j = 0; j < height; ++j)
      for (int32_t i = 0; i < width; ++i)
        P::Store(d->PixelAddress(dx + i, dy + j), P::Load(d->PixelAddress(sx + i, sy + j)));
  } else {
    for (int32_t j = height - 1; j >= 0; --j)
      for (int32_t i = width - 1; i >= 0; --i)
        P::Store(d->PixelAddress(dx + i, dy + j), P::Load(d->PixelAddress(sx + i, sy + j)));
  }
}

// Stops at the first pixel that differs from the key. An empty surface gives 1, as it does in
// RefNoPixelTransparent, so both can be true at once.
template <int Bytes>
int32_t RefAllPixelsTransparent(const SurfaceDesc* d) {
  const uint32_t key = TransparentOf<Bytes>(d);
  for (int32_t y = 0; y < d->height; ++y)
    for (int32_t x = 0; x < d->width; ++x)
      if (PixelIO<Bytes>::Load(d->PixelAddress(x, y)) != key) return 0;
  return 1;
}

template <int Bytes>
int32_t RefNoPixelTransparent(const SurfaceDesc* d) {
  const uint32_t key = TransparentOf<Bytes>(d);
  for (int32_t y = 0; y < d->height; ++y)
    for (int32_t x = 0; x < d->width; ++x)
      if (PixelIO<Bytes>::Load(d->PixelAddress(x, y)) == key) return 0;
  return 1;
}

template <int Bytes>
int32_t RefOpaqueBounds(const SurfaceDesc* d, Rect* bounds) {
  if (d->width < 1 || d->height < 1) return 0;
  const uint32_t key = TransparentOf<Bytes>(d);
  // The box starts inside out so that the first opaque pixel sets all four sides. If none is found
  // the start values remain: a 10 by 8 surface gives {9, 7, 1, 1} and still returns 1. The result
  // therefore says only that the surface has pixels.
  int32_t left = d->width - 1, top = d->height - 1, right = 0, bottom = 0;
  for (int32_t y = 0; y < d->height; ++y) {
    for (int32_t x = 0; x < d->width; ++x) {
      if (PixelIO<Bytes>::Load(d->PixelAddress(x, y)) == key) continue;
      if (x < left) left = x;
      if (y < top) top = y;
      if (x > right) right = x;
      if (y > bottom) bottom = y;
    }
  }
  *bounds = Rect{left, top, right + 1, bottom + 1};
  return 1;
}

// Leaves the single-pixel, blend and ink slots as they are. RefBlitOpaque needs no depth type
// because it reads the pixel size from the source surface.
template <class D>
void InstallOne(PixelKernelTable& t) {
  t.FillBlock = RefFillBlock<D>;
  t.BlitTransparent = RefBlitTransparent<D>;
  t.BlitOpaque = RefBlitOpaque;
  t.MirrorRows = RefMirrorRows<D>;
  t.ReplaceColourPixels = RefReplaceColour<D>;
  t.ConvertRows = RefConvertRows<D>;
}

template <int Bytes>
void InstallDirectOne(DirectRoutines& r) {
  r.FlipRows = RefFlipRows<Bytes>;
  r.MoveBlock = RefMoveBlock<Bytes>;
  r.AllPixelsTransparent = RefAllPixelsTransparent<Bytes>;
  r.NoPixelTransparent = RefNoPixelTransparent<Bytes>;
  r.OpaqueBounds = RefOpaqueBounds<Bytes>;
}

}  // namespace

// Expects tables that are already filled, since it replaces only some slots. Depth15 and Depth16
// have separate tables but share sets[1], because the direct routines depend only on the pixel
// size.
void InstallReference(PixelKernelTable* tables, DirectRoutines* sets) {
  InstallOne<Depth8>(tables[0]);
  InstallOne<Depth15>(tables[1]);
  InstallOne<Depth16>(tables[2]);
  InstallOne<Depth24>(tables[3]);
  InstallOne<Depth32>(tables[4]);
  InstallDirectOne<1>(sets[0]);
  InstallDirectOne<2>(sets[1]);
  InstallDirectOne<3>(sets[2]);
  InstallDirectOne<4>(sets[3]);
}

}  // namespace korvo::pixel
