// The key code picker on real windows: its lists, selections and key codes, its size rules, and
// the user's picks through the keyboard.
#include "controls/KeyCode.h"
#include "forms/Dpi.h"
#include "forms/Font.h"
#include "support/Agent.h"
#include "support/Forms.h"
#include "keys/Picker.h"
#include "keys/VKeys.h"
#include "tests/shared/Expected.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace forms_test;

namespace {

// Left, top, width and height at 96 dpi. The width of 185 lies between MinWidth and MaxWidth, so
// the picker keeps it. The height of 23 does not survive, because the picker takes its height from
// its lists.
constexpr TControlLayout PickerRow{10, 20, 185, 23, ""};
constexpr int AllModifiers = ModShift | ModCtrl | ModAlt;

// The width limits at 96 dpi in the 12-pixel font of the test's form: 10 and 20 times its height.
constexpr int MinWidth = 120;
constexpr int MaxWidth = 240;

// The set of modifier bits is itself the index into the names, so it must be from 0 to 7. Nothing
// checks the range here.
std::string_view ModifiersNamed(int set) { return expected::ModifierNames[static_cast<std::size_t>(set)]; }

// Reads the number stored with an item, not its text or position. For an index past the end
// Windows answers CB_ERR, which is -1 and matches no expected value.
int ItemValueOf(HWND comboBox, int index) {
  return static_cast<int>(SendMessageW(comboBox, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

// FitSize needs no window, so the rule is checked with plain numbers. The wanted height has no
// effect: 41, 5 and 0 all end as 21 - 2 = 19. Only the width is clamped: 500 becomes 240, 50
// becomes 120, and the limits 120 and 240 themselves stay as they are.
TEST(KeyCodeSize, HeightIsTheListsLessTwoAndWidthStaysWithinItsLimits) {
  struct Case {
    SIZE Wanted;
    SIZE Expected;
  };
  // Lists 21 pixels high, limits 120 and 240.
  const Case cases[] = {
      {{185, 41}, {185, 19}}, {{185, 19}, {185, 19}}, {{500, 5}, {240, 19}},
      {{50, 23}, {120, 19}},  {{120, 0}, {120, 19}},  {{240, 100}, {240, 19}},
  };
  for (const Case& c : cases) {
    const SIZE size = TKeyCode::FitSize(c.Wanted, 21, 120, 240);
    EXPECT_EQ(size.cx, c.Expected.cx) << c.Wanted.cx << " x " << c.Wanted.cy;
    EXPECT_EQ(size.cy, c.Expected.cy) << c.Wanted.cx << " x " << c.Wanted.cy;
  }
}

// Gives each test a fresh form with a picker on it. The tests change the picker through its
// setters, its bounds or messages to its lists, then compare what KeyCode() reports with what the
// real combo boxes show, so that a difference between the two is noticed.
class KeyCodePicker : public testing::Test {
protected:
  std::string ModifierText() const { return SelectedTextOf(Picker.ModifierBox().Handle()); }
  std::string KeyText() const { return SelectedTextOf(Picker.KeyBox().Handle()); }

  // Host must be declared before Picker: the picker is built on it as its parent, and members are
  // destroyed in reverse order, so the picker goes first.
  THostForm Host{HostLayout};
  TKeyCode Picker{Host, PickerRow};
};

TEST_F(KeyCodePicker, ListsHoldTheModifierSetsAndTheNamedKeysInOrderWithTheFirstSelected) {
  const HWND modifiers = Picker.ModifierBox().Handle();
  const std::vector<std::wstring> modifierItems = support::ComboItems(modifiers);
  // The sizes must agree before the loop, which indexes both sequences by the same number.
  ASSERT_EQ(modifierItems.size(), expected::ModifierNames.size());
  for (std::size_t index = 0; index < expected::ModifierNames.size(); ++index) {
    EXPECT_EQ(Narrow(modifierItems[index]), expected::ModifierNames[index]) << "modifier item " << index;
    // Here an item's value equals its position, which is what lets ModifiersNamed use a set of
    // bits as an index.
    EXPECT_EQ(ItemValueOf(modifiers, static_cast<int>(index)), static_cast<int>(index)) << "modifier item " << index;
  }
  const HWND keys = Picker.KeyBox().Handle();
  const std::vector<std::wstring> keyItems = support::ComboItems(keys);
  ASSERT_EQ(keyItems.size(), expected::KeyNames.size());
  for (std::size_t index = 0; index < expected::KeyNames.size(); ++index) {
    const expected::NamedKey& key = expected::KeyNames[index];
    EXPECT_EQ(Narrow(keyItems[index]), key.Name) << "key item " << index << ", code " << key.Code;
    // In this list the value is the key's code and differs from the position, because the listed
    // codes have gaps, for example at 19.
    EXPECT_EQ(ItemValueOf(keys, static_cast<int>(index)), key.Code) << "key item " << index << ", " << key.Name;
  }

  EXPECT_EQ(ModifierText(), expected::ModifierNames.front());
  EXPECT_EQ(KeyText(), expected::KeyNames.front().Name);
  EXPECT_EQ(Picker.KeyCode(), PackKeyCode(expected::KeyNames.front().Code, 0));
}

TEST_F(KeyCodePicker, ListsAreStandardSelectOnlyComboBoxesOnARaisedPanel) {
  EXPECT_EQ(ClassOf(Picker.Handle()), "TKeyCode");
  EXPECT_EQ(GetParent(Picker.Handle()), Host.Handle());
  for (const TComboBox* box : {&Picker.ModifierBox(), &Picker.KeyBox()}) {
    EXPECT_EQ(ClassOf(box->Handle()), "ComboBox");
    // The combo box kind fills the two lowest style bits: 1 is simple, 2 is drop-down and 3 is the
    // select-only list. The mask and the comparison are both needed, since a test for any set bit
    // would accept all three.
    EXPECT_EQ(GetWindowLongW(box->Handle(), GWL_STYLE) & 3, CBS_DROPDOWNLIST);
    EXPECT_TRUE(GetWindowLongW(box->Handle(), GWL_STYLE) & WS_TABSTOP);
    EXPECT_EQ(GetParent(box->Handle()), Picker.Handle());
    EXPECT_EQ(FontOf(box->Handle()).lfHeight, Scaled(HostLayout.Font.Height, Host.Dpi()));
  }
  EXPECT_TRUE(GetWindowLongW(Picker.Handle(), GWL_EXSTYLE) & WS_EX_CONTROLPARENT)
      << "Tab would not reach the lists inside the picker";
}

TEST_F(KeyCodePicker, SitsAtItsRowAsHighAsItsListsLessTwo) {
  const int dpi = Picker.Dpi();
  const RECT bounds = BoundsOf(Picker.Handle());
  // The scaled row gives the left, top and right edges only. Its bottom is not compared, since the
  // height comes from the lists.
  const RECT row = ScaledRow(PickerRow, dpi);
  EXPECT_EQ(bounds.left, row.left);
  EXPECT_EQ(bounds.top, row.top);
  EXPECT_EQ(bounds.right, row.right);
  EXPECT_EQ(bounds.bottom - bounds.top, Picker.KeyBox().Height() - 2);
}

// Each list opens eight items high, with a scroll bar when it holds more; filled, neither is left
// hidden or open by the filling.
TEST_F(KeyCodePicker, EachListOpensEightItemsHigh) {
  ShowWindow(Host.Handle(), SW_SHOWNOACTIVATE);
  for (const TComboBox* box : {&Picker.ModifierBox(), &Picker.KeyBox()}) {
    const HWND combo = box->Handle();
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(combo, &info));
    EXPECT_TRUE(IsWindowVisible(combo));
    EXPECT_FALSE(IsWindowVisible(info.hwndList)) << "the open list shows before the user opens it";

    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    EXPECT_TRUE(IsWindowVisible(info.hwndList));
    RECT client{};
    GetClientRect(info.hwndList, &client);
    const auto itemHeight = static_cast<int>(SendMessageW(info.hwndList, LB_GETITEMHEIGHT, 0, 0));
    ASSERT_GT(itemHeight, 0);
    EXPECT_EQ(client.bottom / itemHeight, 8) << box->Count() << " items";
    EXPECT_EQ((GetWindowLongW(info.hwndList, GWL_STYLE) & WS_VSCROLL) != 0, box->Count() > 8) << box->Count();
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_FALSE(IsWindowVisible(info.hwndList));
  }
}

// Active Accessibility names each list after the label just before it; the labels are never
// shown and mark no access key, so nothing a user sees or presses changes.
TEST(KeyCodePickerNames, EachListIsNamedByAHiddenLabelJustBeforeIt) {
  THostForm host(HostLayout);
  const TKeyCode picker(host, PickerRow, {"修飾キーの名前", "キーの名前"});
  struct Case {
    const TComboBox& List;
    std::wstring_view Name;
  };
  const Case cases[] = {{picker.ModifierBox(), L"修飾キーの名前"}, {picker.KeyBox(), L"キーの名前"}};
  for (const Case& c : cases) {
    EXPECT_EQ(support::LabelNameOf(c.List.Handle()), std::wstring(c.Name));
    const HWND label = GetWindow(c.List.Handle(), GW_HWNDPREV);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(ClassOf(label), "Static");
    const LONG style = GetWindowLongW(label, GWL_STYLE);
    EXPECT_FALSE(style & WS_VISIBLE) << Narrow(c.Name) << " is shown";
    EXPECT_TRUE(style & SS_NOPREFIX) << Narrow(c.Name) << " could mark an access key";
    EXPECT_FALSE(style & (WS_TABSTOP | WS_GROUP)) << Narrow(c.Name);
  }
  // The Tab key still stops at the two lists only.
  EXPECT_EQ(GetNextDlgTabItem(picker.Handle(), nullptr, FALSE), picker.ModifierBox().Handle());
  EXPECT_EQ(GetNextDlgTabItem(picker.Handle(), picker.ModifierBox().Handle(), FALSE), picker.KeyBox().Handle());
}

TEST_F(KeyCodePicker, OnChangeTellsOfAUsersPickInEitherListAndOfNothingElse) {
  std::vector<HWND> changed;
  Picker.OnChange = [&](const TComboBox& list) { changed.push_back(list.Handle()); };
  Picker.SetKeyCode(PackKeyCode('A', ModCtrl));
  Picker.SetModifiers(ModAlt);
  Picker.SetKey('B');
  EXPECT_TRUE(changed.empty()) << "a selection made by the program";
  SendMessageW(Picker.KeyBox().Handle(), WM_KEYDOWN, VK_DOWN, 1);
  SendMessageW(Picker.ModifierBox().Handle(), WM_KEYDOWN, VK_DOWN, 1);
  EXPECT_EQ(changed, (std::vector<HWND>{Picker.KeyBox().Handle(), Picker.ModifierBox().Handle()}));
  EXPECT_EQ(Picker.KeyCode(), PackKeyCode('C', ModCtrl));
}

TEST(KeyCodePickerLifetime, APickerGoneBeforeItsWindowNoLongerTakesItsMessages) {
  THostForm host(HostLayout);
  // Held by pointer so that the picker can be destroyed while its host, and with it the window,
  // still exists.
  auto picker = std::make_unique<TKeyCode>(host, PickerRow);
  const HWND window = picker->Handle();
  ASSERT_EQ(TWindow::FromHandle(window), picker.get());
  picker.reset();
  ASSERT_TRUE(IsWindow(window)) << "the window goes with its parent";
  EXPECT_EQ(TWindow::FromHandle(window), nullptr);
  // SetWindowPos sends its messages to a window of the same thread before it returns, so a handler
  // still tied to the destroyed picker would run within this call. No expectation follows: getting
  // past it is the check.
  SetWindowPos(window, nullptr, 0, 0, 300, 40, SWP_NOZORDER | SWP_NOACTIVATE);  // would reach the picker's Resize
}

TEST_F(KeyCodePicker, SetKeyCodeSelectsBothHalvesOrLeavesAHalfThatNoItemCarries) {
  struct Case {
    const char* Name;
    std::int32_t Start;
    std::int32_t Set;
    std::int32_t Read;  // the selections show its names
  };
  // The modifiers are the high 16 bits and the key the low 16, so 0x60053 is set 6 (Ctrl+Shift)
  // with key 0x53, 'S'. Each half is decided on its own: 19 means set 0 with key 19, so the
  // modifiers are cleared while 'A' stays.
  const Case cases[] = {
      {"Ctrl+Shift+G", PackKeyCode('A', ModAlt), PackKeyCode('G', ModCtrl | ModShift),
       PackKeyCode('G', ModCtrl | ModShift)},
      {"hexadecimal 0x60053", PackKeyCode('A', ModAlt), 0x60053, PackKeyCode('S', ModCtrl | ModShift)},
      {"modifier set 8 keeps the modifiers", PackKeyCode('A', ModCtrl | ModAlt), PackKeyCode('G', 8),
       PackKeyCode('G', ModCtrl | ModAlt)},
      {"key 19 keeps the key", PackKeyCode('A', ModCtrl | ModAlt), 19, PackKeyCode('A', 0)},
      {"key 0 keeps the key", PackKeyCode(VK_F1, ModAlt), PackKeyCode(0, ModShift | ModCtrl),
       PackKeyCode(VK_F1, ModShift | ModCtrl)},
      {"key 255 and set 0xFFFF keep both", PackKeyCode(243, AllModifiers), PackKeyCode(255, 0xFFFF),
       PackKeyCode(243, AllModifiers)},
      {"a negative key code", PackKeyCode(VK_BACK, 0), -1, PackKeyCode(VK_BACK, 0)},
      {"the arrows", 0, PackKeyCode(VK_LEFT, ModShift), PackKeyCode(VK_LEFT, ModShift)},
  };
  for (const Case& c : cases) {
    // The start value makes a half that is left alone recognizable. The picker is not reset
    // between cases: the last one starts from 0, which clears the modifiers but leaves the key of
    // the case before, as no item has key 0.
    Picker.SetKeyCode(c.Start);
    Picker.SetKeyCode(c.Set);
    const TKeyCodeParts read = UnpackKeyCode(c.Read);
    EXPECT_EQ(ModifierText(), ModifiersNamed(read.Modifiers)) << c.Name;
    EXPECT_EQ(KeyText(), expected::KeyNameOf(read.Key)) << c.Name;
    EXPECT_EQ(Picker.KeyCode(), c.Read) << c.Name;
  }
}

TEST_F(KeyCodePicker, EveryListedCombinationSurvivesTheRoundTrip) {
  int checked = 0;
  for (int modifiers = 0; modifiers < static_cast<int>(expected::ModifierNames.size()); ++modifiers) {
    for (const expected::NamedKey& key : expected::KeyNames) {
      const std::int32_t keyCode = PackKeyCode(key.Code, modifiers);
      Picker.SetKeyCode(keyCode);
      // Assertions rather than expectations, so that a general fault stops at the first
      // combination instead of being reported for hundreds.
      ASSERT_EQ(Picker.KeyCode(), keyCode) << "modifiers " << modifiers << ", key " << key.Name;
      ASSERT_EQ(Picker.Modifiers(), modifiers);
      ASSERT_EQ(Picker.Key(), key.Code);
      ++checked;
    }
  }
  // Guards the loops themselves: with shortened or empty tables they would pass while checking
  // less. 8 modifier sets times 110 keys make 880 combinations.
  EXPECT_EQ(checked, 8 * 110);
}

// The rule the setup window follows while it has no pickers is the one a real picker follows:
// for every modifier set up to beyond the listed ones and every key up to beyond the list, set
// into a fresh picker and into one holding other items, the picker shows what the rule holds.
TEST_F(KeyCodePicker, ShowsWhatThePickerRuleHoldsForEveryKeyCode) {
  ASSERT_EQ(Picker.KeyCode(), FreshPickerKeyCode) << "a fresh picker";
  const std::int32_t helds[] = {FreshPickerKeyCode, PackKeyCode(243, AllModifiers), PackKeyCode('G', ModAlt)};
  int checked = 0;
  for (std::int32_t held : helds) {
    for (int modifiers : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x8000, 0xFFFF}) {
      for (int key : {0, 1, 7, 8, 9, 19, 255, 256, 256 + 65, 0xFFFF}) {
        const std::int32_t keyCode = PackKeyCode(key, modifiers);
        Picker.SetKeyCode(held);
        Picker.SetKeyCode(keyCode);
        const std::int32_t holds = PickKeyCode(held, keyCode);
        const TKeyCodeParts parts = UnpackKeyCode(holds);
        ASSERT_EQ(Picker.KeyCode(), holds) << "from " << held << ", set " << modifiers << " + " << key;
        ASSERT_EQ(ModifierText(), ModifiersNamed(parts.Modifiers)) << modifiers << " + " << key;
        ASSERT_EQ(KeyText(), expected::KeyNameOf(parts.Key)) << modifiers << " + " << key;
        ++checked;
      }
      // Every key once more, from the picker as the last set left it.
      for (int key = 0; key < 256; ++key) {
        const std::int32_t before = Picker.KeyCode();
        const std::int32_t keyCode = PackKeyCode(key, modifiers);
        Picker.SetKeyCode(keyCode);
        ASSERT_EQ(Picker.KeyCode(), PickKeyCode(before, keyCode)) << "set " << modifiers << " + " << key;
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 3 * 12 * (10 + 256));
}

TEST_F(KeyCodePicker, SettingAValueNoItemCarriesLeavesThatHalfAlone) {
  Picker.SetKeyCode(PackKeyCode('S', ModShift | ModCtrl));
  // 8 is the first number past the last set, 7. 9 would turn into 1, Alt alone, if it were cut to
  // its three low bits.
  for (int value : {-1, 8, 9, 0x10006}) {
    Picker.SetModifiers(value);
    EXPECT_EQ(Picker.Modifiers(), ModShift | ModCtrl) << "modifiers " << value;
  }
  // 256 + 65 would become 'A' if it were cut to one byte, so the whole number has to be compared
  // with the items.
  for (int value : {-1, 0, 19, 41, 108, 255, 256, 256 + 65}) {
    Picker.SetKey(value);
    EXPECT_EQ(Picker.Key(), 'S') << "key " << value;
  }
  // Listed values must still be taken after the refused ones.
  Picker.SetModifiers(ModAlt);
  Picker.SetKey(VK_TAB);
  EXPECT_EQ(Picker.KeyCode(), PackKeyCode(VK_TAB, ModAlt));
}

TEST_F(KeyCodePicker, ModifierListTakesHalfTheWidthTruncatedAndTheKeyListTheRest) {
  struct Case {
    int Width;
    int ModifierWidth;
  };
  // Half of 185 is 92.5, truncated to 92. The half is taken of the full width, bevels included, so
  // both bevels come out of the key list, which gets 185 - 92 - 2 * BevelWidth.
  const Case cases[] = {{185, 92}, {181, 90}, {200, 100}, {239, 119}};
  for (const Case& c : cases) {
    Picker.SetBounds(10, 20, c.Width, 40);
    // These widths fit the limits of 120 and 240 at 96 dpi. Where the display's scale makes the
    // picker clamp one, the expected halves no longer apply and the test stops.
    ASSERT_EQ(Picker.Width(), c.Width);
    const RECT modifiers = BoundsOf(Picker.ModifierBox().Handle());
    const RECT keys = BoundsOf(Picker.KeyBox().Handle());
    EXPECT_EQ(modifiers.right - modifiers.left, c.ModifierWidth) << "picker " << c.Width;
    EXPECT_EQ(modifiers.left, TKeyCode::BevelWidth) << "picker " << c.Width;
    EXPECT_EQ(modifiers.top, TKeyCode::BevelWidth) << "picker " << c.Width;
    EXPECT_EQ(keys.left, modifiers.right) << "picker " << c.Width;
    EXPECT_EQ(keys.right, c.Width - TKeyCode::BevelWidth) << "picker " << c.Width;
  }
}

// The widths the picker takes when asked for one far too narrow and one far too wide.
struct TWidthLimits {
  int Min;
  int Max;
};

// Finds the limits from outside by asking for widths beyond both ends and reading what the picker
// settled on. The bounds are read first and asked for again at the end, so that a caller can go on
// with the picker as it was.
TWidthLimits WidthLimitsOf(TKeyCode& picker) {
  const RECT bounds = BoundsOf(picker.Handle());
  picker.SetBounds(bounds.left, bounds.top, 1, 1);
  const int min = picker.Width();
  picker.SetBounds(bounds.left, bounds.top, 10000, 1);
  const int max = picker.Width();
  picker.SetBounds(bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top);
  return {min, max};
}

TEST_F(KeyCodePicker, HeightFollowsTheListsAndWidthStaysWithinTenToTwentyFontHeights) {
  const int listHeight = Picker.KeyBox().Height();
  // Font heights are negative here, meaning character height, hence the minus sign. The check
  // makes sure that the measured list height is a real one before the cases rely on it.
  ASSERT_GT(listHeight, -HostLayout.Font.Height) << "the closed list is taller than its font";
  const int dpi = Picker.Dpi();
  struct Case {
    int Width;
    int Height;
    int ExpectedWidth;
  };
  const Case cases[] = {
      {Scaled(185, dpi), 23, Scaled(185, dpi)},
      {Scaled(185, dpi), 100, Scaled(185, dpi)},
      {Scaled(500, dpi), 5, Scaled(MaxWidth, dpi)},
      {Scaled(50, dpi), 23, Scaled(MinWidth, dpi)},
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
  const TWidthLimits before = WidthLimitsOf(Picker);
  EXPECT_EQ(before.Min, Scaled(MinWidth, dpi));
  EXPECT_EQ(before.Max, Scaled(MaxWidth, dpi));

  // Doubles the height from 12 to 24 pixels at 96 dpi. Limits worked out anew from this font would
  // be 240 and 480 instead of 120 and 240, so the comparison below tells the two rules apart.
  const TFont large = MakeFont({HostLayout.Font.Name, 2 * HostLayout.Font.Height, HostLayout.Font.Charset}, dpi);
  Picker.SetFont(large.Get(), dpi);
  EXPECT_GT(Picker.KeyBox().Height(), smallList);
  EXPECT_EQ(Picker.Height(), Picker.KeyBox().Height() - 2);
  const TWidthLimits after = WidthLimitsOf(Picker);
  EXPECT_EQ(after.Min, before.Min) << "width limits come from the font at construction";
  EXPECT_EQ(after.Max, before.Max);
  // The large font ends with this test body, while the picker lives until the fixture is
  // destroyed, so the host's font goes back first. The list must then return to its old height.
  Picker.SetFont(Host.Font(), dpi);
  EXPECT_EQ(Picker.KeyBox().Height(), smallList);
}

TEST_F(KeyCodePicker, ANewDpiScalesTheWidthLimits) {
  // Half as much again: from 96 dpi this gives 144, where the limits become 180 and 360.
  // Multiplying before dividing keeps the integer arithmetic from cutting 3 / 2 down to 1.
  const int dpi = Picker.Dpi() * 3 / 2;
  const TFont font = MakeFont(HostLayout.Font, dpi);
  Picker.SetFont(font.Get(), dpi);
  const TWidthLimits limits = WidthLimitsOf(Picker);
  EXPECT_EQ(limits.Min, Scaled(MinWidth, dpi));
  EXPECT_EQ(limits.Max, Scaled(MaxWidth, dpi));
  EXPECT_EQ(Picker.Height(), Picker.KeyBox().Height() - 2);
  Picker.SetFont(Host.Font(), Host.Dpi());
}

TEST(KeyCodePickerFont, WidthLimitsComeFromTheOwnersFontHeight) {
  // The usual form with only the font height changed. At 16 pixels, 10 and 20 times the height
  // give the 160 and 320 expected below.
  constexpr TFormLayout largeFont = [] {
    TFormLayout layout = HostLayout;
    layout.Font.Height = -16;
    return layout;
  }();
  THostForm host(largeFont);
  TKeyCode picker(host, PickerRow);
  const TWidthLimits limits = WidthLimitsOf(picker);
  EXPECT_EQ(limits.Min, Scaled(160, host.Dpi()));
  EXPECT_EQ(limits.Max, Scaled(320, host.Dpi()));
}

TEST_F(KeyCodePicker, AUsersPickInEitherListChangesTheKeyCode) {
  struct Case {
    const char* Name;
    const TComboBox& Box;
    UINT Message;
    WPARAM Key;
    std::int32_t Read;
  };
  // The cases build on each other, so their order matters: Down moves set 6 to 7, Down moves
  // Return to Escape, 'g' selects G whatever its case, and Up goes back from set 7 to 6. Each
  // leaves the other list's selection alone.
  const Case cases[] = {
      {"Down in the modifier list", Picker.ModifierBox(), WM_KEYDOWN, VK_DOWN, PackKeyCode(VK_RETURN, AllModifiers)},
      {"Down in the key list", Picker.KeyBox(), WM_KEYDOWN, VK_DOWN, PackKeyCode(VK_ESCAPE, AllModifiers)},
      {"typing G in the key list", Picker.KeyBox(), WM_CHAR, 'g', PackKeyCode('G', AllModifiers)},
      {"Up in the modifier list", Picker.ModifierBox(), WM_KEYDOWN, VK_UP, PackKeyCode('G', ModShift | ModCtrl)},
  };
  Picker.SetKeyCode(PackKeyCode(VK_RETURN, ModShift | ModCtrl));
  for (const Case& c : cases) {
    // Sent straight to the list, so neither focus nor a message loop is needed. Without a loop no
    // key press is translated into a character, which is why the typing case sends WM_CHAR itself.
    // The final 1 is the repeat count.
    SendMessageW(c.Box.Handle(), c.Message, c.Key, 1);
    EXPECT_EQ(Picker.KeyCode(), c.Read) << c.Name;
  }
}

TEST_F(KeyCodePicker, KeysPressedInTheFocusedListReachItThroughTheMessageLoop) {
  Host.Show();
  SetForegroundWindow(Host.Handle());
  SetFocus(Picker.KeyBox().Handle());
  // The key posted below names no window, so the list must hold the focus before the test goes on.
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == Picker.KeyBox().Handle(); }));
  Picker.SetKeyCode(PackKeyCode('A', ModCtrl));
  PostKey(WM_KEYDOWN, VK_DOWN);
  // A posted key is handled only once messages are pumped, so the result is waited for and not
  // read at once. Down moves from A to B and leaves Ctrl selected.
  EXPECT_TRUE(PumpUntil([&] { return Picker.KeyCode() == PackKeyCode('B', ModCtrl); }))
      << "the key code is " << Picker.KeyCode();
}

}  // namespace
