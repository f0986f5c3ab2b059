#pragma once
// A top-level window laid out from a form description: fixed client size for 96 dpi, an inner
// border, the form font handed to its controls, and the controls placed by their rows, scaled to
// the window's DPI.

#include "forms/Font.h"
#include "forms/Layout.h"
#include "forms/Window.h"

// The derived form destroys its window, while it is whole, in its own handlers (as WM_CLOSE).
class TForm : public TWindow {
public:
  bool Visible() const;
  // Shows the window (restoring it when minimised), hides it, gives it the keyboard focus.
  void Show();
  void Hide();
  void Focus();

protected:
  // Creates the window, hidden, at its designed place (kept on the monitor's work area).
  explicit TForm(const TFormLayout& layout);

  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
  LRESULT WMNCCalcSize(WPARAM wParam, LPARAM lParam);
  LRESULT WMNCPaint(WPARAM wParam, LPARAM lParam);
  LRESULT WMGetDpiScaledSize(int dpi, SIZE& size) const;
  void WMDpiChanged(int dpi, const RECT& suggested);
  LRESULT DMGetDefID() const;
  void WMActivate(WORD state);
  void WMSetFocus();

  int BorderWidth() const;
  SIZE WindowSize(int dpi) const;
  // The window's rectangle as designed at that DPI, kept on its monitor's work area.
  RECT DesignedBounds(int dpi) const;
  void PaintBorder();

  const TFormLayout& Layout_;
  TFont FormFont_;
  HWND FocusedControl_ = nullptr;
};
