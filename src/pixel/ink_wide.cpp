// The AVX2 instantiation of the ink routines and blits, used only on processors that have it.
//
// Every header with external-linkage code is included before the target switch below (see
// wide_kernels.cpp); what follows it has internal linkage only.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "korvos/pixel/conversions.h"
#include "korvos/pixel/kernels.h"
#include "pixel/alpha.h"
#include "pixel/ink.h"
#include "pixel/ink_sets.h"
#include "pixel/kernel_sets.h"
#include "pixel/palette_match.h"
#include "pixel/pixel_format.h"

#include "pixel/wide_target.h"

KORVO_WIDE_BEGIN

#include "pixel/ink_simd.h"
#include "pixel/vec_avx2.h"

namespace korvo::pixel {
namespace {

// Lo8, Hi8 and PackU16 work within each 128-bit lane; used together they keep byte order.
struct InkAvx2 : Avx2 {
  static R Set16(uint16_t w) { return _mm256_set1_epi16(static_cast<short>(w)); }
  static R Zero() { return _mm256_setzero_si256(); }
  static R And(R a, R b) { return _mm256_and_si256(a, b); }
  static R Or(R a, R b) { return _mm256_or_si256(a, b); }
  static R Xor(R a, R b) { return _mm256_xor_si256(a, b); }
  static R AndNot(R a, R b) { return _mm256_andnot_si256(a, b); }
  static R AddSatU8(R a, R b) { return _mm256_adds_epu8(a, b); }
  static R SubSatU8(R a, R b) { return _mm256_subs_epu8(a, b); }
  static R SubSatU16(R a, R b) { return _mm256_subs_epu16(a, b); }
  static R Add16(R a, R b) { return _mm256_add_epi16(a, b); }
  static R Sub16(R a, R b) { return _mm256_sub_epi16(a, b); }
  static R Mul16(R a, R b) { return _mm256_mullo_epi16(a, b); }
  static R Min16(R a, R b) { return _mm256_min_epi16(a, b); }
  static R Lo8(R a) { return _mm256_unpacklo_epi8(a, _mm256_setzero_si256()); }
  static R Hi8(R a) { return _mm256_unpackhi_epi8(a, _mm256_setzero_si256()); }
  static R PackU16(R lo, R hi) { return _mm256_packus_epi16(lo, hi); }
  template <int N>
  static R Srl16(R a) { return _mm256_srli_epi16(a, N); }
  template <int N>
  static R Sll16(R a) { return _mm256_slli_epi16(a, N); }
  template <int N>
  static R Sra16(R a) { return _mm256_srai_epi16(a, N); }
};

}  // namespace

const InkRoutines* WideInkRoutines(int32_t depthClass, int32_t code, bool packed) {
  return SimdInkRoutines<InkAvx2>(depthClass, code, packed);
}

void InstallInkWide(PixelKernelTable* tables) { InstallSimdInk<InkAvx2>(tables); }

}  // namespace korvo::pixel

KORVO_WIDE_END
