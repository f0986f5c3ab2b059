#pragma once
// Texts as a UTF-16 file holds them, made through the one UTF-8/UTF-16 conversion rather than
// through the store's own reading and writing: for the tests of both builds and the fuzzer.

#include "base/Utf.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace support {

enum class TByteOrder { Little, Big };

// The units' bytes in the byte order, without a byte order mark.
inline std::string Utf16Bytes(std::u16string_view units, TByteOrder order) {
  std::string bytes;
  bytes.reserve(2 * units.size());
  for (const char16_t unit : units) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += order == TByteOrder::Big ? high : low;
    bytes += order == TByteOrder::Big ? low : high;
  }
  return bytes;
}

// A file of these units as Notepad saves "Unicode": the byte order mark, then the units.
inline std::string Utf16File(std::u16string_view units, TByteOrder order) {
  return (order == TByteOrder::Big ? "\xFE\xFF" : "\xFF\xFE") + Utf16Bytes(units, order);
}

// The same for valid UTF-8 text.
inline std::string Utf16File(std::string_view utf8, TByteOrder order) {
  const std::u16string units = Utf16FromUtf8(utf8);
  if (units.empty() != utf8.empty()) throw std::invalid_argument("no valid UTF-8");
  return Utf16File(std::u16string_view(units), order);
}

}  // namespace support
