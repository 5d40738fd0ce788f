/*
 * Exercises the handle-level file calls: opening with flags, creating, reading, seeking, existence
 * checks and length-prefixed blocks. The tests put their input in the fixture's temporary folder
 * and compare statuses, positions and bytes with exact values. A refused open or create yields -1,
 * while reads and writes yield a KS_ status. An open handle can make later opens of the same file
 * fail, so the order of closing matters.
 */
#include "korvos/files/file_handles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "korvos/files/memory.h"
#include "korvos/files/streams.h"
#include "platform/system/codepage.h"
#include "support/temp_folder.h"

namespace korvo {
namespace {

class FileHandles : public ::testing::Test {
 protected:
  test::TempFolder folder;
};

TEST_F(FileHandles, OpenFlagsChooseAccessAndSharing) {
  std::string path = folder.Write("f", "0123456789");
  struct Case {
    uint32_t flags;
    bool canRead, canWrite, othersMayRead, othersMayWrite;
  } cases[] = {
      {0x00, true, false, true, false},   // read, shared for reading
      {0x12, true, false, false, false},  // 0x10: read only, unshared
      {0x01, false, true, false, false},  // exactly 1: write only, unshared
      {0x11, true, false, false, false},  // not exactly 1: read, 0x10 unshared
      {0x02, true, true, true, false},
      {0x42, true, false, true, true},    // not exactly 2: read; 0x40 shares reading and writing
      {0x60, true, false, true, true},    // 0x40 wins over 0x20
      {0x20, true, false, false, false},
  };
  // While h is open, two more opens probe what it lets others do. The reader passes 0x40, which
  // shares reading and writing, so its own sharing cannot clash with h. It is closed before the
  // writer is tried, so that h alone decides there too.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    FileHandle h = FileOpen(path.c_str(), c.flags);
    ASSERT_NE(h, -1);
    char b;
    EXPECT_EQ(FileRead(h, &b, 1) == KS_OK, c.canRead);
    // The write replaces one of the ten bytes, so the file keeps its length and the next case
    // still finds a byte to read.
    EXPECT_EQ(FileWrite(h, "x", 1) == KS_OK, c.canWrite);
    FileHandle reader = FileOpen(path.c_str(), 0x40);
    EXPECT_EQ(reader != -1, c.othersMayRead);
    if (reader != -1) FileClose(reader);
    FileHandle writer = FileOpen(path.c_str(), 2);
    EXPECT_EQ(writer != -1, c.othersMayWrite);
    if (writer != -1) FileClose(writer);
    EXPECT_EQ(FileClose(h), 1);
  }
  // Once closed, nothing holds the file any more.
  FileHandle h = FileOpen(path.c_str(), 0x12);
  ASSERT_NE(h, -1);
  FileClose(h);
  EXPECT_EQ(FileClose(h), 0);
}

TEST_F(FileHandles, RefusedCreateLeavesTheFileAlone) {
  std::string path = folder.Write("f", "keep me");
  FileHandle reader = FileOpen(path.c_str(), 0);
  ASSERT_NE(reader, -1);
  EXPECT_EQ(FileCreate(path.c_str()), -1);  // read sharing forbids a writer
  // The refusal has to come before the file is emptied, or the old text would be lost.
  EXPECT_EQ(test::TempFolder::Read(path), "keep me");
  FileClose(reader);
  FileHandle created = FileCreate(path.c_str());
  ASSERT_NE(created, -1);
  EXPECT_EQ(FileGetLength(created), 0);
  FileClose(created);
}

TEST_F(FileHandles, ReadStatusesTellEndFromError) {
  std::string path = folder.Write("f", "abcdef");
  FileHandle h = FileOpen(path.c_str(), 0);
  ASSERT_NE(h, -1);
  char buf[8];
  EXPECT_EQ(FileRead(h, buf, 4), KS_OK);
  EXPECT_EQ(FileGetPosition(h), 4);
  EXPECT_EQ(FileGetLength(h), 6);
  EXPECT_EQ(FileGetPosition(h), 4);  // the length query keeps the pointer
  // Two of the six bytes are left, so asking for 4 gives the end status; those two are still
  // consumed, as the count of 0 after it shows.
  EXPECT_EQ(FileRead(h, buf, 4), KS_END_OF_FILE);
  EXPECT_EQ(FileReadCount(h, buf, 4), 0u);
  EXPECT_EQ(FileSeekBegin(h, 1), 1);
  EXPECT_EQ(FileReadCount(h, buf, 8), 5u);
  EXPECT_EQ(FileSeekEnd(h, -2), 4);
  EXPECT_EQ(FileSeekCurrent(h, -1), 3);
  EXPECT_EQ(FileSeekBegin(h, -10), -1);
  FileClose(h);

  FileHandle writeOnly = FileOpen(path.c_str(), 1);
  ASSERT_NE(writeOnly, -1);
  EXPECT_EQ(FileRead(writeOnly, buf, 1), KS_READ_ERROR);
  EXPECT_EQ(FileReadCount(writeOnly, buf, 1), 0xFFFFFFFFu);
  FileClose(writeOnly);
  EXPECT_EQ(FileRead(-1, buf, 1), KS_READ_ERROR);
  EXPECT_EQ(FileGetLength(-1), -1);
}

TEST_F(FileHandles, OpeningNeedsARegularFile) {
  EXPECT_EQ(FileOpen(folder.File("missing").c_str(), 0), -1);
  EXPECT_EQ(FileOpen(folder.path().c_str(), 0), -1);
  EXPECT_EQ(FileOpen(folder.path().c_str(), 2), -1);
  EXPECT_EQ(FileCreate(folder.path().c_str()), -1);
  // The device exists and can be opened, so this refusal rests on the kind of file.
  EXPECT_EQ(FileOpen("/dev/null", 0), -1);
  // The cast picks the narrow overload; a bare nullptr would fit the char16_t one as well.
  EXPECT_EQ(FileOpen(static_cast<const char*>(nullptr), 0), -1);
  EXPECT_EQ(FileOpen("", 0), -1);
}

TEST_F(FileHandles, UnicodeTwinsNameTheSameFiles) {
  std::string path = folder.File("\xC3\xA9t\xC3\xA9");
  std::u16string wide = platform::Utf8ToWide(path.c_str());
  FileHandle h = FileCreate(wide.c_str());
  ASSERT_NE(h, -1);
  EXPECT_EQ(FileWrite(h, "hello", 5), KS_OK);
  FileClose(h);
  EXPECT_EQ(test::TempFolder::Read(path), "hello");
  EXPECT_EQ(FileExists(wide.c_str()), 1);
  EXPECT_EQ(FileExists(path.c_str()), 1);
  h = FileOpen(wide.c_str(), 0);
  ASSERT_NE(h, -1);
  FileClose(h);
  EXPECT_EQ(FileExists(platform::Utf8ToWide(folder.File("*t*").c_str()).c_str()), 1);  // wildcards match
  // A question mark stands for one character, and the name in the folder has three.
  EXPECT_EQ(FileExists(folder.File("?").c_str()), 0);
  EXPECT_EQ(FileExists(folder.File("missing").c_str()), 0);
  EXPECT_EQ(FileExists(""), 0);
}

// Puts a four-byte count, lowest byte first, before the body: "block" gets 05 00 00 00.
std::string Prefixed32(const std::string& body) {
  uint32_t n = static_cast<uint32_t>(body.size());
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(n >> (8 * i));
  return out + body;
}

TEST_F(FileHandles, LengthPrefixedBlocks) {
  // The literals are split because a hex escape would swallow the a, b and c after it, and the
  // lengths are passed because a zero byte would otherwise end the string.
  std::string data = Prefixed32("block") + std::string("\x03\x00" "abc", 5) + std::string("\x04\x00" "text", 6);
  std::string path = folder.Write("f", data);
  FileHandle h = FileOpen(path.c_str(), 0);
  ASSERT_NE(h, -1);
  void* block = nullptr;
  ASSERT_EQ(FileReadBlock32(h, &block), KS_OK);
  EXPECT_EQ(MemSize(block), 5u);
  EXPECT_EQ(std::string(static_cast<char*>(block), 5), "block");
  MemFree(&block);
  ASSERT_EQ(FileReadBlock16(h, &block), KS_OK);
  EXPECT_EQ(std::string(static_cast<char*>(block), 3), "abc");
  MemFree(&block);
  char* text = nullptr;
  ASSERT_EQ(FileReadString16(h, &text), KS_OK);
  EXPECT_EQ(MemSize(text), 5u);
  EXPECT_STREQ(text, "text");
  MemFree(&text);
  // A non-null start value proves that the failed call itself clears the pointer.
  block = reinterpret_cast<void*>(1);
  EXPECT_EQ(FileReadBlock16(h, &block), KS_END_OF_FILE);  // no prefix left
  EXPECT_EQ(block, nullptr);
  FileClose(h);
}

TEST_F(FileHandles, DamagedLengthsAreNotAllocated) {
  struct Case {
    std::string bytes;
    int which;  // 32, 16 or 0 for the string reader
  } cases[] = {
      {std::string("\xFF\xFF\xFF\xFF" "abc", 7), 32},  // 4 GB claimed, 3 bytes there
      {std::string("\x10\x00\x00\x00" "abc", 7), 32},
      {std::string("\xFF\xFF" "ab", 4), 16},
      {std::string("\x05\x00" "ab", 4), 0},
      {std::string("\x05\x00", 2), 0},
      {std::string("\x01", 1), 32},  // the prefix itself is cut
  };
  // Each prefix claims more than follows, such as 0x10 for 16 bytes with 3 there, or is itself
  // incomplete. The result must be the end status and a null block, which leaves the caller
  // nothing to free.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    std::string path = folder.Write("bad", c.bytes);
    FileHandle h = FileOpen(path.c_str(), 0);
    ASSERT_NE(h, -1);
    void* block = reinterpret_cast<void*>(1);
    int32_t status;
    if (c.which == 32) status = FileReadBlock32(h, &block);
    else if (c.which == 16) status = FileReadBlock16(h, &block);
    else status = FileReadString16(h, reinterpret_cast<char**>(&block));
    EXPECT_EQ(status, KS_END_OF_FILE);
    EXPECT_EQ(block, nullptr);
    FileClose(h);
  }
}

}  // namespace
}  // namespace korvo
