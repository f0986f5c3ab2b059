#pragma once
// Drives TemoHand.exe from the outside, as a user would: its own folder and settings file, keys
// pressed through SendInput, its controls read and clicked through their windows, and the
// stand-in companion as the program it hides and shows.

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Long enough for a loaded machine; a passing test never waits for it.
inline constexpr auto Patience = 15s;

// Polls until the condition holds or the deadline passes; returns whether it held.
bool WaitFor(const std::function<bool()>& condition, Clock::duration limit = Patience);

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// Paths of the programs under test, from the build (Unix paths are seen through drive Z:).
std::filesystem::path AgentExe();
std::filesystem::path CompanionExe();

// ------------------------------------------------------------------ files

std::optional<std::string> ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, std::string_view bytes);

// A fresh folder under the temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(std::wstring_view name) const { return path_ / name; }

    // Where every test folder lives; processes started from below it count as leftovers.
    static std::filesystem::path Root();

private:
    std::filesystem::path path_;
};

// The text in a Windows code page, such as 932 for a settings file as the program writes it.
std::string InCodePage(std::wstring_view text, UINT codePage);

// A symbolic link at link to target. Where Windows' own call makes none (Wine's does not), Wine's
// host system makes it, which Wine follows as Windows follows its links. False when neither can.
bool MakeSymbolicLink(const std::filesystem::path& link, const std::filesystem::path& target);
// The file a path names in the end, through any links; empty when there is none.
std::filesystem::path FinalPath(const std::filesystem::path& path);

// A file opened by the test and held until destruction, to stand in the agent's way.
class FileHold {
public:
    FileHold(const std::filesystem::path& file, DWORD access, DWORD share);
    ~FileHold();
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;
    bool Held() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

// ------------------------------------------------------------------ processes

class Process {
public:
    // Starts exe in the given current folder, with arguments after its name; nothing inherited.
    Process(const std::filesystem::path& exe, const std::filesystem::path& folder,
            const std::wstring& arguments = {});
    ~Process();  // kills the process when it still runs
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Started() const { return info_.hProcess != nullptr; }
    DWORD Id() const { return info_.dwProcessId; }
    HANDLE Handle() const { return info_.hProcess; }
    bool Running() const;
    bool WaitForExit(Clock::duration limit = Patience) const;
    DWORD ExitCode() const;
    void Kill();

    // Top-level windows of this process, hidden ones included.
    std::vector<HWND> Windows() const;

private:
    PROCESS_INFORMATION info_{};
};

// Every process whose image lies below folder, or is exactly image.
std::vector<DWORD> ProcessesBelow(const std::filesystem::path& folder);
std::vector<DWORD> ProcessesOf(const std::filesystem::path& image);
void KillProcessesBelow(const std::filesystem::path& folder);

// ------------------------------------------------------------------ windows

std::wstring ClassOf(HWND window);
std::wstring TextOf(HWND window);  // through WM_GETTEXT with a timeout
bool Visible(HWND window);
RECT RectIn(HWND window, HWND parent);  // window rectangle in parent's client coordinates
std::vector<HWND> TopLevelWindows();
std::vector<HWND> Children(HWND parent, std::wstring_view className = {});  // all generations
HWND FindChildByText(HWND parent, std::wstring_view className, std::wstring_view text);
DWORD ThreadOf(HWND window);
HWND FocusOfThread(DWORD thread);
HWND Foreground();

// Items and selection of a select-only drop-down list in another process.
std::vector<std::wstring> ComboItems(HWND combo);
std::wstring ComboSelection(HWND combo);
// Picks the item with this text as the user's click does: selection, then CBN_SELCHANGE.
bool ComboPick(HWND combo, std::wstring_view text);

// ------------------------------------------------------------------ keyboard

struct Combination {
    UINT Modifiers;  // MOD_ALT | MOD_CONTROL | MOD_SHIFT
    UINT Key;
};

inline constexpr Combination CtrlShiftG{MOD_CONTROL | MOD_SHIFT, 'G'};
inline constexpr Combination CtrlShiftS{MOD_CONTROL | MOD_SHIFT, 'S'};
inline constexpr Combination CtrlShiftH{MOD_CONTROL | MOD_SHIFT, 'H'};

// Presses and releases the combination through the system's input queue; unless it is a hotkey,
// the keys go to whatever has the focus. For keys meant for a window of the program under test.
void Press(Combination combination);

// What became of pressing a hotkey with PressHotkey.
struct HotkeyPress {
    enum class Result {
        Hotkey,    // the last press was taken as a hotkey
        NoHotkey,  // the last press reached the focus, and no program holds the combination
        AllLost,   // every press reached the focus although a program holds the combination
        Unseen,    // the test's window did not get the focus, or saw nothing of a press in time
    };
    Result Outcome = Result::Unseen;
    int Tries = 0;  // presses made
    int Lost = 0;   // presses that reached the focus although a program held the combination
};

inline constexpr int HotkeyTries = 10;

// Presses the combination while a window of the test's own has the focus, as the program the user
// works in; a press that reached that window although the combination is a hotkey was lost by Wine
// (see the .cpp), changed nothing and is pressed again, up to tries presses in all. Returns once it
// is known what became of the press. A window that comes to the front during a press is taken for
// the hotkey's doing, so press once what came before is done with. Call it from one thread only:
// the window belongs to it.
HotkeyPress PressHotkey(Combination combination, int tries = HotkeyTries);
std::string Describe(const HotkeyPress& press);

// Whether a program could register the combination now (probed, then released at once).
bool HotkeyFree(Combination combination);

// ------------------------------------------------------------------ the agent

inline constexpr std::wstring_view AgentCaption = L"テモの手";
inline constexpr std::wstring_view ErrorCaption = L"テモの手 Ver 0,00";
inline constexpr std::wstring_view HideAtomName = L"TemoHand.Massigura";
inline constexpr std::wstring_view SetupAtomName = L"TemoHand.Setup";

struct PickerTexts {
    std::wstring Modifiers;
    std::wstring Key;
    bool operator==(const PickerTexts&) const = default;
};

struct ErrorBox {
    HWND Window = nullptr;
    std::wstring Caption;
    std::wstring Text;
};

// TemoHand.exe copied into its own folder, started from there, closed or killed at the end.
class Agent {
public:
    explicit Agent(const TempFolder& folder);
    ~Agent();
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    std::filesystem::path Exe() const { return exe_; }
    std::filesystem::path SettingsFile() const;
    Process& Proc() { return *process_; }

    // Starts the copy; returns once its start-up has finished (first idle moment).
    void Start();
    bool Running() const { return process_ && process_->Running(); }

    // The setup window, found once it exists (hidden or shown); nullptr after the deadline.
    HWND Window(Clock::duration limit = Patience);
    bool WindowShown();

    // The two drop-down lists of the hide picker (top) and the setup picker (bottom).
    struct Picker {
        HWND Modifiers = nullptr;
        HWND Key = nullptr;
    };
    Picker HidePicker();
    Picker SetupPicker();
    PickerTexts HideTexts();
    PickerTexts SetupTexts();
    HWND AutoStartCheck();
    HWND ShowStartCheck();
    HWND OkButton();

    // Clicks the OK button without waiting for what it does (it may show an error box).
    void ClickOk();
    void ToggleCheck(HWND check);

    // The agent's error box once one is shown; Window is nullptr when none came in time.
    ErrorBox WaitForErrorBox(Clock::duration limit = Patience);
    void CloseErrorBox(const ErrorBox& box);
    bool ErrorBoxShown();

    // Round trip through the agent's thread: true once it looks for messages again, so whatever it
    // was doing has finished. Messages posted to it before may still be waiting: a sent message is
    // handled ahead of them.
    bool Settle();

    // Closes the setup window the way a user does: WM_CLOSE, or SC_CLOSE from the system menu.
    void CloseWith(UINT message, WPARAM wParam);

private:
    std::filesystem::path exe_;
    std::optional<Process> process_;
    HWND window_ = nullptr;
};

// ------------------------------------------------------------------ the stand-in companion

struct CompanionWindows {
    HWND Main = nullptr;   // "TMorvaleForm"
    HWND Owner = nullptr;  // its owner window
    HWND Pane = nullptr;   // "Internet Explorer_Server" at the end of the first page's child chain
};

// The windows of class "TMorvaleForm" of one process (the first of any process when pid is 0).
CompanionWindows FindCompanionWindows(DWORD pid = 0);

// StandInCompanion.exe copied to exe, with an options file beside it (the agent starts it without a
// command line) that makes it record what happens to a file in the same folder.
class Companion {
public:
    explicit Companion(std::filesystem::path exe, const std::vector<std::wstring>& options = {});
    ~Companion();
    Companion(const Companion&) = delete;
    Companion& operator=(const Companion&) = delete;

    const std::filesystem::path& Exe() const { return exe_; }

    // Starts a copy from the test and waits until its windows exist.
    bool Start(const std::vector<std::wstring>& arguments = {});
    DWORD Pid() const { return process_ ? process_->Id() : 0; }
    CompanionWindows Windows() const { return FindCompanionWindows(Pid()); }

    // Lines of the shared record, and how many processes of this copy have started so far.
    std::vector<std::string> Record() const;
    int Starts() const;
    // Processes of this copy now running, whoever started them.
    std::vector<DWORD> Running() const;

    // Ends a hang early.
    void Wake() const;

private:
    std::filesystem::path exe_;
    std::filesystem::path record_;
    std::optional<Process> process_;
};

// Global atoms left behind by killed agents are removed, so use counts start from zero.
void DeleteLeftoverAtoms();
bool AtomExists(std::wstring_view name);

}  // namespace e2e
