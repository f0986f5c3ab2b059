#pragma once
// The file-system calls a whole-file read and save are made of. Each platform supplies them
// (FilesWin32.cpp, FilesPosix.cpp); tests supply ones that fail on demand, that leave on disk what
// Windows documents for a call that stopped half-way, or that lose at a power cut what was not yet
// made durable. Paths are UTF-8.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// How a call ended. Most callers only need to know whether it failed.
enum class TFileError { None, NotFound, Exists, SharingViolation, AccessDenied, DiskFull, Io };

// What a path names in the end.
struct TFileFacts {
  enum TKind { Missing, File, Folder, Unknown };  // Unknown: it could not be looked at
  TKind Kind = Unknown;
  // The file's own path, through any links, also where a link names nothing; empty where that
  // cannot be told.
  std::string FinalPath;
  bool ReadOnly = false;
  std::uint32_t Links = 1;       // the file's names (hard links)
  std::uint32_t Attributes = 0;  // what a replacement takes over: Windows' attributes, or mode bits
  std::uint64_t Size = 0;
};

// An open file. Close closes it even when it reports a failure.
class TOpenFile {
public:
  virtual ~TOpenFile() = default;
  virtual TFileError ReadAll(std::string& bytes) = 0;
  // A failed write may have written a first part of the bytes, never more.
  virtual TFileError Write(std::uint64_t offset, std::string_view bytes) = 0;
  virtual TFileError Truncate(std::uint64_t size) = 0;
  // Once it succeeds, the file's bytes and size survive a power cut.
  virtual TFileError Flush() = 0;
  virtual TFileError Close() = 0;
};

struct TOpened {
  std::unique_ptr<TOpenFile> File;  // null when the call failed
  TFileError Error = TFileError::None;
};

// Where the bytes are after a replace; Windows' ReplaceFileW documents each state.
enum class TReplaceResult {
  Replaced,    // the replacement is under the file's name, the old file under none
  Refused,     // both are under their own names as before (1175, and 1176 with a backup name)
  MovedAside,  // the old file is under the backup name, the replacement still under its own (1177)
};

struct TReplaced {
  TReplaceResult Result = TReplaceResult::Refused;
  TFileError Error = TFileError::None;  // why it was refused: SharingViolation while another program holds the file
};

enum class TMoveMode { ReplaceExisting, KeepExisting };

class TFileSystem {
public:
  virtual ~TFileSystem() = default;
  // Whether the path names a file below a root, without depending on a current folder, so that a
  // name made by adding to it lies beside it.
  virtual bool IsFullPath(const std::string& path) const = 0;
  virtual TFileFacts Inspect(const std::string& path) = 0;
  // The whole content of the file; NotFound where there is none (a folder is none).
  virtual TFileError ReadFile(const std::string& path, std::string& bytes) = 0;
  // Makes an empty file through the path (through a link to nothing, the file the link names) and
  // tells what it made; Exists when a file was there after all. A failure leaves nothing made; a
  // FinalPath that is not full makes the save remove the file again by the path it resolved.
  virtual TFileError CreateEmpty(const std::string& path, TFileFacts& made) = 0;
  // A file that did not exist yet, with the attributes of TFileFacts; Exists when one does.
  virtual TOpened CreateNew(const std::string& path, std::uint32_t attributes) = 0;
  // An existing file, read and written in place while other programs may read it.
  virtual TOpened OpenForUpdate(const std::string& path) = 0;
  // Puts the replacement under the file's name; the file keeps its attributes, security
  // descriptor and alternate data streams. Where the platform renames the old file away first, it
  // goes to the backup name. Not durable: a power cut may undo it.
  virtual TReplaced Replace(const std::string& file, const std::string& replacement, const std::string& backup) = 0;
  // Renames; Exists where something is at to and the mode keeps it. Asks for write-through, which
  // Windows documents only for a move made as a copy and delete; the save takes a rename within a
  // volume to be as durable as NTFS's log makes it, in order.
  virtual TFileError Move(const std::string& from, const std::string& to, TMoveMode mode) = 0;
  virtual TFileError Remove(const std::string& path) = 0;
  // Waits a moment, while another program holds a file.
  virtual void Pause(unsigned milliseconds) = 0;
};

// The platform's own file system.
TFileSystem& SystemFileSystem();
