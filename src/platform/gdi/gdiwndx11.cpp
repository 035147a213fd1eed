// The X11 side of the window layer: one simple top-level window per plain window, pictures
// put with XPutImage, and the server's events turned into the window messages the input
// layer knows. Events are taken under this file's lock and translated after it is let go,
// because translation sends messages whose procedures may present a picture.
#include "platform/gdi/gdiwndint.h"

#include "platform/gdi/gdiwnd.h"
#include "platform/os/osinputlayout.h"
#include "platform/os/ospointer.h"
#include "platform/os/ossignal.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

constexpr int32_t WHEEL_DELTA = 120;
constexpr uint32_t XBUTTON1 = 1;
constexpr uint32_t XBUTTON2 = 2;
constexpr unsigned X_KEYCODE_OFFSET = 8; // X key codes are the kernel's plus 8

struct X11 {
    std::mutex mutex;
    Display* display = nullptr;
    int screen = 0;
    Window root = 0;
    Atom wmProtocols = 0;
    Atom wmDelete = 0;
    Atom netWmName = 0;
    Atom utf8String = 0;
    Atom netWmCheck = 0;
    bool directPixels = false;        // 32-bit pixels 0x00RRGGBB in host order
    std::map<Window, Cursor> cursors; // each window's own, freed when replaced or gone
};

X11& GetX11() {
    static X11 s_x11;
    return s_x11;
}

// The default handler ends the process; a failed request on a window that is already gone
// is nothing to die for.
std::atomic<unsigned> s_errors{0};

int IgnoreError(Display*, XErrorEvent*) {
    ++s_errors;
    return 0;
}

// The display is gone (its server ended or the connection broke) and Xlib lets no call go on.
// Its own handler exits through the exit-time checks, which then meet threads still running
// and an error box that can never show: the program hung there. End at once instead.
[[noreturn]] int DisplayLost(Display*) {
    static constexpr char LINE[] = "Hv: the connection to the display was lost\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, LINE, sizeof(LINE) - 1);
    std::_Exit(1);
}

void DropCursorLocked(X11& x, Window window) {
    auto it = x.cursors.find(window);
    if (it == x.cursors.end())
        return;
    XFreeCursor(x.display, it->second);
    x.cursors.erase(it);
}

// A window manager that follows the desktop conventions names its check window on the root.
bool ManagerRunningLocked(X11& x) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(x.display, x.root, x.netWmCheck, 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &after, &data);
    if (data)
        XFree(data);
    return status == Success && type == XA_WINDOW && count == 1;
}

// Without a window manager nobody hands a new window the keyboard: the server's focus stays
// on the root or follows the pointer, the window never hears FocusIn and the game drops every
// key. A window mapped while no window has the focus takes it itself.
void TakeFocusLocked(X11& x, Window window) {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(x.display, &focus, &revert);
    if ((focus != None && focus != PointerRoot && focus != x.root) || ManagerRunningLocked(x))
        return;
    XSetInputFocus(x.display, window, RevertToPointerRoot, CurrentTime);
}

struct Rgb {
    uint32_t r, g, b;
};

// Five or six bits widened to eight, so full scale stays full scale.
uint32_t Widen(uint32_t value, int bits) {
    return (value << (8 - bits)) | (value >> (2 * bits - 8));
}

// One pixel of the colour plane; the AND mask says elsewhere whether it is shown.
Rgb PixelOf(const GdiCursorImage& image, size_t index) {
    if (image.bitsPerPixel == 32) {
        const uint8_t* p = &image.colour[index * 4]; // B, G, R, X in memory
        return {p[2], p[1], p[0]};
    }
    const uint32_t v = image.colour[index * 2] | (image.colour[index * 2 + 1] << 8);
    return {Widen(v >> 11, 5), Widen((v >> 5) & 0x3F, 6), Widen(v & 0x1F, 5)};
}

uint32_t Luma(const Rgb& c) {
    return (c.r * 299 + c.g * 587 + c.b * 114) / 1000;
}

XColor ColourOf(uint32_t rgb) {
    XColor c = {};
    c.red = uint16_t(((rgb >> 16) & 0xFF) * 257);
    c.green = uint16_t(((rgb >> 8) & 0xFF) * 257);
    c.blue = uint16_t((rgb & 0xFF) * 257);
    c.flags = DoRed | DoGreen | DoBlue;
    return c;
}

bool Bit(const std::vector<uint8_t>& plane, size_t row, int32_t x) {
    return plane[row + size_t(x) / 8] & (0x80 >> (x % 8));
}

struct Pending {
    XEvent event;
    int rootX;
    int rootY;
    KeySym keysym;
    char text[8];
    int textBytes;
};

uint32_t PackPoint(int32_t x, int32_t y) {
    return uint32_t(uint16_t(int16_t(x))) | (uint32_t(uint16_t(int16_t(y))) << 16);
}

void SetSizeHints(Display* display, Window window, const OsRect* position, int32_t width,
                  int32_t height) {
    XSizeHints* hints = XAllocSizeHints();
    if (!hints)
        return;
    hints->flags = PMinSize | PMaxSize;
    if (position) {
        hints->flags |= PPosition | USPosition;
        hints->x = position->left;
        hints->y = position->top;
    }
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
}

void SetTitleLocked(X11& x, Window window, const char* title) {
    XStoreName(x.display, window, title);
    XChangeProperty(x.display, window, x.netWmName, x.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), int(strlen(title)));
}

// The character a key press gives, from its key symbol: Latin-1 symbols are their own
// code points, Unicode symbols carry theirs in the low 24 bits.
char32_t CharOfKeysym(KeySym keysym) {
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        return char32_t(keysym);
    if ((keysym & 0xFF000000) == 0x01000000)
        return char32_t(keysym & 0x00FFFFFF);
    return 0;
}

void PostChar(uint32_t window, char32_t c) {
    if (c < 0x20 || c == 0x7F || c > 0x10FFFF)
        return;
    if (c >= 0x10000) {
        c -= 0x10000;
        OsWinPostMessage(window, WM_CHAR, 0xD800 + (c >> 10), 1);
        OsWinPostMessage(window, WM_CHAR, 0xDC00 + (c & 0x3FF), 1);
    } else {
        OsWinPostMessage(window, WM_CHAR, c, 1);
    }
}

void TranslateKey(uint32_t window, const Pending& p) {
    const XKeyEvent& key = p.event.xkey;
    bool down = p.event.type == KeyPress;
    OsScanCode scan;
    if (key.keycode < X_KEYCODE_OFFSET ||
        !OsKeyScanFromEvdev(key.keycode - X_KEYCODE_OFFSET, &scan))
        return;
    uint32_t vk = OsKeyMapScanToVk(scan.scan);
    if (!vk)
        return;
    bool wasDown = OsWinIsKeyDown(vk);
    uint32_t lParam = 1 | (uint32_t(scan.scan) << 16);
    if (scan.extended)
        lParam |= OS_KEY_EXTENDED_BIT;
    if (!down)
        lParam |= OS_KEY_PREVIOUS_BIT | OS_KEY_RELEASE_BIT;
    else if (wasDown)
        lParam |= OS_KEY_PREVIOUS_BIT;
    bool alt = vk == VK_MENU || (key.state & Mod1Mask);
    uint32_t message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    OsWinSetKeyDown(vk, down);
    OsWinPostMessage(window, message, vk, lParam);
    if (down && !(key.state & (ControlMask | Mod1Mask)))
        PostChar(window, CharOfKeysym(p.keysym));
}

// Keys already held when the display opens send no press: their state comes from the
// keyboard itself, so a start with Alt, Ctrl or Shift held sees them down.
void ReadKeysHeld(Display* display) {
    char keys[32];
    XQueryKeymap(display, keys);
    for (unsigned code = X_KEYCODE_OFFSET; code < 256; ++code) {
        if (!(keys[code / 8] & (1 << (code % 8))))
            continue;
        OsScanCode scan;
        if (!OsKeyScanFromEvdev(code - X_KEYCODE_OFFSET, &scan))
            continue;
        if (const uint32_t vk = OsKeyMapScanToVk(scan.scan))
            OsWinSetKeyDown(vk, true);
    }
}

void TranslateButton(uint32_t window, const Pending& p) {
    const XButtonEvent& button = p.event.xbutton;
    bool down = p.event.type == ButtonPress;
    OsWinNoteCursorPos(button.x_root, button.y_root);
    uint32_t point = PackPoint(button.x, button.y);
    switch (button.button) {
    case Button1:
        OsWinPostMessage(window, down ? WM_LBUTTONDOWN : WM_LBUTTONUP, 0, point);
        break;
    case Button2:
        OsWinPostMessage(window, down ? WM_MBUTTONDOWN : WM_MBUTTONUP, 0, point);
        break;
    case Button3:
        OsWinPostMessage(window, down ? WM_RBUTTONDOWN : WM_RBUTTONUP, 0, point);
        break;
    case Button4:
    case Button5:
        if (down) {
            int32_t delta = button.button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA;
            OsWinPostMessage(window, WM_MOUSEWHEEL, uint32_t(uint16_t(int16_t(delta))) << 16,
                             PackPoint(button.x_root, button.y_root));
        }
        break;
    case 8:
    case 9:
        OsWinPostMessage(window, down ? WM_XBUTTONDOWN : WM_XBUTTONUP,
                         (button.button == 8 ? XBUTTON1 : XBUTTON2) << 16, point);
        break;
    default:
        break;
    }
}

// Every pointer event says where the window's client area lies on the screen. A window
// manager that keeps the window under its title bar, or moves its frame, tells the window
// nothing; a client area in the wrong place would shift every position measured on the
// screen (the pointer the camera re-centres while dragging).
void FollowPlacement(uint32_t window, int rootX, int rootY, int x, int y) {
    OsPoint origin = {0, 0};
    if (OsWinClientToScreen(window, &origin) && (origin.x != rootX - x || origin.y != rootY - y))
        GdiWndNativeMoved(window, rootX - x, rootY - y);
}

void Translate(const Pending& p) {
    uint32_t window = GdiWndFromNative(uintptr_t(p.event.xany.window));
    if (!window)
        return;
    if (p.event.type == ButtonPress || p.event.type == ButtonRelease)
        FollowPlacement(window, p.event.xbutton.x_root, p.event.xbutton.y_root, p.event.xbutton.x,
                        p.event.xbutton.y);
    else if (p.event.type == MotionNotify)
        FollowPlacement(window, p.event.xmotion.x_root, p.event.xmotion.y_root, p.event.xmotion.x,
                        p.event.xmotion.y);
    switch (p.event.type) {
    case Expose:
        if (p.event.xexpose.count == 0)
            GdiWndInvalidate(window);
        break;
    case KeyPress:
    case KeyRelease:
        TranslateKey(window, p);
        break;
    case ButtonPress:
    case ButtonRelease:
        TranslateButton(window, p);
        break;
    case MotionNotify:
        OsWinNoteCursorPos(p.event.xmotion.x_root, p.event.xmotion.y_root);
        OsWinPostMessage(window, WM_MOUSEMOVE, 0, PackPoint(p.event.xmotion.x, p.event.xmotion.y));
        break;
    case LeaveNotify:
        OsWinPointerLeft(window);
        break;
    case FocusIn:
        if (p.event.xfocus.mode == NotifyNormal || p.event.xfocus.mode == NotifyWhileGrabbed) {
            OsWinSetFocus(window);
            OsWinPostMessage(window, WM_ACTIVATEAPP, 1, 0);
            OsWinPostMessage(window, WM_ACTIVATE, 1, 0);
        }
        break;
    case FocusOut:
        if (p.event.xfocus.mode == NotifyNormal || p.event.xfocus.mode == NotifyWhileGrabbed) {
            OsWinPostMessage(window, WM_ACTIVATE, 0, 0);
            OsWinPostMessage(window, WM_ACTIVATEAPP, 0, 0);
            if (OsWinGetFocus() == window)
                OsWinSetFocus(0);
        }
        break;
    case ConfigureNotify:
        GdiWndNativeMoved(window, p.rootX, p.rootY);
        break;
    case MapNotify:
        GdiWndNativeMinimized(window, false);
        break;
    case UnmapNotify:
        GdiWndNativeMinimized(window, true);
        break;
    case ClientMessage: {
        X11& x = GetX11();
        if (p.event.xclient.message_type == x.wmProtocols &&
            Atom(p.event.xclient.data.l[0]) == x.wmDelete && GdiWndHasCloseButton(window))
            OsWinPostMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }
    default:
        break;
    }
}

// The game re-centres the pointer while it reads relative movement: the display's pointer goes
// there too, or every later move would be measured from a place it never was.
void WarpPointer(int32_t rootX, int32_t rootY) {
    X11& x = GetX11();
    std::lock_guard<std::mutex> lock(x.mutex);
    if (!x.display)
        return;
    XWarpPointer(x.display, None, x.root, 0, 0, 0, 0, rootX, rootY);
    // The caller expects the pointer there on return, as the system's own call does: a flush
    // alone lets the server serve other clients' reads of the pointer before the warp.
    XSync(x.display, False);
}

} // namespace

bool GdiX11Open() {
    X11& x = GetX11();
    std::lock_guard<std::mutex> lock(x.mutex);
    if (x.display)
        return true;
    XInitThreads();
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XSetErrorHandler(IgnoreError);
    XSetIOErrorHandler(DisplayLost);
    // A held key repeats as presses alone, as the game's keys expect: by default the server
    // sends a release before every repeated press, which reads as the key let go and pressed
    // again (a held W a double tap, a held turn key stopping and starting).
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    x.display = display;
    x.screen = DefaultScreen(display);
    x.root = RootWindow(display, x.screen);
    x.wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
    x.wmDelete = XInternAtom(display, "WM_DELETE_WINDOW", False);
    x.netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    x.utf8String = XInternAtom(display, "UTF8_STRING", False);
    x.netWmCheck = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Visual* visual = DefaultVisual(display, x.screen);
    int depth = DefaultDepth(display, x.screen);
    x.directPixels = (depth == 24 || depth == 32) && visual->red_mask == 0xFF0000 &&
                     visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF;
    ReadKeysHeld(display);
    OsWinSetCursorMover(WarpPointer);
    return true;
}

bool GdiX11ScreenSize(int32_t* width, int32_t* height) {
    X11& x = GetX11();
    std::lock_guard<std::mutex> lock(x.mutex);
    if (!x.display)
        return false;
    *width = DisplayWidth(x.display, x.screen);
    *height = DisplayHeight(x.display, x.screen);
    return true;
}

uintptr_t GdiX11CreateWindow(const char* title, const OsRect& client, uint32_t style) {
    X11& x = GetX11();
    std::lock_guard<std::mutex> lock(x.mutex);
    if (!x.display)
        return 0;
    int32_t width = client.right - client.left;
    int32_t height = client.bottom - client.top;
    GdiColor face = GdiGetSysColor(GDI_COLOR_BTNFACE);
    unsigned long background =
        x.directPixels ? (unsigned long)((face.red << 16) | (face.green << 8) | face.blue)
                       : WhitePixel(x.display, x.screen);
    Window window =
        XCreateSimpleWindow(x.display, x.root, client.left, client.top, unsigned(width),
                            unsigned(height), 0, BlackPixel(x.display, x.screen), background);
    if (!window)
        return 0;
    XSelectInput(x.display, window,
                 ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                     ButtonReleaseMask | PointerMotionMask | LeaveWindowMask | FocusChangeMask |
                     StructureNotifyMask);
    // Without a close button the window manager's close request is refused below; asking
    // for it anyway keeps the window manager from killing the client.
    (void)style;
    XSetWMProtocols(x.display, window, &x.wmDelete, 1);
    // What a desktop file's StartupWMClass and the window manager's rules match.
    XClassHint hint = {const_cast<char*>("Hv"), const_cast<char*>("Halvorn")};
    XSetClassHint(x.display, window, &hint);
    SetSizeHints(x.display, window, &client, width, height);
    SetTitleLocked(x, window, title);
    XMapWindow(x.display, window);
    // The window exists for every client once this returns, as the system's own window
    // creation promises: a flush alone leaves other clients' searches racing the server.
    XSync(x.display, False);
    return uintptr_t(window);
}

// A window without a caption draws its own title and buttons: the window manager is asked,
// by the hint the common window managers read, to add no frame of its own.
void GdiX11SetDecorated(uintptr_t native, bool decorated) {
    X11& x = GetX11();
    std::lock_guard<std::mutex> lock(x.mutex);
    if (!x.display || !native)
        return;
    constexpr long HINTS_DECORATIONS = 1L << 1;
    const long hints[5] = {HINTS_DECORATIONS, 0, decorated ? 1L : 0L, 0, 0};
    const Atom atom = XInternAtom(x.display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(x.display, Window(native), atom, atom, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints), 5);
    // In force when this returns, as a style change is: a flush alone leaves another
    // client's next read of the hint racing the server.
    XSync(x.display, False);
}

void GdiX11DestroyWindow(uintptr_t native) {
    X11& x = GetX11();
    std::lock_guard<std::mutex> lock(x.mutex);
    if (!x.display || !native)
        return;
    DropCursorLocked(x, Window(native));
    XDestroyWindow(x.display, Window(native));
    XFlush(x.display);
}

void GdiX11SetTitle(uintptr_t native, const char* title) {
    X11& x = GetX11();
    std::lock_guard<std::mutex> lock(x.mutex);
    if (!x.display || !native)
        return;
    SetTitleLocked(x, Window(native), title);
    XFlush(x.display);
}

void GdiX11Move(uintptr_t native, int32_t left, int32_t top) {
    X11& x = GetX11();
    std::lock_guard<std::mutex> lock(x.mutex);
    if (!x.display || !native)
        return;
    XMoveWindow(x.display, Window(native), left, top);
    XFlush(x.display);
}

void GdiX11Resize(uintptr_t native, int32_t width, int32_t height) {
    X11& x = GetX11();
    std::lock_guard<std::mutex> lock(x.mutex);
    if (!x.display || !native || width <= 0 || height <= 0)
        return;
    SetSizeHints(x.display, Window(native), nullptr, width, height);
    XResizeWindow(x.display, Window(native), unsigned(width), unsigned(height));
    XFlush(x.display);
}

void GdiX11Minimize(uintptr_t native) {
    X11& x = GetX11();
    std::lock_guard<std::mutex> lock(x.mutex);
    if (!x.display || !native)
        return;
    XIconifyWindow(x.display, Window(native), x.screen);
    XFlush(x.display);
}

void GdiX11Restore(uintptr_t native) {
    X11& x = GetX11();
    std::lock_guard<std::mutex> lock(x.mutex);
    if (!x.display || !native)
        return;
    XMapRaised(x.display, Window(native));
    XFlush(x.display);
}

void GdiX11Present(uintptr_t native, const GdiBitmap& picture) {
    X11& x = GetX11();
    std::lock_guard<std::mutex> lock(x.mutex);
    if (!x.display || !native || !picture.pixels || !x.directPixels)
        return;
    size_t count = size_t(picture.width) * size_t(picture.height);
    // XDestroyImage frees the data with free().
    auto* data = static_cast<uint32_t*>(malloc(count * 4));
    if (!data)
        return;
    XImage* image = XCreateImage(x.display, DefaultVisual(x.display, x.screen),
                                 unsigned(DefaultDepth(x.display, x.screen)), ZPixmap, 0,
                                 reinterpret_cast<char*>(data), unsigned(picture.width),
                                 unsigned(picture.height), 32, 0);
    if (!image) {
        free(data);
        return;
    }
    bool hostOrder = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                     image->bytes_per_line == picture.width * 4;
    for (int32_t y = 0; y < picture.height; ++y) {
        const uint8_t* p = picture.pixels + size_t(y) * size_t(picture.stride);
        for (int32_t col = 0; col < picture.width; ++col, p += 3) {
            uint32_t pixel = (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
            if (hostOrder)
                data[size_t(y) * size_t(picture.width) + size_t(col)] = pixel;
            else
                XPutPixel(image, col, y, pixel);
        }
    }
    GC gc = DefaultGC(x.display, x.screen);
    XPutImage(x.display, Window(native), gc, image, 0, 0, 0, 0, unsigned(picture.width),
              unsigned(picture.height));
    XDestroyImage(image);
    XFlush(x.display);
}

bool GdiX11ReadBack(uintptr_t native, GdiBitmap* picture) {
    X11& x = GetX11();
    std::lock_guard<std::mutex> lock(x.mutex);
    if (!x.display || !native || !picture->pixels)
        return false;
    // The server answers only after every request before it, so the last put is in.
    XImage* image = XGetImage(x.display, Window(native), 0, 0, unsigned(picture->width),
                              unsigned(picture->height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    for (int32_t y = 0; y < picture->height; ++y) {
        uint8_t* p = picture->pixels + size_t(y) * size_t(picture->stride);
        for (int32_t col = 0; col < picture->width; ++col, p += 3) {
            const unsigned long pixel = XGetPixel(image, col, y);
            p[0] = uint8_t(pixel);
            p[1] = uint8_t(pixel >> 8);
            p[2] = uint8_t(pixel >> 16);
        }
    }
    XDestroyImage(image);
    return true;
}

void GdiX11Poll() {
    std::vector<Pending> pending;
    {
        X11& x = GetX11();
        std::lock_guard<std::mutex> lock(x.mutex);
        if (!x.display)
            return;
        while (XPending(x.display)) {
            Pending p = {};
            XNextEvent(x.display, &p.event);
            if (p.event.type == ConfigureNotify) {
                Window child;
                XTranslateCoordinates(x.display, p.event.xconfigure.window, x.root, 0, 0, &p.rootX,
                                      &p.rootY, &child);
            } else if (p.event.type == MapNotify) {
                TakeFocusLocked(x, p.event.xmap.window);
            } else if (p.event.type == KeyPress) {
                p.textBytes =
                    XLookupString(&p.event.xkey, p.text, sizeof(p.text) - 1, &p.keysym, nullptr);
            }
            pending.push_back(p);
        }
    }
    for (const Pending& p : pending)
        Translate(p);
}

void GdiX11Wait(int32_t timeoutMs) {
    int fd;
    {
        X11& x = GetX11();
        std::lock_guard<std::mutex> lock(x.mutex);
        if (!x.display || XPending(x.display))
            return;
        fd = ConnectionNumber(x.display);
    }
    // A quit request wakes the wait as an event would.
    int quitFd = OsSignalQuitWakeFd();
    fd_set read;
    FD_ZERO(&read);
    FD_SET(fd, &read);
    if (quitFd >= 0)
        FD_SET(quitFd, &read);
    timeval timeout = {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    select(std::max(fd, quitFd) + 1, &read, nullptr, nullptr, timeoutMs < 0 ? nullptr : &timeout);
}

// The core protocol shows two colours: the shown pixels split at the middle of their
// brightness range, the dark ones drawn in their mean colour as the source, the light ones
// in theirs as the background.
bool GdiX11CursorBitsOf(const GdiCursorImage& image, GdiX11CursorBits* bits) {
    const bool mono = image.bitsPerPixel == 0;
    if (image.width <= 0 || image.height <= 0 || image.width > 256 || image.height > 256 ||
        (!mono && image.bitsPerPixel != 16 && image.bitsPerPixel != 32))
        return false;
    const size_t w = size_t(image.width), h = size_t(image.height), row = (w + 7) / 8;
    if (image.mask.size() < row * h * (mono ? 2 : 1) ||
        image.colour.size() < w * h * image.bitsPerPixel / 8)
        return false;
    std::vector<Rgb> colours(w * h);
    std::vector<bool> shown(w * h);
    uint32_t lo = 255, hi = 0;
    for (size_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            const size_t i = y * w + size_t(x);
            const bool keep = Bit(image.mask, y * row, x);
            if (mono) {
                // AND and XOR both set inverts the screen, which two colours cannot: white.
                const bool flip = Bit(image.mask, (h + y) * row, x);
                shown[i] = !keep || flip;
                colours[i] = flip ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
            } else {
                shown[i] = !keep;
                colours[i] = PixelOf(image, i);
            }
            if (shown[i]) {
                lo = std::min(lo, Luma(colours[i]));
                hi = std::max(hi, Luma(colours[i]));
            }
        }
    }
    const uint32_t middle = (lo + hi) / 2;
    *bits = {};
    bits->width = image.width;
    bits->height = image.height;
    bits->hotX = std::clamp(image.hotX, 0, image.width - 1);
    bits->hotY = std::clamp(image.hotY, 0, image.height - 1);
    bits->source.assign(row * h, 0);
    bits->mask.assign(row * h, 0);
    Rgb sum[2] = {{0, 0, 0}, {0, 0, 0}};
    uint32_t count[2] = {0, 0};
    for (size_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            const size_t i = y * w + size_t(x);
            if (!shown[i])
                continue;
            const uint8_t bit = uint8_t(1u << (x % 8));
            bits->mask[y * row + size_t(x) / 8] |= bit;
            const int dark = Luma(colours[i]) <= middle ? 1 : 0;
            if (dark)
                bits->source[y * row + size_t(x) / 8] |= bit;
            sum[dark].r += colours[i].r;
            sum[dark].g += colours[i].g;
            sum[dark].b += colours[i].b;
            ++count[dark];
        }
    }
    uint32_t mean[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        if (count[k])
            mean[k] =
                (sum[k].r / count[k]) << 16 | (sum[k].g / count[k]) << 8 | sum[k].b / count[k];
    }
    bits->fore = count[1] ? mean[1] : mean[0];
    bits->back = count[0] ? mean[0] : mean[1];
    return true;
}

bool GdiX11SetCursor(uintptr_t native, const GdiCursorImage* image) {
    GdiX11CursorBits bits;
    if (image && !GdiX11CursorBitsOf(*image, &bits))
        return false;
    X11& x = GetX11();
    std::lock_guard<std::mutex> lock(x.mutex);
    if (!x.display || !native)
        return false;
    const Window window = Window(native);
    const unsigned before = s_errors;
    Cursor cursor = None;
    if (image) {
        auto* source = reinterpret_cast<char*>(bits.source.data());
        auto* mask = reinterpret_cast<char*>(bits.mask.data());
        Pixmap sourceMap = XCreateBitmapFromData(x.display, window, source, unsigned(bits.width),
                                                 unsigned(bits.height));
        Pixmap maskMap = XCreateBitmapFromData(x.display, window, mask, unsigned(bits.width),
                                               unsigned(bits.height));
        XColor fore = ColourOf(bits.fore), back = ColourOf(bits.back);
        if (sourceMap && maskMap)
            cursor = XCreatePixmapCursor(x.display, sourceMap, maskMap, &fore, &back,
                                         unsigned(bits.hotX), unsigned(bits.hotY));
        if (sourceMap)
            XFreePixmap(x.display, sourceMap);
        if (maskMap)
            XFreePixmap(x.display, maskMap);
        if (!cursor)
            return false;
        XDefineCursor(x.display, window, cursor);
    } else {
        XUndefineCursor(x.display, window);
    }
    // A refused request shows only as an error, so wait for the server's answer.
    XSync(x.display, False);
    if (s_errors != before) {
        if (cursor)
            XFreeCursor(x.display, cursor);
        return false;
    }
    DropCursorLocked(x, window);
    if (cursor)
        x.cursors[window] = cursor;
    return true;
}

uintptr_t GdiX11WindowCursor(uintptr_t native) {
    X11& x = GetX11();
    std::lock_guard<std::mutex> lock(x.mutex);
    auto it = x.cursors.find(Window(native));
    return it == x.cursors.end() ? 0 : uintptr_t(it->second);
}
