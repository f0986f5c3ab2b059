#pragma once
// Files and folders for the tests of both builds: a folder of its own for each test, whole files
// read and written by path, and the links users make.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include "base/Owners.h"

#include <windows.h>
#endif

namespace support {

// The product takes UTF-8 paths.
std::string Utf8(const std::filesystem::path& path);
std::filesystem::path PathFromUtf8(std::string_view utf8);

// The file's bytes, also while another program writes it; nothing when it cannot be read.
std::optional<std::string> ReadBytes(const std::filesystem::path& file);
// Throws when the file cannot be written.
void WriteBytes(const std::filesystem::path& file, std::string_view bytes);
// The same by UTF-8 paths, as the program takes them.
inline std::optional<std::string> ReadBytes(const std::string& utf8Path) { return ReadBytes(PathFromUtf8(utf8Path)); }
inline void WriteBytes(const std::string& utf8Path, std::string_view bytes) {
  WriteBytes(PathFromUtf8(utf8Path), bytes);
}

// A fresh folder under the temporary folder, removed with everything in it.
class TempFolder {
public:
  // A label goes into the folder's name; a Japanese one makes every path below it real UTF-8.
  explicit TempFolder(std::u8string_view label = {});
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }
  // The UTF-8 path of a file in the folder, as the program takes it; the name may hold "/" for a
  // folder below.
  std::string File(std::string_view utf8Name) const { return Utf8((path_ / PathFromUtf8(utf8Name)).make_preferred()); }

  // The names in a folder below this one, sorted, to see that nothing was left behind.
  std::vector<std::string> Names(const std::filesystem::path& folder = {}) const;

  // Where every test folder lives; processes started from below it count as leftovers.
  static std::filesystem::path Root();

private:
  std::filesystem::path path_;
};

// A symbolic link at link to target (relative to the link's folder, or absolute). Where Windows'
// own call makes none (Wine's does not), Wine's host system makes it, which Wine follows as Windows
// follows its links. False when neither can.
bool MakeSymbolicLink(const std::filesystem::path& link, const std::filesystem::path& target);
// Why this machine cannot make symbolic links for the tests (Windows gives the right to make them
// to administrators, or to everyone in Developer Mode); empty when it can. Probed once.
std::string WhyNoSymbolicLinks();
// Whether link is still a symbolic link to target (which may be missing), not a file of its own.
bool LinksTo(const std::filesystem::path& link, const std::filesystem::path& target);
// A second name for the file.
bool MakeHardLink(const std::filesystem::path& existing, const std::filesystem::path& name);

#ifdef _WIN32
// The file opened (made when missing) with this access and sharing, held by the test to stand in
// the program's way while the handle lives.
THandle HoldFile(const std::filesystem::path& file, DWORD access, DWORD share);
#endif

}  // namespace support
