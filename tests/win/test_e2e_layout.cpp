// The setup window as it appears on the screen: every size is designed for 96 dpi and scales with
// the system's setting. Run once in the ordinary prefix and once in a prefix set to 144 dpi:
//   test_e2e_layout [--expect-dpi=N]      (96 when not given)
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/Agent.h"
#include "support/StandIn.h"

namespace e2e {

using namespace support;
namespace {

// main sets this before the tests run. SetUp compares it with the measured setting, so a prefix at
// the wrong scaling fails instead of passing with expectations scaled to match it.
int ExpectedDpi = 96;

struct Box {
    const char* Name;
    int Left, Top, Width, Height;  // in the client area, at 96 dpi; Height < 0: not fixed
};

// Position, then size: a rectangle from (10,20) to (110,45) prints as "(10,20 100x25)".
std::string Describe(const RECT& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top) + ")";
}

class Layout : public testing::Test {
protected:
    // A failed assertion here makes googletest skip the test body, so the tests use agent_ and
    // window_ without checking them again.
    void SetUp() override
    {
        KillProcessesBelow(TempFolder::Root());
        HDC screen = GetDC(nullptr);
        dpi_ = GetDeviceCaps(screen, LOGPIXELSX);
        ReleaseDC(nullptr, screen);
        ASSERT_EQ(dpi_, ExpectedDpi) << "the Wine prefix does not run at the scaling this run expects";
        agent_.emplace(folder_);
        agent_->Start();
        window_ = agent_->Window();
        ASSERT_TRUE(window_ && Visible(window_));
    }

    // MulDiv rounds to the nearest pixel: at 144 dpi a designed 130 becomes 195, and 25 becomes
    // 37.5 and so 38.
    int Scaled(int value) const { return MulDiv(value, dpi_, 96); }

    void ExpectBox(HWND control, const Box& box) const
    {
        // The assertion leaves only this function; the caller goes on to its next control.
        ASSERT_TRUE(control) << box.Name << " not found";
        const RECT r = RectIn(control, window_);
        SCOPED_TRACE(testing::Message() << box.Name << " at " << Describe(r) << ", designed " << box.Left << ',' << box.Top
                                        << ' ' << box.Width << 'x' << box.Height << " at 96 dpi, now " << dpi_);
        // The pixel of tolerance covers edges and sizes rounded separately. At 144 dpi 207 becomes
        // 311 and 282 becomes 423, which leaves a width of 112, while the designed 75 scales to
        // 113.
        EXPECT_NEAR(r.left, Scaled(box.Left), 1);
        EXPECT_NEAR(r.top, Scaled(box.Top), 1);
        EXPECT_NEAR(r.right - r.left, Scaled(box.Width), 1);
        if (box.Height >= 0) {
            EXPECT_NEAR(r.bottom - r.top, Scaled(box.Height), 1);
        }
    }

    // Declared before agent_ and so destroyed after it: the agent is gone before its folder.
    TempFolder folder_;
    std::optional<Agent> agent_;
    HWND window_ = nullptr;
    int dpi_ = 0;
};

TEST_F(Layout, ClientAreaIs285By130At96Dpi)
{
    RECT client{};
    GetClientRect(window_, &client);
    EXPECT_NEAR(client.right, Scaled(285), 1);
    EXPECT_NEAR(client.bottom, Scaled(130), 1);
}

TEST_F(Layout, ControlsSitWhereTheFormPutsThem)
{
    const auto hide = agent_->HidePicker();
    const auto setup = agent_->SetupPicker();
    ASSERT_TRUE(hide.Key && setup.Key) << "expected two pickers of two lists each";

    ExpectBox(FindChildByText(window_, L"Static", L"テモまっしぐら(&H):"), {"Label1", 0, 0, 97, 25});
    ExpectBox(FindChildByText(window_, L"Static", L"セットアップ画面(&S):"), {"Label2", 0, 72, 97, 25});
    ExpectBox(agent_->OkButton(), {"OKButton", 207, 104, 75, 25});
    // The measured control is the panel around both lists, reached through the key list. Its
    // height is not fixed here; PickerIsAListHighAndSplitInHalves compares it with the list.
    ExpectBox(GetParent(hide.Key), {"HideKey", 96, 0, 185, -1});
    ExpectBox(agent_->AutoStartCheck(), {"AutoStartCheck", 0, 32, 281, 17});
    ExpectBox(GetParent(setup.Key), {"SetupKey", 100, 72, 181, -1});
    ExpectBox(agent_->ShowStartCheck(), {"ShowStartCheck", 0, 50, 281, 17});
}

TEST_F(Layout, PickerIsAListHighAndSplitInHalves)
{
    for (const auto& picker : {agent_->HidePicker(), agent_->SetupPicker()}) {
        ASSERT_TRUE(picker.Modifiers && picker.Key);
        HWND panel = GetParent(picker.Key);
        ASSERT_EQ(GetParent(picker.Modifiers), panel);
        RECT outer{}, inner{}, modifiers{}, key{};
        GetWindowRect(panel, &outer);
        GetClientRect(panel, &inner);
        GetWindowRect(picker.Modifiers, &modifiers);
        GetWindowRect(picker.Key, &key);
        SCOPED_TRACE(testing::Message() << "picker " << Describe(outer) << ", lists " << Describe(modifiers) << ' '
                                        << Describe(key));
        // The picker is as high as its list minus 2 (the minimum and maximum height).
        EXPECT_NEAR(outer.bottom - outer.top, key.bottom - key.top - 2, 1);
        // Whole-number division: a client width of 185 gives this list 92 and leaves 93 for the
        // key list.
        EXPECT_EQ(modifiers.right - modifiers.left, inner.right / 2) << "modifier list: half the client width";
        EXPECT_LE(modifiers.right, key.left + 1) << "the lists overlap";
        EXPECT_LE(key.right, outer.right) << "the key list sticks out";
        EXPECT_GE(key.right, outer.right - 3) << "the key list does not fill the rest";
    }
}

TEST_F(Layout, FontScalesWithTheControls)
{
    // The list's selection field holds one line of the 12-pixel form font.
    DWORD_PTR field = 0;
    // The timed send keeps a hung agent from hanging the test: after 5 seconds it returns zero.
    // The height comes back in field, and -1 asks for the selection field instead of a list item.
    ASSERT_TRUE(SendMessageTimeoutW(agent_->HidePicker().Key, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0,
                                    SMTO_BLOCK, 5000, &field));
    EXPECT_GE(static_cast<int>(field), Scaled(12));
    EXPECT_LT(static_cast<int>(field), Scaled(24)) << "much larger than one line of a 12-pixel font";
}

TEST_F(Layout, FixedSingleBorderWithMinimiseButNoMaximise)
{
    const auto style = static_cast<DWORD>(GetWindowLongW(window_, GWL_STYLE));
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME) << "the window can be resized";
}

TEST_F(Layout, PlacedAtItsDesignedPosition)
{
    if (dpi_ != 96) {
        GTEST_SKIP() << "the position is given for 96 dpi only";
    }
    RECT frame{};
    GetWindowRect(window_, &frame);
    EXPECT_EQ(frame.left, 345);
    EXPECT_EQ(frame.top, 413);
}

}  // namespace
}  // namespace e2e

int main(int argc, char** argv)
{
    // Read sizes in real pixels whatever the scaling; an unaware test would see them mapped.
    SetProcessDPIAware();
    // Removes the flags googletest knows from argv, so the loop below sees what is left.
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        // 13 is the length of the prefix, so "--expect-dpi=144" is read from "144". Text that is
        // no number gives 0, which makes SetUp fail in each test.
        if (std::strncmp(argv[i], "--expect-dpi=", 13) == 0) {
            e2e::ExpectedDpi = std::atoi(argv[i] + 13);
        }
    }
    return RUN_ALL_TESTS();
}
