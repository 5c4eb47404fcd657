/*
 * Locates the application folder, reads texts and style sheets below it, and gives the windows
 * their placement, text cutting, font and locale. app_dir_path settles the folder once, and
 * get_string_var and read_qss_file build their paths on it. Text lookups share one parsed JSON
 * document kept between calls. The placement and cutting rules are plain calculations in
 * centred_within and elided_keeping_end, which center_over and set_elided_text feed with the
 * measures of real widgets.
 */
#include "shell/apputils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>

#include <json/json.h>

#include "sys/privatefiles.h"

namespace {

QString g_appDir;

// Holds one file at a time: a lookup in another path drops the parsed document of the one before.
struct TextsCache {
    Json::Value value;  // null when nothing is cached
    QString path;
    bool opened = false;
};

TextsCache& textsCache()
{
    static TextsCache cache;
    return cache;
}

}  // namespace

QString app_dir_path()
{
    // Settled on the first call, so the environment variable must be set before it; later changes
    // have no effect. A relative override is resolved against the working directory of that
    // moment: "run" under "/tmp" becomes "/tmp/run/".
    if (g_appDir.isEmpty()) {
        QString dir = qEnvironmentVariable(kAppDirEnv);
        if (dir.isEmpty())
            dir = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();
        else
            dir = QDir(dir).absolutePath();
        dir = QDir::fromNativeSeparators(dir);
        if (!dir.endsWith('/'))
            dir += '/';
        g_appDir = dir;
    }
    return g_appDir;
}

QString private_runtime_folder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime;
    const std::string own = orvsys::user_data_folder();
    // Without this test an empty data folder would turn the path into "/run", at the root of the
    // file system.
    if (own.empty())
        return QString();
    const std::string folder = own + "/run";
    if (!orvsys::make_private_folder(folder))
        return QString();
    return QFile::decodeName(folder.c_str());
}

bool open_private_save_file(QSaveFile* file)
{
    const QString path = file->fileName();
    // isSymLink() is also true for a link whose target does not exist, which an exists() test
    // would miss.
    if (QFileInfo(path).isSymLink() && !QFile::remove(path))
        return false;
    if (!file->open(QIODevice::WriteOnly))
        return false;
    // The mode is set on the temporary file before the caller writes any content. The caller still
    // has to call commit(), which moves the file into place; after cancelWriting() nothing
    // replaces the old file.
    if (!file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file->cancelWriting();
        return false;
    }
    return true;
}

QString get_string_var(const QString& key)
{
    return read_json_string_value(app_dir_path() + "custom/stringVars.json", key);
}

QString read_json_string_value(const QString& file, const QString& key)
{
    if (file.isEmpty())
        return QString();
    TextsCache& cache = textsCache();
    if (file != cache.path) {
        cache.value = Json::Value();
        cache.path = file;
    }
    // A null value is what forces a read: a new path has just reset it, and a broken file leaves
    // it null, so both are read here even while opened is still true from an earlier file. Once
    // parsed, a file changed on disk is not read again until another path has been looked up.
    if (!cache.opened || cache.value.isNull()) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = f.readAll();
            f.close();
            Json::Reader reader;
            Json::Value parsed;
            if (reader.parse(bytes.constData(), bytes.constData() + bytes.size(), parsed, true))
                cache.value = parsed;
            else
                cache.value = Json::Value();
            cache.opened = true;
        }
    }
    // find() below is defined for objects and null only, so a root that is an array or a number
    // ends here.
    if (!cache.value.isObject())
        return QString();
    const QByteArray name = key.toUtf8();
    // The whole key is one member name: "a.b" is looked up as "a.b", not as b inside a.
    const Json::Value* member = cache.value.find(name.constData(), name.constData() + name.size());
    if (!member || !member->isString())
        return QString();
    return QString::fromUtf8(member->asCString());
}

QString read_qss_file(const QString& relativePath)
{
    QFile f(app_dir_path() + relativePath);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(f.readAll());
    f.close();
    text.replace(QStringLiteral("ABSOLUTE_PATH"), app_dir_path());
    return text;
}

QPoint centred_within(const QRect& anchor, const QSize& size, const QRect& screen)
{
    // An anchor at (100,100) of 800x600 and a size of 400x300 give 100 + 200 = 300 and 100 + 150 =
    // 250.
    QPoint at(anchor.x() + (anchor.width() - size.width()) / 2, anchor.y() + (anchor.height() - size.height()) / 2);
    if (screen.isEmpty())
        return at;
    // QRect::right() is left + width - 1, hence the + 1: on a screen from 0 to 1919 a window 400
    // wide starts at 1520 at most. The outer max decides for one 2000 wide: -80 becomes 0.
    at.setX(std::max(screen.left(), std::min(at.x(), screen.right() + 1 - size.width())));
    at.setY(std::max(screen.top(), std::min(at.y(), screen.bottom() + 1 - size.height())));
    return at;
}

void center_over(QWidget* anchor, QWidget* widget, int* x, int* y)
{
    if (!anchor || !widget)
        return;
    // A window by its frame's place; a widget inside a window by its place on the screen.
    const QPoint origin = anchor->isWindow() ? anchor->pos() : anchor->mapToGlobal(QPoint(0, 0));
    const QRect rect(origin, anchor->size());
    // The screen under the anchor's middle counts, so a window spread over two screens is served
    // by the one holding its centre. When the centre lies on no screen, the anchor's own screen is
    // used.
    QScreen* screen = QGuiApplication::screenAt(rect.center());
    if (!screen)
        screen = anchor->screen();
    const QPoint at = centred_within(rect, widget->size(), screen ? screen->availableGeometry() : QRect());
    *x = at.x();
    *y = at.y();
}

QString elided_keeping_end(const QString& text, int keep, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    keep = std::max(0, std::min(keep, int(text.size())));
    const QString end = text.right(keep);
    // With width 100 and an end 30 wide, the head is cut to 70 pixels, ellipsis included, and the
    // end follows it whole.
    const int room = width - metrics.horizontalAdvance(end);
    // The end alone, with the ellipsis before it, must fit; else the whole is cut.
    if (keep == 0 || room < metrics.horizontalAdvance(QChar(0x2026)))
        return metrics.elidedText(text, Qt::ElideRight, width);
    const QString head = metrics.elidedText(text.left(text.size() - keep), Qt::ElideRight, room);
    if (head.isEmpty())
        return metrics.elidedText(text, Qt::ElideRight, width);
    return head + end;
}

void set_elided_text(QLabel* label, const QString& text, int keep)
{
    if (!label)
        return;
    label->ensurePolished();  // the style sheet's font
    // Cut to the width the label has now; after a resize the call must be repeated with the full
    // text, since the label holds just the cut one.
    const QString shown = elided_keeping_end(text, keep, label->fontMetrics(), label->contentsRect().width());
    label->setText(shown);
    // The tool tip is rich text: a name with markup is shown as written.
    label->setToolTip(shown == text ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
}

std::string utf8_to_local(const char* utf8)
{
    if (!utf8)
        return std::string();
    const QByteArray local = QString::fromUtf8(utf8).toLocal8Bit();
    return std::string(local.constData(), static_cast<size_t>(local.size()));
}

void install_font_substitutes()
{
    static const char* const kCandidates[] = {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Droid Sans Fallback"};
    // The font database needs a QGuiApplication, so this must run after that object exists. The
    // order of the candidates is their order of preference.
    const QStringList families = QFontDatabase().families();
    QStringList present;
    for (const char* c : kCandidates) {
        if (families.contains(QString::fromUtf8(c)))
            present << QString::fromUtf8(c);
    }
    if (!present.isEmpty())
        QFont::insertSubstitutions(ui_font_family(), present);
}

QString ui_font_family()
{
    return QStringLiteral("微软雅黑");
}

QLocale ui_locale()
{
    return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}
