// The setup window in this process: its controls and layout, the settings file into the
// controls, the hotkeys it holds, closing, and its failure handling. What only the whole program
// shows (presses from another program, the error box on the screen, the companion started from
// the settings) is test_e2e's.
#include "agent/SetupWindow.h"
#include "forms/Dpi.h"
#include "forms/ExePath.h"
#include "base/Owners.h"
#include "support/Agent.h"
#include "support/Forms.h"
#include "keys/VKeys.h"
#include "settings/SettingsFile.h"
#include "support/Support.h"
#include "tests/portable/settings_printer.h"
#include "tests/shared/Expected.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace forms_test;
using support::CombinationOf;
using support::HotkeyFree;
using support::SettingsText;

namespace {

// The settings file a test writes and reads is the one beside this executable, as the program's
// is beside TemoHand.exe; the hotkeys are system-wide. The tests therefore take a lock in ctest.
class SetupWindow : public testing::Test {
protected:
  void SetUp() override { std::filesystem::remove(IniFile); }

  void TearDown() override {
    Close();
    std::error_code ignored;
    std::filesystem::remove(IniFile, ignored);
  }

  void WriteIni(std::string_view bytes) const { support::WriteBytes(IniFile, bytes); }
  std::optional<std::string> ReadIni() const { return support::ReadBytes(IniFile); }

  TTemoHandSetup& Create() {
    Form = std::make_unique<TTemoHandSetup>();
    return *Form;
  }

  // Closes the window as its close button does, which is how the program ends, and lets the
  // object go. The window ends the message loop when it goes; this thread's loop goes on.
  void Close() {
    if (Form && Form->Handle()) SendMessageW(Form->Handle(), WM_CLOSE, 0, 0);
    Form.reset();
    QuitPosted();
  }

  TCollectedErrors Collected;
  const std::vector<std::string>& Errors = Collected.Messages;
  std::unique_ptr<TTemoHandSetup> Form;
  const std::string IniFileName = IniFileNameFor(ExePath());
  const std::filesystem::path IniFile{Widen(IniFileName)};
};

// Hotkeys nobody else is likely to hold.
constexpr std::int32_t TestHideKey = PackKeyCode(VK_F13, ModCtrl | ModAlt);
constexpr std::int32_t TestSetupKey = PackKeyCode(VK_F14, ModCtrl | ModAlt);

// The settings as the window shows them; the companion's path has no control and stays default.
TSettings Shown(const TTemoHandSetup& form) {
  return {.HideKeyCode = form.HideKey.KeyCode(),
          .SetupKeyCode = form.SetupKey.KeyCode(),
          .AutoLaunch = form.AutoLaunchCheck.Checked(),
          .StartHidden = form.StartHiddenCheck.Checked()};
}

// The form's member each expected row names.
const TControl* MemberFor(const TTemoHandSetup& form, std::string_view name) {
  const std::pair<std::string_view, const TControl*> members[] = {
      {"Label1", &form.HideKeyLabel},
      {"Label2", &form.SetupKeyLabel},
      {"OKButton", &form.OKButton},
      {"HideKey", &form.HideKey},
      {"AutoStartCheck", &form.AutoLaunchCheck},
      {"SetupKey", &form.SetupKey},
      {"ShowStartCheck", &form.StartHiddenCheck},
  };
  for (const auto& [memberName, control] : members) {
    if (memberName == name) return control;
  }
  return nullptr;
}

bool IsPicker(const expected::Control& row) { return row.Class == "TKeyCode"; }

// The windows that show a control's text in its font: the control, or a picker's two lists.
std::vector<HWND> TextWindows(const expected::Control& row, HWND control) {
  return IsPicker(row) ? support::Children(control, L"ComboBox") : std::vector<HWND>{control};
}

// Where the row puts its control at that DPI. A picker is as high as its lists less 2.
RECT ExpectedBounds(const expected::Control& row, HWND control, int dpi) {
  RECT bounds = ScaledRect(row.Left, row.Top, row.Width, row.Height, dpi);
  if (IsPicker(row)) {
    const std::vector<HWND> lists = support::Children(control, L"ComboBox");
    const RECT list = lists.empty() ? RECT{} : BoundsOf(lists.front());
    bounds.bottom = bounds.top + (list.bottom - list.top) - 2;
  }
  return bounds;
}

// Each row's control at its place at that DPI, in the window's font at that DPI.
void ExpectControlsLaidOut(const TTemoHandSetup& form, int dpi) {
  for (const expected::Control& row : expected::SetupControls) {
    const TControl* control = MemberFor(form, row.Name);
    ASSERT_NE(control, nullptr) << "no member for " << row.Name;
    const HWND window = control->Handle();
    const RECT expected = ExpectedBounds(row, window, dpi);
    const RECT bounds = BoundsOf(window);
    EXPECT_TRUE(EqualRect(&bounds, &expected))
        << row.Name << " at " << dpi << " dpi: " << Describe(bounds) << ", expected " << Describe(expected);
    const std::vector<HWND> textWindows = TextWindows(row, window);
    EXPECT_EQ(textWindows.size(), IsPicker(row) ? 2u : 1u) << row.Name;
    for (HWND textWindow : textWindows) {
      const LOGFONTW font = FontOf(textWindow);
      EXPECT_EQ(font.lfHeight, Scaled(expected::SetupWindowFont.Height, dpi)) << row.Name << " at " << dpi << " dpi";
      EXPECT_EQ(font.lfCharSet, expected::SetupWindowFont.Charset) << row.Name;
      EXPECT_EQ(Narrow(font.lfFaceName), expected::SetupWindowFont.Face) << row.Name;
    }
  }
}

// A place the Tab key stops at, named by its row.
struct TTabStop {
  std::string Name;
  HWND Window;
};

// The Tab stops in the order the rows' TabOrder gives; a picker stops at its left list, then its
// right one.
std::vector<TTabStop> TabStops(const TTemoHandSetup& form) {
  std::vector<const expected::Control*> rows;
  for (const expected::Control& row : expected::SetupControls) {
    if (row.TabOrder >= 0) rows.push_back(&row);
  }
  std::ranges::sort(rows, {}, &expected::Control::TabOrder);
  std::vector<TTabStop> stops;
  for (const expected::Control* row : rows) {
    const std::string name(row->Name);
    const TControl* control = MemberFor(form, row->Name);
    if (const auto* picker = dynamic_cast<const TKeyCode*>(control)) {
      stops.push_back({name + "'s modifier list", picker->ModifierBox().Handle()});
      stops.push_back({name + "'s key list", picker->KeyBox().Handle()});
    } else if (control) {
      stops.push_back({name, control->Handle()});
    }
  }
  return stops;
}

ATOM GlobalAtomNamed(std::string_view name) { return GlobalFindAtomA(std::string(name).c_str()); }

// Why the agent's atoms cannot be cleared for a test: another process's setup window, a TemoHand
// running on this machine, holds them. Atoms of a killed agent are removed.
std::optional<std::string> AtomsHeldElsewhere() {
  const std::wstring windowClass = Widen(expected::SetupWindowClass);
  for (HWND window = FindWindowExW(nullptr, nullptr, windowClass.c_str(), nullptr); window;
       window = FindWindowExW(nullptr, window, windowClass.c_str(), nullptr)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != GetCurrentProcessId())
      return "TemoHand runs on this machine (process " + std::to_string(pid) +
             "): its atoms are not this test's to remove";
  }
  support::DeleteLeftoverAtoms();
  return std::nullopt;
}

// ---------------------------------------------------------------- the window as designed

TEST_F(SetupWindow, WindowIsTheFixedDialogAsDesigned) {
  TTemoHandSetup& form = Create();
  const int dpi = form.Dpi();
  EXPECT_EQ(dpi, ExpectedDpi()) << "the run's DPI";
  EXPECT_EQ(ClassOf(form.Handle()), expected::SetupWindowClass);
  EXPECT_EQ(TextOf(form.Handle()), expected::SetupWindowCaption);
  const LONG style = GetWindowLongW(form.Handle(), GWL_STYLE);
  EXPECT_EQ(style & expected::SetupWindowStyle, expected::SetupWindowStyle);
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0) << "the window must not be resizable or maximisable";
  EXPECT_EQ(GetWindow(form.Handle(), GW_OWNER), nullptr);
  const SIZE client = ClientSizeOf(form.Handle());
  EXPECT_EQ(client.cx, Scaled(expected::SetupClientWidth, dpi));
  EXPECT_EQ(client.cy, Scaled(expected::SetupClientHeight, dpi));
  EXPECT_NE(GetClassLongPtrW(form.Handle(), GCLP_HICON), 0) << "no icon";
  EXPECT_EQ(reinterpret_cast<HBRUSH>(GetClassLongPtrW(form.Handle(), GCLP_HBRBACKGROUND)),
            GetSysColorBrush(COLOR_BTNFACE));

  RECT window{};
  GetWindowRect(form.Handle(), &window);
  // The client area starts the inner border's width further in than Windows' own frame puts it.
  POINT origin{0, 0};
  ClientToScreen(form.Handle(), &origin);
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(style), FALSE, 0);
  EXPECT_EQ(origin.x - window.left, -frame.left + Scaled(expected::SetupInnerBorder, dpi)) << "inner border";
  EXPECT_EQ(origin.y - window.top, -frame.top + Scaled(expected::SetupInnerBorder, dpi)) << "inner border";

  RECT designed{Scaled(expected::SetupWindowLeft, dpi), Scaled(expected::SetupWindowTop, dpi), 0, 0};
  designed.right = designed.left + window.right - window.left;
  designed.bottom = designed.top + window.bottom - window.top;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromRect(&designed, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT expected = KeepInside(designed, monitor.rcWork);
  EXPECT_EQ(window.left, expected.left);
  EXPECT_EQ(window.top, expected.top);
}

TEST_F(SetupWindow, ControlsSitWhereDesignedWithTheirCaptionsAndFont) {
  TTemoHandSetup& form = Create();
  std::vector<HWND> children;
  for (HWND child = GetWindow(form.Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  EXPECT_EQ(children.size(), std::size(expected::SetupControls)) << "controls on the window";
  for (const expected::Control& row : expected::SetupControls) {
    const TControl* control = MemberFor(form, row.Name);
    ASSERT_NE(control, nullptr) << "no member for " << row.Name;
    EXPECT_EQ(GetParent(control->Handle()), form.Handle()) << row.Name;
    EXPECT_EQ(ClassOf(control->Handle()), row.Class) << row.Name;
    EXPECT_EQ(TextOf(control->Handle()), row.Caption) << row.Name;
  }
  ExpectControlsLaidOut(form, form.Dpi());
  EXPECT_EQ(GetWindowLongW(form.OKButton.Handle(), GWL_STYLE) & 0x0F, BS_DEFPUSHBUTTON);
  EXPECT_EQ(GetDlgCtrlID(form.OKButton.Handle()), IDOK);
  EXPECT_NE(SendMessageW(form.OKButton.Handle(), BM_GETIMAGE, IMAGE_ICON, 0), 0) << "the OK button has no glyph";
  for (const TCheckBox* check : {&form.AutoLaunchCheck, &form.StartHiddenCheck})
    EXPECT_EQ(GetWindowLongW(check->Handle(), GWL_STYLE) & 0x0F, BS_AUTOCHECKBOX);
  for (const TLabel* label : {&form.HideKeyLabel, &form.SetupKeyLabel})
    EXPECT_EQ(GetWindowLongW(label->Handle(), GWL_STYLE) & SS_CENTERIMAGE, SS_CENTERIMAGE) << "text centred vertically";
}

TEST_F(SetupWindow, KeyboardWorksAsInADialogBox) {
  const TSettings settings{.HideKeyCode = TestHideKey, .SetupKeyCode = TestSetupKey};
  WriteIni(SettingsText(settings));
  TTemoHandSetup& form = Create();
  const std::vector<TTabStop> stops = TabStops(form);
  ASSERT_EQ(stops.size(), 7u) << "three controls and two pickers of two lists each";
  SetForegroundWindow(form.Handle());
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == stops[0].Window; }))
      << stops[0].Name << ", first in the tab order, is not the first to get the focus";

  // Tab order, then back to the start.
  for (std::size_t next = 1; next <= stops.size(); ++next) {
    const TTabStop& stop = stops[next % stops.size()];
    PostKey(WM_KEYDOWN, VK_TAB);
    EXPECT_TRUE(PumpUntil([&] { return GetFocus() == stop.Window; })) << "Tab did not reach " << stop.Name;
  }

  struct AccessKey {
    char Key;
    TCheckBox& Toggled;
    TCheckBox& Unchanged;
  };
  const AccessKey accessKeys[] = {
      {'a', form.AutoLaunchCheck, form.StartHiddenCheck},
      // HideKeyLabel has the same access key but no control to pass it to; pressed again from the
      // check box itself, the search for the key passes that label first.
      {'h', form.StartHiddenCheck, form.AutoLaunchCheck},
      {'h', form.StartHiddenCheck, form.AutoLaunchCheck},
      {'h', form.StartHiddenCheck, form.AutoLaunchCheck},
  };
  for (const AccessKey& access : accessKeys) {
    const bool before = access.Toggled.Checked();
    const bool other = access.Unchanged.Checked();
    PostKey(WM_SYSCHAR, static_cast<WPARAM>(access.Key));
    EXPECT_TRUE(PumpUntil([&] { return access.Toggled.Checked() != before; })) << "Alt+" << access.Key;
    EXPECT_EQ(access.Unchanged.Checked(), other) << "Alt+" << access.Key;
  }

  // SetupKeyLabel's access key has no control to go to.
  const HWND focus = GetFocus();
  const bool autoLaunch = form.AutoLaunchCheck.Checked();
  const bool startHidden = form.StartHiddenCheck.Checked();
  PostKey(WM_SYSCHAR, 's');
  PumpWaiting();
  EXPECT_EQ(GetFocus(), focus);
  EXPECT_EQ(form.AutoLaunchCheck.Checked(), autoLaunch);
  EXPECT_EQ(form.StartHiddenCheck.Checked(), startHidden);

  // Enter presses the default button wherever the focus is.
  SetFocus(form.AutoLaunchCheck.Handle());
  PostKey(WM_KEYDOWN, VK_RETURN);
  EXPECT_TRUE(PumpUntil([&] { return !form.Visible(); })) << "Enter did not press OK";
  TSettings toggled = settings;
  toggled.AutoLaunch = !settings.AutoLaunch;
  toggled.StartHidden = !settings.StartHidden;
  EXPECT_EQ(ReadIni(), SettingsText(toggled));
  EXPECT_TRUE(Errors.empty());
}

// ---------------------------------------------------------------- start-up

TEST_F(SetupWindow, SettingsFileGoesIntoTheControlsAndItsHotkeysIntoForce) {
  struct Case {
    const char* Name;
    std::optional<TSettings> File;  // none: no settings file
    TSettings Shown;
  };
  const TSettings changed{
      .HideKeyCode = TestHideKey, .SetupKeyCode = TestSetupKey, .AutoLaunch = false, .StartHidden = true};
  const Case cases[] = {
      {"no file: the defaults", std::nullopt, {}},
      {"every entry a control shows", changed, changed},
      // The half no item carries (modifier set 8, key 19) keeps the picker's first item.
      {"unlisted halves",
       TSettings{.HideKeyCode = PackKeyCode('G', 8), .SetupKeyCode = PackKeyCode(19, 0)},
       {.HideKeyCode = PackKeyCode('G', 0), .SetupKeyCode = PackKeyCode(VK_BACK, 0)}},
  };
  ASSERT_EQ(SettingsText(), expected::FreshSettingsFile) << "the defaults are not those a fresh file holds";
  for (const Case& c : cases) {
    const std::optional<std::string> text = c.File ? std::optional(SettingsText(*c.File)) : std::nullopt;
    if (text) WriteIni(*text);
    TTemoHandSetup& form = Create();
    EXPECT_TRUE(Errors.empty()) << c.Name;
    EXPECT_EQ(Shown(form), c.Shown) << c.Name;
    EXPECT_EQ(form.Visible(), !c.Shown.StartHidden) << c.Name << ": ShowStart set in the file means starting hidden";
    EXPECT_FALSE(HotkeyFree(CombinationOf(c.Shown.HideKeyCode))) << c.Name << ": the hide hotkey is not held";
    EXPECT_FALSE(HotkeyFree(CombinationOf(c.Shown.SetupKeyCode))) << c.Name << ": the setup hotkey is not held";
    EXPECT_EQ(ReadIni(), text) << c.Name << ": starting writes nothing";
    Close();
    std::filesystem::remove(IniFile);
  }
}

TEST_F(SetupWindow, HotkeysUseTheGlobalAtomsAsIdentifiers) {
  WriteIni(SettingsText({.HideKeyCode = TestHideKey, .SetupKeyCode = TestSetupKey, .StartHidden = true}));
  TTemoHandSetup& form = Create();
  for (std::string_view name : {expected::HideAtomName, expected::SetupAtomName})
    EXPECT_GE(GlobalAtomNamed(name), 0xC000) << "no global atom " << name;
  ASSERT_FALSE(HotkeyFree(CombinationOf(TestHideKey)));
  ASSERT_FALSE(HotkeyFree(CombinationOf(TestSetupKey)));
  // Unregistering by the atoms' values frees exactly the two combinations.
  UnregisterHotKey(form.Handle(), GlobalAtomNamed(expected::HideAtomName));
  EXPECT_TRUE(HotkeyFree(CombinationOf(TestHideKey)))
      << "the hide hotkey's id is not the atom " << expected::HideAtomName;
  EXPECT_FALSE(HotkeyFree(CombinationOf(TestSetupKey)));
  UnregisterHotKey(form.Handle(), GlobalAtomNamed(expected::SetupAtomName));
  EXPECT_TRUE(HotkeyFree(CombinationOf(TestSetupKey)))
      << "the setup hotkey's id is not the atom " << expected::SetupAtomName;
}

TEST_F(SetupWindow, CombinationsHeldElsewhereStayInactiveWithoutAMessage) {
  const THostForm holder(HostLayout);
  const support::Combination setup = CombinationOf(TestSetupKey);
  const THotKey held(holder.Handle(), 7, setup.Modifiers, setup.Key);
  ASSERT_TRUE(held.Registered());
  WriteIni(SettingsText({.HideKeyCode = TestHideKey, .SetupKeyCode = TestSetupKey, .StartHidden = true}));
  TTemoHandSetup& form = Create();
  EXPECT_TRUE(Errors.empty());
  EXPECT_FALSE(form.Visible());
  EXPECT_FALSE(HotkeyFree(CombinationOf(TestHideKey))) << "the hide hotkey must be registered all the same";
}

// ---------------------------------------------------------------- closing

TEST_F(SetupWindow, ClosingReleasesHotkeysAndAtomsSavesNothingAndEndsTheProgram) {
  if (const auto why = AtomsHeldElsewhere()) GTEST_SKIP() << *why;
  ASSERT_EQ(GlobalAtomNamed(expected::HideAtomName), 0) << "a leftover atom cannot be removed";
  ASSERT_EQ(GlobalAtomNamed(expected::SetupAtomName), 0) << "a leftover atom cannot be removed";
  const TSettings saved{.HideKeyCode = TestHideKey, .SetupKeyCode = TestSetupKey};
  WriteIni(SettingsText(saved));
  TTemoHandSetup& form = Create();
  // A changed choice in every control.
  form.HideKey.SetKeyCode(PackKeyCode(VK_F16, ModCtrl | ModAlt));
  form.SetupKey.SetKeyCode(PackKeyCode(VK_F17, ModCtrl | ModAlt));
  form.AutoLaunchCheck.SetChecked(!saved.AutoLaunch);
  form.StartHiddenCheck.SetChecked(!saved.StartHidden);
  ASSERT_FALSE(HotkeyFree(CombinationOf(TestHideKey)));
  ASSERT_NE(GlobalAtomNamed(expected::HideAtomName), 0);
  ASSERT_NE(GlobalAtomNamed(expected::SetupAtomName), 0);
  ASSERT_FALSE(QuitPosted());

  SendMessageW(form.Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(form.Handle(), nullptr) << "the window is destroyed";
  EXPECT_TRUE(QuitPosted()) << "closing the window ends the program's message loop";
  EXPECT_TRUE(HotkeyFree(CombinationOf(TestHideKey)));
  EXPECT_TRUE(HotkeyFree(CombinationOf(TestSetupKey)));
  EXPECT_EQ(GlobalAtomNamed(expected::HideAtomName), 0) << "the close kept the atom";
  EXPECT_EQ(GlobalAtomNamed(expected::SetupAtomName), 0) << "the close kept the atom";
  EXPECT_EQ(ReadIni(), SettingsText(saved));
  EXPECT_TRUE(Errors.empty());
}

// ---------------------------------------------------------------- failures

TEST_F(SetupWindow, FailedSaveShowsTheErrorBoxAndLeavesTheWindowShownWithTheNewHotkeys) {
  enum class TBlock { ReadersOnly, Exclusive, ReadOnly, Folder };
  struct Case {
    const char* Name;
    TBlock Block;
    std::string_view Error;  // with the path in place of %s
  };
  const Case cases[] = {
      {"file open for reading only", TBlock::ReadersOnly, expected::CreateErrorText},
      // A save starts from the file on disk, so here the reading fails first.
      {"file held exclusively", TBlock::Exclusive, expected::OpenErrorText},
      {"read-only file", TBlock::ReadOnly, expected::CreateErrorText},
      {"a folder at the path", TBlock::Folder, expected::CreateErrorText},
  };
  const std::string original = SettingsText({.HideKeyCode = TestHideKey, .SetupKeyCode = TestSetupKey});
  const std::int32_t newSetup = PackKeyCode(VK_F17, ModCtrl | ModAlt);
  for (const Case& c : cases) {
    WriteIni(original);
    TTemoHandSetup& form = Create();
    form.SetupKey.SetKeyCode(newSetup);
    {
      THandle hold;
      if (c.Block == TBlock::ReadersOnly || c.Block == TBlock::Exclusive) {
        hold = support::HoldFile(IniFile, GENERIC_READ, c.Block == TBlock::ReadersOnly ? FILE_SHARE_READ : 0);
        ASSERT_TRUE(hold) << c.Name;
      } else if (c.Block == TBlock::ReadOnly) {
        ASSERT_TRUE(SetFileAttributesW(IniFile.c_str(), FILE_ATTRIBUTE_READONLY)) << c.Name;
      } else {
        std::filesystem::remove(IniFile);
        std::filesystem::create_directory(IniFile);
      }
      SendMessageW(form.OKButton.Handle(), BM_CLICK, 0, 0);
    }
    ASSERT_EQ(Errors.size(), 1u) << c.Name;
    EXPECT_EQ(Errors[0], FileErrorText(c.Error, IniFileName)) << c.Name;
    EXPECT_TRUE(form.Visible()) << c.Name;
    EXPECT_FALSE(HotkeyFree(CombinationOf(newSetup))) << c.Name << ": the new hotkey is not in force";
    EXPECT_TRUE(HotkeyFree(CombinationOf(TestSetupKey))) << c.Name << ": the old hotkey is still registered";
    if (c.Block == TBlock::Folder) {
      std::filesystem::remove(IniFile);
    } else {
      EXPECT_EQ(ReadIni(), original) << c.Name;
      SetFileAttributesW(IniFile.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    Close();
    Collected.Messages.clear();
  }
}

// ---------------------------------------------------------------- DPI

TEST_F(SetupWindow, ChangeOfDpiRescalesTheWholeWindow) {
  TTemoHandSetup& form = Create();
  const int dpi = form.Dpi() == 144 ? 192 : 144;
  const int smallList = form.HideKey.KeyBox().Height();
  ChangeDpi(form, {expected::SetupClientWidth, expected::SetupClientHeight, expected::SetupInnerBorder}, dpi);

  EXPECT_EQ(ClientSizeOf(form.Handle()).cx, Scaled(expected::SetupClientWidth, dpi));
  EXPECT_EQ(ClientSizeOf(form.Handle()).cy, Scaled(expected::SetupClientHeight, dpi));
  EXPECT_GT(form.HideKey.KeyBox().Height(), smallList) << "the lists take the larger font";
  ExpectControlsLaidOut(form, dpi);
  const RECT modifiers = BoundsOf(form.HideKey.ModifierBox().Handle());
  const RECT picker = BoundsOf(form.HideKey.Handle());
  EXPECT_EQ(modifiers.right - modifiers.left, (picker.right - picker.left) / 2) << "the modifier list takes half";
  EXPECT_TRUE(Errors.empty());
}

}  // namespace
