#pragma once
// The standard error box, which every error raised in a window's handler ends up in.

#include <string>
#include <string_view>

// The caption of every error box: the program's title.
void SetErrorBoxCaption(std::string_view caption);

// The message with "." added when its last character sorts after ".".
std::string ErrorBoxText(std::string_view message);

// The text of ErrorBoxText, the caption, an error icon and OK; owned by the active window.
void ShowErrorBox(std::string_view message);

// The exception being handled in the enclosing catch block, in the error box.
void ShowCurrentError() noexcept;

// While set, the messages go to this function instead of the error box (for tests).
void SetErrorSink(void (*sink)(std::string_view message));
