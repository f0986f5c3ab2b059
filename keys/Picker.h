#pragma once
// What a key code picker holds, as a key code: one of its 8 modifier sets and one of its named
// keys. The picker and the setup window's state both follow these rules, so that the hotkeys a
// hidden agent registers are those its pickers show once they exist.

#include "keys/VKeys.h"

#include <cstdint>

// A fresh picker has the first item of each list selected: "(なし)" and "BkSp".
inline constexpr std::int32_t FreshPickerKeyCode = PackKeyCode(8, 0);

// Whether the modifier list, or the key list, has an item carrying the value.
constexpr bool IsListedModifiers(int modifiers) {
  return modifiers >= 0 && modifiers < static_cast<int>(ModifierNames.size());
}
constexpr bool IsListedKey(int key) {
  return key >= 0 && key < static_cast<int>(KeyNames.size()) && !KeyName(key).empty();
}

// The picker that held `held` after being set to `keyCode`: each half that no item carries
// leaves that half as it was.
constexpr std::int32_t PickKeyCode(std::int32_t held, std::int32_t keyCode) {
  const TKeyCodeParts was = UnpackKeyCode(held);
  const TKeyCodeParts wanted = UnpackKeyCode(keyCode);
  return PackKeyCode(IsListedKey(wanted.Key) ? wanted.Key : was.Key,
                     IsListedModifiers(wanted.Modifiers) ? wanted.Modifiers : was.Modifiers);
}
