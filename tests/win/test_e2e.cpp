// TemoHand.exe as a user meets it: started from its own folder with a settings file beside it,
// hotkeys pressed on the keyboard, its controls clicked, the stand-in companion as the companion.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/Agent.h"
#include "support/Presses.h"
#include "support/StandIn.h"
#include "keys/VKeys.h"
#include "tests/shared/Expected.h"

namespace e2e {

using namespace support;

namespace {

using support::PrintTo;

constexpr std::int32_t CtrlAltF12 = PackKeyCode(VK_F12, ModCtrl | ModAlt);

// A file error's text with the file's path in place of %s.
std::wstring WithPath(std::string_view text, const std::filesystem::path& file) {
  std::wstring wide = Widen(text);
  wide.replace(wide.find(L"%s"), 2, file.wstring());
  return wide;
}

bool Checked(HWND check) {
  DWORD_PTR state = 0;
  SendMessageTimeoutW(check, BM_GETCHECK, 0, 0, SMTO_BLOCK, 5000, &state);
  return state == BST_CHECKED;
}

bool FocusIn(HWND window) {
  HWND focus = FocusOfThread(ThreadOf(window));
  return focus && (focus == window || IsChild(window, focus));
}

class EndToEnd : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(ClearedForAnAgent()) << "another program holds Ctrl+Shift+G or Ctrl+Shift+S"; }

  void TearDown() override { KillProcessesBelow(folder_.Path()); }

  std::filesystem::path Ini() const { return agent_.SettingsFile(); }
  void WriteIni(std::string_view bytes) const { WriteBytes(Ini(), bytes); }

  // Starts the agent, the test's own unless another is given, in the current folder given (its own
  // when none is); succeeds once its setup window exists, which Window() then returns at once.
  static testing::AssertionResult AgentStarted(Agent& agent, const std::filesystem::path& currentFolder = {}) {
    agent.Start(currentFolder);
    if (agent.Window()) {
      return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "no window captioned " << SetupWindowLayout.Caption;
  }
  testing::AssertionResult AgentStarted(const std::filesystem::path& currentFolder = {}) {
    return AgentStarted(agent_, currentFolder);
  }

  // A shown companion started by the test, ready to be hidden.
  Companion& ShownCompanion() {
    companion_.emplace(folder_ / L"companion\\Mvl.exe");
    EXPECT_TRUE(companion_->Start()) << "the stand-in companion did not get ready";
    return *companion_;
  }

  TempFolder folder_;
  std::optional<Companion> companion_;
  Agent agent_{folder_};  // TemoHand.exe copied into the test's folder
};

// The tests that press hotkeys through the system's input queue; they skip, saying why, where
// that input reaches no window of this program.
class Pressing : public EndToEnd {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EndToEnd::SetUp());
    if (const std::string why = WhyNoKeyboard(); !why.empty()) GTEST_SKIP() << why;
  }
};

// ------------------------------------------------------------------ start-up, OK, setup hotkey

struct StartCase {
  const char* Name;
  std::optional<std::string> File;  // none: no settings file
  TSettings Shown;                  // what the window shows and puts into force
};

const std::string ForeignLines = "[他]\r\n名前=値\r\n\r\n";

const StartCase StartCases[] = {
    {"NoFileGivesDefaults", std::nullopt, {}},
    {"ShowStartOneStartsHidden", SettingsText({.StartHidden = true}), {.StartHidden = true}},
    // Notepad's UTF-8 with a BOM before the first section, and foreign lines in UTF-8, stay so.
    {"BomFileKeepsItsFirstSectionAndEncoding",
     "\xEF\xBB\xBF" + SettingsText({.HideKeyCode = CtrlAltF12}) + ForeignLines,
     {.HideKeyCode = CtrlAltF12}},
    // Notepad's "UTF-16 LE": every other byte is zero, and none of them ends the text.
    {"Utf16LeFileKeepsItsEncodingBomAndForeignLines",
     Utf16File(SettingsText({.HideKeyCode = CtrlAltF12}) + ForeignLines, TByteOrder::Little),
     {.HideKeyCode = CtrlAltF12}},
    {"Utf8FileKeepsItsEncodingAndForeignLines",
     SettingsText({.CompanionPath = "C:\\テモ社\\Mvl.exe"}) + ForeignLines,
     {}},
};

class StartUp : public Pressing, public testing::WithParamInterface<StartCase> {};

TEST_P(StartUp, ShowsTheSettingsRegistersThemAndOkRewritesTheFile) {
  const StartCase& c = GetParam();
  if (c.File) {
    WriteIni(*c.File);
  }
  ASSERT_TRUE(AgentStarted());
  HWND window = agent_.Window();
  EXPECT_EQ(Visible(window), !c.Shown.StartHidden);
  EXPECT_FALSE(agent_.ErrorBoxShown());
  const Combination hide = CombinationOf(c.Shown.HideKeyCode);
  const Combination setup = CombinationOf(c.Shown.SetupKeyCode);
  EXPECT_FALSE(HotkeyFree(hide)) << "hide hotkey not registered";
  EXPECT_FALSE(HotkeyFree(setup)) << "setup hotkey not registered";

  // A window started hidden has its controls from its first show on.
  if (c.Shown.StartHidden) {
    ASSERT_TRUE(Pressed(setup));
    ASSERT_TRUE(WaitFor([&] { return Visible(window); })) << "setup hotkey did not show the window";
  }
  EXPECT_EQ(agent_.HideTexts(), TextsOf(c.Shown.HideKeyCode));
  EXPECT_EQ(agent_.SetupTexts(), TextsOf(c.Shown.SetupKeyCode));
  EXPECT_EQ(Checked(agent_.AutoLaunchCheck()), c.Shown.AutoLaunch);
  EXPECT_EQ(Checked(agent_.StartHiddenCheck()), c.Shown.StartHidden);
  agent_.ClickOK();
  ASSERT_TRUE(WaitFor([&] { return !Visible(window); })) << "OK did not hide the window";
  ASSERT_TRUE(agent_.Settle());
  // What was there, in its encoding; the defaults where there was nothing.
  EXPECT_EQ(ReadBytes(Ini()), c.File.value_or(std::string(expected::FreshSettingsFile)));

  // Registered anew by OK: the setup hotkey still opens the window, in front and focused.
  ASSERT_TRUE(Pressed(setup));
  ASSERT_TRUE(WaitFor([&] { return Visible(window); })) << "setup hotkey lost after OK";
  EXPECT_TRUE(WaitFor([&] { return Foreground() == window && FocusIn(window); }));
  EXPECT_FALSE(HotkeyFree(hide)) << "hide hotkey lost after OK";
}

INSTANTIATE_TEST_SUITE_P(Settings, StartUp, testing::ValuesIn(StartCases), RowName{});

TEST_F(EndToEnd, BothPickersOnOneCombinationOpenTheSetupWindow) {
  if (const std::string why = WhyNoKeyboard(); !why.empty()) GTEST_SKIP() << why;
  WriteIni(SettingsText({.HideKeyCode = TSettings{}.SetupKeyCode, .StartHidden = true}));
  Companion& companion = ShownCompanion();
  ASSERT_TRUE(AgentStarted());
  HWND window = agent_.Window();
  EXPECT_FALSE(Visible(window));
  EXPECT_FALSE(agent_.ErrorBoxShown()) << "a failed registration is silent";

  ASSERT_TRUE(Pressed(CtrlShiftS));
  ASSERT_TRUE(WaitFor([&] { return Visible(window) && Foreground() == window; }));
  EXPECT_TRUE(Visible(companion.Windows().Main)) << "the press reached the hide hotkey";
  EXPECT_TRUE(HotkeyFree(CtrlShiftG));
  // The hide hotkey's own combination is left to the program in front.
  ASSERT_TRUE(agent_.Settle());
  const HotkeyPress hide = PressHotkey(CtrlShiftG);
  EXPECT_TRUE(hide.Outcome == HotkeyPress::Result::NoHotkey && hide.Tries == 1) << Describe(hide);
  EXPECT_TRUE(Visible(companion.Windows().Main));
}

// ------------------------------------------------------------------ started hidden

// Started hidden, the agent makes no control until the setup hotkey first shows its window; its
// hotkeys and options are the file's from the start, as the pickers show them once they exist.
struct HiddenStartCase {
  const char* Name;
  TSettings File;
  TSettings Shown;  // what the pickers show and what is registered
};

const HiddenStartCase HiddenStartCases[] = {
    {"NamedKeys", {.HideKeyCode = CtrlAltF12, .StartHidden = true}, {.HideKeyCode = CtrlAltF12, .StartHidden = true}},
    // A fresh picker holds "(なし)" and "BkSp": modifier set 8 keeps the first, key 19 the second.
    {"ModifierSet8AndAnUnnamedKey",
     {.HideKeyCode = PackKeyCode(VK_F12, 8), .SetupKeyCode = PackKeyCode(19, ModCtrl | ModShift), .StartHidden = true},
     {.HideKeyCode = PackKeyCode(VK_F12, 0),
      .SetupKeyCode = PackKeyCode(VK_BACK, ModCtrl | ModShift),
      .StartHidden = true}},
};

class HiddenStart : public Pressing, public testing::WithParamInterface<HiddenStartCase> {};

TEST_P(HiddenStart, FirstShowByTheSetupHotkeyShowsTheFilesChoicesWholeAndFocused) {
  const HiddenStartCase& c = GetParam();
  WriteIni(SettingsText(c.File));
  ASSERT_TRUE(AgentStarted());
  HWND window = agent_.Window();
  EXPECT_FALSE(Visible(window));
  EXPECT_TRUE(Children(window).empty()) << "controls made before the first show";
  const Combination hide = CombinationOf(c.Shown.HideKeyCode);
  const Combination setup = CombinationOf(c.Shown.SetupKeyCode);
  EXPECT_FALSE(HotkeyFree(hide)) << "the hide hotkey the picker will show is not registered";
  EXPECT_FALSE(HotkeyFree(setup)) << "the setup hotkey the picker will show is not registered";

  ASSERT_TRUE(Pressed(setup));
  ASSERT_TRUE(WaitFor([&] { return Visible(window); })) << "the setup hotkey did not show the window";
  EXPECT_TRUE(WaitFor([&] { return Foreground() == window && FocusIn(window); })) << "not in front with the focus";
  for (const Agent::Picker& picker : {agent_.HidePicker(), agent_.SetupPicker()}) {
    EXPECT_EQ(ComboItems(picker.Modifiers).size(), expected::ModifierNames.size());
    EXPECT_EQ(ComboItems(picker.Key).size(), expected::KeyNames.size());
  }
  EXPECT_EQ(agent_.HideTexts(), TextsOf(c.Shown.HideKeyCode));
  EXPECT_EQ(agent_.SetupTexts(), TextsOf(c.Shown.SetupKeyCode));
  EXPECT_EQ(Checked(agent_.AutoLaunchCheck()), c.Shown.AutoLaunch);
  EXPECT_EQ(Checked(agent_.StartHiddenCheck()), c.Shown.StartHidden);
  // Read from outside as Active Accessibility reads it: each list is named by the label before it.
  const HWND lists[] = {agent_.HidePicker().Modifiers, agent_.HidePicker().Key, agent_.SetupPicker().Modifiers,
                        agent_.SetupPicker().Key};
  for (std::size_t i = 0; i < std::size(lists); ++i)
    EXPECT_EQ(LabelNameOf(lists[i]), Widen(expected::SetupListNames[i])) << "list " << i;

  agent_.ClickOK();
  ASSERT_TRUE(WaitFor([&] { return !Visible(window); })) << "OK did not hide the window";
  ASSERT_TRUE(agent_.Settle());
  EXPECT_EQ(ReadBytes(Ini()), SettingsText(c.Shown)) << "OK saves what the pickers show";
}

INSTANTIATE_TEST_SUITE_P(Settings, HiddenStart, testing::ValuesIn(HiddenStartCases), RowName{});

// Before the window was ever shown, the hide hotkey toggles the companion as always.
TEST_F(EndToEnd, HideHotkeyTogglesTheCompanionBeforeTheWindowWasEverShown) {
  if (const std::string why = WhyNoKeyboard(); !why.empty()) GTEST_SKIP() << why;
  WriteIni(SettingsText({.AutoLaunch = false, .StartHidden = true}));
  Companion& companion = ShownCompanion();
  const StandInWindows windows = companion.Windows();
  ASSERT_TRUE(AgentStarted());
  HWND window = agent_.Window();
  ASSERT_TRUE(Pressed(CtrlShiftG));
  EXPECT_TRUE(WaitFor([&] { return !Visible(windows.Main) && !Visible(windows.Owner); }));
  ASSERT_TRUE(agent_.Settle());
  ASSERT_TRUE(Pressed(CtrlShiftG));
  EXPECT_TRUE(WaitFor([&] { return Visible(windows.Main) && Foreground() == windows.Main; }));
  EXPECT_FALSE(Visible(window));
  EXPECT_TRUE(Children(window).empty()) << "the hide hotkey made the setup window's controls";
}

// A click on the auto-launch check box counts for the hide hotkey at once, before OK, as the box
// itself did when it held the option; OK alone saves it.
TEST_F(EndToEnd, AutoLaunchCheckCountsForTheHideHotkeyBeforeOk) {
  if (const std::string why = WhyNoKeyboard(); !why.empty()) GTEST_SKIP() << why;
  Companion companion(folder_ / L"companion\\Mvl.exe", {L"start=hidden"});
  const std::string file = SettingsText({.CompanionPath = Narrow(companion.Exe().wstring()), .AutoLaunch = true});
  WriteIni(file);
  ASSERT_TRUE(AgentStarted());
  HWND window = agent_.Window();
  ASSERT_TRUE(Visible(window));
  agent_.ToggleCheck(agent_.AutoLaunchCheck());
  ASSERT_FALSE(Checked(agent_.AutoLaunchCheck()));
  ASSERT_TRUE(Pressed(CtrlShiftG));
  // Twice round the agent's loop: the press, posted before the first, is handled before the second.
  ASSERT_TRUE(agent_.Settle());
  ASSERT_TRUE(agent_.Settle());
  EXPECT_TRUE(companion.Running().empty()) << "launched although the box was cleared";

  agent_.ToggleCheck(agent_.AutoLaunchCheck());
  ASSERT_TRUE(Pressed(CtrlShiftG));
  EXPECT_TRUE(WaitFor([&] { return companion.Starts() == 1; })) << "not launched once the box was checked again";
  EXPECT_EQ(ReadBytes(Ini()), file) << "saved before OK";
}

// ------------------------------------------------------------------ a changed choice

TEST_F(EndToEnd, ChangedChoiceTakesEffectOnlyAtOk) {
  if (const std::string why = WhyNoKeyboard(); !why.empty()) GTEST_SKIP() << why;
  const TSettings before{.CompanionPath = "C:\\Program Files\\Mvl.exe"};
  const std::string file = "; comment\r\n[Other]\r\nKeep=1\r\n" + SettingsText(before);
  WriteIni(file);
  Companion& companion = ShownCompanion();
  ASSERT_TRUE(AgentStarted());
  HWND window = agent_.Window();
  ASSERT_TRUE(ComboPick(agent_.HidePicker().Key, L"H"));
  agent_.ToggleCheck(agent_.StartHiddenCheck());

  EXPECT_FALSE(HotkeyFree(CtrlShiftG)) << "the old choice should still hold";
  EXPECT_TRUE(HotkeyFree(CtrlShiftH)) << "the new choice took effect before OK";
  EXPECT_EQ(ReadBytes(Ini()), file) << "written before OK";

  agent_.ClickOK();
  ASSERT_TRUE(WaitFor([&] { return !Visible(window); }));
  ASSERT_TRUE(agent_.Settle());
  TSettings after = before;
  after.HideKeyCode = PackKeyCode('H', ModCtrl | ModShift);
  after.StartHidden = true;
  // Other sections stay, comments go.
  EXPECT_EQ(ReadBytes(Ini()), "[Other]\r\nKeep=1\r\n\r\n" + SettingsText(after));
  EXPECT_TRUE(HotkeyFree(CtrlShiftG));
  EXPECT_FALSE(HotkeyFree(CtrlShiftS)) << "the unchanged setup hotkey was lost";

  ASSERT_TRUE(Pressed(CtrlShiftH));
  EXPECT_TRUE(WaitFor([&] { return !Visible(companion.Windows().Main); })) << "new hide hotkey not in force";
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
  ASSERT_TRUE(AgentStarted());
  ASSERT_FALSE(HotkeyFree(CtrlShiftG));

  agent_.CloseWith(c.Message, c.WParam);
  ASSERT_TRUE(agent_.Proc().WaitForExit()) << "still running after the close";
  EXPECT_EQ(agent_.Proc().ExitCode(), 0u);
  EXPECT_FALSE(AtomExists(expected::HideAtomName) || AtomExists(expected::SetupAtomName))
      << "the atoms outlive the program";
}

INSTANTIATE_TEST_SUITE_P(Agent, Closing, testing::ValuesIn(CloseCases), RowName{});

// ------------------------------------------------------------------ two copies

TEST_F(EndToEnd, SecondCopySharesTheAtomsAndGetsNoHotkeys) {
  if (const std::string why = WhyNoKeyboard(); !why.empty()) GTEST_SKIP() << why;
  TempFolder otherFolder;
  WriteIni(SettingsText({.StartHidden = true}));
  WriteBytes(otherFolder / L"TemoHand.ini", SettingsText({.StartHidden = true}));
  ASSERT_TRUE(AgentStarted());
  Agent second(otherFolder);
  ASSERT_TRUE(AgentStarted(second));
  HWND firstWindow = agent_.Window();
  HWND secondWindow = second.Window();
  EXPECT_FALSE(second.ErrorBoxShown()) << "failed registrations are silent";

  ASSERT_TRUE(Pressed(CtrlShiftS));
  ASSERT_TRUE(WaitFor([&] { return Visible(firstWindow); })) << "the first copy holds the setup hotkey";
  EXPECT_FALSE(Visible(secondWindow));

  agent_.CloseWith(WM_CLOSE, 0);
  ASSERT_TRUE(agent_.Proc().WaitForExit());
  EXPECT_TRUE(AtomExists(expected::HideAtomName) && AtomExists(expected::SetupAtomName))
      << "the second copy's use was deleted too";
  EXPECT_TRUE(HotkeyFree(CtrlShiftG) && HotkeyFree(CtrlShiftS));

  second.CloseWith(WM_CLOSE, 0);
  ASSERT_TRUE(second.Proc().WaitForExit());
  EXPECT_FALSE(AtomExists(expected::HideAtomName) || AtomExists(expected::SetupAtomName));
  KillProcessesBelow(otherFolder.Path());
}

// ------------------------------------------------------------------ file errors

TEST_F(EndToEnd, UnreadableSettingsFileShowsTheErrorAndNoWindow) {
  WriteIni(SettingsText());
  const THandle hold = HoldFile(Ini(), GENERIC_READ, 0);
  ASSERT_TRUE(hold);
  agent_.Start();

  const ErrorBox box = agent_.WaitForErrorBox();
  ASSERT_TRUE(box.Window) << "no error box";
  EXPECT_EQ(box.Caption, Widen(expected::ErrorBoxCaption));
  // The error box ends the text with a full stop.
  EXPECT_EQ(box.Text, WithPath(expected::OpenErrorText, agent_.SettingsFile()) + L".");
  agent_.CloseErrorBox(box);

  ASSERT_TRUE(WaitFor([&] { return !agent_.ErrorBoxShown(); }));
  EXPECT_TRUE(agent_.Running()) << "the program keeps running without a window";
  HWND window = agent_.Window(2s);
  ASSERT_TRUE(window) << "the setup window is made before the file is read, and stays";
  EXPECT_TRUE(agent_.Settle());
  EXPECT_FALSE(Visible(window));
  for (HWND other : agent_.Proc().Windows()) {
    EXPECT_FALSE(Visible(other)) << "a window is shown: " << Narrow(ClassOf(other));
  }
  EXPECT_TRUE(HotkeyFree(CtrlShiftG));
  EXPECT_TRUE(HotkeyFree(CtrlShiftS));
  EXPECT_FALSE(AtomExists(expected::HideAtomName) || AtomExists(expected::SetupAtomName))
      << "start-up went on after the error";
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
  WriteBytes(target, SettingsText({.HideKeyCode = CtrlAltF12}));
  if (linked) {
    if (const std::string why = WhyNoSymbolicLinks(); !why.empty()) GTEST_SKIP() << why;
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
  ASSERT_TRUE(AgentStarted());
  HWND window = agent_.Window();
  ASSERT_TRUE(Visible(window));
  EXPECT_EQ(agent_.HideTexts(), TextsOf(fileThere ? CtrlAltF12 : TSettings{}.HideKeyCode));
  ASSERT_TRUE(ComboPick(agent_.HidePicker().Key, L"H"));
  agent_.ClickOK();
  ASSERT_TRUE(WaitFor([&] { return !Visible(window); })) << "OK did not hide the window";
  ASSERT_TRUE(agent_.Settle());
  EXPECT_FALSE(agent_.ErrorBoxShown());

  const std::string saved = SettingsText(
      {.HideKeyCode = fileThere ? PackKeyCode('H', ModCtrl | ModAlt) : PackKeyCode('H', ModCtrl | ModShift)});
  EXPECT_EQ(ReadBytes(target), saved);
  if (linked) {
    EXPECT_TRUE(LinksTo(Ini(), target)) << "the link was replaced by a file";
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

// What a save that ended half-way (the process killed, the power lost) leaves beside the file,
// and leftovers that only look like it.
struct CrashCase {
  const char* Name;
  bool FileThere;                          // TemoHand.ini itself, with the old settings
  std::optional<std::string> OldAside;     // TemoHand.ini.old.tmp: the old file, moved aside to be replaced
  std::optional<std::string> NewOnTheWay;  // TemoHand.ini.tmp: the new bytes on their way in
  std::int32_t HideKeyCode;                // what the agent shows
  std::string Saved;                       // the file once OK saved H in place of the hide key
};

const std::string OldSettings = SettingsText({.HideKeyCode = CtrlAltF12}) + ForeignLines;

const CrashCase CrashCases[] = {
    {"TornTemporaryFileBeside", true, std::nullopt, "[Hide]\r\nKeyCo", CtrlAltF12,
     SettingsText({.HideKeyCode = PackKeyCode('H', ModCtrl | ModAlt)}) + ForeignLines},
    {"OldFileMovedAsideNewOneNotIn", false, OldSettings, SettingsText(), CtrlAltF12,
     SettingsText({.HideKeyCode = PackKeyCode('H', ModCtrl | ModAlt)}) + ForeignLines},
    // The user deleted TemoHand.ini to start afresh; an older backup that a removal left means nothing.
    {"FileDeletedBesideAnOldBackup", false, OldSettings, std::nullopt, PackKeyCode('G', ModCtrl | ModShift),
     SettingsText({.HideKeyCode = PackKeyCode('H', ModCtrl | ModShift)})},
};

class AfterACrash : public EndToEnd, public testing::WithParamInterface<CrashCase> {};

TEST_P(AfterACrash, TheAgentReadsWhatTheFileStandsForWholeAndTheNextOkCleansUp) {
  const CrashCase& c = GetParam();
  if (c.FileThere) WriteIni(OldSettings);
  if (c.OldAside) WriteBytes(folder_ / L"TemoHand.ini.old.tmp", *c.OldAside);
  if (c.NewOnTheWay) WriteBytes(folder_ / L"TemoHand.ini.tmp", *c.NewOnTheWay);
  ASSERT_TRUE(AgentStarted());
  HWND window = agent_.Window();
  EXPECT_FALSE(agent_.ErrorBoxShown());
  EXPECT_EQ(agent_.HideTexts(), TextsOf(c.HideKeyCode)) << "not the settings the file stands for";

  ASSERT_TRUE(ComboPick(agent_.HidePicker().Key, L"H"));
  agent_.ClickOK();
  ASSERT_TRUE(WaitFor([&] { return !Visible(window); })) << "OK did not hide the window";
  ASSERT_TRUE(agent_.Settle());
  EXPECT_FALSE(agent_.ErrorBoxShown());
  EXPECT_EQ(ReadBytes(Ini()), c.Saved);
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"TemoHand.exe", "TemoHand.ini"})) << "left behind";
}

INSTANTIATE_TEST_SUITE_P(Settings, AfterACrash, testing::ValuesIn(CrashCases), RowName{});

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

class HideHotkey : public Pressing, public testing::WithParamInterface<ToggleCase> {};

TEST_P(HideHotkey, TogglesTheCompanionAndPutsTheFocusInItsPage) {
  const ToggleCase& c = GetParam();
  companion_.emplace(folder_ / L"companion\\Mvl.exe");
  ASSERT_TRUE(companion_->Start({c.Start}));
  const StandInWindows companion = companion_->Windows();
  ASSERT_TRUE(companion.Main && companion.Owner && companion.Pane);
  ASSERT_TRUE(AgentStarted());

  for (int press = 0; press < c.Presses; ++press) {
    const bool wasShown = Visible(companion.Main);
    ASSERT_TRUE(Pressed(CtrlShiftG)) << "press " << press + 1;
    ASSERT_TRUE(WaitFor([&] { return Visible(companion.Main) != wasShown; })) << "press " << press + 1;
    if (press + 1 < c.Presses) {
      // Done with before the next press, which takes a window coming to the front for its own doing.
      ASSERT_TRUE(WaitFor([&] { return wasShown ? !Visible(companion.Owner) : Foreground() == companion.Main; }));
      ASSERT_TRUE(agent_.Settle());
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

class HungCompanion : public Pressing, public testing::WithParamInterface<HungCase> {
protected:
  // The agent, started hidden, has taken a press of the hide hotkey, and the stand-in has stopped
  // answering at the row's point, with the call carrying out the press waiting for it; then the
  // setup hotkey has brought the setup window to the front.
  void PressWhileItHangs() {
    const HungCase& c = GetParam();
    WriteIni(SettingsText({.StartHidden = true}));
    // Hung for much longer than any wait of the test: an agent that waits for it stays blocked.
    companion_.emplace(folder_ / L"companion\\Mvl.exe", std::vector<std::wstring>{c.Start, c.Hang, L"hang-for=600000"});
    ASSERT_TRUE(companion_->Start());
    ASSERT_TRUE(AgentStarted());
    HWND window = agent_.Window();

    ASSERT_TRUE(Pressed(CtrlShiftG));
    ASSERT_TRUE(companion_->WaitUntilHung(companion_->Pid())) << "the stand-in never stopped answering";
    EXPECT_TRUE(agent_.Settle()) << "the agent waits for the hung companion";
    ASSERT_TRUE(Pressed(CtrlShiftS));
    EXPECT_TRUE(WaitFor([&] { return Visible(window) && Foreground() == window; }))
        << "the agent waits for the hung companion";
    ASSERT_TRUE(agent_.Settle());
  }
};

TEST_P(HungCompanion, DoesNotFreezeTheAgent) {
  const HungCase& c = GetParam();
  // The setup window in front keeps the agent the foreground process, the one Windows lets hand
  // the front on: the companion, once it answers, comes to the front after it. Had the user's
  // input gone to another program meanwhile, Windows would refuse the companion the front and
  // flash its taskbar button instead; Wine enforces little of that rule, so no row here tries it.
  ASSERT_NO_FATAL_FAILURE(PressWhileItHangs());

  companion_->Wake();
  const StandInWindows windows = companion_->Windows();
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

// Closing the setup window ends the program at once, although a call on the companion still waits
// for it, and leaves nothing behind.
TEST_P(HungCompanion, ClosingTheSetupWindowEndsTheProgramAtOnce) {
  ASSERT_NO_FATAL_FAILURE(PressWhileItHangs());

  agent_.CloseWith(WM_CLOSE, 0);
  ASSERT_TRUE(agent_.Proc().WaitForExit()) << "the program waits for the hung companion";
  EXPECT_EQ(agent_.Proc().ExitCode(), 0u);
  EXPECT_FALSE(companion_->Recorded(companion_->Pid(), "process", "awake")) << "the companion answered before the end";
  EXPECT_TRUE(HotkeyFree(CtrlShiftG) && HotkeyFree(CtrlShiftS)) << "a hotkey outlives the program";
  EXPECT_FALSE(AtomExists(expected::HideAtomName) || AtomExists(expected::SetupAtomName))
      << "the atoms outlive the program";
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

class AutoLaunch : public Pressing, public testing::WithParamInterface<LaunchCase> {};

TEST_P(AutoLaunch, StartsTheCompanionOncePerPressOnlyWhenAllowed) {
  const LaunchCase& c = GetParam();
  if (c.CodePage == 932 && GetACP() != 932) {
    GTEST_SKIP() << "holds only under code page 932: the agent reads an \"ANSI\" file in the system's code page";
  }
  Companion companion(c.Beside ? folder_ / L"Mvl.exe" : folder_ / c.Folder / L"Mvl.exe");
  if (c.WriteFile) {
    const bool utf16 = c.CodePage == Utf16LeCodePage;
    const std::string text =
        SettingsText({.CompanionPath = InCodePage(companion.Exe().wstring(), utf16 ? CP_UTF8 : c.CodePage),
                      .AutoLaunch = c.AutoLaunch,
                      .StartHidden = true});
    WriteIni(utf16 ? Utf16File(text, TByteOrder::Little) : text);
  }
  ASSERT_TRUE(AgentStarted());
  HWND window = agent_.Window();
  const bool shown = Visible(window);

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
  const StandInWindows launched = FindCompanionWindows(pid);
  ASSERT_TRUE(WaitFor([&] { return Visible(launched.Main); }));
  // Shown and activated, before the next press.
  ASSERT_TRUE(WaitFor([&] { return companion.Recorded(pid, "process", "ready"); }));
  EXPECT_EQ(Visible(window), shown) << "the hide hotkey changed the setup window";

  // Now it runs: the next press hides it instead of starting another.
  ASSERT_TRUE(Pressed(CtrlShiftG));
  EXPECT_TRUE(WaitFor([&] { return !Visible(launched.Main); }));
  EXPECT_EQ(companion.Starts(), 1);
}

INSTANTIATE_TEST_SUITE_P(Companion, AutoLaunch, testing::ValuesIn(LaunchCases), RowName{});

// What starts is the program the Path names, exactly: a relative Path is taken from the agent's
// current folder and nowhere else, and a blank is part of the name. Each row puts a stand-in copy
// where a launch that took the Path for a command line would find a program first: beside
// TemoHand.exe, or at the words before the blank.
struct ExactPathCase {
  const char* Name;
  const wchar_t* Path;  // from the agent's current folder
  bool Relative;        // written into the file as it is, else as the full path
  enum { Nothing, Program, Folder, Text } AtPath;
  const wchar_t* Decoy;                    // a stand-in copy in the test folder, beside the agent
  const wchar_t* CurrentFolder = nullptr;  // the agent's, in the test folder; none: its own
};

const ExactPathCase ExactPathCases[] = {
    {"RelativePathFromTheCurrentFolder", L"Mvl.exe", true, ExactPathCase::Program, L"Mvl.exe", L"elsewhere"},
    {"RelativePathNotInTheCurrentFolder", L"Mvl.exe", true, ExactPathCase::Nothing, L"Mvl.exe", L"elsewhere"},
    {"BlankInAFolderName", L"My Tools\\Mvl.exe", false, ExactPathCase::Program, L"My.exe"},
    {"PathOfAFolder", L"My Tools\\Mvl", false, ExactPathCase::Folder, L"My.exe"},
    {"PathOfATextFile", L"My Tools\\Notes.txt", false, ExactPathCase::Text, L"My.exe"},
};

class ExactPath : public Pressing, public testing::WithParamInterface<ExactPathCase> {};

TEST_P(ExactPath, StartsWhatThePathNamesAndNothingElse) {
  const ExactPathCase& c = GetParam();
  const std::filesystem::path current = c.CurrentFolder ? folder_ / c.CurrentFolder : folder_.Path();
  const std::filesystem::path named = current / c.Path;
  std::filesystem::create_directories(named.parent_path());
  // Hidden, so that a start takes nothing from the test's presses.
  const std::vector<std::wstring> hidden{L"start=hidden"};
  std::optional<Companion> target;
  switch (c.AtPath) {
    case ExactPathCase::Program:
      target.emplace(named, hidden);
      break;
    case ExactPathCase::Folder:
      std::filesystem::create_directory(named);
      break;
    case ExactPathCase::Text:
      WriteBytes(named, "not a program\r\n");
      break;
    case ExactPathCase::Nothing:
      break;
  }
  const Companion decoy(folder_ / c.Decoy, hidden);
  WriteIni(SettingsText(
      {.CompanionPath = Narrow(c.Relative ? std::wstring(c.Path) : named.wstring()), .StartHidden = true}));
  ASSERT_TRUE(AgentStarted(current));
  HWND window = agent_.Window();

  ASSERT_TRUE(Pressed(CtrlShiftG));
  // Hotkeys are handled in order: once the window shows, the start the first press made is done.
  ASSERT_TRUE(Pressed(CtrlShiftS));
  ASSERT_TRUE(WaitFor([&] { return Visible(window); }));
  EXPECT_TRUE(agent_.Running());
  EXPECT_FALSE(agent_.ErrorBoxShown());
  EXPECT_TRUE(decoy.Running().empty()) << "started " << Narrow(decoy.Exe().wstring());
  if (target) {
    EXPECT_TRUE(WaitFor([&] { return target->Starts() == 1; })) << "did not start " << Narrow(named.wstring());
    EXPECT_EQ(target->Running().size(), 1u);
  }
  EXPECT_EQ(decoy.Starts(), 0) << "started " << Narrow(decoy.Exe().wstring());
}

INSTANTIATE_TEST_SUITE_P(Companion, ExactPath, testing::ValuesIn(ExactPathCases), RowName{});

// ------------------------------------------------------------------ the setup hotkey

TEST_F(EndToEnd, SetupHotkeyBringsTheShownWindowToTheFront) {
  if (const std::string why = WhyNoKeyboard(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(AgentStarted());
  HWND window = agent_.Window();
  ASSERT_TRUE(Visible(window));
  Companion& companion = ShownCompanion();
  HWND main = companion.Windows().Main;
  SetForegroundWindow(main);
  ASSERT_TRUE(WaitFor([&] { return Foreground() == main; }));

  ASSERT_TRUE(Pressed(CtrlShiftS));
  EXPECT_TRUE(WaitFor([&] { return Foreground() == window; }));
  EXPECT_TRUE(WaitFor([&] { return FocusIn(window); }));
}

// ------------------------------------------------------------------ a Path edited while it runs

// "Path" has no control: the user edits it in the file while the agent runs. OK keeps what the file
// holds then, and from then on the hide hotkey starts the companion from there; where the file holds
// no "Path" any more, the one in use is written and started.
struct PathEditCase {
  const char* Name;
  enum { Edited, NoPathLeft, Deleted } Edit;
  UINT Encoding = CP_UTF8;            // of the edited file: CP_UTF8 or Utf16LeCodePage
  const wchar_t* Folder = L"edited";  // of the edited path
};

const PathEditCase PathEditCases[] = {
    {"AnEditIsKept", PathEditCase::Edited},
    // Notepad saves as UTF-8 a file read as "ANSI", here with a path no "ANSI" code page holds.
    {"AUtf8EditOfAnAnsiFileIsKept", PathEditCase::Edited, CP_UTF8, L"한글 폴더"},
    {"AUtf16LeEditIsKept", PathEditCase::Edited, Utf16LeCodePage, L"한글 폴더"},
    {"WithNoPathLeftThePathInUseIsWritten", PathEditCase::NoPathLeft},
    {"WithTheFileDeletedThePathInUseIsWritten", PathEditCase::Deleted},
};

class PathEdit : public Pressing, public testing::WithParamInterface<PathEditCase> {};

TEST_P(PathEdit, OkKeepsThePathTheFileHoldsAndTheHideHotkeyStartsIt) {
  const PathEditCase& c = GetParam();
  Companion started(folder_ / L"started\\Mvl.exe");  // named by the file at start-up
  Companion edited(folder_ / c.Folder / L"Mvl.exe");
  // All ASCII: the agent reads the file as "ANSI".
  const std::string atStart = SettingsText({.CompanionPath = Narrow(started.Exe().wstring())});
  WriteIni(atStart);
  ASSERT_TRUE(AgentStarted());
  HWND window = agent_.Window();
  ASSERT_TRUE(Visible(window));

  std::string atOk;
  switch (c.Edit) {
    case PathEditCase::Edited: {
      const std::string text = SettingsText({.CompanionPath = Narrow(edited.Exe().wstring())});
      atOk = c.Encoding == Utf16LeCodePage ? Utf16File(text, TByteOrder::Little) : text;
      WriteIni(atOk);
      break;
    }
    case PathEditCase::NoPathLeft:
      WriteIni(ForeignLines);
      atOk = ForeignLines + atStart;
      break;
    case PathEditCase::Deleted:
      ASSERT_TRUE(DeleteFileW(Ini().c_str()));
      atOk = atStart;
      break;
  }
  agent_.ClickOK();
  ASSERT_TRUE(WaitFor([&] { return !Visible(window); })) << "OK did not hide the window";
  ASSERT_TRUE(agent_.Settle());
  EXPECT_FALSE(agent_.ErrorBoxShown());
  EXPECT_EQ(ReadBytes(Ini()), atOk);

  const Companion& launched = c.Edit == PathEditCase::Edited ? edited : started;
  const Companion& other = c.Edit == PathEditCase::Edited ? started : edited;
  ASSERT_TRUE(Pressed(CtrlShiftG));
  EXPECT_TRUE(WaitFor([&] { return launched.Starts() == 1; })) << "did not start " << Narrow(launched.Exe().wstring());
  ASSERT_TRUE(WaitFor([&] { return FindCompanionWindows().Main != nullptr; })) << "no companion was started";
  EXPECT_EQ(launched.Running().size(), 1u);
  EXPECT_EQ(other.Starts(), 0) << "started " << Narrow(other.Exe().wstring());
}

INSTANTIATE_TEST_SUITE_P(Settings, PathEdit, testing::ValuesIn(PathEditCases), RowName{});

}  // namespace
}  // namespace e2e
