#pragma once
// TTemoHandSetup: the setup window, which is also the resident agent. It is the program's only
// window, holds the live settings as the choices its controls show, owns both system-wide hotkeys
// and receives their messages; it sets itself up when made, and closing it ends the program. Its
// controls are made when it is first shown: most of the time it runs hidden.

#include "agent/HotKeys.h"
#include "controls/KeyCode.h"
#include "forms/Form.h"
#include "forms/Layout.h"
#include "forms/StdCtrls.h"
#include "keys/Picker.h"
#include "resources/ResourceIds.h"
#include "settings/SettingsFile.h"

#include <windows.h>

#include <optional>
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

// What a screen reader calls each picker's lists: which hotkey, which half.
inline constexpr TPickerNames HideKeyNames{"テモまっしぐら 修飾キー", "テモまっしぐら キー"};
inline constexpr TPickerNames SetupKeyNames{"セットアップ画面 修飾キー", "セットアップ画面 キー"};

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

// The setup window's contents, made in tab order, the labels last: Windows takes the tab order
// from the order in which child windows were made.
struct TSetupControls {
  explicit TSetupControls(TWindow& form);

  TOKButton OKButton;
  TKeyCode HideKey;
  TCheckBox AutoLaunchCheck;
  TKeyCode SetupKey;
  TCheckBox StartHiddenCheck;
  TLabel HideKeyLabel;
  TLabel SetupKeyLabel;
};

class TTemoHandSetup : public TForm {
public:
  // Creates the window hidden and sets it up: the settings file beside the executable read into
  // its choices, the hotkeys registered, the window shown unless it is to start hidden. An error
  // on the way goes to the error box and skips the rest; the window stays.
  TTemoHandSetup();

  // What the controls show, or will show once made: the key codes as the pickers hold them
  // (keys/Picker.h), the options as the check boxes, the companion's path. The user's picks
  // come back into it as they are made; OK, the hotkeys and the save read it.
  const TSettings& Choices() const { return Choices_; }

  // The controls, made when the window is first shown; null before that.
  TSetupControls* Controls() { return Controls_ ? &*Controls_ : nullptr; }
  const TSetupControls* Controls() const { return Controls_ ? &*Controls_ : nullptr; }

protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
  // The controls made in tab order and filled from the choices, unless they exist.
  void MakeControls();
  // The choices' hotkeys into force, the settings saved, the window hidden.
  void OKButtonClick();
  // The hide hotkey toggles the companion; the setup hotkey brings this window to the front.
  void WMHotKey(WPARAM id);
  // A user's pick in a check box goes into the choices, or OK is pressed.
  void WMCommand(WPARAM wParam, LPARAM lParam);
  // Both hotkeys and both atoms released, the window destroyed; nothing is saved.
  void FormClose();
  // Ends the message loop.
  void FormDestroy();

  void LoadSettings();
  void SaveSettings();
  // The choices' hotkeys into force.
  void ApplyHotKeys();

  // The options shown as check boxes, each with the choice it shows.
  struct TCheckOption {
    TCheckBox TSetupControls::*Box;
    bool TSettings::*Choice;
  };
  static constexpr TCheckOption CheckOptions[] = {
      {&TSetupControls::AutoLaunchCheck, &TSettings::AutoLaunch},
      {&TSetupControls::StartHiddenCheck, &TSettings::StartHidden},
  };

  std::string IniFileName_;
  THotKeys HotKeys_{Handle()};
  // As fresh controls would show them until the settings are read.
  TSettings Choices_{.HideKeyCode = FreshPickerKeyCode,
                     .SetupKeyCode = FreshPickerKeyCode,
                     .CompanionPath = {},
                     .AutoLaunch = false,
                     .StartHidden = false};
  std::optional<TSetupControls> Controls_;
};
