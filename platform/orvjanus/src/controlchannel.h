// The socket to the room service: requests with their one reply each, the events
// of the room, and the keep-alive. Lives on the engine thread.
#pragma once

#include "replies.h"

#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <map>

class QWebSocket;

namespace orvjanus {

class ControlChannel : public QObject {
    Q_OBJECT
public:
    typedef std::function<void(const ControlFrame&)> ReplyCall;

    explicit ControlChannel(QObject* parent);
    ~ControlChannel() override;

    // Connects; done(false) when the service cannot be reached.
    void open(const QUrl& url, std::function<void(bool)> done);
    // reply gets the service's answer; a refusal with code 1014 when the
    // connection is lost first (or is not there).
    void request(QJsonObject request, ReplyCall reply);
    void close();
    void abortConnection();
    bool connected() const;

signals:
    void event(const orvjanus::ControlFrame& frame);
    void dropped();

private:
    void onFrame(const QString& text);
    void failPending();

    QWebSocket* m_socket = nullptr;
    qint64 m_nextTid = 1;
    std::map<qint64, ReplyCall> m_pending;
    QTimer m_ping;
};

}  // namespace orvjanus
