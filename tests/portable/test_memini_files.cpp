// The settings store on real files: missing files, the two file errors, and the save that
// replaces the file in one step or, where the folder refuses, rewrites it in place.

#include "settings/MemIniFile.h"
#include "settings/CodePages.h"
#include "files/WholeFile.h"
#include "tests/shared/Files.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#ifdef _WIN32
#include "base/Owners.h"

#include <windows.h>
#else
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using support::PathFromUtf8;
using support::ReadBytes;
using support::Utf8;
using support::WriteBytes;

// Both error types have to derive from std::runtime_error, so a handler for the standard type also
// takes them. The check runs at compile time: a changed base class stops the build instead of
// failing a test.
static_assert(std::is_base_of_v<std::runtime_error, EFOpenError>);
static_assert(std::is_base_of_v<std::runtime_error, EFCreateError>);

// At 55 bytes this is longer than a save such as "[Old]\r\nKey=7\r\n\r\n", which has 16, so a
// rewrite in place that did not cut the file would leave old bytes at its end and fail the
// comparison. It is already in the form the store writes, so it comes back byte for byte when a
// test only adds a section.
constexpr std::string_view OldContent = "[Old]\r\nKey=a value that is longer than the new file\r\n\r\n";

// The path stands in the message just as the caller gave it, so the tests can compare the whole
// text.
std::string OpenErrorText(const std::string& path) { return "ファイル " + path + " は開けません"; }
std::string CreateErrorText(const std::string& path) { return "ファイル " + path + " を作成できません"; }

// Catches EFOpenError alone, so another exception leaves the helper and fails the test. When
// nothing is thrown it records a failure and returns an empty text, which then fails the caller's
// comparison too.
std::string ExpectOpenError(const std::string& path) {
  try {
    TMemIniFile ini(path);
  } catch (const EFOpenError& error) {
    return error.what();
  }
  ADD_FAILURE() << "no EFOpenError for " << path;
  return {};
}

// Works like ExpectOpenError, for the save. The store must already be built, so an error from
// loading is not mistaken for one from saving.
std::string ExpectCreateError(const TMemIniFile& ini) {
  try {
    ini.UpdateFile();
  } catch (const EFCreateError& error) {
    return error.what();
  }
  ADD_FAILURE() << "no EFCreateError for " << ini.FileName();
  return {};
}

#ifdef _WIN32
// Another program's handle on the file, with the sharing it allows.
THandle HoldFile(const std::string& path, DWORD share) {
  // The hold lasts as long as the returned owner, so callers keep it in a named variable. A failed
  // hold is reported with EXPECT_TRUE because the ASSERT macros cannot be used in a function that
  // returns a value.
  THandle held = support::HoldFile(PathFromUtf8(path), GENERIC_READ, share);
  EXPECT_TRUE(held) << "could not hold " << path;
  return held;
}
#endif

TEST(MemIniFileFiles, LoadsWhatUpdateFileWrote) {
  support::TempFolder folder(u8"設定");
  const std::string path = folder.File("テモの手.ini");
  TMemIniFile ini(path);
  EXPECT_EQ(ini.FileName(), path);
  // The bytes 83 65 83 82 are not valid UTF-8, so the checks below also show that such a value
  // goes to disk and back without conversion.
  ini.WriteString("Morvale", "Path", "C:\\\x83\x65\x83\x82\\Mvl.exe");
  ini.WriteInteger("Hide", "KeyCode", 393287);
  ini.UpdateFile();
  EXPECT_EQ(ReadBytes(path), ini.Text());
  EXPECT_EQ(TMemIniFile(path).Text(), ini.Text());
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"テモの手.ini"});
}

// Prepare gets the folder, not the path, since a case may have to put something beside or above
// the settings file. File is relative to that folder.
struct TNoFileCase {
  std::string_view Name;
  std::string_view File;
  std::function<void(const support::TempFolder&)> Prepare;
};

// Each case counts as having no settings yet, so the constructor must not throw. The open error is
// kept for a file that is there but cannot be read, as the next test shows.
TEST(MemIniFileFiles, NoFileAtThePathGivesAnEmptyStore) {
  const TNoFileCase cases[] = {
      {"missing file", "TemoHand.ini", [](const support::TempFolder&) {}},
      {"a folder", "TemoHand.ini",
       [](const support::TempFolder& f) { fs::create_directory(PathFromUtf8(f.File("TemoHand.ini"))); }},
      {"below a missing folder", "none/TemoHand.ini", [](const support::TempFolder&) {}},
      {"below a file", "file/TemoHand.ini",
       [](const support::TempFolder& f) { WriteBytes(f.File("file"), "[S]\r\nA=1\r\n"); }},
  };
  // A new folder for each case keeps what one Prepare made out of the next, as the cases share
  // file names.
  for (const auto& c : cases) {
    support::TempFolder folder(u8"設定");
    c.Prepare(folder);
    const std::string path = folder.File(c.File);
    TMemIniFile ini(path);
    EXPECT_EQ(ini.Text(), "") << c.Name;
    // In the case below a file, that file holds A=1 in [S]. Getting 5 shows that the store did not
    // read the parent in place of the missing path.
    EXPECT_EQ(ini.ReadInteger("S", "A", 5), 5) << c.Name;
  }
  EXPECT_EQ(TMemIniFile("").Text(), "");
}

TEST(MemIniFileFiles, FileThatCannotBeReadFailsWithTheOpenError) {
  support::TempFolder folder(u8"設定");
  const std::string path = folder.File("TemoHand.ini");
#ifdef _WIN32
  WriteBytes(path, OldContent);
  // With a share mode of 0, any later open for reading fails while the handle lives, so it has to
  // stay in scope until the check at the end.
  const THandle held = HoldFile(path, 0);
#else
  // Root reads any file whatever its mode; a FIFO is a file the store will not read.
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
#endif
  // A plain blocking open of a FIFO with no writer waits for one, so the store has to refuse it
  // rather than wait. A hang here means that this refusal is gone.
  EXPECT_EQ(ExpectOpenError(path), OpenErrorText(path));
}

struct TCreateErrorCase {
  std::string_view Name;
  std::string_view File;
  std::function<void(const std::string& path)> Prepare;
};

TEST(MemIniFileFiles, FileThatCannotBeCreatedFailsWithTheCreateError) {
  const TCreateErrorCase cases[] = {
      {"below a missing folder", "none/TemoHand.ini", [](const std::string&) {}},
      {"a folder at the path", "TemoHand.ini",
       [](const std::string& path) {
         fs::create_directory(PathFromUtf8(path));
         // A folder with an entry in it cannot be taken away by a plain remove, as an empty one
         // could, so the path stays blocked for the save.
         WriteBytes(Utf8(PathFromUtf8(path) / "inside"), "x");
       }},
  };
  for (const auto& c : cases) {
    support::TempFolder folder(u8"設定");
    const std::string path = folder.File(c.File);
    c.Prepare(path);
    // Loading succeeds in both cases, as both paths count as having no file. The failure comes at
    // UpdateFile.
    TMemIniFile ini(path);
    ini.WriteString("Hide", "KeyCode", "1");
    // Taken after Prepare and before the save, so a difference later can come only from the failed
    // save.
    const auto before = folder.Names();
    EXPECT_EQ(ExpectCreateError(ini), CreateErrorText(path)) << c.Name;
    EXPECT_EQ(folder.Names(), before) << c.Name << ": something was left behind";
  }
}

TEST(MemIniFileFiles, UpdateReplacesTheWholeFileAndLeavesNoTemporary) {
  support::TempFolder folder(u8"設定");
  const std::string path = folder.File("TemoHand.ini");
  WriteBytes(path, OldContent);
  TMemIniFile ini(path);
  // The constructor has already loaded [Old]. LoadFromText drops it instead of adding to it, so no
  // old section reaches the saved file.
  ini.LoadFromText("[New]\r\nA=1\r\n");
  ini.UpdateFile();
  // The store ends each section with an empty line, hence one more CR LF than the loaded text had.
  EXPECT_EQ(ReadBytes(path), "[New]\r\nA=1\r\n\r\n");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"TemoHand.ini"});
}

TEST(MemIniFileFiles, LeftoverTemporaryOfACrashIsReplaced) {
  support::TempFolder folder(u8"設定");
  const std::string path = folder.File("TemoHand.ini");
  WriteBytes(path, OldContent);
  // The temporary name is derived from the path alone, so a leftover is in the way of the next
  // save. Its 151 bytes exceed the 67 that are saved here, so writing over it without cutting it
  // would leave dots at the end.
  WriteBytes(TemporaryFileFor(path), "left over from a crash, longer than the new content" + std::string(100, '.'));
  TMemIniFile ini(path);
  ini.WriteBool("S", "B", true);
  ini.UpdateFile();
  EXPECT_EQ(ReadBytes(path), std::string(OldContent) + "[S]\r\nB=1\r\n\r\n");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"TemoHand.ini"});
}

TEST(MemIniFileFiles, RewritesInPlaceWhereNoTemporaryCanBeMade) {
  support::TempFolder folder(u8"設定");
  const std::string path = folder.File("TemoHand.ini");
  WriteBytes(path, OldContent);
  // A folder that is not ours holds the temporary file's name.
  const std::string blocker = TemporaryFileFor(path);
  // The folder takes the very name the save would use, and the file put into it keeps it from
  // being removed as an empty folder.
  fs::create_directory(PathFromUtf8(blocker));
  WriteBytes(Utf8(PathFromUtf8(blocker) / "keep"), "mine");

  TMemIniFile ini(path);
  ini.WriteInteger("Old", "Key", 7);
  ini.UpdateFile();
  // 16 bytes replace 55, so this also shows that the rewrite in place cuts the file to its new
  // length.
  EXPECT_EQ(ReadBytes(path), "[Old]\r\nKey=7\r\n\r\n");
  EXPECT_EQ(ReadBytes(Utf8(PathFromUtf8(blocker) / "keep")), "mine");
}

struct THardLinkCase {
  std::string_view Name;
  bool ReadOnly;
};

// Putting a new file at one name would leave the other name on the old content, so a file with two
// names must be written in place. When it is read-only that is not possible either, and the save
// has to fail with both names unchanged.
TEST(MemIniFileFiles, FileWithSeveralNamesIsWrittenForEveryName) {
  const THardLinkCase cases[] = {{"every name reads the save", false}, {"read-only with two names", true}};
  for (const auto& c : cases) {
    support::TempFolder folder(u8"設定");
    const std::string path = folder.File("TemoHand.ini");
    const std::string other = folder.File("sync/other.ini");
    fs::create_directory(PathFromUtf8(folder.File("sync")));
    WriteBytes(path, OldContent);
    ASSERT_TRUE(support::MakeHardLink(PathFromUtf8(path), PathFromUtf8(other))) << c.Name;
    const auto writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if (c.ReadOnly) fs::permissions(PathFromUtf8(path), writable, fs::perm_options::remove);
    TMemIniFile ini(path);
    ini.WriteString("Old", "Key", "new");
    if (c.ReadOnly) {
      EXPECT_EQ(ExpectCreateError(ini), CreateErrorText(path)) << c.Name;
      // Write permission comes back before the folder goes away, since Windows does not delete a
      // read-only file in the ordinary way.
      fs::permissions(PathFromUtf8(path), fs::perms::owner_write, fs::perm_options::add);
    } else {
      ini.UpdateFile();
    }
    const std::string expected = c.ReadOnly ? std::string(OldContent) : "[Old]\r\nKey=new\r\n\r\n";
    EXPECT_EQ(ReadBytes(path), expected) << c.Name;
    EXPECT_EQ(ReadBytes(other), expected) << c.Name << ": the other name kept the old settings";
    // Names lists the top level alone, so other.ini does not appear.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"TemoHand.ini", "sync"})) << c.Name;
  }
}

// On POSIX a rename needs write permission on the folder, not on the file it replaces, so it would
// succeed here. The store therefore has to notice the read-only file itself and refuse.
TEST(MemIniFileFiles, ReadOnlyFileIsLeftAsItWas) {
  support::TempFolder folder(u8"設定");
  const std::string path = folder.File("TemoHand.ini");
  WriteBytes(path, OldContent);
  const auto writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  fs::permissions(PathFromUtf8(path), writable, fs::perm_options::remove);
  TMemIniFile ini(path);
  ini.WriteString("Old", "Key", "new");
  EXPECT_EQ(ExpectCreateError(ini), CreateErrorText(path));
  fs::permissions(PathFromUtf8(path), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(ReadBytes(path), OldContent);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"TemoHand.ini"});
}

#ifdef _WIN32

TEST(MemIniFileFiles, ReplacedFileKeepsItsAttributes) {
  support::TempFolder folder(u8"設定");
  const std::string path = folder.File("TemoHand.ini");
  WriteBytes(path, OldContent);
  const std::wstring widePath = PathFromUtf8(path).wstring();
  // A newly made file would not be hidden, so the save has to carry the attribute over when it
  // replaces the old one.
  ASSERT_TRUE(SetFileAttributesW(widePath.c_str(), FILE_ATTRIBUTE_HIDDEN));
  TMemIniFile ini(path);
  ini.WriteInteger("Old", "Key", 1);
  ini.UpdateFile();
  EXPECT_EQ(ReadBytes(path), "[Old]\r\nKey=1\r\n\r\n");
  EXPECT_TRUE(GetFileAttributesW(widePath.c_str()) & FILE_ATTRIBUTE_HIDDEN) << "no longer hidden";
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"TemoHand.ini"});
}

TEST(MemIniFileFiles, FileHeldWithoutSharingIsNeitherReplacedNorTouched) {
  support::TempFolder folder(u8"設定");
  const std::string path = folder.File("TemoHand.ini");
  WriteBytes(path, OldContent);
  TMemIniFile ini(path);
  // Loaded and changed before the file is held: with a share mode of 0 the constructor would
  // already fail with the open error.
  ini.WriteString("Old", "Key", "new");
  {
    // The block closes the handle before the content is read back, which it would otherwise
    // prevent.
    const THandle held = HoldFile(path, 0);
    EXPECT_EQ(ExpectCreateError(ini), CreateErrorText(path));
  }
  EXPECT_EQ(ReadBytes(path), OldContent);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"TemoHand.ini"});
}

TEST(MemIniFileFiles, FileHeldByAReaderThatSharesWritingIsRewrittenInPlace) {
  support::TempFolder folder(u8"設定");
  const std::string path = folder.File("TemoHand.ini");
  WriteBytes(path, OldContent);
  TMemIniFile ini(path);
  ini.WriteString("Old", "Key", "new");
  {
    // No FILE_SHARE_DELETE, so the file cannot be replaced, but it can be written.
    const THandle held = HoldFile(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ini.UpdateFile();
  }
  EXPECT_EQ(ReadBytes(path), "[Old]\r\nKey=new\r\n\r\n");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"TemoHand.ini"});
}

#else

// Lowers the largest file this process may write, and puts it back.
class TFileSizeLimit {
public:
  // The signal is ignored before the limit goes down, because the default action of SIGXFSZ ends
  // the process; once ignored, the write fails with an error the store can report. The limit holds
  // for the whole process, so an object should live no longer than the save it is for.
  explicit TFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &Saved_);
    OldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = Saved_;
    // Only the soft limit changes. A process without privileges may raise it again up to the hard
    // limit, which the destructor depends on.
    lowered.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;
  ~TFileSizeLimit() {
    // Undone in reverse order, so the signal is still ignored for as long as the low limit holds.
    setrlimit(RLIMIT_FSIZE, &Saved_);
    std::signal(SIGXFSZ, OldHandler_);
  }

private:
  rlimit Saved_{};
  void (*OldHandler_)(int) = nullptr;
};

TEST(MemIniFileFiles, FailedWriteKeepsTheOldFileWhole) {
  support::TempFolder folder(u8"設定");
  const std::string path = folder.File("TemoHand.ini");
  WriteBytes(path, OldContent);
  TMemIniFile ini(path);
  // 4096 bytes of value are well over the limit of 1024 below, so the new content cannot be
  // written whole.
  ini.WriteString("Old", "Key", std::string(4096, 'v'));
  {
    TFileSizeLimit limit(1024);  // as if the disk were full
    // The save must not go on to rewrite the old file in place: that would cut it and then fail at
    // the same limit.
    EXPECT_EQ(ExpectCreateError(ini), CreateErrorText(path));
  }
  EXPECT_EQ(ReadBytes(path), OldContent);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"TemoHand.ini"});
}

TEST(MemIniFileFiles, ReplacedFileKeepsItsMode) {
  support::TempFolder folder(u8"設定");
  const std::string path = folder.File("TemoHand.ini");
  WriteBytes(path, OldContent);
  // 0640 differs from the common default of 0644 and from the 0600 of a private temporary file, so
  // a mode that was not carried over shows.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  TMemIniFile ini(path);
  ini.WriteInteger("Old", "Key", 1);
  ini.UpdateFile();
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permission bits with set-user-ID, set-group-ID
  // and sticky.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadBytes(path), "[Old]\r\nKey=1\r\n\r\n");
}

TEST(MemIniFileFiles, SavingThroughASymbolicLinkReplacesTheFileItNames) {
  support::TempFolder folder(u8"設定");
  const std::string target = folder.File("sync/real.ini");
  const std::string link = folder.File("TemoHand.ini");
  fs::create_directory(PathFromUtf8(folder.File("sync")));
  WriteBytes(target, OldContent);
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  TMemIniFile ini(link);
  ini.WriteInteger("Old", "Key", 2);
  ini.UpdateFile();
  // A rename onto the link's own path would put a plain file there and leave the target with the
  // old settings.
  EXPECT_TRUE(fs::is_symlink(PathFromUtf8(link)));
  EXPECT_EQ(ReadBytes(target), "[Old]\r\nKey=2\r\n\r\n");
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"TemoHand.ini", "sync"}));
  // Counts real.ini alone. The check of Names above does not look into sync, where a temporary
  // file beside the target would be.
  EXPECT_EQ(std::distance(fs::directory_iterator(PathFromUtf8(folder.File("sync"))), fs::directory_iterator()), 1)
      << "a temporary file was left beside the link's file";
}

struct TDanglingLinkCase {
  std::string_view Name;
  std::string_view Target;  // relative to the link's folder
  bool Saved;
};

TEST(MemIniFileFiles, SavingThroughALinkToNothingCreatesTheFileItNames) {
  const TDanglingLinkCase cases[] = {
      {"beside the link", "real.ini", true},
      {"into another folder", "sync/real.ini", true},
      {"into a folder that is not there", "none/real.ini", false},
  };
  for (const auto& c : cases) {
    support::TempFolder folder(u8"設定");
    fs::create_directory(PathFromUtf8(folder.File("sync")));
    const std::string link = folder.File("TemoHand.ini");
    // The target is stored as relative text, which the system resolves from the link's folder and
    // not from the working directory.
    ASSERT_EQ(symlink(std::string(c.Target).c_str(), link.c_str()), 0);
    TMemIniFile ini(link);
    ini.WriteInteger("S", "K", 3);
    if (c.Saved) {
      ini.UpdateFile();
    } else {
      // The message names the link, the path the store was given, and not the missing file behind
      // it.
      EXPECT_EQ(ExpectCreateError(ini), CreateErrorText(link)) << c.Name;
    }
    EXPECT_TRUE(fs::is_symlink(PathFromUtf8(link))) << c.Name;
    // A missing file reads as no value and becomes the empty text, so the failing case also shows
    // that nothing was created at the target.
    EXPECT_EQ(ReadBytes(folder.File(c.Target)).value_or(""), c.Saved ? "[S]\r\nK=3\r\n\r\n" : "") << c.Name;
  }
}

#endif

}  // namespace
