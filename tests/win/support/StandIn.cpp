/*
 * Runs a copy of the companion program for a test and watches it from outside. The constructor
 * lays out the executable and its options file, and Start launches it; from then on the code
 * learns about the program through its windows, found by class name, and through the record file.
 * Record reads that file afresh on each call, so the waiting methods only have to poll the queries
 * built on it. A process id picks the lines that count, because several processes may share one
 * record.
 */
#include "support/StandIn.h"

#include "base/Owners.h"
#include "tests/fixtures/StandInCompanion.h"

#include <algorithm>
#include <sstream>
#include <string>

namespace support {

// ------------------------------------------------------------------ the stand-in companion

StandInWindows FindCompanionWindows(DWORD pid) {
  // With a null parent, FindWindowExW walks the top-level windows, hidden ones included, each call
  // going on after the window passed in.
  StandInWindows found;
  for (HWND window = FindWindowExW(nullptr, nullptr, L"TMorvaleForm", nullptr); window;
       window = FindWindowExW(nullptr, window, L"TMorvaleForm", nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (pid == 0 || owner == pid) {
      found.Main = window;
      break;
    }
  }
  if (!found.Main) {
    return found;
  }
  found.Owner = GetWindow(found.Main, GW_OWNER);
  HWND step = found.Main;
  // Each class is looked up among the direct children of the window found before. Once a level is
  // missing, step must stay null without another call, because a null parent would start a search
  // of the top-level windows instead.
  for (const wchar_t* name :
       {L"TNotebook", L"TPage", L"Shell Embedding", L"Shell DocObject View", L"Internet Explorer_Server"}) {
    step = step ? FindWindowExW(step, nullptr, name, nullptr) : nullptr;
  }
  found.Pane = step;
  return found;
}

// The default record path is built from exe_, since the parameter has been moved from by then;
// this needs exe_ declared before record_. For "a\b.exe" the files are "a\b.record" and
// "a\b.options".
Companion::Companion(std::filesystem::path exe, const std::vector<std::wstring>& options, std::filesystem::path record)
    : exe_(std::move(exe)),
      record_(record.empty() ? std::filesystem::path(exe_).replace_extension(L".record") : std::move(record)) {
  std::filesystem::create_directories(exe_.parent_path());
  if (!CopyFileW(CompanionExe().c_str(), exe_.c_str(), FALSE)) {
    throw std::runtime_error("cannot copy " + Narrow(CompanionExe().wstring()));
  }
  std::string items = "record=" + Narrow(record_.wstring()) + "\n";
  for (const auto& option : options) {
    items += Narrow(option) + "\n";
  }
  WriteBytes(std::filesystem::path(exe_).replace_extension(L".options"), items);
}

// Waking comes first: a hanging process would not handle WM_CLOSE and would use up the three
// seconds before the kill.
Companion::~Companion() {
  Wake();
  if (process_ && process_->Running()) {
    PostMessageW(Windows().Main, WM_CLOSE, 0, 0);
    if (!process_->WaitForExit(3s)) {
      process_->Kill();
    }
  }
}

bool Companion::Start(const std::vector<std::wstring>& arguments) {
  std::wstring line;
  for (const auto& argument : arguments) {
    line += (line.empty() ? L"" : L" ") + argument;
  }
  // A second Start destroys the earlier Process object first, which kills that process if it still
  // runs.
  process_.emplace(exe_, exe_.parent_path(), line);
  const DWORD pid = process_->Id();
  return process_->Started() && WaitFor([&] { return Recorded(pid, "process", "ready"); });
}

void Companion::Kill() {
  if (process_) {
    process_->Kill();
  }
}

// Only whole lines count: a line is written at once, but a read may come between two writes.
std::vector<RecordLine> Companion::Record() const {
  const std::string text = ReadBytes(record_).value_or("");
  std::vector<RecordLine> lines;
  std::size_t start = 0;
  // Text after the last newline is left for a later call: "12 main x\n12 ma" yields one line.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::istringstream fields(text.substr(start, end - start));
    RecordLine line;
    fields >> line.Pid >> line.Who >> std::ws;
    std::getline(fields, line.What);
    if (!line.Who.empty()) {
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

bool Companion::Recorded(DWORD pid, std::string_view who, std::string_view what) const {
  const auto lines = Record();
  return std::any_of(lines.begin(), lines.end(), [&](const RecordLine& line) {
    return line.Pid == pid && line.Who == who && line.What.starts_with(what);
  });
}

int Companion::Starts() const {
  const auto lines = Record();
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const RecordLine& line) {
    return line.Who == "process" && line.What.starts_with("start ");
  }));
}

std::vector<std::string> Companion::Steps(DWORD pid, std::size_t from) const {
  struct StepName {
    std::string_view What;
    std::string_view Step;
  };
  static constexpr StepName names[] = {
      {"pos-changed show", "shown"}, {"pos-changed hide", "hidden"}, {"syscommand restore ", "restore "}};
  const auto lines = Record();
  std::vector<std::string> steps;
  // The index counts the lines of all processes in the record, so a caller takes it from the size
  // of Record() before the action.
  for (std::size_t i = from; i < lines.size(); ++i) {
    const RecordLine& line = lines[i];
    if (line.Pid != pid || (line.Who != "main" && line.Who != "owner")) {
      continue;
    }
    for (const StepName& name : names) {
      if (line.What.starts_with(name.What)) {
        // The rest after the matched prefix is kept, so "syscommand restore -1" from the owner
        // window becomes "owner restore -1".
        steps.push_back(line.Who + " " + std::string(name.Step) + line.What.substr(name.What.size()));
      }
    }
  }
  return steps;
}

std::vector<std::string> Companion::StepsOnce(DWORD pid, std::size_t from, std::size_t count) const {
  std::vector<std::string> steps;
  // Every poll overwrites steps, so after a timeout the caller still gets what was seen last.
  WaitFor([&] { return (steps = Steps(pid, from)).size() >= count; });
  return steps;
}

std::vector<DWORD> Companion::Running() const { return ProcessesOf(exe_); }

bool Companion::WaitUntilHung(DWORD pid) const {
  return WaitFor([&] { return Recorded(pid, "process", "hang"); });
}

void Companion::Wake() const {
  for (DWORD pid : Running()) {
    if (const THandle event(OpenEventW(EVENT_MODIFY_STATE, FALSE, StandInWakeEvent(pid).c_str())); event) {
      SetEvent(event.Get());
    }
  }
}

void Companion::ShowItself() const { PostMessageW(Windows().Main, StandInShowItself, 0, 0); }

std::string Joined(const std::vector<std::string>& steps) {
  std::string text;
  for (const std::string& step : steps) {
    text += (text.empty() ? "" : ", ") + step;
  }
  return "[" + text + "]";
}

}  // namespace support
