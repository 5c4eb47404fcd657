// A participant for the tests and the meeting benchmark: one room object of the
// engine over Janus in a process of its own, driven by lines on its standard input
// and telling what its listeners heard on its standard output, one line each.
//   janusbot ROOM_SERVER TOKEN ROOM UID NAME
// Commands: chat TEXT | whisper UID TEXT | appdata KEY VALUE | userdata DATA |
// rename UID NAME | kick UID | close | leave | drop | remotemic UID 0|1 | quit;
// boards: board ID W H (a board of its own, opened, shown and drawn in its board
// window) | view ID (another's board opened and shown there) | pen COLOR WIDTH |
// press X Y | move X Y | release X Y | undo | clear | closeboard ID | removeboard ID
// | boards (the boards it knows) | marks ID (the board's marks) | picture FILE (the
// newest picture of its board window written as PNG);
// media: camera on|off | mic on|off | subscribe DEVICE LEVEL | unsubscribe DEVICE |
// level DEVICE LEVEL | watch DEVICE (render it into a view of its own) | levels on|off |
// watchall (every other camera in a tile of its own, see bottiles.h) | tiles |
// paint RRGGBB (a window of that colour over the whole screen, told as paint window
// XID) | share SOURCE | unshare | watchscreen DEVICE (a share rendered into its view)
// (sharing needs JANUSBOT_DISPLAY: the X display, such as :79, whose screen is shared)
// | annotate SOURCE | unannotate SOURCE (the annotation over the own share) | stroke X Y
// X Y ... (the pen drawn through those points of the screen on the annotation's surface)
// | tool pointer|pen|clear (a button of the annotation's toolbar);
// Output: ready, joined CODE, join UID NAME STATUS, left UID, update UID NAME STATUS,
// status UID STATUS, userdata UID DATA, appdata KEY VALUE, public UID NAME TIME TEXT,
// private UID NAME TIME TEXT, leave REASON, connection STATUS, data UID PRIVATE HEX,
// mic UID STATUS, micopen CODE, micclose CODE, remotemic open|close CODE UID,
// log TEXT (the engine's own log lines about requests from afar),
// camera publish|unpublish DEVICE, own camera CODE, subscribed DEVICE CODE,
// frame DEVICE SUMMARY (every tenth picture, see framesummary.h), levels OWN UID=LEVEL...,
// screen publish|unpublish DEVICE KIND NAME, own screen publish|unpublish CODE DEVICE,
// screen status STATUS DEVICE,
// painted DEVICE W H, tile DEVICE PAINTED FPS W H, roomstats UP DOWN UPLOSS DOWNLOSS,
// result COMMAND CODE; boardcreate ID OWNER, boardshare ID, boardclose ID,
// boardremove ID, annotadd ID TEXT, annotupdate ID MARK TEXT, annotdel ID MARK,
// annotclear ID UID, picture N (a new picture of the board window, the Nth), board
// ID OWNER (one per board), mark TEXT (one per mark); times in milliseconds since
// the epoch prefix every line.
#include "bottiles.h"
#include "framesummary.h"

#include "orv/enginechoice.h"
#include "orv/iboardwindow.h"
#include "orv/imaudio.h"
#include "orv/imchat.h"
#include "orv/imwhiteboardmodule.h"
#include "orv/imscreen.h"
#include "orv/imvideo.h"
#include "orv/ivideorenderview.h"
#include "orv/imusermanager.h"
#include "orv/iorvengine.h"
#include "orv/iroom.h"
#include "orvjanus/roomprobe.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QImage>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QSocketNotifier>
#include <QWindow>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include <unistd.h>

using namespace kovi::orv;

namespace {

std::mutex outputMutex;

void say(const std::string& line)
{
    std::lock_guard<std::mutex> lock(outputMutex);
    std::printf("%lld %s\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()), line.c_str());
    std::fflush(stdout);
}

std::string n(long long v)
{
    return std::to_string(v);
}

// The board window: keeps the newest picture.
class Canvas : public IBoardCanvas {
public:
    void onBoardPicture(const BoardPicture& p) override
    {
        const QImage img = QImage(p.data, p.width, p.height, p.stride, QImage::Format_ARGB32).copy();
        std::lock_guard<std::mutex> lock(mutex);
        picture = img;
        say("picture " + std::to_string(++pictures));
    }
    void onBoardHidden(const BoardId& id) override { say("boardhidden " + id); }
    QImage current()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return picture;
    }

private:
    std::mutex mutex;
    QImage picture;
    int pictures = 0;
};

class Listeners : public IORVEngine::IListener,
                  public IRoom::IListener,
                  public IMUserManager::IListener,
                  public IMChat::IListener,
                  public IMAudio::IListener,
                  public IMWhiteboardModule::IListener,
                  public IMAnnotaionInternal::IListener,
                  public IMVideo::IListener,
                  public IMScreen::IListener,
                  public IVideoFrameSink {
public:
    void onInitResult(Result r) override { say("init " + n(r)); if (r == 0) emitReady(); }
    void onUninitResult(Result) override {}
    void onGetRoomResult(uint32, Result, const RoomInfo&) override {}
    void onFindRoomsResult(uint32, Result, const RoomInfosType&) override {}
    void onScheduleRoomResult(uint32, Result, const kovi::RoomId&) override {}
    void onCancelRoomResult(uint32, Result, const kovi::RoomId&) override {}
    void onGetUsersCountResult(uint32, Result, uint32, const kovi::RoomId&) override {}

    void onJoinResult(Result r) override { say("joined " + n(r)); }
    void onLeaveIndication(Result reason, const kovi::UserId&) override { say("leave " + n(reason)); }
    void onPublicData(const char* data, uint32 len, const kovi::UserId& from) override
    {
        say("data " + from + " 0 " + QByteArray(data, int(len)).toHex().toStdString());
    }
    void onPrivateData(const char* data, uint32 len, const kovi::UserId& from) override
    {
        say("data " + from + " 1 " + QByteArray(data, int(len)).toHex().toStdString());
    }
    void onAppDataNotify(const kovi::String& key, const kovi::String& value) override
    {
        say("appdata " + key + " " + value);
    }
    void onRoomStatusNotify(int) override {}
    void onConnectionStatus(ConnectionStatus status) override { say("connection " + n(status)); }

    void onUserJoinNotify(const User& u) override { say("join " + u.userId + " " + u.userName + " " + n(u.status)); }
    void onUserLeaveNotify(const User& u) override { say("left " + u.userId); }
    void onUserUpdateNotify(const User& u) override { say("update " + u.userId + " " + u.userName + " " + n(u.status)); }
    void onUserStatusNotify(UserStatus status, const kovi::UserId& id) override { say("status " + id + " " + n(status)); }
    void onUserDataNotify(const kovi::String& data, const kovi::UserId& from) override
    {
        say("userdata " + from + " " + data);
    }

    void onPublicMessage(const Message& m) override
    {
        say("public " + m.senderId + " " + m.senderName + " " + n(m.time) + " " + m.text);
    }
    void onPrivateMessage(const Message& m) override
    {
        say("private " + m.senderId + " " + m.senderName + " " + n(m.time) + " " + m.text);
    }

    void onCameraStatusNotify(CameraStatus, const kovi::DeviceId&) override {}
    void onCameraDataNotify(int, const kovi::String&, const kovi::DeviceId&) override {}
    void onPublishCameraNotify(const Camera& c) override
    {
        say("camera publish " + c.id);
        const kovi::DeviceId id = c.id;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [this, id] { tiles->published(id); }, Qt::QueuedConnection);
    }
    void onUnpublishCameraNotify(const Camera& c) override
    {
        say("camera unpublish " + c.id);
        const kovi::DeviceId id = c.id;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [this, id] { tiles->unpublished(id); }, Qt::QueuedConnection);
    }
    void onSubscribeResult(Result r, const kovi::DeviceId& id) override { say("subscribed " + id + " " + n(r)); }
    void onUnsubscribeResult(Result, const kovi::DeviceId&) override {}
    void onPublishLocalResult(Result r, const kovi::DeviceId&) override { say("own camera " + n(r)); }
    void onUnpublishLocalResult(Result r, const kovi::DeviceId&) override { say("own camera " + n(r)); }

    void onMicrophoneStatusNotify(MicrophoneStatus status, const kovi::UserId& from) override
    {
        say("mic " + from + " " + n(status));
    }
    void onAudioLevelMonitorNotify(const AudioInfo& info) override
    {
        std::string line = "levels " + n(info.level);
        for (const auto& u : info.users)
            line += " " + u.first + "=" + n(u.second);
        say(line);
    }
    void onOpenMicrophoneResult(Result r) override { say("micopen " + n(r)); }
    void onCloseMicrophoneResult(Result r) override { say("micclose " + n(r)); }
    void onOpenRemoteMicrophoneResult(Result r, const kovi::UserId& userId) override
    {
        say("remotemic open " + n(r) + " " + userId);
    }
    void onCloseRemoteMicrophoneResult(Result r, const kovi::UserId& userId) override
    {
        say("remotemic close " + n(r) + " " + userId);
    }

    void onCreateBoardNotify(const Whiteboard& b) override { say("boardcreate " + b.id + " " + b.owner); }
    void onRemoveBoardNotify(const BoardId& id) override { say("boardremove " + id); }
    void onUpdateBoardNotify(const Whiteboard& b) override { say("boardupdate " + b.id); }
    void onShareBoardNotify(const Whiteboard& b) override { say("boardshare " + b.id); }
    void onCloseBoardNotify(const BoardId& id) override { say("boardclose " + id); }
    void onSaveBmpNotify(Result r, const std::string& file) override { say("savebmp " + n(r) + " " + file); }
    void onAnnotationAddNotifiy(const BoardId& id, void*) override { say("annotation " + id); }
    void onAnnotationDelNotifiy(const BoardId& id, const AnnotationId& a) override { say("annotdel " + id + " " + a); }
    void onAnnotationUpdateNotifiy(const BoardId& id, const AnnotationId& a, void*) override
    {
        say("annotupdate " + id + " " + a);
    }
    void onAnnotationAddNotifiyStr(const BoardId& id, const std::string& a) override { say("annotadd " + id + " " + a); }
    void onAnnotationUpdateNotifiyStr(const BoardId& id, const AnnotationId& a, const std::string& text) override
    {
        say("annotupdate " + id + " " + a + " " + text);
    }
    void onAnnotaionClearNotfiy(const BoardId& id, const std::string& from) override
    {
        say("annotclear " + id + " " + from);
    }

    void onScreenStatusNotify(ScreenStatus status, const kovi::DeviceId& id) override
    {
        say("screen status " + n(status) + " " + id);
    }
    void onScreenDataNotify(int, const kovi::String&, const kovi::DeviceId&) override {}
    void onPublishScreenNotify(const ScreenWindow& s) override
    {
        say("screen publish " + s.id + " " + n(s.kind) + " " + s.name);
    }
    void onUnpublishScreenNotify(const ScreenWindow& s) override
    {
        say("screen unpublish " + s.id + " " + n(s.kind) + " " + s.name);
    }
    void onSubscribeScreenResult(Result, const kovi::DeviceId&) override {}
    void onUnsubscribeScreenResult(Result, const kovi::DeviceId&) override {}
    void onPublishScreenResult(Result r, const kovi::DeviceId& id) override
    {
        say("own screen publish " + n(r) + " " + id);
    }
    void onUnpublishScreenResult(Result r, const kovi::DeviceId& id) override
    {
        say("own screen unpublish " + n(r) + " " + id);
    }

    void onVideoFrame(const VideoFrame& f) override
    {
        if (frames++ % 10 == 0)
            say("frame " + f.deviceId + " " + frameSummary(f).toStdString());
    }

    void emitReady();
    IRoom* room = nullptr;
    Canvas canvas;
    int window = 0;
    IVideoRenderView* view = nullptr;
    int views = 0;
    BotTiles* tiles = nullptr;
    unsigned frames = 0;
    User self;
    std::string roomId;
};

void Listeners::emitReady()
{
    const Result r = room->join(self, std::string(), 0);
    if (r != 0)
        say("joined " + n(r));
}

// A window of one colour over the whole screen, for a share whose pictures the
// other end can tell.
class Paint : public QRasterWindow {
public:
    explicit Paint(const QColor& colour) : m_colour(colour)
    {
        setFlags(Qt::FramelessWindowHint);
        setGeometry(QGuiApplication::primaryScreen()->geometry());
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), m_colour); }

private:
    QColor m_colour;
};

// Shares the source of this computer with the id, as the share page picks it.
Result share(IRoom* room, const std::string& id)
{
    IMScreen* screen = IMScreen::getScreen(room);
    std::vector<ScreenWindow> sources;
    screen->getScreenWindows(sources);
    for (const ScreenWindow& s : sources)
        if (s.id == id)
            return screen->publishLocalScreen(s);
    return screen->publishLocalScreen(ScreenWindow{id, id, 0, 0});
}

// The window of this program with the object name, waited for a moment; null when
// none shows.
QWindow* windowNamed(const QString& name)
{
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->objectName() == name && w->isVisible())
                return w;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return nullptr;
}

// The left button pressed at the first of the points (global), moved through the others
// and released at the last, as the pointer gives it to the window.
Result pointerThrough(const QString& window, const QVector<QPoint>& points)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || points.isEmpty())
        return -1;
    QWindow* w = windowNamed(window);
    if (!w)
        return -1;
    auto send = [w](QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons) {
        const QPointF local = w->mapFromGlobal(global);
        QMouseEvent event(type, local, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &event);
    };
    send(QEvent::MouseButtonPress, points.first(), Qt::LeftButton);
    for (int i = 1; i < points.size(); ++i)
        send(QEvent::MouseMove, points[i], Qt::LeftButton);
    send(QEvent::MouseButtonRelease, points.last(), Qt::NoButton);
    return 0;
}

std::string rest(const QString& line, int words)
{
    return line.section(' ', words).toStdString();
}

void run(Listeners& l, const QString& line)
{
    const QString command = line.section(' ', 0, 0);
    IRoom* room = l.room;
    Result r = 0;
    if (command == "chat")
        r = IMChat::getChat(room)->sendPublicMessage(rest(line, 1));
    else if (command == "whisper")
        r = IMChat::getChat(room)->sendPrivateMessage(rest(line, 2), line.section(' ', 1, 1).toStdString());
    else if (command == "appdata")
        r = room->updateAppData(line.section(' ', 1, 1).toStdString(), rest(line, 2));
    else if (command == "userdata")
        r = IMUserManager::getUserManager(room)->updateSelfUserData(rest(line, 1));
    else if (command == "rename")
        r = IMUserManager::getUserManager(room)->renameUser(line.section(' ', 1, 1).toStdString(), rest(line, 2));
    else if (command == "kick")
        r = room->kickUser(0, rest(line, 1));
    else if (command == "close")
        r = room->close();
    else if (command == "leave")
        r = room->leave(0);
    else if (command == "drop")
        r = orvjanus::dropConnections(room) ? 0 : 1;
    else if (command == "remotemic")
        r = line.section(' ', 2, 2) == "1" ? IMAudio::getAudio(room)->openRemoteMicrophone(line.section(' ', 1, 1).toStdString())
                                           : IMAudio::getAudio(room)->closeRemoteMicrophone(line.section(' ', 1, 1).toStdString());
    else if (command == "board" || command == "view") {
        IMWhiteboardModule* boards = IMWhiteboardModule::getWhiteboard(room);
        Whiteboard b;
        b.id = line.section(' ', 1, 1).toStdString();
        if (command == "board") {
            b.name = l.self.userName + "的白板";
            b.width = line.section(' ', 2, 2).toInt();
            b.height = line.section(' ', 3, 3).toInt();
            b.color = 0xffffffff;
        } else {
            std::vector<Whiteboard> known;
            boards->getBoards(known);
            for (const Whiteboard& k : known)
                if (k.id == b.id)
                    b = k;
        }
        if (!l.window)
            l.window = BoardWindow::create(&l.canvas);
        r = boards->openBoard(&b);
        if (r == 0)
            r = boards->attachBoardWindow(&b, l.window);
        if (r == 0)
            r = boards->showBoard(b.id);
    } else if (command == "pen")
        r = BoardWindow::setPen(l.window, uint32(line.section(' ', 1, 1).toUInt(nullptr, 16)), line.section(' ', 2, 2).toInt());
    else if (command == "press" || command == "move" || command == "release") {
        const int x = line.section(' ', 1, 1).toInt(), y = line.section(' ', 2, 2).toInt();
        r = command == "press" ? BoardWindow::press(l.window, x, y)
            : command == "move" ? BoardWindow::move(l.window, x, y) : BoardWindow::release(l.window, x, y);
    } else if (command == "undo")
        r = BoardWindow::undo(l.window);
    else if (command == "clear")
        r = BoardWindow::clear(l.window);
    else if (command == "closeboard")
        r = IMWhiteboardModule::getWhiteboard(room)->closeBoard(rest(line, 1));
    else if (command == "removeboard")
        r = IMWhiteboardModule::getWhiteboard(room)->removeBoard(rest(line, 1));
    else if (command == "boards") {
        std::vector<Whiteboard> known;
        r = IMWhiteboardModule::getWhiteboard(room)->getBoards(known);
        for (const Whiteboard& k : known)
            say("board " + k.id + " " + k.owner);
    } else if (command == "marks") {
        std::vector<std::string> marks;
        r = IMWhiteboardModule::getWhiteboard(room)->getAnnotation()->getAnnotationList(rest(line, 1), marks);
        for (const std::string& m : marks)
            say("mark " + m);
    } else if (command == "picture")
        r = l.canvas.current().save(QString::fromStdString(rest(line, 1)), "PNG") ? 0 : 1;
    else if (command == "camera")
        r = line.section(' ', 1, 1) == "on" ? IMVideo::getVideo(room)->publishLocalCamera()
                                            : IMVideo::getVideo(room)->unpublishLocalCamera();
    else if (command == "mic")
        r = line.section(' ', 1, 1) == "on" ? IMAudio::getAudio(room)->openMicrophone()
                                            : IMAudio::getAudio(room)->closeMicrophone();
    else if (command == "subscribe")
        r = IMVideo::getVideo(room)->subscribe(line.section(' ', 1, 1).toStdString(), line.section(' ', 2, 2).toInt());
    else if (command == "unsubscribe")
        r = IMVideo::getVideo(room)->unsubscribe(rest(line, 1));
    else if (command == "level")
        r = IMVideo::getVideo(room)->setStreamLevel(line.section(' ', 1, 1).toStdString(), line.section(' ', 2, 2).toInt());
    else if (command == "levels")
        r = line.section(' ', 1, 1) == "on" ? IMAudio::getAudio(room)->startAudioLevelMonitor()
                                            : IMAudio::getAudio(room)->stopAudioLevelMonitor();
    else if (command == "watch" || command == "watchscreen") {
        if (!l.view)
            l.view = IVideoRenderView::CreateVideoRenderView(1, static_cast<IVideoFrameSink*>(&l), false, false);
        const int index = l.views++;
        VideoRenderTarget* target = l.view->createRender(index, 0, 0, 0, 0, 1, 1);
        l.view->startRender(index);
        r = line.section(' ', 0, 0) == "watchscreen" ? IMScreen::getScreen(room)->attachRender(rest(line, 1), target)
                                                     : IMVideo::getVideo(room)->attachRender(rest(line, 1), target);
    } else if (command == "paint") {
        static Paint* painted = nullptr;
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            r = -1;
        } else {
            delete painted;
            painted = new Paint(QColor("#" + line.section(' ', 1, 1)));
            painted->show();
            say("paint window " + n((long long)painted->winId()));
        }
    } else if (command == "share")
        r = share(room, rest(line, 1));
    else if (command == "unshare")
        r = IMScreen::getScreen(room)->unpublishLocalScreen();
    else if (command == "annotate" || command == "unannotate") {
        const kovi::DeviceId id = rest(line, 1);
        r = command == "annotate" ? IMScreen::getScreen(room)->openLocalAnnotation(&id)
                                  : IMScreen::getScreen(room)->closeAnnotation(&id);
    } else if (command == "stroke") {
        const QStringList words = line.split(' ', Qt::SkipEmptyParts);
        QVector<QPoint> points;
        for (int i = 1; i + 1 < words.size(); i += 2)
            points.append(QPoint(words[i].toInt(), words[i + 1].toInt()));
        r = pointerThrough(QStringLiteral("annotationSurface"), points);
    } else if (command == "tool") {
        // The toolbar's buttons, side by side: pointer, pen, clear.
        const int button = QStringList{"pointer", "pen", "clear"}.indexOf(line.section(' ', 1, 1));
        QWindow* bar = button < 0 ? nullptr : windowNamed(QStringLiteral("annotationToolbar"));
        r = bar ? pointerThrough(QStringLiteral("annotationToolbar"),
                                 {bar->mapToGlobal(QPoint(bar->width() * (2 * button + 1) / 6, bar->height() / 2))})
                : -1;
    }
    else if (command == "watchall")
        r = l.tiles->watchAll();
    else if (command == "tiles") {
        l.tiles->tell();
        return;
    } else if (command == "count")
        r = Result(IMUserManager::getUserManager(room)->getUsersCount());
    else if (command == "quit") {
        l.tiles->close();
        if (l.window)
            BoardWindow::destroy(l.window);
        if (l.view)
            IVideoRenderView::DestroyVideoRenderView(l.view);
        room->release();
        QCoreApplication::quit();
        return;
    } else
        r = -1;
    say("result " + command.toStdString() + " " + n(r));
}

}  // namespace

// The engine's lines about requests from afar are told on the output too; every
// line still goes to the error output.
void logLine(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (message.startsWith(QLatin1String("orvjanus: remote")))
        say("log " + message.toStdString());
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

int main(int argc, char** argv)
{
    qInstallMessageHandler(logLine);
    // A bot that shares its screen runs on the X display it is given.
    const QByteArray display = qgetenv("JANUSBOT_DISPLAY");
    if (!display.isEmpty()) {
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    std::unique_ptr<QCoreApplication> application(display.isEmpty() ? new QCoreApplication(argc, argv)
                                                                     : new QGuiApplication(argc, argv));
    QCoreApplication& app = *application;
    const QStringList args = app.arguments();
    if (args.size() < 6) {
        std::fprintf(stderr, "usage: janusbot ROOM_SERVER TOKEN ROOM UID NAME\n");
        return 2;
    }
    static Listeners l;
    l.roomId = args[3].toStdString();
    l.self.userId = args[4].toStdString();
    l.self.userName = args[5].toStdString();
    chooseEngineFor(args[1].toStdString());
    l.room = IRoom::obtain(l.roomId);
    l.room->setListener(&l);
    IMUserManager::getUserManager(l.room)->setListener(&l);
    IMChat::getChat(l.room)->setListener(&l);
    IMWhiteboardModule::getWhiteboard(l.room)->setListener(&l);
    IMWhiteboardModule::getWhiteboard(l.room)->getAnnotation()->setListener(&l);
    IMVideo::getVideo(l.room)->setListener(&l);
    IMAudio::getAudio(l.room)->setListener(&l);
    IMScreen::getScreen(l.room)->setListener(&l);
    BotTiles tiles(l.room, say);
    l.tiles = &tiles;
    const Result r = IORVEngine::Instance()->init(&l, args[1].toStdString(), args[2].toStdString());
    if (r != 0)
        say("init " + n(r));

    // Commands may come several at once: every whole line read is run, in order.
    QSocketNotifier input(0, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t got = ::read(0, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            l.tiles->close();
            if (l.view)
                IVideoRenderView::DestroyVideoRenderView(l.view);
            l.room->release();
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, int(got));
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            if (!line.isEmpty())
                run(l, line);
        }
    });
    say("ready");
    return app.exec();
}
