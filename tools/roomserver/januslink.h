// One WebSocket to the media server's API or to its admin API: requests with a
// transaction each, answered through a callback exactly once (a reply, or an error
// when the link goes or the answer takes too long).
#pragma once

#include "roomframes.h"

#include <QHash>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <functional>

namespace orvroom {

class JanusLink : public QObject {
    Q_OBJECT
public:
    typedef std::function<void(const JanusMessage&)> Reply;
    // Error code of a request whose link went or that was not answered in time.
    static constexpr int kNoAnswer = 1014;
    static constexpr int kAnswerTimeoutMs = 10000;

    // protocol: "janus-protocol" or "janus-admin-protocol".
    JanusLink(const QUrl& url, const QByteArray& protocol, QObject* parent = nullptr);
    ~JanusLink() override;

    void open();
    bool isOpen() const;

    // Sends request with a fresh transaction; done gets the final answer (an "ack"
    // counts only for a keep-alive).
    void send(QJsonObject request, Reply done);

signals:
    void opened();
    void lost();

private slots:
    void slot_text(const QString& text);
    void slot_disconnected();

private:
    struct Pending {
        Reply done;
        bool ackIsAnswer = false;
        qint64 deadline = 0;
    };
    void failAll();
    void sweep();

    QUrl m_url;
    QByteArray m_protocol;
    QWebSocket m_socket;
    QHash<QString, Pending> m_pending;
    QTimer m_sweep;
    quint64 m_next = 1;
};

}  // namespace orvroom
