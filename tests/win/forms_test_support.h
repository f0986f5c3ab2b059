#pragma once
// Helpers for the tests of the form layer, the picker and the setup window: real windows in this
// process, messages handled the way the program's own loop handles them.

#include "forms/Application.h"
#include "forms/Form.h"
#include "forms/Text.h"

#include <windows.h>

#include <chrono>
#include <string>

namespace forms_test {

// Handles messages until the condition holds or the deadline passes; says which.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    Application().ProcessMessages();
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

inline std::string ClassOf(HWND window) {
  wchar_t name[256] = {};
  return Narrow(std::wstring_view(name, static_cast<std::size_t>(GetClassNameW(window, name, 256))));
}

inline std::string TextOf(HWND window) {
  wchar_t text[512] = {};
  return Narrow(std::wstring_view(text, static_cast<std::size_t>(GetWindowTextW(window, text, 512))));
}

// A child window's rectangle in its parent's client area.
inline RECT BoundsOf(HWND child) {
  RECT bounds{};
  GetWindowRect(child, &bounds);
  MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&bounds), 2);
  return bounds;
}

inline SIZE ClientSizeOf(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  return {client.right, client.bottom};
}

inline LOGFONTW FontOf(HWND window) {
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)), sizeof font, &font);
  return font;
}

inline std::string Describe(const RECT& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right - r.left) + " x " +
         std::to_string(r.bottom - r.top) + ")";
}

// A form with no controls of its own, for hosting the ones under test.
class THostForm : public TForm {
public:
  explicit THostForm(const TFormLayout& layout) : TForm(layout) {}
  using TForm::Place;
};

inline constexpr TFormLayout HostLayout{
    .Name = "HostForm",
    .ClassName = "TemoHandTestHost",
    .Caption = "テスト",
    .Left = 100,
    .Top = 100,
    .ClientWidth = 300,
    .ClientHeight = 120,
    .BorderWidth = 4,
    .Style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
    .Font = {"ＭＳ Ｐゴシック", -12, SHIFTJIS_CHARSET},
    .IconId = 0,
};

// Puts a message into the queue of the window with the focus, as a key press would, so that it
// takes the way through the application's message handling.
inline void PostKey(UINT message, WPARAM key) {
  HWND focus = GetFocus();
  const bool altDown = message == WM_SYSCHAR || message == WM_SYSKEYDOWN;
  PostMessageW(focus, message, key, altDown ? (1 << 29) | 1 : 1);
}

}  // namespace forms_test
