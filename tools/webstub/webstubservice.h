// The web service's REST contract, answered from a JSON data file: accounts, sessions
// that expire, room tokens, rooms with parameters, lock and password, scheduled
// classes, outgoing devices and live streams. It keeps a record of the newest
// requests it received. Safe to call from several threads (the server answers on
// a pool of them while tests look at the record).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVector>

class QDate;

// A class of the data file with "day_offset" (days from today), "start_clock"
// ("HH:mm", local time) and "minutes" gets its start and end times from them, so
// the demo always has classes today and in the coming days; others stay as written.
QJsonObject dated_class(QJsonObject meeting, const QDate& today);

struct WebStubReply {
    int status = 200;
    QByteArray body;
    int delayMs = 0;
};

struct WebStubRequest {
    QByteArray target;    // path and query as received
    QString path;         // decoded path
    bool hasQuery = false;
    QByteArray rawQuery;  // the query as received, without "?"
    QVector<QPair<QString, QString>> items;  // decoded, in order
};

class WebStubService {
public:
    WebStubService();

    bool loadFile(const QString& path, QString* error = nullptr);
    bool loadData(const QByteArray& json, QString* error = nullptr);

    // Answers one GET of target (path + "?" + query).
    WebStubReply handle(const QByteArray& target);

    // The newest requests, oldest first: at most kRequestRecordSize are kept.
    static constexpr int kRequestRecordSize = 512;
    QVector<WebStubRequest> requests() const;
    void clearRequests();

    // A fixed answer for a path, for tests of failures; delayMs holds the answer back.
    void setOverride(const QString& path, int status, const QByteArray& body, int delayMs = 0);
    // Holds answers to path back; with onlyItem ("name=value"), only those of requests
    // carrying that decoded item.
    void setDelay(const QString& path, int delayMs, const QString& onlyItem = QString());
    void clearOverrides();

    // Names url (an orv-room-1 server) as the room server of every login and room
    // token reply, and signs their room tokens with key (see roomtoken.h): an
    // account's token admits it to any room, a guest's to the room it asked for.
    // Without it the replies carry the data file's "room_servers" and random tokens.
    void setRoomServer(const QString& url, const QByteArray& key);
    static constexpr int kSignedTokenSeconds = 24 * 3600;

    int sessionTtlSeconds() const;
    void setSessionTtlSeconds(int seconds);
    // Moves the service's clock forward, so that sessions expire without waiting.
    void advanceClock(qint64 ms);

    // Splits a request target into its decoded path and query items.
    static WebStubRequest parseTarget(const QByteArray& target);

private:
    struct Session {
        int account = -1;
        QString roomToken;
        qint64 expiresAt = 0;
    };
    struct Override {
        int status = 200;
        QByteArray body;
        int delayMs = 0;
        QString onlyItem;
    };

    qint64 now() const;
    QString newSecret() const;
    QString newRoomToken(const QString& uid, const QString& name, const QString& room) const;
    void insertRoomServers(QJsonObject& reply) const;
    const Session* liveSession(const QString& id) const;
    int findRoom(const QString& roomId) const;
    QJsonObject loginReply(int account, const QString& sessionId);

    QJsonObject login(const QMap<QString, QString>& q);
    QJsonObject singleLogin(const QMap<QString, QString>& q);
    QJsonObject refresh(const QMap<QString, QString>& q);
    QJsonObject roomToken(const QMap<QString, QString>& q);
    QJsonObject roomParams(const QMap<QString, QString>& q);
    QJsonObject passValidate(const QMap<QString, QString>& q);
    QJsonObject roomLock(const QMap<QString, QString>& q);
    QJsonObject invitedList(const QMap<QString, QString>& q);
    QJsonObject version(const QMap<QString, QString>& q);
    QJsonObject userDefinedInfo(const QMap<QString, QString>& q);
    QJsonObject searchDevices(const QMap<QString, QString>& q);
    QJsonObject enumBitData(const QMap<QString, QString>& q);
    QJsonObject inviteDevice(const QMap<QString, QString>& q);
    QJsonObject createLive(const QMap<QString, QString>& q);
    QJsonObject destroyLive(const QMap<QString, QString>& q);
    QJsonObject liveByRoom(const QMap<QString, QString>& q);

    mutable QRecursiveMutex m_lock;  // guards everything below
    QJsonObject m_data;
    QJsonArray m_accounts, m_rooms, m_classes, m_devices;
    QHash<QString, Session> m_sessions;
    QSet<QString> m_tokens;  // every room token handed out
    QHash<QString, QJsonArray> m_lives;  // room id to its live streams
    int m_nextGuest = 1;
    int m_nextLive = 1;
    int m_sessionTtl = 7200;
    QString m_roomServer;
    QByteArray m_roomKey;
    qint64 m_clockOffset = 0;
    QHash<QString, Override> m_overrides;
    QVector<QPair<QString, Override>> m_delays;
    QVector<WebStubRequest> m_requests;
};
