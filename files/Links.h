#pragma once
// Where Windows' own open of a path arrives through symbolic links and junctions, worked out from
// the reparse data of each name on the way. Portable: the names are looked at by the caller.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// A symbolic link or junction, as its reparse data names the target.
struct TReparseLink {
  enum TKind { SymbolicLink, Junction };
  TKind Kind = SymbolicLink;
  // The substitute name, which Windows follows (the print name is only shown), as stored:
  // \??\C:\dir\x, ..\x, \x.
  std::string SubstituteName;
  bool Relative = false;  // to the folder holding the link; from its root where it starts with \ .
};

// The buffer exactly as FSCTL_GET_REPARSE_POINT returns it. Nothing for another kind of reparse
// point, or for data that is cut short, out of its bounds or names no path.
std::optional<TReparseLink> ParseReparseData(std::string_view bytes);

// What one name of a path is, looked at without following it (on Windows, opened with
// FILE_FLAG_OPEN_REPARSE_POINT; Missing where it or a folder on its way is not found).
struct TNameSeen {
  enum TKind { Missing, Plain, ReparsePoint, Unknown };  // Unknown: it could not be looked at
  TKind Kind = Unknown;
  std::string ReparseData;  // for a reparse point: the buffer as FSCTL_GET_REPARSE_POINT returns it
};
using TLookAt = std::function<TNameSeen(const std::string& path)>;

// The path Windows' own open of this fully qualified path would reach (see SplitWindowsPath for
// how it reads one): each name from the root on is looked at, and a symbolic link or junction is
// replaced by its target, through which the walk goes on. From the first missing name on, the
// rest is kept as it is: through a link to nothing, where the file would be made. Another kind of
// reparse point is opened as it is (a file in the cloud, a deduplicated file, an AF_UNIX socket),
// unless its tag has the name-surrogate bit (0x20000000: WSL's symbolic links, container and
// global links), which stands for another name that only the tag's own filter finds. A target is
// spelt C:\x or \\server\share\x where that reads the same, else with \\?\ (\??\Volume{...}\x, a
// name ending in a dot). Nothing where the path is not fully qualified, a name could not be looked
// at, a link's data is broken, a name surrogate of another kind is met, a target lies outside the
// DOS devices (\Device\...), or more than 63 reparse points are met (Windows' limit; a cycle ends
// there): no open would arrive anywhere that this walk can tell. The result need not take a
// suffix: check it with IsFullWindowsPath.
std::optional<std::string> FollowLinks(const std::string& path, const TLookAt& look);
