// The code pages for Windows: the system's ANSI code page and Windows' own conversions.

#include "settings/CodePagesWin32.h"

#include "base/Utf.h"
#include "settings/CodePages.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

TCodePageCalls CodePageCalls = {&MultiByteToWideChar, &WideCharToMultiByte};

namespace {

constexpr DWORD MaxChunk = 1u << 30;

// The calls count in int.
constexpr std::size_t MaxConverted = 0x3FFFFFFF;

// Flags and default-character pointers as Windows documents them for each code page; anything
// else makes the conversion fail there.
struct TFromWideRule {
  DWORD Flags;
  bool TellsDefault;  // a default-character pointer may be passed
};

struct TCodePageRule {
  UINT First;
  UINT Last;
  TFromWideRule Rule;
};

// The code pages with rules of their own; every other takes WC_NO_BEST_FIT_CHARS and tells when it
// fell back to a default character.
constexpr TCodePageRule CodePageRules[] = {
    {CP_UTF8, CP_UTF8, {WC_ERR_INVALID_CHARS, false}},
    {54936, 54936, {WC_ERR_INVALID_CHARS, false}},  // GB18030
    {CP_UTF7, CP_UTF7, {0, false}},
    {42, 42, {0, false}},
    {50220, 50222, {0, false}},
    {50225, 50225, {0, false}},
    {50227, 50227, {0, false}},
    {50229, 50229, {0, false}},
    {57002, 57011, {0, false}},
};

TFromWideRule FromWideRuleFor(UINT codePage) {
  for (const TCodePageRule& rule : CodePageRules)
    if (codePage >= rule.First && codePage <= rule.Last) return rule.Rule;
  return {WC_NO_BEST_FIT_CHARS, true};
}

// Nothing when the conversion fails.
std::optional<std::u16string> ToWide(std::string_view text, UINT codePage) {
  if (text.empty()) return std::u16string();
  if (text.size() > MaxConverted) throw std::length_error("text too long to convert");
  const int size = static_cast<int>(text.size());
  const int length = CodePageCalls.ToWide(codePage, 0, text.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::u16string wide(static_cast<std::size_t>(length), u'\0');
  if (CodePageCalls.ToWide(codePage, 0, text.data(), size, reinterpret_cast<wchar_t*>(wide.data()), length) != length)
    return std::nullopt;
  return wide;
}

// Nothing when the code page has no exact match for a character, or the conversion fails.
std::optional<std::string> FromWide(std::u16string_view wide, UINT codePage) {
  if (wide.empty()) return std::string();
  if (wide.size() > MaxConverted) throw std::length_error("text too long to convert");
  const TFromWideRule rule = FromWideRuleFor(codePage);
  const int size = static_cast<int>(wide.size());
  const auto* units = reinterpret_cast<const wchar_t*>(wide.data());
  BOOL usedDefault = FALSE;
  BOOL* tellsDefault = rule.TellsDefault ? &usedDefault : nullptr;
  const int length = CodePageCalls.FromWide(codePage, rule.Flags, units, size, nullptr, 0, nullptr, tellsDefault);
  if (length <= 0) return std::nullopt;
  std::string text(static_cast<std::size_t>(length), '\0');
  if (CodePageCalls.FromWide(codePage, rule.Flags, units, size, text.data(), length, nullptr, tellsDefault) != length ||
      usedDefault)
    return std::nullopt;
  // A code page that cannot tell of a default character must give the same text back.
  if (!rule.TellsDefault && ToWide(text, codePage) != std::u16string(wide)) return std::nullopt;
  return text;
}

// UTF-16 as UTF-8, a surrogate without its other half as U+FFFD.
std::string Utf8FromUnits(std::u16string_view units) {
  std::string utf8;
  utf8.reserve(units.size());
  for (std::size_t i = 0; i < units.size();) {
    const TUtf16Char decoded = DecodeUtf16At(units, i);
    AppendUtf8(utf8, decoded.Lone ? 0xFFFD : decoded.CodePoint);
    i += decoded.Size;
  }
  return utf8;
}

}  // namespace

unsigned SystemCodePage() { return GetACP(); }

std::string CodePageToUtf8(std::string_view text, unsigned codePage) {
  if (const std::optional<std::u16string> wide = ToWide(text, codePage)) return Utf8FromUnits(*wide);
  // No such code page: nothing beyond ASCII is a character.
  std::string utf8;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x80) {
      utf8 += c;
    } else {
      AppendUtf8(utf8, 0xFFFD);
    }
  }
  return utf8;
}

std::optional<std::string> Utf8ToCodePage(std::string_view utf8, unsigned codePage) {
  const std::u16string wide = Utf16FromUtf8(utf8);
  if (wide.empty() != utf8.empty()) return std::nullopt;
  return FromWide(wide, codePage);
}

void UpperCaseInCodePage(std::string& text, unsigned codePage) {
  if (codePage == GetACP()) {
    // Chunks of at most 1 GB; only a name of that size could be cut inside a character.
    for (std::size_t done = 0; done < text.size(); done += MaxChunk) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, MaxChunk));
      CharUpperBuffA(text.data() + done, chunk);
    }
    return;
  }
  // Another code page: the same round trip through Unicode CharUpperBuffA makes, where the code
  // page holds the upper case at the same length.
  std::optional<std::string> upper;
  if (std::optional<std::u16string> wide = ToWide(text, codePage)) {
    std::u16string& units = *wide;
    if (!units.empty()) CharUpperBuffW(reinterpret_cast<wchar_t*>(units.data()), static_cast<DWORD>(units.size()));
    upper = FromWide(units, codePage);
  }
  if (upper && upper->size() == text.size()) {
    text = *upper;
    return;
  }
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

char32_t UnicodeUpperCase(char32_t c) {
  std::u16string units;
  AppendUtf16(units, c);
  CharUpperBuffW(reinterpret_cast<wchar_t*>(units.data()), static_cast<DWORD>(units.size()));
  const TUtf16Char upper = DecodeUtf16At(units, 0);
  return upper.Size == units.size() && !upper.Lone ? upper.CodePoint : c;
}
