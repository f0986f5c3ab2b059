// The setup window in this process: its controls and layout, the settings file into the
// controls and back, the hotkeys it holds, its handlers and its failure handling.
#include "agent/SetupWindow.h"
#include "forms/Application.h"
#include "forms/Dpi.h"
#include "forms_test_support.h"
#include "keys/VKeys.h"
#include "resources/SetupFormLayout.h"
#include "settings/SettingsFile.h"

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace forms_test;

namespace {

constexpr char HideAtomName[] = "TemoHand.Massigura";
constexpr char SetupAtomName[] = "TemoHand.Setup";

// Whether another window could register the combination now.
bool CombinationFree(int modifiers, int key) {
  HWND probe = CreateWindowExW(0, L"Static", L"probe", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  const bool free = RegisterHotKey(probe, 1, static_cast<UINT>(modifiers), static_cast<UINT>(key));
  if (free) UnregisterHotKey(probe, 1);
  DestroyWindow(probe);
  return free;
}

bool CombinationFree(std::int32_t keyCode) {
  const TKeyCodeParts parts = UnpackKeyCode(keyCode);
  return CombinationFree(parts.Modifiers, parts.Key);
}

// Presses and releases the combination on the keyboard.
void Press(std::int32_t keyCode) {
  const TKeyCodeParts parts = UnpackKeyCode(keyCode);
  std::vector<WORD> keys;
  if (parts.Modifiers & ModCtrl) keys.push_back(VK_CONTROL);
  if (parts.Modifiers & ModShift) keys.push_back(VK_SHIFT);
  if (parts.Modifiers & ModAlt) keys.push_back(VK_MENU);
  keys.push_back(static_cast<WORD>(parts.Key));
  std::vector<INPUT> inputs;
  const auto add = [&inputs](WORD key, DWORD flags) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = flags;
    inputs.push_back(input);
  };
  for (WORD key : keys) add(key, 0);
  for (auto key = keys.rbegin(); key != keys.rend(); ++key) add(*key, KEYEVENTF_KEYUP);
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

std::filesystem::path WidePath(const std::string& utf8) { return std::filesystem::path(Widen(utf8)); }

// Holds a file open, allowing others only what share permits.
class TFileHold {
public:
  TFileHold(const std::string& path, DWORD share)
      : Handle_(CreateFileW(Widen(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  TFileHold(const TFileHold&) = delete;
  TFileHold& operator=(const TFileHold&) = delete;
  ~TFileHold() {
    if (Handle_ != INVALID_HANDLE_VALUE) CloseHandle(Handle_);
  }
  bool Held() const { return Handle_ != INVALID_HANDLE_VALUE; }

private:
  HANDLE Handle_;
};

// The settings file a test writes and reads is the one beside this executable, as the program's
// is beside TemoHand.exe; the hotkeys are system-wide. The tests therefore take a lock in ctest.
class SetupWindow : public testing::Test {
protected:
  void SetUp() override {
    Application().Title = "テモの手 Ver 0,00";
    Application().OnException = [this](const std::string& message) { Errors.push_back(message); };
    IniFileName = IniFileNameFor(Application().ExeName());
    std::filesystem::remove(WidePath(IniFileName));
  }

  void TearDown() override {
    Form.reset();
    Application().OnException = nullptr;
    std::error_code ignored;
    std::filesystem::remove(WidePath(IniFileName), ignored);
  }

  void WriteIni(std::string_view bytes) {
    std::ofstream file(WidePath(IniFileName), std::ios::binary);
    file << bytes;
  }

  std::string ReadIni() const {
    std::ifstream file(WidePath(IniFileName), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  TTemoHandSetup& Create() {
    Form = std::make_unique<TTemoHandSetup>();
    Form->DoCreate();
    return *Form;
  }

  std::string Selected(const TComboBox& box) const { return box.ItemText(box.ItemIndex()); }

  std::unique_ptr<TTemoHandSetup> Form;
  std::vector<std::string> Errors;
  std::string IniFileName;
};

// Settings whose hotkeys nobody else is likely to hold.
constexpr std::int32_t TestHideKey = PackKeyCode(VK_F13, ModCtrl | ModAlt);
constexpr std::int32_t TestSetupKey = PackKeyCode(VK_F14, ModCtrl | ModAlt);

std::string IniText(std::int32_t hide, std::int32_t setup, std::string_view path, bool autoRun, bool showStart) {
  std::ostringstream text;
  text << "[Hide]\r\nKeyCode=" << hide << "\r\n\r\n[Setup]\r\nKeyCode=" << setup << "\r\n\r\n[Morvale]\r\nPath=" << path
       << "\r\nAutoRun=" << autoRun << "\r\nShowStart=" << showStart << "\r\n\r\n";
  return text.str();
}

// ---------------------------------------------------------------- the window as designed

TEST_F(SetupWindow, WindowIsTheFixedDialogAsDesigned) {
  TTemoHandSetup& form = Create();
  const int dpi = form.Dpi();
  EXPECT_EQ(ClassOf(form.Handle()), "TTemoHandSetup");
  EXPECT_EQ(TextOf(form.Handle()), "テモの手");
  const LONG style = GetWindowLongW(form.Handle(), GWL_STYLE);
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX), WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0) << "the window must not be resizable or maximisable";
  EXPECT_EQ(GetWindow(form.Handle(), GW_OWNER), nullptr);
  const SIZE client = ClientSizeOf(form.Handle());
  EXPECT_EQ(client.cx, ScaleForDpi(285, dpi));
  EXPECT_EQ(client.cy, ScaleForDpi(130, dpi));
  EXPECT_NE(GetClassLongPtrW(form.Handle(), GCLP_HICON), 0) << "no icon";
  EXPECT_EQ(reinterpret_cast<HBRUSH>(GetClassLongPtrW(form.Handle(), GCLP_HBRBACKGROUND)), GetSysColorBrush(COLOR_BTNFACE));

  RECT window{};
  GetWindowRect(form.Handle(), &window);
  RECT designed{ScaleForDpi(345, dpi), ScaleForDpi(413, dpi), 0, 0};
  designed.right = designed.left + window.right - window.left;
  designed.bottom = designed.top + window.bottom - window.top;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromRect(&designed, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT expected = KeepInside(designed, monitor.rcWork);
  EXPECT_EQ(window.left, expected.left);
  EXPECT_EQ(window.top, expected.top);
}

TEST_F(SetupWindow, ControlsSitWhereTheLayoutPutsThemWithTheirCaptionsAndFont) {
  TTemoHandSetup& form = Create();
  const int dpi = form.Dpi();
  const char* const classes[] = {"Static", "Button", "Button", "TKeyCode"};  // by TControlKind
  ASSERT_EQ(std::size(SetupControls), 7u);
  for (const TControlLayout& row : SetupControls) {
    const TControl* control = form.FindComponent(row.Name);
    ASSERT_NE(control, nullptr) << row.Name;
    const HWND window = control->Handle();
    EXPECT_EQ(GetParent(window), form.Handle()) << row.Name;
    EXPECT_EQ(ClassOf(window), classes[static_cast<int>(row.Kind)]) << row.Name;
    if (row.Kind != TControlKind::KeyCode) {
      EXPECT_EQ(TextOf(window), row.Caption) << row.Name;
    }
    const int height = row.Kind == TControlKind::KeyCode ? static_cast<const TKeyCode*>(control)->KeyBox().Height() - 2
                                                        : ScaleForDpi(row.Height, dpi);
    const RECT expected{ScaleForDpi(row.Left, dpi), ScaleForDpi(row.Top, dpi),
                        ScaleForDpi(row.Left, dpi) + ScaleForDpi(row.Width, dpi), ScaleForDpi(row.Top, dpi) + height};
    const RECT bounds = BoundsOf(window);
    EXPECT_TRUE(EqualRect(&bounds, &expected)) << row.Name << " at " << dpi << " dpi: " << Describe(bounds) << ", expected "
                                               << Describe(expected);
    const LOGFONTW font = FontOf(row.Kind == TControlKind::KeyCode ? static_cast<const TKeyCode*>(control)->KeyBox().Handle()
                                                                   : window);
    EXPECT_EQ(font.lfHeight, ScaleForDpi(-12, dpi)) << row.Name;
    EXPECT_EQ(font.lfCharSet, SHIFTJIS_CHARSET) << row.Name;
    EXPECT_EQ(Narrow(font.lfFaceName), "ＭＳ Ｐゴシック") << row.Name;
  }
  EXPECT_EQ(GetWindowLongW(form.OKButton.Handle(), GWL_STYLE) & 0x0F, BS_DEFPUSHBUTTON);
  EXPECT_EQ(GetDlgCtrlID(form.OKButton.Handle()), IDOK);
  EXPECT_NE(SendMessageW(form.OKButton.Handle(), BM_GETIMAGE, IMAGE_ICON, 0), 0) << "the OK button has no glyph";
  EXPECT_EQ(GetWindowLongW(form.AutoStartCheck.Handle(), GWL_STYLE) & 0x0F, BS_AUTOCHECKBOX);
  EXPECT_EQ(GetWindowLongW(form.Label1.Handle(), GWL_STYLE) & SS_CENTERIMAGE, SS_CENTERIMAGE) << "text centred vertically";
}

TEST_F(SetupWindow, TabVisitsTheControlsInTabOrder) {
  TTemoHandSetup& form = Create();
  const HWND order[] = {
      form.OKButton.Handle(),      form.HideKey.ModifierBox().Handle(),  form.HideKey.KeyBox().Handle(),
      form.AutoStartCheck.Handle(), form.SetupKey.ModifierBox().Handle(), form.SetupKey.KeyBox().Handle(),
      form.ShowStartCheck.Handle(), form.OKButton.Handle(),
  };
  EXPECT_EQ(GetNextDlgTabItem(form.Handle(), nullptr, FALSE), order[0]);
  for (std::size_t i = 0; i + 1 < std::size(order); ++i)
    EXPECT_EQ(GetNextDlgTabItem(form.Handle(), order[i], FALSE), order[i + 1]) << "after stop " << i;
}

TEST_F(SetupWindow, KeyboardWorksAsInADialogBox) {
  WriteIni(IniText(TestHideKey, TestSetupKey, "Mvl.exe", true, false));
  TTemoHandSetup& form = Create();
  SetForegroundWindow(form.Handle());
  ASSERT_TRUE(WaitFor([&] { return GetFocus() == form.OKButton.Handle(); })) << "the OK button is the first to get the focus";

  const HWND stops[] = {form.HideKey.ModifierBox().Handle(), form.HideKey.KeyBox().Handle(), form.AutoStartCheck.Handle(),
                        form.SetupKey.ModifierBox().Handle(), form.SetupKey.KeyBox().Handle(),
                        form.ShowStartCheck.Handle(), form.OKButton.Handle()};
  for (HWND stop : stops) {
    PostKey(WM_KEYDOWN, VK_TAB);
    EXPECT_TRUE(WaitFor([&] { return GetFocus() == stop; })) << "Tab did not reach " << ClassOf(stop);
  }

  struct AccessKey {
    char Key;
    TCheckBox& Toggled;
    TCheckBox& Unchanged;
  };
  const AccessKey accessKeys[] = {
      {'a', form.AutoStartCheck, form.ShowStartCheck},
      // Label1 has the same access key but no control to pass it to.
      {'h', form.ShowStartCheck, form.AutoStartCheck},
  };
  for (const AccessKey& access : accessKeys) {
    const bool before = access.Toggled.Checked();
    const bool other = access.Unchanged.Checked();
    PostKey(WM_SYSCHAR, static_cast<WPARAM>(access.Key));
    EXPECT_TRUE(WaitFor([&] { return access.Toggled.Checked() != before; })) << "Alt+" << access.Key;
    EXPECT_EQ(access.Unchanged.Checked(), other) << "Alt+" << access.Key;
  }

  // Label2's access key has no control to go to.
  const HWND focus = GetFocus();
  const bool autoStart = form.AutoStartCheck.Checked();
  const bool showStart = form.ShowStartCheck.Checked();
  PostKey(WM_SYSCHAR, 's');
  Application().ProcessMessages();
  EXPECT_EQ(GetFocus(), focus);
  EXPECT_EQ(form.AutoStartCheck.Checked(), autoStart);
  EXPECT_EQ(form.ShowStartCheck.Checked(), showStart);

  // Enter presses the default button wherever the focus is.
  SetFocus(form.AutoStartCheck.Handle());
  PostKey(WM_KEYDOWN, VK_RETURN);
  EXPECT_TRUE(WaitFor([&] { return !form.Visible(); })) << "Enter did not press OK";
  EXPECT_EQ(ReadIni(), IniText(TestHideKey, TestSetupKey, "Mvl.exe", false, true));
  EXPECT_TRUE(Errors.empty());
}

// ---------------------------------------------------------------- start-up

TEST_F(SetupWindow, WithoutASettingsFileItStartsShownWithTheDefaultsInForce) {
  TTemoHandSetup& form = Create();
  EXPECT_TRUE(Errors.empty());
  EXPECT_TRUE(form.Visible());
  EXPECT_EQ(Selected(form.HideKey.ModifierBox()), "Shift+Ctrl+");
  EXPECT_EQ(Selected(form.HideKey.KeyBox()), "G");
  EXPECT_EQ(Selected(form.SetupKey.ModifierBox()), "Shift+Ctrl+");
  EXPECT_EQ(Selected(form.SetupKey.KeyBox()), "S");
  EXPECT_TRUE(form.AutoStartCheck.Checked());
  EXPECT_FALSE(form.ShowStartCheck.Checked());
  EXPECT_FALSE(CombinationFree(393287)) << "Ctrl+Shift+G is not held";
  EXPECT_FALSE(CombinationFree(393299)) << "Ctrl+Shift+S is not held";
  EXPECT_FALSE(std::filesystem::exists(WidePath(IniFileName))) << "starting writes nothing";
}

TEST_F(SetupWindow, SettingsFileGoesIntoTheControls) {
  struct Case {
    const char* Name;
    std::string Text;
    std::int32_t HideKeyCode;
    std::int32_t SetupKeyCode;
    bool AutoStart;
    bool ShowStart;
  };
  const Case cases[] = {
      {"every entry", IniText(TestHideKey, TestSetupKey, "C:\\Tools\\Mvl.exe", false, true), TestHideKey, TestSetupKey, false,
       true},
      {"hexadecimal and lower case",
       "[hide]\r\nkeycode=0x60047\r\n[SETUP]\r\nKeyCode = $60053 \r\n[Morvale]\r\nShowStart=2\r\nAutoRun=yes\r\n", 393287,
       393299, true, true},
      // The half no item carries keeps the picker's first item.
      {"unlisted halves", "[Hide]\r\nKeyCode=" + std::to_string(PackKeyCode(71, 8)) + "\r\n[Setup]\r\nKeyCode=19\r\n",
       PackKeyCode(71, 0), PackKeyCode(8, 0), true, false},
  };
  for (const Case& c : cases) {
    WriteIni(c.Text);
    TTemoHandSetup& form = Create();
    EXPECT_TRUE(Errors.empty()) << c.Name;
    EXPECT_EQ(form.HideKey.KeyCode(), c.HideKeyCode) << c.Name;
    EXPECT_EQ(form.SetupKey.KeyCode(), c.SetupKeyCode) << c.Name;
    EXPECT_EQ(form.AutoStartCheck.Checked(), c.AutoStart) << c.Name;
    EXPECT_EQ(form.ShowStartCheck.Checked(), c.ShowStart) << c.Name;
    EXPECT_EQ(form.Visible(), !c.ShowStart) << c.Name << ": ShowStart set means starting hidden";
    Form.reset();
  }
}

TEST_F(SetupWindow, SetupHotkeyShowsTheHiddenWindowInFront) {
  WriteIni(IniText(TestHideKey, TestSetupKey, "Mvl.exe", true, true));
  TTemoHandSetup& form = Create();
  ASSERT_FALSE(form.Visible());
  const ATOM setupAtom = GlobalFindAtomA(SetupAtomName);
  ASSERT_GE(setupAtom, 0xC000);
  PostMessageW(form.Handle(), WM_HOTKEY, setupAtom, 0);
  ASSERT_TRUE(WaitFor([&] { return form.Visible(); }));
  EXPECT_EQ(GetForegroundWindow(), form.Handle());
  EXPECT_TRUE(WaitFor([&] { return GetFocus() && IsChild(form.Handle(), GetFocus()); })) << "the focus is not in the window";

  // Once more while shown and behind another window: back in front.
  HWND other = CreateWindowExW(0, L"Static", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                               nullptr, nullptr);
  SetForegroundWindow(other);
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == other; }));
  PostMessageW(form.Handle(), WM_HOTKEY, setupAtom, 0);
  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == form.Handle(); }));
  DestroyWindow(other);
}

TEST_F(SetupWindow, HotkeysUseTheGlobalAtomsAsIdentifiers) {
  WriteIni(IniText(TestHideKey, TestSetupKey, "Mvl.exe", false, true));
  TTemoHandSetup& form = Create();
  for (const char* name : {HideAtomName, SetupAtomName}) {
    const ATOM atom = GlobalFindAtomA(name);
    EXPECT_GE(atom, 0xC000) << name;
    // The identifier is taken: registering it once more on the same window replaces nothing new.
    EXPECT_FALSE(CombinationFree(name == HideAtomName ? TestHideKey : TestSetupKey)) << name;
  }
  // Unregistering by the atoms' values frees exactly the two combinations.
  UnregisterHotKey(form.Handle(), GlobalFindAtomA(HideAtomName));
  EXPECT_TRUE(CombinationFree(TestHideKey));
  EXPECT_FALSE(CombinationFree(TestSetupKey));
  UnregisterHotKey(form.Handle(), GlobalFindAtomA(SetupAtomName));
  EXPECT_TRUE(CombinationFree(TestSetupKey));
}

TEST_F(SetupWindow, SetupHotkeyIsRegisteredFirstAndWinsASharedCombination) {
  WriteIni(IniText(TestSetupKey, TestSetupKey, "Mvl.exe", false, true));
  TTemoHandSetup& form = Create();
  ASSERT_FALSE(form.Visible());
  Press(TestSetupKey);
  EXPECT_TRUE(WaitFor([&] { return form.Visible(); })) << "the press did not reach the setup hotkey";
}

TEST_F(SetupWindow, CombinationsHeldElsewhereStayInactiveWithoutAMessage) {
  HWND holder = CreateWindowExW(0, L"Static", L"holder", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(RegisterHotKey(holder, 7, ModCtrl | ModAlt, VK_F14));
  WriteIni(IniText(TestHideKey, TestSetupKey, "Mvl.exe", false, true));
  TTemoHandSetup& form = Create();
  EXPECT_TRUE(Errors.empty());
  EXPECT_FALSE(form.Visible());
  EXPECT_FALSE(CombinationFree(TestHideKey)) << "the hide hotkey must be registered all the same";
  UnregisterHotKey(holder, 7);
  DestroyWindow(holder);
}

// ---------------------------------------------------------------- OK and close

TEST_F(SetupWindow, OkAppliesTheNewHotkeysSavesAndHides) {
  WriteIni("; comment\r\n[Other]\r\nKeep=1\r\n" + IniText(TestHideKey, TestSetupKey, "C:\\Program Files\\Mvl.exe", true, false));
  TTemoHandSetup& form = Create();
  ASSERT_TRUE(form.Visible());
  const std::int32_t newHide = PackKeyCode(VK_F15, ModCtrl | ModAlt);
  form.HideKey.SetKeyCode(newHide);
  form.AutoStartCheck.SetChecked(false);
  EXPECT_FALSE(CombinationFree(TestHideKey)) << "a changed picker has no effect before OK";

  SendMessageW(form.OKButton.Handle(), BM_CLICK, 0, 0);
  EXPECT_TRUE(Errors.empty());
  EXPECT_FALSE(form.Visible());
  EXPECT_TRUE(CombinationFree(TestHideKey));
  EXPECT_FALSE(CombinationFree(newHide));
  EXPECT_FALSE(CombinationFree(TestSetupKey));
  EXPECT_EQ(ReadIni(), "[Other]\r\nKeep=1\r\n\r\n" + IniText(newHide, TestSetupKey, "C:\\Program Files\\Mvl.exe", false, false));

  // OK without changes registers the same hotkeys again and rewrites the file.
  std::filesystem::remove(WidePath(IniFileName));
  form.Show();
  SendMessageW(form.OKButton.Handle(), BM_CLICK, 0, 0);
  EXPECT_FALSE(CombinationFree(newHide));
  EXPECT_FALSE(CombinationFree(TestSetupKey));
  EXPECT_EQ(ReadIni(), IniText(newHide, TestSetupKey, "C:\\Program Files\\Mvl.exe", false, false));
}

TEST_F(SetupWindow, WithoutAFileOkWritesTheDefaults) {
  TTemoHandSetup& form = Create();
  form.OKButtonClick();
  EXPECT_EQ(ReadIni(),
            "[Hide]\r\nKeyCode=393287\r\n\r\n[Setup]\r\nKeyCode=393299\r\n\r\n"
            "[Morvale]\r\nPath=Mvl.exe\r\nAutoRun=1\r\nShowStart=0\r\n\r\n");
}

TEST_F(SetupWindow, ClosingReleasesHotkeysAndAtomsAndSavesNothing) {
  const bool atomsLeftBefore = GlobalFindAtomA(HideAtomName) || GlobalFindAtomA(SetupAtomName);
  const std::string text = IniText(TestHideKey, TestSetupKey, "Mvl.exe", true, false);
  WriteIni(text);
  TTemoHandSetup& form = Create();
  form.HideKey.SetKeyCode(PackKeyCode(VK_F16, ModCtrl | ModAlt));
  form.ShowStartCheck.SetChecked(true);
  ASSERT_FALSE(CombinationFree(TestHideKey));

  form.Close();
  EXPECT_EQ(form.Handle(), nullptr) << "the window is destroyed";
  EXPECT_TRUE(CombinationFree(TestHideKey));
  EXPECT_TRUE(CombinationFree(TestSetupKey));
  if (!atomsLeftBefore) {
    EXPECT_EQ(GlobalFindAtomA(HideAtomName), 0);
    EXPECT_EQ(GlobalFindAtomA(SetupAtomName), 0);
  }
  EXPECT_EQ(ReadIni(), text);
  EXPECT_TRUE(Errors.empty());
}

// ---------------------------------------------------------------- failures

TEST_F(SetupWindow, UnreadableSettingsFileStopsStartUpWithTheErrorBox) {
  WriteIni(IniText(TestHideKey, TestSetupKey, "Mvl.exe", true, false));
  const bool atomsLeftBefore = GlobalFindAtomA(HideAtomName) || GlobalFindAtomA(SetupAtomName);
  TFileHold hold(IniFileName, 0);
  ASSERT_TRUE(hold.Held());
  TTemoHandSetup& form = Create();
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0], "ファイル " + IniFileName + " は開けません");
  EXPECT_FALSE(form.Visible());
  EXPECT_TRUE(IsWindow(form.Handle())) << "the program keeps running";
  EXPECT_TRUE(CombinationFree(TestSetupKey));
  EXPECT_TRUE(CombinationFree(393287)) << "no hotkey may be registered";
  if (!atomsLeftBefore) {
    EXPECT_EQ(GlobalFindAtomA(SetupAtomName), 0);
  }
}

TEST_F(SetupWindow, FailedSaveShowsTheErrorBoxAndLeavesTheWindowShownWithTheNewHotkeys) {
  WriteIni(IniText(TestHideKey, TestSetupKey, "Mvl.exe", true, false));
  TTemoHandSetup& form = Create();
  const std::int32_t newSetup = PackKeyCode(VK_F17, ModCtrl | ModAlt);
  form.SetupKey.SetKeyCode(newSetup);
  {
    TFileHold hold(IniFileName, FILE_SHARE_READ);  // readable, but not to be rewritten
    ASSERT_TRUE(hold.Held());
    SendMessageW(form.OKButton.Handle(), BM_CLICK, 0, 0);
  }
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0], "ファイル " + IniFileName + " を作成できません");
  EXPECT_TRUE(form.Visible());
  EXPECT_FALSE(CombinationFree(newSetup));
  EXPECT_TRUE(CombinationFree(TestSetupKey));
  EXPECT_EQ(ReadIni(), IniText(TestHideKey, TestSetupKey, "Mvl.exe", true, false));
}

// ---------------------------------------------------------------- the hide hotkey

std::vector<DWORD> CompanionProcesses() {
  std::vector<DWORD> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, L"StandInCompanion.exe") == 0) found.push_back(entry.th32ProcessID);
  }
  CloseHandle(snapshot);
  return found;
}

void EndCompanions() {
  for (DWORD id : CompanionProcesses()) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
    if (!process) continue;
    TerminateProcess(process, 0);
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
  }
}

// The companion's path as Windows names it.
std::string CompanionPath() {
  std::string path = "Z:" TEMOHAND_TEST_COMPANION;
  for (char& c : path) c = c == '/' ? '\\' : c;
  return path;
}

TEST_F(SetupWindow, HideHotkeyTogglesTheCompanionWithThePathAndAutoRunOfTheSettings) {
  EndCompanions();
  struct Case {
    const char* Name;
    bool AutoRun;
    std::size_t Started;
  };
  const Case cases[] = {{"AutoRun clear", false, 0}, {"AutoRun set", true, 1}};
  for (const Case& c : cases) {
    WriteIni(IniText(TestHideKey, TestSetupKey, CompanionPath(), c.AutoRun, true));
    TTemoHandSetup& form = Create();
    SendMessageW(form.Handle(), WM_HOTKEY, GlobalFindAtomA(HideAtomName), 0);
    EXPECT_EQ(CompanionProcesses().size(), c.Started) << c.Name;
    EXPECT_FALSE(form.Visible()) << c.Name;
    Form.reset();
    EndCompanions();
  }
}

// ---------------------------------------------------------------- DPI

TEST_F(SetupWindow, RunsAtTheDpiThisRunExpects) {
  const char* expected = std::getenv("TEMOHAND_EXPECT_DPI");
  TTemoHandSetup& form = Create();
  EXPECT_EQ(form.Dpi(), expected ? std::atoi(expected) : 96);
}

TEST_F(SetupWindow, ChangeOfDpiRescalesTheWholeWindow) {
  TTemoHandSetup& form = Create();
  const int dpi = form.Dpi() == 144 ? 192 : 144;
  RECT window{};
  GetWindowRect(form.Handle(), &window);
  const SIZE client = ClientSizeOf(form.Handle());
  const int oldBorder = 2 * ScaleForDpi(4, form.Dpi());
  const RECT suggested{window.left, window.top,
                       window.left + (window.right - window.left - client.cx - oldBorder) + 2 * ScaleForDpi(4, dpi) +
                           ScaleForDpi(285, dpi),
                       window.top + (window.bottom - window.top - client.cy - oldBorder) + 2 * ScaleForDpi(4, dpi) +
                           ScaleForDpi(130, dpi)};
  const int smallList = form.HideKey.KeyBox().Height();
  SendMessageW(form.Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));

  EXPECT_EQ(ClientSizeOf(form.Handle()).cx, ScaleForDpi(285, dpi));
  EXPECT_EQ(ClientSizeOf(form.Handle()).cy, ScaleForDpi(130, dpi));
  EXPECT_GT(form.HideKey.KeyBox().Height(), smallList) << "the lists take the larger font";
  for (const TControlLayout& row : SetupControls) {
    const TControl* control = form.FindComponent(row.Name);
    const RECT bounds = BoundsOf(control->Handle());
    EXPECT_EQ(bounds.left, ScaleForDpi(row.Left, dpi)) << row.Name;
    EXPECT_EQ(bounds.top, ScaleForDpi(row.Top, dpi)) << row.Name;
    EXPECT_EQ(bounds.right - bounds.left, ScaleForDpi(row.Width, dpi)) << row.Name;
    EXPECT_EQ(FontOf(row.Kind == TControlKind::KeyCode ? static_cast<const TKeyCode*>(control)->KeyBox().Handle()
                                                       : control->Handle())
                  .lfHeight,
              ScaleForDpi(-12, dpi))
        << row.Name;
  }
  const RECT modifiers = BoundsOf(form.HideKey.ModifierBox().Handle());
  EXPECT_EQ(modifiers.right - modifiers.left, ScaleForDpi(185, dpi) / 2);
  EXPECT_EQ(form.HideKey.Height(), form.HideKey.KeyBox().Height() - 2);
}

}  // namespace
