#include "agent/SetupWindow.h"

#include "agent/Companion.h"
#include "forms/ErrorBox.h"
#include "forms/ExePath.h"

TTemoHandSetup::TTemoHandSetup() : TForm(SetupWindowLayout) {
  SetTabOrder({&OKButton, &HideKey, &AutoLaunchCheck, &SetupKey, &StartHiddenCheck});
  try {
    IniFileName_ = IniFileNameFor(ExePath());
    LoadSettings();
    ApplyHotKeys();
    if (!StartHiddenCheck.Checked()) Show();
  } catch (...) {
    ShowCurrentError();
  }
}

void TTemoHandSetup::LoadSettings() {
  const TSettings settings = LoadSettingsFile(IniFileName_);
  HideKey.SetKeyCode(settings.HideKeyCode);
  SetupKey.SetKeyCode(settings.SetupKeyCode);
  CompanionPath_ = settings.CompanionPath;
  for (const TCheckOption& option : CheckOptions) (this->*option.Box).SetChecked(settings.*option.Setting);
}

void TTemoHandSetup::SaveSettings() {
  TSettings settings{
      .HideKeyCode = HideKey.KeyCode(), .SetupKeyCode = SetupKey.KeyCode(), .CompanionPath = CompanionPath_};
  for (const TCheckOption& option : CheckOptions) settings.*option.Setting = (this->*option.Box).Checked();
  CompanionPath_ = SaveSettingsFile(IniFileName_, settings).CompanionPath;
}

void TTemoHandSetup::ApplyHotKeys() {
  const auto combination = [](const TKeyCode& picker) {
    return THotKeyCombination{static_cast<UINT>(picker.Modifiers()), static_cast<UINT>(picker.Key())};
  };
  HotKeys_.Apply(combination(SetupKey), combination(HideKey));
}

void TTemoHandSetup::OKButtonClick() {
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
  if (HotKeys_.Names(id, HotKeyKind::Hide)) ToggleCompanion(CompanionPath_, AutoLaunchCheck.Checked());
  if (HotKeys_.Names(id, HotKeyKind::Setup)) {
    Show();
    SetForegroundWindow(Handle());
    Focus();
  }
}

LRESULT TTemoHandSetup::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_HOTKEY:
      WMHotKey(wParam);
      return 0;
    case WM_COMMAND:
      if (reinterpret_cast<HWND>(lParam) == OKButton.Handle() && HIWORD(wParam) == BN_CLICKED) {
        OKButtonClick();
        return 0;
      }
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
