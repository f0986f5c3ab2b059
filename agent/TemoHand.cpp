// TemoHand: a resident hotkey agent whose only window is its setup window.
#include "agent/SetupWindow.h"
#include "forms/Application.h"
#include "forms/Form.h"

#include <windows.h>

#include <cstdlib>

// The library's own handler prints a demangled message to a console this program never has,
// and the demangler behind it is a quarter of the executable.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  TApplication& application = Application();
  application.Initialize();
  application.Title = "テモの手 Ver 0,00";
  const TFormPtr<TTemoHandSetup> setup = MakeForm<TTemoHandSetup>();
  setup->DoCreate();
  return application.Run();
}
