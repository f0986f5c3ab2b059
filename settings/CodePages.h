#pragma once
// What the settings store needs of the platform's code pages. Texts are UTF-8 unless a code page
// is named. Windows' own calls on Windows (CodePagesWin32.cpp), iconv elsewhere (CodePagesPosix.cpp).

#include <optional>
#include <string>
#include <string_view>

// The system's ANSI code page, in which "ANSI" files and new files are: Windows' GetACP(); on
// other systems 932, that of the Japanese Windows this program is for.
unsigned SystemCodePage();

// Text in the code page as UTF-8; bytes that form no character there become U+FFFD.
std::string CodePageToUtf8(std::string_view text, unsigned codePage);
// UTF-8 text in the code page; nothing when the code page has no exact match for one of its
// characters, or the conversion fails.
std::optional<std::string> Utf8ToCodePage(std::string_view utf8, unsigned codePage);
// Upper-cases text in a code page whose upper case keeps every character's length (not UTF-8:
// UpperCaseUtf8), in place.
void UpperCaseInCodePage(std::string& text, unsigned codePage);

// The upper case of one Unicode character, as the system maps it.
char32_t UnicodeUpperCase(char32_t c);
