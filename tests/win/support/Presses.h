#pragma once
// A hotkey pressed as an assertion, for the tests that drive the agent end to end.

#include "support/Support.h"

#include <gtest/gtest.h>

namespace support {

// Presses a hotkey; the presses Wine loses are pressed again.
inline testing::AssertionResult Pressed(Combination combination) {
  const HotkeyPress press = PressHotkey(combination);
  if (press.Outcome == HotkeyPress::Result::Hotkey) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the press was no hotkey: " << Describe(press);
}

}  // namespace support
