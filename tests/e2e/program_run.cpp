#include "program_run.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <stdexcept>

std::string shippedShader(const std::string& name)
{
    return readFile(std::filesystem::path(BRIMVALE_SHADER_DIR) / name);
}

void copyShippedShaders(const WorkDir& dir)
{
    dir.write(expected::vertexFile, shippedShader(expected::vertexFile));
    dir.write(expected::fragmentFile, shippedShader(expected::fragmentFile));
}

std::string vertexWithTypoOnLine10()
{
    std::string shader = shippedShader(expected::vertexFile);
    const std::string good = "= color;";
    const size_t at = shader.find(good);
    if (at == std::string::npos || std::count(shader.begin(), shader.begin() + at, '\n') != 9)
        throw std::runtime_error("the shipped vertex stage has no '= color;' on line 10");
    return shader.replace(at, good.size(), "= colour;");
}

std::string asanOptionsAllowingPreload()
{
    const char* own = std::getenv("ASAN_OPTIONS");
    return std::string(own ? own : "") + ":verify_asan_link_order=0";
}

Environment preloadByName(const std::string& name, const std::string& dir)
{
    return {{"LD_PRELOAD", name},
            {"LD_LIBRARY_PATH", dir},
            {"ASAN_OPTIONS", asanOptionsAllowingPreload()}};
}

ProgramRun::ProgramRun(const RunOptions& options) : server_(options.xvfbArgs)
{
    options.prepare(dir_);
    session_ = std::make_unique<XSession>(server_.display());
    Environment env = currentEnvironment();
    env.erase("WAYLAND_DISPLAY");
    env["DISPLAY"] = server_.display();
    env["XDG_RUNTIME_DIR"] = runtimeDir_.path().string();
    env["MESA_DEBUG"] = "1";
    for (const auto& [name, value] : options.env)
        env[name] = value;
    for (const auto& name : options.unset)
        env.erase(name);
    std::vector<std::string> command = options.launcher;
    if (!options.programInWorkDir.empty())
        command.push_back(dir_.file(options.programInWorkDir).string());
    else
        command.push_back(options.program.empty() ? std::string(BRIMVALE_EXE) : options.program);
    command.insert(command.end(), options.args.begin(), options.args.end());
    std::vector<std::string> args(command.begin() + 1, command.end());
    process_ = std::make_unique<ChildProcess>(
        command.front(), args, (dir_.path() / options.startIn).string(), env, options.typed);
}

WindowId ProgramRun::window(std::chrono::milliseconds timeout)
{
    // in short slices, so that a program that ended before its window
    // appeared ends the wait at once
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (window_ == 0 && process_->running()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        window_ = session_->waitForWindowOf(process_->pid(),
                                            std::min(left, std::chrono::milliseconds(250)));
    }
    return window_;
}

std::string ProgramRun::windowShape()
{
    int width = 0;
    int height = 0;
    session_->size(window(), width, height);
    return session_->title(window()) + " " + std::to_string(width) + "x" + std::to_string(height);
}

bool ProgramRun::waitToShow(Picture shows, std::string* why, std::chrono::milliseconds timeout)
{
    bool gone = false;
    const int framesBefore = session_->framesSeen();
    const bool shown = session_->waitForImage(
        window(timeout),
        [&](const Image& image) {
            gone = image.pixels.empty();
            return gone || shows(image, why);
        },
        timeout);
    if (why == nullptr)
        return shown && !gone;
    if (gone)
        *why = "the window is gone (the program " + process_->wait(0ms).describe() +
               "): " + process_->err();
    else if (!shown && session_->stalled())
        *why += " (and fewer than " + std::to_string(XSession::stallFrames) +
                " frames presented in " + std::to_string(session_->stallTime().count() / 1000) +
                " s: the loop has stalled)";
    else if (!shown)
        *why += " (still so after " + std::to_string(session_->framesSeen() - framesBefore) +
                " frames presented while waiting)";
    return shown && !gone;
}

size_t versionLineLength(const std::string& out, const std::string& lineEnd)
{
    // digits, a dot, digits, then anything up to the line end
    size_t i = 0;
    auto digits = [&] {
        const size_t start = i;
        while (i < out.size() && std::isdigit(static_cast<unsigned char>(out[i])))
            ++i;
        return i > start;
    };
    if (!digits() || i >= out.size() || out[i++] != '.' || !digits())
        return 0;
    const size_t end = out.find(lineEnd, i);
    if (end == std::string::npos || out.find_first_of("\r\n", i) != end)
        return 0;
    return end + lineEnd.size();
}

std::vector<std::string> diagnosticKinds(const std::string& text, std::string* rest)
{
    const std::string& compileHeader = expected::compilePrefix;
    const std::string linkHeader = expected::linkPrefix + "PROGRAM\n";
    const std::string trailer = "\n" + expected::dashLine + "\n";
    std::vector<std::string> kinds;
    size_t at = 0;
    for (;;) {
        std::string kind;
        size_t logStart = 0;
        if (text.compare(at, linkHeader.size(), linkHeader) == 0) {
            kind = "PROGRAM";
            logStart = at + linkHeader.size();
        } else if (text.compare(at, compileHeader.size(), compileHeader) == 0) {
            const size_t lineEnd = text.find('\n', at);
            if (lineEnd == std::string::npos)
                break;
            kind = text.substr(at + compileHeader.size(), lineEnd - at - compileHeader.size());
            logStart = lineEnd + 1;
        } else {
            break;
        }
        const size_t end = text.find(trailer, logStart);
        if (end == std::string::npos || end == logStart)
            break;
        kinds.push_back(kind);
        at = end + trailer.size();
    }
    *rest = text.substr(at);
    return kinds;
}

bool mesaReportedUserErrors(const std::string& err)
{
    return err.find("Mesa: User error") != std::string::npos;
}

bool isVersionLineAlone(const std::string& out)
{
    return !out.empty() && versionLineLength(out) == out.size();
}

bool near(const Rgb& a, const Rgb& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

std::string describe(const Rgb& c)
{
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

namespace {

struct Point {
    double x;
    double y;
};

// a corner in window pixels of the first window size, row 0 at the top
Point windowPoint(const expected::Corner& corner)
{
    return {(corner.x + 1) / 2 * expected::width, (1 - corner.y) / 2 * expected::height};
}

double edgeFunction(const Point& a, const Point& b, const Point& p)
{
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

constexpr size_t triangleCount = std::size(expected::indices) / 3;

// the `corner`th corner (0 to 2) of the `triangle`th triangle, in index order
const expected::Corner& cornerOf(size_t triangle, size_t corner)
{
    return expected::corners[expected::indices[3 * triangle + corner]];
}

struct Sample {
    bool inside;
    double edgeDistance; // to the nearest edge of any triangle, in pixels
    Rgb color;           // interpolated, meaningful when inside
};

Sample sampleAt(int px, int py)
{
    const Point p = {px + 0.5, py + 0.5};
    Sample sample = {false, 1e9, background};
    for (size_t t = 0; t < triangleCount; ++t) {
        const Point corners[3] = {windowPoint(cornerOf(t, 0)), windowPoint(cornerOf(t, 1)),
                                  windowPoint(cornerOf(t, 2))};
        const double area = edgeFunction(corners[0], corners[1], corners[2]);
        double weights[3];
        for (size_t i = 0; i < 3; ++i) {
            const Point& a = corners[(i + 1) % 3];
            const Point& b = corners[(i + 2) % 3];
            weights[i] = edgeFunction(a, b, p) / area;
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            sample.edgeDistance =
                std::min(sample.edgeDistance, std::abs(edgeFunction(a, b, p)) / length);
        }
        if (weights[0] < 0 || weights[1] < 0 || weights[2] < 0)
            continue;
        // the corners' colours, interpolated as the shipped shaders pass them
        // on; a later triangle is drawn over an earlier one
        double r = 0, g = 0, b = 0;
        for (size_t i = 0; i < 3; ++i) {
            r += weights[i] * cornerOf(t, i).r;
            g += weights[i] * cornerOf(t, i).g;
            b += weights[i] * cornerOf(t, i).b;
        }
        sample.inside = true;
        sample.color = {static_cast<int>(std::lround(255 * r)),
                        static_cast<int>(std::lround(255 * g)),
                        static_cast<int>(std::lround(255 * b))};
    }
    return sample;
}

} // namespace

std::vector<CornerSample> cornerSamples(double inset)
{
    std::vector<CornerSample> samples;
    for (size_t t = 0; t < triangleCount; ++t) {
        Point centre = {0, 0};
        for (size_t i = 0; i < 3; ++i) {
            centre.x += windowPoint(cornerOf(t, i)).x / 3;
            centre.y += windowPoint(cornerOf(t, i)).y / 3;
        }
        for (size_t i = 0; i < 3; ++i) {
            const Point corner = windowPoint(cornerOf(t, i));
            const double length = std::hypot(centre.x - corner.x, centre.y - corner.y);
            const int x = static_cast<int>(corner.x + (centre.x - corner.x) * inset / length);
            const int y = static_cast<int>(corner.y + (centre.y - corner.y) * inset / length);
            samples.push_back({x, y, sampleAt(x, y).color});
        }
    }
    return samples;
}

namespace {

bool failWith(std::string* why, int x, int y, const Rgb& seen, const std::string& wanted)
{
    if (why != nullptr) {
        std::ostringstream text;
        text << "pixel " << x << "," << y << " is " << describe(seen) << ", wanted " << wanted
             << " (the picture of tests/expected/expected.cmake)";
        *why = text.str();
    }
    return false;
}

// Every sampled pixel of the window: `check` gets those of the picture at the
// first window size placed at (left, top), in the picture's own coordinates;
// all others must be background.
template <typename Check>
bool everySampleAt(const Image& image, int left, int top, std::string* why, Check check)
{
    for (int y = 2; y < image.height; y += 8) {
        for (int x = 3; x < image.width; x += 8) {
            const int px = x - left;
            const int py = y - top;
            const Rgb seen = image.at(x, y);
            if (px >= 0 && px < expected::width && py >= 0 && py < expected::height) {
                if (!check(px, py, seen))
                    return false;
            } else if (!near(seen, background)) {
                return failWith(why, x, y, seen, describe(background) + " outside the picture");
            }
        }
    }
    return true;
}

template <typename Check>
bool everySample(const Image& image, std::string* why, Check check)
{
    if (image.width != expected::width || image.height != expected::height) {
        if (why != nullptr)
            *why = "image is " + std::to_string(image.width) + "x" + std::to_string(image.height);
        return false;
    }
    return everySampleAt(image, 0, 0, why, check);
}

// The drawn edge passes within a pixel or so of its ideal line.
bool edgeDrawnNear(const Image& image, const Point& a, const Point& b, double t)
{
    int cx = static_cast<int>(a.x + (b.x - a.x) * t);
    int cy = static_cast<int>(a.y + (b.y - a.y) * t);
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (!near(image.at(cx + dx, cy + dy), background, 12))
                return true;
    return false;
}

bool triangleSample(int x, int y, const Rgb& seen, std::string* why)
{
    Sample s = sampleAt(x, y);
    if (s.edgeDistance < 2)
        return true;
    Rgb wanted = s.inside ? s.color : background;
    return near(seen, wanted) || failWith(why, x, y, seen, describe(wanted));
}

} // namespace

bool showsTriangle(const Image& image, std::string* why)
{
    return everySample(
        image, why, [&](int x, int y, const Rgb& seen) { return triangleSample(x, y, seen, why); });
}

bool showsTriangleAt(const Image& image, int left, int top, std::string* why)
{
    if (image.pixels.empty()) {
        if (why != nullptr)
            *why = "no image";
        return false;
    }
    return everySampleAt(image, left, top, why, [&](int x, int y, const Rgb& seen) {
        return triangleSample(x, y, seen, why);
    });
}

bool showsOnlyBackground(const Image& image, std::string* why)
{
    return everySample(image, why, [&](int x, int y, const Rgb& seen) {
        return near(seen, background) || failWith(why, x, y, seen, describe(background));
    });
}

bool showsOutline(const Image& image, std::string* why)
{
    bool interiorEmpty = everySample(image, why, [&](int x, int y, const Rgb& seen) {
        Sample s = sampleAt(x, y);
        if (s.edgeDistance < 2)
            return true;
        return near(seen, background) || failWith(why, x, y, seen, describe(background));
    });
    if (!interiorEmpty)
        return false;
    for (size_t triangle = 0; triangle < triangleCount; ++triangle) {
        for (size_t i = 0; i < 3; ++i) {
            const Point a = windowPoint(cornerOf(triangle, i));
            const Point b = windowPoint(cornerOf(triangle, (i + 1) % 3));
            for (double t : {0.2, 0.5, 0.8}) {
                if (!edgeDrawnNear(image, a, b, t)) {
                    if (why != nullptr)
                        *why = "edge " + std::to_string(i) + " of triangle " +
                               std::to_string(triangle) + " is missing at t=" + std::to_string(t);
                    return false;
                }
            }
        }
    }
    return true;
}
