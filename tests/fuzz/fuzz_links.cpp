// Any bytes as the reparse data of a link on a path: read by the parser, and followed, with a
// chain of such links, by the walk Windows' own open takes; the path reached, in the forms the
// file calls take and a final path is kept in.

#include "files/Links.h"
#include "files/Paths.h"
#include "tests/fuzz/Check.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (const std::optional<TReparseLink> link = ParseReparseData(bytes)) CHECK(!link->SubstituteName.empty());
  // Every name below C:\ is a link with these bytes, so a target that stays on the drive is
  // followed again and again, up to the limit.
  const TLookAt look = [&](const std::string& path) {
    if (path.size() <= 3) return TNameSeen{TNameSeen::Plain, {}};
    return TNameSeen{TNameSeen::ReparsePoint, bytes};
  };
  if (const std::optional<std::string> followed = FollowLinks("C:\\w\\TemoHand.ini", look)) {
    const std::optional<TWindowsPath> path = SplitWindowsPath(*followed);
    CHECK(path.has_value());
    // The forms the file calls take and a final path is kept in name the same names.
    for (const std::string& form : {WindowsCallPath(*followed), PlainWindowsPath(*followed)}) {
      const std::optional<TWindowsPath> same = SplitWindowsPath(form);
      CHECK(same.has_value() && same->Names == path->Names && same->Volume == path->Volume);
    }
  }
  return 0;
}
