// The SSE2 instantiation of the ink routines and blits.
#include <emmintrin.h>

#include "pixel/ink_simd.h"
#include "pixel/vec_sse2.h"

namespace korvo::pixel {
namespace {

// Supplies the 128-bit operations from which the shared ink templates build their routines and
// blits. The struct extends Sse2 with bitwise, saturating and 16-bit lane arithmetic, and the two
// functions below instantiate the templates with it.
struct InkSse2 : Sse2 {
  static R Set16(uint16_t w) { return _mm_set1_epi16(static_cast<short>(w)); }
  static R Zero() { return _mm_setzero_si128(); }
  static R And(R a, R b) { return _mm_and_si128(a, b); }
  static R Or(R a, R b) { return _mm_or_si128(a, b); }
  static R Xor(R a, R b) { return _mm_xor_si128(a, b); }
  // Operand order matters: the first is inverted, giving ~a & b.
  static R AndNot(R a, R b) { return _mm_andnot_si128(a, b); }
  static R AddSatU8(R a, R b) { return _mm_adds_epu8(a, b); }
  static R SubSatU8(R a, R b) { return _mm_subs_epu8(a, b); }
  static R SubSatU16(R a, R b) { return _mm_subs_epu16(a, b); }
  static R Add16(R a, R b) { return _mm_add_epi16(a, b); }
  static R Sub16(R a, R b) { return _mm_sub_epi16(a, b); }
  // Keeps the low 16 bits of each product; 255 x 128 = 32640 still fits a signed lane.
  static R Mul16(R a, R b) { return _mm_mullo_epi16(a, b); }
  static R Min16(R a, R b) { return _mm_min_epi16(a, b); }
  static R Lo8(R a) { return _mm_unpacklo_epi8(a, _mm_setzero_si128()); }
  static R Hi8(R a) { return _mm_unpackhi_epi8(a, _mm_setzero_si128()); }
  // Lanes are read as signed and clamped: 300 becomes 255, -5 becomes 0.
  static R PackU16(R lo, R hi) { return _mm_packus_epi16(lo, hi); }
  template <int N>
  static R Srl16(R a) { return _mm_srli_epi16(a, N); }
  template <int N>
  static R Sll16(R a) { return _mm_slli_epi16(a, N); }
  // Copies the sign bit in, so negatives round down: -3 shifted by 1 gives -2.
  template <int N>
  static R Sra16(R a) { return _mm_srai_epi16(a, N); }
};

}  // namespace

const InkRoutines* BaselineInkRoutines(int32_t depthClass, int32_t code, bool packed) {
  return SimdInkRoutines<InkSse2>(depthClass, code, packed);
}

void InstallInkBaseline(PixelKernelTable* tables) { InstallSimdInk<InkSse2>(tables); }

}  // namespace korvo::pixel
