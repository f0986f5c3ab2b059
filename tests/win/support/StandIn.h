#pragma once
// The stand-in companion: the program the agent hides, shows and starts, which records what
// happens to it.

#include "support/Support.h"

namespace support {
// ------------------------------------------------------------------ the stand-in companion

struct CompanionWindows {
  HWND Main = nullptr;   // "TMorvaleForm"
  HWND Owner = nullptr;  // its owner window
  HWND Pane = nullptr;   // "Internet Explorer_Server" at the end of the first page's child chain
};

// The windows of class "TMorvaleForm" of one process (the first of any process when pid is 0).
CompanionWindows FindCompanionWindows(DWORD pid = 0);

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
  CompanionWindows Windows() const { return FindCompanionWindows(Pid()); }

  // Lines of the shared record, and how many processes of this copy have started so far.
  std::vector<std::string> Record() const;
  int Starts() const;
  // Processes of this copy now running, whoever started them.
  std::vector<DWORD> Running() const;

  // Ends a hang early.
  void Wake() const;

private:
  std::filesystem::path exe_;
  std::filesystem::path record_;
  std::optional<Process> process_;
};

}  // namespace support
