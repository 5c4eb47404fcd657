// The room server: clients speak to it over WebSocket ("orv-room-1", one JSON
// object per text frame) and it holds what the media server does not: who may enter
// which room (the web service's signed tokens), the participants in join order, the
// host and the host rules, the room's application data, user data, leave reasons,
// removing a participant and ending a meeting, and the meeting's whiteboards with
// their marks (pen strokes), so that a late joiner sees them as they stand. It alone knows the rooms' secrets on
// the media server and hands each participant a stored token of its own there,
// taken back when the participant goes.
#pragma once

#include "januscontrol.h"
#include "roomframes.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVector>
#include <QWebSocket>
#include <QWebSocketServer>

#include <string>

namespace orvroom {

struct RoomServerOptions {
    QUrl janusApi;          // what clients connect to on the media server (also the server's own link)
    QUrl janusAdmin;
    QString adminSecret;
    QByteArray roomKey;     // the web service's token key
    int helloMs = 5000;     // a socket must say hello within this time
    int idleMs = 30000;     // a socket silent for this long is dropped
    int graceMs = 30000;    // a dropped participant stays in the room this long
    int maxConnections = 2000;  // connections served at once; more wait in the listen queue
    int maxPerAddress = 200;    // connections from one address (a school behind one router)
};

class RoomServer : public QObject {
    Q_OBJECT
public:
    explicit RoomServer(const RoomServerOptions& options, QObject* parent = nullptr);
    ~RoomServer() override;

    // Starts the media server's control link; clients are served once it is ready.
    bool listen(const QHostAddress& address, quint16 port, QString* error = nullptr);
    quint16 port() const;

signals:
    void janusReady();

private:
    struct Client {
        QWebSocket* socket = nullptr;
        bool hello = false;
        QString uid, name;
        QByteArray token;
        QString room;          // the room it is in, empty when none
        bool busy = false;     // a join or resume on its way
        qint64 lastSeen = 0;
        qint64 openedAt = 0;
        QString address;       // the peer's, for the cap per address
    };
    struct Member {
        QString uid, name, data;
        qint64 feed = 0;
        int order = 0;
        QString session;
        QString janusToken;
        QWebSocket* socket = nullptr;  // none while dropped
    };
    struct PendingJoin {
        QPointer<QWebSocket> socket;
        qint64 tid = 0;
        QString name;
    };
    struct Mark {
        QString id, author;
        std::string text;
    };
    struct Board {
        BoardRecord record;  // owner: its maker
        bool shared = false;
        QVector<Mark> marks;  // in the order they were made
        std::size_t bytes() const;
        Mark* find(const QString& id);
    };
    struct Meeting {
        QString id;
        qint64 videoroom = 0, textroom = 0;
        QString secret, pin;
        bool ready = false;
        QString host;
        QVector<QPair<QString, QString>> appData;
        QVector<Member> members;
        QVector<Board> boards;  // in the order they were made
        QVector<PendingJoin> waiting;  // joins waiting for the rooms on the media server
        int admitting = 0;             // joins waiting for their stored token
        int nextOrder = 1;
        Member* find(const QString& uid);
        QString appValue(const QString& key) const;
        Board* board(const QString& id);
    };

    void onConnection();
    void onText(QWebSocket* socket, const QString& text);
    void onGone(QWebSocket* socket);
    void sweep();

    void dispatch(Client& c, const RoomRequest& r);
    void hello(Client& c, const RoomRequest& r);
    void join(Client& c, const RoomRequest& r);
    void resume(Client& c, const RoomRequest& r);
    void appData(Client& c, Meeting& m, const RoomRequest& r);
    void userData(Client& c, Meeting& m, const RoomRequest& r);
    void rename(Client& c, Meeting& m, const RoomRequest& r);
    void kick(Client& c, Meeting& m, const RoomRequest& r);
    void close(Client& c, Meeting& m, const RoomRequest& r);
    void remote(Client& c, Meeting& m, const RoomRequest& r);
    void data(Client& c, Meeting& m, const RoomRequest& r);
    void leave(Client& c, Meeting& m, const RoomRequest& r);
    void boardOpen(Client& c, Meeting& m, const RoomRequest& r);
    void boardShare(Client& c, Meeting& m, const RoomRequest& r);
    void boardClose(Client& c, Meeting& m, const RoomRequest& r);
    void boardRemove(Client& c, Meeting& m, const RoomRequest& r);
    void boardClear(Client& c, Meeting& m, const RoomRequest& r);
    void markAdd(Client& c, Meeting& m, const RoomRequest& r);
    void markExtend(Client& c, Meeting& m, const RoomRequest& r);
    void markRemove(Client& c, Meeting& m, const RoomRequest& r);
    // The board a request names ("board"), refused (kErrInvalidArgument) when none;
    // ownOnly: refused (kErrNotPermitted) unless the sender owns it.
    Board* requestedBoard(Client& c, Meeting& m, const RoomRequest& r, bool ownOnly);

    void createMeeting(Meeting& m);
    // After the media server came back: every meeting's rooms and its participants'
    // stored tokens are made again there; a meeting whose rooms cannot be is let go,
    // its participants told to leave (809).
    void restoreMeetings();
    void admit(const QString& roomId, const PendingJoin& join);
    void enter(const QString& roomId, QWebSocket* socket, qint64 tid, const QString& name, const QString& janusToken);
    // Takes a participant out: reason >= 0 tells it why (from: who), then its socket closes.
    void removeMember(Meeting& m, const QString& uid, int reason, const QString& from);
    void endMeeting(Meeting& m, const QString& by);
    // Lets an empty meeting go, with its rooms on the media server; later, never
    // under a caller that still holds the meeting.
    void forgetIfEmpty(const QString& roomId);
    void dropped(const QString& roomId, const QString& uid, const QString& session);

    QJsonObject userRecord(const Meeting& m, const Member& member) const;
    QJsonObject roomPayload(const Meeting& m, const Member& member) const;
    static QJsonObject boardJson(const BoardRecord& record);
    void setHost(Meeting& m, const QString& uid);
    void storeAppData(Meeting& m, const QString& key, const QString& value);
    void toAll(Meeting& m, const QJsonObject& event, const QString& except = QString());
    void send(QWebSocket* socket, const QJsonObject& frame);
    void reply(QWebSocket* socket, const RoomRequest& r, QJsonObject fields = QJsonObject());
    void reply(QWebSocket* socket, qint64 tid, bool hasTid, QJsonObject fields);
    void refuse(QWebSocket* socket, const RoomRequest& r, int code, const QString& why);
    void refuse(QWebSocket* socket, qint64 tid, bool hasTid, int code, const QString& why);

    RoomServerOptions m_options;
    QWebSocketServer m_server;
    JanusControl m_janus;
    QHash<QWebSocket*, Client> m_clients;
    QHash<QString, int> m_perAddress;  // connections served from each address
    QHash<QString, Meeting> m_meetings;
    QSet<QString> m_closed;  // meetings ended during this server's life
    bool m_janusLost = false;  // the media server's link went since it was last ready
    QTimer m_sweep;
};

}  // namespace orvroom
