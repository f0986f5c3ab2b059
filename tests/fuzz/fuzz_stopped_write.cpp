// A write in place that stopped, then edited by hand: the first input byte picks where an edit
// goes, the second one its new value, the third how the rest splits into the old and the new
// text. The file reads as the new bytes, or as a prefix of itself (the text the user wrote), never
// as anything else; an edit in front of the journal that no stopped write could leave is never
// taken for the new bytes; and the next save leaves the file plain. Any bytes as a whole file read
// as a part of themselves.

#include "files/WholeFile.h"
#include "tests/fuzz/Check.h"
#include "tests/shared/FaultyFiles.h"
#include "tests/shared/MemoryFiles.h"

#include <string>

namespace {

const std::string Path = "C:\\w\\TemoHand.ini";

support::TMemoryFileSystem HardLinked(const std::string& bytes) {
  support::TMemoryFileSystem memory;
  memory.AddFolder("C:\\w");
  memory.AddFile(Path, bytes);
  memory.AddHardLink(Path, "C:\\w\\other.ini");
  return memory;
}

// The file as the write of the bytes over old leaves it when the process ends at the front's write.
std::string Stopped(const std::string& old, const std::string& bytes) {
  support::TMemoryFileSystem memory = HardLinked(old);
  support::TFaultyFileSystem probe(memory);
  ReplaceWholeFile(probe, Path, bytes);
  const std::size_t front = support::FrontWriteCall(probe.Calls());
  CHECK(front != 0);
  memory = HardLinked(old);
  support::TFaultyFileSystem files(memory);
  files.Inject(front, {support::TFault::Crash, TFileError::Io, "crash"});
  try {
    ReplaceWholeFile(files, Path, bytes);
  } catch (const std::exception&) {
  }
  return memory.Bytes(Path).value_or("");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  {
    support::TMemoryFileSystem memory = HardLinked(input);
    const std::string read = ReadWholeFile(memory, Path).value_or("");
    CHECK(input.find(read) != std::string::npos);
  }
  if (size < 3) return 0;
  const std::string texts = input.substr(3);
  const std::size_t split = texts.size() * data[2] / 256;
  const std::string old = texts.substr(0, split);
  const std::string bytes = texts.substr(split);
  std::string file = Stopped(old, bytes);
  support::TMemoryFileSystem memory = HardLinked(file);
  CHECK(ReadWholeFile(memory, Path).value_or("") == bytes);

  const std::size_t at = file.size() * data[0] / 256;
  const char was = at < old.size() ? old[at] : '\0';
  const bool unlikeAnyStop = at < file.find("TemoHand journal") && static_cast<char>(data[1]) != was &&
                             (at >= bytes.size() || static_cast<char>(data[1]) != bytes[at]);
  if (at < file.size()) file[at] = static_cast<char>(data[1]);
  memory = HardLinked(file);
  const std::string read = ReadWholeFile(memory, Path).value_or("");
  CHECK(read == bytes || file.starts_with(read));
  if (unlikeAnyStop) CHECK(file.starts_with(read) && read.size() < file.size());
  ReplaceWholeFile(memory, Path, read);
  CHECK(memory.Bytes(Path) == read);
  CHECK(memory.Bytes("C:\\w\\other.ini") == read);
  return 0;
}
