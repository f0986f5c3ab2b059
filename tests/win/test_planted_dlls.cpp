// A DLL planted where a download lands never runs inside TemoHand.exe: copies of Planted.dll lie
// beside the agent and in its current folder under the name of every DLL the agent's own loads
// bring in, Wine is told to prefer them to its own (as Windows prefers a file it finds to any DLL
// that is not a known one), and the agent is driven through a whole run. Then every DLL loaded is
// a known one, a planted name, or one the system's own DLLs had the loader fetch, told by their
// import tables: a DLL the agent loads by a name the test does not plant fails it.
//
// Wine takes its DLL overrides from WINEDLLOVERRIDES as the Unix side of the process has it, which
// a child started by CreateProcessW inherits from the test whatever environment block it is given
// (measured), so the overrides go where Wine also reads them, for one program each: the registry
// key HKCU\Software\Wine\AppDefaults\<program>\DllOverrides.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// What the agent's loads bring in under Wine over the run below (start, the hide hotkey, the setup
// hotkey, OK, closing): comctl32.dll, which it loads by name, the manifest's from the side-by-side
// store; uxtheme.dll, which that comctl32 imports; winex11.drv, Wine's display driver, which Wine
// loads by its full path.
constexpr std::wstring_view PlantedNames[] = {L"comctl32.dll", L"uxtheme.dll", L"winex11.drv"};

std::wstring Lower(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  return text;
}

template <typename Names>
bool Lists(const Names& names, const std::wstring& name) {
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

struct LoadedModule {
  std::filesystem::path Path;
  std::uintptr_t Base;  // where its image lies in the process
};

// The images a process has loaded now, its own first.
std::vector<LoadedModule> ModulesOf(DWORD pid) {
  std::vector<LoadedModule> modules;
  const THandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid));
  if (!snapshot) {
    return modules;
  }
  MODULEENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Module32FirstW(snapshot.Get(), &entry); more; more = Module32NextW(snapshot.Get(), &entry)) {
    modules.push_back({entry.szExePath, reinterpret_cast<std::uintptr_t>(entry.modBaseAddr)});
  }
  return modules;
}

// Another process's memory, read as it is now; nothing where it cannot be read.
template <typename T>
std::optional<T> ReadOf(HANDLE process, std::uintptr_t address) {
  T value;
  SIZE_T read = 0;
  if (!ReadProcessMemory(process, reinterpret_cast<const void*>(address), &value, sizeof value, &read) ||
      read != sizeof value) {
    return std::nullopt;
  }
  return value;
}

std::wstring NameAt(HANDLE process, std::uintptr_t address) {
  std::string name;
  for (std::optional<char> c; name.size() < MAX_PATH && (c = ReadOf<char>(process, address + name.size())) && *c;) {
    name += *c;
  }
  return Lower(Widen(name));
}

// The DLLs a loaded image has the loader fetch by name: its imports, resolved as the image is
// loaded, and those of its delayed imports the loader has resolved since (a delayed import's module
// handle is filled in by its first call). The test and the agent have the same bitness.
struct ImportsOfImage {
  std::vector<std::wstring> Loaded;
  std::vector<std::wstring> DelayedResolved;
};

// Wine's DLLs leave the header's entry for delayed imports empty (Wine 8 and 10 alike), so their
// rows are found where they lie, in the image's data: offsets into the image (attributes 1), the
// name, the module handle, the two tables, and three zeros.
bool DelayedImportRow(const IMAGE_DELAYLOAD_DESCRIPTOR& row, DWORD imageSize) {
  const auto inImage = [&](DWORD offset) { return offset != 0 && offset < imageSize; };
  return row.Attributes.AllAttributes == 1 && inImage(row.DllNameRVA) && inImage(row.ModuleHandleRVA) &&
         inImage(row.ImportAddressTableRVA) && inImage(row.ImportNameTableRVA) && row.BoundImportAddressTableRVA == 0 &&
         row.UnloadInformationTableRVA == 0 && row.TimeDateStamp == 0;
}

ImportsOfImage ImportsOf(HANDLE process, const LoadedModule& module) {
  ImportsOfImage names;
  const auto dos = ReadOf<IMAGE_DOS_HEADER>(process, module.Base);
  if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE) return names;
  const std::uintptr_t headers = module.Base + dos->e_lfanew;
  const auto nt = ReadOf<IMAGE_NT_HEADERS>(process, headers);
  if (!nt || nt->Signature != IMAGE_NT_SIGNATURE) return names;
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (std::uintptr_t at = module.Base + imports.VirtualAddress; imports.Size != 0;
       at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    const auto import = ReadOf<IMAGE_IMPORT_DESCRIPTOR>(process, at);
    if (!import || import->Name == 0) break;
    names.Loaded.push_back(NameAt(process, module.Base + import->Name));
  }
  const std::uintptr_t sections =
      headers + offsetof(IMAGE_NT_HEADERS, OptionalHeader) + nt->FileHeader.SizeOfOptionalHeader;
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
    const auto section = ReadOf<IMAGE_SECTION_HEADER>(process, sections + i * sizeof(IMAGE_SECTION_HEADER));
    if (!section || !(section->Characteristics & IMAGE_SCN_CNT_INITIALIZED_DATA)) continue;
    std::vector<unsigned char> data(section->Misc.VirtualSize);
    SIZE_T read = 0;
    if (!ReadProcessMemory(process, reinterpret_cast<const void*>(module.Base + section->VirtualAddress), data.data(),
                           data.size(), &read)) {
      continue;
    }
    for (std::size_t at = 0; at + sizeof(IMAGE_DELAYLOAD_DESCRIPTOR) <= read; at += sizeof(DWORD)) {
      IMAGE_DELAYLOAD_DESCRIPTOR row;
      std::memcpy(&row, data.data() + at, sizeof row);
      if (!DelayedImportRow(row, nt->OptionalHeader.SizeOfImage)) continue;
      const std::wstring name = NameAt(process, module.Base + row.DllNameRVA);
      const auto handle = ReadOf<HMODULE>(process, module.Base + row.ModuleHandleRVA);
      if (name.ends_with(L".dll") && handle && *handle) names.DelayedResolved.push_back(name);
    }
  }
  return names;
}

std::wstring NameOf(const LoadedModule& module) { return Lower(module.Path.filename().wstring()); }

// The loaded DLLs the loader fetched on the system's own terms, not by a search the agent asked for:
// - what a known DLL imports: Windows takes it from the system folder with the known DLL; Wine,
//   which has no known DLLs, resolves the imports of those the program imports before any of its
//   code runs;
// - a delayed import a loaded system DLL resolved, which the loader fetches without a search path;
// and what those import in turn. The rest are the agent's loads by name (its LoadLibrary calls and
// what the DLLs they load import) and Wine's loads by full path: the names the test plants.
std::vector<std::wstring> LoadedOnTheSystemsTerms(HANDLE process, const std::vector<LoadedModule>& modules) {
  std::vector<std::pair<std::wstring, ImportsOfImage>> images;
  std::vector<std::wstring> pending;
  for (const LoadedModule& module : modules) {
    if (&module == &modules.front()) continue;  // the program's own imports are its searches
    images.emplace_back(NameOf(module), ImportsOf(process, module));
    if (Lists(KnownDlls, images.back().first)) pending.push_back(images.back().first);
    pending.insert(pending.end(), images.back().second.DelayedResolved.begin(),
                   images.back().second.DelayedResolved.end());
  }
  std::vector<std::wstring> reached;
  while (!pending.empty()) {
    const std::wstring name = pending.back();
    pending.pop_back();
    if (std::find(reached.begin(), reached.end(), name) != reached.end()) continue;
    reached.push_back(name);
    const auto image = std::find_if(images.begin(), images.end(), [&](const auto& i) { return i.first == name; });
    if (image != images.end()) pending.insert(pending.end(), image->second.Loaded.begin(), image->second.Loaded.end());
  }
  return reached;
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

// Whether every DLL loaded can be told apart as above: Windows loads many more of its own, through
// forwarders and API sets, than the import tables name.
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

    const std::vector<LoadedModule> modules = ModulesOf(agent_.Proc().Id());
    ASSERT_TRUE(!modules.empty() && NameOf(modules.front()) == L"temohand.exe") << "the agent's modules are not listed";
    // Searched for beside the program before any of its code runs, unless known.
    for (const std::wstring& name : ImportsOf(agent_.Proc().Handle(), modules.front()).Loaded) {
      EXPECT_TRUE(Lists(KnownDlls, name) || Lists(PlantedNames, name))
          << "TemoHand.exe imports " << Narrow(name) << ", which is neither a known DLL nor planted";
    }
    const std::vector<std::wstring> systemsOwn = LoadedOnTheSystemsTerms(agent_.Proc().Handle(), modules);
    for (auto dll = modules.begin() + 1; dll != modules.end(); ++dll) {
      const std::wstring name = NameOf(*dll);
      EXPECT_TRUE(FromWindows(dll->Path)) << "loaded from outside the system folder: " << Narrow(dll->Path.wstring());
      if (UnderWine()) {
        EXPECT_TRUE(Lists(KnownDlls, name) || Lists(PlantedNames, name) || Lists(systemsOwn, name))
            << Narrow(name) << " is loaded now, neither known nor planted, and no system DLL's import brought it in";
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
