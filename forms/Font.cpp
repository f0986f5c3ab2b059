/*
 * Creates a font from its description, scaling the height to the DPI: -12 at 144 gives -18.
 */
#include "forms/Font.h"

#include "forms/Dpi.h"
#include "base/Utf.h"

TFont MakeFont(const TFontDesc& desc, int dpi) {
  LOGFONTW font{};
  font.lfHeight = ScaleForDpi(desc.Height, dpi);
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = desc.Charset;
  font.lfOutPrecision = OUT_DEFAULT_PRECIS;
  font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  font.lfQuality = DEFAULT_QUALITY;
  font.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  const std::wstring name = Widen(desc.Name);
  // Copies 31 characters at most; the zeroed structure supplies the terminator.
  name.copy(font.lfFaceName, LF_FACESIZE - 1);
  return TFont(CreateFontIndirectW(&font));
}
