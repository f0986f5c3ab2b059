/*
 * Parses INI text into one character buffer with tables of 32-bit spans, looks entries up by
 * section and key, and turns the tables back into file bytes. Loading decodes UTF-16 to UTF-8 and
 * walks the text twice, first to count and then to fill. The typed reads all go through FindValue
 * and the typed writes through WriteString, which changes memory only; nothing reaches the file
 * before UpdateFile. Sections own adjoining runs of Lines_, and every insertion has to keep those
 * runs in step. Loading and converting fill a second store and move its parts over at the end, so
 * an exception on the way leaves the old content whole.
 */
#include "settings/MemIniFile.h"

#include "settings/CodePages.h"
#include "files/WholeFile.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

static_assert(sizeof(int) == 4, "values are 32-bit integers");

// Offsets and sizes in the store are 32-bit, which bounds its text.
constexpr std::size_t MaxChars = UINT32_MAX - 1;

// Without the cast, bytes from 0x80 up are negative where char is signed, and the parts of
// double-byte characters would be trimmed as blanks. Tabs and other control characters count as
// blanks too.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view Trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// A line of the file as the store takes it.
struct TEntry {
  enum TKind { Header, Pair, Plain } Kind;
  std::string_view Name;  // the section's name, the part before "=", or the whole line
  std::string_view Value;
};

// The header test comes first, so "[a=b]" is a section named "a=b", while "[a]=1" does not end in
// "]" and is a pair. Only the first "=" splits: "a = b=c" gives the name "a" and the value "b=c".
// The views point into the given line.
TEntry Classify(std::string_view line) {
  if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
    return {TEntry::Header, Trim(line.substr(1, line.size() - 2)), {}};
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return {TEntry::Plain, line, {}};
  return {TEntry::Pair, Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))};
}

// The position of the next c at or after from, or the text's size.
std::size_t Next(std::string_view text, char c, std::size_t from) {
  if (from >= text.size()) return text.size();  // an empty view may have no data at all
  const void* found = std::memchr(text.data() + from, c, text.size() - from);
  return found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : text.size();
}

// Calls visit with every line of the text that is neither blank nor a comment, trimmed and
// classified. Lines end at CR, at LF, or at CR LF.
template <class TVisit>
void ForEachEntry(std::string_view text, TVisit&& visit) {
  const std::size_t size = text.size();
  // The next CR and the next LF are each searched for once, so the text is read once.
  std::size_t nextCr = Next(text, '\r', 0);
  std::size_t nextLf = Next(text, '\n', 0);
  std::size_t pos = 0;
  while (pos < size) {
    if (nextCr < pos) nextCr = Next(text, '\r', pos);
    if (nextLf < pos) nextLf = Next(text, '\n', pos);
    const std::size_t end = std::min(nextCr, nextLf);
    const std::string_view line = Trim(text.substr(pos, end - pos));
    if (!line.empty() && line.front() != ';') visit(Classify(line));
    // In "a\r\nb" the line ends at 1 and the LF is at 2, so pos moves on to 3. With no line end
    // left, end is the text's size and pos steps past it, which ends the loop.
    pos = end + (end == nextCr && nextLf == end + 1 ? 2 : 1);
  }
}

// Compares names the way the system does: both upper-cased, in the code page or in Unicode,
// whole characters at a time.
class TNameMatcher {
public:
  // UTF-16 stores hold UTF-8 names, and an "ANSI" store may have UTF-8 as its code page; both get
  // CodePage_ 0, like a plain UTF-8 store.
  TNameMatcher(std::string_view wanted, TTextEncoding encoding, unsigned codePage)
      : Wanted_(wanted),
        WantedUpper_(wanted),
        CodePage_(encoding == TTextEncoding::Ansi && codePage != Utf8CodePage ? codePage : 0) {
    UpperCase(WantedUpper_);
  }

  bool Matches(std::string_view name) {
    if (name == Wanted_) return true;
    // Upper-casing in the code page keeps the length, so most names are told apart without it.
    if (CodePage_ && name.size() != Wanted_.size()) return false;
    Scratch_.assign(name);
    UpperCase(Scratch_);
    return Scratch_ == WantedUpper_;
  }

private:
  void UpperCase(std::string& text) const {
    if (CodePage_) {
      UpperCaseInCodePage(text, CodePage_);
    } else {
      UpperCaseUtf8(text);
    }
  }

  // Not a copy: the caller's name has to outlive the matcher.
  std::string_view Wanted_;
  std::string WantedUpper_;
  unsigned CodePage_;  // 0: the names are UTF-8
  // Kept between calls, so that its memory is reused from one name to the next.
  std::string Scratch_;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<int> ParseHex(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    const int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(digit);
    // Checked after each digit, so the next step starts from at most 0xFFFFFFFF and cannot
    // overflow 64 bits, however long the text is.
    if (value > UINT32_MAX) return std::nullopt;
  }
  // The upper half of the range turns negative: "FFFFFFFF" gives -1.
  return static_cast<int>(static_cast<std::uint32_t>(value));
}

std::optional<int> ParseDecimal(std::string_view digits, bool negative) {
  if (digits.empty()) return std::nullopt;
  // The negative side reaches one further: "-2147483648" is a value, "2147483648" is not.
  const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > limit) return std::nullopt;
  }
  const auto signedValue = static_cast<std::int64_t>(value);
  return static_cast<int>(negative ? -signedValue : signedValue);
}

bool StartsWithZeroX(std::string_view text) {
  return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// Without an "=", find gives the largest size_t and the minimum is the whole length. A key "a=b"
// gives 1, the same split Classify makes at the first "=".
std::uint32_t NameSizeOf(std::string_view key) {
  return static_cast<std::uint32_t>(std::min(key.find('='), key.size()));
}

}  // namespace

std::optional<int> ParseIniInteger(std::string_view text) {
  // "0x1F" reads as "$1F".
  if (text.size() > 2 && StartsWithZeroX(text)) return ParseHex(text.substr(2));
  // Only spaces are skipped here, not tabs. For a text of nothing but spaces the minimum is its
  // size, which leaves it empty.
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  if (text.empty()) return std::nullopt;
  if (text[0] == '$' || text[0] == 'x' || text[0] == 'X') return ParseHex(text.substr(1));
  if (StartsWithZeroX(text)) return ParseHex(text.substr(2));
  // A sign goes with decimal digits only; "-$10" and "-0x10" fail at the first character that is
  // no digit.
  if (text[0] == '+' || text[0] == '-') return ParseDecimal(text.substr(1), text[0] == '-');
  return ParseDecimal(text, false);
}

TMemIniFile::TMemIniFile(std::string fileName, unsigned codePage)
    : FileName_(std::move(fileName)), CodePage_(codePage) {
  if (auto bytes = ReadWholeFile(SystemFileSystem(), FileName_)) LoadFromText(*bytes);
}

void TMemIniFile::LoadFromText(std::string_view bytes) {
  const TTextEncoding encoding = DetectEncoding(bytes);
  // A BOM left in place would stick to the first line, and a header there would no longer start
  // with "[". Text puts it back.
  bytes.remove_prefix(BomOf(encoding).size());
  // The text the rules below read: the file's own bytes, or UTF-16 as UTF-8. Either ends at the
  // first NUL character.
  std::string_view text = bytes.substr(0, bytes.find('\0'));
  std::string fromUtf16;
  std::string oddByte;
  if (IsUtf16(encoding)) {
    // Decodes bytes, not the text cut above: an ASCII letter in UTF-16 has a zero byte, which
    // would end the text almost at once.
    fromUtf16 = Utf8FromUtf16Bytes(bytes, encoding);
    text = fromUtf16;
    if (bytes.size() % 2 != 0) oddByte = bytes.back();
  }

  // Counted first, so that the store holds no more memory than it keeps.
  std::size_t sectionCount = 0, lineCount = 0, charCount = 0;
  ForEachEntry(text, [&](const TEntry& entry) {
    if (entry.Kind == TEntry::Header) {
      ++sectionCount;
      charCount += entry.Name.size();
    } else if (sectionCount > 0) {
      ++lineCount;
      // Blanks around the "=" are not kept: "Width = 640" takes 5 + 1 + 3 = 9 characters. The
      // count has to match what the second pass stores.
      charCount += entry.Name.size() + (entry.Kind == TEntry::Pair ? 1 + entry.Value.size() : 0);
    }
  });
  if (charCount > MaxChars) throw std::length_error("settings file too large");

  // Only content is taken over from this store; FileName_ and CodePage_ stay as they are.
  TMemIniFile loaded;
  loaded.Chars_.reserve(charCount);
  loaded.Sections_.reserve(sectionCount);
  loaded.Lines_.reserve(lineCount);
  ForEachEntry(text, [&](const TEntry& entry) {
    auto& sections = loaded.Sections_;
    auto& lines = loaded.Lines_;
    if (entry.Kind == TEntry::Header) {
      // An empty section gets its place among the lines as well, so that WriteString knows where
      // its first line goes.
      sections.push_back({loaded.Store(entry.Name), static_cast<std::uint32_t>(lines.size()), 0});
    } else if (!sections.empty()) {  // lines before the first header are dropped
      if (entry.Kind == TEntry::Pair)
        lines.push_back({loaded.Store(entry.Name, "=", entry.Value), static_cast<std::uint32_t>(entry.Name.size())});
      else
        lines.push_back({loaded.Store(entry.Name), NoName});
      ++sections.back().LineCount;
    }
  });
  Chars_ = std::move(loaded.Chars_);
  Sections_ = std::move(loaded.Sections_);
  Lines_ = std::move(loaded.Lines_);
  Encoding_ = encoding;
  OddByte_ = std::move(oddByte);
}

void TMemIniFile::ConvertToUtf8() {
  if (Encoding_ != TTextEncoding::Ansi) return;
  TMemIniFile converted;
  // The copied spans still refer to this object's Chars_ until each is replaced below, so the old
  // text is read with this object's View and the new one with converted's.
  converted.Sections_ = Sections_;
  converted.Lines_ = Lines_;
  for (TSection& section : converted.Sections_)
    section.Name = converted.Store(DecodeText(View(section.Name), Encoding_, CodePage_));
  for (TLine& line : converted.Lines_) {
    line.Text = converted.Store(DecodeText(View(line.Text), Encoding_, CodePage_));
    // No trail byte of the code page is an "=", so the name ends at the same "=".
    if (line.NameSize != NoName) line.NameSize = NameSizeOf(converted.View(line.Text));
  }
  Chars_ = std::move(converted.Chars_);
  Sections_ = std::move(converted.Sections_);
  Lines_ = std::move(converted.Lines_);
  // Changed only now, as the loops above decode by the old encoding.
  Encoding_ = TTextEncoding::Utf8;
}

// The arguments must not point into Chars_: growing it may move text that a later append still has
// to read.
TMemIniFile::TSpan TMemIniFile::Store(std::string_view first, std::string_view second, std::string_view third) {
  const std::size_t size = first.size() + second.size() + third.size();
  // Chars_ never exceeds MaxChars, so the subtraction cannot wrap, and every offset and size fits
  // in 32 bits.
  if (size > MaxChars - Chars_.size()) throw std::length_error("settings store full");
  const TSpan span{static_cast<std::uint32_t>(Chars_.size()), static_cast<std::uint32_t>(size)};
  Chars_.append(first).append(second).append(third);
  return span;
}

std::size_t TMemIniFile::FindSection(std::string_view name) const {
  TNameMatcher matcher(name, Encoding_, CodePage_);
  // Backwards, so the last section of a name wins as a whole: keys found only in an earlier
  // section of that name are not seen.
  for (std::size_t i = Sections_.size(); i-- > 0;)
    if (matcher.Matches(View(Sections_[i].Name))) return i;
  return NotFound;
}

std::size_t TMemIniFile::FindLine(const TSection& section, std::string_view key) const {
  TNameMatcher matcher(key, Encoding_, CodePage_);
  for (std::size_t i = section.FirstLine + section.LineCount; i-- > section.FirstLine;) {
    const TLine& line = Lines_[i];
    if (line.NameSize != NoName && matcher.Matches(View(line.Text).substr(0, line.NameSize))) return i;
  }
  return NotFound;
}

// The view points into Chars_ and holds only until the store next changes, so the public reads
// copy or parse it at once.
std::optional<std::string_view> TMemIniFile::FindValue(std::string_view section, std::string_view key) const {
  const std::size_t s = FindSection(section);
  if (s == NotFound) return std::nullopt;
  const std::size_t l = FindLine(Sections_[s], key);
  if (l == NotFound) return std::nullopt;
  // Skips the "=" as well: in "Width=640" the name takes 5 characters and the value starts at 6.
  // For "Width=" that is the very end, which gives an empty value, not a missing one.
  return View(Lines_[l].Text).substr(Lines_[l].NameSize + 1);
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
  return std::string(FindValue(section, key).value_or(defaultValue));
}

int TMemIniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
  const auto text = FindValue(section, key);
  // The default also stands in for a value that is there but is no integer.
  return text ? ParseIniInteger(*text).value_or(defaultValue) : defaultValue;
}

bool TMemIniFile::ValueExists(std::string_view section, std::string_view key) const {
  return FindValue(section, key).has_value();
}

bool TMemIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  // Any integer but 0 is true; a word such as "true" is no integer and gives the default.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TMemIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  const TLine line{Store(key, "=", value), NameSizeOf(key)};
  std::size_t s = FindSection(section);
  if (s == NotFound) {
    Sections_.push_back({Store(section), static_cast<std::uint32_t>(Lines_.size()), 0});
    s = Sections_.size() - 1;
  }
  // Taken only after the push_back above, which may move the sections in memory.
  TSection& target = Sections_[s];
  const std::size_t l = FindLine(target, key);
  if (l != NotFound) {
    // Only the table entry changes, so the line keeps its place and no section's range moves.
    Lines_[l] = line;
    return;
  }
  Lines_.insert(Lines_.begin() + target.FirstLine + target.LineCount, line);
  ++target.LineCount;
  for (std::size_t later = s + 1; later < Sections_.size(); ++later) ++Sections_[later].FirstLine;
}

void TMemIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TMemIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

// Comments, blank lines and lines before the first header were never stored, so they are missing
// from the result.
std::string TMemIniFile::Text() const {
  std::size_t size = 0;
  for (const TSection& section : Sections_) size += section.Name.Size + 6;  // "[", "]", two CR LF
  for (const TLine& line : Lines_) size += line.Text.Size + 2;
  const bool utf16 = IsUtf16(Encoding_);
  // For UTF-16 the text is first built as UTF-8, so its BOM is added only after the conversion at
  // the end.
  std::string text(utf16 ? std::string_view() : BomOf(Encoding_));
  text.reserve(text.size() + size);
  for (const TSection& section : Sections_) {
    text.append("[").append(View(section.Name)).append("]\r\n");
    for (std::size_t i = section.FirstLine; i < section.FirstLine + section.LineCount; ++i)
      text.append(View(Lines_[i].Text)).append("\r\n");
    text.append("\r\n");
  }
  if (!utf16) return text;
  return std::string(BomOf(Encoding_)) + Utf16BytesFromUtf8(text, Encoding_) + OddByte_;
}

// The bytes are complete before the file is touched, so a failure while building them leaves it as
// it was.
void TMemIniFile::UpdateFile() const { ReplaceWholeFile(SystemFileSystem(), FileName_, Text()); }
