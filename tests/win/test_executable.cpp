// What Windows reads of TemoHand.exe before it runs a line of it: the headers of the built file
// (which Windows it is for, its hardening, its reproducibility) and the DLLs it imports, read from
// the file's bytes. The values are those of the architecture this test is built for.
#include <windows.h>
#include <imagehlp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/Support.h"

namespace {

using namespace support;

struct Expected {
  std::uint32_t Machine;
  std::uint32_t Magic;
  std::uint32_t DllCharacteristics;
  std::uint32_t LargeAddressAware;  // IMAGE_FILE_LARGE_ADDRESS_AWARE (0x0020) when set
};

#ifdef _WIN64
// x86_64: HIGH_ENTROPY_VA (0x0020), DYNAMIC_BASE (0x0040), NX_COMPAT (0x0100).
constexpr Expected ThisArchitecture{0x8664, 0x020B, 0x0160, 0x0020};
#else
// i686: DYNAMIC_BASE (0x0040), NX_COMPAT (0x0100).
constexpr Expected ThisArchitecture{0x014C, 0x010B, 0x0140, 0x0000};
#endif

template <typename T>
std::optional<T> At(const std::string& bytes, std::size_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return std::nullopt;
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

// The parts of the optional header that differ in layout between PE32 and PE32+.
struct OptionalHeader {
  std::uint32_t Magic = 0;
  std::uint32_t MajorOperatingSystemVersion = 0, MinorOperatingSystemVersion = 0;
  std::uint32_t MajorSubsystemVersion = 0, MinorSubsystemVersion = 0;
  std::uint32_t Subsystem = 0, DllCharacteristics = 0, CheckSum = 0;
  IMAGE_DATA_DIRECTORY Directories[IMAGE_NUMBEROF_DIRECTORY_ENTRIES] = {};
};

template <typename Header>
OptionalHeader Common(const Header& header) {
  OptionalHeader common{header.Magic,
                        header.MajorOperatingSystemVersion,
                        header.MinorOperatingSystemVersion,
                        header.MajorSubsystemVersion,
                        header.MinorSubsystemVersion,
                        header.Subsystem,
                        header.DllCharacteristics,
                        header.CheckSum};
  std::copy(std::begin(header.DataDirectory), std::end(header.DataDirectory), std::begin(common.Directories));
  return common;
}

class Executable : public testing::Test {
protected:
  void SetUp() override {
    const auto read = ReadBytes(AgentExe());
    ASSERT_TRUE(read) << "cannot read " << Narrow(AgentExe().wstring());
    bytes_ = *read;
    const auto dos = At<IMAGE_DOS_HEADER>(bytes_, 0);
    ASSERT_TRUE(dos && dos->e_magic == IMAGE_DOS_SIGNATURE);
    const auto nt = static_cast<std::size_t>(dos->e_lfanew);
    ASSERT_EQ(At<DWORD>(bytes_, nt), std::optional<DWORD>(IMAGE_NT_SIGNATURE));
    const auto file = At<IMAGE_FILE_HEADER>(bytes_, nt + sizeof(DWORD));
    ASSERT_TRUE(file);
    file_ = *file;
    const std::size_t optional = nt + sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER);
    const auto magic = At<WORD>(bytes_, optional);
    ASSERT_TRUE(magic);
    if (*magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
      const auto header = At<IMAGE_OPTIONAL_HEADER64>(bytes_, optional);
      ASSERT_TRUE(header);
      optional_ = Common(*header);
    } else {
      const auto header = At<IMAGE_OPTIONAL_HEADER32>(bytes_, optional);
      ASSERT_TRUE(header);
      optional_ = Common(*header);
    }
    for (std::size_t i = 0; i < file_.NumberOfSections; ++i) {
      const auto section =
          At<IMAGE_SECTION_HEADER>(bytes_, optional + file_.SizeOfOptionalHeader + i * sizeof(IMAGE_SECTION_HEADER));
      ASSERT_TRUE(section);
      sections_.push_back(*section);
    }
  }

  // The file offset of an address relative to the image, through the section that holds it.
  std::optional<std::size_t> Offset(DWORD rva) const {
    for (const IMAGE_SECTION_HEADER& section : sections_) {
      if (rva >= section.VirtualAddress && rva - section.VirtualAddress < section.SizeOfRawData) {
        return section.PointerToRawData + (rva - section.VirtualAddress);
      }
    }
    return std::nullopt;
  }

  const IMAGE_DATA_DIRECTORY& Directory(int entry) const { return optional_.Directories[entry]; }

  // The DLL names of the import directory, lower case, in order.
  std::vector<std::string> ImportedDlls() const {
    std::vector<std::string> names;
    const auto first = Offset(Directory(IMAGE_DIRECTORY_ENTRY_IMPORT).VirtualAddress);
    for (std::size_t at = first.value_or(bytes_.size());; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
      const auto import = At<IMAGE_IMPORT_DESCRIPTOR>(bytes_, at);
      if (!import || import->Name == 0) break;
      const auto name = Offset(import->Name);
      if (!name) break;
      std::string dll(bytes_.c_str() + *name);
      std::transform(dll.begin(), dll.end(), dll.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
      names.push_back(dll);
    }
    return names;
  }

  std::string bytes_;
  IMAGE_FILE_HEADER file_{};
  OptionalHeader optional_;
  std::vector<IMAGE_SECTION_HEADER> sections_;
};

struct Field {
  const char* Name;
  std::uint32_t Actual;
  std::uint32_t Expected;
};

void ExpectFields(const std::vector<Field>& fields) {
  for (const Field& field : fields) {
    EXPECT_EQ(field.Actual, field.Expected) << field.Name;
  }
}

// Windows 7 is the oldest Windows the program is for; an older version here would have Windows
// treat it with its compatibility behaviour.
TEST_F(Executable, HeadersSayWindows7) {
  ExpectFields({
      {"Machine", file_.Machine, ThisArchitecture.Machine},
      {"Magic", optional_.Magic, ThisArchitecture.Magic},
      {"MajorOperatingSystemVersion", optional_.MajorOperatingSystemVersion, 6},
      {"MinorOperatingSystemVersion", optional_.MinorOperatingSystemVersion, 1},
      {"MajorSubsystemVersion", optional_.MajorSubsystemVersion, 6},
      {"MinorSubsystemVersion", optional_.MinorSubsystemVersion, 1},
      {"Subsystem (2: Windows GUI)", optional_.Subsystem, 2},
  });
}

TEST_F(Executable, KeepsAddressRandomisationAndDataExecutionPrevention) {
  ExpectFields({
      {"DllCharacteristics", optional_.DllCharacteristics, ThisArchitecture.DllCharacteristics},
      {"Characteristics: executable (0x0002)", file_.Characteristics & 0x0002u, 0x0002},
      {"Characteristics: relocations stripped (0x0001)", file_.Characteristics & 0x0001u, 0},
      {"Characteristics: large address aware (0x0020)", file_.Characteristics & 0x0020u,
       ThisArchitecture.LargeAddressAware},
  });
  // A moving image needs its relocations.
  EXPECT_GT(Directory(IMAGE_DIRECTORY_ENTRY_BASERELOC).Size, 0u) << "no base relocations";
}

// The same commit builds the same bytes: no link time, and the checksum Windows computes.
TEST_F(Executable, IsReproducible) {
  EXPECT_EQ(file_.TimeDateStamp, 0u);
  DWORD inHeader = 0;
  DWORD computed = 0;
  ASSERT_EQ(MapFileAndCheckSumW(AgentExe().c_str(), &inHeader, &computed), static_cast<DWORD>(CHECKSUM_SUCCESS));
  EXPECT_EQ(inHeader, computed);
  EXPECT_NE(computed, 0u);
}

// Every DLL the program imports is a known DLL of every Windows from 7 on, which Windows takes from
// the system folder without searching; comctl32.dll comes later, once the search is restricted.
// Nothing is imported late or bound to a version.
TEST_F(Executable, ImportsOnlyKnownDlls) {
  EXPECT_EQ(ImportedDlls(), (std::vector<std::string>{"gdi32.dll", "kernel32.dll", "msvcrt.dll", "user32.dll"}));
  EXPECT_EQ(Directory(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT).Size, 0u) << "delayed imports";
  EXPECT_EQ(Directory(IMAGE_DIRECTORY_ENTRY_BOUND_IMPORT).Size, 0u) << "bound imports";
}

}  // namespace
