#include "agent/Companion.h"

#include "base/Owners.h"
#include "base/Utf.h"

#include <utility>

namespace {

constexpr char MainClass[] = "TMorvaleForm";

// From the main window down to the web page view; only the first child of each class is tried.
constexpr const char* BrowserPaneChain[] = {
    "TNotebook", "TPage", "Shell Embedding", "Shell DocObject View", "Internet Explorer_Server",
};

// How long a press waits for the companion's thread to answer.
constexpr UINT AnswerTimeoutMs = 1000;

// Waits without handling messages sent to this thread, so that no other handler runs meanwhile;
// gives up at once on a window Windows already calls hung.
constexpr UINT WaitFlags = SMTO_ABORTIFHUNG | SMTO_BLOCK;

bool Answers(HWND window) noexcept {
  DWORD_PTR result = 0;
  return SendMessageTimeoutA(window, WM_NULL, 0, 0, WaitFlags, AnswerTimeoutMs, &result) != 0;
}

// Waits for the owner to handle the request when its thread answers, and returns whether it did.
// Otherwise only queues it: a request that times out unreceived is dropped, so it would be lost.
bool RestoreOwner(HWND owner, bool answers) noexcept {
  if (!answers) {
    SendNotifyMessageA(owner, WM_SYSCOMMAND, SC_RESTORE, -1);
    return false;
  }
  DWORD_PTR result = 0;
  return SendMessageTimeoutA(owner, WM_SYSCOMMAND, SC_RESTORE, -1, WaitFlags, AnswerTimeoutMs, &result) != 0;
}

// A cross-process ShowWindow waits for the window's thread to carry it out. ShowWindowAsync
// queues the request instead; queued requests are carried out in the order they were made, and
// after a restore request queued with SendNotifyMessage.
void Show(HWND window, int command, bool answers) noexcept {
  if (answers) {
    ShowWindow(window, command);
  } else {
    ShowWindowAsync(window, command);
  }
}

// The main window whose hides are queued but not yet carried out. Until then it still looks
// visible, and a second press must show it rather than hide it again.
HWND PendingHide = nullptr;

void CALLBACK HideCarriedOut(HWND window, UINT, ULONG_PTR, LRESULT) {
  if (window == PendingHide) PendingHide = nullptr;
}

// A hide needs no answer from the companion, so a press never waits for it: both hides are
// queued, main window first, and a companion that stopped answering carries them out in that
// order when it answers again. The WM_NULL queued after them reports when they are done.
void Hide(const CompanionWindows& companion) noexcept {
  ShowWindowAsync(companion.Main, SW_HIDE);
  ShowWindowAsync(companion.Owner, SW_HIDE);
  PendingHide = companion.Main;
  SendMessageCallbackA(companion.Main, WM_NULL, 0, 0, HideCarriedOut, 0);
}

void Bring(const CompanionWindows& companion) noexcept {
  bool answers = Answers(companion.Main);
  if (IsIconic(companion.Owner)) answers = RestoreOwner(companion.Owner, answers);
  Show(companion.Owner, SW_SHOW, answers);
  Show(companion.Main, SW_SHOW, answers);
  SetForegroundWindow(companion.Main);
  // Focus calls on attached input wait for the companion's thread; skip them when it does not answer.
  if (!answers) return;
  // SetFocus only moves the focus within the input state of the calling thread; sharing the
  // companion's for the duration lets the focus land on its windows.
  const TInputAttachment attachment(GetWindowThreadProcessId(companion.Main, nullptr));
  SetFocus(companion.Main);
  if (HWND pane = FindBrowserPane(companion.Main)) SetFocus(pane);
}

}  // namespace

CompanionWindows FindCompanion() noexcept {
  CompanionWindows companion;
  companion.Main = FindWindowA(MainClass, nullptr);
  if (!companion.Main) return companion;
  companion.Owner = reinterpret_cast<HWND>(GetWindowLongPtrA(companion.Main, GWLP_HWNDPARENT));
  companion.Found = companion.Owner != nullptr;
  return companion;
}

HWND FindBrowserPane(HWND main) noexcept {
  HWND window = main;
  for (const char* className : BrowserPaneChain) {
    window = FindWindowExA(window, nullptr, className, nullptr);
    if (!window) return nullptr;
  }
  return window;
}

void LaunchCompanion(const std::string& path) noexcept {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // The wide call, so that a folder name the system code page cannot hold still starts.
  const std::wstring application = Widen(path);
  if (CreateProcessW(application.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
    // Nothing waits for the companion; its handles go at once.
    const THandle process(started.hProcess);
    const THandle thread(started.hThread);
  }
}

void ToggleCompanion(const std::string& path, bool autoLaunch) noexcept {
  const CompanionWindows companion = FindCompanion();
  const bool hidePending = std::exchange(PendingHide, nullptr) == companion.Main;
  const bool mainVisible = companion.Found && IsWindowVisible(companion.Main) && !hidePending;
  switch (ChooseToggleAction(companion.Found, mainVisible, autoLaunch)) {
    case ToggleAction::Nothing:
      break;
    case ToggleAction::Launch:
      LaunchCompanion(path);
      break;
    case ToggleAction::Hide:
      Hide(companion);
      break;
    case ToggleAction::Show:
      Bring(companion);
      break;
  }
}
