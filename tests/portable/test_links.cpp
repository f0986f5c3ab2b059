// Reparse data read byte by byte, and a path followed through links and junctions as Windows'
// own open follows it, over a namespace of names the test makes up.

#include "files/Links.h"
#include "tests/shared/ReparseData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_literals;
using namespace support::reparse;

// Offsets and lengths in reparse data are 16-bit counts of bytes, while the sizes computed here
// are std::size_t; the cast makes the narrowing explicit. A value above 65535 would wrap round, so
// it suits only the short names of these cases.
std::uint16_t U16(std::size_t value) { return static_cast<std::uint16_t>(value); }

// Takes the fields by value, so one base such as absolute can serve many cases without a change in
// one reaching the next. The callback edits the copy and nothing recomputes the other fields
// afterwards: a case that alters the names has to set the matching offsets and lengths itself, or
// leave them contradictory on purpose.
template <typename TChange>
std::string Changed(TFields fields, TChange change) {
  change(fields);
  return Bytes(fields);
}

// What the parser must report for data it accepts.
struct TParsed {
  TReparseLink::TKind Kind;
  std::string SubstituteName;
  // True only for a symbolic link whose lowest flag bit is set. Flags of 0xFFFFFFFE have every
  // other bit set and still expect false; a junction has no flags and expects false too.
  bool Relative;
};

struct TParseCase {
  std::string Name;
  std::string Bytes;
  // Nothing means that the parser must refuse the bytes as a whole rather than give a partly read
  // link.
  std::optional<TParsed> Expected;
};

// The bytes come apart from the case so that the same expectation can be checked against a copy
// lying elsewhere in memory; c.Bytes is not read here.
void ExpectParsed(const TParseCase& c, std::string_view bytes) {
  const std::optional<TReparseLink> link = ParseReparseData(bytes);
  // ASSERT leaves only this function, so the caller's loop still runs its remaining cases. It also
  // guards the lines below: past it, both optionals hold a value or neither does.
  ASSERT_EQ(link.has_value(), c.Expected.has_value()) << c.Name;
  // Both are empty here, which is the refusal the case expects, so there are no fields to compare.
  if (!link) return;
  EXPECT_EQ(link->Kind, c.Expected->Kind) << c.Name;
  EXPECT_EQ(link->SubstituteName, c.Expected->SubstituteName) << c.Name;
  EXPECT_EQ(link->Relative, c.Expected->Relative) << c.Name;
}

// Accepted layouts come first, then damaged ones that must be refused. Each damaged case is one
// step away from a good one, so that the refusal can be traced to a single broken rule.
TEST(Links, ReparseDataNamesTheTargetByItsSubstituteName) {
  // The print name leads to another drive and file than the substitute name, so a parser that took
  // the name meant for display would give D:\shown\elsewhere.ini and fail.
  const TFields absolute = LinkFields(uR"(\??\C:\sync\TemoHand.ini)", uR"(D:\shown\elsewhere.ini)");
  // The two names for the case that stores them in the reverse order. They are kept outside the
  // table because their sizes are needed for the offsets and lengths as well as for the bytes.
  const std::u16string printFirst = uR"(C:\sync\TemoHand.ini)";
  const std::u16string substituteAfter = uR"(\??\C:\sync\TemoHand.ini)";
  // The cuts sit at the layout's borders. The header takes 8 bytes: 7 cut it short, and 8 leave a
  // header promising data that is not there. A symbolic link's fixed fields take 12 more, four
  // 2-byte offsets and lengths and a 4-byte flags value, so 8 + 10 stops in the middle of the
  // flags. Extra bytes after the stated data length are harmless, as the buffer may be larger than
  // the data.
  const TParseCase cases[] = {
      {"absolute, print name differs", Bytes(absolute),
       TParsed{TReparseLink::SymbolicLink, R"(\??\C:\sync\TemoHand.ini)", false}},
      {"absolute, empty print name", Link(uR"(\??\C:\sync\TemoHand.ini)", u""),
       TParsed{TReparseLink::SymbolicLink, R"(\??\C:\sync\TemoHand.ini)", false}},
      {"relative", RelativeLink(uR"(..\sync\x)"), TParsed{TReparseLink::SymbolicLink, R"(..\sync\x)", true}},
      {"root-relative", RelativeLink(uR"(\sync\x)"), TParsed{TReparseLink::SymbolicLink, R"(\sync\x)", true}},
      {"other flag bits", Bytes(LinkFields(uR"(x)", u"x", 0xFFFFFFFE)),
       TParsed{TReparseLink::SymbolicLink, "x", false}},
      {"UNC", Link(uR"(\??\UNC\nas\sync\TemoHand.ini)", uR"(\\nas\sync\TemoHand.ini)"),
       TParsed{TReparseLink::SymbolicLink, R"(\??\UNC\nas\sync\TemoHand.ini)", false}},
      {"volume GUID", Junction(uR"(\??\Volume{0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0}\)"),
       TParsed{TReparseLink::Junction, R"(\??\Volume{0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0}\)", false}},
      {"print name stored first",
       Changed(absolute,
               [&](TFields& f) {
                 // Offsets count bytes from the start of the names. The print name has 20 UTF-16
                 // units, so it fills bytes 0 to 39; the substitute name then starts at 40 and its
                 // 24 units take 48 bytes. A parser that assumed the substitute name comes first
                 // would read the wrong one.
                 f.PrintOffset = 0;
                 f.PrintLength = U16(printFirst.size() * 2);
                 f.SubstituteOffset = f.PrintLength;
                 f.SubstituteLength = U16(substituteAfter.size() * 2);
                 f.Names = Utf16Le(printFirst) + Utf16Le(substituteAfter);
               }),
       TParsed{TReparseLink::SymbolicLink, R"(\??\C:\sync\TemoHand.ini)", false}},
      {"junction", Bytes(JunctionFields(uR"(\??\D:\sync\)", uR"(D:\sync\)")),
       TParsed{TReparseLink::Junction, R"(\??\D:\sync\)", false}},
      {"junction: no flags, so none are read",
       Changed(JunctionFields(uR"(\??\D:\sync\)", u""), [](TFields& f) { f.After = "\x01\x00\x00\x00"s; }),
       TParsed{TReparseLink::Junction, R"(\??\D:\sync\)", false}},
      {"beyond ASCII", Link(u"\\??\\C:\\\u30C6\u30E2\\\U0001F600.ini", u""),
       TParsed{TReparseLink::SymbolicLink, "\\??\\C:\\\xE3\x83\x86\xE3\x83\xA2\\\xF0\x9F\x98\x80.ini", false}},
      {"more buffer than data", Changed(absolute, [](TFields& f) { f.After = "\xFF\xFF\xFF"; }),
       TParsed{TReparseLink::SymbolicLink, R"(\??\C:\sync\TemoHand.ini)", false}},
      {"unknown tag", Changed(absolute, [](TFields& f) { f.Tag = 0x9000601A; }), std::nullopt},
      {"app execution alias", Changed(absolute, [](TFields& f) { f.Tag = 0x8000001B; }), std::nullopt},
      {"empty", "", std::nullopt},
      {"truncated header", Bytes(absolute).substr(0, 7), std::nullopt},
      {"header only", Bytes(absolute).substr(0, 8), std::nullopt},
      {"data length past the end", Changed(absolute, [](TFields& f) { f.DataLength = U16(12 + f.Names.size() + 2); }),
       std::nullopt},
      {"data cut off within the fields", Bytes(absolute).substr(0, 8 + 10), std::nullopt},
      {"data length within the fields",
       Changed(absolute,
               [](TFields& f) {
                 // Two bytes short of the 12 that the fixed fields take, so the stated data ends
                 // inside the flags. The length has to be checked before the fields are read, not
                 // only before the names.
                 f.DataLength = 10;
                 // The names and their lengths go as well, so that no name reaches past the
                 // shortened data.
                 f.Names.clear();
                 f.SubstituteLength = f.PrintLength = f.PrintOffset = 0;
               }),
       std::nullopt},
      {"substitute name past the data",
       Changed(LinkFields(uR"(\??\C:\sync\TemoHand.ini)", u""),
               [](TFields& f) { f.SubstituteLength = U16(f.SubstituteLength + 2); }),
       std::nullopt},
      {"substitute name within the buffer but past the data",
       Changed(absolute,
               [](TFields& f) {
                 // The substitute name has 48 bytes and needs a data length of 12 + 48 = 60, but
                 // 58 is stated. Its last two bytes are still in the buffer, so a check against
                 // the buffer's size alone would let it through; the stated length is the bound
                 // that counts.
                 f.DataLength = U16(12 + f.SubstituteLength - 2);
                 // An empty print name at offset 0 fits the shortened data, which leaves the
                 // substitute name as the only one out of bounds.
                 f.PrintOffset = f.PrintLength = 0;
               }),
       std::nullopt},
      {"substitute offset past the data", Changed(absolute, [](TFields& f) { f.SubstituteOffset = 0xFFFF; }),
       std::nullopt},
      {"the largest offset and length",
       Changed(absolute,
               [](TFields& f) {
                 // Together these give 65535 + 65534 = 131069, more than 16 bits hold, so the sum
                 // has to be formed in a wider type to compare rightly with the data's length. The
                 // length is even, so the rule against odd lengths is not what refuses it.
                 f.SubstituteOffset = 0xFFFF;
                 f.SubstituteLength = 0xFFFE;
               }),
       std::nullopt},
      {"print name past the data", Changed(absolute, [](TFields& f) { f.PrintLength = U16(f.PrintLength + 2); }),
       std::nullopt},
      {"odd substitute length", Changed(absolute, [](TFields& f) { f.SubstituteLength = 3; }), std::nullopt},
      {"odd print length", Changed(absolute, [](TFields& f) { f.PrintLength = U16(f.PrintLength - 1); }), std::nullopt},
      {"empty substitute name", Link(u"", uR"(C:\sync\TemoHand.ini)"), std::nullopt},
      {"lone high surrogate", Link(u"\\??\\C:\\\xD800x.ini", u""), std::nullopt},
      {"lone low surrogate at the end", Link(u"\\??\\C:\\x\xDC00", u""), std::nullopt},
      {"NUL inside", Link(u"\\??\\C:\\x\0y"s, u""), std::nullopt},
  };
  // Here the bytes are read where the case's own string keeps them; the next test moves them.
  for (const TParseCase& c : cases) ExpectParsed(c, c.Bytes);
}

TEST(Links, ReparseDataIsReadAtAnyAddress) {
  const TParseCase c{"unaligned", Link(uR"(\??\C:\sync\TemoHand.ini)", uR"(C:\sync\TemoHand.ini)"),
                     TParsed{TReparseLink::SymbolicLink, R"(\??\C:\sync\TemoHand.ini)", false}};
  // Shifts of 1 to 7 put the data at every offset from an 8-byte boundary but the first, relative
  // to where the string's bytes begin. Reading the 16-bit and 32-bit fields through cast pointers
  // would be undefined at odd addresses, so the parser has to assemble them from bytes.
  for (std::size_t shift = 1; shift < 8; ++shift) {
    // A named string, because the view passed on points into it and must not outlive it. The
    // filler is not zero, so reading from the wrong start does not yield zeros by chance.
    const std::string shifted = std::string(shift, '\x55') + c.Bytes;
    ExpectParsed(c, std::string_view(shifted).substr(shift));
  }
}

// A made-up namespace: every name not in it is missing.
struct TEntry {
  // Must be spelled exactly as the walk asks for it, since the lookup compares whole strings: case
  // counts, and a folder has no trailing separator, as in C:\app.
  std::string Path;
  // The answer to a look at the name: its kind and, for a reparse point, the raw data that the
  // walk has to parse itself.
  TNameSeen Seen;
};

// A file or folder that is no reparse point. The walk goes on below it, so no distinction between
// the two is needed.
TEntry Plain(std::string path) { return {std::move(path), {TNameSeen::Plain, {}}}; }
TEntry Reparse(std::string path, std::string bytes) {
  return {std::move(path), {TNameSeen::ReparsePoint, std::move(bytes)}};
}
// A look that failed, which is not the same as a missing name: past a missing name the path stands
// as written, whereas here a link may be hidden, so the walk must give nothing.
TEntry Failing(std::string path) { return {std::move(path), {TNameSeen::Unknown, {}}}; }

// Stands in for the disk: FollowLinks learns about names only through the callback, so Windows
// paths can be tested on any platform and the order of the looks can be checked.
class TNamespace {
public:
  explicit TNamespace(const std::vector<TEntry>& entries) {
    // Where a path is given twice, the later entry replaces the earlier one.
    for (const TEntry& entry : entries) Entries_[entry.Path] = entry.Seen;
  }
  std::optional<std::string> Follow(const std::string& path) {
    return FollowLinks(path, [this](const std::string& name) {
      // Recorded before the lookup, so missing names appear in the list too.
      Looked.push_back(name);
      const auto entry = Entries_.find(name);
      return entry == Entries_.end() ? TNameSeen{TNameSeen::Missing, {}} : entry->second;
    });
  }
  // The names asked for, in order. It is never cleared, so a second Follow on the same object
  // would add to the first one's list; the tests that compare it make a new namespace for each
  // path.
  std::vector<std::string> Looked;

private:
  std::map<std::string, TNameSeen> Entries_;
};

struct TFollowCase {
  std::string Name;
  std::vector<TEntry> Entries;
  std::string Path;
  // The path an open would arrive at, spelled exactly so; nothing where the walk must refuse to
  // name one.
  std::optional<std::string> Expected;
};

// Builds a new namespace for each case, so no entry of one case can be seen by another.
void ExpectFollowed(const TFollowCase& c) {
  TNamespace names(c.Entries);
  EXPECT_EQ(names.Follow(c.Path), c.Expected) << c.Name;
}

TEST(Links, APathIsFollowedThroughLinksAsWindowsOpensIt) {
  const std::string ini = R"(C:\app\TemoHand.ini)";
  const TFollowCase cases[] = {
      {"plain file",
       {Plain(R"(C:\Users)"), Plain(R"(C:\Users\me)"), Plain(R"(C:\Users\me\TemoHand.ini)")},
       R"(C:\Users\me\TemoHand.ini)",
       R"(C:\Users\me\TemoHand.ini)"},
      {"no file", {Plain(R"(C:\app)")}, ini, R"(C:\app\TemoHand.ini)"},
      {"no folder either", {}, ini, R"(C:\app\TemoHand.ini)"},
      {"link to a file",
       {Plain(R"(C:\app)"), Reparse(ini, Link(uR"(\??\D:\sync\TemoHand.ini)", uR"(D:\shown\other.ini)")),
        Plain(R"(D:\sync)"), Plain(R"(D:\sync\TemoHand.ini)")},
       ini,
       R"(D:\sync\TemoHand.ini)"},
      {"link to nothing",
       {Plain(R"(C:\app)"), Reparse(ini, Link(uR"(\??\D:\sync\TemoHand.ini)", u"")), Plain(R"(D:\sync)")},
       ini,
       R"(D:\sync\TemoHand.ini)"},
      {"link into a folder that is not there",
       {Plain(R"(C:\app)"), Reparse(ini, Link(uR"(\??\D:\sync\TemoHand.ini)", u""))},
       ini,
       R"(D:\sync\TemoHand.ini)"},
      {"link to a link to nothing",
       {Plain(R"(C:\app)"), Reparse(ini, Link(uR"(\??\C:\links\a.ini)", u"")), Plain(R"(C:\links)"),
        Reparse(R"(C:\links\a.ini)", Link(uR"(\??\D:\sync\TemoHand.ini)", u"")), Plain(R"(D:\sync)")},
       ini,
       R"(D:\sync\TemoHand.ini)"},
      {"relative, beside the link",
       {Plain(R"(C:\app)"), Reparse(ini, RelativeLink(u"TemoHand-real.ini"))},
       ini,
       R"(C:\app\TemoHand-real.ini)"},
      {"relative, with . and ..",
       {Plain(R"(C:\app)"), Plain(R"(C:\app\bin)"),
        Reparse(R"(C:\app\bin\TemoHand.ini)", RelativeLink(uR"(..\..\sync\.\TemoHand.ini)")), Plain(R"(C:\sync)")},
       R"(C:\app\bin\TemoHand.ini)",
       R"(C:\sync\TemoHand.ini)"},
      {"relative, .. never above the root",
       {Plain(R"(C:\app)"), Reparse(ini, RelativeLink(uR"(..\..\..\..\sync\x.ini)"))},
       ini,
       R"(C:\sync\x.ini)"},
      {"root-relative",
       {Plain(R"(C:\app)"), Plain(R"(C:\app\bin)"),
        Reparse(R"(C:\app\bin\TemoHand.ini)", RelativeLink(uR"(\sync\TemoHand.ini)"))},
       R"(C:\app\bin\TemoHand.ini)",
       R"(C:\sync\TemoHand.ini)"},
      {"root-relative on a share",
       {Plain(R"(\\nas\home\app)"), Reparse(R"(\\nas\home\app\TemoHand.ini)", RelativeLink(uR"(\sync\TemoHand.ini)"))},
       R"(\\nas\home\app\TemoHand.ini)",
       R"(\\nas\home\sync\TemoHand.ini)"},
      {"junction in a folder",
       {Plain(R"(C:\Users)"), Plain(R"(C:\Users\me)"), Reparse(R"(C:\Users\me\sync)", Junction(uR"(\??\D:\sync\)")),
        Plain(R"(D:\sync)"), Plain(R"(D:\sync\TemoHand.ini)")},
       R"(C:\Users\me\sync\TemoHand.ini)",
       R"(D:\sync\TemoHand.ini)"},
      {"relative link behind a junction: from the folder reached",
       {Plain(R"(C:\Users)"), Plain(R"(C:\Users\me)"), Reparse(R"(C:\Users\me\sync)", Junction(uR"(\??\D:\sync\)")),
        Plain(R"(D:\sync)"), Reparse(R"(D:\sync\TemoHand.ini)", RelativeLink(uR"(..\real\TemoHand.ini)")),
        Plain(R"(D:\real)")},
       R"(C:\Users\me\sync\TemoHand.ini)",
       R"(D:\real\TemoHand.ini)"},
      {"link in the target's folder",
       {Plain(R"(C:\app)"), Reparse(ini, Link(uR"(\??\D:\data\sync\TemoHand.ini)", u"")),
        Reparse(R"(D:\data)", Junction(uR"(\??\E:\data\)")), Plain(R"(E:\data)"), Plain(R"(E:\data\sync)")},
       ini,
       R"(E:\data\sync\TemoHand.ini)"},
      {"link on a share",
       {Reparse(R"(\\nas\home\TemoHand.ini)",
                Link(uR"(\??\UNC\nas\sync\TemoHand.ini)", uR"(\\nas\sync\TemoHand.ini)"))},
       R"(\\nas\home\TemoHand.ini)",
       R"(\\nas\sync\TemoHand.ini)"},
      {"volume mounted in a folder",
       {Plain(R"(C:\app)"),
        Reparse(R"(C:\app\mnt)", Junction(uR"(\??\Volume{0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0}\)"))},
       R"(C:\app\mnt\TemoHand.ini)",
       R"(\\?\Volume{0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0}\TemoHand.ini)"},
      {"\\DosDevices\\ as \\??\\",
       {Plain(R"(C:\app)"), Reparse(ini, Link(uR"(\DosDevices\D:\sync\TemoHand.ini)", u""))},
       ini,
       R"(D:\sync\TemoHand.ini)"},
      {"\\??\\ followed by another device",
       {Plain(R"(C:\app)"), Reparse(ini, Link(uR"(\??\GLOBALROOT\Device\HarddiskVolume2\TemoHand.ini)", u""))},
       ini,
       R"(\\?\GLOBALROOT\Device\HarddiskVolume2\TemoHand.ini)"},
      {"a target name that Windows would trim stays exact",
       {Plain(R"(C:\app)"), Reparse(ini, Link(uR"(\??\D:\sync\TemoHand.ini.)", u""))},
       ini,
       R"(\\?\D:\sync\TemoHand.ini.)"},
      {"a relative target's device name stays exact",
       {Plain(R"(C:\app)"), Reparse(ini, RelativeLink(u"con.ini"))},
       ini,
       R"(\\?\C:\app\con.ini)"},
      {"another kind of reparse point is opened as it is",
       {Plain(R"(C:\app)"),
        Reparse(ini, Changed(LinkFields(uR"(\??\D:\x)", u""), [](TFields& f) { f.Tag = 0x9000601A; }))},
       ini,
       R"(C:\app\TemoHand.ini)"},
      {"another kind of reparse point as a folder",
       {Reparse(R"(C:\OneDrive)", Changed(JunctionFields(uR"(\??\D:\x)", u""), [](TFields& f) { f.Tag = 0x9000701A; })),
        Reparse(R"(C:\OneDrive\TemoHand.ini)", Link(uR"(\??\D:\sync\TemoHand.ini)", u""))},
       R"(C:\OneDrive\TemoHand.ini)",
       R"(D:\sync\TemoHand.ini)"},
      // Reparse points that stand for no other name: the file or folder itself, whatever filter
      // serves its bytes.
      {"an AF_UNIX socket", {Plain(R"(C:\app)"), Reparse(ini, Tagged(AfUnixTag, ""))}, ini, ini},
      {"a deduplicated file", {Plain(R"(C:\app)"), Reparse(ini, Tagged(DedupTag, "\x01\x02"))}, ini, ini},
      {"a compressed system file", {Plain(R"(C:\app)"), Reparse(ini, Tagged(WofTag, "\x01"))}, ini, ini},
      {"a OneDrive file", {Plain(R"(C:\app)"), Reparse(ini, Tagged(OneDriveTag, ""))}, ini, ini},
      {"a cloud placeholder folder", {Reparse(R"(C:\app)", Tagged(CloudTag, "\x00\x01")), Plain(ini)}, ini, ini},
      {"a file in hierarchical storage", {Plain(R"(C:\app)"), Reparse(ini, Tagged(HsmTag, ""))}, ini, ini},
      {"/ and repeated separators",
       {Plain(R"(C:\app)"), Plain(R"(C:\app\TemoHand.ini)")},
       "C:/app//TemoHand.ini",
       R"(C:\app\TemoHand.ini)"},
      {"a trailing separator stays", {Plain(R"(C:\app)")}, R"(C:\app\)", R"(C:\app\)"},
      {"a trailing separator stays after the target",
       {Reparse(R"(C:\link)", Junction(uR"(\??\D:\sync\)"))},
       R"(C:\link\)",
       R"(D:\sync\)"},
      {"a junction's own trailing separator is not the path's",
       {Reparse(R"(C:\link)", Junction(uR"(\??\D:\sync\)"))},
       R"(C:\link)",
       R"(D:\sync)"},
      {".. in the path is taken before any link",
       {Reparse(R"(C:\link)", Junction(uR"(\??\D:\deep\folder\)"))},
       R"(C:\link\..\TemoHand.ini)",
       R"(C:\TemoHand.ini)"},
      {"\\\\?\\ path, relative link",
       {Plain(R"(\\?\C:\app)"), Reparse(R"(\\?\C:\app\TemoHand.ini)", RelativeLink(uR"(..\sync\TemoHand.ini)"))},
       R"(\\?\C:\app\TemoHand.ini)",
       R"(\\?\C:\sync\TemoHand.ini)"},
      {"\\\\?\\ path, absolute link: the target's spelling",
       {Reparse(R"(\\?\C:\TemoHand.ini)", Link(uR"(\??\D:\sync\TemoHand.ini)", u""))},
       R"(\\?\C:\TemoHand.ini)",
       R"(D:\sync\TemoHand.ini)"},
      {"\\\\?\\UNC path",
       {Reparse(R"(\\?\UNC\nas\home\TemoHand.ini)", RelativeLink(u"real.ini"))},
       R"(\\?\UNC\nas\home\TemoHand.ini)",
       R"(\\?\UNC\nas\home\real.ini)"},
  };
  for (const TFollowCase& c : cases) ExpectFollowed(c);
}

// The refusals matter as much as the paths: a wrong path would let a caller act on some other
// file. Cycles have to end as well. A link from C:\a to a\b grows with each round, to C:\a\b, then
// C:\a\b\b, so looking for a repeated path would not stop it, while a limit on the number of links
// does.
TEST(Links, NothingWhereNoOpenWouldArrive) {
  const std::string ini = R"(C:\app\TemoHand.ini)";
  // Whether an unfamiliar tag is refused depends on its name surrogate bit, 0x20000000. 0xA0FF0001
  // has it, so the name stands for another that cannot be found here, and the walk gives nothing;
  // 0x9000601A in the test above lacks it, so the file is opened under its own name. The tag
  // decides, not the layout: a surrogate that carries a symbolic link's fields is refused too.
  const TFollowCase cases[] = {
      {"a folder that could not be looked at", {Failing(R"(C:\app)")}, ini, std::nullopt},
      {"a target's folder that could not be looked at",
       {Plain(R"(C:\app)"), Reparse(ini, Link(uR"(\??\D:\locked\TemoHand.ini)", u"")), Failing(R"(D:\locked)")},
       ini,
       std::nullopt},
      {"a cycle",
       {Reparse(R"(C:\a)", Link(uR"(\??\C:\b)", u"")), Reparse(R"(C:\b)", Link(uR"(\??\C:\a)", u""))},
       R"(C:\a\TemoHand.ini)",
       std::nullopt},
      {"a link to itself", {Plain(R"(C:\app)"), Reparse(ini, RelativeLink(u"TemoHand.ini"))}, ini, std::nullopt},
      {"a link into itself, growing", {Reparse(R"(C:\a)", RelativeLink(uR"(a\b)"))}, R"(C:\a)", std::nullopt},
      {"a link Windows cannot read",
       {Plain(R"(C:\app)"), Reparse(ini, Link(uR"(\??\D:\x)", u"").substr(0, 14))},
       ini,
       std::nullopt},
      {"a junction Windows cannot read",
       {Reparse(R"(C:\j)", Changed(JunctionFields(uR"(\??\D:\x)", u""), [](TFields& f) { f.SubstituteLength = 3; }))},
       R"(C:\j\TemoHand.ini)",
       std::nullopt},
      {"reparse data too short to name its kind", {Plain(R"(C:\app)"), Reparse(ini, "\x0C\x00"s)}, ini, std::nullopt},
      // Name surrogates of other kinds stand for a name that only their own filter finds.
      {"a WSL symbolic link",
       {Plain(R"(C:\app)"), Reparse(ini, LxSymlink("/mnt/d/sync/TemoHand.ini"))},
       ini,
       std::nullopt},
      {"a WSL symbolic link as a folder",
       {Reparse(R"(C:\app)", LxSymlink("../sync")), Plain(R"(C:\sync)")},
       ini,
       std::nullopt},
      {"a global link",
       {Plain(R"(C:\app)"), Reparse(ini, Tagged(GlobalReparseTag, "\x01\x00\x00\x00"))},
       ini,
       std::nullopt},
      {"a container layer's link", {Reparse(R"(C:\app)", Tagged(WciLinkTag, "\x01\x00\x00\x00"))}, ini, std::nullopt},
      {"a container layer's tombstone",
       {Plain(R"(C:\app)"), Reparse(ini, Tagged(WciTombstoneTag, ""))},
       ini,
       std::nullopt},
      {"a projected file system's tombstone",
       {Plain(R"(C:\app)"), Reparse(ini, Tagged(ProjFsTombstoneTag, ""))},
       ini,
       std::nullopt},
      {"an IIS cache entry", {Plain(R"(C:\app)"), Reparse(ini, Tagged(IisCacheTag, ""))}, ini, std::nullopt},
      {"a name surrogate no one has named yet",
       {Plain(R"(C:\app)"), Reparse(ini, Tagged(0xA0FF0001, "\x00\x00\x00\x00"))},
       ini,
       std::nullopt},
      {"a name surrogate with a symbolic link's layout",
       {Plain(R"(C:\app)"), Reparse(ini, Changed(LinkFields(uR"(\??\D:\sync\TemoHand.ini)", u""),
                                                 [](TFields& f) { f.Tag = LxSymlinkTag; }))},
       ini,
       std::nullopt},
      {"a name surrogate behind a link",
       {Plain(R"(C:\app)"), Reparse(ini, Link(uR"(\??\D:\wsl\TemoHand.ini)", u"")),
        Reparse(R"(D:\wsl)", LxSymlink("/home/me"))},
       ini,
       std::nullopt},
      {"a volume, not a folder in it", {Reparse(R"(C:\j)", Junction(uR"(\??\D:)"))}, R"(C:\j\x)", std::nullopt},
      {"an NT name outside the DOS devices",
       {Reparse(R"(C:\j)", Junction(uR"(\Device\HarddiskVolume2\sync\)"))},
       R"(C:\j\x)",
       std::nullopt},
      {"an absolute link that is no NT name",
       {Plain(R"(C:\app)"), Reparse(ini, Link(uR"(D:\sync\TemoHand.ini)", u""))},
       ini,
       std::nullopt},
      {"a relative junction", {Reparse(R"(C:\j)", Junction(uR"(..\sync)"))}, R"(C:\j\x)", std::nullopt},
      {"no path: relative", {}, "TemoHand.ini", std::nullopt},
      {"no path: drive-relative", {}, "C:TemoHand.ini", std::nullopt},
      {"no path: root-relative", {}, R"(\app\TemoHand.ini)", std::nullopt},
      {"no path: a device path", {}, R"(\\.\C:\app\TemoHand.ini)", std::nullopt},
      {"no path: empty", {}, "", std::nullopt},
      {"no path: a name Windows would trim", {}, R"(C:\app.\TemoHand.ini)", std::nullopt},
  };
  for (const TFollowCase& c : cases) ExpectFollowed(c);
}

// C:\hop1 -> C:\hop2 -> ... -> C:\hop<count> -> C:\end\TemoHand.ini, and C:\end as given.
std::vector<TEntry> Chain(int count, const TEntry& end) {
  // The end goes in first, but the order does not matter, as the namespace looks entries up by
  // path.
  std::vector<TEntry> entries{end};
  for (int hop = 1; hop <= count; ++hop) {
    const std::string next = hop < count ? R"(\??\C:\hop)" + std::to_string(hop + 1) : R"(\??\C:\end\TemoHand.ini)";
    // Copying char by char into UTF-16 is right only because these names are plain ASCII.
    entries.push_back(Reparse(R"(C:\hop)" + std::to_string(hop), Link(std::u16string(next.begin(), next.end()), u"")));
  }
  return entries;
}

// Links and junctions count towards one limit, whether they stand at the end of the path or at a
// folder within it. 62 links and a junction at C:\end make 63 and arrive at D:\end\TemoHand.ini;
// 63 links and the same junction make 64 and give nothing. Testing both sides of the limit catches
// a count that is off by one.
TEST(Links, AtMost63ReparsePointsOnOneWalk) {
  const TFollowCase cases[] = {
      {"63 links", Chain(63, Plain(R"(C:\end)")), R"(C:\hop1)", R"(C:\end\TemoHand.ini)"},
      {"64 links", Chain(64, Plain(R"(C:\end)")), R"(C:\hop1)", std::nullopt},
      {"62 links and a junction", Chain(62, Reparse(R"(C:\end)", Junction(uR"(\??\D:\end\)"))), R"(C:\hop1)",
       R"(D:\end\TemoHand.ini)"},
      {"63 links and a junction", Chain(63, Reparse(R"(C:\end)", Junction(uR"(\??\D:\end\)"))), R"(C:\hop1)",
       std::nullopt},
  };
  for (const TFollowCase& c : cases) ExpectFollowed(c);
}

// Checks the looks themselves, not only the result: on a real disk each one costs a call, and an
// extra one could fail where the open would not.
TEST(Links, EachNameIsLookedAtOnceFromTheRootOnAndNothingPastAMissingOne) {
  TNamespace junction({Plain(R"(C:\Users)"), Plain(R"(C:\Users\me)"),
                       Reparse(R"(C:\Users\me\sync)", Junction(uR"(\??\D:\sync\)")), Plain(R"(D:\sync)")});
  EXPECT_EQ(junction.Follow(R"(C:\Users\me\sync\TemoHand.ini)"), R"(D:\sync\TemoHand.ini)");
  EXPECT_EQ(junction.Looked, (std::vector<std::string>{R"(C:\Users)", R"(C:\Users\me)", R"(C:\Users\me\sync)",
                                                       R"(D:\sync)", R"(D:\sync\TemoHand.ini)"}));

  TNamespace missing({Plain(R"(C:\Users)")});
  EXPECT_EQ(missing.Follow(R"(C:\Users\gone\sub\TemoHand.ini)"), R"(C:\Users\gone\sub\TemoHand.ini)");
  // Nothing can exist below a missing folder, so sub and TemoHand.ini are not looked at; they are
  // added to the result as they were given.
  EXPECT_EQ(missing.Looked, (std::vector<std::string>{R"(C:\Users)", R"(C:\Users\gone)"}));

  TNamespace none({});
  // A drive-relative path depends on the drive's current folder, so it is refused from its
  // spelling alone, before any name is looked at.
  EXPECT_EQ(none.Follow(R"(C:TemoHand.ini)"), std::nullopt);
  EXPECT_TRUE(none.Looked.empty());
}

}  // namespace
