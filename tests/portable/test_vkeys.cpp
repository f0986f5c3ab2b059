#include "keys/VKeys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
  int Input;
  std::string_view Expected;
};

TEST(VKeys, ModifierNamesUseTheLowThreeBits) {
  // clang-format off
  const NameCase cases[] = {
      {0, "(なし)"},      {1, "Alt+"},        {2, "Ctrl+"},           {3, "Ctrl+Alt+"},
      {4, "Shift+"},      {5, "Shift+Alt+"},  {6, "Shift+Ctrl+"},     {7, "Shift+Ctrl+Alt+"},
      {8, "(なし)"},      {13, "Shift+Alt+"}, {-1, "Shift+Ctrl+Alt+"}, {0x10006, "Shift+Ctrl+"},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(ModifierName(c.Input), c.Expected) << "set " << c.Input;
}

TEST(VKeys, KeyNamesFollowTheJapaneseLayout) {
  // clang-format off
  const NameCase cases[] = {
      {8, "BkSp"},        {13, "Enter"},       {28, "変換"},        {29, "無変換"},
      {37, "\u2190Left"}, {38, "\u2191Up"},    {39, "\u2192Right"}, {40, "\u2193Down"},
      {44, "Sys Req"},    {48, "0"},           {57, "9"},           {65, "A"},
      {90, "Z"},          {96, "Num 0"},       {105, "Num 9"},      {106, "Num *"},
      {107, "Num +"},     {109, "Num -"},      {110, "Num ."},      {111, "Num /"},
      {112, "F1"},        {123, "F12"},        {135, "F24"},        {144, "Pause"},
      {145, "Scroll Lock"}, {186, ":"},        {187, ";"},          {192, "@"},
      {219, "["},         {220, "\\"},         {221, "]"},          {222, "^"},
      {226, "_"},         {240, "Caps Lock"},  {242, "ひらがな"},   {243, "半角/全角"},
      // Only the low eight bits count.
      {321, "A"},         {-256 + 71, "G"},
      // Unnamed codes.
      {0, ""}, {19, ""}, {41, ""}, {42, ""}, {43, ""}, {47, ""}, {108, ""}, {136, ""}, {255, ""},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(KeyName(c.Input), c.Expected) << "code " << c.Input;
}

TEST(VKeys, FunctionKeysAndDigitsRunInOrder) {
  for (int n = 1; n <= 24; ++n) EXPECT_EQ(KeyName(111 + n), "F" + std::to_string(n));
  for (int n = 0; n <= 9; ++n) {
    EXPECT_EQ(KeyName(48 + n), std::to_string(n));
    EXPECT_EQ(KeyName(96 + n), "Num " + std::to_string(n));
  }
  for (char c = 'A'; c <= 'Z'; ++c) EXPECT_EQ(KeyName(c), std::string(1, c));
}

TEST(VKeys, ExactlyOneHundredTenKeysAreNamedFromBkSpToHankaku) {
  int named = 0, lowest = -1, highest = -1;
  for (int code = 0; code < 256; ++code) {
    if (KeyNames[static_cast<std::size_t>(code)].empty()) continue;
    ++named;
    if (lowest < 0) lowest = code;
    highest = code;
  }
  EXPECT_EQ(named, 110);
  EXPECT_EQ(lowest, 8);
  EXPECT_EQ(highest, 243);
  EXPECT_EQ(KeyName(highest), "半角/全角");
}

TEST(VKeys, ArrowsAreTheUnicodeArrowCharacters) {
  // U+2190..U+2193 in UTF-8: E2 86 90..93.
  for (int i = 0; i < 4; ++i) {
    const std::string_view name = KeyName(37 + i);
    ASSERT_GE(name.size(), 3u);
    EXPECT_EQ(static_cast<unsigned char>(name[0]), 0xE2);
    EXPECT_EQ(static_cast<unsigned char>(name[1]), 0x86);
    EXPECT_EQ(static_cast<unsigned char>(name[2]), 0x90 + i);
  }
}

TEST(VKeys, TablesAreConstantData) {
  static_assert(KeyName(71) == "G");
  static_assert(ModifierName(6) == "Shift+Ctrl+");
  static_assert(PackKeyCode(71, 6) == 393287);
  SUCCEED();
}

struct PackCase {
  const char* Name;
  int Key;
  int Modifiers;
  std::int32_t KeyCode;
};

TEST(VKeys, PackingAndUnpackingRoundTrip) {
  // clang-format off
  const PackCase cases[] = {
      {"Ctrl+Shift+G", 71, 6, 393287},
      {"Ctrl+Shift+S", 83, 6, 393299},
      {"bare BkSp", 8, 0, 8},
      {"modifier set 8", 71, 8, 0x00080047},
      {"all high bits", 0xFFFF, 0xFFFF, -1},
      {"zero", 0, 0, 0},
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(PackKeyCode(c.Key, c.Modifiers), c.KeyCode) << c.Name;
    const TKeyCodeParts parts = UnpackKeyCode(c.KeyCode);
    EXPECT_EQ(parts.Key, c.Key) << c.Name;
    EXPECT_EQ(parts.Modifiers, c.Modifiers) << c.Name;
  }
}

TEST(VKeys, PackingKeepsOnlySixteenBitsOfEachHalf) {
  EXPECT_EQ(PackKeyCode(0x10047, 0x10006), 393287);
  const TKeyCodeParts negative = UnpackKeyCode(static_cast<std::int32_t>(0x80060047u));
  EXPECT_EQ(negative.Modifiers, 0x8006) << "high word is read unsigned";
  EXPECT_EQ(negative.Key, 71);
}

}  // namespace
