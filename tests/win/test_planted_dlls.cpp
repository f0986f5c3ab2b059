// A DLL planted where a download lands never runs inside TemoHand.exe: copies of Planted.dll lie
// beside the agent and in its current folder under the name of every DLL its process loads that is
// not among Windows' known DLLs, Wine is told to prefer them to its own (as Windows prefers a file
// it finds to any DLL that is not a known one), and the agent is driven through a whole run.
//
// Wine takes its DLL overrides from WINEDLLOVERRIDES as the Unix side of the process has it, which
// a child started by CreateProcessW inherits from the test whatever environment block it is given
// (measured), so the overrides go where Wine also reads them, for one program each: the registry
// key HKCU\Software\Wine\AppDefaults\<program>\DllOverrides.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keys/VKeys.h"
#include "support/Agent.h"
#include "support/Presses.h"
#include "support/StandIn.h"

namespace e2e {

using namespace support;

namespace {

// The known DLLs of a stock Windows 7 SP1, the values of the key Microsoft's documentation of the
// DLL search names for them,
//   HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs
// less the five later Windows took off it (iertutil, lpk, urlmon, usp10, wininet), and ntdll.dll,
// which every process has before anything is searched. Windows takes these and the DLLs they import
// from the system folder and searches nowhere.
constexpr std::wstring_view KnownDlls[] = {
    L"advapi32.dll", L"clbcatq.dll",  L"comdlg32.dll", L"difxapi.dll", L"gdi32.dll",    L"imagehlp.dll",
    L"imm32.dll",    L"kernel32.dll", L"msctf.dll",    L"msvcrt.dll",  L"normaliz.dll", L"nsi.dll",
    L"ole32.dll",    L"oleaut32.dll", L"psapi.dll",    L"rpcrt4.dll",  L"setupapi.dll", L"shell32.dll",
    L"shlwapi.dll",  L"user32.dll",   L"wldap32.dll",  L"ws2_32.dll",  L"ntdll.dll",
};

// Every other DLL the agent's process loaded under 64-bit Wine 8 over the run below (start, the hide
// hotkey, the setup hotkey, OK, closing), read from Wine's load log (WINEDEBUG=+loaddll, which
// scripts/wine-run.sh writes to its logs). comctl32.dll is the manifest's, from the side-by-side
// store; winex11.drv is Wine's display driver.
constexpr std::wstring_view PlantedNames[] = {L"comctl32.dll", L"uxtheme.dll", L"winex11.drv"};

// The rest of that log: DLLs Wine's loader fetches on its own terms, where a planted copy would
// run whatever the agent does, so none is planted.
// - Imports of Wine's own kernel32, user32, gdi32 and msvcrt, loaded before any code of the
//   program runs and searched for beside it: Wine has no known DLLs. Windows takes a known DLL's
//   imports from the system folder with it.
// - DLLs Wine's own DLLs load later through the loader without a search path (their delayed
//   imports, with what those import), which Wine 8 searches in the standard order whatever the
//   process set (measured: LdrLoadDll without a path takes a copy beside the program after
//   SetDefaultDllDirectories).
//   Windows applies the process's default directories to every load by name.
constexpr std::wstring_view LoadedByWineItself[] = {
    L"kernelbase.dll", L"ucrtbase.dll", L"sechost.dll", L"version.dll",
    L"win32u.dll",     L"zlib1.dll",    L"combase.dll", L"msimg32.dll",
};

std::wstring Lower(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  return text;
}

template <std::size_t N>
bool Lists(const std::wstring_view (&names)[N], const std::wstring& name) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Wine's overrides for one program: every planted name native (a file found by the search) before
// builtin (Wine's own), while the object lives.
class PreferPlanted {
public:
  explicit PreferPlanted(const std::wstring& program) : key_(L"Software\\Wine\\AppDefaults\\" + program) {
    RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str());
    HKEY overrides = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, (key_ + L"\\DllOverrides").c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &overrides, nullptr) != ERROR_SUCCESS) {
      return;
    }
    static constexpr wchar_t nativeFirst[] = L"native,builtin";
    set_ = true;
    for (std::wstring_view file : PlantedNames) {
      // Wine names a DLL here without ".dll", any other file with its extension.
      const std::wstring name(file.ends_with(L".dll") ? file.substr(0, file.size() - 4) : file);
      set_ = set_ && RegSetValueExW(overrides, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(nativeFirst),
                                    sizeof nativeFirst) == ERROR_SUCCESS;
    }
    RegCloseKey(overrides);
  }
  ~PreferPlanted() { RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str()); }
  PreferPlanted(const PreferPlanted&) = delete;
  PreferPlanted& operator=(const PreferPlanted&) = delete;

  bool Set() const { return set_; }

private:
  std::wstring key_;
  bool set_ = false;
};

// The DLLs a process has loaded now, by full path.
std::vector<std::filesystem::path> ModulesOf(DWORD pid) {
  std::vector<std::filesystem::path> modules;
  const THandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid));
  if (!snapshot) {
    return modules;
  }
  MODULEENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Module32FirstW(snapshot.Get(), &entry); more; more = Module32NextW(snapshot.Get(), &entry)) {
    modules.emplace_back(entry.szExePath);
  }
  return modules;
}

std::filesystem::path SystemFolder() {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  return Lower(std::wstring(folder, length));
}

// Where a 32-bit process on 64-bit Windows has its system DLLs from; empty elsewhere.
std::filesystem::path Wow64SystemFolder() {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemWow64DirectoryW(folder, MAX_PATH);
  return Lower(std::wstring(folder, length < MAX_PATH ? length : 0));
}

// The names of the lists below are what Wine loads; Windows loads many more of its own.
bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

std::filesystem::path SideBySideStore() {
  wchar_t folder[MAX_PATH];
  const UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
  return Lower(std::wstring(folder, length) + L"\\winsxs");
}

// Whether the DLL lies in the system folder or in the side-by-side store, below an assembly's folder.
bool FromWindows(const std::filesystem::path& dll) {
  const std::filesystem::path folder = Lower(dll.parent_path().wstring());
  return folder == SystemFolder() || (!Wow64SystemFolder().empty() && folder == Wow64SystemFolder()) ||
         folder.parent_path() == SideBySideStore();
}

// The marks Planted.dll left wherever a copy of it was loaded.
std::vector<std::string> LoadedCopies(const std::filesystem::path& folder) {
  std::vector<std::string> loaded;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().extension() == L".loaded") {
      loaded.push_back(Narrow(entry.path().wstring()));
    }
  }
  return loaded;
}

class PlantedDlls : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(ClearedForAnAgent()) << "another program holds Ctrl+Shift+G or Ctrl+Shift+S";
    std::filesystem::create_directories(current_);
    for (const auto& folder : {folder_.Path(), current_}) {
      for (std::wstring_view name : PlantedNames) {
        ASSERT_TRUE(CopyFileW(PlantedDll().c_str(), (folder / name).c_str(), FALSE));
      }
    }
  }

  void TearDown() override { KillProcessesBelow(folder_.Path()); }

  // Start, the hide hotkey on a shown companion, the setup hotkey, a changed choice saved by OK, and
  // the close; a step that fails ends the run, and the test goes on to what was loaded.
  void DriveAWholeRun() {
    WriteBytes(agent_.SettingsFile(), SettingsText({.StartHidden = true}));
    Companion companion(folder_ / L"companion\\Mvl.exe");
    ASSERT_TRUE(companion.Start()) << "the stand-in companion did not get ready";
    const StandInWindows shown = companion.Windows();

    agent_.Start(current_);
    HWND window = agent_.Window();
    ASSERT_TRUE(window) << "no setup window";
    ASSERT_TRUE(Pressed(CtrlShiftG));
    EXPECT_TRUE(WaitFor([&] { return !Visible(shown.Main); })) << "the hide hotkey did not hide the companion";
    ASSERT_TRUE(Pressed(CtrlShiftS));
    ASSERT_TRUE(WaitFor([&] { return Visible(window); })) << "the setup hotkey did not open the setup window";
    ASSERT_TRUE(ComboPick(agent_.HidePicker().Key, L"H"));
    agent_.ClickOK();
    ASSERT_TRUE(WaitFor([&] { return !Visible(window); })) << "OK did not close the setup window";
    ASSERT_TRUE(agent_.Settle());
    EXPECT_EQ(ReadBytes(agent_.SettingsFile()),
              SettingsText({.HideKeyCode = PackKeyCode('H', ModCtrl | ModShift), .StartHidden = true}))
        << "OK did not save";

    for (const auto& dll : ModulesOf(agent_.Proc().Id())) {
      const std::wstring name = Lower(dll.filename().wstring());
      if (name == L"temohand.exe") continue;
      EXPECT_TRUE(FromWindows(dll)) << "loaded from outside the system folder: " << Narrow(dll.wstring());
      if (UnderWine()) {
        EXPECT_TRUE(Lists(KnownDlls, name) || Lists(PlantedNames, name) || Lists(LoadedByWineItself, name))
            << Narrow(name) << " is loaded now, and the test neither plants it nor says why not";
      }
    }

    agent_.CloseWith(WM_CLOSE, 0);
    ASSERT_TRUE(agent_.Proc().WaitForExit()) << "still running after the close";
    EXPECT_EQ(agent_.Proc().ExitCode(), 0u);
  }

  TempFolder folder_;
  const std::filesystem::path current_ = folder_ / L"current";  // the agent's current folder
  Agent agent_{folder_};                                        // TemoHand.exe beside the planted copies
};

// The planted copies are what a program that leaves the search as it is loads, under the same
// overrides: the test can see a planted DLL run.
TEST_F(PlantedDlls, RunInAProgramThatSearchesTheStandardWay) {
  const auto probe = folder_ / L"DllSearchProbe.exe";
  ASSERT_TRUE(CopyFileW(DllSearchProbe().c_str(), probe.c_str(), FALSE));
  const PreferPlanted overrides(L"DllSearchProbe.exe");
  ASSERT_TRUE(overrides.Set());
  std::wstring arguments = L"none";
  for (std::wstring_view name : PlantedNames) {
    arguments += L" " + std::wstring(name);
  }
  Process loader(probe, current_, arguments);
  ASSERT_TRUE(loader.Started());
  ASSERT_TRUE(loader.WaitForExit());
  // Bit i: the i-th name loaded.
  EXPECT_EQ(loader.ExitCode(), (1u << std::size(PlantedNames)) - 1);
  for (std::wstring_view name : PlantedNames) {
    EXPECT_TRUE(std::filesystem::exists(folder_ / (std::wstring(name) + L".loaded"))) << Narrow(std::wstring(name));
  }
}

TEST_F(PlantedDlls, NeverRunInTheAgentThroughAWholeRun) {
  const PreferPlanted overrides(L"TemoHand.exe");
  ASSERT_TRUE(overrides.Set());
  DriveAWholeRun();
  EXPECT_EQ(LoadedCopies(folder_.Path()), std::vector<std::string>{}) << "planted DLLs ran in the agent";
}

}  // namespace
}  // namespace e2e
