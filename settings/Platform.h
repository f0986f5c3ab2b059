#pragma once
// The few platform services the settings store needs. Paths are UTF-8.

#include <optional>
#include <string>
#include <string_view>

// The whole content of the file at the path; nothing when no file is there (a folder is no
// file). Throws EFOpenError when a file is there but cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Gives the file at the path exactly these bytes; through a symbolic link, the file it names.
// Where there is no file yet, the bytes are written through the path, which through a link to
// nothing makes the file the link names. A file with more than one name (hard links) is written
// over in place, so that every name sees the new bytes. Any other file: the bytes go to a
// temporary file in the same folder first, which then replaces the file in one step, so the file
// is never left half written; where that is refused, the file is written over in place. A
// read-only file is never written. Throws EFCreateError when nothing works; no temporary file is
// left behind.
void ReplaceWholeFile(const std::string& path, std::string_view bytes);

// The temporary file ReplaceWholeFile uses for the path.
inline std::string TemporaryFileFor(const std::string& path) { return path + ".tmp"; }

// Upper-cases text in the system code page, in place; the length never changes.
void AnsiUpperCase(std::string& text);

// The upper case of one Unicode character, as the system maps it.
char32_t UnicodeUpperCase(char32_t c);

// Text in the system code page as UTF-8.
std::string AnsiToUtf8(std::string_view text);
// UTF-8 text in the system code page; nothing when the code page cannot hold one of its characters.
std::optional<std::string> Utf8ToAnsi(std::string_view utf8);
