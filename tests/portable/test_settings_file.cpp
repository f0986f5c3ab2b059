// The settings file's entries, defaults and location, read and written through real files.

#include "settings/SettingsFile.h"
#include "settings_printer.h"
#include "tests/shared/Files.h"
#include "tests/shared/Expected.h"
#include "tests/shared/Utf16Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The code page of the Japanese Windows the file is for, whatever this system's.
constexpr unsigned Japanese = 932;

using support::ReadBytes;
using support::WriteBytes;

using support::TByteOrder;
using support::Utf16File;

using expected::SettingsLine;
using expected::SettingsSection;

// The lines a save writes after the path: the entries after it, at their defaults.
const std::string DefaultOptions = expected::SettingsLinesAfter(expected::PathEntry);

// A section from SettingsSection ends with its own blank line, while DefaultOptions ends right
// after its last entry. That is why the expected texts below add "\r\n" after DefaultOptions but
// join these two strings directly to what follows.
const std::string DefaultSetup = SettingsSection(expected::SetupSection);
const std::string DefaultMorvale = SettingsSection(expected::MorvaleSection);

// ASCII text as UTF-16 units.
std::u16string Units(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// A fresh file has three sections, each with a header, its entries and a closing blank line. Hide
// and Setup hold one entry each and take 3 lines, Morvale holds three and takes 5, so 3 + 3 + 5 =
// 11.
TEST(SettingsFile, SavingDefaultsWithoutAFileWritesTheElevenLines) {
  // Checks the expected text itself first, since the comparisons below would prove little if that
  // constant had lost or gained a line.
  ASSERT_EQ(std::ranges::count(expected::FreshSettingsFile, '\n'), 11);
  support::TempFolder folder(u8"設定");
  const std::string path = folder.File("TemoHand.ini");
  SaveSettingsFile(path, TSettings{}, Japanese);
  EXPECT_EQ(ReadBytes(path), expected::FreshSettingsFile);

  // Nothing is saved to other.ini here. WriteSettings fills a store that starts without a file,
  // and its text must already equal the fresh file, so the entries, their order and the line ends
  // are checked apart from the saving.
  TMemIniFile fresh(folder.File("other.ini"), Japanese);
  WriteSettings(fresh, TSettings{});
  EXPECT_EQ(fresh.Text(), expected::FreshSettingsFile);
}

// The defaults exist twice, as the initial values of TSettings and as text in a fresh file.
// Loading no file, loading the fresh text and saving the result must agree, so a default changed
// in only one of the two places fails here.
TEST(SettingsFile, MissingFileGivesTheDefaultsAFreshFileHolds) {
  support::TempFolder folder(u8"設定");
  const TSettings settings = LoadSettingsFile(folder.File("TemoHand.ini"), Japanese);
  EXPECT_EQ(settings, TSettings{});
  const std::string fresh = folder.File("fresh.ini");
  WriteBytes(fresh, expected::FreshSettingsFile);
  EXPECT_EQ(LoadSettingsFile(fresh, Japanese), settings);
  const std::string saved = folder.File("saved.ini");
  SaveSettingsFile(saved, settings, Japanese);
  EXPECT_EQ(ReadBytes(saved), expected::FreshSettingsFile);
}

// Each round changes a single entry, so an entry tied to the wrong key or section shows up under
// its own name in the failure message.
TEST(SettingsFile, EachEntryIsReadFromItsSectionAndKeyAndSavedThere) {
  for (const expected::SettingsEntry* entry : expected::SettingsEntries) {
    const std::string name = std::string(entry->Section) + "/" + std::string(entry->Key);
    // Another value of the same kind: the other flag, a number, a file name.
    const std::string value = entry->Default == "1" ? "0" : entry->Default == "0" ? "1" : "7";
    support::TempFolder folder(u8"設定");
    const std::string path = folder.File("TemoHand.ini");
    // The file holds this one line and nothing else, so the other fields have to come from the
    // defaults.
    WriteBytes(path, "[" + std::string(entry->Section) + "]\r\n" + SettingsLine(*entry, value));
    const TSettings settings = LoadSettingsFile(path, Japanese);
    // The value was chosen to differ from the default: a flag is flipped, and "7" serves as a key
    // code as well as a file name. Settings equal to the defaults therefore mean that the line was
    // ignored.
    EXPECT_NE(settings, TSettings{}) << name << " was not read";
    // The save goes to a second path with no file yet. Saving over the first would keep its lines,
    // and the entry could then appear in the result without having come from the settings.
    const std::string saved = folder.File("saved.ini");
    SaveSettingsFile(saved, settings, Japanese);
    EXPECT_EQ(ReadBytes(saved), expected::SettingsFile({{*entry, value}})) << name;

    // The same key and value under a foreign section must leave the defaults untouched, so a
    // lookup has to match the section as well as the key.
    WriteBytes(path, "[Other]\r\n" + SettingsLine(*entry, value));
    EXPECT_EQ(LoadSettingsFile(path, Japanese), TSettings{}) << name << " was read from another section";
  }
}

// Expected is compared as a whole. A row names only the fields it changes and the rest keep their
// defaults, so a value that lands in the wrong field fails too.
struct TLoadCase {
  std::string_view Name;
  std::string File;
  TSettings Expected;
};

TEST(SettingsFile, ReadsEachEntryOrItsDefault) {
  const TSettings d;
  // The hide default is 393287, which is 0x60047 (6 * 65536 + 71), and the setup default is
  // $60053, or 393299. Numbers must fit 32 bits: 2147483648 is one too large and gives the
  // default, while $FFFFFFFF fills all the bits and reads as -1. A sign before a hexadecimal
  // number makes it no number. For flags, text that is no number gives the default and 2 counts as
  // true.
  const TLoadCase cases[] = {
      {"hexadecimal key codes", "[Hide]\r\nKeyCode=0x60047\r\n[Setup]\r\nKeyCode=$60053\r\n", d},
      {"blanks around values", "[Hide]\r\n  KeyCode  =  393287  \r\n[Setup]\r\nKeyCode=\t$60053\t\r\n", d},
      {"other key codes",
       "[Hide]\r\nKeyCode=65601\r\n[Setup]\r\nKeyCode=-1\r\n",
       {.HideKeyCode = 65601, .SetupKeyCode = -1}},
      {"text that is no number", "[Hide]\r\nKeyCode=abc\r\n[Setup]\r\nKeyCode=2147483648\r\n", d},
      {"sign with hexadecimal", "[Hide]\r\nKeyCode=-$10\r\n[Setup]\r\nKeyCode=$FFFFFFFF\r\n", {.SetupKeyCode = -1}},
      {"lower-case names",
       "[hide]\r\nkeycode=1\r\n[SETUP]\r\nKEYCODE=2\r\n[morvale]\r\npath=a.exe\r\n",
       {.HideKeyCode = 1, .SetupKeyCode = 2, .CompanionPath = "a.exe"}},
      {"AutoRun yes is the default", "[Morvale]\r\nAutoRun=yes\r\nShowStart=yes\r\n", d},
      {"AutoRun 0 is false", "[Morvale]\r\nAutoRun=0\r\n", {.AutoLaunch = false}},
      {"ShowStart 2 is true", "[Morvale]\r\nShowStart=2\r\n", {.StartHidden = true}},
      {"empty path stays empty", "[Morvale]\r\nPath=\r\n", {.CompanionPath = ""}},
      // The path comes out as UTF-8, whatever the file's encoding.
      {"path in code page 932",
       "[Morvale]\r\nPath=C:\\\x83\x65\x83\x82\\Mvl.exe\r\n",
       {.CompanionPath = "C:\\\xE3\x83\x86\xE3\x83\xA2\\Mvl.exe"}},
      {"path in UTF-8",
       "[Morvale]\r\nPath=C:\\\xE3\x83\x86\xE3\x83\xA2\\\xED\x95\x9C\\Mvl.exe\r\n",
       {.CompanionPath = "C:\\\xE3\x83\x86\xE3\x83\xA2\\\xED\x95\x9C\\Mvl.exe"}},
      {"BOM before the first section", "\xEF\xBB\xBF[Hide]\r\nKeyCode=65601\r\n", {.HideKeyCode = 65601}},
      // Half-width ﾃｱ in code page 932 is also valid UTF-8 for ñ, and is taken for it, as Notepad takes it.
      {"ambiguous bytes read as UTF-8", "[Morvale]\r\nPath=\xC3\xB1.exe\r\n", {.CompanionPath = "\xC3\xB1.exe"}},
      {"UTF-16 LE with a Hangul path",
       Utf16File("[hide]\r\nKeyCode=65601\r\n[Morvale]\r\nPath=C:\\\uD55C\uAE00\\Mvl.exe\r\n", TByteOrder::Little),
       {.HideKeyCode = 65601, .CompanionPath = "C:\\\uD55C\uAE00\\Mvl.exe"}},
      {"UTF-16 BE with an emoji path",
       Utf16File("[Morvale]\r\nPath=\U0001F600.exe\r\nAutoRun=0\r\n", TByteOrder::Big),
       {.CompanionPath = "\U0001F600.exe", .AutoLaunch = false}},
      // The companion cannot be started by a name that is no text; the save keeps it.
      {"UTF-16 path with a lone surrogate",
       Utf16File(u"[Morvale]\r\nPath=\xD800.exe\r\n", TByteOrder::Little),
       {.CompanionPath = "\uFFFD.exe"}},
      {"last section and key win", "[Hide]\r\nKeyCode=1\r\n[Hide]\r\nKeyCode=2\r\nKeyCode=3\r\n", {.HideKeyCode = 3}},
      {"entries in the wrong section", "[Hide]\r\nPath=x\r\n[Morvale]\r\nKeyCode=5\r\n", d},
  };
  // Every row gets a folder of its own, so no file from an earlier row can supply a value.
  for (const auto& c : cases) {
    support::TempFolder folder(u8"設定");
    const std::string path = folder.File("TemoHand.ini");
    WriteBytes(path, c.File);
    EXPECT_EQ(LoadSettingsFile(path, Japanese), c.Expected) << c.Name;
  }
}

// A save edits the text of the file that is there instead of writing a new one: unknown sections
// and keys survive in their places, while comments and lines before the first section go.
TEST(SettingsFile, SavingKeepsOtherSectionsAndDropsCommentsAndOrphans) {
  support::TempFolder folder(u8"設定");
  const std::string path = folder.File("TemoHand.ini");
  // The input mixes what a hand-edited file may hold: a comment and an entry before any section,
  // both kinds of line end, blanks around "=", names in lower case, a key the program does not
  // know and no Setup section.
  WriteBytes(path,
             "; written by hand\r\n"
             "Orphan=1\r\n"
             "[Morvale]\r\n"
             "ShowStart=1\r\n"
             "Extra=kept\r\n"
             "path=D:\\Mvl\\Mvl.exe\r\n"
             "\r\n"
             "[Other]\n"
             "A = 1\n"
             "; note\n"
             "[hide]\r\n"
             "keycode=0x60047\r\n");
  TSettings settings = LoadSettingsFile(path, Japanese);
  EXPECT_EQ(settings.CompanionPath, "D:\\Mvl\\Mvl.exe");
  EXPECT_TRUE(settings.StartHidden);
  // Only these two fields change. ShowStart and the path keep what was loaded, so their lines must
  // come out as they went in.
  settings.HideKeyCode = 131137;
  settings.AutoLaunch = false;
  SaveSettingsFile(path, settings, Japanese);
  // AutoRun was missing and is added at the end of its section, and the missing Setup section goes
  // to the end of the file. "[hide]" keeps its spelling, but its changed entry is written anew as
  // "KeyCode". "A = 1" loses its blanks, and a lone "\n" becomes "\r\n".
  EXPECT_EQ(ReadBytes(path),
            "[Morvale]\r\n"
            "ShowStart=1\r\n"
            "Extra=kept\r\n"
            "path=D:\\Mvl\\Mvl.exe\r\n"
            "AutoRun=0\r\n" +
                expected::SettingsLinesAfter(expected::ShowStartEntry) +
                "\r\n"
                "[Other]\r\n"
                "A=1\r\n"
                "\r\n"
                "[hide]\r\n"
                "KeyCode=131137\r\n"
                "\r\n" +
                DefaultSetup);
}

// INT_MIN and INT_MAX are the ends of the range, so neither the sign nor the last digit may be
// lost between number and text. The path is UTF-8 in the settings and code page 932 in the file,
// so it is converted both ways.
TEST(SettingsFile, SavedSettingsReadBackTheSame) {
  support::TempFolder folder(u8"設定");
  const std::string path = folder.File("TemoHand.ini");
  const TSettings settings{.HideKeyCode = INT_MIN,
                           .SetupKeyCode = INT_MAX,
                           .CompanionPath = "\xE3\x83\x86\xE3\x83\xA2.exe",
                           .AutoLaunch = false,
                           .StartHidden = true};
  SaveSettingsFile(path, settings, Japanese);
  EXPECT_EQ(LoadSettingsFile(path, Japanese), settings);
  // ReadBytes gives none for a file it could not read. The empty text then holds no match and the
  // check fails, where reading the value directly would be undefined. The leading "\r\n" makes the
  // match start at the beginning of a line.
  EXPECT_NE(ReadBytes(path).value_or("").find("\r\nPath=\x83\x65\x83\x82.exe\r\n"), std::string::npos)
      << "a new file is in code page 932";
}

// NewPath is set only in rows whose file has no "Path" entry. A save keeps a path that the file
// already holds, so a new one would not be written over it.
struct TEncodingCase {
  std::string_view Name;
  std::optional<std::string> File;          // none: no file yet
  std::optional<std::string_view> NewPath;  // UTF-8; none: the path as read
  std::string Saved;
};

// Sections that exist stay where they are, and missing ones are added at the end in the order
// Hide, Setup, Morvale.
TEST(SettingsFile, SavingKeepsTheFilesEncodingAndItsOtherLinesByteForByte) {
  // Each save changes the hide key code to 65601.
  constexpr auto Le = TByteOrder::Little;
  constexpr auto Be = TByteOrder::Big;
  const std::string hide = SettingsSection(expected::HideSection, {{expected::HideKeyCodeEntry, "65601"}});
  // When the path forces code page 932 into UTF-8, the other lines must be converted with it: the
  // section name 0x83 0x65 becomes 0xE3 0x83 0x86. Otherwise one file would hold two encodings. An
  // odd last byte of a UTF-16 file belongs to no unit, so it is put back after the new text, even
  // when that text has grown.
  const TEncodingCase cases[] = {
      {"code page 932",
       "[Hide]\r\nKeyCode=1\r\n[\x83\x65]\r\n\x96\xBC=\x92\x6C\r\n[Morvale]\r\nPath=\x83\x65\\M.exe\r\n", std::nullopt,
       hide + "[\x83\x65]\r\n\x96\xBC=\x92\x6C\r\n\r\n[Morvale]\r\nPath=\x83\x65\\M.exe\r\n" + DefaultOptions + "\r\n" +
           DefaultSetup},
      // ∵ has two codes in code page 932 (NEC 0x879A, JIS 0x81E6); the one the file holds stays.
      {"code page 932 duplicate code", "[Morvale]\r\nPath=\x87\x9A.exe\r\n", std::nullopt,
       "[Morvale]\r\nPath=\x87\x9A.exe\r\n" + DefaultOptions + "\r\n" + hide + DefaultSetup},
      {"code page 932 with a new Japanese path", "[Morvale]\r\n; \x83\x65\r\n", "\xE3\x83\x86.exe",
       "[Morvale]\r\nPath=\x83\x65.exe\r\n" + DefaultOptions + "\r\n" + hide + DefaultSetup},
      {"UTF-8", "[Morvale]\r\nPath=\xED\x95\x9C.exe\r\n[\xE3\x83\x86]\r\n\xE5\x90\x8D = \xE5\x80\xA4\r\n", std::nullopt,
       "[Morvale]\r\nPath=\xED\x95\x9C.exe\r\n" + DefaultOptions +
           "\r\n[\xE3\x83\x86]\r\n\xE5\x90\x8D=\xE5\x80\xA4\r\n\r\n" + hide + DefaultSetup},
      {"UTF-8 with BOM", "\xEF\xBB\xBF[Hide]\r\nKeyCode=1\r\n[Extra]\r\n\xE5\x90\x8D=\xE5\x80\xA4\r\n", std::nullopt,
       "\xEF\xBB\xBF" + hide + "[Extra]\r\n\xE5\x90\x8D=\xE5\x80\xA4\r\n\r\n" + DefaultSetup + DefaultMorvale},
      {"ambiguous bytes stay as they are", "[Morvale]\r\nPath=\xC3\xB1.exe\r\n", std::nullopt,
       "[Morvale]\r\nPath=\xC3\xB1.exe\r\n" + DefaultOptions + "\r\n" + hide + DefaultSetup},
      // A path code page 932 cannot hold turns the file into UTF-8 rather than losing the path.
      {"Hangul path into a code page 932 file", "[\x83\x65]\r\n\x96\xBC=\x92\x6C\r\n", "\xED\x95\x9C.exe",
       "[\xE3\x83\x86]\r\n\xE5\x90\x8D=\xE5\x80\xA4\r\n\r\n" + hide + DefaultSetup +
           "[Morvale]\r\nPath=\xED\x95\x9C.exe\r\n" + DefaultOptions + "\r\n"},
      {"UTF-16 LE",
       Utf16File("[Hide]\r\nKeyCode=1\r\n[\u4ED6]\r\n\u540D\u524D = \u5024\r\n[Morvale]\r\nPath=C:\\\uD55C\\M.exe\r\n",
                 Le),
       std::nullopt,
       Utf16File(hide + "[\u4ED6]\r\n\u540D\u524D=\u5024\r\n\r\n[Morvale]\r\nPath=C:\\\uD55C\\M.exe\r\n" +
                     DefaultOptions + "\r\n" + DefaultSetup,
                 Le)},
      {"UTF-16 BE with a new Hangul path", Utf16File("[Morvale]\r\n; \u30C6\r\n", Be), "\uD55C.exe",
       Utf16File("[Morvale]\r\nPath=\uD55C.exe\r\n" + DefaultOptions + "\r\n" + hide + DefaultSetup, Be)},
      {"UTF-16 lone surrogates stay as they are",
       Utf16File(u"[Morvale]\r\nPath=\xD800.exe\r\n[\xDC00]\r\nA=\xDBFF\r\n", Le), std::nullopt,
       Utf16File(u"[Morvale]\r\nPath=\xD800.exe\r\n" + Units(DefaultOptions) + u"\r\n[\xDC00]\r\nA=\xDBFF\r\n\r\n" +
                     Units(hide + DefaultSetup),
                 Le)},
      {"UTF-16 odd last byte stays last", Utf16File("[Hide]\r\nKeyCode=1\r\n", Be) + "\n", std::nullopt,
       Utf16File(hide + DefaultSetup + DefaultMorvale, Be) + "\n"},
      {"Hangul path into a new file", std::nullopt, "\xED\x95\x9C.exe",
       hide + DefaultSetup + "[Morvale]\r\nPath=\xED\x95\x9C.exe\r\n" + DefaultOptions + "\r\n"},
  };
  for (const auto& c : cases) {
    support::TempFolder folder(u8"設定");
    const std::string path = folder.File("TemoHand.ini");
    // Without a file the load below gives the defaults, and the save has to create the file.
    if (c.File) WriteBytes(path, *c.File);
    TSettings settings = LoadSettingsFile(path, Japanese);
    settings.HideKeyCode = 65601;
    if (c.NewPath) settings.CompanionPath = *c.NewPath;
    // The save returns the settings as the file now holds them. In these rows that is what was
    // passed in, because the path is either the one just loaded or a new one the file had no entry
    // for.
    EXPECT_EQ(SaveSettingsFile(path, settings, Japanese), settings) << c.Name;
    EXPECT_EQ(ReadBytes(path), c.Saved) << c.Name;
    // Loading again detects the encoding from the saved bytes, so a file that changed to UTF-8
    // must also be recognised as such. For the lone surrogate both loads give U+FFFD, although the
    // file keeps the original unit.
    EXPECT_EQ(LoadSettingsFile(path, Japanese), settings) << c.Name;
  }
}

// "Path" has no control: the user edits it in the file while the program runs, and a save keeps
// what the file holds then, in the file's encoding then. Only where the file has no "Path" any
// more is the one in use written.
struct TPathEditCase {
  // Path is the path after the save, which need not be the one loaded from Start. Where AtOk has
  // no "Path" in its own section, it is the path from Start, in UTF-8.
  std::string_view Name;
  std::string Start;                // the file the program read at its start
  std::optional<std::string> AtOk;  // the file as the user left it; none: deleted
  std::string Saved;
  std::string_view Path;  // the path the file then holds, UTF-8
};

TEST(SettingsFile, SavingKeepsThePathTheFileHoldsThen) {
  constexpr auto Le = TByteOrder::Little;
  // The path is put between ASCII text byte for byte, so the bytes passed in decide the encoding
  // of the whole file: japanese932 makes a code page 932 file, and hangul makes a UTF-8 one.
  const auto file = [](std::string_view path) { return expected::SettingsFile({{expected::PathEntry, path}}); };
  const auto saved = [](std::string_view path) {
    return expected::SettingsFile({{expected::HideKeyCodeEntry, "65601"}, {expected::PathEntry, path}});
  };
  const std::string hide = SettingsSection(expected::HideSection, {{expected::HideKeyCodeEntry, "65601"}});
  const std::string morvale = "[" + std::string(expected::MorvaleSection) + "]\r\n";
  // C:\テモ\Mvl.exe in code page 932, and in UTF-8.
  const std::string japanese932 = "C:\\\x83\x65\x83\x82\\Mvl.exe";
  const std::string japanese = "C:\\\xE3\x83\x86\xE3\x83\xA2\\Mvl.exe";
  // C:\テモ社\Mvl.exe in UTF-8.
  const std::string company = "C:\\\xE3\x83\x86\xE3\x83\xA2\xE7\xA4\xBE\\Mvl.exe";
  // C:\한\Mvl.exe in UTF-8, which code page 932 cannot hold.
  const std::string hangul = "C:\\\xED\x95\x9C\\Mvl.exe";
  // Where the key is gone, the path in use is added after the entries left in its section,
  // converted to the encoding the file has by then: 0x83 0x65 read at the start is written as 0xE3
  // 0x83 0x86 into a UTF-8 file. An emptied path still counts as an entry and stays empty. Of two
  // "Path" lines both are kept and the last is the one in force.
  const TPathEditCase cases[] = {
      {"an edit", file("C:\\Old\\Mvl.exe"), file("D:\\New\\Mvl.exe"), saved("D:\\New\\Mvl.exe"), "D:\\New\\Mvl.exe"},
      // The line stays where and as the user wrote it, trimmed as every line is.
      {"an edit in lower case with blanks", file("C:\\Old\\Mvl.exe"), morvale + "  path = D:\\New.exe \r\n",
       morvale + "path=D:\\New.exe\r\n" + DefaultOptions + "\r\n" + hide + DefaultSetup, "D:\\New.exe"},
      // Notepad saves as UTF-8: the file stays UTF-8, whether or not code page 932 could hold the path.
      {"an edit in UTF-8 of a code page 932 file", file(japanese932), file(hangul), saved(hangul), hangul},
      {"a Japanese edit in UTF-8 of a code page 932 file", file(japanese932), file(company), saved(company), company},
      {"a UTF-8 edit with a BOM", file(japanese932), "\xEF\xBB\xBF" + file(hangul), "\xEF\xBB\xBF" + saved(hangul),
       hangul},
      {"an edit in UTF-16 LE", file(japanese932), Utf16File(file("C:\\\uD55C\\Mvl.exe"), Le),
       Utf16File(saved("C:\\\uD55C\\Mvl.exe"), Le), "C:\\\uD55C\\Mvl.exe"},
      {"an edit in code page 932 of a UTF-8 file", file(hangul), file(japanese932), saved(japanese932), japanese},
      {"an emptied path", file("C:\\Old\\Mvl.exe"), file(""), saved(""), ""},
      {"a second path after the first", file("C:\\Old\\Mvl.exe"), morvale + "Path=a.exe\r\nPath=b.exe\r\n",
       morvale + "Path=a.exe\r\nPath=b.exe\r\n" + DefaultOptions + "\r\n" + hide + DefaultSetup, "b.exe"},
      // No "Path" any more: the one in use is written, in the file's encoding then.
      {"the key removed", file(japanese932), hide + DefaultSetup + morvale + DefaultOptions + "\r\n",
       hide + DefaultSetup + morvale + DefaultOptions + SettingsLine(expected::PathEntry, japanese932) + "\r\n",
       japanese},
      {"the key removed from a UTF-8 file", file(japanese932), "[\xE3\x83\x86]\r\n",
       "[\xE3\x83\x86]\r\n\r\n" + saved(japanese), japanese},
      {"a path only in another section", file("C:\\Old\\Mvl.exe"), "[Other]\r\nPath=D:\\New.exe\r\n",
       "[Other]\r\nPath=D:\\New.exe\r\n\r\n" + saved("C:\\Old\\Mvl.exe"), "C:\\Old\\Mvl.exe"},
      {"the file deleted", file(japanese932), std::nullopt, saved(japanese932), japanese},
  };
  for (const auto& c : cases) {
    support::TempFolder folder(u8"設定");
    const std::string path = folder.File("TemoHand.ini");
    WriteBytes(path, c.Start);
    // The load must come before the file is changed, so that the settings carry the old path into
    // the save, as those of a running program would.
    TSettings settings = LoadSettingsFile(path, Japanese);
    settings.HideKeyCode = 65601;  // a change made in the window meanwhile
    if (c.AtOk)
      WriteBytes(path, *c.AtOk);
    else
      std::filesystem::remove(support::PathFromUtf8(path));
    // The expected result takes the changed key code from the settings and the path from the file.
    TSettings held = settings;
    held.CompanionPath = c.Path;
    // The returned settings may differ from those passed in: with C:\Old\Mvl.exe passed and
    // D:\New\Mvl.exe in the file, the result carries the second. A caller that went on with its
    // own copy would use the old path.
    EXPECT_EQ(SaveSettingsFile(path, settings, Japanese), held) << c.Name;
    EXPECT_EQ(ReadBytes(path), c.Saved) << c.Name;
    EXPECT_EQ(LoadSettingsFile(path, Japanese), held) << c.Name;
  }
}

struct TLocationCase {
  std::string_view ExePath;
  std::string_view IniPath;
};

TEST(SettingsFile, LivesBesideTheExecutableWithTheExtensionReplaced) {
  // The extension starts at the last "." unless a "\" or ":" follows it. In "C:\Tools.v2\TemoHand"
  // the "." comes before the last "\", so nothing is cut and ".ini" is added. In "TemoHand." the
  // extension is the "." alone, and it is replaced.
  const TLocationCase cases[] = {
      {"C:\\Tools\\TemoHand.exe", "C:\\Tools\\TemoHand.ini"},
      {"C:\\Tools\\TemoHand.EXE", "C:\\Tools\\TemoHand.ini"},
      {"C:\\Tools\\Temo.Hand.exe", "C:\\Tools\\Temo.Hand.ini"},
      {"C:\\Tools.v2\\TemoHand", "C:\\Tools.v2\\TemoHand.ini"},  // the only "." is a folder's
      {"C:\\Tools.v2\\TemoHand.exe", "C:\\Tools.v2\\TemoHand.ini"},
      {"C:.\\TemoHand", "C:.\\TemoHand.ini"},
      {"C:TemoHand", "C:TemoHand.ini"},
      {"A.:TemoHand", "A.:TemoHand.ini"},
      {"TemoHand.", "TemoHand.ini"},
      {"TemoHand", "TemoHand.ini"},
      {".exe", ".ini"},
      {"", ".ini"},
      {"\\\\server\\share.d\\テモの手.exe", "\\\\server\\share.d\\テモの手.ini"},
      {"/opt/tools.d/TemoHand", "/opt/tools.ini"},  // only "\" and ":" end an extension
  };
  // Only names are compared here. No file is created, so paths of another system or of a server
  // can be among the rows.
  for (const auto& c : cases) EXPECT_EQ(IniFileNameFor(c.ExePath), c.IniPath) << c.ExePath;
}

}  // namespace
