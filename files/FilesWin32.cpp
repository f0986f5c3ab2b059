// The file system for Windows: wide-character paths.

#include "files/FilesWin32.h"

#include "base/Owners.h"
#include "base/Utf.h"
#include "files/FileSystem.h"
#include "files/Links.h"
#include "files/Paths.h"

#include <winioctl.h>

#include <algorithm>
#include <cstddef>

TFileCalls FileCalls = {&CreateFileW, &GetFileAttributesW, &DeviceIoControl, &GetFinalPathNameByHandleW, &ReplaceFileW,
                        &MoveFileExW, &DeleteFileW,        &WriteFile,       &FlushFileBuffers,          &SetEndOfFile};

namespace {

// The path as the file calls take it at any length; empty when the text is no valid UTF-8 or holds
// a NUL, as no file has such a name.
std::wstring Wide(const std::string& utf8) {
  if (utf8.find('\0') != std::string::npos) return {};
  return Widen(WindowsCallPath(utf8));
}

struct TErrorMeaning {
  DWORD Code;
  TFileError Error;
};

constexpr TErrorMeaning ErrorMeanings[] = {
    {ERROR_FILE_NOT_FOUND, TFileError::NotFound},
    {ERROR_PATH_NOT_FOUND, TFileError::NotFound},
    {ERROR_INVALID_NAME, TFileError::NotFound},
    {ERROR_FILE_EXISTS, TFileError::Exists},
    {ERROR_ALREADY_EXISTS, TFileError::Exists},
    {ERROR_SHARING_VIOLATION, TFileError::SharingViolation},
    {ERROR_LOCK_VIOLATION, TFileError::SharingViolation},
    {ERROR_ACCESS_DENIED, TFileError::AccessDenied},
    {ERROR_WRITE_PROTECT, TFileError::AccessDenied},
    {ERROR_DISK_FULL, TFileError::DiskFull},
    {ERROR_HANDLE_DISK_FULL, TFileError::DiskFull},
    // ReplaceFileW could not rename the old file away, as while a program holds it.
    {ERROR_UNABLE_TO_REMOVE_REPLACED, TFileError::SharingViolation},
};

TFileError ErrorOf(DWORD code) {
  for (const TErrorMeaning& meaning : ErrorMeanings)
    if (meaning.Code == code) return meaning.Error;
  return TFileError::Io;
}

TFileError LastError() { return ErrorOf(GetLastError()); }
TFileError Result(BOOL ok) { return ok ? TFileError::None : LastError(); }

constexpr DWORD MaxChunk = 1u << 30;

// The attributes a replacement takes over; the others belong to the file system.
constexpr DWORD KeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// What a name of a path is, not followed where it is a link.
TNameSeen LookAt(const std::string& path);

// Where Windows' own open of the path arrives, worked out name by name; empty where that cannot be
// told. Kept without \\?\ where it reads the same, as Windows' final paths are.
std::string Resolved(const std::string& path) {
  const std::optional<std::string> resolved = FollowLinks(path, &LookAt);
  return resolved ? PlainWindowsPath(*resolved) : std::string();
}

// The path Windows names for the handle, without the \\?\ it can do without. Where Windows names
// none, the path resolved here: a RAM disk (ImDisk: ERROR_INVALID_FUNCTION), a file system in user
// mode (WinFsp: ERROR_UNRECOGNIZED_VOLUME), a volume the mount manager gave no letter
// (ERROR_PATH_NOT_FOUND), an SMB server without normalized names and a folder on the way that
// cannot be read (ERROR_ACCESS_DENIED) or any other answer (Wine: ERROR_MORE_DATA from 264
// characters on) all leave the file where the path leads, which the walk tells or says it cannot.
std::string FinalPathOf(HANDLE file, const std::string& path) {
  // No path is longer than Windows' limit: a larger answer names none.
  constexpr DWORD MaxLength = 32768;
  std::wstring final(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = FileCalls.GetFinalPathNameByHandle(file, final.data(), static_cast<DWORD>(final.size()),
                                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length > MaxLength) return Resolved(path);
    if (length < final.size()) {
      final.resize(length);
      return PlainWindowsPath(Narrow(final));
    }
    final.resize(std::max<std::size_t>(length, final.size() + 1));
  }
}

TFileFacts FactsOfAttributes(DWORD attributes) {
  TFileFacts facts;
  facts.Kind = attributes & FILE_ATTRIBUTE_DIRECTORY ? TFileFacts::Folder : TFileFacts::File;
  facts.ReadOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  facts.Attributes = attributes;
  return facts;
}

// What an open handle names, opened through the path.
TFileFacts FactsOf(HANDLE file, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file, &information)) {
    const DWORD attributes = FileCalls.GetFileAttributes(Wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {};
    TFileFacts facts = FactsOfAttributes(attributes);
    facts.FinalPath = FinalPathOf(file, path);
    return facts;
  }
  TFileFacts facts = FactsOfAttributes(information.dwFileAttributes);
  facts.FinalPath = FinalPathOf(file, path);
  facts.Links = information.nNumberOfLinks;
  facts.Size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  return facts;
}

TNameSeen LookAt(const std::string& path) {
  const std::wstring wide = Wide(path);
  if (wide.empty()) return {TNameSeen::Unknown, {}};
  const DWORD attributes = FileCalls.GetFileAttributes(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return {error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? TNameSeen::Missing : TNameSeen::Unknown,
            {}};
  }
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return {TNameSeen::Plain, {}};
  const THandle link(
      FileCalls.CreateFile(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!link) return {TNameSeen::Unknown, {}};
  std::string data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE, '\0');
  DWORD size = 0;
  if (!FileCalls.DeviceIoControl(link.Get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                                 static_cast<DWORD>(data.size()), &size, nullptr))
    return {TNameSeen::Unknown, {}};
  data.resize(size);
  return {TNameSeen::ReparsePoint, std::move(data)};
}

// Whether two paths name the same place, letter case aside as the file system sets it aside.
bool SamePath(const std::string& a, const std::string& b) {
  return CompareStringOrdinal(Widen(a).c_str(), -1, Widen(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The path completed as Windows completes it, spelt as final paths are.
std::string FullPathOf(const std::string& path) {
  const std::wstring wide = Wide(path);
  const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  if (written == 0 || written >= length) return path;
  full.resize(written);
  return PlainWindowsPath(Narrow(full));
}

class TWin32File final : public TOpenFile {
public:
  explicit TWin32File(HANDLE file) : File_(file) {}

  TFileError ReadAll(std::string& bytes) override {
    bytes.clear();
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(File_.Get(), start, nullptr, FILE_BEGIN)) return LastError();
    char buffer[65536];
    for (;;) {
      DWORD read = 0;
      if (!::ReadFile(File_.Get(), buffer, sizeof buffer, &read, nullptr)) return LastError();
      if (read == 0) return TFileError::None;
      bytes.append(buffer, read);
    }
  }

  TFileError Write(std::uint64_t offset, std::string_view bytes) override {
    if (!Seek(offset)) return LastError();
    while (!bytes.empty()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), MaxChunk));
      DWORD written = 0;
      if (!FileCalls.WriteFile(File_.Get(), bytes.data(), chunk, &written, nullptr)) return LastError();
      if (written == 0) return TFileError::Io;
      bytes.remove_prefix(written);
    }
    return TFileError::None;
  }

  TFileError Truncate(std::uint64_t size) override {
    return Seek(size) ? Result(FileCalls.SetEndOfFile(File_.Get())) : LastError();
  }
  TFileError Flush() override { return Result(FileCalls.FlushFileBuffers(File_.Get())); }
  TFileError Close() override { return File_.Close() ? TFileError::None : LastError(); }

private:
  bool Seek(std::uint64_t offset) {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(File_.Get(), at, nullptr, FILE_BEGIN) != FALSE;
  }

  THandle File_;
};

TOpened Opened(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) return {nullptr, LastError()};
  return {std::make_unique<TWin32File>(handle), TFileError::None};
}

class TWin32FileSystem final : public TFileSystem {
public:
  bool IsFullPath(const std::string& path) const override { return IsFullWindowsPath(path); }

  TFileFacts Inspect(const std::string& path) override {
    const std::wstring wide = Wide(path);
    if (wide.empty()) return {TFileFacts::Unknown, {}};
    // Attributes only, which no other program's sharing refuses; folders open too.
    const THandle file(FileCalls.CreateFile(wide.c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file) return FactsOf(file.Get(), path);
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      // Where a link names nothing, the place it names, followed as Windows follows it.
      TFileFacts missing{TFileFacts::Missing, {}};
      missing.FinalPath = Resolved(path);
      return missing;
    }
    const DWORD attributes = FileCalls.GetFileAttributes(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {TFileFacts::Unknown, {}};
    // Held by a program that shares nothing, or a reparse point that Windows opens nothing through
    // (a WSL symbolic link: ERROR_CANT_ACCESS_FILE): where its path leads, as far as that can be told.
    TFileFacts facts = FactsOfAttributes(attributes);
    facts.FinalPath = Resolved(path);
    return facts;
  }

  TFileError ReadFile(const std::string& path, std::string& bytes) override {
    const std::wstring wide = Wide(path);
    if (wide.empty()) return TFileError::NotFound;
    const THandle file(FileCalls.CreateFile(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
      const TFileError error = LastError();
      // Opening a folder as a file fails too; a folder is no file.
      const DWORD attributes = FileCalls.GetFileAttributes(wide.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return TFileError::NotFound;
      return error;
    }
    // A device name such as CON would have us wait for input.
    if (GetFileType(file.Get()) != FILE_TYPE_DISK) return TFileError::AccessDenied;
    // Read straight into the text, which grows should the file grow meanwhile.
    LARGE_INTEGER fileSize{};
    if (!GetFileSizeEx(file.Get(), &fileSize)) return LastError();
    bytes.assign(static_cast<std::size_t>(fileSize.QuadPart) + 1, '\0');
    std::size_t size = 0;
    for (;;) {
      if (size == bytes.size()) bytes.resize(bytes.size() * 2);
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - size, MaxChunk));
      DWORD read = 0;
      if (!::ReadFile(file.Get(), bytes.data() + size, chunk, &read, nullptr)) return LastError();
      if (read == 0) break;
      size += read;
    }
    bytes.resize(size);
    return TFileError::None;
  }

  TFileError CreateEmpty(const std::string& path, TFileFacts& made) override {
    const std::wstring wide = Wide(path);
    if (wide.empty()) return TFileError::AccessDenied;
    // Through a link to nothing this makes the file the link names, where an exclusive creation
    // would be refused; a file that turned up meanwhile is left as it is.
    const THandle file(FileCalls.CreateFile(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return LastError();
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    made = FactsOf(file.Get(), path);
    if (made.Kind != TFileFacts::File) return TFileError::Io;
    // Wine says a file existed where it made one through a link to nothing; a file reached through
    // no link that was there already, or holds anything, is not made here.
    if (existed && (made.Size != 0 || SamePath(made.FinalPath, FullPathOf(path)))) return TFileError::Exists;
    return TFileError::None;
  }

  TOpened CreateNew(const std::string& path, std::uint32_t attributes) override {
    const std::wstring wide = Wide(path);
    if (wide.empty()) return {nullptr, TFileError::AccessDenied};
    // The replacement carries the old file's attributes, so that the file keeps them whichever
    // way it is replaced.
    const DWORD kept = attributes & KeptAttributes ? attributes & KeptAttributes : FILE_ATTRIBUTE_NORMAL;
    return Opened(FileCalls.CreateFile(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, kept, nullptr));
  }

  TOpened OpenForUpdate(const std::string& path) override {
    const std::wstring wide = Wide(path);
    if (wide.empty()) return {nullptr, TFileError::NotFound};
    return Opened(FileCalls.CreateFile(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  }

  TReplaced Replace(const std::string& file, const std::string& replacement, const std::string& backup) override {
    const std::wstring target = Wide(file);
    // ReplaceFileW opens the file for deleting, which a program holding it without sharing that
    // refuses; asked anyway, Wine's ReplaceFileW leaves a stray temporary file behind.
    const THandle probe(FileCalls.CreateFile(target.c_str(), GENERIC_READ | DELETE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, 0, nullptr));
    if (!probe) return {TReplaceResult::Refused, LastError()};
    // With a backup name every half-done state is known: the old file stays under its name
    // (1175, 1176) or under the backup name (1177), never under a name Windows made up.
    if (FileCalls.ReplaceFile(target.c_str(), Wide(replacement).c_str(), Wide(backup).c_str(),
                              REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr))
      return {TReplaceResult::Replaced};
    const DWORD error = GetLastError();
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) return {TReplaceResult::MovedAside, TFileError::Io};
    return {TReplaceResult::Refused, ErrorOf(error)};
  }

  TFileError Move(const std::string& from, const std::string& to, TMoveMode mode) override {
    // Windows returns only once the move is on the disk, which it guarantees for a move made as a
    // copy and delete; a rename within a volume is as durable as the file system's log makes it.
    const DWORD replace = mode == TMoveMode::ReplaceExisting ? MOVEFILE_REPLACE_EXISTING : 0;
    return Result(FileCalls.MoveFileEx(Wide(from).c_str(), Wide(to).c_str(), replace | MOVEFILE_WRITE_THROUGH));
  }

  TFileError Remove(const std::string& path) override { return Result(FileCalls.DeleteFile(Wide(path).c_str())); }

  void Pause(unsigned milliseconds) override { Sleep(milliseconds); }
};

}  // namespace

TFileSystem& SystemFileSystem() {
  static TWin32FileSystem files;
  return files;
}
