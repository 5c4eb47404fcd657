// Whiteboards over Janus against a Janus and room service of their own (JanusStack,
// in the namespace of netns-run.sh): this process is the host with a board window of
// its own, janusbot participants in processes of their own draw in theirs. Strokes
// reach the other window pixel for pixel, undo and clear take them back there, a late
// joiner is shown the boards and strokes drawn before, and what a participant may do
// with the host's board is what the room service lets it do.
#include "../boardcanvas.h"
#include "botprocess.h"
#include "heardlines.h"
#include "janusstack.h"
#include "janussuite.h"

#include "orv/iboardwindow.h"
#include "orv/imwhiteboardmodule.h"
#include "orv/iorvengine.h"
#include "orv/iroom.h"
#include "support/connectionguard.h"

#include <QTemporaryDir>
#include <QtTest>

#include <mutex>

using namespace kovi::orv;

namespace {

constexpr const char* kSelf = JanusSuite::kSelf;
const uint32 kRed = 0xff0000ff;  // red in the lowest byte

class Heard : public JanusSuite::EngineLines,
              public IRoom::IListener,
              public IMWhiteboardModule::IListener,
              public IMAnnotaionInternal::IListener {
public:
    void onJoinResult(Result r) override { add("joined " + QString::number(r)); }
    void onLeaveIndication(Result reason, const kovi::UserId&) override { add("leave " + QString::number(reason)); }
    void onPublicData(const char*, uint32, const kovi::UserId&) override {}
    void onPrivateData(const char*, uint32, const kovi::UserId&) override {}
    void onAppDataNotify(const kovi::String& key, const kovi::String& value) override
    {
        add("appdata " + q(key) + " " + q(value));
    }
    void onRoomStatusNotify(int) override {}
    void onConnectionStatus(ConnectionStatus status) override { add("connection " + QString::number(status)); }

    void onCreateBoardNotify(const Whiteboard& b) override { add("boardcreate " + q(b.id) + " " + q(b.owner)); }
    void onRemoveBoardNotify(const BoardId& id) override { add("boardremove " + q(id)); }
    void onUpdateBoardNotify(const Whiteboard& b) override { add("boardupdate " + q(b.id)); }
    void onShareBoardNotify(const Whiteboard& b) override { add("boardshare " + q(b.id)); }
    void onCloseBoardNotify(const BoardId& id) override { add("boardclose " + q(id)); }
    void onSaveBmpNotify(Result r, const std::string& file) override { add("savebmp " + QString::number(r) + " " + q(file)); }
    void onAnnotationAddNotifiy(const BoardId& id, void*) override { add("annotation " + q(id)); }
    void onAnnotationDelNotifiy(const BoardId& id, const AnnotationId& a) override { add("annotdel " + q(id) + " " + q(a)); }
    void onAnnotationUpdateNotifiy(const BoardId& id, const AnnotationId& a, void*) override
    {
        add("annotupdate " + q(id) + " " + q(a));
    }
    void onAnnotationAddNotifiyStr(const BoardId& id, const std::string& a) override { add("annotadd " + q(id) + " " + q(a)); }
    void onAnnotationUpdateNotifiyStr(const BoardId& id, const AnnotationId& a, const std::string& text) override
    {
        add("annotupdate " + q(id) + " " + q(a) + " " + q(text));
    }
    void onAnnotaionClearNotfiy(const BoardId& id, const std::string& from) override
    {
        add("annotclear " + q(id) + " " + q(from));
    }
};

bool isRed(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}

Whiteboard boardOf(const std::string& id)
{
    Whiteboard b;
    b.id = id;
    b.name = "Alice的白板";
    b.width = 400;
    b.height = 300;
    b.color = 0xffffffff;
    return b;
}

}  // namespace

class TestJanusBoards : public QObject {
    Q_OBJECT
private:
    JanusStack m_stack;
    Heard m_heard;
    QTemporaryDir m_tmp;

    IRoom* joinAsHost(const QString& room)
    {
        IRoom* r = IRoom::obtain(room.toStdString());
        m_rooms.push_back(r);
        r->setListener(&m_heard);
        IMWhiteboardModule* boards = IMWhiteboardModule::getWhiteboard(r);
        boards->setListener(&m_heard);
        boards->getAnnotation()->setListener(&m_heard);
        if (!JanusSuite::join(r, m_heard) || !JanusSuite::claimHost(r, m_heard))
            return nullptr;
        return r;
    }
    std::unique_ptr<BotProcess> bot(const QString& room, const QString& uid, const QString& name)
    {
        std::unique_ptr<BotProcess> b(new BotProcess(m_stack.roomServerUrl(), m_stack.makeToken(uid, name, "*"), room,
                                                     uid, name));
        if (b->take("joined") != "joined 0")
            return nullptr;
        return b;
    }
    // The bot's newest picture.
    QImage pictureOf(BotProcess& b)
    {
        const QString file = m_tmp.filePath(QString("bot%1.png").arg(m_pictures++));
        b.send("picture " + file);
        if (b.take("result picture") != "result picture 0")
            return QImage();
        return QImage(file).convertToFormat(QImage::Format_ARGB32);
    }
    // Waits until the bot's picture is what check() wants.
    template <typename F>
    bool botPictureIs(BotProcess& b, F check)
    {
        return QTest::qWaitFor([&] { return check(pictureOf(b)); }, 10000);
    }
    // The host's board w1 shown in its window, shared: the bot has it in its own.
    bool sharedWith(IRoom* room, Canvas& canvas, BotProcess& b, Whiteboard& board)
    {
        IMWhiteboardModule* boards = IMWhiteboardModule::getWhiteboard(room);
        if (boards->openBoard(&board) != 0 || boards->showBoard(board.id) != 0 ||
            boards->attachBoardWindow(&board, canvas.window) != 0)
            return false;
        const QString id = QString::fromStdString(board.id);
        if (b.take("boardcreate " + id) != "boardcreate " + id + " a1" || b.take("boardshare " + id).isEmpty())
            return false;
        b.send("view " + id);
        return b.take("result view") == "result view 0" && !b.take("picture").isEmpty();
    }
    int m_pictures = 0;
    std::vector<IRoom*> m_rooms;  // released after each test

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        const QString error = JanusSuite::start(m_stack, m_heard);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanupTestCase()
    {
        JanusSuite::finish();
    }
    void cleanup()
    {
        if (QTest::currentTestFailed())
            qWarning("%s\n%s", qPrintable(m_heard.all()), qPrintable(m_stack.logs()));
        for (IRoom* r : m_rooms)
            r->release();
        m_rooms.clear();
    }

    void strokesUndoAndClearReachTheOther()
    {
        IRoom* room = joinAsHost("820001");
        QVERIFY(room);
        auto bob = bot("820001", "b1", "Bob");
        QVERIFY(bob);
        Canvas canvas;
        Whiteboard board = boardOf("w1");
        QVERIFY2(sharedWith(room, canvas, *bob, board), qPrintable(bob->transcript()));
        QCOMPARE(board.owner, std::string(kSelf));
        QTRY_VERIFY(!canvas.current().isNull());

        // The host's stroke: the viewer hears it begin and grow, and draws the same pixels.
        QCOMPARE(BoardWindow::setPen(canvas.window, kRed, 5), Result(kOk));
        QCOMPARE(BoardWindow::press(canvas.window, 50, 50), Result(kOk));
        QCOMPARE(BoardWindow::move(canvas.window, 150, 50), Result(kOk));
        QCOMPARE(BoardWindow::release(canvas.window, 250, 50), Result(kOk));
        QCOMPARE(bob->take("annotadd w1"), QString("annotadd w1 stroke ff0000ff 5 50,50"));
        QVERIFY(bob->take("annotupdate w1").endsWith(" stroke ff0000ff 5 50,50 150,50"));
        QVERIFY(bob->take("annotupdate w1").endsWith(" stroke ff0000ff 5 50,50 150,50 250,50"));
        QTRY_VERIFY(isRed(canvas.current().pixel(200, 50)));
        QVERIFY(botPictureIs(*bob, [&](const QImage& p) { return p == canvas.current(); }));
        QVERIFY(!isRed(canvas.current().pixel(200, 80)));

        // The viewer draws two strokes; the host hears and sees them.
        bob->send("pen ff0000ff 4");
        for (const char* c : {"press 20 20", "release 120 20", "press 20 100", "release 120 100"})
            bob->send(c);
        QVERIFY(m_heard.take("annotadd w1").startsWith("annotadd w1 stroke ff0000ff 4 20,20"));
        QTRY_VERIFY(isRed(canvas.current().pixel(70, 100)));
        QVERIFY(botPictureIs(*bob, [&](const QImage& p) { return p == canvas.current(); }));

        // Undo takes the viewer's last stroke back everywhere; the host's own undo does
        // not take the viewer's.
        bob->send("undo");
        QVERIFY(!m_heard.take("annotdel w1").isEmpty());
        QTRY_VERIFY(!isRed(canvas.current().pixel(70, 100)));
        QVERIFY(isRed(canvas.current().pixel(70, 20)));
        QCOMPARE(BoardWindow::undo(canvas.window), Result(kOk));
        QCOMPARE(bob->take("annotdel w1").isEmpty(), false);
        QTRY_VERIFY(!isRed(canvas.current().pixel(200, 50)));
        QVERIFY(isRed(canvas.current().pixel(70, 20)));
        QVERIFY(botPictureIs(*bob, [&](const QImage& p) { return p == canvas.current(); }));

        // The owner's clear takes everything, the viewer's stroke too.
        QCOMPARE(BoardWindow::clear(canvas.window), Result(kOk));
        QCOMPARE(bob->take("annotclear w1"), QString("annotclear w1 a1"));
        QVERIFY(botPictureIs(*bob, [](const QImage& p) { return !p.isNull() && !isRed(p.pixel(70, 20)); }));
        std::vector<std::string> notes;
        QCOMPARE(IMWhiteboardModule::getWhiteboard(room)->getAnnotation()->getAnnotationList("w1", notes), Result(kOk));
        QCOMPARE(notes.size(), size_t(0));
        QVERIFY2(!m_heard.onGuiThread, "a listener ran on the test's thread");

        // Closing the shared board tells the viewer; removing it takes it from the viewer.
        QCOMPARE(IMWhiteboardModule::getWhiteboard(room)->closeBoard("w1"), Result(kOk));
        QTRY_VERIFY(canvas.current().isNull());
        QCOMPARE(bob->take("boardclose"), QString("boardclose w1"));
        QCOMPARE(IMWhiteboardModule::getWhiteboard(room)->removeBoard("w1"), Result(kOk));
        QCOMPARE(bob->take("boardremove"), QString("boardremove w1"));
        bob->send("boards");
        QCOMPARE(bob->take("result boards"), QString("result boards 0"));
        QVERIFY2(!bob->transcript().contains("\nboard w1"), qPrintable(bob->transcript()));
        QCOMPARE(room->leave(0), Result(kOk));
    }

    void aLateJoinerSeesTheBoardsAndStrokes()
    {
        IRoom* room = joinAsHost("820002");
        QVERIFY(room);
        auto bob = bot("820002", "b1", "Bob");
        QVERIFY(bob);
        Canvas canvas;
        Whiteboard board = boardOf("w2");
        QVERIFY2(sharedWith(room, canvas, *bob, board), qPrintable(bob->transcript()));
        BoardWindow::setPen(canvas.window, kRed, 6);
        BoardWindow::press(canvas.window, 10, 150);
        BoardWindow::move(canvas.window, 200, 140);
        BoardWindow::release(canvas.window, 390, 150);
        bob->send("press 100 250");
        bob->send("release 300 250");
        QVERIFY(!m_heard.take("annotadd w2").isEmpty());
        QTRY_VERIFY(isRed(canvas.current().pixel(200, 250)));

        // A participant coming now is told of the board and its share, and its window
        // shows the strokes drawn before it came.
        auto carol = bot("820002", "c1", "Carol");
        QVERIFY(carol);
        QCOMPARE(carol->take("boardcreate w2"), QString("boardcreate w2 a1"));
        QCOMPARE(carol->take("boardshare w2"), QString("boardshare w2"));
        carol->send("marks w2");
        QCOMPARE(carol->take("result marks"), QString("result marks 0"));
        QVERIFY(carol->transcript().contains("mark stroke ff0000ff 6 10,150 200,140 390,150"));
        carol->send("view w2");
        QCOMPARE(carol->take("result view"), QString("result view 0"));
        QVERIFY(botPictureIs(*carol, [&](const QImage& p) { return p == canvas.current(); }));
        QVERIFY(isRed(canvas.current().pixel(200, 250)) && isRed(canvas.current().pixel(105, 145)));
        // The comer's strokes reach those who were there.
        carol->send("press 50 20");
        carol->send("release 350 20");
        QTRY_VERIFY(isRed(canvas.current().pixel(200, 20)));
        QVERIFY(botPictureIs(*bob, [&](const QImage& p) { return p == canvas.current(); }));
        // A leaver's board goes with it.
        carol->send("board w3 200 200");
        QCOMPARE(m_heard.take("boardcreate w3"), QString("boardcreate w3 c1"));
        carol->send("leave");
        QCOMPARE(carol->take("result leave"), QString("result leave 0"));
        std::vector<Whiteboard> boards;
        QTRY_VERIFY(IMWhiteboardModule::getWhiteboard(room)->getBoards(boards) == 0 && boards.size() == 1);
        QCOMPARE(boards.at(0).id, std::string("w2"));
        QCOMPARE(room->leave(0), Result(kOk));
    }

    // A participant cannot clear the host's strokes nor remove or close the host's
    // board for the others, nor make a board in the host's name: its clear takes its
    // own strokes only, its removal puts the board away for itself alone.
    void aParticipantCannotTakeTheHostsBoard()
    {
        IRoom* room = joinAsHost("820003");
        QVERIFY(room);
        auto bob = bot("820003", "b1", "Bob");
        QVERIFY(bob);
        Canvas canvas;
        Whiteboard board = boardOf("w4");
        QVERIFY2(sharedWith(room, canvas, *bob, board), qPrintable(bob->transcript()));
        BoardWindow::setPen(canvas.window, kRed, 5);
        BoardWindow::press(canvas.window, 50, 50);
        BoardWindow::release(canvas.window, 250, 50);
        QVERIFY(!bob->take("annotadd w4").isEmpty());
        bob->send("press 50 200");
        bob->send("release 250 200");
        QTRY_VERIFY2(isRed(canvas.current().pixel(150, 200)), qPrintable(bob->transcript()));

        bob->send("clear");
        QCOMPARE(bob->take("result clear"), QString("result clear 0"));
        QCOMPARE(m_heard.take("annotclear w4"), QString("annotclear w4 b1"));
        QTRY_VERIFY(!isRed(canvas.current().pixel(150, 200)));
        QVERIFY(isRed(canvas.current().pixel(150, 50)));
        QVERIFY(botPictureIs(*bob, [&](const QImage& p) { return p == canvas.current(); }));

        bob->send("undo");  // nothing of its own left; the host's stroke stays
        bob->send("closeboard w4");
        bob->send("removeboard w4");
        QCOMPARE(bob->take("result removeboard"), QString("result removeboard 0"));
        QTest::qWait(300);
        QVERIFY2(!m_heard.has("annotdel") && !m_heard.has("boardclose") && !m_heard.has("boardremove"),
                 qPrintable(m_heard.all()));
        std::vector<std::string> notes;
        QCOMPARE(IMWhiteboardModule::getWhiteboard(room)->getAnnotation()->getAnnotationList("w4", notes), Result(kOk));
        QCOMPARE(notes.size(), size_t(1));
        auto carol = bot("820003", "c1", "Carol");
        QVERIFY(carol);
        QCOMPARE(carol->take("boardshare w4"), QString("boardshare w4"));
        QVERIFY(isRed(canvas.current().pixel(150, 50)));

        // Nobody opens a board in another's name.
        Whiteboard forged = boardOf("w5");
        forged.owner = "b1";
        QCOMPARE(IMWhiteboardModule::getWhiteboard(room)->openBoard(&forged), Result(kErrNotPermitted));
        QCOMPARE(room->leave(0), Result(kOk));
        std::vector<Whiteboard> gone;
        QCOMPARE(IMWhiteboardModule::getWhiteboard(room)->getBoards(gone), Result(kErrWrongState));
        QCOMPARE(BoardWindow::press(canvas.window, 1, 1), Result(kErrWrongState));
    }
};

ORV_TEST_GUILESS_MAIN(TestJanusBoards)
#include "tst_janusboards.moc"
