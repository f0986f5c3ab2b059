#include "tests/shared/FaultyFiles.h"

#include <memory>

namespace support {

namespace {

constexpr TFileError Ok = TFileError::None;

struct TCallFailures {
  std::string_view Call;
  std::vector<TFaultKind> Failures;
};

// As Windows and POSIX document them for each call.
const TCallFailures CallFailures[] = {
    {"Inspect", {{TFault::Refuse, TFileError::AccessDenied, "access denied"}}},
    {"ReadFile",
     {{TFault::Refuse, TFileError::SharingViolation, "sharing violation"},
      {TFault::Refuse, TFileError::Io, "I/O error"}}},
    {"CreateEmpty",
     {{TFault::Refuse, TFileError::AccessDenied, "access denied"},
      {TFault::Refuse, TFileError::DiskFull, "disk full"}}},
    {"CreateNew",
     {{TFault::Refuse, TFileError::Exists, "exists"},
      {TFault::Refuse, TFileError::SharingViolation, "sharing violation"},
      {TFault::Refuse, TFileError::AccessDenied, "access denied"},
      {TFault::Refuse, TFileError::DiskFull, "disk full"}}},
    {"OpenForUpdate",
     {{TFault::Refuse, TFileError::SharingViolation, "sharing violation"},
      {TFault::Refuse, TFileError::AccessDenied, "access denied"}}},
    {"ReadAll", {{TFault::Refuse, TFileError::Io, "I/O error"}}},
    {"Reserve", {{TFault::Refuse, TFileError::DiskFull, "disk full"}}},
    {"Write",
     {{TFault::PartWritten, TFileError::DiskFull, "disk full after part of the bytes"},
      {TFault::Refuse, TFileError::Io, "I/O error"}}},
    {"Truncate", {{TFault::Refuse, TFileError::DiskFull, "disk full"}, {TFault::Refuse, TFileError::Io, "I/O error"}}},
    {"Flush", {{TFault::Refuse, TFileError::Io, "flush failing"}}},
    {"Close", {{TFault::ClosedAnyway, TFileError::Io, "close failing"}}},
    {"Replace",
     {{TFault::Refused, TFileError::SharingViolation, "1175/1176: both keep their names"},
      {TFault::MovedAside, TFileError::Io, "1177: the old file under the backup name"}}},
    {"Move",
     {{TFault::Refuse, TFileError::SharingViolation, "sharing violation"},
      {TFault::Refuse, TFileError::AccessDenied, "access denied"}}},
    {"Remove",
     {{TFault::Refuse, TFileError::SharingViolation, "sharing violation"},
      {TFault::Refuse, TFileError::AccessDenied, "access denied"}}},
};

constexpr TFaultKind Dead{TFault::Crash, TFileError::Io, "after the crash"};

// An open file whose calls count among the file system's.
class TFaultyFile final : public TOpenFile {
public:
  TFaultyFile(TFaultyFileSystem& files, std::unique_ptr<TOpenFile> real, std::string path)
      : Files_(files), Real_(std::move(real)), Path_(std::move(path)) {}

  TFileError ReadAll(std::string& bytes) override {
    if (const TFaultKind* fault = Files_.Next("ReadAll", Path_)) return fault->Error;
    return Real_->ReadAll(bytes);
  }
  TFileError Reserve(std::uint64_t size) override {
    if (const TFaultKind* fault = Files_.Next("Reserve", Path_)) return fault->Error;
    return Real_->Reserve(size);
  }
  TFileError Write(std::uint64_t offset, std::string_view bytes) override {
    if (const TFaultKind* fault = Files_.Next("Write", Path_)) {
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
    return fault ? fault->Error : error;
  }

private:
  TFaultyFileSystem& Files_;
  std::unique_ptr<TOpenFile> Real_;
  std::string Path_;
};

}  // namespace

std::vector<TFaultKind> FailuresOf(std::string_view call) {
  for (const TCallFailures& failures : CallFailures)
    if (failures.Call == call) return failures.Failures;
  return {};
}

const TFaultKind* TFaultyFileSystem::Next(std::string_view name, const std::string& path) {
  Calls_.push_back({std::string(name), path});
  if (Crashed_) return &Dead;
  if (Calls_.size() != At_) return nullptr;
  if (Fault_.Fault == TFault::Crash) Crashed_ = true;
  return &Fault_;
}

TFileFacts TFaultyFileSystem::Inspect(const std::string& path) {
  if (Next("Inspect", path)) return {TFileFacts::Unknown, path};
  TFileFacts facts = Real_.Inspect(path);
  if (facts.Kind == TFileFacts::Missing && path == Link_ && facts.FinalPath == path) facts.FinalPath = LinkTarget_;
  return facts;
}

TFileError TFaultyFileSystem::ReadFile(const std::string& path, std::string& bytes) {
  if (const TFaultKind* fault = Next("ReadFile", path)) return fault->Error;
  return Real_.ReadFile(path, bytes);
}

TFileError TFaultyFileSystem::CreateEmpty(const std::string& path, TFileFacts& made) {
  if (const TFaultKind* fault = Next("CreateEmpty", path)) return fault->Error;
  return Real_.CreateEmpty(path, made);
}

TOpened TFaultyFileSystem::Wrapped(TOpened opened, const std::string& path) {
  if (opened.File) opened.File = std::make_unique<TFaultyFile>(*this, std::move(opened.File), path);
  return opened;
}

TOpened TFaultyFileSystem::CreateNew(const std::string& path, std::uint32_t attributes) {
  if (const TFaultKind* fault = Next("CreateNew", path)) return {nullptr, fault->Error};
  return Wrapped(Real_.CreateNew(path, attributes), path);
}

TOpened TFaultyFileSystem::OpenForUpdate(const std::string& path) {
  if (const TFaultKind* fault = Next("OpenForUpdate", path)) return {nullptr, fault->Error};
  return Wrapped(Real_.OpenForUpdate(path), path);
}

TReplaceResult TFaultyFileSystem::Replace(const std::string& file, const std::string& replacement,
                                          const std::string& backup) {
  const TFaultKind* fault = Next("Replace", file);
  if (!fault) return Real_.Replace(file, replacement, backup);
  switch (fault->Fault) {
    case TFault::MovedAside:
      return Real_.Move(file, backup) == Ok ? TReplaceResult::MovedAside : TReplaceResult::Refused;
    case TFault::CrashMidReplace:
      Real_.Move(file, backup);
      Crashed_ = true;
      return TReplaceResult::Refused;
    default:
      return TReplaceResult::Refused;
  }
}

TFileError TFaultyFileSystem::Move(const std::string& from, const std::string& to) {
  if (const TFaultKind* fault = Next("Move", from)) return fault->Error;
  return Real_.Move(from, to);
}

TFileError TFaultyFileSystem::Remove(const std::string& path) {
  if (const TFaultKind* fault = Next("Remove", path)) return fault->Error;
  return Real_.Remove(path);
}

}  // namespace support
