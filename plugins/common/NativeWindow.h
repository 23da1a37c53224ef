// Whether a handle a host passes as the editor's parent is a window of the native window system.
// Included by the wrappers after JUCE's GUI module, with JUCE_GUI_BASICS_INCLUDE_XHEADERS set.
#pragma once

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>
#endif

namespace grainfold::plugin
{
#if JUCE_WINDOWS
inline bool isNativeWindow (void* handle) { return IsWindow ((HWND) handle) != FALSE; }
#elif JUCE_LINUX || JUCE_BSD
inline bool xErrorTrapped = false;

// X11 reports an unknown window only through the process's error handler, whose default ends the
// process; the check traps that one error and puts the host's handler back at once.
inline bool isNativeWindow (void* handle)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    x->xSync (display, False);
    xErrorTrapped = false;
    const auto hostHandler = x->xSetErrorHandler ([] (::Display*, XErrorEvent*) { xErrorTrapped = true; return 0; });
    XWindowAttributes attributes {};
    const auto found = x->xGetWindowAttributes (display, (::Window) handle, &attributes) != 0;
    x->xSync (display, False);
    x->xSetErrorHandler (hostHandler);
    return found && ! xErrorTrapped;
}
#else
inline bool isNativeWindow (void*) { return false; }
#endif
} // namespace grainfold::plugin
