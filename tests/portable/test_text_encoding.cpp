// How the encoding of a settings file is told, and how its texts turn into UTF-8 and back.

#include "settings/TextEncoding.h"
#include "tests/shared/Expected.h"
#include "tests/shared/Utf16Text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

using support::TByteOrder;
using support::Utf16Bytes;

using namespace std::string_view_literals;

// Bytes is a view, so a row with zero bytes inside needs the sv suffix. Built from a plain
// literal, the view would end at the first zero.
struct TDetectCase {
  std::string_view Name;
  std::string_view Bytes;
  TTextEncoding Expected;
};

// A BOM at the very start decides first, whatever follows it. Without one, the bytes before the
// first NUL are UTF-8 only if they hold at least one multi-byte character and no invalid sequence.
// Everything else is Ansi, including pure ASCII.
TEST(TextEncoding, DetectsEachByItsBomOrUtf8ByValidMultiByteText) {
  constexpr auto Ansi = TTextEncoding::Ansi;
  constexpr auto Utf8 = TTextEncoding::Utf8;
  constexpr auto Bom = TTextEncoding::Utf8Bom;
  constexpr auto Le = TTextEncoding::Utf16Le;
  constexpr auto Be = TTextEncoding::Utf16Be;
  // The invalid rows sit at the edges of UTF-8. 0xC0 0xAF would spell "/" in two bytes where one
  // is enough, 0xED 0xA0 0x80 would be the surrogate U+D800, and 0xF4 0x90 0x80 0x80 works out to
  // 0x110000, one past the last character. A single stray byte after valid text is enough to make
  // the whole Ansi.
  const TDetectCase cases[] = {
      {"UTF-16 LE", "\xFF\xFE[\0H\0]\0"sv, Le},
      {"UTF-16 BE", "\xFE\xFF\0[\0H\0]"sv, Be},
      {"UTF-16 LE BOM alone", "\xFF\xFE", Le},
      {"UTF-16 BE BOM alone", "\xFE\xFF", Be},
      {"UTF-16 LE, odd length", "\xFF\xFE[\0H", Le},
      {"UTF-16 LE, U+0000 first", "\xFF\xFE\0\0"sv, Le},
      {"UTF-16 without BOM is no UTF-16", "[\0H\0]\0"sv, Ansi},
      {"UTF-16 BOM not at the start", "[S]\r\n\xFF\xFE", Ansi},
      {"half a UTF-16 BOM", "\xFF", Ansi},
      {"UTF-8 BOM before a UTF-16 BOM", "\xEF\xBB\xBF\xFF\xFE", Bom},
      {"UTF-16 BOM before a UTF-8 BOM", "\xFE\xFF\xEF\xBB\xBF", Be},
      {"bytes after a NUL do not count", "\xE3\x83\x86\0\xFF"sv, Utf8},
      {"only bytes after a NUL are beyond ASCII", "[S]\0\xE3\x83\x86"sv, Ansi},
      {"empty", "", Ansi},
      {"ASCII only, as the program writes it", expected::FreshSettingsFile, Ansi},
      {"BOM", "\xEF\xBB\xBF[Hide]\r\n", Bom},
      {"BOM alone", "\xEF\xBB\xBF", Bom},
      {"BOM before bytes that are no UTF-8", "\xEF\xBB\xBF[S]\r\nA=\x83\x65\r\n", Bom},
      {"BOM not at the start", "[S]\r\n\xEF\xBB\xBF", Utf8},
      {"Japanese in UTF-8", "Path=C:\\\xE3\x83\x86\xE3\x83\xA2\\Mvl.exe", Utf8},
      {"Hangul and an emoji", "\xED\x95\x9C\xEA\xB8\x80 \xF0\x9F\x98\x80", Utf8},
      {"two-byte UTF-8 at the end", "A=\xC3\xA9", Utf8},
      {"Japanese in code page 932", "Path=C:\\\x83\x65\x83\x82\\Mvl.exe", Ansi},
      {"code page 932 kanji", "\x93\xFA\x96\x7B", Ansi},
      // Half-width katakana pairs of code page 932 that happen to be valid UTF-8: ﾃｱ reads as ñ.
      {"ambiguous half-width katakana pairs", "Path=\xC3\xB1\xC3\xB1.exe", Utf8},
      {"a lone half-width katakana", "Path=\xB1.exe", Ansi},
      {"overlong slash", "\xC0\xAF", Ansi},
      {"overlong three bytes", "\xE0\x80\xAF", Ansi},
      {"surrogate", "\xED\xA0\x80", Ansi},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", Ansi},
      {"truncated at the end", "\xE3\x83", Ansi},
      {"lead byte without continuation",
       "\xE3"
       "A\x83",
       Ansi},
      {"stray continuation byte", "\x80", Ansi},
      {"valid UTF-8 then a stray byte", "\xE3\x83\x86\xFF", Ansi},
      {"a NUL among the bytes", "\xE3\x83\x86\0\xE3\x83\xA2"sv, Utf8},
  };
  for (const auto& c : cases) EXPECT_EQ(DetectEncoding(c.Bytes), c.Expected) << c.Name;
}

struct TUpperCase {
  std::string_view Name;
  std::string_view Text;
  std::string_view Expected;
};

// Bytes that belong to no character must pass through unchanged, without stopping the conversion:
// in "a", 0xFF, 0x83, "b", 0xC3 both letters still change.
TEST(TextEncoding, UpperCasesWholeUtf8Characters) {
  // The signs "@", "[", "`" and "{" are the direct neighbours of A to Z and a to z in ASCII, so a
  // range that is off by one would alter one of them.
  const TUpperCase cases[] = {
      {"ASCII", "keyCode 09@[`{", "KEYCODE 09@[`{"},
      {"Latin", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},                           // été
      {"full-width Latin", "\xEF\xBD\x88\xEF\xBD\x89", "\xEF\xBC\xA8\xEF\xBC\xA9"},  // ｈｉ
      {"Greek", "\xCE\xB1\xCF\x89", "\xCE\x91\xCE\xA9"},                             // αω
      {"Cyrillic", "\xD0\xB0\xD1\x8F", "\xD0\x90\xD0\xAF"},                          // ая
      {"kana and kanji have no case", "\xE3\x83\x86\xE3\x83\xA2\xE6\x89\x8B", "\xE3\x83\x86\xE3\x83\xA2\xE6\x89\x8B"},
      {"Hangul has no case", "\xED\x95\x9C", "\xED\x95\x9C"},
      {"bytes that form no character stay",
       "a\xFF\x83"
       "b\xC3",
       "A\xFF\x83"
       "B\xC3"},
  };
  for (const auto& c : cases) {
    // UpperCaseUtf8 changes the string it is given, so each row works on a copy of its constant
    // text.
    std::string text(c.Text);
    UpperCaseUtf8(text);
    EXPECT_EQ(text, c.Expected) << c.Name;
  }
}

struct TDecodeCase {
  std::string_view Name;
  std::string_view Text;
  TTextEncoding Encoding;
  std::string_view Expected;  // UTF-8
};

// Utf8 is not always strict UTF-8: a lone surrogate is held as three bytes that a UTF-8 decoder
// rejects. That form lets the store give back the exact units of the file.
struct TUtf16Case {
  std::string_view Name;
  std::u16string_view Units;
  std::string_view Utf8;  // as the store holds it
};

TEST(TextEncoding, Utf16BytesAndTheStoresUtf8TurnIntoEachOther) {
  // A proper pair must become one four-byte character and not two three-byte halves. In 0xD800
  // 0xD83D 0xDE00 the first unit has no partner, because another high surrogate follows it, so it
  // stays alone and the next two form U+1F600.
  const TUtf16Case cases[] = {
      {"empty", u"", ""},
      {"ASCII", u"[Hide]\r\n", "[Hide]\r\n"},
      {"two and three bytes", u"\u00E9\u30C6\uD55C", "\xC3\xA9\xE3\x83\x86\xED\x95\x9C"},
      {"a pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"the first and last pair", u"\U00010000\U0010FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      // A surrogate without its other half keeps its own value, in UTF-8's three-byte way.
      {"lone high surrogate",
       u"a\xD800"
       u"b",
       "a\xED\xA0\x80"
       "b"},
      {"lone low surrogate", u"\xDFFF", "\xED\xBF\xBF"},
      {"high surrogate at the end", u"a\xDBFF", "a\xED\xAF\xBF"},
      {"reversed pair", u"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80"},
      {"high surrogate before a pair", u"\xD800\U0001F600", "\xED\xA0\x80\xF0\x9F\x98\x80"},
      {"last unit before the surrogates, first after", u"\uD7FF\uE000", "\xED\x9F\xBF\xEE\x80\x80"},
  };
  for (const auto& c : cases) {
    // The same units are tried in both byte orders, and in both directions, so a row proves that
    // nothing is lost on the way from file to store and back.
    for (const auto& [encoding, order] :
         {std::pair{TTextEncoding::Utf16Le, TByteOrder::Little}, std::pair{TTextEncoding::Utf16Be, TByteOrder::Big}}) {
      const std::string bytes = Utf16Bytes(c.Units, order);
      EXPECT_EQ(Utf8FromUtf16Bytes(bytes, encoding), c.Utf8) << c.Name;
      EXPECT_EQ(Utf16BytesFromUtf8(c.Utf8, encoding), bytes) << c.Name;
    }
  }
}

// The end is a whole zero unit, not a zero byte. In little-endian order 00 01 01 01 is U+0100 and
// U+0101, and both are read. Of three bytes only the first two form a unit, and a single byte
// gives no text at all.
TEST(TextEncoding, Utf16BytesEndAtUPlus0000AndLeaveAnOddByteOut) {
  constexpr auto Le = TTextEncoding::Utf16Le;
  constexpr auto Be = TTextEncoding::Utf16Be;
  EXPECT_EQ(Utf8FromUtf16Bytes("A\0\0\0B\0"sv, Le), "A");
  EXPECT_EQ(Utf8FromUtf16Bytes("\0A\0\0\0B"sv, Be), "A");
  EXPECT_EQ(Utf8FromUtf16Bytes("\0\x01\x01\x01"sv, Le), "\xC4\x80\xC4\x81");  // U+0100 has a zero byte
  EXPECT_EQ(Utf8FromUtf16Bytes("A\0B"sv, Le), "A");
  EXPECT_EQ(Utf8FromUtf16Bytes("\0A\0"sv, Be), "A");
  EXPECT_EQ(Utf8FromUtf16Bytes("\xD8", Be), "");
}

// Each bad byte gives its own U+FFFD. In the second check 0xE0 0x80 0xAF is overlong and 0xED 0xA0
// is a surrogate form cut short, so five bytes give five replacements.
TEST(TextEncoding, BytesThatFormNoCharacterBecomeUPlusFFFDInUtf16) {
  EXPECT_EQ(Utf16BytesFromUtf8("a\xFF"
                               "b\xC3",
                               TTextEncoding::Utf16Le),
            Utf16Bytes(u"a\uFFFDb\uFFFD", TByteOrder::Little));
  // Only the three bytes of a surrogate's value are one: an overlong form is no character.
  EXPECT_EQ(Utf16BytesFromUtf8("\xE0\x80\xAF\xED\xA0", TTextEncoding::Utf16Be),
            Utf16Bytes(u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", TByteOrder::Big));
}

TEST(TextEncoding, DecodesEitherEncodingToUtf8) {
  // For the UTF-16 rows Text is the store's UTF-8 form, not the bytes of the file. That is why
  // 0xED 0xA0 0x80 counts as one surrogate there but as three bad bytes in UTF-8. In code page 932
  // the 0x5C after 0x83 is the second half of a character and must not be taken for a backslash.
  const TDecodeCase cases[] = {
      {"ASCII", "Mvl.exe", TTextEncoding::Ansi, "Mvl.exe"},
      {"code page 932", "C:\\\x83\x65\x83\x82\\Mvl.exe", TTextEncoding::Ansi, "C:\\\xE3\x83\x86\xE3\x83\xA2\\Mvl.exe"},
      {"0x5C as a trail byte", "\x83\x5C", TTextEncoding::Ansi, "\xE3\x82\xBD"},             // ソ
      {"half-width katakana", "\xC3\xB1", TTextEncoding::Ansi, "\xEF\xBE\x83\xEF\xBD\xB1"},  // ﾃｱ
      {"UTF-8", "\xED\x95\x9C", TTextEncoding::Utf8, "\xED\x95\x9C"},
      {"UTF-8 with BOM", "\xF0\x9F\x98\x80", TTextEncoding::Utf8Bom, "\xF0\x9F\x98\x80"},
      {"bytes that are no UTF-8 become U+FFFD",
       "a\xFF"
       "b\xC3",
       TTextEncoding::Utf8Bom,
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"},
      {"UTF-16", "\xED\x95\x9C\xF0\x9F\x98\x80", TTextEncoding::Utf16Le, "\xED\x95\x9C\xF0\x9F\x98\x80"},
      {"a lone surrogate of UTF-16 is one U+FFFD",
       "a\xED\xA0\x80"
       "b",
       TTextEncoding::Utf16Be,
       "a\xEF\xBF\xBD"
       "b"},
      {"the same bytes in UTF-8 are three",
       "a\xED\xA0\x80"
       "b",
       TTextEncoding::Utf8,
       "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
       "b"},
  };
  // The code page is passed in with every call, so the Ansi rows do not depend on the system's
  // own. The rows in UTF-8 and UTF-16 get the same number, and it has no effect on their results.
  for (const auto& c : cases) EXPECT_EQ(DecodeText(c.Text, c.Encoding, 932), c.Expected) << c.Name;
}

// An empty Expected differs from an empty text: it says that the encoding has no code for some
// character, so the caller learns of it instead of getting a substitute.
struct TEncodeCase {
  std::string_view Name;
  std::string_view Utf8;
  TTextEncoding Encoding;
  std::optional<std::string_view> Expected;  // none: the encoding cannot hold it
};

TEST(TextEncoding, EncodesUtf8OrSaysTheCodePageCannotHoldIt) {
  // For UTF-16 the result is still the store's UTF-8 form. Turning it into the units of the file
  // is the work of Utf16BytesFromUtf8.
  const TEncodeCase cases[] = {
      {"ASCII", "Mvl.exe", TTextEncoding::Ansi, "Mvl.exe"},
      {"Japanese", "C:\\\xE3\x83\x86\xE3\x83\xA2\\Mvl.exe", TTextEncoding::Ansi, "C:\\\x83\x65\x83\x82\\Mvl.exe"},
      {"Hangul", "C:\\\xED\x95\x9C\\Mvl.exe", TTextEncoding::Ansi, std::nullopt},
      {"emoji", "\xF0\x9F\x98\x80", TTextEncoding::Ansi, std::nullopt},
      {"Hangul in UTF-8", "\xED\x95\x9C", TTextEncoding::Utf8, "\xED\x95\x9C"},
      {"Hangul in UTF-8 with BOM", "\xED\x95\x9C", TTextEncoding::Utf8Bom, "\xED\x95\x9C"},
      {"Hangul and an emoji in UTF-16 LE", "\xED\x95\x9C\xF0\x9F\x98\x80", TTextEncoding::Utf16Le,
       "\xED\x95\x9C\xF0\x9F\x98\x80"},
      {"Hangul in UTF-16 BE", "\xED\x95\x9C", TTextEncoding::Utf16Be, "\xED\x95\x9C"},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> encoded = EncodeText(c.Utf8, c.Encoding, 932);
    // This has to be an ASSERT. Past it, a result implies an expected text, so both can be read
    // below, and where neither exists there is nothing left to compare.
    ASSERT_EQ(encoded.has_value(), c.Expected.has_value()) << c.Name;
    if (encoded) {
      EXPECT_EQ(*encoded, *c.Expected) << c.Name;
    }
  }
}

}  // namespace
