// Streams and compression against their peers: our deflate and inflate wrappers against raw
// zlib calls on the same data at the same level, and buffered file reading against fread
// with the same request size.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "korvos/files/compression.h"
#include "korvos/files/streams.h"

namespace {

using namespace korvo;

// 16,777,216 bytes are 4,194,304 pixels, which the generator lays out as 1024 columns by 4096
// rows.
constexpr size_t kImageBytes = 16u << 20;
// The level must be the same for both deflate contenders, as it decides how much searching the
// compressor does.
constexpr int kLevel = 6;

// 16 MB of 32-bit pixels that look like game images: flat areas, gradients, dithered noise
// and sprite-like blocks of a few colours.
const std::vector<uint8_t>& MixedImageData() {
  // Built on the first call and then shared. The fixed seed and the standard generator give the
  // same bytes in each run, so compression results stay comparable between runs.
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(kImageBytes);
    std::mt19937 rng(42);
    const size_t width = 1024;
    const size_t rows = kImageBytes / 4 / width;
    for (size_t y = 0; y < rows; ++y) {
      // Bands are 64 rows high and the four kinds repeat every 256 rows: row 200 gives 200 / 64 =
      // 3 and gets the block pattern. The four kinds are therefore spread evenly over the data.
      int band = static_cast<int>(y / 64) % 4;
      for (size_t x = 0; x < width; ++x) {
        uint8_t* p = &d[(y * width + x) * 4];
        uint32_t c;
        switch (band) {
          case 0: c = 0x00336699; break;
          // Each channel stays within its byte: x / 4 reaches 255 at column 1023, and the other
          // two are masked before they are shifted.
          case 1: c = static_cast<uint32_t>((x / 4) | ((y & 0xFF) << 8) | (((x + y) / 8 & 0xFF) << 16)); break;
          // The noise adds 0 to 15 to each channel of a mid grey, giving 0x80 to 0x8F, so no carry
          // spills into the next channel.
          case 2: c = 0x00808080 + (rng() & 0x0F0F0F); break;
          // The pattern works in cells of 16 by 16 pixels. At x = 16, y = 32 the cell numbers 1 +
          // 2 divide by 3, so the cell is magenta; of the others, each fifth column of cells is
          // dark and the rest are light.
          default: c = ((x / 16 + y / 16) % 3 == 0) ? 0x00FF00FF : ((x / 16) % 5 == 0 ? 0x00102030 : 0x00E0C0A0); break;
        }
        std::memcpy(p, &c, 4);
      }
    }
    return d;
  }();
  return data;
}

// The stream is packed by zlib itself, so both inflate benchmarks unpack the same bytes and
// neither depends on our own compressor.
const std::vector<uint8_t>& CompressedImageData() {
  static const std::vector<uint8_t> packed = [] {
    const auto& data = MixedImageData();
    // The size goes in as the buffer's capacity, here the worst case, and comes back as the number
    // of bytes written; the resize then cuts off the unused tail.
    uLongf size = compressBound(data.size());
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, data.data(), data.size(), kLevel);
    out.resize(size);
    return out;
  }();
  return packed;
}

void DeflateOurs(benchmark::State& state) {
  const auto& data = MixedImageData();
  for (auto _ : state) {
    // The streams are created inside the loop, so their set-up and the handling of the output
    // memory are part of the measured cost.
    CInputMemFile in;
    in.OpenMemory(data.data(), static_cast<uint32_t>(data.size()));
    COutputMemFile out;
    out.Create(1 << 20);
    if (CompressStream(&out, &in, -1, kLevel) != KS_OK) state.SkipWithError("CompressStream failed");
    benchmark::DoNotOptimize(out.base);
  }
  // Throughput counts the uncompressed bytes, as in the zlib variant, so a better ratio does not
  // change the rate by itself.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

void DeflateZlib(benchmark::State& state) {
  const auto& data = MixedImageData();
  std::vector<uint8_t> out(compressBound(data.size()));
  for (auto _ : state) {
    // compress2 overwrites the size with its result, so the full capacity has to be restored
    // before each pass. The buffer itself is allocated once, outside the loop.
    uLongf size = out.size();
    if (compress2(out.data(), &size, data.data(), data.size(), kLevel) != Z_OK) state.SkipWithError("compress2 failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

void InflateOurs(benchmark::State& state) {
  const auto& packed = CompressedImageData();
  std::vector<uint8_t> out(kImageBytes);
  for (auto _ : state) {
    CInputMemFile in;
    in.OpenMemory(packed.data(), static_cast<uint32_t>(packed.size()));
    COutputMemFile dest;
    // The output stream is attached to a buffer of the full unpacked size, the same arrangement as
    // for raw zlib. The 16 MB size fits easily in the signed 32-bit parameter.
    dest.Attach(out.data(), static_cast<int32_t>(out.size()));
    if (DecompressStream(&dest, &in, -1) != KS_OK) state.SkipWithError("DecompressStream failed");
    benchmark::DoNotOptimize(out.data());
  }
  // Counts bytes produced and not packed bytes consumed, matching the other inflate benchmark.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageBytes));
}

void InflateZlib(benchmark::State& state) {
  const auto& packed = CompressedImageData();
  std::vector<uint8_t> out(kImageBytes);
  for (auto _ : state) {
    // As with compress2, this is the capacity on entry and the unpacked length on return, so it is
    // set anew for each pass.
    uLongf size = out.size();
    if (uncompress(out.data(), &size, packed.data(), packed.size()) != Z_OK) state.SkipWithError("uncompress failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageBytes));
}

// The size is a whole multiple of the request, 16,384 reads of 4,096 bytes, so the last read is as
// full as the others and a short one can be treated as an error.
constexpr size_t kFileBytes = 64u << 20;
constexpr uint32_t kRequest = 4096;

// A 64 MB file, written once and then read from the page cache.
const std::string& CachedFile() {
  static const std::string path = [] {
    // The process id in the name keeps two benchmark processes running at once from writing the
    // same file.
    std::string p = "/tmp/korvo-bench-readfile-" + std::to_string(getpid());
    FILE* f = fopen(p.c_str(), "wb");
    std::vector<uint8_t> chunk(1 << 20);
    // Since 31 is odd, the low byte of i * 31 passes through all 256 values before it repeats.
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<uint8_t>(i * 31);
    // Sixty-four chunks of 1 MB make up the file. If it could not be created the path is still
    // returned, and the failure shows up when a benchmark tries to open it.
    for (size_t done = 0; f != nullptr && done < kFileBytes; done += chunk.size()) fwrite(chunk.data(), 1, chunk.size(), f);
    if (f != nullptr) fclose(f);
    atexit([] { unlink(CachedFile().c_str()); });
    return p;
  }();
  return path;
}

void ReadFileOurs(benchmark::State& state) {
  const std::string& path = CachedFile();
  std::vector<uint8_t> buffer(kRequest);
  for (auto _ : state) {
    // A new file object is opened in each pass, so the cost of opening is timed here just as fopen
    // is in the other variant.
    CInputBufFile in;
    if (in.Open(path.c_str()) != KS_OK) state.SkipWithError("Open failed");
    for (size_t done = 0; done < kFileBytes; done += kRequest) {
      if (in.ReadExact(buffer.data(), kRequest) != KS_OK) {
        state.SkipWithError("ReadExact failed");
        break;
      }
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileBytes));
}

void ReadFileFread(benchmark::State& state) {
  const std::string& path = CachedFile();
  std::vector<uint8_t> buffer(kRequest);
  for (auto _ : state) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
      state.SkipWithError("fopen failed");
      // The break leaves the timing loop before the null file could be read or closed.
      break;
    }
    for (size_t done = 0; done < kFileBytes; done += kRequest) {
      // With an element size of 1, fread returns a byte count, so anything but the full request is
      // a failure.
      if (fread(buffer.data(), 1, kRequest, f) != kRequest) {
        state.SkipWithError("fread failed");
        break;
      }
    }
    fclose(f);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileBytes));
}

// The names follow the operation, depth, size and contender pattern of the other benchmarks, with
// a dash where a pixel depth has no meaning.
BENCHMARK(DeflateOurs)->Name("deflate/-/16MB/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(DeflateZlib)->Name("deflate/-/16MB/zlib")->Unit(benchmark::kMillisecond);
BENCHMARK(InflateOurs)->Name("inflate/-/16MB/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(InflateZlib)->Name("inflate/-/16MB/zlib")->Unit(benchmark::kMillisecond);
BENCHMARK(ReadFileOurs)->Name("readfile/-/64MB/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ReadFileFread)->Name("readfile/-/64MB/fread")->Unit(benchmark::kMillisecond);

}  // namespace
