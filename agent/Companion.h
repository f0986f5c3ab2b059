#pragma once
// The hide hotkey's action on the companion program: hide its main and owner windows, show them
// again with the keyboard focus in its web page view, or start the program when it is not running.
// The companion is found by window class only; every press looks its windows up afresh.
//
// A press never waits for the companion. The calls on its windows wait for its thread, so they
// run one after the other on a thread of their own: a companion that stops answering holds up
// only that thread, and what the presses asked for meanwhile is carried out, in order, once it
// answers again.

#include <windows.h>

#include <optional>
#include <string>

struct CompanionWindows {
  bool Found = false;    // both windows exist
  HWND Owner = nullptr;  // the main window's owner; null when it has none
  HWND Main = nullptr;   // the first top-level window of class "TMorvaleForm", even when not Found
};

// What one press does, decided from the companion's state alone.
enum class ToggleAction { Nothing, Launch, Hide, Show };

constexpr ToggleAction ChooseToggleAction(bool found, bool mainVisible, bool autoLaunch) {
  if (!found) return autoLaunch ? ToggleAction::Launch : ToggleAction::Nothing;
  return mainVisible ? ToggleAction::Hide : ToggleAction::Show;
}

CompanionWindows FindCompanion() noexcept;

// The "Internet Explorer_Server" window at the end of the child chain of the notebook's first
// page, or null when any link of the chain is missing.
HWND FindBrowserPane(HWND main) noexcept;

// The call that starts the companion, held where tests can put another in its place: Wine quotes
// an application name it has to take as the command line, Windows takes it as it stands, so only
// what the agent passes shows what the companion sees on Windows.
struct TCompanionCalls {
  decltype(&CreateProcessW) CreateProcess;
};

extern TCompanionCalls CompanionCalls;

// path: the companion's executable, UTF-8, taken as it is (no search); a relative path is taken
// against the current directory. Its command line is that path alone, so that it sees no
// arguments. A failed start does nothing.
void LaunchCompanion(const std::string& path) noexcept;

void ToggleCompanion(const std::string& path, bool autoLaunch) noexcept;

// Whether the main window will be visible once the hides and shows asked of it are carried out;
// nothing when none is outstanding, and its own state counts.
std::optional<bool> OutstandingVisibility(HWND main) noexcept;
