// Hostile settings files: large, binary, endless lines, repeated sections. Each loads, reads,
// takes a save and loads again. How the time grows with size is shown by the benchmark; the
// shapes made of millions of tiny lines are kept to some megabytes here, as the sanitizer build
// spends about a microsecond on each line.

#include "settings/SettingsFile.h"
#include "hostile_text.h"
#include "settings_printer.h"
#include "tests/shared/Files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace {

using support::ReadBytes;
using support::WriteBytes;

// The text as UTF-16 LE with its BOM; enough for ASCII text.
std::string AsciiInUtf16(std::string_view text) {
  std::string bytes = "\xFF\xFE";
  bytes.reserve(2 + 2 * text.size());
  for (const char c : text) bytes.append({c, '\0'});
  return bytes;
}

std::string OrdinarySections(std::size_t size) {
  std::string block;
  for (int n = 0; n < 20; ++n)
    block += "[Section" + std::to_string(n) + "]\r\nKey=Value " + std::to_string(n) + "\r\nOther = 1\r\n\r\n";
  return Repeat(block, size);
}

constexpr std::string_view RealEntries = "[Hide]\r\nKeyCode=131143\r\n[Morvale]\r\nPath=Fifty.exe\r\n";

const TSettings Defaults;
const TSettings Real{.HideKeyCode = 131143, .CompanionPath = "Fifty.exe"};

struct THostileCase {
  const char* Name;
  std::string (*Make)();
  TSettings Expected;  // what the five entries read
};

const THostileCase HostileCases[] = {
    {"OrdinarySections50MB", [] { return OrdinarySections(50 * MB) + std::string(RealEntries); }, Real},
    {"BinaryJunk50MB", [] { return Junk(50 * MB); }, Defaults},
    {"Utf16OrdinarySections50MB", [] { return AsciiInUtf16(OrdinarySections(25 * MB) + std::string(RealEntries)); },
     Real},
    // Random units without U+0000, a thirty-second of them surrogates, most of those alone.
    {"Utf16Junk50MB", [] { return "\xFF\xFE" + Junk(50 * MB); }, Defaults},
    {"OneLine50MB", [] { return "[Hide]\r\n" + std::string(50 * MB, 'k') + "=1"; }, Defaults},
    {"OneKey50MB", [] { return "[Hide]\r\nKeyCode=1\r\n" + std::string(50 * MB, 'K') + "=2"; }, {.HideKeyCode = 1}},
    {"OneValue50MB",
     [] { return "[Morvale]\r\nPath=" + std::string(50 * MB, 'p') + "\r\n" + std::string(RealEntries); }, Real},
    {"OneHeader50MB", [] { return "[" + std::string(50 * MB, 'H') + "]\r\nKeyCode=1"; }, Defaults},
    {"NulAfter1MBOf50MB",
     [] {
       std::string text = "[Hide]\r\nKeyCode=4\r\n" + OrdinarySections(MB);
       text += '\0';
       return text + Repeat(RealEntries, 49 * MB);
     },
     {.HideKeyCode = 4}},
    {"SameNamedSections400000",
     [] { return Repeat("[hide]\r\nKeyCode=1\r\n[Hide]\r\nKeyCode=2\r\n", 200000 * 38) + std::string(RealEntries); },
     Real},
    {"TwoByteLines4Million", [] { return "[Hide]\r\n" + Repeat("a\n", 8 * MB) + "KeyCode=3"; }, {.HideKeyCode = 3}},
    {"LineBreaks8MB", [] { return Repeat("\r\n\r\r\n\n", 8 * MB) + std::string(RealEntries); }, Real},
};

// Names the case in test names and messages.
void PrintTo(const THostileCase& c, std::ostream* out) { *out << c.Name; }

std::string CaseName(const ::testing::TestParamInfo<THostileCase>& info) { return info.param.Name; }

class MemIniFileHostile : public ::testing::TestWithParam<THostileCase> {};

TEST_P(MemIniFileHostile, LoadsReadsAndSaves) {
  const THostileCase& c = GetParam();
  support::TempFolder folder(u8"設定");
  const std::string path = folder.File("TemoHand.ini");
  WriteBytes(path, c.Make());
  EXPECT_EQ(LoadSettingsFile(path), c.Expected);

  const TSettings saved{.HideKeyCode = 65601,
                        .SetupKeyCode = 65602,
                        .CompanionPath = "Saved.exe",
                        .AutoLaunch = false,
                        .StartHidden = true};
  // A path the file names is its own and stays; no row's file names the default path.
  TSettings held = saved;
  if (c.Expected.CompanionPath != Defaults.CompanionPath) held.CompanionPath = c.Expected.CompanionPath;
  EXPECT_EQ(SaveSettingsFile(path, saved), held);
  const TMemIniFile reloaded(path);
  EXPECT_EQ(ReadSettings(reloaded), held);
  EXPECT_TRUE(reloaded.Text() == ReadBytes(path)) << "the saved file does not load back to itself";
}

INSTANTIATE_TEST_SUITE_P(Files, MemIniFileHostile, ::testing::ValuesIn(HostileCases), CaseName);

}  // namespace
