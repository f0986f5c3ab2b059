#pragma once
// Settings in test messages, entry by entry as the file names them, so that a failed comparison
// shows which entry differs.

#include "settings/SettingsFile.h"

#include <ostream>

inline void PrintTo(const TSettings& settings, std::ostream* out) {
  const char* separator = "{";
  for (const TSettingsEntry& entry : SettingsEntries) {
    *out << separator << entry.Section << "/" << entry.Key << "=";
    if (entry.Number) *out << settings.*entry.Number;
    if (entry.Flag) *out << settings.*entry.Flag;
    if (entry.Text) *out << settings.*entry.Text;
    separator = ", ";
  }
  *out << "}";
}
