/*
 * Gives the Windows tests their tools for driving programs in other processes: finding and
 * starting them, reading and operating their windows, and pressing keys through the system's input
 * queue. Nearly everything that has to wait goes through WaitFor, which polls a condition until a
 * deadline. Window queries share one enumeration callback, and messages to other processes go
 * through Send, which gives up after a time limit. A hotkey press combines all of this: a Guard
 * window takes the focus, the keys are injected, and the key messages that the window then sees,
 * or does not see, decide the outcome.
 */
#include "support/Support.h"

#include "tests/shared/Expected.h"

#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>

namespace support {

// The condition is looked at before the clock, so it is evaluated at least once even with a limit
// of zero. A given meanwhile replaces the sleep, so it has to pace itself or the loop spins.
bool WaitFor(const std::function<bool()>& condition, Clock::duration limit, const std::function<void()>& meanwhile) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if (condition()) {
      return true;
    }
    if (Clock::now() > deadline) {
      // One last look: the condition may have come true during the last sleep, or while a loaded
      // machine kept this thread from running.
      return condition();
    }
    if (meanwhile) {
      meanwhile();
    } else {
      std::this_thread::sleep_for(5ms);
    }
  }
}

namespace {

// The folder of this test program, where the build and the test kit alike put the programs
// under test.
std::filesystem::path OwnFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A buffer that is too small makes the call return the buffer's full size, so only a smaller
    // result is a whole path. With 260 characters, a path of 259 fits; one of 300 returns 260 and
    // is read again with 520.
    if (length < path.size()) {
      path.resize(length);
      return std::filesystem::path(path).parent_path();
    }
    path.resize(path.size() * 2);
  }
}

// Paths are compared without regard to case by passing both sides through here; a side left out
// would not match.
std::wstring Lower(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  return text;
}

}  // namespace

std::filesystem::path AgentExe() { return OwnFolder() / L"TemoHand.exe"; }
std::filesystem::path CompanionExe() { return OwnFolder() / L"StandInCompanion.exe"; }
std::filesystem::path PlantedDll() { return OwnFolder() / L"Planted.dll"; }
std::filesystem::path DllSearchProbe() { return OwnFolder() / L"DllSearchProbe.exe"; }

// ------------------------------------------------------------------ files

std::string SettingsText(const TSettings& settings) {
  const auto flag = [](bool on) { return on ? "1" : "0"; };
  const std::string hide = std::to_string(settings.HideKeyCode);
  const std::string setup = std::to_string(settings.SetupKeyCode);
  return expected::SettingsFile({{expected::HideKeyCodeEntry, hide},
                                 {expected::SetupKeyCodeEntry, setup},
                                 {expected::PathEntry, settings.CompanionPath},
                                 {expected::AutoRunEntry, flag(settings.AutoLaunch)},
                                 {expected::ShowStartEntry, flag(settings.StartHidden)}});
}

std::string InCodePage(std::wstring_view text, UINT codePage) {
  // The length is passed explicitly, so no terminator is counted or written. The first call only
  // measures and the second fills the buffer: two katakana in code page 932 measure 4 bytes. Empty
  // text gives an empty string.
  const int size = static_cast<int>(text.size());
  std::string bytes(
      static_cast<std::size_t>(WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr)),
      '\0');
  WideCharToMultiByte(codePage, 0, text.data(), size, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr);
  return bytes;
}

// ------------------------------------------------------------------ processes

Process::Process(const std::filesystem::path& exe, const std::filesystem::path& folder, const std::wstring& arguments) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // The program name is quoted so that blanks in its path do not split it into arguments. The
  // string is not const because CreateProcessW may write to the command line it is given.
  std::wstring commandLine = L"\"" + exe.wstring() + L"\"";
  if (!arguments.empty()) {
    commandLine += L" " + arguments;
  }
  PROCESS_INFORMATION started{};
  // When the start fails, process_ stays empty and id_ stays 0, which is what Started() reports;
  // the constructor itself raises no error.
  if (CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                     &started)) {
    process_ = THandle(started.hProcess);
    id_ = started.dwProcessId;
    const THandle thread(started.hThread);
  }
}

Process::~Process() {
  if (Running()) {
    Kill();
  }
}

// A process handle becomes signalled when the process ends, so a wait of zero that times out means
// it still runs. A process that never started counts as not running.
bool Process::Running() const { return process_ && WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT; }

bool Process::WaitForExit(Clock::duration limit) const {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
  // False both when the time runs out and when the process never started.
  return process_ && WaitForSingleObject(process_.Get(), static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
}

DWORD Process::ExitCode() const {
  // STILL_ACTIVE is also what Windows reports for a running process, so wait for the exit before
  // relying on the code.
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process_.Get(), &code);
  return code;
}

void Process::Kill() {
  TerminateProcess(process_.Get(), 99);
  // TerminateProcess only starts the ending; without the wait, the process could still run and
  // hold its files when the caller goes on.
  WaitForExit(5s);
}

std::vector<HWND> Process::Windows() const { return TopLevelWindowsOf(id_); }

namespace {

// The predicate gets the full image path in lower case, so what it compares with must be lower
// case too. A process that cannot be opened, because it has ended since the snapshot or access is
// denied, is left out.
std::vector<DWORD> ProcessesWhere(const std::function<bool(const std::wstring&)>& imageMatches) {
  std::vector<DWORD> found;
  const THandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) {
    return found;
  }
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
    const THandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
    if (!process) {
      continue;
    }
    wchar_t image[MAX_PATH * 2];
    // Goes in as the capacity and comes back as the path's length, so it has to be set anew for
    // each process.
    DWORD size = static_cast<DWORD>(std::size(image));
    if (QueryFullProcessImageNameW(process.Get(), 0, image, &size) && imageMatches(Lower({image, size}))) {
      found.push_back(entry.th32ProcessID);
    }
  }
  return found;
}

}  // namespace

std::vector<DWORD> ProcessesBelow(const std::filesystem::path& folder) {
  // The closing backslash keeps out sibling folders that merely begin alike: C:\T\a must not match
  // C:\T\ab\x.exe.
  const std::wstring prefix = Lower(folder.wstring() + L"\\");
  return ProcessesWhere([&](const std::wstring& image) { return image.starts_with(prefix); });
}

std::vector<DWORD> ProcessesOf(const std::filesystem::path& image) {
  const std::wstring wanted = Lower(image.wstring());
  return ProcessesWhere([&](const std::wstring& candidate) { return candidate == wanted; });
}

void KillProcess(DWORD pid) {
  // SYNCHRONIZE is needed for the wait below; the right to terminate alone does not allow it.
  const THandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
  if (!process) {
    return;
  }
  TerminateProcess(process.Get(), 1);
  WaitForSingleObject(process.Get(), 10000);
}

void KillProcessesBelow(const std::filesystem::path& folder) {
  for (DWORD pid : ProcessesBelow(folder)) {
    KillProcess(pid);
  }
}

// ------------------------------------------------------------------ windows

std::wstring ClassOf(HWND window) {
  wchar_t name[256];
  const int length = GetClassNameW(window, name, static_cast<int>(std::size(name)));
  return {name, static_cast<std::size_t>(std::max(length, 0))};
}

std::wstring TextOf(HWND window) {
  // Reads the text the window manager keeps, so a busy owner cannot block the test.
  wchar_t text[512];
  const int length = InternalGetWindowText(window, text, static_cast<int>(std::size(text)));
  return {text, static_cast<std::size_t>(std::max(length, 0))};
}

bool Visible(HWND window) { return window && IsWindowVisible(window); }

namespace {

// Serves EnumWindows and EnumChildWindows alike: list carries the address of the caller's vector,
// and returning TRUE keeps the enumeration going.
BOOL CALLBACK Collect(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

}  // namespace

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> all;
  EnumWindows(Collect, reinterpret_cast<LPARAM>(&all));
  return all;
}

std::vector<HWND> TopLevelWindowsOf(DWORD pid) {
  std::vector<HWND> found = TopLevelWindows();
  std::erase_if(found, [pid](HWND window) {
    // Stays 0 for a window that has closed since the enumeration, so that window is dropped for
    // any real pid.
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    return owner != pid;
  });
  return found;
}

std::vector<HWND> Children(HWND parent, std::wstring_view className) {
  std::vector<HWND> all;
  EnumChildWindows(parent, Collect, reinterpret_cast<LPARAM>(&all));
  std::erase_if(all, [&](HWND window) {
    // An empty class name keeps every window. Case is ignored, as Windows does with class names.
    return !className.empty() && _wcsicmp(ClassOf(window).c_str(), std::wstring(className).c_str()) != 0;
  });
  return all;
}

HWND FindChildByText(HWND parent, std::wstring_view className, std::wstring_view text) {
  for (HWND child : Children(parent, className)) {
    if (TextOf(child) == text) {
      return child;
    }
  }
  return nullptr;
}

DWORD ThreadOf(HWND window) { return GetWindowThreadProcessId(window, nullptr); }

// GetFocus only knows the calling thread's own input state; this call can ask about a thread of
// another process. Null means no focus there, or no such thread.
HWND FocusOfThread(DWORD thread) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

HWND Foreground() { return GetForegroundWindow(); }

LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  // A window whose thread hangs ends the call early, and a slow one after 5 seconds. The -1
  // returned then equals CB_ERR, so the combo box functions handle no answer and a refusal alike.
  if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_BLOCK | SMTO_ABORTIFHUNG, 5000, &result)) {
    return -1;
  }
  return static_cast<LRESULT>(result);
}

namespace {

std::wstring ComboItem(HWND combo, LRESULT index) {
  const LRESULT length = Send(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
  if (length < 0) {
    return {};
  }
  // The reported length leaves out the terminator that CB_GETLBTEXT writes, hence the extra place.
  // An item of 5 characters gets a buffer of 6 and is cut back to 5 afterwards.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const LRESULT got = Send(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(got < 0 ? 0 : std::min(static_cast<std::size_t>(got), text.size()));
  return text;
}

}  // namespace

std::vector<std::wstring> ComboItems(HWND combo) {
  std::vector<std::wstring> items;
  const LRESULT count = Send(combo, CB_GETCOUNT);
  // A count of -1, when the list does not answer, runs no round and gives an empty list.
  for (LRESULT i = 0; i < count; ++i) {
    items.push_back(ComboItem(combo, i));
  }
  return items;
}

std::wstring ComboSelection(HWND combo) {
  const LRESULT index = Send(combo, CB_GETCURSEL);
  return index < 0 ? std::wstring(L"<none>") : ComboItem(combo, index);
}

bool ComboPick(HWND combo, std::wstring_view text) {
  const auto items = ComboItems(combo);
  const auto found = std::find(items.begin(), items.end(), text);
  if (found == items.end()) {
    return false;
  }
  const auto index = static_cast<WPARAM>(found - items.begin());
  if (Send(combo, CB_SETCURSEL, index) != static_cast<LRESULT>(index)) {
    return false;
  }
  // CB_SETCURSEL does not notify the parent, so the notification is sent by hand, and only after
  // the selection is set, since a handler would read it.
  const auto id = static_cast<WORD>(GetDlgCtrlID(combo));
  Send(GetParent(combo), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  return true;
}

// ------------------------------------------------------------------ keyboard

namespace {

INPUT Key(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

bool IsKeyMessage(UINT message) { return message >= WM_KEYFIRST && message <= WM_KEYLAST; }

// Wine's X11 driver reads a window's X events whenever its thread next looks for messages, which
// can be well after the window was shown or activated, and after a focus event it sets the keys
// it knows to be down to what the X server says, where no key is ever down. When that falls into a
// press, Ctrl and Shift are up before the key goes down and the press is no hotkey; unguarded, a
// run lost a press after anything from 15 to 500 presses. Nothing outside X tells when such an
// event is still due, but a lost press can be seen: the key-down of a hotkey is taken by the
// system, any other goes to the focus, and every key-up goes to the focus. So while a key is
// pressed, this window has the focus, like the program the user works in: a key-up without the
// key-down before it was a hotkey, a key-down was not.
class Guard {
public:
  Guard() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &Guard::Procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = ClassName;
    RegisterClassW(&windowClass);
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW, ClassName, L"e2e keyboard", WS_POPUP | WS_VISIBLE, 0, 0, 64, 64,
                              nullptr, nullptr, windowClass.hInstance, nullptr);
    // Lets the static Procedure find its object. Messages sent while the window is being created
    // arrive before this, so Procedure checks for null.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }

  ~Guard() {
    if (window_) {
      // The window has to go first: a class cannot be unregistered while a window of it exists.
      DestroyWindow(window_);
    }
    UnregisterClassW(ClassName, GetModuleHandleW(nullptr));
  }

  // The window holds the address of this object, so a copy would share a window that reports to
  // the original.
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

  // Both are needed: the foreground window is a matter of the whole system, while the focus is
  // that of this thread and decides which of its windows gets the keys.
  bool InFront() const { return GetForegroundWindow() == window_ && GetFocus() == window_; }

  bool TakeFront() {
    return window_ && WaitFor([this] {
             // Messages are handled before each look, so that an activation already under way is
             // finished before the front is asked for again.
             Pump();
             if (!InFront()) {
               SetForegroundWindow(window_);
               SetFocus(window_);
             }
             return InFront();
           });
  }

  void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&message);
    }
  }

  void Forget() {
    // Pumping first moves late keys of an earlier press into keys_, where they are then cleared.
    // The other way round, they would count as part of the next press.
    Pump();
    keys_.clear();
  }

  // With Alt held, keys arrive as the WM_SYSKEY messages instead, so both kinds are looked for.
  bool GotDown(UINT key) const { return Got({WM_KEYDOWN, key}) || Got({WM_SYSKEYDOWN, key}); }
  bool GotUp(UINT key) const { return Got({WM_KEYUP, key}) || Got({WM_SYSKEYUP, key}); }

private:
  static constexpr const wchar_t* ClassName = L"TemoHandE2eKeyboard";

  struct KeyMessage {
    UINT Message;
    WPARAM Key;
    bool operator==(const KeyMessage&) const = default;
  };

  bool Got(KeyMessage wanted) const { return std::find(keys_.begin(), keys_.end(), wanted) != keys_.end(); }

  // Keys stop here: none may start the window menu or reach anything else.
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsKeyMessage(message)) {
      if (auto* self = reinterpret_cast<Guard*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        self->keys_.push_back({message, wParam});
      }
      return 0;
    }
    // The system uses the low four bits of the command itself, so they are masked off before
    // comparing: 0xF103 still counts as 0xF100, SC_KEYMENU.
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_KEYMENU) {
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  HWND window_ = nullptr;
  std::vector<KeyMessage> keys_;
};

}  // namespace

void Press(Combination combination) {
  struct Modifier {
    UINT Flag;
    WORD Key;
  };
  static constexpr Modifier modifiers[] = {{MOD_CONTROL, VK_CONTROL}, {MOD_SHIFT, VK_SHIFT}, {MOD_ALT, VK_MENU}};
  std::vector<INPUT> inputs;
  for (const auto& m : modifiers) {
    if (combination.Modifiers & m.Flag) {
      inputs.push_back(Key(m.Key, false));
    }
  }
  inputs.push_back(Key(static_cast<WORD>(combination.Key), false));
  inputs.push_back(Key(static_cast<WORD>(combination.Key), true));
  // Modifiers are released in reverse order. Ctrl+Shift+G becomes six events: Ctrl down, Shift
  // down, G down, G up, Shift up, Ctrl up.
  for (auto m = std::rbegin(modifiers); m != std::rend(modifiers); ++m) {
    if (combination.Modifiers & m->Flag) {
      inputs.push_back(Key(m->Key, true));
    }
  }
  // One call inserts the whole sequence, so no other input can slip in between the modifiers and
  // the key.
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

HotkeyPress PressHotkey(Combination combination, int tries) {
  // A window belongs to the thread that created it, so each thread has its own guard, kept from
  // one press to the next.
  thread_local Guard guard;
  HotkeyPress press;
  while (press.Tries < tries) {
    if (!guard.TakeFront()) {
      press.Outcome = HotkeyPress::Result::Unseen;
      return press;
    }
    guard.Forget();
    Press(combination);
    ++press.Tries;
    // Taking the front is what a hotkey may do (the companion, the setup window), and then the
    // key-up may go there; a press that reached this window did nothing of the kind.
    const bool seen = WaitFor([&] {
      guard.Pump();
      return guard.GotUp(combination.Key) || !guard.InFront();
    });
    // The front may be lost just after the pump inside the wait, so the queue is emptied once more
    // before the absence of a key-down is taken as proof of a hotkey.
    guard.Pump();
    if (!guard.GotDown(combination.Key)) {
      press.Outcome = seen ? HotkeyPress::Result::Hotkey : HotkeyPress::Result::Unseen;
      return press;
    }
    // The key came through to the guard. If the combination can be registered now, nobody holds it
    // and trying again is pointless; otherwise the press was lost. Two lost presses and then a
    // taken one end with Tries 3 and Lost 2.
    if (HotkeyFree(combination)) {
      press.Outcome = HotkeyPress::Result::NoHotkey;
      return press;
    }
    ++press.Lost;
  }
  press.Outcome = HotkeyPress::Result::AllLost;
  return press;
}

std::string Describe(const HotkeyPress& press) {
  static constexpr const char* outcomes[] = {
      "taken as a hotkey",
      "reached the focus: no program holds the combination",
      "every press reached the focus although the combination is held",
      "the test's window did not get the focus, or saw nothing of the press",
  };
  // The outcome's number is the index, so the texts must stay in the order of HotkeyPress::Result.
  return outcomes[static_cast<int>(press.Outcome)] + std::string(" (") + std::to_string(press.Tries) + " presses, " +
         std::to_string(press.Lost) + " lost)";
}

std::string WhyNoKeyboard() {
  // The probe runs at the first call and its answer is kept for the life of the process, even if
  // the session is locked or unlocked later.
  static const std::string why = []() -> std::string {
    const std::unique_ptr<std::remove_pointer_t<HDESK>, decltype(&CloseDesktop)> desktop(
        OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS), &CloseDesktop);
    if (!desktop) {
      return "no desktop takes input here (OpenInputDesktop failed with error " + std::to_string(GetLastError()) +
             "): not an interactive session, or a locked one";
    }
    Guard guard;
    if (!guard.TakeFront()) return "a window of this program cannot come to the front and take the focus";
    // A key no program binds, swallowed by the guard's window.
    constexpr WORD quietKey = VK_F24;
    INPUT keys[] = {Key(quietKey, false), Key(quietKey, true)};
    const UINT sent = SendInput(2, keys, sizeof(INPUT));
    // Read at once, because the calls made while waiting may overwrite the error.
    const DWORD error = GetLastError();
    if (WaitFor([&] {
          guard.Pump();
          return guard.GotUp(quietKey);
        }))
      return {};
    return "a key sent with SendInput does not arrive (" + std::to_string(sent) + " of 2 events inserted, error " +
           std::to_string(error) + "): input is blocked or goes to another desktop";
  }();
  return why;
}

bool HotkeyFree(Combination combination) {
  return THotKey(nullptr, 0x0E2E, combination.Modifiers, combination.Key).Registered();
}

}  // namespace support
