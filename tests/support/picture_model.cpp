#include "picture_model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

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
