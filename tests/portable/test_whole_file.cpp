// The read and the save beyond the fault tables: which leftovers beside the settings file mean
// anything, paths that come out wrong, another program acting meanwhile, and the tail a write in
// place leaves when it stops, as files on disk hold it.

#include "files/FileErrors.h"
#include "files/Paths.h"
#include "files/WholeFile.h"
#include "tests/portable/save_checks.h"
#include "tests/shared/FaultyFiles.h"
#include "tests/shared/Files.h"
#include "tests/shared/MemoryFiles.h"
#include "tests/shared/Utf16Text.h"
#include "settings/MemIniFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using savetest::Describe;
using savetest::Final;
using support::TFaultyFileSystem;
using support::TMemoryFileSystem;

// Each text is different, so the bytes that a read returns tell which of the three files they came
// from.
const std::string File = "[File]\r\nA=1\r\n";
const std::string Backup = "[Backup]\r\nB=2\r\n";
const std::string Temporary = "[Temporary]\r\nC=3\r\n";

// What lies beside the settings file, and what the next start reads.
struct TLeftoversCase {
  const char* Name;
  // None means that the file does not exist, while "" is a file of no bytes; the rows need both.
  std::optional<std::string> Ini;
  std::optional<std::string> OldTmp;  // TemoHand.ini.old.tmp
  std::optional<std::string> Tmp;     // TemoHand.ini.tmp
  std::optional<std::string> Read;
};

// The backup is read only if the settings file is missing or empty and both leftovers are there,
// as a save leaves them when it stops. With a single leftover the file is taken as it stands: a
// missing one stays missing and an empty one reads as "". A file with content wins over any
// leftovers.
const TLeftoversCase LeftoversCases[] = {
    {"FileAlone", File, {}, {}, File},
    {"FileBesideBothLeftovers", File, Backup, Temporary, File},
    {"FileBesideAnOldBackup", File, Backup, {}, File},
    {"Nothing", {}, {}, {}, {}},
    {"DeletedByTheUserBesideAnOldBackup", {}, Backup, {}, {}},
    {"DeletedByTheUserBesideAnOldTemporary", {}, {}, Temporary, {}},
    {"StoppedWithTheOldFileAside", {}, Backup, Temporary, Backup},
    {"EmptyFileBesideAStoppedSave", "", Backup, Temporary, Backup},
    {"EmptyFileAlone", "", {}, {}, ""},
    {"EmptyFileBesideAnOldBackup", "", Backup, {}, ""},
};

class LeftoversRead : public testing::TestWithParam<TLeftoversCase> {};

// Each row is laid out twice, on the real disk and in memory, and both must give the same answer.
TEST_P(LeftoversRead, OnlyAStoppedSavesBackupStandsForTheFile) {
  const TLeftoversCase& c = GetParam();
  // On the platform's disk.
  support::TempFolder folder;
  const std::string path = folder.File("TemoHand.ini");
  if (c.Ini) support::WriteBytes(path, *c.Ini);
  if (c.OldTmp) support::WriteBytes(path + ".old.tmp", *c.OldTmp);
  if (c.Tmp) support::WriteBytes(path + ".tmp", *c.Tmp);
  EXPECT_EQ(ReadWholeFile(SystemFileSystem(), path), c.Read) << "on disk";
  // In memory, as Windows answers.
  TMemoryFileSystem memory;
  memory.AddFolder("C:\\w");
  if (c.Ini) memory.AddFile("C:\\w\\TemoHand.ini", *c.Ini);
  if (c.OldTmp) memory.AddFile("C:\\w\\TemoHand.ini.old.tmp", *c.OldTmp);
  if (c.Tmp) memory.AddFile("C:\\w\\TemoHand.ini.tmp", *c.Tmp);
  EXPECT_EQ(ReadWholeFile(memory, "C:\\w\\TemoHand.ini"), c.Read) << "in memory";
}

// The row's Name becomes part of the test's name, where googletest accepts only letters and
// digits, so new rows need names without spaces or signs.
INSTANTIATE_TEST_SUITE_P(States, LeftoversRead, testing::ValuesIn(LeftoversCases),
                         [](const testing::TestParamInfo<TLeftoversCase>& row) { return std::string(row.param.Name); });

// A first read without faults records the calls; a second read of the same files then fails at the
// number found. The error must name the backup, not the settings file that the caller asked for.
TEST(WholeFile, ABackupThatCannotBeReadIsNamedInTheError) {
  TMemoryFileSystem memory;
  memory.AddFolder("C:\\w");
  memory.AddFile("C:\\w\\TemoHand.ini.old.tmp", Backup);
  memory.AddFile("C:\\w\\TemoHand.ini.tmp", Temporary);
  TFaultyFileSystem files(memory);
  // The backup's read is the last call of the read.
  ReadWholeFile(files, "C:\\w\\TemoHand.ini");
  // Calls are numbered from 1, so the count of calls is also the number of the last one. The
  // ASSERT below makes sure that this call really is the backup's read before a fault is put on
  // it.
  const std::size_t backupRead = files.Calls().size();
  ASSERT_EQ(files.Calls().back().Path, "C:\\w\\TemoHand.ini.old.tmp");
  TFaultyFileSystem failing(memory);
  failing.Inject(backupRead, {support::TFault::Refuse, TFileError::SharingViolation, "sharing violation"});
  try {
    ReadWholeFile(failing, "C:\\w\\TemoHand.ini");
    ADD_FAILURE() << "a backup that could not be read was taken for no file";
  } catch (const EFOpenError& error) {
    EXPECT_STREQ(error.what(), "ファイル C:\\w\\TemoHand.ini.old.tmp は開けません");
  }
}

// Answers Inspect as told; any other call that could make or remove a file fails the test.
class TOnlyInspected final : public TFileSystem {
public:
  // The same facts are answered for whatever path is asked, so a test can let a sound path lead to
  // a wrong final one.
  explicit TOnlyInspected(TFileFacts facts) : Facts_(std::move(facts)) {}

  // Holds the Inspect and ReadFile calls in order. The calls that would change something are not
  // listed here but fail the test at once through Unexpected.
  std::vector<std::string> Calls;

  bool IsFullPath(const std::string& path) const override { return IsFullWindowsPath(path); }
  TFileFacts Inspect(const std::string& path) override {
    Calls.push_back("Inspect " + path);
    return Facts_;
  }
  // NotFound sends ReadWholeFile on to look for a backup, which is the part under test.
  TFileError ReadFile(const std::string& path, std::string&) override {
    Calls.push_back("ReadFile " + path);
    return TFileError::NotFound;
  }
  TFileError CreateEmpty(const std::string& path, TFileFacts&) override { return Unexpected("CreateEmpty", path); }
  TOpened CreateNew(const std::string& path, std::uint32_t) override {
    return {nullptr, Unexpected("CreateNew", path)};
  }
  TOpened OpenForUpdate(const std::string& path) override { return {nullptr, Unexpected("OpenForUpdate", path)}; }
  TReplaced Replace(const std::string& file, const std::string&, const std::string&) override {
    return {TReplaceResult::Refused, Unexpected("Replace", file)};
  }
  TFileError Move(const std::string& from, const std::string&, TMoveMode) override { return Unexpected("Move", from); }
  TFileError Remove(const std::string& path) override { return Unexpected("Remove", path); }
  void Pause(unsigned) override {}

private:
  // ADD_FAILURE does not stop the test, so the code still needs an answer; the refusal lets it end
  // by its own error path.
  TFileError Unexpected(const char* call, const std::string& path) {
    ADD_FAILURE() << call << " of " << path << " where the path cannot be told";
    return TFileError::AccessDenied;
  }

  TFileFacts Facts_;
};

struct TWrongPathCase {
  const char* Name;
  // The final path that Inspect reports, not the path the save is asked for. The row with a NUL
  // gives its length, 18, because the string would otherwise end after "Temo".
  std::string Path;
};

// Where a file's final path can come out: a name Windows could not turn into UTF-8 gives nothing,
// and a link or a platform call may give a path that is not whole.
const TWrongPathCase WrongPathCases[] = {
    {"Empty", ""},
    {"NameAlone", "TemoHand.ini"},
    {"DriveRelative", "C:TemoHand.ini"},
    {"RootRelative", "\\w\\TemoHand.ini"},
    {"DriveRoot", "C:\\"},
    {"Folder", "C:\\w\\"},
    {"ShareWithoutName", "\\\\server\\share"},
    {"ParentName", "C:\\w\\.."},
    {"NulInside", std::string("C:\\w\\Temo\0Hand.ini", 18)},
};

class WrongFinalPaths : public testing::TestWithParam<TWrongPathCase> {};

// The path asked for is whole here, and only the one that Inspect reports is wrong. Both kinds are
// tried, since a link may lead to an existing file or to nothing.
TEST_P(WrongFinalPaths, EndTheSaveInTheErrorBoxBeforeAnythingIsMadeOrRemoved) {
  for (const TFileFacts::TKind kind : {TFileFacts::Missing, TFileFacts::File}) {
    SCOPED_TRACE(kind == TFileFacts::Missing ? "a link to nothing" : "a file");
    TFileFacts facts{kind, GetParam().Path};
    TOnlyInspected files(facts);
    EXPECT_THROW(ReplaceWholeFile(files, "C:\\w\\TemoHand.ini", Final), EFCreateError);
    // Exactly one Inspect shows that the final path is judged before the save takes any other
    // step.
    EXPECT_EQ(files.Calls, std::vector<std::string>{"Inspect C:\\w\\TemoHand.ini"});
    // The next start reads no backup from wherever that path would lead.
    TOnlyInspected reading(facts);
    // Reading is milder than saving: the same wrong path counts as no file and throws nothing.
    EXPECT_EQ(ReadWholeFile(reading, "C:\\w\\TemoHand.ini"), std::nullopt);
    EXPECT_EQ(reading.Calls, (std::vector<std::string>{"ReadFile C:\\w\\TemoHand.ini", "Inspect C:\\w\\TemoHand.ini"}));
  }
}

TEST_P(WrongFinalPaths, AFileMadeThatWindowsCannotNameGoesAgainWithTheErrorBox) {
  struct TPlace {
    const char* Name;
    bool Link;
  };
  for (const TPlace place : {TPlace{"no file", false}, TPlace{"a link to nothing", true}}) {
    SCOPED_TRACE(place.Name);
    TMemoryFileSystem memory;
    memory.AddFolder("C:\\w");
    memory.AddFolder("C:\\w\\sync");
    if (place.Link) memory.AddLink("C:\\w\\TemoHand.ini", "sync\\real.ini");
    const std::set<std::string> before = memory.Names();
    TFaultyFileSystem files(memory);
    files.TellMadePath(GetParam().Path);
    EXPECT_THROW(ReplaceWholeFile(files, "C:\\w\\TemoHand.ini", Final), EFCreateError);
    EXPECT_EQ(memory.Names(), before) << "the empty file made stays behind";
    EXPECT_EQ(ReadWholeFile(memory, "C:\\w\\TemoHand.ini"), std::nullopt);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, WrongFinalPaths, testing::ValuesIn(WrongPathCases),
                         [](const testing::TestParamInfo<TWrongPathCase>& row) { return std::string(row.param.Name); });

// The reverse of the wrong final paths: Inspect would report a good file, but the path asked for
// is not whole. The empty list of calls shows that it is refused before the file system is asked
// anything about it.
TEST(WholeFile, APathThatIsNotWholeIsNeverLookedAt) {
  for (const std::string path : {"", "TemoHand.ini", "C:TemoHand.ini", "\\TemoHand.ini"}) {
    TOnlyInspected files({TFileFacts::File, "C:\\w\\TemoHand.ini"});
    EXPECT_THROW(ReplaceWholeFile(files, path, Final), EFCreateError) << path;
    EXPECT_TRUE(files.Calls.empty()) << path;
  }
}

// A save that stopped with the old file aside, in memory.
TMemoryFileSystem StoppedSave() {
  // The settings file itself is left out; with both leftovers beside it, this is the state in
  // which the backup stands for it.
  TMemoryFileSystem memory;
  memory.AddFolder("C:\\w");
  memory.AddFile("C:\\w\\TemoHand.ini.old.tmp", Backup);
  memory.AddFile("C:\\w\\TemoHand.ini.tmp", Temporary);
  return memory;
}

// Gives the number, counted from 1, of the which-th call with that name, or 0 if there are fewer.
// The order of the && matters: which is counted down only on a matching name. For the calls
// Inspect, Replace, Pause, Replace, asking for the second Replace gives 4.
std::size_t NumberOfCall(const TFaultyFileSystem& files, std::string_view name, std::size_t which = 1) {
  for (std::size_t n = 0; n < files.Calls().size(); ++n)
    if (files.Calls()[n].Name == name && --which == 0) return n + 1;
  return 0;
}

// Works in two passes over the same starting state: the probe's save finds out which call moves
// the backup to its place, and the second save is disturbed at just that call.
TEST(WholeFile, TheBackupNeverReplacesAFileThatAppearedMeanwhile) {
  TMemoryFileSystem memory = StoppedSave();
  TFaultyFileSystem probe(memory);
  ReplaceWholeFile(probe, "C:\\w\\TemoHand.ini", Final);
  const std::size_t moveBack = NumberOfCall(probe, "Move");
  // A 0 would mean that no Move happened, and the index moveBack - 1 below would wrap round.
  ASSERT_NE(moveBack, 0u);
  ASSERT_EQ(probe.Calls()[moveBack - 1].Path, "C:\\w\\TemoHand.ini.old.tmp");

  // A sync client puts a file in place just before the backup would go back; then the disk goes.
  memory = StoppedSave();
  // The state was built anew above because the probe's save has already changed it.
  const std::string theirs = "[Theirs]\r\nD=4\r\n";
  TFaultyFileSystem files(memory);
  files.Meanwhile(moveBack, [&] { memory.AddFile("C:\\w\\TemoHand.ini", theirs); });
  // With every later call failing, the save cannot go on to write its own text, so the files stay
  // as the refused Move left them.
  files.FailFrom(moveBack + 1);
  EXPECT_THROW(ReplaceWholeFile(files, "C:\\w\\TemoHand.ini", Final), EFCreateError);
  // Both texts must still be there: the other program's file under the settings name and the
  // backup under its own.
  EXPECT_EQ(memory.Bytes("C:\\w\\TemoHand.ini"), theirs);
  EXPECT_EQ(memory.Bytes("C:\\w\\TemoHand.ini.old.tmp"), Backup);
}

TEST(WholeFile, AFileTheSaveMadeGoesAgainWhereTheReplaceStoppedHalfWayAndNeitherFileMovesBack) {
  const auto fresh = [] {
    TMemoryFileSystem memory;
    memory.AddFolder("C:\\w");
    return memory;
  };
  TMemoryFileSystem memory = fresh();
  const std::set<std::string> before = memory.Names();
  TFaultyFileSystem probe(memory);
  ReplaceWholeFile(probe, "C:\\w\\TemoHand.ini", Final);
  const std::size_t replace = NumberOfCall(probe, "Replace");
  ASSERT_NE(replace, 0u);
  memory = fresh();
  TFaultyFileSystem aside(memory);
  aside.Inject(replace, {support::TFault::MovedAside, TFileError::Io, "1177"});
  ReplaceWholeFile(aside, "C:\\w\\TemoHand.ini", Final);
  const std::size_t moveIn = NumberOfCall(aside, "Move");
  ASSERT_NE(moveIn, 0u);

  memory = fresh();
  TFaultyFileSystem files(memory);
  files.Inject(replace, {support::TFault::MovedAside, TFileError::Io, "1177"});
  for (const std::size_t move : {moveIn, moveIn + 1})
    files.Inject(move, {support::TFault::Refuse, TFileError::Io, "I/O error"});
  EXPECT_THROW(ReplaceWholeFile(files, "C:\\w\\TemoHand.ini", Final), EFCreateError);
  EXPECT_EQ(files.Calls()[moveIn].Name, "Move") << Describe(files.Calls());
  EXPECT_EQ(memory.Names(), before) << "left behind";
  EXPECT_EQ(ReadWholeFile(memory, "C:\\w\\TemoHand.ini"), std::nullopt);
}

TEST(WholeFile, AFileHeldByAnotherProgramIsWaitedForAMomentBeforeItIsWrittenInPlace) {
  struct TCase {
    const char* Name;
    unsigned LetsGoInPause;  // 0: never
    unsigned Waited;         // milliseconds
  };
  const TCase cases[] = {
      {"lets go in the first pause", 1, 50},
      {"lets go in the second pause", 2, 150},
      {"lets go in the third pause", 3, 350},
      {"lets go in the last pause", 4, 750},
      {"holds on", 0, 750},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemoryFileSystem memory;
    memory.AddFolder("C:\\w");
    memory.AddFile("C:\\w\\TemoHand.ini", File);
    memory.Hold("C:\\w\\TemoHand.ini");
    TFaultyFileSystem files(memory);
    if (c.LetsGoInPause) files.WhilePausing(c.LetsGoInPause, [&] { memory.Release("C:\\w\\TemoHand.ini"); });
    ReplaceWholeFile(files, "C:\\w\\TemoHand.ini", Final);
    EXPECT_EQ(memory.Bytes("C:\\w\\TemoHand.ini"), Final);
    EXPECT_EQ(files.Paused(), c.Waited);
    // A rename drops the file's security descriptor and streams; a replace keeps them.
    if (c.LetsGoInPause) {
      EXPECT_EQ(NumberOfCall(files, "Move"), 0u) << "renamed in although the program let go";
      EXPECT_EQ(NumberOfCall(files, "OpenForUpdate"), 0u) << "written in place although the program let go";
    } else {
      EXPECT_NE(NumberOfCall(files, "OpenForUpdate"), 0u) << "replaced although the program held on";
    }
    EXPECT_EQ(memory.Names(), (std::set<std::string>{"C:\\w", "C:\\w\\TemoHand.ini"}));
  }
}

// A tail as the previous version's write in place left it: NULs, the new bytes, "TemoHand
// journal", their size and their FNV-1a checksum, both 64 bits little-endian.
std::string LittleEndian(std::uint64_t value) {
  // The lowest byte comes first: 1000 is 0x3E8 and gives E8 03 and six zero bytes.
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// The cast to unsigned char keeps bytes from 0x80 up from being sign-extended into the upper bits
// of the checksum, and the product is meant to wrap at 64 bits. The mark takes 16 bytes and the
// two numbers 8 each, so the tail's bytes end 32 before the end of the file.
std::string WithTail(const std::string& front, const std::string& tail) {
  std::uint64_t checksum = 14695981039346656037u;
  for (const char c : tail) checksum = (checksum ^ static_cast<unsigned char>(c)) * 1099511628211u;
  return front + std::string(4, '\0') + tail + "TemoHand journal" + LittleEndian(tail.size()) + LittleEndian(checksum);
}

TEST(WholeFile, APreviousVersionsWriteInPlaceThatStoppedReadsAsItsTailWhileTheTailIsWhole) {
  const std::string front = "[Old]\r\nA=1\r\n";
  const std::string tail = "[New]\r\nB=2\r\n";
  std::string torn = WithTail(front, tail);
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::string Read;
  };
  std::string badMark = torn;
  badMark[badMark.size() - 24] ^= 1;
  std::string badSum = torn;
  badSum.back() ^= 1;
  std::string badBytes = torn;
  badBytes[front.size() + 6] ^= 1;
  std::string tooLong = front + std::string(4, '\0') + "TemoHand journal" + LittleEndian(1000) + LittleEndian(0);
  const TCase cases[] = {
      {"whole", torn, tail},
      {"over a torn front", "[Ne" + torn.substr(3), tail},
      {"mark torn", badMark, badMark},
      {"checksum torn", badSum, badSum},
      {"bytes torn", badBytes, badBytes},
      {"size beyond the file", tooLong, tooLong},
      // An editor turning NULs into spaces; one that keeps them cannot be told from no editor.
      {"edited since", "[Old]\r\nA=5\r\n    " + torn.substr(front.size() + 4),
       "[Old]\r\nA=5\r\n    " + torn.substr(front.size() + 4)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemoryFileSystem memory;
    memory.AddFolder("C:\\w");
    memory.AddFile("C:\\w\\TemoHand.ini", c.Bytes);
    EXPECT_EQ(ReadWholeFile(memory, "C:\\w\\TemoHand.ini"), c.Read);
  }
  // The next save leaves the file as plain as any.
  TMemoryFileSystem memory;
  memory.AddFolder("C:\\w");
  memory.AddFile("C:\\w\\TemoHand.ini", torn);
  memory.AddHardLink("C:\\w\\TemoHand.ini", "C:\\w\\other.ini");
  ReplaceWholeFile(memory, "C:\\w\\TemoHand.ini", Final);
  EXPECT_EQ(memory.Bytes("C:\\w\\TemoHand.ini"), Final);
  EXPECT_EQ(memory.Bytes("C:\\w\\other.ini"), Final);
}

// The encodings a settings file comes in, as a user's editor saves it.
struct TEncodingCase {
  const char* Name;
  bool Utf16;
  support::TByteOrder Order;
  bool Odd;  // a stray last byte, which no character holds
};

const TEncodingCase EncodingCases[] = {
    {"Ansi", false, support::TByteOrder::Little, false},
    {"Utf16LittleEndian", true, support::TByteOrder::Little, false},
    {"Utf16LittleEndianOfOddLength", true, support::TByteOrder::Little, true},
    {"Utf16BigEndian", true, support::TByteOrder::Big, false},
    {"Utf16BigEndianOfOddLength", true, support::TByteOrder::Big, true},
};

// The text as a file in the encoding, and as the bytes of its text alone.
std::string FileOf(const TEncodingCase& e, std::string_view text) {
  if (!e.Utf16) return std::string(text);
  return support::Utf16File(text, e.Order) + (e.Odd ? "Z" : "");
}
std::string BodyOf(const TEncodingCase& e, std::string_view text) {
  return e.Utf16 ? support::Utf16Bytes(Utf16FromUtf8(text), e.Order) : std::string(text);
}

// As Notepad saves it: each NUL character a space.
std::string WithNulsAsSpaces(const TEncodingCase& e, std::string bytes) {
  if (!e.Utf16) {
    std::replace(bytes.begin(), bytes.end(), '\0', ' ');
    return bytes;
  }
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    if (bytes[i] == '\0' && bytes[i + 1] == '\0') bytes[e.Order == support::TByteOrder::Big ? i + 1 : i] = ' ';
  return bytes;
}

const std::string Before = "[Keys]\r\nFirst=1\r\n\r\n[Program]\r\nPath=app.exe\r\n\r\n";
const std::string Saving = "[Keys]\r\nFirst=2\r\n\r\n[Program]\r\nPath=app.exe\r\nMore=1\r\n\r\n";
const support::TFaultKind CrashAtFront{support::TFault::Crash, TFileError::Io, "crash"};
const support::TFaultKind FrontHalfWritten{support::TFault::PartWritten, TFileError::DiskFull, "disk full"};

// What a user does to a file whose write in place stopped, and what the file then reads as.
struct THandEditCase {
  const char* Name;
  bool FrontTorn;         // the front half written when the write stopped
  std::string FrontFrom;  // the text of the first copy replaced by this, where not empty
  std::string FrontTo;
  std::string TailFrom;  // the same in the new bytes behind it
  std::string TailTo;
  bool NulsAsSpaces;
  std::string Reads;  // as a text, in the file's encoding
};

const THandEditCase HandEditCases[] = {
    {"NoEdit", false, "", "", "", "", false, Saving},
    {"NoEditOverAFrontHalfWritten", true, "", "", "", "", false, Saving},
    {"EditInTheFirstCopy", false, "app.exe", "own.exe", "", "", false,
     "[Keys]\r\nFirst=1\r\n\r\n[Program]\r\nPath=own.exe\r\n\r\n"},
    {"LineAddedToTheFirstCopy", false, "[Program]\r\n", "[Program]\r\nAdded=0\r\n", "", "", false,
     "[Keys]\r\nFirst=1\r\n\r\n[Program]\r\nAdded=0\r\nPath=app.exe\r\n\r\n"},
    {"EditInTheFirstCopyNulsAsSpaces", false, "app.exe", "own.exe", "", "", true,
     "[Keys]\r\nFirst=1\r\n\r\n[Program]\r\nPath=own.exe\r\n\r\n"},
    {"NulsAsSpaces", false, "", "", "", "", true, Before},
    {"EditInTheTail", false, "", "", "app.exe", "own.exe", false, Before},
    {"EditInTheTailNulsAsSpaces", false, "", "", "app.exe", "own.exe", true, Before},
};

struct TStoppedEditCase {
  TEncodingCase Encoding;
  THandEditCase Edit;
};

void PrintTo(const TStoppedEditCase& c, std::ostream* out) { *out << c.Encoding.Name << "/" << c.Edit.Name; }

std::vector<TStoppedEditCase> StoppedEditCases() {
  std::vector<TStoppedEditCase> cases;
  for (const TEncodingCase& encoding : EncodingCases)
    for (const THandEditCase& edit : HandEditCases) cases.push_back({encoding, edit});
  return cases;
}

class HandEdits : public testing::TestWithParam<TStoppedEditCase> {};

TEST_P(HandEdits, AfterAStoppedWriteInPlaceTheUsersTextWinsAndTheNextSaveLeavesItPlain) {
  const TEncodingCase& e = GetParam().Encoding;
  const THandEditCase& c = GetParam().Edit;
  const std::string old = FileOf(e, Before);
  std::string bytes =
      savetest::StoppedWriteInPlace(old, FileOf(e, Saving), c.FrontTorn ? FrontHalfWritten : CrashAtFront);
  ASSERT_NE(bytes.find("TemoHand journal"), std::string::npos) << "no journal";
  if (!c.FrontFrom.empty()) {
    const std::size_t at = bytes.find(BodyOf(e, c.FrontFrom));
    ASSERT_LT(at, old.size());
    bytes.replace(at, BodyOf(e, c.FrontFrom).size(), BodyOf(e, c.FrontTo));
  }
  if (!c.TailFrom.empty()) {
    const std::size_t at = bytes.find(BodyOf(e, c.TailFrom), old.size());
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, BodyOf(e, c.TailFrom).size(), BodyOf(e, c.TailTo));
  }
  if (c.NulsAsSpaces) bytes = WithNulsAsSpaces(e, bytes);

  for (const bool inPlace : {true, false}) {
    SCOPED_TRACE(inPlace ? "the next save in place" : "the next save through a replacement");
    TMemoryFileSystem memory;
    memory.AddFolder("C:\\w");
    memory.AddFile("C:\\w\\TemoHand.ini", bytes);
    if (inPlace) memory.AddHardLink("C:\\w\\TemoHand.ini", "C:\\w\\other.ini");
    const std::optional<std::string> read = ReadWholeFile(memory, "C:\\w\\TemoHand.ini");
    EXPECT_EQ(read, FileOf(e, c.Reads));
    // The next OK: the settings as read, one entry changed.
    TMemIniFile ini;
    ini.LoadFromText(read.value_or(""));
    ini.WriteString("Other", "Key", "3");
    const std::string saved = ini.Text();
    ReplaceWholeFile(memory, "C:\\w\\TemoHand.ini", saved);
    EXPECT_EQ(memory.Bytes("C:\\w\\TemoHand.ini"), saved);
    EXPECT_EQ(saved, FileOf(e, savetest::Parsed(c.Reads + "[Other]\r\nKey=3\r\n\r\n")))
        << "a stray line or a section twice";
  }
}

INSTANTIATE_TEST_SUITE_P(Stopped, HandEdits, testing::ValuesIn(StoppedEditCases()),
                         [](const testing::TestParamInfo<TStoppedEditCase>& row) {
                           return std::string(row.param.Encoding.Name) + "_" + row.param.Edit.Name;
                         });

// Every other program reads the file as the text before the first NUL character: while the write
// in place is stopped, that is the old text whole, in each encoding.
TEST(WholeFile, WhileAWriteInPlaceIsStoppedEveryOtherProgramReadsTheOldText) {
  for (const TEncodingCase& e : EncodingCases) {
    // An odd last byte pairs with whatever follows it into a character.
    if (e.Odd) continue;
    SCOPED_TRACE(e.Name);
    for (const std::string& saving : {Saving, std::string("[Keys]\r\nFirst=3\r\n\r\n")}) {
      const std::string stopped = savetest::StoppedWriteInPlace(FileOf(e, Before), FileOf(e, saving), CrashAtFront);
      EXPECT_EQ(savetest::Parsed(stopped), savetest::Parsed(FileOf(e, Before)));
    }
  }
}

}  // namespace
