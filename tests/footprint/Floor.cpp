// The floor of the footprint comparison: the least a resident hide hotkey needs. One hidden
// window, Ctrl+Shift+G, and on each press the companion's main and owner windows hidden or shown
// directly. Nothing else, so that whatever TemoHand.exe costs beyond this is its own.
#include <windows.h>

namespace {

constexpr int HideHotKeyId = 1;

void ToggleCompanion() {
  HWND main = FindWindowA("TMorvaleForm", nullptr);
  if (!main) {
    return;
  }
  auto owner = reinterpret_cast<HWND>(GetWindowLongPtrA(main, GWLP_HWNDPARENT));
  if (!owner) {
    return;
  }
  if (IsWindowVisible(main)) {
    ShowWindow(main, SW_HIDE);
    ShowWindow(owner, SW_HIDE);
  } else {
    ShowWindow(owner, SW_SHOW);
    ShowWindow(main, SW_SHOW);
  }
}

LRESULT CALLBACK FloorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_HOTKEY:
      if (wParam == HideHotKeyId) {
        ToggleCompanion();
      }
      return 0;
    case WM_DESTROY:
      UnregisterHotKey(window, HideHotKeyId);
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = FloorProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = L"TemoHandFloor";
  if (!RegisterClassW(&windowClass)) {
    return 1;
  }
  // Never shown, like the agent's setup window most of the time.
  HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"Floor", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (!window) {
    return 1;
  }
  RegisterHotKey(window, HideHotKeyId, MOD_CONTROL | MOD_SHIFT, 'G');

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
