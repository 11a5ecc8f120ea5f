// The whole X screen as an image: the screenshot tool and the window tests
// take real screenshots of an Xvfb display with it.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tembra::screenshots
{
// The X root window as an image (24-bit true colour screens).
inline juce::Image grabScreen()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return {};
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes {};
    XGetWindowAttributes(display, root, &attributes);
    juce::Image image;
    if (XImage* x = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap))
    {
        image = juce::Image(juce::Image::RGB, attributes.width, attributes.height, false);
        juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < attributes.height; ++y)
            for (int x0 = 0; x0 < attributes.width; ++x0)
            {
                const unsigned long p = XGetPixel(x, x0, y);
                pixels.setPixelColour(x0, y, juce::Colour(static_cast<juce::uint8>((p >> 16) & 0xff),
                                                          static_cast<juce::uint8>((p >> 8) & 0xff),
                                                          static_cast<juce::uint8>(p & 0xff)));
            }
        XDestroyImage(x);
    }
    XCloseDisplay(display);
    return image;
}

} // namespace tembra::screenshots
