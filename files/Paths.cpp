// Path rules as text.

#include "files/Paths.h"

#include "base/Utf.h"

#include <algorithm>

namespace {

// Takes Windows paths apart into a root and names and writes them back, as text alone, without
// asking the file system. SplitWindowsPath lets TakeRoot eat the front of the view, then eats name
// after name from what is left; JoinWindowsPath turns the result back into text with single
// backslashes. The checks and respellings build on that split form, and a respelling changes its
// Verbatim flag only. The POSIX check stands apart and reads its text directly.
constexpr std::string_view VerbatimPrefix = R"(\\?\)";

bool IsSeparator(char c, bool verbatim) { return c == '\\' || (!verbatim && c == '/'); }

// Bytes outside a to z pass unchanged, so UTF-8 sequences stay whole and no locale plays a part.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameAsciiNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiUpper(x) == AsciiUpper(y); });
}

bool IsDrive(std::string_view volume) {
  return volume.size() == 2 && AsciiUpper(volume[0]) >= 'A' && AsciiUpper(volume[0]) <= 'Z' && volume[1] == ':';
}

// The text up to the next separator, taken off the front.
std::string_view TakeName(std::string_view& text, bool verbatim) {
  // With no separator left, the whole rest is the name. The separator itself stays at the front,
  // for TakeSeparator to take or miss.
  const auto end = std::find_if(text.begin(), text.end(), [&](char c) { return IsSeparator(c, verbatim); });
  const std::string_view name = text.substr(0, static_cast<std::size_t>(end - text.begin()));
  text.remove_prefix(name.size());
  return name;
}

// Takes the separator after a root's part; false where there is none.
bool TakeSeparator(std::string_view& text, bool verbatim) {
  if (text.empty() || !IsSeparator(text.front(), verbatim)) return false;
  text.remove_prefix(1);
  return true;
}

// Everything up to the names: the volume, and the separator after it.
bool TakeRoot(std::string_view& text, TWindowsPath& path) {
  // Tested before the share branch, because this prefix begins with two separators as well and
  // would be read there as a server named ?.
  if (text.starts_with(VerbatimPrefix)) {
    path.Verbatim = true;
    text.remove_prefix(VerbatimPrefix.size());
    const std::string_view volume = TakeName(text, true);
    if (!TakeSeparator(text, true)) return false;
    // UNC in any case falls through to the server and share below; any other volume ends here.
    if (!SameAsciiNoCase(volume, "UNC")) {
      path.Volume = volume;
      // Only a drive holds a colon: C:x is no volume.
      return !volume.empty() && (IsDrive(volume) || volume.find(':') == std::string_view::npos);
    }
    path.Unc = true;
  } else if (text.size() >= 3 && IsDrive(text.substr(0, 2)) && IsSeparator(text[2], false)) {
    path.Volume = text.substr(0, 2);
    text.remove_prefix(3);
    return true;
  } else if (text.size() >= 2 && IsSeparator(text[0], false) && IsSeparator(text[1], false)) {
    text.remove_prefix(2);
    path.Unc = true;
  } else {
    return false;
  }
  const std::string_view server = TakeName(text, path.Verbatim);
  if (!TakeSeparator(text, path.Verbatim)) return false;
  const std::string_view share = TakeName(text, path.Verbatim);
  // \\.\ and \\?\ spelt otherwise are device paths.
  if (server.empty() || share.empty() || (!path.Verbatim && (server == "." || server == "?"))) return false;
  if (!path.Verbatim && !(IsPlainWindowsName(server) && IsPlainWindowsName(share))) return false;
  // Joined with one backslash whichever separator was written, so that later code can split server
  // from share at the first backslash.
  path.Volume = std::string(server) + '\\' + std::string(share);
  // A share may end the text, so \\server\share is a root without names; a drive needs its
  // separator, since C: alone is not fully qualified.
  return text.empty() || TakeSeparator(text, path.Verbatim);
}

// A device name: the part before any extension, trailing blanks aside.
constexpr std::string_view DeviceNames[] = {
    "CON",         "PRN",         "AUX",         "NUL",  "CONIN$", "CONOUT$",     "COM0",        "COM1",
    "COM2",        "COM3",        "COM4",        "COM5", "COM6",   "COM7",        "COM8",        "COM9",
    "COM\xC2\xB9", "COM\xC2\xB2", "COM\xC2\xB3", "LPT0", "LPT1",   "LPT2",        "LPT3",        "LPT4",
    "LPT5",        "LPT6",        "LPT7",        "LPT8", "LPT9",   "LPT\xC2\xB9", "LPT\xC2\xB2", "LPT\xC2\xB3",
};

bool IsDeviceName(std::string_view name) {
  // "nul .txt" is cut to "nul ", then to "nul", and matches; COM10 matches nothing, as the whole
  // remainder is compared.
  name = name.substr(0, name.find_first_of(".:"));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return std::any_of(std::begin(DeviceNames), std::end(DeviceNames),
                     [&](std::string_view device) { return SameAsciiNoCase(name, device); });
}

bool HoldsNoWindowsName(char c) {
  // The cast keeps UTF-8 bytes from 0x80 up, negative where char is signed, from counting as
  // controls.
  return static_cast<unsigned char>(c) < 0x20 || std::string_view(R"(<>:"|?*/\)").find(c) != std::string_view::npos;
}

bool IsWindowsName(std::string_view name) { return std::none_of(name.begin(), name.end(), HoldsNoWindowsName); }

}  // namespace

bool IsPlainWindowsName(std::string_view name) {
  // The empty test must come first, as back() needs a character. Characters such as < or | are not
  // looked at here; IsWindowsName refuses those.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.back() != '.' && name.back() != ' ' && !IsDeviceName(name);
}

std::optional<TWindowsPath> SplitWindowsPath(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return {};
  TWindowsPath path;
  if (!TakeRoot(text, path)) return {};
  path.Trailing = !text.empty() && IsSeparator(text.back(), path.Verbatim);
  if (path.Trailing) text.remove_suffix(1);
  // One trailing separator is gone by now. A second one would pass unnoticed below, where the loop
  // takes it along with the last name and ends.
  if (path.Verbatim && !text.empty() && text.back() == '\\') return {};
  while (!text.empty()) {
    const std::string_view name = TakeName(text, path.Verbatim);
    TakeSeparator(text, path.Verbatim);
    if (path.Verbatim) {
      if (name.empty() || name == "." || name == "..") return {};
      path.Names.emplace_back(name);
    } else if (name == "..") {
      // At the root there is nothing to drop: C:\a\..\..\b gives C:\b.
      if (!path.Names.empty()) path.Names.pop_back();
    } else if (!name.empty() && name != ".") {
      if (!IsPlainWindowsName(name)) return {};
      path.Names.emplace_back(name);
    }
  }
  return path;
}

std::string JoinWindowsPath(const TWindowsPath& path, std::size_t names) {
  std::string text(path.Verbatim ? VerbatimPrefix : "");
  if (path.Unc) text += path.Verbatim ? R"(UNC\)" : R"(\\)";
  text += path.Volume;
  text += '\\';
  for (std::size_t i = 0; i < names && i < path.Names.size(); ++i) {
    if (i > 0) text += '\\';
    text += path.Names[i];
  }
  return text;
}

std::string JoinWindowsPath(const TWindowsPath& path) {
  std::string text = JoinWindowsPath(path, path.Names.size());
  // A root already ends in its backslash; a second one would make an empty name.
  if (path.Trailing && !path.Names.empty()) text += '\\';
  return text;
}

bool IsFullWindowsPath(std::string_view text) {
  if (!IsValidUtf8(text)) return false;
  const std::optional<TWindowsPath> path = SplitWindowsPath(text);
  if (!path || path->Names.empty() || path->Trailing) return false;
  // Taken textually, a last .. or . would name a folder further up, and a suffix would not follow it.
  const std::size_t last = text.find_last_of(path->Verbatim ? "\\" : "\\/");
  // C:\a\b\.. splits into C:\a, but with .tmp added its text would name a file called ...tmp
  // inside b.
  const std::string_view lastName = text.substr(last + 1);
  if (lastName == "." || lastName == "..") return false;
  // Splitting checks no characters in server or share, so both are checked here, on either side of
  // the joining backslash.
  if (path->Unc && !IsWindowsName(path->Volume.substr(0, path->Volume.find('\\')))) return false;
  if (path->Unc && !IsWindowsName(path->Volume.substr(path->Volume.find('\\') + 1))) return false;
  return std::all_of(path->Names.begin(), path->Names.end(), IsWindowsName);
}

bool ReadsTheSameWithoutPrefix(const TWindowsPath& path) {
  const std::size_t share = path.Volume.find('\\');
  const bool plainVolume = path.Unc ? share != std::string::npos && IsPlainWindowsName(path.Volume.substr(0, share)) &&
                                          IsPlainWindowsName(path.Volume.substr(share + 1))
                                    : IsDrive(path.Volume);
  return plainVolume && std::all_of(path.Names.begin(), path.Names.end(),
                                    [](const std::string& name) { return IsPlainWindowsName(name); });
}

std::string WindowsCallPath(std::string_view text) {
  // MAX_PATH, the NUL included.
  constexpr std::size_t MaxPath = 260;
  // Counted in UTF-16 units, not bytes: 259 units still leave room for the NUL, 260 do not.
  if (Utf16FromUtf8(text).size() < MaxPath) return std::string(text);
  std::optional<TWindowsPath> path = SplitWindowsPath(text);
  if (!path || path->Verbatim) return std::string(text);
  // The split has already resolved dots and slashes, which Windows no longer does behind the
  // prefix: a long C:/a/../b becomes \\?\C:\b.
  path->Verbatim = true;
  return JoinWindowsPath(*path);
}

std::string PlainWindowsPath(std::string_view text) {
  std::optional<TWindowsPath> path = SplitWindowsPath(text);
  // A name such as "x." keeps its prefix, as without it the dot would be trimmed and another file
  // named.
  if (!path || !path->Verbatim || !ReadsTheSameWithoutPrefix(*path)) return std::string(text);
  path->Verbatim = false;
  return JoinWindowsPath(*path);
}

bool IsFullPosixPath(std::string_view path) {
  if (!path.starts_with('/') || path.find('\0') != std::string_view::npos) return false;
  // The leading slash ensures one is found. Both / and /a/ leave an empty last name and are
  // refused; . and .. further up are let through.
  const std::string_view lastName = path.substr(path.find_last_of('/') + 1);
  return !lastName.empty() && lastName != "." && lastName != "..";
}
