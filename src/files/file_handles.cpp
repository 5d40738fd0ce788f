/*
 * Wraps the platform's file calls in functions that take a bare handle and answer with KS_ status
 * codes or 32-bit offsets. FileRead and FileWrite treat a short transfer as an error, so success
 * means the full count. The block and string readers build on that: they read a length prefix,
 * compare it with what a regular file still holds, and then allocate and fill the memory. The only
 * position is the handle's own file pointer, which each read or write moves on.
 */
#include "korvos/files/file_handles.h"

#include "korvos/files/memory.h"
#include "platform/system/files.h"
#include "platform/system/search.h"

namespace korvo {
namespace {

using namespace platform;

// Access is picked by comparing the whole flags value, sharing by testing its bits in order: the
// first one found set decides, and with none set other readers are allowed.
void OpenModes(uint32_t flags, uint32_t* access, uint32_t* share) {
  if (flags == FILE_OPEN_WRITE) {
    *access = kAccessWrite;
    *share = 0;
    return;
  }
  *access = flags == FILE_OPEN_READ_WRITE ? (kAccessRead | kAccessWrite) : kAccessRead;
  if (flags & FILE_SHARE_NONE_BIT) *share = 0;
  else if (flags & FILE_SHARE_ALL_BIT) *share = kShareRead | kShareWrite;
  else if (flags & FILE_SHARE_NONE_LOW_BIT) *share = 0;
  else *share = kShareRead;
}

// Offsets leave these functions as 32-bit values, so one past INT32_MAX, such as 2147483648, is
// reported as -1, just like a failed seek.
int32_t ToOffset(int64_t offset) {
  return offset < 0 || offset > INT32_MAX ? -1 : static_cast<int32_t>(offset);
}

// Reads a little-endian length prefix of `bytes` bytes, and checks that a regular file
// still holds that many bytes, so that no length from a damaged file is allocated.
int32_t ReadLength(FileHandle handle, uint32_t bytes, uint32_t* length) {
  // Zeroed because a two-byte prefix fills only the first half: the bytes 34 12 then give 0x1234,
  // with the upper half 0.
  uint8_t prefix[4] = {};
  int32_t status = FileRead(handle, prefix, bytes);
  if (status != KS_OK) return status;
  uint32_t n = prefix[0] | (prefix[1] << 8) | (static_cast<uint32_t>(prefix[2]) << 16) |
               (static_cast<uint32_t>(prefix[3]) << 24);
  if (IsRegularFile(handle)) {
    // Moving by 0 from the current position just reports the pointer. With 100 bytes in the file
    // and the pointer at 4, a length of 97 is refused and 96 passes.
    int64_t position = SetFilePointer(handle, 0, 1);
    int64_t size = FileSize(handle);
    if (position >= 0 && size >= 0 && static_cast<int64_t>(n) > size - position) return KS_END_OF_FILE;
  }
  *length = n;
  return KS_OK;
}

int32_t ReadLengthPrefixed(FileHandle handle, uint32_t prefixBytes, bool terminate, void** block) {
  *block = nullptr;
  uint32_t n = 0;
  int32_t status = ReadLength(handle, prefixBytes, &n);
  if (status != KS_OK) return status;
  void* data = nullptr;
  // The read below fills n bytes, so with terminate the extra zeroed byte stays 0 and ends the
  // string.
  if (terminate ? !MemAllocZero(n + 1, &data) : !MemAlloc(n, &data)) return KS_OUT_OF_MEMORY;
  status = FileRead(handle, data, n);
  if (status != KS_OK) {
    MemFree(&data);
    return status;
  }
  *block = data;
  return KS_OK;
}

}  // namespace

int32_t FileClose(FileHandle handle) { return CloseFile(handle) ? 1 : 0; }

FileHandle FileCreate(const char* name) {
  return CreateFileA(name, kAccessRead | kAccessWrite, 0, kCreateAlways);
}
FileHandle FileCreate(const char16_t* name) {
  return CreateFileW(name, kAccessRead | kAccessWrite, 0, kCreateAlways);
}

int32_t FileExists(const char* name) {
  FindDataA data;
  SearchHandle search = FindFirstA(name, &data);
  if (search == nullptr) return 0;
  FindClose(search);
  return 1;
}
int32_t FileExists(const char16_t* name) {
  FindDataW data;
  SearchHandle search = FindFirstW(name, &data);
  if (search == nullptr) return 0;
  FindClose(search);
  return 1;
}

FileHandle FileOpen(const char* name, uint32_t flags) {
  uint32_t access, share;
  OpenModes(flags, &access, &share);
  return CreateFileA(name, access, share, kOpenExisting);
}
FileHandle FileOpen(const char16_t* name, uint32_t flags) {
  uint32_t access, share;
  OpenModes(flags, &access, &share);
  return CreateFileW(name, access, share, kOpenExisting);
}

int32_t FileGetLength(FileHandle handle) {
  int64_t old = SetFilePointer(handle, 0, 1);
  if (old < 0) return -1;
  int64_t end = SetFilePointer(handle, 0, 2);
  // Measuring moved the pointer to the end, so it is put back for the next read or write.
  SetFilePointer(handle, old, 0);
  return ToOffset(end);
}

int32_t FileGetPosition(FileHandle handle) { return ToOffset(SetFilePointer(handle, 0, 1)); }

int32_t FileRead(FileHandle handle, void* buffer, uint32_t size) {
  uint32_t got = 0;
  if (!ReadFile(handle, buffer, size, &got)) return LastError() == kErrorHandleEof ? KS_END_OF_FILE : KS_READ_ERROR;
  return got < size ? KS_END_OF_FILE : KS_OK;
}

// Unlike FileRead, a short count is an ordinary result here. 0xFFFFFFFF marks a failed read, which
// keeps 0 free to mean that nothing was left.
uint32_t FileReadCount(FileHandle handle, void* buffer, uint32_t size) {
  uint32_t got = 0;
  return ReadFile(handle, buffer, size, &got) ? got : 0xFFFFFFFFu;
}

int32_t FileReadBlock32(FileHandle handle, void** block) { return ReadLengthPrefixed(handle, 4, false, block); }
int32_t FileReadBlock16(FileHandle handle, void** block) { return ReadLengthPrefixed(handle, 2, false, block); }
// On success the caller owns a block from the MemAlloc family and releases it with MemFree or
// MemFreeBlock; on failure *text is null.
int32_t FileReadString16(FileHandle handle, char** text) {
  void* block = nullptr;
  int32_t status = ReadLengthPrefixed(handle, 2, true, &block);
  *text = static_cast<char*>(block);
  return status;
}

int32_t FileSeekBegin(FileHandle handle, int32_t offset) { return ToOffset(SetFilePointer(handle, offset, 0)); }
int32_t FileSeekCurrent(FileHandle handle, int32_t offset) { return ToOffset(SetFilePointer(handle, offset, 1)); }
int32_t FileSeekEnd(FileHandle handle, int32_t offset) { return ToOffset(SetFilePointer(handle, offset, 2)); }

int32_t FileWrite(FileHandle handle, const void* buffer, uint32_t size) {
  uint32_t written = 0;
  if (!WriteFile(handle, buffer, size, &written)) return LastError() == kErrorDiskFull ? KS_DISK_FULL : KS_WRITE_ERROR;
  return written < size ? KS_DISK_FULL : KS_OK;
}

}  // namespace korvo
