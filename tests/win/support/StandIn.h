#pragma once
// The stand-in companion: the program the agent hides, shows and starts, which records what
// happens to it.

#include "support/Support.h"

#include <cstddef>
#include <string_view>

namespace support {
// ------------------------------------------------------------------ the stand-in companion

struct StandInWindows {
  HWND Main = nullptr;   // "TMorvaleForm"
  HWND Owner = nullptr;  // its owner window
  HWND Pane = nullptr;   // "Internet Explorer_Server" at the end of the first page's child chain
};

// The windows of class "TMorvaleForm" of one process (the first of any process when pid is 0).
StandInWindows FindCompanionWindows(DWORD pid = 0);

// One line of the record: "<pid> <who> <what>".
struct RecordLine {
  DWORD Pid = 0;
  std::string Who;   // "process", or the window: "owner", "main", "pane", ...
  std::string What;  // the rest of the line
};

// StandInCompanion.exe copied to exe, with an options file beside it (the agent starts it without a
// command line) that makes it record what happens to a file in the same folder.
class Companion {
public:
  // The record goes to a file of its own beside exe, or to record, which copies may share.
  explicit Companion(std::filesystem::path exe, const std::vector<std::wstring>& options = {},
                     std::filesystem::path record = {});
  ~Companion();
  Companion(const Companion&) = delete;
  Companion& operator=(const Companion&) = delete;

  const std::filesystem::path& Exe() const { return exe_; }

  // Starts a copy from the test and waits until its windows exist.
  bool Start(const std::vector<std::wstring>& arguments = {});
  DWORD Pid() const { return process_ ? process_->Id() : 0; }
  StandInWindows Windows() const { return FindCompanionWindows(Pid()); }
  // Ends the process the test started, as a crash would.
  void Kill();

  // The whole lines of the (shared) record so far.
  std::vector<RecordLine> Record() const;
  // Whether process pid has recorded a line of that window (or "process") starting with what.
  bool Recorded(DWORD pid, std::string_view who, std::string_view what) const;
  // How many processes of this copy have started so far.
  int Starts() const;
  // What process pid saw of hides, shows and restores of its main and owner windows from line
  // `from` of the record on: "main hidden", "owner shown", "owner restore -1".
  std::vector<std::string> Steps(DWORD pid, std::size_t from = 0) const;
  // The same, once there are at least count of them or the patience runs out.
  std::vector<std::string> StepsOnce(DWORD pid, std::size_t from, std::size_t count) const;

  // Processes of this copy now running, whoever started them.
  std::vector<DWORD> Running() const;

  // Waits until process pid has stopped answering (its record says so).
  bool WaitUntilHung(DWORD pid) const;
  // Ends the hang of every running process of this copy.
  void Wake() const;
  // Asks the process the test started to show its windows itself.
  void ShowItself() const;

private:
  std::filesystem::path exe_;
  std::filesystem::path record_;
  std::optional<Process> process_;
};

// Steps as one line, for failure messages.
std::string Joined(const std::vector<std::string>& steps);

}  // namespace support
