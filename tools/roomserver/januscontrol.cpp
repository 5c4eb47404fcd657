/*
 * Keeps one session with a Janus server over two links, the client API and the admin API, and
 * sends room and token requests through them. start opens both links; when both are open, setUp
 * registers the object's own token, creates a session and attaches to the video room and text room
 * plugins in turn, and only then emits ready. A lost link or a refused step goes to fail, which
 * schedules a new start. start and fail both raise m_generation, and set-up callbacks holding an
 * older number do nothing. Room requests pass through message, which reports kNoAnswer until
 * set-up is complete.
 */
#include "januscontrol.h"

#include <QJsonArray>

#include <sodium.h>

namespace orvroom {

namespace {

const char kVideoRoom[] = "janus.plugin.videoroom";
const char kTextRoom[] = "janus.plugin.textroom";

// Zero means success, a positive or negative error code is passed on, and a reply of another kind
// without a code becomes -1. An "ack" therefore counts as -1, which keepAlive has to allow for.
int code_of(const JanusMessage& m)
{
    if (m.errorCode)
        return m.errorCode;
    return m.janus == QLatin1String("success") ? 0 : -1;
}

}  // namespace

// Two characters per byte: 24 bytes give 48 hex digits.
QString random_hex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    randombytes_buf(raw.data(), size_t(raw.size()));
    return QString::fromLatin1(raw.toHex());
}

qint64 random_id()
{
    quint64 value = 0;
    randombytes_buf(&value, sizeof value);
    // The result lies between 1 and 2^53 - 1: never zero, and exact as a double, the form in which
    // ids are put into the JSON requests.
    return qint64(value % ((quint64(1) << 53) - 1)) + 1;
}

JanusControl::JanusControl(const QUrl& api, const QUrl& admin, const QString& adminSecret, QObject* parent)
    : QObject(parent), m_apiUrl(api), m_adminUrl(admin), m_adminSecret(adminSecret)
{
    // Has to come before random_hex, which draws from libsodium. A negative result is a failure; 1
    // only means it was already started.
    if (sodium_init() < 0)
        qFatal("libsodium cannot start");
    // One token for the object's whole life; setUp registers it again after each reconnection.
    m_ownToken = random_hex(24);
    m_keepAlive.setInterval(kKeepAliveMs);
    connect(&m_keepAlive, &QTimer::timeout, this, [this] { keepAlive(); });
}

void JanusControl::start()
{
    // The callbacks below keep this number, so signals from the links of an earlier start are
    // ignored.
    const quint64 generation = ++m_generation;
    m_ready = false;
    // The ids belong to the previous session and mean nothing to a new one.
    m_session = m_videoHandle = m_textHandle = 0;
    m_api.reset(new JanusLink(m_apiUrl, "janus-protocol"));
    m_admin.reset(new JanusLink(m_adminUrl, "janus-admin-protocol"));
    // Both links exist before either is connected, since the handler looks at both. They may open
    // in either order; the second one to open starts the set-up.
    for (JanusLink* link : {m_api.get(), m_admin.get()}) {
        connect(link, &JanusLink::opened, this, [this, generation] {
            if (generation == m_generation && m_api->isOpen() && m_admin->isOpen())
                setUp();
        });
        connect(link, &JanusLink::lost, this, [this, generation] {
            if (generation == m_generation)
                fail();
        });
    }
    m_api->open();
    m_admin->open();
}

void JanusControl::fail()
{
    // Remembered before it is cleared: lost is emitted only if ready was emitted before, not for
    // each failed attempt to connect.
    const bool was = m_ready;
    m_ready = false;
    m_keepAlive.stop();
    ++m_generation;  // a late answer of this set-up changes nothing
    // With the number raised above, a second link dropping at the same time is ignored and one
    // retry is scheduled. The delay also keeps start from replacing a link while that link's
    // signal is still being handled.
    QTimer::singleShot(kRetryMs, this, [this] { start(); });
    if (was)
        emit lost();
}

void JanusControl::setUp()
{
    const quint64 generation = m_generation;
    // Comes first because the requests on the client link carry this token.
    addToken(m_ownToken, [this, generation](int code) {
        if (generation != m_generation)
            return;
        if (code)
            return fail();
        m_api->send(QJsonObject{{"janus", "create"}, {"token", m_ownToken}}, [this, generation](const JanusMessage& m) {
            qint64 id = 0;
            if (generation != m_generation)
                return;
            // A success without a usable id is treated as a failure too.
            if (code_of(m) || !integer_field(m.data, "id", &id))
                return fail();
            m_session = id;
            // One after the other, so that m_ready is set only when both handles are known.
            attach(kVideoRoom, &m_videoHandle, [this, generation] {
                attach(kTextRoom, &m_textHandle, [this, generation] {
                    if (generation != m_generation)
                        return;
                    m_ready = true;
                    m_keepAlive.start();
                    emit ready();
                });
            });
        });
    });
}

// Stores the new handle id through the pointer when the answer arrives, so the pointer must
// outlive the call; setUp passes members. next runs only on success, while a refusal starts the
// whole set-up again.
void JanusControl::attach(const char* plugin, qint64* handle, std::function<void()> next)
{
    const quint64 generation = m_generation;
    m_api->send(QJsonObject{{"janus", "attach"}, {"session_id", double(m_session)}, {"plugin", plugin},
                            {"token", m_ownToken}},
                [this, generation, handle, next](const JanusMessage& m) {
                    qint64 id = 0;
                    if (generation != m_generation)
                        return;
                    if (code_of(m) || !integer_field(m.data, "id", &id))
                        return fail();
                    *handle = id;
                    next();
                });
}

// Janus ends a session that stays silent past its timeout. The timer runs only between ready and
// the next failure.
void JanusControl::keepAlive()
{
    if (!m_ready)
        return;
    const quint64 generation = m_generation;
    m_api->send(QJsonObject{{"janus", "keepalive"}, {"session_id", double(m_session)}, {"token", m_ownToken}},
                [this, generation](const JanusMessage& m) {
                    // The usual answer is "ack", which code_of reports as -1; without the extra
                    // test a healthy session would be torn down.
                    if (generation == m_generation && code_of(m) && m.janus != QLatin1String("ack"))
                        fail();
                });
}

// Sends a plugin request and passes its result code to done, which may be null when the caller
// does not need the result.
void JanusControl::message(qint64 handle, const QJsonObject& body, Done done)
{
    if (!m_ready) {
        // The failure is delivered from the event loop, so the caller's remaining code runs before
        // done does.
        if (done)
            QTimer::singleShot(0, this, [done] { done(JanusLink::kNoAnswer); });
        return;
    }
    m_api->send(QJsonObject{{"janus", "message"},
                            {"session_id", double(m_session)},
                            {"handle_id", double(handle)},
                            {"token", m_ownToken},
                            {"body", body}},
                [done](const JanusMessage& m) {
                    if (done)
                        done(code_of(m));
                });
}

void JanusControl::addToken(const QString& token, Done done)
{
    // Tests the admin link and not m_ready, because setUp itself needs this call to become ready.
    // Before the first start there is no link at all.
    if (!m_admin || !m_admin->isOpen()) {
        if (done)
            QTimer::singleShot(0, this, [done] { done(JanusLink::kNoAnswer); });
        return;
    }
    // The token is good for the two room plugins only.
    m_admin->send(QJsonObject{{"janus", "add_token"},
                              {"token", token},
                              {"plugins", QJsonArray{kVideoRoom, kTextRoom}},
                              {"admin_secret", m_adminSecret}},
                  [done](const JanusMessage& m) {
                      if (done)
                          done(code_of(m));
                  });
}

void JanusControl::removeToken(const QString& token)
{
    // Sent without waiting for a result; an empty token or a call before the first start does
    // nothing.
    if (m_admin && !token.isEmpty())
        m_admin->send(QJsonObject{{"janus", "remove_token"}, {"token", token}, {"admin_secret", m_adminSecret}},
                      nullptr);
}

// The secret given here is needed again to destroy the room or kick from it, and the pin to join
// it. A room that is not permanent is not saved in the Janus configuration, so it is gone after a
// restart of the server.
QJsonObject JanusControl::videoRoomCreation(qint64 videoroom, const QString& secret, const QString& pin) const
{
    return QJsonObject{{"request", "create"},   {"admin_key", m_adminSecret}, {"room", double(videoroom)},
                       {"secret", secret},      {"pin", pin},                 {"is_private", true},
                       {"permanent", false},    {"publishers", 64},           {"notify_joining", true},
                       {"description", "meeting"}};
}

QJsonObject JanusControl::textRoomCreation(qint64 textroom, const QString& secret, const QString& pin) const
{
    return QJsonObject{{"request", "create"}, {"admin_key", m_adminSecret}, {"room", double(textroom)},
                       {"secret", secret},    {"pin", pin},                 {"is_private", true},
                       {"permanent", false},  {"description", "meeting"}};
}

void JanusControl::restoreRooms(qint64 videoroom, qint64 textroom, const QString& secret, const QString& pin,
                                Done done)
{
    // The video room and the text room answer 427 and 418 for a room that is there.
    message(m_videoHandle, videoRoomCreation(videoroom, secret, pin), [this, textroom, secret, pin, done](int code) {
        // A video room that is already there does not stop the text room from being restored. done
        // is called without a test here, so it must not be null.
        if (code && code != 427)
            return done(code);
        message(m_textHandle, textRoomCreation(textroom, secret, pin), [done](int code) {
            // Maps "already there" to 0, so done gets 0 when both rooms exist, whichever of them
            // had to be made.
            done(code == 418 ? 0 : code);
        });
    });
}

// Unlike restoreRooms, a room that already exists is an error here. If the video room fails,
// nothing is destroyed, since that room may belong to someone else.
void JanusControl::createRooms(qint64 videoroom, qint64 textroom, const QString& secret, const QString& pin, Done done)
{
    message(m_videoHandle, videoRoomCreation(videoroom, secret, pin), [this, videoroom, textroom, secret, pin, done](int code) {
        if (code)
            return done(code);
        message(m_textHandle, textRoomCreation(textroom, secret, pin), [this, videoroom, secret, done](int code) {
            // Takes back the video room just made, so that no half pair stays behind. done gets
            // the text room's code without waiting for the destroy.
            if (code)
                message(m_videoHandle,
                        QJsonObject{{"request", "destroy"}, {"room", double(videoroom)}, {"secret", secret}}, nullptr);
            done(code);
        });
    });
}

// The two requests do not depend on each other and their results are dropped; while the set-up is
// incomplete neither is sent.
void JanusControl::destroyRooms(qint64 videoroom, qint64 textroom, const QString& secret)
{
    message(m_videoHandle, QJsonObject{{"request", "destroy"}, {"room", double(videoroom)}, {"secret", secret}},
            nullptr);
    message(m_textHandle, QJsonObject{{"request", "destroy"}, {"room", double(textroom)}, {"secret", secret}},
            nullptr);
}

// The two plugins know the same person differently: the video room by the numeric feed id, the
// text room by the user name, so both have to be given.
void JanusControl::kick(qint64 videoroom, qint64 textroom, const QString& secret, qint64 feed, const QString& uid)
{
    message(m_videoHandle,
            QJsonObject{{"request", "kick"}, {"room", double(videoroom)}, {"secret", secret}, {"id", double(feed)}},
            nullptr);
    message(m_textHandle,
            QJsonObject{{"request", "kick"}, {"room", double(textroom)}, {"secret", secret}, {"username", uid}},
            nullptr);
}

}  // namespace orvroom
