#pragma once
// Reading the settings file whole, and replacing it whole so that whatever fails, and wherever the
// power goes, the next read gives either the old or the new bytes; written once over the file
// system's calls.

#include "files/FileSystem.h"

#include <optional>
#include <string>
#include <string_view>

// The new bytes on their way in, beside the file they replace.
inline std::string TemporaryFileFor(const std::string& finalPath) { return finalPath + ".tmp"; }
// The old file on its way out, while Windows replaces it.
inline std::string BackupFileFor(const std::string& finalPath) { return finalPath + ".old.tmp"; }

// The whole content of the file at the path; nothing when no file is there (a folder is no file).
// Two states that only a save which stopped half-way leaves are read as the settings they hold: a
// file written over in place that holds a whole journal of new bytes gives those bytes while its
// text before the journal is as the save left it, and that text without the journal once a user
// edited the file (a hand edit always wins); where the
// file is missing or empty while both the temporary and the backup file lie beside it (the old
// file moved aside), the backup gives the old bytes. Throws EFOpenError naming the file that is
// there but cannot be read.
std::optional<std::string> ReadWholeFile(TFileSystem& files, const std::string& path);

// Gives the file at the path exactly these bytes; through a symbolic link, the file it names, in
// its own folder. Where there is no file yet, one is made through the path, which through a link
// to nothing makes the file the link names. The bytes go to a temporary file in the same folder
// first, which then replaces the file; where that is refused (after waiting a moment for a program
// that holds the file), and for a file with more than one name (so that every name sees the new
// bytes), the file is written over in place, its new bytes made durable in a journal behind its
// text before its front changes. A read-only file is never written. Throws EFCreateError exactly
// when the next read would not give these bytes; then it gives the old ones. Nothing that is the
// only copy of the old or new bytes is removed, nothing outside the file's folder is touched, and
// nothing else is left behind: a file the save made goes again when it fails.
void ReplaceWholeFile(TFileSystem& files, const std::string& path, std::string_view bytes);
