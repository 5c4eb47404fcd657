/*
 * Keeps the meetings, with their members, host, shared values and boards, and tells members over
 * their sockets what changed. A frame goes from onText() to dispatch(), which picks the handler:
 * hello and join, or resume, come first, and the requests about a room work only after them.
 * Joining waits for the media server in createMeeting() and admit() before enter() makes the
 * member, so callbacks look meetings and clients up again instead of keeping references.
 * Connections (m_clients) and members (in m_meetings) are apart, since a member outlives its
 * connection by the grace time.
 */
#include "roomserver.h"

#include "boardmarks.h"
#include "roomrules.h"
#include "roomtoken.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

using namespace kovi::orv;

namespace orvroom {

namespace {

// 1 answers what cannot be read or is not known, 401 a client that has shown no valid token, 403 a
// token that is for another room or another user.
constexpr int kMalformed = 1;
constexpr int kNotAdmitted = 401;
constexpr int kOtherRoom = 403;

// What one meeting may hold of boards, beyond the limits of one board
// (boardmarks.h), and the text of one new mark.
constexpr int kMaxBoards = 32;
// Counted in UTF-8 bytes, while the limits of ids and names count characters.
constexpr int kMaxMarkTextBytes = 4096;
// Points one request may add to a stroke.
constexpr int kMaxPointsPerRequest = 4096;

qint64 now_ms()
{
    return QDateTime::currentMSecsSinceEpoch();
}

}  // namespace

// The pointer leads into the vector and is good only until a member is added or removed. The same
// holds for the two finders of boards and marks below.
RoomServer::Member* RoomServer::Meeting::find(const QString& uid)
{
    for (Member& member : members)
        if (member.uid == uid)
            return &member;
    return nullptr;
}

QString RoomServer::Meeting::appValue(const QString& key) const
{
    return orvrules::app_value(appData, key);
}

// Added up anew at each call, so no running total has to be kept right when marks are extended or
// removed.
std::size_t RoomServer::Board::bytes() const
{
    std::size_t n = 0;
    for (const Mark& mark : marks)
        n += mark.text.size();
    return n;
}

RoomServer::Mark* RoomServer::Board::find(const QString& id)
{
    for (Mark& mark : marks)
        if (mark.id == id)
            return &mark;
    return nullptr;
}

RoomServer::Board* RoomServer::Meeting::board(const QString& id)
{
    for (Board& b : boards)
        if (b.record.id == id)
            return &b;
    return nullptr;
}

RoomServer::RoomServer(const RoomServerOptions& options, QObject* parent)
    : QObject(parent),
      m_options(options),
      m_server(QStringLiteral("orvroomd"), QWebSocketServer::NonSecureMode),
      m_janus(options.janusApi, options.janusAdmin, options.adminSecret)
{
    connect(&m_server, &QWebSocketServer::newConnection, this, &RoomServer::onConnection);
    // A connection that never finishes its opening handshake holds no place for long.
    m_server.setHandshakeTimeout(m_options.helloMs);
    connect(&m_janus, &JanusControl::ready, this, &RoomServer::janusReady);
    connect(&m_janus, &JanusControl::lost, this, [this] {
        qWarning("orvroomd: the media server's link went");
        m_janusLost = true;
    });
    // The first ready after the start has nothing to restore; only one that follows a loss does.
    // janusReady is connected before this, so its listeners are told before the restoring begins.
    connect(&m_janus, &JanusControl::ready, this, [this] {
        if (m_janusLost)
            restoreMeetings();
        m_janusLost = false;
    });
    // A quarter of the shorter limit, within 20 to 1000 ms: limits of 5000 and 30000 give 1250, so
    // 1000; a hello limit of 40 gives 10, so 20.
    m_sweep.setInterval(qBound(20, qMin(m_options.helloMs, m_options.idleMs) / 4, 1000));
    connect(&m_sweep, &QTimer::timeout, this, &RoomServer::sweep);
}

RoomServer::~RoomServer()
{
    // The sockets have no parent and are deleted here. They are disconnected first, because a
    // disconnected signal during the deletion would have onGone() take entries out of the table
    // being walked.
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
        it.key()->disconnect(this);
        delete it.key();
    }
}

bool RoomServer::listen(const QHostAddress& address, quint16 port, QString* error)
{
    // The port comes first: when it is taken, the media server is not contacted at all. Clients
    // may connect before the media server is ready, and their joins are refused until then.
    if (!m_server.listen(address, port)) {
        if (error)
            *error = m_server.errorString();
        return false;
    }
    m_janus.start();
    m_sweep.start();
    return true;
}

quint16 RoomServer::port() const
{
    return m_server.serverPort();
}

void RoomServer::onConnection()
{
    // One signal may stand for several waiting connections, so they are taken until none is left.
    while (QWebSocket* socket = m_server.nextPendingConnection()) {
        // Taken from the server's ownership: from here onGone() or the destructor deletes it.
        socket->setParent(nullptr);
        const QString address = socket->peerAddress().toString();
        // value() makes no entry for an address it does not find, so refused connections leave
        // nothing in m_perAddress. Those refused here are not counted and have no signals
        // connected, which keeps the count in step with the lowering in onGone().
        if (m_clients.size() >= m_options.maxConnections || m_perAddress.value(address) >= m_options.maxPerAddress) {
            qWarning("orvroomd: a connection from %s refused, %d served (%d from there)", qPrintable(address),
                     int(m_clients.size()), m_perAddress.value(address));
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("too many connections"));
            socket->deleteLater();
            continue;
        }
        m_perAddress[address]++;
        socket->setMaxAllowedIncomingMessageSize(quint64(kMaxRoomFrameBytes));
        socket->setMaxAllowedIncomingFrameSize(quint64(kMaxRoomFrameBytes));
        Client& c = m_clients[socket];
        c.socket = socket;
        c.address = address;
        // Two clocks start together: the time to say hello runs from openedAt and is not renewed,
        // the time of silence runs from lastSeen.
        c.openedAt = c.lastSeen = now_ms();
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString& text) { onText(socket, text); });
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, socket](const QByteArray&) { refuse(socket, 0, false, kMalformed, "binary frames are not read"); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { onGone(socket); });
    }
}

void RoomServer::onText(QWebSocket* socket, const QString& text)
{
    auto it = m_clients.find(socket);
    if (it == m_clients.end())
        return;
    // Text frames renew this, even malformed ones, but binary frames do not. A client with nothing
    // to say has to send "ping" within idleMs to stay.
    it->lastSeen = now_ms();
    RoomRequest r;
    // r may hold a tid even now, when the frame was an object without a usable "req", so the
    // refusal can still be matched to its request.
    if (!parse_room_request(text.toUtf8(), &r))
        return refuse(socket, r, kMalformed, "malformed request");
    dispatch(*it, r);
}

void RoomServer::dispatch(Client& c, const RoomRequest& r)
{
    QWebSocket* socket = c.socket;
    // hello and resume stand before the test of c.hello because they are what sets it. ping and
    // join need a known user but no room, so they come before the table of room requests.
    if (r.req == QLatin1String("hello"))
        return hello(c, r);
    if (r.req == QLatin1String("resume"))
        return resume(c, r);
    if (!c.hello)
        return refuse(socket, r, kNotAdmitted, "hello first");
    if (r.req == QLatin1String("ping"))
        return reply(socket, r);
    if (r.req == QLatin1String("join"))
        return join(c, r);

    typedef void (RoomServer::*InRoom)(Client&, Meeting&, const RoomRequest&);
    // Built at the first request that gets here and shared by all later ones. A new room request
    // needs its entry here, and its handler may count on the checks made below.
    static const QHash<QString, InRoom> inRoom{
        {"appdata", &RoomServer::appData}, {"userdata", &RoomServer::userData}, {"rename", &RoomServer::rename},
        {"kick", &RoomServer::kick},       {"close", &RoomServer::close},       {"remote", &RoomServer::remote},
        {"data", &RoomServer::data},       {"leave", &RoomServer::leave},
        {"board_open", &RoomServer::boardOpen},     {"board_share", &RoomServer::boardShare},
        {"board_close", &RoomServer::boardClose},   {"board_remove", &RoomServer::boardRemove},
        {"board_clear", &RoomServer::boardClear},   {"mark_add", &RoomServer::markAdd},
        {"mark_extend", &RoomServer::markExtend},   {"mark_remove", &RoomServer::markRemove},
    };
    const InRoom handler = inRoom.value(r.req, nullptr);
    if (!handler)
        return refuse(socket, r, kMalformed, "unknown request");
    auto m = m_meetings.find(c.room);
    // Handlers rely on this: c.uid is a member of the meeting and speaks through this very socket,
    // so they use m.find(c.uid) without a test. A connection whose member was taken over by a
    // resume elsewhere is stopped here.
    if (c.room.isEmpty() || m == m_meetings.end() || !m->find(c.uid) || m->find(c.uid)->socket != socket)
        return refuse(socket, r, kErrWrongState, "not in a room");
    (this->*handler)(c, *m, r);
}

void RoomServer::hello(Client& c, const RoomRequest& r)
{
    if (c.hello)
        return refuse(c.socket, r, kErrWrongState, "hello was said");
    const QByteArray token = text_field(r.body, "token").toUtf8();
    RoomTokenClaims claims;
    // The room is not known yet, so the token is kept and join() checks it again with the room.
    // The check counts time in seconds, hence the division.
    if (check_room_token(token, m_options.roomKey, QString(), now_ms() / 1000, &claims) != TokenCheck::Valid)
        return refuse(c.socket, r, kNotAdmitted, "not admitted");
    c.hello = true;
    c.uid = claims.uid;
    c.name = claims.name;
    c.token = token;
    reply(c.socket, r, QJsonObject{{"uid", c.uid}, {"name", c.name}});
}

void RoomServer::join(Client& c, const RoomRequest& r)
{
    const QString room = text_field(r.body, "room");
    if (room.isEmpty())
        return refuse(c.socket, r, kMalformed, "no room");
    // Checked again although hello passed: the room is named only now, and the token may have run
    // out since.
    switch (check_room_token(c.token, m_options.roomKey, room, now_ms() / 1000)) {
    case TokenCheck::Valid:
        break;
    case TokenCheck::OtherRoom:
        return refuse(c.socket, r, kOtherRoom, "the token is for another room");
    default:
        return refuse(c.socket, r, kNotAdmitted, "not admitted");
    }
    if (text_field(r.body, "uid") != c.uid)
        return refuse(c.socket, r, kOtherRoom, "the token is another user's");
    // A meeting ended by its host is not made anew by a late joiner. One that merely ran empty is
    // not in m_closed and starts afresh with the next join.
    if (m_closed.contains(room))
        return refuse(c.socket, r, kErrMeetingClosed, "the meeting has ended");
    if (!c.room.isEmpty() || c.busy)
        return refuse(c.socket, r, kErrWrongState, "already in a room");
    if (!m_janus.isReady())
        return refuse(c.socket, r, kErrNetworkUnreachableJoin, "the media server is not ready");

    // Covers the time until the media server has answered, when c.room is still empty: without it
    // a second join or a resume on this connection would pass the test above. Each way out of the
    // wait must clear it again.
    c.busy = true;
    Meeting& m = m_meetings[room];
    PendingJoin pending{c.socket, r.tid, text_field(r.body, "name", c.name)};
    if (pending.name.isEmpty())
        pending.name = c.name;
    // The lookup above made an empty entry when there was none, so an empty id means a new
    // meeting. This join starts its creation, joins that come before the rooms exist wait with it,
    // and later ones go straight to admit().
    if (m.id.isEmpty()) {
        m.id = room;
        m.waiting.append(pending);
        createMeeting(m);
    } else if (!m.ready) {
        m.waiting.append(pending);
    } else {
        admit(room, pending);
    }
}

void RoomServer::createMeeting(Meeting& m)
{
    m.videoroom = random_id();
    m.textroom = random_id();
    m.secret = random_hex(16);
    m.pin = random_hex(8);
    // The callback gets copies, since the meeting may be gone or moved within the table when the
    // answer comes.
    const QString id = m.id;
    const qint64 videoroom = m.videoroom, textroom = m.textroom;
    const QString secret = m.secret;
    m_janus.createRooms(videoroom, textroom, secret, m.pin, [this, id, videoroom, textroom, secret](int code) {
        auto it = m_meetings.find(id);
        // The name alone does not prove it is the same meeting, as a new one may bear it by then;
        // the random videoroom id does. Rooms made for a meeting that is gone are destroyed, or
        // they would stay on the media server with nobody to remove them.
        if (it == m_meetings.end() || it->videoroom != videoroom) {
            if (!code)
                m_janus.destroyRooms(videoroom, textroom, secret);  // the meeting ended meanwhile
            return;
        }
        // Taken out before anything else happens, so each join is answered once and the list is
        // free when admit() works on the meeting.
        const QVector<PendingJoin> waiting = it->waiting;
        it->waiting.clear();
        if (code) {
            qWarning("orvroomd: the media server refused the rooms of %s (%d)", qPrintable(id), code);
            // Erased before the joins are refused, so that the next attempt creates the meeting
            // from the start with new ids.
            m_meetings.erase(it);
            for (const PendingJoin& join : waiting) {
                if (join.socket && m_clients.contains(join.socket)) {
                    m_clients[join.socket].busy = false;
                    refuse(join.socket, join.tid, true, kErrNetworkUnreachableJoin, "the media server refused");
                }
            }
            return;
        }
        // Set before the joins are admitted: if they fail, forgetIfEmpty() has to find the meeting
        // ready, or it would leave it and its rooms standing.
        it->ready = true;
        for (const PendingJoin& join : waiting)
            admit(id, join);
    });
}

void RoomServer::restoreMeetings()
{
    for (Meeting& m : m_meetings) {
        if (!m.ready)
            continue;  // its creation is still under way, or failed and answers its joins
        const QString id = m.id;
        const qint64 videoroom = m.videoroom;
        // The same token texts are stored again, so what the clients were given when they joined
        // goes on working. This includes members who have dropped and may still resume.
        for (const Member& member : qAsConst(m.members))
            m_janus.addToken(member.janusToken, [](int) {});  // one still there stays
        // Ids, secret and pin stay as they were, because the clients hold them from roomPayload()
        // and are not told of a restart.
        m_janus.restoreRooms(m.videoroom, m.textroom, m.secret, m.pin, [this, id, videoroom](int code) {
            auto it = m_meetings.find(id);
            if (it == m_meetings.end() || it->videoroom != videoroom)
                return;
            if (!code) {
                qWarning("orvroomd: the rooms of %s are back on the media server", qPrintable(id));
                return;
            }
            qWarning("orvroomd: the rooms of %s cannot be made again (%d), the meeting goes", qPrintable(id), code);
            // Without its rooms the meeting cannot go on. The client's room is cleared before its
            // socket is closed, so that onGone() does not take this for a drop and start the grace
            // time. Members without a connection only lose their token.
            for (const Member& member : qAsConst(it->members)) {
                m_janus.removeToken(member.janusToken);
                if (!member.socket || !m_clients.contains(member.socket))
                    continue;
                m_clients[member.socket].room.clear();
                send(member.socket, QJsonObject{{"ev", "leave"}, {"reason", int(kLeaveQuiet)}, {"from", member.uid}});
                member.socket->close();
            }
            m_meetings.erase(it);
        });
    }
}

void RoomServer::admit(const QString& roomId, const PendingJoin& join)
{
    // Holds the meeting while the token is on its way: if the last member leaves meanwhile,
    // members is empty but admitting is 1, and forgetIfEmpty() keeps the rooms for the one to
    // come.
    m_meetings[roomId].admitting++;
    const QString janusToken = random_hex(16);
    m_janus.addToken(janusToken, [this, roomId, join, janusToken](int code) {
        auto m = m_meetings.find(roomId);
        if (m != m_meetings.end())
            m->admitting--;
        // The client may have gone during the wait; the table is asked as well as the pointer,
        // because onGone() takes the entry out before the socket is deleted.
        const bool here = join.socket && m_clients.contains(join.socket);
        if (here)
            m_clients[join.socket].busy = false;
        // Either the client, the meeting or the token is missing. A token that was stored is taken
        // back, since no member will ever hold it.
        if (!here || m == m_meetings.end() || code) {
            if (!code)
                m_janus.removeToken(janusToken);
            if (here)
                refuse(join.socket, join.tid, true,
                       m_closed.contains(roomId) ? kErrMeetingClosed : kErrNetworkUnreachableJoin,
                       "the room cannot be entered now");
            // This may have been the last thing that held the meeting, so the test for an empty
            // one is made again.
            if (m != m_meetings.end())
                forgetIfEmpty(roomId);
            return;
        }
        enter(roomId, join.socket, join.tid, join.name, janusToken);
    });
}

void RoomServer::enter(const QString& roomId, QWebSocket* socket, qint64 tid, const QString& name,
                       const QString& janusToken)
{
    Meeting& m = m_meetings[roomId];
    Client& c = m_clients[socket];
    // A user is in a meeting once. The old membership goes first, with its boards and, if it had
    // it, the host's role. The meeting survives being empty for this moment because
    // forgetIfEmpty() looks only at the next turn of the event loop, when the new member is in.
    if (m.find(c.uid))
        removeMember(m, c.uid, kLeaveRelogin, c.uid);  // the same user, joined elsewhere before
    Member member;
    member.uid = c.uid;
    member.name = name;
    member.feed = random_id();
    // Counts up and is not given out again: after the second of three has left, the next to join
    // still comes after the third.
    member.order = m.nextOrder++;
    // The client has to show this in resume(). A later join gets a new one, so an old session
    // cannot take over the new membership.
    member.session = random_hex(16);
    member.janusToken = janusToken;
    member.socket = socket;
    m.members.append(member);
    c.room = roomId;
    // The joiner finds itself and everybody else in this payload, which is why the event that
    // follows leaves it out.
    reply(socket, tid, true, roomPayload(m, member));
    toAll(m, QJsonObject{{"ev", "user_join"}, {"user", userRecord(m, member)}}, member.uid);
}

void RoomServer::resume(Client& c, const RoomRequest& r)
{
    const QString room = text_field(r.body, "room"), uid = text_field(r.body, "uid");
    const QString session = text_field(r.body, "session");
    const QByteArray token = text_field(r.body, "token").toUtf8();
    RoomTokenClaims claims;
    // Serves in place of hello on a new connection, so the token is checked in full here, with the
    // room. A valid token of another user is answered like one for another room.
    const TokenCheck check = check_room_token(token, m_options.roomKey, room, now_ms() / 1000, &claims);
    if (room.isEmpty() || check == TokenCheck::OtherRoom || (check == TokenCheck::Valid && claims.uid != uid))
        return refuse(c.socket, r, kOtherRoom, "not this room's or this user's token");
    if (check != TokenCheck::Valid)
        return refuse(c.socket, r, kNotAdmitted, "not admitted");
    // A hello before resume is allowed when it named the same user; a connection that is in a room
    // or waiting for one is not.
    if ((c.hello && c.uid != uid) || !c.room.isEmpty() || c.busy)
        return refuse(c.socket, r, kErrWrongState, "this connection is in use");
    auto m = m_meetings.find(room);
    Member* member = m == m_meetings.end() ? nullptr : m->find(uid);
    // One answer for a meeting that is gone, a member whose grace time ran out and a session that
    // does not match: the client has to join anew.
    if (!member || session.isEmpty() || member->session != session)
        return refuse(c.socket, r, kErrNoUser, "no such participant any more");
    if (member->socket && member->socket != c.socket) {
        // The old connection has not noticed it is gone: it no longer speaks for the member.
        QWebSocket* old = member->socket;
        // With its room cleared, the old connection's end passes onGone() without touching the
        // member, who now belongs to the new one.
        if (m_clients.contains(old))
            m_clients[old].room.clear();
        old->close();
    }
    // This also stops the removal that onGone() has timed, as dropped() spares a member with a
    // socket. The others are told nothing, as they were not told of the drop either.
    member->socket = c.socket;
    c.hello = true;
    c.uid = uid;
    c.name = claims.name;
    c.token = token;
    c.room = room;
    reply(c.socket, r, roomPayload(*m, *member));
}

void RoomServer::appData(Client& c, Meeting& m, const RoomRequest& r)
{
    const QString key = text_field(r.body, "key"), value = text_field(r.body, "value");
    // The rules see the host, the sender, the key, the new value and the present one; a result
    // other than zero is the code to refuse with.
    if (const Result refused = orvrules::app_data_refusal(m.host.toStdString(), c.uid.toStdString(),
                                                          key.toStdString(), value.toStdString(),
                                                          m.appValue(key).toStdString()))
        return refuse(c.socket, r, refused, "refused");
    reply(c.socket, r);
    // The host changes before the value goes out, so the user_update events arrive ahead of the
    // appdata event. That one goes to the sender too, unlike the events of user data and boards.
    if (key == QLatin1String("meeting_host"))
        setHost(m, value);
    storeAppData(m, key, value);
    toAll(m, QJsonObject{{"ev", "appdata"}, {"key", key}, {"value", value}});
}

void RoomServer::userData(Client& c, Meeting& m, const RoomRequest& r)
{
    const QString data = text_field(r.body, "data");
    m.find(c.uid)->data = data;
    reply(c.socket, r);
    toAll(m, QJsonObject{{"ev", "user_data"}, {"uid", c.uid}, {"data", data}}, c.uid);
}

void RoomServer::rename(Client& c, Meeting& m, const RoomRequest& r)
{
    const QString uid = text_field(r.body, "uid"), name = text_field(r.body, "name");
    if (name.isEmpty())
        return refuse(c.socket, r, kErrInvalidArgument, "no name");
    Member* target = m.find(uid);
    if (!target)
        return refuse(c.socket, r, kErrNoUser, "no such participant");
    // With one's own uid anybody may rename; for another's it takes the host. An unknown uid was
    // answered before this, whoever asked.
    if (uid != c.uid && m.host != c.uid)
        return refuse(c.socket, r, kErrNotPermitted, "only the host renames others");
    target->name = name;
    reply(c.socket, r);
    toAll(m, QJsonObject{{"ev", "user_update"}, {"user", userRecord(m, *target)}});
}

void RoomServer::kick(Client& c, Meeting& m, const RoomRequest& r)
{
    const QString uid = text_field(r.body, "uid");
    if (m.host != c.uid)
        return refuse(c.socket, r, kErrNotPermitted, "only the host removes participants");
    if (uid == c.uid)
        return refuse(c.socket, r, kErrInvalidArgument, "the host cannot remove itself");
    if (!m.find(uid))
        return refuse(c.socket, r, kErrNoUser, "no such participant");
    reply(c.socket, r);
    removeMember(m, uid, kLeaveKicked, c.uid);
}

void RoomServer::close(Client& c, Meeting& m, const RoomRequest& r)
{
    if (m.host != c.uid)
        return refuse(c.socket, r, kErrNotPermitted, "only the host ends the meeting");
    // Answered first: after endMeeting() the sender is in no room any more. The id is copied
    // because m itself goes with the removal.
    reply(c.socket, r);
    const QString id = m.id;
    endMeeting(m, c.uid);
    m_meetings.remove(id);
}

void RoomServer::remote(Client& c, Meeting& m, const RoomRequest& r)
{
    const QString what = text_field(r.body, "what"), uid = text_field(r.body, "uid");
    if (what != QLatin1String("camera") && what != QLatin1String("microphone"))
        return refuse(c.socket, r, kErrInvalidArgument, "camera or microphone");
    if (m.host != c.uid)
        return refuse(c.socket, r, kErrNotPermitted, "only the host opens others' devices");
    if (uid == c.uid)
        return refuse(c.socket, r, kErrInvalidArgument, "not for oneself");
    Member* target = m.find(uid);
    if (!target)
        return refuse(c.socket, r, kErrNoUser, "no such participant");
    reply(c.socket, r);
    // A member in its grace time has no socket: the host still gets its reply, but the event is
    // not kept for later. Without a boolean "open" the event says false.
    if (target->socket)
        send(target->socket, QJsonObject{{"ev", "remote"}, {"what", what},
                                         {"open", bool_field(r.body, "open", false)}, {"from", c.uid}});
}

void RoomServer::data(Client& c, Meeting& m, const RoomRequest& r)
{
    const QByteArray b64 = text_field(r.body, "b64").toLatin1();
    // Aborts on a wrong character instead of skipping it. The decoded bytes serve for the checks
    // alone; the text is passed on as it came.
    const auto decoded = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || (*decoded).isEmpty())
        return refuse(c.socket, r, kErrInvalidArgument, "no data");
    if (orvrules::is_put_down_command((*decoded).toStdString()) && c.uid != m.host)
        return refuse(c.socket, r, kErrNotPermitted, "only the host lowers hands");
    // The presence of "to" decides, not its value: with a "to" of 5 the name reads as empty and
    // the lookup below has to find it, so a message meant for one is not sent to everybody by
    // mistake.
    const bool isPrivate = r.body.contains("to");
    const QJsonObject event{{"ev", "data"}, {"from", c.uid}, {"private", isPrivate}, {"b64", QString::fromLatin1(b64)}};
    if (!isPrivate) {
        reply(c.socket, r);
        return toAll(m, event, c.uid);
    }
    const QString to = text_field(r.body, "to");
    Member* target = m.find(to);
    if (!target)
        return refuse(c.socket, r, kErrNoUser, "no such participant");
    if (to == c.uid)
        return refuse(c.socket, r, kErrInvalidArgument, "not to oneself");
    reply(c.socket, r);
    if (target->socket)
        send(target->socket, event);
}

void RoomServer::leave(Client& c, Meeting& m, const RoomRequest& r)
{
    reply(c.socket, r);
    // A negative reason sends the leaver no "leave" event and keeps its connection open, so it can
    // join again with the same hello.
    removeMember(m, c.uid, -1, QString());
}

// Sends the refusal itself, so a caller that gets null returns without a reply; a second one would
// answer the request twice. The pointer is good until m.boards changes.
RoomServer::Board* RoomServer::requestedBoard(Client& c, Meeting& m, const RoomRequest& r, bool ownOnly)
{
    Board* b = m.board(text_field(r.body, "board"));
    if (!b)
        refuse(c.socket, r, kErrInvalidArgument, "no such board");
    else if (ownOnly && !orvrules::owns_board(b->record.owner.toStdString(), c.uid.toStdString()))
        refuse(c.socket, r, kErrNotPermitted, "only the board's owner does that");
    else
        return b;
    return nullptr;
}

void RoomServer::boardOpen(Client& c, Meeting& m, const RoomRequest& r)
{
    BoardRecord record;
    if (!parse_board_record(r.body.value("whiteboard").toObject(), &record))
        return refuse(c.socket, r, kErrInvalidArgument, "not a board");
    if (const Result refused = orvrules::board_open_refusal(record.owner.toStdString(), c.uid.toStdString()))
        return refuse(c.socket, r, refused, "nobody makes a board in another's name");
    // Ids are unique within a meeting, as every later request finds its board by id alone.
    if (m.board(record.id))
        return refuse(c.socket, r, kErrInvalidArgument, "the board is there");
    if (m.boards.size() >= kMaxBoards)
        return refuse(c.socket, r, kErrWrongState, "too many boards");
    // A record may leave the owner empty; from here it is set, and the owner checks and the
    // clean-up in removeMember() rely on that.
    record.owner = c.uid;
    Board b;
    b.record = record;
    m.boards.append(b);
    reply(c.socket, r);
    toAll(m, QJsonObject{{"ev", "board_open"}, {"whiteboard", boardJson(record)}}, c.uid);
}

void RoomServer::boardShare(Client& c, Meeting& m, const RoomRequest& r)
{
    Board* b = requestedBoard(c, m, r, true);
    if (!b)
        return;
    reply(c.socket, r);
    // Sharing a shared board succeeds, but the others get no second event.
    if (b->shared)
        return;
    b->shared = true;
    toAll(m, QJsonObject{{"ev", "board_share"}, {"whiteboard", boardJson(b->record)}}, c.uid);
}

void RoomServer::boardClose(Client& c, Meeting& m, const RoomRequest& r)
{
    Board* b = requestedBoard(c, m, r, true);
    if (!b)
        return;
    reply(c.socket, r);
    if (!b->shared)
        return;
    // Only the sharing ends: the board stays in the meeting with its marks and can be shared
    // again, while boardRemove() deletes it.
    b->shared = false;
    toAll(m, QJsonObject{{"ev", "board_close"}, {"board", b->record.id}}, c.uid);
}

void RoomServer::boardRemove(Client& c, Meeting& m, const RoomRequest& r)
{
    Board* b = requestedBoard(c, m, r, true);
    if (!b)
        return;
    // Copied before the removal, after which b no longer points to this board.
    const QString id = b->record.id;
    m.boards.remove(int(b - m.boards.data()));
    reply(c.socket, r);
    toAll(m, QJsonObject{{"ev", "board_remove"}, {"board", id}}, c.uid);
}

void RoomServer::boardClear(Client& c, Meeting& m, const RoomRequest& r)
{
    // Every mark for the board's owner, the sender's own for anybody.
    const bool all = bool_field(r.body, "all", false);
    // Clearing everything asks for the board's owner, clearing one's own marks for nobody in
    // particular.
    Board* b = requestedBoard(c, m, r, all);
    if (!b)
        return;
    const std::string from = c.uid.toStdString();
    QVector<Mark> kept;
    // With marks by A, B and A, a request of A without "all" keeps just B's; with "all" nothing is
    // kept.
    for (const Mark& mark : b->marks)
        if (!all && !orvrules::may_change_mark(mark.author.toStdString(), from))
            kept.append(mark);
    b->marks = kept;
    reply(c.socket, r);
    toAll(m, QJsonObject{{"ev", "board_clear"}, {"board", b->record.id}, {"from", c.uid}, {"all", all}}, c.uid);
}

void RoomServer::markAdd(Client& c, Meeting& m, const RoomRequest& r)
{
    Board* b = requestedBoard(c, m, r, false);
    if (!b)
        return;
    const QJsonObject mark = r.body.value("mark").toObject();
    const QString id = text_field(mark, "id");
    const QByteArray text = text_field(mark, "text").toUtf8();
    // Unique on its board, since extending and removing find a mark by its id and would take the
    // first of two.
    if (id.isEmpty() || id.size() > kMaxBoardIdChars || b->find(id))
        return refuse(c.socket, r, kErrInvalidArgument, "no mark id, or one in use");
    if (text.isEmpty() || text.size() > kMaxMarkTextBytes)
        return refuse(c.socket, r, kErrInvalidArgument, "no mark text, or too long");
    // The new text is counted in before it is stored; a board that it fills exactly to the limit
    // is accepted.
    if (std::size_t(b->marks.size()) >= boardmarks::kMaxBoardMarks ||
        b->bytes() + std::size_t(text.size()) > boardmarks::kMaxBoardBytes)
        return refuse(c.socket, r, kErrWrongState, "the board is full");
    // The author is the sender, whatever the request's mark says; the right to extend or remove it
    // hangs on this.
    b->marks.append(Mark{id, c.uid, text.toStdString()});
    reply(c.socket, r);
    toAll(m, QJsonObject{{"ev", "mark_add"}, {"board", b->record.id},
                         {"mark", QJsonObject{{"id", id}, {"author", c.uid}, {"text", QString::fromUtf8(text)}}}},
          c.uid);
}

void RoomServer::markExtend(Client& c, Meeting& m, const RoomRequest& r)
{
    Board* b = requestedBoard(c, m, r, false);
    if (!b)
        return;
    Mark* mark = b->find(text_field(r.body, "id"));
    QVector<QPoint> points;
    if (!mark)
        return refuse(c.socket, r, kErrInvalidArgument, "no such mark");
    if (!orvrules::may_change_mark(mark->author.toStdString(), c.uid.toStdString()))
        return refuse(c.socket, r, kErrNotPermitted, "only the mark's author extends it");
    if (!parse_points(r.body, kMaxPointsPerRequest, &points))
        return refuse(c.socket, r, kErrInvalidArgument, "not a list of points");
    // Kept on the board, within the stroke's and the board's limits; the rest is left off.
    std::size_t bytes = b->bytes();
    QJsonArray kept;
    // Changes the mark's text in place and gives back the points it took. Just those are sent on,
    // so the others' strokes match the one stored here; the list may be empty, and the request
    // still succeeds.
    for (const QPoint& at : boardmarks::extend_stroke(mark->text, boardmarks::board_size(b->record.width, b->record.height),
                                                      std::vector<QPoint>(points.begin(), points.end()), bytes)) {
        kept.append(at.x());
        kept.append(at.y());
    }
    reply(c.socket, r);
    toAll(m, QJsonObject{{"ev", "mark_update"}, {"board", b->record.id}, {"id", mark->id}, {"points", kept}}, c.uid);
}

void RoomServer::markRemove(Client& c, Meeting& m, const RoomRequest& r)
{
    Board* b = requestedBoard(c, m, r, false);
    if (!b)
        return;
    Mark* mark = b->find(text_field(r.body, "id"));
    if (!mark)
        return refuse(c.socket, r, kErrInvalidArgument, "no such mark");
    if (!orvrules::may_change_mark(mark->author.toStdString(), c.uid.toStdString()))
        return refuse(c.socket, r, kErrNotPermitted, "only the mark's author takes it back");
    // Copied first, because the removal leaves the pointer without its mark.
    const QString id = mark->id;
    b->marks.remove(int(mark - b->marks.data()));
    reply(c.socket, r);
    toAll(m, QJsonObject{{"ev", "mark_remove"}, {"board", b->record.id}, {"id", id}}, c.uid);
}

void RoomServer::removeMember(Meeting& m, const QString& uid, int reason, const QString& from)
{
    Member* found = m.find(uid);
    if (!found)
        return;
    // A copy, as its socket, token and feed are needed after the entry is gone.
    const Member gone = *found;
    m.members.remove(int(found - m.members.data()));
    if (gone.socket && m_clients.contains(gone.socket)) {
        // Cleared before the close below, so that onGone() finds no room and starts no grace time
        // for someone who was put out.
        m_clients[gone.socket].room.clear();
        // 0 and above is a removal the client must hear of. Leaving by itself and an expired grace
        // time pass -1: the first has its reply, the second has no connection.
        if (reason >= 0) {
            send(gone.socket, QJsonObject{{"ev", "leave"}, {"reason", reason}, {"from", from.isEmpty() ? uid : from}});
            gone.socket->close();
        }
    }
    // The leaver's boards go with it; the clients put them away themselves.
    for (int i = m.boards.size() - 1; i >= 0; --i)
        if (m.boards[i].record.owner == uid)
            m.boards.remove(i);
    // The token would let the participant in again, the kick ends its presence in the rooms; one
    // does not replace the other.
    m_janus.removeToken(gone.janusToken);
    m_janus.kick(m.videoroom, m.textroom, m.secret, gone.feed, gone.uid);
    // The member is out of the list by now and does not get this event. The others also learn from
    // it that its boards are gone and, if it was the host, that the role is free, as neither has
    // an event of its own.
    toAll(m, QJsonObject{{"ev", "user_leave"}, {"uid", uid}});
    if (!m.host.isEmpty() && m.host == uid) {
        // The role is free again: the next "meeting_host" claim is accepted.
        m.host.clear();
        storeAppData(m, QStringLiteral("meeting_host"), QString());
    }
    forgetIfEmpty(m.id);
}

void RoomServer::endMeeting(Meeting& m, const QString& by)
{
    // Comes first, so that an admission still waiting for its token finds the room closed and is
    // refused with that reason. The entry in m_meetings is left for the caller to remove.
    m_closed.insert(m.id);
    for (const Member& member : m.members) {
        m_janus.removeToken(member.janusToken);
        if (!member.socket || !m_clients.contains(member.socket))
            continue;
        m_clients[member.socket].room.clear();
        // Whoever ended the meeting has had a reply and keeps its connection; the others are told
        // and closed.
        if (member.uid == by)
            continue;
        send(member.socket, QJsonObject{{"ev", "leave"}, {"reason", int(kLeaveMeetingEnded)}, {"from", member.uid}});
        member.socket->close();
    }
    m.members.clear();
    for (const PendingJoin& join : m.waiting) {
        if (join.socket && m_clients.contains(join.socket)) {
            m_clients[join.socket].busy = false;
            refuse(join.socket, join.tid, true, kErrMeetingClosed, "the meeting has ended");
        }
    }
    m.waiting.clear();
    // While the creation is under way there is nothing to destroy yet; its callback in
    // createMeeting() does so on finding the meeting gone.
    if (m.ready)
        m_janus.destroyRooms(m.videoroom, m.textroom, m.secret);
}

void RoomServer::forgetIfEmpty(const QString& roomId)
{
    // Put off to the next turn of the event loop, because callers still hold references into
    // m_meetings and enter() removes a member just before it adds one. The meeting is looked up by
    // name and each condition tested then, not now.
    QTimer::singleShot(0, this, [this, roomId] {
        auto m = m_meetings.find(roomId);
        if (m == m_meetings.end() || !m->members.isEmpty() || !m->waiting.isEmpty() || m->admitting > 0 ||
            !m->ready)
            return;
        m_janus.destroyRooms(m->videoroom, m->textroom, m->secret);
        m_meetings.erase(m);
    });
}

void RoomServer::dropped(const QString& roomId, const QString& uid, const QString& session)
{
    auto m = m_meetings.find(roomId);
    Member* member = m == m_meetings.end() ? nullptr : m->find(uid);
    // The session tells a member still waiting to resume from one who left and joined again under
    // the same uid; a socket shows that it has come back.
    if (member && member->session == session && !member->socket)
        removeMember(*m, uid, -1, QString());
}

void RoomServer::onGone(QWebSocket* socket)
{
    // Taken out first, so whatever asks m_clients from here on sees the connection as gone. The
    // socket is deleted later, as this runs inside its own signal.
    const Client c = m_clients.take(socket);
    socket->disconnect(this);
    socket->deleteLater();
    // take() gives an empty client for a socket that is not in the table, which must not lower the
    // count. An entry at 0 is removed, so the table does not grow with each address ever seen.
    if (c.socket && --m_perAddress[c.address] <= 0)
        m_perAddress.remove(c.address);
    auto m = m_meetings.find(c.room);
    if (c.room.isEmpty() || m == m_meetings.end())
        return;
    Member* member = m->find(c.uid);
    // After a resume the member speaks through another socket, and the end of the old one must not
    // disturb it.
    if (!member || member->socket != socket)
        return;
    // Dropped: the participant stays for the grace time, and may come back with resume.
    member->socket = nullptr;
    // Copies, since client, member and meeting may be gone when the timer fires; dropped() looks
    // them up again.
    const QString roomId = c.room, uid = c.uid, session = member->session;
    QTimer::singleShot(m_options.graceMs, this, [this, roomId, uid, session] { dropped(roomId, uid, session); });
}

void RoomServer::sweep()
{
    const qint64 now = now_ms();
    // Gathered first: abort() leads to onGone(), which changes m_clients and must not do so during
    // the walk. The guarded pointers turn null if a socket goes in between.
    QList<QPointer<QWebSocket>> silent;
    for (const Client& c : qAsConst(m_clients)) {
        // With a hello limit of 5000 and a sweep each 1000 ms, a connection without hello is cut
        // after 5 to about 6 seconds, even if it sends other frames.
        if ((!c.hello && now - c.openedAt > m_options.helloMs) || now - c.lastSeen > m_options.idleMs)
            silent.append(c.socket);
    }
    for (const QPointer<QWebSocket>& socket : silent)
        if (socket)
            socket->abort();
}

QJsonObject RoomServer::userRecord(const Meeting& m, const Member& member) const
{
    return QJsonObject{{"uid", member.uid},
                       {"name", member.name},
                       {"feed", double(member.feed)},
                       {"host", !m.host.isEmpty() && m.host == member.uid},
                       {"data", member.data},
                       {"order", member.order}};
}

QJsonObject RoomServer::boardJson(const BoardRecord& record)
{
    return QJsonObject{{"id", record.id},         {"owner", record.owner},   {"name", record.name},
                       {"text", record.text},     {"width", record.width},   {"height", record.height},
                       {"value1", record.value1}, {"value2", record.value2}, {"color", double(record.color)}};
}

// The whole state of the meeting for one member, used by enter() and resume() alike, so a client
// that missed events needs nothing else to catch up. It holds the member's own token and session
// and therefore goes to that member only.
QJsonObject RoomServer::roomPayload(const Meeting& m, const Member& member) const
{
    QJsonArray boards;
    for (const Board& b : m.boards) {
        QJsonObject board = boardJson(b.record);
        QJsonArray marks;
        for (const Mark& mark : b.marks)
            marks.append(QJsonObject{{"id", mark.id}, {"author", mark.author}, {"text", QString::fromStdString(mark.text)}});
        // Boards that are not shared are in the list as well; the flag tells them apart.
        board.insert("shared", b.shared);
        board.insert("marks", marks);
        boards.append(board);
    }
    QJsonArray users;
    for (const Member& other : m.members)
        users.append(userRecord(m, other));
    QJsonObject appData;
    for (const auto& kv : m.appData)
        appData.insert(kv.first, kv.second);
    return QJsonObject{{"janus", m_options.janusApi.toString()},
                       {"janus_token", member.janusToken},
                       {"videoroom", double(m.videoroom)},
                       {"textroom", double(m.textroom)},
                       {"pin", m.pin},
                       {"feed", double(member.feed)},
                       {"session", member.session},
                       {"users", users},
                       {"appdata", appData},
                       {"boards", boards},
                       {"host", m.host}};
}

void RoomServer::setHost(Meeting& m, const QString& uid)
{
    const QString old = m.host;
    if (old == uid)
        return;
    // Set before the records are built, as userRecord() reads it: from A to B, A's update says
    // false and B's true. An empty name, or one who is not in the meeting, gets none.
    m.host = uid;
    for (const QString& changed : {old, uid})
        if (const Member* member = changed.isEmpty() ? nullptr : m.find(changed))
            toAll(m, QJsonObject{{"ev", "user_update"}, {"user", userRecord(m, *member)}});
}

void RoomServer::storeAppData(Meeting& m, const QString& key, const QString& value)
{
    orvrules::store_app_value(m.appData, key, value);
}

void RoomServer::toAll(Meeting& m, const QJsonObject& event, const QString& except)
{
    // Members in their grace time are passed over and nothing is queued for them; the payload of
    // resume() makes up for it.
    for (const Member& member : m.members)
        if (member.socket && member.uid != except)
            send(member.socket, event);
}

void RoomServer::send(QWebSocket* socket, const QJsonObject& frame)
{
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void RoomServer::reply(QWebSocket* socket, const RoomRequest& r, QJsonObject fields)
{
    reply(socket, r.tid, r.hasTid, std::move(fields));
}

void RoomServer::reply(QWebSocket* socket, qint64 tid, bool hasTid, QJsonObject fields)
{
    // A request without a tid is answered without one, so the client is not given a number it
    // never sent.
    if (hasTid)
        fields.insert("tid", double(tid));
    // refuse() comes through here with "ok" already false, which must stay; other answers get
    // true.
    if (!fields.contains("ok"))
        fields.insert("ok", true);
    send(socket, fields);
}

void RoomServer::refuse(QWebSocket* socket, const RoomRequest& r, int code, const QString& why)
{
    refuse(socket, r.tid, r.hasTid, code, why);
}

void RoomServer::refuse(QWebSocket* socket, qint64 tid, bool hasTid, int code, const QString& why)
{
    reply(socket, tid, hasTid, QJsonObject{{"ok", false}, {"code", code}, {"msg", why}});
}

}  // namespace orvroom
