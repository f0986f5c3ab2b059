#pragma once
// Windows owned by C++ objects: our own window classes, whose messages reach a member function,
// and the standard controls ("Static", "Button", "ComboBox") placed on them.

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

// One window message as a handler sees it; the handler sets Result.
struct TMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result = 0;
};

// Limits of a control's size in device pixels; 0 leaves that side free.
struct TSizeConstraints {
  int MinWidth = 0;
  int MaxWidth = 0;
  int MinHeight = 0;
  int MaxHeight = 0;
};

constexpr SIZE Constrain(SIZE size, const TSizeConstraints& limits) {
  if (limits.MaxWidth > 0 && size.cx > limits.MaxWidth) size.cx = limits.MaxWidth;
  if (limits.MinWidth > 0 && size.cx < limits.MinWidth) size.cx = limits.MinWidth;
  if (limits.MaxHeight > 0 && size.cy > limits.MaxHeight) size.cy = limits.MaxHeight;
  if (limits.MinHeight > 0 && size.cy < limits.MinHeight) size.cy = limits.MinHeight;
  return size;
}

class TControl;

class TWindow {
public:
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;
  virtual ~TWindow();

  HWND Handle() const { return Handle_; }
  bool Visible() const;
  // Shows the window (restoring it when minimised), hides it, gives it the keyboard focus.
  void Show();
  void Hide();
  void Focus();
  std::string Caption() const;

  // The font the window shows its texts in, and that its controls take over.
  HFONT Font() const { return Font_; }
  int FontHeight() const { return FontHeight_; }  // negative, pixels at 96 dpi
  int Dpi() const { return Dpi_; }

  // The object that owns a window of one of our classes, or null.
  static TWindow* FromHandle(HWND window);

protected:
  TWindow() = default;

  // Registers a class whose procedure hands the messages to the owning object; once per process.
  static void RegisterWindowClass(std::string_view name, HBRUSH background, int iconId);
  // Creates a window of such a class; this object travels in lpCreateParams, so that even
  // WM_NCCREATE reaches it.
  void CreateHandle(std::string_view className, DWORD exStyle, DWORD style, std::string_view caption, const RECT& bounds,
                    HWND parent);
  void DestroyHandle();

  // Handles one message. Notifications from child controls go to those controls; the rest to
  // the default window procedure.
  virtual void WndProc(TMessage& message);
  void DefaultHandler(TMessage& message);

  // Hands a (new) font to the controls placed on this window.
  void SetControlsFont(HFONT font, int fontHeight, int dpi);

  HWND Handle_ = nullptr;
  HFONT Font_ = nullptr;
  int FontHeight_ = 0;
  int Dpi_ = 96;

private:
  friend class TControl;
  static LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

  std::vector<TControl*> Controls_;
};

// A child window placed on a parent window, whose font it takes over.
class TControl : public TWindow {
public:
  ~TControl() override;

  TWindow& Parent() const { return Parent_; }

  TSizeConstraints Constraints;
  // Device pixels in the parent's client area; the size is kept within Constraints.
  virtual void SetBounds(int left, int top, int width, int height);
  RECT BoundsRect() const;
  int Width() const;
  int Height() const;

  // The parent's font at the parent's DPI, on creation and whenever it changes.
  virtual void SetFont(HFONT font, int fontHeight, int dpi);

  int ControlId() const;

protected:
  explicit TControl(TWindow& parent);

  // Creates one of the standard controls, visible, as a child of the parent.
  void CreateStandard(std::string_view className, DWORD style, std::string_view caption, int id = 0);
  // A notification (WM_COMMAND code) this control sent to its parent.
  virtual void Notify(WORD code);

private:
  friend class TWindow;
  TWindow& Parent_;
};
