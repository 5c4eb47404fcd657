// The video room plugin handle of the own participant: joined as a publisher with
// its feed id and name. Sound and pictures extend it.
#pragma once

#include "replies.h"

#include <QObject>

#include <functional>

namespace orvjanus {

class JanusSession;

class VideoRoomHandle : public QObject {
    Q_OBJECT
public:
    VideoRoomHandle(JanusSession* session, QObject* parent);

    // Attaches and joins room as publisher feed; done(0) once joined, else the
    // Janus or video room error code (-1 for a transport failure).
    void join(qint64 room, qint64 feed, const QString& display, const QString& pin, std::function<void(int)> done);
    // The own name as the video room shows it.
    void setDisplay(const QString& display);
    void leave();

private:
    void onEvent(const JanusFrame& f);

    JanusSession* m_session;
    qint64 m_handle = 0;
};

}  // namespace orvjanus
