// Reads the resources the way Windows and Explorer do. This executable links the same
// resource object as TemoHand.exe, so its own file carries the records under test.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ResourceIds.h"
#include "base/Owners.h"
#include "base/Utf.h"
#include "forms/ExePath.h"
#include "support/Support.h"

namespace {

// A resource id or type as a wide-character name, whichever character set the headers default to.
template <typename Id>
const wchar_t* Wide(Id id) {
  // Takes the pointer-typed constants such as RT_ICON, which are numbers in pointer form. Just the
  // low 16 bits of the value survive, so passing a real string name would give a meaningless id.
  return MAKEINTRESOURCEW(reinterpret_cast<ULONG_PTR>(id));
}

// Returns a view straight into the loaded module, so nothing is copied and the caller has nothing
// to release. A null module means this process's executable. A missing resource gives an empty
// span, which callers must test for, because Read turns missing bytes into zeros.
std::span<const std::byte> Resource(const wchar_t* name, const wchar_t* type) {
  HRSRC found = FindResourceW(nullptr, name, type);
  if (!found) {
    return {};
  }
  // Module resources need no unlocking or freeing.
  const auto* bytes = static_cast<const std::byte*>(LockResource(LoadResource(nullptr, found)));
  // LockResource gives just an address. The length has to come from the resource directory entry
  // that FindResourceW found.
  return {bytes, SizeofResource(nullptr, found)};
}

// The icon functions take writable buffers.
std::vector<BYTE> Copy(std::span<const std::byte> bytes) {
  // An empty span becomes an empty vector here, since first and first + 0 form an empty range.
  const auto* first = reinterpret_cast<const BYTE*>(bytes.data());
  return {first, first + bytes.size()};
}

// Copies the value out with memcpy, so the offset need not be aligned for T. A read that would
// pass the end returns a zeroed T instead of failing, so tests check the block's size before they
// rely on what it holds.
template <typename T>
T Read(std::span<const std::byte> bytes, std::size_t offset) {
  T value{};
  if (offset + sizeof(T) <= bytes.size()) {
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
  }
  return value;
}

// ---------------------------------------------------------------- version record

class VersionRecord : public testing::Test {
protected:
  // Fills data_, which Query and Text search. The first call gives the size the second one needs.
  // A fatal failure here keeps GoogleTest from running the test body, so the tests can rely on a
  // loaded record.
  void SetUp() override {
    const std::wstring path = Widen(ExePath());
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_NE(size, 0u) << "no version record, error " << GetLastError();
    data_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data_.data()));
  }

  // For binary values, the root block and the translation, VerQueryValueW reports the length in
  // bytes, so it fits a byte span. For strings it counts characters, which is why Text makes its
  // own call. The span points into data_ and lasts as long as that buffer is unchanged.
  std::span<const std::byte> Query(const std::wstring& path) {
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data_.data(), path.c_str(), &value, &length)) {
      return {};
    }
    return {static_cast<const std::byte*>(value), length};
  }

  // The text under a key of a string block; nothing when the key is missing.
  std::optional<std::wstring> Text(const std::wstring& block, const wchar_t* key) {
    void* value = nullptr;
    UINT chars = 0;
    if (!VerQueryValueW(data_.data(), (block + key).c_str(), &value, &chars)) {
      return std::nullopt;
    }
    const auto* text = static_cast<const wchar_t*>(value);
    // The reported count can include the terminator, so wcsnlen cuts the text at the first null
    // without passing the count. A key with no value yields an empty string, which stays distinct
    // from nullopt for a missing key.
    return std::wstring(text, text ? wcsnlen(text, chars) : 0);
  }

  std::vector<std::byte> data_;
};

using Version = std::array<WORD, 4>;

// Each DWORD packs two version parts, the higher part in the high word. For example, most 0 and
// least 3 give 0.0.0.3.
Version Split(DWORD most, DWORD least) { return {HIWORD(most), LOWORD(most), HIWORD(least), LOWORD(least)}; }

TEST_F(VersionRecord, FixedPartGivesFileAndProductVersion0003) {
  const auto fixed = Query(L"\\");
  ASSERT_EQ(fixed.size(), sizeof(VS_FIXEDFILEINFO));
  const auto info = Read<VS_FIXEDFILEINFO>(fixed, 0);
  EXPECT_EQ(info.dwSignature, VS_FFI_SIGNATURE);
  EXPECT_EQ(Split(info.dwFileVersionMS, info.dwFileVersionLS), (Version{0, 0, 0, 3}));
  EXPECT_EQ(Split(info.dwProductVersionMS, info.dwProductVersionLS), (Version{0, 0, 0, 3}));
  EXPECT_EQ(info.dwFileType, static_cast<DWORD>(VFT_APP));
  // Flag bits outside the mask carry no meaning, so they are removed before the comparison.
  EXPECT_EQ(info.dwFileFlags & info.dwFileFlagsMask, 0u) << "marked debug, pre-release or patched";
}

TEST_F(VersionRecord, OnlyTranslationIsJapaneseInCodePage932) {
  const auto translation = Query(L"\\VarFileInfo\\Translation");
  // One translation is a pair of WORDs, language then code page, 4 bytes in all. A second language
  // would make it 8.
  ASSERT_EQ(translation.size(), 2 * sizeof(WORD)) << "expected exactly one language";
  EXPECT_EQ(Read<WORD>(translation, 0), 0x0411);
  EXPECT_EQ(Read<WORD>(translation, 2), 932);
}

TEST_F(VersionRecord, TextsSitInTheBlockTheTranslationNames) {
  // Explorer finds the texts through the translation, so the block name must match it.
  const auto translation = Query(L"\\VarFileInfo\\Translation");
  ASSERT_EQ(translation.size(), 2 * sizeof(WORD));
  wchar_t block[40];
  // The block name is the language and the code page as four hex digits each: 0x0411 gives 0411
  // and 932 gives 03A4. The result has 25 characters, well within the 40 of the buffer.
  swprintf(block, std::size(block), L"\\StringFileInfo\\%04X%04X\\", Read<WORD>(translation, 0),
           Read<WORD>(translation, 2));
  ASSERT_STREQ(block, L"\\StringFileInfo\\041103A4\\");

  struct Row {
    const wchar_t* key;
    const wchar_t* text;
  };
  constexpr Row rows[] = {
      {L"FileVersion", L"0.0.0.3"}, {L"ProductVersion", L"1.0.0.0"}, {L"CompanyName", L""},
      {L"FileDescription", L""},    {L"InternalName", L""},          {L"LegalCopyright", L""},
      {L"LegalTrademarks", L""},    {L"OriginalFilename", L""},      {L"ProductName", L""},
      {L"Comments", L""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "key " << row.key);
    const auto text = Text(block, row.key);
    // Has to be fatal, because the next line dereferences the optional.
    ASSERT_TRUE(text.has_value()) << "missing from the record";
    EXPECT_EQ(*text, row.text);
  }
  // A key the record lacks reads as missing, so "present and empty" above is a real finding.
  EXPECT_FALSE(Text(block, L"PrivateBuild").has_value());
}

// ---------------------------------------------------------------- icon

#pragma pack(push, 2)
struct GroupIconEntry {
  // A byte cannot hold 256, so that size is stored as 0; Side turns it back.
  BYTE width;
  BYTE height;
  BYTE colours;
  BYTE reserved;
  WORD planes;
  WORD bits;
  DWORD bytes;
  // The id of the RT_ICON resource holding this image. The group itself contains no pixels, so
  // tests look up each image through this number.
  WORD id;
};
#pragma pack(pop)
// The fields add up to 4 + 2 * 2 + 4 + 2 = 14 bytes. Default alignment would pad the struct to 16,
// and entries after the first would then be read from the wrong place.
static_assert(sizeof(GroupIconEntry) == 14);

// The header is three WORDs: a reserved one, the type at offset 2 and the entry count at offset 4.
constexpr std::size_t kGroupHeaderSize = 3 * sizeof(WORD);

std::span<const std::byte> MainIconGroup() { return Resource(MAKEINTRESOURCEW(IDI_TEMOHAND), Wide(RT_GROUP_ICON)); }

// Entries follow the header without gaps, so four of them start at offsets 6, 20, 34 and 48. An
// empty group reads a count of 0 and gives no entries. A count larger than the data would add
// zeroed entries, which is why a test below compares the group's size with its count.
std::vector<GroupIconEntry> Entries(std::span<const std::byte> group) {
  const WORD count = Read<WORD>(group, 4);
  std::vector<GroupIconEntry> entries;
  for (WORD i = 0; i < count; ++i) {
    entries.push_back(Read<GroupIconEntry>(group, kGroupHeaderSize + i * sizeof(GroupIconEntry)));
  }
  return entries;
}

int Side(const GroupIconEntry& entry) { return entry.width == 0 ? 256 : entry.width; }

constexpr std::array<std::byte, 8> kPngSignature = {std::byte{0x89}, std::byte{'P'},  std::byte{'N'},  std::byte{'G'},
                                                    std::byte{'\r'}, std::byte{'\n'}, std::byte{0x1A}, std::byte{'\n'}};

// The size is compared first, so an image shorter than the signature is rejected before its bytes
// are read.
bool IsPng(std::span<const std::byte> image) {
  return image.size() >= kPngSignature.size() && std::equal(kPngSignature.begin(), kPngSignature.end(), image.begin());
}

// PNG stores its numbers with the highest byte first, unlike the little-endian structures Read
// copies. The bytes 00 00 01 00 give 256. There is no bounds check: the caller must make sure that
// offset + 4 bytes exist.
DWORD BigEndian(std::span<const std::byte> bytes, std::size_t offset) {
  DWORD value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value = value << 8 | std::to_integer<DWORD>(bytes[offset + i]);
  }
  return value;
}

// One image reduced to what the tests compare. The defaulted equality covers all four fields, so a
// vector of these can be checked against kImages in one step.
struct Image {
  int side;
  int bits;
  int colours;
  bool png;
  bool operator==(const Image&) const = default;
};

// GoogleTest finds this function through the argument's namespace and uses it to print mismatches.
// It has to stay in the same namespace as Image.
void PrintTo(const Image& image, std::ostream* os) {
  *os << image.side << "x" << image.side << " " << image.bits << "-bit" << (image.png ? " PNG" : " BMP") << " colours "
      << image.colours;
}

// The 32 x 32 in 16 colours is the window's caption image; the rest serve Explorer and the task bar.
const std::vector<Image> kImages = {{16, 32, 0, false}, {32, 4, 16, false}, {48, 32, 0, false}, {256, 32, 0, true}};

// Returning FALSE ends the enumeration after one name. The name is stored as a bare pointer: for a
// numbered resource it is the number itself, but a string name might not outlive the callback, so
// the caller must not read through it before checking its kind.
BOOL CALLBACK TakeFirstName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR first) {
  *reinterpret_cast<LPWSTR*>(first) = name;
  return FALSE;
}

TEST(MainIcon, IsTheFirstIconOfTheFile) {
  // Explorer shows the first icon group in resource order as the program's icon.
  LPWSTR first = nullptr;
  // The result is not tested, because stopping early makes the function report FALSE even when a
  // name was found. The pointer tells whether there was one.
  EnumResourceNamesW(nullptr, Wide(RT_GROUP_ICON), TakeFirstName, reinterpret_cast<LONG_PTR>(&first));
  ASSERT_NE(first, nullptr) << "no icon group at all";
  ASSERT_TRUE(IS_INTRESOURCE(first)) << "a named group sorts before every numbered one";
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(first), static_cast<ULONG_PTR>(IDI_TEMOHAND));
}

TEST(MainIcon, GroupHoldsTheFourImagesTheirDataDescribes) {
  const auto group = MainIconGroup();
  ASSERT_GE(group.size(), kGroupHeaderSize);
  EXPECT_EQ(Read<WORD>(group, 2), 1) << "resource type is not icon";
  // An exact match means that no entry is cut short and nothing trails the last one. Four entries
  // need 6 + 4 * 14 = 62 bytes.
  ASSERT_EQ(group.size(), kGroupHeaderSize + Read<WORD>(group, 4) * sizeof(GroupIconEntry));

  std::vector<Image> seen;
  for (const GroupIconEntry& entry : Entries(group)) {
    SCOPED_TRACE(testing::Message() << "icon id " << entry.id);
    const auto image = Resource(MAKEINTRESOURCEW(entry.id), Wide(RT_ICON));
    ASSERT_EQ(image.size(), entry.bytes);
    EXPECT_EQ(entry.width, entry.height);
    EXPECT_EQ(entry.planes, 1);
    const int side = Side(entry);
    if (IsPng(image)) {
      // IHDR follows the signature: length, type, width, height, depth, colour type.
      ASSERT_GE(image.size(), 33u);
      // The offsets follow from the layout: 8 signature bytes, 4 of length and 4 of type put the
      // width at 16 and the height at 20. The 33 bytes required above are these 16, the 13 of IHDR
      // data and a 4-byte checksum.
      EXPECT_EQ(BigEndian(image, 16), static_cast<DWORD>(side));
      EXPECT_EQ(BigEndian(image, 20), static_cast<DWORD>(side));
      EXPECT_EQ(std::to_integer<int>(image[24]), 8) << "bits per channel";
      EXPECT_EQ(std::to_integer<int>(image[25]), 6) << "PNG colour type RGBA";
    } else {
      const auto header = Read<BITMAPINFOHEADER>(image, 0);
      EXPECT_EQ(header.biSize, sizeof(BITMAPINFOHEADER));
      EXPECT_EQ(header.biWidth, side);
      // An icon bitmap's header counts the rows of both parts, so the 48-pixel image states a
      // height of 96.
      EXPECT_EQ(header.biHeight, 2 * side) << "colour bits and mask together";
      EXPECT_EQ(header.biBitCount, entry.bits);
      EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
    }
    seen.push_back({side, entry.bits, entry.colours, IsPng(image)});
  }
  // The order of entries inside the group is not under test, so the images are brought into the
  // order of kImages, by rising side.
  std::sort(seen.begin(), seen.end(), [](const Image& a, const Image& b) { return a.side < b.side; });
  EXPECT_EQ(seen, kImages);
}

// Pixels under a set mask bit are XORed onto the screen: they must be black, or the icon
// inverts whatever lies behind it wherever it is drawn without its alpha channel.
TEST(MainIcon, BitmapImagesLeaveTheScreenAloneWhereTheMaskIsSet) {
  const auto entries = Entries(MainIconGroup());
  // Without this check a missing group would give an empty loop, and the test would pass without
  // looking at a pixel.
  ASSERT_EQ(entries.size(), kImages.size());
  for (const GroupIconEntry& entry : entries) {
    const auto image = Resource(MAKEINTRESOURCEW(entry.id), Wide(RT_ICON));
    if (IsPng(image)) {
      continue;
    }
    SCOPED_TRACE(testing::Message() << Side(entry) << "x" << Side(entry));
    const auto header = Read<BITMAPINFOHEADER>(image, 0);
    const int side = header.biWidth;
    const int bits = header.biBitCount;
    // Images of up to 8 bits have a colour table of 4-byte entries before the pixels. A biClrUsed
    // of 0 means the full table, so 4 bits give 16 * 4 = 64 bytes. The 32-bit images have none.
    const std::size_t table = bits <= 8 ? (header.biClrUsed ? header.biClrUsed : 1u << bits) * 4 : 0;
    // Bitmap rows are padded to whole 4-byte units. At side 32 and 4 bits, a row is (128 + 31) /
    // 32 * 4 = 16 bytes.
    const std::size_t colourRow = (side * bits + 31) / 32 * 4;
    // The mask has one bit per pixel and the same padding, so a side of 48 takes 8 bytes a row,
    // not 6.
    const std::size_t maskRow = (side + 31) / 32 * 4;
    const std::size_t colourStart = header.biSize + table;
    const std::size_t maskStart = colourStart + colourRow * side;
    // The pixel loops index the image directly, so the computed layout must match its size first.
    // For the 32-pixel image with a full table this is 40 + 64 + 16 * 32 + 4 * 32 = 744 bytes.
    ASSERT_EQ(image.size(), maskStart + maskRow * side);

    int transparent = 0;
    int inverting = 0;
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const auto maskByte = std::to_integer<unsigned>(image[maskStart + y * maskRow + x / 8]);
        // The leftmost pixel is the highest bit of its byte. For x = 10 this tests 0x20 in the
        // second byte of the row. A clear bit means the pixel is drawn, so its colour does not
        // matter here.
        if (!(maskByte & 0x80u >> x % 8)) {
          continue;
        }
        ++transparent;
        // Colour rows and mask rows are stored in the same vertical order, so one y serves both.
        const std::size_t at = colourStart + y * colourRow;
        // Two 4-bit pixels share a byte, the even x in the high half: x = 5 is the low half of
        // byte 2. Index 0 counts as black. A 32-bit pixel must be zero as a whole, its alpha byte
        // included.
        const bool black = bits == 4 ? (std::to_integer<unsigned>(image[at + x / 2]) >> (x % 2 ? 0 : 4) & 0xF) == 0
                                     : Read<DWORD>(image, at + x * 4) == 0;
        inverting += black ? 0 : 1;
      }
    }
    EXPECT_EQ(inverting, 0);
    // This and the next check keep the zero above meaningful: the mask must have set bits to
    // examine, yet must not cover the whole image.
    EXPECT_GT(transparent, 0) << "the icon has no transparent background";
    EXPECT_LT(transparent, side * side) << "the icon is invisible";
  }
}

// The two bitmaps GetIconInfo hands to its caller; Colour is empty for a monochrome icon.
struct IconBitmaps {
  // The structure starts zeroed, so both members get null handles if GetIconInfo fails. Callers
  // must look at ok before they use the bitmaps.
  explicit IconBitmaps(HICON icon) {
    ICONINFO info{};
    ok = GetIconInfo(icon, &info) != FALSE;
    Colour = TBitmap(info.hbmColor);
    Mask = TBitmap(info.hbmMask);
  }

  bool ok = false;
  TBitmap Colour;
  TBitmap Mask;
};

// The structure starts zeroed, so a handle that cannot be read reports 0 x 0 and fails the size
// checks.
SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP b{};
  GetObjectW(bitmap, sizeof b, &b);
  return {b.bmWidth, b.bmHeight};
}

// A side x side bitmap as top-down 32-bit pixels; empty when it cannot be read.
std::vector<DWORD> Pixels(HBITMAP bitmap, int side) {
  BITMAPINFO request{};
  request.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  request.bmiHeader.biWidth = side;
  // A negative height asks for the top row first. Pixel (x, y) is then at y * side + x.
  request.bmiHeader.biHeight = -side;
  request.bmiHeader.biPlanes = 1;
  request.bmiHeader.biBitCount = 32;
  request.bmiHeader.biCompression = BI_RGB;
  std::vector<DWORD> pixels(static_cast<std::size_t>(side) * side);
  const TWindowDC screen = TWindowDC::Client(nullptr);
  // GetDIBits returns the number of rows it copied. Anything but the full side counts as a
  // failure, so a partly filled buffer is not passed on.
  if (GetDIBits(screen.Get(), bitmap, 0, side, pixels.data(), &request, DIB_RGB_COLORS) != side) {
    pixels.clear();
  }
  return pixels;
}

// Coverage and colour count of a decoded icon, from its 32-bit pixels and its mask.
struct Drawing {
  // With all fields 0 this means the icon could not be read; a successful reading sets total to
  // side * side, even for a blank image.
  int opaque = 0;
  int total = 0;
  std::size_t colours = 0;
};

// Reads the colour bitmap and the mask in the same size and row order, so one index addresses the
// same pixel in both. Any failed step returns an empty Drawing, which the caller recognises by a
// total of 0.
Drawing Inspect(HICON icon, int side) {
  IconBitmaps bitmaps(icon);
  if (!bitmaps.ok || !bitmaps.Colour) {
    return {};
  }
  const std::vector<DWORD> colour = Pixels(bitmaps.Colour.Get(), side);
  const std::vector<DWORD> mask = Pixels(bitmaps.Mask.Get(), side);
  if (colour.empty() || mask.empty()) {
    return {};
  }
  // An image without an alpha channel, such as the 4-bit one, decodes with the top byte 0
  // throughout. Taking that as alpha would make the whole icon transparent, so the mask decides in
  // that case.
  const bool hasAlpha = std::any_of(colour.begin(), colour.end(), [](DWORD p) { return p >> 24 != 0; });
  Drawing drawing;
  drawing.total = side * side;
  std::vector<DWORD> seen;
  for (int i = 0; i < side * side; ++i) {
    // With alpha, 128 and above counts as opaque. In the mask, a black pixel is opaque and a white
    // one transparent; the top byte is stripped because it carries no colour.
    const bool opaque = hasAlpha ? colour[i] >> 24 >= 128 : (mask[i] & 0xFFFFFF) == 0;
    if (opaque) {
      ++drawing.opaque;
      // Dropping the alpha byte lets one colour at different opacities count once.
      seen.push_back(colour[i] & 0xFFFFFF);
    }
  }
  std::sort(seen.begin(), seen.end());
  // std::unique removes just neighbouring duplicates, hence the sort before it. The sorted values
  // 5, 5, 9 count as 2.
  drawing.colours = std::unique(seen.begin(), seen.end()) - seen.begin();
  return drawing;
}

TEST(MainIcon, EveryImageDecodesToADrawing) {
  // CreateIconFromResourceEx is how the shell turns each stored image, PNG included, into an icon.
  const auto entries = Entries(MainIconGroup());
  ASSERT_EQ(entries.size(), kImages.size());
  for (const GroupIconEntry& entry : entries) {
    const int side = Side(entry);
    SCOPED_TRACE(testing::Message() << side << "x" << side);
    std::vector<BYTE> image = Copy(Resource(MAKEINTRESOURCEW(entry.id), Wide(RT_ICON)));
    TIcon icon(CreateIconFromResourceEx(image.data(), static_cast<DWORD>(image.size()), TRUE, 0x00030000, side, side,
                                        LR_DEFAULTCOLOR));
    ASSERT_TRUE(icon) << "error " << GetLastError();
    const Drawing drawing = Inspect(icon.Get(), side);
    ASSERT_EQ(drawing.total, side * side) << "pixels could not be read";
    // A hand on a transparent square covers a good part of it, never all of it.
    EXPECT_GT(drawing.opaque, drawing.total / 5);
    // The multiplication comes first to keep the integer division accurate. At side 32 the total
    // is 1024, so the opaque count must lie above 204 and below 921.
    EXPECT_LT(drawing.opaque, drawing.total * 9 / 10);
    EXPECT_GE(drawing.colours, 3u) << "outline, glove and cuff";
  }
}

TEST(MainIcon, WindowsPicksTheStoredImageForEachSize) {
  const auto group = MainIconGroup();
  ASSERT_FALSE(group.empty());
  std::vector<BYTE> copy = Copy(group);
  const auto entries = Entries(group);
  for (const Image& expected : kImages) {
    const int side = expected.side;
    SCOPED_TRACE(testing::Message() << side << "x" << side);
    // Applies Windows' own matching to the group data and returns the id of the image it prefers,
    // so this checks the choice separately from the loading below.
    const int id = LookupIconIdFromDirectoryEx(copy.data(), TRUE, side, side, LR_DEFAULTCOLOR);
    const auto chosen =
        std::find_if(entries.begin(), entries.end(), [id](const GroupIconEntry& e) { return e.id == id; });
    // Has to be fatal, because the following lines dereference the iterator. An id without an
    // entry ends the test here.
    ASSERT_NE(chosen, entries.end()) << "lookup gave id " << id;
    EXPECT_EQ(Side(*chosen), side);
    EXPECT_EQ(chosen->bits, expected.bits);

    // Without LR_SHARED the loaded icon belongs to the caller, so it goes into an owner. The size
    // is given outright, and the bitmap's dimensions are checked afterwards.
    TIcon icon(static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_TEMOHAND), IMAGE_ICON, side, side, 0)));
    ASSERT_TRUE(icon) << "error " << GetLastError();
    IconBitmaps bitmaps(icon.Get());
    ASSERT_TRUE(bitmaps.ok);
    const SIZE size = BitmapSize(bitmaps.Colour.Get());
    EXPECT_EQ(size.cx, side);
    EXPECT_EQ(size.cy, side);
  }
}

// LoadIconW returns a shared icon that must not be destroyed, so the handle stays a plain HICON
// here, unlike the icons created above.
TEST(MainIcon, LoadIconFindsItByItsId) {
  // LoadIcon is how a window class gets the caption image: the system's large icon size.
  HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_TEMOHAND));
  ASSERT_NE(icon, nullptr) << "error " << GetLastError();
  IconBitmaps bitmaps(icon);
  ASSERT_TRUE(bitmaps.ok);
  EXPECT_EQ(BitmapSize(bitmaps.Colour.Get()).cx, GetSystemMetrics(SM_CXICON));
}

// ---------------------------------------------------------------- manifest

// The null handle names the process default context, the one built from the program's manifest.
const HANDLE kProcessContext = nullptr;

TEST(Manifest, IsEmbeddedAsTheProgramManifest) {
  // This id is the one Windows reads when it creates a process from an executable. A manifest
  // stored under another number would not take effect at that point.
  const auto manifest = Resource(Wide(CREATEPROCESS_MANIFEST_RESOURCE_ID), Wide(RT_MANIFEST));
  ASSERT_FALSE(manifest.empty());
  const std::string text(reinterpret_cast<const char*>(manifest.data()), manifest.size());
  // Searching backwards from position 0 can match just at the start, so this is a prefix test.
  // Even a byte order mark before the declaration would fail it.
  EXPECT_EQ(text.rfind("<?xml", 0), 0u);
}

TEST(Manifest, BindsCommonControlsVersion6) {
  // Visual styles come from the side-by-side comctl32, which the process context redirects to.
  ACTCTX_SECTION_KEYED_DATA data{};
  data.cbSize = sizeof data;
  // The size field must be set before the call. With flags of 0 no context handle is returned, so
  // there is nothing to release afterwards.
  ASSERT_TRUE(FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, L"comctl32.dll", &data))
      << "comctl32.dll is not redirected, error " << GetLastError();

  ACTIVATION_CONTEXT_QUERY_INDEX index{data.ulAssemblyRosterIndex, 0};
  SIZE_T needed = 0;
  // Called without a buffer to learn the size, so it is expected to fail and its result is not
  // checked. The second call, with a buffer of that size, is the one that counts.
  QueryActCtxW(0, kProcessContext, &index, AssemblyDetailedInformationInActivationContext, nullptr, 0, &needed);
  std::vector<std::byte> buffer(needed);
  ASSERT_TRUE(QueryActCtxW(0, kProcessContext, &index, AssemblyDetailedInformationInActivationContext, buffer.data(),
                           buffer.size(), &needed));
  // The structure's string pointers lead into the same buffer, so the buffer must outlive their
  // use. The identity is copied into a string of its own.
  const auto* assembly = reinterpret_cast<const ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION*>(buffer.data());
  const std::wstring identity = assembly->lpAssemblyEncodedAssemblyIdentity;
  EXPECT_EQ(identity.rfind(L"Microsoft.Windows.Common-Controls,", 0), 0u) << identity;
  EXPECT_NE(identity.find(L"version=\"6."), std::wstring::npos) << identity;
}

TEST(Manifest, RunsAsInvokerWithoutUiAccess) {
  ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level{};
  SIZE_T written = 0;
  // The structure has a fixed size, so one call is enough, with no query for the length first.
  ASSERT_TRUE(QueryActCtxW(0, kProcessContext, nullptr, RunlevelInformationInActivationContext, &level, sizeof level,
                           &written));
  EXPECT_EQ(level.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
  EXPECT_EQ(level.UiAccess, 0u);
}

// Writes upper-case digits padded to full width, so the text can be compared directly with the
// literals of the test. It takes 38 characters and a terminator, which fit in 40.
std::wstring GuidText(const GUID& id) {
  wchar_t text[40];
  swprintf(text, std::size(text), L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", id.Data1, id.Data2, id.Data3,
           id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
  return text;
}

TEST(Manifest, DeclaresWindows7To11) {
  SIZE_T needed = 0;
  QueryActCtxW(0, kProcessContext, nullptr, CompatibilityInformationInActivationContext, nullptr, 0, &needed);
  std::vector<std::byte> buffer(needed);
  ASSERT_TRUE(QueryActCtxW(0, kProcessContext, nullptr, CompatibilityInformationInActivationContext, buffer.data(),
                           buffer.size(), &needed));
  const DWORD count = Read<DWORD>(buffer, 0);
  // Newer systems append a 64-bit MaxVersionTested to each element, which also aligns the array to 8.
  const bool wide = buffer.size() == 8 + count * 32;
  // A plain element is a 16-byte GUID and a 4-byte type. The wide one adds 4 bytes of padding and
  // 8 of version. Four elements therefore make 84 or 136 bytes, and any other size stops the test
  // before wrong offsets are read.
  ASSERT_TRUE(wide || buffer.size() == 4 + count * 20) << "unknown layout, " << buffer.size() << " bytes";
  std::vector<std::wstring> systems;
  for (DWORD i = 0; i < count; ++i) {
    const std::size_t at = wide ? 8 + i * 32 : 4 + i * 20;
    const GUID id = Read<GUID>(buffer, at);
    // The list can hold elements of other kinds, which are skipped. The type follows the GUID: in
    // the wide layout, the second element starts at 40 and its type is at 56.
    if (Read<DWORD>(buffer, at + sizeof(GUID)) == ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS) {
      systems.push_back(GuidText(id));
    }
  }
  const std::vector<std::wstring> expected = {
      L"{35138B9A-5D96-4FBD-8E2D-A2440225F93A}",  // Windows 7
      L"{4A2F28E3-53B9-4441-BA9C-D69D4A4A6E38}",  // Windows 8
      L"{1F676C76-80E1-4239-95BB-83D0F6D0DA78}",  // Windows 8.1
      L"{8E0F7A12-BFB3-4FE8-B9A5-48FD50A15A9A}",  // Windows 10 and 11
  };
  // Compares the whole list, so an extra system or a different order fails as well as a missing
  // one.
  EXPECT_EQ(systems, expected);
}

// A failed query gives a marker text that equals none of the expected values, so the mismatch
// shows in the test's output. A value that does not fit in 100 characters with its terminator also
// ends up there.
std::wstring Setting(const wchar_t* space, const wchar_t* name) {
  wchar_t value[100] = {};
  SIZE_T written = 0;
  if (!QueryActCtxSettingsW(0, nullptr, space, name, value, std::size(value), &written)) {
    return L"(missing)";
  }
  return value;
}

TEST(Manifest, AsksForPerMonitorV2DpiAwareness) {
  // The value is a list in order of preference: a system that does not know the first entry takes
  // the next one it supports.
  EXPECT_EQ(Setting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
            L"PerMonitorV2, PerMonitor");
  // The older setting serves systems that do not read dpiAwareness, so both have to be present.
  EXPECT_EQ(Setting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"), L"true/pm");
}

TEST(Manifest, IsAwareOfLongPaths) {
  EXPECT_EQ(Setting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"longPathAware"), L"true");
}

}  // namespace
