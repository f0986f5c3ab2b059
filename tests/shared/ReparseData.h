#pragma once
// Reparse data as FSCTL_GET_REPARSE_POINT returns it, laid out field by field, little-endian, so
// that tests hand the product bytes it has to read, not structures it could share with them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace support::reparse {

inline void PutLe(std::string& bytes, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
}

inline std::string Utf16Le(std::u16string_view text) {
  std::string bytes;
  for (const char16_t unit : text) PutLe(bytes, unit, 2);
  return bytes;
}

constexpr std::uint32_t SymlinkTag = 0xA000000C;
constexpr std::uint32_t MountPointTag = 0xA0000003;

// A reparse buffer, field by field: tag, data length, reserved; the names' offsets and lengths,
// the flags (symbolic links only), the names.
struct TFields {
  std::uint32_t Tag = SymlinkTag;
  std::uint16_t SubstituteOffset = 0;
  std::uint16_t SubstituteLength = 0;
  std::uint16_t PrintOffset = 0;
  std::uint16_t PrintLength = 0;
  std::optional<std::uint32_t> Flags = 0;
  std::string Names;
  std::optional<std::uint16_t> DataLength;  // else what follows the header
  std::string After;                        // bytes after the data
};

inline std::string Bytes(const TFields& fields) {
  std::string data;
  PutLe(data, fields.SubstituteOffset, 2);
  PutLe(data, fields.SubstituteLength, 2);
  PutLe(data, fields.PrintOffset, 2);
  PutLe(data, fields.PrintLength, 2);
  if (fields.Flags) PutLe(data, *fields.Flags, 4);
  data += fields.Names;
  std::string bytes;
  PutLe(bytes, fields.Tag, 4);
  PutLe(bytes, fields.DataLength.value_or(static_cast<std::uint16_t>(data.size())), 2);
  PutLe(bytes, 0, 2);
  return bytes + data + fields.After;
}

// The substitute name first, then the print name.
inline TFields LinkFields(std::u16string_view substitute, std::u16string_view print, std::uint32_t flags = 0) {
  TFields fields;
  fields.SubstituteLength = static_cast<std::uint16_t>(substitute.size() * 2);
  fields.PrintOffset = fields.SubstituteLength;
  fields.PrintLength = static_cast<std::uint16_t>(print.size() * 2);
  fields.Flags = flags;
  fields.Names = Utf16Le(substitute) + Utf16Le(print);
  return fields;
}

inline TFields JunctionFields(std::u16string_view substitute, std::u16string_view print) {
  TFields fields = LinkFields(substitute, print);
  fields.Tag = MountPointTag;
  fields.Flags.reset();
  return fields;
}

inline std::string Link(std::u16string_view substitute, std::u16string_view print) {
  return Bytes(LinkFields(substitute, print));
}
inline std::string RelativeLink(std::u16string_view substitute) { return Bytes(LinkFields(substitute, substitute, 1)); }
inline std::string Junction(std::u16string_view substitute) { return Bytes(JunctionFields(substitute, substitute)); }

// A reparse point of another kind: the header, then the data as its owner lays it out.
inline std::string Tagged(std::uint32_t tag, std::string_view data) {
  std::string bytes;
  PutLe(bytes, tag, 4);
  PutLe(bytes, static_cast<std::uint32_t>(data.size()), 2);
  PutLe(bytes, 0, 2);
  return bytes + std::string(data);
}

// Name surrogates of other kinds (the tag's bit 0x20000000), and kinds that are none.
constexpr std::uint32_t LxSymlinkTag = 0xA000001D;        // IO_REPARSE_TAG_LX_SYMLINK: WSL
constexpr std::uint32_t GlobalReparseTag = 0xA0000019;    // IO_REPARSE_TAG_GLOBAL_REPARSE: global links
constexpr std::uint32_t WciLinkTag = 0xA0000027;          // IO_REPARSE_TAG_WCI_LINK: container layers
constexpr std::uint32_t WciTombstoneTag = 0xA000001F;     // IO_REPARSE_TAG_WCI_TOMBSTONE
constexpr std::uint32_t ProjFsTombstoneTag = 0xA0000022;  // IO_REPARSE_TAG_PROJFS_TOMBSTONE
constexpr std::uint32_t IisCacheTag = 0xA0000010;         // IO_REPARSE_TAG_IIS_CACHE
constexpr std::uint32_t AfUnixTag = 0x80000023;           // IO_REPARSE_TAG_AF_UNIX: a socket, no surrogate
constexpr std::uint32_t DedupTag = 0x80000013;            // IO_REPARSE_TAG_DEDUP
constexpr std::uint32_t WofTag = 0x80000017;              // IO_REPARSE_TAG_WOF: a compressed system file
constexpr std::uint32_t OneDriveTag = 0x80000021;         // IO_REPARSE_TAG_ONEDRIVE
constexpr std::uint32_t CloudTag = 0x9000601A;            // IO_REPARSE_TAG_CLOUD_6: a placeholder
constexpr std::uint32_t HsmTag = 0xC0000004;              // IO_REPARSE_TAG_HSM: high latency, no surrogate

// A WSL symbolic link: a version (2), then the target in UTF-8, as Linux spells it.
inline std::string LxSymlink(std::string_view target) {
  std::string data;
  PutLe(data, 2, 4);
  return Tagged(LxSymlinkTag, data + std::string(target));
}

}  // namespace support::reparse
