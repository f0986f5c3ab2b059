// Endurance: one TemoHand.exe driven through a long run of hotkey presses and setup windows. The
// agent stays resident all day, so whatever one round leaves behind adds up: after the run it must
// hold no more than it held after warming up, and still answer both hotkeys.
#include <gtest/gtest.h>

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/Agent.h"
#include "support/StandIn.h"
#include "base/Owners.h"

namespace e2e {

using namespace support;
namespace {

constexpr int Cycles = 100;          // each: TogglesPerCycle presses of the hide hotkey, one setup round
constexpr int TogglesPerCycle = 10;  // 1,000 toggles in all
constexpr int WarmUpCycles = 2;
constexpr int WarmUpToggles = 4;  // even, so that the companion ends the warm-up shown, as it started
constexpr int SampleEvery = 10;   // cycles between two looks at what the agent holds

// Started hidden, and never starting a companion of its own.
std::string SettingsLayout() { return SettingsText({.AutoLaunch = false, .StartHidden = true}); }

// ------------------------------------------------------------------ what the agent holds

struct Holdings {
  DWORD Handles = 0;
  DWORD Windows = 0;                 // its windows, child windows included
  std::optional<DWORD> UserObjects;  // none where the system cannot count them
  std::optional<DWORD> GdiObjects;   // the same
};

std::string Describe(const Holdings& h) {
  return "handles " + std::to_string(h.Handles) + ", windows " + std::to_string(h.Windows) + ", USER objects " +
         (h.UserObjects ? std::to_string(*h.UserObjects) : std::string("-")) + ", GDI objects " +
         (h.GdiObjects ? std::to_string(*h.GdiObjects) : std::string("-"));
}

// Counts what another process holds. The system's own counters are used where they answer. Wine 8
// implements neither GetGuiResources (it returns 0 with ERROR_CALL_NOT_IMPLEMENTED) nor the count
// behind GetProcessHandleCount (TRUE with 0, for every process). There the handles are counted in
// the system's handle table, and the GDI objects in the process's own GDI handle table, which Wine
// keeps where Windows keeps its: PEB.GdiSharedHandleTable, except in a 32-bit process, where Wine 8
// leaves that field empty (measured), so that there the GDI objects cannot be counted at all. Wine
// offers no way to count another process's USER objects; its windows, counted on either system,
// stand in for them.
class Footprint {
public:
  explicit Footprint(DWORD pid)
      : pid_(pid), process_(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid)) {
    DWORD own = 0;
    handleCount_ = GetProcessHandleCount(GetCurrentProcess(), &own) && own > 0;
    guiResources_ = GetGuiResources(process_.Get(), GR_USEROBJECTS) > 0;
  }

  bool Opened() const { return process_.Valid(); }

  std::string Sources() const {
    return std::string("handles from ") + (handleCount_ ? "GetProcessHandleCount" : "the system's handle table") +
           "; USER objects " + (guiResources_ ? "from GetGuiResources" : "not countable (GetGuiResources absent)") +
           "; GDI objects from " + (guiResources_ ? "GetGuiResources" : "the process's GDI handle table");
  }

  std::optional<Holdings> Take() const {
    const auto handles = handleCount_ ? HandlesByCount() : HandlesInSystemTable();
    const auto gdi =
        guiResources_ ? std::optional<DWORD>(GetGuiResources(process_.Get(), GR_GDIOBJECTS)) : GdiTableEntries();
    if (!handles) {
      return std::nullopt;
    }
    Holdings h;
    h.Handles = *handles;
    h.GdiObjects = gdi;
    if (guiResources_) {
      h.UserObjects = GetGuiResources(process_.Get(), GR_USEROBJECTS);
    }
    h.Windows = Windows();
    return h;
  }

private:
  std::optional<DWORD> HandlesByCount() const {
    DWORD count = 0;
    return GetProcessHandleCount(process_.Get(), &count) ? std::optional<DWORD>(count) : std::nullopt;
  }

  std::optional<DWORD> HandlesInSystemTable() const {
    // SystemExtendedHandleInformation: a count, then one entry per open handle in the system.
    constexpr ULONG extendedHandleInformation = 64;
    constexpr NTSTATUS lengthMismatch = static_cast<NTSTATUS>(0xC0000004L);
    struct Entry {
      PVOID Object;
      ULONG_PTR Pid;
      ULONG_PTR Value;
      ULONG Access;
      USHORT CreatorBackTrace;
      USHORT Type;
      ULONG Attributes;
      ULONG Reserved;
    };
    struct Table {
      ULONG_PTR Count;
      ULONG_PTR Reserved;
      Entry Entries[1];
    };
    using Query = NTSTATUS(NTAPI*)(ULONG, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) {
      return std::nullopt;
    }
    std::vector<unsigned char> buffer(1 << 16);
    NTSTATUS status = 0;
    ULONG needed = 0;
    while ((status = query(extendedHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed)) ==
           lengthMismatch) {
      buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed));
    }
    if (status != 0) {
      return std::nullopt;
    }
    const auto* table = reinterpret_cast<const Table*>(buffer.data());
    DWORD count = 0;
    for (ULONG_PTR i = 0; i < table->Count; ++i) {
      count += table->Entries[i].Pid == pid_;
    }
    return count;
  }

  std::optional<DWORD> GdiTableEntries() const {
    // Wine's entry: object, owner, unique, type, flags, user pointer; a free entry has type 0.
    struct Entry {
      UINT64 Object;
      ULONG Owner;
      USHORT Unique;
      UCHAR Type;
      UCHAR Flags;
      UINT64 UserPointer;
    };
    static_assert(sizeof(Entry) == 24);
    constexpr std::size_t entries = 0x10000;
    constexpr std::size_t tableInPeb = sizeof(void*) == 8 ? 0xF8 : 0x94;

    PROCESS_BASIC_INFORMATION basic{};
    ULONG length = 0;
    if (NtQueryInformationProcess(process_.Get(), ProcessBasicInformation, &basic, sizeof basic, &length) != 0) {
      return std::nullopt;
    }
    void* table = nullptr;
    if (!ReadProcessMemory(process_.Get(), reinterpret_cast<const char*>(basic.PebBaseAddress) + tableInPeb, &table,
                           sizeof table, nullptr) ||
        !table) {
      return std::nullopt;
    }
    std::vector<Entry> copy(entries);
    if (!ReadProcessMemory(process_.Get(), table, copy.data(), copy.size() * sizeof(Entry), nullptr)) {
      return std::nullopt;
    }
    return static_cast<DWORD>(std::count_if(copy.begin(), copy.end(), [](const Entry& e) { return e.Type != 0; }));
  }

  DWORD Windows() const {
    std::size_t count = 0;
    for (HWND window : TopLevelWindowsOf(pid_)) {
      count += 1 + Children(window).size();
    }
    for (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); window;
         window = FindWindowExW(HWND_MESSAGE, window, nullptr, nullptr)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(window, &owner);
      count += owner == pid_;
    }
    return static_cast<DWORD>(count);
  }

  DWORD pid_;
  THandle process_;
  bool handleCount_ = false;
  bool guiResources_ = false;
};

// ------------------------------------------------------------------ the run

class Soak : public testing::Test {
protected:
  void SetUp() override {
    if (const std::string why = WhyNoKeyboard(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(HotkeyFree(CtrlShiftG) && HotkeyFree(CtrlShiftS))
        << "another program holds Ctrl+Shift+G or Ctrl+Shift+S";
    WriteBytes(folder_ / L"TemoHand.ini", SettingsLayout());
    companion_.emplace(folder_ / L"companion\\Mvl.exe");
    ASSERT_TRUE(companion_->Start()) << "the stand-in companion did not get ready";
    companionWindows_ = companion_->Windows();
    ASSERT_TRUE(Visible(companionWindows_.Main) && companionWindows_.Pane);
    turnsAtStart_ = MainWindowTurns();
    agent_.emplace(folder_);
    agent_->Start();
    window_ = agent_->Window();
    ASSERT_TRUE(window_) << "no setup window";
    ASSERT_FALSE(Visible(window_)) << "started shown although ShowStart=1";
  }

  void TearDown() override {
    agent_.reset();
    companion_.reset();
    KillProcessesBelow(folder_.Path());
  }

  bool CompanionShown() const { return Visible(companionWindows_.Main); }

  // How often the companion's main window was shown or hidden, as it recorded.
  int MainWindowTurns() const {
    const auto lines = companion_->Record();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const RecordLine& line) {
      return line.Who == "main" && line.What.starts_with("show-window ");
    }));
  }

  // The last toggle has taken its last step (the owner hidden, or the focus put into the page)
  // and the agent waits for messages again.
  void Settled() {
    const StandInWindows& c = companionWindows_;
    ASSERT_TRUE(WaitFor([&] {
      if (!Visible(c.Main)) {
        return !Visible(c.Owner);
      }
      return Visible(c.Owner) && (!brought_ || FocusOfThread(ThreadOf(c.Main)) == c.Pane);
    })) << "the companion was left half shown or half hidden";
    ASSERT_TRUE(agent_->Settle()) << "the agent does not answer";
  }

  // Presses the combination until a press is a hotkey (Wine loses one now and then), and waits
  // for what that does.
  void PressUntil(Combination combination, const std::function<bool()>& done, const std::string& what) {
    ASSERT_NO_FATAL_FAILURE(Settled());
    brought_ = false;  // the test's window takes the focus for the press
    const HotkeyPress press = PressHotkey(combination);
    lost_ += press.Lost;
    ASSERT_TRUE(press.Outcome == HotkeyPress::Result::Hotkey) << what << ": " << Describe(press);
    ASSERT_TRUE(WaitFor(done)) << what << ": the press was a hotkey but took no effect";
  }

  void Toggle() {
    const bool wasShown = CompanionShown();
    ASSERT_NO_FATAL_FAILURE(PressUntil(
        CtrlShiftG, [&] { return CompanionShown() != wasShown; },
        "toggle " + std::to_string(toggles_ + 1) + (wasShown ? " (hide)" : " (show)")));
    ++toggles_;
    brought_ = !wasShown;
  }

  // The setup hotkey shows the window; OK hides it.
  void SetupRound() {
    const std::string what = "setup round " + std::to_string(rounds_ + 1);
    ASSERT_NO_FATAL_FAILURE(PressUntil(
        CtrlShiftS, [&] { return Visible(window_); }, what));
    // Painted in full before OK, as a user sees it (the agent's thread paints; this waits). Wine
    // makes a few bitmaps and a brush the first time it draws some parts of the controls and
    // keeps them; a window hidden before its first paint left that to a later round, and the
    // GDI count rose by 5 at a random point of the run, once.
    RedrawWindow(window_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    agent_->ClickOK();
    ASSERT_TRUE(WaitFor([&] { return !Visible(window_); })) << what << ": OK left the window shown";
    ++rounds_;
    brought_ = false;  // the setup window took the focus from the companion
  }

  void Cycle(int toggles) {
    for (int i = 0; i < toggles; ++i) {
      ASSERT_NO_FATAL_FAILURE(Toggle());
    }
    ASSERT_NO_FATAL_FAILURE(SetupRound());
  }

  // What the agent holds with nothing left to do: companion shown, setup window hidden.
  Holdings Sample(const Footprint& footprint) {
    EXPECT_TRUE(CompanionShown());
    EXPECT_FALSE(Visible(window_));
    EXPECT_NO_FATAL_FAILURE(Settled());
    const auto taken = footprint.Take();
    EXPECT_TRUE(taken) << "could not count what the agent holds";
    return taken.value_or(Holdings{});
  }

  TempFolder folder_;
  std::optional<Companion> companion_;
  std::optional<Agent> agent_;
  StandInWindows companionWindows_;
  HWND window_ = nullptr;
  int turnsAtStart_ = 0;
  int toggles_ = 0;
  int rounds_ = 0;
  int lost_ = 0;
  bool brought_ = false;  // the companion was shown since the test's window last took the focus
};

TEST_F(Soak, ThousandTogglesAndHundredSetupRoundsLeaveNothingBehind) {
  const auto started = Clock::now();
  for (int i = 0; i < WarmUpCycles; ++i) {
    ASSERT_NO_FATAL_FAILURE(Cycle(WarmUpToggles)) << "warming up";
  }
  const Footprint footprint(agent_->Proc().Id());
  ASSERT_TRUE(footprint.Opened());
  const Holdings baseline = Sample(footprint);
  ASSERT_GT(baseline.Handles, 0u);
  ASSERT_GT(baseline.Windows, 0u);
  if (baseline.GdiObjects) {
    ASSERT_GT(*baseline.GdiObjects, 0u);
  }
  std::printf("%s\nbaseline: %s\n", footprint.Sources().c_str(), Describe(baseline).c_str());

  std::string series;
  const int togglesBefore = toggles_;
  const int roundsBefore = rounds_;
  for (int cycle = 1; cycle <= Cycles; ++cycle) {
    ASSERT_NO_FATAL_FAILURE(Cycle(TogglesPerCycle)) << "in cycle " << cycle;
    if (cycle % SampleEvery == 0) {
      series += "\n  after " + std::to_string(toggles_ - togglesBefore) + " toggles and " +
                std::to_string(rounds_ - roundsBefore) + " setup rounds: " + Describe(Sample(footprint));
    }
  }
  ASSERT_EQ(toggles_ - togglesBefore, Cycles * TogglesPerCycle);
  ASSERT_EQ(rounds_ - roundsBefore, Cycles);
  const Holdings end = Sample(footprint);
  std::printf("%s\nend: %s\npresses lost by Wine and pressed again: %d\n", series.c_str(), Describe(end).c_str(),
              lost_);

  // Under Wine 8 every count came back to its baseline exactly, run after run: no slack.
  EXPECT_LE(end.Handles, baseline.Handles) << series;
  EXPECT_LE(end.Windows, baseline.Windows) << series;
  EXPECT_LE(end.UserObjects.value_or(0), baseline.UserObjects.value_or(0)) << series;
  if (baseline.GdiObjects) {
    EXPECT_LE(end.GdiObjects.value_or(~DWORD{0}), *baseline.GdiObjects) << series;
  } else {
    std::printf("GDI objects not compared: a 32-bit process under Wine cannot have them counted\n");
  }

  // Wine loses a few presses per run (0 to 8 of about 1,110 measured); many more would mean that
  // the hotkeys were at times not registered.
  EXPECT_LE(lost_, (toggles_ + rounds_) / 20);
  // Each press that was a hotkey turned the companion's main window exactly once.
  EXPECT_EQ(MainWindowTurns() - turnsAtStart_, toggles_);
  // A hundred OKs later the settings file is still what it was.
  EXPECT_EQ(ReadBytes(agent_->SettingsFile()), SettingsLayout());

  // Both hotkeys still answer.
  ASSERT_NO_FATAL_FAILURE(Toggle());
  EXPECT_FALSE(CompanionShown());
  ASSERT_NO_FATAL_FAILURE(PressUntil(
      CtrlShiftS, [&] { return Visible(window_); }, "the last setup press"));

  agent_->CloseWith(WM_CLOSE, 0);
  EXPECT_TRUE(agent_->Proc().WaitForExit()) << "the agent did not end when closed";
  EXPECT_EQ(agent_->Proc().ExitCode(), 0u);
  EXPECT_TRUE(HotkeyFree(CtrlShiftG) && HotkeyFree(CtrlShiftS)) << "hotkeys left registered";
  std::printf(
      "soak took %lld ms\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count()));
}

}  // namespace
}  // namespace e2e
