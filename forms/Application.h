#pragma once
// The application object: title, main form, message loop, executable path and the standard
// error box that every error raised in a window's handler ends up in.

#include "forms/Form.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TApplication {
public:
  // The task-bar name of the program and the caption of its error box.
  std::string Title;
  // Whether Run shows the main form; a form may show itself in FormCreate all the same.
  bool ShowMainForm = true;
  // When set, errors go here instead of to the error box.
  std::function<void(const std::string& message)> OnException;

  TApplication() = default;
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;
  ~TApplication();

  void Initialize();

  // Creates a form owned by the application and runs its FormCreate; the first one created is
  // the main form, whose closing ends Run.
  template <typename Form>
  Form& CreateForm() {
    auto form = std::make_unique<Form>();
    Form& created = *form;
    Forms_.push_back(std::move(form));
    if (!MainForm_) MainForm_ = &created;
    created.DoCreate();
    return created;
  }
  TForm* MainForm() const { return MainForm_; }

  // Shows the main form when ShowMainForm is set, then handles messages until it is closed.
  void Run();
  // Handles the messages waiting now.
  void ProcessMessages();
  bool Terminated() const { return Terminated_; }

  // The full path of the running executable.
  std::string ExeName() const;

  // Shows an error in the error box, or hands it to OnException; by default the one being
  // handled in the enclosing catch block.
  void HandleException(const std::exception_ptr& error = std::current_exception()) noexcept;
  // The standard error box: the text of ErrorBoxText, the title as caption, an error icon, OK.
  void ShowException(std::string_view message) const;

private:
  void HandleMessage(MSG& message);

  std::vector<std::unique_ptr<TForm>> Forms_;
  TForm* MainForm_ = nullptr;
  bool Terminated_ = false;
};

TApplication& Application();

// The message with "." added when its last character sorts after ".".
std::string ErrorBoxText(std::string_view message);
