#include "controls/KeyCode.h"

#include "forms/Dpi.h"
#include "keys/VKeys.h"

TKeyCode::TKeyCode(TWindow& owner) : TPanel(owner) {
  CreatePanel("TKeyCode");
  MinWidth_ = -10 * FontHeight_;
  MaxWidth_ = -20 * FontHeight_;
  SetConstraints();
  const RECT bounds = BoundsRect();
  SetBounds(bounds.left, bounds.top, bounds.right - bounds.left, Constraints.MinHeight);
}

TKeyCode::~TKeyCode() { DestroyHandle(); }

void TKeyCode::SetConstraints() {
  // The lists' height comes from their font: 25 pixels on Windows at 96 dpi, 21 under Wine.
  Constraints.MinHeight = KeyBox_->Height() - 2;
  Constraints.MaxHeight = Constraints.MinHeight;
  Constraints.MinWidth = ScaleForDpi(MinWidth_, Dpi_);
  Constraints.MaxWidth = ScaleForDpi(MaxWidth_, Dpi_);
}

void TKeyCode::SetFont(HFONT font, int fontHeight, int dpi) {
  TPanel::SetFont(font, fontHeight, dpi);
  SetConstraints();
  const RECT bounds = BoundsRect();
  SetBounds(bounds.left, bounds.top, bounds.right - bounds.left, Constraints.MinHeight);
}

void TKeyCode::WndProc(TMessage& message) {
  if (message.Msg == WM_CREATE) {
    WMCreate(message);
    return;
  }
  TPanel::WndProc(message);
}

void TKeyCode::WMCreate(TMessage& message) {
  ModifierBox_ = std::make_unique<TComboBox>(*this);
  KeyBox_ = std::make_unique<TComboBox>(*this);
  ModifierBox_->OnChange = KeyBox_->OnChange = [this](TComboBox& sender) { ComboChange(sender); };

  for (int modifiers = 0; modifiers < static_cast<int>(ModifierNames.size()); ++modifiers)
    ModifierBox_->AddItem(ModifierName(modifiers), modifiers);
  ModifierBox_->SetItemIndex(0);
  for (int key = 0; key < static_cast<int>(KeyNames.size()); ++key) {
    if (!KeyName(key).empty()) KeyBox_->AddItem(KeyName(key), key);
  }
  KeyBox_->SetItemIndex(0);
  message.Result = 0;
}

void TKeyCode::Resize() {
  if (!ModifierBox_ || !KeyBox_) return;
  RECT client{};
  GetClientRect(Handle_, &client);
  const RECT area = AlignRect();
  const int modifierWidth = client.right / 2;
  const int height = area.bottom - area.top;
  ModifierBox_->SetBounds(area.left, area.top, modifierWidth, height);
  KeyBox_->SetBounds(area.left + modifierWidth, area.top, area.right - area.left - modifierWidth, height);
}

void TKeyCode::ComboChange(TComboBox& sender) {
  if (OnChange) OnChange(sender);
}

void TKeyCode::SetModifiers(int modifiers) {
  const int index = ModifierBox_->IndexOfValue(modifiers);
  if (index >= 0) ModifierBox_->SetItemIndex(index);
}

void TKeyCode::SetKey(int key) {
  const int index = KeyBox_->IndexOfValue(key);
  if (index >= 0) KeyBox_->SetItemIndex(index);
}

void TKeyCode::SetKeyCode(std::int32_t keyCode) {
  const TKeyCodeParts parts = UnpackKeyCode(keyCode);
  SetModifiers(parts.Modifiers);
  SetKey(parts.Key);
}

int TKeyCode::Modifiers() const { return ModifierBox_->ItemValue(ModifierBox_->ItemIndex()); }

int TKeyCode::Key() const { return KeyBox_->ItemValue(KeyBox_->ItemIndex()); }

std::int32_t TKeyCode::KeyCode() const { return PackKeyCode(Key(), Modifiers()); }
