// What the Windows file calls' answers mean to the save, with the calls answering as Windows
// documents where Wine does not: ReplaceFileW stopping half-way (1175, 1176, 1177), every
// documented failure code, volumes that name no final path, links to nothing and links of other
// kinds read from their reparse data, and Windows' MAX_PATH limit, none of which Wine shows; and
// the flags and path forms the calls are given, which Wine takes whatever they are.

#include "files/FileErrors.h"
#include "files/FilesWin32.h"
#include "files/WholeFile.h"
#include "tests/shared/Files.h"
#include "tests/shared/ReparseData.h"

#include <gtest/gtest.h>

#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Declared ahead because TearDown calls it, while the state it clears (Calls, WithoutLongPaths,
// Pretend, PretendHandle) is defined further down.
void Forget();

// The calls as they were, back after every test.
class FileCallsAnswer : public testing::Test {
protected:
  // The fakes sit in a global table of function pointers, so one left behind would answer in the
  // next test. gtest runs this after a failed ASSERT too. Answer is not reset: each test sets it
  // before a fake reads it.
  void TearDown() override {
    FileCalls = Saved_;
    Forget();
  }

private:
  // Copied when gtest constructs the fixture, anew for each test and before its body runs, so it
  // holds the table as it was before the test put a fake in.
  TFileCalls Saved_ = FileCalls;
};

// What the faked call answers with: FALSE (or INVALID_HANDLE_VALUE) and this error.
DWORD Answer = 0;

// The table holds plain function pointers with the WINAPI calling convention, so a fake can
// capture nothing and takes its error code from the global Answer at the moment it is called.
HANDLE WINAPI FailingCreateFile(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  SetLastError(Answer);
  return INVALID_HANDLE_VALUE;
}
BOOL WINAPI FailingMove(LPCWSTR, LPCWSTR, DWORD) {
  SetLastError(Answer);
  return FALSE;
}
BOOL WINAPI FailingDelete(LPCWSTR) {
  SetLastError(Answer);
  return FALSE;
}
BOOL WINAPI FailingWrite(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) {
  SetLastError(Answer);
  return FALSE;
}
BOOL WINAPI FailingFlush(HANDLE) {
  SetLastError(Answer);
  return FALSE;
}
BOOL WINAPI FailingSetEnd(HANDLE) {
  SetLastError(Answer);
  return FALSE;
}

// ReplaceFileW as Windows documents each way it stops, with a backup name: 1175 and 1176 leave
// both files under their names, 1177 the old file under the backup name.
BOOL WINAPI StoppingReplace(LPCWSTR replaced, LPCWSTR, LPCWSTR backup, DWORD, LPVOID, LPVOID) {
  // With 1177 the old file really goes to the backup name and the replacement stays where it is,
  // so the code under test finds on disk the state that the error tells of. MoveFileExW is called
  // directly, not through FileCalls, and so is neither faked nor recorded.
  if (Answer == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) MoveFileExW(replaced, backup, MOVEFILE_REPLACE_EXISTING);
  // Set after the move, which may change the thread's last error itself.
  SetLastError(Answer);
  return FALSE;
}

// One error code that Windows answers with and the TFileError it must become. Name ends up in the
// test's name.
struct TCallCase {
  const char* Name;
  DWORD Error;
  TFileError Expected;
};

// gtest finds this by argument-dependent lookup when it prints the parameter; without it a failure
// would show the struct as raw bytes.
void PrintTo(const TCallCase& c, std::ostream* out) { *out << c.Name; }

// Several Windows codes share one meaning: a locked range counts as a sharing violation, a
// write-protected disk as access denied, and a vanished network share as a plain I/O error.
const TCallCase OpenCases[] = {
    {"FileNotFound", ERROR_FILE_NOT_FOUND, TFileError::NotFound},
    {"PathNotFound", ERROR_PATH_NOT_FOUND, TFileError::NotFound},
    {"SharingViolation", ERROR_SHARING_VIOLATION, TFileError::SharingViolation},
    {"LockViolation", ERROR_LOCK_VIOLATION, TFileError::SharingViolation},
    {"AccessDenied", ERROR_ACCESS_DENIED, TFileError::AccessDenied},
    {"WriteProtect", ERROR_WRITE_PROTECT, TFileError::AccessDenied},
    {"FileExists", ERROR_FILE_EXISTS, TFileError::Exists},
    {"DiskFull", ERROR_DISK_FULL, TFileError::DiskFull},
    {"DeviceError", ERROR_IO_DEVICE, TFileError::Io},
    {"NetworkGone", ERROR_NETNAME_DELETED, TFileError::Io},
};

// The parameter comes from WithParamInterface and the restoring of the calls from FileCallsAnswer,
// so every row starts from the real table.
class OpenFailures : public FileCallsAnswer, public testing::WithParamInterface<TCallCase> {};

// The fake never reaches the disk, so all three ways of opening get the row's code whether their
// file exists (TemoHand.ini) or not (other.ini). One code must mean the same to each of them.
TEST_P(OpenFailures, MeanWhatWindowsDocuments) {
  support::TempFolder folder;
  const std::string file = folder.File("TemoHand.ini");
  support::WriteBytes(file, "[S]\r\nA=1\r\n");
  Answer = GetParam().Error;
  FileCalls.CreateFile = &FailingCreateFile;
  TFileSystem& files = SystemFileSystem();
  std::string bytes;
  EXPECT_EQ(files.ReadFile(folder.File("other.ini"), bytes), GetParam().Expected) << "ReadFile";
  EXPECT_EQ(files.CreateNew(folder.File("TemoHand.ini.tmp"), 0).Error, GetParam().Expected) << "CreateNew";
  EXPECT_EQ(files.OpenForUpdate(file).Error, GetParam().Expected) << "OpenForUpdate";
}

// The row's name becomes part of the test name, where gtest takes only letters, digits and
// underscores, and no name twice.
INSTANTIATE_TEST_SUITE_P(Codes, OpenFailures, testing::ValuesIn(OpenCases),
                         [](const testing::TestParamInfo<TCallCase>& row) { return std::string(row.param.Name); });

// The fakes go in one group at a time, and each group's rows run before the next is added.
// CreateFile is never faked here, so the file opened for the last group is a real one.
TEST_F(FileCallsAnswer, FailedRenamesRemovalsWritesFlushesAndCutsMeanWhatWindowsDocuments) {
  support::TempFolder folder;
  const std::string file = folder.File("TemoHand.ini");
  const std::string other = folder.File("other.ini");
  support::WriteBytes(file, "[S]\r\nA=1\r\n");
  support::WriteBytes(other, "[S]\r\nB=2\r\n");
  TFileSystem& files = SystemFileSystem();
  struct TRow {
    const char* Name;
    DWORD Error;
    TFileError Expected;
  };
  FileCalls.MoveFileEx = &FailingMove;
  for (const TRow row : {TRow{"exists", ERROR_ALREADY_EXISTS, TFileError::Exists},
                         TRow{"file exists", ERROR_FILE_EXISTS, TFileError::Exists},
                         TRow{"sharing violation", ERROR_SHARING_VIOLATION, TFileError::SharingViolation},
                         TRow{"access denied", ERROR_ACCESS_DENIED, TFileError::AccessDenied}}) {
    // Set before the call, since the fake reads Answer when it runs.
    Answer = row.Error;
    EXPECT_EQ(files.Move(other, file, TMoveMode::KeepExisting), row.Expected) << "Move, " << row.Name;
  }
  FileCalls.DeleteFile = &FailingDelete;
  for (const TRow row : {TRow{"sharing violation", ERROR_SHARING_VIOLATION, TFileError::SharingViolation},
                         TRow{"access denied", ERROR_ACCESS_DENIED, TFileError::AccessDenied}}) {
    Answer = row.Error;
    EXPECT_EQ(files.Remove(other), row.Expected) << "Remove, " << row.Name;
  }
  FileCalls.WriteFile = &FailingWrite;
  FileCalls.FlushFileBuffers = &FailingFlush;
  FileCalls.SetEndOfFile = &FailingSetEnd;
  // A real handle on a real file: the write, flush and cut fail in the fakes, so the file's
  // content stays as it was. All three rows use this one open file, which must take further calls
  // after a failed one.
  const TOpened opened = files.OpenForUpdate(file);
  ASSERT_TRUE(opened.File);
  // Windows has two codes for a full disk, and both must come out as DiskFull.
  for (const TRow row : {TRow{"disk full", ERROR_DISK_FULL, TFileError::DiskFull},
                         TRow{"quota", ERROR_HANDLE_DISK_FULL, TFileError::DiskFull},
                         TRow{"device error", ERROR_IO_DEVICE, TFileError::Io}}) {
    Answer = row.Error;
    EXPECT_EQ(opened.File->Write(0, "x"), row.Expected) << "Write, " << row.Name;
    EXPECT_EQ(opened.File->Flush(), row.Expected) << "Flush, " << row.Name;
    EXPECT_EQ(opened.File->Truncate(1), row.Expected) << "Truncate, " << row.Name;
  }
  // Nine calls have failed on this file by now (three rows of three). Each reported its own error,
  // and closing must not report any of them again.
  EXPECT_EQ(opened.File->Close(), TFileError::None);
}

// Result says where the files were left: Refused for both still under their own names, MovedAside
// for the old file under the backup name. Why carries the reason apart from that.
struct TReplaceCase {
  const char* Name;
  DWORD Error;
  TReplaceResult Result;
  TFileError Why;
};

void PrintTo(const TReplaceCase& c, std::ostream* out) { *out << c.Name; }

// Only 1177 gives MovedAside. 1176 has the same Io reason but leaves both files in place, so the
// reason alone could not tell a caller whether the old file must be looked for under the backup
// name.
const TReplaceCase ReplaceCases[] = {
    {"UnableToRemoveReplaced1175", ERROR_UNABLE_TO_REMOVE_REPLACED, TReplaceResult::Refused,
     TFileError::SharingViolation},
    {"UnableToMoveReplacement1176", ERROR_UNABLE_TO_MOVE_REPLACEMENT, TReplaceResult::Refused, TFileError::Io},
    {"UnableToMoveReplacement1177", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, TReplaceResult::MovedAside, TFileError::Io},
    {"AccessDenied", ERROR_ACCESS_DENIED, TReplaceResult::Refused, TFileError::AccessDenied},
    {"SharingViolation", ERROR_SHARING_VIOLATION, TReplaceResult::Refused, TFileError::SharingViolation},
};

class ReplaceStops : public FileCallsAnswer, public testing::WithParamInterface<TReplaceCase> {};

// The first half checks what a single Replace reports, the second what a whole save makes of it.
// With the replace refused each time, the new content can reach the file only by another way.
TEST_P(ReplaceStops, MeansWhereWindowsLeftTheFilesAndTheSaveStillPutsTheNewOnesInPlace) {
  support::TempFolder folder;
  const std::string file = folder.File("TemoHand.ini");
  const std::string old = "[Old]\r\nA=1\r\n";
  const std::string replacement = "[New]\r\nB=2\r\n";
  support::WriteBytes(file, old);
  support::WriteBytes(folder.File("TemoHand.ini.tmp"), replacement);
  Answer = GetParam().Error;
  FileCalls.ReplaceFile = &StoppingReplace;

  // For 1177 this call leaves no TemoHand.ini: the fake has moved it to TemoHand.ini.old.tmp. For
  // the other rows both files are still where they were.
  const TReplaced replaced =
      SystemFileSystem().Replace(file, folder.File("TemoHand.ini.tmp"), folder.File("TemoHand.ini.old.tmp"));
  EXPECT_EQ(replaced.Result, GetParam().Result);
  EXPECT_EQ(replaced.Error, GetParam().Why);

  // The whole save, from the start, with Windows stopping its replace each time.
  fs::remove(folder / "TemoHand.ini.old.tmp");
  // Removing a name that is not there returns false and does not throw, so this cleaning up serves
  // every row, whichever files its stop left.
  fs::remove(folder / "TemoHand.ini.tmp");
  // Written again because the 1177 row has moved the file away, and the save must start from an
  // existing old file in each row.
  support::WriteBytes(file, old);
  EXPECT_NO_THROW(ReplaceWholeFile(SystemFileSystem(), file, replacement));
  EXPECT_EQ(support::ReadBytes(file), replacement);
  // The whole folder is compared, so a temporary file or a backup that the save forgot would show
  // up by name.
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"TemoHand.ini"}) << "left behind";
}

INSTANTIATE_TEST_SUITE_P(Codes, ReplaceStops, testing::ValuesIn(ReplaceCases),
                         [](const testing::TestParamInfo<TReplaceCase>& row) { return std::string(row.param.Name); });

// ---------------------------------------------------------------- calls held as they were made

// One call as the file system made it: the paths in the form it passed them, and its flags.
struct TCall {
  // The name of the entry in the call table, without the W, as CallsTo compares it.
  std::string Name;
  // The call's first path: for MoveFileEx the old name, for ReplaceFile the file being replaced.
  std::wstring Path;
  std::wstring To;      // MoveFileExW's new name, ReplaceFileW's replacement
  std::wstring Backup;  // ReplaceFileW's backup name; "(none)" for a null one
  // Access, Share and Disposition are filled for CreateFile alone and stay 0 for the others. Flags
  // also holds the flags of MoveFileEx and ReplaceFile.
  DWORD Access = 0;
  DWORD Share = 0;
  DWORD Disposition = 0;
  DWORD Flags = 0;
};

// In the order they were made. Tests clear it just before the step they judge, so that calls from
// preparing the files do not count.
std::vector<TCall> Calls;
// Filled by Record with the table as it stood then, so recording can lie over the real calls or
// over fakes.
TFileCalls Passed;  // what the recording calls pass on to
// Windows 7, or Windows 10 and 11 where no policy lifts the limit: a path of MAX_PATH (260, with
// the NUL) or more reaches nothing unless it is spelt with \\?\.
bool WithoutLongPaths = false;

// wcslen leaves out the NUL, so 259 characters still fit and 260 are too many. A null path, as for
// a replace without a backup name, is never too long.
bool TooLong(LPCWSTR path) {
  return WithoutLongPaths && path != nullptr && std::wcsncmp(path, LR"(\\?\)", 4) != 0 && std::wcslen(path) >= MAX_PATH;
}

// One path over the limit is enough to fail the whole call, as when a file and its temporary name
// fit but the longer backup name does not. The error is set here, so callers only return their own
// failure value.
bool Refused(std::initializer_list<LPCWSTR> paths) {
  for (const LPCWSTR path : paths)
    if (TooLong(path)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return true;
    }
  return false;
}

HANDLE WINAPI RecordedCreateFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD flags, HANDLE model) {
  // Held before the limit is applied, so a call that is then refused still shows in Calls with the
  // path as it was spelt.
  Calls.push_back({"CreateFile", path, {}, {}, access, share, disposition, flags});
  if (Refused({path})) return INVALID_HANDLE_VALUE;
  return Passed.CreateFile(path, access, share, security, disposition, flags, model);
}
DWORD WINAPI RecordedGetFileAttributes(LPCWSTR path) {
  Calls.push_back({"GetFileAttributes", path, {}, {}});
  // This call fails with INVALID_FILE_ATTRIBUTES, not with 0 or FALSE.
  if (Refused({path})) return INVALID_FILE_ATTRIBUTES;
  return Passed.GetFileAttributes(path);
}
BOOL WINAPI RecordedReplaceFile(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID exclude,
                                LPVOID reserved) {
  // A std::wstring cannot be made from a null pointer, so a missing backup name is held as text
  // that no path equals.
  Calls.push_back({"ReplaceFile", replaced, replacement, backup ? backup : L"(none)", 0, 0, 0, flags});
  if (Refused({replaced, replacement, backup})) return FALSE;
  return Passed.ReplaceFile(replaced, replacement, backup, flags, exclude, reserved);
}
BOOL WINAPI RecordedMoveFileEx(LPCWSTR from, LPCWSTR to, DWORD flags) {
  Calls.push_back({"MoveFileEx", from, to, {}, 0, 0, 0, flags});
  if (Refused({from, to})) return FALSE;
  return Passed.MoveFileEx(from, to, flags);
}
BOOL WINAPI RecordedDeleteFile(LPCWSTR path) {
  Calls.push_back({"DeleteFile", path, {}, {}});
  if (Refused({path})) return FALSE;
  return Passed.DeleteFile(path);
}

// From here on every path call is held, over whatever the calls are now.
void Record() {
  Calls.clear();
  // Taken before the table is overwritten. The recording calls pass on through this copy, so
  // Record must not run again while they are still in the table: Passed would then point at them
  // and each would call itself without end.
  Passed = FileCalls;
  // A fake that is to be recorded must be in the table before Record. One put there afterwards
  // takes the recording call's place, and its calls are no longer held.
  FileCalls.CreateFile = &RecordedCreateFile;
  FileCalls.GetFileAttributes = &RecordedGetFileAttributes;
  FileCalls.ReplaceFile = &RecordedReplaceFile;
  FileCalls.MoveFileEx = &RecordedMoveFileEx;
  FileCalls.DeleteFile = &RecordedDeleteFile;
}

// Returns copies, so a result stays usable after Calls is cleared for the next step.
std::vector<TCall> CallsTo(std::string_view name) {
  std::vector<TCall> calls;
  for (const TCall& call : Calls)
    if (call.Name == name) calls.push_back(call);
  return calls;
}

// The calls that make, write, rename or remove anything, as a failure message names them.
std::string Changes() {
  std::string changes;
  for (const TCall& call : Calls) {
    // Any disposition but OPEN_EXISTING may make a file, whatever the access. For OPEN_EXISTING
    // the access decides: GENERIC_READ alone is no change, GENERIC_READ | DELETE is one.
    const bool opensToChange =
        call.Name == "CreateFile" && (call.Disposition != OPEN_EXISTING || (call.Access & (GENERIC_WRITE | DELETE)));
    if (opensToChange || call.Name == "ReplaceFile" || call.Name == "MoveFileEx" || call.Name == "DeleteFile")
      changes += call.Name + " " + support::Utf8(call.Path) + "; ";
  }
  return changes;
}

// Calls that name a file beside the path: a temporary file or a backup.
std::string Beside() {
  // Wider than Changes: reading a .tmp name or asking for its attributes counts too, so even a
  // look beside the path is noticed.
  std::string beside;
  for (const TCall& call : Calls)
    if (call.Path.ends_with(L".tmp") || call.To.ends_with(L".tmp"))
      beside += call.Name + " " + support::Utf8(call.Path) + "; ";
  return beside;
}

// ---------------------------------------------------------------- reparse points Wine cannot show

// A reparse point that Windows would show at one path, with this reparse data: Windows opens the
// target through it, or fails with the error.
struct TPretend {
  std::wstring Link;
  // Handed out byte for byte as the answer to FSCTL_GET_REPARSE_POINT, so it can also be data that
  // no real link would have.
  std::string Data;
  // Empty for a link that Windows cannot open through; OpenError is then the answer.
  std::wstring Target;
  DWORD OpenError = ERROR_FILE_NOT_FOUND;
};
TPretend Pretend;
// How PretendData tells the pretended link from any other handle. INVALID_HANDLE_VALUE until the
// link has been opened as itself.
HANDLE PretendHandle = INVALID_HANDLE_VALUE;

DWORD WINAPI PretendAttributes(LPCWSTR path) {
  // No directory attribute, so the link looks like one to a file. Nothing of it is on disk: other
  // paths go to the real call, and the link's own folder does not list it.
  if (Pretend.Link == path) return FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE;
  return GetFileAttributesW(path);
}

HANDLE WINAPI PretendOpen(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                          DWORD flags, HANDLE model) {
  if (Pretend.Link != path) return CreateFileW(path, access, share, security, disposition, flags, model);
  // Without this flag Windows follows a link, so the open either arrives at the target or fails.
  // With it the caller wants the link itself, in order to read its data.
  if (!(flags & FILE_FLAG_OPEN_REPARSE_POINT)) {
    // The caller's access, sharing and disposition go on unchanged to the target, so an open that
    // makes files makes the target, not the link.
    if (!Pretend.Target.empty())
      return CreateFileW(Pretend.Target.c_str(), access, share, security, disposition, flags, model);
    SetLastError(Pretend.OpenError);
    return INVALID_HANDLE_VALUE;
  }
  // The reparse point itself; the handle is the caller's to close.
  PretendHandle = CreateFileW(fs::temp_directory_path().c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // A real handle, on the temporary folder, so the caller can close it like any other. Opening a
  // folder takes FILE_FLAG_BACKUP_SEMANTICS.
  return PretendHandle;
}

BOOL WINAPI PretendData(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD returned,
                        LPOVERLAPPED overlapped) {
  // Both must match: another handle, or another request on this one, goes to the real call.
  if (device != PretendHandle || code != FSCTL_GET_REPARSE_POINT)
    return DeviceIoControl(device, code, in, inSize, out, outSize, returned, overlapped);
  // A buffer that is too small fails and gets nothing, so the caller never sees half of the data
  // as if it were whole.
  if (Pretend.Data.size() > outSize) {
    SetLastError(ERROR_MORE_DATA);
    return FALSE;
  }
  std::memcpy(out, Pretend.Data.data(), Pretend.Data.size());
  *returned = static_cast<DWORD>(Pretend.Data.size());
  return TRUE;
}

// Sets up one link at a time; a second call replaces the first. Without a target, opens through
// the link fail with openError. Call it before Record when the opens are to be recorded as well.
void PretendReparsePoint(const std::string& link, std::string data, const std::string& target = {},
                         DWORD openError = ERROR_FILE_NOT_FOUND) {
  Pretend = {support::PathFromUtf8(link).wstring(), std::move(data),
             target.empty() ? std::wstring() : support::PathFromUtf8(target).wstring(), openError};
  // The three fakes belong together: the attributes say that there is a reparse point, the open
  // gives the handle, and the handle gives the data.
  FileCalls.GetFileAttributes = &PretendAttributes;
  FileCalls.CreateFile = &PretendOpen;
  FileCalls.DeviceIoControl = &PretendData;
}

// An NT name for a path on a drive, as a link's substitute name holds it.
std::u16string NtName(const std::string& path) {
  const std::wstring wide = support::PathFromUtf8(path).wstring();
  return u"\\??\\" + std::u16string(wide.begin(), wide.end());
}

// Clears what the recording and the pretended link keep outside the call table. The table itself
// is put back by TearDown.
void Forget() {
  Calls.clear();
  WithoutLongPaths = false;
  Pretend = {};
  PretendHandle = INVALID_HANDLE_VALUE;
}

// A volume that names no final path for a handle.
DWORD WINAPI NoFinalPath(HANDLE, LPWSTR, DWORD, DWORD) {
  // A return of 0 is how GetFinalPathNameByHandleW reports failure; the reason is in the last
  // error.
  SetLastError(Answer);
  return 0;
}

using namespace support::reparse;

// Old and New have the same length, 12 bytes, so only their content tells which of them a file
// holds.
const std::string Old = "[Old]\r\nA=1\r\n";
const std::string New = "[New]\r\nB=2\r\n";

struct TLinkCase {
  const char* Name;
  std::string Data;
  std::string Target;  // below the test folder's drive root, or the test folder ("*")
};

void PrintTo(const TLinkCase& c, std::ostream* out) { *out << c.Name; }

// A root-relative name takes the drive of the link, so \sync\TemoHand.ini leads to drive C for a
// link on C. A relative one starts in the folder that holds the link.
const TLinkCase LinkCases[] = {
    // The print name is only shown; the substitute name is followed.
    {"AbsoluteWithAnotherPrintName", Link(u"\\??\\C:\\sync\\TemoHand.ini", u"D:\\elsewhere.ini"),
     "C:\\sync\\TemoHand.ini"},
    {"AbsoluteWithoutPrintName", Link(u"\\??\\C:\\sync\\TemoHand.ini", u""), "C:\\sync\\TemoHand.ini"},
    {"RootRelative", RelativeLink(u"\\sync\\TemoHand.ini"), "C:\\sync\\TemoHand.ini"},
    {"RelativeInTheLinksFolder", RelativeLink(u"real.ini"), "*\\real.ini"},
};

class LinksToNothing : public FileCallsAnswer, public testing::WithParamInterface<TLinkCase> {};

TEST_P(LinksToNothing, AreFollowedByTheirSubstituteNameAsWindowsFollowsThem) {
  support::TempFolder folder;
  const std::string link = folder.File("TemoHand.ini");
  // The root-relative row expects a target on C:, which holds only if the link lies there too.
  // Checked first, so another drive fails with its reason and not as a wrong path.
  ASSERT_EQ(link.substr(0, 3), "C:\\") << "the test folder lies on drive C here";
  // No target is given, so opening through the link fails with ERROR_FILE_NOT_FOUND and the final
  // path has to come from the link's data.
  PretendReparsePoint(link, GetParam().Data);

  const TFileFacts facts = SystemFileSystem().Inspect(link);
  std::string expected = GetParam().Target;
  // The star stands for the test folder, whose name is known only now: *\real.ini becomes that
  // folder followed by \real.ini.
  if (expected.starts_with("*")) expected = support::Utf8(folder.Path()) + expected.substr(1);
  // Missing although the link itself is there: Kind is about what an open arrives at, and
  // FinalPath about where a new file would have to go.
  EXPECT_EQ(facts.Kind, TFileFacts::Missing);
  EXPECT_EQ(facts.FinalPath, expected);
}

INSTANTIATE_TEST_SUITE_P(Data, LinksToNothing, testing::ValuesIn(LinkCases),
                         [](const testing::TestParamInfo<TLinkCase>& row) { return std::string(row.param.Name); });

// Links that no reading can follow: Windows' open fails, and where it would arrive cannot be told.
struct TUnfollowableCase {
  const char* Name;
  std::string Data;
  DWORD OpenError;  // what Windows' own open of the path answers
  // The two not-found errors give Missing. The others say that something is there which cannot be
  // opened, and that counts as File.
  TFileFacts::TKind Kind;
};

void PrintTo(const TUnfollowableCase& c, std::ostream* out) { *out << c.Name; }

// The first row cuts a valid link to 14 bytes, too few for the names it describes. The rest have
// data that is whole but names no path to follow: a device outside the drive letters, the link
// itself, or a kind of link that is not read.
const TUnfollowableCase UnfollowableCases[] = {
    {"BrokenLinkToNothing", Link(u"\\??\\C:\\sync\\TemoHand.ini", u"").substr(0, 14), ERROR_FILE_NOT_FOUND,
     TFileFacts::Missing},
    {"JunctionToNothingOutsideTheDosDevices", Junction(u"\\Device\\HarddiskVolume9\\sync\\"), ERROR_PATH_NOT_FOUND,
     TFileFacts::Missing},
    // Windows' open gives up on a cycle after 63 reparse points: ERROR_CANT_RESOLVE_FILENAME.
    {"LinkToItself", RelativeLink(u"TemoHand.ini"), ERROR_CANT_RESOLVE_FILENAME, TFileFacts::File},
    {"WslLinkToNothing", LxSymlink("../sync/TemoHand.ini"), ERROR_FILE_NOT_FOUND, TFileFacts::Missing},
    // No filter of Windows' own serves a WSL link outside WSL: ERROR_CANT_ACCESS_FILE.
    {"WslLinkWindowsOpensNothingThrough", LxSymlink("/mnt/c/sync/TemoHand.ini"), ERROR_CANT_ACCESS_FILE,
     TFileFacts::File},
    {"GlobalLinkToNothing", Tagged(GlobalReparseTag, std::string(8, '\x01')), ERROR_FILE_NOT_FOUND,
     TFileFacts::Missing},
    {"ContainerLinkToNothing", Tagged(WciLinkTag, std::string(8, '\x02')), ERROR_PATH_NOT_FOUND, TFileFacts::Missing},
};

class UnfollowableLinks : public FileCallsAnswer, public testing::WithParamInterface<TUnfollowableCase> {};

// An empty FinalPath has to stop the save before it touches anything. Falling back to the path
// given could put a file where the link is, or a temporary file beside it.
TEST_P(UnfollowableLinks, HaveNoFinalPathAndTheSaveEndsInTheErrorBoxHavingMadeNothing) {
  support::TempFolder folder;
  const std::string link = folder.File("TemoHand.ini");
  PretendReparsePoint(link, GetParam().Data, {}, GetParam().OpenError);
  // Comes after the pretended link, so each call is recorded first and then answered by the fakes.
  Record();

  const TFileFacts facts = SystemFileSystem().Inspect(link);
  EXPECT_EQ(facts.Kind, GetParam().Kind);
  EXPECT_EQ(facts.FinalPath, "") << "the path given is not where an open of it arrives";

  // Drops the calls that Inspect made above, so that the checks below are about the save alone.
  Calls.clear();
  EXPECT_THROW(ReplaceWholeFile(SystemFileSystem(), link, New), EFCreateError);
  EXPECT_EQ(Changes(), "") << "made, renamed or removed";
  EXPECT_EQ(Beside(), "") << "looked beside a path that is not the file's";
  // Truly empty, since the link exists in the fakes only.
  EXPECT_TRUE(folder.Names().empty());
}

INSTANTIATE_TEST_SUITE_P(Data, UnfollowableLinks, testing::ValuesIn(UnfollowableCases),
                         [](const testing::TestParamInfo<TUnfollowableCase>& row) {
                           return std::string(row.param.Name);
                         });

// A link of another kind that Windows opens: only the file it opens is saved into, as Windows
// names it; where Windows names it not, nothing is.
TEST_F(FileCallsAnswer, ANameSurrogateOfAnotherKindIsSavedThroughOnlyAsWindowsNamesTheFileItOpens) {
  // The link and its target lie in two folders, so a file made beside the link can be told from
  // one made beside the target.
  support::TempFolder folder;
  fs::create_directory(folder / "app");
  fs::create_directory(folder / "real");
  const std::string link = folder.File("app/TemoHand.ini");
  const std::string real = folder.File("real/TemoHand.ini");
  support::WriteBytes(real, Old);
  // The data says nothing about the target, but opening the link works. Where it leads can then be
  // learnt only from the handle.
  PretendReparsePoint(link, Tagged(GlobalReparseTag, std::string(8, '\x01')), real);

  Record();
  EXPECT_NO_THROW(ReplaceWholeFile(SystemFileSystem(), link, New));
  EXPECT_EQ(support::ReadBytes(real), New);
  EXPECT_EQ(folder.Names("real"), std::vector<std::string>{"TemoHand.ini"});
  EXPECT_TRUE(folder.Names("app").empty());

  Answer = ERROR_INVALID_FUNCTION;
  // The link still opens its target, but the handle no longer yields a name. Record does not wrap
  // this call, so it can be faked after recording has begun.
  FileCalls.GetFinalPathNameByHandle = &NoFinalPath;
  // Put back to Old, so that the check below shows the refused save left the content alone.
  support::WriteBytes(real, Old);
  Calls.clear();
  EXPECT_THROW(ReplaceWholeFile(SystemFileSystem(), link, New), EFCreateError);
  EXPECT_EQ(Changes(), "") << "made, renamed or removed";
  EXPECT_EQ(support::ReadBytes(real), Old);
  EXPECT_EQ(folder.Names("real"), std::vector<std::string>{"TemoHand.ini"});
  EXPECT_TRUE(folder.Names("app").empty());
}

// ---------------------------------------------------------------- volumes that name no final path

struct TVolumeCase {
  // A row has no expected value: whatever the code, the save must come out the same.
  const char* Name;
  DWORD Error;
};

void PrintTo(const TVolumeCase& c, std::ostream* out) { *out << c.Name; }

const TVolumeCase VolumeCases[] = {
    {"RamDiskInvalidFunction", ERROR_INVALID_FUNCTION},                   // ImDisk
    {"UserModeFileSystemUnrecognizedVolume", ERROR_UNRECOGNIZED_VOLUME},  // WinFsp
    {"NoLetterPathNotFound", ERROR_PATH_NOT_FOUND},                       // documented
    {"NotSupported", ERROR_NOT_SUPPORTED},
    {"SmbFolderOnTheWayAccessDenied", ERROR_ACCESS_DENIED},  // documented
    {"NotEnoughMemory", ERROR_NOT_ENOUGH_MEMORY},            // documented
    {"InvalidParameter", ERROR_INVALID_PARAMETER},           // documented
    {"WineLongPathMoreData", ERROR_MORE_DATA},
};

class VolumesWithoutFinalPaths : public FileCallsAnswer, public testing::WithParamInterface<TVolumeCase> {};

// With no name from the handle, the final path has to be worked out from the path given and the
// link's own data. The test goes through a file, no file, a link to nothing and a link to a file,
// and the new file must land in the target's folder each time.
TEST_P(VolumesWithoutFinalPaths, SaveByThePathResolvedHereInTheFilesOwnFolder) {
  support::TempFolder folder;
  fs::create_directory(folder / "app");
  fs::create_directory(folder / "sync");
  const std::string file = folder.File("app/TemoHand.ini");
  const std::string made = folder.File("app/made.ini");
  const std::string link = folder.File("app/linked.ini");
  const std::string target = folder.File("sync/TemoHand.ini");
  // The data and the pretended open lead to the same file, as they would with a real link. The
  // target does not exist yet.
  PretendReparsePoint(link, Link(NtName(target), u""), target);
  Answer = GetParam().Error;
  FileCalls.GetFinalPathNameByHandle = &NoFinalPath;
  TFileSystem& files = SystemFileSystem();

  support::WriteBytes(file, Old);
  const TFileFacts facts = files.Inspect(file);
  EXPECT_EQ(facts.Kind, TFileFacts::File);
  // No link is on the way here, so the resolved path is the path given.
  EXPECT_EQ(facts.FinalPath, file);
  TFileFacts created;
  EXPECT_EQ(files.CreateEmpty(made, created), TFileError::None);
  EXPECT_EQ(created.FinalPath, made);
  // Out of the way for the comparison of the app folder's names below.
  fs::remove(folder / "app" / "made.ini");

  EXPECT_NO_THROW(ReplaceWholeFile(files, file, New)) << "a file";
  EXPECT_EQ(support::ReadBytes(file), New);
  // The next save then starts with no file, where there is no old one to open and ask about.
  fs::remove(folder / "app" / "TemoHand.ini");
  EXPECT_NO_THROW(ReplaceWholeFile(files, file, New)) << "no file";
  EXPECT_EQ(support::ReadBytes(file), New);
  EXPECT_EQ(folder.Names("app"), std::vector<std::string>{"TemoHand.ini"});

  // Through a symbolic link to nothing, then to the file that made.
  EXPECT_EQ(files.CreateEmpty(link, created), TFileError::None);
  // The file was made in sync, where the link leads, and not under the link's own name in app.
  EXPECT_EQ(created.FinalPath, target);
  // The link leads to nothing again, which the next save needs.
  fs::remove(folder / "sync" / "TemoHand.ini");
  EXPECT_NO_THROW(ReplaceWholeFile(files, link, New)) << "a link to nothing";
  EXPECT_EQ(support::ReadBytes(target), New);
  // Saves Old over New, so that the content shows whether this second save arrived.
  EXPECT_NO_THROW(ReplaceWholeFile(files, link, Old)) << "a link";
  EXPECT_EQ(support::ReadBytes(target), Old);
  EXPECT_EQ(folder.Names("sync"), std::vector<std::string>{"TemoHand.ini"});
  // linked.ini is not listed because it is pretended. Any other name here would be a file the save
  // left beside the link.
  EXPECT_EQ(folder.Names("app"), std::vector<std::string>{"TemoHand.ini"});
}

INSTANTIATE_TEST_SUITE_P(Codes, VolumesWithoutFinalPaths, testing::ValuesIn(VolumeCases),
                         [](const testing::TestParamInfo<TVolumeCase>& row) { return std::string(row.param.Name); });

// ---------------------------------------------------------------- every length Windows allows

// A folder below the test's own whose TemoHand.ini has a path of exactly this many characters.
std::string FileOfLength(const support::TempFolder& folder, std::size_t length) {
  // The name with its backslash is 13 characters. For length 270 and a test folder of 40, the
  // first room is 270 - 13 - 40 - 1 = 216, so a name of 200 is added and the path is 241. The next
  // room is 15, which makes 257, and 257 + 13 = 270.
  const std::wstring name = LR"(\TemoHand.ini)";
  std::wstring path = folder.Path().wstring();
  while (path.size() + name.size() < length) {
    // Folder names of at most 200 characters, none left empty.
    const std::size_t room = length - name.size() - path.size() - 1;
    // The room - 2 leaves space for a backslash and one more character. With a room of 201, a name
    // of 200 would leave nothing after the next backslash; 199 leaves a folder named by a single
    // d.
    path += L'\\' + std::wstring(room > 200 ? std::min<std::size_t>(200, room - 2) : room, L'd');
    // The prefix is needed because CreateDirectoryW refuses long paths without it. On failure the
    // empty result has the wrong length, which the caller's check of the size catches.
    if (!CreateDirectoryW((LR"(\\?\)" + path).c_str(), nullptr)) return {};
  }
  // Empty as well when the test folder alone is already too long for the length asked.
  return path.size() + name.size() == length ? support::Utf8(path + name) : std::string();
}

std::wstring Verbatim(const std::string& path) { return LR"(\\?\)" + support::PathFromUtf8(path).wstring(); }

// The names in the folder of a file at any length, which the library's own listing does not reach.
std::vector<std::string> NamesBeside(const std::string& file) {
  const std::wstring folder = Verbatim(file.substr(0, file.rfind('\\')));
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((folder + LR"(\*)").c_str(), &found);
  // Given as a name, so the comparison with the expected names fails and says why.
  if (search == INVALID_HANDLE_VALUE) return {"(cannot be listed)"};
  // FindFirstFileW has already filled in the first entry, so the body runs before FindNextFileW is
  // asked for another.
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(support::Utf8(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // Windows promises no order for the entries; it depends on the file system.
  std::sort(names.begin(), names.end());
  return names;
}
std::wstring AsCalled(const std::string& path) {
  return path.size() < MAX_PATH ? support::PathFromUtf8(path).wstring() : Verbatim(path);
}

// Held from here to the end of the scope, with or without Windows' MAX_PATH limit.
class TRecording {
public:
  // Starts recording on construction, so at most one may be alive at a time: a second would record
  // over the first and Passed would lose the calls beneath.
  explicit TRecording(bool withoutLongPaths) {
    WithoutLongPaths = withoutLongPaths;
    Record();
  }
  // One test runs through 42 recordings (21 lengths, twice), and TearDown comes only after the
  // last. Without putting the calls back here, the next Record would take the recording calls into
  // Passed.
  ~TRecording() {
    WithoutLongPaths = false;
    FileCalls = Passed;
  }
  // A copy would put the calls back a second time, at the end of its own scope.
  TRecording(const TRecording&) = delete;
  TRecording& operator=(const TRecording&) = delete;
};

// Does one length from start to end in a folder of its own. A failed ASSERT leaves this function
// only, so the loop in the test goes on with the next length.
void ReadAndSaveAtLength(std::size_t length, bool withoutLongPaths) {
  support::TempFolder folder;
  const std::string file = FileOfLength(folder, length);
  ASSERT_EQ(file.size(), length);
  const fs::path own(Verbatim(file));
  support::WriteBytes(own, Old);
  // Needs a name: an unnamed object would be destroyed at the end of this line, and the recording
  // with it.
  const TRecording recording(withoutLongPaths);

  EXPECT_EQ(ReadWholeFile(SystemFileSystem(), file), Old);
  EXPECT_NO_THROW(ReplaceWholeFile(SystemFileSystem(), file, New));
  EXPECT_EQ(support::ReadBytes(own), New);
  const std::vector<TCall> replaces = CallsTo("ReplaceFile");
  ASSERT_EQ(replaces.size(), 1u) << "the file replaced, not renamed over or written in place";
  // Each of the three names is judged by its own length. At 252 characters the file and its .tmp
  // (256) go plain, while the .old.tmp is 260 long and must carry the prefix.
  EXPECT_EQ(replaces[0].Path, AsCalled(file));
  EXPECT_EQ(replaces[0].To, AsCalled(file + ".tmp"));
  EXPECT_EQ(replaces[0].Backup, AsCalled(file + ".old.tmp"));
  // A rename would mean that the replace had failed and the save had taken its second way, which
  // the content alone would not show.
  EXPECT_TRUE(CallsTo("MoveFileEx").empty());

  // Called directly and so not recorded; the second half starts with no file.
  DeleteFileW(own.c_str());
  Calls.clear();
  // No value is not the same as an empty string, which would be a file with nothing in it.
  EXPECT_EQ(ReadWholeFile(SystemFileSystem(), file), std::nullopt);
  EXPECT_NO_THROW(ReplaceWholeFile(SystemFileSystem(), file, New)) << "no file yet";
  EXPECT_EQ(support::ReadBytes(own), New);
  // ReplaceFileW needs a file to replace, so this save too is expected to put one there first and
  // then go the same way as the other.
  EXPECT_EQ(CallsTo("ReplaceFile").size(), 1u) << "no file yet";
  EXPECT_EQ(NamesBeside(file), std::vector<std::string>{"TemoHand.ini"});
}

TEST_F(FileCallsAnswer, ASettingsFileOf250To270CharactersIsReadAndSavedThroughItsTemporaryFileAndBackup) {
  for (const bool withoutLongPaths : {false, true}) {
    // The range holds all three crossings of 260: the .old.tmp name crosses at 252, the .tmp name
    // at 256 and the file itself at 260, with a few lengths to spare on each side.
    for (std::size_t length = 250; length <= 270; ++length) {
      SCOPED_TRACE(testing::Message() << length << " characters" << (withoutLongPaths ? ", no long paths" : ""));
      ReadAndSaveAtLength(length, withoutLongPaths);
    }
  }
}

// ---------------------------------------------------------------- the flags each call is given

TEST_F(FileCallsAnswer, RenamesWaitForTheDiskAndReplacesKeepWhatCannotBeMerged) {
  support::TempFolder folder;
  const std::string file = folder.File("TemoHand.ini");
  const std::string temp = folder.File("TemoHand.ini.tmp");
  const std::string backup = folder.File("TemoHand.ini.old.tmp");
  TFileSystem& files = SystemFileSystem();
  Record();

  struct TMoveRow {
    const char* Name;
    TMoveMode Mode;
    DWORD Flags;
  };
  for (const TMoveRow row :
       {TMoveRow{"replacing", TMoveMode::ReplaceExisting, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH},
        TMoveRow{"keeping", TMoveMode::KeepExisting, MOVEFILE_WRITE_THROUGH}}) {
    // Written for each row, since a successful move takes the temporary file away.
    support::WriteBytes(temp, New);
    Calls.clear();
    EXPECT_EQ(files.Move(temp, file, row.Mode), TFileError::None) << row.Name;
    const std::vector<TCall> moves = CallsTo("MoveFileEx");
    ASSERT_EQ(moves.size(), 1u) << row.Name;
    EXPECT_EQ(moves[0].Flags, row.Flags) << row.Name;
    // The keeping move fails when its new name is taken, so the file that the first row moved in
    // has to go.
    fs::remove(folder / "TemoHand.ini");
  }

  // ReplaceFileW documents REPLACEFILE_WRITE_THROUGH as not supported; the two others let a file
  // whose attributes or security descriptor cannot be merged be replaced all the same.
  support::WriteBytes(file, Old);
  support::WriteBytes(temp, New);
  Calls.clear();
  EXPECT_EQ(files.Replace(file, temp, backup).Result, TReplaceResult::Replaced);
  const std::vector<TCall> replaces = CallsTo("ReplaceFile");
  ASSERT_EQ(replaces.size(), 1u);
  // Compared as a whole, not bit by bit, so an additional flag fails as well as a missing one.
  EXPECT_EQ(replaces[0].Flags, static_cast<DWORD>(REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS));
  EXPECT_EQ(replaces[0].Backup, support::PathFromUtf8(backup).wstring()) << "every half-done state is then known";

  // A save whose replace Windows refuses renames the new file in, waiting for the disk.
  fs::remove(folder / "TemoHand.ini.old.tmp");
  // Takes the place of the recording call, so replaces are no longer held, while renames still
  // are. The 1176 set next leaves both files under their names, and the rename can still bring the
  // new one in.
  FileCalls.ReplaceFile = &StoppingReplace;
  Answer = ERROR_UNABLE_TO_MOVE_REPLACEMENT;
  Calls.clear();
  EXPECT_NO_THROW(ReplaceWholeFile(files, file, Old));
  const std::vector<TCall> moves = CallsTo("MoveFileEx");
  ASSERT_EQ(moves.size(), 1u);
  // It is the temporary file that is renamed, so the new content was written in full under another
  // name before it took the file's place.
  EXPECT_EQ(moves[0].Path, support::PathFromUtf8(temp).wstring());
  EXPECT_EQ(moves[0].Flags, static_cast<DWORD>(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
}

TEST_F(FileCallsAnswer, OpensAskForTheAccessSharingAndDispositionEachStepNeeds) {
  support::TempFolder folder;
  const std::string file = folder.File("TemoHand.ini");
  const std::string temp = folder.File("TemoHand.ini.tmp");
  const std::string link = folder.File("linked.ini");
  support::WriteBytes(file, Old);
  // Put in before Record, so that the opens of the link are recorded. nothing.ini is never made.
  PretendReparsePoint(link, Link(NtName(folder.File("nothing.ini")), u""));
  TFileSystem& files = SystemFileSystem();
  Record();

  // A step run on the file system and the one open expected of it. Path and Flags pick that open
  // from all those the step makes; Access, Share and Disposition must then match exactly.
  struct TOpenRow {
    const char* Why;
    std::function<void()> Step;
    std::wstring Path;
    DWORD Access, Share, Disposition, Flags;  // Flags: the bits that must be set
  };
  // The steps capture by reference and run in the loop below, while the locals they use are still
  // alive.
  const TOpenRow rows[] = {
      {"a new file never takes one that turned up, nor lets anyone in while it is written",
       [&] {
         // The file is closed at once, as its open shares with nobody and would stand in the way
         // of removing it for the next row.
         if (const TOpened made = files.CreateNew(temp, 0); made.File) made.File->Close();
       },
       support::PathFromUtf8(temp).wstring(), GENERIC_WRITE, 0, CREATE_NEW, 0},
      {"a write in place never makes a file, and lets others read but not write meanwhile",
       [&] { files.OpenForUpdate(file).File->Close(); }, support::PathFromUtf8(file).wstring(),
       GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING, 0},
      {"the file made through a link to nothing is the link's target, and one there is kept",
       [&] {
         TFileFacts made;
         files.CreateEmpty(folder.File("made.ini"), made);
       },
       support::PathFromUtf8(folder.File("made.ini")).wstring(), GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS, 0},
      {"a read lets a program that deletes or renames the file go on",
       [&] {
         std::string bytes;
         files.ReadFile(file, bytes);
       },
       support::PathFromUtf8(file).wstring(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING, 0},
      {"a look at a file or folder stands in no program's way", [&] { files.Inspect(file); },
       support::PathFromUtf8(file).wstring(), FILE_READ_ATTRIBUTES,
       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS},
      {"a link is read as itself, not followed", [&] { files.Inspect(link); }, support::PathFromUtf8(link).wstring(),
       FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS},
      {"a replace is tried only where the file can be deleted, as ReplaceFileW needs",
       [&] {
         // The loop has just removed the temporary file, and the replace needs one to put in
         // place.
         support::WriteBytes(temp, New);
         files.Replace(file, temp, folder.File("TemoHand.ini.old.tmp"));
       },
       support::PathFromUtf8(file).wstring(), GENERIC_READ | DELETE,
       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, 0},
  };
  for (const TOpenRow& row : rows) {
    // Each row starts with the old file and no .tmp names: CREATE_NEW would fail on one left by an
    // earlier row.
    fs::remove(folder / "TemoHand.ini.tmp");
    fs::remove(folder / "TemoHand.ini.old.tmp");
    support::WriteBytes(file, Old);
    Calls.clear();
    row.Step();
    const std::vector<TCall> opens = CallsTo("CreateFile");
    // A step may open the same path more than once, and the first match is the one judged. Looking
    // at a link may open it both as itself and through it; FILE_FLAG_OPEN_REPARSE_POINT in the row
    // picks the former.
    const auto open = std::find_if(opens.begin(), opens.end(), [&](const TCall& call) {
      return call.Path == row.Path && (call.Flags & row.Flags) == row.Flags;
    });
    // Must end the test here, because the lines below read through the iterator.
    ASSERT_NE(open, opens.end()) << row.Why;
    EXPECT_EQ(open->Access, row.Access) << row.Why;
    EXPECT_EQ(open->Share, row.Share) << row.Why;
    EXPECT_EQ(open->Disposition, row.Disposition) << row.Why;
  }
}

}  // namespace
