// Each case of bad_shader_files.h's table, on Linux: it prints exactly its
// diagnostics after the version line, nothing on standard error (run
// without MESA_DEBUG, as on a desktop), shows what it must, and the run
// goes on to a normal close.
#include "bad_shader_files.h"
#include "program_run.h"

#include <gtest/gtest.h>

namespace {

class BadShaderFiles : public testing::TestWithParam<BadShaderFile> {};

TEST_P(BadShaderFiles, PrintExactlyTheirDiagnosticsAndTheRunGoesOn)
{
    const BadShaderFile& c = GetParam();
#ifdef BRIMVALE_SANITIZED
    if (c.needsThrowingAllocation)
        GTEST_SKIP() << "under ASan a failed operator new ends the run instead of throwing";
#endif
    RunOptions options;
    options.prepare = c.prepare;
    // as on a desktop: Mesa's debug report of drawing with an unlinked
    // program would be the only text on standard error
    options.unset = {"MESA_DEBUG"};
    // all of it inside the test's ctest limit (120 s)
    Budget budget(100s);
    ProgramRun run(options);
    WindowId window = run.window(budget.left());
    ASSERT_NE(window, 0u) << "no window: " << run.process().err();
    std::string why;
    EXPECT_TRUE(run.waitToShow(c.picture, &why, budget.left())) << why;
    run.x().requestClose(run.window());
    ASSERT_EQ(run.finish(), 0) << "no exit after the close request: " << run.process().err();
    expectDiagnostics(run.process().out(), c, linuxRuntime);
    EXPECT_EQ(run.process().err(), "");
}

INSTANTIATE_TEST_SUITE_P(Files, BadShaderFiles, testing::ValuesIn(badShaderFiles()),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
