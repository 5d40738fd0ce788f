#pragma once
// The optimized ink routines and blits, written once over a vector policy V and a depth-traits
// type. Everything here has internal linkage: the wide translation unit compiles it for AVX2,
// the baseline one for SSE2, and the two copies must never be merged by the linker.
//
// Besides the members the copy kernels use (R, kBytes, Load, Store, Set1, CmpEq<Bytes>,
// Select, Mask, kFullMask), a policy provides: Set16, Zero, And, Or, Xor, AndNot(a, b) (= ~a &
// b), AddSatU8, SubSatU8, SubSatU16, Add16, Sub16, Mul16 (low half), Min16 (signed), Lo8/Hi8
// (the low/high bytes of each 128-bit lane widened to 16 bits), PackU16 (the inverse, with
// unsigned saturation) and the immediate shifts Srl16<N>, Sll16<N>, Sra16<N>.
//
// Where a depth has a vector form, rows are processed in whole registers and the last partial
// register through a small buffer, so that no byte outside the row is read or written and no
// pixel is combined twice. 24-bit rows of the effects that treat every byte alike are
// processed as byte streams; effects that compare whole pixels, the grey effect and 8-bit
// palette arithmetic are computed one pixel at a time.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "korvos/pixel/conversions.h"
#include "korvos/pixel/kernels.h"
#include "pixel/alpha.h"
#include "pixel/ink.h"
#include "pixel/ink_sets.h"
#include "pixel/palette_match.h"
#include "pixel/pixel_format.h"

namespace korvo::pixel {
namespace {

// Local rather than the standard one: a standard template instantiated here could be compiled
// for the wider instruction set and chosen by the linker for the baseline code.
template <class T>
inline T Smaller(T a, T b) {
  return b < a ? b : a;
}

// ---------------------------------------------------------------------------------------
// One pixel at a time

// Code 1 on two channel pairs: the channels two bytes apart share one 32-bit product.
inline uint32_t BlendPairs(uint32_t s, uint32_t d, uint32_t k, uint32_t kc) {
  const uint32_t outer = (((s & 0x00FF00FFu) * kc + (d & 0x00FF00FFu) * k) >> 7) & 0x00FF00FFu;
  const uint32_t middle = (((s & 0x0000FF00u) * kc + (d & 0x0000FF00u) * k) >> 7) & 0x0000FF00u;
  return outer | middle;
}

template <class F>
inline uint32_t ThreeChannels(uint32_t a, uint32_t b, F f) {
  uint32_t r = 0;
  for (int shift = 0; shift <= 16; shift += 8) r |= f((a >> shift) & 0xFF, (b >> shift) & 0xFF) << shift;
  return r;
}

// A colour as a palette index, through the destination palette's cache; an empty cell is
// computed once and kept. Without a cache (never from the front-end) every colour is searched.
inline uint32_t PaletteIndexOf(InkState* st, RGBColour c, bool nearest) {
  auto compute = [&] {
    return static_cast<uint32_t>(nearest ? NearestPaletteIndex(st->entries, 256, c) : ColourToIndex(st->palette, c));
  };
  if (st->cache == nullptr) return compute();
  uint8_t& cell = st->cache[PaletteCacheCell(RGBRed(c), RGBGreen(c), RGBBlue(c))];
  if (cell == 0) cell = static_cast<uint8_t>(compute());
  return cell;
}

// Channels in the order the arithmetic uses: RGB for palette and 15/16-bit colours, the native
// byte order (0x00RRGGBB) for 24 and 32 bits.
template <class D>
inline uint32_t ChannelsOf(const InkState* st, uint32_t n) {
  if constexpr (D::kClass == 0) return EntryColour(st->entries[n & 0xFF]);
  else if constexpr (D::kBytes == 2) return D::Unpack(n);
  else return n & 0xFFFFFF;
}

template <class D>
inline uint32_t NativeOf(InkState* st, uint32_t c, bool nearest) {
  if constexpr (D::kClass == 0) return PaletteIndexOf(st, c, nearest);
  else if constexpr (D::kBytes == 2) return D::Pack(c);
  else return c;  // 32 bits: the fourth byte is 0
}

template <class D>
inline uint32_t GreyOf(uint32_t c) {
  const uint32_t r = D::kClass >= 3 ? (c >> 16) & 0xFF : c & 0xFF;
  const uint32_t b = D::kClass >= 3 ? c & 0xFF : (c >> 16) & 0xFF;
  return ((5 * r + 9 * ((c >> 8) & 0xFF) + 2 * b) >> 4) * 0x010101u;
}

// Whether a destination pixel holds the protected colour of code 12 (state->derivedColour).
template <class D>
inline bool IsKeptColour(const InkState* st, uint32_t d) {
  if constexpr (D::kClass == 0) return ChannelsOf<D>(st, d) == (st->parameter & 0xFFFFFF);
  else if constexpr (D::kClass == 1) return (d & 0x7FFF) == st->derivedColour;
  else if constexpr (D::kClass == 4) return (d & 0xFFFFFF) == st->derivedColour;
  else return d == st->derivedColour;
}

// rowForm: the row and run reading of code 2 at 32 bits (all four bytes inverted).
template <class D, int Code>
inline uint32_t InkOne(InkState* st, uint32_t s, uint32_t d, bool rowForm) {
  constexpr uint32_t kAll = D::IO::kMask;
  const uint32_t k = st->weight & 0xFF, kc = st->weightComplement;
  if constexpr (Code == 1) {
    return NativeOf<D>(st, BlendPairs(ChannelsOf<D>(st, s), ChannelsOf<D>(st, d), k, kc), true);
  } else if constexpr (Code == 2) {
    if constexpr (D::kClass == 4) return rowForm ? ~s : s ^ 0x00FFFFFFu;
    return s ^ kAll;
  } else if constexpr (Code == 3) {
    return s ^ d;
  } else if constexpr (Code == 4) {
    return s & d;
  } else if constexpr (Code == 5) {
    return s | d;
  } else if constexpr (Code == 6) {
    const bool background = D::kClass == 0 ? d == 0 : d == st->transparentNative;
    const uint32_t under = background ? st->derivedColour : ChannelsOf<D>(st, d);
    return NativeOf<D>(st, BlendPairs(ChannelsOf<D>(st, s), under, k, kc), false);
  } else if constexpr (Code == 8) {
    return d & ~s & kAll;
  } else if constexpr (Code == 9) {
    return NativeOf<D>(st, ThreeChannels(ChannelsOf<D>(st, s), ChannelsOf<D>(st, d),
                                         [](uint32_t a, uint32_t b) { return Smaller(a + b, 255u); }),
                       true);
  } else if constexpr (Code == 10) {
    return NativeOf<D>(st, GreyOf<D>(ChannelsOf<D>(st, s)), true);
  } else if constexpr (Code == 11) {
    return NativeOf<D>(st, ThreeChannels(ChannelsOf<D>(st, s), ChannelsOf<D>(st, d),
                                         [](uint32_t a, uint32_t b) { return b > a ? b - a : 0u; }),
                       true);
  } else {
    static_assert(Code == 12);
    if (IsKeptColour<D>(st, d)) return d;
    return NativeOf<D>(st, BlendPairs(ChannelsOf<D>(st, s), ChannelsOf<D>(st, d), k, kc), false);
  }
}

// ---------------------------------------------------------------------------------------
// Whole registers

constexpr bool IsBitwiseInk(int code) { return code == 2 || code == 3 || code == 4 || code == 5 || code == 8; }

// Effects with a vector form in rows: bitwise ones everywhere; blend, add and subtract on
// direct colours (24 bits as byte streams); the two that test destination pixels on 16 and
// 32-bit pixels.
template <class D, int Code>
constexpr bool kVectorRow = IsBitwiseInk(Code) || (D::kClass != 0 && (Code == 1 || Code == 9 || Code == 11)) ||
                            ((D::kClass == 1 || D::kClass == 2 || D::kClass == 4) && (Code == 6 || Code == 12));
// Transparent rows compare whole pixels, which 3-byte pixels do not allow in registers.
template <class D, int Code>
constexpr bool kVectorKeyed = D::kBytes != 3 && kVectorRow<D, Code>;

// 8 bits: codes 6 and 12 have no row form and leave the destination as it is.
template <class D, int Code>
constexpr bool kRowIsNoOp = D::kClass == 0 && (Code == 6 || Code == 12);

enum class Form {
  Row,         // row and run routines
  Pixel,       // what the pixel routine computes (transparent blits)
  FourBytes,   // 32 bits, code 1, packed transparent blit: the fourth byte is blended too
};

constexpr uint32_t Spread(int bytes, uint32_t v) {
  return bytes == 1 ? (v & 0xFF) * 0x01010101u : bytes == 2 ? (v & 0xFFFF) * 0x00010001u : v;
}

// Per byte s + ((d - s) x k >> 7), flooring: the packed form of code 1.
template <class V>
inline typename V::R BlendBytes(typename V::R s, typename V::R d, typename V::R k) {
  const typename V::R sl = V::Lo8(s), sh = V::Hi8(s);
  const typename V::R rl = V::Add16(sl, V::template Sra16<7>(V::Mul16(V::Sub16(V::Lo8(d), sl), k)));
  const typename V::R rh = V::Add16(sh, V::template Sra16<7>(V::Mul16(V::Sub16(V::Hi8(d), sh), k)));
  return V::PackU16(rl, rh);
}

// 15/16-bit words as three lanes of 8-bit channel values (low bits zero), and back.
template <class V>
struct Channels16 {
  typename V::R r, g, b;
};

template <class V, int Class>
inline Channels16<V> Split(typename V::R p) {
  if constexpr (Class == 1) {
    return {V::template Srl16<7>(V::And(p, V::Set16(0x7C00))), V::template Srl16<2>(V::And(p, V::Set16(0x03E0))),
            V::template Sll16<3>(V::And(p, V::Set16(0x001F)))};
  } else {
    return {V::template Srl16<8>(V::And(p, V::Set16(0xF800))), V::template Srl16<3>(V::And(p, V::Set16(0x07E0))),
            V::template Sll16<3>(V::And(p, V::Set16(0x001F)))};
  }
}

template <class V, int Class>
inline typename V::R Join(const Channels16<V>& c) {
  const typename V::R f8 = V::Set16(0xF8);
  if constexpr (Class == 1) {
    return V::Or(V::Or(V::template Sll16<7>(V::And(c.r, f8)), V::template Sll16<2>(V::And(c.g, f8))),
                 V::template Srl16<3>(c.b));
  } else {
    return V::Or(V::Or(V::template Sll16<8>(V::And(c.r, f8)), V::template Sll16<3>(V::And(c.g, V::Set16(0xFC)))),
                 V::template Srl16<3>(c.b));
  }
}

template <class V>
inline typename V::R Blend16(typename V::R x, typename V::R y, typename V::R k) {
  return V::Add16(x, V::template Sra16<7>(V::Mul16(V::Sub16(y, x), k)));
}

template <class V, int Class, class F>
inline typename V::R EachChannel16(typename V::R s, typename V::R d, F f) {
  const Channels16<V> a = Split<V, Class>(s), b = Split<V, Class>(d);
  return Join<V, Class>(Channels16<V>{f(a.r, b.r), f(a.g, b.g), f(a.b, b.b)});
}

// The vector form of one effect: constants taken from the state once per row.
template <class V, class D, int Code, Form F>
struct VectorInk {
  using R = typename V::R;
  R k, colourMask, c0, c1, c2, key;

  explicit VectorInk(const InkState* st) {
    k = V::Set16(static_cast<uint16_t>(st->weight & 0xFF));
    // 32-bit per-channel results carry a fourth byte of 0, except the four-byte blend.
    colourMask = V::Set1(0x00FFFFFFu);
    key = V::Set1(Spread(D::kBytes, st->transparentNative));
    const uint32_t c = st->derivedColour;
    if constexpr (D::kBytes == 2 && Code == 6) {
      c0 = V::Set16(static_cast<uint16_t>(c & 0xFF));
      c1 = V::Set16(static_cast<uint16_t>((c >> 8) & 0xFF));
      c2 = V::Set16(static_cast<uint16_t>((c >> 16) & 0xFF));
    } else {
      c0 = V::Set1(Spread(D::kBytes, c));
      c1 = c2 = c0;
      if constexpr (D::kClass == 1) colourMask = V::Set16(0x7FFF);
      else if constexpr (D::kClass == 2) colourMask = V::Set16(0xFFFF);
    }
  }

  R operator()(R s, R d) const {
    if constexpr (Code == 2) {
      return V::Xor(s, D::kClass == 4 && F != Form::Row ? colourMask : V::Set1(0xFFFFFFFFu));
    } else if constexpr (Code == 3) {
      return V::Xor(s, d);
    } else if constexpr (Code == 4) {
      return V::And(s, d);
    } else if constexpr (Code == 5) {
      return V::Or(s, d);
    } else if constexpr (Code == 8) {
      return V::AndNot(s, d);
    } else if constexpr (D::kBytes == 2) {
      if constexpr (Code == 1) {
        return EachChannel16<V, D::kClass>(s, d, [&](R x, R y) { return Blend16<V>(x, y, k); });
      } else if constexpr (Code == 9) {
        const R top = V::Set16(255);
        return EachChannel16<V, D::kClass>(s, d, [&](R x, R y) { return V::Min16(V::Add16(x, y), top); });
      } else if constexpr (Code == 11) {
        return EachChannel16<V, D::kClass>(s, d, [&](R x, R y) { return V::SubSatU16(y, x); });
      } else if constexpr (Code == 6) {
        const R background = V::template CmpEq<2>(d, key);
        const Channels16<V> a = Split<V, D::kClass>(s), b = Split<V, D::kClass>(d);
        return Join<V, D::kClass>(Channels16<V>{Blend16<V>(a.r, V::Select(background, c0, b.r), k),
                                                Blend16<V>(a.g, V::Select(background, c1, b.g), k),
                                                Blend16<V>(a.b, V::Select(background, c2, b.b), k)});
      } else {
        static_assert(Code == 12);
        const R kept = V::template CmpEq<2>(V::And(d, colourMask), c0);
        return V::Select(kept, d, EachChannel16<V, D::kClass>(s, d, [&](R x, R y) { return Blend16<V>(x, y, k); }));
      }
    } else {
      // 24 and 32 bits, byte by byte.
      R r;
      if constexpr (Code == 1) {
        r = BlendBytes<V>(s, d, k);
        if constexpr (F == Form::FourBytes) return r;
      } else if constexpr (Code == 9) {
        r = V::AddSatU8(s, d);
      } else if constexpr (Code == 11) {
        r = V::SubSatU8(d, s);
      } else if constexpr (Code == 6) {
        static_assert(D::kClass == 4);
        r = BlendBytes<V>(s, V::Select(V::template CmpEq<4>(d, key), c0, d), k);
      } else {
        static_assert(Code == 12 && D::kClass == 4);
        const R kept = V::template CmpEq<4>(V::And(d, colourMask), c0);
        return V::Select(kept, d, V::And(BlendBytes<V>(s, d, k), colourMask));
      }
      if constexpr (D::kClass == 4) r = V::And(r, colourMask);
      return r;
    }
  }
};

template <class V, class Op>
inline void VectorRow(const uint8_t* in, uint8_t* out, size_t bytes, const Op& op) {
  size_t i = 0;
  for (; i + V::kBytes <= bytes; i += V::kBytes) V::Store(out + i, op(V::Load(in + i), V::Load(out + i)));
  if (i < bytes) {
    alignas(32) uint8_t s[V::kBytes] = {}, d[V::kBytes] = {};
    std::memcpy(s, in + i, bytes - i);
    std::memcpy(d, out + i, bytes - i);
    V::Store(d, op(V::Load(s), V::Load(d)));
    std::memcpy(out + i, d, bytes - i);
  }
}

// As VectorRow, leaving pixels equal to key untouched; registers of key pixels only are not
// written at all.
template <class V, int Bytes, class Op>
inline void VectorKeyedRow(const uint8_t* in, uint8_t* out, size_t bytes, uint32_t key, const Op& op) {
  const typename V::R k = V::Set1(Spread(Bytes, key));
  auto one = [&](typename V::R s, typename V::R d) {
    return V::Select(V::template CmpEq<Bytes>(s, k), d, op(s, d));
  };
  size_t i = 0;
  for (; i + V::kBytes <= bytes; i += V::kBytes) {
    const typename V::R s = V::Load(in + i);
    if (V::Mask(V::template CmpEq<Bytes>(s, k)) == V::kFullMask) continue;
    V::Store(out + i, one(s, V::Load(out + i)));
  }
  if (i < bytes) {
    alignas(32) uint8_t s[V::kBytes] = {}, d[V::kBytes] = {};
    std::memcpy(s, in + i, bytes - i);
    std::memcpy(d, out + i, bytes - i);
    V::Store(d, one(V::Load(s), V::Load(d)));
    std::memcpy(out + i, d, bytes - i);
  }
}

// ---------------------------------------------------------------------------------------
// Routines

template <class D, int Code, bool Packed>
void InitT(InkState* st) {
  InkInitFields(st, D::kClass, Code, Packed);
}

template <class D, int Code>
uint32_t PixelT(InkState* st, uint32_t s, uint32_t d) {
  return InkOne<D, Code>(st, s, d, false);
}

template <class V, class D, int Code>
void RowT(InkState* st, const uint8_t* in, uint8_t* out, int32_t count) {
  using IO = typename D::IO;
  if constexpr (kRowIsNoOp<D, Code>) {
    return;
  } else if constexpr (kVectorRow<D, Code>) {
    VectorRow<V>(in, out, static_cast<size_t>(count) * D::kBytes, VectorInk<V, D, Code, Form::Row>(st));
  } else {
    for (int32_t i = 0; i < count; ++i, in += D::kBytes, out += D::kBytes)
      IO::Store(out, InkOne<D, Code>(st, IO::Load(in), IO::Load(out), true));
  }
}

template <class D>
void FillNative(uint8_t* out, int32_t count, uint32_t value) {
  for (int32_t i = 0; i < count; ++i) D::IO::Store(out + i * D::kBytes, value);
}

template <class V, class D, int Code>
void RunT(InkState* st, uint8_t* out, int32_t count) {
  if constexpr (kRowIsNoOp<D, Code>) return;
  const uint32_t t = st->transparentNative;
  if (t == 0) {
    // A zero source leaves the destination as it is, or clears it for AND.
    if constexpr (Code == 3 || Code == 5 || Code == 8 || Code == 9 || Code == 11) return;
    if constexpr (Code == 4) return FillNative<D>(out, count, 0);
  }
  if constexpr (Code == 2) return FillNative<D>(out, count, InkOne<D, 2>(st, t, 0, true));
  // The effect over a virtual source row of the transparent colour, a slice at a time.
  constexpr int32_t kSlice = 64;
  alignas(32) uint8_t row[kSlice * 4];
  FillNative<D>(row, kSlice, t);
  for (int32_t i = 0; i < count; i += kSlice)
    RowT<V, D, Code>(st, row, out + static_cast<ptrdiff_t>(i) * D::kBytes, Smaller(kSlice, count - i));
}

template <class V, class D, int Code, Form F>
void KeyedRowT(InkState* st, const uint8_t* in, uint8_t* out, int32_t count, uint32_t key) {
  using IO = typename D::IO;
  if constexpr (kVectorKeyed<D, Code>) {
    VectorKeyedRow<V, D::kBytes>(in, out, static_cast<size_t>(count) * D::kBytes, key,
                                 VectorInk<V, D, Code, F>(st));
  } else if constexpr (D::kBytes == 3) {
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
      uint32_t s[4];
      Unpack4x24(in + 3 * i, s);
      for (int n = 0; n < 4; ++n) {
        uint8_t* o = out + 3 * (i + n);
        if (s[n] != key) IO::Store(o, InkOne<D, Code>(st, s[n], IO::Load(o), false));
      }
    }
    for (; i < count; ++i) {
      const uint32_t s = IO::Load(in + 3 * i);
      if (s != key) IO::Store(out + 3 * i, InkOne<D, Code>(st, s, IO::Load(out + 3 * i), false));
    }
  } else {
    for (int32_t i = 0; i < count; ++i, in += D::kBytes, out += D::kBytes) {
      const uint32_t s = IO::Load(in);
      if (s != key) IO::Store(out, InkOne<D, Code>(st, s, IO::Load(out), false));
    }
  }
}

// Calls f.template operator()<code>() for a code that has routines.
template <class F>
void WithInkCode(int32_t code, F&& f) {
  switch (code) {
    case 1: return f.template operator()<1>();
    case 2: return f.template operator()<2>();
    case 3: return f.template operator()<3>();
    case 4: return f.template operator()<4>();
    case 5: return f.template operator()<5>();
    case 6: return f.template operator()<6>();
    case 8: return f.template operator()<8>();
    case 9: return f.template operator()<9>();
    case 10: return f.template operator()<10>();
    case 11: return f.template operator()<11>();
    case 12: return f.template operator()<12>();
    default: return;
  }
}

// ---------------------------------------------------------------------------------------
// Blits

template <class V, class D>
void BlitOpaqueInkT(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx,
                    int32_t sy, int32_t width, int32_t height, int32_t ink, uint32_t param) {
  if (!InkHasRoutines(ink)) {
    // No effect behind the code: drawn as the plain copy, as the front-end draws code 7.
    GetKernelTable(D::kClass)->BlitOpaque(dst, dx, dy, src, sx, sy, width, height);
    return;
  }
  InkState st;
  InkStateSetup(&st, dst, src, param);
  InkInitFields(&st, D::kClass, ink, InkPacked(dst));
  uint8_t* out = dst->PixelAddress(dx, dy);
  const uint8_t* in = src->PixelAddress(sx, sy);
  WithInkCode(ink, [&]<int Code>() {
    for (int32_t j = 0; j < height; ++j, out += dst->pitch, in += src->pitch) RowT<V, D, Code>(&st, in, out, width);
  });
}

template <class V, class D>
void BlitTransparentInkT(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx,
                         int32_t sy, int32_t width, int32_t height, int32_t ink, uint32_t param) {
  if (src->alphaFirstRow != nullptr) {
    BlitTransparentInkAlpha(dst, dx, dy, src, sx, sy, width, height, ink, param);
    return;
  }
  if (!InkHasRoutines(ink)) {
    GetKernelTable(D::kClass)->BlitTransparent(dst, dx, dy, src, sx, sy, width, height);
    return;
  }
  const bool packed = InkPacked(dst);
  InkState st;
  InkStateSetup(&st, dst, src, param);
  InkInitFields(&st, D::kClass, ink, packed);
  const uint32_t key = TransparentOf<D::kBytes>(src);
  uint8_t* out = dst->PixelAddress(dx, dy);
  const uint8_t* in = src->PixelAddress(sx, sy);
  auto rows = [&](auto row) {
    for (int32_t j = 0; j < height; ++j, out += dst->pitch, in += src->pitch) row(&st, in, out, width, key);
  };
  WithInkCode(ink, [&]<int Code>() {
    if constexpr (Code == 1 && D::kClass == 4) {
      if (packed) return rows(KeyedRowT<V, D, 1, Form::FourBytes>);
    }
    rows(KeyedRowT<V, D, Code, Form::Pixel>);
  });
}

template <class V, class D, int Code, bool Packed>
constexpr InkRoutines kSimdInk = {InitT<D, Code, Packed>, PixelT<D, Code>, RowT<V, D, Code>, RunT<V, D, Code>};

template <class V, class D, bool Packed>
const InkRoutines* SimdInkOf(int32_t code) {
  const InkRoutines* r = nullptr;
  WithInkCode(code, [&]<int Code>() { r = &kSimdInk<V, D, Code, Packed>; });
  return r;
}

template <class V>
const InkRoutines* SimdInkRoutines(int32_t depthClass, int32_t code, bool packed) {
  switch (depthClass) {
    case 0: return packed ? SimdInkOf<V, Depth8, true>(code) : SimdInkOf<V, Depth8, false>(code);
    case 1: return packed ? SimdInkOf<V, Depth15, true>(code) : SimdInkOf<V, Depth15, false>(code);
    case 2: return packed ? SimdInkOf<V, Depth16, true>(code) : SimdInkOf<V, Depth16, false>(code);
    case 3: return packed ? SimdInkOf<V, Depth24, true>(code) : SimdInkOf<V, Depth24, false>(code);
    case 4: return packed ? SimdInkOf<V, Depth32, true>(code) : SimdInkOf<V, Depth32, false>(code);
    default: return nullptr;
  }
}

template <class V, class D>
void InstallSimdInkOne(PixelKernelTable& t) {
  t.BlitTransparentInk = BlitTransparentInkT<V, D>;
  t.BlitOpaqueInk = BlitOpaqueInkT<V, D>;
}

template <class V>
void InstallSimdInk(PixelKernelTable* tables) {
  InstallSimdInkOne<V, Depth8>(tables[0]);
  InstallSimdInkOne<V, Depth15>(tables[1]);
  InstallSimdInkOne<V, Depth16>(tables[2]);
  InstallSimdInkOne<V, Depth24>(tables[3]);
  InstallSimdInkOne<V, Depth32>(tables[4]);
}

}  // namespace
}  // namespace korvo::pixel
