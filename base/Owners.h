#pragma once
// Owners of the Win32 objects the program releases, one vocabulary for all of them: each is
// move-only and releases its object once, in its destructor or when it is reset. Needs nothing
// but <windows.h>.

#include <windows.h>

#include <utility>

namespace owners_detail {

// Kind: Type, Empty(), Valid(value), Free(value) -> whether the release succeeded.
template <typename Kind>
class TOwner {
public:
  using Type = typename Kind::Type;

  TOwner() = default;
  explicit TOwner(Type value) noexcept : Value_(value) {}
  TOwner(TOwner&& other) noexcept : Value_(std::exchange(other.Value_, Kind::Empty())) {}
  // Releases what this held before it takes over, so that nothing is held twice.
  TOwner& operator=(TOwner&& other) noexcept {
    if (this != &other) {
      Reset();
      Value_ = std::exchange(other.Value_, Kind::Empty());
    }
    return *this;
  }
  TOwner(const TOwner&) = delete;
  TOwner& operator=(const TOwner&) = delete;
  ~TOwner() { Reset(); }

  Type Get() const noexcept { return Value_; }
  bool Valid() const noexcept { return Kind::Valid(Value_); }
  explicit operator bool() const noexcept { return Valid(); }

  // Releases now; false when there was nothing to release or the release failed (a failed
  // CloseHandle after writing is a failed write).
  bool Close() noexcept {
    const Type value = std::exchange(Value_, Kind::Empty());
    return Kind::Valid(value) && Kind::Free(value);
  }
  void Reset() noexcept { Close(); }

private:
  Type Value_ = Kind::Empty();
};

template <typename T, auto Release>
struct TNullIsEmpty {
  using Type = T;
  static constexpr T Empty() noexcept { return T{}; }
  static bool Valid(T value) noexcept { return value != T{}; }
  static bool Free(T value) noexcept { return Release(value) != 0; }
};

// GlobalDeleteAtom returns 0 once it has done its part.
struct TAtomUse {
  using Type = ATOM;
  static constexpr ATOM Empty() noexcept { return 0; }
  static bool Valid(ATOM value) noexcept { return value != 0; }
  static bool Free(ATOM value) noexcept { return GlobalDeleteAtom(value) == 0; }
};

// Kernel handles come back as NULL from some calls and as INVALID_HANDLE_VALUE from others.
struct TKernelHandle {
  using Type = HANDLE;
  static constexpr HANDLE Empty() noexcept { return nullptr; }
  static bool Valid(HANDLE value) noexcept { return value && value != INVALID_HANDLE_VALUE; }
  static bool Free(HANDLE value) noexcept { return CloseHandle(value) != FALSE; }
};

}  // namespace owners_detail

// A process, thread, file or event handle.
using THandle = owners_detail::TOwner<owners_detail::TKernelHandle>;

template <typename T>
using TGdiObject = owners_detail::TOwner<owners_detail::TNullIsEmpty<T, &DeleteObject>>;
using TBrush = TGdiObject<HBRUSH>;
using TPen = TGdiObject<HPEN>;
using TBitmap = TGdiObject<HBITMAP>;
using TFont = TGdiObject<HFONT>;

using TIcon = owners_detail::TOwner<owners_detail::TNullIsEmpty<HICON, &DestroyIcon>>;
// One use of a global atom.
using TGlobalAtom = owners_detail::TOwner<owners_detail::TAtomUse>;
// A DC made by CreateCompatibleDC or CreateDC.
using TMemoryDC = owners_detail::TOwner<owners_detail::TNullIsEmpty<HDC, &DeleteDC>>;

// A DC from GetDC or GetWindowDC, which goes back with ReleaseDC to the window it came from.
class TWindowDC {
public:
  static TWindowDC Client(HWND window) noexcept { return TWindowDC(window, GetDC(window)); }
  static TWindowDC Frame(HWND window) noexcept { return TWindowDC(window, GetWindowDC(window)); }

  TWindowDC(TWindowDC&& other) noexcept
      : Window_(std::exchange(other.Window_, nullptr)), Dc_(std::exchange(other.Dc_, nullptr)) {}
  TWindowDC& operator=(TWindowDC&&) = delete;
  TWindowDC(const TWindowDC&) = delete;
  TWindowDC& operator=(const TWindowDC&) = delete;
  ~TWindowDC() {
    if (Dc_) ReleaseDC(Window_, Dc_);
  }

  HDC Get() const noexcept { return Dc_; }

private:
  TWindowDC(HWND window, HDC dc) noexcept : Window_(window), Dc_(dc) {}
  HWND Window_;
  HDC Dc_;
};

// An object selected into a DC; the one it replaced goes back in, so that the DC can be released
// or deleted without taking the object with it.
class TSelection {
public:
  TSelection(HDC dc, HGDIOBJ object) noexcept : Dc_(dc), Old_(dc && object ? SelectObject(dc, object) : nullptr) {}
  TSelection(TSelection&& other) noexcept
      : Dc_(std::exchange(other.Dc_, nullptr)), Old_(std::exchange(other.Old_, nullptr)) {}
  TSelection& operator=(TSelection&&) = delete;
  TSelection(const TSelection&) = delete;
  TSelection& operator=(const TSelection&) = delete;
  ~TSelection() {
    if (Dc_ && Old_ && Old_ != HGDI_ERROR) SelectObject(Dc_, Old_);
  }

private:
  HDC Dc_;
  HGDIOBJ Old_;
};

// This thread shares the input state of another thread (SetFocus then reaches that thread's
// windows) until the attachment ends.
class TInputAttachment {
public:
  explicit TInputAttachment(DWORD toThread) noexcept
      : From_(GetCurrentThreadId()),
        To_(toThread),
        Attached_(To_ != 0 && To_ != From_ && AttachThreadInput(From_, To_, TRUE)) {}
  TInputAttachment(TInputAttachment&& other) noexcept
      : From_(other.From_), To_(other.To_), Attached_(std::exchange(other.Attached_, false)) {}
  TInputAttachment& operator=(TInputAttachment&&) = delete;
  TInputAttachment(const TInputAttachment&) = delete;
  TInputAttachment& operator=(const TInputAttachment&) = delete;
  ~TInputAttachment() {
    if (Attached_) AttachThreadInput(From_, To_, FALSE);
  }

private:
  DWORD From_;
  DWORD To_;
  bool Attached_;
};

// A system-wide hotkey registered on a window. A combination another program holds leaves it
// unregistered, which is no error here.
class THotKey {
public:
  THotKey() = default;
  THotKey(HWND window, int id, UINT modifiers, UINT key) noexcept
      : Window_(window), Id_(id), Registered_(RegisterHotKey(window, id, modifiers, key) != FALSE) {}
  THotKey(THotKey&& other) noexcept
      : Window_(other.Window_), Id_(other.Id_), Registered_(std::exchange(other.Registered_, false)) {}
  THotKey& operator=(THotKey&& other) noexcept {
    if (this != &other) {
      Reset();
      Window_ = other.Window_;
      Id_ = other.Id_;
      Registered_ = std::exchange(other.Registered_, false);
    }
    return *this;
  }
  THotKey(const THotKey&) = delete;
  THotKey& operator=(const THotKey&) = delete;
  ~THotKey() { Reset(); }

  bool Registered() const noexcept { return Registered_; }
  void Reset() noexcept {
    if (std::exchange(Registered_, false)) UnregisterHotKey(Window_, Id_);
  }

private:
  HWND Window_ = nullptr;
  int Id_ = 0;
  bool Registered_ = false;
};
