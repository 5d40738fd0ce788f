#pragma once
// The ink routines and blits of each kernel path, assembled by ink_tables.cpp.
#include <cstdint>

#include "korvos/pixel/kernels.h"
#include "pixel/ink.h"

namespace korvo::pixel {

// Codes 1..12 except 7; null otherwise.
const InkRoutines* ReferenceInkRoutines(int32_t depthClass, int32_t code, bool packed);
const InkRoutines* BaselineInkRoutines(int32_t depthClass, int32_t code, bool packed);
const InkRoutines* WideInkRoutines(int32_t depthClass, int32_t code, bool packed);

void InstallInkReference(PixelKernelTable* tables);
void InstallInkBaseline(PixelKernelTable* tables);
void InstallInkWide(PixelKernelTable* tables);

// Ink codes that have routines.
constexpr bool InkHasRoutines(int32_t code) { return code >= 1 && code <= 12 && code != 7; }

}  // namespace korvo::pixel
