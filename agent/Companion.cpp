#include "agent/Companion.h"

#include "base/Owners.h"
#include "base/Utf.h"

#include <new>
#include <vector>

namespace {

constexpr char MainClass[] = "TMorvaleForm";

// From the main window down to the web page view; only the first child of each class is tried.
constexpr const char* BrowserPaneChain[] = {
    "TNotebook", "TPage", "Shell Embedding", "Shell DocObject View", "Internet Explorer_Server",
};

// How often a show puts the focus back after the companion moved it.
constexpr int FocusRounds = 3;

HWND FocusOf(DWORD thread) noexcept {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

enum class WindowJobKind { Hide, Show };

struct TWindowJob {
  WindowJobKind Kind;
  HWND Main;
  HWND Owner;
};

// Hides the main window, then its owner.
void Hide(const TWindowJob& job) noexcept {
  ShowWindow(job.Main, SW_HIDE);
  ShowWindow(job.Owner, SW_HIDE);
}

// Restores a minimised owner and waits for it, shows owner and main window, brings the main
// window to the front, focuses it and then its page, and puts the focus back into the page should
// the companion move it while in front.
void ShowInFrontWithFocusInPage(const TWindowJob& job) noexcept {
  if (IsIconic(job.Owner)) SendMessageA(job.Owner, WM_SYSCOMMAND, SC_RESTORE, -1);
  ShowWindow(job.Owner, SW_SHOW);
  ShowWindow(job.Main, SW_SHOW);
  SetForegroundWindow(job.Main);
  // SetFocus only moves the focus within the input state of the calling thread; sharing the
  // companion's for the duration lets the focus land on its windows.
  const DWORD thread = GetWindowThreadProcessId(job.Main, nullptr);
  const TInputAttachment attachment(thread);
  SetFocus(job.Main);
  HWND pane = FindBrowserPane(job.Main);
  if (pane) SetFocus(pane);
  // An activation the companion has yet to carry out (it was in front before, or something else
  // took the front while it did not answer) moves the focus again when it does. A sent WM_NULL is
  // handled ahead of the messages posted to the companion, so its answer does not mean that such
  // work is done: the rounds are a best effort that puts the focus back after the activations
  // carried out by then, while the companion is in front.
  HWND target = pane ? pane : job.Main;
  for (int round = 0; round < FocusRounds; ++round) {
    SendMessageA(job.Main, WM_NULL, 0, 0);
    if (GetForegroundWindow() != job.Main || FocusOf(thread) == target) break;
    SetFocus(target);
  }
}

// The calls on the companion's windows, carried out in the order they were asked for on a thread
// of their own. Each returns only once the companion's thread has carried it out (a ShowWindow on
// another thread's window waits for it, a SendMessage for its answer), so a job is done when it
// is seen done, whatever order Windows delivers the companion's messages in.
class TWindowJobs {
public:
  // Out of memory, the press is dropped rather than the program ended.
  void Queue(const TWindowJob& job) noexcept {
    {
      const TExclusive lock(Lock_);
      try {
        Jobs_.push_back(job);
      } catch (const std::bad_alloc&) {
        return;
      }
      if (!Started_) Started_ = StartThread();
    }
    WakeConditionVariable(&Queued_);
  }

  std::optional<bool> Outstanding(HWND main) const noexcept {
    const TExclusive lock(Lock_);
    for (auto job = Jobs_.rbegin(); job != Jobs_.rend(); ++job) {
      if (job->Main == main) return job->Kind == WindowJobKind::Show;
    }
    return std::nullopt;
  }

private:
  class TExclusive {
  public:
    explicit TExclusive(SRWLOCK& lock) noexcept : Lock_(lock) { AcquireSRWLockExclusive(&Lock_); }
    TExclusive(const TExclusive&) = delete;
    TExclusive& operator=(const TExclusive&) = delete;
    ~TExclusive() { ReleaseSRWLockExclusive(&Lock_); }

  private:
    SRWLOCK& Lock_;
  };

  bool StartThread() noexcept {
    // Windows' usual reservation: window hooks and DLLs that other programs put into this process
    // run on the thread too, and an overflow would end the program without a word. Nothing waits
    // for the thread to end.
    constexpr SIZE_T StackSize = SIZE_T{1024} * 1024;
    const THandle thread(
        CreateThread(nullptr, StackSize, &TWindowJobs::Run, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    return thread.Valid();
  }

  static DWORD WINAPI Run(void* self) {
    // A message queue of its own, which attaching to the companion's input needs.
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    static_cast<TWindowJobs*>(self)->CarryOut();
    return 0;
  }

  [[noreturn]] void CarryOut() noexcept {
    for (;;) {
      TWindowJob job{};
      {
        const TExclusive lock(Lock_);
        while (Jobs_.empty()) SleepConditionVariableSRW(&Queued_, &Lock_, INFINITE, 0);
        job = Jobs_.front();
      }
      // Still outstanding while it runs, so that a press meanwhile goes by what it will do.
      switch (job.Kind) {
        case WindowJobKind::Hide:
          Hide(job);
          break;
        case WindowJobKind::Show:
          ShowInFrontWithFocusInPage(job);
          break;
      }
      const TExclusive lock(Lock_);
      Jobs_.erase(Jobs_.begin());
    }
  }

  mutable SRWLOCK Lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE Queued_ = CONDITION_VARIABLE_INIT;
  // The first is being carried out.
  std::vector<TWindowJob> Jobs_;
  bool Started_ = false;
};

TWindowJobs& WindowJobs() noexcept {
  // Made in place and never destroyed: its thread may still wait for a companion that stopped
  // answering when the program ends.
  alignas(TWindowJobs) static unsigned char storage[sizeof(TWindowJobs)];
  static TWindowJobs* const jobs = new (storage) TWindowJobs;
  return *jobs;
}

}  // namespace

TCompanionCalls CompanionCalls = {&CreateProcessW};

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
  // Given no command line, Windows takes the application name as it stands for one, and a blank in
  // a folder's name gives the companion arguments (KB 175986). In quotes the name is one argument
  // whatever it holds: a program's name runs to the next quote, backslashes as they are, so a
  // trailing one needs no doubling; no file name holds a quote, so a path with one starts nothing.
  // CreateProcessW may write to the line, so it lies in a buffer of its own.
  std::wstring commandLine = L"\"" + application + L"\"";
  if (CompanionCalls.CreateProcess(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &startup, &started)) {
    // Nothing waits for the companion; its handles go at once.
    const THandle process(started.hProcess);
    const THandle thread(started.hThread);
  }
}

std::optional<bool> OutstandingVisibility(HWND main) noexcept { return WindowJobs().Outstanding(main); }

void ToggleCompanion(const std::string& path, bool autoLaunch) noexcept {
  const CompanionWindows companion = FindCompanion();
  // Until what earlier presses asked is carried out, the windows still look as they were; this
  // press goes by what they will be.
  const bool mainVisible =
      companion.Found && OutstandingVisibility(companion.Main).value_or(IsWindowVisible(companion.Main) != FALSE);
  switch (ChooseToggleAction(companion.Found, mainVisible, autoLaunch)) {
    case ToggleAction::Nothing:
      break;
    case ToggleAction::Launch:
      LaunchCompanion(path);
      break;
    case ToggleAction::Hide:
      WindowJobs().Queue({WindowJobKind::Hide, companion.Main, companion.Owner});
      break;
    case ToggleAction::Show:
      WindowJobs().Queue({WindowJobKind::Show, companion.Main, companion.Owner});
      break;
  }
}
