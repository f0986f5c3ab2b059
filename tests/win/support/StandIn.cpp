#include "support/StandIn.h"

#include <string>

namespace support {

// ------------------------------------------------------------------ the stand-in companion

CompanionWindows FindCompanionWindows(DWORD pid) {
  CompanionWindows found;
  for (HWND window = FindWindowExW(nullptr, nullptr, L"TMorvaleForm", nullptr); window;
       window = FindWindowExW(nullptr, window, L"TMorvaleForm", nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (pid == 0 || owner == pid) {
      found.Main = window;
      break;
    }
  }
  if (!found.Main) {
    return found;
  }
  found.Owner = GetWindow(found.Main, GW_OWNER);
  HWND step = found.Main;
  for (const wchar_t* name :
       {L"TNotebook", L"TPage", L"Shell Embedding", L"Shell DocObject View", L"Internet Explorer_Server"}) {
    step = step ? FindWindowExW(step, nullptr, name, nullptr) : nullptr;
  }
  found.Pane = step;
  return found;
}

Companion::Companion(std::filesystem::path exe, const std::vector<std::wstring>& options, std::filesystem::path record)
    : exe_(std::move(exe)),
      record_(record.empty() ? std::filesystem::path(exe_).replace_extension(L".record") : std::move(record)) {
  std::filesystem::create_directories(exe_.parent_path());
  if (!CopyFileW(CompanionExe().c_str(), exe_.c_str(), FALSE)) {
    throw std::runtime_error("cannot copy " + Narrow(CompanionExe().wstring()));
  }
  std::string items = "record=" + Narrow(record_.wstring()) + "\n";
  for (const auto& option : options) {
    items += Narrow(option) + "\n";
  }
  WriteBytes(std::filesystem::path(exe_).replace_extension(L".options"), items);
}

Companion::~Companion() {
  Wake();
  if (process_ && process_->Running()) {
    PostMessageW(Windows().Main, WM_CLOSE, 0, 0);
    if (!process_->WaitForExit(3s)) {
      process_->Kill();
    }
  }
}

bool Companion::Start(const std::vector<std::wstring>& arguments) {
  std::wstring line;
  for (const auto& argument : arguments) {
    line += (line.empty() ? L"" : L" ") + argument;
  }
  process_.emplace(exe_, exe_.parent_path(), line);
  const std::string ready = std::to_string(process_->Id()) + " process ready";
  return process_->Started() && WaitFor([&] {
           for (const auto& entry : Record()) {
             if (entry.starts_with(ready)) {
               return true;
             }
           }
           return false;
         });
}

std::vector<std::string> Companion::Record() const {
  std::vector<std::string> lines;
  const std::string text = ReadBytes(record_).value_or("");
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

int Companion::Starts() const {
  const auto lines = Record();
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find(" process start") != std::string::npos;
  }));
}

std::vector<DWORD> Companion::Running() const { return ProcessesOf(exe_); }

void Companion::Wake() const {
  for (DWORD pid : Running()) {
    if (HANDLE event =
            OpenEventW(EVENT_MODIFY_STATE, FALSE, (L"StandInCompanion.Wake." + std::to_wstring(pid)).c_str())) {
      SetEvent(event);
      CloseHandle(event);
    }
  }
}

}  // namespace support
