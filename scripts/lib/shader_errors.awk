# The program's output, passed on line by line as it comes; after each of
# its diagnostic blocks, the driver's messages again as compilers print
# theirs, at their file, line and column, with the source line and a caret
# under the column:
#   shaders/<fragment file>:8:17: error: `colour' undeclared
#       8 |     fragColor = colour;
#         |                 ^
# Source string 0 is the whole file, and the stage names the file. A link
# error is of both files, without a line, and is shown on each (an editor
# marks a line's one file):
#   shaders/<vertex file>: link error: ...
#   shaders/<fragment file>: link error: ...
# The driver's forms:
#   Mesa:          0:8(19): error: ...       (line 8, column 19 of its own
#                                             text of the line: see map())
#   NVIDIA:        0(8) : error C1008: ...   (in a link log, under "Vertex
#                                             info" or "Fragment info")
#   AMD and Intel: ERROR: 0:8: 'x' : ...     (then "ERROR: N compilation
#                                             errors.  No code generated.")
#   Apple:         ERROR: 0:8: ...
# Lines follow #line; a column that cannot be mapped is left out, and so is
# its caret.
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
    } else if (match(text, /^[0-9]*\([0-9]+\) : /)) {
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

# map(file): reads FILE as Mesa's preprocessor sees it, so that a place in
# its words is found in the file. Mesa counts a column in its own text of a
# line: a comment is one blank, a run of blanks is one, a line ended by \ is
# one with the next, and an object-like macro stands expanded. Its line
# numbers follow #line. Sets, for each of Mesa's lines n, first[n] (the
# file's line where it starts), at[n, k] ("LINE COLUMN" in the file of its
# column k) and unmapped[n] (its first column past what cannot be mapped, a
# function-like macro's use or a macro within a macro; 0 where none is).
function map(file,    path, text, fline, n, next_n, i, c, len, blank, in_comment, joined, name, body, words) {
    split("", first); split("", at); split("", unmapped); split("", columns); split("", macro)
    path = root "/" file
    fline = 0; next_n = 1; in_comment = 0; joined = 0
    while ((getline text < path) > 0) {
        fline++
        sub(/\r$/, "", text)
        if (!joined && !in_comment) {
            n = next_n
            first[n] = fline; unmapped[n] = 0; columns[n] = ""
            len = 0; blank = ""
        }
        next_n++
        joined = 0
        if (!in_comment && substr(text, length(text)) == "\\") {
            joined = 1
            text = substr(text, 1, length(text) - 1)
        }
        for (i = 1; i <= length(text); i++) {
            c = substr(text, i, 1)
            if (in_comment) {
                if (substr(text, i, 2) == "*/") { in_comment = 0; i++ }
                continue
            }
            if (substr(text, i, 2) == "/*") {
                in_comment = 1
                if (blank == "") blank = fline " " i
                i++
                continue
            }
            if (substr(text, i, 2) == "//") {
                if (blank == "") blank = fline " " i
                break
            }
            if (c == " " || c == "\t" || c == "\v" || c == "\f") {
                if (blank == "") blank = fline " " i
                continue
            }
            if (blank != "") { at[n, ++len] = blank; columns[n] = columns[n] " "; blank = "" }
            at[n, ++len] = fline " " i
            columns[n] = columns[n] c
        }
        if (joined || in_comment)
            continue
        # the line is whole: a directive of its own, or text to expand
        text = columns[n]
        if (match(text, /^ ?# ?line +[0-9]+/)) {
            split(substr(text, RSTART, RLENGTH), words, / +/)
            next_n = words[words[1] == "#" ? 3 : 2] + 0
        } else if (match(text, /^ ?# ?define +[A-Za-z_][A-Za-z0-9_]*/)) {
            name = substr(text, RSTART, RLENGTH)
            sub(/^ ?# ?define +/, "", name)
            body = substr(text, RSTART + RLENGTH)
            # function-like: its use cannot be followed
            macro[name] = substr(body, 1, 1) == "(" ? "-" : body
            sub(/^ /, "", macro[name]); sub(/ $/, "", macro[name])
        } else
            expand(n, len)
    }
    close(path)
}

# expand(n, len): Mesa's line n with each object-like macro's name replaced
# by its text, each column of that text mapped to the name's first column
function expand(n, len,    text, k, c, word, start, body, count, j, shifted) {
    text = columns[n]
    count = 0
    k = 1
    while (k <= len) {
        c = substr(text, k, 1)
        if (c ~ /[A-Za-z_]/) {
            start = k
            while (k <= len && substr(text, k, 1) ~ /[A-Za-z0-9_]/) k++
            word = substr(text, start, k - start)
            if (word in macro) {
                body = macro[word]
                if (body == "-" || body ~ /[A-Za-z_]/ && has_macro(body)) {
                    unmapped[n] = count + 1
                    for (j = start; j < k; j++) shifted[++count] = at[n, j]
                    continue
                }
                for (j = 1; j <= length(body); j++) shifted[++count] = at[n, start]
                continue
            }
            for (j = start; j < k; j++) shifted[++count] = at[n, j]
            continue
        }
        shifted[++count] = at[n, k]
        k++
    }
    for (j = 1; j <= count; j++) at[n, j] = shifted[j]
    if (unmapped[n]) unmapped[n]++
}

function has_macro(text,    words, i, count) {
    count = split(text, words, /[^A-Za-z0-9_]+/)
    for (i = 1; i <= count; i++)
        if (words[i] in macro) return 1
    return 0
}

# line n of a file, or "" where it has none, without a CR
function source_line(file, n,    text, i) {
    i = 0
    text = ""
    while (i < n && (getline text < (root "/" file)) > 0)
        i++
    close(root "/" file)
    sub(/\r$/, "", text)
    return i == n ? text : ""
}

# the caret under column c of text, where a tab stays a tab
function caret(text, c,    i, pad) {
    pad = ""
    for (i = 1; i < c; i++)
        pad = pad (substr(text, i, 1) == "\t" ? "\t" : " ")
    return pad "^"
}

# one of the driver's messages at its place in file: Mesa's line and
# column mapped back to the file's, another driver's line through #line
function show_placed(file,    n, spot, parts, line, column, text) {
    n = at_line + 0
    line = n; column = ""
    if (n in first) {
        line = first[n]
        if (at_column != "" && ((n, at_column + 0) in at) && !(unmapped[n] && at_column + 0 >= unmapped[n])) {
            split(at[n, at_column + 0], parts, " ")
            line = parts[1]; column = parts[2]
        }
    }
    print file ":" line (column != "" ? ":" column : "") ": " severity ": " message
    text = source_line(file, line)
    if (text == "")
        return
    printf "%5d | %s\n", line, text
    if (column != "")
        printf "%5s | %s\n", "", caret(text, column)
}

# a line of a log that says nothing of its own: AMD's count of errors, the
# headings of NVIDIA's link log
function noise(text) {
    return text ~ /compilation errors\.? +No code generated/ || text ~ /^-+ *$/
}

function show(    i, file, text, section) {
    if (kind == "PROGRAM") {
        # NVIDIA's link log has a section for each stage, headed "Vertex
        # info" and "Fragment info", with compile errors in them
        section = ""
        for (i = 1; i <= lines; i++) {
            text = logged[i]
            if (text ~ /^ *$/ || noise(text))
                continue
            if (text ~ /^Vertex info *$/) { section = vertex; continue }
            if (text ~ /^Fragment info *$/) { section = fragment; continue }
            if (section != "" && place(text) && at_line + 0 > 0) {
                map(section)
                show_placed(section)
                continue
            }
            sub(/^error: */, "", text)
            if (section != "") {
                print section ": link error: " text
                continue
            }
            print vertex ": link error: " text
            print fragment ": link error: " text
        }
        return
    }
    file = kind == "VERTEX" ? vertex : kind == "FRAGMENT" ? fragment : ""
    if (file == "")
        return
    map(file)
    for (i = 1; i <= lines; i++) {
        if (logged[i] ~ /^ *$/ || noise(logged[i]))
            continue
        if (!place(logged[i])) {
            print file ": error: " logged[i]
            continue
        }
        show_placed(file)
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
