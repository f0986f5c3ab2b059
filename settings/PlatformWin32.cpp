// File access and upper-casing for Windows: wide-character paths, the system's ANSI code page.

#include "settings/FileErrors.h"
#include "settings/Platform.h"

#include "base/Owners.h"
#include "base/Utf.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

namespace {

// Empty when the text is no valid UTF-8 or holds a NUL, as no file has such a name.
std::wstring Wide(const std::string& utf8) {
  if (utf8.find('\0') != std::string::npos) return {};
  return Widen(utf8);
}

constexpr DWORD MaxChunk = 1u << 30;

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), MaxChunk));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

bool WriteFlushed(THandle& file, std::string_view bytes) {
  return WriteAll(file.Get(), bytes) && FlushFileBuffers(file.Get()) && file.Close();
}

// Writes the file over in place, through a link if it is one, or makes it. Opening it without
// truncating keeps its attributes, which a fresh creation over a hidden file would refuse, and
// every name it has.
bool WriteInPlace(const std::wstring& path, std::string_view bytes) {
  THandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.Valid() && WriteAll(file.Get(), bytes) && SetEndOfFile(file.Get()) && FlushFileBuffers(file.Get()) &&
         file.Close();
}

// Creates the temporary file afresh with these attributes; a leftover of an earlier crash is
// removed first.
HANDLE CreateTemporary(const std::wstring& tempPath, DWORD attributes) {
  auto create = [&] {
    return CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
  };
  HANDLE handle = create();
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS && DeleteFileW(tempPath.c_str()))
    handle = create();
  return handle;
}

// What a path names in the end, through any links.
struct TFinalFile {
  bool Missing = false;  // nothing there, or a link to nothing
  std::wstring Path;     // the file's own path; the path itself where it cannot be told
  DWORD Attributes = INVALID_FILE_ATTRIBUTES;
  DWORD Links = 1;  // the file's names (hard links)
};

TFinalFile FindFinalFile(const std::wstring& path) {
  TFinalFile found{false, path};
  // Attributes only, which no other program's sharing refuses; folders open too.
  THandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.Valid()) {
    const DWORD error = GetLastError();
    found.Missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    if (!found.Missing) found.Attributes = GetFileAttributesW(path.c_str());
    return found;
  }
  std::wstring final(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(file.Get(), final.data(), static_cast<DWORD>(final.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) break;
    if (length < final.size()) {
      final.resize(length);
      found.Path = std::move(final);
      break;
    }
    final.resize(length);
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(file.Get(), &information)) {
    found.Attributes = information.dwFileAttributes;
    found.Links = information.nNumberOfLinks;
  } else {
    found.Attributes = GetFileAttributesW(found.Path.c_str());
  }
  return found;
}

// ReplaceFileW opens the file for deleting, which a program holding it without sharing that
// refuses; asked anyway, Wine's ReplaceFileW leaves a stray temporary file behind.
bool Replaceable(const std::wstring& path) {
  THandle file(CreateFileW(path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr));
  return file.Valid();
}

// The attributes a replacement takes over; the others belong to the file system.
constexpr DWORD KeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Between UTF-16 and the system code page; the calls count in int.
constexpr std::size_t MaxConverted = 0x3FFFFFFF;

std::u16string FromAnsi(std::string_view text) {
  if (text.size() > MaxConverted) throw std::length_error("text too long to convert");
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  std::u16string wide(static_cast<std::size_t>(std::max(length, 0)), u'\0');
  if (length > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), size, reinterpret_cast<wchar_t*>(wide.data()), length);
  return wide;
}

// Nothing when the code page has no exact match for a character.
std::optional<std::string> ToAnsi(std::u16string_view wide) {
  if (wide.size() > MaxConverted) throw std::length_error("text too long to convert");
  const int size = static_cast<int>(wide.size());
  const auto* units = reinterpret_cast<const wchar_t*>(wide.data());
  BOOL usedDefault = FALSE;
  const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, units, size, nullptr, 0, nullptr, &usedDefault);
  std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
  if (length > 0)
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, units, size, text.data(), length, nullptr, &usedDefault);
  if (usedDefault) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path) {
  const std::wstring widePath = Wide(path);
  if (widePath.empty()) return std::nullopt;
  THandle file(CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.Valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME)
      return std::nullopt;
    // Opening a folder as a file fails too; a folder is no file.
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
    throw EFOpenError(path);
  }
  // A device name such as CON would have us wait for input.
  if (GetFileType(file.Get()) != FILE_TYPE_DISK) throw EFOpenError(path);

  // Read straight into the text, which grows should the file grow meanwhile.
  LARGE_INTEGER fileSize{};
  if (!GetFileSizeEx(file.Get(), &fileSize)) throw EFOpenError(path);
  std::string bytes(static_cast<std::size_t>(fileSize.QuadPart) + 1, '\0');
  std::size_t size = 0;
  for (;;) {
    if (size == bytes.size()) bytes.resize(bytes.size() * 2);
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - size, MaxChunk));
    DWORD read = 0;
    if (!ReadFile(file.Get(), bytes.data() + size, chunk, &read, nullptr)) throw EFOpenError(path);
    if (read == 0) break;
    size += read;
  }
  bytes.resize(size);
  return bytes;
}

void ReplaceWholeFile(const std::string& path, std::string_view bytes) {
  const std::wstring widePath = Wide(path);
  if (widePath.empty()) throw EFCreateError(path);

  const TFinalFile file = FindFinalFile(widePath);
  if (file.Missing) {
    // No old file to lose. Created through the path, a link to nothing makes the file it names
    // and stays a link, where a replacement would put a file in its place.
    if (!WriteInPlace(widePath, bytes)) throw EFCreateError(path);
    return;
  }
  // Through a link, the file it names is replaced in its own folder; the link stays.
  const std::wstring& target = file.Path;
  const DWORD attributes = file.Attributes;
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  // A read-only file stays as it is, although Wine would let it be replaced.
  if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) throw EFCreateError(path);
  // A replacement would be a new file under this name only; every other name would keep the old.
  if (exists && file.Links > 1) {
    if (!WriteInPlace(target, bytes)) throw EFCreateError(path);
    return;
  }

  const std::wstring tempPath = target + L".tmp";
  // The temporary file carries the old file's attributes, so that the file keeps them whichever
  // way it is replaced.
  THandle temp(CreateTemporary(
      tempPath, exists && (attributes & KeptAttributes) ? attributes & KeptAttributes : FILE_ATTRIBUTE_NORMAL));
  if (!temp.Valid()) {
    // The folder takes no new file; the file itself may still be writable.
    if (!WriteInPlace(widePath, bytes)) throw EFCreateError(path);
    return;
  }
  if (!WriteFlushed(temp, bytes)) {
    DeleteFileW(tempPath.c_str());
    throw EFCreateError(path);
  }
  // ReplaceFileW keeps the file's security descriptor and alternate data streams as well.
  if (exists && Replaceable(target) &&
      ReplaceFileW(target.c_str(), tempPath.c_str(), nullptr,
                   REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr))
    return;
  if (!MoveFileExW(tempPath.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // Refused, for instance while another program holds the file open without sharing delete.
    DeleteFileW(tempPath.c_str());
    if (!WriteInPlace(widePath, bytes)) throw EFCreateError(path);
  }
}

void AnsiUpperCase(std::string& text) {
  // Chunks of at most 1 GB; only a name of that size could be cut inside a character.
  for (std::size_t done = 0; done < text.size(); done += MaxChunk) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, MaxChunk));
    CharUpperBuffA(text.data() + done, chunk);
  }
}

char32_t UnicodeUpperCase(char32_t c) {
  wchar_t units[2];
  DWORD count = 1;
  if (c < 0x10000) {
    units[0] = static_cast<wchar_t>(c);
  } else {
    units[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
    units[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    count = 2;
  }
  CharUpperBuffW(units, count);
  if (count == 1) return units[0];
  const bool pair = units[0] >= 0xD800 && units[0] < 0xDC00 && units[1] >= 0xDC00 && units[1] < 0xE000;
  return pair ? 0x10000 + ((static_cast<char32_t>(units[0]) - 0xD800) << 10) + (units[1] - 0xDC00) : c;
}

std::string AnsiToUtf8(std::string_view text) { return Utf8FromUtf16(FromAnsi(text)); }

std::optional<std::string> Utf8ToAnsi(std::string_view utf8) {
  const std::u16string wide = Utf16FromUtf8(utf8);
  if (wide.empty() != utf8.empty()) return std::nullopt;
  return ToAnsi(wide);
}
