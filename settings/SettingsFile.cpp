#include "settings/SettingsFile.h"

namespace {

// The path as the store holds it: the file's own bytes while they still mean this path (bytes
// that decode alike, such as the duplicate codes of code page 932, stay as they are).
std::string PathInStore(TMemIniFile& ini, const std::string& path) {
  std::string held = ini.ReadString(CompanionPathEntry.Section, CompanionPathEntry.Key, "");
  if (DecodeText(held, ini.Encoding()) == path) return held;
  if (auto encoded = EncodeText(path, ini.Encoding())) return *encoded;
  ini.ConvertToUtf8();
  return path;
}

}  // namespace

TSettings ReadSettings(const TMemIniFile& ini) {
  const TSettings defaults;
  TSettings settings;
  settings.HideKeyCode = ini.ReadInteger(HideKeyCodeEntry.Section, HideKeyCodeEntry.Key, defaults.HideKeyCode);
  settings.SetupKeyCode = ini.ReadInteger(SetupKeyCodeEntry.Section, SetupKeyCodeEntry.Key, defaults.SetupKeyCode);
  settings.CompanionPath = DecodeText(
      ini.ReadString(CompanionPathEntry.Section, CompanionPathEntry.Key, defaults.CompanionPath), ini.Encoding());
  settings.AutoRun = ini.ReadBool(AutoRunEntry.Section, AutoRunEntry.Key, defaults.AutoRun);
  settings.StartHidden = ini.ReadBool(StartHiddenEntry.Section, StartHiddenEntry.Key, defaults.StartHidden);
  return settings;
}

void WriteSettings(TMemIniFile& ini, const TSettings& settings) {
  ini.WriteInteger(HideKeyCodeEntry.Section, HideKeyCodeEntry.Key, settings.HideKeyCode);
  ini.WriteInteger(SetupKeyCodeEntry.Section, SetupKeyCodeEntry.Key, settings.SetupKeyCode);
  ini.WriteString(CompanionPathEntry.Section, CompanionPathEntry.Key, PathInStore(ini, settings.CompanionPath));
  ini.WriteBool(AutoRunEntry.Section, AutoRunEntry.Key, settings.AutoRun);
  ini.WriteBool(StartHiddenEntry.Section, StartHiddenEntry.Key, settings.StartHidden);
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
