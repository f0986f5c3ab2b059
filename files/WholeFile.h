#pragma once
// Reading the settings file whole, and replacing it whole so that its name always holds either
// the old or the new bytes, written once over the file system's calls.

#include "files/FileSystem.h"

#include <optional>
#include <string>
#include <string_view>

// The new bytes on their way in, beside the file they replace.
inline std::string TemporaryFileFor(const std::string& finalPath) { return finalPath + ".tmp"; }
// The old file on its way out, while Windows replaces it.
inline std::string BackupFileFor(const std::string& finalPath) { return finalPath + ".old.tmp"; }

// The whole content of the file at the path; nothing when no file is there (a folder is no file).
// Where a save stopped after moving the old file aside, the old file is read from there. Throws
// EFOpenError when a file is there but cannot be read.
std::optional<std::string> ReadWholeFile(TFileSystem& files, const std::string& path);

// Gives the file at the path exactly these bytes; through a symbolic link, the file it names, in
// its own folder. Where there is no file yet, one is made through the path, which through a link
// to nothing makes the file the link names. The bytes go to a temporary file in the same folder
// first, which then replaces the file in one step, so the name never holds half of them; where
// that is refused, and for a file with more than one name (so that every name sees the new bytes),
// the file is written over in place, with room made first and the old bytes put back when a write
// fails. A read-only file is never written. Throws EFCreateError when the new bytes could not be
// put under the name; nothing that is the only copy of the old or new bytes is removed, and
// nothing else is left behind.
void ReplaceWholeFile(TFileSystem& files, const std::string& path, std::string_view bytes);
