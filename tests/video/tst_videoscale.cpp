// The video page with many participants: tiles found by user id, tiles that make
// their parts only once shown or used, strips that lay out one page of tiles, and
// what that could break: a leave in the turn of its join, a tile renamed or muted
// before it was ever shown, a camera published on a tile never shown, and the pages
// and strips of a room of a thousand.
#include "room/roomtestkit.h"

#include "modules/cuserpageui.h"
#include "modules/cuserspage.h"
#include "video/clayoutpage.h"
#include "video/cvideolist.h"
#include "video/cvideoonebyonelayout.h"
#include "video/cvideoonecenterlayout.h"
#include "video/cvideopage.h"
#include "video/cvideosbar.h"
#include "video/cvideoview.h"
#include "video/cvideoview_qt.h"

#include "orvsim/roomcontrol.h"
#include "support/connectionguard.h"

#include <QLabel>
#include <QtTest>

#include <thread>

using namespace kovi::orv;
using orvsim::RoomControl;
using roomtest::joined_frame;

namespace {

const char* const kRoom = "8070012345";

User userOf(const std::string& id, const std::string& name)
{
    return User{id, UserStatusOnline, name, std::string(), 0};
}

QStringList tileUsers(CVideoPage* page)
{
    QStringList out;
    for (CVideoView* v : page->videos())
        if (!v->userId().isEmpty())
            out << v->userId();
    return out;
}

// The page's tiles of one user, looked for without the page's index.
int tilesOf(CVideoPage* page, const QString& userId)
{
    int n = 0;
    for (CVideoView* v : page->videos())
        n += v->userId() == userId;
    return n;
}

int tilesWithParts(CVideoPage* page)
{
    int n = 0;
    for (CVideoView* v : page->videos())
        n += v->hasParts();
    return n;
}

}  // namespace

class TestVideoScale : public QObject {
    Q_OBJECT
private slots:
    void init() { m_fixture.beforeTest(); }
    void cleanup() { m_fixture.afterTest(); }

    // Joins and leaves reported in one burst, in the orders that could leave a tile
    // behind or lose one.
    void joinsAndLeavesInOneTurn_data()
    {
        QTest::addColumn<QString>("events");  // +id joins, -id leaves, in one burst
        QTest::addColumn<QStringList>("tiles");
        QTest::newRow("join and leave") << "+a +b -a" << QStringList({"self", "b"});
        QTest::newRow("join, leave, join again") << "+a -a +a" << QStringList({"self", "a"});
        QTest::newRow("everybody gone") << "+a +b -b -a" << QStringList({"self"});
        QTest::newRow("leave of nobody") << "-x +a" << QStringList({"self", "a"});
    }
    void joinsAndLeavesInOneTurn()
    {
        QFETCH(QString, events);
        QFETCH(QStringList, tiles);
        RoomWindow* room = joinedRoom();
        QVERIFY(room);
        CUsersPage* users = room->getUsersPage();
        const QStringList steps = events.split(' ');
        std::thread engine([users, steps] {
            for (const QString& s : steps) {
                const User u = userOf(s.mid(1).toStdString(), "N" + s.mid(1).toStdString());
                if (s.startsWith('+'))
                    users->onUserJoinNotify(u);
                else
                    users->onUserLeaveNotify(u);
            }
        });
        engine.join();
        CVideoPage* page = room->getVideoPage();
        QTRY_COMPARE(users->dockedList()->userIds(), tiles);
        QCOMPARE(tileUsers(page), tiles);
        for (const char* id : {"a", "b", "x"}) {
            const bool in = tiles.contains(id);
            QCOMPARE(page->findVideoByUserId(id) != nullptr, in);
            QCOMPARE(tilesOf(page, id), in ? 1 : 0);
        }
        QCOMPARE(page->centerArea()->strip()->count(), tiles.size());
    }

    // Tiles added off the strip's page make no parts; turning the page to them does,
    // with the name they were given while they had none.
    void tilesGetTheirPartsWhenShown()
    {
        RoomWindow* room = shownRoom();
        addRemotes(12);
        CVideoPage* page = room->getVideoPage();
        QTRY_COMPARE(tileUsers(page).size(), 13);
        CVideosBar* strip = page->centerArea()->strip();
        QTRY_VERIFY(strip->isVisible());
        CVideoView* last = page->findVideoByUserId(QString::fromStdString(roomtest::student_id(11)));
        QVERIFY(last && !last->isVisible());
        QVERIFY(!last->hasParts());
        QVERIFY(last->userName().contains(QString::fromUtf8("学生11")));
        QVERIFY(tilesWithParts(page) < 13);
        for (int turns = 0; !last->isVisible() && turns < 13; ++turns)
            strip->RightPage();
        QVERIFY(last->isVisible());
        QVERIFY(last->hasParts());
        QCOMPARE(last->nameLabel()->text(), last->userName());
        QVERIFY(!last->audioTip()->isHidden());  // the microphone is closed
        QCOMPARE(last->renderer()->isHidden(), true);
    }

    // A rename and a microphone change on a tile without parts show once it has them.
    void renamedAndMutedBeforeItWasShown()
    {
        RoomWindow* room = shownRoom();
        addRemotes(12);
        CVideoPage* page = room->getVideoPage();
        QTRY_COMPARE(tileUsers(page).size(), 13);
        const std::string id = roomtest::student_id(10);
        CVideoView* tile = page->findVideoByUserId(QString::fromStdString(id));
        QVERIFY(tile && !tile->hasParts());
        auto& control = RoomControl::instance();
        control.renameUser(kRoom, id, "Renamed");
        control.setMicrophone(kRoom, id, true);
        QTRY_VERIFY(tile->userName().contains("Renamed"));
        control.settle();
        QCoreApplication::processEvents();
        QVERIFY(!tile->hasParts());
        CVideosBar* strip = page->centerArea()->strip();
        for (int turns = 0; !tile->isVisible() && turns < 13; ++turns)
            strip->RightPage();
        QVERIFY(tile->isVisible() && tile->hasParts());
        QCOMPARE(tile->nameLabel()->text(), tile->userName());
        QVERIFY(tile->audioTip()->isHidden());  // open microphone: no icon
        control.setMicrophone(kRoom, id, false);
        QTRY_VERIFY(!tile->audioTip()->isHidden());
    }

    // A camera published by somebody whose tile was never shown: that tile shows it.
    void cameraOnATileNeverShown()
    {
        RoomWindow* room = shownRoom();
        addRemotes(12);
        CVideoPage* page = room->getVideoPage();
        QTRY_COMPARE(tileUsers(page).size(), 13);
        const QString id = QString::fromStdString(roomtest::student_id(9));
        CVideoView* tile = page->findVideoByUserId(id);
        QVERIFY(tile && !tile->hasParts());
        RoomControl::instance().publishCamera(kRoom, roomtest::student_id(9), true);
        QTRY_VERIFY(tile->isInUse());
        QVERIFY(tile->hasParts());
        QVERIFY(!tile->deviceId().isEmpty());
        QVERIFY(!tile->renderer()->isHidden());
        QCOMPARE(page->findVideoByUserId(id), tile);
        QCOMPARE(tilesOf(page, id), 1);
        // Own tile first, then the tiles with a camera: in the page and in the strip.
        QCOMPARE(page->videos().at(1), tile);
        QCOMPARE(page->centerArea()->strip()->videoList().at(1), tile);
        RoomControl::instance().publishCamera(kRoom, roomtest::student_id(9), false);
        QTRY_VERIFY(!tile->isInUse());
        QCOMPARE(page->findVideoByUserId(id), tile);
        QVERIFY(tile->userName().contains(QString::fromUtf8("学生9")));
    }

    // A thousand participants: one tile each, the strip shows a page of them, the
    // gallery has its pages of nine, and only shown tiles have their parts.
    void aThousandParticipants()
    {
        RoomWindow* room = shownRoom();
        const int n = 1000;
        addRemotes(n);
        CVideoPage* page = room->getVideoPage();
        QTRY_COMPARE_WITH_TIMEOUT(tileUsers(page).size(), n + 1, 60000);
        CVideosBar* strip = page->centerArea()->strip();
        QCOMPARE(strip->count(), n + 1);
        int shown = 0;
        for (CVideoView* v : strip->videoList().toList())
            shown += v->isVisible();
        QCOMPARE(shown, strip->shownCount());
        QVERIFY2(tilesWithParts(page) <= 2 * strip->perPage() + 2, qPrintable(QString::number(tilesWithParts(page))));
        QCOMPARE(page->findVideoByUserId(QString::fromStdString(roomtest::student_id(n - 1)))->userId(),
                 QString::fromStdString(roomtest::student_id(n - 1)));

        page->switchVideoLayout(false, true);
        CVideoOneByOneLayout* gallery = page->galleryLayout();
        QVERIFY(!page->isCenterLayout());
        QCOMPARE(gallery->pageCount(), (n + 1 + 8) / 9);
        QCOMPARE(gallery->currentIndex(), 0);
        QVERIFY(gallery->rightArrow());
        QVERIFY(!gallery->leftArrow());
        Clayoutpage* first = gallery->currentPage();
        QCOMPARE(first->videoList().count(), 9);
        for (CVideoView* v : first->videoList().toList())
            QVERIFY(v->isVisible() && v->hasParts());
        // Tiles on pages not shown stay without parts until their page shows.
        Clayoutpage* second = gallery->page(1);
        for (CVideoView* v : second->videoList().toList())
            QVERIFY(!v->isVisible());
        QVERIFY(tilesWithParts(page) < 40);
        page->slot_next_page();
        QCOMPARE(gallery->currentIndex(), 1);
        for (CVideoView* v : second->videoList().toList()) {
            QVERIFY(v->isVisible() && v->hasParts());
            QCOMPARE(v->nameLabel()->text(), v->userName());
        }
        QVERIFY(gallery->leftArrow());
        QCOMPARE(gallery->page(gallery->pageCount() - 1)->videoList().count(), (n + 1) % 9 ? (n + 1) % 9 : 9);

        // Everybody leaves: the tiles and the pages go, the own tile stays.
        for (int i = 0; i < n; ++i)
            RoomControl::instance().removeRemoteUser(kRoom, roomtest::student_id(i));
        QTRY_COMPARE_WITH_TIMEOUT(tileUsers(page), QStringList({"self"}), 60000);
        QVERIFY(page->findVideoByUserId("self"));
        QVERIFY(!page->findVideoByUserId(QString::fromStdString(roomtest::student_id(0))));
    }

private:
    RoomWindow* joinedRoom()
    {
        CWndManger* frame = m_fixture.keep(joined_frame(kRoom, "self", true, false));
        return frame ? frame->roomWindow() : nullptr;
    }
    // A joined room window on the screen, wide enough for a strip of several tiles.
    RoomWindow* shownRoom()
    {
        CWndManger* frame = m_fixture.keep(joined_frame(kRoom, "self", true, false));
        if (!frame)
            return nullptr;
        frame->resize(1280, 800);
        frame->show();
        return frame->roomWindow();
    }
    static void addRemotes(int n) { roomtest::add_students(kRoom, n); }

    roomtest::RoomFixture m_fixture;
};

ORV_TEST_MAIN(TestVideoScale)
#include "tst_videoscale.moc"
