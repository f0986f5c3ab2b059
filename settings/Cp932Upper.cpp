#include "settings/Cp932Upper.h"

#include <algorithm>
#include <cstdint>

namespace {

// A double-byte character as one number: lead byte in the high byte, trail byte in the low one.
using TChar = std::uint16_t;

struct TCharRange {
  TChar First;
  TChar Last;
};

// The double-byte characters code page 932 defines; a pair outside them is read as "・".
// Within a range only trail bytes 0x40-0x7E and 0x80-0xFC count.
// clang-format off
constexpr TCharRange DefinedChars[] = {
    {0x8140, 0x81AC}, {0x81B8, 0x81BF}, {0x81C8, 0x81CE}, {0x81DA, 0x81E8}, {0x81F0, 0x81F7},
    {0x81FC, 0x81FC}, {0x824F, 0x8258}, {0x8260, 0x8279}, {0x8281, 0x829A}, {0x829F, 0x82F1},
    {0x8340, 0x8396}, {0x839F, 0x83B6}, {0x83BF, 0x83D6}, {0x8440, 0x8460}, {0x8470, 0x8491},
    {0x849F, 0x84BE}, {0x8740, 0x875D}, {0x875F, 0x8775}, {0x877E, 0x877E}, {0x8780, 0x879C},
    {0x889F, 0x9872}, {0x989F, 0xEAA4}, {0xED40, 0xEEEC}, {0xEEEF, 0xEEFC}, {0xF040, 0xFC4B},
};
// clang-format on

constexpr TChar UndefinedChar = 0x8145;  // "・", U+30FB

// Runs of characters and what they become: the Count characters from From on turn, in order,
// into those from To on. Besides letters with an upper case, Windows' round trip through
// Unicode folds the NEC and IBM duplicates of a character into one code.
struct TUpperRun {
  TChar From;
  TChar To;
  int Count;
};

// clang-format off
constexpr TUpperRun UpperRuns[] = {
    {0x8281, 0x8260, 26},   // full-width Latin ａ-ｚ
    {0x83BF, 0x839F, 24},   // Greek α-ω
    {0x8470, 0x8440, 33},   // Cyrillic а-я
    {0x8790, 0x81E0, 1},  {0x8791, 0x81DF, 1}, {0x8792, 0x81E7, 1}, {0x8795, 0x81E3, 1},
    {0x8796, 0x81DB, 1},  {0x8797, 0x81DA, 1}, {0x879A, 0x81E6, 1}, {0x879B, 0x81BF, 1},
    {0x879C, 0x81BE, 1},    // NEC row 13 symbols that JIS has already
    {0xED40, 0xFA5C, 360},  // NEC-selected IBM kanji and their IBM codes
    {0xEEEF, 0x8754, 10},   // small Roman numerals ⅰ-ⅹ to Ⅰ-Ⅹ
    {0xEEF9, 0x81CA, 1},  {0xEEFA, 0xFA55, 3},
    {0xFA40, 0x8754, 10},   // IBM small Roman numerals
    {0xFA4A, 0x8754, 10},   // IBM Roman numerals
    {0xFA54, 0x81CA, 1},  {0xFA58, 0x878A, 1}, {0xFA59, 0x8782, 1}, {0xFA5A, 0x8784, 1},
    {0xFA5B, 0x81E6, 1},
};
// clang-format on

constexpr bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

constexpr bool IsTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// Position of a character in code order, counting the 188 trail bytes of each lead byte.
constexpr int Ordinal(TChar c) {
  const int trail = c & 0xFF;
  return (c >> 8) * 188 + trail - 0x40 - (trail > 0x7F ? 1 : 0);
}

constexpr TChar FromOrdinal(int ordinal) {
  const int lead = ordinal / 188;
  int trail = ordinal % 188 + 0x40;
  if (trail >= 0x7F) ++trail;
  return static_cast<TChar>(lead << 8 | trail);
}

bool IsDefined(TChar c) {
  if (!IsTrailByte(static_cast<unsigned char>(c & 0xFF))) return false;
  return std::any_of(std::begin(DefinedChars), std::end(DefinedChars),
                     [c](const TCharRange& r) { return c >= r.First && c <= r.Last; });
}

TChar UpperDoubleByte(TChar c) {
  if (!IsDefined(c)) return UndefinedChar;
  const int ordinal = Ordinal(c);
  for (const TUpperRun& run : UpperRuns) {
    const int offset = ordinal - Ordinal(run.From);
    if (offset >= 0 && offset < run.Count) return FromOrdinal(Ordinal(run.To) + offset);
  }
  return c;
}

}  // namespace

void UpperCaseCp932(std::string& text) {
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (IsLeadByte(c)) {
      // A lead byte with nothing after it stays as it is.
      if (i + 1 == size) break;
      const auto trail = static_cast<unsigned char>(text[i + 1]);
      const TChar upper = UpperDoubleByte(static_cast<TChar>(c << 8 | trail));
      text[i] = static_cast<char>(upper >> 8);
      text[i + 1] = static_cast<char>(upper & 0xFF);
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      text[i] = static_cast<char>(c - 'a' + 'A');
    }
  }
}
