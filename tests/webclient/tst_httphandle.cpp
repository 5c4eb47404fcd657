// The request handler on its own thread against the in-process stand-in: what each
// request puts on the wire, which signal answers it, refusals, transport failures,
// out-of-order replies and what reaches the log.
#include "webtestkit.h"

#include "support/testsupport.h"
#include "webclient/chttphandle.h"
#include "webclient/httpsender.h"
#include "webstubserver.h"
#include "webstubservice.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QtTest>

#include <functional>
#include <memory>

using Items = QVector<QPair<QString, QString>>;
using Send = std::function<void(const QString& site)>;
// std::function is not known to Qt's meta-type system by itself. Without this declaration
// addColumn<Send> and QFETCH(Send, ...) would not compile. Items needs no such line because Qt
// registers QVector and QPair templates by itself once their element types are known.
Q_DECLARE_METATYPE(Send)

namespace {

const QString kApi = QStringLiteral("/orv2api/v1/");

// Values that must reach the service exactly as typed.
const QString H1 = QString::fromUtf8("a b&c=d+e#f 张三%20");
// Sent unescaped, this value would end its own parameter at & and add a second session_id, and #
// would cut off the rest as a fragment. H1 tests the reverse case as well: its literal %20 must
// arrive as those three characters, so the percent sign itself has to be escaped.
const QString H2 = QString::fromUtf8("x=1&session_id=evil #+");
const QString H3 = QString::fromUtf8("房间 800001&");
const QString H4 = QString::fromUtf8("tok+en/=?#");

// Computes the expected hash apart from the handler: UTF-8 bytes in, 32 lowercase hex digits out.
// Text outside ASCII would give another hash under another encoding, so the conversion is part of
// what the sign-in rows check.
QString md5(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

HttpSender* front()
{
    return HttpSender::instance();
}

// Maps a request type to the signal that should answer it. 1001 and 1019 share one signal, so a
// test sending both has to tell them apart by content. 1008 has no entry and gets the empty
// string, in line with its row in everyRequestOnTheWire_data, which expects no answer.
QString signal_of(int type)
{
    switch (type) {
    case 1001: case 1019: return "sig_http_login_respond";
    case 1003: return "sig_get_param_respond";
    case 1004: return "sig_get_param_respond_login";
    case 1005: return "sig_room_token_respond";
    case 1006: return "sig_relogin_token";
    case 1007: return "sig_check_update_respond";
    case 1009: return "sig_search_devs_respond";
    case 1010: return "sig_get_enum_data_respond";
    case 1011: return "sig_invite_devs_respond";
    case 1012: return "sig_room_pass_invalidate";
    case 1013: return "sig_room_lock_respond";
    case 1014: return "sig_refresh_session";
    case 1015: return "sig_create_user_liver";
    case 1016: return "sig_destroy_user_liver";
    case 1017: return "sig_getlive_by_roomid";
    case 1018: return "sig_get_invite_list";
    default: return QString();
    }
}

// One request of the given type with harmless values, and its path.
Send simple_request(int type, QString* path)
{
    // The path goes out through the pointer because callers need it to set an override for exactly
    // the request that the returned function will send. The site stays a parameter of that
    // function, so the same request can be aimed at any of the servers or at a closed port.
    switch (type) {
    case 1004:
        *path = kApi + "room/get_room_params";
        // The last argument decides the type: true makes this a 1004 answered by
        // sig_get_param_respond_login, false would make it a 1003 answered by
        // sig_get_param_respond.
        return [](const QString& s) { emit front()->sig_requestParams(s, "800001", true, "", true); };
    case 1006:
        *path = kApi + "auth/login";
        // Here and in 1007 the site comes last, while the other requests in this switch take it
        // first. The arguments are all strings, so a swapped order still compiles and shows up
        // only as a request to the wrong place.
        return [](const QString& s) { emit front()->sig_http_relogin_request("nobody@x", "pw", s); };
    case 1007:
        *path = kApi + "system/get_version";
        return [](const QString& s) { emit front()->sig_http_check_update_request("v3.5.1", "1", "wv", s); };
    case 1009:
        *path = kApi + "device/search_outgoing_devices";
        return [](const QString& s) { emit front()->sig_http_search_outgoing_devs(s, "1", "1", "", ""); };
    case 1010:
        *path = kApi + "device/get_enum_bit_data";
        return [](const QString& s) { emit front()->sig_http_get_enum_bit_data(s); };
    case 1011:
        *path = kApi + "device/invite_outgoing_device";
        return [](const QString& s) { emit front()->sig_http_invite_outgoing_devs(s, "1", "5001", "800001", "t"); };
    case 1013:
        *path = kApi + "room/room_lock";
        return [](const QString& s) { emit front()->sig_http_room_lock(s, "800001", "nosession", true); };
    // An empty Send throws std::bad_function_call when it is called. A type added to the tables of
    // transportFailures or bodiesThatFailToParse therefore needs a case here first, and for
    // transportFailures one in signal_of too.
    default:
        return Send();
    }
}

}  // namespace

// Qt Test calls the private slots: initTestCase once, init before each function or data row,
// cleanupTestCase at the end. A test emits a request, waits until the receiver has enough answers,
// then compares the answers with what m_service recorded. The service, its overrides and the
// answer list are shared by the tests, so each one relies on init having emptied them.
class TestHttpHandle : public QObject {
    Q_OBJECT
public:
    TestHttpHandle()
        : m_appDir(new orvtest::TestAppDir())
    {
    }

private:
    std::unique_ptr<orvtest::TestAppDir> m_appDir;
    QThread m_thread;
    // One service stands behind all three servers, so demo data, overrides and recorded requests
    // are the same whichever address a request uses. It is declared before the servers because
    // members are destroyed in reverse order and the servers hold a pointer to it.
    WebStubService m_service;
    std::unique_ptr<WebStubServer> m_http, m_trusted, m_untrusted;
    webtest::TestCertificates m_trustedCerts, m_untrustedCerts;
    std::unique_ptr<webtest::Receiver> m_receiver;

    // Valid only after initTestCase has started m_http, since the port is not fixed beforehand.
    // The data functions therefore pass functions that take the site as an argument, and the test
    // bodies supply it.
    QString site() const { return m_http->baseUrl(); }

    bool waitForAnswers(int count, int timeoutMs = 10000)
    {
        // qWaitFor keeps the event loop running, which lets signals from the web thread be
        // delivered here meanwhile. The test is >=, so surplus answers go unnoticed; a test that
        // wants exactly one has to compare the size afterwards. On timeout it returns false, and
        // the caller must wrap it in QVERIFY to stop.
        return QTest::qWaitFor([&] { return m_receiver->answers.size() >= count; }, timeoutMs);
    }

    void reset()
    {
        m_receiver->answers.clear();
        m_service.clearRequests();
        m_service.clearOverrides();
    }

private slots:
    void initTestCase()
    {
        QString error;
        // ORV_SOURCE_DIR is a string literal that the compiler joins to the path, so the data is
        // found whatever the working directory is. The accounts, rooms and counts expected further
        // down, such as room 800001 or user 10001, come from this file.
        QVERIFY2(m_service.loadFile(QStringLiteral(ORV_SOURCE_DIR "/tools/webstub/demo-data.json"), &error),
                 qPrintable(error));
        m_http.reset(new WebStubServer(&m_service));
        // Port 0 leaves the choice of a free port to the system, so test runs side by side do not
        // collide.
        QVERIFY2(m_http->start(QHostAddress::LocalHost, 0, &error), qPrintable(error));

        QVERIFY2(m_trustedCerts.make("orv trusted test CA", &error), qPrintable(error));
        QVERIFY2(m_untrustedCerts.make("orv unknown test CA", &error), qPrintable(error));
        m_trusted.reset(new WebStubServer(&m_service));
        QVERIFY2(m_trusted->setTlsFiles(m_trustedCerts.certPath(), m_trustedCerts.keyPath(), &error), qPrintable(error));
        QVERIFY(m_trusted->start(QHostAddress::LocalHost, 0));
        m_untrusted.reset(new WebStubServer(&m_service));
        QVERIFY(m_untrusted->setTlsFiles(m_untrustedCerts.certPath(), m_untrustedCerts.keyPath(), &error));
        QVERIFY(m_untrusted->start(QHostAddress::LocalHost, 0));

        // The test CA joins the trusted set; the other stays unknown.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setCaCertificates(config.caCertificates() + QSslCertificate::fromPath(m_trustedCerts.caPath()));
        // The default configuration applies to connections made after it is set, so this has to
        // come before the web thread starts sending. The CA is appended to the existing list
        // instead of replacing it. The second CA is left out on purpose of the test: m_untrusted
        // must fail its handshake.
        QSslConfiguration::setDefaultConfiguration(config);

        webtest::start_web_thread(&m_thread);
        m_receiver.reset(new webtest::Receiver());
    }

    void cleanupTestCase()
    {
        // Destroying a QThread that is still running aborts the program, and m_thread is a member
        // of this object, so it has to be stopped before the object goes away.
        webtest::stop_web_thread(&m_thread);
    }

    // Runs before each data row as well as each plain test. That is why a row can wait for one
    // answer and expect exactly one recorded request, whatever the row before it did.
    void init()
    {
        reset();
    }

    void everyRequestOnTheWire_data()
    {
        QTest::addColumn<Send>("send");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("hasQuery");
        QTest::addColumn<Items>("items");
        QTest::addColumn<QString>("signal");

        // Prefixes the path with kApi, so rows give only the part after it. An empty signal means
        // that no answer may arrive. The items are listed in the order in which they must appear
        // in the query, since the vectors are compared element by element.
        auto row = [](const char* name, Send send, const QString& path, const Items& items, const QString& signal,
                      bool hasQuery = true) { QTest::newRow(name) << send << kApi + path << hasQuery << items << signal; };

        // The slash added to the site must not end up doubled in the request, which the path
        // comparison would catch. The password is expected as its hash, while the account name has
        // to arrive unchanged.
        row("1001 sign-in, site with /", [](const QString& s) { emit front()->sig_http_login_request(H1, H2, s + "/"); },
            "auth/login", {{"email", H1}, {"password", md5(H2)}}, "sig_http_login_respond");
        row("1006 repeated sign-in, site with \\",
            [](const QString& s) { emit front()->sig_http_relogin_request(H3, H4, s + "\\"); }, "auth/login",
            {{"email", H3}, {"password", md5(H4)}}, "sig_relogin_token");
        row("1019 sign-in by session", [](const QString& s) { emit front()->sig_loginbySessionid(s, H1); },
            "auth/single_login", {{"session_id", H1}}, "sig_http_login_respond");
        // H2 is passed as the session but is missing from the expected items: with false as the
        // last argument the session must not be sent. The 1004 row below passes true and expects
        // session_id as a third item.
        row("1003 params checking the host", [](const QString& s) { emit front()->sig_requestParams(s, H1, true, H2, false); },
            "room/get_room_params", {{"room_id", H1}, {"check_have_host", "true"}}, "sig_get_param_respond");
        row("1004 params with session", [](const QString& s) { emit front()->sig_requestParams(s + "/", H1, false, H2, true); },
            "room/get_room_params", {{"room_id", H1}, {"check_have_host", "false"}, {"session_id", H2}},
            "sig_get_param_respond_login");
        row("1003 params, empty session", [](const QString& s) { emit front()->sig_requestParams(s, H3, false, "", false); },
            "room/get_room_params", {{"room_id", H3}, {"check_have_host", "false"}}, "sig_get_param_respond");
        row("1005 room token", [](const QString& s) { emit front()->sig_requestRoomToken(s, H1, H2); },
            "auth/get_room_token", {{"room_id", H1}, {"name", H2}}, "sig_room_token_respond");
        // client_type has no counterpart among the arguments; the handler adds "pc" itself. H1 and
        // H2 must land in site_id and app_scheme in that order, and their different contents would
        // reveal a swap.
        row("1007 update check", [](const QString& s) { emit front()->sig_http_check_update_request("v3.5.1", H1, H2, s); },
            "system/get_version", {{"self_version", "v3.5.1"}, {"client_type", "pc"}, {"site_id", H1}, {"app_scheme", H2}},
            "sig_check_update_respond");
        // The 7 appears nowhere in the expected query. This is also the one row with an empty
        // signal, so the test body takes its early return after checking that nothing was
        // answered.
        row("1008 user-defined info", [](const QString& s) { emit front()->sig_http_define_info_request(s, H1, H2, 7); },
            "system/get_rtc_user_defined_info", {{"version", H1}, {"client_type", "pc"}, {"site_id", H2}}, QString());
        // Four values go in but only two are expected on the wire: H3 and H4 must not appear in
        // the query.
        row("1009 device search", [](const QString& s) { emit front()->sig_http_search_outgoing_devs(s, H1, H2, H3, H4); },
            "device/search_outgoing_devices", {{"site_id", H1}, {"proto_type", H2}}, "sig_search_devs_respond");
        // With no parameters the target must have no question mark part at all, hence hasQuery
        // false and not merely an empty list of items.
        row("1010 protocol table", [](const QString& s) { emit front()->sig_http_get_enum_bit_data(s + "/"); },
            "device/get_enum_bit_data", {}, "sig_get_enum_data_respond", false);
        row("1011 device invitation", [](const QString& s) { emit front()->sig_http_invite_outgoing_devs(s, H1, H2, H3, H4); },
            "device/invite_outgoing_device", {{"site_id", H1}, {"device_id", H2}, {"room_id", H3}, {"access_token", H4}},
            "sig_invite_devs_respond");
        // Unlike the sign-in password, this one goes out just as it is passed, so hashing is up to
        // the caller. demoVisitAndLogHygiene does so by passing md5("2468").
        row("1012 room password", [](const QString& s) { emit front()->sig_http_room_pass_validate(s, H1, H2); },
            "room/room_pass_validate", {{"room_id", H1}, {"password", H2}}, "sig_room_pass_invalidate");
        row("1013 unlock", [](const QString& s) { emit front()->sig_http_room_lock(s, H1, H2, false); }, "room/room_lock",
            {{"room_id", H1}, {"session_id", H2}, {"is_lock", "false"}}, "sig_room_lock_respond");
        row("1014 session refresh", [](const QString& s) { emit front()->sig_http_refresh_session(s, H1, H2); },
            "auth/refresh", {{"session_id", H1}, {"room_token", H2}}, "sig_refresh_session");
        row("1015 live start", [](const QString& s) { emit front()->sig_createUserLive(s, H1, H2, H3, H4); },
            "live/createUserLive", {{"accessToken", H1}, {"room_id", H2}, {"creator_id", H3}, {"liver_name", H4}},
            "sig_create_user_liver");
        row("1016 live end", [](const QString& s) { emit front()->sig_destroyUserLive(s, H1, H2); }, "live/destroyLive",
            {{"room_id", H1}, {"liver_id", H2}}, "sig_destroy_user_liver");
        row("1017 lives of a room", [](const QString& s) { emit front()->sig_getLiveByRoomid(s, H1); },
            "live/getLiveByRoomId", {{"room_id", H1}}, "sig_getlive_by_roomid");
        row("1018 invitation list", [](const QString& s) { emit front()->sig_getInvitedList(s, H1, H2); },
            "room/get_invited_list", {{"user_id", H1}, {"session_id", H2}}, "sig_get_invite_list");
    }
    void everyRequestOnTheWire()
    {
        QFETCH(Send, send);
        QFETCH(QString, path);
        QFETCH(bool, hasQuery);
        QFETCH(Items, items);
        QFETCH(QString, signal);

        send(site());
        // Waits for the request and not for the answer, because 1008 never gets one and would
        // otherwise run into the timeout.
        QTRY_COMPARE_WITH_TIMEOUT(m_service.requests().size(), 1, 10000);
        const WebStubRequest request = m_service.requests().first();
        QCOMPARE(request.path, path);
        QVERIFY2(!request.target.startsWith("//"), request.target.constData());
        QCOMPARE(request.hasQuery, hasQuery);
        QCOMPARE(request.items, items);
        // Only unreserved characters and escapes: no value can split or end the query.
        static const QRegularExpression clean("^([A-Za-z_]+=[A-Za-z0-9%._~-]*(&[A-Za-z_]+=[A-Za-z0-9%._~-]*)*)?$");
        QVERIFY2(clean.match(QString::fromLatin1(request.rawQuery)).hasMatch(), request.rawQuery.constData());
        for (const auto& item : items) {
            // Covers both 1001 and 1006, which use the same path. The room password also has the
            // key "password" but is sent as given, so the path is part of the condition.
            if (item.first == "password" && path.endsWith("auth/login"))
                QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(item.second).hasMatch());
        }

        // The absence of a signal can only be shown by waiting for a while: 200 ms pass with the
        // event loop running, then the list must still be empty.
        if (signal.isEmpty()) {
            QTest::qWait(200);
            QCOMPARE(m_receiver->answers.size(), 0);
            return;
        }
        QVERIFY(waitForAnswers(1));
        // waitForAnswers returns at the first answer. This short extra wait gives a duplicate
        // signal time to arrive, so that the size check below can catch it.
        QTest::qWait(20);
        QCOMPARE(m_receiver->answers.size(), 1);
        QCOMPARE(m_receiver->answers.first().signal, signal);
    }

    void refusedSends_data()
    {
        QTest::addColumn<Send>("send");
        QTest::addColumn<QString>("logText");
        // The limit counts UTF-16 units, not bytes: this character takes three bytes in UTF-8, so
        // the string is 150 bytes long and still within the limit. Using it as the account in the
        // "password of 51" row lets that request pass the account check and reach the password
        // check.
        const QString u50(50, QChar(0x5F20));  // 50 UTF-16 units
        const QString u51(51, QLatin1Char('u'));
        auto row = [](const char* name, Send send, const char* text) { QTest::newRow(name) << send << QString(text); };
        row("sign-in without site", [](const QString&) { emit front()->sig_http_login_request("a", "b", ""); }, "url is empty");
        // The strings are captured by value because these functions are stored in the row and run
        // after this data function has returned. A reference to u51 would be dangling by then.
        row("account of 51", [=](const QString& s) { emit front()->sig_http_login_request(u51, "b", s); },
            "invalid :user length > 50");
        row("password of 51", [=](const QString& s) { emit front()->sig_http_login_request(u50, u51, s); },
            "invalid :pwd length > 50");
        row("repeated sign-in, account of 51", [=](const QString& s) { emit front()->sig_http_relogin_request(u51, "b", s); },
            "invalid :user length > 50");
        row("params without room", [](const QString& s) { emit front()->sig_requestParams(s, "", true, "", false); },
            "requestParams url , roomid is empty");
        row("params without site", [](const QString&) { emit front()->sig_requestParams("", "1", true, "", true); },
            "requestParams url , roomid is empty");
        // The next three rows leave out one of the three needed values each, while sharing one log
        // text. Together they show that any single missing value is enough to refuse the request.
        row("token without room", [](const QString& s) { emit front()->sig_requestRoomToken(s, "", "n"); },
            "requestRoomToken url , roomid or name is empty");
        row("token without name", [](const QString& s) { emit front()->sig_requestRoomToken(s, "1", ""); },
            "requestRoomToken url , roomid or name is empty");
        row("token without site", [](const QString&) { emit front()->sig_requestRoomToken("", "1", "n"); },
            "requestRoomToken url , roomid or name is empty");
        row("1006 without site", [](const QString&) { emit front()->sig_http_relogin_request("a", "b", ""); }, "url is empty");
        row("1007 without site", [](const QString&) { emit front()->sig_http_check_update_request("v", "1", "wv", ""); },
            "url is empty");
        row("1008 without site", [](const QString&) { emit front()->sig_http_define_info_request("", "v", "1"); },
            "url is empty");
        row("1009 without site", [](const QString&) { emit front()->sig_http_search_outgoing_devs("", "1", "1", "", ""); },
            "url is empty");
        row("1010 without site", [](const QString&) { emit front()->sig_http_get_enum_bit_data(""); }, "url is empty");
        row("1011 without site", [](const QString&) { emit front()->sig_http_invite_outgoing_devs("", "1", "2", "3", "t"); },
            "url is empty");
        row("1012 without site", [](const QString&) { emit front()->sig_http_room_pass_validate("", "1", "p"); },
            "url is empty");
        row("1013 without site", [](const QString&) { emit front()->sig_http_room_lock("", "1", "s", true); }, "url is empty");
        row("1014 without site", [](const QString&) { emit front()->sig_http_refresh_session("", "s", "t"); }, "url is empty");
        row("1015 without site", [](const QString&) { emit front()->sig_createUserLive("", "t", "1", "2", "n"); },
            "url is empty");
        row("1016 without site", [](const QString&) { emit front()->sig_destroyUserLive("", "1", "2"); }, "url is empty");
        row("1017 without site", [](const QString&) { emit front()->sig_getLiveByRoomid("", "1"); }, "url is empty");
        row("1018 without site", [](const QString&) { emit front()->sig_getInvitedList("", "1", "s"); }, "url is empty");
        row("1019 without site", [](const QString&) { emit front()->sig_loginbySessionid("", "s"); }, "url is empty");
    }
    void refusedSends()
    {
        QFETCH(Send, send);
        QFETCH(QString, logText);
        // The capture has to exist before the request is sent, or the refusal line could be
        // written before anything is listening.
        webtest::LogCapture log;
        send(site());
        // A request behind it on the same thread shows that the refused one has been handled.
        emit front()->sig_http_check_update_request("v3.5.1", "1", "wv", site());
        QVERIFY(waitForAnswers(1));
        QTest::qWait(100);
        // One answer and one recorded request, both belonging to the update check, prove that the
        // refused request neither went out nor was answered. For 1008 the request count matters
        // most, since it has no answer signal even when it succeeds.
        QCOMPARE(m_receiver->answers.size(), 1);
        QCOMPARE(m_receiver->answers.first().signal, QString("sig_check_update_respond"));
        QCOMPARE(m_service.requests().size(), 1);
        QCOMPARE(m_service.requests().first().path, kApi + "system/get_version");
        // contains on a string list compares whole entries, so the log line must equal the text
        // exactly and not just include it.
        QVERIFY2(log.lines().contains(logText), qPrintable(log.lines().join('\n')));
    }

    void signInLengthLimits_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        // The accepting side of the limit: refusedSends shows 51 turned down, these rows show
        // exactly 50 let through, again with a character that is longer in UTF-8.
        QTest::newRow("account of 50") << QString(50, QChar(0x674E)) << "p";
        QTest::newRow("password of 50") << "a" << QString(50, QLatin1Char('p'));
    }
    void signInLengthLimits()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        emit front()->sig_http_login_request(user, password, site());
        QVERIFY(waitForAnswers(1));
        QCOMPARE(m_service.requests().size(), 1);
        // value(0) yields an empty pair when the item is missing, so a request without a query
        // fails the comparison instead of asserting on a bad index. The order is fixed: account
        // first, then password hash.
        QCOMPARE(m_service.requests().first().items.value(0).second, user);
        QCOMPARE(m_service.requests().first().items.value(1).second, md5(password));
    }

    void transportFailures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("ret");
        const int types[] = {1004, 1006, 1007, 1009, 1010, 1011, 1013};
        // The ret values are Qt network error codes and not HTTP statuses: an HTTP 404 is reported
        // as 203 and an HTTP 500 as 401, while 1 is a refused connection and 6 a failed TLS
        // handshake. The 0 of the last entry is not compared, as the test takes another branch
        // when ok is true.
        const struct {
            const char* kind;
            bool ok;
            int ret;
        } kinds[] = {{"404", false, 203}, {"500 with body", false, 401}, {"closed port", false, 1},
                     {"unknown CA", false, 6}, {"trusted CA", true, 0}};
        // Combines five kinds with seven types into 35 rows. Each type must have a case in both
        // simple_request and signal_of.
        for (const auto& k : kinds) {
            for (int type : types)
                QTest::addRow("%s, %d", k.kind, type) << QString(k.kind) << type << k.ok << k.ret;
        }
    }
    void transportFailures()
    {
        QFETCH(QString, kind);
        QFETCH(int, type);
        QFETCH(bool, ok);
        QFETCH(int, ret);
        QString path;
        const Send send = simple_request(type, &path);
        QString target = site();
        // The body claims success although the status is 404. The expected ret of 203 thus shows
        // that the transport error wins and the body is not taken as the answer. The 500 body even
        // has a device_id, so it would pass as a complete 1011 reply.
        if (kind == "404")
            m_service.setOverride(path, 404, "{\"ret\":0,\"msg\":\"success\"}");
        else if (kind == "500 with body")
            m_service.setOverride(path, 500, "{\"ret\":0,\"msg\":\"success\",\"device_id\":1}");
        else if (kind == "closed port")
            target = QStringLiteral("http://127.0.0.1:%1").arg(webtest::closed_port());
        else if (kind == "unknown CA")
            target = m_untrusted->baseUrl();
        else if (kind == "trusted CA")
            target = m_trusted->baseUrl();

        send(target);
        QVERIFY(waitForAnswers(1));
        const webtest::Answer answer = m_receiver->answers.first();
        QCOMPARE(answer.signal, signal_of(type));
        QCOMPARE(answer.ok, ok);
        if (ok) {
            // The service may turn down the made-up account or session, so an exact code is not
            // demanded. A value of 0 or more still rules out the -1 that marks a reply that could
            // not be parsed.
            QVERIFY(webtest::ret_of(answer.record) >= 0);
        } else {
            QCOMPARE(webtest::ret_of(answer.record), ret);
            QCOMPARE(webtest::msg_of(answer.record), QString());
        }
    }

    void outOfOrderReplies()
    {
        const QString params = kApi + "room/get_room_params";
        // Both parameter requests share one path, so the third argument narrows the delay to one
        // room. The delays run against the order of sending: 1004 waits 900 ms, 1003 600 ms, 1006
        // 300 ms and 1019 not at all, so the answers should arrive in reverse.
        m_service.setDelay(params, 900, "room_id=800001");
        m_service.setDelay(params, 600, "room_id=800002");
        m_service.setDelay(kApi + "auth/login", 300);
        emit front()->sig_requestParams(site(), "800001", true, "", true);   // 1004, slowest
        emit front()->sig_requestParams(site(), "800002", true, "", false);  // 1003
        emit front()->sig_http_relogin_request("student@orvmeeting.local", "orvdemo456", site());  // 1006
        emit front()->sig_loginbySessionid(site(), "no-such-session");  // 1019, answered at once
        QVERIFY(waitForAnswers(4, 15000));
        const auto& a = m_receiver->answers;
        QCOMPARE(a.at(0).signal, QString("sig_http_login_respond"));
        // The service refuses this session with 10004, yet ok is true for it in the loop below. ok
        // means that a reply arrived and could be read; whether the service agreed is told by ret
        // alone.
        QCOMPARE(a.at(0).record.value<LoginRespond>().ret, 10004);
        QCOMPARE(a.at(1).signal, QString("sig_relogin_token"));
        QCOMPARE(a.at(1).record.value<LoginRespond>().user_id, QString("10002"));
        QCOMPARE(a.at(2).signal, QString("sig_get_param_respond"));
        // The two rooms differ in having a password: 800002 has one, 800001 has none. If the
        // handler matched replies to requests by order of sending, these two checks would not both
        // hold.
        QVERIFY(a.at(2).record.value<ParamInfo>().is_have_password);
        QCOMPARE(a.at(3).signal, QString("sig_get_param_respond_login"));
        QVERIFY(!a.at(3).record.value<ParamInfo>().is_have_password);
        for (const auto& answer : a)
            QVERIFY(answer.ok);
    }

    void bodiesThatFailToParse_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("ret");
        QTest::addColumn<QString>("msg");
        const QString missingRet = QString::fromUtf8("协议版本不匹配，缺少关键字ret!");
        // The overrides use status 200, so the transport succeeds and the failure must come from
        // reading the body. The messages are compared in full, so changing a text in the handler
        // means changing it here.
        QTest::newRow("1004 not JSON") << 1004 << QByteArray("<html>") << -1 << QString::fromUtf8("解析房间参数失败");
        QTest::newRow("1013 an array") << 1013 << QByteArray("[]") << -1 << missingRet;
        // A ret given as text counts as missing, even if it reads "0": the key must hold a number.
        QTest::newRow("1007 ret as text") << 1007 << QByteArray("{\"ret\":\"0\"}") << -1 << missingRet;
        // A ret of 0 would look like success, so it is replaced by -1 when device_id is missing.
        // The next row shows the counterpart: a code of 2 already signals failure and is kept,
        // while the message is the same.
        QTest::newRow("1011 ret 0 without device") << 1011 << QByteArray("{\"ret\":0}") << -1
                                                   << QString::fromUtf8("协议版本不匹配，缺少关键字device_id!");
        QTest::newRow("1011 keeps the service's code") << 1011 << QByteArray("{\"ret\":2}") << 2
                                                       << QString::fromUtf8("协议版本不匹配，缺少关键字device_id!");
        QTest::newRow("1009 data as object") << 1009 << QByteArray("{\"ret\":0,\"msg\":\"ok\",\"data\":{}}") << -1
                                             << QString::fromUtf8("获取外部设备，无法解析data字段");
    }
    void bodiesThatFailToParse()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, body);
        QFETCH(int, ret);
        QFETCH(QString, msg);
        QString path;
        const Send send = simple_request(type, &path);
        m_service.setOverride(path, 200, body);
        send(site());
        QVERIFY(waitForAnswers(1));
        QCOMPARE(m_receiver->answers.first().ok, false);
        QCOMPARE(webtest::ret_of(m_receiver->answers.first().record), ret);
        QCOMPARE(webtest::msg_of(m_receiver->answers.first().record), msg);
    }

    void unclassifiedFailureRenewsTheManager()
    {
        // A TCP connection to the broadcast address fails at once with an error Qt
        // cannot classify (99).
        emit front()->sig_http_room_lock("http://255.255.255.255:9", "800001", "s", true);
        QVERIFY(waitForAnswers(1));
        const int ret = webtest::ret_of(m_receiver->answers.first().record);
        // How the system reports this connection attempt depends on the network setup. With any
        // code other than 99 the case under test did not occur, so the test is skipped and not
        // failed.
        if (ret != 99)
            QSKIP(qPrintable(QString("this network answers the broadcast address with %1, not 99").arg(ret)));
        QVERIFY(!m_receiver->answers.first().ok);
        emit front()->sig_http_get_enum_bit_data(site());
        // The list was not cleared, so the second answer makes the count two. It shows that
        // requests still work after the unclassified error.
        QVERIFY(waitForAnswers(2));
        QCOMPARE(m_receiver->answers.at(1).signal, QString("sig_get_enum_data_respond"));
        QVERIFY(m_receiver->answers.at(1).ok);
        // value returns 0 for a missing key, so the 1 proves that the table was really read.
        QCOMPARE(m_receiver->answers.at(1).record.value<EnumBitData>().enum_bit_data.value("SIP"), 1);
    }

    // A whole visit against the demo data, then failures that carry the same secrets:
    // none of them may reach the log.
    void demoVisitAndLogHygiene()
    {
        webtest::LogCapture log;
        // The passwords leave the handler as hashes, so the hashes are what could turn up in a
        // logged address. Session, tokens and live key are added as the service hands them out.
        QStringList secrets{md5("orvdemo123"), md5("wrong password"), md5("2468")};

        emit front()->sig_http_login_request("demo@orvmeeting.local", "orvdemo123", site());
        QVERIFY(waitForAnswers(1));
        QVERIFY(m_receiver->answers.at(0).ok);
        const LoginRespond login = m_receiver->answers.at(0).record.value<LoginRespond>();
        QCOMPARE(login.ret, 0);
        QCOMPARE(login.name, QString::fromUtf8("演示老师"));
        QCOMPARE(login.user_id, QString("10001"));
        QCOMPARE(login.site_id, QString("1"));
        QCOMPARE(login.room_id, QString("800001"));
        QCOMPARE(login.room_servers, QVector<QString>{"127.0.0.1:7000"});
        QVERIFY(!login.session_id.isEmpty() && !login.room_token.isEmpty());
        secrets << login.session_id << login.room_token;

        emit front()->sig_http_relogin_request("demo@orvmeeting.local", "wrong password", site());
        emit front()->sig_http_refresh_session(site(), login.session_id, login.room_token);
        emit front()->sig_http_room_lock(site(), login.room_id, login.session_id, true);
        // A barrier: the parameter request that follows expects is_lock to be true, so the lock
        // must have been answered before it is sent. The count is one sign-in plus the three
        // requests above.
        QVERIFY(waitForAnswers(4));
        emit front()->sig_requestParams(site(), login.room_id, false, login.session_id, true);
        emit front()->sig_requestParams(site(), "800002", true, "", false);
        emit front()->sig_http_room_pass_validate(site(), "800002", md5("2468"));
        emit front()->sig_requestRoomToken(site(), "800002", QString::fromUtf8("访客"));
        emit front()->sig_getInvitedList(site(), login.user_id, login.session_id);
        emit front()->sig_createUserLive(site(), login.room_token, login.room_id, login.user_id, "live");
        QVERIFY(waitForAnswers(10));

        // The six requests after the barrier may be answered in any order, so answers are looked
        // up by signal. This works because the ten requests have ten different signals; a repeated
        // one would overwrite its predecessor.
        QHash<QString, webtest::Answer> by;
        for (const auto& a : m_receiver->answers)
            by.insert(a.signal, a);
        QCOMPARE(by["sig_relogin_token"].record.value<LoginRespond>().ret, 10001);
        QVERIFY(!by["sig_relogin_token"].record.value<LoginRespond>().msg.isEmpty());
        QCOMPARE(by["sig_refresh_session"].record.value<RefreshSession>().ret, 0);
        QCOMPARE(by["sig_room_lock_respond"].record.value<RoomLock>().ret, 0);
        QVERIFY(by["sig_get_param_respond_login"].record.value<ParamInfo>().is_lock);
        QCOMPARE(by["sig_get_param_respond"].record.value<ParamInfo>().signal_level, 2);
        QCOMPARE(by["sig_room_pass_invalidate"].record.value<PassValidate>().msg, QString("success"));
        const RoomToken token = by["sig_room_token_respond"].record.value<RoomToken>();
        QCOMPARE(token.ret, 0);
        QCOMPARE(token.name, QString::fromUtf8("访客"));
        secrets << token.room_token;
        const GetInviteListRespond list = by["sig_get_invite_list"].record.value<GetInviteListRespond>();
        QCOMPARE(list.room_list.size(), 4);  // the demo account's classes, own and invited
        const CreateLiveRespond live = by["sig_create_user_liver"].record.value<CreateLiveRespond>();
        QCOMPARE(live.ret, 0);
        // section with index 1 takes what follows the first "key=", so "...?key=abc" gives "abc".
        // Without such a part the result is empty, which the check in the loop at the end reports.
        secrets << live.publish_url.section("key=", 1);

        // Cleared so that the next two answers have the indexes 0 and 1. Their order does not
        // matter, as both must carry ret 0.
        m_receiver->answers.clear();
        emit front()->sig_destroyUserLive(site(), login.room_id, live.id);
        emit front()->sig_http_room_lock(site(), login.room_id, login.session_id, false);
        QVERIFY(waitForAnswers(2));
        QCOMPARE(webtest::ret_of(m_receiver->answers.at(0).record), 0);
        QCOMPARE(webtest::ret_of(m_receiver->answers.at(1).record), 0);

        // Failures with the same secrets in their queries.
        m_receiver->answers.clear();
        // Four kinds of failure follow: 404, 500, an unknown CA and a closed port. Qt's error
        // texts can contain the full address, query included, so failures are where a secret could
        // slip into the log.
        m_service.setOverride(kApi + "auth/refresh", 404, "{}");
        m_service.setOverride(kApi + "live/createUserLive", 500, "{}");
        emit front()->sig_http_refresh_session(site(), login.session_id, login.room_token);
        emit front()->sig_createUserLive(site(), login.room_token, login.room_id, login.user_id, "live");
        emit front()->sig_http_invite_outgoing_devs(m_untrusted->baseUrl(), "1", "5001", "800001", token.room_token);
        emit front()->sig_http_login_request("demo@orvmeeting.local", "orvdemo123",
                                              QString("http://127.0.0.1:%1").arg(webtest::closed_port()));
        QVERIFY(waitForAnswers(4));

        const QStringList lines = log.lines();
        // Ten answers, then two, then four make 16. Without this lower bound, an empty capture
        // would pass the searches below without having checked anything.
        QVERIFY(lines.filter("http respond code = ").size() >= 16);
        for (const QString& secret : secrets) {
            QVERIFY(!secret.isEmpty());
            const QStringList leaks = lines.filter(secret);
            QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join('\n')));
        }
        // Goes beyond the known secrets: no line may hold both a question mark and the API path,
        // which rules out logging a request address together with its query.
        QVERIFY(lines.filter("?").filter("orv2api").isEmpty());
    }
};

ORV_TEST_GUILESS_MAIN(TestHttpHandle)
#include "tst_httphandle.moc"
