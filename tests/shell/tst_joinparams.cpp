// key=value arguments of the command line and of join messages.
#include "shell/joinparams.h"
#include "support/connectionguard.h"

#include <QtTest>

// A name without a comma: QFETCH is a macro and would take QMap<QString, QString> for two
// arguments.
typedef QMap<QString, QString> Map;
Q_DECLARE_METATYPE(Map)

namespace {
// Global because a Qt message handler is a plain function and cannot carry state of its own.
QStringList g_log;
void capture(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    g_log << msg;
}
}  // namespace

class TestJoinParams : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<Map>("expected");
        QTest::newRow("no arguments") << QStringList{} << Map{};
        QTest::newRow("id and name") << QStringList{"id=123", "name=Tom"} << Map{{"id", "123"}, {"name", "Tom"}};
        // A piece with two signs is dropped whole, not cut at the first one.
        QTest::newRow("two equals signs") << QStringList{"a=b=c"} << Map{};
        QTest::newRow("empty value") << QStringList{"x=", "y=2"} << Map{{"x", ""}, {"y", "2"}};
        QTest::newRow("later key wins") << QStringList{"id=1", "id=2"} << Map{{"id", "2"}};
        QTest::newRow("bare key ignored") << QStringList{"isOpenVideo", "isOpenAudio=TRUE"}
                                          << Map{{"isOpenAudio", "TRUE"}};
        QTest::newRow("empty key") << QStringList{"=y"} << Map{{"", "y"}};
        QTest::newRow("no trimming") << QStringList{" id = 1 "} << Map{{" id ", " 1 "}};
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(Map, expected);
        // The first entry takes the place of the program path, so the arguments of a row begin at
        // index 1.
        QCOMPARE(parse_command_line(QStringList{"/opt/orvmeeting"} + args), expected);
    }

    void joinMessage_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<Map>("expected");
        QTest::newRow("pairs with an empty piece") << "id=1&&name=Tom" << Map{{"id", "1"}, {"name", "Tom"}};
        // Neither piece is a pair: "id" has no sign and "a=b=c" has two.
        QTest::newRow("key only and two signs") << "id&a=b=c" << Map{};
        QTest::newRow("repeated key") << "id=1&id=2" << Map{{"id", "2"}};
        QTest::newRow("chinese name") << QString::fromUtf8("name=张三&id=9") << Map{{"name", QString::fromUtf8("张三")}, {"id", "9"}};
    }
    void joinMessage()
    {
        QFETCH(QString, message);
        QFETCH(Map, expected);
        QCOMPARE(parse_join_message(message), expected);
    }

    void actionableRequests_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("actionable");
        QTest::newRow("room id") << "id=800001" << true;
        QTest::newRow("room id with dashes and blanks") << " id=800-0012-3456" << false;  // " id" is no known key
        // Without its dashes this is 80000123456, 11 digits, and it is accepted. The next row has
        // 12 and is not.
        QTest::newRow("room id as the field shows it") << "id=800-0012-3456&name=Tom" << true;
        QTest::newRow("twelve digits") << "id=800001234567" << false;
        QTest::newRow("letters in the id") << "id=80a001" << false;
        QTest::newRow("empty id") << "id=&name=Tom" << false;
        QTest::newRow("session only") << "sessionId=S1" << true;
        QTest::newRow("empty session") << "sessionId=&name=Tom" << false;
        // The value is compared with its case, so "true" counts and "True" in the next row does
        // not.
        QTest::newRow("quit") << "uninstall=true" << true;
        QTest::newRow("quit in capitals") << "uninstall=True" << false;
        QTest::newRow("name and switches only") << "name=Tom&isOpenVideo=true&pwd=x" << false;
        QTest::newRow("unknown keys") << "foo=bar&x=1" << false;
        QTest::newRow("no pair at all") << "garbage" << false;
    }
    void actionableRequests()
    {
        QFETCH(QString, message);
        QFETCH(bool, actionable);
        // The message goes through the real parser first, so a row such as "garbage" reaches the
        // check as an empty map.
        QCOMPARE(is_actionable_join_request(parse_join_message(message)), actionable);
    }

    void secretsStayOutOfTheLog()
    {
        g_log.clear();
        // Installed around the parsing alone and taken out before the first check. A failing check
        // returns from the function at once and would otherwise leave the handler in place,
        // capturing the test's own output.
        QtMessageHandler old = qInstallMessageHandler(capture);
        const Map map = parse_command_line({"/p", "id=77", "pwd=hunter22", "sessionId=S3CR3T", "name=Tom"});
        qInstallMessageHandler(old);
        // The password is still returned to the caller; only the log goes without it.
        QCOMPARE(map.value("pwd"), QString("hunter22"));
        // One line for each of the four arguments after the path.
        QCOMPARE(g_log.size(), 4);
        const QString all = g_log.join('\n');
        QVERIFY(!all.contains("hunter22"));
        QVERIFY(!all.contains("S3CR3T"));
        QVERIFY(all.contains("key: pwd"));
        QVERIFY(all.contains("key: sessionId"));
        // Ordinary keys are logged with their value, and the count starts at 1 after the path.
        QCOMPARE(g_log.first(), QString("args 1 : id=77 key: id value: 77"));
    }
};

ORV_TEST_GUILESS_MAIN(TestJoinParams)
#include "tst_joinparams.moc"
