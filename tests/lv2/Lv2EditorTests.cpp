// The editor as an LV2 host shows it: an X11 UI embedded in a window of the host's, reaching the
// plug-in through instance-access and driven by the host's idle calls. It reports every value
// changed inside the plug-in to the host's control ports through write_function.
#include "Lv2Host.h"
#include "StateChunk.h"
#include "common/HostDisplay.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>

#include <chrono>
#include <thread>
#include <unistd.h>

using namespace grainfold::lv2test;

namespace
{
// The editor's limits: 900 x 445 scaled by 0.5 to 2, at a fixed aspect ratio.
constexpr int minWidth = 450, minHeight = 222, maxWidth = 1800, maxHeight = 890;

using hostdisplay::ignoreXError;
using hostdisplay::openDisplay;

// Finds the UI descriptor through the module that World keeps open, walking indices until the
// entry returns null. Returns null when no descriptor carries uiUri or when the symbol is missing.
const LV2UI_Descriptor* uiDescriptor()
{
    auto entry = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (world().module, "lv2ui_descriptor"));
    for (uint32_t i = 0; entry != nullptr; ++i)
    {
        const LV2UI_Descriptor* d = entry (i);
        if (d == nullptr)
            break;
        if (std::strcmp (d->URI, uiUri) == 0)
            return d;
    }
    return nullptr;
}

/** What the editor wrote to the host's ports, in order. */
struct PortWrites
{
    // Every value the editor reported, in call order, including repeats for the same port.
    std::vector<std::pair<uint32_t, float>> writes;

    // This is the write_function passed to instantiate, with the PortWrites as controller. Only
    // plain float writes (protocol 0, 4 bytes) are accepted; memcpy reads the float without
    // assuming anything about the buffer's alignment.
    static void write (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
    {
        auto& self = *static_cast<PortWrites*> (controller);
        EXPECT_EQ (size, sizeof (float));
        EXPECT_EQ (protocol, 0u);
        float v = 0.0f;
        std::memcpy (&v, buffer, sizeof v);
        self.writes.emplace_back (port, v);
    }

    // Counts how many times a port was written, so tests can require exactly one write at opening
    // or at least one after a restore.
    int countFor (uint32_t port) const
    {
        return (int) std::count_if (writes.begin(), writes.end(), [port] (const auto& w) { return w.first == port; });
    }
};

/** A host window with our editor in it, for one instance. */
struct HostedUi
{
    // Chooses one feature to leave out, to check that the editor refuses to open without it.
    enum Omit { none, instanceAccess, parent };

    HostedUi (Display* d, Instance& plugin, Omit omit = none) : display (d)
    {
        // The host window is larger than the editor's 1800 x 890 maximum, so every size the editor
        // can take fits inside it.
        hostWindow = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1900, 1000, 0, 0, 0);
        XMapWindow (display, hostWindow);
        XSync (display, False);

        const LV2_Feature access { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (plugin.instance) };
        const LV2_Feature parentFeature { LV2_UI__parent, (void*) (uintptr_t) hostWindow };
        const LV2_Feature idle { LV2_UI__idleInterface, nullptr };
        const LV2_Feature resizeFeature { LV2_UI__resize, &hostResize };
        // Map, idle and resize are always offered; instance-access and parent are added unless
        // omitted, and the final nullptr ends the list as LV2 requires.
        std::vector<const LV2_Feature*> features { &urids().mapFeature, &idle, &resizeFeature };
        if (omit != instanceAccess)
            features.push_back (&access);
        if (omit != parent)
            features.push_back (&parentFeature);
        features.push_back (nullptr);

        // Returns early with handle left null when there is no descriptor or instantiate refuses;
        // the tests check handle to tell these outcomes apart.
        descriptor = uiDescriptor();
        if (descriptor == nullptr)
            return;
        handle = descriptor->instantiate (descriptor, plugin.layout.uri, bundlePath, &PortWrites::write, &ports,
                                          &widget, features.data());
        if (handle == nullptr)
            return;
        idleInterface = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
        resize = static_cast<const LV2UI_Resize*> (descriptor->extension_data (LV2_UI__resize));
    }

    // cleanup runs first, while the host window that parents the editor still exists.
    ~HostedUi()
    {
        if (handle != nullptr)
            descriptor->cleanup (handle);
        XDestroyWindow (display, hostWindow);
        XSync (display, False);
    }

    // Each idle call is followed by a 2 ms pause. A failed ASSERT here returns only from idle, not
    // from the calling test.
    void idle (int times)
    {
        for (int i = 0; i < times; ++i)
        {
            ASSERT_NE (idleInterface, nullptr);
            EXPECT_EQ (idleInterface->idle (handle), 0);
            usleep (2000);
        }
    }

    // XSync first so pending resizes reach the server before the size is read. Returns 0 x 0 when
    // the widget is not a window the server knows.
    std::pair<int, int> editorSize() const
    {
        XWindowAttributes a {};
        XSync (display, False);
        if (XGetWindowAttributes (display, (Window) (uintptr_t) widget, &a) == 0)
            return { 0, 0 };
        return { a.width, a.height };
    }

    // Returns the X parent of the editor's window, or 0 when XQueryTree fails; the list of
    // children is not needed and is freed.
    Window editorParent() const
    {
        Window root = 0, parentOfEditor = 0, *children = nullptr;
        unsigned int count = 0;
        XSync (display, False);
        if (XQueryTree (display, (Window) (uintptr_t) widget, &root, &parentOfEditor, &children, &count) == 0)
            return 0;
        if (children != nullptr)
            XFree (children);
        return parentOfEditor;
    }

    Display* display;
    Window hostWindow = 0;
    PortWrites ports;
    // Each size the editor reported through the host's resize feature, in order.
    std::vector<std::pair<int, int>> toldSizes;
    // The host's resize feature: it records the size the editor says it took and returns 0.
    LV2UI_Resize hostResize { this, [] (LV2UI_Feature_Handle h, int w, int height)
                              {
                                  static_cast<HostedUi*> (h)->toldSizes.emplace_back (w, height);
                                  return 0;
                              } };
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    LV2UI_Widget widget = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    const LV2UI_Resize* resize = nullptr;
};

// One plug-in instance and a connection to the display its editors open on; a run without a
// display skips the editor tests.
class Lv2Editor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // XInitThreads must come before any other Xlib call. A missing display skips the test. The
        // plugin member, the stereo layout, is already built when SetUp runs.
        XInitThreads();
        XSetErrorHandler (ignoreXError);
        display = openDisplay();
        if (display == nullptr)
            GTEST_SKIP() << "no X display";
        ASSERT_TRUE (plugin.ok());
    }

    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    Display* display = nullptr;
    Instance plugin { layouts[0] };
};
} // namespace

TEST_F (Lv2Editor, OpensIdlesResizesAndClosesFiftyTimes)
{
    plugin.activate();

    struct Ask { int w, h; };
    // The rounds cycle through four asks: 1350 x 668 (the base size times 1.5), far above the
    // largest, far below the smallest, and the base 900 x 445.
    const Ask asks[] = { { 1350, 668 }, { 4000, 4000 }, { 10, 10 }, { 900, 445 } };
    for (int round = 0; round < 50; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        HostedUi ui (display, plugin);
        ASSERT_NE (ui.handle, nullptr);
        ASSERT_NE (ui.widget, nullptr);
        ASSERT_NE (ui.resize, nullptr);
        ui.idle (3);
        // The offset of round times 256 continues the same sine across rounds.
        plugin.runSignal (256, (uint64_t) round * 256);
        EXPECT_EQ (ui.editorParent(), ui.hostWindow);

        // The editor takes the nearest size its limits and aspect allow.
        const auto& ask = asks[round % 4];
        EXPECT_EQ (ui.resize->ui_resize (ui.handle, ask.w, ask.h), 0);
        ui.idle (3);
        const auto [w, h] = ui.editorSize();
        EXPECT_TRUE (w >= minWidth && w <= maxWidth && h >= minHeight && h <= maxHeight) << w << " x " << h;
        // 900 / 445 is about 2.022, so every size taken must keep that ratio within 0.01.
        EXPECT_NEAR ((double) w / h, 900.0 / 445.0, 0.01) << w << " x " << h;
        // 1350 x 668 lies inside the limits and within a pixel of the aspect, so round 0 must be
        // taken as asked.
        if (round == 0)
            EXPECT_NEAR (w, ask.w, 1) << "a size within the limits is taken as asked";
    }
}

TEST_F (Lv2Editor, AHostAskingForASizeTheEditorCannotTakeIsToldTheSizeTaken)
{
    // Otherwise the host's window keeps the size it asked for around an editor of another size.

    struct Ask { int w, h; const char* name; };
    const Ask asks[] = { { 4000, 4000, "above the largest" }, { 10, 10, "below the smallest" },
                         { 1800, 445, "another aspect" } };
    for (const auto& ask : asks)
    {
        SCOPED_TRACE (ask.name);
        HostedUi ui (display, plugin);
        ASSERT_NE (ui.handle, nullptr);
        ASSERT_NE (ui.resize, nullptr);
        ui.idle (3);
        // Sizes reported while opening are cleared, so only reports caused by the resize below
        // count.
        ui.toldSizes.clear();
        EXPECT_EQ (ui.resize->ui_resize (ui.handle, ask.w, ask.h), 0);
        ui.idle (3);
        const auto taken = ui.editorSize();
        if (ui.toldSizes.empty())
            ADD_FAILURE() << "asked for " << ask.w << " x " << ask.h << ", the editor took " << taken.first << " x "
                          << taken.second << " and said nothing";
        else
            EXPECT_EQ (ui.toldSizes.back(), taken);
    }
}

TEST_F (Lv2Editor, RefusedWithoutInstanceAccessOrParent)
{
    // Leaving out either feature alone must make instantiate return null, while the descriptor is
    // still found.
    for (const auto omit : { HostedUi::instanceAccess, HostedUi::parent })
    {
        HostedUi ui (display, plugin, omit);
        ASSERT_NE (ui.descriptor, nullptr);
        EXPECT_EQ (ui.handle, nullptr) << (omit == HostedUi::parent ? "without a parent" : "without instance-access");
    }
}

TEST_F (Lv2Editor, WritesValuesChangedInsideThePluginToTheHostsPorts)
{

    // A separate instance changes gain and tilt, runs a block of zero frames and saves, giving a
    // state that differs from the defaults in exactly those two ports.
    Instance source (layouts[0]);
    ASSERT_TRUE (source.ok());
    source.controls[masterGain] = 0.25f;
    source.controls[eqTilt] = 6.0f;
    lilv_instance_run (source.instance, 0);
    const auto restored = source.save();

    plugin.activate();
    plugin.runSignal (256, 0);
    HostedUi ui (display, plugin);
    ASSERT_NE (ui.handle, nullptr);
    ui.idle (5);

    // Opening: every parameter once, at the value the host's ports hold.
    ASSERT_EQ (ui.ports.writes.size(), numParameters);
    // The host's view of each control port, built only from what the editor wrote.
    std::array<float, numParameters> hostPorts {};
    for (const auto& [port, value] : ui.ports.writes)
    {
        ASSERT_LT (port, numParameters);
        EXPECT_EQ (ui.ports.countFor (port), 1) << portRows[port].symbol;
        EXPECT_NEAR (value, portRows[port].def, port == eqCutoff ? 0.5f : 1.0e-5f) << portRows[port].symbol;
        hostPorts[port] = value;
    }

    // A state restored through the host reaches its ports by the next idle.
    ui.ports.writes.clear();
    // The restore goes to the instance while its editor is open; the editor learns of it only
    // through the idle calls that follow.
    ASSERT_EQ (plugin.restore (restored), LV2_STATE_SUCCESS);
    ui.idle (5);
    EXPECT_GE (ui.ports.countFor (eqTilt), 1);
    EXPECT_GE (ui.ports.countFor (masterGain), 1);
    for (const auto& [port, value] : ui.ports.writes)
        hostPorts[port] = value;
    for (uint32_t port = 0; port < numParameters; ++port)
    {
        // Only tilt and gain were changed in the source, so every other port must come back at its
        // default.
        const float expected = port == eqTilt ? 6.0f : port == masterGain ? 0.25f : portRows[port].def;
        EXPECT_NEAR (hostPorts[port], expected, port == eqCutoff ? 0.5f : 1.0e-5f) << portRows[port].symbol;
    }

    // The ports now agree with the plug-in: the host's next blocks change nothing.
    for (uint32_t port = 0; port < numParameters; ++port)
        plugin.controls[port] = hostPorts[port];
    // After the plug-in's ports are set to the values the editor reported, a block must leave its
    // saved bytes equal to the restored state.
    plugin.runSignal (256, 256);
    EXPECT_EQ (plugin.chunk(), restored.chunk());

    ui.ports.writes.clear();
    ui.idle (5);
    // With no change since the last idle, the editor must write nothing.
    EXPECT_TRUE (ui.ports.writes.empty()) << "nothing changed since the last idle";
}
