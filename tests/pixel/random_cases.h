#pragma once
// Random geometry for the kernel comparisons: surfaces of random size, orientation and row
// padding, and rectangles inside them that often touch the last column or row.
#include <string>
#include <vector>

#include "pixel/kernel_sets.h"
#include "support/prng.h"
#include "support/test_surface.h"

namespace korvo::test {

// The optimized paths this processor can run (the wide one only with AVX2).
inline std::vector<pixel::KernelPath> OptimizedPaths() {
  std::vector<pixel::KernelPath> paths = {pixel::KernelPath::Baseline};
  if (pixel::WidePathAvailable()) paths.push_back(pixel::KernelPath::Wide);
  return paths;
}

inline const char* PathName(pixel::KernelPath p) {
  return p == pixel::KernelPath::Wide ? "wide" : p == pixel::KernelPath::Baseline ? "baseline" : "reference";
}

inline int32_t RandomLength(Prng& rng, int32_t max) {
  if (rng.Chance(20)) return 1;
  if (rng.Chance(10)) return max;
  return rng.Range(1, max);
}

inline SurfaceShape RandomShape(Prng& rng, int32_t depthClass, int32_t minWidth = 1, int32_t minHeight = 1) {
  SurfaceShape s;
  s.depthClass = depthClass;
  const int32_t maxWidth = rng.Chance(15) ? 400 : 70;
  s.width = minWidth + RandomLength(rng, maxWidth);
  s.height = minHeight + RandomLength(rng, 9);
  s.bottomUp = rng.Chance(50);
  s.padding = rng.Chance(40) ? 0 : rng.Range(1, 9);
  s.guarded = rng.Chance(30);
  return s;
}

struct Area {
  int32_t x, y, width, height;
};

// A rectangle of the given size range inside a surface, touching its right or bottom edge
// in a good share of cases.
inline Area RandomArea(Prng& rng, const SurfaceDesc& d, int32_t maxWidth, int32_t maxHeight) {
  Area a;
  a.width = RandomLength(rng, maxWidth);
  a.height = RandomLength(rng, maxHeight);
  a.x = rng.Chance(30) ? d.width - a.width : rng.Range(0, d.width - a.width);
  a.y = rng.Chance(30) ? d.height - a.height : rng.Range(0, d.height - a.height);
  return a;
}

inline std::string AreaText(const Area& a) {
  return "(" + std::to_string(a.x) + ", " + std::to_string(a.y) + ") " + std::to_string(a.width) + "x" +
         std::to_string(a.height);
}

}  // namespace korvo::test
