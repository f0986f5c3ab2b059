#include "agent/DllSearch.h"

TDllSearchCalls WindowsDllSearchCalls() noexcept {
  // Looked up rather than imported, so that the program still starts where it is missing.
  using SetDefault = decltype(TDllSearchCalls::SetDefaultDllDirectories);
  const FARPROC setDefault = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
  return {reinterpret_cast<SetDefault>(reinterpret_cast<void*>(setDefault)), &SetDllDirectoryW};
}

void RestrictDllSearch(const TDllSearchCalls& calls) noexcept {
  // An empty DLL folder takes the current folder out of the search orders the default directories
  // leave alone: a load with LOAD_WITH_ALTERED_SEARCH_PATH (which takes no LOAD_LIBRARY_SEARCH
  // flag), and every load where SetDefaultDllDirectories is missing.
  calls.SetDllDirectoryW(L"");
  if (calls.SetDefaultDllDirectories) calls.SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}
