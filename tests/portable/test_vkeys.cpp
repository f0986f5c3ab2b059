/*
 * Checks the names of keys and modifier sets, and the packing of both into one 32-bit key code,
 * against the expected tables shared by the tests. A key code holds the key in its low sixteen
 * bits and the modifier set in its high sixteen. Packing keeps all of those bits, while the name
 * lookups reduce what they get further, to eight bits for a key and three for a set. The tests
 * share no state and can run in any order.
 */
#include "keys/VKeys.h"
#include "tests/shared/Expected.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VKeys, ModifierBitsAreTheHotkeyFlags) {
  // MOD_ALT, MOD_CONTROL and MOD_SHIFT, as the settings file's key codes carry them.
  EXPECT_EQ(ModAlt, 1);
  EXPECT_EQ(ModCtrl, 2);
  EXPECT_EQ(ModShift, 4);
}

TEST(VKeys, EveryModifierSetHasItsNameAndOnlyTheLowThreeBitsCount) {
  for (int set = 0; set < 8; ++set)
    EXPECT_EQ(ModifierName(set), expected::ModifierNames[static_cast<std::size_t>(set)]) << "set " << set;
  struct Case {
    int Input;
    int Set;
  };
  // 13 is binary 1101, so its low three bits give 5, Alt+Shift. -1 has all bits set and gives 7.
  const Case cases[] = {{8, 0}, {13, 5}, {-1, 7}, {0x10006, 6}};
  for (const Case& c : cases)
    EXPECT_EQ(ModifierName(c.Input), expected::ModifierNames[static_cast<std::size_t>(c.Set)]) << "set " << c.Input;
}

TEST(VKeys, EveryCodeHasItsNameOrNone) {
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(KeyName(code), expected::KeyNameOf(code)) << "code " << code;
  }
}

TEST(VKeys, OnlyTheLowEightBitsOfAKeyCount) {
  struct Case {
    int Input;
    int Code;
  };
  // The low byte is taken for negative numbers too: -256 + 71 ends in 0x47 and names key 71, and
  // -1 ends in 0xFF.
  const Case cases[] = {{321, 65}, {-256 + 71, 71}, {256 + 29, 29}, {0x10000 + 243, 243}, {256 + 19, 19}, {-1, 255}};
  for (const Case& c : cases) EXPECT_EQ(KeyName(c.Input), expected::KeyNameOf(c.Code)) << "code " << c.Input;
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
    // An empty entry in the table means that the key has no name.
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
    // Codes 37 to 40 run left, up, right, down, the same order as U+2190 to U+2193, so the last
    // byte grows with i.
    const std::string_view name = KeyName(37 + i);
    ASSERT_GE(name.size(), 3u);
    EXPECT_EQ(static_cast<unsigned char>(name[0]), 0xE2);
    EXPECT_EQ(static_cast<unsigned char>(name[1]), 0x86);
    EXPECT_EQ(static_cast<unsigned char>(name[2]), 0x90 + i);
  }
}

TEST(VKeys, TablesAreConstantData) {
  // Each evaluated while compiling; a changed name fails here, not the build.
  constexpr std::string_view key = KeyName(71);
  constexpr std::string_view modifiers = ModifierName(6);
  // 6 * 65536 + 71 = 393287.
  constexpr std::int32_t keyCode = PackKeyCode(71, 6);
  EXPECT_EQ(key, expected::KeyNameOf(71));
  EXPECT_EQ(modifiers, expected::ModifierNames[6]);
  EXPECT_EQ(keyCode, 393287);
}

struct PackCase {
  const char* Name;
  int Key;
  int Modifiers;
  std::int32_t KeyCode;
};

// Each half must come back unsigned: two halves of 0xFFFF pack to -1 and unpack to 0xFFFF, not to
// -1. Set 8 survives packing as well, although ModifierName would treat it as 0.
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
  // With the top bit set the code is negative, and a plain signed shift would give 0xFFFF8006 for
  // the high word.
  const TKeyCodeParts negative = UnpackKeyCode(static_cast<std::int32_t>(0x80060047u));
  EXPECT_EQ(negative.Modifiers, 0x8006) << "high word is read unsigned";
  EXPECT_EQ(negative.Key, 71);
}

}  // namespace
