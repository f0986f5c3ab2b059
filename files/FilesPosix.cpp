// The file system for the native build; the Windows build has its own.

#include "files/FileSystem.h"
#include "files/Paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <ctime>
#include <memory>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Owns one descriptor and closes it at the end of its scope. Copying is deleted because two owners
// would close the same number twice, the second time perhaps after it was given to another file.
class TFileDescriptor {
public:
  explicit TFileDescriptor(int fd) : Fd_(fd) {}
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  ~TFileDescriptor() {
    if (Fd_ >= 0) ::close(Fd_);
  }
  int Get() const { return Fd_; }
  bool Valid() const { return Fd_ >= 0; }
  // Closes now, so that a failing close counts.
  bool Close() {
    const int fd = Fd_;
    // Cleared before the close, so that the destructor does not close the number again even when
    // this close fails.
    Fd_ = -1;
    return fd >= 0 && ::close(fd) == 0;
  }

private:
  int Fd_;
};

struct TErrnoMeaning {
  int Errno;
  TFileError Error;
};

// Searched in order by LastError; an errno that is not listed becomes Io.
constexpr TErrnoMeaning ErrnoMeanings[] = {
    {ENOENT, TFileError::NotFound},        {ENOTDIR, TFileError::NotFound},         {EEXIST, TFileError::Exists},
    {EACCES, TFileError::AccessDenied},    {EPERM, TFileError::AccessDenied},       {EROFS, TFileError::AccessDenied},
    {ENOSPC, TFileError::DiskFull},        {EDQUOT, TFileError::DiskFull},          {EFBIG, TFileError::DiskFull},
    {EBUSY, TFileError::SharingViolation}, {ETXTBSY, TFileError::SharingViolation},
};

// Reads errno, so it has to run straight after the failing call, before another call can overwrite
// it.
TFileError LastError() {
  for (const TErrnoMeaning& meaning : ErrnoMeanings)
    if (meaning.Errno == errno) return meaning.Error;
  return TFileError::Io;
}

TFileError Result(bool ok) { return ok ? TFileError::None : LastError(); }

// A path with a NUL in it cannot name a file; open() would see only its first part.
bool Nameable(const std::string& path) { return !path.empty() && path.find('\0') == std::string::npos; }

// "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A rename changes the folder's entries and not the file's bytes, so it is the folder that has to
// be synced.
void SyncFolderOf(const std::string& path) {
  TFileDescriptor dir(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Valid()) ::fsync(dir.Get());
}

// What the path's links lead to, also where the last of them names nothing.
std::string Resolved(const std::string& path) {
  std::string current = path;
  // The limit ends the walk where links lead back to each other.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat entry {};
    if (::lstat(current.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) break;
    char target[PATH_MAX];
    const ssize_t length = ::readlink(current.c_str(), target, sizeof target);
    // readlink cuts a long target off without an error, so a completely filled buffer may hold
    // only part of it and is not followed.
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof target) break;
    const std::string next(target, static_cast<std::size_t>(length));
    if (next.front() == '/') {
      current = next;
    } else {
      // A relative target counts from the link's own folder: "/etc/a" pointing to "../b/c" becomes
      // "/etc/../b/c", which realpath below turns into "/b/c" if "/b" is a plain folder.
      current = FolderOf(current).append("/").append(next);
    }
  }
  // Through links in the folders as well, where those exist.
  std::unique_ptr<char, decltype(&std::free)> folder(::realpath(FolderOf(current).c_str(), nullptr), &std::free);
  // realpath needs every part of its path to exist, so it is asked for the folder only and the
  // last name is added back, whether or not it names anything. Without the folder, the path stays
  // as far as the links led.
  if (!folder) return current;
  const std::size_t slash = current.rfind('/');
  return std::string(folder.get()) + "/" + (slash == std::string::npos ? current : current.substr(slash + 1));
}

TFileFacts FactsOf(const std::string& path, const struct stat& info) {
  TFileFacts facts;
  // Everything that is not a folder counts as a File here, even a FIFO or a device; ReadFile tells
  // those apart itself.
  facts.Kind = S_ISDIR(info.st_mode) ? TFileFacts::Folder : TFileFacts::File;
  facts.FinalPath = Resolved(path);
  // Root may write it, but the user made it read-only.
  facts.ReadOnly = (info.st_mode & 0222) == 0 || ::access(facts.FinalPath.c_str(), W_OK) != 0;
  facts.Links = static_cast<std::uint32_t>(info.st_nlink);
  // Drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes 0644,
  // the form CreateNew takes.
  facts.Attributes = info.st_mode & 07777;
  facts.Size = static_cast<std::uint64_t>(info.st_size);
  return facts;
}

class TPosixFile final : public TOpenFile {
public:
  explicit TPosixFile(int fd) : File_(fd) {}

  TFileError ReadAll(std::string& bytes) override {
    bytes.clear();
    char buffer[65536];
    // pread is given its offset, so the reading starts at byte 0 whatever was read or written
    // before.
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(File_.Get(), buffer, sizeof buffer, at);
      // A signal interrupted the call before it moved a byte, so the same read is simply tried
      // again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return LastError();
      if (n == 0) return TFileError::None;
      bytes.append(buffer, static_cast<std::size_t>(n));
      at += n;
    }
  }

  TFileError Write(std::uint64_t offset, std::string_view bytes) override {
    auto at = static_cast<off_t>(offset);
    while (!bytes.empty()) {
      const ssize_t n = ::pwrite(File_.Get(), bytes.data(), bytes.size(), at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return LastError();
      // pwrite may take fewer bytes than offered. If it takes 4 of 10 at offset 100, the next
      // round writes the other 6 at 104.
      bytes.remove_prefix(static_cast<std::size_t>(n));
      at += n;
    }
    return TFileError::None;
  }

  TFileError Truncate(std::uint64_t size) override {
    return Result(::ftruncate(File_.Get(), static_cast<off_t>(size)) == 0);
  }
  TFileError Flush() override { return Result(::fsync(File_.Get()) == 0); }
  TFileError Close() override { return Result(File_.Close()); }

private:
  TFileDescriptor File_;
};

// Takes the result of open directly, since a negative fd is explained by the errno that open left.
// On success the new file object owns the descriptor.
TOpened Opened(int fd) {
  if (fd < 0) return {nullptr, LastError()};
  return {std::make_unique<TPosixFile>(fd), TFileError::None};
}

class TPosixFileSystem final : public TFileSystem {
public:
  bool IsFullPath(const std::string& path) const override { return IsFullPosixPath(path); }

  TFileFacts Inspect(const std::string& path) override {
    if (!Nameable(path)) return {TFileFacts::Unknown, {}};
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return FactsOf(path, info);
    // stat follows links, so a link to nothing arrives here too, and Resolved gives the place it
    // names. Other failures, such as a folder that may not be searched, do not prove the file
    // absent and give Unknown.
    if (errno == ENOENT || errno == ENOTDIR) return {TFileFacts::Missing, Resolved(path)};
    return {TFileFacts::Unknown, {}};
  }

  TFileError ReadFile(const std::string& path, std::string& bytes) override {
    if (!Nameable(path)) return TFileError::NotFound;
    // Non-blocking, so that a FIFO at the path is refused rather than waited on.
    TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.Valid()) return LastError();
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) return LastError();
    // Opening a folder for reading succeeds on POSIX, so the kind is checked afterwards, and on
    // the descriptor, so that it is the kind of the very file being read.
    if (S_ISDIR(info.st_mode)) return TFileError::NotFound;
    if (!S_ISREG(info.st_mode)) return TFileError::AccessDenied;
    // Read straight into the text, which grows should the file grow meanwhile.
    bytes.assign(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t size = 0;
    for (;;) {
      // The spare byte lets a file of unchanged size end without growing the buffer: 100 bytes get
      // 101, the first read fills 100, and the next finds the end. Only a file that grew fills all
      // 101, and the buffer doubles to 202. The extra byte also keeps an empty file's buffer from
      // starting at 0, which doubling could not enlarge.
      if (size == bytes.size()) bytes.resize(bytes.size() * 2);
      const ssize_t n = ::read(file.Get(), bytes.data() + size, bytes.size() - size);
      if (n == 0) break;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return LastError();
      size += static_cast<std::size_t>(n);
    }
    // Cuts off the zero bytes that were never read into.
    bytes.resize(size);
    return TFileError::None;
  }

  TFileError CreateEmpty(const std::string& path, TFileFacts& made) override {
    if (!Nameable(path)) return TFileError::AccessDenied;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // An exclusive creation refuses a link even to nothing; through one, the file it names.
    struct stat entry {};
    // lstat looks at the link itself while access follows it, so both tests together pick out a
    // link whose target cannot be reached. A regular file or a link to an existing one keeps the
    // EEXIST of the first open and is reported as Exists.
    if (fd < 0 && errno == EEXIST && ::lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode) &&
        ::access(path.c_str(), F_OK) != 0)
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    TFileDescriptor file(fd);
    if (!file.Valid()) return LastError();
    struct stat info {};
    // The close is checked as well, because some file systems report a failed creation or write
    // only then.
    if (::fstat(file.Get(), &info) != 0 || !file.Close()) return LastError();
    made = FactsOf(path, info);
    return TFileError::None;
  }

  TOpened CreateNew(const std::string& path, std::uint32_t attributes) override {
    if (!Nameable(path)) return {nullptr, TFileError::AccessDenied};
    // A mode of 0 means that no attributes were given; the file then gets 0666 less the umask,
    // like any new file.
    const auto mode = static_cast<mode_t>(attributes & 07777);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode ? mode : 0666);
    // The creation mode went through the umask; the replacement keeps the old file's mode.
    if (fd >= 0 && mode) ::fchmod(fd, mode);
    return Opened(fd);
  }

  TOpened OpenForUpdate(const std::string& path) override {
    if (!Nameable(path)) return {nullptr, TFileError::NotFound};
    // Without O_CREAT, a file that has disappeared gives NotFound instead of being made anew.
    return Opened(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  }

  // A rename over the file is one step here; nothing is ever moved aside.
  TReplaced Replace(const std::string& file, const std::string& replacement, const std::string&) override {
    const TFileError error = Move(replacement, file, TMoveMode::ReplaceExisting);
    if (error == TFileError::None) return {TReplaceResult::Replaced};
    // A failed rename leaves both files under their own names, which is the state Refused stands
    // for.
    return {TReplaceResult::Refused, error};
  }

  // The folder is synced, so that the rename is on disk when the call returns.
  TFileError Move(const std::string& from, const std::string& to, TMoveMode mode) override {
    if (!Nameable(from) || !Nameable(to)) return TFileError::NotFound;
    // Both ways of renaming leave their reason in errno, so LastError follows at once, before the
    // folder is synced.
    if (mode == TMoveMode::ReplaceExisting ? ::rename(from.c_str(), to.c_str()) != 0 : !RenameKeepingExisting(from, to))
      return LastError();
    SyncFolderOf(to);
    return TFileError::None;
  }

  TFileError Remove(const std::string& path) override {
    if (!Nameable(path)) return TFileError::NotFound;
    return Result(::unlink(path.c_str()) == 0);
  }

  void Pause(unsigned milliseconds) override {
    // The nanoseconds must stay below one second, hence the split: 1500 ms becomes 1 s and
    // 500000000 ns.
    timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // An interrupted nanosleep stores the time left in wait, so the next round sleeps only the
    // remainder.
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
  }

private:
  // Where the file system cannot refuse to replace, a second name made and the first removed.
  static bool RenameKeepingExisting(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    if (::unlink(from.c_str()) == 0) return true;
    // Not moved after all: the second name goes again.
    const int error = errno;
    ::unlink(to.c_str());
    errno = error;
    return false;
  }
};

}  // namespace

// Made at the first call and shared by all callers; it holds no data of its own.
TFileSystem& SystemFileSystem() {
  static TPosixFileSystem files;
  return files;
}
