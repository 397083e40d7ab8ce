#include "render/shader_program.h"

#include "render/shader_file.h"

#include <fstream>
#include <iostream>
#include <utility>

namespace {

constexpr const char* fileErrorPrefix = "ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: ";
constexpr const char* compileErrorPrefix = "ERROR::SHADER_COMPILATION_ERROR of type: ";
constexpr const char* linkErrorPrefix = "ERROR::PROGRAM_LINKING_ERROR of type: ";
constexpr const char* logTrailer = "\n -- --------------------------------------------------- -- ";

GLuint compileStage(GLenum type, const std::string& source, const char* kind)
{
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    reportBuildErrors(shader, kind);
    return shader;
}

} // namespace

ShaderProgram::ShaderProgram(const char* vertexPath, const char* fragmentPath)
{
    std::string vertexSource;
    std::string fragmentSource;
    std::ifstream vertexFile;
    std::ifstream fragmentFile;
    vertexFile.exceptions(std::ifstream::failbit | std::ifstream::badbit);
    fragmentFile.exceptions(std::ifstream::failbit | std::ifstream::badbit);
    try {
        vertexFile.open(vertexPath);
        fragmentFile.open(fragmentPath);
        std::string vertexText = readWhole(vertexFile, vertexPath);
        std::string fragmentText = readWhole(fragmentFile, fragmentPath);
        // read whole, a file has nothing more to give: its close is no read,
        // and LLVM's libc++ fails the close of a pipe (it cannot seek back
        // over what it had buffered)
        vertexFile.exceptions(std::ifstream::goodbit);
        fragmentFile.exceptions(std::ifstream::goodbit);
        vertexFile.close();
        fragmentFile.close();
        // taken only now, so a failure above leaves both stages empty
        vertexSource = std::move(vertexText);
        fragmentSource = std::move(fragmentText);
    } catch (const std::ios_base::failure& failure) {
        std::cout << fileErrorPrefix << failure.what() << std::endl;
    }

    GLuint vertexShader = compileStage(GL_VERTEX_SHADER, vertexSource, "VERTEX");
    GLuint fragmentShader = compileStage(GL_FRAGMENT_SHADER, fragmentSource, "FRAGMENT");

    id = glCreateProgram();
    glAttachShader(id, vertexShader);
    glAttachShader(id, fragmentShader);
    glLinkProgram(id);
    reportBuildErrors(id, "PROGRAM");

    // still attached, so they go away together with the program
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
}

void ShaderProgram::use() const
{
    glUseProgram(id);
}

void reportBuildErrors(GLuint object, std::string kind)
{
    const bool linking = kind == "PROGRAM";
    GLint success = 0;
    if (linking)
        glGetProgramiv(object, GL_LINK_STATUS, &success);
    else
        glGetShaderiv(object, GL_COMPILE_STATUS, &success);
    if (success)
        return;

    // zeroed so that an object without a log prints an empty one
    GLchar log[1024] = {};
    if (linking)
        glGetProgramInfoLog(object, sizeof log, nullptr, log);
    else
        glGetShaderInfoLog(object, sizeof log, nullptr, log);
    std::cout << (linking ? linkErrorPrefix : compileErrorPrefix) << kind << "\n"
              << log << logTrailer << std::endl;
}
