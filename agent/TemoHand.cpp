// TemoHand: a resident hotkey agent whose only window is its setup window.
#include "agent/DllSearch.h"
#include "agent/SetupWindow.h"
#include "forms/ErrorBox.h"
#include "forms/MessageLoop.h"

#include <windows.h>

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

}  // namespace

// A TLS callback: Windows calls it once the DLLs the program imports have started, before the
// program's own start-up code and any constructor, so that no later load searches beyond the
// system folder.
extern "C" __attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK TemoHandDllSearch =
    RestrictDllSearchAtStart;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  SetErrorBoxCaption(ErrorBoxCaption);
  const TTemoHandSetup setup;
  return RunMessageLoop();
}
