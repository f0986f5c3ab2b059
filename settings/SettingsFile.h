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

// Who sets an entry: the setup window, from a control, or the user alone, by editing the file.
enum class TSetBy { Window, File };

// One entry of the file: where it stands, the member of TSettings that holds it, and who sets it.
struct TSettingsEntry {
  std::string_view Section;
  std::string_view Key;
  std::variant<int TSettings::*, bool TSettings::*, std::string TSettings::*> Member;
  TSetBy SetBy = TSetBy::Window;
};

// The entries, in the order in which they are read and written. Two keys hold what their names do
// not say: "AutoRun" is AutoLaunch, and "ShowStart" is StartHidden (1: the window stays hidden).
inline constexpr TSettingsEntry SettingsEntries[] = {
    {"Hide", "KeyCode", &TSettings::HideKeyCode},
    {"Setup", "KeyCode", &TSettings::SetupKeyCode},
    {"Morvale", "Path", &TSettings::CompanionPath, TSetBy::File},
    {"Morvale", "AutoRun", &TSettings::AutoLaunch},
    {"Morvale", "ShowStart", &TSettings::StartHidden},
};

// Reads the entries in order; each missing or unreadable one keeps its default.
TSettings ReadSettings(const TMemIniFile& ini);
// Writes every entry in order, the file's own too. A text the store's code page cannot hold turns
// the store into UTF-8; an unchanged text keeps the bytes the file holds.
void WriteSettings(TMemIniFile& ini, const TSettings& settings);

// Loads the settings file, "ANSI" text in the code page; throws EFOpenError when it exists but
// cannot be read.
TSettings LoadSettingsFile(const std::string& iniFileName, unsigned codePage = SystemCodePage());
// Writes the settings into the file as it now is on disk, keeping its other sections and keys, and
// returns the settings the file then holds. An entry set by the file keeps the line the file holds
// now, edited since the load or not, and is read from it; only where the file has no such line is
// the one given written. Throws EFOpenError or EFCreateError.
TSettings SaveSettingsFile(const std::string& iniFileName, const TSettings& settings,
                           unsigned codePage = SystemCodePage());

// The settings file for an executable: its path with the extension replaced by ".ini". The
// extension starts at the last "." that no "\" or ":" follows; without one, ".ini" is appended.
std::string IniFileNameFor(std::string_view exePath);
