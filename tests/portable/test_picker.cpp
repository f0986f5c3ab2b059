// The picker's rule as a plain value: what a picker holds after a key code is set into it.
#include "keys/Picker.h"
#include "tests/shared/Expected.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

bool KeyIsNamed(int code) { return !expected::KeyNameOf(code).empty(); }

TEST(PickerRule, AFreshPickerHoldsNoModifiersAndBackspace) {
  EXPECT_EQ(FreshPickerKeyCode, 8);
  EXPECT_EQ(FreshPickerKeyCode, PackKeyCode(expected::KeyNames.front().Code, 0));
}

TEST(PickerRule, SettingAKeyCodeTakesEachListedHalfAndKeepsTheOther) {
  struct Case {
    const char* Name;
    std::int32_t Held;
    std::int32_t Set;
    std::int32_t Holds;
  };
  const Case cases[] = {
      {"Ctrl+Shift+G into a fresh picker", 8, 393287, 393287},
      {"hexadecimal 0x60053", PackKeyCode('A', ModAlt), 0x60053, 393299},
      {"modifier set 8 keeps the modifiers", PackKeyCode('A', 3), PackKeyCode('G', 8), PackKeyCode('G', 3)},
      {"modifier set 8 into a fresh picker", 8, PackKeyCode('G', 8), PackKeyCode('G', 0)},
      {"key 19 keeps the key", PackKeyCode('A', 3), 19, PackKeyCode('A', 0)},
      {"key 0 keeps the key", PackKeyCode(112, ModAlt), PackKeyCode(0, 6), PackKeyCode(112, 6)},
      {"key 255 and set 0xFFFF keep both", PackKeyCode(243, 7), PackKeyCode(255, 0xFFFF), PackKeyCode(243, 7)},
      {"a negative key code keeps both", 8, -1, 8},
      {"key 256 + 65 is no item", PackKeyCode('S', 6), PackKeyCode(256 + 65, 1), PackKeyCode('S', 1)},
      {"the last named key", 8, PackKeyCode(243, 7), PackKeyCode(243, 7)},
  };
  for (const Case& c : cases) EXPECT_EQ(PickKeyCode(c.Held, c.Set), c.Holds) << c.Name;
}

// Every modifier set up to beyond the listed ones, with every key up to beyond the list, from a
// fresh picker and from one holding the last items: each half follows the expected lists.
TEST(PickerRule, EveryKeyCodeFollowsTheListsHalfByHalf) {
  const std::int32_t helds[] = {FreshPickerKeyCode, PackKeyCode(243, 7)};
  for (std::int32_t held : helds) {
    const TKeyCodeParts was = UnpackKeyCode(held);
    for (int modifiers : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 0x100, 0x7FFF, 0x8000, 0xFFFF}) {
      for (int key = 0; key <= 0x1FF; ++key) {
        const TKeyCodeParts holds = UnpackKeyCode(PickKeyCode(held, PackKeyCode(key, modifiers)));
        const bool listedModifiers = modifiers < static_cast<int>(expected::ModifierNames.size());
        ASSERT_EQ(holds.Modifiers, listedModifiers ? modifiers : was.Modifiers) << modifiers << ", " << key;
        ASSERT_EQ(holds.Key, KeyIsNamed(key) ? key : was.Key) << modifiers << ", " << key;
      }
    }
  }
}

}  // namespace
