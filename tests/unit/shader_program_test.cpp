// ShaderProgram against a real 3.3 core context of a hidden window, which
// tests/support/gl_test_main.cpp makes before any test runs (the binary
// fails at once without one, never skips): reading, compiling and linking,
// each diagnostic exactly as printed, logs cut at 1023 characters, and the
// shipped shaders' input locations with other ones bound before the link.
#include "expected.h"
#include "render/shader_program.h"
#include "work_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace {

// Both shader texts are read during static initialisation. Namespace-scope constants in one file
// initialise from top to bottom, so the padded texts, vertexWithNul and buildCases, which copy
// these strings, must stay below them.
const std::string shippedVertex =
    readFile(std::string(BRIMVALE_SHADER_DIR "/") + shaderFiles::vertex);
const std::string shippedFragment =
    readFile(std::string(BRIMVALE_SHADER_DIR "/") + shaderFiles::fragment);

// The undeclared name `positon` is what stops this from compiling; the input itself is declared as
// `position`.
const std::string vertexWithTypo = "#version 330 core\n"
                                   "layout (location = 0) in vec3 position;\n"
                                   "void main() { gl_Position = vec4(positon, 1.0); }\n";
// The missing semicolon before the closing brace is the syntax error.
const std::string fragmentWithTypo = "#version 330 core\n"
                                     "out vec4 fragColor;\n"
                                     "void main() { fragColor = vec4(1.0) }\n";
// compiles, but its input's type differs from the vertex stage's output
const std::string fragmentWithMismatchedInput = "#version 330 core\n"
                                                "in vec4 vertexColor;\n"
                                                "out vec4 fragColor;\n"
                                                "void main() { fragColor = vertexColor; }\n";

// Sends everything written to std::cout into a string while in scope.
class CoutCapture {
public:
    // Swaps the buffer of std::cout and keeps the old one. The swap happens in the initialiser of
    // previous_, which needs captured_ already built.
    CoutCapture() : previous_(std::cout.rdbuf(captured_.rdbuf())) {}
    // The destructor body runs before the members are destroyed, so std::cout is back on its old
    // buffer before captured_ goes.
    ~CoutCapture() { std::cout.rdbuf(previous_); }
    std::string text() const { return captured_.str(); }

private:
    // Must stay declared before previous_: members are built in declaration order, whatever the
    // initialiser list says, and previous_ uses this stream's buffer.
    std::ostringstream captured_;
    std::streambuf* previous_;
};

// The wording of a stream failure belongs to the C++ library, so it is taken from a real failure
// here instead of being spelled out.
std::string streamFailureText()
{
    std::ifstream missing;
    // open() reports failure by setting failbit, which throws only if the mask already holds it,
    // so this comes before the open.
    missing.exceptions(std::ifstream::failbit | std::ifstream::badbit);
    try {
        missing.open("/nonexistent/brimvale");
    } catch (const std::ios_base::failure& failure) {
        return failure.what();
    }
    return "";
}

// Finds the shader of one stage through the program, the only handle a test has after a build.
// Returns 0 when no such stage is attached. There is room for two, one vertex and one fragment
// shader, and `count` says how many entries were filled.
GLuint attachedShader(GLuint program, GLenum type)
{
    GLuint shaders[2] = {};
    GLsizei count = 0;
    glGetAttachedShaders(program, 2, &count, shaders);
    for (GLsizei i = 0; i < count; ++i) {
        GLint shaderType = 0;
        glGetShaderiv(shaders[i], GL_SHADER_TYPE, &shaderType);
        if (static_cast<GLenum>(shaderType) == type)
            return shaders[i];
    }
    return 0;
}

bool compiled(GLuint shader)
{
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    return status != 0;
}

bool linked(GLuint program)
{
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    return status != 0;
}

// GL counts the closing NUL in the log length and gives 0 for no log at all. A log of "ab" has
// length 3 and is trimmed back to 2 characters; with length 0 the string stays empty, find gives
// npos and the result is "".
std::string fullShaderLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(length), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    return log.substr(0, log.find('\0'));
}

// Works as fullShaderLog does, but a program's log needs the program calls: GL does not accept a
// program's name where a shader's is expected.
std::string fullProgramLog(GLuint program)
{
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(length), '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    return log.substr(0, log.find('\0'));
}

// Reads back the source that GL stored, which shows what was handed over whether or not it
// compiled. The length includes the closing NUL, so 0 (no source) and 1 (an empty one) both mean
// "".
std::string sourceSeenByDriver(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    if (length <= 1)
        return "";
    std::string source(static_cast<size_t>(length), '\0');
    glGetShaderSource(shader, length, nullptr, source.data());
    return source.substr(0, source.find('\0'));
}

// What the builder must print for the objects it left behind: the file line
// if any, then a block for each stage and for the program that failed, with
// the driver's own log.
std::string expectedOutput(GLuint program, bool fileProblem)
{
    // The blocks are added in the order vertex, fragment, program, and the result is compared as a
    // whole, so the order of the output is tested too. A stage that does not compile also makes
    // the link fail, so its block is followed by one for PROGRAM. The logs are passed on uncut;
    // shortening them is left to expected::block.
    std::string wanted;
    if (fileProblem)
        wanted += expected::fileLine(streamFailureText());
    GLuint vertex = attachedShader(program, GL_VERTEX_SHADER);
    GLuint fragment = attachedShader(program, GL_FRAGMENT_SHADER);
    if (!compiled(vertex))
        wanted += expected::block("VERTEX", fullShaderLog(vertex));
    if (!compiled(fragment))
        wanted += expected::block("FRAGMENT", fullShaderLog(fragment));
    if (!linked(program))
        wanted += expected::block("PROGRAM", fullProgramLog(program));
    return wanted;
}

// One row: the two files to write, then what must come of them. An empty string as a file means
// one that exists with nothing in it, unlike nullopt. Rows are filled by position, so a field
// added or moved here means changing every row.
struct BuildCase {
    const char* name;
    std::optional<std::string> vertexFile; // nothing: the file does not exist
    std::optional<std::string> fragmentFile;
    // True for one missing file and for two alike: expectedOutput adds a single file line in
    // either case.
    bool fileProblem;
    std::string vertexSource; // what must reach the driver
    std::string fragmentSource;
    std::optional<bool> vertexCompiles; // nothing: up to the driver
    std::optional<bool> fragmentCompiles;
    std::optional<bool> links;
};

// GoogleTest finds this by the type's namespace and prints the name in its messages, in place of a
// dump of the row's bytes.
void PrintTo(const BuildCase& c, std::ostream* os)
{
    *os << c.name;
}

// The NUL is added as a string of length 1, since a literal that starts with \0 would append
// nothing. The whole text goes into the file, while its row expects only the shipped part to reach
// the driver.
const std::string vertexWithNul = shippedVertex + std::string(1, '\0') + "this never compiles";

// The shipped vertex shader followed by numbered comment lines, `size` bytes
// in all, so that a piece of the file lost or read twice shows in the text.
std::string vertexOfSize(size_t size)
{
    // Grows past `size` in whole lines and is then cut to it. The cut may fall anywhere in a line,
    // even between its two slashes, and the rows that use these texts leave the compile result
    // open. A size below the shipped shader's own would cut into the shader.
    std::string text = shippedVertex;
    for (int line = 0; text.size() < size; ++line)
        text += "// line " + std::to_string(line) + " of the padding\n";
    text.resize(size);
    return text;
}

// The sizes lie around multiples of 65536: one byte short of it, exactly on it, and 3 * 65536 + 17
// = 196625, three full blocks and a rest of 17.
const std::string vertexBelow64KiB = vertexOfSize(65535);
const std::string vertexOf64KiB = vertexOfSize(65536);
const std::string vertexAbove192KiB = vertexOfSize(3 * 65536 + 17);

// In the rows with a missing file both sources are expected to be empty, also the one whose file
// is there: a file problem leaves neither stage with a source. An empty file costs only its own
// stage the source.
const BuildCase buildCases[] = {
    {"ValidPair", shippedVertex, shippedFragment, false, shippedVertex, shippedFragment, true, true,
     true},
    {"VertexFileMissing", std::nullopt, shippedFragment, true, "", "", {}, {}, false},
    {"FragmentFileMissing", shippedVertex, std::nullopt, true, "", "", {}, {}, false},
    {"BothFilesMissing", std::nullopt, std::nullopt, true, "", "", {}, {}, false},
    {"EmptyVertexFile", "", shippedFragment, false, "", shippedFragment, {}, true, false},
    {"EmptyFragmentFile", shippedVertex, "", false, shippedVertex, "", true, {}, false},
    {"VertexDoesNotCompile", vertexWithTypo, shippedFragment, false, vertexWithTypo,
     shippedFragment, false, true, false},
    {"FragmentDoesNotCompile", shippedVertex, fragmentWithTypo, false, shippedVertex,
     fragmentWithTypo, true, false, false},
    {"StagesDoNotLink", shippedVertex, fragmentWithMismatchedInput, false, shippedVertex,
     fragmentWithMismatchedInput, true, true, false},
    // large files arrive whole, however their size falls against the reads
    {"VertexJustBelow64KiB",
     vertexBelow64KiB,
     shippedFragment,
     false,
     vertexBelow64KiB,
     shippedFragment,
     {},
     true,
     {}},
    {"VertexOfExactly64KiB",
     vertexOf64KiB,
     shippedFragment,
     false,
     vertexOf64KiB,
     shippedFragment,
     {},
     true,
     {}},
    {"VertexAbove192KiB",
     vertexAbove192KiB,
     shippedFragment,
     false,
     vertexAbove192KiB,
     shippedFragment,
     {},
     true,
     {}},
    {"NulByteEndsSource", vertexWithNul, shippedFragment, false, shippedVertex, shippedFragment,
     true, true, true},
};

class ShaderProgramBuild : public testing::TestWithParam<BuildCase> {};

// Builds from the row's files, then judges the GL objects left behind and the printed text against
// each other, so no driver's wording has to be written down here.
TEST_P(ShaderProgramBuild, PrintsWhatWentWrongAndStillNamesAProgram)
{
    const BuildCase& c = GetParam();
    WorkDir dir;
    if (c.vertexFile)
        dir.write("shader.vs", *c.vertexFile);
    if (c.fragmentFile)
        dir.write("shader.fs", *c.fragmentFile);

    // Capturing starts before the constructor, which does the printing. The strings behind the
    // c_str() pointers live until the end of the constructor's statement, and no longer.
    CoutCapture output;
    ShaderProgram program(dir.file("shader.vs").c_str(), dir.file("shader.fs").c_str());

    // These are ASSERTs because the queries below mean nothing on names that are not real objects.
    // They hold for failed builds too: a program with both stages attached is expected in every
    // row.
    ASSERT_TRUE(glIsProgram(program.id));
    GLuint vertex = attachedShader(program.id, GL_VERTEX_SHADER);
    GLuint fragment = attachedShader(program.id, GL_FRAGMENT_SHADER);
    ASSERT_NE(vertex, 0u);
    ASSERT_NE(fragment, 0u);
    EXPECT_EQ(sourceSeenByDriver(vertex), c.vertexSource);
    EXPECT_EQ(sourceSeenByDriver(fragment), c.fragmentSource);
    if (c.vertexCompiles) {
        EXPECT_EQ(compiled(vertex), *c.vertexCompiles);
    }
    if (c.fragmentCompiles) {
        EXPECT_EQ(compiled(fragment), *c.fragmentCompiles);
    }
    if (c.links) {
        EXPECT_EQ(linked(program.id), *c.links);
    }
    // The expected text is read from the live objects, so this must come before the program is
    // deleted.
    EXPECT_EQ(output.text(), expectedOutput(program.id, c.fileProblem));

    // the shaders are only flagged: they go away with the program
    GLint flagged = 0;
    // glDeleteShader on an attached shader only sets this flag; GL frees the shader once it is no
    // longer attached. Deleting the program detaches both, so their names must then be gone.
    glGetShaderiv(vertex, GL_DELETE_STATUS, &flagged);
    EXPECT_TRUE(flagged);
    glDeleteProgram(program.id);
    EXPECT_FALSE(glIsShader(vertex));
    EXPECT_FALSE(glIsShader(fragment));
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, ShaderProgramBuild, testing::ValuesIn(buildCases),
                         [](const auto& param) { return std::string(param.param.name); });

// A plain TEST can share the suite name with the TEST_P above because the instantiated suite is
// called Files/ShaderProgramBuild.
TEST(ShaderProgramBuild, ValidPairPrintsNothingAndIsUsable)
{
    WorkDir dir;
    dir.write("shader.vs", shippedVertex);
    dir.write("shader.fs", shippedFragment);
    CoutCapture output;
    ShaderProgram program(dir.file("shader.vs").c_str(), dir.file("shader.fs").c_str());
    program.use();
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), program.id);
    EXPECT_EQ(output.text(), "");
    // A program in use is only flagged by glDeleteProgram and stays current. Since the tests share
    // one context, it is released first.
    glUseProgram(0);
    glDeleteProgram(program.id);
}

// The shipped shaders, linked with each vertex input first bound elsewhere.
// The mesh feeds locations 0 and 1 and the program binds none, so the
// shaders must fix both themselves: a `layout` wins over a binding, while
// inputs left to the driver would take the bound places (and on a driver
// that numbers them otherwise, take the wrong buffers).
std::set<GLint> shippedLocationsWithInputsBoundAt(GLuint firstBound)
{
    // Hides the function of the same name inside this one. It returns the new program, which the
    // caller must delete.
    auto linked = [](const std::vector<std::string>& bindAt, GLuint first) {
        GLuint program = glCreateProgram();
        for (const auto& [type, text] : {std::pair{GL_VERTEX_SHADER, shippedVertex},
                                         std::pair{GL_FRAGMENT_SHADER, shippedFragment}}) {
            GLuint shader = glCreateShader(type);
            const char* source = text.c_str();
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            glAttachShader(program, shader);
            glDeleteShader(shader);
        }
        // A binding counts only from the next link, so all are made before glLinkProgram. With
        // `first` 5, two inputs are bound to 5 and 6.
        for (size_t i = 0; i < bindAt.size(); ++i)
            glBindAttribLocation(program, first + static_cast<GLuint>(i), bindAt[i].c_str());
        glLinkProgram(program);
        return program;
    };
    // the inputs' names, from a link without bindings
    GLuint plain = linked({}, 0);
    GLint count = 0;
    glGetProgramiv(plain, GL_ACTIVE_ATTRIBUTES, &count);
    std::vector<std::string> names;
    for (GLint i = 0; i < count; ++i) {
        GLchar name[256];
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(plain, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
        names.push_back(name);
    }
    glDeleteProgram(plain);

    GLuint bound = linked(names, firstBound);
    // An input that the linked program does not know would add -1, which the caller's comparison
    // then shows.
    std::set<GLint> locations;
    for (const auto& name : names)
        locations.insert(glGetAttribLocation(bound, name.c_str()));
    glDeleteProgram(bound);
    return locations;
}

TEST(ShippedShaders, FixTheirInputsAtLocations0And1)
{
    // Locations 5 and 6 would come back if the shaders left the choice open, so {0, 1} can only
    // come from the shaders themselves.
    EXPECT_EQ(shippedLocationsWithInputsBoundAt(5), (std::set<GLint>{0, 1}));
}

TEST(ShaderProgramBuild, LongLogIsCutAt1023Characters)
{
    // Each of the 200 lines uses a name of its own that is never declared, such as `float v0 =
    // undeclared0;`, to give the compiler many separate errors to log.
    std::string source = "#version 330 core\nvoid main() {\n";
    for (int i = 0; i < 200; ++i)
        source += "  float v" + std::to_string(i) + " = undeclared" + std::to_string(i) + ";\n";
    source += "  gl_Position = vec4(0.0);\n}\n";
    WorkDir dir;
    dir.write("shader.vs", source);
    dir.write("shader.fs", shippedFragment);

    CoutCapture output;
    ShaderProgram program(dir.file("shader.vs").c_str(), dir.file("shader.fs").c_str());

    GLuint vertex = attachedShader(program.id, GL_VERTEX_SHADER);
    std::string fullLog = fullShaderLog(vertex);
    // With a log within the limit the comparison below would pass without any cut, so a short log
    // fails the test here.
    ASSERT_GT(fullLog.size(), expected::logLimit)
        << "the driver's log is too short to show the cut";
    const std::string header = expected::compilePrefix + "VERTEX\n";
    const std::string trailer = "\n" + expected::dashLine + "\n";
    std::string text = output.text();
    // rfind from position 0 can match only at the very start, so this checks that the text begins
    // with the header.
    ASSERT_EQ(text.rfind(header, 0), 0u) << text;
    auto end = text.find(trailer);
    ASSERT_NE(end, std::string::npos);
    // Only the first block is compared. The failed link prints a PROGRAM block after it, so the
    // text does not end with this trailer.
    EXPECT_EQ(text.substr(header.size(), end - header.size()),
              fullLog.substr(0, expected::logLimit));
    glDeleteProgram(program.id);
}

TEST(ShaderProgramBuild, LongLinkLogIsCutAt1023Characters)
{
    // every varying's type differs between the stages: the link log names each
    std::string outputs;
    std::string writes;
    std::string inputs;
    std::string reads;
    // Both stages compile on their own, and the sum in the fragment shader, `vec4(0.0) +
    // varyingNumber0 + ...`, puts each input to use. Only the link can see that vec3 meets vec4.
    for (int i = 0; i < 40; ++i) {
        const std::string name = "varyingNumber" + std::to_string(i);
        outputs += "out vec3 " + name + ";\n";
        writes += "  " + name + " = vec3(0.0);\n";
        inputs += "in vec4 " + name + ";\n";
        reads += " + " + name;
    }
    WorkDir dir;
    dir.write("shader.vs", "#version 330 core\n" + outputs + "void main() {\n" + writes +
                               "  gl_Position = vec4(0.0);\n}\n");
    dir.write("shader.fs", "#version 330 core\n" + inputs +
                               "out vec4 fragColor;\nvoid main() {\n  fragColor = vec4(0.0)" +
                               reads + ";\n}\n");

    CoutCapture output;
    ShaderProgram program(dir.file("shader.vs").c_str(), dir.file("shader.fs").c_str());

    std::string fullLog = fullProgramLog(program.id);
    ASSERT_GT(fullLog.size(), expected::logLimit)
        << "the driver's link log is too short to show the cut:\n"
        << output.text();
    // The whole output can be compared here, because with both stages compiled the program's block
    // is the only one.
    EXPECT_EQ(output.text(), expected::block("PROGRAM", fullLog));
    glDeleteProgram(program.id);
}

// A shader that failed to compile, and one that compiled, for feeding
// reportBuildErrors directly.
class ReportBuildErrors : public testing::Test {
protected:
    // Runs before each test, so every test gets shaders of its own and may attach them freely.
    void SetUp() override
    {
        broken_ = compile(GL_VERTEX_SHADER, vertexWithTypo);
        sound_ = compile(GL_VERTEX_SHADER, shippedVertex);
    }
    void TearDown() override
    {
        glDeleteShader(broken_);
        glDeleteShader(sound_);
    }

    // Returns the shader whether or not it compiled, since the fixture needs both kinds. The
    // caller deletes it.
    static GLuint compile(GLenum type, const std::string& source)
    {
        GLuint shader = glCreateShader(type);
        const char* text = source.c_str();
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        return shader;
    }

    GLuint broken_ = 0;
    GLuint sound_ = 0;
};

TEST_F(ReportBuildErrors, AnyKindButProgramTakesTheCompileLog)
{
    // The near misses pin down that the kind is compared whole and with its case: other case, one
    // letter more or less, a trailing space, nothing at all.
    const std::string kinds[] = {"VERTEX",   "FRAGMENT", "program",  "Program",
                                 "PROGRAMS", "PROGRA",   "PROGRAM ", ""};
    for (const auto& kind : kinds) {
        SCOPED_TRACE("kind '" + kind + "'");
        // A new capture for each kind, so that the text holds the output of one call alone.
        CoutCapture output;
        reportBuildErrors(broken_, kind);
        EXPECT_EQ(output.text(), expected::block(kind, fullShaderLog(broken_)));
    }
}

TEST_F(ReportBuildErrors, ProgramKindTakesTheLinkLog)
{
    GLuint program = glCreateProgram();
    glAttachShader(program, broken_);
    glLinkProgram(program);
    CoutCapture output;
    reportBuildErrors(program, "PROGRAM");
    std::string log = fullProgramLog(program);
    // Two empty logs would agree as well, so the link must have left something to print.
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(output.text(), expected::block("PROGRAM", log));
    glDeleteProgram(program);
}

TEST_F(ReportBuildErrors, SuccessPrintsNothing)
{
    GLuint fragment = compile(GL_FRAGMENT_SHADER, shippedFragment);
    GLuint program = glCreateProgram();
    glAttachShader(program, sound_);
    glAttachShader(program, fragment);
    glLinkProgram(program);

    // No output is wanted for a shader of either stage or for a linked program, so one capture
    // serves all three calls.
    CoutCapture output;
    reportBuildErrors(sound_, "VERTEX");
    reportBuildErrors(fragment, "FRAGMENT");
    reportBuildErrors(program, "PROGRAM");
    EXPECT_EQ(output.text(), "");
    // The shader is still attached, so this only flags it, and it goes with the program on the
    // next line. TearDown deletes sound_.
    glDeleteShader(fragment);
    glDeleteProgram(program);
}

} // namespace
