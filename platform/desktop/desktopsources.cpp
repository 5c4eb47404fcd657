/*
 * Lists and inspects the windows of an X11 desktop, activates them, and takes pictures of windows
 * and monitors. Window data comes over xcb, with a fresh Display connection for each call, so no
 * state is kept between calls; monitors and pictures come from QScreen and are refused off the GUI
 * thread. Ids from desktop_windows feed window_rect, window_icon, activate_window and grab_window.
 * A window may close between two calls, so queries treat a missing reply as an ordinary failure
 * and return false or an empty result.
 */
#include "desktop/desktopsources.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace orvdesktop {

namespace {

struct Free {
    void operator()(void* p) const { std::free(p); }
};
// xcb hands out replies allocated with malloc, so they must go to free, not delete.
template <class T>
using Reply = std::unique_ptr<T, Free>;

// One connection to the display for the length of a query.
class Display {
public:
    Display() : m_c(xcb_connect(nullptr, &m_screen))
    {
        if (xcb_connection_has_error(m_c))
            return;
        // The display string may name a screen: ":0.1" sets m_screen to 1, and the iterator moves
        // on once. If the screen is not found, m_root stays 0 and ok() is false.
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
        for (int i = 0; i < m_screen && it.rem; ++i)
            xcb_screen_next(&it);
        if (it.rem)
            m_root = it.data->root;
    }
    // xcb_connect returns an object even when connecting fails, and that too has to be released,
    // so there is no condition here.
    ~Display() { xcb_disconnect(m_c); }
    bool ok() const { return m_root != 0; }
    xcb_connection_t* c() const { return m_c; }
    xcb_window_t root() const { return m_root; }

    xcb_atom_t atom(const char* name) const
    {
        // The 1 means "only if it exists": a name no client has registered gives XCB_ATOM_NONE,
        // which property() answers with null without asking the server.
        Reply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 1, uint16_t(strlen(name)), name), nullptr));
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // The whole value of a property (up to 16 MiB), or null.
    Reply<xcb_get_property_reply_t> property(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type) const
    {
        if (prop == XCB_ATOM_NONE)
            return nullptr;
        // The length counts 4-byte units: 4 << 20 units are 16 MiB.
        Reply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, prop, type, 0, 4u << 20), nullptr));
        // Type none means the window lacks the property. A property of a different type still
        // yields a reply, but with no value, so callers check format and length as well.
        if (!r || r->type == XCB_ATOM_NONE)
            return nullptr;
        return r;
    }

    std::string text(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type) const
    {
        Reply<xcb_get_property_reply_t> r = property(w, prop, type);
        if (!r || r->format != 8)
            return std::string();
        // The value is not zero-terminated, so its length has to be passed along.
        return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                           std::size_t(xcb_get_property_value_length(r.get())));
    }

private:
    // Must stay declared before m_c: members are initialised in this order, and xcb_connect writes
    // the screen number here. Declared later, the 0 would overwrite it.
    int m_screen = 0;
    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
};

// Latin-1 (WM_NAME) to UTF-8.
std::string latin1ToUtf8(const std::string& s)
{
    return QString::fromLatin1(s.data(), int(s.size())).toUtf8().toStdString();
}

bool onGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    // The cast gives null for a missing or non-GUI application, so app->thread() is reached only
    // with a valid object.
    return qobject_cast<QGuiApplication*>(app) && QThread::currentThread() == app->thread();
}

}  // namespace

bool on_x_display()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
           && QGuiApplication::platformName() == QLatin1String("xcb");
}

std::vector<QRect> desktop_monitors()
{
    std::vector<QRect> out;
    if (!onGuiThread())
        return out;
    for (QScreen* s : QGuiApplication::screens())
        out.push_back(s->geometry());
    return out;
}

bool window_manager_running()
{
    if (!on_x_display())
        return false;
    Display d;
    if (!d.ok())
        return false;
    Reply<xcb_get_property_reply_t> check = d.property(d.root(), d.atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    // One window id of 4 bytes is enough; the window it names is not looked up.
    return check && check->format == 32 && xcb_get_property_value_length(check.get()) >= 4;
}

std::vector<DesktopWindow> desktop_windows()
{
    std::vector<DesktopWindow> out;
    if (!on_x_display())
        return out;
    Display d;
    if (!d.ok())
        return out;
    // Each atom costs a round trip to the server, so they are fetched once, ahead of the loop.
    const xcb_atom_t clientList = d.atom("_NET_CLIENT_LIST");
    const xcb_atom_t netName = d.atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = d.atom("UTF8_STRING");
    const xcb_atom_t pidAtom = d.atom("_NET_WM_PID");
    Reply<xcb_get_property_reply_t> list = d.property(d.root(), clientList, XCB_ATOM_WINDOW);
    if (!list || list->format != 32)
        return out;
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
    // The length is in bytes and an id takes 4: 40 bytes are 10 windows.
    const int n = xcb_get_property_value_length(list.get()) / 4;
    for (int i = 0; i < n; ++i) {
        DesktopWindow w;
        w.id = ids[i];
        w.title = d.text(ids[i], netName, utf8);
        // Older programs set only WM_NAME. A window with neither title is left out of the list.
        if (w.title.empty())
            w.title = latin1ToUtf8(d.text(ids[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
        if (w.title.empty())
            continue;
        // A window without this property is still listed, with pid as DesktopWindow initialised
        // it.
        if (Reply<xcb_get_property_reply_t> pid = d.property(ids[i], pidAtom, XCB_ATOM_CARDINAL))
            if (pid->format == 32 && xcb_get_property_value_length(pid.get()) >= 4)
                w.pid = *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get()));
        out.push_back(w);
    }
    return out;
}

bool window_rect(std::uint32_t window, QRect* rect, bool* viewable)
{
    if (!on_x_display() || !window)
        return false;
    Display d;
    if (!d.ok())
        return false;
    xcb_connection_t* c = d.c();
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (!g || !a)
        return false;
    // Geometry is relative to the parent, often a frame of the window manager. Translating the
    // window's own (0, 0) gives root coordinates: at (0, 24) inside a borderless frame at (100,
    // 100) it is (100, 124). The relative position serves only if translation fails.
    Reply<xcb_translate_coordinates_reply_t> t(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, d.root(), 0, 0), nullptr));
    const int x = t ? t->dst_x : g->x;
    const int y = t ? t->dst_y : g->y;
    // Either output may be null when the caller does not need it.
    if (rect)
        *rect = QRect(x, y, g->width, g->height);
    if (viewable)
        *viewable = a->map_state == XCB_MAP_STATE_VIEWABLE;
    return true;
}

QImage window_icon(std::uint32_t window)
{
    if (!on_x_display() || !window)
        return QImage();
    Display d;
    if (!d.ok())
        return QImage();
    Reply<xcb_get_property_reply_t> r = d.property(window, d.atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL);
    if (!r || r->format != 32)
        return QImage();
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
    const std::size_t n = std::size_t(xcb_get_property_value_length(r.get())) / 4;
    // Pictures follow one another: width, height, then width x height ARGB values.
    std::size_t best = n, bestWidth = 0;
    for (std::size_t i = 0; i + 2 <= n;) {
        const std::size_t w = v[i], h = v[i + 1];
        // The division checks that the pixels fit into what is left: with n = 258 and i = 0, a 16
        // x 16 picture needs 256 values and (258 - 2) / 16 = 16 just passes. A bad size ends the
        // walk, because the next picture cannot be located, but a picture already chosen is kept.
        if (w == 0 || h == 0 || w > 1024 || h > 1024 || (n - i - 2) / w < h)
            break;
        // Prefers the widest picture up to 64 pixels, or else the narrowest above that: widths 16,
        // 48, 128 give 48, and 128, 256 give 128. best == n means none has been chosen yet, as a
        // real start is always below n.
        const bool better = best == n || (w <= 64 && (bestWidth > 64 || w > bestWidth))
                            || (w > 64 && bestWidth > 64 && w < bestWidth);
        if (better) {
            best = i;
            bestWidth = w;
        }
        i += 2 + w * h;
    }
    if (best == n)
        return QImage();
    const int w = int(v[best]), h = int(v[best + 1]);
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        // The 2 skips width and height. The values are laid out as QRgb, alpha in the highest
        // byte, so they need no conversion.
        for (int x = 0; x < w; ++x)
            line[x] = QRgb(v[best + 2 + std::size_t(y) * std::size_t(w) + std::size_t(x)]);
    }
    return img;
}

bool activate_window(std::uint32_t window)
{
    if (!on_x_display() || !window)
        return false;
    Display d;
    if (!d.ok())
        return false;
    // An iconic window goes back to the normal state when it is mapped (ICCCM 4.1.4);
    // the window manager gets the request and restores it.
    xcb_map_window(d.c(), window);
    xcb_client_message_event_t ev;
    // Clears the data fields that are not set below, which are sent along too.
    std::memset(&ev, 0, sizeof ev);
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = d.atom("_NET_ACTIVE_WINDOW");
    ev.data.data32[0] = 2;  // asked for by a pager-like tool on the user's behalf
    ev.data.data32[1] = XCB_CURRENT_TIME;
    // Window manager requests go to the root window; with these masks the event reaches the client
    // that manages windows there.
    xcb_send_event(d.c(), 0, d.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    // Requests wait in a buffer, and without the flush they could be lost when d disconnects. True
    // means they were sent, not that the window came to the front.
    xcb_flush(d.c());
    return true;
}

QImage grab_window(std::uint32_t window)
{
    if (!onGuiThread() || !on_x_display() || !window)
        return QImage();
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(WId(window)).toImage() : QImage();
}

QImage grab_monitor(int index)
{
    if (!onGuiThread())
        return QImage();
    // value() gives null for an index out of range, negative ones included. The index follows the
    // order of desktop_monitors.
    QScreen* screen = QGuiApplication::screens().value(index);
    if (!screen)
        return QImage();
    // Window 0 of a screen is its part of the desktop.
    return screen->grabWindow(0).toImage();
}

QImage grab_desktop()
{
    if (!onGuiThread())
        return QImage();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return QImage();
    // The origin can be negative: with a monitor at x = -1920 left of the primary one, all starts
    // at -1920, and subtracting it puts that monitor at 0 and the primary at 1920.
    const QRect all = primary->virtualGeometry();
    QImage out(all.size(), QImage::Format_RGB32);
    // Monitors of different sizes leave gaps in the bounding rectangle, and these stay black.
    out.fill(Qt::black);
    QPainter p(&out);
    for (QScreen* s : QGuiApplication::screens())
        p.drawImage(s->geometry().topLeft() - all.topLeft(), s->grabWindow(0).toImage());
    p.end();
    return out;
}

}  // namespace orvdesktop
