/*
 * Writes values and raw bytes either to a file through a buffer or to a block of memory that can
 * grow. The base class turns numbers into bytes and passes them to the derived stream's Write. The
 * file stream collects bytes in its buffer and has two modes: buffered when appending at the end,
 * and direct when writing over existing data, with Seek switching between them. Its logical
 * position is the handle's pointer plus the pending bytes. The memory stream tracks a written
 * length apart from its capacity, and Detach hands the finished block to the caller.
 */
#include <string.h>

#include "files/stream_names.h"
#include "korvos/files/file_handles.h"
#include "korvos/files/memory.h"
#include "korvos/files/streams.h"
#include "platform/system/files.h"

namespace korvo {
namespace {

int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

// ---- COutputFile -----------------------------------------------------------------------

COutputFile* COutputFile::Destroy(int32_t flags) {
  this->COutputFile::~COutputFile();
  if (flags & 1) ::operator delete(this);
  return this;
}

int32_t COutputFile::WriteDword(const uint32_t* value) {
  uint32_t v = *value;
  // Splitting by shifts fixes the order as low byte first on any machine: 0x11223344 is written as
  // 44 33 22 11.
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                  static_cast<uint8_t>(v >> 24)};
  return Write(b, 4);
}

int32_t COutputFile::WriteLong(const int32_t* value) {
  uint32_t v = static_cast<uint32_t>(*value);
  return WriteDword(&v);
}

int32_t COutputFile::WriteWord(const uint16_t* value) {
  uint8_t b[2] = {static_cast<uint8_t>(*value), static_cast<uint8_t>(*value >> 8)};
  return Write(b, 2);
}

int32_t COutputFile::WriteDwordBE(const uint32_t* value) {
  uint32_t v = *value;
  uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                  static_cast<uint8_t>(v)};
  return Write(b, 4);
}

int32_t COutputFile::WriteWordBE(const uint16_t* value) {
  uint8_t b[2] = {static_cast<uint8_t>(*value >> 8), static_cast<uint8_t>(*value)};
  return Write(b, 2);
}

// ---- COutputBufFile --------------------------------------------------------------------

COutputBufFile::COutputBufFile()
    : handle(INVALID_FILE_HANDLE), nameW(nullptr), buffer(nullptr), bufPtr(nullptr), pending(0), bufSize(0),
      buffered(1), nameA(nullptr) {}

// A failed last write goes unnoticed here, so a caller who needs to know about it calls Flush
// first.
COutputBufFile::~COutputBufFile() { Release(); }

COutputFile* COutputBufFile::Destroy(int32_t flags) {
  this->COutputBufFile::~COutputBufFile();
  if (flags & 1) ::operator delete(this);
  return this;
}

// Writes what is pending (ignoring a failure), closes an owned handle, frees the buffer and
// the names.
void COutputBufFile::Release() {
  if (buffered && pending > 0 && buffer != nullptr) FileWrite(handle, buffer, pending);
  pending = 0;
  if ((nameA != nullptr || nameW != nullptr) && handle != INVALID_FILE_HANDLE) platform::CloseFile(handle);
  handle = INVALID_FILE_HANDLE;
  MemFree(&buffer);
  bufPtr = nullptr;
  streams::FreeName(&nameA);
  streams::FreeName(&nameW);
}

// Expects Release to have run, because an earlier buffer would be overwritten without being freed.
void COutputBufFile::SetUpBuffer(uint32_t bufferSize) {
  bufSize = bufferSize;
  buffered = 1;
  // Without room to buffer anything the stream writes straight to the file.
  if (bufferSize == 0 || !MemAlloc(bufferSize, &buffer)) {
    buffer = nullptr;
    buffered = 0;
  }
  bufPtr = buffer;
  pending = 0;
}

template <class Name>
int32_t COutputBufFile::CreateNamed(const Name* fileName, uint32_t bufferSize) {
  Release();
  FileHandle created;
  if constexpr (sizeof(Name) == 1) {
    created = platform::CreateFileA(fileName, platform::kAccessRead | platform::kAccessWrite, 0, platform::kCreateAlways);
  } else {
    created = platform::CreateFileW(fileName, platform::kAccessRead | platform::kAccessWrite, 0, platform::kCreateAlways);
  }
  if (created == INVALID_FILE_HANDLE) return KS_CREATE_FAILED;
  // The name is copied before the stream takes the handle, so on failure closing the new file is
  // enough. The file itself has been created by then and stays behind empty.
  Name* copy = streams::CopyName(fileName);
  if (copy == nullptr) {
    platform::CloseFile(created);
    return KS_OUT_OF_MEMORY;
  }
  handle = created;
  SetUpBuffer(bufferSize);
  if constexpr (sizeof(Name) == 1) {
    nameA = copy;
  } else {
    nameW = copy;
  }
  return KS_OK;
}

int32_t COutputBufFile::Create(const char* fileName, uint32_t bufferSize) { return CreateNamed(fileName, bufferSize); }
int32_t COutputBufFile::Create(const char16_t* fileName, uint32_t bufferSize) {
  return CreateNamed(fileName, bufferSize);
}

// Without a name the handle is not owned: Release still writes the pending bytes to it but leaves
// it open.
int32_t COutputBufFile::Attach(FileHandle newHandle, uint32_t bufferSize) {
  Release();
  handle = newHandle;
  SetUpBuffer(bufferSize);
  return KS_OK;
}

// With an 8-byte buffer, 5 bytes pending and 20 to write, 3 bytes fill the buffer and it goes out,
// two direct writes of 8 follow, and the last byte stays pending. Data that exactly fills the
// buffer is kept until the next call.
int32_t COutputBufFile::Write(const void* data, uint32_t size) {
  if (!buffered || buffer == nullptr) return FileWrite(handle, data, size);
  const auto* in = static_cast<const uint8_t*>(data);
  if (static_cast<uint64_t>(pending) + size <= bufSize) {
    if (size > 0) memcpy(bufPtr, in, size);
    bufPtr += size;
    pending += size;
    return KS_OK;
  }
  // Full buffers go out one at a time until what is left fits. With nothing pending a full
  // buffer's worth goes straight from the caller's memory: the same writes, one copy fewer.
  do {
    int32_t status;
    if (pending == 0) {
      status = FileWrite(handle, in, bufSize);
      in += bufSize;
      size -= bufSize;
    } else {
      // The data did not fit, so size is larger than room and the subtraction below cannot wrap.
      uint32_t room = bufSize - pending;
      memcpy(bufPtr, in, room);
      in += room;
      size -= room;
      status = FileWrite(handle, buffer, bufSize);
      // A failed buffer is dropped with its status: the caller knows, and the destructor
      // does not repeat a write that fails.
      bufPtr = buffer;
      pending = 0;
    }
    if (status != KS_OK) return status;
  } while (size > bufSize);
  if (size > 0) memcpy(bufPtr, in, size);
  bufPtr += size;
  pending += size;
  return KS_OK;
}

int32_t COutputBufFile::Flush() {
  if (!buffered || pending == 0 || buffer == nullptr) return KS_OK;
  int32_t status = FileWrite(handle, buffer, pending);
  // On failure the bytes stay pending, so Flush can be called again, unlike in Write, where a
  // failed buffer is dropped.
  if (status == KS_OK) {
    bufPtr = buffer;
    pending = 0;
  }
  return status;
}

int32_t COutputBufFile::GetPosition() {
  int64_t at = platform::SetFilePointer(handle, 0, 1);
  if (at < 0) at = 0;
  return static_cast<int32_t>(Clamp(at + pending, 0, INT32_MAX));
}

int32_t COutputBufFile::GetLength() {
  int64_t end = platform::FileSize(handle);
  if (end < 0) end = 0;
  // Pending bytes count as part of the file although they have not reached it yet: 100 bytes on
  // disk and 20 pending give 120.
  return static_cast<int32_t>(Clamp(end + pending, 0, INT32_MAX));
}

// With 100 bytes on disk and 20 pending, Seek(50, 0) flushes, switches to direct writing and
// returns 50. A later Seek(0, 2) returns 120 and buffers again. A target beyond the end stops at
// the end, so no gap is created.
int32_t COutputBufFile::Seek(int32_t offset, int32_t origin) {
  int64_t current = GetPosition();
  int64_t length = GetLength();
  int64_t target;
  switch (origin) {
    case 0: target = offset; break;
    case 1: target = current + offset; break;
    case 2: target = length + offset; break;
    default: target = current; break;
  }
  if (target < 0) target = 0;
  if (target < length) {
    // Writing in place goes straight to the file; the pending bytes must reach it first.
    if (buffered && Flush() != KS_OK) return -1;
    // Pending bytes are counted as lying past the end of the file, which would be wrong for writes
    // in the middle.
    buffered = 0;
    int64_t moved = platform::SetFilePointer(handle, target, 0);
    return moved < 0 ? -1 : static_cast<int32_t>(moved);
  }
  // Back at the end, buffering resumes if a buffer was ever obtained; otherwise the stream stays
  // in direct mode.
  if (!buffered && buffer != nullptr) buffered = 1;
  platform::SetFilePointer(handle, 0, 2);
  return static_cast<int32_t>(length);
}

const char* COutputBufFile::GetFileNameA() {
  if (nameA == nullptr && nameW != nullptr) nameA = streams::AnsiNameWithWide(nameW);
  return nameA;
}

const char16_t* COutputBufFile::GetFileNameW() {
  if (nameW == nullptr && nameA != nullptr) nameW = streams::WideName(nameA);
  return nameW;
}

// ---- COutputMemFile --------------------------------------------------------------------

COutputMemFile::COutputMemFile()
    : base(nullptr), cur(nullptr), capacity(0), length(0), growStep(512), growable(1) {}

COutputMemFile::~COutputMemFile() { Release(); }

COutputFile* COutputMemFile::Destroy(int32_t flags) {
  this->COutputMemFile::~COutputMemFile();
  if (flags & 1) ::operator delete(this);
  return this;
}

void COutputMemFile::Release() {
  // Attached memory has growable 0 and belongs to the caller, so it is not freed.
  if (growable) MemFree(&base);
  base = cur = nullptr;
  capacity = length = 0;
}

// The initial size doubles as the growth step, so a stream created with 4096 bytes grows in
// multiples of 4096.
int32_t COutputMemFile::Create(int32_t size) {
  Release();
  if (size < 0) size = 0;
  growStep = size;
  growable = 1;
  if (!MemAlloc(static_cast<uint32_t>(size), &base)) return KS_OUT_OF_MEMORY;
  capacity = size;
  cur = base;
  return KS_OK;
}

// Writes into the caller's memory with a fixed capacity. The length starts at 0, so whatever the
// memory already holds does not count as written.
int32_t COutputMemFile::Attach(void* pointer, int32_t size) {
  Release();
  if (size < 0 || pointer == nullptr) size = 0;
  growStep = capacity = size;
  base = cur = static_cast<uint8_t*>(pointer);
  growable = 0;
  return KS_OK;
}

int32_t COutputMemFile::Write(const void* data, uint32_t size) {
  int64_t offset = cur - base;
  int64_t end = offset + size;
  // A write that does not fit into fixed memory is refused whole, with nothing copied.
  if (end > capacity) {
    if (!growable) return KS_STREAM_FULL;
    if (end > INT32_MAX) return KS_OUT_OF_MEMORY;
    // A stream created with a zero size would otherwise have no step to grow by.
    int64_t step = growStep > 0 ? growStep : 512;
    // Rounds up to a multiple of the step: with a step of 512, writing 100 bytes at offset 500
    // needs 600, and (600 + 511) / 512 * 512 gives 1024. If rounding passes INT32_MAX, the exact
    // size is used.
    int64_t grown = (end + step - 1) / step * step;
    if (grown > INT32_MAX) grown = end;
    // Resizing through a copy of the pointer keeps base, and everything written so far, intact
    // when it fails.
    uint8_t* moved = base;
    if (!MemRealloc(static_cast<uint32_t>(grown), &moved)) return KS_OUT_OF_MEMORY;
    base = moved;
    // The block may have moved, so the write position is rebuilt from the offset saved above.
    cur = base + offset;
    capacity = static_cast<int32_t>(grown);
  }
  if (size > 0) memcpy(cur, data, size);
  cur += size;
  // Overwriting after a Seek back does not shorten the data; the length changes only when a write
  // passes it.
  if (end > length) length = static_cast<int32_t>(end);
  return KS_OK;
}

int32_t COutputMemFile::Flush() { return KS_OK; }
int32_t COutputMemFile::GetLength() { return length; }
int32_t COutputMemFile::GetPosition() { return static_cast<int32_t>(cur - base); }

int32_t COutputMemFile::Seek(int32_t offset, int32_t origin) {
  int64_t position = cur - base;
  int64_t target;
  switch (origin) {
    case 0: target = offset; break;
    case 1: target = position + offset; break;
    case 2: target = static_cast<int64_t>(length) + offset; break;
    default: target = position; break;
  }
  // The limit is the written length, not the capacity, so unwritten memory never ends up inside
  // the data.
  target = Clamp(target, 0, length);
  cur = base + target;
  return static_cast<int32_t>(target);
}

const char* COutputMemFile::GetFileNameA() { return nullptr; }
const char16_t* COutputMemFile::GetFileNameW() { return nullptr; }

// Passes the block to the caller, who frees it with MemFree or MemFreeBlock unless it was attached
// memory. The length is reset as well, so GetLength has to be called beforehand.
void* COutputMemFile::Detach() {
  if (length != 0 && length < capacity && growable) {
    uint8_t* shrunk = base;
    // Trimming the unused capacity is optional: if it fails, the larger block is returned with the
    // same contents.
    if (MemRealloc(static_cast<uint32_t>(length), &shrunk)) base = shrunk;
  }
  void* written = base;
  base = cur = nullptr;
  length = capacity = 0;
  return written;
}

}  // namespace korvo
