// The home window against the web-service stand-in and the engine layer, signed in
// through the login window: the user label, the class list with its time limit and
// failures, starting and joining classes, the roads of a room request, join results
// and closes, the recordings list, the administration page and the settings button.
#include "home/cmitem.h"
#include "home/crecordfileitem.h"
#include "home/csetpagesimple.h"
#include "home/homerules.h"
#include "home/tolvaclient.h"
#include "room/closereason.h"
#include "room/cwndmanger.h"
#include "room/roomwindow.h"
#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "shell/ctipsmsg.h"
#include "shell/loginframe.h"
#include "shell/msgbox.h"
#include "shell/qsfconverter.h"
#include "support/connectionguard.h"
#include "support/testsupport.h"
#include "ui_loginframe.h"
#include "ui_mylistItem.h"
#include "ui_recordFileItem.h"
#include "ui_settingpage_simple.h"
#include "ui_tolvaclient.h"
#include "webstubserver.h"
#include "webstubservice.h"
#include "webtestkit.h"

#include "orvsim/enginecontrol.h"
#include "orvsim/roomcontrol.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QClipboard>
#include <QSystemTrayIcon>
#include <QtTest>

#include <memory>
#include <utime.h>

namespace {

// The test data file has to know this account: signIn() types both values into the real login
// form, so a mismatch would fail init() for each test.
const char* const kAccount = "demo@orvmeeting.local";
const char* const kPassword = "orvdemo123";
// The room that slot_open_videometting() asks for when this account is signed in. Recording
// folders made with this id in their name count as the user's own.
const char* const kOwnRoom = "800001";

// Answers every box that comes up while it lives with ok (or cancel) and records
// their texts.
class BoxAnswers {
public:
    // A modal box blocks the click that opened it until somebody answers, so the answer has to
    // come from a timer running inside the box's own event loop. Create the object before the
    // action that may raise a box; after it goes out of scope a box would stay open and hang the
    // test.
    explicit BoxAnswers(bool ok = true)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, ok] {
            auto* box = qobject_cast<MsgBox*>(QApplication::activeModalWidget());
            // Polls that find no message box on screen do nothing, so one instance can serve
            // several boxes in a row, such as a question followed by a failure notice.
            if (!box || box->isHidden())
                return;
            // The text is read before the box is answered, because closing it returns control to
            // its opener, which may then destroy it.
            texts << box->textLabel()->text();
            if (ok)
                box->accept();
            else
                box->reject();
        });
        m_timer.start(10);
    }
    // Texts in the order the boxes came up. Tests compare the whole list, so an unexpected extra
    // box fails them as surely as a missing one.
    QStringList texts;

private:
    QTimer m_timer;
};

// Builds the service's reply envelope around a class list: ret and msg at the top, the rooms under
// data.room_list. An empty array gives a successful reply without classes, which is a different
// case from a failed one.
QByteArray list_body(const QJsonArray& rooms, int ret = 0)
{
    QJsonObject reply{{"ret", ret}, {"msg", ret == 0 ? "success" : "failed"}};
    reply.insert("data", QJsonObject{{"room_list", rooms}});
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// Owner and host are the same user, and the class lasts one hour. Times travel as decimal strings
// of seconds, so a start of 1700000000 gives the end "1700003600".
QJsonObject class_json(const QString& room, const QString& owner, const QDateTime& start, const QString& topic)
{
    return QJsonObject{{"room_id", room},
                       {"owner_id", owner},
                       {"host_id", owner},
                       {"start_time", QString::number(start.toSecsSinceEpoch())},
                       {"end_time", QString::number(start.toSecsSinceEpoch() + 3600)},
                       {"topic", topic},
                       {"description", ""}};
}

// Creates the file, or cuts an existing one down to a single byte. The parent folder must exist
// already. Adding a file also sets the parent folder's modification time to now, so an age given
// by makeRecordFolder() is lost for that folder.
void touch(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
}

}  // namespace

// Runs the real login frame and home window against a local web server and a simulated engine. The
// server lives as long as the test object, while init() builds a fresh signed-in frame for each
// test and cleanup() drops it. Tests act through buttons, slots or hand-sent events, then compare
// the widgets, the recorded requests in m_served and the login frame's page status. Since replies
// arrive through the event loop, results are waited for with the QTRY macros, and tests that can
// raise a box keep a BoxAnswers alive meanwhile.
class TestHomeWindow : public QObject {
    Q_OBJECT
public:
    // The order matters: the server has to be listening before the settings file is written,
    // because port 0 lets the system pick a free port and only then does baseUrl() hold the real
    // address.
    TestHomeWindow()
    {
        QFile demo(QStringLiteral(ORV_SOURCE_DIR "/tools/webstub/demo-data.json"));
        demo.open(QIODevice::ReadOnly);
        // The raw bytes are kept so that init() can load the same data again, undoing what an
        // earlier test changed in the service.
        m_demo = demo.readAll();
        m_service.loadData(m_demo);
        QString error;
        m_server.reset(new WebStubServer(&m_service));
        // A failed start cannot fail a test from the constructor; initTestCase() catches it
        // through isListening().
        m_server->start(QHostAddress::LocalHost, 0, &error);
        m_app.writeFile("custom/setting.ini",
                        "[setting]\ninit_site=" + m_server->baseUrl().toUtf8() + "\nloglevel=info\n");
        // Passing this as the context object makes the lambda run in the thread this object
        // belongs to, so m_served needs no lock.
        connect(m_server.get(), &WebStubServer::requestServed, this,
                [this](QByteArray target, int) { m_served << QString::fromUtf8(target); });
    }

private:
    // Declared first and therefore destroyed last, after the server and the frame that work with
    // files below it.
    orvtest::TestAppDir m_app;
    QByteArray m_demo;
    // Has to stay declared before m_server, which keeps a pointer to it: members are destroyed in
    // reverse order, so the server goes first.
    WebStubService m_service;
    std::unique_ptr<WebStubServer> m_server;
    QThread m_webThread;
    std::unique_ptr<loginframe> m_frame;
    // Request targets, path and query together, in the order they were served. Tests clear it to
    // count from a chosen moment on.
    QStringList m_served;
    // A new empty folder for each test. It takes effect only in tests that pass its path to
    // setRecordedFilesPath().
    std::unique_ptr<QTemporaryDir> m_recordsDir;

    // Usable only between init() and cleanup(), since it goes through m_frame. Pointers taken from
    // it must not be kept beyond one test.
    tolvaclient* home() const { return m_frame->homeWindow(); }
    Ui::tolvaclientClass* ui() const { return home()->form(); }

    // Matches by prefix because the recorded targets carry their query: "/orv2api/v1/auth/login"
    // also counts a target that goes on with "?" and parameters.
    int servedCount(const QString& prefix) const
    {
        int n = 0;
        for (const QString& t : m_served)
            n += t.startsWith(prefix) ? 1 : 0;
        return n;
    }
    // Room ids of the parameter requests in serving order, duplicates kept. Comparing the result
    // with a list of one id therefore proves two things at once: the right room was asked for, and
    // only once.
    QStringList servedParamRooms() const
    {
        QStringList rooms;
        for (const QString& t : m_served) {
            if (t.startsWith("/orv2api/v1/room/get_room_params"))
                rooms << QUrlQuery(QUrl(t).query()).queryItemValue("room_id");
        }
        return rooms;
    }

    // Signs in through the form as a user would, so the session, the stored settings and the
    // engine come from the real path. On a timeout the macro returns from this helper only, but as
    // init() is the caller, QtTest then skips the test function.
    void signIn()
    {
        Ui::loginframeClass* form = m_frame->form();
        m_frame->slot_enter_loginpage();
        form->lineEdit_user->setText(kAccount);
        form->lineEdit_pwd->setText(kPassword);
        QTest::mouseClick(form->pushButton_login, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(home()->isVisible(), 10000);
    }

    // Collects the row widgets in display order. The pointers are valid only until the list is
    // rebuilt, so call this again after a refresh instead of keeping the result.
    QList<Cmitem*> rows() const
    {
        QList<Cmitem*> out;
        for (int i = 0; i < ui()->listWidget_meeting->count(); ++i)
            out << qobject_cast<Cmitem*>(ui()->listWidget_meeting->itemWidget(ui()->listWidget_meeting->item(i)));
        return out;
    }
    QList<CRecordFileItem*> recordRows() const
    {
        QList<CRecordFileItem*> out;
        for (int i = 0; i < ui()->listWidget_record->count(); ++i)
            out << qobject_cast<CRecordFileItem*>(ui()->listWidget_record->itemWidget(ui()->listWidget_record->item(i)));
        return out;
    }
    // Folder names in display order, so one comparison checks both which folders were picked and
    // how they were sorted.
    QStringList recordNames() const
    {
        QStringList names;
        for (CRecordFileItem* row : recordRows())
            names << row->folderName();
        return names;
    }

    // Shows the class page and waits for the list of the service.
    void showClasses()
    {
        // The click has to mark the refresh as pending before it returns, otherwise the wait below
        // would pass at once with the old list still shown.
        ui()->toolButton_metting->click();
        QTRY_VERIFY_WITH_TIMEOUT(!home()->isListRefreshPending(), 5000);
    }

    // Sends the event straight to the widget, so no real mouse pointer is needed and the row has
    // handled it by the time this returns. That is why callers can check the buttons on the next
    // line.
    void enter(QWidget* w)
    {
        QEvent event(QEvent::Enter);
        QCoreApplication::sendEvent(w, &event);
    }
    void leave(QWidget* w)
    {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(w, &event);
    }

    // Makes a folder and sets its age. The recordings list sorts by modification time, so
    // minutesAgo decides the position: 30 sets the time to now minus 1800 seconds, which sorts
    // below a folder made with 5.
    void makeRecordFolder(const QString& name, int minutesAgo)
    {
        const QString path = m_recordsDir->path() + "/" + name;
        QVERIFY(QDir().mkpath(path));
        const time_t when = time(nullptr) - 60 * minutesAgo;
        // Access and modification time both get the same value.
        const utimbuf times{when, when};
        QCOMPARE(utime(QFile::encodeName(path).constData(), &times), 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server->isListening());
        webtest::start_web_thread(&m_webThread);
    }
    void cleanupTestCase() { webtest::stop_web_thread(&m_webThread); }

    // Builds the same starting point for each test. The engine and room simulations, the service
    // data and its overrides are reset before the frame exists, because signing in already uses
    // them.
    void init()
    {
        orvsim::EngineControl::instance().reset();
        orvsim::RoomControl::instance().reset();
        m_service.loadData(m_demo);
        m_service.clearOverrides();
        m_served.clear();
        m_recordsDir.reset(new QTemporaryDir);
        m_frame.reset(new loginframe(nullptr));
        m_frame->showStart();
        signIn();
        // Drops the requests made while signing in, so that counts in a test start at zero.
        m_served.clear();
    }
    // The settings page is one shared instance that outlives the frame, so it has to be hidden
    // here; settingsButtonShowsThePage() relies on finding it hidden.
    void cleanup()
    {
        set_page_simple_instance()->hide();
        m_frame.reset();
    }

    void userLabelAndCache()
    {
        QCOMPARE(ui()->label_useName->text(), QString::fromUtf8("演示老师"));
        // The badge shows only the first character of the name.
        QCOMPARE(ui()->label_flag->text(), QString::fromUtf8("演"));
        // The key is spelled this way in the cache file. It has to stay as it is, or a cache
        // written earlier would no longer be found under it.
        QCOMPARE(read_json_string_value(m_app.file("data/cache.json"), "regsitername"), QString::fromUtf8("演示老师"));
        // The mask covers the read, write and execute bits of group (0x0070) and others (0x0007).
        // The result must be empty, so only the owner may open the cache, which holds personal
        // data.
        QCOMPARE(QFileInfo(m_app.file("data/cache.json")).permissions() & 0x0077, QFileDevice::Permissions());

        LoginRespond reply = home()->loginInfo();
        // Eight characters, one more than the label takes: seven are kept and three dots follow.
        reply.name = QString::fromUtf8("一二三四五六七八");
        home()->setLoginInfo(reply);
        // A new showing makes the window fill the label from the login data set just before.
        home()->hide();
        home()->show();
        QCOMPARE(ui()->label_useName->text(), QString::fromUtf8("一二三四五六七..."));
        QCOMPARE(home()->displayName(), reply.name);  // meetings are joined with the whole name
        QFont font(ui_font_family(), 13);
        font.setBold(true);
        // The label is exactly as wide as its shortened text in the 13 point bold font, so the
        // width has to be worked out after the shortening.
        QCOMPARE(ui()->label_useName->width(), QFontMetrics(font).horizontalAdvance(ui()->label_useName->text()));
    }

    // Checks the rows against the test data: order, button page by ownership, buttons on hover
    // only, and the texts for date, time, room and topic.
    void classListFromTheService()
    {
        showClasses();
        // Showing the page asks the service exactly once; a second request would mean that two
        // triggers overlap.
        QCOMPARE(servedCount("/orv2api/v1/room/get_invited_list"), 1);
        const QList<Cmitem*> list = rows();
        QCOMPARE(list.size(), 4);
        QCOMPARE(ui()->stackedWidget_info->currentIndex(), 0);
        QString previous;
        for (Cmitem* row : list) {
            // This compares strings, which gives time order only because the second counts have
            // the same number of digits; "999" would sort after "1000". The empty start value
            // sorts before everything.
            QVERIFY(row->meeting().start_time >= previous);
            previous = row->meeting().start_time;
            // Ownership picks the page of the row's button stack: page 0 with the start button for
            // the owner, page 1 with the join button for others.
            const bool own = row->meeting().owner_id == home()->loginInfo().user_id;
            QCOMPARE(row->form()->stackedWidget->currentIndex(), own ? 0 : 1);
            // The button stack stays hidden until the pointer is over the row, and leaving hides
            // it again.
            QVERIFY(row->form()->stackedWidget->isHidden());
            enter(row);
            QVERIFY(row->form()->stackedWidget->isVisible());
            QCOMPARE((own ? row->form()->pushButton_startMeetting : row->form()->pushButton_joinMeetting)->text(),
                     QString::fromUtf8(own ? "开始" : "加入"));
            leave(row);
            QVERIFY(row->form()->stackedWidget->isHidden());
            const QDateTime start = class_time(row->meeting().start_time);
            QCOMPARE(row->form()->label_date->text(), class_date_text(start, QDate::currentDate()));
            QCOMPARE(row->form()->label_roomId->text(), row->meeting().room_id);
            QCOMPARE(row->form()->label_topic->toolTip(), row->meeting().topic);
        }
        // A class that starts on the current day shows the word for today in place of a date.
        QCOMPARE(list.first()->form()->label_date->text(), QString::fromUtf8("今天"));
        QCOMPARE(list.first()->form()->label_time->text(),
                 class_time_text(class_time(list.first()->meeting().start_time),
                                 class_time(list.first()->meeting().end_time)));
    }

    void emptyListShowsTheTip()
    {
        m_service.setOverride("/orv2api/v1/room/get_invited_list", 200, list_body({}));
        showClasses();
        QCOMPARE(ui()->listWidget_meeting->count(), 0);
        // Page 2 of the info stack is the shared empty page; pages 0 and 1 hold the classes and
        // the recordings. The inner stack then picks the tip, 0 for classes and 1 for recordings.
        QCOMPARE(ui()->stackedWidget_info->currentIndex(), 2);
        QCOMPARE(ui()->stackedWidget_empty_tip->currentIndex(), 0);
        QCOMPARE(ui()->label_tip->text(), QString::fromUtf8("暂时没有安排的课程"));
    }

    void longTopicIsElided()
    {
        const QString topic = QString::fromUtf8("一节非常非常非常非常非常非常非常非常非常非常非常非常长的课程的主题");
        m_service.setOverride("/orv2api/v1/room/get_invited_list", 200,
                              list_body({class_json("800002", "10002", QDateTime::currentDateTime(), topic)}));
        showClasses();
        QLabel* label = rows().first()->form()->label_topic;
        QFont font(ui_font_family());
        font.setPixelSize(12);
        // Repeats the row's own calculation: a 12 pixel font and the label's width less 15 pixels.
        // Changing either in the row means changing it here too.
        QCOMPARE(label->text(), QFontMetrics(font).elidedText(topic, Qt::ElideRight, label->width() - 15));
        // Guards the comparison above, which would also hold for a topic short enough to fit. The
        // full topic stays readable in the tooltip.
        QVERIFY(label->text() != topic);
        QCOMPARE(label->toolTip(), topic);
    }

    // Two things decide what the user sees. A readable reply with an error code shows the
    // service's own message, while an unreadable body or an HTTP error shows the general network
    // text. A silent refresh shows neither, which the empty shown column stands for.
    void listFailuresKeepTheRows_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("button");  // refresh button (else a silent refresh)
        QTest::addColumn<QString>("shown");
        QTest::newRow("server error, button") << QByteArray(R"({"ret":10006,"msg":"无权查看该用户的会议"})") << 200
                                              << true << QString::fromUtf8("无权查看该用户的会议");
        QTest::newRow("server error, silent") << QByteArray(R"({"ret":10006,"msg":"x"})") << 200 << false << QString();
        QTest::newRow("broken reply, button") << QByteArray("{") << 200 << true
                                              << QString::fromUtf8("刷新失败，请检查您的网络并重试");
        QTest::newRow("http error, button") << QByteArray("") << 500 << true
                                            << QString::fromUtf8("刷新失败，请检查您的网络并重试");
        QTest::newRow("http error, silent") << QByteArray("") << 500 << false << QString();
    }
    void listFailuresKeepTheRows()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, button);
        QFETCH(QString, shown);
        // The list is filled first, so that there are rows the failure could wrongly remove.
        showClasses();
        QCOMPARE(rows().size(), 4);
        m_service.setOverride("/orv2api/v1/room/get_invited_list", status, body);
        BoxAnswers boxes;
        if (button) {
            ui()->toolButton_refresh->click();
            QVERIFY(!ui()->toolButton_video->isEnabled());  // the wait overlay is up
        } else {
            // The argument false makes the refresh silent: no wait overlay is checked for here,
            // and no box may come up.
            home()->slot_refresh_listitems(false);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!home()->isListRefreshPending(), 5000);
        // The absence of a box cannot be waited for, so this leaves time for about five polls of
        // BoxAnswers to catch a late or second one.
        QTest::qWait(50);
        QCOMPARE(boxes.texts, shown.isEmpty() ? QStringList() : QStringList{shown});
        QCOMPARE(rows().size(), 4);
        QVERIFY(ui()->toolButton_video->isEnabled());
        // An ordinary list error must not sign the user out; only the code for a lost session does
        // that, as expiredSessionSignsOut() checks.
        QCOMPARE(m_frame->pageStatus(), int(loginframe::PageHome));
    }

    // Code 10004 is handled apart from other list errors: it ends the session whichever way the
    // refresh was started.
    void expiredSessionSignsOut()
    {
        showClasses();
        m_service.setOverride("/orv2api/v1/room/get_invited_list", 200,
                              R"({"ret":10004,"msg":"登录已失效，请重新登录"})");
        BoxAnswers boxes;
        home()->slot_refresh_listitems(false);  // even a silent refresh: the session is gone
        QTRY_COMPARE_WITH_TIMEOUT(m_frame->pageStatus(), int(loginframe::PageSignedOut), 5000);
        // The text ends in an exclamation mark that the reply's message lacks, so it is the
        // program's own wording and not the message passed through.
        QCOMPARE(boxes.texts, QStringList{QString::fromUtf8("登录已失效，请重新登录！")});
        QVERIFY(!home()->isVisible());
        QCOMPARE(ui()->listWidget_meeting->count(), 0);  // the signed-out user's rows went with the reset
    }

    // No answer within the limit fails the refresh once; the late failure says nothing
    // more, and a late success still fills the list.
    void timeLimit()
    {
        showClasses();
        // The last argument holds the reply back, so the limit can strike while the request is
        // still under way.
        m_service.setOverride("/orv2api/v1/room/get_invited_list", 500, "", 400);
        BoxAnswers boxes;
        ui()->toolButton_refresh->click();
        QVERIFY(home()->listTimerId() != 0);
        // The limit is triggered by sending its timer event by hand, so the test does not have to
        // sit through the real waiting time.
        QTimerEvent limit(home()->listTimerId());
        QCoreApplication::sendEvent(home(), &limit);
        // An id of 0 means that no limit is running. It is cleared together with the pending mark,
        // so the same refresh cannot time out twice.
        QCOMPARE(home()->listTimerId(), 0);
        QVERIFY(!home()->isListRefreshPending());
        QTRY_COMPARE(boxes.texts, QStringList{QString::fromUtf8("刷新失败，请检查您的网络并重试")});
        QVERIFY(ui()->toolButton_video->isEnabled());
        // The count is 2 because showClasses() made the first request and the button the second.
        // Reaching it means that the delayed failure has now been served.
        QTRY_VERIFY_WITH_TIMEOUT(servedCount("/orv2api/v1/room/get_invited_list") == 2, 5000);
        // Gives the late failure time to reach the window; the box count must still be 1
        // afterwards.
        QTest::qWait(200);
        QCOMPARE(boxes.texts.size(), 1);
        QCOMPARE(rows().size(), 4);

        m_service.setOverride("/orv2api/v1/room/get_invited_list", 200,
                              list_body({class_json("800002", "10002", QDateTime::currentDateTime(), "late")}), 300);
        ui()->toolButton_refresh->click();
        QTimerEvent again(home()->listTimerId());
        QCoreApplication::sendEvent(home(), &again);
        // The second box comes from the forced limit; the delayed success must not add a third.
        QTRY_COMPARE(boxes.texts.size(), 2);
        // One row instead of four shows that the late reply replaced the list although its refresh
        // had already been given up.
        QTRY_COMPARE_WITH_TIMEOUT(rows().size(), 1, 5000);
        QCOMPARE(rows().first()->meeting().topic, QString("late"));
        // A timer that is not the kept one changes nothing.
        QTimerEvent other(12345);
        // No limit is running at this point, so an event with a foreign id must neither report a
        // failure nor touch the rows.
        QCoreApplication::sendEvent(home(), &other);
        QCOMPARE(rows().size(), 1);
    }

    void waitOverlayHidesRowButtons()
    {
        showClasses();
        // Calls the overlay directly, so its effect on rows and toolbar is checked without a
        // request that might end in between.
        home()->showWaiting(true);
        for (Cmitem* row : rows()) {
            enter(row);
            // Hovering must not bring a button back while the overlay is up, or a second join
            // could be started during the first.
            QVERIFY(row->form()->pushButton_startMeetting->isHidden() && row->form()->pushButton_joinMeetting->isHidden());
        }
        for (QToolButton* b : {ui()->toolButton_video, ui()->toolButton_join_meeting, ui()->toolButton_set_meeting,
                               ui()->toolButton_setting, ui()->toolButton_metting, ui()->toolButton_main})
            QVERIFY(!b->isEnabled());
        home()->showWaiting(false);
        for (Cmitem* row : rows()) {
            enter(row);
            // The current page is the one chosen by ownership, so this looks for the button that
            // belongs to the row and not for a fixed one.
            QVERIFY(row->form()->stackedWidget->currentWidget()->findChild<QPushButton*>()->isVisible());
            leave(row);
        }
    }

    // The lock matters only to a participant: a locked class opens for its owner and is refused to
    // somebody who joins.
    void startAndJoinListedClasses_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<bool>("own");
        QTest::addColumn<QStringList>("locked");
        QTest::addColumn<bool>("opens");
        QTest::newRow("start own class") << "800003" << true << QStringList() << true;
        // The parameters are still fetched here; it is the lock in them that has no effect on the
        // owner.
        QTest::newRow("start own class, locked: never checked") << "800003" << true << QStringList{"800003"} << true;
        QTest::newRow("join a class") << "800002" << false << QStringList() << true;
        QTest::newRow("join a locked class") << "800002" << false << QStringList{"800002"} << false;
    }
    void startAndJoinListedClasses()
    {
        QFETCH(QString, room);
        QFETCH(bool, own);
        QFETCH(QStringList, locked);
        QFETCH(bool, opens);
        if (!locked.isEmpty()) {
            // The room's parameters say locked.
            QJsonObject reply =
                QJsonDocument::fromJson(m_service.handle("/orv2api/v1/room/get_room_params?room_id=" + room.toUtf8()).body)
                    .object();
            // The normal reply is taken and only the lock is changed, so nothing else differs from
            // an unlocked room. It came from handle() directly and not through the server, so it
            // left no entry in m_served to upset the request counts below.
            QJsonObject data = reply.value("data").toObject();
            data.insert("is_lock", true);
            reply.insert("data", data);
            m_service.setOverride("/orv2api/v1/room/get_room_params", 200, QJsonDocument(reply).toJson());
        }
        showClasses();
        Cmitem* row = nullptr;
        for (Cmitem* r : rows())
            if (r->meeting().room_id == room)
                row = r;
        // Stops the test if the test data no longer contains the room, before the null pointer is
        // used.
        QVERIFY(row);
        QSignalSpy status(home(), SIGNAL(sig_update_status(int, int)));
        BoxAnswers boxes;
        enter(row);
        (own ? row->form()->pushButton_startMeetting : row->form()->pushButton_joinMeetting)->click();
        // The action is recorded as soon as the button is clicked, before any reply, because the
        // later steps depend on what the user asked for.
        QCOMPARE(home()->pendingAction(), int(own ? tolvaclient::StartClass : tolvaclient::JoinClass));
        if (!opens) {
            QTRY_COMPARE(boxes.texts, QStringList{QString::fromUtf8("教室已经锁定，禁止加入！")});
            // The refusal comes before a meeting window is made, so there is none to tidy up.
            QVERIFY(!home()->meetingWindow());
            QVERIFY(ui()->toolButton_video->isEnabled());  // the overlay went
            QCOMPARE(servedParamRooms(), QStringList{room});
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(home()->isInMeeting(), 10000);
        QCOMPARE(servedParamRooms(), QStringList{room});
        CWndManger* frame = home()->meetingWindow();
        QCOMPARE(frame->GetRoomId(), room);
        QCOMPARE(frame->roomWindow()->isJoinHost(), own);
        // Each join reports the same pair, whether the user is the host or not; the login frame's
        // page status follows it.
        QCOMPARE(status.last(), (QList<QVariant>{517, 258}));  // also as a participant
        QCOMPARE(m_frame->pageStatus(), int(loginframe::PageMeetingFromHome));
        // Once the join has a result the pending action is cleared, which failedJoinComesBack()
        // also uses to see that an attempt is over.
        QCOMPARE(home()->pendingAction(), int(tolvaclient::NoAction));
        QVERIFY(!home()->isVisible());
        QVERIFY(boxes.texts.isEmpty());
    }

    void roadsOfARoomRequest()
    {
        // Otherwise: the parameters, with the wait overlay up until the join result.
        home()->slot_open_videometting();
        // The overlay has to be up by the time the slot returns, so that a second click cannot
        // start another request.
        QVERIFY(!ui()->toolButton_video->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(home()->isInMeeting(), 10000);
        QCOMPARE(servedParamRooms(), QStringList{kOwnRoom});
        // In a meeting: only the meeting comes to the front; nothing is asked.
        m_served.clear();
        home()->slot_open_videometting();
        QCOMPARE(home()->pendingAction(), int(tolvaclient::OpenOwnRoom));  // stays as set
        // That nothing is asked cannot be waited for as an event, so this gives a wrong request
        // time to arrive before the check.
        QTest::qWait(100);
        QVERIFY(m_served.isEmpty());
        // The meeting state changes within this call, so the next line can check it without
        // waiting.
        home()->meetingWindow()->closeMeeting(CloseForNewJoin);
        QVERIFY(!home()->isInMeeting());
    }

    // An engine started 480 minutes ago or earlier signs in again first, then fetches the
    // parameters of the room asked for (not those of an earlier reply), without the overlay.
    void oldEngineSignsInAgainFirst_data()
    {
        QTest::addColumn<bool>("ownRoom");
        QTest::newRow("own room") << true;
        QTest::newRow("a listed class") << false;
    }
    // Checks the order of sign-in and parameter request, and that the room asked for survives the
    // new sign-in.
    void oldEngineSignsInAgainFirst()
    {
        QFETCH(bool, ownRoom);
        showClasses();
        Cmitem* other = nullptr;
        for (Cmitem* r : rows())
            if (r->meeting().room_id == "800002")
                other = r;
        // Joining and closing once leaves the own room's parameters in the settings. In the second
        // case they belong to the wrong room, so using them instead of asking again would open
        // 800001 and not 800002.
        home()->slot_open_videometting();  // parameters of the own room are stored now
        QTRY_VERIFY_WITH_TIMEOUT(home()->isInMeeting(), 10000);
        home()->meetingWindow()->closeMeeting(CloseForNewJoin);
        m_served.clear();

        // The age is given in milliseconds: 480 minutes times 60000 is 28800000, or eight hours.
        // The limit itself already counts as too old, as the next line shows.
        m_frame->ageEngine(480 * 60000LL);
        QVERIFY(m_frame->isEngineInitOlderThan(480));
        if (ownRoom)
            home()->slot_open_videometting();
        else
            home()->slot_join_arranged_meeting(other->meeting());
        QVERIFY(ui()->toolButton_video->isEnabled());  // no wait overlay on this road
        QTRY_VERIFY_WITH_TIMEOUT(home()->isInMeeting(), 10000);
        // One new sign-in, and not one for each step of the road.
        QVERIFY(servedCount("/orv2api/v1/auth/login") == 1);
        const QString room = ownRoom ? QString(kOwnRoom) : QString("800002");
        QCOMPARE(servedParamRooms(), QStringList{room});
        QCOMPARE(home()->meetingWindow()->GetRoomId(), room);
        QVERIFY(!m_frame->isEngineInitOlderThan(480));  // a fresh engine
        // Starting at -1 makes a request that was never sent fail the check below, instead of
        // passing as position 0.
        int login = -1, params = -1;
        for (int i = 0; i < m_served.size(); ++i) {
            if (m_served.at(i).startsWith("/orv2api/v1/auth/login"))
                login = i;
            if (m_served.at(i).startsWith("/orv2api/v1/room/get_room_params"))
                params = i;
        }
        // The sign-in must come first, because the parameters have to be fetched with the new
        // session.
        QVERIFY(login >= 0 && params > login);
    }

    void joinFlagsFromTheSettingsPage()
    {
        CSetPageSimple* page = set_page_simple_instance();
        page->form()->checkBox_2->setChecked(true);   // microphone
        page->form()->checkBox_3->setChecked(false);  // camera
        page->form()->checkBox->setChecked(false);    // confirm on leave
        home()->slot_open_videometting();
        // Waits only for the window, not for the join: the flags must be on the room window before
        // joining starts, since they decide which devices are opened.
        QTRY_VERIFY_WITH_TIMEOUT(home()->meetingWindow(), 5000);
        RoomWindow* room = home()->meetingWindow()->roomWindow();
        QVERIFY(room->isOpenMicrophoneOnJoin() && !room->isOpenCameraOnJoin() && !room->isConfirmLeave());
        // The join is allowed to finish before the close, so that the second half starts from a
        // settled state.
        QTRY_VERIFY_WITH_TIMEOUT(home()->isInMeeting(), 10000);
        home()->meetingWindow()->closeMeeting(CloseForNewJoin);

        // A request through the pipe or the command line: camera and microphone from the
        // room's host settings (the demo's are both on), the leave confirmation still from
        // the page; the flag is used once.
        page->form()->checkBox_2->setChecked(false);
        *m_frame->directJoinFlag() = true;
        home()->slot_open_videometting();
        QTRY_VERIFY_WITH_TIMEOUT(home()->meetingWindow(), 5000);
        room = home()->meetingWindow()->roomWindow();
        // Confirms the premise that the host setting is on; otherwise the open camera checked next
        // would prove nothing. Both devices are unticked on the page by now, so their being open
        // can only come from the room.
        QVERIFY(CAppSettings::instance()->getRoomParams().is_host_video_on);
        QVERIFY(room->isOpenMicrophoneOnJoin() && room->isOpenCameraOnJoin() && !room->isConfirmLeave());
        // The flag must be back to false, or the next join from the window would ignore the
        // settings page as well.
        QVERIFY(!*m_frame->directJoinFlag());
        QTRY_VERIFY_WITH_TIMEOUT(home()->isInMeeting(), 10000);
        home()->meetingWindow()->closeMeeting(CloseForNewJoin);
        // The page is shared by the whole run, so the confirmation is ticked again for the tests
        // that follow.
        page->form()->checkBox->setChecked(true);
    }

    // The reason decides where the user lands: an expired session leads to the signed-out page,
    // the other two back to the home window.
    void joinResultAndClose_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("expired");
        QTest::newRow("for a new join") << int(CloseForNewJoin) << false;
        QTest::newRow("ended by the host") << int(CloseMeetingEnded) << false;
        QTest::newRow("session expired") << int(CloseSessionExpired) << true;
    }
    void joinResultAndClose()
    {
        QFETCH(int, reason);
        QFETCH(bool, expired);
        QSignalSpy status(home(), SIGNAL(sig_update_status(int, int)));
        QSignalSpy expiredSpy(home(), SIGNAL(sig_session_expired()));
        home()->slot_open_videometting();
        QTRY_VERIFY_WITH_TIMEOUT(home()->isInMeeting(), 10000);
        QCOMPARE(status.count(), 1);
        // Taking the entry out empties the spy, so the counts after the close cover only what
        // closing reported.
        QCOMPARE(status.takeFirst(), (QList<QVariant>{517, 258}));
        QVERIFY(ui()->toolButton_main->isChecked());
        // A QPointer turns null when the window is destroyed, which lets the test see the deletion
        // without touching freed memory.
        QPointer<CWndManger> frame = home()->meetingWindow();
        BoxAnswers boxes;
        frame->closeMeeting(reason);
        QVERIFY(!home()->isInMeeting());
        // The home window lets go of the meeting window at once, while the object itself lives on
        // until the event loop runs. Code that runs after a close must therefore not expect
        // meetingWindow() to return it.
        QVERIFY(!home()->meetingWindow());
        QTRY_VERIFY(frame.isNull());  // deleted once out of its own signal
        QCOMPARE(expiredSpy.count(), expired ? 1 : 0);
        // An expired session is reported by its own signal in place of the usual status, so the
        // login frame never gets both.
        QCOMPARE(status.count(), expired ? 0 : 1);
        if (!expired) {
            QCOMPARE(status.first(), (QList<QVariant>{513, 258}));
            QVERIFY(home()->isVisible());
            QCOMPARE(m_frame->pageStatus(), int(loginframe::PageHome));
        } else {
            QTRY_COMPARE(m_frame->pageStatus(), int(loginframe::PageSignedOut));
        }
    }

    void failedJoinComesBack()
    {
        // Scripts the simulated room's join to fail, so the request gets past the parameters and
        // breaks only at the last step.
        orvsim::RoomControl::instance().scriptResult("IRoom::join", orvsim::ResultScript{0, 445, 5});
        QSignalSpy status(home(), SIGNAL(sig_update_status(int, int)));
        // A box may come up on this road, and left unanswered it would block the run; its text is
        // not part of this check.
        BoxAnswers boxes;
        home()->slot_open_videometting();
        QTRY_VERIFY_WITH_TIMEOUT(home()->pendingAction() == tolvaclient::NoAction, 10000);
        QVERIFY(!home()->isInMeeting());
        QVERIFY(home()->isVisible());
        // A room id left behind would make the program believe that it is still in that room.
        QVERIFY(CAppSettings::instance()->getRoomId().isEmpty());
        // No status was sent because the meeting was never entered, so the login frame has nothing
        // to take back.
        QCOMPARE(status.count(), 0);
        QVERIFY(ui()->toolButton_video->isEnabled());
    }

    // Checks which folders are listed, their order, what a row shows and what the refresh button
    // does on this page.
    void recordingsList()
    {
        CAppSettings::instance()->setRecordedFilesPath(m_recordsDir->path());
        makeRecordFolder("MIX_800001_2020-01-01_10.00.00", 30);
        makeRecordFolder("SCR_800001_2020-01-02_11.00.00", 5);
        // It has the latest date in its name but the oldest modification time, so it must come
        // last. With ages of 5, 30 and 60 minutes the expected order is the SCR folder, then the
        // one of 01-01, then this one.
        makeRecordFolder("MIX_800001_2020-01-03_09.00.00", 60);
        makeRecordFolder("MIX_1800001_2020-01-01_10.00.00", 1);  // another room's id ends in the own one
        makeRecordFolder("MIX_800002_2020-01-01_10.00.00", 1);
        makeRecordFolder(".MIX_800001_hidden", 1);
        // A plain file with a matching name is not a recording; only folders are listed.
        touch(m_recordsDir->path() + "/MIX_800001_a-file");
        home()->hide();
        home()->show();  // every showing rebuilds the list
        QCOMPARE(recordNames(), (QStringList{"SCR_800001_2020-01-02_11.00.00", "MIX_800001_2020-01-01_10.00.00",
                                             "MIX_800001_2020-01-03_09.00.00"}));
        CRecordFileItem* row = recordRows().first();
        QCOMPARE(row->folderPath(), m_recordsDir->path() + "/SCR_800001_2020-01-02_11.00.00");
        QCOMPARE(row->form()->label_subject->text(), row->folderName());
        QCOMPARE(row->form()->label_time->text(),
                 QFileInfo(row->folderPath()).lastModified().toString("yyyy/MM/dd hh:mm:ss"));
        // Only the height of 96 is fixed; a width of 0 leaves the row to follow the width of the
        // list.
        QCOMPARE(ui()->listWidget_record->item(0)->sizeHint(), QSize(0, 96));

        // The refresh button rebuilds the recordings list while it is shown.
        ui()->toolButton_metting->click();
        // Coming from the class page proves that the button itself changes the page.
        ui()->toolButton_recordfile->click();
        QCOMPARE(ui()->stackedWidget_info->currentIndex(), 1);
        makeRecordFolder("MIX_800001_2020-01-04_09.00.00", 0);
        m_served.clear();
        ui()->toolButton_refresh->click();
        QVERIFY(ui()->toolButton_recordfile->isChecked());
        // The folder made with 0 minutes is the newest and therefore tops the rebuilt list.
        QCOMPARE(recordNames().first(), QString("MIX_800001_2020-01-04_09.00.00"));
        // On the recordings page the refresh button reads the disk only and leaves the class list
        // alone.
        QCOMPARE(servedCount("/orv2api/v1/room/get_invited_list"), 0);
    }

    // The classes the user owns are the user's rooms too: their recordings are listed
    // beside the own room's once the class list has come, newest first.
    void recordingsOfOwnClasses()
    {
        CAppSettings::instance()->setRecordedFilesPath(m_recordsDir->path());
        makeRecordFolder("MIX_800001_2020-01-01_10.00.00", 30);
        makeRecordFolder("MIX_800003_2020-01-02_10.00.00", 5);   // 物理实验课, the user's own
        makeRecordFolder("SCR_800003_2020-01-03_10.00.00", 60);
        makeRecordFolder("MIX_800002_2020-01-02_10.00.00", 1);   // a class the user is only invited to
        home()->hide();
        home()->show();
        // Only the own room's id is known so far; the folder of 800003 is left out until the class
        // list says who owns that class.
        QCOMPARE(recordNames(), QStringList{"MIX_800001_2020-01-01_10.00.00"});  // no class list yet

        showClasses();
        // Sorted by age across both rooms, 5, 30 and 60 minutes, and not grouped by room.
        const QStringList all{"MIX_800003_2020-01-02_10.00.00", "MIX_800001_2020-01-01_10.00.00",
                              "SCR_800003_2020-01-03_10.00.00"};
        QCOMPARE(recordNames(), all);  // at once, without another showing
        home()->hide();
        home()->show();
        QCOMPARE(recordNames(), all);
        ui()->toolButton_recordfile->click();
        QCOMPARE(ui()->stackedWidget_info->currentIndex(), 1);
        QCOMPARE(recordRows().first()->folderPath(), m_recordsDir->path() + "/MIX_800003_2020-01-02_10.00.00");

        // Signed out and in as another account: the first account's classes no longer count.
        LoginRespond other = home()->loginInfo();
        // User and room both change without a new class list being fetched, so the rows in memory
        // still belong to the first account.
        other.user_id = "10002";
        other.room_id = "800002";
        home()->setLoginInfo(other);
        home()->hide();
        home()->show();
        // Folders of 800001 and 800003 are gone, and the one that was left out before is now
        // listed, because 800002 has become the own room.
        QCOMPARE(recordNames(), QStringList{"MIX_800002_2020-01-02_10.00.00"});
    }

    void recordingsTipWhenNone()
    {
        CAppSettings::instance()->setRecordedFilesPath(m_recordsDir->path());
        home()->hide();
        home()->show();
        home()->slot_my_record_info();
        QCOMPARE(ui()->listWidget_record->count(), 0);
        QCOMPARE(ui()->stackedWidget_info->currentIndex(), 2);
        QCOMPARE(ui()->stackedWidget_empty_tip->currentIndex(), 1);
        QCOMPARE(ui()->label_tip_2->text(), QString::fromUtf8("暂时没有录制文件"));
    }

    void recordingButtons()
    {
        CAppSettings::instance()->setRecordedFilesPath(m_recordsDir->path());
        // The space in the name checks that the path survives being turned into a URL and being
        // copied to the clipboard.
        makeRecordFolder("MIX_800001_conv one", 1);
        // Gives the folder an unconverted recording, without which there would be nothing to offer
        // a conversion for.
        touch(m_recordsDir->path() + "/MIX_800001_conv one/a.qsf");
        home()->hide();
        home()->show();
        CRecordFileItem* row = recordRows().first();
        QVERIFY(row->form()->btn_convert->isHidden() && row->form()->btn_delDir->isHidden());
        enter(row);
        QVERIFY(!row->form()->btn_convert->isHidden() && !row->form()->btn_delDir->isHidden()
                && !row->form()->btn_openDir->isHidden());
        leave(row);
        QVERIFY(row->form()->btn_convert->isHidden() && row->form()->btn_openDir->isHidden());
        QSignalSpy convert(row, SIGNAL(sig_convert_recordfile(QString)));
        row->form()->btn_convert->click();
        QCOMPARE(convert.count(), 1);
        // The row only passes its folder path on; starting the converter is left to the receiver
        // of the signal.
        QCOMPARE(convert.first().first().toString(), row->folderPath());
        // Converted meanwhile: the next hover hides the button.
        QFile trans(m_recordsDir->path() + "/MIX_800001_conv one/trans.txt");
        QVERIFY(trans.open(QIODevice::WriteOnly));
        trans.write("a.qsf\n");
        // Closing writes the text to disk, where the next hover looks for it.
        trans.close();
        enter(row);
        QVERIFY(row->form()->btn_convert->isHidden());

        {
            // Takes the opened address instead of a real file manager. The block ends its life
            // before the next part, which needs the normal way of opening.
            orvtest::UrlCatcher catcher("file");
            row->form()->btn_openDir->click();
            QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(row->folderPath())});
        }

        // Without a file manager the user is told; declined, nothing is copied, and
        // taken, the folder's path is on the clipboard.
        QTemporaryDir emptyPath;
        const QByteArray path = qgetenv("PATH");
        // The search path now holds one empty folder, so no program can be found. The old value
        // must be put back at the end, as the environment belongs to the whole process.
        qputenv("PATH", QFile::encodeName(emptyPath.path()));
        for (const bool take : {false, true}) {
            // A known text tells a clipboard left alone from one that was written to.
            QApplication::clipboard()->setText("before");
            BoxAnswers answer(take);
            row->form()->btn_openDir->click();
            QCOMPARE(answer.texts, QStringList{QString::fromUtf8("未找到文件管理器，无法打开文件夹。复制路径？")});
            QCOMPARE(QApplication::clipboard()->text(), take ? row->folderPath() : QString("before"));
        }
        qputenv("PATH", path);
    }

    // Deleting must ask first, remove the folder with its contents, and stop at its borders.
    void deletingARecording()
    {
        CAppSettings::instance()->setRecordedFilesPath(m_recordsDir->path());
        QTemporaryDir outside;
        touch(outside.path() + "/precious.qsf");
        makeRecordFolder("MIX_800001_del", 1);
        touch(m_recordsDir->path() + "/MIX_800001_del/a.qsf");
        // A link inside the recording leads to a folder elsewhere. Deletion has to remove the link
        // itself and leave its target's files in place.
        QVERIFY(QFile::link(outside.path(), m_recordsDir->path() + "/MIX_800001_del/planted"));
        home()->hide();
        home()->show();
        QCOMPARE(recordRows().size(), 1);
        {
            BoxAnswers no(false);
            recordRows().first()->form()->btn_delDir->click();
            QCOMPARE(no.texts.size(), 1);  // asked first
        }
        // After a refusal both the row and the files must still be there.
        QCOMPARE(recordRows().size(), 1);
        QVERIFY(QFileInfo(m_recordsDir->path() + "/MIX_800001_del/a.qsf").exists());
        {
            BoxAnswers yes(true);
            recordRows().first()->form()->btn_delDir->click();
            QCOMPARE(yes.texts.size(), 1);
        }
        QCOMPARE(ui()->listWidget_record->count(), 0);
        QVERIFY(!QFileInfo::exists(m_recordsDir->path() + "/MIX_800001_del"));
        QVERIFY(QFileInfo(outside.path() + "/precious.qsf").isFile());  // the link was not followed
    }

    void failedDeleteKeepsTheRow()
    {
        CAppSettings::instance()->setRecordedFilesPath(m_recordsDir->path());
        makeRecordFolder("MIX_800001_deep", 1);
        QString deep = m_recordsDir->path() + "/MIX_800001_deep";
        // Seventy nested levels are there to make the program's own deletion give up and report a
        // failure.
        for (int i = 0; i < 70; ++i)
            deep += "/d";
        QVERIFY(QDir().mkpath(deep));
        home()->hide();
        home()->show();
        BoxAnswers yes(true);
        recordRows().first()->form()->btn_delDir->click();
        QCOMPARE(yes.texts.size(), 2);  // the question, then the failure
        QVERIFY(yes.texts.last().startsWith(QString::fromUtf8("删除失败")));
        // The row stays because the folder does; removing it would hide a recording that still
        // takes up disk space.
        QCOMPARE(recordRows().size(), 1);
        QDir(m_recordsDir->path() + "/MIX_800001_deep").removeRecursively();
    }

    // The page is opened with the session in its address, so that the user need not sign in again.
    // The same session must not end up in the log.
    void administrationPage()
    {
        orvtest::UrlCatcher catcher("http");
        webtest::LogCapture log;
        ui()->toolButton_set_meeting->click();
        const QString session = CAppSettings::instance()->getSessionId();
        // An empty session would be contained in any text, so the log checks below would mean
        // nothing with it.
        QVERIFY(!session.isEmpty());
        QCOMPARE(catcher.urls, QList<QUrl>{admin_page_url(CAppSettings::instance()->getInitSite(), session)});
        QCOMPARE(catcher.urls.first().path(), QString("/my_admin"));
        // The session is percent-encoded in the address, so it is compared after full decoding.
        QCOMPARE(QUrlQuery(catcher.urls.first()).queryItemValue("sso", QUrl::FullyDecoded), session);
        for (const QString& line : log.lines())
            QVERIFY2(!line.contains(session) && !line.contains(QUrl::toPercentEncoding(session)), qPrintable(line));
    }

    // With no browser to be found, Qt complains with the address: the session is masked.
    void administrationPageWithoutABrowser()
    {
        QTemporaryDir emptyPath;
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(emptyPath.path()));
        // Qt on Linux looks at these two variables as well as the search path, so emptying the
        // path alone might still leave it a browser.
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
        webtest::LogCapture log;
        // Clears what an earlier test may have copied, so the address found later can only come
        // from this one.
        QApplication::clipboard()->clear();
        {
            // The user is told and takes the offered copy of the address.
            BoxAnswers yes(true);
            home()->slot_set_meeting();
            QCOMPARE(yes.texts, QStringList{QString::fromUtf8("未找到浏览器，无法打开教室设置页。复制网址？")});
        }
        qputenv("PATH", path);
        const QString session = CAppSettings::instance()->getSessionId();
        QVERIFY(!session.isEmpty());
        // The copied address holds the full session, as it has to work when pasted; only the log
        // gets the masked form.
        QCOMPARE(QApplication::clipboard()->text(),
                 admin_page_url(CAppSettings::instance()->getInitSite(), session).toString());
        QVERIFY(log.lines().join('\n').contains("my_admin?sso=***"));  // Qt's complaint, masked
        for (const QString& line : log.lines())
            QVERIFY2(!line.contains(session), qPrintable(line));
    }

    void settingsButtonShowsThePage()
    {
        // The page must be hidden beforehand, or the check after the click would pass without the
        // button doing anything.
        QVERIFY(set_page_simple_instance()->isHidden());
        ui()->toolButton_setting->click();
        QVERIFY(set_page_simple_instance()->isVisible());
    }

    // Here there is no system tray to bring a hidden window back: the window's close
    // button minimises it (the X session test meets the tray).
    void windowButtonMinimisesWithoutATray()
    {
        // States the premise: with a tray the window would be allowed to hide, and the checks
        // below would not apply.
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        // close() returns false because the window refuses the close event and minimises itself
        // instead.
        QVERIFY(!home()->close());
        // A minimised window still counts as visible in Qt, so this tells minimising from hiding.
        QVERIFY(home()->isVisible());
        QTRY_VERIFY(home()->isMinimized());
        QCOMPARE(m_frame->pageStatus(), int(loginframe::PageHome));
    }

    // 转码 on a recording when the converter is missing or cannot run: a tip and a log
    // line say so.
    void aConverterThatCannotStartIsNamed_data()
    {
        QTest::addColumn<QByteArray>("program");  // what lies where the converter should be; empty: nothing
        QTest::addColumn<QString>("said");
        QTest::newRow("missing") << QByteArray() << QString::fromUtf8("转码程序不存在：");
        QTest::newRow("not executable") << QByteArray("#!/bin/sh\n") << QString::fromUtf8("转码程序无法运行：");
    }
    void aConverterThatCannotStartIsNamed()
    {
        QFETCH(QByteArray, program);
        QFETCH(QString, said);
        const QString converter = qsf_converter_program();
        // Removes what an earlier row may have left, so that in the first case there really is no
        // program.
        QFile::remove(converter);
        if (!program.isEmpty())
            m_app.writeFile(QFileInfo(converter).fileName(), program);
        CAppSettings::instance()->setRecordedFilesPath(m_recordsDir->path());
        makeRecordFolder("MIX_800001_2021-01-01_10.00.00", 1);
        touch(m_recordsDir->path() + "/MIX_800001_2021-01-01_10.00.00/10_00_01_.qsf");
        home()->hide();
        home()->show();
        QCOMPARE(recordRows().size(), 1);
        webtest::LogCapture log;
        recordRows().first()->form()->btn_convert->click();
        // The tip is there as soon as the click returns: the program is checked before any attempt
        // to run it is waited for.
        QVERIFY(home()->tip());
        QVERIFY(home()->tip()->isVisible());
        QVERIFY2(home()->tip()->text().startsWith(said), qPrintable(home()->tip()->text()));
        // The full path is named, so the user can see where the converter was looked for.
        QVERIFY(home()->tip()->text().contains(converter));
        // Exactly one log line with the same reason as the tip, so log and screen cannot tell
        // different stories.
        QCOMPARE(log.lines().filter("converter not started: " + said).size(), 1);
        QFile::remove(converter);
    }
};

// The class uses Q_OBJECT inside a source file, so the generated moc code is included after it;
// without that include the signals and slots would not link.
ORV_TEST_MAIN(TestHomeWindow)
#include "tst_tolvaclient.moc"
