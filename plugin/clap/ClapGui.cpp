#include "ClapGui.h"

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace brackwindClap
{
namespace
{
bool isX11(const char* api)
{
    return api != nullptr && std::strcmp(api, CLAP_WINDOW_API_X11) == 0;
}

// Whether window is a window of the X server's, asked on a connection of its own: the
// answer to a bogus ID is an error reply there, not an X error that a process-wide
// handler (the host's, or the framework's) would see.
bool windowExists(clap_xwnd window)
{
    if (window == 0 || window > std::numeric_limits<xcb_window_t>::max())
        return false;
    auto* connection = xcb_connect(nullptr, nullptr);
    bool exists = false;
    if (xcb_connection_has_error(connection) == 0)
    {
        xcb_generic_error_t* error = nullptr;
        auto* reply = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, static_cast<xcb_window_t>(window)), &error);
        exists = reply != nullptr && error == nullptr;
        std::free(reply);
        std::free(error);
    }
    xcb_disconnect(connection);
    return exists;
}
} // namespace

const clap_plugin_gui_t guiExtension{
    [](const clap_plugin_t* p, const char* api, bool floating) { return guiOf(p).isApiSupported(api, floating); },
    [](const clap_plugin_t* p, const char** api, bool* floating)
    {
        if (api == nullptr || floating == nullptr || !guiOf(p).isApiSupported(CLAP_WINDOW_API_X11, false))
            return false;
        *api = CLAP_WINDOW_API_X11;
        *floating = false;
        return true;
    },
    [](const clap_plugin_t* p, const char* api, bool floating) { return guiOf(p).create(api, floating); },
    [](const clap_plugin_t* p) { guiOf(p).destroy(); },
    [](const clap_plugin_t* p, double scale) { return guiOf(p).setScale(scale); },
    [](const clap_plugin_t* p, std::uint32_t* width, std::uint32_t* height) { return guiOf(p).getSize(width, height); },
    [](const clap_plugin_t*) { return false; },                                 // can_resize
    [](const clap_plugin_t*, clap_gui_resize_hints_t*) { return false; },       // get_resize_hints
    [](const clap_plugin_t*, std::uint32_t*, std::uint32_t*) { return false; }, // adjust_size
    [](const clap_plugin_t* p, std::uint32_t width, std::uint32_t height) { return guiOf(p).setSize(width, height); },
    [](const clap_plugin_t* p, const clap_window_t* window) { return guiOf(p).setParent(window); },
    [](const clap_plugin_t*, const clap_window_t*) { return false; }, // set_transient: floating only
    [](const clap_plugin_t*, const char*) {},                         // suggest_title: floating only
    [](const clap_plugin_t* p) { return guiOf(p).show(); },
    [](const clap_plugin_t* p) { return guiOf(p).hide(); },
};

Gui::Gui(const clap_host_t* clapHost, juce::AudioProcessor& audioProcessor)
    : host(clapHost)
    , processor(audioProcessor)
{
}

Gui::~Gui()
{
    destroy();
}

bool Gui::isApiSupported(const char* api, bool floating) const
{
    // Embedded only; and the framework needs the host to run its event loop.
    return isX11(api) && !floating && HostEventLoop::hostCanRun(host);
}

bool Gui::create(const char* api, bool floating)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (editor != nullptr || !isApiSupported(api, floating))
        return false;
    editor.reset(processor.createEditorIfNeeded());
    if (editor == nullptr)
        return false;
    // The editor paints every pixel: nothing of the host's window shows through.
    editor->setOpaque(true);
    return true;
}

void Gui::destroy()
{
    JUCE_ASSERT_MESSAGE_THREAD
    editor.reset();
}

double Gui::frameworkScale()
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    return display != nullptr ? display->scale : 1.0;
}

bool Gui::setScale(double scale) const
{
    // The framework takes the scale from the X server's settings and applies it itself;
    // the host's scale is honoured when it is the same, and any other refused.
    return editor != nullptr && std::isfinite(scale) && std::abs(scale - frameworkScale()) < 1.0e-3;
}

bool Gui::getSize(std::uint32_t* width, std::uint32_t* height) const
{
    if (editor == nullptr || width == nullptr || height == nullptr)
        return false;
    const auto scale = frameworkScale();
    *width = static_cast<std::uint32_t>(std::lround(editor->getWidth() * scale));
    *height = static_cast<std::uint32_t>(std::lround(editor->getHeight() * scale));
    return true;
}

bool Gui::setSize(std::uint32_t width, std::uint32_t height) const
{
    std::uint32_t fixedWidth = 0, fixedHeight = 0;
    return getSize(&fixedWidth, &fixedHeight) && width == fixedWidth && height == fixedHeight;
}

bool Gui::setParent(const clap_window_t* window)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (editor == nullptr || window == nullptr || !isX11(window->api) || !windowExists(window->x11))
        return false;
    if (editor->isOnDesktop())
        editor->removeFromDesktop();
    editor->addToDesktop(0, reinterpret_cast<void*>(window->x11));
    return true;
}

bool Gui::show()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (editor == nullptr || !editor->isOnDesktop())
        return false;
    editor->setVisible(true);
    return true;
}

bool Gui::hide()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (editor == nullptr)
        return false;
    editor->setVisible(false);
    return true;
}

} // namespace brackwindClap
