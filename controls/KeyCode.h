#pragma once
// TKeyCode: picks one hotkey as two select-only lists side by side, the modifier combination on
// the left and the key on the right, inside a raised bevel, and reads and sets it as a key code.

#include "forms/StdCtrls.h"
#include "forms/Window.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>

// What a screen reader calls the two lists (each list gets a TNameLabel just before it).
struct TPickerNames {
  std::string_view Modifiers;
  std::string_view Key;
};

class TKeyCode : public TControl {
public:
  static constexpr int BevelWidth = 1;

  // A child of owner, in owner's font, placed by its row: the modifier list holds the 8 modifier
  // sets, the key list the named keys, each with its first item selected.
  TKeyCode(TWindow& owner, const TControlLayout& row, const TPickerNames& names = {});

  // The size the picker takes when asked for `wanted`: as high as its lists less 2 (they draw
  // their own frame inside the bevel), and from 10 to 20 times the font's height wide.
  static constexpr SIZE FitSize(SIZE wanted, int listHeight, int minWidth, int maxWidth) {
    return {std::clamp<LONG>(wanted.cx, minWidth, maxWidth), listHeight - 2};
  }

  // Each selects the first item carrying the value; when none does, the selection stays
  // (keys/Picker.h). None of them raises OnChange.
  void SetModifiers(int modifiers);
  void SetKey(int key);
  void SetKeyCode(std::int32_t keyCode);

  int Modifiers() const;
  int Key() const;
  std::int32_t KeyCode() const;

  const TComboBox& ModifierBox() const { return ModifierBox_; }
  const TComboBox& KeyBox() const { return KeyBox_; }

  // Called with the list the user picked an item in.
  std::function<void(const TComboBox& list)> OnChange;

  // Kept to FitSize.
  void SetBounds(int left, int top, int width, int height) override;
  void SetFont(HFONT font, int dpi) override;

protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
  struct TListBounds {
    RECT Modifiers;
    RECT Key;
  };
  // Inside the bevel the modifier list takes half the client width, truncated; the key list the
  // rest.
  TListBounds ListBounds() const;

  void WMPaint();
  void WMSize();
  void WMCommand(WPARAM wParam, LPARAM lParam);

  // Each name sits just before its list.
  TNameLabel ModifierName_;
  TComboBox ModifierBox_;
  TNameLabel KeyName_;
  TComboBox KeyBox_;
  // Width limits at 96 dpi, fixed from the font the picker had when it was made.
  int MinWidth_;
  int MaxWidth_;
};
