/*
 * Turns the converter's command line into settings and a list of recordings, and derives from a
 * recording's path its output name and its entry in "trans.txt". The functions keep no state
 * between calls; the window and the worker both build on them.
 */
#include "converter/convertrules.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextCodec>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

QMap<QString, QString> qsf_argument_map(const QStringList& arguments)
{
    QMap<QString, QString> map;
    // Index 0 is the program name. "--a=b=c" gives three parts and a bare "--a" gives one, so both
    // are dropped; "--a=" is kept with an empty value.
    for (int i = 1; i < arguments.size(); ++i) {
        const QStringList parts = arguments.at(i).split(QLatin1Char('='));
        if (parts.size() == 2)
            map.insert(parts.at(0), parts.at(1));
    }
    return map;
}

bool qsf_switch_on(const QString& value)
{
    return value.toLower() == QLatin1String("true");
}

QString qsf_decode_path(const QString& part)
{
    QString out;
    out.reserve(part.size());
    for (int i = 0; i < part.size(); ++i) {
        // Two characters must follow the "%", so a trailing "%2" is copied as it stands. Skipping
        // the code keeps its result from being decoded again: "%2525" becomes "%25", not "%".
        if (part.at(i) == QLatin1Char('%') && i + 2 < part.size()) {
            const QString code = part.mid(i + 1, 2).toUpper();
            if (code == QLatin1String("25") || code == QLatin1String("26") || code == QLatin1String("3D")) {
                out += code == QLatin1String("25") ? QLatin1Char('%')
                       : code == QLatin1String("26") ? QLatin1Char('&')
                                                      : QLatin1Char('=');
                i += 2;
                continue;
            }
        }
        out += part.at(i);
    }
    return out;
}

QStringList qsf_pending_list(const QString& multiQsf)
{
    QStringList out;
    if (multiQsf.isEmpty())
        return out;
    // Split before decoding: "a%26b&c" gives "a&b" and "c", while the reverse order would give
    // three parts.
    for (const QString& part : multiQsf.split(QLatin1Char('&')))
        out << qsf_decode_path(part);
    return out;
}

bool has_chinese_characters(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("[\\x{4e00}-\\x{9fa5}]+"));
    return text.contains(pattern);
}

bool append_trans_entry(const QString& recordingPath)
{
    const QFileInfo info(recordingPath);
    const QByteArray path = QFile::encodeName(info.absoluteDir().filePath(QStringLiteral("trans.txt")));
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    QTextCodec* codec = QTextCodec::codecForLocale();
    const QByteArray line = (codec ? codec->fromUnicode(info.fileName()) : info.fileName().toLocal8Bit()) + '\n';
    qint64 written = 0;
    // A write may take less than the whole line, so the rest is sent in further rounds; an
    // interrupted call is repeated.
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + written, size_t(line.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    // The close stands first in the condition, so the descriptor is released even after a short
    // write.
    const bool ok = ::close(fd) == 0 && written == line.size();
    return ok;
}

QString qsf_output_base(const QString& recordingPath, const QString& outputFolder)
{
    const QFileInfo info(recordingPath);
    const QString folder = outputFolder.isEmpty() ? info.absolutePath() : outputFolder;
    // Both values go in with one call, so a "%2" inside the folder's name is not taken for a
    // placeholder.
    return QStringLiteral("%1/%2").arg(folder, info.completeBaseName());
}
