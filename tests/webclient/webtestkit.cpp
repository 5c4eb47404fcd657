/*
 * Drives the web client's handler in tests and collects what comes back. Starting the web thread
 * creates the CHttpHandle singleton and moves it to that thread; a Receiver connects to the same
 * singleton and appends its signals to a list, from which ret_of and msg_of read code and text.
 * Log lines go to a file-wide list shared by all threads under one mutex. The remaining helpers
 * run openssl for certificates and find an unused port.
 */
#include "webtestkit.h"

#include "shell/startup.h"
#include "webclient/chttphandle.h"
#include "webclient/httpsender.h"

#include <QFile>
#include <QMutexLocker>
#include <QProcess>
#include <QTcpServer>

namespace webtest {

namespace {

QMutex g_logMutex;
// Belongs to the process, not to a LogCapture object: lines outlive the object that caught them
// until clear() is called.
QStringList g_lines;
// Holds a single handler, so two LogCapture objects must not overlap.
QtMessageHandler g_previous = nullptr;

// Runs on whichever thread logs, hence the lock. Messages are not passed on to the previous
// handler.
void capture(QtMsgType, const QMessageLogContext&, const QString& message)
{
    QMutexLocker lock(&g_logMutex);
    g_lines << message;
}

// Copies ret and msg if v converts to T; otherwise returns false and leaves both outputs
// untouched.
template <class T>
bool read_base(const QVariant& v, int* ret, QString* msg)
{
    if (!v.canConvert<T>())
        return false;
    const T r = v.value<T>();
    *ret = r.ret;
    *msg = r.msg;
    return true;
}

// The || chain stops at the first type that fits. If none does, the caller's starting values
// survive, so a new record type must be added here.
void base_of(const QVariant& v, int* ret, QString* msg)
{
    read_base<LoginRespond>(v, ret, msg) || read_base<ParamInfo>(v, ret, msg) || read_base<RoomToken>(v, ret, msg)
        || read_base<UpdateInfo>(v, ret, msg) || read_base<OutgoingDevs>(v, ret, msg)
        || read_base<EnumBitData>(v, ret, msg) || read_base<InviteDevRespond>(v, ret, msg)
        || read_base<PassValidate>(v, ret, msg) || read_base<RoomLock>(v, ret, msg)
        || read_base<RefreshSession>(v, ret, msg) || read_base<CreateLiveRespond>(v, ret, msg)
        || read_base<DestroyLiveRespond>(v, ret, msg) || read_base<GetRoomLiveRespond>(v, ret, msg)
        || read_base<GetInviteListRespond>(v, ret, msg);
}

// Arguments name files without a path, so dir must be the working directory. A failed start, a run
// over 30 seconds, a crash or a non-zero exit code all count as failure.
bool run(const QStringList& args, const QString& dir, QString* error)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start("openssl", args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = "openssl " + args.join(' ') + ": " + QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    return true;
}

}  // namespace

Receiver::Receiver(QObject* parent)
    : QObject(parent)
{
    CHttpHandle* h = CHttpHandle::instance();
    // Signatures are matched as text at run time, so a mismatch gives a warning and no connection
    // rather than a build error. With the handler on another thread, slots run from the receiver's
    // event loop, which must be running for answers to fill.
    connect(h, SIGNAL(sig_http_login_respond(bool, LoginRespond)), this, SLOT(on_login(bool, LoginRespond)));
    connect(h, SIGNAL(sig_get_param_respond(bool, ParamInfo)), this, SLOT(on_param(bool, ParamInfo)));
    connect(h, SIGNAL(sig_get_param_respond_login(bool, ParamInfo)), this, SLOT(on_param_login(bool, ParamInfo)));
    connect(h, SIGNAL(sig_room_token_respond(bool, RoomToken)), this, SLOT(on_room_token(bool, RoomToken)));
    connect(h, SIGNAL(sig_relogin_token(bool, LoginRespond)), this, SLOT(on_relogin(bool, LoginRespond)));
    connect(h, SIGNAL(sig_check_update_respond(bool, UpdateInfo)), this, SLOT(on_update(bool, UpdateInfo)));
    connect(h, SIGNAL(sig_search_devs_respond(bool, OutgoingDevs)), this, SLOT(on_devs(bool, OutgoingDevs)));
    connect(h, SIGNAL(sig_get_enum_data_respond(bool, EnumBitData)), this, SLOT(on_enum(bool, EnumBitData)));
    connect(h, SIGNAL(sig_invite_devs_respond(bool, InviteDevRespond)), this, SLOT(on_invite(bool, InviteDevRespond)));
    connect(h, SIGNAL(sig_room_pass_invalidate(bool, PassValidate)), this, SLOT(on_pass(bool, PassValidate)));
    connect(h, SIGNAL(sig_room_lock_respond(bool, RoomLock)), this, SLOT(on_lock(bool, RoomLock)));
    connect(h, SIGNAL(sig_refresh_session(bool, RefreshSession)), this, SLOT(on_refresh(bool, RefreshSession)));
    connect(h, SIGNAL(sig_create_user_liver(bool, CreateLiveRespond)), this,
            SLOT(on_create_live(bool, CreateLiveRespond)));
    connect(h, SIGNAL(sig_destroy_user_liver(bool, DestroyLiveRespond)), this,
            SLOT(on_destroy_live(bool, DestroyLiveRespond)));
    connect(h, SIGNAL(sig_getlive_by_roomid(bool, GetRoomLiveRespond)), this,
            SLOT(on_lives(bool, GetRoomLiveRespond)));
    connect(h, SIGNAL(sig_get_invite_list(bool, GetInviteListRespond)), this,
            SLOT(on_invite_list(bool, GetInviteListRespond)));
}

void Receiver::add(const char* signal, bool ok, const QVariant& record)
{
    answers.append({QString::fromLatin1(signal), ok, record});
}

int ret_of(const QVariant& record)
{
    // Stays -2 when the record is none of the known types.
    int ret = -2;
    QString msg;
    base_of(record, &ret, &msg);
    return ret;
}

QString msg_of(const QVariant& record)
{
    int ret = -2;
    QString msg;
    base_of(record, &ret, &msg);
    return msg;
}

void start_web_thread(QThread* thread)
{
    CHttpHandle::instance();
    // Queued signals need their argument types registered before the first emission.
    register_meta_types();
    HttpSender::instance()->initConnect();
    // Qt lets an object be moved only from the thread it currently lives on, so call this where
    // the handler was created.
    CHttpHandle::instance()->moveToThread(thread);
    thread->start(QThread::InheritPriority);
}

// Waits without a time limit, so it must be called from a different thread.
void stop_web_thread(QThread* thread)
{
    thread->quit();
    thread->wait();
}

LogCapture::LogCapture()
{
    g_previous = qInstallMessageHandler(capture);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(g_previous);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&g_logMutex);
    return g_lines;
}

void LogCapture::clear()
{
    QMutexLocker lock(&g_logMutex);
    g_lines.clear();
}

// The steps depend on each other: the CA must exist before it can sign the server's request. &&
// stops at the first failure, whose text is left in error.
bool TestCertificates::make(const QString& name, QString* error)
{
    const QString dir = m_dir.path();
    QFile ext(dir + "/server.ext");
    if (!ext.open(QIODevice::WriteOnly)) {
        *error = "cannot write server.ext";
        return false;
    }
    ext.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
              "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n");
    // Flushes the text to disk before openssl reads it.
    ext.close();
    return run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
                "-subj", "/CN=" + name},
               dir, error)
           && run({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
                   "/CN=127.0.0.1"},
                  dir, error)
           && run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                   "-out", "server.pem", "-days", "2", "-extfile", "server.ext"},
                  dir, error);
}

quint16 closed_port()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before close(), after which serverPort() returns 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace webtest
