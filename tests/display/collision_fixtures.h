#pragma once
// Small fixtures of the collision tests: masks drawn from text rows, windows with planes,
// and readers of single plane bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "korvos/display/collision.h"
#include "korvos/display/window_context.h"

namespace korvo::test {

// A mask block built from rows of '#' (solid) and '.' (empty), all of one length.
class TextMask {
 public:
  explicit TextMask(const std::vector<std::string>& rows, uint8_t padding = 0) {
    const int32_t w = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
    const int32_t h = static_cast<int32_t>(rows.size());
    block_.assign(static_cast<size_t>(CollisionMaskBytes(w, h)), 0);
    CollisionMask* m = get();
    m->dataOffset = kMaskHeaderBytes;
    m->width = w;
    m->height = h;
    m->lineBytes = MaskLineBytes(w);
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* row = m->Rows() + y * m->lineBytes;
      // Padding bits past the width, which a reader must never use.
      for (int32_t x = w; x < m->lineBytes * 8; ++x)
        if (padding & (1u << (x & 7))) row[x >> 3] |= static_cast<uint8_t>(1u << (x & 7));
      for (int32_t x = 0; x < w; ++x)
        if (rows[y][x] == '#') row[x >> 3] |= static_cast<uint8_t>(1u << (x & 7));
    }
  }
  CollisionMask* get() { return reinterpret_cast<CollisionMask*>(block_.data()); }
  size_t size() const { return block_.size(); }

 private:
  std::vector<uint8_t> block_;
};

// A window record with a display size, whose planes are freed with it.
struct TestWindow {
  TestWindow(int32_t width, int32_t height) {
    w.displayWidth = width;
    w.displayHeight = height;
    w.planeFullOffset = w.planeTopOffset = -1;
  }
  ~TestWindow() { FreeCollisionPlanes(&w); }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  WindowContext* operator->() { return &w; }
  WindowContext* get() { return &w; }

  // The bit of a plane (PLANE_FULL or PLANE_TOP) at plane coordinates (x, y).
  bool Bit(int32_t plane, int32_t x, int32_t y) const {
    const int32_t offset = plane == PLANE_TOP ? w.planeTopOffset : w.planeFullOffset;
    EXPECT_GE(offset, 0);
    const int64_t c = int64_t{x} - w.maskLeft, r = int64_t{y} - w.maskTop;
    const uint8_t* row = w.maskBuffer + offset + r * w.maskLineBytes;
    return (row[c >> 3] >> (c & 7)) & 1;
  }
  // The set bits of a plane, as plane coordinates "x,y" in row order.
  std::vector<std::string> SetBits(int32_t plane) const {
    std::vector<std::string> out;
    for (int32_t y = w.maskTop; y <= w.maskBottom; ++y)
      for (int32_t x = w.maskLeft; x <= w.maskRight; ++x)
        if (Bit(plane, x, y)) out.push_back(std::to_string(x) + "," + std::to_string(y));
    return out;
  }
  size_t BufferBytes() const {
    const int distinct = (w.planeFullOffset >= 0) + (w.planeTopOffset >= 0 && w.planeTopOffset != w.planeFullOffset);
    return static_cast<size_t>(w.planeBytes) * distinct + 4;
  }
  std::vector<uint8_t> Buffer() const { return std::vector<uint8_t>(w.maskBuffer, w.maskBuffer + BufferBytes()); }

  WindowContext w{};
};

}  // namespace korvo::test
