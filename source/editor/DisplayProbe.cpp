// Whether the display can give an OpenGL context. JUCE 7.0.5's Linux context leaves its frame-buffer
// configuration null when GLX is missing (an X server started without it, some VNC servers), yet
// reports success, and its render thread then dereferences the null: so look before attaching.
// A file of its own because the X headers bring their macros along.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "PlatformActions.h"

#if JUCE_LINUX || JUCE_BSD
 #include <GL/glx.h>
#endif

bool editorplatform::Display::offersOpenGL()
{
   #if JUCE_LINUX || JUCE_BSD
    // Asked once: the display a process talks to does not change.
    static const bool offered = []
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        if (display == nullptr)
            return false;

        juce::XWindowSystemUtilities::ScopedXLock xLock;

        int errorBase = 0, eventBase = 0;
        if (! glXQueryExtension (display, &errorBase, &eventBase))
            return false;

        // The attributes of JUCE's default pixel format, without the optional multisampling.
        const int attributes[] = { GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True,
                                   GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8,
                                   GLX_DEPTH_SIZE, 16, None };
        int count = 0;
        auto* configs = glXChooseFBConfig (display, juce::X11Symbols::getInstance()->xDefaultScreen (display),
                                           attributes, &count);
        if (configs != nullptr)
            juce::X11Symbols::getInstance()->xFree (configs);

        return count > 0 && configs != nullptr;
    }();
    return offered;
   #else
    return true;
   #endif
}
