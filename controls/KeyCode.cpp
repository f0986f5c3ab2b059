/*
 * Each list item carries its modifier set or key as a value, so selections are set and read by
 * value, not by position. SetBounds corrects the wanted size before the base class applies it, and
 * the WM_SIZE that follows a change of size lays out the two lists inside the bevel. A key code is
 * unpacked into its two parts when set and packed again from the selected items when read.
 */
#include "controls/KeyCode.h"

#include "forms/Dpi.h"
#include "keys/VKeys.h"

// WS_EX_CONTROLPARENT: the dialog manager walks into the picker for Tab and access keys.
TKeyCode::TKeyCode(TWindow& owner, const TControlLayout& row)
    : TControl(owner, row, "TKeyCode", WS_EX_CONTROLPARENT),
      ModifierBox_(*this),
      KeyBox_(*this),
      MinWidth_(-10 * FontHeight_),
      MaxWidth_(-20 * FontHeight_) {
  for (int modifiers = 0; modifiers < static_cast<int>(ModifierNames.size()); ++modifiers)
    ModifierBox_.AddItem(ModifierName(modifiers), modifiers);
  ModifierBox_.SetItemIndex(0);
  for (int key = 0; key < static_cast<int>(KeyNames.size()); ++key) {
    // Keys without a name are left out, so a key's place in the list can differ from its number.
    if (!KeyName(key).empty()) KeyBox_.AddItem(KeyName(key), key);
  }
  KeyBox_.SetItemIndex(0);
  PlaceByRow();
}

// The wanted height is ignored and the width clamped: with limits of 120 and 240, a request for
// 300 by 50 over lists 25 high gives 240 by 23.
void TKeyCode::SetBounds(int left, int top, int width, int height) {
  // The lists' height comes from their font: 25 pixels on Windows at 96 dpi, 21 under Wine.
  const SIZE size =
      FitSize({width, height}, KeyBox_.Height(), ScaleForDpi(MinWidth_, Dpi_), ScaleForDpi(MaxWidth_, Dpi_));
  TControl::SetBounds(left, top, size.cx, size.cy);
}

void TKeyCode::SetFont(HFONT font, int dpi) {
  TControl::SetFont(font, dpi);
  // The present bounds go through SetBounds again, as its height and width limits depend on the
  // font and dpi.
  const RECT bounds = BoundsRect();
  SetBounds(bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top);
}

LRESULT TKeyCode::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      WMPaint();
      return 0;
    case WM_SIZE:
      WMSize();
      break;
  }
  return TControl::WndProc(msg, wParam, lParam);
}

void TKeyCode::WMPaint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(Handle_, &paint);
  RECT rect{};
  GetClientRect(Handle_, &rect);
  DrawEdge(dc, &rect, BDR_RAISEDINNER, BF_RECT);
  EndPaint(Handle_, &paint);
}

void TKeyCode::WMSize() {
  RECT client{};
  GetClientRect(Handle_, &client);
  RECT area = client;
  InflateRect(&area, -BevelWidth, -BevelWidth);
  const int modifierWidth = client.right / 2;
  const int height = area.bottom - area.top;
  // For a client of 200 by 23, the modifier list gets left 1 and width 100, the key list left 101
  // and width 98, both 21 high.
  ModifierBox_.SetBounds(area.left, area.top, modifierWidth, height);
  KeyBox_.SetBounds(area.left + modifierWidth, area.top, area.right - area.left - modifierWidth, height);
}

void TKeyCode::SetModifiers(int modifiers) {
  const int index = ModifierBox_.IndexOfValue(modifiers);
  if (index >= 0) ModifierBox_.SetItemIndex(index);
}

void TKeyCode::SetKey(int key) {
  const int index = KeyBox_.IndexOfValue(key);
  if (index >= 0) KeyBox_.SetItemIndex(index);
}

// The halves are set independently: a code whose key is not listed still changes the modifiers and
// leaves the key as it was.
void TKeyCode::SetKeyCode(std::int32_t keyCode) {
  const TKeyCodeParts parts = UnpackKeyCode(keyCode);
  SetModifiers(parts.Modifiers);
  SetKey(parts.Key);
}

int TKeyCode::Modifiers() const { return ModifierBox_.ItemValue(ModifierBox_.ItemIndex()); }

int TKeyCode::Key() const { return KeyBox_.ItemValue(KeyBox_.ItemIndex()); }

std::int32_t TKeyCode::KeyCode() const { return PackKeyCode(Key(), Modifiers()); }
