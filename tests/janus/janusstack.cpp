/*
 * Brings up and tears down a set of cooperating server processes for one test, all sharing one
 * folder. start() writes the key and the admin secret there, picks ports, has a script write the
 * Janus configuration, then launches Janus, the room server and, if asked, the web stub, each one
 * given the addresses of what came before it. Readiness is judged by a port that accepts
 * connections or by a line on standard output. Key and secret are made once in the constructor,
 * while ports and options are set by start() and reused when a single server is restarted.
 */
#include "janusstack.h"

#include "roomtoken.h"
#include "support/testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

// Binding to port 0 lets the system choose an unused port; the probe closes on return, so that a
// server can bind the number itself. 0 means that listening failed.
quint16 free_port(const QString& host)
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress(host), 0))
        return 0;
    return probe.serverPort();
}

bool write_private(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The permissions are narrowed before the content goes in. A short write counts as failure, as
    // does the -1 of a write error.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return file.write(content) == content.size();
}

// Each round uses a fresh socket and gives the connection up to 200 ms. A refused connection
// returns at once, so the 20 ms sleep keeps the loop from spinning while the server comes up.
bool wait_for_port(const QString& host, quint16 port, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(host), port);
        if (socket.waitForConnected(200))
            return true;
        QThread::msleep(20);
    }
    return false;
}

// Asks the process to end and kills it only after 5 s without an exit. A process that is not
// running is left alone, so stopping twice does no harm.
void finish(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

}  // namespace

JanusStack::JanusStack(const QString& folder)
{
    if (folder.isEmpty()) {
        m_temp.reset(new QTemporaryDir);
        m_folder = m_temp->path();
    } else {
        m_folder = folder;
        QDir().mkpath(m_folder);
    }
    QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Made once per stack, so tokens signed before a restart still match the key the room server
    // reads afterwards.
    m_roomKey.resize(orvroom::kRoomKeyBytes);
    for (char& c : m_roomKey)
        c = char(QRandomGenerator::system()->bounded(256));
    const QByteArray letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int i = 0; i < 32; ++i)
        m_adminSecret += QChar(letters.at(int(QRandomGenerator::system()->bounded(letters.size()))));
}

JanusStack::~JanusStack()
{
    stop();
}

QString JanusStack::unavailableReason()
{
    if (qEnvironmentVariableIsEmpty("ORV_NETNS_DEVICE"))
        return QStringLiteral("not inside tests/janus/netns-run.sh (a network namespace needs root)");
    return QString();
}

QString JanusStack::roomServerUrl() const
{
    return QStringLiteral("ws://%1:%2").arg(m_options.host).arg(m_roomPort);
}

QString JanusStack::janusUrl() const
{
    return QStringLiteral("ws://%1:%2").arg(m_options.host).arg(m_janusPort);
}

QString JanusStack::janusAdminUrl() const
{
    return QStringLiteral("ws://%1:%2").arg(m_options.host).arg(m_adminPort);
}

// The last claim is an absolute time in seconds since the epoch: with secondsValid 3600 at
// 1700000000 it becomes 1700003600. A negative value gives a time already past.
QByteArray JanusStack::makeToken(const QString& uid, const QString& name, const QString& room, int secondsValid) const
{
    return orvroom::make_room_token(
        orvroom::RoomTokenClaims{uid, name, room, QDateTime::currentSecsSinceEpoch() + secondsValid}, m_roomKey);
}

QString JanusStack::logs() const
{
    QString out;
    for (const char* name : {"janus.log", "orvroomd.log", "orvwebstub.log"}) {
        QFile file(m_folder + "/" + name);
        // A log that cannot be opened, such as that of a server not started yet, is left out; of
        // the others the last 4000 bytes are taken.
        if (file.open(QIODevice::ReadOnly))
            out += QStringLiteral("--- %1\n").arg(name) + QString::fromUtf8(file.readAll().right(4000));
    }
    return out;
}

// Stops the whole stack, so a failed startJanus() or startRoomServer() on its own also takes the
// other servers down. Returns false so that callers can return its result directly.
bool JanusStack::fail(QString* error, const QString& why)
{
    if (error)
        *error = why + "\n" + logs();
    stop();
    return false;
}

// Reads standard output line by line and drops the lines before the match. The process must keep
// its output on the pipe: one redirected to a file would never yield a line here.
bool JanusStack::waitForLine(QProcess& process, const QString& prefix, QString* line, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        while (process.canReadLine()) {
            const QString text = QString::fromUtf8(process.readLine()).trimmed();
            if (text.startsWith(prefix)) {
                *line = text;
                return true;
            }
        }
        // Checked only after the buffered lines are used up, so a matching line printed just
        // before the exit is still found.
        if (process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(100);
    }
    return false;
}

bool JanusStack::start(QString* error)
{
    return start(Options(), error);
}

bool JanusStack::start(const Options& options, QString* error)
{
    // The processes must have ended before their QProcess objects can be started again, and the
    // new options and ports replace those the old servers ran with.
    stop();
    m_options = options;
    if (!write_private(keyFile(), m_roomKey) || !write_private(m_folder + "/admin.secret", m_adminSecret.toLatin1()))
        return fail(error, "cannot write the stack's secrets in " + m_folder);
    m_janusPort = free_port(options.host);
    m_adminPort = free_port(options.host);
    m_roomPort = free_port(options.host);
    if (!m_janusPort || !m_adminPort || !m_roomPort || m_janusPort == m_adminPort)
        return fail(error, "no free ports on " + options.host);

    const QString conf = m_folder + "/janus";
    QStringList writerArgs{QStringLiteral(ORV_SOURCE_DIR "/tools/roomserver/write-janus-config.sh"), conf,
                           "--ws", QStringLiteral("%1:%2").arg(options.host).arg(m_janusPort),
                           "--admin", QStringLiteral("%1:%2").arg(options.host).arg(m_adminPort),
                           "--admin-secret", m_folder + "/admin.secret"};
    if (!options.iceEnforce.isEmpty())
        writerArgs << "--ice-enforce" << options.iceEnforce;
    QProcess writer;
    writer.setProcessChannelMode(QProcess::MergedChannels);
    writer.start("bash", writerArgs);
    // False covers both a script that could not be started and one still running after 10 s; the
    // merged channels put its error output into the message.
    if (!writer.waitForFinished(10000) || writer.exitCode() != 0)
        return fail(error, "the Janus configuration was not written: " + QString::fromUtf8(writer.readAll()));

    // Janus comes first because the room server is given its addresses. Both have already called
    // fail(), so the reason is set and the stack stopped.
    if (!startJanus(error) || !startRoomServer(error))
        return false;

    if (options.webStub) {
        m_webstub.setProcessChannelMode(QProcess::SeparateChannels);
        m_webstub.setStandardErrorFile(m_folder + "/orvwebstub.log");
        m_webstub.start(orvtest::app_binary("orvwebstub"),
                        {"--port", "0", "--room-server", roomServerUrl(), "--room-key", keyFile()});
        QString line;
        if (!waitForLine(m_webstub, "orvwebstub serving", &line, 10000))
            return fail(error, "orvwebstub does not serve");
        // The address is the last word of the line: the text after its last space.
        m_webUrl = line.mid(line.lastIndexOf(' ') + 1);
    }
    return true;
}

bool JanusStack::startJanus(QString* error)
{
    const QString conf = m_folder + "/janus";
    m_janus.setProcessChannelMode(QProcess::MergedChannels);
    // Appending keeps the output from before a restart. With the output in a file, readiness is
    // seen from the ports instead of a line.
    m_janus.setStandardOutputFile(m_folder + "/janus.log", QIODevice::Append);
    m_janus.start("janus", {"-F", conf, "-C", conf + "/janus.jcfg", "-o"});
    if (!m_janus.waitForStarted(5000))
        return fail(error, "janus does not start (package janus)");
    // Each port has its own 10 s, as the API and the admin API listen separately.
    if (!wait_for_port(m_options.host, m_janusPort, 10000) || !wait_for_port(m_options.host, m_adminPort, 10000))
        return fail(error, "janus does not listen");
    return true;
}

void JanusStack::stopJanus()
{
    finish(m_janus);
}

// Uses the ports, options and secret files that start() left, so it can follow stopRoomServer()
// but not come before the first start(). Only standard error goes to the log; standard output
// stays on the pipe for waitForLine().
bool JanusStack::startRoomServer(QString* error)
{
    m_roomd.setProcessChannelMode(QProcess::SeparateChannels);
    m_roomd.setStandardErrorFile(m_folder + "/orvroomd.log", QIODevice::Append);
    QStringList arguments{"--listen", QStringLiteral("%1:%2").arg(m_options.host).arg(m_roomPort), "--janus",
                          janusUrl(), "--janus-admin", janusAdminUrl(), "--admin-secret", m_folder + "/admin.secret",
                          "--room-key", keyFile(), "--grace-ms", QString::number(m_options.graceMs), "--idle-ms",
                          QString::number(m_options.idleMs), "--hello-ms", QString::number(m_options.helloMs)};
    if (m_options.maxConnections > 0)
        arguments << "--max-connections" << QString::number(m_options.maxConnections);
    if (m_options.maxPerAddress > 0)
        arguments << "--max-per-address" << QString::number(m_options.maxPerAddress);
    m_roomd.start(orvtest::app_binary("orvroomd"), arguments);
    QString line;
    if (!waitForLine(m_roomd, "orvroomd ready", &line, 15000))
        return fail(error, "orvroomd is not ready");
    return true;
}

void JanusStack::stopRoomServer()
{
    finish(m_roomd);
    // A sanitizer's report of the room server goes to the test's own output, where
    // the test run looks for them.
    QFile log(m_folder + "/orvroomd.log");
    // Read after the process has ended, so that a report written on exit is included. The log is
    // appended to, so it also holds the output of earlier runs in this folder.
    if (log.open(QIODevice::ReadOnly)) {
        const QByteArray text = log.readAll();
        if (text.contains("Sanitizer") || text.contains("runtime error:"))
            qWarning("orvroomd:\n%s", text.constData());
    }
}

// Goes against the order of starting, so each server ends before the one it was pointed at. The
// destructor relies on this too: the processes are gone before the temporary folder is removed.
void JanusStack::stop()
{
    finish(m_webstub);
    stopRoomServer();
    finish(m_janus);
}
