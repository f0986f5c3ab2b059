// "ANSI" settings files in the system code pages Windows has: 932 on Japanese Windows, 1252 on
// English Windows, and 65001 where "Use Unicode UTF-8 for worldwide language support" is on, which
// makes an "ANSI" file a UTF-8 file. The code page is fixed per case, so every case runs whatever
// the system's own is.

#include "settings/CodePages.h"
#include "settings/SettingsFile.h"
#include "tests/shared/Expected.h"
#include "tests/shared/Files.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include "settings/CodePagesWin32.h"

#include <windows.h>
#endif

namespace {

// File and Saved are raw bytes in whichever encoding the file has; Read and NewPath are UTF-8.
// Without a NewPath the path just read is saved again, so its bytes must come back as they were.
struct TCodePageCase {
  std::string_view Name;
  unsigned CodePage;
  std::optional<std::string> File;  // none: no file yet
  std::string_view Read;            // the companion path it gives, UTF-8
  std::optional<std::string_view> NewPath;
  std::string Saved;  // the file after a save of the (new) path
};

// The lines a save writes after the path: the entries after it, at their defaults.
const std::string Options = expected::SettingsLinesAfter(expected::PathEntry);
const std::string KeyCodes =
    expected::SettingsSection(expected::HideSection) + expected::SettingsSection(expected::SetupSection);

// The section's header and the path's line.
std::string Morvale(std::string_view path) {
  return "[" + std::string(expected::MorvaleSection) + "]\r\n" + expected::SettingsLine(expected::PathEntry, path);
}

const TCodePageCase CodePageCases[] = {
    {"932: a Japanese path", 932, Morvale("C:\\\x83\x65\\Mvl.exe"), "C:\\\xE3\x83\x86\\Mvl.exe", std::nullopt,
     Morvale("C:\\\x83\x65\\Mvl.exe") + Options + "\r\n" + KeyCodes},
    {"932: a Hangul path turns the file into UTF-8", 932, Morvale("a.exe") + "[\x83\x65]\r\n", "a.exe",
     "\xED\x95\x9C.exe", Morvale("\xED\x95\x9C.exe") + Options + "\r\n[\xE3\x83\x86]\r\n\r\n" + KeyCodes},
    {"932: a new file", 932, std::nullopt, "Mvl.exe", "\xE3\x83\x86.exe",
     KeyCodes + Morvale("\x83\x65.exe") + Options + "\r\n"},
    {"1252: an accented path", 1252, Morvale("C:\\\xC9t\xE9\\Mvl.exe"), "C:\\\xC3\x89t\xC3\xA9\\Mvl.exe", std::nullopt,
     Morvale("C:\\\xC9t\xE9\\Mvl.exe") + Options + "\r\n" + KeyCodes},
    {"1252: a new accented path", 1252, Morvale("a.exe"), "a.exe", "\xC3\x84.exe",
     Morvale("\xC4.exe") + Options + "\r\n" + KeyCodes},
    {"1252: a Japanese path turns the file into UTF-8", 1252, Morvale("a.exe") + "[\xE9]\r\n", "a.exe",
     "\xE3\x83\x86.exe", Morvale("\xE3\x83\x86.exe") + Options + "\r\n[\xC3\xA9]\r\n\r\n" + KeyCodes},
    {"1252: a new file", 1252, std::nullopt, "Mvl.exe", "\xC3\xA9.exe",
     KeyCodes + Morvale("\xE9.exe") + Options + "\r\n"},
    // The code page is UTF-8: bytes that are no UTF-8 read as U+FFFD and stay as they are.
    {"65001: bytes that are no UTF-8", 65001, Morvale("C:\\\xE9\\Mvl.exe"), "C:\\\xEF\xBF\xBD\\Mvl.exe", std::nullopt,
     Morvale("C:\\\xE9\\Mvl.exe") + Options + "\r\n" + KeyCodes},
    {"65001: a Hangul path beside bytes that are no UTF-8", 65001, Morvale("a.exe") + "[\xE9]\r\n", "a.exe",
     "\xED\x95\x9C.exe", Morvale("\xED\x95\x9C.exe") + Options + "\r\n[\xE9]\r\n\r\n" + KeyCodes},
    {"65001: a new file is UTF-8 without a byte order mark", 65001, std::nullopt, "Mvl.exe", "\xE3\x83\x86.exe",
     KeyCodes + Morvale("\xE3\x83\x86.exe") + Options + "\r\n"},
};

// Names the case in test names and messages, rather than its bytes.
void PrintTo(const TCodePageCase& c, std::ostream* out) { *out << c.Name; }

class CodePages : public testing::TestWithParam<TCodePageCase> {};

TEST_P(CodePages, AnAnsiFileIsReadAndSavedInTheCodePage) {
  const TCodePageCase& c = GetParam();
  // A case without File relies on this folder starting empty; the path it then reads is the
  // default, Mvl.exe.
  support::TempFolder folder;
  const std::string path = support::Utf8(folder / "TemoHand.ini");
  if (c.File) support::WriteBytes(folder / "TemoHand.ini", *c.File);

  TMemIniFile ini(path, c.CodePage);
  TSettings settings = ReadSettings(ini);
  EXPECT_EQ(settings.CompanionPath, c.Read);
  if (c.NewPath) settings.CompanionPath = *c.NewPath;
  WriteSettings(ini, settings);
  ini.UpdateFile();
  EXPECT_EQ(support::ReadBytes(folder / "TemoHand.ini"), c.Saved);
  // A second TMemIniFile, so that the path comes from the disk and not from what ini holds. After
  // the 932 Hangul case the file is UTF-8 although 932 is still the code page passed.
  EXPECT_EQ(ReadSettings(TMemIniFile(path, c.CodePage)).CompanionPath, settings.CompanionPath) << "read back";
}

INSTANTIATE_TEST_SUITE_P(Files, CodePages, testing::ValuesIn(CodePageCases),
                         [](const testing::TestParamInfo<TCodePageCase>& row) {
                           // GoogleTest takes only ASCII letters, digits and underscores in these
                           // names and wants them unique: "932: a new file" becomes "932anewfile".
                           // Two names that differ only in punctuation would clash.
                           std::string name;
                           for (const char ch : row.param.Name)
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           return name;
                         });

struct TConversionCase {
  std::string_view Name;
  unsigned CodePage;
  std::string_view Utf8;
  std::optional<std::string_view> Bytes;  // none: the code page cannot hold it
};

// A row with Bytes must hold in both directions. The best-fit rows guard against silent loss: an e
// written for é, or an a for α, would look like success but read back as another text, so no value
// is expected there.
const TConversionCase ConversionCases[] = {
    {"932 katakana", 932, "\xE3\x83\x86\xE3\x83\xA2", "\x83\x65\x83\x82"},
    {"932 half-width katakana", 932, "\xEF\xBE\x83", "\xC3"},
    {"932 has no Hangul", 932, "\xED\x95\x9C", std::nullopt},
    {"932 has no best fit for an accent", 932, "\xC3\xA9", std::nullopt},
    {"1252 accents", 1252, "\xC3\xA9\xC3\x84", "\xE9\xC4"},
    {"1252 euro sign", 1252, "\xE2\x82\xAC", "\x80"},
    {"1252 has no katakana", 1252, "\xE3\x83\x86", std::nullopt},
    {"1252 has no best fit for a Greek letter", 1252, "\xCE\xB1", std::nullopt},
    {"65001 Hangul", 65001, "\xED\x95\x9C", "\xED\x95\x9C"},
    {"65001 beyond the BMP", 65001, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    {"ASCII anywhere", 1252, "Mvl.exe", "Mvl.exe"},
};

// Every conversion gives the text or says it cannot: never an empty text for a non-empty one.
void ExpectConversions() {
  for (const TConversionCase& c : ConversionCases) {
    const std::optional<std::string> bytes = Utf8ToCodePage(c.Utf8, c.CodePage);
    EXPECT_EQ(bytes.has_value(), c.Bytes.has_value()) << c.Name;
    // If both are empty the refusal was right, and if only one is, the check above has reported
    // it. Either way there is nothing to compare.
    if (!bytes || !c.Bytes) continue;
    EXPECT_EQ(*bytes, *c.Bytes) << c.Name;
    EXPECT_EQ(CodePageToUtf8(*bytes, c.CodePage), c.Utf8) << c.Name << ": back";
  }
}

TEST(CodePageConversion, GivesTheTextOrSaysTheCodePageCannotHoldIt) { ExpectConversions(); }

#ifdef _WIN32

// Windows' documented argument rules for MultiByteToWideChar and WideCharToMultiByte. Windows
// fails a call that breaks them (ERROR_INVALID_FLAGS, ERROR_INVALID_PARAMETER); Wine does not.
struct TRule {
  UINT First;
  UINT Last;
  DWORD ToWideFlags;     // the flags allowed
  DWORD FromWideFlags;   // the flags allowed
  bool DefaultPointers;  // lpDefaultChar and lpUsedDefaultChar may be given
};

// Ranges include both ends. 932 and 1252 are not listed, so RuleFor gives them its unrestricted
// rule.
constexpr TRule Rules[] = {
    {65001, 65001, MB_ERR_INVALID_CHARS, WC_ERR_INVALID_CHARS, false},  // UTF-8
    {54936, 54936, MB_ERR_INVALID_CHARS, WC_ERR_INVALID_CHARS, true},   // GB18030
    {65000, 65000, 0, 0, false},                                        // UTF-7
    {42, 42, 0, 0, true},
    {50220, 50222, 0, 0, true},
    {50225, 50225, 0, 0, true},
    {50227, 50227, 0, 0, true},
    {50229, 50229, 0, 0, true},
    {57002, 57011, 0, 0, true},
};

constexpr DWORD AnyFlags = ~DWORD{0};

// The reference stays valid because both the table and Others have static storage. Others' range
// of 0 to 0 is not compared with anything.
const TRule& RuleFor(UINT codePage) {
  static constexpr TRule Others{0, 0, AnyFlags, AnyFlags, true};
  for (const TRule& rule : Rules)
    if (codePage >= rule.First && codePage <= rule.Last) return rule;
  return Others;
}

// Plain function pointers cannot carry state, so the two checking functions below note broken
// rules here and the test reports them at its end.
std::vector<std::string> Broken;

// Has the signature of MultiByteToWideChar so that it fits into CodePageCalls. A flag outside the
// rule fails as on Windows, with 0 and a last error: for 65001, MB_PRECOMPOSED (1) is refused and
// MB_ERR_INVALID_CHARS (8) passes.
int WINAPI StrictToWide(UINT codePage, DWORD flags, LPCCH text, int size, LPWSTR wide, int length) {
  if (flags & ~RuleFor(codePage).ToWideFlags) {
    Broken.push_back("MultiByteToWideChar(" + std::to_string(codePage) + ", flags " + std::to_string(flags) + ")");
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  return MultiByteToWideChar(codePage, flags, text, size, wide, length);
}

int WINAPI StrictFromWide(UINT codePage, DWORD flags, LPCWCH wide, int length, LPSTR text, int size, LPCCH defaultChar,
                          LPBOOL usedDefault) {
  const TRule& rule = RuleFor(codePage);
  // For 65001 either pointer is enough to break the rule, even with flags 0. When flags and
  // pointers are both wrong, the flags decide the error code.
  if (flags & ~rule.FromWideFlags || (!rule.DefaultPointers && (defaultChar || usedDefault))) {
    Broken.push_back("WideCharToMultiByte(" + std::to_string(codePage) + ", flags " + std::to_string(flags) +
                     (usedDefault ? ", a used-default pointer)" : ")"));
    SetLastError(flags & ~rule.FromWideFlags ? ERROR_INVALID_FLAGS : ERROR_INVALID_PARAMETER);
    return 0;
  }
  return WideCharToMultiByte(codePage, flags, wide, length, text, size, defaultChar, usedDefault);
}

TEST(CodePageConversion, EveryCallKeepsToWindowsArgumentRules) {
  // CodePageCalls is shared by the whole process, so the real functions must be back before
  // another test runs. The checks in between are EXPECTs, which do not leave the function early.
  const TCodePageCalls real = CodePageCalls;
  CodePageCalls = {&StrictToWide, &StrictFromWide};
  Broken.clear();
  ExpectConversions();
  std::string upper = "keycode";
  // The choice can never be the system's own code page: 932 where that is 1252, otherwise 1252.
  UpperCaseInCodePage(upper, GetACP() == 1252 ? 932 : 1252);
  EXPECT_EQ(upper, "KEYCODE");
  CodePageCalls = real;
  for (const std::string& call : Broken) ADD_FAILURE() << "Windows refuses " << call;
}

#endif

}  // namespace
