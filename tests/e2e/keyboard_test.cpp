// The keys, typed through the X server's input path (XTest): P held and
// released, auto-repeat, modifiers, focus lost while P is held, other keys,
// Escape and a quick tap of it (pressed and released within one frame).
// Runs that press keys must print nothing beyond the version line.
#include "program_run.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>

namespace {

// Quick auto-repeat, so that holding a key repeats within a few frames.
class KeyboardRun : public testing::Test {
protected:
    void SetUp() override
    {
        RunOptions options;
        options.xvfbArgs = {"-ardelay", "100", "-arinterval", "20"};
        run_ = std::make_unique<ProgramRun>(options);
        window_ = run_->window(budget_.left());
        ASSERT_NE(window_, 0u) << run_->process().err();
        ASSERT_TRUE(waitFor(showsTriangle)) << why_;
    }

    void TearDown() override
    {
        // SetUp may have failed before the program started
        if (!run_)
            return;
        if (!run_->process().ended()) {
            run_->x().pressKey(XK_Escape);
            EXPECT_EQ(run_->finish(), 0) << "no exit after Escape";
        }
        // keys print nothing: to the end of the run, the version line alone
        if (run_->process().ended()) {
            EXPECT_TRUE(isVersionLineAlone(run_->process().out()))
                << "not the version line alone:\n"
                << run_->process().out();
        }
        EXPECT_EQ(run_->process().err(), "");
    }

    bool waitFor(bool (*shows)(const Image&, std::string*))
    {
        return run_->waitToShow(shows, &why_, budget_.left());
    }

    // Lets the program handle everything sent so far: the key events reach
    // the window, then a few frames are presented after them.
    void settle() { ASSERT_TRUE(run_->x().waitForFrames(3, budget_.left())) << "no frames"; }

    // every wait of a test, inside its ctest limit (120 s)
    Budget budget_{100s};
    std::unique_ptr<ProgramRun> run_;
    WindowId window_ = 0;
    std::string why_;
};

TEST_F(KeyboardRun, HoldingPDrawsTheOutlineUntilReleased)
{
    run_->x().pressKey(XK_p);
    EXPECT_TRUE(waitFor(showsOutline)) << why_;
    run_->x().releaseKey(XK_p);
    EXPECT_TRUE(waitFor(showsTriangle)) << why_;
    run_->x().pressKey(XK_p);
    EXPECT_TRUE(waitFor(showsOutline)) << why_;
    run_->x().releaseKey(XK_p);
    EXPECT_TRUE(waitFor(showsTriangle)) << why_;
}

TEST_F(KeyboardRun, AutoRepeatWhileHeldKeepsTheOutline)
{
    run_->x().pressKey(XK_p);
    ASSERT_TRUE(waitFor(showsOutline)) << why_;
    int pressesAtStart = run_->x().keyPressesSeen();
    // every frame while the repeats arrive must still be the outline
    while (run_->x().keyPressesSeen() < pressesAtStart + 10) {
        ASSERT_TRUE(run_->x().waitForFrames(1, budget_.left())) << "no frame while P repeats";
        ASSERT_TRUE(showsOutline(run_->x().capture(window_), &why_)) << why_;
    }
    settle();
    EXPECT_TRUE(showsOutline(run_->x().capture(window_), &why_)) << why_;
    run_->x().releaseKey(XK_p);
    EXPECT_TRUE(waitFor(showsTriangle)) << why_;
}

TEST_F(KeyboardRun, EscapeEndsTheRunWithZero)
{
    run_->x().pressKey(XK_Escape);
    // held down: its repeats must not matter
    EXPECT_EQ(run_->finish(), 0) << "no exit after Escape";
    run_->x().releaseKey(XK_Escape);
}

TEST_F(KeyboardRun, AQuickTapOfEscapeEndsTheRunWithZero)
{
    run_->x().tapKey(XK_Escape);
    EXPECT_EQ(run_->finish(), 0) << "no exit after a tap of Escape";
}

// Every other key of the keyboard, from the server's own table of its keys:
// held down, then released, in turn, with P up and while P is held, it
// changes nothing that is drawn, while held or after, and the program goes
// on.
TEST_F(KeyboardRun, EveryOtherKeyOfTheKeyboardChangesNothingDrawn)
{
    const unsigned long actedOn[] = {BRIMVALE_EXPECTED_X_KEYS};
    std::vector<unsigned long> keys;
    for (unsigned long key : run_->x().keyboardKeysyms())
        if (std::find(std::begin(actedOn), std::end(actedOn), key) == std::end(actedOn))
            keys.push_back(key);
    ASSERT_GT(keys.size(), 40u) << "the server's keyboard has too few keys to tell";
    for (bool pHeld : {false, true}) {
        if (pHeld) {
            run_->x().pressKey(XK_p);
            ASSERT_TRUE(waitFor(showsOutline)) << why_;
        }
        Picture shown = pHeld ? showsOutline : showsTriangle;
        for (unsigned long key : keys) {
            for (bool down : {true, false}) {
                if (down)
                    run_->x().pressKey(key);
                else
                    run_->x().releaseKey(key);
                settle();
                ASSERT_TRUE(shown(run_->x().capture(window_), &why_))
                    << (down ? "while " : "after ") << XSession::keysymName(key)
                    << (down ? " is held" : " was released") << (pHeld ? " with P held: " : ": ")
                    << why_;
            }
        }
        if (pHeld)
            run_->x().releaseKey(XK_p);
    }
    EXPECT_TRUE(waitFor(showsTriangle)) << why_;
    EXPECT_TRUE(run_->process().running()) << "the program " << run_->process().wait(0ms);
}

struct ModifierCase {
    const char* name;
    unsigned long key;
    bool locks; // pressed and released before P, like Caps Lock
};

void PrintTo(const ModifierCase& c, std::ostream* os)
{
    *os << c.name;
}

class ModifiedP : public KeyboardRun, public testing::WithParamInterface<ModifierCase> {};

TEST_P(ModifiedP, BehavesLikeP)
{
    const ModifierCase& modifier = GetParam();
    run_->x().pressKey(modifier.key);
    if (modifier.locks)
        run_->x().releaseKey(modifier.key);
    run_->x().pressKey(XK_p);
    EXPECT_TRUE(waitFor(showsOutline)) << why_;
    run_->x().releaseKey(XK_p);
    EXPECT_TRUE(waitFor(showsTriangle)) << why_;
    if (modifier.locks)
        run_->x().pressKey(modifier.key);
    run_->x().releaseKey(modifier.key);
}

INSTANTIATE_TEST_SUITE_P(Modifiers, ModifiedP,
                         testing::Values(ModifierCase{"Shift", XK_Shift_L, false},
                                         ModifierCase{"Control", XK_Control_L, false},
                                         ModifierCase{"Alt", XK_Alt_L, false},
                                         ModifierCase{"CapsLock", XK_Caps_Lock, true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(KeyboardRun, LosingFocusWhileHoldingPDrawsFilled)
{
    run_->x().focus(window_);
    run_->x().pressKey(XK_p);
    ASSERT_TRUE(waitFor(showsOutline)) << why_;
    run_->x().moveFocusAway();
    EXPECT_TRUE(waitFor(showsTriangle)) << why_;
    run_->x().releaseKey(XK_p);
    run_->x().focus(window_);
}

} // namespace
