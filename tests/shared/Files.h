#pragma once
// Files and folders for the tests of both builds: a folder of its own for each test, whole files
// read and written by path, and the links users make.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// The product takes UTF-8 paths.
std::string Utf8(const std::filesystem::path& path);
std::filesystem::path PathFromUtf8(std::string_view utf8);

// The file's bytes; nothing when it cannot be read.
std::optional<std::string> ReadBytes(const std::filesystem::path& file);
// Throws when the file cannot be written.
void WriteBytes(const std::filesystem::path& file, std::string_view bytes);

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
// Whether link is still a symbolic link to target (which may be missing), not a file of its own.
bool LinksTo(const std::filesystem::path& link, const std::filesystem::path& target);
// A second name for the file.
bool MakeHardLink(const std::filesystem::path& existing, const std::filesystem::path& name);

}  // namespace support
