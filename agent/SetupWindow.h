#pragma once
// TTemoHandSetup: the setup window, which is also the resident agent. It is the program's only
// window, holds the live settings in its controls, owns both system-wide hotkeys and receives
// their messages; it sets itself up when made, and closing it ends the program.

#include "controls/KeyCode.h"
#include "forms/Form.h"
#include "forms/Layout.h"
#include "base/Owners.h"
#include "forms/StdCtrls.h"
#include "resources/ResourceIds.h"

#include <windows.h>

#include <string>

// The window as designed, every size for 96 dpi.
inline constexpr TFormLayout SetupWindowLayout{
    .ClassName = "TTemoHandSetup",
    .Caption = "テモの手",
    .Left = 345,
    .Top = 413,
    .ClientWidth = 285,
    .ClientHeight = 130,
    .BorderWidth = 4,
    .Style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
    .Font = {"ＭＳ Ｐゴシック", -12, SHIFTJIS_CHARSET},
    .IconId = IDI_TEMOHAND,
};

// One row per control. A picker's height is that of its lists less 2, whatever its row says.
//                                                 left  top  width  height  caption
inline constexpr TControlLayout HideKeyLabelRow{0, 0, 97, 25, "テモまっしぐら(&H):"};
inline constexpr TControlLayout HideKeyRow{96, 0, 185, 23, ""};
inline constexpr TControlLayout AutoStartCheckRow{0, 32, 281, 17, "テモタンを自動起動(&A)"};
inline constexpr TControlLayout StartHiddenCheckRow{0, 50, 281, 17, "テモの手の起動を隠す(&H)"};
inline constexpr TControlLayout SetupKeyLabelRow{0, 72, 97, 25, "セットアップ画面(&S):"};
inline constexpr TControlLayout SetupKeyRow{100, 72, 181, 23, ""};
inline constexpr TControlLayout OKButtonRow{207, 104, 75, 25, "OK"};

// The names of the global atoms whose values identify the two hotkeys.
inline constexpr char HideAtomName[] = "TemoHand.Massigura";
inline constexpr char SetupAtomName[] = "TemoHand.Setup";

class TTemoHandSetup : public TForm {
public:
  // Creates the window hidden with its controls and sets it up: the settings file beside the
  // executable into the controls, the hotkeys registered, the window shown unless it is to start
  // hidden. An error on the way goes to the error box and skips the rest; the window stays.
  TTemoHandSetup();

  // Made in this order; the tab order is set in the constructor.
  TLabel HideKeyLabel{*this, HideKeyLabelRow};
  TKeyCode HideKey{*this, HideKeyRow};
  TCheckBox AutoStartCheck{*this, AutoStartCheckRow};
  TCheckBox StartHiddenCheck{*this, StartHiddenCheckRow};
  TLabel SetupKeyLabel{*this, SetupKeyLabelRow};
  TKeyCode SetupKey{*this, SetupKeyRow};
  TOkButton OKButton{*this, OKButtonRow};

protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
  // The pickers' hotkeys into force, the settings saved, the window hidden.
  void OKButtonClick();
  // The hide hotkey toggles the companion; the setup hotkey brings this window to the front.
  void WMHotKey(WPARAM id);
  // Both hotkeys and both atoms released, the window destroyed; nothing is saved.
  void FormClose();
  // Ends the message loop.
  void FormDestroy();

  void LoadSettings();
  void SaveSettings();
  // Registers both hotkeys from the pickers, the setup hotkey first; after the first time it
  // unregisters them and registers them anew.
  void ApplyHotKeys();

  std::string IniFileName_;
  TGlobalAtom HideAtom_;
  TGlobalAtom SetupAtom_;
  THotKey HideHotKey_;
  THotKey SetupHotKey_;
  std::string CompanionPath_;
};
