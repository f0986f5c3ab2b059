#pragma once
// A file system that does what another one does, except at the calls it is told of: there a call
// fails the way the platform documents it can, leaving on disk what it documents; from a call on,
// every call fails as on a device that is gone; or the process ends for good. For tests that make
// every call of a save fail in turn, alone, in pairs and from then on, as SQLite's tests do.

#include "files/FileSystem.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace support {

enum class TFault {
  Refuse,           // fails with its error before doing anything
  PartWritten,      // Write: half of the bytes reach the file, then the disk is full
  ClosedAnyway,     // Close: the file is closed, and the call fails all the same
  ClosedLosing,     // Close: the file is closed, and what was written through it never arrived
  Refused,          // Replace: both files stay under their names (ReplaceFileW's 1175 and 1176)
  MovedAside,       // Replace: the old file went to the backup name, the replacement stayed (1177)
  Crash,            // the process ends before the call: nothing from here on reaches the disk
  CrashMidReplace,  // Replace: the process ends once the old file went to the backup name
};

struct TFaultKind {
  TFault Fault;
  TFileError Error;
  std::string_view Name;
};

// The failures a call can meet; a crash can meet any.
std::vector<TFaultKind> FailuresOf(std::string_view call);

struct TCall {
  std::string Name;  // "Inspect", "CreateNew", "Write", ...
  std::string Path;  // of the file it works on
};

// The number of the call, counted from 1, with which a write in place starts on the file's front:
// the first write after a flush, once what goes behind the old text is on disk; 0 without one.
std::size_t FrontWriteCall(const std::vector<TCall>& calls);

class TFaultyFileSystem final : public TFileSystem {
public:
  explicit TFaultyFileSystem(TFileSystem& real) : Real_(real) {}

  // Call number at (from 1 on) meets the fault; calls can be told of one by one.
  void Inject(std::size_t at, TFaultKind fault) { Faults_.emplace_back(at, fault); }
  // From call number at on, every call fails as on a device that is gone.
  void FailFrom(std::size_t at) { FailFrom_ = at; }
  // Another program does something just before call number at.
  void Meanwhile(std::size_t at, std::function<void()> action) { Meanwhile_.emplace_back(at, std::move(action)); }
  // Inspect says that the link names this target, as Windows reads it from the link itself. Wine,
  // which shows host links as plain files, cannot; and a test can make the reading come out wrong.
  void TellLinkTarget(std::string link, std::string target) {
    Link_ = std::move(link);
    LinkTarget_ = std::move(target);
  }
  // CreateEmpty makes its file and tells this as its path, as Windows does where it cannot name it.
  void TellMadePath(std::string path) { MadePath_ = std::move(path); }
  // Another program does something while the save waits for the nth time (from 1 on).
  void WhilePausing(std::size_t nth, std::function<void()> action) {
    WhilePausing_.emplace_back(nth, std::move(action));
  }
  const std::vector<TCall>& Calls() const { return Calls_; }
  bool Crashed() const { return Crashed_; }
  // How long the save would have waited, in milliseconds.
  unsigned Paused() const { return Paused_; }
  // The number of every call that failed, and how.
  const std::vector<std::pair<std::size_t, TFault>>& Met() const { return Met_; }
  // Whether a read of a file failed after a close of it failed: then the save could not tell
  // whether the bytes arrived.
  bool CouldNotLookAfterAFailedClose() const;

  // What the call about to be made meets; nothing when it is to do its work.
  const TFaultKind* Next(std::string_view name, const std::string& path);
  TFileSystem& Real() { return Real_; }

  bool IsFullPath(const std::string& path) const override { return Real_.IsFullPath(path); }
  TFileFacts Inspect(const std::string& path) override;
  TFileError ReadFile(const std::string& path, std::string& bytes) override;
  TFileError CreateEmpty(const std::string& path, TFileFacts& made) override;
  TOpened CreateNew(const std::string& path, std::uint32_t attributes) override;
  TOpened OpenForUpdate(const std::string& path) override;
  TReplaced Replace(const std::string& file, const std::string& replacement, const std::string& backup) override;
  TFileError Move(const std::string& from, const std::string& to, TMoveMode mode) override;
  TFileError Remove(const std::string& path) override;
  // Tests do not wait; they count.
  void Pause(unsigned milliseconds) override;

private:
  TOpened Wrapped(TOpened opened, const std::string& path, std::string before);

  TFileSystem& Real_;
  std::vector<std::pair<std::size_t, TFaultKind>> Faults_;
  std::vector<std::pair<std::size_t, std::function<void()>>> Meanwhile_;
  std::size_t FailFrom_ = 0;
  std::vector<TCall> Calls_;
  std::vector<std::pair<std::size_t, TFault>> Met_;  // call number and fault, for every call that failed
  bool Crashed_ = false;
  unsigned Paused_ = 0;
  std::string Link_;
  std::string LinkTarget_;
  std::optional<std::string> MadePath_;
  std::vector<std::pair<std::size_t, std::function<void()>>> WhilePausing_;
  std::size_t Pauses_ = 0;
};

}  // namespace support
