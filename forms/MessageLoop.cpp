/*
 * Takes messages from the queue until WM_QUIT or a failure, offering those for our windows to the
 * dialog manager before dispatching them.
 */
#include "forms/MessageLoop.h"

#include "forms/Window.h"

int RunMessageLoop() {
  MSG message{};
  BOOL got = FALSE;
  while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) HandleMessage(message);
  return got == 0 ? static_cast<int>(message.wParam) : 0;
}

void HandleMessage(MSG& message) {
  HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
  if (root && TWindow::FromHandle(root) && IsDialogMessageW(root, &message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}
