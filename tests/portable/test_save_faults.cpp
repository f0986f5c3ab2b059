// The save against everything the file system can do to it: every call it makes fails in turn, in
// each way the platform documents (a replace that stops half-way included), and the process ends
// at every call. After each, the settings file's name holds the old or the new bytes whole, the
// save reports a failure exactly when the new bytes did not arrive, nothing is lost, and the next
// save cleans up whatever was left.

#include "settings/MemIniFile.h"
#include "settings/CodePages.h"
#include "files/WholeFile.h"
#include "tests/shared/FaultyFiles.h"
#include "tests/shared/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;
using support::TFault;
using support::TFaultKind;
using support::TFaultyFileSystem;

const std::string Old = "[Old]\r\nKey=the settings as they were, longer than the shorter new ones\r\n\r\n";
const std::string Shorter = "[New]\r\nA=1\r\n\r\n";
const std::string Longer = Old + "[More]\r\nB=2\r\n\r\n";
const std::string Final = "[Final]\r\nC=3\r\n\r\n";

enum class TShape {
  PlainFile,
  NoFile,
  HiddenFile,
  SymbolicLink,
  LinkToNothing,
  HardLink,
  ReadOnlyFile,
  FolderRefusesNewFiles
};

struct TShapeCase {
  const char* Name;
  TShape Shape;
};

void PrintTo(const TShapeCase& c, std::ostream* out) { *out << c.Name; }

const TShapeCase ShapeCases[] = {
    {"PlainFile", TShape::PlainFile},         {"NoFile", TShape::NoFile},
    {"HiddenFile", TShape::HiddenFile},       {"SymbolicLink", TShape::SymbolicLink},
    {"LinkToNothing", TShape::LinkToNothing}, {"HardLink", TShape::HardLink},
    {"ReadOnlyFile", TShape::ReadOnlyFile},   {"FolderRefusesNewFiles", TShape::FolderRefusesNewFiles},
};

// The settings file as a user left it.
struct TSite {
  fs::path Path;                   // as the agent names it
  fs::path Target;                 // where its bytes live
  std::optional<std::string> Old;  // what it held; nothing: no file
  fs::path OtherName;              // a hard link's other name
  bool ReadOnly = false;           // every save is refused
  bool Hidden = false;             // the attributes (mode) a save keeps
};

bool IsHidden(const fs::path& file) {
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesW(file.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN);
#else
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 && (info.st_mode & 07777) == 0640;
#endif
}

void MakeHidden(const fs::path& file) {
#ifdef _WIN32
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN));
#else
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
#endif
}

void SetReadOnly(const fs::path& file, bool readOnly) {
#ifdef _WIN32
  SetFileAttributesW(file.c_str(), readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
#else
  ::chmod(file.c_str(), readOnly ? 0444 : 0644);
#endif
}

TSite Prepare(const support::TempFolder& folder, TShape shape) {
  TSite site{.Path = folder / "TemoHand.ini", .Target = folder / "TemoHand.ini", .Old = Old, .OtherName = {}};
  fs::create_directory(folder / "sync");
  const bool linked = shape == TShape::SymbolicLink || shape == TShape::LinkToNothing;
  if (linked) site.Target = folder / "sync" / "real.ini";
  if (shape != TShape::NoFile) support::WriteBytes(site.Target, Old);
  if (linked) {
    EXPECT_TRUE(support::MakeSymbolicLink(site.Path, site.Target)) << "no symbolic link can be made here";
  }
  switch (shape) {
    case TShape::NoFile:
      site.Old.reset();
      break;
    case TShape::LinkToNothing:
      fs::remove(site.Target);
      site.Old.reset();
      break;
    case TShape::HiddenFile:
      MakeHidden(site.Path);
      site.Hidden = true;
      break;
    case TShape::HardLink:
      site.OtherName = folder / "sync" / "other.ini";
      EXPECT_TRUE(support::MakeHardLink(site.Path, site.OtherName));
      break;
    case TShape::ReadOnlyFile:
      SetReadOnly(site.Path, true);
      site.ReadOnly = true;
      break;
    case TShape::FolderRefusesNewFiles:
      // A folder of the user's holds the temporary file's name.
      fs::create_directory(folder / "TemoHand.ini.tmp");
      support::WriteBytes(folder / "TemoHand.ini.tmp" / "keep", "mine");
      break;
    default:
      break;
  }
  return site;
}

// Every name below the folder, links as themselves.
std::set<std::string> Snapshot(const support::TempFolder& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder.Path()))
    names.insert(support::Utf8(entry.path().lexically_relative(folder.Path())));
  return names;
}

std::string Relative(const support::TempFolder& folder, const fs::path& path) {
  return support::Utf8(path.lexically_relative(folder.Path()));
}

bool Saved(TFileSystem& files, const TSite& site, std::string_view bytes) {
  try {
    ReplaceWholeFile(files, support::Utf8(site.Path), bytes);
    return true;
  } catch (const EFCreateError&) {
    return false;
  }
}

// The settings a store makes of the bytes, as the next start reads them.
std::string Parsed(std::string_view bytes) {
  TMemIniFile ini;
  ini.LoadFromText(bytes);
  return ini.Text();
}

std::string Describe(const std::vector<support::TCall>& calls) {
  std::string text;
  for (const support::TCall& call : calls)
    text += call.Name + "(" + fs::path(support::PathFromUtf8(call.Path)).filename().string() + ") ";
  return text;
}

class SaveFaults : public testing::TestWithParam<TShapeCase> {
protected:
  // The calls a save of the bytes makes when nothing fails.
  std::vector<support::TCall> CallsOf(std::string_view bytes) {
    support::TempFolder folder;
    const TSite site = Prepare(folder, GetParam().Shape);
    TFaultyFileSystem files(SystemFileSystem());
    EXPECT_EQ(Saved(files, site, bytes), !site.ReadOnly) << "the save without failures";
    SetReadOnly(site.Path, false);
    return files.Calls();
  }

  // What the next OK finds: the save succeeds and leaves the user's files and nothing else.
  void ExpectTheNextSaveCleansUp(const support::TempFolder& folder, const TSite& site,
                                 const std::set<std::string>& before, TFileSystem& files = SystemFileSystem()) {
    if (site.ReadOnly) {
      EXPECT_FALSE(Saved(files, site, Final)) << "the next save wrote a read-only file";
      EXPECT_EQ(support::ReadBytes(site.Path), site.Old);
      SetReadOnly(site.Path, false);
      return;
    }
    EXPECT_TRUE(Saved(files, site, Final)) << "the next save failed";
    EXPECT_EQ(support::ReadBytes(site.Path), Final) << "after the next save";
    if (!site.OtherName.empty()) {
      EXPECT_EQ(support::ReadBytes(site.OtherName), Final) << "the other name";
    }
    if (site.Target != site.Path) {
      EXPECT_TRUE(support::LinksTo(site.Path, site.Target)) << "the link became a file";
    }
    if (site.Hidden) {
      EXPECT_TRUE(IsHidden(site.Path)) << "the file lost its attributes";
    }
    std::set<std::string> expected = before;
    expected.insert({Relative(folder, site.Path), Relative(folder, site.Target)});
    EXPECT_EQ(Snapshot(folder), expected) << "left behind or lost after the next save";
  }
};

TEST_P(SaveFaults, EveryCallFailingInTurnLeavesTheOldOrNewBytesWholeAndReportsWhichOne) {
  for (const std::string& bytes : {Shorter, Longer}) {
    const std::vector<support::TCall> calls = CallsOf(bytes);
    ASSERT_FALSE(calls.empty());
    for (std::size_t n = 1; n <= calls.size(); ++n) {
      const support::TCall& call = calls[n - 1];
      for (const TFaultKind& fault : support::FailuresOf(call.Name)) {
        SCOPED_TRACE(testing::Message() << "new bytes " << bytes.size() << ", call " << n << " of " << Describe(calls)
                                        << "fails: " << fault.Name);
        support::TempFolder folder;
        const TSite site = Prepare(folder, GetParam().Shape);
        const std::set<std::string> before = Snapshot(folder);
        TFaultyFileSystem files(SystemFileSystem());
        files.Inject(n, fault);
        const bool saved = Saved(files, site, bytes);

        const std::optional<std::string> now = support::ReadBytes(site.Path);
        const bool holdsNew = now == bytes;
        EXPECT_TRUE(holdsNew || now == site.Old) << "the name holds neither the old nor the new bytes";
        EXPECT_EQ(saved, holdsNew) << "the error box must show exactly when the new bytes did not arrive";
        if (!site.OtherName.empty()) {
          EXPECT_EQ(support::ReadBytes(site.OtherName), now) << "the other name differs";
        }
        if (site.Target != site.Path) {
          EXPECT_TRUE(support::LinksTo(site.Path, site.Target)) << "the link became a file";
        }
        if (site.Hidden && now) {
          EXPECT_TRUE(IsHidden(site.Path)) << "the file lost its attributes";
        }

        // Only what a refused removal was to remove may stay, for the next save to remove.
        std::set<std::string> expected = before;
        if (holdsNew) expected.insert({Relative(folder, site.Path), Relative(folder, site.Target)});
        std::set<std::string> left = Snapshot(folder);
        const std::string refused = support::PathFromUtf8(call.Path).filename().string();
        if (call.Name == "Remove")
          std::erase_if(left, [&](const std::string& name) {
            return !expected.contains(name) && fs::path(name).filename().string() == refused;
          });
        EXPECT_EQ(left, expected) << "left behind or lost";

        ExpectTheNextSaveCleansUp(folder, site, before);
      }
    }
  }
}

TEST_P(SaveFaults, ACrashAtAnyCallLeavesSettingsTheNextStartReadsWholeAndTheNextSaveCleansUp) {
  for (const std::string& bytes : {Shorter, Longer}) {
    const std::vector<support::TCall> calls = CallsOf(bytes);
    for (std::size_t n = 1; n <= calls.size(); ++n) {
      std::vector<TFault> crashes = {TFault::Crash};
      // Windows' ReplaceFileW renames in steps, and the process may end between them.
      if (calls[n - 1].Name == "Replace") crashes.push_back(TFault::CrashMidReplace);
      for (const TFault crash : crashes) {
        SCOPED_TRACE(testing::Message() << "new bytes " << bytes.size() << ", ended at call " << n << " of "
                                        << Describe(calls) << (crash == TFault::CrashMidReplace ? "(half-way)" : ""));
        support::TempFolder folder;
        const TSite site = Prepare(folder, GetParam().Shape);
        const std::set<std::string> before = Snapshot(folder);
        TFaultyFileSystem files(SystemFileSystem());
        files.Inject(n, {crash, TFileError::Io, "crash"});
        try {
          ReplaceWholeFile(files, support::Utf8(site.Path), bytes);
        } catch (const EFCreateError&) {
          // What the process did not live to show.
        }

        // The next start, on a file system that only knows where a link points.
        TFaultyFileSystem restarted(SystemFileSystem());
        if (site.Target != site.Path) restarted.TellLinkTarget(support::Utf8(site.Path), support::Utf8(site.Target));
        std::optional<std::string> read;
        EXPECT_NO_THROW(read = ReadWholeFile(restarted, support::Utf8(site.Path))) << "the next start";
        const std::string seen = Parsed(read.value_or(""));
        EXPECT_TRUE(seen == Parsed(site.Old.value_or("")) || seen == Parsed(bytes))
            << "the next start reads neither the old nor the new settings: " << seen;

        ExpectTheNextSaveCleansUp(folder, site, before, restarted);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, SaveFaults, testing::ValuesIn(ShapeCases),
                         [](const testing::TestParamInfo<TShapeCase>& row) { return std::string(row.param.Name); });

}  // namespace
