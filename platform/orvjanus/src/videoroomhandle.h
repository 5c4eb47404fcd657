// The video room plugin handle of the own participant: joined as a publisher with
// its feed id and name; it carries the own streams' offers and answers and tells
// the room's news about the others' streams.
#pragma once

#include "replies.h"

#include <QJsonArray>
#include <QObject>

#include <functional>

namespace orvjanus {

class JanusSession;

class VideoRoomHandle : public QObject {
    Q_OBJECT
public:
    VideoRoomHandle(JanusSession* session, QObject* parent);

    // Attaches and joins room as publisher feed; done(0) once joined, else the
    // Janus or video room error code (-1 for a transport failure). The publishers
    // already there follow as publishers().
    void join(qint64 room, qint64 feed, const QString& display, const QString& pin, std::function<void(int)> done);
    // The own name as the video room shows it.
    void setDisplay(const QString& display);
    void leave();

    // Sends an offer of the own streams ("publish" the first time, "configure" after)
    // with their descriptions; done gets 0 and Janus's answer, or an error code.
    void offer(bool first, const QString& sdp, const QJsonArray& descriptions,
               std::function<void(int result, const QString& answer)> done);
    void unpublish(std::function<void(int)> done);
    void trickle(const QJsonObject& candidate);

signals:
    // Publishers of the room and their streams as they are now (each one whole).
    void publishers(const QVector<orvjanus::VideoRoomPublisher>& list);
    // A feed stopped publishing or left the room.
    void feedGone(qint64 feed);
    void remoteCandidate(int line, const QString& candidate);

private:
    void onEvent(const JanusFrame& f);

    void unpublishDone(int result);

    static constexpr int kHangupWaitMs = 3000;
    JanusSession* m_session;
    qint64 m_handle = 0;
    qint64 m_feed = 0;
    std::function<void(int)> m_unpublished;  // waiting for the feed's connection to close
    quint64 m_unpublishTurn = 0;
    bool m_hungUp = false;
};

}  // namespace orvjanus
