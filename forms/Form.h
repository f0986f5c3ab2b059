#pragma once
// A top-level window laid out from a form description: fixed client size for 96 dpi, an inner
// border, the form font handed to its controls, and the controls placed by their rows, scaled to
// the window's DPI and kept at their anchors.

#include "forms/Font.h"
#include "forms/Layout.h"
#include "forms/Window.h"

#include <vector>

class TForm : public TWindow {
public:
  ~TForm() override;

  // Runs FormCreate; an error it raises goes to the application's error box and ends it there.
  void DoCreate();
  // Closes the form as its close button does.
  void Close();

  const TFormLayout& Layout() const { return Layout_; }

protected:
  // Creates the window, hidden, at its designed place (kept on the monitor's work area).
  explicit TForm(const TFormLayout& layout);

  virtual void FormCreate();
  // The form is being closed; it is destroyed afterwards.
  virtual void FormClose();

  // Places a control by its row: scaled to the form's DPI and anchored, now and after every
  // change of size or DPI. Windows takes the tab order from the order of the child windows, so
  // the controls are kept in tab order, those without a tab stop last.
  void Place(TControl& control, const TControlLayout& row);

  void WndProc(TMessage& message) override;

private:
  struct TPlacement {
    TControl* Control;
    const TControlLayout* Row;
  };

  int BorderWidth() const;
  SIZE WindowSize(int dpi) const;
  void ChangeDpi(int dpi, const RECT& suggested);
  void Realign();
  void PaintBorder();

  const TFormLayout& Layout_;
  TFont FormFont_;
  std::vector<TPlacement> Placements_;
  HWND FocusedControl_ = nullptr;
};
