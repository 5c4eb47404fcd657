// The annotation image library, loaded as any Qt program would load it: its
// exports, its 27 images while it is loaded, and nothing once it is unloaded.
#include "support/connectionguard.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLibrary>
#include <QtTest>

namespace {

const QString kLibrary = QStringLiteral(ORV_APP_OUTPUT_DIR "/libglyphpack.so");

const QColor kWhite(255, 255, 255);
const QColor kBlue(18, 150, 219);
const QColor kRed(0xe5, 0x39, 0x35);

// The library's exports by their C++ names.
const char kFn[] = "_Z11fnglyphpackv";
// Variables at global scope keep their plain name in the Itanium C++ ABI, whereas functions are
// mangled with their parameter types. The names must match exactly, as they are looked up as
// strings.
const char kVar[] = "nglyphpack";
const char kCtor[] = "_ZN10CglyphpackC1Ev";
const char kAssign[] = "_ZN10CglyphpackaSERKS_";

// What one image must look like. The size is that of the whole picture, so a two-state image of
// 400x200 holds two squares of 200x200 side by side.
struct Glyph {
    int id;
    int width;
    int height;
    QColor colour;   // of every opaque pixel (the left half's for two-state images)
    bool twoState;
    bool backdrop;   // a faint white square under the glyph
};

// The table is also the full list of images: absentIds compares its length with the number of
// entries in the library, so an image added or removed there needs a change here.
const Glyph kGlyphs[] = {
    {101, 400, 200, kWhite, true, false},  {102, 400, 200, kWhite, true, false},
    {125, 400, 200, kWhite, true, false},  {126, 400, 200, kWhite, true, false},
    {127, 400, 200, kWhite, true, false},  {136, 400, 200, kWhite, true, false},
    {137, 400, 200, kWhite, true, false},  {2021, 400, 200, kWhite, true, false},
    {110, 35, 35, kWhite, false, false},   {111, 35, 35, kWhite, false, false},
    {112, 35, 35, kWhite, false, false},   {113, 35, 35, kWhite, false, false},
    {114, 35, 35, kWhite, false, false},   {115, 35, 35, kWhite, false, false},
    {116, 35, 35, kWhite, false, false},   {117, 35, 35, kWhite, false, false},
    {118, 35, 35, kWhite, false, false},   {119, 35, 35, kWhite, false, false},
    {120, 35, 35, kWhite, false, false},   {121, 35, 35, kWhite, false, false},
    {122, 35, 35, kWhite, false, false},   {123, 35, 35, kWhite, false, false},
    {124, 35, 35, kWhite, false, false},   {135, 28, 28, kRed, false, false},
    {2027, 28, 28, kRed, false, false},    {2025, 36, 36, kWhite, false, true},
    {2026, 36, 36, kWhite, false, true},
};

QString resource(int id)
{
    return QStringLiteral(":/PNG/%1").arg(id);
}

QByteArray read_resource(int id)
{
    QFile f(resource(id));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Leaves alpha out of the comparison, so it can serve for the faint backdrop as well as for opaque
// pixels.
bool same_rgb(QRgb pixel, const QColor& colour)
{
    return qRed(pixel) == colour.red() && qGreen(pixel) == colour.green() && qBlue(pixel) == colour.blue();
}

}  // namespace

class TestGlyphpack : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void exports();
    void resourcesFollowTheLibrary();
    void images_data();
    void images();
    void twoStateHalves_data();
    void twoStateHalves();
    void absentIds();

private:
    // One object serves all the tests; init loads the library and cleanup unloads it around each
    // function and data row.
    QLibrary m_lib{kLibrary};
};

void TestGlyphpack::init()
{
    QVERIFY2(m_lib.load(), qPrintable(m_lib.errorString()));
}

void TestGlyphpack::cleanup()
{
    m_lib.unload();
}

void TestGlyphpack::exports()
{
    // resolve gives a bare address with no type, so the signatures written here are not checked
    // against the library. For the variable the address is that of the int itself.
    auto fn = reinterpret_cast<int (*)()>(m_lib.resolve(kFn));
    auto var = reinterpret_cast<int*>(m_lib.resolve(kVar));
    QVERIFY(fn);
    QVERIFY(var);
    QCOMPARE(fn(), 42);
    QCOMPARE(*var, 0);

    // The class carries nothing: its constructor and assignment touch no byte of
    // the object, and assignment gives the object itself.
    auto ctor = reinterpret_cast<void (*)(void*)>(m_lib.resolve(kCtor));
    // In this ABI a member function takes the object's address as its first argument and a
    // reference is passed as a pointer, which lets both be called through plain function pointers.
    auto assign = reinterpret_cast<void* (*)(void*, const void*)>(m_lib.resolve(kAssign));
    QVERIFY(ctor);
    QVERIFY(assign);
    // Distinct bytes that are not zero show up any clearing or partial write, and the nines of the
    // other object would show a copy.
    unsigned char object[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const unsigned char other[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    ctor(object);
    QCOMPARE(assign(object, other), static_cast<void*>(object));
    const unsigned char expected[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    QVERIFY(memcmp(object, expected, sizeof object) == 0);
}

void TestGlyphpack::resourcesFollowTheLibrary()
{
    QVERIFY(QFile::exists(resource(101)));
    // Qt resources compiled into a library are registered when it loads and unregistered when it
    // unloads, so the paths must vanish with it.
    QVERIFY(m_lib.unload());
    QVERIFY(!QFile::exists(resource(101)));
    QVERIFY(!QFile::exists(":/PNG"));
    // Loaded again to show that registration works a second time, and so that cleanup finds the
    // library loaded.
    QVERIFY(m_lib.load());
    QVERIFY(QFile::exists(resource(101)));
}

void TestGlyphpack::images_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(sizeof kGlyphs / sizeof kGlyphs[0]); ++i)
        QTest::newRow(qPrintable(QString::number(kGlyphs[i].id))) << i;
}

void TestGlyphpack::images()
{
    QFETCH(int, index);
    const Glyph& g = kGlyphs[index];
    const QByteArray png = read_resource(g.id);
    QVERIFY(!png.isEmpty());
    // The PNG header: 8 bits per channel, colour type 6 (RGBA), not interlaced.
    QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
    // The signature takes 8 bytes and the chunk length 4, so the type is at 12 and its data at 16.
    // Width and height fill 16 to 23, which puts the bit depth at 24, the colour type at 25 and
    // the interlace method at 28.
    QCOMPARE(png.mid(12, 4), QByteArray("IHDR"));
    QCOMPARE(int(quint8(png.at(24))), 8);
    QCOMPARE(int(quint8(png.at(25))), 6);
    QCOMPARE(int(quint8(png.at(28))), 0);

    const QImage image = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(g.width, g.height));
    int maxAlpha = 0;
    // For two-state images only x from 0 to 199 is checked against the table's colour; the right
    // half has another colour and is covered by twoStateHalves.
    const int width = g.twoState ? g.width / 2 : g.width;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = image.pixel(x, y);
            maxAlpha = qMax(maxAlpha, qAlpha(pixel));
            // Partly transparent edge pixels are skipped, and only fully opaque ones must have the
            // exact colour.
            if (qAlpha(pixel) == 255)
                QVERIFY2(same_rgb(pixel, g.colour), qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
        }
    }
    // A glyph is drawn; the half-transparent one is no more than half opaque.
    if (g.id == 115)
        QVERIFY(maxAlpha > 100 && maxAlpha <= 129);
    else
        QVERIFY2(maxAlpha > 200, "no glyph drawn");
    if (g.backdrop) {
        // The corners show the square alone: white at about 7 %.
        for (const QPoint& corner : {QPoint(0, 0), QPoint(g.width - 1, g.height - 1)}) {
            const QRgb pixel = image.pixel(corner);
            QVERIFY(same_rgb(pixel, kWhite));
            // 18 of 255 is about 7 %, with one step allowed either way for rounding.
            QVERIFY(qAbs(qAlpha(pixel) - 18) <= 1);
        }
    } else {
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }
}

void TestGlyphpack::twoStateHalves_data()
{
    QTest::addColumn<int>("id");
    for (const Glyph& g : kGlyphs)
        if (g.twoState)
            QTest::newRow(qPrintable(QString::number(g.id))) << g.id;
}

// The right square is the left one's glyph in blue: white where it is blue.
void TestGlyphpack::twoStateHalves()
{
    QFETCH(int, id);
    const QImage image = QImage::fromData(read_resource(id), "PNG").convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(400, 200));
    int opaque = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 200; ++x) {
            const QRgb left = image.pixel(x, y);
            const QRgb right = image.pixel(x + 200, y);
            // Compared for each pair, soft edges included: the pixel at (10, 5) belongs with the
            // one at (210, 5). Equal alpha throughout means equal shape.
            QCOMPARE(qAlpha(left), qAlpha(right));
            if (qAlpha(left) == 255) {
                ++opaque;
                QVERIFY(same_rgb(left, kWhite));
                QVERIFY(same_rgb(right, kBlue));
            }
        }
    }
    // Two empty halves would pass all the comparisons above, so a minimum of opaque pixels is
    // required.
    QVERIFY(opaque > 100);
}

void TestGlyphpack::absentIds()
{
    // Mostly the direct neighbours of the ids in use, such as 109 before 110 and 128 after 127,
    // where a wrong range would show first. The count below covers the gaps not listed.
    for (int id : {0, 100, 103, 109, 128, 134, 138, 2020, 2022, 2024, 2028})
        QVERIFY2(!QFile::exists(resource(id)), qPrintable(resource(id)));
    QVERIFY(QImage(resource(2028)).isNull());
    // Only the 27 images are there.
    QCOMPARE(QDir(":/PNG").entryList().size(), int(sizeof kGlyphs / sizeof kGlyphs[0]));
}

ORV_TEST_MAIN(TestGlyphpack)
#include "tst_glyphpack.moc"
