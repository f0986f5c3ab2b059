#pragma once
// A form's font, described for 96 dpi and made for the DPI of the window that shows it.

#include "base/Owners.h"

#include <windows.h>

#include <string_view>

struct TFontDesc {
  std::string_view Name;  // UTF-8
  int Height;             // negative: the character height in pixels at 96 dpi
  BYTE Charset;
};

// The font as described, at the given DPI.
TFont MakeFont(const TFontDesc& desc, int dpi);
