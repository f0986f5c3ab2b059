#pragma once
// A plain child window framed by a raised bevel one pixel wide, holding controls of its own.

#include "forms/Window.h"

#include <string_view>

class TPanel : public TControl {
public:
  static constexpr int BevelWidth = 1;

protected:
  // Creates the panel's window, of a class of its own; the derived control places it once its
  // own controls exist.
  TPanel(TWindow& parent, const TControlLayout& row, std::string_view className);

  // The client area inside the bevel, where the panel's controls are aligned.
  RECT AlignRect() const;

  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // Called on every change of the panel's size.
  virtual void Resize();

private:
  void WMPaint();
};
