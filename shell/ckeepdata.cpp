/*
 * Turns the remembered login into one QDataStream record and back, with one text form for the
 * account and room ids and another for the password. load() empties the fields and then reads the
 * data file or, when nothing stands at its path, takes over the older file through
 * moveLegacyFile(), which reads it with the same read() and ends in save(). The record carries no
 * field names, so read() and save() must keep the same order: account, password, join name, id
 * count, ids.
 */
#include "shell/ckeepdata.h"

#include "shell/apputils.h"
#include "sys/dataprotect.h"
#include "sys/privatefiles.h"

#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The digit 7 is itself 0x37 and turns into a zero byte, so the functions below pass lengths along
// and don't rely on a terminator.
const char kScrambleByte = 0x37;

// Xor with a constant undoes itself, so both directions share this: "A" (0x41) becomes 0x76, and
// 0x76 becomes 0x41 again.
QByteArray xor_bytes(QByteArray bytes)
{
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes.at(i) ^ kScrambleByte);
    return bytes;
}

bool all_latin1(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

bool all_ascii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7F)
            return false;
    }
    return true;
}

}  // namespace

QString keep_scramble(const QString& text)
{
    if (text.isEmpty())
        return QString();
    // Works on UTF-8 bytes, not characters: "é" is C3 A9, becomes F4 9E and is stored as two
    // characters.
    const QByteArray bytes = xor_bytes(text.toUtf8());
    return QString::fromLatin1(bytes.constData(), bytes.size());  // sized: a zero byte does not end it
}

QString keep_unscramble(const QString& stored)
{
    if (stored.isEmpty())
        return QString();
    // One character per byte; a text of characters beyond Latin-1 can only come
    // from a writer that decoded the bytes as UTF-8, so take them back that way.
    const QByteArray bytes = all_latin1(stored) ? stored.toLatin1() : stored.toUtf8();
    const QByteArray plain = xor_bytes(bytes);
    return QString::fromUtf8(plain.constData(), plain.size());
}

QString keep_protect_password(const QString& m_password)
{
    if (m_password.isEmpty())
        return QString();
    const QByteArray plain = m_password.toUtf8();
    std::string sealed;
    if (!orvsys::protect_data(std::string(plain.constData(), static_cast<size_t>(plain.size())), &sealed)) {
        qDebug() << "password protection unavailable, password not kept";
        return QString();
    }
    // The sealed bytes can have any value; Base64 makes them plain ASCII, which
    // keep_read_password() tests for first.
    return QString::fromLatin1(QByteArray(sealed.data(), static_cast<int>(sealed.size())).toBase64());
}

QString keep_read_password(const QString& stored)
{
    if (stored.isEmpty())
        return QString();
    // ASCII alone does not settle the form: the xor leaves the top bit as it is, so an ASCII
    // password in the scrambled form is ASCII too. The text must also decode as strict Base64 and
    // be recognised as a protected blob; otherwise it is unscrambled at the end.
    if (all_ascii(stored)) {
        const QByteArray::FromBase64Result decoded =
            QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        const std::string blob(decoded.decoded.constData(), static_cast<size_t>(decoded.decoded.size()));
        if (decoded && orvsys::is_protected_blob(blob)) {
            std::string plain;
            // Stops here with an empty text, because unscrambling a sealed value would hand back
            // garbage as the password.
            if (!orvsys::unprotect_data(blob, &plain)) {
                qDebug() << "remembered password does not open for this user";
                return QString();
            }
            return QString::fromUtf8(plain.data(), static_cast<int>(plain.size()));
        }
    }
    return keep_unscramble(stored);
}

CKeepData::CKeepData()
{
    clear();
}

QString CKeepData::filePath()
{
    const std::string folder = orvsys::user_data_folder();
    // An empty path stands for "no data folder"; load() and save() both test for it before they
    // touch the disk.
    if (folder.empty())
        return QString();
    return QFile::decodeName(folder.c_str()) + QStringLiteral("/ikeep.data");
}

QString CKeepData::legacyFilePath()
{
    return app_dir_path() + QStringLiteral("ikeep.data");
}

void CKeepData::load()
{
    clear();
    const QString path = filePath();
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, hence the extra isSymLink(): a link
    // at the new path counts as something there and does not start the move.
    if (!path.isEmpty() && !info.exists() && !info.isSymLink()) {
        moveLegacyFile();
        return;
    }
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        qDebug() << "readdata open failed.";
        return;
    }
    read(&file);
}

void CKeepData::moveLegacyFile()
{
    const QString legacy = legacyFilePath();
    const int fd = open(QFile::encodeName(legacy).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        qDebug() << "readdata open failed.";
        return;
    }
    struct stat st;
    // Asks the open descriptor, not the path, so the answer is about the very file that is read
    // below.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        qDebug() << "remembered login in the application directory is not this user's file, not read";
        return;
    }
    QFile file;
    // After a successful open the QFile closes the descriptor; only the failure branch has to do
    // it by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        close(fd);
        qDebug() << "readdata open failed.";
        return;
    }
    read(&file);
    file.close();
    // The old file is removed only after the new one is complete. If saving fails, the fields stay
    // loaded and the old file remains for a later load().
    if (!save()) {
        qDebug() << "remembered login not moved to the data folder";
        return;
    }
    if (!QFile::remove(legacy))
        qDebug() << "remembered login moved, but its old file in the application directory cannot be removed";
    else
        qDebug() << "remembered login moved from the application directory to the data folder";
}

void CKeepData::read(QIODevice* device)
{
    // Each text is checked before it is assigned, so a record that ends early keeps the fields
    // read so far and leaves the later ones empty.
    QDataStream in(device);
    QString text;

    in >> text;
    if (in.status() != QDataStream::Ok)
        return;
    m_account = keep_unscramble(text);

    in >> text;
    if (in.status() != QDataStream::Ok)
        return;
    m_password = keep_read_password(text);

    in >> text;
    if (in.status() != QDataStream::Ok)
        return;
    // The join name is the one text stored as it is, without scrambling.
    m_joinName = text;

    qint32 count = 0;
    in >> count;
    // The count is not relied on: a negative one gives no pass, and one larger than the ids
    // present ends at the first failed read.
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        in >> text;
        if (in.status() != QDataStream::Ok)
            break;
        const QString id = keep_unscramble(text);
        if (!id.isEmpty())
            m_recentRoomIds.append(id);
    }
}

bool CKeepData::save()
{
    const QString path = filePath();
    // The folder has to exist first, because QSaveFile creates its temporary file beside the
    // target.
    if (path.isEmpty() || !orvsys::make_private_folder(QFile::encodeName(QFileInfo(path).path()).toStdString())) {
        qDebug() << "save date failed.";
        return false;
    }
    QSaveFile file(path);
    if (!open_private_save_file(&file)) {
        qDebug() << "save date failed.";
        return false;
    }
    QDataStream out(&file);
    // The count is written as qint32 because read() takes exactly that type. A password that
    // cannot be protected goes out as an empty text, and the save still succeeds.
    out << keep_scramble(m_account) << keep_protect_password(m_password) << m_joinName
        << static_cast<qint32>(m_recentRoomIds.size());
    for (const QString& id : m_recentRoomIds)
        out << keep_scramble(id);
    // Until commit() the old file is untouched; returning without it makes QSaveFile discard the
    // temporary one.
    if (out.status() != QDataStream::Ok || !file.commit()) {
        qDebug() << "save date failed.";
        return false;
    }
    return true;
}

bool CKeepData::containsRoomId(const QString& id) const
{
    return m_recentRoomIds.contains(id);
}

void CKeepData::clear()
{
    m_account.clear();
    m_password.clear();
    m_joinName.clear();
    m_recentRoomIds.clear();
}
