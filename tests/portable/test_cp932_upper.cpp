// Upper-casing in code page 932, the way names are compared. Under Wine (code page 932) the
// portable version is held against Windows' own CharUpperBuffA for every character.

#include "settings/Cp932Upper.h"
#include "settings/CodePages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Makes failures readable when the bytes are not valid text: 83 61 prints as "83 61 ". Without the
// cast, a byte from 80 up could be a negative char and index outside the digits.
std::string Hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    text += digits[b >> 4];
    text += digits[b & 15];
    text += ' ';
  }
  return text;
}

// Works on its own copy, since UpperCaseCp932 changes the string in place and the callers still
// need the original.
std::string Upper(std::string text) {
  UpperCaseCp932(text);
  return text;
}

struct TUpperCase {
  std::string_view Name;
  std::string_view Text;
  std::string_view Expected;
};

TEST(Cp932Upper, UpperCasesWholeCharacters) {
  // The text has to be walked by characters, not bytes. In 83 61 the 61 is a second byte; raising
  // it to 41 would give another character. In 81 81 61 the first two bytes are one pair, so the 61
  // stands alone and becomes 41. Some literals are split because an "a" right after \x81 would be
  // read as a further hex digit.
  const TUpperCase cases[] = {
      {"ASCII letters", "abc xyz ABC 09@[`{", "ABC XYZ ABC 09@[`{"},
      {"half-width katakana", "\xb1\xdf\xa1", "\xb1\xdf\xa1"},
      {"single bytes outside the letters", "\x80\xa0\xfd\xfe\xff\x7f", "\x80\xa0\xfd\xfe\xff\x7f"},
      {"full-width a and z", "\x82\x81\x82\x9a", "\x82\x60\x82\x79"},
      {"full-width capitals stay", "\x82\x60\x82\x79", "\x82\x60\x82\x79"},
      {"Greek alpha and omega", "\x83\xbf\x83\xd6", "\x83\x9f\x83\xb6"},
      {"Cyrillic a, o and ya", "\x84\x70\x84\x80\x84\x91", "\x84\x40\x84\x4f\x84\x60"},
      {"hiragana has no case", "\x82\xa0\x82\xf1", "\x82\xa0\x82\xf1"},
      {"kanji has no case", "\x88\x9f\xea\xa4", "\x88\x9f\xea\xa4"},
      // A second byte in the range of ASCII letters is part of its character.
      {"second byte a", "\x83\x61\x81\x7a", "\x83\x61\x81\x7a"},
      {"a pair across a lead byte",
       "\x81\x81"
       "a",
       "\x81\x81"
       "A"},
      {"lead byte at the end stays", "a\x82", "A\x82"},
      {"lead byte alone", "\xe0", "\xe0"},
      // Duplicates of the NEC and IBM extensions fold into one code.
      {"NEC-selected IBM kanji", "\xed\x40\xee\xec", "\xfa\x5c\xfc\x4b"},
      {"small Roman numerals", "\xee\xef\xfa\x40\xfa\x49", "\x87\x54\x87\x54\x87\x5d"},
      {"IBM Roman numerals", "\xfa\x4a", "\x87\x54"},
      {"IBM not sign", "\xfa\x54\xee\xf9", "\x81\xca\x81\xca"},
      {"NEC because", "\x87\x9a\xfa\x5b", "\x81\xe6\x81\xe6"},
      // A pair the code page does not define reads as "・".
      {"undefined row", "\x85\x40", "\x81\x45"},
      {"second byte out of range",
       "\x81\x20"
       "a",
       "\x81\x45"
       "A"},
      {"second byte 7F", "\x89\x7f", "\x81\x45"},
      {"user-defined area stays", "\xf0\x40\xf9\xfc", "\xf0\x40\xf9\xfc"},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(Upper(std::string(c.Text))), Hex(c.Expected)) << c.Name;
}

#ifdef _WIN32

// The length is passed explicitly, so a zero byte is handled like the others and does not end the
// text.
std::string CharUpperBuff(std::string text) {
  CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

TEST(Cp932Upper, MatchesCharUpperBuffAForEveryCharacter) {
  if (GetACP() != 932) GTEST_SKIP() << "holds only under code page 932: Windows' own upper-casing is of the system's";
  // This also covers lead bytes with nothing after them.
  for (int b = 0; b < 256; ++b) {
    const std::string text(1, static_cast<char>(b));
    EXPECT_EQ(Hex(Upper(text)), Hex(CharUpperBuff(text))) << "byte " << b;
  }
  int changed = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    // A0 to DF are single bytes in code page 932, not lead bytes. That leaves 31 + 29 = 60 lead
    // bytes, each tried with all 256 second bytes, valid or not: 15360 pairs.
    if (lead >= 0xA0 && lead < 0xE0) continue;
    for (int trail = 0; trail < 256; ++trail) {
      const std::string text{static_cast<char>(lead), static_cast<char>(trail)};
      const std::string expected = CharUpperBuff(text);
      EXPECT_EQ(Hex(Upper(text)), Hex(expected));
      if (expected != text) ++changed;
    }
  }
  // Letters and duplicates, plus the undefined pairs that become "・".
  EXPECT_GT(changed, 400);
}

TEST(Cp932Upper, MatchesCharUpperBuffAOnMixedText) {
  if (GetACP() != 932) GTEST_SKIP() << "holds only under code page 932: Windows' own upper-casing is of the system's";
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(932);
  // Lead bytes, letters and bytes that are no valid second byte are mixed, so pairs start at odd
  // and even places. One wrong step shifts the pairing of what follows.
  const unsigned char pool[] = {'a',  'z',  'A',  ' ',  '=',  0x81, 0x82, 0x83, 0x84, 0x87, 0x9a, 0xe0,
                                0xed, 0xee, 0xfa, 0xfc, 0x40, 0x61, 0x7f, 0x80, 0x9f, 0xa1, 0xbf, 0xff};
  for (int n = 0; n < 20000; ++n) {
    // One to 24 bytes, so that a lead byte can also fall on the very end.
    std::string text(random() % 24 + 1, ' ');
    for (char& c : text) c = static_cast<char>(pool[random() % std::size(pool)]);
    std::string system = text;
    UpperCaseInCodePage(system, 932);
    EXPECT_EQ(Hex(Upper(text)), Hex(system)) << "text " << Hex(text);
  }
}

#endif

}  // namespace
