/*
 * Checks text conversion between UTF-16 and code pages, and the file search, string, module and
 * font calls that rest on it. With UnicodeAvailable at 0 the calls take the ANSI path, where file
 * and module names become bytes of the library code page first; DetectUnicode switches them to the
 * wide path, which ignores that page. Several tests run the same call on both paths, so the point
 * where they call DetectUnicode matters. UnicodeAvailable, LibraryCodePage and the installed
 * string table are globals, which the fixture restores around each of its tests.
 */
#include "korvos/files/unicode.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/unicode_settings.h"
#include "platform/system/codepage.h"
#include "platform/system/module.h"
#include "platform/system/search.h"
#include "support/temp_folder.h"

namespace korvo {
namespace {

// Every test starts with the settings a freshly loaded library has.
class UnicodeLayer : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override {
    Reset();
    // SetUp does not clear the string table, so a table a test installs has to be removed here or
    // later tests would see it.
    platform::SetOwnStrings(nullptr);
  }
  static void Reset() {
    UnicodeAvailable = 0;
    LibraryCodePage = 0;
  }
};

// Turns a null result into the visible text "<null>", since building a string from a null pointer
// is undefined. The copy is made before FreeText releases the buffer. Input goes in as a C string,
// so a zero byte would end it early.
std::u16string Wide(uint32_t cp, const std::string& bytes) {
  char16_t* w = AnsiToWide(bytes.c_str(), cp);
  std::u16string out = w != nullptr ? std::u16string(w) : u"<null>";
  FreeText(w);
  return out;
}

std::string Ansi(uint32_t cp, const std::u16string& text) {
  char* a = WideToAnsi(text.c_str(), cp);
  std::string out = a != nullptr ? std::string(a) : "<null>";
  FreeText(a);
  return out;
}

TEST_F(UnicodeLayer, CodePageRoundTrips) {
  // Literals such as "\xEA" "A" are split because a hex escape swallows every hex digit that
  // follows it.
  struct Case {
    uint32_t cp;
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {0, u"caf\u00e9 \u20ac \U0001F600", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {65001, u"\u65e5\u672c", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {1252, u"caf\u00e9 \u20ac \u0178\u2122", "caf\xE9 \x80 \x9F\x99"},
      {1251, u"\u041f\u0440\u0438\u0432\u0435\u0442", "\xCF\xF0\xE8\xE2\xE5\xF2"},
      {932, u"\u65e5\u672c\u8a9eA", "\x93\xFA\x96\x7B\x8C\xEA" "A"},
      {28595, u"\u0416", "\xB6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cp);
    EXPECT_EQ(Ansi(c.cp, c.text), c.bytes);
    EXPECT_EQ(Wide(c.cp, c.bytes), c.text);
  }
}

TEST_F(UnicodeLayer, Cp1252MapsEveryByteAndBack) {
  std::string all;
  // Starts at 1 because a zero byte would end the C string; byte b therefore lands at index b - 1.
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::u16string wide = Wide(1252, all);
  ASSERT_EQ(wide.size(), 255u);
  EXPECT_EQ(wide[0x80 - 1], u'\u20ac');
  EXPECT_EQ(wide[0x81 - 1], u'\u0081');  // undefined bytes keep their value
  EXPECT_EQ(Ansi(1252, wide), all);
}

TEST_F(UnicodeLayer, UnconvertibleTextIsMarkedNotDropped) {
  // Characters a code page lacks become '?'; broken UTF-8 and unpaired surrogates become U+FFFD.
  EXPECT_EQ(Ansi(1252, u"a\u4e00b\U0001F600c"), "a?b?c");
  EXPECT_EQ(Ansi(1251, u"x\u00e9y"), "x?y");
  EXPECT_EQ(Wide(0, "a\xFF" "b\xC3"), u"a\ufffdb\ufffd");
  // E0 may not be followed by 80, so no two of these bytes join and each gets its own U+FFFD.
  EXPECT_EQ(Wide(0, "\xE0\x80\xAF"), u"\ufffd\ufffd\ufffd");  // overlong form
  EXPECT_EQ(Ansi(0, std::u16string(u"a") + char16_t(0xD800) + u"b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(Wide(932, "A\x81"), u"A\ufffd");  // a lead byte with nothing after it
  // A code page the platform cannot convert gives no string at all.
  EXPECT_EQ(Ansi(12345, u"abc"), "<null>");
  EXPECT_EQ(Wide(12345, "abc"), u"<null>");
}

TEST_F(UnicodeLayer, ConversionWritesOnlyWholeCharactersThatFit) {
  // Zero-filled, so the string read back ends after the written bytes. Each é takes two bytes: two
  // fit in 5, the third does not, yet the result still reports all 6.
  char out[8] = {};
  const char16_t text[] = u"\u00e9\u00e9\u00e9";
  EXPECT_EQ(platform::WideToBytes(0, text, 3, out, 5), 6u);  // needs 6, room for 5
  EXPECT_EQ(std::string(out), "\xC3\xA9\xC3\xA9");
  char16_t wide[3] = {};
  // Needs 3 units: two for the surrogate pair and one for 'a'. The 'a' alone would fit, but output
  // stops at the first character that does not.
  EXPECT_EQ(platform::BytesToWide(0, "\xF0\x9F\x98\x80" "a", 5, wide, 1), 3u);
  EXPECT_EQ(wide[0], 0);  // the surrogate pair did not fit and was not split
}

TEST_F(UnicodeLayer, LibraryCodePageDrivesDefaultConversions) {
  EXPECT_EQ(GetCodePage(), 0u);
  // SetCodePage returns the page it replaces: first 0, then 1252.
  EXPECT_EQ(SetCodePage(1252), 0u);
  EXPECT_EQ(SetCodePage(1251), 1252u);
  EXPECT_EQ(GetCodePage(), 1251u);
  EXPECT_EQ(Wide(CP_LIBRARY, "\xC0"), u"\u0410");   // Cyrillic A in 1251
  EXPECT_EQ(Wide(1252, "\xC0"), u"\u00c0");         // an explicit code page ignores it
  EXPECT_EQ(Ansi(CP_LIBRARY, u"\u0410"), "\xC0");
  EXPECT_EQ(WideToAnsi(nullptr, 0), nullptr);
  EXPECT_EQ(AnsiToWide(nullptr, 0), nullptr);
  EXPECT_EQ(DetectUnicode(), 1);
  EXPECT_EQ(UnicodeAvailable, 1);
}

// A folder holding two files whose names are "café.txt": one in UTF-8 and one in raw
// code page 1252 bytes.
struct TwoCafes {
  // Must stay the first member: the initializers below write into it, and members are initialized
  // in declaration order.
  test::TempFolder folder;
  // The contents differ in length (4 and 3 bytes), so sizeLow tells which file a search found.
  std::string utf8 = folder.Write("caf\xC3\xA9.txt", "utf8");
  std::string raw = folder.Write("caf\xE9.txt", "raw");
  std::u16string Pattern(const std::u16string& name) const {
    return platform::Utf8ToWide(folder.path().c_str()) + u"/" + name;
  }
};

TEST_F(UnicodeLayer, SearchesTakeTheAnsiPathUntilDetectUnicode) {
  TwoCafes dir;
  FindDataW found;
  SetCodePage(1252);
  // ANSI path: the name becomes 1252 bytes, which name the raw file; the found name comes
  // back through the system's ANSI code page (UTF-8), where the lone byte is not valid.
  SearchHandle s = FindFirstFileU(dir.Pattern(u"caf\u00e9.txt").c_str(), &found);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::u16string(found.fileName), u"caf\ufffd.txt");
  EXPECT_EQ(found.sizeLow, 3u);
  EXPECT_EQ(FindNextFileU(s, &found), 0);
  FindCloseU(s);

  ASSERT_EQ(DetectUnicode(), 1);
  s = FindFirstFileU(dir.Pattern(u"caf\u00e9.txt").c_str(), &found);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::u16string(found.fileName), u"caf\u00e9.txt");
  EXPECT_EQ(found.sizeLow, 4u);
  FindCloseU(s);
}

// The order is by character value, not alphabetical: 'A' (0x41) precedes 'a' (0x61), and é comes
// last.
TEST_F(UnicodeLayer, SearchMatchesWildcardsInSortedOrder) {
  test::TempFolder folder;
  for (const char* name : {"b.ift", "A.ift", "c.sft", "a2.ift", "x.iftx", "\xC3\xA9.ift"}) folder.Write(name, "");
  std::filesystem::create_directory(folder.File("dir.ift"));
  DetectUnicode();
  // FindFirstFileU already delivers the first match, hence the do-while. The limit of 100 names
  // ends the loop even if the search never does.
  auto list = [&](const std::u16string& pattern) {
    std::vector<std::u16string> names;
    FindDataW found;
    SearchHandle s = FindFirstFileU((platform::Utf8ToWide(folder.path().c_str()) + u"/" + pattern).c_str(), &found);
    if (s == nullptr) return names;
    do {
      names.push_back(found.fileName);
      if (names.back() == u"dir.ift") {
        EXPECT_EQ(found.attributes & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
      }
    } while (FindNextFileU(s, &found) && names.size() < 100);
    FindCloseU(s);
    return names;
  };
  EXPECT_EQ(list(u"*.ift"), (std::vector<std::u16string>{u"A.ift", u"a2.ift", u"b.ift", u"dir.ift", u"\u00e9.ift"}));
  // '?' stands for one character, so é matches although it is two bytes in UTF-8, while "a2.ift"
  // is one character too long.
  EXPECT_EQ(list(u"?.ift"), (std::vector<std::u16string>{u"A.ift", u"b.ift", u"\u00e9.ift"}));
  EXPECT_EQ(list(u"a*"), (std::vector<std::u16string>{u"a2.ift"}));
  EXPECT_TRUE(list(u"").empty());
  EXPECT_TRUE(list(u"none*").empty());
  FindDataW found;
  EXPECT_EQ(FindFirstFileU(u"", &found), nullptr);
  EXPECT_EQ(FindFirstFileU(u"/no/such/folder/*", &found), nullptr);
}

// Patterns must cover the whole name and are case-sensitive. "*.*" demands a real dot, and '*' has
// to try later positions: in "xx" the first x cannot be the final one.
TEST(Wildcards, MatchTable) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*", "anything", true},      {"*.*", "noext", false},   {"a*b*c", "aXbYbc", true},
      {"a*b*c", "aXbYb", false},    {"??", "\xC3\xA9x", true}, {"?", "\xC3\xA9x", false},
      {"*x", "xx", true},           {"abc", "ABC", false},     {"a?c", "abc", true},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

const StringResource kStrings[] = {{100, u"Open image"}, {101, u"Aper\u00e7u"}, {102, u""}};
// The 3 must follow the number of entries in kStrings.
const StringResourceTable kTable = {3, kStrings};

TEST_F(UnicodeLayer, StringsLoadThroughEitherPath) {
  platform::SetOwnStrings(&kTable);
  ModuleHandle own = OwnModuleHandle();
  char16_t buffer[16];
  // ANSI path: counts bytes of the system's ANSI code page.
  EXPECT_EQ(LoadStringU(own, 101, buffer, 16), 7);
  EXPECT_EQ(std::u16string(buffer), u"Aper\u00e7u");
  // The size includes the terminator: 5 units hold "Open" and a zero.
  EXPECT_EQ(LoadStringU(own, 100, buffer, 5), 4);
  EXPECT_EQ(std::u16string(buffer), u"Open");
  EXPECT_EQ(LoadStringU(own, 999, buffer, 16), 0);
  EXPECT_EQ(buffer[0], 0);
  DetectUnicode();
  // Six UTF-16 units here, against 7 on the ANSI path, where ç counts as two UTF-8 bytes.
  EXPECT_EQ(LoadStringU(own, 101, buffer, 16), 6);
  EXPECT_EQ(std::u16string(buffer), u"Aper\u00e7u");
  EXPECT_EQ(LoadStringU(own, 100, buffer, 3), 2);
  EXPECT_EQ(std::u16string(buffer), u"Op");
  EXPECT_EQ(LoadStringU(own, 100, buffer, 0), 0);
  EXPECT_EQ(LoadStringU(nullptr, 100, buffer, 16), 0);
}

// Finds the zlib file already loaded in this process from the address of one of its functions.
// EXPECT is used because ASSERT macros only work in functions returning void.
std::string ZlibPath() {
  Dl_info info{};
  EXPECT_NE(dladdr(reinterpret_cast<void*>(&zlibVersion), &info), 0);
  return std::filesystem::canonical(info.dli_fname).string();
}

TEST_F(UnicodeLayer, ModulesLoadByAbsolutePathOnly) {
  test::TempFolder folder;
  // The é in the name makes the load depend on how the path is converted.
  std::string copy = folder.File("libz\xC3\xA9.so");
  std::filesystem::copy_file(ZlibPath(), copy);
  std::u16string wide = platform::Utf8ToWide(copy.c_str());

  SetCodePage(1252);  // the ANSI path now names "libz\xE9.so", which does not exist
  EXPECT_EQ(LoadLibraryU(wide.c_str()), nullptr);
  SetCodePage(0);
  ModuleHandle m = LoadLibraryU(wide.c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_NE(GetProcAddressU(m, "zlibVersion"), nullptr);
  EXPECT_EQ(FreeLibraryU(m), 1);

  DetectUnicode();
  SetCodePage(1252);  // the wide path ignores the library code page
  m = LoadLibraryU(wide.c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetProcAddressU(m, "no_such_symbol"), nullptr);
  char16_t buffer[4];
  EXPECT_EQ(LoadStringU(m, 1, buffer, 4), 0);  // no string table
  FreeLibraryU(m);

  EXPECT_EQ(LoadLibraryU(u"libz.so.1"), nullptr);  // never through the loader's search path
  EXPECT_EQ(LoadLibraryU(platform::Utf8ToWide(folder.path().c_str()).c_str()), nullptr);  // a folder
  EXPECT_EQ(LoadLibraryU(nullptr), nullptr);
}

TEST_F(UnicodeLayer, LogFontsConvertFaceNames) {
  LogFontA a{};
  a.height = -12;
  a.weight = 700;
  a.italic = 1;
  a.pitchAndFamily = 0x22;
  // Copies exactly 10 bytes (é takes two) without a terminator; the zeros from a{} supply it.
  memcpy(a.faceName, "Caf\xC3\xA9 Sans", 10);
  LogFontW w;
  // The 0xCC fill exposes any checked field the conversion leaves unwritten.
  memset(&w, 0xCC, sizeof(w));
  LogFontAToW(&w, &a);
  EXPECT_EQ(w.height, -12);
  EXPECT_EQ(w.weight, 700);
  EXPECT_EQ(w.italic, 1);
  EXPECT_EQ(w.pitchAndFamily, 0x22);
  EXPECT_EQ(std::u16string(w.faceName), u"Caf\u00e9 Sans");
  LogFontA back;
  memset(&back, 0xCC, sizeof(back));
  LogFontWToA(&back, &w);
  // Compares whole structures, so the bytes after the face name's terminator must be zeroed too.
  EXPECT_EQ(memcmp(&back, &a, sizeof(a)), 0);
  // A face name filling all 32 units stays terminated.
  for (char16_t& c : w.faceName) c = u'x';
  LogFontWToA(&back, &w);
  // strnlen would return 32 if no terminator had been written; 31 means the last x gave way to it.
  EXPECT_EQ(strnlen(back.faceName, 32), 31u);
}

}  // namespace
}  // namespace korvo
