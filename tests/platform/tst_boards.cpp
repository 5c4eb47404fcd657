// Board windows of the in-process meeting server: a board shown in a window is drawn
// there, the pen strokes of one participant reach the others' windows, undo and clear
// take strokes back, and saving writes a BMP picture of the board.
#include "boardcanvas.h"
#include "engineclient.h"
#include "support/connectionguard.h"

#include "orv/iboardwindow.h"

#include <QtTest>

#include <condition_variable>
#include <mutex>

using namespace kovi::orv;
using enginetest::Client;
using enginetest::settle;
using orvsim::RoomControl;

namespace {

// Drives two clients of one simulated room through their board windows and compares what their
// canvases show. A board has to be opened, shown and attached to a window before pen input counts;
// strokes then travel through the room, so the tests wait for an event or a pixel before they
// check a picture. The room control is one shared instance, reset around each test, which lets
// them all use the same room and board id.
const std::string kRoom = "803";
const uint32 kRed = 0xff0000ff;  // red in the lowest byte

// The board is 400 by 300 and opaque white unless a test changes it. The stroke coordinates, the
// pixels probed and the picture sizes expected below all rest on these numbers.
Whiteboard boardOf(const std::string& id, const std::string& owner)
{
    Whiteboard b;
    b.id = id;
    b.owner = owner;
    b.name = owner + "的白板";
    b.width = 400;
    b.height = 300;
    b.color = 0xffffffff;
    return b;
}

// a shows its board in ca; b opens and shows it in cb.
void openOnBoth(Client& a, Canvas& ca, Client& b, Canvas& cb, Whiteboard& board)
{
    QCOMPARE(a.boards->openBoard(&board), Result(kOk));
    // Here the board is shown before the window is attached, while b below attaches first and
    // shows afterwards, so both orders are covered.
    QCOMPARE(a.boards->showBoard(board.id), Result(kOk));
    QCOMPARE(a.boards->attachBoardWindow(&board, ca.window), Result(kOk));
    // The share notice has to reach b before it opens the board by the same id.
    QVERIFY(b.waitFor("boardshare " + board.id));
    Whiteboard copy = board;
    QCOMPARE(b.boards->openBoard(&copy), Result(kOk));
    QCOMPARE(b.boards->attachBoardWindow(&copy, cb.window), Result(kOk));
    QCOMPARE(b.boards->showBoard(board.id), Result(kOk));
}

// Thresholds leave room for small colour differences. The pen's red gives 255, 0, 0 and passes;
// the white background has red 255 too but fails on green and blue.
bool isRed(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}

}  // namespace

class TestBoards : public QObject {
    Q_OBJECT
private slots:
    // Boards and users left by an earlier test would otherwise still be in the room, since the
    // instance outlives each test.
    void init() { RoomControl::instance().reset(); }
    void cleanup() { RoomControl::instance().reset(); }

    void aShownBoardIsDrawnWithItsBackground()
    {
        Client a(kRoom), b(kRoom);
        QVERIFY(a.joinNow("a"));
        QVERIFY(b.joinNow("b"));
        Canvas ca, cb;
        Whiteboard board = boardOf("w1", "a");
        board.color = 0xff204080;  // red 0x80 in the lowest byte, green 0x40, blue 0x20
        openOnBoth(a, ca, b, cb, board);
        QTRY_VERIFY(!cb.current().isNull());
        const QImage pic = cb.current();
        QCOMPARE(pic.size(), QSize(400, 300));
        // No stroke is drawn in this test, so the probed pixel is plain background.
        QCOMPARE(pic.pixel(10, 10), qRgb(0x80, 0x40, 0x20));
        QTRY_VERIFY(!ca.current().isNull());
    }

    void strokesOfOneReachTheOthersPixelForPixel()
    {
        Client a(kRoom), b(kRoom);
        QVERIFY(a.joinNow("a"));
        QVERIFY(b.joinNow("b"));
        Canvas ca, cb;
        Whiteboard board = boardOf("w1", "a");
        openOnBoth(a, ca, b, cb, board);
        QCOMPARE(BoardWindow::setPen(ca.window, kRed, 5), Result(kOk));
        QCOMPARE(BoardWindow::press(ca.window, 50, 50), Result(kOk));
        QCOMPARE(BoardWindow::move(ca.window, 150, 50), Result(kOk));
        QCOMPARE(BoardWindow::release(ca.window, 250, 50), Result(kOk));
        QTRY_VERIFY(!b.events("annotadd w1 stroke").empty());
        QTRY_VERIFY(!cb.current().isNull() && isRed(cb.current().pixel(200, 50)));
        QTRY_VERIFY(!ca.current().isNull() && isRed(ca.current().pixel(200, 50)));
        // The two canvases redraw independently. Comparing whole pictures makes sense only once
        // both have caught up.
        settle();
        QCOMPARE(cb.current(), ca.current());
        // The stroke runs along y 50 with width 5, so y 80 lies well outside it. This catches a
        // board filled with red as a whole.
        QVERIFY(!isRed(cb.current().pixel(200, 80)));
        // The viewer draws too; the owner sees it.
        QCOMPARE(BoardWindow::press(cb.window, 100, 200), Result(kOk));
        // A press and a release without a move between them still make a line, here from x 100 to
        // 300, which crosses the probed x 200.
        QCOMPARE(BoardWindow::release(cb.window, 300, 200), Result(kOk));
        QTRY_VERIFY(isRed(ca.current().pixel(200, 200)));
        std::vector<std::string> notes;
        QCOMPARE(a.boards->getAnnotation()->getAnnotationList("w1", notes), Result(kOk));
        // One press to release counts as one annotation however many moves it had: a's stroke with
        // a move and b's without give two.
        QCOMPARE(notes.size(), size_t(2));
    }

    void undoAndClearTakeStrokesBack()
    {
        Client a(kRoom), b(kRoom);
        QVERIFY(a.joinNow("a"));
        QVERIFY(b.joinNow("b"));
        Canvas ca, cb;
        Whiteboard board = boardOf("w1", "a");
        openOnBoth(a, ca, b, cb, board);
        BoardWindow::setPen(cb.window, kRed, 4);
        BoardWindow::press(cb.window, 20, 20);
        BoardWindow::release(cb.window, 120, 20);
        BoardWindow::press(cb.window, 20, 100);
        BoardWindow::release(cb.window, 120, 100);
        QTRY_VERIFY(!ca.current().isNull() && isRed(ca.current().pixel(70, 100)));
        // Undo takes the latest stroke of this window's user: the one at y 100 goes, the one at y
        // 20 stays.
        QCOMPARE(BoardWindow::undo(cb.window), Result(kOk));
        QTRY_VERIFY(!a.events("annotdel w1 ").empty());
        QTRY_VERIFY(!isRed(ca.current().pixel(70, 100)));
        QVERIFY(isRed(ca.current().pixel(70, 20)));
        // The owner's own undo does not take the viewer's stroke.
        QCOMPARE(BoardWindow::undo(ca.window), Result(kOk));
        // Nothing is expected to change, so there is no event to wait for; the pause gives a wrong
        // removal time to show up.
        settle();
        QVERIFY(isRed(ca.current().pixel(70, 20)));
        // The owner's clear takes everything.
        QCOMPARE(BoardWindow::clear(ca.window), Result(kOk));
        QVERIFY(b.waitFor("annotclear w1"));
        QTRY_VERIFY(!isRed(cb.current().pixel(70, 20)));
    }

    void inputWithoutAShownBoardIsRefused()
    {
        Client a(kRoom);
        QVERIFY(a.joinNow("a"));
        Canvas ca;
        // The window exists but has no board attached, which is a wrong state; window 0 on the
        // next line is no window at all, which is a wrong argument.
        QCOMPARE(BoardWindow::press(ca.window, 1, 1), Result(kErrWrongState));
        QCOMPARE(BoardWindow::press(0, 1, 1), Result(kErrInvalidArgument));
        QCOMPARE(BoardWindow::setPen(ca.window, kRed, 0), Result(kErrInvalidArgument));
        // A failed create gives 0, the same number that press refuses above.
        QCOMPARE(BoardWindow::create(nullptr), 0);
    }

    void closingHidesTheBoard()
    {
        Client a(kRoom), b(kRoom);
        QVERIFY(a.joinNow("a"));
        QVERIFY(b.joinNow("b"));
        Canvas ca, cb;
        Whiteboard board = boardOf("w1", "a");
        openOnBoth(a, ca, b, cb, board);
        QTRY_VERIFY(!cb.current().isNull());
        QCOMPARE(a.boards->closeBoard("w1"), Result(kOk));
        QTRY_COMPARE(ca.hiddenBoard(), std::string("w1"));
        QVERIFY(b.waitFor("boardclose w1"));
        QCOMPARE(b.boards->closeBoard("w1"), Result(kOk));
        QTRY_COMPARE(cb.hiddenBoard(), std::string("w1"));
        // The window outlives its board, so input is again refused for its state and not as an
        // unknown window.
        QCOMPARE(BoardWindow::press(cb.window, 1, 1), Result(kErrWrongState));
    }

    void aDestroyedCanvasIsNotCalled()
    {
        Client a(kRoom);
        QVERIFY(a.joinNow("a"));
        auto* ca = new Canvas;
        Whiteboard board = boardOf("w1", "a");
        QCOMPARE(a.boards->openBoard(&board), Result(kOk));
        QCOMPARE(a.boards->attachBoardWindow(&board, ca->window), Result(kOk));
        QCOMPARE(a.boards->showBoard("w1"), Result(kOk));
        // The number is copied first because the canvas that holds it is gone when press is tried.
        const int window = ca->window;
        delete ca;  // destroy waits for a picture in progress
        QCOMPARE(BoardWindow::press(window, 5, 5), Result(kErrInvalidArgument));
        // Gives a late draw call time to arrive; one made to the deleted canvas would touch freed
        // memory while the test still runs.
        settle();
    }

    void savingWritesABmpOfTheBoard()
    {
        Client a(kRoom);
        QVERIFY(a.joinNow("a"));
        Canvas ca;
        Whiteboard board = boardOf("w1", "a");
        QCOMPARE(a.boards->openBoard(&board), Result(kOk));
        QCOMPARE(a.boards->showBoard("w1"), Result(kOk));
        QCOMPARE(a.boards->attachBoardWindow(&board, ca.window), Result(kOk));
        BoardWindow::setPen(ca.window, kRed, 6);
        BoardWindow::press(ca.window, 10, 150);
        BoardWindow::release(ca.window, 390, 150);
        QTemporaryDir tmp;
        const std::string folder = QDir(tmp.path()).filePath("boards").toStdString();
        QCOMPARE(BoardWindow::save(ca.window, folder), Result(kOk));
        // Saving ends after the call has returned. The event carries the result code and then the
        // path, so it has to be awaited before the folder is listed.
        QTRY_VERIFY(!a.events("savebmp 0 /").empty());
        const QStringList files = QDir(QString::fromStdString(folder)).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY(files.first().endsWith(".bmp"));
        const QString path = QDir(QString::fromStdString(folder)).filePath(files.first());
        QImage saved(path, "BMP");
        QCOMPARE(saved.size(), QSize(400, 300));
        QVERIFY(isRed(saved.pixel(200, 150)));
        // The mask keeps just the read bits of group and others; comparing with an empty set
        // demands that neither is set.
        QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        QCOMPARE(QFileInfo(QString::fromStdString(folder)).permissions() & QFileDevice::ExeOther,
                 QFileDevice::Permissions());
        // A second save in the same second gets a name of its own.
        QCOMPARE(BoardWindow::save(ca.window, folder), Result(kOk));
        QTRY_COMPARE(QDir(QString::fromStdString(folder)).entryList(QDir::Files).size(), 2);
        // A folder that is a link is refused.
        const QString link = QDir(tmp.path()).filePath("link");
        QVERIFY(QFile::link(tmp.path(), link));
        // The call itself still returns kOk for the link. The refusal comes later, as the result
        // code in the event.
        QCOMPARE(BoardWindow::save(ca.window, link.toStdString()), Result(kOk));
        QTRY_VERIFY(!a.events("savebmp " + std::to_string(kErrNotPermitted)).empty());
    }
};

ORV_TEST_GUILESS_MAIN(TestBoards)
#include "tst_boards.moc"
