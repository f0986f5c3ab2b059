#pragma once
// A top-level window laid out from a form description: fixed client size for 96 dpi, an inner
// border, the form font handed to its controls, and the controls placed by their rows, scaled to
// the window's DPI.

#include "forms/Font.h"
#include "forms/Layout.h"
#include "forms/Window.h"

#include <initializer_list>
#include <memory>
#include <utility>

class TForm : public TWindow {
public:
  // Runs FormCreate; an error it raises goes to the error box and ends it there.
  void DoCreate();
  // Closes the form as its close button does.
  void Close();
  // Destroys the window. Its handlers run meanwhile, so the owner calls this while the whole
  // object still exists (TFormPtr does); nothing else destroys a form's window.
  void Destroy();

protected:
  // Creates the window, hidden, at its designed place (kept on the monitor's work area).
  explicit TForm(const TFormLayout& layout);

  virtual void FormCreate();
  // The form is being closed; it is destroyed afterwards.
  virtual void FormClose();
  // The window is being destroyed.
  virtual void FormDestroy();

  // Windows takes the tab order from the order of the child windows: the listed controls come
  // first, in the order given, then the others in the order they were made.
  void SetTabOrder(std::initializer_list<const TControl*> order);

  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
  LRESULT WMNCCalcSize(WPARAM wParam, LPARAM lParam);
  LRESULT WMNCPaint(WPARAM wParam, LPARAM lParam);
  LRESULT WMGetDpiScaledSize(int dpi, SIZE& size) const;
  void WMDpiChanged(int dpi, const RECT& suggested);
  LRESULT DMGetDefID() const;
  void WMActivate(WORD state);
  void WMSetFocus();

  int BorderWidth() const;
  SIZE WindowSize(int dpi) const;
  void PaintBorder();

  const TFormLayout& Layout_;
  TFont FormFont_;
  HWND FocusedControl_ = nullptr;
};

// Deletes a form after destroying its window, while the form is still whole.
struct TFormDeleter {
  void operator()(TForm* form) const noexcept {
    form->Destroy();
    delete form;
  }
};

template <typename Form>
using TFormPtr = std::unique_ptr<Form, TFormDeleter>;

template <typename Form, typename... Args>
TFormPtr<Form> MakeForm(Args&&... args) {
  return TFormPtr<Form>(new Form(std::forward<Args>(args)...));
}
