// What the Windows file calls' answers mean to the save, with the calls answering as Windows
// documents where Wine does not: ReplaceFileW stopping half-way (1175, 1176, 1177), every
// documented failure code, and symbolic links to nothing read from their reparse data, which Wine
// cannot show.

#include "files/FileErrors.h"
#include "files/FilesWin32.h"
#include "files/WholeFile.h"
#include "tests/shared/Files.h"
#include "tests/shared/ReparseData.h"

#include <gtest/gtest.h>

#include <winioctl.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The calls as they were, back after every test.
class FileCallsAnswer : public testing::Test {
protected:
  // Runs after a failed assertion too. FileCalls is shared by the whole process, so a fake left in
  // it would answer the next test. Objects local to the test body, such as its TempFolder, are
  // destroyed before this, while the fakes are still in place.
  void TearDown() override { FileCalls = Saved_; }

private:
  // Copied when the fixture is constructed, before the test body puts in its first fake.
  TFileCalls Saved_ = FileCalls;
};

// What the faked call answers with: FALSE (or INVALID_HANDLE_VALUE) and this error.
DWORD Answer = 0;

// These fakes read Answer at the time of the call, so a test can change the error without
// installing them again. Only calls made through FileCalls reach them; the signature and WINAPI
// have to match the pointer in the table.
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
  // Calls Windows directly, so a fake in FileCalls does not matter here. The move is what makes
  // 1177 different: afterwards nothing has the replaced file's name.
  if (Answer == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) MoveFileExW(replaced, backup, MOVEFILE_REPLACE_EXISTING);
  // Set after the move, which may set an error of its own.
  SetLastError(Answer);
  return FALSE;
}

struct TCallCase {
  const char* Name;
  DWORD Error;
  TFileError Expected;
};

// googletest finds this by the argument's type and prints the row's name instead of its raw bytes.
void PrintTo(const TCallCase& c, std::ostream* out) { *out << c.Name; }

// Several Windows codes share one meaning: a lock violation counts as a sharing violation, and a
// write-protected disk as denied access. Failures of the device or the network end as Io.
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

class OpenFailures : public FileCallsAnswer, public testing::WithParamInterface<TCallCase> {};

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

INSTANTIATE_TEST_SUITE_P(Codes, OpenFailures, testing::ValuesIn(OpenCases),
                         [](const testing::TestParamInfo<TCallCase>& row) { return std::string(row.param.Name); });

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
  // The fakes go in step by step. CreateFile stays real throughout, which lets OpenForUpdate below
  // return a real open file whose writes, flushes and cuts then fail.
  FileCalls.MoveFileEx = &FailingMove;
  for (const TRow row : {TRow{"exists", ERROR_ALREADY_EXISTS, TFileError::Exists},
                         TRow{"file exists", ERROR_FILE_EXISTS, TFileError::Exists},
                         TRow{"sharing violation", ERROR_SHARING_VIOLATION, TFileError::SharingViolation},
                         TRow{"access denied", ERROR_ACCESS_DENIED, TFileError::AccessDenied}}) {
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
  const TOpened opened = files.OpenForUpdate(file);
  ASSERT_TRUE(opened.File);
  for (const TRow row : {TRow{"disk full", ERROR_DISK_FULL, TFileError::DiskFull},
                         TRow{"quota", ERROR_HANDLE_DISK_FULL, TFileError::DiskFull},
                         TRow{"device error", ERROR_IO_DEVICE, TFileError::Io}}) {
    Answer = row.Error;
    // One open file serves every row: a failed call must not keep the next one from reporting its
    // own error.
    EXPECT_EQ(opened.File->Write(0, "x"), row.Expected) << "Write, " << row.Name;
    EXPECT_EQ(opened.File->Flush(), row.Expected) << "Flush, " << row.Name;
    EXPECT_EQ(opened.File->Truncate(1), row.Expected) << "Truncate, " << row.Name;
  }
  EXPECT_EQ(opened.File->Close(), TFileError::None);
}

// Result says where the files were left, Why what to report; two rows can agree in one and differ
// in the other, such as 1176 and 1177, both Io.
struct TReplaceCase {
  const char* Name;
  DWORD Error;
  TReplaceResult Result;
  TFileError Why;
};

void PrintTo(const TReplaceCase& c, std::ostream* out) { *out << c.Name; }

// 1177 is the one row with MovedAside, because there the old file already lies under the backup
// name. In the others both files kept their names and the result is Refused.
const TReplaceCase ReplaceCases[] = {
    {"UnableToRemoveReplaced1175", ERROR_UNABLE_TO_REMOVE_REPLACED, TReplaceResult::Refused,
     TFileError::SharingViolation},
    {"UnableToMoveReplacement1176", ERROR_UNABLE_TO_MOVE_REPLACEMENT, TReplaceResult::Refused, TFileError::Io},
    {"UnableToMoveReplacement1177", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, TReplaceResult::MovedAside, TFileError::Io},
    {"AccessDenied", ERROR_ACCESS_DENIED, TReplaceResult::Refused, TFileError::AccessDenied},
    {"SharingViolation", ERROR_SHARING_VIOLATION, TReplaceResult::Refused, TFileError::SharingViolation},
};

class ReplaceStops : public FileCallsAnswer, public testing::WithParamInterface<TReplaceCase> {};

TEST_P(ReplaceStops, MeansWhereWindowsLeftTheFilesAndTheSaveStillPutsTheNewOnesInPlace) {
  support::TempFolder folder;
  const std::string file = folder.File("TemoHand.ini");
  const std::string old = "[Old]\r\nA=1\r\n";
  const std::string replacement = "[New]\r\nB=2\r\n";
  support::WriteBytes(file, old);
  support::WriteBytes(folder.File("TemoHand.ini.tmp"), replacement);
  Answer = GetParam().Error;
  FileCalls.ReplaceFile = &StoppingReplace;

  const TReplaced replaced =
      SystemFileSystem().Replace(file, folder.File("TemoHand.ini.tmp"), folder.File("TemoHand.ini.old.tmp"));
  EXPECT_EQ(replaced.Result, GetParam().Result);
  EXPECT_EQ(replaced.Error, GetParam().Why);

  // The whole save, from the start, with Windows stopping its replace each time.
  fs::remove(folder / "TemoHand.ini.old.tmp");
  // For a file that is not there fs::remove returns false and does not throw, so the backup, which
  // StoppingReplace makes for 1177 alone, needs no condition.
  fs::remove(folder / "TemoHand.ini.tmp");
  // Needed after 1177, where the old file no longer has its name.
  support::WriteBytes(file, old);
  // StoppingReplace is still in place, so ReplaceFileW fails here too and the new content has to
  // arrive by another way, with no temporary file or backup staying in the folder.
  EXPECT_NO_THROW(ReplaceWholeFile(SystemFileSystem(), file, replacement));
  EXPECT_EQ(support::ReadBytes(file), replacement);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"TemoHand.ini"}) << "left behind";
}

INSTANTIATE_TEST_SUITE_P(Codes, ReplaceStops, testing::ValuesIn(ReplaceCases),
                         [](const testing::TestParamInfo<TReplaceCase>& row) { return std::string(row.param.Name); });

// A symbolic link that Windows would show at one path, with this reparse data.
std::wstring PretendLink;
std::string PretendData;
// The last handle LinkOpen gave out for the link. LinkData knows the link by it;
// INVALID_HANDLE_VALUE means it was not opened.
HANDLE PretendHandle = INVALID_HANDLE_VALUE;

// The comparison is exact, case included, so the code under test must pass the path spelled as
// PretendLink has it. Other paths go to Windows.
DWORD WINAPI LinkAttributes(LPCWSTR path) {
  if (PretendLink == path) return FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE;
  return GetFileAttributesW(path);
}

HANDLE WINAPI LinkOpen(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                       DWORD flags, HANDLE model) {
  if (PretendLink != path) return CreateFileW(path, access, share, security, disposition, flags, model);
  // The link itself opens; what it names does not exist.
  if (!(flags & FILE_FLAG_OPEN_REPARSE_POINT)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // Opens the temp folder in the link's place, so that the caller gets a real handle it can pass
  // on and close. FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder.
  PretendHandle = CreateFileW(fs::temp_directory_path().c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  return PretendHandle;
}

BOOL WINAPI LinkData(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD returned,
                     LPOVERLAPPED overlapped) {
  if (device != PretendHandle || code != FSCTL_GET_REPARSE_POINT)
    return DeviceIoControl(device, code, in, inSize, out, outSize, returned, overlapped);
  // A buffer that is too small gets no data at all here, only the error.
  if (PretendData.size() > outSize) {
    SetLastError(ERROR_MORE_DATA);
    return FALSE;
  }
  std::memcpy(out, PretendData.data(), PretendData.size());
  *returned = static_cast<DWORD>(PretendData.size());
  return TRUE;
}

struct TLinkCase {
  const char* Name;
  std::string Data;
  std::string Target;  // below the test folder's drive root, or the test folder ("*")
};

void PrintTo(const TLinkCase& c, std::ostream* out) { *out << c.Name; }

using namespace support::reparse;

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
  // The RootRelative row expects the drive of the link, which its target spells as C:.
  ASSERT_EQ(link.substr(0, 3), "C:\\") << "the test folder lies on drive C here";
  PretendLink = support::PathFromUtf8(link).wstring();
  PretendData = GetParam().Data;
  FileCalls.GetFileAttributes = &LinkAttributes;
  FileCalls.CreateFile = &LinkOpen;
  FileCalls.DeviceIoControl = &LinkData;

  const TFileFacts facts = SystemFileSystem().Inspect(link);
  if (PretendHandle != INVALID_HANDLE_VALUE) CloseHandle(std::exchange(PretendHandle, INVALID_HANDLE_VALUE));
  std::string expected = GetParam().Target;
  // "*\real.ini" becomes the test folder's path followed by \real.ini.
  if (expected.starts_with("*")) expected = support::Utf8(folder.Path()) + expected.substr(1);
  // The link exists, but Kind tells of what it leads to; FinalPath still names the place where
  // that file would be.
  EXPECT_EQ(facts.Kind, TFileFacts::Missing);
  EXPECT_EQ(facts.FinalPath, expected);
}

INSTANTIATE_TEST_SUITE_P(Data, LinksToNothing, testing::ValuesIn(LinkCases),
                         [](const testing::TestParamInfo<TLinkCase>& row) { return std::string(row.param.Name); });

}  // namespace
