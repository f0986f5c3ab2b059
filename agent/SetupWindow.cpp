#include "agent/SetupWindow.h"

#include "agent/Companion.h"
#include "forms/CommonControls.h"
#include "forms/ErrorBox.h"
#include "forms/ExePath.h"

#include <utility>

TSetupControls::TSetupControls(TWindow& form)
    : OKButton(form, OKButtonRow),
      HideKey(form, HideKeyRow, HideKeyNames),
      AutoLaunchCheck(form, AutoLaunchCheckRow),
      SetupKey(form, SetupKeyRow, SetupKeyNames),
      StartHiddenCheck(form, StartHiddenCheckRow),
      HideKeyLabel(form, HideKeyLabelRow),
      SetupKeyLabel(form, SetupKeyLabelRow) {}

TTemoHandSetup::TTemoHandSetup() : TForm(SetupWindowLayout) {
  try {
    IniFileName_ = IniFileNameFor(ExePath());
    LoadSettings();
    ApplyHotKeys();
    if (!Choices_.StartHidden) Show();
  } catch (...) {
    ShowCurrentError();
  }
}

void TTemoHandSetup::MakeControls() {
  if (Controls_) return;
  LoadCommonControls6();
  TSetupControls& controls = Controls_.emplace(*this);
  const auto shows = [this](TKeyCode& picker, std::int32_t TSettings::*choice) {
    picker.SetKeyCode(Choices_.*choice);
    picker.OnChange = [this, &picker, choice](const TComboBox&) { Choices_.*choice = picker.KeyCode(); };
  };
  shows(controls.HideKey, &TSettings::HideKeyCode);
  shows(controls.SetupKey, &TSettings::SetupKeyCode);
  for (const TCheckOption& option : CheckOptions) (controls.*option.Box).SetChecked(Choices_.*option.Choice);
}

void TTemoHandSetup::LoadSettings() {
  TSettings file = LoadSettingsFile(IniFileName_);
  file.HideKeyCode = PickKeyCode(Choices_.HideKeyCode, file.HideKeyCode);
  file.SetupKeyCode = PickKeyCode(Choices_.SetupKeyCode, file.SetupKeyCode);
  Choices_ = std::move(file);
}

void TTemoHandSetup::SaveSettings() {
  // The file's own Path, edited meanwhile, is kept and used from now on.
  Choices_.CompanionPath = SaveSettingsFile(IniFileName_, Choices_).CompanionPath;
}

void TTemoHandSetup::ApplyHotKeys() {
  const auto combination = [](std::int32_t keyCode) {
    const TKeyCodeParts parts = UnpackKeyCode(keyCode);
    return THotKeyCombination{static_cast<UINT>(parts.Modifiers), static_cast<UINT>(parts.Key)};
  };
  HotKeys_.Apply(combination(Choices_.SetupKeyCode), combination(Choices_.HideKeyCode));
}

void TTemoHandSetup::OKButtonClick() {
  // Saving comes second, so an exception from it leaves the new hotkeys in force and skips the
  // hiding.
  ApplyHotKeys();
  SaveSettings();
  Hide();
}

void TTemoHandSetup::FormClose() {
  HotKeys_.Release();
  DestroyWindow(Handle());
}

void TTemoHandSetup::FormDestroy() { PostQuitMessage(0); }

void TTemoHandSetup::WMHotKey(WPARAM id) {
  if (HotKeys_.Names(id, HotKeyKind::Hide)) ToggleCompanion(Choices_.CompanionPath, Choices_.AutoLaunch);
  if (HotKeys_.Names(id, HotKeyKind::Setup)) {
    Show();
    SetForegroundWindow(Handle());
    Focus();
  }
}

void TTemoHandSetup::WMCommand(WPARAM wParam, LPARAM lParam) {
  if (!Controls_ || HIWORD(wParam) != BN_CLICKED) return;
  const auto control = reinterpret_cast<HWND>(lParam);
  if (control == Controls_->OKButton.Handle()) return OKButtonClick();
  for (const TCheckOption& option : CheckOptions) {
    const TCheckBox& box = (*Controls_).*option.Box;
    if (control == box.Handle()) Choices_.*option.Choice = box.Checked();
  }
}

LRESULT TTemoHandSetup::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_HOTKEY:
      WMHotKey(wParam);
      return 0;
    case WM_COMMAND:
      WMCommand(wParam, lParam);
      break;
    // Every way of showing a window passes one of these before the window is on the screen:
    // WM_SHOWWINDOW for ShowWindow, WM_WINDOWPOSCHANGING for SetWindowPos as well.
    case WM_SHOWWINDOW:
      if (wParam) MakeControls();
      break;
    case WM_WINDOWPOSCHANGING:
      if (reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_SHOWWINDOW) MakeControls();
      break;
    case WM_CLOSE:
      FormClose();
      return 0;
    case WM_DESTROY:
      FormDestroy();
      return 0;
  }
  return TForm::WndProc(msg, wParam, lParam);
}
