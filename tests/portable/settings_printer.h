#pragma once
// Settings in test messages, entry by entry as the file names them, so that a failed comparison
// shows which entry differs.

#include "settings/SettingsFile.h"

#include <ostream>
#include <variant>

inline void PrintTo(const TSettings& settings, std::ostream* out) {
  const char* separator = "{";
  for (const TSettingsEntry& entry : SettingsEntries) {
    *out << separator << entry.Section << "/" << entry.Key << "=";
    std::visit([&](auto member) { *out << settings.*member; }, entry.Member);
    separator = ", ";
  }
  *out << "}";
}
