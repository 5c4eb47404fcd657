// What this computer offers to share: its monitors (the screens of the running
// QGuiApplication) and the top-level windows of the X display, as the window
// manager lists them (_NET_CLIENT_LIST), with their titles, processes and icons;
// and pictures of both. Window listing works on any thread; grabs need the GUI
// thread of a QGuiApplication on the xcb platform.
#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>
#include <string>
#include <vector>

namespace orvdesktop {

struct DesktopWindow {
    std::uint32_t id = 0;  // the X window id
    std::string title;     // UTF-8
    std::uint32_t pid = 0;  // 0 when the window names no process
};

// True when the GUI runs on an X display (the xcb platform).
bool on_x_display();

// The monitors: rectangles of QGuiApplication::screens() in their order (GUI thread).
std::vector<QRect> desktop_monitors();

// An EWMH window manager runs on the X display (_NET_SUPPORTING_WM_CHECK is set).
bool window_manager_running();

// The managed top-level windows with a title, in the window manager's order; empty
// off an X display or without a window manager.
std::vector<DesktopWindow> desktop_windows();

// The window's rectangle on the root window and whether it is viewable (mapped and
// not iconic); false when the window does not exist.
bool window_rect(std::uint32_t window, QRect* rect, bool* viewable);

// The window's program icon (_NET_WM_ICON: the largest picture up to 64 pixels wide,
// else the smallest); null when the window has none.
QImage window_icon(std::uint32_t window);

// Asks the window manager to bring the window forward (_NET_ACTIVE_WINDOW), mapping
// it first, which restores a minimised window; false off an X display.
bool activate_window(std::uint32_t window);

// A picture of a window by its id, or of a monitor (index into desktop_monitors());
// null when it cannot be taken. GUI thread.
QImage grab_window(std::uint32_t window);
QImage grab_monitor(int index);
// The whole virtual desktop. GUI thread.
QImage grab_desktop();

}  // namespace orvdesktop
