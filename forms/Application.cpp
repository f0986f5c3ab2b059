/*
 * Runs the message loop and turns exceptions into an error box or a call to ErrorSink, through one
 * object that Application() makes on first use. Run hands queued messages to HandleMessage, which
 * offers them to the dialog manager before ordinary dispatch. HandleException extracts a text and,
 * without a sink, passes it on to ShowErrorBox.
 */
#include "forms/Application.h"

#include "base/Utf.h"
#include "forms/Window.h"

#include <commctrl.h>

#include <exception>

TApplication& Application() {
  static TApplication application;
  return application;
}

void TApplication::Initialize() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
}

int TApplication::Run() {
  MSG message{};
  BOOL got = FALSE;
  while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) HandleMessage(message);
  // GetMessageW gives 0 for WM_QUIT and -1 on failure; a failure also ends the loop, with 0,
  // because wParam then holds no exit code.
  return got == 0 ? static_cast<int>(message.wParam) : 0;
}

void TApplication::HandleMessage(MSG& message) {
  // Tab, Enter and the access keys work in our windows as they do in dialog boxes.
  HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
  if (root && TWindow::FromHandle(root) && IsDialogMessageW(root, &message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

std::string TApplication::ExeName() const {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A result equal to the buffer size means the path was cut, so 260 of 260 leads to another try
    // with 520.
    if (length < path.size()) {
      path.resize(length);
      return Narrow(path);
    }
    path.resize(path.size() * 2);
  }
}

void TApplication::HandleException(const std::exception_ptr& error) noexcept {
  if (!error) return;
  try {
    std::string message;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& raised) {
      message = raised.what();
    } catch (...) {
      message = "不明なエラーが発生しました";
    }
    if (ErrorSink) {
      ErrorSink(message);
    } else {
      ShowErrorBox(message);
    }
  } catch (...) {
    // Nothing is left to show an error with.
  }
}

void TApplication::ShowErrorBox(std::string_view message) const {
  HWND owner = GetActiveWindow();
  MessageBoxW(owner, Widen(ErrorBoxText(message)).c_str(), Widen(Title).c_str(), MB_ICONERROR | MB_OK);
}

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  if (text.empty()) return text;
  // The lead byte of the last character; UTF-8 continuation bytes are 10xxxxxx.
  std::size_t last = text.size() - 1;
  while (last > 0 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) --last;
  // The unsigned comparison puts UTF-8 lead bytes above '.', so "Failed" and Japanese text gain
  // one, while "Failed." and "Failed!" stay as they are.
  if (static_cast<unsigned char>(text[last]) > '.') text += '.';
  return text;
}
