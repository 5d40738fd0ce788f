#pragma once
// Brackets code compiled for the wide (AVX2) path inside a translation unit that is otherwise
// built for the SSE2 baseline, so one binary runs on any x86-64 processor. Everything between
// the two marks must be reached only after the processor check, and should have internal
// linkage so that no baseline caller can pick up a wide copy of a shared inline function.
#if defined(__clang__)
#define KORVO_WIDE_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define KORVO_WIDE_END _Pragma("clang attribute pop")
#else
#define KORVO_WIDE_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define KORVO_WIDE_END _Pragma("GCC pop_options")
#endif
