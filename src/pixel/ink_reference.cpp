// Scalar reference of the ink effects: one pixel at a time, every channel formula written out
// as the effect defines it, working on RGB colours. The weights and colours are taken from the
// parameter on every pixel rather than from the fields Init derives, so that the optimized
// paths (which use those fields) are checked against an independent reading.
#include <algorithm>

#include "korvos/pixel/conversions.h"
#include "pixel/alpha.h"
#include "pixel/ink.h"
#include "pixel/ink_sets.h"
#include "pixel/palette_match.h"
#include "pixel/pixel_format.h"

namespace korvo::pixel {
namespace {

template <class D>
using IO = typename D::IO;

enum class Lookup { Nearest, ColourToIndex };

// A result colour as a native pixel. 8 bits: through the destination palette's colour cache,
// an empty cell being computed and filled; 32 bits: fourth byte 0.
template <class D>
uint32_t NativeOf(const InkState* st, RGBColour c, Lookup how) {
  if constexpr (D::kClass == 0) {
    SharedPalette* palette = st->palette;
    auto compute = [&] {
      return how == Lookup::Nearest ? NearestPaletteIndex(PaletteEntriesOf(palette), 256, c)
                                    : ColourToIndex(palette, c);
    };
    if (palette == nullptr || palette->colourCache == nullptr) return static_cast<uint32_t>(compute());
    uint8_t& cell = palette->colourCache[PaletteCacheCell(RGBRed(c), RGBGreen(c), RGBBlue(c))];
    if (cell == 0) cell = static_cast<uint8_t>(compute());
    return cell;
  } else {
    return D::Pack(c);
  }
}

template <class F>
RGBColour EachChannel(RGBColour s, RGBColour d, F f) {
  return MakeRGB(f(RGBRed(s), RGBRed(d)), f(RGBGreen(s), RGBGreen(d)), f(RGBBlue(s), RGBBlue(d)));
}

// Per channel (s x (128 - k) + d x k) >> 7, or in the packed form s + ((d - s) x k >> 7)
// with a flooring shift; the two are equal.
RGBColour Blend(RGBColour s, RGBColour d, uint32_t k, bool packed) {
  const int32_t w = static_cast<int32_t>(k);
  return EachChannel(s, d, [&](uint32_t a, uint32_t b) {
    const int32_t x = static_cast<int32_t>(a), y = static_cast<int32_t>(b);
    return static_cast<uint32_t>(packed ? x + (((y - x) * w) >> 7) : (x * (128 - w) + y * w) >> 7);
  });
}

uint32_t WeightOf(uint32_t value) { return std::min(value, kInkMaxWeight); }

template <class D>
constexpr uint32_t kAllBits = D::IO::kMask;

// One pixel of an effect. rowForm: the row and run routines' reading of code 2 at 32 bits
// (all four bytes inverted) instead of the pixel routine's (colour bytes only).
template <class D>
uint32_t RefInk(const InkState* st, int32_t code, bool packed, bool rowForm, uint32_t s, uint32_t d) {
  const uint32_t param = st->parameter;
  switch (code) {
    case 1:
      return NativeOf<D>(st, Blend(NativeRGB<D>(st->palette, s), NativeRGB<D>(st->palette, d), WeightOf(param), packed), Lookup::Nearest);
    case 2:
      if constexpr (D::kClass == 4) return rowForm ? ~s : s ^ 0x00FFFFFFu;
      return s ^ kAllBits<D>;
    case 3: return s ^ d;
    case 4: return s & d;
    case 5: return s | d;
    case 6: {
      const bool background = D::kClass == 0 ? d == 0 : d == st->transparentNative;
      const RGBColour under = background ? (param & 0xFFFFFF) : NativeRGB<D>(st->palette, d);
      return NativeOf<D>(st, Blend(NativeRGB<D>(st->palette, s), under, WeightOf(param >> 24), packed), Lookup::ColourToIndex);
    }
    case 8: return d & ~s & kAllBits<D>;
    case 9:
      return NativeOf<D>(st, EachChannel(NativeRGB<D>(st->palette, s), NativeRGB<D>(st->palette, d),
                                         [](uint32_t a, uint32_t b) { return std::min(a + b, 255u); }),
                         Lookup::Nearest);
    case 10: {
      const RGBColour c = NativeRGB<D>(st->palette, s);
      const uint32_t grey = (5 * RGBRed(c) + 9 * RGBGreen(c) + 2 * RGBBlue(c)) >> 4;
      return NativeOf<D>(st, MakeRGB(grey, grey, grey), Lookup::Nearest);
    }
    case 11:
      return NativeOf<D>(st, EachChannel(NativeRGB<D>(st->palette, s), NativeRGB<D>(st->palette, d),
                                         [](uint32_t a, uint32_t b) { return b > a ? b - a : 0u; }),
                         Lookup::Nearest);
    case 12: {
      // The protected colour is compared as a colour at the depth's precision: 8-bit pixels by
      // their palette colour, and neither the fourth byte of a 32-bit pixel nor bit 15 of a
      // 15-bit one takes part.
      bool keep;
      if constexpr (D::kClass == 0) {
        keep = NativeRGB<D>(st->palette, d) == (param & 0xFFFFFF);
      } else {
        keep = D::Pack(NativeRGB<D>(st->palette, d)) == D::Pack(param & 0xFFFFFF);
      }
      if (keep) return d;
      return NativeOf<D>(st, Blend(NativeRGB<D>(st->palette, s), NativeRGB<D>(st->palette, d), WeightOf(param >> 24), packed),
                         Lookup::ColourToIndex);
    }
    default: return d;
  }
}

template <class D, int Code, bool Packed>
void RefInit(InkState* st) {
  InkInitFields(st, D::kClass, Code, Packed);
}

template <class D, int Code, bool Packed>
uint32_t RefPixel(InkState* st, uint32_t s, uint32_t d) {
  return RefInk<D>(st, Code, Packed, false, s, d);
}

// 8 bits: codes 6 and 12 have no row form and leave the destination as it is.
template <class D, int Code>
constexpr bool kRowIsNoOp = D::kClass == 0 && (Code == 6 || Code == 12);

template <class D, int Code, bool Packed>
void RefRow(InkState* st, const uint8_t* in, uint8_t* out, int32_t count) {
  if constexpr (kRowIsNoOp<D, Code>) return;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* o = out + i * D::kBytes;
    IO<D>::Store(o, RefInk<D>(st, Code, Packed, true, IO<D>::Load(in + i * D::kBytes), IO<D>::Load(o)));
  }
}

template <class D, int Code, bool Packed>
void RefRun(InkState* st, uint8_t* out, int32_t count) {
  if constexpr (kRowIsNoOp<D, Code>) return;
  const uint32_t t = st->transparentNative;
  if (t == 0) {
    if (Code == 3 || Code == 5 || Code == 8 || Code == 9 || Code == 11) return;  // the result is the destination
    if (Code == 4) {
      for (int32_t i = 0; i < count; ++i) IO<D>::Store(out + i * D::kBytes, 0);
      return;
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* o = out + i * D::kBytes;
    IO<D>::Store(o, RefInk<D>(st, Code, Packed, true, t, IO<D>::Load(o)));
  }
}

template <class D, int Code, bool Packed>
constexpr InkRoutines kRoutines = {RefInit<D, Code, Packed>, RefPixel<D, Code, Packed>, RefRow<D, Code, Packed>,
                                   RefRun<D, Code, Packed>};

template <class D, bool Packed>
const InkRoutines* RoutinesOf(int32_t code) {
  switch (code) {
    case 1: return &kRoutines<D, 1, Packed>;
    case 2: return &kRoutines<D, 2, Packed>;
    case 3: return &kRoutines<D, 3, Packed>;
    case 4: return &kRoutines<D, 4, Packed>;
    case 5: return &kRoutines<D, 5, Packed>;
    case 6: return &kRoutines<D, 6, Packed>;
    case 8: return &kRoutines<D, 8, Packed>;
    case 9: return &kRoutines<D, 9, Packed>;
    case 10: return &kRoutines<D, 10, Packed>;
    case 11: return &kRoutines<D, 11, Packed>;
    case 12: return &kRoutines<D, 12, Packed>;
    default: return nullptr;
  }
}

template <class D>
const InkRoutines* RoutinesOf(int32_t code, bool packed) {
  return packed ? RoutinesOf<D, true>(code) : RoutinesOf<D, false>(code);
}

template <class D>
void RefBlitOpaqueInk(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx,
                      int32_t sy, int32_t width, int32_t height, int32_t ink, uint32_t param) {
  const InkRoutines* r = RoutinesOf<D>(ink, InkPacked(dst));
  if (r == nullptr) {
    // No effect behind the code: drawn as the plain copy, as the front-end draws code 7.
    GetKernelTable(D::kClass)->BlitOpaque(dst, dx, dy, src, sx, sy, width, height);
    return;
  }
  InkState st;
  InkStateSetup(&st, dst, src, param);
  r->Init(&st);
  for (int32_t j = 0; j < height; ++j) r->Row(&st, src->PixelAddress(sx, sy + j), dst->PixelAddress(dx, dy + j), width);
}

template <class D>
void RefBlitTransparentInk(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx,
                           int32_t sy, int32_t width, int32_t height, int32_t ink, uint32_t param) {
  if (src->alphaFirstRow != nullptr) {
    BlitTransparentInkAlpha(dst, dx, dy, src, sx, sy, width, height, ink, param);
    return;
  }
  const bool packed = InkPacked(dst);
  const InkRoutines* r = RoutinesOf<D>(ink, packed);
  if (r == nullptr) {
    GetKernelTable(D::kClass)->BlitTransparent(dst, dx, dy, src, sx, sy, width, height);
    return;
  }
  InkState st;
  InkStateSetup(&st, dst, src, param);
  r->Init(&st);
  const uint32_t key = TransparentOf<D::kBytes>(src);
  // 32 bits, code 1, packed arithmetic: all four bytes blended, the fourth one included.
  const bool fourBytes = D::kClass == 4 && ink == 1 && packed;
  const int32_t k = static_cast<int32_t>(WeightOf(param));
  for (int32_t j = 0; j < height; ++j) {
    const uint8_t* in = src->PixelAddress(sx, sy + j);
    uint8_t* out = dst->PixelAddress(dx, dy + j);
    for (int32_t i = 0; i < width; ++i) {
      const uint32_t s = IO<D>::Load(in + i * D::kBytes);
      if (s == key) continue;
      uint8_t* o = out + i * D::kBytes;
      const uint32_t d = IO<D>::Load(o);
      if (fourBytes) {
        uint32_t v = 0;
        for (int b = 0; b < 32; b += 8) {
          const int32_t x = static_cast<int32_t>((s >> b) & 0xFF), y = static_cast<int32_t>((d >> b) & 0xFF);
          v |= static_cast<uint32_t>(x + (((y - x) * k) >> 7)) << b;
        }
        IO<D>::Store(o, v);
      } else {
        IO<D>::Store(o, r->Pixel(&st, s, d));
      }
    }
  }
}

template <class D>
void InstallOne(PixelKernelTable& t) {
  t.BlitTransparentInk = RefBlitTransparentInk<D>;
  t.BlitOpaqueInk = RefBlitOpaqueInk<D>;
}

}  // namespace

const InkRoutines* ReferenceInkRoutines(int32_t depthClass, int32_t code, bool packed) {
  switch (depthClass) {
    case 0: return RoutinesOf<Depth8>(code, packed);
    case 1: return RoutinesOf<Depth15>(code, packed);
    case 2: return RoutinesOf<Depth16>(code, packed);
    case 3: return RoutinesOf<Depth24>(code, packed);
    case 4: return RoutinesOf<Depth32>(code, packed);
    default: return nullptr;
  }
}

void InstallInkReference(PixelKernelTable* tables) {
  InstallOne<Depth8>(tables[0]);
  InstallOne<Depth15>(tables[1]);
  InstallOne<Depth16>(tables[2]);
  InstallOne<Depth24>(tables[3]);
  InstallOne<Depth32>(tables[4]);
}

}  // namespace korvo::pixel
