#pragma once
// What every Windows test needs: waiting for a condition, text, the programs under test, files and
// folders, processes, windows of this or another process, and keys pressed through the system.

#include "base/Owners.h"
#include "base/Utf.h"
#include "keys/VKeys.h"
#include "settings/SettingsFile.h"
#include "tests/shared/Files.h"
#include "tests/shared/Utf16Text.h"

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace support {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Long enough for a loaded machine; a passing test never waits for it.
inline constexpr auto Patience = 15s;

// Polls until the condition holds or the deadline passes; returns whether it held. Between two
// looks it sleeps a moment, or does what meanwhile does (a test with windows of its own handles
// their messages there, and waits for the next one).
bool WaitFor(const std::function<bool()>& condition, Clock::duration limit = Patience,
             const std::function<void()>& meanwhile = {});

// Names the cases of a parametrised test after the Name of their rows; with PrintTo (brought into
// the rows' namespace with `using support::PrintTo;`) a row also prints as its name.
struct RowName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return std::string(info.param.Name);
  }
};

template <typename Row>
requires requires(const Row& row) { std::string_view(row.Name); }
void PrintTo(const Row& row, std::ostream* out) { *out << row.Name; }

// The programs under test, beside this test program in the build and in the test kit alike.
std::filesystem::path AgentExe();
std::filesystem::path CompanionExe();
std::filesystem::path PlantedDll();      // tests/fixtures/PlantedDll.cpp
std::filesystem::path DllSearchProbe();  // tests/fixtures/DllSearchProbe.cpp

// ------------------------------------------------------------------ files (Files.h: folders,
// whole files, links)

// Windows' number for UTF-16 LE, which Notepad offers as "UTF-16 LE" (Windows 7: "Unicode").
inline constexpr UINT Utf16LeCodePage = 1200;

// The text in a Windows code page, such as 932 for a settings file as the program writes it.
std::string InCodePage(std::wstring_view text, UINT codePage);

// A settings file in the layout a save writes where there was none (expected::SettingsFile), with
// these settings. The path goes in as the bytes given.
std::string SettingsText(const TSettings& settings = {});

// ------------------------------------------------------------------ processes

class Process {
public:
  // Starts exe in the given current folder, with arguments after its name; nothing inherited.
  Process(const std::filesystem::path& exe, const std::filesystem::path& folder, const std::wstring& arguments = {});
  ~Process();  // kills the process when it still runs
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Started() const { return process_.Valid(); }
  DWORD Id() const { return id_; }
  HANDLE Handle() const { return process_.Get(); }
  bool Running() const;
  bool WaitForExit(Clock::duration limit = Patience) const;
  DWORD ExitCode() const;
  void Kill();

  // Top-level windows of this process, hidden ones included.
  std::vector<HWND> Windows() const;

private:
  THandle process_;
  DWORD id_ = 0;
};

// Every process whose image lies below folder, or is exactly image.
std::vector<DWORD> ProcessesBelow(const std::filesystem::path& folder);
std::vector<DWORD> ProcessesOf(const std::filesystem::path& image);
void KillProcessesBelow(const std::filesystem::path& folder);
// Ends the process and waits until it has ended.
void KillProcess(DWORD pid);

// ------------------------------------------------------------------ windows

// The class of dialog boxes, message boxes among them.
inline constexpr wchar_t DialogClass[] = L"#32770";

std::wstring ClassOf(HWND window);
std::wstring TextOf(HWND window);  // the text the window manager keeps: no wait on a busy owner
bool Visible(HWND window);
std::vector<HWND> TopLevelWindows();
std::vector<HWND> TopLevelWindowsOf(DWORD pid);                             // hidden ones included
std::vector<HWND> Children(HWND parent, std::wstring_view className = {});  // all generations
HWND FindChildByText(HWND parent, std::wstring_view className, std::wstring_view text);
DWORD ThreadOf(HWND window);
HWND FocusOfThread(DWORD thread);
HWND Foreground();

// Sends a message to a window of any process; -1 when it does not answer within seconds.
LRESULT Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// Items and selection of a select-only drop-down list in another process.
std::vector<std::wstring> ComboItems(HWND combo);
std::wstring ComboSelection(HWND combo);
// Picks the item with this text as the user's click does: selection, then CBN_SELCHANGE.
bool ComboPick(HWND combo, std::wstring_view text);

// ------------------------------------------------------------------ keyboard

struct Combination {
  UINT Modifiers;  // MOD_ALT | MOD_CONTROL | MOD_SHIFT
  UINT Key;
};

// The combination a packed key code of the settings carries.
constexpr Combination CombinationOf(std::int32_t keyCode) {
  const TKeyCodeParts parts = UnpackKeyCode(keyCode);
  return {static_cast<UINT>(parts.Modifiers), static_cast<UINT>(parts.Key)};
}

inline constexpr Combination CtrlShiftG{MOD_CONTROL | MOD_SHIFT, 'G'};
inline constexpr Combination CtrlShiftS{MOD_CONTROL | MOD_SHIFT, 'S'};
inline constexpr Combination CtrlShiftH{MOD_CONTROL | MOD_SHIFT, 'H'};

// Presses and releases the combination through the system's input queue; unless it is a hotkey,
// the keys go to whatever has the focus. For keys meant for a window of the program under test.
void Press(Combination combination);

// What became of pressing a hotkey with PressHotkey.
struct HotkeyPress {
  enum class Result {
    Hotkey,    // the last press was taken as a hotkey
    NoHotkey,  // the last press reached the focus, and no program holds the combination
    AllLost,   // every press reached the focus although a program holds the combination
    Unseen,    // the test's window did not get the focus, or saw nothing of a press in time
  };
  Result Outcome = Result::Unseen;
  int Tries = 0;  // presses made
  int Lost = 0;   // presses that reached the focus although a program held the combination
};

inline constexpr int HotkeyTries = 10;

// Presses the combination while a window of the test's own has the focus, as the program the user
// works in; a press that reached that window although the combination is a hotkey was lost by Wine
// (see the .cpp), changed nothing and is pressed again, up to tries presses in all. Returns once it
// is known what became of the press. A window that comes to the front during a press is taken for
// the hotkey's doing, so press once what came before is done with. Call it from one thread only:
// the window belongs to it.
HotkeyPress PressHotkey(Combination combination, int tries = HotkeyTries);
std::string Describe(const HotkeyPress& press);

// Why keys sent through the system's input queue cannot reach this program's windows here (no
// interactive desktop, a locked session, a window that cannot take the front); empty when they
// can. Probed once, by sending a key no program binds to a window of this program. A test that
// presses keys skips with this reason.
std::string WhyNoKeyboard();

// Whether a program could register the combination now (probed, then released at once).
bool HotkeyFree(Combination combination);

}  // namespace support
