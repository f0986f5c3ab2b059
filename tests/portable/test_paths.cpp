// Which paths a settings file can be saved through, and how a Windows path is read.

#include "files/Paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

// Serves both the Windows and the POSIX table. Path is a view, so a row can hold a NUL when its
// literal carries the sv suffix; a row given as a plain char pointer would end at the first NUL.
struct TFullCase {
  std::string_view Path;
  bool Full;
};

TEST(Paths, FullWindowsPathsNameSomethingThatTakesASuffixInItsFolder) {
  // Rows with byte escapes use ordinary literals, since a raw literal would take \x as two
  // characters. The two NUL rows need their sv: without it they would shrink to C:\a and C:\x,
  // which are full paths, and the expected false would be wrong. The last two rows are not valid
  // UTF-8: a lone 0xFF byte and an encoded surrogate half.
  const TFullCase cases[] = {
      {R"(C:\x)", true},
      {R"(c:\Users\me\TemoHand.ini)", true},
      {R"(\\server\share\x)", true},
      {R"(\\server\share\dir\TemoHand.ini)", true},
      {R"(\\?\C:\x)", true},
      {R"(\\?\UNC\server\share\x)", true},
      {R"(\\?\unc\server\share\x)", true},
      {R"(\\?\Volume{0b1c2d3e-0000-0000-0000-100000000000}\x)", true},
      {"C:\\\xE3\x83\x86\xE3\x83\xA2\\TemoHand.ini", true},
      // / separates as \ does, repeated separators count as one, . and .. are taken textually.
      {"C:/Users/me/TemoHand.ini", true},
      {R"(C:\Users/me\\TemoHand.ini)", true},
      {"//server/share/x", true},
      {R"(C:\a\..\x)", true},
      {R"(C:\..\x)", true},
      {R"(C:\.\x)", true},
      {"C:\\TemoHand.ini \xE3\x83\x86", true},
      {R"(C:\a...b)", true},
      // Not fully qualified.
      {"", false},
      {"x", false},
      {"C:x", false},
      {R"(C:)", false},
      {R"(\x)", false},
      {"/x", false},
      {R"(\??\C:\x)", false},
      {R"(1:\x)", false},
      // A root alone, or no name below it.
      {R"(C:\)", false},
      {"C:/", false},
      {R"(\\server\share)", false},
      {R"(\\server\share\)", false},
      {R"(\\server)", false},
      {R"(\\server\\share\x)", false},
      {R"(\\?\C:\)", false},
      {R"(\\?\C:)", false},
      {R"(\\?\UNC\server\share\)", false},
      {R"(\\?\UNC\server\x)", false},
      {R"(\\?\C:x\y)", false},
      // Device paths are no files for a save.
      {R"(\\.\C:\x)", false},
      {R"(\\.\COM1)", false},
      {"//?/C:/x", false},
      {R"(\\?/C:\x)", false},
      // Ending in a separator, or in a name a suffix would not follow.
      {R"(C:\x\)", false},
      {"C:\\x/", false},
      {R"(C:\x\.)", false},
      {R"(C:\x\..)", false},
      {R"(\\?\C:\x\)", false},
      // \\?\ takes every name exactly: an empty one, . and .. reach nothing, / is no separator.
      {R"(\\?\C:\a\\x)", false},
      {R"(\\?\C:\a\..\x)", false},
      {R"(\\?\C:\.\x)", false},
      {R"(\\?\C:\a/x)", false},
      // Names Windows reads as others: trimmed, or a device.
      {R"(C:\x.)", false},
      {R"(C:\x )", false},
      {R"(C:\dir.\x)", false},
      {R"(C:\dir \x)", false},
      {R"(C:\dir\NUL)", false},
      {R"(C:\dir\con.ini)", false},
      {R"(C:\dir\COM1 .txt)", false},
      {"C:\\dir\\LPT\xC2\xB9", false},
      {R"(C:\NUL\x)", false},
      {R"(\\?\C:\dir\NUL)", true},
      {R"(\\?\C:\x.)", true},
      // Characters no Windows name holds.
      {"C:\\a\0b"sv, false},
      {"C:\\x\0"sv, false},
      {R"(C:\x:stream)", false},
      {R"(C:\a*b)", false},
      {R"(C:\a?b)", false},
      {R"(C:\a"b)", false},
      {R"(C:\a<b)", false},
      {R"(C:\a|b)", false},
      {"C:\\a\tb", false},
      {R"(\\ser*ver\share\x)", false},
      {"C:\\\xFF.ini", false},
      {"C:\\\xED\xA0\x80.ini", false},
  };
  for (const TFullCase& c : cases) EXPECT_EQ(IsFullWindowsPath(c.Path), c.Full) << c.Path;
}

// Only a last component that is exactly . or .. is refused, so /x. passes and /x/. does not, while
// .. in the middle is accepted. A backslash separates nothing here, and C:\x fails for want of a
// leading slash.
TEST(Paths, FullPosixPathsStartAtTheRootAndEndInAName) {
  const TFullCase cases[] = {
      {"/x", true},
      {"/home/me/.config/TemoHand.ini", true},
      {"//x", true},
      {"/a/../x", true},
      {"/a//x", true},
      {"/x.", true},
      {"/\xE3\x83\x86", true},
      {"", false},
      {"x", false},
      {"./x", false},
      {"/", false},
      {"//", false},
      {"/x/", false},
      {"/x/.", false},
      {"/x/..", false},
      {"/a\0b"sv, false},
      {R"(C:\x)", false},
  };
  for (const TFullCase& c : cases) EXPECT_EQ(IsFullPosixPath(c.Path), c.Full) << c.Path;
}

// Names counts the components left below the root after . and .. are resolved, so a bare root has
// 0. In a row without Joined it is a filler that the loop does not compare.
struct TSplitCase {
  std::string_view Path;
  std::optional<std::string_view> Joined;  // nothing: no fully qualified path
  std::size_t Names;
};

TEST(Paths, WindowsPathsReadAsWindowsOpensThem) {
  const TSplitCase cases[] = {
      {R"(C:\a\b)", R"(C:\a\b)", 2},
      {"C:/a//b/", R"(C:\a\b\)", 2},
      {R"(C:\a\.\b\..\..\..\c)", R"(C:\c)", 1},
      {R"(C:\a\..\)", R"(C:\)", 0},
      {R"(C:\)", R"(C:\)", 0},
      {R"(\\server\share)", R"(\\server\share\)", 0},
      {R"(\\server\share\..\..\x)", R"(\\server\share\x)", 1},
      {R"(//server/share/a/b)", R"(\\server\share\a\b)", 2},
      {R"(\\?\C:\a\b\)", R"(\\?\C:\a\b\)", 2},
      {R"(\\?\C:\a/b.)", R"(\\?\C:\a/b.)", 1},
      {R"(\\?\UNC\server\share\a)", R"(\\?\UNC\server\share\a)", 1},
      {R"(\\?\Volume{0b1c2d3e}\)", R"(\\?\Volume{0b1c2d3e}\)", 0},
      {R"(\\?\C:\a\\)", std::nullopt, 0},
      {R"(\\?\C:\a\..)", std::nullopt, 0},
      {R"(\\?\C:)", std::nullopt, 0},
      {R"(\\.\C:\a)", std::nullopt, 0},
      {"//?/C:/a", std::nullopt, 0},
      {R"(\\?/C:\a)", std::nullopt, 0},
      {R"(\\server)", std::nullopt, 0},
      {R"(\\server\)", std::nullopt, 0},
      {R"(C:\a.\b)", std::nullopt, 0},
      {R"(C:x)", std::nullopt, 0},
      {R"(\x)", std::nullopt, 0},
  };
  for (const TSplitCase& c : cases) {
    const std::optional<TWindowsPath> path = SplitWindowsPath(c.Path);
    // An ASSERT, because the dereference of Joined further down relies on both optionals being
    // filled or empty together.
    ASSERT_EQ(path.has_value(), c.Joined.has_value()) << c.Path;
    if (!path) continue;
    EXPECT_EQ(JoinWindowsPath(*path), *c.Joined) << c.Path;
    // The joined text alone cannot show where names were divided: \\?\C:\a/b. comes back
    // unchanged, and only the count of 1 proves that the slash was kept inside a name.
    EXPECT_EQ(path->Names.size(), c.Names) << c.Path;
  }
}

// The second argument is how many names to keep, counted from the root. With 0 the root keeps its
// closing separator; with 2, which is all the names, the trailing separator of the input is still
// dropped, unlike in the join without a count.
TEST(Paths, APathsPrefixesEndWithoutASeparatorBelowTheRoot) {
  const std::optional<TWindowsPath> path = SplitWindowsPath(R"(\\?\UNC\server\share\a\b\)");
  ASSERT_TRUE(path);
  EXPECT_EQ(JoinWindowsPath(*path, 0), R"(\\?\UNC\server\share\)");
  EXPECT_EQ(JoinWindowsPath(*path, 1), R"(\\?\UNC\server\share\a)");
  EXPECT_EQ(JoinWindowsPath(*path, 2), R"(\\?\UNC\server\share\a\b)");
}

// Holds strings, not views as the tables above do, because many rows are built from temporaries
// that are gone once the table is initialized.
struct TFormCase {
  std::string Name;
  std::string Path;
  std::string Expected;
};

// A path of exactly this many UTF-16 units: the start, then a name of x's, then the end.
std::string OfLength(std::size_t units, std::string_view start, std::string_view end = R"(\TemoHand.ini)") {
  return std::string(start) + std::string(units - start.size() - end.size(), 'x') + std::string(end);
}

// MAX_PATH is 260 and includes the terminating NUL, so 259 units is the longest path passed on
// unprefixed.
TEST(Paths, WindowsCallsTakeAPathAsItIsBelowMaxPathAndWithTheVerbatimPrefixFromThereOn) {
  const std::string at259 = OfLength(259, R"(C:\)");
  const std::string at260 = OfLength(260, R"(C:\)");
  const std::string share260 = OfLength(260, R"(\\nas\home\)");
  // 3 bytes in UTF-8 and one unit in UTF-16 each; a character beyond U+FFFF is 4 bytes and two units.
  const std::string te = "\xE3\x83\x86";
  const std::string smile = "\xF0\x9F\x98\x80";
  std::string japanese259 = R"(C:\)";
  // 3 + 243 + 13 gives 259 units but 745 bytes, so a limit measured in bytes would add the prefix
  // wrongly.
  for (int i = 0; i < 243; ++i) japanese259 += te;
  japanese259 += R"(\TemoHand.ini)";
  std::string smiles260 = R"(C:\)" + std::string(242, 'x');
  // 3 + 242 + 2 + 13 gives 260 units but only 259 characters, so counting code points would leave
  // the prefix out.
  smiles260 += smile + R"(\TemoHand.ini)";
  // The loosely spelt long row must be normalized first, as the prefix turns off Windows' own
  // reading of /, doubled separators and dots. The longest row reaches 32763 + 4 = 32767 units
  // with its prefix.
  const TFormCase cases[] = {
      {"short", R"(C:\Users\me\TemoHand.ini)", R"(C:\Users\me\TemoHand.ini)"},
      {"short, spelt loosely: Windows reads it", "C:/Users//me/TemoHand.ini", "C:/Users//me/TemoHand.ini"},
      {"259 units", at259, at259},
      {"260 units", at260, R"(\\?\)" + at260},
      {"260 units on a share", share260, R"(\\?\UNC\)" + share260.substr(2)},
      {"259 units of 3-byte characters", japanese259, japanese259},
      {"260 units, a surrogate pair among them", smiles260, R"(\\?\)" + smiles260},
      {"long, spelt loosely: read as Windows would before the prefix stops it",
       "C:/" + std::string(150, 'a') + "//./b/../" + std::string(150, 'c') + "/TemoHand.ini",
       R"(\\?\C:\)" + std::string(150, 'a') + R"(\)" + std::string(150, 'c') + R"(\TemoHand.ini)"},
      {"long, a folder", at260 + R"(\)", R"(\\?\)" + at260 + R"(\)"},
      {"long, already verbatim", R"(\\?\)" + at260, R"(\\?\)" + at260},
      {"long, verbatim on a share", R"(\\?\UNC\nas\home\)" + at260.substr(3), R"(\\?\UNC\nas\home\)" + at260.substr(3)},
      {"the longest Windows takes", OfLength(32763, R"(C:\)"), R"(\\?\)" + OfLength(32763, R"(C:\)")},
      // Nothing Windows would read otherwise without the prefix is given one.
      {"long, relative", OfLength(300, ""), OfLength(300, "")},
      {"long, a device path", OfLength(300, R"(\\.\C:\)"), OfLength(300, R"(\\.\C:\)")},
      {"long, a name Windows would trim", OfLength(300, R"(C:\a.\)"), OfLength(300, R"(C:\a.\)")},
      {"long, a device name", OfLength(300, R"(C:\)", R"(\NUL)"), OfLength(300, R"(C:\)", R"(\NUL)")},
  };
  for (const TFormCase& c : cases) EXPECT_EQ(WindowsCallPath(c.Path), c.Expected) << c.Name;
}

// The limit applies to each call's own path, so one save can mix both forms: for a file of 255
// units, .tmp gives 259 and stays plain, while .old.tmp gives 263 and takes the prefix. The range
// covers the crossing for all three names, at 260, 256 and 252 units of the file.
TEST(Paths, FromTwoHundredFiftyToTwoHundredSeventyUnitsTheFileItsTemporaryFileAndItsBackupReachWindows) {
  for (std::size_t units = 250; units <= 270; ++units) {
    for (const std::string_view root : {R"(C:\)", R"(\\nas\home\)"}) {
      const std::string file = OfLength(units, root);
      const std::string verbatim = root.starts_with(R"(\\)") ? R"(\\?\UNC\)" + file.substr(2) : R"(\\?\)" + file;
      for (const std::string_view name : {"", ".tmp", ".old.tmp"}) {
        const std::string path = file + std::string(name);
        // The suffix goes after the prefixed file path, so both forms name a sibling of the same
        // file. All text here is ASCII, so size() equals the UTF-16 units.
        const std::string expected = path.size() < 260 ? path : verbatim + std::string(name);
        EXPECT_EQ(WindowsCallPath(path), expected) << path.size() << " units";
      }
    }
  }
}

// The reverse of WindowsCallPath for drives and shares. Length plays no part: the 300-unit path
// loses its prefix too, and WindowsCallPath puts it back for the call. The prefix stays where
// dropping it would change the meaning, as with x., which would be trimmed to x, or where no drive
// or share form is at hand, as with a volume name.
TEST(Paths, AVerbatimPathIsKeptWithoutItsPrefixWhereItReadsTheSame) {
  const std::string at300 = OfLength(300, R"(C:\)");
  const TFormCase cases[] = {
      {"a drive", R"(\\?\C:\Users\TemoHand.ini)", R"(C:\Users\TemoHand.ini)"},
      {"a drive in lower case", R"(\\?\c:\x)", R"(c:\x)"},
      {"a share", R"(\\?\UNC\nas\home\TemoHand.ini)", R"(\\nas\home\TemoHand.ini)"},
      {"long", R"(\\?\)" + at300, at300},
      {"a drive's root", R"(\\?\C:\)", R"(C:\)"},
      {"plain already", R"(C:\x)", R"(C:\x)"},
      {"a name Windows would trim", R"(\\?\C:\x.)", R"(\\?\C:\x.)"},
      {"a device name", R"(\\?\C:\dir\con.ini)", R"(\\?\C:\dir\con.ini)"},
      {"a name holding /", R"(\\?\C:\a/b)", R"(\\?\C:\a/b)"},
      {"a volume name", R"(\\?\Volume{0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0}\x)",
       R"(\\?\Volume{0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0}\x)"},
      {"another device", R"(\\?\GLOBALROOT\Device\HarddiskVolume2\x)", R"(\\?\GLOBALROOT\Device\HarddiskVolume2\x)"},
      {"no path", "TemoHand.ini", "TemoHand.ini"},
  };
  for (const TFormCase& c : cases) EXPECT_EQ(PlainWindowsPath(c.Path), c.Expected) << c.Name;
}

}  // namespace
