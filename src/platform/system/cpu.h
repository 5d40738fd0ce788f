#pragma once
#include <cstdint>

namespace korvo::platform {

// Every processor that runs this x86-64 build has cpuid, so no 386/486 check is needed.
struct ProcessorInfo {
  uint32_t maxStandardFunction;
  uint32_t standardFeatures;  // feature word (edx) of standard function 1
  bool avx2;             // usable: the processor has it and the system saves the wide registers
};

ProcessorInfo ReadProcessor();

}  // namespace korvo::platform
