// Room tokens: who signs them, what the room server accepts, and the web-service
// stand-in's replies with and without a room server of its own.
#include "roomtoken.h"
#include "support/testsupport.h"
#include "webstubservice.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using orvroom::RoomTokenClaims;
using orvroom::TokenCheck;

// Tests room tokens from the functions that make and check them up to the program that hands them
// out. A token is "orv1", the JSON payload and its HMAC-SHA256, the last two in base64url, joined
// by dots. The first tests call make_room_token and check_room_token at the fixed time kNow; the
// next call WebStubService in this process, and the last starts orvwebstub and asks it over HTTP.
// Service tests call load() before any request and use the real clock, since the service sets the
// expiry itself.
Q_DECLARE_METATYPE(TokenCheck)

namespace {

// The two keys have the same length and differ only in their bytes, so a check with the wrong one
// fails at the signature and not at the key's size.
const QByteArray kKey = QByteArray(orvroom::kRoomKeyBytes, '\x5a');
const QByteArray kOtherKey = QByteArray(orvroom::kRoomKeyBytes, '\x5b');
// Checks get the time as an argument; a constant keeps the expiry rows independent of the clock.
// The exp of 1800000060 written out in a row below is this plus 60.
constexpr qint64 kNow = 1800000000;

// Uid and name stay fixed while room, expiry and key vary by row. The name is not ASCII, so it
// also has to survive the way through UTF-8 and base64.
QByteArray token(const QString& room, qint64 exp, const QByteArray& key = kKey)
{
    return orvroom::make_room_token(RoomTokenClaims{"10001", QString::fromUtf8("演示老师"), room, exp}, key);
}

// The token with its payload replaced by other JSON and the old mac kept.
QByteArray with_payload(const QByteArray& signedToken, const QByteArray& json)
{
    // Splitting at dots is unambiguous because the base64url alphabet has none. The token passed
    // in needs at least two parts, or parts[1] is out of range.
    QList<QByteArray> parts = signedToken.split('.');
    parts[1] = json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return parts.join('.');
}

// The login request carries the password as lower-case MD5 hex, not as plain text.
QString md5(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

}  // namespace

class TestRoomToken : public QObject {
    Q_OBJECT
private:
    // Calls the service directly, without a socket. A body that is not a JSON object gives an
    // empty object, so the caller's comparisons fail on missing values.
    QJsonObject get(WebStubService& service, const QByteArray& target)
    {
        return QJsonDocument::fromJson(service.handle(target).body).object();
    }
    QJsonObject signIn(WebStubService& service)
    {
        return get(service, "/orv2api/v1/auth/login?email=demo%40orvmeeting.local&password=" +
                                md5("orvdemo123").toLatin1());
    }
    // The name is percent-encoded because it is not ASCII; the room goes in as it is, so it must
    // need no escaping.
    QJsonObject guestToken(WebStubService& service, const QByteArray& room)
    {
        return get(service, "/orv2api/v1/auth/get_room_token?room_id=" + room + "&name=" +
                                QUrl::toPercentEncoding(QString::fromUtf8("访客")));
    }
    void load(WebStubService& service)
    {
        QString error;
        // The path is joined from adjacent literals, so the build has to define ORV_SOURCE_DIR as
        // a quoted string.
        QVERIFY2(service.loadFile(QStringLiteral(ORV_SOURCE_DIR "/tools/webstub/demo-data.json"), &error),
                 qPrintable(error));
    }

private slots:
    void checks_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<QString>("room");
        // A column of an own enum type needs Q_DECLARE_METATYPE above, as Qt Test keeps row values
        // as meta-types.
        QTest::addColumn<TokenCheck>("expected");
        const QByteArray good = token("800001", kNow + 60);
        QTest::newRow("guest token for its room") << good << "800001" << TokenCheck::Valid;
        // The room "*" stands for every room, so 800003 is accepted without being named.
        QTest::newRow("account token for any room") << token("*", kNow + 60) << "800003" << TokenCheck::Valid;
        // An empty room skips the room comparison; signature and expiry still count.
        QTest::newRow("no room asked") << good << "" << TokenCheck::Valid;
        QTest::newRow("guest token for another room") << good << "800002" << TokenCheck::OtherRoom;
        QTest::newRow("expired") << token("800001", kNow - 1) << "800001" << TokenCheck::Expired;
        // A token is valid only while now is less than exp: at kNow it has already expired, at
        // kNow + 60 there is a minute left.
        QTest::newRow("expiring this second") << token("800001", kNow) << "800001" << TokenCheck::Expired;
        QTest::newRow("other key") << token("800001", kNow + 60, kOtherKey) << "800001" << TokenCheck::BadSignature;
        // The altered payload would open any room, and the unaltered one would give OtherRoom for
        // 800002. BadSignature therefore shows that the mac is checked before the payload's room
        // is believed.
        QTest::newRow("room changed after signing")
            << with_payload(good, R"({"uid":"10001","name":"x","room":"*","exp":1800000060})") << "800002"
            << TokenCheck::BadSignature;
        // Unpadded, the 32-byte mac takes 43 characters. Cutting 4 leaves 39, or 29 bytes: still
        // base64, so this is a wrong signature and not a malformed token.
        QTest::newRow("mac cut short") << good.left(good.size() - 4) << "800001" << TokenCheck::BadSignature;
        QTest::newRow("empty") << QByteArray() << "800001" << TokenCheck::Malformed;
        // mid(4) drops "orv1" and keeps the dot, so only the scheme name differs from a good
        // token.
        QTest::newRow("other scheme") << "orv2" + good.mid(4) << "800001" << TokenCheck::Malformed;
        // Appends one more field to a complete token; the extra text has to be refused, not
        // ignored.
        QTest::newRow("three parts") << good + ".x" << "800001" << TokenCheck::Malformed;
        QTest::newRow("not base64") << QByteArray("orv1.!!!.???") << "800001" << TokenCheck::Malformed;
        QTest::newRow("random secret of old") << QByteArray("0123456789abcdef0123456789abcdef") << "800001"
                                              << TokenCheck::Malformed;
        QTest::newRow("oversized") << "orv1." + QByteArray(8000, 'A') + ".AA" << "800001" << TokenCheck::Malformed;
    }
    void checks()
    {
        QFETCH(QByteArray, token);
        QFETCH(QString, room);
        QFETCH(TokenCheck, expected);
        RoomTokenClaims claims;
        QCOMPARE(orvroom::check_room_token(token, kKey, room, kNow, &claims), expected);
        // Claims are handed out only for a valid token. An expired or wrong-room token has a
        // correct mac, yet leaves uid empty, so a caller that overlooks the result has no identity
        // to use.
        QCOMPARE(claims.uid.isEmpty(), expected != TokenCheck::Valid);
    }

    // A correctly signed payload that lacks what the room server needs is no token.
    void signedPayloadWithoutFields_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("no uid") << QByteArray(R"({"name":"a","room":"1","exp":1900000000})");
        QTest::newRow("empty uid") << QByteArray(R"({"uid":"","name":"a","room":"1","exp":1900000000})");
        QTest::newRow("number uid") << QByteArray(R"({"uid":5,"name":"a","room":"1","exp":1900000000})");
        QTest::newRow("no room") << QByteArray(R"({"uid":"5","name":"a","exp":1900000000})");
        QTest::newRow("text exp") << QByteArray(R"({"uid":"5","name":"a","room":"1","exp":"1900000000"})");
        QTest::newRow("array") << QByteArray(R"([1,2])");
    }
    void signedPayloadWithoutFields()
    {
        QFETCH(QByteArray, payload);
        // The token is built by hand because RoomTokenClaims cannot express a missing or wrongly
        // typed field. The mac covers the raw JSON bytes, not their base64 text.
        const QByteArray mac = QMessageAuthenticationCode::hash(payload, kKey, QCryptographicHash::Sha256);
        const auto b64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
        const QByteArray signedToken = "orv1." + payload.toBase64(b64) + "." + mac.toBase64(b64);
        // The key is right, the expiry lies after kNow and the room asked is the payload's own
        // where it has one, so only the bad field can cause the refusal.
        QCOMPARE(orvroom::check_room_token(signedToken, kKey, "1", kNow), TokenCheck::Malformed);
    }

    void claimsComeBack()
    {
        RoomTokenClaims claims;
        QCOMPARE(orvroom::check_room_token(token("800001", kNow + 60), kKey, "800001", kNow, &claims),
                 TokenCheck::Valid);
        QCOMPARE(claims.uid, QString("10001"));
        QCOMPARE(claims.name, QString::fromUtf8("演示老师"));
        QCOMPARE(claims.room, QString("800001"));
        QCOMPARE(claims.exp, kNow + 60);
        // A key of 5 bytes gives an empty token instead of one signed with a short key.
        QVERIFY(orvroom::make_room_token(RoomTokenClaims{"1", "a", "*", kNow}, QByteArray(5, 'k')).isEmpty());
    }

    void keyFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("ok");
        QTest::newRow("32 bytes") << QByteArray(32, '\x01') << true;
        QTest::newRow("31 bytes") << QByteArray(31, '\x01') << false;
        // One byte too many is refused as well; the file is not cut to length, so a trailing
        // newline from an editor makes a key file invalid.
        QTest::newRow("33 bytes") << QByteArray(33, '\x01') << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void keyFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, ok);
        QTemporaryDir dir;
        QFile file(dir.filePath("room.key"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing writes out the buffered bytes before read_room_key opens the file by name.
        file.close();
        QByteArray key;
        QString error;
        QCOMPARE(orvroom::read_room_key(file.fileName(), &key, &error), ok);
        // On failure the key stays empty, so no partial key can be used.
        QCOMPARE(key, ok ? content : QByteArray());
        QCOMPARE(error.isEmpty(), ok);
        // The error argument may be left out.
        QVERIFY(!orvroom::read_room_key(dir.filePath("missing.key"), &key));
    }

    // Without a room server the stand-in answers as it always did: the data file's
    // servers and random tokens.
    void stubWithoutRoomServer()
    {
        WebStubService service;
        load(service);
        const QJsonObject login = signIn(service);
        QCOMPARE(login.value("room_servers").toArray(), QJsonArray{"127.0.0.1:7000"});
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(login.value("room_token").toString()).hasMatch());
        const QJsonObject guest = guestToken(service, "800002");
        QCOMPARE(guest.value("room_servers").toArray(), QJsonArray{"127.0.0.1:7000"});
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(guest.value("room_token").toString()).hasMatch());
        const QByteArray sid = QUrl::toPercentEncoding(login.value("session_id").toString());
        // The room token is random, so an equal value shows that the session keeps its token and
        // single_login does not make a new one.
        QCOMPARE(get(service, "/orv2api/v1/auth/single_login?session_id=" + sid).value("room_token"),
                 login.value("room_token"));
    }

    void stubWithRoomServer()
    {
        WebStubService service;
        load(service);
        // Has to come before the sign-in, whose reply already names the server and carries a token
        // signed with this key. The address differs from the data file's, which shows that it
        // takes its place.
        service.setRoomServer("ws://127.0.1.1:9000", kKey);
        // Read before the requests, so the tokens are issued at this second or later and the lower
        // bound on exp below holds.
        const qint64 now = QDateTime::currentSecsSinceEpoch();

        const QJsonObject login = signIn(service);
        QCOMPARE(login.value("room_servers").toArray(), QJsonArray{"ws://127.0.1.1:9000"});
        RoomTokenClaims claims;
        const QByteArray accountToken = login.value("room_token").toString().toLatin1();
        // The sign-in named no room; the account's token passes for 800003 because its room is
        // "*".
        QCOMPARE(orvroom::check_room_token(accountToken, kKey, "800003", now, &claims), TokenCheck::Valid);
        QCOMPARE(claims.uid, QString("10001"));
        QCOMPARE(claims.name, login.value("name").toString());
        QCOMPARE(claims.room, QString("*"));
        // An account token has to last more than an hour from its issue.
        QVERIFY(claims.exp > now + 3600);
        QCOMPARE(orvroom::check_room_token(accountToken, kOtherKey, "800003", now), TokenCheck::BadSignature);

        // The token refreshes the session it came with.
        const QByteArray sid = QUrl::toPercentEncoding(login.value("session_id").toString());
        QCOMPARE(get(service, "/orv2api/v1/auth/refresh?session_id=" + sid + "&room_token=" +
                                  QUrl::toPercentEncoding(login.value("room_token").toString()))
                     .value("ret")
                     .toInt(),
                 0);

        const QJsonObject guest = guestToken(service, "800002");
        QCOMPARE(guest.value("room_servers").toArray(), QJsonArray{"ws://127.0.1.1:9000"});
        // This variable hides the member function of the same name, which is why the last check
        // calls it through this->.
        const QByteArray guestToken = guest.value("room_token").toString().toLatin1();
        QCOMPARE(orvroom::check_room_token(guestToken, kKey, "800002", now, &claims), TokenCheck::Valid);
        // The uid inside the token has to be the user_id that the reply tells the guest, or client
        // and room server would know the guest by different ids.
        QCOMPARE(claims.uid, guest.value("user_id").toString());
        QCOMPARE(claims.name, QString::fromUtf8("访客"));
        // Unlike the account's token, a guest's is bound to the room it was asked for.
        QCOMPARE(orvroom::check_room_token(guestToken, kKey, "800001", now), TokenCheck::OtherRoom);
        // A room the service does not know gets no token at all.
        QCOMPARE(this->guestToken(service, "9").value("ret").toInt(), 10103);
    }

    void programOptions()
    {
        QTemporaryDir dir;
        QFile keyFile(dir.filePath("room.key"));
        QVERIFY(keyFile.open(QIODevice::WriteOnly));
        keyFile.write(kKey);
        keyFile.close();

        QProcess stub;
        // Port 0 lets the system pick a free port, so parallel runs do not collide; the real
        // address is read from the program's first output line.
        stub.start(orvtest::app_binary("orvwebstub"),
                   {"--port", "0", "--room-server", "ws://127.0.0.1:9001", "--room-key", keyFile.fileName()});
        QVERIFY(stub.waitForReadyRead(10000));
        const QRegularExpressionMatch url =
            QRegularExpression("on (http://127\\.0\\.0\\.1:\\d+)").match(QString::fromUtf8(stub.readLine()));
        QVERIFY(url.hasMatch());
        QNetworkAccessManager manager;
        QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(
            url.captured(1) + "/orv2api/v1/auth/login?email=demo%40orvmeeting.local&password=" + md5("orvdemo123"))));
        // The reply arrives through this thread's event loop, which the macro keeps running while
        // it waits; a blocking wait would never see it finish.
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        const QJsonObject login = QJsonDocument::fromJson(reply->readAll()).object();
        // The caller owns the reply. It is deleted after its body has been read and outside its
        // own signals.
        delete reply;
        QCOMPARE(login.value("room_servers").toArray(), QJsonArray{"ws://127.0.0.1:9001"});
        // Checking with kKey shows that the program signs with the key file's content.
        QCOMPARE(orvroom::check_room_token(login.value("room_token").toString().toLatin1(), kKey, "800001",
                                           QDateTime::currentSecsSinceEpoch()),
                 TokenCheck::Valid);
        stub.terminate();
        // QProcess kills a program that is still running when it is destroyed; waiting here shows
        // that it ends on terminate().
        QVERIFY(stub.waitForFinished(5000));

        // Options that cannot work stop the program before it serves.
        const QList<QStringList> wrong{
            {"--room-server", "ws://127.0.0.1:9001"},
            {"--room-key", keyFile.fileName()},
            {"--room-server", "http://127.0.0.1:9001", "--room-key", keyFile.fileName()},
            {"--room-server", "ws://127.0.0.1:9001", "--room-key", dir.filePath("missing")},
            {"--host", "0.0.0.0", "--lan"},  // one address of the machine, never all of them
        };
        // The first four sets break the room server's pair of options: one given without the
        // other, an http address, or a key file that does not exist.
        for (const QStringList& args : wrong) {
            QProcess bad;
            bad.start(orvtest::app_binary("orvwebstub"), QStringList{"--port", "0"} + args);
            // A program that accepted the options would go on serving and not finish, so it fails
            // here after ten seconds.
            QVERIFY(bad.waitForFinished(10000));
            QCOMPARE(bad.exitCode(), 2);
        }
    }
};

ORV_TEST_GUILESS_MAIN(TestRoomToken)
#include "tst_roomtoken.moc"
