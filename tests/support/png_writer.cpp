/*
 * Turns a surface into a PNG in memory and writes it out in one go. Each pixel is widened to RGB
 * by its depth class, the rows are gathered into one buffer and deflated by zlib, and the result
 * is wrapped in length-and-checksum chunks. The mismatch helper names a pair of such files after
 * the running test.
 */
#include "support/png_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "korvos/surfaces/palette.h"

namespace korvo::test {
namespace {

// PNG integers are big-endian, so the top byte goes out first.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The checksum covers the type and the data but not the length, which is why start is taken
  // after the length is written.
  Put32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

void PixelRGB(const SurfaceDesc& d, int32_t x, int32_t y, uint8_t rgb[3]) {
  const uint8_t* p = d.PixelAddress(x, y);
  uint32_t v = 0;
  // Only the pixel's own bytes are copied; the rest of v stays zero.
  std::memcpy(&v, p, static_cast<size_t>(d.bytesPerPixel));
  switch (d.depthClass) {
    case 0:
      if (d.palette != nullptr) {
        const PaletteEntry& e = d.palette->entries[v & 0xFF];
        rgb[0] = e.red, rgb[1] = e.green, rgb[2] = e.blue;
      } else {
        rgb[0] = rgb[1] = rgb[2] = static_cast<uint8_t>(v);
      }
      break;
    case 1:
      // Five bits per channel move to the top of each byte: red 0x7C00 >> 7 is 0xF8, so full
      // intensity reads 248.
      rgb[0] = static_cast<uint8_t>((v >> 7) & 0xF8), rgb[1] = static_cast<uint8_t>((v >> 2) & 0xF8);
      rgb[2] = static_cast<uint8_t>((v << 3) & 0xF8);
      break;
    case 2:
      rgb[0] = static_cast<uint8_t>((v >> 8) & 0xF8), rgb[1] = static_cast<uint8_t>((v >> 3) & 0xFC);
      rgb[2] = static_cast<uint8_t>((v << 3) & 0xF8);
      break;
    default:
      rgb[0] = static_cast<uint8_t>(v >> 16), rgb[1] = static_cast<uint8_t>(v >> 8), rgb[2] = static_cast<uint8_t>(v);
      break;
  }
}

}  // namespace

bool WritePng(const SurfaceDesc& d, const std::string& path) {
  if (d.width < 1 || d.height < 1 || d.firstRow == nullptr) return false;
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(d.height) * (1 + 3 * static_cast<size_t>(d.width)));
  for (int32_t y = 0; y < d.height; ++y) {
    // Every PNG row begins with a filter byte, hence the 1 + 3 * width in the reserve.
    raw.push_back(0);  // no filter
    for (int32_t x = 0; x < d.width; ++x) {
      uint8_t rgb[3];
      PixelRGB(d, x, y, rgb);
      raw.insert(raw.end(), rgb, rgb + 3);
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  // packedSize goes in as the capacity and comes back as the length used; the resize drops the
  // slack.
  if (compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) return false;
  packed.resize(packedSize);

  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Put32(header, static_cast<uint32_t>(d.width));
  Put32(header, static_cast<uint32_t>(d.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
  Chunk(file, "IHDR", header);
  Chunk(file, "IDAT", packed);
  Chunk(file, "IEND", {});
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  // fclose stands first so that the file is closed even after a short write, and its own failure
  // to flush counts too.
  return std::fclose(f) == 0 && ok;
}

std::string WriteMismatchImages(const SurfaceDesc& actual, const SurfaceDesc& expected) {
  std::string name = "mismatch";
  if (const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
    name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterized test names contain slashes, which would otherwise be taken as folders.
    for (char& ch : name)
      if (ch == '/') ch = '_';
  }
  const std::string a = name + ".actual.png", e = name + ".expected.png";
  if (!WritePng(actual, a) || !WritePng(expected, e)) return "";
  return a + ", " + e;
}

}  // namespace korvo::test
