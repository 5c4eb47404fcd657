#include "videoroomhandle.h"

#include "janussession.h"

namespace orvjanus {

VideoRoomHandle::VideoRoomHandle(JanusSession* session, QObject* parent) : QObject(parent), m_session(session) {}

void VideoRoomHandle::join(qint64 room, qint64 feed, const QString& display, const QString& pin,
                           std::function<void(int)> done)
{
    m_session->attach(
        "janus.plugin.videoroom", [this](const JanusFrame& f) { onEvent(f); },
        [this, room, feed, display, pin, done](qint64 handle, int result) {
            if (result != 0) {
                done(result);
                return;
            }
            m_handle = handle;
            QJsonObject body{{"request", "join"}, {"ptype", "publisher"}, {"room", room}, {"display", display}};
            if (feed)
                body.insert("id", feed);
            if (!pin.isEmpty())
                body.insert("pin", pin);
            m_session->message(m_handle, body, QJsonObject(), [done](const JanusFrame& f) {
                if (f.kind == "event" && f.errorCode == 0 && f.pluginEvent == "joined")
                    done(0);
                else
                    done(f.errorCode ? f.errorCode : -1);
            });
        });
}

void VideoRoomHandle::setDisplay(const QString& display)
{
    if (!m_handle)
        return;
    m_session->message(m_handle, QJsonObject{{"request", "configure"}, {"display", display}}, QJsonObject(),
                       [](const JanusFrame&) {});
}

void VideoRoomHandle::leave()
{
    if (!m_handle)
        return;
    m_session->message(m_handle, QJsonObject{{"request", "leave"}}, QJsonObject(), [](const JanusFrame&) {});
    m_session->detach(m_handle);
    m_handle = 0;
}

void VideoRoomHandle::onEvent(const JanusFrame&)
{
    // The participant list comes from the room service; the video room's own
    // announcements (publishers, leaving) matter once streams are subscribed.
}

}  // namespace orvjanus
