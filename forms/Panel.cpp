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

void TPanel::WndProc(TMessage& message) {
  switch (message.Msg) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(Handle_, &paint);
      RECT rect{};
      GetClientRect(Handle_, &rect);
      DrawEdge(dc, &rect, BDR_RAISEDINNER, BF_RECT);
      EndPaint(Handle_, &paint);
      return;
    }
    case WM_SIZE:
      Resize();
      break;
  }
  TControl::WndProc(message);
}

void TPanel::Resize() {}
