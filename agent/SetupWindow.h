#pragma once
// TTemoHandSetup: the setup window, which is also the resident agent. It is the program's only
// window, holds the live settings in its controls, owns both system-wide hotkeys and receives
// their messages; it sets itself up when made, and closing it ends the program.

#include "agent/HotKeys.h"
#include "controls/KeyCode.h"
#include "forms/Form.h"
#include "forms/Layout.h"
#include "forms/StdCtrls.h"
#include "resources/ResourceIds.h"
#include "settings/SettingsFile.h"

#include <windows.h>

#include <string>

// One row per control, {left, top, width, height, caption}, every size for 96 dpi. A picker's
// height is that of its lists less 2, whatever its row says. Each row below the first line takes
// its top from the row above it, so that a row put in between moves those below it.
inline constexpr TControlLayout HideKeyLabelRow{0, 0, 97, 25, "テモまっしぐら(&H):"};
inline constexpr TControlLayout HideKeyRow{96, 0, 185, 23, ""};
inline constexpr TControlLayout AutoLaunchCheckRow = Below(HideKeyRow, 9, {0, 0, 281, 17, "テモタンを自動起動(&A)"});
inline constexpr TControlLayout StartHiddenCheckRow =
    Below(AutoLaunchCheckRow, 1, {0, 0, 281, 17, "テモの手の起動を隠す(&H)"});
inline constexpr TControlLayout SetupKeyLabelRow =
    Below(StartHiddenCheckRow, 5, {0, 0, 97, 25, "セットアップ画面(&S):"});
inline constexpr TControlLayout SetupKeyRow = Beside(SetupKeyLabelRow, {100, 0, 181, 23, ""});
inline constexpr TControlLayout OKButtonRow = Below(SetupKeyLabelRow, 7, {207, 0, 75, 25, "OK"});

// The window as designed.
inline constexpr TFormLayout SetupWindowLayout{
    .ClassName = "TTemoHandSetup",
    .Caption = "テモの手",
    .Left = 345,
    .Top = 413,
    .ClientWidth = 285,
    .ClientHeight = HeightBelow(OKButtonRow, 1),
    .BorderWidth = 4,
    .Style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
    .Font = {"ＭＳ Ｐゴシック", -12, SHIFTJIS_CHARSET},
    .IconId = IDI_TEMOHAND,
};

// The caption of the error box, which names the program and its version.
inline constexpr char ErrorBoxCaption[] = "テモの手 Ver 0,00";

class TTemoHandSetup : public TForm {
public:
  // Creates the window hidden with its controls and sets it up: the settings file beside the
  // executable into the controls, the hotkeys registered, the window shown unless it is to start
  // hidden. An error on the way goes to the error box and skips the rest; the window stays.
  TTemoHandSetup();

  // Made in this order; the tab order is set in the constructor.
  TLabel HideKeyLabel{*this, HideKeyLabelRow};
  TKeyCode HideKey{*this, HideKeyRow};
  TCheckBox AutoLaunchCheck{*this, AutoLaunchCheckRow};
  TCheckBox StartHiddenCheck{*this, StartHiddenCheckRow};
  TLabel SetupKeyLabel{*this, SetupKeyLabelRow};
  TKeyCode SetupKey{*this, SetupKeyRow};
  TOKButton OKButton{*this, OKButtonRow};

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
  // The pickers' choices into force.
  void ApplyHotKeys();

  // The options shown as check boxes, each with the setting it holds.
  struct TCheckOption {
    TCheckBox TTemoHandSetup::*Box;
    bool TSettings::*Setting;
  };
  static constexpr TCheckOption CheckOptions[] = {
      {&TTemoHandSetup::AutoLaunchCheck, &TSettings::AutoLaunch},
      {&TTemoHandSetup::StartHiddenCheck, &TSettings::StartHidden},
  };

  std::string IniFileName_;
  THotKeys HotKeys_{Handle()};
  std::string CompanionPath_;
};
