// The setup window in this process: its controls and layout, made at its first show, the settings
// file into its choices and controls, the hotkeys it holds, closing, and its failure handling. What only the whole
// program shows (presses from another program, the error box on the screen, the companion started from the settings) is
// test_e2e's.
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

#include <oleacc.h>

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

// The controls of a window that was shown.
TSetupControls& ControlsOf(TTemoHandSetup& form) {
  if (!form.Controls()) throw std::runtime_error("the setup window has no controls: it was never shown");
  return *form.Controls();
}

// The settings as the window shows them; the companion's path has no control and stays default.
TSettings Shown(const TSetupControls& form) {
  return {.HideKeyCode = form.HideKey.KeyCode(),
          .SetupKeyCode = form.SetupKey.KeyCode(),
          .AutoLaunch = form.AutoLaunchCheck.Checked(),
          .StartHidden = form.StartHiddenCheck.Checked()};
}

// The window's choices but for the companion's path.
TSettings ChoicesOf(const TTemoHandSetup& form) {
  TSettings choices = form.Choices();
  choices.CompanionPath = TSettings{}.CompanionPath;
  return choices;
}

// The user picks the key code's items in a picker's lists, each list telling its parent as it
// does on a pick with the mouse or the keyboard.
void Pick(TKeyCode& picker, std::int32_t keyCode) {
  picker.SetKeyCode(keyCode);
  for (const TComboBox* list : {&picker.ModifierBox(), &picker.KeyBox()}) {
    SendMessageW(picker.Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list->Handle()), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list->Handle()));
  }
}

// The user clicks a check box or a button.
void Click(const TControl& button) { SendMessageW(button.Handle(), BM_CLICK, 0, 0); }

ATOM GlobalAtomNamed(std::string_view name) { return GlobalFindAtomA(std::string(name).c_str()); }

// The hotkey's message as Windows posts it when the combination is pressed.
void PressHotkey(const TTemoHandSetup& form, std::string_view atomName) {
  SendMessageW(form.Handle(), WM_HOTKEY, GlobalAtomNamed(atomName), 0);
}

// The form's member each expected row names.
const TControl* MemberFor(const TSetupControls& form, std::string_view name) {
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
void ExpectControlsLaidOut(const TSetupControls& form, int dpi) {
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
std::vector<TTabStop> TabStops(const TSetupControls& form) {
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

// What oleacc answers for a window: its role and its name.
struct TAccessibleName {
  bool Found = false;
  HRESULT Result = E_FAIL;
  long Role = 0;
  std::wstring Name;
};

TAccessibleName AccessibleNameOf(HWND window) {
  TAccessibleName answer;
  // oleacc hands out COM objects.
  const HRESULT com = CoInitialize(nullptr);
  const std::shared_ptr<void> uninitialize(nullptr, [com](void*) {
    if (SUCCEEDED(com)) CoUninitialize();
  });
  IAccessible* object = nullptr;
  // __uuidof: the IID_IAccessible of mingw-w64's import library is not the interface's.
  answer.Result = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                             reinterpret_cast<void**>(&object));
  if (FAILED(answer.Result) || !object) return answer;
  answer.Found = true;
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  VARIANT role{};
  if (SUCCEEDED(object->get_accRole(self, &role)) && role.vt == VT_I4) answer.Role = role.lVal;
  BSTR name = nullptr;
  if (object->get_accName(self, &name) == S_OK && name) answer.Name.assign(name, SysStringLen(name));
  SysFreeString(name);
  object->Release();
  return answer;
}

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
  TTemoHandSetup& window = Create();
  const TSetupControls& form = ControlsOf(window);
  std::vector<HWND> children;
  for (HWND child = GetWindow(window.Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  EXPECT_EQ(children.size(), std::size(expected::SetupControls)) << "controls on the window";
  for (const expected::Control& row : expected::SetupControls) {
    const TControl* control = MemberFor(form, row.Name);
    ASSERT_NE(control, nullptr) << "no member for " << row.Name;
    EXPECT_EQ(GetParent(control->Handle()), window.Handle()) << row.Name;
    EXPECT_EQ(ClassOf(control->Handle()), row.Class) << row.Name;
    EXPECT_EQ(TextOf(control->Handle()), row.Caption) << row.Name;
  }
  ExpectControlsLaidOut(form, window.Dpi());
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
  TTemoHandSetup& window = Create();
  TSetupControls& form = ControlsOf(window);
  const std::vector<TTabStop> stops = TabStops(form);
  ASSERT_EQ(stops.size(), 7u) << "three controls and two pickers of two lists each";
  SetForegroundWindow(window.Handle());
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
  EXPECT_TRUE(PumpUntil([&] { return !window.Visible(); })) << "Enter did not press OK";
  TSettings toggled = settings;
  toggled.AutoLaunch = !settings.AutoLaunch;
  toggled.StartHidden = !settings.StartHidden;
  EXPECT_EQ(ReadIni(), SettingsText(toggled));
  EXPECT_TRUE(Errors.empty());
}

// ---------------------------------------------------------------- start-up

// The file goes into the window's choices and its hotkeys into force at start, shown or hidden;
// the controls, made at the first show (at start, or by the setup hotkey), show those choices, and
// OK saves them. A half no item carries never reaches the hotkeys nor the file.
TEST_F(SetupWindow, SettingsFileGoesIntoTheChoicesAndHotkeysAndTheControlsShowThem) {
  struct Case {
    const char* Name;
    std::optional<TSettings> File;  // none: no settings file
    TSettings Shown;
  };
  const TSettings changed{
      .HideKeyCode = TestHideKey, .SetupKeyCode = TestSetupKey, .AutoLaunch = false, .StartHidden = true};
  const Case cases[] = {
      {"no file: the defaults", std::nullopt, {}},
      {"every entry a control shows, started hidden", changed, changed},
      // The half no item carries (modifier set 8, key 19) keeps the picker's first item.
      {"unlisted halves",
       TSettings{.HideKeyCode = PackKeyCode('G', 8), .SetupKeyCode = PackKeyCode(19, 0)},
       {.HideKeyCode = PackKeyCode('G', 0), .SetupKeyCode = PackKeyCode(VK_BACK, 0)}},
      {"unlisted halves, started hidden",
       TSettings{.HideKeyCode = PackKeyCode(VK_F13, 8),
                 .SetupKeyCode = PackKeyCode(19, ModCtrl | ModAlt),
                 .StartHidden = true},
       {.HideKeyCode = PackKeyCode(VK_F13, 0),
        .SetupKeyCode = PackKeyCode(VK_BACK, ModCtrl | ModAlt),
        .StartHidden = true}},
  };
  ASSERT_EQ(SettingsText(), expected::FreshSettingsFile) << "the defaults are not those a fresh file holds";
  for (const Case& c : cases) {
    const std::optional<std::string> text = c.File ? std::optional(SettingsText(*c.File)) : std::nullopt;
    if (text) WriteIni(*text);
    TTemoHandSetup& form = Create();
    EXPECT_TRUE(Errors.empty()) << c.Name;
    EXPECT_EQ(ChoicesOf(form), c.Shown) << c.Name;
    EXPECT_EQ(form.Visible(), !c.Shown.StartHidden) << c.Name << ": ShowStart set in the file means starting hidden";
    EXPECT_EQ(form.Controls() != nullptr, !c.Shown.StartHidden) << c.Name << ": the controls come with the first show";
    EXPECT_EQ(GetWindow(form.Handle(), GW_CHILD) != nullptr, !c.Shown.StartHidden) << c.Name;
    EXPECT_FALSE(HotkeyFree(CombinationOf(c.Shown.HideKeyCode))) << c.Name << ": the hide hotkey is not held";
    EXPECT_FALSE(HotkeyFree(CombinationOf(c.Shown.SetupKeyCode))) << c.Name << ": the setup hotkey is not held";
    EXPECT_EQ(ReadIni(), text) << c.Name << ": starting writes nothing";

    if (c.Shown.StartHidden) PressHotkey(form, expected::SetupAtomName);
    ASSERT_TRUE(form.Visible()) << c.Name;
    EXPECT_EQ(Shown(ControlsOf(form)), c.Shown) << c.Name;
    EXPECT_EQ(ChoicesOf(form), c.Shown) << c.Name << ": the first show changed the choices";
    Click(ControlsOf(form).OKButton);
    EXPECT_EQ(ReadIni(), SettingsText(c.Shown)) << c.Name << ": OK saves what the controls show";
    EXPECT_FALSE(HotkeyFree(CombinationOf(c.Shown.HideKeyCode))) << c.Name << ": lost at OK";
    EXPECT_FALSE(HotkeyFree(CombinationOf(c.Shown.SetupKeyCode))) << c.Name << ": lost at OK";
    Close();
    std::filesystem::remove(IniFile);
  }
}

// Started hidden and then opened by the setup hotkey, the window is whole, in front, with the
// focus where a window shown at start has it: on the first control in the tab order.
TEST_F(SetupWindow, FirstShowByTheSetupHotkeyMakesTheWholeWindowFocused) {
  WriteIni(SettingsText({.HideKeyCode = TestHideKey, .SetupKeyCode = TestSetupKey, .StartHidden = true}));
  TTemoHandSetup& form = Create();
  ASSERT_EQ(form.Controls(), nullptr);
  PressHotkey(form, expected::SetupAtomName);
  ASSERT_TRUE(form.Visible());
  const TSetupControls& controls = ControlsOf(form);
  std::size_t children = 0;
  for (HWND child = GetWindow(form.Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) ++children;
  EXPECT_EQ(children, std::size(expected::SetupControls)) << "controls on the window";
  for (const TKeyCode* picker : {&controls.HideKey, &controls.SetupKey}) {
    EXPECT_EQ(picker->ModifierBox().Count(), static_cast<int>(expected::ModifierNames.size()));
    EXPECT_EQ(picker->KeyBox().Count(), static_cast<int>(expected::KeyNames.size()));
  }
  ExpectControlsLaidOut(controls, form.Dpi());
  EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == form.Handle(); })) << "not in front";
  EXPECT_TRUE(PumpUntil([&] { return GetFocus() == TabStops(controls).front().Window; }))
      << "the focus is not on the first control in the tab order";
  // Shown again later, nothing is made anew.
  Click(controls.OKButton);
  ASSERT_FALSE(form.Visible());
  PressHotkey(form, expected::SetupAtomName);
  EXPECT_EQ(form.Controls(), &controls);
  EXPECT_TRUE(Errors.empty());
}

// A user's pick is in the window's choices at once (the hide hotkey reads its option there), and
// goes into force and into the file only at OK.
TEST_F(SetupWindow, AUsersPickGoesIntoTheChoicesAtOnceAndIntoForceAtOk) {
  const TSettings saved{.HideKeyCode = TestHideKey, .SetupKeyCode = TestSetupKey};
  WriteIni(SettingsText(saved));
  TTemoHandSetup& form = Create();
  TSetupControls& controls = ControlsOf(form);
  const std::int32_t newHide = PackKeyCode(VK_F16, ModCtrl | ModAlt);
  Pick(controls.HideKey, newHide);
  Click(controls.AutoLaunchCheck);
  TSettings picked = saved;
  picked.HideKeyCode = newHide;
  picked.AutoLaunch = !saved.AutoLaunch;
  EXPECT_EQ(ChoicesOf(form), picked);
  EXPECT_TRUE(HotkeyFree(CombinationOf(newHide))) << "in force before OK";
  EXPECT_FALSE(HotkeyFree(CombinationOf(TestHideKey)));
  EXPECT_EQ(ReadIni(), SettingsText(saved)) << "saved before OK";
  Click(controls.OKButton);
  EXPECT_FALSE(HotkeyFree(CombinationOf(newHide)));
  EXPECT_TRUE(HotkeyFree(CombinationOf(TestHideKey)));
  EXPECT_EQ(ReadIni(), SettingsText(picked));
  EXPECT_TRUE(Errors.empty());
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
  TSetupControls& controls = ControlsOf(form);
  Pick(controls.HideKey, PackKeyCode(VK_F16, ModCtrl | ModAlt));
  Pick(controls.SetupKey, PackKeyCode(VK_F17, ModCtrl | ModAlt));
  Click(controls.AutoLaunchCheck);
  Click(controls.StartHiddenCheck);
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
    Pick(ControlsOf(form).SetupKey, newSetup);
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
      Click(ControlsOf(form).OKButton);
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
  TTemoHandSetup& window = Create();
  const TSetupControls& form = ControlsOf(window);
  const int dpi = window.Dpi() == 144 ? 192 : 144;
  const int smallList = form.HideKey.KeyBox().Height();
  ChangeDpi(window, {expected::SetupClientWidth, expected::SetupClientHeight, expected::SetupInnerBorder}, dpi);

  EXPECT_EQ(ClientSizeOf(window.Handle()).cx, Scaled(expected::SetupClientWidth, dpi));
  EXPECT_EQ(ClientSizeOf(window.Handle()).cy, Scaled(expected::SetupClientHeight, dpi));
  EXPECT_GT(form.HideKey.KeyBox().Height(), smallList) << "the lists take the larger font";
  ExpectControlsLaidOut(form, dpi);
  const RECT modifiers = BoundsOf(form.HideKey.ModifierBox().Handle());
  const RECT picker = BoundsOf(form.HideKey.Handle());
  EXPECT_EQ(modifiers.right - modifiers.left, (picker.right - picker.left) / 2) << "the modifier list takes half";
  EXPECT_TRUE(Errors.empty());
}

// Moved to a monitor of another scaling while hidden, the window makes its controls at that DPI
// when it is first shown.
TEST_F(SetupWindow, FirstShowAfterADpiChangeWhileHiddenLaysOutAtTheNewDpi) {
  WriteIni(SettingsText({.HideKeyCode = TestHideKey, .SetupKeyCode = TestSetupKey, .StartHidden = true}));
  TTemoHandSetup& form = Create();
  const int dpi = form.Dpi() == 144 ? 192 : 144;
  ChangeDpi(form, {expected::SetupClientWidth, expected::SetupClientHeight, expected::SetupInnerBorder}, dpi);
  ASSERT_EQ(form.Controls(), nullptr);
  PressHotkey(form, expected::SetupAtomName);
  ASSERT_TRUE(form.Visible());
  EXPECT_EQ(ClientSizeOf(form.Handle()).cx, Scaled(expected::SetupClientWidth, dpi));
  EXPECT_EQ(ClientSizeOf(form.Handle()).cy, Scaled(expected::SetupClientHeight, dpi));
  ExpectControlsLaidOut(ControlsOf(form), dpi);
  EXPECT_TRUE(Errors.empty());
}

// ---------------------------------------------------------------- an unreadable file at start

TEST_F(SetupWindow, UnreadableFileAtStartShowsTheErrorAndNoHotkeysNoWindowNoControls) {
  WriteIni(SettingsText({.HideKeyCode = TestHideKey, .SetupKeyCode = TestSetupKey}));
  {
    const THandle hold = support::HoldFile(IniFile, GENERIC_READ, 0);
    ASSERT_TRUE(hold);
    Create();
  }
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0], FileErrorText(expected::OpenErrorText, IniFileName));
  EXPECT_FALSE(Form->Visible());
  EXPECT_EQ(Form->Controls(), nullptr);
  EXPECT_EQ(GetWindow(Form->Handle(), GW_CHILD), nullptr);
  EXPECT_TRUE(HotkeyFree(CombinationOf(TestHideKey)));
  EXPECT_TRUE(HotkeyFree(CombinationOf(TestSetupKey)));
}

// ---------------------------------------------------------------- screen readers

// The four lists as Active Accessibility names them, by its rule read from outside and as oleacc
// itself answers. Wine's oleacc (8.0) knows no combo box: it answers with a plain client object
// (role 10) named by the window text, the selected item, without the label rule; so there the
// object is only looked up, and its role and name recorded.
TEST_F(SetupWindow, EachListIsNamedForScreenReadersByItsHotkeyAndItsHalf) {
  TTemoHandSetup& form = Create();
  const TSetupControls& controls = ControlsOf(form);
  const HWND lists[] = {controls.HideKey.ModifierBox().Handle(), controls.HideKey.KeyBox().Handle(),
                        controls.SetupKey.ModifierBox().Handle(), controls.SetupKey.KeyBox().Handle()};
  ASSERT_EQ(std::size(lists), std::size(expected::SetupListNames));
  for (std::size_t i = 0; i < std::size(lists); ++i) {
    const std::wstring name(Widen(expected::SetupListNames[i]));
    EXPECT_EQ(support::LabelNameOf(lists[i]), name) << "list " << i;
    const TAccessibleName accessible = AccessibleNameOf(lists[i]);
    ASSERT_TRUE(accessible.Found) << "no accessible object for list " << i << ": error 0x" << std::hex
                                  << static_cast<unsigned long>(accessible.Result);
    if (!UnderWine()) {
      EXPECT_EQ(accessible.Role, ROLE_SYSTEM_COMBOBOX) << "list " << i;
      EXPECT_EQ(accessible.Name, name) << "list " << i;
    }
    RecordProperty("msaa_role_" + std::to_string(i), static_cast<int>(accessible.Role));
    RecordProperty("msaa_name_" + std::to_string(i), Narrow(accessible.Name));
  }
}

}  // namespace
