// The images of the application directory: every path the code and the style
// sheets name is there after a build and decodes.
#include "support/connectionguard.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QtTest>

namespace {

const QString kBuiltApp = QStringLiteral(ORV_APP_OUTPUT_DIR "/");

QString read_text(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Every "custom/images/..." path in the text; `prefix` is what must stand before it.
QStringList image_paths(const QString& text, const QString& prefix)
{
    static const QString tail = QStringLiteral("(custom/images/[A-Za-z0-9_./@-]+\\.(?:png|gif))");
    const QRegularExpression form(QRegularExpression::escape(prefix) + tail);
    QStringList paths;
    auto it = form.globalMatch(text);
    while (it.hasNext())
        paths << it.next().captured(1);
    return paths;
}

void verify_decodes(const QString& relative, const QSize& size = QSize())
{
    QImageReader reader(kBuiltApp + relative);
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(relative + ": " + reader.errorString()));
    if (size.isValid())
        QCOMPARE(image.size(), size);
}

}  // namespace

class TestImages : public QObject {
    Q_OBJECT
private slots:
    void namedImages_data();
    void namedImages();
    void styleSheetImages();
    void sourceLiterals();
};

// The images the code names (paths built at run time included), with their sizes.
void TestImages::namedImages_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    const struct {
        const char* path;
        int side;
    } images[] = {
        {"custom/images/bt_audio_open.png", 20},  {"custom/images/bt_audio_close.png", 20},
        {"custom/images/bt_video_open.png", 20},  {"custom/images/bt_video_close.png", 20},
        {"custom/images/handup.png", 20},         {"custom/images/audio/a0.png", 20},
        {"custom/images/audio/a1.png", 20},       {"custom/images/audio/a2.png", 20},
        {"custom/images/audio/a3.png", 20},       {"custom/images/audio/a4.png", 20},
        {"custom/images/network/n01.png", 16},    {"custom/images/network/n02.png", 16},
        {"custom/images/network/n03.png", 16},    {"custom/images/network/n04.png", 16},
        {"custom/images/network/n05.png", 16},    {"custom/images/warn_tips.png", 36},
        {"custom/images/error_tips.png", 36},     {"custom/images/head.png", 36},
        {"custom/images/tray_icon.png", 32},      {"custom/images/loading.gif", 48},
        {"custom/images/loading_max.gif", 96},
    };
    for (const auto& image : images)
        QTest::newRow(image.path) << QString(image.path) << QSize(image.side, image.side);
}

void TestImages::namedImages()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    verify_decodes(path, size);
    QImageReader reader(kBuiltApp + path);
    if (path.endsWith(".gif")) {
        // An animation: several frames, each of the size, with see-through parts.
        QVERIFY(reader.supportsAnimation());
        QVERIFY(reader.imageCount() > 1);
        int frames = 0;
        for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read(), ++frames) {
            QCOMPARE(frame.size(), size);
            QCOMPARE(qAlpha(frame.pixel(0, 0)), 0);
        }
        QCOMPARE(frames, reader.imageCount());
        return;
    }
    QVERIFY(reader.read().hasAlphaChannel());
    // The high-DPI copy beside it, twice the size.
    verify_decodes(QString(path).replace(".png", "@2x.png"), size * 2);
}

// Every image a shipped style sheet refers to.
void TestImages::styleSheetImages()
{
    QDirIterator it(kBuiltApp + "custom/qss", {"*.qss"}, QDir::Files);
    int count = 0;
    while (it.hasNext()) {
        for (const QString& path : image_paths(read_text(it.next()), "ABSOLUTE_PATH")) {
            verify_decodes(path);
            ++count;
        }
    }
    QVERIFY2(count > 0, "the style sheets name no images");
}

// Every whole image path written in the client's sources; paths built at run
// time are in the table above.
void TestImages::sourceLiterals()
{
    int count = 0;
    for (const char* folder : {"shell", "webclient", "modules", "video", "room", "home", "converter"}) {
        QDirIterator it(QStringLiteral(ORV_SOURCE_DIR "/") + folder, {"*.cpp", "*.h", "*.ui"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            for (const QString& path : image_paths(read_text(it.next()), "\"")) {
                verify_decodes(path);
                ++count;
            }
        }
    }
    QVERIFY2(count > 0, "no image paths found in the sources");
}

ORV_TEST_MAIN(TestImages)
#include "tst_images.moc"
