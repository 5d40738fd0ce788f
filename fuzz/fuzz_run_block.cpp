// Run-encoded blocks from outside: bytes 0-5 give the width, height and depth class, the rest
// is the block. A block the check accepts is blitted whole and in parts with every run kernel
// and read pixel by pixel; none of it may leave the block or the destination.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "korvos/pixel/kernels.h"
#include "pixel/run_block.h"

using namespace korvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const int32_t width = 1 + (data[0] | (data[1] & 0x3) << 8);
  const int32_t height = 1 + (data[2] & 0x3F);
  const int32_t dc = data[3] % 5;
  static constexpr int32_t kDepths[5] = {8, 15, 16, 24, 32};
  const int32_t bpp = (kDepths[dc] + 7) / 8;
  std::vector<uint8_t> block(data + 6, data + size);
  if (!pixel::RunBlockValid(block.data(), block.size(), width, height, bpp)) return 0;

  SurfaceDesc src{};
  src.width = width;
  src.height = height;
  src.clipRight = width;
  src.clipBottom = height;
  src.depth = kDepths[dc];
  src.depthClass = dc;
  src.bytesPerPixel = bpp;
  src.transparentNative = data[4];
  src.buffer = src.firstRow = block.data();
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * bpp);
  SurfaceDesc dst = src;
  dst.buffer = dst.firstRow = pixels.data();
  dst.stride = dst.pitch = width * bpp;

  for (pixel::KernelPath path : {pixel::KernelPath::Baseline, pixel::KernelPath::Reference}) {
    const PixelKernelTable& t = pixel::RunTables(path)[dc];
    t.BlitOpaque(&dst, 0, 0, &src, 0, 0, width, height);
    t.BlitTransparent(&dst, 0, 0, &src, 0, 0, width, height);
    const int32_t sx = data[5] % width, w = width - sx;
    t.BlitOpaque(&dst, 0, 0, &src, sx, height / 2, w, height - height / 2);
    t.BlitTransparentInk(&dst, 0, 0, &src, sx, 0, w, height, 3, 0);
    t.BlitOpaqueInk(&dst, 0, 0, &src, 0, 0, width, height, 9, 0);
    for (int32_t y = 0; y < height; ++y) t.ReadPixel(&src, width - 1, y);
  }
  return 0;
}
