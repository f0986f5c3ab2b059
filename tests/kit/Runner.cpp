// kit-runner PROGRAM...: what run-tests.cmd starts. Runs the test programs named, one after the
// other, from its own folder, each writing GoogleTest's XML results into results\<program>.xml;
// says what became of each, and ends with the line "N passed, M failed", counted from the
// results. A program that crashed, ran too long, could not be started or wrote no results counts
// as one failed test. Exit status 0 only when no test failed.
//
// Each program runs in a job of its own: whatever it started and left running (an agent, a
// stand-in companion) is ended with it, so that no later program finds a hotkey taken. Its crash
// reporting is switched off (error mode and job), which its own processes inherit: a crash ends
// the process at once instead of waiting in Windows' error reporting dialog.
#include "base/Owners.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr DWORD TimeLimitMs = 30 * 60 * 1000;  // per program; the longest ran a few minutes

struct Results {
  int Passed = 0;
  int Failed = 0;
  int Skipped = 0;
  std::vector<std::string> FailedNames;
  std::vector<std::string> SkippedNames;  // "name: reason"
};

// The text of an XML attribute value, its character references resolved (ASCII ones; others
// stay as written).
std::string Unescaped(std::string_view text) {
  struct Entity {
    std::string_view Name;
    char Character;
  };
  static constexpr Entity entities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const Entity& entity : entities) {
      if (text.substr(i).starts_with(entity.Name)) {
        out += entity.Character;
        i += entity.Name.size();
        replaced = true;
        break;
      }
    }
    if (!replaced && text.substr(i).starts_with("&#x")) {
      const std::size_t end = text.find(';', i);
      if (end != std::string_view::npos) {
        const long code = std::strtol(std::string(text.substr(i + 3, end - i - 3)).c_str(), nullptr, 16);
        out += static_cast<char>(code < 128 ? code : '?');
        i = end + 1;
        replaced = true;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

// The value of attribute name in an element's start tag; empty when it has none.
std::string Attribute(std::string_view tag, std::string_view name) {
  const std::string key = " " + std::string(name) + "=\"";
  const std::size_t start = tag.find(key);
  if (start == std::string_view::npos) return {};
  const std::size_t from = start + key.size();
  const std::size_t end = tag.find('"', from);
  return end == std::string_view::npos ? std::string() : Unescaped(tag.substr(from, end - from));
}

// Counts GoogleTest's XML results test by test: a test with a <failure> failed, one with
// <skipped> or result "skipped" was skipped, one that was not run (disabled) does not count, and
// every other one that ran passed.
Results Count(const std::string& xml) {
  Results results;
  for (std::size_t at = xml.find("<testcase "); at != std::string::npos; at = xml.find("<testcase ", at + 1)) {
    const std::size_t tagEnd = xml.find('>', at);
    if (tagEnd == std::string::npos) break;
    const std::string_view tag(xml.data() + at, tagEnd - at);
    const bool empty = tag.ends_with("/");
    const std::size_t bodyEnd = empty ? tagEnd : xml.find("</testcase>", tagEnd);
    const std::string_view body = std::string_view(xml).substr(tagEnd, bodyEnd - tagEnd);
    const std::string name = Attribute(tag, "classname") + "." + Attribute(tag, "name");
    const std::size_t skipped = body.find("<skipped");
    if (body.find("<failure") != std::string_view::npos) {
      ++results.Failed;
      results.FailedNames.push_back(name);
    } else if (skipped != std::string_view::npos || Attribute(tag, "result") == "skipped") {
      ++results.Skipped;
      std::string reason =
          skipped == std::string_view::npos ? std::string() : Attribute(body.substr(skipped), "message");
      // GoogleTest puts the file and line on a line of their own before the reason.
      reason.erase(0, reason.find('\n') + 1);
      for (char& c : reason) c = c == '\n' || c == '\r' ? ' ' : c;
      results.SkippedNames.push_back(name + ": " + reason);
    } else if (Attribute(tag, "status") != "notrun") {
      ++results.Passed;
    }
  }
  return results;
}

std::string Narrow(std::wstring_view text) {
  std::string out;
  for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

std::wstring OwnFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path.substr(0, path.find_last_of(L"\\/"));
    }
    path.resize(path.size() * 2);
  }
}

bool ReadFile(const std::wstring& path, std::string& bytes) {
  const THandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return false;
  char buffer[65536];
  DWORD got = 0;
  bytes.clear();
  while (::ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  return true;
}

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

struct Outcome {
  bool Started = false;
  DWORD StartError = 0;
  bool TimedOut = false;
  DWORD ExitCode = 0;
  DWORD LeftRunning = 0;  // processes it started that were still running at its end
};

// Starts the program in its job and waits for it, then ends whatever of the job still runs.
Outcome Run(const std::wstring& program, const std::wstring& resultsFile) {
  Outcome outcome;
  const THandle job(CreateJobObjectW(nullptr, nullptr));
  if (job) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }
  std::wstring commandLine = L"\"" + program + L"\" --gtest_output=xml:" + resultsFile;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                      &startup, &started)) {
    outcome.StartError = GetLastError();
    return outcome;
  }
  outcome.Started = true;
  const THandle process(started.hProcess);
  const THandle thread(started.hThread);
  const bool inJob = job && AssignProcessToJobObject(job.Get(), process.Get());
  if (job && !inJob) {
    Say("  (not in a job of its own, error " + std::to_string(GetLastError()) +
        ": what it leaves running is not ended)");
  }
  ResumeThread(thread.Get());
  if (WaitForSingleObject(process.Get(), TimeLimitMs) == WAIT_TIMEOUT) {
    outcome.TimedOut = true;
    TerminateProcess(process.Get(), ERROR_TIMEOUT);
    WaitForSingleObject(process.Get(), 10000);
  }
  GetExitCodeProcess(process.Get(), &outcome.ExitCode);
  if (inJob) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (QueryInformationJobObject(job.Get(), JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                  nullptr)) {
      outcome.LeftRunning = accounting.ActiveProcesses;
    }
    TerminateJobObject(job.Get(), 1);
  }
  return outcome;
}

std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: kit-runner PROGRAM.exe...\n", stderr);
    return 2;
  }
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  const std::wstring folder = OwnFolder();
  SetCurrentDirectoryW(folder.c_str());
  CreateDirectoryW(L"results", nullptr);

  int passed = 0;
  int failed = 0;
  std::vector<std::string> failures;
  std::vector<std::string> skips;
  for (int i = 1; i < argc; ++i) {
    // Program names are the kit's own, in ASCII.
    const std::string name = argv[i];
    const std::wstring program(name.begin(), name.end());
    const std::wstring resultsFile = L"results\\" + program.substr(0, program.rfind(L'.')) + L".xml";
    DeleteFileW(resultsFile.c_str());
    Say("==== " + name);
    const DWORD began = GetTickCount();
    const Outcome outcome = Run(folder + L"\\" + program, resultsFile);
    const std::string took = " (" + std::to_string((GetTickCount() - began) / 1000) + " s)";

    std::string xml;
    const bool wroteResults = outcome.Started && ReadFile(resultsFile, xml);
    const Results results = wroteResults ? Count(xml) : Results{};
    passed += results.Passed;
    failed += results.Failed;
    for (const std::string& test : results.FailedNames) failures.push_back(name + ": " + test);
    for (const std::string& test : results.SkippedNames) skips.push_back(test);

    // What makes the program itself count as one failed test, if anything.
    std::string fault;
    if (!outcome.Started) {
      fault = "could not be started (error " + std::to_string(outcome.StartError) + ")";
    } else if (outcome.TimedOut) {
      fault = "did not end within " + std::to_string(TimeLimitMs / 60000) + " minutes and was ended";
    } else if (outcome.ExitCode >= 0xC0000000) {
      fault = "crashed (exception " + Hex(outcome.ExitCode) + ")";
    } else if (!wroteResults) {
      fault = "ended with code " + std::to_string(outcome.ExitCode) + " and wrote no results";
    } else if (results.Passed + results.Failed + results.Skipped == 0) {
      fault = "ran no test";
    } else if (outcome.ExitCode != 0 && results.Failed == 0) {
      fault = "ended with code " + std::to_string(outcome.ExitCode) + " although no test of it failed";
    }
    if (!fault.empty() && !wroteResults && outcome.Started) fault += "; its results are missing";
    if (!fault.empty()) {
      ++failed;
      failures.push_back(name + ": " + fault + ", counted as one failed test");
    }
    Say("---- " + name + ": " + std::to_string(results.Passed) + " passed, " + std::to_string(results.Failed) +
        " failed, " + std::to_string(results.Skipped) + " skipped" + took + (fault.empty() ? "" : "; " + fault));
    if (outcome.LeftRunning > 0) {
      Say("     it left " + std::to_string(outcome.LeftRunning) + " processes running; they were ended");
    }
  }

  if (!skips.empty()) {
    Say("\nSkipped, saying why (this machine lacks what they need):");
    for (const std::string& line : skips) Say("  " + line);
  }
  if (!failures.empty()) {
    Say("\nFailed:");
    for (const std::string& line : failures) Say("  " + line);
  }
  Say("\nResults: " + Narrow(folder) + "\\results");
  Say(std::to_string(passed) + " passed, " + std::to_string(failed) + " failed");
  return failed == 0 ? 0 : 1;
}
