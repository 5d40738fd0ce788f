/*
 * Opens, reads, writes and closes regular files through POSIX descriptors, where the handle given
 * out is the descriptor number itself. An open turns the request into system flags, checks the
 * file's type and enters the descriptor in a process-wide table that decides whether sharing
 * permits it; closing takes it out again. The other calls turn the handle back into a descriptor
 * and go straight to the system. The error code is kept per thread, and a later success does not
 * reset it.
 */
#include "platform/system/files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <string>
#include <vector>

#include "platform/system/codepage.h"

namespace korvo::platform {
namespace {

thread_local int32_t t_lastError = 0;

int32_t ErrorFromErrno(int e) {
  switch (e) {
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kErrorPathNotFound;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    // A folder opened for writing fails with EISDIR; opened for reading, the open itself succeeds
    // and the type test in CreateFileA refuses it with the same code.
    case EISDIR:
    case EROFS:
    case ETXTBSY: return kErrorAccessDenied;
    case EBADF: return kErrorInvalidHandle;
    case ENOMEM: return kErrorNotEnoughMemory;
    case ENOSPC:
    case EDQUOT: return kErrorDiskFull;
    case EINVAL: return kErrorInvalidParameter;
    default: return kErrorGeneralFailure;
  }
}

void Fail(int e) { t_lastError = ErrorFromErrno(e); }

bool ToFd(FileHandle handle, int* fd) {
  // The range is tested before the narrowing cast, so a large handle cannot turn into the number
  // of some other open descriptor.
  if (handle < 0 || handle > INT_MAX) {
    t_lastError = kErrorInvalidHandle;
    return false;
  }
  *fd = static_cast<int>(handle);
  return true;
}

// Open handles of this layer with their access and sharing, to refuse conflicting opens.
struct OpenRecord {
  int fd;
  dev_t device;
  ino_t inode;
  uint32_t access;
  uint32_t share;
};
// Guards g_open. Register checks and adds under one hold of it, so two conflicting opens cannot
// both pass.
std::mutex g_openLock;
std::vector<OpenRecord> g_open;

// Whether an open with `access`/`share` may coexist with an existing one.
bool Compatible(const OpenRecord& r, uint32_t access, uint32_t share) {
  auto allowed = [](uint32_t a, uint32_t s) {
    return ((a & kAccessRead) == 0 || (s & kShareRead) != 0) && ((a & kAccessWrite) == 0 || (s & kShareWrite) != 0);
  };
  // Both directions must hold. If an earlier handle reads and shares only reading, a new open for
  // writing fails the first test, whatever it is willing to share itself.
  return allowed(access, r.share) && allowed(r.access, share);
}

// Registers fd unless an open handle of the same file forbids it. Records whose descriptor
// was closed behind this layer's back (or reused for another file) are dropped on the way.
bool Register(int fd, const struct stat& info, uint32_t access, uint32_t share) {
  std::lock_guard<std::mutex> lock(g_openLock);
  for (size_t i = 0; i < g_open.size();) {
    struct stat now;
    const OpenRecord& r = g_open[i];
    // The system has just handed out fd, so a record with the same number must be stale. The last
    // record moves into the vacated slot, and i stays put so that this one is checked too.
    if (r.fd == fd || fstat(r.fd, &now) != 0 || now.st_dev != r.device || now.st_ino != r.inode) {
      g_open[i] = g_open.back();
      g_open.pop_back();
      continue;
    }
    if (r.device == info.st_dev && r.inode == info.st_ino && !Compatible(r, access, share)) return false;
    ++i;
  }
  try {
    g_open.push_back(OpenRecord{fd, info.st_dev, info.st_ino, access, share});
  } catch (...) {
    return false;
  }
  return true;
}

void Unregister(int fd) {
  std::lock_guard<std::mutex> lock(g_openLock);
  for (size_t i = 0; i < g_open.size(); ++i) {
    if (g_open[i].fd == fd) {
      g_open[i] = g_open.back();
      g_open.pop_back();
      return;
    }
  }
}

}  // namespace

int32_t LastError() { return t_lastError; }
void SetLastError(int32_t error) { t_lastError = error; }

FileHandle CreateFileA(const char* path, uint32_t access, uint32_t share, uint32_t disposition) {
  if (path == nullptr || path[0] == 0 || (access & (kAccessRead | kAccessWrite)) == 0 ||
      (disposition != kCreateAlways && disposition != kOpenExisting)) {
    t_lastError = path == nullptr || path[0] == 0 ? kErrorPathNotFound : kErrorInvalidParameter;
    return INVALID_FILE_HANDLE;
  }
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // a FIFO must not block the open
  if ((access & kAccessRead) && (access & kAccessWrite)) flags |= O_RDWR;
  else if (access & kAccessWrite) flags |= O_WRONLY;
  else flags |= O_RDONLY;
  if (disposition == kCreateAlways) flags |= O_CREAT;
  int fd = open(path, flags, 0666);
  if (fd < 0) {
    Fail(errno);
    return INVALID_FILE_HANDLE;
  }
  struct stat info;
  // Asking the open descriptor rather than the path means the file tested is the file used, even
  // if the path is replaced meanwhile.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    t_lastError = kErrorAccessDenied;
    return INVALID_FILE_HANDLE;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (!Register(fd, info, access, share)) {
    close(fd);
    t_lastError = kErrorSharingViolation;
    return INVALID_FILE_HANDLE;
  }
  // Truncation waits until the sharing check passed, so a refused create leaves the file be.
  if (disposition == kCreateAlways && ftruncate(fd, 0) != 0) {
    Fail(errno);
    Unregister(fd);
    close(fd);
    return INVALID_FILE_HANDLE;
  }
  return fd;
}

FileHandle CreateFileW(const char16_t* path, uint32_t access, uint32_t share, uint32_t disposition) {
  if (path == nullptr) {
    t_lastError = kErrorPathNotFound;
    return INVALID_FILE_HANDLE;
  }
  try {
    return CreateFileA(WideToUtf8(path).c_str(), access, share, disposition);
  } catch (...) {
    t_lastError = kErrorNotEnoughMemory;
    return INVALID_FILE_HANDLE;
  }
}

bool CloseFile(FileHandle handle) {
  int fd;
  if (!ToFd(handle, &fd)) return false;
  // The record goes before the descriptor does: once closed, the number may be given to an open on
  // another thread, whose record would then be removed instead.
  Unregister(fd);
  if (close(fd) != 0) {
    Fail(errno);
    return false;
  }
  return true;
}

bool ReadFile(FileHandle handle, void* buffer, uint32_t size, uint32_t* transferred) {
  *transferred = 0;
  int fd;
  if (!ToFd(handle, &fd)) return false;
  auto* out = static_cast<char*>(buffer);
  uint32_t done = 0;
  while (done < size) {
    ssize_t r = read(fd, out + done, size - done);
    if (r < 0) {
      // A signal interrupted the call before any byte moved, so the same request is simply
      // repeated.
      if (errno == EINTR) continue;
      Fail(errno);
      if (done == 0) return false;
      break;
    }
    if (r == 0) break;
    done += static_cast<uint32_t>(r);
  }
  *transferred = done;
  return true;
}

bool WriteFile(FileHandle handle, const void* buffer, uint32_t size, uint32_t* transferred) {
  *transferred = 0;
  int fd;
  if (!ToFd(handle, &fd)) return false;
  const auto* in = static_cast<const char*>(buffer);
  uint32_t done = 0;
  while (done < size) {
    ssize_t r = write(fd, in + done, size - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
      // When some bytes were already written, the call succeeds with the short count and the error
      // code stays for LastError.
      if (done == 0) return false;
      break;
    }
    // A zero result makes no progress, so the loop must end here or it could spin forever.
    if (r == 0) {
      t_lastError = kErrorDiskFull;
      break;
    }
    done += static_cast<uint32_t>(r);
  }
  *transferred = done;
  return true;
}

int64_t SetFilePointer(FileHandle handle, int64_t offset, int32_t origin) {
  int fd;
  if (!ToFd(handle, &fd)) return -1;
  // An origin other than 0, 1 or 2 becomes -1, which the check below rejects before lseek sees it.
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
  if (whence < 0) {
    t_lastError = kErrorInvalidParameter;
    return -1;
  }
  off_t r = lseek(fd, static_cast<off_t>(offset), whence);
  if (r < 0) {
    Fail(errno);
    return -1;
  }
  return static_cast<int64_t>(r);
}

int64_t FileSize(FileHandle handle) {
  int fd;
  if (!ToFd(handle, &fd)) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    Fail(errno);
    return -1;
  }
  // A descriptor of another kind gives 0, not -1; IsRegularFile tells it from an empty file.
  return S_ISREG(info.st_mode) ? static_cast<int64_t>(info.st_size) : 0;
}

bool IsRegularFile(FileHandle handle) {
  int fd;
  struct stat info;
  return ToFd(handle, &fd) && fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace korvo::platform
