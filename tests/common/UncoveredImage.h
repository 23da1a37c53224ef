// What a window really shows, read while several test programs share one X display: their host
// windows overlap ours, and a window's pixels that another covers read as the other's. The server
// is held still while ours is checked to be on top and its pixels are read.
#pragma once

#include <X11/Xlib.h>

namespace testdisplay
{
/** The pixels of `window` (w x h from its origin) when `topLevel`, the host window holding it, lies
    under no other window on screen; nullptr when it is covered, so the caller raises it and tries
    again. `x` gives the Xlib functions (linked or loaded: xGrabServer, xQueryTree, ...). */
template <typename Xlib>
XImage* uncoveredImage (const Xlib& x, Display* display, Window topLevel, Window window, unsigned w, unsigned h)
{
    x.xGrabServer (display);
    x.xSync (display, False);

    bool covered = true;
    Window root = 0, up = 0, *stack = nullptr;
    unsigned count = 0;
    XWindowAttributes ours {};
    if (x.xGetWindowAttributes (display, topLevel, &ours) != 0
        && x.xQueryTree (display, x.xDefaultRootWindow (display), &root, &up, &stack, &count) != 0)
    {
        // The root's children run from the bottom of the stack to its top.
        unsigned i = 0;
        while (i < count && stack[i] != topLevel)
            ++i;
        covered = i == count;
        for (++i; i < count && ! covered; ++i)
        {
            XWindowAttributes above {};
            covered = x.xGetWindowAttributes (display, stack[i], &above) != 0 && above.map_state == IsViewable
                   && above.x < ours.x + ours.width && ours.x < above.x + above.width
                   && above.y < ours.y + ours.height && ours.y < above.y + above.height;
        }
    }
    if (stack != nullptr)
        x.xFree (stack);

    XImage* image = covered ? nullptr : x.xGetImage (display, window, 0, 0, w, h, AllPlanes, ZPixmap);
    x.xUngrabServer (display);
    x.xSync (display, False);
    return image;
}

/** Xlib as linked, in the shape `uncoveredImage` takes. */
struct LinkedXlib
{
    static constexpr auto xGrabServer = &::XGrabServer;
    static constexpr auto xUngrabServer = &::XUngrabServer;
    static constexpr auto xSync = &::XSync;
    static constexpr auto xGetWindowAttributes = &::XGetWindowAttributes;
    static constexpr auto xQueryTree = &::XQueryTree;
    static constexpr auto xDefaultRootWindow = &::XDefaultRootWindow;
    static constexpr auto xFree = &::XFree;
    static constexpr auto xGetImage = &::XGetImage;
};
} // namespace testdisplay
