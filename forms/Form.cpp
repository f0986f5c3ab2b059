#include "forms/Form.h"

#include "base/Owners.h"
#include "forms/Dpi.h"

#include <utility>

namespace {
// From Windows 10 1703 on; the headers offer it only to programs that require that version.
constexpr UINT WmGetDpiScaledSize = 0x02E4;
}  // namespace

TForm::TForm(const TFormLayout& layout) : Layout_(layout) {
  FontHeight_ = layout.Font.Height;
  RegisterWindowClass(layout.ClassName, GetSysColorBrush(COLOR_BTNFACE), layout.IconId);
  // Made where it stays, for the DPI it most likely gets, so that a start places it only once; a
  // window that finds another DPI on its monitor is placed again for that one.
  Dpi_ = SystemDpi();
  CreateHandle(layout.ClassName, 0, layout.Style | WS_CLIPCHILDREN, layout.Caption, DesignedBounds(Dpi_), nullptr);
  const int dpi = WindowDpi(Handle_);
  FormFont_ = MakeFont(layout.Font, dpi);
  Font_ = FormFont_.Get();
  if (dpi != Dpi_) {
    Dpi_ = dpi;
    const RECT bounds = DesignedBounds(dpi);
    SetWindowPos(Handle_, nullptr, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
}

RECT TForm::DesignedBounds(int dpi) const {
  const SIZE size = WindowSize(dpi);
  const int left = ScaleForDpi(Layout_.Left, dpi);
  const int top = ScaleForDpi(Layout_.Top, dpi);
  const RECT bounds{left, top, left + size.cx, top + size.cy};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromRect(&bounds, MONITOR_DEFAULTTONEAREST), &monitor)) return bounds;
  return KeepInside(bounds, monitor.rcWork);
}

bool TForm::Visible() const { return Handle_ && IsWindowVisible(Handle_); }

void TForm::Show() { ShowWindow(Handle_, IsIconic(Handle_) ? SW_RESTORE : SW_SHOW); }

void TForm::Hide() { ShowWindow(Handle_, SW_HIDE); }

void TForm::Focus() { SetFocus(Handle_); }

int TForm::BorderWidth() const { return ScaleForDpi(Layout_.BorderWidth, Dpi_); }

// The border counts on both sides: a client width of 300 with a border of 2 at 144 DPI gives 450 +
// 2 × 3 = 456, before the frame is added.
SIZE TForm::WindowSize(int dpi) const {
  const int border = ScaleForDpi(Layout_.BorderWidth, dpi);
  const RECT rect = WindowRectForClient(
      {ScaleForDpi(Layout_.ClientWidth, dpi) + 2 * border, ScaleForDpi(Layout_.ClientHeight, dpi) + 2 * border},
      Layout_.Style, 0, dpi);
  return {rect.right, rect.bottom};
}

void TForm::PaintBorder() {
  RECT window{};
  GetWindowRect(Handle_, &window);
  RECT client{};
  GetClientRect(Handle_, &client);
  MapWindowPoints(Handle_, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
  // The frame's device context has its origin at the window's top left corner, so the client
  // rectangle goes from screen to window coordinates.
  OffsetRect(&client, -window.left, -window.top);
  RECT band = client;
  InflateRect(&band, BorderWidth(), BorderWidth());
  const TWindowDC dc = TWindowDC::Frame(Handle_);
  // With the client area clipped out, the fill below colours only the ring around it and leaves
  // the controls alone.
  ExcludeClipRect(dc.Get(), client.left, client.top, client.right, client.bottom);
  FillRect(dc.Get(), &band, GetSysColorBrush(COLOR_BTNFACE));
}

LRESULT TForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCALCSIZE:
      return WMNCCalcSize(wParam, lParam);
    case WM_NCPAINT:
      return WMNCPaint(wParam, lParam);
    case WmGetDpiScaledSize:
      return WMGetDpiScaledSize(static_cast<int>(wParam), *reinterpret_cast<SIZE*>(lParam));
    case WM_DPICHANGED:
      WMDpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case DM_GETDEFID:
      return DMGetDefID();
    case WM_ACTIVATE:
      WMActivate(LOWORD(wParam));
      break;
    case WM_SETFOCUS:
      WMSetFocus();
      return 0;
  }
  return TWindow::WndProc(msg, wParam, lParam);
}

LRESULT TForm::WMNCCalcSize(WPARAM wParam, LPARAM lParam) {
  // The inner border lies outside the client area, so controls at 0, 0 sit inside it.
  const LRESULT result = TWindow::WndProc(WM_NCCALCSIZE, wParam, lParam);
  // The rectangle to shrink lies first at lParam whether wParam is TRUE or FALSE, so one cast
  // serves both forms of the message.
  InflateRect(reinterpret_cast<RECT*>(lParam), -BorderWidth(), -BorderWidth());
  return result;
}

LRESULT TForm::WMNCPaint(WPARAM wParam, LPARAM lParam) {
  const LRESULT result = TWindow::WndProc(WM_NCPAINT, wParam, lParam);
  PaintBorder();
  return result;
}

// TRUE makes Windows use this size instead of scaling the old window size in proportion; it comes
// back in the suggested rectangle of WM_DPICHANGED.
LRESULT TForm::WMGetDpiScaledSize(int dpi, SIZE& size) const {
  size = WindowSize(dpi);
  return TRUE;
}

void TForm::WMDpiChanged(int dpi, const RECT& suggested) {
  // Set first, because the SetWindowPos below leads to WM_NCCALCSIZE, which reads the border width
  // from it.
  Dpi_ = dpi;
  TFont font = MakeFont(Layout_.Font, dpi);
  Font_ = font.Get();
  SetControlsFont(Font_, dpi);
  // The controls now use the new font; the old one goes when `font` does.
  std::swap(FormFont_, font);
  SetWindowPos(Handle_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  for (TControl* control : Controls()) control->PlaceByRow();
}

// The dialog manager asks this when Enter is pressed; a child with the id IDOK is named as the
// default button.
LRESULT TForm::DMGetDefID() const { return GetDlgItem(Handle_, IDOK) ? MAKELRESULT(IDOK, DC_HASDEFID) : 0; }

void TForm::WMActivate(WORD state) {
  if (state == WA_INACTIVE) {
    HWND focus = GetFocus();
    // IsChild keeps out a focus that lies outside this form, so the earlier remembered control
    // stays.
    if (focus && IsChild(Handle_, focus)) FocusedControl_ = focus;
  }
}

// A remembered control that has been destroyed fails the IsChild test, and the first tab stop
// takes its place.
void TForm::WMSetFocus() {
  // The form passes the focus on to the control that last had it, or to the first one.
  HWND target = FocusedControl_ && IsChild(Handle_, FocusedControl_) ? FocusedControl_
                                                                     : GetNextDlgTabItem(Handle_, nullptr, FALSE);
  if (target) SetFocus(target);
}
