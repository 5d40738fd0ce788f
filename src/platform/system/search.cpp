/*
 * Lists the files of one folder that match a wildcard pattern. Opening a search splits the pattern
 * at its last slash, reads the folder to its end and stores the sorted matches with their file
 * information in a heap object. The first and next calls copy entries out of that snapshot and
 * advance its index, so later changes in the folder are not seen. The object belongs to the caller
 * until the close call deletes it.
 */
#include "platform/system/search.h"

#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <new>
#include <vector>

#include "platform/system/codepage.h"

namespace korvo {

struct PlatformSearch {
  struct Entry {
    std::string name;
    std::string folded;
    struct stat info;
  };
  std::vector<Entry> entries;
  size_t next = 0;
};

namespace platform {
namespace {

// Gives the bytes of the character at i, counting only continuation bytes that are present. C3 A9
// gives 2, while a lone C3 at the end gives 1, so the result is at least 1 and stays inside the
// string.
size_t Utf8SequenceLength(const std::string& s, size_t i) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  size_t k = 1;
  while (k < n && i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80) ++k;
  return k;
}

// Folds ASCII letters only; the bytes of multi-byte characters are 0x80 or above and pass
// unchanged.
std::string Fold(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

FileTime ToFileTime(const struct timespec& t) {
  // Seconds between 1601-01-01 and 1970-01-01.
  constexpr int64_t kEpochDelta = 11644473600LL;
  // Counts units of 100 nanoseconds. One second after the start of 1970 gives 11644473601 *
  // 10000000 = 116444736010000000, which is then split into two 32-bit halves.
  int64_t ticks = (static_cast<int64_t>(t.tv_sec) + kEpochDelta) * 10000000LL + t.tv_nsec / 100;
  if (ticks < 0) ticks = 0;
  return FileTime{static_cast<uint32_t>(ticks), static_cast<uint32_t>(static_cast<uint64_t>(ticks) >> 32)};
}

template <class Data>
void FillCommon(const PlatformSearch::Entry& e, Data* data) {
  memset(data, 0, sizeof(*data));
  uint32_t attributes = 0;
  if (S_ISDIR(e.info.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  // Looks at the owner's write bit alone, not at whether this process may write.
  if ((e.info.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  if (!e.name.empty() && e.name[0] == '.') attributes |= FILE_ATTRIBUTE_HIDDEN;
  data->attributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
  // The stat structure has no creation time, so the modification time stands in for it.
  data->creationTime = ToFileTime(e.info.st_mtim);
  data->lastAccessTime = ToFileTime(e.info.st_atim);
  data->lastWriteTime = ToFileTime(e.info.st_mtim);
  // The size is split into halves: 5368709120 bytes give sizeHigh 1 and sizeLow 1073741824.
  uint64_t size = S_ISDIR(e.info.st_mode) ? 0 : static_cast<uint64_t>(e.info.st_size);
  data->sizeHigh = static_cast<uint32_t>(size >> 32);
  data->sizeLow = static_cast<uint32_t>(size);
}

void Fill(const PlatformSearch::Entry& e, FindDataA* data) {
  FillCommon(e, data);
  // One byte is left out of the copy, so the zero set by FillCommon still ends the name.
  size_t n = std::min(e.name.size(), sizeof(data->fileName) - 1);
  memcpy(data->fileName, e.name.data(), n);
}

void Fill(const PlatformSearch::Entry& e, FindDataW* data) {
  FillCommon(e, data);
  // Bytes that are not UTF-8 come out as U+FFFD; the name is cut at a whole character.
  BytesToWide(kCodePageUtf8, e.name.data(), e.name.size(), data->fileName, 259);
}

SearchHandle Search(const std::string& pattern) {
  if (pattern.empty()) return nullptr;
  size_t slash = pattern.rfind('/');
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : pattern.substr(0, slash));
  std::string filePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  if (filePattern.empty()) return nullptr;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return nullptr;
  auto* search = new (std::nothrow) PlatformSearch;
  if (search == nullptr) {
    closedir(dir);
    return nullptr;
  }
  try {
    while (dirent* d = readdir(dir)) {
      std::string name = d->d_name;
      if (name == "." || name == ".." || !WildcardMatch(filePattern, name)) continue;
      PlatformSearch::Entry e{name, Fold(name), {}};
      // The second attempt does not follow links, so a link whose target is gone is still listed,
      // with the link's own information. An entry that fails both is left out.
      if (fstatat(dirfd(dir), d->d_name, &e.info, 0) != 0 &&
          fstatat(dirfd(dir), d->d_name, &e.info, AT_SYMLINK_NOFOLLOW) != 0) {
        continue;
      }
      search->entries.push_back(std::move(e));
    }
    std::sort(search->entries.begin(), search->entries.end(), [](const auto& a, const auto& b) {
      // Names equal after folding, such as "A" and "a", are ordered by their exact bytes, so the
      // order does not depend on the folder.
      return a.folded != b.folded ? a.folded < b.folded : a.name < b.name;
    });
  } catch (...) {
    // After a failure the partial list is dropped, and the search ends like one without matches.
    search->entries.clear();
  }
  closedir(dir);
  if (search->entries.empty()) {
    delete search;
    return nullptr;
  }
  return search;
}

template <class Data>
int32_t Next(SearchHandle search, Data* data) {
  if (search == nullptr || data == nullptr || search->next >= search->entries.size()) return 0;
  Fill(search->entries[search->next++], data);
  return 1;
}

template <class Data>
SearchHandle First(const std::string& pattern, Data* data) {
  if (data == nullptr) return nullptr;
  SearchHandle search = Search(pattern);
  // Search never returns an empty list, so this first step has an entry to deliver.
  if (search != nullptr) Next(search, data);
  return search;
}

}  // namespace

// Matches greedily and remembers only the latest star. For "a*c" and "abcbc", the star first
// covers "b"; the "c" at index 2 matches but leaves text over, so the star grows to "bcb" and the
// last "c" ends the match. Comparison is case-sensitive, and "*.*" needs a dot in the name.
bool WildcardMatch(const std::string& pattern, const std::string& name) {
  size_t p = 0, n = 0;
  size_t starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += Utf8SequenceLength(name, n);
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (starP != std::string::npos) {
      // Retry from just after the star, with the star covering one more whole character.
      p = starP + 1;
      starN += Utf8SequenceLength(name, starN);
      n = starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

SearchHandle FindFirstA(const char* pattern, FindDataA* data) {
  return pattern == nullptr ? nullptr : First(std::string(pattern), data);
}
int32_t FindNextA(SearchHandle search, FindDataA* data) { return Next(search, data); }
SearchHandle FindFirstW(const char16_t* pattern, FindDataW* data) {
  return pattern == nullptr ? nullptr : First(WideToUtf8(pattern), data);
}
int32_t FindNextW(SearchHandle search, FindDataW* data) { return Next(search, data); }

int32_t FindClose(SearchHandle search) {
  if (search == nullptr) return 0;
  delete search;
  return 1;
}

}  // namespace platform
}  // namespace korvo
