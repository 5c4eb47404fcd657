/*
 * Turns the JSON of Janus, control and text room frames into plain structs. A field that is absent
 * or of the wrong type becomes empty, 0 or false and does not fail the frame; a frame is refused
 * only when it is not a JSON object or does not say what it is. Each reader clears the caller's
 * struct first, fills a local one and copies it over at the end, so a false return leaves an empty
 * frame. The small helpers at the top set the rules for single values, and the readers and the
 * builders of users, boards and streams all go through them.
 */
#include "replies.h"

#include "webclient/jsonfields.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace orvjanus {

using jsonfields::member;

namespace {

bool objectOf(const QByteArray& bytes, Json::Value* out)
{
    return jsonfields::parse_root(QString::fromUtf8(bytes), out) && out->isObject();
}

// An absent field yields a shared null value, so lookups can be nested, as in field(field(o,
// "data"), "id"), without a check at each level. Otherwise the reference points into o and lasts
// only as long as o does.
const Json::Value& field(const Json::Value& o, const char* key)
{
    static const Json::Value none;
    const Json::Value* v = member(o, key);
    return v ? *v : none;
}

// A whole number within ±2^53 (Janus ids go up to 2^53); 0 otherwise.
qint64 integer(const Json::Value& v)
{
    if (v.isInt64())
        return std::llabs(v.asInt64()) <= (Q_INT64_C(1) << 53) ? v.asInt64() : 0;
    if (!v.isDouble())
        return 0;
    const double d = v.asDouble();
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9007199254740992.0)
        return 0;
    return qint64(d);
}

// A number outside the int range becomes 0 and is not cut down: 4294967297 gives 0, where a plain
// cast would typically give 1.
int smallInteger(const Json::Value& v)
{
    const qint64 i = integer(v);
    return i >= INT32_MIN && i <= INT32_MAX ? int(i) : 0;
}

// A text field; numbers are given as their decimal text (ids may come either way).
QString text(const Json::Value& v)
{
    if (v.isString())
        return jsonfields::to_qstring(v);
    // The number 0 gives an empty text, because integer() also returns 0 for "no number". An id
    // sent as 0 thus counts as missing, while the string "0" is kept.
    if (integer(v) != 0)
        return QString::number(integer(v));
    return QString();
}

// Only a JSON true counts; 1 and "true" give false.
bool flag(const Json::Value& v)
{
    return v.isBool() && v.asBool();
}

RoomUser userOf(const Json::Value& o)
{
    RoomUser u;
    u.uid = text(field(o, "uid"));
    u.name = text(field(o, "name"));
    u.data = text(field(o, "data"));
    u.feed = integer(field(o, "feed"));
    u.host = flag(field(o, "host"));
    u.order = smallInteger(field(o, "order"));
    return u;
}

RoomMark markOf(const Json::Value& o)
{
    RoomMark m;
    m.id = text(field(o, "id"));
    m.author = text(field(o, "author"));
    // Read without text(), so a number here is not turned into digits and leaves the mark's text
    // empty.
    const Json::Value& t = field(o, "text");
    if (t.isString())
        m.text = jsonfields::to_qstring(t).toUtf8();
    return m;
}

RoomBoard boardOf(const Json::Value& o)
{
    RoomBoard b;
    b.id = text(field(o, "id"));
    b.owner = text(field(o, "owner"));
    b.name = text(field(o, "name"));
    b.text = text(field(o, "text"));
    b.width = smallInteger(field(o, "width"));
    b.height = smallInteger(field(o, "height"));
    b.value1 = smallInteger(field(o, "value1"));
    b.value2 = smallInteger(field(o, "value2"));
    // Read as 64 bits because a colour may use all 32: 4278190080 (0xFF000000) is above the
    // largest int, and smallInteger() would make it 0.
    const qint64 color = integer(field(o, "color"));
    b.color = color > 0 && color <= qint64(UINT32_MAX) ? std::uint32_t(color) : 0;
    b.shared = flag(field(o, "shared"));
    const Json::Value& marks = field(o, "marks");
    if (marks.isArray())
        for (Json::ArrayIndex i = 0; i < marks.size(); ++i) {
            const RoomMark m = markOf(marks[i]);
            if (!m.id.isEmpty())
                b.marks.push_back(m);
        }
    return b;
}

VideoRoomStream streamOf(const Json::Value& o)
{
    VideoRoomStream s;
    s.mid = text(field(o, "mid"));
    s.type = text(field(o, "type"));
    s.disabled = flag(field(o, "disabled"));
    s.description = text(field(o, "description"));
    s.feed = integer(field(o, "feed_id"));
    s.feedMid = text(field(o, "feed_mid"));
    // A stream that does not mention "active" counts as active; a value other than true makes it
    // inactive.
    s.active = !member(o, "active") || flag(field(o, "active"));
    return s;
}

// The objects of an array (anything else in it is passed over), at most limit.
QVector<VideoRoomStream> streamsOf(const Json::Value& list)
{
    QVector<VideoRoomStream> out;
    if (!list.isArray())
        return out;
    // The limit counts the streams kept, so entries without a mid do not use it up.
    for (Json::ArrayIndex i = 0; i < list.size() && out.size() < 256; ++i)
        if (list[i].isObject()) {
            VideoRoomStream s = streamOf(list[i]);
            if (!s.mid.isEmpty())
                out.append(s);
        }
    return out;
}

QVector<VideoRoomPublisher> publishersOf(const Json::Value& list)
{
    QVector<VideoRoomPublisher> out;
    if (!list.isArray())
        return out;
    for (Json::ArrayIndex i = 0; i < list.size() && out.size() < 256; ++i) {
        const Json::Value& o = list[i];
        if (!o.isObject())
            continue;
        VideoRoomPublisher p;
        p.feed = integer(field(o, "id"));
        p.display = text(field(o, "display"));
        p.streams = streamsOf(field(o, "streams"));
        // An entry without a usable id is dropped, while one without streams is kept with an empty
        // list.
        if (p.feed)
            out.append(p);
    }
    return out;
}

}  // namespace

bool readJanusFrame(const QByteArray& bytes, JanusFrame* out)
{
    *out = JanusFrame();
    Json::Value o;
    if (!objectOf(bytes, &o))
        return false;
    JanusFrame f;
    f.kind = text(field(o, "janus"));
    if (f.kind.isEmpty())
        return false;
    f.transaction = text(field(o, "transaction"));
    f.session = integer(field(o, "session_id"));
    f.sender = integer(field(o, "sender"));
    f.dataId = integer(field(field(o, "data"), "id"));
    const Json::Value& error = field(o, "error");
    f.errorCode = smallInteger(field(error, "code"));
    f.errorText = text(field(error, "reason"));
    const Json::Value& plugin = field(o, "plugindata");
    f.plugin = text(field(plugin, "plugin"));
    const Json::Value& data = field(plugin, "data");
    f.pluginEvent = text(field(data, "videoroom"));
    // The plugin's event stands under the plugin's own name, so the text room's is tried when the
    // video room's is absent.
    if (f.pluginEvent.isEmpty())
        f.pluginEvent = text(field(data, "textroom"));
    // An error of the frame itself comes first; the plugin's own error is taken only when there is
    // none.
    if (f.errorCode == 0 && member(data, "error_code")) {
        f.errorCode = smallInteger(field(data, "error_code"));
        f.errorText = text(field(data, "error"));
    }
    const Json::Value& jsep = field(o, "jsep");
    f.jsepType = text(field(jsep, "type"));
    f.jsepSdp = text(field(jsep, "sdp"));
    const Json::Value& candidate = field(o, "candidate");
    f.candidate = text(field(candidate, "candidate"));
    // -1 stands for "no index given", since 0 is a real index, that of the first m-line.
    f.candidateLine = member(candidate, "sdpMLineIndex") ? smallInteger(field(candidate, "sdpMLineIndex")) : -1;
    f.candidatesDone = flag(field(candidate, "completed"));
    f.publishers = publishersOf(field(data, "publishers"));
    f.unpublished = integer(field(data, "unpublished"));
    f.leaving = integer(field(data, "leaving"));
    f.streams = streamsOf(field(data, "streams"));
    *out = f;
    return true;
}

bool readControlFrame(const QByteArray& bytes, ControlFrame* out)
{
    *out = ControlFrame();
    Json::Value o;
    if (!objectOf(bytes, &o))
        return false;
    ControlFrame f;
    f.event = text(field(o, "ev"));
    // The mere presence of "tid" makes the frame a reply, whatever its value. A frame without it
    // must name an event.
    f.reply = member(o, "tid") != nullptr;
    if (!f.reply && f.event.isEmpty())
        return false;
    if (f.reply) {
        f.tid = integer(field(o, "tid"));
        f.ok = flag(field(o, "ok"));
        f.code = smallInteger(field(o, "code"));
        if (!f.ok && f.code == 0)
            f.code = 1;  // a refusal without a code is still a refusal
        f.text = text(field(o, "msg"));
    }
    f.janus = text(field(o, "janus"));
    f.janusToken = text(field(o, "janus_token"));
    f.pin = text(field(o, "pin"));
    f.session = text(field(o, "session"));
    f.host = text(field(o, "host"));
    f.videoroom = integer(field(o, "videoroom"));
    f.textroom = integer(field(o, "textroom"));
    f.feed = integer(field(o, "feed"));
    const Json::Value& users = field(o, "users");
    if (users.isArray())
        for (Json::ArrayIndex i = 0; i < users.size(); ++i) {
            const RoomUser u = userOf(users[i]);
            if (!u.uid.isEmpty())
                f.users.push_back(u);
        }
    // The sort is stable, so users with equal order, among them those without one (0), stay as the
    // frame listed them.
    std::stable_sort(f.users.begin(), f.users.end(),
                     [](const RoomUser& a, const RoomUser& b) { return a.order < b.order; });
    const Json::Value& appData = field(o, "appdata");
    // The pairs come in the order of their keys, as JsonCpp keeps members sorted. A value that is
    // neither text nor a usable number is kept as an empty string.
    if (appData.isObject())
        for (const std::string& key : appData.getMemberNames())
            f.appData.push_back(qMakePair(QString::fromStdString(key), text(appData[key])));
    const Json::Value& boards = field(o, "boards");
    if (boards.isArray())
        for (Json::ArrayIndex i = 0; i < boards.size(); ++i) {
            const RoomBoard b = boardOf(boards[i]);
            if (!b.id.isEmpty())
                f.boards.push_back(b);
        }
    // Unlike the entries of "boards", this one is stored even without an id, so an empty id is the
    // sign that the frame carried no usable board.
    f.whiteboard = boardOf(field(o, "whiteboard"));
    f.board = text(field(o, "board"));
    f.mark = markOf(field(o, "mark"));
    f.markId = text(field(o, "id"));
    const Json::Value& points = field(o, "points");
    // The list is taken whole or not at all: [1, 2, 3] is passed over for its odd length, and [1,
    // 2, 3, "x"] is cleared at the last entry. smallInteger() is not used because it would turn a
    // bad entry into the valid number 0.
    if (points.isArray() && points.size() % 2 == 0)
        for (Json::ArrayIndex i = 0; i < points.size(); ++i) {
            const Json::Value& p = points[i];
            if (!p.isInt64() || p.asInt64() < INT32_MIN || p.asInt64() > INT32_MAX) {
                f.points.clear();
                break;
            }
            f.points.push_back(int(p.asInt64()));
        }
    f.all = flag(field(o, "all"));
    f.user = userOf(field(o, "user"));
    f.uid = text(field(o, "uid"));
    f.name = text(field(o, "name"));
    f.data = text(field(o, "data"));
    f.key = text(field(o, "key"));
    f.value = text(field(o, "value"));
    f.from = text(field(o, "from"));
    f.reason = smallInteger(field(o, "reason"));
    f.what = text(field(o, "what"));
    f.open = flag(field(o, "open"));
    f.isPrivate = flag(field(o, "private"));
    const QByteArray b64 = text(field(o, "b64")).toLatin1();
    // Decoding is strict: one wrong character leaves the bytes empty instead of giving a part of
    // them. Characters outside Latin-1 have become '?' by then, which is not Base64 either.
    QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded)
        f.bytes = *decoded;
    *out = f;
    return true;
}

// Gives seconds since the epoch in UTC, or 0 for text it cannot read and for times outside the
// unsigned 32-bit range. The clock time is read first and the zone's offset then taken off:
// 12:00:00+0200 has an offset of 7200 and so means 10:00:00 UTC.
std::uint32_t textRoomTime(const QString& date)
{
    // yyyy-MM-ddTHH:mm:ss followed by Z, +hhmm or +hh:mm.
    if (date.size() < 20)
        return 0;
    QDateTime t = QDateTime::fromString(date.left(19), "yyyy-MM-ddTHH:mm:ss");
    if (!t.isValid())
        return 0;
    // The parsed time counts as local until now. This keeps its figures and declares them UTC, so
    // the machine's own zone does not shift the result.
    t.setTimeSpec(Qt::UTC);
    // The length check at the top guarantees at least one character here, so zone[0] exists.
    const QString zone = date.mid(19);
    int offset = 0;
    if (zone != "Z") {
        QString digits = zone.mid(1);
        // Without the colon both forms of the offset have four digits and are read alike.
        digits.remove(':');
        if ((zone[0] != '+' && zone[0] != '-') || digits.size() != 4)
            return 0;
        bool okHours = false, okMinutes = false;
        const int hours = digits.left(2).toInt(&okHours);
        const int minutes = digits.mid(2).toInt(&okMinutes);
        if (!okHours || !okMinutes || hours > 23 || minutes > 59)
            return 0;
        // Minutes carry the sign too: -0330 gives -(3 * 60 + 30) * 60 = -12600, and subtracting
        // that moves the time later.
        offset = (hours * 60 + minutes) * 60 * (zone[0] == '-' ? -1 : 1);
    }
    const qint64 seconds = t.toSecsSinceEpoch() - offset;
    return seconds > 0 && seconds <= qint64(UINT32_MAX) ? std::uint32_t(seconds) : 0;
}

bool readTextRoomFrame(const QByteArray& bytes, TextRoomFrame* out)
{
    *out = TextRoomFrame();
    Json::Value o;
    if (!objectOf(bytes, &o))
        return false;
    TextRoomFrame f;
    f.kind = text(field(o, "textroom"));
    if (f.kind.isEmpty())
        return false;
    f.transaction = text(field(o, "transaction"));
    f.from = text(field(o, "from"));
    // The sender may stand under either name; "username" is used only when "from" gives nothing.
    if (f.from.isEmpty())
        f.from = text(field(o, "username"));
    f.text = text(field(o, "text"));
    f.whisper = flag(field(o, "whisper"));
    f.time = textRoomTime(text(field(o, "date")));
    f.errorCode = smallInteger(field(o, "error_code"));
    f.errorText = text(field(o, "error"));
    *out = f;
    return true;
}

}  // namespace orvjanus
