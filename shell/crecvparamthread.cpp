/*
 * Runs a local socket server on its own thread and turns each client's bytes into one signal with
 * the parsed parameters. Accepted sockets queue in m_waiting; serveNext() makes the first of them
 * m_client, consumeClient() gathers its bytes until it closes, and the timer limits how long that
 * takes. run() owns the server and the timer on its stack, so the member pointers to them are
 * valid only while it runs. A client ends through releaseClient(), which resets socket, timer and
 * message together.
 */
#include "shell/crecvparamthread.h"

#include "shell/apputils.h"
#include "shell/joinparams.h"

#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#if defined(Q_OS_UNIX)
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

const char kServerBaseName[] = "orvmeeting";

// The peer of a connected local socket runs as this process's user.
bool peer_is_same_user(qintptr descriptor)
{
#if defined(Q_OS_LINUX)
    struct ucred cred;
    socklen_t size = sizeof cred;
    if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred)
        return false;
    return cred.uid == geteuid();
#elif defined(Q_OS_UNIX)
    uid_t uid;
    gid_t gid;
    if (getpeereid(static_cast<int>(descriptor), &uid, &gid) != 0)
        return false;
    return uid == geteuid();
#else
    Q_UNUSED(descriptor);
    return true;  // the pipe's access list admits this user only
#endif
}

}  // namespace

CRecvParamThread::CRecvParamThread(QObject* parent) : QThread(parent) {}

CRecvParamThread::~CRecvParamThread()
{
    // A QThread must not be destroyed while it runs, so the loop is told to end and then waited
    // for.
    stop();
    wait();
}

QString CRecvParamThread::serverName()
{
#if defined(Q_OS_UNIX)
    const QString runtime = private_runtime_folder();
    if (runtime.isEmpty())
        return QString();
    return runtime + QLatin1Char('/') + QLatin1String(kServerBaseName);
#else
    return QLatin1String(kServerBaseName);
#endif
}

void CRecvParamThread::stop()
{
    quit();
}

void CRecvParamThread::run()
{
    QLocalServer server;
    QTimer timer;
    timer.setSingleShot(true);
    m_server = &server;
    m_timer = &timer;
    // This object belongs to the thread that created it, so an automatic connection would queue
    // the slots there; direct ones keep them on the listener thread with the server and sockets.
    connect(&server, SIGNAL(newConnection()), this, SLOT(slot_newConnection()), Qt::DirectConnection);
    connect(&timer, SIGNAL(timeout()), this, SLOT(slot_clientTimeout()), Qt::DirectConnection);

    // Must come before listen(), which applies the option when it creates the socket.
    server.setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverName();
    if (name.isEmpty()) {
        qDebug() << "Create Pipe Error:" << "no runtime directory";
    } else {
        QLocalServer::removeServer(name);  // left behind by an instance that died
        if (!server.listen(name))
            qDebug() << "Create Pipe Error:" << server.serverError() << server.errorString();
    }

    // Entered even when listening failed, so the thread stays up without clients until stop() ends
    // it.
    exec();

    releaseClient();
    m_waiting.clear();  // deleted with the server
    server.close();
    m_server = nullptr;
    m_timer = nullptr;
}

void CRecvParamThread::slot_newConnection()
{
    // Taken at once: the peer's credentials are read while the connection is fresh,
    // before a client that has already closed loses its descriptor.
    while (m_server->hasPendingConnections()) {
        QLocalSocket* socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        const char* refusal = nullptr;
        if (!peer_is_same_user(socket->socketDescriptor()))
            refusal = "join request from another user refused";
        else if (m_waiting.size() >= kMaxWaitingClients)
            refusal = "too many join requests waiting, one refused";
        // The one being served does not count towards the limit, but sockets queue before serving
        // begins: of 31 taken in one pass on an idle listener, 30 wait and the last is refused.
        if (refusal) {
            qDebug() << refusal;
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Qt reads no further than one byte past the limit, so a flood stays small.
        socket->setReadBufferSize(kMaxMessageBytes + 1);
        m_waiting.append(socket);
    }
    // While a client is being served, newcomers only wait; the end of that client calls
    // serveNext() again.
    if (!m_client)
        serveNext();
}

void CRecvParamThread::slot_clientActivity()
{
    if (m_client && consumeClient())
        serveNext();
}

void CRecvParamThread::slot_clientTimeout()
{
    if (!m_client)
        return;
    dropClient("client timed out");
    serveNext();
}

void CRecvParamThread::serveNext()
{
    // Loops because a waiting client may have written and closed already; it is finished within
    // consumeClient() and the next one follows at once.
    while (!m_client && !m_waiting.isEmpty()) {
        QLocalSocket* socket = m_waiting.takeFirst();
        m_client = socket;
        m_message.clear();
        connect(socket, SIGNAL(readyRead()), this, SLOT(slot_clientActivity()), Qt::DirectConnection);
        connect(socket, SIGNAL(disconnected()), this, SLOT(slot_clientActivity()), Qt::DirectConnection);
        // The time runs from here, not from the connection, so waiting in the queue costs a client
        // nothing. Arriving bytes do not restart it: it covers the whole message.
        m_timer->start(m_timeoutMs.load());
        // Called directly because bytes that came while the socket was waiting have already had
        // their readyRead.
        if (!consumeClient())
            return;  // more to come from this client
    }
}

bool CRecvParamThread::consumeClient()
{
    m_message += m_client->readAll();
    // The read buffer holds 257 bytes, one more than allowed, so an oversized message shows here
    // while one of exactly 256 passes.
    if (m_message.size() > kMaxMessageBytes) {
        dropClient("message over 256 bytes");
        return true;
    }
    // Closing is the only end mark a message has, so a connected client is never finished, however
    // complete its text looks.
    if (m_client->state() == QLocalSocket::ConnectedState)
        return false;
    // The client has closed: its message is complete.
    m_message += m_client->readAll();
    // Bytes may have arrived between the first read and the state test, so the limit is checked
    // again.
    if (m_message.size() > kMaxMessageBytes) {
        dropClient("message over 256 bytes");
        return true;
    }
    if (m_message.isEmpty()) {
        dropClient("client closed without writing");
        return true;
    }
    // Converted before releaseClient(), which empties m_message.
    const QString text = QString::fromLocal8Bit(m_message.constData(), m_message.size());
    releaseClient();
    emit sig_joinMeetingParams(parse_join_message(text));
    return true;
}

void CRecvParamThread::dropClient(const char* reason)
{
    qDebug() << "Read Data From Pipe Failed!" << reason;
    releaseClient();
}

void CRecvParamThread::releaseClient()
{
    if (m_timer)
        m_timer->stop();
    m_message.clear();
    QLocalSocket* socket = m_client;
    m_client = nullptr;
    if (!socket)
        return;
    // Disconnected before abort(), whose disconnected() signal would otherwise re-enter
    // slot_clientActivity(). The socket may be the sender of the signal being handled, hence
    // deleteLater() and not delete.
    disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
}
