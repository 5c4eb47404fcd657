// Build-time renderer of the client's images: reads an image table and writes
// each image (and, with --hidpi, its "@2x" copy) under the output folder, and
// with --qrc a resource list of them.
#include "gifwriter.h"
#include "iconrenderer.h"
#include "imagetable.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QSaveFile>
#include <QTextStream>
#include <cstdio>

namespace {

// Returns the exit code, so main can report and leave in one statement.
int fail(const QString& message)
{
    std::fprintf(stderr, "orviconrender: %s\n", qPrintable(message));
    return 1;
}

bool write_image(const QImage& image, const QString& path, QString* error)
{
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("cannot create the folder of %1").arg(path);
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an earlier image as it was.
    QSaveFile file(path);
    // The format follows the file's suffix (PNG, or ICO for a program icon).
    QImageWriter writer(&file, QFileInfo(path).suffix().toLower().toLatin1());
    // The order counts: the writer needs the open file, and commit is reached only after the image
    // was written in full.
    if (!file.open(QIODevice::WriteOnly) || !writer.write(image) || !file.commit()) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

bool write_animation(const ImageEntry& entry, const QString& themeDir, const QString& path, QString* error)
{
    const QVector<QImage> frames = render_frames(entry, themeDir, error);
    // An empty list means render_frames has already filled in the error; a readable strip gives at
    // least one frame.
    if (frames.isEmpty())
        return false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("cannot create the folder of %1").arg(path);
        return false;
    }
    QSaveFile file(path);
    // White stands in when the table line names no matte.
    const QColor matte = entry.matte.isValid() ? entry.matte : QColor(Qt::white);
    if (!file.open(QIODevice::WriteOnly) || !write_gif(frames, entry.delayMs, matte, &file) || !file.commit()) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

QString hidpi_path(const QString& path)
{
    const int dot = path.lastIndexOf('.');
    return path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
}

// A Qt resource list naming each image by its file name without the suffix.
bool write_qrc(const QVector<ImageEntry>& entries, const QString& outDir, const QString& qrcPath,
               const QString& prefix, QString* error)
{
    QSaveFile file(qrcPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot write %1").arg(qrcPath);
        return false;
    }
    // The resource compiler resolves paths from the list's own folder. With the list in /b/gen and
    // the output folder /b/gen/img, add.png is written as img/add.png.
    const QDir qrcDir = QFileInfo(qrcPath).absoluteDir();
    QTextStream out(&file);
    out << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"" << prefix << "\">\n";
    // The alias drops the folder and the last suffix, so "a/add.png" and "b/add.png" would both be
    // called "add"; file names need to differ across folders too.
    for (const ImageEntry& entry : entries)
        out << "  <file alias=\"" << QFileInfo(entry.target).completeBaseName() << "\">"
            << qrcDir.relativeFilePath(outDir + '/' + entry.target) << "</file>\n";
    out << "</qresource>\n</RCC>\n";
    // The stream keeps text in its own buffer; without the flush, commit could put a list in place
    // that lacks its end.
    out.flush();
    // commit also fails when an earlier write to the file failed, so the single writes above need
    // no check.
    if (!file.commit()) {
        *error = QStringLiteral("cannot write %1").arg(qrcPath);
        return false;
    }
    return true;
}

} // namespace

// Returns 0 when everything is written and 1 at the first failure. The whole table is parsed
// before the first image is made, so an unreadable line means no output, while a failure later on
// leaves the images already written.
int main(int argc, char** argv)
{
    // Runs during the build, with no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The constructor loads the platform plugin, so the variable has to be set before it; a value
    // already in the environment is kept.
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption tableOpt("table", "The image table.", "file");
    const QCommandLineOption themeOpt("theme", "The icon theme's folder.", "folder");
    const QCommandLineOption outOpt("out", "The output folder.", "folder");
    const QCommandLineOption hidpiOpt("hidpi", "Also write an @2x copy of each image.");
    const QCommandLineOption qrcOpt("qrc", "Write a resource list of the images.", "file");
    const QCommandLineOption prefixOpt("qrc-prefix", "The resource prefix.", "prefix", "/");
    parser.addOptions({tableOpt, themeOpt, outOpt, hidpiOpt, qrcOpt, prefixOpt});
    // Handles --help and unknown options itself by ending the program.
    parser.process(app);
    if (!parser.isSet(tableOpt) || !parser.isSet(themeOpt) || !parser.isSet(outOpt))
        return fail("--table, --theme and --out are needed");

    QFile tableFile(parser.value(tableOpt));
    if (!tableFile.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail("cannot read " + tableFile.fileName());
    QVector<ImageEntry> entries;
    // Shared by all the steps below. It stays empty until the first failure, which ends the run,
    // and render_frames relies on that when it decides whether to add its own message.
    QString error;
    if (!parse_image_table(QString::fromUtf8(tableFile.readAll()), &entries, &error))
        return fail(tableFile.fileName() + ": " + error);

    const QString outDir = parser.value(outOpt);
    const QString themeDir = parser.value(themeOpt);
    for (const ImageEntry& entry : entries) {
        const QString path = outDir + '/' + entry.target;
        if (entry.target.endsWith(QLatin1String(".gif"))) {
            // Animations are shown by QMovie, which takes no high-DPI copy.
            if (!write_animation(entry, themeDir, path, &error))
                return fail(tableFile.fileName() + ": " + error);
            continue;
        }
        // One pass, or two with --hidpi: a 16 by 16 entry then gives a 16 pixel file and a 32
        // pixel one, rendered afresh from the source instead of enlarged.
        for (int scale = 1; scale <= (parser.isSet(hidpiOpt) ? 2 : 1); ++scale) {
            const QImage image = render_entry(entry, themeDir, scale, &error);
            if (image.isNull())
                return fail(tableFile.fileName() + ": " + error);
            if (!write_image(image, scale == 1 ? path : hidpi_path(path), &error))
                return fail(error);
        }
    }
    // Comes last, so the list is written only once the images it names exist.
    if (parser.isSet(qrcOpt) && !write_qrc(entries, outDir, parser.value(qrcOpt), parser.value(prefixOpt), &error))
        return fail(error);
    return 0;
}
