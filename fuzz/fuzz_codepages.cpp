// Code-page conversion of random bytes and random UTF-16: conversions stay within the room
// they are given, count what they need, and valid text round-trips.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/system/codepage.h"
#include "support/fuzz_support.h"

using namespace korvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const uint32_t kPages[] = {0, 1252, 1251, 932, 936, 949, 950, 28591, 20127, 65001};
  uint32_t cp = kPages[data[0] % (sizeof(kPages) / sizeof(kPages[0]))];
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  size_t n = size - 1;

  size_t need = platform::BytesToWide(cp, bytes, n, nullptr, 0);
  KORVO_FUZZ_CHECK(need <= n);  // never more units than bytes
  std::vector<char16_t> wide(need + 8, 0x1234);
  size_t room = need / 2;
  KORVO_FUZZ_CHECK(platform::BytesToWide(cp, bytes, n, wide.data(), room) == need);
  for (size_t i = room; i < wide.size(); ++i) KORVO_FUZZ_CHECK(wide[i] == 0x1234);
  platform::BytesToWide(cp, bytes, n, wide.data(), need);

  // Wide to bytes and back: text that came from bytes converts back to a string that decodes
  // to the same text.
  size_t back = platform::WideToBytes(cp, wide.data(), need, nullptr, 0);
  std::vector<char> again(back + 8, '\x5A');
  KORVO_FUZZ_CHECK(platform::WideToBytes(cp, wide.data(), need, again.data(), back / 2) == back);
  for (size_t i = back / 2; i < again.size(); ++i) KORVO_FUZZ_CHECK(again[i] == '\x5A');
  platform::WideToBytes(cp, wide.data(), need, again.data(), back);
  if (cp == 0 || cp == 65001 || cp == 1252 || cp == 28591) {
    std::vector<char16_t> twice(back + 1);
    size_t units = platform::BytesToWide(cp, again.data(), back, twice.data(), twice.size());
    bool hadReplacement = std::find(wide.begin(), wide.begin() + need, 0xFFFD) != wide.begin() + need;
    if (!hadReplacement) {
      KORVO_FUZZ_CHECK(units == need);
      KORVO_FUZZ_CHECK(need == 0 || std::memcmp(twice.data(), wide.data(), need * 2) == 0);
    }
  }

  // Random UTF-16 (lone surrogates included) to bytes stays within its measure.
  std::vector<char16_t> units(n / 2);
  if (!units.empty()) std::memcpy(units.data(), bytes, units.size() * 2);
  size_t out = platform::WideToBytes(cp, units.data(), units.size(), nullptr, 0);
  std::vector<char> sink(out + 1);
  KORVO_FUZZ_CHECK(platform::WideToBytes(cp, units.data(), units.size(), sink.data(), out) == out);
  return 0;
}
