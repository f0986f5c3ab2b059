#include "controls/KeyCode.h"

#include "forms/Dpi.h"
#include "keys/Picker.h"
#include "keys/VKeys.h"

#include <utility>

// WS_EX_CONTROLPARENT: the dialog manager walks into the picker for Tab and access keys. The
// lists are made where they stay, so that fitting the picker to them moves neither.
TKeyCode::TKeyCode(TWindow& owner, const TControlLayout& row, const TPickerNames& names)
    : TControl(owner, row, "TKeyCode", WS_EX_CONTROLPARENT),
      ModifierName_(*this, names.Modifiers),
      ModifierBox_(*this, ListBounds().Modifiers),
      KeyName_(*this, names.Key),
      KeyBox_(*this, ListBounds().Key),
      MinWidth_(-10 * FontHeight_),
      MaxWidth_(-20 * FontHeight_) {
  ModifierBox_.BeginUpdate();
  for (int modifiers = 0; IsListedModifiers(modifiers); ++modifiers)
    ModifierBox_.AddItem(ModifierName(modifiers), modifiers);
  ModifierBox_.SetItemIndex(0);
  ModifierBox_.EndUpdate();
  KeyBox_.BeginUpdate();
  for (int key = 0; key < static_cast<int>(KeyNames.size()); ++key) {
    if (IsListedKey(key)) KeyBox_.AddItem(KeyName(key), key);
  }
  KeyBox_.SetItemIndex(0);
  KeyBox_.EndUpdate();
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
    case WM_COMMAND:
      WMCommand(wParam, lParam);
      return 0;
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

TKeyCode::TListBounds TKeyCode::ListBounds() const {
  RECT client{};
  GetClientRect(Handle_, &client);
  RECT area = client;
  InflateRect(&area, -BevelWidth, -BevelWidth);
  const int split = area.left + client.right / 2;
  return {{area.left, area.top, split, area.bottom}, {split, area.top, area.right, area.bottom}};
}

void TKeyCode::WMSize() {
  const TListBounds bounds = ListBounds();
  for (auto [box, rect] : {std::pair{&ModifierBox_, bounds.Modifiers}, std::pair{&KeyBox_, bounds.Key}})
    box->SetBounds(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

void TKeyCode::WMCommand(WPARAM wParam, LPARAM lParam) {
  const auto list = reinterpret_cast<HWND>(lParam);
  if (HIWORD(wParam) != CBN_SELCHANGE || !OnChange) return;
  for (const TComboBox* box : {&ModifierBox_, &KeyBox_}) {
    if (box->Handle() == list) OnChange(*box);
  }
}

void TKeyCode::SetModifiers(int modifiers) {
  if (IsListedModifiers(modifiers)) ModifierBox_.SetItemIndex(ModifierBox_.IndexOfValue(modifiers));
}

void TKeyCode::SetKey(int key) {
  if (IsListedKey(key)) KeyBox_.SetItemIndex(KeyBox_.IndexOfValue(key));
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
