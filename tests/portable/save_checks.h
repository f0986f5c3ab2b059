#pragma once
// What every test of the save holds it to, whatever happened on the way: the next start reads the
// old or the new settings whole, the error box shows exactly when it does not read the new ones,
// links stay links, attributes stay, nothing of the user's goes and nothing else stays but what a
// refused removal was to remove; and the next OK succeeds and leaves exactly the user's files.

#include "tests/portable/save_worlds.h"
#include "tests/shared/FaultyFiles.h"

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace savetest {

// What one save did.
struct TRun {
  bool Saved = false;
  std::vector<support::TCall> Calls;
  // Last names of the files a failed removal or move was to take away.
  std::set<std::string> Refused;
  bool CouldNotLook = false;
  unsigned Paused = 0;
};

enum class TCheck {
  Exact,       // the error box shows exactly when the next start does not read the new settings
  GoneDevice,  // the same, unless every call failed before the save could read back what it wrote
  Ended,       // the process or the power ended: nothing was shown
};

class TSaveChecks {
public:
  explicit TSaveChecks(TWorld& world) : World_(world) {}

  // A save of the bytes through a file system with the faults the inject function puts in; it
  // reads the link as the save would (wrongly, in the misread shape).
  TRun Save(const TSite& site, std::string_view bytes, const std::function<void(support::TFaultyFileSystem&)>& inject);

  // The settings the next start reads, parsed; throws what the read throws.
  std::string NextStart(const TSite& site);

  // Everything above, after a save of the bytes that ran as the run says.
  void ExpectWholeAfter(const TSite& site, std::string_view bytes, const TRun& run, TCheck check,
                        const std::set<std::string>& before);
  // The next OK, on a file system that no longer fails.
  void ExpectTheNextSaveCleansUp(const TSite& site, const std::set<std::string>& before);

private:
  // The world's file system, reading the link rightly.
  support::TFaultyFileSystem Healthy(const TSite& site);
  std::set<std::string> UsersFiles(const TSite& site, const std::set<std::string>& before);

  TWorld& World_;
};

// The settings a store makes of the bytes, as the next start reads them.
std::string Parsed(std::string_view bytes);

std::string Describe(const std::vector<support::TCall>& calls);

}  // namespace savetest
