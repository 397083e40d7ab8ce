#include "window_picture.h"

#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>

namespace {

// where a colour sits in a pixel, and its largest value
struct Channel {
    unsigned long mask = 0;
    int shift = 0;
    unsigned long largest = 0;
};

Channel channelOf(unsigned long mask)
{
    Channel channel;
    channel.mask = mask;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++channel.shift;
    }
    channel.largest = mask;
    return channel;
}

// the colour as 8 bits, whatever its depth
unsigned char eightBits(unsigned long pixel, const Channel& channel)
{
    const unsigned long value = (pixel & channel.mask) >> channel.shift;
    if (channel.largest == 255 || channel.largest == 0)
        return static_cast<unsigned char>(value);
    return static_cast<unsigned char>(value * 255 / channel.largest);
}

} // namespace

bool capturePicture(Display* display, Window window, Picture& picture)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return false;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    picture.width = image->width;
    picture.height = image->height;
    const size_t pixels = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
    picture.rgb.resize(pixels * 3);
    const Channel red = channelOf(image->red_mask);
    const Channel green = channelOf(image->green_mask);
    const Channel blue = channelOf(image->blue_mask);
    unsigned char* out = picture.rgb.data();
    // the usual 24-bit depth in 32-bit pixels, read straight from the rows:
    // a save without a display waits on this
    const bool usual = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                       image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                       image->blue_mask == 0xff;
    for (int y = 0; y < picture.height; ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(image->data) +
                          static_cast<size_t>(y) * static_cast<size_t>(image->bytes_per_line);
        for (int x = 0; x < picture.width; ++x) {
            if (usual) {
                const unsigned char* pixel = row + static_cast<size_t>(x) * 4;
                *out++ = pixel[2];
                *out++ = pixel[1];
                *out++ = pixel[0];
                continue;
            }
            const unsigned long pixel = XGetPixel(image, x, y);
            *out++ = eightBits(pixel, red);
            *out++ = eightBits(pixel, green);
            *out++ = eightBits(pixel, blue);
        }
    }
    XDestroyImage(image);
    return true;
}

bool pictureDrawn(const Picture& picture)
{
    for (unsigned char value : picture.rgb)
        if (value != 0)
            return true;
    return false;
}

bool writePng(const Picture& picture, const char* path)
{
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool written = false;
    // libpng reports a failed write (a full disk) by a jump back here
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                     static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
        png_write_info(png, info);
        const size_t row = static_cast<size_t>(picture.width) * 3;
        for (int y = 0; y < picture.height; ++y)
            png_write_row(png, picture.rgb.data() + row * static_cast<size_t>(y));
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && written;
}
