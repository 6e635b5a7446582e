// The CLAP's editor in X11 windows of the tests' CLAP host, under Xvfb: what the gui
// extension accepts and refuses, the pixels against the VST3's editor in the same state,
// host automation on the knobs, a knob dragged with the X server's test extension, and
// editors opened and closed many times; each with a host that offers only timer-support
// and with one that offers posix-fd-support too. No X error anywhere.
#include "BackgroundPattern.h"
#include "ClapTestSupport.h"
#include "HostStream.h"
#include "Vst3HostContext.h"
#include "Vst3Session.h"
#include "X11HostWindow.h"

#include <X11/extensions/XTest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <string>

namespace
{
using clapHost::Instance;
using clapHost::Offers;
using Pixels = std::vector<std::uint32_t>;
using Pump = std::function<void(std::chrono::milliseconds)>;
using namespace std::chrono_literals;

constexpr Offers timerOnly{ true, false };
constexpr Offers timerAndFds{ true, true };
constexpr int editorWidth = 300, editorHeight = 560;

// The VST3 of the same build, on a run loop of the host's that this thread pumps.
Vst3HostContext vst3Context;

const vst3Session::Plugin& vst3()
{
    static const auto plugin =
        vst3Session::load(BRACKWIND_VST3_MODULE, static_cast<Steinberg::Vst::IHostApplication*>(&vst3Context));
    return plugin;
}

Pump clapLoop(Instance& instance)
{
    return [&instance](std::chrono::milliseconds duration)
    {
        watchXErrors();
        instance.runEventLoop(duration);
    };
}

void vst3Loop(std::chrono::milliseconds duration)
{
    watchXErrors();
    vst3Context.pump(duration);
}

std::uint32_t pixelAt(const Pixels& pixels, int x, int y)
{
    return pixels[static_cast<std::size_t>(y * editorWidth + x)];
}

// A corner of the ring's panel that neither the pattern nor the overlay reaches: the
// editor's light green once it has painted.
bool showsEditor(const Pixels& pixels)
{
    return pixelAt(pixels, 26, 256) == 0x46b26cu;
}

// Whether the editor paints in the window within three seconds.
bool editorAppears(const X11HostWindow& window, const Pump& pump)
{
    for (int attempt = 0; attempt < 300; ++attempt)
    {
        pump(10ms);
        if (showsEditor(window.capture()))
            return true;
    }
    return false;
}

// The window's picture once the editor has painted and it holds still (the overlay is
// frozen); what it shows after three seconds otherwise.
Pixels settledCapture(const X11HostWindow& window, const Pump& pump)
{
    Pixels last;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        pump(30ms);
        auto now = window.capture();
        if (now == last && showsEditor(now))
            break;
        last = std::move(now);
    }
    return last;
}

// Pixels that two editors in the same state show alike: those the background's random
// pattern cannot reach, and those inside the opaque panels it lies under.
const std::vector<bool>& comparable()
{
    static const auto mask = []
    {
        struct Panel
        {
            int x, y, width, height;
        };
        const Panel opaquePanels[] = {
            { 20, 65, 125, 125 }, { 155, 65, 125, 125 }, { 20, 200, 260, 40 }, { 20, 250, 260, 250 }
        };
        std::vector<bool> result;
        for (int y = 0; y < editorHeight; ++y)
            for (int x = 0; x < editorWidth; ++x)
            {
                const bool inPanel = std::any_of(std::begin(opaquePanels), std::end(opaquePanels),
                                                 [x, y](const Panel& p)
                                                 {
                                                     // Clear of the rounded corners.
                                                     return x >= p.x + 5 && x < p.x + p.width - 5 && y >= p.y + 5 &&
                                                            y < p.y + p.height - 5;
                                                 });
                result.push_back(inPanel || backgroundPattern::clearOfPattern(x, y));
            }
        return result;
    }();
    return mask;
}

struct Difference
{
    int compared = 0;
    int differing = 0;
    int worstChannel = 0;
};

Difference difference(const Pixels& a, const Pixels& b)
{
    Difference d;
    const auto& mask = comparable();
    for (std::size_t i = 0; i < mask.size() && i < a.size() && i < b.size(); ++i)
    {
        if (!mask[i])
            continue;
        ++d.compared;
        if (a[i] == b[i])
            continue;
        ++d.differing;
        for (int shift : { 0, 8, 16 })
            d.worstChannel = std::max(d.worstChannel, std::abs(static_cast<int>((a[i] >> shift) & 0xffu) -
                                                               static_cast<int>((b[i] >> shift) & 0xffu)));
    }
    return d;
}

std::ostream& operator<<(std::ostream& out, const Difference& d)
{
    return out << d.differing << " of " << d.compared << " comparable pixels differ (worst channel by "
               << d.worstChannel << ")";
}

clapHost::Bytes vst3State()
{
    hostStream::Stream stream;
    if (vst3().component->getState(&stream) != Steinberg::kResultTrue)
        throw std::runtime_error("the VST3 gives no state");
    return stream.contents();
}

// As hosts restore a state: the component's, then the controller's copy of it.
void setVst3State(const clapHost::Bytes& bytes)
{
    hostStream::Stream forComponent(bytes), forController(bytes);
    if (vst3().component->setState(&forComponent) != Steinberg::kResultTrue ||
        vst3().controller->setComponentState(&forController) != Steinberg::kResultTrue)
        throw std::runtime_error("the VST3 refuses the state");
}

// The VST3's editor in a window of the host's, captured once it has painted.
Pixels vst3Capture()
{
    auto* view = vst3().controller->createView(Steinberg::Vst::ViewType::kEditor);
    if (view == nullptr)
        throw std::runtime_error("the VST3 has no editor");
    Pixels pixels;
    {
        const X11HostWindow window;
        view->setFrame(&vst3Context);
        if (view->attached(window.handle(), Steinberg::kPlatformTypeX11EmbedWindowID) != Steinberg::kResultTrue)
            throw std::runtime_error("the VST3 editor does not attach");
        pixels = settledCapture(window, vst3Loop);
        view->removed();
    }
    view->setFrame(nullptr);
    view->release();
    return pixels;
}

// A frozen state (feedback 1: the overlay holds still) with the other knobs away from
// their defaults, set on the VST3's controller as a host's generic view sets them.
clapHost::Bytes frozenState()
{
    const std::pair<const char*, double> normalised[] = {
        { "dry_wet", 0.6 }, { "variation", 0.85 }, { "comb_time", 0.7 }, { "feedback", 1.0 }
    };
    for (const auto& [name, value] : normalised)
        vst3().controller->setParamNormalized(vst3().parameterId(name).value(), value);
    return vst3State();
}

// The picture for the documentation (docs/screenshots.md), as a binary PPM.
void writePpm(const char* path, const Pixels& pixels)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << editorWidth << ' ' << editorHeight << "\n255\n";
    for (const auto pixel : pixels)
        for (int shift : { 16, 8, 0 })
            out.put(static_cast<char>((pixel >> shift) & 0xffu));
}

std::string offersName(const testing::TestParamInfo<Offers>& info)
{
    return info.param.posixFdSupport ? "TimerAndFdSupport" : "TimerSupportOnly";
}

// Counts the X errors of a test (the framework's and the host's), and checks that every
// registration with the host goes with the plug-in.
class ClapGui : public testing::Test
{
protected:
    void SetUp() override { errorsBefore = xErrorCount; }
    void TearDown() override { EXPECT_EQ(xErrorCount, errorsBefore) << "X errors"; }

    static void destroyAndExpectNothingRegistered(Instance& instance)
    {
        instance.destroy();
        EXPECT_TRUE(instance.fds.empty());
        EXPECT_TRUE(instance.timers.empty());
        EXPECT_EQ(instance.misuses, 0);
    }

private:
    int errorsBefore = 0;
};

class ClapGuiModes : public ClapGui, public testing::WithParamInterface<Offers>
{
};

TEST_F(ClapGui, OffersAnEmbeddedX11EditorOfFixedSize)
{
    Instance instance(clapTest::brackwind(), timerAndFds);
    const auto* gui = instance.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    ASSERT_NE(gui, nullptr);
    const auto* plugin = &instance.plugin();

    const struct
    {
        const char* api;
        bool floating;
        bool supported;
    } apis[] = { { CLAP_WINDOW_API_X11, false, true },
                 { CLAP_WINDOW_API_X11, true, false },
                 { CLAP_WINDOW_API_WAYLAND, false, false },
                 { CLAP_WINDOW_API_WIN32, false, false },
                 { "", false, false },
                 { nullptr, false, false } };
    for (const auto& c : apis)
    {
        SCOPED_TRACE(c.api == nullptr ? "(null)" : c.api);
        EXPECT_EQ(gui->is_api_supported(plugin, c.api, c.floating), c.supported);
        if (!c.supported)
        {
            EXPECT_FALSE(gui->create(plugin, c.api, c.floating));
        }
    }
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui->get_preferred_api(plugin, &api, &floating));
    EXPECT_STREQ(api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE(floating);

    const X11HostWindow window;
    {
        const clapHost::Editor editor(instance, window.id());
        std::uint32_t width = 0, height = 0;
        ASSERT_TRUE(gui->get_size(plugin, &width, &height));
        EXPECT_EQ(width, 300u);
        EXPECT_EQ(height, 560u);
        EXPECT_FALSE(gui->can_resize(plugin));
        clap_gui_resize_hints_t hints{};
        EXPECT_FALSE(gui->get_resize_hints(plugin, &hints));
        width = 400;
        EXPECT_FALSE(gui->adjust_size(plugin, &width, &height));

        const struct
        {
            std::uint32_t width, height;
            bool accepted;
        } sizes[] = {
            { 300, 560, true }, { 301, 560, false }, { 300, 559, false }, { 600, 1120, false }, { 0, 0, false }
        };
        for (const auto& s : sizes)
            EXPECT_EQ(gui->set_size(plugin, s.width, s.height), s.accepted) << s.width << " x " << s.height;

        // The framework draws at the X server's scale (1 on Xvfb): that one is honoured.
        const struct
        {
            double scale;
            bool accepted;
        } scales[] = { { 1.0, true },
                       { 2.0, false },
                       { 0.5, false },
                       { 0.0, false },
                       { -1.0, false },
                       { std::numeric_limits<double>::quiet_NaN(), false },
                       { std::numeric_limits<double>::infinity(), false } };
        for (const auto& s : scales)
            EXPECT_EQ(gui->set_scale(plugin, s.scale), s.accepted) << s.scale;
        clapLoop(instance)(50ms);
    }
    destroyAndExpectNothingRegistered(instance);
}

// Where no window manager has run, the X server knows none of its atoms (this test gets
// a server of its own): the editor opens and closes without an X error all the same.
TEST_F(ClapGui, OpensWithoutXErrorsWhereNoWindowManagerRan)
{
    {
        Display* display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        const Atom wmState = XInternAtom(display, "WM_STATE", True);
        XCloseDisplay(display);
        ASSERT_EQ(wmState, static_cast<Atom>(None)) << "the X server knows WM_STATE: this test needs a fresh one";
    }
    Instance instance(clapTest::brackwind(), timerOnly);
    const X11HostWindow window;
    {
        const clapHost::Editor editor(instance, window.id());
        EXPECT_TRUE(editorAppears(window, clapLoop(instance)));
    }
    clapLoop(instance)(50ms);
}

TEST_F(ClapGui, NeedsAHostThatRunsItsEventLoop)
{
    Instance instance(clapTest::brackwind());
    const auto* gui = instance.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    ASSERT_NE(gui, nullptr);
    EXPECT_FALSE(gui->is_api_supported(&instance.plugin(), CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(gui->create(&instance.plugin(), CLAP_WINDOW_API_X11, false));
    const char* api = nullptr;
    bool floating = false;
    EXPECT_FALSE(gui->get_preferred_api(&instance.plugin(), &api, &floating));
}

TEST_F(ClapGui, RefusesCallsOutOfOrderAndWindowsThatDoNotExist)
{
    Instance instance(clapTest::brackwind(), timerAndFds);
    const auto* gui = instance.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    ASSERT_NE(gui, nullptr);
    const auto* plugin = &instance.plugin();
    const X11HostWindow window;
    clap_window_t parent{};
    parent.api = CLAP_WINDOW_API_X11;
    parent.x11 = window.id();

    // Before create.
    gui->destroy(plugin);
    std::uint32_t width = 0, height = 0;
    EXPECT_FALSE(gui->get_size(plugin, &width, &height));
    EXPECT_FALSE(gui->set_parent(plugin, &parent));
    EXPECT_FALSE(gui->show(plugin));
    EXPECT_FALSE(gui->hide(plugin));
    EXPECT_FALSE(gui->set_scale(plugin, 1.0));

    ASSERT_TRUE(gui->create(plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(gui->create(plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(gui->show(plugin)) << "shown without a parent";
    EXPECT_FALSE(gui->get_size(plugin, nullptr, &height));
    EXPECT_FALSE(gui->set_transient(plugin, &parent));
    gui->suggest_title(plugin, nullptr);

    // Parents that are not the host's X11 window, one free ID of the server's among them.
    clap_window_t bogus = parent;
    for (const auto id : { 0ul, window.id() + 0x7ffful, 0xfffffffful, 0x1234567890ul })
    {
        bogus.x11 = id;
        EXPECT_FALSE(gui->set_parent(plugin, &bogus)) << id;
    }
    bogus = parent;
    bogus.api = CLAP_WINDOW_API_WIN32;
    EXPECT_FALSE(gui->set_parent(plugin, &bogus));
    bogus.api = nullptr;
    EXPECT_FALSE(gui->set_parent(plugin, &bogus));
    EXPECT_FALSE(gui->set_parent(plugin, nullptr));
    clapLoop(instance)(50ms);

    // Then the right window, twice over, hidden and shown again.
    ASSERT_TRUE(gui->set_parent(plugin, &parent));
    ASSERT_TRUE(gui->set_parent(plugin, &parent));
    EXPECT_TRUE(gui->show(plugin));
    EXPECT_TRUE(gui->hide(plugin));
    EXPECT_TRUE(gui->show(plugin));
    EXPECT_TRUE(editorAppears(window, clapLoop(instance)));
    gui->destroy(plugin);
    gui->destroy(plugin);
    EXPECT_FALSE(gui->show(plugin));
    destroyAndExpectNothingRegistered(instance);
}

TEST_P(ClapGuiModes, RunsTheFrameworkOnWhatTheHostOffers)
{
    Instance instance(clapTest::brackwind(), GetParam());
    // The framework's descriptors (its message queue; its X connection once an editor
    // has opened) watched by the host, or its timer polling them; used in either case.
    const auto expectRunBy = [&](std::size_t leastDescriptors)
    {
        const int fdCallsBefore = instance.fdCalls, timerCallsBefore = instance.timerCalls;
        clapLoop(instance)(300ms);
        if (GetParam().posixFdSupport)
        {
            EXPECT_GE(instance.fds.size(), leastDescriptors);
            EXPECT_TRUE(instance.timers.empty());
            EXPECT_GT(instance.fdCalls, fdCallsBefore);
        }
        else
        {
            EXPECT_TRUE(instance.fds.empty());
            EXPECT_EQ(instance.timers.size(), 1u);
            EXPECT_GT(instance.timerCalls, timerCallsBefore);
        }
    };
    {
        SCOPED_TRACE("from init on, without an editor: the parameter tree's timer runs");
        expectRunBy(1);
    }
    const X11HostWindow window;
    {
        SCOPED_TRACE("with the editor");
        const clapHost::Editor editor(instance, window.id());
        EXPECT_TRUE(editorAppears(window, clapLoop(instance)));
        expectRunBy(2);
    }
    {
        SCOPED_TRACE("after the editor");
        expectRunBy(1);
    }
    destroyAndExpectNothingRegistered(instance);
}

TEST_P(ClapGuiModes, ShowsTheVst3EditorsPixelsInTheSameState)
{
    const auto state = frozenState();
    const auto vst3Pixels = vst3Capture();
    ASSERT_TRUE(showsEditor(vst3Pixels)) << "the VST3 editor did not paint";

    Instance instance(clapTest::brackwind(), GetParam());
    ASSERT_TRUE(instance.load(state));
    ASSERT_EQ(instance.paramValue(instance.paramId("feedback")), 1.0) << "not frozen";
    const X11HostWindow window;
    const clapHost::Editor editor(instance, window.id());
    const auto clapPixels = settledCapture(window, clapLoop(instance));
    ASSERT_TRUE(showsEditor(clapPixels));

    if (const char* path = std::getenv("BRACKWIND_CLAP_EDITOR_PPM"))
        writePpm(path, clapPixels);

    const auto d = difference(clapPixels, vst3Pixels);
    std::printf("CLAP against VST3: %d of %d comparable pixels differ\n", d.differing, d.compared);
    EXPECT_EQ(d.differing, 0) << d;
    EXPECT_GT(d.compared, editorWidth * editorHeight / 2);
}

// The host's automation, through process while active, moves the editor's controls: its
// picture then equals the VST3 editor's in the state the CLAP saves. The dry/wet bar
// follows its slider, which only the listeners' notification moves.
TEST_P(ClapGuiModes, HostAutomationMovesTheKnobs)
{
    Instance instance(clapTest::brackwind(), GetParam());
    ASSERT_TRUE(instance.load(frozenState()));
    const X11HostWindow window;
    const clapHost::Editor editor(instance, window.id());
    const auto pump = clapLoop(instance);
    const auto before = settledCapture(window, pump);

    ASSERT_TRUE(instance.activate(48000.0, 512));
    auto block = clapTest::noise(2, 512, 5u);
    ASSERT_EQ(instance.process(block, { { 100, instance.paramId("dry_wet"), 0.8 },
                                        { 300, instance.paramId("comb_time"), 3.2 },
                                        { 400, instance.paramId("variation"), 0.15 } }),
              CLAP_PROCESS_CONTINUE);
    EXPECT_GT(instance.callbackRequests, 0);
    const auto after = settledCapture(window, pump);
    instance.deactivate();

    const auto moved = difference(after, before);
    EXPECT_GT(moved.differing, 1000) << "the picture hardly changed: " << moved;

    clapHost::Bytes state;
    ASSERT_TRUE(instance.save(state));
    setVst3State(state);
    const auto d = difference(after, vst3Capture());
    std::printf("after automation, CLAP against VST3: %d of %d comparable pixels differ\n", d.differing, d.compared);
    EXPECT_EQ(d.differing, 0) << d;
}

// Presses the first button at (x, y) of the window, moves up by rise pixels (down if
// negative) in steps and lets go, with the X server's test extension: the events reach
// the window under the pointer as a user's would.
void drag(const X11HostWindow& window, int x, int y, int rise, const Pump& pump)
{
    auto* display = window.connection();
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    XTranslateCoordinates(display, window.id(), DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    const auto send = [&](auto&& event)
    {
        event();
        XFlush(display);
        pump(30ms);
    };
    send([&] { XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime); });
    send([&] { XTestFakeButtonEvent(display, 1, True, CurrentTime); });
    for (int step = 1; step <= 10; ++step)
        send([&] { XTestFakeMotionEvent(display, -1, rootX, rootY - rise * step / 10, CurrentTime); });
    send([&] { XTestFakeButtonEvent(display, 1, False, CurrentTime); });
    pump(100ms);
}

// The events of one gesture on the parameter id: begin, values moving one way from
// start (up when rising), end. The last value, or NaN if the events are not that.
double lastValueOfGesture(const std::vector<clapHost::OutputEvent>& events, clap_id id, double start, bool rising)
{
    EXPECT_GE(events.size(), 3u);
    if (events.size() < 3)
        return std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(events.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(events.back().type, CLAP_EVENT_PARAM_GESTURE_END);
    double last = start;
    for (std::size_t i = 0; i < events.size(); ++i)
    {
        EXPECT_EQ(events[i].id, id) << "event " << i;
        if (i > 0 && i + 1 < events.size())
        {
            EXPECT_EQ(events[i].type, CLAP_EVENT_PARAM_VALUE) << "event " << i;
            EXPECT_TRUE(rising ? events[i].value > last : events[i].value < last) << "event " << i;
            last = events[i].value;
        }
    }
    return last;
}

// The variation knob dragged up while the host does not process: the host learns of it
// through request_flush and takes the events in flush. Then down while it processes:
// the events come with the next block.
TEST_P(ClapGuiModes, AKnobDraggedReachesTheHostAsAGesture)
{
    Instance instance(clapTest::brackwind(), GetParam());
    const X11HostWindow window;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(window.connection(), &eventBase, &errorBase, &major, &minor));
    const clapHost::Editor editor(instance, window.id());
    const auto pump = clapLoop(instance);
    ASSERT_TRUE(editorAppears(window, pump));
    const auto variation = instance.paramId("variation");
    const auto before = instance.paramValue(variation);
    instance.outputEvents.clear();

    drag(window, 150, 375, 60, pump);
    EXPECT_GT(instance.flushRequests, 0);
    const auto raised = lastValueOfGesture(instance.outputEvents, variation, before, true);
    EXPECT_GT(raised, before);
    EXPECT_DOUBLE_EQ(instance.paramValue(variation), raised);

    ASSERT_TRUE(instance.activate(48000.0, 512));
    instance.outputEvents.clear();
    drag(window, 150, 375, -30, pump);
    EXPECT_TRUE(instance.outputEvents.empty()) << "flushed while processing";
    auto block = clapTest::noise(2, 512, 9u);
    ASSERT_EQ(instance.process(block), CLAP_PROCESS_CONTINUE);
    const auto lowered = lastValueOfGesture(instance.outputEvents, variation, raised, false);
    EXPECT_LT(lowered, raised);
    EXPECT_DOUBLE_EQ(instance.paramValue(variation), lowered);
    instance.deactivate();
}

INSTANTIATE_TEST_SUITE_P(HostOffers, ClapGuiModes, testing::Values(timerOnly, timerAndFds), offersName);

// How many times the editors open; a valgrind run asks for fewer.
int cycles()
{
    const char* value = std::getenv("BRACKWIND_GUI_CYCLES");
    return value != nullptr ? std::max(1, std::atoi(value)) : 50;
}

std::size_t openDescriptors()
{
    const std::filesystem::directory_iterator fds("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(fds), end(fds)));
}

// Opens and closes the editors of the instances together, in their own windows, many
// times; each has painted before it closes. Afterwards no registration with the hosts
// and no descriptor is left over, and when the plug-ins go nothing stays registered.
void openAndClose(std::vector<Instance*> instances)
{
    std::optional<std::size_t> descriptors;
    std::vector<std::pair<std::size_t, std::size_t>> registrations; // descriptors, timers
    for (int cycle = 0; cycle < cycles(); ++cycle)
    {
        SCOPED_TRACE(testing::Message() << "cycle " << cycle);
        {
            std::vector<std::unique_ptr<X11HostWindow>> windows;
            std::vector<std::unique_ptr<clapHost::Editor>> editors;
            for (auto* instance : instances)
            {
                windows.push_back(std::make_unique<X11HostWindow>(310 * static_cast<int>(windows.size())));
                editors.push_back(std::make_unique<clapHost::Editor>(*instance, windows.back()->id()));
            }
            for (std::size_t i = 0; i < instances.size(); ++i)
                EXPECT_TRUE(editorAppears(*windows[i], clapLoop(*instances[i])));
            // Closed in the order opened, then in the other; before their windows.
            if (cycle % 2 == 1)
                std::reverse(editors.begin(), editors.end());
            for (auto& editor : editors)
                editor.reset();
        }
        for (std::size_t i = 0; i < instances.size(); ++i)
        {
            clapLoop (*instances[i])(5ms);
            const std::pair now{ instances[i]->fds.size(), instances[i]->timers.size() };
            if (registrations.size() == i)
                registrations.push_back(now);
            ASSERT_EQ(now, registrations[i]) << "registrations with host " << i;
        }
        // The framework keeps its X connection from the first editor on.
        if (!descriptors)
            descriptors = openDescriptors();
        EXPECT_EQ(openDescriptors(), *descriptors);
    }
    for (auto* instance : instances)
    {
        instance->destroy();
        EXPECT_TRUE(instance->fds.empty() && instance->timers.empty());
        EXPECT_EQ(instance->misuses, 0);
    }
}

TEST_F(ClapGui, OpensAndClosesManyTimesInOneInstance)
{
    Instance instance(clapTest::brackwind(), timerAndFds);
    openAndClose({ &instance });
}

TEST_F(ClapGui, OpensAndClosesManyTimesInTwoInstancesAtOnce)
{
    Instance timerHost(clapTest::brackwind(), timerOnly);
    Instance fdHost(clapTest::brackwind(), timerAndFds);
    openAndClose({ &timerHost, &fdHost });
}
} // namespace
