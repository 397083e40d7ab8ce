# The program's output, passed on line by line as it comes; after each of
# its diagnostic blocks, the driver's messages again as compilers print
# theirs, at their file, line and column, with the source line:
#   shaders/Brimvale_Shaders_shader.fs:8:19: error: `colour' undeclared
#       8 |     fragColor = colour;
# Source string 0 is the whole file, and the stage names the file. A link
# error is of both files, without a line, and is shown on each (an editor
# marks a line's one file):
#   shaders/Brimvale_Shaders_shader.vs: link error: ...
#   shaders/Brimvale_Shaders_shader.fs: link error: ...
# The driver's forms:
#   Mesa:          0:8(19): error: ...       (line 8, column 19)
#   NVIDIA:        0(8) : error C1008: ...
#   AMD and Intel: ERROR: 0:8: 'x' : ...
#   Apple:         ERROR: 0:8: ...
# No column gets a caret under it: Mesa's does not always point at the
# fault (for `fragColor = colour;` it names the `=`).
# Variables: root, the checkout; vertex and fragment, the files (shaders/...).

BEGIN {
    compile = "ERROR::SHADER_COMPILATION_ERROR of type: "
    link = "ERROR::PROGRAM_LINKING_ERROR of type: PROGRAM"
    kind = ""
}

# a log line's place and words, into at_line, at_column (or ""), severity
# and message; 0 where the line names no place
function place(text,    head, parts) {
    at_line = ""; at_column = ""; severity = "error"; message = text
    if (match(text, /^[0-9]+:[0-9]+\([0-9]+\): /)) {
        head = substr(text, 1, RLENGTH - 2)
        split(head, parts, /[:()]/)
        at_line = parts[2]; at_column = parts[3]
        message = substr(text, RLENGTH + 1)
    } else if (match(text, /^[0-9]+\([0-9]+\) : /)) {
        head = substr(text, 1, RLENGTH - 3)
        split(head, parts, /[()]/)
        at_line = parts[2]
        message = substr(text, RLENGTH + 1)
    } else if (match(text, /^(ERROR|WARNING): [0-9]+:[0-9]+: /)) {
        head = substr(text, 1, RLENGTH - 2)
        split(head, parts, /: |:/)
        at_line = parts[3]
        message = tolower(parts[1]) ": " substr(text, RLENGTH + 1)
    } else {
        return 0
    }
    if (message ~ /^warning/)
        severity = "warning"
    sub(/^(error|warning):? */, "", message)
    return 1
}

# line n of a file, or "" where it has none
function source_line(file, n,    text, i) {
    i = 0
    text = ""
    while (i < n && (getline text < (root "/" file)) > 0)
        i++
    close(root "/" file)
    return i == n ? text : ""
}

function show(    i, file, other, text) {
    if (kind == "PROGRAM") {
        for (i = 1; i <= lines; i++) {
            text = logged[i]
            if (text ~ /^ *$/)
                continue
            sub(/^error: */, "", text)
            print vertex ": link error: " text
            print fragment ": link error: " text
        }
        return
    }
    file = kind == "VERTEX" ? vertex : kind == "FRAGMENT" ? fragment : ""
    if (file == "")
        return
    for (i = 1; i <= lines; i++) {
        if (logged[i] ~ /^ *$/)
            continue
        if (!place(logged[i])) {
            print file ": error: " logged[i]
            continue
        }
        print file ":" at_line (at_column != "" ? ":" at_column : "") ": " severity ": " message
        text = source_line(file, at_line)
        if (text != "")
            printf "%5d | %s\n", at_line, text
    }
}

{
    sub(/\r$/, "")
    print
    if (kind == "") {
        if (index($0, compile) == 1) {
            kind = substr($0, length(compile) + 1)
            lines = 0
        } else if ($0 == link) {
            kind = "PROGRAM"
            lines = 0
        }
    } else if ($0 ~ /^ -- -+ -- *$/) {
        show()
        kind = ""
    } else {
        logged[++lines] = $0
    }
    fflush()
}
