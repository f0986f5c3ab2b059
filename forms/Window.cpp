#include "forms/Window.h"

#include "base/Utf.h"
#include "forms/Dpi.h"
#include "forms/ErrorBox.h"

#include <algorithm>
#include <string>

namespace {

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

}  // namespace

// WindowProc doesn't serve standard controls, so their Handle_ is not cleared on destruction and
// Windows may have reused its value; comparing the stored pointer with this leaves a stranger's
// window untouched.
TWindow::~TWindow() {
  // A window still alive here outlives its object (a control's goes with its parent); its
  // messages must not reach an object that is gone.
  if (Handle_ && IsWindow(Handle_) && GetWindowLongPtrW(Handle_, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this))
    SetWindowLongPtrW(Handle_, GWLP_USERDATA, 0);
}

// The procedure is compared first because other windows may keep anything in GWLP_USERDATA, which
// must not be cast to an object. Standard controls therefore give null.
TWindow* TWindow::FromHandle(HWND window) {
  if (!window || GetWindowLongPtrW(window, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&WindowProc)) return nullptr;
  return reinterpret_cast<TWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void TWindow::RegisterWindowClass(std::string_view name, HBRUSH background, int iconId) {
  // Windows keeps a program's classes until it ends and then unregisters them itself.
  const std::wstring className = Widen(name);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  // The first registration of a name wins: a later call with another background or icon changes
  // nothing.
  if (GetClassInfoExW(Instance(), className.c_str(), &windowClass)) return;
  windowClass.lpfnWndProc = &WindowProc;
  windowClass.hInstance = Instance();
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = background;
  windowClass.lpszClassName = className.c_str();
  if (iconId) {
    // Shared icons: Windows keeps them for the life of the module.
    windowClass.hIcon =
        static_cast<HICON>(LoadImageW(Instance(), MAKEINTRESOURCEW(iconId), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                      GetSystemMetrics(SM_CYICON), LR_SHARED));
    windowClass.hIconSm =
        static_cast<HICON>(LoadImageW(Instance(), MAKEINTRESOURCEW(iconId), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                      GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  }
  RegisterClassExW(&windowClass);
}

void TWindow::CreateHandle(std::string_view className, DWORD exStyle, DWORD style, std::string_view caption,
                           const RECT& bounds, HWND parent) {
  // The returned handle can be dropped, since WindowProc has set Handle_ by then.
  CreateWindowExW(exStyle, Widen(className).c_str(), Widen(caption).c_str(), style, bounds.left, bounds.top,
                  bounds.right - bounds.left, bounds.bottom - bounds.top, parent, nullptr, Instance(), this);
}

LRESULT TWindow::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(Handle_, msg, wParam, lParam);
}

void TWindow::SetControlsFont(HFONT font, int dpi) {
  for (TControl* control : Controls_) control->SetFont(font, dpi);
}

LRESULT CALLBACK TWindow::WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  TWindow* self = nullptr;
  if (msg == WM_NCCREATE) {
    self = static_cast<TWindow*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->Handle_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<TWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  }
  // Null for messages that come before WM_NCCREATE, and once the destructor has detached the
  // object.
  if (!self) return DefWindowProcW(window, msg, wParam, lParam);

  LRESULT result = 0;
  // Nothing may unwind through the frames of Windows.
  try {
    // If this throws, result stays 0, which at WM_NCCREATE makes Windows abandon the creation.
    result = self->WndProc(msg, wParam, lParam);
  } catch (...) {
    ShowCurrentError();
  }
  // Cleared only after WndProc, so that its handler still has a valid Handle_. The object must
  // therefore survive its own WM_NCDESTROY.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->Handle_ = nullptr;
  }
  return result;
}

// Font and DPI are copied once, so the parent needs them before its controls are made.
TControl::TControl(TWindow& parent, const TControlLayout* row) : Parent_(parent), Row_(row) {
  Font_ = parent.Font_;
  FontHeight_ = parent.FontHeight_;
  Dpi_ = parent.Dpi_;
  parent.Controls_.push_back(this);
}

TControl::TControl(TWindow& parent, const TControlLayout& row, std::string_view className, DWORD exStyle)
    : TControl(parent, &row) {
  RegisterWindowClass(className, GetSysColorBrush(COLOR_BTNFACE), 0);
  CreateHandle(className, exStyle, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, "", RowBounds(),
               parent.Handle());
}

// The parent must still exist here; a control left in its list would be called on the next font
// change.
TControl::~TControl() { std::erase(Parent_.Controls_, this); }

void TControl::CreateStandard(std::string_view className, DWORD style, std::string_view caption, int id) {
  CreateStandard(className, style, caption, RowBounds(), id);
}

void TControl::CreateStandard(std::string_view className, DWORD style, std::string_view caption, const RECT& bounds,
                              int id) {
  Handle_ = CreateWindowExW(0, Widen(className).c_str(), Widen(caption).c_str(), WS_CHILD | WS_CLIPSIBLINGS | style,
                            bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
                            Parent_.Handle(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(), nullptr);
  SendMessageW(Handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font_), FALSE);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // Each move of a window is a round trip to the window server; one that changes nothing is skipped.
  const RECT now = BoundsRect();
  if (now.left == left && now.top == top && now.right - now.left == width && now.bottom - now.top == height) return;
  SetWindowPos(Handle_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT TControl::RowBounds() const {
  if (!Row_) return {};
  const int left = ScaleForDpi(Row_->Left, Dpi_);
  const int top = ScaleForDpi(Row_->Top, Dpi_);
  return {left, top, left + ScaleForDpi(Row_->Width, Dpi_), top + ScaleForDpi(Row_->Height, Dpi_)};
}

void TControl::PlaceByRow() {
  if (!Row_) return;
  const RECT bounds = RowBounds();
  SetBounds(bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top);
}

RECT TControl::BoundsRect() const {
  RECT bounds{};
  GetWindowRect(Handle_, &bounds);
  // Maps the rectangle's two corners from the screen to the parent's client area, the coordinates
  // SetBounds takes.
  MapWindowPoints(HWND_DESKTOP, GetParent(Handle_), reinterpret_cast<POINT*>(&bounds), 2);
  return bounds;
}

int TControl::Width() const {
  const RECT bounds = BoundsRect();
  return bounds.right - bounds.left;
}

int TControl::Height() const {
  const RECT bounds = BoundsRect();
  return bounds.bottom - bounds.top;
}

// Moves nothing: after a DPI change PlaceByRow has to follow. WM_SETFONT hands over no ownership,
// so the font must outlive its use here.
void TControl::SetFont(HFONT font, int dpi) {
  Font_ = font;
  Dpi_ = dpi;
  SendMessageW(Handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  SetControlsFont(font, dpi);
}
