// What can be seen of the program while it runs: its output before it
// ends, its drawing in a resized window, the order it opens its files in.
#include "program_run.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(RunningProgram, DiagnosticsAreOutBeforeItEnds)
{
    // with no shader files there is a file line, then compile and link blocks;
    // each is flushed, so a console shows them while the window is open
    RunOptions options;
    options.prepare = [](const WorkDir&) {};
    options.unset = {"MESA_DEBUG"};
    Budget budget(100s);
    ProgramRun run(options);
    ASSERT_NE(run.window(budget.left()), 0u) << "no window: " << run.process().err();
    std::string why;
    ASSERT_TRUE(run.waitToShow(showsOnlyBackground, &why, budget.left())) << why;
    const std::string out = run.process().out();
    EXPECT_NE(out.find(expected::filePrefix), std::string::npos)
        << "not yet written while the window shows:\n"
        << out;
    const auto link = out.find(expected::linkPrefix + "PROGRAM\n");
    ASSERT_NE(link, std::string::npos) << "no link block while the window shows:\n" << out;
    EXPECT_NE(out.find(expected::dashLine + "\n", link), std::string::npos)
        << "the link block is not whole while the window shows:\n"
        << out;
    run.x().requestClose(run.window());
    EXPECT_EQ(run.finish(), 0) << "no exit after the close request";
    EXPECT_EQ(run.process().err(), "");
}

struct ResizeCase {
    const char* name;
    int width;
    int height;
};

void PrintTo(const ResizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ResizedWindow : public testing::TestWithParam<ResizeCase> {};

TEST_P(ResizedWindow, KeepsDrawingAtItsFirstSizeFromTheLowerLeft)
{
    // the viewport is never set again, so the picture keeps its first
    // extent, anchored where GL's origin is: the lower left corner
    const ResizeCase& c = GetParam();
    Budget budget(100s);
    ProgramRun run;
    WindowId window = run.window(budget.left());
    ASSERT_NE(window, 0u) << "no window: " << run.process().err();
    std::string why;
    ASSERT_TRUE(run.waitToShow(showsTriangle, &why, budget.left())) << why;

    run.x().resize(window, c.width, c.height);
    const int top = c.height - expected::height;
    const bool shown = run.x().waitForImage(
        window,
        [&](const Image& image) {
            return image.width == c.width && image.height == c.height &&
                   showsTriangleAt(image, 0, top, &why);
        },
        budget.left());
    EXPECT_TRUE(shown) << "at " << c.width << "x" << c.height << ": " << why;
    run.x().requestClose(run.window());
    EXPECT_EQ(run.finish(), 0) << "no exit after the close request";
    EXPECT_EQ(run.process().err(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ResizedWindow,
    testing::Values(ResizeCase{"Larger", expected::width * 5 / 4, expected::height * 7 / 6},
                    ResizeCase{"Smaller", expected::width * 4 / 5, expected::height * 4 / 5},
                    ResizeCase{"WiderButLower", expected::width * 6 / 5,
                               expected::height * 7 / 10}),
    [](const auto& param) { return std::string(param.param.name); });

struct OpenCase {
    const char* name;
    std::function<void(const WorkDir&)> prepare;
    std::vector<std::string> opened; // the shader files opened, in order
};

void PrintTo(const OpenCase& c, std::ostream* os)
{
    *os << c.name;
}

// The shader files a run tried to open, in order, from strace's record.
std::vector<std::string> shaderOpens(const std::string& record)
{
    std::vector<std::string> opened;
    std::istringstream lines(record);
    std::string line;
    while (std::getline(lines, line)) {
        for (const auto& name : {shaderFiles::vertex, shaderFiles::fragment})
            if (line.find("\"" + name + "\"") != std::string::npos)
                opened.push_back(name);
    }
    return opened;
}

class FileOpens : public testing::TestWithParam<OpenCase> {};

TEST_P(FileOpens, VertexFirstAndTheFragmentNotAfterAFailedVertex)
{
    const OpenCase& c = GetParam();
    RunOptions options;
    options.prepare = c.prepare;
    options.launcher = {"strace", "-f", "-qq", "-e", "trace=open,openat", "-o", "opens.txt"};
    Budget budget(100s);
    ProgramRun run(options);
    ASSERT_NE(run.window(budget.left()), 0u) << "no window under strace: " << run.process().err();
    run.x().requestClose(run.window());
    ASSERT_EQ(run.finish(), 0) << "no exit after the close request: " << run.process().err();
    EXPECT_EQ(shaderOpens(readFile(run.dir().file("opens.txt"))), c.opened);
}

const OpenCase openCases[] = {
    {"BothFiles", copyShippedShaders, {shaderFiles::vertex, shaderFiles::fragment}},
    {"NoVertexFile",
     [](const WorkDir& dir) {
         dir.write(shaderFiles::fragment, shippedShader(shaderFiles::fragment));
     },
     {shaderFiles::vertex}},
    {"NoFragmentFile",
     [](const WorkDir& dir) { dir.write(shaderFiles::vertex, shippedShader(shaderFiles::vertex)); },
     {shaderFiles::vertex, shaderFiles::fragment}},
};

INSTANTIATE_TEST_SUITE_P(Files, FileOpens, testing::ValuesIn(openCases),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
