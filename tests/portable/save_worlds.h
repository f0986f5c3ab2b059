#pragma once
// Where the tests of the save put the settings file: on the platform's own disk (POSIX natively,
// Win32 under Wine) or in a file system in memory that answers as Windows documents and can lose
// power. Each holds it in one of the shapes users leave it in.

#include "files/FileSystem.h"
#include "tests/shared/FaultyFiles.h"
#include "tests/shared/Files.h"
#include "tests/shared/MemoryFiles.h"

#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>

namespace savetest {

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
  FolderRefusesNewFiles,
  HeldWithoutSharingDelete,
  // A save through a link to nothing stopped with the old file moved aside, beside the link's
  // target; the save that follows reads the link wrongly (a root-relative target joined to the
  // link's folder), the next start rightly.
  StoppedSaveBehindAMisreadLink,
  // A file with two names whose write in place stopped with its journal on disk and its front not
  // yet written: the front holds the settings before, the journal the settings as they are.
  StoppedWriteInPlace,
};

struct TShapeCase {
  const char* Name;
  TShape Shape;
};

inline void PrintTo(const TShapeCase& c, std::ostream* out) { *out << c.Name; }

inline constexpr TShapeCase ShapeCases[] = {
    {"PlainFile", TShape::PlainFile},
    {"NoFile", TShape::NoFile},
    {"HiddenFile", TShape::HiddenFile},
    {"SymbolicLink", TShape::SymbolicLink},
    {"LinkToNothing", TShape::LinkToNothing},
    {"HardLink", TShape::HardLink},
    {"ReadOnlyFile", TShape::ReadOnlyFile},
    {"FolderRefusesNewFiles", TShape::FolderRefusesNewFiles},
    {"HeldWithoutSharingDelete", TShape::HeldWithoutSharingDelete},
    {"StoppedSaveBehindAMisreadLink", TShape::StoppedSaveBehindAMisreadLink},
    {"StoppedWriteInPlace", TShape::StoppedWriteInPlace},
};

// What a write in place of the bytes over a file holding old leaves in it, where the write of its
// front meets the fault (a crash: the front as it was; part written: torn).
std::string StoppedWriteInPlace(const std::string& old, const std::string& bytes, const support::TFaultKind& atFront);

// The settings file as a user left it.
struct TSite {
  std::string Path;                      // as the agent names it
  std::string Target;                    // where its bytes live
  std::optional<std::string> Old;        // the settings the next start reads now; nothing: none
  std::string OtherName = {};            // a hard link's other name
  bool ReadOnly = false;                 // every save is refused
  bool Hidden = false;                   // the attributes a save keeps
  bool Linked = false;                   // Path is a symbolic link to Target
  std::string MisreadAs = {};            // where the save's file system says the link points
  std::set<std::string> Leftovers = {};  // names, as the world gives them, that a save may remove
};

class TWorld {
public:
  virtual ~TWorld() = default;
  // Why this world cannot make the shape; nothing where it can.
  virtual std::optional<std::string> CannotMake(TShape shape) const = 0;
  // The shape, made afresh; whatever an earlier one left goes.
  virtual TSite Prepare(TShape shape) = 0;
  virtual TFileSystem& Files() = 0;
  // Every name in the place, links as themselves.
  virtual std::set<std::string> Names() = 0;
  // A path as Names gives it.
  virtual std::string NameOf(const std::string& path) = 0;
  // The bytes under the path, through links; nothing where no file is.
  virtual std::optional<std::string> Raw(const std::string& path) = 0;
  virtual bool IsHidden(const std::string& path) = 0;
  virtual bool StillLinks(const TSite& site) = 0;
  // The user lets a read-only file be written again.
  virtual void MakeWritable(const TSite& site) = 0;
  // The memory world; null for the platform's disk.
  virtual support::TMemoryFileSystem* Memory() { return nullptr; }
};

std::unique_ptr<TWorld> MakeDiskWorld();
std::unique_ptr<TWorld> MakeMemoryWorld();

// The last name of a path of either world.
std::string LastName(const std::string& path);

}  // namespace savetest
