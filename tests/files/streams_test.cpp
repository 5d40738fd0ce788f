/*
 * Tests the stream classes that read and write through a buffer over a file handle or directly in
 * memory. It first pins down the binary shape, meaning virtual slot numbers and field offsets, and
 * then the behaviour at ends, windows, seeks and failures. Several tests reach the same file by a
 * second route, such as a raw descriptor or the handle calls, to see what the stream has buffered
 * and where it leaves the handle. A stream closes a handle it opened itself but leaves an attached
 * one to the caller.
 */
#include "korvos/files/streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "korvos/files/file_handles.h"
#include "korvos/files/memory.h"
#include "platform/system/codepage.h"
#include "support/temp_folder.h"

namespace korvo {
namespace {

// The vtable slot a pointer to a virtual member function names (Itanium C++ ABI).
template <class F>
size_t SlotOf(F member) {
  // A pointer to a member function is two words here. For a virtual one the first holds the slot's
  // byte offset plus 1, and the second an adjustment to the object pointer that is not needed for
  // the slot.
  struct {
    uintptr_t ptr;
    ptrdiff_t adj;
  } rep;
  static_assert(sizeof(F) == sizeof(rep));
  std::memcpy(&rep, &member, sizeof(rep));
  // With 8-byte pointers a stored 17 gives (17 - 1) / 8 = 2, the slot expected of Read.
  return (rep.ptr - 1) / sizeof(void*);
}

// Multiplying by 7 alone would repeat after 256 bytes; the i / 251 term breaks that, so byte 0 is
// 0 and byte 256 is 1. Data read from a wrong offset is therefore likely to show. Byte values
// depend on the index alone, so a shorter pattern is the beginning of a longer one.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

// A virtual function added, removed or moved in the headers shifts the slots after it, and code
// already compiled against the old order would call the wrong function.
TEST(StreamInterface, VirtualSlotsAreFixed) {
  EXPECT_EQ(SlotOf(&CInputFile::Destroy), 0u);
  EXPECT_EQ(SlotOf(&CInputFile::Delete), 1u);
  EXPECT_EQ(SlotOf(&CInputFile::Read), 2u);
  EXPECT_EQ(SlotOf(&CInputFile::ReadExact), 3u);
  EXPECT_EQ(SlotOf(&CInputFile::ReadByte), 4u);
  EXPECT_EQ(SlotOf(&CInputFile::ReadWord), 5u);
  EXPECT_EQ(SlotOf(&CInputFile::ReadDword), 6u);
  EXPECT_EQ(SlotOf(&CInputFile::ReadWordBE), 7u);
  EXPECT_EQ(SlotOf(&CInputFile::ReadDwordBE), 8u);
  EXPECT_EQ(SlotOf(&CInputFile::ReadLong), 9u);
  EXPECT_EQ(SlotOf(&CInputFile::ReadLongBE), 10u);
  EXPECT_EQ(SlotOf(&CInputFile::ReadWords), 11u);
  EXPECT_EQ(SlotOf(&CInputFile::ReadDwords), 12u);
  EXPECT_EQ(SlotOf(&CInputFile::ReadLongs), 13u);
  EXPECT_EQ(SlotOf(&CInputFile::ReadWordsBE), 14u);
  EXPECT_EQ(SlotOf(&CInputFile::ReadDwordsBE), 15u);
  EXPECT_EQ(SlotOf(&CInputFile::ReadLongsBE), 16u);
  EXPECT_EQ(SlotOf(&CInputFile::GetPosition), 17u);
  EXPECT_EQ(SlotOf(&CInputFile::GetLength), 18u);
  EXPECT_EQ(SlotOf(&CInputFile::Seek), 19u);
  EXPECT_EQ(SlotOf(&CInputFile::Attach), 20u);
  EXPECT_EQ(SlotOf(&CInputFile::Detach), 21u);
  EXPECT_EQ(SlotOf(&CInputFile::GetBlock), 22u);
  EXPECT_EQ(SlotOf(&CInputFile::FreeBlock), 23u);
  EXPECT_EQ(SlotOf(&CInputFile::GetFileNameA), 24u);
  EXPECT_EQ(SlotOf(&CInputFile::GetFileNameW), 25u);
  EXPECT_EQ(SlotOf(&COutputFile::Destroy), 0u);
  EXPECT_EQ(SlotOf(&COutputFile::Write), 1u);
  EXPECT_EQ(SlotOf(&COutputFile::Flush), 2u);
  EXPECT_EQ(SlotOf(&COutputFile::GetLength), 3u);
  EXPECT_EQ(SlotOf(&COutputFile::GetPosition), 4u);
  EXPECT_EQ(SlotOf(&COutputFile::Seek), 5u);
  EXPECT_EQ(SlotOf(&COutputFile::GetFileNameA), 6u);
  EXPECT_EQ(SlotOf(&COutputFile::GetFileNameW), 7u);
}

// Subtracts addresses in a live object because offsetof is only conditionally supported for
// classes with virtual functions.
template <class T, class F>
size_t OffsetIn(const T& object, const F& field) {
  return static_cast<size_t>(reinterpret_cast<const char*>(&field) - reinterpret_cast<const char*>(&object));
}

TEST(StreamInterface, FieldsFollowTheVtableInOrder) {
  constexpr size_t P = sizeof(void*);
  CInputBufFile in;
  EXPECT_EQ(OffsetIn(in, in.handle), P);
  EXPECT_EQ(OffsetIn(in, in.filePos), 2 * P);
  EXPECT_EQ(OffsetIn(in, in.buffer), 3 * P);
  EXPECT_EQ(OffsetIn(in, in.bufPtr), 4 * P);
  EXPECT_EQ(OffsetIn(in, in.bufAvail), 5 * P);
  EXPECT_EQ(OffsetIn(in, in.nameW), 6 * P);
  EXPECT_EQ(OffsetIn(in, in.nameA), 7 * P);
  EXPECT_EQ(OffsetIn(in, in.windowStart), 8 * P);
  // windowStart takes four bytes, hence a step of 4 here instead of P.
  EXPECT_EQ(OffsetIn(in, in.windowLength), 8 * P + 4);
  CInputMemFile mem;
  EXPECT_EQ(OffsetIn(mem, mem.base), P);
  EXPECT_EQ(OffsetIn(mem, mem.cur), 2 * P);
  EXPECT_EQ(OffsetIn(mem, mem.pos), 3 * P);
  EXPECT_EQ(OffsetIn(mem, mem.remaining), 3 * P + 4);
  EXPECT_EQ(OffsetIn(mem, mem.owned), 4 * P);
  COutputBufFile out;
  EXPECT_EQ(OffsetIn(out, out.handle), P);
  EXPECT_EQ(OffsetIn(out, out.nameW), 2 * P);
  EXPECT_EQ(OffsetIn(out, out.buffer), 3 * P);
  EXPECT_EQ(OffsetIn(out, out.bufPtr), 4 * P);
  EXPECT_EQ(OffsetIn(out, out.pending), 5 * P);
  EXPECT_EQ(OffsetIn(out, out.bufSize), 5 * P + 4);
  EXPECT_EQ(OffsetIn(out, out.buffered), 6 * P);
  EXPECT_EQ(OffsetIn(out, out.nameA), 7 * P);
  COutputMemFile om;
  EXPECT_EQ(OffsetIn(om, om.base), P);
  EXPECT_EQ(OffsetIn(om, om.cur), 2 * P);
  EXPECT_EQ(OffsetIn(om, om.capacity), 3 * P);
  EXPECT_EQ(OffsetIn(om, om.length), 3 * P + 4);
  EXPECT_EQ(OffsetIn(om, om.growStep), 4 * P);
  EXPECT_EQ(OffsetIn(om, om.growable), 4 * P + 4);
  EXPECT_EQ(out.handle, -1);
  EXPECT_EQ(out.buffered, 1);
  EXPECT_EQ(om.growStep, 512);
  EXPECT_EQ(om.growable, 1);
}

class FileStreams : public ::testing::Test {
 protected:
  test::TempFolder folder;
};

TEST_F(FileStreams, ZeroByteReadsSucceedEverywhereButUnopenedStreamsHaveNoBuffer) {
  CInputBufFile never;
  CInputMemFile memNever;
  char byte = 0;
  // A request for nothing succeeds before the missing buffer is looked at.
  EXPECT_EQ(never.ReadExact(&byte, 0), KS_OK);
  EXPECT_EQ(memNever.ReadExact(&byte, 0), KS_OK);
  EXPECT_EQ(never.ReadExact(&byte, 1), KS_NO_BUFFER);
  uint8_t b;
  EXPECT_EQ(never.ReadByte(&b), KS_NO_BUFFER);
  // A request this large takes another path than a single byte, and it must report the missing
  // buffer too.
  std::vector<char> big(40000);
  EXPECT_EQ(never.ReadExact(big.data(), 40000), KS_NO_BUFFER);
  EXPECT_EQ(memNever.ReadExact(&byte, 1), KS_END_OF_FILE);
}

TEST_F(FileStreams, OpenRefusesMissingFilesFoldersAndPipes) {
  CInputBufFile in;
  EXPECT_EQ(in.Open(folder.File("missing").c_str()), KS_OPEN_FAILED);
  EXPECT_EQ(in.Open(folder.path().c_str()), KS_OPEN_FAILED);
  std::string fifo = folder.File("fifo");
  // Nobody holds the other end of the pipe, so a plain blocking open would hang the test instead
  // of failing it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(in.Open(fifo.c_str()), KS_OPEN_FAILED);  // refused without blocking on the pipe
  EXPECT_EQ(in.Open(static_cast<const char*>(nullptr)), KS_OPEN_FAILED);
  EXPECT_EQ(in.handle, -1);
  COutputBufFile out;
  EXPECT_EQ(out.Create(folder.path().c_str(), 4096), KS_CREATE_FAILED);
  EXPECT_EQ(out.Create(folder.File("no/such/folder").c_str(), 4096), KS_CREATE_FAILED);
  EXPECT_EQ(out.Create(fifo.c_str(), 4096), KS_CREATE_FAILED);
}

TEST_F(FileStreams, LargeReadGoesDirectThenRefills) {
  std::string data = Pattern(20000);
  std::string path = folder.Write("f", data);
  CInputBufFile in;
  ASSERT_EQ(in.Open(path.c_str()), KS_OK);
  EXPECT_EQ(in.GetLength(), 20000);
  std::string got(20000, '\0');
  EXPECT_EQ(in.ReadExact(got.data(), 20000), KS_OK);
  EXPECT_EQ(got, data);
  EXPECT_EQ(in.GetPosition(), 20000);
  uint8_t b;
  EXPECT_EQ(in.ReadByte(&b), KS_END_OF_FILE);
  // Seeking back right after a direct read must not reach into stale buffer contents.
  EXPECT_EQ(in.Seek(-4, 1), 19996);
  // Seek's second argument is the origin: 0 the start, 1 the current position, 2 the end. Here
  // 20000 - 4 = 19996.
  EXPECT_EQ(in.ReadByte(&b), KS_OK);
  EXPECT_EQ(b, static_cast<uint8_t>(data[19996]));
}

TEST_F(FileStreams, ShortReadHandsOverWhatThereIs) {
  std::string data = Pattern(100);
  std::string path = folder.Write("f", data);
  CInputBufFile in;
  ASSERT_EQ(in.Open(path.c_str()), KS_OK);
  ASSERT_EQ(in.Seek(95, 0), 95);
  char got[10] = {};
  // A start value that is not the answer shows that the call stores the count even when it ends
  // early.
  uint32_t n = 99;
  EXPECT_EQ(in.Read(got, 10, &n), KS_END_OF_FILE);
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(std::string(got, 5), data.substr(95));
  EXPECT_EQ(in.GetPosition(), 100);
  // A long read that runs out part-way through the direct chunks.
  ASSERT_EQ(in.Seek(0, 0), 0);
  std::vector<char> big(50000);
  EXPECT_EQ(in.Read(big.data(), 50000, &n), KS_END_OF_FILE);
  EXPECT_EQ(n, 100u);
  EXPECT_EQ(in.GetPosition(), 100);
}

TEST_F(FileStreams, SmallBackwardSeekStaysInTheBuffer) {
  std::string data = Pattern(100);
  std::string path = folder.Write("f", data);
  CInputBufFile in;
  ASSERT_EQ(in.Open(path.c_str()), KS_OK);
  char got[10];
  ASSERT_EQ(in.ReadExact(got, 10), KS_OK);
  // Change the file behind the stream: a byte served from the buffer keeps the old value.
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, "\xEE\xEE", 2, 6), 2);
  close(fd);
  EXPECT_EQ(in.Seek(-4, 1), 6);
  uint8_t b;
  ASSERT_EQ(in.ReadByte(&b), KS_OK);
  EXPECT_EQ(b, static_cast<uint8_t>(data[6]));
  EXPECT_EQ(in.Seek(3, 1), 10);  // forward inside the buffer
  // 10 - 11 is below the start and is raised to 0.
  EXPECT_EQ(in.Seek(-11, 1), 0);  // beyond what was consumed: a real seek
  EXPECT_EQ(in.Seek(6, 0), 6);   // leaves the buffer: re-read from the file
  ASSERT_EQ(in.ReadByte(&b), KS_OK);
  EXPECT_EQ(b, 0xEE);
}

TEST_F(FileStreams, RangeIsAWindow) {
  std::string data = Pattern(300);
  std::string path = folder.Write("f", data);
  CInputBufFile in;
  // The window covers bytes 100 to 149 of the file; positions, lengths and seeks are counted from
  // its start, not from the start of the file.
  ASSERT_EQ(in.OpenRange(path.c_str(), 100, 50), KS_OK);
  EXPECT_EQ(in.GetPosition(), 0);
  EXPECT_EQ(in.GetLength(), 50);
  char got[60];
  uint32_t n = 0;
  EXPECT_EQ(in.Read(got, 60, &n), KS_END_OF_FILE);
  EXPECT_EQ(n, 50u);
  EXPECT_EQ(std::string(got, 50), data.substr(100, 50));
  // Targets outside the window are pulled to its nearer edge: 1000 becomes 50, and below, 40 -
  // 1000 becomes 0.
  EXPECT_EQ(in.Seek(1000, 0), 50);
  EXPECT_EQ(in.Seek(-10, 2), 40);
  EXPECT_EQ(in.Seek(-1000, 1), 0);
  std::vector<char> big(20000);
  EXPECT_EQ(in.Read(big.data(), 20000, &n), KS_END_OF_FILE);  // direct chunk cut by the window
  EXPECT_EQ(n, 50u);
  EXPECT_EQ(in.Seek(7, 99), 0);  // an unknown origin goes to the window start
}

TEST_F(FileStreams, ZeroWindowReadsUnboundedAndSeeksToTheStart) {
  std::string data = Pattern(300);
  std::string path = folder.Write("f", data);
  FileHandle h = FileOpen(path.c_str(), 0);
  ASSERT_NE(h, -1);
  CInputBufFile in;
  // A length of 0 sets no limit on reading: from offset 10 the remaining 300 - 10 = 290 bytes
  // arrive.
  ASSERT_EQ(in.AttachRange(h, 10, 0), KS_OK);
  std::string got(290, '\0');
  EXPECT_EQ(in.ReadExact(got.data(), 290), KS_OK);
  EXPECT_EQ(got, data.substr(10));
  // Seeking does go by the length of 0, so both 50 and the end come out as 0.
  EXPECT_EQ(in.Seek(50, 0), 0);
  EXPECT_EQ(in.Seek(0, 2), 0);
  // Detached before the close, so the stream no longer refers to a handle that is gone.
  EXPECT_EQ(in.Detach(), h);
  FileClose(h);
}

TEST_F(FileStreams, AttachReadsFromTheHandlesOffsetAndDetachRestoresIt) {
  std::string data = Pattern(1000);
  std::string path = folder.Write("f", data);
  FileHandle h = FileOpen(path.c_str(), 0);
  ASSERT_NE(h, -1);
  ASSERT_EQ(FileSeekBegin(h, 200), 200);
  {
    CInputBufFile in;
    ASSERT_EQ(in.Attach(h), KS_OK);
    EXPECT_EQ(in.GetPosition(), 0);
    EXPECT_EQ(in.GetLength(), 800);  // what lies between the offset and the end
    char got[3];
    ASSERT_EQ(in.ReadExact(got, 3), KS_OK);
    EXPECT_EQ(std::string(got, 3), data.substr(200, 3));
    EXPECT_EQ(in.GetFileNameA(), nullptr);
    EXPECT_EQ(in.Detach(), h);
    EXPECT_EQ(in.Detach(), -1);
  }
  // The stream read ahead, but the handle is left at the logical position; and the stream did
  // not close a handle it was given.
  EXPECT_EQ(FileGetPosition(h), 203);
  {
    CInputBufFile in;
    ASSERT_EQ(in.Attach(h), KS_OK);
  }
  EXPECT_EQ(FileGetPosition(h), 203);  // destroyed without detach: not closed
  EXPECT_EQ(FileClose(h), 1);
}

TEST_F(FileStreams, MultiByteReadersAndBlocks) {
  // The first 16 bytes count up from 1, so a value read shows both its offset and its byte order.
  std::string data = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10\xFF\xFE";
  std::string path = folder.Write("f", data);
  CInputBufFile file;
  ASSERT_EQ(file.Open(path.c_str()), KS_OK);
  CInputMemFile mem;
  ASSERT_EQ(mem.OpenMemory(data.data(), static_cast<uint32_t>(data.size())), KS_OK);
  // Both streams are driven through the base class, so the buffered and the memory version must
  // agree on values, statuses and positions.
  for (CInputFile* in : std::vector<CInputFile*>{&file, &mem}) {
    uint16_t w;
    uint32_t d;
    int32_t l;
    ASSERT_EQ(in->ReadWord(&w), KS_OK);
    EXPECT_EQ(w, 0x0201);
    ASSERT_EQ(in->ReadWordBE(&w), KS_OK);
    EXPECT_EQ(w, 0x0304);
    ASSERT_EQ(in->ReadDword(&d), KS_OK);
    EXPECT_EQ(d, 0x08070605u);
    ASSERT_EQ(in->ReadDwordBE(&d), KS_OK);
    EXPECT_EQ(d, 0x090A0B0Cu);
    uint16_t words[2];
    ASSERT_EQ(in->ReadWordsBE(words, 2), KS_OK);
    EXPECT_EQ(words[0], 0x0D0E);
    EXPECT_EQ(words[1], 0x0F10);
    ASSERT_EQ(in->ReadLong(&l), KS_END_OF_FILE);  // only 2 bytes left
    ASSERT_EQ(in->Seek(16, 0), 16);
    l = 12345;
    EXPECT_EQ(in->ReadLongBE(&l), KS_END_OF_FILE);
    EXPECT_EQ(l, 12345);  // left unwritten on failure
    ASSERT_EQ(in->Seek(0, 0), 0);
    uint32_t dwords[2];
    ASSERT_EQ(in->ReadDwordsBE(dwords, 2), KS_OK);
    EXPECT_EQ(dwords[0], 0x01020304u);
    int32_t longs[1];
    ASSERT_EQ(in->ReadLongs(longs, 1), KS_OK);
    EXPECT_EQ(longs[0], 0x0C0B0A09);
    // Four times 0x40000001 is 0x100000004, which cut to 32 bits is 4. Without a check the call
    // would read 4 of the 6 bytes left and report success.
    EXPECT_EQ(in->ReadDwords(dwords, 0x40000001u), KS_END_OF_FILE);  // byte count overflows
    ASSERT_EQ(in->Seek(2, 0), 2);
    EXPECT_EQ(in->GetBlock(0), nullptr);
    EXPECT_EQ(in->GetBlock(100), nullptr);  // more than is left: refused, nothing consumed
    EXPECT_EQ(in->GetPosition(), 2);
    auto* block = static_cast<uint8_t*>(in->GetBlock(4));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0], 3);
    EXPECT_EQ(block[3], 6);
    EXPECT_EQ(in->GetPosition(), 6);
    // The memory stream's block lies inside its source data, so a block goes back to the stream it
    // came from instead of to MemFree.
    in->FreeBlock(block);
  }
}

TEST_F(FileStreams, MemoryBlocksAreNotCopied) {
  std::string data = Pattern(64);
  CInputMemFile mem;
  ASSERT_EQ(mem.OpenMemory(data.data(), 64), KS_OK);
  mem.Seek(8, 0);
  EXPECT_EQ(mem.GetBlock(16), data.data() + 8);
  EXPECT_EQ(mem.GetPosition(), 24);
  EXPECT_EQ(mem.GetBlock(41), nullptr);
  // A memory stream accepts a handle without keeping it, hence the -1 from Detach.
  EXPECT_EQ(mem.Attach(3), KS_OK);
  EXPECT_EQ(mem.Detach(), -1);
  EXPECT_EQ(mem.OpenMemory(nullptr, 5), KS_NO_BUFFER);
  ASSERT_EQ(mem.CreateBuffer(32), KS_OK);
  EXPECT_EQ(mem.owned, 1);
  EXPECT_EQ(mem.GetLength(), 32);
}

TEST_F(FileStreams, MemoryInputAtItsBounds) {
  std::string data = Pattern(100);
  CInputMemFile mem;
  ASSERT_EQ(mem.OpenMemory(data.data(), 100), KS_OK);
  ASSERT_EQ(mem.Seek(95, 0), 95);
  char got[10] = {};
  uint32_t n = 0;
  EXPECT_EQ(mem.Read(got, 10, &n), KS_END_OF_FILE);
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(std::string(got, 5), data.substr(95));
  EXPECT_EQ(mem.GetPosition(), 100);
  EXPECT_EQ(mem.Read(got, 10, &n), KS_END_OF_FILE);
  EXPECT_EQ(n, 0u);
  uint8_t b;
  EXPECT_EQ(mem.ReadByte(&b), KS_END_OF_FILE);
  // The cases run in order, as origin 1 starts where the case before ended: -200 from 100 is
  // raised to 0, and 7 then lands on 7. The unknown origin 9 leaves the position alone, while a
  // file stream goes to its window start.
  struct SeekCase {
    int32_t offset, origin, expect;
  } seeks[] = {{-5, 0, 0}, {150, 0, 100}, {-10, 2, 90}, {20, 2, 100}, {-200, 1, 0}, {7, 1, 7}, {3, 9, 7}};
  for (const SeekCase& s : seeks) {
    EXPECT_EQ(mem.Seek(s.offset, s.origin), s.expect) << s.offset << "," << s.origin;
    EXPECT_EQ(mem.GetLength(), 100);
  }
  ASSERT_EQ(mem.ReadByte(&b), KS_OK);
  EXPECT_EQ(b, static_cast<uint8_t>(data[7]));
}

TEST_F(FileStreams, NamesConvertBothWays) {
  std::string path = folder.Write("caf\xC3\xA9", "x");
  std::u16string wide = platform::Utf8ToWide(path.c_str());
  CInputBufFile byWide;
  ASSERT_EQ(byWide.Open(wide.c_str()), KS_OK);
  const char* ansi = byWide.GetFileNameA();
  ASSERT_NE(ansi, nullptr);
  EXPECT_EQ(std::string(ansi), path);
  // Right after the ANSI terminator, byte-aligned: the exact wide name.
  std::u16string behind(wide.size(), u'\0');
  // The wide copy follows the narrow name directly and may start at an odd address, so it is
  // copied out bytewise instead of being read as char16_t. For a bare name of 5 bytes and 4 wide
  // units it would start at 6 and its terminator at 6 + 8 = 14.
  std::memcpy(behind.data(), ansi + path.size() + 1, wide.size() * 2);
  EXPECT_EQ(behind, wide);
  char16_t terminator = 1;
  std::memcpy(&terminator, ansi + path.size() + 1 + wide.size() * 2, 2);
  EXPECT_EQ(terminator, 0);
  EXPECT_EQ(std::u16string(byWide.GetFileNameW()), wide);

  CInputBufFile byAnsi;
  ASSERT_EQ(byAnsi.Open(path.c_str()), KS_OK);
  EXPECT_EQ(std::string(byAnsi.GetFileNameA()), path);
  EXPECT_EQ(std::u16string(byAnsi.GetFileNameW()), wide);

  COutputBufFile out;
  ASSERT_EQ(out.Create(platform::Utf8ToWide(folder.File("out").c_str()).c_str(), 4096), KS_OK);
  EXPECT_EQ(std::string(out.GetFileNameA()), folder.File("out"));
}

TEST_F(FileStreams, HeapObjectsAreDeletedThroughTheirSlots) {
  std::string path = folder.Write("f", "abc");
  CInputBufFile* in = NewInputBufFile();
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(in->Open(path.c_str()), KS_OK);
  CInputFile* base = in;
  base->Delete();  // closes its own handle and frees everything (checked by the sanitizers)
  CInputMemFile* mem = NewInputMemFile();
  ASSERT_NE(mem, nullptr);
  ASSERT_EQ(mem->CreateBuffer(10), KS_OK);
  // With 1 the call also frees the object itself, so mem must not be used after it.
  mem->Destroy(1);
  DeleteInputFile(nullptr);
  COutputFile* out = new COutputMemFile;
  uint32_t v = 1;
  out->WriteDword(&v);
  out->Destroy(1);
}

TEST_F(FileStreams, OpenedStreamClosesItsOwnHandle) {
  std::string path = folder.Write("f", "abc");
  FileHandle seen;
  {
    CInputBufFile in;
    ASSERT_EQ(in.Open(path.c_str()), KS_OK);
    seen = in.handle;
  }
  EXPECT_EQ(fcntl(static_cast<int>(seen), F_GETFD), -1);  // closed
  // No sharing conflict remains either: the file can be created again at once.
  COutputBufFile out;
  EXPECT_EQ(out.Create(path.c_str(), 16), KS_OK);
}

TEST(OutputMemFile, GrowsInStepsAndDetachShrinks) {
  COutputMemFile out;
  uint8_t byte = 7;
  ASSERT_EQ(out.Write(&byte, 1), KS_OK);
  EXPECT_EQ(out.capacity, 512);
  EXPECT_EQ(MemSize(out.base), 512u);
  std::vector<uint8_t> more(512, 9);
  // 1 + 512 = 513 bytes no longer fit into 512, so a second step of 512 is added.
  ASSERT_EQ(out.Write(more.data(), 512), KS_OK);
  EXPECT_EQ(out.capacity, 1024);
  EXPECT_EQ(out.GetLength(), 513);
  EXPECT_EQ(out.GetPosition(), 513);
  // Seeking back overwrites in place and never extends.
  EXPECT_EQ(out.Seek(600, 0), 513);
  // 513 - 13 = 500, so the two bytes written next replace old ones and the length stays 513.
  EXPECT_EQ(out.Seek(-13, 2), 500);
  uint16_t w = 0xBEEF;
  ASSERT_EQ(out.WriteWordBE(&w), KS_OK);
  EXPECT_EQ(out.GetLength(), 513);
  auto* bytes = static_cast<uint8_t*>(out.Detach());
  ASSERT_NE(bytes, nullptr);
  // Detach trims the block from 1024 to the 513 bytes used and hands it to the caller, who must
  // free it; the stream is then empty and can be used again.
  EXPECT_EQ(MemSize(bytes), 513u);
  EXPECT_EQ(bytes[0], 7);
  EXPECT_EQ(bytes[500], 0xBE);
  EXPECT_EQ(bytes[501], 0xEF);
  EXPECT_EQ(bytes[512], 9);
  EXPECT_EQ(out.GetLength(), 0);
  MemFree(&bytes);
  // Created with a size of zero: still grows.
  ASSERT_EQ(out.Create(0), KS_OK);
  ASSERT_EQ(out.Write(more.data(), 3), KS_OK);
  EXPECT_EQ(out.GetLength(), 3);
}

TEST(OutputMemFile, FixedBufferRefusesToOverflow) {
  // The stream is told of 16 bytes; the four behind them keep 0xAA and betray a write past the
  // end.
  uint8_t fixed[20];
  std::memset(fixed, 0xAA, sizeof(fixed));
  COutputMemFile out;
  ASSERT_EQ(out.Attach(fixed, 16), KS_OK);
  uint8_t data[17];
  std::memset(data, 1, sizeof(data));
  // A write that does not fit is refused whole, not cut to the 16 bytes that would fit.
  EXPECT_EQ(out.Write(data, 17), KS_STREAM_FULL);
  EXPECT_EQ(fixed[0], 0xAA);  // nothing written
  EXPECT_EQ(out.GetLength(), 0);
  ASSERT_EQ(out.Write(data, 10), KS_OK);
  // 10 + 7 = 17 is one too many, while 10 + 6 fills the buffer exactly.
  EXPECT_EQ(out.Write(data, 7), KS_STREAM_FULL);
  ASSERT_EQ(out.Write(data, 6), KS_OK);
  EXPECT_EQ(fixed[16], 0xAA);
  EXPECT_EQ(out.Detach(), fixed);  // still the caller's memory, never freed
}

TEST(OutputFile, ValueWritersFixTheByteOrder) {
  COutputMemFile out;
  uint32_t d = 0xA1B2C3D4;
  uint16_t w = 0x1234;
  int32_t l = -2;
  // Writing the same variable in both orders also shows that a writer does not swap the caller's
  // value in place.
  ASSERT_EQ(out.WriteDwordBE(&d), KS_OK);
  ASSERT_EQ(out.WriteDword(&d), KS_OK);
  ASSERT_EQ(out.WriteWord(&w), KS_OK);
  ASSERT_EQ(out.WriteWordBE(&w), KS_OK);
  // -2 is 0xFFFFFFFE, stored as FE FF FF FF.
  ASSERT_EQ(out.WriteLong(&l), KS_OK);
  const uint8_t expect[] = {0xA1, 0xB2, 0xC3, 0xD4, 0xD4, 0xC3, 0xB2, 0xA1, 0x34, 0x12, 0x12, 0x34, 0xFE, 0xFF, 0xFF, 0xFF};
  ASSERT_EQ(out.GetLength(), 16);
  EXPECT_EQ(std::memcmp(out.base, expect, 16), 0);
}

TEST_F(FileStreams, OutputSeekBackWritesInPlaceThenResumesBuffering) {
  std::string path = folder.File("out");
  {
    COutputBufFile out;
    ASSERT_EQ(out.Create(path.c_str(), 4096), KS_OK);
    std::string data = Pattern(100);
    ASSERT_EQ(out.Write(data.data(), 100), KS_OK);
    EXPECT_EQ(out.GetLength(), 100);
    EXPECT_EQ(out.GetPosition(), 100);
    EXPECT_EQ(out.Seek(0, 0), 0);
    // Away from the end the stream stops buffering and writes straight to the file; the seek to
    // the end below turns buffering on again.
    EXPECT_EQ(out.buffered, 0);
    ASSERT_EQ(out.Write("WXYZ", 4), KS_OK);
    EXPECT_EQ(out.Seek(0, 2), 100);
    EXPECT_EQ(out.buffered, 1);
    EXPECT_EQ(out.Seek(-500, 1), 0);  // raised to 0
    EXPECT_EQ(out.Seek(50, 2), 100);   // beyond the end is the end
  }
  // The inner scope has destroyed the stream, which writes out what is pending before the file is
  // read back.
  std::string expect = Pattern(100);
  expect.replace(0, 4, "WXYZ");
  EXPECT_EQ(test::TempFolder::Read(path), expect);
}

TEST_F(FileStreams, BufferedWritesOfEverySizeArriveInOrder) {
  std::mt19937 rng(1234);
  // 0 turns buffering off, 1 and 7 are smaller than many pieces, and 4096 holds many small ones.
  for (uint32_t bufSize : {0u, 1u, 7u, 4096u}) {
    SCOPED_TRACE(bufSize);
    std::string path = folder.File("out" + std::to_string(bufSize));
    std::string expect;
    {
      COutputBufFile out;
      ASSERT_EQ(out.Create(path.c_str(), bufSize), KS_OK);
      EXPECT_EQ(out.buffered, bufSize != 0 ? 1 : 0);
      for (int i = 0; i < 200; ++i) {
        // About one piece in three may be up to 8999 bytes, larger than the biggest buffer; the
        // others have 0 to 39.
        size_t n = rng() % 3 == 0 ? rng() % 9000 : rng() % 40;
        // Cutting off the first i bytes makes the pieces begin with different values, so a swapped
        // or repeated piece would show.
        std::string piece = Pattern(n + i).substr(i);
        ASSERT_EQ(out.Write(piece.data(), static_cast<uint32_t>(piece.size())), KS_OK);
        expect += piece;
        ASSERT_EQ(out.GetPosition(), static_cast<int32_t>(expect.size()));
      }
      if (bufSize == 7) {
        ASSERT_EQ(out.Flush(), KS_OK);
        EXPECT_EQ(test::TempFolder::Read(path), expect);
      }
    }
    EXPECT_EQ(test::TempFolder::Read(path), expect);
  }
}

TEST_F(FileStreams, WriteFailuresReportDiskFullOrWriteError) {
  // Linux fails writes to this device as if the disk were full. It is opened directly because
  // FileOpen wants a regular file.
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  {
    COutputBufFile out;
    ASSERT_EQ(out.Attach(full, 16), KS_OK);
    ASSERT_EQ(out.Write("abc", 3), KS_OK);  // buffered
    // A seek back must write the pending bytes first; when that fails the stream stays as it
    // was instead of dropping them.
    EXPECT_EQ(out.Seek(0, 0), -1);
    EXPECT_EQ(out.buffered, 1);
    EXPECT_EQ(out.pending, 3u);
    EXPECT_EQ(out.Flush(), KS_DISK_FULL);
    std::string big(100, 'x');
    // 100 bytes exceed the 16-byte buffer, so the error already appears in Write.
    EXPECT_EQ(out.Write(big.data(), 100), KS_DISK_FULL);
  }
  EXPECT_EQ(FileWrite(full, "abc", 3), KS_DISK_FULL);
  close(full);  // the stream left the caller's handle open

  std::string path = folder.Write("ro", "data");
  FileHandle readOnly = FileOpen(path.c_str(), 0);
  ASSERT_NE(readOnly, -1);
  EXPECT_EQ(FileWrite(readOnly, "abc", 3), KS_WRITE_ERROR);
  COutputBufFile out;
  // Without a buffer the write reaches the handle at once and its failure is returned directly.
  out.Attach(readOnly, 0);
  EXPECT_EQ(out.Write("abc", 3), KS_WRITE_ERROR);
  FileClose(readOnly);
}

}  // namespace
}  // namespace korvo

namespace korvo {
namespace {

TEST_F(FileStreams, BlocksOfAnUnboundedStreamGrowWithTheData) {
  std::string data = Pattern(3 << 20);
  std::string path = folder.Write("big", data);
  FileHandle h = FileOpen(path.c_str(), 0);
  ASSERT_NE(h, -1);
  CInputBufFile in;
  ASSERT_EQ(in.AttachRange(h, 0, 0), KS_OK);  // no window: the stream cannot tell its length
  // The length cannot be checked beforehand, so the block has to be extended while data arrives; 3
  // << 20 is 3145728 bytes, just what the file holds.
  auto* block = static_cast<char*>(in.GetBlock(3 << 20));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block, data.data(), data.size()), 0);
  in.FreeBlock(block);
  // A size far beyond the data fails once the data runs out, without claiming the memory.
  ASSERT_EQ(in.Seek(0, 0), 0);
  EXPECT_EQ(in.GetBlock(0xFFFFFF00u), nullptr);
  in.Detach();
  FileClose(h);
}

}  // namespace
}  // namespace korvo
