// TemoHand.exe as a user meets it: started from its own folder with a settings file beside it,
// hotkeys pressed on the keyboard, its controls clicked, the stand-in companion as the companion.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/Agent.h"
#include "support/StandIn.h"
#include "keys/VKeys.h"

namespace e2e {

using namespace support;

namespace {

using support::PrintTo;

constexpr int Code(int modifiers, int key) { return PackKeyCode(key, modifiers); }

constexpr Combination CtrlShiftBkSp{MOD_CONTROL | MOD_SHIFT, VK_BACK};

bool Checked(HWND check) {
  DWORD_PTR state = 0;
  SendMessageTimeoutW(check, BM_GETCHECK, 0, 0, SMTO_BLOCK, 5000, &state);
  return state == BST_CHECKED;
}

bool FocusIn(HWND window) {
  HWND focus = FocusOfThread(ThreadOf(window));
  return focus && (focus == window || IsChild(window, focus));
}

// Presses a hotkey; the presses Wine loses are pressed again.
testing::AssertionResult Pressed(Combination combination) {
  const HotkeyPress press = PressHotkey(combination);
  if (press.Outcome == HotkeyPress::Result::Hotkey) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "the press was no hotkey: " << Describe(press);
}

class EndToEnd : public testing::Test {
protected:
  void SetUp() override {
    KillProcessesBelow(TempFolder::Root());
    DeleteLeftoverAtoms();
    ASSERT_TRUE(HotkeyFree(CtrlShiftG) && HotkeyFree(CtrlShiftS))
        << "another program holds Ctrl+Shift+G or Ctrl+Shift+S";
  }

  void TearDown() override { KillProcessesBelow(folder_.Path()); }

  std::filesystem::path Ini() const { return folder_ / L"TemoHand.ini"; }
  void WriteIni(std::string_view bytes) const { WriteBytes(Ini(), bytes); }

  // A shown companion started by the test, ready to be hidden.
  Companion& ShownCompanion() {
    companion_.emplace(folder_ / L"companion\\Mvl.exe");
    EXPECT_TRUE(companion_->Start()) << "the stand-in companion did not get ready";
    return *companion_;
  }

  TempFolder folder_;
  std::optional<Companion> companion_;
};

// ------------------------------------------------------------------ start-up, OK, setup hotkey

struct StartCase {
  const char* Name;
  std::optional<std::string> File;  // none: no settings file
  bool Shown;
  PickerTexts Hide, Setup;
  bool AutoLaunch, StartHidden;
  Combination HideKey, SetupKey;  // what should be registered
  std::string Saved;              // the file after OK without changes
};

const StartCase StartCases[] = {
    {"NoFileGivesDefaults",
     std::nullopt,
     true,
     {L"Shift+Ctrl+", L"G"},
     {L"Shift+Ctrl+", L"S"},
     true,
     false,
     CtrlShiftG,
     CtrlShiftS,
     SettingsText()},
    {"ShowStartOneStartsHidden",
     SettingsText({.StartHidden = true}),
     false,
     {L"Shift+Ctrl+", L"G"},
     {L"Shift+Ctrl+", L"S"},
     true,
     true,
     CtrlShiftG,
     CtrlShiftS,
     SettingsText({.StartHidden = true})},
    // Notepad's UTF-8 with a BOM before the first section, and foreign lines in UTF-8, stay so.
    {"BomFileKeepsItsFirstSectionAndEncoding",
     "\xEF\xBB\xBF" + SettingsText({.HideKeyCode = Code(3, VK_F12)}) + "[他]\r\n名前=値\r\n\r\n",
     true,
     {L"Ctrl+Alt+", L"F12"},
     {L"Shift+Ctrl+", L"S"},
     true,
     false,
     {MOD_CONTROL | MOD_ALT, VK_F12},
     CtrlShiftS,
     "\xEF\xBB\xBF" + SettingsText({.HideKeyCode = Code(3, VK_F12)}) + "[他]\r\n名前=値\r\n\r\n"},
    // Notepad's "UTF-16 LE": every other byte is zero, and none of them ends the text.
    {"Utf16LeFileKeepsItsEncodingBomAndForeignLines",
     InUtf16Le(SettingsText({.HideKeyCode = Code(3, VK_F12)}) + "[他]\r\n名前=値\r\n\r\n"),
     true,
     {L"Ctrl+Alt+", L"F12"},
     {L"Shift+Ctrl+", L"S"},
     true,
     false,
     {MOD_CONTROL | MOD_ALT, VK_F12},
     CtrlShiftS,
     InUtf16Le(SettingsText({.HideKeyCode = Code(3, VK_F12)}) + "[他]\r\n名前=値\r\n\r\n")},
    {"Utf8FileKeepsItsEncodingAndForeignLines",
     SettingsText({.CompanionPath = "C:\\テモ社\\Mvl.exe"}) + "[他]\r\n名前=値\r\n\r\n",
     true,
     {L"Shift+Ctrl+", L"G"},
     {L"Shift+Ctrl+", L"S"},
     true,
     false,
     CtrlShiftG,
     CtrlShiftS,
     SettingsText({.CompanionPath = "C:\\テモ社\\Mvl.exe"}) + "[他]\r\n名前=値\r\n\r\n"},
};

class StartUp : public EndToEnd, public testing::WithParamInterface<StartCase> {};

TEST_P(StartUp, ShowsTheSettingsRegistersThemAndOkRewritesTheFile) {
  const StartCase& c = GetParam();
  if (c.File) {
    WriteIni(*c.File);
  }
  Agent agent(folder_);
  agent.Start();
  HWND window = agent.Window();
  ASSERT_TRUE(window) << "no window captioned テモの手";
  EXPECT_EQ(Visible(window), c.Shown);
  EXPECT_FALSE(agent.ErrorBoxShown());
  EXPECT_EQ(agent.HideTexts(), c.Hide);
  EXPECT_EQ(agent.SetupTexts(), c.Setup);
  EXPECT_EQ(Checked(agent.AutoLaunchCheck()), c.AutoLaunch);
  EXPECT_EQ(Checked(agent.StartHiddenCheck()), c.StartHidden);
  EXPECT_FALSE(HotkeyFree(c.HideKey)) << "hide hotkey not registered";
  EXPECT_FALSE(HotkeyFree(c.SetupKey)) << "setup hotkey not registered";

  if (!c.Shown) {
    ASSERT_TRUE(Pressed(c.SetupKey));
    ASSERT_TRUE(WaitFor([&] { return Visible(window); })) << "setup hotkey did not show the window";
  }
  agent.ClickOK();
  ASSERT_TRUE(WaitFor([&] { return !Visible(window); })) << "OK did not hide the window";
  ASSERT_TRUE(agent.Settle());
  EXPECT_EQ(ReadBytes(Ini()), c.Saved);

  // Registered anew by OK: the setup hotkey still opens the window, in front and focused.
  ASSERT_TRUE(Pressed(c.SetupKey));
  ASSERT_TRUE(WaitFor([&] { return Visible(window); })) << "setup hotkey lost after OK";
  EXPECT_TRUE(WaitFor([&] { return Foreground() == window && FocusIn(window); }));
  EXPECT_FALSE(HotkeyFree(c.HideKey)) << "hide hotkey lost after OK";
}

INSTANTIATE_TEST_SUITE_P(Settings, StartUp, testing::ValuesIn(StartCases), RowName{});

TEST_F(EndToEnd, ListsHoldEveryModifierCombinationAndNamedKey) {
  Agent agent(folder_);
  agent.Start();
  ASSERT_TRUE(agent.Window());
  // The names as the key vocabulary spells them in UTF-8; on the screen they are UTF-16.
  std::vector<std::wstring> modifiers, keys;
  for (std::string_view name : ModifierNames) {
    modifiers.push_back(Widen(name));
  }
  for (std::string_view name : KeyNames) {
    if (!name.empty()) {
      keys.push_back(Widen(name));
    }
  }
  ASSERT_EQ(keys.size(), 110u);
  ASSERT_EQ(modifiers.front(), L"(なし)");
  ASSERT_EQ(keys.back(), L"半角/全角");
  ASSERT_EQ(keys[4], L"変換");
  ASSERT_EQ(keys[11], L"←Left");
  for (const auto& picker : {agent.HidePicker(), agent.SetupPicker()}) {
    ASSERT_TRUE(picker.Modifiers && picker.Key) << "expected two pickers of two ComboBox lists each";
    EXPECT_EQ(ComboItems(picker.Modifiers), modifiers);
    EXPECT_EQ(ComboItems(picker.Key), keys);
    for (HWND list : {picker.Modifiers, picker.Key}) {
      EXPECT_EQ(GetWindowLongW(list, GWL_STYLE) & 3, CBS_DROPDOWNLIST) << "not a select-only list";
    }
  }
}

TEST_F(EndToEnd, BothPickersOnOneCombinationOpenTheSetupWindow) {
  WriteIni(SettingsText({.HideKeyCode = TSettings{}.SetupKeyCode, .StartHidden = true}));
  Companion& companion = ShownCompanion();
  Agent agent(folder_);
  agent.Start();
  HWND window = agent.Window();
  ASSERT_TRUE(window);
  EXPECT_FALSE(Visible(window));
  EXPECT_FALSE(agent.ErrorBoxShown()) << "a failed registration is silent";

  ASSERT_TRUE(Pressed(CtrlShiftS));
  ASSERT_TRUE(WaitFor([&] { return Visible(window) && Foreground() == window; }));
  EXPECT_TRUE(Visible(companion.Windows().Main)) << "the press reached the hide hotkey";
  EXPECT_TRUE(HotkeyFree(CtrlShiftG));
  // The hide hotkey's own combination is left to the program in front.
  ASSERT_TRUE(agent.Settle());
  const HotkeyPress hide = PressHotkey(CtrlShiftG);
  EXPECT_TRUE(hide.Outcome == HotkeyPress::Result::NoHotkey && hide.Tries == 1) << Describe(hide);
  EXPECT_TRUE(Visible(companion.Windows().Main));
}

// ------------------------------------------------------------------ a changed choice

TEST_F(EndToEnd, ChangedChoiceTakesEffectOnlyAtOk) {
  Companion& companion = ShownCompanion();
  Agent agent(folder_);
  agent.Start();
  HWND window = agent.Window();
  ASSERT_TRUE(window);
  ASSERT_TRUE(ComboPick(agent.HidePicker().Key, L"H"));
  agent.ToggleCheck(agent.StartHiddenCheck());

  EXPECT_FALSE(HotkeyFree(CtrlShiftG)) << "the old choice should still hold";
  EXPECT_TRUE(HotkeyFree(CtrlShiftH)) << "the new choice took effect before OK";
  EXPECT_FALSE(ReadBytes(Ini())) << "written before OK";

  agent.ClickOK();
  ASSERT_TRUE(WaitFor([&] { return !Visible(window); }));
  ASSERT_TRUE(agent.Settle());
  EXPECT_EQ(ReadBytes(Ini()), SettingsText({.HideKeyCode = Code(6, 'H'), .StartHidden = true}));
  EXPECT_TRUE(HotkeyFree(CtrlShiftG));

  ASSERT_TRUE(Pressed(CtrlShiftH));
  EXPECT_TRUE(WaitFor([&] { return !Visible(companion.Windows().Main); })) << "new hide hotkey not in force";
}

TEST_F(EndToEnd, ClosingDiscardsAChangedChoice) {
  const std::string saved = SettingsText({.HideKeyCode = Code(2, VK_F5), .AutoLaunch = true});
  WriteIni(saved);
  {
    Agent agent(folder_);
    agent.Start();
    ASSERT_TRUE(agent.Window());
    ASSERT_TRUE(ComboPick(agent.HidePicker().Modifiers, L"Alt+"));
    ASSERT_TRUE(ComboPick(agent.SetupPicker().Key, L"F9"));
    agent.ToggleCheck(agent.AutoLaunchCheck());
    ASSERT_FALSE(Checked(agent.AutoLaunchCheck()));
    agent.CloseWith(WM_CLOSE, 0);
    ASSERT_TRUE(agent.Proc().WaitForExit());
  }
  EXPECT_EQ(ReadBytes(Ini()), saved);

  Agent again(folder_);
  again.Start();
  ASSERT_TRUE(again.Window());
  EXPECT_EQ(again.HideTexts(), (PickerTexts{L"Ctrl+", L"F5"}));
  EXPECT_EQ(again.SetupTexts(), (PickerTexts{L"Shift+Ctrl+", L"S"}));
  EXPECT_TRUE(Checked(again.AutoLaunchCheck()));
}

// ------------------------------------------------------------------ closing

struct CloseCase {
  const char* Name;
  UINT Message;
  WPARAM WParam;
  bool StartHidden;
};

const CloseCase CloseCases[] = {
    {"WmCloseWhileShown", WM_CLOSE, 0, false},
    {"SystemMenuCloseWhileShown", WM_SYSCOMMAND, SC_CLOSE, false},
    {"WmCloseWhileHidden", WM_CLOSE, 0, true},
};

class Closing : public EndToEnd, public testing::WithParamInterface<CloseCase> {};

// What closing releases and that it saves nothing is the setup window's own test; here, that the
// program ends, shown or hidden, whichever way the window is closed.
TEST_P(Closing, EndsTheProcess) {
  const CloseCase& c = GetParam();
  if (c.StartHidden) {
    WriteIni(SettingsText({.StartHidden = true}));
  }
  Agent agent(folder_);
  agent.Start();
  ASSERT_TRUE(agent.Window());
  ASSERT_FALSE(HotkeyFree(CtrlShiftG));

  agent.CloseWith(c.Message, c.WParam);
  ASSERT_TRUE(agent.Proc().WaitForExit()) << "still running after the close";
  EXPECT_EQ(agent.Proc().ExitCode(), 0u);
  EXPECT_FALSE(AtomExists(HideAtomName) || AtomExists(SetupAtomName)) << "the atoms outlive the program";
}

INSTANTIATE_TEST_SUITE_P(Agent, Closing, testing::ValuesIn(CloseCases), RowName{});

// ------------------------------------------------------------------ two copies

TEST_F(EndToEnd, SecondCopySharesTheAtomsAndGetsNoHotkeys) {
  TempFolder otherFolder;
  WriteIni(SettingsText({.StartHidden = true}));
  WriteBytes(otherFolder / L"TemoHand.ini", SettingsText({.StartHidden = true}));
  Agent first(folder_);
  first.Start();
  Agent second(otherFolder);
  second.Start();
  HWND firstWindow = first.Window();
  HWND secondWindow = second.Window();
  ASSERT_TRUE(firstWindow && secondWindow);
  EXPECT_FALSE(second.ErrorBoxShown()) << "failed registrations are silent";

  ASSERT_TRUE(Pressed(CtrlShiftS));
  ASSERT_TRUE(WaitFor([&] { return Visible(firstWindow); })) << "the first copy holds the setup hotkey";
  EXPECT_FALSE(Visible(secondWindow));

  first.CloseWith(WM_CLOSE, 0);
  ASSERT_TRUE(first.Proc().WaitForExit());
  EXPECT_TRUE(AtomExists(HideAtomName) && AtomExists(SetupAtomName)) << "the second copy's use was deleted too";
  EXPECT_TRUE(HotkeyFree(CtrlShiftG) && HotkeyFree(CtrlShiftS));

  second.CloseWith(WM_CLOSE, 0);
  ASSERT_TRUE(second.Proc().WaitForExit());
  EXPECT_FALSE(AtomExists(HideAtomName) || AtomExists(SetupAtomName));
  KillProcessesBelow(otherFolder.Path());
}

// ------------------------------------------------------------------ file errors

TEST_F(EndToEnd, UnreadableSettingsFileShowsTheErrorAndNoWindow) {
  WriteIni(SettingsText());
  const THandle hold = HoldFile(Ini(), GENERIC_READ, 0);
  ASSERT_TRUE(hold);
  Agent agent(folder_);
  agent.Start();

  const ErrorBox box = agent.WaitForErrorBox();
  ASSERT_TRUE(box.Window) << "no error box";
  EXPECT_EQ(box.Caption, ErrorCaption);
  EXPECT_EQ(box.Text, L"ファイル " + agent.SettingsFile().wstring() + L" は開けません.");
  agent.CloseErrorBox(box);

  ASSERT_TRUE(WaitFor([&] { return !agent.ErrorBoxShown(); }));
  EXPECT_TRUE(agent.Running()) << "the program keeps running without a window";
  HWND window = agent.Window(2s);
  if (window) {
    EXPECT_TRUE(agent.Settle());
    EXPECT_FALSE(Visible(window));
  }
  for (HWND other : agent.Proc().Windows()) {
    EXPECT_FALSE(Visible(other)) << "a window is shown: " << Narrow(ClassOf(other));
  }
  EXPECT_TRUE(HotkeyFree(CtrlShiftG));
  EXPECT_TRUE(HotkeyFree(CtrlShiftS));
  EXPECT_FALSE(AtomExists(HideAtomName) || AtomExists(SetupAtomName)) << "start-up went on after the error";
}

struct KeptFile {
  const char* Name;
  enum { Link, Hidden, HardLink, LinkToNothing } Kind;
};

const KeptFile KeptFiles[] = {
    {"SymbolicLinkIntoAnotherFolder", KeptFile::Link},
    {"HiddenFile", KeptFile::Hidden},
    {"HardLinkInAnotherFolder", KeptFile::HardLink},
    {"SymbolicLinkToAFileNotThereYet", KeptFile::LinkToNothing},
};

class SavedSettingsFile : public EndToEnd, public testing::WithParamInterface<KeptFile> {};

TEST_P(SavedSettingsFile, KeepsWhatTheUserMadeOfIt) {
  const KeptFile& c = GetParam();
  const bool linked = c.Kind == KeptFile::Link || c.Kind == KeptFile::LinkToNothing;
  // The file the save must write, and for a hard link the other name, which must read the same.
  const std::filesystem::path target = linked ? folder_ / L"同期" / L"TemoHand.ini" : Ini();
  const std::filesystem::path otherName = folder_ / L"同期" / L"別名.ini";
  std::filesystem::create_directories(folder_ / L"同期");
  WriteBytes(target, SettingsText({.HideKeyCode = Code(3, VK_F12)}));
  if (linked) {
    ASSERT_TRUE(MakeSymbolicLink(Ini(), target)) << "no symbolic link can be made here";
  }
  if (c.Kind == KeptFile::LinkToNothing) {
    ASSERT_TRUE(DeleteFileW(target.c_str()));
  } else if (c.Kind == KeptFile::Hidden) {
    ASSERT_TRUE(SetFileAttributesW(Ini().c_str(), FILE_ATTRIBUTE_HIDDEN));
  } else if (c.Kind == KeptFile::HardLink) {
    ASSERT_TRUE(CreateHardLinkW(otherName.c_str(), Ini().c_str(), nullptr));
  }
  // Through a link to nothing there is no file yet: the defaults.
  const bool fileThere = c.Kind != KeptFile::LinkToNothing;
  Agent agent(folder_);
  agent.Start();
  HWND window = agent.Window();
  ASSERT_TRUE(window && Visible(window));
  EXPECT_EQ(agent.HideTexts(), fileThere ? (PickerTexts{L"Ctrl+Alt+", L"F12"}) : (PickerTexts{L"Shift+Ctrl+", L"G"}));
  ASSERT_TRUE(ComboPick(agent.HidePicker().Key, L"H"));
  agent.ClickOK();
  ASSERT_TRUE(WaitFor([&] { return !Visible(window); })) << "OK did not hide the window";
  ASSERT_TRUE(agent.Settle());
  EXPECT_FALSE(agent.ErrorBoxShown());

  const std::string saved = SettingsText({.HideKeyCode = fileThere ? Code(3, 'H') : Code(6, 'H')});
  EXPECT_EQ(ReadBytes(target), saved);
  if (linked) {
    EXPECT_EQ(FinalPath(Ini()), FinalPath(target)) << "the link was replaced by a file";
  } else if (c.Kind == KeptFile::Hidden) {
    EXPECT_TRUE(GetFileAttributesW(Ini().c_str()) & FILE_ATTRIBUTE_HIDDEN) << "the file is no longer hidden";
  } else {
    EXPECT_EQ(ReadBytes(otherName), saved) << "the other name kept the old settings";
  }
  for (const auto& folder : {folder_.Path(), target.parent_path()}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      EXPECT_NE(entry.path().extension(), L".tmp") << "left behind: " << Narrow(entry.path().wstring());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, SavedSettingsFile, testing::ValuesIn(KeptFiles), RowName{});

// ------------------------------------------------------------------ the hide hotkey

struct ToggleCase {
  const char* Name;
  const wchar_t* Start;  // the stand-in's start option
  int Presses;
  bool Shown;  // afterwards
};

const ToggleCase ToggleCases[] = {
    {"ShownCompanionIsHidden", L"start=normal", 1, false},
    {"SecondPressBringsItBack", L"start=normal", 2, true},
    {"HiddenCompanionIsShown", L"start=hidden", 1, true},
    {"MinimisedCompanionIsRestored", L"start=minimised", 1, true},
};

class HideHotkey : public EndToEnd, public testing::WithParamInterface<ToggleCase> {};

TEST_P(HideHotkey, TogglesTheCompanionAndPutsTheFocusInItsPage) {
  const ToggleCase& c = GetParam();
  companion_.emplace(folder_ / L"companion\\Mvl.exe");
  ASSERT_TRUE(companion_->Start({c.Start}));
  const CompanionWindows companion = companion_->Windows();
  ASSERT_TRUE(companion.Main && companion.Owner && companion.Pane);
  Agent agent(folder_);
  agent.Start();
  ASSERT_TRUE(agent.Window());

  for (int press = 0; press < c.Presses; ++press) {
    const bool wasShown = Visible(companion.Main);
    ASSERT_TRUE(Pressed(CtrlShiftG)) << "press " << press + 1;
    ASSERT_TRUE(WaitFor([&] { return Visible(companion.Main) != wasShown; })) << "press " << press + 1;
    if (press + 1 < c.Presses) {
      // Done with before the next press, which takes a window coming to the front for its own doing.
      ASSERT_TRUE(WaitFor([&] { return wasShown ? !Visible(companion.Owner) : Foreground() == companion.Main; }));
      ASSERT_TRUE(agent.Settle());
    }
  }
  if (!c.Shown) {
    EXPECT_TRUE(WaitFor([&] { return !Visible(companion.Main) && !Visible(companion.Owner); }));
    return;
  }
  EXPECT_TRUE(WaitFor([&] { return Visible(companion.Owner) && !IsIconic(companion.Owner); }));
  EXPECT_TRUE(WaitFor([&] { return Foreground() == companion.Main; })) << "not in front";
  EXPECT_TRUE(WaitFor([&] { return FocusOfThread(ThreadOf(companion.Main)) == companion.Pane; }))
      << "the focus is not in the web page view";
}

INSTANTIATE_TEST_SUITE_P(Companion, HideHotkey, testing::ValuesIn(ToggleCases), RowName{});

// Whenever the companion stops answering, before a press or at any point of the show it asks for,
// the agent goes on answering its hotkeys; what the press asked for happens once the companion
// answers again.
struct HungCase {
  const char* Name;
  const wchar_t* Start;
  const wchar_t* Hang;  // the stand-in's option: when it stops answering
  bool ShownAfterwards;
};

const HungCase HungCases[] = {
    {"BeforeAHide", L"start=normal", L"hang-after=0", false},
    {"BeforeAShow", L"start=hidden", L"hang-after=0", true},
    {"BeforeARestore", L"start=minimised", L"hang-after=0", true},
    {"OnItsRestore", L"start=minimised", L"hang-on=restore", true},
    {"OnBeingShown", L"start=hidden", L"hang-on=show", true},
    {"OnGettingTheFocus", L"start=hidden", L"hang-on=focus", true},
};

class HungCompanion : public EndToEnd, public testing::WithParamInterface<HungCase> {};

TEST_P(HungCompanion, DoesNotFreezeTheAgent) {
  const HungCase& c = GetParam();
  WriteIni(SettingsText({.StartHidden = true}));
  // Hung for much longer than any wait of the test: an agent that waits for it stays blocked.
  companion_.emplace(folder_ / L"companion\\Mvl.exe", std::vector<std::wstring>{c.Start, c.Hang, L"hang-for=600000"});
  ASSERT_TRUE(companion_->Start());
  const DWORD pid = companion_->Pid();
  Agent agent(folder_);
  agent.Start();
  HWND window = agent.Window();
  ASSERT_TRUE(window);

  ASSERT_TRUE(Pressed(CtrlShiftG));
  ASSERT_TRUE(companion_->WaitUntilHung(pid)) << "the stand-in never stopped answering";
  EXPECT_TRUE(agent.Settle()) << "the agent waits for the hung companion";
  ASSERT_TRUE(Pressed(CtrlShiftS));
  // In front as well, so that the companion, once it answers, takes the front after it.
  EXPECT_TRUE(WaitFor([&] { return Visible(window) && Foreground() == window; }))
      << "the agent waits for the hung companion";
  ASSERT_TRUE(agent.Settle());

  companion_->Wake();
  const CompanionWindows windows = companion_->Windows();
  EXPECT_TRUE(WaitFor([&] { return Visible(windows.Main) == c.ShownAfterwards; }))
      << "the press was lost once the companion answered again";
  if (!c.ShownAfterwards) {
    EXPECT_TRUE(WaitFor([&] { return !Visible(windows.Owner); }));
    return;
  }
  EXPECT_TRUE(WaitFor([&] { return Visible(windows.Owner) && !IsIconic(windows.Owner); }));
  EXPECT_TRUE(WaitFor([&] { return Foreground() == windows.Main; })) << "not in front";
  EXPECT_TRUE(WaitFor([&] { return FocusOfThread(ThreadOf(windows.Main)) == windows.Pane; }))
      << "the focus is not in the web page view";
}

INSTANTIATE_TEST_SUITE_P(Companion, HungCompanion, testing::ValuesIn(HungCases), RowName{});

struct LaunchCase {
  const char* Name;
  bool Beside;  // the stand-in copied beside the agent as Mvl.exe, else into Folder
  bool WriteFile;
  bool AutoLaunch;
  bool Launches;
  const wchar_t* Folder = L"companion";
  UINT CodePage = CP_UTF8;  // of the settings file (UTF-8 and 932: of the path in it)
};

const LaunchCase LaunchCases[] = {
    {"DefaultRelativePathBesideTheAgent", true, false, true, true},
    {"AbsolutePath", false, true, true, true},
    {"AutoLaunchOff", false, true, false, false},
    {"JapaneseFolderInACodePage932File", false, true, true, true, L"テモ社", 932},
    {"JapaneseFolderInAUtf8File", false, true, true, true, L"テモ社"},
    // Beyond what code page 932 can hold.
    {"HangulFolderInAUtf8File", false, true, true, true, L"한글 폴더"},
    {"HangulFolderInAUtf16LeFile", false, true, true, true, L"한글 폴더", Utf16LeCodePage},
};

class AutoLaunch : public EndToEnd, public testing::WithParamInterface<LaunchCase> {};

TEST_P(AutoLaunch, StartsTheCompanionOncePerPressOnlyWhenAllowed) {
  const LaunchCase& c = GetParam();
  Companion companion(c.Beside ? folder_ / L"Mvl.exe" : folder_ / c.Folder / L"Mvl.exe");
  if (c.WriteFile) {
    const bool utf16 = c.CodePage == Utf16LeCodePage;
    const std::string text =
        SettingsText({.CompanionPath = InCodePage(companion.Exe().wstring(), utf16 ? CP_UTF8 : c.CodePage),
                      .AutoLaunch = c.AutoLaunch,
                      .StartHidden = true});
    WriteIni(utf16 ? InUtf16Le(text) : text);
  }
  Agent agent(folder_);
  agent.Start();
  HWND window = agent.Window();
  ASSERT_TRUE(window);

  ASSERT_TRUE(Pressed(CtrlShiftG));
  if (!c.Launches) {
    if (Visible(window)) {
      GTEST_FAIL() << "the case needs a hidden agent to wait on";
    }
    // Hotkeys are handled in order: once the window shows, the first press is done with.
    ASSERT_TRUE(Pressed(CtrlShiftS));
    ASSERT_TRUE(WaitFor([&] { return Visible(window); }));
    EXPECT_TRUE(companion.Running().empty());
    EXPECT_EQ(companion.Starts(), 0);
    return;
  }
  ASSERT_TRUE(WaitFor([&] { return FindCompanionWindows().Main != nullptr; })) << "the companion was not started";
  EXPECT_EQ(companion.Starts(), 1);
  ASSERT_EQ(companion.Running().size(), 1u);
  const DWORD pid = companion.Running().front();
  const CompanionWindows launched = FindCompanionWindows(pid);
  ASSERT_TRUE(WaitFor([&] { return Visible(launched.Main); }));
  // Shown and activated, before the next press.
  ASSERT_TRUE(WaitFor([&] { return companion.Recorded(pid, "process", "ready"); }));

  // Now it runs: the next press hides it instead of starting another.
  ASSERT_TRUE(Pressed(CtrlShiftG));
  EXPECT_TRUE(WaitFor([&] { return !Visible(launched.Main); }));
  EXPECT_EQ(companion.Starts(), 1);
}

INSTANTIATE_TEST_SUITE_P(Companion, AutoLaunch, testing::ValuesIn(LaunchCases), RowName{});

// ------------------------------------------------------------------ the setup hotkey

TEST_F(EndToEnd, SetupHotkeyBringsTheShownWindowToTheFront) {
  Agent agent(folder_);
  agent.Start();
  HWND window = agent.Window();
  ASSERT_TRUE(window && Visible(window));
  Companion& companion = ShownCompanion();
  HWND main = companion.Windows().Main;
  SetForegroundWindow(main);
  ASSERT_TRUE(WaitFor([&] { return Foreground() == main; }));

  ASSERT_TRUE(Pressed(CtrlShiftS));
  EXPECT_TRUE(WaitFor([&] { return Foreground() == window; }));
  EXPECT_TRUE(WaitFor([&] { return FocusIn(window); }));
}

}  // namespace
}  // namespace e2e
