/*
 * Runs one save in a world with faults injected, then judges what it left behind. Save wraps the
 * world's file system, records the calls and turns a refusal into Saved = false; ExpectWholeAfter
 * reads the place back without faults and holds it to that record. ExpectTheNextSaveCleansUp makes
 * a save of its own, so it has to come last: it overwrites what ExpectWholeAfter looks at. The
 * files live in the world, and each step puts a fresh wrapper around them.
 */
#include "tests/portable/save_checks.h"

#include "files/FileErrors.h"
#include "files/WholeFile.h"
#include "settings/MemIniFile.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace savetest {

std::string Parsed(std::string_view bytes) {
  TMemIniFile ini;
  ini.LoadFromText(bytes);
  return ini.Text();
}

std::string Describe(const std::vector<support::TCall>& calls) {
  std::string text;
  for (const support::TCall& call : calls) text += call.Name + "(" + LastName(call.Path) + ") ";
  return text;
}

support::TFaultyFileSystem TSaveChecks::Healthy(const TSite& site) {
  support::TFaultyFileSystem files(World_.Files());
  if (site.Linked) files.TellLinkTarget(site.Path, site.Target);
  return files;
}

TRun TSaveChecks::Save(const TSite& site, std::string_view bytes,
                       const std::function<void(support::TFaultyFileSystem&)>& inject) {
  support::TFaultyFileSystem files(World_.Files());
  if (site.Linked) files.TellLinkTarget(site.Path, site.MisreadAs.empty() ? site.Target : site.MisreadAs);
  inject(files);
  TRun run;
  try {
    ReplaceWholeFile(files, site.Path, bytes);
    run.Saved = true;
  } catch (const EFCreateError&) {
    // Only EFCreateError counts as a refused save; any other exception leaves Save and reaches the
    // test.
    run.Saved = false;
  }
  run.Calls = files.Calls();
  run.CouldNotLook = files.CouldNotLookAfterAFailedClose();
  run.Paused = files.Paused();
  for (const auto& [at, fault] : files.Met()) {
    // Met numbers the calls from 1, the vector from 0: a fault at call 3 is Calls[2].
    const support::TCall& call = run.Calls[at - 1];
    if (call.Name == "Remove" || call.Name == "Move") run.Refused.insert(LastName(call.Path));
  }
  return run;
}

std::string TSaveChecks::NextStart(const TSite& site) {
  support::TFaultyFileSystem files = Healthy(site);
  // No file reads as empty text, which is also what ExpectWholeAfter makes of a site without Old,
  // so the two compare equal.
  return Parsed(ReadWholeFile(files, site.Path).value_or(""));
}

std::set<std::string> TSaveChecks::UsersFiles(const TSite& site, const std::set<std::string>& before) {
  std::set<std::string> users;
  // Leftovers must be spelled as Names spells them, or they are not taken out. ExpectWholeAfter
  // lets a name taken out here stay or go.
  std::set_difference(before.begin(), before.end(), site.Leftovers.begin(), site.Leftovers.end(),
                      std::inserter(users, users.end()));
  return users;
}

void TSaveChecks::ExpectWholeAfter(const TSite& site, std::string_view bytes, const TRun& run, TCheck check,
                                   const std::set<std::string>& before) {
  std::string seen;
  EXPECT_NO_THROW(seen = NextStart(site)) << "the next start";
  const bool seesNew = seen == Parsed(bytes);
  EXPECT_TRUE(seesNew || seen == Parsed(site.Old.value_or("")))
      << "the next start reads neither the old nor the new settings: " << seen;
  // For a gone device the exact match is dropped in one case, CouldNotLook true and Saved false:
  // the save reported an error, and either reading is accepted.
  if (check == TCheck::Exact || (check == TCheck::GoneDevice && !(run.CouldNotLook && !run.Saved))) {
    EXPECT_EQ(run.Saved, seesNew) << "the error box must show exactly when the next start does not read the new "
                                     "settings";
  }
  if (check == TCheck::GoneDevice && run.Saved) {
    EXPECT_TRUE(seesNew) << "a save reported done, and the next start reads the old settings";
  }
  const std::optional<std::string> now = World_.Raw(site.Path);
  if (!site.OtherName.empty()) {
    EXPECT_EQ(World_.Raw(site.OtherName), now) << "the other name reads otherwise";
  }
  if (site.Linked) {
    EXPECT_TRUE(World_.StillLinks(site)) << "the link became a file";
  }
  if (site.Hidden && now) {
    EXPECT_TRUE(World_.IsHidden(site.Path)) << "the file lost its attributes";
  }
  // An ended process may leave temporary files, so the names are not judged here;
  // ExpectTheNextSaveCleansUp does that.
  if (check == TCheck::Ended) return;
  // Nothing of the user's went; nothing stays but the file (with the settings the next start reads,
  // old or new) and what a refused removal or move was to take away.
  const std::set<std::string> users = UsersFiles(site, before);
  const std::set<std::string> left = World_.Names();
  for (const std::string& name : users) EXPECT_TRUE(left.contains(name)) << "lost: " << name;
  // (Wine lists a host link only while its target is there.)
  const std::set<std::string> file = {World_.NameOf(site.Path), World_.NameOf(site.Target)};
  // Where there was no file and the next start does not read the new settings, a file at the
  // target counts as left behind, unless its removal or move was refused.
  const bool fileMayStay = seesNew || site.Old || run.Refused.contains(LastName(site.Target));
  for (const std::string& name : left) {
    const bool expected =
        before.contains(name) || (fileMayStay && file.contains(name)) || run.Refused.contains(LastName(name));
    EXPECT_TRUE(expected) << "left behind: " << name;
  }
}

void TSaveChecks::ExpectTheNextSaveCleansUp(const TSite& site, const std::set<std::string>& before) {
  support::TFaultyFileSystem files = Healthy(site);
  bool saved = true;
  try {
    ReplaceWholeFile(files, site.Path, Final);
  } catch (const EFCreateError&) {
    saved = false;
  }
  if (site.ReadOnly) {
    EXPECT_FALSE(saved) << "the next save wrote a read-only file";
    EXPECT_EQ(World_.Raw(site.Path), site.Old);
    return;
  }
  EXPECT_TRUE(saved) << "the next save failed";
  EXPECT_EQ(World_.Raw(site.Path), Final) << "after the next save";
  if (!site.OtherName.empty()) {
    EXPECT_EQ(World_.Raw(site.OtherName), Final) << "the other name";
  }
  if (site.Linked) {
    EXPECT_TRUE(World_.StillLinks(site)) << "the link became a file";
  }
  if (site.Hidden) {
    EXPECT_TRUE(World_.IsHidden(site.Path)) << "the file lost its attributes";
  }
  // Equality is stricter than the check after the faulty save: Leftovers and whatever that save
  // could not remove must be gone now. Path and Target are added because the site may have begun
  // without a file.
  std::set<std::string> expected = UsersFiles(site, before);
  expected.insert({World_.NameOf(site.Path), World_.NameOf(site.Target)});
  EXPECT_EQ(World_.Names(), expected) << "left behind or lost after the next save";
}

}  // namespace savetest
