/*
 * Reads window geometry and screen pixels straight from the X server over its own display
 * connection, opened at construction and closed at destruction. writeScreenshot chains the parts.
 * screenArea translates the window's origin into root coordinates and adds its size. capture clips
 * that area to the root window and converts each pixel through per-channel masks into an RGB
 * image, and the result is encoded as PNG. Window queries run under a scope that swallows X
 * errors, so a vanished window yields false or an empty area.
 */
#include "ScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
    /** How far a channel mask sits from bit 0 and how many bits it has. */
    struct Channel
    {
        // The trailing zero bits give the shift and the run of set bits gives the width: a red
        // mask 0xF800 gives shift 11 and 5 bits, and 0xFF0000 gives shift 16 and 8 bits.
        explicit Channel (unsigned long mask)
        {
            for (; mask != 0 && (mask & 1) == 0; mask >>= 1)
                ++shift;
            for (; (mask & 1) != 0; mask >>= 1)
                ++bits;
        }

        juce::uint8 read (unsigned long pixel) const noexcept
        {
            const auto value = (pixel >> shift) & ((1ul << bits) - 1);
            // Scales the channel to 8 bits. Wider channels drop their low bits and narrower ones
            // shift up, so a 5-bit 31 becomes 248 and a 10-bit 1023 becomes 255.
            return (juce::uint8) (bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
        }

        int shift = 0, bits = 0;
    };

    /** While it lives, X errors are ignored rather than ending the process: a window may vanish
        between being found and being asked about. */
    class IgnoredXErrors
    {
    public:
        explicit IgnoredXErrors (Display* d) : display (d), previous (XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; })) {}

        ~IgnoredXErrors()
        {
            // Flushes first, so errors from requests made in scope arrive while the ignoring
            // handler is still installed; restoring first would pass them to the previous handler.
            XSync (display, False);
            XSetErrorHandler (previous);
        }

    private:
        Display* display;
        XErrorHandler previous;
    };
}

ScreenCapture::ScreenCapture()
    : display (XOpenDisplay (nullptr))
{
}

ScreenCapture::~ScreenCapture()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

bool ScreenCapture::isViewable (juce::uint64 window) const
{
    if (display == nullptr || window == 0)
        return false;

    const IgnoredXErrors ignored (display);
    XWindowAttributes attributes {};
    // A zero return means the query failed, for example because the window is gone, and that
    // counts as not viewable.
    return XGetWindowAttributes (display, (Window) window, &attributes) != 0
        && attributes.map_state == IsViewable;
}

juce::Rectangle<int> ScreenCapture::screenArea (juce::uint64 window) const
{
    if (display == nullptr || window == 0)
        return {};

    const IgnoredXErrors ignored (display);
    XWindowAttributes attributes {};
    int x = 0, y = 0;
    Window child = 0;

    // Translating the window's point (0, 0) into the root window gives its top-left corner on the
    // screen; the size comes from the attributes.
    if (XGetWindowAttributes (display, (Window) window, &attributes) == 0
         || ! XTranslateCoordinates (display, (Window) window, DefaultRootWindow (display), 0, 0, &x, &y, &child))
        return {};

    return { x, y, attributes.width, attributes.height };
}

juce::Image ScreenCapture::capture (juce::Rectangle<int> area) const
{
    if (display == nullptr)
        return {};

    const auto root = DefaultRootWindow (display);
    XWindowAttributes rootAttributes {};
    XGetWindowAttributes (display, root, &rootAttributes);
    // Keeps the request inside the root window's bounds; an area wholly off screen becomes empty
    // and returns an invalid image.
    area = area.getIntersection ({ rootAttributes.width, rootAttributes.height });

    if (area.isEmpty())
        return {};

    // Sends the requests queued on this connection to the server before the pixels are read.
    XSync (display, False);
    auto* xImage = XGetImage (display, root, area.getX(), area.getY(), (unsigned int) area.getWidth(),
                              (unsigned int) area.getHeight(), AllPlanes, ZPixmap);
    if (xImage == nullptr)
        return {};

    const Channel red (xImage->red_mask), green (xImage->green_mask), blue (xImage->blue_mask);
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            // Reading each pixel through the masks copes with whatever pixel layout the server
            // uses, at the cost of one call per pixel.
            const auto pixel = XGetPixel (xImage, x, y);
            pixels.setPixelColour (x, y, juce::Colour (red.read (pixel), green.read (pixel), blue.read (pixel)));
        }

    XDestroyImage (xImage);
    return image;
}

bool ScreenCapture::writeScreenshot (juce::uint64 window, const juce::File& png) const
{
    const auto image = capture (screenArea (window));

    if (! image.isValid())
        return false;

    // FileOutputStream writes after any existing content, so an old file is removed first rather
    // than appended to.
    png.deleteFile();
    juce::FileOutputStream out (png);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
