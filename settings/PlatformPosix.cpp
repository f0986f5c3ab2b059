// File access and upper-casing for the native build; the Windows build has its own.

#include "settings/Cp932Upper.h"
#include "settings/FileErrors.h"
#include "settings/Platform.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
  // Closes now, so that a failing close counts as a failed write.
  bool Close() {
    const int fd = Fd_;
    Fd_ = -1;
    return ::close(fd) == 0;
  }

private:
  int Fd_;
};

// A path with a NUL in it cannot name a file; open() would see only its first part.
bool Nameable(const std::string& path) { return !path.empty() && path.find('\0') == std::string::npos; }

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool WriteSynced(TFileDescriptor& file, std::string_view bytes) {
  return WriteAll(file.Get(), bytes) && ::fsync(file.Get()) == 0 && file.Close();
}

// The old way: truncate the file and write it again.
bool RewriteInPlace(const std::string& path, std::string_view bytes) {
  TFileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  return file.Valid() && WriteSynced(file, bytes);
}

void SyncFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  TFileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Valid()) ::fsync(dir.Get());
}

// Creates the temporary file afresh; a leftover of an earlier crash is removed first.
int CreateTemporary(const std::string& tempPath, mode_t mode) {
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(tempPath.c_str(), flags, mode);
  if (fd < 0 && errno == EEXIST && ::unlink(tempPath.c_str()) == 0) fd = ::open(tempPath.c_str(), flags, mode);
  return fd;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path) {
  if (!Nameable(path)) return std::nullopt;
  // Non-blocking, so that a FIFO at the path is refused rather than waited on.
  TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.Valid()) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw EFOpenError(path);
  }
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) throw EFOpenError(path);
  if (S_ISDIR(info.st_mode)) return std::nullopt;
  if (!S_ISREG(info.st_mode)) throw EFOpenError(path);

  // Read straight into the text, which grows should the file grow meanwhile.
  std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
  std::size_t size = 0;
  for (;;) {
    if (size == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = ::read(file.Get(), bytes.data() + size, bytes.size() - size);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EFOpenError(path);
    }
    size += static_cast<std::size_t>(n);
  }
  bytes.resize(size);
  return bytes;
}

void ReplaceWholeFile(const std::string& path, std::string_view bytes) {
  if (!Nameable(path)) throw EFCreateError(path);

  struct stat old {};
  const bool exists = ::lstat(path.c_str(), &old) == 0;
  // Renaming over a symbolic link would replace the link, not the file it names.
  if (exists && S_ISLNK(old.st_mode)) {
    if (!RewriteInPlace(path, bytes)) throw EFCreateError(path);
    return;
  }
  // A file made read-only stays as it is, as it would with a rewrite in place.
  if (exists && !S_ISDIR(old.st_mode) && ::access(path.c_str(), W_OK) != 0) throw EFCreateError(path);

  const std::string tempPath = TemporaryFileFor(path);
  TFileDescriptor temp(CreateTemporary(tempPath, exists ? old.st_mode & 07777 : 0666));
  if (!temp.Valid()) {
    // The folder takes no new file; the file itself may still be writable.
    if (!RewriteInPlace(path, bytes)) throw EFCreateError(path);
    return;
  }
  // The creation mode went through the umask; the replacement keeps the old file's mode.
  if (exists) ::fchmod(temp.Get(), old.st_mode & 07777);

  if (!WriteSynced(temp, bytes)) {
    ::unlink(tempPath.c_str());
    throw EFCreateError(path);
  }
  if (::rename(tempPath.c_str(), path.c_str()) != 0) {
    ::unlink(tempPath.c_str());
    if (!RewriteInPlace(path, bytes)) throw EFCreateError(path);
    return;
  }
  SyncFolderOf(path);
}

void AnsiUpperCase(std::string& text) { UpperCaseCp932(text); }
