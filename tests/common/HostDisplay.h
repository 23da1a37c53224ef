// The X display a test host opens to give a plug-in's editor a window of its own, as a DAW does.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace hostdisplay
{
// Like a DAW, the host owns the process's X error handling (a plug-in never installs its own).
inline int ignoreXError (Display*, XErrorEvent*) { return 0; }

// The display named by DISPLAY, or null when none is named. A virtual server resets when its last
// client leaves, as the previous test's did, and refuses connections meanwhile: a refusal is tried
// again for a while.
inline Display* openDisplay()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return nullptr;
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);;)
    {
        if (auto* display = XOpenDisplay (nullptr))
            return display;
        if (std::chrono::steady_clock::now() >= deadline)
            return nullptr;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
}
} // namespace hostdisplay
