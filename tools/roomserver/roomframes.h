// Reading the frames the room server receives: requests of its clients (one JSON
// object per text frame, "req" and "tid") and replies and events of the media
// server. Nothing here throws or trusts a field's type: a frame that is not what it
// should be gives false, a field of the wrong type reads as absent.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QPoint>
#include <QVector>
#include <QString>

namespace orvroom {

// A client's request. tid is kept when it is a whole number, so that even a refused
// request is answered with it.
struct RoomRequest {
    QString req;
    bool hasTid = false;
    qint64 tid = 0;
    QJsonObject body;
};

// Largest frame a client may send (a base64 room-data payload included).
constexpr int kMaxRoomFrameBytes = 256 * 1024;

// False for anything but a JSON object with a non-empty string "req"; request is
// still given the tid when the object has one.
bool parse_room_request(const QByteArray& frame, RoomRequest* request);

// A board as a client describes it when it makes one.
struct BoardRecord {
    QString id;
    QString owner;  // empty when not named
    QString name;
    QString text;
    int width = 0, height = 0, value1 = 0, value2 = 0;
    quint32 color = 0;
};

// Limits of what a client may name: board and mark ids, board names and texts.
constexpr int kMaxBoardIdChars = 128;
constexpr int kMaxBoardNameChars = 256;

// The "whiteboard" object of a request: false unless it has an id of 1 to
// kMaxBoardIdChars characters, texts within their limits, sizes that are whole
// numbers of the int range and a colour of 0 to 2^32-1 (absent numbers are 0).
bool parse_board_record(const QJsonObject& object, BoardRecord* record);

// The "points" array of a request: whole numbers of the int range, an even count
// (x, y, x, y, ...), at most maxPoints pairs; false otherwise.
bool parse_points(const QJsonObject& object, int maxPoints, QVector<QPoint>* points);

// A reply or event of the media server's API.
struct JanusMessage {
    QString janus;        // "success", "error", "ack", "event", ...
    QString transaction;
    qint64 sessionId = 0;
    qint64 sender = 0;
    QJsonObject data;        // "data" of a success
    QJsonObject pluginData;  // "plugindata"."data"
    int errorCode = 0;       // of the request or of the plugin; 0 for none
    QString error;
};

bool parse_janus_message(const QByteArray& frame, JanusMessage* message);

// Fields of an object, or the fallback when absent or of another type.
QString text_field(const QJsonObject& object, const char* name, const QString& fallback = QString());
// A whole number within the range JSON carries exactly (|n| < 2^53).
bool integer_field(const QJsonObject& object, const char* name, qint64* value);
bool bool_field(const QJsonObject& object, const char* name, bool fallback);

}  // namespace orvroom
