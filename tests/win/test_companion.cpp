// The companion toggle against StandInCompanion.exe running in other processes. Each test works in
// a folder of its own, reads back what the stand-in recorded, and stops every process it started,
// whether it started it itself or through the toggle.
#include "agent/Companion.h"
#include "base/Owners.h"
#include "support/StandIn.h"
#include "support/Support.h"

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using support::PrintTo;
using support::WaitFor;

// A path as the toggle takes it: UTF-8.
std::string Utf8(const fs::path& path) { return Narrow(path.wstring()); }

std::wstring CurrentDirectory() {
  std::wstring path(GetCurrentDirectoryW(0, nullptr), L'\0');
  path.resize(GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data()));
  return path;
}

std::set<DWORD> Without(const std::vector<DWORD>& all, const std::set<DWORD>& some) {
  std::set<DWORD> rest;
  for (DWORD pid : all) {
    if (!some.contains(pid)) rest.insert(pid);
  }
  return rest;
}

class EnvironmentVariable {
public:
  EnvironmentVariable(const wchar_t* name, const std::wstring& value) : Name(name) {
    SetEnvironmentVariableW(Name, value.c_str());
  }
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;
  ~EnvironmentVariable() { SetEnvironmentVariableW(Name, nullptr); }

private:
  const wchar_t* Name;
};

class WorkingDirectory {
public:
  explicit WorkingDirectory(const fs::path& folder) : Previous(CurrentDirectory()) {
    SetCurrentDirectoryW(folder.c_str());
  }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;
  ~WorkingDirectory() { SetCurrentDirectoryW(Previous.c_str()); }

private:
  std::wstring Previous;
};

// The threads that presses make, seen through this executable's import of CreateThread from
// before the first test on: the toggle makes its thread at the first press of the process,
// whichever test that is. The test framework makes threads of its own, which are left out.
struct ThreadMade {
  SIZE_T StackSize;
  DWORD Flags;
  DWORD Id;
};

bool Pressing = false;
std::vector<ThreadMade> ThreadsPressesMade;
decltype(&CreateThread) RealCreateThread = nullptr;

HANDLE WINAPI RecordingCreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                                    LPVOID parameter, DWORD flags, LPDWORD id) {
  DWORD madeId = 0;
  HANDLE thread = RealCreateThread(security, stackSize, start, parameter, flags, &madeId);
  if (id) *id = madeId;
  if (thread && Pressing) ThreadsPressesMade.push_back({stackSize, flags, madeId});
  return thread;
}

const IMAGE_NT_HEADERS& ThisImage() {
  const auto* base = reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr));
  return *reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
}

// Points this executable's import of kernel32's CreateThread at RecordingCreateThread.
bool RecordCreateThread() {
  auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
  const IMAGE_DATA_DIRECTORY& imports = ThisImage().OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); dll->Name; ++dll) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + dll->Name), "kernel32.dll") != 0) continue;
    auto* name = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
    auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
    for (; name->u1.AddressOfData; ++name, ++slot) {
      if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
      if (std::string_view(reinterpret_cast<const char*>(byName->Name)) != "CreateThread") continue;
      DWORD protection = 0;
      if (!VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &protection)) return false;
      RealCreateThread = reinterpret_cast<decltype(&CreateThread)>(slot->u1.Function);
      slot->u1.Function = reinterpret_cast<ULONG_PTR>(&RecordingCreateThread);
      VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, protection, &protection);
      return true;
    }
  }
  return false;
}

const bool CreateThreadRecorded = RecordCreateThread();

// The stack Windows reserves for a thread made with these arguments, by the rules CreateThread's
// documentation gives ("Thread Stack Size"): the size given as a reservation, rounded up to the
// allocation granularity; else the executable's own reservation, unless the size given (then a
// commit) is larger, which is rounded up to a whole MB. Wine reserves 1 MB at the least whatever
// was asked, so only the arguments tell the difference there.
SIZE_T ReservationAskedFor(const ThreadMade& made) {
  const auto roundUp = [](SIZE_T size, SIZE_T unit) { return (size + unit - 1) / unit * unit; };
  const auto imageReserve = static_cast<SIZE_T>(ThisImage().OptionalHeader.SizeOfStackReserve);
  if (made.StackSize == 0) return imageReserve;
  if (made.Flags & STACK_SIZE_PARAM_IS_A_RESERVATION) return roundUp(made.StackSize, SIZE_T{64} * 1024);
  return made.StackSize > imageReserve ? roundUp(made.StackSize, SIZE_T{1024} * 1024) : imageReserve;
}

// The address space reserved for a thread's stack: the whole allocation its stack pointer lies in,
// region by region. 0 when the thread cannot be looked at.
SIZE_T StackReservation(DWORD id) {
  const THandle thread(OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, id));
  if (!thread || SuspendThread(thread.Get()) == static_cast<DWORD>(-1)) return 0;
  CONTEXT context{};
  context.ContextFlags = CONTEXT_CONTROL;
  const bool read = GetThreadContext(thread.Get(), &context) != FALSE;
  ResumeThread(thread.Get());
  if (!read) return 0;
#ifdef _WIN64
  const auto* stackPointer = reinterpret_cast<const char*>(context.Rsp);
#else
  const auto* stackPointer = reinterpret_cast<const char*>(context.Esp);
#endif
  MEMORY_BASIC_INFORMATION region{};
  if (!VirtualQuery(stackPointer, &region, sizeof region) || !region.AllocationBase) return 0;
  const void* allocation = region.AllocationBase;
  SIZE_T reserved = 0;
  for (const char* at = static_cast<const char*>(allocation);
       VirtualQuery(at, &region, sizeof region) && region.AllocationBase == allocation; at += region.RegionSize) {
    reserved += region.RegionSize;
  }
  return reserved;
}

// What the toggle passes to CreateProcessW, held through the agent's seam; the call is then made.
struct StartCall {
  std::optional<std::wstring> Application;
  std::optional<std::wstring> CommandLine;
  bool CommandLineWritable = false;  // CreateProcessW may write to it
  bool NoSecurityGiven = false;
  BOOL InheritHandles = TRUE;
  DWORD Flags = ~DWORD{0};
  bool OwnEnvironment = false;   // none given
  bool OwnDirectory = false;     // none given
  bool BareStartUpInfo = false;  // its size set, every other field zero
  BOOL Started = FALSE;
  DWORD Error = 0;  // when it did not start
};

std::vector<StartCall> StartCalls;

bool Writable(const void* at) {
  constexpr DWORD writable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  MEMORY_BASIC_INFORMATION region{};
  return VirtualQuery(at, &region, sizeof region) && region.State == MEM_COMMIT && (region.Protect & writable) &&
         !(region.Protect & PAGE_GUARD);
}

bool Bare(const STARTUPINFOW* info) {
  return info && info->cb == sizeof *info && !info->lpReserved && !info->lpDesktop && !info->lpTitle && !info->dwX &&
         !info->dwY && !info->dwXSize && !info->dwYSize && !info->dwXCountChars && !info->dwYCountChars &&
         !info->dwFillAttribute && !info->dwFlags && !info->wShowWindow && !info->cbReserved2 && !info->lpReserved2 &&
         !info->hStdInput && !info->hStdOutput && !info->hStdError;
}

BOOL WINAPI RecordingCreateProcess(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processSecurity,
                                   LPSECURITY_ATTRIBUTES threadSecurity, BOOL inheritHandles, DWORD flags,
                                   LPVOID environment, LPCWSTR directory, LPSTARTUPINFOW startUpInfo,
                                   LPPROCESS_INFORMATION started) {
  StartCall call;
  if (application) call.Application = application;
  if (commandLine) {
    call.CommandLine = commandLine;
    call.CommandLineWritable = Writable(commandLine) && Writable(commandLine + std::wcslen(commandLine));
  }
  call.NoSecurityGiven = !processSecurity && !threadSecurity;
  call.InheritHandles = inheritHandles;
  call.Flags = flags;
  call.OwnEnvironment = !environment;
  call.OwnDirectory = !directory;
  call.BareStartUpInfo = Bare(startUpInfo);
  call.Started = CreateProcessW(application, commandLine, processSecurity, threadSecurity, inheritHandles, flags,
                                environment, directory, startUpInfo, started);
  const DWORD error = GetLastError();
  if (!call.Started) call.Error = error;
  StartCalls.push_back(std::move(call));
  SetLastError(error);
  return StartCalls.back().Started;
}

// The command line a program started by that call gets on Windows: the one given, or else the
// application name as it stands (Microsoft's KB 175986; Wine quotes the name instead).
std::wstring CommandLineOnWindows(const StartCall& call) {
  return call.CommandLine.value_or(call.Application.value_or(L""));
}

// The arguments a program reads from its command line, its own name first.
std::vector<std::wstring> Arguments(const std::wstring& commandLine) {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(commandLine.c_str(), &count);
  std::vector<std::wstring> split(arguments, arguments + (arguments ? count : 0));
  LocalFree(arguments);
  return split;
}

// ---------------------------------------------------------------- the test fixture

class CompanionToggle : public testing::Test {
protected:
  void SetUp() override {
    // The toggle runs on a thread with a message queue, like the agent's window thread.
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    StartCalls.clear();
    CompanionCalls.CreateProcess = &RecordingCreateProcess;
    if (const std::string why = StopStrayCompanions(); !why.empty()) GTEST_SKIP() << why;
  }

  void TearDown() override {
    CompanionCalls = SavedCalls_;
    installed_.clear();
    support::KillProcessesBelow(folder_.Path());
    // The windows are gone, so what was asked of them ends at once; the next test starts afresh.
    for (HWND main : toggled_) {
      EXPECT_TRUE(WaitFor([&] { return !OutstandingVisibility(main); })) << "calls on a closed companion still wait";
    }
  }

  fs::path RecordFile() const { return folder_ / L"record.txt"; }

  // A copy of the stand-in inside the test folder, with an options file beside it that sends its
  // record to this test's record; the toggle starts it without a command line.
  support::Companion& Install(const fs::path& relative, const std::vector<std::wstring>& options = {}) {
    return installed_.emplace_back(folder_.Path() / relative, options, RecordFile());
  }

  // The copy the test starts itself.
  support::Companion& StandIn() {
    if (installed_.empty()) Install(L"StandInCompanion.exe");
    return installed_.front();
  }

  // Starts the stand-in with options on its command line and waits until its windows exist.
  support::StandInWindows Start(const std::vector<std::wstring>& options) {
    EXPECT_TRUE(StandIn().Start(options)) << "the stand-in never reported its windows";
    return StandIn().Windows();
  }

  // One press of the hide hotkey.
  void Toggle(bool autoLaunch = true) {
    if (HWND main = FindCompanion().Main) toggled_.insert(main);
    Pressing = true;
    ToggleCompanion(Utf8(StandIn().Exe()), autoLaunch);
    Pressing = false;
  }

  std::size_t Mark() { return StandIn().Record().size(); }

  // The processes of the stand-in's copies in the test folder, whoever started them.
  std::vector<DWORD> Running() const { return support::ProcessesBelow(folder_.Path()); }

  void WaitForStarts(int count) {
    EXPECT_TRUE(WaitFor([&] { return StandIn().Starts() >= count; }))
        << "expected " << count << " starts in the record, saw " << StandIn().Starts();
  }

  // Companion windows left by an earlier run would be found instead of this test's, and are
  // ended. A companion that no test started (the real one, on a user's machine) is not the tests'
  // to end: then says why the test cannot run.
  static std::string StopStrayCompanions() {
    for (int attempt = 0; attempt < 20; ++attempt) {
      HWND stray = support::FindCompanionWindows().Main;
      if (!stray) return {};
      DWORD pid = 0;
      GetWindowThreadProcessId(stray, &pid);
      const std::vector<DWORD> leftovers = support::ProcessesBelow(support::TempFolder::Root());
      if (std::find(leftovers.begin(), leftovers.end(), pid) == leftovers.end())
        return "a companion window (class TMorvaleForm) of a program no test started is open (process " +
               std::to_string(pid) + "); close that program to run this test";
      support::KillProcess(pid);
    }
    ADD_FAILURE() << "companion windows keep turning up";
    return {};
  }

  support::TempFolder folder_;
  std::list<support::Companion> installed_;
  std::set<HWND> toggled_;
  const TCompanionCalls SavedCalls_ = CompanionCalls;
};

// Where the stand-in's keyboard focus is, once it is the one expected or the patience runs out.
HWND FocusOnceAt(const support::StandInWindows& standIn, HWND expected) {
  HWND focus = nullptr;
  WaitFor([&] { return (focus = support::FocusOfThread(support::ThreadOf(standIn.Main))) == expected; });
  return focus;
}

// ---------------------------------------------------------------- finding the windows

struct FindCase {
  const char* Name;
  bool Running;
  const wchar_t* Owner;
  bool Found;
};

constexpr FindCase FindCases[] = {
    {"NotRunning", false, L"owner=yes", false},
    {"Running", true, L"owner=yes", true},
    {"MainWindowWithoutOwner", true, L"owner=no", false},
};

class FindsCompanion : public CompanionToggle, public testing::WithParamInterface<FindCase> {};

TEST_P(FindsCompanion, ByClassAndOwner) {
  const FindCase& row = GetParam();
  const support::StandInWindows standIn = row.Running ? Start({row.Owner}) : support::StandInWindows{};
  const CompanionWindows found = FindCompanion();
  EXPECT_EQ(found.Found, row.Found);
  EXPECT_EQ(found.Main, standIn.Main);
  EXPECT_EQ(found.Owner, standIn.Owner);
}

INSTANTIATE_TEST_SUITE_P(Cases, FindsCompanion, testing::ValuesIn(FindCases), support::RowName{});

// ---------------------------------------------------------------- hiding and showing

TEST_F(CompanionToggle, HidesMainBeforeOwnerThenShowsOwnerBeforeMain) {
  const support::StandInWindows standIn = Start({L"start=normal"});
  ASSERT_TRUE(IsWindowVisible(standIn.Main) && IsWindowVisible(standIn.Owner));
  const std::vector<DWORD> before = Running();
  const DWORD pid = StandIn().Pid();

  std::size_t mark = Mark();
  Toggle();
  std::vector<std::string> steps = StandIn().StepsOnce(pid, mark, 2);
  EXPECT_EQ(steps, (std::vector<std::string>{"main hidden", "owner hidden"})) << support::Joined(steps);
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(standIn.Main) && !IsWindowVisible(standIn.Owner); }));

  mark = Mark();
  Toggle();
  steps = StandIn().StepsOnce(pid, mark, 2);
  EXPECT_EQ(steps, (std::vector<std::string>{"owner shown", "main shown"})) << support::Joined(steps);
  EXPECT_TRUE(IsWindowVisible(standIn.Main));
  EXPECT_TRUE(IsWindowVisible(standIn.Owner));
  EXPECT_EQ(FocusOnceAt(standIn, standIn.Pane), standIn.Pane);
  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == standIn.Main; }));

  EXPECT_EQ(Running(), before) << "a running companion was started again";
}

// A companion that hid or showed itself since the last press: the press goes by what it sees now.
TEST_F(CompanionToggle, ACompanionThatShowedItselfAgainIsHiddenByTheNextPress) {
  const support::StandInWindows standIn = Start({L"start=normal"});
  const DWORD pid = StandIn().Pid();
  const std::size_t hid = Mark();
  Toggle();
  ASSERT_EQ(StandIn().StepsOnce(pid, hid, 2), (std::vector<std::string>{"main hidden", "owner hidden"}));
  ASSERT_TRUE(WaitFor([&] { return !OutstandingVisibility(standIn.Main); }));

  const std::size_t mark = Mark();
  StandIn().ShowItself();
  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(standIn.Main) && IsWindowVisible(standIn.Owner); }));
  Toggle();
  const std::vector<std::string> steps = StandIn().StepsOnce(pid, mark, 4);
  EXPECT_EQ(steps, (std::vector<std::string>{"owner shown", "main shown", "main hidden", "owner hidden"}))
      << support::Joined(steps);
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(standIn.Main) && !IsWindowVisible(standIn.Owner); }));
}

// Presses quicker than the companion carries out a hide: each still toggles, in press order.
struct QuickPressCase {
  const char* Name;
  int Presses;
  std::vector<std::string> Steps;
  bool VisibleAfter;
};

const QuickPressCase QuickPressCases[] = {
    {"TwoHideThenShow", 2, {"main hidden", "owner hidden", "owner shown", "main shown"}, true},
    {"ThreeHideShowHide",
     3,
     {"main hidden", "owner hidden", "owner shown", "main shown", "main hidden", "owner hidden"},
     false},
};

class QuickPresses : public CompanionToggle, public testing::WithParamInterface<QuickPressCase> {};

TEST_P(QuickPresses, ToggleInTurn) {
  const QuickPressCase& row = GetParam();
  const support::StandInWindows standIn = Start({L"start=normal"});
  ASSERT_TRUE(IsWindowVisible(standIn.Main) && IsWindowVisible(standIn.Owner));

  const std::size_t mark = Mark();
  for (int press = 0; press < row.Presses; ++press) Toggle();
  const std::vector<std::string> steps = StandIn().StepsOnce(StandIn().Pid(), mark, row.Steps.size());
  EXPECT_EQ(steps, row.Steps) << support::Joined(steps);
  EXPECT_TRUE(WaitFor([&] { return !OutstandingVisibility(standIn.Main); }));
  EXPECT_EQ(IsWindowVisible(standIn.Main) != FALSE, row.VisibleAfter);
  EXPECT_EQ(IsWindowVisible(standIn.Owner) != FALSE, row.VisibleAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuickPresses, testing::ValuesIn(QuickPressCases), support::RowName{});

TEST_F(CompanionToggle, RestoresMinimisedOwnerBeforeShowingMain) {
  const support::StandInWindows standIn = Start({L"start=minimised"});
  ASSERT_TRUE(IsIconic(standIn.Owner));
  ASSERT_FALSE(IsWindowVisible(standIn.Main));

  const std::size_t mark = Mark();
  Toggle(false);
  const std::vector<std::string> steps = StandIn().StepsOnce(StandIn().Pid(), mark, 2);
  EXPECT_EQ(steps, (std::vector<std::string>{"owner restore -1", "main shown"})) << support::Joined(steps);
  EXPECT_FALSE(IsIconic(standIn.Owner));
  EXPECT_TRUE(IsWindowVisible(standIn.Owner));
  EXPECT_TRUE(IsWindowVisible(standIn.Main));
  EXPECT_EQ(FocusOnceAt(standIn, standIn.Pane), standIn.Pane);
}

struct ChainCase {
  const char* Name;
  const wchar_t* Chain;
  bool WebView;  // the first page holds the web view
};

constexpr ChainCase ChainCases[] = {
    {"WholeChain", L"chain=full", true},
    {"NoChildWindows", L"chain=none", false},
    {"ChainWithoutWebView", L"chain=partial", false},
    {"WebViewOnSecondPageOnly", L"chain=second-page", false},
};

class FocusAfterShow : public CompanionToggle, public testing::WithParamInterface<ChainCase> {};

TEST_P(FocusAfterShow, LandsInFirstPagesWebViewOrStaysOnMain) {
  const ChainCase& row = GetParam();
  const support::StandInWindows standIn = Start({L"start=hidden", row.Chain});
  ASSERT_EQ(standIn.Pane != nullptr, row.WebView);
  EXPECT_EQ(FindBrowserPane(standIn.Main), standIn.Pane);

  Toggle(false);
  ASSERT_TRUE(WaitFor([&] { return !OutstandingVisibility(standIn.Main); }));
  GUITHREADINFO input{};
  input.cbSize = sizeof input;
  ASSERT_TRUE(GetGUIThreadInfo(support::ThreadOf(standIn.Main), &input));
  EXPECT_EQ(input.hwndActive, standIn.Main);
  EXPECT_EQ(input.hwndFocus, row.WebView ? standIn.Pane : standIn.Main);
}

INSTANTIATE_TEST_SUITE_P(Cases, FocusAfterShow, testing::ValuesIn(ChainCases), support::RowName{});

// A companion that moves its focus as it carries out its activation (as a form library restoring
// its last focused control on WM_ACTIVATE does) after the show put the focus into its page: the show
// puts it back.
TEST_F(CompanionToggle, PutsTheFocusBackIntoThePageWhenTheCompanionMovesItOnActivation) {
  const support::StandInWindows standIn = Start({L"start=hidden", L"refocus-on-activate=yes"});
  const DWORD pid = StandIn().Pid();
  Toggle(false);
  ASSERT_TRUE(WaitFor([&] { return !OutstandingVisibility(standIn.Main); }));
  // Without this sighting a stand-in that never moved its focus would pass the test.
  EXPECT_TRUE(StandIn().Recorded(pid, "field", "set-focus")) << "the stand-in did not move its focus";
  EXPECT_EQ(support::FocusOfThread(support::ThreadOf(standIn.Main)), standIn.Pane);
  EXPECT_EQ(GetForegroundWindow(), standIn.Main);
}

// The threads of this process whose input state holds a window of that thread of another process.
// Threads attached to each other share one input state, and GetGUIThreadInfo on any of them reads
// its active and focus windows; a thread on its own has none of another process's windows there.
std::vector<DWORD> ThreadsSharingInputWith(DWORD thread) {
  std::vector<DWORD> sharing;
  const THandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot.Get(), &entry); more; more = Thread32Next(snapshot.Get(), &entry)) {
    if (entry.th32OwnerProcessID != GetCurrentProcessId()) continue;
    GUITHREADINFO input{};
    input.cbSize = sizeof input;
    if (!GetGUIThreadInfo(entry.th32ThreadID, &input)) continue;
    for (HWND window : {input.hwndActive, input.hwndFocus, input.hwndCapture, input.hwndMenuOwner, input.hwndMoveSize,
                        input.hwndCaret}) {
      if (window && support::ThreadOf(window) == thread) {
        sharing.push_back(entry.th32ThreadID);
        break;
      }
    }
  }
  return sharing;
}

HWND ActiveOf(DWORD thread) {
  GUITHREADINFO input{};
  input.cbSize = sizeof input;
  return GetGUIThreadInfo(thread, &input) ? input.hwndActive : nullptr;
}

// A show shares the companion's input state only while it moves the focus: a thread of the agent
// still attached afterwards shares focus, active window and key state with the companion for good,
// and is held up whenever the companion hangs.
enum class Hang { None, BeforeThePress, InTheWebViewsFocus };

struct Round {
  int Presses;  // in quick succession
  bool ShownAfter;
};

struct AttachCase {
  const char* Name;
  Hang When;  // before or during the first round; the stand-in starts hidden
  std::vector<Round> Rounds;
};

const AttachCase AttachCases[] = {
    {"ShowHideShow", Hang::None, {{1, true}, {1, false}, {1, true}}},
    {"FiveQuickPresses", Hang::None, {{5, true}}},
    {"ShowOfACompanionThatAnswersLate", Hang::BeforeThePress, {{1, true}}},
    {"ShowThatWaitsForTheWebViewToTakeTheFocus", Hang::InTheWebViewsFocus, {{1, true}}},
};

class InputAfterShow : public CompanionToggle, public testing::WithParamInterface<AttachCase> {};

TEST_P(InputAfterShow, NoThreadOfTheAgentStaysAttachedToTheCompanion) {
  const AttachCase& row = GetParam();
  std::vector<std::wstring> options{L"start=hidden", L"hang-for=20000"};
  if (row.When == Hang::BeforeThePress) options.emplace_back(L"hang-after=0");
  if (row.When == Hang::InTheWebViewsFocus) options.emplace_back(L"hang-on=pane-focus");
  const support::StandInWindows standIn = Start(options);
  const DWORD pid = StandIn().Pid();
  const DWORD companion = support::ThreadOf(standIn.Main);
  if (row.When == Hang::BeforeThePress) {
    ASSERT_TRUE(StandIn().WaitUntilHung(pid));
  }

  for (std::size_t round = 0; round < row.Rounds.size(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    for (int press = 0; press < row.Rounds[round].Presses; ++press) Toggle(false);
    if (round == 0 && row.When == Hang::InTheWebViewsFocus) {
      ASSERT_TRUE(StandIn().WaitUntilHung(pid));
      // Without this sighting a probe blind to attachments would pass the test.
      EXPECT_TRUE(WaitFor([&] { return !ThreadsSharingInputWith(companion).empty(); }))
          << "no attachment seen while the focus moves";
    }
    if (round == 0 && row.When != Hang::None) StandIn().Wake();
    ASSERT_TRUE(WaitFor([&] { return !OutstandingVisibility(standIn.Main); }));
    ASSERT_EQ(IsWindowVisible(standIn.Main) != FALSE, row.Rounds[round].ShownAfter);
    if (!row.Rounds[round].ShownAfter) continue;
    // An attached thread reads the same active window.
    ASSERT_TRUE(WaitFor([&] { return ActiveOf(companion) == standIn.Main; }));
    EXPECT_EQ(ThreadsSharingInputWith(companion), std::vector<DWORD>{}) << "threads still attached after the show";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, InputAfterShow, testing::ValuesIn(AttachCases), support::RowName{});

// ---------------------------------------------------------------- the thread the calls run on

// Window hooks and DLLs that other programs put into the agent run on the thread that carries out
// the calls on the companion's windows, too; a stack that overflows ends the agent without a word.
TEST_F(CompanionToggle, CallsRunOnAThreadThatReservesAtLeastOneMebibyteOfStack) {
  ASSERT_TRUE(CreateThreadRecorded) << "this executable imports no CreateThread";
  Start({L"start=normal"});
  const std::size_t mark = Mark();
  Toggle();
  ASSERT_EQ(StandIn().StepsOnce(StandIn().Pid(), mark, 2), (std::vector<std::string>{"main hidden", "owner hidden"}));

  ASSERT_EQ(ThreadsPressesMade.size(), 1u) << "the calls run on one thread of their own, made once";
  constexpr SIZE_T OneMebibyte = SIZE_T{1024} * 1024;
  const ThreadMade made = ThreadsPressesMade.front();
  EXPECT_GE(ReservationAskedFor(made), OneMebibyte)
      << "asked for " << made.StackSize << " bytes, flags 0x" << std::hex << made.Flags;
  EXPECT_GE(StackReservation(made.Id), OneMebibyte) << "reserved for thread " << made.Id;
}

// ---------------------------------------------------------------- starting the companion

enum class PathKind { Absolute, Relative, Japanese, Environment, Empty, Missing, NotAProgram };

struct LaunchCase {
  const char* Name;
  PathKind Path;
  bool AutoLaunch;
  std::size_t Starts;
};

constexpr LaunchCase LaunchCases[] = {
    {"AbsolutePath", PathKind::Absolute, true, 1},
    {"RelativeToCurrentDirectory", PathKind::Relative, true, 1},
    {"JapaneseAndHangulPath", PathKind::Japanese, true, 1},
    {"PassesOwnEnvironment", PathKind::Environment, true, 1},
    {"AutoLaunchClear", PathKind::Absolute, false, 0},
    {"EmptyPath", PathKind::Empty, true, 0},
    {"MissingFile", PathKind::Missing, true, 0},
    {"NotAProgram", PathKind::NotAProgram, true, 0},
};

class LaunchWhenNotRunning : public CompanionToggle, public testing::WithParamInterface<LaunchCase> {};

TEST_P(LaunchWhenNotRunning, StartsOncePerPressOrNothing) {
  const LaunchCase& row = GetParam();
  std::string path;
  std::optional<WorkingDirectory> directory;
  std::optional<EnvironmentVariable> environment;
  switch (row.Path) {
    case PathKind::Absolute:
      path = Utf8(StandIn().Exe());
      break;
    case PathKind::Relative:
      Install(L"Mvl.exe");
      directory.emplace(folder_.Path());
      path = "Mvl.exe";
      break;
    case PathKind::Japanese:
      // Hangul is beyond the system code page 932.
      path = Utf8(Install(L"テモの手\\한글\\モルヴェール.exe").Exe());
      break;
    case PathKind::Environment: {
      const fs::path bare = folder_ / L"bare\\Bare.exe";
      fs::create_directories(bare.parent_path());
      fs::copy_file(support::CompanionExe(), bare);
      environment.emplace(L"STAND_IN_COMPANION_OPTIONS", L"start=hidden|record=" + RecordFile().wstring());
      path = Utf8(bare);
      break;
    }
    case PathKind::Empty:
      break;
    case PathKind::Missing:
      path = Utf8(folder_ / L"Missing.exe");
      break;
    case PathKind::NotAProgram:
      support::WriteBytes(folder_ / L"Notes.exe", "not a program\n");
      path = Utf8(folder_ / L"Notes.exe");
      break;
  }
  const std::wstring directoryAtPress = CurrentDirectory();

  const std::vector<DWORD> before = Running();
  ToggleCompanion(path, row.AutoLaunch);
  EXPECT_EQ(Without(Running(), {before.begin(), before.end()}).size(), row.Starts);

  if (row.Starts == 0) return;
  WaitForStarts(static_cast<int>(row.Starts));
  for (const support::RecordLine& line : StandIn().Record()) {
    if (line.Who != "process" || !line.What.starts_with("start dir=")) continue;
    // The directory is the rest of the line: it may hold blanks.
    EXPECT_EQ(Widen(std::string_view(line.What).substr(std::string_view("start dir=").size())), directoryAtPress)
        << "started in another directory";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LaunchWhenNotRunning, testing::ValuesIn(LaunchCases), support::RowName{});

// The companion is started with its path alone for a command line, so that it sees no arguments
// whatever folder it lies in, and with nothing of the agent's given to it.
struct CommandLineCase {
  const char* Name;
  const wchar_t* Path;  // below the test's folder
  bool Program;         // a stand-in lies there; else a folder does
};

constexpr CommandLineCase CommandLineCases[] = {
    {"FolderWithBlanks", L"Program Files\\Temo Hand\\Mvl.exe", true},
    {"AmpersandAndCaret", L"R&D ^1\\Mvl.exe", true},
    {"JapaneseFolderWithABlank", L"テモの手 ツール\\モルヴェール.exe", true},
    // A program's name runs to the next quote, backslashes as they are: no doubling before it.
    {"FolderEndingInABackslash", L"Program Files\\Temo Hand\\", false},
};

class StartedWith : public CompanionToggle, public testing::WithParamInterface<CommandLineCase> {};

TEST_P(StartedWith, ItsPathAloneAsCommandLine) {
  const CommandLineCase& row = GetParam();
  const std::wstring path = (folder_ / row.Path).wstring();
  if (row.Program) {
    Install(row.Path);
  } else {
    fs::create_directories(path);
  }
  const std::vector<DWORD> before = Running();
  ToggleCompanion(Narrow(path), true);

  ASSERT_EQ(StartCalls.size(), 1u);
  const StartCall& call = StartCalls.front();
  EXPECT_EQ(call.Application, path) << "the application name is the path as it is";
  const std::wstring commandLine = CommandLineOnWindows(call);
  EXPECT_EQ(Arguments(commandLine), std::vector<std::wstring>{path}) << "command line " << Narrow(commandLine);
  EXPECT_TRUE(call.CommandLine && call.CommandLineWritable) << "no command line of its own, or one it cannot write";
  EXPECT_TRUE(call.NoSecurityGiven);
  EXPECT_FALSE(call.InheritHandles);
  EXPECT_EQ(call.Flags, 0u);
  EXPECT_TRUE(call.OwnEnvironment);
  EXPECT_TRUE(call.OwnDirectory);
  EXPECT_TRUE(call.BareStartUpInfo) << "a start-up record with more than its size set";

  EXPECT_EQ(Without(Running(), {before.begin(), before.end()}).size(), row.Program ? 1u : 0u);
  if (!row.Program) return;
  WaitForStarts(1);
  std::optional<std::wstring> seen;
  for (const support::RecordLine& line : StandIn().Record()) {
    if (line.Who == "process" && line.What.starts_with("command-line ")) {
      seen = Widen(std::string_view(line.What).substr(std::string_view("command-line ").size()));
    }
  }
  ASSERT_TRUE(seen) << "the stand-in recorded no command line";
  EXPECT_EQ(Arguments(*seen), std::vector<std::wstring>{path}) << "the companion got " << Narrow(*seen);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartedWith, testing::ValuesIn(CommandLineCases), support::RowName{});

// No file name holds a quote, so a path with one names no program: the start fails on the name and
// nothing starts, not even the program that the part before the quote names.
TEST_F(CompanionToggle, APathWithAQuoteStartsNothing) {
  Install(L"a.exe");
  const std::wstring path = (folder_ / L"a\"b\\Mvl.exe").wstring();
  const std::vector<DWORD> before = Running();
  ToggleCompanion(Narrow(path), true);

  ASSERT_EQ(StartCalls.size(), 1u);
  EXPECT_EQ(StartCalls.front().Application, path);
  EXPECT_FALSE(StartCalls.front().Started);
  EXPECT_EQ(Without(Running(), {before.begin(), before.end()}).size(), 0u) << "a program was started";
}

TEST_F(CompanionToggle, SecondPressBeforeWindowExistsStartsAnother) {
  Install(L"StandInCompanion.exe", {L"create-delay=60000"});
  const std::vector<DWORD> before = Running();
  Toggle();
  Toggle();
  EXPECT_EQ(Without(Running(), {before.begin(), before.end()}).size(), 2u);
  WaitForStarts(2);
}

struct OwnerlessCase {
  const char* Name;
  bool AutoLaunch;
  std::size_t Starts;
};

constexpr OwnerlessCase OwnerlessCases[] = {
    {"AutoLaunchStartsAnother", true, 1},
    {"AutoLaunchClearDoesNothing", false, 0},
};

class MainWithoutOwner : public CompanionToggle, public testing::WithParamInterface<OwnerlessCase> {};

TEST_P(MainWithoutOwner, CountsAsNotRunning) {
  const OwnerlessCase& row = GetParam();
  const support::StandInWindows standIn = Start({L"owner=no"});
  ASSERT_TRUE(IsWindowVisible(standIn.Main));
  const std::vector<DWORD> before = Running();
  const std::size_t mark = Mark();

  Toggle(row.AutoLaunch);
  EXPECT_EQ(Without(Running(), {before.begin(), before.end()}).size(), row.Starts);
  EXPECT_FALSE(OutstandingVisibility(standIn.Main)) << "the ownerless main window was asked to change";
  EXPECT_TRUE(IsWindowVisible(standIn.Main)) << "the ownerless main window was hidden";
  EXPECT_TRUE(StandIn().Steps(StandIn().Pid(), mark).empty());
  WaitForStarts(1 + static_cast<int>(row.Starts));
}

INSTANTIATE_TEST_SUITE_P(Cases, MainWithoutOwner, testing::ValuesIn(OwnerlessCases), support::RowName{});

// ---------------------------------------------------------------- a companion that stopped answering

// One or more presses while the companion does not answer: each returns at once, each goes by
// what the ones before it asked for, and all are carried out in order once it answers again.
struct HangCase {
  const char* Name;
  const wchar_t* Start;
  int Presses;
  std::vector<std::string> Deferred;  // what the stand-in carries out once it answers again
  bool VisibleAfter;                  // both windows, once it has
};

const HangCase HangCases[] = {
    {"WhileVisible", L"start=normal", 1, {"main hidden", "owner hidden"}, false},
    {"WhileHidden", L"start=hidden", 1, {"owner shown", "main shown"}, true},
    {"WhileMinimised", L"start=minimised", 1, {"owner restore -1", "main shown"}, true},
    {"TwoWhileVisible", L"start=normal", 2, {"main hidden", "owner hidden", "owner shown", "main shown"}, true},
    {"ThreeWhileVisible",
     L"start=normal",
     3,
     {"main hidden", "owner hidden", "owner shown", "main shown", "main hidden", "owner hidden"},
     false},
};

class StoppedAnswering : public CompanionToggle, public testing::WithParamInterface<HangCase> {};

TEST_P(StoppedAnswering, PressesReturnAndTakeEffectInOrderOnceItAnswers) {
  const HangCase& row = GetParam();
  const support::StandInWindows standIn = Start({row.Start, L"hang-after=0", L"hang-for=20000"});
  const DWORD pid = StandIn().Pid();
  ASSERT_TRUE(StandIn().WaitUntilHung(pid));
  const std::size_t mark = Mark();

  for (int press = 0; press < row.Presses; ++press) Toggle(false);
  // Presses that waited for the stand-in would return only once its hang had ended.
  EXPECT_FALSE(StandIn().Recorded(pid, "process", "awake")) << "the presses waited for the companion";
  EXPECT_EQ(OutstandingVisibility(standIn.Main), row.VisibleAfter) << "the last press goes by what the others asked";

  StandIn().Wake();
  const std::vector<std::string> steps = StandIn().StepsOnce(pid, mark, row.Deferred.size());
  EXPECT_EQ(steps, row.Deferred) << support::Joined(steps);
  EXPECT_TRUE(WaitFor([&] { return !OutstandingVisibility(standIn.Main); }));
  EXPECT_EQ(IsWindowVisible(standIn.Main) != FALSE, row.VisibleAfter);
  EXPECT_EQ(IsWindowVisible(standIn.Owner) != FALSE, row.VisibleAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoppedAnswering, testing::ValuesIn(HangCases), support::RowName{});

// A companion that ends while a hide waits for it, and starts again: the new one is a companion
// of its own, which the next press hides; nothing asked of the old one holds it up.
TEST_F(CompanionToggle, ACompanionEndedWhileAHideWaitsIsForgottenWhenItStartsAgain) {
  const support::StandInWindows hung = Start({L"start=normal", L"hang-after=0", L"hang-for=600000"});
  ASSERT_TRUE(StandIn().WaitUntilHung(StandIn().Pid()));
  Toggle();
  ASSERT_EQ(OutstandingVisibility(hung.Main), false) << "the hide does not wait for the hung companion";

  StandIn().Kill();
  const support::StandInWindows restarted = Start({L"start=normal"});
  ASSERT_NE(restarted.Main, hung.Main);
  const DWORD pid = StandIn().Pid();
  const std::size_t mark = Mark();
  Toggle();
  const std::vector<std::string> steps = StandIn().StepsOnce(pid, mark, 2);
  EXPECT_EQ(steps, (std::vector<std::string>{"main hidden", "owner hidden"})) << support::Joined(steps);
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(restarted.Main) && !IsWindowVisible(restarted.Owner); }));
  EXPECT_FALSE(OutstandingVisibility(hung.Main));
}

}  // namespace
