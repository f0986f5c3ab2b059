#include "forms/CommonControls.h"

#include <windows.h>
#include <commctrl.h>

// Loaded rather than imported: an imported DLL starts before any code of the program, and
// comctl32's start-up loads further DLLs by name while the search still begins in the program's
// folder (under Wine, its display driver and uxtheme.dll). Loaded only when a window first shows
// its controls, so that an agent started hidden does not pay for what comctl32 allocates at start.
void LoadCommonControls6() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  using InitFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  HMODULE comctl32 = LoadLibraryW(L"comctl32.dll");
  if (!comctl32) return;
  const auto init =
      reinterpret_cast<InitFunction>(reinterpret_cast<void*>(GetProcAddress(comctl32, "InitCommonControlsEx")));
  const INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  if (init) init(&controls);
}
