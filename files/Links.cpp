// Following a path through symbolic links and junctions.

#include "files/Links.h"

#include "files/Paths.h"
#include "base/Utf.h"

#include <algorithm>
#include <cstdint>

namespace {

// REPARSE_DATA_BUFFER (ntifs.h): the tag, the data's length and a reserved word, then the data.
constexpr std::size_t HeaderSize = 8;
constexpr std::uint32_t RelativeFlag = 1;  // SYMLINK_FLAG_RELATIVE
// A tag's name-surrogate bit: the reparse point stands for another named entity, which the file
// system's filter for that tag finds (WSL's symbolic links, container and global links).
constexpr std::uint32_t NameSurrogateBit = 0x20000000;
// "There is a maximum of 63 reparse points allowed in a particular path."
constexpr int MaxReparsePoints = 63;

// The data of each kind begins with the substitute name's offset and length, then the print
// name's, as byte counts into the names that follow; a symbolic link has its flags before them.
struct TLinkLayout {
  std::uint32_t Tag;
  TReparseLink::TKind Kind;
  std::size_t NamesAt;
};

constexpr TLinkLayout LinkLayouts[] = {
    {0xA000000C, TReparseLink::SymbolicLink, 12},  // IO_REPARSE_TAG_SYMLINK
    {0xA0000003, TReparseLink::Junction, 8},       // IO_REPARSE_TAG_MOUNT_POINT
};

// Little-endian, byte by byte: the buffer may lie at any address.
std::uint32_t ReadLe(std::string_view bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

const TLinkLayout* LayoutOf(std::uint32_t tag) {
  const auto* layout = std::find_if(std::begin(LinkLayouts), std::end(LinkLayouts),
                                    [&](const TLinkLayout& row) { return row.Tag == tag; });
  return layout == std::end(LinkLayouts) ? nullptr : layout;
}

// A name's bytes within the names, from the offset and length at the field.
std::optional<std::string_view> NameAt(std::string_view data, std::size_t field, std::string_view names) {
  const std::size_t offset = ReadLe(data, field, 2);
  const std::size_t length = ReadLe(data, field + 2, 2);
  if (length % 2 != 0 || offset > names.size() || length > names.size() - offset) return {};
  return names.substr(offset, length);
}

std::u16string Utf16Le(std::string_view bytes) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) units += static_cast<char16_t>(ReadLe(bytes, i, 2));
  return units;
}

// The NT namespace's names for the DOS devices, which \\?\ spells in Win32.
constexpr std::string_view DosDevices[] = {R"(\??\)", R"(\DosDevices\)", R"(\GLOBAL??\)"};

bool StartsWithNoCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
           return (a >= 'a' && a <= 'z' ? a - 'a' + 'A' : a) == (b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b);
         });
}

// An absolute target: an NT name in the DOS devices, as a Win32 path. Without \\?\ where that
// reads the same, as a drive or a share.
std::optional<TWindowsPath> Win32PathOf(std::string_view ntName) {
  const auto* devices = std::find_if(std::begin(DosDevices), std::end(DosDevices),
                                     [&](std::string_view start) { return StartsWithNoCase(ntName, start); });
  if (devices == std::end(DosDevices)) return {};
  std::optional<TWindowsPath> path = SplitWindowsPath(R"(\\?\)" + std::string(ntName.substr(devices->size())));
  if (path) path->Verbatim = !ReadsTheSameWithoutPrefix(*path);
  return path;
}

// The path with the link at names[at] replaced by its target.
std::optional<TWindowsPath> Substituted(const TWindowsPath& path, std::size_t at, const TReparseLink& link) {
  std::optional<TWindowsPath> target;
  const std::string_view name = link.SubstituteName;
  if (!link.Relative) {
    target = Win32PathOf(name);
    if (!target) return {};
  } else {
    // Taken textually, within the link's own root.
    target = path;
    target->Names.resize(name.starts_with('\\') ? 0 : at);
    for (std::size_t start = 0; start <= name.size();) {
      const std::size_t end = std::min(name.find('\\', start), name.size());
      const std::string_view part = name.substr(start, end - start);
      start = end + 1;
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        if (!target->Names.empty()) target->Names.pop_back();
        continue;
      }
      if (!IsPlainWindowsName(part)) target->Verbatim = true;
      target->Names.emplace_back(part);
    }
  }
  target->Names.insert(target->Names.end(), path.Names.begin() + static_cast<std::ptrdiff_t>(at) + 1, path.Names.end());
  target->Trailing = path.Trailing;
  return target;
}

// How many names of the path were already seen to be plain where the walk goes on.
std::size_t StillSeen(const TWindowsPath& before, std::size_t seen, const TWindowsPath& after) {
  if (before.Volume != after.Volume || before.Unc != after.Unc) return 0;
  std::size_t same = 0;
  while (same < seen && same < after.Names.size() && before.Names[same] == after.Names[same]) ++same;
  return same;
}

}  // namespace

std::optional<TReparseLink> ParseReparseData(std::string_view bytes) {
  if (bytes.size() < HeaderSize) return {};
  const TLinkLayout* layout = LayoutOf(ReadLe(bytes, 0, 4));
  const std::size_t dataLength = ReadLe(bytes, 4, 2);
  if (layout == nullptr || dataLength > bytes.size() - HeaderSize || dataLength < layout->NamesAt) return {};
  const std::string_view data = bytes.substr(HeaderSize, dataLength);
  const std::string_view names = data.substr(layout->NamesAt);
  const std::optional<std::string_view> substitute = NameAt(data, 0, names);
  if (!substitute || !NameAt(data, 4, names) || substitute->empty()) return {};
  TReparseLink link;
  link.Kind = layout->Kind;
  link.SubstituteName = Utf8FromUtf16(Utf16Le(*substitute));
  // The conversion is empty for a lone surrogate; no path holds a NUL.
  if (link.SubstituteName.empty() || link.SubstituteName.find('\0') != std::string::npos) return {};
  link.Relative = link.Kind == TReparseLink::SymbolicLink && (ReadLe(data, 8, 4) & RelativeFlag) != 0;
  return link;
}

std::optional<std::string> FollowLinks(const std::string& text, const TLookAt& look) {
  std::optional<TWindowsPath> path = SplitWindowsPath(text);
  int reparsePoints = 0;
  for (std::size_t seen = 0; path && seen < path->Names.size();) {
    const TNameSeen name = look(JoinWindowsPath(*path, seen + 1));
    if (name.Kind == TNameSeen::Missing) break;
    if (name.Kind == TNameSeen::Unknown) return {};
    const std::optional<TReparseLink> link =
        name.Kind == TNameSeen::ReparsePoint ? ParseReparseData(name.ReparseData) : std::nullopt;
    if (!link) {
      // Another kind of reparse point is opened as a file or folder. A name surrogate not read here
      // (a broken link or junction, or a kind of its own) leads where no reading of it can tell.
      if (name.Kind == TNameSeen::ReparsePoint &&
          (name.ReparseData.size() < 4 || (ReadLe(name.ReparseData, 0, 4) & NameSurrogateBit) != 0))
        return {};
      ++seen;
      continue;
    }
    if (++reparsePoints > MaxReparsePoints) return {};
    std::optional<TWindowsPath> next = Substituted(*path, seen, *link);
    if (next) seen = StillSeen(*path, seen, *next);
    path = std::move(next);
  }
  if (!path) return {};
  return JoinWindowsPath(*path);
}
