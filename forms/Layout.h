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
