/*
 * Creates a child window that paints its own bevel and reports size changes through Resize, where
 * a derived panel can align its controls within AlignRect.
 */
#include "forms/Panel.h"

TPanel::TPanel(TWindow& parent, const TControlLayout& row, std::string_view className) : TControl(parent, &row) {
  RegisterWindowClass(className, GetSysColorBrush(COLOR_BTNFACE), 0);
  // The dialog manager walks into the panel for Tab and access keys.
  CreateHandle(className, WS_EX_CONTROLPARENT, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, "", RECT{},
               parent.Handle());
}

RECT TPanel::AlignRect() const {
  RECT rect{};
  GetClientRect(Handle_, &rect);
  InflateRect(&rect, -BevelWidth, -BevelWidth);
  return rect;
}

LRESULT TPanel::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      WMPaint();
      return 0;
    case WM_SIZE:
      Resize();
      break;
  }
  return TControl::WndProc(msg, wParam, lParam);
}

void TPanel::WMPaint() {
  PAINTSTRUCT paint;
  // BeginPaint also validates the update region; without it Windows would keep sending WM_PAINT.
  HDC dc = BeginPaint(Handle_, &paint);
  RECT rect{};
  GetClientRect(Handle_, &rect);
  DrawEdge(dc, &rect, BDR_RAISEDINNER, BF_RECT);
  EndPaint(Handle_, &paint);
}

// Also what runs for a WM_SIZE during the constructor, when the derived part does not exist yet.
void TPanel::Resize() {}
