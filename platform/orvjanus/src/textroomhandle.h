// The text room plugin handle: its data channel, joining, and messages.
#pragma once

#include "replies.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>

namespace orvjanus {

class DataChannelPeer;
class JanusSession;

class TextRoomHandle : public QObject {
    Q_OBJECT
public:
    TextRoomHandle(JanusSession* session, QObject* parent);
    ~TextRoomHandle() override;

    // Attaches, sets up the data channel and joins room as uid; done(0) once joined,
    // else a Janus or text room error code (-1 for a transport failure).
    void join(qint64 room, const QString& uid, const QString& display, const QString& pin,
              std::function<void(int)> done);
    // A message to everybody, or to one participant (to).
    bool sendMessage(const QString& text, const QString& to);
    void leave();

signals:
    // Messages of others, and one's own public messages' echo is left out.
    void message(const orvjanus::TextRoomFrame& frame);
    void failed();

private:
    void onEvent(const JanusFrame& f);
    void onChannelText(const QByteArray& text);
    bool sendRequest(QJsonObject request, std::function<void(const TextRoomFrame&)> reply);
    void finishJoin(int result);

    JanusSession* m_session;
    DataChannelPeer* m_peer = nullptr;
    qint64 m_handle = 0;
    qint64 m_room = 0;
    QString m_uid;
    QString m_display;
    QString m_pin;
    std::function<void(int)> m_joinDone;
    quint64 m_nextTransaction = 1;
    std::map<QString, std::function<void(const TextRoomFrame&)>> m_pending;
};

}  // namespace orvjanus
