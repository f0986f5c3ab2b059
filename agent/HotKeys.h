#pragma once
// THotKeys: the agent's two system-wide hotkeys on its window, each identified by a global atom
// of its own, so that the identifiers lie in the atom range and a second copy of the program gets
// the same ones.

#include "base/Owners.h"

#include <windows.h>

// The names of the global atoms whose values identify the two hotkeys.
inline constexpr char HideAtomName[] = "TemoHand.Massigura";
inline constexpr char SetupAtomName[] = "TemoHand.Setup";

enum class HotKeyKind { Hide, Setup };

struct THotKeyCombination {
  UINT Modifiers;  // MOD_ALT | MOD_CONTROL | MOD_SHIFT
  UINT Key;        // virtual-key code
};

class THotKeys {
public:
  explicit THotKeys(HWND window) noexcept : Window_(window) {}
  THotKeys(const THotKeys&) = delete;
  THotKeys& operator=(const THotKeys&) = delete;
  ~THotKeys() { Release(); }

  // Registers both hotkeys anew; the first time, the atoms come first. A combination another
  // program holds stays inactive, which is no error here.
  void Apply(THotKeyCombination setup, THotKeyCombination hide) noexcept;
  // Whether the identifier of a WM_HOTKEY (its wParam) is that hotkey's atom. Where neither atom
  // could be added, both are 0 and an identifier of 0 is both.
  bool Names(WPARAM id, HotKeyKind kind) const noexcept;
  // Both hotkeys unregistered and both atoms deleted, while the window still exists.
  void Release() noexcept;

private:
  HWND Window_;
  TGlobalAtom HideAtom_;
  TGlobalAtom SetupAtom_;
  THotKey HideHotKey_;
  THotKey SetupHotKey_;
};
