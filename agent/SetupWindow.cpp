#include "agent/SetupWindow.h"

#include "agent/Companion.h"
#include "forms/Application.h"
#include "resources/SetupFormLayout.h"
#include "settings/SettingsFile.h"

#include <utility>

TTemoHandSetup::TTemoHandSetup()
    : TForm(SetupFormLayout),
      OKButton(*this, FindLayout(SetupControls, "OKButton").Caption),
      Label1(*this, FindLayout(SetupControls, "Label1").Caption),
      HideKey(*this),
      AutoStartCheck(*this, FindLayout(SetupControls, "AutoStartCheck").Caption),
      SetupKey(*this),
      Label2(*this, FindLayout(SetupControls, "Label2").Caption),
      ShowStartCheck(*this, FindLayout(SetupControls, "ShowStartCheck").Caption) {
  for (const TControlLayout& row : SetupControls) Place(*FindComponent(row.Name), row);
  OKButton.OnClick = [this] { OKButtonClick(); };
}

TTemoHandSetup::~TTemoHandSetup() { DestroyHandle(); }

TControl* TTemoHandSetup::FindComponent(std::string_view name) {
  const std::pair<std::string_view, TControl*> components[] = {
      {"OKButton", &OKButton},           {"Label1", &Label1}, {"HideKey", &HideKey},
      {"AutoStartCheck", &AutoStartCheck}, {"SetupKey", &SetupKey}, {"Label2", &Label2},
      {"ShowStartCheck", &ShowStartCheck},
  };
  for (const auto& [componentName, control] : components) {
    if (componentName == name) return control;
  }
  return nullptr;
}

void TTemoHandSetup::FormCreate() {
  IniFileName = IniFileNameFor(Application().ExeName());
  LoadSettings();
  ApplyHotKeys();
  if (!ShowStartCheck.Checked()) Show();
}

void TTemoHandSetup::LoadSettings() {
  const TSettings settings = LoadSettingsFile(IniFileName);
  HideKey.SetKeyCode(settings.HideKeyCode);
  SetupKey.SetKeyCode(settings.SetupKeyCode);
  TargetPath = settings.Path;
  AutoStartCheck.SetChecked(settings.AutoRun);
  ShowStartCheck.SetChecked(settings.ShowStart);
}

void TTemoHandSetup::SaveSettings() {
  SaveSettingsFile(IniFileName, TSettings{
                                    .HideKeyCode = HideKey.KeyCode(),
                                    .SetupKeyCode = SetupKey.KeyCode(),
                                    .Path = TargetPath,
                                    .AutoRun = AutoStartCheck.Checked(),
                                    .ShowStart = ShowStartCheck.Checked(),
                                });
}

void TTemoHandSetup::ApplyHotKeys() {
  if (!HotKeysRegistered) {
    HideAtom = TGlobalAtom(GlobalAddAtomA("TemoHand.Massigura"));
    SetupAtom = TGlobalAtom(GlobalAddAtomA("TemoHand.Setup"));
  } else {
    UnregisterHotKey(Handle(), HideAtom.Get());
    UnregisterHotKey(Handle(), SetupAtom.Get());
  }
  // A combination another program holds stays inactive, without a message.
  RegisterHotKey(Handle(), SetupAtom.Get(), static_cast<UINT>(SetupKey.Modifiers()), static_cast<UINT>(SetupKey.Key()));
  RegisterHotKey(Handle(), HideAtom.Get(), static_cast<UINT>(HideKey.Modifiers()), static_cast<UINT>(HideKey.Key()));
  HotKeysRegistered = true;
}

void TTemoHandSetup::OKButtonClick() {
  ApplyHotKeys();
  SaveSettings();
  Hide();
}

void TTemoHandSetup::FormClose() {
  UnregisterHotKey(Handle(), HideAtom.Get());
  UnregisterHotKey(Handle(), SetupAtom.Get());
  SetupAtom.Reset();
  HideAtom.Reset();
}

void TTemoHandSetup::WMHotKey(TMessage& message) {
  const auto id = static_cast<ATOM>(message.WParam & 0xFFFF);
  if (id == HideAtom.Get()) ToggleCompanion(TargetPath, AutoStartCheck.Checked());
  if (id == SetupAtom.Get()) {
    Show();
    SetForegroundWindow(Handle());
    Focus();
  }
  message.Result = 0;
}

void TTemoHandSetup::WndProc(TMessage& message) {
  if (message.Msg == WM_HOTKEY) {
    WMHotKey(message);
    return;
  }
  TForm::WndProc(message);
}
