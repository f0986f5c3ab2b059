// The power goes at every point of a save, in the manner of SQLite's crash tests: before each call
// (and after the last), whatever was not flushed may be lost, a sector at a time in any
// combination and the file's size with it, and any of the renames, replaces, creations and
// removals not yet made durable may be undone, the latest first. After each, the next start reads
// the old or the new settings whole, and the next OK succeeds and leaves only the user's files.

#include "tests/portable/save_checks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace savetest;
using support::TFault;
using support::TFaultyFileSystem;

// 0 loses everything unflushed, 1 keeps it all, the others choose sector by sector.
constexpr std::uint32_t Variants = 12;

class SavePowerCuts : public testing::TestWithParam<TShapeCase> {};

TEST_P(SavePowerCuts, ThePowerGoingAtAnyPointLeavesTheOldOrNewSettingsWhole) {
  const std::unique_ptr<TWorld> world = MakeMemoryWorld();
  support::TMemoryFileSystem& memory = *world->Memory();
  TSaveChecks checks(*world);
  // New bytes over several sectors: the journal and the front can tear between them.
  std::string manySectors;
  for (int line = 0; manySectors.size() < 1300; ++line)
    manySectors += "[Section" + std::to_string(line) + "]\r\nKey=value\r\n\r\n";
  for (const std::string& bytes : {Shorter, Longer, manySectors}) {
    TSite site = world->Prepare(GetParam().Shape);
    const std::vector<support::TCall> calls = checks.Save(site, bytes, [](TFaultyFileSystem&) {}).Calls;
    for (std::size_t n = 1; n <= calls.size() + 1; ++n) {
      site = world->Prepare(GetParam().Shape);
      const std::set<std::string> before = world->Names();
      const TRun run = checks.Save(site, bytes, [&](TFaultyFileSystem& files) {
        if (n <= calls.size()) files.Inject(n, {TFault::Crash, TFileError::Io, "power cut"});
      });
      const support::TMemoryFileSystem atTheCut = memory;
      for (std::size_t kept = 0; kept <= atTheCut.PendingChanges(); ++kept) {
        for (std::uint32_t variant = 0; variant < Variants; ++variant) {
          SCOPED_TRACE(testing::Message()
                       << "new bytes " << bytes.size() << ", the power goes before call " << n << " of "
                       << Describe(calls) << "; " << kept << " of " << atTheCut.PendingChanges()
                       << " changes of names kept, variant " << variant);
          memory = atTheCut;
          memory.PowerCut(kept, variant);
          checks.ExpectWholeAfter(site, bytes, run, TCheck::Ended, before);
          checks.ExpectTheNextSaveCleansUp(site, before);
          if (testing::Test::HasFailure()) return;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, SavePowerCuts, testing::ValuesIn(ShapeCases),
                         [](const testing::TestParamInfo<TShapeCase>& row) { return std::string(row.param.Name); });

}  // namespace
