// The save against everything the file system can do to it, on the platform's disk and in a file
// system in memory that answers as Windows documents: every call it makes fails in turn, in each
// way the platform documents (a replace that stops half-way included); every call fails from one
// on, as on a device that is gone; every pair of calls fails; and the process ends at every call.
// After each, the checks of save_checks.h hold, and where the save has a way around a failure it
// takes it.

#include "tests/portable/save_checks.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace savetest;
using support::TFault;
using support::TFaultKind;
using support::TFaultyFileSystem;

struct TWorldCase {
  const char* Name;
  std::unique_ptr<TWorld> (*Make)();
};

constexpr TWorldCase DiskWorld{"Disk", &MakeDiskWorld};
constexpr TWorldCase MemoryWorld{"Memory", &MakeMemoryWorld};

struct TCase {
  TWorldCase World;
  TShapeCase Shape;
};

void PrintTo(const TCase& c, std::ostream* out) { *out << c.World.Name << "/" << c.Shape.Name; }

std::vector<TCase> Cases(std::initializer_list<TWorldCase> worlds) {
  std::vector<TCase> cases;
  for (const TWorldCase& world : worlds)
    for (const TShapeCase& shape : ShapeCases) cases.push_back({world, shape});
  return cases;
}

std::string CaseName(const testing::TestParamInfo<TCase>& row) {
  return std::string(row.param.World.Name) + "_" + row.param.Shape.Name;
}

// Failures the save has a way around, so that it must still succeed: another way in for a refused
// replace, a read back for a failed close, a leftover removed first.
struct TWayAround {
  std::string_view Call;
  std::string_view Fault;  // empty: every failure of the call
};

constexpr TWayAround WaysAround[] = {
    {"Replace", ""},                                // moved in, or written in place
    {"Remove", ""},                                 // removals only tidy up
    {"Close", "close failing, the bytes arrived"},  // read back
    {"CreateNew", "exists"},                        // a leftover temporary file goes first
};

bool HasAWayAround(const support::TCall& call, const TFaultKind& fault) {
  for (const TWayAround& way : WaysAround)
    if (way.Call == call.Name && (way.Fault.empty() || way.Fault == fault.Name)) return true;
  return false;
}

const std::string Bytes[] = {Shorter, Longer};

class SaveFaults : public testing::TestWithParam<TCase> {
protected:
  void SetUp() override {
    World_ = GetParam().World.Make();
    if (const std::optional<std::string> why = World_->CannotMake(GetParam().Shape.Shape)) GTEST_SKIP() << *why;
  }

  TSite Prepare() {
    TSite site = World_->Prepare(GetParam().Shape.Shape);
    Before_ = World_->Names();
    return site;
  }

  // The calls a save of the bytes makes when nothing fails; it succeeds unless the file is
  // read-only.
  std::vector<support::TCall> CallsOf(std::string_view bytes) {
    const TSite site = Prepare();
    const TRun run = Checks().Save(site, bytes, [](TFaultyFileSystem&) {});
    EXPECT_EQ(run.Saved, !site.ReadOnly) << "the save without failures";
    Checks().ExpectWholeAfter(site, bytes, run, TCheck::Exact, Before_);
    return run.Calls;
  }

  void ExpectWholeAndCleanedUp(const TSite& site, std::string_view bytes, const TRun& run, TCheck check) {
    Checks().ExpectWholeAfter(site, bytes, run, check, Before_);
    Checks().ExpectTheNextSaveCleansUp(site, Before_);
  }

  TSaveChecks Checks() { return TSaveChecks(*World_); }

  std::unique_ptr<TWorld> World_;
  std::set<std::string> Before_;
};

TEST_P(SaveFaults, EveryCallFailingInTurnLeavesTheOldOrNewSettingsAndTheErrorBoxSaysWhich) {
  for (const std::string& bytes : Bytes) {
    const std::vector<support::TCall> calls = CallsOf(bytes);
    ASSERT_FALSE(calls.empty());
    for (std::size_t n = 1; n <= calls.size(); ++n) {
      for (const TFaultKind& fault : support::FailuresOf(calls[n - 1].Name)) {
        SCOPED_TRACE(testing::Message() << "new bytes " << bytes.size() << ", call " << n << " of " << Describe(calls)
                                        << "fails: " << fault.Name);
        const TSite site = Prepare();
        const TRun run = Checks().Save(site, bytes, [&](TFaultyFileSystem& files) { files.Inject(n, fault); });
        if (!site.ReadOnly && HasAWayAround(calls[n - 1], fault)) {
          EXPECT_TRUE(run.Saved) << "the save had a way around this failure, and did not take it";
        }
        ExpectWholeAndCleanedUp(site, bytes, run, TCheck::Exact);
      }
    }
  }
}

TEST_P(SaveFaults, EveryCallFailingFromThenOnLeavesTheOldOrNewSettings) {
  for (const std::string& bytes : Bytes) {
    const std::vector<support::TCall> calls = CallsOf(bytes);
    for (std::size_t n = 1; n <= calls.size(); ++n) {
      SCOPED_TRACE(testing::Message() << "new bytes " << bytes.size() << ", every call from " << n << " of "
                                      << Describe(calls) << "fails");
      const TSite site = Prepare();
      const TRun run = Checks().Save(site, bytes, [&](TFaultyFileSystem& files) { files.FailFrom(n); });
      ExpectWholeAndCleanedUp(site, bytes, run, TCheck::GoneDevice);
    }
  }
}

// Thousands of saves for each shape: on the disk they would take minutes, so only the file system
// in memory has them.
class SaveFaultPairs : public SaveFaults {};

TEST_P(SaveFaultPairs, EveryPairOfFailingCallsLeavesTheOldOrNewSettingsAndTheErrorBoxSaysWhich) {
  for (const std::string& bytes : Bytes) {
    const std::vector<support::TCall> calls = CallsOf(bytes);
    for (std::size_t first = 1; first <= calls.size(); ++first) {
      for (const TFaultKind& firstFault : support::FailuresOf(calls[first - 1].Name)) {
        // The calls after the first failure are those of the way the save takes around it.
        TSite site = Prepare();
        const std::vector<support::TCall> after =
            Checks().Save(site, bytes, [&](TFaultyFileSystem& files) { files.Inject(first, firstFault); }).Calls;
        for (std::size_t second = first + 1; second <= after.size(); ++second) {
          for (const TFaultKind& secondFault : support::FailuresOf(after[second - 1].Name)) {
            SCOPED_TRACE(testing::Message()
                         << "new bytes " << bytes.size() << ", call " << first << " fails: " << firstFault.Name
                         << "; then call " << second << " of " << Describe(after) << "fails: " << secondFault.Name);
            site = Prepare();
            const TRun run = Checks().Save(site, bytes, [&](TFaultyFileSystem& files) {
              files.Inject(first, firstFault);
              files.Inject(second, secondFault);
            });
            ExpectWholeAndCleanedUp(site, bytes, run, TCheck::Exact);
            if (HasFailure()) return;
          }
        }
      }
    }
  }
}

TEST_P(SaveFaults, TheProcessEndingAtAnyCallLeavesSettingsTheNextStartReadsWhole) {
  for (const std::string& bytes : Bytes) {
    const std::vector<support::TCall> calls = CallsOf(bytes);
    for (std::size_t n = 1; n <= calls.size(); ++n) {
      std::vector<TFault> crashes = {TFault::Crash};
      // Windows' ReplaceFileW renames in steps, and the process may end between them.
      if (calls[n - 1].Name == "Replace") crashes.push_back(TFault::CrashMidReplace);
      for (const TFault crash : crashes) {
        SCOPED_TRACE(testing::Message() << "new bytes " << bytes.size() << ", ended at call " << n << " of "
                                        << Describe(calls) << (crash == TFault::CrashMidReplace ? "(half-way)" : ""));
        const TSite site = Prepare();
        const TRun run = Checks().Save(site, bytes, [&](TFaultyFileSystem& files) {
          files.Inject(n, {crash, TFileError::Io, "crash"});
        });
        ExpectWholeAndCleanedUp(site, bytes, run, TCheck::Ended);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, SaveFaults, testing::ValuesIn(Cases({DiskWorld, MemoryWorld})), CaseName);
INSTANTIATE_TEST_SUITE_P(Shapes, SaveFaultPairs, testing::ValuesIn(Cases({MemoryWorld})), CaseName);

}  // namespace
