#include "forms/Form.h"

#include "forms/Application.h"
#include "forms/Dpi.h"
#include "forms/Owners.h"

#include <algorithm>
#include <climits>

namespace {
// From Windows 10 1703 on; the headers offer it only to programs that require that version.
constexpr UINT WmGetDpiScaledSize = 0x02E4;
}  // namespace

TForm::TForm(const TFormLayout& layout) : Layout_(layout) {
  FontHeight_ = layout.Font.Height;
  RegisterWindowClass(layout.ClassName, GetSysColorBrush(COLOR_BTNFACE), layout.IconId);
  CreateHandle(layout.ClassName, 0, layout.Style | WS_CLIPCHILDREN, layout.Caption,
               RECT{layout.Left, layout.Top, layout.Left + layout.ClientWidth, layout.Top + layout.ClientHeight}, nullptr);
  Dpi_ = WindowDpi(Handle_);
  FormFont_ = MakeFont(layout.Font, Dpi_);
  Font_ = FormFont_.Get();

  const SIZE size = WindowSize(Dpi_);
  const int left = ScaleForDpi(layout.Left, Dpi_);
  const int top = ScaleForDpi(layout.Top, Dpi_);
  RECT bounds{left, top, left + size.cx, top + size.cy};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoW(MonitorFromRect(&bounds, MONITOR_DEFAULTTONEAREST), &monitor))
    bounds = KeepInside(bounds, monitor.rcWork);
  SetWindowPos(Handle_, nullptr, bounds.left, bounds.top, size.cx, size.cy,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

TForm::~TForm() { DestroyHandle(); }

void TForm::DoCreate() {
  try {
    FormCreate();
  } catch (...) {
    Application().HandleException();
  }
}

void TForm::Close() { SendMessageW(Handle_, WM_CLOSE, 0, 0); }

void TForm::FormCreate() {}

void TForm::FormClose() {}

void TForm::Place(TControl& control, const TControlLayout& row) {
  Placements_.push_back({&control, &row});
  std::vector<TPlacement> tabOrder = Placements_;
  const auto rank = [](const TPlacement& placement) {
    return placement.Row->TabOrder == NoTabStop ? INT_MAX : placement.Row->TabOrder;
  };
  std::stable_sort(tabOrder.begin(), tabOrder.end(),
                   [&](const TPlacement& a, const TPlacement& b) { return rank(a) < rank(b); });
  for (const TPlacement& placement : tabOrder)
    SetWindowPos(placement.Control->Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  Realign();
}

int TForm::BorderWidth() const { return ScaleForDpi(Layout_.BorderWidth, Dpi_); }

SIZE TForm::WindowSize(int dpi) const {
  const int border = ScaleForDpi(Layout_.BorderWidth, dpi);
  const RECT rect = WindowRectForClient(
      {ScaleForDpi(Layout_.ClientWidth, dpi) + 2 * border, ScaleForDpi(Layout_.ClientHeight, dpi) + 2 * border},
      Layout_.Style, 0, dpi);
  return {rect.right, rect.bottom};
}

void TForm::ChangeDpi(int dpi, const RECT& suggested) {
  Dpi_ = dpi;
  TFont font = MakeFont(Layout_.Font, dpi);
  Font_ = font.Get();
  SetControlsFont(Font_, FontHeight_, dpi);
  // The controls now use the new font; the old one goes when `font` does.
  std::swap(FormFont_, font);
  SetWindowPos(Handle_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  Realign();
}

void TForm::Realign() {
  RECT client{};
  GetClientRect(Handle_, &client);
  // Anchored controls keep their distance to the right and bottom edges as designed.
  const int dx = client.right - ScaleForDpi(Layout_.ClientWidth, Dpi_);
  const int dy = client.bottom - ScaleForDpi(Layout_.ClientHeight, Dpi_);
  for (const TPlacement& placement : Placements_) {
    const TControlLayout& row = *placement.Row;
    int left = ScaleForDpi(row.Left, Dpi_);
    int top = ScaleForDpi(row.Top, Dpi_);
    int width = ScaleForDpi(row.Width, Dpi_);
    int height = ScaleForDpi(row.Height, Dpi_);
    if (row.Anchors & akRight) (row.Anchors & akLeft ? width : left) += dx;
    if (row.Anchors & akBottom) (row.Anchors & akTop ? height : top) += dy;
    placement.Control->SetBounds(left, top, width, height);
  }
}

void TForm::PaintBorder() {
  RECT window{};
  GetWindowRect(Handle_, &window);
  RECT client{};
  GetClientRect(Handle_, &client);
  MapWindowPoints(Handle_, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
  OffsetRect(&client, -window.left, -window.top);
  RECT band = client;
  InflateRect(&band, BorderWidth(), BorderWidth());
  const TWindowDC dc = TWindowDC::Frame(Handle_);
  ExcludeClipRect(dc.Get(), client.left, client.top, client.right, client.bottom);
  FillRect(dc.Get(), &band, GetSysColorBrush(COLOR_BTNFACE));
}

void TForm::WndProc(TMessage& message) {
  switch (message.Msg) {
    case WM_NCCALCSIZE: {
      // The inner border lies outside the client area, so controls at 0, 0 sit inside it.
      DefaultHandler(message);
      auto* client = reinterpret_cast<RECT*>(message.LParam);
      InflateRect(client, -BorderWidth(), -BorderWidth());
      return;
    }
    case WM_NCPAINT:
      DefaultHandler(message);
      PaintBorder();
      return;
    case WM_SIZE:
      if (message.WParam != SIZE_MINIMIZED) Realign();
      break;
    case WmGetDpiScaledSize: {
      *reinterpret_cast<SIZE*>(message.LParam) = WindowSize(static_cast<int>(message.WParam));
      message.Result = TRUE;
      return;
    }
    case WM_DPICHANGED:
      ChangeDpi(LOWORD(message.WParam), *reinterpret_cast<const RECT*>(message.LParam));
      return;
    case DM_GETDEFID:
      message.Result = GetDlgItem(Handle_, IDOK) ? MAKELRESULT(IDOK, DC_HASDEFID) : 0;
      return;
    case WM_ACTIVATE:
      if (LOWORD(message.WParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(Handle_, focus)) FocusedControl_ = focus;
      }
      break;
    case WM_SETFOCUS: {
      // The form passes the focus on to the control that last had it, or to the first one.
      HWND target = FocusedControl_ && IsChild(Handle_, FocusedControl_) ? FocusedControl_
                                                                           : GetNextDlgTabItem(Handle_, nullptr, FALSE);
      if (target) SetFocus(target);
      return;
    }
    case WM_CLOSE:
      FormClose();
      break;
    case WM_DESTROY:
      if (Application().MainForm() == this) PostQuitMessage(0);
      break;
  }
  TWindow::WndProc(message);
}
