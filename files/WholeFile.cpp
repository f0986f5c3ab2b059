#include "files/WholeFile.h"

#include "files/FileErrors.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

namespace {

constexpr TFileError Ok = TFileError::None;

// A file written over in place first receives, behind its old text, a journal: NULs that end the
// old text (in UTF-16 too, whichever byte they start at), up to an even offset, so that a UTF-16
// editor pairs the bytes behind them as they were written; a header line; the new bytes; and a
// copy of the old text, which tells a front the save left (old, new, or torn between them) from
// one a user edited since. The header holds no NUL, so that an editor turning NULs into spaces
// keeps it: the mark, then the new size, the old size, the NULs' count, the checksum of the new
// bytes and the copy, and the checksum of the header so far, each in 16 hex digits; then CR LF.
constexpr std::string_view JournalMark = "TemoHand journal";
constexpr std::size_t Digits = 16;
constexpr std::size_t HeaderSize = JournalMark.size() + 5 * Digits + 2;
constexpr std::size_t TextEnd = 4;

// FNV-1a, 64 bits: a torn or edited journal does not match it.
std::uint64_t Checksum(std::string_view bytes) {
  std::uint64_t hash = 0xCBF29CE484222325u;
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
  return hash;
}

std::string Hex(std::uint64_t value) {
  std::string digits(Digits, '0');
  for (std::size_t i = Digits; i-- > 0; value >>= 4) digits[i] = "0123456789ABCDEF"[value & 0xF];
  return digits;
}

std::optional<std::uint64_t> HexAt(std::string_view text, std::size_t at) {
  std::uint64_t value = 0;
  for (const char c : text.substr(at, Digits)) {
    const std::size_t digit = std::string_view("0123456789ABCDEF").find(c);
    if (digit == std::string_view::npos) return std::nullopt;
    value = value << 4 | digit;
  }
  return value;
}

struct TJournal {
  std::size_t At = 0;  // of the header; the NULs lie just before it
  std::uint64_t NewSize = 0;
  std::uint64_t OldSize = 0;
  std::uint64_t Nuls = 0;
  std::uint64_t Sum = 0;
};

std::string JournalFor(std::string_view old, std::string_view bytes) {
  std::size_t at = std::max(old.size(), bytes.size()) + TextEnd;
  at += at % 2;
  const std::string data = std::string(bytes) + std::string(old);
  std::string journal(at - old.size(), '\0');
  std::string header =
      std::string(JournalMark) + Hex(bytes.size()) + Hex(old.size()) + Hex(at - old.size()) + Hex(Checksum(data));
  header += Hex(Checksum(header));
  return journal + header + "\r\n" + data;
}

std::optional<TJournal> JournalAt(std::string_view content, std::size_t at) {
  if (content.size() - at < HeaderSize || content.substr(at + HeaderSize - 2, 2) != "\r\n") return std::nullopt;
  std::uint64_t fields[5];
  for (std::size_t i = 0; i < 5; ++i) {
    const std::optional<std::uint64_t> field = HexAt(content, at + JournalMark.size() + i * Digits);
    if (!field) return std::nullopt;
    fields[i] = *field;
  }
  if (fields[4] != Checksum(content.substr(at, HeaderSize - 2 - Digits)) || fields[2] > at) return std::nullopt;
  return TJournal{at, fields[0], fields[1], fields[2], fields[3]};
}

// Whether the new bytes and the copy behind the header are whole: then it is the journal a save
// wrote, whatever the text around it holds that looks like one.
bool Whole(std::string_view content, const TJournal& journal) {
  const std::size_t dataAt = journal.At + HeaderSize;
  const std::size_t rest = content.size() - dataAt;
  return journal.NewSize <= rest && journal.OldSize == rest - journal.NewSize &&
         Checksum(content.substr(dataAt)) == journal.Sum;
}

// The whole journal, else the first header, which tells where the text before it ends.
std::optional<TJournal> JournalIn(std::string_view content) {
  std::optional<TJournal> first;
  for (std::size_t at = content.find(JournalMark); at != std::string_view::npos;
       at = content.find(JournalMark, at + 1)) {
    const std::optional<TJournal> journal = JournalAt(content, at);
    if (journal && Whole(content, *journal)) return journal;
    if (!first) first = journal;
  }
  return first;
}

// Whether each byte is the old one or the new one, as a write of the new bytes over the old that
// stopped anywhere leaves them, a sector at a time in any order.
bool LeftBySave(std::string_view front, std::string_view bytes, std::string_view old) {
  for (std::size_t i = 0; i < front.size(); ++i) {
    const char was = i < old.size() ? old[i] : '\0';
    if (front[i] != was && (i >= bytes.size() || front[i] != bytes[i])) return false;
  }
  return true;
}

// What a file holding a journal reads as: its new bytes while everything is as the save left it;
// otherwise what the user wrote, the text before the journal without its NULs (or the spaces an
// editor made of them), as every other program reads it.
std::string_view SettledBy(std::string_view content, const TJournal& journal) {
  const std::size_t dataAt = journal.At + HeaderSize;
  if (Whole(content, journal) && journal.At == journal.OldSize + journal.Nuls) {
    // Whole() found the sizes within the content, so they fit a size_t.
    const auto newSize = static_cast<std::size_t>(journal.NewSize);
    const std::string_view bytes = content.substr(dataAt, newSize);
    const std::string_view old = content.substr(dataAt + newSize);
    if (LeftBySave(content.substr(0, journal.At), bytes, old)) return bytes;
  }
  std::size_t end = journal.At;
  while (end > journal.At - journal.Nuls && (content[end - 1] == '\0' || content[end - 1] == ' ')) --end;
  return content.substr(0, end);
}

// A previous version's tail: NULs, the new bytes, the mark, their size and their checksum, both
// 64 bits little-endian; taken while the NULs before it are as it left them.
constexpr std::size_t PreviousFooterSize = JournalMark.size() + 8 + 8;

std::uint64_t LittleEndianAt(std::string_view bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

std::optional<std::string_view> PreviousTailOf(std::string_view content) {
  if (content.size() < PreviousFooterSize + TextEnd) return std::nullopt;
  const std::string_view footer = content.substr(content.size() - PreviousFooterSize);
  if (footer.substr(0, JournalMark.size()) != JournalMark) return std::nullopt;
  const std::uint64_t stored = LittleEndianAt(footer, JournalMark.size());
  if (stored > content.size() - PreviousFooterSize - TextEnd) return std::nullopt;
  const auto size = static_cast<std::size_t>(stored);
  const std::size_t at = content.size() - PreviousFooterSize - size;
  const std::string_view bytes = content.substr(at, size);
  if (Checksum(bytes) != LittleEndianAt(footer, JournalMark.size() + 8)) return std::nullopt;
  if (content.substr(at - TextEnd, TextEnd) != std::string_view("\0\0\0\0", TextEnd)) return std::nullopt;
  return bytes;
}

// The settings a file's content holds.
std::string Settled(std::string content) {
  if (const std::optional<TJournal> journal = JournalIn(content)) return std::string(SettledBy(content, *journal));
  if (const std::optional<std::string_view> tail = PreviousTailOf(content)) return std::string(*tail);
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
    if (error != Ok) Fail();
    Made_ = true;
    // Where the file made cannot be named, it goes again by the path resolved above, where
    // nothing was.
    if (!Files_.IsFullPath(made.FinalPath)) Fail();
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
        if (Files_.Move(backup, Target_, TMoveMode::KeepExisting) == Ok) {
          Files_.Remove(temp);
        } else if (Made_) {
          // The file moved aside is the empty one this save made: there was none before.
          Files_.Remove(backup);
          Files_.Remove(temp);
        }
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

  // Writes the file over in place, so that every name it has sees the new bytes. They go to a
  // journal behind the old text first, and the front changes only once the journal is on disk: a
  // power cut at any moment leaves the old text whole (NULs end it before the journal), or a whole
  // journal beside a front that is old, new or torn between them, which the next read takes as
  // the new bytes. A failure before the journal is on disk takes it back.
  TInPlace WriteInPlace() {
    TOpened opened = Files_.OpenForUpdate(Target_);
    TInPlace write{std::move(opened.File)};
    if (!write.File) return write;
    TOpenFile& file = *write.File;
    std::string old;
    if (file.ReadAll(old) != Ok) return write;
    // An earlier write that stopped left its journal: the file is first made to hold what it reads
    // as, so that the journal about to be written is its only one.
    if (std::string settled = Settled(old); settled != old) {
      if (!Finish(file, settled)) return write;
      old = std::move(settled);
    }
    if (file.Write(old.size(), JournalFor(old, Bytes_)) != Ok) {
      // What was written lies behind the NULs, not whole: the old text still reads as it was.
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
    // Until this is through, the journal holds the new bytes.
    Finish(file, Bytes_);
    return write;
  }

  // Puts the bytes at the front and cuts the file behind them, the journal holding them meanwhile.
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
