// TemoHand: a resident hotkey agent whose only window is its setup window.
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

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  SetErrorBoxCaption(ErrorBoxCaption);
  const TTemoHandSetup setup;
  return RunMessageLoop();
}
