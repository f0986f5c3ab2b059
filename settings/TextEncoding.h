#pragma once
// The encodings a settings file comes in: the system code page, in which the program writes a new
// file, and UTF-8, in which today's Notepad saves it, with or without a byte order mark.

#include <optional>
#include <string>
#include <string_view>

enum class TTextEncoding { Ansi, Utf8, Utf8Bom };

inline constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

// UTF-8 with a BOM when the bytes start with one; UTF-8 when they are all valid UTF-8 and hold at
// least one character beyond ASCII; the system code page otherwise. Text in the system code page
// whose bytes happen to be valid UTF-8 is taken for UTF-8, as Notepad takes it.
TTextEncoding DetectEncoding(std::string_view bytes);

// Upper-cases each UTF-8 character as the system does; bytes that form no valid character stay
// as they are. The length may change (U+0131 "ı" becomes "I").
void UpperCaseUtf8(std::string& text);

// Text in the encoding as UTF-8; bytes that form no valid UTF-8 character become U+FFFD.
std::string DecodeText(std::string_view text, TTextEncoding encoding);

// UTF-8 text in the encoding; nothing when the encoding cannot hold one of its characters.
std::optional<std::string> EncodeText(std::string_view utf8, TTextEncoding encoding);
