#pragma once
// A form described as data: the window itself and one row per control, all sizes for 96 dpi.

#include "forms/Font.h"

#include <windows.h>

#include <string_view>

struct TControlLayout {
  int Left;
  int Top;
  int Width;
  int Height;
  std::string_view Caption;  // "&" marks the access key
};

// The row one gap below the row above, so that a row put in between moves those below it.
constexpr TControlLayout Below(const TControlLayout& above, int gap, TControlLayout row) {
  row.Top = above.Top + above.Height + gap;
  return row;
}

// The row on the same line as the one beside it.
constexpr TControlLayout Beside(const TControlLayout& beside, TControlLayout row) {
  row.Top = beside.Top;
  return row;
}

// The height of a client area that ends a gap below the row.
constexpr int HeightBelow(const TControlLayout& last, int gap) { return last.Top + last.Height + gap; }

struct TFormLayout {
  std::string_view ClassName;  // the window class, what other programs find the window by
  std::string_view Caption;
  int Left;  // screen position of the window's top left corner
  int Top;
  int ClientWidth;
  int ClientHeight;
  int BorderWidth;  // inside the frame, around the client area
  DWORD Style;
  TFontDesc Font;
  int IconId;  // 0 for none
};
