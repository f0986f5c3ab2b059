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

}  // namespace

TSettings ReadSettings(const TMemIniFile& ini) {
  const TSettings defaults;
  TSettings settings;
  for (const TSettingsEntry& entry : SettingsEntries) {
    if (entry.Number) settings.*entry.Number = ini.ReadInteger(entry.Section, entry.Key, defaults.*entry.Number);
    if (entry.Flag) settings.*entry.Flag = ini.ReadBool(entry.Section, entry.Key, defaults.*entry.Flag);
    if (entry.Text)
      settings.*entry.Text = DecodeText(ini.ReadString(entry.Section, entry.Key, defaults.*entry.Text), ini.Encoding());
  }
  return settings;
}

void WriteSettings(TMemIniFile& ini, const TSettings& settings) {
  for (const TSettingsEntry& entry : SettingsEntries) {
    if (entry.Number) ini.WriteInteger(entry.Section, entry.Key, settings.*entry.Number);
    if (entry.Flag) ini.WriteBool(entry.Section, entry.Key, settings.*entry.Flag);
    if (entry.Text) ini.WriteString(entry.Section, entry.Key, TextInStore(ini, entry, settings.*entry.Text));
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
