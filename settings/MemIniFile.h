#pragma once
// The settings store: one INI file's content held in memory as ordered sections of ordered
// lines, read and changed by section and key, and written back to the file in one piece.
// Texts are the file's own bytes, in its encoding (the system code page or UTF-8), except that a
// UTF-16 file's texts are held as UTF-8; names match regardless of letter case, and where a
// section or key occurs more than once, the last one counts.

#include "files/FileErrors.h"
#include "settings/CodePages.h"
#include "settings/TextEncoding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The value of an integer text: decimal digits after an optional sign, within the 32-bit range;
// or hexadecimal digits after "$", "x", "X", "0x" or "0X", fitting in 32 bits and taken as
// signed. Leading blanks are skipped and nothing may follow. Nothing for any other text.
std::optional<int> ParseIniInteger(std::string_view text);

class TMemIniFile {
public:
  // An empty store that belongs to no file, in the system code page or the one given.
  TMemIniFile() = default;
  explicit TMemIniFile(unsigned codePage) : CodePage_(codePage) {}
  // Loads the file at the UTF-8 path, or starts empty when there is no file; throws EFOpenError
  // when there is one that cannot be read. "ANSI" text is in the code page.
  explicit TMemIniFile(std::string fileName, unsigned codePage = SystemCodePage());

  const std::string& FileName() const { return FileName_; }
  unsigned CodePage() const { return CodePage_; }

  // The file's encoding, found when it was loaded; a new store is in the code page. The texts
  // below are in it (UTF-8 for UTF-16), and UpdateFile writes it (with the BOM, when the file had
  // one). Where the code page is UTF-8, an "ANSI" file is a UTF-8 file.
  TTextEncoding Encoding() const { return Encoding_; }
  // Turns a store in the system code page into UTF-8, characters unchanged; for texts the code
  // page cannot hold.
  void ConvertToUtf8();

  std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
  int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
  // Whether a read of the key finds a line rather than its default.
  bool ValueExists(std::string_view section, std::string_view key) const;

  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

  // Rewrites the whole file from the store; throws EFCreateError when it cannot be written.
  void UpdateFile() const;

  // Replaces the content with that of a file holding these bytes.
  void LoadFromText(std::string_view bytes);
  // The bytes UpdateFile writes.
  std::string Text() const;

private:
  // A stretch of Chars_.
  struct TSpan {
    std::uint32_t Offset = 0;
    std::uint32_t Size = 0;
  };
  // A line of a section; its name is the part before the first "=".
  struct TLine {
    TSpan Text;
    std::uint32_t NameSize = 0;  // NoName when the line has no "="
  };
  // A section owns the LineCount lines of Lines_ from FirstLine on.
  struct TSection {
    TSpan Name;
    std::uint32_t FirstLine = 0;
    std::uint32_t LineCount = 0;
  };
  static constexpr std::uint32_t NoName = UINT32_MAX;
  static constexpr std::size_t NotFound = SIZE_MAX;

  std::string_view View(TSpan span) const { return std::string_view(Chars_).substr(span.Offset, span.Size); }
  TSpan Store(std::string_view first, std::string_view second = {}, std::string_view third = {});
  std::size_t FindSection(std::string_view name) const;
  std::size_t FindLine(const TSection& section, std::string_view key) const;
  std::optional<std::string_view> FindValue(std::string_view section, std::string_view key) const;

  std::string FileName_;
  unsigned CodePage_ = SystemCodePage();
  TTextEncoding Encoding_ = TTextEncoding::Ansi;
  // An odd last byte of a UTF-16 file: no part of its text, written back after it.
  std::string OddByte_;
  // Every section name and line, back to back; a replaced line's old text stays unused.
  std::string Chars_;
  std::vector<TSection> Sections_;
  // The lines of all sections, section after section.
  std::vector<TLine> Lines_;
};
