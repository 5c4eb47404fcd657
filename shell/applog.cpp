/*
 * Appends log lines to one file and lets chosen texts be blanked out of Qt messages on the way to
 * their handler. open_log_file, write_log_line and close_log_file share one file pointer under
 * g_logMutex. log_message_handler formats a Qt message and hands it to write_log_line.
 * LogSecretMask puts masking_handler in front of the handler installed before it and keeps its
 * texts under a second mutex.
 */
#include "shell/applog.h"

#include "shell/apputils.h"
#include "shell/cappsettings.h"

#include "sys/privatefiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QTextStream>
#include <QUrl>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

QFile* g_logFile = nullptr;
QMutex g_logMutex;

}  // namespace

QString log_folder_path()
{
    return app_dir_path() + "./custom/logs/";
}

bool open_log_file()
{
    // The log carries the account's mail, user id and room ids: the folder and its
    // files are the user's alone, and a link planted under the (predictable) name of
    // a new log is refused rather than followed.
    const QString folder = log_folder_path();
    const bool folderReady = orvsys::make_private_folder(QFile::encodeName(QDir::cleanPath(folder)).toStdString());

    // Done before g_logMutex is taken: the settings may load here, and a Qt message raised
    // meanwhile could come back to write_log_line, which locks the same non-recursive mutex.
    CAppSettings::instance()->setSdkLogParams(folder);

    const QString name = folder + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hhmmss")) + ".txt";
    QMutexLocker lock(&g_logMutex);
    delete g_logFile;
    g_logFile = new QFile(name);
    // The new QFile stays unopened on failure, so write_log_line drops its lines at the isOpen()
    // test.
    if (!folderReady)
        return false;
    const int fd = orvsys::open_private_file(QFile::encodeName(name).toStdString(), O_RDWR | O_APPEND);
    if (fd < 0)
        return false;
    // AutoCloseHandle gives the descriptor to the QFile; when this open fails it still belongs to
    // this function, hence the close.
    if (g_logFile->open(fd, QIODevice::ReadWrite | QIODevice::Append, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
    return false;
}

void write_log_line(const QString& line)
{
    QMutexLocker lock(&g_logMutex);
    if (!g_logFile || !g_logFile->isOpen())
        return;
    QTextStream out(g_logFile);
    out.setCodec("System");
    out << line << "\r\n";
    // The first flush empties the stream into the QFile, the second the QFile's buffer into the
    // system, so a crash right afterwards does not lose the line.
    out.flush();
    g_logFile->flush();
}

void close_log_file()
{
    QMutexLocker lock(&g_logMutex);
    if (g_logFile && g_logFile->isOpen())
        g_logFile->close();
    delete g_logFile;
    g_logFile = nullptr;
}

void purge_old_logs()
{
    QDir dir(log_folder_path());
    if (!dir.exists())
        return;
    const QDateTime limit = QDateTime::currentDateTime().addDays(-7);
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& info : files) {
        if (info.lastModified() < limit)
            QFile::remove(info.absoluteFilePath());
    }
}

QString format_log_line(const QMessageLogContext& context, const QString& message)
{
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QString file = context.file ? QString::fromLocal8Bit(context.file) : QString();
    const QString function = context.function ? QString::fromLocal8Bit(context.function) : QString();
    // The arguments fill the place markers in rising number: %1 message, %2 file, %4 function, %5
    // time. One call fills them all, so a "%2" inside the message stays as written.
    return QStringLiteral("[%5][%2][%4]==[%1]").arg(message, file, function, time);
}

void log_message_handler(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    write_log_line(format_log_line(context, message));
}

namespace {

QMutex g_maskMutex;
QStringList g_maskedTexts;
QtMessageHandler g_maskedNext = nullptr;

void masking_handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QString line = message;
    QtMessageHandler next = nullptr;
    {
        QMutexLocker lock(&g_maskMutex);
        for (const QString& text : qAsConst(g_maskedTexts))
            line.replace(text, QStringLiteral("***"));
        next = g_maskedNext;
    }
    if (next)
        next(type, context, line);
    else
        fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

}  // namespace

LogSecretMask::LogSecretMask(const QString& secret)
{
    if (secret.isEmpty())
        return;
    QMutexLocker lock(&g_maskMutex);
    g_maskedTexts << secret;
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(secret));
    // "a b" also adds "a%20b" and counts 2; "abc" encodes to itself and counts 1.
    m_texts = encoded != secret ? 2 : 1;
    if (m_texts == 2)
        g_maskedTexts << encoded;
    m_previous = qInstallMessageHandler(masking_handler);
    // With a mask already active the previous handler is masking_handler itself; storing that as
    // g_maskedNext would make it call itself without end.
    if (m_previous != masking_handler)
        g_maskedNext = m_previous;  // the outermost mask forwards to the handler before it
}

// Takes this mask's texts off the end of the shared list, so masks must end in the reverse order
// of their creation, as nested local objects do.
LogSecretMask::~LogSecretMask()
{
    if (m_texts == 0)
        return;
    QMutexLocker lock(&g_maskMutex);
    for (int i = 0; i < m_texts && !g_maskedTexts.isEmpty(); ++i)
        g_maskedTexts.removeLast();
    qInstallMessageHandler(m_previous);
}
