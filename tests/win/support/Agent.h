#pragma once
// Drives TemoHand.exe from the outside, as a user would: its own folder and settings file, its
// controls read and clicked through their windows.

#include "agent/SetupWindow.h"
#include "support/Support.h"

namespace support {
// ------------------------------------------------------------------ the agent

struct PickerTexts {
  std::wstring Modifiers;
  std::wstring Key;
  bool operator==(const PickerTexts&) const = default;
};

inline void PrintTo(const PickerTexts& texts, std::ostream* out) {
  *out << '"' << Narrow(texts.Modifiers) << "\" + \"" << Narrow(texts.Key) << '"';
}

// What a picker shows for the key code: the names of its modifier set and its key, as users read
// them; an empty text for a part that has none.
PickerTexts TextsOf(std::int32_t keyCode);

struct ErrorBox {
  HWND Window = nullptr;
  std::wstring Caption;
  std::wstring Text;
};

// TemoHand.exe copied into its own folder, started from there, closed or killed at the end.
class Agent {
public:
  explicit Agent(const TempFolder& folder);
  ~Agent();
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  std::filesystem::path Exe() const { return exe_; }
  std::filesystem::path SettingsFile() const;
  Process& Proc() { return *process_; }

  // Starts the copy in the current folder given, its own folder when none is; returns once its
  // start-up has finished (first idle moment).
  void Start(const std::filesystem::path& currentFolder = {});
  bool Running() const { return process_ && process_->Running(); }

  // The setup window, found once it exists (hidden or shown); nullptr after the deadline.
  HWND Window(Clock::duration limit = Patience);
  bool WindowShown();

  // The two drop-down lists of the hide picker (top) and the setup picker (bottom).
  struct Picker {
    HWND Modifiers = nullptr;
    HWND Key = nullptr;
  };
  Picker HidePicker();
  Picker SetupPicker();
  PickerTexts HideTexts();
  PickerTexts SetupTexts();
  HWND AutoLaunchCheck();
  HWND StartHiddenCheck();
  HWND OKButton();

  // Clicks the OK button without waiting for what it does (it may show an error box).
  void ClickOK();
  void ToggleCheck(HWND check);

  // The agent's error box once one is shown; Window is nullptr when none came in time.
  ErrorBox WaitForErrorBox(Clock::duration limit = Patience);
  void CloseErrorBox(const ErrorBox& box);
  bool ErrorBoxShown() const;

  // Round trip through the agent's thread: true once it looks for messages again, so whatever it
  // was doing has finished. Messages posted to it before may still be waiting: a sent message is
  // handled ahead of them.
  bool Settle();

  // Closes the setup window the way a user does: WM_CLOSE, or SC_CLOSE from the system menu.
  void CloseWith(UINT message, WPARAM wParam);

private:
  HWND ShownErrorBox() const;

  std::filesystem::path exe_;
  std::optional<Process> process_;
  HWND window_ = nullptr;
};

// The name Active Accessibility gives a control without a caption of its own, by Windows' rule:
// the text of the nearest earlier sibling of class "Static" (GW_HWNDPREV), its access-key marks
// taken out, the search stopping at a sibling that starts a group or is a tab stop; none when no
// such label comes first.
std::optional<std::wstring> LabelNameOf(HWND control);

// Global atoms left behind by killed agents are removed, so use counts start from zero.
void DeleteLeftoverAtoms();
// Ends what earlier tests left running below the temporary root and removes the atoms killed
// agents left; whether Ctrl+Shift+G and Ctrl+Shift+S are then free for an agent of the test.
bool ClearedForAnAgent();
bool AtomExists(std::string_view name);

}  // namespace support
