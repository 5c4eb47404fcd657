/*
 * Sends the client's web service requests as GETs and turns the replies into typed signals. A
 * request method sets m_requestType, checks its input and calls send(), which tags the request
 * with that type. When the reply finishes, slot_finished reads the tag back and picks the parser
 * and signal for it, and dispatch() emits the signal with a success flag and a record. The
 * requests share one network manager and one m_requestType, so the type has to be set immediately
 * before send(); the tag is what keeps overlapping replies apart.
 */
#include "webclient/chttphandle.h"

#include "webclient/httprequesttype.h"
#include "webclient/mynetworkaccessmanager.h"
#include "webclient/paramparser.h"
#include "webclient/replyparsers.h"
#include "webclient/requesturl.h"

#include <QDebug>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTextCodec>
#include <QUrl>

using namespace HttpRequestType;

namespace {

// Inclusive limit, in UTF-16 units as QString::size() counts them: 50 pass, 51 are refused, and a
// character outside the basic plane counts as two.
constexpr int kMaxLoginLength = 50;

QString bool_text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// True means the caller must give up: nothing is sent, and because no reply will come, no signal
// follows either.
bool site_missing(const QString& url)
{
    if (!url.isEmpty())
        return false;
    qDebug() << "url is empty";
    return true;
}

}  // namespace

CHttpHandle* CHttpHandle::instance()
{
    // Built on the first call and never deleted, so the pointer stays valid until the process
    // ends. LOGIN is only the starting type; each request method replaces it.
    static CHttpHandle* handle = new CHttpHandle(LOGIN);
    return handle;
}

CHttpHandle::CHttpHandle(int type)
    : m_requestType(type)
{
    createManager();
}

// Takes effect even when the request is then refused for bad input, so m_requestType may name a
// request that was never sent.
void CHttpHandle::setRequestType(int type)
{
    m_requestType = type;
}

void CHttpHandle::createManager()
{
    // The handle is the manager's parent and deletes it with itself. Each new manager needs its
    // own finished connection, which is why slot_finished calls this method instead of only
    // replacing the pointer.
    m_manager = new MyNetworkAccessManager(this);
    connect(m_manager, SIGNAL(finished(QNetworkReply*)), this, SLOT(slot_finished(QNetworkReply*)));
}

void CHttpHandle::SetSslConfig(QNetworkRequest& request)
{
    // sslConfiguration() returns a copy, so the changes count only once it is written back below.
    QSslConfiguration config = request.sslConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    config.setProtocol(QSsl::SecureProtocols);
    request.setSslConfiguration(config);
}

void CHttpHandle::send(const QUrl& url)
{
    // The braces matter: with round ones, request(QUrl()) would declare a function instead of a
    // variable.
    QNetworkRequest request{QUrl()};
    SetSslConfig(request);
    request.setUrl(url);
    // Must come before get(): the reply keeps the request as it was when sent, and slot_finished
    // reads the tag from there.
    set_request_type_tag(&request, m_requestType);
    m_manager->get(request);
}

// ---- requests ----

void CHttpHandle::http_login_request(QString user, QString pwd, QString url)
{
    setRequestType(LOGIN);
    send_login_request(user, pwd, url);
}

void CHttpHandle::http_relogin_request(QString user, QString pwd, QString url)
{
    // Sends the very same request as a login; only the type differs, which routes the reply to
    // sig_relogin_token instead of sig_http_login_respond.
    setRequestType(RELOGIN);
    send_login_request(user, pwd, url);
}

bool CHttpHandle::send_login_request(const QString& user, const QString& pwd, const QString& url)
{
    qDebug() << "login request,site=" << url << ",user=" << user;
    if (site_missing(url))
        return false;
    if (user.size() > kMaxLoginLength) {
        qDebug() << "invalid :user length > 50";
        return false;
    }
    if (pwd.size() > kMaxLoginLength) {
        qDebug() << "invalid :pwd length > 50";
        return false;
    }
    send(build_request_url(url, "/orv2api/v1/auth/login", {{"email", user}, {"password", md5_hex(pwd)}}));
    return true;
}

void CHttpHandle::http_check_update_request(const QString& sel_version, const QString& site_id, QString app_scheme,
                                            const QString& url)
{
    // Type first, then the send, as in the other http_ and send_ pairs. send() reads
    // m_requestType, so a send_ function called on its own would tag the request with whatever
    // type was set last.
    setRequestType(CHECK_UPDATE);
    send_check_update_request(sel_version, site_id, app_scheme, url);
}

bool CHttpHandle::send_check_update_request(const QString& sel_version, const QString& site_id,
                                            const QString& app_scheme, const QString& url)
{
    qDebug() << "check update request,site=" << url << ",site_id=" << site_id << "app_scheme" << app_scheme;
    if (site_missing(url))
        return false;
    send(build_request_url(url, "/orv2api/v1/system/get_version",
                           {{"self_version", sel_version},
                            {"client_type", "pc"},
                            {"site_id", site_id},
                            {"app_scheme", app_scheme}}));
    qDebug() << "requestUpdate end";
    return true;
}

void CHttpHandle::http_define_info_request(const QString& url, const QString& sel_version, const QString& site_id,
                                           const uint32 timestamp)
{
    setRequestType(USER_DEFINE_INFO);
    send_define_info_request(url, sel_version, site_id, timestamp);
}

bool CHttpHandle::send_define_info_request(const QString& url, const QString& sel_version, const QString& site_id,
                                           uint32 timestamp)
{
    qDebug() << "get user define info request,site=" << url << ",site_id=" << site_id << "timestamp:" << timestamp;
    if (site_missing(url))
        return false;
    send(build_request_url(url, "/orv2api/v1/system/get_rtc_user_defined_info",
                           {{"version", sel_version}, {"client_type", "pc"}, {"site_id", site_id}}));
    return true;
}

void CHttpHandle::http_search_outgoing_devs(const QString& url, const QString& site_id, const QString& proto_ty,
                                            const QString& tag, const QString& count)
{
    setRequestType(SEARCH_OUT_DEVS);
    send_search_outgoing_devs(url, site_id, proto_ty, tag, count);
}

bool CHttpHandle::send_search_outgoing_devs(const QString& url, const QString& site_id, const QString& proto_ty,
                                            const QString& tag, const QString& count)
{
    qDebug() << "search_outgoing_devs,site=" << url << ",site_id=" << site_id << "proto_type" << proto_ty << "tag"
             << tag << "count" << count;
    if (site_missing(url))
        return false;
    send(build_request_url(url, "/orv2api/v1/device/search_outgoing_devices",
                           {{"site_id", site_id}, {"proto_type", proto_ty}}));
    return true;
}

void CHttpHandle::http_get_enum_bit_data(const QString& url)
{
    setRequestType(ENUM_BIT_DATA);
    send_get_enum_bit_data(url);
}

bool CHttpHandle::send_get_enum_bit_data(const QString& url)
{
    qDebug() << "get_enum_bit_data,site=" << url;
    if (site_missing(url))
        return false;
    send(build_request_url(url, "/orv2api/v1/device/get_enum_bit_data", {}));
    return true;
}

void CHttpHandle::http_invite_outgoing_devs(const QString& url, const QString& site_id, const QString& dev_id,
                                            const QString& room_id, const QString& token)
{
    setRequestType(INVITE_OUT_DVES);
    send_invite_outgoing_devs(url, site_id, dev_id, room_id, token);
}

bool CHttpHandle::send_invite_outgoing_devs(const QString& url, const QString& site_id, const QString& dev_id,
                                            const QString& room_id, const QString& token)
{
    qDebug() << "invite_outgoing_devs,site=" << url << ",site_id=" << site_id << "room_id" << room_id;
    if (site_missing(url))
        return false;
    send(build_request_url(url, "/orv2api/v1/device/invite_outgoing_device",
                           {{"site_id", site_id}, {"device_id", dev_id}, {"room_id", room_id}, {"access_token", token}}));
    return true;
}

void CHttpHandle::http_room_pass_validate(const QString& url, const QString& room_id, const QString& password)
{
    setRequestType(ROOM_PASS_VALIDATE);
    send_room_pass_validate(url, room_id, password);
}

bool CHttpHandle::send_room_pass_validate(const QString& url, const QString& room_id, const QString& password)
{
    qDebug() << "room_pass_validate,site=" << url << ",room_id=" << room_id;
    if (site_missing(url))
        return false;
    send(build_request_url(url, "/orv2api/v1/room/room_pass_validate", {{"room_id", room_id}, {"password", password}}));
    return true;
}

void CHttpHandle::http_room_lock(const QString& url, const QString& room_id, const QString& seesion_id, bool is_lock)
{
    setRequestType(ROOM_LOCK);
    send_room_lock(url, room_id, seesion_id, is_lock);
}

bool CHttpHandle::send_room_lock(const QString& url, const QString& room_id, const QString& seesion_id, bool is_lock)
{
    qDebug() << "room_lock,site=" << url << ",room_id=" << room_id << ",is_lock" << is_lock;
    if (site_missing(url))
        return false;
    // is_lock travels as the text true or false, so one endpoint serves both locking and
    // unlocking.
    send(build_request_url(url, "/orv2api/v1/room/room_lock",
                           {{"room_id", room_id}, {"session_id", seesion_id}, {"is_lock", bool_text(is_lock)}}));
    return true;
}

void CHttpHandle::http_refresh_session(const QString& url, const QString& session_id, const QString token)
{
    setRequestType(REFRESH_SESSION);
    send_refresh_session(url, session_id, token);
}

bool CHttpHandle::send_refresh_session(const QString& url, const QString& session_id, const QString& token)
{
    qDebug() << "refresh_session,site=" << url;
    if (site_missing(url))
        return false;
    send(build_request_url(url, "/orv2api/v1/auth/refresh", {{"session_id", session_id}, {"room_token", token}}));
    return true;
}

// Reports to the caller directly: false means an argument was empty, nothing was sent and
// sig_room_token_respond will not come. True only means the request is under way; the token comes
// with the signal.
bool CHttpHandle::requestRoomToken(const QString& url, const QString& roomId, QString name)
{
    setRequestType(ROOM_TOKEN);
    if (url.isEmpty() || roomId.isEmpty() || name.isEmpty()) {
        qDebug() << "requestRoomToken url , roomid or name is empty";
        return false;
    }
    send(build_request_url(url, "/orv2api/v1/auth/get_room_token", {{"room_id", roomId}, {"name", name}}));
    return true;
}

bool CHttpHandle::requestParams(const QString& url, const QString& roomId, bool check_master, const QString& seesion_id,
                                bool isLgoin)
{
    // Both types ask the same endpoint and use the same parser. The choice decides which signal
    // answers: sig_get_param_respond_login when isLgoin is set, sig_get_param_respond otherwise.
    setRequestType(isLgoin ? GET_PARAMS_LOGIN : GET_PARAMS);
    if (url.isEmpty() || roomId.isEmpty()) {
        qDebug() << "requestParams url , roomid is empty";
        return false;
    }
    QueryItems items{{"room_id", roomId}, {"check_have_host", bool_text(check_master)}};
    // A session id is added only without a host check. With check_master true the query holds two
    // items even if an id was passed; with false and an id it holds three.
    if (!check_master && !seesion_id.isEmpty())
        items.append({"session_id", seesion_id});
    send(build_request_url(url, "/orv2api/v1/room/get_room_params", items));
    return true;
}

void CHttpHandle::http_create_user_live(const QString& url, const QString& token, const QString& room_id,
                                        const QString& creator_id, const QString& liver_name)
{
    // The live, invite-list and session-login methods do without a send_ helper and return
    // nothing, but keep the same order: type, log, empty url check, send.
    setRequestType(CREATE_LIVE);
    qDebug() << "http_create_user_live,site=" << url << ",room_id=" << room_id << ",creator_id" << creator_id;
    if (site_missing(url))
        return;
    // Item names differ between endpoints, accessToken here and access_token for
    // invite_outgoing_device, so they must not be unified.
    send(build_request_url(url, "/orv2api/v1/live/createUserLive",
                           {{"accessToken", token},
                            {"room_id", room_id},
                            {"creator_id", creator_id},
                            {"liver_name", liver_name}}));
}

void CHttpHandle::http_destroy_user_live(const QString& url, const QString& room_id, const QString& liver_id)
{
    setRequestType(DESTROY_LIVE);
    qDebug() << "http_destroy_user_live,site=" << url << ",room_id=" << room_id << ",liver_id" << liver_id;
    if (site_missing(url))
        return;
    send(build_request_url(url, "/orv2api/v1/live/destroyLive", {{"room_id", room_id}, {"liver_id", liver_id}}));
}

void CHttpHandle::http_getlive_by_roomid(const QString& url, const QString& room_id)
{
    setRequestType(GETLIVE_BY_ROOMID);
    qDebug() << "http_getlive_by_roomid,site=" << url << ",room_id=" << room_id;
    if (site_missing(url))
        return;
    send(build_request_url(url, "/orv2api/v1/live/getLiveByRoomId", {{"room_id", room_id}}));
}

void CHttpHandle::http_get_invited_list(const QString& url, const QString& user_id, const QString& session_id)
{
    setRequestType(GET_INVITE_LIST);
    qDebug() << "http_get_invite_list,site=" << url << ",user_id=" << user_id;
    if (site_missing(url))
        return;
    send(build_request_url(url, "/orv2api/v1/room/get_invited_list", {{"user_id", user_id}, {"session_id", session_id}}));
}

void CHttpHandle::http_login_by_session(const QString& url, const QString& session_id)
{
    // Tagged separately from a password login, yet slot_finished treats both alike: the same
    // parser and the same sig_http_login_respond.
    setRequestType(LOGIN_BY_SESSION);
    qDebug() << "http_login_by_session,site=" << url;
    if (site_missing(url))
        return;
    send(build_request_url(url, "/orv2api/v1/auth/single_login", {{"session_id", session_id}}));
}

// ---- replies ----

template <class Record, class Parser>
void CHttpHandle::dispatch(QNetworkReply* reply, int error, Parser parser, void (CHttpHandle::*signal)(bool, Record),
                           const char* logLine, bool logBody, bool keepParserRet)
{
    // Record is deduced from the signal, so the parser must accept a pointer to the record that
    // signal carries, or the call does not compile. Each path through this function emits the
    // signal exactly once.
    Record record;
    // A network failure skips the body and the parser. ret then holds Qt's error number, for
    // example 203 for an HTTP 404, and the other fields stay as the record was constructed.
    if (error != QNetworkReply::NoError) {
        record.ret = error;
        emit(this->*signal)(false, record);
        return;
    }
    // readAll() empties the reply, so the body is read once here and serves both the log and the
    // parser.
    const QString body = QTextCodec::codecForName("utf8")->toUnicode(reply->readAll());
    if (logLine) {
        if (logBody)
            qDebug() << logLine << body;
        else
            qDebug() << logLine << "body size" << body.size();
    }
    QString text;
    if (parser(body, &record, &text)) {
        emit(this->*signal)(true, record);
        return;
    }
    // A failure never leaves with ret 0. With keepParserRet a parser's code of 7 goes out as 7 and
    // a 0 becomes -1; without it every parser failure goes out as -1.
    if (!keepParserRet || record.ret == 0)
        record.ret = -1;
    record.msg = text;
    emit(this->*signal)(false, record);
}

void CHttpHandle::slot_finished(QNetworkReply* reply)
{
    const int error = reply->error();
    // Qt's error text holds the whole URL and with it the query: only the path is logged.
    qDebug() << "http respond code = " << error << ",path = " << reply->url().path();

    // The reply need not answer the latest request: if a room lock is sent while a login is
    // pending, m_requestType is ROOM_LOCK when the login reply arrives, but its tag still says
    // LOGIN. A tag of 0 counts as none and leaves m_requestType to decide.
    int type = m_requestType;
    const int tag = request_type_tag(reply->request());
    if (tag != 0) {
        if (tag != m_requestType)
            qDebug() << "vars:" << tag << "_r_type" << m_requestType;
        // From here the member names the reply being handled, no longer the latest request. Later
        // requests are not affected, since each sets the type again before it sends.
        m_requestType = tag;
        type = tag;
    }

    switch (type) {
    case LOGIN:
    case LOGIN_BY_SESSION:
        dispatch(reply, error, parse_login_respond, &CHttpHandle::sig_http_login_respond, nullptr, false, false);
        break;
    case GET_PARAMS:
        if (error == QNetworkReply::NoError)
            qDebug() << "slot_finished GET_PARAMS  " << ",type=" << type;
        dispatch(reply, error, parse_param_info, &CHttpHandle::sig_get_param_respond, nullptr, false, false);
        break;
    case GET_PARAMS_LOGIN:
        if (error == QNetworkReply::NoError)
            qDebug() << "slot_finished GET_PARAMS  " << ",type=" << type;
        dispatch(reply, error, parse_param_info, &CHttpHandle::sig_get_param_respond_login, nullptr, false, false);
        break;
    case ROOM_TOKEN:
        dispatch(reply, error, parse_room_token, &CHttpHandle::sig_room_token_respond, nullptr, false, false);
        break;
    case RELOGIN:
        dispatch(reply, error, parse_login_respond, &CHttpHandle::sig_relogin_token, nullptr, false, false);
        break;
    case CHECK_UPDATE:
        dispatch(reply, error, parse_update_info, &CHttpHandle::sig_check_update_respond, "slot_finished CHECK_UPDATE",
                 true, false);
        break;
    case USER_DEFINE_INFO:
        // Nothing asks for this answer: it is logged and dropped.
        if (error == QNetworkReply::NoError)
            qDebug() << "slot_finished USER_DEFINE_INFO" << QString::fromUtf8(reply->readAll());
        break;
    case SEARCH_OUT_DEVS:
        dispatch(reply, error, parse_outgoing_devs, &CHttpHandle::sig_search_devs_respond,
                 "slot_finished SEARCH_OUT_DEVS", true, false);
        break;
    case ENUM_BIT_DATA:
        dispatch(reply, error, parse_enum_bit_data, &CHttpHandle::sig_get_enum_data_respond,
                 "slot_finished ENUM_BIT_DATA", true, false);
        break;
    case INVITE_OUT_DVES:
        // The final true passes the parser's own error code on in ret, here and for DESTROY_LIVE;
        // the other dispatched types report -1 for an answer the parser rejects.
        dispatch(reply, error, parse_invite_dev_respond, &CHttpHandle::sig_invite_devs_respond,
                 "slot_finished INVITE_OUT_DVES", true, true);
        break;
    case ROOM_PASS_VALIDATE:
        // Good and bad outcomes both arrive through this signal; its bool tells which, not its
        // name.
        dispatch(reply, error, parse_pass_validate, &CHttpHandle::sig_room_pass_invalidate,
                 "slot_finised ROOM_PASS_VALIDATE", true, false);
        break;
    case ROOM_LOCK:
        dispatch(reply, error, parse_room_lock, &CHttpHandle::sig_room_lock_respond, "slot_finished ROOM_LOCK", true,
                 false);
        break;
    case REFRESH_SESSION:
        dispatch(reply, error, parse_refresh_session, &CHttpHandle::sig_refresh_session,
                 "slot_finished REFRESH_SESSION", true, false);
        break;
    case CREATE_LIVE:
        // The body holds the push address: only its size is logged.
        dispatch(reply, error, parse_create_live_respond, &CHttpHandle::sig_create_user_liver,
                 "slot_finished CREATE_LIVE", false, false);
        break;
    case DESTROY_LIVE:
        dispatch(reply, error, parse_destroy_live_respond, &CHttpHandle::sig_destroy_user_liver,
                 "slot_finished DESTROY_LIVE", true, true);
        break;
    case GETLIVE_BY_ROOMID:
        dispatch(reply, error, parse_get_room_live_respond, &CHttpHandle::sig_getlive_by_roomid,
                 "slot_finished GETLIVE_BY_ROOMID", true, false);
        break;
    case GET_INVITE_LIST:
        dispatch(reply, error, parse_get_invite_list_respond, &CHttpHandle::sig_get_invite_list,
                 "slot_finished GET_INVITE_LIST", true, false);
        break;
    default:
        // An unknown type emits nothing, but the reply is still released below.
        break;
    }

    // Qt leaves the reply to the receiver of finished, and it must not be deleted directly inside
    // that signal, so deletion waits for the event loop. It comes after the switch because
    // dispatch() reads from the reply.
    reply->deleteLater();
    if (error == QNetworkReply::UnknownNetworkError) {
        // A failure Qt cannot classify may leave the manager unusable: start afresh.
        // Never delete the manager inside its own finished signal.
        m_manager->clearAccessCache();
        m_manager->deleteLater();
        // Later requests go through the new manager, since send() reads m_manager at each call.
        createManager();
    }
}
