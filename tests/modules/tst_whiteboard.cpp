// The whiteboard page: opening the own board once, re-showing it, boards of others,
// share, close, remove and leave notices, the annotation refresh after a share, save
// results, a board and a screen share excluding each other, and strokes drawn in one
// room window appearing in another's.
#include "room/roomtestkit.h"

#include "modules/cscreenpage.h"
#include "modules/cwhiteboard.h"
#include "modules/cuserpageui.h"
#include "modules/cuserspage.h"
#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "shell/ctipsmsg.h"
#include "shell/msgbox.h"
#include "support/testsupport.h"
#include "support/connectionguard.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QtTest>

#include <thread>

using namespace kovi::orv;
using orvsim::RoomControl;
using roomtest::count_calls;
using roomtest::joined_frame;

namespace {

// The same room id in the two string types the helpers take: QString for joining a frame,
// std::string for the call log and RoomControl. Both must hold the same id, or the counts would be
// read from a room no window has joined.
const QString kRoom = QStringLiteral("805");
const std::string kRoomStd = "805";

orvsim::RemoteUser remote(const std::string& id, const std::string& name)
{
    orvsim::RemoteUser u;
    u.userId = id;
    u.name = name;
    return u;
}

// Only fills in a record; nothing is opened or registered. The 320 by 240 size comes back in the
// annotation refresh test, which expects a board picture of exactly that size.
Whiteboard boardRecord(const std::string& id, const std::string& owner)
{
    Whiteboard b;
    b.id = id;
    b.owner = owner;
    b.name = owner + "的白板";
    b.width = 320;
    b.height = 240;
    b.color = 0xffffffff;
    return b;
}

// Accepts shades of red rather than one exact value, so softened stroke edges still count. Pure
// red (255, 0, 0) passes; the white background (255, 255, 255) fails because its green is not
// below 90.
bool isInk(QRgb c)
{
    return qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90;
}

// A stroke drawn with the mouse.
void drawAcross(QWidget* board, const QPoint& from, const QPoint& to)
{
    // Press, ten moves and release, all at widget coordinates. From x = 80 to x = 240 the moves
    // land at 96, 112 and so on up to 240, so the last move already reaches the release point.
    QTest::mousePress(board, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 10; ++i) {
        // The event is built by hand so that it reports the left button as held during the move.
        // sendEvent delivers it at once, which keeps the ten points in order.
        QMouseEvent move(QEvent::MouseMove, from + (to - from) * i / 10, Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(board, &move);
    }
    QTest::mouseRelease(board, Qt::LeftButton, Qt::NoModifier, to);
}

}  // namespace

// Each private slot is one test with its own rooms. Engine notices reach the page in two ways:
// called directly on it from a std::thread, or raised through RoomControl as a change in the room.
// Either way the effect may come later, so such checks use the QTRY macros, while plain checks
// follow direct calls on the test's own thread.
class TestWhiteboard : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init and cleanup around each test function and around each row of a data-driven
    // one, so no row sees the windows of the row before.
    void init() { m_fixture.beforeTest(); }
    void cleanup() { m_fixture.afterTest(); }

    void aSecondOpenDoesNothing()
    {
        RoomWindow* room = joinedRoom("u-1");
        room->createWhiteBoard(true);
        CWhiteBoard* page = room->getWhiteBoard();
        QVERIFY(page->isBoardOpen());
        QCOMPARE(count_calls(kRoomStd, "IMWhiteboardModule::openBoard"), 1);
        // The capture has to exist before the second open, since the message it looks for is
        // logged during that call.
        roomtest::LogCapture log;
        // A different id with the same owner: the open is turned down because a board is already
        // open, not because the ids match.
        Whiteboard other = boardRecord("second", "u-1");
        page->OpenWhiteBoard(&other);
        QCOMPARE(count_calls(kRoomStd, "IMWhiteboardModule::openBoard"), 1);
        QCOMPARE(log.matching("OpenWhiteBoard exist board").size(), 1);
        // The room refuses another board while one is open, with the share-limit tip.
        QVERIFY(room->CheckIsShareWhiteBoard());
        QCOMPARE(roomtest::toast_text(room), get_string_var("orv3.meeting.tip.share_screen_limit"));
    }

    void theOwnBoardIsShownAgain()
    {
        RoomWindow* room = joinedRoom("u-1");
        CWhiteBoard* page = room->getWhiteBoard();
        Whiteboard mine = boardRecord("mine", "u-1");
        page->OpenWhiteBoard(&mine);
        // OpenWhiteBoard writes the page's window id back into the record it is given, which is
        // why records are passed by pointer and not const here.
        QCOMPARE(mine.window, page->boardWindowId());
        // The close notice comes from another thread, as an engine callback would. join() only
        // proves that the call returned; the page's open flag may change later on the test's
        // thread, hence the QTRY below.
        std::thread engine([page] { page->onCloseBoardNotify("mine"); });
        engine.join();
        QTRY_VERIFY(!page->isBoardOpen());
        Whiteboard fresh = boardRecord("fresh", "u-1");
        page->OpenWhiteBoard(&fresh);
        QVERIFY(page->isBoardOpen());
        // The count stays at one although OpenWhiteBoard ran twice: the second call shows the kept
        // board "mine" again, and the id "fresh" never reaches the engine. The room therefore
        // still holds a single board.
        QCOMPARE(count_calls(kRoomStd, "IMWhiteboardModule::openBoard"), 1);
        QCOMPARE(roomtest::call_args(kRoomStd, "IMWhiteboardModule::showBoard", 1),
                 std::vector<std::string>{"mine"});
        QCOMPARE(RoomControl::instance().boards(kRoomStd).size(), size_t(1));
    }

    void aRemoteBoardIsOpenedButNotFlaggedUntilShared()
    {
        RoomControl::instance().addRemoteUser(kRoomStd, remote("r-1", "Remote"));
        RoomWindow* room = joinedRoom("u-1");
        CWhiteBoard* page = room->getWhiteBoard();
        // The record is captured by value below, so the engine thread works on its own copy.
        const Whiteboard theirs = boardRecord("theirs", "r-1");
        std::thread engine([page, theirs] { page->onCreateBoardNotify(theirs); });
        engine.join();
        // Waiting for the attach shows that the notice has been handled. The checks after it can
        // then be plain ones, and the two negative ones mean something: the board is prepared, but
        // the page is neither flagged open nor visible.
        QTRY_COMPARE(count_calls(kRoomStd, "IMWhiteboardModule::attachBoardWindow"), 1);
        QCOMPARE(count_calls(kRoomStd, "IMWhiteboardModule::openBoard"), 1);
        QVERIFY(!page->isBoardOpen());
        QVERIFY(!page->isVisible());
    }

    void theAnnotationRefreshFollowsAShareByThreeSeconds()
    {
        RoomControl::instance().addRemoteUser(kRoomStd, remote("r-1", "Remote"));
        RoomWindow* room = joinedRoom("u-1");
        CWhiteBoard* page = room->getWhiteBoard();
        QList<int> delays;
        std::vector<std::function<void()>> pending;
        // Replaces the page's timer with one that records the delay and keeps the work, so the
        // test needs no real three-second wait. It must be installed before the share, which is
        // what schedules the refresh.
        page->setScheduler([&](int ms, std::function<void()> work) {
            delays << ms;
            pending.push_back(std::move(work));
        });
        QCOMPARE(RoomControl::instance().shareBoard(kRoomStd, "r-1", boardRecord("theirs", "r-1")), Result(kOk));
        QTRY_VERIFY(page->isBoardOpen());
        // One entry of 3000 also proves that pending holds something, so front() below is valid.
        // The refresh count is still zero at this point, and running the stored work by hand makes
        // the one expected call.
        QCOMPARE(delays, QList<int>{3000});
        QCOMPARE(count_calls(kRoomStd, "IMAnnotaionInternal::refreshAnnotations"), 0);
        pending.front()();
        QCOMPARE(roomtest::call_args(kRoomStd, "IMAnnotaionInternal::refreshAnnotations"),
                 std::vector<std::string>{"theirs"});
        // The board shows in the page's window.
        QTRY_VERIFY(page->isVisible());
        QCOMPARE(page->boardPicture().size(), QSize(320, 240));
    }

    void saveResultsGiveTheirToasts_data()
    {
        // Result 0 is the success case and its toast repeats the file path; result 1 comes with an
        // empty file name and gives the failure text.
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("tip");
        QTest::newRow("failed") << 1 << QString() << QString::fromUtf8("截图失败!");
        QTest::newRow("saved") << 0 << QString::fromUtf8("/tmp/白板.bmp")
                               << QString::fromUtf8("截图成功,已保存到当前目录下的文件名：/tmp/白板.bmp");
    }
    void saveResultsGiveTheirToasts()
    {
        QFETCH(int, result);
        QFETCH(QString, file);
        QFETCH(QString, tip);
        RoomWindow* room = joinedRoom("u-1");
        CWhiteBoard* page = room->getWhiteBoard();
        // The notice carries the file name as local 8-bit bytes. The Chinese name in the "saved"
        // row checks that the page turns those bytes back into the same text.
        const std::string name = file.toLocal8Bit().toStdString();
        std::thread engine([page, result, name] { page->onSaveBmpNotify(result, name); });
        engine.join();
        QTRY_COMPARE(roomtest::toast_text(room), tip);
    }

    void aScreenShareAndABoardExcludeEachOther()
    {
        RoomWindow* room = joinedRoom("u-1");
        // Sets the sharing state on the page directly, so no screen has to be captured for this
        // test.
        room->getScreenPage()->setSharing(true);
        room->createWhiteBoard(true);
        QVERIFY(!room->getWhiteBoard()->isBoardOpen());
        // Zero calls show that the room turns the request down before it reaches the engine, not
        // after opening a board and closing it again.
        QCOMPARE(count_calls(kRoomStd, "IMWhiteboardModule::openBoard"), 0);
        QCOMPARE(roomtest::toast_text(room), get_string_var("orv3.meeting.tip.share_screen_limit"));
        // With the state cleared, the very same call succeeds, so the screen share alone was what
        // blocked it.
        room->getScreenPage()->setSharing(false);
        room->createWhiteBoard(true);
        QVERIFY(room->getWhiteBoard()->isBoardOpen());
        QVERIFY(room->CheckIsShareWhiteBoard());
    }

    void theBoardRecordFollowsTheScreen()
    {
        RoomWindow* room = joinedRoom("u-1");
        room->createWhiteBoard(true);
        // The vector is kept in a local because b below refers into it.
        const std::vector<Whiteboard> boards = RoomControl::instance().boards(kRoomStd);
        QCOMPARE(boards.size(), size_t(1));
        const Whiteboard& b = boards.front();
        // The expected size is worked out from the actual primary screen, so the test holds on
        // whatever display it runs on; the fixed examples are in whiteboardSizes.
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        QCOMPARE(QSize(b.width, b.height), whiteboard_size(screen.width(), screen.height()));
        QCOMPARE(b.owner, std::string("u-1"));
        QCOMPARE(b.color, 0xffffffffu);
        QVERIFY(!QString::fromStdString(b.id).contains('{'));
        // The board id is a UUID without braces. They are put back before parsing, and a null
        // result would mean the rest is not a valid UUID.
        QCOMPARE(QUuid::fromString(QString::fromStdString("{" + b.id + "}")).isNull(), false);
        QVERIFY(QString::fromStdString(b.name).endsWith(QString::fromUtf8("的白板")));
    }

    void whiteboardSizes_data()
    {
        // The landscape rows end up 4:3 and no larger than 800x600: a height of 480 gives 480 * 4
        // / 3 = 640 in width. The portrait row is turned to 3:4 with a height of 600, so its width
        // is 600 * 3 / 4 = 450.
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("board");
        QTest::newRow("1920x1080") << QSize(1920, 1080) << QSize(800, 600);
        QTest::newRow("1024x768") << QSize(1024, 768) << QSize(800, 600);
        QTest::newRow("800x480") << QSize(800, 480) << QSize(640, 480);
        QTest::newRow("600x800") << QSize(600, 800) << QSize(450, 600);
    }
    void whiteboardSizes()
    {
        QFETCH(QSize, screen);
        QFETCH(QSize, board);
        QCOMPARE(whiteboard_size(screen.width(), screen.height()), board);
    }

    void aLeaverTakesItsBoardsButOthersLeaveTheFlag()
    {
        auto& control = RoomControl::instance();
        // Two remote users, of whom only r-1 shares a board; r-2 is the counter-example that
        // leaves first.
        control.addRemoteUser(kRoomStd, remote("r-1", "One"));
        control.addRemoteUser(kRoomStd, remote("r-2", "Two"));
        RoomWindow* room = joinedRoom("u-1");
        CWhiteBoard* page = room->getWhiteBoard();
        QCOMPARE(control.shareBoard(kRoomStd, "r-1", boardRecord("one", "r-1")), Result(kOk));
        QTRY_VERIFY(page->isBoardOpen());
        QTRY_VERIFY(page->isVisible());
        // A leaver without boards changes nothing.
        QCOMPARE(control.removeRemoteUser(kRoomStd, "r-2"), Result(kOk));
        // Waits until the user list has dropped r-2, so the leave notice has been processed.
        // Without this the next check could pass simply because nothing had arrived yet.
        QTRY_COMPARE(room->getUsersPage()->dockedList()->getUserItem("r-2"), nullptr);
        QVERIFY(page->isBoardOpen());
        QCOMPARE(control.removeRemoteUser(kRoomStd, "r-1"), Result(kOk));
        QTRY_VERIFY(!page->isBoardOpen());
        QTRY_VERIFY(!page->isVisible());
    }

    void strokesDrawnInOneWindowAppearInTheOther()
    {
        RoomWindow* owner = joinedRoom("u-1");
        RoomWindow* viewer = joinedRoom("u-2");
        owner->createWhiteBoard(true);
        CWhiteBoard* mine = owner->getWhiteBoard();
        CWhiteBoard* theirs = viewer->getWhiteBoard();
        // Both pages must be laid out before drawing: the mouse points are computed from
        // boardRect, and an empty one would give no usable coordinates.
        QTRY_VERIFY(mine->isVisible() && !mine->boardRect().isEmpty());
        QTRY_VERIFY(theirs->isVisible() && theirs->isBoardOpen() && !theirs->boardRect().isEmpty());
        // Two coordinate systems are in use: r is the board's area inside the widget, for the
        // mouse, and board is the size of the picture, for reading pixels.
        const QRect r = mine->boardRect();
        const QSize board = mine->boardPicture().size();
        // A red stroke across the middle, drawn with the mouse.
        const QPoint from = r.topLeft() + QPoint(r.width() / 4, r.height() / 2);
        const QPoint to = r.topLeft() + QPoint(r.width() * 3 / 4, r.height() / 2);
        drawAcross(mine, from, to);
        const QPoint mid(board.width() / 2, board.height() / 2);
        QTRY_VERIFY(isInk(theirs->boardPicture().pixel(mid)));
        // The centre may turn red before the last part of the stroke has arrived, so the whole
        // pictures are compared with a wait too.
        QTRY_COMPARE(theirs->boardPicture(), mine->boardPicture());
        // What the windows show: the same pixels.
        const QImage shownHere = mine->grab(mine->boardRect()).toImage();
        const QImage shownThere = theirs->grab(theirs->boardRect()).toImage();
        QCOMPARE(shownThere.size(), shownHere.size());
        // Both sides are converted to one format, so the comparison is about colours and not about
        // how each grab happens to be stored.
        QCOMPARE(shownThere.convertToFormat(QImage::Format_RGB32), shownHere.convertToFormat(QImage::Format_RGB32));

        // Saved into the recordings folder, a picture of the board's size.
        const QString folder = CAppSettings::instance()->recordedFilesPath().isEmpty()
                                   ? app_dir_path() + "custom/RecordFiles"
                                   : CAppSettings::instance()->recordedFilesPath();
        QTest::mouseClick(mine->findChild<QToolButton*>("boardSave"), Qt::LeftButton);
        QTRY_VERIFY(roomtest::toast_text(owner).startsWith(QString::fromUtf8("截图成功")));
        const QStringList files = QDir(folder).entryList({"*.bmp"}, QDir::Files);
        // Expects a folder without earlier .bmp files. The check also guards files.first() below.
        QCOMPARE(files.size(), 1);
        const QImage saved(QDir(folder).filePath(files.first()));
        // An image that failed to load has size 0x0, so this covers an unreadable file as well as
        // a wrong size.
        QCOMPARE(saved.size(), board);
        QVERIFY(isInk(saved.pixel(mid)));
        QVERIFY(roomtest::toast_text(owner).endsWith(files.first()));

        // Undo takes the stroke back on both.
        QTest::mouseClick(mine->findChild<QToolButton*>("boardUndo"), Qt::LeftButton);
        QTRY_VERIFY(!isInk(theirs->boardPicture().pixel(mid)));

        // Clearing asks first: declined, the strokes stay; confirmed, they go on both.
        drawAcross(mine, from, to);
        QTRY_VERIFY(isInk(theirs->boardPicture().pixel(mid)));
        // Declining has to come first, because it needs strokes that are still there; confirming
        // then removes them.
        for (const bool confirm : {false, true}) {
            QString question;
            // Set up before the click, so that it is ready when the question appears. A QVERIFY
            // inside the lambda leaves only the lambda, so the outcome is checked again outside:
            // question stays empty if the widget was not a MsgBox.
            orvtest::ModalAnswerer answer([&](QWidget* w) {
                auto* box = qobject_cast<MsgBox*>(w);
                QVERIFY(box);
                question = box->textLabel()->text();
                if (confirm)
                    box->okButton()->click();
                else
                    box->cancelButton()->click();
            });
            QTest::mouseClick(mine->findChild<QToolButton*>("boardClear"), Qt::LeftButton);
            QVERIFY(answer.answered());
            QVERIFY(!question.isEmpty());
            if (!confirm) {
                // Nothing is supposed to happen here, so there is no condition to wait for. The
                // short pause gives an unwanted clear time to show up in either window.
                QTest::qWait(50);
                QVERIFY(isInk(mine->boardPicture().pixel(mid)));
                QVERIFY(isInk(theirs->boardPicture().pixel(mid)));
            }
        }
        QTRY_VERIFY(!isInk(mine->boardPicture().pixel(mid)));
        QTRY_VERIFY(!isInk(theirs->boardPicture().pixel(mid)));
    }

    void stoppingRemovesOnlyTheOwnBoards()
    {
        auto& control = RoomControl::instance();
        RoomWindow* owner = joinedRoom("u-1");
        CWndManger* viewerFrame = keep(joined_frame(kRoom, "u-2", false, false));
        RoomWindow* viewer = viewerFrame->roomWindow();
        owner->createWhiteBoard(true);
        QTRY_VERIFY(viewer->getWhiteBoard()->isBoardOpen());
        // The viewer's page closes at once, yet the room still holds the board because it belongs
        // to u-1. The same call from the owner then empties the room.
        viewer->getWhiteBoard()->removeAllBoards();
        QVERIFY(!viewer->getWhiteBoard()->isBoardOpen());
        QCOMPARE(control.boards(kRoomStd).size(), size_t(1));
        owner->getWhiteBoard()->removeAllBoards();
        QVERIFY(control.boards(kRoomStd).empty());
        QVERIFY(!owner->getWhiteBoard()->isBoardOpen());
    }

private:
    RoomWindow* joinedRoom(const QString& userId)
    {
        // Only u-1 joins with the third argument true. The frame goes to the fixture through keep,
        // and callers get just its room window, or null if there is no frame.
        CWndManger* frame = keep(joined_frame(kRoom, userId, userId == "u-1", false));
        return frame ? frame->roomWindow() : nullptr;
    }
    CWndManger* keep(CWndManger* frame) { return m_fixture.keep(frame); }

    // Shared by all tests: keep() hands it frames during a test, and beforeTest and afterTest
    // bracket each run.
    roomtest::RoomFixture m_fixture;
};

ORV_TEST_MAIN(TestWhiteboard)
#include "tst_whiteboard.moc"
