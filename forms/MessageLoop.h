#pragma once
// The program's message loop.

#include <windows.h>

// Handles messages until WM_QUIT; returns its exit code.
int RunMessageLoop();

// Handles one message taken from the queue: Tab, Enter and the access keys work in our windows
// as they do in dialog boxes.
void HandleMessage(MSG& message);
