#pragma once
// Byte streams. Input streams derive from CInputFile, output streams from COutputFile; each
// has a buffered file form and a memory form. Hosts and filter plug-ins create and call these
// classes directly, so the order of the virtual operations (numbered below) and the order of
// the fields are part of the interface. Slot 0 is an ordinary virtual Destroy(flags) (bit 0
// frees the object's memory as well); there is no virtual destructor, which would take two
// slots. Objects made with new are released with Destroy(1) (or Delete for input streams).
//
// Every operation that can fail returns a status: 0 or one of the KS_ codes of
// korvos/errors.h. Positions and lengths are signed 32-bit byte counts. Seek origins: 0 from
// the beginning, 1 from the current position, 2 from the end.
//
// Copying a stream object would share its handle and buffer between two owners, so the
// classes cannot be copied.
#include <cstdint>

#include "korvos/errors.h"
#include "korvos/export.h"
#include "korvos/types.h"

namespace korvo {

class KORVO_API CInputFile {
 public:
  CInputFile() = default;
  CInputFile(const CInputFile&) = delete;
  CInputFile& operator=(const CInputFile&) = delete;

  virtual CInputFile* Destroy(int32_t flags);                                   // 0
  // Destroys and frees an object made with new. (A null object cannot be reached through a
  // virtual call: DeleteInputFile accepts null.)
  virtual void Delete();                                                        // 1
  // Reads up to size bytes; *transferred (may be null) is how far the position moved, also
  // when the status is KS_END_OF_FILE.
  virtual int32_t Read(void* buffer, uint32_t size, uint32_t* transferred) = 0;  // 2
  // Reads exactly size bytes; fewer available gives KS_END_OF_FILE after handing over
  // every byte there was. Size 0 gives 0 on every stream.
  virtual int32_t ReadExact(void* buffer, uint32_t size) = 0;                    // 3
  virtual int32_t ReadByte(uint8_t* value) = 0;                                  // 4
  // Multi-byte readers leave *value unwritten when they fail.
  virtual int32_t ReadWord(uint16_t* value);                                     // 5
  virtual int32_t ReadDword(uint32_t* value);                                    // 6
  virtual int32_t ReadWordBE(uint16_t* value);                                   // 7
  virtual int32_t ReadDwordBE(uint32_t* value);                                  // 8
  virtual int32_t ReadLong(int32_t* value);                                      // 9
  virtual int32_t ReadLongBE(int32_t* value);                                    // 10
  // Array readers read count elements as they stand (little-endian); the BE forms swap each
  // element after a successful read.
  virtual int32_t ReadWords(uint16_t* values, uint32_t count);                   // 11
  virtual int32_t ReadDwords(uint32_t* values, uint32_t count);                  // 12
  virtual int32_t ReadLongs(int32_t* values, uint32_t count);                    // 13
  virtual int32_t ReadWordsBE(uint16_t* values, uint32_t count);                 // 14
  virtual int32_t ReadDwordsBE(uint32_t* values, uint32_t count);                // 15
  virtual int32_t ReadLongsBE(int32_t* values, uint32_t count);                  // 16
  virtual int32_t GetPosition() = 0;                                             // 17
  virtual int32_t GetLength() = 0;                                               // 18
  virtual int32_t Seek(int32_t offset, int32_t origin) = 0;                      // 19
  virtual int32_t Attach(FileHandle handle) = 0;                                 // 20
  virtual FileHandle Detach() = 0;                                               // 21
  // size bytes read into a new block, or null (size 0, not that many bytes left, no memory,
  // a failed read). Give the block back through FreeBlock of the same stream.
  virtual void* GetBlock(uint32_t size);                                         // 22
  virtual void FreeBlock(void* block);                                           // 23
  virtual const char* GetFileNameA() = 0;                                        // 24
  virtual const char16_t* GetFileNameW() = 0;                                    // 25

 protected:
  ~CInputFile() = default;
};

// A file read through a 16384-byte buffer. Large reads go straight into the caller's memory
// in 16384-byte chunks. The stream reads a window of the file: positions are relative to
// windowStart, and a windowLength of 0 leaves reads unbounded. The stream owns its handle
// exactly when it holds a name (it was opened by name).
class KORVO_API CInputBufFile : public CInputFile {
 public:
  static constexpr uint32_t kBufferSize = 16384;

  CInputBufFile();
  ~CInputBufFile();

  CInputFile* Destroy(int32_t flags) override;
  int32_t Read(void* buffer, uint32_t size, uint32_t* transferred) override;
  int32_t ReadExact(void* buffer, uint32_t size) override;
  int32_t ReadByte(uint8_t* value) override;
  int32_t GetPosition() override;
  int32_t GetLength() override;
  int32_t Seek(int32_t offset, int32_t origin) override;
  // Reads the handle from its current offset to the end of the file. The handle stays the
  // caller's. -1 closes the stream and returns 0.
  int32_t Attach(FileHandle handle) override;
  // Hands the handle back with its file pointer at the logical read position; -1 when none.
  FileHandle Detach() override;
  // The ANSI name, or (for a stream opened by a Unicode name) its conversion to the system's
  // ANSI code page, followed right after its terminator by the full wide name.
  const char* GetFileNameA() override;
  const char16_t* GetFileNameW() override;

  // Opens a regular file for reading (shared for reading). KS_OPEN_FAILED when it cannot.
  int32_t Open(const char* fileName);
  int32_t Open(const char16_t* fileName);
  int32_t OpenRange(const char* fileName, int32_t start, int32_t length);
  int32_t OpenRange(const char16_t* fileName, int32_t start, int32_t length);
  // Reads the window [start, start + length) of a handle that stays the caller's.
  int32_t AttachRange(FileHandle handle, int32_t start, int32_t length);

  FileHandle handle;
  int32_t filePos;        // absolute offset of the next byte the caller gets
  uint8_t* buffer;        // kBufferSize bytes from MemAlloc; null until first opened
  uint8_t* bufPtr;        // next unread byte in the buffer
  uint32_t bufAvail;      // unread bytes in the buffer
  char16_t* nameW;
  char* nameA;
  int32_t windowStart;
  int32_t windowLength;

 private:
  template <class Name>
  int32_t OpenNamed(const Name* fileName, bool range, int32_t start, int32_t length);
  void ReleaseHandle();
  uint32_t RawRead(void* to, uint32_t size);
  int64_t WindowRest() const;
};

// Reads from memory: a caller's block (OpenMemory) or one of its own (CreateBuffer).
class KORVO_API CInputMemFile : public CInputFile {
 public:
  CInputMemFile();
  ~CInputMemFile();

  CInputFile* Destroy(int32_t flags) override;
  int32_t Read(void* buffer, uint32_t size, uint32_t* transferred) override;
  int32_t ReadExact(void* buffer, uint32_t size) override;
  int32_t ReadByte(uint8_t* value) override;
  int32_t GetPosition() override;
  int32_t GetLength() override;
  int32_t Seek(int32_t offset, int32_t origin) override;
  int32_t Attach(FileHandle handle) override;  // does nothing, 0
  FileHandle Detach() override;                 // -1
  // A pointer into the stream's memory, nothing copied; FreeBlock does nothing.
  void* GetBlock(uint32_t size) override;
  void FreeBlock(void* block) override;
  const char* GetFileNameA() override;
  const char16_t* GetFileNameW() override;

  // Reads size bytes at pointer, which stays the caller's. KS_NO_BUFFER for a null pointer
  // with a non-zero size; KS_OUT_OF_MEMORY for a size beyond 2 GB.
  int32_t OpenMemory(const void* pointer, uint32_t size);
  // Allocates size bytes (contents undefined) that the stream owns and reads.
  int32_t CreateBuffer(uint32_t size);

  uint8_t* base;
  uint8_t* cur;
  int32_t pos;
  uint32_t remaining;
  int32_t owned;

 private:
  void ReleaseMemory();
};

class KORVO_API COutputFile {
 public:
  COutputFile() = default;
  COutputFile(const COutputFile&) = delete;
  COutputFile& operator=(const COutputFile&) = delete;

  virtual COutputFile* Destroy(int32_t flags);                     // 0
  virtual int32_t Write(const void* buffer, uint32_t size) = 0;    // 1
  virtual int32_t Flush() = 0;                                     // 2
  virtual int32_t GetLength() = 0;                                 // 3
  virtual int32_t GetPosition() = 0;                               // 4
  virtual int32_t Seek(int32_t offset, int32_t origin) = 0;        // 5
  virtual const char* GetFileNameA() = 0;                          // 6
  virtual const char16_t* GetFileNameW() = 0;                      // 7

  // Write the value in the byte order named, through Write.
  int32_t WriteDword(const uint32_t* value);
  int32_t WriteLong(const int32_t* value);
  int32_t WriteWord(const uint16_t* value);
  int32_t WriteDwordBE(const uint32_t* value);
  int32_t WriteWordBE(const uint16_t* value);

 protected:
  ~COutputFile() = default;
};

// A file written through a buffer while appending at its end. A seek before the end flushes
// and switches to writing in place without the buffer; a seek to the end switches back.
class KORVO_API COutputBufFile : public COutputFile {
 public:
  COutputBufFile();
  // Writes what is pending (a failure is ignored), closes an owned handle.
  ~COutputBufFile();

  COutputFile* Destroy(int32_t flags) override;
  int32_t Write(const void* buffer, uint32_t size) override;
  int32_t Flush() override;
  int32_t GetLength() override;
  int32_t GetPosition() override;
  // -1 when the pending bytes could not be written; the stream then stays as it was.
  int32_t Seek(int32_t offset, int32_t origin) override;
  const char* GetFileNameA() override;
  const char16_t* GetFileNameW() override;

  // Creates (or empties) a regular file for writing, unshared. KS_CREATE_FAILED when it
  // cannot. A buffer that cannot be allocated, or a size of 0, leaves the stream unbuffered.
  int32_t Create(const char* fileName, uint32_t bufferSize);
  int32_t Create(const char16_t* fileName, uint32_t bufferSize);
  // Writes to a handle that stays the caller's. Always 0.
  int32_t Attach(FileHandle handle, uint32_t bufferSize);

  FileHandle handle;
  char16_t* nameW;
  uint8_t* buffer;    // from MemAlloc
  uint8_t* bufPtr;    // next free byte
  uint32_t pending;   // bytes in the buffer not yet written
  uint32_t bufSize;
  int32_t buffered;   // 1: writes go through the buffer
  char* nameA;

 private:
  template <class Name>
  int32_t CreateNamed(const Name* fileName, uint32_t bufferSize);
  void Release();
  void SetUpBuffer(uint32_t bufferSize);
};

// Writes into memory: a block it grows in steps of growStep (after construction or Create),
// or a fixed block of the caller's (Attach), which gives KS_STREAM_FULL when a write would
// pass its end.
class KORVO_API COutputMemFile : public COutputFile {
 public:
  COutputMemFile();
  ~COutputMemFile();

  COutputFile* Destroy(int32_t flags) override;
  int32_t Write(const void* buffer, uint32_t size) override;
  int32_t Flush() override;
  int32_t GetLength() override;
  int32_t GetPosition() override;
  // Clamped to [0, length]: seeking never extends the stream.
  int32_t Seek(int32_t offset, int32_t origin) override;
  const char* GetFileNameA() override;
  const char16_t* GetFileNameW() override;

  // A new block of size bytes (also the grow step).
  int32_t Create(int32_t size);
  int32_t Attach(void* pointer, int32_t size);
  // The written bytes (a grown block shrunk to the length); the caller owns a grown block and
  // frees it with MemFree. The stream is empty afterwards.
  void* Detach();

  uint8_t* base;
  uint8_t* cur;
  int32_t capacity;
  int32_t length;     // highest offset ever written
  int32_t growStep;
  int32_t growable;   // 1: the stream owns base and may grow it

 private:
  void Release();
};

// New stream objects on the heap, or null. Release them with Delete or Destroy(1).
KORVO_API CInputBufFile* NewInputBufFile();
KORVO_API CInputMemFile* NewInputMemFile();
// Delete for a pointer that may be null.
KORVO_API void DeleteInputFile(CInputFile* stream);

}  // namespace korvo
