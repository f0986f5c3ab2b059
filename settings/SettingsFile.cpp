#include "settings/SettingsFile.h"

namespace {

// A text as the store holds it: the file's own bytes while they still mean this text (bytes that
// decode alike, such as the duplicate codes of code page 932, stay as they are).
std::string TextInStore(TMemIniFile& ini, const TSettingsEntry& entry, const std::string& text) {
  std::string held = ini.ReadString(entry.Section, entry.Key, "");
  if (DecodeText(held, ini.Encoding(), ini.CodePage()) == text) return held;
  if (auto encoded = EncodeText(text, ini.Encoding(), ini.CodePage())) return *encoded;
  ini.ConvertToUtf8();
  return text;
}

// How an entry of each kind is read and written; a new kind is one more pair here.
int ReadValue(const TMemIniFile& ini, const TSettingsEntry& entry, int fallback) {
  return ini.ReadInteger(entry.Section, entry.Key, fallback);
}
bool ReadValue(const TMemIniFile& ini, const TSettingsEntry& entry, bool fallback) {
  return ini.ReadBool(entry.Section, entry.Key, fallback);
}
std::string ReadValue(const TMemIniFile& ini, const TSettingsEntry& entry, const std::string& fallback) {
  return DecodeText(ini.ReadString(entry.Section, entry.Key, fallback), ini.Encoding(), ini.CodePage());
}

void WriteValue(TMemIniFile& ini, const TSettingsEntry& entry, int value) {
  ini.WriteInteger(entry.Section, entry.Key, value);
}
void WriteValue(TMemIniFile& ini, const TSettingsEntry& entry, bool value) {
  ini.WriteBool(entry.Section, entry.Key, value);
}
void WriteValue(TMemIniFile& ini, const TSettingsEntry& entry, const std::string& value) {
  ini.WriteString(entry.Section, entry.Key, TextInStore(ini, entry, value));
}

}  // namespace

TSettings ReadSettings(const TMemIniFile& ini) {
  const TSettings defaults;
  TSettings settings;
  for (const TSettingsEntry& entry : SettingsEntries)
    std::visit([&](auto member) { settings.*member = ReadValue(ini, entry, defaults.*member); }, entry.Member);
  return settings;
}

void WriteSettings(TMemIniFile& ini, const TSettings& settings) {
  for (const TSettingsEntry& entry : SettingsEntries)
    std::visit([&](auto member) { WriteValue(ini, entry, settings.*member); }, entry.Member);
}

TSettings LoadSettingsFile(const std::string& iniFileName, unsigned codePage) {
  return ReadSettings(TMemIniFile(iniFileName, codePage));
}

TSettings SaveSettingsFile(const std::string& iniFileName, const TSettings& settings, unsigned codePage) {
  TMemIniFile ini(iniFileName, codePage);
  const TSettings defaults;
  TSettings held = settings;
  for (const TSettingsEntry& entry : SettingsEntries)
    std::visit(
        [&](auto member) {
          if (entry.SetBy == TSetBy::File && ini.ValueExists(entry.Section, entry.Key))
            held.*member = ReadValue(ini, entry, defaults.*member);
          else
            WriteValue(ini, entry, settings.*member);
        },
        entry.Member);
  ini.UpdateFile();
  return held;
}

std::string IniFileNameFor(std::string_view exePath) {
  const std::size_t dot = exePath.find_last_of(".\\:");
  const std::size_t stem = dot != std::string_view::npos && exePath[dot] == '.' ? dot : exePath.size();
  return std::string(exePath.substr(0, stem)) + ".ini";
}
