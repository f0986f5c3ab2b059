// Measures one run of a resident hotkey program beside the stand-in companion, for the footprint
// comparison of scripts/footprint.sh:
//
//   footprint_probe.exe --out FILE --program EXE --hotkeys CODE[,CODE...]
//                       --companion EXE [--companion-arg ARG]... [--starts N] [--presses N]
//                       [--idle-seconds N] [--settle-ms N] [--linux-ticks-per-second N]
//                       [--setup-window CLASS]
//
// CODE is a packed key code (key in the low word, modifier set in the high word; 393287 is
// Ctrl+Shift+G); the first one is the hide hotkey that gets pressed. The companion is started
// first; then the program, from its own folder, N times (default 5), closed between starts; the
// last start stays for the presses (default 20) and the idle span (default 30 s). With a setup
// window class, the second hotkey is then pressed once to open that window for the first time.
// Results go to FILE as "name=value" lines, a name repeated for each sample:
//   exe_bytes          size of the program's file
//   poll_us            one test registration and its release, averaged
//   startup_us         from CreateProcess until every listed hotkey is held by someone else
//   startup_cpu_ticks  kernel plus user time the program used by then, in clock ticks (see
//                      CpuMeter); unlike startup_us hardly affected by the machine's load
//   working_set_bytes, private_bytes   after the last start and a settle (default 500 ms)
//   hide_us            from sending the hide hotkey until the companion's main window is invisible
//   tick_100ns         the length of one clock tick
//   active_cpu_ticks   kernel plus user time of the last start, up to the end of the presses
//   idle_cpu_ticks     kernel plus user time over the idle span that follows
//   lost_start         once for each start in which a hotkey never became held; such a start is
//                      repeated, as the program most likely lost the race against the probe's
//                      own test registration (see StartUntilHotKeysHeld)
//   first_show_us      with --setup-window: from sending the second hotkey until the program's
//                      window of that class is visible with all its lists filled
//   private_after_show_bytes   the private memory once that window was shown
//   idle_seconds, status
// Exit status: 0 measured, 2 bad arguments, 3 a hotkey never became held in five starts in a
// row (the program does not register it), 4 any other failure. The probe closes what it
// started in every case.
#include "support/StandIn.h"
#include "support/Support.h"

#include <windows.h>

#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr DWORD WindowDeadlineMs = 20000;
constexpr DWORD HotKeyDeadlineMs = 15000;
constexpr DWORD HotKeyPollPauseMs = 2;
// A program registers its hotkeys before it first waits for input; this much later they count as lost.
constexpr DWORD IdleGraceMs = 3000;
constexpr int MaxLostStarts = 5;
constexpr DWORD PressDeadlineMs = 5000;
constexpr DWORD CloseDeadlineMs = 5000;
// Lets the agent finish the rest of a press (foreground, focus) before the next one.
constexpr DWORD PressGapMs = 100;

struct Failure : std::runtime_error {
  int Status;
  Failure(int status, const std::string& what) : std::runtime_error(what), Status(status) {}
};

using HotKey = support::Combination;

struct Options {
  std::wstring Out;
  std::wstring Program;
  std::wstring Companion;
  std::vector<std::wstring> CompanionArgs;
  std::vector<HotKey> HotKeys;
  int Starts = 5;
  int Presses = 20;
  int IdleSeconds = 30;
  int SettleMs = 500;
  int LinuxTicksPerSecond = 100;
  std::wstring SetupWindow;  // the class of the window the second hotkey opens; none: not pressed
};

std::int64_t Now100ns() {
  static const std::int64_t frequency = [] {
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    return value.QuadPart;
  }();
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  return count.QuadPart / frequency * 10000000 + count.QuadPart % frequency * 10000000 / frequency;
}

std::int64_t MicrosecondsSince(std::int64_t start) { return (Now100ns() - start) / 10; }

// Polls until done() or the deadline; true when done.
template <typename Condition>
bool PollUntil(DWORD deadlineMs, Condition done, DWORD pauseMs = 0) {
  const std::int64_t end = Now100ns() + std::int64_t{deadlineMs} * 10000;
  while (!done()) {
    if (Now100ns() > end) {
      return false;
    }
    if (pauseMs) {
      Sleep(pauseMs);
    } else {
      SwitchToThread();
    }
  }
  return true;
}

int ParseCount(const std::wstring& text, const wchar_t* name) {
  wchar_t* end = nullptr;
  long value = std::wcstol(text.c_str(), &end, 10);
  if (text.empty() || *end || value < 0 || value > 100000) {
    throw Failure(2, "bad value for " + Narrow(name) + ": " + Narrow(text));
  }
  return static_cast<int>(value);
}

std::vector<HotKey> ParseHotKeys(const std::wstring& list) {
  std::vector<HotKey> keys;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t comma = list.find(L',', start);
    std::wstring item = list.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
    wchar_t* end = nullptr;
    unsigned long code = std::wcstoul(item.c_str(), &end, 0);
    const HotKey key = support::CombinationOf(static_cast<std::int32_t>(code));
    if (item.empty() || *end || key.Key == 0 || key.Modifiers > 7) {
      throw Failure(2, "bad key code: " + Narrow(item));
    }
    keys.push_back(key);
    if (comma == std::wstring::npos) {
      break;
    }
    start = comma + 1;
  }
  return keys;
}

Options ParseOptions() {
  int count = 0;
  LPWSTR* raw = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> args(raw + std::min(count, 1), raw + count);
  LocalFree(raw);

  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::wstring& name = args[i];
    if (i + 1 >= args.size()) {
      throw Failure(2, "missing value after " + Narrow(name));
    }
    const std::wstring& value = args[++i];
    if (name == L"--out") {
      options.Out = value;
    } else if (name == L"--program") {
      options.Program = value;
    } else if (name == L"--companion") {
      options.Companion = value;
    } else if (name == L"--companion-arg") {
      options.CompanionArgs.push_back(value);
    } else if (name == L"--hotkeys") {
      options.HotKeys = ParseHotKeys(value);
    } else if (name == L"--starts") {
      options.Starts = std::max(ParseCount(value, L"--starts"), 1);
    } else if (name == L"--presses") {
      options.Presses = ParseCount(value, L"--presses");
    } else if (name == L"--idle-seconds") {
      options.IdleSeconds = ParseCount(value, L"--idle-seconds");
    } else if (name == L"--settle-ms") {
      options.SettleMs = ParseCount(value, L"--settle-ms");
    } else if (name == L"--setup-window") {
      options.SetupWindow = value;
    } else if (name == L"--linux-ticks-per-second") {
      options.LinuxTicksPerSecond = std::max(ParseCount(value, L"--linux-ticks-per-second"), 1);
    } else {
      throw Failure(2, "unknown option " + Narrow(name));
    }
  }
  if (!options.SetupWindow.empty() && options.HotKeys.size() < 2) {
    throw Failure(2, "--setup-window needs a second hotkey, the one that opens it");
  }
  if (options.Out.empty() || options.Program.empty() || options.Companion.empty() || options.HotKeys.empty()) {
    throw Failure(2,
                  "usage: footprint_probe --out FILE --program EXE --hotkeys CODE[,CODE...] "
                  "--companion EXE [--companion-arg ARG]... [--starts N] [--presses N] "
                  "[--idle-seconds N] [--settle-ms N] [--linux-ticks-per-second N] [--setup-window CLASS]");
  }
  return options;
}

// Quoting as CommandLineToArgvW reads it back.
std::wstring Quote(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
    return arg;
  }
  std::wstring quoted = L"\"";
  std::size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    quoted.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    quoted += c;
  }
  quoted.append(slashes * 2, L'\\');
  return quoted + L"\"";
}

struct Child {
  THandle Process;
  THandle Thread;
  DWORD Id = 0;
};

Child Start(const std::wstring& exe, const std::vector<std::wstring>& args) {
  std::wstring commandLine = Quote(exe);
  for (const std::wstring& arg : args) {
    commandLine += L' ' + Quote(arg);
  }
  // The program's own folder as its current directory, as when started from Explorer.
  std::wstring folder = exe.substr(0, exe.find_last_of(L"\\/") + 1);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
    throw Failure(4, "cannot start " + Narrow(exe) + ": error " + std::to_string(GetLastError()));
  }
  return {THandle(info.hProcess), THandle(info.hThread), info.dwProcessId};
}

bool Exited(const Child& process) { return WaitForSingleObject(process.Process.Get(), 0) == WAIT_OBJECT_0; }

// Ends a process by closing its top-level windows, so that it releases what it holds the
// ordinary way (global atoms outlive a killed process); kills it when that does not work.
void Close(const Child& process) {
  if (!process.Process.Get() || Exited(process)) {
    return;
  }
  for (HWND window : support::TopLevelWindowsOf(process.Id)) {
    PostMessageW(window, WM_CLOSE, 0, 0);
  }
  if (WaitForSingleObject(process.Process.Get(), CloseDeadlineMs) != WAIT_OBJECT_0) {
    std::printf("probe: process %lu did not close, killing it\n", process.Id);
    TerminateProcess(process.Process.Get(), 1);
    WaitForSingleObject(process.Process.Get(), CloseDeadlineMs);
  }
}

std::optional<support::StandInWindows> FindCompanion() {
  const support::StandInWindows found = support::FindCompanionWindows();
  if (!found.Owner) {
    return std::nullopt;
  }
  return found;
}

bool BothVisible(const support::StandInWindows& windows) {
  return IsWindowVisible(windows.Main) && IsWindowVisible(windows.Owner);
}

std::string ReadSmallFile(const std::wstring& path) {
  THandle file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  std::string text(4096, '\0');
  DWORD read = 0;
  if (!file || !ReadFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr)) {
    read = 0;
  }
  text.resize(read);
  return text;
}

bool UnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The Linux process that runs a Wine program has the program's Windows path as its first
// argument; the drive Z: shows the Linux root.
DWORD LinuxPid(const std::wstring& exe) {
  WIN32_FIND_DATAW entry{};
  HANDLE search = FindFirstFileW(L"Z:\\proc\\*", &entry);
  if (search == INVALID_HANDLE_VALUE) {
    return 0;
  }
  DWORD found = 0;
  do {
    std::wstring name = entry.cFileName;
    if (name.find_first_not_of(L"0123456789") != std::wstring::npos) {
      continue;
    }
    std::string arguments = ReadSmallFile(L"Z:\\proc\\" + name + L"\\cmdline");
    std::wstring first = Widen(arguments.substr(0, arguments.find('\0')));
    if (CompareStringOrdinal(first.c_str(), -1, exe.c_str(), -1, TRUE) == CSTR_EQUAL) {
      found = static_cast<DWORD>(std::wcstoul(name.c_str(), nullptr, 10));
    }
  } while (!found && FindNextFileW(search, &entry));
  FindClose(search);
  return found;
}

// Kernel plus user time a started program has used, in clock ticks. Wine answers GetProcessTimes
// for another process with figures that are not that process's, so there they come from Linux,
// which counts in ticks of its own clock (USER_HZ); on Windows from GetProcessTimes, whose
// figures grow in steps of the 64 Hz timer.
class CpuMeter {
public:
  CpuMeter(const Child& program, const std::wstring& exe, int linuxTicksPerSecond)
      : program_(program),
        linuxPid_(UnderWine() ? LinuxPid(exe) : 0),
        tick100ns_(linuxPid_ ? 10000000 / linuxTicksPerSecond : WindowsTick100ns) {
    if (UnderWine() && !linuxPid_) {
      throw Failure(4, "cannot find the Linux process of " + Narrow(exe));
    }
  }

  std::int64_t Tick100ns() const { return tick100ns_; }

  std::int64_t Ticks() const {
    if (linuxPid_) {
      std::string stat = ReadSmallFile(L"Z:\\proc\\" + std::to_wstring(linuxPid_) + L"\\stat");
      std::size_t nameEnd = stat.rfind(')');
      unsigned long long user = 0;
      unsigned long long kernel = 0;
      // After the name: state, ppid, pgrp, session, tty, tpgid, flags, four fault counts,
      // then user and kernel time.
      if (nameEnd == std::string::npos ||
          std::sscanf(stat.c_str() + nameEnd + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user,
                      &kernel) != 2) {
        throw Failure(4, "cannot read the program's CPU time from Linux");
      }
      return static_cast<std::int64_t>(user + kernel);
    }
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(program_.Process.Get(), &created, &exited, &kernel, &user)) {
      throw Failure(4, "GetProcessTimes failed: error " + std::to_string(GetLastError()));
    }
    return (FileTime100ns(kernel) + FileTime100ns(user)) / tick100ns_;
  }

private:
  static constexpr std::int64_t WindowsTick100ns = 156250;

  static std::int64_t FileTime100ns(const FILETIME& time) {
    return static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
  }

  const Child& program_;
  DWORD linuxPid_;
  std::int64_t tick100ns_;
};

class Report {
public:
  explicit Report(const std::wstring& path) : file_(_wfopen(path.c_str(), L"w")) {
    if (!file_) {
      throw Failure(4, "cannot write " + Narrow(path));
    }
  }
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;
  ~Report() { std::fclose(file_); }

  void Add(const char* name, std::int64_t value) {
    std::fprintf(file_, "%s=%lld\n", name, static_cast<long long>(value));
    std::fflush(file_);
    std::printf("probe: %s=%lld\n", name, static_cast<long long>(value));
  }

private:
  std::FILE* file_;
};

// Someone else holds the combination when the probe cannot register it itself.
bool HeldElsewhere(const HotKey& key) { return !support::HotkeyFree(key); }

bool NoneHeld(const std::vector<HotKey>& keys) { return std::none_of(keys.begin(), keys.end(), HeldElsewhere); }

// Starts the program; microseconds from CreateProcess until it holds every hotkey.
std::int64_t StartUntilHotKeysHeld(const Options& options, Child& program) {
  // A test registration that overlaps the program's own makes the program's fail, for good;
  // the pause between polls keeps that chance small (a few percent on a loaded machine). Such
  // a start is told apart by the program waiting for input a while without holding every
  // hotkey, and fails with status 3.
  std::vector<bool> held(options.HotKeys.size());
  std::int64_t idleSince = 0;
  bool gaveUp = false;
  auto settled = [&] {
    for (std::size_t i = 0; i < held.size(); ++i) {
      held[i] = held[i] || HeldElsewhere(options.HotKeys[i]);
    }
    if (std::all_of(held.begin(), held.end(), [](bool b) { return b; }) || Exited(program)) {
      return true;
    }
    if (!idleSince && WaitForInputIdle(program.Process.Get(), 0) == 0) {
      idleSince = Now100ns();
    }
    gaveUp = idleSince && Now100ns() - idleSince > std::int64_t{IdleGraceMs} * 10000;
    return gaveUp;
  };
  std::int64_t start = Now100ns();
  program = Start(options.Program, {});
  bool done = PollUntil(HotKeyDeadlineMs, settled, HotKeyPollPauseMs);
  std::int64_t startup = MicrosecondsSince(start);
  if (Exited(program)) {
    throw Failure(4, "the program ended by itself");
  }
  if (!done || gaveUp) {
    std::string which;
    for (std::size_t i = 0; i < held.size(); ++i) {
      which += " " +
               std::to_string(PackKeyCode(static_cast<int>(options.HotKeys[i].Key),
                                          static_cast<int>(options.HotKeys[i].Modifiers))) +
               (held[i] ? "=held" : "=free");
    }
    throw Failure(3, "a hotkey never became held within " + std::to_string(startup / 1000) + " ms (" +
                         (idleSince ? "the program waits for input;" : "the program never waited for input;") + which +
                         ")");
  }
  return startup;
}

// What Windows counts as the process's private commit (PagefileUsage, the same as PrivateUsage);
// under Wine, which leaves PrivateUsage at zero for other processes, its anonymous resident
// memory plus swap.
std::int64_t PrivateBytes(const Child& program) {
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof memory;
  if (!GetProcessMemoryInfo(program.Process.Get(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                            sizeof memory)) {
    throw Failure(4, "GetProcessMemoryInfo failed: error " + std::to_string(GetLastError()));
  }
  return static_cast<std::int64_t>(memory.PagefileUsage);
}

// The program's window of that class, shown, with every list it holds filled (a list asked
// from another process answers once the window's thread does).
bool ShownAndFilled(const Child& program, const std::wstring& windowClass) {
  for (HWND window : support::TopLevelWindowsOf(program.Id)) {
    if (support::ClassOf(window) != windowClass || !IsWindowVisible(window)) continue;
    const std::vector<HWND> lists = support::Children(window, L"ComboBox");
    if (lists.empty()) return false;
    for (HWND list : lists) {
      DWORD_PTR count = 0;
      if (!SendMessageTimeoutW(list, CB_GETCOUNT, 0, 0, SMTO_BLOCK, 1000, &count) || count == 0 ||
          count == static_cast<DWORD_PTR>(CB_ERR))
        return false;
    }
    return true;
  }
  return false;
}

void Measure(const Options& options, Report& report, Child& companion, Child& program) {
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  if (!GetFileAttributesExW(options.Program.c_str(), GetFileExInfoStandard, &attributes)) {
    throw Failure(4, "cannot read " + Narrow(options.Program));
  }
  report.Add("exe_bytes", (std::int64_t{attributes.nFileSizeHigh} << 32) | attributes.nFileSizeLow);

  if (FindCompanion()) {
    throw Failure(4, "a companion window is already there: a run left something behind");
  }
  for (const HotKey& key : options.HotKeys) {
    if (HeldElsewhere(key)) {
      throw Failure(4, "a hotkey is taken before the program starts: a run left something behind");
    }
  }

  companion = Start(options.Companion, options.CompanionArgs);
  std::optional<support::StandInWindows> windows;
  if (!PollUntil(
          WindowDeadlineMs, [&] { return (windows = FindCompanion()) && BothVisible(*windows); }, 10)) {
    throw Failure(4, "the companion's windows did not appear");
  }
  // The companion's first painting and the desktop's reaction to it would fall into the start-up.
  WaitForInputIdle(companion.Process.Get(), WindowDeadlineMs);
  Sleep(static_cast<DWORD>(options.SettleMs));

  std::int64_t pollStart = Now100ns();
  constexpr int pollSamples = 100;
  for (int i = 0; i < pollSamples; ++i) {
    HeldElsewhere(options.HotKeys.front());
  }
  report.Add("poll_us", MicrosecondsSince(pollStart) / pollSamples);

  // Start-up varies most from run to run, so it is sampled more than once; the last start
  // stays for the other figures. A start whose hotkey was lost to the probe is started again.
  for (int i = 0, lost = 0; i < options.Starts;) {
    if (program.Process.Get()) {
      Close(program);
      if (!PollUntil(
              WindowDeadlineMs, [&] { return NoneHeld(options.HotKeys); }, 10)) {
        throw Failure(4, "the hotkeys stayed taken after the program ended");
      }
      Sleep(static_cast<DWORD>(options.SettleMs));
    }
    try {
      report.Add("startup_us", StartUntilHotKeysHeld(options, program));
      report.Add("startup_cpu_ticks", CpuMeter(program, options.Program, options.LinuxTicksPerSecond).Ticks());
      ++i;
      lost = 0;
    } catch (const Failure& failure) {
      if (failure.Status != 3 || ++lost == MaxLostStarts) {
        throw;
      }
      std::printf("probe: %s; starting again\n", failure.what());
      report.Add("lost_start", 1);
    }
  }

  Sleep(static_cast<DWORD>(options.SettleMs));
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof memory;
  if (!GetProcessMemoryInfo(program.Process.Get(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                            sizeof memory)) {
    throw Failure(4, "GetProcessMemoryInfo failed: error " + std::to_string(GetLastError()));
  }
  report.Add("working_set_bytes", static_cast<std::int64_t>(memory.WorkingSetSize));
  report.Add("private_bytes", PrivateBytes(program));

  const HotKey& hide = options.HotKeys.front();
  for (int i = 0; i < options.Presses; ++i) {
    std::int64_t pressed = Now100ns();
    support::Press(hide);
    if (!PollUntil(PressDeadlineMs, [&] { return !IsWindowVisible(windows->Main); })) {
      throw Failure(4, "the companion was not hidden by press " + std::to_string(i + 1));
    }
    report.Add("hide_us", MicrosecondsSince(pressed));
    Sleep(PressGapMs);
    support::Press(hide);
    if (!PollUntil(
            PressDeadlineMs, [&] { return BothVisible(*windows); }, 1)) {
      throw Failure(4, "the companion was not shown again after press " + std::to_string(i + 1));
    }
    Sleep(PressGapMs);
  }

  // What start-up and the presses used shows that the counter moves at all.
  CpuMeter cpu(program, options.Program, options.LinuxTicksPerSecond);
  std::int64_t active = cpu.Ticks();
  report.Add("tick_100ns", cpu.Tick100ns());
  report.Add("active_cpu_ticks", active);
  Sleep(static_cast<DWORD>(options.IdleSeconds) * 1000);
  report.Add("idle_cpu_ticks", cpu.Ticks() - active);
  report.Add("idle_seconds", options.IdleSeconds);

  // Last, so that the figures above are those of a program that never showed its window.
  if (!options.SetupWindow.empty()) {
    const std::int64_t pressed = Now100ns();
    support::Press(options.HotKeys[1]);
    if (!PollUntil(
            WindowDeadlineMs, [&] { return ShownAndFilled(program, options.SetupWindow); }, 1)) {
      throw Failure(4, "the setup window did not show filled");
    }
    report.Add("first_show_us", MicrosecondsSince(pressed));
    Sleep(static_cast<DWORD>(options.SettleMs));
    report.Add("private_after_show_bytes", PrivateBytes(program));
  }
  if (Exited(program)) {
    throw Failure(4, "the program ended during the run");
  }
}

}  // namespace

int main() {
  try {
    Options options = ParseOptions();
    Report report(options.Out);
    Child companion;
    Child program;
    int status = 0;
    try {
      Measure(options, report, companion, program);
    } catch (const Failure& failure) {
      std::printf("probe: %s\n", failure.what());
      status = failure.Status;
    }
    Close(program);
    Close(companion);
    report.Add("status", status);
    return status;
  } catch (const Failure& failure) {
    std::printf("probe: %s\n", failure.what());
    return failure.Status;
  }
}
