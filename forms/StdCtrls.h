#pragma once
// The standard Windows controls the forms use, so that keyboard navigation, accessibility tools
// and UI automation see ordinary controls.

#include "base/Owners.h"
#include "forms/Window.h"

#include <string_view>

// "Static": text centred vertically, its access key underlined.
class TLabel : public TControl {
public:
  TLabel(TWindow& parent, const TControlLayout& row);
};

// "Static", never shown, that names the control just after it among its siblings: Active
// Accessibility names a control without a caption after such a label. Its text marks no access key.
class TNameLabel : public TControl {
public:
  TNameLabel(TWindow& parent, std::string_view name);
};

// "Button" as an automatic check box.
class TCheckBox : public TControl {
public:
  TCheckBox(TWindow& parent, const TControlLayout& row);

  bool Checked() const;
  // Sends no notification.
  void SetChecked(bool checked);
};

// "ComboBox" in the select-only drop-down list style; every item carries an integer value. Its
// parent places it.
class TComboBox : public TControl {
public:
  static constexpr int DropDownCount = 8;

  // Made at the left, top and width given; its height is that of the closed list, which the
  // control takes from its font.
  TComboBox(TWindow& parent, const RECT& bounds);

  // Between the two, items are added without the list updating its scroll bar for each one.
  void BeginUpdate();
  void EndUpdate();
  void AddItem(std::string_view text, int value);
  int Count() const;
  int ItemIndex() const;  // -1 when nothing is selected
  void SetItemIndex(int index);
  int ItemValue(int index) const;
  int IndexOfValue(int value) const;  // the first item carrying it, or -1

  // The height stays that of the closed list; the open list shows DropDownCount items below it.
  void SetBounds(int left, int top, int width, int height) override;
};

// "Button", the default push button of a form, with a check-mark glyph and the id IDOK, so that
// Enter presses it.
class TOKButton : public TControl {
public:
  TOKButton(TWindow& parent, const TControlLayout& row);

  void SetFont(HFONT font, int dpi) override;

private:
  void SetGlyph();
  TIcon Glyph_;
};
