/*
 * Computes the names, sizes and picture regions of recordings without keeping state between calls.
 * Names are put together from the room id, a time and the audio kind, and distinctFileName then
 * looks at the disk to find one that is free. The two layouts walk the tiles in their given order
 * and place regions as fractions of the whole picture, with the same margin and the same region
 * helper.
 */
#include "room/recordrules.h"

#include <QDir>
#include <QFileInfo>
#include <QRegExp>

#include <cstring>

namespace recordrules {

namespace {

const float kMargin = 0.005f;

double thumbnailFactor()
{
    // One step below the double nearest to 1.215: 640 gives 777, 800 gives 971.
    const std::uint64_t bits = 0x3ff370a3d70a3d70ULL;
    // 800 × 1.215 is exactly 972, so the step down is what lets truncation give 971. memcpy takes
    // over the bit pattern without any rounding.
    double factor;
    std::memcpy(&factor, &bits, sizeof factor);
    return factor;
}

kovi::orv::MixRegion region(const std::string& id, float x, float y, float w, float h)
{
    kovi::orv::MixRegion r;
    r.deviceId = id;
    r.x = x;
    r.y = y;
    r.width = w;
    r.height = h;
    return r;
}

}  // namespace

int normalisedAudioKind(int kind)
{
    return kind >= 0 && kind <= 3 ? kind : 0;
}

QString audioKindName(int kind)
{
    static const char* const names[] = {"none", "all", "self", "others"};
    return QString::fromLatin1(names[normalisedAudioKind(kind)]);
}

int audioSourceFor(int kind, bool microphoneOpen)
{
    kind = normalisedAudioKind(kind);
    // Kinds 0 and 3 hold no own voice, so a closed microphone leaves them as they are.
    if (!microphoneOpen) {
        if (kind == 2)
            return 0;
        if (kind == 1)
            return 3;
    }
    return kind;
}

QString folderSafeRoomId(const QString& roomId)
{
    QString out = roomId;
    for (QChar& c : out) {
        // Works on UTF-16 units: "A b" becomes "A_b", and a character outside the basic plane
        // becomes two underscores. Different ids can therefore end in the same name.
        const ushort u = c.unicode();
        const bool ok = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' ||
                        u == '-';
        if (!ok)
            c = QLatin1Char('_');
    }
    return out;
}

QString recordFolderName(bool mix, const QString& roomId, const QDateTime& stamp)
{
    const QString safe = folderSafeRoomId(roomId);
    if (mix)
        return QStringLiteral("MIX_") + safe + stamp.toString(QStringLiteral("_yyyy-MM-dd_hh.mm.ss"));
    return QStringLiteral("SCR_") + safe + stamp.date().toString(QStringLiteral("_yyyy-MM-dd"));
}

QString recordFileName(bool mix, const QTime& time, int audioKind, bool audioOnly)
{
    if (mix)
        return time.toString(QStringLiteral("hh_mm_ss_%1")).arg(QStringLiteral(".qsf"));
    // The kind is filled in after toString, because letters such as the "s" of "self" would
    // otherwise be read as time format. 14:05:09 with kind 2 gives "14_05_09_self.mp4".
    return time.toString(QStringLiteral("hh_mm_ss_%1%2"))
        .arg(audioKindName(audioKind), audioOnly ? QStringLiteral(".mp3") : QStringLiteral(".mp4"));
}

QString distinctFileName(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    // exists() follows links and is false for a link whose target is gone, so links are asked for
    // separately and count as taken.
    if (!QFileInfo::exists(dir.filePath(name)) && !QFileInfo(dir.filePath(name)).isSymLink())
        return name;
    // The last dot splits the name: "a.b.mp4" is tried as "a.b_2.mp4". A name without a dot gets
    // the number at its end.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString ext = dot < 0 ? QString() : name.mid(dot);
    for (int n = 2;; ++n) {
        const QString candidate = stem + QLatin1Char('_') + QString::number(n) + ext;
        const QString path = dir.filePath(candidate);
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return candidate;
    }
}

bool hasChineseCharacters(const QString& path)
{
    return path.contains(QRegExp(QString::fromUtf8("[\\x4e00-\\x9fa5]+")));
}

QSize mixOutputSize(int captureWidth, int captureHeight, bool thumbnails)
{
    // 1280 x 720 gives 1555 x 727 with thumbnails and 1292 x 727 without.
    const double wf = thumbnails ? thumbnailFactor() : 1.01;
    return QSize(int(captureWidth * wf), int(captureHeight * 1.01));
}

std::vector<kovi::orv::MixRegion> centerLayout(const std::string& centreId, bool thumbnails,
                                               const std::vector<LayoutTile>& tiles)
{
    std::vector<kovi::orv::MixRegion> regions;
    // The inverse of the widening in mixOutputSize, so the main stream keeps about its captured
    // width: 0.823 of the picture with thumbnails, 0.990 without.
    const float w = thumbnails ? float(1.0 / 1.215) : float(1.0 / 1.01);
    if (!centreId.empty())
        regions.push_back(region(centreId, kMargin, kMargin, w, 0.99f));
    if (!thumbnails)
        return regions;
    // With thumbnails s is about 0.165 and x about 0.830. Tops follow at 0.005, 0.175, 0.344,
    // 0.514 and 0.683; a sixth tile would end at 1.018, so five fit.
    const float s = w * 0.2f;
    const float x = 1.0f - s - kMargin;
    int k = 0;
    for (const LayoutTile& tile : tiles) {
        if (!tile.visible || tile.deviceId.empty() || tile.deviceId == centreId)
            continue;
        const float y = (s + kMargin) * k + kMargin;
        if (y + s > 1.0f)
            break;
        regions.push_back(region(tile.deviceId, x, y, s, s));
        ++k;
    }
    return regions;
}

float gridCellSize(int n)
{
    n = qMax(1, n);
    // n cells share the picture with n + 1 margins: for n = 2 that is (1 - 0.015) / 2 = 0.4925.
    const double v = (1.0 - (n + 1) * 0.005) / n;
    return QString::number(v, 'f', 4).toFloat();
}

std::vector<kovi::orv::MixRegion> gridLayout(int rows, int cols, const std::vector<LayoutTile>& tiles)
{
    std::vector<kovi::orv::MixRegion> regions;
    rows = qMax(1, rows);
    cols = qMax(1, cols);
    const float h = gridCellSize(rows);
    const float cw = gridCellSize(cols);
    int k = 0;
    for (const LayoutTile& tile : tiles) {
        if (!tile.visible || tile.deviceId.empty())
            continue;
        if (k >= rows * cols)
            break;
        // k counts placed tiles, so hidden ones leave no gap. With 2 columns the fourth tile (k =
        // 3) gets column 1, row 1 and x = 0.5025.
        const int col = k % cols;
        const int row = k / cols;
        regions.push_back(region(tile.deviceId, col * kMargin + kMargin + col * cw, row * kMargin + kMargin + row * h,
                                 cw, h));
        ++k;
    }
    return regions;
}

}  // namespace recordrules
