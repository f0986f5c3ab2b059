// Any bytes as a settings file: its encoding told, loaded from disk, read, changed as the same
// bytes direct, saved and loaded again, with what must always hold checked on the way.

#include "base/Utf.h"
#include "settings/MemIniFile.h"
#include "settings/CodePages.h"
#include "settings/SettingsFile.h"
#include "settings/TextEncoding.h"
#include "files/WholeFile.h"
#include "tests/fuzz/Check.h"
#include "tests/shared/Utf16Text.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// In memory where possible: every input is saved with a flush.
const std::string& SettingsPath() {
  static const std::string path = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/fuzz_memini_" +
                                  std::to_string(::getpid()) + ".ini";
  return path;
}

TMemIniFile Loaded(std::string_view text) {
  TMemIniFile ini;
  ini.LoadFromText(text);
  return ini;
}

// Well-formed UTF-8 told the other way round from the store's decoder: a code point from the lead
// byte's length, then judged by its value.
bool ReferenceValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : lead >> 3 == 30 ? 4 : 0;
    if (length == 0 || text.size() - i < length) return false;
    std::uint32_t value = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if (next >> 6 != 2) return false;
      value = value << 6 | (next & 0x3Fu);
    }
    constexpr std::uint32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < Smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::string_view WithoutBom(std::string_view text) {
  return text.substr(0, Utf8Bom.size()) == Utf8Bom ? text.substr(Utf8Bom.size()) : text;
}

// Valid UTF-8 as a UTF-16 file, with its BOM, through the one conversion rather than the store's.
std::string ReferenceUtf16File(std::string_view utf8, TTextEncoding order) {
  return support::Utf16File(utf8,
                            order == TTextEncoding::Utf16Be ? support::TByteOrder::Big : support::TByteOrder::Little);
}

// A path as a file can hold it: valid UTF-8 on one line, without blanks at its ends.
std::string FuzzedPath(FuzzedDataProvider& data) {
  std::string path = DecodeText(data.ConsumeRandomLengthString(32), TTextEncoding::Utf8, 932);
  std::erase_if(path, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
  while (!path.empty() && static_cast<unsigned char>(path.back()) <= 32) path.pop_back();
  std::size_t start = 0;
  while (start < path.size() && static_cast<unsigned char>(path[start]) <= 32) ++start;
  path.erase(0, start);
  return path;
}

constexpr const char* Names[] = {"Hide", "Setup",   "Morvale",   "hide", "MORVALE",  "KeyCode", "keycode",
                                 "Path", "AutoRun", "ShowStart", "",     "\x82\x88", "\x82\x67"};

std::string PickName(FuzzedDataProvider& data) {
  if (data.ConsumeBool()) return Names[data.ConsumeIntegralInRange<std::size_t>(0, std::size(Names) - 1)];
  return data.ConsumeRandomLengthString(24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(bytes), size);
  const std::string& path = SettingsPath();
  ReplaceWholeFile(SystemFileSystem(), path, file);

  // The encoding: the BOM, else valid UTF-8 beyond ASCII before the first NUL, else the system
  // code page.
  const std::string_view content = file.substr(0, file.find('\0'));
  CHECK(IsValidUtf8(content) == ReferenceValidUtf8(content));
  // The conversion for the wide-character calls takes valid text whole, and nothing else.
  const std::u16string utf16 = Utf16FromUtf8(file);
  CHECK(ReferenceValidUtf8(file) ? Utf8FromUtf16(utf16) == file : utf16.empty());
  const TTextEncoding encoding = DetectEncoding(file);
  CHECK(DetectEncoding(content) == encoding);
  CHECK((encoding == TTextEncoding::Utf16Le) == file.starts_with("\xFF\xFE"));
  CHECK((encoding == TTextEncoding::Utf16Be) == file.starts_with("\xFE\xFF"));
  CHECK((encoding == TTextEncoding::Utf8Bom) == content.starts_with(Utf8Bom));
  CHECK((encoding == TTextEncoding::Utf8) ==
        (!content.starts_with(Utf8Bom) && !IsAscii(content) && ReferenceValidUtf8(content)));

  TMemIniFile ini(path);
  CHECK(ini.Encoding() == encoding);
  const std::string text = ini.Text();
  CHECK(text == Loaded(file).Text());
  CHECK(Loaded(text).Text() == text);  // a loaded store's text loads back to itself
  CHECK(text.starts_with(Utf8Bom) == (encoding == TTextEncoding::Utf8Bom));
  if (IsUtf16(encoding)) {
    // The BOM stays, and so does an odd last byte, last.
    CHECK(text.starts_with(BomOf(encoding)) && Loaded(text).Encoding() == encoding);
    CHECK(text.size() % 2 == file.size() % 2 && (file.size() % 2 == 0 || text.back() == file.back()));
  }
  for (const TTextEncoding order : {TTextEncoding::Utf16Le, TTextEncoding::Utf16Be}) {
    // Any units up to the first U+0000, lone surrogates too, come back from the store's UTF-8.
    const std::string back = Utf16BytesFromUtf8(Utf8FromUtf16Bytes(file, order), order);
    CHECK(file.starts_with(back));
    CHECK(file.size() - back.size() < 2 || (file[back.size()] == 0 && file[back.size() + 1] == 0));
  }
  {
    // The same characters in UTF-16, in either byte order, read and save as they do in UTF-8.
    const std::string characters = DecodeText(file, TTextEncoding::Utf8, 932);
    const TMemIniFile asUtf8 = Loaded(std::string(Utf8Bom) + characters);
    const std::string savedUtf8 = asUtf8.Text();
    for (const TTextEncoding order : {TTextEncoding::Utf16Le, TTextEncoding::Utf16Be}) {
      const TMemIniFile asUtf16 = Loaded(ReferenceUtf16File(characters, order));
      CHECK(asUtf16.Encoding() == order);
      CHECK(asUtf16.Text() == ReferenceUtf16File(WithoutBom(savedUtf8), order));
      CHECK(ReadSettings(asUtf16) == ReadSettings(asUtf8));
    }
  }
  if (encoding != TTextEncoding::Ansi && ReferenceValidUtf8(WithoutBom(content))) {
    // What is kept of UTF-8 stays UTF-8, and is read so again; all-ASCII text reads the same either way.
    CHECK(ReferenceValidUtf8(WithoutBom(text)));
    const TTextEncoding reloaded = Loaded(text).Encoding();
    CHECK(reloaded == encoding || (reloaded == TTextEncoding::Ansi && IsAscii(text)));
  }
  const TSettings settings = ReadSettings(ini);
  CHECK(settings.CompanionPath.find_first_of("\r\n") == std::string::npos);
  CHECK(ReferenceValidUtf8(settings.CompanionPath));

  FuzzedDataProvider data(bytes, size);
  {
    // A path, from the file or new, reads back as written, from the store and from its saved text,
    // unless that text now reads as the other encoding, as ambiguous bytes may.
    TMemIniFile store = Loaded(file);
    TSettings changed = settings;
    if (data.ConsumeBool()) changed.CompanionPath = FuzzedPath(data);
    WriteSettings(store, changed);
    CHECK(ReadSettings(store).CompanionPath == changed.CompanionPath);
    const TMemIniFile reloaded = Loaded(store.Text());
    if (reloaded.Encoding() == store.Encoding() || IsAscii(store.Text()))
      CHECK(ReadSettings(reloaded).CompanionPath == changed.CompanionPath);
  }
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
      case 4: {
        TSettings changed = settings;
        if (data.ConsumeBool()) changed.CompanionPath = FuzzedPath(data);
        WriteSettings(ini, changed);
        CHECK(ReadSettings(ini).CompanionPath == changed.CompanionPath);
        break;
      }
      default:
        ini.UpdateFile();
        CHECK(ReadWholeFile(SystemFileSystem(), path).value_or("") == ini.Text());
        break;
    }
  }
  ini.UpdateFile();
  const std::string saved = ini.Text();
  CHECK(ReadWholeFile(SystemFileSystem(), path).value_or("") == saved);
  CHECK(TMemIniFile(path).Text() == Loaded(saved).Text());
  // libFuzzer ends the process without running exit handlers, so nothing is left for later.
  std::remove(path.c_str());
  return 0;
}
