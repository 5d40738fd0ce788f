#pragma once
#include <cstdint>

namespace korvo::platform {

struct ProcessorInfo {
  bool is386Or486;       // such processors are not asked for features
  uint32_t maxStandardFunction;
  uint32_t standardFeatures;  // feature word (edx) of standard function 1
  bool avx2;             // usable: the processor has it and the system saves the wide registers
};

ProcessorInfo ReadProcessor();

}  // namespace korvo::platform
