#pragma once
// The encodings a settings file comes in: the system code page, in which the program writes a new
// file; UTF-8, in which today's Notepad saves it, with or without a byte order mark; and UTF-16 in
// either byte order, with its byte order mark, as Notepad saves "Unicode".

#include <optional>
#include <string>
#include <string_view>

enum class TTextEncoding { Ansi, Utf8, Utf8Bom, Utf16Le, Utf16Be };

inline constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
inline constexpr std::string_view Utf16LeBom = "\xFF\xFE";
inline constexpr std::string_view Utf16BeBom = "\xFE\xFF";

// Windows' number for UTF-8 as a code page. With "Use Unicode UTF-8 for worldwide language
// support" on, it is the system code page, and an "ANSI" file is a UTF-8 file.
inline constexpr unsigned Utf8CodePage = 65001;

// The byte order mark a file in the encoding starts with; empty for none.
std::string_view BomOf(TTextEncoding encoding);
bool IsUtf16(TTextEncoding encoding);

// The encoding of a file's bytes: the one whose byte order mark they start with; else UTF-8 when
// the bytes before the first NUL are all valid UTF-8 and hold at least one character beyond
// ASCII; the system code page otherwise. Text in the system code page whose bytes happen to be
// valid UTF-8 is taken for UTF-8, as Notepad takes it.
TTextEncoding DetectEncoding(std::string_view bytes);

// UTF-16 bytes (after the BOM) in the encoding's byte order as UTF-8, up to the first U+0000. A
// surrogate without its other half becomes the three bytes of its own value, which
// Utf16BytesFromUtf8 turns back into it. An odd last byte is no part of the text.
std::string Utf8FromUtf16Bytes(std::string_view bytes, TTextEncoding encoding);
// UTF-8 as UTF-16 bytes in the encoding's byte order, without BOM. The three bytes of a
// surrogate's value become that surrogate; any other bytes that form no character, U+FFFD.
std::string Utf16BytesFromUtf8(std::string_view utf8, TTextEncoding encoding);

// Upper-cases each UTF-8 character as the system does; bytes that form no valid character stay
// as they are. The length may change (U+0131 "ı" becomes "I").
void UpperCaseUtf8(std::string& text);

// A text of a store in the encoding as UTF-8 (a UTF-16 store holds UTF-8; an "ANSI" store holds
// the code page's bytes); bytes that form no valid character become U+FFFD, and so does a lone
// surrogate of a UTF-16 store.
std::string DecodeText(std::string_view text, TTextEncoding encoding, unsigned codePage);

// UTF-8 text in the encoding; nothing when the encoding cannot hold one of its characters.
std::optional<std::string> EncodeText(std::string_view utf8, TTextEncoding encoding, unsigned codePage);
