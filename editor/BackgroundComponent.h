#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's static artwork: ground, a random line pattern, the framed panels under
// the controls, the title and the logo. The editor caches it as an image, so the
// pattern is drawn afresh only when that image is rebuilt.
class BackgroundComponent : public juce::Component
{
public:
    ~BackgroundComponent() override;

    void paint(juce::Graphics& g) override;
};
