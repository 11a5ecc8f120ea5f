/*
 * Copies the X root window pixel by pixel into a JUCE image and writes images as PNG files. Each
 * capture opens and closes its own display connection, so callers share no state; failure comes
 * back as an invalid image or as false.
 */
#include "tools/editor-screenshots/ScreenGrab.h"

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tembra::screengrab
{
juce::Image captureScreen()
{
    // A null name means the display named by DISPLAY.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return {};
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes {};
    XGetWindowAttributes(display, root, &attributes);
    XImage* shot = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                             static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    juce::Image image;
    if (shot != nullptr)
    {
        image = juce::Image(juce::Image::RGB, attributes.width, attributes.height, false);
        juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
            {
                // Red is taken from the high byte: 0x336699 gives 0x33, 0x66, 0x99. This needs a
                // screen with that channel layout.
                const auto pixel = XGetPixel(shot, x, y);
                pixels.setPixelColour(x, y,
                                 juce::Colour(static_cast<juce::uint8>((pixel >> 16) & 0xff),
                                              static_cast<juce::uint8>((pixel >> 8) & 0xff),
                                              static_cast<juce::uint8>(pixel & 0xff)));
            }
        XDestroyImage(shot);
    }
    XCloseDisplay(display);
    return image;
}

bool savePng(const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so an old picture must go first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out);
}
} // namespace tembra::screengrab
