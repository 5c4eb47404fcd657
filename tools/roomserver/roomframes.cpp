/*
 * Turns the bytes of a frame into checked structs. Both frame parsers go through object_of(),
 * which looks at the size, then has jsoncpp search for repeated names, and only then lets Qt read
 * the frame. The field readers work on the object that results, and the parsers for boards and
 * points build on them, handing out a result only when the whole of it passed.
 */
#include "roomframes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <json/reader.h>

#include <cmath>
#include <memory>

namespace orvroom {

namespace {

// From here on a double no longer tells neighbours apart: 2^53 + 1 reads as 2^53. The limit itself
// is therefore refused too.
constexpr double kExactLimit = 9007199254740992.0;  // 2^53

// A member name given twice makes a frame malformed. Qt's reader keeps the last of
// them but leaks what an earlier object or array value held, which a client could
// repeat at will, so such frames never reach it.
bool has_no_repeated_member(const QByteArray& frame)
{
    Json::CharReaderBuilder builder;
    builder["rejectDupKeys"] = true;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    try {
        // Only the verdict counts; root is dropped. This reader lets comments pass, which Qt's
        // then refuses, so its yes is not the last word.
        return reader->parse(frame.constData(), frame.constData() + frame.size(), &root, nullptr);
    } catch (...) {
        // The reader throws on documents nested deeper than its stack limit.
        return false;
    }
}

bool object_of(const QByteArray& frame, QJsonObject* object)
{
    // The size is tested first, so that a frame over the limit costs no parsing.
    if (frame.size() > kMaxRoomFrameBytes || !has_no_repeated_member(frame))
        return false;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(frame, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    *object = doc.object();
    return true;
}

}  // namespace

QString text_field(const QJsonObject& object, const char* name, const QString& fallback)
{
    const QJsonValue value = object.value(QLatin1String(name));
    return value.isString() ? value.toString() : fallback;
}

bool integer_field(const QJsonObject& object, const char* name, qint64* value)
{
    const QJsonValue v = object.value(QLatin1String(name));
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // 3.0 is taken as 3 and 3.5 is refused. On false, value keeps what the caller put there.
    if (!std::isfinite(d) || std::fabs(d) >= kExactLimit || std::trunc(d) != d)
        return false;
    *value = qint64(d);
    return true;
}

bool bool_field(const QJsonObject& object, const char* name, bool fallback)
{
    const QJsonValue value = object.value(QLatin1String(name));
    return value.isBool() ? value.toBool() : fallback;
}

namespace {

// A whole number of the int range, or absent (0).
bool small_integer(const QJsonObject& object, const char* name, int* value)
{
    *value = 0;
    // Absent gives 0, but a null or a text under that name is present and makes the record false.
    if (!object.contains(QLatin1String(name)))
        return true;
    qint64 v = 0;
    // 3000000000 is whole and exact, yet refused, as it does not fit an int.
    if (!integer_field(object, name, &v) || v < INT32_MIN || v > INT32_MAX)
        return false;
    *value = int(v);
    return true;
}

// A text within limit characters, or absent (empty); false for another type.
bool bounded_text(const QJsonObject& object, const char* name, int limit, QString* value)
{
    // value is written even when the answer is false. The length counts UTF-16 units, so a
    // character outside the basic plane takes two.
    const QJsonValue v = object.value(QLatin1String(name));
    *value = v.isString() ? v.toString() : QString();
    return (v.isUndefined() || v.isString()) && value->size() <= limit;
}

}  // namespace

bool parse_board_record(const QJsonObject& object, BoardRecord* record)
{
    *record = BoardRecord();
    BoardRecord r;
    qint64 color = 0;
    if (!bounded_text(object, "id", kMaxBoardIdChars, &r.id) || r.id.isEmpty() ||
        !bounded_text(object, "owner", kMaxBoardIdChars, &r.owner) ||
        !bounded_text(object, "name", kMaxBoardNameChars, &r.name) ||
        !bounded_text(object, "text", kMaxBoardNameChars, &r.text) || !small_integer(object, "width", &r.width) ||
        !small_integer(object, "height", &r.height) || !small_integer(object, "value1", &r.value1) ||
        !small_integer(object, "value2", &r.value2))
        return false;
    // Read as 64 bits because an opaque colour such as 0xffffffff is beyond the int range of
    // small_integer().
    if (object.contains(QLatin1String("color")) &&
        (!integer_field(object, "color", &color) || color < 0 || color > qint64(0xffffffffu)))
        return false;
    r.color = quint32(color);
    *record = r;
    return true;
}

bool parse_points(const QJsonObject& object, int maxPoints, QVector<QPoint>* points)
{
    points->clear();
    const QJsonValue v = object.value(QLatin1String("points"));
    if (!v.isArray())
        return false;
    const QJsonArray a = v.toArray();
    // [1, 2, 3] is refused for its odd count; an empty array passes and gives no points.
    if (a.size() % 2 != 0 || a.size() / 2 > maxPoints)
        return false;
    QVector<QPoint> out;
    for (int i = 0; i < a.size(); i += 2) {
        // Named x and y so that small_integer() can check them: [10, 20, 30, 40] gives (10, 20)
        // and (30, 40).
        const QJsonObject pair{{"x", a.at(i)}, {"y", a.at(i + 1)}};
        int x = 0, y = 0;
        if (!pair.value("x").isDouble() || !pair.value("y").isDouble() || !small_integer(pair, "x", &x) ||
            !small_integer(pair, "y", &y))
            return false;
        out.append(QPoint(x, y));
    }
    *points = out;
    return true;
}

bool parse_room_request(const QByteArray& frame, RoomRequest* request)
{
    *request = RoomRequest();
    QJsonObject object;
    if (!object_of(frame, &object))
        return false;
    request->hasTid = integer_field(object, "tid", &request->tid);
    request->req = text_field(object, "req");
    request->body = object;
    return !request->req.isEmpty();
}

bool parse_janus_message(const QByteArray& frame, JanusMessage* message)
{
    *message = JanusMessage();
    QJsonObject object;
    if (!object_of(frame, &object))
        return false;
    message->janus = text_field(object, "janus");
    message->transaction = text_field(object, "transaction");
    // The answers are ignored on purpose: an id that is missing or no whole number stays 0.
    integer_field(object, "session_id", &message->sessionId);
    integer_field(object, "sender", &message->sender);
    message->data = object.value("data").toObject();
    message->pluginData = object.value("plugindata").toObject().value("data").toObject();
    qint64 code = 0;
    const QJsonObject error = object.value("error").toObject();
    if (message->janus == QLatin1String("error")) {
        // 0 means no error, so an error without a usable code becomes -1. The bounds keep it an
        // int: -7 gives -1, and 5000000000 gives 1073741824.
        message->errorCode = integer_field(error, "code", &code) && code != 0 ? int(qBound<qint64>(-1, code, 1 << 30)) : -1;
        message->error = text_field(error, "reason", QStringLiteral("error"));
    } else if (integer_field(message->pluginData, "error_code", &code) && code != 0) {
        // A plugin's failure comes inside a message that is not an "error" itself; putting it in
        // the same field lets callers test errorCode alone.
        message->errorCode = int(qBound<qint64>(-1, code, 1 << 30));
        message->error = text_field(message->pluginData, "error", QStringLiteral("error"));
    }
    return !message->janus.isEmpty();
}

}  // namespace orvroom
