#pragma once
// Windows owned by C++ objects: our own window classes, whose messages reach a member function,
// and the standard controls ("Static", "Button", "ComboBox") placed on them.

#include "forms/Layout.h"

#include <windows.h>

#include <string_view>
#include <vector>

class TControl;

class TWindow {
public:
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;
  // Leaves the window alone: a form destroys its own window in its handlers, while it is whole;
  // child windows go with their parent. A window that outlives its object no longer reaches it.
  virtual ~TWindow();

  HWND Handle() const { return Handle_; }

  // The font the window shows its texts in, and that its controls take over.
  HFONT Font() const { return Font_; }
  int Dpi() const { return Dpi_; }

  // The object that owns a window of one of our classes, or null.
  static TWindow* FromHandle(HWND window);

protected:
  TWindow() = default;

  // Registers a class whose procedure hands the messages to the owning object, unless it exists.
  static void RegisterWindowClass(std::string_view name, HBRUSH background, int iconId);
  // Creates a window of such a class; this object travels in lpCreateParams, so that even
  // WM_NCCREATE reaches it.
  void CreateHandle(std::string_view className, DWORD exStyle, DWORD style, std::string_view caption,
                    const RECT& bounds, HWND parent);

  // Every message of the window comes here; each class hands the ones it handles to a handler
  // named after the message and the rest to its base, down to the default window procedure.
  virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);

  // The controls placed on this window, in the order they were made.
  const std::vector<TControl*>& Controls() const { return Controls_; }
  // Hands a (new) font to the controls placed on this window.
  void SetControlsFont(HFONT font, int dpi);

  HWND Handle_ = nullptr;
  HFONT Font_ = nullptr;
  int FontHeight_ = 0;  // negative, pixels at 96 dpi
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

  // Device pixels in the parent's client area.
  virtual void SetBounds(int left, int top, int width, int height);
  RECT BoundsRect() const;
  int Width() const;
  int Height() const;

  // The parent's font at the parent's DPI, on creation and whenever it changes.
  virtual void SetFont(HFONT font, int dpi);

  // Puts the control where its row says, scaled to its DPI; controls made without a row are
  // placed by their parent.
  void PlaceByRow();
  // Where its row puts it, scaled to its DPI; empty without a row.
  RECT RowBounds() const;

protected:
  TControl(TWindow& parent, const TControlLayout* row);
  // A control of a window class of our own, made at once where its row puts it; the derived
  // control may fit it to its own controls, made on it first.
  TControl(TWindow& parent, const TControlLayout& row, std::string_view className, DWORD exStyle);

  // Creates one of the standard controls as a child of the parent (shown when the style says
  // WS_VISIBLE), where its row puts it or at the bounds given. Its notifications go to the
  // parent's WndProc.
  void CreateStandard(std::string_view className, DWORD style, std::string_view caption, int id = 0);
  void CreateStandard(std::string_view className, DWORD style, std::string_view caption, const RECT& bounds,
                      int id = 0);

private:
  TWindow& Parent_;
  const TControlLayout* Row_;
};
