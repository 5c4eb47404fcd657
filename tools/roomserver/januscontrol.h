// What the room server does on the media server: its own session with a handle on
// the video room and one on the text room plugin (for creating, destroying and
// kicking, with the room secrets), and the admin API for the stored tokens that
// admit each participant. Connects again by itself when a link goes.
#pragma once

#include "januslink.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

namespace orvroom {

class JanusControl : public QObject {
    Q_OBJECT
public:
    typedef std::function<void(int code)> Done;  // 0: done; otherwise the error's code
    static constexpr int kKeepAliveMs = 20000;
    static constexpr int kRetryMs = 1000;

    // adminSecret is the admin API's secret and the plugins' key for creating rooms.
    JanusControl(const QUrl& api, const QUrl& admin, const QString& adminSecret, QObject* parent = nullptr);

    void start();
    bool isReady() const { return m_ready; }

    // A stored token that lets its holder use the video room and the text room.
    void addToken(const QString& token, Done done);
    void removeToken(const QString& token);

    // Both rooms, private, with a secret for changing them and a pin for joining.
    void createRooms(qint64 videoroom, qint64 textroom, const QString& secret, const QString& pin, Done done);
    // Makes both rooms again where the media server no longer has them (it started
    // anew); a room still there stays as it is.
    void restoreRooms(qint64 videoroom, qint64 textroom, const QString& secret, const QString& pin, Done done);
    void destroyRooms(qint64 videoroom, qint64 textroom, const QString& secret);
    // Puts a participant out of both rooms.
    void kick(qint64 videoroom, qint64 textroom, const QString& secret, qint64 feed, const QString& uid);

signals:
    void ready();
    void lost();

private:
    void setUp();
    void fail();
    void attach(const char* plugin, qint64* handle, std::function<void()> next);
    void message(qint64 handle, const QJsonObject& body, Done done);
    void keepAlive();
    QJsonObject videoRoomCreation(qint64 videoroom, const QString& secret, const QString& pin) const;
    QJsonObject textRoomCreation(qint64 textroom, const QString& secret, const QString& pin) const;

    QUrl m_apiUrl, m_adminUrl;
    QString m_adminSecret;
    QString m_ownToken;
    std::unique_ptr<JanusLink> m_api, m_admin;
    qint64 m_session = 0, m_videoHandle = 0, m_textHandle = 0;
    bool m_ready = false;
    quint64 m_generation = 0;  // links of an older set-up are no longer listened to
    QTimer m_keepAlive;
};

// A random text of 2 * bytes hex digits.
QString random_hex(int bytes);
// A random positive id that JSON carries exactly.
qint64 random_id();

}  // namespace orvroom
