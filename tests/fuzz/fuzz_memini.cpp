// Any bytes as a settings file: loaded from disk, read, changed as the same bytes direct, saved
// and loaded again, with what must always hold checked on the way.

#include "settings/MemIniFile.h"
#include "settings/Platform.h"
#include "settings/SettingsFile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#define CHECK(condition)                                                           \
  do {                                                                             \
    if (!(condition)) {                                                            \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                \
    }                                                                              \
  } while (false)

namespace {

// In memory where possible: every input is saved with a flush.
const std::string& SettingsPath() {
  static const std::string path = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                  "/fuzz_memini_" + std::to_string(::getpid()) + ".ini";
  return path;
}

TMemIniFile Loaded(std::string_view text) {
  TMemIniFile ini;
  ini.LoadFromText(text);
  return ini;
}

constexpr const char* Names[] = {"Hide", "Setup", "Morvale", "hide", "MORVALE", "KeyCode", "keycode",
                                 "Path", "AutoRun", "ShowStart", "", "\x82\x88", "\x82\x67"};

std::string PickName(FuzzedDataProvider& data) {
  if (data.ConsumeBool()) return Names[data.ConsumeIntegralInRange<std::size_t>(0, std::size(Names) - 1)];
  return data.ConsumeRandomLengthString(24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(bytes), size);
  const std::string& path = SettingsPath();
  ReplaceWholeFile(path, file);

  TMemIniFile ini(path);
  const std::string text = ini.Text();
  CHECK(text == Loaded(file).Text());
  CHECK(Loaded(text).Text() == text);  // a loaded store's text loads back to itself
  const TSettings settings = ReadSettings(ini);
  CHECK(settings.Path.find_first_of("\r\n") == std::string::npos);

  FuzzedDataProvider data(bytes, size);
  for (int n = 0; n < 16 && data.remaining_bytes() > 0; ++n) {
    const std::string section = PickName(data);
    const std::string key = PickName(data);
    // A key with "=" names the line up to its "=", so it cannot be read back by itself.
    const bool readable = key.find('=') == std::string::npos;
    switch (data.ConsumeIntegralInRange(0, 5)) {
      case 0: {
        const std::string value = data.ConsumeRandomLengthString(32);
        ini.WriteString(section, key, value);
        CHECK(!readable || ini.ReadString(section, key, "") == value);
        break;
      }
      case 1: {
        const int value = data.ConsumeIntegral<int>();
        ini.WriteInteger(section, key, value);
        CHECK(!readable || ini.ReadInteger(section, key, ~value) == value);
        break;
      }
      case 2: {
        const bool value = data.ConsumeBool();
        ini.WriteBool(section, key, value);
        CHECK(!readable || ini.ReadBool(section, key, !value) == value);
        break;
      }
      case 3: {
        const int fallback = data.ConsumeIntegral<int>();
        const std::string value = ini.ReadString(section, key, "\n");
        const int number = ini.ReadInteger(section, key, fallback);
        CHECK(value == "\n" ? number == fallback : number == ParseIniInteger(value).value_or(fallback));
        break;
      }
      case 4:
        WriteSettings(ini, settings);
        break;
      default:
        ini.UpdateFile();
        CHECK(ReadWholeFile(path).value_or("") == ini.Text());
        break;
    }
  }
  ini.UpdateFile();
  const std::string saved = ini.Text();
  CHECK(ReadWholeFile(path).value_or("") == saved);
  CHECK(TMemIniFile(path).Text() == Loaded(saved).Text());
  // libFuzzer ends the process without running exit handlers, so nothing is left for later.
  std::remove(path.c_str());
  return 0;
}
