// The randomizer: value ranges, locks, the module shuffle, and what the host is told.
#include "EditorFixture.h"

#include "editor/Randomizer.h"
#include "vellum/ParameterLock.h"
#include "vellum/VellumButton.h"
#include "vellum/VellumKnob.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

using editortest::EditorFixture;
using editortest::pump;

namespace
{
constexpr int mixParameter = 23, gainParameter = 24, bypassParameter = 25;
constexpr int numParameters = 26;

/** Counts what the host hears: value changes and gestures per parameter index. */
struct HostRecorder : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        ++changes[index];
        lastValue[index] = value;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }

    int total() const
    {
        int n = 0;
        for (auto* m : { &changes, &begins, &ends })
            for (auto& [index, count] : *m)
                n += count;
        return n;
    }

    void clear() { changes.clear(); lastValue.clear(); begins.clear(); ends.clear(); }

    std::map<int, int> changes, begins, ends;
    std::map<int, float> lastValue;
};

std::array<float, numParameters> parameterValues (GrainfoldProcessor& p)
{
    std::array<float, numParameters> values {};
    for (int i = 0; i < numParameters; ++i)
        values[(std::size_t) i] = p.getParameterAt (i)->getValue();
    return values;
}

bool isPermutation (const GrainfoldProcessor::ModuleOrder& order)
{
    auto sorted = order;
    std::sort (sorted.begin(), sorted.end());
    return sorted == GrainfoldProcessor::ModuleOrder { 0, 1, 2, 3, 4, 5 };
}

struct RandomizerFixture : public EditorFixture
{
    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditor();
        // The delayed lock restore runs now, so no later timer changes the locks under a test.
        window().timerCallback (GrainfoldPluginWindow::lockRestoreTimer);
        processor->addListener (&host);
    }

    void TearDown() override
    {
        processor->removeListener (&host);
        EditorFixture::TearDown();
    }

    /** The parameter indices of the module knobs and of the module switches. */
    std::set<int> moduleKnobParameters() const
    {
        std::set<int> indices;
        for (auto* panel : editor->getPluginWindow()->getModules())
            for (auto* knob : panel->knobs)
                indices.insert (knob->getParameter()->getParameterIndex());
        return indices;
    }

    std::set<int> moduleSwitchParameters() const
    {
        std::set<int> indices;
        for (auto* panel : editor->getPluginWindow()->getModules())
            for (auto* button : panel->buttons)
                indices.insert (button->getParameter()->getParameterIndex());
        return indices;
    }

    /** Every knob shows its parameter's value. */
    void expectKnobsMatchParameters()
    {
        auto& w = window();
        for (auto* knob : w.windowKnobs)
            EXPECT_FLOAT_EQ ((float) knob->getValue(), knob->getParameter()->getValue()) << knob->getTitle();
        for (auto* panel : w.getModules())
            for (auto* knob : panel->knobs)
                EXPECT_FLOAT_EQ ((float) knob->getValue(), knob->getParameter()->getValue()) << knob->getTitle();
    }

    HostRecorder host;
};
} // namespace

TEST (RandomizerValues, DrawsMapIntoTheirRanges)
{
    // Every range is half-open: the smallest draw gives its lower end, the largest stays below the top.
    const float largest = 1.0f - std::ldexp (1.0f, -24); // the largest draw juce::Random gives

    struct Case { const char* name; float (*map) (float); float low, top; };
    const Case cases[] = {
        { "gain", randomizer::gainValue, 0.45f, 0.55f },
        { "mix", randomizer::mixValue, 0.5f, 1.0f },
        { "knob", randomizer::knobValue, 0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.map (0.0f), c.low) << c.name;
        for (const float r : { largest, 0.4299999f, 0.5f, 0.999f })
        {
            EXPECT_GE (c.map (r), c.low) << c.name << " at " << r;
            EXPECT_LT (c.map (r), c.top) << c.name << " at " << r;
        }
    }
    EXPECT_EQ (randomizer::knobValue (largest), 0.99f);
    EXPECT_EQ (randomizer::knobValue (0.4299999f), 0.42f) << "a knob value steps down to its hundredth";
}

TEST (RandomizerShuffle, GivesEveryOrderAsOftenAsAnother)
{
    // Each of the 720 orders, counted over many shuffles of the same start; the chi-square
    // statistic has 719 degrees of freedom, and 850 is beyond its 0.1 % tail.
    std::mt19937 generator (20240611u);
    std::map<std::array<int, 6>, int> counts;
    constexpr int perOrder = 100, orders = 720;

    for (int n = 0; n < perOrder * orders; ++n)
    {
        std::array<int, 6> order { 0, 1, 2, 3, 4, 5 };
        randomizer::shuffle (order, generator);
        ASSERT_TRUE (isPermutation (order));
        ++counts[order];
    }

    EXPECT_EQ ((int) counts.size(), orders);
    double chiSquare = 0.0;
    for (auto& [order, count] : counts)
        chiSquare += (count - perOrder) * (count - perOrder) / (double) perOrder;
    EXPECT_LT (chiSquare, 850.0);
}

TEST_F (RandomizerFixture, UnlockedControlsGetValuesInTheirRangesAndTheHostHearsEachChange)
{
    auto& w = window();
    const auto knobParameters = moduleKnobParameters();
    const auto switchParameters = moduleSwitchParameters();
    ASSERT_EQ (knobParameters.size(), 17u);
    ASSERT_EQ (switchParameters.size(), 6u);

    int changedInAll = 0;
    for (juce::int64 seed : { 1, 2, 3, 42, 1234, 99999 })
    {
        w.random.setSeed (seed);
        const auto before = parameterValues (*processor);
        host.clear();

        // The button's click action, as the top bar wires it.
        w.randomizerButton.onClick();

        const auto after = parameterValues (*processor);
        EXPECT_GE (after[gainParameter], 0.45f);
        EXPECT_LE (after[gainParameter], 0.55f);
        EXPECT_GE (after[mixParameter], 0.5f);
        EXPECT_LE (after[mixParameter], 1.0f);
        EXPECT_EQ (after[bypassParameter], before[bypassParameter]) << "the master bypass is always locked";

        for (int index : knobParameters)
        {
            const float hundredths = after[(std::size_t) index] * 100.0f;
            EXPECT_NEAR (hundredths, std::round (hundredths), 1e-3) << index;
            EXPECT_LE (std::round (hundredths), 99.0f) << index;
        }
        for (int index : switchParameters)
            EXPECT_TRUE (after[(std::size_t) index] == 0.0f || after[(std::size_t) index] == 1.0f) << index;

        // The host heard each change once, with its final value; knobs without gestures, switches
        // with one gesture around their change; nothing about unchanged parameters.
        for (int index = 0; index < numParameters; ++index)
        {
            const bool changed = after[(std::size_t) index] != before[(std::size_t) index];
            changedInAll += changed ? 1 : 0;
            EXPECT_EQ (host.changes[index], changed ? 1 : 0) << index;
            if (changed)
            {
                EXPECT_EQ (host.lastValue[index], after[(std::size_t) index]) << index;
            }

            const int gestures = changed && switchParameters.count (index) != 0 ? 1 : 0;
            EXPECT_EQ (host.begins[index], gestures) << index;
            EXPECT_EQ (host.ends[index], gestures) << index;
        }

        // The parameters hold the new values before any poll, and the polls keep them.
        expectKnobsMatchParameters();
        pump (150);
        EXPECT_EQ (parameterValues (*processor), after);
        expectKnobsMatchParameters();
    }

    // Six runs over 25 unlocked parameters: almost all of them change each time.
    EXPECT_GT (changedInAll, 6 * 18);
}

TEST_F (RandomizerFixture, LockedControlsKeepTheirValues)
{
    auto& w = window();

    // Every other control locked, in the window's lock order.
    std::set<int> locked;
    bool lockThis = true;
    const auto lockKnob = [&] (vellum::VellumKnob& knob)
    {
        if (lockThis)
        {
            knob.setLocked (true);
            locked.insert (knob.getParameter()->getParameterIndex());
        }
        lockThis = ! lockThis;
    };
    const auto lockButton = [&] (vellum::VellumButton& button)
    {
        if (lockThis || button.locked)
        {
            button.locked = true;
            locked.insert (button.getParameter()->getParameterIndex());
        }
        lockThis = ! lockThis;
    };
    for (auto* knob : w.windowKnobs) lockKnob (*knob);
    for (auto* button : w.windowButtons) lockButton (*button);
    for (auto* panel : w.getModules())
    {
        for (auto* knob : panel->knobs) lockKnob (*knob);
        for (auto* button : panel->buttons) lockButton (*button);
    }
    ASSERT_GE (locked.size(), 13u);

    // A knob locked only against the randomizer is kept as well.
    vellum::VellumKnob* randomOnly = nullptr;
    for (auto* panel : w.getModules())
        for (auto* knob : panel->knobs)
            if (randomOnly == nullptr && ! knob->locked)
                randomOnly = knob;
    ASSERT_NE (randomOnly, nullptr);
    randomOnly->randomLocked = true;
    locked.insert (randomOnly->getParameter()->getParameterIndex());

    const auto before = parameterValues (*processor);
    for (juce::int64 seed : { 5, 6, 7, 8 })
    {
        w.random.setSeed (seed);
        w.randomize();
    }

    const auto after = parameterValues (*processor);
    for (int index : locked)
    {
        EXPECT_EQ (after[(std::size_t) index], before[(std::size_t) index]) << index;
        EXPECT_EQ (host.changes[index] + host.begins[index] + host.ends[index], 0) << index;
    }
}

TEST_F (RandomizerFixture, EverythingLockedTellsTheHostNothingAndOnlyTheOrderMoves)
{
    auto& w = window();
    w.actionListenerCallback (vellum::ParameterLock::lockAllMessage);
    host.clear();
    const auto before = parameterValues (*processor);
    const auto startOrder = processor->getModuleOrder();

    processor->allowModulesToMove = false;
    for (int run = 0; run < 10; ++run)
        w.randomize();
    EXPECT_EQ (host.total(), 0);
    EXPECT_EQ (processor->getModuleOrder(), startOrder);

    // With modules free to move only the order changes, always to a whole permutation, and both
    // the engine and the panels follow it.
    processor->allowModulesToMove = true;
    std::set<GrainfoldProcessor::ModuleOrder> seen;
    for (int run = 0; run < 40; ++run)
    {
        w.randomize();
        const auto order = processor->getModuleOrder();
        ASSERT_TRUE (isPermutation (order));
        seen.insert (order);
    }
    EXPECT_GT (seen.size(), 30u);
    EXPECT_EQ (host.total(), 0);
    EXPECT_EQ (parameterValues (*processor), before);

    processOneBlock();
    EXPECT_EQ (processor->getEngine()->moduleOrder, processor->getModuleOrder());

    pump (GrainfoldPluginWindow::followSlideMs + 200);
    EXPECT_EQ (w.getSlots().getDisplayedOrder(), processor->getModuleOrder());
}

TEST_F (RandomizerFixture, WithoutAnEngineTheProcessorOrderStillChanges)
{
    // A processor that has not been prepared yet: the order is kept for the engine to come.
    closeEditor();
    processor->removeListener (&host);
    processor = std::make_unique<GrainfoldProcessor>();
    processor->addListener (&host);
    openEditor();
    ASSERT_EQ (processor->getEngine(), nullptr);

    processor->allowModulesToMove = true;
    bool moved = false;
    for (int run = 0; run < 5 && ! moved; ++run)
    {
        window().randomize();
        moved = processor->getModuleOrder() != GrainfoldProcessor::ModuleOrder { 0, 1, 2, 3, 4, 5 };
    }
    EXPECT_TRUE (moved);
    EXPECT_TRUE (isPermutation (processor->getModuleOrder()));

    processor->prepareToPlay (48000.0, 256);
    processOneBlock();
    EXPECT_EQ (processor->getEngine()->moduleOrder, processor->getModuleOrder());
}
