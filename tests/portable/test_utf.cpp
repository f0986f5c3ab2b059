// The one conversion between UTF-8 and UTF-16.

#include "base/Utf.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

struct TUtf16Case {
  std::string_view Name;
  std::string_view Utf8;
  std::u16string_view Utf16;
};

// A NUL is an ordinary character to this conversion and does not end the text. The sv suffix keeps
// all three characters of "a\0b" in the row.
TEST(Utf, ConvertsBetweenUtf8AndUtf16BothWays) {
  const TUtf16Case cases[] = {
      {"empty", "", u""},
      {"ASCII", "Mvl.exe", u"Mvl.exe"},
      {"two, three and four bytes", "\xC3\xA9\xE3\x83\x86\xF0\x9F\x98\x80", u"\u00E9\u30C6\U0001F600"},
      {"the last code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"a NUL inside", "a\0b"sv, u"a\0b"sv},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf16FromUtf8(c.Utf8), c.Utf16) << c.Name;
    EXPECT_EQ(Utf8FromUtf16(c.Utf16), c.Utf8) << c.Name;
  }
}

// One bad place empties the whole result: "ok\xC3" gives nothing, not "ok". An empty result
// therefore means either empty or invalid input, and a caller that must tell them apart has to
// look at the input.
TEST(Utf, InvalidInputConvertsToNothingRatherThanToAGuess) {
  for (const std::string_view utf8 : {"\xFF"sv, "ok\xC3"sv, "\xED\xA0\x80"sv, "\xC0\xAF"sv})
    EXPECT_TRUE(Utf16FromUtf8(utf8).empty()) << utf8;
  for (const std::u16string_view utf16 : {u"\xD800"sv, u"a\xDC00"sv, u"\xD800\x0041"sv, u"\xDBFF"sv})
    EXPECT_TRUE(Utf8FromUtf16(utf16).empty());
}

}  // namespace
