#include "bad_shader_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

const std::string& RuntimeWords::of(Runtime runtime) const
{
    const std::string& own = runtime == Runtime::Llvm    ? llvm
                             : runtime == Runtime::MinGw ? minGw
                                                         : gnu;
    return own.empty() ? gnu : own;
}

void PrintTo(const BadShaderFile& c, std::ostream* os)
{
    *os << c.name;
}

namespace {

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

// A vertex stage whose log is longer than the program prints of one.
std::string vertexWithALongLog()
{
    std::string source = "#version 330 core\nvoid main() {\n";
    for (int i = 0; i < 200; ++i)
        source += "  float v" + std::to_string(i) + " = undeclared" + std::to_string(i) + ";\n";
    return source + "  gl_Position = vec4(0.0);\n}\n";
}

const std::string fragmentWithMismatchedInput = "#version 330 core\n"
                                                "in vec4 vertexColor;\n"
                                                "out vec4 fragColor;\n"
                                                "void main() { fragColor = vertexColor; }\n";

void writeVertex(const WorkDir& dir, const std::string& text)
{
    dir.write(shaderFiles::vertex, text);
}

void writeFragment(const WorkDir& dir, const std::string& text)
{
    dir.write(shaderFiles::fragment, text);
}

void shippedVertex(const WorkDir& dir)
{
    writeVertex(dir, shippedShader(shaderFiles::vertex));
}

void shippedFragment(const WorkDir& dir)
{
    writeFragment(dir, shippedShader(shaderFiles::fragment));
}

// A directory opens on Linux but cannot be read (libc++ raises nothing for
// it, so the program names it itself); on Windows it does not open.
RuntimeWords directory()
{
    return {"basic_filebuf::xsgetn error reading the file: Is a directory",
            "cannot read the file: Is a directory", notOpened().gnu, notOpened().microsoft};
}

// Mesa fails an empty vertex stage at compile time and the pair at link time.
const std::vector<std::string> emptyStages = {"VERTEX", "FRAGMENT", "PROGRAM"};
const std::vector<std::string> vertexFails = {"VERTEX", "PROGRAM"};

std::vector<BadShaderFile> makeTable()
{
    return {
        {"NoShaderFiles", [](const WorkDir&) {}, notOpened(), emptyStages, showsOnlyBackground},
        {"NoFragmentFile", shippedVertex, notOpened(), emptyStages, showsOnlyBackground},
        {"VertexFileIsADirectory",
         [](const WorkDir& dir) {
             std::filesystem::create_directory(dir.file(shaderFiles::vertex));
             shippedFragment(dir);
         },
         directory(), emptyStages, showsOnlyBackground},
        {"FragmentFileIsADirectory",
         [](const WorkDir& dir) {
             shippedVertex(dir);
             std::filesystem::create_directory(dir.file(shaderFiles::fragment));
         },
         directory(), emptyStages, showsOnlyBackground},
        {"FragmentFileIsADanglingLink",
         [](const WorkDir& dir) {
             shippedVertex(dir);
             std::filesystem::create_symlink("nowhere", dir.file(shaderFiles::fragment));
         },
         notOpened(), emptyStages, showsOnlyBackground},
        // on Windows a read in text mode also ends at a byte 26 (Ctrl-Z)
        {"VertexFileIsBinaryGarbage",
         [](const WorkDir& dir) {
             writeVertex(dir, garbage());
             shippedFragment(dir);
         },
         {},
         vertexFails,
         showsOnlyBackground},
        // on Windows a read in text mode gives fewer bytes than the file's size
        {"WindowsLineEnds",
         [](const WorkDir& dir) {
             writeVertex(dir, withWindowsLineEnds(shippedShader(shaderFiles::vertex)));
             writeFragment(dir, withWindowsLineEnds(shippedShader(shaderFiles::fragment)));
         },
         {},
         {},
         showsTriangle},
        {"Typo",
         [](const WorkDir& dir) {
             writeVertex(dir, vertexWithTypo());
             shippedFragment(dir);
         },
         {},
         vertexFails,
         showsOnlyBackground,
         false,
         typoDiagnostic()},
        // reported on its own line, not on one counted twice per CR LF
        {"WindowsLineEndsAndATypo",
         [](const WorkDir& dir) {
             writeVertex(dir, withWindowsLineEnds(vertexWithTypo()));
             writeFragment(dir, withWindowsLineEnds(shippedShader(shaderFiles::fragment)));
         },
         {},
         vertexFails,
         showsOnlyBackground,
         false,
         typoDiagnostic()},
        {"LogLongerThanTheCut",
         [](const WorkDir& dir) {
             writeVertex(dir, vertexWithALongLog());
             shippedFragment(dir);
         },
         {},
         vertexFails,
         showsOnlyBackground,
         false,
         "",
         true},
        {"VeryLargeVertexFile",
         [](const WorkDir& dir) {
             writeVertex(dir, hugeVertexShader());
             shippedFragment(dir);
         },
         {},
         {},
         showsTriangle},
        // 2 TiB of nothing, sparse, so it costs no disk: more than any memory
        // here can hold, and than a 32-bit program's string can
        {"VertexFileTooLargeToHold",
         [](const WorkDir& dir) {
             writeVertex(dir, "");
             std::filesystem::resize_file(dir.file(shaderFiles::vertex), std::uintmax_t(2) << 40);
             shippedFragment(dir);
         },
         // MinGW-w64's libstdc++ words errno codes itself, not as msvcrt does
         {"cannot hold the whole file in memory: Cannot allocate memory", "", "",
          "cannot hold the whole file in memory: not enough memory"},
         emptyStages,
         showsOnlyBackground,
         true},
        // a file whose size is not known before it is read, fed by another
        // program, which gives up after a minute if it is never read
        {"VertexFileIsANamedPipe",
         [](const WorkDir& dir) {
             dir.write("feed", shippedShader(shaderFiles::vertex));
             shippedFragment(dir);
             const std::string pipe = dir.file(shaderFiles::vertex).string();
             if (mkfifo(pipe.c_str(), 0600) != 0)
                 throw std::runtime_error("cannot make the named pipe " + pipe);
             const std::string feed = "timeout 60 sh -c 'cat \"$0\" > \"$1\"' '" +
                                      dir.file("feed").string() + "' '" + pipe + "' &";
             if (std::system(feed.c_str()) != 0)
                 throw std::runtime_error("cannot feed the named pipe");
         },
         {},
         {},
         showsTriangle,
         false,
         "",
         false,
         "a named pipe in a folder is a Unix file, which no Windows folder holds"},
        {"StagesCompileButDoNotLink",
         [](const WorkDir& dir) {
             shippedVertex(dir);
             writeFragment(dir, fragmentWithMismatchedInput);
         },
         {},
         {"PROGRAM"},
         showsOnlyBackground},
    };
}

} // namespace

const RuntimeWords& notOpened()
{
    static const RuntimeWords words = {"basic_ios::clear: iostream error",
                                       "ios_base::clear: unspecified iostream_category error", "",
                                       "ios_base::failbit set: iostream stream error"};
    return words;
}

const std::vector<BadShaderFile>& badShaderFiles()
{
    static const std::vector<BadShaderFile> table = makeTable();
    return table;
}

void expectDiagnostics(const std::string& out, const BadShaderFile& c, Runtime runtime)
{
    const size_t version = versionLineLength(out);
    ASSERT_NE(version, 0u) << "no version line first:\n" << out;
    const std::string& words = c.fileProblem.of(runtime);
    const std::string fileLine = words.empty() ? "" : expected::fileLine(words);
    std::string rest = out.substr(version);
    ASSERT_EQ(rest.substr(0, fileLine.size()), fileLine) << out;
    rest = rest.substr(fileLine.size());
    const std::string blocks = rest;
    EXPECT_EQ(diagnosticKinds(rest, &rest), c.failedKinds) << out;
    EXPECT_EQ(rest, "") << "printed beyond the diagnostics:\n" << out;
    EXPECT_NE(out.find(c.logHas), std::string::npos) << "no " << c.logHas << " in:\n" << out;
    if (c.failedKinds.empty() || c.failedKinds.front() == "PROGRAM")
        return;
    // the first log, cut where the program cuts it
    const std::string header = expected::compilePrefix + c.failedKinds.front() + "\n";
    const size_t log = blocks.rfind(header, 0) == 0 ? header.size() : 0;
    const size_t logLength = blocks.find("\n" + expected::dashLine + "\n") - log;
    if (c.logCut)
        EXPECT_EQ(logLength, expected::logLimit) << out;
    else
        EXPECT_LE(logLength, expected::logLimit) << out;
}
