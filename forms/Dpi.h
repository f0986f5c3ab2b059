#pragma once
// Every size of a form is given for 96 dpi and scaled by the DPI of the window that shows it.

#include <windows.h>

#include <cstdint>

inline constexpr int DesignDpi = 96;

// value × dpi / 96, rounded half away from zero like MulDiv.
constexpr int ScaleForDpi(int value, int dpi) {
  const std::int64_t product = static_cast<std::int64_t>(value) * dpi;
  const std::int64_t half = DesignDpi / 2;
  return static_cast<int>((product >= 0 ? product + half : product - half) / DesignDpi);
}

// The DPI of the monitor the window is on (GetDpiForWindow where Windows has it, from Windows 10
// 1607 on), otherwise the system DPI.
int WindowDpi(HWND window);
int SystemDpi();

// The window rectangle, at (0, 0), around a client area of that size at that DPI.
RECT WindowRectForClient(SIZE client, DWORD style, DWORD exStyle, int dpi);

// The rectangle moved the least so that it lies inside the work area, its top left corner first
// when it is larger.
constexpr RECT KeepInside(RECT window, const RECT& workArea) {
  const LONG dx = window.right > workArea.right ? workArea.right - window.right : 0;
  const LONG dy = window.bottom > workArea.bottom ? workArea.bottom - window.bottom : 0;
  window.left += dx, window.right += dx, window.top += dy, window.bottom += dy;
  const LONG ex = window.left < workArea.left ? workArea.left - window.left : 0;
  const LONG ey = window.top < workArea.top ? workArea.top - window.top : 0;
  window.left += ex, window.right += ex, window.top += ey, window.bottom += ey;
  return window;
}
