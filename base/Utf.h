#pragma once
// Texts are UTF-8 inside the program and UTF-16 only where they meet the wide-character calls.
// This is the one conversion between the two; input that is not valid in its encoding converts to
// the empty text, never to a guess.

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

// Appends the code point in UTF-8; a surrogate code point takes the three bytes of its value.
void AppendUtf8(std::string& text, char32_t codePoint);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool IsValidUtf8(std::string_view text);

// UTF-8 as UTF-16; the empty text when the input is no valid UTF-8.
std::u16string Utf16FromUtf8(std::string_view utf8);

// UTF-16 as UTF-8; the empty text when the input holds a surrogate without its other half.
std::string Utf8FromUtf16(std::u16string_view utf16);

#ifdef _WIN32
// The same for the wide-character calls: wchar_t is a UTF-16 unit on Windows.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);
#endif
