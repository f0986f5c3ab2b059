// File access and upper-casing for the native build; the Windows build has its own.

#include "settings/Cp932Upper.h"
#include "settings/FileErrors.h"
#include "settings/Platform.h"

#include <cerrno>
#include <cstdlib>
#include <cwctype>
#include <fcntl.h>
#include <iconv.h>
#include <locale.h>
#include <memory>
#include <stdexcept>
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

// The system code page of the Japanese Windows this program is for.
constexpr const char* AnsiCodePage = "CP932";

// Owns one conversion descriptor.
class TConversion {
public:
  TConversion(const char* to, const char* from) : Cd_(::iconv_open(to, from)) {
    if (Cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("no conversion from ") + from);
  }
  TConversion(const TConversion&) = delete;
  TConversion& operator=(const TConversion&) = delete;
  ~TConversion() { ::iconv_close(Cd_); }

  // Converts the text; onInvalid is called at each byte that cannot be converted and returns
  // false to give up.
  template <class TOnInvalid>
  bool Convert(std::string_view text, std::string& out, TOnInvalid&& onInvalid) {
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char buffer[4096];
    while (inLeft > 0) {
      char* next = buffer;
      std::size_t outLeft = sizeof buffer;
      const std::size_t result = ::iconv(Cd_, &in, &inLeft, &next, &outLeft);
      out.append(buffer, static_cast<std::size_t>(next - buffer));
      if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
      if (!onInvalid(out)) return false;
      ++in;
      --inLeft;
      ::iconv(Cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return true;
  }

private:
  iconv_t Cd_;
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

// Writes the file over in place, through a link if it is one, or makes it. Every name of the
// file sees the new bytes; truncated only at the end, it needs no more room than it had.
bool WriteInPlace(const std::string& path, std::string_view bytes) {
  TFileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  return file.Valid() && WriteAll(file.Get(), bytes) &&
         ::ftruncate(file.Get(), static_cast<off_t>(bytes.size())) == 0 && ::fsync(file.Get()) == 0 && file.Close();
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
  if (::stat(path.c_str(), &old) != 0) {
    // No old file to lose. Created through the path, a link to nothing makes the file it names
    // and stays a link, where a replacement would put a file in its place.
    if (!WriteInPlace(path, bytes)) throw EFCreateError(path);
    return;
  }
  // Through a symbolic link, the file it names is replaced in its own folder; the link stays.
  std::string target = path;
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode)) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) throw EFCreateError(path);
    target = resolved.get();
  }
  // A read-only file stays as it is; root may write it, but the user made it read-only.
  if (!S_ISDIR(old.st_mode) && ((old.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0))
    throw EFCreateError(path);
  // A replacement would be a new file under this name only; every other name would keep the old.
  if (S_ISREG(old.st_mode) && old.st_nlink > 1) {
    if (!WriteInPlace(target, bytes)) throw EFCreateError(path);
    return;
  }

  const std::string tempPath = TemporaryFileFor(target);
  TFileDescriptor temp(CreateTemporary(tempPath, old.st_mode & 07777));
  if (!temp.Valid()) {
    // The folder takes no new file; the file itself may still be writable.
    if (!WriteInPlace(target, bytes)) throw EFCreateError(path);
    return;
  }
  // The creation mode went through the umask; the replacement keeps the old file's mode.
  ::fchmod(temp.Get(), old.st_mode & 07777);

  if (!WriteSynced(temp, bytes)) {
    ::unlink(tempPath.c_str());
    throw EFCreateError(path);
  }
  if (::rename(tempPath.c_str(), target.c_str()) != 0) {
    ::unlink(tempPath.c_str());
    if (!WriteInPlace(target, bytes)) throw EFCreateError(path);
    return;
  }
  SyncFolderOf(target);
}

void AnsiUpperCase(std::string& text) { UpperCaseCp932(text); }

char32_t UnicodeUpperCase(char32_t c) {
  static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  if (!utf8) return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
  return static_cast<char32_t>(::towupper_l(static_cast<wint_t>(c), utf8));
}

std::string AnsiToUtf8(std::string_view text) {
  TConversion conversion("UTF-8", AnsiCodePage);
  std::string utf8;
  conversion.Convert(text, utf8, [](std::string& out) {
    out += "\xEF\xBF\xBD";  // U+FFFD
    return true;
  });
  return utf8;
}

std::optional<std::string> Utf8ToAnsi(std::string_view utf8) {
  TConversion conversion(AnsiCodePage, "UTF-8");
  std::string ansi;
  if (!conversion.Convert(utf8, ansi, [](std::string&) { return false; })) return std::nullopt;
  // Only an exact mapping counts, as with Windows' WC_NO_BEST_FIT_CHARS.
  if (AnsiToUtf8(ansi) != utf8) return std::nullopt;
  return ansi;
}
