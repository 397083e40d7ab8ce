// Times the construction of a ShaderProgram from two files, split at the
// moment the first source reaches GL: before it the files are read, after it
// the driver compiles and links. Beside it, the least a reader that keeps the
// text can do: the vertex file read whole with stdio into one allocation.
// Usage: bench_shader_build <vertex file> <fragment file> <runs>
// Prints one line a run: total_ms read_ms stdio_ms
#include "floor_window.h"
#include "render/shader_program.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

PFNGLSHADERSOURCEPROC realShaderSource;
Clock::time_point firstSource;
bool sourceSeen;

void APIENTRY markFirstSource(GLuint shader, GLsizei count, const GLchar* const* text,
                              const GLint* lengths)
{
    if (!sourceSeen) {
        firstSource = Clock::now();
        sourceSeen = true;
    }
    realShaderSource(shader, count, text, lengths);
}

// the whole file into memory that is fresh each time, as the program's is
void readWithStdio(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::rewind(file);
    char* text = static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1));
    if (text != nullptr) {
        text[std::fread(text, 1, static_cast<size_t>(size), file)] = '\0';
        std::free(text);
    }
    std::fclose(file);
}

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <vertex file> <fragment file> <runs>\n", argv[0]);
        return 2;
    }
    if (openFloorWindow() == nullptr)
        return 1;

    realShaderSource = glad_glShaderSource;
    glad_glShaderSource = markFirstSource;
    for (int run = 0, runs = std::atoi(argv[3]); run < runs; ++run) {
        sourceSeen = false;
        auto start = Clock::now();
        ShaderProgram program(argv[1], argv[2]);
        auto end = Clock::now();
        GLint linked = 0;
        glGetProgramiv(program.id, GL_LINK_STATUS, &linked);
        if (!linked)
            return 1;
        glDeleteProgram(program.id);
        auto stdioStart = Clock::now();
        readWithStdio(argv[1]);
        auto stdioEnd = Clock::now();
        std::printf("%.3f %.3f %.3f\n", millisecondsBetween(start, end),
                    millisecondsBetween(start, firstSource),
                    millisecondsBetween(stdioStart, stdioEnd));
    }
    glfwTerminate();
    return 0;
}
