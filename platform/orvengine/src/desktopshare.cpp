// Own shares of the desktop's monitors and windows: their frames are grabbed on the
// GUI thread, at the room's share frame rate, and kept as the stream's picture, so
// render views and the recording mix of every participant show the real screen.
#include "sim.h"

#include "desktop/desktopsources.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <cstdlib>

namespace orvsim {

namespace {

// Largest picture kept of a grab; views scale it further.
const int kMaxWidth = 1280;
const int kMaxHeight = 720;

// The run is still the one serving a running share (serverMutex() held).
bool current(const RoomId& roomId, const DeviceId& id, std::uint64_t run)
{
    auto it = server().desktopGrabs.find(id);
    if (it == server().desktopGrabs.end() || it->second != run)
        return false;
    Hub* h = findHub(roomId);
    if (!h || !meeting::shareOwner(*h, id)) {
        server().desktopGrabs.erase(it);
        server().streamPictures.erase(id);
        return false;
    }
    return true;
}

// One grab (GUI thread); false once the share has ended.
bool grabOnce(const RoomId& roomId, const DeviceId& id, int kind, unsigned long handle, std::uint64_t run)
{
    {
        std::lock_guard<std::mutex> lock(serverMutex());
        if (!current(roomId, id, run))
            return false;
    }
    QImage img = kind == 1 ? orvdesktop::grab_monitor(int(handle)) : orvdesktop::grab_window(std::uint32_t(handle));
    if (img.isNull())
        return true;  // a minimised window: its last picture stays
    if (img.width() > kMaxWidth || img.height() > kMaxHeight)
        img = img.scaled(kMaxWidth, kMaxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    std::lock_guard<std::mutex> lock(serverMutex());
    if (!current(roomId, id, run))
        return false;
    server().streamPictures[id] = img.convertToFormat(QImage::Format_ARGB32);
    return true;
}

}  // namespace

void startDesktopGrabs(RoomImpl& room, const RoomImpl::DesktopSource& source)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QGuiApplication*>(app))
        return;
    auto it = room.options.find(12);
    const int fps = std::max(1, std::min(60, it == room.options.end() ? 10 : std::atoi(it->second.c_str())));
    const std::uint64_t run = server().nextGrab++;
    const RoomId roomId = room.roomId;
    const DeviceId id = source.source.id;
    const int kind = source.source.kind;
    const unsigned long handle = std::strtoul(source.handle.c_str(), nullptr, 10);
    server().desktopGrabs[id] = run;
    QMetaObject::invokeMethod(
        app,
        [app, roomId, id, kind, handle, run, fps] {
            if (!grabOnce(roomId, id, kind, handle, run))
                return;
            QTimer* timer = new QTimer(app);  // goes with the share, or with the application
            timer->setInterval(1000 / fps);
            QObject::connect(timer, &QTimer::timeout, timer, [timer, roomId, id, kind, handle, run] {
                if (!grabOnce(roomId, id, kind, handle, run)) {
                    timer->stop();
                    timer->deleteLater();
                }
            });
            timer->start();
        },
        Qt::QueuedConnection);
}

}  // namespace orvsim
