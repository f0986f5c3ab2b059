// The code pages for the native build: iconv, and code page 932 as on the Japanese Windows this
// program is for; the Windows build has its own.

#include "base/Utf.h"
#include "settings/CodePages.h"
#include "settings/Cp932Upper.h"

#include <cerrno>
#include <cwctype>
#include <iconv.h>
#include <locale.h>

namespace {

// Owns one conversion descriptor.
class TConversion {
public:
  TConversion(const std::string& to, const std::string& from) : Cd_(::iconv_open(to.c_str(), from.c_str())) {}
  TConversion(const TConversion&) = delete;
  TConversion& operator=(const TConversion&) = delete;
  ~TConversion() {
    if (Valid()) ::iconv_close(Cd_);
  }
  bool Valid() const { return Cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts the text; onInvalid is called at each byte that cannot be converted and returns
  // false to give up.
  template <class TOnInvalid>
  bool Convert(std::string_view text, std::string& out, TOnInvalid&& onInvalid) {
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char buffer[4096];
    while (inLeft > 0) {
      char* next = buffer;
      std::size_t outLeft = sizeof buffer;
      const std::size_t result = ::iconv(Cd_, &in, &inLeft, &next, &outLeft);
      out.append(buffer, static_cast<std::size_t>(next - buffer));
      if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
      if (!onInvalid(out)) return false;
      ++in;
      --inLeft;
      ::iconv(Cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return true;
  }

private:
  iconv_t Cd_;
};

std::string IconvName(unsigned codePage) { return codePage == 65001 ? "UTF-8" : "CP" + std::to_string(codePage); }

constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";

}  // namespace

unsigned SystemCodePage() { return 932; }

std::string CodePageToUtf8(std::string_view text, unsigned codePage) {
  TConversion conversion("UTF-8", IconvName(codePage));
  std::string utf8;
  const auto replace = [](std::string& out) {
    out += ReplacementCharacter;
    return true;
  };
  if (conversion.Valid()) {
    conversion.Convert(text, utf8, replace);
    return utf8;
  }
  // No such code page: nothing beyond ASCII is a character.
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x80) {
      utf8 += c;
    } else {
      utf8 += ReplacementCharacter;
    }
  }
  return utf8;
}

std::optional<std::string> Utf8ToCodePage(std::string_view utf8, unsigned codePage) {
  TConversion conversion(IconvName(codePage), "UTF-8");
  std::string text;
  if (!conversion.Valid() || !conversion.Convert(utf8, text, [](std::string&) { return false; })) return std::nullopt;
  // Only an exact mapping counts, as with Windows' WC_NO_BEST_FIT_CHARS.
  if (CodePageToUtf8(text, codePage) != utf8) return std::nullopt;
  return text;
}

void UpperCaseInCodePage(std::string& text, unsigned codePage) {
  if (codePage == 932) {
    UpperCaseCp932(text);
    return;
  }
  // Character by character through Unicode, where the code page holds the upper case at the
  // same length.
  std::string upper;
  const std::string utf8 = CodePageToUtf8(text, codePage);
  for (std::size_t i = 0; i < utf8.size();) {
    const TUtf8Char decoded = DecodeUtf8At(utf8, i);
    AppendUtf8(upper, decoded.CodePoint == TUtf8Char::None ? 0xFFFD : UnicodeUpperCase(decoded.CodePoint));
    i += decoded.Size;
  }
  const std::optional<std::string> converted = Utf8ToCodePage(upper, codePage);
  if (converted && converted->size() == text.size()) {
    text = *converted;
    return;
  }
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

char32_t UnicodeUpperCase(char32_t c) {
  static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  if (!utf8) return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
  return static_cast<char32_t>(::towupper_l(static_cast<wint_t>(c), utf8));
}
