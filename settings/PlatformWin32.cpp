// File access and upper-casing for Windows: wide-character paths, the system's ANSI code page.

#include "settings/FileErrors.h"
#include "settings/Platform.h"

#include <windows.h>

#include <algorithm>

namespace {

class THandle {
public:
  explicit THandle(HANDLE handle) : Handle_(handle) {}
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  ~THandle() {
    if (Valid()) CloseHandle(Handle_);
  }
  HANDLE Get() const { return Handle_; }
  bool Valid() const { return Handle_ != INVALID_HANDLE_VALUE; }
  // Closes now, so that a failing close counts as a failed write.
  bool Close() {
    const HANDLE handle = Handle_;
    Handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) != FALSE;
  }

private:
  HANDLE Handle_;
};

// Empty when the text is no valid UTF-8 or holds a NUL, as no file has such a name.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty() || utf8.size() > 0x7FFFFFFF || utf8.find('\0') != std::string::npos) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length);
  return wide;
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

// The old way: create the file anew over the old one and write it.
bool RewriteInPlace(const std::wstring& path, std::string_view bytes) {
  THandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.Valid() && WriteFlushed(file, bytes);
}

// Creates the temporary file afresh; a leftover of an earlier crash is removed first.
HANDLE CreateTemporary(const std::wstring& tempPath) {
  auto create = [&] {
    return CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE handle = create();
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS && DeleteFileW(tempPath.c_str()))
    handle = create();
  return handle;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path) {
  const std::wstring widePath = Wide(path);
  if (widePath.empty()) return std::nullopt;
  THandle file(CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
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

  const std::wstring tempPath = Wide(TemporaryFileFor(path));
  THandle temp(CreateTemporary(tempPath));
  if (!temp.Valid()) {
    // The folder takes no new file; the file itself may still be writable.
    if (!RewriteInPlace(widePath, bytes)) throw EFCreateError(path);
    return;
  }
  if (!WriteFlushed(temp, bytes)) {
    DeleteFileW(tempPath.c_str());
    throw EFCreateError(path);
  }
  if (!MoveFileExW(tempPath.c_str(), widePath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // Refused, for instance while another program holds the file open without sharing delete.
    DeleteFileW(tempPath.c_str());
    if (!RewriteInPlace(widePath, bytes)) throw EFCreateError(path);
  }
}

void AnsiUpperCase(std::string& text) {
  // Chunks of at most 1 GB; only a name of that size could be cut inside a character.
  for (std::size_t done = 0; done < text.size(); done += MaxChunk) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, MaxChunk));
    CharUpperBuffA(text.data() + done, chunk);
  }
}
