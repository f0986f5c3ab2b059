// TemoHand: a resident hotkey agent whose only window is its setup window.
#include "agent/FPogiHandSetup.h"
#include "forms/Application.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  TApplication& application = Application();
  application.Initialize();
  application.Title = "テモの手 Ver 0,00";
  application.ShowMainForm = false;
  application.CreateForm<TTemoHandSetup>();
  application.Run();
  return 0;
}
