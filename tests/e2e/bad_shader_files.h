#pragma once
// Shader files a learner can end up with, kept once: the Linux end-to-end
// tests (bad_shader_files_test.cpp) and the Wine checks of both Windows zips
// (tests/windows/wine_run_test.cpp) run every case of this table. A case
// that cannot apply on one side says why there, and is skipped by name.
// Where the C++ runtimes word a file problem their own way, the words of
// each stand beside the case.

#include "program_run.h"

#include <string>
#include <vector>

// The C++ runtime the program under test was built with.
enum class Runtime {
    Gnu,  // libstdc++, on Linux
    Llvm, // LLVM's libc++, on Linux
    MinGw // MinGW-w64's libstdc++ over msvcrt, the zips' own, under Wine
};

// The runtime of the program these tests start on Linux: the tests' own.
#ifdef _LIBCPP_VERSION
constexpr Runtime linuxRuntime = Runtime::Llvm;
#else
constexpr Runtime linuxRuntime = Runtime::Gnu;
#endif

// How each runtime words a file problem after the file line's prefix; an
// empty one words it as libstdc++ does. Microsoft's, from reading its
// library's source, is what the Windows job's programs print; no run here
// checks it.
struct RuntimeWords {
    std::string gnu;
    std::string llvm;
    std::string minGw;
    std::string microsoft;

    const std::string& of(Runtime runtime) const;
};

struct BadShaderFile {
    const char* name;
    // writes the two shader files (or what stands in their place) into the
    // program's working directory
    std::function<void(const WorkDir&)> prepare;
    RuntimeWords fileProblem;             // all empty where no file line is printed
    std::vector<std::string> failedKinds; // the diagnostic blocks, in order
    Picture picture;
    // ASan's operator new ends the run where the C++ runtime's throws bad_alloc
    bool needsThrowingAllocation = false;
    std::string logHas = {};            // a text the driver's log must hold, where it is the point
    bool logCut = false;                // the first log is longer than the program prints of one
    const char* notUnderWine = nullptr; // why the case cannot apply under Wine
};

// Each runtime's words for a shader file that does not open.
const RuntimeWords& notOpened();

// The table, made at its first use (its cases read the shipped shaders).
const std::vector<BadShaderFile>& badShaderFiles();

void PrintTo(const BadShaderFile& c, std::ostream* os);

// The output after the version line: the file line in the runtime's words,
// then one block per failed stage or program, each the driver's log between
// a header and the dash line, the first one cut where the program cuts it;
// nothing more. Lines end with LF (a Windows program's CR LF made LF).
void expectDiagnostics(const std::string& out, const BadShaderFile& c, Runtime runtime);
