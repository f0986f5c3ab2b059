#pragma once
// Path rules as text: which paths a settings file can be saved through, and a Windows path taken
// apart the way Windows' own open takes it. Portable, so every host checks them; paths are UTF-8.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A fully qualified Windows path to something below its root, whose last name takes a suffix in
// the same folder (path + ".tmp"): C:\x, \\server\share\x, \\?\C:\x, \\?\UNC\server\share\x,
// \\?\Volume{...}\x. / separates as \ does, except after \\?\. Not: a relative, drive-relative
// (C:x) or root-relative (\x) path, a root alone, a device path (\\.\), a path ending in a
// separator, a last name . or .., a name Windows reads as another (see IsPlainWindowsName), a
// character no Windows name holds (< > : " | ? * /, controls, NUL), text that is no UTF-8.
bool IsFullWindowsPath(std::string_view path);

// A path from / to something below it: a last name that is not empty, . or ..; no NUL.
bool IsFullPosixPath(std::string_view path);

// A fully qualified Windows path, taken apart. Spelt without \\?\, / separates too, repeated
// separators count as one, . and .. are taken textually (never above the root), and every name
// must be plain; spelt with \\?\ (Verbatim), the names are taken exactly, and an empty name (but
// for a trailing separator), . or .. makes no path: no open reaches anything through them.
struct TWindowsPath {
  std::string Volume;  // C:; server\share where Unc; after \\?\ also a volume name (Volume{...})
  bool Unc = false;
  bool Verbatim = false;
  std::vector<std::string> Names;
  bool Trailing = false;  // a separator after the last name: Windows then opens only a folder
};

// Nothing for a path that is not fully qualified, or a device path (\\.\).
std::optional<TWindowsPath> SplitWindowsPath(std::string_view path);
// The path as Windows takes it, \ between the names.
std::string JoinWindowsPath(const TWindowsPath& path);
// The root and the first names only, without a trailing separator.
std::string JoinWindowsPath(const TWindowsPath& path, std::size_t names);

// A name Windows' path rules leave as it is outside \\?\: not empty, . or .., without /, not
// ending in a dot or blank (which are trimmed), no device name (CON, NUL, COM1, LPT1.txt, ...).
bool IsPlainWindowsName(std::string_view name);

// Whether the path, however it is spelt now, reads the same without \\?\: on a drive or a
// share, every name plain.
bool ReadsTheSameWithoutPrefix(const TWindowsPath& path);

// A fully qualified path as Windows' file calls take it at any length up to their limit of 32767
// UTF-16 units: as it is while it is shorter than MAX_PATH (260 units, with the NUL), which is as
// far as Windows goes without long-path support (Windows 7 and 8 always; 10 and 11 unless a policy
// lifts it); longer, spelt with \\?\ (\\?\C:\x, \\?\UNC\server\share\x), which no Windows
// holds to that limit, its names taken as Windows would take them. Any other text comes back as it
// is.
std::string WindowsCallPath(std::string_view path);

// A path spelt with \\?\ without it where that reads the same, as a final path is kept and shown
// (\\?\C:\x as C:\x, \\?\UNC\server\share\x as \\server\share\x), at any length. Any other
// text comes back as it is.
std::string PlainWindowsPath(std::string_view path);
