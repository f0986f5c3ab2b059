#pragma once
// Ownership of one Win32 object that a single call releases: a font, an icon, a global atom.

#include <utility>

template <typename T, auto Release>
class TUniqueHandle {
public:
  TUniqueHandle() = default;
  explicit TUniqueHandle(T handle) noexcept : Handle_(handle) {}
  TUniqueHandle(TUniqueHandle&& other) noexcept : Handle_(std::exchange(other.Handle_, T{})) {}
  TUniqueHandle& operator=(TUniqueHandle&& other) noexcept {
    std::swap(Handle_, other.Handle_);
    return *this;
  }
  TUniqueHandle(const TUniqueHandle&) = delete;
  TUniqueHandle& operator=(const TUniqueHandle&) = delete;
  ~TUniqueHandle() { Reset(); }

  T Get() const noexcept { return Handle_; }
  void Reset() noexcept {
    if (Handle_) Release(Handle_);
    Handle_ = T{};
  }

private:
  T Handle_{};
};
