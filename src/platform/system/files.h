#pragma once
// Files on POSIX descriptors, shaped like the calls the library's stream and handle
// functions are written against. Only regular files open: folders, devices and pipes are
// refused. Sharing modes are kept between the opens made through this layer in this process:
// an open that the mode of an earlier, still open handle of the same file forbids fails with
// kErrorSharingViolation.
#include <cstdint>

#include "korvos/types.h"

namespace korvo::platform {

constexpr uint32_t kAccessRead = 0x80000000u;
constexpr uint32_t kAccessWrite = 0x40000000u;
constexpr uint32_t kShareRead = 1;
constexpr uint32_t kShareWrite = 2;
constexpr uint32_t kCreateAlways = 2;
constexpr uint32_t kOpenExisting = 3;

// System error codes, with their customary numbers.
constexpr int32_t kErrorFileNotFound = 2;
constexpr int32_t kErrorPathNotFound = 3;
constexpr int32_t kErrorTooManyOpenFiles = 4;
constexpr int32_t kErrorAccessDenied = 5;
constexpr int32_t kErrorInvalidHandle = 6;
constexpr int32_t kErrorNotEnoughMemory = 8;
constexpr int32_t kErrorWriteFault = 29;
constexpr int32_t kErrorReadFault = 30;
constexpr int32_t kErrorGeneralFailure = 31;
constexpr int32_t kErrorSharingViolation = 32;
constexpr int32_t kErrorHandleEof = 38;
constexpr int32_t kErrorInvalidParameter = 87;
constexpr int32_t kErrorDiskFull = 112;

// The error of this thread's last failed call of this layer.
int32_t LastError();
void SetLastError(int32_t error);

// `path` is the file system's bytes; the wide form converts through UTF-8. -1 on failure.
FileHandle CreateFileA(const char* path, uint32_t access, uint32_t share, uint32_t disposition);
FileHandle CreateFileW(const char16_t* path, uint32_t access, uint32_t share, uint32_t disposition);
bool CloseFile(FileHandle handle);

// Reads until `size` bytes, the end of the file or an error. False when the system refused
// the read before any byte arrived (LastError tells why); a short count means the end.
bool ReadFile(FileHandle handle, void* buffer, uint32_t size, uint32_t* transferred);
// Writes until `size` bytes or an error. False when nothing could be written; a short count
// means the rest was refused (LastError tells why).
bool WriteFile(FileHandle handle, const void* buffer, uint32_t size, uint32_t* transferred);
// Moves the file pointer (origin 0 begin, 1 current, 2 end) and returns the new offset, or
// -1 on failure.
int64_t SetFilePointer(FileHandle handle, int64_t offset, int32_t origin);
// The size of the file, or -1.
int64_t FileSize(FileHandle handle);
// Whether the handle is a regular file (whose size bounds what reading can give).
bool IsRegularFile(FileHandle handle);

}  // namespace korvo::platform
