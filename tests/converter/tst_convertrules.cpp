// The converter's command line as the client's launcher writes it, the path check
// and the list of converted recordings.
#include "converter/convertrules.h"
#include "shell/qsfconverter.h"
#include "support/connectionguard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// QtTest runs the private slots as tests; a slot ending in _data fills the table whose rows the
// slot of the same name reads with QFETCH, so column names and types must agree in both.
class TestConvertRules : public QObject {
    Q_OBJECT

private slots:
    void arguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("pending");
        QTest::addColumn<bool>("progressOnly");
        QTest::addColumn<bool>("timestamp");
        const QString dir = "/rec/MIX_801_2021-03-04_09.05.07";
        // The rows built with qsf_converter_arguments check the launcher and the parser against
        // each other: whatever the launcher encodes must come back as the same paths. Its third
        // parameter returns as the timestamp switch, and progress-only is expected on in each of
        // them.
        QTest::newRow("two files as the launcher writes them")
            << qsf_converter_arguments({dir + "/a.qsf", dir + "/b.qsf"}, dir, true)
            << QStringList{dir + "/a.qsf", dir + "/b.qsf"} << true << true;
        QTest::newRow("a name holding & and =")
            << qsf_converter_arguments({dir + "/x&y=1.qsf", dir + "/100%.qsf"}, dir, false)
            << QStringList{dir + "/x&y=1.qsf", dir + "/100%.qsf"} << true << false;
        // The % of the folder name has to survive the trip. Were it passed on bare, decoding would
        // turn a%26b into a&b and the converter would look for a folder that does not exist.
        QTest::newRow("a folder holding %26 stays as it is named")
            << qsf_converter_arguments({"/rec/a%26b/c.qsf"}, "/rec/a%26b", false)
            << QStringList{"/rec/a%26b/c.qsf"} << true << false;
        // Empty parts are kept, so three entries come back, the middle one empty.
        QTest::newRow("an empty part between two &")
            << QStringList{"--multiQsf=a.qsf&&b.qsf"} << QStringList{"a.qsf", "", "b.qsf"} << false << false;
        // An argument must split into exactly one key and one value. Here --multiQsf is dropped
        // whole, and its missing value must give an empty list, not a list holding one empty
        // string.
        QTest::newRow("two = drop the argument")
            << QStringList{"--multiQsf=a=b.qsf", "--progress-only=true"} << QStringList{} << true << false;
        QTest::newRow("TRUE and True switch on")
            << QStringList{"--progress-only=TRUE", "--addTimeStamp=True"} << QStringList{} << true << true;
        QTest::newRow("1 does not") << QStringList{"--progress-only=1", "--addTimeStamp=yes"} << QStringList{}
                                    << false << false;
        // --Progress-Only is a different key from --progress-only, so the switch stays off; of the
        // two --multiQsf values b.qsf replaces a.qsf instead of joining it.
        QTest::newRow("keys are case-sensitive, the last one counts")
            << QStringList{"--Progress-Only=true", "--multiQsf=a.qsf", "--multiQsf=b.qsf"} << QStringList{"b.qsf"}
            << false << false;
        QTest::newRow("no = at all") << QStringList{"--progress-only"} << QStringList{} << false << false;
    }
    void arguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, pending);
        QFETCH(bool, progressOnly);
        QFETCH(bool, timestamp);
        // The program name goes in front because the parser expects a full argument list. Keys
        // that were not given read as an empty string from the map, which has to count as switched
        // off.
        const QMap<QString, QString> map = qsf_argument_map(QStringList{"QsfRecorder"} + arguments);
        QCOMPARE(qsf_pending_list(map.value("--multiQsf")), pending);
        QCOMPARE(qsf_switch_on(map.value("--progress-only")), progressOnly);
        QCOMPARE(qsf_switch_on(map.value("--addTimeStamp")), timestamp);
        QVERIFY(!map.contains("QsfRecorder"));  // the program name is no argument
    }

    void decoding_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("path");
        QTest::newRow("the three codes") << "a%25b%26c%3Dd%3de" << "a%b&c=d=e";
        // The %25 becomes %, and the %26 this forms with the following 26 must not be decoded
        // again. A decoder that replaced %25 first and %26 afterwards over the whole text would
        // wrongly give &.
        QTest::newRow("decoded once") << "%2526" << "%26";
        QTest::newRow("other codes stay") << "a%20b%41" << "a%20b%41";
        QTest::newRow("a % at the end") << "a%2" << "a%2";
        QTest::newRow("plain") << "/rec/09_05_30_.qsf" << "/rec/09_05_30_.qsf";
    }
    void decoding()
    {
        QFETCH(QString, part);
        QFETCH(QString, path);
        QCOMPARE(qsf_decode_path(part), path);
    }

    void chineseCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("holds");
        QTest::newRow("common characters") << QString::fromUtf8("/rec/录制/a.qsf") << true;
        // Both ends of the range, 0x4e00 and 0x9fa5, belong to it; the row after the last one pins
        // the upper limit, so widening the range by one character fails.
        QTest::newRow("first of the range") << QString(QChar(0x4e00)) << true;
        QTest::newRow("last of the range") << QString(QChar(0x9fa5)) << true;
        QTest::newRow("just past it") << QString(QChar(0x9fa6)) << false;
        QTest::newRow("kana and full-width punctuation") << QString::fromUtf8("/rec/ろくが。/a.qsf") << false;
        QTest::newRow("latin") << "/rec/a.qsf" << false;
    }
    void chineseCharacters()
    {
        QFETCH(QString, text);
        QFETCH(bool, holds);
        QCOMPARE(has_chinese_characters(text), holds);
    }

    // One line a name, each ended by a line feed; the file is the user's alone and
    // a link at its name is not followed.
    void transEntries()
    {
        QTemporaryDir dir;
        QVERIFY(append_trans_entry(dir.filePath("a.qsf")));
        QVERIFY(append_trans_entry(dir.filePath("b b.qsf")));
        // A repeated name is appended again, not merged, so the file ends with three lines in call
        // order.
        QVERIFY(append_trans_entry(dir.filePath("a.qsf")));
        QFile trans(dir.filePath("trans.txt"));
        QVERIFY(trans.open(QIODevice::ReadOnly));
        QCOMPARE(trans.readAll(), QByteArray("a.qsf\nb b.qsf\na.qsf\n"));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(trans.fileName()).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);

        QTemporaryDir other;
        // The link's target does not exist yet. Following the link would create elsewhere.txt in
        // the other directory, so both the failed return and the absent target are checked.
        QVERIFY(QFile::link(dir.filePath("elsewhere.txt"), other.filePath("trans.txt")));
        QVERIFY(!append_trans_entry(other.filePath("c.qsf")));
        QVERIFY(!QFile::exists(dir.filePath("elsewhere.txt")));
        QVERIFY(!append_trans_entry(dir.filePath("missing/c.qsf")));
    }
};

ORV_TEST_GUILESS_MAIN(TestConvertRules)
#include "tst_convertrules.moc"
