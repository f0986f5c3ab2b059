#pragma once
// The settings file beside the executable: where it is, its entries and their defaults.

#include "settings/MemIniFile.h"

#include <string>
#include <string_view>
#include <variant>

struct TSettings {
  int HideKeyCode = 393287;               // Ctrl+Shift+G
  int SetupKeyCode = 393299;              // Ctrl+Shift+S
  std::string CompanionPath = "Mvl.exe";  // the companion's executable, UTF-8
  bool AutoLaunch = true;                 // the hide hotkey may launch the companion
  bool StartHidden = false;               // the setup window stays hidden at start-up

  bool operator==(const TSettings&) const = default;
};

// One entry of the file: where it stands and the member of TSettings that holds it.
struct TSettingsEntry {
  std::string_view Section;
  std::string_view Key;
  std::variant<int TSettings::*, bool TSettings::*, std::string TSettings::*> Member;
};

// The entries, in the order in which they are read and written. Two keys hold what their names do
// not say: "AutoRun" is AutoLaunch, and "ShowStart" is StartHidden (1: the window stays hidden).
inline constexpr TSettingsEntry SettingsEntries[] = {
    {"Hide", "KeyCode", &TSettings::HideKeyCode},      {"Setup", "KeyCode", &TSettings::SetupKeyCode},
    {"Morvale", "Path", &TSettings::CompanionPath},    {"Morvale", "AutoRun", &TSettings::AutoLaunch},
    {"Morvale", "ShowStart", &TSettings::StartHidden},
};

// Reads the entries in order; each missing or unreadable one keeps its default.
TSettings ReadSettings(const TMemIniFile& ini);
// Writes the entries in order. A text the store's code page cannot hold turns the store into
// UTF-8; an unchanged text keeps the bytes the file holds.
void WriteSettings(TMemIniFile& ini, const TSettings& settings);

// Loads the settings file, "ANSI" text in the code page; throws EFOpenError when it exists but
// cannot be read.
TSettings LoadSettingsFile(const std::string& iniFileName, unsigned codePage = SystemCodePage());
// Writes the settings into the file as it now is on disk, keeping its other sections and keys;
// throws EFOpenError or EFCreateError.
void SaveSettingsFile(const std::string& iniFileName, const TSettings& settings, unsigned codePage = SystemCodePage());

// The settings file for an executable: its path with the extension replaced by ".ini". The
// extension starts at the last "." that no "\" or ":" follows; without one, ".ini" is appended.
std::string IniFileNameFor(std::string_view exePath);
