/*
 * Keeps a file system in memory in two tables: names lead to nodes, and file nodes lead by index
 * to contents, whose attributes are stored with the names. A content has its bytes as written and
 * as on disk; writing changes the first, flushing copies them to the second. Creating, replacing
 * and removing save the names before changing them, and a power cut goes back to one of those
 * copies and mixes the two versions of the bytes. Refusals are decided before anything is changed,
 * so a call that fails leaves names and contents as they were.
 */
#include "tests/shared/MemoryFiles.h"

#include "files/Paths.h"

#include <algorithm>
#include <utility>

namespace support {

namespace {

constexpr TFileError Ok = TFileError::None;
constexpr std::uint32_t ReadOnlyAttribute = 0x1;
// What a new file takes of the attributes asked for: hidden, system, archive, not indexed.
constexpr std::uint32_t KeptAttributes = 0x2 | 0x4 | 0x20 | 0x2000;
constexpr std::size_t Sector = 512;
// Windows follows at most this many reparse points on one path.
constexpr int MaxLinks = 63;

// "C:\w\a.ini" gives "C:\w", and "C:\a.ini" gives "C:" without a backslash, so a drive's root has
// to be added as "C:" for files to be created in it.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A link's target from its folder: absolute as it is, relative with its ".." taken off the folder.
std::string Joined(std::string folder, std::string_view target) {
  // The size is checked first because the second character is read next. A relative "..\a.ini"
  // from "C:\w\sub" becomes "C:\w\a.ini".
  if (target.size() > 1 && (target[1] == ':' || target.starts_with("\\\\"))) return std::string(target);
  while (target.starts_with("..\\")) {
    folder = FolderOf(folder);
    target.remove_prefix(3);
  }
  return folder + "\\" + std::string(target);
}

// A simple generator, so that a variant always chooses alike.
class TChoices {
public:
  explicit TChoices(std::uint32_t seed) : State_(seed * 2654435761u + 1) {}
  bool Next() {
    State_ = State_ * 1103515245u + 12345u;
    // Bit 16 rather than bit 0: the lowest bit of such a generator merely alternates between 0 and
    // 1.
    return (State_ >> 16) & 1;
  }

private:
  std::uint32_t State_;
};

// An open file of the memory file system; its content lives on after the name goes.
class TMemoryFile final : public TOpenFile {
public:
  // The member pointer says which count of the content this handle raises, OpenAlone or
  // OpenSharingRead, and Close lowers the same one. The reference stays good while files are
  // added, since a deque does not move its elements when it grows at the end.
  TMemoryFile(TMemoryFileSystem::TContent& content, int TMemoryFileSystem::TContent::*handles)
      : Content_(content), Handles_(handles) {
    ++(Content_.*Handles_);
  }
  TMemoryFile(const TMemoryFile&) = delete;
  TMemoryFile& operator=(const TMemoryFile&) = delete;
  ~TMemoryFile() override { Close(); }

  TFileError ReadAll(std::string& bytes) override {
    bytes = Content_.Written;
    return Ok;
  }
  TFileError Write(std::uint64_t offset, std::string_view bytes) override {
    std::string& written = Content_.Written;
    const auto at = static_cast<std::size_t>(offset);
    // A write past the end fills the gap with zeros: 3 bytes at offset 5 of a 4-byte file make it
    // 8 bytes long, with byte 4 zero.
    if (written.size() < at + bytes.size()) written.resize(at + bytes.size(), '\0');
    written.replace(at, bytes.size(), bytes);
    return Ok;
  }
  TFileError Truncate(std::uint64_t size) override {
    Content_.Written.resize(static_cast<std::size_t>(size), '\0');
    return Ok;
  }
  // Makes the bytes and the size durable, not the name: a power cut can still take back the
  // creation of a flushed file.
  TFileError Flush() override {
    Content_.OnDisk = Content_.Written;
    return Ok;
  }
  TFileError Close() override {
    // The exchange leaves a null pointer, so the destructor after an explicit Close does not lower
    // the count a second time.
    if (Handles_) --(Content_.*std::exchange(Handles_, nullptr));
    return Ok;
  }

private:
  TMemoryFileSystem::TContent& Content_;
  int TMemoryFileSystem::TContent::*Handles_;
};

}  // namespace

// The Add functions change the names without Changing, so what they add is not pending. Call them
// before the program's own changes: a copy of the names saved earlier does not hold what is added
// later.
void TMemoryFileSystem::AddFolder(const std::string& path, bool refusesNewFiles) {
  TNode folder;
  folder.Kind = TNode::Folder;
  folder.RefusesNewFiles = refusesNewFiles;
  Names_.Nodes[path] = folder;
}

void TMemoryFileSystem::AddFile(const std::string& path, const std::string& bytes, std::uint32_t attributes) {
  const std::size_t content = NewContent(0);
  // Set after NewContent, which would drop bits such as read-only from the attributes.
  Names_.Attributes[content] = attributes;
  Contents_[content] = {bytes, bytes};
  Names_.Nodes[path] = {TNode::File, content};
}

void TMemoryFileSystem::AddLink(const std::string& path, const std::string& target) {
  TNode link;
  link.Kind = TNode::Link;
  link.Target = target;
  Names_.Nodes[path] = link;
}

void TMemoryFileSystem::AddHardLink(const std::string& existing, const std::string& name) {
  // The copied node has the same content index, so both names share bytes, attributes and holds.
  // An unknown existing name throws.
  Names_.Nodes[name] = Names_.Nodes.at(existing);
}

void TMemoryFileSystem::SetAttributes(const std::string& path, std::uint32_t attributes) {
  // Takes a file's own name, as links are not followed here; the change shows under all hard links
  // of the file.
  Names_.Attributes[Names_.Nodes.at(path).Content] = attributes;
}

void TMemoryFileSystem::Hold(const std::string& path) { Contents_[Names_.Nodes.at(path).Content].Held = true; }
void TMemoryFileSystem::Release(const std::string& path) { Contents_[Names_.Nodes.at(path).Content].Held = false; }

std::optional<std::string> TMemoryFileSystem::Bytes(const std::string& path) const {
  const std::optional<std::string> final = Resolve(path);
  const TNode* node = final ? Find(*final) : nullptr;
  if (!node || node->Kind != TNode::File) return std::nullopt;
  return Contents_[node->Content].Written;
}

std::uint32_t TMemoryFileSystem::AttributesOf(const std::string& path) const {
  const std::optional<std::string> final = Resolve(path);
  const TNode* node = final ? Find(*final) : nullptr;
  // 0 means no attributes as well as no file.
  return node && node->Kind == TNode::File ? Names_.Attributes[node->Content] : 0;
}

std::set<std::string> TMemoryFileSystem::Names() const {
  std::set<std::string> names;
  for (const auto& [name, node] : Names_.Nodes) names.insert(name);
  return names;
}

std::optional<std::string> TMemoryFileSystem::LinkTarget(const std::string& path) const {
  // Looked up without Resolve, so that a test can see whether the link itself is still there.
  const TNode* node = Find(path);
  if (!node || node->Kind != TNode::Link) return std::nullopt;
  return node->Target;
}

void TMemoryFileSystem::PowerCut(std::size_t kept, std::uint32_t variant) {
  // History_[kept] holds the names as they were before change number kept + 1. With three changes
  // pending and kept 1, History_[1] has the first change and not the second; a kept of 3 or more
  // leaves the names as they are.
  if (kept < History_.size()) Names_ = History_[kept];
  History_.clear();
  TChoices choices(variant);
  for (TContent& content : Contents_) {
    content.Held = false;
    content.OpenAlone = content.OpenSharingRead = 0;
    if (variant == 1) content.OnDisk = content.Written;
    if (variant <= 1) {
      content.Written = content.OnDisk;
      continue;
    }
    // The size is one or the other; each sector comes from what was written or what was on disk,
    // zeros past the end of either.
    const std::size_t size = choices.Next() ? content.Written.size() : content.OnDisk.size();
    std::string after(size, '\0');
    for (std::size_t at = 0; at < size; at += Sector) {
      const std::string& from = choices.Next() ? content.Written : content.OnDisk;
      // With 700 bytes written, 100 on disk and the size 700, the second sector starts at 512:
      // from the written bytes it gets 188, from the disk nothing, and it stays zero. The check on
      // at also keeps the subtraction from wrapping.
      if (at < from.size()) from.copy(after.data() + at, std::min({Sector, size - at, from.size() - at}), at);
    }
    // What survived is now what the disk holds, so both versions are the same again.
    content.Written = content.OnDisk = after;
  }
}

bool TMemoryFileSystem::IsFullPath(const std::string& path) const { return IsFullWindowsPath(path); }

std::optional<std::string> TMemoryFileSystem::Resolve(const std::string& path) const {
  std::string current = path;
  // Runs up to 64 times: 63 links can be followed and the last look finds what they lead to. Links
  // that go round in a circle end here too. A missing name is returned as it is, so that callers
  // can tell a dangling link's target or create it.
  for (int links = 0; links <= MaxLinks; ++links) {
    const TNode* node = Find(current);
    if (!node || node->Kind != TNode::Link) return current;
    current = Joined(FolderOf(current), node->Target);
  }
  return std::nullopt;
}

const TMemoryFileSystem::TNode* TMemoryFileSystem::Find(const std::string& path) const {
  // The name has to match exactly, upper and lower case included. The pointer is into the map and
  // is good only until that name is erased or the names are replaced as a whole.
  const auto found = Names_.Nodes.find(path);
  return found == Names_.Nodes.end() ? nullptr : &found->second;
}

TFileFacts TMemoryFileSystem::FactsOf(const std::string& finalPath) const {
  const TNode* node = Find(finalPath);
  if (!node) return {TFileFacts::Missing, finalPath};
  if (node->Kind == TNode::Folder) return {TFileFacts::Folder, finalPath};
  TFileFacts facts{TFileFacts::File, finalPath};
  facts.Attributes = Names_.Attributes[node->Content];
  facts.ReadOnly = (facts.Attributes & ReadOnlyAttribute) != 0;
  // Hard links are counted as the file names with the same content index. The kind is checked
  // because folders and links leave Content at 0, which is also the index of the first file.
  facts.Links =
      static_cast<std::uint32_t>(std::count_if(Names_.Nodes.begin(), Names_.Nodes.end(), [&](const auto& entry) {
        return entry.second.Kind == TNode::File && entry.second.Content == node->Content;
      }));
  facts.Size = Contents_[node->Content].Written.size();
  return facts;
}

TFileError TMemoryFileSystem::RefusalOfDeletion(std::size_t content) const {
  // Folders and links have no content of their own, so callers check the kind before they ask.
  const TContent& file = Contents_[content];
  return file.Held || file.OpenAlone || file.OpenSharingRead ? TFileError::SharingViolation : Ok;
}

TFileError TMemoryFileSystem::RefusalOfNewName(const std::string& path) const {
  const TNode* folder = Find(FolderOf(path));
  if (!folder || folder->Kind != TNode::Folder) return TFileError::NotFound;
  return folder->RefusesNewFiles ? TFileError::AccessDenied : Ok;
}

std::size_t TMemoryFileSystem::NewContent(std::uint32_t attributes) {
  // Contents are never taken out, even when their last name goes, so an index in a saved copy of
  // the names stays valid.
  Contents_.emplace_back();
  // A power cut may have taken back the names, and with them the attributes, of newer contents.
  Names_.Attributes.resize(Contents_.size());
  Names_.Attributes.back() = attributes & KeptAttributes;
  return Contents_.size() - 1;
}

// Call it once for each change, after the checks and before the names or attributes are touched;
// the number of copies is the number of pending changes.
void TMemoryFileSystem::Changing() { History_.push_back(Names_); }

TFileFacts TMemoryFileSystem::Inspect(const std::string& path) {
  const std::optional<std::string> final = Resolve(path);
  // Too many links give Unknown, while a dangling link gives Missing with the path it leads to.
  if (!final) return {TFileFacts::Unknown, {}};
  return FactsOf(*final);
}

TFileError TMemoryFileSystem::ReadFile(const std::string& path, std::string& bytes) {
  const std::optional<std::string> final = Resolve(path);
  const TNode* node = final ? Find(*final) : nullptr;
  if (!node || node->Kind != TNode::File) return TFileError::NotFound;
  // Only a handle from CreateNew stops reading; one from OpenForUpdate shares it. Bytes not yet
  // flushed are read as well.
  if (Contents_[node->Content].OpenAlone) return TFileError::SharingViolation;
  bytes = Contents_[node->Content].Written;
  return Ok;
}

TFileError TMemoryFileSystem::CreateEmpty(const std::string& path, TFileFacts& made) {
  // Through a dangling link the file is made where the link points, and the link stays. made then
  // carries that final path.
  const std::optional<std::string> final = Resolve(path);
  if (!final) return TFileError::Io;
  if (const TNode* node = Find(*final))
    return node->Kind == TNode::File ? TFileError::Exists : TFileError::AccessDenied;
  if (const TFileError refusal = RefusalOfNewName(*final); refusal != Ok) return refusal;
  Changing();
  Names_.Nodes[*final] = {TNode::File, NewContent(0)};
  made = FactsOf(*final);
  return Ok;
}

TOpened TMemoryFileSystem::CreateNew(const std::string& path, std::uint32_t attributes) {
  // Links are not followed: a link at this path counts as existing even when its target is
  // missing.
  if (Find(path)) return {nullptr, TFileError::Exists};
  if (const TFileError refusal = RefusalOfNewName(path); refusal != Ok) return {nullptr, refusal};
  Changing();
  const std::size_t content = NewContent(attributes);
  Names_.Nodes[path] = {TNode::File, content};
  // Until this handle is closed the new file cannot be read, opened again, moved or removed.
  return {std::make_unique<TMemoryFile>(Contents_[content], &TContent::OpenAlone)};
}

TOpened TMemoryFileSystem::OpenForUpdate(const std::string& path) {
  const std::optional<std::string> final = Resolve(path);
  const TNode* node = final ? Find(*final) : nullptr;
  if (!node) return {nullptr, TFileError::NotFound};
  if (node->Kind != TNode::File || Names_.Attributes[node->Content] & ReadOnlyAttribute)
    return {nullptr, TFileError::AccessDenied};
  // A holder that reads and shares writing lets this open go through; this program's own handles
  // do not share writing.
  TContent& content = Contents_[node->Content];
  if (content.OpenAlone || content.OpenSharingRead) return {nullptr, TFileError::SharingViolation};
  return {std::make_unique<TMemoryFile>(content, &TContent::OpenSharingRead)};
}

// As ReplaceFileW with a backup name: the replacement takes the file's attributes, the file goes
// to the backup name, then the replacement to the file's; each step a change of its own.
TReplaced TMemoryFileSystem::Replace(const std::string& file, const std::string& replacement,
                                     const std::string& backup) {
  const TNode* old = Find(file);
  const TNode* replacing = Find(replacement);
  // The names are taken as they stand, so a link in place of either file is refused, not followed.
  if (!old || old->Kind != TNode::File || !replacing || replacing->Kind != TNode::File)
    return {TReplaceResult::Refused, TFileError::NotFound};
  for (const TNode* node : {old, replacing})
    if (const TFileError refusal = RefusalOfDeletion(node->Content); refusal != Ok)
      return {TReplaceResult::Refused, refusal};
  if (Names_.Attributes[old->Content] & ReadOnlyAttribute) return {TReplaceResult::Refused, TFileError::AccessDenied};
  if (const TNode* existing = Find(backup); existing && existing->Kind != TNode::File)
    return {TReplaceResult::Refused, TFileError::AccessDenied};
  // Copies, because erasing the names below destroys the nodes that old and replacing point to.
  const TNode oldNode = *old;
  const TNode newNode = *replacing;
  Changing();
  Names_.Attributes[newNode.Content] = Names_.Attributes[oldNode.Content];
  Names_.Nodes[backup] = oldNode;
  Names_.Nodes.erase(file);
  // A power cut between the two steps leaves no file under its own name: the old one is at the
  // backup name and the new one still at the replacement's. With nothing else pending, PowerCut
  // with kept 1 shows this state.
  Changing();
  Names_.Nodes[file] = newNode;
  Names_.Nodes.erase(replacement);
  return {TReplaceResult::Replaced};
}

TFileError TMemoryFileSystem::Move(const std::string& from, const std::string& to, TMoveMode mode) {
  // A link is moved or overwritten as itself; its target is not touched.
  const TNode* moving = Find(from);
  if (!moving) return TFileError::NotFound;
  if (moving->Kind == TNode::File)
    if (const TFileError refusal = RefusalOfDeletion(moving->Content); refusal != Ok) return refusal;
  if (const TNode* existing = Find(to)) {
    if (mode == TMoveMode::KeepExisting) return TFileError::Exists;
    if (existing->Kind == TNode::Folder) return TFileError::AccessDenied;
    if (existing->Kind == TNode::File)
      if (const TFileError refusal = RefusalOfDeletion(existing->Content); refusal != Ok) return refusal;
    if (existing->Kind == TNode::File && Names_.Attributes[existing->Content] & ReadOnlyAttribute)
      return TFileError::AccessDenied;
  } else if (const TFileError refusal = RefusalOfNewName(to); refusal != Ok) {
    return refusal;
  }
  // Copied before the map is changed. No Changing here, since this rename is durable at once; the
  // bytes are not, so without a Flush before it a power cut can leave the new name with old or
  // mixed content.
  const TNode moved = *moving;
  Names_.Nodes[to] = moved;
  Names_.Nodes.erase(from);
  // Written through: this rename and every change before it are on disk.
  History_.clear();
  return Ok;
}

TFileError TMemoryFileSystem::Remove(const std::string& path) {
  const TNode* node = Find(path);
  if (!node) return TFileError::NotFound;
  if (node->Kind == TNode::Folder) return TFileError::AccessDenied;
  if (node->Kind == TNode::File) {
    if (const TFileError refusal = RefusalOfDeletion(node->Content); refusal != Ok) return refusal;
    if (Names_.Attributes[node->Content] & ReadOnlyAttribute) return TFileError::AccessDenied;
  }
  Changing();
  // Only the name goes: other hard links keep the content, and a power cut can bring the name back
  // to it. Removing a link leaves its target.
  Names_.Nodes.erase(path);
  return Ok;
}

}  // namespace support
