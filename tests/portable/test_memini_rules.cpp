// The settings store's text rules: how a file is split into sections and lines, how names are
// matched, how values are read as numbers, and how writes change the file.

#include "settings/Cp932Upper.h"
#include "settings/MemIniFile.h"
#include "tests/shared/Utf16Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>
#include <vector>

namespace {

using support::TByteOrder;
using support::Utf16File;

using namespace std::string_view_literals;

// As on the Japanese Windows the rules are for, whatever this system's code page.
TMemIniFile Loaded(std::string_view text) {
  // The store is filled from memory and has no path. The fixed code page keeps the Shift-JIS cases
  // the same on every system.
  TMemIniFile ini(932);
  ini.LoadFromText(text);
  return ini;
}

// No case file contains this text, so a key found with an empty value can be told from a key that
// was not found.
constexpr std::string_view Default = "<default>";

// A file as the program writes it, and the same file as UTF-8 with a BOM, as Notepad's UTF-8
// without one (made so by a Japanese comment, which the store drops) and as UTF-16 in either byte
// order. The text rules hold in each.
struct TVariant {
  std::string_view Name;
  std::string File;
  TTextEncoding Encoding;

  // The store's text for a text the program writes.
  std::string Saved(std::string_view text) const {
    // Utf16File puts the BOM in front and widens the text; the other encodings take the bytes as
    // they are, with a BOM for Utf8Bom alone. The comment that InEachEncoding adds is not part of
    // the result, because the store does not keep comments.
    if (Encoding == TTextEncoding::Utf16Le) return Utf16File(text, TByteOrder::Little);
    if (Encoding == TTextEncoding::Utf16Be) return Utf16File(text, TByteOrder::Big);
    return std::string(Encoding == TTextEncoding::Utf8Bom ? Utf8Bom : "") + std::string(text);
  }
};

// Gives one variant for a file with bytes above 7F and five for a pure ASCII file. The high bytes
// in these tables are Shift-JIS and would not mean the same characters in UTF-8, so they cannot
// simply be relabelled.
std::vector<TVariant> InEachEncoding(std::string_view file) {
  std::vector<TVariant> variants{{"system code page", std::string(file), TTextEncoding::Ansi}};
  // Without the cast a signed char such as 0x83 would be negative, count as below 0x80, and let a
  // Shift-JIS file through as ASCII.
  if (std::all_of(file.begin(), file.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    // A pure ASCII file without a BOM is taken for the system code page, so the plain UTF-8
    // variant needs these characters to be recognised. The comment stands before the first header,
    // so no key or section moves.
    const std::string commented = "; \xE3\x83\x86\xE3\x83\xA2\r\n" + std::string(file);
    variants.push_back({"UTF-8 with BOM", std::string(Utf8Bom) + std::string(file), TTextEncoding::Utf8Bom});
    variants.push_back({"UTF-8", commented, TTextEncoding::Utf8});
    variants.push_back({"UTF-16 LE", Utf16File(commented, TByteOrder::Little), TTextEncoding::Utf16Le});
    variants.push_back({"UTF-16 BE", Utf16File(commented, TByteOrder::Big), TTextEncoding::Utf16Be});
  }
  return variants;
}

// Expected is Default where the lookup must find nothing. The tables for UTF-8 and UTF-16 further
// down use this type too.
struct TReadCase {
  std::string_view Name;
  std::string_view File;
  std::string_view Section;
  std::string_view Key;
  std::string_view Expected;
};

// Repeated names are settled from the end, sections first. With [S] A=1, [T] A=2 and [s] B=3, a
// request for A in S goes to [s], which has no A, and gives the default; it does not fall back to
// the first [S]. Files with a NUL inside need the sv suffix, since a view made from a plain
// literal would stop at that NUL. One such literal is split after \0, as the digits 34 would
// otherwise join the escape.
TEST(MemIniFileLoad, SplitsTrimsAndFindsLikeTheFileRules) {
  // clang-format off
  const TReadCase cases[] = {
      {"LF breaks", "[S]\nA=1\nB=2\n", "S", "B", "2"},
      {"CR breaks", "[S]\rA=1\rB=2", "S", "A", "1"},
      {"CR LF is one break", "[S]\r\nA=1\r\nB=2\r\n", "S", "B", "2"},
      {"LF CR is two breaks", "[S]\n\rA=1\n\rB=2", "S", "A", "1"},
      {"mixed breaks", "[S]\rA=1\nB=2\r\nC=3", "S", "C", "3"},
      {"last line has no break", "[S]\r\nA=x", "S", "A", "x"},
      {"NUL ends the text", "[S]\r\nA=1\0\r\nB=2"sv, "S", "B", Default},
      {"NUL cuts a value", "[S]\r\nA=12\0" "34\r\n"sv, "S", "A", "12"},
      {"NUL first", "\0[S]\r\nA=1"sv, "S", "A", Default},
      {"name and value trimmed", "[S]\r\n \t\x01 A \x1f=\v v w \f\r\n", "S", "A", "v w"},
      {"codes above 32 stay", "[S]\r\nA=\x7f" "v\xa0\r\n", "S", "A", "\x7fv\xa0"},
      {"header trimmed inside and out", " \t[  S \t]  \r\nA=1", "S", "A", "1"},
      {"empty value is no default", "[S]\r\nA=\r\n", "S", "A", ""},
      {"blank value is empty", "[S]\r\nA =  \r\n", "S", "A", ""},
      {"split at the first =", "[S]\r\nA = b = c\r\n", "S", "A", "b = c"},
      {"name ends at the first =", "[S]\r\nA = b = c\r\n", "S", "A=b", Default},
      {"empty name", "[S]\r\n=v\r\n", "S", "", "v"},
      {"line without = is no key", "[S]\r\nA\r\n", "S", "A", Default},
      {"comment skipped", "[S]\r\n;A=1\r\n", "S", ";A", Default},
      {"indented comment skipped", "[S]\r\n \t;A=1\r\n", "S", ";A", Default},
      {"# is no comment", "[S]\r\n#A=1\r\n", "S", "#A", "1"},
      {"; inside a value", "[S]\r\nA=1;2\r\n", "S", "A", "1;2"},
      {"lines before the first header dropped", "A=1\r\n[S]\r\nB=2\r\n", "S", "A", Default},
      {"last key wins", "[S]\r\nA=1\r\nA=2\r\na=3\r\nB=4\r\n", "S", "A", "3"},
      {"last section of a name wins", "[S]\r\nA=1\r\n[T]\r\nA=2\r\n[s]\r\nB=3\r\n", "S", "A", Default},
      {"last section holds the key", "[S]\r\nA=1\r\n[T]\r\nA=2\r\n[s]\r\nB=3\r\n", "S", "B", "3"},
      {"missing section", "[S]\r\nA=1\r\n", "T", "A", Default},
      {"keys stay in their section", "[S]\r\nA=1\r\n[T]\r\nB=2\r\n", "S", "B", Default},
      {"empty section name", "[]\r\nA=1\r\n", "", "A", "1"},
      {"[ alone is a line", "[S]\r\n[\r\nA=1\r\n", "S", "A", "1"},
      {"header needs ] at the end", "[S]\r\n[T\r\nA=1\r\n", "S", "A", "1"},
      {"] inside is no header", "[S]\r\n[T]x=1\r\n", "S", "[T]x", "1"},
      {"inner brackets belong to the name", "[[S]]\r\nA=1\r\n", "[S]", "A", "1"},
      {"header with = is a header", "[S]\r\n[A=1]\r\nK=v\r\n", "A=1", "K", "v"},
      {"lower-case file, mixed-case request", "[hide]\r\nkeycode=1\r\n", "Hide", "KeyCode", "1"},
      {"upper-case file, lower-case request", "[HIDE]\r\nKEYCODE=1\r\n", "hide", "keycode", "1"},
      // Shift-JIS: ｈｉｄｅ and ＨＩＤＥ are the same name in either case.
      {"full-width letters", "[\x82\x88\x82\x89\x82\x84\x82\x85]\r\nA=1\r\n", "\x82\x67\x82\x68\x82\x63\x82\x64", "A", "1"},
      {"full-width key", "[S]\r\n\x83\xbf=1\r\n", "S", "\x83\x9f", "1"},  // α and Α
      // A second byte that looks like "a" belongs to its character and is never upper-cased.
      {"second byte is no letter", "[\x83\x61]\r\nA=1\r\n", "\x83\x41", "A", Default},
      {"second byte in a key", "[S]\r\n\x81\x61=1\r\n", "S", "\x81\x41", Default},
  };
  // clang-format on
  for (const auto& c : cases) {
    for (const TVariant& variant : InEachEncoding(c.File)) {
      const TMemIniFile ini = Loaded(variant.File);
      // The request is the same for each variant, so a rule that holds in one encoding and fails
      // in another is reported with the variant's name.
      EXPECT_EQ(ini.ReadString(c.Section, c.Key, Default), c.Expected) << c.Name << ", " << variant.Name;
    }
  }
}

TEST(MemIniFileLoad, KeepsTrimmedLinesAndDropsTheRest) {
  const TMemIniFile ini = Loaded(
      "; leading comment\r\n"
      "Orphan=1\r\n"
      "\r\n"
      "  [ First ]  \r\n"
      "  Key  =  Value  \r\n"
      "; comment\r\n"
      "\t plain line \t\r\n"
      "\r\n"
      "[Empty]\r\n"
      "[First]\n"
      "A=1\r"
      "b = 2\0ignored"sv);
  // The two [First] sections stay apart and in their places rather than being merged. The line
  // without "=" is kept though no key can find it, each kind of break becomes CR LF, and the text
  // after the NUL is gone.
  EXPECT_EQ(ini.Text(),
            "[First]\r\nKey=Value\r\nplain line\r\n\r\n"
            "[Empty]\r\n\r\n"
            "[First]\r\nA=1\r\nb=2\r\n\r\n");
}

TEST(MemIniFileLoad, TextOfAnEmptyStoreIsEmpty) {
  EXPECT_EQ(TMemIniFile().Text(), "");
  // This view has a null pointer and length zero, which LoadFromText has to take as an empty file.
  EXPECT_EQ(Loaded(std::string_view()).Text(), "");
  // Lines before the first header belong to no section, so nothing is left to write, not even an
  // empty line.
  EXPECT_EQ(Loaded("no header\r\n;comment\r\n").Text(), "");
}

// The odd lines are those a second load could read differently: "=" has an empty name and value,
// [[b]]] is a section named "[b]]", and [a]=x is an ordinary line because it does not end in "]".
// After one load the text must be stable.
TEST(MemIniFileLoad, LoadingTheWrittenTextGivesItBack) {
  const std::string text = Loaded("x\r\n[ a ]\r\n k = v \r\n plain \r\n=\r\n[]\r\n[[b]]]\r\n[a]=x\r\n k2 =\r\n").Text();
  EXPECT_EQ(Loaded(text).Text(), text);
}

struct TIntegerCase {
  std::string_view Text;
  int Expected;  // Fallback when the text is no number
};
// None of the numbers in the table below is 77, so this result can only mean that the text was
// refused.
constexpr int Fallback = 77;

// Hexadecimal may fill all 32 bits and is then taken as signed, so $FFFFFFFF is -1, while a
// decimal must fit an int, so 2147483648 is refused. Leading zeros do not count towards the size:
// $0000000000000010 is 16. A sign is allowed before decimal digits only, and 007 is decimal 7, not
// octal. Leading spaces are skipped, but a tab is not.
TEST(MemIniFileRead, IntegersFollowTheNumberGrammar) {
  // clang-format off
  const TIntegerCase cases[] = {
      {"393287", 393287},        {"0x60047", 393287},      {"0X60047", 393287},
      {"$60047", 393287},        {"x60047", 393287},       {"X60047", 393287},
      {"$6004a", 393290},        {"$6004A", 393290},       {"$FFFFFFFF", -1},
      {"0xffffffff", -1},        {"$80000000", INT_MIN},   {"$7FFFFFFF", INT_MAX},
      {"$0000000000000010", 16}, {"$100000000", Fallback}, {"2147483647", INT_MAX},
      {"2147483648", Fallback},  {"-2147483648", INT_MIN}, {"-2147483649", Fallback},
      {"99999999999999999999", Fallback},                  {"000000000000000000000042", 42},
      {"+42", 42},               {"-42", -42},             {"-0", 0},
      {"0", 0},                  {"007", 7},               {"", Fallback},
      {"abc", Fallback},         {"-$10", Fallback},       {"+$10", Fallback},
      {"-0x10", Fallback},       {"-x10", Fallback},       {"$", Fallback},
      {"0x", Fallback},          {"x", Fallback},          {"+", Fallback},
      {"-", Fallback},           {"1 ", Fallback},         {"1a", Fallback},
      {"0x1g", Fallback},        {"$-1", Fallback},        {"1.0", Fallback},
      {"1e3", Fallback},         {"- 1", Fallback},        {"0x0x5", Fallback},
      {"00x5", Fallback},        {"$$5", Fallback},        {"\x82\x50", Fallback},  // full-width 1
      // Leading blanks, which only a value written in this store can still have.
      {" 42", 42},               {"   -42", -42},          {"  $10", 16},
      {"  0x10", 16},            {" x10", 16},             {"   ", Fallback},
      {"\t42", Fallback},        {" 0x", Fallback},
  };
  // clang-format on
  for (const auto& c : cases) {
    TMemIniFile ini;
    // Written directly and not loaded from a file, because loading trims the value and the rows
    // with leading blanks would lose them.
    ini.WriteString("S", "K", c.Text);
    EXPECT_EQ(ini.ReadInteger("S", "K", Fallback), c.Expected) << '"' << c.Text << '"';
    // The parser on its own must agree with the store. It returns no value for a refused text,
    // which becomes Fallback here.
    EXPECT_EQ(ParseIniInteger(c.Text).value_or(Fallback), c.Expected) << '"' << c.Text << '"';
  }
}

TEST(MemIniFileRead, MissingEntriesGiveTheDefault) {
  // B has no "=", so it stays a plain line and the request for it below gets the default 3.
  const TMemIniFile ini = Loaded("[S]\r\nA=1\r\nB\r\n");
  EXPECT_EQ(ini.ReadInteger("S", "X", -5), -5);
  EXPECT_EQ(ini.ReadInteger("T", "A", 9), 9);
  EXPECT_EQ(ini.ReadInteger("S", "B", 3), 3);
  EXPECT_EQ(ini.ReadString("T", "A", "d"), "d");
  EXPECT_TRUE(ini.ReadBool("S", "X", true));
  EXPECT_FALSE(ini.ReadBool("S", "X", false));
}

// Two results are needed because a text that is no number gives back the default: "yes" reads as
// true with a default of true and as false with a default of false. A number gives the same result
// with both.
struct TBoolCase {
  std::string_view Text;
  bool WithDefaultTrue;
  bool WithDefaultFalse;
};

TEST(MemIniFileRead, BooleansAreIntegersAndAnyNonZeroIsTrue) {
  // clang-format off
  const TBoolCase cases[] = {
      {"1", true, true},   {"0", false, false},    {"2", true, true},     {"-1", true, true},
      {"$0", false, false}, {"0x10", true, true},  {"yes", true, false},  {"true", true, false},
      {"", true, false},   {"00", false, false},
  };
  // clang-format on
  for (const auto& c : cases) {
    // The value is loaded from a file here, so the empty row stands for a key with nothing after
    // "=", which counts as no number.
    for (const TVariant& variant : InEachEncoding("[S]\r\nK=" + std::string(c.Text) + "\r\n")) {
      const TMemIniFile ini = Loaded(variant.File);
      EXPECT_EQ(ini.ReadBool("S", "K", true), c.WithDefaultTrue) << '"' << c.Text << "\", " << variant.Name;
      EXPECT_EQ(ini.ReadBool("S", "K", false), c.WithDefaultFalse) << '"' << c.Text << "\", " << variant.Name;
    }
  }
}

// Expected is given as the program's own text. The test turns it into the variant's encoding
// before comparing.
struct TWriteCase {
  std::string_view Name;
  std::string_view File;
  std::string_view Section;
  std::string_view Key;
  std::string_view Value;
  std::string_view Expected;  // the store's text afterwards
};

// A write finds its place by the same rules as a read. With [S] A=1, [T] and [s] B=2, writing A to
// S adds A=9 at the end of [s] and leaves A=1 alone. A replaced line takes the new spelling of the
// key, while the header keeps its old one: keycode=1 in [S] becomes KeyCode=5 under [S] even when
// the request said "s".
TEST(MemIniFileWrite, ReplacesInPlaceOrAppends) {
  const TWriteCase cases[] = {
      {"replaces where the key stands", "[S]\r\nA=1\r\nB=2\r\nC=3\r\n", "S", "B", "x",
       "[S]\r\nA=1\r\nB=x\r\nC=3\r\n\r\n"},
      {"takes the key as written", "[S]\r\nkeycode=1\r\nB=2\r\n", "s", "KeyCode", "5",
       "[S]\r\nKeyCode=5\r\nB=2\r\n\r\n"},
      {"appends a new key at the section's end", "[S]\r\nA=1\r\n[T]\r\nB=2\r\n", "S", "C", "3",
       "[S]\r\nA=1\r\nC=3\r\n\r\n[T]\r\nB=2\r\n\r\n"},
      {"appends a new section after the last", "[S]\r\nA=1\r\n[T]\r\n", "U", "K", "v",
       "[S]\r\nA=1\r\n\r\n[T]\r\n\r\n[U]\r\nK=v\r\n\r\n"},
      {"new section into an empty store", "", "Hide", "KeyCode", "1", "[Hide]\r\nKeyCode=1\r\n\r\n"},
      {"writes to the last section of a name", "[S]\r\nA=1\r\n[T]\r\n[s]\r\nB=2\r\n", "S", "A", "9",
       "[S]\r\nA=1\r\n\r\n[T]\r\n\r\n[s]\r\nB=2\r\nA=9\r\n\r\n"},
      {"replaces the last of a repeated key", "[S]\r\nA=1\r\nB=2\r\nA=3\r\n", "S", "a", "4",
       "[S]\r\nA=1\r\nB=2\r\na=4\r\n\r\n"},
      {"a line without = is no match", "[S]\r\nA\r\n", "S", "A", "1", "[S]\r\nA\r\nA=1\r\n\r\n"},
      {"value kept as given", "[S]\r\n", "S", "K", " spaced ", "[S]\r\nK= spaced \r\n\r\n"},
      {"empty value", "[S]\r\nK=1\r\n", "S", "K", "", "[S]\r\nK=\r\n\r\n"},
      {"section name kept as given", "[S]\r\n", "new", "K", "v", "[S]\r\n\r\n[new]\r\nK=v\r\n\r\n"},
  };
  for (const auto& c : cases) {
    for (const TVariant& variant : InEachEncoding(c.File)) {
      // A write changes the store, so each variant starts from a new one.
      TMemIniFile ini = Loaded(variant.File);
      ini.WriteString(c.Section, c.Key, c.Value);
      // Compares the whole text, so the write must also keep the file's encoding and its BOM, even
      // where the file had no sections.
      EXPECT_EQ(ini.Text(), variant.Saved(c.Expected)) << c.Name << ", " << variant.Name;
      // Read from the same store without a reload, so " spaced " still has both blanks.
      EXPECT_EQ(ini.ReadString(c.Section, c.Key, Default), c.Value) << c.Name << ", " << variant.Name;
    }
  }
}

// Each insert moves the lines of the sections after it. The lookups have to allow for that, or B
// and C would read lines that belong to a neighbour.
TEST(MemIniFileWrite, LaterSectionsStayReadableAfterAnInsert) {
  TMemIniFile ini = Loaded("[A]\r\nK=1\r\n[B]\r\nK=2\r\n[C]\r\nK=3\r\n");
  ini.WriteString("A", "New", "x");
  ini.WriteString("B", "New", "y");
  // Replaces a line that stands before the ones added above, so this write must not touch New or
  // change the number of lines.
  ini.WriteString("A", "K", "4");
  EXPECT_EQ(ini.ReadString("A", "K", Default), "4");
  EXPECT_EQ(ini.ReadString("B", "K", Default), "2");
  EXPECT_EQ(ini.ReadString("C", "K", Default), "3");
  EXPECT_EQ(ini.ReadString("B", "New", Default), "y");
  EXPECT_EQ(ini.Text(), "[A]\r\nK=4\r\nNew=x\r\n\r\n[B]\r\nK=2\r\nNew=y\r\n\r\n[C]\r\nK=3\r\n\r\n");
}

struct TNumberWriteCase {
  int Value;
  std::string_view Text;
};

// INT_MIN is the edge case: its digits, 2147483648, do not fit an int without the sign, so neither
// writing nor reading may handle the magnitude as a plain int.
TEST(MemIniFileWrite, IntegersAreDecimalAndBooleansOneOrZero) {
  const TNumberWriteCase cases[] = {
      {393287, "393287"}, {0, "0"}, {-5, "-5"}, {INT_MIN, "-2147483648"}, {INT_MAX, "2147483647"}};
  for (const auto& c : cases) {
    TMemIniFile ini;
    ini.WriteInteger("S", "K", c.Value);
    EXPECT_EQ(ini.Text(), "[S]\r\nK=" + std::string(c.Text) + "\r\n\r\n");
    EXPECT_EQ(ini.ReadInteger("S", "K", Fallback), c.Value);
  }
  // A store of its own, so the text holds just these two lines, in the order in which they were
  // written.
  TMemIniFile ini;
  ini.WriteBool("S", "T", true);
  ini.WriteBool("S", "F", false);
  EXPECT_EQ(ini.Text(), "[S]\r\nT=1\r\nF=0\r\n\r\n");
}

TEST(MemIniFileWrite, ReloadingTheTextTrimsWhatWasWritten) {
  TMemIniFile ini;
  ini.WriteString("S", "K", "  0x60047  ");
  EXPECT_EQ(ini.ReadInteger("S", "K", Fallback), Fallback);  // trailing blanks are stray characters
  // The saved line is "K=  0x60047  "; loading trims both ends and leaves 0x60047, which is 6 *
  // 65536 + 71 = 393287. The same entry can thus read differently before and after a save.
  EXPECT_EQ(Loaded(ini.Text()).ReadInteger("S", "K", Fallback), 393287);
}

// ------------------------------------------------------------------ encodings

TEST(MemIniFileEncoding, TakesTheFilesEncodingAndWritesItBack) {
  // Text is the whole store text including a BOM, so the cases with comments only expect the BOM
  // alone. That keeps the encoding of a file that has no settings in it.
  struct TCase {
    std::string_view Name;
    std::string File;
    TTextEncoding Encoding;
    std::string Text;  // after loading
  };
  constexpr auto Le = TByteOrder::Little;
  constexpr auto Be = TByteOrder::Big;
  const TCase cases[] = {
      {"BOM before the first section", "\xEF\xBB\xBF[Hide]\r\nKeyCode=1\r\n", TTextEncoding::Utf8Bom,
       "\xEF\xBB\xBF[Hide]\r\nKeyCode=1\r\n\r\n"},
      {"BOM with comments only", "\xEF\xBB\xBF; \xE3\x83\x86\r\n", TTextEncoding::Utf8Bom, "\xEF\xBB\xBF"},
      {"UTF-8 lines stay as they are", "[\xE3\x83\x86]\r\n\xE5\x90\x8D = \xE5\x80\xA4\r\n", TTextEncoding::Utf8,
       "[\xE3\x83\x86]\r\n\xE5\x90\x8D=\xE5\x80\xA4\r\n\r\n"},
      {"code page 932 lines stay as they are", "[\x83\x65]\r\n\x96\xBC = \x92\x6C\r\n", TTextEncoding::Ansi,
       "[\x83\x65]\r\n\x96\xBC=\x92\x6C\r\n\r\n"},
      {"ambiguous bytes are taken for UTF-8", "[S]\r\nPath=\xC3\xB1.exe\r\n", TTextEncoding::Utf8,
       "[S]\r\nPath=\xC3\xB1.exe\r\n\r\n"},
      {"the BOM only at the start", "[S]\r\n\xEF\xBB\xBF=1\r\n", TTextEncoding::Utf8, "[S]\r\n\xEF\xBB\xBF=1\r\n\r\n"},
      {"UTF-16 LE lines stay as they are", Utf16File("[\u30C6]\r\n\u540D = \u5024\r\n", Le), TTextEncoding::Utf16Le,
       Utf16File("[\u30C6]\r\n\u540D=\u5024\r\n\r\n", Le)},
      {"UTF-16 BE lines stay as they are", Utf16File("[\u30C6]\r\n\u540D = \u5024\r\n", Be), TTextEncoding::Utf16Be,
       Utf16File("[\u30C6]\r\n\u540D=\u5024\r\n\r\n", Be)},
      {"UTF-16 LE BOM alone", "\xFF\xFE", TTextEncoding::Utf16Le, "\xFF\xFE"},
      {"UTF-16 BE with comments only", Utf16File("; \u30C6\r\n", Be), TTextEncoding::Utf16Be, "\xFE\xFF"},
      {"characters beyond the BMP", Utf16File("[S]\r\n\U0001F600=\U00010000\r\n", Le), TTextEncoding::Utf16Le,
       Utf16File("[S]\r\n\U0001F600=\U00010000\r\n\r\n", Le)},
      {"the UTF-16 BOM only at the start", "[S]\r\n\xFF\xFE=1\r\n", TTextEncoding::Ansi, "[S]\r\n\xFF\xFE=1\r\n\r\n"},
  };
  // A BOM decides first, then valid UTF-8 with characters beyond ASCII, then the code page. The
  // bytes C3 B1 are one UTF-8 character and also two half-width characters in code page 932, and
  // UTF-8 wins. FF FE after the start is no BOM and no valid UTF-8, so that file is read in the
  // code page.
  for (const auto& c : cases) {
    const TMemIniFile ini = Loaded(c.File);
    EXPECT_EQ(ini.Encoding(), c.Encoding) << c.Name;
    EXPECT_EQ(ini.Text(), c.Text) << c.Name;
    // A second load must find the same encoding again, and must neither lose the BOM nor add
    // another.
    EXPECT_EQ(Loaded(ini.Text()).Text(), c.Text) << c.Name << ": saved text reloads differently";
  }
  // A store that has loaded nothing starts in the system code page.
  EXPECT_EQ(TMemIniFile().Encoding(), TTextEncoding::Ansi);
}

TEST(MemIniFileEncoding, MatchesUtf8NamesByWholeCharacters) {
  // Each file is UTF-8 with a BOM.
  const TReadCase cases[] = {
      {"full-width letters", "[\xEF\xBD\x88\xEF\xBD\x89]\r\nA=1\r\n", "\xEF\xBC\xA8\xEF\xBC\xA9", "A", "1"},
      {"accented key", "[S]\r\n\xC3\xA9t\xC3\xA9=1\r\n", "S", "\xC3\x89T\xC3\x89", "1"},
      {"Greek key", "[S]\r\n\xCE\xB1=1\r\n", "S", "\xCE\x91", "1"},
      {"full-width is not ASCII", "[S]\r\n\xEF\xBD\x8B=1\r\n", "S", "K", Default},
      {"same bytes that are no UTF-8", "[S]\r\n\xFF\x83=1\r\n", "S", "\xFF\x83", "1"},
      {"other bytes that are no UTF-8", "[S]\r\n\xFF\x83=1\r\n", "S", "\xFE\x83", Default},
  };
  for (const auto& c : cases) {
    // The BOM settles the encoding, so the rows with broken bytes are still handled as UTF-8. Such
    // bytes match themselves and have no case: FF 83 is found by FF 83 and not by FE 83.
    const TMemIniFile ini = Loaded(std::string(Utf8Bom) + std::string(c.File));
    EXPECT_EQ(ini.ReadString(c.Section, c.Key, Default), c.Expected) << c.Name;
  }

  // Read as code page 932, the bytes of 한 (ED 95 9C) upper-case to those of another character;
  // in a UTF-8 file the name is one character and matches only itself.
  const std::string hangul = "\xED\x95\x9C";
  // UpperCaseCp932 changes the text in place, so it works on a copy and the original name stays
  // for the lookups.
  std::string cp932Twin = hangul;
  UpperCaseCp932(cp932Twin);
  // If the two names were equal, the last check of this test could not tell the encodings apart.
  ASSERT_NE(cp932Twin, hangul);
  const TMemIniFile utf8 = Loaded("[S]\r\n" + hangul + "=1\r\n");
  // There is no BOM here, so the name's own bytes have to lead to UTF-8. In the code page the two
  // names would match.
  ASSERT_EQ(utf8.Encoding(), TTextEncoding::Utf8);
  EXPECT_EQ(utf8.ReadString("S", hangul, Default), "1");
  // Must not be found: upper-casing by code page 932 in a UTF-8 file would turn both names into
  // the same bytes.
  EXPECT_EQ(utf8.ReadString("S", cp932Twin, Default), Default);
}

TEST(MemIniFileEncoding, ReadsUtf16ByCharactersNotBytes) {
  // Each character here has a byte that alone would be a line break, a blank, a "=", a ";", a
  // bracket or a NUL.
  const TReadCase cases[] = {
      {"\u0A0A (0A 0A) is no line break", "[S]\r\nA=x\u0A0Ay\r\n", "S", "A", "x\u0A0Ay"},
      {"\u0D0A (0D 0A) is no line break", "[S]\r\nA=\u0D0A\r\nB=2\r\n", "S", "A", "\u0D0A"},
      {"\u2020 (20 20) is no blank", "[S]\r\nA=x\u2020\r\n", "S", "A", "x\u2020"},
      {"\u3D3D (3D 3D) is no =", "[S]\r\n\u3D3D=1\r\n", "S", "\u3D3D", "1"},
      {"\u3B3B (3B 3B) starts no comment", "[S]\r\n\u3B3B=1\r\n", "S", "\u3B3B", "1"},
      {"\u5D5B (5B 5D) is no header", "[S]\r\n\u5D5B\r\nA=1\r\n", "S", "A", "1"},
      {"\u0100 (00 01) is no NUL", "[S]\r\nA=\u0100\r\nB=2\r\n", "S", "B", "2"},
      {"U+0000 ends the text", "[S]\r\nA=1\0\r\nB=2"sv, "S", "B", Default},
      {"U+0000 cuts a value",
       "[S]\r\nA=12\0"
       "34\r\n"sv,
       "S", "A", "12"},
      {"blanks up to U+0020 trimmed", "[S]\r\n\t\x01 A \x1f=\v v \f\r\n", "S", "A", "v"},
      {"U+3000 is no blank", "[S]\r\nA=\u3000v\r\n", "S", "A", "\u3000v"},
      {"full-width section, any case", "[\uFF48\uFF49]\r\nA=1\r\n", "\uFF28\uFF29", "A", "1"},
      {"Greek key, any case", "[S]\r\n\u03B1=1\r\n", "S", "\u0391", "1"},
      {"last key wins", "[S]\r\nK=1\r\nk=2\r\n", "S", "K", "2"},
  };
  for (const auto& c : cases) {
    // Both byte orders are tried because the misleading byte changes places: U+0100 is 00 01 in
    // little-endian and 01 00 in big-endian, and neither may end the text.
    for (const TByteOrder order : {TByteOrder::Little, TByteOrder::Big}) {
      const TMemIniFile ini = Loaded(Utf16File(c.File, order));
      // Names are asked for in UTF-8 and values come back in UTF-8, whatever the byte order of the
      // file.
      EXPECT_EQ(ini.ReadString(c.Section, c.Key, Default), c.Expected)
          << c.Name << (order == TByteOrder::Big ? ", BE" : ", LE");
    }
  }
}

TEST(MemIniFileEncoding, Utf16FileKeepsAnOddLastByteAndLoneSurrogates) {
  // The texts are UTF-16 units because a lone surrogate has no valid UTF-8 form. OddByte is what
  // remains after the last whole unit; it is added as a raw byte and is not swapped for the byte
  // order.
  struct TCase {
    std::string_view Name;
    std::u16string_view Units;
    std::string_view OddByte;
    std::u16string_view Saved;  // after KeyCode=5 is written
    int KeyCode;                // as read before
  };
  const TCase cases[] = {
      {"odd byte after the text", u"[Hide]\r\nKeyCode=1\r\n", "\x0A", u"[Hide]\r\nKeyCode=5\r\n\r\n", 1},
      {"odd byte after U+0000", u"[Hide]\r\nKeyCode=1\r\n\0junk"sv, "\x00"sv, u"[Hide]\r\nKeyCode=5\r\n\r\n", 1},
      {"lone surrogates in other lines",
       u"[Hide]\r\nA=\xD800\r\nB=\xDC00x\xDBFF\r\n\xDFFF\r\n[\xD800]\r\nKeyCode=2\r\n", "",
       u"[Hide]\r\nA=\xD800\r\nB=\xDC00x\xDBFF\r\n\xDFFF\r\nKeyCode=5\r\n\r\n[\xD800]\r\nKeyCode=2\r\n\r\n", 0},
      {"a name with a lone surrogate is another name", u"[Hide]\r\nKeyCode=1\r\nKeyCode\xD800=2\r\n", "\xFF",
       u"[Hide]\r\nKeyCode=5\r\nKeyCode\xD800=2\r\n\r\n", 1},
      {"a pair reversed is two lone surrogates", u"[Hide]\r\nA=\xDC00\xD800\r\n", "",
       u"[Hide]\r\nA=\xDC00\xD800\r\nKeyCode=5\r\n\r\n", 0},
  };
  for (const auto& c : cases) {
    for (const TByteOrder order : {TByteOrder::Little, TByteOrder::Big}) {
      const std::string name = std::string(c.Name) + (order == TByteOrder::Big ? ", BE" : ", LE");
      TMemIniFile ini = Loaded(Utf16File(c.Units, order) + std::string(c.OddByte));
      // Zero means not found here. In the row with KeyCode=2 that key stands in the section named
      // by a lone surrogate, so [Hide] has none yet.
      EXPECT_EQ(ini.ReadInteger("Hide", "KeyCode", 0), c.KeyCode) << name;
      // Changes the text before the odd byte, either by replacing the line or by adding one at the
      // end of [Hide], which need not be the last section.
      ini.WriteInteger("Hide", "KeyCode", 5);
      // The odd byte goes back at the very end, after what was added. Text after U+0000 is
      // dropped, yet the odd byte behind it is kept.
      const std::string saved = Utf16File(c.Saved, order) + std::string(c.OddByte);
      EXPECT_EQ(ini.Text(), saved) << name;
      // The saved bytes load to themselves, so repeated saves neither collect odd bytes nor
      // replace lone surrogates.
      EXPECT_EQ(Loaded(saved).Text(), saved) << name << ": saved text reloads differently";
    }
  }
}

TEST(MemIniFileEncoding, ConvertingToUtf8KeepsEveryCharacter) {
  TMemIniFile ini =
      Loaded("[\x83\x65\x83\x82]\r\n\x96\xBC\x91\x4F=\x92\x6C\r\nplain \x83\x5C\r\n[Hide]\r\nKeyCode=1\r\n");
  // Guards the test: had the text been taken for UTF-8, the conversion below would have nothing to
  // do.
  ASSERT_EQ(ini.Encoding(), TTextEncoding::Ansi);
  ini.ConvertToUtf8();
  EXPECT_EQ(ini.Encoding(), TTextEncoding::Utf8);
  // Section names, keys, values and plain lines are all converted. The plain line ends in 83 5C,
  // whose second byte alone is a backslash; it has to be converted as one character. No BOM is
  // added.
  EXPECT_EQ(ini.Text(),
            "[\xE3\x83\x86\xE3\x83\xA2]\r\n\xE5\x90\x8D\xE5\x89\x8D=\xE5\x80\xA4\r\nplain \xE3\x82\xBD\r\n\r\n"
            "[Hide]\r\nKeyCode=1\r\n\r\n");
  // The names are now asked for in UTF-8, so the lookups must follow the converted text and not
  // the names as they were loaded.
  EXPECT_EQ(ini.ReadString("\xE3\x83\x86\xE3\x83\xA2", "\xE5\x90\x8D\xE5\x89\x8D", Default), "\xE5\x80\xA4");
  // Matching in either case still works after the conversion.
  EXPECT_EQ(ini.ReadInteger("hide", "keycode", 0), 1);
  ini.ConvertToUtf8();  // a second time changes nothing
  // The converted text must also survive a load, where nothing but its content says that it is
  // UTF-8.
  EXPECT_EQ(Loaded(ini.Text()).Text(), ini.Text());
}

}  // namespace
