#include "settings/TextEncoding.h"

#include "base/Utf.h"
#include "settings/Platform.h"

#include <algorithm>

namespace {

constexpr char32_t ReplacementCharacter = 0xFFFD;

struct TBom {
  TTextEncoding Encoding;
  std::string_view Bytes;
};

constexpr TBom Boms[] = {
    {TTextEncoding::Utf8Bom, Utf8Bom},
    {TTextEncoding::Utf16Le, Utf16LeBom},
    {TTextEncoding::Utf16Be, Utf16BeBom},
};

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsSurrogate(char32_t unit) { return unit >= 0xD800 && unit < 0xE000; }
bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// The surrogate whose value the three bytes at i spell in UTF-8's way (ED A0..BF 80..BF), or 0.
char16_t SurrogateAt(std::string_view text, std::size_t i) {
  if (text.size() - i < 3) return 0;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[i + at]); };
  if (byte(0) != 0xED || byte(1) < 0xA0 || byte(1) > 0xBF || byte(2) < 0x80 || byte(2) > 0xBF) return 0;
  return static_cast<char16_t>(0xD000 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F));
}

// Calls visit with each character of the text, or with TUtf8Char::None and the byte where none starts.
template <class TVisit>
void ForEachCharacter(std::string_view text, TVisit&& visit) {
  for (std::size_t i = 0; i < text.size();) {
    const TUtf8Char decoded = DecodeUtf8At(text, i);
    visit(decoded.CodePoint, text[i]);
    i += decoded.Size;
  }
}

// One pass over the bytes: nothing when they are no valid UTF-8, else whether any character
// takes more than one byte.
std::optional<bool> ScanUtf8(std::string_view bytes) {
  bool multiByte = false;
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const TUtf8Char decoded = DecodeUtf8At(bytes, i);
    if (decoded.CodePoint == TUtf8Char::None) return std::nullopt;
    multiByte = true;
    i += decoded.Size;
  }
  return multiByte;
}

}  // namespace

std::string_view BomOf(TTextEncoding encoding) {
  for (const TBom& bom : Boms)
    if (bom.Encoding == encoding) return bom.Bytes;
  return {};
}

bool IsUtf16(TTextEncoding encoding) {
  return encoding == TTextEncoding::Utf16Le || encoding == TTextEncoding::Utf16Be;
}

TTextEncoding DetectEncoding(std::string_view bytes) {
  for (const TBom& bom : Boms)
    if (bytes.starts_with(bom.Bytes)) return bom.Encoding;
  bytes = bytes.substr(0, bytes.find('\0'));
  return ScanUtf8(bytes).value_or(false) ? TTextEncoding::Utf8 : TTextEncoding::Ansi;
}

std::string Utf8FromUtf16Bytes(std::string_view bytes, TTextEncoding encoding) {
  const int high = encoding == TTextEncoding::Utf16Be ? 0 : 1;
  std::u16string units(bytes.size() / 2, u'\0');
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < units.size(); ++i, in += 2) {
    units[i] = static_cast<char16_t>(in[high] << 8 | in[1 - high]);
    if (units[i] == 0) {
      units.resize(i);
      break;
    }
  }
  // Runs of well-formed UTF-16 go through the one conversion; a lone surrogate is kept by value.
  const std::u16string_view all(units);
  std::string utf8;
  utf8.reserve(units.size());
  std::size_t run = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!IsSurrogate(all[i])) continue;
    if (IsHighSurrogate(all[i]) && i + 1 < all.size() && IsLowSurrogate(all[i + 1])) {
      ++i;
      continue;
    }
    utf8 += Utf8FromUtf16(all.substr(run, i - run));
    AppendUtf8(utf8, all[i]);
    run = i + 1;
  }
  utf8 += Utf8FromUtf16(all.substr(run));
  return utf8;
}

std::string Utf16BytesFromUtf8(std::string_view utf8, TTextEncoding encoding) {
  std::u16string units;
  units.reserve(utf8.size());
  std::size_t run = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      ++i;
      continue;
    }
    const TUtf8Char decoded = DecodeUtf8At(utf8, i);
    if (decoded.CodePoint != TUtf8Char::None) {
      i += decoded.Size;
      continue;
    }
    units += Utf16FromUtf8(utf8.substr(run, i - run));
    const char16_t surrogate = SurrogateAt(utf8, i);
    units += surrogate ? surrogate : static_cast<char16_t>(ReplacementCharacter);
    i += surrogate ? 3 : 1;
    run = i;
  }
  units += Utf16FromUtf8(utf8.substr(run));

  const int high = encoding == TTextEncoding::Utf16Be ? 0 : 1;
  std::string bytes(units.size() * 2, '\0');
  char* out = bytes.data();
  for (const char16_t unit : units) {
    out[high] = static_cast<char>(unit >> 8);
    out[1 - high] = static_cast<char>(unit & 0xFF);
    out += 2;
  }
  return bytes;
}

void UpperCaseUtf8(std::string& text) {
  if (IsAscii(text)) {
    for (char& c : text) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return;
  }
  std::string upper;
  upper.reserve(text.size());
  ForEachCharacter(text, [&](char32_t c, char byte) {
    if (c == TUtf8Char::None) {
      upper += byte;
    } else {
      AppendUtf8(upper, UnicodeUpperCase(c));
    }
  });
  text = std::move(upper);
}

std::string DecodeText(std::string_view text, TTextEncoding encoding) {
  if (encoding == TTextEncoding::Ansi) return IsAscii(text) ? std::string(text) : AnsiToUtf8(text);
  if (IsValidUtf8(text)) return std::string(text);
  const bool utf16 = IsUtf16(encoding);
  std::string valid;
  for (std::size_t i = 0; i < text.size();) {
    const TUtf8Char decoded = DecodeUtf8At(text, i);
    if (decoded.CodePoint != TUtf8Char::None) {
      AppendUtf8(valid, decoded.CodePoint);
      i += decoded.Size;
      continue;
    }
    AppendUtf8(valid, ReplacementCharacter);
    i += utf16 && SurrogateAt(text, i) ? 3 : 1;
  }
  return valid;
}

std::optional<std::string> EncodeText(std::string_view utf8, TTextEncoding encoding) {
  if (encoding != TTextEncoding::Ansi || IsAscii(utf8)) return std::string(utf8);
  return Utf8ToAnsi(utf8);
}
