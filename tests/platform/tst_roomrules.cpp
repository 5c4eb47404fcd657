// The host rules the in-process engine and the room server share.
#include "roomrules.h"
#include "support/testsupport.h"

#include <QtTest>

// Checks the orvrules functions as plain calls on strings and a list, with no room, engine or
// server started. Most tests come in pairs: a _data slot fills a table of named rows, and Qt Test
// runs the slot of the same name once for each row, where QFETCH reads the columns back by name.
// The tables use short ids, with "h" as the host or owner and "u" as somebody else, and an empty
// id is a case of its own. The list test has no table, because its steps build on each other and
// their order matters.
class TestRoomRules : public QObject {
    Q_OBJECT
private slots:
    void appData_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("result");
        // Held as int because the result column is declared int, and Qt Test checks the type of
        // each streamed value against its column.
        const int ok = kovi::orv::kOk, refused = kovi::orv::kErrNotPermitted;
        QTest::newRow("own key by anybody") << "h" << "u" << "class_note" << "x" << "" << ok;
        // Sent by the host, so the refusal comes from the empty key and not from a missing right.
        QTest::newRow("empty key") << "h" << "h" << "" << "x" << "" << int(kovi::orv::kErrInvalidArgument);
        // Each key gives three rows that differ only in the sender: the host "h", another member
        // "u", and an empty sender, which stands for the server and is let through.
        for (const char* key : {"meeting_host", "meeting_muteAudioAll", "meeting_forbiddenCameraAll", "meeting_lock",
                                "meeting_focusVideo", "meeting_lecturer", "meeting_serverRecord"}) {
            QTest::addRow("%s by the host", key) << "h" << "h" << key << "u" << "" << ok;
            QTest::addRow("%s by another", key) << "h" << "u" << key << "u" << "" << refused;
            QTest::addRow("%s by the server", key) << "h" << "" << key << "u" << "" << ok;
        }
        // With no host yet, "u" may name itself host, but the next row shows that an empty host
        // does not open the other reserved keys.
        QTest::newRow("first host claim") << "" << "u" << "meeting_host" << "u" << "" << ok;
        QTest::newRow("lock without a host") << "" << "u" << "meeting_lock" << "1" << "" << refused;
        // The exception needs both an empty value and a current focus equal to the sender. The two
        // rows after it each break one half: current is "v", or the value is "u".
        QTest::newRow("dropping the focus on oneself") << "h" << "u" << "meeting_focusVideo" << "" << "u" << ok;
        QTest::newRow("dropping another's focus") << "h" << "u" << "meeting_focusVideo" << "" << "v" << refused;
        QTest::newRow("focusing oneself") << "h" << "u" << "meeting_focusVideo" << "u" << "u" << refused;
        // Reserved keys match as a whole, so "meeting_hostx" is an ordinary key that "u" may set.
        QTest::newRow("a key that only starts alike") << "h" << "u" << "meeting_hostx" << "u" << "" << ok;
    }
    void appData()
    {
        QFETCH(QString, host);
        QFETCH(QString, from);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, current);
        QFETCH(int, result);
        QCOMPARE(orvrules::app_data_refusal(host.toStdString(), from.toStdString(), key.toStdString(),
                                            value.toStdString(), current.toStdString()),
                 result);
    }

    void putDown_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("putDown");
        QTest::newRow("cmd 100") << QByteArray(R"({"cmd":100})") << true;
        QTest::newRow("cmd 101 with more") << QByteArray(R"({"cmd":101,"uid":"u"})") << true;
        QTest::newRow("another cmd") << QByteArray(R"({"cmd":102})") << false;
        // The number has to be a JSON number; the text "100" does not count.
        QTest::newRow("cmd as text") << QByteArray(R"({"cmd":"100"})") << false;
        QTest::newRow("array") << QByteArray(R"([100])") << false;
        QTest::newRow("not json") << QByteArray("cmd 100") << false;
    }
    void putDown()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, putDown);
        QCOMPARE(orvrules::is_put_down_command(json.toBase64().toStdString()), putDown);
        // The same JSON without the encoding must fail even in the rows that expect true, so a
        // caller has to pass the Base64 text.
        QVERIFY(!orvrules::is_put_down_command(json.toStdString()));  // not Base64
    }

    // The application data keeps the order keys were first set in; an empty value removes.
    void appDataList()
    {
        std::vector<std::pair<std::string, std::string>> list;
        orvrules::store_app_value(list, std::string("a"), std::string("1"));
        orvrules::store_app_value(list, std::string("b"), std::string("2"));
        // Setting "a" again replaces "1" with "3" in place, so it is still at index 0 ahead of
        // "b".
        orvrules::store_app_value(list, std::string("a"), std::string("3"));
        // An empty value for a key that was never set adds no entry, so the size stays 2.
        orvrules::store_app_value(list, std::string("c"), std::string());
        QCOMPARE(list.size(), size_t(2));
        QCOMPARE(list.at(0), std::make_pair(std::string("a"), std::string("3")));
        QCOMPARE(orvrules::app_value(list, std::string("b")), std::string("2"));
        orvrules::store_app_value(list, std::string("a"), std::string());
        QCOMPARE(list.size(), size_t(1));
        // A missing key reads as an empty string, so a reader cannot tell it from an empty value.
        QCOMPARE(orvrules::app_value(list, std::string("a")), std::string());
    }

    // A board is its owner's, the host's no more than anybody's.
    void boards_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("open");
        QTest::addColumn<bool>("owns");
        const int ok = kovi::orv::kOk, refused = kovi::orv::kErrNotPermitted;
        QTest::newRow("the owner") << "h" << "h" << ok << true;
        QTest::newRow("another") << "h" << "u" << refused << false;
        // Without a named owner anybody may open the board, yet that does not make the sender its
        // owner.
        QTest::newRow("no owner named") << "" << "u" << ok << false;
        QTest::newRow("nobody") << "h" << "" << refused << false;
        QTest::newRow("an id that only starts alike") << "h" << "hx" << refused << false;
    }
    void boards()
    {
        QFETCH(QString, owner);
        QFETCH(QString, from);
        QFETCH(int, open);
        QFETCH(bool, owns);
        QCOMPARE(orvrules::board_open_refusal(owner.toStdString(), from.toStdString()), open);
        QCOMPARE(orvrules::owns_board(owner.toStdString(), from.toStdString()), owns);
    }

    void marks_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("author");
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<bool>("changed");
        // Clearing and changing differ here: the owner's clear removes a mark by "u", but the
        // owner may not change that mark.
        QTest::newRow("the owner's clear takes another's mark") << "h" << "h" << "u" << true << false;
        QTest::newRow("the owner's own mark") << "h" << "h" << "h" << true << true;
        QTest::newRow("a viewer's own mark") << "h" << "u" << "u" << true << true;
        QTest::newRow("a viewer's clear leaves the owner's mark") << "h" << "u" << "h" << false << false;
        QTest::newRow("a viewer's clear leaves a third's mark") << "h" << "u" << "v" << false << false;
        // Author and sender are equal here, both empty, and both answers are still false, so
        // comparing the two ids alone would not be enough.
        QTest::newRow("nobody") << "h" << "" << "" << false << false;
    }
    void marks()
    {
        QFETCH(QString, owner);
        QFETCH(QString, from);
        QFETCH(QString, author);
        QFETCH(bool, cleared);
        QFETCH(bool, changed);
        QCOMPARE(orvrules::clear_takes(owner.toStdString(), from.toStdString(), author.toStdString()), cleared);
        QCOMPARE(orvrules::may_change_mark(author.toStdString(), from.toStdString()), changed);
    }
};

ORV_TEST_GUILESS_MAIN(TestRoomRules)
#include "tst_roomrules.moc"
