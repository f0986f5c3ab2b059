#include "support/Agent.h"

#include "tests/shared/Expected.h"

#include <cstdint>
#include <string>

namespace support {

// ------------------------------------------------------------------ the agent

Agent::Agent(const TempFolder& folder) : exe_(folder / L"TemoHand.exe") {
  if (!CopyFileW(AgentExe().c_str(), exe_.c_str(), FALSE)) {
    throw std::runtime_error("cannot copy " + Narrow(AgentExe().wstring()));
  }
}

// The close request goes out only if Window has found the setup window before. Either way the
// process gets three seconds to end before it is killed.
Agent::~Agent() {
  if (Running()) {
    if (window_) {
      PostMessageW(window_, WM_CLOSE, 0, 0);
    }
    if (!process_->WaitForExit(3s)) {
      process_->Kill();
    }
  }
}

std::filesystem::path Agent::SettingsFile() const {
  auto path = exe_;
  return path.replace_extension(L".ini");
}

void Agent::Start(const std::filesystem::path& currentFolder) {
  process_.emplace(exe_, currentFolder.empty() ? exe_.parent_path() : currentFolder);
  if (!process_->Started()) {
    throw std::runtime_error("cannot start " + Narrow(exe_.wstring()));
  }
  // Idle for the first time: start-up has run, or an error box waits for the user.
  WaitForInputIdle(process_->Handle(), 15000);
}

HWND Agent::Window(Clock::duration limit) {
  // A window destroyed since the last call fails IsWindow, so the search below runs again.
  if (window_ && IsWindow(window_)) {
    return window_;
  }
  WaitFor(
      [this] {
        for (HWND window : process_->Windows()) {
          if (ClassOf(window) != DialogClass && TextOf(window) == Widen(SetupWindowLayout.Caption)) {
            window_ = window;
            return true;
          }
        }
        return false;
      },
      limit);
  return window_;
}

bool Agent::WindowShown() { return Visible(Window()); }

namespace {

// The pickers' lists, top to bottom, left to right: hide modifiers, hide key, setup modifiers, setup key.
std::vector<HWND> CombosInReadingOrder(HWND window) {
  auto combos = Children(window, L"ComboBox");
  // Reading order needs the two lists of a picker to have exactly equal tops; a one-pixel
  // difference would sort by height instead of left to right.
  std::sort(combos.begin(), combos.end(), [](HWND a, HWND b) {
    RECT ra{}, rb{};
    GetWindowRect(a, &ra);
    GetWindowRect(b, &rb);
    return ra.top != rb.top ? ra.top < rb.top : ra.left < rb.left;
  });
  return combos;
}

}  // namespace

Agent::Picker Agent::HidePicker() {
  const auto combos = CombosInReadingOrder(Window());
  return combos.size() == 4 ? Picker{combos[0], combos[1]} : Picker{};
}

Agent::Picker Agent::SetupPicker() {
  const auto combos = CombosInReadingOrder(Window());
  return combos.size() == 4 ? Picker{combos[2], combos[3]} : Picker{};
}

PickerTexts TextsOf(std::int32_t keyCode) {
  // The virtual-key code in the low 16 bits, the modifier set in the high 16 bits.
  const auto key = static_cast<int>(keyCode & 0xFFFF);
  // For example 0x00030047 gives key 0x47 and modifier set 3, which is used whole as an index into
  // the names.
  const auto modifiers = static_cast<std::size_t>((static_cast<std::uint32_t>(keyCode) >> 16) & 0xFFFF);
  PickerTexts texts;
  if (modifiers < expected::ModifierNames.size()) {
    texts.Modifiers = Widen(expected::ModifierNames[modifiers]);
  }
  for (const expected::NamedKey& named : expected::KeyNames) {
    if (named.Code == key) {
      texts.Key = Widen(named.Name);
      break;
    }
  }
  return texts;
}

PickerTexts Agent::HideTexts() {
  const auto picker = HidePicker();
  return {ComboSelection(picker.Modifiers), ComboSelection(picker.Key)};
}

PickerTexts Agent::SetupTexts() {
  const auto picker = SetupPicker();
  return {ComboSelection(picker.Modifiers), ComboSelection(picker.Key)};
}

// Check boxes and push buttons share the window class Button, so the caption picks the control.
HWND Agent::AutoLaunchCheck() { return FindChildByText(Window(), L"Button", Widen(AutoLaunchCheckRow.Caption)); }
HWND Agent::StartHiddenCheck() { return FindChildByText(Window(), L"Button", Widen(StartHiddenCheckRow.Caption)); }
HWND Agent::OKButton() { return FindChildByText(Window(), L"Button", Widen(OKButtonRow.Caption)); }

void Agent::ClickOK() { PostMessageW(OKButton(), BM_CLICK, 0, 0); }

void Agent::ToggleCheck(HWND check) { Send(check, BM_CLICK); }

HWND Agent::ShownErrorBox() const {
  for (HWND window : process_->Windows()) {
    if (ClassOf(window) == DialogClass && IsWindowVisible(window)) {
      return window;
    }
  }
  return nullptr;
}

ErrorBox Agent::WaitForErrorBox(Clock::duration limit) {
  ErrorBox box;
  WaitFor([&] { return (box.Window = ShownErrorBox()) != nullptr; }, limit);
  if (box.Window) {
    box.Caption = TextOf(box.Window);
    // A message box's icon is a Static too, but without text, so empty ones are skipped; of
    // several with text the last wins.
    for (HWND label : Children(box.Window, L"Static")) {
      if (auto text = TextOf(label); !text.empty()) {
        box.Text = text;
      }
    }
  }
  return box;
}

void Agent::CloseErrorBox(const ErrorBox& box) {
  HWND ok = FindChildByText(box.Window, L"Button", L"OK");
  if (ok) {
    PostMessageW(ok, BM_CLICK, 0, 0);
  } else {
    PostMessageW(box.Window, WM_COMMAND, IDOK, 0);
  }
  // Waits for the box to vanish, so that a following ErrorBoxShown does not find the one just
  // dismissed.
  WaitFor([&] { return !IsWindow(box.Window); });
}

bool Agent::ErrorBoxShown() const { return ShownErrorBox() != nullptr; }

bool Agent::Settle() {
  DWORD_PTR ignored = 0;
  // WM_NULL does nothing itself; the result is 0, hence false, if the thread has not answered
  // within ten seconds.
  return SendMessageTimeoutW(Window(), WM_NULL, 0, 0, SMTO_BLOCK, 10000, &ignored) != 0;
}

void Agent::CloseWith(UINT message, WPARAM wParam) { PostMessageW(Window(), message, wParam, 0); }

std::optional<std::wstring> LabelNameOf(HWND control) {
  for (HWND sibling = GetWindow(control, GW_HWNDPREV); sibling; sibling = GetWindow(sibling, GW_HWNDPREV)) {
    const LONG style = GetWindowLongW(sibling, GWL_STYLE);
    if (_wcsicmp(ClassOf(sibling).c_str(), L"Static") == 0) {
      const std::wstring text = TextOf(sibling);
      if (style & SS_NOPREFIX) return text;
      std::wstring name;
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size()) ++i;
        name += text[i];
      }
      return name;
    }
    if (style & (WS_GROUP | WS_TABSTOP)) break;
  }
  return std::nullopt;
}

void DeleteLeftoverAtoms() {
  for (const char* name : {HideAtomName, SetupAtomName}) {
    // Global atoms are use-counted: one added three times needs three releases before the lookup
    // returns 0. The bound ends the loop if the count does not fall.
    for (int guard = 0; guard < 1000 && GlobalFindAtomA(name); ++guard) {
      TGlobalAtom(GlobalFindAtomA(name)).Reset();
    }
  }
}

bool ClearedForAnAgent() {
  KillProcessesBelow(TempFolder::Root());
  DeleteLeftoverAtoms();
  return HotkeyFree(CtrlShiftG) && HotkeyFree(CtrlShiftS);
}

bool AtomExists(std::string_view name) { return GlobalFindAtomA(std::string(name).c_str()) != 0; }

}  // namespace support
