// Reading what the servers send: Janus's API frames, the room service's replies and
// events, and the text room's data-channel messages. The readers never throw and
// accept any bytes; a frame they cannot read gives false and leaves a default record.
#pragma once

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>

#include <cstdint>

namespace orvjanus {

// One stream of the video room: of a publisher as the room lists it (mid, type,
// disabled, description), or of a subscription (mid, type, feed and its mid, active).
struct VideoRoomStream {
    QString mid;
    QString type;  // "audio", "video", "data"
    bool disabled = false;
    QString description;
    qint64 feed = 0;
    QString feedMid;
    bool active = true;
};

// A publisher of the video room and its streams.
struct VideoRoomPublisher {
    qint64 feed = 0;
    QString display;
    QVector<VideoRoomStream> streams;
};

// One frame of the Janus API.
struct JanusFrame {
    QString kind;  // the "janus" field: success, error, ack, event, trickle, hangup, ...
    QString transaction;
    qint64 session = 0;
    qint64 sender = 0;   // the plugin handle the frame is about
    qint64 dataId = 0;   // data.id of a create or attach success
    int errorCode = 0;   // an API error, or the plugin's error_code
    QString errorText;
    QString plugin;
    QString pluginEvent;     // plugindata.data's "videoroom" or "textroom": joined, event, ...
    QString jsepType;        // "offer" or "answer" when a description came along
    QString jsepSdp;
    QString candidate;       // a trickled candidate
    int candidateLine = -1;
    bool candidatesDone = false;
    // The video room's news: publishers (of joined and of events), a feed that
    // stopped publishing or left, the streams of a subscription.
    QVector<VideoRoomPublisher> publishers;
    qint64 unpublished = 0;
    qint64 leaving = 0;
    QVector<VideoRoomStream> streams;
};
bool readJanusFrame(const QByteArray& bytes, JanusFrame* out);

// A participant as the room service lists it.
struct RoomUser {
    QString uid;
    QString name;
    QString data;
    qint64 feed = 0;
    bool host = false;
    int order = 0;
};

// A mark of a board or of a share as the room service keeps it.
struct RoomMark {
    QString id;
    QString author;
    QByteArray text;
};

// A board as the room service keeps it: the record, and in a join or resume reply
// also whether its owner shares it and its marks in the order they were made.
struct RoomBoard {
    QString id;
    QString owner;
    QString name;
    QString text;
    int width = 0;
    int height = 0;
    int value1 = 0;
    int value2 = 0;
    std::uint32_t color = 0;
    bool shared = false;
    QVector<RoomMark> marks;
};

// A frame of the room service: a reply (tid) or an event (ev).
struct ControlFrame {
    bool reply = false;
    qint64 tid = -1;
    bool ok = false;
    int code = 0;
    QString text;  // msg of a refusal
    QString event;

    // The join (and resume) reply.
    QString janus;
    QString janusToken;
    QString pin;
    QString session;
    QString host;
    qint64 videoroom = 0;
    qint64 textroom = 0;
    qint64 feed = 0;
    QVector<RoomUser> users;  // in join order
    QVector<QPair<QString, QString>> appData;
    QVector<RoomBoard> boards;  // every board of the room, with its marks

    // Events.
    RoomUser user;      // user_join, user_update
    QString uid;        // user_leave, user_data; the hello reply
    QString name;       // the hello reply
    QString data;       // user_data
    QString key;        // appdata
    QString value;
    QString from;       // leave, remote, data
    int reason = 0;     // leave
    QString what;       // remote: "camera" or "microphone"
    bool open = false;
    bool isPrivate = false;
    QByteArray bytes;   // data, decoded
    RoomBoard whiteboard;  // board_open, board_share
    QString board;         // the board an event is about
    RoomMark mark;         // mark_add
    QString markId;        // mark_update, mark_remove: "id"
    QVector<int> points;   // mark_update: x, y, x, y, ...
    bool all = false;      // board_clear: every mark, or the sender's own
};
bool readControlFrame(const QByteArray& bytes, ControlFrame* out);

// A message of the text room's data channel.
struct TextRoomFrame {
    QString kind;  // the "textroom" field: message, success, error, join, leave, ...
    QString transaction;
    QString from;
    QString text;
    bool whisper = false;
    std::uint32_t time = 0;  // seconds since the epoch; 0 when the server gave none
    int errorCode = 0;
    QString errorText;
};
bool readTextRoomFrame(const QByteArray& bytes, TextRoomFrame* out);

// The text room's "date" ("2026-12-26T23:59:01+0000" or with a colon in the
// offset) as seconds since the epoch; 0 for anything else.
std::uint32_t textRoomTime(const QString& date);

}  // namespace orvjanus
