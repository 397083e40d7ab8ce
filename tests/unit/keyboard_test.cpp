// The key handler, called as GLFW calls it, on a window without a GL
// context: Escape's close flag, P's outline flag, and every other key GLFW
// names changing neither (tests/expected/ names the keys the program acts on).
#include "gl_test_context.h"
#include "keyboard.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <expected.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

struct KeyCase {
    int key;
    int action;
    int mods;
    bool heldBefore;
    bool heldAfter;
    bool closes;
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << "key " << c.key << " action " << c.action << " mods " << c.mods << " held "
        << c.heldBefore;
}

constexpr int shift = GLFW_MOD_SHIFT;
constexpr int ctrlCaps = GLFW_MOD_CONTROL | GLFW_MOD_CAPS_LOCK;

const KeyCase keyCases[] = {
    // P: press holds, release lets go, repeat leaves things as they are
    {GLFW_KEY_P, GLFW_PRESS, 0, false, true, false},
    {GLFW_KEY_P, GLFW_PRESS, 0, true, true, false},
    {GLFW_KEY_P, GLFW_RELEASE, 0, true, false, false},
    {GLFW_KEY_P, GLFW_RELEASE, 0, false, false, false},
    {GLFW_KEY_P, GLFW_REPEAT, 0, true, true, false},
    {GLFW_KEY_P, GLFW_REPEAT, 0, false, false, false},
    {GLFW_KEY_P, GLFW_PRESS, shift, false, true, false},
    {GLFW_KEY_P, GLFW_PRESS, ctrlCaps, false, true, false},
    {GLFW_KEY_P, GLFW_RELEASE, shift, true, false, false},
    // Escape: only a press closes
    {GLFW_KEY_ESCAPE, GLFW_PRESS, 0, false, false, true},
    {GLFW_KEY_ESCAPE, GLFW_PRESS, shift, true, true, true},
    {GLFW_KEY_ESCAPE, GLFW_RELEASE, 0, false, false, false},
    {GLFW_KEY_ESCAPE, GLFW_REPEAT, 0, true, true, false},
    // anything else does nothing
    {GLFW_KEY_O, GLFW_PRESS, 0, false, false, false},
    {GLFW_KEY_Q, GLFW_RELEASE, 0, true, true, false},
    {GLFW_KEY_KP_0, GLFW_PRESS, 0, false, false, false},
    {GLFW_KEY_F1, GLFW_PRESS, 0, true, true, false},
    {GLFW_KEY_SPACE, GLFW_PRESS, 0, false, false, false},
    {GLFW_KEY_LEFT_SHIFT, GLFW_PRESS, shift, true, true, false},
    {GLFW_KEY_UNKNOWN, GLFW_PRESS, 0, true, true, false},
};

class OnKey : public testing::TestWithParam<KeyCase> {
protected:
    void TearDown() override
    {
        glfwSetWindowShouldClose(testWindow(), GLFW_FALSE);
        wireframeHeld = false;
    }
};

TEST_P(OnKey, ChangesOnlyWhatTheKeyAndActionSay)
{
    const KeyCase& c = GetParam();
    wireframeHeld = c.heldBefore;
    glfwSetWindowShouldClose(testWindow(), GLFW_FALSE);

    onKey(testWindow(), c.key, 0, c.action, c.mods);

    EXPECT_EQ(wireframeHeld, c.heldAfter);
    EXPECT_EQ(glfwWindowShouldClose(testWindow()) != 0, c.closes);
}

INSTANTIATE_TEST_SUITE_P(Events, OnKey, testing::ValuesIn(keyCases));

// Every key GLFW names but those the program acts on, each action, held or
// not: neither the outline nor the close flag changes. A new key that sets
// either fails here until it is named in tests/expected/ and given cases of
// its own above; one that changes anything else is seen in what the window
// draws (KeyboardRun.EveryOtherKeyOfTheKeyboardChangesNothingDrawn).
TEST(OnKey, EveryOtherKeyChangesNothing)
{
    const int handled[] = {BRIMVALE_EXPECTED_KEYS};
    for (int key = GLFW_KEY_SPACE; key <= GLFW_KEY_LAST; ++key) {
        if (std::find(std::begin(handled), std::end(handled), key) != std::end(handled))
            continue;
        for (int action : {GLFW_PRESS, GLFW_REPEAT, GLFW_RELEASE})
            for (bool held : {false, true}) {
                wireframeHeld = held;
                glfwSetWindowShouldClose(testWindow(), GLFW_FALSE);
                onKey(testWindow(), key, 0, action, 0);
                EXPECT_EQ(wireframeHeld, held) << "key " << key << " action " << action;
                EXPECT_FALSE(glfwWindowShouldClose(testWindow()))
                    << "key " << key << " action " << action;
            }
    }
    wireframeHeld = false;
}

TEST(OnKey, ScancodeIsIgnored)
{
    wireframeHeld = false;
    onKey(testWindow(), GLFW_KEY_P, 9999, GLFW_PRESS, 0);
    EXPECT_TRUE(wireframeHeld);
    onKey(testWindow(), GLFW_KEY_O, glfwGetKeyScancode(GLFW_KEY_P), GLFW_RELEASE, 0);
    EXPECT_TRUE(wireframeHeld);
    wireframeHeld = false;
}

} // namespace
