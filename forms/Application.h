#pragma once
// The application object: title, message loop, executable path and the standard error box that
// every error raised in a window's handler ends up in.

#include <windows.h>

#include <exception>
#include <functional>
#include <string>
#include <string_view>

class TApplication {
public:
  // The task-bar name of the program and the caption of its error box.
  std::string Title;
  // When set, errors go here instead of to the error box.
  std::function<void(const std::string& message)> ErrorSink;

  void Initialize();

  // Handles messages until WM_QUIT; returns its exit code.
  int Run();
  // Handles one message taken from the queue: Tab, Enter and the access keys work in our
  // windows as they do in dialog boxes.
  static void HandleMessage(MSG& message);

  // The full path of the running executable.
  std::string ExeName() const;

  // Shows an error in the error box, or hands it to ErrorSink; by default the one being handled
  // in the enclosing catch block.
  void HandleException(const std::exception_ptr& error = std::current_exception()) noexcept;
  // The standard error box: the text of ErrorBoxText, the title as caption, an error icon, OK.
  void ShowErrorBox(std::string_view message) const;
};

TApplication& Application();

// The message with "." added when its last character sorts after ".".
std::string ErrorBoxText(std::string_view message);
