/*
 * Asks cpuid functions 0, 1 and 7 in that order, the later ones only when earlier answers allow
 * them; when function 0 fails, the result stays all zero.
 */
#include "platform/system/cpu.h"

#include <cpuid.h>

namespace korvo::platform {

ProcessorInfo ReadProcessor() {
  ProcessorInfo info{};
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx)) return info;
  info.maxStandardFunction = eax;
  if (info.maxStandardFunction < 1) return info;
  __get_cpuid(1, &eax, &ebx, &ecx, &edx);
  info.standardFeatures = edx;
  bool osxsave = (ecx >> 27) & 1;
  bool avx = (ecx >> 28) & 1;
  if (osxsave && avx && info.maxStandardFunction >= 7) {
    unsigned xcr0_lo, xcr0_hi;
    // This instruction is undefined unless osxsave is set, so that test must stay ahead of it.
    __asm__ volatile("xgetbv" : "=a"(xcr0_lo), "=d"(xcr0_hi) : "c"(0));
    bool ymmSaved = (xcr0_lo & 0x6) == 0x6;
    unsigned a7, b7, c7, d7;
    __cpuid_count(7, 0, a7, b7, c7, d7);
    info.avx2 = ymmSaved && ((b7 >> 5) & 1);
  }
  return info;
}

}  // namespace korvo::platform
