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
  SaveSettingsFile(IniFileName_, settings);
}

void TTemoHandSetup::ApplyHotKeys() {
  if (!HideAtom_) {
    HideAtom_ = TGlobalAtom(GlobalAddAtomA(HideAtomName));
    SetupAtom_ = TGlobalAtom(GlobalAddAtomA(SetupAtomName));
  }
  // Both go before either comes back, so that an unchanged combination can be taken again; the
  // setup hotkey first, so that it wins a combination both pickers hold.
  HideHotKey_.Reset();
  SetupHotKey_.Reset();
  SetupHotKey_ =
      THotKey(Handle(), SetupAtom_.Get(), static_cast<UINT>(SetupKey.Modifiers()), static_cast<UINT>(SetupKey.Key()));
  HideHotKey_ =
      THotKey(Handle(), HideAtom_.Get(), static_cast<UINT>(HideKey.Modifiers()), static_cast<UINT>(HideKey.Key()));
}

void TTemoHandSetup::OKButtonClick() {
  ApplyHotKeys();
  SaveSettings();
  Hide();
}

void TTemoHandSetup::FormClose() {
  HideHotKey_.Reset();
  SetupHotKey_.Reset();
  SetupAtom_.Reset();
  HideAtom_.Reset();
  DestroyWindow(Handle());
}

void TTemoHandSetup::FormDestroy() { PostQuitMessage(0); }

void TTemoHandSetup::WMHotKey(WPARAM id) {
  const auto atom = static_cast<ATOM>(id & 0xFFFF);
  if (atom == HideAtom_.Get()) ToggleCompanion(CompanionPath_, AutoLaunchCheck.Checked());
  if (atom == SetupAtom_.Get()) {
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
