// The built Grainfold.vst3's edit controller asked as a host's generic parameter view asks it:
// every text it turns into a value lands inside 0..1 or is refused, and a value that is not a
// number leaves the controller's value as it was, for the host bypass as for our own parameters.
#include "ComponentState.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#pragma GCC diagnostic pop

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

using namespace grainfold::test;
using namespace Steinberg;

namespace
{
/** An edit controller of the plug-in's own class, made from the module's factory and connected to
    a hosted component, as a host connects the two halves it creates. */
class RawController
{
public:
    explicit RawController (juce::AudioPluginInstance& plugin)
    {
        auto* component = componentOf (plugin);
        if (component == nullptr || ! module.open (moduleFile()))
            return;

        TUID controllerId {};
        auto* getFactory = reinterpret_cast<IPluginFactory* (PLUGIN_API*)()> (module.getFunction ("GetPluginFactory"));
        if (getFactory == nullptr || component->getControllerClassId (controllerId) != kResultOk)
            return;

        auto* factory = getFactory();
        void* made = nullptr;
        if (factory != nullptr && factory->createInstance (controllerId, Vst::IEditController::iid, &made) == kResultOk)
            controller = static_cast<Vst::IEditController*> (made);
        if (factory != nullptr)
            factory->release();

        if (controller == nullptr || controller->initialize (nullptr) != kResultOk)
            return;

        component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint));
        controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint));
        connected = componentPoint != nullptr && controllerPoint != nullptr
                    && controllerPoint->connect (componentPoint) == kResultOk;
    }

    ~RawController()
    {
        if (connected)
            controllerPoint->disconnect (componentPoint);
        if (controllerPoint != nullptr) controllerPoint->release();
        if (componentPoint != nullptr)  componentPoint->release();
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
    }

    bool ready() const { return connected && controller->getParameterCount() > 0; }

    std::vector<Vst::ParameterInfo> parameters() const
    {
        std::vector<Vst::ParameterInfo> infos ((size_t) controller->getParameterCount());
        for (int32 i = 0; i < (int32) infos.size(); ++i)
            controller->getParameterInfo (i, infos[(size_t) i]);
        return infos;
    }

    /** getParamValueByString: the value, or nothing when the controller refuses the text. */
    std::optional<double> valueOf (Vst::ParamID id, const char* text) const
    {
        Vst::String128 wide {};
        for (int i = 0; text[i] != 0 && i < 127; ++i)
            wide[i] = (Vst::TChar) text[i];

        Vst::ParamValue value = -7.0;
        if (controller->getParamValueByString (id, wide, value) != kResultOk)
            return std::nullopt;
        return value;
    }

    /** getParamStringByValue. */
    juce::String textOf (Vst::ParamID id, double value) const
    {
        Vst::String128 wide {};
        controller->getParamStringByValue (id, value, wide);
        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (wide)));
    }

    Vst::IEditController* controller = nullptr;

private:
    juce::DynamicLibrary module;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    bool connected = false;
};

juce::String titleOf (const Vst::ParameterInfo& info)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title)));
}

/** A hosted instance with a controller of its own, and the 27 parameters it lists (the host bypass last). */
class Vst3ParameterValues : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
        controllerOfPlugin = std::make_unique<RawController> (*plugin);
        ASSERT_TRUE (raw().ready());
        infos = raw().parameters();
        ASSERT_EQ (infos.size(), 27u);
    }

    RawController& raw() { return *controllerOfPlugin; }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<RawController> controllerOfPlugin;
    std::vector<Vst::ParameterInfo> infos;
};
} // namespace

TEST_F (Vst3ParameterValues, EveryTextLandsInsideTheRangeOrIsRefused)
{
    // Numbers far outside each quantity's range, with and without units, and the infinities.
    const char* outside[] = { "inf", "-inf", "1e30", "-1e30", "30 dB", "-30 dB", "100", "-100", "1 Hz",
                              "99999 Hz", "-500 %", "500%", "99bits", "-9x" };

    for (const auto& info : infos)
    {
        const auto name = titleOf (info);
        for (const auto* text : outside)
        {
            const auto v = raw().valueOf (info.id, text);
            ASSERT_TRUE (v.has_value()) << name << " refuses \"" << text << "\"";
            EXPECT_TRUE (*v >= 0.0 && *v <= 1.0) << name << " parses \"" << text << "\" to " << *v;
        }

        // The on/off parameters read words: a NaN number means nothing to them, but every other
        // parameter refuses it.
        const bool readsWords = raw().textOf (info.id, 0.0).equalsIgnoreCase ("off");
        for (const auto* text : { "nan", "-NaN", "nan dB" })
        {
            const auto v = raw().valueOf (info.id, text);
            if (readsWords)
                EXPECT_TRUE (v.has_value() && *v >= 0.0 && *v <= 1.0) << name << " \"" << text << "\"";
            else
                EXPECT_FALSE (v.has_value()) << name << " parses \"" << text << "\" to " << v.value_or (0.0);
        }
    }

    // The tilt and the cutoff end at the ends of their ranges.
    struct Case { int index; const char* text; double value; };
    const Case ends[] = { { 10, "30 dB", 1.0 }, { 10, "100", 1.0 },      { 10, "1e30", 1.0 },     { 10, "-30 dB", 0.0 },
                          { 11, "1 Hz", 0.0 },  { 11, "99999 Hz", 1.0 }, { 11, "1e30", 1.0 },     { 11, "-inf", 0.0 } };
    for (const auto& c : ends)
    {
        const auto v = raw().valueOf (infos[(size_t) c.index].id, c.text);
        ASSERT_TRUE (v.has_value()) << c.text;
        EXPECT_NEAR (*v, c.value, 1.0e-6) << titleOf (infos[(size_t) c.index]) << " \"" << c.text << "\"";
    }
}

TEST_F (Vst3ParameterValues, ANaNLeavesTheControllerValueAndInfinitiesLandOnTheEnds)
{
    EXPECT_TRUE (infos.back().flags & Vst::ParameterInfo::kIsBypass) << "the host bypass is asked too";

    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<double>::infinity();
    auto* controller = raw().controller;

    for (const auto& info : infos)
    {
        const auto name = titleOf (info);
        for (const auto kept : { 0.0, 1.0 })
        {
            controller->setParamNormalized (info.id, kept);
            controller->setParamNormalized (info.id, nan);
            EXPECT_EQ (controller->getParamNormalized (info.id), kept) << name;
        }

        controller->setParamNormalized (info.id, inf);
        EXPECT_EQ (controller->getParamNormalized (info.id), 1.0) << name;
        controller->setParamNormalized (info.id, -inf);
        EXPECT_EQ (controller->getParamNormalized (info.id), 0.0) << name;
    }
}
