#pragma once
// A form's font, described for 96 dpi and made for the DPI of the window that shows it.

#include <windows.h>

#include <string_view>
#include <utility>

struct TFontDesc {
  std::string_view Name;  // UTF-8
  int Height;             // negative: the character height in pixels at 96 dpi
  BYTE Charset;
};

// Owns one HFONT.
class TFontHandle {
public:
  TFontHandle() = default;
  TFontHandle(const TFontDesc& desc, int dpi);
  TFontHandle(TFontHandle&& other) noexcept : Handle_(std::exchange(other.Handle_, nullptr)) {}
  TFontHandle& operator=(TFontHandle&& other) noexcept {
    std::swap(Handle_, other.Handle_);
    return *this;
  }
  ~TFontHandle() {
    if (Handle_) DeleteObject(Handle_);
  }

  HFONT Get() const { return Handle_; }

private:
  HFONT Handle_ = nullptr;
};
