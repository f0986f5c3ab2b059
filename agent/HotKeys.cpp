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

bool THotKeys::Names(WPARAM id, HotKeyKind kind) const noexcept {
  const TGlobalAtom& atom = kind == HotKeyKind::Hide ? HideAtom_ : SetupAtom_;
  return static_cast<ATOM>(id & 0xFFFF) == atom.Get();
}

void THotKeys::Release() noexcept {
  HideHotKey_.Reset();
  SetupHotKey_.Reset();
  SetupAtom_.Reset();
  HideAtom_.Reset();
}
