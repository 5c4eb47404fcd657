// The reply parsers: the contract's keys, types and order, the service's error
// codes, and bodies of any shape, which must end in a failure the receiver can show.
#include "webclient/paramparser.h"
#include "webclient/replyparsers.h"
#include "support/connectionguard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Feeds reply texts to the parsers and checks the returned flag, the error text and the filled
// record. run picks a parser by name, call runs it on a fresh record, and a fields overload
// flattens that record into a map, so one test body can serve records of different types and a
// data row states just the keys it cares about. Some slots call a parser directly instead, because
// they check the shared gallery grid values or the copying of a record, which the map does not
// show.
QString missing(const char* key)
{
    return QString::fromUtf8("协议版本不匹配，缺少关键字%1!").arg(key);
}

// Turns a list into one text so that it can be compared like a plain field: "a:1" and "b:2" give
// "a:1,b:2", and an empty list gives an empty text.
QString join(const QVector<QString>& v)
{
    return QStringList(v.toList()).join(',');
}

// The map keys are the names that data rows use in their expected values. A key that is absent
// here reads as an empty text in the comparison, so a new key in a row has to be added to the
// overload as well.
QVariantMap fields(const LoginRespond& r)
{
    return {{"ret", r.ret}, {"msg", r.msg}, {"name", r.name}, {"room_id", r.room_id}, {"room_token", r.room_token},
            {"session_id", r.session_id}, {"user_id", r.user_id}, {"site_id", r.site_id},
            {"room_servers", join(r.room_servers)}};
}
QVariantMap fields(const UpdateInfo& r)
{
    return {{"ret", r.ret}, {"msg", r.msg}, {"last_version", r.last_version}, {"must_upgrade", r.must_upgrade},
            {"need_upgrade", r.need_upgrade}};
}
QVariantMap fields(const RoomToken& r)
{
    return {{"ret", r.ret}, {"msg", r.msg}, {"name", r.name}, {"room_id", r.room_id}, {"room_token", r.room_token},
            {"site_id", r.site_id}, {"user_id", r.user_id}, {"room_servers", join(r.room_servers)}};
}
// Entries are written as key=number, so a map with SIP set to 1 reads "SIP=1".
QVariantMap fields(const EnumBitData& r)
{
    QStringList entries;
    for (auto it = r.enum_bit_data.begin(); it != r.enum_bit_data.end(); ++it)
        entries << it.key() + "=" + QString::number(it.value());
    return {{"ret", r.ret}, {"msg", r.msg}, {"enum_bit_data", entries.join(',')}};
}
// Parts of a device are joined by '|' and devices by ';'. A device with default members therefore
// reads "||||0": four empty texts and the number 0. The count lets a row check the list's length
// without spelling out its content.
QVariantMap fields(const OutgoingDevs& r)
{
    QStringList devices;
    for (const auto& d : r.data)
        devices << QStringList{d.id, d.name, d.site_id, d.device_type, QString::number(d.protocol_type)}.join('|');
    return {{"ret", r.ret}, {"msg", r.msg}, {"data", devices.join(';')}, {"count", r.data.size()}};
}
QVariantMap fields(const InviteDevRespond& r)
{
    return {{"ret", r.ret}, {"msg", r.msg}, {"device_id", r.device_id}};
}
// Overload resolution prefers an exact match, so this one takes the records that have no overload
// of their own and are checked by ret and msg alone.
QVariantMap fields(const RespondBase& r)
{
    return {{"ret", r.ret}, {"msg", r.msg}};
}
QVariantMap fields(const CreateLiveRespond& r)
{
    return {{"ret", r.ret}, {"msg", r.msg}, {"id", r.id}, {"rtmp_url", r.rtmp_url}, {"hls_url", r.hls_url},
            {"publish_url", r.publish_url}};
}
// The order is id, room_id, rtmp_url, hls_url, which is not the order of the members in the JSON
// rows.
QVariantMap fields(const GetRoomLiveRespond& r)
{
    QStringList lives;
    for (const auto& l : r.data)
        lives << QStringList{l.id, l.room_id, l.rtmp_url, l.hls_url}.join('|');
    return {{"ret", r.ret}, {"msg", r.msg}, {"data", lives.join(';')}, {"count", r.data.size()}};
}
QVariantMap fields(const GetInviteListRespond& r)
{
    QStringList rooms;
    for (const auto& m : r.room_list)
        rooms << QStringList{m.room_id, m.owner_id, m.start_time, m.end_time, m.topic, m.description, m.host_id}.join('|');
    return {{"ret", r.ret}, {"msg", r.msg}, {"room_list", rooms.join(';')}, {"count", r.room_list.size()}};
}
// Room parameter rows can check just the members listed here; another one needs an entry first.
QVariantMap fields(const ParamInfo& r)
{
    return {{"ret", r.ret}, {"msg", r.msg}, {"is_lock", r.is_lock}, {"is_meeting_code_on", r.is_meeting_code_on},
            {"video_codec", r.video_codec}, {"resolution", r.resolution}, {"frame_rate", r.frame_rate},
            {"signal_level", r.signal_level}, {"sampling_time", r.sampling_time},
            {"network_status", r.network_status}, {"singlescreen_maxuser_gallery", r.singlescreen_maxuser_gallery}};
}

// Record is deduced from the parser's pointer argument, which also selects the fields overload.
// The record is flattened after a failure too, so rows can check what was filled before the parser
// stopped.
template <class Record>
bool call(bool (*parser)(const QString&, Record*, QString*), const QString& body, QVariantMap* out, QString* error)
{
    Record record;
    const bool ok = parser(body, &record, error);
    *out = fields(record);
    return ok;
}

bool run(const QString& name, const QString& body, QVariantMap* out, QString* error)
{
    if (name == "login") return call(parse_login_respond, body, out, error);
    if (name == "update") return call(parse_update_info, body, out, error);
    if (name == "room_token") return call(parse_room_token, body, out, error);
    if (name == "param") return call(parse_param_info, body, out, error);
    if (name == "enum") return call(parse_enum_bit_data, body, out, error);
    if (name == "devs") return call(parse_outgoing_devs, body, out, error);
    if (name == "invite") return call(parse_invite_dev_respond, body, out, error);
    if (name == "pass") return call(parse_pass_validate, body, out, error);
    if (name == "lock") return call(parse_room_lock, body, out, error);
    if (name == "refresh") return call(parse_refresh_session, body, out, error);
    if (name == "create_live") return call(parse_create_live_respond, body, out, error);
    if (name == "destroy_live") return call(parse_destroy_live_respond, body, out, error);
    if (name == "lives") return call(parse_get_room_live_respond, body, out, error);
    if (name == "invite_list") return call(parse_get_invite_list_respond, body, out, error);
    // An unknown name aborts the program, because returning false would look like a parser that
    // refused its body. The return after it is not reached.
    qFatal("unknown parser");
    return false;
}

// hostileBodies_data walks this list, so a new parser needs an entry here as well as a branch in
// run to be tried with the malformed bodies.
const QStringList kParsers{"login", "update", "room_token", "param", "enum", "devs", "invite",
                           "pass", "lock", "refresh", "create_live", "destroy_live", "lives", "invite_list"};

QByteArray doc(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A complete room-parameter "data" object.
QJsonObject full_params()
{
    // Tests take a copy and change or remove single keys. The meeting code, network_status,
    // signal_level and sampling_time keys are left out, which lets rows show that a reply without
    // them is accepted and what the record then holds.
    return QJsonObject{{"force_used", true}, {"only_host_desktop_share", false}, {"only_host_invite_device", true},
                       {"is_lock", true}, {"is_have_password", false}, {"is_auto_record", false},
                       {"have_dicom", false}, {"room_password", "pw"}, {"audio_codec", "opus"},
                       {"record_kind", "local"}, {"resolution", "1280*720"}, {"videoquality_center", "high"},
                       {"videoquality_gallery", "mid"}, {"videoquality_thumbnail", "low"}, {"video_codec", "vp8"},
                       {"max_bandwidth", 2000}, {"min_bandwidth", 100}, {"singlescreen_maxuser_gallery", 16},
                       {"frame_rate", 25}, {"room_type", 2}};
}

QByteArray params_reply(const QJsonObject& data)
{
    // With ret 0 the room parameter parser requires both msg and data, so the wrapper supplies the
    // two and a failing row fails for the key it changed.
    return doc(QJsonObject{{"ret", 0}, {"msg", "ok"}, {"data", data}});
}

}  // namespace

// The slots run in one process, so g_gallery_grid_cols and g_gallery_grid_rows carry over from one
// to the next. A slot that reads them first sets them with a successful parse of its own.
class TestReplyParsers : public QObject {
    Q_OBJECT
private slots:
    void freshRecords()
    {
        // A record starts at -1 because 0 means success: a parse that stops early must not leave a
        // record that looks like a good reply.
        QCOMPARE(LoginRespond().ret, -1);
        QCOMPARE(UpdateInfo().ret, -1);
        QCOMPARE(RoomToken().ret, -1);
        QCOMPARE(ParamInfo().ret, -1);
        // This flag starts as true, so a reply without the key leaves the meeting code switched
        // on.
        QVERIFY(ParamInfo().is_meeting_code_on);
        QVERIFY(!ParamInfo().network_status);
        QCOMPARE(EnumBitData().ret, -1);
        QCOMPARE(OutgoingDevs().ret, -1);
        QCOMPARE(InviteDevRespond().ret, -1);
        QCOMPARE(PassValidate().ret, -1);
        QCOMPARE(CreateLiveRespond().ret, -1);
        QCOMPARE(GetRoomLiveRespond().ret, -1);
        QCOMPARE(GetInviteListRespond().ret, -1);
        QVERIFY(LoginRespond().msg.isEmpty() && GetInviteListRespond().room_list.isEmpty());
    }

    // Bodies of any shape: never an exception, always a failure with a text, never ret 0.
    void hostileBodies_data()
    {
        QTest::addColumn<QString>("parser");
        QTest::addColumn<QString>("body");
        // The brackets are balanced, so this text is hard for its depth and not for broken syntax.
        const QString deep = QString(5000, '[') + QString(5000, ']');
        // Every level carries a valid ret and msg. The parsers that read nothing else get this
        // body too, so it has to be refused for its depth although its outermost members are well
        // formed.
        const QString deepObject = QString("{\"ret\":0,\"msg\":\"m\",\"data\":").repeated(3000) + "1" + QString(3000, '}');
        // Several bodies would turn into success through a careless conversion: 0.5 cut to an int
        // is 0, and 4294967296, which is 2^32, keeps just zero bits when reduced to 32 bits.
        const QList<QPair<const char*, QString>> bodies{
            {"empty", ""},
            {"not JSON", "<html>502 Bad Gateway</html>"},
            {"array", "[]"},
            {"text", "\"x\""},
            {"number", "5"},
            {"null", "null"},
            {"ret as text", "{\"ret\":\"0\"}"},
            {"ret null", "{\"ret\":null,\"msg\":\"m\"}"},
            {"ret fraction", "{\"ret\":0.5,\"msg\":\"m\"}"},
            {"ret beyond 32 bits", "{\"ret\":4294967296,\"msg\":\"m\"}"},
            {"msg as number", "{\"ret\":7,\"msg\":5}"},
            {"data as array", "{\"ret\":0,\"msg\":\"m\",\"data\":[1,2]}"},
            {"data as text", "{\"ret\":0,\"msg\":\"m\",\"data\":\"x\",\"enum_bit_data\":[]}"},
            {"deep nesting", deep},
            {"deep objects", deepObject},
            {"truncated", "{\"ret\":0,\"msg\":\"m\",\"name\":\"a"},
        };
        // To the parsers of "ret" and "msg" only, a "data" member is no part of the reply.
        const QStringList plain{"pass", "lock", "refresh", "destroy_live"};
        for (const QString& parser : kParsers) {
            for (const auto& body : bodies) {
                // The row's name decides: both bodies named "data as ..." hold ret 0 and a text
                // msg, which is a good reply for these four parsers. A new body with a malformed
                // data member needs a name that begins the same way. With 14 parsers and 16
                // bodies, 224 combinations less 8 leave 216 rows.
                if (plain.contains(parser) && QByteArray(body.first).startsWith("data"))
                    continue;
                QTest::addRow("%s, %s", qPrintable(parser), body.first) << parser << body.second;
            }
        }
    }
    void hostileBodies()
    {
        QFETCH(QString, parser);
        QFETCH(QString, body);
        QVariantMap out;
        QString error;
        const bool ok = run(parser, body, &out, &error);
        if (ok) {
            // Only a non-zero code of the service may pass, and then with its text.
            QVERIFY2(out.value("ret").toInt() != 0 && out.value("ret").toInt() != -1, qPrintable(body.left(80)));
            return;
        }
        // After a failure ret may still be -1 or may already hold the service's code, but it must
        // not read as success.
        QVERIFY(out.value("ret").toInt() != 0);
        QVERIFY2(!error.isEmpty(), qPrintable(parser + ": " + body.left(80)));
    }

    // A row gives the parser's name, the body, the returned flag, the exact error text, empty on
    // success, and those fields whose values matter.
    void contract_data()
    {
        QTest::addColumn<QString>("parser");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QVariantMap>("expect");

        auto row = [](const char* name, const char* parser, const QString& body, bool ok, const QString& error,
                      const QVariantMap& expect) { QTest::newRow(name) << QString(parser) << body << ok << error << expect; };
        // The closing brace is left off so that rows can append more members before it. There is
        // no msg, which shows that a login with ret 0 does not need one.
        const QString loginOk = "{\"ret\":0,\"name\":\"张三\",\"room_id\":\"8001\",\"room_token\":\"t\","
                                "\"session_id\":\"s\",\"user_id\":123,\"site_id\":7";

        // A refused login must bring its msg, unlike a refused room token or enum reply, where the
        // code alone is accepted further down.
        row("login: only ret 10001", "login", "{\"ret\":10001}", false, missing("msg"), {});
        row("login: ret 10001 with msg", "login", "{\"ret\":10001,\"msg\":\"密码错误\"}", true, "",
            {{"ret", 10001}, {"msg", "密码错误"}, {"name", ""}, {"session_id", ""}});
        row("login: numbers as decimal text", "login", loginOk + "}", true, "",
            {{"ret", 0}, {"user_id", "123"}, {"site_id", "7"}, {"name", "张三"}, {"room_servers", ""}, {"msg", ""}});
        // 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992, and
        // 18446744073709551615 is 2^64 - 1, too large for a signed 64-bit integer. Both must
        // arrive digit for digit.
        row("login: 64-bit ids keep every digit", "login",
            "{\"ret\":0,\"name\":\"n\",\"room_id\":\"r\",\"room_token\":\"t\",\"session_id\":\"s\","
            "\"user_id\":9007199254740993,\"site_id\":18446744073709551615}",
            true, "", {{"user_id", "9007199254740993"}, {"site_id", "18446744073709551615"}});
        row("login: servers in order", "login", loginOk + ",\"room_servers\":[\"a:1\",\"b:2\"]}", true, "",
            {{"room_servers", "a:1,b:2"}});
        // The members read before the gap are filled, yet ret stays -1, so code that looks at ret
        // alone does not take the half-filled record for a login.
        row("login: no session id", "login",
            "{\"ret\":0,\"name\":\"n\",\"room_id\":\"r\",\"room_token\":\"t\",\"user_id\":1,\"site_id\":1}", false,
            missing("session_id"), {{"name", "n"}, {"room_id", "r"}, {"room_token", "t"}, {"ret", -1}});
        row("login: name as number", "login",
            "{\"ret\":0,\"name\":5,\"room_id\":\"r\",\"room_token\":\"t\",\"session_id\":\"s\",\"user_id\":1,\"site_id\":1}",
            false, missing("name"), {});
        // A value of the wrong type is reported like an absent key. Here user_id must be a number,
        // whereas the room token reply wants site_id as text.
        row("login: user id as text", "login",
            "{\"ret\":0,\"name\":\"n\",\"room_id\":\"r\",\"room_token\":\"t\",\"session_id\":\"s\",\"user_id\":\"1\",\"site_id\":1}",
            false, missing("user_id"), {});
        row("login: ret null", "login", "{\"ret\":null,\"msg\":\"x\"}", false, missing("ret"), {});
        row("login: not JSON", "login", "garbage", false, "解析logindata失败", {{"ret", -1}});

        row("update: complete", "update",
            "{\"ret\":0,\"last_version\":\"v3.6\",\"must_upgrade\":false,\"need_upgrade\":true}", true, "",
            {{"last_version", "v3.6"}, {"need_upgrade", true}, {"must_upgrade", false}});
        row("update: refused", "update", "{\"ret\":3,\"msg\":\"no\"}", true, "", {{"ret", 3}, {"msg", "no"}});
        // The text "false" is not accepted as a flag. last_version is already filled, because it
        // is read before must_upgrade.
        row("update: flag as text", "update",
            "{\"ret\":0,\"last_version\":\"v\",\"must_upgrade\":\"false\",\"need_upgrade\":true}", false,
            missing("must_upgrade"), {{"last_version", "v"}});

        // The code passes without a msg and leaves the text empty, so the receiver has to go by
        // ret.
        row("room token: 10103 alone", "room_token", "{\"ret\":10103}", true, "", {{"ret", 10103}, {"msg", ""}});
        row("room token: complete", "room_token",
            "{\"ret\":0,\"name\":\"访客\",\"room_id\":\"1\",\"room_token\":\"t\",\"site_id\":\"1\",\"user_id\":\"g1\","
            "\"room_servers\":[\"s\"]}",
            true, "", {{"name", "访客"}, {"user_id", "g1"}, {"room_servers", "s"}});
        row("room token: site id as number", "room_token",
            "{\"ret\":0,\"name\":\"n\",\"room_id\":\"1\",\"room_token\":\"t\",\"site_id\":1,\"user_id\":\"g\"}", false,
            missing("site_id"), {});
        row("room token: not JSON", "room_token", "", false, "解析roomtoken失败", {});

        // A null entry is skipped and not stored as 0, so H323 does not appear in the map.
        row("enum: one number, one null", "enum",
            "{\"ret\":0,\"msg\":\"ok\",\"enum_bit_data\":{\"proto_type\":{\"SIP\":1,\"H323\":null}}}", true, "",
            {{"enum_bit_data", "SIP=1"}});
        // Without proto_type the map is just empty and the reply is good, but a reply with ret 0
        // and no enum_bit_data at all fails.
        row("enum: no proto_type", "enum", "{\"ret\":0,\"msg\":\"ok\",\"enum_bit_data\":{}}", true, "",
            {{"enum_bit_data", ""}});
        row("enum: no enum_bit_data", "enum", "{\"ret\":0,\"msg\":\"ok\"}", false, "无法解析enum_bit_data字段", {});
        row("enum: refused", "enum", "{\"ret\":9}", true, "", {{"ret", 9}});

        // A null element still becomes a device, with default members, so the count is 2. In the
        // complete one the numbers 5 and 1 turn into text.
        row("devices: null then complete", "devs",
            "{\"ret\":0,\"msg\":\"ok\",\"data\":[null,{\"device_type\":\"t\",\"id\":5,\"site_id\":1,\"name\":\"终端\","
            "\"protocol_type\":2}]}",
            true, "", {{"count", 2}, {"data", "||||0;5|终端|1|t|2"}});
        // The first device stays in the list although the parse fails, and the incomplete second
        // one is not added, hence the count of 1.
        row("devices: element without name", "devs",
            "{\"ret\":0,\"msg\":\"ok\",\"data\":[{\"device_type\":\"t\",\"id\":5,\"site_id\":1,\"name\":\"a\","
            "\"protocol_type\":2},{\"device_type\":\"t\",\"id\":6,\"site_id\":1}]}",
            false, missing("name"), {{"count", 1}});
        // Unlike null, a number as element is an error. It has no members, so the message names
        // device_type, the first key asked for.
        row("devices: element a number", "devs", "{\"ret\":0,\"msg\":\"ok\",\"data\":[7]}", false, missing("device_type"), {});
        row("devices: no data", "devs", "{\"ret\":0,\"msg\":\"ok\"}", false, "获取外部设备，无法解析data字段", {});

        // device_id is required even in a refusal, and ret already holds the service's 2 when the
        // parse fails, whereas a login that fails on a key keeps -1.
        row("invite: ret 2 without device", "invite", "{\"ret\":2}", false, missing("device_id"), {{"ret", 2}});
        row("invite: refused with device", "invite", "{\"ret\":2,\"device_id\":77}", true, "",
            {{"ret", 2}, {"device_id", "77"}, {"msg", ""}});
        row("invite: refused with msg", "invite", "{\"ret\":10010,\"msg\":\"设备忙\",\"device_id\":77}", true, "",
            {{"ret", 10010}, {"device_id", "77"}, {"msg", "设备忙"}});
        // msg is optional for this parser, so one of the wrong type is dropped and does not fail
        // the reply.
        row("invite: msg not text", "invite", "{\"ret\":10010,\"msg\":5,\"device_id\":77}", true, "",
            {{"ret", 10010}, {"device_id", "77"}, {"msg", ""}});

        row("lock: refused with msg", "lock", "{\"ret\":10004,\"msg\":\"过期\"}", true, "", {{"ret", 10004}, {"msg", "过期"}});
        // This parser wants msg on success too, and without it ret is not taken over.
        row("lock: no msg", "lock", "{\"ret\":0}", false, missing("msg"), {{"ret", -1}});
        row("pass: success", "pass", "{\"ret\":0,\"msg\":\"success\"}", true, "", {{"msg", "success"}});
        row("refresh: ret null", "refresh", "{\"ret\":null,\"msg\":\"m\"}", false, missing("ret"), {});
        row("destroy live: done", "destroy_live", "{\"ret\":0,\"msg\":\"ok\"}", true, "", {{"ret", 0}});

        // The error names data although msg is absent as well, so the outer msg is not a
        // requirement of a successful reply here.
        row("create live: no data", "create_live", "{\"ret\":0}", false, "获取直播信息，无法解析data字段", {});
        row("create live: refused without data", "create_live", "{\"ret\":3,\"msg\":\"no\"}", true, "",
            {{"ret", 3}, {"msg", "no"}});
        // On success the msg inside data takes the place of the outer one.
        row("create live: msg from data", "create_live",
            "{\"ret\":0,\"msg\":\"top\",\"data\":{\"msg\":\"inner\",\"id\":\"l1\",\"rtmp_url\":\"r\",\"hls_url\":\"h\","
            "\"publish_url\":\"p\"}}",
            true, "", {{"msg", "inner"}, {"id", "l1"}, {"publish_url", "p"}});

        row("lives: two", "lives",
            "{\"ret\":0,\"msg\":\"ok\",\"data\":[{\"id\":\"1\",\"rtmp_url\":\"r\",\"hls_url\":\"h\",\"room_id\":\"9\"},"
            "{\"id\":\"2\",\"rtmp_url\":\"r2\",\"hls_url\":\"h2\",\"room_id\":\"9\"}]}",
            true, "", {{"count", 2}, {"data", "1|9|r|h;2|9|r2|h2"}});
        // A null element fails here, while the device list turns one into a default entry.
        row("lives: null element", "lives", "{\"ret\":0,\"msg\":\"ok\",\"data\":[null]}", false, missing("id"), {});
        row("lives: refused", "lives", "{\"ret\":5,\"msg\":\"no\"}", true, "", {{"ret", 5}});

        const QString meeting = "{\"room_id\":\"1\",\"owner_id\":\"2\",\"start_time\":\"100\",\"end_time\":\"200\","
                                "\"topic\":\"数学\",\"description\":\"d\",\"host_id\":\"3\"}";
        row("invite list: three", "invite_list",
            "{\"ret\":0,\"msg\":\"ok\",\"data\":{\"room_list\":[" + meeting + "," + meeting + "," + meeting + "]}}", true,
            "", {{"count", 3}});
        // A data object without room_list means no meetings and is a good reply, but a reply
        // without data is an error in the next row.
        row("invite list: data without room_list", "invite_list", "{\"ret\":0,\"msg\":\"ok\",\"data\":{}}", true, "",
            {{"count", 0}});
        row("invite list: no data", "invite_list", "{\"ret\":0,\"msg\":\"ok\"}", false, "获取会议列表，无法解析data字段",
            {{"ret", -1}});
        // The times must be text. The meeting that breaks off at start_time is not added, so the
        // list stays empty.
        row("invite list: start time as number", "invite_list",
            "{\"ret\":0,\"msg\":\"ok\",\"data\":{\"room_list\":[{\"room_id\":\"1\",\"owner_id\":\"2\",\"start_time\":100}]}}",
            false, missing("start_time"), {{"count", 0}});
    }
    void contract()
    {
        QFETCH(QString, parser);
        QFETCH(QString, body);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        QFETCH(QVariantMap, expect);
        QVariantMap out;
        QString text;
        QCOMPARE(run(parser, body, &out, &text), ok);
        QCOMPARE(text, error);
        // Checked for each failing row, whether or not its expected map mentions ret.
        if (!ok)
            QVERIFY(out.value("ret").toInt() != 0);
        // Both sides are compared as text, so a bool true and the text "true" match. Fields that a
        // row does not list are not checked.
        for (auto it = expect.begin(); it != expect.end(); ++it)
            QCOMPARE(out.value(it.key()).toString(), it.value().toString());
    }

    void invitationListCopies()
    {
        const QString meeting = "{\"room_id\":\"%1\",\"owner_id\":\"o\",\"start_time\":\"1\",\"end_time\":\"2\","
                                "\"topic\":\"t\",\"description\":\"d\",\"host_id\":\"h\"}";
        GetInviteListRespond parsed;
        QString error;
        QVERIFY(parse_get_invite_list_respond("{\"ret\":0,\"msg\":\"ok\",\"data\":{\"room_list\":[" + meeting.arg(1) + ","
                                                  + meeting.arg(2) + "," + meeting.arg(3) + "]}}",
                                              &parsed, &error));
        // The copy is assigned before the source changes, so the topic "t" in kept shows that the
        // two records do not share their meetings.
        GetInviteListRespond kept;
        kept = parsed;
        parsed.room_list[0].topic = "changed";
        QCOMPARE(kept.room_list.size(), 3);
        QCOMPARE(kept.room_list.at(0).topic, QString("t"));
        QCOMPARE(kept.room_list.at(2).room_id, QString("3"));
        QCOMPARE(kept.room_list.at(1).host_id, QString("h"));
    }

    void roomParameters_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QVariantMap>("expect");

        // A non-zero code ends the parse with success and without data, so the parameters keep
        // their initial values, such as is_lock false.
        QTest::newRow("10501 without data") << doc({{"ret", 10501}, {"msg", "closed"}}) << true << ""
                                            << QVariantMap{{"ret", 10501}, {"msg", "closed"}, {"is_lock", false}};
        QTest::newRow("ret 0 without msg") << doc({{"ret", 0}, {"data", full_params()}}) << false << missing("msg")
                                           << QVariantMap{{"ret", -1}};
        QTest::newRow("ret 0 without data") << doc({{"ret", 0}, {"msg", "ok"}}) << false
                                            << QString::fromUtf8("获取参数，解析字段data失败") << QVariantMap{};
        QTest::newRow("data as array") << doc({{"ret", 0}, {"msg", "ok"}, {"data", QJsonArray{1}}}) << false
                                       << QString::fromUtf8("获取参数，解析字段data失败") << QVariantMap{};
        QTest::newRow("complete, no meeting code key")
            << params_reply(full_params()) << true << ""
            << QVariantMap{{"ret", 0}, {"is_meeting_code_on", true}, {"is_lock", true}, {"video_codec", "vp8"},
                           {"frame_rate", 25}, {"network_status", false}};
        QJsonObject p = full_params();
        // signal_level is in the reply but must read 0: the samples are taken over just when
        // network_status is true.
        p.insert("network_status", false);
        p.insert("signal_level", 5);
        QTest::newRow("network off keeps samples 0") << params_reply(p) << true << "" << QVariantMap{{"signal_level", 0}};
        // With the network on, 5 is read, and the absent sampling_time stays 0 without failing the
        // reply.
        p.insert("network_status", true);
        QTest::newRow("network on, one sample") << params_reply(p) << true << ""
                                                << QVariantMap{{"signal_level", 5}, {"sampling_time", 0}};
        p = full_params();
        // The result shows the reading order: is_lock and resolution come before video_codec and
        // are filled, frame_rate comes later and is still 0.
        p.remove("video_codec");
        QTest::newRow("no video codec") << params_reply(p) << false << missing("video_codec")
                                        << QVariantMap{{"is_lock", true}, {"resolution", "1280*720"}, {"frame_rate", 0}};
        p = full_params();
        p.insert("is_lock", "true");
        QTest::newRow("lock as text") << params_reply(p) << false << missing("is_lock") << QVariantMap{};
        p = full_params();
        // 3e10 exceeds the largest 32-bit int, 2147483647. It is refused as if the key were
        // absent, not clipped to the range.
        p.insert("frame_rate", 3e10);
        QTest::newRow("frame rate beyond 32 bits") << params_reply(p) << false << missing("frame_rate") << QVariantMap{};
        QTest::newRow("not JSON") << QByteArray("{") << false << QString::fromUtf8("解析房间参数失败")
                                  << QVariantMap{{"ret", -1}, {"is_meeting_code_on", true}};
    }
    void roomParameters()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        QFETCH(QVariantMap, expect);
        QVariantMap out;
        QString text;
        QCOMPARE(run("param", QString::fromUtf8(body), &out, &text), ok);
        QCOMPARE(text, error);
        for (auto it = expect.begin(); it != expect.end(); ++it)
            QCOMPARE(out.value(it.key()).toString(), it.value().toString());
    }

    // The side is the whole part of the square root, so 10 gives 3 and 24 gives 4, while zero and
    // negative counts give 0. For the largest int it is 46340: 46341 squared is 2147488281, which
    // no longer fits in 32 bits.
    void galleryGrid_data()
    {
        QTest::addColumn<int>("maxUsers");
        QTest::addColumn<int>("side");
        QTest::newRow("9") << 9 << 3;
        QTest::newRow("10") << 10 << 3;
        QTest::newRow("16") << 16 << 4;
        QTest::newRow("24") << 24 << 4;
        QTest::newRow("3") << 3 << 1;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("negative") << -16 << 0;
        QTest::newRow("largest") << 2147483647 << 46340;
    }
    void galleryGrid()
    {
        QFETCH(int, maxUsers);
        QFETCH(int, side);
        QJsonObject p = full_params();
        p.insert("singlescreen_maxuser_gallery", maxUsers);
        ParamInfo info;
        QString error;
        QVERIFY(parse_param_info(QString::fromUtf8(params_reply(p)), &info, &error));
        QCOMPARE(g_gallery_grid_cols.load(), side);
        QCOMPARE(g_gallery_grid_rows.load(), side);
    }

    // The grid is replaced only by a complete, successful reply; both a broken and a refused one
    // leave the previous 4 by 4.
    void failedRepliesKeepTheGrid()
    {
        ParamInfo info;
        QString error;
        QVERIFY(parse_param_info(QString::fromUtf8(params_reply(full_params())), &info, &error));
        QCOMPARE(g_gallery_grid_cols.load(), 4);
        QJsonObject p = full_params();
        // 36 users would give 6 by 6, so a grid stored before the absent room_type is noticed
        // would show up in the comparison below.
        p.insert("singlescreen_maxuser_gallery", 36);
        p.remove("room_type");
        ParamInfo broken;
        QVERIFY(!parse_param_info(QString::fromUtf8(params_reply(p)), &broken, &error));
        ParamInfo refused;
        // A refusal passes the parser but brings no parameters, so it has no user count to compute
        // a grid from.
        QVERIFY(parse_param_info(QString::fromUtf8(doc({{"ret", 10502}, {"msg", "x"}})), &refused, &error));
        QCOMPARE(g_gallery_grid_cols.load(), 4);
        QCOMPARE(g_gallery_grid_rows.load(), 4);
    }
};

ORV_TEST_GUILESS_MAIN(TestReplyParsers)
#include "tst_replyparsers.moc"
