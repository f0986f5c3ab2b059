#pragma once
// For the tests of the form layer, the picker and the setup window: real windows in this process,
// messages handled the way the program's own loop handles them, errors collected.

#include "forms/Dpi.h"
#include "forms/ErrorBox.h"
#include "forms/Form.h"
#include "forms/MessageLoop.h"
#include "base/Utf.h"
#include "support/Support.h"

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace forms_test {

// Handles the messages of this thread as the program's loop does until the condition holds or
// the deadline passes; says which. A WM_QUIT met on the way is taken out of the queue.
template <typename Condition>
bool PumpUntil(Condition condition, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
  const auto pump = [] {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message != WM_QUIT) HandleMessage(message);
    }
  };
  pump();
  return support::WaitFor(condition, deadline, [&] {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    pump();
  });
}

// Handles the messages waiting now.
inline void PumpWaiting() {
  PumpUntil([] { return true; });
}

// Whether a WM_QUIT is waiting in this thread's queue; takes it out.
inline bool QuitPosted() {
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) return true;
    HandleMessage(message);
  }
  return false;
}

// While it lives, errors raised in handlers are collected here instead of shown in the error box.
class TCollectedErrors {
public:
  TCollectedErrors() {
    Current = this;
    SetErrorSink([](std::string_view message) { Current->Messages.emplace_back(message); });
  }
  TCollectedErrors(const TCollectedErrors&) = delete;
  TCollectedErrors& operator=(const TCollectedErrors&) = delete;
  ~TCollectedErrors() {
    SetErrorSink(nullptr);
    Current = nullptr;
  }

  std::vector<std::string> Messages;

private:
  static inline TCollectedErrors* Current = nullptr;
};

// The DPI a run is told to expect (every run under Wine is: 96, or 144 in the 144-dpi prefix);
// elsewhere, as in the test kit on a Windows machine, the DPI of the screen the windows open on.
inline int ExpectedDpi() {
  if (const char* expected = std::getenv("TEMOHAND_EXPECT_DPI")) return std::atoi(expected);
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

// Whether this runs under Wine rather than on Windows.
inline bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// A file error as the program words it (one of expected's texts), for the file at that path.
inline std::string FileErrorText(std::string_view format, std::string_view path) {
  std::string text(format);
  text.replace(text.find("%s"), 2, path);
  return text;
}

inline std::string ClassOf(HWND window) { return Narrow(support::ClassOf(window)); }

inline std::string TextOf(HWND window) { return Narrow(support::TextOf(window)); }

inline std::string SelectedTextOf(HWND comboBox) { return Narrow(support::ComboSelection(comboBox)); }

// A child window's rectangle in its parent's client area.
inline RECT BoundsOf(HWND child) {
  RECT bounds{};
  GetWindowRect(child, &bounds);
  MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&bounds), 2);
  return bounds;
}

// A size given for 96 dpi at that DPI, scaled as Windows scales: with MulDiv.
inline int Scaled(int value, int dpi) { return MulDiv(value, dpi, 96); }

// A rectangle given for 96 dpi at that DPI: its corner and its size each scaled.
inline RECT ScaledRect(int left, int top, int width, int height, int dpi) {
  const int x = Scaled(left, dpi);
  const int y = Scaled(top, dpi);
  return {x, y, x + Scaled(width, dpi), y + Scaled(height, dpi)};
}

// Where a row of a test's own layout puts its control at that DPI.
inline RECT ScaledRow(const TControlLayout& row, int dpi) {
  return ScaledRect(row.Left, row.Top, row.Width, row.Height, dpi);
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

// A window's client area and the inner border around it, at 96 dpi.
struct TClientDesign {
  int Width;
  int Height;
  int BorderWidth;
};

inline constexpr TClientDesign ClientDesignOf(const TFormLayout& layout) {
  return {layout.ClientWidth, layout.ClientHeight, layout.BorderWidth};
}

// What Windows suggests with WM_DPICHANGED when the window moves onto a monitor with that scaling:
// the same frame around the designed client area and inner border at the new DPI.
inline RECT SuggestedRect(const TForm& form, const TClientDesign& design, int dpi) {
  RECT window{};
  GetWindowRect(form.Handle(), &window);
  const SIZE client = ClientSizeOf(form.Handle());
  const int oldBorder = 2 * Scaled(design.BorderWidth, form.Dpi());
  const int newBorder = 2 * Scaled(design.BorderWidth, dpi);
  const LONG frameX = window.right - window.left - client.cx - oldBorder;
  const LONG frameY = window.bottom - window.top - client.cy - oldBorder;
  return {window.left, window.top, window.left + frameX + newBorder + Scaled(design.Width, dpi),
          window.top + frameY + newBorder + Scaled(design.Height, dpi)};
}

inline void ChangeDpi(TForm& form, const TClientDesign& design, int dpi) {
  const RECT suggested = SuggestedRect(form, design, dpi);
  SendMessageW(form.Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

// A form with no controls of its own, for hosting the ones under test; its window goes with it.
class THostForm : public TForm {
public:
  explicit THostForm(const TFormLayout& layout) : TForm(layout) {}
  THostForm(const THostForm&) = delete;
  THostForm& operator=(const THostForm&) = delete;
  ~THostForm() override {
    if (Handle()) DestroyWindow(Handle());
  }
};

inline constexpr TFormLayout HostLayout{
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
// takes the way through the program's message handling.
inline void PostKey(UINT message, WPARAM key) {
  HWND focus = GetFocus();
  const bool altDown = message == WM_SYSCHAR || message == WM_SYSKEYDOWN;
  PostMessageW(focus, message, key, altDown ? (1 << 29) | 1 : 1);
}

}  // namespace forms_test
