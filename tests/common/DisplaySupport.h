// Whether windows and popup menus can go on screen in this test run (they need a display: the
// tests run under Xvfb). JUCE installs its forgiving X error handler only in stand-alone apps, and
// a bare Xvfb without a window manager lacks atoms JUCE sets on its windows, so one like it is
// installed here.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

namespace testdisplay
{
inline bool canShowWindows()
{
    static const bool available = []
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            return false;

        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);
        if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY))
            if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
                set ([] (void*, void*) { return 0; });
        return true;
    }();
    return available;
}
} // namespace testdisplay
