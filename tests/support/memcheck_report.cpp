#include "memcheck_report.h"

namespace {

// The text between the next `open` and `close` tags from `from`; advances
// `from` past it. Empty, with `from` at npos, when there is none.
std::string nextElement(const std::string& xml, size_t& from, const std::string& open,
                        const std::string& close, size_t limit = std::string::npos)
{
    size_t start = xml.find(open, from);
    if (start == std::string::npos || start >= limit) {
        from = std::string::npos;
        return "";
    }
    start += open.size();
    size_t end = xml.find(close, start);
    if (end == std::string::npos) {
        from = std::string::npos;
        return "";
    }
    from = end + close.size();
    return xml.substr(start, end - start);
}

bool isRuntime(const std::string& object)
{
    for (const char* name : {"vgpreload_", "/libc.so", "/libstdc++.so", "/libm.so", "/ld-linux"})
        if (object.find(name) != std::string::npos)
            return true;
    return false;
}

} // namespace

std::vector<MemcheckError> parseMemcheckXml(const std::string& xml)
{
    std::vector<MemcheckError> errors;
    size_t at = 0;
    while (at != std::string::npos) {
        std::string error = nextElement(xml, at, "<error>", "</error>");
        if (at == std::string::npos)
            break;
        MemcheckError parsed;
        size_t inner = 0;
        parsed.kind = nextElement(error, inner, "<kind>", "</kind>");
        // the first stack is where the problem arose, or where a leaked
        // block was allocated
        inner = 0;
        std::string stack = nextElement(error, inner, "<stack>", "</stack>");
        size_t frameAt = 0;
        while (frameAt != std::string::npos) {
            std::string frame = nextElement(stack, frameAt, "<frame>", "</frame>");
            if (frameAt == std::string::npos)
                break;
            size_t objAt = 0;
            parsed.objects.push_back(nextElement(frame, objAt, "<obj>", "</obj>"));
        }
        errors.push_back(parsed);
    }
    return errors;
}

bool raisedIn(const MemcheckError& error, const std::string& executable)
{
    for (const auto& object : error.objects)
        if (!isRuntime(object))
            return object == executable;
    return false;
}
