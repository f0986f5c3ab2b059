#include "files/WholeFile.h"

#include "files/FileErrors.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

namespace {

constexpr TFileError Ok = TFileError::None;

// A file written over in place first receives its new bytes in a tail, behind NULs that end the
// old text: the bytes, then a footer of a mark, their size and their checksum, little-endian.
constexpr std::string_view TailMark = "TemoHand journal";
constexpr std::size_t FooterSize = TailMark.size() + 8 + 8;
// NULs end the old text in UTF-16 too, whichever byte they start at.
constexpr std::size_t TextEnd = 4;

// FNV-1a, 64 bits: a torn footer or tail does not match it.
std::uint64_t Checksum(std::string_view bytes) {
  std::uint64_t hash = 0xCBF29CE484222325u;
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
  return hash;
}

void AppendLittleEndian(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint64_t LittleEndianAt(std::string_view bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

std::string FooterOf(std::string_view bytes) {
  std::string footer(TailMark);
  AppendLittleEndian(footer, bytes.size());
  AppendLittleEndian(footer, Checksum(bytes));
  return footer;
}

// The bytes of a whole tail at the end of the content; nothing where it ends otherwise.
std::optional<std::string_view> TailOf(std::string_view content) {
  if (content.size() < FooterSize) return std::nullopt;
  const std::string_view footer = content.substr(content.size() - FooterSize);
  if (footer.substr(0, TailMark.size()) != TailMark) return std::nullopt;
  const std::uint64_t stored = LittleEndianAt(footer, TailMark.size());
  if (stored > content.size() - FooterSize) return std::nullopt;
  const auto size = static_cast<std::size_t>(stored);
  const std::string_view bytes = content.substr(content.size() - FooterSize - size, size);
  if (Checksum(bytes) != LittleEndianAt(footer, TailMark.size() + 8)) return std::nullopt;
  return bytes;
}

// The settings a file's content holds.
std::string Settled(std::string content) {
  if (const std::optional<std::string_view> tail = TailOf(content)) return std::string(*tail);
  return content;
}

// Whether a save stopped with the old file under the backup name and the new one under the
// temporary name, leaving the file missing (or empty, where the save had made it): the one state
// in which the old file is only there. A backup alone is a leftover of a save that ended.
struct TStopped {
  enum TKind { No, Yes, CannotTell };
  TKind Kind = No;
  std::string Unseen;  // CannotTell: the file that could not be looked at
};

TStopped StoppedSaveAt(TFileSystem& files, const TFileFacts& facts) {
  if (facts.Kind != TFileFacts::Missing && (facts.Kind != TFileFacts::File || facts.Size != 0)) return {};
  if (!files.IsFullPath(facts.FinalPath)) return {};
  for (const std::string& beside : {BackupFileFor(facts.FinalPath), TemporaryFileFor(facts.FinalPath)}) {
    const TFileFacts::TKind kind = files.Inspect(beside).Kind;
    if (kind == TFileFacts::Unknown) return {TStopped::CannotTell, beside};
    if (kind != TFileFacts::File) return {};
  }
  return {TStopped::Yes, {}};
}

class TSave {
public:
  TSave(TFileSystem& files, const std::string& path, std::string_view bytes)
      : Files_(files), Path_(path), Bytes_(bytes) {}

  void Run() {
    // Anything else would make and remove files in whatever folder is current.
    if (!Files_.IsFullPath(Path_)) Fail();
    TFileFacts facts = Files_.Inspect(Path_);
    if (facts.Kind == TFileFacts::Missing) {
      facts = MakeFile(facts);
    } else if (facts.Kind == TFileFacts::File) {
      Target_ = facts.FinalPath;
      if (!Files_.IsFullPath(Target_)) Fail();
      if (Stopped(facts)) facts = PutBackupBack(TMoveMode::ReplaceExisting);
    }
    if (facts.Kind != TFileFacts::File || facts.ReadOnly) Fail();
    // A replacement would be a new file under this name only; every other name would keep the old.
    if (facts.Links > 1) {
      if (!Closed(WriteInPlace())) Fail();
      return;
    }
    ReplaceThroughTemporary(facts);
  }

private:
  struct TInPlace {
    std::unique_ptr<TOpenFile> File;
    bool Done = false;  // the file reads as the new bytes, if its close loses nothing
  };

  // Where there is no file, one is made through the path, so that a link to nothing keeps its
  // place and makes the file it names; unless a save that stopped half-way left the old file under
  // the backup name, which then goes back, being its only copy.
  TFileFacts MakeFile(const TFileFacts& missing) {
    Target_ = missing.FinalPath;
    if (!Files_.IsFullPath(Target_)) Fail();
    if (Stopped(missing)) return PutBackupBack(TMoveMode::KeepExisting);
    TFileFacts made;
    const TFileError error = Files_.CreateEmpty(Path_, made);
    if (error == TFileError::Exists) return Inspected();
    if (error != Ok || !Files_.IsFullPath(made.FinalPath)) Fail();
    Made_ = true;
    // The file made names its place for certain, however the link was read: a stopped save's old
    // file found beside it goes back over the empty file, before anything can remove it.
    if (made.FinalPath != Target_) {
      Target_ = made.FinalPath;
      if (Stopped(made)) return PutBackupBack(TMoveMode::ReplaceExisting);
    }
    return made;
  }

  // Where it cannot be told whether the old file lies under the backup name, nothing may change.
  bool Stopped(const TFileFacts& facts) {
    const TStopped stopped = StoppedSaveAt(Files_, facts);
    if (stopped.Kind == TStopped::CannotTell) Fail();
    return stopped.Kind == TStopped::Yes;
  }

  // A file that turned up under the name meanwhile is never replaced by the backup: it stays, and
  // is the one saved into.
  TFileFacts PutBackupBack(TMoveMode mode) {
    const TFileError moved = Files_.Move(BackupFileFor(Target_), Target_, mode);
    if (moved == Ok) Made_ = false;
    if (moved != Ok && moved != TFileError::Exists) Fail();
    return Inspected();
  }

  TFileFacts Inspected() {
    TFileFacts facts = Files_.Inspect(Path_);
    if (facts.Kind == TFileFacts::File) {
      if (!Files_.IsFullPath(facts.FinalPath)) Fail();
      Target_ = facts.FinalPath;
    }
    return facts;
  }

  void ReplaceThroughTemporary(const TFileFacts& facts) {
    // A leftover of a save that ended. It goes first: beside an empty file and the temporary file,
    // it would be taken for the settings, and while it stays the backup name cannot take the old file.
    const std::string backup = BackupFileFor(Target_);
    const bool backupFree = Files_.Inspect(backup).Kind == TFileFacts::Missing || Files_.Remove(backup) == Ok;
    if (!backupFree && facts.Size == 0) {
      if (!Closed(WriteInPlace())) Fail();
      return;
    }
    const std::string temp = TemporaryFileFor(Target_);
    TOpened created = Files_.CreateNew(temp, facts.Attributes);
    // A leftover of a save that stopped half-way.
    if (created.Error == TFileError::Exists && Files_.Remove(temp) == Ok)
      created = Files_.CreateNew(temp, facts.Attributes);
    if (!created.File) {
      // The folder takes no new file; the file itself may still be writable.
      if (!Closed(WriteInPlace())) Fail();
      return;
    }
    const bool written = created.File->Write(0, Bytes_) == Ok && created.File->Flush() == Ok;
    // Closed before anything else, so that it can be removed; where the close fails, what the file
    // holds tells whether the bytes arrived.
    const bool closed = created.File->Close() == Ok;
    if (!written || (!closed && !ReadsAsNewBytes(temp))) {
      Files_.Remove(temp);
      Fail();
    }
    if (!backupFree) {
      MoveIn(temp);
      return;
    }
    switch (ReplacePatiently(temp, backup).Result) {
      case TReplaceResult::Replaced:
        Files_.Remove(backup);
        return;
      case TReplaceResult::Refused:
        MoveIn(temp);
        return;
      case TReplaceResult::MovedAside:
        if (Files_.Move(temp, Target_, TMoveMode::KeepExisting) == Ok) {
          Files_.Remove(backup);
          return;
        }
        if (Files_.Move(backup, Target_, TMoveMode::KeepExisting) == Ok) Files_.Remove(temp);
        // Otherwise the old bytes stay under the backup name, where the next read and save find
        // them, and the new ones under the temporary name.
        Fail();
    }
  }

  // Another program that holds the file without sharing its deletion (a sync client, a virus
  // scanner) usually lets go within moments.
  TReplaced ReplacePatiently(const std::string& temp, const std::string& backup) {
    for (const unsigned pause : {50u, 100u, 200u, 400u}) {
      const TReplaced replaced = Files_.Replace(Target_, temp, backup);
      if (replaced.Result != TReplaceResult::Refused || replaced.Error != TFileError::SharingViolation) return replaced;
      Files_.Pause(pause);
    }
    return Files_.Replace(Target_, temp, backup);
  }

  // The replace was refused: a rename over the file, or else the file written over in place.
  void MoveIn(const std::string& temp) {
    if (Files_.Move(temp, Target_, TMoveMode::ReplaceExisting) == Ok) return;
    const bool written = Closed(WriteInPlace());
    Files_.Remove(temp);
    if (!written) Fail();
  }

  // Writes the file over in place, so that every name it has sees the new bytes. They go to the
  // file's tail first, and the front changes only once the tail is on disk: a power cut at any
  // moment leaves the old text whole (NULs end it before the tail), or a whole tail, which the next
  // read takes whatever the front holds. A failure before the tail is on disk takes it back.
  TInPlace WriteInPlace() {
    TOpened opened = Files_.OpenForUpdate(Target_);
    TInPlace write{std::move(opened.File)};
    if (!write.File) return write;
    TOpenFile& file = *write.File;
    std::string old;
    if (file.ReadAll(old) != Ok) return write;
    // An earlier write stopped with its tail in place: its front is finished first, so that the
    // tail about to be written is the file's only one.
    if (const std::optional<std::string_view> tail = TailOf(old)) {
      old = std::string(*tail);
      if (!Finish(file, old)) return write;
    }
    const std::size_t tailAt = std::max(old.size(), Bytes_.size()) + TextEnd;
    std::string tail(tailAt - old.size(), '\0');
    tail += Bytes_;
    if (file.Write(old.size(), tail) != Ok || file.Write(tailAt + Bytes_.size(), FooterOf(Bytes_)) != Ok) {
      // What was written lies behind the NULs, without its footer: the old text still reads whole.
      file.Truncate(old.size());
      return write;
    }
    // Not known to be on disk: taken back where it can be; where not, the file reads as the new
    // bytes already.
    if (file.Flush() != Ok && file.Truncate(old.size()) == Ok) {
      file.Flush();
      return write;
    }
    write.Done = true;
    // Until this is through, the tail holds the new bytes.
    Finish(file, Bytes_);
    return write;
  }

  // Puts the bytes at the front and cuts the file behind them, the tail holding them meanwhile.
  static bool Finish(TOpenFile& file, std::string_view bytes) {
    return file.Write(0, bytes) == Ok && file.Flush() == Ok && file.Truncate(bytes.size()) == Ok && file.Flush() == Ok;
  }

  // Whether the next read gives the new bytes, once the file is closed.
  bool Closed(const TInPlace& write) {
    if (!write.File) return false;
    if (write.File->Close() == Ok || !write.Done) return write.Done;
    // A close that fails may have lost what was written (a network share's write-behind).
    return ReadsAsNewBytes(Target_);
  }

  // A read that fails is tried once more before the bytes count as lost.
  bool ReadsAsNewBytes(const std::string& path) {
    std::string now;
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (Files_.ReadFile(path, now) == Ok) return Settled(std::move(now)) == Bytes_;
    }
    return false;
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
  if (error != Ok && error != TFileError::NotFound) throw EFOpenError(path);
  if (error == Ok && !bytes.empty()) return Settled(std::move(bytes));
  // Missing or empty: a save may have stopped with the old file moved aside.
  const TFileFacts facts = files.Inspect(path);
  const TStopped stopped = StoppedSaveAt(files, facts);
  if (stopped.Kind == TStopped::CannotTell) throw EFOpenError(stopped.Unseen);
  if (stopped.Kind == TStopped::Yes) {
    const std::string backup = BackupFileFor(facts.FinalPath);
    std::string old;
    const TFileError backupError = files.ReadFile(backup, old);
    if (backupError == Ok) return Settled(std::move(old));
    if (backupError != TFileError::NotFound) throw EFOpenError(backup);
  }
  if (error == Ok) return bytes;
  return std::nullopt;
}

void ReplaceWholeFile(TFileSystem& files, const std::string& path, std::string_view bytes) {
  TSave(files, path, bytes).Run();
}
