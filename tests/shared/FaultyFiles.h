#pragma once
// A file system that does what the platform's does, except at one call: there the call fails the
// way the platform documents it can, leaving on disk what it documents, or the process ends for
// good. For tests that make every call of a save fail in turn, as SQLite's tests do.

#include "files/FileSystem.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace support {

enum class TFault {
  Refuse,           // fails with its error before doing anything
  PartWritten,      // Write: half of the bytes reach the file, then the disk is full
  ClosedAnyway,     // Close: the file is closed, and the call fails all the same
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

class TFaultyFileSystem final : public TFileSystem {
public:
  explicit TFaultyFileSystem(TFileSystem& real) : Real_(real) {}

  // Call number at (from 1 on) meets the fault.
  void Inject(std::size_t at, TFaultKind fault) {
    At_ = at;
    Fault_ = fault;
  }
  // Windows reads where a link to nothing points from the link itself; Wine, which shows host
  // links as plain files, cannot, so a test that made the link tells it here.
  void TellLinkTarget(std::string link, std::string target) {
    Link_ = std::move(link);
    LinkTarget_ = std::move(target);
  }
  const std::vector<TCall>& Calls() const { return Calls_; }
  bool Crashed() const { return Crashed_; }

  // What the call about to be made meets; nothing when it is to do its work.
  const TFaultKind* Next(std::string_view name, const std::string& path);

  TFileFacts Inspect(const std::string& path) override;
  TFileError ReadFile(const std::string& path, std::string& bytes) override;
  TFileError CreateEmpty(const std::string& path, TFileFacts& made) override;
  TOpened CreateNew(const std::string& path, std::uint32_t attributes) override;
  TOpened OpenForUpdate(const std::string& path) override;
  TReplaceResult Replace(const std::string& file, const std::string& replacement, const std::string& backup) override;
  TFileError Move(const std::string& from, const std::string& to) override;
  TFileError Remove(const std::string& path) override;

private:
  TOpened Wrapped(TOpened opened, const std::string& path);

  TFileSystem& Real_;
  std::size_t At_ = 0;
  TFaultKind Fault_{};
  std::vector<TCall> Calls_;
  bool Crashed_ = false;
  std::string Link_;
  std::string LinkTarget_;
};

}  // namespace support
