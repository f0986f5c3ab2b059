/*
 * Lets tests work on real files: it reads and writes them whole, makes and checks links, and keeps
 * temporary folders that are removed along with their object. Many helpers exist twice under the
 * same name, once through the Windows API and once through the standard library and POSIX. Under
 * Wine the Windows half can also start programs of the host system, for links that Wine cannot
 * make or delete itself. On real Windows those steps come to nothing, because a path has no host
 * name there.
 */
#include "tests/shared/Files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include "base/Owners.h"
#include "base/Utf.h"

#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace support {

std::string Utf8(const fs::path& path) {
  // Goes through char8_t because a path's plain string() depends on the code page on Windows.
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path PathFromUtf8(std::string_view utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

#ifdef _WIN32

std::optional<std::string> ReadBytes(const fs::path& file) {
  // Shares everything, deletion too, so that reading gets in nobody's way; it still fails where
  // another holder does not share reading. A missing file gives nullopt, an empty one an empty
  // string.
  const THandle handle(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(handle.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  return bytes;
}

void WriteBytes(const fs::path& file, std::string_view bytes) {
  const THandle handle(
      CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (!handle || !WriteFile(handle.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size())
    throw std::runtime_error("cannot write " + Utf8(file));
}

// Makes the file if it is missing. With share 0, other opens for reading or writing fail with a
// sharing violation as long as the returned handle is open.
THandle HoldFile(const fs::path& file, DWORD access, DWORD share) {
  return THandle(CreateFileW(file.c_str(), access, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

#else

std::optional<std::string> ReadBytes(const fs::path& file) {
  std::error_code error;
  // On Linux a stream can open a folder, so the kind is checked first.
  if (!fs::is_regular_file(file, error)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the check, because a failure to write out buffered bytes may show only here.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + Utf8(file));
}

#endif

namespace {

// Wine cannot delete a host link that points to nothing; its host system can.
void RemoveOnHost(const fs::path& folder);

}  // namespace

fs::path TempFolder::Root() {
#ifdef _WIN32
  // The long form, which is how processes started from below it name their images.
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  wchar_t longer[MAX_PATH + 1];
  // Gives 0 on failure and the size needed when the buffer is too small; in both cases the path is
  // used as GetTempPathW gave it.
  const DWORD longLength = GetLongPathNameW(temp, longer, MAX_PATH + 1);
  const std::wstring base =
      longLength > 0 && longLength <= MAX_PATH ? std::wstring(longer, longLength) : std::wstring(temp, length);
  return fs::path(base) / L"temohand-tests";
#else
  return fs::temp_directory_path() / "temohand-tests";
#endif
}

// Names look like "1234-7 label": the process number, then a counter shared by all folders of the
// process.
TempFolder::TempFolder(std::u8string_view label) {
  static std::atomic<unsigned> counter{0};
#ifdef _WIN32
  const auto process = static_cast<unsigned long>(GetCurrentProcessId());
#else
  const auto process = static_cast<unsigned long>(getpid());
#endif
  fs::create_directories(Root());
  for (;;) {
    std::u8string name;
    for (const char c : std::to_string(process) + "-" + std::to_string(++counter)) name += static_cast<char8_t>(c);
    if (!label.empty()) name.append(u8" ").append(label);
    path_ = Root() / name;
    std::error_code error;
    // False where the name is already there, say from an earlier process with the same number;
    // then the next count is tried.
    if (fs::create_directory(path_, error)) break;
  }
}

namespace {

// Files first, links among them while what they name is still there, then the folders; whatever
// cannot go stays. (The library's remove_all can loop for ever on a link Wine cannot delete.)
void RemoveTree(const fs::path& folder) {
  std::error_code error;
  std::vector<fs::path> folders;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    // A link to a folder is removed as a link; walking into it would delete files outside the
    // tree.
    if (entry->is_directory(error) && !entry->is_symlink(error)) {
      folders.push_back(entry->path());
    } else {
      fs::remove(entry->path(), error);
    }
    // The loop's condition tests this error, and one entry that cannot go must not end the walk.
    error.clear();
  }
  for (const fs::path& inner : folders) RemoveTree(inner);
  // This takes only an empty folder, so one that still holds something stays.
  fs::remove(folder, error);
}

}  // namespace

TempFolder::~TempFolder() {
  // A process that just ended may hold its image for a moment longer.
  for (int attempt = 0; attempt < 500; ++attempt) {
    RemoveTree(path_);
    std::error_code error;
    if (!fs::exists(path_, error)) return;
    if (attempt == 0) RemoveOnHost(path_);
    // Up to 500 rounds of 10 ms, at least 5 seconds in all; after that the folder is left behind
    // without an error.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::vector<std::string> TempFolder::Names(const fs::path& folder) const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_ / folder)) names.push_back(Utf8(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

#ifdef _WIN32

namespace {

fs::path FinalPathOf(const fs::path& path) {
  // Access 0 asks only for facts about the file, and FILE_FLAG_BACKUP_SEMANTICS is needed to open
  // a folder. Links are followed, so the result names where they lead.
  const THandle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return {};
  wchar_t final[1024];
  const DWORD length = GetFinalPathNameByHandleW(file.Get(), final, 1024, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  // A length of 1024 or more means that the path did not fit, and gives an empty path.
  std::wstring_view text(final, length < 1024 ? length : 0);
  if (text.starts_with(L"\\\\?\\")) text.remove_prefix(4);
  return fs::path(text);
}

// Wine's name for the path in its host system, quoted; empty outside Wine.
std::wstring HostName(const fs::path& path) {
  using UnixName = char*(CDECL*)(const wchar_t*);
  const auto unixName = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  char* name = unixName ? unixName(path.c_str()) : nullptr;
  if (!name) return {};
  const std::wstring text = L"\"" + Widen(name) + L"\"";
  // Wine allocates the name on the process heap and leaves it to the caller, so it is freed once
  // copied.
  HeapFree(GetProcessHeap(), 0, name);
  return text;
}

// Starts a program of Wine's host system, which Wine starts like its own, and waits until done()
// says it has done its work: a host program's handle tells nothing of its end.
template <class TDone>
bool RunOnHost(std::wstring command, TDone done) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // CreateProcessW may write into the command line, so it gets this function's own copy.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
    return false;
  const THandle process(started.hProcess);
  const THandle thread(started.hThread);
  for (int attempt = 0; attempt < 3000; ++attempt) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace

bool MakeSymbolicLink(const fs::path& link, const fs::path& target) {
  // A relative target counts from the link's folder, not from the current one: for C:\t\link and
  // "a" it is C:\t\a.
  const fs::path absolute = target.is_absolute() ? target : link.parent_path() / target;
  constexpr DWORD AllowUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  if (CreateSymbolicLinkW(link.c_str(), target.c_str(), AllowUnprivileged) &&
      FinalPathOf(link) == FinalPathOf(absolute))
    return true;
  // Clears away what the first attempt may have left, since ln fails where the name is taken.
  DeleteFileW(link.c_str());
  const std::wstring from = HostName(absolute);
  const std::wstring to = HostName(link);
  return !from.empty() && !to.empty() &&
         RunOnHost(L"/bin/ln -s " + from + L" " + to, [&] { return FinalPathOf(link) == FinalPathOf(absolute); });
}

std::string WhyNoSymbolicLinks() {
  // Worked out once per process; the trial folder goes away when the lambda returns.
  static const std::string why = []() -> std::string {
    const TempFolder folder;
    WriteBytes(folder / L"target", "x");
    const fs::path link = folder / L"link";
    constexpr DWORD AllowUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE, Windows 10 1703 on
    if (CreateSymbolicLinkW(link.c_str(), L"target", AllowUnprivileged)) return {};
    // Older Windows know no such flag.
    if (GetLastError() == ERROR_INVALID_PARAMETER && CreateSymbolicLinkW(link.c_str(), L"target", 0)) return {};
    // Only the missing privilege counts as a reason. The error read here is that of whichever
    // attempt came last.
    if (GetLastError() != ERROR_PRIVILEGE_NOT_HELD) return {};
    return "this account may not make symbolic links (Windows lets administrators make them, or everyone in "
           "Developer Mode)";
  }();
  return why;
}

bool LinksTo(const fs::path& link, const fs::path& target) {
  // Where the target is missing, Windows shows the link itself, a reparse point; Wine shows a host
  // link as the file it names, and a link to nothing as nothing.
  if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES) {
    const DWORD attributes = GetFileAttributesW(link.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  }
  return FinalPathOf(link) == FinalPathOf(target);
}

namespace {

void RemoveOnHost(const fs::path& folder) {
  if (const std::wstring name = HostName(folder); !name.empty())
    RunOnHost(L"/bin/rm -rf " + name, [&] { return GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES; });
}

}  // namespace

bool MakeHardLink(const fs::path& existing, const fs::path& name) {
  // Windows takes the new name first, while POSIX link() takes the existing one first.
  return CreateHardLinkW(name.c_str(), existing.c_str(), nullptr) != FALSE;
}

#else

namespace {

void RemoveOnHost(const fs::path&) {}

}  // namespace

bool MakeSymbolicLink(const fs::path& link, const fs::path& target) {
  std::error_code error;
  fs::create_symlink(target, link, error);
  return !error;
}

std::string WhyNoSymbolicLinks() { return {}; }

bool MakeHardLink(const fs::path& existing, const fs::path& name) {
  return ::link(existing.c_str(), name.c_str()) == 0;
}

bool LinksTo(const fs::path& link, const fs::path& target) {
  std::error_code error;
  // Compares the text stored in the link without resolving it, so a missing target is no obstacle,
  // and a link holding "a" does not match "/t/a".
  return fs::is_symlink(link, error) && fs::read_symlink(link, error) == target;
}

#endif

}  // namespace support
