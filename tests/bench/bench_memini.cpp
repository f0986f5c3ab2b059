// Loading the settings file and reading its five entries: a 1 MB file, and files of 1, 10 and
// 50 MB in several shapes and in UTF-16, to show that the time grows in step with the size; and
// the save at OK, whole, from reading the file to the flushed replacement in its place.

#include "hostile_text.h"
#include "settings/SettingsFile.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

enum class TShape { Settings, Utf16Settings, SameNamedSections, TwoByteLines, OneLine, Junk };

// The five entries first, so that every read passes all the other sections.
std::string SettingsFile(std::size_t size) {
  std::string text =
      "[Hide]\r\nKeyCode=393287\r\n\r\n[Setup]\r\nKeyCode=393299\r\n\r\n"
      "[Morvale]\r\nPath=C:\\Program Files\\Morvale\\Mvl.exe\r\nAutoRun=1\r\nShowStart=0\r\n\r\n";
  text.reserve(size + 128);
  for (int n = 0; text.size() < size; ++n)
    text += "[Plugin" + std::to_string(n) + "]\r\nEnabled=1\r\nPath=C:\\Plugins\\Plugin" + std::to_string(n) +
            ".dll\r\nOrder=" + std::to_string(n) + "\r\n\r\n";
  return text;
}

std::string Make(TShape shape, std::size_t size) {
  switch (shape) {
    case TShape::Settings:
      return SettingsFile(size);
    case TShape::Utf16Settings: {
      // The same as Notepad's "UTF-16 LE", of the same size in bytes.
      std::string bytes = "\xFF\xFE";
      for (const char c : SettingsFile(size / 2)) bytes.append({c, '\0'});
      return bytes;
    }
    case TShape::SameNamedSections:
      return Repeat("[Hide]\r\nKeyCode=393287\r\n", size);
    case TShape::TwoByteLines:
      return "[Hide]\r\n" + Repeat("a\n", size);
    case TShape::OneLine:
      return "[Hide]\r\nKeyCode=" + std::string(size, '7');
    case TShape::Junk:
      return Junk(size);
  }
  return {};
}

// The files, made once each, in a folder removed at the end.
class TFiles {
public:
  ~TFiles() {
    std::error_code error;
    if (!Folder_.empty()) fs::remove_all(Folder_, error);
  }

  const std::string& Path(TShape shape, std::size_t megabytes) {
    auto [it, added] = Paths_.try_emplace({shape, megabytes});
    if (added) {
      if (Folder_.empty()) {
        Folder_ = fs::temp_directory_path() / ("bench_memini_" + std::to_string(std::random_device{}()));
        fs::create_directories(Folder_);
      }
      const fs::path path =
          Folder_ / (std::to_string(static_cast<int>(shape)) + "_" + std::to_string(megabytes) + ".ini");
      const std::string text = Make(shape, megabytes * MB);
      std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
      it->second = path.string();
    }
    return it->second;
  }

private:
  fs::path Folder_;
  std::map<std::pair<TShape, std::size_t>, std::string> Paths_;
};

TFiles Files;

void BM_LoadAndReadSettings(benchmark::State& state, TShape shape) {
  const auto megabytes = static_cast<std::size_t>(state.range(0));
  const std::string& path = Files.Path(shape, megabytes);
  for (auto _ : state) {
    const TSettings settings = LoadSettingsFile(path);
    benchmark::DoNotOptimize(settings);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * megabytes * MB));
}

// OK's save of a settings file of this many kilobytes, the ordinary one being under one.
void BM_SaveSettings(benchmark::State& state) {
  const auto kilobytes = static_cast<std::size_t>(state.range(0));
  const std::string& path = Files.Path(TShape::Settings, 0);
  const std::string text = SettingsFile(kilobytes * 1024);
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(text.size()));
  TSettings settings = LoadSettingsFile(path);
  for (auto _ : state) {
    settings.HideKeyCode ^= 1;
    SaveSettingsFile(path, settings);
  }
}

}  // namespace

BENCHMARK(BM_SaveSettings)->Arg(1)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadAndReadSettings, Settings, TShape::Settings)
    ->Arg(1)
    ->Arg(10)
    ->Arg(25)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadAndReadSettings, Utf16Settings, TShape::Utf16Settings)
    ->Arg(1)
    ->Arg(10)
    ->Arg(25)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadAndReadSettings, SameNamedSections, TShape::SameNamedSections)
    ->Arg(1)
    ->Arg(10)
    ->Arg(25)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadAndReadSettings, TwoByteLines, TShape::TwoByteLines)
    ->Arg(1)
    ->Arg(10)
    ->Arg(25)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadAndReadSettings, OneLine, TShape::OneLine)
    ->Arg(1)
    ->Arg(10)
    ->Arg(25)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadAndReadSettings, Junk, TShape::Junk)
    ->Arg(1)
    ->Arg(10)
    ->Arg(25)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond);
