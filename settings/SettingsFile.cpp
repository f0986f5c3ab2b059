#include "settings/SettingsFile.h"

namespace {

// A text as the store holds it: the file's own bytes while they still mean this text (bytes that
// decode alike, such as the duplicate codes of code page 932, stay as they are).
std::string TextInStore(TMemIniFile& ini, const TSettingsEntry& entry, const std::string& text) {
  std::string held = ini.ReadString(entry.Section, entry.Key, "");
  if (DecodeText(held, ini.Encoding()) == text) return held;
  if (auto encoded = EncodeText(text, ini.Encoding())) return *encoded;
  ini.ConvertToUtf8();
  return text;
}

template <typename... Handlers>
struct TOverloads : Handlers... {
  using Handlers::operator()...;
};

}  // namespace

TSettings ReadSettings(const TMemIniFile& ini) {
  const TSettings defaults;
  TSettings settings;
  for (const TSettingsEntry& entry : SettingsEntries) {
    std::visit(
        TOverloads{
            [&](int TSettings::*number) {
              settings.*number = ini.ReadInteger(entry.Section, entry.Key, defaults.*number);
            },
            [&](bool TSettings::*flag) { settings.*flag = ini.ReadBool(entry.Section, entry.Key, defaults.*flag); },
            [&](std::string TSettings::*text) {
              settings.*text = DecodeText(ini.ReadString(entry.Section, entry.Key, defaults.*text), ini.Encoding());
            },
        },
        entry.Member);
  }
  return settings;
}

void WriteSettings(TMemIniFile& ini, const TSettings& settings) {
  for (const TSettingsEntry& entry : SettingsEntries) {
    std::visit(TOverloads{
                   [&](int TSettings::*number) { ini.WriteInteger(entry.Section, entry.Key, settings.*number); },
                   [&](bool TSettings::*flag) { ini.WriteBool(entry.Section, entry.Key, settings.*flag); },
                   [&](std::string TSettings::*text) {
                     ini.WriteString(entry.Section, entry.Key, TextInStore(ini, entry, settings.*text));
                   },
               },
               entry.Member);
  }
}

TSettings LoadSettingsFile(const std::string& iniFileName) { return ReadSettings(TMemIniFile(iniFileName)); }

void SaveSettingsFile(const std::string& iniFileName, const TSettings& settings) {
  TMemIniFile ini(iniFileName);
  WriteSettings(ini, settings);
  ini.UpdateFile();
}

std::string IniFileNameFor(std::string_view exePath) {
  const std::size_t dot = exePath.find_last_of(".\\:");
  const std::size_t stem = dot != std::string_view::npos && exePath[dot] == '.' ? dot : exePath.size();
  return std::string(exePath.substr(0, stem)) + ".ini";
}
