/*
 * Asks Windows for the running program's path, doubling the buffer until the returned length is
 * below its size.
 */
#include "forms/ExePath.h"

#include "base/Utf.h"

#include <windows.h>

std::string ExePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return Narrow(path);
    }
    path.resize(path.size() * 2);
  }
}
