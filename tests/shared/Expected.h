#pragma once
// What users and other programs see of TemoHand, written out once for every test. Tests hold the
// program to these values and never to its own constants, so that a drifting value fails a test.

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

namespace expected {

// ------------------------------------------------------------------ key names

// The modifier list, indexed by modifier set (1 Alt, 2 Ctrl, 4 Shift).
inline constexpr std::array<std::string_view, 8> ModifierNames = {
    "(なし)", "Alt+", "Ctrl+", "Ctrl+Alt+", "Shift+", "Shift+Alt+", "Shift+Ctrl+", "Shift+Ctrl+Alt+",
};

struct NamedKey {
  int Code;  // virtual-key code
  std::string_view Name;
};

// The key list as it reads from top to bottom.
// clang-format off
inline constexpr std::array<NamedKey, 110> KeyNames = {{
    {8, "BkSp"}, {9, "Tab"}, {13, "Enter"}, {27, "Escape"}, {28, "変換"}, {29, "無変換"}, {32, "Space"},
    {33, "PageUp"}, {34, "PageDown"}, {35, "End"}, {36, "Home"},
    {37, "\u2190Left"}, {38, "\u2191Up"}, {39, "\u2192Right"}, {40, "\u2193Down"},
    {44, "Sys Req"}, {45, "Insert"}, {46, "Delete"},
    {48, "0"}, {49, "1"}, {50, "2"}, {51, "3"}, {52, "4"}, {53, "5"}, {54, "6"}, {55, "7"}, {56, "8"}, {57, "9"},
    {65, "A"}, {66, "B"}, {67, "C"}, {68, "D"}, {69, "E"}, {70, "F"}, {71, "G"}, {72, "H"}, {73, "I"},
    {74, "J"}, {75, "K"}, {76, "L"}, {77, "M"}, {78, "N"}, {79, "O"}, {80, "P"}, {81, "Q"}, {82, "R"},
    {83, "S"}, {84, "T"}, {85, "U"}, {86, "V"}, {87, "W"}, {88, "X"}, {89, "Y"}, {90, "Z"},
    {96, "Num 0"}, {97, "Num 1"}, {98, "Num 2"}, {99, "Num 3"}, {100, "Num 4"},
    {101, "Num 5"}, {102, "Num 6"}, {103, "Num 7"}, {104, "Num 8"}, {105, "Num 9"},
    {106, "Num *"}, {107, "Num +"}, {109, "Num -"}, {110, "Num ."}, {111, "Num /"},
    {112, "F1"}, {113, "F2"}, {114, "F3"}, {115, "F4"}, {116, "F5"}, {117, "F6"}, {118, "F7"}, {119, "F8"},
    {120, "F9"}, {121, "F10"}, {122, "F11"}, {123, "F12"}, {124, "F13"}, {125, "F14"}, {126, "F15"},
    {127, "F16"}, {128, "F17"}, {129, "F18"}, {130, "F19"}, {131, "F20"}, {132, "F21"}, {133, "F22"},
    {134, "F23"}, {135, "F24"},
    {144, "Pause"}, {145, "Scroll Lock"},
    {186, ":"}, {187, ";"}, {188, ","}, {189, "-"}, {190, "."}, {191, "/"}, {192, "@"},
    {219, "["}, {220, "\\"}, {221, "]"}, {222, "^"}, {226, "_"},
    {240, "Caps Lock"}, {242, "ひらがな"}, {243, "半角/全角"},
}};
// clang-format on

// The name the key list shows for a virtual-key code; the empty text for a code it does not list.
constexpr std::string_view KeyNameOf(int code) {
  for (const NamedKey& key : KeyNames) {
    if (key.Code == code) return key.Name;
  }
  return {};
}

// ------------------------------------------------------------------ the settings file

// The one home of the saved file's layout: a new entry is one named entry here and its place in
// SettingsEntries; every expected file below, and the tests' SettingsText, follow from them.
struct SettingsEntry {
  std::string_view Section;
  std::string_view Key;
  std::string_view Default;  // as the file holds it
};

inline constexpr std::string_view HideSection = "Hide";
inline constexpr std::string_view SetupSection = "Setup";
inline constexpr std::string_view MorvaleSection = "Morvale";

inline constexpr SettingsEntry HideKeyCodeEntry{HideSection, "KeyCode", "393287"};
inline constexpr SettingsEntry SetupKeyCodeEntry{SetupSection, "KeyCode", "393299"};
inline constexpr SettingsEntry PathEntry{MorvaleSection, "Path", "Mvl.exe"};
inline constexpr SettingsEntry AutoRunEntry{MorvaleSection, "AutoRun", "1"};
inline constexpr SettingsEntry ShowStartEntry{MorvaleSection, "ShowStart", "0"};

// In the order in which a save writes them.
inline constexpr const SettingsEntry* SettingsEntries[] = {
    &HideKeyCodeEntry, &SetupKeyCodeEntry, &PathEntry, &AutoRunEntry, &ShowStartEntry,
};

// An entry's text in a file, in place of its default.
struct SettingsValue {
  const SettingsEntry& Entry;
  std::string_view Text;
};

// An entry's line as a save writes it: the key, "=", the text, CR LF.
inline std::string SettingsLine(const SettingsEntry& entry, std::string_view text) {
  return std::string(entry.Key) + "=" + std::string(text) + "\r\n";
}

// A section as a save adds it to a file: its header, its entries' lines in order (each at its
// default unless given), an empty line.
inline std::string SettingsSection(std::string_view section, std::initializer_list<SettingsValue> values = {}) {
  std::string text = "[" + std::string(section) + "]\r\n";
  for (const SettingsEntry* entry : SettingsEntries) {
    if (entry->Section != section) continue;
    std::string_view value = entry->Default;
    for (const SettingsValue& given : values)
      if (&given.Entry == entry) value = given.Text;
    text += SettingsLine(*entry, value);
  }
  return text + "\r\n";
}

// The lines of the entries after this one in its section, at their defaults: what a save appends
// to a section that held this entry alone.
inline std::string SettingsLinesAfter(const SettingsEntry& entry) {
  std::string text;
  bool after = false;
  for (const SettingsEntry* other : SettingsEntries) {
    if (after && other->Section == entry.Section) text += SettingsLine(*other, other->Default);
    after = after || other == &entry;
  }
  return text;
}

// What a save writes where there was no file: the sections in the order of their entries.
inline std::string SettingsFile(std::initializer_list<SettingsValue> values = {}) {
  std::string text;
  std::string_view last;
  for (const SettingsEntry* entry : SettingsEntries) {
    if (entry->Section == last) continue;
    last = entry->Section;
    text += SettingsSection(last, values);
  }
  return text;
}

// The eleven lines a save of the defaults writes where there was no file.
inline const std::string FreshSettingsFile = SettingsFile();

// The two file errors, with the file's full path in place of %s.
inline constexpr std::string_view OpenErrorText = "ファイル %s は開けません";
inline constexpr std::string_view CreateErrorText = "ファイル %s を作成できません";

// ------------------------------------------------------------------ the setup window

inline constexpr std::string_view SetupWindowClass = "TTemoHandSetup";
inline constexpr std::string_view SetupWindowCaption = "テモの手";

// Sizes at 96 dpi.
inline constexpr int SetupWindowLeft = 345;
inline constexpr int SetupWindowTop = 413;
inline constexpr int SetupClientWidth = 285;
inline constexpr int SetupClientHeight = 130;
inline constexpr int SetupInnerBorder = 4;
// WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX; neither WS_THICKFRAME nor WS_MAXIMIZEBOX.
inline constexpr long SetupWindowStyle = 0x00C00000L | 0x00080000L | 0x00020000L;

struct Font {
  std::string_view Face;
  int Height;   // pixels at 96 dpi, as a negative LOGFONT height
  int Charset;  // SHIFTJIS_CHARSET
};
inline constexpr Font SetupWindowFont{"ＭＳ Ｐゴシック", -12, 128};

struct Control {
  std::string_view Name;
  std::string_view Class;  // the window class it is made of
  int Left, Top, Width, Height;
  std::string_view Caption;  // empty for a picker
  int TabOrder;              // -1: no tab stop
};

// The controls as designed, each with its place in the tab order. A picker is as high as its lists less 2,
// whatever its row says; its row's height is for lists 25 pixels high.
inline constexpr Control SetupControls[] = {
    {"Label1", "Static", 0, 0, 97, 25, "テモまっしぐら(&H):", -1},
    {"Label2", "Static", 0, 72, 97, 25, "セットアップ画面(&S):", -1},
    {"OKButton", "Button", 207, 104, 75, 25, "OK", 0},
    {"HideKey", "TKeyCode", 96, 0, 185, 23, "", 1},
    {"AutoStartCheck", "Button", 0, 32, 281, 17, "テモタンを自動起動(&A)", 2},
    {"SetupKey", "TKeyCode", 100, 72, 181, 23, "", 3},
    {"ShowStartCheck", "Button", 0, 50, 281, 17, "テモの手の起動を隠す(&H)", 4},
};

// ------------------------------------------------------------------ the error box and the atoms

inline constexpr std::string_view ErrorBoxCaption = "テモの手 Ver 0,00";
inline constexpr std::string_view ErrorBoxButton = "OK";

inline constexpr std::string_view HideAtomName = "TemoHand.Massigura";
inline constexpr std::string_view SetupAtomName = "TemoHand.Setup";

// ------------------------------------------------------------------ names for screen readers

// What Active Accessibility names the setup window's four lists, in reading order: the hide
// picker's modifier list and key list, then the setup picker's.
inline constexpr std::string_view SetupListNames[] = {
    "テモまっしぐら 修飾キー",
    "テモまっしぐら キー",
    "セットアップ画面 修飾キー",
    "セットアップ画面 キー",
};

}  // namespace expected
