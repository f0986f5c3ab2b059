// The form layer on real windows: the error box and the handler boundary, the form font, DPI
// scaling, tab order, window classes, the owners of Win32 objects, text conversion, the
// executable's path and the message loop.
#include "forms/Dpi.h"
#include "forms/ErrorBox.h"
#include "forms/ExePath.h"
#include "forms/Form.h"
#include "forms/MessageLoop.h"
#include "base/Owners.h"
#include "forms/StdCtrls.h"
#include "base/Utf.h"
#include "support/Forms.h"
#include "tests/shared/Expected.h"
// Only for the caption the program gives its error boxes.
#include "agent/SetupWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace forms_test;

namespace {

// ---------------------------------------------------------------- pure rules

TEST(ErrorBoxText, AddsAFullStopOnlyWhenTheLastCharacterSortsAfterOne) {
  struct Case {
    std::string Message;
    std::string Expected;
  };
  const std::string fileError = FileErrorText(expected::OpenErrorText, "C:\\a.ini");
  const Case cases[] = {
      {"", ""},
      {"abc", "abc."},
      {"abc.", "abc."},
      {"9", "9."},
      {"path/", "path/."},  // "/" sorts right after "."
      {"a-", "a-"},         // "-" right before it
      {"Done!", "Done!"},
      {"(x)", "(x)"},
      {"space ", "space "},
      {fileError, fileError + "."},
      {"全角の句点。", "全角の句点。."},  // every character beyond ASCII sorts after "."
      {"é", "é."},
  };
  // The rule compares the last character with ".", 0x2E: "9" (0x39) and "/" (0x2F) get a full
  // stop, while "-" (0x2D), "!" (0x21), ")" (0x29) and a space (0x20) end the text as they are. An
  // empty message stays empty.
  for (const Case& c : cases) EXPECT_EQ(ErrorBoxText(c.Message), c.Expected) << "message \"" << c.Message << "\"";
}

TEST(DpiScaling, RoundsHalfAwayFromZeroLikeMulDiv) {
  struct Case {
    int Value;
    int Dpi;
    int Expected;
  };
  // 283 at 144 dpi is 424.5 and becomes 425; -3 is -4.5 and becomes -5, away from zero and not up
  // to -4. 25 at 120 dpi is 31.25 and becomes 31.
  const Case cases[] = {
      {283, 96, 283}, {283, 144, 425}, {134, 144, 201}, {283, 120, 354}, {25, 120, 31}, {3, 144, 5},
      {75, 144, 113}, {185, 192, 370}, {-12, 144, -18}, {-12, 120, -15}, {-3, 144, -5}, {0, 288, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaleForDpi(c.Value, c.Dpi), c.Expected) << c.Value << " at " << c.Dpi << " dpi";
    EXPECT_EQ(ScaleForDpi(c.Value, c.Dpi), MulDiv(c.Value, c.Dpi, 96)) << c.Value << " at " << c.Dpi << " dpi";
  }
}

TEST(DpiScaling, WindowIsMovedTheLeastIntoTheWorkArea) {
  const RECT workArea{0, 0, 1024, 738};
  struct Case {
    const char* Name;
    RECT Window;
    RECT Expected;
  };
  // The window moves by its overhang and keeps its size: a right edge at 1191 is 167 beyond 1024,
  // so left goes from 900 to 733. When the window is larger than the area, the top left wins and
  // the right or bottom edge sticks out.
  const Case cases[] = {
      {"inside stays", {345, 413, 636, 580}, {345, 413, 636, 580}},
      {"past the right edge", {900, 413, 1191, 580}, {733, 413, 1024, 580}},
      {"past the bottom", {345, 700, 636, 867}, {345, 571, 636, 738}},
      {"past both", {1000, 2000, 1291, 2167}, {733, 571, 1024, 738}},
      {"left of the area", {-50, -20, 241, 147}, {0, 0, 291, 167}},
      {"larger than the area keeps its top left inside", {10, 10, 1210, 900}, {0, 0, 1200, 890}},
  };
  for (const Case& c : cases) {
    const RECT moved = KeepInside(c.Window, workArea);
    EXPECT_TRUE(EqualRect(&moved, &c.Expected)) << c.Name << ": " << Describe(moved);
  }
}

TEST(TextConversion, ValidTextSurvivesTheRoundTripAndInvalidTextBecomesEmpty) {
  struct Case {
    const char* Name;
    std::string_view Utf8;
    std::wstring_view Utf16;
  };
  // The explicit length of 3 matters in the last row; without it the view would end at the NUL and
  // the row would test "a".
  const Case valid[] = {
      {"empty", "", L""},
      {"ASCII", "TemoHand.ini", L"TemoHand.ini"},
      {"Japanese", "テモの手", L"\u30c6\u30e2\u306e\u624b"},
      {"beyond the BMP", "\xf0\x9f\x98\x80", L"\xd83d\xde00"},
      {"an embedded NUL", std::string_view("a\0b", 3), std::wstring_view(L"a\0b", 3)},
  };
  for (const Case& c : valid) {
    EXPECT_EQ(Widen(c.Utf8), c.Utf16) << c.Name;
    EXPECT_EQ(Narrow(c.Utf16), c.Utf8) << c.Name;
  }
  // One bad sequence empties the whole result, the valid "ok " in the last row included; no
  // replacement character appears.
  const std::string_view invalidUtf8[] = {
      "\xff",               // never in UTF-8
      "abc\x80",            // a continuation byte alone
      "\xe3\x83",           // a character cut short
      "\xc0\xaf",           // an overlong "/"
      "\xed\xa0\x80",       // a surrogate encoded
      "ok \x82\xa0 cp932",  // code page 932 bytes
  };
  for (std::string_view text : invalidUtf8) EXPECT_EQ(Widen(text), L"") << "bytes of " << text.size();
  const std::wstring_view invalidUtf16[] = {L"\xd83d", L"a\xde00", L"\xde00\xd83d"};
  for (std::wstring_view text : invalidUtf16) EXPECT_EQ(Narrow(text), "") << "a lone surrogate in " << text.size();
}

// ---------------------------------------------------------------- owners

TEST(Owners, AHandleTreatsBothNullAndInvalidAsEmptyAndClosesOnce) {
  // Win32 calls report failure in either way: CreateEventW with null, CreateFileW with
  // INVALID_HANDLE_VALUE.
  for (HANDLE empty : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    THandle handle(empty);
    EXPECT_FALSE(handle.Valid());
    EXPECT_FALSE(handle.Close()) << "nothing to close";
  }
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  {
    THandle first(event);
    THandle second(std::move(first));
    // Reads the moved-from object on purpose: if it still held the event, both destructors would
    // close it.
    EXPECT_FALSE(first.Valid());
    EXPECT_EQ(second.Get(), event);
    DWORD flags = 0;
    // GetHandleInformation fails for a closed handle, which makes it a test for an open one.
    EXPECT_TRUE(GetHandleInformation(event, &flags)) << "moving closed the handle";
  }
  DWORD flags = 0;
  EXPECT_FALSE(GetHandleInformation(event, &flags)) << "the handle outlived its owner";

  THandle closed(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  EXPECT_TRUE(closed.Close());
  EXPECT_FALSE(closed.Valid());
}

TEST(Owners, AssigningReleasesTheOldObjectFirst) {
  // Global atoms carry a use count and outlive the process that added them; GlobalFindAtomW
  // returns 0 once the count has dropped to zero.
  const auto atomCount = [](const wchar_t* name) { return GlobalFindAtomW(name) != 0; };
  // Uses a run killed half-way left behind would outlive the releases checked here.
  for (const wchar_t* name : {L"TemoHand.Test.First", L"TemoHand.Test.Second"}) {
    // Each GlobalDeleteAtom lowers the count by one, so an atom added three times takes three
    // rounds. The guard ends the loop if deleting does not help.
    for (int guard = 0; guard < 1000 && atomCount(name); ++guard) GlobalDeleteAtom(GlobalFindAtomW(name));
    ASSERT_FALSE(atomCount(name)) << "a leftover atom cannot be removed";
  }
  TGlobalAtom atom(GlobalAddAtomW(L"TemoHand.Test.First"));
  ASSERT_TRUE(atom.Valid());
  // The temporary hands its atom over and is destroyed at the end of this line. Second still being
  // there afterwards shows that the temporary did not release it.
  atom = TGlobalAtom(GlobalAddAtomW(L"TemoHand.Test.Second"));
  EXPECT_FALSE(atomCount(L"TemoHand.Test.First"));
  EXPECT_TRUE(atomCount(L"TemoHand.Test.Second"));
  atom.Reset();
  EXPECT_FALSE(atomCount(L"TemoHand.Test.Second"));
}

TEST(Owners, ASelectionPutsTheFormerObjectBackAndAHotKeyIsFreedAgain) {
  const TMemoryDC dc(CreateCompatibleDC(nullptr));
  ASSERT_TRUE(dc.Valid());
  const HGDIOBJ before = GetCurrentObject(dc.Get(), OBJ_PEN);
  {
    // The pen is declared before the selection so that it is destroyed after it: a pen must be out
    // of the device context before it is deleted.
    const TPen pen(CreatePen(PS_SOLID, 3, RGB(0, 128, 0)));
    const TSelection selected(dc.Get(), pen.Get());
    EXPECT_EQ(GetCurrentObject(dc.Get(), OBJ_PEN), pen.Get());
  }
  EXPECT_EQ(GetCurrentObject(dc.Get(), OBJ_PEN), before);

  THostForm host(HostLayout);
  constexpr support::Combination combination{MOD_CONTROL | MOD_ALT, VK_F20};
  {
    const THotKey hotKey(host.Handle(), 0xC123, combination.Modifiers, combination.Key);
    ASSERT_TRUE(hotKey.Registered());
    EXPECT_FALSE(support::HotkeyFree(combination));
    // The id differs from the first, so the refusal comes from the combination.
    const THotKey second(host.Handle(), 0xC124, combination.Modifiers, combination.Key);
    EXPECT_FALSE(second.Registered()) << "a combination held elsewhere";
  }
  EXPECT_TRUE(support::HotkeyFree(combination));
}

// ---------------------------------------------------------------- forms on the screen

constexpr TControlLayout LabelRow{8, 10, 97, 25, "ラベル(&L):"};
constexpr TControlLayout CheckRow{0, 50, 281, 17, "チェック(&C)"};
constexpr TControlLayout OkRow{222, 94, 75, 25, "OK"};

// A form whose handlers fail on request and that records its events. Like the program's window it
// destroys itself when closed.
class TTestForm : public TForm {
public:
  TTestForm() : TForm(HostLayout) {}
  ~TTestForm() override {
    if (Handle()) DestroyWindow(Handle());
  }

  // Made in tab order.
  TOKButton OK{*this, OkRow};
  TCheckBox Check{*this, CheckRow};
  TLabel Label{*this, LabelRow};
  std::vector<std::string> Events;
  // What a click on OK does.
  std::function<void()> OKClick;

protected:
  // The exceptions leave this function uncaught; the HandlerBoundary tests look at what becomes of
  // them above it. Messages that break out of the switch still get the form's own handling.
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case WM_APP:
        throw std::runtime_error("ハンドラの失敗");
      case WM_APP + 1:
        throw 42;
      case WM_SHOWWINDOW:
        if (wParam) Events.emplace_back("shown");
        break;
      case WM_COMMAND:
        // lParam is the control's window and the high word of wParam its notification. An empty
        // OKClick is passed over, since calling an empty std::function throws.
        if (reinterpret_cast<HWND>(lParam) == OK.Handle() && HIWORD(wParam) == BN_CLICKED && OKClick) OKClick();
        break;
      case WM_CLOSE:
        Events.emplace_back("close");
        // DestroyWindow sends WM_DESTROY before it returns, so "destroy" follows "close" in
        // Events. Returning 0 keeps the base from handling the close again.
        DestroyWindow(Handle());
        return 0;
      case WM_DESTROY:
        // Windows sends WM_DESTROY to a window before its children are destroyed, so the check box
        // still has to be there.
        Events.emplace_back(IsWindow(Check.Handle()) ? "destroy" : "destroy without its controls");
        break;
    }
    return TForm::WndProc(msg, wParam, lParam);
  }
};

struct TPlaced {
  const char* Name;
  const TControl& Control;
  const TControlLayout& Row;
};

std::vector<TPlaced> Placed(const TTestForm& form) {
  return {{"Label", form.Label, LabelRow}, {"Check", form.Check, CheckRow}, {"OK", form.OK, OkRow}};
}

TEST(HandlerBoundary, ErrorsRaisedInHandlersEndInTheErrorBoxAndTheWindowLivesOn) {
  struct Case {
    const char* Name;
    void (*Raise)(TTestForm& form);
    std::string_view Expected;
  };
  const Case cases[] = {
      {"a handler called with SendMessage", [](TTestForm& form) { SendMessageW(form.Handle(), WM_APP, 0, 0); },
       "ハンドラの失敗"},
      {"a posted message, through the message loop",
       [](TTestForm& form) {
         PostMessageW(form.Handle(), WM_APP, 0, 0);
         PumpWaiting();
       },
       "ハンドラの失敗"},
      {"something not derived from std::exception",
       [](TTestForm& form) { SendMessageW(form.Handle(), WM_APP + 1, 0, 0); }, "不明なエラーが発生しました"},
      {"a control's event handler",
       [](TTestForm& form) {
         form.OKClick = [] { throw std::runtime_error("ボタンの失敗"); };
         // The button sends WM_COMMAND to the form from within BM_CLICK, so the exception rises
         // with Windows' own code between it and this test.
         SendMessageW(form.OK.Handle(), BM_CLICK, 0, 0);
       },
       "ボタンの失敗"},
  };
  for (const Case& c : cases) {
    // New for each case, so that one message means one error from this handler.
    const TCollectedErrors errors;
    TTestForm form;
    c.Raise(form);
    ASSERT_EQ(errors.Messages.size(), 1u) << c.Name;
    EXPECT_EQ(errors.Messages[0], c.Expected) << c.Name;
    EXPECT_TRUE(IsWindow(form.Handle())) << c.Name;
  }
}

// What an error box of this thread showed, read from its window before it was closed with OK.
struct TSeenBox {
  bool Found = false;
  std::string Caption;
  std::string Text;
  bool ErrorIcon = false;
  bool OkButton = false;
  bool CancelButton = false;
};

// ShowErrorBox blocks this thread until the box is closed, so a second thread finds the box, reads
// it and presses OK. The thread id is taken first, because inside the lambda GetCurrentThreadId
// would give the watcher's.
TSeenBox ShowAndRead(std::string_view message) {
  TSeenBox seen;
  const DWORD thread = GetCurrentThreadId();
  std::thread watcher([&seen, thread] {
    // The box is shown once its text, icon and buttons are in place.
    HWND box = nullptr;
    seen.Found = support::WaitFor([&] {
      for (HWND window : support::TopLevelWindowsOf(GetCurrentProcessId())) {
        if (support::ThreadOf(window) == thread && support::ClassOf(window) == support::DialogClass &&
            IsWindowVisible(window))
          box = window;
      }
      return box != nullptr;
    });
    if (!seen.Found) return;
    seen.Caption = TextOf(box);
    seen.Text = TextOf(GetDlgItem(box, 0xFFFF));
    // LoadIconW returns the same shared handle for a system icon each time, so comparing handles
    // is enough. A static control without an icon answers null.
    const HICON error = LoadIconW(nullptr, IDI_ERROR);
    for (HWND child : support::Children(box, L"Static")) {
      if (reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0)) == error) seen.ErrorIcon = true;
    }
    seen.OkButton = GetDlgItem(box, IDOK) != nullptr;
    seen.CancelButton = GetDlgItem(box, IDCANCEL) != nullptr;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  ShowErrorBox(message);
  // The watcher writes to seen by reference and has to finish before seen is returned.
  watcher.join();
  return seen;
}

TEST(ErrorBox, ShowsTheTextWithTheCaptionAnErrorIconAndOnlyOK) {
  SetErrorBoxCaption(expected::ErrorBoxCaption);
  const std::string message = FileErrorText(expected::OpenErrorText, "C:\\テモ\\TemoHand.ini");
  const TSeenBox seen = ShowAndRead(message);
  ASSERT_TRUE(seen.Found) << "no error box shown";
  EXPECT_EQ(seen.Caption, expected::ErrorBoxCaption);
  EXPECT_EQ(seen.Text, message + ".") << "the text with its full stop";
  EXPECT_TRUE(seen.ErrorIcon);
  EXPECT_TRUE(seen.OkButton);
  EXPECT_FALSE(seen.CancelButton);
}

// The program hands this caption to SetErrorBoxCaption at start; the end-to-end test reads it
// from the program's own error box.
TEST(ErrorBox, TheProgramsCaptionIsItsNameAndVersion) {
  EXPECT_EQ(std::string_view(ErrorBoxCaption), expected::ErrorBoxCaption);
}

TEST(FormFont, ControlsShowTheFormsFontAtTheFormsDpi) {
  TTestForm form;
  for (const TPlaced& placed : Placed(form)) {
    const HWND window = placed.Control.Handle();
    // Handles are compared first: the controls share the form's font object and do not have
    // copies.
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)), form.Font()) << placed.Name;
    const LOGFONTW font = FontOf(window);
    EXPECT_EQ(font.lfHeight, Scaled(HostLayout.Font.Height, form.Dpi())) << placed.Name;
    EXPECT_EQ(font.lfCharSet, HostLayout.Font.Charset) << placed.Name;
    EXPECT_EQ(Narrow(font.lfFaceName), HostLayout.Font.Name) << placed.Name;
  }
}

void ExpectLaidOut(const TTestForm& form, int dpi) {
  const SIZE client = ClientSizeOf(form.Handle());
  EXPECT_EQ(client.cx, Scaled(HostLayout.ClientWidth, dpi)) << "at " << dpi << " dpi";
  EXPECT_EQ(client.cy, Scaled(HostLayout.ClientHeight, dpi)) << "at " << dpi << " dpi";
  for (const TPlaced& placed : Placed(form)) {
    const RECT expected = ScaledRow(placed.Row, dpi);
    const RECT bounds = BoundsOf(placed.Control.Handle());
    EXPECT_TRUE(EqualRect(&bounds, &expected))
        << placed.Name << " at " << dpi << " dpi: " << Describe(bounds) << ", expected " << Describe(expected);
    EXPECT_EQ(FontOf(placed.Control.Handle()).lfHeight, Scaled(HostLayout.Font.Height, dpi)) << placed.Name;
  }
}

TEST(FormLayout, WindowHasTheDpiThisRunExpects) {
  TTestForm form;
  EXPECT_EQ(form.Dpi(), ExpectedDpi());
  EXPECT_EQ(form.Dpi(), SystemDpi()) << "a per-monitor aware window on the only monitor";
}

TEST(FormLayout, ControlsSitAtTheirRowsScaledToTheWindowsDpi) {
  TTestForm form;
  ExpectLaidOut(form, form.Dpi());
}

TEST(FormLayout, AChangeOfDpiScalesTheWindowItsControlsAndItsFont) {
  // An exception in a handler ends in the error box and would not reach this test, so the errors
  // are collected and must be empty at the end.
  const TCollectedErrors errors;
  TTestForm form;
  // Going up and down shows sizes scaled from the last size instead of the design: 25 becomes 38
  // at 144 dpi, and 38 scaled on to 192 would give 51 where 50 is expected.
  for (int dpi : {144, 192, 120, 96}) {
    const RECT suggested = SuggestedRect(form, ClientDesignOf(HostLayout), dpi);
    // WM_DPICHANGED carries the new dpi in both halves of wParam and the window rectangle to take
    // in lParam. Sent, not posted, so that the change is done before the checks.
    SendMessageW(form.Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(form.Dpi(), dpi);
    RECT window{};
    GetWindowRect(form.Handle(), &window);
    EXPECT_TRUE(EqualRect(&window, &suggested))
        << "at " << dpi << " dpi the window did not take the suggested rectangle";
    ExpectLaidOut(form, dpi);
  }
  EXPECT_TRUE(errors.Messages.empty());
}

TEST(FormLayout, InnerBorderLiesOutsideTheClientArea) {
  TTestForm form;
  RECT window{};
  GetWindowRect(form.Handle(), &window);
  POINT origin{0, 0};
  ClientToScreen(form.Handle(), &origin);
  // Adjusting an empty rectangle gives the frame alone: left and top come out negative by its
  // thickness, hence the minus signs below.
  RECT plain{0, 0, 0, 0};
  AdjustWindowRectEx(&plain, HostLayout.Style, FALSE, 0);
  // The client area starts the border's width further in than Windows' own frame would put it.
  EXPECT_EQ(origin.x - window.left, -plain.left + Scaled(HostLayout.BorderWidth, form.Dpi()));
  EXPECT_EQ(origin.y - window.top, -plain.top + Scaled(HostLayout.BorderWidth, form.Dpi()));
}

TEST(FormLayout, FormsOfOneClassShareItAndAreFoundByTheirHandles) {
  TTestForm first;
  TTestForm second;
  EXPECT_EQ(ClassOf(first.Handle()), HostLayout.ClassName);
  EXPECT_EQ(ClassOf(second.Handle()), HostLayout.ClassName);
  EXPECT_EQ(TWindow::FromHandle(first.Handle()), &first);
  EXPECT_EQ(TWindow::FromHandle(second.Handle()), &second);
  EXPECT_EQ(TWindow::FromHandle(first.OK.Handle()), nullptr) << "a standard control is no window of ours";
  EXPECT_EQ(TextOf(first.Handle()), HostLayout.Caption);
}

// ---------------------------------------------------------------- closing and destroying

TEST(FormLifetime, ClosingReachesTheFormsOwnHandlersWhileItsControlsExistAndClearsItsHandle) {
  TTestForm form;
  const HWND window = form.Handle();
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(form.Handle(), nullptr);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(form.Events, (std::vector<std::string>{"close", "destroy"}));
}

TEST(FormLifetime, AWindowLeftBehindByItsFormNoLongerReachesIt) {
  // Unlike TTestForm it has no destructor that destroys the window, so the window outlives the
  // object. Messages to it after that must not be passed to freed memory.
  struct TLeftForm : TForm {
    TLeftForm() : TForm(HostLayout) {}
  };
  auto form = std::make_unique<TLeftForm>();
  const HWND window = form->Handle();
  ASSERT_EQ(TWindow::FromHandle(window), form.get());
  form.reset();
  ASSERT_TRUE(IsWindow(window));
  EXPECT_EQ(TWindow::FromHandle(window), nullptr);
  // Would reach the form's sizing handlers.
  SetWindowPos(window, nullptr, 0, 0, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  EXPECT_TRUE(DestroyWindow(window));
}

// ---------------------------------------------------------------- the program

TEST(Program, ExePathIsTheFullPathOfThisProgram) {
  const std::string name = ExePath();
  // 15 is the length of "\test_forms.exe"; a shorter name would make size() - 15 wrap around.
  ASSERT_GT(name.size(), 15u);
  EXPECT_EQ(name.substr(name.size() - 15), "\\test_forms.exe");
  EXPECT_NE(GetFileAttributesW(Widen(name).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Program, MessageLoopHandlesMessagesUntilTheQuitAndReturnsItsCode) {
  const TCollectedErrors errors;
  TTestForm form;
  form.OKClick = [] { PostQuitMessage(3); };
  // Posted before the loop starts, since the loop returns only on a quit message and this click is
  // what brings it.
  PostMessageW(form.OK.Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(RunMessageLoop(), 3);
  EXPECT_TRUE(errors.Messages.empty());
  EXPECT_EQ(form.Events, std::vector<std::string>{}) << "the loop shows no window";
}

}  // namespace
