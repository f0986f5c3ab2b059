// A hand for the demo and the screenshot script where no keyboard is at hand:
//   e2e_tool press Ctrl+Shift+G    presses the combination through the system's input
//   e2e_tool where CAPTION         waits for the shown window with that caption and prints where
//                                  it is on the screen, frame included: WxH+X+Y
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/Support.h"

namespace {

using namespace support;

// "Ctrl+Shift+G", "Alt+F12", "Shift+Tab": modifiers in any order, then one key by its name in the
// program's key list, in any case.
bool ParseCombination(std::wstring text, Combination& combination) {
  combination = {0, 0};
  for (;;) {
    const auto plus = text.find(L'+');
    if (plus == std::wstring::npos || plus + 1 == text.size()) {
      break;
    }
    const std::wstring name = text.substr(0, plus);
    if (_wcsicmp(name.c_str(), L"Ctrl") == 0) {
      combination.Modifiers |= MOD_CONTROL;
    } else if (_wcsicmp(name.c_str(), L"Shift") == 0) {
      combination.Modifiers |= MOD_SHIFT;
    } else if (_wcsicmp(name.c_str(), L"Alt") == 0) {
      combination.Modifiers |= MOD_ALT;
    } else {
      return false;
    }
    text.erase(0, plus + 1);
  }
  for (std::size_t key = 0; key < KeyNames.size(); ++key) {
    if (!KeyNames[key].empty() && _wcsicmp(text.c_str(), Widen(KeyNames[key]).c_str()) == 0) {
      combination.Key = static_cast<UINT>(key);
      return true;
    }
  }
  return false;
}

HWND FindShown(const std::wstring& caption) {
  for (HWND window : TopLevelWindows()) {
    if (IsWindowVisible(window) && ClassOf(window) != DialogClass && TextOf(window) == caption) {
      return window;
    }
  }
  return nullptr;
}

// Prints where the window is on the screen, frame included, as an X geometry: WxH+X+Y.
int Where(const std::wstring& caption) {
  HWND window = nullptr;
  if (!WaitFor([&] { return (window = FindShown(caption)) != nullptr; }, 60s)) {
    std::fprintf(stderr, "no shown window captioned %s\n", Narrow(caption).c_str());
    return 1;
  }
  RECT r{};
  GetWindowRect(window, &r);
  std::printf("%ldx%ld+%ld+%ld\n", r.right - r.left, r.bottom - r.top, r.left, r.top);
  return 0;
}

}  // namespace

int main() {
  SetProcessDPIAware();
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> args(arguments, arguments + count);
  LocalFree(arguments);

  if (args.size() == 3 && args[1] == L"press") {
    Combination combination{};
    if (!ParseCombination(args[2], combination)) {
      std::fprintf(stderr, "not a key combination: %s\n", Narrow(args[2]).c_str());
      return 2;
    }
    Press(combination);
    return 0;
  }
  if (args.size() == 3 && args[1] == L"where") {
    return Where(args[2]);
  }
  std::fprintf(stderr, "usage: e2e_tool press Ctrl+Shift+G | e2e_tool where CAPTION\n");
  return 2;
}
