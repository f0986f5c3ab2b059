#pragma once
// The Windows calls the code page conversions make, held where tests can put checking ones in
// their place: Wine accepts arguments that Windows documents as errors (flags and default-character
// pointers for UTF-8, say), so only a test that looks at the arguments themselves sees them.

#include <windows.h>

struct TCodePageCalls {
  decltype(&MultiByteToWideChar) ToWide;
  decltype(&WideCharToMultiByte) FromWide;
};

extern TCodePageCalls CodePageCalls;
