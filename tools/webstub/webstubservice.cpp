/*
 * Answers the web service's GET targets from a JSON data file held in memory. handle() parses the
 * target, records it, applies configured delays and overrides, and otherwise picks a handler from
 * a table; the handler returns a JSON object whose "ret" tells success from failure. Signing in
 * creates sessions and room tokens, which later requests present to prove themselves. This state
 * is guarded by m_lock: handle() and the setters take it, while the handlers and their helpers
 * rely on handle() already holding it. Until loadData() has filled the accounts and rooms,
 * sign-ins and room lookups fail.
 */
#include "webstubservice.h"

#include "roomtoken.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>

namespace {

const char* const kApi = "/orv2api/v1/";

QByteArray json_bytes(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Refusals travel in the body: handle() leaves the reply's HTTP status as it is for whatever a
// handler returns, so a client has to look at "ret", where 0 is success.
QJsonObject result(int ret, const QString& msg)
{
    return QJsonObject{{"ret", ret}, {"msg", msg}};
}

QJsonObject success()
{
    return result(0, QStringLiteral("success"));
}

QJsonObject expired()
{
    return result(10004, QString::fromUtf8("登录已失效，请重新登录"));
}

QJsonObject wrong_room()
{
    return result(10502, QString::fromUtf8("房间号错误"));
}

QString md5_hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Parameters every room answers with unless its own "params" say otherwise.
QJsonObject default_params()
{
    return QJsonObject{
        {"force_used", false},
        {"only_host_desktop_share", false},
        {"only_host_invite_device", false},
        {"is_auto_record", false},
        {"have_dicom", false},
        {"is_cloud_record", false},
        {"is_white_board", true},
        {"is_host_audio_on", true},
        {"is_host_video_on", true},
        {"is_user_audio_on", true},
        {"is_user_video_on", true},
        {"is_meeting_code_on", true},
        {"audio_codec", "opus"},
        {"record_kind", "local"},
        {"resolution", "640*480"},
        {"videoquality_center", "high"},
        {"videoquality_gallery", "mid"},
        {"videoquality_thumbnail", "low"},
        {"video_codec", "h264"},
        {"max_bandwidth", 1500000},
        {"min_bandwidth", 100000},
        {"singlescreen_maxuser_gallery", 9},
        {"frame_rate", 20},
        {"room_type", 0},
        {"network_status", false},
    };
}

}  // namespace

// Turns a day relative to today into fixed times, so the same data gives current meetings on
// whatever day it is loaded. day_offset 1, start_clock "09:30" and minutes 45 give tomorrow 09:30
// local time as start_time and 2700 seconds more as end_time, both Unix seconds written as
// strings. A missing or unreadable clock counts as midnight, missing minutes as 60. A meeting
// without day_offset keeps its own times.
QJsonObject dated_class(QJsonObject meeting, const QDate& today)
{
    if (!meeting.contains("day_offset"))
        return meeting;
    const QTime clock = QTime::fromString(meeting.value("start_clock").toString(), QStringLiteral("HH:mm"));
    const QDateTime start(today.addDays(meeting.value("day_offset").toInt()), clock.isValid() ? clock : QTime(0, 0),
                          Qt::LocalTime);
    const qint64 seconds = start.toSecsSinceEpoch();
    meeting.insert("start_time", QString::number(seconds));
    meeting.insert("end_time", QString::number(seconds + 60 * qint64(meeting.value("minutes").toInt(60))));
    meeting.remove("day_offset");
    meeting.remove("start_clock");
    meeting.remove("minutes");
    return meeting;
}

WebStubService::WebStubService() = default;

QVector<WebStubRequest> WebStubService::requests() const
{
    QMutexLocker lock(&m_lock);
    return m_requests;
}

void WebStubService::clearRequests()
{
    QMutexLocker lock(&m_lock);
    m_requests.clear();
}

int WebStubService::sessionTtlSeconds() const
{
    QMutexLocker lock(&m_lock);
    return m_sessionTtl;
}

void WebStubService::setSessionTtlSeconds(int seconds)
{
    QMutexLocker lock(&m_lock);
    m_sessionTtl = seconds;
}

// From here on room tokens are signed with key instead of being random, and replies name url as
// the room server. Sessions that exist already get a signed token at their next sign-in.
void WebStubService::setRoomServer(const QString& url, const QByteArray& key)
{
    QMutexLocker lock(&m_lock);
    m_roomServer = url;
    m_roomKey = key;
}

// Adds to earlier calls and moves what now() feeds: session expiry and the expiry of signed
// tokens. Two calls with 1000 put the clock 2 seconds ahead.
void WebStubService::advanceClock(qint64 ms)
{
    QMutexLocker lock(&m_lock);
    m_clockOffset += ms;
}

bool WebStubService::loadFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot open ") + path;
        return false;
    }
    return loadData(file.readAll(), error);
}

bool WebStubService::loadData(const QByteArray& json, QString* error)
{
    QMutexLocker lock(&m_lock);
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    // Nothing has been changed yet, so a bad file leaves the earlier data in service.
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("data file is no JSON object: ") + parseError.errorString();
        return false;
    }
    m_data = doc.object();
    m_accounts = m_data.value("accounts").toArray();
    m_rooms = m_data.value("rooms").toArray();
    m_classes = m_data.value("classes").toArray();
    // Meetings are dated once, at load, by the real date rather than the shifted clock.
    for (int i = 0; i < m_classes.size(); ++i)
        m_classes.replace(i, dated_class(m_classes.at(i).toObject(), QDate::currentDate()));
    m_devices = m_data.value("devices").toArray();
    m_sessionTtl = m_data.value("session_ttl").toInt(m_sessionTtl);
    // Sessions hold indexes into m_accounts, which could point at other accounts, or past the end,
    // after the array has been replaced; tokens and live streams belong to the old data as well.
    m_sessions.clear();
    m_tokens.clear();
    m_lives.clear();
    return true;
}

void WebStubService::setOverride(const QString& path, int status, const QByteArray& body, int delayMs)
{
    QMutexLocker lock(&m_lock);
    Override& o = m_overrides[path];
    o.status = status;
    o.body = body;
    o.delayMs = delayMs;
}

void WebStubService::setDelay(const QString& path, int delayMs, const QString& onlyItem)
{
    QMutexLocker lock(&m_lock);
    Override delay;
    delay.delayMs = delayMs;
    delay.onlyItem = onlyItem;
    m_delays.append({path, delay});
}

void WebStubService::clearOverrides()
{
    QMutexLocker lock(&m_lock);
    m_overrides.clear();
    m_delays.clear();
}

// Splits at '&' and '=' before decoding, so that an encoded "%26" or "%3D" stays part of its name
// or value. "a=1&&b&c=x=y" gives a with "1", b with an empty value and c with "x=y"; the empty
// piece is skipped. A '+' stays a plus sign.
WebStubRequest WebStubService::parseTarget(const QByteArray& target)
{
    WebStubRequest request;
    request.target = target;
    const int mark = target.indexOf('?');
    request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(mark < 0 ? target : target.left(mark)));
    if (mark >= 0) {
        request.hasQuery = true;
        request.rawQuery = target.mid(mark + 1);
        for (const QByteArray& piece : request.rawQuery.split('&')) {
            if (piece.isEmpty())
                continue;
            const int eq = piece.indexOf('=');
            const QByteArray name = eq < 0 ? piece : piece.left(eq);
            const QByteArray value = eq < 0 ? QByteArray() : piece.mid(eq + 1);
            request.items.append({QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                                  QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
        }
    }
    return request;
}

WebStubReply WebStubService::handle(const QByteArray& target)
{
    const WebStubRequest request = parseTarget(target);
    QMutexLocker lock(&m_lock);
    // Makes room for the new entry: at exactly kRequestRecordSize entries one goes from the front,
    // so the record does not grow past that size.
    if (m_requests.size() >= kRequestRecordSize)
        m_requests.remove(0, m_requests.size() - kRequestRecordSize + 1);
    m_requests.append(request);

    WebStubReply reply;
    // Later delays win over earlier ones when both apply. The items compared are decoded, so
    // onlyItem is given as plain "name=value"; without it the delay covers the whole path.
    for (const auto& delay : m_delays) {
        if (delay.first != request.path)
            continue;
        bool applies = delay.second.onlyItem.isEmpty();
        for (const auto& item : request.items)
            applies = applies || item.first + "=" + item.second == delay.second.onlyItem;
        // The delay is only noted here; sleeping under m_lock would hold up every other request.
        if (applies)
            reply.delayMs = delay.second.delayMs;
    }
    // An override answers before routing, so it can also serve a path no handler knows, and the
    // longer of the two delays counts.
    const auto o = m_overrides.constFind(request.path);
    if (o != m_overrides.constEnd()) {
        reply.delayMs = qMax(reply.delayMs, o->delayMs);
        reply.status = o->status;
        reply.body = o->body;
        return reply;
    }

    QMap<QString, QString> q;
    for (const auto& item : request.items) {
        if (!q.contains(item.first))  // the first of repeated names counts
            q.insert(item.first, item.second);
    }

    typedef QJsonObject (WebStubService::*Handler)(const QMap<QString, QString>&);
    static const QHash<QString, Handler> routes{
        {"auth/login", &WebStubService::login},
        {"auth/single_login", &WebStubService::singleLogin},
        {"auth/refresh", &WebStubService::refresh},
        {"auth/get_room_token", &WebStubService::roomToken},
        {"room/get_room_params", &WebStubService::roomParams},
        {"room/room_pass_validate", &WebStubService::passValidate},
        {"room/room_lock", &WebStubService::roomLock},
        {"room/get_invited_list", &WebStubService::invitedList},
        {"system/get_version", &WebStubService::version},
        {"system/get_rtc_user_defined_info", &WebStubService::userDefinedInfo},
        {"device/search_outgoing_devices", &WebStubService::searchDevices},
        {"device/get_enum_bit_data", &WebStubService::enumBitData},
        {"device/invite_outgoing_device", &WebStubService::inviteDevice},
        {"live/createUserLive", &WebStubService::createLive},
        {"live/destroyLive", &WebStubService::destroyLive},
        {"live/getLiveByRoomId", &WebStubService::liveByRoom},
    };
    Handler handler = nullptr;
    // Routes are looked up without the prefix, by exact match: "/orv2api/v1/auth/login" loses 12
    // characters and finds "auth/login", while an unknown path leaves handler null.
    if (request.path.startsWith(QLatin1String(kApi)))
        handler = routes.value(request.path.mid(int(qstrlen(kApi))), nullptr);
    if (!handler) {
        reply.status = 404;
        reply.body = json_bytes(result(404, QStringLiteral("not found")));
        return reply;
    }
    reply.body = json_bytes((this->*handler)(q));
    return reply;
}

qint64 WebStubService::now() const
{
    return QDateTime::currentMSecsSinceEpoch() + m_clockOffset;
}

QString WebStubService::newSecret() const
{
    QByteArray bytes(16, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(bytes.toHex());
}

// Without a room server a token is just a random key for m_tokens; with one it is signed and can
// be checked without asking this service. The caller must add the result to m_tokens, or later
// requests that present it are refused.
QString WebStubService::newRoomToken(const QString& uid, const QString& name, const QString& room) const
{
    if (m_roomServer.isEmpty())
        return newSecret();
    orvroom::RoomTokenClaims claims;
    claims.uid = uid;
    claims.name = name;
    claims.room = room;
    claims.exp = now() / 1000 + kSignedTokenSeconds;
    return QString::fromLatin1(orvroom::make_room_token(claims, m_roomKey));
}

// A room server set by setRoomServer goes before the list in the data file; with neither, the
// field is left out.
void WebStubService::insertRoomServers(QJsonObject& reply) const
{
    if (!m_roomServer.isEmpty())
        reply.insert("room_servers", QJsonArray{m_roomServer});
    else if (m_data.contains("room_servers"))
        reply.insert("room_servers", m_data.value("room_servers").toArray());
}

// The pointer leads into m_sessions, so it must not be used after that container is changed. An
// empty, unknown or expired id gives null, and a session is over at the very millisecond of
// expiresAt.
const WebStubService::Session* WebStubService::liveSession(const QString& id) const
{
    const auto it = m_sessions.constFind(id);
    if (id.isEmpty() || it == m_sessions.constEnd() || it->expiresAt <= now())
        return nullptr;
    return &*it;
}

// Returns an index rather than the room, since roomLock has to write the changed room back. An
// empty id finds nothing, even if a room in the data has no id.
int WebStubService::findRoom(const QString& roomId) const
{
    for (int i = 0; i < m_rooms.size(); ++i) {
        if (!roomId.isEmpty() && m_rooms.at(i).toObject().value("room_id").toString() == roomId)
            return i;
    }
    return -1;
}

// Starts a session when sessionId is new and renews it when it is known, so login and singleLogin
// share it.
QJsonObject WebStubService::loginReply(int account, const QString& sessionId)
{
    const QJsonObject a = m_accounts.at(account).toObject();
    Session& session = m_sessions[sessionId];
    session.account = account;
    // A signed token is signed afresh at every sign-in, so that a long-lived session
    // never hands out an expired one.
    if (session.roomToken.isEmpty() || !m_roomServer.isEmpty())
        session.roomToken = newRoomToken(QString::number(qint64(a.value("user_id").toDouble())),
                                         a.value("name").toString(), QStringLiteral("*"));
    session.expiresAt = now() + qint64(m_sessionTtl) * 1000;
    m_tokens.insert(session.roomToken);
    QJsonObject reply{{"ret", 0},
                      {"name", a.value("name").toString()},
                      {"room_id", a.value("room_id").toString()},
                      {"room_token", session.roomToken},
                      {"session_id", sessionId},
                      {"user_id", a.value("user_id").toDouble()},
                      {"site_id", m_data.value("site_id").toDouble(1)}};
    insertRoomServers(reply);
    return reply;
}

// The client sends the MD5 digest of the password in hex, compared without regard to case. The
// data may store a digest, which is preferred, or the plain password, which is hashed here; an
// account with neither cannot sign in.
QJsonObject WebStubService::login(const QMap<QString, QString>& q)
{
    const QString email = q.value("email");
    const QString digest = q.value("password").toLower();
    for (int i = 0; i < m_accounts.size(); ++i) {
        const QJsonObject a = m_accounts.at(i).toObject();
        if (a.value("email").toString() != email)
            continue;
        QString stored = a.value("password_md5").toString().toLower();
        if (stored.isEmpty() && a.contains("password"))
            stored = md5_hex(a.value("password").toString());
        if (!stored.isEmpty() && stored == digest)
            return loginReply(i, newSecret());
        // The first account with the e-mail decides; a wrong password gets the same answer as an
        // unknown e-mail.
        break;
    }
    return result(10001, QString::fromUtf8("账号或密码错误"));
}

QJsonObject WebStubService::singleLogin(const QMap<QString, QString>& q)
{
    const Session* session = liveSession(q.value("session_id"));
    if (!session)
        return expired();
    // The account index is copied into the argument before loginReply touches m_sessions, so
    // session is not used after the change.
    return loginReply(session->account, q.value("session_id"));
}

QJsonObject WebStubService::refresh(const QMap<QString, QString>& q)
{
    const QString id = q.value("session_id");
    const Session* session = liveSession(id);
    // The token must be the session's latest; one that a repeated sign-in has replaced is refused
    // as expired.
    if (!session || session->roomToken != q.value("room_token"))
        return expired();
    m_sessions[id].expiresAt = now() + qint64(m_sessionTtl) * 1000;
    return success();
}

// Gives a guest without an account a token for one room, while a sign-in's token names "*". Here
// user_id and site_id are strings, where loginReply sends numbers.
QJsonObject WebStubService::roomToken(const QMap<QString, QString>& q)
{
    const int room = findRoom(q.value("room_id"));
    if (room < 0 || q.value("name").isEmpty())
        return result(10103, QString::fromUtf8("获取房间令牌失败"));
    const QString guest = QStringLiteral("guest%1").arg(m_nextGuest++);
    const QString token = newRoomToken(guest, q.value("name"), q.value("room_id"));
    m_tokens.insert(token);
    QJsonObject reply{{"ret", 0},
                      {"name", q.value("name")},
                      {"room_id", q.value("room_id")},
                      {"room_token", token},
                      {"site_id", QString::number(m_data.value("site_id").toInt(1))},
                      {"user_id", guest}};
    insertRoomServers(reply);
    return reply;
}

// Builds the room's settings in layers: the defaults, then the room's own "params", then the
// values worked out here, so that "params" cannot replace the lock and password fields.
QJsonObject WebStubService::roomParams(const QMap<QString, QString>& q)
{
    const int index = findRoom(q.value("room_id"));
    if (index < 0)
        return wrong_room();
    const QJsonObject room = m_rooms.at(index).toObject();
    bool owner = false;
    // No session_id means a guest; one that is given but no longer valid is refused rather than
    // treated as a guest.
    if (q.contains("session_id")) {
        const Session* session = liveSession(q.value("session_id"));
        if (!session)
            return expired();
        owner = m_accounts.at(session->account).toObject().value("room_id").toString() == q.value("room_id");
    }
    // A room without host_in_room counts as having its host, so the check fails only for an
    // explicit false.
    if (q.value("check_have_host") == QLatin1String("true") && !room.value("host_in_room").toBool(true))
        return result(10501, QString::fromUtf8("会议未开始"));

    QJsonObject data = default_params();
    const QJsonObject own = room.value("params").toObject();
    for (auto it = own.begin(); it != own.end(); ++it)
        data.insert(it.key(), it.value());
    const QString password = room.value("password").toString();
    data.insert("is_lock", room.value("locked").toBool(false));
    data.insert("is_have_password", !password.isEmpty());
    // Only the owner's own session learns the password.
    data.insert("room_password", owner ? password : QString());
    QJsonObject reply = success();
    reply.insert("data", data);
    return reply;
}

QJsonObject WebStubService::passValidate(const QMap<QString, QString>& q)
{
    const int index = findRoom(q.value("room_id"));
    if (index < 0)
        return wrong_room();
    const QString password = m_rooms.at(index).toObject().value("password").toString();
    // A room without a password accepts whatever is sent.
    if (password.isEmpty() || md5_hex(password) == q.value("password").toLower())
        return success();
    return result(10005, QString::fromUtf8("密码错误"));
}

QJsonObject WebStubService::roomLock(const QMap<QString, QString>& q)
{
    const Session* session = liveSession(q.value("session_id"));
    if (!session)
        return expired();
    const int index = findRoom(q.value("room_id"));
    if (index < 0)
        return wrong_room();
    if (m_accounts.at(session->account).toObject().value("room_id").toString() != q.value("room_id"))
        return result(10006, QString::fromUtf8("无权操作该房间"));
    const QString lock = q.value("is_lock");
    // Exactly these two spellings: "1" or "TRUE" gets the parameter error and leaves the lock as
    // it was.
    if (lock != QLatin1String("true") && lock != QLatin1String("false"))
        return result(10002, QString::fromUtf8("参数错误"));
    // toObject() gives a copy, so the change must be put back in the array. It lasts until the
    // next loadData().
    QJsonObject room = m_rooms.at(index).toObject();
    room.insert("locked", lock == QLatin1String("true"));
    m_rooms.replace(index, room);
    return success();
}

QJsonObject WebStubService::invitedList(const QMap<QString, QString>& q)
{
    const Session* session = liveSession(q.value("session_id"));
    if (!session)
        return expired();
    const QJsonObject account = m_accounts.at(session->account).toObject();
    // The number goes through qint64 because printing a double directly keeps six digits: 1234567
    // would become "1.23457e+06" and match nothing.
    const QString userId = QString::number(qint64(account.value("user_id").toDouble()));
    if (q.value("user_id") != userId)
        return result(10006, QString::fromUtf8("无权查看该用户的会议"));
    QJsonArray list;
    for (const QJsonValue& value : m_classes) {
        QJsonObject meeting = value.toObject();
        bool invited = meeting.value("owner_id").toString() == userId || meeting.value("host_id").toString() == userId;
        for (const QJsonValue& who : meeting.value("invited").toArray())
            invited = invited || QString::number(qint64(who.toDouble())) == userId || who.toString() == userId;
        if (!invited)
            continue;
        meeting.remove("invited");
        list.append(meeting);
    }
    QJsonObject reply = success();
    reply.insert("data", QJsonObject{{"room_list", list}});
    return reply;
}

// Fields missing from the data, or the whole object, fall back to defaults that ask for no
// upgrade.
QJsonObject WebStubService::version(const QMap<QString, QString>&)
{
    const QJsonObject v = m_data.value("version").toObject();
    QJsonObject reply = success();
    reply.insert("last_version", v.value("last_version").toString(QStringLiteral("v3.5.1")));
    reply.insert("must_upgrade", v.value("must_upgrade").toBool(false));
    reply.insert("need_upgrade", v.value("need_upgrade").toBool(false));
    return reply;
}

QJsonObject WebStubService::userDefinedInfo(const QMap<QString, QString>&)
{
    QJsonObject reply = success();
    reply.insert("data", m_data.value("user_defined_info").toObject());
    return reply;
}

QJsonObject WebStubService::searchDevices(const QMap<QString, QString>& q)
{
    // A filter works only when its parameter parses as a number; a missing or malformed one lets
    // all devices through.
    bool protoGiven = false;
    const int proto = q.value("proto_type").toInt(&protoGiven);
    bool siteGiven = false;
    const qint64 site = q.value("site_id").toLongLong(&siteGiven);
    QJsonArray found;
    for (const QJsonValue& value : m_devices) {
        const QJsonObject device = value.toObject();
        // A device may speak several protocols: its type holds one bit for each.
        const int type = device.value("protocol_type").toInt();
        // With proto 2, type 6 passes since 6 & 2 is 2, and type 4 fails since 4 & 2 is 0. The
        // equality test is needed for proto 0 with type 0, which share no bit.
        if (protoGiven && type != proto && (type & proto) == 0)
            continue;
        if (siteGiven && qint64(device.value("site_id").toDouble()) != site)
            continue;
        QJsonObject shown = device;
        shown.remove("busy");
        found.append(shown);
    }
    QJsonObject reply = success();
    reply.insert("data", found);
    return reply;
}

QJsonObject WebStubService::enumBitData(const QMap<QString, QString>&)
{
    QJsonObject reply = success();
    reply.insert("enum_bit_data", QJsonObject{{"proto_type", m_data.value("protocols").toObject()}});
    return reply;
}

// Refusals carry the device_id back as well, which is why the branches fill reply instead of
// returning.
QJsonObject WebStubService::inviteDevice(const QMap<QString, QString>& q)
{
    const qint64 id = q.value("device_id").toLongLong();
    QJsonObject reply;
    if (!m_tokens.contains(q.value("access_token")))
        reply = expired();
    else if (findRoom(q.value("room_id")) < 0)
        reply = wrong_room();
    else {
        // Assumes no such device until the loop finds one. Text that is no number parses to 0, and
        // 0 is never matched, so it cannot hit a device whose id is missing.
        reply = result(10007, QString::fromUtf8("设备不存在"));
        for (const QJsonValue& value : m_devices) {
            const QJsonObject device = value.toObject();
            if (qint64(device.value("id").toDouble()) != id || id == 0)
                continue;
            reply = device.value("busy").toBool() ? result(10010, QString::fromUtf8("设备忙，请稍后再试")) : success();
        }
    }
    reply.insert("device_id", double(id));
    return reply;
}

// Stores the stream's playing addresses under its room; the publish address with its fresh secret
// goes to the creator alone and is not what liveByRoom lists.
QJsonObject WebStubService::createLive(const QMap<QString, QString>& q)
{
    if (!m_tokens.contains(q.value("accessToken")))
        return expired();
    const QString roomId = q.value("room_id");
    if (findRoom(roomId) < 0)
        return wrong_room();
    const QString id = QStringLiteral("live%1").arg(m_nextLive++);
    const QJsonObject live{{"id", id},
                           {"room_id", roomId},
                           {"rtmp_url", "rtmp://127.0.0.1/live/" + id},
                           {"hls_url", "http://127.0.0.1/hls/" + id + ".m3u8"}};
    m_lives[roomId].append(live);
    QJsonObject data = live;
    data.remove("room_id");
    data.insert("msg", QStringLiteral("success"));
    data.insert("publish_url", "rtmp://127.0.0.1/publish/" + id + "?key=" + newSecret());
    QJsonObject reply = success();
    reply.insert("data", data);
    return reply;
}

QJsonObject WebStubService::destroyLive(const QMap<QString, QString>& q)
{
    const auto found = m_lives.find(q.value("room_id"));
    // With no list for the room, found is the end iterator and must not be followed; the loop
    // condition tests that before asking for the size.
    for (int i = 0; found != m_lives.end() && i < found->size(); ++i) {
        if (found->at(i).toObject().value("id").toString() == q.value("liver_id")) {
            found->removeAt(i);
            return success();
        }
    }
    return result(10008, QString::fromUtf8("直播不存在"));
}

QJsonObject WebStubService::liveByRoom(const QMap<QString, QString>& q)
{
    if (findRoom(q.value("room_id")) < 0)
        return wrong_room();
    QJsonObject reply = success();
    // value() gives an empty array for a room without streams and adds no entry, so "data" is an
    // array either way.
    reply.insert("data", m_lives.value(q.value("room_id")));
    return reply;
}
