#include "render/shader_program.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace {

constexpr const char* fileErrorPrefix = "ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: ";
constexpr const char* compileErrorPrefix = "ERROR::SHADER_COMPILATION_ERROR of type: ";
constexpr const char* linkErrorPrefix = "ERROR::PROGRAM_LINKING_ERROR of type: ";
constexpr const char* logTrailer = "\n -- --------------------------------------------------- -- ";

// Raised, like any read failure, for a file that cannot be held in memory.
std::ios_base::failure tooLargeToHold()
{
    return std::ios_base::failure("cannot hold the whole file in memory",
                                  std::make_error_code(std::errc::not_enough_memory));
}

// Raised for a read error that the stream library took for the file's end.
std::ios_base::failure cannotRead(std::errc reason)
{
    return std::ios_base::failure("cannot read the file", std::make_error_code(reason));
}

// All of an open file. The room for it is set aside once from the file's
// size, and it is read in large pieces: copying the stream into a growing
// buffer and that into a string made a large file many times slower to load.
std::string readWhole(std::ifstream& file, const char* path)
{
    std::string text;
    std::error_code sizeUnknown;
    const std::uintmax_t size = std::filesystem::file_size(path, sizeUnknown);
    char piece[1 << 16];
    try {
        // a file size is 64-bit even where size_t is 32
        if (!sizeUnknown && size > text.max_size())
            throw tooLargeToHold();
        if (!sizeUnknown)
            text.reserve(static_cast<std::string::size_type>(size));
        while (const std::streamsize got = file.rdbuf()->sgetn(piece, sizeof piece))
            text.append(piece, static_cast<std::string::size_type>(got));
    } catch (const std::bad_alloc&) {
        throw tooLargeToHold();
    } catch (const std::length_error&) {
        throw tooLargeToHold();
    }
    // a read error (a directory, a failing disk) ends the loop as the end of
    // the file would; one more look raises it instead of passing on a cut
    // source as if it were whole
    file.peek();
    // LLVM's libc++ raises nothing for one: a directory read as empty, or
    // fewer bytes than the file holds, is the same error. (Where text mode
    // turns CR LF into LF, fewer bytes are read than stored: not there.)
    std::error_code notADirectory;
    if (std::filesystem::is_directory(path, notADirectory))
        throw cannotRead(std::errc::is_a_directory);
#ifndef _WIN32
    if (!sizeUnknown && text.size() < size)
        throw cannotRead(std::errc::io_error);
#endif
    return text;
}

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
