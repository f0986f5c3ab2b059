#include "forms/StdCtrls.h"

#include "base/Utf.h"
#include "forms/Dpi.h"

#include <commctrl.h>

#include <algorithm>

TLabel::TLabel(TWindow& parent, const TControlLayout& row) : TControl(parent, &row) {
  CreateStandard("Static", WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE, row.Caption);
}

TNameLabel::TNameLabel(TWindow& parent, std::string_view name) : TControl(parent, nullptr) {
  CreateStandard("Static", SS_LEFT | SS_NOPREFIX, name);
}

TCheckBox::TCheckBox(TWindow& parent, const TControlLayout& row) : TControl(parent, &row) {
  CreateStandard("Button", WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP, row.Caption);
}

bool TCheckBox::Checked() const { return SendMessageW(Handle_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TCheckBox::SetChecked(bool checked) {
  SendMessageW(Handle_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

TComboBox::TComboBox(TWindow& parent, const RECT& bounds) : TControl(parent, nullptr) {
  CreateStandard("ComboBox", WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, "", bounds);
  // Common controls 6 size the open list by this count and not by the window's height.
  SendMessageW(Handle_, CB_SETMINVISIBLE, DropDownCount, 0);
}

void TComboBox::BeginUpdate() { SendMessageW(Handle_, WM_SETREDRAW, FALSE, 0); }

void TComboBox::EndUpdate() { SendMessageW(Handle_, WM_SETREDRAW, TRUE, 0); }

void TComboBox::AddItem(std::string_view text, int value) {
  const LRESULT index = SendMessageW(Handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(text).c_str()));
  if (index >= 0) SendMessageW(Handle_, CB_SETITEMDATA, static_cast<WPARAM>(index), value);
}

int TComboBox::Count() const { return static_cast<int>(SendMessageW(Handle_, CB_GETCOUNT, 0, 0)); }

int TComboBox::ItemIndex() const { return static_cast<int>(SendMessageW(Handle_, CB_GETCURSEL, 0, 0)); }

void TComboBox::SetItemIndex(int index) { SendMessageW(Handle_, CB_SETCURSEL, static_cast<WPARAM>(index), 0); }

int TComboBox::ItemValue(int index) const {
  return static_cast<int>(SendMessageW(Handle_, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

int TComboBox::IndexOfValue(int value) const {
  const int count = Count();
  for (int index = 0; index < count; ++index) {
    if (ItemValue(index) == value) return index;
  }
  return -1;
}

void TComboBox::SetBounds(int left, int top, int width, int) { TControl::SetBounds(left, top, width, Height()); }

namespace {

void DrawCheck(HDC dc, int size, COLORREF background, COLORREF ink) {
  const RECT all{0, 0, size, size};
  const TBrush brush(CreateSolidBrush(background));
  FillRect(dc, &all, brush.Get());
  // Drawn on a 16-pixel grid.
  const auto at = [size](int x, int y) { return POINT{(x * size + 8) / 16, (y * size + 8) / 16}; };
  const POINT stroke[] = {at(3, 8), at(6, 11), at(13, 4)};
  const TPen pen(CreatePen(PS_SOLID, std::max(2, size / 7), ink));
  const TSelection selected(dc, pen.Get());
  Polyline(dc, stroke, 3);
}

// Draws on the bitmap through a DC of its own, which lets go of it again before it is used.
void DrawCheckInto(HBITMAP bitmap, HDC screen, int size, COLORREF background, COLORREF ink) {
  const TMemoryDC dc(CreateCompatibleDC(screen));
  const TSelection selected(dc.Get(), bitmap);
  DrawCheck(dc.Get(), size, background, ink);
}

// The check mark shown on the OK button, size × size pixels.
TIcon CreateCheckGlyph(int size) {
  const TWindowDC screen = TWindowDC::Client(nullptr);
  const TBitmap color(CreateCompatibleBitmap(screen.Get(), size, size));
  const TBitmap mask(CreateBitmap(size, size, 1, 1, nullptr));
  // Where the mask is white the icon leaves the button's face alone; the colour bitmap is black there.
  DrawCheckInto(color.Get(), screen.Get(), size, RGB(0, 0, 0), RGB(0, 128, 0));
  DrawCheckInto(mask.Get(), screen.Get(), size, RGB(255, 255, 255), RGB(0, 0, 0));
  // The icon holds copies of both bitmaps.
  ICONINFO info{TRUE, 0, 0, mask.Get(), color.Get()};
  return TIcon(CreateIconIndirect(&info));
}

}  // namespace

TOKButton::TOKButton(TWindow& parent, const TControlLayout& row) : TControl(parent, &row) {
  CreateStandard("Button", WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, row.Caption, IDOK);
  SetGlyph();
}

void TOKButton::SetFont(HFONT font, int dpi) {
  TControl::SetFont(font, dpi);
  SetGlyph();
}

void TOKButton::SetGlyph() {
  TIcon glyph = CreateCheckGlyph(ScaleForDpi(16, Dpi_));
  SendMessageW(Handle_, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(glyph.Get()));
  // The button shows the new glyph now; the old one goes with `glyph`.
  std::swap(Glyph_, glyph);
}
