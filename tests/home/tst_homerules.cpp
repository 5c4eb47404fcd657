// The home window's rules: the shown user name, the class list's order and texts, the
// own room's recording folders, the administration address, the road of a room
// request, the join options, and the removal of a recording folder.
#include "home/crecordfileitem.h"
#include "home/homerules.h"
#include "support/connectionguard.h"

#include "sys/removetree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <cerrno>

// Checks the home window's decisions as plain functions, without building a window. The text,
// order and choice rules take values and return values, while the recording rules work on real
// folder trees that each slot makes in its own temporary folder. A slot with a _data partner runs
// once per row of that table. Slots share no state except the default locale, which
// classTexts_data() sets. RoomRoad is registered here because the rows of roomRoad() carry it
// through QVariant.
Q_DECLARE_METATYPE(RoomRoad)

namespace {

// Fills just the fields that the sorting slot needs: the start time as text, which decides the
// order, and a topic by which the result can be recognised.
InviteMeetingInfo meeting(const QString& start, const QString& topic = QString())
{
    InviteMeetingInfo m;
    m.start_time = start;
    m.topic = topic;
    return m;
}

// Creates a one-byte file, or cuts an existing one down to that byte. The parent folder must
// exist, since opening a file creates no folders.
void touch(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
}

}  // namespace

class TestHomeRules : public QObject {
    Q_OBJECT
private slots:
    // The limit is 14 columns, where a Latin letter takes one and a CJK character two. A name that
    // fits is returned as it is; a longer one is cut to at most 14 columns, and the three dots
    // come on top of that.
    void shownUserName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("14 letters stay") << "abcdefghijklmn" << "abcdefghijklmn";
        QTest::newRow("15 letters: 14 and dots") << "abcdefghijklmno" << "abcdefghijklmn...";
        QTest::newRow("20 letters: 14 and dots") << "abcdefghijklmnopqrst" << "abcdefghijklmn...";
        QTest::newRow("7 CJK (14 bytes) stay") << QString::fromUtf8("一二三四五六七") << QString::fromUtf8("一二三四五六七");
        QTest::newRow("8 CJK (16 bytes): 7 and dots")
            << QString::fromUtf8("一二三四五六七八") << QString::fromUtf8("一二三四五六七...");
        // Thirteen letters and one CJK character make 15 columns. Half a character cannot be
        // shown, so it goes entirely and 13 letters remain before the dots.
        QTest::newRow("mixed: a CJK character is not split")
            << QString::fromUtf8("abcdefghijklm一") << QString::fromUtf8("abcdefghijklm...");
        QTest::newRow("empty") << "" << "";
    }
    void shownUserName()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(shown_user_name(name), shown);
    }

    // Start times are strings and are sorted as strings. Among times of ten digits this equals the
    // order in time, so 1700000100 comes before 1700000200.
    void classOrder()
    {
        const QVector<InviteMeetingInfo> sorted = sorted_classes(
            {meeting("1700000300", "c"), meeting("999999999", "nines"), meeting("1700000100", "a"),
             meeting("1000000000", "first ten digits"), meeting("1700000200", "b")});
        QStringList topics;
        for (const InviteMeetingInfo& m : sorted)
            topics << m.topic;
        // Compared as text: nine nines sort after the first ten-digit time.
        QCOMPARE(topics, (QStringList{"first ten digits", "a", "b", "c", "nines"}));
        QVERIFY(sorted_classes({}).isEmpty());
    }

    void classTexts_data()
    {
        // The suite runs under the C locale (and the default locale is set to it
        // below): the texts are Chinese all the same.
        QLocale::setDefault(QLocale::c());
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        // The date text depends on the current day, so these rows are worked out at run time and
        // not written down as fixed dates.
        const QDate today = QDate::currentDate();
        const QDate tomorrow = today.addDays(1);
        const char* const weekdays[] = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
        QTest::newRow("today, afternoon") << QDateTime(today, QTime(14, 5)) << QDateTime(today, QTime(15, 30))
                                          << QString::fromUtf8("今天") << QString::fromUtf8("下午02:05 到 下午03:30");
        // Any day but today gets the full date and the weekday. dayOfWeek() counts from 1 for
        // Monday to 7 for Sunday, hence the minus one for the array. The end time 12:45 is already
        // afternoon and keeps its 12.
        QTest::newRow("tomorrow, morning")
            << QDateTime(tomorrow, QTime(9, 0)) << QDateTime(tomorrow, QTime(12, 45))
            << tomorrow.toString("yyyy.MM.dd ") + QString::fromUtf8(weekdays[tomorrow.dayOfWeek() - 1])
            << QString::fromUtf8("上午09:00 到 下午12:45");
        // Covers both ends of the twelve-hour clock: ten past midnight reads 12:10 in the morning,
        // not 00:10, and 23:59 reads 11:59 in the afternoon.
        QTest::newRow("fixed day") << QDateTime(QDate(2030, 3, 4), QTime(0, 10)) << QDateTime(QDate(2030, 3, 4), QTime(23, 59))
                                   << QString::fromUtf8("2030.03.04 星期一") << QString::fromUtf8("上午12:10 到 下午11:59");
        QTest::newRow("sunday") << QDateTime(QDate(2030, 3, 10), QTime(15, 0)) << QDateTime(QDate(2030, 3, 10), QTime(15, 45))
                                << QString::fromUtf8("2030.03.10 星期日") << QString::fromUtf8("下午03:00 到 下午03:45");
    }
    void classTexts()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QString, date);
        QFETCH(QString, time);
        // The rule is given today's date as an argument and compares the start with it, so a
        // caller decides what counts as today.
        QCOMPARE(class_date_text(start, QDate::currentDate()), date);
        QCOMPARE(class_time_text(start, end), time);
        // The service's text form reads back to the same local time.
        QCOMPARE(class_time(QString::number(start.toSecsSinceEpoch())), start);
    }

    // Text that is no number, is negative or is empty gives second 0 of the epoch, so a caller
    // still gets a valid time. "-5" would parse as a number and is turned to 0 all the same.
    void classTimeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("number") << "1767225600" << qint64(1767225600);
        QTest::newRow("no number") << "soon" << qint64(0);
        QTest::newRow("negative") << "-5" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
    }
    void classTimeText()
    {
        QFETCH(QString, text);
        QFETCH(qint64, seconds);
        // Compared in seconds since the epoch, so the result does not depend on the time zone of
        // the machine.
        QCOMPARE(class_time(text).toSecsSinceEpoch(), seconds);
    }

    // A folder belongs to a room if its name starts with MIX_ or SCR_, followed by the exact id
    // and another underscore. The underscores on both sides keep 801 from matching 1801 or 8011.
    void recordingFolders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("room");
        QTest::addColumn<bool>("listed");
        QTest::newRow("mix of the room") << "MIX_123_2020-01-01_10.00.00" << "123" << true;
        QTest::newRow("screen of the room") << "SCR_123_2020-01-02" << "123" << true;
        QTest::newRow("another room") << "MIX_456_2020-01-01_10.00.00" << "123" << false;
        QTest::newRow("a longer id ending in it") << "MIX_1801_2020-01-01" << "801" << false;
        QTest::newRow("a longer id starting with it") << "MIX_8011_2020-01-01" << "801" << false;
        QTest::newRow("id elsewhere in the name") << "copy of MIX_801_x" << "801" << false;
        QTest::newRow("other kind") << "REC_801_x" << "801" << false;
        QTest::newRow("case matters") << "mix_801_x" << "801" << false;
        // With an empty id the pattern would shrink to "MIX__", which this name does start with.
        // An empty room therefore has to be refused before names are compared.
        QTest::newRow("no own room") << "MIX__x" << "" << false;
    }
    void recordingFolders()
    {
        QFETCH(QString, name);
        QFETCH(QString, room);
        QFETCH(bool, listed);
        QCOMPARE(is_room_recording_folder(name, room), listed);
    }

    // The result starts with the own room, if there is one, followed by the rooms of classes whose
    // owner is the user, in list order, without empty ids or repeats.
    void heldRooms_data()
    {
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("classes");  // room:owner
        QTest::addColumn<QStringList>("rooms");
        QTest::newRow("own room only") << "800001" << "10001" << QStringList{} << QStringList{"800001"};
        // The class in 800002 belongs to user 10002 and drops out; the two owned by 10001 follow
        // the own room.
        QTest::newRow("own classes follow, in list order")
            << "800001" << "10001" << QStringList{"800003:10001", "800002:10002", "800005:10001"}
            << QStringList{"800001", "800003", "800005"};
        QTest::newRow("each room once") << "800001" << "10001"
                                        << QStringList{"800001:10001", "800003:10001", "800003:10001"}
                                        << QStringList{"800001", "800003"};
        QTest::newRow("a class without room") << "800001" << "10001" << QStringList{":10001"} << QStringList{"800001"};
        QTest::newRow("no own room") << "" << "10001" << QStringList{"800003:10001"} << QStringList{"800003"};
        // Owner and user are both empty here and would compare as equal. Without a user no class
        // may count as owned, so 800003 stays out.
        QTest::newRow("no user: no class is the own")
            << "800001" << "" << QStringList{"800003:"} << QStringList{"800001"};
    }
    void heldRooms()
    {
        QFETCH(QString, own);
        QFETCH(QString, user);
        QFETCH(QStringList, classes);
        QFETCH(QStringList, rooms);
        QVector<InviteMeetingInfo> list;
        for (const QString& c : classes) {
            InviteMeetingInfo info;
            // section() yields an empty string for a missing part: ":10001" gives a class without
            // a room, and "800003:" one without an owner.
            info.room_id = c.section(':', 0, 0);
            info.owner_id = c.section(':', 1, 1);
            list << info;
        }
        QCOMPARE(held_room_ids(own, list, user), rooms);
    }

    void heldRoomFolders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("listed");
        QTest::newRow("the first room") << "MIX_800001_x" << true;
        QTest::newRow("a later room") << "SCR_800003_x" << true;
        QTest::newRow("none of them") << "MIX_800002_x" << false;
        // The id 8000031 begins with the held id 800003, so a match on the beginning alone would
        // list it wrongly.
        QTest::newRow("a longer id") << "MIX_8000031_x" << false;
    }
    void heldRoomFolders()
    {
        QFETCH(QString, name);
        QFETCH(bool, listed);
        QCOMPARE(is_held_room_recording_folder(name, {"800001", "800003"}), listed);
        // With no held rooms no folder is listed, not even one that matched a line earlier.
        QVERIFY(!is_held_room_recording_folder(name, {}));
    }

    // Decides what is written when a choice is saved. A shown index of 0 or more replaces the
    // stored value; -1 means that nothing is selected, and then the stored value stays.
    void storedChoice_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("written");
        QTest::newRow("shown as stored") << 1 << 1 << 1;
        QTest::newRow("another picked") << 0 << 1 << 1;
        QTest::newRow("outside the choices, none picked") << 2 << -1 << 2;
        QTest::newRow("outside the choices, one picked") << 2 << 0 << 0;
        // Both numbers are negative but differ, so the row tells the stored -3 from the shown -1:
        // writing the shown index would lose the value.
        QTest::newRow("negative stored stays") << -3 << -1 << -3;
    }
    void storedChoice()
    {
        QFETCH(int, stored);
        QFETCH(int, shown);
        QFETCH(int, written);
        QCOMPARE(stored_choice(stored, shown), written);
    }

    void adminAddress_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("session");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("plain") << "http://127.0.0.1:18080" << "abc123" << QByteArray("http://127.0.0.1:18080/my_admin?sso=abc123");
        // Each of these characters would change the query if left bare: & would end the value, #
        // would start the fragment, and + may be read as a space. The percent sign is encoded as
        // well, so the session's own "%2F" becomes "%252F" and is not turned into a slash on
        // reading.
        QTest::newRow("delimiters are encoded")
            << "https://h.example" << "a+b&c=d#e f%2F"
            << QByteArray("https://h.example/my_admin?sso=a%2Bb%26c%3Dd%23e%20f%252F");
        QTest::newRow("no session") << "http://h" << "" << QByteArray("http://h/my_admin?sso=");
    }
    void adminAddress()
    {
        QFETCH(QString, site);
        QFETCH(QString, session);
        QFETCH(QByteArray, encoded);
        const QUrl url = admin_page_url(site, session);
        QCOMPARE(url.toEncoded(), encoded);
        QCOMPARE(QUrlQuery(url).queryItemValue("sso", QUrl::FullyDecoded), session);  // the session comes back whole
    }

    // The meeting is asked about first: while one is running, the age of the engine makes no
    // difference. Only outside a meeting does an old engine lead to a new login, and otherwise the
    // room's parameters are requested.
    void roomRoad_data()
    {
        QTest::addColumn<bool>("inMeeting");
        QTest::addColumn<bool>("engineOld");
        QTest::addColumn<RoomRoad>("road");
        QTest::newRow("in a meeting") << true << false << RoomRoad::ActivateMeeting;
        QTest::newRow("in a meeting, old engine") << true << true << RoomRoad::ActivateMeeting;
        QTest::newRow("old engine") << false << true << RoomRoad::Relogin;
        QTest::newRow("otherwise") << false << false << RoomRoad::RequestParams;
    }
    void roomRoad()
    {
        QFETCH(bool, inMeeting);
        QFETCH(bool, engineOld);
        QFETCH(RoomRoad, road);
        QCOMPARE(room_road(inMeeting, engineOld), road);
    }

    // A direct join takes camera and microphone from the host settings, any other join takes them
    // from the settings page. The leave confirmation comes from the page in both cases.
    void joinFlags_data()
    {
        QTest::addColumn<bool>("direct");
        QTest::addColumn<bool>("hostVideo");
        QTest::addColumn<bool>("hostAudio");
        QTest::addColumn<bool>("pageCamera");
        QTest::addColumn<bool>("pageMic");
        QTest::addColumn<bool>("pageConfirm");
        QTest::addColumn<QVector<bool>>("flags");  // camera, microphone, confirm
        QTest::newRow("buttons: the settings page") << false << true << true << false << true << false
                                                    << QVector<bool>{false, true, false};
        QTest::newRow("buttons, other page state") << false << false << false << true << false << true
                                                   << QVector<bool>{true, false, true};
        // Host and page disagree on both devices, so the result shows which was used: camera on
        // and microphone off can only come from the host settings.
        QTest::newRow("pipe: the host settings") << true << true << false << false << true << true
                                                 << QVector<bool>{true, false, true};
        QTest::newRow("pipe, confirm from the page") << true << false << true << true << false << false
                                                     << QVector<bool>{false, true, false};
    }
    void joinFlags()
    {
        QFETCH(bool, direct);
        QFETCH(bool, hostVideo);
        QFETCH(bool, hostAudio);
        QFETCH(bool, pageCamera);
        QFETCH(bool, pageMic);
        QFETCH(bool, pageConfirm);
        QFETCH(QVector<bool>, flags);
        ParamInfo params;
        params.is_host_video_on = hostVideo;
        params.is_host_audio_on = hostAudio;
        const JoinFlags f = join_flags(direct, params, pageCamera, pageMic, pageConfirm);
        // The extra parentheses keep the commas inside the braces from being read as separators of
        // macro arguments.
        QCOMPARE((QVector<bool>{f.camera, f.microphone, f.confirmLeave}), flags);
    }

    // A link planted inside a recording folder goes as a link; what it points at stays.
    void removalNeverFollowsLinks()
    {
        QTemporaryDir tmp;
        const QString root = tmp.path() + "/records";
        const QString outside = tmp.path() + "/outside";
        QVERIFY(QDir().mkpath(root + "/MIX_1_a/sub/deeper") && QDir().mkpath(outside + "/keep"));
        touch(root + "/MIX_1_a/a.qsf");
        touch(root + "/MIX_1_a/sub/deeper/b.qsf");
        touch(outside + "/precious.txt");
        touch(outside + "/keep/also.txt");
        // QFile::link() takes the existing target first and the name of the new link second. The
        // three links cover a folder, a file one level down, and a target that does not exist.
        QVERIFY(QFile::link(outside, root + "/MIX_1_a/link-to-folder"));
        QVERIFY(QFile::link(outside + "/precious.txt", root + "/MIX_1_a/sub/link-to-file"));
        // QFileInfo::exists() follows links and says false for this one, although the entry is
        // there. If removal skipped it on that ground, its folder would not be empty and could not
        // be removed.
        QVERIFY(QFile::link(tmp.path() + "/nowhere", root + "/MIX_1_a/dangling"));

        QString error;
        QVERIFY2(remove_recording_folder(root, root + "/MIX_1_a", &error), qPrintable(error));
        QVERIFY(!QFileInfo::exists(root + "/MIX_1_a"));
        QVERIFY(QFileInfo(outside + "/precious.txt").isFile());
        QVERIFY(QFileInfo(outside + "/keep/also.txt").isFile());
        // Only the one recording goes; the folder that holds all recordings stays.
        QVERIFY(QFileInfo(root).isDir());
    }

    // Only a real folder directly inside the recordings folder may be removed. The rows break this
    // rule one way at a time, and each must be refused before anything is deleted.
    void removalStaysInsideTheRecordingsFolder_data()
    {
        QTest::addColumn<QString>("target");  // relative to the temporary folder
        QTest::newRow("a link in place of the folder") << "records/MIX_1_link";
        QTest::newRow("a folder outside") << "outside";
        QTest::newRow("a folder deeper inside") << "records/MIX_1_a/sub";
        // As text this path begins with the recordings folder, so comparing the beginning of the
        // strings is not enough to tell that it leads elsewhere.
        QTest::newRow("climbing out by ..") << "records/../outside";
        QTest::newRow("the recordings folder itself") << "records";
        QTest::newRow("a file") << "records/MIX_1_file";
    }
    void removalStaysInsideTheRecordingsFolder()
    {
        QFETCH(QString, target);
        QTemporaryDir tmp;
        const QString root = tmp.path() + "/records";
        QVERIFY(QDir().mkpath(root + "/MIX_1_a/sub") && QDir().mkpath(tmp.path() + "/outside"));
        touch(tmp.path() + "/outside/precious.txt");
        touch(root + "/MIX_1_file");
        touch(root + "/MIX_1_a/sub/x.qsf");
        QVERIFY(QFile::link(tmp.path() + "/outside", root + "/MIX_1_link"));

        QString error;
        QVERIFY(!remove_recording_folder(root, tmp.path() + "/" + target, &error));
        QVERIFY(!error.isEmpty());
        // The whole tree is checked for each row, not just the target, so a refusal that had
        // already removed something would show.
        QVERIFY(QFileInfo(tmp.path() + "/outside/precious.txt").isFile());
        QVERIFY(QFileInfo(root + "/MIX_1_a/sub/x.qsf").isFile());
        QVERIFY(QFileInfo(root + "/MIX_1_file").isFile());
        QVERIFY(QFileInfo(root + "/MIX_1_link").isSymLink());
    }

    void removeTreeRefusesBadNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("a path") << "a/b";
    }
    // The function takes a parent folder and the name of one entry in it. An empty name or a dot
    // would mean the parent itself, two dots its parent, and a slash would reach past one level;
    // these are refused with EINVAL.
    void removeTreeRefusesBadNames()
    {
        QFETCH(QString, name);
        QTemporaryDir tmp;
        // The path "a/b" really exists, so the refusal in that row comes from the form of the name
        // and not from a missing folder.
        QVERIFY(QDir().mkpath(tmp.path() + "/a/b"));
        // Cleared so that an EINVAL found afterwards was set by this call and not by an earlier
        // one.
        errno = 0;
        QVERIFY(!orvsys::remove_folder_tree(QFile::encodeName(tmp.path()).toStdString(), name.toStdString()));
        QCOMPARE(errno, EINVAL);
        QVERIFY(QFileInfo(tmp.path() + "/a/b").isDir());
    }

    // A tree deeper than the removal walks (it keeps a descriptor per level) is not removed
    // entirely: that is reported, whoever runs the test.
    void removalFailureIsReported()
    {
        QTemporaryDir tmp;
        const QString root = tmp.path() + "/records";
        QString deep = root + "/MIX_1_a";
        // Seventy nested folders are more than the removal descends into, so the failure comes
        // from depth and not from permissions, which would not stop a privileged user.
        for (int i = 0; i < 70; ++i)
            deep += "/d";
        QVERIFY(QDir().mkpath(deep));
        touch(deep + "/a.qsf");
        QString error;
        QVERIFY(!remove_recording_folder(root, root + "/MIX_1_a", &error));
        QVERIFY(!error.isEmpty());
        // The deepest file lies below the level where the walk gives up, so it survives, and with
        // it the chain of folders above it.
        QVERIFY(QFileInfo(deep + "/a.qsf").isFile());
        QVERIFY(QFileInfo(root + "/MIX_1_a").isDir());
    }

    // The button is shown while at least one file with the lower-case suffix .qsf is not named in
    // trans.txt. With a.qsf and b.qsf present and only a.qsf listed, b.qsf is still open and the
    // button appears.
    void convertButtonRule_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QByteArray>("trans");  // "-" for no trans.txt
        QTest::addColumn<bool>("shown");
        QTest::newRow("one of two converted") << QStringList{"a.qsf", "b.qsf"} << QByteArray("a.qsf\n") << true;
        QTest::newRow("both converted") << QStringList{"a.qsf", "b.qsf"} << QByteArray("a.qsf\nb.qsf\n") << false;
        // The carriage return has to be dropped from each line; otherwise "a.qsf\r" would not
        // equal the file name and converted files would count as open.
        QTest::newRow("both, CRLF line ends") << QStringList{"a.qsf", "b.qsf"} << QByteArray("a.qsf\r\nb.qsf\r\n") << false;
        QTest::newRow("upper-case suffix only") << QStringList{"a.QSF"} << QByteArray("-") << false;
        QTest::newRow("no trans.txt") << QStringList{"a.qsf"} << QByteArray("-") << true;
        QTest::newRow("only mp4 files") << QStringList{"a.mp4", "b.mp4"} << QByteArray("-") << false;
        QTest::newRow("empty trans.txt") << QStringList{"a.qsf"} << QByteArray("") << true;
    }
    void convertButtonRule()
    {
        QFETCH(QStringList, files);
        QFETCH(QByteArray, trans);
        QFETCH(bool, shown);
        QTemporaryDir tmp;
        for (const QString& f : files)
            touch(tmp.path() + "/" + f);
        // An empty value still creates the file, so an empty trans.txt and a missing one are
        // separate cases; both mean that nothing has been converted.
        if (trans != "-") {
            QFile t(tmp.path() + "/trans.txt");
            QVERIFY(t.open(QIODevice::WriteOnly));
            t.write(trans);
        }
        QCOMPARE(has_unconverted_recordings(tmp.path()), shown);
        // A folder that does not exist has nothing to convert, so the answer is false and not an
        // error.
        QVERIFY(!has_unconverted_recordings(tmp.path() + "/missing"));
    }
};

ORV_TEST_MAIN(TestHomeRules)
#include "tst_homerules.moc"
