#pragma once
// Large settings-file texts for the hostile-input tests and the benchmark.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::size_t MB = 1 << 20;

// The piece repeated until the text is at least size long.
inline std::string Repeat(std::string_view piece, std::size_t size) {
  std::string text;
  text.reserve(size + piece.size());
  while (text.size() < size) text.append(piece);
  return text;
}

// Reproducible bytes of every value but NUL, which would end the text early.
inline std::string Junk(std::size_t size) {
  std::string text(size, '\0');
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (char& c : text) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    c = static_cast<char>(state >> 56 | 1);
  }
  return text;
}
