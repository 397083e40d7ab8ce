// The Windows executable under Wine, checked as the native one is: output,
// window, pixels, keys and exit status.
#include "program_run.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace {

// Windows text output ends its lines with CR LF.
const std::regex versionLine(R"([0-9]+\.[0-9]+[^\r\n]*\r\n)");

RunOptions underWine()
{
    RunOptions options;
    options.launcher = {"wine"};
    return options;
}

// Each run has an X server of its own; the prefix's wineserver must not
// outlive it, or the next run would reach the old display.
class WineRun : public testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(std::system("wineserver -k; wineserver -w"), 0); }
};

TEST_F(WineRun, DrawsTheTriangleOutlinesItWhilePIsHeldAndEndsOnEscape)
{
    ProgramRun run(underWine());
    WindowId window = run.window(120s);
    ASSERT_NE(window, 0u) << run.process().err();
    EXPECT_EQ(run.windowShape(), "Brimvale_Shaders 800x600");

    std::string why;
    EXPECT_TRUE(run.waitToShow(showsTriangle, &why, 60s)) << why;
    run.x().pressKey(XK_p);
    EXPECT_TRUE(run.waitToShow(showsOutline, &why, 60s)) << why;
    run.x().releaseKey(XK_p);
    EXPECT_TRUE(run.waitToShow(showsTriangle, &why, 60s)) << why;

    run.x().pressKey(XK_Escape);
    run.x().releaseKey(XK_Escape);
    EXPECT_EQ(run.finish(60s), 0) << run.process().err();
    EXPECT_TRUE(std::regex_match(run.process().out(), versionLine)) << run.process().out();
    EXPECT_FALSE(mesaReportedUserErrors(run.process().err())) << run.process().err();
}

TEST_F(WineRun, MissingShadersGiveTheFileLineAndStillAWindow)
{
    RunOptions options = underWine();
    options.prepare = [](const WorkDir&) {};
    ProgramRun run(options);
    WindowId window = run.window(120s);
    ASSERT_NE(window, 0u) << run.process().err();
    std::string why;
    EXPECT_TRUE(run.waitToShow(showsOnlyBackground, &why, 60s)) << why;
    run.x().pressKey(XK_Escape);
    run.x().releaseKey(XK_Escape);
    EXPECT_EQ(run.finish(60s), 0) << run.process().err();

    std::smatch version;
    const std::string& out = run.process().out();
    ASSERT_TRUE(
        std::regex_search(out, version, versionLine, std::regex_constants::match_continuous))
        << out;
    const std::string fileLine =
        "ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: basic_ios::clear: iostream error\r\n";
    EXPECT_EQ(out.compare(static_cast<size_t>(version.length()), fileLine.size(), fileLine), 0)
        << out;
}

} // namespace
