#pragma once
// An X11 window's picture, read and saved as a PNG: the screenshot helper's
// and the watch's, where the program draws on a virtual display.

#include <X11/Xlib.h>

#include <vector>

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb; // 8-bit RGB rows, top first
};

// the window's pixels; false where it is not viewable or cannot be read
bool capturePicture(Display* display, Window window, Picture& picture);

// anything but black: a GL window is black until its first frame
bool pictureDrawn(const Picture& picture);

// written at libpng's fastest compression (a save waits on it, and a mostly
// dark picture is small at any level); false where it cannot be written
bool writePng(const Picture& picture, const char* path);
