/*
 * Puts one gate, Next, in front of a real file system and the files opened through it. Calls on
 * paths and on open files share one running count there, so a test can read the calls of one run
 * and inject a fault by number in another. When Next returns null the call goes on to the real
 * system; otherwise the caller reports the fault's error, for some kinds after leaving partial
 * work behind. Opened files refer back to the file system object, so it must outlive them.
 */
#include "tests/shared/FaultyFiles.h"

#include <algorithm>
#include <memory>

namespace support {

namespace {

constexpr TFileError Ok = TFileError::None;

// Failures needs at least one entry, as Next takes its front without looking.
struct TCallFailures {
  std::string_view Call;
  // The first is how the call fails on a device that is gone.
  std::vector<TFaultKind> Failures;
};

// As Windows and POSIX document them for each call.
const TCallFailures CallFailures[] = {
    {"Inspect", {{TFault::Refuse, TFileError::AccessDenied, "access denied"}}},
    {"ReadFile",
     {{TFault::Refuse, TFileError::Io, "I/O error"},
      {TFault::Refuse, TFileError::SharingViolation, "sharing violation"}}},
    {"CreateEmpty",
     {{TFault::Refuse, TFileError::Io, "I/O error"},
      {TFault::Refuse, TFileError::AccessDenied, "access denied"},
      {TFault::Refuse, TFileError::DiskFull, "disk full"}}},
    {"CreateNew",
     {{TFault::Refuse, TFileError::Io, "I/O error"},
      {TFault::Refuse, TFileError::Exists, "exists"},
      {TFault::Refuse, TFileError::SharingViolation, "sharing violation"},
      {TFault::Refuse, TFileError::AccessDenied, "access denied"},
      {TFault::Refuse, TFileError::DiskFull, "disk full"}}},
    {"OpenForUpdate",
     {{TFault::Refuse, TFileError::Io, "I/O error"},
      {TFault::Refuse, TFileError::SharingViolation, "sharing violation"},
      {TFault::Refuse, TFileError::AccessDenied, "access denied"}}},
    {"ReadAll", {{TFault::Refuse, TFileError::Io, "I/O error"}}},
    {"Write",
     {{TFault::Refuse, TFileError::Io, "I/O error"},
      {TFault::PartWritten, TFileError::DiskFull, "disk full after part of the bytes"}}},
    {"Truncate", {{TFault::Refuse, TFileError::Io, "I/O error"}, {TFault::Refuse, TFileError::DiskFull, "disk full"}}},
    {"Flush", {{TFault::Refuse, TFileError::Io, "flush failing"}}},
    {"Close",
     {{TFault::ClosedAnyway, TFileError::Io, "close failing, the bytes arrived"},
      {TFault::ClosedLosing, TFileError::Io, "close failing, the bytes lost"}}},
    {"Replace",
     {{TFault::Refused, TFileError::Io, "1176: both keep their names"},
      {TFault::Refused, TFileError::SharingViolation, "1175: held by another program"},
      {TFault::MovedAside, TFileError::Io, "1177: the old file under the backup name"}}},
    {"Move",
     {{TFault::Refuse, TFileError::Io, "I/O error"},
      {TFault::Refuse, TFileError::SharingViolation, "sharing violation"},
      {TFault::Refuse, TFileError::AccessDenied, "access denied"}}},
    {"Remove",
     {{TFault::Refuse, TFileError::Io, "I/O error"},
      {TFault::Refuse, TFileError::SharingViolation, "sharing violation"},
      {TFault::Refuse, TFileError::AccessDenied, "access denied"}}},
};

// An unknown name gets the first row, so the caller has a front entry in any case; FailuresOf
// answers the same case with an empty list.
const TCallFailures& CallFailuresOf(std::string_view call) {
  for (const TCallFailures& failures : CallFailures)
    if (failures.Call == call) return failures;
  return CallFailures[0];
}

// Next hands out its address, so it must be static. Write, Close and Replace do not single out its
// kind, so after a crash Write writes nothing and Replace moves nothing.
constexpr TFaultKind Dead{TFault::Crash, TFileError::Io, "after the crash"};

// An open file whose calls count among the file system's.
class TFaultyFile final : public TOpenFile {
public:
  TFaultyFile(TFaultyFileSystem& files, std::unique_ptr<TOpenFile> real, std::string path, std::string before)
      : Files_(files), Real_(std::move(real)), Path_(std::move(path)), Before_(std::move(before)) {}

  TFileError ReadAll(std::string& bytes) override {
    if (const TFaultKind* fault = Files_.Next("ReadAll", Path_)) return fault->Error;
    return Real_->ReadAll(bytes);
  }
  TFileError Write(std::uint64_t offset, std::string_view bytes) override {
    if (const TFaultKind* fault = Files_.Next("Write", Path_)) {
      // Half is rounded down: of 5 bytes 2 are written, of 1 byte none.
      if (fault->Fault == TFault::PartWritten) Real_->Write(offset, bytes.substr(0, bytes.size() / 2));
      return fault->Error;
    }
    return Real_->Write(offset, bytes);
  }
  TFileError Truncate(std::uint64_t size) override {
    if (const TFaultKind* fault = Files_.Next("Truncate", Path_)) return fault->Error;
    return Real_->Truncate(size);
  }
  TFileError Flush() override {
    if (const TFaultKind* fault = Files_.Next("Flush", Path_)) return fault->Error;
    return Real_->Flush();
  }
  TFileError Close() override {
    // Closed in any case, as the handle of an ended process is.
    const TFaultKind* fault = Files_.Next("Close", Path_);
    const TFileError error = Real_->Close();
    if (!fault) return error;
    // Comes after the real close because PutBack opens the file again, which a handle that shares
    // nothing would prevent.
    if (fault->Fault == TFault::ClosedLosing) PutBack();
    return fault->Error;
  }

private:
  // The file holds again what it held when it was opened.
  void PutBack() {
    // Goes to the real system directly, so these calls take no numbers and meet no faults.
    TOpened reopened = Files_.Real().OpenForUpdate(Path_);
    if (!reopened.File) return;
    reopened.File->Write(0, Before_);
    // Cuts off what was written past the old end: 10 bytes before and 14 now leave 10. A file from
    // CreateNew has an empty Before_ and ends at size 0.
    reopened.File->Truncate(Before_.size());
    reopened.File->Flush();
    reopened.File->Close();
  }

  TFaultyFileSystem& Files_;
  std::unique_ptr<TOpenFile> Real_;
  std::string Path_;
  std::string Before_;
};

}  // namespace

// Goes by names alone, not paths. OpenForUpdate, ReadAll, Write, Flush, Write gives 5, since the
// write at 3 has no flush before it.
std::size_t FrontWriteCall(const std::vector<TCall>& calls) {
  bool flushed = false;
  for (std::size_t n = 0; n < calls.size(); ++n) {
    if (calls[n].Name == "Write" && flushed) return n + 1;
    if (calls[n].Name == "Flush") flushed = true;
  }
  return 0;
}

std::vector<TFaultKind> FailuresOf(std::string_view call) {
  for (const TCallFailures& failures : CallFailures)
    if (failures.Call == call) return failures.Failures;
  return {};
}

// The pointer returned may lead into Faults_, so use it before another Inject can move the
// entries.
const TFaultKind* TFaultyFileSystem::Next(std::string_view name, const std::string& path) {
  // Recorded first, so calls that fail or come after a crash take a number too.
  Calls_.push_back({std::string(name), path});
  const std::size_t at = Calls_.size();
  const TFaultKind* fault = nullptr;
  // Calls after the crash run no actions and do not enter Met_.
  if (Crashed_) return &Dead;
  // Runs before the fault is chosen, so the other program acts even when this call then fails.
  for (const auto& [when, action] : Meanwhile_)
    if (when == at) action();
  // Does not stop at a match: of two faults for one number the later wins.
  for (const auto& [when, kind] : Faults_)
    if (when == at) fault = &kind;
  // An injected fault goes first: with FailFrom(4) and a fault for call 6, calls 4 and 5 get the
  // front entry of their lists and call 6 its own fault.
  if (!fault && FailFrom_ != 0 && at >= FailFrom_) fault = &CallFailuresOf(name).Failures.front();
  if (!fault) return nullptr;
  // CrashMidReplace is not handled here, as Replace still has a move to make before it sets
  // Crashed_.
  if (fault->Fault == TFault::Crash) Crashed_ = true;
  Met_.emplace_back(at, fault->Fault);
  return fault;
}

bool TFaultyFileSystem::CouldNotLookAfterAFailedClose() const {
  bool closeFailed = false;
  for (const auto& [at, fault] : Met_) {
    // Call numbers start at 1, the vector at 0. Close failing as call 7 and ReadFile as call 9
    // gives true.
    const std::string& name = Calls_[at - 1].Name;
    if (name == "Close") closeFailed = true;
    if (closeFailed && name == "ReadFile") return true;
  }
  return false;
}

TFileFacts TFaultyFileSystem::Inspect(const std::string& path) {
  // The fault's error is not passed on; the caller sees Unknown for each kind.
  if (Next("Inspect", path)) return {TFileFacts::Unknown, {}};
  TFileFacts facts = Real_.Inspect(path);
  if (facts.Kind == TFileFacts::Missing && path == Link_) facts.FinalPath = LinkTarget_;
  return facts;
}

TFileError TFaultyFileSystem::ReadFile(const std::string& path, std::string& bytes) {
  if (const TFaultKind* fault = Next("ReadFile", path)) return fault->Error;
  return Real_.ReadFile(path, bytes);
}

TFileError TFaultyFileSystem::CreateEmpty(const std::string& path, TFileFacts& made) {
  if (const TFaultKind* fault = Next("CreateEmpty", path)) return fault->Error;
  const TFileError error = Real_.CreateEmpty(path, made);
  // Changes the reported path only; the file stays where the real system made it.
  if (error == Ok && MadePath_) made.FinalPath = *MadePath_;
  return error;
}

// Does not ask Next, so a wait takes no call number and meets no fault. Pauses of 50 and 100 make
// Paused_ 150, and the second runs the actions set for 2.
void TFaultyFileSystem::Pause(unsigned milliseconds) {
  Paused_ += milliseconds;
  ++Pauses_;
  for (const auto& [nth, action] : WhilePausing_)
    if (nth == Pauses_) action();
}

TOpened TFaultyFileSystem::Wrapped(TOpened opened, const std::string& path, std::string before) {
  // A failed open has no file to wrap and keeps its error.
  if (opened.File) opened.File = std::make_unique<TFaultyFile>(*this, std::move(opened.File), path, std::move(before));
  return opened;
}

TOpened TFaultyFileSystem::CreateNew(const std::string& path, std::uint32_t attributes) {
  if (const TFaultKind* fault = Next("CreateNew", path)) return {nullptr, fault->Error};
  return Wrapped(Real_.CreateNew(path, attributes), path, {});
}

TOpened TFaultyFileSystem::OpenForUpdate(const std::string& path) {
  if (const TFaultKind* fault = Next("OpenForUpdate", path)) return {nullptr, fault->Error};
  // What a close that loses the writes leaves; read aside from the calls counted.
  std::string before;
  // The result is not looked at; the open below reports whether the file can be used.
  Real_.ReadFile(path, before);
  return Wrapped(Real_.OpenForUpdate(path), path, std::move(before));
}

TReplaced TFaultyFileSystem::Replace(const std::string& file, const std::string& replacement,
                                     const std::string& backup) {
  const TFaultKind* fault = Next("Replace", file);
  if (!fault) return Real_.Replace(file, replacement, backup);
  switch (fault->Fault) {
    case TFault::MovedAside:
      // The replacement is not touched. If the real move fails, the old file is not under the
      // backup name, so the answer is Refused.
      if (Real_.Move(file, backup, TMoveMode::ReplaceExisting) == Ok) return {TReplaceResult::MovedAside, fault->Error};
      return {TReplaceResult::Refused, TFileError::Io};
    case TFault::CrashMidReplace:
      Real_.Move(file, backup, TMoveMode::ReplaceExisting);
      // From here on Next returns Dead, so the program cannot move the old file back.
      Crashed_ = true;
      return {TReplaceResult::Refused, TFileError::Io};
    // Crash ends up here as well: nothing is moved.
    default:
      return {TReplaceResult::Refused, fault->Error};
  }
}

TFileError TFaultyFileSystem::Move(const std::string& from, const std::string& to, TMoveMode mode) {
  if (const TFaultKind* fault = Next("Move", from)) return fault->Error;
  return Real_.Move(from, to, mode);
}

TFileError TFaultyFileSystem::Remove(const std::string& path) {
  if (const TFaultKind* fault = Next("Remove", path)) return fault->Error;
  return Real_.Remove(path);
}

}  // namespace support
