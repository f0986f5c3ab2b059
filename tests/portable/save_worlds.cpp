/*
 * Lays out the settings file in each situation the save tests need, once in a real temporary
 * folder and once in a file system held in memory. Preparing a shape throws away the previous one,
 * builds the files and returns a site that says what the tests should find: path, target, old
 * settings, leftovers and attributes. The later questions about names, bytes, links and attributes
 * are answered from the layout prepared last, so a shape has to be prepared first. The bytes of a
 * stopped write in place come from running the real save against an injected fault, not from a
 * hand-written sample.
 */
#include "tests/portable/save_worlds.h"

#include "files/WholeFile.h"

#include <filesystem>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace savetest {

namespace {

namespace fs = std::filesystem;

// A save through the link stopped with these new bytes on their way in.
const std::string Stopped = "[Stopped]\r\nD=4\r\n\r\n";
// What a write in place that stopped had in front of its journal.
const std::string Before = "[Before]\r\nKey=the settings before the write in place that stopped\r\n\r\n";
const support::TFaultKind CrashAtFront{support::TFault::Crash, TFileError::Io, "crash"};

class TDiskWorld final : public TWorld {
public:
  std::optional<std::string> CannotMake(TShape shape) const override {
#ifndef _WIN32
    if (shape == TShape::HeldWithoutSharingDelete)
      return "POSIX has no sharing modes: no program can hold a file against its deletion here";
#endif
    // Whether symbolic links can be made is asked only for the shapes that use one, so the others
    // still run where links are refused.
    if (Linked(shape))
      if (std::string why = support::WhyNoSymbolicLinks(); !why.empty()) return why;
    return std::nullopt;
  }

  TSite Prepare(TShape shape) override {
#ifdef _WIN32
    // A handle that does not share deletion keeps its file from being deleted, so it is closed
    // before the old folder is replaced.
    Holder_.Reset();
#endif
    // Site_ still describes the previous shape here; Windows refuses to delete a file that is
    // read-only.
    if (Folder_) MakeWritable(Site_);
    Folder_ = std::make_unique<support::TempFolder>();
    const support::TempFolder& folder = *Folder_;
    TSite site{
        .Path = support::Utf8(folder / "TemoHand.ini"), .Target = support::Utf8(folder / "TemoHand.ini"), .Old = Old};
    fs::create_directory(folder / "sync");
    const bool linked = Linked(shape);
    if (linked) {
      site.Target = support::Utf8(folder / "sync" / "real.ini");
      site.Linked = true;
    }
    // For a linked shape this writes the file behind the link before the link is made;
    // LinkToNothing takes it away again below.
    if (shape != TShape::NoFile) support::WriteBytes(site.Target, Old);
    if (linked) {
      EXPECT_TRUE(support::MakeSymbolicLink(folder / "TemoHand.ini", folder / "sync" / "real.ini"))
          << "no symbolic link can be made here";
    }
    switch (shape) {
      case TShape::NoFile:
        site.Old.reset();
        break;
      case TShape::LinkToNothing:
        fs::remove(folder / "sync" / "real.ini");
        site.Old.reset();
        break;
      // Nothing is left at the link's target: the old settings wait under .old.tmp and the new
      // ones under .tmp. site.Old stays set, because the old text still exists whole.
      case TShape::StoppedSaveBehindAMisreadLink:
        fs::rename(folder / "sync" / "real.ini", folder / "sync" / "real.ini.old.tmp");
        support::WriteBytes(folder / "sync" / "real.ini.tmp", Stopped);
        fs::create_directory(folder / "wrong");
        site.MisreadAs = support::Utf8(folder / "wrong" / "real.ini");
        // Relative to the folder, the form Names() and NameOf() give, so that they compare equal.
        site.Leftovers = {support::Utf8(fs::path("sync") / "real.ini.old.tmp"),
                          support::Utf8(fs::path("sync") / "real.ini.tmp")};
        break;
      case TShape::HiddenFile:
        SetHidden(folder / "TemoHand.ini");
        site.Hidden = true;
        break;
      case TShape::HardLink:
      case TShape::StoppedWriteInPlace:
        // Old is the new text of the stopped write and Before the text it replaced, so a read that
        // honours the journal gives Old, matching site.Old.
        if (shape == TShape::StoppedWriteInPlace)
          support::WriteBytes(site.Target, StoppedWriteInPlace(Before, Old, CrashAtFront));
        site.OtherName = support::Utf8(folder / "sync" / "other.ini");
        EXPECT_TRUE(support::MakeHardLink(folder / "TemoHand.ini", folder / "sync" / "other.ini"));
        break;
      case TShape::ReadOnlyFile:
        SetReadOnly(folder / "TemoHand.ini", true);
        site.ReadOnly = true;
        break;
      case TShape::FolderRefusesNewFiles:
        // Root writes into any folder; a folder of the user's at the temporary name refuses the file.
        fs::create_directory(folder / "TemoHand.ini.tmp");
        // With a file inside, the folder cannot be removed by a plain delete to make room for the
        // temporary file.
        support::WriteBytes(folder / "TemoHand.ini.tmp" / "keep", "mine");
        break;
      case TShape::HeldWithoutSharingDelete:
#ifdef _WIN32
        // Others may read and write the file while this is open, but not rename or delete it.
        Holder_ = support::HoldFile(folder / "TemoHand.ini", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
        EXPECT_TRUE(Holder_.Valid());
#endif
        break;
      default:
        break;
    }
    Site_ = site;
    return site;
  }

  TFileSystem& Files() override { return SystemFileSystem(); }

  // Lists folders as well as files, so "sync" itself is among the names.
  std::set<std::string> Names() override {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(Folder_->Path()))
      names.insert(support::Utf8(entry.path().lexically_relative(Folder_->Path())));
    return names;
  }

  std::string NameOf(const std::string& path) override {
    return support::Utf8(support::PathFromUtf8(path).lexically_relative(Folder_->Path()));
  }

  std::optional<std::string> Raw(const std::string& path) override { return support::ReadBytes(path); }

  bool IsHidden(const std::string& path) override {
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(support::PathFromUtf8(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN);
#else
    struct stat info {};
    // POSIX has no hidden attribute, so the unusual mode 0640 stands for it. The mask drops the
    // file type: 0100640 becomes 0640 and matches, while a file recreated with 0644 does not.
    return ::stat(path.c_str(), &info) == 0 && (info.st_mode & 07777) == 0640;
#endif
  }

  bool StillLinks(const TSite& site) override {
    return support::LinksTo(support::PathFromUtf8(site.Path), support::PathFromUtf8(site.Target));
  }

  void MakeWritable(const TSite& site) override {
    if (site.ReadOnly) SetReadOnly(support::PathFromUtf8(site.Path), false);
  }

private:
  static bool Linked(TShape shape) {
    return shape == TShape::SymbolicLink || shape == TShape::LinkToNothing ||
           shape == TShape::StoppedSaveBehindAMisreadLink;
  }

  static void SetHidden(const fs::path& file) {
#ifdef _WIN32
    EXPECT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN));
#else
    EXPECT_EQ(::chmod(file.c_str(), 0640), 0);
#endif
  }

  static void SetReadOnly(const fs::path& file, bool readOnly) {
#ifdef _WIN32
    SetFileAttributesW(file.c_str(), readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
#else
    ::chmod(file.c_str(), readOnly ? 0444 : 0644);
#endif
  }

  std::unique_ptr<support::TempFolder> Folder_;
  TSite Site_;
#ifdef _WIN32
  // Declared after Folder_ and therefore destroyed before it, which closes the handle before the
  // folder goes.
  THandle Holder_;
#endif
};

// Spelled out because windows.h, which defines such attributes, is included only on Windows.
constexpr std::uint32_t ReadOnlyAttribute = 0x1;
constexpr std::uint32_t HiddenAttribute = 0x2;

class TMemoryWorld final : public TWorld {
public:
  std::optional<std::string> CannotMake(TShape) const override { return std::nullopt; }

  TSite Prepare(TShape shape) override {
    Files_ = support::TMemoryFileSystem();
    support::TMemoryFileSystem& files = Files_;
    files.AddFolder("C:\\w", shape == TShape::FolderRefusesNewFiles);
    files.AddFolder("C:\\w\\sync");
    TSite site{.Path = "C:\\w\\TemoHand.ini", .Target = "C:\\w\\TemoHand.ini", .Old = Old};
    switch (shape) {
      case TShape::NoFile:
        site.Old.reset();
        break;
      case TShape::SymbolicLink:
      case TShape::LinkToNothing:
        site.Target = "C:\\w\\sync\\real.ini";
        site.Linked = true;
        // The link's text is relative to its own folder: from C:\w it leads to C:\w\sync\real.ini,
        // the site's target.
        files.AddLink(site.Path, "sync\\real.ini");
        if (shape == TShape::SymbolicLink) {
          files.AddFile(site.Target, Old);
        } else {
          site.Old.reset();
        }
        break;
      case TShape::StoppedSaveBehindAMisreadLink:
        files.AddFolder("C:\\sync");
        files.AddFolder("C:\\w\\wrong");
        site.Target = "C:\\sync\\TemoHand.ini";
        site.Linked = true;
        site.MisreadAs = "C:\\w\\wrong\\TemoHand.ini";
        files.AddLink(site.Path, site.Target);
        files.AddFile("C:\\sync\\TemoHand.ini.old.tmp", Old);
        files.AddFile("C:\\sync\\TemoHand.ini.tmp", Stopped);
        // Full paths here, since NameOf() returns the path unchanged in this world.
        site.Leftovers = {"C:\\sync\\TemoHand.ini.old.tmp", "C:\\sync\\TemoHand.ini.tmp"};
        break;
      case TShape::HiddenFile:
        files.AddFile(site.Path, Old, HiddenAttribute);
        site.Hidden = true;
        break;
      case TShape::HardLink:
      case TShape::StoppedWriteInPlace:
        files.AddFile(site.Path, shape == TShape::HardLink ? Old : StoppedWriteInPlace(Before, Old, CrashAtFront));
        site.OtherName = "C:\\w\\sync\\other.ini";
        files.AddHardLink(site.Path, site.OtherName);
        break;
      case TShape::ReadOnlyFile:
        files.AddFile(site.Path, Old, ReadOnlyAttribute);
        site.ReadOnly = true;
        break;
      case TShape::HeldWithoutSharingDelete:
        files.AddFile(site.Path, Old);
        files.Hold(site.Path);
        break;
      // FolderRefusesNewFiles ends here too; what sets it apart was already passed to AddFolder
      // above.
      default:
        files.AddFile(site.Path, Old);
        break;
    }
    LinkTarget_ = files.LinkTarget(site.Path).value_or("");
    return site;
  }

  TFileSystem& Files() override { return Files_; }
  std::set<std::string> Names() override { return Files_.Names(); }
  std::string NameOf(const std::string& path) override { return path; }
  std::optional<std::string> Raw(const std::string& path) override { return Files_.Bytes(path); }
  bool IsHidden(const std::string& path) override { return (Files_.AttributesOf(path) & HiddenAttribute) != 0; }
  // Compares the link's text, not where it leads, so a relative link rewritten as an absolute one
  // counts as changed. Where LinkTarget gives no value the answer is false, even if LinkTarget_ is
  // empty.
  bool StillLinks(const TSite& site) override { return Files_.LinkTarget(site.Path) == LinkTarget_; }
  void MakeWritable(const TSite& site) override {
    if (site.ReadOnly) Files_.SetAttributes(site.Target, 0);
  }
  support::TMemoryFileSystem* Memory() override { return &Files_; }

private:
  support::TMemoryFileSystem Files_;
  std::string LinkTarget_;
};

}  // namespace

std::unique_ptr<TWorld> MakeDiskWorld() { return std::make_unique<TDiskWorld>(); }
std::unique_ptr<TWorld> MakeMemoryWorld() { return std::make_unique<TMemoryWorld>(); }

// Runs the save twice from the same start: the first run finds the number of the call that writes
// the front, the second fails at that call. This works only while both runs make the same calls up
// to there.
std::string StoppedWriteInPlace(const std::string& old, const std::string& bytes, const support::TFaultKind& atFront) {
  const std::string path = "C:\\w\\TemoHand.ini";
  support::TMemoryFileSystem memory;
  const auto fresh = [&] {
    memory = support::TMemoryFileSystem();
    memory.AddFolder("C:\\w");
    memory.AddFile(path, old);
    // Renaming a new file over the path would leave this second name with the old bytes, hence a
    // write in place.
    memory.AddHardLink(path, "C:\\w\\other.ini");
  };
  fresh();
  support::TFaultyFileSystem probe(memory);
  ReplaceWholeFile(probe, path, bytes);
  const std::size_t front = support::FrontWriteCall(probe.Calls());
  // Zero means no such call was found. GoogleTest's ASSERT macros need a function returning void,
  // so this one only records the failure.
  EXPECT_NE(front, 0u) << "no write of the front";
  fresh();
  support::TFaultyFileSystem files(memory);
  files.Inject(front, atFront);
  // The injected fault may surface as an exception; what matters is the state it leaves behind.
  try {
    ReplaceWholeFile(files, path, bytes);
  } catch (const std::exception&) {
  }
  // The raw bytes, journal included, rather than what ReadWholeFile would make of them.
  return memory.Bytes(path).value_or("");
}

// Takes either separator, so it serves both worlds: "C:\w\a.ini" and "/w/a.ini" both give "a.ini".
// A path ending in a separator gives an empty name.
std::string LastName(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace savetest
