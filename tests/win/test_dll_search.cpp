// The DLL search the agent sets at its start. DllSearchProbe.exe sets it the same way (or not at
// all) and then loads by name: a copy of Planted.dll beside the probe, another in its current
// folder, each under a name no system DLL has, and msimg32.dll, which only the system folder holds.
// Each case is a process of its own, as the search is the whole process's.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "agent/DllSearch.h"
#include "support/Support.h"

namespace {

using namespace support;
using support::PrintTo;

struct SearchCase {
  const char* Name;
  const wchar_t* Mode;  // the probe's
  bool BesideLoaded;    // the copy beside the program
  bool CurrentLoaded;   // the copy in the current folder
};

const SearchCase SearchCases[] = {
    // What a planted DLL meets where nothing restricts the search; it also shows that both copies work.
    {"StandardSearch", L"none", true, true},
    {"SystemFolderOnly", L"restrict", false, false},
};

class DllSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(DllSearch, TakesOnlyTheFoldersItShould) {
  const SearchCase& c = GetParam();
  const TempFolder folder;
  const auto program = folder / L"program";
  const auto current = folder / L"current";
  std::filesystem::create_directories(program);
  std::filesystem::create_directories(current);
  ASSERT_TRUE(CopyFileW(DllSearchProbe().c_str(), (program / L"DllSearchProbe.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(PlantedDll().c_str(), (program / L"temohand-beside.dll").c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(PlantedDll().c_str(), (current / L"temohand-current.dll").c_str(), FALSE));

  Process probe(program / L"DllSearchProbe.exe", current,
                std::wstring(c.Mode) + L" temohand-beside.dll temohand-current.dll msimg32.dll");
  ASSERT_TRUE(probe.Started());
  ASSERT_TRUE(probe.WaitForExit());
  // Bit i: the i-th name loaded.
  const DWORD loaded = probe.ExitCode();
  ASSERT_LT(loaded, 8u) << "the probe failed";
  EXPECT_EQ((loaded & 1) != 0, c.BesideLoaded) << "temohand-beside.dll";
  EXPECT_EQ(std::filesystem::exists(program / L"temohand-beside.dll.loaded"), c.BesideLoaded);
  EXPECT_EQ((loaded & 2) != 0, c.CurrentLoaded) << "temohand-current.dll";
  EXPECT_EQ(std::filesystem::exists(current / L"temohand-current.dll.loaded"), c.CurrentLoaded);
  EXPECT_TRUE(loaded & 4) << "msimg32.dll, from the system folder, did not load";
}

INSTANTIATE_TEST_SUITE_P(Agent, DllSearch, testing::ValuesIn(SearchCases), RowName{});

// ------------------------------------------------------------------ the calls

// Windows documents that SetDllDirectoryW(L"") takes the current folder out of the search, which
// is all a Windows 7 without update KB2533623 (no SetDefaultDllDirectories) allows; Wine 8 keeps the
// current folder (measured), so the calls themselves are held to what Windows documents.
struct Calls {
  std::vector<DWORD> DefaultDirectories;
  std::vector<std::optional<std::wstring>> DllDirectories;  // nothing for a null path
};

Calls made;

BOOL WINAPI RecordDefaultDirectories(DWORD flags) {
  made.DefaultDirectories.push_back(flags);
  return TRUE;
}

BOOL WINAPI RecordDllDirectory(LPCWSTR path) {
  made.DllDirectories.push_back(path ? std::optional<std::wstring>(path) : std::nullopt);
  return TRUE;
}

struct CallsCase {
  const char* Name;
  bool HasSetDefaultDllDirectories;
  std::vector<DWORD> DefaultDirectories;
};

const CallsCase CallsCases[] = {
    // 0x800: LOAD_LIBRARY_SEARCH_SYSTEM32.
    {"WithSetDefaultDllDirectories", true, {0x800}},
    {"WindowsSevenWithoutKB2533623", false, {}},
};

class DllSearchCalls : public testing::TestWithParam<CallsCase> {};

TEST_P(DllSearchCalls, SystemFolderWhereWindowsCanAndNeverTheCurrentFolder) {
  const CallsCase& c = GetParam();
  made = {};
  RestrictDllSearch({c.HasSetDefaultDllDirectories ? &RecordDefaultDirectories : nullptr, &RecordDllDirectory});
  EXPECT_EQ(made.DefaultDirectories, c.DefaultDirectories);
  EXPECT_EQ(made.DllDirectories, std::vector<std::optional<std::wstring>>{std::wstring()})
      << "the current folder stays in the search";
}

INSTANTIATE_TEST_SUITE_P(Agent, DllSearchCalls, testing::ValuesIn(CallsCases), RowName{});

}  // namespace
