#pragma once
// TKeyCode: picks one hotkey as two select-only lists side by side, the modifier combination on
// the left and the key on the right, inside a raised bevel, and reads and sets it as a key code.

#include "forms/StdCtrls.h"
#include "forms/Window.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

class TKeyCode : public TControl {
public:
  static constexpr int BevelWidth = 1;

  // A child of owner, in owner's font, placed by its row: the modifier list holds the 8 modifier
  // sets, the key list the named keys, each with its first item selected.
  TKeyCode(TWindow& owner, const TControlLayout& row);

  // The size the picker takes when asked for `wanted`: as high as its lists less 2 (they draw
  // their own frame inside the bevel), and from 10 to 20 times the font's height wide.
  static constexpr SIZE FitSize(SIZE wanted, int listHeight, int minWidth, int maxWidth) {
    return {std::clamp<LONG>(wanted.cx, minWidth, maxWidth), listHeight - 2};
  }

  // Each selects the first item carrying the value; when none does, the selection stays.
  void SetModifiers(int modifiers);
  void SetKey(int key);
  void SetKeyCode(std::int32_t keyCode);

  int Modifiers() const;
  int Key() const;
  std::int32_t KeyCode() const;

  const TComboBox& ModifierBox() const { return ModifierBox_; }
  const TComboBox& KeyBox() const { return KeyBox_; }

  // Kept to FitSize.
  void SetBounds(int left, int top, int width, int height) override;
  void SetFont(HFONT font, int dpi) override;

protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
  void WMPaint();
  // Inside the bevel the modifier list takes half the client width, truncated; the key list the
  // rest.
  void WMSize();

  TComboBox ModifierBox_;
  TComboBox KeyBox_;
  // Width limits at 96 dpi, fixed from the font the picker had when it was made.
  int MinWidth_;
  int MaxWidth_;
};
