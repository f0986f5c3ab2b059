/*
 * Finds the DPI of a window or of the system and computes the frame around a client area, using
 * the per-window functions where user32.dll exports them and the older calls otherwise.
 */
#include "forms/Dpi.h"

#include "base/Owners.h"

namespace {

// Looked up at run time so that the program still starts on Windows 7 and 8.
template <typename Function>
Function User32Function(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

}  // namespace

int SystemDpi() {
  const TWindowDC screen = TWindowDC::Client(nullptr);
  const int dpi = screen.Get() ? GetDeviceCaps(screen.Get(), LOGPIXELSY) : DesignDpi;
  return dpi > 0 ? dpi : DesignDpi;
}

int WindowDpi(HWND window) {
  // Looked up once, on the first call; a null result is kept too and leads to SystemDpi.
  static const auto getDpiForWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
  if (getDpiForWindow && window) {
    if (const UINT dpi = getDpiForWindow(window)) return static_cast<int>(dpi);
  }
  return SystemDpi();
}

RECT WindowRectForClient(SIZE client, DWORD style, DWORD exStyle, int dpi) {
  static const auto adjustForDpi = User32Function<AdjustWindowRectExForDpiFunction>("AdjustWindowRectExForDpi");
  RECT rect{0, 0, client.cx, client.cy};
  if (!adjustForDpi || !adjustForDpi(&rect, style, FALSE, exStyle, static_cast<UINT>(dpi)))
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  // The frame grows outward from 0, 0, so left and top are negative: -8, -31, 308, 208 becomes 0,
  // 0, 316, 239, and right and bottom are then the window's size.
  OffsetRect(&rect, -rect.left, -rect.top);
  return rect;
}
