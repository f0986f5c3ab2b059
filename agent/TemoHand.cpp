// TemoHand: a resident hotkey agent whose only window is its setup window.
#include "agent/DllSearch.h"
#include "agent/SetupWindow.h"
#include "forms/ErrorBox.h"
#include "forms/MessageLoop.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <exception>  // declares the handler replaced below

// The library's own handler prints a demangled message to a console this program never has,
// and the demangler behind it is a quarter of the executable.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

namespace {

void NTAPI RestrictDllSearchAtStart(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_PROCESS_ATTACH) RestrictDllSearch(WindowsDllSearchCalls());
}

// Common controls 6, from the side-by-side store as the manifest asks. Loaded here rather than
// imported: an imported DLL starts before any code of the program, and comctl32's start-up loads
// further DLLs by name while the search still begins in the program's folder (under Wine, its
// display driver and uxtheme.dll). It stays loaded for the life of the process: the controls'
// classes live in it.
void InitCommonControls6() {
  using InitFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  HMODULE comctl32 = LoadLibraryW(L"comctl32.dll");
  if (!comctl32) return;
  const auto init =
      reinterpret_cast<InitFunction>(reinterpret_cast<void*>(GetProcAddress(comctl32, "InitCommonControlsEx")));
  const INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  if (init) init(&controls);
}

}  // namespace

// A TLS callback: Windows calls it once the DLLs the program imports have started, before the
// program's own start-up code and any constructor, so that no later load searches beyond the
// system folder.
extern "C" __attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK TemoHandDllSearch =
    RestrictDllSearchAtStart;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  InitCommonControls6();
  SetErrorBoxCaption(ErrorBoxCaption);
  const TTemoHandSetup setup;
  return RunMessageLoop();
}
