// What X11 tests do as a window manager would: find a top-level window by its title and ask
// it to close. Xlib's global names come with it, so only files that are compiled alone (named
// *x11_test.cpp) include this.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

// The root's child with this title; 0 for none.
inline Window GdiTestFindTopLevel(Display* display, const char* title) {
    Window root;
    Window parent;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name && !std::strcmp(name, title))
            found = children[i];
        XFree(name);
    }
    XFree(children);
    return found;
}

// The window manager's close request (WM_DELETE_WINDOW), sent and flushed.
inline void GdiTestSendDelete(Display* display, Window window) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}
