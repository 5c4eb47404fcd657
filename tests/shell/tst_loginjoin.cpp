// The join page against the web-service stand-in and the engine layer: the room
// field and name limit, the join roads of guests and signed-in users, the failures,
// the recent rooms, closing the meeting, and one join at a time.
#include "home/csetpagesimple.h"
#include "home/tolvaclient.h"
#include "room/cwndmanger.h"
#include "room/roomwindow.h"
#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "room/crecordmanager.h"
#include "shell/ckeepdata.h"
#include "shell/cpassvalidatedlg.h"
#include "shell/joinparams.h"
#include "shell/loginframe.h"
#include "shell/loginjoin.h"
#include "shell/msgbox.h"
#include "standin.h"
#include "support/testsupport.h"
#include "ui_joinpage.h"
#include "ui_loginframe.h"
#include "ui_passValidateDlg.h"
#include "webstubserver.h"
#include "webstubservice.h"
#include "webclient/replyparsers.h"
#include "webtestkit.h"

#include "orvsim/enginecontrol.h"
#include "orvsim/roomcontrol.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

namespace {

const char* const kAccount = "demo@orvmeeting.local";
const char* const kPassword = "orvdemo123";
// The user id written to the settings file. It is what a guest joins under, and also a signed-in
// user who enters someone else's room; only the account's own room is joined as 10001. The two ids
// differ so that a mix-up shows in checkJoinedAs.
const char* const kConfiguredUserId = "20001";

// Rooms: 800001 is the demo user's own (locked, with a password, no host yet);
// 2000000000x are plain rooms A to D.
const char kData[] = R"({
    "site_id": 1,
    "session_ttl": 7200,
    "accounts": [
        {"email": "demo@orvmeeting.local", "password_md5": "b04ad0a98d09e8a5cdc1d6cdf4f9d03a",
         "name": "演示老师", "user_id": 10001, "room_id": "800001"}
    ],
    "rooms": [
        {"room_id": "800001", "host_in_room": false, "locked": true, "password": "abc", "params": {}},
        {"room_id": "800005", "host_in_room": true, "locked": true, "password": "", "params": {}},
        {"room_id": "800006", "host_in_room": true, "locked": false, "password": "密码2468", "params": {}},
        {"room_id": "800007", "host_in_room": false, "locked": false, "password": "", "params": {}},
        {"room_id": "800010", "host_in_room": true, "locked": false, "password": "", "params": {}},
        {"room_id": "800011", "host_in_room": true, "locked": false, "password": "", "params": {}},
        {"room_id": "20000000001", "host_in_room": true, "locked": false, "password": "", "params": {}},
        {"room_id": "20000000002", "host_in_room": true, "locked": false, "password": "", "params": {}},
        {"room_id": "20000000003", "host_in_room": true, "locked": false, "password": "", "params": {}},
        {"room_id": "20000000004", "host_in_room": true, "locked": false, "password": "", "params": {}}
    ],
    "classes": [], "protocols": {}, "devices": []
})";

// The stub's request log is filtered by these three paths, so the tests can tell how far a join
// came: parameters first, then the password check if the room has one, then the token for a guest.
const char* const kParams = "/orv2api/v1/room/get_room_params";
const char* const kToken = "/orv2api/v1/auth/get_room_token";
const char* const kValidate = "/orv2api/v1/room/room_pass_validate";

// Returns the value of the first pair with this key. A missing key and an empty value both give an
// empty string, so a caller that must tell them apart passes present, which is written in both
// cases.
QString item(const WebStubRequest& r, const QString& key, bool* present = nullptr)
{
    for (const auto& pair : r.items) {
        if (pair.first == key) {
            if (present)
                *present = true;
            return pair.second;
        }
    }
    if (present)
        *present = false;
    return QString();
}

// Answers the next MsgBox (the shared info and error boxes) and keeps its text.
struct BoxAnswer {
    // The lambda below captures this and writes here, so a BoxAnswer has to stay where it was
    // constructed. The tests keep it as a local variable or behind a unique_ptr for that reason.
    QString text;
    std::unique_ptr<orvtest::ModalAnswerer> answerer;
    BoxAnswer()
    {
        // The answerer is set up in the constructor, so a test creates the BoxAnswer before the
        // action that brings up the box. The text is read before accept(), while the box is still
        // known to exist.
        answerer = std::make_unique<orvtest::ModalAnswerer>(
            [this](QWidget* w) {
                auto* box = qobject_cast<MsgBox*>(w);
                text = box->textLabel()->text();
                box->accept();
            },
            "MsgBox");
    }
    bool answered() const { return answerer->answered(); }
};

}  // namespace

// One stub server, one settings directory and one web thread serve the whole run, while init()
// gives each test function and each data row a new login window and emptied records. Functions
// ending in _data fill the table for the test of the same name, which then runs once for each row.
class TestLoginJoin : public QObject {
    Q_OBJECT
public:
    TestLoginJoin()
    {
        // The order matters: the data is loaded before the server takes requests, and the server
        // is started before the settings are written, because port 0 lets the system pick a free
        // port and the address is known only afterwards. Whether the server came up is checked in
        // initTestCase.
        QString error;
        m_service.loadData(QByteArray(kData), &error);
        m_server.reset(new WebStubServer(&m_service));
        m_server->start(QHostAddress::LocalHost, 0, &error);
        QDir().mkpath(m_app.file("rec"));
        // The settings point the client at the stub server, give it the configured user id and
        // send recordings to a folder inside the test directory. The login windows are created
        // later, in init(), when this file is in place.
        QByteArray ini = "[setting]\ninit_site=" + m_server->baseUrl().toUtf8() + "\nloglevel=info\nuserid=" +
                         kConfiguredUserId + "\nscRecordedFilesPath=" + m_app.file("rec").toUtf8() + "\n";
        m_app.writeFile("custom/setting.ini", ini);
    }

private:
    // Members are destroyed in reverse order, so the login window goes before the thread and the
    // server, the server before the service it holds a pointer to, and the directory last. Keep
    // that order when adding members.
    orvtest::TestAppDir m_app;
    WebStubService m_service;
    std::unique_ptr<WebStubServer> m_server;
    QThread m_webThread;
    std::unique_ptr<loginframe> m_frame;

    // This and form() go through m_frame on each call instead of keeping a pointer, so they stay
    // right when a test replaces the login window in the middle, as the test of the recent rooms
    // does.
    loginjoin* page() const { return m_frame->joinPage(); }
    Ui::joinpage* form() const { return page()->form(); }

    // Copies the logged requests with exactly this path, in the order of the log, so index 1 is
    // the second request of its kind. The log is emptied in init(), and a size of 0 proves that a
    // step was not reached.
    QVector<WebStubRequest> requests(const QString& path) const
    {
        QVector<WebStubRequest> out;
        for (const WebStubRequest& r : m_service.requests())
            if (r.path == path)
                out << r;
        return out;
    }

    // A failed QVERIFY in a helper like this one marks the test as failed but returns from the
    // helper only; the calling test function runs on.
    void openAsGuest()
    {
        m_frame->slot_enter_joinpage();
        QVERIFY(page()->isVisible());
    }

    void typeInto(QWidget* w, const QString& text)
    {
        // ASCII goes in as key clicks and passes the field's key filter; other characters are
        // committed as an input method would do it. That second way needs a combo box, so w may be
        // another widget only for pure ASCII text. A character outside the basic plane would be
        // split into two commits here, which is why nameLimit has its own loop.
        for (const QChar c : text) {
            if (c.unicode() < 128) {
                QTest::keyClick(w, c.toLatin1());
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(QString(c));
                QCoreApplication::sendEvent(qobject_cast<QComboBox*>(w)->lineEdit(), &commit);
            }
        }
    }

    // Keys and selections for a field, space-separated: a character types it; BS, DEL,
    // HOME, END, LEFT, RIGHT, SPACE press that key; CTRL+x, SHIFT+LEFT, SHIFT+HOME press
    // it with the modifier; SEL:start:length selects as a mouse does (no key event);
    // PASTE:text puts text on the clipboard and presses Ctrl+V.
    static void sendKeys(QComboBox* field, const QString& keys)
    {
        // Key names are looked up before the prefixes and the single characters. A token cannot
        // hold a space, since the string is split at spaces, so a space is written as SPACE and a
        // PASTE text cannot contain one.
        static const QMap<QString, Qt::Key> named{
            {"BS", Qt::Key_Backspace}, {"DEL", Qt::Key_Delete}, {"HOME", Qt::Key_Home},  {"END", Qt::Key_End},
            {"LEFT", Qt::Key_Left},    {"RIGHT", Qt::Key_Right}, {"SPACE", Qt::Key_Space}};
        for (const QString& k : keys.split(' ', Qt::SkipEmptyParts)) {
            if (named.contains(k)) {
                QTest::keyClick(field, named.value(k));
            } else if (k.startsWith("CTRL+")) {
                QTest::keyClick(field, k.at(5).toLower().toLatin1(), Qt::ControlModifier);
            } else if (k.startsWith("SHIFT+")) {
                QTest::keyClick(field, named.value(k.mid(6)), Qt::ShiftModifier);
            } else if (k.startsWith("SEL:")) {
                // The token splits into "SEL", start and length. A negative length selects
                // backwards and leaves the cursor at the left end: SEL:7:-4 covers positions 3 to
                // 6 with the cursor at 3.
                const QStringList range = k.split(':');
                field->lineEdit()->setSelection(range.at(1).toInt(), range.at(2).toInt());
            } else if (k.startsWith("PASTE:")) {
                // The text goes to the clipboard that the field's own Ctrl+V handling reads, so
                // pasting is tested through the key press and not by a direct call on the line
                // edit.
                QApplication::clipboard()->setText(k.mid(6));
                QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            } else if (k.size() == 1 && k.at(0).unicode() < 128) {
                QTest::keyClick(field, k.at(0).toLatin1());
            } else {
                // Any token not matched above ends here and is sent one character at a time, so
                // "教教" is two key events. The key code is unknown and the character travels as the
                // event's text, so the field must judge the text and not the code.
                for (const QChar c : k)  // a key that brings a character of its own
                    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
        }
    }

    // Fills the fields as a user would and presses the join button.
    void joinAsGuest(const QString& room, const QString& name = QString::fromUtf8("张三"))
    {
        openAsGuest();
        // The field may still hold the room of an earlier join, and typing would add to it. The
        // room number is then typed key by key so that filter and display rule take part, while
        // the name is set in one go.
        form()->comboBox_roomId->setEditText(QString());
        typeInto(form()->comboBox_roomId, room);
        form()->comboBox_userName->setEditText(name);
        QTest::mouseClick(form()->pushButton_join, Qt::LeftButton);
    }

    // Polls the stage every 10 ms with qWait, which keeps the event loop running so that replies
    // can arrive. A stage that lasts less than one poll can be missed, so a test that wants to see
    // a passing stage slows the stub down first. The final comparison also counts a stage reached
    // right at the time limit.
    bool waitStage(loginjoin::Stage stage, int ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (page()->stage() != stage && t.elapsed() < ms)
            QTest::qWait(10);
        return page()->stage() == stage;
    }

    // The meeting leaves without any dialog; the frame goes.
    void leaveMeeting()
    {
        // The QPointer turns null by itself when the window is deleted, so the wait below sees the
        // deletion and not just a hidden window. The global pointer has to be null as well, since
        // the next join relies on it.
        QPointer<CWndManger> frame = g_joinMeetingWnd;
        QVERIFY(frame);
        frame->roomWindow()->emitServiceLeave();
        QTRY_VERIFY_WITH_TIMEOUT(frame.isNull(), 5000);
        QVERIFY(g_joinMeetingWnd == nullptr);
    }

    // Signs in through the form and the stub's account, then waits for the home window. The
    // requests made on the way stay in the log, so later checks filter by path.
    void signInAndWait()
    {
        Ui::loginframeClass* ui = m_frame->form();
        m_frame->slot_enter_loginpage();
        ui->lineEdit_user->setText(kAccount);
        ui->lineEdit_pwd->setText(kPassword);
        QTest::mouseClick(ui->pushButton_login, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->homeWindow()->isVisible(), 10000);
    }

    // The engine's record of the join, once the room window joins through it.
    QStringList engineJoin(const QString& room) const
    {
        // Takes the first recorded join for the room; its arguments begin with the user id and the
        // name. The list is empty when the engine has recorded no join for that room.
        for (const orvsim::Call& c : orvsim::RoomControl::instance().calls(room.toStdString()))
            if (c.name == "IRoom::join") {
                QStringList args;
                for (const std::string& a : c.args)
                    args << QString::fromStdString(a);
                return args;
            }
        return {};
    }

    // The window's room, user id and owner flag are checked in every case. The engine's record is
    // compared only if there is one, with the user id as first argument and the name as second.
    void checkJoinedAs(const QString& room, const QString& name, const QString& userId, bool owner)
    {
        QVERIFY(g_joinMeetingWnd);
        QCOMPARE(g_joinMeetingWnd->GetRoomId(), room);
        QCOMPARE(g_joinMeetingWnd->roomWindow()->getSelfUserId(), userId);
        QCOMPARE(g_joinMeetingWnd->roomWindow()->joinedAsOwner(), owner);
        const QStringList join = engineJoin(room);
        if (!join.isEmpty()) {
            QCOMPARE(join.value(0), userId);
            QCOMPARE(join.value(1), name);
        }
    }

    QList<QStringList> converterCalls() const { return standin::calls(m_app.file("calls")); }

private slots:
    void initTestCase()
    {
        // The constructor does not report a failed start, so it is caught here, before tests run
        // into timeouts against a server that is not there.
        QVERIFY(m_server->isListening());
        standin::install(m_app.file("QsfRecorder"), standin::Arguments);
        webtest::start_web_thread(&m_webThread);
    }
    void cleanupTestCase() { webtest::stop_web_thread(&m_webThread); }

    // Runs before each test function and each data row. The saved join data has to be deleted
    // before the login window is created, because the window fills the room list and the name from
    // it when it is constructed.
    void init()
    {
        orvsim::EngineControl::instance().reset();
        orvsim::RoomControl::instance().reset();
        // An answer forced by the previous row would otherwise still be in effect, and its
        // requests would spoil the counts.
        m_service.clearOverrides();
        m_service.clearRequests();
        QFile::remove(CKeepData::filePath());
        QDir(m_app.file("calls")).removeRecursively();
        CAppSettings::instance()->setIsUserNext(false);
        m_frame.reset(new loginframe(nullptr));
        m_frame->showStart();
    }
    void cleanup()
    {
        // A test that ends in the meeting leaves its window open. It is deleted before the login
        // window whose join page started it, and the global pointer is cleared so that the next
        // test finds no meeting.
        delete g_joinMeetingWnd;
        g_joinMeetingWnd = nullptr;
        m_frame.reset();
        // Objects given to deleteLater() are otherwise freed only when an event loop gets to them.
        // This carries out those deletions now, before the next test resets the engine.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // ---- decisions without a screen --------------------------------------------

    void roomIdDisplayRule_data()
    {
        // The groups are three, four and four digits, and a dash is added as soon as the first or
        // the second group is full: "123" gives "123-" and "1234567" gives "123-4567-". Dashes
        // already in the text are dropped first, so applying the rule twice changes nothing.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("two") << "12" << "12";
        QTest::newRow("three") << "123" << "123-";
        QTest::newRow("six") << "800001" << "800-001";
        QTest::newRow("seven") << "1234567" << "123-4567-";
        QTest::newRow("eleven") << "12345678901" << "123-4567-8901";
        QTest::newRow("dashes anywhere") << "1-2-3-4" << "123-4";
        QTest::newRow("already shown") << "123-4567-8901" << "123-4567-8901";
    }
    void roomIdDisplayRule()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(format_room_id(text), shown);
    }

    // The rows cover where the join starts (guest or home window), how (by hand or by a request)
    // and whose room it is. The wanted devices and the room's flags are chosen to disagree where
    // it matters, so a result taken from the wrong source fails.
    void joinArguments_data()
    {
        QTest::addColumn<bool>("fromMain");
        QTest::addColumn<bool>("direct");
        QTest::addColumn<bool>("ownRoom");
        // The four flags are packed in one number to keep the rows short: 0x4 is user video alone
        // and 0x2 host audio alone.
        QTest::addColumn<int>("roomFlags");  // bits: host video, host audio, user video, user audio
        QTest::addColumn<bool>("openVideo");
        QTest::addColumn<bool>("openAudio");
        QTest::addColumn<bool>("camera");
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<bool>("host");
        QTest::newRow("guest, typed") << false << false << false << 0xF << true << false
                                      << true << false << false << "" << false;
        // The request asks for the microphone and no camera, while 0x4 turns on the room's user
        // video. The result is camera on and microphone off, so the room's flags win over the
        // boxes when the join is a request.
        QTest::newRow("guest, request: the room's user flags") << false << true << false << 0x4 << false << true
                                                               << true << false << false << "" << false;
        // Being the owner counts only for a signed-in user: a guest gets neither the host role nor
        // the account's user id, even if the room number matches.
        QTest::newRow("guest, own room id means nothing") << false << false << true << 0 << false << false
                                                          << false << false << false << "" << false;
        // The account's id and the host role go together and need both the home window and the own
        // room. The confirmation on leaving depends on the home window alone, as the next two rows
        // show.
        QTest::newRow("home, own room") << true << false << true << 0 << true << true
                                        << true << true << true << "10001" << true;
        QTest::newRow("home, other room") << true << false << false << 0 << false << true
                                          << false << true << true << "" << false;
        // From the home window a request takes the host pair of flags instead of the user pair:
        // 0x2 is host audio, so the microphone opens and the camera stays off, against the boxes
        // in this row.
        QTest::newRow("home, request: the room's host flags") << true << true << false << 0x2 << true << false
                                                              << false << true << true << "" << false;
    }
    // Calls the decision function directly, without window or server. Its last argument is the
    // signed-in user's id, which the result may carry only for the own room. QTEST compares with
    // the column of the given name.
    void joinArguments()
    {
        QFETCH(bool, fromMain);
        QFETCH(bool, direct);
        QFETCH(bool, ownRoom);
        QFETCH(int, roomFlags);
        QFETCH(bool, openVideo);
        QFETCH(bool, openAudio);
        ParamInfo p;
        p.is_host_video_on = roomFlags & 1;
        p.is_host_audio_on = roomFlags & 2;
        p.is_user_video_on = roomFlags & 4;
        p.is_user_audio_on = roomFlags & 8;
        const JoinArguments a = join_arguments(fromMain, direct, ownRoom, p, openVideo, openAudio, "10001");
        QTEST(a.camera, "camera");
        QTEST(a.microphone, "microphone");
        QTEST(a.confirmLeave, "confirm");
        QTEST(a.userId, "userId");
        QTEST(a.host, "host");
    }

    // ---- the fields --------------------------------------------------------------

    void roomFieldKeys_data()
    {
        QTest::addColumn<QString>("keys");  // space-separated: characters or key names
        QTest::addColumn<QString>("shown");
        QTest::newRow("eleven digits") << "1 2 3 4 5 6 7 8 9 0 1" << "123-4567-8901";
        QTest::newRow("a twelfth is refused") << "1 2 3 4 5 6 7 8 9 0 1 2" << "123-4567-8901";
        QTest::newRow("three digits") << "1 2 3" << "123-";
        QTest::newRow("seven digits") << "1 2 3 4 5 6 7" << "123-4567-";
        // The field shows "123-" after the third digit. Backspace behind the dash has to take the
        // 3 with it; removing the dash alone would bring it straight back, and the user could
        // never get past it.
        QTest::newRow("backspace after 123-") << "1 2 3 BS" << "12";
        // The field shows "123-4567-" and the cursor stands after the 3, right before the dash.
        // Delete skips the dash and removes the 4, leaving 123567, which is shown as "123-567".
        QTest::newRow("delete before a dash") << "1 2 3 4 5 6 7 HOME RIGHT RIGHT RIGHT DEL" << "123-567";
        QTest::newRow("space does nothing") << "1 SPACE 2 SPACE 3" << "123-";
        QTest::newRow("letters do nothing") << "1 a 2 x 3" << "123-";
    }
    void roomFieldKeys()
    {
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        openAsGuest();
        QComboBox* field = form()->comboBox_roomId;
        field->setFocus();
        sendKeys(field, keys);
        QCOMPARE(field->currentText(), shown);
        // An editable combo box brings a completer of its own, which would add the rest of a
        // listed room number while the user types. It has to be switched off for the shown text to
        // follow from the keys alone.
        QVERIFY(field->completer() == nullptr);
    }

    // The cursor is carried over by counting digits: the digits left of pos in the old text are
    // counted, and the cursor goes behind the same number of digits in the shown text, and past a
    // dash that follows there. For "123" with pos 3 the shown text is "123-", so the cursor moves
    // to 4.
    void roomIdCursor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("cursor");
        QTest::newRow("third digit at the end: past the new dash") << "123" << 3 << 4;
        QTest::newRow("digit typed in the middle before a new dash") << "12356" << 3 << 4;
        // "154" is shown as "154-", but the cursor had two digits to its left and stays at 2.
        // Jumping to the end would put the next digit in the wrong place.
        QTest::newRow("behind the digit typed over a selection") << "154" << 2 << 2;
        QTest::newRow("start") << "123456" << 0 << 0;
        // Position 4 in "1-2-34" has two digits to its left. The shown text is "123-4", so the
        // cursor lands at 2.
        QTest::newRow("dashes in the old text are not counted") << "1-2-34" << 4 << 2;
        QTest::newRow("end of a full number") << "123-45678901" << 12 << 13;
    }
    void roomIdCursor()
    {
        QFETCH(QString, text);
        QFETCH(int, pos);
        QTEST(room_id_cursor(text, pos, format_room_id(text)), "cursor");
    }

    // Typing, pasting or deleting over a selection replaces just the selection; the
    // display rule and the key filter then apply as to any other typing.
    void roomFieldOverSelection_data()
    {
        // Each row starts from typed digits in their shown form, and the positions in SEL count
        // the dashes. The cursor is checked as well, because a wrong position after the first
        // digit sends the following ones to the wrong place.
        QTest::addColumn<QString>("start");  // digits typed first
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("cursor");  // -1: not checked
        QTest::newRow("Ctrl+A, a new number") << "800001" << "CTRL+A 8 0 0 0 0 2" << "800-002" << 7;
        QTest::newRow("Ctrl+A, one digit") << "12345678901" << "CTRL+A 5" << "5" << 1;
        QTest::newRow("Ctrl+A keeps the selection until typing") << "800001" << "CTRL+A" << "800-001" << -1;
        QTest::newRow("mouse selection of all") << "800001" << "SEL:0:7 8 0 0 0 0 2" << "800-002" << 7;
        // In "123-4567-8901" the selection covers 4567. The first 0 leaves 12308901, shown as
        // "123-0890-1", with the cursor behind the fourth digit. After four zeros seven digits
        // stand to the left, and the cursor passes the second dash to 9.
        QTest::newRow("mouse selection in the middle") << "12345678901" << "SEL:4:4 0 0 0 0" << "123-0000-8901" << 9;
        // The selection in "123-4" is "23-". After the 5 the digits are 154 with the cursor at 2,
        // and the 6 makes 1564, shown as "156-4". The cursor has three digits to its left and
        // moves past the dash to 4.
        QTest::newRow("across a dash, two digits") << "1234" << "SEL:1:3 5 6" << "156-4" << 4;
        QTest::newRow("Shift+Home from the end") << "800001" << "SHIFT+HOME 9 9 9" << "999-" << 4;
        QTest::newRow("Shift+Left twice") << "123456" << "SHIFT+LEFT SHIFT+LEFT 9" << "123-49" << 6;
        QTest::newRow("Shift+Left from the middle") << "123456" << "LEFT LEFT SHIFT+LEFT 7" << "123-756" << 5;
        // The selection is "3-" in "123-4567-". With a selection, Backspace must not take a
        // further digit in front of the dash, as it does without one: 124567 remains.
        QTest::newRow("Backspace: only the selection, dash included") << "1234567" << "SEL:2:2 BS" << "124-567" << -1;
        // The selection "-456" begins at a dash and the cursor stands in front of it. The rule
        // that Delete skips a dash must not apply here, so 1237 remains, shown as "123-7".
        QTest::newRow("Delete: only the selection, from a dash") << "1234567" << "SEL:7:-4 DEL" << "123-7" << -1;
        QTest::newRow("Backspace over all") << "800001" << "CTRL+A BS" << "" << 0;
        QTest::newRow("paste over all") << "800001" << "CTRL+A PASTE:800002" << "800-002" << 7;
        QTest::newRow("paste the shown form over all") << "800001" << "CTRL+A PASTE:123-4567-8901"
                                                       << "123-4567-8901" << 13;
        // Two digits replace 4567, so 123998901 remains and the groups move: "123-9989-01". The
        // cursor follows the five digits up to the end of the pasted text, which is position 6.
        QTest::newRow("paste in the middle") << "12345678901" << "SEL:4:4 PASTE:99" << "123-9989-01" << 6;
        // Five pasted digits would make twelve. The pasted text is cut to the four that fit and
        // the tail 8901 is kept; the name field does it the other way round and cuts the end of
        // the whole text.
        QTest::newRow("paste cut at the length limit") << "12345678901" << "SEL:4:4 PASTE:99999" << "123-9999-8901"
                                                       << -1;
        // A refused key must leave the selection alone. If the space cleared or replaced it, the 9
        // would not end up as the sole digit.
        QTest::newRow("space keeps the selection") << "800001" << "CTRL+A SPACE 9" << "9" << 1;
        QTest::newRow("a letter keeps the selection") << "800001" << "CTRL+A a 9" << "9" << 1;
        QTest::newRow("eleven digits over a selection, the twelfth refused")
            << "800001" << "CTRL+A 1 2 3 4 5 6 7 8 9 0 1 2" << "123-4567-8901" << 13;
    }
    void roomFieldOverSelection()
    {
        QFETCH(QString, start);
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        QFETCH(int, cursor);
        openAsGuest();
        QComboBox* field = form()->comboBox_roomId;
        field->setEditText(QString());
        field->setFocus();
        // The starting digits are typed rather than set, so the selection works on a field in the
        // state real typing leaves. The comparison after it makes sure that the SEL positions of
        // the row fit.
        typeInto(field, start);
        QCOMPARE(field->currentText(), format_room_id(start));
        sendKeys(field, keys);
        QCOMPARE(field->currentText(), shown);
        if (cursor >= 0)
            QCOMPARE(field->lineEdit()->cursorPosition(), cursor);
        // The row with Ctrl+A alone checks that the text stays selected; reformatting the text at
        // that moment would lose the selection.
        if (keys == "CTRL+A")
            QCOMPARE(field->lineEdit()->selectedText(), shown);
    }

    // The same for the name field: the selection goes, then the byte limit cuts the end.
    void nameFieldOverSelection_data()
    {
        // The limit is 16 bytes, with a Chinese character counted as two, so eight of them fill
        // the field.
        const QString zh = QString::fromUtf8("教");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("kept");
        QTest::newRow("Ctrl+A, a new name") << "Tom" << "CTRL+A J i m" << "Jim";
        QTest::newRow("Ctrl+A over a full name") << QString(16, 'a') << "CTRL+A " + zh.repeated(9) << zh.repeated(8);
        // Four letters go and two Chinese characters come: 4 + 4 + 8 is exactly 16 bytes, so
        // nothing is cut. The selected part must be gone before the limit is applied, or the full
        // field would refuse the new characters.
        QTest::newRow("middle of a full name, fits") << QString(16, 'a') << "SEL:4:4 " + zh + zh
                                                     << "aaaa" + zh + zh + QString(8, 'a');
        // Three Chinese characters bring the count to 4 + 6 + 8 = 18 bytes, so two letters are cut
        // from the end and six remain. What was just typed is kept.
        QTest::newRow("middle of a full name, the end is cut")
            << QString(16, 'a') << "SEL:4:4 " + zh.repeated(3) << "aaaa" + zh.repeated(3) + QString(6, 'a');
        QTest::newRow("Shift+Home, then ASCII") << zh.repeated(8) << "SHIFT+HOME x y" << "xy";
        QTest::newRow("paste over all, cut") << "Tom" << "CTRL+A PASTE:" + zh.repeated(9) << zh.repeated(8);
        // Three letters and the seven remaining characters make 17 bytes. Half a character cannot
        // stay, so the last one goes whole and 15 bytes are left.
        QTest::newRow("paste over part, cut") << zh.repeated(8) << "SEL:0:1 PASTE:abc" << "abc" + zh.repeated(6);
        QTest::newRow("Backspace over a selection") << "abcdef" << "SEL:1:3 BS" << "aef";
        QTest::newRow("Delete over a selection") << zh.repeated(4) << "SEL:1:2 DEL" << zh + zh;
    }
    void nameFieldOverSelection()
    {
        QFETCH(QString, start);
        QFETCH(QString, keys);
        QFETCH(QString, kept);
        openAsGuest();
        QComboBox* field = form()->comboBox_userName;
        field->setEditText(QString());
        field->setFocus();
        // The starting text is spelled out with spaces between its characters, since sendKeys
        // takes space-separated tokens. Its arrival in the field is checked before the keys of the
        // row are sent.
        QStringList typed;
        for (const QChar c : start)
            typed << QString(c);
        sendKeys(field, typed.join(' '));
        QCOMPARE(field->currentText(), start);
        sendKeys(field, keys);
        QCOMPARE(field->currentText(), kept);
    }

    // A paste may bring spaces and dashes; letters stay out.
    void pastedRoomIds_data()
    {
        // An outer space and the dashes are removed for the request. A space inside the number
        // stays in the field and is refused on joining, with a box of its own.
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("joined");  // empty: refused with the box
        QTest::addColumn<QString>("box");
        QTest::newRow("spaces around") << " 800010 " << "800010" << "";
        QTest::newRow("shown form") << "800-010" << "800010" << "";
        QTest::newRow("space inside") << "800 010" << ""
                                      << get_string_var("orv3.join.fail.roomid_contain_space");
        // The paste is refused as a whole, so the field stays empty and the box speaks of a
        // missing room number. The same text in a join request does not pass the field's filter
        // and gets the box for a wrong number.
        QTest::newRow("letters are not pasted") << "80a010" << "" << get_string_var("orv3.join.fail.roomid_is_empty");
    }
    void pastedRoomIds()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, joined);
        QFETCH(QString, box);
        openAsGuest();
        QComboBox* field = form()->comboBox_roomId;
        field->setFocus();
        QApplication::clipboard()->setText(pasted);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        form()->comboBox_userName->setEditText("Tom");
        std::unique_ptr<BoxAnswer> answer;
        // The answerer has to be in place before the click, because the refusal can come up while
        // the click is still being handled.
        if (!box.isEmpty())
            answer = std::make_unique<BoxAnswer>();
        QTest::mouseClick(form()->pushButton_join, Qt::LeftButton);
        if (joined.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(answer->answered(), 5000);
            QCOMPARE(answer->text, box);
            // The number is checked on the page itself, so a refused one causes no request at all.
            QVERIFY(m_service.requests().isEmpty());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(requests(kParams).size(), 1, 5000);
        QCOMPARE(item(requests(kParams)[0], "room_id"), joined);
        QVERIFY(waitStage(loginjoin::InMeeting));
    }

    void nameLimit_data()
    {
        const QString zh = QString::fromUtf8("教");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("17 ASCII") << QString(17, 'a') << QString(16, 'a');
        QTest::newRow("16 ASCII") << QString(16, 'b') << QString(16, 'b');
        // Nine characters are 18 bytes, and eight of them remain.
        QTest::newRow("9 Chinese") << zh.repeated(9) << zh.repeated(8);
        // 2 + 14 bytes fill the field exactly, so the final "c" is the one too many.
        QTest::newRow("mixed over by one") << "ab" + zh.repeated(7) + "c" << "ab" + zh.repeated(7);
        // Seven characters take 14 bytes, and the four bytes of the emoji would make 18. It goes
        // as a unit, although two bytes are still free; half of its surrogate pair would be an
        // invalid character.
        QTest::newRow("a four-byte character goes whole")
            << zh.repeated(7) + QString::fromUtf8("😀") << zh.repeated(7);
    }
    void nameLimit()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        // The cutting function is tested first by itself; then the field must give the same result
        // for single characters and for a text set at once.
        QCOMPARE(limit_text_bytes(typed, 16), kept);
        openAsGuest();
        QComboBox* field = form()->comboBox_userName;
        field->setFocus();
        // Typed one character at a time; what no longer fits is dropped as it comes.
        int i = 0;
        while (i < typed.size()) {
            // A character outside the basic plane is two QChars and has to arrive in one commit,
            // as an input method delivers it. The step n keeps the loop from landing in the middle
            // of the pair.
            const int n = typed.at(i).isHighSurrogate() ? 2 : 1;
            const QString c = typed.mid(i, n);
            if (c.at(0).unicode() < 128) {
                QTest::keyClick(field, c.at(0).toLatin1());
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(c);
                QCoreApplication::sendEvent(field->lineEdit(), &commit);
            }
            i += n;
        }
        QCOMPARE(field->currentText(), kept);
        // Pasted at once: cut the same way.
        field->setEditText(typed);
        QCOMPARE(field->currentText(), kept);
    }

    // ---- the join roads ----------------------------------------------------------

    void guestJoinRoad()
    {
        joinAsGuest("800010");
        // Page 1 of the stack is shown while the join runs. It is checked right after the click,
        // before an answer can have changed it.
        QCOMPARE(form()->stackedWidget->currentIndex(), 1);
        QVERIFY(page()->inMeeting());  // one join under way from the first request
        QVERIFY(waitStage(loginjoin::InMeeting));

        const QVector<WebStubRequest> params = requests(kParams);
        QCOMPARE(params.size(), 1);
        QCOMPARE(item(params[0], "room_id"), QString("800010"));
        QCOMPARE(item(params[0], "check_have_host"), QString("true"));
        // Starts as true, so the check below passes only if item() has looked for the key and
        // found none. A guest's request carries no session id at all, not even an empty one.
        bool session = true;
        item(params[0], "session_id", &session);
        QVERIFY(!session);
        const QVector<WebStubRequest> tokens = requests(kToken);
        QCOMPARE(tokens.size(), 1);
        QCOMPARE(item(tokens[0], "room_id"), QString("800010"));
        QCOMPARE(item(tokens[0], "name"), QString::fromUtf8("张三"));

        // The engine was started with the room token.
        const QString token = CAppSettings::instance()->getToken();
        QVERIFY(!token.isEmpty());
        QCOMPARE(QString::fromStdString(orvsim::EngineControl::instance().token()), token);
        QVERIFY(orvsim::EngineControl::instance().isInitialised());

        // A guest joins under the id from the settings file, not as an owner, and with the name
        // from the field.
        checkJoinedAs("800010", QString::fromUtf8("张三"), kConfiguredUserId, false);
        QVERIFY(g_joinMeetingWnd->isVisible());
        // The window frees itself when it is closed, and leaveMeeting relies on the frame going
        // away by itself.
        QVERIFY(g_joinMeetingWnd->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(!page()->isVisible());
        QCOMPARE(m_frame->pageStatus(), int(loginframe::PageMeetingSignedOut));
        QCOMPARE(m_frame->loginStatus(), int(loginframe::LoginOther));
        QVERIFY(!m_frame->form()->pushButton_joinPage->isEnabled());
        QCOMPARE(CAppSettings::instance()->getRoomId(), QString("800010"));
        // The page is hidden during the meeting, but its stack is already back at the form, so the
        // user finds the fields when it is shown again.
        QCOMPARE(form()->stackedWidget->currentIndex(), 0);

        // Reads the file back into a new object, which proves that the join was written to disk
        // and not just kept in memory.
        CKeepData saved;
        saved.load();
        QCOMPARE(saved.joinName(), QString::fromUtf8("张三"));
        QCOMPARE(saved.recentRoomIds(), QStringList{"800010"});
    }

    void ownRoomFromHome()
    {
        signInAndWait();
        // Counts how often the engine was initialised. The count is taken after signing in and
        // compared after the join: an equal number means the running engine was used again.
        auto inits = [] {
            const std::vector<std::string> names = orvsim::EngineControl::instance().callNames();
            return std::count(names.begin(), names.end(), std::string("init"));
        };
        const auto initsAtSignIn = inits();
        // The boxes of the settings page are found by their label. Microphone off and camera on
        // are set differently so that the join page's two boxes cannot be swapped unnoticed.
        for (QCheckBox* box : set_page_simple_instance()->findChildren<QCheckBox*>()) {
            if (box->text() == QString::fromUtf8("加入教室时开启麦克风"))
                box->setChecked(false);
            if (box->text() == QString::fromUtf8("加入教室时开启摄像头"))
                box->setChecked(true);
        }
        QSignalSpy status(page(), SIGNAL(sig_update_status(int, int)));
        m_frame->homeWindow()->slot_join_metting();
        QVERIFY(page()->isVisible());
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.first(), (QList<QVariant>{516, 258}));
        QCOMPARE(form()->comboBox_roomId->currentText(), QString("800-001"));
        QCOMPARE(form()->comboBox_userName->currentText(), QString::fromUtf8("演示老师"));
        // isHidden() is used because it tells of a widget that was hidden itself, whereas
        // isVisible() is also false if just a parent is not shown.
        QVERIFY(form()->checkBox_use_curname->isHidden());
        QVERIFY(!form()->checkBox_con_audio->isChecked());
        QVERIFY(form()->checkBox_con_video->isChecked());

        // Locked and protected, yet the owner passes without a box or a prompt.
        QTest::mouseClick(form()->pushButton_join, Qt::LeftButton);
        QVERIFY(waitStage(loginjoin::InMeeting));
        const QVector<WebStubRequest> params = requests(kParams);
        QCOMPARE(params.size(), 1);
        // The own room has no host in it yet, so asking for one would get the answer that the
        // meeting has not started. The owner therefore joins with the check turned off, while the
        // session id identifies the account.
        QCOMPARE(item(params[0], "check_have_host"), QString("false"));
        QCOMPARE(item(params[0], "session_id"), CAppSettings::instance()->getSessionId());
        QVERIFY(!item(params[0], "session_id").isEmpty());
        QVERIFY(requests(kToken).isEmpty());
        QVERIFY(requests(kValidate).isEmpty());
        QVERIFY(!page()->passwordDialog()->isVisible());
        QCOMPARE(inits(), initsAtSignIn);  // the sign-in's engine

        checkJoinedAs("800001", QString::fromUtf8("演示老师"), "10001", true);
        QCOMPARE(m_frame->pageStatus(), int(loginframe::PageMeetingFromHome));
        // The room's password was not asked for, but it is kept with the room parameters for use
        // in the meeting.
        QCOMPARE(CAppSettings::instance()->getRoomParams().room_password, QString("abc"));
    }

    void otherRoomFromHome()
    {
        signInAndWait();
        m_frame->homeWindow()->slot_join_metting();
        form()->comboBox_roomId->setEditText("800-011");
        QTest::mouseClick(form()->pushButton_join, Qt::LeftButton);
        QVERIFY(waitStage(loginjoin::InMeeting));
        const QVector<WebStubRequest> params = requests(kParams);
        QCOMPARE(params.size(), 1);
        QCOMPARE(item(params[0], "check_have_host"), QString("true"));
        QVERIFY(requests(kToken).isEmpty());  // the signed-in engine runs already
        // In someone else's room the signed-in user keeps the account's name but joins under the
        // configured id and without the owner role.
        checkJoinedAs("800011", QString::fromUtf8("演示老师"), kConfiguredUserId, false);
        QCOMPARE(m_frame->pageStatus(), int(loginframe::PageMeetingJoinedFromHome));
    }

    void lockedRoomIsRefused()
    {
        // Room 800005 has a host and no password, so the lock is the one thing that can stop this
        // join.
        BoxAnswer box;
        m_frame->directJoinMeeting(parse_join_message("id=800005&name=Tom"));
        QVERIFY(page()->isDirectJoin());
        QTRY_VERIFY_WITH_TIMEOUT(box.answered(), 5000);
        QVERIFY(!page()->isDirectJoin());  // the ended request steers no later join
        QVERIFY(!*m_frame->directJoinFlag());
        QCOMPARE(box.text, QString::fromUtf8("教室已经锁定，禁止加入！"));
        QCOMPARE(page()->stage(), loginjoin::Idle);
        QVERIFY(!page()->inMeeting());
        QCOMPARE(form()->stackedWidget->currentIndex(), 0);
        // Gives a token request that should not be sent time to reach the stub; without the wait
        // the empty log would prove little.
        QTest::qWait(50);
        QVERIFY(requests(kToken).isEmpty());
        QVERIFY(g_joinMeetingWnd == nullptr);
        QCOMPARE(form()->comboBox_roomId->currentText(), QString("800-005"));  // fields kept
    }

    // Only ok, ret 0 and msg "success" pass; the password leaves only as its digest.
    void passwordRoom_data()
    {
        QTest::addColumn<int>("status");     // 0: the stand-in decides
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("box");    // empty: the password is right
        QTest::newRow("right password") << 0 << QByteArray() << QString::fromUtf8("密码2468") << "";
        QTest::newRow("wrong password") << 0 << QByteArray() << "1234" << QString::fromUtf8("密码错误");
        // The message is compared with its case, so "Success" with a capital S counts as a wrong
        // password even with ret 0.
        QTest::newRow("ret 0 but another msg") << 200 << QByteArray("{\"ret\":0,\"msg\":\"Success\"}") << "x"
                                               << QString::fromUtf8("密码错误");
        // Only ret -1 brings the service's own words into the box. The other failures in this
        // table show the fixed text for a wrong password, a failed transport included.
        QTest::newRow("ret -1 shows the service text")
            << 200 << QString::fromUtf8("{\"ret\":-1,\"msg\":\"服务维护中\"}").toUtf8() << "x"
            << QString::fromUtf8("服务维护中");
        QTest::newRow("transport failure") << 500 << QByteArray("down") << "x" << QString::fromUtf8("密码错误");
    }
    void passwordRoom()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, typed);
        QFETCH(QString, box);
        // A status of 0 leaves the stub to compare the digest with the room's password; any other
        // status makes it give the answer of the row, whatever was sent.
        if (status)
            m_service.setOverride(kValidate, status, body);
        joinAsGuest("800006");
        CPassValidateDlg* prompt = page()->passwordDialog();
        QTRY_VERIFY_WITH_TIMEOUT(prompt->isVisible(), 5000);
        // While the prompt is open the page behind it shows the form again instead of the waiting
        // view. No token has been asked for, since that comes after the password has passed.
        QCOMPARE(form()->stackedWidget->currentIndex(), 0);
        QVERIFY(requests(kToken).isEmpty());

        std::unique_ptr<BoxAnswer> answer;
        if (!box.isEmpty())
            answer = std::make_unique<BoxAnswer>();
        prompt->form()->lineEdit_password->setText(typed);
        QTest::mouseClick(prompt->form()->btn_confirm, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(requests(kValidate).size(), 1, 5000);
        // The digest is MD5 over the UTF-8 bytes, in lower-case hex. The row with Chinese
        // characters would fail with any other encoding.
        QCOMPARE(item(requests(kValidate)[0], "password"),
                 QString::fromLatin1(QCryptographicHash::hash(typed.toUtf8(), QCryptographicHash::Md5).toHex()));
        // Looks through the values of every request, not just the one to the password check, so
        // the plain text must not travel anywhere along the join.
        for (const WebStubRequest& r : m_service.requests())
            for (const auto& pair : r.items)
                QVERIFY(pair.second != typed);

        if (box.isEmpty()) {
            QVERIFY(waitStage(loginjoin::InMeeting));
            QVERIFY(!prompt->isVisible());
            // The password is wiped from the prompt once it has passed, so a later join does not
            // find it there. The room parameters keep it in plain form.
            QVERIFY(prompt->password().isEmpty());
            QCOMPARE(requests(kToken).size(), 1);
            QCOMPARE(CAppSettings::instance()->getRoomParams().room_password, typed);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(answer->answered(), 5000);
        QCOMPARE(answer->text, box);
        QVERIFY(prompt->isVisible());  // for another try
        QCOMPARE(prompt->password(), typed);
        // A wrong password does not end the join. It waits at the prompt, so a new try needs
        // another confirm and no new request for the parameters.
        QCOMPARE(page()->stage(), loginjoin::AskingPassword);
        QVERIFY(requests(kToken).isEmpty());
    }

    void passwordPromptCancelEndsTheJoin()
    {
        // A request's "pwd" is not used: the prompt asks.
        openAsGuest();
        page()->fillAndJoin("800006", "Tom", QString::fromUtf8("密码2468"), true, true);
        CPassValidateDlg* prompt = page()->passwordDialog();
        QTRY_VERIFY_WITH_TIMEOUT(prompt->isVisible(), 5000);
        // The prompt is open and the request brought the right password, so a check sent without
        // the user would show up in the log within this time.
        QTest::qWait(50);
        QVERIFY(requests(kValidate).isEmpty());
        QVERIFY(page()->inMeeting());

        QTest::mouseClick(prompt->form()->btn_cancel, Qt::LeftButton);
        QVERIFY(!prompt->isVisible());
        // Cancelling has to clear both the stage and the mark that a join is under way; with the
        // mark left set, the page would turn down every further join.
        QCOMPARE(page()->stage(), loginjoin::Idle);
        QVERIFY(!page()->inMeeting());
        // A confirm that comes late sends nothing.
        page()->slot_pass_validate("late");
        QTest::qWait(50);
        QVERIFY(requests(kValidate).isEmpty());

        // The next join goes again.
        QTest::mouseClick(form()->pushButton_join, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(prompt->isVisible(), 5000);
        // The fields still hold the request's room and name, so the click alone starts a full new
        // join, beginning with the parameters.
        QCOMPARE(requests(kParams).size(), 2);
        prompt->close();  // the window's own close ends it too
        QCOMPARE(page()->stage(), loginjoin::Idle);
    }

    void paramsFailures_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("box");
        // Room 800007 exists but has no host in it, which the stub answers with this code when a
        // guest asks for the host check.
        QTest::newRow("10501 not started") << "800007" << 0 << QByteArray()
                                           << get_string_var("orv3.join.fail.meeting_is_closed");
        // This number is not among the stub's rooms.
        QTest::newRow("10502 wrong room") << "899999" << 0 << QByteArray()
                                          << get_string_var("orv3.join.fail.roomid_wrong");
        QTest::newRow("-1 service text") << "800010" << 200
                                         << QString::fromUtf8("{\"ret\":-1,\"msg\":\"系统维护\"}").toUtf8()
                                         << QString::fromUtf8("系统维护");
        // For a code without a text of its own the service's message is dropped, and the box shows
        // the same text as for a failed connection.
        QTest::newRow("other code") << "800010" << 200 << QByteArray("{\"ret\":10004,\"msg\":\"x\"}")
                                    << get_string_var("orv3.join.fail.connect_net");
        QTest::newRow("transport failure") << "800010" << 502 << QByteArray("down")
                                           << get_string_var("orv3.join.fail.connect_net");
    }
    void paramsFailures()
    {
        QFETCH(QString, room);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, box);
        // A text key that is not found could give an empty string on both sides, and the
        // comparison would pass without showing anything.
        QVERIFY(!box.isEmpty());
        if (status)
            m_service.setOverride(kParams, status, body);
        BoxAnswer answer;
        joinAsGuest(room);
        QTRY_VERIFY_WITH_TIMEOUT(answer.answered(), 5000);
        QCOMPARE(answer.text, box);
        QCOMPARE(page()->stage(), loginjoin::Idle);
        QVERIFY(!page()->inMeeting());
        QCOMPARE(form()->stackedWidget->currentIndex(), 0);
        QVERIFY(requests(kToken).isEmpty());
        // The form keeps the number in its shown form, so the user can correct it and try again.
        QCOMPARE(form()->comboBox_roomId->currentText(), format_room_id(room));
    }

    void tokenFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("box");
        QTest::newRow("10103") << 200 << QByteArray("{\"ret\":10103,\"msg\":\"x\"}")
                               << get_string_var("orv3.join.fail.get_room_token");
        // The expected text is taken from the parser itself by giving it the same unreadable
        // answer. The row thus checks that the text is passed on, without fixing its wording.
        RoomToken unread;
        QString parserText;
        parse_room_token("garbage", &unread, &parserText);
        QTest::newRow("unreadable answer: -1 with the parser's text") << 200 << QByteArray("garbage") << parserText;
        QTest::newRow("transport failure") << 500 << QByteArray("down")
                                           << get_string_var("orv3.join.fail.connect_net");
    }
    void tokenFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, box);
        QVERIFY(!box.isEmpty());
        m_service.setOverride(kToken, status, body);
        BoxAnswer answer;
        joinAsGuest("800010");
        QTRY_VERIFY_WITH_TIMEOUT(answer.answered(), 5000);
        QCOMPARE(answer.text, box);
        QCOMPARE(page()->stage(), loginjoin::Idle);
        QCOMPARE(form()->stackedWidget->currentIndex(), 0);
        // The engine is not touched before a token has arrived, so its record of calls has to be
        // completely empty.
        QVERIFY(orvsim::EngineControl::instance().calls().empty());
        QVERIFY(g_joinMeetingWnd == nullptr);
    }

    void engineStartFailure()
    {
        orvsim::EngineControl::instance().scriptInit({0, 1020, 5});
        // This failure comes up in a plain QMessageBox, which BoxAnswer does not look for, so it
        // needs an answerer of its own. The text is declared first because the lambda holds a
        // reference to it.
        QString text;
        orvtest::ModalAnswerer answer(
            [&text](QWidget* w) {
                text = qobject_cast<QMessageBox*>(w)->text();
                qobject_cast<QMessageBox*>(w)->buttons().first()->click();
            },
            "QMessageBox");
        joinAsGuest("800010");
        QTRY_VERIFY_WITH_TIMEOUT(answer.answered(), 10000);
        QVERIFY(!text.isEmpty());
        // Polled and not compared at once, as the join may be wound up only after the box has
        // closed.
        QTRY_COMPARE(page()->stage(), loginjoin::Idle);
        QCOMPARE(form()->stackedWidget->currentIndex(), 0);
        QVERIFY(g_joinMeetingWnd == nullptr);
        QVERIFY(!page()->inMeeting());
    }

    // A failed join deletes its frame and stops the guest's engine, so that the next
    // room gets its own token.
    void failedJoinStartsAfresh()
    {
        // Makes the engine refuse the join after parameters, token and engine start have gone
        // well, so there is a window and a running engine to clean up. The second join below is
        // expected to go through.
        orvsim::RoomControl::instance().scriptResult("IRoom::join", {0, 1014, 5});
        BoxAnswer roomBox;
        joinAsGuest("800010");
        // Waits for either end of the join. An unexpected success is then reported at once with a
        // clear message instead of as a timeout.
        QTRY_VERIFY_WITH_TIMEOUT(page()->stage() == loginjoin::Idle || page()->stage() == loginjoin::InMeeting,
                                 10000);
        QVERIFY2(page()->stage() == loginjoin::Idle, "the join succeeded although the room refused it");
        QTRY_VERIFY(roomBox.answered());
        QVERIFY(g_joinMeetingWnd == nullptr);
        // The refused user must be gone from the room in the engine too, not just from the screen.
        // This and the engine stop can come a little later, so both are polled.
        QTRY_VERIFY(orvsim::RoomControl::instance().localUserIds("800010").empty());
        QVERIFY(!m_frame->isEngineReady());
        QTRY_VERIFY(!orvsim::EngineControl::instance().isInitialised());
        QVERIFY(page()->isVisible());
        QVERIFY(page()->roomId().isEmpty());
        QVERIFY(m_frame->form()->pushButton_joinPage->isEnabled());
        QCOMPARE(form()->stackedWidget->currentIndex(), 0);

        joinAsGuest("800011");
        QVERIFY(waitStage(loginjoin::InMeeting));
        // A second token request shows that the engine was really started anew. Had it kept
        // running, the join would have gone on with the token of the first room.
        QCOMPARE(requests(kToken).size(), 2);
        QCOMPARE(item(requests(kToken)[1], "room_id"), QString("800011"));
        QCOMPARE(QString::fromStdString(orvsim::EngineControl::instance().token()),
                 CAppSettings::instance()->getToken());
        checkJoinedAs("800011", QString::fromUtf8("张三"), kConfiguredUserId, false);
    }

    // ---- one join at a time --------------------------------------------------------

    void secondJoinWhileOneIsUnderWay()
    {
        // The delays keep the join in each waiting stage long enough for the further attempts to
        // fall into it, and for waitStage to see the token stage at all.
        m_service.setDelay(kParams, 300);
        m_service.setDelay(kToken, 300);
        webtest::LogCapture log;
        joinAsGuest("800010");
        QCOMPARE(page()->stage(), loginjoin::AskingParams);
        // Three attempts are made: this one and the button while the parameters are awaited, and
        // another one during the token request. Each has to leave one log line and change neither
        // the fields nor the number of requests.
        page()->fillAndJoin("800011", "Tom", QString(), true, true);
        QTest::mouseClick(form()->pushButton_join, Qt::LeftButton);
        QVERIFY(waitStage(loginjoin::AskingToken, 5000));
        page()->fillAndJoin("800011", "Tom", QString(), true, true);
        QCOMPARE(form()->comboBox_roomId->currentText(), QString("800-010"));  // untouched
        QCOMPARE(form()->comboBox_userName->currentText(), QString::fromUtf8("张三"));
        QVERIFY(waitStage(loginjoin::InMeeting));
        QCOMPARE(log.lines().count("meeting now ,not need join"), 3);
        QCOMPARE(requests(kParams).size(), 1);
        QCOMPARE(requests(kToken).size(), 1);
        checkJoinedAs("800010", QString::fromUtf8("张三"), kConfiguredUserId, false);
        // In the meeting too.
        page()->fillAndJoin("800011", "Tom", QString(), true, true);
        QTest::qWait(50);
        QCOMPARE(requests(kParams).size(), 1);
    }

    // Signals of a frame that is not the current meeting window change nothing.
    void foreignFrameSignalsAreIgnored()
    {
        joinAsGuest("800010");
        QVERIFY(waitStage(loginjoin::InMeeting));
        CWndManger* meeting = g_joinMeetingWnd;
        // A second frame beside the running meeting; creating it must not replace the global
        // pointer, which is compared further down.
        auto* other = new CWndManger("899000", nullptr);
        // The three connections are those through which a meeting window reports its end, so the
        // page's slots have to compare the sender with the current window themselves. A failed
        // result, a close and the deletion are sent one after the other.
        connect(other, SIGNAL(sig_close_hide(int)), page(), SLOT(slot_close_meetingroom(int)));
        connect(other, SIGNAL(sig_mgr_wnd_joinresult(Result)), page(), SLOT(slot_join_result(Result)));
        connect(other, SIGNAL(destroyed()), page(), SLOT(slot_destroy_meeting()));
        emit other->sig_mgr_wnd_joinresult(1014);
        emit other->sig_close_hide(0);
        delete other;
        QTest::qWait(50);
        QCOMPARE(g_joinMeetingWnd, meeting);
        QCOMPARE(page()->stage(), loginjoin::InMeeting);
        QVERIFY(page()->inMeeting());
        // Treating any of the three signals as its own would have made the page end the guest's
        // meeting and stop its engine.
        QVERIFY(m_frame->isEngineReady());
        QVERIFY(orvsim::EngineControl::instance().isInitialised());
        QCOMPARE(m_frame->pageStatus(), int(loginframe::PageMeetingSignedOut));
        QVERIFY(!page()->isVisible());
    }

    // Ids from the command line or the local socket: digits only, and no more than
    // the field holds.
    void requestedRoomIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("joined");  // empty: refused with the box
        QTest::addColumn<QString>("box");
        QTest::newRow("spaces around") << " 800010 " << "Tom" << "800010" << "";
        QTest::newRow("dashes") << "800-010" << "Tom" << "800010" << "";
        QTest::newRow("space inside") << "800 010" << "Tom" << ""
                                      << get_string_var("orv3.join.fail.roomid_contain_space");
        // A request does not pass the key filter of the field, so letters reach the check of the
        // number and get the box for a wrong one.
        QTest::newRow("letters") << "80a010" << "Tom" << "" << get_string_var("orv3.join.fail.roomid_wrong");
        // Text after an ampersand must not get into the request to the service as a further
        // parameter, so the whole number is refused.
        QTest::newRow("query characters") << "800010&x=1" << "Tom" << ""
                                          << get_string_var("orv3.join.fail.roomid_wrong");
        // Twelve digits are one more than the field holds. They are refused and not cut, since the
        // first eleven would be a different room.
        QTest::newRow("longer than the field") << "123456789012" << "Tom" << ""
                                               << get_string_var("orv3.join.fail.roomid_wrong");
        QTest::newRow("empty") << "" << "Tom" << "" << get_string_var("orv3.join.fail.roomid_is_empty");
        QTest::newRow("blank name") << "800010" << "   " << "" << get_string_var("orv3.join.fail.user_name_empty");
    }
    void requestedRoomIds()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, joined);
        QFETCH(QString, box);
        openAsGuest();
        std::unique_ptr<BoxAnswer> answer;
        if (!box.isEmpty())
            answer = std::make_unique<BoxAnswer>();
        page()->fillAndJoin(id, name, QString(), false, false);
        if (joined.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(answer->answered(), 5000);
            QVERIFY(!box.isEmpty());
            QCOMPARE(answer->text, box);
            QCOMPARE(page()->stage(), loginjoin::Idle);
            // Leaves time for a request that must not be sent, so the empty log counts as proof.
            QTest::qWait(50);
            QVERIFY(m_service.requests().isEmpty());
            if (name.trimmed().isEmpty())
                QVERIFY(form()->comboBox_userName->currentText().isEmpty());
            return;
        }
        QVERIFY(waitStage(loginjoin::InMeeting));
        // value(0) gives an empty request if the list is empty, so the comparison fails in the
        // ordinary way instead of stopping the program.
        QCOMPARE(item(requests(kParams).value(0), "room_id"), joined);
        QCOMPARE(g_joinMeetingWnd->GetRoomId(), joined);
    }

    // A request the page refuses, or cannot take while another join is under way, ends
    // there: its one tip, the page as it was, and the next join by hand opens camera and
    // microphone as the unticked boxes say (the room's flags for requests would open both).
    void refusedRequestSteersNoLaterJoin_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("box");    // the refusal's tip; empty: none
        QTest::addColumn<bool>("underWay");  // it comes while a join waits at the password prompt
        QTest::newRow("no name") << "id=8000&isOpenVideo=true" << get_string_var("orv3.join.fail.user_name_empty")
                                 << false;
        QTest::newRow("blank name") << "id=800011&name=   " << get_string_var("orv3.join.fail.user_name_empty")
                                    << false;
        QTest::newRow("letters in the id") << "id=80a010&name=Tom" << get_string_var("orv3.join.fail.roomid_wrong")
                                           << false;
        QTest::newRow("id longer than the field") << "id=123456789012&name=Tom"
                                                  << get_string_var("orv3.join.fail.roomid_wrong") << false;
        // The row uses room 800006, whose password prompt holds the first join open. The request
        // asks for camera and microphone, so anything that leaks into the waiting join would show
        // in the last two checks.
        QTest::newRow("while a join is under way") << "id=800011&name=Tom&isOpenVideo=true&isOpenAudio=true" << ""
                                                   << true;
    }
    void refusedRequestSteersNoLaterJoin()
    {
        QFETCH(QString, message);
        QFETCH(QString, box);
        QFETCH(bool, underWay);
        openAsGuest();
        const QString room = underWay ? "800-006" : "800-010";
        // The form is filled with values different from those of the message, and both boxes are
        // unticked, so any trace the request leaves can be seen.
        form()->comboBox_roomId->setEditText(room);
        form()->comboBox_userName->setEditText("Ann");
        form()->checkBox_con_video->setChecked(false);
        form()->checkBox_con_audio->setChecked(false);
        CPassValidateDlg* prompt = page()->passwordDialog();
        if (underWay) {
            QTest::mouseClick(form()->pushButton_join, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(prompt->isVisible(), 5000);
        }
        std::unique_ptr<BoxAnswer> answer;
        if (!box.isEmpty())
            answer = std::make_unique<BoxAnswer>();
        m_frame->directJoinMeeting(parse_join_message(message));
        if (answer) {
            QTRY_VERIFY_WITH_TIMEOUT(answer->answered(), 5000);
            QCOMPARE(answer->text, box);
        }
        QTest::qWait(50);
        // Both marks of a request, the window's and the page's, have to be cleared on refusal. If
        // one stayed set, the next join by hand would take the room's flags instead of the boxes.
        QVERIFY(!*m_frame->directJoinFlag());
        QVERIFY(!page()->isDirectJoin());
        QCOMPARE(form()->comboBox_roomId->currentText(), room);
        QCOMPARE(form()->comboBox_userName->currentText(), QString("Ann"));
        QVERIFY(!form()->checkBox_con_video->isChecked());
        QVERIFY(!form()->checkBox_con_audio->isChecked());
        QCOMPARE(requests(kParams).size(), underWay ? 1 : 0);

        if (underWay) {
            prompt->form()->lineEdit_password->setText(QString::fromUtf8("密码2468"));
            QTest::mouseClick(prompt->form()->btn_confirm, Qt::LeftButton);
        } else {
            QTest::mouseClick(form()->pushButton_join, Qt::LeftButton);
        }
        QVERIFY(waitStage(loginjoin::InMeeting));
        QCOMPARE(g_joinMeetingWnd->GetRoomId(), QString(room).remove('-'));
        // Both of the room's flags for users are on, so a join treated as a request would have
        // opened camera and microphone. Without this the two checks below could pass for the wrong
        // reason.
        QVERIFY(CAppSettings::instance()->getRoomParams().is_user_video_on);
        QVERIFY(CAppSettings::instance()->getRoomParams().is_user_audio_on);
        RoomWindow* joined = g_joinMeetingWnd->roomWindow();
        QVERIFY(!joined->isOpenCameraOnJoin());
        QVERIFY(!joined->isOpenMicrophoneOnJoin());
    }

    // ---- after the join ------------------------------------------------------------

    void recentRoomsKeepTheLastThree()
    {
        const QStringList rooms{"20000000001", "20000000002", "20000000003", "20000000004"};
        openAsGuest();
        // With the box unticked the name is stored all the same, but it is not meant to be filled
        // in at the next start.
        form()->checkBox_use_curname->setChecked(false);
        for (const QString& room : rooms) {
            joinAsGuest(room, "Tom");
            QVERIFY2(waitStage(loginjoin::InMeeting), qPrintable(room));
            // Leaving brings the page back to Idle, which the next join in the loop needs, as one
            // during a meeting is turned down.
            leaveMeeting();
            QCOMPARE(page()->stage(), loginjoin::Idle);
        }
        CKeepData saved;
        saved.load();
        // The stored list runs from oldest to newest and holds three, so the fourth room pushes
        // out the first.
        QCOMPARE(saved.recentRoomIds(), (QStringList{rooms[1], rooms[2], rooms[3]}));
        QCOMPARE(saved.joinName(), QString("Tom"));  // stored, though not to be pre-filled
        // Joined during this run: added at the end, without dashes.
        QStringList listed;
        for (int i = 0; i < form()->comboBox_roomId->count(); ++i)
            listed << form()->comboBox_roomId->itemText(i);
        // The list on the page is not cut during the run, so it shows four rooms where the file
        // has three.
        QCOMPARE(listed, rooms);

        // B again changes nothing; the name is now to be pre-filled.
        form()->checkBox_use_curname->setChecked(true);
        // Joining a stored room again neither adds it a second time nor moves it to the newest
        // place: it stays first in the file, and the page still lists four.
        joinAsGuest(rooms[1], "Jerry");
        QVERIFY(waitStage(loginjoin::InMeeting));
        leaveMeeting();
        saved.load();
        QCOMPARE(saved.recentRoomIds(), (QStringList{rooms[1], rooms[2], rooms[3]}));
        QCOMPARE(form()->comboBox_roomId->count(), 4);

        // The next start lists them newest first, with dashes.
        m_frame.reset();
        // The old window is destroyed in the step before, because reset(new ...) alone would
        // construct the new one while the old one still exists. The new one reads the saved data
        // in its constructor.
        m_frame.reset(new loginframe(nullptr));
        listed.clear();
        for (int i = 0; i < form()->comboBox_roomId->count(); ++i)
            listed << form()->comboBox_roomId->itemText(i);
        QCOMPARE(listed, (QStringList{"200-0000-0004", "200-0000-0003", "200-0000-0002"}));
        QCOMPARE(form()->comboBox_userName->currentText(), QString("Jerry"));
        QVERIFY(form()->checkBox_use_curname->isChecked());
    }

    // Leaving: the converter gets the room's recording folder, the login window the
    // page status of where the user comes back to.
    void closeReportsThePageStatus_data()
    {
        QTest::addColumn<bool>("fromHome");
        QTest::newRow("guest") << false;
        QTest::newRow("from the home window") << true;
    }
    void closeReportsThePageStatus()
    {
        QFETCH(bool, fromHome);
        if (fromHome) {
            signInAndWait();
            m_frame->homeWindow()->slot_join_metting();
            form()->comboBox_roomId->setEditText("800010");
            QTest::mouseClick(form()->pushButton_join, Qt::LeftButton);
        } else {
            joinAsGuest("800010");
        }
        QVERIFY(waitStage(loginjoin::InMeeting));
        // The numbers are the page states for a meeting joined from the home window with another
        // user's room, and for a guest's meeting.
        QCOMPARE(m_frame->pageStatus(), fromHome ? 519 : 520);
        // A server mix recording of the meeting names the folder to convert.
        RoomWindow* room = g_joinMeetingWnd->roomWindow();
        CAppSettings::instance()->setRecordType(1);
        room->getRecordManager()->slot_startRecord();
        QVERIFY(room->getRecordManager()->isRecording());
        // Takes the file the engine was told to write for the newest recording, so the converter's
        // argument can be compared with the real target and not with a rebuilt name.
        const QString recorded = QString::fromStdString(orvsim::RoomControl::instance().exporters("800010").back().target);
        room->getRecordManager()->slot_stopRecord();
        // The folder has to be read now, because the room window is gone after leaving.
        const QString folder = room->getRecordPath();
        QCOMPARE(QFileInfo(recorded).path(), folder);

        leaveMeeting();
        QCOMPARE(page()->stage(), loginjoin::Idle);
        QVERIFY(!page()->inMeeting());
        QVERIFY(m_frame->form()->pushButton_joinPage->isEnabled());
        if (fromHome) {
            QCOMPARE(m_frame->pageStatus(), int(loginframe::PageHome));
            QVERIFY(m_frame->homeWindow()->isVisible());
            QVERIFY(!page()->isVisible());
            // The two roads differ here: the signed-in user's engine was started by the sign-in
            // and is needed for the next meeting, while a guest's holds the token of the room just
            // left and has to stop.
            QVERIFY(m_frame->isEngineReady());  // the signed-in user's engine stays
            QVERIFY(orvsim::EngineControl::instance().isInitialised());
        } else {
            QCOMPARE(m_frame->pageStatus(), int(loginframe::PageSignedOut));
            QVERIFY(page()->isVisible());
            QVERIFY(!m_frame->isEngineReady());  // the guest's engine stops
            QTRY_VERIFY(!orvsim::EngineControl::instance().isInitialised());
        }
        QCOMPARE(m_frame->loginStatus(), int(loginframe::LoginOther));

        QVERIFY(!folder.isEmpty());
        // The converter is a program of its own and writes its log some time after the meeting has
        // closed, so the call is waited for.
        QTRY_VERIFY_WITH_TIMEOUT(!converterCalls().isEmpty(), 10000);
        const QStringList args = converterCalls().first();
        // The folder is passed with a slash at its end, while getRecordPath() gives it without
        // one. The recording itself goes in as a full path.
        QVERIFY2(args.contains("--mp4=" + folder + "/"), qPrintable(args.join(' ')));
        QVERIFY2(args.contains("--multiQsf=" + recorded), qPrintable(args.join(' ')));
        QFile::remove(recorded);
    }

    void closingThePageSaysWhereItCameFrom()
    {
        openAsGuest();
        QSignalSpy closed(page(), SIGNAL(sig_close_wnd(bool)));
        // Puts the page into its waiting view by hand, to show that closing brings the form back.
        form()->stackedWidget->setCurrentIndex(1);
        page()->close();
        QCOMPARE(closed.count(), 1);
        // The signal's value tells the login window where to return to: false for a guest, whose
        // login window is shown again, and true for a page opened from the home window.
        QCOMPARE(closed.first().first().toBool(), false);
        QCOMPARE(form()->stackedWidget->currentIndex(), 0);
        QVERIFY(m_frame->isVisible());

        signInAndWait();
        m_frame->homeWindow()->slot_join_metting();
        page()->close();
        // The spy was created before signing in and goes on counting, so the second close is
        // number two and last() reads its value.
        QCOMPARE(closed.count(), 2);
        QCOMPARE(closed.last().first().toBool(), true);
        QVERIFY(m_frame->homeWindow()->isVisible());
        QCOMPARE(m_frame->pageStatus(), int(loginframe::PageHome));
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated moc
// code has to be included after it.
ORV_TEST_MAIN(TestLoginJoin)
#include "tst_loginjoin.moc"
