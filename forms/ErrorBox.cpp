/*
 * Shows error messages in a message box, or passes them to a sink, with the caption and the sink
 * held as state of this file. ShowCurrentError turns the exception being handled into a text for
 * ShowErrorBox.
 */
#include "forms/ErrorBox.h"

#include "base/Utf.h"

#include <windows.h>

#include <exception>

namespace {

std::string Caption;
void (*Sink)(std::string_view message) = nullptr;

}  // namespace

void SetErrorBoxCaption(std::string_view caption) { Caption = caption; }

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  if (text.empty()) return text;
  // The lead byte of the last character; UTF-8 continuation bytes are 10xxxxxx.
  std::size_t last = text.size() - 1;
  while (last > 0 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) --last;
  if (static_cast<unsigned char>(text[last]) > '.') text += '.';
  return text;
}

void ShowErrorBox(std::string_view message) {
  // The sink gets the message as it came, without the "." that ErrorBoxText may add.
  if (Sink) {
    Sink(message);
    return;
  }
  MessageBoxW(GetActiveWindow(), Widen(ErrorBoxText(message)).c_str(), Widen(Caption).c_str(), MB_ICONERROR | MB_OK);
}

void ShowCurrentError() noexcept {
  const std::exception_ptr error = std::current_exception();
  if (!error) return;
  // The outer try catches what showing the message throws, such as a failed allocation, which
  // would otherwise leave a noexcept function and end the program.
  try {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& raised) {
      ShowErrorBox(raised.what());
    } catch (...) {
      ShowErrorBox("不明なエラーが発生しました");
    }
  } catch (...) {
    // Nothing is left to show an error with.
  }
}

void SetErrorSink(void (*sink)(std::string_view message)) { Sink = sink; }
