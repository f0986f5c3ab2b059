#pragma once
// Texts are UTF-8 inside the program and UTF-16 only where they meet the wide-character calls.
// This is the one conversion between the two, and the one place that knows how either encodes a
// character; input that is not valid in its encoding converts to the empty text, never to a guess.

#include <cstddef>
#include <string>
#include <string_view>

// One character of UTF-8 text, by the table of well-formed byte sequences in the Unicode standard.
struct TUtf8Char {
  static constexpr char32_t None = 0xFFFFFFFF;
  char32_t CodePoint;  // None where the bytes form no valid character
  std::size_t Size;    // bytes taken; 1 for a byte that starts no valid character
};

// The character starting at byte i (i < text.size()).
TUtf8Char DecodeUtf8At(std::string_view text, std::size_t i);

// The surrogate whose value the three bytes at i spell in UTF-8's way (ED A0..BF 80..BF), or 0.
// No valid UTF-8 holds these; they are how a lone surrogate of a UTF-16 text is kept by value.
char16_t EncodedSurrogateAt(std::string_view text, std::size_t i);

// Appends the code point in UTF-8; a surrogate code point takes the three bytes of its value.
void AppendUtf8(std::string& text, char32_t codePoint);

enum class TUtf8Kind {
  Invalid,    // some bytes form no valid character
  Ascii,      // nothing beyond ASCII
  MultiByte,  // valid, with at least one character of more than one byte
};

// Well-formed UTF-8 is without overlong forms, surrogates or anything beyond U+10FFFF.
TUtf8Kind ClassifyUtf8(std::string_view text);
inline bool IsValidUtf8(std::string_view text) { return ClassifyUtf8(text) != TUtf8Kind::Invalid; }

// One character of UTF-16 text: one unit, or a surrogate pair. A surrogate without its other half
// stands for its own value.
struct TUtf16Char {
  char32_t CodePoint;
  std::size_t Size;  // units taken
  bool Lone;         // a surrogate without its other half
};

// The character a unit starts, given the unit after it (0 where there is none).
constexpr TUtf16Char DecodeUtf16(char16_t unit, char16_t next) {
  const bool high = unit >= 0xD800 && unit < 0xDC00;
  if (high && next >= 0xDC00 && next < 0xE000)
    return {0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(next) - 0xDC00), 2,
            false};
  return {unit, 1, unit >= 0xD800 && unit < 0xE000};
}
// The character starting at unit i (i < text.size()).
inline TUtf16Char DecodeUtf16At(std::u16string_view text, std::size_t i) {
  return DecodeUtf16(text[i], i + 1 < text.size() ? text[i + 1] : u'\0');
}

// The code point as one unit, or as a surrogate pair beyond U+FFFF; returns how many units.
constexpr std::size_t EncodeUtf16(char32_t codePoint, char16_t (&units)[2]) {
  if (codePoint < 0x10000) {
    units[0] = static_cast<char16_t>(codePoint);
    return 1;
  }
  units[0] = static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
  units[1] = static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
  return 2;
}
// Appends the code point in UTF-16.
void AppendUtf16(std::u16string& text, char32_t codePoint);

// UTF-8 as UTF-16; the empty text when the input is no valid UTF-8.
std::u16string Utf16FromUtf8(std::string_view utf8);

// UTF-16 as UTF-8; the empty text when the input holds a surrogate without its other half.
std::string Utf8FromUtf16(std::u16string_view utf16);

#ifdef _WIN32
// The same for the wide-character calls: wchar_t is a UTF-16 unit on Windows.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);
#endif
