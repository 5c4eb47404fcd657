// A participant for the tests and the meeting benchmark: one room object of the
// engine over Janus in a process of its own, driven by lines on its standard input
// and telling what its listeners heard on its standard output, one line each.
//   janusbot ROOM_SERVER TOKEN ROOM UID NAME
// Commands: chat TEXT | whisper UID TEXT | appdata KEY VALUE | userdata DATA |
// rename UID NAME | kick UID | close | leave | drop | remotemic UID 0|1 | quit
// Output: ready, joined CODE, join UID NAME STATUS, left UID, update UID NAME STATUS,
// status UID STATUS, userdata UID DATA, appdata KEY VALUE, public UID NAME TIME TEXT,
// private UID NAME TIME TEXT, leave REASON, connection STATUS, data UID PRIVATE HEX,
// mic UID STATUS, micopen CODE, micclose CODE, remotemic open|close CODE UID,
// log TEXT (the engine's own log lines about requests from afar),
// result COMMAND CODE; times in milliseconds since the epoch prefix every line.
#include "orv/enginechoice.h"
#include "orv/imaudio.h"
#include "orv/imchat.h"
#include "orv/imusermanager.h"
#include "orv/iorvengine.h"
#include "orv/iroom.h"
#include "orvjanus/roomprobe.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <mutex>
#include <string>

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

class Listeners : public IORVEngine::IListener,
                  public IRoom::IListener,
                  public IMUserManager::IListener,
                  public IMChat::IListener,
                  public IMAudio::IListener {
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

    void onMicrophoneStatusNotify(MicrophoneStatus status, const kovi::UserId& from) override
    {
        say("mic " + from + " " + n(status));
    }
    void onAudioLevelMonitorNotify(const AudioInfo&) override {}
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

    void emitReady();
    IRoom* room = nullptr;
    User self;
    std::string roomId;
};

void Listeners::emitReady()
{
    const Result r = room->join(self, std::string(), 0);
    if (r != 0)
        say("joined " + n(r));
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
    else if (command == "count")
        r = Result(IMUserManager::getUserManager(room)->getUsersCount());
    else if (command == "quit") {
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
    QCoreApplication app(argc, argv);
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
    IMAudio::getAudio(l.room)->setListener(&l);
    const Result r = IORVEngine::Instance()->init(&l, args[1].toStdString(), args[2].toStdString());
    if (r != 0)
        say("init " + n(r));

    QSocketNotifier input(0, QSocketNotifier::Read);
    QTextStream in(stdin);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        const QString line = in.readLine();
        if (line.isNull()) {
            l.room->release();
            QCoreApplication::quit();
            return;
        }
        if (!line.isEmpty())
            run(l, line);
    });
    say("ready");
    return app.exec();
}
