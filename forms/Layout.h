#pragma once
// A form described as data: the window itself and one row per control, all sizes for 96 dpi.

#include "forms/Font.h"

#include <windows.h>

#include <string_view>

enum class TControlKind { Label, CheckBox, OkButton, KeyCode };

// Which edges of the parent's client area a control keeps its distance to.
enum TAnchors : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

inline constexpr int NoTabStop = -1;

struct TControlLayout {
  TControlKind Kind;
  std::string_view Name;
  int Left;
  int Top;
  int Width;
  int Height;
  std::string_view Caption;  // "&" marks the access key
  int TabOrder;              // NoTabStop for controls that take no focus
  unsigned Anchors = akLeft | akTop;
};

struct TFormLayout {
  std::string_view Name;       // the object's name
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

// The row of the named control; a name not in the table does not compile.
consteval const TControlLayout& FindLayout(const auto& rows, std::string_view name) {
  for (const TControlLayout& row : rows) {
    if (row.Name == name) return row;
  }
  throw "no such control";
}
