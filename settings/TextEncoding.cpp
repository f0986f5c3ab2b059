#include "settings/TextEncoding.h"

#include "base/Utf.h"
#include "settings/Platform.h"

#include <algorithm>

namespace {

constexpr char32_t ReplacementCharacter = 0xFFFD;

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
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

TTextEncoding DetectEncoding(std::string_view bytes) {
  if (bytes.substr(0, Utf8Bom.size()) == Utf8Bom) return TTextEncoding::Utf8Bom;
  return ScanUtf8(bytes).value_or(false) ? TTextEncoding::Utf8 : TTextEncoding::Ansi;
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
  std::string valid;
  ForEachCharacter(text, [&](char32_t c, char) { AppendUtf8(valid, c == TUtf8Char::None ? ReplacementCharacter : c); });
  return valid;
}

std::optional<std::string> EncodeText(std::string_view utf8, TTextEncoding encoding) {
  if (encoding != TTextEncoding::Ansi || IsAscii(utf8)) return std::string(utf8);
  return Utf8ToAnsi(utf8);
}
