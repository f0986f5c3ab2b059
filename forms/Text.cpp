#include "forms/Text.h"

#include "settings/TextEncoding.h"

// wchar_t is UTF-16 on Windows; the conversion itself is the portable one.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring Widen(std::string_view utf8) {
  const std::u16string utf16 = Utf16FromUtf8(utf8);
  return std::wstring(utf16.begin(), utf16.end());
}

std::string Narrow(std::wstring_view wide) { return Utf8FromUtf16(std::u16string(wide.begin(), wide.end())); }
