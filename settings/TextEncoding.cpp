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
  const bool big = encoding == TTextEncoding::Utf16Be;
  const auto unitAt = [&](std::size_t at) -> char32_t {
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    return big ? first << 8 | second : second << 8 | first;
  };
  std::string utf8;
  utf8.reserve(bytes.size() / 2);
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    char32_t unit = unitAt(at);
    if (unit == 0) break;
    if (IsHighSurrogate(unit) && at + 3 < bytes.size() && IsLowSurrogate(unitAt(at + 2))) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (unitAt(at + 2) - 0xDC00);
      at += 2;
    }
    // A lone surrogate takes the three bytes of its own value.
    AppendUtf8(utf8, unit);
  }
  return utf8;
}

std::string Utf16BytesFromUtf8(std::string_view utf8, TTextEncoding encoding) {
  const bool big = encoding == TTextEncoding::Utf16Be;
  std::string bytes;
  bytes.reserve(utf8.size() * 2);
  const auto put = [&](char32_t unit) {
    const auto high = static_cast<char>(unit >> 8);
    const auto low = static_cast<char>(unit & 0xFF);
    bytes += big ? high : low;
    bytes += big ? low : high;
  };
  for (std::size_t i = 0; i < utf8.size();) {
    TUtf8Char decoded = DecodeUtf8At(utf8, i);
    if (decoded.CodePoint == TUtf8Char::None) {
      const char16_t surrogate = SurrogateAt(utf8, i);
      decoded = surrogate ? TUtf8Char{surrogate, 3} : TUtf8Char{ReplacementCharacter, 1};
    }
    if (decoded.CodePoint >= 0x10000) {
      put(0xD800 + ((decoded.CodePoint - 0x10000) >> 10));
      put(0xDC00 + ((decoded.CodePoint - 0x10000) & 0x3FF));
    } else {
      put(decoded.CodePoint);
    }
    i += decoded.Size;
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
