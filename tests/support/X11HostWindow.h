#pragma once

// A top-level X11 window of a host's, on a display connection of its own, to embed a
// plug-in's editor in; its pixels read back as the X server shows them, the embedded
// editor's included. Without a window manager (Xvfb) it sits where it is put.
//
// Xlib has one error handler per process, and a plug-in's framework installs its own
// when it opens its display. The host counts X errors instead, and goes on after one
// as the toolkits hosts are built on do: watchXErrors() puts the counter (back) in place.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

inline int xErrorCount = 0;

inline void watchXErrors()
{
    XSetErrorHandler(
        [](Display*, XErrorEvent*)
        {
            ++xErrorCount;
            return 0;
        });
}

class X11HostWindow
{
public:
    // At (x, 0) on the screen, where nothing else of the host's lies.
    explicit X11HostWindow(int x = 0, int windowWidth = 300, int windowHeight = 560)
        : width(windowWidth)
        , height(windowHeight)
    {
        watchXErrors();
        if (display == nullptr)
            throw std::runtime_error("no X display");
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), x, 0, static_cast<unsigned>(width),
                                     static_cast<unsigned>(height), 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~X11HostWindow()
    {
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    X11HostWindow(const X11HostWindow&) = delete;
    X11HostWindow& operator=(const X11HostWindow&) = delete;

    unsigned long id() const { return window; }
    void* handle() const { return reinterpret_cast<void*>(window); }
    Display* connection() const { return display; }

    // The window's pixels, 0xRRGGBB, row by row (a 24-bit TrueColor screen, as Xvfb's).
    std::vector<std::uint32_t> capture() const
    {
        XSync(display, False);
        XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                  AllPlanes, ZPixmap);
        if (image == nullptr)
            throw std::runtime_error("the window could not be read");
        std::vector<std::uint32_t> pixels;
        pixels.reserve(static_cast<std::size_t>(width * height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xffffffu));
        XDestroyImage(image);
        return pixels;
    }

    const int width, height;

private:
    Display* display = XOpenDisplay(nullptr);
    Window window = 0;
};
