#include "agent/HotKeys.h"

void THotKeys::Apply(THotKeyCombination setup, THotKeyCombination hide) noexcept {
  if (!HideAtom_) {
    HideAtom_ = TGlobalAtom(GlobalAddAtomA(HideAtomName));
    SetupAtom_ = TGlobalAtom(GlobalAddAtomA(SetupAtomName));
  }
  // Both go before either comes back, so that an unchanged combination can be taken again; the
  // setup hotkey first, so that it wins a combination both pickers hold.
  HideHotKey_.Reset();
  SetupHotKey_.Reset();
  SetupHotKey_ = THotKey(Window_, SetupAtom_.Get(), setup.Modifiers, setup.Key);
  HideHotKey_ = THotKey(Window_, HideAtom_.Get(), hide.Modifiers, hide.Key);
}

HotKeyKind THotKeys::Which(WPARAM id) const noexcept {
  // An atom that was never added (0) names nothing.
  const auto atom = static_cast<ATOM>(id & 0xFFFF);
  if (atom == 0) return HotKeyKind::None;
  if (atom == HideAtom_.Get()) return HotKeyKind::Hide;
  if (atom == SetupAtom_.Get()) return HotKeyKind::Setup;
  return HotKeyKind::None;
}

void THotKeys::Release() noexcept {
  HideHotKey_.Reset();
  SetupHotKey_.Reset();
  SetupAtom_.Reset();
  HideAtom_.Reset();
}
