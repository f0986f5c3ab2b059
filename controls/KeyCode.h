#pragma once
// TKeyCode: picks one hotkey as two select-only lists side by side, the modifier combination on
// the left and the key on the right, and reads and sets it as a key code.

#include "forms/Panel.h"
#include "forms/StdCtrls.h"

#include <cstdint>
#include <functional>
#include <memory>

class TKeyCode : public TPanel {
public:
  // A child of owner, in owner's font. Its height is fixed to that of its lists; its width may
  // range from 10 to 20 times the font's height.
  explicit TKeyCode(TWindow& owner);
  ~TKeyCode() override;

  // Raised when the user picks an item in either list, with that list as sender; selections
  // made by the setters below do not raise it.
  std::function<void(TComboBox& sender)> OnChange;

  // Each selects the first item carrying the value; when none does, the selection stays.
  void SetModifiers(int modifiers);
  void SetKey(int key);
  void SetKeyCode(std::int32_t keyCode);

  int Modifiers() const;
  int Key() const;
  std::int32_t KeyCode() const;

  TComboBox& ModifierBox() const { return *ModifierBox_; }
  TComboBox& KeyBox() const { return *KeyBox_; }

  void SetFont(HFONT font, int fontHeight, int dpi) override;

protected:
  void WndProc(TMessage& message) override;
  // Fills both lists and selects their first items.
  void WMCreate(TMessage& message);
  // The modifier list takes half the width, truncated; the key list the rest.
  void Resize() override;
  void ComboChange(TComboBox& sender);

private:
  void SetConstraints();

  std::unique_ptr<TComboBox> ModifierBox_;
  std::unique_ptr<TComboBox> KeyBox_;
  // Width limits at 96 dpi, fixed from the font the picker had when it was made.
  int MinWidth_ = 0;
  int MaxWidth_ = 0;
};
