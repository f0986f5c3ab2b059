/*
 * Tells which encoding a file's bytes are in and converts between those bytes and the UTF-8 or
 * code page text a store holds. DetectEncoding looks for a byte order mark first and judges the
 * content only without one. UTF-16 bytes become UTF-8 on the way in and are rebuilt on the way
 * out, with lone surrogates carried as three bytes so that they survive the round trip. DecodeText
 * and EncodeText handle single texts, and only the latter can fail.
 */
#include "settings/TextEncoding.h"

#include "base/Utf.h"
#include "settings/CodePages.h"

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

bool IsAscii(std::string_view text) { return ClassifyUtf8(text) == TUtf8Kind::Ascii; }

// The text's UTF-8 characters; where bytes form none, U+FFFD for each byte, or, with lone set, the
// surrogate whose value three bytes spell.
template <class TVisit>
void ForEachCharacter(std::string_view text, bool lone, TVisit&& visit) {
  for (std::size_t i = 0; i < text.size();) {
    TUtf8Char decoded = DecodeUtf8At(text, i);
    if (decoded.CodePoint == TUtf8Char::None) {
      // Zero can stand for "no surrogate here", as surrogates lie between 0xD800 and 0xDFFF.
      const char16_t surrogate = lone ? EncodedSurrogateAt(text, i) : char16_t{0};
      decoded = surrogate ? TUtf8Char{surrogate, 3} : TUtf8Char{ReplacementCharacter, 1};
    }
    visit(decoded.CodePoint, text.substr(i, decoded.Size));
    i += decoded.Size;
  }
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
  // Without a NUL, find gives npos and substr keeps the whole text.
  bytes = bytes.substr(0, bytes.find('\0'));
  return ClassifyUtf8(bytes) == TUtf8Kind::MultiByte ? TTextEncoding::Utf8 : TTextEncoding::Ansi;
}

std::string Utf8FromUtf16Bytes(std::string_view bytes, TTextEncoding encoding) {
  const bool big = encoding == TTextEncoding::Utf16Be;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t units = bytes.size() / 2;
  const auto unitAt = [&](std::size_t i) {
    // The bytes 41 00 give 0x0041 in little endian and 0x4100 in big endian.
    return static_cast<char16_t>(big ? data[2 * i] << 8 | data[2 * i + 1] : data[2 * i + 1] << 8 | data[2 * i]);
  };
  std::string utf8;
  utf8.reserve(units);
  for (std::size_t i = 0; i < units;) {
    const char16_t unit = unitAt(i);
    if (unit == 0) break;
    if (unit < 0x80) {
      utf8 += static_cast<char>(unit);
      ++i;
      continue;
    }
    // A lone surrogate takes the three bytes of its own value.
    const TUtf16Char decoded = DecodeUtf16(unit, i + 1 < units ? unitAt(i + 1) : u'\0');
    AppendUtf8(utf8, decoded.CodePoint);
    i += decoded.Size;
  }
  return utf8;
}

std::string Utf16BytesFromUtf8(std::string_view utf8, TTextEncoding encoding) {
  const bool big = encoding == TTextEncoding::Utf16Be;
  std::string bytes;
  bytes.reserve(utf8.size() * 2);
  ForEachCharacter(utf8, true, [&](char32_t c, std::string_view) {
    char16_t units[2];
    // A character beyond U+FFFF takes two units: U+1F600 becomes D83D DE00, in little endian the
    // bytes 3D D8 00 DE.
    for (std::size_t k = 0, count = EncodeUtf16(c, units); k < count; ++k) {
      const auto high = static_cast<char>(units[k] >> 8);
      const auto low = static_cast<char>(units[k] & 0xFF);
      bytes += big ? high : low;
      bytes += big ? low : high;
    }
  });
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
  for (std::size_t i = 0; i < text.size();) {
    const TUtf8Char decoded = DecodeUtf8At(text, i);
    if (decoded.CodePoint == TUtf8Char::None) {
      // Copies a single byte, so the step below must be 1 for an invalid one, or bytes would be
      // lost or repeated.
      upper += text[i];
    } else {
      AppendUtf8(upper, UnicodeUpperCase(decoded.CodePoint));
    }
    i += decoded.Size;
  }
  text = std::move(upper);
}

std::string DecodeText(std::string_view text, TTextEncoding encoding, unsigned codePage) {
  if (IsAscii(text)) return std::string(text);
  if (encoding == TTextEncoding::Ansi && codePage != Utf8CodePage) return CodePageToUtf8(text, codePage);
  if (IsValidUtf8(text)) return std::string(text);
  // A lone surrogate of a UTF-16 store is one character that is no text.
  std::string valid;
  ForEachCharacter(text, IsUtf16(encoding), [&](char32_t c, std::string_view bytes) {
    // The surrogate bytes ED A0 80 arrive as one piece in a UTF-16 store and give one U+FFFD; in a
    // UTF-8 store they arrive singly and give three.
    AppendUtf8(valid, bytes.size() == 3 && EncodedSurrogateAt(bytes, 0) ? ReplacementCharacter : c);
  });
  return valid;
}

std::optional<std::string> EncodeText(std::string_view utf8, TTextEncoding encoding, unsigned codePage) {
  // A UTF-16 store passes through here unchanged too, since it holds UTF-8 until
  // Utf16BytesFromUtf8 makes its bytes.
  if (encoding != TTextEncoding::Ansi || codePage == Utf8CodePage || IsAscii(utf8)) return std::string(utf8);
  return Utf8ToCodePage(utf8, codePage);
}
