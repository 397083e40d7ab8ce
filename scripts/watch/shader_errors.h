#pragma once
// The program's output, passed on line by line; after each of its
// diagnostic blocks, the driver's messages again as compilers print theirs,
// at their file, line and column, with the source line and a caret under the
// column:
//   shaders/<fragment file>:8:17: error: `colour' undeclared
//       8 |     fragColor = colour;
//         |                 ^
// Source string 0 is the whole file, and the stage names the file. A link
// error is of every stage's file, without a line, and is shown on each (an
// editor marks a line's one file). The drivers' forms:
//   Mesa:          0:8(19): error: ...       (line 8, column 19 of its own
//                                             text of the line)
//   NVIDIA:        0(8) : error C1008: ...   (in a link log, under "Vertex
//                                             info" or "Fragment info")
//   AMD and Intel: ERROR: 0:8: 'x' : ...     (after "Vertex shader failed to
//                                             compile with the following
//                                             errors:", then "ERROR: N
//                                             compilation errors.  No code
//                                             generated.")
//   Apple:         ERROR: 0:8: ...
// Lines follow #line; a column is counted in characters, as an editor counts
// it (a tab as one); a column that cannot be mapped is left out, and so is
// its caret.

#include <string>
#include <vector>

struct ShaderStage {
    std::string type; // as the program names it: VERTEX, FRAGMENT, ...
    std::string file; // relative to the checkout: shaders/NAME
};

struct ShaderErrors {
    std::string root;                // the checkout
    std::vector<ShaderStage> stages; // in the program's order
    std::string kind;                // the block being read: a stage's type, PROGRAM, or none
    std::vector<std::string> logged; // its lines
    int blocks = 0;                  // diagnostic blocks seen, all told
};

// the lines to print for one line of the program's output (without its end)
std::vector<std::string> mapLine(ShaderErrors& errors, std::string line);
