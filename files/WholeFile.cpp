#include "files/WholeFile.h"

#include "files/FileErrors.h"

#include <algorithm>

namespace {

constexpr TFileError Ok = TFileError::None;

// Writes the file over in place, so that every name it has sees the new bytes. Room for them is
// made before the first byte changes, and the old bytes go back when a write fails anyway; only a
// power loss in the middle of the write itself can leave the file torn.
bool WriteInPlace(TFileSystem& files, const std::string& finalPath, std::string_view bytes) {
  const TOpened opened = files.OpenForUpdate(finalPath);
  if (!opened.File) return false;
  TOpenFile& file = *opened.File;
  std::string old;
  if (file.ReadAll(old) != Ok || (bytes.size() > old.size() && file.Reserve(bytes.size()) != Ok)) {
    file.Close();
    return false;
  }
  // New bytes shorter than the old are followed by NULs, where the text ends (in UTF-16 too,
  // whichever byte they start at), so until the size is set the file reads as the new bytes.
  std::string image(bytes);
  image.append(std::min<std::size_t>(old.size() - std::min(old.size(), bytes.size()), 4), '\0');
  if (file.Write(0, image) != Ok || file.Truncate(bytes.size()) != Ok || file.Flush() != Ok) {
    file.Write(0, old);
    file.Truncate(old.size());
    file.Flush();
    file.Close();
    return false;
  }
  if (file.Close() == Ok) return true;
  // Closed all the same; what the file now holds tells whether the bytes arrived.
  std::string now;
  return files.ReadFile(finalPath, now) == Ok && now == bytes;
}

class TSave {
public:
  TSave(TFileSystem& files, const std::string& path, std::string_view bytes)
      : Files_(files), Path_(path), Bytes_(bytes) {}

  void Run() {
    TFileFacts facts = Files_.Inspect(Path_);
    if (facts.Kind == TFileFacts::Missing) facts = MakeFile(facts);
    if (facts.Kind != TFileFacts::File || facts.ReadOnly) Fail();
    Target_ = facts.FinalPath;
    // A replacement would be a new file under this name only; every other name would keep the old.
    if (facts.Links > 1) {
      if (!WriteInPlace(Files_, Target_, Bytes_)) Fail();
      return;
    }
    const std::string temp = TemporaryFileFor(Target_);
    TOpened created = Files_.CreateNew(temp, facts.Attributes);
    // A leftover of a save that stopped half-way.
    if (created.Error == TFileError::Exists && Files_.Remove(temp) == Ok)
      created = Files_.CreateNew(temp, facts.Attributes);
    if (!created.File) {
      // The folder takes no new file; the file itself may still be writable.
      if (!WriteInPlace(Files_, Target_, Bytes_)) Fail();
      return;
    }
    const bool written = created.File->Write(0, Bytes_) == Ok && created.File->Flush() == Ok;
    if (created.File->Close() != Ok || !written) {
      Files_.Remove(temp);
      Fail();
    }
    ReplaceBy(temp);
  }

private:
  // Where there is no file, one is made through the path, so that a link to nothing keeps its
  // place and makes the file it names; unless a save that stopped half-way left the old file under
  // the backup name, which then goes back, being its only copy.
  TFileFacts MakeFile(const TFileFacts& missing) {
    const std::string backup = BackupFileFor(missing.FinalPath);
    if (Files_.Inspect(backup).Kind == TFileFacts::File) {
      if (Files_.Move(backup, missing.FinalPath) != Ok) Fail();
      return Files_.Inspect(Path_);
    }
    TFileFacts made;
    const TFileError error = Files_.CreateEmpty(Path_, made);
    if (error == TFileError::Exists) return Files_.Inspect(Path_);
    if (error != Ok) Fail();
    Made_ = true;
    Target_ = made.FinalPath;
    return made;
  }

  void ReplaceBy(const std::string& temp) {
    const std::string backup = BackupFileFor(Target_);
    // A leftover: the file is under its name, so this is no copy of anything that would be lost.
    Files_.Remove(backup);
    switch (Files_.Replace(Target_, temp, backup)) {
      case TReplaceResult::Replaced:
        Files_.Remove(backup);
        return;
      case TReplaceResult::Refused:
        // For instance while another program holds the file open without sharing delete.
        if (Files_.Move(temp, Target_) == Ok) return;
        if (WriteInPlace(Files_, Target_, Bytes_)) {
          Files_.Remove(temp);
          return;
        }
        Files_.Remove(temp);
        Fail();
      case TReplaceResult::MovedAside:
        if (Files_.Move(temp, Target_) == Ok) {
          Files_.Remove(backup);
          return;
        }
        if (Files_.Move(backup, Target_) == Ok) Files_.Remove(temp);
        // Otherwise the old bytes stay under the backup name, where the next read and save find
        // them, and the new ones under the temporary name.
        Fail();
    }
  }

  // The file made for this save goes again: there was none before.
  [[noreturn]] void Fail() {
    if (Made_) Files_.Remove(Target_);
    throw EFCreateError(Path_);
  }

  TFileSystem& Files_;
  const std::string& Path_;
  std::string_view Bytes_;
  std::string Target_;
  bool Made_ = false;
};

}  // namespace

std::optional<std::string> ReadWholeFile(TFileSystem& files, const std::string& path) {
  std::string bytes;
  const TFileError error = files.ReadFile(path, bytes);
  if (error == Ok) return bytes;
  if (error != TFileError::NotFound) throw EFOpenError(path);
  // A save that stopped between moving the old file aside and putting the new one in its place.
  const TFileFacts facts = files.Inspect(path);
  if (facts.Kind != TFileFacts::Missing || facts.FinalPath.empty()) return std::nullopt;
  const TFileError backup = files.ReadFile(BackupFileFor(facts.FinalPath), bytes);
  if (backup == Ok) return bytes;
  if (backup != TFileError::NotFound) throw EFOpenError(path);
  return std::nullopt;
}

void ReplaceWholeFile(TFileSystem& files, const std::string& path, std::string_view bytes) {
  TSave(files, path, bytes).Run();
}
