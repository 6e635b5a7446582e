/*
 * Checks the built VST3 bundle against what hosts rely on: the identity a scanner reads, the
 * factory's class IDs, the interface the component shares, the parameters' order, defaults and
 * IDs, and the bus layouts it accepts or refuses. The bundle is reached two ways. The host helpers
 * load it through JUCE's VST3 hosting, while BundleFactory opens the module's shared library
 * itself and calls its exported entry points. Class IDs are written as four 32-bit words, and
 * fourCC, wordsOf and toTUID convert between those words and the 16-byte TUID layout.
 */
#include "HostSupport.h"

#include <gtest/gtest.h>
#include <pluginterfaces/base/ipluginbase.h>

#include <array>
#include <cmath>
#include <cstring>

namespace
{
using Words = std::array<juce::uint32, 4>;

// Packs four characters into one word with the first in the most significant byte, e.g. "ABCD"
// gives 0x41424344. Each char goes through uint8 first, so a byte above 0x7f is not sign-extended
// into the higher bytes.
constexpr juce::uint32 fourCC(const char (&code)[5])
{
    return (juce::uint32(juce::uint8(code[0])) << 24) | (juce::uint32(juce::uint8(code[1])) << 16) |
           (juce::uint32(juce::uint8(code[2])) << 8) | juce::uint32(juce::uint8(code[3]));
}

// A VST3 identifier as four words, each stored most significant byte first.
Words wordsOf(const Steinberg::TUID id)
{
    // Zero-initialised because each word is built by shifting earlier bytes up and or-ing the next
    // one in: bytes AB CD EF 01 give 0xABCDEF01.
    Words words{};
    for (size_t w = 0; w < 4; ++w)
        for (size_t b = 0; b < 4; ++b)
            words[w] = (words[w] << 8) | juce::uint8(id[w * 4 + b]);
    return words;
}

// Inverse of wordsOf. Byte b of word w takes bits 31-8b down to 24-8b, so b = 0 gets the top byte,
// and wordsOf of the result returns the same four words.
void toTUID(const Words& words, Steinberg::TUID id)
{
    for (size_t w = 0; w < 4; ++w)
        for (size_t b = 0; b < 4; ++b)
            id[w * 4 + b] = static_cast<char>((words[w] >> (24 - 8 * b)) & 0xff);
}

// The bundle's factory, reached the way a host reaches it: open the module, call
// its entry point, ask for the factory.
class BundleFactory
{
public:
    BundleFactory()
    {
        // Only the 64-bit x86 Linux binary inside the bundle is opened. If it cannot be opened,
        // the constructor throws before any entry point is looked up.
        const auto binary = juce::File(host::bundlePath()).getChildFile("Contents/x86_64-linux/Brackwind.so");
        if (!library.open(binary.getFullPathName()))
            throw std::runtime_error("cannot open " + binary.getFullPathName().toStdString());
        using EntryFn = bool (*)(void*);
        using FactoryFn = Steinberg::IPluginFactory* (*)();
        entry = reinterpret_cast<EntryFn>(library.getFunction("ModuleEntry"));
        exitFn = reinterpret_cast<bool (*)()>(library.getFunction("ModuleExit"));
        auto getFactory = reinterpret_cast<FactoryFn>(library.getFunction("GetPluginFactory"));
        // ModuleEntry must run with the library's native handle and return true before the factory
        // is requested. A missing symbol or a false return throws, and because a throwing
        // constructor runs no destructor, ModuleExit is then never called.
        if (entry == nullptr || exitFn == nullptr || getFactory == nullptr || !entry(library.getNativeHandle()))
            throw std::runtime_error("the bundle lacks its VST3 entry points");
        factory = getFactory();
        if (factory == nullptr)
            throw std::runtime_error("no factory");
    }

    // Releases the factory while the module is still initialised, then calls ModuleExit. The
    // library member is destroyed only after this body, so exitFn still points into loaded code
    // when it is called.
    ~BundleFactory()
    {
        factory->release();
        exitFn();
    }

    // Lets tests write factory->call(). The object keeps the one factory reference and drops it in
    // the destructor.
    Steinberg::IPluginFactory& operator*() const { return *factory; }
    Steinberg::IPluginFactory* operator->() const { return factory; }

private:
    juce::DynamicLibrary library;
    bool (*entry)(void*) = nullptr;
    bool (*exitFn)() = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
};
} // namespace

TEST(HostContract, ScannerSeesTheIdentity)
{
    const auto description = host::describePlugin();
    EXPECT_EQ(description.name, "Brackwind");
    EXPECT_EQ(description.manufacturerName, "zil");
    EXPECT_EQ(description.version, "1.0.2");
    EXPECT_EQ(description.category, "Fx|Reverb");
    EXPECT_EQ(description.pluginFormatName, "VST3");
    EXPECT_FALSE(description.isInstrument);
}

TEST(HostContract, FactoryClassesHaveTheFixedIdentifiers)
{
    const BundleFactory factory;
    Steinberg::PFactoryInfo info;
    ASSERT_EQ(factory->getFactoryInfo(&info), Steinberg::kResultOk);
    EXPECT_STREQ(info.vendor, "zil");
    EXPECT_STREQ(info.email, "");

    struct Expected
    {
        const char* category;
        Words id;
    };
    // Each class is matched by its category string. Every class in the factory with that category
    // is checked, and each category must occur at least once.
    const Expected expected[] = {
        { "Audio Module Class", { 0xABCDEF01, 0x9182FAEB, fourCC("Zilq"), fourCC("Brak") } },
        { "Component Controller Class", { 0xABCDEF01, 0x1234ABCD, fourCC("Zilq"), fourCC("Brak") } },
        { "Plugin Compatibility Class", { 0xABCDEF01, 0xC0DEF00D, fourCC("Zilq"), fourCC("Brak") } },
    };

    const auto count = factory->countClasses();
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.category);
        bool found = false;
        for (Steinberg::int32 i = 0; i < count; ++i)
        {
            Steinberg::PClassInfo classInfo;
            ASSERT_EQ(factory->getClassInfo(i, &classInfo), Steinberg::kResultOk);
            if (std::strcmp(classInfo.category, e.category) != 0)
                continue;
            found = true;
            EXPECT_EQ(wordsOf(classInfo.cid), e.id);
            EXPECT_STREQ(classInfo.name, "Brackwind");
            EXPECT_EQ(classInfo.cardinality, Steinberg::PClassInfo::kManyInstances);
        }
        EXPECT_TRUE(found);
    }
}

TEST(HostContract, ComponentSharesTheProcessorThroughTheFrameworkInterface)
{
    const BundleFactory factory;
    Steinberg::TUID componentId, unknownId, processorInterfaceId;
    toTUID({ 0xABCDEF01, 0x9182FAEB, fourCC("Zilq"), fourCC("Brak") }, componentId);
    // FUnknown's ID, so createInstance hands back the component as an FUnknown pointer, which the
    // cast below relies on.
    toTUID({ 0x00000000, 0x00000000, 0xC0000000, 0x00000046 }, unknownId); // FUnknown
    toTUID({ 0x0101ABAB, 0xABCDEF01, fourCC("Zilq"), fourCC("Brak") }, processorInterfaceId);

    void* object = nullptr;
    ASSERT_EQ(factory->createInstance(componentId, unknownId, &object), Steinberg::kResultOk);
    auto* component = static_cast<Steinberg::FUnknown*>(object);
    void* shared = nullptr;
    // On success queryInterface adds a reference, following the VST3 convention; it is released at
    // once, and the component's own reference is released after it.
    EXPECT_EQ(component->queryInterface(processorInterfaceId, &shared), Steinberg::kResultOk);
    if (shared != nullptr)
        static_cast<Steinberg::FUnknown*>(shared)->release();
    component->release();
}

TEST(HostContract, FourOwnParametersInHostOrderWithTheirDefaults)
{
    auto instance = host::loadPlugin();
    const auto parameters = host::ownParameters(*instance);
    // The count excludes any bypass parameter the host adds, so exactly the plug-in's four must
    // remain.
    ASSERT_EQ(parameters.size(), 4);

    const struct
    {
        const char* name;
        float defaultNormalised;
    } expected[] = { { "dry_wet", 1.0f }, { "variation", 0.5012f }, { "comb_time", 0.6630f }, { "feedback", 0.09f } };

    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(expected[i].name);
        auto* parameter = parameters[i];
        EXPECT_EQ(parameter->getName(100), expected[i].name);
        EXPECT_NEAR(parameter->getDefaultValue(), expected[i].defaultNormalised, 0.0005f);
        EXPECT_NEAR(parameter->getValue(), expected[i].defaultNormalised, 0.0005f);
        EXPECT_TRUE(parameter->isAutomatable());

        // Hosts store the VST3 parameter IDs in their projects: they are the
        // framework's hash of the string ID and must never change.
        auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter);
        ASSERT_NE(withId, nullptr);
        // The expected ID is JUCE's string hash of the name, masked to 31 bits so it stays
        // non-negative, then written as a decimal string.
        const auto hashed = static_cast<juce::uint32>(juce::String(expected[i].name).hashCode()) & 0x7fffffffu;
        EXPECT_EQ(withId->getParameterID(), juce::String(hashed));
    }
}

TEST(HostContract, LayoutsTailAndMidi)
{
    auto instance = host::loadPlugin();
    EXPECT_EQ(instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ(instance->getTotalNumOutputChannels(), 2);

    // The host proposes each layout to the inactive plug-in; refused ones leave it unchanged.
    instance->releaseResources();
    using Set = juce::AudioChannelSet;
    const struct
    {
        Set input, output;
        bool accepted;
    } cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.input);
        layout.outputBuses.add(c.output);
        const auto before = instance->getBusesLayout();
        EXPECT_EQ(instance->setBusesLayout(layout), c.accepted)
            << c.input.getDescription() << " -> " << c.output.getDescription();
        // An accepted proposal must become the current layout. A refused one must leave the layout
        // read just before it.
        EXPECT_EQ(instance->getBusesLayout() == (c.accepted ? layout : before), true);
    }

    // The tail is reported as infinite.
    EXPECT_TRUE(std::isinf(instance->getTailLengthSeconds()));
    EXPECT_FALSE(instance->acceptsMidi());
    EXPECT_FALSE(instance->producesMidi());
}
