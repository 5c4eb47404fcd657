// One participant row on its own: the name with its role marks, the avatar letter,
// the hover buttons per role and the icons; and the names under which the module
// pages register the types of their cross-thread signals.
#include "modules/caudiopage.h"
#include "modules/cuseritem.h"
#include "modules/cuserspage.h"
#include "shell/apputils.h"
#include "support/testsupport.h"

#include <QFile>
#include <QLabel>
#include <QMetaMethod>
#include <QMetaType>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace kovi::orv;

namespace {

User user(const std::string& id, const std::string& name)
{
    // Online, with empty user data and 0 in the last field, so the tests built on this differ only
    // in id and name.
    return User{id, UserStatusOnline, name, "", 0};
}

// In Qt 5 QLabel::pixmap() returns a pointer that is null while no pixmap is set; that case
// becomes a null QImage. The result is an image of its own, so it can be kept and compared after
// the label has changed.
QImage audio_image(CUserItem* row)
{
    const QPixmap* p = row->findChild<QLabel*>("label_audio")->pixmap();
    return p ? p->toImage() : QImage();
}

}  // namespace

class TestUserItem : public QObject {
    Q_OBJECT

private slots:
    // Every type in a signal of the pages is known under the name its signature
    // spells once the pages' registration ran, and only then.
    void signalTypesAreRegisteredUnderTheirNames()
    {
        // Registration lasts for the whole process, so this can only hold before anything has
        // registered the type. Qt Test runs the slots in declaration order, which makes this the
        // first one; a slot placed above it that registers the types would break this line.
        QCOMPARE(QMetaType::type("Microphone"), int(QMetaType::UnknownType));
        register_module_meta_types();
        int checked = 0;
        for (const QMetaObject* mo : {&CAudioPage::staticMetaObject, &CUsersPage::staticMetaObject}) {
            // Starting at methodOffset() leaves out the signals inherited from the base classes,
            // which would otherwise add to the count below.
            for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
                const QMetaMethod m = mo->method(i);
                if (m.methodType() != QMetaMethod::Signal)
                    continue;
                // parameterTypes() gives each type as the signature spells it. A queued connection
                // looks the type up by that text, so an alias or a namespace prefix counts as a
                // different name.
                for (const QByteArray& type : m.parameterTypes()) {
                    QVERIFY2(QMetaType::type(type) != QMetaType::UnknownType,
                             (m.methodSignature() + ": " + type).constData());
                    ++checked;
                }
            }
        }
        // Guards against a loop that passes because it found nothing to check. Adding or removing
        // a signal argument on either page changes the sum, 16 here.
        QCOMPARE(checked, 9 + 7);  // audio: 9 arguments, participants: 7
        // indexOfSignal() compares text and returns -1 without a match, so these lines pin the
        // exact spelling: Microphone and Speaker unqualified, the status and id types with their
        // namespace.
        QVERIFY(CAudioPage::staticMetaObject.indexOfSignal("sig_onMicrophonePlugin(Microphone)") >= 0);
        QVERIFY(CAudioPage::staticMetaObject.indexOfSignal("sig_onSpeakerPlugout(Speaker)") >= 0);
        QVERIFY(CAudioPage::staticMetaObject.indexOfSignal(
                    "sig_onMicrophoneStatusNotify(kovi::orv::MicrophoneStatus,kovi::UserId)") >= 0);
        QVERIFY(CUsersPage::staticMetaObject.indexOfSignal("sig_onUserDataNotify(kovi::String,kovi::UserId)") >= 0);
    }

    // Marks: a blank before the host mark of another's row only.
    void roleMarks_data()
    {
        QTest::addColumn<bool>("self");
        QTest::addColumn<bool>("master");
        QTest::addColumn<QString>("shown");
        const QString me = get_string_var("orv3.meeting.me");
        const QString host = get_string_var("orv3.meeting.host");
        QTest::newRow("other participant") << false << false << "Lin";
        QTest::newRow("own row") << true << false << "Lin(" + me + ")";
        QTest::newRow("host row of another") << false << true << "Lin (" + host + ")";
        // Both marks share one pair of brackets, own mark first, and there is no blank before
        // them, unlike the row above.
        QTest::newRow("own row of the host") << true << true << "Lin(" + me + "," + host + ")";
    }
    void roleMarks()
    {
        QFETCH(bool, self);
        QFETCH(bool, master);
        QFETCH(QString, shown);
        // An empty text would appear in both the expected and the shown name, and the comparison
        // could pass without any mark.
        QVERIFY(!get_string_var("orv3.meeting.me").isEmpty());
        QVERIFY(!get_string_var("orv3.meeting.host").isEmpty());
        CUserItem row(user("u", "Lin"));
        row.setSelf(self);
        row.setMaster(master);
        row.updateDisplayName();
        QCOMPARE(row.nameText(), shown);
        // The letter comes from the bare name, whatever marks follow it.
        QCOMPARE(row.findChild<QLabel*>("label_Flag")->text(), QString("L"));
    }

    void avatarLetterAndPlainNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        QTest::newRow("CJK") << QString::fromUtf8("王小明") << QString::fromUtf8("王");
        // The first character takes two UTF-16 units in a QString, so the letter must be both of
        // them; cutting after one unit would leave half a character.
        QTest::newRow("outside the basic plane") << QString::fromUtf8("𠀋山") << QString::fromUtf8("𠀋");
        QTest::newRow("empty") << QString() << QString();
        // Read as rich text this name would show as a bold Eve. Shown plainly, its first letter is
        // the opening bracket.
        QTest::newRow("markup") << "<b>Eve</b>" << "<";
    }
    void avatarLetterAndPlainNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, letter);
        CUserItem row(user("u", name.toStdString()));
        row.updateDisplayName();
        QCOMPARE(row.findChild<QLabel*>("label_Flag")->text(), letter);
        QCOMPARE(row.nameText(), name);
        QCOMPARE(row.findChild<QLabel*>("label_name")->textFormat(), Qt::PlainText);
        QCOMPARE(row.findChild<QLabel*>("label_Flag")->textFormat(), Qt::PlainText);
    }

    // The buttons while the mouse is over the row, for each viewer and row.
    void hoverButtons_data()
    {
        QTest::addColumn<bool>("hostView");
        QTest::addColumn<bool>("self");
        QTest::addColumn<bool>("raised");
        QTest::addColumn<bool>("putdown");
        QTest::newRow("host over a raised hand") << true << false << true << true;
        QTest::newRow("host over a lowered hand") << true << false << false << false;
        // Putting a hand down needs a host's view, a raised hand and a row that is not the
        // viewer's own; this row fails only the last condition.
        QTest::newRow("host over the own raised row") << true << true << true << false;
        QTest::newRow("participant over a raised hand") << false << false << true << false;
        QTest::newRow("participant over the own row") << false << true << true << false;
    }
    void hoverButtons()
    {
        QFETCH(bool, hostView);
        QFETCH(bool, self);
        QFETCH(bool, raised);
        QFETCH(bool, putdown);
        CUserItem row(user("u-7", "Kim"));
        row.resize(400, 40);
        row.setSelf(self);
        row.setHandRaised(raised);
        auto* rename = row.findChild<QPushButton*>("btn_useritem_chnageName");
        auto* more = row.findChild<QPushButton*>("btn_useritem_more");
        auto* down = row.findChild<QPushButton*>("btn_useritem_putdown");
        QCOMPARE(down->text(), QString::fromUtf8("放下手"));
        QCOMPARE(rename->text(), get_string_var("orv3.meeting.menu.other_rename"));
        // isHidden() reads the button's own flag. The row itself is never shown here, so
        // isVisible() would be false throughout and prove nothing.
        QVERIFY(rename->isHidden() && more->isHidden() && down->isHidden());
        row.showHoverButtons(true, hostView);
        QVERIFY(!rename->isHidden());
        QVERIFY(!more->isHidden());
        QCOMPARE(!down->isHidden(), putdown);
        // The places are counted from the right edge: at width 400 rename spans x 315 to 355, more
        // 365 to 391, and putdown 265 to 305, leaving gaps of 10.
        QCOMPARE(rename->geometry(), QRect(400 - 85, 5, 40, 30));
        QCOMPARE(more->geometry(), QRect(400 - 35, 9, 26, 22));
        if (putdown)
            QCOMPARE(down->geometry(), QRect(400 - 135, 5, 40, 30));

        // The buttons report the row's user; leaving the row hides them all.
        QStringList reported;
        connect(&row, &CUserItem::sig_renameUser, this, [&](QString& uid) { reported << "rename " + uid; });
        connect(&row, &CUserItem::sig_userItemMenu, this, [&](QString& uid) { reported << "menu " + uid; });
        connect(&row, &CUserItem::sig_putdownUser, this, [&](QString& uid) { reported << "putdown " + uid; });
        rename->click();
        more->click();
        // click() works on a hidden button too, so this report is expected even in the cases where
        // putdown is not offered.
        down->click();
        QCOMPARE(reported, (QStringList{"rename u-7", "menu u-7", "putdown u-7"}));
        QEvent leave(QEvent::Leave);
        // sendEvent() delivers before it returns and does not take ownership, so the event may
        // live on the stack and the result can be checked at once.
        QCoreApplication::sendEvent(&row, &leave);
        QVERIFY(rename->isHidden() && more->isHidden() && down->isHidden());
        QSignalSpy entered(&row, SIGNAL(sig_listItemEntered(CUserItem*)));
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(&row, &enter);
        QCOMPARE(entered.count(), 1);
    }

    // Icons follow the states; a missing icon file keeps the old picture but not the
    // old state.
    void microphoneAndCameraIcons()
    {
        CUserItem row(user("u", "Kim"));
        QVERIFY(!row.isMicrophoneOn());
        QVERIFY(!row.isCameraOn());
        QVERIFY(row.findChild<QLabel*>("label_handup")->isHidden());
        const QImage closed = audio_image(&row);
        QCOMPARE(closed, QPixmap(app_dir_path() + "custom/images/bt_audio_close.png").toImage());
        row.setMicrophoneOn(true);
        QCOMPARE(audio_image(&row), QPixmap(app_dir_path() + "custom/images/bt_audio_open.png").toImage());
        // Back to the closed picture first, so that the next switch on has to change the icon
        // while its file is away.
        row.setMicrophoneOn(false);
        QVERIFY(QFile::rename(app_dir_path() + "custom/images/bt_audio_open.png",
                              app_dir_path() + "custom/images/bt_audio_open.png.away"));
        row.setMicrophoneOn(true);
        // The file is put back before the checks, because a failing QVERIFY or QCOMPARE leaves the
        // function at once and later loads would miss it.
        QVERIFY(QFile::rename(app_dir_path() + "custom/images/bt_audio_open.png.away",
                              app_dir_path() + "custom/images/bt_audio_open.png"));
        QVERIFY(row.isMicrophoneOn());
        QCOMPARE(audio_image(&row), closed);
        row.setCameraOn(true);
        QVERIFY(row.isCameraOn());
        const QPixmap* video = row.findChild<QLabel*>("label_video")->pixmap();
        QVERIFY(video);
        QCOMPARE(video->toImage(), QPixmap(app_dir_path() + "custom/images/bt_video_open.png").toImage());
    }

private:
    // Built with the test object, before the first slot runs, and destroyed after the last; no
    // slot uses it directly.
    orvtest::TestAppDir m_app;
};

ORV_TEST_MAIN(TestUserItem)
#include "tst_useritem.moc"
