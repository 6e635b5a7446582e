#pragma once

// The plug-in's editor in a CLAP host's window: the gui extension for X11, embedded in
// a window of the host's. The editor is the processor's own, the one the VST3 shows, at
// its fixed size, run by the instance's HostEventLoop.
#include "ClapEventLoop.h"

#include <clap/ext/gui.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace brackwindClap
{
class Gui;
// The instance's Gui (ClapPlugin.cpp), for the extensions' tables below.
Gui& guiOf(const clap_plugin_t* plugin);

extern const clap_plugin_gui_t guiExtension;

class Gui
{
public:
    Gui(const clap_host_t* host, juce::AudioProcessor& processor);
    ~Gui();
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    // [main-thread] All of these; false where the call is refused or out of order.
    bool isApiSupported(const char* api, bool floating) const;
    bool create(const char* api, bool floating);
    void destroy();
    bool setScale(double scale) const;
    bool getSize(std::uint32_t* width, std::uint32_t* height) const;
    bool setSize(std::uint32_t width, std::uint32_t height) const;
    bool setParent(const clap_window_t* window);
    bool show();
    bool hide();

private:
    // The scale the framework draws the editor at, from the X server's settings.
    static double frameworkScale();

    const clap_host_t* const host;
    juce::AudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace brackwindClap
