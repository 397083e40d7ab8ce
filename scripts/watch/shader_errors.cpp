#include "shader_errors.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <utility>

namespace {

const std::string compilePrefix = "ERROR::SHADER_COMPILATION_ERROR of type: ";
const std::string linkLine = "ERROR::PROGRAM_LINKING_ERROR of type: PROGRAM";
const std::regex blockEnd("^ -- -+ -- *$");

// a log line's place and words
struct Place {
    int line = 0;
    int column = 0; // 0: none given
    std::string severity = "error";
    std::string message;
};

bool readPlace(const std::string& text, Place& place)
{
    static const std::regex mesa("^[0-9]+:([0-9]+)\\(([0-9]+)\\): (.*)$");
    static const std::regex nvidia("^[0-9]*\\(([0-9]+)\\) : (.*)$");
    static const std::regex amd("^(ERROR|WARNING): [0-9]+:([0-9]+): (.*)$");
    std::smatch m;
    place = Place();
    if (std::regex_match(text, m, mesa)) {
        place.line = std::stoi(m[1]);
        place.column = std::stoi(m[2]);
        place.message = m[3];
    } else if (std::regex_match(text, m, nvidia)) {
        place.line = std::stoi(m[1]);
        place.message = m[2];
    } else if (std::regex_match(text, m, amd)) {
        place.line = std::stoi(m[2]);
        std::string severity = m[1];
        for (char& c : severity)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        place.message = severity + ": " + std::string(m[3]);
    } else {
        return false;
    }
    static const std::regex severityWord("^(error|warning):? *");
    if (place.message.rfind("warning", 0) == 0)
        place.severity = "warning";
    place.message = std::regex_replace(place.message, severityWord, "",
                                       std::regex_constants::format_first_only);
    // AMD's older driver repeats the severity before its code: error(#143)
    static const std::regex amdCode("^(error|warning)(\\(#[0-9]+\\)) *");
    place.message =
        std::regex_replace(place.message, amdCode, "$2 ", std::regex_constants::format_first_only);
    return true;
}

// a line of a log that says nothing of its own: AMD's header and count of
// errors, the headings of NVIDIA's link log
bool noise(const std::string& text)
{
    static const std::regex count("compilation errors\\.? +No code generated");
    static const std::regex rule("^-+ *$");
    static const std::regex header(
        "^[A-Za-z ]+ shader failed to compile with the following errors:? *$");
    return std::regex_search(text, count) || std::regex_match(text, rule) ||
           std::regex_match(text, header);
}

bool blank(const std::string& text)
{
    return text.find_first_not_of(' ') == std::string::npos;
}

std::vector<std::string> fileLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string text;
    while (std::getline(in, text)) {
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        lines.push_back(text);
    }
    return lines;
}

// the column, in characters, of each byte of text (1-based both)
std::vector<int> characterColumns(const std::string& text)
{
    std::vector<int> columns(text.size() + 1, 0);
    int column = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++column;
        columns[i + 1] = column;
    }
    return columns;
}

// a place in the file: its line, and its column in characters
using FilePlace = std::pair<int, int>;

// A file as Mesa's preprocessor sees it, so that a place in its words is
// found in the file. Mesa counts a column in its own text of a line: a
// comment is one blank, a run of blanks is one, a line ended by \ is one with
// the next, and an object-like macro stands expanded. Its line numbers follow
// #line.
struct MesaLine {
    int first = 0;             // the file's line where it starts
    std::vector<FilePlace> at; // at[k - 1]: the file's place of its column k
    int unmapped = 0;          // its first column past what cannot be mapped
                               // (a function-like macro's use, or a macro
                               // within a macro); 0 where none is
    std::string text;
};

bool identifierStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool identifierPart(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool hasMacro(const std::string& text, const std::map<std::string, std::string>& macros)
{
    for (size_t k = 0; k < text.size();) {
        if (!identifierStart(text[k])) {
            ++k;
            continue;
        }
        const size_t start = k;
        while (k < text.size() && identifierPart(text[k]))
            ++k;
        if (macros.count(text.substr(start, k - start)))
            return true;
    }
    return false;
}

// the line with each object-like macro's name replaced by its text, each
// column of that text mapped to the name's first column
void expand(MesaLine& line, const std::map<std::string, std::string>& macros)
{
    const std::string& text = line.text;
    std::vector<FilePlace> shifted;
    for (size_t k = 0; k < text.size();) {
        if (!identifierStart(text[k])) {
            shifted.push_back(line.at[k]);
            ++k;
            continue;
        }
        const size_t start = k;
        while (k < text.size() && identifierPart(text[k]))
            ++k;
        const auto macro = macros.find(text.substr(start, k - start));
        if (macro == macros.end() || macro->second == "-" || hasMacro(macro->second, macros)) {
            if (macro != macros.end() && line.unmapped == 0)
                // the name's first column still maps; what follows may not
                line.unmapped = static_cast<int>(shifted.size()) + 2;
            for (size_t j = start; j < k; ++j)
                shifted.push_back(line.at[j]);
            continue;
        }
        for (size_t j = 0; j < macro->second.size(); ++j)
            shifted.push_back(line.at[start]);
    }
    line.at = shifted;
}

std::map<int, MesaLine> mesaLines(const std::vector<std::string>& lines)
{
    static const std::regex lineDirective("^ ?# ?line +([0-9]+)");
    static const std::regex define("^ ?# ?define +([A-Za-z_][A-Za-z0-9_]*)(.*)$");
    std::map<int, MesaLine> mesa;
    std::map<std::string, std::string> macros;
    int nextNumber = 1;
    bool inComment = false;
    bool joined = false;
    MesaLine* line = nullptr;
    FilePlace blankAt{0, 0};
    for (size_t index = 0; index < lines.size(); ++index) {
        const int fileLine = static_cast<int>(index) + 1;
        std::string text = lines[index];
        if (!joined && !inComment) {
            line = &mesa[nextNumber];
            *line = MesaLine();
            line->first = fileLine;
            blankAt = {0, 0};
        }
        ++nextNumber;
        joined = false;
        if (!inComment && !text.empty() && text.back() == '\\') {
            joined = true;
            text.pop_back();
        }
        const std::vector<int> columns = characterColumns(text);
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            const FilePlace here{fileLine, columns[i + 1]};
            if (inComment) {
                if (text.compare(i, 2, "*/") == 0) {
                    inComment = false;
                    ++i;
                }
                continue;
            }
            if (text.compare(i, 2, "/*") == 0) {
                inComment = true;
                if (blankAt.first == 0)
                    blankAt = here;
                ++i;
                continue;
            }
            if (text.compare(i, 2, "//") == 0) {
                if (blankAt.first == 0)
                    blankAt = here;
                break;
            }
            if (c == ' ' || c == '\t' || c == '\v' || c == '\f') {
                if (blankAt.first == 0)
                    blankAt = here;
                continue;
            }
            if (blankAt.first != 0) {
                line->at.push_back(blankAt);
                line->text += ' ';
                blankAt = {0, 0};
            }
            line->at.push_back(here);
            line->text += c;
        }
        if (joined || inComment)
            continue;
        // the line is whole: a directive of its own, or text to expand
        std::smatch m;
        if (std::regex_search(line->text, m, lineDirective)) {
            nextNumber = std::stoi(m[1]);
        } else if (std::regex_search(line->text, m, define)) {
            std::string body = m[2];
            // function-like: its use cannot be followed
            if (!body.empty() && body[0] == '(') {
                body = "-";
            } else {
                if (!body.empty() && body.front() == ' ')
                    body.erase(0, 1);
                if (!body.empty() && body.back() == ' ')
                    body.pop_back();
            }
            macros[m[1]] = body;
        } else {
            expand(*line, macros);
        }
    }
    return mesa;
}

// the caret under column c of text, where a tab stays a tab
std::string caret(const std::string& text, int column)
{
    std::string pad;
    int at = 0;
    for (size_t i = 0; i < text.size() && at < column - 1; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        pad += text[i] == '\t' ? '\t' : ' ';
        ++at;
    }
    return pad + "^";
}

std::string padded(int number)
{
    char text[16];
    std::snprintf(text, sizeof text, "%5d", number);
    return text;
}

// one of the driver's messages at its place in file: Mesa's line and column
// mapped back to the file's, another driver's line through #line
void showPlaced(const ShaderErrors& errors, const std::string& file, const Place& place,
                std::vector<std::string>& out)
{
    const std::vector<std::string> lines = fileLines(errors.root + "/" + file);
    const std::map<int, MesaLine> mesa = mesaLines(lines);
    int line = place.line;
    int column = 0;
    const auto found = mesa.find(place.line);
    if (found != mesa.end()) {
        const MesaLine& seen = found->second;
        line = seen.first;
        const int k = place.column;
        if (k > 0 && k <= static_cast<int>(seen.at.size()) &&
            !(seen.unmapped && k >= seen.unmapped)) {
            line = seen.at[static_cast<size_t>(k) - 1].first;
            column = seen.at[static_cast<size_t>(k) - 1].second;
        }
    }
    out.push_back(file + ":" + std::to_string(line) + (column ? ":" + std::to_string(column) : "") +
                  ": " + place.severity + ": " + place.message);
    if (line < 1 || line > static_cast<int>(lines.size()) ||
        lines[static_cast<size_t>(line) - 1].empty())
        return;
    const std::string& text = lines[static_cast<size_t>(line) - 1];
    out.push_back(padded(line) + " | " + text);
    if (column)
        out.push_back("      | " + caret(text, column));
}

std::string lowered(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void showLinkLog(const ShaderErrors& errors, std::vector<std::string>& out)
{
    // NVIDIA's link log has a section for each stage, headed "Vertex info"
    // and "Fragment info", with compile errors in them
    static const std::regex heading("^([A-Za-z]+) info *$");
    const ShaderStage* section = nullptr;
    for (std::string text : errors.logged) {
        if (blank(text) || noise(text))
            continue;
        std::smatch m;
        if (std::regex_match(text, m, heading)) {
            for (const ShaderStage& stage : errors.stages)
                if (lowered(stage.type) == lowered(m[1]))
                    section = &stage;
            continue;
        }
        Place place;
        if (section != nullptr && readPlace(text, place) && place.line > 0) {
            showPlaced(errors, section->file, place, out);
            continue;
        }
        static const std::regex errorWord("^error: *");
        text = std::regex_replace(text, errorWord, "", std::regex_constants::format_first_only);
        if (section != nullptr) {
            out.push_back(section->file + ": link error: " + text);
            continue;
        }
        for (const ShaderStage& stage : errors.stages)
            out.push_back(stage.file + ": link error: " + text);
    }
}

void showBlock(const ShaderErrors& errors, std::vector<std::string>& out)
{
    if (errors.kind == "PROGRAM") {
        showLinkLog(errors, out);
        return;
    }
    const ShaderStage* stage = nullptr;
    for (const ShaderStage& each : errors.stages)
        if (each.type == errors.kind)
            stage = &each;
    if (stage == nullptr)
        return;
    for (const std::string& text : errors.logged) {
        if (blank(text) || noise(text))
            continue;
        Place place;
        if (!readPlace(text, place)) {
            out.push_back(stage->file + ": error: " + text);
            continue;
        }
        showPlaced(errors, stage->file, place, out);
    }
}

} // namespace

std::vector<std::string> mapLine(ShaderErrors& errors, std::string line)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    std::vector<std::string> out{line};
    if (errors.kind.empty()) {
        if (line.rfind(compilePrefix, 0) == 0) {
            errors.kind = line.substr(compilePrefix.size());
            errors.logged.clear();
        } else if (line == linkLine) {
            errors.kind = "PROGRAM";
            errors.logged.clear();
        }
    } else if (std::regex_match(line, blockEnd)) {
        showBlock(errors, out);
        errors.kind.clear();
        ++errors.blocks;
    } else {
        errors.logged.push_back(line);
    }
    return out;
}
