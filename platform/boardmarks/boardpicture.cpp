/*
 * Paints the strokes of a board onto an image and stores such an image as a BMP file. draw_board
 * makes the background and leaves the marks to draw_strokes, which can also paint over an existing
 * picture; later marks cover earlier ones. save_board_picture works on its own and checks the
 * folder before it picks a name and writes.
 */
#include "boardpicture.h"

#include "boardmarks.h"

#include "orv/orvtypes.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

namespace boardmarks {

namespace {

QColor colorOf(std::uint32_t c)
{
    // 0xff0000ff gives red 255, green 0, blue 0, alpha 255.
    return QColor(int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff), int((c >> 24) & 0xff));
}

}  // namespace

void draw_strokes(QImage& picture, const std::vector<std::string>& marks)
{
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const std::string& mark : marks) {
        Stroke s;
        if (!parse_stroke(mark, s))
            continue;
        QPen pen(colorOf(s.color), s.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        // A path with a start and no line would paint nothing, so a single point is drawn as a dot
        // as wide as the pen.
        if (s.points.size() == 1) {
            p.drawPoint(s.points.front());
            continue;
        }
        QPainterPath path(s.points.front());
        for (std::size_t i = 1; i < s.points.size(); ++i)
            path.lineTo(s.points[i]);
        p.drawPath(path);
    }
    p.end();
}

QImage draw_board(int width, int height, std::uint32_t background, const std::vector<std::string>& marks)
{
    QImage img(board_size(width, height), QImage::Format_ARGB32);
    // Taken literally, 0 would be fully transparent black.
    img.fill(background == 0 ? QColor(Qt::white) : colorOf(background));
    draw_strokes(img, marks);
    return img;
}

int save_board_picture(const QImage& picture, const std::string& folder, std::string* path)
{
    using namespace kovi::orv;
    path->clear();
    if (folder.empty())
        return kErrInvalidArgument;
    const QString dir = QString::fromStdString(folder);
    QDir d(dir);
    // The second exists() accepts a folder that someone else made between the first test and
    // mkdir.
    if (!d.exists() && ::mkdir(QFile::encodeName(dir).constData(), 0700) != 0 && !d.exists())
        return kErrInvalidArgument;
    QFileInfo info(dir);
    // isDir() follows links, so a link to a folder has to be ruled out separately.
    if (!info.isDir() || info.isSymLink() || info.ownerId() != ::geteuid())
        return kErrNotPermitted;
    const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd_hhmmss");
    QString name = d.filePath("whiteboard_" + stamp + ".bmp");
    // exists() is false for a broken link, hence the extra test. A second picture within the same
    // second gets "_2", the next "_3".
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = d.filePath("whiteboard_" + stamp + "_" + QString::number(n) + ".bmp");
    // QSaveFile writes to a temporary file and renames it on commit, so a failure leaves no
    // partial picture under the name. The permissions are set before any pixels are written.
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        !picture.save(&file, "BMP") || !file.commit())
        return kErrWrongState;
    *path = QFile::encodeName(name).toStdString();
    return kOk;
}

}  // namespace boardmarks
