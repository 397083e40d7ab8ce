#pragma once
// The picture the program must show, worked out from tests/expected/: what
// every test that reads a window's pixels compares them with.

#include "expected.h"
#include "x_session.h"

#include <string>
#include <vector>

const Rgb background = {expected::backgroundPixel[0], expected::backgroundPixel[1],
                        expected::backgroundPixel[2]};
bool near(const Rgb& a, const Rgb& b, int tolerance = 3);
std::string describe(const Rgb& c);

// A pixel a few pixels in from each corner of every triangle, toward its
// centre, with the colour the picture has there: close to the corner's own.
struct CornerSample {
    int x, y;
    Rgb color;
};
std::vector<CornerSample> cornerSamples(double inset);

// Checks every sampled pixel away from the edges: filled triangle, or only
// background inside with the edges drawn when `outline` is set.
bool showsTriangle(const Image& image, std::string* why = nullptr);
bool showsOutline(const Image& image, std::string* why = nullptr);
bool showsOnlyBackground(const Image& image, std::string* why = nullptr);
// The filled picture at the first window size, with its top left corner at
// (left, top) of a window of any size, and only background around it.
bool showsTriangleAt(const Image& image, int left, int top, std::string* why = nullptr);
