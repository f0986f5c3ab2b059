#pragma once
// Where Windows looks for a DLL that the program, or Windows' own DLLs on its behalf, load by name:
// in the system folder only, never in the program's folder or the current folder, where a
// download or an unpacked archive can leave a DLL of that name.

#include <windows.h>

// The kernel32 calls that set the search. SetDefaultDllDirectories is missing on Windows 7
// without update KB2533623; nullptr then.
struct TDllSearchCalls {
  BOOL(WINAPI* SetDefaultDllDirectories)(DWORD flags);
  BOOL(WINAPI* SetDllDirectoryW)(LPCWSTR path);
};

// Those of the running Windows.
TDllSearchCalls WindowsDllSearchCalls() noexcept;

// Restricts every later search by name for the whole process to the system folder (side-by-side
// assemblies are still taken as the manifest says); called once, before anything loads a DLL. Where
// Windows lacks SetDefaultDllDirectories, only the current folder is taken out of the search.
void RestrictDllSearch(const TDllSearchCalls& calls) noexcept;
