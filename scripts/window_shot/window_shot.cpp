// Saves an X11 window's picture as a PNG once it shows a drawn frame
// (anything but black). scripts/run.sh runs it where there is no display and
// the program draws on a virtual one; a save in the watch waits on it, so it
// waits for the server's word that the window was drawn on (DAMAGE) rather
// than looking again and again, and encodes only the picture it keeps.
//
// Usage: brimvale_window_shot WINDOW FILE SECONDS
// Exits 0 once FILE is written, 2 where the window stayed black for SECONDS,
// 3 where the window went (destroyed or unmapped: GLFW may replace it), and 1
// on any other failure, saying why.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <zlib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int savedStatus = 0;
constexpr int failedStatus = 1;
constexpr int blackStatus = 2;
constexpr int goneStatus = 3;

// the window destroyed or unmapped: set by any X error too, since each
// request here is about the window alone
bool windowGone = false;

int noteWindowGone(Display*, XErrorEvent*)
{
    windowGone = true;
    return 0;
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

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

// the window's pixels, 8-bit RGB rows; false where it cannot be read
bool capture(Display* display, Window window, Picture& picture)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        windowGone = true;
    if (windowGone)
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
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            *out++ = eightBits(pixel, red);
            *out++ = eightBits(pixel, green);
            *out++ = eightBits(pixel, blue);
        }
    }
    XDestroyImage(image);
    return true;
}

bool drawn(const Picture& picture)
{
    for (unsigned char value : picture.rgb)
        if (value != 0)
            return true;
    return false;
}

void appendBigEndian(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xff);
}

// a PNG chunk: its length, its type and data, and their CRC
void appendChunk(std::string& out, const char* type, const std::string& data)
{
    appendBigEndian(out, static_cast<uint32_t>(data.size()));
    const std::string typed = type + data;
    out += typed;
    appendBigEndian(out,
                    static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                                static_cast<uInt>(typed.size()))));
}

// zlib's fastest level: a save waits on this, and a mostly black picture is
// small at any level
bool writePng(const Picture& picture, const char* path)
{
    const size_t row = static_cast<size_t>(picture.width) * 3;
    std::string rows;
    rows.reserve((row + 1) * static_cast<size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        rows += '\0'; // no filter
        rows.append(
            reinterpret_cast<const char*>(picture.rgb.data()) + row * static_cast<size_t>(y), row);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &packedSize,
                  reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()),
                  1) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::string header;
    appendBigEndian(header, static_cast<uint32_t>(picture.width));
    appendBigEndian(header, static_cast<uint32_t>(picture.height));
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace

    std::string png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", "");

    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    return std::fclose(file) == 0 && written;
}

// waits for the next event, until the deadline; false once it has passed
bool waitForEvent(Display* display, std::chrono::steady_clock::time_point deadline, XEvent& event)
{
    while (XPending(display) == 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left.count()));
    }
    XNextEvent(display, &event);
    return true;
}

// waits for a drawn frame of the window and saves it; the exit status
int shoot(Display* display, Window window, const char* path,
          std::chrono::steady_clock::time_point deadline)
{
    int damageEvent = 0;
    int damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "brimvale_window_shot: the display has no DAMAGE extension\n");
        return failedStatus;
    }
    XSetErrorHandler(noteWindowGone);
    XSelectInput(display, window, StructureNotifyMask);
    const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);

    Picture picture;
    XEvent event;
    for (;;) {
        // the damage so far taken back first, so that a drawing after this
        // look is told; the first look sees a frame drawn before it was asked
        XDamageSubtract(display, damage, None, None);
        if (capture(display, window, picture) && drawn(picture)) {
            if (!writePng(picture, path)) {
                std::fprintf(stderr, "brimvale_window_shot: cannot write %s\n", path);
                return failedStatus;
            }
            return savedStatus;
        }
        XSync(display, False);
        if (windowGone)
            return goneStatus;
        // until the window is drawn on again, or goes
        do {
            if (!waitForEvent(display, deadline, event))
                return blackStatus;
            if (event.type == DestroyNotify || event.type == UnmapNotify)
                return goneStatus;
        } while (event.type != damageEvent + XDamageNotify);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: brimvale_window_shot WINDOW FILE SECONDS\n");
        return failedStatus;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[3]));
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "brimvale_window_shot: cannot open the display '%s'\n",
                     XDisplayName(nullptr));
        return failedStatus;
    }
    const int status = shoot(display, window, argv[2], deadline);
    XCloseDisplay(display);
    return status;
}
