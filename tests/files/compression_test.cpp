/*
 * Checks stream compression and decompression, first between memory streams and then through the
 * wrappers that work on file handles. zlib serves as the reference: packed output is compared byte
 * for byte with its own, or unpacked by it. Small helpers wrap the memory streams so that a test
 * can pass strings in and get a string and a status back. Input is generated from fixed seeds, and
 * expected values are computed from that input instead of being written down.
 */
#include "korvos/files/compression.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "korvos/files/file_handles.h"
#include "korvos/files/memory.h"
#include "support/temp_folder.h"

namespace korvo {
namespace {

// Compressible bytes that still exercise every code path: runs, text and noise.
std::string MixedData(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s;
  s.reserve(n);
  while (s.size() < n) {
    switch (rng() % 3) {
      // The run length is 0 to 299, so a pass may add nothing and the loop simply tries again. The
      // two rng() calls may be evaluated in either order, so a seed fixes the bytes for one build
      // but not across compilers; expectations should not hard-code them.
      case 0: s.append(rng() % 300, static_cast<char>(rng())); break;
      case 1: s.append("the quick brown fox jumps over the lazy dog "); break;
      default:
        for (int i = 0; i < 50; ++i) s.push_back(static_cast<char>(rng()));
    }
  }
  // The last piece usually overshoots n, so the string is cut to the exact size.
  s.resize(n);
  return s;
}

std::string ZlibCompress(const std::string& data, int level) {
  // compressBound gives the worst case for this length, so compress2 cannot run out of room. It
  // takes size as the capacity and leaves the real length in it, which the resize below applies.
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                      data.size(), level),
            Z_OK);
  out.resize(size);
  return out;
}

std::string Compress(const std::string& data, int32_t level, int32_t* status) {
  CInputMemFile in;
  in.OpenMemory(data.data(), static_cast<uint32_t>(data.size()));
  COutputMemFile out;
  *status = CompressStream(&out, &in, -1, level);
  // The bytes are copied while out still exists, since its buffer must not be used after this
  // function returns. A length of -1 above means the source is read to its end.
  std::string result(reinterpret_cast<char*>(out.base), static_cast<size_t>(out.GetLength()));
  return result;
}

struct Inflated {
  int32_t status;
  std::string data;
};

Inflated Decompress(const std::string& packed, int32_t length) {
  CInputMemFile in;
  in.OpenMemory(packed.data(), static_cast<uint32_t>(packed.size()));
  COutputMemFile out;
  Inflated r;
  r.status = DecompressStream(&out, &in, length);
  // Whatever was written is returned even when the status is a failure, so callers must check
  // status before they trust data.
  r.data.assign(reinterpret_cast<char*>(out.base), static_cast<size_t>(out.GetLength()));
  return r;
}

// An input stream that records the size of every ReadExact it is asked for.
class RecordingInput : public CInputMemFile {
 public:
  int32_t ReadExact(void* buffer, uint32_t size) override {
    // Recorded before the read, so a request counts even when it comes up short.
    sizes.push_back(size);
    return CInputMemFile::ReadExact(buffer, size);
  }
  std::vector<uint32_t> sizes;
};

TEST(Compression, RoundTripsAtEveryLevel) {
  // 8191 and 8192 sit on either side of a full input batch, 0 and 1 are the smallest inputs, and
  // 100000 needs many batches. Level -1 selects zlib's default and 0 stores without compressing.
  for (size_t size : {size_t{0}, size_t{1}, size_t{8191}, size_t{8192}, size_t{100000}}) {
    std::string data = MixedData(size, static_cast<uint32_t>(size));
    for (int32_t level : {-1, 0, 1, 6, 9}) {
      SCOPED_TRACE(testing::Message() << size << " level " << level);
      int32_t status;
      std::string packed = Compress(data, level, &status);
      ASSERT_EQ(status, KS_OK);
      Inflated back = Decompress(packed, -1);
      ASSERT_EQ(back.status, KS_OK);
      EXPECT_EQ(back.data, data);
      // Plain zlib data: zlib itself reads it.
      std::string check(size + 1, '\0');
      // One byte more than the data: the buffer is never empty, and a stream that held an extra
      // byte would give n = size + 1 and fail the comparison.
      uLongf n = check.size();
      ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(check.data()), &n, reinterpret_cast<const Bytef*>(packed.data()),
                           packed.size()),
                Z_OK);
      EXPECT_EQ(check.substr(0, n), data);
    }
  }
}

TEST(Compression, EmptyInputMakesACompleteStream) {
  int32_t status;
  std::string packed = Compress("", 6, &status);
  ASSERT_EQ(status, KS_OK);
  EXPECT_EQ(packed, ZlibCompress("", 6));
  // The header takes 2 bytes, the empty block 10 bits rounded up to 2 bytes, and the checksum 4.
  EXPECT_EQ(packed.size(), 8u);  // header, an empty final block, the Adler-32 of nothing
}

// 12 is lowered to 9 and -5 raised to 0, but -1 is let through because it means the default level.
// Comparing with zlib's bytes shows which level was really used.
TEST(Compression, LevelsAreClamped) {
  std::string data = MixedData(30000, 7);
  int32_t status;
  EXPECT_EQ(Compress(data, 12, &status), ZlibCompress(data, 9));
  EXPECT_EQ(Compress(data, -5, &status), ZlibCompress(data, 0));  // stored blocks
  EXPECT_EQ(Compress(data, -1, &status), ZlibCompress(data, Z_DEFAULT_COMPRESSION));
}

TEST(Compression, SourceIsReadInBatchesOf8192) {
  std::string data = MixedData(20000, 3);
  RecordingInput in;
  in.OpenMemory(data.data(), 20000);
  COutputMemFile out;
  ASSERT_EQ(CompressStream(&out, &in, 20000, 6), KS_OK);
  // 8192 + 8192 + 3616 = 20000. The last request is trimmed to what is left of the length, so the
  // source is not read beyond the part it was asked to compress.
  EXPECT_EQ(in.sizes, (std::vector<uint32_t>{8192, 8192, 3616}));
}

TEST(Compression, BadInputGivesAClearStatus) {
  std::string data = MixedData(50000, 11);
  int32_t status;
  std::string packed = Compress(data, 6, &status);
  std::string corrupt = packed;
  corrupt[packed.size() / 2] ^= 0x55;
  std::string badTrailer = packed;
  // The last byte belongs to the Adler-32 trailer, so all the data inflates correctly and only the
  // final checksum test can reject the stream.
  badTrailer.back() ^= 1;
  // With length -1 every kind of damage ends in KS_NO_BUFFER, including a source that just stops.
  // An explicit length is a promise: in the last case it exceeds the bytes present by 10, so the
  // read itself fails with KS_END_OF_FILE.
  struct Case {
    const char* what;
    std::string bytes;
    int32_t length;
    int32_t status;
  } cases[] = {
      {"not zlib", "this is not a zlib stream at all", -1, KS_NO_BUFFER},
      {"empty", "", -1, KS_NO_BUFFER},
      {"cut short", packed.substr(0, packed.size() - 100), -1, KS_NO_BUFFER},
      {"only the header", packed.substr(0, 2), -1, KS_NO_BUFFER},
      {"corrupt", corrupt, -1, KS_NO_BUFFER},
      {"wrong checksum", badTrailer, -1, KS_NO_BUFFER},
      {"length past the data", packed.substr(0, packed.size() - 10), static_cast<int32_t>(packed.size()),
       KS_END_OF_FILE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decompress(c.bytes, c.length).status, c.status);
  }
  // A length larger than the data, on data that ends in time, still succeeds: the end of the
  // zlib stream ends the read.
  Inflated ok = Decompress(packed + "trailing bytes", -1);
  EXPECT_EQ(ok.status, KS_OK);
  EXPECT_EQ(ok.data, data);
}

TEST(Compression, SourceShorterThanTheLengthGivesEndOfFile) {
  std::string data = MixedData(1000, 5);
  CInputMemFile in;
  in.OpenMemory(data.data(), 1000);
  COutputMemFile out;
  // 5000 is below the batch size, so the first request already asks for more than the 1000 bytes
  // present. It must fail instead of producing a valid stream of the shorter data.
  EXPECT_EQ(CompressStream(&out, &in, 5000, 6), KS_END_OF_FILE);
}

class CompressionFiles : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so file names can repeat between tests without
  // clashing.
  test::TempFolder folder;
};

TEST_F(CompressionFiles, HandleWrappersRoundTrip) {
  std::string data = MixedData(70000, 21);
  std::string plainPath = folder.Write("plain", "HEAD" + data);
  // Memory to file, appended after what the destination already holds.
  FileHandle packedFile = FileCreate(folder.File("packed").c_str());
  ASSERT_NE(packedFile, -1);
  ASSERT_EQ(FileWrite(packedFile, "XY", 2), KS_OK);
  ASSERT_EQ(CompressMemToFile(packedFile, data.data(), static_cast<int32_t>(data.size()), 6), KS_OK);
  // Taken before the close: the position must already be 2 + the packed size, which shows that the
  // wrapper left no output unflushed when it returned.
  int32_t packedEnd = FileGetPosition(packedFile);
  FileClose(packedFile);
  std::string packed = test::TempFolder::Read(folder.File("packed")).substr(2);
  ASSERT_EQ(static_cast<int32_t>(packed.size()) + 2, packedEnd);
  EXPECT_EQ(Decompress(packed, -1).data, data);

  // File to file, from the source handle's offset.
  FileHandle plain = FileOpen(plainPath.c_str(), 0);
  ASSERT_NE(plain, -1);
  ASSERT_EQ(FileSeekBegin(plain, 4), 4);
  FileHandle second = FileCreate(folder.File("second").c_str());
  ASSERT_EQ(CompressFileToFile(second, plain, static_cast<int32_t>(data.size()), 9), KS_OK);
  // The source handle must stop right behind the compressed bytes, 4 + 70000, so a caller can go
  // on reading from there.
  EXPECT_EQ(FileGetPosition(plain), 4 + static_cast<int32_t>(data.size()));
  FileClose(plain);
  FileClose(second);
  std::string packed2 = test::TempFolder::Read(folder.File("second"));
  EXPECT_EQ(packed2, ZlibCompress(data, 9));

  // File to memory, bounded and legacy; file to file; memory to file.
  std::string packedPath = folder.Write("p2", packed2);
  // 0 is the bounded memory call, 1 the unbounded one, 2 file to file and 3 memory to file, which
  // ignores src. The memory buffers have exactly the size of the data, so a destination filled to
  // its last byte must still count as success.
  for (int variant = 0; variant < 4; ++variant) {
    SCOPED_TRACE(variant);
    FileHandle src = FileOpen(packedPath.c_str(), 0);
    ASSERT_NE(src, -1);
    std::string got;
    if (variant <= 1) {
      std::vector<char> dest(data.size());
      int32_t status = variant == 0
                           ? DecompressFileToMemBounded(dest.data(), static_cast<int32_t>(dest.size()), src, -1)
                           : DecompressFileToMem(dest.data(), src, -1);
      ASSERT_EQ(status, KS_OK);
      got.assign(dest.begin(), dest.end());
    } else {
      FileHandle dst = FileCreate(folder.File("out").c_str());
      int32_t status = variant == 2 ? DecompressFileToFile(dst, src, -1)
                                    : DecompressMemToFile(dst, packed2.data(), static_cast<int32_t>(packed2.size()));
      ASSERT_EQ(status, KS_OK);
      FileClose(dst);
      got = test::TempFolder::Read(folder.File("out"));
    }
    EXPECT_EQ(got, data);
    FileClose(src);
  }
  // For a memory block -1 is not "to the end", as it is for a stream; a negative size is refused.
  EXPECT_EQ(CompressMemToFile(-1, data.data(), -1, 6), KS_NO_BUFFER);
  EXPECT_EQ(DecompressMemToFile(-1, data.data(), -5), KS_NO_BUFFER);
}

TEST_F(CompressionFiles, BoundedDestinationIsNeverOverrun) {
  std::string data = MixedData(40000, 8);
  std::string path = folder.Write("p", ZlibCompress(data, 6));
  // Each capacity is too small for the 40000 bytes, the last by a single byte, so KS_STREAM_FULL
  // is expected throughout.
  for (int32_t capacity : {0, 1, 8191, 8192, 39999}) {
    SCOPED_TRACE(capacity);
    // The 64 extra bytes act as a guard: the call is told only about capacity, so a changed 0xA5
    // behind it reveals an overrun. They also keep dest.data() usable when capacity is 0.
    std::vector<uint8_t> dest(static_cast<size_t>(capacity) + 64, 0xA5);
    FileHandle src = FileOpen(path.c_str(), 0);
    ASSERT_NE(src, -1);
    EXPECT_EQ(DecompressFileToMemBounded(dest.data(), capacity, src, -1), KS_STREAM_FULL);
    FileClose(src);
    for (size_t i = static_cast<size_t>(capacity); i < dest.size(); ++i) ASSERT_EQ(dest[i], 0xA5) << i;
  }
}

TEST_F(CompressionFiles, WriteFailuresReachTheCaller) {
  std::string data = MixedData(100, 1);
  // On Linux, writes to this device fail with "no space left", which gives a full disk on demand.
  // It is opened with plain open, so the handle is a bare descriptor and is closed the same way.
  FileHandle full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  // Everything fits the 4096-byte buffer: only the final flush fails, and that is reported.
  EXPECT_EQ(CompressMemToFile(full, data.data(), 100, 6), KS_DISK_FULL);
  close(static_cast<int>(full));
}

}  // namespace
}  // namespace korvo

namespace korvo {
namespace {

// A memory destination derived by a host: it must see every byte through its Write.
class CountingOutput : public COutputMemFile {
 public:
  int32_t Write(const void* buffer, uint32_t size) override {
    written += size;
    return COutputMemFile::Write(buffer, size);
  }
  uint64_t written = 0;
};

TEST(Compression, DerivedDestinationsGetEveryByteThroughWrite) {
  std::string data = MixedData(50000, 9);
  std::string packed = ZlibCompress(data, 6);
  CInputMemFile in;
  in.OpenMemory(packed.data(), static_cast<uint32_t>(packed.size()));
  CountingOutput out;
  ASSERT_EQ(out.Create(1 << 20), KS_OK);  // room enough that a plain stream is written in place
  ASSERT_EQ(DecompressStream(&out, &in, -1), KS_OK);
  // A shortcut that inflated straight into the buffer would leave this count too low, though the
  // data compared below would still be right.
  EXPECT_EQ(out.written, data.size());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.base), static_cast<size_t>(out.GetLength())), data);
}

}  // namespace
}  // namespace korvo
