// A tile's context menu in a room of two windows, a host and a participant: its
// entries as the room shows them, what each entry does through the engine, mute all
// and the focus as the participant sees them, and tiles that go while the menu or
// one of its boxes is open.
#include "roomtestkit.h"

#include "modules/caudiopage.h"
#include "modules/cuseritem.h"
#include "modules/cuserpageui.h"
#include "modules/cuserspage.h"
#include "room/frametoolbar.h"
#include "room/videomenu.h"
#include "shell/apputils.h"
#include "shell/msgbox.h"
#include "video/cvideoonecenterlayout.h"
#include "video/cvideopage.h"
#include "video/cvideoview.h"

#include "orvsim/roomcontrol.h"

#include <QAction>
#include <QLabel>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

using namespace kovi::orv;
using orvsim::RoomControl;

namespace {

const char* const kRoom = "8010077123";
const QString kPrefix = QStringLiteral("orv3.meeting.menu.");

// The entries of a menu, as their keys without the common prefix.
QStringList entry_keys(const QMenu* menu)
{
    QStringList keys;
    for (const QAction* a : menu->actions())
        keys << a->objectName().mid(kPrefix.size());
    return keys;
}

// A step for ModalScript that accepts the next message box and keeps its text.
std::function<bool(QWidget*)> acceptMessageBox(QString* text)
{
    return [text](QWidget* w) {
        auto* dialog = qobject_cast<MsgBox*>(w);
        if (!dialog)
            return false;
        *text = dialog->textLabel()->text();
        dialog->accept();
        return true;
    };
}

// Answers the next tile menu that pops up: notes its entries, runs before (which may
// change the room while the menu is open), then chooses the entry of key as a user
// does, by the keyboard, or closes the menu when it has no such entry.
class MenuAnswer {
public:
    explicit MenuAnswer(const QString& key, std::function<void()> before = {})
        : m_state(std::make_shared<State>()), m_timer(new QTimer)
    {
        std::shared_ptr<State> state = m_state;
        QTimer* timer = m_timer;
        auto left = std::make_shared<int>(500);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [=] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || menu->objectName() != "WndMenu") {
                if (--*left <= 0)
                    timer->stop();
                return;
            }
            timer->stop();
            state->seen = true;
            state->entries = entry_keys(menu);
            if (before)
                before();
            QAction* chosen = menu->findChild<QAction*>(kPrefix + key);
            if (!chosen) {
                menu->close();
                return;
            }
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        m_timer->start(10);
    }
    ~MenuAnswer() { delete m_timer; }
    bool seen() const { return m_state->seen; }
    QStringList entries() const { return m_state->entries; }

private:
    struct State {
        bool seen = false;
        QStringList entries;
    };
    std::shared_ptr<State> m_state;
    QTimer* m_timer;
};

// Accepts (or declines) every box that comes up while it lives, after running before
// on the first one.
class BoxAnswer {
public:
    explicit BoxAnswer(bool accept = true, std::function<void()> before = {})
        : m_script([accept, before, first = std::make_shared<bool>(true)](QWidget* w) {
              QPointer<QDialog> dialog = qobject_cast<QDialog*>(w);
              if (!dialog)
                  return false;
              if (*first && before) {
                  *first = false;
                  before();
              }
              // before may have taken the box with its window.
              if (dialog)
                  accept ? dialog->accept() : dialog->reject();
              return true;
          })
    {
    }
    bool done() const { return m_script.done(); }

private:
    roomtest::ModalScript m_script;
};

// Opens the menu of the user's tile as its user-menu button does.
void open_menu_of(RoomWindow* room, const std::string& userId)
{
    CVideoView* tile = room->getVideoPage()->videoOfUser(userId);
    QVERIFY(tile);
    tile->menuButton()->click();
}

bool mic_open(const std::string& userId)
{
    return RoomControl::instance().isMicrophoneOpen(kRoom, userId);
}

bool camera_published(const std::string& userId)
{
    return !RoomControl::instance().publishedCameras(kRoom, userId).empty();
}

// The guest opens its microphone and camera; true once both windows show them.
bool guest_media_on(RoomWindow* h, RoomWindow* g)
{
    if (!g->getAudioPage()->openMicrophone(true) || g->getVideoPage()->openLocaCamera(true))
        return false;
    return QTest::qWaitFor(
        [&] {
            return h->getAudioPage()->isMicrophoneOpen("guest-1") &&
                   h->isUserCameraPublished(h->getVideoPage()->videoOfUser("guest-1")) &&
                   g->getFrameToolbar()->cameraButton()->isChecked() &&
                   g->getFrameToolbar()->microphoneButton()->isChecked();
        },
        5000);
}

// Waits until no tile of the window shows the user, and the one it had is deleted or
// cleared for reuse.
bool wait_tile_gone(RoomWindow* room, const std::string& userId)
{
    QPointer<CVideoView> tile = room->getVideoPage()->videoOfUser(userId);
    const QString id = QString::fromStdString(userId);
    return QTest::qWaitFor(
        [&] { return (!tile || tile->userId() != id) && !room->getVideoPage()->videoOfUser(userId); }, 5000);
}

// The microphone picture of the user's row in the window's separate list, and of
// the named image of the client.
QImage row_mic_picture(RoomWindow* room, const QString& userId)
{
    CUserItem* row = room->getUsersPage()->separateList()->getUserItem(userId);
    const QLabel* label = row ? row->findChild<QLabel*>("label_audio") : nullptr;
    const QPixmap* p = label ? label->pixmap() : nullptr;
    return p ? p->toImage() : QImage();
}

QImage client_image(const char* name)
{
    return QPixmap(app_dir_path() + "custom/images/" + name).toImage();
}

}  // namespace

class TestTileMenu : public QObject {
    Q_OBJECT
private slots:
    void init() { m_fixture.beforeTest(); }
    void cleanup() { m_fixture.afterTest(); }

    // The menu the room builds for a tile: its entries follow the role, the tile and
    // what the room knows of the tile's camera and microphone, each with its text.
    void entriesAsTheRoomSeesThem_data()
    {
        QTest::addColumn<bool>("asHost");
        QTest::addColumn<QString>("tileOf");
        QTest::addColumn<bool>("media");  // the guest's camera and microphone on
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("host, own") << true << "host-1" << false
            << QStringList{"open_local_video", "open_local_audio", "self_rename", "select_video"};
        QTest::newRow("host, guest, off") << true << "guest-1" << false
            << QStringList{"open_remote_video", "open_remote_audio", "other_rename", "select_video", "kick_out",
                           "set_host"};
        QTest::newRow("host, guest, on") << true << "guest-1" << true
            << QStringList{"close_remote_video", "close_remote_audio", "other_rename", "select_video",
                           "set_focus_video", "kick_out", "set_host"};
        QTest::newRow("guest, own, on") << false << "guest-1" << true
            << QStringList{"close_local_video", "stop_local_audio", "self_rename", "select_video"};
        QTest::newRow("guest, host") << false << "host-1" << true << QStringList{"select_video"};
    }
    void entriesAsTheRoomSeesThem()
    {
        QFETCH(bool, asHost);
        QFETCH(QString, tileOf);
        QFETCH(bool, media);
        QFETCH(QStringList, keys);
        RoomWindow* h = nullptr;
        RoomWindow* g = nullptr;
        QVERIFY(roomtest::join_host_and_guest(m_fixture, kRoom, &h, &g));
        if (media)
            QVERIFY(guest_media_on(h, g));
        RoomWindow* room = asHost ? h : g;
        CVideoView* tile = room->getVideoPage()->videoOfUser(tileOf.toStdString());
        QVERIFY(tile);
        QMenu* menu = room->buildVideoMenu(tile);
        QCOMPARE(menu->objectName(), QString("WndMenu"));
        QVERIFY(menu->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(menu->testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(room->getMenuTarget(), tile);
        QCOMPARE(entry_keys(menu), keys);
        for (const QAction* a : menu->actions())
            QCOMPARE(a->text(), get_string_var(a->objectName()));
        for (const QAction* a : menu->actions())
            QVERIFY2(!a->text().isEmpty(), qPrintable(a->objectName()));
        // A second build replaces the first.
        QPointer<QMenu> first = menu;
        QVERIFY(room->buildVideoMenu(tile) != first);
        QTRY_VERIFY(!first);
    }

    // Each entry does what it says, through the engine, for the window that chose it.
    void entryActions_data()
    {
        QTest::addColumn<bool>("asHost");
        QTest::addColumn<QString>("tileOf");
        QTest::addColumn<bool>("guestMedia");  // the guest's camera and microphone on before
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("what");  // "mic", "camera" or "lock" of who
        QTest::addColumn<QString>("who");
        QTest::addColumn<bool>("on");
        QTest::newRow("host opens own camera") << true << "host-1" << false << "open_local_video" << "camera"
                                               << "host-1" << true;
        QTest::newRow("host opens own microphone") << true << "host-1" << false << "open_local_audio" << "mic"
                                                   << "host-1" << true;
        QTest::newRow("guest closes own camera") << false << "guest-1" << true << "close_local_video" << "camera"
                                                 << "guest-1" << false;
        QTest::newRow("guest closes own microphone") << false << "guest-1" << true << "stop_local_audio" << "mic"
                                                     << "guest-1" << false;
        QTest::newRow("host opens guest's microphone") << true << "guest-1" << false << "open_remote_audio" << "mic"
                                                       << "guest-1" << true;
        QTest::newRow("host closes guest's microphone") << true << "guest-1" << true << "close_remote_audio" << "mic"
                                                        << "guest-1" << false;
        QTest::newRow("host opens guest's camera") << true << "guest-1" << false << "open_remote_video" << "camera"
                                                   << "guest-1" << true;
        QTest::newRow("host closes guest's camera") << true << "guest-1" << true << "close_remote_video" << "camera"
                                                    << "guest-1" << false;
        QTest::newRow("guest locks the host's tile") << false << "host-1" << false << "select_video" << "lock"
                                                     << "host-1" << true;
        QTest::newRow("host locks own tile") << true << "host-1" << false << "select_video" << "lock" << "host-1"
                                             << true;
    }
    void entryActions()
    {
        QFETCH(bool, asHost);
        QFETCH(QString, tileOf);
        QFETCH(bool, guestMedia);
        QFETCH(QString, key);
        QFETCH(QString, what);
        QFETCH(QString, who);
        QFETCH(bool, on);
        RoomWindow* h = nullptr;
        RoomWindow* g = nullptr;
        QVERIFY(roomtest::join_host_and_guest(m_fixture, kRoom, &h, &g));
        if (guestMedia)
            QVERIFY(guest_media_on(h, g));
        RoomWindow* room = asHost ? h : g;
        MenuAnswer answer(key);
        open_menu_of(room, tileOf.toStdString());
        QVERIFY(answer.seen());
        QVERIFY2(answer.entries().contains(key), qPrintable(answer.entries().join(',')));
        // The menu is gone once it ran, and with it its target.
        QVERIFY(!room->getVideoMenu());
        QVERIFY(!room->getMenuTarget());
        const std::string user = who.toStdString();
        if (what == "mic")
            QTRY_COMPARE(mic_open(user), on);
        else if (what == "camera")
            QTRY_COMPARE(camera_published(user), on);
        else
            QCOMPARE(room->getVideoPage()->lockRecord().userId, user);
        // The other window sees it too, as its own button when it is the user's.
        RoomWindow* other = asHost ? g : h;
        const bool own = other->getSelfUserId() == who;
        if (what == "mic")
            QTRY_COMPARE(other->getAudioPage()->isMicrophoneOpen(user), on);
        else if (what == "camera" && own)
            QTRY_COMPARE(other->getFrameToolbar()->cameraButton()->isChecked(), on);
        else if (what == "camera")
            QTRY_COMPARE(other->isUserCameraPublished(other->getVideoPage()->videoOfUser(user)), on);
    }

    // Renaming through the menu and the rename dialog, answered as a user would.
    void renameThroughTheDialog_data()
    {
        QTest::addColumn<bool>("asHost");
        QTest::addColumn<QString>("tileOf");
        QTest::addColumn<QString>("key");
        QTest::newRow("guest renames itself") << false << "guest-1" << "self_rename";
        QTest::newRow("host renames itself") << true << "host-1" << "self_rename";
        QTest::newRow("host renames the guest") << true << "guest-1" << "other_rename";
    }
    void renameThroughTheDialog()
    {
        QFETCH(bool, asHost);
        QFETCH(QString, tileOf);
        QFETCH(QString, key);
        RoomWindow* h = nullptr;
        RoomWindow* g = nullptr;
        QVERIFY(roomtest::join_host_and_guest(m_fixture, kRoom, &h, &g));
        RoomWindow* room = asHost ? h : g;
        const QString name = QString::fromUtf8("  新的 名字 ");
        roomtest::ModalScript dialog([&](QWidget* w) {
            auto* edit = w->findChild<QLineEdit*>("lineEdit");
            auto* ok = w->findChild<QPushButton*>("pushButton_ok");
            if (!edit || !ok)
                return false;
            edit->setText(name);
            ok->click();
            return true;
        });
        MenuAnswer answer(key);
        open_menu_of(room, tileOf.toStdString());
        QVERIFY(answer.seen());
        QVERIFY(dialog.done());
        const std::string user = tileOf.toStdString();
        QTRY_COMPARE(QString::fromStdString(RoomControl::instance().user(kRoom, user).userName),
                     QString::fromUtf8("新的 名字"));
        RoomWindow* other = asHost ? g : h;
        QTRY_COMPARE(other->getUsersPage()->getUserName(tileOf), QString::fromUtf8("新的 名字"));
    }

    // Mute all closes the participant's microphone, forbidding cameras its camera; the
    // participant's opening is refused, from the toolbar and from its own tile's menu,
    // until the host takes it back; then it stays closed until the participant opens it.
    void hostSwitchesForEverybody_data()
    {
        QTest::addColumn<bool>("camera");
        QTest::addColumn<QString>("openKey");
        QTest::newRow("mute all") << false << "open_local_audio";
        QTest::newRow("forbid cameras") << true << "open_local_video";
    }
    void hostSwitchesForEverybody()
    {
        QFETCH(bool, camera);
        QFETCH(QString, openKey);
        RoomWindow* h = nullptr;
        RoomWindow* g = nullptr;
        QVERIFY(roomtest::join_host_and_guest(m_fixture, kRoom, &h, &g));
        auto isOn = [camera] { return camera ? camera_published("guest-1") : mic_open("guest-1"); };
        auto openDirectly = [camera, g] {
            camera ? g->getVideoPage()->openLocaCamera(true) : g->getAudioPage()->openMicrophone(true);
        };
        auto toggle = [camera, h] { camera ? h->slots_forbiddenCams_all() : h->slots_muteaudio_all(); };
        auto switchedOn = [camera, g] { return camera ? g->isCamerasForbidden() : g->isMuteAllActive(); };
        QToolButton* button =
            camera ? g->getFrameToolbar()->cameraButton() : g->getFrameToolbar()->microphoneButton();
        openDirectly();
        QTRY_VERIFY(isOn());
        toggle();
        QTRY_VERIFY(switchedOn());
        QTRY_VERIFY(!isOn());
        QTRY_VERIFY(!button->isChecked());
        openDirectly();
        {
            MenuAnswer answer(openKey);
            open_menu_of(g, "guest-1");
            QVERIFY(answer.seen());
            QVERIFY(answer.entries().contains(openKey));
        }
        RoomControl::instance().settle();
        QCoreApplication::processEvents();
        QVERIFY(!isOn());
        QVERIFY(!button->isChecked());
        toggle();
        QTRY_VERIFY(!switchedOn());
        QVERIFY(!isOn());
        MenuAnswer answer(openKey);
        open_menu_of(g, "guest-1");
        QVERIFY(answer.seen());
        QTRY_VERIFY(isOn());
        if (camera)
            QTRY_VERIFY(h->isUserCameraPublished(h->getVideoPage()->videoOfUser("guest-1")));
        else
            QTRY_VERIFY(h->getAudioPage()->isMicrophoneOpen("guest-1"));
    }

    // The host closes the participant's microphone from the tile: both windows' lists
    // and tiles show it closed, the levels that still come draw no waves, and the tile
    // offers to ask for unmuting; opened again, the waves come back.
    void muteFromTheTileShowsInTheLists()
    {
        RoomWindow* h = nullptr;
        RoomWindow* g = nullptr;
        QVERIFY(roomtest::join_host_and_guest(m_fixture, kRoom, &h, &g));
        QVERIFY(guest_media_on(h, g));
        for (RoomWindow* room : {h, g})
            room->getUsersPage()->showUserPage(true);
        QCOMPARE(RoomControl::instance().setAudioLevel(kRoom, "guest-1", 5), Result(kOk));
        const QImage waves = client_image("audio/a2.png");
        QTRY_COMPARE(row_mic_picture(h, "guest-1"), waves);

        MenuAnswer mute("close_remote_audio");
        open_menu_of(h, "guest-1");
        QVERIFY(mute.seen());
        QTRY_VERIFY(!mic_open("guest-1"));
        const QImage closed = client_image("bt_audio_close.png");
        for (RoomWindow* room : {h, g}) {
            QTRY_COMPARE(row_mic_picture(room, "guest-1"), closed);
            QVERIFY(!room->getUsersPage()->separateList()->getUserItem("guest-1")->isMicrophoneOn());
        }
        QTRY_VERIFY(!g->getFrameToolbar()->microphoneButton()->isChecked());
        QLabel* muted = h->getVideoPage()->videoOfUser("guest-1")->audioTip();
        QVERIFY(muted && !muted->isHidden());
        // Level samples go on arriving while the microphone is closed.
        QSignalSpy levels(h->getAudioPage(), SIGNAL(sig_onAudioLevelMonitorNotify(const kovi::orv::AudioInfo&)));
        QTRY_VERIFY(levels.count() >= 2);
        QCoreApplication::processEvents();
        QCOMPARE(row_mic_picture(h, "guest-1"), closed);
        MenuAnswer offered("");
        open_menu_of(h, "guest-1");
        QVERIFY(offered.seen());
        QVERIFY2(offered.entries().contains("open_remote_audio"), qPrintable(offered.entries().join(',')));

        QVERIFY(g->getAudioPage()->openMicrophone(true));
        QTRY_COMPARE(row_mic_picture(h, "guest-1"), waves);
    }

    // The host sets the focus on the participant's video from the menu, after the
    // confirmation, and cancels it from the same tile's menu, in the speaker layout and
    // in the gallery; the participant follows.
    void focusSetAndCancelSeenByTheParticipant_data()
    {
        QTest::addColumn<bool>("gallery");
        QTest::newRow("speaker layout") << false;
        QTest::newRow("gallery") << true;
    }
    void focusSetAndCancelSeenByTheParticipant()
    {
        QFETCH(bool, gallery);
        RoomWindow* h = nullptr;
        RoomWindow* g = nullptr;
        QVERIFY(roomtest::join_host_and_guest(m_fixture, kRoom, &h, &g));
        if (gallery) {
            h->showVideoLayout();
            QVERIFY(!h->getVideoPage()->isCenterLayout());
        }
        QVERIFY(!g->getVideoPage()->openLocaCamera(true));
        QTRY_VERIFY(h->isUserCameraPublished(h->getVideoPage()->videoOfUser("guest-1")));
        QTRY_VERIFY(!h->getVideoPage()->videoOfUser("guest-1")->getDeviceId().empty());
        {
            BoxAnswer box;
            MenuAnswer answer("set_focus_video");
            open_menu_of(h, "guest-1");
            QVERIFY(answer.seen());
            QVERIFY(box.done());
        }
        QTRY_COMPARE(RoomControl::instance().appData(kRoom)["meeting_focusVideo"], std::string("guest-1"));
        QTRY_COMPARE(g->getVideoPage()->focusRecord().userId, std::string("guest-1"));
        // The host's own notice has come back too.
        RoomControl::instance().settle();
        QCoreApplication::processEvents();
        QCOMPARE(h->getVideoPage()->focusRecord().userId, std::string("guest-1"));
        MenuAnswer answer("cancel_focus_video");
        open_menu_of(h, "guest-1");
        QVERIFY(answer.seen());
        QVERIFY2(answer.entries().contains("cancel_focus_video"), qPrintable(answer.entries().join(',')));
        QVERIFY(!h->hasFocusView());
        QVERIFY(h->getVideoPage()->focusRecord().userId.empty());
        QTRY_COMPARE(RoomControl::instance().appData(kRoom)["meeting_focusVideo"], std::string());
        QTRY_VERIFY(g->getVideoPage()->focusRecord().userId.empty());
        QVERIFY(!g->hasFocusView());
    }

    // The focus stays with the host role: the participant who takes it over is offered
    // to cancel the focus its centre shows.
    void focusFollowsTheHostRole()
    {
        RoomWindow* h = nullptr;
        RoomWindow* g = nullptr;
        QVERIFY(roomtest::join_host_and_guest(m_fixture, kRoom, &h, &g));
        QVERIFY(!h->getVideoPage()->openLocaCamera(true));
        QTRY_VERIFY(g->isUserCameraPublished(g->getVideoPage()->videoOfUser("host-1")));
        QTRY_VERIFY(!h->getVideoPage()->videoOfUser("host-1")->getDeviceId().empty());
        {
            BoxAnswer box;
            MenuAnswer answer("set_focus_video");
            open_menu_of(h, "host-1");
            QVERIFY(answer.seen());
        }
        QTRY_VERIFY(g->hasFocusView());
        CVideoView* center = g->getVideoPage()->centerArea()->centerView();
        QTRY_COMPARE(center->userId(), QString("host-1"));
        QCOMPARE(center->getSelectState(), 3);
        const QString cancel = get_string_var("orv3.meeting.cancel_focus_video");
        QVERIFY(center->centerButton()->text() != cancel);
        h->setHost("guest-1");
        QTRY_VERIFY(g->isHost());
        QVERIFY(g->hasFocusView());
        QCOMPARE(center->getSelectState(), 3);
        QCOMPARE(center->centerButton()->text(), cancel);
        // The new host cancels it from the centre; the old host follows.
        g->slot_staus_selected(center);
        QTRY_VERIFY(h->getVideoPage()->focusRecord().userId.empty());
        QVERIFY(!g->hasFocusView());
    }

    // Locking tiles in the centre: the lock moves to the next tile chosen, the locked
    // tile's entry only unlocks, and a focus set refuses a lock with a box.
    void localLock()
    {
        RoomWindow* h = hostWith({roomtest::remote_user("guest-2", "Two"), roomtest::remote_user("guest-3", "Three")});
        QVERIFY(h);
        auto choose = [h](const std::string& userId, const QString& key) {
            MenuAnswer answer(key);
            open_menu_of(h, userId);
            return answer.seen() && answer.entries().contains(key);
        };
        QVERIFY(choose("guest-2", "select_video"));
        QCOMPARE(h->getVideoPage()->lockRecord().userId, std::string("guest-2"));
        QVERIFY(choose("guest-3", "select_video"));
        QCOMPARE(h->getVideoPage()->lockRecord().userId, std::string("guest-3"));
        QVERIFY(choose("guest-3", "unselect_video"));
        QVERIFY(h->getVideoPage()->lockRecord().userId.empty());
        QVERIFY(choose("guest-2", "select_video"));
        // The room's focus comes first.
        h->slot_onAppDataNotify("meeting_focusVideo", "guest-3");
        QVERIFY(h->hasFocusView());
        QVERIFY(h->getVideoPage()->lockRecord().userId.empty());
        QString text;
        roomtest::ModalScript box(acceptMessageBox(&text));
        QVERIFY(choose("guest-2", "select_video"));
        QVERIFY(box.done());
        QCOMPARE(text, get_string_var("orv3.meeting.tip.sharing.set_focus_video_fail"));
        QVERIFY(h->getVideoPage()->lockRecord().userId.empty());
        QCOMPARE(h->getVideoPage()->focusRecord().userId, std::string("guest-3"));
    }

    // A focus announced before its user's tile holds all the same once the tile came:
    // the local lock is refused as for any focus.
    void lockRefusedUnderAFocusThatCameFirst()
    {
        RoomWindow* h = hostWith({roomtest::remote_user("guest-2", "Two")});
        QVERIFY(h);
        h->slot_onAppDataNotify("meeting_focusVideo", "guest-3");
        QVERIFY(!h->hasFocusView());  // no tile of guest-3 yet
        RoomControl::instance().addRemoteUser(kRoom, roomtest::remote_user("guest-3", "Three", true));
        QTRY_VERIFY(h->getVideoPage()->videoOfUser("guest-3"));
        QTRY_COMPARE(h->getVideoPage()->centerArea()->centerView()->userId(), QString("guest-3"));
        QString text;
        roomtest::ModalScript box(acceptMessageBox(&text));
        MenuAnswer answer("select_video");
        open_menu_of(h, "guest-2");
        QVERIFY(answer.seen());
        QVERIFY(box.done());
        QCOMPARE(text, get_string_var("orv3.meeting.tip.sharing.set_focus_video_fail"));
        QVERIFY(h->getVideoPage()->lockRecord().userId.empty());
        QCOMPARE(h->getVideoPage()->centerArea()->centerView()->userId(), QString("guest-3"));
    }

    // A participant row's menu button opens the menu of the user's tile; a user without
    // a tile gets none.
    void rowMenuButton()
    {
        RoomWindow* h = hostWith({roomtest::remote_user("guest-2", "Two")});
        QVERIFY(h);
        {
            MenuAnswer answer("");
            QString user = "guest-2";
            h->slot_userItemMenu(user);
            QVERIFY(answer.seen());
            QCOMPARE(answer.entries().last(), QString("set_host"));
        }
        MenuAnswer none("");
        QString nobody = "nobody";
        h->slot_userItemMenu(nobody);
        QVERIFY(!h->getVideoMenu());
        QVERIFY(!h->getMenuTarget());
    }

    // A tile that goes while its menu or a box of one of its entries is open: nothing
    // acts on it afterwards, nothing crashes, and the host keeps the role when the
    // user it was to go to has left.
    void tileGoesWhileOpen_data()
    {
        QTest::addColumn<bool>("camera");  // with a camera the tile is cleared for reuse, else deleted
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("duringBox");
        QTest::addColumn<QString>("call");  // the engine call it still makes, or ""
        QTest::newRow("menu: rename") << true << "other_rename" << false << "";
        QTest::newRow("menu: rename, tile deleted") << false << "other_rename" << false << "";
        QTest::newRow("menu: microphone") << true << "open_remote_audio" << false << "";
        QTest::newRow("menu: camera, tile deleted") << false << "open_remote_video" << false << "";
        QTest::newRow("menu: lock") << true << "select_video" << false << "";
        QTest::newRow("menu: host role") << true << "set_host" << false << "";
        QTest::newRow("menu: closed, tile deleted") << false << "" << false << "";
        QTest::newRow("box: host role") << true << "set_host" << true << "";
        QTest::newRow("box: host role, tile deleted") << false << "set_host" << true << "";
        QTest::newRow("box: remove") << true << "kick_out" << true << "IRoom::kickUser";
        QTest::newRow("box: remove, tile deleted") << false << "kick_out" << true << "IRoom::kickUser";
        QTest::newRow("box: focus") << true << "set_focus_video" << true << "";
    }
    void tileGoesWhileOpen()
    {
        QFETCH(bool, camera);
        QFETCH(QString, key);
        QFETCH(bool, duringBox);
        QFETCH(QString, call);
        RoomWindow* h = hostWith({roomtest::remote_user("guest-2", "Guest", camera)});
        QVERIFY(h);
        RoomControl::instance().settle();
        QCoreApplication::processEvents();
        RoomControl::instance().clearCalls(kRoom);
        bool gone = false;
        auto leave = [&] {
            RoomControl::instance().removeRemoteUser(kRoom, "guest-2");
            gone = wait_tile_gone(h, "guest-2");
        };
        BoxAnswer box(true, duringBox ? std::function<void()>(leave) : std::function<void()>());
        MenuAnswer answer(key, duringBox ? std::function<void()>() : std::function<void()>(leave));
        open_menu_of(h, "guest-2");
        QVERIFY(answer.seen());
        QVERIFY(gone);
        QCOMPARE(box.done(), duringBox);
        QVERIFY(!h->getMenuTarget());
        QVERIFY(!h->getVideoMenu());
        QVERIFY(h->isHost());
        QVERIFY(!h->hasFocusView());
        QVERIFY(h->getVideoPage()->lockRecord().userId.empty());
        RoomControl::instance().settle();
        QCoreApplication::processEvents();
        QCOMPARE(RoomControl::instance().host(kRoom), std::string("host-1"));
        for (const char* name : {"IRoom::updateAppData", "IRoom::kickUser", "IMAudio::openRemoteMicrophone",
                                 "IMVideo::remoteOpenCamera", "IMUserManager::renameUser"})
            QCOMPARE(roomtest::count_calls(kRoom, name), call == name ? 1 : 0);
    }

    // The room window closing while a box of the menu is open.
    void roomGoesWhileABoxIsOpen()
    {
        RoomWindow* h = hostWith({roomtest::remote_user("guest-2", "Guest")});
        QVERIFY(h);
        QPointer<CWndManger> frame = h->GetSelfMgr();
        BoxAnswer box(false, [&] { delete frame.data(); });
        MenuAnswer answer("kick_out");
        open_menu_of(h, "guest-2");
        QVERIFY(answer.seen());
        QVERIFY(box.done());
        QVERIFY(!frame);
    }

private:
    // The host "host-1" alone in its window with the users the control side plays, once
    // it shows a tile for each, with the camera's stream where the user publishes one.
    RoomWindow* hostWith(const std::vector<orvsim::RemoteUser>& users)
    {
        for (const orvsim::RemoteUser& u : users)
            RoomControl::instance().addRemoteUser(kRoom, u);
        CWndManger* frame = m_fixture.keep(roomtest::joined_frame(kRoom, "host-1", true, false));
        if (!frame)
            return nullptr;
        RoomWindow* h = frame->roomWindow();
        const bool shown = QTest::qWaitFor(
            [&] {
                for (const orvsim::RemoteUser& u : users) {
                    CVideoView* tile = h->getVideoPage()->videoOfUser(u.userId);
                    if (!tile || (u.cameraPublished && (!h->isUserCameraPublished(tile) || tile->getDeviceId().empty())))
                        return false;
                }
                return true;
            },
            5000);
        return shown ? h : nullptr;
    }
    roomtest::RoomFixture m_fixture;
};

ORV_TEST_MAIN(TestTileMenu)
#include "tst_tilemenu.moc"
