// Reading the frames the room server receives: requests of its clients (one JSON
// object per text frame, "req" and "tid") and replies and events of the media
// server. Nothing here throws or trusts a field's type: a frame that is not what it
// should be gives false, a field of the wrong type reads as absent.
#pragma once

#include <QByteArray>
#include <QJsonObject>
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
