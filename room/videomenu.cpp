/*
 * Describes the context menu of a video tile as data, and works out where to open it. Each entry
 * pairs a full text key with a slot signature, in menu order.
 */
#include "room/videomenu.h"

namespace {

const char* const kPrefix = "orv3.meeting.menu.";

void add(QVector<VideoMenuEntry>* entries, const char* key, const char* slot, bool checkable = false)
{
    entries->append({QLatin1String(kPrefix) + QLatin1String(key), QLatin1String(slot), checkable});
}

}  // namespace

QVector<VideoMenuEntry> video_menu_entries(const VideoMenuState& s)
{
    QVector<VideoMenuEntry> e;
    const char* lockKey = s.locked ? "unselect_video" : "select_video";
    // The own tile comes before the host check, so a host gets these entries for it too.
    if (s.ownTile) {
        add(&e, s.cameraOn ? "close_local_video" : "open_local_video", "slots_open_self_video()");
        add(&e, s.micOn ? "stop_local_audio" : "open_local_audio", "slots_open_self_audio()");
        add(&e, "self_rename", "slots_rename_self()");
        add(&e, lockKey, "slots_lockview()");
        if (s.focused)
            add(&e, "cancel_focus_video", "slots_focusview()");
        else if (s.host && s.hasDevice)
            add(&e, "set_focus_video", "slots_focusview()");
        return e;
    }
    if (!s.host) {
        add(&e, lockKey, "slots_lockview()");
        return e;
    }
    // Checkable only when the entry opens: camera off gives "open_remote_video" and true, camera
    // on gives "close_remote_video" and false.
    add(&e, s.cameraOn ? "close_remote_video" : "open_remote_video", "slots_open_other_video(bool)", !s.cameraOn);
    add(&e, s.micOn ? "close_remote_audio" : "open_remote_audio", "slots_open_other_audio(bool)", !s.micOn);
    add(&e, "other_rename", "slots_rename_other()");
    add(&e, lockKey, "slots_lockview()");
    if (s.focused)
        add(&e, "cancel_focus_video", "slots_focusview()");
    else if (s.cameraOn)
        add(&e, "set_focus_video", "slots_focusview()");
    add(&e, "kick_out", "slots_kickUse()");
    add(&e, "set_host", "slots_sethost()");
    return e;
}

QPoint video_menu_position(const QPoint& cursor, int menuWidth, int windowRight)
{
    // Flips to the left of the cursor with a 20 pixel gap: x = 1800, width 200 and right edge 1920
    // give 1580. An exact fit stays put.
    if (cursor.x() + menuWidth > windowRight)
        return QPoint(cursor.x() - menuWidth - 20, cursor.y());
    return cursor;
}
