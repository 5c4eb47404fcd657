/*
 * Prepares the process before the login window exists: crash handler, single-instance check and
 * meta type registration. check_single_instance takes a lock in the user's private folder; when
 * another process holds it, that instance is asked over its local socket to show itself, with a
 * message box as the fallback. A result of 1 tells main to exit at once. The lock object is made
 * once, on the first check, and is not deleted here.
 */
#include "shell/startup.h"

#include "shell/apputils.h"
#include "shell/crecvparamthread.h"
#include "shell/enginetypes.h"
#include "shell/joinparams.h"
#include "shell/msgbox.h"
#include "webclient/replyrecords.h"

#include "sys/crashdump.h"
#include "sys/instancelock.h"

#include <QDebug>
#include <QFile>
#include <QLocalSocket>

namespace {

// This string goes into the lock file's name, so two builds exclude each other only while they
// share it.
const char* const kMutexName = "nimb::orv::orvmetting3.0.0";

orvsys::InstanceLock* g_instanceLock = nullptr;  // held until the process ends

// How long a second start waits for each step of its show request.
constexpr int kShowRequestTimeoutMs = 2000;

}  // namespace

void turn_off_gl_integration()
{
    // A variable that is set but empty counts as unset and is replaced by none; a value the user
    // chose is kept.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
}

void install_crash_handler()
{
    orvsys::install_crash_handler("core.dmp");
    // Uses the same call that main makes again later, so the handler is put back in one way
    // everywhere.
    block_exception_filter_changes();
}

void block_exception_filter_changes()
{
    orvsys::reassert_crash_handler();
}

QString single_instance_lock_path()
{
    const QString dir = private_runtime_folder();
    // An empty path is the signal for check_single_instance to run without the check.
    if (dir.isEmpty())
        return QString();
    QString name = QString::fromLatin1(kMutexName);
    // A colon is not allowed in a Windows file name, so each :: becomes a dash, which gives
    // nimb-orv-orvmetting3.0.0.lock.
    name.replace(QStringLiteral("::"), QStringLiteral("-"));
    return dir + "/" + name + ".lock";
}

QString running_instance_text()
{
#ifdef Q_OS_WIN
    const char program[] = "orvmeeting.exe";
#else
    const char program[] = "orvmeeting";
#endif
    return QString::fromLatin1(program) + QString::fromUtf8(" 程序正在运行...");
}

// Blocks the caller without an event loop: connecting, writing and disconnecting may each wait up
// to 2000 ms, so a running instance that hangs can hold this start for about six seconds. A false
// result makes the caller fall back to its message box.
bool ask_running_instance_to_show()
{
    const QString name = CRecvParamThread::serverName();
    if (name.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kShowRequestTimeoutMs)) {
        qDebug() << "single instance: no listener of the running instance:" << socket.errorString();
        return false;
    }
    socket.write(kShowRequestMessage);
    // This says that the bytes were handed over, not that the other side has read or acted on
    // them; no reply is awaited.
    const bool written = socket.waitForBytesWritten(kShowRequestTimeoutMs);
    socket.disconnectFromServer();
    // The disconnect may already be complete, and waiting on an unconnected socket is an error in
    // Qt. A slow disconnect does not change the result, which was taken before it.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kShowRequestTimeoutMs);
    return written;
}

// Must run after the QApplication is created, because some outcomes open a message box. It should
// also come before threads and windows are made, since main returns directly on 1.
int check_single_instance()
{
    // The object is kept in the global, so a second call tries the same lock again. A local object
    // would end with this function, and the lock is meant to outlive it.
    if (!g_instanceLock) {
        const QString path = single_instance_lock_path();
        if (path.isEmpty()) {
            qWarning() << "single instance: no private runtime folder, running without the check";
            return 0;
        }
        g_instanceLock = new orvsys::InstanceLock(QFile::encodeName(path).toStdString());
    }
    switch (g_instanceLock->acquire()) {
    case orvsys::InstanceLock::HeldElsewhere:
        // Both ways out return 1, since another instance holds the lock either way; only the
        // message to the user differs.
        if (ask_running_instance_to_show()) {
            qDebug() << "single instance: the running instance was asked to show its window";
            return 1;
        }
        show_warning_messagebox(running_instance_text(), nullptr);
        return 1;
    case orvsys::InstanceLock::Foreign: {
        // Not a sign of a running instance: say what is wrong and run on unchecked.
        const QString path = QFile::decodeName(g_instanceLock->path().c_str());
        qWarning() << "single instance: lock file is not this user's own:" << path;
        show_warning_messagebox(QString::fromUtf8("无法检查程序是否已在运行：%1 不是当前用户自己的锁文件。").arg(path), nullptr);
        return 0;
    }
    case orvsys::InstanceLock::Failed:  // no lock could be made: run as the only instance
        qWarning() << "single instance: lock file cannot be made:" << QFile::decodeName(g_instanceLock->path().c_str());
        return 0;
    case orvsys::InstanceLock::Acquired:
        return 0;
    }
    return 0;
}

QStringList registered_meta_type_names()
{
    return {"LoginRespond",
            "RoomToken",
            "ParamInfo",
            "PassValidate",
            "RoomLock",
            "RefreshSession",
            "EnumBitData",
            "OutgoingDevs",
            "InviteDevRespond",
            "UpdateInfo",
            "CreateLiveRespond",
            "DestroyLiveRespond",
            "GetRoomLiveRespond",
            "GetInviteListRespond ",
            "uint32",
            "kovi::orv::MicrophoneStatus",
            "kovi::orv::AudioInfo",
            "kovi::orv::Microphone",
            "Microphone",
            "Speaker",
            "Result",
            "kovi::orv::CameraStatus",
            "kovi::String",
            "kovi::orv::Camera",
            "kovi::DeviceId",
            "kovi::orv::User",
            "kovi::orv::UserStatus",
            "kovi::UserId",
            "kovi::orv::ScreenWindow",
            "kovi::orv::ConnectionStatus",
            "kovi::orv::Message",
            "QMap<QStirng,QString>"};
}

// A queued connection stores copies of its arguments and finds their types by name; with an
// unregistered type Qt prints a warning and does not deliver the call. So this has to run before
// signals start to cross threads, and a type newly used in such a signal needs a line here.
void register_meta_types()
{
    qRegisterMetaType<LoginRespond>("LoginRespond");
    qRegisterMetaType<RoomToken>("RoomToken");
    qRegisterMetaType<ParamInfo>("ParamInfo");
    qRegisterMetaType<PassValidate>("PassValidate");
    qRegisterMetaType<RoomLock>("RoomLock");
    qRegisterMetaType<RefreshSession>("RefreshSession");
    qRegisterMetaType<EnumBitData>("EnumBitData");
    qRegisterMetaType<OutgoingDevs>("OutgoingDevs");
    qRegisterMetaType<InviteDevRespond>("InviteDevRespond");
    qRegisterMetaType<UpdateInfo>("UpdateInfo");
    qRegisterMetaType<CreateLiveRespond>("CreateLiveRespond");
    qRegisterMetaType<DestroyLiveRespond>("DestroyLiveRespond");
    qRegisterMetaType<GetRoomLiveRespond>("GetRoomLiveRespond");
    qRegisterMetaType<GetInviteListRespond>("GetInviteListRespond ");
    qRegisterMetaType<InviteMeetingInfo>("InviteMeetingInfo");
    qRegisterMetaType<kovi::orv::uint32>("uint32");
    qRegisterMetaType<kovi::orv::MicrophoneStatus>("kovi::orv::MicrophoneStatus");
    qRegisterMetaType<kovi::orv::AudioInfo>("kovi::orv::AudioInfo");
    qRegisterMetaType<kovi::orv::Microphone>("kovi::orv::Microphone");
    // The same type is registered under a second name, because Qt looks up a signal's parameter as
    // it is spelled in the declaration, with or without its namespace.
    qRegisterMetaType<kovi::orv::Microphone>("Microphone");
    qRegisterMetaType<kovi::orv::Speaker>("Speaker");
    qRegisterMetaType<kovi::orv::Result>("Result");
    qRegisterMetaType<kovi::orv::CameraStatus>("kovi::orv::CameraStatus");
    qRegisterMetaType<kovi::String>("kovi::String");
    qRegisterMetaType<kovi::orv::Camera>("kovi::orv::Camera");
    qRegisterMetaType<kovi::DeviceId>("kovi::DeviceId");
    qRegisterMetaType<kovi::orv::User>("kovi::orv::User");
    qRegisterMetaType<kovi::orv::UserStatus>("kovi::orv::UserStatus");
    qRegisterMetaType<kovi::UserId>("kovi::UserId");
    qRegisterMetaType<kovi::orv::ScreenWindow>("kovi::orv::ScreenWindow");
    qRegisterMetaType<kovi::orv::ScreenStatus>("kovi::orv::ScreenStatus");
    qRegisterMetaType<kovi::orv::ConnectionStatus>("kovi::orv::ConnectionStatus");
    qRegisterMetaType<kovi::orv::Message>("kovi::orv::Message");
    qRegisterMetaType<JoinMeetingParams>("QMap<QStirng,QString>");
}
