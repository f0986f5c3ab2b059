#pragma once
// A folder of its own for each test, removed afterwards, and whole-file helpers on UTF-8 paths.
// The folder's name holds Japanese text, so every path the tests use is real UTF-8.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

inline fs::path PathFromUtf8(std::string_view utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

inline std::string Utf8FromPath(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(PathFromUtf8(path), std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

inline void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "could not write " << path;
}

inline bool Exists(const std::string& path) {
  std::error_code error;
  return fs::exists(PathFromUtf8(path), error);
}

class TTempFolder {
public:
  TTempFolder() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "temohand 設定 ";
    if (test) name += std::string(test->name()) + " ";
    name += std::to_string(std::random_device{}());
    for (char& c : name)
      if (c == '/') c = '_';  // parameterised test names
    Path_ = fs::temp_directory_path() / PathFromUtf8(name);
    fs::create_directories(Path_);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  ~TTempFolder() {
    std::error_code error;
    fs::remove_all(Path_, error);
  }

  // The UTF-8 path of a file in the folder; the name may hold "/" for a subfolder.
  std::string File(std::string_view name) const { return Utf8FromPath((Path_ / PathFromUtf8(name)).make_preferred()); }
  std::string Utf8() const { return Utf8FromPath(Path_); }
  // The names in the folder, to see that nothing was left behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Path_)) names.push_back(Utf8FromPath(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
  }

private:
  fs::path Path_;
};
