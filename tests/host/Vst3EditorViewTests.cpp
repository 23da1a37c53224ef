// The built Grainfold.vst3's editor view driven as a Linux VST3 host drives it: the host's own X11
// window as the parent, an IPlugFrame that answers resize requests, and the host's run loop (an
// IRunLoop on the frame) delivering the module's file descriptors. Sizes and scales a host may send
// unchecked are held to the editor's limits or refused, the view draws afterwards, scale changes
// leave no trace once undone, and closing one view leaves the other views' run-loop registrations
// alone.
#if defined(__linux__)

#include "HostedPlugin.h"

#include "common/DisplaySupport.h"
#include "common/TestEnvironment.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#pragma GCC diagnostic pop

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "common/UncoveredImage.h"

#include <dlfcn.h>
#include <poll.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <limits>
#include <set>
#include <iterator>
#include <utility>
#include <vector>

using namespace Steinberg;

namespace juce
{
inline void PrintTo (const Point<int>& size, std::ostream* out) { *out << size.x << " x " << size.y; }
} // namespace juce

namespace
{
constexpr int minWidth = 450, minHeight = 222, maxWidth = 1800, maxHeight = 890;
constexpr float smallestScale = 0.25f, largestScale = 8.0f;

template <typename Interface>
Interface* queried (FUnknown* object)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (Interface::iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

/** The host's run loop: keeps the handlers and timers the module registers, and calls them when
    their descriptor is readable or their time is due. */
class HostRunLoop final : public Linux::IRunLoop
{
public:
    using Registration = std::pair<Linux::IEventHandler*, int>;

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        if (handler == nullptr)
            return kInvalidArgument;
        handlers.insert ({ handler, fd });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        for (auto it = handlers.begin(); it != handlers.end();)
            it = it->first == handler ? handlers.erase (it) : std::next (it);
        return kResultTrue;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
    {
        if (handler == nullptr || ms == 0)
            return kInvalidArgument;
        timers.push_back ({ handler, (int) ms, clock::now() });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler == handler; }),
                      timers.end());
        return kResultTrue;
    }

    tresult PLUGIN_API queryInterface (const TUID, void** obj) override { *obj = nullptr; return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    /** Serves the registered descriptors and timers for a while, as the host's event loop does. */
    void run (int milliseconds)
    {
        const auto end = clock::now() + std::chrono::milliseconds (milliseconds);
        while (clock::now() < end)
        {
            std::vector<pollfd> fds;
            for (const auto& h : handlers)
                fds.push_back ({ h.second, POLLIN, 0 });
            ::poll (fds.data(), (nfds_t) fds.size(), 5);

            // A handler may change the registrations: take a copy and check each is still there.
            const auto current = handlers;
            for (const auto& fd : fds)
                if ((fd.revents & POLLIN) != 0)
                    for (const auto& h : current)
                        if (h.second == fd.fd && handlers.count (h) != 0)
                            h.first->onFDIsSet (fd.fd);

            const auto now = clock::now();
            for (const auto& t : std::vector<Timer> (timers)) // a timer may unregister itself
                if (now - t.last >= std::chrono::milliseconds (t.interval))
                    t.handler->onTimer();
            for (auto& t : timers)
                if (now - t.last >= std::chrono::milliseconds (t.interval))
                    t.last = now;
        }
    }

    std::multiset<Registration> handlers;

    struct Timer
    {
        Linux::ITimerHandler* handler;
        int interval;
        std::chrono::steady_clock::time_point last;
    };
    std::vector<Timer> timers;

private:
    using clock = std::chrono::steady_clock;
};

/** The host's side of one view: answers resize requests and offers the run loop. Every size the
    view asks for is kept. A host sizes the view inside resizeView, or (deferred) after it returns,
    once its own window has the new size. */
class HostFrame final : public IPlugFrame
{
public:
    explicit HostFrame (HostRunLoop& loop) : runLoop (loop) {}

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        if (view == nullptr || newSize == nullptr)
            return kInvalidArgument;
        requests.push_back (*newSize);
        return deferred ? kResultTrue : view->onSize (newSize);
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
        {
            *obj = static_cast<Linux::IRunLoop*> (&runLoop);
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = static_cast<IPlugFrame*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    std::vector<ViewRect> requests;
    bool deferred = false;

private:
    HostRunLoop& runLoop;
};

/** The module, entered once for these tests as a host enters it. */
struct Module
{
    Module()
    {
        handle = ::dlopen (grainfold::test::moduleFile().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        if (auto entry = reinterpret_cast<bool (*) (void*)> (::dlsym (handle, "ModuleEntry")))
            entered = entry (handle);
        if (auto get = reinterpret_cast<IPluginFactory* (*)()> (::dlsym (handle, "GetPluginFactory")))
            factory = get();
    }

    ~Module()
    {
        if (factory != nullptr)
            factory->release();
        if (entered)
            if (auto exit = reinterpret_cast<bool (*)()> (::dlsym (handle, "ModuleExit")))
                exit();
        if (handle != nullptr)
            ::dlclose (handle);
    }

    /** The first class of the given category. */
    bool classId (const char* category, TUID id) const
    {
        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info;
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, category) == 0)
            {
                std::memcpy (id, info.cid, sizeof (TUID));
                return true;
            }
        }
        return false;
    }

    void* handle = nullptr;
    bool entered = false;
    IPluginFactory* factory = nullptr;
};

/** One plug-in instance: its component and controller, connected as a host connects them. */
struct Instance
{
    explicit Instance (Module& module)
    {
        TUID componentId, controllerId;
        if (! module.classId (kVstAudioEffectClass, componentId) || ! module.classId (kVstComponentControllerClass, controllerId))
            return;

        void* made = nullptr;
        if (module.factory->createInstance (componentId, Vst::IComponent::iid, &made) == kResultOk)
            component = static_cast<Vst::IComponent*> (made);
        if (module.factory->createInstance (controllerId, Vst::IEditController::iid, &made) == kResultOk)
            controller = static_cast<Vst::IEditController*> (made);
        if (component == nullptr || controller == nullptr)
            return;

        component->initialize (nullptr);
        controller->initialize (nullptr);
        componentPoint = queried<Vst::IConnectionPoint> (component);
        controllerPoint = queried<Vst::IConnectionPoint> (controller);
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        }
    }

    ~Instance()
    {
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        for (FUnknown* p : { (FUnknown*) componentPoint, (FUnknown*) controllerPoint })
            if (p != nullptr)
                p->release();
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
};

/** The Xlib functions the host uses, from the library JUCE loads too (the test links no X11). */
struct Xlib
{
    template <typename Function>
    static Function load (const char* name)
    {
        static void* library = ::dlopen ("libX11.so.6", RTLD_LAZY);
        return library != nullptr ? reinterpret_cast<Function> (::dlsym (library, name)) : nullptr;
    }

#define GRAINFOLD_XLIB(name) decltype (&::X##name) x##name = load<decltype (&::X##name)> ("X" #name);
    GRAINFOLD_XLIB (OpenDisplay)
    GRAINFOLD_XLIB (CloseDisplay)
    GRAINFOLD_XLIB (DefaultRootWindow)
    GRAINFOLD_XLIB (CreateWindow)
    GRAINFOLD_XLIB (MapWindow)
    GRAINFOLD_XLIB (RaiseWindow)
    GRAINFOLD_XLIB (DestroyWindow)
    GRAINFOLD_XLIB (Sync)
    GRAINFOLD_XLIB (QueryTree)
    GRAINFOLD_XLIB (Free)
    GRAINFOLD_XLIB (GetWindowAttributes)
    GRAINFOLD_XLIB (GetImage)
    GRAINFOLD_XLIB (GrabServer)
    GRAINFOLD_XLIB (UngrabServer)
#undef GRAINFOLD_XLIB

    bool complete() const
    {
        return xOpenDisplay && xCloseDisplay && xDefaultRootWindow && xCreateWindow && xMapWindow && xRaiseWindow && xDestroyWindow
            && xSync && xQueryTree && xFree && xGetWindowAttributes && xGetImage && xGrabServer && xUngrabServer;
    }
};

/** The host's X11 side: its own connection and a parent window for each view. */
struct HostDisplay
{
    HostDisplay()
    {
        if (x.complete())
            display = x.xOpenDisplay (nullptr);
    }

    ~HostDisplay()
    {
        if (display != nullptr)
            x.xCloseDisplay (display);
    }

    ::Window createParent()
    {
        XSetWindowAttributes attributes {};
        attributes.background_pixel = parentColour;
        const auto root = x.xDefaultRootWindow (display);
        const auto window = x.xCreateWindow (display, root, 0, 0, (unsigned) screenWidth, (unsigned) screenHeight, 0,
                                              CopyFromParent, InputOutput, nullptr, CWBackPixel, &attributes);
        x.xMapWindow (display, window);
        x.xSync (display, False);
        return window;
    }

    void raise (::Window window)
    {
        x.xRaiseWindow (display, window);
        x.xSync (display, False);
    }

    void destroy (::Window window)
    {
        x.xDestroyWindow (display, window);
        x.xSync (display, False);
    }

    /** The window the view put into the parent. */
    ::Window viewWindow (::Window parent)
    {
        ::Window root = 0, up = 0, *children = nullptr;
        unsigned count = 0;
        ::Window found = 0;
        if (x.xQueryTree (display, parent, &root, &up, &children, &count) != 0 && count > 0)
            found = children[count - 1];
        if (children != nullptr)
            x.xFree (children);
        return found;
    }

    juce::Point<int> windowSize (::Window window)
    {
        XWindowAttributes attributes {};
        if (window == 0 || x.xGetWindowAttributes (display, window, &attributes) == 0)
            return { -1, -1 };
        return { attributes.width, attributes.height };
    }

    /** Whether the view's window shows the editor over the area given: the skin's many colours, and
        neither the parent's colour nor one flat colour. */
    ::testing::AssertionResult showsEditor (::Window parent, int width, int height)
    {
        x.xSync (display, False);
        const auto window = viewWindow (parent);
        auto* image = window != 0 ? testdisplay::uncoveredImage (x, display, parent, window, (unsigned) std::min (width, screenWidth),
                                                                 (unsigned) std::min (height, screenHeight))
                                  : nullptr;
        if (image == nullptr)
            return ::testing::AssertionFailure() << "no image of the view's window, or its parent is covered";

        std::set<unsigned long> colours;
        int parentPixels = 0, samples = 0;
        for (int sy = 0; sy < 24; ++sy)
            for (int sx = 0; sx < 48; ++sx, ++samples)
            {
                const auto pixel = XGetPixel (image, (sx * image->width) / 48, (sy * image->height) / 24) & 0xffffff;
                colours.insert (pixel);
                parentPixels += pixel == parentColour ? 1 : 0;
            }
        XDestroyImage (image);

        if (colours.size() < 12 || parentPixels > 0)
            return ::testing::AssertionFailure() << colours.size() << " colours over " << samples
                                                 << " samples, " << parentPixels << " of the parent's colour";
        return ::testing::AssertionSuccess();
    }

    static constexpr unsigned long parentColour = 0xff00ff;
    static constexpr int screenWidth = 1920, screenHeight = 1080;

    Xlib x;
    ::Display* display = nullptr;
};

/** One open editor view of an instance, attached to its own parent window. */
struct OpenView
{
    OpenView (Instance& instance, HostDisplay& hostDisplay, HostRunLoop& loop)
        : display (hostDisplay), frame (loop)
    {
        view = instance.controller->createView (Vst::ViewType::kEditor);
        if (view == nullptr)
            return;
        parent = display.createParent();
        view->setFrame (&frame);
        attached = view->attached ((void*) parent, kPlatformTypeX11EmbedWindowID) == kResultTrue;
        scaling = queried<IPlugViewContentScaleSupport> (view);
    }

    ~OpenView()
    {
        close();
    }

    void close()
    {
        if (view == nullptr)
            return;
        if (scaling != nullptr)
            scaling->release();
        if (attached)
            view->removed();
        view->setFrame (nullptr);
        view->release();
        view = nullptr;
        display.destroy (parent);
    }

    juce::Point<int> size() const
    {
        ViewRect r;
        if (view->getSize (&r) != kResultTrue)
            return { -1, -1 };
        return { r.getWidth(), r.getHeight() };
    }

    HostDisplay& display;
    HostFrame frame;
    IPlugView* view = nullptr;
    IPlugViewContentScaleSupport* scaling = nullptr;
    ::Window parent = 0;
    bool attached = false;
};

::testing::AssertionResult withinLimits (juce::Point<int> size, float scale = 1.0f)
{
    if (size.x >= (int) (minWidth * scale) && size.x <= (int) std::ceil (maxWidth * scale)
        && size.y >= (int) (minHeight * scale) && size.y <= (int) std::ceil (maxHeight * scale))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << size.x << " x " << size.y << " lies outside the editor's limits";
}

class Vst3EditorView : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (testdisplay::canShowWindows())
            module = new Module();
    }

    static void TearDownTestSuite()
    {
        delete module;
        module = nullptr;
    }

    void SetUp() override
    {
        if (! testdisplay::canShowWindows())
            GTEST_SKIP() << "no display";
        ASSERT_NE (module, nullptr);
        ASSERT_NE (module->factory, nullptr) << "the module did not load";
        ASSERT_NE (display.display, nullptr);

        // Editors write their scale into the product settings, which the next instance opens at.
        testenv::resetSettingsRoot();
    }

    std::unique_ptr<OpenView> open (Instance& instance)
    {
        auto view = std::make_unique<OpenView> (instance, display, loop);
        EXPECT_NE (view->view, nullptr);
        EXPECT_TRUE (view->attached);
        loop.run (300);
        return view;
    }

    /** Sizes the view as a host does after the user resized its window, and lets it draw. */
    tresult resize (OpenView& v, int width, int height)
    {
        ViewRect r { 0, 0, width, height };
        const auto result = v.view->onSize (&r);
        loop.run (50);
        return result;
    }

    /** Brings the view's window to the front (the parents overlap, and other test programs may share
        the display) and checks that it shows the editor, letting it draw for up to five seconds: a
        sanitized build on a busy machine draws slowly. */
    ::testing::AssertionResult showsEditor (OpenView& v, int width, int height)
    {
        for (int waited = 0;; waited += 50)
        {
            display.raise (v.parent);
            loop.run (50);
            auto shown = display.showsEditor (v.parent, width, height);
            if (shown || waited >= 5000)
                return shown;
        }
    }

    static inline Module* module = nullptr;
    HostDisplay display;
    HostRunLoop loop;
};
} // namespace

// Sizes a host may send without asking checkSizeConstraint first: each side is held to the editor's
// limits (450..1800 x 222..890), getSize answers the size the window really has, and the editor
// draws again at its base size afterwards.
TEST_F (Vst3EditorView, HostSizesAreHeldToTheEditorLimits)
{
    struct Case { ViewRect rect; int width, height; };
    const Case cases[] {
        { { 0, 0, 1000000, 1000000 }, maxWidth, maxHeight },
        { { 0, 0, 300, 1000000 }, minWidth, maxHeight },
        { { 0, 0, 1000000, 300 }, maxWidth, 300 },
        { { 0, 0, INT_MAX, INT_MAX }, maxWidth, maxHeight },
        { { INT_MIN, INT_MIN, INT_MAX, INT_MAX }, maxWidth, maxHeight },
        { { -1000000, -1000000, 1000000, 1000000 }, maxWidth, maxHeight },
        { { 0, 0, 0, 0 }, minWidth, minHeight },
        { { 0, 0, -5, -5 }, minWidth, minHeight },
        { { 500, 500, 0, 0 }, minWidth, minHeight },
        { { 0, 0, 449, 221 }, minWidth, minHeight },
        { { 0, 0, 1801, 891 }, maxWidth, maxHeight },
        { { 0, 0, 450, 222 }, minWidth, minHeight },
        { { 0, 0, 1800, 890 }, maxWidth, maxHeight },
        { { 0, 0, 1000, 445 }, 1000, 445 },
        { { 100, 50, 1450, 717 }, 1350, 667 },
    };

    Instance instance (*module);
    auto v = open (instance);
    ASSERT_TRUE (v->attached);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "onSize " << c.rect.left << ", " << c.rect.top << " .. "
                                         << c.rect.right << ", " << c.rect.bottom);
        auto rect = c.rect;
        EXPECT_EQ (v->view->onSize (&rect), kResultTrue);
        loop.run (50);
        EXPECT_EQ (v->size(), juce::Point<int> (c.width, c.height));
        EXPECT_EQ (display.windowSize (display.viewWindow (v->parent)), v->size()) << "getSize and the window disagree";

        EXPECT_EQ (resize (*v, 900, 445), kResultTrue);
        EXPECT_EQ (v->size(), juce::Point<int> (900, 445));
        EXPECT_TRUE (showsEditor (*v, 900, 445));
    }
}

// Content scales: a factor that is not a number, or lies outside 0.25 .. 8, is refused and changes
// nothing, never asks the host for a window size, and is not remembered for the next view; scales
// within the range still work, and 1.0 brings the base size back.
TEST_F (Vst3EditorView, ContentScalesOutsideTheRangeAreRefused)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float refused[] { 1e9f, 0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), inf, -inf,
                            -1.0f, std::nextafter (smallestScale, 0.0f), std::nextafter (largestScale, inf),
                            std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max() };
    const float taken[] { smallestScale, 0.5f, 1.25f, 2.0f, largestScale };

    Instance instance (*module);
    {
        auto v = open (instance);
        ASSERT_TRUE (v->attached);
        ASSERT_NE (v->scaling, nullptr);

        for (float scale : refused)
        {
            SCOPED_TRACE (testing::Message() << "scale " << scale);
            v->frame.requests.clear();
            EXPECT_EQ (v->scaling->setContentScaleFactor (scale), kResultFalse);
            loop.run (50);
            EXPECT_TRUE (v->frame.requests.empty()) << "asked the host for " << v->frame.requests.back().getWidth()
                                                    << " x " << v->frame.requests.back().getHeight();
            EXPECT_EQ (v->size(), juce::Point<int> (900, 445));
            EXPECT_TRUE (showsEditor (*v, 900, 445));
        }

        for (float scale : taken)
        {
            SCOPED_TRACE (testing::Message() << "scale " << scale);
            v->frame.requests.clear();
            EXPECT_EQ (v->scaling->setContentScaleFactor (scale), kResultTrue);
            loop.run (100);
            for (const auto& r : v->frame.requests)
                EXPECT_TRUE (withinLimits ({ r.getWidth(), r.getHeight() }, scale));
            EXPECT_TRUE (withinLimits (v->size(), scale));

            EXPECT_EQ (v->scaling->setContentScaleFactor (1.0f), kResultTrue);
            loop.run (100);
            EXPECT_EQ (v->size(), juce::Point<int> (900, 445));
            EXPECT_TRUE (showsEditor (*v, 900, 445));
        }

        // The last refused factor the next view would otherwise take over.
        EXPECT_EQ (v->scaling->setContentScaleFactor (std::numeric_limits<float>::quiet_NaN()), kResultFalse);
    }

    auto next = open (instance);
    ASSERT_TRUE (next->attached);
    EXPECT_EQ (next->size(), juce::Point<int> (900, 445));
    EXPECT_TRUE (showsEditor (*next, 900, 445));
}

// A content scale and its way back leave the editor at the size it had, however often and however
// quickly the host changes it, whether the host sizes the view inside its resize request or after it:
// every trip to a scale gives the same scaled size, and every trip back 900 x 445. Twenty trips to
// each scale, then a hundred quick ones through all of them in turn.
TEST_F (Vst3EditorView, ContentScaleRoundTripsEndAtTheFirstSize)
{
    const float scales[] { 1.25f, 1.5f, 1.75f, 2.0f, smallestScale, largestScale };
    constexpr int numScales = (int) std::size (scales);
    const juce::Point<int> base { 900, 445 };

    for (const bool deferred : { false, true })
    {
        Instance instance (*module);
        auto v = open (instance);
        ASSERT_TRUE (v->attached);
        ASSERT_NE (v->scaling, nullptr);
        v->frame.deferred = deferred;
        ASSERT_EQ (v->size(), base);

        // The host's answer to a scale: it sizes its window as the view asked, then the view.
        const auto scaleTo = [&v] (float scale)
        {
            v->frame.requests.clear();
            EXPECT_EQ (v->scaling->setContentScaleFactor (scale), kResultTrue);
            if (v->frame.deferred && ! v->frame.requests.empty())
                v->view->onSize (&v->frame.requests.back());
        };

        // Trips to the scales from first on (cycling); false at the first trip that ends elsewhere.
        const auto tripsEndWhereTheyBegan = [&] (int first, int trips, int step)
        {
            for (int trip = 0; trip < trips; ++trip)
            {
                const auto scale = scales[(first + trip * step) % numScales];
                scaleTo (scale);
                const auto atScale = v->size();
                scaleTo (1.0f);
                const auto back = v->size();

                const juce::Point<int> scaled { (int) std::ceil ((float) base.x * scale), (int) std::ceil ((float) base.y * scale) };
                if (atScale != scaled || back != base)
                {
                    ADD_FAILURE() << "trip " << trip << " to " << scale << ": " << atScale.x << " x " << atScale.y
                                  << " there (" << scaled.x << " x " << scaled.y << " due), " << back.x << " x " << back.y << " back";
                    ViewRect first { 0, 0, base.x, base.y }; // the next row starts at the first size
                    v->view->onSize (&first);
                    return;
                }

                // A host that sizes its window first lets its loop run now and then between the
                // slower trips (its window's events reach the view there).
                if (v->frame.deferred && step == 0 && trip % 5 == 0)
                    loop.run (1);
            }
        };

        for (int i = 0; i < numScales; ++i)
        {
            SCOPED_TRACE (testing::Message() << (deferred ? "deferred" : "immediate") << " onSize, 20 trips to " << scales[i]);
            tripsEndWhereTheyBegan (i, 20, 0);
        }
        {
            SCOPED_TRACE (testing::Message() << (deferred ? "deferred" : "immediate") << " onSize, 100 quick trips through all");
            tripsEndWhereTheyBegan (0, 100, 1);
        }

        loop.run (50);
        EXPECT_EQ (display.windowSize (display.viewWindow (v->parent)), base) << "the window and getSize disagree";
        EXPECT_TRUE (showsEditor (*v, base.x, base.y));
    }
}

// checkSizeConstraint measures the host's rect in 64 bits, as onSize does: rects wider or taller than
// INT_MAX, inverted or placed at the ends of the int range answer a size within the editor's limits
// at its aspect, placed where the host's rect was unless its far side would pass INT_MAX; the view
// takes that answer. Run by the sanitized suite, where an int overflow stops the program.
TEST_F (Vst3EditorView, CheckSizeConstraintMeasuresHostileRectsIn64Bits)
{
    constexpr int top = INT_MAX, bottom = INT_MIN;
    struct Case { ViewRect rect; int width, height; };
    const Case cases[] {
        { { 0, 0, top, top }, maxWidth, maxHeight },
        { { bottom, bottom, top, top }, maxWidth, maxHeight },
        { { bottom, bottom, 0, 0 }, maxWidth, maxHeight },
        { { 0, 0, top, 445 }, 900, 445 },
        { { 0, 0, 900, top }, 900, 445 },
        { { top, top, bottom, bottom }, minWidth, minHeight + 1 },
        { { 0, 0, -5, -5 }, minWidth, minHeight + 1 },
        { { top - 100, top - 100, top, top }, minWidth, minHeight + 1 },
        { { top - 1000, top - 1000, top, top }, 1000, 495 },
        { { bottom, 0, bottom + 1350, 667 }, 1349, 667 },
        { { 0, 0, 900, 445 }, 900, 445 },
    };

    Instance instance (*module);
    auto v = open (instance);
    ASSERT_TRUE (v->attached);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "checkSizeConstraint " << c.rect.left << ", " << c.rect.top << " .. "
                                         << c.rect.right << ", " << c.rect.bottom);
        auto rect = c.rect;
        ASSERT_EQ (v->view->checkSizeConstraint (&rect), kResultTrue);
        EXPECT_EQ (juce::Point<int> ((int) ((int64) rect.right - rect.left), (int) ((int64) rect.bottom - rect.top)),
                   juce::Point<int> (c.width, c.height));

        // The corner stays unless the answer would then pass INT_MAX.
        EXPECT_EQ (rect.left, std::min (c.rect.left, top - c.width));
        EXPECT_EQ (rect.top, std::min (c.rect.top, top - c.height));

        EXPECT_EQ (v->view->onSize (&rect), kResultTrue);
        EXPECT_EQ (v->size(), juce::Point<int> (c.width, c.height)) << "the view did not take the size it answered";
    }

    EXPECT_EQ (resize (*v, 900, 445), kResultTrue);
    EXPECT_TRUE (showsEditor (*v, 900, 445));
}

// Several editors on the host's one run loop: each view closed leaves the descriptors of those still
// open registered as they were, and they keep drawing; the last view closed leaves nothing registered.
TEST_F (Vst3EditorView, ClosingOneViewLeavesTheOthersOnTheRunLoop)
{
    Instance first (*module), second (*module), third (*module);
    auto a = open (first);
    auto b = open (second);
    auto c = open (third);
    ASSERT_TRUE (a->attached && b->attached && c->attached);

    const auto registered = loop.handlers;
    ASSERT_FALSE (registered.empty());

    a->close();
    loop.run (100);
    EXPECT_EQ (loop.handlers, registered) << "after the first view closed";
    EXPECT_EQ (resize (*b, 1350, 667), kResultTrue);
    EXPECT_TRUE (showsEditor (*b, 1350, 667));

    c->close();
    loop.run (100);
    EXPECT_EQ (loop.handlers, registered) << "after the second view closed";
    EXPECT_EQ (resize (*b, 900, 445), kResultTrue);
    EXPECT_TRUE (showsEditor (*b, 900, 445));

    b->close();
    loop.run (100);
    EXPECT_TRUE (loop.handlers.empty()) << loop.handlers.size() << " left registered after the last view closed";
    EXPECT_TRUE (loop.timers.empty());
}

// A host with a run loop per window that attaches a view twice and closes it once: no entry of that
// view's loop stays behind, so the module's descriptors move to the loop of the view still open (the
// module serves one loop, the first of those it knows by address).
TEST_F (Vst3EditorView, AViewAttachedTwiceLeavesNoEntryOfItsRunLoop)
{
    HostRunLoop loops[2];
    Instance first (*module), second (*module);
    OpenView twice (first, display, loops[0]);
    OpenView other (second, display, loops[1]);
    ASSERT_TRUE (twice.attached && other.attached);
    EXPECT_EQ (twice.view->attached ((void*) twice.parent, kPlatformTypeX11EmbedWindowID), kResultTrue);
    loops[0].run (100);
    ASSERT_FALSE (loops[0].handlers.empty());
    ASSERT_TRUE (loops[1].handlers.empty());

    twice.close();
    loops[1].run (100);
    EXPECT_TRUE (loops[0].handlers.empty()) << "the closed view's loop still serves the module";
    EXPECT_FALSE (loops[1].handlers.empty()) << "the open view's loop serves nothing";
}

#endif
