// The companion toggle against StandInCompanion.exe running in other processes. Each test works in
// a folder of its own, reads back what the stand-in recorded, and stops every process it started,
// whether it started it itself or through the toggle.
#include "agent/Companion.h"
#include "base/Owners.h"
#include "support/StandIn.h"
#include "support/Support.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using support::Clock;
using support::WaitFor;
using namespace std::chrono_literals;

// A path as the toggle takes it: UTF-8.
std::string Ansi(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::wstring CurrentDirectory() {
  std::wstring path(GetCurrentDirectoryW(0, nullptr), L'\0');
  path.resize(GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data()));
  return path;
}

// ---------------------------------------------------------------- the stand-in's record

struct Event {
  DWORD Pid = 0;
  std::string Who;
  std::string What;
};

// Only whole lines count: a line is written at once, but a read may come between two writes.
std::vector<Event> ReadRecord(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<Event> events;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::istringstream fields(text.substr(start, end - start));
    Event event;
    fields >> event.Pid >> event.Who >> std::ws;
    std::getline(fields, event.What);
    if (!event.Who.empty()) events.push_back(event);
  }
  return events;
}

struct StandIn {
  DWORD Pid = 0;
  DWORD Thread = 0;
  HWND Main = nullptr;
  HWND Owner = nullptr;
  HWND Pane = nullptr;
};

// The value after "name=" in a line of "name=value" words.
std::string Field(const std::string& words, const std::string& name) {
  std::istringstream in(words);
  for (std::string word; in >> word;) {
    if (word.starts_with(name + "=")) return word.substr(name.size() + 1);
  }
  return {};
}

HWND WindowField(const std::string& words, const std::string& name) {
  return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoull(Field(words, name).c_str(), nullptr, 16)));
}

std::optional<StandIn> ReadyOf(const std::vector<Event>& events, DWORD pid) {
  for (const Event& event : events) {
    if (event.Pid == pid && event.Who == "process" && event.What.starts_with("ready ")) {
      return StandIn{pid, static_cast<DWORD>(std::strtoul(Field(event.What, "thread").c_str(), nullptr, 10)),
                     WindowField(event.What, "main"), WindowField(event.What, "owner"),
                     WindowField(event.What, "pane")};
    }
  }
  return std::nullopt;
}

std::vector<const Event*> Starts(const std::vector<Event>& events) {
  std::vector<const Event*> starts;
  for (const Event& event : events) {
    if (event.Who == "process" && event.What.starts_with("start")) starts.push_back(&event);
  }
  return starts;
}

// What one process saw of the toggle's window steps, from the record's event `from` on, as
// "main hidden", "owner shown", "owner restore -1".
std::vector<std::string> Steps(const std::vector<Event>& events, DWORD pid, std::size_t from) {
  struct StepName {
    std::string_view What;
    std::string_view Step;
  };
  static constexpr StepName Names[] = {
      {"pos-changed show", "shown"}, {"pos-changed hide", "hidden"}, {"syscommand restore ", "restore "}};
  std::vector<std::string> steps;
  for (std::size_t i = from; i < events.size(); ++i) {
    const Event& event = events[i];
    if (event.Pid != pid || (event.Who != "main" && event.Who != "owner")) continue;
    for (const StepName& name : Names) {
      if (event.What.starts_with(name.What)) {
        steps.push_back(event.Who + " " + std::string(name.Step) + event.What.substr(name.What.size()));
      }
    }
  }
  return steps;
}

std::string Joined(const std::vector<std::string>& steps) {
  std::string text;
  for (const std::string& step : steps) text += (text.empty() ? "" : ", ") + step;
  return "[" + text + "]";
}

// ---------------------------------------------------------------- processes and windows

std::set<DWORD> Without(const std::set<DWORD>& all, const std::set<DWORD>& some) {
  std::set<DWORD> rest;
  std::ranges::set_difference(all, some, std::inserter(rest, rest.end()));
  return rest;
}

// Where the stand-in's keyboard focus is once it has handled whatever the press left queued.
GUITHREADINFO InputOf(const StandIn& standIn) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(standIn.Main, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &result);
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(standIn.Thread, &info);
  return info;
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

// ---------------------------------------------------------------- the test fixture

class CompanionToggle : public testing::Test {
protected:
  void SetUp() override {
    // The toggle runs on a thread with a message queue, like the agent's window thread.
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    StopStrayCompanions();
    static int run = 0;
    Folder = fs::temp_directory_path() /
             ("temohand-companion-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++run));
    fs::remove_all(Folder);
    fs::create_directories(Folder);
    RecordFile = Folder / "record.txt";
    Exe = Install(L"StandInCompanion.exe");
  }

  void TearDown() override {
    Started.clear();
    Installed.clear();
    support::KillProcessesBelow(Folder);
    std::error_code ignored;
    fs::remove_all(Folder, ignored);
  }

  // A copy of the stand-in inside the test folder, with an options file beside it that sends its
  // record to this test's record; the toggle starts it without a command line.
  fs::path Install(const fs::path& relative, const std::vector<std::wstring>& options = {}) {
    return Installed.emplace_back(Folder / relative, options, RecordFile).Exe();
  }

  // Starts the stand-in with options on its command line and waits until its windows exist.
  StandIn Start(const std::vector<std::wstring>& options) {
    std::wstring arguments;
    for (const std::wstring& option : options) arguments += L" \"" + option + L"\"";
    const support::Process& started = Started.emplace_back(Exe, CurrentDirectory(), arguments);
    if (!started.Started()) {
      ADD_FAILURE() << "the stand-in did not start, error " << GetLastError();
      return {};
    }
    std::optional<StandIn> ready;
    WaitFor([&] { return (ready = ReadyOf(Events(), started.Id())).has_value(); });
    EXPECT_TRUE(ready) << "the stand-in " << started.Id() << " never reported its windows";
    return ready.value_or(StandIn{});
  }

  // The processes of the stand-in's copies in the test folder, whoever started them.
  std::set<DWORD> Running() const {
    const std::vector<DWORD> running = support::ProcessesBelow(Folder);
    return {running.begin(), running.end()};
  }

  std::vector<Event> Events() const { return ReadRecord(RecordFile); }

  // The steps one process saw since `mark`, once at least `count` of them are there.
  std::vector<std::string> StepsSince(DWORD pid, std::size_t mark, std::size_t count) const {
    std::vector<std::string> steps;
    WaitFor([&] { return (steps = Steps(Events(), pid, mark)).size() >= count; });
    return steps;
  }

  void WaitForStarts(std::size_t count) const {
    EXPECT_TRUE(WaitFor([&] { return Starts(Events()).size() >= count; }))
        << "expected " << count << " starts in the record, saw " << Starts(Events()).size();
  }

  // Windows of class "TMorvaleForm" left by an earlier run would be found instead of this test's.
  static void StopStrayCompanions() {
    for (int attempt = 0; attempt < 20; ++attempt) {
      HWND stray = FindWindowA("TMorvaleForm", nullptr);
      if (!stray) return;
      DWORD pid = 0;
      GetWindowThreadProcessId(stray, &pid);
      support::KillProcess(pid);
    }
    ADD_FAILURE() << "windows of class TMorvaleForm keep turning up";
  }

  fs::path Folder;
  fs::path RecordFile;
  fs::path Exe;
  std::list<support::Companion> Installed;
  std::list<support::Process> Started;
};

// Names each case of a table, and prints its row, by the row's name.
template <typename Row>
requires requires(const Row& row) { row.Name; }
void PrintTo(const Row& row, std::ostream* out) { *out << row.Name; }

struct CaseName {
  template <typename Info>
  std::string operator()(const Info& row) const {
    return row.param.Name;
  }
};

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
  const StandIn standIn = row.Running ? Start({row.Owner}) : StandIn{};
  const CompanionWindows found = FindCompanion();
  EXPECT_EQ(found.Found, row.Found);
  EXPECT_EQ(found.Main, standIn.Main);
  EXPECT_EQ(found.Owner, standIn.Owner);
}

INSTANTIATE_TEST_SUITE_P(Cases, FindsCompanion, testing::ValuesIn(FindCases), CaseName{});

// ---------------------------------------------------------------- hiding and showing

TEST_F(CompanionToggle, HidesMainBeforeOwnerThenShowsOwnerBeforeMain) {
  const StandIn standIn = Start({L"start=normal"});
  ASSERT_TRUE(IsWindowVisible(standIn.Main) && IsWindowVisible(standIn.Owner));
  const std::set<DWORD> children = Running();

  std::size_t mark = Events().size();
  ToggleCompanion(Ansi(Exe), true);
  std::vector<std::string> steps = StepsSince(standIn.Pid, mark, 2);
  EXPECT_EQ(steps, (std::vector<std::string>{"main hidden", "owner hidden"})) << Joined(steps);
  EXPECT_FALSE(IsWindowVisible(standIn.Main));
  EXPECT_FALSE(IsWindowVisible(standIn.Owner));

  mark = Events().size();
  ToggleCompanion(Ansi(Exe), true);
  steps = StepsSince(standIn.Pid, mark, 2);
  EXPECT_EQ(steps, (std::vector<std::string>{"owner shown", "main shown"})) << Joined(steps);
  EXPECT_TRUE(IsWindowVisible(standIn.Main));
  EXPECT_TRUE(IsWindowVisible(standIn.Owner));
  EXPECT_EQ(InputOf(standIn).hwndFocus, standIn.Pane);
  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == standIn.Main; }));

  EXPECT_EQ(Running(), children) << "a running companion was started again";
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
  const StandIn standIn = Start({L"start=normal"});
  ASSERT_TRUE(IsWindowVisible(standIn.Main) && IsWindowVisible(standIn.Owner));

  const std::size_t mark = Events().size();
  for (int press = 0; press < row.Presses; ++press) ToggleCompanion(Ansi(Exe), true);
  const std::vector<std::string> steps = StepsSince(standIn.Pid, mark, row.Steps.size());
  EXPECT_EQ(steps, row.Steps) << Joined(steps);
  EXPECT_EQ(IsWindowVisible(standIn.Main) != FALSE, row.VisibleAfter);
  EXPECT_EQ(IsWindowVisible(standIn.Owner) != FALSE, row.VisibleAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuickPresses, testing::ValuesIn(QuickPressCases), CaseName{});

TEST_F(CompanionToggle, RestoresMinimisedOwnerBeforeShowingMain) {
  const StandIn standIn = Start({L"start=minimised"});
  ASSERT_TRUE(IsIconic(standIn.Owner));
  ASSERT_FALSE(IsWindowVisible(standIn.Main));

  const std::size_t mark = Events().size();
  ToggleCompanion(Ansi(Exe), false);
  const std::vector<std::string> steps = StepsSince(standIn.Pid, mark, 2);
  EXPECT_EQ(steps, (std::vector<std::string>{"owner restore -1", "main shown"})) << Joined(steps);
  EXPECT_FALSE(IsIconic(standIn.Owner));
  EXPECT_TRUE(IsWindowVisible(standIn.Owner));
  EXPECT_TRUE(IsWindowVisible(standIn.Main));
  EXPECT_EQ(InputOf(standIn).hwndFocus, standIn.Pane);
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
  const StandIn standIn = Start({L"start=hidden", row.Chain});
  ASSERT_EQ(standIn.Pane != nullptr, row.WebView);
  EXPECT_EQ(FindBrowserPane(standIn.Main), standIn.Pane);

  ToggleCompanion(Ansi(Exe), false);
  const GUITHREADINFO input = InputOf(standIn);
  EXPECT_EQ(input.hwndActive, standIn.Main);
  EXPECT_EQ(input.hwndFocus, row.WebView ? standIn.Pane : standIn.Main);
}

INSTANTIATE_TEST_SUITE_P(Cases, FocusAfterShow, testing::ValuesIn(ChainCases), CaseName{});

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
      path = Ansi(Exe);
      break;
    case PathKind::Relative:
      Install(L"Mvl.exe");
      directory.emplace(Folder);
      path = "Mvl.exe";
      break;
    case PathKind::Japanese: {
      // Hangul is beyond the system code page 932.
      path = Ansi(Install(L"テモの手\\한글\\モルヴェール.exe"));
      break;
    }
    case PathKind::Environment: {
      const fs::path bare = Folder / "bare" / "Bare.exe";
      fs::create_directories(bare.parent_path());
      fs::copy_file(support::CompanionExe(), bare);
      environment.emplace(L"STAND_IN_COMPANION_OPTIONS", L"start=hidden|record=" + RecordFile.wstring());
      path = Ansi(bare);
      break;
    }
    case PathKind::Empty:
      break;
    case PathKind::Missing:
      path = Ansi(Folder / "Missing.exe");
      break;
    case PathKind::NotAProgram:
      std::ofstream(Folder / "Notes.exe") << "not a program\n";
      path = Ansi(Folder / "Notes.exe");
      break;
  }
  const std::wstring directoryAtPress = CurrentDirectory();

  const std::set<DWORD> before = Running();
  ToggleCompanion(path, row.AutoLaunch);
  EXPECT_EQ(Without(Running(), before).size(), row.Starts);

  if (row.Starts == 0) return;
  WaitForStarts(row.Starts);
  const std::vector<Event> events = Events();
  for (const Event* start : Starts(events)) {
    // The directory is the rest of the line: it may hold blanks.
    EXPECT_EQ(support::Widen(std::string_view(start->What).substr(std::string_view("start dir=").size())),
              directoryAtPress)
        << "started in another directory";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LaunchWhenNotRunning, testing::ValuesIn(LaunchCases), CaseName{});

TEST_F(CompanionToggle, SecondPressBeforeWindowExistsStartsAnother) {
  Install(L"StandInCompanion.exe", {L"create-delay=60000"});
  const std::set<DWORD> before = Running();
  ToggleCompanion(Ansi(Exe), true);
  ToggleCompanion(Ansi(Exe), true);
  EXPECT_EQ(Without(Running(), before).size(), 2u);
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
  const StandIn standIn = Start({L"owner=no"});
  ASSERT_TRUE(IsWindowVisible(standIn.Main));
  const std::set<DWORD> before = Running();
  const std::size_t mark = Events().size();

  ToggleCompanion(Ansi(Exe), row.AutoLaunch);
  EXPECT_EQ(Without(Running(), before).size(), row.Starts);
  EXPECT_TRUE(IsWindowVisible(standIn.Main)) << "the ownerless main window was hidden";
  EXPECT_TRUE(Steps(Events(), standIn.Pid, mark).empty());
  WaitForStarts(1 + row.Starts);
}

INSTANTIATE_TEST_SUITE_P(Cases, MainWithoutOwner, testing::ValuesIn(OwnerlessCases), CaseName{});

// ---------------------------------------------------------------- a companion that stopped answering

struct HangCase {
  const char* Name;
  const wchar_t* Start;
  std::vector<std::string> Deferred;  // what the stand-in carries out once it answers again
  bool VisibleAfter;                  // both windows, once it has
};

const HangCase HangCases[] = {
    {"WhileVisible", L"start=normal", {"main hidden", "owner hidden"}, false},
    {"WhileHidden", L"start=hidden", {"owner shown", "main shown"}, true},
    {"WhileMinimised", L"start=minimised", {"owner restore -1", "main shown"}, true},
};

class StoppedAnswering : public CompanionToggle, public testing::WithParamInterface<HangCase> {};

TEST_P(StoppedAnswering, PressReturnsAndStepsFollowInOrderOnceItAnswers) {
  const HangCase& row = GetParam();
  const StandIn standIn = Start({row.Start, L"hang-after=0", L"hang-for=20000"});
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<Event> events = Events();
    return std::ranges::any_of(events, [&](const Event& e) { return e.Pid == standIn.Pid && e.What == "hang"; });
  }));
  const std::size_t mark = Events().size();

  const auto pressed = Clock::now();
  ToggleCompanion(Ansi(Exe), false);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pressed);
  // A press that waited for the stand-in would last until its hang ends, 20 s later.
  EXPECT_LT(took, 5s) << "the press took " << took.count() << " ms";

  const THandle wake(
      OpenEventW(EVENT_MODIFY_STATE, FALSE, (L"StandInCompanion.Wake." + std::to_wstring(standIn.Pid)).c_str()));
  ASSERT_TRUE(wake.Valid());
  SetEvent(wake.Get());
  const std::vector<std::string> steps = StepsSince(standIn.Pid, mark, row.Deferred.size());
  EXPECT_EQ(steps, row.Deferred) << Joined(steps);
  EXPECT_EQ(IsWindowVisible(standIn.Main) != FALSE, row.VisibleAfter);
  EXPECT_EQ(IsWindowVisible(standIn.Owner) != FALSE, row.VisibleAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoppedAnswering, testing::ValuesIn(HangCases), CaseName{});

}  // namespace
