#pragma once
// Modifier sets, virtual-key names as on a Japanese 106/109-key keyboard, and the packed key code
// that carries one hotkey (key in the low word, modifier set in the high word).

#include <array>
#include <cstdint>
#include <string_view>

// Bit values of a modifier set; the same as the hotkey flags MOD_ALT, MOD_CONTROL, MOD_SHIFT.
inline constexpr int ModAlt = 1;
inline constexpr int ModCtrl = 2;
inline constexpr int ModShift = 4;

namespace vkeys_detail {
struct NamedKey {
  int Code;
  std::string_view Name;
};

// clang-format off
inline constexpr NamedKey NamedKeys[] = {
    {8, "BkSp"},       {9, "Tab"},          {13, "Enter"},     {27, "Escape"},  {28, "変換"},
    {29, "無変換"},    {32, "Space"},       {33, "PageUp"},    {34, "PageDown"}, {35, "End"},
    {36, "Home"},      {37, "←Left"},       {38, "↑Up"},       {39, "→Right"},  {40, "↓Down"},
    {44, "Sys Req"},   {45, "Insert"},      {46, "Delete"},
    {48, "0"}, {49, "1"}, {50, "2"}, {51, "3"}, {52, "4"}, {53, "5"}, {54, "6"}, {55, "7"}, {56, "8"}, {57, "9"},
    {65, "A"}, {66, "B"}, {67, "C"}, {68, "D"}, {69, "E"}, {70, "F"}, {71, "G"}, {72, "H"}, {73, "I"},
    {74, "J"}, {75, "K"}, {76, "L"}, {77, "M"}, {78, "N"}, {79, "O"}, {80, "P"}, {81, "Q"}, {82, "R"},
    {83, "S"}, {84, "T"}, {85, "U"}, {86, "V"}, {87, "W"}, {88, "X"}, {89, "Y"}, {90, "Z"},
    {96, "Num 0"}, {97, "Num 1"}, {98, "Num 2"}, {99, "Num 3"}, {100, "Num 4"},
    {101, "Num 5"}, {102, "Num 6"}, {103, "Num 7"}, {104, "Num 8"}, {105, "Num 9"},
    {106, "Num *"}, {107, "Num +"}, {109, "Num -"}, {110, "Num ."}, {111, "Num /"},
    {112, "F1"}, {113, "F2"}, {114, "F3"}, {115, "F4"}, {116, "F5"}, {117, "F6"}, {118, "F7"},
    {119, "F8"}, {120, "F9"}, {121, "F10"}, {122, "F11"}, {123, "F12"}, {124, "F13"}, {125, "F14"},
    {126, "F15"}, {127, "F16"}, {128, "F17"}, {129, "F18"}, {130, "F19"}, {131, "F20"}, {132, "F21"},
    {133, "F22"}, {134, "F23"}, {135, "F24"},
    // 144 is the Num Lock code, named "Pause" all the same; 19 stays unnamed.
    {144, "Pause"},    {145, "Scroll Lock"},
    {186, ":"}, {187, ";"}, {188, ","}, {189, "-"}, {190, "."}, {191, "/"}, {192, "@"},
    {219, "["}, {220, "\\"}, {221, "]"}, {222, "^"}, {226, "_"},
    {240, "Caps Lock"}, {242, "ひらがな"}, {243, "半角/全角"},
};
// clang-format on

constexpr std::array<std::string_view, 256> MakeKeyNames() {
  std::array<std::string_view, 256> names{};
  for (const NamedKey& key : NamedKeys) names[static_cast<std::size_t>(key.Code)] = key.Name;
  return names;
}
}  // namespace vkeys_detail

// Indexed by modifier set; Shift comes first in each name, then Ctrl, then Alt.
inline constexpr std::array<std::string_view, 8> ModifierNames = {
    "(なし)", "Alt+", "Ctrl+", "Ctrl+Alt+", "Shift+", "Shift+Alt+", "Shift+Ctrl+", "Shift+Ctrl+Alt+",
};

// Indexed by virtual-key code; the empty text where a key has no name.
inline constexpr std::array<std::string_view, 256> KeyNames = vkeys_detail::MakeKeyNames();

// Any integer is accepted; only its low three bits count.
constexpr std::string_view ModifierName(int set) { return ModifierNames[static_cast<std::size_t>(set & 7)]; }

// Any integer is accepted; only its low eight bits count.
constexpr std::string_view KeyName(int code) { return KeyNames[static_cast<std::size_t>(code & 255)]; }

struct TKeyCodeParts {
  int Key;        // low word, read unsigned
  int Modifiers;  // high word, read unsigned
};

constexpr std::int32_t PackKeyCode(int key, int modifiers) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(key) & 0xFFFFu) |
                                   ((static_cast<std::uint32_t>(modifiers) & 0xFFFFu) << 16));
}

constexpr TKeyCodeParts UnpackKeyCode(std::int32_t keyCode) {
  const auto bits = static_cast<std::uint32_t>(keyCode);
  return {static_cast<int>(bits & 0xFFFFu), static_cast<int>(bits >> 16)};
}
