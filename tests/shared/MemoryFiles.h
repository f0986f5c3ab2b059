#pragma once
// A file system in memory that answers each call as Windows documents it (sharing modes of open
// files included), and knows what a power
// cut would take back: whatever was not flushed, a sector at a time in any combination, the file's
// size included; and the creations, renames, replaces and removals not yet made durable, the
// latest first (NTFS writes its log in order; a write-through rename makes it durable up to there).
// Paths are Windows paths, "C:\w\TemoHand.ini".

#include "files/FileSystem.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace support {

class TMemoryFileSystem final : public TFileSystem {
public:
  // What the user's disk holds at the start, all of it durable.
  void AddFolder(const std::string& path, bool refusesNewFiles = false);
  void AddFile(const std::string& path, const std::string& bytes, std::uint32_t attributes = 0);
  // A symbolic link; a relative target is taken from the link's folder.
  void AddLink(const std::string& path, const std::string& target);
  void AddHardLink(const std::string& existing, const std::string& name);
  void SetAttributes(const std::string& path, std::uint32_t attributes);
  // Another program opens the file as sync clients and virus scanners do: reading, sharing reading
  // and writing, but not its deletion or renaming.
  void Hold(const std::string& path);
  void Release(const std::string& path);

  // The bytes of the file the path names, through links; nothing where there is none.
  std::optional<std::string> Bytes(const std::string& path) const;
  std::uint32_t AttributesOf(const std::string& path) const;
  // Every name: folders, files and links as themselves.
  std::set<std::string> Names() const;
  std::optional<std::string> LinkTarget(const std::string& path) const;

  // Creations, renames and removals a power cut could still take back.
  std::size_t PendingChanges() const { return History_.size(); }
  // The power goes: the first kept of the pending changes stay; each file's unflushed bytes and
  // size are lost or kept as variant says: 0 loses all, 1 keeps all, others choose sector by
  // sector. Every program ends, so nothing holds a file any more.
  void PowerCut(std::size_t kept, std::uint32_t variant);

  bool IsFullPath(const std::string& path) const override;
  TFileFacts Inspect(const std::string& path) override;
  TFileError ReadFile(const std::string& path, std::string& bytes) override;
  TFileError CreateEmpty(const std::string& path, TFileFacts& made) override;
  TOpened CreateNew(const std::string& path, std::uint32_t attributes) override;
  TOpened OpenForUpdate(const std::string& path) override;
  TReplaced Replace(const std::string& file, const std::string& replacement, const std::string& backup) override;
  TFileError Move(const std::string& from, const std::string& to, TMoveMode mode) override;
  TFileError Remove(const std::string& path) override;
  void Pause(unsigned) override {}

  // The bytes of one file, as written and as on disk, and who has it open.
  struct TContent {
    std::string Written;
    std::string OnDisk;
    bool Held = false;
    // Handles of this program: CreateNew's shares nothing, OpenForUpdate's only reading. Neither
    // lets the file be removed or renamed, as Windows refuses while a handle does not share that.
    int OpenAlone = 0;
    int OpenSharingRead = 0;
  };

private:
  struct TNode {
    enum TKind { File, Folder, Link };
    TKind Kind = File;
    std::size_t Content = 0;  // File
    std::string Target = {};  // Link
    bool RefusesNewFiles = false;
  };
  struct TNames {
    std::map<std::string, TNode> Nodes;
    std::vector<std::uint32_t> Attributes;  // of each content, which a replace passes on
  };

  // The path with every link of its last name followed; nothing past 63 links.
  std::optional<std::string> Resolve(const std::string& path) const;
  const TNode* Find(const std::string& path) const;
  TFileFacts FactsOf(const std::string& finalPath) const;
  // Why the content cannot be removed or renamed now, or None.
  TFileError RefusalOfDeletion(std::size_t content) const;
  // Why a new name cannot go there, or None.
  TFileError RefusalOfNewName(const std::string& path) const;
  std::size_t NewContent(std::uint32_t attributes);
  // Before each change of names, what they were.
  void Changing();

  TNames Names_;
  std::deque<TContent> Contents_;  // open files hold on to their content
  std::vector<TNames> History_;
};

}  // namespace support
