// The key code picker on real windows: its lists, selections and key codes, its size rules, and
// OnChange raised by a user's pick only.
#include "controls/KeyCode.h"
#include "forms/Dpi.h"
#include "forms/Font.h"
#include "forms_test_support.h"
#include "keys/VKeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace forms_test;

namespace {

class KeyCodePicker : public testing::Test {
protected:
  void SetUp() override {
    Picker.OnChange = [this](TComboBox& sender) { Senders.push_back(&sender); };
  }

  std::string ModifierText() const { return Picker.ModifierBox().ItemText(Picker.ModifierBox().ItemIndex()); }
  std::string KeyText() const { return Picker.KeyBox().ItemText(Picker.KeyBox().ItemIndex()); }

  THostForm Host{HostLayout};
  TKeyCode Picker{Host};
  std::vector<TComboBox*> Senders;
};

TEST_F(KeyCodePicker, ListsHoldTheModifierSetsAndTheNamedKeysInOrderWithTheFirstSelected) {
  const TComboBox& modifiers = Picker.ModifierBox();
  ASSERT_EQ(modifiers.Count(), 8);
  for (int index = 0; index < 8; ++index) {
    EXPECT_EQ(modifiers.ItemText(index), ModifierName(index));
    EXPECT_EQ(modifiers.ItemValue(index), index);
  }
  const TComboBox& keys = Picker.KeyBox();
  ASSERT_EQ(keys.Count(), 110);
  int previous = -1;
  for (int index = 0; index < keys.Count(); ++index) {
    const int key = keys.ItemValue(index);
    EXPECT_GT(key, previous) << "item " << index;
    EXPECT_EQ(keys.ItemText(index), KeyName(key)) << "item " << index;
    EXPECT_FALSE(KeyName(key).empty()) << "item " << index;
    previous = key;
  }
  EXPECT_EQ(keys.ItemText(0), "BkSp");
  EXPECT_EQ(keys.ItemText(109), "半角/全角");

  EXPECT_EQ(ModifierText(), "(なし)");
  EXPECT_EQ(KeyText(), "BkSp");
  EXPECT_EQ(Picker.KeyCode(), 8);
}

TEST_F(KeyCodePicker, ListsAreStandardSelectOnlyComboBoxesOnARaisedPanel) {
  EXPECT_EQ(ClassOf(Picker.Handle()), "TKeyCode");
  for (const TComboBox* box : {&Picker.ModifierBox(), &Picker.KeyBox()}) {
    EXPECT_EQ(ClassOf(box->Handle()), "ComboBox");
    EXPECT_EQ(GetWindowLongW(box->Handle(), GWL_STYLE) & 3, CBS_DROPDOWNLIST);
    EXPECT_TRUE(GetWindowLongW(box->Handle(), GWL_STYLE) & WS_TABSTOP);
    EXPECT_EQ(GetParent(box->Handle()), Picker.Handle());
  }
  EXPECT_TRUE(GetWindowLongW(Picker.Handle(), GWL_EXSTYLE) & WS_EX_CONTROLPARENT)
      << "Tab would not reach the lists inside the picker";
}

TEST_F(KeyCodePicker, SetKeyCodeSelectsBothHalvesOrLeavesAHalfThatNoItemCarries) {
  struct Case {
    const char* Name;
    std::int32_t Start;
    std::int32_t Set;
    std::string_view Modifiers;
    std::string_view Key;
    std::int32_t Read;
  };
  const Case cases[] = {
      {"Ctrl+Shift+G", PackKeyCode(65, 1), 393287, "Shift+Ctrl+", "G", 393287},
      {"Ctrl+Shift+S", PackKeyCode(65, 1), 393299, "Shift+Ctrl+", "S", 393299},
      {"modifier set 8 keeps the modifiers", PackKeyCode(65, 3), PackKeyCode(71, 8), "Ctrl+Alt+", "G", PackKeyCode(71, 3)},
      {"key 19 keeps the key", PackKeyCode(65, 3), 19, "(なし)", "A", PackKeyCode(65, 0)},
      {"key 0 keeps the key", PackKeyCode(112, 1), PackKeyCode(0, 6), "Shift+Ctrl+", "F1", PackKeyCode(112, 6)},
      {"key 255 and set 0xFFFF keep both", PackKeyCode(243, 7), PackKeyCode(255, 0xFFFF), "Shift+Ctrl+Alt+", "半角/全角",
       PackKeyCode(243, 7)},
      {"a negative key code", PackKeyCode(8, 0), -1, "(なし)", "BkSp", 8},
      {"the arrows", 0, PackKeyCode(37, 4), "Shift+", "\u2190Left", PackKeyCode(37, 4)},
  };
  for (const Case& c : cases) {
    Picker.SetKeyCode(c.Start);
    Picker.SetKeyCode(c.Set);
    EXPECT_EQ(ModifierText(), c.Modifiers) << c.Name;
    EXPECT_EQ(KeyText(), c.Key) << c.Name;
    EXPECT_EQ(Picker.KeyCode(), c.Read) << c.Name;
  }
}

TEST_F(KeyCodePicker, EveryListedCombinationSurvivesTheRoundTrip) {
  int checked = 0;
  for (int modifiers = 0; modifiers < 8; ++modifiers) {
    for (int key = 0; key < 256; ++key) {
      if (KeyName(key).empty()) continue;
      const std::int32_t keyCode = PackKeyCode(key, modifiers);
      Picker.SetKeyCode(keyCode);
      ASSERT_EQ(Picker.KeyCode(), keyCode) << "modifiers " << modifiers << ", key " << key;
      ASSERT_EQ(Picker.Modifiers(), modifiers);
      ASSERT_EQ(Picker.Key(), key);
      ++checked;
    }
  }
  EXPECT_EQ(checked, 8 * 110);
}

TEST_F(KeyCodePicker, SettingAValueNoItemCarriesLeavesThatHalfAlone) {
  Picker.SetKeyCode(PackKeyCode(83, 6));
  for (int value : {-1, 8, 9, 0x10006}) {
    Picker.SetModifiers(value);
    EXPECT_EQ(Picker.Modifiers(), 6) << "modifiers " << value;
  }
  for (int value : {-1, 0, 19, 41, 108, 255, 256, 256 + 65}) {
    Picker.SetKey(value);
    EXPECT_EQ(Picker.Key(), 83) << "key " << value;
  }
  Picker.SetModifiers(1);
  Picker.SetKey(9);
  EXPECT_EQ(Picker.KeyCode(), PackKeyCode(9, 1));
}

TEST_F(KeyCodePicker, ModifierListTakesHalfTheWidthTruncatedAndTheKeyListTheRest) {
  struct Case {
    int Width;
    int ModifierWidth;
  };
  const Case cases[] = {{185, 92}, {181, 90}, {200, 100}, {239, 119}};
  for (const Case& c : cases) {
    Picker.SetBounds(10, 20, c.Width, 40);
    ASSERT_EQ(Picker.Width(), c.Width);
    const RECT modifiers = BoundsOf(Picker.ModifierBox().Handle());
    const RECT keys = BoundsOf(Picker.KeyBox().Handle());
    EXPECT_EQ(modifiers.right - modifiers.left, c.ModifierWidth) << "picker " << c.Width;
    EXPECT_EQ(modifiers.left, TPanel::BevelWidth) << "picker " << c.Width;
    EXPECT_EQ(modifiers.top, TPanel::BevelWidth) << "picker " << c.Width;
    EXPECT_EQ(keys.left, modifiers.right) << "picker " << c.Width;
    EXPECT_EQ(keys.right, c.Width - TPanel::BevelWidth) << "picker " << c.Width;
  }
}

TEST_F(KeyCodePicker, HeightFollowsTheListsAndWidthStaysWithinTenToTwentyFontHeights) {
  const int listHeight = Picker.KeyBox().Height();
  ASSERT_GT(listHeight, 12) << "the closed list is taller than its font";
  const int dpi = Picker.Dpi();
  struct Case {
    int Width;
    int Height;
    int ExpectedWidth;
  };
  const Case cases[] = {
      {185, 23, 185},
      {185, 100, 185},
      {500, 5, ScaleForDpi(240, dpi)},
      {50, 23, ScaleForDpi(120, dpi)},
  };
  for (const Case& c : cases) {
    Picker.SetBounds(0, 0, c.Width, c.Height);
    EXPECT_EQ(Picker.Height(), listHeight - 2) << c.Width << " x " << c.Height;
    EXPECT_EQ(Picker.Width(), c.ExpectedWidth) << c.Width << " x " << c.Height;
  }
}

TEST_F(KeyCodePicker, ANewFontChangesTheHeightButNotTheWidthLimits) {
  const int dpi = Picker.Dpi();
  const int smallList = Picker.KeyBox().Height();
  const TFont large = MakeFont({"ＭＳ Ｐゴシック", -24, SHIFTJIS_CHARSET}, dpi);
  Picker.SetFont(large.Get(), -24, dpi);
  EXPECT_GT(Picker.KeyBox().Height(), smallList);
  EXPECT_EQ(Picker.Height(), Picker.KeyBox().Height() - 2);
  EXPECT_EQ(Picker.Constraints.MinWidth, ScaleForDpi(120, dpi)) << "width limits come from the font at construction";
  EXPECT_EQ(Picker.Constraints.MaxWidth, ScaleForDpi(240, dpi));
  Picker.SetFont(Host.Font(), Host.FontHeight(), dpi);
  EXPECT_EQ(Picker.KeyBox().Height(), smallList);
}

TEST_F(KeyCodePicker, ANewDpiScalesTheWidthLimits) {
  const int dpi = Picker.Dpi() * 3 / 2;
  const TFont font = MakeFont(HostLayout.Font, dpi);
  Picker.SetFont(font.Get(), HostLayout.Font.Height, dpi);
  EXPECT_EQ(Picker.Constraints.MinWidth, ScaleForDpi(120, dpi));
  EXPECT_EQ(Picker.Constraints.MaxWidth, ScaleForDpi(240, dpi));
  EXPECT_EQ(Picker.Height(), Picker.KeyBox().Height() - 2);
  Picker.SetFont(Host.Font(), Host.FontHeight(), Host.Dpi());
}

TEST(KeyCodePickerFont, WidthLimitsComeFromTheOwnersFontHeight) {
  constexpr TFormLayout largeFont = [] {
    TFormLayout layout = HostLayout;
    layout.Font.Height = -16;
    return layout;
  }();
  THostForm host(largeFont);
  TKeyCode picker(host);
  EXPECT_EQ(picker.Constraints.MinWidth, ScaleForDpi(160, host.Dpi()));
  EXPECT_EQ(picker.Constraints.MaxWidth, ScaleForDpi(320, host.Dpi()));
}

TEST_F(KeyCodePicker, SettersRaiseNoOnChange) {
  Picker.SetKeyCode(393287);
  Picker.SetModifiers(2);
  Picker.SetKey(72);
  Picker.SetKeyCode(19);
  EXPECT_TRUE(Senders.empty());
  EXPECT_EQ(Picker.KeyCode(), PackKeyCode(72, 0));
}

TEST_F(KeyCodePicker, AUsersPickRaisesOnChangeWithTheListAsSender) {
  struct Case {
    const char* Name;
    TComboBox& Box;
    UINT Message;
    WPARAM Key;
    int Value;  // selected afterwards
  };
  const Case cases[] = {
      {"Down in the modifier list", Picker.ModifierBox(), WM_KEYDOWN, VK_DOWN, 7},
      {"Down in the key list", Picker.KeyBox(), WM_KEYDOWN, VK_DOWN, 27},
      {"typing G in the key list", Picker.KeyBox(), WM_CHAR, 'g', 71},
      {"Up in the modifier list", Picker.ModifierBox(), WM_KEYDOWN, VK_UP, 6},
  };
  Picker.SetKeyCode(PackKeyCode(13, 6));  // Shift+Ctrl+, Enter
  for (const Case& c : cases) {
    Senders.clear();
    SendMessageW(c.Box.Handle(), c.Message, c.Key, 1);
    ASSERT_EQ(Senders.size(), 1u) << c.Name;
    EXPECT_EQ(Senders[0], &c.Box) << c.Name;
    EXPECT_EQ(c.Box.ItemValue(c.Box.ItemIndex()), c.Value) << c.Name;
  }
}

TEST_F(KeyCodePicker, KeysPressedInTheFocusedListReachItThroughTheMessageLoop) {
  Host.Show();
  SetForegroundWindow(Host.Handle());
  SetFocus(Picker.KeyBox().Handle());
  ASSERT_TRUE(WaitFor([&] { return GetFocus() == Picker.KeyBox().Handle(); }));
  Picker.SetKeyCode(PackKeyCode(65, 2));
  PostKey(WM_KEYDOWN, VK_DOWN);
  ASSERT_TRUE(WaitFor([&] { return !Senders.empty(); }));
  EXPECT_EQ(Senders[0], &Picker.KeyBox());
  EXPECT_EQ(Picker.KeyCode(), PackKeyCode(66, 2));
}

}  // namespace
