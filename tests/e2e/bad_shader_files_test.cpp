// Shader files a learner can end up with: a directory, a dangling link,
// binary garbage, Windows line ends (and a typo with them, which must be
// reported on its own line), tens of megabytes, 2 TiB (sparse), a named
// pipe (whose size is known only once it is read), stages that compile but
// do not link. Each prints exactly its diagnostics after
// the version line, nothing on standard error (run without MESA_DEBUG, as on
// a desktop), and the run goes on to a normal close.
#include "program_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace {

struct BadFilesCase {
    const char* name;
    std::function<void(const WorkDir&)> prepare;
    std::string fileLine;                 // the file problem line, or empty for none
    std::vector<std::string> failedKinds; // the diagnostic blocks, in order
    Picture picture;
    // ASan's operator new ends the run where the C++ runtime's throws bad_alloc
    bool needsThrowingAllocation = false;
    std::string logHas = {}; // a text the driver's log must hold, where it is the point
};

void PrintTo(const BadFilesCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string withWindowsLineEnds(const std::string& text)
{
    std::string converted;
    for (char c : text) {
        if (c == '\n')
            converted += '\r';
        converted += c;
    }
    return converted;
}

std::string garbage()
{
    std::mt19937 random(7);
    std::string bytes;
    for (int i = 0; i < 4096; ++i)
        bytes += static_cast<char>(1 + random() % 255); // no NUL, so all of it is compiled
    return bytes;
}

// A valid shader behind tens of megabytes of comment lines.
std::string hugeVertexShader()
{
    std::string shader = shippedShader(shaderFiles::vertex);
    auto afterVersion = shader.find('\n') + 1;
    std::string padding;
    const std::string line = "// " + std::string(76, 'x') + "\n";
    padding.reserve(40u << 20);
    while (padding.size() < (40u << 20))
        padding += line;
    return shader.substr(0, afterVersion) + padding + shader.substr(afterVersion);
}

const std::string fragmentWithMismatchedInput = "#version 330 core\n"
                                                "in vec4 vertexColor;\n"
                                                "out vec4 fragColor;\n"
                                                "void main() { fragColor = vertexColor; }\n";

const std::string tooLargeLine =
    expected::fileLine("cannot hold the whole file in memory: Cannot allocate memory");

// Mesa fails an empty vertex stage at compile time and the pair at link time.
const std::vector<std::string> emptyStages = {"VERTEX", "FRAGMENT", "PROGRAM"};

const BadFilesCase badFilesCases[] = {
    {"VertexFileIsADirectory",
     [](const WorkDir& dir) {
         std::filesystem::create_directory(dir.file(shaderFiles::vertex));
         dir.write(shaderFiles::fragment, shippedShader(shaderFiles::fragment));
     },
     directoryErrorLine, emptyStages, showsOnlyBackground},
    {"FragmentFileIsADirectory",
     [](const WorkDir& dir) {
         dir.write(shaderFiles::vertex, shippedShader(shaderFiles::vertex));
         std::filesystem::create_directory(dir.file(shaderFiles::fragment));
     },
     directoryErrorLine, emptyStages, showsOnlyBackground},
    {"FragmentFileIsADanglingLink",
     [](const WorkDir& dir) {
         dir.write(shaderFiles::vertex, shippedShader(shaderFiles::vertex));
         std::filesystem::create_symlink("nowhere.fs", dir.file(shaderFiles::fragment));
     },
     openErrorLine, emptyStages, showsOnlyBackground},
    {"VertexFileIsBinaryGarbage",
     [](const WorkDir& dir) {
         dir.write(shaderFiles::vertex, garbage());
         dir.write(shaderFiles::fragment, shippedShader(shaderFiles::fragment));
     },
     "",
     {"VERTEX", "PROGRAM"},
     showsOnlyBackground},
    {"WindowsLineEnds",
     [](const WorkDir& dir) {
         dir.write(shaderFiles::vertex, withWindowsLineEnds(shippedShader(shaderFiles::vertex)));
         dir.write(shaderFiles::fragment,
                   withWindowsLineEnds(shippedShader(shaderFiles::fragment)));
     },
     "",
     {},
     showsTriangle},
    // a typo is reported on its own line, not on one counted twice per CR LF
    {"WindowsLineEndsAndATypo",
     [](const WorkDir& dir) {
         dir.write(shaderFiles::vertex, withWindowsLineEnds(vertexWithTypo()));
         dir.write(shaderFiles::fragment,
                   withWindowsLineEnds(shippedShader(shaderFiles::fragment)));
     },
     "",
     {"VERTEX", "PROGRAM"},
     showsOnlyBackground,
     false,
     typoDiagnostic()},
    {"VeryLargeVertexFile",
     [](const WorkDir& dir) {
         dir.write(shaderFiles::vertex, hugeVertexShader());
         dir.write(shaderFiles::fragment, shippedShader(shaderFiles::fragment));
     },
     "",
     {},
     showsTriangle},
    // 2 TiB of nothing, sparse, so it costs no disk: more than any memory
    // here can hold
    {"VertexFileTooLargeToHold",
     [](const WorkDir& dir) {
         dir.write(shaderFiles::vertex, "");
         std::filesystem::resize_file(dir.file(shaderFiles::vertex), std::uintmax_t(2) << 40);
         dir.write(shaderFiles::fragment, shippedShader(shaderFiles::fragment));
     },
     tooLargeLine, emptyStages, showsOnlyBackground, true},
    // a file whose size is not known before it is read, fed by another
    // program, which gives up after a minute if it is never read
    {"VertexFileIsANamedPipe",
     [](const WorkDir& dir) {
         dir.write("feed.vs", shippedShader(shaderFiles::vertex));
         dir.write(shaderFiles::fragment, shippedShader(shaderFiles::fragment));
         const std::string pipe = dir.file(shaderFiles::vertex).string();
         if (mkfifo(pipe.c_str(), 0600) != 0)
             throw std::runtime_error("cannot make the named pipe " + pipe);
         const std::string feed = "timeout 60 sh -c 'cat \"$0\" > \"$1\"' '" +
                                  dir.file("feed.vs").string() + "' '" + pipe + "' &";
         if (std::system(feed.c_str()) != 0)
             throw std::runtime_error("cannot feed the named pipe");
     },
     "",
     {},
     showsTriangle},
    {"StagesCompileButDoNotLink",
     [](const WorkDir& dir) {
         dir.write(shaderFiles::vertex, shippedShader(shaderFiles::vertex));
         dir.write(shaderFiles::fragment, fragmentWithMismatchedInput);
     },
     "",
     {"PROGRAM"},
     showsOnlyBackground},
};

// The output after the version line: the file line, then one block per
// failed stage or program, each the driver's log between a header and the
// dash line.
void expectDiagnostics(const std::string& out, const BadFilesCase& c)
{
    const size_t version = versionLineLength(out);
    ASSERT_NE(version, 0u) << "no version line first:\n" << out;
    std::string rest = out.substr(version);
    ASSERT_EQ(rest.substr(0, c.fileLine.size()), c.fileLine) << out;
    rest = rest.substr(c.fileLine.size());
    EXPECT_EQ(diagnosticKinds(rest, &rest), c.failedKinds) << out;
    EXPECT_EQ(rest, "") << "printed beyond the diagnostics:\n" << out;
    if (!c.logHas.empty()) {
        EXPECT_NE(out.find(c.logHas), std::string::npos) << "no " << c.logHas << " in:\n" << out;
    }
}

class BadShaderFiles : public testing::TestWithParam<BadFilesCase> {};

TEST_P(BadShaderFiles, PrintExactlyTheirDiagnosticsAndTheRunGoesOn)
{
    const BadFilesCase& c = GetParam();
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
    expectDiagnostics(run.process().out(), c);
    EXPECT_EQ(run.process().err(), "");
}

INSTANTIATE_TEST_SUITE_P(Files, BadShaderFiles, testing::ValuesIn(badFilesCases),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
