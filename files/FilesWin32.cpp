// The file system for Windows: wide-character paths.

#include "files/FileSystem.h"

#include "base/Owners.h"
#include "base/Utf.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Empty when the text is no valid UTF-8 or holds a NUL, as no file has such a name.
std::wstring Wide(const std::string& utf8) {
  if (utf8.find('\0') != std::string::npos) return {};
  return Widen(utf8);
}

struct TErrorMeaning {
  DWORD Code;
  TFileError Error;
};

constexpr TErrorMeaning ErrorMeanings[] = {
    {ERROR_FILE_NOT_FOUND, TFileError::NotFound},         {ERROR_PATH_NOT_FOUND, TFileError::NotFound},
    {ERROR_INVALID_NAME, TFileError::NotFound},           {ERROR_FILE_EXISTS, TFileError::Exists},
    {ERROR_ALREADY_EXISTS, TFileError::Exists},           {ERROR_SHARING_VIOLATION, TFileError::SharingViolation},
    {ERROR_LOCK_VIOLATION, TFileError::SharingViolation}, {ERROR_ACCESS_DENIED, TFileError::AccessDenied},
    {ERROR_WRITE_PROTECT, TFileError::AccessDenied},      {ERROR_DISK_FULL, TFileError::DiskFull},
    {ERROR_HANDLE_DISK_FULL, TFileError::DiskFull},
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

std::wstring FinalPathOf(HANDLE file, const std::wstring& fallback) {
  std::wstring final(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return fallback;
    if (length < final.size()) {
      final.resize(length);
      return final;
    }
    final.resize(length);
  }
}

// What an open handle names.
TFileFacts FactsOf(HANDLE file, const std::wstring& path) {
  TFileFacts facts;
  facts.FinalPath = Narrow(FinalPathOf(file, path));
  BY_HANDLE_FILE_INFORMATION information{};
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  if (GetFileInformationByHandle(file, &information)) {
    attributes = information.dwFileAttributes;
    facts.Links = information.nNumberOfLinks;
  } else {
    attributes = GetFileAttributesW(path.c_str());
  }
  if (attributes == INVALID_FILE_ATTRIBUTES) return {TFileFacts::Unknown, Narrow(path)};
  facts.Kind = attributes & FILE_ATTRIBUTE_DIRECTORY ? TFileFacts::Folder : TFileFacts::File;
  facts.ReadOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  facts.Attributes = attributes;
  return facts;
}

// The reparse data of a symbolic link, as FSCTL_GET_REPARSE_POINT gives it (ntifs.h).
struct TSymbolicLinkData {
  ULONG ReparseTag;
  USHORT ReparseDataLength;
  USHORT Reserved;
  USHORT SubstituteNameOffset;
  USHORT SubstituteNameLength;
  USHORT PrintNameOffset;
  USHORT PrintNameLength;
  ULONG Flags;
  WCHAR PathBuffer[1];
};
constexpr ULONG SymbolicLinkRelative = 1;

// Where a symbolic link to nothing points: the file a save through it would make.
std::wstring LinkTarget(const std::wstring& path) {
  const THandle link(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!link) return path;
  alignas(ULONG) BYTE buffer[MAXIMUM_REPARSE_DATA_BUFFER_SIZE];
  DWORD size = 0;
  if (!DeviceIoControl(link.Get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer, sizeof buffer, &size, nullptr) ||
      size < offsetof(TSymbolicLinkData, PathBuffer))
    return path;
  TSymbolicLinkData data{};
  std::memcpy(&data, buffer, offsetof(TSymbolicLinkData, PathBuffer));
  const std::size_t names = offsetof(TSymbolicLinkData, PathBuffer);
  if (data.ReparseTag != IO_REPARSE_TAG_SYMLINK || names + data.PrintNameOffset + data.PrintNameLength > size)
    return path;
  std::wstring target(data.PrintNameLength / sizeof(WCHAR), L'\0');
  std::memcpy(target.data(), buffer + names + data.PrintNameOffset, data.PrintNameLength);
  if (target.empty()) return path;
  if (!(data.Flags & SymbolicLinkRelative)) return target;
  const std::size_t slash = path.find_last_of(L"\\/");
  return (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) + target;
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

  TFileError Reserve(std::uint64_t size) override {
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    if (SetFileInformationByHandle(File_.Get(), FileAllocationInfo, &allocation, sizeof allocation))
      return TFileError::None;
    // Where the file system takes no allocation size (Wine does not), a longer end of file is
    // what makes the room.
    const DWORD error = GetLastError();
    if (error != ERROR_CALL_NOT_IMPLEMENTED && error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED &&
        error != ERROR_INVALID_FUNCTION)
      return ErrorOf(error);
    LARGE_INTEGER current{};
    if (!GetFileSizeEx(File_.Get(), &current)) return LastError();
    return static_cast<std::uint64_t>(current.QuadPart) >= size ? TFileError::None : Truncate(size);
  }

  TFileError Write(std::uint64_t offset, std::string_view bytes) override {
    if (!Seek(offset)) return LastError();
    while (!bytes.empty()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), MaxChunk));
      DWORD written = 0;
      if (!WriteFile(File_.Get(), bytes.data(), chunk, &written, nullptr)) return LastError();
      if (written == 0) return TFileError::Io;
      bytes.remove_prefix(written);
    }
    return TFileError::None;
  }

  TFileError Truncate(std::uint64_t size) override {
    return Seek(size) ? Result(SetEndOfFile(File_.Get())) : LastError();
  }
  TFileError Flush() override { return Result(FlushFileBuffers(File_.Get())); }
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
  TFileFacts Inspect(const std::string& path) override {
    const std::wstring wide = Wide(path);
    if (wide.empty()) return {TFileFacts::Missing, path};
    // Attributes only, which no other program's sharing refuses; folders open too.
    const THandle file(CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file) return FactsOf(file.Get(), wide);
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      return {TFileFacts::Missing, Narrow(LinkTarget(wide))};
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {TFileFacts::Unknown, path};
    TFileFacts facts{attributes & FILE_ATTRIBUTE_DIRECTORY ? TFileFacts::Folder : TFileFacts::File, path};
    facts.ReadOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    facts.Attributes = attributes;
    return facts;
  }

  TFileError ReadFile(const std::string& path, std::string& bytes) override {
    const std::wstring wide = Wide(path);
    if (wide.empty()) return TFileError::NotFound;
    const THandle file(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
      const TFileError error = LastError();
      // Opening a folder as a file fails too; a folder is no file.
      const DWORD attributes = GetFileAttributesW(wide.c_str());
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
    const THandle file(CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return LastError();
    // Through a link to nothing, Wine says the file existed; an empty one is as good as made here.
    LARGE_INTEGER size{};
    if (GetLastError() == ERROR_ALREADY_EXISTS && (!GetFileSizeEx(file.Get(), &size) || size.QuadPart != 0))
      return TFileError::Exists;
    made = FactsOf(file.Get(), wide);
    return made.Kind == TFileFacts::File ? TFileError::None : TFileError::Io;
  }

  TOpened CreateNew(const std::string& path, std::uint32_t attributes) override {
    const std::wstring wide = Wide(path);
    if (wide.empty()) return {nullptr, TFileError::AccessDenied};
    // The replacement carries the old file's attributes, so that the file keeps them whichever
    // way it is replaced.
    const DWORD kept = attributes & KeptAttributes ? attributes & KeptAttributes : FILE_ATTRIBUTE_NORMAL;
    return Opened(CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, kept, nullptr));
  }

  TOpened OpenForUpdate(const std::string& path) override {
    const std::wstring wide = Wide(path);
    if (wide.empty()) return {nullptr, TFileError::NotFound};
    return Opened(CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  }

  TReplaceResult Replace(const std::string& file, const std::string& replacement, const std::string& backup) override {
    const std::wstring target = Wide(file);
    // ReplaceFileW opens the file for deleting, which a program holding it without sharing that
    // refuses; asked anyway, Wine's ReplaceFileW leaves a stray temporary file behind.
    const THandle probe(CreateFileW(target.c_str(), GENERIC_READ | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                    nullptr));
    if (!probe) return TReplaceResult::Refused;
    // With a backup name every half-done state is known: the old file stays under its name
    // (1175, 1176) or under the backup name (1177), never under a name Windows made up.
    if (ReplaceFileW(target.c_str(), Wide(replacement).c_str(), Wide(backup).c_str(),
                     REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr))
      return TReplaceResult::Replaced;
    return GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 ? TReplaceResult::MovedAside : TReplaceResult::Refused;
  }

  TFileError Move(const std::string& from, const std::string& to) override {
    return Result(
        MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  }

  TFileError Remove(const std::string& path) override { return Result(DeleteFileW(Wide(path).c_str())); }
};

}  // namespace

TFileSystem& SystemFileSystem() {
  static TWin32FileSystem files;
  return files;
}
