// Linked into every Windows test program: a crash ends the program at once and says where,
// instead of waiting in Windows' error reporting dialog or a debugger for a click that never
// comes. Installed before main, so it covers the whole run.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>

namespace {

LONG WINAPI ReportAndEnd(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  char text[512];
  const int length =
      std::snprintf(text, sizeof text, "\nCRASHED in %s%s%s: exception 0x%08lX at %p\n",
                    test ? test->test_suite_name() : "no test", test ? "." : "", test ? test->name() : "",
                    static_cast<unsigned long>(record.ExceptionCode), record.ExceptionAddress);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(length > 0 ? length : 0), &written, nullptr);
  // The exception's code as the exit code tells whoever waits what happened.
  TerminateProcess(GetCurrentProcess(), record.ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

const bool Installed = [] {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  // Windows Error Reporting shows nothing for this process either (kernel32, Windows Vista on).
  using SetFlags = HRESULT(WINAPI*)(DWORD);
  constexpr DWORD noUi = 0x20;  // WER_FAULT_REPORTING_NO_UI
  if (const auto setFlags = reinterpret_cast<SetFlags>(
          reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "WerSetFlags"))))
    setFlags(noUi);
  SetUnhandledExceptionFilter(ReportAndEnd);
  return true;
}();

}  // namespace
