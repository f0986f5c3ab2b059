/*
 * Converts text between UTF-8 and UTF-16 and tells plain ASCII, multi-byte and malformed UTF-8
 * apart. The whole-string functions decode one character at a time, advance by the size the
 * decoder reports and append the code point in the other encoding. A conversion is all or nothing:
 * the first malformed sequence or lone surrogate makes the result empty, just as empty input does.
 */
#include "base/Utf.h"

// The index must lie inside the text. Failure comes back as None with size 1, so that a caller can
// step past the bad byte. For E3 81 82 the lead leaves 3, then 3 << 6 | 1 is C1 and C1 << 6 | 2 is
// U+3042.
TUtf8Char DecodeUtf8At(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return {lead, 1};
  std::size_t size = 0;
  char32_t codePoint = 0;
  // The second byte's range is narrower after some lead bytes, which rules out overlong forms,
  // surrogates and code points beyond U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    codePoint = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    codePoint = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {TUtf8Char::None, 1};
  }
  if (text.size() - i < size) return {TUtf8Char::None, 1};
  for (std::size_t k = 1; k < size; ++k) {
    const unsigned char next = byte(i + k);
    if (next < low || next > high) return {TUtf8Char::None, 1};
    // Only the second byte has a narrowed range; later ones may be any continuation byte.
    low = 0x80;
    high = 0xBF;
    codePoint = codePoint << 6 | (next & 0x3F);
  }
  return {codePoint, size};
}

// Reads a surrogate stored as three bytes, which DecodeUtf8At rejects: ED A0 80 gives D800 and ED
// BF BF gives DFFF. 0 means there is none at this index.
char16_t EncodedSurrogateAt(std::string_view text, std::size_t i) {
  if (text.size() - i < 3) return 0;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[i + at]); };
  if (byte(0) != 0xED || byte(1) < 0xA0 || byte(1) > 0xBF || byte(2) < 0x80 || byte(2) > 0xBF) return 0;
  return static_cast<char16_t>(0xD000 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F));
}

void AppendUtf8(std::string& text, char32_t c) {
  const auto put = [&](char32_t bits) { text += static_cast<char>(bits); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | c >> 6);
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | c >> 12);
    put(0x80 | (c >> 6 & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | c >> 18);
    put(0x80 | (c >> 12 & 0x3F));
    put(0x80 | (c >> 6 & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

TUtf8Kind ClassifyUtf8(std::string_view text) {
  TUtf8Kind kind = TUtf8Kind::Ascii;
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const TUtf8Char decoded = DecodeUtf8At(text, i);
    if (decoded.CodePoint == TUtf8Char::None) return TUtf8Kind::Invalid;
    kind = TUtf8Kind::MultiByte;
    i += decoded.Size;
  }
  return kind;
}

void AppendUtf16(std::u16string& text, char32_t c) {
  char16_t units[2];
  text.append(units, EncodeUtf16(c, units));
}

std::u16string Utf16FromUtf8(std::string_view utf8) {
  std::u16string utf16;
  // Enough for the whole result: one to three bytes become one unit, four bytes become two.
  utf16.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const TUtf8Char decoded = DecodeUtf8At(utf8, i);
    if (decoded.CodePoint == TUtf8Char::None) return {};
    AppendUtf16(utf16, decoded.CodePoint);
    i += decoded.Size;
  }
  return utf16;
}

std::string Utf8FromUtf16(std::u16string_view utf16) {
  std::string utf8;
  utf8.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size();) {
    const TUtf16Char decoded = DecodeUtf16At(utf16, i);
    if (decoded.Lone) return {};
    AppendUtf8(utf8, decoded.CodePoint);
    i += decoded.Size;
  }
  return utf8;
}

#ifdef _WIN32
// Widen and Narrow copy unit by unit, which carries surrogate pairs over correctly only while both
// types have the same width.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring Widen(std::string_view utf8) {
  const std::u16string utf16 = Utf16FromUtf8(utf8);
  return std::wstring(utf16.begin(), utf16.end());
}

std::string Narrow(std::wstring_view wide) { return Utf8FromUtf16(std::u16string(wide.begin(), wide.end())); }
#endif
