#pragma once
// TTemoHandSetup: the setup window, which is also the resident agent. It is the application's
// main window, holds the live settings in its controls, owns both system-wide hotkeys and
// receives their messages; closing it ends the program.

#include "controls/KeyCode.h"
#include "forms/Form.h"
#include "forms/Owners.h"
#include "forms/StdCtrls.h"

#include <windows.h>

#include <string>
#include <string_view>

class TTemoHandSetup : public TForm {
public:
  // Creates the window hidden, with its controls.
  TTemoHandSetup();
  ~TTemoHandSetup() override;

  TOkButton OKButton;
  TLabel Label1;
  TKeyCode HideKey;
  TCheckBox AutoStartCheck;
  TKeyCode SetupKey;
  TLabel Label2;
  TCheckBox ShowStartCheck;

  // The settings file beside the executable into the controls, the hotkeys registered, the
  // window shown unless it is to start hidden.
  void FormCreate() override;
  // Both hotkeys and both atoms released; nothing is saved.
  void FormClose() override;
  // The pickers' hotkeys into force, the settings saved, the window hidden.
  void OKButtonClick();
  void WMHotKey(TMessage& message);

  void LoadSettings();
  void SaveSettings();
  // Registers both hotkeys from the pickers, the setup hotkey first; after the first time it
  // unregisters them and registers them anew.
  void ApplyHotKeys();

  // The control of that name, or null.
  TControl* FindComponent(std::string_view name);

protected:
  void WndProc(TMessage& message) override;

private:
  std::string IniFileName;
  bool HotKeysRegistered = false;
  TGlobalAtom HideAtom;
  TGlobalAtom SetupAtom;
  std::string TargetPath;
};
